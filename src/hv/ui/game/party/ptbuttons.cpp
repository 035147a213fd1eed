// The buttons around the party roster: the party action button (act on the roster's selection,
// leave, and two window requests), the mode panel with its two mode buttons, and the small
// image button the invite panel invites with.
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptint.h"

namespace {

constexpr uint32_t BUTTON_STYLE_ADDED = 0x20000;
constexpr uint32_t BUTTON_CLASS_VALUE = UI_BTN_COMPACT | UI_BTN_MIN_WIDTH_100;
// Indexed by button type, like TIPS, so the order of both tables has to follow the PARTY_BUTTON
// values. Entry 1 belongs to the leave button, whose tip is 39942.
constexpr uint32_t CAPTIONS[PARTY_BUTTON_TYPES] = {1209, 1212, 79358, 57810};
constexpr uint32_t TIPS[PARTY_BUTTON_TYPES] = {1209, 39942, 79355, 52266};
constexpr uint32_t TEXT_WITHDRAW = 1211;
constexpr uint32_t TEXT_ACT = 1209;
constexpr uint32_t TEXT_NOT_YOUR_HERO = 51805;
constexpr uint32_t TEXT_NOT_LEADER = 51806;
constexpr uint32_t TEXT_MODE_ON = 61769;
constexpr uint32_t TEXT_MODE_OFF = 64897;
constexpr uint32_t TEXT_INVITE_TIP = 68602;
constexpr uint32_t ART_MODE_BUTTONS = 293027;
constexpr uint32_t ART_IMAGE_BUTTONS = 301079;
constexpr uint32_t MODE_TEXT_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER;

// Each button registers for these whatever its type; UpdateLeave returns at once unless the button
// is the leave button.
constexpr uint32_t MEMBER_EVENTS[] = {0x10000119, 0x1000011A, 0x1000011C,
                                      0x1000011D, 0x10000121, 0x10000126};

// The size passed is in bytes and includes the terminator: a coded text of 3 units gives (3 + 1) *
// 2 = 8.
void SetTip(uint32_t frame, uint32_t textId) {
    const char16_t* tip = TextEncode(textId);
    FrameSetTooltip(frame, 0, UiTipProc, tip,
                    uint32_t((std::char_traits<char16_t>::length(tip) + 1) * 2));
}

void Notify(uint32_t frame, uint32_t id) {
    FrameNotify(frame, id, 0, 0);
}

// One class serves four button types, chosen by the create parameter and kept in m_type. Both
// mouse releases and PT_BUTTON_MSG_PRESS end in Act, while selection, leadership and membership
// events end in UpdateSelection or UpdateLeave, each of which ignores buttons of another type.
class CPartyButton : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        // The caption is the base button's create parameter: it must outlive this message.
        static std::u16string s_captions[PARTY_BUTTON_TYPES];
        *msg->baseProc = UiCtlBtnProc;
        // The output pointers of the query are optional, so each is tested before it is written.
        // The style bit is added to what the caller asked for, not put in its place.
        if (msg->baseFlags)
            *msg->baseFlags = BUTTON_CLASS_VALUE;
        if (msg->styles)
            *msg->styles |= BUTTON_STYLE_ADDED;
        const uintptr_t type = msg->createParam;
        if (!msg->baseCreateParam)
            return;
        *msg->baseCreateParam = 0; // the type is no text: a bad one reaches the check at create
        if (type < PARTY_BUTTON_TYPES) {
            // There is one static string per type, so the pointer stays good after this call
            // returns. Another button of the same type assigns the same slot again.
            s_captions[type] = TextEncode(CAPTIONS[type]);
            *msg->baseCreateParam = reinterpret_cast<uintptr_t>(s_captions[type].c_str());
        }
    }
    // m_type has to be set first: the checks below and both Update methods read it.
    void OnCreate(uintptr_t createParam) {
        m_type = uint32_t(createParam);
        ASSERTMSG(m_type < PARTY_BUTTON_TYPES, "m_type < PARTY_BUTTON_TYPES");
        for (uint32_t event : MEMBER_EVENTS)
            FrameRegisterMsg(m_frameId, event);
        for (uint32_t event : {UI_MSG_PARTY_LEADER, UI_MSG_PARTY_MEMBERSHIP_LOCK,
                               PT_MSG_SEARCH_STATE_A, PT_MSG_SEARCH_STATE_B})
            FrameRegisterMsg(m_frameId, event);
        // The selection button's tip depends on what is selected, so it comes from UpdateSelection
        // and not from the table.
        if (m_type == PARTY_BUTTON_SELECTION)
            UpdateSelection();
        else
            SetTip(m_frameId, TIPS[m_type]);
        if (m_type == PARTY_BUTTON_LEAVE)
            UpdateLeave();
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case PT_BUTTON_MSG_SELECTION:
            // A message without an argument keeps the stored selection and just recomputes the
            // button's state.
            if (arg)
                m_selection = *static_cast<const PartySelection*>(arg);
            UpdateSelection();
            return true;
        case PT_BUTTON_MSG_PRESS:
            Act();
            return true;
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMouseMsg*>(arg)->button == 0)
                m_pressed = 1;
            return false;
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
            // A click needs a press that began on this button, a release over it and an enabled
            // button. Pressing here, dragging off and releasing leaves over false, so nothing
            // happens.
            const bool act =
                mouse->button == 0 && m_pressed && mouse->over && FrameIsEnabled(m_frameId);
            m_pressed = 0;
            // Act can end with this frame destroyed, and the object with it. The id is copied so
            // that the check after Act reads no member, and a vanished frame makes the message
            // count as handled.
            const uint32_t frame = m_frameId;
            if (act)
                Act();
            return !FrameIsValid(frame);
        }
        case UI_MSG_PARTY_LEADER:
            UpdateSelection();
            return true;
        // The lock decides the visibility of both the selection button and the leave button, so
        // both updates run and the one of the wrong type returns at once.
        case UI_MSG_PARTY_MEMBERSHIP_LOCK:
            UpdateSelection();
            UpdateLeave();
            return true;
        case PT_MSG_SEARCH_STATE_A:
        case PT_MSG_SEARCH_STATE_B:
            FrameInvalidate(m_frameId);
            return true;
        default:
            for (uint32_t event : MEMBER_EVENTS) {
                if (hdr->msgId == event) {
                    UpdateLeave();
                    return true;
                }
            }
            return false;
        }
    }

