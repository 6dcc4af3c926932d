#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The UI language for views. `L10n.tr3(zh, zhHant, en)` is a property holding the
// picker function of the current language, so every binding that calls it is
// re-evaluated when the language changes.
class L10nSingleton : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(int language READ language NOTIFY changed)
    Q_PROPERTY(QJSValue tr3 READ tr3 NOTIFY changed)
public:
    explicit L10nSingleton(QJSEngine *engine, QObject *parent = nullptr);

    int language() const;
    QJSValue tr3() const;

    static L10nSingleton *create(QQmlEngine *, QJSEngine *engine);

Q_SIGNALS:
    void changed();

private:
    QJSValue m_pick[3];
};
