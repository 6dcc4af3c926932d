// Every screen of the registry in the real root, light and dark: each route pushed
// through the navigator over the home page, each dialog opened and answered, each
// menu page chosen in the side menu. No QML warning allowed; a PNG per screen.
#include "main/screen_registry.h"
#include "models/bazi_result.h"
#include "support/view_harness.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the chart used for the chat route and the history dialog; only name, gender and time
// vary, and solarDate comes from the time's date, so the moment below gives "2025-06-01".
BaziResult sampleChart(const QString &name, const QString &gender, const QDateTime &at)
{
    BaziResult r;
    r.name = name;
    r.gender = gender;
    r.createdAt = at;
    r.lunarDate = u"一九九二年三月初八 辰时"_s;
    r.solarDate = at.date().toString(Qt::ISODate);
    r.eightCharacters = u"壬申 甲辰 丙寅 壬辰"_s;
    r.zodiac = u"猴"_s;
    r.wuxing = u"木:2,火:1,土:1,金:1,水:3"_s;
    r.language = u"zh"_s;
    return r;
}

// What each screen is opened with, as its callers open it: a route's argument or
// a dialog's properties. A screen that needs an argument must have one here.
QVariant sampleFor(const QString &name)
{
    // One fixed moment feeds the chart, the chat list's lastMessageTime and the three history
    // results, which fall on it, three days after and five days after.
    const QDateTime at(QDate(2025, 6, 1), QTime(8, 30));
    if (name == u"/bazi-chat")
        return QVariant::fromValue(sampleChart(u"王芳"_s, u"女"_s, at));
    // The /video-player route takes this map itself, while /video-feed takes it nested under
    // "video" beside a null categoryId.
    const QVariantMap video{{u"id"_s, 7},
                            {u"title"_s, u"太极拳入门"_s},
                            {u"thumbnail"_s, u"/media/videos/thumbs/7.jpg"_s},
                            {u"file_path"_s, u"/media/videos/7.webm"_s},
                            {u"duration"_s, 312}};
    if (name == u"/video-player")
        return video;
    if (name == u"/video-feed")
        return QVariantMap{{u"video"_s, video}, {u"categoryId"_s, QVariant()}};
    if (name == u"/dream-result")
        return QVariantMap{{u"record"_s, QVariantMap{{u"id"_s, u"1748737800000"_s},
                                                     {u"userName"_s, u"王芳"_s},
                                                     {u"dreamContent"_s, u"梦见在山间小路上遇到一条白蛇"_s},
                                                     {u"result"_s, QVariantMap{{u"content"_s, u"## 解析\n白蛇主**贵人**。"_s}}},
                                                     {u"gender"_s, u"女"_s},
                                                     {u"birthDate"_s, u"1990-05-03"_s},
                                                     {u"savedAt"_s, u"2025-06-01T08:30:00.000"_s}}}};
    if (name == u"/wallpaper-viewer")
        return QVariantMap{{u"index"_s, 0}};
    if (name == u"/location-picker")
        return u"中国广东省深圳市"_s;
    if (name == u"ChatHistoryDialog")
        return QVariantMap{{u"items"_s, QVariantList{QVariantMap{{u"chatId"_s, u"bazi_王芳_女_甲子年"_s},
                                                                 {u"name"_s, u"王芳"_s},
                                                                 {u"gender"_s, u"女"_s},
                                                                 {u"lunarDate"_s, u"甲子年"_s},
                                                                 {u"lastMessageTime"_s, at},
                                                                 {u"messageCount"_s, 3}}}},
                           {u"currentChatId"_s, u"bazi_王芳_女_甲子年"_s}};
    if (name == u"ConfirmDialog")
        return QVariantMap{{u"title"_s, u"清空聊天"_s},
                           {u"content"_s, u"确定要清空聊天记录吗？"_s},
                           {u"confirmText"_s, u"确认"_s},
                           {u"cancelText"_s, u"取消"_s}};
    if (name == u"AlertDialog")
        return QVariantMap{{u"title"_s, u"错误"_s},
                           {u"message"_s, u"积分不足，请刷新积分或联系客服"_s},
                           {u"buttonText"_s, u"关闭"_s},
                           {u"actionText"_s, u"刷新"_s}};
    if (name == u"SessionExpiredDialog")
        return QVariantMap{
            {u"title"_s, u"会话已过期"_s}, {u"message"_s, u"请重新登录"_s}, {u"buttonText"_s, u"登录"_s}};
    if (name == u"LogoutConfirmDialog")
        return QVariantMap{{u"title"_s, u"确认退出"_s},
                           {u"message"_s, u"确定要退出登录吗？"_s},
                           {u"cancelText"_s, u"取消"_s},
                           {u"confirmText"_s, u"退出登录"_s}};
    if (name == u"DeleteAccountDialog")
        return QVariantMap{{u"verificationCode"_s, u"042719"_s}};
    if (name == u"MemberCenterDialog")
        return QVariantMap{{u"canDeleteAccount"_s, true}};
    if (name == u"BaziHistoryDialog")
        return QVariantMap{{u"results"_s, QVariantList{QVariant::fromValue(sampleChart(u"王芳"_s, u"女"_s, at)),
                                                       QVariant::fromValue(sampleChart(u"王芳"_s, u"女"_s, at.addDays(3))),
                                                       QVariant::fromValue(sampleChart(u"李明"_s, u"男"_s, at.addDays(5)))}}};
    if (name == u"DatePickerDialog")
        return QVariantMap{
            {u"selectedDate"_s, u"1990-03-07"_s}, {u"firstDate"_s, u"1900-01-01"_s}, {u"lastDate"_s, u"2100-01-01"_s}};
    if (name == u"TimePickerDialog")
        return QVariantMap{{u"hour"_s, 8}, {u"minute"_s, 5}};
    // Any other name gets an invalid QVariant: initTestCase rejects that for a screen marked
    // needsArgument, and for a dialog toMap() turns it into an empty property map.
    return {};
}

