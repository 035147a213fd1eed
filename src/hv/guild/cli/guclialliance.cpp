// The guild table (every guild the server described, by connection id and by key) and the
// alliance, whose entries are known by key: an entry's guild id follows the table.
#include "base/rtl/log.h"
#include "hv/guild/cli/gucliint.h"

#include <algorithm>
#include <cstring>

namespace {

// Guild ids travel as 16 bits.
constexpr uint32_t GUILD_ID_LIMIT = 0x10000;

// Copies the raw bytes into the value type the key index uses, so a lookup does not depend on how
// long the caller's buffer lives.
GuildKey KeyOf(const uint8_t key[GUILD_KEY_BYTES]) {
    GuildKey k;
    std::memcpy(k.data(), key, GUILD_KEY_BYTES);
    return k;
}

// Keys compare as raw bytes over their whole length; neither pointer may be null.
bool SameKey(const uint8_t* a, const uint8_t* b) {
    return !std::memcmp(a, b, GUILD_KEY_BYTES);
}

// Id 0 stands for the own guild. While there is no own guild, ownGuildId is 0 as well and the
// lookup ends in null, so callers still have to test the result.
GuildCliGuild* Guild(uint32_t guildId) {
    return GuildCliFindGuild(guildId ? guildId : GuildCliCtx().ownGuildId);
}

// The member pointer picks the field, so the plain getters share one lookup; `unknown` is the
// answer when the table has no such guild.
uint32_t Value(uint32_t guildId, uint32_t GuildCliGuild::*field, uint32_t unknown) {
    const GuildCliGuild* guild = Guild(guildId);
    return guild ? guild->*field : unknown;
}

using EntryList = std::vector<std::unique_ptr<GuildCliAllianceEntry>>;

// Searches the received list alone and leaves the own entry out, because callers that erase need
// an iterator into that list. Returns end() when the key is not listed.
EntryList::iterator FindListEntry(const uint8_t key[GUILD_KEY_BYTES]) {
    EntryList& list = GuildCliCtx().alliance;
    return std::find_if(list.begin(), list.end(),
                        [key](const auto& entry) { return SameKey(entry->key, key); });
}

// The list entry for the key, else the own entry when its key matches.
GuildCliAllianceEntry* FindEntry(const uint8_t key[GUILD_KEY_BYTES]) {
    GuildCliContext& ctx = GuildCliCtx();
    auto found = FindListEntry(key);
    if (found != ctx.alliance.end())
        return found->get();
    if (ctx.ownAlliance && SameKey(ctx.ownAlliance->key, key))
        return ctx.ownAlliance.get();
    return nullptr;
}

const GuildCliAllianceEntry* FindEntryById(uint32_t guildId) {
    const GuildCliContext& ctx = GuildCliCtx();
    guildId = guildId ? guildId : ctx.ownGuildId;
    // An entry known by key only has guild id 0. Without this return, asking for the own guild
    // while there is none would match such an entry.
    if (!guildId)
        return nullptr;
    for (const auto& entry : ctx.alliance) {
        if (entry->guildId == guildId)
            return entry.get();
    }
    if (ctx.ownAlliance && ctx.ownAlliance->guildId == guildId)
        return ctx.ownAlliance.get();
    return nullptr;
}

// Puts the own entry back in front of listeners after a leader's entry went away. Without an own
// guild there is nothing to announce.
void AnnounceOwnEntry() {
    if (const GuildCliAllianceEntry* own = GuildCliCtx().ownAlliance.get())
        GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_ADD, uintptr_t(own));
}

// A record new or for another key starts over before the message's fields.
GuildCliGuild* RecordFor(const GuildCliGuildInfo& info) {
    GuildCliContext& ctx = GuildCliCtx();
    // The table is indexed directly by id and grows to id + 1 slots: id 5 in an empty table gives
    // 6 slots, five of them null. Growing moves the unique_ptrs but not the records, so the
    // pointers in guildsByKey stay valid.
    if (info.guildId >= ctx.guilds.size())
        ctx.guilds.resize(info.guildId + 1);
    // Taken after the resize, which may move the slots and would leave an earlier reference
    // dangling.
    std::unique_ptr<GuildCliGuild>& slot = ctx.guilds[info.guildId];
    if (!slot)
        slot = std::make_unique<GuildCliGuild>();
    GuildCliGuild* guild = slot.get();
    // Guild id 0 marks a record just made. With the same key the record is kept as it is, so the
    // fields a short info lacks survive.
    if (!guild->guildId || !SameKey(guild->key, info.key)) {
        auto filed = ctx.guildsByKey.find(KeyOf(guild->key));
        // The old key is unfiled only while it still points at this record. The same guild may
        // already have been described under another id, and that newer index entry has to stay.
        if (filed != ctx.guildsByKey.end() && filed->second == guild)
            ctx.guildsByKey.erase(filed);
        *guild = GuildCliGuild{};
        // A short info carries no value D, so the record starts with the same default that
        // GuildCliGetGuildValueD gives for an unknown guild.
        guild->valueD = GUILD_VALUE_D_DEFAULT;
    }
    return guild;
}

} // namespace

