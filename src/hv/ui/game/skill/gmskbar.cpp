/*
 * Shows a character's skill bar and turns clicks and drags on it into requests to the character
 * client. The bar frame owns one child frame per hot key, lays them out in a grid, works out which
 * side of its parent it lies on, and passes that mode and the shown agent down by message. Each
 * slot mirrors its hot key, tells an image child what to draw, and filters client events by agent.
 * A request does not touch the mirror: it is read again only when the agent changes or a hot key
 * event arrives.
 */
#include "hv/ui/game/skill/gmskbar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oskeys.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grbuild.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/comm/commapi.h"
#include "hv/const/constsealed.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/controls/gmctlskcard.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmevents.h"
#include "hv/ui/game/skill/gmskhelpers.h"
#include "hv/ui/game/skill/gmtipskill.h"

namespace {

// GmSkillBarGetGrid spells this count out as 8, so the two have to agree if either changes.
constexpr uint32_t SLOTS = CHAR_SKILL_HOTKEYS;
constexpr uint32_t SK_BAR_IMAGE_STYLE = 0x2080;
constexpr uint32_t DARKENER_STYLE = FRAME_STYLE_FILL;
constexpr int32_t DARKENER_DEPTH = 2;
constexpr uint32_t DARKENER_COLOR = 0xA0000000;
constexpr uint32_t DARKENER_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t ART_TEXOP = 7, ART_LAYER_FLAGS = 26;
constexpr FramePoint ART_DIMS = {64, 64};
constexpr uint32_t CURSOR_ACCEPT = 9075, CURSOR_REFUSE = 8957, CURSOR_REFUSE_OVERLAY = 89820;
constexpr uint32_t SKILL_REPLACED = 3068, SKILL_REPLACEMENT = 411;
constexpr uint32_t SK_BAR_TARGET_ACTION_LINK = 9;
constexpr uint32_t HINT_FIRST_SLOT = 6;
constexpr uint32_t DROP_MOUSE_FLAG = 0x8;

// Indexed by type * GM_SKILL_BAR_MODE_EDGES + edge, so the first four rows are type 0 and the last
// four type 1. Within a type, edges 1 and 2 share one art file and edges 0 and 3 another; the
// mirror bits of edges 2 and 3 flip it. Reordering rows breaks GmSkillBarGetModeRow.
constexpr GmSkillBarModeRow ROWS[GM_SKILL_BAR_MODE_TYPES * GM_SKILL_BAR_MODE_EDGES] = {
    {143021, {16, 11, 16, 7}, 10, 3, {0, 18}, 0},   {143022, {11, 16, 7, 16}, 12, 10, {18, 0}, 0},
    {143022, {7, 16, 11, 16}, 10, 12, {-18, 0}, 1}, {143021, {16, 7, 16, 11}, 3, 10, {0, -18}, 2},
    {143023, {16, 11, 16, 7}, 10, 3, {0, 18}, 0},   {143024, {11, 16, 7, 16}, 12, 10, {18, 0}, 0},
    {143024, {7, 16, 11, 16}, 10, 12, {-18, 0}, 1}, {143023, {16, 7, 16, 11}, 3, 10, {0, -18}, 2},
};

bool IsOutpost() {
    return MissionCliGetMap() == MISSION_MAP_OUTPOST;
}

bool IsGameMap() {
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

// False for the starting value {GM_SKILL_BAR_MODE_EDGES, GM_SKILL_BAR_MODE_TYPES}, which stands
// for a mode that has not been set and must not be used as an index into ROWS.
bool Decided(GmSkillBarMode mode) {
    return mode.edge < GM_SKILL_BAR_MODE_EDGES && mode.type < GM_SKILL_BAR_MODE_TYPES;
}

// ---- The slot ---------------------------------------------------------------------------

class SkillSlot : public CtlInstance {
public:
    // The creation parameter is the hot key index. No agent is known yet, so Refresh puts the
    // image into its empty state; the real content comes with GM_SKILL_SLOT_MSG_SET_AGENT.
    void OnCreate(uintptr_t hotKey) {
        ASSERTMSG(hotKey < SLOTS, "hotKeyIndex < CHAR_SKILL_HOTKEYS");
        m_hotKey = uint32_t(hotKey);
        const uint32_t image = FrameCreate(m_frameId, SK_BAR_IMAGE_STYLE, GM_SKILL_SLOT_IMAGE,
                                           GmCtlSkillImageProc, 0, nullptr);
        // The image gives up its mouse flags so that clicks, hovers and drops are handled by the
        // slot, which knows the agent and hot key.
        FrameSetMouseFlags(image, 0, ~0u);
        FrameSetDepth(image, 0);
        Refresh();
        TipPlacement();
        KeyLabel();
        FrameSetMouseFlags(m_frameId, DROP_MOUSE_FLAG, 0);
        FrameRegisterMsg(m_frameId, FRAME_MSG_KEY_REMAP);
        // A deck builder button lights up with the whole bar, so it has to hear of hover changes
        // outside its own frame.
        if (Style(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
            FrameRegisterMsg(m_frameId, FRAME_MSG_HOVER_CHANGED);
        for (uint32_t msg :
             {UI_MSG_CHAR_ADRENALINE_GAIN, UI_MSG_CHAR_ADRENALINE, UI_MSG_CHAR_HOTKEY_DISABLED,
              UI_MSG_CHAR_SKILL_PENDING, UI_MSG_CHAR_HOTKEY_ACTIVE, UI_MSG_CHAR_SKILL_RECHARGE,
              UI_MSG_CHAR_HOTKEYS, PREF_MSG_FLAG_CHANGED, GM_EVENT_DECK_BUILDER_DARKEN,
              GM_EVENT_SKILL_HINT})
            FrameRegisterMsg(m_frameId, msg);
    }
    // Takes down the darkener if there is one; SetDarkened returns at once when the slot is not
    // darkened.
    void OnDestroy() { SetDarkened(false); }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        // The message argument is either a plain number or a pointer to data, depending on the
        // message, so both readings are prepared here and each case uses the one that fits.
        const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
        const uint32_t* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            if (arg && static_cast<const FrameMouseMsg*>(arg)->button == 0)
                Click();
            return false;
        case FRAME_MSG_HOVER:
            // An empty slot does not light up, but a leave message gets through even without a
            // skill, since the skill may have been removed while the mouse was over it.
            if (!Style(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && (!value || m_skill))
                Image(GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, value ? 1 : 0);
            return false;
        // Lights this slot when the frame now under the mouse is the parent bar or anything inside
        // it, so all the slots of a deck builder bar react as one button.
        case FRAME_MSG_HOVER_CHANGED: {
            const uint32_t over = words ? words[0] : 0;
            const uint32_t bar = FrameGetParent(m_frameId);
            Image(GM_CTL_SKILL_IMAGE_MSG_SET_HOVER,
                  over && (over == bar || FrameContains(bar, over)) ? 1 : 0);
            return false;
        }
        case FRAME_MSG_DRAG_END:
            DragEnded(static_cast<const FrameDragMsg*>(arg));
            return false;
        case FRAME_MSG_DRAG_FEEDBACK:
            DragFeedback(static_cast<const FrameDragMsg*>(arg));
            return false;
        case FRAME_MSG_DROP:
            Drop(static_cast<const FrameDragMsg*>(arg));
            return false;
        case FRAME_MSG_DROP_HOVER:
            // Only the leave is handled here; DragOver turns the drop highlight on, because that
            // needs the dragged data.
            if (!value)
                Image(GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, 0);
            return false;
        case FRAME_MSG_DRAG_QUERY:
            DragOver(static_cast<const FrameDragMsg*>(arg));
            return false;
        case FRAME_MSG_KEY_REMAP:
            KeyLabel();
            return false;
        case GM_SKILL_SLOT_MSG_SET_AGENT:
            SetAgent(uint32_t(value));
            return true;
        case GM_SKILL_SLOT_MSG_SET_MODE:
            SetMode(*static_cast<const GmSkillBarMode*>(arg));
            return true;
        default:
            break;
        }
        if (hdr->msgId == GM_EVENT_DECK_BUILDER_DARKEN)
            ApplyDarkening(uint32_t(value));
        else if (hdr->msgId == PREF_MSG_FLAG_CHANGED) {
            if (words && words[0] == PREF_FLAG_HIDE_SKILL_TIPS)
                Tooltip();
        } else if (hdr->msgId == GM_EVENT_SKILL_HINT)
            OnHint(uint32_t(value));
        else if (words)
            OnEvent(hdr->msgId, words);
        return false;
    }

private:
    uint32_t Style(uint32_t bits) const { return FrameTestStyles(m_frameId, bits); }
    void Image(uint32_t msg, uintptr_t value) {
        FrameSendMsg(FrameGetChild(m_frameId, GM_SKILL_SLOT_IMAGE), msg, Value(value), nullptr);
    }
    void ImageArg(uint32_t msg, const void* arg) {
        FrameSendMsg(FrameGetChild(m_frameId, GM_SKILL_SLOT_IMAGE), msg, arg, nullptr);
    }
    // The mirror of the character client's hot key holds.
    void Check() const {
        // Callers use this before acting on m_skill, since a stale mirror would send a request for
        // the wrong skill. Without an agent there is nothing to compare.
        if (!m_agent)
            return;
        uint32_t skill = 0, copy = 0;
        CharCliHotKeyGet(m_agent, m_hotKey, &skill, &copy);
        ASSERTMSG(skill == m_skill, "charCliSkillId == m_skillId");
        ASSERTMSG(copy == m_copy, "charCliSkillCopy == m_skillCopy");
    }
    // Without an agent the slot reads as empty. Callers follow up with Refresh, as this changes
    // only the members and not the image.
    void ReadHotKey() {
        m_skill = m_copy = 0;
        if (m_agent)
            CharCliHotKeyGet(m_agent, m_hotKey, &m_skill, &m_copy);
        // An out-of-range id is logged and treated as an empty slot, so the later ConstSkillGet
        // calls get an index below SKILLS.
        if (m_skill >= SKILLS) {
            LogMsgA(2, "Skill bar: hot key %u of agent %u holds skill %u.", m_hotKey, m_agent,
                    m_skill);
            m_skill = m_copy = 0;
        }
    }
    // Pushes the complete state to the image, working from m_skill as it stands. For an empty slot
    // or no agent it sends zeros instead of skipping the messages, so nothing of the previous
    // skill stays on display.
    void Refresh() {
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skill);
        Adrenaline();
        const bool withSkill = m_skill && m_agent;
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_HOT_KEY_FLAG,
              withSkill && CharCliHotKeyGetFlag(m_agent, m_hotKey) ? 1 : 0);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_PENDING,
              withSkill && CharCliHotKeyIsPending(m_agent, m_hotKey) ? 1 : 0);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE,
              withSkill && CharCliHotKeyIsActive(m_agent, m_hotKey) ? 1 : 0);
        float recharge[2] = {0, 0};
        if (withSkill)
            GmSkillSlotGetRecharge(m_skill, CharCliHotKeyGetRecharge(m_agent, m_hotKey), recharge);
        ImageArg(GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, recharge);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE,
              m_skill && !GmSkillIsAvailable(m_skill) ? 1 : 0);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_GLOW,
              Style(GM_SKILL_BAR_STYLE_USE) && m_skill && IsGameMap() ? 1 : 0);
        Tooltip();
    }
    // The pair is the adrenaline held and the amount the skill's table row asks for. A null
    // argument goes out when there is no skill or agent, or when the map is not a game map.
    void Adrenaline() {
        if (m_skill && m_agent && IsGameMap()) {
            const uint32_t pair[2] = {CharCliHotKeyGetAdrenaline(m_agent, m_hotKey),
                                      ConstSkillGet(m_skill)->words[CONST_SKILL_WORD_ADRENALINE]};
            ImageArg(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, pair);
        } else {
            ImageArg(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, nullptr);
        }
    }
    // Rebuilds the tip from scratch, so it has to run again whenever the skill, the hot key flag
    // or the preference changes. GM_SKILL_BAR_STYLE_TIPS_ALWAYS overrides the preference that
    // hides tips.
    void Tooltip() {
        if (!m_skill ||
            (!Style(GM_SKILL_BAR_STYLE_TIPS_ALWAYS) && PrefGetFlag(PREF_FLAG_HIDE_SKILL_TIPS))) {
            FrameClearTooltip(m_frameId);
            return;
        }
        uint32_t flags = 0;
        // The flags come out as 0 for an agent that is not a hero, 1 for a hero and 2 for a hero
        // whose hot key flag is set.
        if (m_agent && CharCliHeroFindByAgent(m_agent))
            flags = 1 + (CharCliHotKeyGetFlag(m_agent, m_hotKey) ? 1 : 0);
        const TipSkillMsgCreate tip = {m_skill, flags, TipSkillMsgCreate::POWER_AGENT, m_agent, 0};
        FrameSetTooltip(m_frameId, 0, GmTipSkillProc, &tip, sizeof tip);
    }
    void TipPlacement() {
        if (!Decided(m_mode))
            return;
        const GmSkillBarModeRow& row = GmSkillBarGetModeRow(m_mode);
        FrameSetTooltipPlacement(m_frameId, row.tipAnchor, row.tipFlags, row.tipOffset);
    }
    // Finds the key that triggers this slot. KEYS, one past the last valid index, means no key and
    // is what the image gets for heroes, other agents and bars without the use style.
    void KeyLabel() {
        uint32_t key = KEYS;
        if (Style(GM_SKILL_BAR_STYLE_USE) && m_agent && m_agent == CharCliAgentGetControlled()) {
            uint32_t table[KEYS] = {};
            FrameGetKeyRemap(KEYS, table);
            // The lowest matching key index wins when several keys are bound to the same command.
            // Slot 2, for example, looks for GM_SKILL_BAR_FIRST_KEY_COMMAND + 2.
            for (uint32_t i = 0; i < KEYS && key == KEYS; ++i)
                if (table[i] == GM_SKILL_BAR_FIRST_KEY_COMMAND + m_hotKey)
                    key = i;
        }
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_KEY, key);
    }
    void SetMode(GmSkillBarMode mode) {
        ASSERTMSG(mode.edge < GM_SKILL_BAR_MODE_EDGES, "msg.modeEdge < MODE_EDGES");
        ASSERTMSG(mode.type < GM_SKILL_BAR_MODE_TYPES, "msg.modeType < MODE_TYPES");
        if (mode.edge == m_mode.edge && mode.type == m_mode.type)
            return;
        m_mode = mode;
        TipPlacement();
    }
    // m_agent has to be set before the calls below, as ReadHotKey, Refresh and KeyLabel all work
    // from it, and ReadHotKey has to precede Refresh, which draws what was read.
    void SetAgent(uint32_t agent) {
        if (agent == m_agent)
            return;
        m_agent = agent;
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, agent);
        ReadHotKey();
        Refresh();
        KeyLabel();
        // The darken event only reports changes, so the slot asks for the current state here. If
        // nobody answers, edited stays 0 and the slot is not darkened.
        uint32_t edited = 0;
        FrameBroadcastMsg(GM_EVENT_DECK_BUILDER_QUERY, nullptr, &edited);
        ApplyDarkening(edited);
    }
    void ApplyDarkening(uint32_t value) {
        SetDarkened(Style(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && value);
    }
    void SetDarkened(bool darkened) {
        // The asserts below rely on this: a repeated request must not create a second darkener or
        // destroy one that is already gone.
        if (darkened == m_darkened)
            return;
        m_darkened = darkened;
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, darkened ? 1 : 0);
        const uint32_t old = FrameGetChild(m_frameId, GM_SKILL_SLOT_DARKENER);
        if (!darkened) {
            ASSERTMSG(old, "darkenerFrameId");
            FrameDestroy(old);
            return;
        }
        ASSERTMSG(!old, "!darkenerFrameId");
        HandleRec* material = GrMaterialCreateColor(DARKENER_COLOR, DARKENER_MATERIAL_FLAGS, 0);
        const CtlImageProps props = {material, {1, 1}, {0, 0}, {0, 0}};
        const uint32_t darkener =
            FrameCreate(m_frameId, DARKENER_STYLE, GM_SKILL_SLOT_DARKENER, CtlImageProc,
                        reinterpret_cast<uintptr_t>(&props), nullptr);
        // The slot's own handle is given up before the result is tested, so it is released even
        // when the frame could not be created.
        HandleCloseIfOpen(material);
        if (!darkener)
            return;
        // Without mouse flags the darkener does not take the clicks meant for the slot beneath it.
        FrameSetMouseFlags(darkener, 0, ~0u);
        FrameSetDepth(darkener, DARKENER_DEPTH);
    }
    // Hint codes for slots start at HINT_FIRST_SLOT, so code 8 flashes hot key 2. Only the
    // controlled character's bar reacts; a hero's bar ignores the hint.
    void OnHint(uint32_t code) {
        if (code == m_hotKey + HINT_FIRST_SLOT && m_agent && m_agent == CharCliAgentGetControlled())
            Image(GM_CTL_SKILL_IMAGE_MSG_FLASH, 0);
    }
    // The first word of each of these events is the agent, and events for other agents are dropped
    // here. Events about a skill must also match its id and copy, so a late one for a skill that
    // has left the slot changes nothing.
    void OnEvent(uint32_t msgId, const uint32_t* words) {
        if (words[0] != m_agent || !m_agent)
            return;
        // {agent, skill, copy, ...}: only the events of three words and more read past the agent.
        const auto same = [&] { return m_skill && words[1] == m_skill && words[2] == m_copy; };
        switch (msgId) {
        case UI_MSG_CHAR_ADRENALINE_GAIN:
            ImageArg(GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_DECAY, &words[1]);
            return;
        case UI_MSG_CHAR_ADRENALINE:
            Adrenaline();
            return;
        case UI_MSG_CHAR_HOTKEY_DISABLED:
            // This event names a hot key index rather than a skill and copy, so it is matched
            // against m_hotKey. The tooltip is rebuilt because its flags depend on the same hot
            // key flag.
            if (words[1] == m_hotKey) {
                Image(GM_CTL_SKILL_IMAGE_MSG_SET_HOT_KEY_FLAG, words[2]);
                Tooltip();
            }
            return;
        case UI_MSG_CHAR_SKILL_PENDING:
            if (same())
                Image(GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, words[3]);
            return;
        case UI_MSG_CHAR_HOTKEY_ACTIVE:
            if (same())
                Image(GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE, words[3]);
            return;
        case UI_MSG_CHAR_SKILL_RECHARGE:
            if (same())
                ImageArg(GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &words[3]);
            return;
        case UI_MSG_CHAR_HOTKEYS: {
            // The old skill is kept because the event does not say what changed in this slot. Only
            // a different, non-empty skill on a game map flashes; clearing a slot or re-sending
            // the same skill does not.
            const uint32_t old = m_skill;
            ReadHotKey();
            if (m_skill && m_skill != old && IsGameMap())
                Image(GM_CTL_SKILL_IMAGE_MSG_FLASH, 0);
            Refresh();
            return;
        }
        default:
            return;
        }
    }
    // The order of the tests decides what a click means: toggling a hero's skill, then linking in
    // an outpost, then opening the deck builder, then using the skill. A click that none of them
    // takes starts a drag if the slot holds a skill.
    void Click() {
        Check();
        const bool hero = m_agent && CharCliHeroFindByAgent(m_agent);
        if (hero && m_skill) {
            // Listeners may set this to non-zero through the broadcast; with no answer it stays 0
            // and the click goes on as usual.
            uint32_t suppressing = 0;
            FrameBroadcastMsg(GM_EVENT_ACTIONS_SUPPRESSED, nullptr, &suppressing);
            if (suppressing) {
                CharCliHeroToggleSkill(m_agent, m_hotKey);
                return;
            }
        }
        if (GmChatIsLinkKeyDown() && IsOutpost()) {
            CharCliSendTargetAction(SK_BAR_TARGET_ACTION_LINK, m_agent);
            return;
        }
        if (Style(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)) {
            FrameBroadcastMsg(GM_EVENT_DECK_BUILDER, Value(m_agent), nullptr);
            return;
        }
        if (Style(GM_SKILL_BAR_STYLE_USE)) {
            if (!m_skill)
                return;
            // Outside a game map a bar with the use style falls through to StartDrag, so its
            // skills can still be rearranged there.
            if (IsGameMap()) {
                // For a hero, clicking a skill that is already active cancels it; otherwise the
                // hero is told to use it on the current target.
                if (!hero)
                    GmSkillUseHotKey(m_agent, m_hotKey);
                else if (CharCliHotKeyIsActive(m_agent, m_hotKey))
                    CharCliHotKeyCancelSkill(m_agent, m_hotKey);
                else
                    CharCliHeroUseSkill(m_agent, m_hotKey, AvGetTarget());
                return;
            }
        }
        if (m_skill)
            StartDrag();
    }
    // The drag frame is a second skill image of the same size as the slot's, held by its middle: a
    // 50 by 50 image is gripped at {25, 25}.
    void StartDrag() {
        const uint32_t image = FrameGetChild(m_frameId, GM_SKILL_SLOT_IMAGE);
        FramePoint size = {0, 0};
        FrameGetRect(image, nullptr, &size, nullptr, nullptr);
        const uint32_t drag =
            FrameCreateDragFrame(0, GmCtlSkillImageProc, 0, size, {size.x / 2, size.y / 2});
        if (drag)
            FrameSendMsg(drag, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(m_skill), nullptr);
        // DragOver and Drop read these words by position: skill, agent, hot key. A hot key equal
        // to CHAR_SKILL_HOTKEYS marks a skill that does not come from a bar slot, so it must not
        // be used as an index.
        const uint32_t data[3] = {m_skill, m_agent, m_hotKey};
        FrameDragStart(m_frameId, 0, 0, MOUSE_OP_DRAG_SKILL, data, sizeof data);
    }
    void DragOver(const FrameDragMsg* msg) {
        if (!msg || msg->value != MOUSE_OP_DRAG_SKILL || !msg->data)
            return;
        Check();
        const uint32_t* data = static_cast<const uint32_t*>(msg->data);
        // The skill has to belong to the same agent and differ from the one here, which also rules
        // out dropping a slot on itself. Outside an outpost only skills that are already on a bar
        // are accepted, so the bar can be reordered but not given new skills.
        const bool accept = m_agent && data[1] == m_agent && data[0] != m_skill &&
                            (IsOutpost() || data[2] != CHAR_SKILL_HOTKEYS);
        Image(GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, accept ? 1 : 0);
        // In this message accept holds the address to write the answer to, whereas DragFeedback
        // and DragEnded read it as the answer itself. GM_SKILL_BAR_DROP_BAR_SLOT tells the source
        // slot that it must not clear its hot key.
        if (msg->accept)
            *reinterpret_cast<uint32_t*>(msg->accept) = accept ? GM_SKILL_BAR_DROP_BAR_SLOT : 0;
    }
    // A skill from outside the bar is placed under the copy rules of PlaceSkill; one from another
    // slot trades places with this slot's content, which may be empty.
    void Drop(const FrameDragMsg* msg) {
        if (!msg || msg->value != MOUSE_OP_DRAG_SKILL || !msg->data)
            return;
        Check();
        const uint32_t* data = static_cast<const uint32_t*>(msg->data);
        ASSERTMSG(m_agent, "m_agentId");
        ASSERTMSG(data[0], "mouseOp.skillId");
        ASSERTMSG(data[1], "mouseOp.agentId");
        ASSERTMSG(data[2] <= CHAR_SKILL_HOTKEYS, "mouseOp.hotKeyIndex <= CHAR_SKILL_HOTKEYS");
        if (data[2] == CHAR_SKILL_HOTKEYS) {
            PlaceSkill(data[0]);
        } else {
            // The bar can change while the drag is on, so the swap goes ahead only if the source
            // hot key still holds the dragged skill.
            uint32_t skill = 0, copy = 0;
            CharCliHotKeyGet(m_agent, data[2], &skill, &copy);
            if (skill == data[0])
                CharCliHotKeySwap(m_agent, data[2], m_hotKey);
        }
        // The client calls above may lead to this frame being destroyed, so it is tested before
        // the highlight is cleared.
        if (FrameIsValid(m_frameId))
            Image(GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, 0);
    }
    void DragFeedback(const FrameDragMsg* msg) {
        if (msg && msg->accept) {
            FrameSetCursorArt(m_frameId, UiCtlArtPath(CURSOR_ACCEPT).text, {0, 0});
            return;
        }
        FrameSetCursorArt(m_frameId, UiCtlArtPath(CURSOR_REFUSE).text, {0, 0});
        FrameSetCursorOverlayFile(m_frameId, UiCtlArtPath(CURSOR_REFUSE_OVERLAY).text);
    }
    // Runs on the slot the drag started from. Letting go over the field clears its hot key; a drop
    // on a slot or a refused drop leaves it alone.
    void DragEnded(const FrameDragMsg* msg) {
        if (msg && msg->accept == GM_SKILL_BAR_DROP_ON_FIELD && m_agent)
            CharCliHotKeySet(m_agent, m_hotKey, 0, 0);
        if (!FrameIsValid(m_frameId))
            return;
        FrameResetCursor(m_frameId);
        FrameDestroyDragFrame();
    }
    // How many copies of the skill the agent may have on the bar; 0: it may not have it.
    uint32_t CopiesAvailable(uint32_t skill, const ConstSkillRow& row) const {
        // The row passed in belongs to the dropped skill, while the id may be the base skill that
        // PlaceSkill put in its place.
        if (m_agent == CharCliAgentGetControlled()) {
            uint32_t copies = CharCliSkillGetCopies(skill);
            const uint32_t mission = MissionCliGetMissionId();
            // In a sealed deck a non-zero seed can grant one copy, if the deck holds the skill
            // under its own profession or under profession 0. Otherwise the character's normal
            // count stands.
            if (ConstMapUsesSealedDeck(mission)) {
                const uint32_t seed = PrefGetValue(PREF_VALUE_SEALED_SEED);
                const bool elite = row.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_ELITE;
                const unsigned profession = ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION);
                if (seed && (ConstSealedDeckHasSkill(skill, seed, profession, elite) ||
                             ConstSealedDeckHasSkill(skill, seed, 0, elite)))
                    copies = 1;
            } else if (ConstMapUnlocksAllSkills(mission)) {
                copies = 1;
            }
            return copies;
        }
        if (CharCliHeroFindByAgent(m_agent)) {
            // The unlocked skills are a bit set of 32-bit words: skill 70 is bit 6 of word 2. The
            // word count is tested first, since the set may be shorter than the skill table.
            AccountCliBits unlocked = {};
            AccountCliGetUnlockedSkills(&unlocked);
            const bool owned = unlocked.words && skill / 32 < unlocked.wordCount &&
                               (unlocked.words[skill / 32] >> (skill % 32) & 1);
            if (!owned) {
                // The account's bits come from the server: a drop it refuses is ignored.
                LogMsgA(2, "Skill bar: skill %u is not unlocked for the hero.", skill);
                return 0;
            }
            return 1;
        }
        // The agent left the controlled character's side while the drag was on.
        LogMsgA(2, "Skill bar: agent %u is neither the controlled character nor a hero.", m_agent);
        return 0;
    }
    // Puts a skill from outside the bar into this slot. It settles which skill and copy number to
    // store, clears the slots that stand in the way, and writes its own hot key last.
    void PlaceSkill(uint32_t source) {
        ASSERTMSG(source, "sourceSkillId");
        ASSERTMSG(source != m_skill, "sourceSkillId != m_skillId");
        ASSERTMSG(source < SKILLS, "sourceSkillId < SKILLS");
        const uint32_t dropped = source;
        const ConstSkillRow& row = *ConstSkillGet(dropped);
        const uint32_t base = row.words[CONST_SKILL_WORD_BASE_SKILL];
        // A linked skill is stored as its base skill. The availability check and the copy scan
        // below therefore use the base id, while the conflict test still gets the skill that was
        // dropped.
        if (base < SKILLS && (row.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_LINKED))
            source = base;
        if (source == SKILL_REPLACED)
            source = SKILL_REPLACEMENT;
        const uint32_t copies = CopiesAvailable(source, row);
        if (!copies)
            return;
        uint32_t used = 0, hotKeyOfCopyZero = SLOTS;
        uint32_t bar[SLOTS] = {};
        // Takes a snapshot of the bar and collects the copy numbers of this skill in use, one bit
        // each. Counting down makes hotKeyOfCopyZero end up as the lowest slot with copy 0.
        for (uint32_t key = SLOTS; key-- > 0;) {
            uint32_t skill = 0, copy = 0;
            CharCliHotKeyGet(m_agent, key, &skill, &copy);
            bar[key] = skill;
            if (skill != source)
                continue;
            // Shifting a 32-bit value by 32 or more is undefined, so larger copy numbers are left
            // out of the mask.
            if (copy < 32)
                used |= 1u << copy;
            if (copy == 0)
                hotKeyOfCopyZero = key;
        }
        // Finds the lowest free copy number: with copies 0 and 2 on the bar, used is 0b101 and
        // next becomes 1.
        uint32_t next = 0;
        while (next < 32 && (used >> next & 1))
            ++next;
        uint32_t copy = next;
        // No copy is left to hand out, so copy 0 moves here from its old slot. With one copy
        // allowed and copy 0 on the bar, next is 1 and this branch runs. The assert holds because
        // copies is at least 1, so reaching it means bit 0 was set.
        if (next >= copies) {
            ASSERTMSG(hotKeyOfCopyZero != SLOTS, "CHAR_SKILL_HOTKEYS != hotKeyOfCopyZero");
            CharCliHotKeySet(m_agent, hotKeyOfCopyZero, 0, 0);
            copy = 0;
        } else {
            // Bit n of the mask stands for hot key n; 0b101 clears slots 0 and 2.
            const uint32_t conflicts = ConstSkillGetBarConflicts(dropped, m_hotKey, bar);
            for (uint32_t key = 0; key < SLOTS; ++key) {
                if (!(conflicts >> key & 1))
                    continue;
                CharCliHotKeySet(m_agent, key, 0, 0);
                // Taken from the snapshot, because the hot key has just been cleared. It may be 0,
                // and then there is no removal to report.
                const uint32_t removed = bar[key];
                ASSERTMSG(removed < SKILLS, "removedSkill < SKILLS");
                if (removed && (ConstSkillGet(removed)->words[CONST_SKILL_WORD_FLAGS] &
                                CONST_SKILL_FLAG_LIMITED)) {
                    // The encoded name is kept in a local because the parameter list holds only a
                    // pointer to its characters.
                    const std::u16string name =
                        TextEncode(ConstSkillGet(removed)->words[CONST_SKILL_WORD_NAME]);
                    CommCliPostCodedText(GM_SKILL_BAR_CHAT_CHANNEL,
                                         TextEncodeParams(GM_TEXT_LIMITED_SKILL_REMOVED,
                                                          TEXT_PARAM_NUM1, 3, TEXT_PARAM_CODED1,
                                                          name.c_str(), 0));
                }
            }
        }
        CharCliHotKeySet(m_agent, m_hotKey, source, copy);
    }

    // 0 means that no agent is shown; the slot then reads as empty and ignores the character
    // events.
    uint32_t m_agent = 0;
    uint32_t m_hotKey = 0;
    bool m_darkened = false;
    // Together with m_copy, mirrors the client's hot key. Only ReadHotKey writes them, which is
    // what Check relies on.
    uint32_t m_skill = 0;
    uint32_t m_copy = 0;
    // Starts out of range on purpose, so the first real mode differs from it and sets the tooltip
    // placement.
    GmSkillBarMode m_mode = {GM_SKILL_BAR_MODE_EDGES, GM_SKILL_BAR_MODE_TYPES};
};

