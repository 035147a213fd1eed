/*
 * Presses and releases keys on the game view in a fake world, then compares the log of calls they
 * cause with expected text. Most of it is tables: a row names a command and modifiers, a setup
 * that changes the fake, and the exact log lines due. The loops reset the fake, start a playing
 * character, run the setup, press the key and take the log, which also empties it. What a log
 * cannot show, such as view flags, return values, registered keys and child windows, is checked
 * directly in separate tests.
 */
#include <gtest/gtest.h>

#include <functional>

#include "hv/ui/game/view/gmviewinputtest.h"

// Named, so that the batched build never meets another file's helpers of the same name.
namespace gmviewkeystest {
namespace {

using namespace gminputtest;
using Lines = std::vector<std::string>;

// Adds nothing to InputTest; the separate name gives these tests a suite of their own.
class GmViewKeys : public InputTest {};

// One command and what it does, in a playing character's world: controlled agent 1, enemy
// targets 7 (manual) and 8 (automatic), a game map.
struct CommandCase {
    // Printed on a mismatch, since the loop goes on to the next row after a failure.
    const char* name;
    uint32_t command;
    // A bit mask. In this table 4 turns a cycling command round, and 2 makes the chat command
    // address the target by name.
    uint32_t mods;
    // May be null. It runs after the playing defaults are in place, so it can override them.
    std::function<void()> setup;
    // The whole log in order, not a subset: an empty list asserts that the command calls nothing.
    Lines calls;
};

// The map kind changes answers as well as permissions: command 147 asks for 33554433 here but 8200
// on a game map, and command 191 toggles dialog 29 instead of the party window.
void InOutpost() {
    F().mapKind = MISSION_MAP_OUTPOST;
}

// The name is reached in three linked steps: agent 7 is a player, agent 7 has player id 70, and id
// 70 is called Ann. Without this setup the chat-name command logs nothing.
void PlayerTarget() {
    F().players.insert(7);
    F().playerIds[7] = 70;
    F().plainNames[70] = u"Ann";
}

// Nine slots, told apart by their first word. A 0 is selected through 0x100000B2 by its second
// word, so slot 1 sends 70 and not 9. A 1 goes through 0x100000B1, and the 99 in slot 3 sends
// nothing.
void Party() {
    F().party = {{0, 70, 9},  {1, 20, 20}, {99, 0, 0},  {1, 21, 21}, {1, 22, 22},
                 {1, 23, 23}, {1, 24, 24}, {1, 25, 25}, {1, 26, 26}};
}

// Two commanders, heroes 5 and 6, who act through agents 50 and 60. The keys count commanders from
// the list, so commander 1 is hero 5.
void Commanders() {
    F().commanders = {{0, 0, 5}, {1, 1, 6}};
    F().heroAgents = {{5, 50}, {6, 60}};
    // The second word is the owner's agent, and pets are found by it rather than by position: the
    // own-pet key sends 30, from the second row, because agent 1 is the controlled character.
    F().pets = {
        {31, 60, nullptr, {}, 0, 0}, {30, 1, nullptr, {}, 0, 0}, {32, 50, nullptr, {}, 0, 0}};
    // The index is agent * 8 + slot: 50 * 8 + 0 = 400 and 60 * 8 + 7 = 487. Hero 1's second slot
    // has no entry, so its key sends nothing.
    F().hotKeySkills[50 * 8 + 0] = 100;
    F().hotKeySkills[60 * 8 + 7] = 101;
}

// Command 209 depends on preference 1000: it logs nothing without it and two broadcasts with it.
void AltAccess() {
    F().prefs[1000] = 1;
}

// Numbered commands turn into an index counted from zero: weapon set 4 is 132, three past 129, and
// sends 3. Hero skills run in groups of eight: 244 is 15 past 229, which is the second hero and
// slot 7. The last rows try 135, which does nothing, and 127 and 307, just outside the range used
// here.
const CommandCase COMMANDS[] = {
    {"select target", 128, 0, [] { F().coreAction[7] = 3; }, {"GmCoreActionRun(3,7,0)"}},
    {"interact with target forced",
     204,
     0,
     [] { F().coreAction[7] = 3; },
     {"GmCoreActionRun(1,7,0)"}},
    {"weapon set 1", 129, 0, nullptr, {"Msg(113,70,0)"}},
    {"weapon set 4", 132, 0, nullptr, {"Msg(113,70,3)"}},
    {"close all dialogs", 133, 0, nullptr, {"GmViewCloseAllDialogs()"}},
    {"weapon cycle", 134, 0, nullptr, {"Msg(113,71,1)"}},
    {"weapon cycle back", 134, 4, nullptr, {"Msg(113,71,0)"}},
    {"chat activate", 136, 0, nullptr, {"Msg(12,74,0)", "Msg(12,71,0)"}},
    {"chat target's name", 136, 2, PlayerTarget, {"Msg(12,75,Ann)"}},
    {"chat name of a non-player", 136, 2, nullptr, {}},
    {"show ally names", 137, 0, nullptr, {"GmViewApplyNameFilter()"}},
    {"attributes", 138, 0, nullptr, {"GmViewToggleDialog(8)"}},
    {"inventory", 139, 0, nullptr, {"GmViewToggleDialog(17)"}},
    {"quest log", 142, 0, nullptr, {"GmViewToggleDialog(39)"}},
    {"deck builder", 143, 0, nullptr, {"GmViewToggleDialog(10)"}},
    {"reverse view", 144, 0, nullptr, {"GmCamSetReverseView(1)"}},
    {"nearest enemy", 147, 0, nullptr, {"AvSelect(0,8200)"}},
    {"nearest enemy in an outpost", 147, 0, InOutpost, {"AvSelect(0,33554433)"}},
    {"show enemy names", 148, 0, nullptr, {"GmViewApplyNameFilter()"}},
    {"next enemy", 149, 0, nullptr, {"AvSelect(1,8200)"}},
    {"next enemy reversed", 149, 4, nullptr, {"AvSelect(2,8200)"}},
    {"party slot 1", 150, 0, Party, {"Broadcast(0x100000B2,4,70)"}},
    {"party slot 2", 151, 0, Party, {"Broadcast(0x100000B1,4,20)"}},
    {"party slot missing", 152, 0, Party, {}},
    {"party slot 9", 198, 0, Party, {"Broadcast(0x100000B1,4,26)"}},
    {"previous enemy", 158, 0, nullptr, {"AvSelect(2,8200)"}},
    {"previous enemy reversed", 158, 4, nullptr, {"AvSelect(1,8200)"}},
    {"called target", 159, 0, [] { F().calledTarget = 12; }, {"Broadcast(0x100000B1,4,12)"}},
    {"no called target", 159, 0, nullptr, {}},
    {"target self", 160, 0, nullptr, {"AvSetTarget(1)"}},
    {"chat toggle while closed", 161, 0, nullptr, {"Msg(12,72,0)", "Msg(12,73,0)"}},
    {"chat toggle while open",
     161,
     0,
     [] { F().chatClosed = 0; },
     {"Msg(12,72,0)", "Msg(12,70,0)"}},
    {"hot key 1", 164, 0, nullptr, {"GmSkillUseHotKey(1,0)"}},
    {"hot key 8", 171, 0, nullptr, {"GmSkillUseHotKey(1,7)"}},
    {"hot key without a character", 164, 0, [] { F().controlled = 0; }, {}},
    {"cancel",
     175,
     0,
     nullptr,
     {"CharCliSendCancelAction()", "CharCliStopMoving()", "GmWalkSuspend()", "Msg(13,74,8)"}},
    {"cancel while dead",
     175,
     0,
     [] { F().status[1] = CHAR_STATUS_DEAD; },
     {"CharCliStopMoving()", "GmWalkSuspend()", "Msg(13,74,8)"}},
    {"free look", 176, 0, nullptr, {"GmCamSetFreeLook(1)"}},
    {"bag 1", 178, 0, nullptr, {"GmViewOpenDialog(17)"}},
    {"bag in a chapter-five mission", 179, 0, [] { F().missionWords[0] = 5; }, {}},
    {"map window", 182, 0, nullptr, {"GmViewToggleDialog(23)"}},
    {"inventory aggregate", 184, 0, nullptr, {"GmViewToggleDialog(19)"}},
    {"friends", 185, 0, nullptr, {"GmViewToggleDialog(13)"}},
    {"guild", 186, 0, nullptr, {"GmViewToggleDialog(14)"}},
    {"nearest item", 188, 0, nullptr, {"AvSelect(0,167772307)"}},
    {"nearest item in an outpost", 188, 0, InOutpost, {"AvSelect(0,160)"}},
    {"score chart", 189, 0, nullptr, {"GmViewToggleDialog(41)"}},
    {"chat reply", 190, 0, nullptr, {"Msg(12,74,0)", "Msg(12,75,Bob)"}},
    {"party window", 191, 0, nullptr, {"GmViewTogglePartyWindow()"}},
    {"party search in an outpost", 191, 0, InOutpost, {"GmViewToggleDialog(29)"}},
    {"observe select", 194, 0, nullptr, {"GmViewToggleDialog(26)"}},
    {"nearest ally", 195, 0, nullptr, {"AvSelect(0,16778752)"}},
    {"next ally", 196, 0, nullptr, {"AvSelect(1,16778752)"}},
    {"next ally reversed", 196, 4, nullptr, {"AvSelect(2,16778752)"}},
    {"previous ally", 197, 0, nullptr, {"AvSelect(2,16778752)"}},
    {"drop bundle", 205, 0, nullptr, {"CharCliDropBundle()"}},
    {"zoom in", 206, 0, nullptr, {"GmCamZoom(1)"}},
    {"zoom out", 207, 0, nullptr, {"GmCamZoom(-1)"}},
    {"equipment templates without access", 209, 0, nullptr, {}},
    {"equipment templates",
     209,
     0,
     AltAccess,
     {"Broadcast(0x100001B5,2)", "Broadcast(0x100001B6,1,1)"}},
    {"skill templates", 210, 0, nullptr, {"Broadcast(0x100001B5,3)", "Broadcast(0x100001B6,0,1)"}},
    {"template manager", 211, 0, nullptr, {"Broadcast(0x100001B5,4)", "Broadcast(0x100001B7,2)"}},
    {"save equipment template",
     212,
     0,
     AltAccess,
     {"Broadcast(0x100001B5,5)", "Broadcast(0x100001B8,1,1)"}},
    {"save skill template",
     213,
     0,
     nullptr,
     {"Broadcast(0x100001B5,6)", "Broadcast(0x100001B8,0,1)"}},
    {"open template closes",
     213,
     0,
     [] { F().templateOpen = 1; },
     {"Broadcast(0x100001B5,6)", "Broadcast(0x100001B4,6)"}},
    {"henchmen command", 214, 0, nullptr, {"Msg(13,74,0)"}},
    {"hero 3 command", 217, 0, nullptr, {"Msg(13,74,3)"}},
    {"hero 4 command", 258, 0, nullptr, {"Msg(13,74,4)"}},
    {"hero 7 command", 261, 0, nullptr, {"Msg(13,74,7)"}},
    {"cancel party command", 219, 0, nullptr, {"Msg(13,75,0)"}},
    {"pvp items in an outpost",
     218,
     0,
     [] {
         // Sets both the outpost and preference 1000. The next row keeps the preference on a game
         // map and expects nothing, so the preference alone is not enough.
         InOutpost();
         AltAccess();
     },
     {"GmViewToggleDialog(38)"}},
    {"pvp items in a game map", 218, 0, AltAccess, {}},
    {"commander 1", 220, 0, Commanders, {"Broadcast(0x10000199,5)"}},
    {"commander 2", 221, 0, Commanders, {"Broadcast(0x10000199,6)"}},
    {"commander 4 missing", 294, 0, Commanders, {}},
    {"own pet", 223, 0, Commanders, {"Broadcast(0x100001AF,30)"}},
    {"hero 1's pet", 224, 0, Commanders, {"Broadcast(0x100001AF,32)"}},
    {"hero 2's pet", 225, 0, Commanders, {"Broadcast(0x100001AF,31)"}},
    {"pet of a missing commander", 226, 0, Commanders, {}},
    {"clear target", 227, 0, nullptr, {"AvSetTarget(0)"}},
    {"help guide", 228, 0, nullptr, {"GmViewToggleDialog(16)"}},
    {"party minions", 253, 0, nullptr, {"GmViewToggleDialog(28)"}},
    {"hero 1 skill 1", 229, 0, Commanders, {"CharCliHeroUseSkillOn(50,0,7)"}},
    {"hero 2 skill 8", 244, 0, Commanders, {"CharCliHeroUseSkillOn(60,7,7)"}},
    {"hero 1 empty skill", 230, 0, Commanders, {}},
    {"smart target: next enemy", 300, 0, nullptr, {"AvSelect(1,8200)"}},
    {"smart target: automatic", 300, 0, [] { F().enemies = {8}; }, {"AvSetTarget(8)"}},
    {"smart target: nearest", 300, 0, [] { F().enemies = {}; }, {"AvSelect(0,8200)"}},
    {"look at target", 301, 0, nullptr, {"GmCamSetTarget(7)"}},
    {"look at the automatic target",
     301,
     0,
     [] { F().manual = 0; },
     {"AvSetTarget(8)", "GmCamSetTarget(8)"}},
    {"clear manual target", 302, 0, nullptr, {"AvClearTarget()"}},
    {"close dialogs without a target", 302, 0, [] { F().manual = 0; }, {"GmViewCloseAllDialogs()"}},
    {"start menu", 303, 0, nullptr, {"Msg(110,81,0)"}},
    {"show all names", 304, 0, nullptr, {"GmViewApplyNameFilter()"}},
    {"right enemy", 305, 0, nullptr, {"AvSelect(3,8200)"}},
    {"left enemy", 306, 0, nullptr, {"AvSelect(4,8200)"}},
    {"unlisted command", 135, 0, nullptr, {}},
    {"past the commands", 307, 0, nullptr, {}},
    {"before the commands", 127, 0, nullptr, {}},
};

TEST_F(GmViewKeys, EveryCommandMakesItsCalls) {
    for (const CommandCase& c : COMMANDS) {
        // A fresh fake keeps one row's setup from reaching the next. It must come before Playing,
        // whose values it would otherwise wipe out.
        F() = Fake();
        Playing();
        // The view flags live outside the fake, so replacing the fake does not clear them; name
        // commands, for one, can leave bits set.
        GmViewGetState().flags = 0;
        if (c.setup)
            c.setup();
        // The result is not looked at here; the ORDER table checks what a press returns.
        Key(c.command, c.mods);
        EXPECT_EQ(TakeLog(), c.calls) << c.name;
    }
}

// Holding 137 or 148 shows the opposite of the matching preference, and releasing it returns to
// the preference.
TEST_F(GmViewKeys, NameCommandsFollowThePreferencesAndKeyUpRestores) {
    Playing();
    // Preference 89 covers ally names and 90 enemy names. With 0 and 1, holding both commands
    // turns ally names on and enemy names off, so both directions of the change are seen.
    F().prefs[89] = 0;
    F().prefs[90] = 1;
    Key(137);
    Key(148);
    EXPECT_EQ(GmViewGetState().flags & (GM_VIEW_ALLY_NAMES | GM_VIEW_ENEMY_NAMES),
              GM_VIEW_ALLY_NAMES);
    KeyUp(137);
    KeyUp(148);
    EXPECT_EQ(GmViewGetState().flags & (GM_VIEW_ALLY_NAMES | GM_VIEW_ENEMY_NAMES),
              GM_VIEW_ENEMY_NAMES);
    // Command 304 does not invert: it shows both kinds of name, including the enemy names that
    // preference 90 already shows.
    Key(304);
    EXPECT_EQ(GmViewGetState().flags & (GM_VIEW_ALLY_NAMES | GM_VIEW_ENEMY_NAMES),
              GM_VIEW_ALLY_NAMES | GM_VIEW_ENEMY_NAMES);
    KeyUp(304); // the enemy names stay: preference 90 shows them
    EXPECT_EQ(GmViewGetState().flags & (GM_VIEW_ALLY_NAMES | GM_VIEW_ENEMY_NAMES),
              GM_VIEW_ENEMY_NAMES);
}

TEST_F(GmViewKeys, KeyUpEndsHeldCommandsThenGoesToCameraAndWalking) {
    Playing();
    // Command 208 suppresses actions for as long as it is held.
    Key(208);
    EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_ACTIONS_SUPPRESSED);
    // Discards what the press logged, so the list below holds releases only.
    TakeLog();
    KeyUp(208);
    EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_ACTIONS_SUPPRESSED);
    KeyUp(144);
    KeyUp(176);
    // A release first undoes its own held state, then goes to the camera, then to walking. Command
    // 208 has no call of its own here because its effect is a view flag.
    EXPECT_EQ(TakeLog(), (Lines{"GmCamOnKeyUp(208)", "GmWalkKeyUp(208)", "GmCamSetReverseView(0)",
                                "GmCamOnKeyUp(144)", "GmWalkKeyUp(144)", "GmCamSetFreeLook(0)",
                                "GmCamOnKeyUp(176)", "GmWalkKeyUp(176)"}));
    // An observer's release still reaches the camera but is not offered to walking.
    F().observer = true;
    KeyUp(150);
    EXPECT_EQ(TakeLog(), (Lines{"GmCamOnKeyUp(150)"}));
}