// 32-bit FNV-1a: each byte is xored in before the multiplication, which wraps modulo 2^32. The
// order of the bytes therefore matters.
size_t GuildKeyHash::operator()(const GuildKey& key) const {
    uint32_t h = 2166136261u;
    for (uint8_t b : key)
        h = (h ^ b) * 16777619u;
    return h;
}

// Id 0, an id past the table and an empty slot all give null. Unlike Guild(), this does not turn 0
// into the own guild, so a message with id 0 cannot change the own record.
GuildCliGuild* GuildCliFindGuild(uint32_t guildId) {
    GuildCliContext& ctx = GuildCliCtx();
    return guildId && guildId < ctx.guilds.size() ? ctx.guilds[guildId].get() : nullptr;
}

void GuildCliGuildInfoReceived(const GuildCliGuildInfo& info) {
    // The upper limit also bounds the table, since RecordFor resizes it to whatever id it is
    // given.
    if (!info.guildId || info.guildId >= GUILD_ID_LIMIT) {
        LogMsg(2, u"Guild: info for guild id %u refused", info.guildId);
        return;
    }
    GuildCliContext& ctx = GuildCliCtx();
    GuildCliGuild* guild = RecordFor(info);
    std::memcpy(guild->key, info.key, GUILD_KEY_BYTES);
    guild->guildId = info.guildId;
    guild->status = info.status;
    guild->faction = info.faction;
    guild->factionValue = info.factionValue;
    // Value C falls to 0 on a short info, while values A, B and D keep what an earlier full info
    // for the same key stored.
    guild->valueC = info.full ? info.valueC : 0;
    std::memcpy(guild->cape, info.cape, sizeof(guild->cape));
    GuildCliCopyText(guild->name, info.name, GUILD_NAME_CHARS);
    GuildCliCopyText(guild->tag, info.tag, GUILD_TAG_CHARS);
    if (info.full) {
        // An assignment, not an OR: a full info drops the earlier flags, including
        // GUILD_FLAG_IN_ALLIANCE. GuildCliAllianceKeyKnown below sets that one again if an
        // alliance entry has the key.
        guild->flags = GUILD_FLAG_FULL_INFO;
        guild->valueA = info.valueA;
        guild->valueB = info.valueB;
        guild->valueD = info.valueD;
    }
    if (info.infoFlags & 1)
        guild->flags |= GUILD_FLAG_INFO_BIT0;
    if (info.infoFlags & 2) {
        guild->flags |= GUILD_FLAG_INFO_BIT1;
        ctx.markedGuildId = info.guildId;
    }
    // Filed after RecordFor has dropped the record's old key. If the guild was known under another
    // id, its key now leads to this record.
    ctx.guildsByKey[KeyOf(info.key)] = guild;
    // Runs before the broadcast, so listeners already see the alliance entry with its new id and
    // the flag on the guild.
    GuildCliAllianceKeyKnown(info.key, info.guildId);
    GuildCliBroadcast(info.full ? UI_MSG_GUILD_INFO_FULL : UI_MSG_GUILD_INFO, info.guildId,
                      uintptr_t(guild));
}

// Stores first and announces second, so a listener that reads the guild back gets the new value.
// Returns false for a guild that was never described.
bool GuildCliSetGuildValue(uint32_t guildId, GuildCliValue which, uint32_t value) {
    GuildCliGuild* guild = GuildCliFindGuild(guildId);
    if (!guild) {
        LogMsg(2, u"Guild: value for unknown guild %u dropped", guildId);
        return false;
    }
    const bool own = guildId == GuildCliCtx().ownGuildId;
    switch (which) {
    case GuildCliValue::A:
        guild->valueA = value;
        if (own)
            GuildCliBroadcast(UI_MSG_GUILD_VALUE_A, value);
        break;
    case GuildCliValue::B:
        guild->valueB = value;
        if (own)
            GuildCliBroadcast(UI_MSG_GUILD_VALUE_B, value);
        break;
    case GuildCliValue::C:
        guild->valueC = value;
        if (own)
            GuildCliBroadcast(UI_MSG_GUILD_VALUE_C, value);
        break;
    // Status is announced for whichever guild changed and so carries the id; values A, B and C are
    // announced for the own guild alone and carry just the value.
    case GuildCliValue::STATUS:
        guild->status = value;
        GuildCliBroadcast(UI_MSG_GUILD_STATUS, guildId, value);
        break;
    }
    return true;
}

