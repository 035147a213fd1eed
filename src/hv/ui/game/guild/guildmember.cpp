// One roster row: a menu of the guild commands the player's rank allows against the member,
// the member's name and its online status or offline age, and a tooltip with the member's
// names, join date, note and status. Every command asks first, then runs as a transaction.
#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frchain.h"
#include "engine/text/textapi.h"
#include "hv/const/consttime.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildconst.h"
#include "hv/ui/game/guild/guildint.h"
#include "hv/ui/game/guild/guildtransaction.h"
#include "hv/ui/uimarkup.h"

namespace {

constexpr uint32_t MENU_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t NAME_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t STATUS_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t MEMBER_CONFIRM_STYLE = 0x294030;
constexpr uint32_t TEXT_FLAGS = 16; // the name and the status are drawn with a shadow
constexpr uint32_t COLOR_ONLINE = 0xFFFFEAB8;
constexpr uint32_t COLOR_OFFLINE = 0xFFA0A0A0;
// The groups in s_menu run from 0 to 3, so 4 stands for "no item added yet" and suppresses a
// separator at the top.
constexpr uint32_t NO_GROUP = 4;
constexpr uint32_t TEXT_OFFLINE_NEW = 493;
// Indexed by the member's status value. Entry 0, offline, is the same text as TEXT_OFFLINE_NEW.
constexpr uint32_t s_onlineTexts[4] = {493, 494, 492, 491};
constexpr float ICON_WIDTH = 32;
constexpr float ICON_HEIGHT = 16;
constexpr float ICON_INSET = 2;
constexpr float STATUS_WIDTH = 100;
constexpr float STATUS_INSET = 8;
// Tooltip.
constexpr uint32_t TIP_TIMER = 0;
constexpr float TIP_SECONDS = 30;
constexpr uint32_t TEXT_TIP_HEADER = 8;    // {7: display name}
constexpr uint32_t TEXT_TIP_KEY = 559;     // {7: key name}
constexpr uint32_t TEXT_TIP_INVITED = 553; // {10: date}
constexpr uint32_t TEXT_TIP_JOINED = 554;  // {10: date}
constexpr uint32_t TEXT_TIP_THIRD = 555;   // {7: third name}
constexpr uint32_t TEXT_TIP_AWAY = 38395;  // {10: status, 11: elapsed}
constexpr uint32_t TEXT_TIP_STATUS = 557;  // {10: status}
// The tooltip's child codes run from 0 to 5: header, key name, date, third name, note and status.
// Layout and measuring walk them in this order.
constexpr uint32_t TIP_LINES = 6;
constexpr float TIP_LINE_INSET = 2;

// The commands of the menu.
struct MenuRow {
    // Except for the whisper, the code is also the transaction's number: Choose stores it and Run
    // hands it to GuildTransactionBegin unchanged.
    uint32_t code;
    uint32_t label;
    // Neighbouring items with different groups get a separator between them.
    uint32_t group;
    uint32_t confirm; // 0: none
};

// This is a lookup table; the order on screen comes from the order of calls in BuildMenu and
// OwnMenu.
constexpr MenuRow s_menu[] = {
    {GUILD_MENU_WHISPER, 443, 0, 0},        {TRANSACTION_CANCEL_MEMBER_INVITE, 548, 1, 616},
    {TRANSACTION_PROMOTE, 568, 2, 615},     {TRANSACTION_REMOVE_GUEST, 563, 2, 611},
    {TRANSACTION_KICK_MEMBER, 562, 2, 613}, {TRANSACTION_MAKE_LEADER, 561, 2, 609},
    {TRANSACTION_DEMOTE, 560, 2, 608},      {TRANSACTION_LEADER_LEAVE, 567, 3, 640},
    {TRANSACTION_LEAVE_GUILD, 564, 3, 614},
};
constexpr uint32_t TEXT_LEAVE_ALLIANCE_FIRST = 1852; // {7: own guild name}
constexpr uint32_t TEXT_LEAVE_OFFICERS_FIRST = 641;  // {7: own guild name}

// Returns null for a code outside the table. AddNamed and OwnMenu use the result without a test,
// so a command passed to them needs a row in s_menu.
const MenuRow* Row(uint32_t code) {
    for (const MenuRow& row : s_menu) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

uint32_t OnlineText(uint32_t status) {
    // A status the table does not know shows as the first online state.
    return status < 4 ? s_onlineTexts[status] : s_onlineTexts[1];
}

// Compares the characters, not the pointers. Without an own name no member counts as the player.
bool IsOwn(const GuildCliMember& member) {
    const char16_t* own = GuildCliGetOwnCharName();
    return own && std::u16string_view(own) == std::u16string_view(member.displayName);
}

// valueA is an age in minutes as it stood at member.time, a millisecond tick, so the time passed
// since then is added in seconds. With valueA 5 and a tick 90000 later, 90 + 300 = 390 seconds are
// split. A valueA of zero leaves the count at 0, which ShowStatus treats as having no age to show.
TimeUnits OfflineAge(const GuildCliMember& member, uint32_t tick) {
    TimeUnits age = {TIME_UNIT_MINUTE, 0};
    if (member.valueA)
        TimeSplitAge((tick - member.time) / 1000 + member.valueA * 60, &age);
    return age;
}

// Offline ages repeat across a roster (a few units and counts): each age's text is encoded
// once and kept for the next row. Bounded: a full table starts again.
const char16_t* AgeText(uint32_t unit, uint32_t count) {
    static std::unordered_map<uint64_t, std::u16string> s_texts;
    constexpr size_t MAX_TEXTS = 512;
    // The unit fills the upper 32 bits and the count the lower, so two different pairs cannot
    // share a key: unit 2 with count 5 gives 0x200000005.
    const uint64_t key = uint64_t(unit) << 32 | count;
    // The returned pointer belongs to the cached string. Adding further entries does not move it,
    // but the clear below ends its life, so a caller must use it at once and not keep it.
    if (const auto found = s_texts.find(key); found != s_texts.end())
        return found->second.c_str();
    if (s_texts.size() >= MAX_TEXTS)
        s_texts.clear();
    return s_texts.emplace(key, ConstTimeEncodeAge({unit, count})).first->second.c_str();
}

// A tooltip line below the header: a static text with 2 units of air above and below.
uint32_t TipLineProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return GuildInsetTextProc(hdr, arg, out, TIP_LINE_INSET);
}

// A menu item: the shell's menu entry, never lower than the status icon.
uint32_t MenuEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlDropMenuEntryProc;
        return 0;
    case FRAME_MSG_MEASURE: {
        // The default measuring has to run first, since it fills in the desired size that is then
        // raised to the icon's height.
        const uint32_t result = FrameDefProc(hdr, arg, out);
        FramePoint* desired = static_cast<const FrameMeasureMsg*>(arg)->desired;
        desired->y = std::max(desired->y, ICON_HEIGHT);
        return result;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

// The row works out what its children (icon menu, name, status) show first and makes them
// with it at creation, so each text is set once.
class GuildMember : public UiCtlInstance {
public:
    // Set runs before Make on purpose. Until Make sets m_made, Child returns 0, so Set fills the
    // fields without sending anything, and Make then applies them to the new children.
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* member = reinterpret_cast<const GuildCliMember*>(msg->createParam);
        ASSERTMSG(member, "msg.createParam");
        // Decided once at creation, because it determines whether a status child is made; a later
        // Set does not change it.
        m_hasStatus = member->rank != RANK_INVITED;
        m_slot = member->slot;
        // The tooltip receives the slot, not the record's address, and looks the member up itself
        // when it opens.
        FrameSetTooltip(m_frameId, 0, GuildMemberTipProc, Value(m_slot), 0);
        Set(*member);
        Make();
        // A change of the player's own rank can change what the menu offers. GuildMemberProc
        // answers this message by working out the enabled state again.
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_RANK);
    }
    // The menu's items are built when it opens, so they follow the ranks and status of that
    // moment. A chosen command may wait in m_pendingAction for the confirmation: button 6 runs it,
    // button 4 drops it.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == GUILD_MEMBER_MENU) {
            if (msg->notifyId == UI_DROPMENU_NOTIFY_OPENED)
                BuildMenu();
            else if (msg->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
                Choose(uint32_t(msg->param1));
        } else if (msg->childCode == GUILD_MEMBER_CONFIRM) {
            if (msg->notifyId == DLG_MSG_NOTIFY_BTN6)
                Run();
            else if (msg->notifyId == DLG_MSG_NOTIFY_BTN4)
                m_pendingAction = 0;
        }
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->doubleClick) {
            // This test uses the status on display; Whisper checks the live record again before it
            // sends. The notification below goes out for a double click whether or not a whisper
            // was started.
            if (m_shownOnline && msg->button == 0)
                Whisper();
            FrameNotify(m_frameId, 8, 0, 0);
            return;
        }
        FrameNotify(m_frameId, 7, 0, 0);
    }
    void OnAfterLayout(const FrameAfterLayoutMsg*) override {
        FramePoint pos = {}, size = {}, root = {};
        FrameGetRect(m_frameId, &pos, &size, nullptr, nullptr);
        // The row's centre is mapped so that it can be compared with the root's width. In a root
        // 1920 wide, a centre at 1200 lies past 960 and takes the first placement; a centre at
        // exactly 960 takes the second. Doing this after layout keeps the choice right when the
        // row moves.
        const FramePoint centre = FrameMapPoint(m_frameId, {size.x / 2, size.y / 2}, 0);
        FrameGetRootSize(&root);
        if (centre.x > root.x / 2)
            FrameSetTooltipPlacement(m_frameId, 3, 12, {0, 0});
        else
            FrameSetTooltipPlacement(m_frameId, 5, 10, {0, 0});
    }
    void OnNonClientInsets(float* insets) override {
        insets[1] = 1;
        insets[3] = 1;
    }
    // The menu takes the left, the status the right and the name what remains. For a row 300 by
    // 20, the icon sits at 2, 2, the name starts at 34, and the status starts at 300 - 8 - 100 =
    // 192, leaving the name 158. An invitation has no status child, so its name gets 266.
    void OnLayout(const FrameLayoutMsg* msg) override {
        float left = 0, right = msg->clientWidth;
        if (const uint32_t menu = Child(GUILD_MEMBER_MENU)) {
            FrameSetRect(menu, {ICON_INSET, (msg->clientHeight - ICON_HEIGHT) / 2},
                         {ICON_WIDTH, ICON_HEIGHT});
            left = ICON_INSET + ICON_WIDTH;
        }
        if (const uint32_t status = Child(GUILD_MEMBER_STATUS)) {
            FrameSetRect(status, {right - STATUS_INSET - STATUS_WIDTH, 0},
                         {STATUS_WIDTH, msg->clientHeight});
            right -= STATUS_INSET + STATUS_WIDTH;
        }
        if (const uint32_t name = Child(GUILD_MEMBER_NAME))
            FrameSetRect(name, {left, 0}, {std::max(0.0f, right - left), msg->clientHeight});
    }
    // The row takes the full width offered and is as high as its name needs, but no lower than the
    // icon.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        float height = ICON_HEIGHT;
        if (const uint32_t name = Child(GUILD_MEMBER_NAME))
            height = std::max(height, FrameMeasure(name, {msg->availWidth, msg->availHeight}).y);
        *msg->desired = {msg->availWidth, height};
    }

    // Also serves GUILD_MEMBER_MSG_SET, so a row can be given another member: the slot, the name,
    // the menu's state and the status are all replaced.
    void Set(const GuildCliMember& member) {
        m_slot = member.slot;
        // The search stops at the array's bound even if no terminator is found. m_name has one
        // extra place, so the zero written after the copy fits even for a name of full length.
        const char16_t* end =
            std::find(member.displayName, member.displayName + GUILD_MEMBER_NAME_CHARS, u'\0');
        *std::copy(member.displayName, end, m_name) = 0;
        if (const uint32_t name = Child(GUILD_MEMBER_NAME))
            FrameSendMsg(name, CTLTEXT_MSG_SET_PLAIN, m_name, nullptr);
        // The menu and status come from the guild client's record for the slot, not from the
        // argument. MenuEnabled asserts that this record exists, so the member must be stored
        // before the row is set.
        const GuildCliMember* stored = GuildCliGetMember(m_slot);
        MenuEnabled(stored);
        // Forced, because the values shown so far may belong to a different member and happen to
        // match.
        Refresh(stored, TimeGetMs(), true);
    }
    // Used for the periodic tick. If the member has gone from the guild client, the row keeps what
    // it last showed.
    void Refresh(uint32_t tick, bool forced) { Refresh(GuildCliGetMember(m_slot), tick, forced); }
    void MenuEnabled() { MenuEnabled(GuildCliGetMember(m_slot)); }
    GuildMemberState State() const {
        return {m_shownAgeUnit, m_shownAgeCount, m_slot, m_shownOnline, m_pendingAction};
    }

