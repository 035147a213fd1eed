// The guild client's per-thread context (slot 15) and what the connection's life does to it.
#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "hv/guild/cli/gucliint.h"

namespace {

void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;

void* ContextCreate() {
    return new GuildCliContext;
}

void ContextDestroy(void* context) {
    delete static_cast<GuildCliContext*>(context);
}

} // namespace

GuildCliContext& GuildCliCtx() {
    if (void* context = PropGet(PROP_SLOT_GUILD_CLIENT))
        return *static_cast<GuildCliContext*>(context);
    // Once: later calls come from the first use on each thread and must not race.
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_GUILD_CLIENT, ContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_GUILD_CLIENT, ContextDestroy);
        return true;
    }();
    (void)registered;
    GuildCliContext* context = new GuildCliContext;
    PropSet(PROP_SLOT_GUILD_CLIENT, context);
    return *context;
}

void GuildCliBroadcast(uint32_t msg, uintptr_t a, uintptr_t b) {
    const uintptr_t record[2] = {a, b};
    s_broadcast(msg, record, nullptr);
}

void GuildCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}

void GuildCliSetOwnGuild(uint32_t guildId, const uint8_t key[GUILD_KEY_BYTES], uint32_t rank) {
    GuildCliContext& ctx = GuildCliCtx();
    ctx.ownGuildId = guildId;
    for (uint32_t i = 0; i < GUILD_KEY_BYTES; ++i)
        ctx.ownKey[i] = key[i];
    ctx.ownRank = rank < GUILD_RANKS ? rank : 0;
}

void GuildCliContextClear() {
    GuildCliContext& ctx = GuildCliCtx();
    ctx = GuildCliContext();
}

uint32_t GuildCliGetOwnGuildId() {
    return GuildCliCtx().ownGuildId;
}

const uint8_t* GuildCliGetOwnGuildKey() {
    return GuildCliCtx().ownKey;
}

uint32_t GuildCliGetOwnRank() {
    return GuildCliCtx().ownRank;
}

uint32_t GuildCliGetJoinValue() {
    return GuildCliCtx().joinValue;
}

// The alliance comes with the guild channel's handlers: until then none is known.
uint32_t GuildCliGetAllianceLeaderGuildId() {
    return 0;
}

void GuildCliOnResume() {
    GuildCliContextClear();
    GuildCliBroadcast(UI_MSG_GUILD_LEFT);
}

void GuildCliOnConnect() {
    GuildCliContext& ctx = GuildCliCtx();
    ctx.ownGuildId = 0;
    ctx.ownRank = 0;
}

void GuildCliReset() {
    GuildCliOnConnect();
}
