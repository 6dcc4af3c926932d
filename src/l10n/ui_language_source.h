#pragma once

#include "l10n/app_localizations.h"

#include <QObject>

// The UI language reaches l10n through these two interfaces, which the shell fills
// in; l10n never reaches up for the navigator or the language holder.

// The language of the shown screens, for texts written by code without a screen of
// its own (the navigator's). Without a shown screen those texts are English.
class ScreenLanguage
{
public:
    virtual ~ScreenLanguage() = default;
    // True while a root view is attached and shown.
    virtual bool hasContext() const = 0;
    virtual UiLanguage language() const = 0;
};

// The chosen UI language and its changes, for the views' text helper and the
// toolkit's own texts (the language holder).
class UiLanguageSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual UiLanguage uiLanguage() const = 0;

    // The source the shell installed; none before that or once it is gone.
    static UiLanguageSource *installed();
    static void install(UiLanguageSource *source);

Q_SIGNALS:
    void uiLanguageChanged();
};
