// The guild client's state inside the module: the steps the guild channel's handlers run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hv/guild/cli/gucliapi.h"

struct GuildCliInvitation {
    uint32_t kind = 0; // 0-2
    uint8_t key[GUILD_KEY_BYTES] = {};
};

struct GuildCliContext {
    uint32_t ownGuildId = 0;
    uint8_t ownKey[GUILD_KEY_BYTES] = {};
    uint32_t ownRank = 0;
    uint32_t joinValue = 0;
    // Slot 0 is never used; freed slots are taken again last-freed first.
    std::vector<std::unique_ptr<GuildCliInvitation>> invitations{1};
    std::vector<uint32_t> freeInvitationSlots;
    uint32_t invitationCounts[GUILD_INVITATION_KINDS] = {};
};

// clang-format off
GuildCliContext& GuildCliCtx();
void     GuildCliSetOwnGuild(uint32_t guildId, const uint8_t key[GUILD_KEY_BYTES], uint32_t rank);
uint32_t GuildCliInvitationAdd(uint32_t kind, const uint8_t key[GUILD_KEY_BYTES]); // its slot; 0: kind refused
void     GuildCliInvitationRemove(uint32_t slot);
void     GuildCliContextClear();
void     GuildCliBroadcast(uint32_t msg, uintptr_t a = 0, uintptr_t b = 0);
// clang-format on
