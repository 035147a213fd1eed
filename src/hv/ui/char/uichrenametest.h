// Helpers of the rename dialogs' tests: names as 8-bit text for the call log, and the login
// server's answer record written field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/ui/char/uichrename.h"

namespace uichrenametest {

inline std::string Utf8(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

// What the scripted login client and error dialog were asked, in order.
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}

inline void ScriptedRename(const char16_t* oldName, const char16_t* newName) {
    Calls().push_back("rename " + Utf8(oldName) + " -> " + Utf8(newName));
}

inline void ScriptedCancel(uint32_t kind) {
    Calls().push_back("cancel " + std::to_string(kind));
}

inline void ScriptedError(uint32_t, uint32_t childCode, uint32_t kind, uint32_t code) {
    Calls().push_back("error " + std::to_string(childCode) + " " + std::to_string(kind) + " " +
                      std::to_string(code));
}

// Result, new name, old name.
inline std::vector<uint8_t> Answer(uint32_t result, const char16_t* newName,
                                   const char16_t* oldName) {
    std::vector<uint8_t> data(UI_CHAR_RENAME_ANSWER_BYTES, 0);
    StoreU32(data.data(), result);
    for (uint32_t i = 0; newName[i]; ++i)
        StoreU16(data.data() + UI_CHAR_RENAME_ANSWER_NEW + 2 * i, newName[i]);
    for (uint32_t i = 0; oldName[i]; ++i)
        StoreU16(data.data() + UI_CHAR_RENAME_ANSWER_OLD + 2 * i, oldName[i]);
    return data;
}

} // namespace uichrenametest
