// One rank of the roster: a collapsible header that counts the rank's members, the members in
// the roster's order and, for pending invitations and guests, an invite box and a hint. Ranks
// 1-5 remember their collapse state across windows; the others' category keeps none.
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildconst.h"
#include "hv/ui/game/guild/guildcontext.h"
#include "hv/ui/game/guild/guildint.h"

namespace {

// Runs one category frame of the roster list: messages arrive at GuildMemberCategoryProc, which
// calls the matching method of the frame's GuildMemberCategory. Add, Remove and Update change the
// entry list and two running counts together, and Header turns the counts into text. Whether a
// member counts as online is asked of its entry, before and after a change, so that the counts
// follow what the rows show. After a series of quiet adds the header message must follow, or the
// header keeps its old numbers.
constexpr uint32_t MEMBER_CATEGORY_TEXT_COUNTED = 35880; // {10: header, 1: online, 2: total}
// For invitations, whose rows show no status and so give no online count.
constexpr uint32_t TEXT_COUNTED_ONE = 33692;             // {10: header, 1: total}

// A kind outside 1 to 5 yields GUILD_TEXT_NONE, which Header shows without counts.
uint32_t MemberCategoryHeaderText(uint32_t kind) {
    switch (kind) {
    case 5:
        return 36697;
    case 4:
        return 36699;
    case 3:
        return 36696;
    case 1:
        return 35881;
    case 2:
        return 36692;
    default:
        return GUILD_TEXT_NONE;
    }
}

// Chooses the hint from the player's own rank and, for guests, the guild's status. The result is
// right only for the moment, so Extras asks again on rank and status events. Observers and the
// other kinds get 0, no hint.
uint32_t MemberCategoryHintText(uint32_t kind) {
    if (MissionCliIsObserver())
        return 0;
    const uint32_t rank = GuildCliGetOwnRank();
    if (kind == RANK_INVITED)
        return rank < OFFICER_RANK ? 36693 : 516;
    if (kind == RANK_GUEST) {
        // Rank decides first: up to rank 3 the guild's status makes no difference to the text.
        if (rank <= 3)
            return 36694;
        return GuildCliGetGuildStatusValue(0) < GUILD_HALL_STATUS ? 36695 : 515;
    }
    return 0;
}

// The invite box's type, or GUILD_INVITE_TYPES when the category has none.
uint32_t MemberCategoryInviteType(uint32_t kind) {
    if (MissionCliIsObserver())
        return GUILD_INVITE_TYPES;
    const uint32_t rank = GuildCliGetOwnRank();
    // Rank 4 and up get the box for members; at rank 3 the category has none.
    if (kind == RANK_INVITED && rank > 3)
        return GUILD_INVITE_TYPE_MEMBER;
    // Guests need the guild's status as well as the rank: a value of 39 gives no box, 40 does.
    if (kind == RANK_GUEST && rank >= OFFICER_RANK && GuildCliGetGuildStatusValue(0) > 39)
        return GUILD_INVITE_TYPE_GUEST;
    return GUILD_INVITE_TYPES;
}

// An entry's child code is the member's slot, because Add creates it under that code; the frames
// can therefore be compared as members.
int ByMemberOrder(uint32_t itemA, uint32_t itemB) {
    return GuildMemberCompare(FrameGetChildCode(itemA), FrameGetChildCode(itemB), TimeGetMs());
}

// Asks the row itself; a row that gives no answer counts as offline.
uint32_t Online(uint32_t entry) {
    uint32_t online = 0;
    FrameSendMsg(entry, GUILD_MEMBER_MSG_ONLINE, nullptr, &online);
    return online;
}

// The counts must match the entries in the list, with the online count never above the total, so
// entries are added and removed through these methods only.
class GuildMemberCategory : public GuildCategory {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The parameter is the kind itself, not a pointer, and 0 is no kind.
        ASSERTMSG(msg->createParam, "msg.createParam");
        m_kind = uint32_t(msg->createParam);
        // The kind is set before this, as the texts and CollapseMask read it, and the body has to
        // exist before Header and Extras write into it.
        MakeBody(MemberCategoryHeaderText(m_kind), ByMemberOrder);
        Header();
        Extras();
        // Only these two kinds have a hint and an invite box that change with rank or status.
        if (m_kind == RANK_INVITED || m_kind == RANK_GUEST) {
            FrameRegisterMsg(m_frameId, UI_MSG_GUILD_RANK);
            FrameRegisterMsg(m_frameId, UI_MSG_GUILD_STATUS);
        }
    }

