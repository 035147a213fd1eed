// The guild client's per-thread context (slot 15), the own guild and what the connection's
// life does to it.
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "engine/frame/frameapi.h"
#include "engine/text/textapi.h"
#include "hv/comm/commapi.h"
#include "hv/guild/cli/gucliint.h"

#include <cstring>

namespace {

constexpr uint32_t TEXT_GUILD_MOTD = 532;
constexpr uint32_t COMM_GUILD = 10;

// Every message in this code goes out through this pointer. It is a plain static, so a replacement
// applies to all threads, while the context is per thread.
void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;
// Null means real time: GuildCliNowMs then falls back to TimeGetMs.
uint32_t (*s_clock)() = nullptr;

void* ContextCreate() {
    return new GuildCliContext;
}

void ContextDestroy(void* context) {
    delete static_cast<GuildCliContext*>(context);
}

// Leaves characterName, invitations, joinValue and ready alone, so each caller deals with those it
// must change. Clearing the history frees its events, and pointers from GuildCliGetHistoryEvent
// die with them.
void ForgetOwnGuild(GuildCliContext& ctx) {
    std::memset(ctx.ownKey, 0, sizeof(ctx.ownKey));
    ctx.ownGuildId = 0;
    ctx.hallMission = GUILD_NO_HALL;
    ctx.motd[0] = 0;
    ctx.motdAuthor[0] = 0;
    ctx.ownRank = 0;
    GuildCliAllianceClear(true);
    ctx.ownAlliance.reset();
    ctx.history.clear();
    GuildCliRosterClear();
}

} // namespace

// Creates the context on first use, so callers always get a valid reference and need no set-up
// call.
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

void GuildCliBroadcast(uint32_t msg, uintptr_t a, uintptr_t b, uintptr_t c) {
    // The record lives on this stack frame, so a receiver must copy what it wants to keep before
    // the call returns.
    const uintptr_t record[3] = {a, b, c};
    s_broadcast(msg, record, nullptr);
}

void GuildCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}

uint32_t GuildCliNowMs() {
    return s_clock ? s_clock() : TimeGetMs();
}

void GuildCliSetClockForTest(uint32_t (*clock)()) {
    s_clock = clock;
}

// A null source is stored as an empty string, so callers may pass on optional text unchecked.
void GuildCliCopyText(char16_t* dest, const char16_t* source, unsigned chars) {
    StrCopy(dest, source ? source : u"", chars);
}

// Sends no message. An out-of-range rank becomes 0 here, whereas GuildCliSetOwnRank refuses it and
// keeps the old one.
void GuildCliSetOwnGuild(uint32_t guildId, const uint8_t key[GUILD_KEY_BYTES], uint32_t rank) {
    GuildCliContext& ctx = GuildCliCtx();
    ctx.ownGuildId = guildId;
    std::memcpy(ctx.ownKey, key, GUILD_KEY_BYTES);
    ctx.ownRank = rank < GUILD_RANKS ? rank : 0;
}

// The guild must already be described. The check comes before any change, so a failed join leaves
// the context as it was.
bool GuildCliJoined(uint32_t guildId, const uint8_t key[GUILD_KEY_BYTES], uint32_t rank,
                    const char16_t* characterName) {
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    if (!guildId || !guild) {
        LogMsg(2, u"Guild: own guild %u is not described", guildId);
        return false;
    }
    GuildCliContext& ctx = GuildCliCtx();
    GuildCliSetOwnGuild(guildId, key, rank);
    GuildCliInvitationRemoveKind(2, false);
    GuildCliCopyText(ctx.characterName, characterName, GUILD_MEMBER_NAME_CHARS);
    GuildCliAllianceSetOwn(guildId);
    // Slots 0 and 1 hold the name and tag, and cape word i goes to slot 2 + i. GuildCliBroadcast
    // carries just three values, so this record is sent directly.
    uintptr_t record[2 + GUILD_CAPE_WORDS] = {uintptr_t(guild->name), uintptr_t(guild->tag)};
    for (uint32_t i = 0; i < GUILD_CAPE_WORDS; ++i)
        record[2 + i] = guild->cape[i];
    s_broadcast(UI_MSG_GUILD_JOINED, record, nullptr);
    return true;
}

// The message goes last, so receivers that query the context see the guild already gone.
void GuildCliLeft(const char16_t* characterName) {
    GuildCliContext& ctx = GuildCliCtx();
    ForgetOwnGuild(ctx);
    GuildCliCopyText(ctx.characterName, characterName, GUILD_MEMBER_NAME_CHARS);
    GuildCliBroadcast(UI_MSG_GUILD_LEFT);
}

