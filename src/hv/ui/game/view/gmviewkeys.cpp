// The game view's key commands: the order in which a key down is offered around, the command
// table and key up.
#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewinputint.h"
#include "hv/ui/game/view/gmviewint.h"

namespace {

// Turns a key going down or up in the game view into an action. A key down is offered in a fixed
// order to the game master keys, the free camera, the world map, walking and finally the command
// handlers; the first taker ends the search with 1, and 0 means the key was not used. RunCommand
// itself tries number ranges, then two tables, then a switch. States that last while a key is
// held, such as shown names or free look, start at key down and end in GmViewKeyUp. Most effects
// go through the input world table, while name display and action suppression are flags in the
// shared view state.
const GmInputWorld& W() {
    return GmViewInputWorld();
}

// Key commands of the view (the key-binding table's numbers).
enum GmKeyCommand : uint32_t {
    KEY_SELECT_TARGET = 128,
    // For a run of keys only the first number is named; RangeCommand gets the rest by subtraction,
    // so the numbers in a run must stay consecutive.
    KEY_WEAPON_SET_1 = 129, // .. 132
    KEY_CLOSE_DIALOGS = 133,
    KEY_WEAPON_CYCLE = 134,
    KEY_CHAT_REPLY_OR_NAME = 136,
    KEY_SHOW_ALLY_NAMES = 137,
    KEY_ATTRIBUTES = 138,
    KEY_INVENTORY = 139,
    KEY_WORLD_MAP = 140,
    KEY_QUEST_LOG = 142,
    KEY_DECK_BUILDER = 143,
    KEY_REVERSE_VIEW = 144,
    KEY_NEAREST_ENEMY = 147,
    KEY_SHOW_ENEMY_NAMES = 148,
    KEY_NEXT_ENEMY = 149,
    KEY_PARTY_SLOT_1 = 150, // .. 157: slots 0-7
    KEY_PREV_ENEMY = 158,
    KEY_CALLED_TARGET = 159,
    KEY_TARGET_SELF = 160,
    KEY_CHAT_TOGGLE = 161,
    KEY_HOT_KEY_1 = 164, // .. 171
    KEY_ACTION_CANCEL = GM_KEY_ACTION_CANCEL,
    KEY_FREE_LOOK = 176,
    KEY_BAG_1 = 178, // .. 181
    KEY_MAP_WINDOW = 182,
    KEY_INV_AGGREGATE = 184,
    KEY_FRIENDS = 185,
    KEY_GUILD = 186,
    KEY_NEAREST_ITEM = 188,
    KEY_SCORE_CHART = 189,
    KEY_CHAT_REPLY = 190,
    KEY_PARTY_WINDOW = 191,
    KEY_OBSERVE = 194,
    KEY_NEAREST_ALLY = 195,
    KEY_NEXT_ALLY = 196,
    KEY_PREV_ALLY = 197,
    KEY_PARTY_SLOT_9 = 198, // .. 201: slots 8-11
    KEY_PARTY_CYCLE = 202,
    KEY_PARTY_CYCLE_BACK = 203,
    KEY_INTERACT_TARGET = 204,
    KEY_DROP_BUNDLE = 205,
    KEY_ZOOM_IN = 206,
    KEY_ZOOM_OUT = 207,
    KEY_SUPPRESS_ACTIONS = 208,
    KEY_TEMPLATE_LOAD_EQUIP = 209,
    KEY_TEMPLATE_LOAD_SKILL = 210,
    KEY_TEMPLATE_MANAGE = 211,
    KEY_TEMPLATE_SAVE_EQUIP = 212,
    KEY_TEMPLATE_SAVE_SKILL = 213,
    KEY_PVP_ITEMS = 218,
    KEY_COMMANDER_1 = 220, // .. 222, then 294 .. 297
    KEY_PET_OWN = 223,
    KEY_PET_HERO_1 = 224, // .. 226, then 254 .. 257
    KEY_CLEAR_TARGET = 227,
    KEY_HELP = 228,
    KEY_PARTY_MINIONS = 253,
    KEY_COMMANDER_4 = 294,
    KEY_PET_HERO_4 = 254,
    KEY_SMART_TARGET = 300,
    KEY_LOOK_AT_TARGET = 301,
    KEY_CLEAR_OR_CLOSE = 302,
    KEY_START_MENU = 303,
    KEY_SHOW_ALL_NAMES = 304,
    KEY_RIGHT_ENEMY = 305,
    KEY_LEFT_ENEMY = 306,
};

// Masks of the target cycling.
constexpr uint32_t MASK_ENEMY_GAME = 0x2008;
constexpr uint32_t MASK_ENEMY_OTHER = 0x2000001;
constexpr uint32_t MASK_ALLY = 0x1000600;
constexpr uint32_t MASK_ITEM_OBSERVER = 0x8000093;
constexpr uint32_t MASK_ITEM_PLAYER = 0xA000093;
constexpr uint32_t MASK_ITEM_OUTPOST = 160;

constexpr uint32_t PREF_ALLY_NAMES = 89;
constexpr uint32_t PREF_ENEMY_NAMES = 90;
constexpr uint32_t MISSION_CHAPTER_FIVE = 5;
// Floating dialog i is child 18 + i of the view, so this is the code under which OpenBag finds an
// open inventory.
constexpr uint32_t CONTROL_INVENTORY = uint32_t(GM_CONTROL_DIALOG_FIRST) + uint32_t(DLG_INVENTORY);

// Commander slots of 220-222 and 294-297, and pet keys 224-226 and 254-257.
constexpr uint32_t COMMANDER_KEYS[] = {220, 221, 222, 294, 295, 296, 297};
// The position in the list is the commander slot: key 254 stands at index 3 and so means slot 3.
// Reordering the list would move keys to other heroes.
constexpr uint32_t PET_HERO_KEYS[] = {224, 225, 226, 254, 255, 256, 257};
// Hero skill keys: commander n's eight hot keys start at HERO_SKILL_KEYS[n].
constexpr uint32_t HERO_SKILL_KEYS[] = {229, 237, 245, 262, 270, 278, 286};

uint32_t EnemyMask() {
    // Asked at each key press, so the same enemy key uses another mask after a change to a map of
    // another kind.
    return W().mapKind() == MISSION_MAP_GAME ? MASK_ENEMY_GAME : MASK_ENEMY_OTHER;
}

void Cycle(uint32_t how, uint32_t mask) {
    W().avSelect(how, mask);
}

void SendChild(uint32_t frame, uint32_t code, uint32_t msg, uint32_t value) {
    // A HUD window may not exist, and the message is then dropped without a word. Callers need not
    // check first.
    if (const uint32_t child = FrameGetChild(frame, code))
        FrameSendMsg(child, msg, Value(value), nullptr);
}

int32_t IndexOf(const uint32_t* list, size_t count, uint32_t value) {
    for (size_t i = 0; i < count; ++i) {
        if (list[i] == value)
            return int32_t(i);
    }
    // Index 0 is a valid find, so callers must test for >= 0 and not for a nonzero result.
    return -1;
}

template <size_t N> int32_t IndexOf(const uint32_t (&list)[N], uint32_t value) {
    return IndexOf(list, N, value);
}

void SetNameFlag(uint32_t flag, bool on) {
    GmViewState& view = GmViewGetState();
    // The flag is changed first because the name filter is built from the view's flags. The
    // preference is not written, which lets key up return to it.
    view.flags = on ? view.flags | flag : view.flags & ~flag;
    W().applyNameFilter();
}

// Template dialogs open or close through the view's own template events.
void TemplateCommand(uint32_t dialog) {
    ASSERTMSG(dialog < GM_TEMPLATE_DIALOGS, "templatesDialog < arrsize(templateToDialogMap)");
    // The dialog number travels as the value itself, as the view's handler reads it.
    uint32_t open = 0;
    FrameBroadcastMsg(TEMPLATES_REQUEST_QUERY, reinterpret_cast<const void*>(uintptr_t(dialog)),
                      &open);
    // A nonzero answer means the dialog is open, and the key closes it. If nobody answers, the
    // value stays 0 and the dialog is requested.
    if (open) {
        FrameBroadcastMsg(TEMPLATES_REQUEST_CLOSE, reinterpret_cast<const void*>(uintptr_t(dialog)),
                          nullptr);
        return;
    }
    const uint32_t controlled = W().controlled();
    switch (dialog) {
    case GM_TEMPLATE_LOAD_EQUIP:
    case GM_TEMPLATE_LOAD_SKILL: {
        // The first word is 1 for equipment and 0 for skills, the second is the controlled agent.
        // The record lives on the stack, so a receiver may use it only during the broadcast.
        uint32_t record[] = {dialog == GM_TEMPLATE_LOAD_EQUIP ? 1u : 0u, controlled};
        FrameBroadcastMsg(TEMPLATES_REQUEST_LOAD, record, nullptr);
        return;
    }
    case GM_TEMPLATE_MANAGE: {
        // Managing concerns no single agent, so this record has one word only.
        uint32_t record[] = {2};
        FrameBroadcastMsg(TEMPLATES_REQUEST_MANAGE, record, nullptr);
        return;
    }
    case GM_TEMPLATE_SAVE_EQUIP:
    case GM_TEMPLATE_SAVE_SKILL: {
        uint32_t record[] = {dialog == GM_TEMPLATE_SAVE_EQUIP ? 1u : 0u, controlled};
        FrameBroadcastMsg(TEMPLATES_REQUEST_SAVE, record, nullptr);
        return;
    }
    default:
        return;
    }
}

void TemplateKey(uint32_t command) {
    // Only the two equipment commands depend on this access. Without it they do nothing, yet
    // RangeCommand still reports the key as handled.
    const bool altAccess = W().hasAltAccess();
    switch (command) {
    case KEY_TEMPLATE_LOAD_EQUIP:
        if (altAccess)
            TemplateCommand(GM_TEMPLATE_LOAD_EQUIP);
        return;
    case KEY_TEMPLATE_LOAD_SKILL:
        TemplateCommand(GM_TEMPLATE_LOAD_SKILL);
        return;
    case KEY_TEMPLATE_MANAGE:
        TemplateCommand(GM_TEMPLATE_MANAGE);
        return;
    case KEY_TEMPLATE_SAVE_EQUIP:
        if (altAccess)
            TemplateCommand(GM_TEMPLATE_SAVE_EQUIP);
        return;
    // RangeCommand passes in only 209 to 213, and four of these are named above, so this branch is
    // the save-skill key.
    default:
        TemplateCommand(GM_TEMPLATE_SAVE_SKILL);
        return;
    }
}

// The first pet whose owner satisfies the test, broadcast to open or close its commander.
template <typename Test> void TogglePet(Test ownerMatches) {
    uint32_t iterator = 0;
    CharCliPet pet = {};
    while (W().petEnum(&iterator, &pet)) {
        // The search ends at the first match, so an owner with several pets gets only the first
        // one toggled.
        if (ownerMatches(pet.owner)) {
            FrameBroadcastMsg(GM_MSG_PET_COMMANDER_TOGGLE, Value(pet.agent), nullptr);
            return;
        }
    }
}

void ToggleHeroPet(uint32_t slot) {
    const uint32_t controlled = W().controlled();
    GmInputCommander commander = {};
    uint32_t index = 0;
    while (W().heroCommanderEnum(&index, &commander)) {
        if (commander.slot != slot)
            continue;
        const uint32_t heroAgent = W().heroGetAgent(commander.hero);
        // A hero without an agent has no pet to look for, and the controlled agent's own pet has
        // its own key. Returning here ends the search: the first commander found in the slot
        // decides.
        if (!heroAgent || heroAgent == controlled)
            return;
        TogglePet([heroAgent](uint32_t owner) { return owner == heroAgent; });
        return;
    }
}

void OpenBag(uint32_t frame, uint32_t bag) {
    // With the inventory already open a bag key changes nothing; it neither closes the window nor
    // switches the bag.
    if (FrameGetChild(frame, CONTROL_INVENTORY))
        return;
    const uint32_t mission = W().missionId();
    // Missions of this chapter do not open the inventory from a bag key. An unknown mission reads
    // as 0 and is let through.
    if (W().missionWord(mission, CONST_MISSION_WORD_CHAPTER) == MISSION_CHAPTER_FIVE)
        return;
    // The bag message needs the new dialog's frame, so it is sent only if opening gave one. Bags
    // count from 0: key 180 asks for bag 2.
    if (const uint32_t dialog = W().openDialog(frame, DLG_INVENTORY))
        FrameSendMsg(dialog, GM_INVENTORY_MSG_BAG, Value(bag), nullptr);
}

void ChatToggle(uint32_t frame) {
    const uint32_t chat = FrameGetChild(frame, GM_CONTROL_CHAT);
    if (!chat)
        return;
    // The chat window is asked for its state at each press, so no copy kept here can fall out of
    // step with it.
    const bool closed = FrameSendMsg(chat, GM_CHAT_MSG_IS_CLOSED, nullptr, nullptr) != 0;
    FrameSendMsg(chat, closed ? GM_CHAT_MSG_OPEN : GM_CHAT_MSG_CLOSE, nullptr, nullptr);
}

void ChatNameOrReply(uint32_t frame, uint32_t mods) {
    // Without this modifier the key opens the chat and then gives it the focus. With it, the name
    // of the targeted player is put into the chat text.
    if (!(mods & GM_MOD_2)) {
        SendChild(frame, GM_CONTROL_CHAT, GM_CHAT_MSG_OPEN_PASSIVE, 0);
        SendChild(frame, GM_CONTROL_CHAT, GM_CHAT_MSG_FOCUS, 0);
        return;
    }
    const uint32_t target = W().avGetTarget();
    // The order matters: the agent is validated before its type is read, and the player test is
    // reached only for a character.
    if (!W().avValidate(target) || W().avGetType(target) != AV_KIND_CHAR ||
        !W().avCharIsPlayer(target))
        return;
    if (const char16_t* name = W().playerGetPlainName(W().avCharGetPlayerId(target)))
        GmViewChatSetText(frame, name);
}

void ChatReply(uint32_t frame) {
    const uint32_t chat = FrameGetChild(frame, GM_CONTROL_CHAT);
    if (!chat)
        return;
    FrameSendMsg(chat, GM_CHAT_MSG_OPEN_PASSIVE, nullptr, nullptr);
    // Handling the open message may destroy the chat frame, so the id fetched before it is checked
    // again before the whisper is sent.
    if (FrameIsValid(chat))
        FrameSendMsg(chat, GM_CHAT_MSG_WHISPER, W().chatReplyName(), nullptr);
}

void CancelAction() {
    const uint32_t controlled = W().controlled();
    // The cancel request goes out only for a living controlled character. Movement and walking are
    // stopped in every case, and the commander code gets the key as well.
    if (controlled && !(W().avCharGetStatus(controlled) & CHAR_STATUS_DEAD))
        W().sendCancelAction();
    W().stopMoving();
    W().walkSuspend();
    GmViewCommanderKey(KEY_ACTION_CANCEL);
}

void SmartTarget() {
    const uint32_t mask = EnemyMask();
    const uint32_t manual = W().avGetManualTarget();
    // A manual target counts only if it fits the enemy mask; with an ally targeted, the key goes
    // on to the automatic target instead of cycling.
    if (manual && W().avTestFilter(manual, mask)) {
        Cycle(GM_CYCLE_NEXT, mask);
        return;
    }
    const uint32_t automatic = W().avGetAutoTarget();
    // A fitting automatic target is taken as it is, so the key picks what the game already points
    // at before it searches for the nearest.
    if (automatic && W().avTestFilter(automatic, mask)) {
        W().avSetTarget(automatic);
        return;
    }
    Cycle(GM_CYCLE_NEAREST, mask);
}

// Commands that toggle a floating dialog.
struct DialogKey {
    uint32_t command;
    uint32_t dialog;
};
// These dialogs toggle without a condition. Commands that depend on the map or on observing are
// handled in RunCommand's switch.
constexpr DialogKey DIALOG_KEYS[] = {
    {KEY_ATTRIBUTES, DLG_ATTRIBUTES},
    {KEY_INVENTORY, DLG_INVENTORY},
    {KEY_QUEST_LOG, DLG_QUEST},
    {KEY_DECK_BUILDER, DLG_DECK_BUILDER},
    {KEY_MAP_WINDOW, DLG_MAP_WINDOW},
    {KEY_INV_AGGREGATE, DLG_INV_AGGREGATE},
    {KEY_FRIENDS, DLG_FRIENDS},
    {KEY_GUILD, DLG_GUILD},
    {KEY_SCORE_CHART, DLG_SCORE_CHART},
    {KEY_HELP, DLG_HELP_GUIDE},
    {KEY_PARTY_MINIONS, DLG_PARTY_MINIONS},
};

// Target cycling commands: the operation, the one with modifier bit 4, and the mask (0: the
// enemy mask of the map).
struct CycleKey {
    uint32_t command;
    GmCycle how;
    GmCycle reversed;
    uint32_t mask;
};
// Next and previous swap under the modifier. Nearest, right and left list the same operation
// twice, so the modifier has no effect on them.
constexpr CycleKey CYCLE_KEYS[] = {
    {KEY_NEAREST_ENEMY, GM_CYCLE_NEAREST, GM_CYCLE_NEAREST, 0},
    {KEY_NEXT_ENEMY, GM_CYCLE_NEXT, GM_CYCLE_PREV, 0},
    {KEY_PREV_ENEMY, GM_CYCLE_PREV, GM_CYCLE_NEXT, 0},
    {KEY_NEAREST_ALLY, GM_CYCLE_NEAREST, GM_CYCLE_NEAREST, MASK_ALLY},
    {KEY_NEXT_ALLY, GM_CYCLE_NEXT, GM_CYCLE_PREV, MASK_ALLY},
    {KEY_PREV_ALLY, GM_CYCLE_PREV, GM_CYCLE_NEXT, MASK_ALLY},
    {KEY_RIGHT_ENEMY, GM_CYCLE_RIGHT, GM_CYCLE_RIGHT, 0},
    {KEY_LEFT_ENEMY, GM_CYCLE_LEFT, GM_CYCLE_LEFT, 0},
};

// Commands of the two tables above; false: none of them.
bool TableCommand(uint32_t frame, uint32_t command, uint32_t mods) {
    for (const DialogKey& key : DIALOG_KEYS) {
        if (key.command == command) {
            W().toggleDialog(frame, key.dialog);
            return true;
        }
    }
    for (const CycleKey& key : CYCLE_KEYS) {
        if (key.command == command) {
            // Example: KEY_NEXT_ENEMY with the reverse modifier on a MISSION_MAP_GAME map runs
            // GM_CYCLE_PREV with MASK_ENEMY_GAME, as its own mask is 0.
            Cycle((mods & GM_MOD_REVERSE) ? key.reversed : key.how,
                  key.mask ? key.mask : EnemyMask());
            return true;
        }
    }
    return false;
}

// Ranges of commands that take a number from their place in the range; false: none of them.
bool RangeCommand(uint32_t frame, uint32_t command) {
    // The upper bound is exclusive: 129 to 132 pass, and 131 sends weapon set 2, counted from 0.
    if (command >= KEY_WEAPON_SET_1 && command < KEY_WEAPON_SET_1 + 4) {
        SendChild(frame, GM_CONTROL_WEAPON_BAR, GM_WEAPON_BAR_MSG_SELECT,
                  command - KEY_WEAPON_SET_1);
        return true;
    }
    if (command >= KEY_PARTY_SLOT_1 && command < KEY_PARTY_SLOT_1 + 8) {
        GmViewSelectPartySlot(command - KEY_PARTY_SLOT_1);
        return true;
    }
    if (command >= KEY_PARTY_SLOT_9 && command < KEY_PARTY_SLOT_9 + 4) {
        // Continues the count of the first eight party keys: 200 gives 8 + 200 - 198 = slot 10.
        GmViewSelectPartySlot(8 + command - KEY_PARTY_SLOT_9);
        return true;
    }
    if (command >= KEY_HOT_KEY_1 && command < KEY_HOT_KEY_1 + HOT_KEYS) {
        // Without a controlled character there is no skill bar to use.
        if (const uint32_t controlled = W().controlled())
            W().skillUseHotKey(controlled, command - KEY_HOT_KEY_1);
        // Reported as handled even when no character is controlled, so the key is not tried
        // against the later ranges.
        return true;
    }
    if (command >= KEY_BAG_1 && command < KEY_BAG_1 + 4) {
        OpenBag(frame, command - KEY_BAG_1);
        return true;
    }
    if (command >= KEY_TEMPLATE_LOAD_EQUIP && command <= KEY_TEMPLATE_SAVE_SKILL) {
        TemplateKey(command);
        return true;
    }
    // These keys go on with their command number unchanged; the commander code sorts them out
    // itself.
    if (command == GM_KEY_PARTY_CANCEL || IndexOf(GM_KEY_PARTY_COMMANDS, command) >= 0) {
        GmViewCommanderKey(command);
        return true;
    }
    // The commander keys are not consecutive, so the slot is the position in the list: key 295 is
    // at index 4.
    if (const int32_t slot = IndexOf(COMMANDER_KEYS, command); slot >= 0) {
        if (const uint32_t hero = W().heroCommanderGetSlot(uint32_t(slot)))
            FrameBroadcastMsg(GM_MSG_HERO_COMMANDER_TOGGLE, Value(hero), nullptr);
        return true;
    }
    if (const int32_t slot = IndexOf(PET_HERO_KEYS, command); slot >= 0) {
        ToggleHeroPet(uint32_t(slot));
        return true;
    }
    // The blocks have gaps between them, so each start is tried in turn. Key 264 lies outside the
    // block from 245 and is 2 past 262, which gives commander 3 and skill 2, both counted from 0.
    for (uint32_t number = 0; number < std::size(HERO_SKILL_KEYS); ++number) {
        if (command >= HERO_SKILL_KEYS[number] && command < HERO_SKILL_KEYS[number] + HOT_KEYS) {
            GmViewHeroSkillKey(number, command - HERO_SKILL_KEYS[number]);
            return true;
        }
    }
    return false;
}

// The command table; false for a command that does nothing here.
bool RunCommand(uint32_t frame, uint32_t command, uint32_t mods) {
    // The ranges come before the tables and the switch, so a number added to a range here would
    // hide a case further down.
    if (RangeCommand(frame, command) || TableCommand(frame, command, mods))
        return true;
    const bool reverse = (mods & GM_MOD_REVERSE) != 0;
    const bool observer = W().isObserver();
    const uint32_t mapKind = W().mapKind();
    GmViewState& view = GmViewGetState();
    switch (command) {
    case KEY_SELECT_TARGET:
        GmViewSelectAgent(W().avGetTarget(), false, 0);
        return true;
    case KEY_CLOSE_DIALOGS:
        W().closeAllDialogs(frame);
        return true;
    case KEY_WEAPON_CYCLE:
        // The weapon bar gets 1 for the normal direction and 0 for the reversed one.
        SendChild(frame, GM_CONTROL_WEAPON_BAR, GM_WEAPON_BAR_MSG_CYCLE, reverse ? 0 : 1);
        return true;
    case KEY_CHAT_REPLY_OR_NAME:
        ChatNameOrReply(frame, mods);
        return true;
    case KEY_SHOW_ALLY_NAMES:
        // While held, the key shows the opposite of the preference: names that are normally on
        // disappear. Key up sets the flag from the preference again.
        SetNameFlag(GM_VIEW_ALLY_NAMES, !W().prefFlag(PREF_ALLY_NAMES));
        return true;
    case KEY_REVERSE_VIEW:
        W().camSetReverseView(true);
        return true;
    case KEY_SHOW_ENEMY_NAMES:
        SetNameFlag(GM_VIEW_ENEMY_NAMES, !W().prefFlag(PREF_ENEMY_NAMES));
        return true;
    case KEY_CALLED_TARGET:
        // The selection is broadcast with the no-interact flag, so it asks for the target to be
        // selected without acting on it.
        if (const uint32_t agent = W().calledTarget()) {
            UiMsgGameSelect select = {UiMsgGameSelect::FLAG_NO_INTERACT, agent};
            FrameBroadcastMsg(GM_MSG_SELECT_AGENT, &select, nullptr);
        }
        return true;
    case KEY_TARGET_SELF:
        // An agent that fails validation, as without a controlled character, leaves the present
        // target in place.
        if (const uint32_t controlled = W().controlled(); W().avValidate(controlled))
            W().avSetTarget(controlled);
        return true;
    case KEY_CHAT_TOGGLE:
        ChatToggle(frame);
        return true;
    case KEY_ACTION_CANCEL:
        CancelAction();
        return true;
    case KEY_FREE_LOOK:
        W().camSetFreeLook(true);
        return true;
    case KEY_NEAREST_ITEM:
        if (mapKind == MISSION_MAP_GAME)
            Cycle(GM_CYCLE_NEAREST, observer ? MASK_ITEM_OBSERVER : MASK_ITEM_PLAYER);
        else
            Cycle(GM_CYCLE_NEAREST, MASK_ITEM_OUTPOST);
        return true;
    case KEY_CHAT_REPLY:
        ChatReply(frame);
        return true;
    case KEY_PARTY_WINDOW:
        if (mapKind == MISSION_MAP_OUTPOST)
            W().toggleDialog(frame, DLG_PARTY_SEARCH);
        else
            W().togglePartyWindow(frame);
        return true;
    case KEY_OBSERVE:
        // An observer is offered the box for leaving; anyone else gets the dialog for choosing
        // what to observe.
        if (observer)
            GmViewOpenSimpleBox(frame, GM_CONTROL_LEAVE_BOX);
        else
            W().toggleDialog(frame, DLG_OBSERVE_SELECT);
        return true;
    case KEY_PARTY_CYCLE:
        // This key and the next mirror each other: the reverse modifier on one acts like the other
        // key without it.
        GmViewCyclePartySlot(!reverse);
        return true;
    case KEY_PARTY_CYCLE_BACK:
        GmViewCyclePartySlot(reverse);
        return true;
    case KEY_INTERACT_TARGET:
        GmViewSelectAgent(W().avGetTarget(), true, 0);
        return true;
    case KEY_DROP_BUNDLE:
        W().dropBundle();
        return true;
    case KEY_ZOOM_IN:
        W().camZoom(1);
        return true;
    case KEY_ZOOM_OUT:
        W().camZoom(-1);
        return true;
    case KEY_SUPPRESS_ACTIONS:
        // Stays set until the same key goes up.
        view.flags |= GM_VIEW_ACTIONS_SUPPRESSED;
        return true;
    case KEY_PVP_ITEMS:
        // When a condition fails nothing opens, but the key still counts as handled.
        if (W().hasAltAccess() && mapKind == MISSION_MAP_OUTPOST)
            W().toggleDialog(frame, DLG_PVP_ITEM_CREATE);
        return true;
    case KEY_PET_OWN: {
        const uint32_t controlled = W().controlled();
        if (controlled)
            TogglePet([controlled](uint32_t owner) { return owner == controlled; });
        return true;
    }
    case KEY_CLEAR_TARGET:
        W().avSetTarget(0);
        return true;
    case KEY_SMART_TARGET:
        SmartTarget();
        return true;
    case KEY_LOOK_AT_TARGET:
        // Without a manual target the automatic one is set first. The target is then read again,
        // so the camera gets the agent just set.
        if (!W().avGetManualTarget()) {
            if (const uint32_t automatic = W().avGetAutoTarget())
                W().avSetTarget(automatic);
        }
        W().camSetTarget(W().avGetTarget());
        return true;
    case KEY_CLEAR_OR_CLOSE:
        // One press does one thing: it clears a manual target if there is one, and closes dialogs
        // only when there is none.
        if (W().avGetManualTarget())
            W().avClearTarget();
        else
            W().closeAllDialogs(frame);
        return true;
    case KEY_START_MENU:
        SendChild(frame, GM_CONTROL_START_MENU, GM_START_MENU_MSG_OPEN, 0);
        return true;
    case KEY_SHOW_ALL_NAMES:
        // Both flags are set whatever the preferences say; key up removes only those whose
        // preference is off.
        view.flags |= GM_VIEW_ALLY_NAMES | GM_VIEW_ENEMY_NAMES;
        W().applyNameFilter();
        return true;
    default:
        // A number within the command range but without a handler ends here, and GmViewKeyDown
        // then returns 0.
        return false;
    }
}

// A command bound to start-menu items works only while one of them is available.
bool StartMenuAllows(uint32_t command) {
    // Carried through the calls by address so that each lookup can go on from the last one; it has
    // to start at 0.
    uint32_t index = 0;
    bool bound = false;
    for (uint32_t n = 0; n < START_MENU_ITEMS; ++n) {
        const uint32_t item = W().startMenuFindItemForKey(command, &index);
        // A result that is no valid item number means that no further item is bound to the
        // command.
        if (item >= START_MENU_ITEMS)
            break;
        bound = true;
        if (W().startMenuIsItemAvailable(item))
            return true;
    }
    // A command bound to no item is free to run. One that is bound is refused when none of its
    // items was available.
    return !bound;
}

} // namespace

