// The game view's input: key registration, message dispatch, selection, party slots,
// commanders, the world map and the small windows the input opens.
#include "hv/ui/game/view/gmviewinput.h"

#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewinputint.h"
#include "hv/ui/game/view/gmviewint.h"

namespace {

// The table is fetched anew at each call instead of being cached, so a table that a test installs
// takes effect at once.
const GmInputWorld& VIEW_INPUT_W() {
    return GmViewInputWorld();
}

// Commands registered only while playing (not observing), before keyboard walking's own.
constexpr uint32_t PLAYER_KEYS[] = {175, 204, 129, 130, 131, 132, 178, 179, 180, 181, 205,
                                    134, 143, 138, 139, 194, 253, 142, 202, 203, 184, 301};
// Hot keys 164-171 and the seven hero commanders' eight keys each.
constexpr uint32_t PLAYER_KEY_RANGES[][2] = {{164, 171}, {229, 236}, {237, 244}, {245, 252},
                                             {262, 269}, {270, 277}, {278, 285}, {286, 293}};
// 194 stands here as well as in PLAYER_KEYS because this list is registered for observers too, and
// 194 is the key that opens the leave box for them.
constexpr uint32_t ALWAYS_KEYS[] = {
    128, 176, 206, 207, 133, 140, 185, 186, 228, 194, 191, 189, 182, 189, 302, 303,
    209, 210, 211, 212, 213, 144, 208, 218, 136, 190, 161, 137, 148, 304, 150, 151,
    152, 153, 154, 155, 156, 157, 198, 199, 200, 201, 147, 188, 195, 149, 227, 158,
    196, 197, 159, 160, 300, 305, 306, 214, 215, 216, 217, 258, 259, 260, 261, 219,
    220, 221, 222, 294, 295, 296, 297, 223, 224, 225, 226, 254, 255, 256, 257};
// These allegiances stop the single click on a character only. A double click, a key's selection
// or a target of another kind still gets its action.
constexpr uint32_t ALLEGIANCE_NO_ACTION[] = {1, 2, 4, 5};
constexpr uint32_t HERO_NONE = 38; // the hero id no commander acts for
// Forcing turns an action into 1 unless it is 1 or 4 already: 3 becomes 1, while 4 stays 4.
constexpr uint32_t WORLD_ACTION_DEFAULT = 1;
constexpr uint32_t WORLD_ACTION_KEPT = 4;

// The hint comes with the fifth counted click: the count is raised first and then compared, so 4 +
// 1 is no longer below 5.
constexpr uint32_t MISCLICK_HINT_AFTER = 5;
constexpr uint32_t MISCLICK_TEXT = 2243;
constexpr uint32_t MISCLICK_HINT_MS = 15000;
constexpr uint32_t MISCLICK_HINT_KIND = 18;
constexpr uint32_t MISCLICK_HINT_ID = 0x10000000;
constexpr uint32_t MISCLICK_MISSION_REGIONS[] = {7, 11};
constexpr uint32_t MISCLICK_MISSION_FLAG_EXCLUDED = 0x40000;
constexpr uint32_t TARGET_ACTION_CALL = 10;
constexpr uint32_t TARGET_ACTION_CALL_DEAD = 0;

constexpr uint32_t WORLD_MAP_STYLE = FRAME_STYLE_POPUP | FRAME_STYLE_FILL;
constexpr uint32_t SIMPLE_BOX_STYLE = 0x94000;

// The simple message boxes the view opens by child code.
struct SimpleBox {
    uint32_t code;
    uint32_t text;
};
// A new box needs a row here, because GmViewOpenSimpleBox asserts on a code it does not find.
constexpr SimpleBox SIMPLE_BOXES[] = {{GM_CONTROL_LEAVE_BOX, 830}};

bool Contains(const uint32_t* first, const uint32_t* last, uint32_t value) {
    for (; first != last; ++first) {
        if (*first == value)
            return true;
    }
    return false;
}

// The length comes from the array type, so a list can grow without a change to its callers.
template <size_t N> bool Contains(const uint32_t (&list)[N], uint32_t value) {
    return Contains(list, list + N, value);
}

// Having no controlled character counts as dead. The zero test stands first so that the status of
// agent 0 is never asked for.
bool ControlledIsDead(uint32_t controlled) {
    return !controlled || (VIEW_INPUT_W().avCharGetStatus(controlled) & CHAR_STATUS_DEAD);
}

// The core action a selection runs; GM_WORLD_ACTIONS when it runs none.
uint32_t SelectAction(uint32_t agent, bool force, bool singleClick) {
    const GmViewState& view = GmViewGetState();
    // Suppression stops every kind of selection, while the preference below stops single clicks
    // alone.
    if (view.flags & GM_VIEW_ACTIONS_SUPPRESSED)
        return GM_WORLD_ACTIONS;
    if (singleClick && (view.flags & GM_VIEW_PREF_21_OFF))
        return GM_WORLD_ACTIONS;
    const uint32_t controlled = VIEW_INPUT_W().controlled();
    if (ControlledIsDead(controlled) || agent == controlled)
        return GM_WORLD_ACTIONS;
    // The kind is tested before the allegiance, so a gadget of allegiance 1 still gets its action
    // on a single click.
    if (singleClick && VIEW_INPUT_W().avGetType(agent) == AV_KIND_CHAR &&
        Contains(ALLEGIANCE_NO_ACTION, VIEW_INPUT_W().avCharGetAllegiance(agent)))
        return GM_WORLD_ACTIONS;
    uint32_t action = VIEW_INPUT_W().coreActionGet(agent);
    // Anything out of range is folded into the one value GM_WORLD_ACTIONS, because
    // GmViewSelectAgent recognises "no action" by equality.
    if (action >= GM_WORLD_ACTIONS)
        return GM_WORLD_ACTIONS;
    // This must follow the range check, or a forced selection would turn "no action" into the
    // default one. An action 0 becomes 1 here, so a forced selection never counts as a misclick.
    if (force && action != WORLD_ACTION_DEFAULT && action != WORLD_ACTION_KEPT)
        action = WORLD_ACTION_DEFAULT;
    return action;
}

// Clicks that do nothing in some missions earn a hint on how to move.
void CountMisclick() {
    GmViewState& view = GmViewGetState();
    const uint32_t mission = VIEW_INPUT_W().missionId();
    // The mission must lack the excluding flag and lie in a listed region; otherwise the count
    // stays as it is.
    if (VIEW_INPUT_W().missionWord(mission, CONST_MISSION_WORD_FLAGS) &
        MISCLICK_MISSION_FLAG_EXCLUDED)
        return;
    if (!Contains(MISCLICK_MISSION_REGIONS,
                  VIEW_INPUT_W().missionWord(mission, CONST_MISSION_WORD_REGION)))
        return;
    view.misclickCount += 1;
    if (view.misclickCount < MISCLICK_HINT_AFTER)
        return;
    // The count restarts before the hidden check, so a player who has hidden the hint also begins
    // again at zero instead of being tested on each further click.
    view.misclickCount = 0;
    if (view.hiddenBits[GM_CONTROL_HINT] & (1u << GM_SHOW_CUSTOMIZE))
        return;
    CharCliHintEvent hint = {MISCLICK_HINT_ID, TextEncode(MISCLICK_TEXT), 0, MISCLICK_HINT_MS,
                             MISCLICK_HINT_KIND};
    FrameBroadcastMsg(UI_MSG_HINT, &hint, nullptr);
}

// A player is announced by player id and any other slot by its agent, each under its own message.
// Both carry FLAG_NO_INTERACT, which GmViewSelectAgent asserts against, so these flags must not be
// handed on to it.
void SelectSlot(const GmPartySlot& slot) {
    if (slot.kind == GM_PARTY_SLOT_PLAYER) {
        UiMsgGameSelect select = {UiMsgGameSelect::FLAG_NO_INTERACT, slot.id};
        FrameBroadcastMsg(PT_MSG_GAME_SELECT, &select, nullptr);
        return;
    }
    UiMsgGameSelect select = {UiMsgGameSelect::FLAG_NO_INTERACT, slot.agent};
    FrameBroadcastMsg(GM_MSG_SELECT_AGENT, &select, nullptr);
}

// A missing view and a missing map both give 0, so callers need a single test.
uint32_t WorldMap(uint32_t frame) {
    return frame ? FrameGetChild(frame, GM_CONTROL_WORLD_MAP) : 0;
}

const FrameKeyMsg* KeyArg(const void* arg) {
    return static_cast<const FrameKeyMsg*>(arg);
}

const FrameMouseMsg* MouseArg(const void* arg) {
    return static_cast<const FrameMouseMsg*>(arg);
}

} // namespace