private:
    // Returns 0 before the children exist, which lets Set, ShowStatus and the layout methods run
    // at that stage without a separate test.
    uint32_t Child(uint32_t code) const { return m_made ? FrameGetChild(m_frameId, code) : 0; }
    void Make() {
        if (m_made)
            return;
        // Set before the children are created, because ShowStatus at the end finds them through
        // Child, which would otherwise still return 0.
        m_made = true;
        const uint32_t name =
            FrameCreate(m_frameId, NAME_STYLE, GUILD_MEMBER_NAME, CtlTextProc, 0, nullptr);
        FrameSendMsg(name, CTLTEXT_MSG_SET_FLAGS, Value(TEXT_FLAGS), nullptr);
        if (m_hasStatus) {
            const uint32_t status =
                FrameCreate(m_frameId, STATUS_STYLE, GUILD_MEMBER_STATUS, CtlTextProc, 0, nullptr);
            FrameSendMsg(status, CTLTEXT_MSG_SET_FLAGS, Value(TEXT_FLAGS), nullptr);
        }
        // The status icon is the menu's button from its creation.
        const UiDropMenuParams params = {GuildMemberIconProc, 0};
        const uint32_t menu =
            FrameCreate(m_frameId, MENU_STYLE, GUILD_MEMBER_MENU, UiCtlDropMenuProc,
                        reinterpret_cast<uintptr_t>(&params), nullptr);
        // Name, enabled state and status were worked out by Set before these frames existed, so
        // they are applied here.
        FrameSendMsg(name, CTLTEXT_MSG_SET_PLAIN, m_name, nullptr);
        FrameEnable(menu, m_menuEnabled);
        if (m_hasStatus)
            ShowStatus();
    }
    // Changes the texts only when something visible differs, since the tick reaches rows far more
    // often than their text changes. Rows for invitations and missing members are left as they
    // are.
    void Refresh(const GuildCliMember* member, uint32_t tick, bool forced) {
        if (!m_hasStatus || !member)
            return;
        bool changed = false;
        if (forced || member->valueC != m_shownOnline) {
            m_shownOnline = member->valueC;
            changed = true;
        }
        const TimeUnits age = OfflineAge(*member, tick);
        if (forced || age.unit != m_shownAgeUnit || age.count != m_shownAgeCount) {
            m_shownAgeUnit = age.unit;
            m_shownAgeCount = age.count;
            // A new age is stored in either case but needs a redraw only for an offline member, as
            // an online one shows a status text instead. Going from 5 to 6 minutes thus updates an
            // offline row and leaves an online row alone.
            changed = changed || !m_shownOnline;
        }
        if (changed)
            ShowStatus();
    }
    void ShowStatus() {
        const uint32_t status = Child(GUILD_MEMBER_STATUS);
        if (!status)
            return;
        // The online state wins over any age. An offline member with a count of zero gets the
        // plain offline text, and other counts get the cached age text.
        if (m_shownOnline)
            CtlTextSetText(status, TextEncode(OnlineText(m_shownOnline)));
        else if (!m_shownAgeCount)
            CtlTextSetText(status, TextEncode(TEXT_OFFLINE_NEW));
        else
            CtlTextSetText(status, AgeText(m_shownAgeUnit, m_shownAgeCount));
        // The name takes the status colour too. A row without a status child returns above and
        // keeps its name's default colour.
        const uint32_t color = m_shownOnline ? COLOR_ONLINE : COLOR_OFFLINE;
        CtlTextSetColor(status, &color);
        if (const uint32_t name = Child(GUILD_MEMBER_NAME))
            CtlTextSetColor(name, &color);
    }
    void MenuEnabled(const GuildCliMember* member) {
        ASSERTMSG(member, "member");
        const uint32_t rank = GuildCliGetOwnRank();
        // Enabled if the member is online and can be whispered to, if the player ranks above 3 and
        // above the member, or if the row is the player's own. A player of rank 4 can open the
        // menu of an offline rank 3 member; a player of rank 3 cannot. Keep this in step with the
        // conditions in BuildMenu.
        m_menuEnabled = member->valueC || (rank > 3 && member->rank < rank) || IsOwn(*member);
        // During the first Set there is no menu yet; the stored flag is applied by Make.
        if (const uint32_t menu = Child(GUILD_MEMBER_MENU))
            FrameEnable(menu, m_menuEnabled);
    }
    // The label is passed in ready-made, as some texts carry a name and a disabled item may show a
    // different text from the one in its table row.
    void AddItem(uint32_t code, bool enabled, const char16_t* label) {
        const MenuRow* row = Row(code);
        const uint32_t menu = Child(GUILD_MEMBER_MENU);
        if (!row || !menu)
            return;
        // A whisper in group 0 followed by a promotion in group 2 gets one separator; a removal
        // after the promotion, also group 2, gets none.
        if (m_menuGroup != NO_GROUP && row->group != m_menuGroup)
            FrameSendMsg(menu, UI_DROPMENU_MSG_ADD_SEPARATOR, nullptr, nullptr);
        m_menuGroup = row->group;
        const UiDropMenuEntryMsg entry = {code, {MenuEntryProc, nullptr, 0, label}};
        FrameSendMsg(menu, enabled ? UI_DROPMENU_MSG_ADD : UI_DROPMENU_MSG_ADD_DISABLED, &entry,
                     nullptr);
    }
    // The display name goes through UiMarkupLiteral before it is put into the coded label.
    void AddNamed(uint32_t code, const GuildCliMember& member) {
        const std::u16string name = UiMarkupLiteral(member.displayName);
        const std::u16string label =
            TextEncodeParams(Row(code)->label, TEXT_PARAM_STR1, name.c_str(), 0);
        AddItem(code, true, label.c_str());
    }
    void BuildMenu() {
        // Reset at each opening, or the last group of the previous opening could put a separator
        // before the first item.
        m_menuGroup = NO_GROUP;
        const GuildCliMember* found = GuildCliGetMember(m_slot);
        ASSERTMSG(found, "member");
        // Works on a copy, so the menu is built from one consistent state even if messages sent to
        // the menu lead to a change in the stored record.
        const GuildCliMember member = *found;
        const uint32_t rank = GuildCliGetOwnRank();
        // The own row has a separate menu, so the commands below need not exclude the player.
        if (IsOwn(member)) {
            OwnMenu(rank);
            return;
        }
        if (member.valueC)
            AddNamed(GUILD_MENU_WHISPER, member);
        // Ranks up to 3 have no commands over others; for them an offline member's menu stays
        // empty, which is why MenuEnabled disables it.
        if (rank <= 3)
            return;
        // An invitation can only be withdrawn. Returning here keeps it away from the rank commands
        // below.
        if (member.rank == RANK_INVITED) {
            AddNamed(TRANSACTION_CANCEL_MEMBER_INVITE, member);
            return;
        }
        // The player's rank is above 3 at this point, so the member being promoted is below the
        // player.
        if (member.rank == 3)
            AddNamed(TRANSACTION_PROMOTE, member);
        // Removal needs a strictly lower rank: a player of rank 4 can remove ranks 2 and 3 but not
        // another rank 4. Rank 2 and ranks 3 and 4 use different transactions.
        if (member.rank < rank) {
            if (member.rank == 2)
                AddNamed(TRANSACTION_REMOVE_GUEST, member);
            else if (member.rank == 3 || member.rank == 4)
                AddNamed(TRANSACTION_KICK_MEMBER, member);
        }
        if (rank == GUILD_RANK_LEADER && member.rank > 2) {
            AddNamed(TRANSACTION_MAKE_LEADER, member);
            if (member.rank == 4)
                AddNamed(TRANSACTION_DEMOTE, member);
        }
    }
    // Ranks below 3 get no item, ranks 3 and 4 can leave at once, and the leader's item depends on
    // the state of the guild and its alliance.
    void OwnMenu(uint32_t rank) {
        if (rank < 3)
            return;
        if (rank == 3 || rank == 4) {
            AddItem(TRANSACTION_LEAVE_GUILD, true, TextEncode(Row(TRANSACTION_LEAVE_GUILD)->label));
            return;
        }
        if (rank != GUILD_RANK_LEADER)
            return;
        // The guild's name can be null, from which a string cannot be built, so an empty one
        // stands in.
        const std::u16string guild =
            UiMarkupLiteral(GuildCliGetGuildName(0) ? GuildCliGetGuildName(0) : u"");
        // The leader's obstacles are tested in order, and the first that applies supplies the text
        // of a disabled item: other guilds in an alliance the player's guild leads, then more than
        // one ranked member. If both apply, only the alliance text appears.
        if (GuildCliIsAllianceLeader() && OtherGuildInAlliance()) {
            AddItem(TRANSACTION_LEADER_LEAVE, false,
                    TextEncodeParams(TEXT_LEAVE_ALLIANCE_FIRST, TEXT_PARAM_STR1, guild.c_str(), 0));
        } else if (GuildCliCountRanked() > 1) {
            AddItem(TRANSACTION_LEADER_LEAVE, false,
                    TextEncodeParams(TEXT_LEAVE_OFFICERS_FIRST, TEXT_PARAM_STR1, guild.c_str(), 0));
        } else {
            AddItem(TRANSACTION_LEADER_LEAVE, true,
                    TextEncode(Row(TRANSACTION_LEADER_LEAVE)->label));
        }
    }
    static bool OtherGuildInAlliance() {
        const uint32_t own = GuildCliGetOwnGuildId();
        // Null starts the enumeration and each entry is the cursor for the next. The player's own
        // guild may be listed too, so finding an entry is not enough; its id must differ.
        for (const GuildCliAllianceEntry* entry = GuildCliEnumAlliance(nullptr); entry;
             entry = GuildCliEnumAlliance(entry)) {
            if (entry->guildId != own)
                return true;
        }
        return false;
    }
    void Whisper() {
        // Looked up again because the member may have left or gone offline since the menu was
        // opened or the row was last refreshed.
        const GuildCliMember* member = GuildCliGetMember(m_slot);
        if (!member || !member->valueC)
            return;
        // Receivers get a pointer to this local copy, which ends with the method, instead of one
        // into the guild client's record.
        char16_t name[GUILD_MEMBER_NAME_CHARS];
        std::copy(member->displayName, member->displayName + GUILD_MEMBER_NAME_CHARS, name);
        FrameBroadcastMsg(UI_MSG_CHAT_WHISPER, name, nullptr); // the chat window takes the name
    }
    void Choose(uint32_t code) {
        // Whispering is not a transaction, so it must be handled before the code is stored as
        // pending.
        if (code == GUILD_MENU_WHISPER) {
            Whisper();
            return;
        }
        const MenuRow* row = Row(code);
        const GuildCliMember* member = GuildCliGetMember(m_slot);
        if (!row || !member)
            return;
        // Stored before either path, because Run takes its command from this field, both when
        // called directly and when called after the confirmation.
        m_pendingAction = code;
        if (!row->confirm) {
            Run();
            return;
        }
        // The two texts for leaving concern the player and take no name; the other confirmations
        // name the member.
        const bool plain = code == TRANSACTION_LEADER_LEAVE || code == TRANSACTION_LEAVE_GUILD;
        const std::u16string name = UiMarkupLiteral(member->displayName);
        const std::u16string body =
            plain
                ? std::u16string(TextEncode(row->confirm))
                : std::u16string(TextEncodeParams(row->confirm, TEXT_PARAM_STR1, name.c_str(), 0));
        GuildConfirmCreate(m_frameId, MEMBER_CONFIRM_STYLE, GUILD_MEMBER_CONFIRM, body.c_str());
    }
    // Carries out the pending command. The member is looked up again, since a confirmation may
    // have been open for some time.
    void Run() {
        const uint32_t code = m_pendingAction;
        // Cleared before the transaction begins, so a repeated answer finds zero and is turned
        // away by the range test below.
        m_pendingAction = 0;
        const GuildCliMember* member = GuildCliGetMember(m_slot);
        ASSERTMSG(member, "member");
        // Leaving concerns the player's own guild, so it sends no member and passes the guild's
        // name as the text.
        if (code == TRANSACTION_LEADER_LEAVE || code == TRANSACTION_LEAVE_GUILD) {
            GuildTransactionBegin(code, 0, GuildCliGetGuildName(0));
            return;
        }
        if (code <= TRANSACTION_NONE || code >= TRANSACTIONS)
            return;
        // The transaction uses memberName, while the menu and the question show displayName; the
        // two can differ. The copy keeps the pointers valid during the call even if the record
        // changes.
        const std::u16string key = member->memberName;
        GuildTransactionBegin(code, reinterpret_cast<uintptr_t>(key.c_str()), key.c_str());
    }

    uint32_t m_shownAgeUnit = 0;
    uint32_t m_shownAgeCount = 0;
    uint32_t m_slot = 0;
    uint32_t m_menuGroup = NO_GROUP;
    // Holds the status value itself, not just yes or no: zero is offline, and other values choose
    // the text through OnlineText.
    uint32_t m_shownOnline = 0;
    // The command waiting for its confirmation, or zero for none. Opening another command's
    // question replaces it.
    uint32_t m_pendingAction = 0;
    bool m_made = false;
    bool m_hasStatus = false; // rank 1 (an invitation) shows no status
    // Kept as a field because it is worked out before the menu exists.
    bool m_menuEnabled = false;
    char16_t m_name[GUILD_MEMBER_NAME_CHARS + 1] = {};
};

