/*
 * Resolves the language for code without a screen of its own, falling back to English until a
 * context with a shown screen exists.
 */
#include "l10n/tr3.h"

#include "l10n/ui_language_source.h"
#include "utils/app_context.h"

UiLanguage currentUiLanguage()
{
    if (!AppContext::isInstalled())
        return UiLanguage::En;
    const ScreenLanguage *screen = AppContext::current().screenLanguage;
    if (!screen || !screen->hasContext())
        return UiLanguage::En;
    return screen->language();
}
