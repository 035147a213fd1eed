// The reconnect dialog offered after a lost game connection or when a recent reconnect file
// matches the account: an icon, the message, "BtnYes" (notification 6 to the parent:
// reconnect) and "BtnNo" (7: decline). With the countdown, "BtnYes" stays disabled for three
// seconds counted down in a timer text.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/controls/uicountdown.h"

constexpr uint32_t UI_RECONNECT_NOTIFY_ACCEPT = 6;
constexpr uint32_t UI_RECONNECT_NOTIFY_DECLINE = 7;
constexpr int32_t UI_RECONNECT_COUNTDOWN = -3;

// Children of the dialog.
constexpr uint32_t UI_RECONNECT_IMG_ICON = 0;
constexpr uint32_t UI_RECONNECT_TXT_MESSAGE = 1;
constexpr uint32_t UI_RECONNECT_TXT_TIMER = 2;
constexpr uint32_t UI_RECONNECT_BTN_YES = 3;
constexpr uint32_t UI_RECONNECT_BTN_NO = 4;

// Create parameter of the dialog.
struct UiReconnectParams {
    uint32_t afterLeaving; // nonzero: start with the countdown (offered after a lost connection)
    uint32_t textId;       // the message
};

// clang-format off
uint32_t UiReconnectProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const UiReconnectParams*
// clang-format on