// Lines that stay fixed for the tooltip's life are set in OnCreate; the header, note and status
// are filled by Refresh, which runs at creation, on the timer and when the guild client reports a
// change to the same member. The tooltip keeps the slot and looks the record up each time.
class GuildMemberTip : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The parameter is the slot as a number, and zero is rejected, so a row's slot has to be
        // nonzero for its tooltip to open.
        ASSERTMSG(msg->createParam, "msg.createParam");
        m_slot = uint32_t(msg->createParam);
        const GuildCliMember* member = GuildCliGetMember(m_slot);
        ASSERTMSG(member, "member");
        // Ranks 1 and 2 get codes 0 to 3, without a note or status. The methods below accept
        // absent lines, so the fixed upper bound of six still works for them.
        const uint32_t lines = member->rank <= 2 ? 4 : TIP_LINES;
        for (uint32_t code = 0; code < lines; ++code)
            FrameCreate(m_frameId, 0, code, code ? TipLineProc : UiCtlHeaderProc, 0, nullptr);
        const std::u16string key = UiMarkupLiteral(member->memberName);
        CtlTextSetText(FrameGetChild(m_frameId, 1),
                       TextEncodeParams(TEXT_TIP_KEY, TEXT_PARAM_STR1, key.c_str(), 0));
        const std::u16string date =
            ConstTimeEncodeDateNumeric(OsTimePackedToFileTime(member->valueB), true);
        // For ranks up to 2 the date is labelled as that of the invitation, for higher ranks as
        // that of joining.
        CtlTextSetText(FrameGetChild(m_frameId, 2),
                       TextEncodeParams(member->rank <= 2 ? TEXT_TIP_INVITED : TEXT_TIP_JOINED,
                                        TEXT_PARAM_CODED1, date.c_str(), 0));
        const std::u16string third = UiMarkupLiteral(member->secondName);
        CtlTextSetText(FrameGetChild(m_frameId, 3),
                       TextEncodeParams(TEXT_TIP_THIRD, TEXT_PARAM_STR1, third.c_str(), 0));
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameAddClass(m_frameId, UiCtlTipProc, 0); // the shell's tooltip panel
        // The message arrives in GuildMemberTipProc, which passes the record on to Updated.
        FrameRegisterMsg(m_frameId, UI_MSG_GUILD_MEMBER_UPDATE);
        Refresh();
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code == TIP_TIMER)
            Refresh();
    }
    // Stacks the lines downwards, each taking its height from the top of the remaining margins.
    // Hidden and absent lines are skipped and leave no gap.
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        for (uint32_t code = 0; code < TIP_LINES; ++code) {
            const uint32_t line = FrameGetChild(m_frameId, code);
            if (!line || !FrameIsShown(line))
                continue;
            FramePlaceInMargins(
                line, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT,
                &margins, nullptr);
            // Adds one line of space after the key name. When that line is hidden the space goes
            // with it, because the loop has already moved on.
            if (code == 1)
                FrameMarginsInset(FrameGetFontHeight(m_frameId), EDGE_FLAGS & FRAME_MARGINS_UPPER,
                                  &margins);
        }
    }
    // Must follow the same rules as OnLayout, or the panel would not fit its lines. With shown
    // heights of 14, 18 and 18 for codes 0 to 2 and a font height of 12, the total is 14 + 18 + 12
    // + 18 = 62; the width is that of the widest line.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        FramePoint size = {0, 0};
        for (uint32_t code = 0; code < TIP_LINES; ++code) {
            const uint32_t line = FrameGetChild(m_frameId, code);
            if (!line || !FrameIsShown(line))
                continue;
            const FramePoint part = FrameMeasure(line, {msg->availWidth, msg->availHeight});
            size = {std::max(size.x, part.x),
                    size.y + part.y + (code == 1 ? FrameGetFontHeight(m_frameId) : 0)};
        }
        *msg->desired = size;
    }
    // The message is sent for other members as well, so updates for a different slot are ignored.
    void Updated(const GuildCliMember& member) {
        if (member.slot == m_slot)
            Refresh();
    }

