/*
 * Runs the commander window of one agent and two kinds of button inside it: one sets a hero's AI
 * mode, the other locks or clears its target or drops its bundle. The window creates its children
 * under fixed codes, passes them the agent it is given, and finds them again by code for layout.
 * Each window or button keeps a small heap object in its frame's param slot, made on create and
 * freed on destroy; the button images are shared lists that live from class start to class
 * shutdown. The buttons look hero state up when they paint or update, and registered events tell
 * them when to do that again.
 */
#include "hv/ui/game/commander/gmagentcommander.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/agent/agapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmcontext.h"
#include "hv/ui/game/doll/gmagentdoll.h"
#include "hv/ui/game/hud/gmagentstatus.h"
#include "hv/ui/game/hud/gmeffect.h"
#include "hv/ui/game/skill/gmskbar.h"

// ---- The commander windows.

namespace {

constexpr uint32_t AGENT_COMMANDER_CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t DOLL_STYLE = 0x2000;
constexpr uint32_t SKILL_BAR_OUTPOST = 0x16100;
constexpr uint32_t SKILL_BAR_GAME = 0x14100;
constexpr uint32_t ENERGY_STYLE = 0x90100;
// Sent to the frame's listener through FrameNotify: closed on a close query, opened as the last
// step of creation.
constexpr uint32_t NOTIFY_CLOSED = 6;
constexpr uint32_t NOTIFY_OPENED = 7;
constexpr uint32_t SKILL_BAR_MSG_AGENT = 71;
// Used for the target button's layout and for painting, and equal to the 32 by 32 cells the image
// lists are cut into.
constexpr float BUTTON_SIZE = 32;
constexpr uint32_t ART_MODES = 265563;
constexpr uint32_t ART_TARGET = 265564;
// The mode is added to this id, so the mode texts must stay consecutive and in mode order.
constexpr uint32_t TEXT_MODE_FIRST = 44156;
constexpr uint32_t TEXT_TARGET_BUNDLE = 57912;
constexpr uint32_t TEXT_TARGET_OUTPOST = 56288;

// Reads the agent from the first word of an event's record. A null record gives 0, which the
// callers cannot match because they first check that their own agent is not 0.
uint32_t AgentOfRecord(const void* arg) {
    const auto* words = static_cast<const uint32_t*>(arg);
    return words ? words[0] : 0;
}

// Heroes with a commander record get a numbered title; all others, including a hero whose record
// is not found, get the henchman form without a number.
void SetTitle(uint32_t frame, uint32_t agent) {
    const std::u16string professions = GmAgentProfessionText(agent, 1);
    const char16_t* scratch = CharCliAgentGetName(agent);
    // The name is copied before the other text calls, so the title does not depend on how long the
    // returned pointer stays good. A null name becomes an empty one.
    const std::u16string name = scratch ? scratch : u"";
    const CharCliHero* hero = CharCliHeroFindByAgent(agent);
    const GmHeroCommander* commander = hero ? GmHeroCommanderFind(hero->hero) : nullptr;
    if (hero && !commander)
        LogMsgA(2, "Hero commanders: hero %u has no commander record", hero->hero);
    // The record's number counts from 0 and the title from 1, so number 0 reads as 1. The trailing
    // 0 ends the parameter list and must stay last.
    const char16_t* title =
        commander ? TextEncodeParams(GM_TEXT_COMMANDER_HERO, TEXT_PARAM_NUM1, commander->number + 1,
                                     TEXT_PARAM_CODED1, professions.c_str(), TEXT_PARAM_CODED1 + 1,
                                     name.c_str(), 0)
                  : TextEncodeParams(GM_TEXT_COMMANDER_HENCHMAN, TEXT_PARAM_CODED1,
                                     professions.c_str(), TEXT_PARAM_CODED1 + 1, name.c_str(), 0);
    FrameSetTitle(frame, title);
}

// State of one commander window, owned by its frame's param slot. Agent 0 means that none has been
// set yet.
struct Commander {
    uint32_t frame = 0;
    uint32_t agent = 0;
};

// Gives null while the slot is missing or still 0, as it is when the create message arrives, so
// callers must test the result.
Commander* GetCommander(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<Commander*>(*hdr->param) : nullptr;
}

// Builds the state first and the children after it, and announces the window last.
void CommanderCreate(const FrameMsgHdr* hdr) {
    ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
    Commander* commander = new Commander;
    *hdr->param = reinterpret_cast<uintptr_t>(commander);
    const uint32_t frame = commander->frame = hdr->frameId;
    // Button codes run on from GM_COMMANDER_MODE_FIRST, which is how layout and agent changes find
    // them again. A new button already stands for mode 0, so the message changes something from
    // mode 1 on.
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        if (const uint32_t button =
                FrameCreate(frame, AGENT_COMMANDER_CHILD_STYLE, GM_COMMANDER_MODE_FIRST + mode,
                            GmAiModeButtonProc, 0, nullptr))
            FrameSendMsg(button, GM_MODE_BUTTON_MSG_SET_MODE, Value(mode), nullptr);
    if (const uint32_t doll =
            FrameCreate(frame, DOLL_STYLE, GM_COMMANDER_DOLL, GmAgentDollProc, 0, nullptr)) {
        const uint32_t view[3] = {0, 0, 14};
        FrameSendMsg(doll, COMMANDER_DOLL_MSG_VIEW, view, nullptr);
    }
    FrameCreate(frame, EFFECTS_STYLE, GM_COMMANDER_EFFECTS, GmEffectProc, 0, nullptr);
    // The style is picked here, from the map at the time of creation, and is not looked at again
    // when the agent changes.
    FrameCreate(frame,
                MissionCliGetMap() == MISSION_MAP_OUTPOST ? SKILL_BAR_OUTPOST : SKILL_BAR_GAME,
                GM_COMMANDER_SKILL_BAR, GmSkillBarProc, 0, nullptr);
    FrameCreate(frame, ENERGY_STYLE, GM_COMMANDER_ENERGY, GmAgentStatusProc, 0, nullptr);
    FrameCreate(frame, HEALTH_STYLE, GM_COMMANDER_HEALTH, GmAgentStatusProc, 0, nullptr);
    FrameCreate(frame, AGENT_COMMANDER_CHILD_STYLE, GM_COMMANDER_TARGET, GmAgentTargetButtonProc, 0,
                nullptr);
    FrameCreate(frame, UPKEEP_STYLE, GM_COMMANDER_UPKEEP, GmEffectProc, 0, nullptr);
    // Each of these has a case in GmAgentCommanderProc; an event added there must be registered
    // here as well.
    for (uint32_t event : {AV_MSG_LEVEL_CHANGED, AV_MSG_PROFESSIONS_CHANGED, UI_MSG_CHAR_AGENT_NAME,
                           GM_COMMANDER_EVENT_IS_OPEN, GM_COMMANDER_EVENT_CHANGED})
        FrameRegisterMsg(frame, event);
    // Comes last so that a listener finds the children in place and the events registered.
    FrameNotify(frame, NOTIFY_OPENED, 0, 0);
}

// Switches the window to another agent: stores it, retitles the window, passes it to the children,
// and then tells everyone else.
void CommanderSetAgent(Commander* commander, uint32_t agent) {
    // Setting the same agent again does nothing, so children are not reset and no event goes out.
    // A new window holds 0, so setting 0 first is also ignored.
    if (agent == commander->agent)
        return;
    commander->agent = agent;
    const uint32_t frame = commander->frame;
    SetTitle(frame, agent);
    // These children share one message for the agent. The skill bar and the doll below have their
    // own, so they are served apart. A child that could not be created is skipped.
    for (uint32_t code : {GM_COMMANDER_EFFECTS, GM_COMMANDER_ENERGY, GM_COMMANDER_HEALTH,
                          GM_COMMANDER_UPKEEP, GM_COMMANDER_TARGET})
        if (const uint32_t child = FrameGetChild(frame, code))
            FrameSendMsg(child, GM_COMMANDER_MSG_SET_AGENT, Value(agent), nullptr);
    if (const uint32_t bar = FrameGetChild(frame, GM_COMMANDER_SKILL_BAR))
        FrameSendMsg(bar, SKILL_BAR_MSG_AGENT, Value(agent), nullptr);
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
        if (const uint32_t button = FrameGetChild(frame, GM_COMMANDER_MODE_FIRST + mode))
            FrameSendMsg(button, GM_COMMANDER_MSG_SET_AGENT, Value(agent), nullptr);
    if (const uint32_t doll = FrameGetChild(frame, GM_COMMANDER_DOLL)) {
        FrameSendMsg(doll, COMMANDER_DOLL_MSG_AGENT, Value(agent), nullptr);
        const uint32_t camera[2] = {3, 1};
        // The camera is set after the agent, so it applies to the doll of the new agent.
        FrameSendMsg(doll, COMMANDER_DOLL_MSG_CAMERA, camera, nullptr);
    }
    // Broadcast last, when the title and the children already show the agent that listeners are
    // told about.
    FrameBroadcastMsg(GM_COMMANDER_EVENT_SHOWS, Value(agent), nullptr);
}

// The params come by value because FramePlaceInMargins gets a pointer to them and may write back;
// the caller's copy stays as it was. The margins are the caller's own, so changes to them carry
// over to the next child.
void AgentCommanderPlace(uint32_t child, uint32_t flags, FrameRectF* m, FrameMarginsParams params) {
    if (child)
        FramePlaceInMargins(child, flags, m, &params);
}

// Lays out two rows inside the window, the target button with the skill bar and then doll, modes
// and status bars. The upkeep and effect monitors are placed at negative y, outside the client
// area.
void CommanderLayout(uint32_t frame, const FrameLayoutMsg* msg) {
    const float w = msg->clientWidth, h = msg->clientHeight;
    FrameRectF m = {0, 0, w, h};
    FrameMarginsParams fixed = {1 | 8, BUTTON_SIZE, BUTTON_SIZE, 0, 0, 0, 0};
    AgentCommanderPlace(FrameGetChild(frame, GM_COMMANDER_TARGET), 0x85, &m, fixed);
    // The row is at least as high as the target button. A skill bar of 40 makes it 40, one of 24
    // leaves it at 32.
    float row = BUTTON_SIZE, skillHeight = 0;
    FrameMarginsInset(2, FRAME_MARGINS_LEFT, &m);
    if (const uint32_t bar = FrameGetChild(frame, GM_COMMANDER_SKILL_BAR)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(bar, FRAME_MARGINS_LOWER | FRAME_MARGINS_FULL_WIDTH, &m, &params);
        // The bar's height is known after placing, when it is read back from the params. It also
        // sets the icon sizes of both monitors below; without a bar it stays 0.
        skillHeight = params.height;
        row = std::max(row, params.height);
    }
    // Starts again from the full client area, so from the first row just its height counts: a row
    // of 40 gives an inset of 43.
    m = {0, 0, w, h};
    FrameMarginsInset(row + 3, FRAME_MARGINS_UPPER, &m);
    FrameMarginsInset(3, FRAME_MARGINS_LEFT, &m);
    // A window lower than the first row would give a negative height here, so the doll's square
    // stops at 0.
    const float side = std::max(0.0f, m.y2 - m.y1);
    AgentCommanderPlace(FrameGetChild(frame, GM_COMMANDER_DOLL), 0x94, &m,
                        {1 | 8, side, side, 0, 0, 0, 0});
    FrameMarginsInset(2, FRAME_MARGINS_LOWER | FRAME_MARGINS_UPPER, &m);
    const float button = std::max(0.0f, m.y2 - m.y1 - 4);
    // The three share flags and margins, so the order of this list sets their sequence. Creation
    // loops up to CHAR_AI_MODES while this list is written out; another mode needs an entry here
    // too.
    for (uint32_t mode : {2u, 1u, 0u})
        AgentCommanderPlace(FrameGetChild(frame, GM_COMMANDER_MODE_FIRST + mode), 0x8A, &m,
                            {1 | 8, button, button, 0, 0, 0, 0});
    FrameMarginsInset(4, FRAME_MARGINS_LEFT, &m);
    FrameMarginsInset(2, FRAME_MARGINS_RIGHT, &m);
    // Health takes the first half of what is left and energy the second, with the same width.
    const float half = (m.y2 - m.y1) / 2;
    if (const uint32_t health = FrameGetChild(frame, GM_COMMANDER_HEALTH))
        FrameSetRect(health, {m.x1, m.y1}, {m.x2 - m.x1, half});
    if (const uint32_t energy = FrameGetChild(frame, GM_COMMANDER_ENERGY))
        FrameSetRect(energy, {m.x1, m.y1 + half}, {m.x2 - m.x1, half});
    // The space the upkeep monitor takes up beyond the client's edge; it stays 0 without one, and
    // the effects then move in closer.
    float above = 0;
    if (const uint32_t upkeep = FrameGetChild(frame, GM_COMMANDER_UPKEEP)) {
        // The monitor reads its icon size through a pointer to a float.
        const float iconSize = std::floor(std::min(skillHeight, 26.0f));
        // The size has to be sent before measuring, since the measured extent depends on the
        // icons.
        FrameSendMsg(upkeep, EFFECTS_MSG_SIZE, &iconSize, nullptr);
        const FramePoint size = FrameMeasure(upkeep, {w, h});
        // With an upkeep height of 26 this is 35, so the monitor covers y from -35 to -9 and
        // leaves a gap of 9 to the window.
        above = 9 + size.y;
        FrameSetRect(upkeep, {0, -above}, size);
    }
    if (const uint32_t effects = FrameGetChild(frame, GM_COMMANDER_EFFECTS)) {
        // Unlike the upkeep icons, these follow the skill bar's height without the cap of 26.
        const float iconSize = std::floor(skillHeight);
        FrameSendMsg(effects, EFFECTS_MSG_SIZE, &iconSize, nullptr);
        const FramePoint size = FrameMeasure(effects, {w, h});
        // Stacked beyond the upkeep monitor with a gap of 3: for 35 taken and an effects height of
        // 40, it starts at -78 and ends at -38.
        FrameSetRect(effects, {0, -above - 3 - size.y}, size);
    }
}

// ---- The buttons.

struct AgentCommanderLists {
    // One image for each state of the button, picked by index when painting.
    HFrameImageList buttons = nullptr;
    // Holds a single image, drawn over the button under the mouse.
    HFrameImageList highlight = nullptr;
};
// One pair per button class, shared by all its frames.
AgentCommanderLists s_modeLists, s_targetLists;

// Called at class start. The asserts demand that the lists were closed before, as opening over
// them would lose the old handles.
void OpenLists(AgentCommanderLists* lists, uint32_t art, FrameDimsU artDims, uint32_t count) {
    ASSERTMSG(!lists->buttons, "!sm_buttonImageList");
    ASSERTMSG(!lists->highlight, "!sm_highlightImageList");
    lists->buttons = UiCtlImageListLoad(2, 7, 18, {32, 32}, artDims, art, count);
    lists->highlight = UiCtlImageListLoad(21, 14, 0x100000, {32, 32}, {32, 32}, ART_HIGHLIGHT, 1);
}

// Called at class shutdown. The pair is reset to null after closing so that a later OpenLists
// passes its asserts.
void CloseLists(AgentCommanderLists* lists) {
    ASSERTMSG(lists->buttons, "sm_buttonImageList");
    ASSERTMSG(lists->highlight, "sm_highlightImageList");
    HandleClose(lists->buttons);
    HandleClose(lists->highlight);
    *lists = {};
}

void PaintButton(uint32_t frame, const FramePaintMsg* paint, const AgentCommanderLists& lists,
                 uint32_t image) {
    // Centres the image in the frame: a width of 40 gives x = 4 and a square from 4 to 36.
    const float x = (paint->width - BUTTON_SIZE) / 2, y = (paint->height - BUTTON_SIZE) / 2;
    const FrameRectF square = {x, y, x + BUTTON_SIZE, y + BUTTON_SIZE};
    // Painting comes with a set of layer bits, and each image is added just when its own layer is
    // asked for.
    if ((paint->layers & 0x1) && lists.buttons)
        FrameAddImage(frame, &square, lists.buttons, image, 0, nullptr);
    // The hover state is read at paint time, which is why both button procedures invalidate the
    // frame on a hover message.
    if ((paint->layers & 0x20) && lists.highlight && FrameIsUnderMouse(frame))
        FrameAddImage(frame, &square, lists.highlight, 0, 5, nullptr);
}

// The mode here is the one a click sets, not the one the hero is in; paint compares the two.
struct ModeButton {
    uint32_t agent = 0;
    uint32_t aiMode = 0;
};

void ModeTooltip(uint32_t frame, uint32_t mode) {
    ASSERTMSG(mode < CHAR_AI_MODES, "No valid case for switch variable 'm_aiMode'");
    // Mode 2, for example, takes text 44158.
    const char16_t* text = TextEncode(TEXT_MODE_FIRST + mode);
    FrameSetTooltip(frame, 0, UiTipTextProc, text, 0);
}

struct TargetButton {
    uint32_t agent = 0;
};

// Takes a snapshot of what decides the target button's state. The values are filled in by
// position, so they must keep the order of the struct's fields.
GmTargetButtonInput TargetInput(uint32_t agent) {
    const CharCliHero* hero = CharCliHeroFindByAgent(agent);
    const uint32_t target = AvGetTarget();
    return {MissionCliGetMap() == MISSION_MAP_GAME, hero != nullptr,
            agent && CharCliAgentGetBundle(agent) != 0, hero && hero->target != 0,
            target && AgentValidate(target) && GmAgentCommanderIsTargetable(target)};
}

// The kind is asked for just when the view is valid. A target with no view, of another kind or
// without a name is called by the general "something" text.
std::u16string TargetName(uint32_t agent) {
    const char16_t* name = AvValidate(agent) && AvGetType(agent) == VIEW_KIND_CHAR
                               ? CharCliAgentGetName(agent)
                               : nullptr;
    return name ? name : TextEncode(TEXT_SOMETHING);
}

// The cases run from strongest to weakest: a carried bundle, the outpost, a locked target, a
// selection that could be locked, nothing. The bundle comes first because a click then drops it
// whatever the target is.
void TargetTooltip(uint32_t frame, uint32_t agent) {
    const CharCliHero* hero = CharCliHeroFindByAgent(agent);
    if (!hero) {
        // Without this a button moved from a hero to another agent would keep the old hero's text.
        FrameClearTooltip(frame);
        return;
    }
    const char16_t* scratch = CharCliAgentGetName(agent);
    const std::u16string name = scratch ? scratch : u"";
    std::u16string text;
    if (const uint32_t bundle = CharCliAgentGetBundle(agent)) {
        const char16_t* item = ItemCliGetItemName(bundle, 0, 0);
        const std::u16string itemName = item ? item : TextEncode(TEXT_SOMETHING);
        text = TextEncodeParams(TEXT_TARGET_BUNDLE, TEXT_PARAM_CODED1, name.c_str(),
                                TEXT_PARAM_CODED1 + 1, itemName.c_str(), 0);
    } else if (MissionCliGetMap() == MISSION_MAP_OUTPOST) {
        text = TextEncodeParams(TEXT_TARGET_OUTPOST, TEXT_PARAM_CODED1, name.c_str(), 0);
    } else if (hero->target) {
        const std::u16string target = TargetName(hero->target);
        text = TextEncodeParams(TEXT_TARGET_LOCKED, TEXT_PARAM_CODED1, name.c_str(),
                                TEXT_PARAM_CODED1 + 1, target.c_str(), 0);
    } else if (GmAgentCommanderIsTargetable(AvGetTarget())) {
        const std::u16string target = TargetName(AvGetTarget());
        text = TextEncodeParams(TEXT_TARGET_OFFER, TEXT_PARAM_CODED1, name.c_str(),
                                TEXT_PARAM_CODED1 + 1, target.c_str(), 0);
    } else {
        text = TextEncodeParams(TEXT_TARGET_NONE, TEXT_PARAM_CODED1, name.c_str(), 0);
    }
    // The size is in bytes and includes the terminator: 10 characters make (10 + 1) * 2 = 22.
    FrameSetTooltip(frame, 0, UiTipTextProc, text.c_str(), uint32_t((text.size() + 1) * 2));
}

// Enabled state, tooltip and image come from the same facts, so they are refreshed together.
void TargetUpdate(uint32_t frame, uint32_t agent) {
    FrameEnable(frame, GmTargetButtonEnabled(TargetInput(agent)));
    TargetTooltip(frame, agent);
    FrameInvalidate(frame);
}

// Null before Create and after Destroy, like GetCommander for the window.
template <class T> T* AgentCommanderSlot(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<T*>(*hdr->param) : nullptr;
}

// The slot owns the object from here on, and Destroy must be called with the same type to free it.
template <class T> void Create(const FrameMsgHdr* hdr) {
    ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
    *hdr->param = reinterpret_cast<uintptr_t>(new T);
}

// Deleting null does nothing, so a frame without state passes through. The slot is zeroed so that
// a later message finds null instead of a freed object.
template <class T> void Destroy(const FrameMsgHdr* hdr) {
    delete AgentCommanderSlot<T>(hdr);
    if (hdr->param)
        *hdr->param = 0;
}

} // namespace

