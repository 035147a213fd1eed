// The character client's tables checked against each other, for the fuzz target: whatever
// the server sent, the sorted tables stay sorted and the heroes and the map agree.
#include "hv/char/cli/charcliint.h"

namespace {

// Runs read-only checks over the client context and returns the text of the first rule found
// broken, or null when they hold. The order checks come first, so the pool's order is established
// before the hero check searches it.
template <class T> bool Sorted(const std::vector<T>& table, uint32_t T::*member) {
    for (size_t i = 1; i < table.size(); ++i) {
        // The comparison is strict, so equal neighbours such as 3, 3 fail as well.
        if (!(table[i - 1].*member < table[i].*member))
            return false;
    }
    return true;
}

} // namespace

const char* CharCliCheckState() {
    CharCliContext& context = CharCliCtx();
    if (!Sorted(context.heroData, &CharCliHeroData::hero))
        return "the hero pool is out of order";
    if (!Sorted(context.heroes, &CharCliHero::agent))
        return "the active heroes are out of order";
    if (!Sorted(context.pets, &CharCliPetRecord::agent))
        return "the pets are out of order";
    if (!Sorted(context.quests, &CharCliQuest::id))
        return "the quest log is out of order";
    for (const CharCliHero& hero : context.heroes) {
        const CharCliHeroData* data =
            CharCliFindSorted(context.heroData, &CharCliHeroData::hero, hero.hero);
        if (!data || data->agentId != hero.agent)
            return "an active hero without its pool record";
    }
    for (size_t id = 0; id < context.markers.size(); ++id) {
        // Id 0 marks an unused entry and passes at any index.
        if (context.markers[id].id && context.markers[id].id != id)
            return "a marker under another id";
    }
    // One bit per map cell, 32 to an entry: 64 by 32 cells need 64 entries.
    if (context.mapBits.size() != size_t(context.mapDims[0]) * context.mapDims[1] / 32)
        return "the explored map does not fill its dimensions";
    // An offset equal to the size passes.
    if (context.accumMapInitOffset > context.accumMapInitData.size())
        return "the explored-map transfer is past its bytes";
    return nullptr;
}
