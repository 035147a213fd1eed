// The game view input's test kit: a scripted world that answers from a small state and logs
// every call with an effect ("AvSetTarget(7)"), a view frame with logging HUD children whose
// control messages join the log ("Msg(113,70,2)"), and the broadcasts in the same log.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/frame/frint.h"
#include "engine/frame/frtest.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewinputint.h"
#include "hv/ui/game/view/gmviewint.h"

namespace gminputtest {

// One shared state drives the whole kit. A test fills the fields, the callbacks of FAKE_WORLD
// answer from them when the input code asks, and calls with an effect append text to log. A few
// callbacks also write back (target, preferences, camera modes), so later questions see the
// change. SetUp assigns a fresh Fake before each test, so the defaults here are the starting point
// of every test.
struct Fake {
    // World calls, HUD messages and broadcasts share this list in the order they happen, so a test
    // can check the order across all three.
    std::vector<std::string> log;
    bool gameMaster = false, privileged = false, observer = false, cine = false;
    uint32_t mapKind = MISSION_MAP_GAME;
    uint32_t missionId = 100, playerMissionId = 100;
    // The fake ignores the mission number, and a word not listed reads 0, just as the real call
    // answers without a row.
    std::map<uint32_t, uint32_t> missionWords; // word -> value, any mission
    // An unset preference reads 0. Key 1000 doubles as the answer of hasAltAccess.
    std::map<uint32_t, uint32_t> prefs;
    std::set<uint32_t> valid;
    // Agents without an entry read 0, except for allegiance, which falls back to 3, and
    // coreAction, which falls back to 6, the "no action" value.
    std::map<uint32_t, uint32_t> types, allegiance, status, playerIds, gadgetData, coreAction;
    std::set<uint32_t> players, hasData, enemies; // enemies pass every filter
    // 0 means none. The manual target wins over the automatic one in avGetTarget, and only the
    // manual one is changed by avSetTarget and avClearTarget.
    uint32_t manual = 0, automatic = 0, pick = 0, focus = 0, hover = 0, controlled = 0;
    std::vector<CharCliPet> pets;
    std::map<uint32_t, uint32_t> heroAgents;   // hero -> agent
    // Agent 7 with hot key 2 is stored under 58. Keys stay distinct only for hot keys 0-7: hot key
    // 8 of agent 7 would give 64, which is hot key 0 of agent 8.
    std::map<uint32_t, uint32_t> hotKeySkills; // agent * 8 + hot key -> skill
    std::map<uint32_t, std::u16string> plainNames;
    bool canWatchPlayer = false, canWatchAgent = false, heroNoTarget = false;
    uint32_t gold = 0;
    // An item without an entry has flags 0 but quantity 1. Presence in bagSlots decides whether
    // bagSlotOfBagItem succeeds; bagWords is optional and reads 0.
    std::map<uint32_t, uint32_t> itemFlags, itemQuantity, bagSlots, bagWords;
    std::vector<GmPartySlot> party; // slot n; kind 99 marks a missing slot
    // A value above party.size() scripts slots that are counted but cannot be read: with 2 entries
    // and a count of 5, partySlot returns false for slots 2 to 4.
    uint32_t partyCount = 0;        // 0: party.size()
    uint32_t calledTarget = 0;
    std::map<uint32_t, uint32_t> camModes;
    bool camKeyHandled = false, walkHandled = false, chatLink = false;
    std::map<uint32_t, std::vector<uint32_t>> startMenuItems; // command -> bound items
    std::set<uint32_t> availableItems;
    std::vector<GmInputCommander> commanders;
    uint32_t openDialogResult = 0;
    uint32_t locations = 0;
    // chatReplyName hands out a pointer into this string, so it holds only until the string is
    // changed or the Fake is replaced.
    std::u16string replyName = u"Bob";
    // Answers given through messages rather than world calls: chatClosed and tradeOffer are
    // returned by the HUD handler in SetUp, templateOpen is written by OnBroadcast.
    uint32_t chatClosed = 1, tradeOffer = 0, templateOpen = 0;
};

// The world table holds plain function pointers, so its lambdas cannot capture anything and reach
// their state through this function. Being inline, it gives all test files the same instance.
inline Fake& F() {
    static Fake s_fake;
    return s_fake;
}

// Null gives an empty string. Each unit is cut to one char, so only plain ASCII text comes through
// readable.
inline std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text)
        out += char(*text);
    return out;
}

