// The guild client's state inside the module, and the steps the guild channel's handlers
// run. Every value here came from the server: the steps bound ids and ranks and drop what
// names a guild or member they do not know, with a log line, instead of trusting it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "hv/guild/cli/gucliapi.h"

using GuildKey = std::array<uint8_t, GUILD_KEY_BYTES>;

struct GuildKeyHash {
    size_t operator()(const GuildKey& key) const;
};

struct GuildCliMemberUpdate {
    uint32_t flags = 0; // GUILD_UPDATE_...
    char16_t displayName[GUILD_MEMBER_NAME_CHARS] = {};
    char16_t text[GUILD_TEXT_CHARS] = {};
    uint32_t valueA = 0;
    uint32_t rank = 0;
    uint32_t valueC = 0;
};
constexpr uint32_t GUILD_UPDATE_DISPLAY_NAME = 1;
constexpr uint32_t GUILD_UPDATE_TEXT = 2;
constexpr uint32_t GUILD_UPDATE_VALUES = 4;
constexpr uint32_t GUILD_UPDATE_RANK = 8;

struct GuildCliContext {
    // The own entry is made by the own-guild message and is never in the list; the list
    // holds the leader (kind 3) first.
    std::unique_ptr<GuildCliAllianceEntry> ownAlliance;
    std::vector<std::unique_ptr<GuildCliAllianceEntry>> alliance;
    char16_t characterName[GUILD_MEMBER_NAME_CHARS] = {};
    bool ready = false;
    uint32_t ownGuildId = 0;
    uint8_t ownKey[GUILD_KEY_BYTES] = {};
    uint32_t hallMission = GUILD_NO_HALL;
    char16_t motd[GUILD_MOTD_CHARS] = {};
    char16_t motdAuthor[GUILD_MEMBER_NAME_CHARS] = {};
    uint32_t ownRank = 0;
    uint32_t joinValue = 0;
    std::vector<GuildCliLocationGuild> locations;
    bool locationsComplete = true;
    uint32_t locationListValue = 0;
    std::vector<std::unique_ptr<GuildCliHistoryEvent>> history;
    uint32_t markedGuildId = 0;
    std::vector<std::unique_ptr<GuildCliGuild>> guilds; // by guild id
    std::unordered_map<GuildKey, GuildCliGuild*, GuildKeyHash> guildsByKey;
    // Slot 0 is never used; freed slots are taken again last-freed first.
    std::vector<std::unique_ptr<GuildCliInvitation>> invitations{1};
    std::vector<uint32_t> freeInvitationSlots;
    uint32_t invitationCounts[GUILD_INVITATION_KINDS] = {};
    std::vector<std::unique_ptr<GuildCliMember>> members{1};
    std::vector<uint32_t> freeMemberSlots;
    uint32_t memberCount = 0;
    uint32_t rankCounts[GUILD_RANKS] = {};
    std::unordered_map<std::u16string, uint32_t> membersByName; // member name -> slot
    std::unique_ptr<GuildCliMemberUpdate> memberUpdate;
};

// A guild info message (287 or, with full set, 288).
struct GuildCliGuildInfo {
    uint32_t guildId = 0;
    uint8_t key[GUILD_KEY_BYTES] = {};
    const char16_t* name = u"";
    const char16_t* tag = u"";
    uint32_t status = 0;
    uint32_t cape[GUILD_CAPE_WORDS] = {};
    uint32_t faction = 0;
    uint32_t factionValue = 0;
    uint32_t infoFlags = 0; // bit 0 and bit 1 of the message's last field
    bool full = false;      // 288: values A-D below and the flags word restarts at 2
    uint32_t valueA = 0, valueB = 0, valueC = 0, valueD = 0;
};

// A roster add (294).
struct GuildCliMemberInfo {
    const char16_t* memberName = u"";
    const char16_t* displayName = u""; // empty: the member name
    const char16_t* secondName = u"";
    const char16_t* text = u"";
    uint32_t valueA = 0, valueB = 0, valueC = 0;
    uint32_t rank = 0;
};

