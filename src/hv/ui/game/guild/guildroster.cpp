// The roster page: the guild's members grouped by rank beside the guild's cape. The page is
// built from the guild client and afterwards follows the member events; a 60-second timer
// refreshes the offline ages every entry shows.
#include <algorithm>
#include <string_view>
#include <vector>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildconst.h"
#include "hv/ui/game/guild/guildint.h"
#include "hv/ui/uitabard.h"

namespace {

// Builds the roster page and keeps it current. On creation GuildRosterPage fetches the members
// already sorted, hands them to its GuildMemberList child in one go and then has the headers
// written once. Later events go through OnEvent to the list as messages, and the list passes them
// to the category concerned, creating or dropping categories as needed. The order is written down
// twice, in KeyOf for the bulk sort and in GuildMemberCompare for single entries, and the two must
// change together.
constexpr uint32_t ROSTER_TABARD_STYLE = 0x6000;
constexpr uint32_t TICK_TIMER = 0;
// The timer is set again after each tick in OnTimer.
constexpr float TICK_SECONDS = 60;

// The answer stays 0 when the receiver writes none, which callers take as not found, not empty or
// nothing selected.
uint32_t RosterOut(uint32_t frame, uint32_t msg, const void* arg = nullptr) {
    uint32_t value = 0;
    FrameSendMsg(frame, msg, arg, &value);
    return value;
}

// A member's place in the roster's order (GuildMemberCompare) as one key: online first, then
// offline with a known age by coarse age, then offline without one; the name decides the rest.
struct MemberKey {
    uint64_t rank; // group, unit and count, packed
    // Points into the member's own record, as does the pointer below, so a key is good only while
    // the client keeps that record unchanged.
    std::u16string_view name;
    const GuildCliMember* member;