// What gets registered depends on the observer and game-master state at the moment of the call.
// When either changes, the old keys have to be unregistered and this run again, as
// GmViewOnPlayerFlagsChanged does.
void GmViewRegisterKeys(uint32_t frame) {
    if (!VIEW_INPUT_W().isObserver()) {
        for (uint32_t key : PLAYER_KEYS)
            FrameRegisterKey(frame, key, GM_KEY_FLAGS_COMMAND);
        // Both ends of a range belong to it, hence the <= below: 164 to 171 makes eight keys, and
        // the eight ranges make 64.
        for (const auto& range : PLAYER_KEY_RANGES) {
            for (uint32_t key = range[0]; key <= range[1]; ++key)
                FrameRegisterKey(frame, key, GM_KEY_FLAGS_COMMAND);
        }
        VIEW_INPUT_W().walkRegisterKeys(frame);
    }
    for (uint32_t key : ALWAYS_KEYS)
        FrameRegisterKey(frame, key, GM_KEY_FLAGS_COMMAND);
    if (VIEW_INPUT_W().isGameMaster())
        GmViewRegisterGmKeys(frame);
    if (VIEW_INPUT_W().camGetMode(GM_CAM_REQUEST_FREE))
        VIEW_INPUT_W().camRegisterKeys(frame);
}