    // Adding a slot that is already listed does nothing, so a repeated event can't count a member
    // twice. Without the header flag the caller has to renew the header later.
    void Add(const GuildCliMember& member, bool header) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        if (!entries || FrameGetChild(entries, member.slot)) // the list's items by their codes
            return;
        const uint32_t entry = CtlFrameListAddItem(entries, 0, member.slot, GuildMemberProc,
                                                   reinterpret_cast<uintptr_t>(&member));
        ++m_countTotal;
        // Counted by what the entry shows: an invitation's row shows no status, so its online
        // value must not count, or its removal could never take it back.
        if (entry && Online(entry))
            ++m_countOnline;
        if (header)
            Header();
    }
    // Returns false when the slot is not in this category; the member list relies on that to go on
    // to the next one.
    bool Remove(uint32_t slot) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        const uint32_t entry = entries ? CtlFrameListGetItemFrameId(entries, slot) : 0;
        if (!entry)
            return false;
        // Asked before the removal, since afterwards there is no entry left to answer.
        const uint32_t online = Online(entry);
        CtlFrameListRemoveItem(entries, slot);
        if (online) {
            ASSERTMSG(m_countOnline, "m_countOnline");
            --m_countOnline;
        }
        ASSERTMSG(m_countTotal, "m_countTotal");
        --m_countTotal;
        Header();
        return true;
    }
    // Returns false when the member has no entry here, which tells the member list that the rank
    // has changed and the member must move.
    bool Update(const GuildCliMember& member) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        const uint32_t entry = entries ? CtlFrameListGetItemFrameId(entries, member.slot) : 0;
        if (!entry)
            return false;
        // Has to be read before the new data is set. If 3 of 5 are online and one logs off, before
        // and after differ and the header goes to 2 of 5; if both are equal, the count stays.
        const bool before = Online(entry) != 0;
        FrameSendMsg(entry, GUILD_MEMBER_MSG_SET, &member, nullptr);
        // Name, status or age may have changed, and each of them affects the place in the order.
        CtlFrameListResortItem(entries, member.slot);
        const bool after = Online(entry) != 0;
        if (before && !after)
            --m_countOnline;
        else if (!before && after)
            ++m_countOnline;
        ASSERTMSG(m_countOnline <= m_countTotal, "m_countOnline <= m_countTotal");
        Header();
        return true;
    }
    // Passes the time, carried in the pointer value, to each entry so that it can renew its age
    // text.
    void Tick(uint32_t tick) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        for (uint32_t entry = entries ? FrameGetRelation(entries, FRAME_REL_FIRST_CHILD, 0) : 0;
             entry; entry = FrameGetRelation(entries, FRAME_REL_NEXT, entry))
            FrameSendMsg(entry, GUILD_MEMBER_MSG_TICK,
                         reinterpret_cast<const void*>(uintptr_t(tick)), nullptr);
    }
    void Header() {
        const uint32_t text = MemberCategoryHeaderText(m_kind);
        const std::u16string name = TextEncode(text);
        // An empty category, the leader's and one without a text show the bare name. Others add
        // numbers: two members online out of five pass 2 and 5, in that order.
        if (!m_countTotal || m_kind == GUILD_RANK_LEADER || text == GUILD_TEXT_NONE)
            SetHeader(name.c_str());
        else if (m_kind == RANK_INVITED)
            SetHeader(TextEncodeParams(TEXT_COUNTED_ONE, TEXT_PARAM_CODED1, name.c_str(),
                                       TEXT_PARAM_NUM1, m_countTotal, 0));
        else
            SetHeader(TextEncodeParams(MEMBER_CATEGORY_TEXT_COUNTED, TEXT_PARAM_CODED1,
                                       name.c_str(), TEXT_PARAM_NUM1, m_countOnline,
                                       TEXT_PARAM_NUM1 + 1, m_countTotal, 0));
    }
    // Worked out anew from the current rank and status on each call; for other kinds it does
    // nothing.
    void Extras() {
        if (m_kind == RANK_INVITED || m_kind == RANK_GUEST)
            SetExtras(MemberCategoryHintText(m_kind), MemberCategoryInviteType(m_kind));
    }
    GuildCategoryCounts Counts() const { return {m_countTotal, m_countOnline}; }