    // The smaller key comes first; names matter only between members of equal rank key.
    bool operator<(const MemberKey& other) const {
        return rank != other.rank ? rank < other.rank : name < other.name;
    }
};

// Turns a member into a number that sorts without a further look at the time. The guild rank is no
// part of it.
MemberKey KeyOf(const GuildCliMember& member, uint32_t nowMs) {
    MemberKey key = {0, member.displayName, &member};
    // Online members keep the key 0, so the name alone orders them.
    if (member.valueC)
        return key;
    // No known age: group 2 puts the member behind those whose age is known.
    if (!member.valueA) {
        key.rank = uint64_t(2) << 40;
        return key;
    }
    TimeUnits age = {};
    // Adds the minutes away the client was told to the time passed since then. With valueA 90 and
    // 1,800,000 ms gone by, that is 1800 + 5400 = 7200 seconds, two hours.
    TimeSplitAge((nowMs - member.time) / 1000 + member.valueA * 60, &age);
    // The group lies above bit 40, the unit in the eight bits below it and the count at the
    // bottom, so one comparison looks at them in that order. The mask keeps the unit from spilling
    // into the group.
    key.rank = uint64_t(1) << 40 | uint64_t(age.unit & 0xFF) << 32 | age.count;
    return key;
}

// Sorts the whole guild as one sequence, regardless of rank. Fill splits it up later, and each
// category still receives its members in this order.
std::vector<MemberKey> MembersInOrder(uint32_t nowMs) {
    std::vector<MemberKey> keys;
    keys.reserve(GuildCliGetMemberCount());
    // The enumerator's cursor: it starts at 0 and is moved on by each call until null ends the
    // loop.
    uint32_t slot = 0;
    while (const GuildCliMember* member = GuildCliEnumMembers(&slot))
        keys.push_back(KeyOf(*member, nowMs));
    std::stable_sort(keys.begin(), keys.end()); // equals keep the client's order
    return keys;
}

// Decides whether the categories for invitations and guests are kept even when empty.
bool Inviting() {
    return !MissionCliIsObserver() && GuildCliGetOwnRank() >= OFFICER_RANK;
}

// Holds one category per kind, made when its first member arrives and dropped when its last one
// leaves. The categories for invitations and guests are the exception: they stay while the
// inviting flag is set.
class GuildMemberList : public GuildCategoryList {
public:
    // AddCategory is called for each member and is expected to hand back the category if it
    // already exists.
    void Add(const GuildCliMember& member, bool header) {
        const uint32_t kind = GuildMemberCategoryOf(member.rank);
        const uint32_t category =
            AddCategory(kind, GuildMemberOrderKey(kind), GuildMemberCategoryProc);
        if (category)
            FrameSendMsg(category, header ? GUILD_MEMBERCAT_MSG_ADD : GUILD_MEMBERCAT_MSG_ADD_QUIET,
                         &member, nullptr);
    }
    // As Add without the header, member by member; each kind's category is looked up once.
    void Fill(const GuildMembersFill& fill) {
        // Indexed by kind, with 0 for a category not looked up yet.
        uint32_t categories[GUILD_MEMBER_KIND_OTHER + 1] = {};
        for (uint32_t n = 0; n < fill.count; ++n) {
            const GuildCliMember& member = *fill.members[n];
            const uint32_t kind = GuildMemberCategoryOf(member.rank);
            uint32_t& category = categories[kind];
            // A remembered id is used again only while its frame still exists.
            if (!category || !FrameIsValid(category))
                category = AddCategory(kind, GuildMemberOrderKey(kind), GuildMemberCategoryProc);
            if (category)
                FrameSendMsg(category, GUILD_MEMBERCAT_MSG_ADD_QUIET, &member, nullptr);
        }
    }
    void Headers() { Each(GUILD_MEMBERCAT_MSG_HEADER, nullptr); }
    // The time is read once, so the entries of all categories work with the same moment.
    void Tick() { Each(GUILD_MEMBERCAT_MSG_TICK, Value(TimeGetMs())); }
    // The caller knows only the slot, so the categories are asked in turn until one reports that
    // it removed the member.
    void Remove(uint32_t slot) {
        const uint32_t list = List();
        for (uint32_t item = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item)) {
            if (!RosterOut(item, GUILD_MEMBERCAT_MSG_REMOVE, Value(slot)))
                continue;
            // The selected member is gone, so the selection is dropped and the owner told with 0
            // that nothing is selected.
            if (slot == m_selectedId) {
                ClearSelection();
                FrameNotify(m_frameId, GUILD_CATLIST_NOTIFY_SELECTED, 0, 0);
            }
            const uint32_t kind = FrameGetChildCode(item);
            // An empty category for invitations or guests stays while the player may invite,
            // because it carries the invite box.
            const bool kept = (kind == RANK_INVITED || kind == RANK_GUEST) &&
                              (m_flags & GUILD_CATLIST_FLAG_INVITING);
            // The notification above runs other code, so the frame is checked again before it is
            // asked. The loop ends right after, as a removed item could not lead on to the next.
            if (!kept && FrameIsValid(item) && RosterOut(item, GUILD_MEMBERCAT_MSG_IS_EMPTY))
                RemoveCategory(kind);
            return;
        }
    }
    // The record already carries the new rank. The category of that rank can update the member
    // only if the entry is there already; otherwise the member has come from another rank or is
    // new.
    void Changed(const GuildCliMember& member) {
        const uint32_t category = Category(GuildMemberCategoryOf(member.rank));
        if (category && RosterOut(category, GUILD_MEMBERCAT_MSG_UPDATE, &member))
            return;
        // The rank changed: the member moves to the category of its new rank.
        const GuildCliMember copy = member;
        // Removal has to come first: after the Add, the search by slot could meet the new entry
        // instead of the old one. A selected member loses the selection when it moves.
        Remove(copy.slot);
        Add(copy, true);
    }
    // The flag is set before the categories are touched, since Remove goes by it later. It runs on
    // each rank event, often with an unchanged value.
    void SetInviting(bool inviting) {
        m_flags = inviting ? (m_flags | GUILD_CATLIST_FLAG_INVITING)
                           : (m_flags & ~GUILD_CATLIST_FLAG_INVITING);
        for (uint32_t kind : {RANK_INVITED, RANK_GUEST}) {
            if (inviting) {
                AddCategory(kind, GuildMemberOrderKey(kind), GuildMemberCategoryProc);
            } else if (const uint32_t category = Category(kind)) {
                // When inviting ends, a category that still has members stays and is dropped by
                // Remove after the last one leaves.
                if (RosterOut(category, GUILD_MEMBERCAT_MSG_IS_EMPTY))
                    RemoveCategory(kind);
            }
        }
    }
    // Takes the selection from the first shown category, which may be 0. With no category shown
    // the former selection stays and is returned.
    uint32_t SelectFirst() {
        if (const uint32_t category = FirstShownCategory()) {
            const uint32_t id = RosterOut(category, GUILD_MEMBERCAT_MSG_SELECT_FIRST);
            m_selectedId = id;
        }
        return m_selectedId;
    }

private:
    // The next item is looked up after the message, so the message must not remove the category it
    // is sent to.
    void Each(uint32_t msg, const void* arg) {
        const uint32_t list = List();
        for (uint32_t item = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item))
            FrameSendMsg(item, msg, arg, nullptr);
    }
};

class GuildRosterPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t members =
            FrameCreate(m_frameId, 0, GUILD_ROSTER_MEMBERS, GuildMemberListProc, 0, u"Members");
        const uint32_t tabard = FrameCreate(m_frameId, ROSTER_TABARD_STYLE, GUILD_ROSTER_TABARD,
                                            UiTabardView, 0, u"Tabard");
        FrameSetDepth(tabard, TABARD_DEPTH);
        FrameApplyForm(m_frameId, u"GuildRoster");
        // Added in the roster's order, each entry goes after the last of its category at once
        // instead of walking past the others; the lists still sort whatever comes. The order's
        // key is worked out once per member rather than at every compare.
        std::vector<const GuildCliMember*> ordered;
        ordered.reserve(GuildCliGetMemberCount());
        // The records belong to the client; the pointers are needed only until the fill message
        // returns.
        for (const MemberKey& key : MembersInOrder(TimeGetMs()))
            ordered.push_back(key.member);
        const GuildMembersFill fill = {ordered.data(), uint32_t(ordered.size())};
        FrameSendMsg(members, GUILD_MEMBERS_MSG_FILL, &fill, nullptr);
        // The fill adds members quietly, so the headers get their numbers here, once per category
        // and not once per member.
        FrameSendMsg(members, GUILD_MEMBERS_MSG_HEADERS, nullptr, nullptr);
        // Brings in the invitation and guest categories even if the fill found no member for them.
        FrameSendMsg(members, GUILD_MEMBERS_MSG_SET_INVITING, Value(Inviting()), nullptr);
        Cape();
        for (uint32_t event :
             {UI_MSG_GUILD_MEMBER_ADD, UI_MSG_GUILD_MEMBER_REMOVE, UI_MSG_GUILD_MEMBER_UPDATE,
              UI_MSG_GUILD_RANK, UI_MSG_GUILD_INFO_FULL})
            FrameRegisterMsg(m_frameId, event);
        FrameSetTimer(m_frameId, TICK_TIMER, TICK_SECONDS);
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code != TICK_TIMER)
            return;
        FrameSendMsg(Members(), GUILD_MEMBERS_MSG_TICK, nullptr, nullptr);
        // Set anew each time, or the ages would be refreshed only once.
        FrameSetTimer(m_frameId, TICK_TIMER, TICK_SECONDS);
    }
    // The cape, when shown, takes a fixed strip at the right over the full height and the members
    // get the rest; a hidden cape leaves them the whole width.
    void OnLayout(const FrameLayoutMsg* msg) override {
        float width = msg->clientWidth;
        const uint32_t tabard = FrameGetChild(m_frameId, GUILD_ROSTER_TABARD);
        if (tabard && FrameIsShown(tabard)) {
            FrameSetRect(tabard, {width - TABARD_WIDTH, 0}, {TABARD_WIDTH, msg->clientHeight});
            width -= TABARD_WIDTH;
        }
        // A page narrower than the cape would give a negative width, so it is cut off at 0.
        if (const uint32_t members = Members())
            FrameSetRect(members, {0, 0}, {width > 0 ? width : 0, msg->clientHeight});
    }

    // The first word depends on the event: a member's address for add and update, a slot for
    // removal, a guild's id for the guild information.
    void OnEvent(uint32_t msgId, const uintptr_t* words) {
        const uint32_t members = Members();
        if (!members || !words)
            return;
        switch (msgId) {
        case UI_MSG_GUILD_MEMBER_ADD:
            if (words[0])
                FrameSendMsg(members, GUILD_MEMBERS_MSG_ADD,
                             reinterpret_cast<const GuildCliMember*>(words[0]), nullptr);
            return;
        case UI_MSG_GUILD_MEMBER_REMOVE:
            FrameSendMsg(members, GUILD_MEMBERS_MSG_REMOVE, Value(uint32_t(words[0])), nullptr);
            return;
        case UI_MSG_GUILD_MEMBER_UPDATE:
            if (words[0])
                FrameSendMsg(members, GUILD_MEMBERS_MSG_CHANGED,
                             reinterpret_cast<const GuildCliMember*>(words[0]), nullptr);
            return;
        // A new rank can give or take the right to invite, so the two categories are settled
        // again.
        case UI_MSG_GUILD_RANK:
            FrameSendMsg(members, GUILD_MEMBERS_MSG_SET_INVITING, Value(Inviting()), nullptr);
            return;
        case UI_MSG_GUILD_INFO_FULL:
            // The information may concern another guild, which has no effect on the cape shown
            // here.
            if (uint32_t(words[0]) == GuildCliGetOwnGuildId())
                Cape();
            return;
        default:
            return;
        }
    }

