// The formation panel of outposts and towns: the own party's roster with the invite box, the
// party buttons, the join panel for invitations received, the mode panel, and the enter button
// with its confirmation and refusal boxes. A pending enter request disables the enter button
// until the server answers it, refusals of the battle choice included.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"

namespace {

// Children of the formation panel.
constexpr uint32_t ENTER = 0;
// These codes both find a child and route its notifications in OnChildNotify, so they have to stay
// distinct within the panel.
constexpr uint32_t ACTION = 1;
constexpr uint32_t LEAVE = 2;
constexpr uint32_t SEARCH = 4;
constexpr uint32_t DIVIDER = 6;
constexpr uint32_t MODES = 7;
constexpr uint32_t INVITE = 8;
constexpr uint32_t JOIN = 9;
constexpr uint32_t REFUSAL_BOX = 10;
constexpr uint32_t CONFIRM_BOX = 11;
// Children of the invite panel.
constexpr uint32_t INVITE_VIEW = 0;
constexpr uint32_t INVITE_BUTTON = 1;
constexpr uint32_t INVITE_EDIT = 2;

// Set while a mission is being chosen; STATE_PENDING is set while a request is out. Either bit
// disables the enter button.
constexpr uint32_t STATE_SELECTING = 0x1;
constexpr uint32_t STATE_PENDING = 0x2;

// The kind tells how the stored target id is to be read: as nothing, an agent id or a player id.
constexpr uint32_t TARGET_NONE = 0;
constexpr uint32_t TARGET_AGENT = 1;
constexpr uint32_t TARGET_PLAYER = 2;

constexpr uint32_t ENTER_STYLE = 0x20300;
constexpr uint32_t PANEL_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t DIVIDER_STYLE = 0x2300;
constexpr uint32_t INVITE_VIEW_STYLE = 0x20300;
constexpr uint32_t INVITE_BUTTON_STYLE = 0x20100;
constexpr uint32_t INVITE_EDIT_STYLE = 0x92E000;
constexpr uint32_t START_ITEM_SEARCH = 14;
// Counts characters without the terminator, so buffers and the edit's limit use one more.
constexpr uint32_t INVITE_NAME_CHARS = 20;
constexpr uint32_t INVITE_THROTTLE_MS = 1000;
constexpr float MIN_WIDTH = 120;
constexpr float INVITE_GAP = 2;

constexpr uint32_t MISSION_FLAG_CONFIRM = 0x100;
constexpr uint32_t MISSION_FLAG_CHOOSE = 0x100000;
constexpr uint32_t MISSION_FLAG_ALT_TEXT = 0x40000;
constexpr uint32_t TEXT_CONFIRM = 1223;
constexpr uint32_t TEXT_OK = 25;
constexpr uint32_t TEXT_CANCEL = 26;
// A travel result with this target raises no refusal box.
constexpr uint32_t TRAVEL_KIND_QUIET = 8;

// Game events.
constexpr uint32_t EVENT_OPTION_FLAG = UI_MSG_CHAR_PARTY_FORMATION;
constexpr uint32_t EVENT_CHOICE_OPEN = UI_MSG_PARTY_BATTLE_MODE;
constexpr uint32_t EVENT_REFUSED = UI_MSG_PARTY_NOTICE;
constexpr uint32_t EVENT_MODE = UI_MSG_PARTY_ALT_MISSIONS;
constexpr uint32_t EVENT_LOCK = UI_MSG_PARTY_MEMBERSHIP_LOCK;
constexpr uint32_t EVENT_LIST = UI_MSG_PARTY_CHOICES;
constexpr uint32_t EVENT_TRAVEL = UI_MSG_PARTY_TRAVEL_RESULT;
constexpr uint32_t EVENT_MISSION_PICKED = 0x100001A2;
constexpr uint32_t EVENT_BATTLE_GUIDE = 0x100001A3;

// Returns null when the current mission id lies outside the table, so callers need no range check
// of their own.
const ConstMissionClientData* Row() {
    const uint32_t mission = MissionCliGetMissionId();
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

// A missing row reads as 0. That is the cautious answer for its users: a player limit of 0 leaves
// no room to invite, and a full size of 0 never asks for confirmation.
uint32_t RowWord(uint32_t word) {
    const ConstMissionClientData* row = Row();
    return row ? row->words[word] : 0;
}

// Accepts 0 for a child that was not created, which then counts as hidden.
bool FormationShown(uint32_t frame) {
    return frame && FrameIsShown(frame);
}

// The invite panel: the roster, the name edit and the invite button.
class CPtFormationInvite : public UiCtlInstance {
public:
    // The children have to exist before TargetFrom runs, because it ends in Refresh, which shows,
    // enables and labels them.
    void OnCreate(const FrameCreateMsg*) override {
        const CtlViewPageDesc page = {0x300, PartyRosterProc, 0};
        FrameCreate(m_frameId, INVITE_VIEW_STYLE, INVITE_VIEW, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameCreate(m_frameId, INVITE_BUTTON_STYLE, INVITE_BUTTON, PartyImageButtonProc, 0,
                    nullptr);
        const uint32_t edit =
            FrameCreate(m_frameId, INVITE_EDIT_STYLE, INVITE_EDIT, UiCtlEditProc, 0, nullptr);
        // The limit of 21 matches the buffer InviteClick reads into: 20 characters and the
        // terminator.
        CtlEditSetMaxChars(edit, INVITE_NAME_CHARS + 1);
        TargetFrom(AvGetTarget());
        for (uint32_t event :
             {AV_MSG_SELECTION_CHANGED, 0x10000119u, 0x1000011Au, 0x1000011Cu, 0x1000011Du,
              UI_MSG_PARTY_LEADER, 0x10000121u, 0x10000126u, EVENT_LOCK})
            FrameRegisterMsg(m_frameId, event);
    }
    // The button keeps its measured size, the edit takes the rest of that row, and the roster gets
    // what remains past the gap. With a client width of 200, a 22 by 22 button and an edit 24
    // high, the edit is 178 wide at x 22 and the roster starts at y 26.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const uint32_t button = Child(INVITE_BUTTON), edit = Child(INVITE_EDIT);
        // Refresh shows and hides the two together, so a button without its edit means that rule
        // was broken.
        ASSERTMSG(!FormationShown(button) || FormationShown(edit),
                  "inviteEditFrame && FrameIsShown(inviteEditFrame)");
        float row = 0, x = 0;
        if (FormationShown(button)) {
            const FramePoint size = FrameMeasure(button, {0, 0});
            FrameSetRect(button, {0, 0}, size);
            x = size.x;
            row = size.y;
        }
        if (FormationShown(edit)) {
            // A panel narrower than the button would give a negative width, so the width stops at
            // 0.
            const float width = std::max(0.0f, msg->clientWidth - x);
            const FramePoint size = FrameMeasure(edit, {width, 0});
            FrameSetRect(edit, {x, 0}, {width, size.y});
            row = std::max(row, size.y);
        }
        const float bottom = row + INVITE_GAP;
        FrameSetRect(Child(INVITE_VIEW), {0, bottom},
                     {msg->clientWidth, std::max(0.0f, msg->clientHeight - bottom)});
    }
    // Has to add up the same parts as OnLayout: the taller of button and edit, the gap, which
    // counts even when that row is hidden, and the roster.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        float row = 0;
        for (uint32_t code : {INVITE_BUTTON, INVITE_EDIT}) {
            if (FormationShown(Child(code)))
                row = std::max(row, FrameMeasure(Child(code), {0, 0}).y);
        }
        const FramePoint view = FrameMeasure(Child(INVITE_VIEW), {msg->availWidth, 0});
        *msg->desired = {std::max(view.x, MIN_WIDTH), view.y + row + INVITE_GAP};
    }
    // Turns what the three children report into invitations, a refresh, or notices to the owner.
    // The frame id is copied first because some of these steps may end with the panel destroyed.
    void OnChildNotify(const FrameNotifyMsg* note) override {
        const uint32_t frame = m_frameId;
        switch (note->childCode) {
        case INVITE_BUTTON:
            if (note->notifyId == PT_BUTTON_NOTIFY_ACTION)
                InviteClick();
            break;
        case INVITE_EDIT:
            if (note->notifyId == CTL_EDIT_NOTIFY_CHANGED ||
                note->notifyId == CTL_EDIT_NOTIFY_UNFOCUS) {
                // The invite button is enabled by typed text, so each edit has to recheck it.
                Refresh();
            } else if (note->notifyId == CTL_EDIT_NOTIFY_ENTER) {
                // Enter presses the invite button instead of inviting directly. The press comes
                // back as PT_BUTTON_NOTIFY_ACTION, so keyboard and mouse share InviteClick and its
                // throttle.
                FrameSendMsg(Child(INVITE_BUTTON), PT_BUTTON_MSG_PRESS, nullptr, nullptr);
                if (FrameIsValid(frame) && FrameHasFocus(Child(INVITE_EDIT)))
                    FrameSetFocus(0);
            } else if (note->notifyId == CTL_EDIT_NOTIFY_ESCAPE) {
                // Escape empties the box and leaves it.
                CtlEditSetText(Child(INVITE_EDIT), u"");
                FrameSetUserData(Child(INVITE_EDIT), 0);
                FrameSetFocus(0);
                Refresh();
            } else if (note->notifyId == CTL_EDIT_NOTIFY_TAB) {
                FrameSetFocus(0);
            }
            break;
        case INVITE_VIEW:
            if (note->notifyId == PT_ROSTER_NOTIFY_SELECTION && note->param1) {
                // The selection is copied into a member and the address of that copy goes to the
                // owner, so what the owner reads does not hang on the roster's own storage.
                m_selection = *reinterpret_cast<const PartySelection*>(note->param1);
                FrameNotify(frame, PT_INVITE_NOTIFY_SELECTION,
                            reinterpret_cast<uintptr_t>(&m_selection), 0);
            } else if (note->notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE) {
                uint32_t changed = 0;
                // A page size notice is not passed on blindly: the roster is asked whether it
                // changed, and the owner hears of a new size just in that case.
                FrameSendMsg(Child(INVITE_VIEW), PT_ROSTER_MSG_TAKE_CHANGED, nullptr, &changed);
                if (changed && FrameIsValid(frame))
                    FrameNotify(frame, PT_INVITE_NOTIFY_SIZE, 0, 0);
            }
            break;
        default:
            break;
        }
    }
    // Runs for each game event that reaches the panel. A new target is examined afresh, leadership
    // and the lock just need a refresh, and the other events count if their first word is 0. An
    // event that matches nothing leaves without a new layout.
    void Event(uint32_t msgId, const void* arg) {
        const auto* words = static_cast<const uint32_t*>(arg);
        if (msgId == AV_MSG_SELECTION_CHANGED) {
            TargetFrom(words ? words[0] : 0);
        } else if (msgId == UI_MSG_PARTY_LEADER || msgId == EVENT_LOCK) {
            Refresh();
        } else if (words && words[0] == 0) {
            // If the member who joined or left is the current target, whether it can be invited
            // may have changed, so it is examined again. For another member just the room in the
            // party matters, and Refresh covers that.
            const uint32_t agent = AffectedAgent(msgId, arg);
            if (agent && agent == AvGetTarget())
                TargetFrom(agent);
            else
                Refresh();
        } else {
            return;
        }
        FrameInvalidateLayout(m_frameId);
    }

private:
    // Finds the agent a membership event is about, or 0 for events that name none. Add events
    // carry a pointer to the entry, remove events carry the id in the second word, and players are
    // translated from player id to agent id.
    static uint32_t AffectedAgent(uint32_t msgId, const void* arg) {
        const auto* words = static_cast<const uint32_t*>(arg);
        const auto* entry = static_cast<const PartyCliEntryEvent*>(arg);
        switch (msgId) {
        case UI_MSG_PARTY_HENCHMAN_ADD:
            return entry->entry ? static_cast<const PartyCliHenchman*>(entry->entry)->agentId : 0;
        case UI_MSG_PARTY_HERO_ADD:
            return entry->entry ? static_cast<const PartyCliHero*>(entry->entry)->agentId : 0;
        case UI_MSG_PARTY_PLAYER_ADD: {
            // A player entry is required here, while the henchman and hero cases accept a missing
            // one and give 0.
            ASSERTMSG(entry->entry, "msg.member");
            const auto* player = static_cast<const PartyCliPlayer*>(entry->entry);
            return CharCliPlayerGetAgentId(player->playerId);
        }
        case UI_MSG_PARTY_PLAYER_REMOVE:
            return CharCliPlayerGetAgentId(words[1]);
        case UI_MSG_PARTY_HENCHMAN_REMOVE:
        case UI_MSG_PARTY_HERO_REMOVE:
            return words[1];
        default:
            return 0;
        }
    }
    // Stores who a click would invite. If PtUtilCanInviteAgent yields player 4, the target is
    // player 4; if it yields 0, the agent itself is the target. An agent that cannot be invited
    // clears the target, the same as no agent.
    void TargetFrom(uint32_t agent) {
        uint32_t player = 0;
        if (agent && PtUtilCanInviteAgent(agent, &player)) {
            m_kind = player ? TARGET_PLAYER : TARGET_AGENT;
            m_target = player ? player : agent;
        } else {
            m_kind = TARGET_NONE;
            m_target = 0;
        }
        Refresh();
    }
    // Inviting needs leadership and an unlocked membership in every case. Mission type 4 needs
    // nothing more; elsewhere both the party size and the player count must be below their limits,
    // so a party of 4 with a maximum of 4 fails.
    static bool CanInvite() {
        if (!PartyCliTestFlag7() || PartyCliHasListEntries())
            return false;
        if (MissionCliGetMissionType() == 4)
            return true;
        return PtUtilGetPartySize(0) < PtUtilGetMaxPartySize() &&
               PartyCliGetPlayerCount(0) < RowWord(CONST_MISSION_WORD_PLAYERS_MAX);
    }
    // Brings the button, the edit and its hint in line with the target and the party. It is run
    // after each change of either, and it is safe to repeat as it derives everything anew.
    void Refresh() {
        const bool can = CanInvite();
        const uint32_t button = Child(INVITE_BUTTON), edit = Child(INVITE_EDIT);
        FrameShow(button, can ? 1 : 0);
        FrameShow(edit, can ? 1 : 0);
        // Typed text or a target is enough to press the button. This is set before the early
        // return, so the enabled state is current even while the button is hidden.
        FrameEnable(button, CtlEditGetTextLength(edit) > 0 || m_kind != TARGET_NONE ? 1 : 0);
        if (!can)
            return;
        std::u16string name;
        if (m_kind == TARGET_AGENT) {
            const CharCliAgentRecord* record = CharCliAgentGetRecord(m_target);
            name = record ? record->codedName : u"";
        } else if (m_kind == TARGET_PLAYER) {
            const char16_t* coded = CharCliPlayerGetName(m_target);
            name = coded ? coded : u"";
        }
        // A target whose name is not known still gets a hint, so the box does not look as if
        // nothing were targeted.
        if (m_kind != TARGET_NONE && name.empty())
            name = TextEncode(PT_TEXT_NO_NAME);
        // Without a target the hint is removed with a null pointer.
        CtlEditSetHint(edit, name.empty() ? nullptr : name.c_str());
    }
    // Sends one invitation, by typed name if there is one and otherwise to the target. With
    // neither, the click sends nothing.
    void InviteClick() {
        const uint32_t now = TimeGetMs();
        // A click within a second of the last accepted one is dropped: after one at 5000, 5600 is
        // ignored and 6000 goes through. A dropped click does not restart the wait. The unsigned
        // difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 it is 512. A value
        // of 0 means no click yet.
        if (m_lastClick && now - m_lastClick < INVITE_THROTTLE_MS)
            return;
        m_lastClick = now;
        char16_t name[INVITE_NAME_CHARS + 1] = {};
        CtlEditGetText(Child(INVITE_EDIT), INVITE_NAME_CHARS + 1, name);
        // The typed name comes first, so a target does not get in the way of inviting somebody
        // else by name.
        if (name[0]) {
            PartyCliInviteByName(name);
        } else if (m_kind == TARGET_AGENT) {
            ASSERTMSG(m_target, "m_inviteAgentId");
            PartyCliInviteAgent(m_target);
        } else if (m_kind == TARGET_PLAYER) {
            ASSERTMSG(m_target, "m_invitePlayerId");
            PartyCliInvitePlayer(m_target);
        }
    }

    uint32_t m_lastClick = 0;
    // Kept as a member because its address is handed to the owner with PT_INVITE_NOTIFY_SELECTION.
    PartySelection m_selection = {};
    uint32_t m_kind = TARGET_NONE;
    // An agent id or a player id, as m_kind says, and 0 when there is no target.
    uint32_t m_target = 0;
};

// Game events go to the object before the general handler sees the message. The instance pointer
// is tested first, because messages can arrive while no object is attached to the frame.
uint32_t InviteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId >= UI_GAME_EVENT_FIRST && hdr->param && *hdr->param)
        static_cast<CPtFormationInvite*>(UiCtlInstanceGet(hdr))->Event(hdr->msgId, arg);
    return UiCtlInstanceProc<CPtFormationInvite>(hdr, arg, out);
}

