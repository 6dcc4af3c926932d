#pragma once

#include "l10n/language.h"

#include <QString>

// The building blocks of a written chart reading, by stem and element
// (0 木, 1 火, 2 土, 3 金, 4 水).
namespace ReadingTexts {

QString personality(int dayStem, Lang lang); // -1: the stem is unknown
QString strength(bool strong, int dayElement, Lang lang);
QString career(int favourable, Lang lang);
QString wealth(bool strong, int favourable, Lang lang);
QString relationship(int dayElement, bool male, Lang lang);
QString health(int weakest, Lang lang);
QString luck(int favourable, Lang lang);

} // namespace ReadingTexts