private:
    // Recomputes visibility, enabled state and tip from the stored selection, leadership and the
    // lock. It can be called at any time, as it reads the client's state afresh.
    void UpdateSelection() {
        if (m_type != PARTY_BUTTON_SELECTION)
            return;
        const bool locked = PartyCliHasListEntries();
        FrameShow(m_frameId, locked ? 0 : 1);
        const uint32_t frame = m_frameId;
        Notify(frame, PT_BUTTON_NOTIFY_SHOWN);
        // The owner may destroy this button while it handles the notice, so no member is read
        // until the frame has been found valid.
        if (!FrameIsValid(frame))
            return;
        const bool leader = PartyCliTestFlag7();
        const uint32_t own = MissionCliGetPlayerId();
        bool enabled = !locked && m_selection.selected;
        if (enabled) {
            switch (m_selection.memberType) {
            case MEMBER_TYPE_HERO:
                // A hero's id carries its player in the upper 16 bits. With own player 3, the id 3
                // << 16 | 30 enables the button and 4 << 16 | 31 does not. Leadership plays no
                // part for heroes.
                enabled = (m_selection.id >> 16) == own;
                break;
            case MEMBER_TYPE_PLAYER:
                // The leader can act on other players but not on the own entry: with own player 3,
                // id 4 passes and id 3 fails.
                enabled = m_selection.id != own && leader;
                break;
            default:
                // Henchmen and sent invitations land here, and both need leadership.
                enabled = leader;
                break;
            }
        }
        FrameEnable(frame, enabled ? 1 : 0);
        // When the button is disabled the tip gives the reason. A leader who selected the own
        // player still gets the plain action text, since leadership is not what is lacking there.
        uint32_t tip = TEXT_ACT;
        if (enabled)
            tip = m_selection.memberType == MEMBER_TYPE_INVITE_OUT ? TEXT_WITHDRAW : TEXT_ACT;
        else if (!m_selection.selected)
            tip = TEXT_ACT;
        else if (m_selection.memberType == MEMBER_TYPE_HERO)
            tip = TEXT_NOT_YOUR_HERO;
        else if (m_selection.memberType == MEMBER_TYPE_PLAYER)
            tip = leader ? TEXT_ACT : TEXT_NOT_LEADER;
        else
            tip = TEXT_NOT_LEADER;
        // The tip is rebuilt just on a change. m_tip starts at PT_TEXT_NONE, so the first call
        // sets one.
        if (tip != m_tip) {
            m_tip = tip;
            SetTip(frame, tip);
        }
    }
    void UpdateLeave() {
        if (m_type != PARTY_BUTTON_LEAVE)
            return;
        // Counts players, heroes and henchmen together. One player alone gives 1 and hides the
        // button; one player and one henchman give 2 and show it, unless the membership is locked.
        const uint32_t members =
            PartyCliGetPlayerCount(0) + PartyCliGetHeroCount(0) + PartyCliGetHenchmanCount(0);
        FrameShow(m_frameId, members >= 2 && !PartyCliHasListEntries() ? 1 : 0);
        Notify(m_frameId, PT_BUTTON_NOTIFY_SHOWN);
    }
    // The owner hears of the action before it is carried out and may close the button in response,
    // in which case the action is dropped.
    void Act() {
        const uint32_t frame = m_frameId;
        Notify(frame, PT_BUTTON_NOTIFY_ACTION);
        if (!FrameIsValid(frame))
            return;
        switch (m_type) {
        case PARTY_BUTTON_SELECTION:
            ActOnSelection();
            break;
        case PARTY_BUTTON_LEAVE:
            PartyCliLeave();
            // The kick gets HEROES here, where ActOnSelection passes the id of one hero.
            CharCliHeroKick(HEROES);
            break;
        case PARTY_BUTTON_WINDOW:
            FrameBroadcastMsg(PT_MSG_WINDOW_REQUEST, nullptr, nullptr);
            break;
        default:
            // OnCreate asserts the range of m_type, so the one type left for this branch is the
            // search button.
            FrameBroadcastMsg(PT_MSG_SEARCH_TOGGLE, nullptr, nullptr);
            break;
        }
    }
    // Turns the selection into the request that fits its member type. PT_BUTTON_MSG_PRESS reaches
    // this without a test of the enabled state, so an empty selection has to be turned away here.
    void ActOnSelection() {
        if (!m_selection.selected)
            return;
        switch (m_selection.memberType) {
        case MEMBER_TYPE_HENCHMAN:
            ASSERTMSG(m_selection.id, "m_selection.agentId");
            PartyCliKickHenchman(m_selection.id);
            break;
        case MEMBER_TYPE_HERO: {
            uint32_t player = 0, agent = 0;
            // The key splits into the player and the hero's agent. The asserts repeat what
            // UpdateSelection demanded before enabling the button: the hero must belong to the own
            // player.
            PtUtilSplitHeroKey(m_selection.id, &player, &agent);
            ASSERTMSG(player, "playerId");
            ASSERTMSG(agent, "heroAgentId");
            ASSERTMSG(player == MissionCliGetPlayerId(), "playerId == MissionCliGetPlayerId()");
            // The server may have taken the hero away since it was selected.
            if (const CharCliHero* hero = CharCliHeroFindByAgent(agent))
                CharCliHeroKick(hero->hero);
            else
                LOGMSGONCEA(1, "Party button: hero agent %u is no longer active", agent);
            break;
        }
        case MEMBER_TYPE_INVITE_OUT:
            ASSERTMSG(m_selection.id, "m_selection.partyId");
            PartyCliCancelInvite(m_selection.id);
            break;
        case MEMBER_TYPE_PLAYER:
            ASSERTMSG(m_selection.id, "m_selection.playerId");
            PartyCliKickPlayer(m_selection.id);
            break;
        default:
            break;
        }
        // The request may have led to this frame's destruction, so m_selection must not be touched
        // before the check.
        if (!FrameIsValid(m_frameId))
            return;
        // The member acted on may be gone soon, so the selection is dropped at once. The button
        // stays disabled, and a second press does nothing, until the roster sends a new selection.
        m_selection = {};
        UpdateSelection();
    }

    // Set by a press of mouse button 0 and cleared by the release of whichever button comes next.
    uint32_t m_pressed = 0;
    PartySelection m_selection = {};
    // Text id of the tip now shown, compared in UpdateSelection to avoid setting the same tip
    // again.
    uint32_t m_tip = PT_TEXT_NONE;
    uint32_t m_type = 0;
};

