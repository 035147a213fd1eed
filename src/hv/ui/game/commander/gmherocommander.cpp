/*
 * Keeps two records in step inside the game interface context: an array that maps each slot to a
 * hero id, with 0 for a free slot, and a list of commander records sorted by hero id. Adding and
 * removing must change both, since enumeration asserts that an occupied slot has a record. Roster
 * indices come from the party's hero list, while slots are handed out once and then kept. Syncing
 * drops heroes that left, adds and renumbers the rest, and asks for the windows the preferences
 * remember as visible.
 */
#include "hv/ui/game/commander/gmherocommander.h"

#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/core/gmevents.h"

namespace {

constexpr unsigned WINDOW_PREF_LOW = 51;  // slots 0-2
// The slot is added to this base as it stands, so slot 3 gives 91 + 3 = 94.
constexpr unsigned WINDOW_PREF_HIGH = 91; // slots 3-6: 94-97
constexpr uint32_t LOW_SLOTS = 3;

// The player's heroes in the own party's hero list, in list order.
std::vector<uint32_t> PlayerHeroes() {
    std::vector<uint32_t> heroes;
    const uint32_t party = PartyCliGetOwnPartyId();
    const uint32_t self = MissionCliGetPlayerId();
    // Without an own party the id is 0 and the loop never runs, which leaves the list empty.
    for (uint32_t n = 0; party && n < PartyCliGetHeroCount(party); ++n) {
        const PartyCliHero* hero = PartyCliGetHero(party, n);
        // Skipped heroes take no position: owners self, other, self give the player's two heroes
        // the indices 0 and 1.
        if (hero && hero->ownerPlayerId == self)
            heroes.push_back(hero->heroId);
    }
    return heroes;
}

// Clears the slot array alone. The caller must remove the record as well, and only afterwards,
// because the slot number is read from it.
void FreeSlot(GmContext& context, const GmHeroCommander& commander) {
    ASSERTMSG(commander.slotIndex < GM_HERO_COMMANDER_SLOTS,
              "commander->slotIndex < arrsize(context->heroCommanderSlot)");
    context.heroCommanderSlot[commander.slotIndex] = 0;
}

} // namespace

unsigned GmHeroCommanderWindowPref(uint32_t slot) {
    return slot < LOW_SLOTS ? WINDOW_PREF_LOW + slot : WINDOW_PREF_HIGH + slot;
}

const GmHeroCommander* GmHeroCommanderGetSlot(uint32_t slot) {
    if (slot >= GM_HERO_COMMANDER_SLOTS)
        return nullptr;
    const uint32_t hero = GmContextGet().heroCommanderSlot[slot];
    return hero ? GmHeroCommanderFind(hero) : nullptr;
}

// The caller starts *index at 0 and passes it back unchanged. It is moved past each slot looked
// at, so after the last one further calls keep returning null.
const GmHeroCommander* GmHeroCommanderEnum(uint32_t* index) {
    ASSERTMSG(index, "enumIndex");
    const GmContext& context = GmContextGet();
    for (uint32_t slot = *index; slot < GM_HERO_COMMANDER_SLOTS; ++slot) {
        *index = slot + 1;
        if (const uint32_t hero = context.heroCommanderSlot[slot]) {
            const GmHeroCommander* commander = GmHeroCommanderFind(hero);
            ASSERTMSG(commander, "commander");
            return commander;
        }
    }
    return nullptr;
}

// Adding a hero twice returns the existing record with its slot and number untouched. The returned
// pointer holds only until the next add or removal, because inserting in order moves the records
// behind the new one.
GmHeroCommander* GmHeroCommanderAdd(uint32_t heroId) {
    if (GmHeroCommander* existing = GmHeroCommanderFind(heroId))
        return existing;
    GmContext& context = GmContextGet();
    uint32_t slot = 0;
    while (slot < GM_HERO_COMMANDER_SLOTS && context.heroCommanderSlot[slot])
        ++slot;
    // Heroes join by the server's word: an eighth gets no window rather than stopping.
    if (slot == GM_HERO_COMMANDER_SLOTS) {
        LogMsgA(2, "Hero commanders: no free slot for hero %u.", heroId);
        return nullptr;
    }
    context.heroCommanderSlot[slot] = heroId;
    TArray<GmHeroCommander>& list = context.heroCommanders;
    // The insertion point is found before the append. With heroes 11 and 13 listed, 12 gets
    // position 1.
    const unsigned at = unsigned(
        std::lower_bound(list.begin(), list.end(), heroId,
                         [](const GmHeroCommander& c, uint32_t id) { return c.heroId < id; }) -
        list.begin());
    list.Add({GM_HERO_ROSTER_NONE, slot, heroId});
    // Moves the appended record from the end to its sorted place and shifts those behind it by
    // one, so 11, 13, 12 becomes 11, 12, 13.
    std::rotate(list.begin() + at, list.end() - 1, list.end());
    return &list[at];
}

