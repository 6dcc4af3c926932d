/*
 * Keeps one process-wide address tree in a function-local static, filled by parsing a language's
 * XML file from a directory that tests can redirect. Loading is skipped when the tree is already
 * loaded for the same language. A failed read or parse clears the tree and the loaded mark.
 * Parsing walks the XML with a stack of frames: cities are collected into their province or
 * country, provinces into their country, and each finished country is written into the slot it
 * took when it opened. The lookup methods then read the country, province and city levels from
 * that tree by code.
 */
#include "services/chart/address_service.h"

#include "utils/app_error.h"
#include "utils/app_logger.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {
const QString kDefaultDirectory = QStringLiteral(":/assets/address");

// reads counts files opened, including ones whose parse then failed.
struct Tree
{
    QList<AddressData> countries;
    bool loaded = false;
    QString languageCode;
    QString directory = kDefaultDirectory;
    int reads = 0;
};

Tree &tree()
{
    static Tree t;
    return t;
}

const AddressData *country(const QString &code)
{
    return AddressData::findByCode(tree().countries, code);
}

// What an open element is to the tree being built.
enum class Kind { Country, Province, City, Other };

struct Frame
{
    Kind kind = Kind::Other;
    AddressData node;
    qsizetype slot = -1;        // a country's place in document order
    QList<AddressData> states;  // a country's "State" children
    QList<AddressData> cities;  // "City" children of a country or a province
};
} // namespace

QString AddressService::assetFileFor(const QString &languageCode)
{
    return languageCode == QLatin1String("en") ? QStringLiteral("LocList1.xml") : QStringLiteral("LocList2.xml");
}

QList<AddressData> AddressService::parse(const QByteArray &xml)
{
    QList<AddressData> countries;
    QList<Frame> stack;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = reader.name();
            // Top-level elements see Other as parent, so a State or City becomes a node only
            // directly inside a Country or Province frame.
            const Kind parent = stack.isEmpty() ? Kind::Other : stack.last().kind;
            Frame frame;
            if (name == u"CountryRegion") {
                // Countries count wherever they sit, in the order they open.
                frame.kind = Kind::Country;
                // The slot is reserved when the element opens, so an outer country precedes one
                // nested inside it, even though the nested one closes first.
                frame.slot = countries.size();
                countries.append(AddressData{});
            } else if (name == u"State" && parent == Kind::Country) {
                frame.kind = Kind::Province;
            } else if (name == u"City" && (parent == Kind::Country || parent == Kind::Province)) {
                frame.kind = Kind::City;
            }
            // Other elements still get a frame, so each EndElement pops exactly the frame its
            // StartElement pushed.
            if (frame.kind != Kind::Other) {
                const QXmlStreamAttributes attributes = reader.attributes();
                frame.node.code = attributes.value(QLatin1String("Code")).toString();
                frame.node.name = attributes.value(QLatin1String("Name")).toString();
                if (frame.kind == Kind::Province && frame.node.name.isEmpty())
                    frame.node.name = QStringLiteral("Region");
            }
            stack.append(std::move(frame));
            break;
        }
        case QXmlStreamReader::EndElement: {
            Frame frame = stack.takeLast();
            switch (frame.kind) {
            case Kind::Country:
                // A country with any State children keeps only those, and its direct City children
                // are dropped. Without states, the cities become its children and there is no
                // province level.
                frame.node.children = frame.states.isEmpty() ? std::move(frame.cities) : std::move(frame.states);
                countries[frame.slot] = std::move(frame.node);
                break;
            case Kind::Province:
                frame.node.children = std::move(frame.cities);
                // stack.last() here is the enclosing Country frame, which the parent check at open
                // time guarantees.
                stack.last().states.append(std::move(frame.node));
                break;
            case Kind::City:
                stack.last().cities.append(std::move(frame.node));
                break;
            case Kind::Other:
                break;
            }
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError())
        throw FormatError(QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()));
    return countries;
}

bool AddressService::loadAddressDataNow(const AppLocale &locale)
{
    Tree &t = tree();
    const QString language = locale.languageCode;
    // A second call for the same language reuses the tree without opening the file, so readCount
    // does not change.
    if (t.loaded && t.languageCode == language)
        return true;
    // With the default directory, "en" gives ":/assets/address/LocList1.xml"; every other code
    // picks LocList2.xml.
    const QString path = t.directory + QLatin1Char('/') + assetFileFor(language);
    try {
        QFile file(path);
        // A file that cannot be opened raises here and takes the same reset path as a parse error.
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(file.errorString());
        ++t.reads;
        t.countries = parse(file.readAll());
        t.loaded = true;
        t.languageCode = language;
        return true;
    } catch (const std::exception &e) {
        // Unmarked, so the next opening of the picker reads the file again rather
        // than keeping an empty tree for the language loaded before.
        t.countries.clear();
        t.loaded = false;
        t.languageCode.clear();
        AppLogger::error(QStringLiteral("加载地址数据失败: ") + path, QString::fromUtf8(e.what()));
        return false;
    }
}

QCoro::Task<> AddressService::loadAddressData(const AppLocale &locale)
{
    // A few milliseconds of reading and parsing; not worth a thread.
    loadAddressDataNow(locale);
    co_return;
}

const QList<AddressData> &AddressService::countries() { return tree().countries; }
bool AddressService::isLoaded() { return tree().loaded; }
QString AddressService::loadedLanguageCode() { return tree().languageCode; }

bool AddressService::hasProvinceLevel(const QString &countryCode)
{
    const AddressData *c = country(countryCode);
    // Only the first child is checked: if it has children, the whole country is treated as having
    // provinces.
    return c && !c->children.isEmpty() && !c->children.first().children.isEmpty();
}

QList<AddressData> AddressService::getProvincesByCountry(const QString &countryCode)
{
    // A country without a province level yields an empty list, not its cities.
    return hasProvinceLevel(countryCode) ? country(countryCode)->children : QList<AddressData>();
}

QList<AddressData> AddressService::getCitiesByProvince(const QString &countryCode, const QString &provinceCode)
{
    const AddressData *c = country(countryCode);
    if (!c)
        return {};
    if (!hasProvinceLevel(countryCode))
        return c->children;
    const AddressData *province = AddressData::findByCode(c->children, provinceCode);
    return province ? province->children : QList<AddressData>();
}

QList<AddressData> AddressService::getDistrictsByCity(const QString &countryCode, const QString &provinceCode,
                                                      const QString &cityCode)
{
    // This goes through getCitiesByProvince, so for a country without provinces the city is found
    // among the country's own children, whatever provinceCode says.
    const QList<AddressData> cities = getCitiesByProvince(countryCode, provinceCode);
    const AddressData *city = AddressData::findByCode(cities, cityCode);
    return city ? city->children : QList<AddressData>();
}

void AddressService::setAssetDirectory(const QString &directory)
{
    // An empty argument restores the default directory.
    tree().directory = directory.isEmpty() ? kDefaultDirectory : directory;
}

QString AddressService::assetDirectory() { return tree().directory; }

void AddressService::resetForTests()
{
    // The directory is left as set, so a test folder survives a reset.
    Tree &t = tree();
    t.countries.clear();
    t.loaded = false;
    t.languageCode.clear();
    t.reads = 0;
}

int AddressService::readCount() { return tree().reads; }
