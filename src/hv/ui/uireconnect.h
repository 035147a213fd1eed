// The reconnect dialog offered after a lost game connection or when a recent reconnect file
// matches the account: an icon, the message, "BtnYes" (notification 6 to the parent:
// reconnect) and "BtnNo" (7: decline). With the countdown, "BtnYes" stays disabled for three
// seconds counted down in a timer text.
//
// Countdowns are float seconds that grow with the frame time: whole seconds are the floor of
// the count, negative while it runs, and it is over once they reach 0.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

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
int      UiCountdownAdd(float* count, float seconds);  // 1 when the whole second changed
const char16_t* UiCountdownFormat(float count);        // coded text 1130, "mm" and "ss"; scratch
int32_t  UiCountdownGet(float count);                  // whole seconds, negative while running
void     UiCountdownSet(float* count, int32_t seconds);
// clang-format on
