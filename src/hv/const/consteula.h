// Licence agreements: one row per territory 0-6 with the agreement's version and the
// archive path of its text in each text language 0-10. A territory past the table is a
// programming error; callers bound territories that come from a server first.
#pragma once

#include <cstdint>

constexpr unsigned CONST_EULA_TERRITORIES = 7;
constexpr unsigned CONST_EULA_LANGUAGES = 11;

struct ConstEulaRow {
    uint32_t territory; // equal to the row's index
    uint32_t version;   // raised whenever the text changes, so players accept it again
    const char16_t* files[CONST_EULA_LANGUAGES]; // archive paths of the texts
};

// clang-format off
const ConstEulaRow* ConstEulaGet(unsigned territory);                       // territory < 7
uint32_t            ConstEulaGetFileId(unsigned territory, unsigned language); // the text's archive id
// clang-format on