// Turns a screen and theme into a shot name, for example "/bazi-chat" in dark becomes
// "screen-bazi-chat-dark", "/" in light becomes "screen-root-light", and a dialog name without a
// slash is kept as it is.
QString shotName(const Screen &s, bool dark)
{
    QString name = s.name.toString();
    if (name == u"/")
        name = u"root"_s;
    name.remove(0, name.startsWith(u'/') ? 1 : 0);
    return u"screen-%1-%2"_s.arg(name, dark ? u"dark"_s : u"light"_s);
}

// The dialog the root view opened for request `id`.
QObject *dialogFor(const ViewHarness &h, int id)
{
    // Scans every object under the window and returns the first popup whose requestId matches;
    // once the dialog has gone it returns nullptr, which everyDialog waits for.
    for (QObject *o : h.window->findChildren<QObject *>()) {
        if (o->inherits("QQuickPopup") && o->property("requestId").toInt() == id)
            return o;
    }
    return nullptr;
}

// Sets *answered only after showDialog's awaited result arrives, so the flag tells the test that
// closing the dialog answered the caller.
QCoro::Task<> ask(Navigator *nav, DialogRequest request, bool *answered)
{
    co_await nav->showDialog(std::move(request));
    *answered = true;
}

} // namespace

class TestScreenRegistryView : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewHarness> h;

    // Rows of every screen of one kind, light and dark.
    static void rowsOf(Screen::Kind kind)
    {
        // Adds two rows per screen of the given kind, tagged like "<name> light" and "<name>
        // dark", in registry order.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        for (const Screen &s : ScreenRegistry::screens()) {
            if (s.kind != kind)
                continue;
            for (bool dark : {false, true})
                QTest::addRow("%s %s", qPrintable(s.name.toString()), dark ? "dark" : "light")
                    << s.name.toString() << dark;
        }
    }

    // The home page alone on the stack, page 0 chosen, in the row's theme.
    bool atHome(bool dark)
    {
        // Every row starts from the same state whatever the last row left: the theme is set, menu
        // page 0 is chosen, and the stack is reset to /home only when another route is current.
        h->theme->setThemeMode(dark ? ThemeProvider::ThemeMode::Dark : ThemeProvider::ThemeMode::Light);
        h->menu->setCurrentIndex(0);
        if (h->navigator->currentRoute() != u"/home")
            h->navigator->pushNamedAndRemoveAll(u"/home"_s);
        // Returns false when /home is not current with a settled stack within five seconds.
        return QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/home" && h->stackSettled(); }, 5000);
    }

    // All QML warnings collected so far, one per line, used as failure messages.
    QString warnings() const { return h->warnings.join(u'\n'); }

