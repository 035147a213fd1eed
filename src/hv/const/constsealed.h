// Sealed decks: a deterministic, seeded choice of the skills a player may use on the
// sealed-deck maps. Every client must draw the same deck from the same seed, so the draws
// follow the runtime's Lehmer generator exactly, in a fixed order of professions. Also
// here: the maps that switch skill availability.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

constexpr unsigned CONST_SEALED_DECK_SIZE = 20; // the size the pick table is made for
constexpr unsigned CONST_SEALED_ALL_PROFESSIONS = 11;
constexpr uint32_t CONST_SEALED_NO_SKILL = 3433;

// clang-format off
// Appends the deck of profession (0 common entries only, 1-10, 11 all) for the seed and
// size; a seed of 0 appends nothing.
void     ConstSealedDeckGenerate(TArray<uint32_t>* deck, uint32_t seed, unsigned size, unsigned profession, bool noElite);
// Whether the 20-skill deck of the seed holds the skill (a seed of 0 holds every skill).
bool     ConstSealedDeckContains(uint32_t skill, uint32_t seed, unsigned profession, bool elite);
bool     ConstSealedDeckHasSkill(uint32_t skill, uint32_t seed, unsigned profession, bool elite); // the same
unsigned ConstSealedDeckGetElitePicks(unsigned size, unsigned profession);   // profession 1-10
unsigned ConstSealedDeckGetPrimaryPicks(unsigned size, unsigned profession);
bool     ConstMapUsesSealedDeck(uint32_t map);   // 796 and 823-836
bool     ConstMapUnlocksAllSkills(uint32_t map); // 721-725
// clang-format on