uint32_t GmViewInputOnMsg(const FrameMsgHdr* hdr, const void* arg, void* out) {
    (void)out;
    const uint32_t frame = hdr->frameId;
    // The cases below read through arg, so a message without one is answered with 0 before the
    // dispatch.
    if (!arg)
        return 0;
    switch (hdr->msgId) {
    // The two pairs go to different neighbours: movement turns the camera and first steers the
    // walking. With {1,2} and {3,4} the camera gets (3,4) and walking gets (1,2).
    case GM_FRAME_MSG_MOUSE_LOOK: {
        const GmMouseLookMsg* look = static_cast<const GmMouseLookMsg*>(arg);
        VIEW_INPUT_W().camSetTurnRate(look->movement);
        VIEW_INPUT_W().walkSetSteering(look->first);
        return 0;
    }
    case FRAME_MSG_KEY_DOWN:
        return GmViewKeyDown(frame, *KeyArg(arg));
    case FRAME_MSG_KEY_UP:
        GmViewKeyUp(frame, *KeyArg(arg));
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        return GmViewMouseDown(frame, *MouseArg(arg));
    case FRAME_MSG_DROP:
        GmViewDrop(frame, *static_cast<const FrameDragMsg*>(arg));
        return 0;
    // The message result is 0 whatever happens; the handler writes the drag's real answer into the
    // message itself.
    case FRAME_MSG_DRAG_QUERY:
        GmViewDragOver(frame, *static_cast<const FrameDragMsg*>(arg));
        return 0;
    case FRAME_MSG_MOUSE_MOVE:
        return GmViewMouseMove(frame, *MouseArg(arg));
    case FRAME_MSG_MOUSE_RELATIVE:
        return GmViewMouseDragMove(frame, *MouseArg(arg));
    case FRAME_MSG_MOUSE_UP:
        return GmViewMouseUp(frame, *MouseArg(arg));
    case FRAME_MSG_MOUSE_WHEEL:
        return GmViewMouseWheel(frame, *MouseArg(arg));
    default:
        return 0;
    }
}

uint32_t GmViewSelectAgent(uint32_t agent, bool force, uint32_t selectFlags) {
    // A caller must not pass a selection that forbids interaction, and a double click must also
    // carry the click flag. The test for a single click below relies on that pairing.
    ASSERTMSG(!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT),
              "!(selectFlags & UiMsgGameSelect::FLAG_NO_INTERACT)");
    ASSERTMSG(!((selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) &&
                !(selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)),
              "!( (selectFlags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(selectFlags & "
              "UiMsgGameSelect::FLAG_DUE_TO_CLICK) )");
    // Both bits are masked and compared with the click bit alone, so a double click (both bits)
    // and a key's selection (neither) are equally not single.
    const bool singleClick =
        (selectFlags & (UiMsgGameSelect::FLAG_DBL_CLICK | UiMsgGameSelect::FLAG_DUE_TO_CLICK)) ==
        UiMsgGameSelect::FLAG_DUE_TO_CLICK;
    if (!VIEW_INPUT_W().avValidate(agent) || VIEW_INPUT_W().isObserver())
        return 0;
    const uint32_t action = SelectAction(agent, force, singleClick);
    // Only a single click gives up here. A double click or a key goes on with GM_WORLD_ACTIONS as
    // its action, hands that to coreActionRun and still answers 1.
    if (action == GM_WORLD_ACTIONS && singleClick)
        return 0;
    if (VIEW_INPUT_W().chatIsLinkKeyDown()) {
        // The status is read only for an agent with character data; one without it is called as
        // living.
        const bool dead = VIEW_INPUT_W().avCharHasData(agent) &&
                          (VIEW_INPUT_W().avCharGetStatus(agent) & CHAR_STATUS_DEAD);
        VIEW_INPUT_W().sendTargetAction(dead ? TARGET_ACTION_CALL_DEAD : TARGET_ACTION_CALL, agent);
    }
    if (action == 0)
        CountMisclick();
    // A selection made by a key has no click flag, so the camera is told nothing about it.
    if (selectFlags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
        VIEW_INPUT_W().camNoteMoveClick();
    VIEW_INPUT_W().coreActionRun(action, agent, singleClick);
    return 1;
}