private Q_SLOTS:
    void initTestCase()
    {
        // Fails before the window starts if a screen that needs an argument has no sample, naming
        // that screen.
        for (const Screen &s : ScreenRegistry::screens()) {
            if (s.needsArgument)
                QVERIFY2(sampleFor(s.name.toString()).isValid(), qPrintable(s.name.toString()));
        }
        // Through the splash screen quickly; the screens then run in real time, so
        // a splash screen pushed later stays while it is looked at.
        Timing::setScale(0.01);
        h = std::make_unique<ViewHarness>();
        QVERIFY(h->start());
        // Chinese locale for the whole run; everyMenuPage compares labels against each screen's zh
        // text.
        h->locale->setLocale(u"zh"_s);
        QVERIFY(QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/login"; }, 5000));
        Timing::setScale(1.0);
    }
    void cleanupTestCase()
    {
        h.reset();
        Timing::setScale(1.0);
    }
    // Clears the warnings at the start of each row, so each row is judged only by what it caused
    // itself.
    void init()
    {
        if (h)
            h->warnings.clear();
    }

    void everyRoute_data() { rowsOf(Screen::Kind::Route); }
    void everyRoute()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        const Screen *screen = ScreenRegistry::find(Screen::Kind::Route, name);
        QVERIFY(atHome(dark));
        // The consultation asks a signed-out user to log in; here the screen itself is shown.
        const bool signedIn = name == u"/bazi-chat";
        if (signedIn)
            h->credentials.entries.insert(u"api_token"_s, u"view-session"_s);
        // The guard removes the token on any exit, including a failed check's early return, so the
        // next row starts signed out.
        const auto signOut = qScopeGuard([&] { h->credentials.entries.remove(u"api_token"_s); });

        // Routes without a sample are pushed with an invalid QVariant as their argument.
        h->navigator->pushNamed(name, sampleFor(name));
        QVERIFY(QTest::qWaitFor([&] { return h->navigator->currentRoute() == name && h->stackSettled(); }, 5000));
        QQuickItem *stack = h->findItem(u"rootStack"_s);
        // The page now on top of the root stack, which is either the screen itself or its
        // placeholder.
        auto *shown = stack->property("currentItem").value<QQuickItem *>();
        QVERIFY(shown);
        // A screen not built yet stands in as a placeholder naming its route.
        QCOMPARE(shown->objectName() == u"placeholder:"_s + name, !screen->built());
        // The splash screen fades its logo in first.
        h->settle(screen->file == u"SplashScreen.qml" ? 1600 : 450);
        // After settling, the route must still be the pushed one, meaning the screen has not
        // navigated away on its own.
        QCOMPARE(h->navigator->currentRoute(), name);
        h->grab(shotName(*screen, dark));

        // Pops back to home and waits, so the warning check covers the push, the display and the
        // pop.
        h->navigator->pop();
        QVERIFY(QTest::qWaitFor([&] { return h->navigator->currentRoute() == u"/home" && h->stackSettled(); }, 5000));
        QVERIFY2(h->warnings.isEmpty(), qPrintable(warnings()));
    }

    void everyDialog_data() { rowsOf(Screen::Kind::Dialog); }
    void everyDialog()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        const Screen *screen = ScreenRegistry::find(Screen::Kind::Dialog, name);
        QVERIFY2(screen->built(), "a dialog cannot stand in as a placeholder");
        QVERIFY(atHome(dark));

        // The spy is connected before the coroutine starts; a count of one right after spawn means
        // the request is emitted before showDialog first suspends.
        QSignalSpy requested(h->navigator.get(), &QmlNavigator::dialogRequested);
        bool answered = false;
        spawn(ask(h->navigator.get(), {name, sampleFor(name).toMap()}, &answered));
        QCOMPARE(requested.count(), 1);
        // The request id is the signal's first argument; it is what ties the popup to this row.
        const int id = requested.first().at(0).toInt();
        QObject *dialog = nullptr;
        // Waits until the popup both exists and reports opened; on timeout the failure shows the
        // warnings so far.
        QVERIFY2(QTest::qWaitFor([&] {
                     dialog = dialogFor(*h, id);
                     return dialog && dialog->property("opened").toBool();
                 }, 3000),
                 qPrintable(warnings()));
        h->settle();
        h->grab(shotName(*screen, dark));

        // Closed any way, the dialog answers its caller and goes.
        QMetaObject::invokeMethod(dialog, "close");
        // Passes only when the awaiting coroutine resumed and the popup with this id is gone from
        // the window.
        QVERIFY(QTest::qWaitFor([&] { return answered && !dialogFor(*h, id); }, 3000));
        // Gives the closing transition time, so warnings it raises are caught.
        h->settle(300);
        QVERIFY2(h->warnings.isEmpty(), qPrintable(warnings()));
    }

    void everyMenuPage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        // Two rows per menu screen, tagged with the menu position first, for example "3 <name>
        // dark".
        for (const Screen *s : ScreenRegistry::menuScreens())
            for (bool dark : {false, true})
                QTest::addRow("%d %s %s", s->menu.position, qPrintable(s->name.toString()), dark ? "dark" : "light")
                    << s->name.toString() << dark;
    }
    void everyMenuPage()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        const Screen *screen = nullptr;
        // Looks the row's screen up by name among the menu screens; with a repeated name the last
        // one found wins, and no match fails the row.
        for (const Screen *s : ScreenRegistry::menuScreens())
            if (s->name == name)
                screen = s;
        QVERIFY(screen);
        QVERIFY(atHome(dark));

        const int position = screen->menu.position;
        // Clicks menuItem<position> and expects the menu's current index to become that same
        // position.
        QVERIFY(h->click(u"menuItem%1"_s.arg(position)));
        QTRY_COMPARE(h->menu->currentIndex(), position);
        const QString placeholder = u"pagePlaceholder%1"_s.arg(position);
        // A built page must load into contentPage with a non-null item and show no placeholder; an
        // unbuilt page shows a placeholder titled with its Chinese menu label.
        if (screen->built()) {
            QTRY_VERIFY(h->findItem(u"contentPage"_s) && h->findItem(u"contentPage"_s)->property("item").value<QObject *>());
            QVERIFY(!h->findItem(placeholder));
        } else {
            QTRY_VERIFY(h->findItem(placeholder));
            QCOMPARE(h->textOf(u"pagePlaceholderTitle"_s), screen->menu.zh.toString());
        }
        // The side menu label is checked against the zh text in both cases.
        QCOMPARE(h->textOf(u"menuLabel%1"_s.arg(position)), screen->menu.zh.toString());
        h->settle();
        // Menu shots are named by position and theme, for example "screen-menu-3-light".
        h->grab(u"screen-menu-%1-%2"_s.arg(position).arg(dark ? u"dark"_s : u"light"_s));
        QVERIFY2(h->warnings.isEmpty(), qPrintable(warnings()));
    }
};

QTEST_MAIN(TestScreenRegistryView)
#include "test_screen_registry_view.moc"