private:
    uint32_t Members() const { return FrameGetChild(m_frameId, GUILD_ROSTER_MEMBERS); }
    // Shows the guild's cape or hides the frame when there is none. The layout is renewed in both
    // cases, as OnLayout gives the strip to the members once the cape is hidden.
    void Cape() {
        const uint32_t tabard = FrameGetChild(m_frameId, GUILD_ROSTER_TABARD);
        if (!tabard)
            return;
        const uint32_t* cape = GuildCliGetGuildCape(0);
        if (cape) {
            const UiTabardShow show = {0, cape};
            FrameSendMsg(tabard, UI_TABARD_MSG_SHOW, &show, nullptr);
        }
        FrameShow(tabard, cape != nullptr);
        FrameInvalidateLayout(m_frameId);
    }
};

} // namespace

uint32_t GuildRosterPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case UI_MSG_GUILD_MEMBER_ADD:
    case UI_MSG_GUILD_MEMBER_REMOVE:
    case UI_MSG_GUILD_MEMBER_UPDATE:
    case UI_MSG_GUILD_RANK:
    case UI_MSG_GUILD_INFO_FULL:
        // An event for a frame without a page object is dropped.
        if (GuildRosterPage* page = GuildInstance<GuildRosterPage>(hdr))
            page->OnEvent(hdr->msgId, static_cast<const uintptr_t*>(arg));
        return 0;
    default:
        return UiCtlInstanceProc<GuildRosterPage>(hdr, arg, out);
    }
}

