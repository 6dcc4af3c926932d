#pragma once

#include <QString>

// A message's content as the conversation view shows it. The stored message keeps the
// whole text; the screen gets an answer cut to a long text's length, and inside a
// product block (a JSON object) each product's name and price cut to a name's length
// and the feature text to a paragraph's.
QString shownMessageContent(const QString &content, bool productBlock);