// Shared by every instance of a class: its OnClassStart loads them and its OnClassShutdown closes
// them. Painting tests them for null first.
HFrameImageList s_modeButtons = nullptr;
HFrameImageList s_modeHighlight = nullptr;
HFrameImageList s_imageButtons = nullptr;
HFrameImageList s_imageHighlight = nullptr;

// Turns the client's flag into 0 or 1, so it can be compared directly with a mode button's
// m_value.
uint32_t PartyMode() {
    return PartyCliTestFlag4() ? 1 : 0;
}

// Each button stands for one of two modes. It keeps no state beyond that value: a press sends the
// request, and the picture is worked out from the client's state at each paint.
class CPartyModeButton : public CtlInstance {
public:
    static void OnClassStart() {
        // The lists must be empty here, or the handles they hold would be overwritten without
        // being closed.
        ASSERTMSG(!s_modeButtons, "!sm_buttonImageList");
        s_modeButtons = UiCtlImageListLoad(2, 7, 0x12, {22, 22}, {128, 64}, ART_MODE_BUTTONS, 6);
        s_modeHighlight =
            UiCtlImageListLoad(21, 14, 0x100000, {32, 32}, {32, 32}, PT_ART_HIGHLIGHT, 1);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_modeButtons);
        HandleCloseIfOpen(s_modeHighlight);
        // Nulling the handles lets a later OnClassStart pass its assert and keeps a paint from
        // using a closed list.
        s_modeButtons = s_modeHighlight = nullptr;
    }
    void OnCreate(uintptr_t createParam) {
        // A nonzero parameter becomes 1, because m_value is compared with PartyMode and also picks
        // the image group.
        m_value = uint32_t(createParam) ? 1 : 0;
        SetTip(m_frameId, m_value ? TEXT_MODE_ON : TEXT_MODE_OFF);
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_MEMBERSHIP_LOCK);
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {24, 24};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            // The request goes out on the press, without waiting for the release.
            if (static_cast<const FrameMouseMsg*>(arg)->button == 0)
                PartyCliSetMode(m_value);
            return false;
        case FRAME_MSG_HOVER:
        case UI_MSG_PARTY_MEMBERSHIP_LOCK:
            FrameInvalidate(m_frameId);
            // Hover is left open to further handling, while the lock event counts as handled.
            return hdr->msgId != FRAME_MSG_HOVER;
        case FRAME_MSG_PAINT: {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            // Each mode owns three pictures in a row and State picks one of them: mode 1 that
            // cannot change now gives 3 + 2 = 5, mode 0 that is free to be chosen gives 0.
            if (s_modeButtons && (paint->layers & 1))
                FrameAddImage(m_frameId, &paint->client, s_modeButtons, (m_value ? 3 : 0) + State(),
                              0, nullptr);
            // The highlight is drawn into layer 5, so it is added just when bit 5 of the layers to
            // paint is set.
            if (s_modeHighlight && (paint->layers & (1u << 5)) && FrameIsUnderMouse(m_frameId))
                FrameAddImage(m_frameId, &paint->client, s_modeHighlight, 0, 5, nullptr);
            return false;
        }
        default:
            return false;
        }
    }
    // 1: the party's mode is this button's; 2: the mode cannot change now; 0: it can.
    uint32_t State() const {
        // This test comes first, so the button of the current mode keeps its look even when the
        // player does not lead or the membership is locked.
        if (PartyMode() == m_value)
            return 1;
        return !PartyCliTestFlag7() || PartyCliHasListEntries() ? 2 : 0;
    }