// ---- The bar ----------------------------------------------------------------------------

class SkillBar : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // The slots take over the bar's own slot styles. Their child ids are their hot key
        // indexes, which the loops over FrameGetChild depend on.
        const uint32_t styles = FrameTestStyles(m_frameId, GM_SKILL_BAR_SLOT_STYLES);
        for (uint32_t i = 0; i < SLOTS; ++i)
            FrameCreate(m_frameId, styles, i, GmSkillSlotProc, i, nullptr);
        // The type is settled once, when the bar is created; later mode changes carry it along and
        // replace only the edge. The slots must exist by now, as SetMode sends to them.
        const uint32_t type = IsOutpost() ? 1 : 0;
        if (m_mode.edge != 0 || m_mode.type != type)
            SetMode({0, type});
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        const float w = msg->clientWidth, h = msg->clientHeight;
        const GmSkillBarGrid grid = GmSkillBarGetGrid(w, h, FrameTestStyles(m_frameId, ~0u));
        // The first row gets the highest y and later rows step down from it. With a height of 100,
        // four columns and size 50, slots 0 to 3 lie at y 50 and slots 4 to 7 at y 0.
        float x = 0, y = h - grid.size;
        for (uint32_t i = 0; i < SLOTS; ++i) {
            if (uint32_t slot = FrameGetChild(m_frameId, i))
                FrameSetRect(slot, {x, y}, {grid.size, grid.size});
            x += grid.size;
            if ((i + 1) % grid.columns == 0) {
                x = 0;
                y -= grid.size;
            }
        }
        return true;
    }
    // Asks for exactly the space the square cells fill. For 400 by 100 without the one-row style
    // the grid is 4 by 2 with size 50, so 200 by 100 is requested, and that size gives the same
    // grid again in OnLayout.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const GmSkillBarGrid grid =
            GmSkillBarGetGrid(msg->availWidth, msg->availHeight, FrameTestStyles(m_frameId, ~0u));
        *msg->desired = {float(grid.columns) * grid.size, float(grid.rows) * grid.size};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT:
            if (hdr->styles & GM_SKILL_BAR_STYLE_FRAME_ART)
                Paint(static_cast<const FramePaintMsg*>(arg));
            return false;
        case FRAME_MSG_AFTER_LAYOUT: {
            // The edge follows from where the bar has ended up, so it can only be known after
            // layout. Testing for a change avoids messages and a repaint when the bar stays on the
            // same side.
            const uint32_t edge = GmSkillBarGetEdge(*static_cast<const FrameAfterLayoutMsg*>(arg));
            if (edge != m_mode.edge)
                SetMode({edge, m_mode.type});
            return false;
        }
        case GM_SKILL_BAR_MSG_ICON_DIMS: {
            // The caller passes a FramePoint to fill. Slot 0 speaks for all of them, as OnLayout
            // gives every slot the same size.
            ASSERTMSG(out, "iconDims");
            FrameGetRect(FrameGetChild(m_frameId, 0), nullptr, static_cast<FramePoint*>(out),
                         nullptr, nullptr);
            return true;
        }
        case GM_SKILL_BAR_MSG_SET_AGENT: {
            const uint32_t agent = uint32_t(reinterpret_cast<uintptr_t>(arg));
            if (agent == m_agent)
                return true;
            m_agent = agent;
            for (uint32_t i = 0; i < SLOTS; ++i)
                FrameSendMsg(FrameGetChild(m_frameId, i), GM_SKILL_SLOT_MSG_SET_AGENT, arg,
                             nullptr);
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The slots get a pointer to m_mode and copy what it points to while handling the message. The
    // bar is repainted because its art depends on the mode.
    void SetMode(GmSkillBarMode mode) {
        m_mode = mode;
        for (uint32_t i = 0; i < SLOTS; ++i)
            FrameSendMsg(FrameGetChild(m_frameId, i), GM_SKILL_SLOT_MSG_SET_MODE, &m_mode, nullptr);
        FrameInvalidate(m_frameId);
    }
    void Paint(const FramePaintMsg* paint) {
        ASSERTMSG(m_mode.edge < GM_SKILL_BAR_MODE_EDGES, "m_modeEdge < MODE_EDGES");
        ASSERTMSG(m_mode.type < GM_SKILL_BAR_MODE_TYPES, "m_modeType < MODE_TYPES");
        if (!(paint->layers & 1))
            return;
        const FrameRectF rect = GmSkillBarGetArtRect(paint->frame, m_mode);
        // Copied into a string so the path outlives the result of UiCtlArtPath, which may last
        // only until the end of this statement.
        const std::u16string path = UiCtlArtPath(GmSkillBarGetModeRow(m_mode).artFileId).text;
        FrameAddArtNineSliceThirds(m_frameId, &rect, path.c_str(), ART_DIMS, ART_TEXOP,
                                   ART_LAYER_FLAGS, 0, nullptr);
    }

    uint32_t m_agent = 0;
    GmSkillBarMode m_mode = {GM_SKILL_BAR_MODE_EDGES, GM_SKILL_BAR_MODE_TYPES};
};

} // namespace