void GuildCliGuildReset() {
    GuildCliContext& ctx = GuildCliCtx();
    ForgetOwnGuild(ctx);
    // Slot 0 stays as an empty entry, so the list is cut to one element instead of being cleared.
    ctx.invitations.resize(1);
    ctx.invitations[0].reset();
    ctx.freeInvitationSlots.clear();
    std::memset(ctx.invitationCounts, 0, sizeof(ctx.invitationCounts));
    ctx.joinValue = 0;
    GuildCliBroadcast(UI_MSG_GUILD_LEFT);
}

void GuildCliSetReady() {
    GuildCliCtx().ready = true;
    GuildCliBroadcast(UI_MSG_GUILD_READY);
}

void GuildCliSetOwnRank(uint32_t rank) {
    if (rank >= GUILD_RANKS) {
        LogMsg(2, u"Guild: rank %u refused", rank);
        return;
    }
    GuildCliCtx().ownRank = rank;
    GuildCliBroadcast(UI_MSG_GUILD_RANK, rank);
}

// The id is stored whatever the guild's status; GuildCliGetGuildHallMission applies the status
// check when it is read.
void GuildCliSetHallMission(uint32_t missionId) {
    GuildCliCtx().hallMission = missionId;
    GuildCliBroadcast(UI_MSG_GUILD_HALL, missionId);
}

void GuildCliMotdReceived(const char16_t* text, const char16_t* author) {
    GuildCliContext& ctx = GuildCliCtx();
    GuildCliCopyText(ctx.motd, text, GUILD_MOTD_CHARS);
    GuildCliCopyText(ctx.motdAuthor, author, GUILD_MEMBER_NAME_CHARS);
    // An empty text posts no chat line, but the broadcast below still reports the change.
    if (ctx.motd[0])
        CommCliPostCodedText(COMM_GUILD,
                             TextEncodeParams(TEXT_GUILD_MOTD, TEXT_PARAM_STR1, ctx.motdAuthor,
                                              TEXT_PARAM_STR1 + 1, ctx.motd, 0));
    GuildCliBroadcast(UI_MSG_GUILD_MOTD, uintptr_t(ctx.motd), uintptr_t(GuildCliGetMotdAuthor()));
}

void GuildCliSetJoinValue(uint32_t value) {
    GuildCliContext& ctx = GuildCliCtx();
    // A non-zero value can only raise the stored one, and zero resets it: 3 then 2 leaves 3, 5
    // gives 5, 0 gives 0.
    ctx.joinValue = value ? std::max(ctx.joinValue, value) : 0;
}

void GuildCliContextClear() {
    // Assigns in place, so the pointer in the slot and references to the context stay valid while
    // the contents are replaced.
    GuildCliCtx() = GuildCliContext();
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

bool GuildCliIsReady() {
    return GuildCliCtx().ready;
}

// Returns null when no name is set, unlike GuildCliGetMotd, which returns an empty string.
const char16_t* GuildCliGetCharacterName() {
    const GuildCliContext& ctx = GuildCliCtx();
    return ctx.characterName[0] ? ctx.characterName : nullptr;
}

const char16_t* GuildCliGetMotd() {
    return GuildCliCtx().motd;
}

const char16_t* GuildCliGetMotdAuthor() {
    const GuildCliContext& ctx = GuildCliCtx();
    // Without a message this returns the empty motd itself, so the result is never null and a
    // leftover author stays hidden.
    return ctx.motd[0] ? ctx.motdAuthor : ctx.motd;
}

uint32_t GuildCliGetGuildHallMission() {
    const GuildCliContext& ctx = GuildCliCtx();
    return GuildCliGetGuildStatusValue(0) >= GUILD_HALL_STATUS ? ctx.hallMission : GUILD_NO_HALL;
}

void GuildCliOnResume() {
    GuildCliContextClear();
    GuildCliBroadcast(UI_MSG_GUILD_LEFT);
}

// Drops just the id and rank, without a message; the key stays.
void GuildCliOnConnect() {
    GuildCliContext& ctx = GuildCliCtx();
    ctx.ownGuildId = 0;
    ctx.ownRank = 0;
}

// The alliance stays known by key: the new connection gives its guilds new ids.
void GuildCliReset() {
    GuildCliOnConnect();
    GuildCliContext& ctx = GuildCliCtx();
    for (auto& entry : ctx.alliance)
        entry->guildId = 0;
    if (ctx.ownAlliance)
        ctx.ownAlliance->guildId = 0;
    GuildCliTableClear();
}
