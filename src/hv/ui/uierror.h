// Error and message dialogs: every failure a user must see. A plain text, an error code with
// its three-digit number, or a failed network transaction's record turned into text with
// the server's diagnostic numbers and the addresses involved. Texts here are coded texts;
// whatever came from a server is put into them as plain text, never as markup.
#pragma once

#include <cstdint>
#include <string>

#include "base/os/win32/exe/exeaddr.h"

// The fields of a failed transaction's record that the texts use; the network client's
// layout per record kind is read into it by the caller.
struct UiErrorRecord {
    uint32_t code;
    const char16_t* paramText;  // codes 21, 25, 29, 31, 67, 232, 235 and 244; may be null
    uint32_t subCode;           // codes 175 and 179
    const char16_t* reasonText; // kinds 13 and 16; may be null
    ExeAddr serverAddress;      // all zero for none
    int32_t territory;          // kind 14, code 8
    int16_t diag0;              // kind 14: shown when nonzero
    uint16_t diag1;
    uint16_t diag2;
    int16_t diag3;
    uint32_t banMinutes; // kind 14, code 45
    uint32_t banType;
    uint32_t flag; // kind 29, code 19
};

// clang-format off
std::u16string UiErrorCodeText(uint32_t code);                      // the code's own text
std::u16string UiErrorBanText(uint32_t minutes, uint32_t type);
std::u16string UiErrorRegionText(int32_t territory, const ExeAddr* address, bool* contained);
std::u16string UiErrorPortalText(const UiErrorRecord& record, uint32_t* shownCode);
std::u16string UiErrorAddAddress(uint32_t code, const ExeAddr* address, const std::u16string& text);
std::u16string UiErrorRecordText(uint32_t kind, const UiErrorRecord& record, uint32_t* shownCode);
std::u16string UiErrorCodeShownText(uint32_t code, const std::u16string& text); // with "%03u"
std::u16string UiErrorCodeParamText(uint32_t code, const char16_t* param);      // for UiErrorShowCode
// clang-format on