private:
    void Refresh() {
        // Set before the record is looked up, so a member missing at this moment does not end the
        // periodic refresh.
        FrameSetTimer(m_frameId, TIP_TIMER, TIP_SECONDS);
        const GuildCliMember* member = GuildCliGetMember(m_slot);
        if (!member)
            return;
        const std::u16string display = UiMarkupLiteral(member->displayName);
        CtlTextSetText(FrameGetChild(m_frameId, 0),
                       TextEncodeParams(TEXT_TIP_HEADER, TEXT_PARAM_STR1, display.c_str(), 0));
        // The key name is shown only when it differs from the display name in the header, since it
        // would otherwise repeat it.
        FrameShow(FrameGetChild(m_frameId, 1), std::u16string_view(member->memberName) !=
                                                   std::u16string_view(member->displayName));
        const uint32_t note = FrameGetChild(m_frameId, 4);
        if (note) {
            // The note is set as coded text, so it has to be nonempty and pass validation first.
            // Otherwise the line is hidden and layout closes the gap.
            const bool shown = member->text[0] && TextValidateCoded(member->text);
            FrameShow(note, shown);
            if (shown)
                CtlTextSetText(note, member->text);
        }
        const uint32_t status = FrameGetChild(m_frameId, 5);
        if (!status)
            return;
        const std::u16string state =
            TextEncode(member->valueC < 4 ? s_onlineTexts[member->valueC] : s_onlineTexts[1]);
        if (member->valueA) {
            // Worked out afresh from the current time, so the timer moves the figure on even
            // without news from the guild client. With valueA 10 recorded 45 seconds ago the
            // result is 45 + 600 = 645.
            const uint32_t seconds = (TimeGetMs() - member->time) / 1000 + member->valueA * 60;
            const std::u16string elapsed = ConstTimeEncodeElapsed(seconds);
            CtlTextSetText(status, TextEncodeParams(TEXT_TIP_AWAY, TEXT_PARAM_CODED1, state.c_str(),
                                                    TEXT_PARAM_CODED1 + 1, elapsed.c_str(), 0));
        } else {
            CtlTextSetText(status,
                           TextEncodeParams(TEXT_TIP_STATUS, TEXT_PARAM_CODED1, state.c_str(), 0));
        }
    }

    uint32_t m_slot = 0;
};

} // namespace

