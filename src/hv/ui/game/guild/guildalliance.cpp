// The alliance page: the allied guilds by standing (leader, members, invited), the alliance
// leader's cape, incoming alliance invitations and the alliance commands. While a command is
// pending every command is disabled until its result arrives.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/guild/guildconst.h"
#include "hv/ui/game/guild/guildint.h"
#include "hv/ui/game/guild/guildtransaction.h"
#include "hv/ui/uimarkup.h"
#include "hv/ui/uitabard.h"

namespace {

constexpr uint32_t LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t TABARD_STYLE = 0x6100;
constexpr uint32_t ALLIANCE_BUTTON_STYLE = 0x20100;
constexpr uint32_t CONFIRM_STYLE = 0x254030;
constexpr float BUTTON_WIDTH = 150;

// Alliance list messages.
constexpr uint32_t LIST_MSG_ADD = 70;    // arg: const GuildCliAllianceEntry*
constexpr uint32_t LIST_MSG_REMOVE = 71; // arg: guild id
constexpr uint32_t LIST_MSG_UPDATE = 72; // arg: const GuildCliAllianceEntry*
constexpr uint32_t LIST_MSG_CLEAR = 73;
constexpr uint32_t LIST_MSG_SET_INVITING = 74; // arg: flag
constexpr uint32_t LIST_MSG_SELECT_FIRST = 75; // out: uint32_t
// Alliance category messages (guildalliancecategory.cpp answers them).
constexpr uint32_t CAT_MSG_ADD = 72;
constexpr uint32_t CAT_MSG_IS_EMPTY = 73;
constexpr uint32_t CAT_MSG_REMOVE = 74; // arg: guild id; out: removed
constexpr uint32_t CAT_MSG_SELECT_FIRST = 75;
constexpr uint32_t CAT_MSG_UPDATE = 76; // arg: entry; out: success

// These three buttons exist on every map. OnCreate makes the two hall buttons separately, because
// each depends on a condition of its own.
struct ButtonDef {
    uint32_t code;
    uint32_t text;
};
constexpr ButtonDef s_buttons[] = {{GUILD_ALLIANCE_BTN_WITHDRAW, 509},
                                   {GUILD_ALLIANCE_BTN_REMOVE, 507},
                                   {GUILD_ALLIANCE_BTN_LEAVE, 565}};
constexpr uint32_t TEXT_TRAVEL = 508;
constexpr uint32_t TEXT_CONFIRM_KICK = 612; // {7: guild name}
constexpr uint32_t TEXT_CONFIRM_LEAVE = 597;
constexpr uint32_t TEXT_CONFIRM_WITHDRAW = 1850; // {7: guild name}

// The answer starts at 0, so a message that nobody answers reads as false, empty-handed or "no
// selection". Callers rely on this and do not check for a reply.
uint32_t Out(uint32_t frame, uint32_t msg, const void* arg = nullptr) {
    uint32_t value = 0;
    FrameSendMsg(frame, msg, arg, &value);
    return value;
}

// Decides whether the invited category is kept even without guilds, since the invite box sits in
// it. An observer never qualifies, whatever the guild's standing.
bool AllianceFlag() {
    return !MissionCliIsObserver() && GuildCliIsAllianceLeader();
}

// Category order: leader, member guilds, invited guilds.
uint32_t OrderKey(uint32_t kind) {
    // Complementing turns the standings round for an ascending order: leader 3 gives 0xFFFFFFFC,
    // members 2 give 0xFFFFFFFD and invited 1 gives 0xFFFFFFFE. The others get 0xFFFFFFFF and so
    // come last.
    return kind == GUILD_ALLIANCE_KIND_OTHER ? ~0u : ~kind;
}

// Holds one category frame per standing, with the standing as its child code, and passes entries
// on by message. A category goes with its last guild, except the invited one while
// GUILD_CATLIST_FLAG_INVITING is set.
class GuildAllianceList : public GuildCategoryList {
public:
    // The standing is the server's: one outside 1-3 (0 among them, which no category may
    // take as its kind) joins the category of the others, as an update would find it.
    void Add(const GuildCliAllianceEntry& entry) {
        const uint32_t kind = GuildAllianceCategoryOf(entry.kind);
        if (const uint32_t category = AddCategory(kind, OrderKey(kind), GuildAllianceCategoryProc))
            FrameSendMsg(category, CAT_MSG_ADD, &entry, nullptr);
    }
    // Only the id is known here, not the standing, so the categories are asked in turn until one
    // reports that it removed the guild. An id found nowhere changes nothing.
    void Remove(uint32_t guildId) {
        const uint32_t list = List();
        for (uint32_t item = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item)) {
            if (!Out(item, CAT_MSG_REMOVE, Value(guildId)))
                continue;
            // Notifying with guild 0 makes the page drop its own copy of the selection and
            // recompute its buttons, which would otherwise still refer to the removed guild.
            if (guildId == m_selectedId) {
                ClearSelection();
                FrameNotify(m_frameId, GUILD_CATLIST_NOTIFY_SELECTED, 0, 0);
            }
            const uint32_t kind = FrameGetChildCode(item);
            const bool kept = kind == KIND_INVITED && (m_flags & GUILD_CATLIST_FLAG_INVITING);
            // The notification above runs the page's handler first, so the frame is checked before
            // it is asked whether it is empty.
            if (!kept && FrameIsValid(item) && Out(item, CAT_MSG_IS_EMPTY))
                RemoveCategory(kind);
            return;
        }
    }
    // Tries a refresh in place first; the category of the new standing answers 0 when the guild is
    // not listed there. A guild going from 1 to 2 therefore leaves the invited category and is
    // added to the members.
    void Update(const GuildCliAllianceEntry& entry) {
        const uint32_t category = Category(GuildAllianceCategoryOf(entry.kind));
        if (category && Out(category, CAT_MSG_UPDATE, &entry))
            return;
        // Remove may notify the page before Add reads the entry. The local copy keeps the values
        // steady in between.
        const GuildCliAllianceEntry copy = entry;
        Remove(copy.guildId);
        Add(copy);
    }
    // Switching on creates the invited category even without guilds; switching off removes it only
    // if it is empty. The stored flag tells later calls of Remove which of the two applies.
    void SetInviting(bool inviting) {
        m_flags = inviting ? (m_flags | GUILD_CATLIST_FLAG_INVITING)
                           : (m_flags & ~GUILD_CATLIST_FLAG_INVITING);
        if (inviting)
            AddCategory(KIND_INVITED, OrderKey(KIND_INVITED), GuildAllianceCategoryProc);
        else if (const uint32_t category = Category(KIND_INVITED);
                 category && Out(category, CAT_MSG_IS_EMPTY))
            RemoveCategory(KIND_INVITED);
    }
    // With no category shown, the selection held so far is returned unchanged.
    uint32_t SelectFirst() {
        if (const uint32_t category = FirstShownCategory())
            m_selectedId = Out(category, CAT_MSG_SELECT_FIRST);
        return m_selectedId;
    }
};

