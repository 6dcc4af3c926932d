#pragma once

#include "models/bazi_result.h"
#include "services/chart/chart_reading.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <QtQml/qqmlregistration.h>

// The chart card above a conversation: the chart's pillars as the tables read them,
// the element counts, and whether the card is folded to one line (remembered).
// A chart whose eight characters cannot be read is not valid: no card at all.
class ChartCardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A QVariant(BaziResult), as the navigator hands charts to pages.
    Q_PROPERTY(QVariant chart READ chart WRITE setChart NOTIFY chartChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    // Year, month, day, hour: maps with label, stem, branch, stemElement,
    // branchElement (0 Wood .. 4 Water), stemGod, dayMaster, hidden (maps with
    // stem, element, god), naYin, naYinElement. Texts in the UI language.
    Q_PROPERTY(QVariantList pillars READ pillars NOTIFY pillarsChanged)
    // Five maps in the order Wood .. Water: element, name, count.
    Q_PROPERTY(QVariantList elements READ elements NOTIFY elementsChanged)
    Q_PROPERTY(bool folded READ folded WRITE setFolded NOTIFY foldedChanged)
    // The folded card's one line: name, the eight characters, the day master.
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(QString titleText READ titleText NOTIFY languageChanged)
    Q_PROPERTY(QString foldText READ foldText NOTIFY languageChanged)
    Q_PROPERTY(QString unfoldText READ unfoldText NOTIFY languageChanged)
public:
    static inline const QString foldedKey = QStringLiteral("chart_card_folded");

    explicit ChartCardState(QObject *parent = nullptr);

    QVariant chart() const { return m_chart; }
    void setChart(const QVariant &chart);
    bool valid() const { return m_reading.has_value(); }
    QString name() const { return m_name; }
    QVariantList pillars() const;
    QVariantList elements() const;
    bool folded() const { return m_folded; }
    void setFolded(bool folded);
    Q_INVOKABLE void toggleFolded() { setFolded(!m_folded); }
    QString summary() const;
    QString titleText() const;
    QString foldText() const;
    QString unfoldText() const;

Q_SIGNALS:
    void chartChanged();
    void validChanged();
    void nameChanged();
    void pillarsChanged();
    void elementsChanged();
    void foldedChanged();
    void summaryChanged();
    void languageChanged();

private:
    void onLanguageChanged();

    QVariant m_chart;
    QString m_name;
    std::optional<ChartReading::Chart> m_reading;
    bool m_folded = false;
};
