// Stand-in for the screens and dialogs of the interface whose own work is not built yet. Each
// owner declares its procedure under its own name and passes it through here: the frame draws
// nothing, says once in the log that the screen is not available, answers every query with
// the sender's preset value, and a dialog declines on the next tick (notification 7 to its
// parent, then destroys itself) so that whoever opened it is never left waiting.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t UI_ABSENT_NOTIFY_DECLINE = 7;

// clang-format off
uint32_t UiAbsentScreenProc(const FrameMsgHdr* hdr, const void* arg, void* out, const char* name);
uint32_t UiAbsentDialogProc(const FrameMsgHdr* hdr, const void* arg, void* out, const char* name);
// For a dialog whose decline is another notification (its cancel button's).
uint32_t UiAbsentDialogNotifyProc(const FrameMsgHdr* hdr, const void* arg, void* out, const char* name,
                                  uint32_t declineId);
// clang-format on