// Cases that return have dealt with the message completely; those that break also go on to
// FrameDefProc.
uint32_t GmAgentCommanderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Commander* commander = GetCommander(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLOSE_QUERY:
        if (commander) {
            // Sent while the state still exists, since listeners need the agent to know whose
            // window is closing.
            FrameBroadcastMsg(GM_COMMANDER_EVENT_CLOSED, Value(commander->agent), nullptr);
            FrameNotify(hdr->frameId, NOTIFY_CLOSED, 0, 0);
        }
        break;
    case FRAME_MSG_CREATE:
        CommanderCreate(hdr);
        break;
    case FRAME_MSG_DESTROY:
        Destroy<Commander>(hdr);
        break;
    case FRAME_MSG_LAYOUT:
        CommanderLayout(hdr->frameId, static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    // The agent travels as the pointer's own value, not as something it points to.
    case GM_COMMANDER_MSG_SET_AGENT:
        if (commander)
            CommanderSetAgent(commander, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    // These events come for any agent and carry a record, so its first word is checked before the
    // title is rebuilt.
    case AV_MSG_LEVEL_CHANGED:
    case AV_MSG_PROFESSIONS_CHANGED:
    case UI_MSG_CHAR_AGENT_NAME:
        if (commander && commander->agent && AgentOfRecord(arg) == commander->agent)
            SetTitle(hdr->frameId, commander->agent);
        return 0;
    // Here the argument is the agent itself rather than a record, so AgentOfRecord must not be
    // used on it.
    case GM_COMMANDER_EVENT_CHANGED:
        if (commander && commander->agent &&
            uint32_t(reinterpret_cast<uintptr_t>(arg)) == commander->agent)
            SetTitle(hdr->frameId, commander->agent);
        return 0;
    // A question put to all commander windows. The one showing the agent writes 1 and the others
    // leave the result alone, so the asker has to set it to 0 beforehand.
    case GM_COMMANDER_EVENT_IS_OPEN:
        ASSERTMSG(out, "isOpen");
        if (commander && commander->agent == uint32_t(reinterpret_cast<uintptr_t>(arg)))
            *static_cast<uint32_t*>(out) = 1;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t GmAiModeButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    ModeButton* button = AgentCommanderSlot<ModeButton>(hdr);
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        // Six images, a plain and a lit one for each of modes 0 to 2; the art has room for 4 by 2
        // cells.
        OpenLists(&s_modeLists, ART_MODES, {128, 64}, 6);
        break;
    case FRAME_MSG_CLASS_SHUTDOWN:
        CloseLists(&s_modeLists);
        break;
    case FRAME_MSG_CREATE:
        Create<ModeButton>(hdr);
        // A new button has mode 0 and SET_MODE ignores a mode that does not change, so the tooltip
        // for 0 has to be set here.
        ModeTooltip(frame, 0);
        FrameRegisterMsg(frame, UI_MSG_CHAR_HERO_AI_MODE);
        break;
    case FRAME_MSG_DESTROY:
        Destroy<ModeButton>(hdr);
        break;
    case FRAME_MSG_PAINT:
        if (button) {
            const CharCliHero* hero = CharCliHeroFindByAgent(button->agent);
            const bool lit = hero && hero->aiMode == button->aiMode;
            // Images come in pairs by mode: mode 1 has image 2 when plain and 3 when it is the
            // hero's current mode.
            PaintButton(frame, static_cast<const FramePaintMsg*>(arg), s_modeLists,
                        2 * button->aiMode + (lit ? 1 : 0));
        }
        break;
    // The click sends the request and does not mark the button itself; the hero's mode event
    // repaints it.
    case FRAME_MSG_MOUSE_DOWN:
        if (button && static_cast<const FrameMouseMsg*>(arg)->button == 0 &&
            CharCliHeroFindByAgent(button->agent))
            CharCliHeroSetAiMode(button->agent, button->aiMode);
        break;
    case FRAME_MSG_HOVER:
        FrameInvalidate(frame);
        break;
    case GM_COMMANDER_MSG_SET_AGENT:
        if (button)
            button->agent = uint32_t(reinterpret_cast<uintptr_t>(arg));
        FrameInvalidate(frame);
        return 0;
    case GM_MODE_BUTTON_MSG_SET_MODE: {
        const uint32_t mode = uint32_t(reinterpret_cast<uintptr_t>(arg));
        ASSERTMSG(mode < CHAR_AI_MODES, "aiMode < CHAR_AI_MODES");
        if (button && mode != button->aiMode) {
            button->aiMode = mode;
            ModeTooltip(frame, mode);
            FrameInvalidate(frame);
        }
        return 0;
    }
    // Arrives at every mode button. All those of the hero repaint, so the old mode goes dark as
    // the new one lights up.
    case UI_MSG_CHAR_HERO_AI_MODE:
        if (const auto* hero = static_cast<const CharCliHero*>(arg);
            button && hero && hero->agent == button->agent)
            FrameInvalidate(frame);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t GmAgentTargetButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    TargetButton* button = AgentCommanderSlot<TargetButton>(hdr);
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        OpenLists(&s_targetLists, ART_TARGET, {128, 32}, 4);
        break;
    case FRAME_MSG_CLASS_SHUTDOWN:
        CloseLists(&s_targetLists);
        break;
    case FRAME_MSG_CREATE:
        Create<TargetButton>(hdr);
        // Gives the button its first enabled state and tooltip, with the agent 0 a new
        // TargetButton holds.
        TargetUpdate(frame, 0);
        for (uint32_t event :
             {AV_MSG_CHAR_VIEW_CREATED, AV_MSG_SELECTION_CHANGED, UI_MSG_CHAR_BUNDLE_TAKEN,
              UI_MSG_CHAR_BUNDLE_DROPPED, UI_MSG_CHAR_HERO_TARGET})
            FrameRegisterMsg(frame, event);
        break;
    case FRAME_MSG_DESTROY:
        Destroy<TargetButton>(hdr);
        break;
    case FRAME_MSG_PAINT:
        if (button) {
            GmTargetButtonInput input = TargetInput(button->agent);
            // The inputs are read afresh here, while the enabled state dates from the last
            // TargetUpdate. Clearing gameMap forces the disabled image, so the button never looks
            // usable while its frame is disabled.
            if (!FrameIsEnabled(frame))
                input.gameMap = false;
            PaintButton(frame, static_cast<const FramePaintMsg*>(arg), s_targetLists,
                        GmTargetButtonImage(input));
        }
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (button && button->agent && static_cast<const FrameMouseMsg*>(arg)->button == 0)
            GmAgentCommanderTargetAction(button->agent);
        FrameInvalidate(frame);
        break;
    case FRAME_MSG_HOVER:
        FrameInvalidate(frame);
        break;
    case GM_COMMANDER_MSG_SET_AGENT:
        if (button && button->agent != uint32_t(reinterpret_cast<uintptr_t>(arg))) {
            button->agent = uint32_t(reinterpret_cast<uintptr_t>(arg));
            TargetUpdate(frame, button->agent);
        }
        return 0;
    // The locked target's view has just appeared, so its name can now replace the general text.
    // Nothing else depends on the view, and the tooltip alone is renewed.
    case AV_MSG_CHAR_VIEW_CREATED:
        if (button) {
            const CharCliHero* hero = CharCliHeroFindByAgent(button->agent);
            if (hero && hero->target == uint32_t(reinterpret_cast<uintptr_t>(arg)))
                TargetTooltip(frame, button->agent);
        }
        return 0;
    // A new selection may be lockable where the old one was not, which affects state, image and
    // tooltip.
    case AV_MSG_SELECTION_CHANGED:
        if (button)
            TargetUpdate(frame, button->agent);
        return 0;
    case UI_MSG_CHAR_BUNDLE_TAKEN:
    case UI_MSG_CHAR_BUNDLE_DROPPED:
        if (button && button->agent && AgentOfRecord(arg) == button->agent)
            TargetUpdate(frame, button->agent);
        return 0;
    // Repaints after a lock or release, including one asked for by a click on this button.
    case UI_MSG_CHAR_HERO_TARGET:
        if (const auto* hero = static_cast<const CharCliHero*>(arg);
            button && hero && hero->agent == button->agent)
            TargetUpdate(frame, button->agent);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// A bundle or a locked target is enough without any selection, because a click can then drop or
// release.
bool GmTargetButtonEnabled(const GmTargetButtonInput& input) {
    return input.gameMap && input.hero && (input.bundle || input.locked || input.targetable);
}

// Image 2 is disabled, 3 drops the bundle, 1 releases the lock and 0 offers one. The bundle is
// tested before the lock, in the same order as GmAgentCommanderTargetAction, so the picture
// matches what a click does.
uint32_t GmTargetButtonImage(const GmTargetButtonInput& input) {
    if (!GmTargetButtonEnabled(input))
        return 2;
    if (input.bundle)
        return 3;
    return input.locked ? 1 : 0;
}

// The validity test must come first, as the kind and the allegiance are then asked of an existing
// view, and the allegiance of a character alone.
bool GmAgentCommanderIsTargetable(uint32_t agent) {
    if (!AvValidate(agent) || AvGetType(agent) != VIEW_KIND_CHAR)
        return false;
    const uint32_t allegiance = AvCharGetAllegiance(agent);
    return allegiance == 2 || allegiance == 3;
}

// Does one thing per click: an agent with a bundle drops it and keeps its target, and the next
// click reaches the lock.
void GmAgentCommanderTargetAction(uint32_t agent) {
    if (CharCliAgentGetBundle(agent)) {
        // The controlled agent drops through its own call, a hero through one that names it.
        if (agent == CharCliAgentGetControlled())
            CharCliDropBundle();
        else
            CharCliHeroDropBundle(agent);
        return;
    }
    const CharCliHero* hero = CharCliHeroFindByAgent(agent);
    if (!hero) {
        LogMsgA(2, "Hero commanders: agent %u is no hero", agent);
        return;
    }
    // Works as a toggle: a hero with a target is sent 0, which releases it, and one without gets
    // the current selection.
    CharCliHeroSetTarget(agent, hero->target ? 0 : AvGetTarget());
}