uint32_t GuildMemberProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The instance can be null, so the row's own messages test it before use; the queries and
    // updates still return their usual result.
    GuildMember* entry = GuildInstance<GuildMember>(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // The frame messages the row answers (keep the list with its handlers); a roster of
        // hundreds of rows then goes past the row for the others.
        static constexpr uint32_t HANDLED[] = {FRAME_MSG_CREATE,           FRAME_MSG_DESTROY,
                                               FRAME_MSG_NONCLIENT_INSETS, FRAME_MSG_MOUSE_DOWN,
                                               FRAME_MSG_CHILD_NOTIFY,     FRAME_MSG_AFTER_LAYOUT,
                                               FRAME_MSG_LAYOUT,           FRAME_MSG_MEASURE};
        FrameDeclareHandled(GuildMemberProc, HANDLED, uint32_t(std::size(HANDLED)), false);
        return 0;
    }
    case UI_MSG_GUILD_RANK:
        if (entry)
            entry->MenuEnabled();
        return 0;
    case GUILD_MEMBER_MSG_ONLINE:
        // The answer is written even when there is no instance, as zero, so the caller gets a
        // defined value.
        ASSERTMSG(out, "guildStatus");
        *static_cast<uint32_t*>(out) = entry ? entry->State().shownOnline : 0;
        return 1;
    case GUILD_MEMBER_MSG_SET:
        if (entry && arg)
            entry->Set(*static_cast<const GuildCliMember*>(arg));
        return 1;
    case GUILD_MEMBER_MSG_TICK:
        // The argument is the tick itself, cast to a pointer's width. One time can thus be used
        // for a whole roster, and unforced refreshing leaves unchanged rows alone.
        if (entry)
            entry->Refresh(uint32_t(reinterpret_cast<uintptr_t>(arg)), false);
        return 1;
    case GUILD_MEMBER_MSG_STATE:
        if (entry && out)
            *static_cast<GuildMemberState*>(out) = entry->State();
        return 1;
    default:
        return UiCtlInstanceProc<GuildMember>(hdr, arg, out);
    }
}

