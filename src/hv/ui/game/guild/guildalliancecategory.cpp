// One standing of the alliance page: a collapsible header counting its guilds, the guilds by
// name and, for invited guilds, the alliance invite box and a hint. Kinds 1-3 remember their
// collapse state; another kind (the server's value) keeps none.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/os/win32/exe/errdump/errapi.h"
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
constexpr uint32_t NO_KIND = 4;
constexpr uint32_t KIND_INVITED = 1;
constexpr uint32_t TEXT_COUNTED = 33692; // {10: header, 1: count}
constexpr uint32_t CAPE_STATUS = 20;
constexpr float INDENT = 16;
// Messages (guildalliance.cpp sends them).
constexpr uint32_t MSG_CLEAR_SELECTION = 70;
constexpr uint32_t MSG_ADD = 72;
constexpr uint32_t MSG_IS_EMPTY = 73;
constexpr uint32_t MSG_REMOVE = 74;
constexpr uint32_t MSG_SELECT_FIRST = 75;
constexpr uint32_t MSG_UPDATE = 76;
constexpr uint32_t ENTRY_MSG_FILL = 72;

uint32_t HeaderText(uint32_t kind) {
    switch (kind) {
    case 1:
        return 506;
    case 2:
        return 505;
    case 3:
        return 504;
    default:
        return GUILD_TEXT_NONE;
    }
}

uint32_t OwnFaction() {
    uint32_t faction = GUILD_NO_FACTION, value = 0;
    GuildCliGetGuildFaction(0, &faction, &value);
    return faction;
}

uint32_t HintText() {
    if (MissionCliIsObserver())
        return 0;
    if (!GuildCliIsAllianceLeader())
        return 33164;
    if (GuildCliGetGuildStatusValue(0) < CAPE_STATUS)
        return 33165;
    return OwnFaction() == GUILD_NO_FACTION ? 33162 : 514;
}

bool InviteAllowed() {
    return !MissionCliIsObserver() && GuildCliIsAllianceLeader() &&
           GuildCliGetGuildStatusValue(0) >= CAPE_STATUS && OwnFaction() != GUILD_NO_FACTION;
}

int ByGuildName(uint32_t itemA, uint32_t itemB) {
    const char16_t* a = GuildCliGetGuildName(FrameGetChildCode(itemA));
    const char16_t* b = GuildCliGetGuildName(FrameGetChildCode(itemB));
    const std::u16string_view nameA = a ? std::u16string_view(a).substr(0, GUILD_NAME_CHARS) : u"";
    const std::u16string_view nameB = b ? std::u16string_view(b).substr(0, GUILD_NAME_CHARS) : u"";
    return nameA > nameB;
}

