// Territories (0-6 and the international territory -2): which may be entered from which, and
// the languages each offers. Territories 0-4 form one group; 5 and 6 are each their own.
#pragma once

#include <cstdint>

constexpr int32_t TERRITORY_INTERNATIONAL = -2;
constexpr int32_t TERRITORIES = 7;

// clang-format off
bool            TerritoryCanEnter(int32_t from, int32_t to);
const uint32_t* TerritoryGetLanguages(int32_t territory, uint32_t* count); // never empty
uint32_t        TerritoryGetValidLanguage(int32_t territory, uint32_t language); // the language, or 0
// clang-format on
