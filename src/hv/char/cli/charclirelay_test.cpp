// The server's direct display messages against the scripted world and a recorder of the
// agent-view calls: each relay as one row of a table, the character or gadget display chosen
// by the agent's definition, and unknown agents logged and ignored.
#include <gtest/gtest.h>

#include <vector>

#include "base/file/fileapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charclitestworld.h"
#include "hv/char/cli/charcliview.h"
#include "hv/mission/cli/msclisession.h"

namespace {

using charclitest::TestWorld;

// The recorders are installed as plain functions and have no object to write to, so what they
// catch goes into these file-level lists. SetUp clears them so that no test sees the calls of
// another.
std::vector<CharCliViewCall> s_relayCalls;
std::vector<uint32_t> s_relayEvents;

// Copies the record, but a values pointer inside it is copied as a pointer only. The array behind
// it is gone once the relay returns, so a test must not read it afterwards.
void RecordRelayView(const CharCliViewCall& call) {
    s_relayCalls.push_back(call);
}

// Keeps the message id and drops the payload, which is enough to show whether anything was
// broadcast.
void RecordRelayEvent(uint32_t msg, const void*, void*) {
    s_relayEvents.push_back(msg);
}

// The first two are entered into the test world by SetUp; the third is left out on purpose, so
// lookups of it fail.
constexpr uint32_t RELAY_CHAR = 12, RELAY_GADGET = 13, RELAY_UNKNOWN = 14;

class CharCliRelays : public ::testing::Test {
protected:
    void SetUp() override {
        CharCliReset();
        MissionCliResetForTest();
        m_world.Install();
        CharCliSetViewForTest(RecordRelayView);
        CharCliSetBroadcastForTest(RecordRelayEvent);
        m_world.agents[RELAY_CHAR];
        // Only this agent gets a character object. The gadget has none, which is what the case "53
        // without a display" depends on.
        charclitest::FactoryMake(RELAY_CHAR, CHAR_CLASS_MONSTER_BASE + 1);
        m_world.agents[RELAY_GADGET];
        // Cleared last, because the recorders are already installed while the agents are being
        // made and may have caught calls from that.
        s_relayCalls.clear();
        s_relayEvents.clear();
    }
    void TearDown() override {
        // The loop ends only because each removal notice takes the head off the list. It runs
        // while the test world is still installed, before the hooks are put back.
        while (CharCliChar* object = CharCliCtx().charList.Head())
            charclitest::NotifyChar(object, AGENT_NOTIFY_REMOVED);
        CharCliSetViewForTest(nullptr);
        CharCliSetBroadcastForTest(nullptr);
        m_world.Uninstall();
        CharCliReset();
    }
    TestWorld m_world;
};

TEST_F(CharCliRelays, EachMessageReachesItsDisplay) {
    // The three numbers differ from each other and from the arguments in the table, so a swapped
    // slot shows up as a mismatch.
    const CharCliMapPos at = {10.5f, -4.0f, 3};
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas in the table can capture nothing and work from
        // constants and the position they are handed.
        void (*send)(const CharCliMapPos&);
        std::vector<CharCliViewCall> calls; // empty: nothing reaches the view
    };
    // Fields left out at the end of an expected record are zero and are compared too. The row
    // "168" therefore also demands c = 0, d = 0 and no coordinates.
    const Case cases[] = {
        {"168",
         [](const CharCliMapPos&) { CharCliAgentPlayEffectFile(RELAY_CHAR, 9000); },
         {{CharCliView::PlayFile, RELAY_CHAR, 9000, 4}}},
        {"163 character",
         [](const CharCliMapPos& p) { CharCliAgentEffect(RELAY_CHAR, p, 2.5f, 7, 8); },
         {{CharCliView::Effect163, RELAY_CHAR, 3, 7, 8, 0, 10.5f, -4.0f, 2.5f}}},
        {"163 gadget",
         [](const CharCliMapPos& p) { CharCliAgentEffect(RELAY_GADGET, p, 2.5f, 7, 8); },
         {{CharCliView::GadgetEffect163, RELAY_GADGET, 3, 7, 8, 0, 10.5f, -4.0f, 2.5f}}},
        {"163 unknown",
         [](const CharCliMapPos& p) { CharCliAgentEffect(RELAY_UNKNOWN, p, 2.5f, 7, 8); },
         {}},
        {"166 character",
         [](const CharCliMapPos&) { CharCliAgentAnimate(RELAY_CHAR, 1, 2); },
         {{CharCliView::Animate166, RELAY_CHAR, 1, 2}}},
        {"166 gadget",
         [](const CharCliMapPos&) { CharCliAgentAnimate(RELAY_GADGET, 1, 2); },
         {{CharCliView::GadgetAnimate166, RELAY_GADGET, 1, 2}}},
        {"166 unknown", [](const CharCliMapPos&) { CharCliAgentAnimate(RELAY_UNKNOWN, 1, 2); }, {}},
        {"53",
         [](const CharCliMapPos&) { CharCliAgentViewMsg53(RELAY_CHAR, 0.25f, 0.5f); },
         {{CharCliView::Msg53, RELAY_CHAR, 0, 0, 0, 0, 0.25f, 0.5f}}},
        {"53 without a display",
         [](const CharCliMapPos&) { CharCliAgentViewMsg53(RELAY_GADGET, 0.25f, 0.5f); },
         {}},
        {"71",
         [](const CharCliMapPos&) { CharCliAgentViewMsg71(RELAY_CHAR, 5); },
         {{CharCliView::Msg71, RELAY_CHAR, 5}}},
        {"91 not the controlled agent",
         [](const CharCliMapPos&) { CharCliControlledSetViewMsg(RELAY_CHAR, 13, 6); },
         {}},
        {"135",
         [](const CharCliMapPos&) { CharCliAgentViewMsg135(2); },
         {{CharCliView::Msg135, 2}}},
        {"136",
         [](const CharCliMapPos& p) { CharCliAgentViewMsg136(2, p, 7, 8); },
         {{CharCliView::Msg136, 2, 3, 7, 8, 0, 10.5f, -4.0f}}},
        {"160",
         [](const CharCliMapPos& p) { CharCliAgentViewMsg160(p, RELAY_CHAR, 1, 2, 3); },
         {{CharCliView::Msg160, RELAY_CHAR, 3, 1, 2, 3, 10.5f, -4.0f}}},
        {"165",
         [](const CharCliMapPos&) { CharCliAgentViewMsg165(RELAY_CHAR, 4, 9); },
         {{CharCliView::SetClassBytes, RELAY_CHAR, 4, 9}}},
        {"189",
         [](const CharCliMapPos&) { CharCliAgentRefreshAppearance(RELAY_CHAR); },
         {{CharCliView::RefreshAppearance, RELAY_CHAR}}},
        {"189 agent 0", [](const CharCliMapPos&) { CharCliAgentRefreshAppearance(0); }, {}},
    };
    for (const Case& c : cases) {
        s_relayCalls.clear();
        c.send(at);
        // This has to be an ASSERT: with fewer recorded calls than expected, the loop below would
        // index past the end of the list.
        ASSERT_EQ(s_relayCalls.size(), c.calls.size()) << c.name;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            const CharCliViewCall& got = s_relayCalls[i];
            const CharCliViewCall& want = c.calls[i];
            // The fields are compared one by one so that a failure names the slot as well as the
            // case. The values pointer is not compared.
            EXPECT_EQ(got.call, want.call) << c.name;
            EXPECT_EQ(got.agent, want.agent) << c.name;
            EXPECT_EQ(got.a, want.a) << c.name;
            EXPECT_EQ(got.b, want.b) << c.name;
            EXPECT_EQ(got.c, want.c) << c.name;
            EXPECT_EQ(got.d, want.d) << c.name;
            EXPECT_EQ(got.x, want.x) << c.name;
            EXPECT_EQ(got.y, want.y) << c.name;
            EXPECT_EQ(got.z, want.z) << c.name;
        }
    }
    // The row "189" refreshes a character's appearance, which would broadcast if that character
    // were the controlled one.
    EXPECT_TRUE(s_relayEvents.empty()) << "no agent here is the controlled one";
}

} // namespace

