// What the book views share beside the public interface: the spring step, the shadow strips'
// message, the button images, and records the tests read.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/book/bookapi.h"

constexpr uint32_t BOOK_SHADOW_MSG_MIRROR = 70; // arg: const uint32_t* mirror flag
constexpr uint32_t BOOK_PAGE_MSG_BLANK = 70;    // paper: the blank flag
constexpr uint32_t BOOK_PAGE_MSG_SIDE = 71;     // paper: the side, 2 paints nothing
constexpr uint32_t BOOK_PAGE_MSG_SHOW = 72;     // a page class: show page p
constexpr uint32_t BOOK_SHEET_MSG_FOLD = 70;    // arg: const BookFold*
constexpr uint32_t BOOK_SHEET_MSG_PAGE = 71;    // arg: page, or -1
constexpr uint32_t BOOK_ENTRY_MSG_SET = 70;     // a contents entry: its page
constexpr uint32_t BOOK_PAPER_MSG_GET = 84;     // out: uint32_t, blank | side << 8
constexpr uint32_t BOOK_STATUS_MSG_GET = 83;    // out: uint32_t, state | set << 8

// The sheets' fold: the moving edge, whether the sheet is the front one, the direction.
struct BookFold {
    float pos;
    uint32_t front;
    uint32_t dir;
};

// A spring that moves pos toward target with time constant t; snap: within 1 of the target
// lands on it.
struct BookSpring {
    float pos;
    float target;
    float vel;
};
void BookSpringStep(BookSpring* spring, float t, float dt, bool snap);

// Show or enable a child that may not exist.
inline void BookShow(uint32_t frameId, bool shown) {
    if (frameId)
        FrameShow(frameId, shown ? 1 : 0);
}
inline void BookEnable(uint32_t frameId, bool enabled) {
    if (frameId)
        FrameEnable(frameId, enabled ? 1 : 0);
}

// clang-format off
uint32_t BookScrollArrowImage(uint32_t element, bool pushed);
uint32_t BookCloseButtonImage(uint32_t frameId);            // 0 normal, 1 hovered, 2 pushed or disabled
uint32_t BookStatusButtonImage(uint32_t state, uint32_t set); // > 14: nothing drawn
uint32_t BookPaperArt(uint32_t bookType, uint32_t side, uint32_t blank);
// clang-format on
