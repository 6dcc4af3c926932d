/*
 * Prepares a chart message card for QML. setChart converts the incoming value to a BaziResult and
 * parses its eight characters into a ChartReading. The pillars, elements and summary getters build
 * their maps and text from that reading in the current UI language each time they are read, so a
 * language change only re-emits the change signals. The folded flag is read from and written to
 * the preferences store when an AppContext is installed, so a new card starts folded or unfolded
 * as the last change left it.
 */
#include "widgets/chat/chart_card_state.h"

#include "l10n/tr3.h"
#include "providers/locale_provider.h"
#include "utils/app_context.h"
#include "utils/preferences_store.h"

using namespace ChartReading;

namespace {
QString dayMasterText(UiLanguage language) { return tr3(language, QStringLiteral("日主"), QStringLiteral("日主"), QStringLiteral("Day Master")); }

// Pillar indices 0 to 3 are year, month, day and hour, and any other value falls through to the
// hour label.
QString pillarLabel(int pillar, UiLanguage language)
{
    switch (pillar) {
    case 0:
        return tr3(language, QStringLiteral("年柱"), QStringLiteral("年柱"), QStringLiteral("Year"));
    case 1:
        return tr3(language, QStringLiteral("月柱"), QStringLiteral("月柱"), QStringLiteral("Month"));
    case 2:
        return tr3(language, QStringLiteral("日柱"), QStringLiteral("日柱"), QStringLiteral("Day"));
    default:
        return tr3(language, QStringLiteral("时柱"), QStringLiteral("時柱"), QStringLiteral("Hour"));
    }
}

// Without an installed AppContext there is no store, and folding lives in memory only.
PreferencesStore *store() { return AppContext::isInstalled() ? AppContext::current().preferences : nullptr; }
} // namespace

ChartCardState::ChartCardState(QObject *parent) : QObject(parent)
{
    if (PreferencesStore *prefs = store())
        m_folded = prefs->getBool(foldedKey).value_or(false);
    if (LocaleProvider *locale = LocaleProvider::instance())
        connect(locale, &LocaleProvider::uiLanguageChanged, this, &ChartCardState::onLanguageChanged);
}

void ChartCardState::onLanguageChanged()
{
    Q_EMIT languageChanged();
    // Without a parsed reading the data getters return empty values, so only the plain texts need
    // refreshing.
    if (!m_reading)
        return;
    Q_EMIT pillarsChanged();
    Q_EMIT elementsChanged();
    Q_EMIT summaryChanged();
}

void ChartCardState::setChart(const QVariant &chart)
{
    // An equal value is ignored, so setting the same chart again emits nothing.
    if (chart == m_chart)
        return;
    m_chart = chart;
    // Taken before m_name and m_reading change, so that validChanged fires only when validity
    // actually differs after the update.
    const bool wasValid = valid();
    const QString oldName = m_name;
    // Anything but a chart record (nothing yet, a stray value) reads as no chart.
    const BaziResult result = chart.canConvert<BaziResult>() ? chart.value<BaziResult>() : BaziResult{};
    m_name = result.name;
    // A chart that fails to parse leaves m_reading empty, and the getters then return nothing.
    m_reading = readEightCharacters(result.eightCharacters);
    Q_EMIT chartChanged();
    if (wasValid != valid())
        Q_EMIT validChanged();
    if (oldName != m_name)
        Q_EMIT nameChanged();
    // The three data signals fire on every accepted change, because their contents are rebuilt
    // from the reading when read.
    Q_EMIT pillarsChanged();
    Q_EMIT elementsChanged();
    Q_EMIT summaryChanged();
}

QVariantList ChartCardState::pillars() const
{
    if (!m_reading)
        return {};
    const UiLanguage language = currentUiLanguage();
    // The ten gods of the other stems, hidden stems included, are computed relative to the day
    // master's stem.
    const int dayStem = m_reading->dayMaster();
    QVariantList list;
    for (int i = 0; i < 4; ++i) {
        const Pillar &p = m_reading->pillars[i];
        QVariantList hidden;
        for (int stem : hiddenStems(p.branch)) {
            hidden << QVariantMap{{QStringLiteral("stem"), QString(stemChar(stem))},
                                  {QStringLiteral("element"), int(stemElement(stem))},
                                  {QStringLiteral("god"), tenGodName(tenGod(dayStem, stem), language)}};
        }
        const int naYin = naYinIndex(p);
        // The day pillar's own stem is labelled as the day master instead of with a ten-god name.
        const bool dayMaster = i == kDayPillar;
        list << QVariantMap{
            {QStringLiteral("label"), pillarLabel(i, language)},
            {QStringLiteral("stem"), QString(stemChar(p.stem))},
            {QStringLiteral("branch"), QString(branchChar(p.branch))},
            {QStringLiteral("stemElement"), int(stemElement(p.stem))},
            {QStringLiteral("branchElement"), int(branchElement(p.branch))},
            {QStringLiteral("stemGod"), dayMaster ? dayMasterText(language) : tenGodName(tenGod(dayStem, p.stem), language)},
            {QStringLiteral("dayMaster"), dayMaster},
            {QStringLiteral("hidden"), hidden},
            {QStringLiteral("naYin"), naYinName(naYin, language)},
            {QStringLiteral("naYinElement"), int(naYinElement(naYin))},
        };
    }
    return list;
}

QVariantList ChartCardState::elements() const
{
    if (!m_reading)
        return {};
    const UiLanguage language = currentUiLanguage();
    // Five entries, indexed by element number 0 to 4, each carrying its count from elementCounts.
    const std::array<int, 5> counts = elementCounts(*m_reading);
    QVariantList list;
    for (int e = 0; e < 5; ++e) {
        list << QVariantMap{{QStringLiteral("element"), e},
                            {QStringLiteral("name"), elementName(Element(e), language)},
                            {QStringLiteral("count"), counts[e]}};
    }
    return list;
}

void ChartCardState::setFolded(bool folded)
{
    if (folded == m_folded)
        return;
    m_folded = folded;
    // Written through to the store on every change.
    if (PreferencesStore *prefs = store())
        prefs->setBool(foldedKey, folded);
    Q_EMIT foldedChanged();
}

QString ChartCardState::summary() const
{
    if (!m_reading)
        return {};
    const UiLanguage language = currentUiLanguage();
    QStringList pillars;
    for (const Pillar &p : m_reading->pillars)
        pillars << QString(stemChar(p.stem)) + branchChar(p.branch);
    const int dayStem = m_reading->dayMaster();
    const QString element = elementName(stemElement(dayStem), language);
    // English puts the element in parentheses after the stem, while the Chinese forms run label,
    // stem and element together without spaces.
    const QString dayMaster = language == UiLanguage::En
        ? QStringLiteral("Day Master %1 (%2)").arg(stemChar(dayStem)).arg(element)
        : dayMasterText(language) + stemChar(dayStem) + element;
    QStringList parts;
    // A blank or whitespace-only name is left out, so the summary is then just the four pillars
    // separated by spaces, " · ", and the day master.
    if (!m_name.trimmed().isEmpty())
        parts << m_name.trimmed();
    parts << pillars.join(QLatin1Char(' ')) << dayMaster;
    return parts.join(QStringLiteral(" · "));
}

QString ChartCardState::titleText() const { return tr3(u"命盘", u"命盤", u"Chart"); }
QString ChartCardState::foldText() const { return tr3(u"收起", u"收起", u"Fold"); }
QString ChartCardState::unfoldText() const { return tr3(u"展开", u"展開", u"Unfold"); }
