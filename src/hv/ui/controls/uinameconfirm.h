// The rules of a dialog that asks the player to type a name before an action that cannot be
// undone (deleting a character, releasing a mercenary): the accept button is enabled only while
// the typed text, cleaned as the server cleans names, is the name. Each such dialog keeps its
// own children (text 0, edit 1, accept 2, cancel 3) and calls these rules.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_NAME_CONFIRM_TEXT = 0;
constexpr uint32_t GM_NAME_CONFIRM_EDIT = 1;
constexpr uint32_t GM_NAME_CONFIRM_ACCEPT = 2;
constexpr uint32_t GM_NAME_CONFIRM_CANCEL = 3;
constexpr uint32_t GM_NAME_CONFIRM_NOTIFY_ACCEPTED = 6; // param1: the name
constexpr uint32_t GM_NAME_CONFIRM_NOTIFY_CANCELLED = 7;
constexpr float GM_NAME_CONFIRM_MEASURE_WIDTH = 300;
constexpr float GM_NAME_CONFIRM_MIN_WIDTH = 240;
constexpr float GM_NAME_CONFIRM_BUTTON_WIDTH = 120;

// clang-format off
bool       GmNameConfirmTyped(const char16_t* typed, const char16_t* name); // cleaned typed == name
// A child's notification: enables accept, or notifies the parent and destroys the dialog.
// True when the notification was one of the rules'; the dialog may be gone afterwards.
bool       GmNameConfirmNotify(uint32_t dialog, const char16_t* name, const FrameNotifyMsg* msg);
FramePoint GmNameConfirmMeasure(uint32_t dialog); // text, gap, edit, gap, the taller button
// clang-format on