uint32_t GmViewKeyDown(uint32_t frame, const FrameKeyMsg& key) {
    const uint32_t command = key.key;
    // Game master keys come before the cinematic and world map tests, so they also work during
    // either.
    if (W().isGameMaster() && GmViewGmKey(frame, command, key.mods))
        return 1;
    if (W().camGetMode(GM_CAM_REQUEST_FREE)) {
        uint32_t handled = 0;
        W().camOnKeyDown(command, &handled);
        // Keys the free camera does not want go on to the later steps, so commands still work in
        // this mode.
        if (handled)
            return 1;
    }
    // From here on a cinematic blocks the key, and 0 reports it as unused.
    if (W().cineActive())
        return 0;
    if (!StartMenuAllows(command))
        return 0;
    // Must come before the full-map test below, or the key could not close a world map that fills
    // the view.
    if (command == KEY_WORLD_MAP) {
        GmViewToggleWorldMap(frame);
        return 1;
    }
    if (GmViewIsWorldMapFull(frame))
        return 0;
    // Observers have no character to walk, and in free camera mode the camera has already been
    // offered the key.
    if (!W().isObserver() && !W().camGetMode(GM_CAM_REQUEST_FREE)) {
        uint32_t handled = 0;
        W().walkKeyDown(command, &handled);
        if (handled) {
            // Only a key that walking really uses closes the NPC dialogs; other keys leave them
            // open.
            W().closeNpcDialogs(frame);
            return 1;
        }
    }
    // Tested this late because the handlers above may take keys outside the command range.
    if (command < GM_KEY_COMMAND_FIRST || command > GM_KEY_COMMAND_LAST)
        return 0;
    return RunCommand(frame, command, key.mods) ? 1 : 0;
}

