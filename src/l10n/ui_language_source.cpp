/*
 * Keeps the installed source in a QPointer, so installed() returns null once that object is
 * destroyed.
 */
#include "l10n/ui_language_source.h"

#include <QPointer>

namespace {
QPointer<UiLanguageSource> g_installed;
}

UiLanguageSource *UiLanguageSource::installed()
{
    return g_installed.data();
}

void UiLanguageSource::install(UiLanguageSource *source)
{
    g_installed = source;
}