// Who gets a key down first, and what stops it.
struct OrderCase {
    const char* name;
    // Called without a null check, so each row must supply one; an empty std::function would
    // throw.
    std::function<void()> setup;
    uint32_t command;
    uint32_t mods;
    // What the press returns: 1 when something took it, 0 when a cinematic or the start-menu gate
    // stopped it.
    uint32_t handled;
    Lines calls;
};

// An empty call list needs its handled value to be read rightly: with 1 the free camera consumed
// the key, with 0 the key was stopped before reaching anyone.
const OrderCase ORDER[] = {
    {"a game master's debug key",
     [] { F().gameMaster = true; },
     41,
     6,
     1,
     {"CommCliSendChatLine(/.write)"}},
    {"a game master's command goes on",
     [] { F().gameMaster = true; },
     138,
     0,
     1,
     {"GmViewToggleDialog(8)"}},
    {"the free camera takes its keys",
     [] {
         // Mode 2 is the free camera. It claims the key here, so dialog 8 stays untouched although
         // the press counts as handled.
         F().camModes[2] = 1;
         F().camKeyHandled = true;
     },
     138,
     0,
     1,
     {}},
    {"the free camera passes the rest and walking is off",
     [] {
         // Walking would claim the key if asked. Dialog 8 toggles anyway, which shows that walking
         // is passed over while the free camera is on.
         F().camModes[2] = 1;
         F().walkHandled = true;
     },
     138,
     0,
     1,
     {"GmViewToggleDialog(8)"}},
    {"a cinematic stops everything", [] { F().cine = true; }, 140, 0, 0, {}},
    {"start-menu items all unavailable",
     [] {
         // Command 138 now hangs on items 3 and 4, and neither is available.
         F().startMenuItems[138] = {3, 4};
     },
     138,
     0,
     0,
     {}},
    {"one start-menu item available",
     [] {
         // One item is enough: 4 is available and 3 is not, yet the command goes through.
         F().startMenuItems[138] = {3, 4};
         F().availableItems = {4};
     },
     138,
     0,
     1,
     {"GmViewToggleDialog(8)"}},
    {"walking takes its keys and closes the NPC dialogs",
     [] { F().walkHandled = true; },
     145,
     0,
     1,
     {"GmViewCloseNpcDialogs()"}},
    {"observers do not walk",
     [] {
         // If walking were asked, it would take the key as in the row above and dialog 8 would not
         // toggle.
         F().observer = true;
         F().walkHandled = true;
     },
     138,
     0,
     1,
     {"GmViewToggleDialog(8)"}},
};

