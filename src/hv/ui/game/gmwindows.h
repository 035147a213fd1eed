// The customizable windows of the playing screen, asked for by the window-layout page with a
// zeroed record as the output of the broadcast; the game view fills it (until it is built,
// nobody answers and the page lists no window). The arrays stay the game view's.
#pragma once

#include <cstdint>

struct GmWindowsRecord {
    uint32_t hostFrame; // the windows are its children
    uint32_t count;
    const uint32_t* childCodes;
    const uint32_t* flags;   // GM_WINDOW_*
    const unsigned* prefs;   // window preference ids
    uint32_t firstPlaceCode; // child codes from here on are the placement handles'
};
constexpr uint32_t GM_MSG_GET_WINDOWS = 0x10000169; // out: GmWindowsRecord*
constexpr uint32_t GM_WINDOW_UNLISTED = 0x1;        // no visibility check box
