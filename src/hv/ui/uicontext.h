// The interface context: one per process, from interface start to stop. It keys the
// per-account state (district counts, the game view's context) by the account last logged
// in and keeps the minutes the play-time notice counts from.
#pragma once

#include <cstdint>

struct UiContext {
    uint32_t accountKey[4]; // all zero until an account logged in
    uint32_t startMinute;   // when made or when the account changed
    uint32_t noticeMinute;  // advanced by the play-time notice
};

// clang-format off
void       UiContextCreate();
void       UiContextDestroy();                 // no-op without a context
void       UiContextSetAccount(const uint32_t key[4]); // a new key clears the per-account state
UiContext* UiContextGet();
bool       UiContextExists();
// clang-format on
