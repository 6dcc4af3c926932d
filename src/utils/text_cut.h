#pragma once

#include <QString>

// The first `count` characters of text followed by "..." when it is longer. Counted in
// characters (code points), so a character outside the BMP is never cut in half.
QString cutToCharacters(const QString &text, qsizetype count);

// How much of one text from outside (the server, an outside service) the screens show.
// Layout cost grows with the length: a reply of a few MB in one field once froze the
// window for minutes. What is stored keeps the whole text; these cut what is shown.
namespace TextCut {

// A name or a title on a line or two: a product, a video, a wallpaper, a category, a
// user. The longest real ones are a few dozen characters.
inline constexpr qsizetype nameLength = 200;
// A paragraph: a description, a message bar, an error text or error view.
inline constexpr qsizetype paragraphLength = 2000;
// A text read at length: an analysis, an answer, an interpretation. About thirty times
// the longest real analysis; Qt lays out 100k characters of Markdown in ~50 ms.
inline constexpr qsizetype longTextLength = 100000;

inline QString name(const QString &text) { return cutToCharacters(text, nameLength); }
inline QString paragraph(const QString &text) { return cutToCharacters(text, paragraphLength); }
inline QString longText(const QString &text) { return cutToCharacters(text, longTextLength); }

} // namespace TextCut
