/*
 * Holds the state of the birth-chart form page, with the signals QML binds to. The constructor
 * restores saved values, and most user actions write them back through _saveIfEnabled when
 * auto-save is on. The entry points at the end start coroutines with spawn. _startCalculation
 * checks the name and the credits, then hands a snapshot of the request to requestChart.
 * requestChart runs under the session rather than the page: it resends once only when the server
 * was unreachable, stores and opens the result, and passes failures to reportFailure. Coroutines
 * hold QPointer copies of the page and check them after each await, because the page may be
 * destroyed meanwhile.
 */
#include "pages/chart/bazi_calculator_page_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "models/bazi_result.h"
#include "models/selected_location.h"
#include "pages/chart/birth_pickers.h"
#include "providers/locale_provider.h"
#include "providers/user_provider.h"
#include "services/chart/bazi_result_service.h"
#include "utils/api_token_manager.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/error_classifier.h"
#include "utils/error_formatter.h"
#include "utils/owned_call.h"
#include "utils/preferences_store.h"
#include "utils/spawn.h"
#include "utils/timing.h"

#include <QPointer>
#include <QScopeGuard>

namespace {

namespace Key {
// Preference keys. Renaming one makes earlier saved values unreadable, so their defaults apply on
// the next start.
const QString name = QStringLiteral("bazi_name");
const QString dateTime = QStringLiteral("bazi_datetime");
const QString location = QStringLiteral("bazi_location");
const QString country = QStringLiteral("bazi_country");
const QString gender = QStringLiteral("bazi_gender");
const QString trueSolarTime = QStringLiteral("bazi_true_solar_time");
const QString autoSave = QStringLiteral("bazi_auto_save");
} // namespace Key

// At most two tries: the first one, and one resend after an Unreachable failure.
constexpr int kAttempts = 2;

// Pads to two digits, so 7 becomes "07" and 12 stays "12".
QString pad2(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
} // namespace

BaziCalculatorPageState::BaziCalculatorPageState(QObject *parent) : QObject(parent)
{
    // The current time is the default. A stored birth time loaded next replaces it, and without
    // one the form opens at now.
    m_birthDateTime = AppContext::now();
    _loadSavedData();
    // Without a LocaleProvider no connection is made, and the language-dependent texts do not
    // refresh.
    if (LocaleProvider *locale = LocaleProvider::instance())
        connect(locale, &LocaleProvider::uiLanguageChanged, this, &BaziCalculatorPageState::onLanguageChanged);
}

// The date line and a shown error are written in the UI language.
void BaziCalculatorPageState::onLanguageChanged()
{
    Q_EMIT dateTimeTextChanged();
    // When no error is shown, the error text is empty in every language, so no signal is needed.
    if (m_nameError != NameError::None)
        Q_EMIT nameErrorChanged();
}

void BaziCalculatorPageState::setName(const QString &name)
{
    // An unchanged name sends no signal and writes nothing.
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    // Typing clears a shown error. Emptying the field does not raise one; only validate does.
    if (!m_name.isEmpty())
        setNameError(NameError::None);
    _saveIfEnabled();
}

QString BaziCalculatorPageState::nameError() const
{
    // None gives an empty text, which the view reads as no error.
    switch (m_nameError) {
    case NameError::Required:
        return tr3(u"请输入姓名", u"請輸入姓名", u"Please enter your name");
    case NameError::None:
        break;
    }
    return {};
}

void BaziCalculatorPageState::setNameError(NameError error)
{
    if (error == m_nameError)
        return;
    m_nameError = error;
    Q_EMIT nameErrorChanged();
}

void BaziCalculatorPageState::setBirthDateTime(const QDateTime &dateTime)
{
    // No save here. _selectDateTime saves after calling this.
    if (dateTime == m_birthDateTime)
        return;
    m_birthDateTime = dateTime;
    Q_EMIT birthDateTimeChanged();
    Q_EMIT dateTimeTextChanged();
}

QString BaziCalculatorPageState::dateTimeText() const
{
    // Any UI language other than English gets the Chinese labels.
    return _formatDateTime(m_birthDateTime, currentUiLanguage() != UiLanguage::En);
}

void BaziCalculatorPageState::_loadSavedData()
{
    // Runs as the page is made, before anything binds: no signals needed.
    PreferencesStore &store = AppContext::prefs();
    m_name = store.getString(Key::name).value_or(QString());
    // Stored as milliseconds since the epoch. If the key is missing, the constructor's current
    // time stays.
    if (const auto ms = store.getInt(Key::dateTime))
        m_birthDateTime = QDateTime::fromMSecsSinceEpoch(*ms);
    m_location = store.getString(Key::location).value_or(QString());
    m_country = store.getString(Key::country).value_or(QString());
    // Defaults are male, true solar time on and auto-save off.
    m_isMale = store.getBool(Key::gender).value_or(true);
    m_useTrueSolarTime = store.getBool(Key::trueSolarTime).value_or(true);
    m_autoSave = store.getBool(Key::autoSave).value_or(false);
}

void BaziCalculatorPageState::_saveData()
{
    // A failed write only costs the restore next time; the store logs it.
    PreferencesStore &store = AppContext::prefs();
    store.setString(Key::name, m_name);
    // Milliseconds since the epoch, so restoring gives back the same instant in local time.
    store.setInt(Key::dateTime, m_birthDateTime.toMSecsSinceEpoch());
    store.setString(Key::location, m_location);
    store.setString(Key::country, m_country);
    store.setBool(Key::gender, m_isMale);
    store.setBool(Key::trueSolarTime, m_useTrueSolarTime);
    // The switch itself is stored, so the next start knows whether to keep saving.
    store.setBool(Key::autoSave, m_autoSave);
}

void BaziCalculatorPageState::_saveIfEnabled()
{
    if (m_autoSave)
        _saveData();
}

void BaziCalculatorPageState::_toggleAutoSave(bool value)
{
    // m_autoSave changes before _saveData, so the write stores the new value.
    if (value != m_autoSave) {
        m_autoSave = value;
        Q_EMIT autoSaveChanged();
    }
    // With value true, the saving flag stays up only while the write runs. With false, the flag is
    // already down and nothing changes.
    setSaving(value);
    // Switching off writes nothing, so the stored switch stays on.
    if (value) {
        _saveData();
        setSaving(false);
    }
}

void BaziCalculatorPageState::setSaving(bool on)
{
    if (on == m_saving)
        return;
    m_saving = on;
    Q_EMIT savingChanged();
}

void BaziCalculatorPageState::_toggleTrueSolarTime(bool value)
{
    if (value != m_useTrueSolarTime) {
        m_useTrueSolarTime = value;
        Q_EMIT useTrueSolarTimeChanged();
    }
    // The form is saved even when the value did not change.
    _saveIfEnabled();
}

void BaziCalculatorPageState::_toggleGender(bool male)
{
    // selectGender only sets the value. The save belongs to this toggle.
    selectGender(male);
    _saveIfEnabled();
}

void BaziCalculatorPageState::selectGender(bool male)
{
    if (m_isMale == male)
        return;
    m_isMale = male;
    Q_EMIT isMaleChanged();
}

QString BaziCalculatorPageState::_formatDateTime(const QDateTime &dateTime, bool chinese)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    const QString year = chinese ? QStringLiteral("年") : QStringLiteral("Year");
    const QString month = chinese ? QStringLiteral("月") : QStringLiteral("Month");
    const QString day = chinese ? QStringLiteral("日") : QStringLiteral("Day");
    // The hour is not padded but the minute is, so 8 hours 5 minutes shows as "8:05".
    return QString::number(d.year()) + year + QString::number(d.month()) + month + QString::number(d.day()) + day +
           u' ' + QString::number(t.hour()) + u':' + pad2(t.minute());
}