// Joins the arguments with commas: Log("AvSelect", 1, 4) appends "AvSelect(1,4)", and a call
// without arguments appends the name with "()". Arguments go through std::to_string, so they must
// be numbers; callers with text build their entry themselves.
template <typename... Args> void Log(const char* name, Args... args) {
    std::string line = std::string(name) + "(";
    bool first = true;
    ((line += (first ? "" : ",") + std::to_string(args), first = false), ...);
    F().log.push_back(line + ")");
}

// Looks up with find instead of the index operator, so asking about an unknown key does not add it
// to the map.
inline uint32_t At(const std::map<uint32_t, uint32_t>& map, uint32_t key, uint32_t fallback = 0) {
    auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

// Serves both as partyCount and as the "not in the party" result of partySlotOf, so the two agree
// even when the count is overridden.
inline uint32_t Count() {
    return F().partyCount ? F().partyCount : uint32_t(F().party.size());
}

// Designated initializers must follow the declaration order of GmInputWorld, so a new call goes at
// the matching place here. A member left out would be a null pointer and crash when called. Plain
// questions are mostly not logged; avPickAgent and avSelect are, so that tests can check the mask.
inline const GmInputWorld FAKE_WORLD = {
    .isGameMaster = [] { return F().gameMaster; },
    .isPrivileged = [] { return F().privileged; },
    .isObserver = [] { return F().observer; },
    .mapKind = [] { return F().mapKind; },
    .missionId = [] { return F().missionId; },
    .playerMissionId = [] { return F().playerMissionId; },
    .missionWord = [](uint32_t, uint32_t word) { return At(F().missionWords, word); },
    .cineActive = [] { return F().cine; },
    .prefFlag = [](uint32_t pref) { return At(F().prefs, pref); },
    .setPrefFlag =
        [](uint32_t pref, uint32_t value) {
            F().prefs[pref] = value;
            Log("PrefSetFlag", pref, value);
        },
    .avValidate = [](uint32_t agent) { return uint32_t(F().valid.count(agent)); },
    .avGetType = [](uint32_t agent) { return At(F().types, agent); },
    .avGetTarget = [] { return F().manual ? F().manual : F().automatic; },
    .avGetManualTarget = [] { return F().manual; },
    .avGetAutoTarget = [] { return F().automatic; },
    .avSetTarget =
        [](uint32_t agent) {
            // Stored as well as logged, so code that sets a target and then asks for it gets the
            // new one.
            F().manual = agent;
            Log("AvSetTarget", agent);
        },
    .avClearTarget =
        [] {
            // The automatic target stays: with manual 7 and automatic 8, avGetTarget answers 8
            // after this.
            F().manual = 0;
            Log("AvClearTarget");
        },
    .avPickAgent =
        [](uint32_t mask, const float*) {
            Log("AvPickAgent", mask);
            return F().pick;
        },
    .avGetFocusAgent = [] { return F().focus; },
    .avGetHoverAgent = [] { return F().hover; },
    .avTestFilter = [](uint32_t agent, uint32_t) { return uint32_t(F().enemies.count(agent)); },
    .avCharIsPlayer = [](uint32_t agent) { return uint32_t(F().players.count(agent)); },
    .avCharGetPlayerId = [](uint32_t agent) { return At(F().playerIds, agent); },
    .avCharGetAllegiance = [](uint32_t agent) { return At(F().allegiance, agent, 3); },
    .avCharGetStatus = [](uint32_t agent) { return At(F().status, agent); },
    .avCharHasData = [](uint32_t agent) { return uint32_t(F().hasData.count(agent)); },
    .avGadgetGetData = [](uint32_t agent) { return At(F().gadgetData, agent); },
    .avSelect =
        [](uint32_t how, uint32_t mask) {
            // Only records the request. The targets stay as they are, so a test that needs a new
            // one after cycling sets it itself.
            Log("AvSelect", how, mask);
            return 0u;
        },
    .avWriteErrorLog =
        [](const char16_t* name) { F().log.push_back("AvWriteErrorLog(" + Narrow(name) + ")"); },
    .controlled = [] { return F().controlled; },
    .sendTargetAction = [](uint32_t kind,
                           uint32_t agent) { Log("CharCliSendTargetAction", kind, agent); },
    .sendCancelAction = [] { Log("CharCliSendCancelAction"); },
    .stopMoving = [] { Log("CharCliStopMoving"); },
    .dropBundle = [] { Log("CharCliDropBundle"); },
    .hasAltAccess = [] { return uint32_t(At(F().prefs, 1000)); },
    .petEnum =
        [](uint32_t* iterator, CharCliPet* pet) {
            // The caller's iterator is the index of the next pet, so it must start at 0 to see
            // them all. At the end it returns false and leaves the pet record untouched.
            if (*iterator >= F().pets.size())
                return false;
            *pet = F().pets[(*iterator)++];
            return true;
        },
    .heroGetAgent = [](uint32_t hero) { return At(F().heroAgents, hero); },
    .hotKeyGet =
        [](uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy) {
            *skill = At(F().hotKeySkills, agent * 8 + hotKey);
            *copy = 0;
        },
    .playerGetPlainName = [](uint32_t player) -> const char16_t* {
        // An unknown player gives null, unlike one scripted with an empty name.
        auto it = F().plainNames.find(player);
        return it == F().plainNames.end() ? nullptr : it->second.c_str();
    },
    .watchPlayer = [](uint32_t player) { Log("CharCliWatchPlayer", player); },
    .watchAgent = [](uint32_t agent) { Log("CharCliWatchAgent", agent); },
    .canWatchPlayer = [](uint32_t player) { return player && F().canWatchPlayer; },
    .canWatchAgent = [](uint32_t) { return F().canWatchAgent; },
    .dropGold = [](uint32_t amount) { Log("CharCliDropGold", amount); },
    .dropItem = [](uint32_t item) { Log("CharCliDropItem", item); },
    .useItemOnAgent = [](uint32_t agent,
                         uint32_t item) { Log("CharCliUseItemOnAgent", agent, item); },
    .heroSelectSkill = [](uint32_t agent,
                          uint32_t hotKey) { Log("CharCliHeroSelectSkill", agent, hotKey); },
    .heroSkillNeedsNoTarget = [](uint32_t, uint32_t) { return F().heroNoTarget; },
    .heroUseSkill = [](uint32_t agent,
                       uint32_t hotKey) { Log("CharCliHeroUseSkill", agent, hotKey); },
    .heroUseSkillOn = [](uint32_t agent, uint32_t hotKey,
                         uint32_t target) { Log("CharCliHeroUseSkillOn", agent, hotKey, target); },
    .skillUseHotKey =
        [](uint32_t agent, uint32_t hotKey) {
            Log("GmSkillUseHotKey", agent, hotKey);
            return 0u;
        },
    .sendChatLine =
        [](const char16_t* text) {
            F().log.push_back("CommCliSendChatLine(" + Narrow(text) + ")");
        },
    .chatReplyName = [] { return F().replyName.c_str(); },
    .gold = [] { return F().gold; },
    .itemFlags = [](uint32_t item) { return At(F().itemFlags, item); },
    .itemQuantity = [](uint32_t item) { return At(F().itemQuantity, item, 1); },
    .itemName = [](uint32_t) -> const char16_t* { return u"\x0108\x0107Item\x0001"; },
    .bagSlotOfBagItem =
        [](uint32_t item, uint32_t* slot, uint32_t* word) {
            // Checked first, so that the index operator below finds an existing entry and does not
            // create one. On false the outputs are not written.
            if (!F().bagSlots.count(item))
                return false;
            *slot = F().bagSlots[item];
            *word = At(F().bagWords, item);
            return true;
        },
    .partySlot =
        [](uint32_t n, GmPartySlot* slot) {
            // A slot marked 99 fails like one past the end, but the slots after it keep their
            // numbers, so a test can put a gap in the middle of the party.
            if (n >= F().party.size() || F().party[n].kind == 99)
                return false;
            *slot = F().party[n];
            return true;
        },
    .partyCount = Count,
    .partySlotOf =
        [](uint32_t agent) {
            for (uint32_t n = 0; n < F().party.size(); ++n) {
                // Missing slots are skipped even if their agent field matches; otherwise the first
                // matching slot wins.
                if (F().party[n].kind != 99 && F().party[n].agent == agent)
                    return n;
            }
            return Count();
        },
    .calledTarget = [] { return F().calledTarget; },
    .camGetMode = [](uint32_t request) { return At(F().camModes, request); },
    .camSetMode =
        [](uint32_t request, uint32_t value) {
            // Kept per request, so a following camGetMode reads back what was set.
            F().camModes[request] = value;
            Log("GmCamSetMode", request, value);
        },
    .camOnKeyDown = [](uint32_t, uint32_t* handled) { *handled = F().camKeyHandled; },
    .camOnKeyUp = [](uint32_t key, uint32_t*) { Log("GmCamOnKeyUp", key); },
    .camRegisterKeys = [](uint32_t) { Log("GmCamRegisterKeys"); },
    .camSetAgent = [](uint32_t agent) { Log("GmCamSetAgent", agent); },
    .camSetTarget = [](uint32_t agent) { Log("GmCamSetTarget", agent); },
    .camSetReverseView = [](bool on) { Log("GmCamSetReverseView", int(on)); },
    .camSetFreeLook = [](bool on) { Log("GmCamSetFreeLook", int(on)); },
    .camSetTurnRate =
        [](const float* rate) { Log("GmCamSetTurnRate", int(rate[0]), int(rate[1])); },
    .camDrag = [](uint32_t buttons,
                  const float* delta) { Log("GmCamDrag", buttons, int(delta[0]), int(delta[1])); },
    .camZoom = [](float notches) { Log("GmCamZoom", int(notches)); },
    .camNoteMoveClick = [] { Log("GmCamNoteMoveClick"); },
    .walkRegisterKeys = [](uint32_t) { Log("GmWalkRegisterKeys"); },
    .walkKeyDown = [](uint32_t, uint32_t* handled) { *handled = F().walkHandled; },
    .walkKeyUp = [](uint32_t key, uint32_t*) { Log("GmWalkKeyUp", key); },
    .walkSetSteering = [](const float* v) { Log("GmWalkSetSteering", int(v[0]), int(v[1])); },
    .walkMouseDownGround = [](const float*) { Log("GmWalkMouseDownGround"); },
    .walkMouseDownElsewhere = [] { Log("GmWalkMouseDownElsewhere"); },
    .walkMouseMove = [](const float*) { Log("GmWalkMouseMove"); },
    .walkMouseButtons = [](uint32_t buttons,
                           bool press) { Log("GmWalkMouseButtons", buttons, int(press)); },
    .walkMouseUp = [] { Log("GmWalkMouseUp"); },
    .walkSuspend = [] { Log("GmWalkSuspend"); },
    .walkTeleportToScreenPoint = [](const float*) { Log("GmWalkTeleportToScreenPoint"); },
    .walkTeleportToMapPoint = [](uint32_t index) { Log("GmWalkTeleportToMapPoint", index); },
    .toggleDialog = [](uint32_t, uint32_t dialog) { Log("GmViewToggleDialog", dialog); },
    .openDialog =
        [](uint32_t, uint32_t dialog) {
            Log("GmViewOpenDialog", dialog);
            return F().openDialogResult;
        },
    .closeNpcDialogs = [](uint32_t) { Log("GmViewCloseNpcDialogs"); },
    .closeAllDialogs = [](uint32_t) { Log("GmViewCloseAllDialogs"); },
    .showAll = [](uint32_t, uint32_t type, bool show) { Log("GmViewShowAll", type, int(show)); },
    .worldMapProc = frtest::LogProc,
    .captureMouseButton = [](uint32_t button) { Log("FrameCaptureMouseButton", button); },
    .startMenuFindItemForKey =
        [](uint32_t command, uint32_t* index) {
            // A command without bindings gets an empty list here and answers 17 at once.
            const auto& items = F().startMenuItems[command];
            // Each call moves the caller's index on by one. With items 3 and 5 bound, calls from
            // index 0 give 3, 5 and then 17, which ends the walk.
            return *index < items.size() ? items[(*index)++] : 17u;
        },
    .startMenuIsItemAvailable = [](uint32_t item) { return F().availableItems.count(item) != 0; },
    .chatIsLinkKeyDown = [] { return F().chatLink; },
    .coreActionGet = [](uint32_t agent) { return At(F().coreAction, agent, 6); },
    .coreActionRun = [](uint32_t action, uint32_t agent,
                        bool single) { Log("GmCoreActionRun", action, agent, int(single)); },
    .heroCommanderEnum =
        [](uint32_t* index, GmInputCommander* commander) {
            if (*index >= F().commanders.size())
                return false;
            *commander = F().commanders[(*index)++];
            return true;
        },
    .heroCommanderGetSlot =
        [](uint32_t slot) {
            // Commander slots are matched by value, not by position in the list; the first match
            // gives its hero.
            for (const GmInputCommander& c : F().commanders) {
                if (c.slot == slot)
                    return c.hero;
            }
            return 0u;
        },
    .togglePartyWindow = [](uint32_t) { Log("GmViewTogglePartyWindow"); },
    .applyNameFilter = [] { Log("GmViewApplyNameFilter"); },
    .createStartMenuWindows = [](uint32_t) { Log("GmViewCreateStartMenuWindows"); },
    .debugStep = [](uint32_t key) { Log("DebugStep", key); },
    .postPreset = [](int32_t row) { Log("PostPreset", row); },
    .mapLocationCount = [] { return F().locations; },
};

inline std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

// Broadcasts of the input, with their records as words.
inline void OnBroadcast(uint32_t msgId, const void* arg, void* out) {
    // Only a cast, not yet a read: some messages below carry a number in the pointer itself, and
    // reading words[0] for those would follow a bad address.
    const uint32_t* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    case GM_MSG_SELECT_AGENT:
    case PT_MSG_GAME_SELECT:
        F().log.push_back("Broadcast(" + Hex(msgId) + "," + std::to_string(words[0]) + "," +
                          std::to_string(words[1]) + ")");
        return;
    // The argument is the value itself, so the pointer is printed as a number and not followed.
    case GM_MSG_HERO_COMMANDER_TOGGLE:
    case GM_MSG_PET_COMMANDER_TOGGLE:
        F().log.push_back("Broadcast(" + Hex(msgId) + "," +
                          std::to_string(reinterpret_cast<uintptr_t>(arg)) + ")");
        return;
    // The one broadcast that answers: the sender must pass a valid out, which receives
    // templateOpen.
    case TEMPLATES_REQUEST_QUERY:
        *static_cast<uint32_t*>(out) = F().templateOpen;
        F().log.push_back("Broadcast(" + Hex(msgId) + "," +
                          std::to_string(reinterpret_cast<uintptr_t>(arg)) + ")");
        return;
    case TEMPLATES_REQUEST_CLOSE:
        F().log.push_back("Broadcast(" + Hex(msgId) + "," +
                          std::to_string(reinterpret_cast<uintptr_t>(arg)) + ")");
        return;
    case TEMPLATES_REQUEST_MANAGE:
        F().log.push_back("Broadcast(" + Hex(msgId) + "," + std::to_string(words[0]) + ")");
        return;
    case TEMPLATES_REQUEST_LOAD:
    case TEMPLATES_REQUEST_SAVE:
        F().log.push_back("Broadcast(" + Hex(msgId) + "," + std::to_string(words[0]) + "," +
                          std::to_string(words[1]) + ")");
        return;
    case UI_MSG_HINT: {
        const CharCliHintEvent* hint = static_cast<const CharCliHintEvent*>(arg);
        F().log.push_back("Hint(" + Hex(hint->hintId) + "," + std::to_string(hint->durationMs) +
                          "," + std::to_string(hint->b) + ")");
        return;
    }
    // Other broadcasts leave no trace, so a test of a new message needs a case here first.
    default:
        return;
    }
}