private:
    uint32_t m_value = 0;
};

// Holds the two mode buttons and a text naming the current mode. It does not listen for mode
// changes itself: its owner has to send PT_MODE_PANEL_MSG_UPDATE.
class CPartyModePanel : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // The create parameters 1 and 0 are the mode values the buttons keep and later request.
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                    PT_MODE_PANEL_BUTTON_MODE1, PartyModeButtonProc, 1, nullptr);
        FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                    PT_MODE_PANEL_BUTTON_MODE0, PartyModeButtonProc, 0, nullptr);
        FrameCreate(m_frameId, MODE_TEXT_STYLE, PT_MODE_PANEL_TEXT, CtlTextProc, 0, nullptr);
        Update();
    }
    void BuildLayout(Ui::CLayout* layout) override {
        // The row runs mode 0, mode 1, text, whatever order the children were created in.
        layout->BeginRow(Ui::CLayout::PLACE_LEFT, Ui::CLayout::PLACE_CENTER, false);
        for (uint32_t code :
             {PT_MODE_PANEL_BUTTON_MODE0, PT_MODE_PANEL_BUTTON_MODE1, PT_MODE_PANEL_TEXT})
            layout->AddFrame(code, Ui::CLayout::PLACE_LEFT, Ui::CLayout::PLACE_CENTER, true);
        layout->End();
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void*, void*, uint32_t*) {
        if (hdr->msgId != PT_MODE_PANEL_MSG_UPDATE)
            return false;
        Update();
        return true;
    }

