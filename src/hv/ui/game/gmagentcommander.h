// The hero commanders' bookkeeping: which hero each of the seven commander slots (the floating
// dialogs "AgentCommander0".."AgentCommander6") shows, kept in the game interface context so it
// outlives the game view. A hero gets the first free slot when it joins the own party and
// keeps it until it leaves.
#pragma once

#include <cstdint>

#include "hv/ui/game/gmcontext.h"

struct GmInputCommander;

// clang-format off
bool     GmHeroCommanderAddHero(uint32_t heroId);  // false: no free slot (logged) or hero 0
void     GmHeroCommanderRemove(uint32_t heroId);   // frees its slot; nothing without one
bool     GmHeroCommanderEnum(uint32_t* index, GmInputCommander* commander); // false: no more
uint32_t GmHeroCommanderGetSlot(uint32_t slot);    // the hero in a slot; 0: none
// clang-format on

inline constexpr auto& GmHeroCommanderBySlot = GmHeroCommanderGetSlot;