void GmViewSelectPlayer(uint32_t agent, uint32_t playerId) {
    // Player 0 stands for the player of the given agent, looked up before anything else happens.
    if (!playerId)
        playerId = VIEW_INPUT_W().avCharGetPlayerId(agent);
    if (VIEW_INPUT_W().avValidate(agent))
        VIEW_INPUT_W().avSetTarget(agent);
    // The target is already set at this point: suppression stops the watching, not the targeting.
    if (GmViewGetState().flags & GM_VIEW_ACTIONS_SUPPRESSED)
        return;
    // Watching the player is preferred, and the agent is tried only when the player can't be
    // watched.
    if (VIEW_INPUT_W().canWatchPlayer(playerId))
        VIEW_INPUT_W().watchPlayer(playerId);
    else if (VIEW_INPUT_W().canWatchAgent(agent))
        VIEW_INPUT_W().watchAgent(agent);
}

void GmViewSelectPartySlot(uint32_t n) {
    GmPartySlot slot = {};
    if (!VIEW_INPUT_W().partySlot(n, &slot))
        return;
    // SelectSlot treats whatever is not a player as an agent, so the other slot kinds have to be
    // kept out here.
    if (slot.kind == GM_PARTY_SLOT_PLAYER || slot.kind == GM_PARTY_SLOT_HENCHMAN)
        SelectSlot(slot);
}

void GmViewCyclePartySlot(bool forward) {
    const uint32_t count = VIEW_INPUT_W().partyCount();
    if (!count)
        return;
    const uint32_t controlled = VIEW_INPUT_W().controlled();
    // While the own character is dead or missing, cycling goes on from the focused agent instead
    // of the target.
    const bool ownDead = ControlledIsDead(controlled);
    const uint32_t reference =
        ownDead ? VIEW_INPUT_W().avGetFocusAgent() : VIEW_INPUT_W().avGetTarget();
    // Without a reference the start is count, one past the last slot. Forward then wraps to 0 and
    // backward steps to count - 1, so both directions begin at their natural end.
    const uint32_t start = reference ? VIEW_INPUT_W().partySlotOf(reference) : count;
    uint32_t n = start;
    // At most count steps are taken. The slot started from comes last, so a lone valid slot is
    // selected again and a party with no usable slot ends the loop without a selection.
    for (uint32_t step = 0; step < count; ++step) {
        // With five slots, forward from 4 gives 0 and backward from 0 gives 4. A start beyond
        // count also lands on the last slot when going backward.
        if (forward)
            n = n + 1 >= count ? 0 : n + 1;
        else
            n = n == 0 || n > count ? count - 1 : n - 1;
        GmPartySlot slot = {};
        // A slot missing within the count is the party client's lag, not ours: skip it.
        if (!VIEW_INPUT_W().partySlot(n, &slot))
            continue;
        // A living player skips agents that are not valid at present; a dead one may pick any slot
        // the party reports.
        if (!ownDead && !VIEW_INPUT_W().avValidate(slot.agent))
            continue;
        SelectSlot(slot);
        return;
    }
}

