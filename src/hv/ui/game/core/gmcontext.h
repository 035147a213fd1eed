// The game interface's context: the state that outlives the game view (commander slots,
// deck-builder pages, the world map's zoom, the party battle window's texts, the party search
// tab). It lives from interface start to interface stop and is cleared when another character
// takes over; every use while it does not exist is a fatal assertion.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct PrefMapping;

constexpr uint32_t GM_DECK_PAGES = 8; // the controlled character, then its heroes in order
constexpr uint32_t GM_HERO_COMMANDER_SLOTS = 7;
constexpr uint32_t GM_PARTY_BATTLE_KIND_DEFAULT = 11;
constexpr uint32_t GM_PARTY_SEARCH_LISTS = 3;
constexpr unsigned GM_ID_LIST_GROWTH = 128;

// A hero-commander record; the context keeps them sorted by hero id.
struct GmHeroCommander {
    uint32_t number;
    uint32_t slotIndex;
    uint32_t heroId;
};

struct GmContext {
    uint32_t deckPages[GM_DECK_PAGES];
    TArray<GmHeroCommander> heroCommanders;
    uint32_t heroCommanderSlot[GM_HERO_COMMANDER_SLOTS]; // hero id per slot; 0 free
    float worldMapZoom;                                  // 1.0 .. 3.5, kept by the world map
    uint32_t partyBattleKind;
    TArray<uint16_t> partyBattleTextA; // each holds at least its terminating 0
    TArray<uint16_t> partyBattleTextB;
    uint32_t partySearchTab; // below GM_PARTY_SEARCH_LISTS
};

// clang-format off
// The context's life (game interface entry points, gmapi.h).
void             GmContextCreate();                       // with the interface context
void             GmContextDestroy();
void             GmContextClear();                        // another account logged in
bool             GmContextExists();
void             GmPrefGetAllowedValues(unsigned pref, const PrefMapping** list, unsigned* count); // none yet
GmContext&       GmContextGet();                          // the context must exist
void             GmContextReset();                        // reset values; the commanders' storage is kept
void             GmIdListAppend(TArray<uint16_t>* list, uint16_t value);
GmHeroCommander* GmHeroCommanderFind(uint32_t heroId);    // null when the hero has none
// clang-format on
