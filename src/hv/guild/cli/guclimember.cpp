// The own guild's roster: members in a slot array whose slot 0 is never used (freed slots
// reused last-freed first), found by member name, and the member update the server stages
// part by part before naming the member it is for.
#include "base/rtl/log.h"
#include "hv/guild/cli/gucliint.h"

#include <cstring>

namespace {

// A rank past the table counts as rank 0. Both places that store a rank go through here, which
// keeps every index into rankCounts in range.
uint32_t Rank(uint32_t rank) {
    return rank < GUILD_RANKS ? rank : 0;
}

// Returns 0 for an unknown name, which no member's slot can be. A null name is looked up as the
// empty name.
uint32_t FindSlot(const char16_t* memberName) {
    const GuildCliContext& ctx = GuildCliCtx();
    auto found = ctx.membersByName.find(memberName ? memberName : u"");
    return found == ctx.membersByName.end() ? 0 : found->second;
}

} // namespace

uint32_t GuildCliMemberAdd(const GuildCliMemberInfo& info) {
    // A member of the same name goes first, so names stay unique. Its slot is then the last one
    // freed and is taken again below, so the new entry keeps the old slot, and listeners see a
    // remove followed by an add.
    GuildCliMemberRemove(info.memberName);
    GuildCliContext& ctx = GuildCliCtx();
    auto member = std::make_unique<GuildCliMember>();
    GuildCliCopyText(member->memberName, info.memberName, GUILD_MEMBER_NAME_CHARS);
    const bool hasDisplay = info.displayName && info.displayName[0];
    GuildCliCopyText(member->displayName, hasDisplay ? info.displayName : info.memberName,
                     GUILD_MEMBER_NAME_CHARS);
    GuildCliCopyText(member->secondName, info.secondName, GUILD_MEMBER_NAME_CHARS);
    GuildCliCopyText(member->text, info.text, GUILD_TEXT_CHARS);
    member->valueA = info.valueA;
    member->valueB = info.valueB;
    member->valueC = info.valueC;
    member->rank = Rank(info.rank);
    member->time = GuildCliNowMs();
    uint32_t slot = uint32_t(ctx.members.size());
    if (!ctx.freeMemberSlots.empty()) {
        slot = ctx.freeMemberSlots.back();
        ctx.freeMemberSlots.pop_back();
    } else {
        ctx.members.emplace_back();
    }
    member->slot = slot;
    // The key is the text stored in the member, the same text GuildCliMemberRemove erases by. This
    // and the counts read the member, so they come before it is moved into the array.
    ctx.membersByName[member->memberName] = slot;
    ++ctx.memberCount;
    ++ctx.rankCounts[member->rank];
    ctx.members[slot] = std::move(member);
    GuildCliBroadcast(UI_MSG_GUILD_MEMBER_ADD, uintptr_t(ctx.members[slot].get()));
    return slot;
}

void GuildCliMemberRemove(const char16_t* memberName) {
    const uint32_t slot = FindSlot(memberName);
    if (!slot)
        return;
    GuildCliContext& ctx = GuildCliCtx();
    // The record is kept alive to the end of the function, because its name and rank are still
    // needed to undo the index and the rank count. The slot is already empty when the message goes
    // out.
    const std::unique_ptr<GuildCliMember> gone = std::move(ctx.members[slot]);
    ctx.membersByName.erase(gone->memberName);
    ctx.freeMemberSlots.push_back(slot);
    --ctx.memberCount;
    --ctx.rankCounts[gone->rank];
    GuildCliBroadcast(UI_MSG_GUILD_MEMBER_REMOVE, slot);
}

// Message handlers fill the same record part by part and set a flag for each part given. The
// reference holds until the update is applied to a known member or the roster is cleared.
GuildCliMemberUpdate& GuildCliStagedUpdate() {
    GuildCliContext& ctx = GuildCliCtx();
    if (!ctx.memberUpdate)
        ctx.memberUpdate = std::make_unique<GuildCliMemberUpdate>();
    return *ctx.memberUpdate;
}

void GuildCliMemberApplyUpdate(const char16_t* memberName) {
    const uint32_t slot = FindSlot(memberName);
    if (!slot)
        return; // the staged update waits for a member the roster knows
    GuildCliContext& ctx = GuildCliCtx();
    if (!ctx.memberUpdate) {
        LogMsg(2, u"Guild: update for %s without its parts", ctx.members[slot]->memberName);
        return;
    }
    // Taking the update out leaves nothing staged, so the next part from the server starts a new
    // record with no flags set.
    const std::unique_ptr<GuildCliMemberUpdate> update = std::move(ctx.memberUpdate);
    GuildCliMember& member = *ctx.members[slot];
    // Listeners get the time and value C from before the update. Without GUILD_UPDATE_VALUES these
    // equal the current ones.
    const uint32_t previousTime = member.time;
    const uint32_t previousValueC = member.valueC;
    if (update->flags & GUILD_UPDATE_DISPLAY_NAME)
        GuildCliCopyText(member.displayName, update->displayName, GUILD_MEMBER_NAME_CHARS);
    if (update->flags & GUILD_UPDATE_TEXT)
        GuildCliCopyText(member.text, update->text, GUILD_TEXT_CHARS);
    if (update->flags & GUILD_UPDATE_VALUES) {
        member.valueA = update->valueA;
        member.valueC = update->valueC;
        // A change of name, text or rank alone does not renew the time.
        member.time = GuildCliNowMs();
    }
    if (update->flags & GUILD_UPDATE_RANK) {
        // The old rank's count goes down before the rank is overwritten: from rank 2 to 4, count 2
        // loses one and count 4 gains one.
        --ctx.rankCounts[member.rank];
        member.rank = Rank(update->rank);
        ++ctx.rankCounts[member.rank];
    }
    GuildCliBroadcast(UI_MSG_GUILD_MEMBER_UPDATE, uintptr_t(&member), previousTime, previousValueC);
}

// Sends no message. Slot 0 stays in place so that the next member gets slot 1, and the free list
// must go as well, since its slots lie past the shortened array.
void GuildCliRosterClear() {
    GuildCliContext& ctx = GuildCliCtx();
    ctx.members.resize(1);
    ctx.members[0].reset();
    ctx.freeMemberSlots.clear();
    ctx.memberCount = 0;
    std::memset(ctx.rankCounts, 0, sizeof(ctx.rankCounts));
    ctx.membersByName.clear();
    ctx.memberUpdate.reset();
}

const GuildCliMember* GuildCliGetMember(uint32_t slot) {
    const GuildCliContext& ctx = GuildCliCtx();
    return slot && slot < ctx.members.size() ? ctx.members[slot].get() : nullptr;
}

// Walks in slot order from *slot at 0 and skips freed slots. At the end it returns null and leaves
// *slot alone. The roster keeps ownership of the member.
const GuildCliMember* GuildCliNextMember(uint32_t* slot) {
    const GuildCliContext& ctx = GuildCliCtx();
    for (uint32_t next = *slot + 1; next < ctx.members.size(); ++next) {
        if (ctx.members[next]) {
            *slot = next;
            return ctx.members[next].get();
        }
    }
    return nullptr;
}

uint32_t GuildCliGetMemberCount() {
    return GuildCliCtx().memberCount;
}

// Ranks 3, 4 and 5 count as officers. The sum relies on rankCounts being kept up by add, remove
// and update, not on a walk of the roster.
uint32_t GuildCliGetOfficerCount() {
    const GuildCliContext& ctx = GuildCliCtx();
    return ctx.rankCounts[3] + ctx.rankCounts[4] + ctx.rankCounts[5];
}
