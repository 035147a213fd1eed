// The paid-rename dialog: the select screen's "CharRename" button spends one of the renames the
// account bought. The player types the old name again to confirm it and a new name in the name
// creator; a message box asks once more, then the dialog sends the rename behind a network
// wait, whose button cancels the request. Success counts one paid rename as used, raises
// notification 6 {old name, new name} to the parent and closes; cancel raises 7.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"
#include "hv/ui/char/uichrename.h"

enum : uint32_t {
    UI_CHAR_PAID_BTN_CANCEL = 0,
    UI_CHAR_PAID_BTN_RENAME = 1,
    UI_CHAR_PAID_NET_WAIT = 2,
    UI_CHAR_PAID_ERROR = 3,
    UI_CHAR_PAID_EDIT_CONFIRM = 4,
    UI_CHAR_PAID_NAME = 5,
    UI_CHAR_PAID_TXT_INTRO = 6,
    UI_CHAR_PAID_TXT_CONFIRM = 7,
    UI_CHAR_PAID_TXT_NAME = 8,
    UI_CHAR_PAID_IMG_LEFT = 9,
    UI_CHAR_PAID_TXT_LEFT = 10,
    UI_CHAR_PAID_IMG_MATCH = 11,
    UI_CHAR_PAID_TXT_MATCH = 12,
    UI_CHAR_PAID_ASK = 13,
};

constexpr uint32_t UI_CHAR_PAID_PRODUCT = 89; // the product a paid rename is
constexpr uint32_t UI_CHAR_PAID_ART = 157942; // 64 x 64: four marks of 32 x 32
constexpr uint32_t UI_CHAR_PAID_IMAGE_YES = 1;
constexpr uint32_t UI_CHAR_PAID_IMAGE_NO = 3;

// What the dialog asks of the login client, the error dialog and the markup; tests script it.
struct UiCharPaidRenameServices {
    void (*rename)(const char16_t* oldName, const char16_t* newName);
    void (*cancel)(uint32_t kind);
    void (*showError)(uint32_t parent, uint32_t childCode, uint32_t kind, uint32_t code);
    uint32_t (*bought)();                            // paid renames the account holds
    uint32_t (*used)();                              // paid renames spent
    void (*countUsed)();                             // one more spent
    std::u16string (*literal)(const char16_t* text); // outside text made plain for marked-up text
};

// clang-format off
uint32_t UiCharPaidRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const UiCharDialogParams*
uint32_t UiCharPaidRenamesLeft(uint32_t bought, uint32_t used);   // 0 when more were used than bought
// Start-up: the error dialog and the markup, which live above this module.
void     UiCharPaidRenameSetInterface(void (*showError)(uint32_t, uint32_t, uint32_t, uint32_t),
                                      std::u16string (*literal)(const char16_t*));
void     UiCharPaidRenameSetServicesForTest(const UiCharPaidRenameServices* services); // null: the system's
// clang-format on
