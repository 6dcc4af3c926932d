/*
 * Drives the check-in dialog from the shared check-in provider. The constructor ties the
 * provider's status, settings and refresh-failure signals to this object's own signals, and fills
 * the calendar with today's month and checked days. Most read-only properties forward to the
 * provider and fall back to false, zero or empty when it is absent. The button's state is worked
 * out on each read from the running check-in flag, the provider's load state and today's mark, and
 * each input that can change it emits buttonEnabledChanged. Work runs as spawned coroutines:
 * refresh loads status then settings, and the check-in flow reports the outcome, reloads the
 * points balance and shows a timed overlay.
 */
#include "widgets/account/check_in_dialog_state.h"

#include "l10n/tr3.h"
#include "main/navigator.h"
#include "providers/check_in_provider.h"
#include "providers/user_provider.h"
#include "services/account/check_in_service.h"
#include "utils/app_context.h"
#include "utils/app_error.h"
#include "utils/app_logger.h"
#include "utils/clock.h"
#include "utils/error_classifier.h"
#include "utils/session_events.h"
#include "utils/spawn.h"
#include "utils/timing.h"

namespace {
// Null when no app context is installed, so the message-bar calls below are skipped instead of
// reaching into a missing context.
Navigator *navigator()
{
    return AppContext::isInstalled() ? AppContext::current().navigator : nullptr;
}

// The date part of the app clock; the calendar uses it to pick its month and to mark today.
QDate today() { return AppContext::now().date(); }
} // namespace

CheckInDialogState::CheckInDialogState(QObject *parent)
    : QObject(parent), m_provider(CheckInProvider::instance()), m_calendar(this)
{
    // Sets the month before onStatusChanged, at the end of the constructor, pushes the first
    // checked days.
    m_calendar.setToday(today());
    // Single-shot: each showOverlay restarts it, and its one timeout hides the overlay again.
    m_overlayTimer.setSingleShot(true);
    connect(&m_overlayTimer, &QTimer::timeout, this, [this] { setOverlayVisible(false); });
    // Without a provider the dialog keeps its fallback values; the pointer is only taken here, so
    // a provider that appears later is not picked up.
    if (m_provider) {
        connect(m_provider, &CheckInProvider::statusChanged, this, &CheckInDialogState::onStatusChanged);
        connect(m_provider, &CheckInProvider::settingsChanged, this, &CheckInDialogState::settingsChanged);
        connect(m_provider, &CheckInProvider::refreshFailedChanged, this, &CheckInDialogState::refreshFailedChanged);
    }
    if (m_provider) {
        // A change in loading state can move buttonState to or from Busy or LoadFailed without any
        // new status, so both signals are sent here.
        connect(m_provider, &CheckInProvider::statusLoadChanged, this, [this] {
            Q_EMIT statusChanged();
            Q_EMIT buttonEnabledChanged();
        });
    }
    // An expired session can change sessionUsable and so buttonEnabled; relaying the signal makes
    // the view read both again.
    connect(&SessionEvents::instance(), &SessionEvents::sessionExpired, this,
            &CheckInDialogState::buttonEnabledChanged);
    // Picks up a status the provider already holds, since its statusChanged may have fired before
    // this object was connected.
    onStatusChanged();
}

bool CheckInDialogState::sessionUsable() const
{
    return !SessionEvents::instance().sessionRefused();
}

// Checks in priority order: a running check-in wins, then a pending or failed load, which counts
// only while no status is loaded, and otherwise today's mark decides. Example: with a loaded
// status whose todayChecked is true, a reload in flight still gives CheckedToday.
CheckInDialogState::ButtonState CheckInDialogState::buttonState() const
{
    if (m_checkingIn)
        return ButtonState::Busy;
    if (!hasStatus() && m_provider) {
        // Neither checked in nor not: nothing says so yet.
        if (m_provider->statusLoading())
            return ButtonState::Busy;
        if (m_provider->statusFailed())
            return ButtonState::LoadFailed;
    }
    // With no provider, or with no status and no load running or failed, todayChecked is false and
    // the button reads CheckIn.
    return todayChecked() ? ButtonState::CheckedToday : ButtonState::CheckIn;
}