QString BaziCalculatorPageState::_getLanguageCode()
{
    const LocaleProvider *locale = LocaleProvider::instance();
    // With no locale provider, or any language other than Chinese, the server is asked for
    // English.
    if (!locale || locale->languageCode() != QLatin1String("zh"))
        return QStringLiteral("en");
    const QString region = locale->region();
    // The region "TW" or the script tag "Hant" selects traditional Chinese, and any other Chinese
    // selects simplified.
    if (region == QLatin1String("TW") || region == QLatin1String("Hant"))
        return QStringLiteral("zh-TW");
    return QStringLiteral("zh");
}

bool BaziCalculatorPageState::_isChina(const QString &country)
{
    // Only these three exact spellings count as China. Any other text, including an empty one, is
    // treated as abroad.
    return country == QStringLiteral("中国") || country == QStringLiteral("中國") ||
           country == QLatin1String("China");
}

BaziRequest BaziCalculatorPageState::requestValues() const
{
    const QDate d = m_birthDateTime.date();
    const QTime t = m_birthDateTime.time();
    // Outside China the city is replaced by a fixed overseas text. world is 2 for China and 1
    // otherwise.
    const bool china = _isChina(m_country);
    const UserProvider *user = UserProvider::instance();
    return BaziRequest{
        .birthDate = QString::number(d.year()) + u'-' + pad2(d.month()) + u'-' + pad2(d.day()),
        .birthTime = pad2(t.hour()) + u':' + pad2(t.minute()),
        .city = china ? m_location : QStringLiteral("海外"),
        .language = _getLanguageCode(),
        .name = m_name,
        .phone = user ? user->phoneNumber() : std::nullopt,
        .sex = m_isMale ? 1 : 0,
        .world = china ? 2 : 1,
    };
}