bool GuildCliSetGuildFaction(uint32_t guildId, uint32_t faction, uint32_t value) {
    GuildCliGuild* guild = GuildCliFindGuild(guildId);
    if (!guild) {
        LogMsg(2, u"Guild: faction for unknown guild %u dropped", guildId);
        return false;
    }
    guild->faction = faction;
    guild->factionValue = value;
    if (guildId == GuildCliCtx().ownGuildId)
        GuildCliBroadcast(UI_MSG_GUILD_FACTION, faction, value);
    return true;
}

// Destroys the records, so pointers handed out by the getters end here; the index goes first
// because it points into them. Alliance entries hold their own copy of the key and are not
// touched.
void GuildCliTableClear() {
    GuildCliContext& ctx = GuildCliCtx();
    ctx.guildsByKey.clear();
    ctx.guilds.clear();
}

const GuildCliGuild* GuildCliGetGuild(uint32_t guildId) {
    return Guild(guildId);
}

// Steps to the next filled slot after *guildId; start with 0. With guilds 2 and 5 the calls give
// 2, then 5, then false, and the last call leaves 5 in place.
bool GuildCliGuildEnum(uint32_t* guildId) {
    const auto& guilds = GuildCliCtx().guilds;
    for (uint32_t id = *guildId + 1; id < guilds.size(); ++id) {
        if (guilds[id]) {
            *guildId = id;
            return true;
        }
    }
    return false;
}

// The text belongs to the record and changes when a new info arrives, so keep a copy rather than
// the pointer.
const char16_t* GuildCliGetGuildName(uint32_t guildId) {
    const GuildCliGuild* guild = Guild(guildId);
    return guild ? guild->name : nullptr;
}

const char16_t* GuildCliGetGuildTag(uint32_t guildId) {
    const GuildCliGuild* guild = Guild(guildId);
    return guild ? guild->tag : nullptr;
}

uint32_t GuildCliGetGuildStatusValue(uint32_t guildId) {
    return Value(guildId, &GuildCliGuild::status, 0);
}

uint32_t GuildCliGetGuildValueA(uint32_t guildId) {
    return Value(guildId, &GuildCliGuild::valueA, 0);
}

uint32_t GuildCliGetGuildValueB(uint32_t guildId) {
    return Value(guildId, &GuildCliGuild::valueB, 0);
}

uint32_t GuildCliGetGuildValueC(uint32_t guildId) {
    return Value(guildId, &GuildCliGuild::valueC, 0);
}

uint32_t GuildCliGetGuildValueD(uint32_t guildId) {
    return Value(guildId, &GuildCliGuild::valueD, GUILD_VALUE_D_DEFAULT);
}

// Either output may be null. An unknown guild gives GUILD_NO_FACTION and 0, so the outputs are
// written in every case.
void GuildCliGetGuildFaction(uint32_t guildId, uint32_t* faction, uint32_t* value) {
    const GuildCliGuild* guild = Guild(guildId);
    if (faction)
        *faction = guild ? guild->faction : GUILD_NO_FACTION;
    if (value)
        *value = guild ? guild->factionValue : 0;
}

// Null means unknown guild or a status below GUILD_CAPE_STATUS, even though the cape was received
// and stored.
const uint32_t* GuildCliGetGuildCape(uint32_t guildId) {
    const GuildCliGuild* guild = Guild(guildId);
    return guild && guild->status >= GUILD_CAPE_STATUS ? guild->cape : nullptr;
}

bool GuildCliIsInAlliance(uint32_t guildId) {
    const GuildCliGuild* guild = Guild(guildId);
    return guild && (guild->flags & GUILD_FLAG_IN_ALLIANCE);
}

// Reports bit 0 of the info message's infoFlags. Short infos can set the flag but not clear it; a
// full info or another key under the id starts it afresh.
bool GuildCliTestGuildFlag2(uint32_t guildId) {
    const GuildCliGuild* guild = Guild(guildId);
    return guild && (guild->flags & GUILD_FLAG_INFO_BIT0);
}