// The page's state is the selected guild and the id of the pending command; whoever changes either
// must call ButtonStates afterwards. A server command runs from the click through Confirm and the
// dialog to Begin, and ends in OnEvent when the result with its id arrives.
class GuildAlliance : public UiCtlInstance {
public:
    // The children come first, because List, ButtonStates and LeaderCape look them up by code.
    // Guilds already known are then read from the guild client, and the events registered at the
    // end bring later changes.
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, LIST_STYLE, GUILD_ALLIANCE_LIST, GuildAllianceListProc, 0, nullptr);
        const uint32_t tabard =
            FrameCreate(m_frameId, TABARD_STYLE, GUILD_ALLIANCE_TABARD, UiTabardView, 0, nullptr);
        FrameSetDepth(tabard, TABARD_DEPTH);
        for (const ButtonDef& button : s_buttons)
            MakeButton(button.code, button.text);
        // Whether the two hall buttons exist is settled here, once per page. Where one is missing,
        // Child gives 0 and Set, PressShown and OnLayout pass over it.
        if (GuildInHallWithoutFlag())
            MakeButton(GUILD_ALLIANCE_BTN_LEAVE_HALL, TEXT_LEAVE_HALL);
        if (GuildTravelAllowed())
            MakeButton(GUILD_ALLIANCE_BTN_TRAVEL, TEXT_TRAVEL);
        for (const GuildCliAllianceEntry* entry = GuildCliEnumAlliance(nullptr); entry;
             entry = GuildCliEnumAlliance(entry))
            FrameSendMsg(List(), LIST_MSG_ADD, entry, nullptr);
        FrameSendMsg(List(), LIST_MSG_SET_INVITING, Value(AllianceFlag()), nullptr);
        ButtonStates();
        IncomingList();
        const uint32_t selected = Out(List(), LIST_MSG_SELECT_FIRST);
        // If the list already reported this selection, OnChildNotify has stored it and the buttons
        // are up to date. The comparison covers a selection that was made without a notification.
        if (selected != m_selectedGuildId) {
            m_selectedGuildId = selected;
            ButtonStates();
        }
        LeaderCape();
        // Each id registered here must lie between UI_MSG_GUILD_ALLIANCE_ADD and
        // UI_MSG_GUILD_RESULT, the range that GuildAllianceProc hands to OnEvent.
        for (uint32_t event :
             {UI_MSG_GUILD_ALLIANCE_ADD, UI_MSG_GUILD_ALLIANCE_REMOVE, UI_MSG_GUILD_ALLIANCE_CLEAR,
              UI_MSG_GUILD_RANK, UI_MSG_GUILD_INFO_FULL, UI_MSG_GUILD_INFO,
              UI_MSG_GUILD_INVITATION_ADD, UI_MSG_GUILD_INVITATION_REMOVE, UI_MSG_GUILD_RESULT})
            FrameRegisterMsg(m_frameId, event);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case GUILD_ALLIANCE_LIST:
            if (msg->notifyId == GUILD_CATLIST_NOTIFY_SELECTED) {
                if (uint32_t(msg->param1) != m_selectedGuildId) {
                    m_selectedGuildId = uint32_t(msg->param1);
                    ButtonStates();
                }
            } else if (msg->notifyId == GUILD_CATLIST_NOTIFY_ACTIVATED) {
                // Activating an entry presses a button on the player's behalf. The leave-hall
                // button is shown only while the own guild is selected, so for another guild the
                // press goes to travel.
                if (!PressShown(GUILD_ALLIANCE_BTN_LEAVE_HALL))
                    PressShown(GUILD_ALLIANCE_BTN_TRAVEL);
            }
            return;
        case GUILD_ALLIANCE_CONFIRM:
            // The user data is the command kind that Confirm stored in the dialog. Its other
            // notifications start nothing.
            if (msg->notifyId == DLG_MSG_NOTIFY_BTN6)
                Begin(FrameGetUserData(msg->frameId));
            return;
        default:
            break;
        }
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        switch (msg->childCode) {
        case GUILD_ALLIANCE_BTN_REMOVE:
            Confirm(TRANSACTION_ALLIANCE_KICK);
            return;
        case GUILD_ALLIANCE_BTN_LEAVE:
            Confirm(TRANSACTION_LEAVE_ALLIANCE);
            return;
        case GUILD_ALLIANCE_BTN_WITHDRAW:
            Confirm(TRANSACTION_CANCEL_ALLIANCE_INVITE);
            return;
        // Leaving the hall and travelling ask for no confirmation and leave m_transactionId alone,
        // so no result is awaited for them.
        case GUILD_ALLIANCE_BTN_LEAVE_HALL:
            FrameBroadcastMsg(UI_MSG_GUILD_LEAVE_HALL, nullptr, nullptr);
            return;
        case GUILD_ALLIANCE_BTN_TRAVEL:
            Travel();
            return;
        default:
            return;
        }
    }
    // The buttons form a row at y 0, the invitations take a third of the height at the other end,
    // and list and tabard share the rest. With a height of 600 and buttons 30 high, the
    // invitations cover 400 to 600 and the list 30 to 400.
    void OnLayout(const FrameLayoutMsg* msg) override {
        float bottom = 0;
        float x = 0;
        for (uint32_t code :
             {GUILD_ALLIANCE_BTN_TRAVEL, GUILD_ALLIANCE_BTN_LEAVE_HALL, GUILD_ALLIANCE_BTN_LEAVE,
              GUILD_ALLIANCE_BTN_REMOVE, GUILD_ALLIANCE_BTN_WITHDRAW}) {
            const uint32_t button = Child(code);
            // Hidden buttons take no room, so the shown ones close up: three of them start at 0,
            // 150 and 300.
            if (!button || !FrameIsShown(button))
                continue;
            const float h = FrameMeasure(button, {BUTTON_WIDTH, msg->clientHeight}).y;
            FrameSetRect(button, {x, 0}, {BUTTON_WIDTH, h});
            x += BUTTON_WIDTH;
            bottom = std::max(bottom, h);
        }
        float top = msg->clientHeight;
        if (const uint32_t invites = Child(GUILD_ALLIANCE_INVITES)) {
            const float h = top / 3;
            FrameSetRect(invites, {0, top - h}, {msg->clientWidth, h});
            top -= h;
        }
        float width = msg->clientWidth;
        const uint32_t tabard = Child(GUILD_ALLIANCE_TABARD);
        // A hidden tabard leaves its width to the list, which is why LeaderCape asks for a new
        // layout.
        if (tabard && FrameIsShown(tabard)) {
            FrameSetRect(tabard, {width - TABARD_WIDTH, bottom}, {TABARD_WIDTH, top - bottom});
            width -= TABARD_WIDTH;
        }
        if (const uint32_t list = Child(GUILD_ALLIANCE_LIST))
            FrameSetRect(list, {0, bottom}, {std::max(0.0f, width), std::max(0.0f, top - bottom)});
    }

    // The meaning of words[0] depends on the message: an entry pointer for an addition, a guild id
    // for a removal or guild info, an invitation pointer for a new invitation and a transaction id
    // for a result.
    void OnEvent(uint32_t msgId, const uintptr_t* words) {
        switch (msgId) {
        case UI_MSG_GUILD_ALLIANCE_ADD: {
            const auto* entry =
                words ? reinterpret_cast<const GuildCliAllianceEntry*>(words[0]) : nullptr;
            if (!entry)
                return;
            FrameSendMsg(List(), LIST_MSG_ADD, entry, nullptr);
            if (entry->guildId == GuildCliGetOwnGuildId()) {
                FrameSendMsg(List(), LIST_MSG_SET_INVITING, Value(AllianceFlag()), nullptr);
                ButtonStates();
            }
            if (entry->kind == GUILD_ALLIANCE_LEADER)
                LeaderCape();
            return;
        }
        case UI_MSG_GUILD_ALLIANCE_REMOVE:
            // The page's selection needs no care here: if the removed guild was selected, the list
            // notifies guild 0 and OnChildNotify does the rest.
            if (words)
                FrameSendMsg(List(), LIST_MSG_REMOVE, Value(uint32_t(words[0])), nullptr);
            return;
        case UI_MSG_GUILD_ALLIANCE_CLEAR:
            m_selectedGuildId = 0;
            FrameSendMsg(List(), LIST_MSG_CLEAR, nullptr, nullptr);
            ButtonStates();
            return;
        case UI_MSG_GUILD_RANK:
            FrameSendMsg(List(), LIST_MSG_SET_INVITING, Value(AllianceFlag()), nullptr);
            ButtonStates();
            return;
        case UI_MSG_GUILD_INFO_FULL:
        case UI_MSG_GUILD_INFO:
            if (words && uint32_t(words[0]) == GuildCliGetAllianceLeaderGuildId())
                LeaderCape();
            return;
        case UI_MSG_GUILD_INVITATION_ADD: {
            const auto* invitation =
                words ? reinterpret_cast<const GuildCliInvitation*>(words[0]) : nullptr;
            // The new invitation is already counted when this arrives, so a count of 1 means it is
            // the first and its list has to be created.
            if (invitation && invitation->kind == GUILD_INVITE_KIND_ALLIANCE &&
                GuildCliGetInvitationCount(GUILD_INVITE_KIND_ALLIANCE) == 1)
                IncomingList();
            return;
        }
        case UI_MSG_GUILD_INVITATION_REMOVE:
            if (!GuildCliGetInvitationCount(GUILD_INVITE_KIND_ALLIANCE))
                IncomingList();
            return;
        case UI_MSG_GUILD_RESULT:
            // Results of other transactions are passed over, and the test for nonzero keeps an id
            // of 0 from matching when nothing is pending. The outcome is not examined: success and
            // failure both free the buttons.
            if (words && m_transactionId && uint32_t(words[0]) == m_transactionId) {
                m_transactionId = 0;
                ButtonStates();
            }
            return;
        default:
            return;
        }
    }

    uint32_t Transaction() const { return m_transactionId; }
    uint32_t Selected() const { return m_selectedGuildId; }