uint32_t GmSkillBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SkillBar>(hdr, arg, out);
}

uint32_t GmSkillSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SkillSlot>(hdr, arg, out);
}

// Picks how many columns and rows of square cells suit the given space, and how large a cell may
// be without overflowing either dimension.
GmSkillBarGrid GmSkillBarGetGrid(float width, float height, uint32_t styles) {
    // Guards the division below. The cell size of 0 makes the slots vanish instead of getting an
    // invalid size.
    if (height == 0)
        return {8, 1, 0};
    if (styles & GM_SKILL_BAR_STYLE_ONE_ROW)
        return {8, 1, std::min(width / 8, height)};
    const float ratio = width / height;
    uint32_t best = 1;
    float bestDistance = std::numeric_limits<float>::infinity();
    // Square cells in c columns and 8 / c rows have an aspect ratio of c * c / 8. For 400 by 100
    // the ratio is 4, the distances are 3.875, 3.5, 2 and 4, and four columns win. On a tie the
    // smaller column count stays.
    for (uint32_t columns : {1u, 2u, 4u, 8u}) {
        const float distance = std::fabs(ratio - float(columns * columns) / 8);
        if (distance < bestDistance) {
            best = columns;
            bestDistance = distance;
        }
    }
    const uint32_t rows = 8 / best;
    return {best, rows, std::min(width / float(best), height / float(rows))};
}

