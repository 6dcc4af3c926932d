#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The dream form: birth data kept like the chart form's, the dream text (never
// kept), and the submission: a chart first, then the dream, then the result page. The
// submission runs on the session (DreamSubmission), so closing the page loses nothing.
class DreamPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // In the UI language, also after it changes; empty when fine.
    Q_PROPERTY(QString nameError READ nameError NOTIFY nameErrorChanged)
    Q_PROPERTY(QString dream READ dream WRITE setDream NOTIFY dreamChanged)
    Q_PROPERTY(QDateTime birthDateTime READ birthDateTime NOTIFY birthDateTimeChanged)
    Q_PROPERTY(QString dateTimeText READ dateTimeText NOTIFY dateTimeTextChanged)
    Q_PROPERTY(bool isMale READ isMale NOTIFY isMaleChanged)
    Q_PROPERTY(bool useTrueSolarTime READ useTrueSolarTime NOTIFY useTrueSolarTimeChanged)
    Q_PROPERTY(bool autoSave READ autoSave NOTIFY autoSaveChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool analyzing READ analyzing NOTIFY analyzingChanged)
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString country READ country NOTIFY locationChanged)
    // "en", "zh-TW" or "zh": the dream field's label and example follow it.
    Q_PROPERTY(QString requestLanguage READ requestLanguage NOTIFY requestLanguageChanged)
public:
    explicit DreamPageState(QObject *parent = nullptr);

    // Sent when the user has no phone: the chart request requires one.
    static inline const QString fallbackPhone = QStringLiteral("13800138000");

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString nameError() const;
    QString dream() const { return m_dream; }
    void setDream(const QString &dream);
    QDateTime birthDateTime() const { return m_birthDateTime; }
    QString dateTimeText() const;
    bool isMale() const { return m_isMale; }
    bool useTrueSolarTime() const { return m_useTrueSolarTime; }
    bool autoSave() const { return m_autoSave; }
    bool saving() const { return m_saving; }
    bool analyzing() const { return m_analyzing; }
    QString location() const { return m_location; }
    QString country() const { return m_country; }
    QString requestLanguage() const;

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
    bool _isChina() const;
    // Ends when the submission has ended (or the page has closed).
    QCoro::Task<> _analyzeDream();

    Q_INVOKABLE void selectDateTime();
    Q_INVOKABLE void selectLocation();
    Q_INVOKABLE void analyzeDream();
    Q_INVOKABLE void showHistory();

Q_SIGNALS:
    void nameChanged();
    void nameErrorChanged();
    void dreamChanged();
    void birthDateTimeChanged();
    void dateTimeTextChanged();
    void isMaleChanged();
    void useTrueSolarTimeChanged();
    void autoSaveChanged();
    void savingChanged();
    void analyzingChanged();
    void locationChanged();
    void requestLanguageChanged();

private:
    void setNameError(bool required);
    void setSaving(bool on);
    void setAnalyzing(bool on);

    QString m_name;
    bool m_nameRequired = false;
    QString m_dream;
    QDateTime m_birthDateTime;
    bool m_isMale = true;
    bool m_useTrueSolarTime = true;
    bool m_autoSave = false;
    bool m_saving = false;
    bool m_analyzing = false;
    QString m_location;
    QString m_country;
};