private:
    // A mode change alters the look of both buttons, so both are repainted. The two texts can
    // differ in width, which is why the size is reported as changed too.
    void Update() {
        CtlTextSetText(FrameGetChild(m_frameId, PT_MODE_PANEL_TEXT),
                       TextEncode(PartyMode() ? TEXT_MODE_ON : TEXT_MODE_OFF));
        FrameInvalidate(FrameGetChild(m_frameId, PT_MODE_PANEL_BUTTON_MODE0));
        FrameInvalidate(FrameGetChild(m_frameId, PT_MODE_PANEL_BUTTON_MODE1));
        FrameNotifySizeChanged(m_frameId);
    }
};

// Carries out nothing itself: a click or a press message becomes PT_BUTTON_NOTIFY_ACTION, and the
// owner decides what that does.
class CPartyImageButton : public CtlInstance {
public:
    static void OnClassStart() {
        ASSERTMSG(!s_imageButtons, "!sm_buttonImageList");
        s_imageButtons = UiCtlImageListLoad(2, 7, 0x12, {22, 22}, {256, 64}, ART_IMAGE_BUTTONS, 21);
        s_imageHighlight =
            UiCtlImageListLoad(21, 14, 0x100000, {32, 32}, {32, 32}, PT_ART_HIGHLIGHT, 1);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_imageButtons);
        HandleCloseIfOpen(s_imageHighlight);
        s_imageButtons = s_imageHighlight = nullptr;
    }
    void OnCreate(uintptr_t) { SetTip(m_frameId, TEXT_INVITE_TIP); }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {22, 22};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case PT_BUTTON_MSG_PRESS:
            Notify(m_frameId, PT_BUTTON_NOTIFY_ACTION);
            return true;
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMouseMsg*>(arg)->button == 0) {
                // Unlike CPartyButton, this class paints the pressed look itself, so each change
                // of m_pressed needs a repaint.
                m_pressed = 1;
                FrameInvalidate(m_frameId);
            }
            return false;
        case FRAME_MSG_MOUSE_UP: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
            // Releasing another mouse button leaves a running press of button 0 alone.
            if (mouse->button != 0)
                return false;
            const bool act = m_pressed && mouse->over && FrameIsEnabled(m_frameId);
            // The press is ended and the repaint asked for before the owner is told, since the
            // owner may destroy the frame.
            m_pressed = 0;
            FrameInvalidate(m_frameId);
            const uint32_t frame = m_frameId;
            if (act)
                Notify(frame, PT_BUTTON_NOTIFY_ACTION);
            return !FrameIsValid(frame);
        }
        case FRAME_MSG_HOVER:
        // The disabled look is a picture of its own, so a change of the enabled state has to
        // repaint.
        case FRAME_MSG_ENABLED:
            FrameInvalidate(m_frameId);
            return false;
        case FRAME_MSG_PAINT: {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            const bool enabled = FrameIsEnabled(m_frameId);
            // Disabled wins over pressed: a button disabled while held shows picture 8, not 7.
            if (s_imageButtons && (paint->layers & 1))
                FrameAddImage(m_frameId, &paint->client, s_imageButtons,
                              !enabled    ? 8
                              : m_pressed ? 7
                                          : 6,
                              0, nullptr);
            // A disabled button gets no highlight, even under the mouse.
            if (s_imageHighlight && (paint->layers & (1u << 5)) && enabled &&
                FrameIsUnderMouse(m_frameId))
                FrameAddImage(m_frameId, &paint->client, s_imageHighlight, 0, 5, nullptr);
            return false;
        }
        default:
            return false;
        }
    }

private:
    uint32_t m_pressed = 0;
};

} // namespace

uint32_t PartyButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPartyButton>(hdr, arg, out);
}

uint32_t PartyModePanelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPartyModePanel>(hdr, arg, out);
}

uint32_t PartyModeButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPartyModeButton>(hdr, arg, out);
}

uint32_t PartyImageButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPartyImageButton>(hdr, arg, out);
}
