// The window-layout page of the options dialog: a placement handle over every customizable
// window while the page lives, a visibility check box per listed window, defaults and revert.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children of the page. The window list's check boxes have the windows' preference ids as
// their codes.
enum : uint32_t {
    DLG_CUSTOMIZE_DEFAULTS = 0,
    DLG_CUSTOMIZE_REVERT = 1,
    DLG_CUSTOMIZE_LABEL_A = 2,
    DLG_CUSTOMIZE_LABEL_B = 3,
    DLG_CUSTOMIZE_HEADER = 4,
    DLG_CUSTOMIZE_LIST = 5, // a view whose page is the window list
};

// clang-format off
uint32_t DlgCustomizeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t DlgCustomizeListProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: GmWindowsRecord*
// clang-format on
