#pragma once

#include "services/chart/bazi_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The birth-data form: its fields, the saved inputs, the pickers it opens and the
// chart calculation with its credit and session checks.
class BaziCalculatorPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // In the UI language, also after it changes; empty when fine.
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameErrorChanged)
    Q_PROPERTY(QDateTime birthDateTime READ birthDateTime NOTIFY birthDateTimeChanged)
    // Follows the date and the UI language.
    Q_PROPERTY(QString dateTimeText READ dateTimeText NOTIFY dateTimeTextChanged)
    Q_PROPERTY(bool isMale READ isMale NOTIFY isMaleChanged)
    Q_PROPERTY(bool useTrueSolarTime READ useTrueSolarTime NOTIFY useTrueSolarTimeChanged)
    Q_PROPERTY(bool autoSave READ autoSave NOTIFY autoSaveChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The birthplace: its text and its country are chosen together.
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString country READ country NOTIFY locationChanged)
public:
    explicit BaziCalculatorPageState(QObject *parent = nullptr);

    // Minimum balance for a chart.
    static constexpr qint64 requiredCredits = 10;

    QString name() const { return m_name; }
    // Every edit of the name field (saved when auto-save is on).
    void setName(const QString &name);
    QString nameError() const;
    QDateTime birthDateTime() const { return m_birthDateTime; }
    QString dateTimeText() const;
    bool isMale() const { return m_isMale; }
    bool useTrueSolarTime() const { return m_useTrueSolarTime; }
    bool autoSave() const { return m_autoSave; }
    bool saving() const { return m_saving; }
    bool loading() const { return m_loading; }
    QString location() const { return m_location; }
    QString country() const { return m_country; }

    void _loadSavedData();
    void _saveData();
    void _saveIfEnabled();
    Q_INVOKABLE void _toggleAutoSave(bool value);
    Q_INVOKABLE void _toggleTrueSolarTime(bool value);
    // The radio button: chooses and saves.
    Q_INVOKABLE void _toggleGender(bool male);
    // The choice's text: chooses without saving.
    Q_INVOKABLE void selectGender(bool male);

    QCoro::Task<> _selectDateTime();
    QCoro::Task<> _selectLocation();
    QCoro::Task<> _showHistory();
    QCoro::Task<> _startCalculation();

    // "1990年3月7日 8:05" / "1990Year3Month7Day 8:05".
    static QString _formatDateTime(const QDateTime &dateTime, bool chinese);
    // "zh-TW", "zh" or "en" from the current locale.
    static QString _getLanguageCode();
    static bool _isChina(const QString &country);
    // The request the current fields make (phone from the session).
    BaziRequest requestValues() const;

    // For the view.
    Q_INVOKABLE void selectDateTime();
    Q_INVOKABLE void selectLocation();
    Q_INVOKABLE void showHistory();
    Q_INVOKABLE void startCalculation();

Q_SIGNALS:
    void nameChanged();
    void nameErrorChanged();
    void birthDateTimeChanged();
    void dateTimeTextChanged();
    void isMaleChanged();
    void useTrueSolarTimeChanged();
    void autoSaveChanged();
    void savingChanged();
    void loadingChanged();
    void locationChanged();

private:
    // What the name check found; its text is written when read, in the UI language.
    enum class NameError { None, Required };

    QCoro::Task<> _showInsufficientCreditsDialog();
    // The request and its attempts; the page, when still open, shows the outcome.
    static QCoro::Task<> requestChart(QPointer<BaziCalculatorPageState> page, BaziRequest request, QString gender);
    // After the last attempt: what the page (if still open) tells the user, and the
    // balance brought up to date while the session lasts whenever the server may have
    // charged.
    static QCoro::Task<> reportFailure(QPointer<BaziCalculatorPageState> page, QPointer<QObject> session,
                                       std::exception_ptr failure);
    bool validate();
    void setNameError(NameError error);
    void setLoading(bool on);
    void setSaving(bool on);
    void setBirthDateTime(const QDateTime &dateTime);
    void onLanguageChanged();

    QString m_name;
    NameError m_nameError = NameError::None;
    QDateTime m_birthDateTime;
    bool m_isMale = true;
    bool m_useTrueSolarTime = true;
    bool m_autoSave = false;
    bool m_saving = false;
    bool m_loading = false;
    QString m_location;
    QString m_country;
};