protected:
    // Gives the place where the collapse state is kept, so that it can be changed directly in the
    // shared context. Null means that nothing is remembered, either for this kind or because there
    // is no context.
    uint32_t* CollapseMask() override {
        if (!GuildDecodeKind(m_kind, GUILD_MEMBER_KINDS_REMEMBERED) || !GuildContextExists())
            return nullptr;
        return &GuildContextGet()->collapsedMemberCategories;
    }

private:
    // Changes in Add and Remove alone; an update leaves it as it is.
    uint32_t m_countTotal = 0;
    uint32_t m_countOnline = 0;
};

// Senders that don't want the answer may pass no output.
void MemberCategoryPut(void* out, uint32_t value) {
    if (out)
        *static_cast<uint32_t*>(out) = value;
}

} // namespace

uint32_t GuildMemberCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // May be null, which is why the cases below check it before use.
    GuildMemberCategory* category = GuildInstance<GuildMemberCategory>(hdr);
    const auto* member = static_cast<const GuildCliMember*>(arg);
    // For removal and tick the argument is a number, a slot or a time, and not a member's address.
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (hdr->msgId) {
    case UI_MSG_GUILD_RANK:
    case UI_MSG_GUILD_STATUS:
        if (category)
            category->Extras();
        return 0;
    case GUILD_MEMBERCAT_MSG_CLEAR_SELECTION:
        if (category)
            category->ClearEntrySelection();
        return 1;
    case GUILD_MEMBERCAT_MSG_IS_EMPTY:
        ASSERTMSG(out, "isEmpty");
        // Without an instance the category counts as empty.
        MemberCategoryPut(out, category ? category->Empty() : 1);
        return 1;
    case GUILD_MEMBERCAT_MSG_ADD:
    case GUILD_MEMBERCAT_MSG_ADD_QUIET:
        if (category && member)
            category->Add(*member, hdr->msgId == GUILD_MEMBERCAT_MSG_ADD);
        return 1;
    case GUILD_MEMBERCAT_MSG_HEADER:
        if (category)
            category->Header();
        return 1;
    case GUILD_MEMBERCAT_MSG_REMOVE:
        MemberCategoryPut(out, category && category->Remove(value));
        return 1;
    case GUILD_MEMBERCAT_MSG_UPDATE:
        MemberCategoryPut(out, category && member && category->Update(*member));
        return 1;
    case GUILD_MEMBERCAT_MSG_SELECT_FIRST:
        MemberCategoryPut(out, category ? category->SelectFirst() : 0);
        return 1;
    case GUILD_MEMBERCAT_MSG_TICK:
        if (category)
            category->Tick(value);
        return 1;
    case GUILD_MEMBERCAT_MSG_COUNTS:
        if (category && out)
            *static_cast<GuildCategoryCounts*>(out) = category->Counts();
        return 1;
    default:
        return UiCtlInstanceProc<GuildMemberCategory>(hdr, arg, out);
    }
}
