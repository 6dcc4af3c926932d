#include "main/screen_registry.h"

#include <QVariantMap>
#include <algorithm>

namespace {

using K = Screen::Kind;

constexpr Screen kScreens[] = {
    // Routes. "/" is the root route: the splash screen again (after a login it leads on home).
    {K::Route, u"/", u"SplashScreen.qml"},
    {K::Route, u"/splash", u"SplashScreen.qml"},
    {K::Route, u"/login", u"LoginPage.qml"},
    {K::Route, u"/home", u"HomePage.qml"},
    // The wallpapers: a menu page, also a route; the viewer gets the grid's own list.
    {K::Route, u"/wallpaper", u"WallpaperPage.qml", false, {2, u"🎯", u"道教壁纸", u"道教壁紙", u"Taoist Screens"}},
    {K::Route, u"/wallpaper-viewer", u"WallpaperViewerPage.qml", true},
    {K::Route, u"/videos", u"VideoPage.qml", false, {3, u"🎬", u"道家视频", u"道家視頻", u"Taoist Videos"}},
    // Pushed by the video page with the chosen video (and, for the feed, its category).
    {K::Route, u"/video-player", u"VideoPlayerPage.qml", true},
    {K::Route, u"/video-feed", u"VerticalVideoFeedPage.qml", true},
    // Pushed by the birth-data form: the picker answers a place, the consultation
    // needs its chart.
    {K::Route, u"/location-picker", u"LocationPickerPage.qml"},
    {K::Route, u"/bazi-chat", u"BaziChatPage.qml", true},
    {K::Route, u"/dream-history", u"DreamHistoryPage.qml"},
    // Pushed by the dream page with a task, or by the dream history with a record.
    {K::Route, u"/dream-result", u"DreamResultPage.qml", true},

    // Pages of the home page's content card only.
    {K::Page, u"BaziCalculatorPage", u"BaziCalculatorPage.qml", false,
     {0, u"📅", u"八字排盘", u"八字排盤", u"BaZi Chart"}},
    {K::Page, u"DreamPage", u"BaziDreamPage.qml", false, {1, u"🔮", u"八字解梦", u"八字解夢", u"Ask Dreams"}},

    // Dialogs the navigator opens, by name.
    {K::Dialog, u"SettingsDialog", u"SettingsDialog.qml"},
    {K::Dialog, u"SessionExpiredDialog", u"SessionExpiredDialog.qml"},
    {K::Dialog, u"CheckInDialog", u"CheckInDialog.qml"},
    {K::Dialog, u"RegisterDialog", u"RegisterDialog.qml"},
    {K::Dialog, u"AlertDialog", u"AlertDialog.qml"},
    {K::Dialog, u"MemberCenterDialog", u"MemberCenterDialog.qml"},
    {K::Dialog, u"LogoutConfirmDialog", u"LogoutConfirmDialog.qml"},
    {K::Dialog, u"DeleteAccountDialog", u"DeleteAccountDialog.qml"},
    {K::Dialog, u"BaziHistoryDialog", u"BaziHistoryDialog.qml"},
    {K::Dialog, u"DatePickerDialog", u"DatePickerDialog.qml"},
    {K::Dialog, u"TimePickerDialog", u"TimePickerDialog.qml"},
    {K::Dialog, u"ChatHistoryDialog", u"ChatHistoryDialog.qml"},
    {K::Dialog, u"ConfirmDialog", u"ConfirmDialog.qml"},
};

QString text(QStringView s) { return s.toString(); }

} // namespace

std::span<const Screen> ScreenRegistry::screens() { return kScreens; }

const Screen *ScreenRegistry::find(Screen::Kind kind, QStringView name)
{
    for (const Screen &s : kScreens)
        if (s.kind == kind && s.name == name)
            return &s;
    return nullptr;
}

bool ScreenRegistry::routeNeedsArgument(QStringView route)
{
    const Screen *s = find(K::Route, route);
    return s && s->needsArgument;
}

QList<const Screen *> ScreenRegistry::menuScreens()
{
    QList<const Screen *> out;
    for (const Screen &s : kScreens)
        if (s.menu.inMenu())
            out << &s;
    std::sort(out.begin(), out.end(), [](const Screen *a, const Screen *b) { return a->menu.position < b->menu.position; });
    return out;
}

QString ScreenRegistry::routeFile(const QString &route) const
{
    const Screen *s = find(K::Route, route);
    return s ? text(s->file) : QString();
}

QString ScreenRegistry::dialogFile(const QString &name) const
{
    const Screen *s = find(K::Dialog, name);
    return s ? text(s->file) : QString();
}

QVariantList ScreenRegistry::menu() const
{
    QVariantList out;
    for (const Screen *s : menuScreens()) {
        out << QVariantMap{{QStringLiteral("name"), text(s->name)},   {QStringLiteral("file"), text(s->file)},
                           {QStringLiteral("icon"), text(s->menu.icon)}, {QStringLiteral("zh"), text(s->menu.zh)},
                           {QStringLiteral("zhHant"), text(s->menu.zhHant)}, {QStringLiteral("en"), text(s->menu.en)}};
    }
    return out;
}
