// The demo archive's English for the credits rows: per row a heading, a subheading, names
// for one column and names for two, the names split at ";".
#pragma once

#include <cstdint>
#include <map>
#include <string>

const std::map<uint32_t, std::u16string>& ContentCreditsTexts(); // by string id
