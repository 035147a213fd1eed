/*
 * Presses the game masters' keys on a test view and checks the answer, the view's flags and the
 * calls made to the rest of the game. The fake world behind F() says whether the player is a game
 * master and how many locations the map has. Calls are logged as text lines, and TakeLog hands
 * them over and empties the log, so each check sees just what happened since the last one. Tests
 * that look at registrations call GmViewRegisterKeys first and throw away the lines it logs.
 */
#include <gtest/gtest.h>

#include "hv/ui/game/view/gmviewinputtest.h"

// Named, so that the batched build never meets another file's helpers of the same name.
namespace gmviewgmkeystest {
namespace {

using namespace gminputtest;
using Lines = std::vector<std::string>;

class GmViewGmKeys : public InputTest {};

// Game-master keys: modifier 6 only.
struct GmKeyCase {
    uint32_t key;
    uint32_t mods;
    // Expected return value: 1 when the key was used up, 0 when it was refused.
    uint32_t handled;
    Lines calls;
};

TEST_F(GmViewGmKeys, GameMasterKeysNeedTheirModifier) {
    // Key 69 is handled with an empty log. The last three rows are refused: two for the wrong
    // modifiers, and 66 because it has no step.
    const GmKeyCase cases[] = {
        {41, 6, 1, {"CommCliSendChatLine(/.write)"}},
        {90, 6, 1, {"CommCliSendChatLine(/.hotkey 1 4)"}},
        {65, 6, 1, {"AvWriteErrorLog(AvError.log)"}},
        {33, 6, 1, {"DebugStep(33)"}},
        {86, 6, 1, {"DebugStep(86)"}},
        {69, 6, 1, {}},
        {84, 6, 1, {"GmWalkTeleportToScreenPoint()"}},
        {41, 2, 0, {}},
        {41, 0, 0, {}},
        {66, 6, 0, {}},
    };
    // Needed before the direct calls below, since the handler asserts on it.
    F().gameMaster = true;
    for (const GmKeyCase& c : cases) {
        EXPECT_EQ(GmViewGmKey(m_view, c.key, c.mods), c.handled) << c.key;
        EXPECT_EQ(TakeLog(), c.calls) << c.key;
    }
}

TEST_F(GmViewGmKeys, GameMasterKeysAreForGameMastersOnly) {
    // Key takes the view's normal path, which turns other players away before the handler; the
    // direct call below hits the assert instead.
    EXPECT_EQ(Key(41, 6), 0u);
    EXPECT_EQ(Key(84, 6), 0u); // the teleport stays a game master's
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_DEATH(GmViewGmKey(m_view, 41, 6), "MissionCliIsGameMaster");
}

TEST_F(GmViewGmKeys, ConciseToggleEngagesOnDownAndDisengagesOnUp) {
    F().gameMaster = true;
    GmViewRegisterKeys(m_view);
    TakeLog();
    EXPECT_EQ(GmViewGmKey(m_view, 68, 6), 1u);
    EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_CONCISE_TOGGLE);
    EXPECT_TRUE(Registered(68, 0)); // any modifiers while engaged
    GmViewGmKey(m_view, 68, 6);     // a second press changes nothing
    // Two presses but one line: the second press left the preference alone.
    EXPECT_EQ(TakeLog(), (Lines{"PrefSetFlag(50,1)"}));
    KeyUp(68);
    EXPECT_EQ(TakeLog(), (Lines{"PrefSetFlag(50,0)"}));
    EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_CONCISE_TOGGLE);
    EXPECT_FALSE(Registered(68, 0));
    EXPECT_TRUE(Registered(68, 6));
}

TEST_F(GmViewGmKeys, FreeCameraKeyTogglesTheModeAndRegistersAgain) {
    F().gameMaster = true;
    GmViewRegisterKeys(m_view);
    TakeLog();
    GmViewGmKey(m_view, 70, 6);
    EXPECT_EQ(TakeLog(),
              (Lines{"GmCamSetMode(2,1)", "GmWalkRegisterKeys()", "GmCamRegisterKeys()"}));
    GmViewGmKey(m_view, 70, 6);
    EXPECT_EQ(TakeLog(), (Lines{"GmCamSetMode(2,0)", "GmWalkRegisterKeys()"}));
    // Key 175 is not in the game masters' list, so it shows that the view's other keys came back
    // too.
    EXPECT_TRUE(Registered(175));
}

TEST_F(GmViewGmKeys, SkillEchoKeySubscribesAndFlips) {
    F().gameMaster = true;
    GmViewGmKey(m_view, 76, 6);
    EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_SKILL_ECHO);
    // This message lies inside the echoed range 0x10000023 to 0x10000027. The count stays at 1
    // after the second press because the view no longer listens.
    FrameBroadcastMsg(0x10000025, nullptr, nullptr);
    EXPECT_EQ(frtest::Count(m_view, 0x10000025), 1u);
    GmViewGmKey(m_view, 76, 6);
    EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_SKILL_ECHO);
    FrameBroadcastMsg(0x10000025, nullptr, nullptr);
    EXPECT_EQ(frtest::Count(m_view, 0x10000025), 1u);
}

TEST_F(GmViewGmKeys, PostPresetKeyStepsNineRowsThenFadesOut) {
    F().gameMaster = true;
    // Twelve presses cover the nine presets, the fade and the start of a second round.
    for (int press = 0; press < 12; ++press)
        GmViewGmKey(m_view, 38, 6);
    EXPECT_EQ(TakeLog(),
              (Lines{"PostPreset(0)", "PostPreset(1)", "PostPreset(2)", "PostPreset(3)",
                     "PostPreset(4)", "PostPreset(5)", "PostPreset(6)", "PostPreset(7)",
                     "PostPreset(8)", "PostPreset(-1)", "PostPreset(0)", "PostPreset(1)"}));
}

TEST_F(GmViewGmKeys, LocationKeysWrapOverTheMapLocations) {
    F().gameMaster = true;
    F().locations = 3;
    // The index starts at 0, so the first step back wraps to 2, the last of three, and the next
    // step forward wraps to 0.
    GmViewGmKey(m_view, 26, 6);
    GmViewGmKey(m_view, 27, 6);
    GmViewGmKey(m_view, 27, 6);
    GmViewGmKey(m_view, 27, 6);
    EXPECT_EQ(TakeLog(), (Lines{"GmWalkTeleportToMapPoint(2)", "GmWalkTeleportToMapPoint(0)",
                                "GmWalkTeleportToMapPoint(1)", "GmWalkTeleportToMapPoint(2)"}));
    F().locations = 0;
    GmViewGmKey(m_view, 27, 6);
    EXPECT_TRUE(TakeLog().empty());
}

} // namespace
} // namespace gmviewgmkeystest
