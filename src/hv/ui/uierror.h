// Error and message dialogs: every failure a user must see. A plain text, an error code with
// its three-digit number, or a failed network transaction's record turned into text with
// the server's diagnostic numbers and the addresses involved. Texts here are coded texts;
// whatever came from a server is put into them as plain text, never as markup.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
std::vector<uint32_t> UiErrorTextIds();         // every text id the texts above can name, sorted
// clang-format on

// Dialogs. Each answers its parent with notification 6 when accepted; the question and the
// re-authentication dialog answer 7 for the other choice. The dialog destroys itself.
#include "engine/frame/frameapi.h"

constexpr uint32_t UI_ERROR_STYLE = 0xA0;
constexpr uint32_t UI_ERROR_STYLE_NARROW = 0x1000;
constexpr uint32_t UI_ERROR_STYLE_WIDE = 0x2000;
constexpr uint32_t UI_ERROR_CODE_QUESTION = 104;
constexpr uint32_t UI_ERROR_CODE_AUTH = 14;
constexpr uint32_t UI_ERROR_NO_CODE = 0xFFFFFFFF; // a plain text's dialog

// clang-format off
uint32_t UiErrorShowText(uint32_t parent, uint32_t childCode, const char16_t* codedText,
                         bool narrow, bool wide);     // the dialog frame
uint32_t UiErrorShowCode(uint32_t parent, uint32_t childCode, uint32_t code, const char16_t* param);
uint32_t UiErrorShowRecord(uint32_t parent, uint32_t childCode, uint32_t kind,
                           const UiErrorRecord& record);
uint32_t UiErrorShowCodeDefault(uint32_t parent, uint32_t childCode, uint32_t code);
uint32_t UiErrorShowCodeText(uint32_t parent, uint32_t childCode, const char16_t* codedText,
                             uint32_t code);
uint32_t UiErrorShowAuth(uint32_t parent, uint32_t childCode);
// What a dialog shows also goes, once decoded, to the log (severity 2, with the code) and,
// without a display, to stderr: nobody may see the dialog itself.
void     UiErrorReport(uint32_t code, const char16_t* codedText);
std::u16string UiErrorPlainText(const char16_t* decoded); // tags dropped, lines joined
uint32_t UiErrorDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiErrorQuestionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiErrorAuthProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