bool BaziCalculatorPageState::validate()
{
    // Spaces count as a name.
    setNameError(m_name.isEmpty() ? NameError::Required : NameError::None);
    // True only when no error is set, that is, when the name is not empty.
    return m_nameError == NameError::None;
}

void BaziCalculatorPageState::setLoading(bool on)
{
    if (m_loading == on)
        return;
    m_loading = on;
    Q_EMIT loadingChanged();
}

QCoro::Task<> BaziCalculatorPageState::_selectDateTime()
{
    // Taken before the await, because the page may close while the picker is open.
    QPointer<BaziCalculatorPageState> self(this);
    const std::optional<QDateTime> chosen = co_await BirthPickers::pickDateTime(m_birthDateTime);
    // A cancelled picker gives nullopt and leaves the form unchanged.
    if (!self || !chosen)
        co_return;
    setBirthDateTime(*chosen);
    _saveIfEnabled();
}

QCoro::Task<> BaziCalculatorPageState::_selectLocation()
{
    QPointer<BaziCalculatorPageState> self(this);
    // The picker opens at the current location text.
    const std::optional<SelectedLocation> place = co_await BirthPickers::pickPlace(m_location);
    if (!self || !place)
        co_return;
    const QString location = BirthPickers::placeText(*place);
    // One signal covers both the location and the country. The save below runs even when nothing
    // changed.
    if (location != m_location || place->country != m_country) {
        m_location = location;
        m_country = place->country;
        Q_EMIT locationChanged();
    }
    _saveIfEnabled();
}

QCoro::Task<> BaziCalculatorPageState::_showHistory()
{
    QPointer<BaziCalculatorPageState> self(this);
    // Read at once, before any dialog, so an empty history only shows a message.
    const QList<BaziResult> results = BaziResultService::instance().getAllBaziResults();
    if (results.isEmpty()) {
        AppContext::nav().showMessageBar(tr3(u"暂无数据", u"暫無數據", u"No data available"));
        co_return;
    }
    QVariantList list;
    for (const BaziResult &r : results)
        list << QVariant::fromValue(r);
    DialogRequest request{.name = QStringLiteral("BaziHistoryDialog"), .properties = {{QStringLiteral("results"), list}}};
    const QVariant chosen = co_await AppContext::nav().showDialog(std::move(request));
    // Closing the dialog without a choice gives a value that does not convert to BaziResult, and
    // then nothing opens.
    if (!self || !chosen.canConvert<BaziResult>())
        co_return;
    // The chosen record is passed unchanged as the route argument.
    AppContext::nav().pushNamed(QStringLiteral("/bazi-chat"), chosen);
}

QCoro::Task<> BaziCalculatorPageState::_startCalculation()
{
    QPointer<BaziCalculatorPageState> self(this);
    // m_loading stops a second tap while a request runs. validate also shows the name error.
    if (m_loading || !validate())
        co_return;
    UserProvider *user = UserProvider::instance();
    // Credits before the session, so a logged-out user with none sees this dialog.
    if (!user || user->integral() < requiredCredits) {
        co_await _showInsufficientCreditsDialog();
        co_return;
    }
    setLoading(true);
    // Also when the session's end stops the request.
    const auto idle = qScopeGuard([self] {
        // Checked because the page may be gone by the time requestChart returns or throws.
        if (self)
            self->setLoading(false);
    });
    // What the record needs, taken now: the page may close while the server works,
    // and a chart that was paid for is still stored.
    co_await requestChart(self, requestValues(), m_isMale ? QStringLiteral("男") : QStringLiteral("女"));
}

