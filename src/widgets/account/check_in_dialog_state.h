#pragma once

#include "l10n/app_localizations.h"
#include "widgets/account/check_in_calendar.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class CheckInProvider;

// The check-in dialog's logic: its size, what the stats card, rules, calendar and
// button show, and the check-in flow. The view creates it and forwards the button.
class CheckInDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Set by the view from its window.
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(qreal windowHeight READ windowHeight WRITE setWindowHeight NOTIFY windowHeightChanged)
    Q_PROPERTY(int dialogWidth READ dialogWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(qreal maxDialogHeight READ maxDialogHeight NOTIFY windowHeightChanged)

    // From the provider's status and settings, which are replaced as a whole.
    Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY statusChanged)
    Q_PROPERTY(bool todayChecked READ todayChecked NOTIFY statusChanged)
    Q_PROPERTY(qint64 continuousDays READ continuousDays NOTIFY statusChanged)
    Q_PROPERTY(qint64 maxContinuousDays READ maxContinuousDays NOTIFY statusChanged)
    Q_PROPERTY(bool showDailyReward READ showDailyReward NOTIFY statusChanged)
    Q_PROPERTY(bool hasSettings READ hasSettings NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList rules READ rules NOTIFY settingsChanged)
    Q_PROPERTY(qint64 dailyReward READ dailyReward NOTIFY settingsChanged)
    Q_PROPERTY(bool checkingIn READ checkingIn NOTIFY checkingInChanged)
    // The last refresh failed: the dialog says so and offers another try.
    Q_PROPERTY(bool refreshFailed READ refreshFailed NOTIFY refreshFailedChanged)
    // False once the server has refused the session: nothing here can work until the
    // next login.
    Q_PROPERTY(bool sessionUsable READ sessionUsable NOTIFY buttonEnabledChanged)
    // Follows the status, a running check-in and the session.
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY buttonEnabledChanged)
    // What the button shows; until a status is loaded it claims neither state.
    Q_PROPERTY(ButtonState buttonState READ buttonState NOTIFY buttonEnabledChanged)
    Q_PROPERTY(bool overlayVisible READ overlayVisible NOTIFY overlayVisibleChanged)
    Q_PROPERTY(CheckInCalendar *calendar READ calendar CONSTANT)

    // Animation lengths on the app's time scale.
    Q_PROPERTY(int successAnimationMs READ successAnimationMs CONSTANT)
    Q_PROPERTY(int colourAnimationMs READ colourAnimationMs CONSTANT)
public:
    enum class ButtonState {
        CheckIn,      // today is not checked in (or there is no session to ask about)
        CheckedToday, // the loaded status says today is checked in
        Busy,         // a check-in runs, or the status is still on its way
        LoadFailed,   // no status could be loaded: the button asks for it again
    };
    Q_ENUM(ButtonState)

    // Reward shown while no settings are known.
    static constexpr qint64 defaultDailyReward = 5;

    explicit CheckInDialogState(QObject *parent = nullptr);

    // 500 when the window is wider than 600, else 360.
    static int dialogWidthFor(qreal windowWidth);
    // The language code the check-in calls carry: "zh" for both Chinese forms.
    static QString languageCodeFor(UiLanguage language);

    qreal windowWidth() const { return m_windowWidth; }
    qreal windowHeight() const { return m_windowHeight; }
    void setWindowWidth(qreal width);
    void setWindowHeight(qreal height);
    int dialogWidth() const { return dialogWidthFor(m_windowWidth); }
    qreal maxDialogHeight() const { return m_windowHeight * 0.8; }

    bool hasStatus() const;
    bool todayChecked() const;
    bool refreshFailed() const;
    qint64 continuousDays() const;
    qint64 maxContinuousDays() const;
    bool hasSettings() const;
    QVariantList rules() const;
    qint64 dailyReward() const;
    bool showDailyReward() const { return buttonState() == ButtonState::CheckIn; }
    bool checkingIn() const { return m_checkingIn; }
    bool sessionUsable() const;
    ButtonState buttonState() const;
    bool buttonEnabled() const;
    bool overlayVisible() const { return m_overlayVisible; }
    CheckInCalendar *calendar() { return &m_calendar; }
    int successAnimationMs() const;
    int colourAnimationMs() const;

    // After the dialog's first frame: status, then settings.
    Q_INVOKABLE void refresh();
    // The button's action; ignored while a check-in runs or the session is refused.
    Q_INVOKABLE void checkIn();
    // The button pressed: a check-in, or another try at loading the status.
    Q_INVOKABLE void pressButton();

    QCoro::Task<> _refresh();
    QCoro::Task<> _checkIn();

Q_SIGNALS:
    void windowWidthChanged();
    void windowHeightChanged();
    void statusChanged();
    void settingsChanged();
    void checkingInChanged();
    void refreshFailedChanged();
    void buttonEnabledChanged();
    void overlayVisibleChanged();

private:
    void onStatusChanged();
    void setCheckingIn(bool running);
    void setOverlayVisible(bool visible);
    void showSuccess(UiLanguage ui);
    void showOverlay();

    QPointer<CheckInProvider> m_provider;
    CheckInCalendar m_calendar;
    QTimer m_overlayTimer;
    qreal m_windowWidth = 0;
    qreal m_windowHeight = 0;
    bool m_checkingIn = false;
    bool m_overlayVisible = false;
};