bool CheckInDialogState::buttonEnabled() const
{
    const ButtonState state = buttonState();
    // Only CheckIn and LoadFailed can be pressed, and only while the session is not refused; Busy
    // and CheckedToday never can.
    return sessionUsable() && (state == ButtonState::CheckIn || state == ButtonState::LoadFailed);
}

int CheckInDialogState::dialogWidthFor(qreal windowWidth)
{
    // The comparison is strict: a window exactly 600 wide still gets 360.
    return windowWidth > 600 ? 500 : 360;
}

QString CheckInDialogState::languageCodeFor(UiLanguage language)
{
    // Every language other than English, both Chinese scripts included, maps to "zh".
    return language == UiLanguage::En ? QStringLiteral("en") : QStringLiteral("zh");
}

void CheckInDialogState::setWindowWidth(qreal width)
{
    // Emits only on a real change; dialogWidth shares this notify signal, so it is re-read too.
    if (width != m_windowWidth) {
        m_windowWidth = width;
        Q_EMIT windowWidthChanged();
    }
}

void CheckInDialogState::setWindowHeight(qreal height)
{
    // maxDialogHeight shares this signal: a 1000-high window gives 800.
    if (height != m_windowHeight) {
        m_windowHeight = height;
        Q_EMIT windowHeightChanged();
    }
}

bool CheckInDialogState::hasStatus() const
{
    // These forwarders read a missing provider as false, zero or an empty list.
    return m_provider && m_provider->hasStatus();
}
bool CheckInDialogState::refreshFailed() const
{
    return m_provider && m_provider->refreshFailed();
}
bool CheckInDialogState::todayChecked() const
{
    return m_provider && m_provider->todayChecked();
}
qint64 CheckInDialogState::continuousDays() const
{
    return m_provider ? m_provider->continuousDays() : 0;
}
qint64 CheckInDialogState::maxContinuousDays() const
{
    return m_provider ? m_provider->maxContinuousDays() : 0;
}
bool CheckInDialogState::hasSettings() const
{
    return m_provider && m_provider->hasSettings();
}
QVariantList CheckInDialogState::rules() const
{
    return m_provider ? m_provider->rules() : QVariantList();
}

qint64 CheckInDialogState::dailyReward() const
{
    // Until settings arrive, the fixed defaultDailyReward of 5 is shown; hasSettings has already
    // checked the provider, so the dereference is guarded.
    return hasSettings() ? m_provider->dailyPoints() : defaultDailyReward;
}

int CheckInDialogState::successAnimationMs() const
{
    // Scaled by Timing::scaledMs; the properties are CONSTANT, so the view reads each value once.
    return Timing::scaledMs(Timing::checkInSuccessAnimation);
}
int CheckInDialogState::colourAnimationMs() const
{
    return Timing::scaledMs(Timing::calendarColourAnimation);
}

void CheckInDialogState::onStatusChanged()
{
    // Rebuilds the checked set from the whole status; a missing provider or status clears every
    // mark, and the calendar changes only the cells whose mark flips.
    QSet<int> days;
    if (m_provider && m_provider->status())
        days = m_provider->status()->checkedDays();
    m_calendar.setCheckedDays(days);
    Q_EMIT statusChanged();
    // todayChecked feeds buttonState, so a new status also has to announce a possible button
    // change.
    Q_EMIT buttonEnabledChanged();
}

void CheckInDialogState::setCheckingIn(bool running)
{
    if (running != m_checkingIn) {
        m_checkingIn = running;
        // The running flag feeds buttonState, so buttonEnabledChanged goes out together with
        // checkingInChanged.
        Q_EMIT checkingInChanged();
        Q_EMIT buttonEnabledChanged();
    }
}

void CheckInDialogState::setOverlayVisible(bool visible)
{
    if (visible != m_overlayVisible) {
        m_overlayVisible = visible;
        Q_EMIT overlayVisibleChanged();
    }
}

void CheckInDialogState::refresh()
{
    // Hands the coroutine to spawn with the text used when it fails.
    spawn(_refresh(), QStringLiteral("刷新签到信息失败"));
}