QCoro::Task<> BaziCalculatorPageState::requestChart(QPointer<BaziCalculatorPageState> page, BaziRequest request,
                                                    QString gender)
{
    // The request and its waits belong to the session, not to the page: a chart paid
    // for is kept after the page has closed, and nothing of it goes on after logout.
    QPointer<QObject> session = sessionOwner();
    Navigator *nav = &AppContext::nav();

    // Each pass fetches a fresh token before sending.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Kept and handled after the try block, because co_await may not appear inside a catch
        // handler.
        std::exception_ptr failure;
        try {
            const std::optional<QString> token = co_await ApiTokenManager::getToken();
            // If the session ended while waiting for the token, OwnerGone leaves the loop and is
            // rethrown below, so no failure is reported.
            if (!session)
                throw OwnerGone{};
            // No token means no retry. The login prompt appears only while the page is open.
            if (!token) {
                if (page) {
                    nav->showMessageBar(tr3(u"请先登录后再使用此功能", u"請先登錄後再使用此功能",
                                            u"Please login first to use this feature"));
                    page->setLoading(false);
                    nav->pushNamed(QStringLiteral("/login"));
                }
                co_return;
            }
            const QJsonObject payload = co_await BaziService::instance().analyzeBazi(*token, request, session);
            // A reply without a chart is a Format error. It is never resent, since only
            // Unreachable is retried.
            if (!BaziResult::isReadableReply(payload))
                throw GeneralError(QStringLiteral("the chart reply holds no chart"), ErrorKind::Format);
            const BaziResult result = BaziResult::fromApiResponse(payload, request.language, request.name, gender);
            // Stored before the page is checked, so a paid chart reaches the history even after
            // the page closed.
            BaziResultService::instance().saveBaziResult(result);
            if (UserProvider *u = UserProvider::instance()) {
                // A failed balance refresh is only logged. The chart is already stored and still
                // opens.
                try {
                    co_await u->refreshIntegral();
                } catch (const std::exception &e) {
                    AppLogger::error(QStringLiteral("排盘后刷新积分失败"), errorText(e));
                }
            }
            if (page)
                nav->pushNamed(QStringLiteral("/bazi-chat"), QVariant::fromValue(result));
            co_return;
        } catch (const OwnerGone &) {
            // Passed on unlogged and unreported: the session is over.
            throw;
        } catch (...) {
            // Catches everything, including exceptions not derived from std::exception.
            failure = std::current_exception();
        }
        AppLogger::error(QStringLiteral("八字排盘请求失败 (尝试 %1/%2)").arg(attempt).arg(kAttempts),
                         errorText(failure));
        // Sent again only when it cannot have reached the server: a reply lost on the
        // way may belong to a chart the server has made and charged for.
        if (attempt < kAttempts && errorKind(failure) == ErrorKind::Unreachable) {
            co_await Timing::delay(Timing::baziRetryWait, session);
            continue;
        }
        // Any other kind, or the last attempt, ends here.
        co_await reportFailure(page, session, failure);
        co_return;
    }
}

QCoro::Task<> BaziCalculatorPageState::reportFailure(QPointer<BaziCalculatorPageState> page,
                                                     QPointer<QObject> session, std::exception_ptr failure)
{
    Navigator *nav = &AppContext::nav();
    const ErrorKind kind = errorKind(failure);
    // Nothing reached the server, so there is no charge to refresh.
    if (kind == ErrorKind::Unreachable || kind == ErrorKind::NotSent) {
        if (page)
            nav->showMessageBar(tr3(u"网络错误请重试", u"網絡錯誤請重試", u"Network error, please retry"),
                                MessageKind::Error);
        co_return;
    }
    // The balance is not refreshed here. The dialog leaves that to the user.
    if (kind == ErrorKind::InsufficientCredits) {
        // The server's balance wins over the one shown; the dialog offers the refresh.
        if (page)
            co_await page->_showInsufficientCreditsDialog();
        co_return;
    }
    // The server may have charged (unless it refused the session): the balance shown
    // must say so, page or not, for as long as the session lasts.
    if (UserProvider *user = UserProvider::instance(); user && session && kind != ErrorKind::Unauthorized)
        co_await user->tryRefreshIntegral();
    // Only the balance refresh above runs without the page.
    if (!page)
        co_return;
    QString text;
    // Called with the kind alone and an empty message. When it holds, it replaces every text in
    // the switch below.
    if (ErrorClassifier::answerMayBeLost({kind, {}})) {
        nav->showMessageBar(ErrorClassifier::incompleteAnswerText(), MessageKind::Error);
        co_return;
    }
    switch (kind) {
    case ErrorKind::Unauthorized:
        text = tr3(u"登录已过期，请重新登录", u"登錄已過期，請重新登錄", u"Login expired, please login again");
        break;
    case ErrorKind::Server:
    case ErrorKind::NotFound:
        text = tr3(u"服务器错误", u"服務器錯誤", u"Server Error");
        break;
    default: {
        // The server's own words (a refused birth date), made safe to show.
        QString said = ErrorClassifier::withoutExceptionPrefix(errorText(failure));
        // Strips the 8-character "message:" prefix, so "message:date refused" becomes "date
        // refused".
        if (said.startsWith(QLatin1String("message:")))
            said = said.mid(8);
        text = ErrorFormatter::formatError(said, true);
        // An empty or blank formatted text falls back to the network message.
        if (text.trimmed().isEmpty())
            text = tr3(u"网络错误请重试", u"網絡錯誤請重試", u"Network error, please retry");
        break;
    }
    }
    nav->showMessageBar(text, MessageKind::Error);
}

