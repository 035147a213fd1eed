// The hero commander slots: which of the seven commander windows ("AgentCommander0".."6") each
// of the player's heroes in the own party has, and its roster index (its place among the
// player's heroes in the party's hero list). A hero keeps its slot while it stays; new heroes
// take the lowest free slot; the roster indices behind a leaving hero close up. The records
// live in the game interface context, sorted by hero id.
#pragma once

#include <cstdint>

#include "hv/ui/game/core/gmcontext.h"

constexpr uint32_t GM_HERO_ROSTER_NONE = 0xFFFFFFFF;

// clang-format off
const GmHeroCommander* GmHeroCommanderGetSlot(uint32_t slot); // null: above 6 or free
const GmHeroCommander* GmHeroCommanderEnum(uint32_t* index);  // next occupied slot from *index; null: none
GmHeroCommander* GmHeroCommanderAdd(uint32_t heroId);         // lowest free slot, no roster index; null: full
GmHeroCommander* GmHeroCommanderAddHero(uint32_t heroId);     // Add, roster index from the party
void     GmHeroCommanderRemove(uint32_t heroId);              // renumbers the heroes behind it
void     GmHeroCommanderSync();                               // the assignment from the party
unsigned GmHeroCommanderWindowPref(uint32_t slot);            // the slot's window preference
// clang-format on

// Other callers' names.
inline constexpr auto& GmHeroCommanderBySlot = GmHeroCommanderGetSlot;
inline constexpr auto& GmHeroCommanderRefresh = GmHeroCommanderSync;