// The status icon drawn on the menu's button: image 0 while the menu may open, 2 while not.
// A press toggles it, opening or closing the menu, as the shell's toggle icon does; the icons
// pressed on (their menus open, a few at a time) are kept here, so a row's icon needs no
// instance of its own.
uint32_t GuildMemberIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The image list is shared by the icons of all rows: loaded when the class starts and closed
    // when it shuts down.
    static HFrameImageList s_backgroundImageList = nullptr;
    static std::vector<uint32_t> s_pressed;
    const auto pressed = [](uint32_t icon) {
        return std::find(s_pressed.begin(), s_pressed.end(), icon) != s_pressed.end();
    };
    // Adds or removes an icon at most once, so setting a state it already has changes nothing and
    // no duplicate can keep it pressed.
    const auto press = [](uint32_t icon, bool on) {
        const auto at = std::find(s_pressed.begin(), s_pressed.end(), icon);
        if (on && at == s_pressed.end())
            s_pressed.push_back(icon);
        else if (!on && at != s_pressed.end())
            s_pressed.erase(at);
    };
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        // The frame messages it answers; its toggle messages come from FRAME_MSG_EX up.
        static constexpr uint32_t HANDLED[] = {FRAME_MSG_MEASURE, FRAME_MSG_PAINT,
                                               FRAME_MSG_MOUSE_DOWN, FRAME_MSG_DESTROY};
        FrameDeclareHandled(GuildMemberIconProc, HANDLED, uint32_t(std::size(HANDLED)), false);
        s_backgroundImageList =
            UiCtlImageListLoad(17, 7, 18, {32, 16}, {64, 32}, GUILD_MEMBER_ICON_ART, 3);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(s_backgroundImageList);
        s_backgroundImageList = nullptr;
        s_pressed.clear();
        return 0;
    case FRAME_MSG_DESTROY:
        // Removes the icon's id with its frame, or it would stay in the list and a later frame
        // given the same id would start as pressed.
        press(hdr->frameId, false);
        break;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (mouse && mouse->button == 0) {
            const bool on = !pressed(hdr->frameId);
            // The state is changed before the notification, so a handler that sets the toggle in
            // response works on the new state. Buttons other than 0 go to the default handling.
            press(hdr->frameId, on);
            FrameNotify(hdr->frameId, on ? UI_TOGGLE_NOTIFY_ON : UI_TOGGLE_NOTIFY_OFF, 0, 0);
        }
        break;
    }
    case UI_TOGGLE_MSG_SET_TOGGLED:
        // The argument counts only as null or not null. No notification is sent, so a menu that
        // resets its button does not trigger itself again.
        press(hdr->frameId, arg != nullptr);
        return 0;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {ICON_WIDTH, ICON_HEIGHT};
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        if (s_backgroundImageList && (paint->layers & 2)) {
            // Asks about the whole hierarchy because the row disables the menu frame, not this
            // icon inside it.
            const uint32_t image = FrameIsEnabledInHierarchy(hdr->frameId) ? 0 : 2;
            FrameAddImage(hdr->frameId, &paint->client, s_backgroundImageList, image, 1, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t GuildMemberTipProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == UI_MSG_GUILD_MEMBER_UPDATE) {
        GuildMemberTip* tip = GuildInstance<GuildMemberTip>(hdr);
        // The argument is an array of words whose first is the record's address. Both the array
        // and that word are tested before use.
        const uintptr_t* words = static_cast<const uintptr_t*>(arg);
        if (tip && words && words[0])
            tip->Updated(*reinterpret_cast<const GuildCliMember*>(words[0]));
        return 0;
    }
    return UiCtlInstanceProc<GuildMemberTip>(hdr, arg, out);
}