// A view frame over the recording frame system with the HUD children the input talks to.
class InputTest : public frtest::FrameTest {
protected:
    // The order matters: the base fixture comes first, then clean state, then the fake world and
    // the hook, so that everything from creating the view onward runs against the fakes.
    void SetUp() override {
        FrameTest::SetUp();
        F() = Fake();
        GmViewGetState() = GmViewState{};
        GmViewInputSetWorldForTest(&FAKE_WORLD);
        GmViewInputResetForTest();
        FrameSetBroadcastHook(OnBroadcast);
        m_view = Make(0, 0, 6);
        // The view state was just reset, so it has to be told which frame is the view.
        GmViewGetState().frame = m_view;
        for (uint32_t code :
             {GM_CONTROL_CHAT, GM_CONTROL_COMPASS, GM_CONTROL_START_MENU, GM_CONTROL_WEAPON_BAR})
            Make(m_view, 0, code);
        // Set once the frames exist, so their creation messages do not pass through this handler.
        frtest::T().any = [](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            // Frame messages below the control range are neither logged nor answered; only control
            // messages are of interest.
            if (hdr->msgId < FRAME_MSG_EX)
                return ~0u;
            // The log names a receiver by its child code, not by its frame id, so entries do not
            // depend on the order in which frames were made.
            const uint32_t code = FrameGetChildCode(hdr->frameId);
            // The argument points to the name, so its text is logged instead of the pointer value.
            // The 12 and 75 are fixed text and do not follow the constants if those change.
            if (code == GM_CONTROL_CHAT && hdr->msgId == GM_CHAT_MSG_WHISPER) {
                F().log.push_back("Msg(12,75," + Narrow(static_cast<const char16_t*>(arg)) + ")");
                return 0;
            }
            // The argument is left out and a fixed word logged, so the entry is the same for every
            // drop.
            if (code == GM_CONTROL_COMPASS && hdr->msgId == GM_COMPASS_MSG_DROP) {
                F().log.push_back("Msg(13,70,drop)");
                return 0;
            }
            // Other arguments are logged as plain numbers. This happens before the answers below,
            // so questions to the HUD show up in the log too.
            F().log.push_back("Msg(" + std::to_string(code) + "," + std::to_string(hdr->msgId) +
                              "," + std::to_string(reinterpret_cast<uintptr_t>(arg)) + ")");
            if (code == GM_CONTROL_CHAT && hdr->msgId == GM_CHAT_MSG_IS_CLOSED)
                return F().chatClosed;
            // This child gives tradeOffer as its answer to any control message, whatever its
            // number.
            if (code == GM_CONTROL_DIALOG_FIRST + 53)
                return F().tradeOffer;
            return ~0u;
        };
    }
    // The handler and the hook go first, so closing the frames in the base fixture adds nothing to
    // the log. The null world puts the real calls back for tests outside this fixture.
    void TearDown() override {
        frtest::T().any = nullptr;
        FrameSetBroadcastHook(nullptr);
        GmViewInputSetWorldForTest(nullptr);
        GmViewGetState() = GmViewState{};
        FrameTest::TearDown();
    }

