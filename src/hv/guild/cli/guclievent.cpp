// The guilds that hold map locations, kept sorted by mission id once the server says the
// list is complete, and the own guild's history in arrival order.
#include "hv/guild/cli/gucliint.h"

#include <algorithm>

void GuildCliLocationAdd(const GuildCliLocationGuild& entry) {
    GuildCliContext& ctx = GuildCliCtx();
    // The first entry after a complete list starts the next list.
    if (ctx.locationsComplete) {
        ctx.locations.clear();
        ctx.locationsComplete = false;
    }
    ctx.locations.push_back(entry);
}

void GuildCliLocationsComplete(uint32_t listValue) {
    GuildCliContext& ctx = GuildCliCtx();
    ctx.locationListValue = listValue & 0xFF;
    ctx.locationsComplete = true;
    std::sort(ctx.locations.begin(), ctx.locations.end(),
              [](const auto& a, const auto& b) { return a.missionId < b.missionId; });
    GuildCliBroadcast(UI_MSG_GUILD_LOCATIONS);
}

const GuildCliLocationGuild* GuildCliFindLocationGuild(uint32_t missionId) {
    const GuildCliContext& ctx = GuildCliCtx();
    // Lookups between a first entry and the completing message see an unsorted list.
    if (!ctx.locationsComplete)
        return nullptr;
    auto found = std::lower_bound(
        ctx.locations.begin(), ctx.locations.end(), missionId,
        [](const GuildCliLocationGuild& entry, uint32_t id) { return entry.missionId < id; });
    return found != ctx.locations.end() && found->missionId == missionId ? &*found : nullptr;
}

uint32_t GuildCliGetLocationListValue() {
    return GuildCliCtx().locationListValue;
}

void GuildCliHistoryAdd(uint32_t value, const char16_t* text) {
    GuildCliContext& ctx = GuildCliCtx();
    auto entry = std::make_unique<GuildCliHistoryEvent>();
    entry->value = value;
    GuildCliCopyText(entry->text, text, GUILD_TEXT_CHARS);
    entry->index = uint32_t(ctx.history.size());
    ctx.history.push_back(std::move(entry));
    GuildCliBroadcast(UI_MSG_GUILD_HISTORY_ADD, uintptr_t(ctx.history.back().get()));
}

const GuildCliHistoryEvent* GuildCliGetHistoryEvent(uint32_t index) {
    const GuildCliContext& ctx = GuildCliCtx();
    return index < ctx.history.size() ? ctx.history[index].get() : nullptr;
}

uint32_t GuildCliGetHistoryCount() {
    return uint32_t(GuildCliCtx().history.size());
}
