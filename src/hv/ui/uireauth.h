// The re-authentication panel: a text and a button that opens the re-authentication dialog
// in place of a window that needs a fresh login (the friends list).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

enum : uint32_t {
    UI_REAUTH_BUTTON = 0,
    UI_REAUTH_TEXT = 1,
    UI_REAUTH_DIALOG = 2,
};

uint32_t UiReauthProc(const FrameMsgHdr* hdr, const void* arg, void* out);
