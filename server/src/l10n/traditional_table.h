#pragma once

// The conversion table: kSimplified[i] becomes kTraditional[i]; the phrases
// are replaced first.
namespace Traditional {

extern const char16_t *const kSimplified;
extern const char16_t *const kTraditional;
extern const char16_t *const kPhrases[][2];
extern const int kPhraseCount;

} // namespace Traditional