uint32_t GuildMemberListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    GuildMemberList* list = GuildInstance<GuildMemberList>(hdr);
    // Only the add and change messages carry a member; the others read the same argument as a
    // fill, a slot or a flag.
    const auto* member = static_cast<const GuildCliMember*>(arg);
    switch (hdr->msgId) {
    case GUILD_MEMBERS_MSG_ADD:
    case GUILD_MEMBERS_MSG_ADD_QUIET:
        if (list && member)
            list->Add(*member, hdr->msgId == GUILD_MEMBERS_MSG_ADD);
        return 1;
    case GUILD_MEMBERS_MSG_FILL:
        if (list && arg)
            list->Fill(*static_cast<const GuildMembersFill*>(arg));
        return 1;
    case GUILD_MEMBERS_MSG_HEADERS:
        if (list)
            list->Headers();
        return 1;
    case GUILD_MEMBERS_MSG_REMOVE:
        if (list)
            list->Remove(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    case GUILD_MEMBERS_MSG_CHANGED:
        if (list && member)
            list->Changed(*member);
        return 1;
    case GUILD_MEMBERS_MSG_CLEAR:
        if (list)
            list->ClearAll();
        return 1;
    case GUILD_MEMBERS_MSG_SET_INVITING:
        if (list)
            list->SetInviting(reinterpret_cast<uintptr_t>(arg) != 0);
        return 1;
    case GUILD_MEMBERS_MSG_SELECT_FIRST: {
        // The answer is 0 when nothing is selected or there is no list.
        const uint32_t id = list ? list->SelectFirst() : 0;
        if (out)
            *static_cast<uint32_t*>(out) = id;
        return 1;
    }
    case GUILD_MEMBERS_MSG_TICK:
        if (list)
            list->Tick();
        return 1;
    default:
        return UiCtlInstanceProc<GuildMemberList>(hdr, arg, out);
    }
}

// Gives the order of the categories from top to bottom: 5, 4, 3, then 1 before 2, so invitations
// stand above guests although their number is lower. Other ranks get GUILD_ORDER_OTHER.
uint32_t GuildMemberOrderKey(uint32_t rank) {
    switch (rank) {
    case 5:
        return 0;
    case 4:
        return 1;
    case 3:
        return 2;
    case 1:
        return 3;
    case 2:
        return 4;
    default:
        return GUILD_ORDER_OTHER;
    }
}

// A rank of 0 (or any the table lacks) would make a category without a kind.
uint32_t GuildMemberCategoryOf(uint32_t rank) {
    return rank >= 1 && rank <= GUILD_RANK_LEADER ? rank : GUILD_MEMBER_KIND_OTHER;
}

// Returns 1 when A belongs after B and otherwise 0, also for equals. It has to agree with KeyOf,
// or an entry placed later would not fit among those from the fill.
int GuildMemberCompare(uint32_t slotA, uint32_t slotB, uint32_t nowMs) {
    const GuildCliMember* a = GuildCliGetMember(slotA);
    const GuildCliMember* b = GuildCliGetMember(slotB);
    // A slot without a member can't be judged by its data, so the slot numbers decide.
    if (!a || !b)
        return slotA > slotB;
    const bool onlineA = a->valueC != 0, onlineB = b->valueC != 0;
    // Just one of them is online: A goes after B exactly when B is that one.
    if (onlineA != onlineB)
        return onlineB;
    // Ages are compared as shown, by unit and then count. Members away for 70 and 110 minutes both
    // count as one hour, so the name decides between them.
    if (!onlineA && a->valueA && b->valueA) {
        TimeUnits ageA = {}, ageB = {};
        TimeSplitAge((nowMs - a->time) / 1000 + a->valueA * 60, &ageA);
        TimeSplitAge((nowMs - b->time) / 1000 + b->valueA * 60, &ageB);
        if (ageA.unit != ageB.unit)
            return ageA.unit > ageB.unit;
        if (ageA.count != ageB.count)
            return ageA.count > ageB.count;
    } else if (!onlineA && (a->valueA != 0) != (b->valueA != 0)) {
        // Just one age is known: the member without one goes last.
        return b->valueA != 0;
    }
    return std::u16string_view(a->displayName) > std::u16string_view(b->displayName);
}

// Returns the order as slots for the whole guild, not grouped by rank.
std::vector<uint32_t> GuildRosterOrder(uint32_t nowMs) {
    std::vector<uint32_t> slots;
    for (const MemberKey& key : MembersInOrder(nowMs))
        slots.push_back(key.member->slot);
    return slots;
}
