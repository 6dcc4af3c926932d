// Birthplace picker: loading the shipped address tree (goal < 100 ms) and one search
// keystroke on the largest lists (goal < 16 ms, one frame), for the model alone and
// for the model with a list view laying out and drawing its frame.

#include "pages/chart/location_picker_page_state.h"
#include "services/chart/address_service.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// Directory of the shipped address files, built from the source-tree macro; main hands it to the
// service before any load is timed.
const QString kShipped = QStringLiteral(LUMORA_SOURCE_DIR "/assets/address");

// Median and worst of one series of timings, both in milliseconds.
struct Stats
{
    double median, worst;
};

// Runs once(i) for i from 0 to runs - 1 and times each call on its own. runs must be at least one,
// because the result is read from the sorted vector.
Stats measure(int runs, const std::function<void(int)> &once)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        once(i);
        // nsecsElapsed divided by 1e6 gives milliseconds with sub-millisecond precision.
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // The median is the element at size / 2. For 30 runs that is times[15], the upper of the two
    // middle values. The worst is the last element after sorting.
    return {times[times.size() / 2], times.back()};
}

void report(const char *what, Stats s, double goal)
{
    // %-58s pads the label so every result line lines up. %g prints a goal of 100 as "100".
    std::printf("%-58s median %7.2f ms  worst %7.2f ms  (goal < %g ms)\n", what, s.median, s.worst, goal);
}

// The picker's state walked to the level with the most entries of the language.
struct Largest
{
    // country and province are codes. province stays empty when the country's cities hang directly
    // under it.
    QString country, province;
    qsizetype size = 0;
};

// Finds the biggest list of leaves. A country without a province level counts its own children;
// any other country counts each province's children. The strict > keeps the first of several
// equally long lists.
Largest largestCityList()
{
    Largest best;
    for (const AddressData &c : AddressService::countries()) {
        if (!AddressService::hasProvinceLevel(c.code)) {
            if (c.children.size() > best.size)
                best = {c.code, {}, c.children.size()};
            continue;
        }
        for (const AddressData &p : c.children)
            if (p.children.size() > best.size)
                best = {c.code, p.code, p.children.size()};
    }
    return best;
}