// Finds the record last described with this key, whatever id it has now.
const GuildCliGuild* GuildCliFindGuildByKey(const uint8_t key[GUILD_KEY_BYTES]) {
    const GuildCliContext& ctx = GuildCliCtx();
    auto found = ctx.guildsByKey.find(KeyOf(key));
    return found == ctx.guildsByKey.end() ? nullptr : found->second;
}

uint32_t GuildCliGetMarkedGuildId() {
    return GuildCliCtx().markedGuildId;
}

// Handles an alliance entry from the server; the guild must have been described before, or the
// entry is dropped.
bool GuildCliAllianceReceived(uint32_t guildId, const uint8_t key[GUILD_KEY_BYTES], uint32_t kind,
                              uint32_t value) {
    GuildCliGuild* guild = GuildCliFindGuild(guildId);
    if (!guild) {
        LogMsg(2, u"Guild: %d Rank: %d", int(guildId), int(kind));
        return false;
    }
    // Invitations of kind 0 are withdrawn with their events first, so listeners see them go before
    // the new entry appears.
    if (kind == 2)
        GuildCliInvitationRemoveKind(0, true);
    GuildCliAllianceAdd(guildId, key, kind, value);
    guild->flags |= GUILD_FLAG_IN_ALLIANCE;
    return true;
}

void GuildCliAllianceAdd(uint32_t guildId, const uint8_t key[GUILD_KEY_BYTES], uint32_t kind,
                         uint32_t value) {
    GuildCliContext& ctx = GuildCliCtx();
    auto old = FindListEntry(key);
    if (old != ctx.alliance.end()) {
        // Taken out of the list before the broadcast: listeners find the list without it, while
        // its id and kind stay readable until the end of this block.
        const std::unique_ptr<GuildCliAllianceEntry> gone = std::move(*old);
        ctx.alliance.erase(old);
        GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_REMOVE, gone->guildId);
        if (gone->kind == GUILD_ALLIANCE_LEADER)
            AnnounceOwnEntry();
    }
    auto entry = std::make_unique<GuildCliAllianceEntry>();
    *entry = {guildId, value, kind, {}};
    std::memcpy(entry->key, key, GUILD_KEY_BYTES);
    // The address is kept because the entry is moved into the list below; the heap object itself
    // stays where it is.
    const GuildCliAllianceEntry* made = entry.get();
    // A leader goes to the front, the one place GuildCliGetAllianceLeaderGuildId looks. Receiving
    // 2, then leader 3, then 4 gives the order 3, 2, 4.
    if (kind == GUILD_ALLIANCE_LEADER) {
        // The own entry stands in while no leader is listed, so it is withdrawn from listeners but
        // kept in the context for when the leader goes.
        if (ctx.ownAlliance)
            GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_REMOVE, ctx.ownAlliance->guildId);
        ctx.alliance.insert(ctx.alliance.begin(), std::move(entry));
    } else {
        ctx.alliance.push_back(std::move(entry));
    }
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_ADD, uintptr_t(made));
}

void GuildCliAllianceRemove(const uint8_t key[GUILD_KEY_BYTES]) {
    GuildCliContext& ctx = GuildCliCtx();
    auto byKey = ctx.guildsByKey.find(KeyOf(key));
    // The flag is cleared through the table, even when no entry exists for the key.
    if (byKey != ctx.guildsByKey.end())
        byKey->second->flags &= ~GUILD_FLAG_IN_ALLIANCE;
    const GuildCliAllianceEntry* found = FindEntry(key);
    if (!found)
        return;
    // The own guild leaving ends the alliance as a whole: one clear event replaces an event for
    // each entry, then the own entry is shown alone again.
    if (found->guildId == ctx.ownGuildId) {
        GuildCliAllianceClear(true);
        AnnounceOwnEntry();
        return;
    }
    auto listed = FindListEntry(key);
    if (listed == ctx.alliance.end())
        return; // the own entry of a guild that is no longer the own one stays
    const std::unique_ptr<GuildCliAllianceEntry> gone = std::move(*listed);
    ctx.alliance.erase(listed);
    GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_REMOVE, gone->guildId);
    if (gone->kind == GUILD_ALLIANCE_LEADER)
        AnnounceOwnEntry();
}