// Ties the children together: the invite panel's selection goes to the action button, the join
// panel's visibility moves the layout, and the enter button leads through EnterClicked and
// EnterAction to a request. m_state tracks that request, and RefreshEnter has to follow each
// change to it.
class CPtFormation : public UiCtlInstance {
public:
    // Which children exist depends on the mission and the player: the enter button, the search
    // button and the party forming group are each optional. Later code therefore has to cope with
    // Child giving 0.
    void OnCreate(const FrameCreateMsg*) override {
        if (PtUtilHasEnterButton()) {
            const uint32_t enter =
                FrameCreate(m_frameId, ENTER_STYLE, ENTER, UiCtlBtnProc, 0, nullptr);
            FrameSetClassFlags(enter, UiCtlBtnProc, UI_BTN_COMPACT | UI_BTN_MIN_WIDTH_100, 0);
        }
        if (PtGetServices().startMenuIsItemAvailable(START_ITEM_SEARCH))
            FrameCreate(m_frameId, PANEL_STYLE, SEARCH, PartyButtonProc, PARTY_BUTTON_SEARCH,
                        nullptr);
        if (PtUtilPartyFormingAllowed()) {
            const uint32_t invite =
                FrameCreate(m_frameId, PANEL_STYLE, INVITE, PtFormationInviteProc, 0, nullptr);
            FrameAddClass(invite, UiCtlPanelProc, 0);
            FrameCreate(m_frameId, PANEL_STYLE, ACTION, PartyButtonProc, PARTY_BUTTON_SELECTION,
                        nullptr);
            FrameCreate(m_frameId, PANEL_STYLE, LEAVE, PartyButtonProc, PARTY_BUTTON_LEAVE,
                        nullptr);
            // The join panel starts hidden and asks to be shown with PT_JOIN_NOTIFY_SHOWN, which
            // ShowJoin answers.
            const uint32_t join = FrameCreate(m_frameId, PANEL_STYLE | FRAME_STYLE_HIDDEN, JOIN,
                                              PartyJoinProc, 0, nullptr);
            FrameAddClass(join, UiCtlPanelProc, 0);
            const uint32_t divider = FrameCreate(m_frameId, DIVIDER_STYLE | FRAME_STYLE_HIDDEN,
                                                 DIVIDER, UiCtlSeparatorProc, 0, nullptr);
            // The join panel may have shown itself while it was made.
            FrameShow(divider, FrameIsShown(join));
            UpdateModes();
        }
        for (uint32_t event : {EVENT_OPTION_FLAG, EVENT_CHOICE_OPEN, EVENT_REFUSED, EVENT_MODE,
                               UI_MSG_PARTY_LEADER, EVENT_LOCK, EVENT_LIST, EVENT_TRAVEL,
                               EVENT_MISSION_PICKED, UI_MSG_PARTY_BATTLE_REFUSED})
            FrameRegisterMsg(m_frameId, event);
        PtUtilRegisterPartyEvents(m_frameId);
        // Events tell of changes alone, so the state that already holds at creation is applied
        // here.
        UpdateSearch();
        RefreshEnter();
    }
    // Fills the panel from both ends. The modes panel takes its strip at the clientHeight end, the
    // join panel and the buttons stack up from 0, and the invite panel gets the space between.
    // With a height of 400, half a line of 8 and a modes panel 24 high, top ends at 400 - 8 - 24 =
    // 368.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float half = FrameGetFontHeight(m_frameId) * 0.5f;
        const float width = msg->clientWidth;
        float top = msg->clientHeight, bottom = 0;
        if (FormationShown(Child(MODES))) {
            top -= half;
            const FramePoint size = FrameMeasure(Child(MODES), {width, 0});
            top -= size.y;
            FrameSetRect(Child(MODES), {(width - size.x) / 2, top}, size);
        }
        if (FormationShown(Child(JOIN))) {
            // The join panel has half a line on either side and the divider follows: with half at
            // 8 and a panel 60 high, the divider starts at 76.
            bottom += half;
            const FramePoint size = FrameMeasure(Child(JOIN), {width, 0});
            FrameSetRect(Child(JOIN), {0, bottom}, {width, size.y});
            bottom += size.y + half;
            const FramePoint line = FrameMeasure(Child(DIVIDER), {width, 0});
            FrameSetRect(Child(DIVIDER), {0, bottom}, {width, line.y});
            bottom += line.y;
        }
        // The order of this list is the order of the stack, counted from 0. Hidden or absent
        // buttons take no room.
        for (uint32_t code : {SEARCH, ENTER, LEAVE, ACTION}) {
            if (!FormationShown(Child(code)))
                continue;
            const FramePoint size = FrameMeasure(Child(code), {width, 0});
            FrameSetRect(Child(code), {(width - size.x) / 2, bottom}, size);
            bottom += size.y;
        }
        // When the other parts need more than the height there is, the invite panel shrinks to 0
        // instead of getting a negative height.
        if (const uint32_t invite = Child(INVITE))
            FrameSetRect(invite, {0, bottom}, {width, std::max(0.0f, top - bottom)});
    }
    // Mirrors OnLayout: the gaps counted here must equal the ones used there, or the invite panel
    // would come out too small or too large.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float half = FrameGetFontHeight(m_frameId) * 0.5f;
        float width = MIN_WIDTH, height = 0;
        auto add = [&](uint32_t frame, float gap) {
            if (!FormationShown(frame))
                return;
            const FramePoint size = FrameMeasure(frame, {msg->availWidth, 0});
            width = std::max(width, size.x);
            height += size.y + gap;
        };
        add(Child(MODES), half);
        if (FormationShown(Child(JOIN))) {
            // Two halves stand for the space before and after the join panel. The divider adds its
            // own height and no gap.
            add(Child(JOIN), 2 * half);
            add(Child(DIVIDER), 0);
        }
        for (uint32_t code : {SEARCH, ENTER, LEAVE, ACTION, INVITE})
            add(Child(code), 0);
        *msg->desired = {width, height};
    }
    // Routes each child's notice by its code. Size changes of the buttons and the invite panel go
    // up to the owner as one kind of notice.
    void OnChildNotify(const FrameNotifyMsg* note) override {
        switch (note->childCode) {
        case ENTER:
            if (note->notifyId == CTL_BTN_NOTIFY_CLICK)
                EnterClicked();
            break;
        case ACTION:
        case LEAVE:
            if (note->notifyId == PT_BUTTON_NOTIFY_SHOWN)
                FrameNotify(m_frameId, PT_FORMATION_NOTIFY_SIZE_B, 0, 0);
            break;
        case INVITE:
            // The pointer to the roster's selection is passed straight to the action button, which
            // copies it. If that button is absent there is no invite panel either, as both are
            // created together.
            if (note->notifyId == PT_INVITE_NOTIFY_SELECTION)
                FrameSendMsg(Child(ACTION), PT_BUTTON_MSG_SELECTION,
                             reinterpret_cast<const void*>(note->param1), nullptr);
            else if (note->notifyId == PT_INVITE_NOTIFY_SIZE)
                FrameNotify(m_frameId, PT_FORMATION_NOTIFY_SIZE_B, 0, 0);
            break;
        case JOIN:
            if (note->notifyId == PT_JOIN_NOTIFY_SHOWN)
                ShowJoin(note->param1 != 0);
            break;
        case REFUSAL_BOX:
            // Agreeing in the refusal box repeats the entry with confirm 0, whereas the
            // confirmation box and a plain click use 1.
            if (note->notifyId == DLG_MSG_NOTIFY_BTN6)
                EnterAction(0);
            break;
        case CONFIRM_BOX:
            if (note->notifyId == DLG_MSG_NOTIFY_BTN6)
                EnterAction(1);
            break;
        default:
            break;
        }
    }
    // Answers the owner's messages and returns 1 for the ones it knows. FormationProc then stops
    // there, so a handled message does not reach the general handler.
    uint32_t Message(uint32_t msgId, const void* arg, void* out) {
        switch (msgId) {
        case PT_FORMATION_MSG_PLACEMENT:
            // The answer is 3 when no party can be formed here, 4 while the join panel is shown
            // and 2 otherwise.
            ASSERTMSG(out, "placement");
            *static_cast<uint32_t*>(out) = !PtUtilPartyFormingAllowed()  ? 3
                                           : FormationShown(Child(JOIN)) ? 4
                                                                         : 2;
            return 1;
        case PT_FORMATION_MSG_SHRINKABLE:
            // The height is cut to a whole number, so 180.7 is reported as 180. Without an invite
            // panel there is nothing to shrink and the answer is 0.
            if (out)
                *static_cast<uint32_t*>(out) =
                    Child(INVITE) ? uint32_t(FrameMeasure(Child(INVITE), {0, 0}).y) : 0;
            return 1;
        case PT_FORMATION_MSG_ENTER_MISSION: {
            const auto* request = static_cast<const uint32_t*>(arg);
            ASSERTMSG(request && request[0] < MISSIONS, "msg.mission < MISSIONS");
            // Choosing ends and waiting begins in one step, so the enter button does not become
            // enabled between the two. The state is set before the request goes out.
            m_state = (m_state & ~STATE_SELECTING) | STATE_PENDING;
            PartyCliEnterMission(request[0], request[1], 0);
            RefreshEnter();
            return 1;
        }
        case PT_FORMATION_MSG_SELECTING:
            // Just whether the argument is null counts, not what it points to.
            m_state = arg ? m_state | STATE_SELECTING : m_state & ~STATE_SELECTING;
            RefreshEnter();
            return 1;
        default:
            return 0;
        }
    }
    // Follows the server's answers and the party's changes. Cases that end a request clear
    // STATE_PENDING and then call RefreshEnter, without which the enter button would stay
    // disabled.
    void Event(uint32_t msgId, const void* arg) {
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (msgId) {
        case EVENT_OPTION_FLAG:
        case EVENT_MODE:
            UpdateModes();
            break;
        case EVENT_CHOICE_OPEN: {
            // A mission picked before the battle choice was open has been waiting for this event.
            // It is cleared before it is sent, so the next opening does not send it again; with
            // none waiting, the guide is asked to open.
            const uint32_t pending = m_pendingMission;
            m_pendingMission = 0;
            if (pending)
                PartyCliSelectBattle(pending);
            else if (words && words[0])
                FrameBroadcastMsg(EVENT_BATTLE_GUIDE, reinterpret_cast<const void*>(uintptr_t(1)),
                                  nullptr);
            break;
        }
        case EVENT_REFUSED:
            m_state &= ~STATE_PENDING;
            // The waiting pick is dropped along with the request, or a later opening of the choice
            // would select it unasked.
            m_pendingMission = 0;
            RefreshEnter();
            break;
        case UI_MSG_PARTY_BATTLE_REFUSED:
            // The server refused to open or leave the battle choice: the request is over.
            m_state &= ~STATE_PENDING;
            RefreshEnter();
            break;
        case UI_MSG_PARTY_LEADER:
            RefreshEnter();
            UpdateModes();
            break;
        case EVENT_LOCK:
            m_state &= ~STATE_PENDING;
            RefreshEnter();
            UpdateSearch();
            break;
        case EVENT_LIST: {
            // The list has arrived, so the request is over and the choosing begins. The enter
            // button stays disabled through the change, and the owner gets the list to show.
            m_state = (m_state & ~STATE_PENDING) | STATE_SELECTING;
            RefreshEnter();
            FrameNotify(m_frameId, PT_FORMATION_NOTIFY_SELECT_MISSION,
                        reinterpret_cast<uintptr_t>(arg), 0);
            break;
        }
        case EVENT_TRAVEL: {
            m_state &= ~STATE_PENDING;
            RefreshEnter();
            const auto* travel = static_cast<const PartyCliTravelEvent*>(arg);
            // The box is for the leader alone, and a missing event or the quiet kind shows
            // nothing. The pending state has been cleared by then in each case.
            if (!travel || !PartyCliTestFlag7() || travel->target == TRAVEL_KIND_QUIET)
                break;
            if (!travel->codedText || !travel->codedText[0]) {
                LOGMSGONCEA(1, "Party formation: refusal %u comes without a text", travel->code);
                break;
            }
            MessageBox(REFUSAL_BOX, travel->codedText);
            break;
        }
        case EVENT_MISSION_PICKED:
            if (!words)
                break;
            // If the choice is already open the battle is selected at once. Otherwise the pick is
            // remembered and the enter button is clicked for the player; EVENT_CHOICE_OPEN later
            // sends the remembered pick.
            if (PartyCliTestFlag6()) {
                PartyCliSelectBattle(words[0]);
                FrameBroadcastMsg(EVENT_BATTLE_GUIDE, nullptr, nullptr);
            } else {
                m_pendingMission = words[0];
                if (const uint32_t enter = Child(ENTER))
                    FrameSendMsg(enter, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            }
            break;
        default:
            break;
        }
    }

private:
    void UpdateSearch() {
        if (const uint32_t search = Child(SEARCH)) {
            const bool shown = !PartyCliHasListEntries();
            // The layout is invalidated just on a real change of visibility, because this runs at
            // every lock event.
            if ((FrameIsShown(search) != 0) != shown) {
                FrameShow(search, shown ? 1 : 0);
                FrameInvalidateLayout(m_frameId);
            }
        }
    }
    // The modes panel exists just while CharCliGetPartyFormation holds, so it is created and
    // destroyed here and not merely hidden. It shows the mode to everyone but is enabled for a
    // leader with an unlocked membership.
    void UpdateModes() {
        if (!PtUtilPartyFormingAllowed())
            return;
        uint32_t modes = Child(MODES);
        if (!CharCliGetPartyFormation()) {
            if (modes)
                FrameDestroy(modes);
            return;
        }
        if (!modes)
            modes = FrameCreate(m_frameId, PANEL_STYLE, MODES, PartyModePanelProc, 0, nullptr);
        FrameEnable(modes, PartyCliTestFlag7() && !PartyCliHasListEntries() ? 1 : 0);
        FrameSendMsg(modes, PT_MODE_PANEL_MSG_UPDATE, nullptr, nullptr);
    }
    // Sets the enter button's visibility, enabled state and caption together. Leadership and the
    // lock decide whether it shows, m_state decides whether it can be pressed.
    void RefreshEnter() {
        const uint32_t enter = Child(ENTER);
        if (!enter)
            return;
        FrameShow(enter, PartyCliTestFlag7() && !PartyCliHasListEntries() ? 1 : 0);
        FrameEnable(enter, (m_state & (STATE_SELECTING | STATE_PENDING)) ? 0 : 1);
        const uint32_t flags = PtUtilGetMissionFlags();
        const uint32_t type = MissionCliGetMissionType();
        const bool outpost = PtUtilIsMissionOutpost();
        uint32_t text = 0;
        // The choose flag comes before the mission type, so such a mission keeps its caption
        // whether it is an outpost or not.
        if (flags & MISSION_FLAG_CHOOSE)
            text = 1214;
        else if (!outpost && type == 9)
            text = 36701;
        else if (!outpost)
            text = (flags & MISSION_FLAG_ALT_TEXT) ? 31436 : 31437;
        else if (type == 15)
            text = 61768;
        else
            text = 61767;
        CtlBtnSetText(enter, TextEncode(text));
    }
    // Asks first when the mission wants it and the party could still grow. With a full size of 4,
    // a party of 3 gets the question and a party of 4 enters directly.
    void EnterClicked() {
        const uint32_t size = PtUtilGetPartySize(0);
        const uint32_t flags = PtUtilGetMissionFlags();
        if ((flags & MISSION_FLAG_CONFIRM) && !(flags & MISSION_FLAG_NO_FORMING) &&
            size < RowWord(CONST_MISSION_WORD_PARTY_FULL)) {
            const std::u16string name = TextEncode(RowWord(CONST_MISSION_WORD_NAME));
            // The list of parameters ends with 0. The maximum size goes in as the first number and
            // the current size as the second.
            const std::u16string text =
                TextEncodeParams(TEXT_CONFIRM, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NUM1,
                                 PtUtilGetMaxPartySize(), TEXT_PARAM_NUM1 + 1, size, 0);
            MessageBox(CONFIRM_BOX, text.c_str());
            return;
        }
        EnterAction(1);
    }
    // Sends the one request that fits the mission. An outpost opens the battle choice, or leaves
    // it if it is open; other missions are entered directly, or have their list requested when
    // they carry the choose flag. A party that is already waiting sends PartyCliWaitRequest
    // instead.
    void EnterAction(uint32_t confirm) {
        if (PtUtilIsMissionOutpost()) {
            m_state |= STATE_PENDING;
            if (PartyCliTestFlag6())
                PartyCliBattleLeave();
            else
                PartyCliBattleEnter();
        } else if (!(PtUtilGetMissionFlags() & MISSION_FLAG_CHOOSE)) {
            m_state |= STATE_PENDING;
            // MISSIONS is one past the valid ids, so the enter call names no particular mission.
            // The message from the mission choice passes a real id instead.
            if (PartyCliIsWaiting())
                PartyCliWaitRequest();
            else
                PartyCliEnterMission(MISSIONS, 0, confirm);
        } else if (PartyCliIsWaiting()) {
            m_state |= STATE_PENDING;
            PartyCliWaitRequest();
        } else {
            // No pending bit is set here: the selecting bit alone keeps the button disabled until
            // EVENT_LIST arrives.
            m_state |= STATE_SELECTING;
            PartyCliRequestMissionList();
        }
        // A request may lead to this panel being closed, so the object is used again just after
        // the frame proves valid.
        if (FrameIsValid(m_frameId))
            RefreshEnter();
    }
    // Does nothing when the visibility already fits, so repeated notices do not make the owner
    // resize again. The divider always follows the join panel.
    void ShowJoin(bool shown) {
        const uint32_t join = Child(JOIN);
        if (!join || (FrameIsShown(join) != 0) == shown)
            return;
        FrameShow(join, shown ? 1 : 0);
        const uint32_t divider = Child(DIVIDER);
        if (divider)
            FrameShow(divider, shown ? 1 : 0);
        FrameInvalidateLayout(m_frameId);
        // The joint height of divider and join panel goes to the owner with the notice, both when
        // they appear and when they vanish.
        const float height =
            (divider ? FrameMeasure(divider, {0, 0}).y : 0) + FrameMeasure(join, {0, 0}).y;
        FrameNotify(m_frameId, PT_FORMATION_NOTIFY_SIZE_A, uintptr_t(height), 0);
    }
    // A box with the same code is removed first, so there is at most one confirmation and one
    // refusal at a time, and their notices cannot be mixed up.
    void MessageBox(uint32_t code, const char16_t* coded) {
        if (const uint32_t old = Child(code))
            FrameDestroy(old);
        const std::u16string copy = coded;
        // The dialog takes the address of a text pointer, not the text itself, so both the copy
        // and this pointer have to live until FrameCreate returns.
        const char16_t* param = copy.c_str();
        const uint32_t box = FrameCreate(m_frameId, BOX_STYLE, code, UiCtlMsgDlgProc,
                                         reinterpret_cast<uintptr_t>(&param), nullptr);
        if (!box || !FrameIsValid(box))
            return;
        FrameAddClass(box, UiCtlDlgProc, 0);
        // Button 6 is the one OnChildNotify acts on. Button 4 cancels, and this panel takes no
        // step for it.
        FrameSendMsg(box, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_OK), nullptr);
        FrameSendMsg(box, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_CANCEL), nullptr);
    }

    // A battle picked while the choice was not open, or 0 for none. It is sent or dropped when the
    // server answers.
    uint32_t m_pendingMission = 0;
    // A combination of STATE_SELECTING and STATE_PENDING; 0 leaves the enter button enabled.
    uint32_t m_state = 0;
};

// Splits messages by range: those from FRAME_MSG_EX up to the first game event go to Message, and
// later ones go to Event. Events still run on into the general handler, while an answered message
// ends here. Before the object exists both are skipped.
uint32_t FormationProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->param && *hdr->param) {
        auto* self = static_cast<CPtFormation*>(UiCtlInstanceGet(hdr));
        if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < UI_GAME_EVENT_FIRST &&
            self->Message(hdr->msgId, arg, out))
            return 0;
        if (hdr->msgId >= UI_GAME_EVENT_FIRST)
            self->Event(hdr->msgId, arg);
    }
    return UiCtlInstanceProc<CPtFormation>(hdr, arg, out);
}

} // namespace

// The handler it calls sits in the unnamed namespace and cannot be named from other files; this
// function gives them a way in.
uint32_t PtFormationInviteProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return InviteProc(hdr, arg, out);
}

uint32_t PtFormationProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FormationProc(hdr, arg, out);
}
