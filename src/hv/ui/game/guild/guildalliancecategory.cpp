// One standing of the alliance page: a collapsible header counting its guilds, the guilds by
// name and, for invited guilds, the alliance invite box and a hint. Kinds 1-3 remember their
// collapse state; the others' category keeps none.
#include <string>
#include <string_view>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildconst.h"
#include "hv/ui/game/guild/guildcontext.h"
#include "hv/ui/game/guild/guildint.h"

namespace {

constexpr uint32_t TEXT_COUNTED = 33692; // {10: header, 1: count}
// The lowest status of the own guild at which the invite box is offered.
constexpr uint32_t CAPE_STATUS = 20;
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

// Starting from GUILD_NO_FACTION means that a lookup which fills nothing in counts as having no
// faction.
uint32_t OwnFaction() {
    uint32_t faction = GUILD_NO_FACTION, value = 0;
    GuildCliGetGuildFaction(0, &faction, &value);
    return faction;
}

// The first condition that fails picks the hint. With a status of 15 the alliance leader gets
// 33165, faction or not; 514 is left for when nothing is missing.
uint32_t HintText() {
    if (MissionCliIsObserver())
        return 0;
    if (!GuildCliIsAllianceLeader())
        return 33164;
    if (GuildCliGetGuildStatusValue(0) < CAPE_STATUS)
        return 33165;
    return OwnFaction() == GUILD_NO_FACTION ? 33162 : 514;
}

// These are the conditions under which HintText reaches 514. Change both together, or the hint and
// the invite box will contradict each other.
uint32_t InviteType() {
    const bool allowed = !MissionCliIsObserver() && GuildCliIsAllianceLeader() &&
                         GuildCliGetGuildStatusValue(0) >= CAPE_STATUS &&
                         OwnFaction() != GUILD_NO_FACTION;
    return allowed ? GUILD_INVITE_TYPE_ALLIANCE : GUILD_INVITE_TYPES;
}

// A guild without a known name compares as empty and so ranks before the named ones.
std::u16string_view NameOf(uint32_t item) {
    const char16_t* name = GuildCliGetGuildName(FrameGetChildCode(item));
    return name ? std::u16string_view(name).substr(0, GUILD_NAME_CHARS) : std::u16string_view();
}

// Gives 1 when A belongs after B and 0 otherwise, equal names included. Names compare by character
// code, so capitals rank before small letters.
int ByGuildName(uint32_t itemA, uint32_t itemB) {
    return NameOf(itemA) > NameOf(itemB);
}

// Keeps its guilds as list items keyed by guild id, with a count beside them for the header.
// GuildAllianceList reaches it only by message and acts on the answers.
class GuildAllianceCategory : public GuildCategory {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // A standing of 0 is not allowed as a kind, which is why the list maps it to the others'
        // category beforehand.
        ASSERTMSG(msg->createParam, "msg.createParam");
        m_kind = uint32_t(msg->createParam);
        MakeBody(HeaderText(m_kind), ByGuildName);
        Header();
        // Only this category has a hint and an invite box, so only it has to follow changes of
        // leadership, rank, faction and status.
        if (m_kind == KIND_INVITED) {
            Extras();
            for (uint32_t event : {UI_MSG_GUILD_ALLIANCE_ADD, UI_MSG_GUILD_RANK,
                                   UI_MSG_GUILD_FACTION, UI_MSG_GUILD_STATUS})
                FrameRegisterMsg(m_frameId, event);
        }
    }

    void Add(const GuildCliAllianceEntry& entry) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        // Guild id 0 and a guild already listed are refused, so a repeated addition neither
        // doubles the row nor raises the count.
        if (!entries || !entry.guildId || CtlFrameListGetItemFrameId(entries, entry.guildId))
            return;
        CtlFrameListAddItem(entries, 0, entry.guildId, GuildAllianceMemberProc,
                            reinterpret_cast<uintptr_t>(&entry));
        ++m_count;
        Header();
    }
    // False means the guild is not in this category, and the list goes on to ask the next one.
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
    // False makes the list move the guild here from its former category; a guild already present
    // keeps its row and has it refilled.
    bool Update(const GuildCliAllianceEntry& entry) {
        const uint32_t entries = Child(GUILD_CATEGORY_ENTRIES);
        const uint32_t item = entries ? CtlFrameListGetItemFrameId(entries, entry.guildId) : 0;
        if (!item)
            return false;
        FrameSendMsg(item, ENTRY_MSG_FILL, &entry, nullptr);
        return true;
    }
    void Extras() {
        if (m_kind == KIND_INVITED)
            SetExtras(HintText(), InviteType());
    }
    uint32_t Count() const { return m_count; }

protected:
    // Null means that the collapse state is not remembered, which applies to the others' category
    // and whenever there is no guild context. The mask is shared by the alliance categories.
    uint32_t* CollapseMask() override {
        if (!GuildDecodeKind(m_kind, GUILD_ALLIANCE_KINDS_REMEMBERED) || !GuildContextExists())
            return nullptr;
        return &GuildContextGet()->collapsedAllianceCategories;
    }

private:
    // The count shows from two guilds on.
    void Header() {
        const std::u16string name = TextEncode(HeaderText(m_kind));
        if (m_count > 1)
            SetHeader(TextEncodeParams(TEXT_COUNTED, TEXT_PARAM_CODED1, name.c_str(),
                                       TEXT_PARAM_NUM1, m_count, 0));
        else
            SetHeader(name.c_str());
    }

    // Equals the number of listed guilds. Add and Remove change it only after touching an item,
    // and then rewrite the header.
    uint32_t m_count = 0;
};

void Put(void* out, uint32_t value) {
    if (out)
        *static_cast<uint32_t*>(out) = value;
}

} // namespace

uint32_t GuildAllianceCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    GuildAllianceCategory* category = GuildInstance<GuildAllianceCategory>(hdr);
    const auto* entry = static_cast<const GuildCliAllianceEntry*>(arg);
    switch (hdr->msgId) {
    case UI_MSG_GUILD_ALLIANCE_ADD: {
        // This message brings an array of words whose first one points to the entry. For MSG_ADD
        // and MSG_UPDATE arg is the entry itself, so the cast above cannot be used here.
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
        // A frame without its object counts as empty, which lets the list remove it.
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
