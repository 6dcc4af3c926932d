/*
 * Tests the list state that, once componentComplete() runs, fetches recommendations for its
 * request id from the scripted fake backend and keeps polling while the answer is code 202. It
 * then exposes loading, errorText, featureText, products and title. Each test builds a fresh
 * ApiFixture and a LocaleProvider on its preferences in init(), and tears both down in cleanup().
 * The clock runs at 1 % speed, so the list's start delay and retry waits take milliseconds. The
 * tests cover polling, a caller-given address, each kind of final answer, an empty id, a list
 * closed mid-wait, price text by UI language and image address resolution.
 */
#include "../api/api_fixture.h"

#include "providers/locale_provider.h"
#include "utils/timing.h"
#include "widgets/chat/product_recommendation_list_state.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {
// The request id is appended to this path; requestsTo(kPrefix) counts the calls for every id.
const QString kPrefix = QStringLiteral("/api/bazi/recommend-items/by-request/");

// Builds the backend's envelope. A data value left Undefined and an empty message are both left
// out of the body, so envelope(202) is just {"code":202}; this is what lets the "no data" and
// "without message" rows differ from the others.
FakeReply envelope(int code, const QJsonValue &data = QJsonValue::Undefined, const QString &message = {})
{
    QJsonObject body{{QStringLiteral("code"), code}};
    if (!data.isUndefined())
        body.insert(QStringLiteral("data"), data);
    if (!message.isEmpty())
        body.insert(QStringLiteral("message"), message);
    return FakeReply::json(body);
}

// The first product has every field, with a relative image. The second has no name or url, and
// carries both a thumbnail and an image; the test expects the thumbnail to win and the missing
// fields to come out as empty strings.
QJsonObject twoProducts()
{
    return {{QStringLiteral("feature_text"), QStringLiteral("火旺之人宜配水性饰品")},
            {QStringLiteral("products"),
             QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("黑曜石手串")},
                                    {QStringLiteral("price"), 99},
                                    {QStringLiteral("image"), QStringLiteral("/uploads/a.png")},
                                    {QStringLiteral("url"), QStringLiteral("https://shop.example.com/1")}},
                        QJsonObject{{QStringLiteral("price"), 88.5},
                                    {QStringLiteral("thumbnail"), QStringLiteral("https://cdn.example.com/t.png")},
                                    {QStringLiteral("image"), QStringLiteral("/ignored.png")}}}}};
}
} // namespace

// The self-loading recommendation list against the fake backend, on a scaled clock.
class TestProductRecommendationList : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApiFixture> f;
    // Prices and the title follow this provider's language; changing it re-emits productsChanged
    // on a live list.
    std::unique_ptr<LocaleProvider> locale;

    // A list as the message view builds it, started, and run until it has finished.
    std::unique_ptr<ProductRecommendationListState> load(const QString &requestId, const QString &ip = {})
    {
        // Built the way the message view builds it: setters first, then componentComplete(), which
        // starts the load.
        auto state = std::make_unique<ProductRecommendationListState>();
        state->setRequestId(requestId);
        state->setLanguage(QStringLiteral("en"));
        state->setIp(ip);
        state->componentComplete();
        // On timeout this only warns, so the caller's assertions still report the state the list
        // actually reached.
        if (!waitUntil([&] { return !state->loading(); }))
            qWarning("the list is still loading");
        return state;
    }