private:
    uint32_t List() const { return Child(GUILD_ALLIANCE_LIST); }
    void MakeButton(uint32_t code, uint32_t text) {
        const std::u16string label = TextEncode(text);
        FrameCreate(m_frameId, ALLIANCE_BUTTON_STYLE, code, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(label.c_str()), nullptr);
    }
    // Tells the caller whether the button was there to press, so that it can fall back to another.
    // The click comes back through OnChildNotify like one made with the mouse.
    bool PressShown(uint32_t code) {
        const uint32_t button = Child(code);
        if (!button || !FrameIsShown(button))
            return false;
        FrameSendMsg(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        return true;
    }
    void Set(uint32_t code, bool shown, bool enabled) {
        if (const uint32_t button = Child(code)) {
            FrameShow(button, shown);
            FrameEnable(button, enabled);
        }
    }
    // Role and selected guild decide what is shown; enabling also needs a selection and no pending
    // command. A command under way thus disables the buttons without making them jump.
    void ButtonStates() {
        const bool leader = GuildCliIsAllianceLeader();
        const uint32_t sel = m_selectedGuildId;
        // Without the test on sel, an empty selection would count as the own guild whenever the
        // own guild id is 0.
        const bool own = sel && sel == GuildCliGetOwnGuildId();
        const uint32_t kind = sel ? GuildCliAllianceGetKind(sel) : 0;
        const uint32_t status = sel ? GuildCliGetGuildStatusValue(sel) : 0;
        const uint32_t rank = GuildCliGetOwnRank();
        const bool usable = sel && !m_transactionId;
        const bool invited = kind == KIND_INVITED;
        const bool hallButton = Child(GUILD_ALLIANCE_BTN_LEAVE_HALL) != 0;
        Set(GUILD_ALLIANCE_BTN_REMOVE, leader && !own && !invited,
            usable && leader && !own && !invited);
        // The guild that leads the alliance sees this button disabled, as it cannot leave its own
        // alliance.
        Set(GUILD_ALLIANCE_BTN_LEAVE, own && rank == GUILD_RANK_LEADER,
            usable && own && rank == GUILD_RANK_LEADER && kind != GUILD_ALLIANCE_LEADER);
        Set(GUILD_ALLIANCE_BTN_LEAVE_HALL, own, usable && own);
        Set(GUILD_ALLIANCE_BTN_WITHDRAW, leader && invited, usable && leader && invited);
        // For the own guild the leave-hall button, where it exists, takes the place of travel.
        // Otherwise travel is shown, but it is enabled only for a guild that is not merely invited
        // and has at least GUILD_HALL_STATUS.
        Set(GUILD_ALLIANCE_BTN_TRAVEL, !(own && hallButton),
            usable && !(own && hallButton) && status >= GUILD_HALL_STATUS && !invited);
        FrameInvalidateLayout(m_frameId);
    }
    // Brings the child and the form in line with the invitation count. When invitations and their
    // list are both there already, nothing is rebuilt.
    void IncomingList() {
        const bool has = GuildCliGetInvitationCount(GUILD_INVITE_KIND_ALLIANCE) > 0;
        const uint32_t invites = Child(GUILD_ALLIANCE_INVITES);
        if (has && !invites) {
            FrameCreate(m_frameId, 0, GUILD_ALLIANCE_INVITES, GuildInvitationListProc,
                        GUILD_INVITE_KIND_ALLIANCE, u"InviteList");
            FrameApplyForm(m_frameId, u"GuildAlliance-IncomingInvites");
        } else if (!has && invites) {
            FrameDestroy(invites);
            FrameApplyForm(m_frameId, u"GuildAlliance");
        } else if (!has) {
            // On creation there may be neither invitations nor a list, and the plain form still
            // has to be applied.
            FrameApplyForm(m_frameId, u"GuildAlliance");
        }
        FrameInvalidateLayout(m_frameId);
    }
    // With no alliance leader or no known cape the tabard is hidden, so an earlier cape does not
    // stay on view. Guild info about the leader calls this again, which lets a late cape appear.
    void LeaderCape() {
        const uint32_t tabard = Child(GUILD_ALLIANCE_TABARD);
        if (!tabard)
            return;
        const uint32_t leader = GuildCliGetAllianceLeaderGuildId();
        const uint32_t* cape = leader ? GuildCliGetGuildCape(leader) : nullptr;
        if (cape) {
            const UiTabardShow show = {0, cape};
            FrameSendMsg(tabard, UI_TABARD_MSG_SHOW, &show, nullptr);
        }
        FrameShow(tabard, cape != nullptr);
        FrameInvalidateLayout(m_frameId);
    }
    void Travel() {
        ASSERTMSG(m_selectedGuildId, "m_selectedGuildId");
        const uint8_t* key = GuildCliAllianceGetGuid(m_selectedGuildId);
        if (!key)
            return; // the entry went before the press arrived
        // The local copy holds the key for as long as the broadcast's listeners run, whatever they
        // do to the alliance entries.
        uint8_t copy[GUILD_KEY_BYTES];
        std::copy(key, key + GUILD_KEY_BYTES, copy);
        FrameBroadcastMsg(UI_MSG_GUILD_TRAVEL_HALL, copy, nullptr);
    }
    void Confirm(uint32_t kind) {
        if (!m_selectedGuildId || m_transactionId)
            return; // the buttons are disabled then; a late press does nothing
        // An unknown name is possible; the kick and withdraw texts are then encoded without their
        // parameter. A known one is made a markup literal first, so that its characters show as
        // written.
        const char16_t* guild = GuildCliGetGuildName(m_selectedGuildId);
        const std::u16string name = UiMarkupLiteral(guild ? guild : u"");
        std::u16string body;
        if (kind == TRANSACTION_LEAVE_ALLIANCE)
            body = TextEncode(TEXT_CONFIRM_LEAVE);
        else {
            const uint32_t text =
                kind == TRANSACTION_ALLIANCE_KICK ? TEXT_CONFIRM_KICK : TEXT_CONFIRM_WITHDRAW;
            body =
                guild ? TextEncodeParams(text, TEXT_PARAM_STR1, name.c_str(), 0) : TextEncode(text);
        }
        if (const uint32_t box =
                GuildConfirmCreate(m_frameId, CONFIRM_STYLE, GUILD_ALLIANCE_CONFIRM, body.c_str()))
            FrameSetUserData(box, kind);
    }
    // Selection and pending command are tested again, because either may have changed while the
    // dialog was open. The id stored here is what UI_MSG_GUILD_RESULT is compared with.
    void Begin(uint32_t kind) {
        if (m_transactionId || !m_selectedGuildId)
            return;
        const char16_t* found = GuildCliGetGuildName(m_selectedGuildId);
        const std::u16string name = found ? found : u"";
        switch (kind) {
        case TRANSACTION_ALLIANCE_KICK:
            m_transactionId = GuildTransactionBegin(kind, m_selectedGuildId, name.c_str());
            break;
        case TRANSACTION_LEAVE_ALLIANCE: {
            const char16_t* leader = GuildCliGetGuildName(GuildCliGetAllianceLeaderGuildId());
            // Leaving names no target guild, so the id is 0 and the name handed over is that of
            // the alliance's leading guild.
            m_transactionId = GuildTransactionBegin(kind, 0, leader);
            break;
        }
        case TRANSACTION_CANCEL_ALLIANCE_INVITE:
            // This command takes the address of the guild's name where the kick takes an id, so
            // the local string has to live until the call returns.
            m_transactionId = GuildTransactionBegin(kind, reinterpret_cast<uintptr_t>(name.c_str()),
                                                    name.c_str());
            break;
        default:
            ASSERTMSG(false, "No valid case for switch variable 'transaction'");
        }
        ButtonStates();
    }

    uint32_t m_selectedGuildId = 0;
    uint32_t m_transactionId = 0;
};

} // namespace