void CheckInDialogState::checkIn()
{
    // Repeats part of what buttonEnabled checks, so a direct call from QML during a running
    // check-in or on a refused session starts nothing.
    if (!m_checkingIn && sessionUsable())
        spawn(_checkIn(), QStringLiteral("签到失败"));
}

void CheckInDialogState::pressButton()
{
    if (!buttonEnabled())
        return;
    // On LoadFailed the same button becomes another try at loading the status.
    if (buttonState() == ButtonState::LoadFailed)
        refresh();
    else
        checkIn();
}

void CheckInDialogState::showSuccess(UiLanguage ui)
{
    if (Navigator *nav = navigator())
        nav->showMessageBar(tr3(ui, QStringLiteral("签到成功"), QStringLiteral("簽到成功"),
                                QStringLiteral("Check-in successful")),
                            MessageKind::Success);
}

void CheckInDialogState::showOverlay()
{
    setOverlayVisible(true);
    // Restarting the timer on a second success keeps the overlay up for a full period counted from
    // the latest call.
    m_overlayTimer.start(Timing::scaledMs(Timing::checkInOverlay));
}

QCoro::Task<> CheckInDialogState::_refresh()
{
    // A QPointer copy, so a provider destroyed during the first await is noticed before the
    // settings call.
    QPointer<CheckInProvider> provider = m_provider;
    const QString language = languageCodeFor(currentUiLanguage());
    if (!provider)
        co_return;
    co_await provider->refreshCheckInStatus(language);
    if (provider)
        co_await provider->refreshCheckInSettings(language);
}

QCoro::Task<> CheckInDialogState::_checkIn()
{
    // self is checked after each await, because the dialog may close, and this object with it,
    // while a request runs.
    QPointer<CheckInDialogState> self(this);
    QPointer<CheckInProvider> provider = m_provider;
    const UiLanguage ui = currentUiLanguage();
    // Set before the first await, so buttonState reads Busy for the whole flow.
    setCheckingIn(true);
    std::exception_ptr failure;
    try {
        std::optional<QJsonObject> result;
        if (provider)
            result = co_await provider->checkIn(languageCodeFor(ui));
        // An empty result, or no provider, counts as neither success nor failure: no message is
        // shown and only the busy flag is cleared at the end.
        if (result && self) {
            showSuccess(ui);
            // The overlay comes only after the balance refresh returns, and only if the dialog
            // still exists.
            if (UserProvider *user = UserProvider::instance())
                co_await user->refreshIntegral();
            if (self)
                showOverlay();
        }
    } catch (const std::exception &e) {
        // The exception is kept and handled after the try block, because C++ does not allow
        // co_await inside a catch handler.
        failure = std::current_exception();
    }
    if (failure) {
        const QString cause = errorText(failure);
        AppLogger::error(QStringLiteral("签到失败"), cause);
        bool checkedIn = false;
        if (ErrorClassifier::answerMayBeLost(failure)) {
            // The server may have checked in and added the reward before the answer was
            // lost. The provider has asked for the status; the balance is asked for
            // here, dialog or not, and only then is anything said.
            if (UserProvider *user = UserProvider::instance())
                co_await user->tryRefreshIntegral();
            // Success is inferred only from a status that loaded and marks today; a failed status
            // load keeps this false.
            checkedIn = provider && !provider->statusFailed() && provider->todayChecked();
        }
        if (self) {
            if (checkedIn) {
                showSuccess(ui);
                showOverlay();
            } else if (Navigator *nav = navigator()) {
                // The cause text is searched for the service's already-checked-in marker to choose
                // between the two error messages.
                const QString text = cause.contains(CheckInService::alreadyCheckedIn)
                                         ? tr3(ui, QStringLiteral("今日已签到"), QStringLiteral("今日已簽到"),
                                               QStringLiteral("Already checked in today"))
                                         : tr3(ui, QStringLiteral("签到失败"), QStringLiteral("簽到失敗"),
                                               QStringLiteral("Check-in failed"));
                nav->showMessageBar(text, MessageKind::Error);
            }
        }
    }
    // Reached on success and on failure alike, as long as the object still exists.
    if (self)
        setCheckingIn(false);
}
