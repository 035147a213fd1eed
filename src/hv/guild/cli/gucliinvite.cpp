// The invitations the player or the guild holds, in a slot array whose slot 0 is never used:
// the guild window names an invitation by its slot, so a freed slot is reused last-freed
// first.
#include "hv/guild/cli/gucliint.h"

#include <cstring>

namespace {

// Slot 0, a slot past the array's end and a freed slot give null alike, so the getters below can
// take whatever slot number the window hands them.
GuildCliInvitation* Invitation(uint32_t slot) {
    const GuildCliContext& ctx = GuildCliCtx();
    return slot && slot < ctx.invitations.size() ? ctx.invitations[slot].get() : nullptr;
}

// The slot must be occupied: the kind is read from the entry to fix its count before the entry is
// freed. The array keeps its size, so a loop over the slots can go on after a drop. The message
// carries the slot number, as the entry no longer exists by then.
void Drop(uint32_t slot, bool announce) {
    GuildCliContext& ctx = GuildCliCtx();
    --ctx.invitationCounts[ctx.invitations[slot]->kind];
    ctx.invitations[slot].reset();
    ctx.freeInvitationSlots.push_back(slot);
    if (announce)
        GuildCliBroadcast(UI_MSG_GUILD_INVITATION_REMOVE, slot);
}

} // namespace

uint32_t GuildCliInvitationReceived(const GuildCliInvitation& received) {
    // The kind indexes invitationCounts, so it is bounded before anything is stored.
    if (received.kind >= GUILD_INVITATION_KINDS)
        return 0;
    GuildCliContext& ctx = GuildCliCtx();
    auto invitation = std::make_unique<GuildCliInvitation>(received);
    invitation->time = GuildCliNowMs();
    // With no freed slot the new one goes at the end: an array of size 3 holds slots 0 to 2, and
    // the entry added below makes index 3 valid.
    uint32_t slot = uint32_t(ctx.invitations.size());
    if (!ctx.freeInvitationSlots.empty()) {
        slot = ctx.freeInvitationSlots.back();
        ctx.freeInvitationSlots.pop_back();
    } else {
        ctx.invitations.emplace_back();
    }
    // The slot and time of the stored copy are set here, whatever the received record had in them.
    invitation->slot = slot;
    ctx.invitations[slot] = std::move(invitation);
    ++ctx.invitationCounts[received.kind];
    // Sent once the count and the array agree, so a listener that asks back sees the new
    // invitation. The context still owns the record it points to.
    GuildCliBroadcast(UI_MSG_GUILD_INVITATION_ADD, uintptr_t(ctx.invitations[slot].get()));
    return slot;
}

// Time and slot are left to GuildCliInvitationReceived, which also refuses an unknown kind with 0.
uint32_t GuildCliInvitationAdd(uint32_t kind, const uint8_t key[GUILD_KEY_BYTES]) {
    GuildCliInvitation invitation{};
    invitation.kind = kind;
    std::memcpy(invitation.key, key, GUILD_KEY_BYTES);
    return GuildCliInvitationReceived(invitation);
}

void GuildCliInvitationRemove(uint32_t slot) {
    if (Invitation(slot))
        Drop(slot, true);
}

// Key and kind must both match. The search goes by slot, not by age, and stops at the first match,
// so a second invitation with the same key and kind stays.
void GuildCliInvitationRemoveByKey(const uint8_t key[GUILD_KEY_BYTES], uint32_t kind) {
    const GuildCliContext& ctx = GuildCliCtx();
    for (uint32_t slot = 1; slot < ctx.invitations.size(); ++slot) {
        const GuildCliInvitation* invitation = ctx.invitations[slot].get();
        if (invitation && invitation->kind == kind &&
            !std::memcmp(invitation->key, key, GUILD_KEY_BYTES))
            return Drop(slot, true);
    }
}

// Slots are freed in rising order, so the highest is reused first: after dropping 1, 2 and 3, the
// next invitation takes 3.
void GuildCliInvitationRemoveKind(uint32_t kind, bool announce) {
    const GuildCliContext& ctx = GuildCliCtx();
    for (uint32_t slot = 1; slot < ctx.invitations.size(); ++slot) {
        if (ctx.invitations[slot] && ctx.invitations[slot]->kind == kind)
            Drop(slot, announce);
    }
}

uint32_t GuildCliGetInvitationCount(uint32_t kind) {
    return kind < GUILD_INVITATION_KINDS ? GuildCliCtx().invitationCounts[kind] : 0;
}

const GuildCliInvitation* GuildCliGetInvitation(uint32_t slot) {
    return Invitation(slot);
}

const uint8_t* GuildCliGetInvitationKey(uint32_t slot) {
    const GuildCliInvitation* invitation = Invitation(slot);
    return invitation ? invitation->key : nullptr;
}

uint32_t GuildCliGetInvitationKind(uint32_t slot) {
    const GuildCliInvitation* invitation = Invitation(slot);
    // The value one past the last kind means no invitation, so it cannot be mistaken for a real
    // kind.
    return invitation ? invitation->kind : GUILD_INVITATION_KINDS;
}

// Start with *slot at 0, which the walk steps over. At the end it returns false and leaves *slot
// as it was.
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
