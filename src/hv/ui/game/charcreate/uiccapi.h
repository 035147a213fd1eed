// Character creation: its first page inside the pre-game scene and the creation screen that
// replaces the scene's pages. The creation screen is not built yet: it stands in as a frame
// that draws nothing.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The kind page: PvM (card 0) and PvP (card 1) in a card carousel. It notifies its parent
// with 6 for Back and 7 {kind} for Next; a kind the account's content masks do not allow is
// shown dimmed with its note.
constexpr uint32_t UI_CCKIND_NOTIFY_BACK = 6;
constexpr uint32_t UI_CCKIND_NOTIFY_NEXT = 7; // param1: 0 PvM, 1 PvP
enum : uint32_t {
    UI_CCKIND_TITLE = 1,
    UI_CCKIND_CARDS = 2,
    UI_CCKIND_BACK = 3,
    UI_CCKIND_NEXT = 4,
    UI_CCKIND_PVM_NOTE = 5,
    UI_CCKIND_PVP_NOTE = 6,
};

// Where the page reads the account's content masks; tests replace it.
struct UiCreationKindSource {
    uint32_t (*maskA)(); // PvM available when nonzero
    uint32_t (*maskB)(); // PvP available when nonzero
};

// clang-format off
uint32_t UiCreationKindProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // page
void     UiCreationKindSetSourceForTest(const UiCreationKindSource* source);        // null: the mission client's
uint32_t UiCharCreateFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // screen
// clang-format on
