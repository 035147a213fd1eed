// The two-page book's state as its tests read it, and its two test messages.
#pragma once

#include <cstdint>

#include "hv/ui/game/book/bookint.h"

constexpr uint32_t BOOK_FLIP_MSG_STATE = 80; // out: BookFlipState
constexpr uint32_t BOOK_FLIP_MSG_GO = 81;    // arg: the page to go to, as a contents entry does

struct BookFlipState {
    float timeConst = 0.15f;
    BookSpring spring = {0, 0, 0}; // pos 0 ... 512: the moving page edge
    uint32_t flags = 0;            // bit 0: a sound for every page of a turn
    uint32_t dir = 2;              // 0 backward, 1 forward, 2 none
    uint32_t state = 6;            // 6: no drag; else the element the drag began on
    float pressX = 0, pressY = 0;
    uint32_t pressTime = 0;
    int32_t turning = -1;
    uint32_t pageCount = 0;
    int32_t pageFront = -1;
    int32_t pageTarget = -1;
    int32_t sheets[2] = {-1, -1}; // the page each sheet shows
    bool front[2] = {true, false};
};

// clang-format off
uint32_t BookHitElement(float x, float y); // 0-3 corners, 4 left page, 5 right page, 6 none
float&   BookLastShadowAlpha();            // the shadows' opacity at the last fold
// clang-format on