TEST_F(GmViewKeys, KeyDownIsOfferedInOrder) {
    for (const OrderCase& c : ORDER) {
        F() = Fake();
        Playing();
        c.setup();
        // The press happens inside this check, so it has to stay ahead of taking the log.
        EXPECT_EQ(Key(c.command, c.mods), c.handled) << c.name;
        EXPECT_EQ(TakeLog(), c.calls) << c.name;
    }
}

TEST_F(GmViewKeys, StartMenuGatingStopsEvenTheWorldMap) {
    Playing();
    F().startMenuItems[140] = {8};
    EXPECT_EQ(Key(140), 0u);
    // The world map appears as a child frame of the view, so the refusal is checked in the frame
    // tree as well as by the result.
    EXPECT_EQ(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP), 0u);
    F().availableItems = {8};
    EXPECT_EQ(Key(140), 1u);
    EXPECT_NE(FrameGetChild(m_view, GM_CONTROL_WORLD_MAP), 0u);
}

TEST_F(GmViewKeys, RegistrationFollowsObserverAndGameMaster) {
    struct Case {
        bool observer, gameMaster, freeCamera;
        bool playerKeys, gmKeys;
        Lines calls;
    };
    const Case cases[] = {
        {false, false, false, true, false, {"GmWalkRegisterKeys()"}},
        {true, false, false, false, false, {}},
        {false, true, true, true, true, {"GmWalkRegisterKeys()", "GmCamRegisterKeys()"}},
    };
    for (const Case& c : cases) {
        // Starts each row with nothing registered, so any key found afterwards comes from this
        // row's call.
        FrameUnregisterKeys(m_view);
        F() = Fake();
        F().observer = c.observer;
        F().gameMaster = c.gameMaster;
        F().camModes[2] = c.freeCamera;
        GmViewRegisterKeys(m_view);
        EXPECT_EQ(TakeLog(), c.calls);
        // 175 and 293 are keys an observer does not get, 128 and 257 are registered in all three
        // rows, and 298 in none.
        EXPECT_EQ(Registered(175), c.playerKeys);
        EXPECT_EQ(Registered(293), c.playerKeys);
        EXPECT_TRUE(Registered(128));
        EXPECT_TRUE(Registered(257));
        EXPECT_FALSE(Registered(298));
        // Keys 65 and 27 with modifiers 6 belong to game masters alone.
        EXPECT_EQ(Registered(65, 6), c.gmKeys);
        EXPECT_EQ(Registered(27, 6), c.gmKeys);
    }
}

