/*
 * Keeps two views of the same assignment in the game context: a table from slot to hero id, and a
 * list of records sorted by hero id. Adding and removing must change both together, or a slot
 * stays taken by a hero the list no longer knows.
 */
#include "hv/ui/game/gmagentcommander.h"

#include <algorithm>

#include "base/rtl/log.h"
#include "hv/ui/game/gmviewinputint.h"

bool GmHeroCommanderAddHero(uint32_t heroId) {
    if (!heroId)
        return false;
    // A hero already listed counts as success and keeps its slot.
    if (GmHeroCommanderFind(heroId))
        return true;
    GmContext& context = GmContextGet();
    uint32_t slot = 0;
    while (slot < GM_HERO_COMMANDER_SLOTS && context.heroCommanderSlot[slot])
        ++slot;
    if (slot == GM_HERO_COMMANDER_SLOTS) {
        LogMsgA(2, "Hero commanders: no free slot for hero %u", heroId);
        return false;
    }
    context.heroCommanderSlot[slot] = heroId;
    TArray<GmHeroCommander>& list = context.heroCommanders;
    const GmHeroCommander* at =
        std::lower_bound(list.begin(), list.end(), heroId,
                         [](const GmHeroCommander& c, uint32_t id) { return c.heroId < id; });
    // Kept as an index because Add may move the array and leave the pointer dangling.
    const unsigned index = unsigned(at - list.begin());
    list.Add({slot, slot, heroId});
    // Turns the appended record into its sorted place: adding 4 to 2, 5, 9 gives 2, 5, 9, 4, then
    // 2, 4, 5, 9.
    std::rotate(list.begin() + index, list.end() - 1, list.end());
    return true;
}

void GmHeroCommanderRemove(uint32_t heroId) {
    GmHeroCommander* commander = GmHeroCommanderFind(heroId);
    if (!commander)
        return;
    GmContext& context = GmContextGet();
    if (commander->slotIndex < GM_HERO_COMMANDER_SLOTS)
        context.heroCommanderSlot[commander->slotIndex] = 0;
    // The ordered removal keeps the list sorted for the next binary search.
    context.heroCommanders.RemoveOrdered(unsigned(commander - context.heroCommanders.begin()));
}

// Start with an index of 0; records come by hero id, not by slot.
bool GmHeroCommanderEnum(uint32_t* index, GmInputCommander* commander) {
    const TArray<GmHeroCommander>& list = GmContextGet().heroCommanders;
    if (*index >= list.Count())
        return false;
    const GmHeroCommander& record = list[*index];
    *commander = {record.number, record.slotIndex, record.heroId};
    ++*index;
    return true;
}

uint32_t GmHeroCommanderGetSlot(uint32_t slot) {
    return slot < GM_HERO_COMMANDER_SLOTS ? GmContextGet().heroCommanderSlot[slot] : 0;
}