// Positional sounds outlive their message: each is kept until the client resets.
TEST_F(CharCliRelays, PositionalSoundsAreKeptUntilTheReset) {
    CharCliPlaySound3d({10, 20, 0}, 0x1234);
    CharCliPlaySound3d({-5, 7, 1}, 0x1235);
    // An ASSERT, since the later count and reset checks mean nothing unless both sounds were
    // stored.
    ASSERT_EQ(CharCliCtx().sounds.size(), 2u) << "a handle per sound, even without a device";
    for (HandleRec* sound : CharCliCtx().sounds)
        EXPECT_TRUE(sound);
    // File ids no archive path can hold come from the server too: nothing plays.
    CharCliPlaySound3d({1, 2, 0}, 0);
    // Together with the 0 above, this tries the nearest id on either side of the accepted range of
    // 1 to FILE_ID_MAX.
    CharCliPlaySound3d({1, 2, 0}, FILE_ID_MAX + 1);
    EXPECT_EQ(CharCliCtx().sounds.size(), 2u);
    CharCliReset();
    EXPECT_TRUE(CharCliCtx().sounds.empty());
}

TEST_F(CharCliRelays, EffectFilesThatNameNoFileAreIgnored) {
    // Both list elements must have the same type for the loop to compile, hence 0u beside the
    // unsigned limit.
    for (uint32_t fileId : {0u, FILE_ID_MAX + 1})
        CharCliAgentPlayEffectFile(RELAY_CHAR, fileId);
    EXPECT_TRUE(s_relayCalls.empty()) << "no path is made of the id";
}
