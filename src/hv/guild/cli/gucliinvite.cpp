// The invitations the player or the guild holds, in a slot array whose slot 0 is never used:
// the guild window names an invitation by its slot, so a freed slot is reused last-freed
// first.
#include "hv/guild/cli/gucliint.h"

uint32_t GuildCliInvitationAdd(uint32_t kind, const uint8_t key[GUILD_KEY_BYTES]) {
    if (kind >= GUILD_INVITATION_KINDS)
        return 0;
    GuildCliContext& ctx = GuildCliCtx();
    auto invitation = std::make_unique<GuildCliInvitation>();
    invitation->kind = kind;
    for (uint32_t i = 0; i < GUILD_KEY_BYTES; ++i)
        invitation->key[i] = key[i];
    uint32_t slot = uint32_t(ctx.invitations.size());
    if (!ctx.freeInvitationSlots.empty()) {
        slot = ctx.freeInvitationSlots.back();
        ctx.freeInvitationSlots.pop_back();
    } else {
        ctx.invitations.emplace_back();
    }
    ctx.invitations[slot] = std::move(invitation);
    ++ctx.invitationCounts[kind];
    GuildCliBroadcast(UI_MSG_GUILD_INVITATION_ADD, uintptr_t(ctx.invitations[slot].get()));
    return slot;
}

void GuildCliInvitationRemove(uint32_t slot) {
    GuildCliContext& ctx = GuildCliCtx();
    if (!slot || slot >= ctx.invitations.size() || !ctx.invitations[slot])
        return;
    --ctx.invitationCounts[ctx.invitations[slot]->kind];
    ctx.invitations[slot].reset();
    ctx.freeInvitationSlots.push_back(slot);
    GuildCliBroadcast(UI_MSG_GUILD_INVITATION_REMOVE, slot);
}

uint32_t GuildCliGetInvitationCount(uint32_t kind) {
    return kind < GUILD_INVITATION_KINDS ? GuildCliCtx().invitationCounts[kind] : 0;
}

namespace {

const GuildCliInvitation* Invitation(uint32_t slot) {
    const GuildCliContext& ctx = GuildCliCtx();
    return slot && slot < ctx.invitations.size() ? ctx.invitations[slot].get() : nullptr;
}

} // namespace

const uint8_t* GuildCliGetInvitationKey(uint32_t slot) {
    const GuildCliInvitation* invitation = Invitation(slot);
    return invitation ? invitation->key : nullptr;
}

uint32_t GuildCliGetInvitationKind(uint32_t slot) {
    const GuildCliInvitation* invitation = Invitation(slot);
    return invitation ? invitation->kind : GUILD_INVITATION_KINDS;
}

bool GuildCliNextInvitation(uint32_t* slot) {
    const GuildCliContext& ctx = GuildCliCtx();
    for (uint32_t next = *slot + 1; next < ctx.invitations.size(); ++next) {
        if (ctx.invitations[next]) {
            *slot = next;
            return true;
        }
    }
    return false;
}