// Every keystroke of typing `word` and deleting it again, one letter at a time.
QStringList keystrokes(const QString &word)
{
    // Typing "ab" gives "a", "ab", "a", "", so the search ends empty. "united" gives 12 steps.
    QStringList steps;
    for (int i = 1; i <= word.size(); ++i)
        steps << word.left(i);
    for (int i = word.size() - 1; i >= 0; --i)
        steps << word.left(i);
    return steps;
}
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Set before the first load, so every load below reads the shipped files.
    AddressService::setAssetDirectory(kShipped);

    std::printf("Address tree\n");
    for (const char *language : {"en", "zh"}) {
        const AppLocale locale{QString::fromLatin1(language), {}};
        const Stats load = measure(30, [&](int) {
            // The service is reset before every load, so each of the 30 runs times a load of its
            // own.
            AddressService::resetForTests();
            AddressService::loadAddressDataNow(locale);
        });
        // The same file the load reads, found through assetFileFor, so the parse-only timing below
        // uses identical bytes.
        QFile file(kShipped + QLatin1Char('/') + AddressService::assetFileFor(locale.languageCode));
        file.open(QIODevice::ReadOnly);
        const QByteArray xml = file.readAll();
        // Parsing alone from memory. Set against the load above, this separates file reading from
        // parsing.
        const Stats parse = measure(30, [&](int) { AddressService::parse(xml); });
        std::printf("  %s: %lld countries, %lld bytes\n", language, qint64(AddressService::countries().size()),
                    qint64(xml.size()));
        report(qPrintable(QStringLiteral("  load %1 (read + parse)").arg(QString::fromLatin1(language))), load, 100);
        report(qPrintable(QStringLiteral("  parse %1 from memory").arg(QString::fromLatin1(language))), parse, 100);
    }

    // A list view like the page's: 52-high rows in a 720 x 600 viewport.
    QQuickView view;
    // The ListView root takes the view's size, the 720 x 600 viewport.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(720, 600);
    LocationPickerPageState *bound = nullptr;
    // The list is compiled from inline QML with the view's engine and an empty URL.
    QQmlComponent list(view.engine());
    list.setData(R"(
        import QtQuick
        ListView {
            property var source
            model: source
            clip: true
            delegate: Rectangle {
                required property string name
                required property string code
                width: ListView.view.width; height: 52
                Text { anchors.verticalCenter: parent.verticalCenter; x: 20; text: parent.name; font.pixelSize: 15 }
                Text { anchors.verticalCenter: parent.verticalCenter; anchors.right: parent.right; text: ">" }
            }
        })",
                 QUrl());
    // create() gives no item when the QML fails. The benchmark then prints the component's error
    // and exits with 1.
    auto *root = qobject_cast<QQuickItem *>(list.create());
    if (!root) {
        std::printf("list view did not load: %s\n", qPrintable(list.errorString()));
        return 1;
    }
    // The view takes the component and the already created root as its content.
    view.setContent(QUrl(), &list, root);
    view.show();

    for (const char *language : {"en", "zh"}) {
        // A fresh synchronous load for this language, so the picker state below finds the data
        // ready.
        AddressService::resetForTests();
        const AppLocale locale{QString::fromLatin1(language), {}};
        AddressService::loadAddressDataNow(locale);
        std::printf("\nSearch keystroke (%s)\n", language);

        LocationPickerPageState state;
        // Loaded synchronously: the service is warm.
        state.load();
        // The delegate requires name and code, which the state's items must provide.
        root->setProperty("source", QVariant::fromValue(state.items()));
        // bound gives the timing lambdas the current state. It is set back to null before this
        // state is destroyed at the end of the iteration.
        bound = &state;
        // One rendered frame before timing, so the first layout of the list is not counted.
        view.grabWindow();

        // Country list, one letter from empty and back: the most rows removed and inserted.
        const QStringList letters = QString::fromLatin1(language) == QLatin1String("en")
                                        ? QStringList{"a", "e", "i", "o", "u", "n", "s", "z", "q"}
                                        : QStringList{"亚", "尔", "岛", "国", "斯", "利", "兰", "中", "群"};
        // Even i types a letter and odd i clears the search. With 9 letters: i=0 gives letters[0],
        // i=1 gives "", i=2 gives letters[1], and i=18 wraps back to letters[0].
        const auto typeLetter = [&](int i) {
            bound->_onSearchChanged(i % 2 ? QString() : letters[(i / 2) % letters.size()]);
        };
        report("  countries, one letter / cleared (model)", measure(400, typeLetter), 16);
        report("  countries, one letter / cleared (model + list frame)", measure(120, [&](int i) {
                   typeLetter(i);
                   // Grabbing the window forces a layout and draw, so the frame's cost falls
                   // inside the timed call.
                   view.grabWindow();
               }), 16);
        const QStringList word = keystrokes(QString::fromLatin1(language) == QLatin1String("en")
                                                ? QStringLiteral("united")
                                                : QStringLiteral("阿拉伯"));
        report("  countries, typing a name (model + list frame)", measure(120, [&](int i) {
                   // i % word.size() cycles through the keystrokes. For "united" that is 12 steps,
                   // from "u" to "united" and back to "".
                   bound->_onSearchChanged(word[i % word.size()]);
                   view.grabWindow();
               }), 16);

        const Largest big = largestCityList();
        for (const AddressData &c : AddressService::countries())
            if (c.code == big.country) {
                // The country is selected first; when a province is needed, it is looked up in the
                // provinces this selection exposes.
                state._selectCountry(c);
                break;
            }
        // An empty province means the country itself holds the cities, so the country selection is
        // enough.
        if (!big.province.isEmpty())
            for (const AddressData &p : state.provinces())
                if (p.code == big.province) {
                    state._selectProvince(p);
                    break;
                }
        std::printf("  largest city list: %s/%s, %lld cities\n", qPrintable(big.country), qPrintable(big.province),
                    qint64(state.cities().size()));
        // A frame is drawn after the switch to the city level, so the switch is not counted in the
        // timings below.
        view.grabWindow();
        // The same letter-and-clear pattern, now timed on the level just selected.
        report("  largest city list, one letter / cleared (model)", measure(400, typeLetter), 16);
        report("  largest city list, one letter / cleared (model + frame)", measure(120, [&](int i) {
                   typeLetter(i);
                   view.grabWindow();
               }), 16);
        // The list is unbound before the state goes out of scope at the end of the loop.
        root->setProperty("source", QVariant());
        bound = nullptr;
    }
    return 0;
}