// Rebuilds the own entry as a leader of value 0, without any event. Id 0 or a guild not in the
// table leaves no own entry.
void GuildCliAllianceSetOwn(uint32_t guildId) {
    GuildCliContext& ctx = GuildCliCtx();
    ctx.ownAlliance.reset();
    const GuildCliGuild* guild = GuildCliFindGuild(guildId);
    if (!guildId || !guild)
        return;
    ctx.ownAlliance = std::make_unique<GuildCliAllianceEntry>();
    *ctx.ownAlliance = {guildId, 0, GUILD_ALLIANCE_LEADER, {}};
    // The key is copied so the entry can outlive the guild table and be matched to a new id later.
    std::memcpy(ctx.ownAlliance->key, guild->key, GUILD_KEY_BYTES);
}

// Empties the received list only; the own entry stays.
void GuildCliAllianceClear(bool announce) {
    GuildCliCtx().alliance.clear();
    if (announce)
        GuildCliBroadcast(UI_MSG_GUILD_ALLIANCE_CLEAR);
}

// Links an entry to the id its guild has now. An entry kept with id 0 over a lost connection
// becomes 9 once the same key is described under 9; its kind and value are unchanged.
void GuildCliAllianceKeyKnown(const uint8_t key[GUILD_KEY_BYTES], uint32_t guildId) {
    GuildCliAllianceEntry* entry = FindEntry(key);
    if (!entry)
        return;
    entry->guildId = guildId;
    if (GuildCliGuild* guild = GuildCliFindGuild(guildId))
        guild->flags |= GUILD_FLAG_IN_ALLIANCE;
}

uint32_t GuildCliGetAllianceLeaderGuildId() {
    const GuildCliContext& ctx = GuildCliCtx();
    // Checking the front is enough because GuildCliAllianceAdd inserts leaders there; without one,
    // the own guild counts as leading itself.
    if (!ctx.alliance.empty() && ctx.alliance.front()->kind == GUILD_ALLIANCE_LEADER)
        return ctx.alliance.front()->guildId;
    return ctx.ownAlliance ? ctx.ownAlliance->guildId : 0;
}

// A guild without allies leads itself, so its rank leader gets true here as well.
bool GuildCliIsAllianceLeader() {
    const GuildCliContext& ctx = GuildCliCtx();
    return ctx.ownGuildId && ctx.ownRank == GUILD_RANK_LEADER &&
           GuildCliGetAllianceLeaderGuildId() == ctx.ownGuildId;
}

// Pass null to start, then the previous result. The own entry is given only while the list is
// empty, and asking for its successor ends the walk.
const GuildCliAllianceEntry* GuildCliAllianceNext(const GuildCliAllianceEntry* entry) {
    const GuildCliContext& ctx = GuildCliCtx();
    if (!entry)
        return ctx.alliance.empty() ? ctx.ownAlliance.get() : ctx.alliance.front().get();
    // Writing the bound as i + 1 keeps an empty list from underflowing and makes the last entry
    // fall through to null.
    for (size_t i = 0; i + 1 < ctx.alliance.size(); ++i) {
        if (ctx.alliance[i].get() == entry)
            return ctx.alliance[i + 1].get();
    }
    return nullptr;
}

const uint8_t* GuildCliAllianceGetKey(uint32_t guildId) {
    const GuildCliAllianceEntry* entry = FindEntryById(guildId);
    return entry ? entry->key : nullptr;
}

uint32_t GuildCliAllianceGetKind(uint32_t guildId) {
    const GuildCliAllianceEntry* entry = FindEntryById(guildId);
    return entry ? entry->kind : 0;
}

void GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* value) {
    const GuildCliContext& ctx = GuildCliCtx();
    uint32_t f = GUILD_NO_FACTION;
    uint32_t v = 0;
    // Alone, the guild's own faction and value are reported without looking at any kind.
    if (ctx.alliance.empty()) {
        if (const GuildCliGuild* own =
                ctx.ownAlliance ? GuildCliFindGuild(ctx.ownAlliance->guildId) : nullptr) {
            f = own->faction;
            v = own->factionValue;
        }
    } else if (const GuildCliGuild* head = GuildCliFindGuild(ctx.alliance.front()->guildId)) {
        f = head->faction;
        for (const auto& entry : ctx.alliance) {
            const GuildCliGuild* guild = GuildCliFindGuild(entry->guildId);
            // Only entries above kind 1 with the head's faction add up. With a leader of faction 1
            // worth 30, a kind 2 guild of faction 1 worth 20 and one of faction 2 worth 40, the
            // sum is 50.
            if (entry->kind > 1 && guild && guild->faction == f)
                v += guild->factionValue;
        }
    }
    if (faction)
        *faction = f;
    if (value)
        *value = v;
}
