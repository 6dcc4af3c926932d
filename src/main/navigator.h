#pragma once

#include "l10n/app_localizations.h"
#include "l10n/ui_language_source.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// A dialog is named by its QML type (e.g. "SettingsDialog") and gets its
// properties from the map. The answer is whatever the dialog closes with.
struct DialogRequest
{
    QString name;
    QVariantMap properties;
    bool dismissible = true; // false: a click outside or Escape does not close it
};

enum class MessageKind { Info, Success, Warning, Error };

// The root navigator (the app's one navigator key). Logic pushes and replaces
// routes, opens dialogs and awaits their answers, and shows message bars through
// it; QML implements it, tests install a recording fake.
class Navigator : public QObject, public ScreenLanguage
{
    Q_OBJECT
public:
    using QObject::QObject;

    // True while a root view is attached and shown; callers without a screen of
    // their own skip their screen work otherwise.
    bool hasContext() const override = 0;
    UiLanguage language() const override = 0;

    virtual void pushNamed(const QString &route, const QVariant &argument = {}) = 0;
    virtual void pushReplacementNamed(const QString &route, const QVariant &argument = {}) = 0;
    // Clears the stack and shows route (e.g. back to "/login" after logout).
    virtual void pushNamedAndRemoveAll(const QString &route, const QVariant &argument = {}) = 0;
    virtual void pop() = 0;
    // Pushes a screen that answers when it closes (a picker): the value it popped
    // with, or an invalid QVariant when it was left any other way.
    virtual QCoro::Task<QVariant> pushNamedForResult(const QString &route, const QVariant &argument = {}) = 0;

    // Opens a modal dialog and resumes with its answer (invalid when dismissed).
    virtual QCoro::Task<QVariant> showDialog(DialogRequest request) = 0;
    virtual void showMessageBar(const QString &text, MessageKind kind = MessageKind::Info,
                                int durationMs = 4000) = 0;
};