void GmViewCommanderKey(uint32_t command) {
    const uint32_t compass = FrameGetChild(GmViewGetFrame(), GM_CONTROL_COMPASS);
    if (!compass)
        return;
    if (command == GM_KEY_PARTY_CANCEL) {
        FrameSendMsg(compass, GM_COMPASS_MSG_CANCEL, nullptr, nullptr);
        return;
    }
    // The cancel goes out as an ordinary flag message, with GM_AV_FLAGS in place of a flag number.
    if (command == GM_KEY_ACTION_CANCEL) {
        FrameSendMsg(compass, GM_COMPASS_MSG_AGENT_FLAG,
                     reinterpret_cast<void*>(uintptr_t(GM_AV_FLAGS)), nullptr);
        return;
    }
    // The position of a key in GM_KEY_PARTY_COMMANDS is the flag number sent, so the order of that
    // table matters. The number travels in the pointer argument itself; nothing is pointed to.
    for (uint32_t flag = 0; flag < std::size(GM_KEY_PARTY_COMMANDS); ++flag) {
        if (GM_KEY_PARTY_COMMANDS[flag] == command) {
            FrameSendMsg(compass, GM_COMPASS_MSG_AGENT_FLAG,
                         reinterpret_cast<void*>(uintptr_t(flag)), nullptr);
            return;
        }
    }
    // An unknown command is fatal, but only when there is a compass, since its absence returns
    // earlier.
    FATAL("(key == CONST_KEY_ACTION_CANCEL) || (key == CONST_KEY_COMMAND_PARTY_CANCEL) || "
          "(key == CONST_KEY_COMMAND_HENCHMEN) || (key == CONST_KEY_COMMAND_HERO1) || "
          "(key == CONST_KEY_COMMAND_HERO2) || (key == CONST_KEY_COMMAND_HERO3) || "
          "(key == CONST_KEY_COMMAND_HERO4) || (key == CONST_KEY_COMMAND_HERO5) || "
          "(key == CONST_KEY_COMMAND_HERO6) || (key == CONST_KEY_COMMAND_HERO7)");
}

void GmViewHeroSkillKey(uint32_t number, uint32_t hotKey) {
    GmInputCommander commander = {};
    uint32_t index = 0;
    bool found = false;
    // The enumeration moves index on by itself. The found flag tells a match from a commander
    // merely left over from the last step.
    while (VIEW_INPUT_W().heroCommanderEnum(&index, &commander)) {
        if (commander.number == number) {
            found = true;
            break;
        }
    }
    if (!found || commander.hero == HERO_NONE)
        return;
    const uint32_t agent = VIEW_INPUT_W().heroGetAgent(commander.hero);
    if (!agent)
        return;
    uint32_t skill = 0, copy = 0;
    VIEW_INPUT_W().hotKeyGet(agent, hotKey, &skill, &copy);
    // An empty hot key ends here, before suppression or the map kind is looked at.
    if (!skill)
        return;
    // While actions are suppressed the key selects the hero's skill instead of using it. This
    // comes before the map check, so it works on every map kind.
    if (GmViewGetState().flags & GM_VIEW_ACTIONS_SUPPRESSED) {
        VIEW_INPUT_W().heroSelectSkill(agent, hotKey);
        return;
    }
    if (VIEW_INPUT_W().mapKind() != MISSION_MAP_GAME)
        return;
    // The hot keys and the request belong to the hero's agent, not its hero id.
    if (VIEW_INPUT_W().heroSkillNeedsNoTarget(agent, hotKey))
        VIEW_INPUT_W().heroUseSkill(agent, hotKey);
    else
        VIEW_INPUT_W().heroUseSkillOn(agent, hotKey, VIEW_INPUT_W().avGetTarget());
}