// Standings 1 to 3 stay as they are, while 0, 7 and the like become GUILD_ALLIANCE_KIND_OTHER. The
// result serves as child code and create parameter of a category, which asserts that it is not 0.
uint32_t GuildAllianceCategoryOf(uint32_t kind) {
    return kind >= 1 && kind <= GUILD_ALLIANCE_LEADER ? kind : GUILD_ALLIANCE_KIND_OTHER;
}

// Guild messages are picked out by id range before the shared handling sees them. The page object
// can be absent when one arrives, hence the test.
uint32_t GuildAllianceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId >= UI_MSG_GUILD_ALLIANCE_ADD && hdr->msgId <= UI_MSG_GUILD_RESULT) {
        if (GuildAlliance* page = GuildInstance<GuildAlliance>(hdr))
            page->OnEvent(hdr->msgId, static_cast<const uintptr_t*>(arg));
        return 0;
    }
    return UiCtlInstanceProc<GuildAlliance>(hdr, arg, out);
}

// For an addition or update arg points to an entry; for a removal or the inviting flag the value
// itself is packed into the pointer. The cast entry may therefore be read only in the first two
// cases.
uint32_t GuildAllianceListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    GuildAllianceList* list = GuildInstance<GuildAllianceList>(hdr);
    const auto* entry = static_cast<const GuildCliAllianceEntry*>(arg);
    switch (hdr->msgId) {
    case LIST_MSG_ADD:
        if (list && entry)
            list->Add(*entry);
        return 1;
    case LIST_MSG_REMOVE:
        if (list)
            list->Remove(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    case LIST_MSG_UPDATE:
        if (list && entry)
            list->Update(*entry);
        return 1;
    case LIST_MSG_CLEAR:
        if (list)
            list->ClearAll();
        return 1;
    case LIST_MSG_SET_INVITING:
        if (list)
            list->SetInviting(reinterpret_cast<uintptr_t>(arg) != 0);
        return 1;
    case LIST_MSG_SELECT_FIRST: {
        const uint32_t id = list ? list->SelectFirst() : 0;
        if (out)
            *static_cast<uint32_t*>(out) = id;
        return 1;
    }
    default:
        return UiCtlInstanceProc<GuildAllianceList>(hdr, arg, out);
    }
}
