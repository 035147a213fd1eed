// The delete dialog of the character select screen: the player types the character's name to
// unlock the delete button; the dialog then hands the name to the screen (notification 6 with
// the name as its first parameter), which sends the request. Cancel raises 7. Either way the
// dialog destroys itself.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/controls/uinameconfirm.h"

constexpr uint32_t UI_CHAR_DELETE_TXT_PROMPT = GM_NAME_CONFIRM_TEXT;
constexpr uint32_t UI_CHAR_DELETE_EDIT_NAME = GM_NAME_CONFIRM_EDIT;
constexpr uint32_t UI_CHAR_DELETE_BTN_DELETE = GM_NAME_CONFIRM_ACCEPT;
constexpr uint32_t UI_CHAR_DELETE_BTN_CANCEL = GM_NAME_CONFIRM_CANCEL;
constexpr uint32_t UI_CHAR_DIALOG_NOTIFY_DONE = 6;
constexpr uint32_t UI_CHAR_DIALOG_NOTIFY_CANCEL = 7;

// Create parameter of the delete, rename and paid-rename dialogs.
struct UiCharDialogParams {
    const char16_t* name; // the selected character's
};

// clang-format off
uint32_t UiCharDeleteProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const UiCharDialogParams*
// The typed text cleaned by the name rules equals the name exactly.
bool     UiCharDeleteConfirms(const char16_t* typed, const char16_t* name);
// clang-format on
