#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Placeholder names and their values, replaced in this order.
using PromptValues = QList<QPair<QString, QString>>;

// The chart templates of the quick analysis: the chat-completion service is asked for
// a thinking process only, never for conclusions, so its text can stand as the
// assistant's unfinished thinking while the backend prepares the real analysis.
// Placeholders: {name} {gender} {lunar_date} {solar_date} {zodiac} {eight_characters}
// {wuxing} (twice).
class BaziPromptTemplates
{
public:
    static const QString &zhTemplate();
    static const QString &zhHantTemplate();
    static const QString &enTemplate();
    // By the chart's language: "zh" simplified, "zh-TW" traditional, anything else English.
    static const QString &forChartLanguage(const QString &language);

    // Every "{name}" replaced by its value, one name at a time in the given order, so a
    // value holding a later placeholder is filled too. Names without a value stay.
    static QString fillTemplate(QString text, const PromptValues &values);
};