QCoro::Task<> BaziCalculatorPageState::_showInsufficientCreditsDialog()
{
    QPointer<BaziCalculatorPageState> self(this);
    Navigator *nav = &AppContext::nav();
    DialogRequest request{
        .name = QStringLiteral("AlertDialog"),
        .properties = {{QStringLiteral("title"), tr3(u"错误", u"錯誤", u"Error")},
                       {QStringLiteral("message"), tr3(u"积分不足，请刷新积分或联系客服", u"積分不足，請刷新積分或聯繫客服",
                                                       u"Insufficient credits, please refresh or contact customer service")},
                       {QStringLiteral("buttonText"), tr3(u"关闭", u"關閉", u"Close")},
                       {QStringLiteral("actionText"), tr3(u"刷新", u"刷新", u"Refresh")}},
    };
    const QVariant answer = co_await nav->showDialog(std::move(request));
    // Only the action button's answer refreshes. Closing or dismissing the dialog ends here.
    if (answer.toString() != QLatin1String("action"))
        co_return;
    UserProvider *user = UserProvider::instance();
    if (!user)
        co_return;
    const std::optional<qint64> balance = co_await user->tryRefreshIntegral();
    // The failure is logged even after the page closed, but the message shows only while the page
    // exists.
    if (!balance) {
        AppLogger::error(QStringLiteral("排盘前刷新积分失败"), QStringLiteral("every attempt failed"));
        if (self)
            nav->showMessageBar(tr3(u"积分刷新失败", u"積分刷新失敗", u"Failed to refresh points"), MessageKind::Error,
                                Timing::baziRefreshFailedMessage.count());
        co_return;
    }
    if (!self)
        co_return;
    nav->showMessageBar(tr3(u"积分刷新成功", u"積分刷新成功", u"Points refreshed successfully"), MessageKind::Success,
                        Timing::baziRefreshedMessage.count());
    // Still below requiredCredits after the refresh: a warning appears and nothing is calculated.
    if (*balance < requiredCredits) {
        nav->showMessageBar(tr3(u"积分刷新后仍然不足，请联系客服或稍后再试", u"積分刷新後仍然不足，請聯繫客服或稍後再試",
                                u"Credits still insufficient after refresh, please contact customer service or try "
                                u"again later"),
                            MessageKind::Warning, Timing::baziStillInsufficientMessage.count());
        co_return;
    }
    // Runs the whole calculation again, which checks the name, loading state and credits anew.
    co_await _startCalculation();
}

// Each QML entry point starts its coroutine through spawn. The second argument names the action
// that failed.
void BaziCalculatorPageState::selectDateTime() { spawn(_selectDateTime(), QStringLiteral("选择出生时间失败")); }
void BaziCalculatorPageState::selectLocation() { spawn(_selectLocation(), QStringLiteral("选择出生地址失败")); }
void BaziCalculatorPageState::showHistory() { spawn(_showHistory(), QStringLiteral("打开排盘历史失败")); }
void BaziCalculatorPageState::startCalculation() { spawn(_startCalculation(), QStringLiteral("开始排盘失败")); }
