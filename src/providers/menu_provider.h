#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The side menu: extended or not, and which page the content card shows. Not
// persisted: every start begins extended on page 0.
class MenuProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
public:
    // No default constructor: QML must get the instance start-up made, through create().
    explicit MenuProvider(QObject *parent);
    ~MenuProvider() override;

    static MenuProvider *instance();
    static MenuProvider *create(QQmlEngine *, QJSEngine *);

    bool isExpanded() const { return m_isExpanded; }
    int currentIndex() const { return m_currentIndex; }

    Q_INVOKABLE void setCurrentIndex(int index);
    Q_INVOKABLE void toggleMenu();

Q_SIGNALS:
    void isExpandedChanged();
    void currentIndexChanged();

private:
    bool m_isExpanded = true;
    int m_currentIndex = 0;
};