void GmViewShowWorldMap(uint32_t frame, bool open) {
    uint32_t map = WorldMap(frame);
    if (open) {
        // A map that is opening or full is left alone. One marked closed is still fading out and
        // is reused below, with its state, fade and timer set again.
        if (map && FrameGetUserData(map) != GM_WORLD_MAP_CLOSED)
            return;
        if (!map) {
            const uint32_t parameter = VIEW_INPUT_W().missionWord(VIEW_INPUT_W().playerMissionId(),
                                                                  CONST_MISSION_WORD_WORLD);
            map = FrameCreate(frame, WORLD_MAP_STYLE, GM_CONTROL_WORLD_MAP,
                              VIEW_INPUT_W().worldMapProc, parameter, nullptr);
            if (!map)
                return;
            // A new map starts transparent so that it does not show at full strength before the
            // fade begins.
            FrameSetOpacity(map, 0);
        }
        FrameSetUserData(map, GM_WORLD_MAP_OPENING);
        FrameFade(map, 0, 1, GM_WORLD_MAP_FADE_SECONDS, 0);
        // The timer runs on the view, not on the map, and for as long as the fade, so it fires
        // when the map has become visible.
        FrameSetTimer(frame, GM_TIMER_WORLD_MAP, GM_WORLD_MAP_FADE_SECONDS);
        FrameSendMsg(map, GM_WORLD_MAP_MSG_OPEN, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        return;
    }
    if (!map)
        return;
    const uint32_t state = FrameGetUserData(map);
    // The pending timer must go, or it would fire for a map that is already closing.
    if (state == GM_WORLD_MAP_OPENING) {
        FrameKillTimer(frame, GM_TIMER_WORLD_MAP);
    } else if (state == GM_WORLD_MAP_FULL) {
        // Only a full map has hidden the rest of the view, so only this state clears the flag and
        // shows the others again.
        GmViewGetState().flags &= ~GM_VIEW_WORLD_MAP_FULL;
        VIEW_INPUT_W().showAll(frame, GM_SHOW_WORLD_MAP, true);
    }
    // A map that is closing already comes through here as well: it gets the message once more and
    // its fade starts over.
    FrameSendMsg(map, GM_WORLD_MAP_MSG_OPEN, nullptr, nullptr);
    // The frame lives on as a child until its fade ends. This mark is what lets a toggle in the
    // meantime reopen it instead of closing it twice.
    FrameSetUserData(map, GM_WORLD_MAP_CLOSED);
    FrameFade(map, 1, 0, GM_WORLD_MAP_FADE_SECONDS, FRAME_FADE_DESTROY);
}

void GmViewToggleWorldMap(uint32_t frame) {
    const uint32_t map = WorldMap(frame);
    if (!map) {
        GmViewShowWorldMap(frame, true);
        return;
    }
    switch (FrameGetUserData(map)) {
    case GM_WORLD_MAP_OPENING:
    case GM_WORLD_MAP_FULL:
        GmViewShowWorldMap(frame, false);
        return;
    case GM_WORLD_MAP_CLOSED:
        GmViewShowWorldMap(frame, true);
        return;
    // The user value holds nothing but the three states above, so another value means it was
    // overwritten.
    default:
        FATAL("No valid case for switch variable '\"\"'");
    }
}

bool GmViewIsWorldMapFull(uint32_t frame) {
    const uint32_t map = WorldMap(frame);
    return map && FrameGetUserData(map) == GM_WORLD_MAP_FULL;
}

uint32_t GmViewOpenSimpleBox(uint32_t frame, uint32_t code) {
    const SimpleBox* box = nullptr;
    for (const SimpleBox& entry : SIMPLE_BOXES) {
        if (entry.code == code)
            box = &entry;
    }
    ASSERTMSG(box, "box");
    // A box that is already open is returned as it is, which keeps one box per code.
    if (const uint32_t open = FrameGetChild(frame, code))
        return open;
    // The dialog gets the address of this local pointer, so it must be read while FrameCreate runs
    // and not be kept.
    const char16_t* body = TextEncode(box->text);
    const uint32_t dialog = FrameCreate(frame, SIMPLE_BOX_STYLE, code, UiCtlMsgDlgProc,
                                        reinterpret_cast<uintptr_t>(&body), nullptr);
    // A nonzero id is not enough: the frame may have been destroyed while it was being set up, so
    // validity is tested after the creation and again after the class is added.
    if (!dialog || !FrameIsValid(dialog))
        return 0;
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    if (!FrameIsValid(dialog))
        return 0;
    FrameSendMsg(dialog, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_BUTTON_YES), nullptr);
    FrameSendMsg(dialog, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_BUTTON_NO), nullptr);
    return dialog;
}

void GmViewChatSetText(uint32_t frame, const char16_t* text) {
    if (const uint32_t chat = FrameGetChild(frame, GM_CONTROL_CHAT))
        FrameSendMsg(chat, GM_CHAT_MSG_WHISPER, text, nullptr);
}

void GmViewOnPlayerFlagsChanged(uint32_t frame) {
    // Unregistering comes first so that keys the player may no longer use disappear and the
    // remaining ones are not registered twice.
    FrameUnregisterKeys(frame);
    GmViewRegisterKeys(frame);
    VIEW_INPUT_W().createStartMenuWindows(frame);
    // Examining is left to game masters, so losing that status has to end it.
    if (!VIEW_INPUT_W().isGameMaster())
        GmViewGetState().flags &= ~GM_VIEW_EXAMINE;
}
