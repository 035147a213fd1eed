// The display's own pointer behind the window system's cursor position: the window layer
// that has a display gives a mover, so that setting the position moves the pointer the user
// holds; positions the display reports are only noted.
#pragma once

#include <cstdint>

void OsWinNoteCursorPos(int32_t x, int32_t y); // where the display's pointer went; moves nothing
// The display's pointer mover (screen position); null: none.
void OsWinSetCursorMover(void (*mover)(int32_t x, int32_t y));