// Has no cinematic, start menu or world map test, so a state begun by a held key also ends when
// one of these came up in the meantime.
void GmViewKeyUp(uint32_t frame, const FrameKeyMsg& key) {
    GmViewState& view = GmViewGetState();
    // A key used up here reaches neither the held states nor the camera and walking below.
    if (W().isGameMaster() && GmViewDisengageConcise(frame, key.key))
        return;
    switch (key.key) {
    case KEY_SHOW_ALLY_NAMES:
        // Goes back to the preference and not simply to off, so names that are permanently shown
        // stay visible.
        SetNameFlag(GM_VIEW_ALLY_NAMES, W().prefFlag(PREF_ALLY_NAMES) != 0);
        break;
    case KEY_REVERSE_VIEW:
        W().camSetReverseView(false);
        break;
    case KEY_SHOW_ENEMY_NAMES:
        SetNameFlag(GM_VIEW_ENEMY_NAMES, W().prefFlag(PREF_ENEMY_NAMES) != 0);
        break;
    case KEY_FREE_LOOK:
        W().camSetFreeLook(false);
        break;
    case KEY_SUPPRESS_ACTIONS:
        view.flags &= ~GM_VIEW_ACTIONS_SUPPRESSED;
        break;
    case KEY_SHOW_ALL_NAMES:
        // Each flag is cleared only if its preference is off, and the filter is applied once,
        // after both are settled.
        if (!W().prefFlag(PREF_ALLY_NAMES))
            view.flags &= ~GM_VIEW_ALLY_NAMES;
        if (!W().prefFlag(PREF_ENEMY_NAMES))
            view.flags &= ~GM_VIEW_ENEMY_NAMES;
        W().applyNameFilter();
        break;
    default:
        break;
    }
    uint32_t handled = 0;
    // Camera and walking hear of every key up that gets this far, even one the switch has dealt
    // with, so that a held movement can end. The handled value is not read afterwards.
    W().camOnKeyUp(key.key, &handled);
    if (!W().isObserver())
        W().walkKeyUp(key.key, &handled);
}