class GuildAllianceCategory : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        ASSERTMSG(msg->createParam, "msg.createParam");
        m_kind = uint32_t(msg->createParam);
        const std::u16string name = TextEncode(HeaderText(m_kind));
        const uint32_t header =
            FrameCreate(m_frameId, HEADER_STYLE, GUILD_CATEGORY_HEADER, UiCtlGroupHeaderProc,
                        reinterpret_cast<uintptr_t>(name.c_str()), nullptr);
        FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, reinterpret_cast<const void*>(1), nullptr);
        const uint32_t entries = FrameCreate(m_frameId, ENTRIES_STYLE, GUILD_CATEGORY_ENTRIES,
                                             CtlFrameListSelectProc, 0, nullptr);
        FrameSetMouseFlags(entries, 0, 0xFFFFFFFF);
        CtlFrameListSetSortFunc(entries, ByGuildName);
        Header();
        if (m_kind == KIND_INVITED) {
            Extras();
            for (uint32_t event : {UI_MSG_GUILD_ALLIANCE_ADD, UI_MSG_GUILD_RANK,
                                   UI_MSG_GUILD_FACTION, UI_MSG_GUILD_STATUS})
                FrameRegisterMsg(m_frameId, event);
        }
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        const uint32_t bit = GuildDecodeKind(m_kind, GUILD_ALLIANCE_KINDS_REMEMBERED);
        if (bit && GuildContextExists() &&
            (GuildContextGet()->collapsedAllianceCategories & (1u << bit))) {
            FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, nullptr, nullptr);
            ShowBody(false);
        }
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == GUILD_CATEGORY_HEADER && msg->notifyId == UI_GROUP_NOTIFY_OPEN) {
            const bool open = msg->param1 != 0;
            const uint32_t bit = GuildDecodeKind(m_kind, GUILD_ALLIANCE_KINDS_REMEMBERED);
            if (bit && GuildContextExists()) {
                uint32_t& mask = GuildContextGet()->collapsedAllianceCategories;
                mask = open ? (mask & ~(1u << bit)) : (mask | (1u << bit));
            }
            ShowBody(open);
            FrameInvalidateLayout(m_frameId);
            FrameNotifySizeChanged(m_frameId);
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
            FrameNotify(self, 7, 0, 0);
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
        bool previous = false;
        for (uint32_t code : {GUILD_CATEGORY_HINT, GUILD_CATEGORY_INVITE, GUILD_CATEGORY_ENTRIES}) {
            const uint32_t child = Child(code);
            if (!child || !FrameIsShown(child))
                continue;
            if (previous)
                y -= font / 2;
            const float h = FrameMeasure(child, {width, msg->clientHeight}).y;
            y -= h;
            FrameSetRect(child, {INDENT, y}, {width, h});
            previous = true;
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float font = FrameGetFontHeight(m_frameId);
        FramePoint size = {msg->availWidth, 0};
        if (const uint32_t header = Child(GUILD_CATEGORY_HEADER))
            size.y += FrameMeasure(header, {msg->availWidth, msg->availHeight}).y;
        const float width = std::max(0.0f, msg->availWidth - INDENT);
        bool previous = false;
        for (uint32_t code : {GUILD_CATEGORY_HINT, GUILD_CATEGORY_INVITE, GUILD_CATEGORY_ENTRIES}) {
            const uint32_t child = Child(code);
            if (!child || !FrameIsShown(child))
                continue;
            size.y += (previous ? font / 2 : 0) + FrameMeasure(child, {width, msg->availHeight}).y;
            previous = true;
        }
        *msg->desired = size;
    }

    void Add(const GuildCliAllianceEntry& entry) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        if (!entries || !entry.guildId || CtlFrameListGetItemFrameId(entries, entry.guildId))
            return;
        CtlFrameListAddItem(entries, 0, entry.guildId, GuildAllianceMemberProc,
                            reinterpret_cast<uintptr_t>(&entry));
        ++m_count;
        Header();
    }
    bool Remove(uint32_t guildId) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        if (!entries || !CtlFrameListGetItemFrameId(entries, guildId))
            return false;
        CtlFrameListRemoveItem(entries, guildId);
        ASSERTMSG(m_count, "m_count");
        --m_count;
        Header();
        return true;
    }
    bool Update(const GuildCliAllianceEntry& entry) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        const uint32_t item = entries ? CtlFrameListGetItemFrameId(entries, entry.guildId) : 0;
        if (!item)
            return false;
        FrameSendMsg(item, ENTRY_MSG_FILL, &entry, nullptr);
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
    bool Empty() const {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        return !entries || CtlFrameListIsEmpty(entries);
    }
    void ClearEntrySelection() {
        if (const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES))
            CtlFrameListClearSelection(entries);
    }
    void Extras() {
        const bool open = Open();
        const uint32_t hintText = HintText();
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
        const uint32_t invite = Child(GUILD_CATEGORY_INVITE);
        if (!InviteAllowed() && invite) {
            FrameDestroy(invite);
        } else if (InviteAllowed() && !invite) {
            const uint32_t made =
                FrameCreate(m_frameId, INVITE_STYLE, GUILD_CATEGORY_INVITE, GuildInviteEditProc,
                            GUILD_INVITE_TYPE_ALLIANCE, nullptr);
            FrameShow(made, open);
        }
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
    }
    uint32_t Count() const { return m_count; }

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
    void Header() {
        const uint32_t header = Child(GUILD_CATEGORY_HEADER);
        if (!header)
            return;
        const std::u16string name = TextEncode(HeaderText(m_kind));
        if (m_count > 1)
            FrameSendMsg(header, UI_GROUP_MSG_SET_NAME,
                         TextEncodeParams(TEXT_COUNTED, TEXT_PARAM_CODED1, name.c_str(),
                                          TEXT_PARAM_NUM1, m_count, 0),
                         nullptr);
        else
            FrameSendMsg(header, UI_GROUP_MSG_SET_NAME, name.c_str(), nullptr);
    }

    uint32_t m_count = 0;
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

uint32_t GuildAllianceCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    GuildAllianceCategory* category = Instance<GuildAllianceCategory>(hdr);
    const auto* entry = static_cast<const GuildCliAllianceEntry*>(arg);
    switch (hdr->msgId) {
    case UI_MSG_GUILD_ALLIANCE_ADD: {
        const uintptr_t* words = static_cast<const uintptr_t*>(arg);
        const auto* added =
            words ? reinterpret_cast<const GuildCliAllianceEntry*>(words[0]) : nullptr;
        if (category && added && added->guildId == GuildCliGetOwnGuildId())
            category->Extras();
        return 0;
    }
    case UI_MSG_GUILD_RANK:
    case UI_MSG_GUILD_FACTION:
    case UI_MSG_GUILD_STATUS:
        if (category)
            category->Extras();
        return 0;
    case MSG_CLEAR_SELECTION:
        if (category)
            category->ClearEntrySelection();
        return 1;
    case MSG_ADD:
        if (category && entry)
            category->Add(*entry);
        return 1;
    case MSG_IS_EMPTY:
        Put(out, category ? category->Empty() : 1);
        return 1;
    case MSG_REMOVE:
        Put(out, category && category->Remove(uint32_t(reinterpret_cast<uintptr_t>(arg))));
        return 1;
    case MSG_SELECT_FIRST:
        Put(out, category ? category->SelectFirst() : 0);
        return 1;
    case MSG_UPDATE:
        Put(out, category && entry && category->Update(*entry));
        return 1;
    case GUILD_MEMBERCAT_MSG_COUNTS:
        if (category && out)
            *static_cast<GuildCategoryCounts*>(out) = {category->Count(), 0};
        return 1;
    default:
        return UiCtlInstanceProc<GuildAllianceCategory>(hdr, arg, out);
    }
}
