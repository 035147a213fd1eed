// The demo archive's English for the texts the playing screen's windows, tips and dialogs show
// that the first screens' table leaves out: words that say what each control does or what
// value it shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>

const std::map<uint32_t, const char16_t*>& ContentWindowTexts(); // by string id
const std::map<uint32_t, std::u16string>& ContentStoreTexts(); // the store offers' names and texts
