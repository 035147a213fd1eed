// Languages: the small numbers that the text module, the preferences and the servers share,
// the ordered list the interface offers (the user's own language first), the rule for the
// second language setting and the text ids that name each language. The list is built by
// an explicit start-up call; until then the first use builds it.
#pragma once

#include <cstdint>

#include "engine/text/textapi.h" // the language numbers

// clang-format off
void     LangInitialize();                          // start-up: the list for the system's user language
void     LangSetUserLanguage(unsigned language);    // rebuilds the list for that user language
unsigned LangGetCount();                            // 12
unsigned LangGetByIndex(unsigned index);            // the language at a position of the list
unsigned LangGetNameTextByIndex(unsigned index);    // the name text id at a position of the list
bool     LangIsValidSecondary(unsigned value);      // 0-5 and 7
unsigned LangValidateSecondary(unsigned value);     // the value, else the user's language, else 0
uint32_t LangGetNameText(unsigned language);        // string id of its display name
uint32_t LangGetNameTextAlt(unsigned language);     // string id of its other display name
// clang-format on

// The short display name (the other one) as the district lists show it.
inline uint32_t LangGetShortNameText(unsigned language) {
    return LangGetNameTextAlt(language);
}