// A tall bar lies on edge 1 or 2 by its x position, a wide or square one on edge 0 or 3 by its y
// position. A 400 by 50 bar at y 500 in a parent 600 high has its centre at 525, past 300, and
// gets edge 3. A centre exactly in the middle counts as the lower side.
uint32_t GmSkillBarGetEdge(const FrameAfterLayoutMsg& placed) {
    if (placed.height > placed.width)
        return placed.x + placed.width / 2 > placed.parentWidth / 2 ? 2 : 1;
    return placed.y + placed.height / 2 > placed.parentHeight / 2 ? 3 : 0;
}

const GmSkillBarModeRow& GmSkillBarGetModeRow(GmSkillBarMode mode) {
    ASSERTMSG(Decided(mode), "m_modeEdge < MODE_EDGES");
    return ROWS[mode.type * GM_SKILL_BAR_MODE_EDGES + mode.edge];
}

// Widens the painted area by the row's margins so the art surrounds the slots. For type 0, edge 2
// and an area from {0, 0} to {50, 400}, x runs from -7 to 61 and y from -16 to 416 before
// mirroring.
FrameRectF GmSkillBarGetArtRect(const FrameRectF& paint, GmSkillBarMode mode) {
    const GmSkillBarModeRow& row = GmSkillBarGetModeRow(mode);
    FrameRectF r = {paint.x1 - row.margins[0], paint.y1 - row.margins[1], paint.x2 + row.margins[2],
                    paint.y2 + row.margins[3]};
    // Swapped corners are how the mirrored art is requested, so x1 may exceed x2, and y1 may
    // exceed y2, in the result. Callers must not sort them back.
    if (row.mirror & 1)
        std::swap(r.x1, r.x2);
    if (row.mirror & 2)
        std::swap(r.y1, r.y2);
    return r;
}

// Fills the pair with the seconds remaining and the full recharge time. Both are 0 when there is
// no skill or it is not recharging.
void GmSkillSlotGetRecharge(uint32_t skill, uint32_t rechargeMs, float pair[2]) {
    pair[0] = pair[1] = 0;
    if (!skill || !rechargeMs)
        return;
    // NO_RECHARGE is a marker and not a time, so it becomes infinity in both places instead of
    // being divided into seconds.
    if (rechargeMs == NO_RECHARGE) {
        pair[0] = pair[1] = std::numeric_limits<float>::infinity();
        return;
    }
    const float remaining = float(rechargeMs) / 1000.0f;
    const uint32_t table = ConstSkillGet(skill)->words[CONST_SKILL_WORD_RECHARGE];
    // The total is never less than what remains: 2500 ms against a table value of 10 gives {2.5,
    // 10}, but against 2 it gives {2.5, 2.5}. If the table holds the marker, the remaining time
    // serves as the total.
    const float total = table == NO_RECHARGE ? remaining : float(table);
    pair[0] = remaining;
    pair[1] = std::max(total, remaining);
}
