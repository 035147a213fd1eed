// One rank of the roster: a collapsible header that counts the rank's members, the members in
// the roster's order and, for pending invitations and guests, an invite box and a hint. The
// collapse state of ranks 1-5 outlives the window; a rank outside them (the server's value)
// keeps none, so it can never shift a bit past the mask.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildcontext.h"
#include "hv/ui/game/guild/guildint.h"

namespace {

constexpr uint32_t HEADER_STYLE = 0x300;
constexpr uint32_t ENTRIES_STYLE = 0x200;
constexpr uint32_t INVITE_STYLE = 0x300;
constexpr uint32_t HINT_STYLE = 0x300;
constexpr uint32_t NO_KIND = 6;
constexpr uint32_t RANK_INVITED = 1;
constexpr uint32_t RANK_GUEST = 2;
constexpr uint32_t RANK_LEADER = 5;
constexpr uint32_t OFFICER_RANK = 4;
constexpr uint32_t TEXT_COUNTED = 35880;     // {10: header, 1: online, 2: total}
constexpr uint32_t TEXT_COUNTED_ONE = 33692; // {10: header, 1: total}
constexpr float INDENT = 16;

uint32_t HeaderText(uint32_t kind) {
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

uint32_t HintText(uint32_t kind) {
    if (MissionCliIsObserver())
        return 0;
    const uint32_t rank = GuildCliGetOwnRank();
    if (kind == RANK_INVITED)
        return rank < OFFICER_RANK ? 36693 : 516;
    if (kind == RANK_GUEST) {
        if (rank <= 3)
            return 36694;
        return GuildCliGetGuildStatusValue(0) < GUILD_HALL_STATUS ? 36695 : 515;
    }
    return 0;
}

// The invite box's type, or GUILD_INVITE_TYPES when the category has none.
uint32_t InviteType(uint32_t kind) {
    if (MissionCliIsObserver())
        return GUILD_INVITE_TYPES;
    const uint32_t rank = GuildCliGetOwnRank();
    if (kind == RANK_INVITED && rank > 3)
        return GUILD_INVITE_TYPE_MEMBER;
    if (kind == RANK_GUEST && rank >= OFFICER_RANK && GuildCliGetGuildStatusValue(0) > 39)
        return GUILD_INVITE_TYPE_GUEST;
    return GUILD_INVITE_TYPES;
}

int ByMemberOrder(uint32_t itemA, uint32_t itemB) {
    return GuildMemberCompare(FrameGetChildCode(itemA), FrameGetChildCode(itemB), TimeGetMs());
}

uint32_t Online(uint32_t entry) {
    uint32_t online = 0;
    FrameSendMsg(entry, GUILD_MEMBER_MSG_ONLINE, nullptr, &online);
    return online;
}

class GuildMemberCategory : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        ASSERTMSG(msg->createParam, "msg.createParam");
        const uint32_t kind = uint32_t(msg->createParam);
        const std::u16string name = TextEncode(HeaderText(kind));
        const uint32_t header =
            FrameCreate(m_frameId, HEADER_STYLE, GUILD_CATEGORY_HEADER, UiCtlGroupHeaderProc,
                        reinterpret_cast<uintptr_t>(name.c_str()), nullptr);
        FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, reinterpret_cast<const void*>(1), nullptr);
        const uint32_t entries = FrameCreate(m_frameId, ENTRIES_STYLE, GUILD_CATEGORY_ENTRIES,
                                             CtlFrameListSelectProc, 0, nullptr);
        FrameSetMouseFlags(entries, 0, 0xFFFFFFFF);
        CtlFrameListSetSortFunc(entries, ByMemberOrder);
        m_kind = kind;
        Header();
        Extras();
        if (kind == RANK_INVITED || kind == RANK_GUEST) {
            FrameRegisterMsg(m_frameId, UI_MSG_GUILD_RANK);
            FrameRegisterMsg(m_frameId, UI_MSG_GUILD_STATUS);
        }
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        const uint32_t bit = GuildDecodeKind(m_kind, GUILD_MEMBER_KINDS_REMEMBERED);
        if (bit && GuildContextExists() &&
            (GuildContextGet()->collapsedMemberCategories & (1u << bit))) {
            FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, nullptr, nullptr);
            ShowBody(false);
        }
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == GUILD_CATEGORY_HEADER && msg->notifyId == UI_GROUP_NOTIFY_OPEN) {
            Collapse(msg->param1 != 0);
            return;
        }
        if (msg->childCode != GUILD_CATEGORY_ENTRIES)
            return;
        if (msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
            if (inner && inner->notifyId == 8)
                FrameNotify(m_frameId, GUILD_CATEGORY_NOTIFY_ACTIVATED, 0, 0);
        } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            const uint32_t code = uint32_t(msg->param1);
            const uint32_t self = m_frameId;
            FrameNotify(self, 7, 0, 0); // the list selects this category
            if (FrameIsValid(self))
                FrameNotify(self, GUILD_CATEGORY_NOTIFY_SELECTED, code, 0);
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float font = FrameGetFontHeight(m_frameId);
        float y = msg->clientHeight;
        if (const uint32_t header = Child(GUILD_CATEGORY_HEADER)) {
            const float h = FrameMeasure(header, {msg->clientWidth, msg->clientHeight}).y;
            y -= h;
            FrameSetRect(header, {0, y}, {msg->clientWidth, h});
        }
        const float width = std::max(0.0f, msg->clientWidth - INDENT);
        const uint32_t hint = Child(GUILD_CATEGORY_HINT);
        const uint32_t invite = Child(GUILD_CATEGORY_INVITE);
        bool previous = false;
        for (uint32_t code : {GUILD_CATEGORY_HINT, GUILD_CATEGORY_INVITE, GUILD_CATEGORY_ENTRIES}) {
            const uint32_t child = Child(code);
            if (!child || !FrameIsShown(child))
                continue;
            if (previous)
                y -= (code == GUILD_CATEGORY_ENTRIES && hint && !invite) ? font : font / 2;
            const float h = FrameMeasure(child, {width, msg->clientHeight}).y;
            y -= h;
            FrameSetRect(child, {INDENT, y}, {width, h});
            previous = true;
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float font = FrameGetFontHeight(m_frameId);
        FramePoint size = {msg->availWidth, 0};
        const float width = std::max(0.0f, msg->availWidth - INDENT);
        if (const uint32_t header = Child(GUILD_CATEGORY_HEADER))
            size.y += FrameMeasure(header, {msg->availWidth, msg->availHeight}).y;
        const uint32_t hint = Child(GUILD_CATEGORY_HINT);
        const uint32_t invite = Child(GUILD_CATEGORY_INVITE);
        bool previous = false;
        for (uint32_t code : {GUILD_CATEGORY_HINT, GUILD_CATEGORY_INVITE, GUILD_CATEGORY_ENTRIES}) {
            const uint32_t child = Child(code);
            if (!child || !FrameIsShown(child))
                continue;
            if (previous)
                size.y += (code == GUILD_CATEGORY_ENTRIES && hint && !invite) ? font : font / 2;
            size.y += FrameMeasure(child, {width, msg->availHeight}).y;
            previous = true;
        }
        *msg->desired = size;
    }

    void Add(const GuildCliMember& member, bool header) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        if (!entries || CtlFrameListGetItemFrameId(entries, member.slot))
            return;
        CtlFrameListAddItem(entries, 0, member.slot, GuildMemberProc,
                            reinterpret_cast<uintptr_t>(&member));
        ++m_countTotal;
        if (member.valueC)
            ++m_countOnline;
        if (header)
            Header();
    }
    bool Remove(uint32_t slot) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        const uint32_t entry = entries ? CtlFrameListGetItemFrameId(entries, slot) : 0;
        if (!entry)
            return false;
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
    bool Update(const GuildCliMember& member) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        const uint32_t entry = entries ? CtlFrameListGetItemFrameId(entries, member.slot) : 0;
        if (!entry)
            return false;
        const bool before = Online(entry) != 0;
        FrameSendMsg(entry, GUILD_MEMBER_MSG_SET, &member, nullptr);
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
    uint32_t SelectFirst() {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        const uint32_t first = entries ? FrameGetRelation(entries, FRAME_REL_FIRST_CHILD, 0) : 0;
        if (!first)
            return 0;
        const uint32_t code = FrameGetChildCode(first);
        CtlFrameListSetSelection(entries, code);
        return code;
    }
    void Tick(uint32_t tick) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        for (uint32_t entry = entries ? FrameGetRelation(entries, FRAME_REL_FIRST_CHILD, 0) : 0;
             entry; entry = FrameGetRelation(entries, FRAME_REL_NEXT, entry))
            FrameSendMsg(entry, GUILD_MEMBER_MSG_TICK,
                         reinterpret_cast<const void*>(uintptr_t(tick)), nullptr);
    }
    bool Empty() const {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        return !entries || CtlFrameListIsEmpty(entries);
    }
    void ClearEntrySelection() {
        if (const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES))
            CtlFrameListClearSelection(entries);
    }
    void Header() {
        const uint32_t header = Child(GUILD_CATEGORY_HEADER);
        if (!header)
            return;
        const uint32_t text = HeaderText(m_kind);
        const std::u16string name = TextEncode(text);
        if (!m_countTotal || m_kind == RANK_LEADER || text == GUILD_TEXT_NONE) {
            FrameSendMsg(header, UI_GROUP_MSG_SET_NAME, name.c_str(), nullptr);
        } else if (m_kind == RANK_INVITED) {
            FrameSendMsg(header, UI_GROUP_MSG_SET_NAME,
                         TextEncodeParams(TEXT_COUNTED_ONE, TEXT_PARAM_CODED1, name.c_str(),
                                          TEXT_PARAM_NUM1, m_countTotal, 0),
                         nullptr);
        } else {
            FrameSendMsg(header, UI_GROUP_MSG_SET_NAME,
                         TextEncodeParams(TEXT_COUNTED, TEXT_PARAM_CODED1, name.c_str(),
                                          TEXT_PARAM_NUM1, m_countOnline, TEXT_PARAM_NUM1 + 1,
                                          m_countTotal, 0),
                         nullptr);
        }
    }
    void Extras() {
        if (m_kind != RANK_INVITED && m_kind != RANK_GUEST)
            return;
        const bool open = Open();
        const uint32_t hintText = HintText(m_kind);
        uint32_t hint = Child(GUILD_CATEGORY_HINT);
        if (!hintText && hint) {
            FrameDestroy(hint);
        } else if (hintText) {
            if (!hint)
                hint = FrameCreate(m_frameId, HINT_STYLE, GUILD_CATEGORY_HINT, CtlTextMlProc, 0,
                                   nullptr);
            FrameSendMsg(hint, CTL_TEXTML_MSG_SET_TEXT, TextEncode(hintText), nullptr);
            FrameShow(hint, open);
        }
        const uint32_t type = InviteType(m_kind);
        const uint32_t invite = Child(GUILD_CATEGORY_INVITE);
        if (type == GUILD_INVITE_TYPES && invite) {
            FrameDestroy(invite);
        } else if (type != GUILD_INVITE_TYPES && !invite) {
            const uint32_t made = FrameCreate(m_frameId, INVITE_STYLE, GUILD_CATEGORY_INVITE,
                                              GuildInviteEditProc, type, nullptr);
            FrameShow(made, open);
        }
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
    }
    GuildCategoryCounts Counts() const { return {m_countTotal, m_countOnline}; }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    bool Open() const {
        uint32_t open = 1;
        if (const uint32_t header = Child(GUILD_CATEGORY_HEADER))
            FrameSendMsg(header, UI_GROUP_MSG_IS_OPEN, nullptr, &open);
        return open != 0;
    }
    void ShowBody(bool shown) {
        for (uint32_t code : {GUILD_CATEGORY_INVITE, GUILD_CATEGORY_ENTRIES, GUILD_CATEGORY_HINT}) {
            if (const uint32_t child = Child(code))
                FrameShow(child, shown);
        }
    }
    void Collapse(bool open) {
        const uint32_t bit = GuildDecodeKind(m_kind, GUILD_MEMBER_KINDS_REMEMBERED);
        if (bit && GuildContextExists()) {
            uint32_t& mask = GuildContextGet()->collapsedMemberCategories;
            mask = open ? (mask & ~(1u << bit)) : (mask | (1u << bit));
        }
        ShowBody(open);
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
    }

    uint32_t m_countTotal = 0;
    uint32_t m_countOnline = 0;
    uint32_t m_kind = NO_KIND;
};

template <class T> T* Instance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

void Put(void* out, uint32_t value) {
    if (out)
        *static_cast<uint32_t*>(out) = value;
}

} // namespace

uint32_t GuildMemberCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    GuildMemberCategory* category = Instance<GuildMemberCategory>(hdr);
    const auto* member = static_cast<const GuildCliMember*>(arg);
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
        Put(out, category ? category->Empty() : 1);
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
        Put(out, category && category->Remove(value));
        return 1;
    case GUILD_MEMBERCAT_MSG_UPDATE:
        Put(out, category && member && category->Update(*member));
        return 1;
    case GUILD_MEMBERCAT_MSG_SELECT_FIRST:
        Put(out, category ? category->SelectFirst() : 0);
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