GmHeroCommander* GmHeroCommanderAddHero(uint32_t heroId) {
    const std::vector<uint32_t> heroes = PlayerHeroes();
    const auto found = std::find(heroes.begin(), heroes.end(), heroId);
    GmHeroCommander* commander = GmHeroCommanderAdd(heroId);
    if (!commander)
        return nullptr;
    // The party client lists a hero before it announces it; one missing keeps its slot
    // without a roster index until the next sync.
    if (found == heroes.end()) {
        LogMsgA(2, "Hero commanders: hero %u is not among the player's heroes.", heroId);
        return commander;
    }
    commander->number = uint32_t(found - heroes.begin());
    return commander;
}

void GmHeroCommanderRemove(uint32_t heroId) {
    GmHeroCommander* commander = GmHeroCommanderFind(heroId);
    if (!commander)
        return;
    GmContext& context = GmContextGet();
    // Copied now, because the record is gone by the time the others are compared with it.
    const uint32_t roster = commander->number;
    FreeSlot(context, *commander);
    TArray<GmHeroCommander>& list = context.heroCommanders;
    list.RemoveOrdered(unsigned(commander - list.begin()));
    std::vector<uint32_t> changed;
    for (GmHeroCommander& behind : list) {
        // If the removed hero had no roster index, this value is the largest possible and no other
        // number changes.
        if (behind.number == GM_HERO_ROSTER_NONE || behind.number <= roster)
            continue;
        --behind.number;
        const CharCliHeroData* data = CharCliHeroDataFind(behind.heroId);
        // The number has already been lowered here. Only the notice is skipped, as it is addressed
        // by agent id.
        if (!data || !data->agentId) {
            LogMsgA(2, "Hero commanders: hero %u has no agent to tell of its number.",
                    behind.heroId);
            continue;
        }
        changed.push_back(data->agentId);
    }
    // The windows hear of their new numbers once the list is whole again.
    for (uint32_t agent : changed)
        FrameBroadcastMsg(GM_COMMANDER_EVENT_CHANGED,
                          reinterpret_cast<const void*>(uintptr_t(agent)), nullptr);
}

void GmHeroCommanderSync() {
    std::vector<uint32_t> heroes = PlayerHeroes();
    if (heroes.size() > GM_HERO_COMMANDER_SLOTS) {
        LogMsgA(2, "Hero commanders: %zu heroes of the player; those past %u get no slot.",
                heroes.size(), GM_HERO_COMMANDER_SLOTS);
        // Cut before the removal pass, so a hero past the seventh place loses a slot it already
        // had.
        heroes.resize(GM_HERO_COMMANDER_SLOTS);
    }
    GmContext& context = GmContextGet();
    TArray<GmHeroCommander>& list = context.heroCommanders;
    // Runs backwards so that removing an entry does not shift those still to be visited. Slots
    // freed here are available to the adds below.
    for (unsigned i = list.Count(); i-- > 0;) {
        if (std::find(heroes.begin(), heroes.end(), list[i].heroId) != heroes.end())
            continue;
        FreeSlot(context, list[i]);
        list.RemoveOrdered(i);
    }
    for (uint32_t position = 0; position < heroes.size(); ++position) {
        GmHeroCommander* commander = GmHeroCommanderAdd(heroes[position]);
        if (!commander)
            continue;
        commander->number = position;
        // The preference belongs to the slot, not the hero: a new hero in a slot last left open
        // gets its window opened.
        if (PrefGetWindowVisible(GmHeroCommanderWindowPref(commander->slotIndex)))
            FrameBroadcastMsg(GM_EVENT_COMMANDER_OPEN,
                              reinterpret_cast<const void*>(uintptr_t(heroes[position])), nullptr);
    }
}
