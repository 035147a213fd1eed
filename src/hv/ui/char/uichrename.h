// The rename dialog: the free rename the server demands when a character's name is no longer
// allowed. The player types a new name in the name creator; the dialog sends the rename
// itself behind a network wait, whose button cancels the request. Success raises notification
// 6 {old name, new name} to the parent and closes; cancel raises 7.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/char/uichdelete.h"

constexpr uint32_t UI_CHAR_RENAME_BTN_CANCEL = 0;
constexpr uint32_t UI_CHAR_RENAME_BTN_RENAME = 1;
constexpr uint32_t UI_CHAR_RENAME_NET_WAIT = 2;
constexpr uint32_t UI_CHAR_RENAME_ERROR = 3;
constexpr uint32_t UI_CHAR_RENAME_NAME = 4;
constexpr uint32_t UI_CHAR_RENAME_TXT_OLD = 5;

// The answer record of a rename (84 bytes): result, new name, old name (20 units each).
constexpr uint32_t UI_CHAR_RENAME_ANSWER_BYTES = 84;
constexpr uint32_t UI_CHAR_RENAME_ANSWER_NEW = 4;
constexpr uint32_t UI_CHAR_RENAME_ANSWER_OLD = 44;

// What the rename dialog asks of the login client and the error dialog; tests script it.
struct UiCharRenameServices {
    void (*rename)(const char16_t* oldName, const char16_t* newName);
    void (*cancel)(uint32_t kind);
    void (*showError)(uint32_t parent, uint32_t childCode, uint32_t kind, uint32_t code);
};

// clang-format off
uint32_t UiCharRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const UiCharDialogParams*
void     UiCharRenameSetErrorFunc(void (*show)(uint32_t parent, uint32_t childCode, uint32_t kind,
                                               uint32_t code)); // start-up: the error dialog
void     UiCharRenameSetServicesForTest(const UiCharRenameServices* services); // null: the system's
// clang-format on