// Guild values the server sets one at a time (285, 292, 293, 303).
enum class GuildCliValue : uint32_t { A, B, C, STATUS };

// clang-format off
GuildCliContext& GuildCliCtx();
void     GuildCliBroadcast(uint32_t msg, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0);
uint32_t GuildCliNowMs();
void     GuildCliCopyText(char16_t* dest, const char16_t* source, unsigned chars); // null: empty
void     GuildCliSetOwnGuild(uint32_t guildId, const uint8_t key[GUILD_KEY_BYTES], uint32_t rank);
void     GuildCliContextClear();

// Own guild and its life.
bool     GuildCliJoined(uint32_t guildId, const uint8_t key[GUILD_KEY_BYTES], uint32_t rank,
                        const char16_t* characterName);           // 279; false: unknown guild
void     GuildCliLeft(const char16_t* characterName);               // 280
void     GuildCliGuildReset();                                      // 304
void     GuildCliSetReady();                                        // 283
void     GuildCliSetOwnRank(uint32_t rank);                         // 284
void     GuildCliSetHallMission(uint32_t missionId);                // 301
void     GuildCliMotdReceived(const char16_t* text, const char16_t* author); // 302
void     GuildCliSetJoinValue(uint32_t value);                      // 306

// The guild table.
GuildCliGuild* GuildCliFindGuild(uint32_t guildId);                 // null: unknown
void     GuildCliGuildInfoReceived(const GuildCliGuildInfo& info);  // 287, 288
bool     GuildCliSetGuildValue(uint32_t guildId, GuildCliValue which, uint32_t value); // false: unknown guild
bool     GuildCliSetGuildFaction(uint32_t guildId, uint32_t faction, uint32_t value); // 289
void     GuildCliTableClear();

// The alliance.
bool     GuildCliAllianceReceived(uint32_t guildId, const uint8_t key[GUILD_KEY_BYTES],
                                  uint32_t kind, uint32_t value);   // 277; false: unknown guild
void     GuildCliAllianceAdd(uint32_t guildId, const uint8_t key[GUILD_KEY_BYTES], uint32_t kind,
                             uint32_t value);
void     GuildCliAllianceRemove(const uint8_t key[GUILD_KEY_BYTES]); // 278
void     GuildCliAllianceSetOwn(uint32_t guildId);                   // the own entry remade
void     GuildCliAllianceClear(bool announce);                       // every list entry gone
void     GuildCliAllianceKeyKnown(const uint8_t key[GUILD_KEY_BYTES], uint32_t guildId);

// Location guilds (281, 282) and history (286).
void     GuildCliLocationAdd(const GuildCliLocationGuild& entry);
void     GuildCliLocationsComplete(uint32_t listValue);
void     GuildCliHistoryAdd(uint32_t value, const char16_t* text);

// Invitations (290, 291).
uint32_t GuildCliInvitationAdd(uint32_t kind, const uint8_t key[GUILD_KEY_BYTES]); // its slot; 0: kind refused
uint32_t GuildCliInvitationReceived(const GuildCliInvitation& invitation); // its slot; 0: kind refused
void     GuildCliInvitationRemove(uint32_t slot);
void     GuildCliInvitationRemoveByKey(const uint8_t key[GUILD_KEY_BYTES], uint32_t kind); // first match
void     GuildCliInvitationRemoveKind(uint32_t kind, bool announce);

// The roster (294-300).
uint32_t GuildCliMemberAdd(const GuildCliMemberInfo& info);        // its slot
void     GuildCliMemberRemove(const char16_t* memberName);          // nothing when unknown
GuildCliMemberUpdate& GuildCliStagedUpdate();                        // made when none is staged
void     GuildCliMemberApplyUpdate(const char16_t* memberName);     // 297
void     GuildCliRosterClear();
// Tests.
void     GuildCliSetClockForTest(uint32_t (*clock)()); // null: the ms clock
// clang-format on
