// The display book's state as its tests read it.
#pragma once

#include <cstdint>

#include "hv/ui/game/book/bookint.h"

constexpr uint32_t BOOK_DISPLAY_MSG_STATE = 80; // out: BookDisplayState

struct BookDisplayState {
    uint32_t switched = 1;
    int32_t dragItem = -1;         // the page item last dropped on the book
    uint32_t selPage = 0;          // the page shown
    BookSpring spring = {1, 1, 0}; // the panel: 0 shut, 1 open
    uint32_t animations = 0;       // the model's animation was played this often
    float holderX = 0, holderWidth = 0;
};