private Q_SLOTS:
    void init()
    {
        // At this scale the 2 s retry wait becomes 20 ms and the 100 ms start delay becomes 1 ms.
        Timing::setScale(0.01);
        f = std::make_unique<ApiFixture>();
        // The address lookup answers with this value; the list sends it as useip whenever no
        // address was set.
        f->backend.serveIp(QStringLiteral("203.0.113.9"));
        locale = std::make_unique<LocaleProvider>(*f->ctx.preferences);
        // Chinese first, so prices start as ¥ and the switch to en below shows a change.
        locale->setLocale(QStringLiteral("zh"));
    }
    void cleanup()
    {
        // The locale provider goes first because it was built on the fixture's preferences.
        locale.reset();
        f.reset();
        // Restores real time so a later test is not run on the shortened clock.
        Timing::setScale(1.0);
    }

    // Two "not ready" answers keep the spinner; the third brings the cards, each
    // round with the request's language and the looked-up address.
    void notReadyTwiceThenProducts()
    {
        // Three scripted replies, used in order: 202, 202, then the products.
        f->backend.script("GET", kPrefix + QStringLiteral("ai_42"), envelope(202));
        f->backend.script("GET", kPrefix + QStringLiteral("ai_42"), envelope(202));
        f->backend.script("GET", kPrefix + QStringLiteral("ai_42"), envelope(0, twoProducts()));
        // No setIp here, so every round has to carry the looked-up address.
        ProductRecommendationListState state;
        QSignalSpy loading(&state, &ProductRecommendationListState::loadingChanged);
        state.setRequestId(QStringLiteral("ai_42"));
        state.setLanguage(QStringLiteral("zh-TW"));
        state.componentComplete();
        // Loading is already true before any request is sent.
        QVERIFY(state.loading());
        QVERIFY(waitUntil([&] { return f->backend.requestsTo(kPrefix).size() == 2; }));
        QVERIFY(state.loading());
        QVERIFY(waitUntil([&] { return !state.loading(); }));
        // One change only, to false: the spinner is not switched off and on between retries.
        QCOMPARE(loading.size(), 1);

        const QList<RecordedRequest> calls = f->backend.requestsTo(kPrefix);
        QCOMPARE(calls.size(), 3);
        for (const RecordedRequest &call : calls) {
            // Every round, not only the first, carries the same limit, language, address and
            // Accept header.
            QCOMPARE(call.queryValue(QStringLiteral("limit")), QStringLiteral("8"));
            QCOMPARE(call.queryValue(QStringLiteral("language")), QStringLiteral("zh-TW"));
            QCOMPARE(call.queryValue(QStringLiteral("useip")), QStringLiteral("203.0.113.9"));
            QCOMPARE(call.header("Accept"), QByteArray("application/json"));
        }
        QCOMPARE(state.errorText(), QString());
        QCOMPARE(state.featureText(), QStringLiteral("火旺之人宜配水性饰品"));
        const QVariantList products = state.products();
        QCOMPARE(products.size(), 2);
        const QVariantMap first = products.at(0).toMap();
        // A path starting with a slash is resolved against the backend URL plus "/api".
        QCOMPARE(first.value("image").toString(), f->backend.url() + QStringLiteral("/api/uploads/a.png"));
        QCOMPARE(first.value("name").toString(), QStringLiteral("黑曜石手串"));
        QCOMPARE(first.value("priceText").toString(), QStringLiteral("¥99"));
        QCOMPARE(first.value("url").toString(), QStringLiteral("https://shop.example.com/1"));
        const QVariantMap second = products.at(1).toMap();
        QCOMPARE(second.value("image").toString(), QStringLiteral("https://cdn.example.com/t.png"));
        // A missing name or url gives an empty string rather than dropping the card.
        QCOMPARE(second.value("name").toString(), QString());
        // The fractional price keeps its .5: it is not rounded.
        QCOMPARE(second.value("priceText").toString(), QStringLiteral("¥88.5"));
        QCOMPARE(second.value("url").toString(), QString());

        // The currency follows the UI language, without another request.
        QSignalSpy products2(&state, &ProductRecommendationListState::productsChanged);
        locale->setLocale(QStringLiteral("en"));
        // The change re-emits productsChanged exactly once, recomputing priceText from ¥99 to $99;
        // the count at the end shows it sends no fourth request.
        QCOMPARE(products2.size(), 1);
        QCOMPARE(state.products().at(0).toMap().value("priceText").toString(), QStringLiteral("$99"));
        QCOMPARE(state.title(), QStringLiteral("Related Product Recommendations"));
        QCOMPARE(f->backend.requestsTo(kPrefix).size(), 3);
    }

    // A known address is sent as it is, with no lookup.
    void givenAddressIsUsed()
    {
        f->backend.script("GET", kPrefix + QStringLiteral("ai_1"), envelope(0, twoProducts()));
        const auto state = load(QStringLiteral("ai_1"), QStringLiteral("0.0.0.0"));
        QCOMPARE(f->backend.requestsTo(kPrefix).first().queryValue(QStringLiteral("useip")), QStringLiteral("0.0.0.0"));
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/ip")).size(), 0);
        QCOMPARE(state->products().size(), 2);
    }

    // What the list ends with for each kind of answer: nothing, or a red text.
    void endStates_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("products");
        // Code 0 with an empty list is not an error. The feature text "x" is still not shown, as
        // the check in endStates requires for every row.
        QTest::newRow("code 0, empty products")
            << envelope(0, QJsonObject{{QStringLiteral("products"), QJsonArray{}},
                                       {QStringLiteral("feature_text"), QStringLiteral("x")}})
            << QString() << 0;
        QTest::newRow("code 0, no data") << envelope(0) << QString() << 0;
        QTest::newRow("code 0, products not a list")
            << envelope(0, QJsonObject{{QStringLiteral("products"), QStringLiteral("none")}}) << QString() << 0;
        // A failing code with a message shows that message verbatim.
        QTest::newRow("code 500 with message") << envelope(500, {}, QStringLiteral("推荐服务暂不可用"))
                                               << QStringLiteral("推荐服务暂不可用") << 0;
        // Without a message, a fixed fallback text is shown instead.
        QTest::newRow("code 500 without message") << envelope(500) << QStringLiteral("获取推荐商品失败") << 0;
        FakeReply html = FakeReply::text("<html><body>Bad gateway</body></html>");
        html.headers = {{"Content-Type", "text/html"}};
        // A non-JSON body ends in the format-exception text rather than the server's page.
        QTest::newRow("HTML body") << html << QStringLiteral("FormatException: the reply is not a JSON object") << 0;
        // An HTTP error status shows "Server Error", ignoring the body's own message.
        QTest::newRow("HTTP 500") << FakeReply::json({{QStringLiteral("message"), QStringLiteral("boom")}}, 500)
                                  << QStringLiteral("Server Error") << 0;
    }
    void endStates()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, error);
        QFETCH(int, products);
        f->backend.script("GET", kPrefix + QStringLiteral("ai_7"), reply);
        const auto state = load(QStringLiteral("ai_7"));
        QVERIFY(!state->loading());
        QCOMPARE(state->errorText(), error);
        QCOMPARE(state->products().size(), products);
        QCOMPARE(state->featureText(), QString());
        // Only code 202 is retried, so each of these rows ends after a single call.
        QCOMPARE(f->backend.requestsTo(kPrefix).size(), 1);
        // The exception and HTTP-error rows must also log the failure text.
        if (error.contains(QLatin1String("Exception")) || error == QLatin1String("Server Error"))
            QVERIFY(f->logText().contains(QStringLiteral("获取推荐商品失败")));
    }

    // No request id: no request at all, the fixed text, one log line.
    void emptyRequestId()
    {
        const auto state = load(QString());
        QCOMPARE(state->errorText(), QStringLiteral("无法加载推荐商品：推荐ID为空"));
        QVERIFY(state->products().isEmpty());
        // This wait is well past the 1 ms scaled start delay, so any request would have been sent
        // by now.
        QTest::qWait(50);
        // No request of any kind is made, not even the address lookup.
        QVERIFY(f->backend.requests().isEmpty());
        QVERIFY(f->logText().contains(QStringLiteral("ProductRecommendationList初始化失败: requestId为空")));
    }

    // A list closed while waiting out a "not ready" answer, or while its request is
    // on the way, sends nothing more.
    void closedListStops()
    {
        // A default reply answers every call with 202, so the list would poll forever unless
        // closed.
        f->backend.setDefault("GET", kPrefix + QStringLiteral("ai_9"), envelope(202));
        auto state = std::make_unique<ProductRecommendationListState>();
        state->setRequestId(QStringLiteral("ai_9"));
        // With the address given, only list calls reach the backend.
        state->setIp(QStringLiteral("198.51.100.1"));
        state->componentComplete();
        QVERIFY(waitUntil([&] { return f->backend.requestsTo(kPrefix).size() == 2; }));
        state.reset(); // inside the 2 s wait (20 ms scaled) or the next call
        const qsizetype sent = f->backend.requestsTo(kPrefix).size();
        // Five retry intervals: enough for several more rounds if the closed list were still
        // polling.
        QTest::qWait(Timing::scaledMs(Timing::recommendationListRetry) * 5);
        QCOMPARE(f->backend.requestsTo(kPrefix).size(), sent);

        // Closed before the 100 ms start: nothing is sent at all.
        f->backend.takeRequests();
        // This list is destroyed straight after componentComplete(), before its start delay
        // elapses.
        auto early = std::make_unique<ProductRecommendationListState>();
        early->setRequestId(QStringLiteral("ai_9"));
        early->componentComplete();
        early.reset();
        QTest::qWait(Timing::scaledMs(Timing::recommendationListStart) * 5);
        QVERIFY(f->backend.requests().isEmpty());
    }

    // The price as the UI language writes it; prices as the server sends them.
    void priceText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QJsonValue>("price");
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << "en" << "US" << QJsonValue(99) << "$99";
        // Region "Hant" picks NT$, while zh with an empty region gives ¥.
        QTest::newRow("zh_Hant") << "zh" << "Hant" << QJsonValue(99) << "NT$99";
        QTest::newRow("zh") << "zh" << "" << QJsonValue(99) << "¥99";
        QTest::newRow("fraction") << "zh" << "" << QJsonValue(88.5) << "¥88.5";
        // A price sent as text is shown as sent, "12.00" included, with no number formatting.
        QTest::newRow("text price") << "zh" << "" << QJsonValue(QStringLiteral("12.00")) << "¥12.00";
    }
    void priceText()
    {
        QFETCH(QString, language);
        QFETCH(QString, region);
        QFETCH(QJsonValue, price);
        QFETCH(QString, text);
        locale->setLocale(language, region);
        // The static helper reads the UI language set through the provider above; it needs no list
        // instance.
        QCOMPARE(ProductRecommendationListState::priceText(price), text);
    }

    void imageAddress()
    {
        const QString base = f->backend.url() + QStringLiteral("/api");
        // A leading-slash path gets the backend URL plus "/api" prefixed; a full https URL is
        // returned unchanged, and an empty string stays empty.
        QCOMPARE(ProductRecommendationListState::imageAddress(QStringLiteral("/p/1.png")), base + "/p/1.png");
        QCOMPARE(ProductRecommendationListState::imageAddress(QStringLiteral("https://x.example/1.png")),
                 QStringLiteral("https://x.example/1.png"));
        QCOMPARE(ProductRecommendationListState::imageAddress(QString()), QString());
    }
};

// A GUI-less application, which still runs the event loop the timers and fake replies need.
QTEST_GUILESS_MAIN(TestProductRecommendationList)
#include "test_product_recommendation_list.moc"
