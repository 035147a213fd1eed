// Countdowns shared by the counted-down dialogs and buttons. A countdown is float seconds that
// grows with the frame time: whole seconds are the floor of the count, negative while it runs,
// and it is over once they reach 0.
#pragma once

#include <cstdint>

// clang-format off
int      UiCountdownAdd(float* count, float seconds);  // 1 when the whole second changed
const char16_t* UiCountdownFormat(float count);        // coded text 1130, "mm" and "ss"; scratch
int32_t  UiCountdownGet(float count);                  // whole seconds, negative while running
void     UiCountdownSet(float* count, int32_t seconds);
// clang-format on
