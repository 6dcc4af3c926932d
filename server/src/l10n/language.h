#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The three languages the server writes: simplified Chinese ("zh"),
// traditional Chinese ("zh-TW") and English ("en").
enum class Lang { Zh, ZhTw, En };

namespace Language {

// "zh-TW", "zh_TW", "zh-Hant", "zh_Hant", "zh-HK" -> ZhTw; other "zh..." -> Zh;
// everything else -> En.
Lang fromCode(QStringView code);
// The first language of an Accept-Language header, or none.
std::optional<Lang> fromAcceptLanguage(QStringView header);
QString code(Lang lang);

// Picks one of three texts. The traditional text defaults to the simplified
// one converted character by character.
QString pick(Lang lang, const QString &zh, const QString &en);
QString pick(Lang lang, const QString &zh, const QString &zhTw, const QString &en);

} // namespace Language
