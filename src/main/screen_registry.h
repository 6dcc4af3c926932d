#pragma once

#include <QObject>
#include <QStringView>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <span>

class QQmlEngine;
class QJSEngine;

// Where a screen appears in the home page's side menu.
struct MenuEntry
{
    int position = -1; // 0.. from the top; -1: not in the menu
    QStringView icon;
    QStringView zh;
    QStringView zhHant;
    QStringView en;

    constexpr bool inMenu() const { return position >= 0; }
};

// One screen of the app: a route of the root navigator, a dialog it opens, or a
// page that only the home page's content card shows. A route can also be a menu
// page (the same view in the content card).
struct Screen
{
    enum class Kind { Route, Dialog, Page };

    Kind kind;
    QStringView name; // "/home", "SettingsDialog", "BaziCalculatorPage"
    QStringView file; // QML file at the module's root; empty while not built
    bool needsArgument = false;
    MenuEntry menu = {};

    constexpr bool built() const { return !file.isEmpty(); }
};

// The one table of screens. The navigator checks routes against it, the root view
// looks up route and dialog files in it, and the side menu and content card take
// their pages from it: a new screen is its files plus one row.
class ScreenRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The menu pages in menu order: {name, file, icon, zh, zhHant, en}.
    Q_PROPERTY(QVariantList menu READ menu CONSTANT)
public:
    explicit ScreenRegistry(QObject *parent = nullptr) : QObject(parent) {}

    static std::span<const Screen> screens();
    static const Screen *find(Screen::Kind kind, QStringView name);
    static bool isKnownRoute(QStringView route) { return find(Screen::Kind::Route, route); }
    static bool routeNeedsArgument(QStringView route);
    // The screens in the side menu, by position.
    static QList<const Screen *> menuScreens();

    // For the root view: the file of a route or dialog, empty when there is none yet.
    Q_INVOKABLE QString routeFile(const QString &route) const;
    Q_INVOKABLE QString dialogFile(const QString &name) const;
    QVariantList menu() const;

    static ScreenRegistry *create(QQmlEngine *, QJSEngine *) { return new ScreenRegistry; }
};
