#include "l10n/tr3.h"

#include "main/navigator.h"
#include "utils/app_context.h"

UiLanguage currentUiLanguage()
{
    if (!AppContext::isInstalled())
        return UiLanguage::En;
    Navigator *nav = AppContext::current().navigator;
    if (!nav || !nav->hasContext())
        return UiLanguage::En;
    return nav->language();
}
