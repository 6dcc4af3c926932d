/*
 * Holds the dream form's fields. It restores the birth fields from preferences when built and
 * writes them back after each change only while auto-save is on. The pickers run as coroutines and
 * check that the page still exists after the await before writing anything. _analyzeDream
 * validates the name and the dream, snapshots the form into a DreamSubmission request and starts
 * the submission. analyzing stays true until that submission object is destroyed, and its
 * submitted signal opens the result page with the task id.
 */
#include "pages/dream/dream_page_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "pages/chart/bazi_calculator_page_state.h"
#include "pages/chart/birth_pickers.h"
#include "providers/locale_provider.h"
#include "providers/user_provider.h"
#include "services/dream/dream_submission.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/error_classifier.h"
#include "utils/owned_call.h"
#include "utils/preferences_store.h"
#include "utils/spawn.h"

#include <QPointer>
#include <QVariantMap>

namespace {

namespace Key {
// Preference keys for the birth fields and the two switches; the dream text has no key, so
// _saveData never writes it.
const QString name = QStringLiteral("dream_name");
const QString dateTime = QStringLiteral("dream_datetime");
const QString location = QStringLiteral("dream_location");
const QString country = QStringLiteral("dream_country");
const QString gender = QStringLiteral("dream_gender");
const QString trueSolarTime = QStringLiteral("dream_true_solar_time");
const QString autoSave = QStringLiteral("dream_auto_save");
} // namespace Key

// Zero-pads to two digits: 3 becomes "03", and 12 stays "12".
QString pad2(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

DreamPageState::DreamPageState(QObject *parent) : QObject(parent)
{
    // The current time is the default birth time; _loadSavedData replaces it when a stored value
    // exists.
    m_birthDateTime = AppContext::now();
    _loadSavedData();
    if (LocaleProvider *locale = LocaleProvider::instance()) {
        connect(locale, &LocaleProvider::uiLanguageChanged, this, [this] {
            Q_EMIT dateTimeTextChanged();
            // nameError is translated each time it is read, so it is announced again only while it
            // is shown.
            if (m_nameRequired)
                Q_EMIT nameErrorChanged();
        });
        // requestLanguage is read from the locale each time, so every locale change re-announces
        // it.
        connect(locale, &LocaleProvider::localeChanged, this, &DreamPageState::requestLanguageChanged);
    }
}

void DreamPageState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    // Typing a name clears the error; emptying the name does not raise it, only _analyzeDream
    // does.
    if (!m_name.isEmpty())
        setNameError(false);
    // With auto-save on, every edit writes all the fields, not just the name.
    _saveIfEnabled();
}

QString DreamPageState::nameError() const
{
    return m_nameRequired ? tr3(u"请输入姓名", u"請輸入姓名", u"Please enter your name") : QString();
}

void DreamPageState::setNameError(bool required)
{
    if (required == m_nameRequired)
        return;
    m_nameRequired = required;
    Q_EMIT nameErrorChanged();
}

void DreamPageState::setDream(const QString &dream)
{
    // Never stored: the dream stays on this page.
    if (dream == m_dream)
        return;
    m_dream = dream;
    Q_EMIT dreamChanged();
}

QString DreamPageState::dateTimeText() const
{
    return BaziCalculatorPageState::_formatDateTime(m_birthDateTime, currentUiLanguage() != UiLanguage::En);
}

QString DreamPageState::requestLanguage() const { return BaziCalculatorPageState::_getLanguageCode(); }

void DreamPageState::_loadSavedData()
{
    // Runs as the page is made, before anything binds: no signals needed.
    PreferencesStore &store = AppContext::prefs();
    m_name = store.getString(Key::name).value_or(QString());
    // _saveData stores the birth time as milliseconds since the epoch, and this reads it back the
    // same way.
    if (const auto ms = store.getInt(Key::dateTime))
        m_birthDateTime = QDateTime::fromMSecsSinceEpoch(*ms);
    m_location = store.getString(Key::location).value_or(QString());
    m_country = store.getString(Key::country).value_or(QString());
    // Defaults when nothing is stored: male, true solar time on, auto-save off.
    m_isMale = store.getBool(Key::gender).value_or(true);
    m_useTrueSolarTime = store.getBool(Key::trueSolarTime).value_or(true);
    m_autoSave = store.getBool(Key::autoSave).value_or(false);
}

void DreamPageState::_saveData()
{
    try {
        PreferencesStore &store = AppContext::prefs();
        store.setString(Key::name, m_name);
        store.setInt(Key::dateTime, m_birthDateTime.toMSecsSinceEpoch());
        store.setString(Key::location, m_location);
        store.setString(Key::country, m_country);
        store.setBool(Key::gender, m_isMale);
        store.setBool(Key::trueSolarTime, m_useTrueSolarTime);
        store.setBool(Key::autoSave, m_autoSave);
    } catch (const std::exception &e) {
        // A failed write is only logged; the fields in memory keep their values.
        AppLogger::error(QStringLiteral("保存数据失败: ") + errorText(e));
    }
}

void DreamPageState::_saveIfEnabled()
{
    if (m_autoSave)
        _saveData();
}

void DreamPageState::_toggleAutoSave(bool value)
{
    if (value != m_autoSave) {
        m_autoSave = value;
        Q_EMIT autoSaveChanged();
    }
    // saving is raised only around the immediate write when switched on. Turning the switch on
    // also stores the switch itself, because _saveData writes every key.
    setSaving(value);
    // Switching off writes nothing, so the stored switch stays on.
    if (value) {
        _saveData();
        setSaving(false);
    }
}

void DreamPageState::setSaving(bool on)
{
    if (on == m_saving)
        return;
    m_saving = on;
    Q_EMIT savingChanged();
}

void DreamPageState::setAnalyzing(bool on)
{
    if (on == m_analyzing)
        return;
    m_analyzing = on;
    Q_EMIT analyzingChanged();
}

void DreamPageState::_toggleTrueSolarTime(bool value)
{
    if (value != m_useTrueSolarTime) {
        m_useTrueSolarTime = value;
        Q_EMIT useTrueSolarTimeChanged();
    }
    // Saves even when the value did not change, as long as auto-save is on.
    _saveIfEnabled();
}

void DreamPageState::_toggleGender(bool male)
{
    // selectGender emits only on a real change, but the save below runs either way when auto-save
    // is on.
    selectGender(male);
    _saveIfEnabled();
}

void DreamPageState::selectGender(bool male)
{
    if (m_isMale == male)
        return;
    m_isMale = male;
    Q_EMIT isMaleChanged();
}

QCoro::Task<> DreamPageState::_selectDateTime()
{
    QPointer<DreamPageState> self(this);
    // The picker opens on the current value, and nullopt means it was dismissed.
    const std::optional<QDateTime> chosen = co_await BirthPickers::pickDateTime(m_birthDateTime);
    // If the page closed while the picker was open, self is null and nothing is written.
    if (!self || !chosen)
        co_return;
    if (*chosen != m_birthDateTime) {
        m_birthDateTime = *chosen;
        Q_EMIT birthDateTimeChanged();
        Q_EMIT dateTimeTextChanged();
    }
    _saveIfEnabled();
}

QCoro::Task<> DreamPageState::_selectLocation()
{
    QPointer<DreamPageState> self(this);
    const std::optional<SelectedLocation> place = co_await BirthPickers::pickPlace(m_location);
    if (!self || !place)
        co_return;
    const QString location = BirthPickers::placeText(*place);
    // Location text and country are compared separately, and both are announced through the single
    // locationChanged signal.
    if (location != m_location || place->country != m_country) {
        m_location = location;
        m_country = place->country;
        Q_EMIT locationChanged();
    }
    _saveIfEnabled();
}

bool DreamPageState::_isChina() const { return BaziCalculatorPageState::_isChina(m_country); }

QCoro::Task<> DreamPageState::_analyzeDream()
{
    // A second tap while a submission is running is ignored.
    if (m_analyzing)
        co_return;
    // The error is set from the current name, and an empty name stops here. An empty dream is
    // reported by a message bar instead, with no field error.
    setNameError(m_name.isEmpty());
    if (m_nameRequired)
        co_return;
    Navigator *nav = &AppContext::nav();
    if (m_dream.isEmpty()) {
        nav->showMessageBar(tr3(u"请详细描述您的梦境", u"請詳細描述您的夢境", u"Please describe your dream in detail"));
        co_return;
    }
    setAnalyzing(true);

    // Taken now: the fields may change while the requests run.
    const QDate d = m_birthDateTime.date();
    const QTime t = m_birthDateTime.time();
    // The date becomes year-month-day: 5 March 1990 gives "1990-03-05", and a time of 7:04 gives
    // "07:04" below.
    const QString birthDate = QString::number(d.year()) + u'-' + pad2(d.month()) + u'-' + pad2(d.day());
    const UserProvider *user = UserProvider::instance();
    // When there is no user provider, or the phone is empty, the request uses fallbackPhone.
    const std::optional<QString> phone = user ? user->phoneNumber() : std::nullopt;
    DreamSubmission::Request request{
        .chart = {.birthDate = birthDate,
                  .birthTime = pad2(t.hour()) + u':' + pad2(t.minute()),
                  .city = m_location,
                  .language = requestLanguage(),
                  .name = m_name,
                  .phone = phone && !phone->isEmpty() ? *phone : fallbackPhone,
                  .sex = m_isMale ? 1 : 0,
                  .world = _isChina() ? 2 : 1},
        .dream = m_dream,
        .name = m_name,
        .gender = m_isMale ? QStringLiteral("男") : QStringLiteral("女"),
        .birthDate = birthDate,
        .language = requestLanguage(),
    };

    // Created without a parent, so its lifetime does not follow the page's.
    auto *submission = new DreamSubmission(request);
    // Heard only while the page is shown; the submission itself goes on without it.
    connect(submission, &DreamSubmission::submitted, this, [request](const QString &task) {
        // The lambda captured the request by value, so the result page gets the form as it was at
        // submit time, not any later edits.
        AppContext::nav().pushNamed(QStringLiteral("/dream-result"),
                                    QVariantMap{{QStringLiteral("requestId"), task},
                                                {QStringLiteral("dreamContent"), request.dream},
                                                {QStringLiteral("name"), request.name},
                                                {QStringLiteral("gender"), request.gender},
                                                {QStringLiteral("birthDate"), request.birthDate}});
    });
    connect(submission, &DreamSubmission::failed, this, [](const QString &message) {
        // The submission's own message is shown after a translated "Error" prefix.
        AppContext::nav().showMessageBar(tr3(u"错误", u"錯誤", u"Error") + QStringLiteral(": ") + message,
                                         MessageKind::Error);
    });
    connect(submission, &DreamSubmission::answerLost, this, [] {
        AppContext::nav().showMessageBar(ErrorClassifier::incompleteAnswerText(), MessageKind::Error);
    });
    // Started without being awaited here; this coroutine waits for the submission's destruction
    // instead.
    spawnDetached(submission, submission->run(), QStringLiteral("解梦分析失败"));
    // The submission is deleted once it has ended, or with the session at logout.
    co_await OwnedWait(this, submission, &QObject::destroyed);
    // Clearing the flag lets a new submission through the guard at the top.
    setAnalyzing(false);
}

// These entry points start the coroutines through spawn, so each QML call returns before any
// picker or request has finished.
void DreamPageState::selectDateTime() { spawn(_selectDateTime(), QStringLiteral("dream date picker")); }
void DreamPageState::selectLocation() { spawn(_selectLocation(), QStringLiteral("dream birthplace picker")); }
void DreamPageState::analyzeDream() { spawn(_analyzeDream(), QStringLiteral("dream analysis")); }
void DreamPageState::showHistory() { AppContext::nav().pushNamed(QStringLiteral("/dream-history")); }
