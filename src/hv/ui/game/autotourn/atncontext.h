// The automated tournament window's remembered state: per tournament the instance the player
// looked at last. It outlives the window and lives with the game-view context, which creates,
// clears and destroys it. Tournament ids come from the server, so the instances are kept in a
// table sorted by id holding one pair per tournament looked at, never in an array an id sizes.
#pragma once

#include <cstdint>

// clang-format off
void     AtnContextCreate();                 // asserts none exists
void     AtnContextDestroy();
void     AtnContextClear();                  // forgets every remembered instance
bool     AtnContextExists();
uint32_t AtnContextGetInstance(uint32_t tournId);                  // 0: none remembered
void     AtnContextSetInstance(uint32_t tournId, uint32_t instance); // 0 forgets it
uint32_t AtnContextCount();                  // tournaments with a remembered instance
// The instance to show for a tournament: the one asked for, else the remembered one; one that
// is 0 or not below a known instance count (0: unknown) gives way to the player's own party's
// instance, else 1. The choice is remembered.
uint32_t AtnContextChooseInstance(uint32_t tournId, uint32_t requested, uint32_t instanceCount,
                                  uint32_t ownInstance);
// clang-format on
