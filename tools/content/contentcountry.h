// The demo archive's English for the country and region names of the store's address forms.
#pragma once

#include <cstdint>
#include <map>
#include <string>

const std::map<uint32_t, std::u16string>& ContentCountryTexts(); // by string id