TEST_F(GmViewKeys, PlayerFlagsChangeRegistersAgainAndEndsExamineForPlayers) {
    F().gameMaster = true;
    GmViewRegisterKeys(m_view);
    // Examine mode must survive a flags change while the player is still a game master, and end
    // with the first change after that right is gone.
    GmViewGetState().flags = GM_VIEW_EXAMINE;
    GmViewOnPlayerFlagsChanged(m_view);
    EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_EXAMINE);
    EXPECT_TRUE(Registered(65, 6));
    F().gameMaster = false;
    // Drops the calls of both earlier registrations, leaving only those of the next change.
    TakeLog();
    GmViewOnPlayerFlagsChanged(m_view);
    EXPECT_EQ(TakeLog(), (Lines{"GmWalkRegisterKeys()", "GmViewCreateStartMenuWindows()"}));
    EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_EXAMINE);
    // Adding the player's keys is not enough: the old registrations must go too, or the game
    // master's key would still be there.
    EXPECT_FALSE(Registered(65, 6));
    EXPECT_TRUE(Registered(175));
}

TEST_F(GmViewKeys, BagKeysOpenTheInventoryAtTheBag) {
    Playing();
    F().openDialogResult = Make(m_view, 0, 200); // stands in for the inventory the dialog opens
    // Bag keys count from 178, so 180 sends index 2. The message goes to the frame that opening
    // the dialog returned.
    Key(180);
    EXPECT_EQ(TakeLog(), (Lines{"GmViewOpenDialog(17)", "Msg(200,72,2)"}));
    Make(m_view, 0, GM_CONTROL_DIALOG_FIRST + 17); // the inventory is open already
    // With dialog 17 already a child of the view, the key neither opens it again nor sends a bag
    // index.
    Key(181);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(GmViewKeys, CommanderKeyNeedsTheCompassAndAKnownCommand) {
    // The command is delivered to the compass, so without one it is dropped quietly.
    FrameDestroy(FrameGetChild(m_view, GM_CONTROL_COMPASS));
    GmViewCommanderKey(214);
    EXPECT_TRUE(TakeLog().empty());
    Make(m_view, 0, GM_CONTROL_COMPASS);
    // The call runs in a child process that must die with this text in its error output, so an
    // unknown command stops the program instead of being ignored. The compass is back by now, as
    // its absence would end the call early.
    EXPECT_DEATH(GmViewCommanderKey(300), "CONST_KEY_COMMAND_PARTY_CANCEL");
}

TEST_F(GmViewKeys, HeroSkillKeyStopsWhereTheHeroCannotAct) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        Lines calls;
    };
    // Under suppressed actions the key still does something: it selects the skill on the hero
    // instead of using it. The other refusals send nothing.
    const Case cases[] = {
        {"no such commander", [] { F().commanders.clear(); }, {}},
        {"hero 38",
         [] {
             // Agent 50 is active and its first slot holds skill 100, so only the hero's number
             // can be what stops the key.
             F().commanders = {{0, 0, 38}};
             F().heroAgents[38] = 50;
         },
         {}},
        {"hero not active", [] { F().heroAgents.erase(5); }, {}},
        {"actions suppressed",
         [] { GmViewGetState().flags |= GM_VIEW_ACTIONS_SUPPRESSED; },
         {"CharCliHeroSelectSkill(50,0)"}},
        {"outpost", InOutpost, {}},
        {"skill needs no target", [] { F().heroNoTarget = true; }, {"CharCliHeroUseSkill(50,0)"}},
        {"on the target", nullptr, {"CharCliHeroUseSkillOn(50,0,7)"}},
    };
    for (const Case& c : cases) {
        F() = Fake();
        Playing();
        // Must precede the row's setup, because some rows take away what it provides, such as the
        // commander list or hero 5's agent.
        Commanders();
        // Cleared before the setup, since one row sets the suppressed bit itself and would lose it
        // if this came later.
        GmViewGetState().flags = 0;
        if (c.setup)
            c.setup();
        // Both arguments count from zero: the first commander is hero 5 with agent 50, and slot 0
        // holds skill 100.
        GmViewHeroSkillKey(0, 0);
        EXPECT_EQ(TakeLog(), c.calls) << c.name;
    }
}

} // namespace
} // namespace gmviewkeystest
