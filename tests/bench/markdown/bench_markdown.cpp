// A 20 KB Markdown analysis (headings, lists, quotes, 200 paragraphs, Chinese and
// English) from text to a laid-out document at a chat bubble's width, restyled from
// the chat table (goal: under 16 ms), against a plain-text document of the same size
// and Qt's reader alone. Also the two ways into a TextEdit: restyling its own
// document in place, or a restyled document's HTML set into it.

#include "widgets/common/markdown_style.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString analysis()
{
    QStringList parts;
    const QString zh = QStringLiteral("日主丙火生于卯月，木旺火相，得令而强；");
    const QString en = QStringLiteral("The day master is **strong** in spring, and *wood* feeds the fire. ");
    int paragraph = 0;
    for (int section = 0; paragraph < 200; ++section) {
        parts << QStringLiteral("## 第%1部分 Part %1").arg(section + 1);
        for (int i = 0; i < 8 && paragraph < 200; ++i, ++paragraph)
            parts << (zh + en).left(26 + (paragraph % 5) * 3) + QStringLiteral("\n") + zh.left(6);
        parts << QStringLiteral("- 木 Wood：旺\n- 火 Fire：相\n- 土 Earth：休");
        parts << QStringLiteral("> 命由己造，福自己求 — `balance` the elements");
        parts << QStringLiteral("### 建议 Advice");
    }
    return QStringLiteral("# 八字分析 BaZi Analysis\n\n") + parts.join(QStringLiteral("\n\n"));
}

double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

qreal layOut(QTextDocument &doc)
{
    doc.setTextWidth(560);
    return doc.documentLayout()->documentSize().height();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString md = analysis();
    const MarkdownStyle style = MarkdownStyle::chat(QColor(0x1C, 0x1B, 0x1F), QColor(0x62, 0x00, 0xEE),
                                                    QColor(0xE6, 0xE0, 0xE9));
    const int runs = 21;
    qreal height = 0;

    const double plain = medianMs(runs, [&] {
        QTextDocument doc;
        doc.setPlainText(md);
        height = layOut(doc);
    });
    const double reader = medianMs(runs, [&] {
        QTextDocument doc;
        doc.setMarkdown(md);
        height = layOut(doc);
    });
    const double restyled = medianMs(runs, [&] {
        QTextDocument doc;
        style.render(&doc, md);
        height = layOut(doc);
    });
    const qreal restyledHeight = height;
    const double viaHtml = medianMs(runs, [&] {
        QTextDocument source;
        style.render(&source, md);
        QTextDocument doc;
        doc.setHtml(source.toHtml());
        height = layOut(doc);
    });

    std::printf("Markdown analysis: %lld bytes (UTF-8), %d runs, median\n", qlonglong(md.toUtf8().size()), runs);
    std::printf("  plain text, laid out:               %7.2f ms\n", plain);
    std::printf("  Qt's reader alone, laid out:        %7.2f ms\n", reader);
    std::printf("  restyled (chat table), laid out:    %7.2f ms  (goal < 16 ms; %.1fx plain)  height %.0f px\n",
                restyled, restyled / plain, restyledHeight);
    std::printf("  restyled, then HTML into a document:%7.2f ms  (the RichText route)\n", viaHtml);
    std::printf("%s\n", restyled < 16 ? "PASS: under 16 ms" : "OVER GOAL: 16 ms");
    return restyled < 16 ? 0 : 1;
}