    // A live character agent, valid, of the kind and allegiance given.
    static void Agent(uint32_t agent, uint32_t kind = 219, uint32_t allegiance = 3) {
        F().valid.insert(agent);
        F().types[agent] = kind;
        F().allegiance[agent] = allegiance;
    }
    // A playing character with an enemy target 7 (manual) and 8 (automatic).
    static void Playing() {
        F().controlled = 1;
        Agent(1, 219, 1);
        Agent(7);
        Agent(8);
        // Replaces the whole set, so enemies a test added before calling Playing are lost; add
        // them afterwards.
        F().enemies = {7, 8};
        F().manual = 7;
        F().automatic = 8;
    }
    // Calls the view's key handler directly and returns its result, so it works whether or not the
    // key is registered. Use Registered to check the registration.
    uint32_t Key(uint32_t command, uint32_t mods = 0) {
        return GmViewKeyDown(m_view, {command, 0, mods});
    }
    void KeyUp(uint32_t command, uint32_t mods = 0) { GmViewKeyUp(m_view, {command, 0, mods}); }
    // Empties the log as it hands it over, so each check sees only what happened since the last
    // one. Call it after the setup steps to drop their entries.
    std::vector<std::string> TakeLog() {
        std::vector<std::string> log = F().log;
        F().log.clear();
        return log;
    }
    // Whether a press of the key reaches the view through the frame system's registrations.
    bool Registered(uint32_t key, uint32_t mods = 0) {
        // Compares the count of key-down messages at the view before and after a press sent
        // through the frame system. The key is released again so that it does not stay held for
        // the next check.
        const unsigned before = frtest::Count(m_view, FRAME_MSG_KEY_DOWN);
        IFrameKeyDown({key, 0, mods});
        IFrameKeyUp({key, 0, mods});
        return frtest::Count(m_view, FRAME_MSG_KEY_DOWN) > before;
    }

    uint32_t m_view = 0;
};

} // namespace gminputtest
