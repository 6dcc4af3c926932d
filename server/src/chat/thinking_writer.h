#pragma once

#include "l10n/language.h"

#include <QString>

// The short, deliberately unfinished "thinking" text that the chat endpoint
// writes for a prompt: about the chart and the question the prompt carries,
// in the prompt's language.
namespace ThinkingWriter {

QString write(const QString &prompt);
// Mostly Latin letters -> en; otherwise traditional characters -> zh-TW, else zh.
Lang detectLanguage(const QString &text);

} // namespace ThinkingWriter
