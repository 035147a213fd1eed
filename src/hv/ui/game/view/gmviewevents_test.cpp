/*
 * Feeds events straight into the game view's routing and checks what comes out: calls to the
 * neighbours, child frames of the view, state flags, posted texts and log lines. FAKE_ENV takes
 * the place of the camera, agent view, clients and output; its getters answer from the shared
 * World behind W(), and its actions write themselves as text into the absent-call log. The fixture
 * resets World, the view state and that log before each test and makes a real view frame, m_view.
 * A test usually fills W(), calls Send or SendValue, then compares Take() with the expected calls
 * in their order.
 */
#include "hv/ui/game/view/gmviewevents.h"
#include "hv/ui/game/view/gmviewinputint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frrelation.h"
#include "engine/frame/frtest.h"
#include "engine/gr/img/imgapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/comm/commtest.h"
#include "hv/friend/friendapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/camera/gmwalk.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmperson.h"
#include "hv/ui/game/dialog/gmanim.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/uiframequeue.h"
#include "hv/ui/uimarkup.h"

namespace {

// The neighbours as the tests set them up; every call is written to the absent-call log.
struct World {
    bool observer = false;
    bool gameMaster = false;
    uint32_t mapKind = MISSION_MAP_OUTPOST;
    // Keyed by the word index that missionWord receives. A word a test did not set reads as 0,
    // which is also what the real call gives without a mission, so an empty map stands for no
    // special mission.
    std::map<unsigned, uint32_t> missionWords;
    uint32_t ownPlayer = 1;
    uint32_t controlled = 10;
    std::u16string ownName = u"Me";
    // A missing player reads as agent 0, the value that means the player has no agent.
    std::map<uint32_t, uint32_t> playerAgents; // player -> agent
    // Each record needs eight words, as the environment's contract says, because the routing gets
    // a bare pointer without a length.
    std::map<uint32_t, std::vector<uint32_t>> playerRecords;
    std::set<uint32_t> valid; // agents with a live view
    // Each entry must hold three floats: the fake reads indices 0 to 2 without checking the size.
    std::map<uint32_t, std::vector<float>> positions;
    std::map<uint32_t, uint32_t> agentPlayers; // agent -> player
    std::map<uint32_t, uint32_t> allegiances;
    uint32_t focus = 0;
    uint32_t target = 0;
    std::map<uint32_t, std::u16string> questNames;
    std::map<uint32_t, std::u16string> searchNames;
    std::map<uint32_t, uint32_t> skillNames;
    std::map<uint32_t, uint32_t> featureCounts; // by kind
    // Read by the prefFlag call. Sending a preference event does not change this map, so a handler
    // that asks for the preference again sees the value set here and not the one in the event's
    // record.
    std::map<unsigned, uint32_t> prefFlags;
    bool postAvailable = true;
    // Channel and text of each post. The text is copied, so it can be compared after the sender's
    // coded string is gone.
    std::vector<std::pair<uint32_t, std::u16string>> posts;
    std::vector<uint32_t> broadcasts;
    std::vector<uint32_t> broadcastChannels; // of UI_MSG_CHAR_CHAT_AGENT
    std::vector<std::u16string> chatLines;
};

// One world for the whole program, reachable from a plain function because the environment holds
// bare function pointers, whose lambdas can capture nothing. It outlives a test, so SetUp assigns
// a fresh World each time.
World& W() {
    static World s_world;
    return s_world;
}

// Writes into the same list that Take() reads and SetUp clears. Expected lists must match these
// strings character for character, including the space after each comma.
void Call(const std::string& call) {
    GmAbsentRecord(call);
}

// Six significant digits with trailing zeros dropped, so float rounding noise does not reach the
// comparison: 3 - 1.6 prints as 1.4, and 4 as just 4. Two values that differ only past the sixth
// digit look equal to the tests.
std::string N(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Always decimal, so flag masks and sound ids appear in decimal in the expected calls even where
// the test writes them in hexadecimal.
std::string U(uint32_t value) {
    return std::to_string(value);
}

// The initialisers must follow the member order of GmViewEventEnv, as designated initialisers
// require; a member left out would be a null pointer that the routing would call. Getters answer
// silently, except camGetView, while calls with an effect are logged, so an expected list holds
// effects and not the questions asked on the way.
const GmViewEventEnv FAKE_ENV = {
    .camSetAgent = [](uint32_t agent) { Call("camSetAgent(" + U(agent) + ")"); },
    .camSetMarker = [](uint32_t marker) { Call("camSetMarker(" + U(marker) + ")"); },
    .camOnAgentRemoved = [](uint32_t agent) { Call("camOnAgentRemoved(" + U(agent) + ")"); },
    .camAddEffect =
        [](uint32_t skill, uint32_t value, uint32_t key) {
            Call("camAddEffect(" + U(skill) + ", " + U(value) + ", " + U(key) + ")");
        },
    .camRemoveEffect = [](uint32_t key) { Call("camRemoveEffect(" + U(key) + ")"); },
    .camGetView =
        [](float eye[3], float target[3], float* fov) {
            // Gives eye 1, 2, 3 and target 4, 5, 6 with a field of view of 0.5. All the numbers
            // differ, so a swapped vector or component shows up in the result.
            Call("camGetView()");
            for (int i = 0; i < 3; ++i)
                eye[i] = float(i + 1), target[i] = float(i + 4);
            *fov = 0.5f;
        },
    .camSetShake =
        [](float amplitude, float seconds) {
            Call("camSetShake(" + N(amplitude) + ", " + N(seconds) + ")");
        },
    .camStartSplineShake =
        [](float amplitude, float period, float seconds) {
            Call("camStartSplineShake(" + N(amplitude) + ", " + N(period) + ", " + N(seconds) +
                 ")");
        },
    .camSetMode = [](uint32_t request,
                     uint32_t value) { Call("camSetMode(" + U(request) + ", " + U(value) + ")"); },
    .camSetTarget = [](uint32_t agent) { Call("camSetTarget(" + U(agent) + ")"); },
    .camNoteSelectClick = [] { Call("camNoteSelectClick()"); },
    .camSetInvertY = [](bool on) { Call(std::string("camSetInvertY(") + (on ? "1" : "0") + ")"); },
    .avValidate = [](uint32_t agent) -> uint32_t { return W().valid.count(agent); },
    .avGetPosition =
        [](uint32_t agent, float position[3]) {
            // An agent without an entry gives false and a zeroed position, so the caller's array
            // is written in either case.
            const auto found = W().positions.find(agent);
            for (int i = 0; i < 3; ++i)
                position[i] = found == W().positions.end() ? 0 : found->second[i];
            return found != W().positions.end();
        },
    .avGetFocusAgent = [] { return W().focus; },
    .avGetTarget = [] { return W().target; },
    .avCharGetPlayerId = [](uint32_t agent) -> uint32_t { return W().agentPlayers[agent]; },
    .avCharGetAllegiance = [](uint32_t agent) -> uint32_t { return W().allegiances[agent]; },
    .avSetTarget = [](uint32_t agent) { Call("avSetTarget(" + U(agent) + ")"); },
    .avSetHoverAgent = [](uint32_t agent) { Call("avSetHoverAgent(" + U(agent) + ")"); },
    .avHideInterfaceBegin = [] { Call("avHideInterfaceBegin()"); },
    .avHideInterfaceEnd = [] { Call("avHideInterfaceEnd()"); },
    .avSetNearLabelFilter = [](uint32_t mask) { Call("avSetNearLabelFilter(" + U(mask) + ")"); },
    .avSetAutoTargetPrimary =
        [](bool on) { Call(std::string("avSetAutoTargetPrimary(") + (on ? "1" : "0") + ")"); },
    .avSetAutoTargetNearest =
        [](bool on) { Call(std::string("avSetAutoTargetNearest(") + (on ? "1" : "0") + ")"); },
    .avSetManagerOption = [](uint32_t value) { Call("avSetManagerOption(" + U(value) + ")"); },
    .mapKind = [] { return W().mapKind; },
    .missionWord = [](unsigned word) -> uint32_t { return W().missionWords[word]; },
    .isObserver = [] { return W().observer; },
    .isGameMaster = [] { return W().gameMaster; },
    .ownPlayerId = [] { return W().ownPlayer; },
    .controlledAgent = [] { return W().controlled; },
    .ownPlainName = []() -> const char16_t* { return W().ownName.c_str(); },
    .playerGetAgent = [](uint32_t player) -> uint32_t { return W().playerAgents[player]; },
    .playerGetRecord = [](uint32_t player) -> const uint32_t* {
        // Looks up with find rather than the index operator: indexing would add an empty record
        // for an unknown player and the null case could not be tested. The pointer aims into the
        // map's vector and holds only until that entry changes.
        const auto found = W().playerRecords.find(player);
        return found == W().playerRecords.end() ? nullptr : found->second.data();
    },
    .agentGetName = [](uint32_t) -> const char16_t* { return TextEncode(3); },
    .questGetName = [](uint32_t quest) -> const char16_t* {
        // The pointer belongs to the string in the map; it lasts as long as the entry is not
        // changed.
        const auto found = W().questNames.find(quest);
        return found == W().questNames.end() ? nullptr : found->second.c_str();
    },
    .partySearchGetName = [](uint32_t id) -> const char16_t* {
        const auto found = W().searchNames.find(id);
        return found == W().searchNames.end() ? nullptr : found->second.c_str();
    },
    .skillNameText = [](uint32_t skill) -> uint32_t { return W().skillNames[skill]; },
    .featureAvailable = [](uint32_t kind) -> uint32_t { return W().featureCounts[kind]; },
    .featureNameText = [](uint32_t kind) -> uint32_t { return 100 + kind; },
    .prefFlag = [](unsigned pref) -> uint32_t { return W().prefFlags[pref]; },
    .post =
        [](uint32_t channel, const char16_t* coded) {
            // The call log gets only the channel; the text goes to W().posts. A test that cares
            // about the wording has to look there, as Take() cannot tell two texts on one channel
            // apart.
            Call("post(" + U(channel) + ")");
            W().posts.push_back({channel, coded});
        },
    .broadcast =
        [](uint32_t msgId, const void* record) {
            // Only notes the broadcast; no frame receives it. A test that wants real delivery must
            // use FrameBroadcastMsg.
            char text[32];
            std::snprintf(text, sizeof(text), "broadcast(0x%X)", msgId);
            Call(text);
            W().broadcasts.push_back(msgId);
            // The record's type depends on the message id, so it is cast for this one id only. The
            // channel is read at once, since the record belongs to the caller and may be gone
            // after the call.
            if (msgId == UI_MSG_CHAR_CHAT_AGENT)
                W().broadcastChannels.push_back(
                    static_cast<const CharCliChatAgentEvent*>(record)->channel);
        },
    .sendChatLine =
        [](const char16_t* text, uint32_t) {
            // The agent argument is left out of the log; the line itself is kept in W().chatLines.
            Call("sendChatLine()");
            W().chatLines.push_back(text);
        },
    .playSound = [](uint32_t fileId,
                    uint32_t flags) { Call("playSound(" + U(fileId) + ", " + U(flags) + ")"); },
    .postAvailable = [] { return W().postAvailable; },
    .postFadeIn = [](float seconds) { Call("postFadeIn(" + N(seconds) + ")"); },
    .postFadeOut = [](float seconds) { Call("postFadeOut(" + N(seconds) + ")"); },
    .postSetRange = [](float alpha,
                       float zoom) { Call("postSetRange(" + N(alpha) + ", " + N(zoom) + ")"); },
    .postSetTint =
        [](float amount, const uint8_t color[3], float saturation) {
            // The three bytes are printed in the order received, without swapping, so the expected
            // lists show the byte order the routing hands out.
            Call("postSetTint(" + N(amount) + ", " + U(color[0]) + " " + U(color[1]) + " " +
                 U(color[2]) + ", " + N(saturation) + ")");
        },
    .postSetParams =
        [](float amplitude, float frequency, float speed) {
            Call("postSetParams(" + N(amplitude) + ", " + N(frequency) + ", " + N(speed) + ")");
        },
    .labelCreate = [](uint32_t, uint32_t code,
                      const void*) { Call("GmLabelCreate(" + U(code) + ")"); },
    .labelShowMapName = [](uint32_t) { Call("GmLabelShowMapName()"); },
    .labelFadeAll = [] { Call("GmLabelFadeAll()"); },
};

using Calls = std::vector<std::string>;

// The fixture for every test here. Its view frame runs frtest::LogProc, not the game view's own
// procedure, so messages reaching the frame are only recorded; the routing runs when a test calls
// Send.
class GmViewEventsTest : public frtest::FrameTest {
protected:
    // The order matters: the property context is current before the base class sets up its frames,
    // the fake environment is installed before the view is made, and the view exists before the
    // view state names it. TearDown keeps the same nesting the other way round.
    void SetUp() override {
        // Overlays and other windows the events open make textures.
        ImgStartup();
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        frtest::FrameTest::SetUp();
        // The monitor is a dialog, whose close key reads a preference.
        PrefStateReset();
        PrefGetState().initialized = 1;
        // Back to the defaults: an outpost map, own player 1, controlled agent 10 and the name Me,
        // with no mission flags and nobody in view. Tests rely on these without setting them
        // again.
        W() = World();
        // The game interface's context lives while the interface does, as in the program.
        if (!GmContextExists())
            GmContextCreate();
        // The call list is shared by the whole program, so leftovers of an earlier test would
        // otherwise turn up in the first Take().
        GmAbsentCalls().clear();
        GmViewEventsSetEnvForTest(&FAKE_ENV);
        m_view = Make(0, 0, 0, frtest::LogProc);
        // The view state is a single global, not part of the frame. It is replaced whole, so flags
        // and hidden bits of an earlier test are gone, and then pointed at the new view.
        GmViewGetState() = GmViewState{};
        GmViewGetState().frame = m_view;
        // Earlier tests' once-logged lines carry other clocks' times: they would hide ours.
        LogOnceResetForTest();
        // Opened as the last step, so LogLines counts what the test itself causes and not what the
        // setup logs.
        m_log = LogQueueOpen(0);
    }
    // The fake environment and the view state go before the base class takes the frames down; the
    // interface context and the property context go after it, so they still exist while frames are
    // being destroyed.
    void TearDown() override {
        LogQueueClose(m_log);
        GmViewEventsSetEnvForTest(nullptr);
        GmViewGetState() = GmViewState{};
        frtest::FrameTest::TearDown();
        if (GmContextExists())
            GmContextDestroy();
        PrefStateReset();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    // Routes one event to the view as the frame system would; false: not this routing's.
    bool Send(uint32_t msgId, const void* record, void* out = nullptr) {
        FrameMsgHdr hdr = {m_view, msgId, nullptr, 0, 0, 0};
        // Starts as all ones so that the check below proves the routing wrote 0. That check also
        // runs for ids the routing declines, so the result must be cleared even when the return
        // value is false.
        uint32_t result = ~0u;
        const bool ours = GmViewEventsOnMsg(&hdr, record, out, &result);
        EXPECT_EQ(result, 0u);
        return ours;
    }
    // For events whose argument is the number itself, carried in the pointer. The handler casts it
    // back and must not read through it; going through uintptr_t widens the 32 bits without a
    // sign.
    bool SendValue(uint32_t msgId, uint32_t value) {
        return Send(msgId, reinterpret_cast<const void*>(uintptr_t(value)));
    }
    // Returns the calls since the last Take() and empties the list. A test that expects calls it
    // does not care about must still take them, or they appear in its next comparison.
    Calls Take() {
        Calls calls = GmAbsentCalls();
        GmAbsentCalls().clear();
        return calls;
    }
    // Children of the view with the code.
    unsigned Children(uint32_t code) {
        // Adds up a truth value per direct child. A frame on its way out can still be linked to
        // its parent, so frames being destroyed are left out; otherwise a replaced window would
        // count twice right after the replacement.
        unsigned count = 0;
        for (uint32_t child = FrameGetRelation(m_view, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelation(m_view, FRAME_REL_NEXT, child))
            count += FrameGetChildCode(child) == code && !FrameIsDestroying(child);
        return count;
    }
    // Counts by emptying the queue: lines that do not match are thrown away too, so a second call
    // sees only newer lines. Search for one text per batch of events. The wanted text is widened
    // character by character and must be plain ASCII, and the match is case-sensitive.
    unsigned LogLines(const char* containing) {
        unsigned count = 0;
        int severity = 0;
        while (const char16_t* line = LogQueuePop(m_log, &severity)) {
            const std::u16string text(line);
            const std::string wanted(containing);
            count += text.find(std::u16string(wanted.begin(), wanted.end())) != text.npos;
        }
        return count;
    }

    PropContext* m_context = nullptr;
    LogQueue* m_log = nullptr;
    uint32_t m_view = 0;
};

} // namespace

// The subscription: 152 game events, the observer's party event in place of the player's,
// then the four frame broadcasts.
TEST_F(GmViewEventsTest, SubscribesTheGameEventsAndFourBroadcasts) {
    // The observer flag is read while subscribing, so each pass needs its own view. The count
    // stays at 152 in both passes because one event replaces another.
    for (const bool observer : {false, true}) {
        W().observer = observer;
        const uint32_t view = Make(0, 0, 0, frtest::LogProc);
        GmViewSubscribe(view);
        // Drops the messages the view got while being made and subscribed, so only the broadcasts
        // below are counted.
        frtest::T().log.clear();
        // Tries 512 ids, 0x10000000 to 0x100001FF, subscribed or not. The records are null because
        // only delivery is tested: the frame's procedure logs the message and the routing does not
        // run.
        for (uint32_t msgId = 0x10000000; msgId < 0x10000200; ++msgId)
            FrameBroadcastMsg(msgId, nullptr, nullptr);
        const std::vector<uint32_t> heard = frtest::MsgsOf(view);
        EXPECT_EQ(heard.size(), 152u) << "observer " << observer;
        const auto hears = [&heard](uint32_t msgId) {
            return std::find(heard.begin(), heard.end(), msgId) != heard.end();
        };
        EXPECT_EQ(hears(UI_MSG_PARTY_FLAG8), observer);
        EXPECT_EQ(hears(UI_MSG_PARTY_OWN_PARTY), !observer);
        for (uint32_t msgId : {0x10000001u, 0x10000091u, 0x100000A2u, 0x1000019Fu, 0x100001B9u})
            EXPECT_TRUE(hears(msgId)) << std::hex << msgId;
        // Ids inside the range that must stay unsubscribed. The routing does handle 0x10000015
        // when it is sent directly, so hearing it here as well would be wrong.
        for (uint32_t msgId : {0x10000013u, 0x10000015u, 0x10000023u, 0x1000019Cu, 0x100001A2u})
            EXPECT_FALSE(hears(msgId)) << std::hex << msgId;
        FrameDestroy(view);
    }
}

// Subscribed events the view follows no further, with a record of junk, do nothing.
TEST_F(GmViewEventsTest, UnhandledEventsDoNothing) {
    // Values unfit as an agent, index or code: all ones in front, and 0x1000000, which is past the
    // agent range. The events must still return true, as they belong to this routing even though
    // it does nothing with them.
    const uint32_t junk[8] = {0xFFFFFFFF, 7, 0x1000000, 3, 9, 9, 9, 9};
    for (uint32_t msgId : {0x10000091u, 0x10000092u, 0x100000FDu, 0x1000010Au, 0x1000012Bu,
                           0x1000019Fu, 0x100000A2u}) {
        EXPECT_TRUE(Send(msgId, junk)) << std::hex << msgId;
        EXPECT_TRUE(Take().empty()) << std::hex << msgId;
    }
    EXPECT_TRUE(W().posts.empty());
    EXPECT_EQ(FrameGetRelation(m_view, FRAME_REL_FIRST_CHILD, 0), 0u);
}

// The windows' events go on to the other half of the routing.
TEST_F(GmViewEventsTest, WindowEventsAreLeftToTheWindowRouting) {
    const uint32_t junk[8] = {};
    for (uint32_t msgId : {0x10000028u, 0x10000040u, 0x10000048u, 0x100000B3u, 0x10000190u,
                           0x10000191u, 0x10000196u, 0x10000197u, 0x10000169u})
        EXPECT_FALSE(Send(msgId, junk)) << std::hex << msgId;
    EXPECT_TRUE(Take().empty());
}

// Each event with a record: the calls the routing makes.
TEST_F(GmViewEventsTest, EventsMakeTheirCalls) {
    // Agent 10 is both the controlled agent and the focus and stands at the origin. Agent 5 at
    // (300, 400, 0) is 500 away, as the square root of 90000 + 160000, and the point (30, 40) is
    // 50 away. The expected shakes lose 0.0032 of amplitude per unit: 1.6 at 500 and 0.16 at 50.
    // Nothing is set once the result falls below zero.
    W().controlled = 10;
    W().valid = {5, 10};
    W().focus = 10;
    W().positions[5] = {300, 400, 0};
    W().positions[10] = {0, 0, 0};
    const CharCliBuffTarget buff = {77, 3, 99, 0, 0, 0};
    const CharCliBuffEvent ownBuff = {10, &buff}, otherBuff = {5, &buff};
    const float shake[2] = {2.5f, 1}, spline[3] = {1, 2, 3};
    // NaN compares false with everything, so a check that rejects values below or above a limit
    // lets it pass. It has to be caught on purpose before it reaches the camera.
    const float notANumber[2] = {std::nanf(""), 1};
    const CharCliValueTripleEvent nearAgent = {3, 1, 5};            // 500 away: 3 - 1.6
    const CharCliValueTripleEvent farAgent = {1.5f, 1, 5};          // 1.5 - 1.6 < 0
    const CharCliValuePosEvent nearPoint = {2, 0.5f, 30, 40, 0, 0}; // 50 away: 2 - 0.16
    const AvMarkerMsg marker = {12, {}};
    // The senders capture the records above by reference, so those must live until the loop ends.
    // An empty call list is a real expectation: the event must have no effect on any neighbour.
    struct Case {
        const char* what;
        std::function<void()> send;
        Calls calls;
    } cases[] = {
        {"view removed", [&] { SendValue(AV_MSG_CHAR_VIEW_REMOVED, 5); }, {"camOnAgentRemoved(5)"}},
        {"focus", [&] { SendValue(AV_MSG_FOCUS_CHANGED, 7); }, {"camSetAgent(7)"}},
        {"marker", [&] { Send(AV_MSG_MARKER_SHOWN, &marker); }, {"camSetMarker(12)"}},
        {"own buff",
         [&] { Send(UI_MSG_CHAR_BUFF_TARGET_ADD, &ownBuff); },
         {"camAddEffect(77, 3, 99)"}},
        {"another's buff", [&] { Send(UI_MSG_CHAR_BUFF_TARGET_ADD, &otherBuff); }, {}},
        {"buff gone",
         [&] { SendValue(UI_MSG_CHAR_BUFF_TARGET_REMOVE, 99); },
         {"camRemoveEffect(99)"}},
        {"shake", [&] { Send(UI_MSG_CAMERA_EFFECT, shake); }, {"camSetShake(2.5, 1)"}},
        {"a shake that is not a number", [&] { Send(UI_MSG_CAMERA_EFFECT, notANumber); }, {}},
        {"spline shake",
         [&] { Send(UI_MSG_CAMERA_EFFECT_2, spline); },
         {"camStartSplineShake(1, 2, 3)"}},
        {"shake near an agent",
         [&] { Send(UI_MSG_CHAR_VALUE_TRIPLE, &nearAgent); },
         {"camSetShake(1.4, 1)"}},
        {"shake too far", [&] { Send(UI_MSG_CHAR_VALUE_TRIPLE, &farAgent); }, {}},
        {"shake near a point",
         [&] { Send(UI_MSG_CHAR_VALUE_POS, &nearPoint); },
         {"camSetShake(1.84, 0.5)"}},
        {"focus begins",
         [&] { Send(GM_EVENT_CAMERA_FOCUS_BEGIN, nullptr); },
         {"camSetMode(1, 1)", "postSetTint(0.4, 0 0 0, 1)", "postFadeIn(4)",
          "playSound(265625, 65)"}},
        {"focus ends",
         [&] { Send(AV_MSG_FOCUS_RISEN, nullptr); },
         {"camSetMode(1, 0)", "postFadeOut(1)", "playSound(265626, 65)"}},
        {"hero activated without attributes to remind of",
         [&] {
             const CharCliHero hero = {3, 20, 0, 0, {}, 0};
             Send(UI_MSG_CHAR_HERO_ACTIVATE, &hero);
         },
         {}},
    };
    for (const Case& c : cases) {
        c.send();
        EXPECT_EQ(Take(), c.calls) << c.what;
    }
}

// Points put into or taken from an attribute open or close the character's attribute group in
// the skill lists' memory.
TEST_F(GmViewEventsTest, AttributeEventsReachTheSkillListMemory) {
    constexpr uint32_t ME = 10, ATTRIBUTE = 6;
    SkillListContextStartup();
    // Makes agent 10 the own character: player 1 owns the agent, and the mission context names
    // player 1 as the own player. The attribute state is added before an attribute can be set in
    // it.
    CharCliPlayerAdd(1, ME, CharCliAppearance{}, u"Me");
    MissionCliGetContext()->playerId = 1;
    CharCliAttribStateAdd(ME, 0, 0);
    CharCliAttribSet(ME, ATTRIBUTE, 1, 1);
    // The event carries the attribute looked up after the set above, so the record must be built
    // in this order.
    const CharCliAttribEvent attrib = {ME, CharCliAgentGetAttribute(ME, ATTRIBUTE)};
    Send(UI_MSG_CHAR_ATTRIB, &attrib);
    EXPECT_EQ(SkillListContextIsExpanded(ME, SKILL_LIST_ATTRIBUTE_KIND, 0, ATTRIBUTE), 1u);
    // The points are taken away in the client first and the event is sent afterwards, the same
    // order as for adding them.
    CharCliAttribSet(ME, ATTRIBUTE, 0, 0);
    const uint32_t removed[2] = {ME, ATTRIBUTE};
    Send(UI_MSG_CHAR_ATTRIB_REMOVED, removed);
    EXPECT_EQ(SkillListContextIsExpanded(ME, SKILL_LIST_ATTRIBUTE_KIND, 0, ATTRIBUTE), 0u);
    Take();
    // Undone in the reverse order of the setup: attribute state, own player, player, then the
    // skill lists' memory.
    CharCliAttribStateRemove(ME);
    MissionCliGetContext()->playerId = 0;
    CharCliPlayerRemove(1);
    SkillListContextShutdown();
}

// Events that steer keyboard walking: the controlled player, the end of a camera focus and a
// stop beside a vendor, and preference 66's double taps.
TEST_F(GmViewEventsTest, EventsDriveKeyboardWalking) {
    SendValue(UI_MSG_CHAR_CONTROLLED, 4);
    EXPECT_EQ(GmWalkGetPlayerId(), 4u);
    uint32_t handled = 0;
    // Autorun must really be on before the focus ends, hence the assertion below; otherwise the
    // later check that it is off would prove nothing.
    GmWalkKeyDown(GM_WALK_AUTORUN, &handled);
    ASSERT_TRUE(GmWalkIsAutorun());
    Send(AV_MSG_FOCUS_RISEN, nullptr);
    EXPECT_FALSE(GmWalkIsAutorun()) << "the focus's end left autorun on";
    W().target = 0;
    Send(UI_MSG_CHAR_STOPPED, nullptr);
    EXPECT_TRUE(GmWalkIsExternal()) << "walking was not suspended beside the vendor";
    const uint32_t taps[2] = {66, 1};
    Send(PREF_MSG_FLAG_CHANGED, taps);
    EXPECT_TRUE(GmWalkIsDoubleTap());
    Take();
    // Walking state is kept outside the view and outside World, so the test switches it off
    // instead of leaving it to the next one.
    GmWalkDisable();
}

// Events a window of the view takes over: the name texts, the district selector, labels.
TEST_F(GmViewEventsTest, EventsForwardedToTheirWindows) {
    // The child's code is built from agent 8, and the records below start with 8. That first word
    // is how the routing finds the window, so the two must agree.
    const uint32_t name = Make(m_view, 0, GmViewRangeCode(GM_CONTROL_RANGE_NAME, 8));
    const uint32_t district = Make(m_view, 0, GM_CONTROL_DISTRICT);
    // The third word differs only in bit 31. Both records are sent, and one message arriving shows
    // that the bit decides the forwarding.
    const uint32_t status[3] = {8, 0, 0x80000001}, quiet[3] = {8, 0, 1};
    Send(AV_MSG_STATUS_CHANGED, status);
    Send(AV_MSG_STATUS_CHANGED, quiet);
    EXPECT_EQ(frtest::MsgsOf(name, {AV_MSG_STATUS_CHANGED}).size(), 1u) << "bit 31 only";
    // Sixteen words with only the agent filled in. The window does not get this event under its
    // own id: the routing turns it into GM_EVENT_NAME_REFRESH.
    const uint32_t label[16] = {8};
    Send(AV_MSG_LABEL_CHANGED, label);
    EXPECT_EQ(frtest::MsgsOf(name, {GM_EVENT_NAME_REFRESH}).size(), 1u);
    const uint32_t districtRecord[4] = {1, 2, 3, 4};
    Send(UI_MSG_MISSION_DISTRICT, districtRecord);
    EXPECT_EQ(frtest::MsgsOf(district, {70}).size(), 1u);

    const uint32_t notice[4] = {};
    Send(UI_MSG_MISSION_NOTICE, notice);
    EXPECT_EQ(Take(), Calls{"GmLabelCreate(0)"});
    Send(UI_MSG_GUILD_JOINED, nullptr);
    EXPECT_TRUE(Take().empty()) << "labels were not suppressed";
    // Guild events bring back the map name only while labels are suppressed, and doing so clears
    // the flag. Without the flag nothing happens, and GM_VIEW_STARTED_HIDDEN blocks it even when
    // the flag is set.
    GmViewGetState().flags = GM_VIEW_LABELS_SUPPRESSED;
    Send(UI_MSG_GUILD_LEFT, nullptr);
    EXPECT_EQ(Take(), Calls{"GmLabelShowMapName()"});
    EXPECT_EQ(GmViewGetState().flags, 0u);
    GmViewGetState().flags = GM_VIEW_LABELS_SUPPRESSED | GM_VIEW_STARTED_HIDDEN;
    Send(UI_MSG_GUILD_LEFT, nullptr);
    EXPECT_TRUE(Take().empty()) << "not while the interface started hidden";

    // The query hands over pointers to fill, in the order eye, field of view, target, while
    // camGetView takes eye, target, field of view. The fake's distinct numbers would expose a
    // mix-up: eye[2] must be 3 and target[0] must be 4.
    float eye[3] = {}, target[3] = {}, fov = 0;
    const CineCliCameraQuery query = {eye, &fov, target};
    Send(UI_MSG_CINEMATIC_GET_CAMERA, &query);
    EXPECT_EQ(eye[2], 3);
    EXPECT_EQ(target[0], 4);
    EXPECT_EQ(fov, 0.5f);
}

// Each event is a pair of preference and value. Preferences 21 and 23 are kept inverted, so value
// 0 sets the flag and 1 clears it, while 89 and 90 are stored directly. For 59 the expected mask
// is 1028 although the value is 1: the filter asks prefFlag again, which is 0 here, and the map is
// an outpost.
TEST_F(GmViewEventsTest, FlagPreferencesSetTheViewAndItsNeighbours) {
    struct Case {
        uint32_t pref, value;
        Calls calls;
        uint32_t flagsSet, flagsClear;
    } cases[] = {
        {17, 6, {"avSetManagerOption(6)"}, 0, 0},
        {21, 0, {}, GM_VIEW_PREF_21_OFF, 0},
        {21, 1, {}, 0, GM_VIEW_PREF_21_OFF},
        {22, 1, {"camSetInvertY(1)"}, 0, 0},
        {23, 0, {}, GM_VIEW_PREF_23_OFF, 0},
        {57, 1, {"avSetAutoTargetPrimary(1)"}, 0, 0},
        {58, 0, {"avSetAutoTargetNearest(0)"}, 0, 0},
        {59, 1, {"avSetNearLabelFilter(1028)"}, 0, 0},
        {66, 1, {}, 0, 0},
        {89, 1, {}, GM_VIEW_ALLY_NAMES, 0},
        {90, 0, {}, 0, GM_VIEW_ENEMY_NAMES},
        {91, 1, {}, 0, 0},
    };
    for (const Case& c : cases) {
        // Starts with the flag the row expects to be cleared, or with none, and compares the whole
        // word afterwards. A handler that touches an unrelated flag fails as well.
        GmViewGetState().flags = c.flagsClear;
        const uint32_t record[2] = {c.pref, c.value};
        EXPECT_TRUE(Send(PREF_MSG_FLAG_CHANGED, record));
        EXPECT_EQ(Take(), c.calls) << "preference " << c.pref;
        EXPECT_EQ(GmViewGetState().flags, c.flagsSet) << "preference " << c.pref;
    }
}

// The wide mask needs three things together: preference 59, a game map and bit 0x40000 in mission
// word 4. The first three rows each lack exactly one of them and fall back to 1028. An observer
// gets the wide mask without bit 0x2000000.
TEST_F(GmViewEventsTest, NearFilterFollowsScriptedGameMaps) {
    struct Case {
        bool pref;
        uint32_t mapKind, flags;
        bool observer;
        uint32_t mask;
    } cases[] = {
        {false, MISSION_MAP_GAME, 0x40000, false, 1028},
        {true, MISSION_MAP_OUTPOST, 0x40000, false, 1028},
        {true, MISSION_MAP_GAME, 0, false, 1028},
        {true, MISSION_MAP_GAME, 0x40000, false, 0xA00249F},
        {true, MISSION_MAP_GAME, 0x40000, true, 0x800249F},
    };
    for (const Case& c : cases) {
        W().prefFlags[59] = c.pref;
        W().mapKind = c.mapKind;
        W().missionWords[4] = c.flags;
        W().observer = c.observer;
        GmViewApplyNearFilter();
        EXPECT_EQ(Take(), Calls{"avSetNearLabelFilter(" + U(c.mask) + ")"});
    }
}

// Presets by kind and strength: the first kind scales by the strength, the others by its
// square; the colour goes out as blue, green, red.
TEST_F(GmViewEventsTest, PostPresetsByKindAndStrength) {
    // Kind 3 at 0.5 scales by 0.25: from its full values 0.6, 1.01, 1 and 0.01 come 0.15, 1.0025,
    // 0.25 and 0.0025, while frequency and speed stay as they are. Kind 8 at 2 scales by 4, so a
    // strength above 1 is not cut off. Strength 0 only fades out, and kind 9, equal to
    // GM_POST_PRESETS, is the first one past the end.
    struct Case {
        uint32_t kind;
        float strength;
        Calls calls;
    } cases[] = {
        {0,
         0.5f,
         {"postSetRange(0.3, 1.005)", "postSetTint(0.375, 255 92 0, 1)",
          "postSetParams(0.0075, 3.4, 2)", "postFadeIn(1)"}},
        {3,
         0.5f,
         {"postSetRange(0.15, 1.0025)", "postSetTint(0.25, 252 120 120, 1)",
          "postSetParams(0.0025, 1.7575, 0.5)", "postFadeIn(1)"}},
        {5,
         1,
         {"postSetRange(0.9, 1.04)", "postSetTint(0, 255 255 255, 1)",
          "postSetParams(0.04, 0.75757, 1)", "postFadeIn(1)"}},
        {8,
         2,
         {"postSetRange(2.4, 1.04)", "postSetTint(4, 252 120 120, 1)",
          "postSetParams(0.04, 0.75757, 0.5)", "postFadeIn(1)"}},
        {4, 0, {"postFadeOut(1)"}},
        {9, 1, {}},
    };
    for (const Case& c : cases) {
        const CharCliProgressEvent event = {c.kind, c.strength};
        EXPECT_TRUE(Send(UI_MSG_CHAR_PROGRESS, &event));
        EXPECT_EQ(Take(), c.calls) << "kind " << c.kind << " strength " << c.strength;
    }
    // Kind 2 is a valid preset, so only the missing post-processing can be the reason that no call
    // is made.
    W().postAvailable = false;
    const CharCliProgressEvent event = {2, 1};
    Send(UI_MSG_CHAR_PROGRESS, &event);
    EXPECT_TRUE(Take().empty()) << "without post-processing nothing is set";
}

// The game master's preset key applies each row at full strength and fades the effect out
// after the last.
TEST_F(GmViewEventsTest, ThePresetKeyAppliesRowsAtFullStrength) {
    // The key's handler goes through the same environment, so the fakes catch it too. It takes a
    // row index, and -1 stands for the step after the last row.
    GmViewInputWorld().postPreset(3);
    EXPECT_EQ(Take(), (Calls{"postSetRange(0.6, 1.01)", "postSetTint(1, 252 120 120, 1)",
                             "postSetParams(0.01, 1.7575, 0.5)", "postFadeIn(1)"}));
    GmViewInputWorld().postPreset(-1);
    EXPECT_EQ(Take(), (Calls{"postFadeOut(1)"}));
}

// Hiding the interface stops monologues and walking; showing it brings them back and makes
// the labels once.
TEST_F(GmViewEventsTest, HidingAndShowingTheInterface) {
    // Two flags to tell apart: beginning to hide must drop the raised score flag but keep the
    // hidden start, which the first showing needs in order to bring up the map name.
    GmViewGetState().flags = GM_VIEW_SCORE_RAISED | GM_VIEW_STARTED_HIDDEN;
    // Needed for the broadcasts below, since Send does not depend on subscriptions. Hiding is
    // expected to take the speech subscription away and showing to put it back.
    GmViewSubscribe(m_view);
    uint32_t handled = 0;
    GmWalkKeyDown(GM_WALK_AUTORUN, &handled);
    Send(UI_MSG_CINEMATIC_BEGIN, nullptr);
    EXPECT_EQ(Take(), (Calls{"camSetMode(0, 1)", "avHideInterfaceBegin()", "GmLabelFadeAll()"}));
    EXPECT_FALSE(GmWalkIsAutorun()) << "autorun outlived the hidden interface";
    EXPECT_EQ(GmViewGetState().flags, uint32_t(GM_VIEW_STARTED_HIDDEN));

    W().valid = {5};
    const CharCliSpeechEvent speech = {5, TextEncode(9), {3000, 0}};
    frtest::T().log.clear();
    // Broadcast instead of Send, because Send hands the event to the routing directly and would
    // bypass the subscription under test.
    FrameBroadcastMsg(UI_MSG_CHAR_SPEECH, &speech, nullptr);
    EXPECT_TRUE(frtest::MsgsOf(m_view, {UI_MSG_CHAR_SPEECH}).empty())
        << "no monologue while the interface is hidden";

    Send(UI_MSG_CINEMATIC_END, nullptr);
    EXPECT_EQ(Take(), (Calls{"camSetMode(0, 0)", "avHideInterfaceEnd()", "GmLabelShowMapName()"}));
    EXPECT_EQ(GmViewGetState().flags, uint32_t(GM_VIEW_LABELS_MADE));
    FrameBroadcastMsg(UI_MSG_CHAR_SPEECH, &speech, nullptr);
    EXPECT_EQ(frtest::MsgsOf(m_view, {UI_MSG_CHAR_SPEECH}).size(), 1u);

    // A second round, now starting from GM_VIEW_LABELS_MADE without the hidden start. The first
    // list of calls is thrown away, as it was checked above.
    Send(UI_MSG_CINEMATIC_BEGIN, nullptr);
    Take();
    Send(UI_MSG_CINEMATIC_END, nullptr);
    EXPECT_EQ(Take(), (Calls{"camSetMode(0, 0)", "avHideInterfaceEnd()"}))
        << "labels are made once; the map name only after a hidden start";
}

// Floating texts, monologues, names and advertisements live in their ranges above the agent.
TEST_F(GmViewEventsTest, AgentTextsLiveInTheirRanges) {
    const uint32_t agent = 42;
    const uint32_t floater = GmViewRangeCode(GM_CONTROL_RANGE_FLOATER, agent);
    const uint32_t monolog = GmViewRangeCode(GM_CONTROL_RANGE_MONOLOG, agent);
    const uint32_t name = GmViewRangeCode(GM_CONTROL_RANGE_NAME, agent);
    // The three kinds of floater share one code, so siblings with the same code are normal here.
    // One removal event must therefore destroy every match and not just the first child found.
    const AvTextMsg text = {agent, 0, TextEncode(9), 0, 0, 0};
    const AvNumberMsg number = {agent, 5, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
    AvFloatTextMsg floatText = {};
    floatText.agent = agent;
    Send(AV_MSG_TEXT, &text);
    Send(AV_MSG_NUMBER, &number);
    Send(AV_MSG_FLOAT_TEXT, &floatText);
    EXPECT_EQ(Children(floater), 3u);
    SendValue(GM_EVENT_NUMBER_REMOVED, agent);
    EXPECT_EQ(Children(floater), 0u) << "every floater of the agent goes";

    const CharCliSpeechEvent speech = {agent, TextEncode(9), {3000, 0}};
    Send(UI_MSG_CHAR_SPEECH, &speech);
    Send(UI_MSG_CHAR_SPEECH, &speech);
    EXPECT_EQ(Children(monolog), 1u) << "a new monologue replaces the old";
    SendValue(GM_EVENT_SPEECH_REMOVED, agent);
    EXPECT_EQ(Children(monolog), 0u);

    const uint32_t label[16] = {agent};
    Send(AV_MSG_LABEL_CREATED, label);
    ASSERT_EQ(Children(name), 1u);
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(m_view, name), 0x100));
    SendValue(AV_MSG_LABEL_REMOVED, agent);
    EXPECT_EQ(Children(name), 0u);

    // A code from the server past its range names no child.
    floatText.agent = 0x1000000;
    // Tries both making and removing. The earlier steps removed every child, so the view must be
    // empty: a code that ran over into a neighbouring range would show up as a stray child.
    Send(AV_MSG_FLOAT_TEXT, &floatText);
    SendValue(AV_MSG_LABEL_REMOVED, 0x1000000);
    EXPECT_EQ(FrameGetRelation(m_view, FRAME_REL_FIRST_CHILD, 0), 0u);
}

// The event names an agent; the routing goes from the agent to its player, then to the player's
// record and agent, and shows the window under the agent's code. The first row passes, and every
// later row breaks one condition, so each condition is shown to be enough to stop the
// advertisement.
TEST_F(GmViewEventsTest, PartyAdvertsOverOtherPlayersInOutposts) {
    const uint32_t player = 7, agent = 70;
    const uint32_t code = GmViewRangeCode(GM_CONTROL_RANGE_PARTY_ADVERT, agent);
    W().playerAgents[player] = agent;
    W().valid = {agent};
    W().agentPlayers[agent] = player;
    // The first word is the player's own id and is compared with the player asked for; the row
    // with 8 in its place gets no advertisement.
    W().playerRecords[player] = {player, 3, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::function<void()> setUp;
        unsigned adverts;
    } cases[] = {
        {"another player in an outpost", [] {}, 1},
        {"the own player", [] { W().ownPlayer = 7; }, 0},
        {"a game map", [] { W().mapKind = MISSION_MAP_GAME; }, 0},
        {"mission type 19", [] { W().missionWords[3] = 19; }, 0},
        {"mission type 13", [] { W().missionWords[3] = 13; }, 0},
        {"world 1", [] { W().missionWords[1] = 1; }, 0},
        {"mission flag 0x10", [] { W().missionWords[4] = 0x10; }, 0},
        {"a record of another player", [] { W().playerRecords[7][0] = 8; }, 0},
        {"no view", [] { W().valid.clear(); }, 0},
    };
    for (const Case& c : cases) {
        // A copy of the whole world, put back after the row, keeps each change to one row. The
        // window is destroyed as well, so a leftover cannot count for the next row.
        const World saved = W();
        c.setUp();
        SendValue(AV_MSG_CHAR_VIEW_CREATED, agent);
        EXPECT_EQ(Children(code), c.adverts) << c.what;
        GmViewDestroyAll(m_view, code);
        W() = saved;
    }
    SendValue(AV_MSG_CHAR_VIEW_CREATED, agent);
    GmViewShowPartyAdvert(m_view, player);
    EXPECT_EQ(Children(code), 1u) << "a new advertisement replaces the old";
}

// The id in the record means different things: an agent for GM_MSG_SELECT_AGENT, a player for
// PT_MSG_GAME_SELECT, where player 9 leads to agent 5. An agent without a view is not targeted,
// but the event still counts as handled.
TEST_F(GmViewEventsTest, SelectionTargetsHoversAndExamines) {
    W().valid = {5};
    W().agentPlayers[5] = 9;
    W().playerAgents[9] = 5;
    struct Case {
        const char* what;
        uint32_t msgId, flags, id;
        Calls calls;
    } cases[] = {
        {"plain", GM_MSG_SELECT_AGENT, 0, 5, {"avSetTarget(5)"}},
        {"by a click",
         GM_MSG_SELECT_AGENT,
         UiMsgGameSelect::FLAG_DUE_TO_CLICK,
         5,
         {"avSetTarget(5)", "camNoteSelectClick()"}},
        {"no view", GM_MSG_SELECT_AGENT, UiMsgGameSelect::FLAG_NO_INTERACT, 6, {}},
        {"by player", PT_MSG_GAME_SELECT, 0, 9, {"avSetTarget(5)"}},
    };
    for (const Case& c : cases) {
        const UiMsgGameSelect select = {c.flags, c.id};
        EXPECT_TRUE(Send(c.msgId, &select));
        EXPECT_EQ(Take(), c.calls) << c.what;
    }

    SendValue(GM_EVENT_HOVER_SUPPLIED, 5);
    EXPECT_EQ(Take(), Calls{"avSetHoverAgent(5)"});
    EXPECT_TRUE(GmViewGetState().flags & GM_VIEW_HOVER_SUPPLIED);
    SendValue(GM_EVENT_HOVER_SUPPLIED, 0);
    EXPECT_FALSE(GmViewGetState().flags & GM_VIEW_HOVER_SUPPLIED);

    // Starts at 7, so reading 0 afterwards proves that the handler wrote the answer through the
    // out pointer and did not merely leave it alone.
    uint32_t suppressed = 7;
    Send(GM_EVENT_ACTIONS_SUPPRESSED, nullptr, &suppressed);
    EXPECT_EQ(suppressed, 0u);
    GmViewGetState().flags |= GM_VIEW_ACTIONS_SUPPRESSED;
    Send(GM_EVENT_ACTIONS_SUPPRESSED, nullptr, &suppressed);
    EXPECT_EQ(suppressed, 1u);

    // A target change with the hover word and the camera word; examine mode for a game master.
    GmViewGetState().flags = GM_VIEW_HOVER_PENDING;
    // Word 0 is the agent. Word 1 makes the pending hover take effect, which uses up
    // GM_VIEW_HOVER_PENDING, and the last word sends the camera its target call.
    const uint32_t changed[6] = {5, 1, 0, 0, 0, 1};
    Send(AV_MSG_SELECTION_CHANGED, changed);
    EXPECT_EQ(Take(), (Calls{"avSetHoverAgent(5)", "camSetTarget(0)"}));
    EXPECT_EQ(GmViewGetState().flags, 0u);
    Send(GM_EVENT_EXAMINE_TOGGLE, nullptr);
    EXPECT_EQ(GmViewGetState().flags, 0u) << "examine mode is the game masters'";
    W().gameMaster = true;
    Send(GM_EVENT_EXAMINE_TOGGLE, nullptr);
    EXPECT_EQ(GmViewGetState().flags, uint32_t(GM_VIEW_EXAMINE));
    ASSERT_EQ(W().posts.size(), 1u);
    EXPECT_EQ(W().posts[0].second,
              std::u16string(TextEncodeParams(8, TEXT_PARAM_STR1, u"Examine mode enabled.", 0)));
    Take();
    // Every word but the agent is zero, so no hover and no camera call is asked for. In examine
    // mode each selection sends its own chat command, even when the same agent is selected again.
    const uint32_t plain[6] = {1234};
    Send(AV_MSG_SELECTION_CHANGED, plain);
    Send(AV_MSG_SELECTION_CHANGED, plain);
    EXPECT_EQ(W().chatLines, (std::vector<std::u16string>{u"/.examine 1234", u"/.examine 1234"}));
}

// An agent's line is shown on channels 1 and 11 but not on 3, and not when its flag is set.
// Scripted means both a game map and bit 0x40000: the first row has only the map and the second
// only the bit, and both still show the line.
TEST_F(GmViewEventsTest, ChatLinesBecomeMonologuesOutsideScriptedGameMaps) {
    W().playerAgents[4] = 40;
    const char16_t* text = TextEncode(9);
    struct Case {
        const char* what;
        uint32_t channel, flag, mapKind, missionFlags;
        unsigned monologues;
    } cases[] = {
        {"all", 1, 0, MISSION_MAP_GAME, 0, 1},
        {"speech", 11, 0, MISSION_MAP_OUTPOST, 0x40000, 1},
        {"team", 3, 0, MISSION_MAP_OUTPOST, 0, 0},
        {"flagged", 1, 1, MISSION_MAP_OUTPOST, 0, 0},
        {"scripted game map", 11, 0, MISSION_MAP_GAME, 0x40000, 0},
    };
    const uint32_t code = GmViewRangeCode(GM_CONTROL_RANGE_MONOLOG, 30);
    for (const Case& c : cases) {
        W().mapKind = c.mapKind;
        W().missionWords[4] = c.missionFlags;
        const CharCliChatAgentEvent event = {30, text, nullptr, c.channel, c.flag};
        Send(UI_MSG_CHAR_CHAT_AGENT, &event);
        EXPECT_EQ(Children(code), c.monologues) << c.what;
        GmViewDestroyAll(m_view, code);
    }
    // The last row left a scripted game map behind. Its mission bit stays set, but on an outpost
    // it blocks nothing.
    W().mapKind = MISSION_MAP_OUTPOST;
    const uint32_t playerCode = GmViewRangeCode(GM_CONTROL_RANGE_MONOLOG, 40);
    // A player's line is also shown on channel 3, unlike an agent's. Player 4 maps to agent 40, so
    // the monologue appears under that agent's code.
    for (uint32_t channel : {1u, 3u, 11u, 7u}) {
        const CharCliChatPlayerEvent event = {4, text, channel};
        Send(UI_MSG_CHAR_CHAT_PLAYER, &event);
        EXPECT_EQ(Children(playerCode), channel == 7 ? 0u : 1u) << "channel " << channel;
        GmViewDestroyAll(m_view, playerCode);
    }
    // Player 5 has no entry and reads as agent 0, for which no monologue may be made.
    const CharCliChatPlayerEvent nobody = {5, text, 1};
    Send(UI_MSG_CHAR_CHAT_PLAYER, &nobody);
    EXPECT_EQ(FrameGetRelation(m_view, FRAME_REL_FIRST_CHILD, 0), 0u) << "no agent, no monologue";
}

// NPC speech goes to its queue; a queue the player hid, or an observer's missing queue, sends
// it to the chat instead.
TEST_F(GmViewEventsTest, NpcSpeechGoesToItsQueueOrToTheChat) {
    const UiFrameQueueParams params = {3};
    // Only the first dialogue queue is made. The last field of a message picks the queue, 1 for
    // this one and 0 for the second, so a message with 0 meets the missing queue.
    const uint32_t first = FrameCreate(m_view, 0, GM_CONTROL_NPC_DIALOGUE_1, UiFrameQueueProc,
                                       reinterpret_cast<uintptr_t>(&params), u"NpcDialogue1");
    ASSERT_NE(first, 0u);
    const CharCliServerMessageEvent toFirst = {12, TextEncode(3), TextEncode(9), 0, 1};
    const CharCliServerMessageEvent toSecond = {12, TextEncode(3), TextEncode(9), 0, 0};
    Send(UI_MSG_CHAR_SERVER_MESSAGE, &toFirst);
    EXPECT_NE(FrameGetChild(first, 12), 0u) << "queued under the speaker's key";
    EXPECT_TRUE(W().broadcasts.empty());

    // Sent twice: both lines must reach the chat on channel 11, while the missing queue is logged
    // a single time.
    Send(UI_MSG_CHAR_SERVER_MESSAGE, &toSecond);
    Send(UI_MSG_CHAR_SERVER_MESSAGE, &toSecond);
    EXPECT_EQ(W().broadcastChannels, (std::vector<uint32_t>{11, 11})) << "no queue: the chat";
    EXPECT_EQ(LogLines("speech queue"), 1u);
    // The queue frame still exists and would accept the line. The hidden bit alone must send the
    // speech to the chat, or the player would lose it.
    GmViewGetState().hiddenBits[GM_CONTROL_NPC_DIALOGUE_1] = 1u << GM_SHOW_CUSTOMIZE;
    Send(UI_MSG_CHAR_SERVER_MESSAGE, &toFirst);
    EXPECT_EQ(W().broadcastChannels, (std::vector<uint32_t>{11, 11, 11})) << "hidden by the player";
}

TEST_F(GmViewEventsTest, HintsQueueOnceAndAnObserverHasNone) {
    // The first word, 31, is the hint's id and becomes the code of its child in the queue. That is
    // how a repeated hint is recognised and how the close event finds the one to remove.
    const CharCliHintEvent hint = {31, TextEncode(9), 0, 1500, 0};
    Send(UI_MSG_HINT, &hint);
    Send(UI_MSG_HINT, &hint);
    EXPECT_EQ(FrameGetRelation(m_view, FRAME_REL_FIRST_CHILD, 0), 0u) << "dropped without a queue";
    EXPECT_EQ(LogLines("hint queue"), 1u);
    const UiFrameQueueParams params = {2};
    const uint32_t queue = FrameCreate(m_view, 0, GM_CONTROL_HINT, UiFrameQueueProc,
                                       reinterpret_cast<uintptr_t>(&params), u"Hint");
    Send(UI_MSG_HINT, &hint);
    Send(UI_MSG_HINT, &hint);
    unsigned queued = 0;
    for (uint32_t child = FrameGetRelation(queue, FRAME_REL_FIRST_CHILD, 0); child;
         child = FrameGetRelation(queue, FRAME_REL_NEXT, child))
        queued += FrameGetChildCode(child) == 31;
    EXPECT_EQ(queued, 1u);
    const uint32_t close[1] = {31};
    Send(UI_MSG_HINT_CLOSE, close);
    // The frame may outlive its place in the queue while it fades, so the test accepts either no
    // frame at all or one marked as no longer queued.
    const uint32_t closed = FrameGetChild(queue, 31);
    EXPECT_TRUE(!closed || FrameGetUserData(closed) == UI_QUEUED_NOT_QUEUED)
        << "the hint leaves its queue (and fades out)";
}

// Mends: what the server sends never reaches an assertion; each drop is logged once.
TEST_F(GmViewEventsTest, ServerDataOutOfRangeIsDroppedAndLoggedOnce) {
    // Kind 0 has a count on purpose: if the unknown feature 132 fell back to kind 0, it would post
    // a text and the check below would fail.
    W().featureCounts[0] = 2;
    const uint32_t feature[3] = {132, 0, 0};
    Send(UI_MSG_ACCOUNT_FEATURE, feature);
    Send(UI_MSG_ACCOUNT_FEATURE, feature);
    EXPECT_TRUE(W().posts.empty());
    EXPECT_EQ(LogLines("account feature"), 1u);

    CommChatWatch chat;
    // The fourth field is the behaviour. 3 is the first value past the known ones and 2 is the
    // last known, sent further down to show that the limit is not too tight.
    const CharCliHero hero = {2, 20, 0, 3, {}, 0};
    Send(UI_MSG_CHAR_HERO_AI_MODE, &hero);
    Send(UI_MSG_CHAR_HERO_AI_MODE, &hero);
    EXPECT_EQ(chat.Latest(11), nullptr);
    EXPECT_EQ(LogLines("behaviour"), 1u);
    const CharCliHero known = {2, 20, 0, 2, {}, 0};
    Send(UI_MSG_CHAR_HERO_AI_MODE, &known);
    EXPECT_NE(chat.Latest(11), nullptr) << "a known behaviour is said";

    // W().searchNames is empty, so the lookup gives null and there is no name to put into the
    // text.
    const uint32_t search[2] = {55, 0};
    Send(UI_MSG_PARTY_SEARCH_REQUEST_IN, search);
    Send(UI_MSG_PARTY_SEARCH_REQUEST_IN, search);
    EXPECT_TRUE(W().posts.empty());
    EXPECT_EQ(LogLines("party-search"), 1u);

    const CharCliProgressEvent preset = {40, 1};
    Send(UI_MSG_CHAR_PROGRESS, &preset);
    EXPECT_EQ(LogLines("preset"), 1u);
    // Covers the whole test: none of the events may touch the fake environment. The accepted hero
    // behaviour does not either, because it is said through the chat that CommChatWatch listens
    // to.
    EXPECT_TRUE(Take().empty());
}

TEST_F(GmViewEventsTest, TextsPostedToTheChat) {
    W().featureCounts[3] = 2;
    W().searchNames[55] = u"<img=1>Leader";
    W().questNames[8] = TextEncode(4);
    W().missionWords[4] = 0x40000;
    W().skillNames[300] = 777;
    // Zeroed first, so the name copied in below without a terminator still ends in one, and the
    // kind starts as 0.
    GuildCliInvitation invitation = {};
    const std::u16string guild = u"<b>Wolves";
    std::copy(guild.begin(), guild.end(), invitation.guildName);
    invitation.tag[0] = u'W';
    // The event's first word is a pointer to the invitation. The same object is changed and sent
    // again later in the test.
    const uintptr_t invite[3] = {uintptr_t(&invitation), 0, 0};
    // A notice already carries coded text, which is posted unchanged.
    const PartyCliCodeEvent notice = {4, TextEncode(6)};
    struct Case {
        const char* what;
        std::function<void()> send;
        uint32_t channel;
        std::function<std::u16string()> expected;
    } cases[] = {
        {"feature 44 counts kind 3",
         [&] {
             const uint32_t record[3] = {44, 0, 0};
             Send(UI_MSG_ACCOUNT_FEATURE, record);
         },
         10,
         [] {
             // Feature 44 leads to kind 3, whose count is 2. The fake names a kind with text 100 +
             // kind, hence the inner text 103.
             return std::u16string(TextEncodeParams(1728, TEXT_PARAM_NUM1, 2u, TEXT_PARAM_CODED1,
                                                    TextEncode(103), 0));
         }},
        {"hero 16 in a scripted mission",
         [&] {
             const CharCliHero hero = {16, 20, 0, 0, {}, 0};
             Send(UI_MSG_CHAR_HERO_ACTIVATE, &hero);
         },
         10,
         [] {
             return std::u16string(
                 TextEncodeParams(82876, TEXT_PARAM_CODED1, TextEncode(82779), 0));
         }},
        {"a guild invitation", [&] { Send(UI_MSG_GUILD_INVITATION_ADD, invite); }, 10,
         [&] {
             return std::u16string(TextEncodeParams(32919, TEXT_PARAM_STR1,
                                                    UiMarkupLiteral(guild.c_str()).c_str(), 0));
         }},
        {"a party notice", [&] { Send(UI_MSG_PARTY_NOTICE, &notice); }, 7,
         [] { return std::u16string(TextEncode(6)); }},
        {"a party-search request",
         [&] {
             const uint32_t record[2] = {55, 0};
             Send(UI_MSG_PARTY_SEARCH_REQUEST_IN, record);
         },
         10,
         [] {
             return std::u16string(TextEncodeParams(57793, TEXT_PARAM_STR1,
                                                    UiMarkupLiteral(u"<img=1>Leader").c_str(), 0));
         }},
    };
    for (const Case& c : cases) {
        W().posts.clear();
        c.send();
        ASSERT_EQ(W().posts.size(), 1u) << c.what;
        EXPECT_EQ(W().posts[0].first, c.channel) << c.what;
        EXPECT_EQ(W().posts[0].second, c.expected()) << c.what;
    }
    EXPECT_NE(UiMarkupLiteral(guild.c_str()), guild) << "the name's markup is quoted";

    // Same record and valid name, only the kind changes, so nothing else can be the reason for the
    // silence.
    invitation.kind = 3;
    W().posts.clear();
    Send(UI_MSG_GUILD_INVITATION_ADD, invite);
    EXPECT_TRUE(W().posts.empty()) << "kinds past 2 post nothing";

    // Quest 8 has a name and 9 has none, so of the two events only the first may broadcast. The
    // list was not cleared before, so this also shows that the posts above broadcast nothing.
    const CharCliQuestEvent quest = {8, {}, 0, 0};
    Send(UI_MSG_CHAR_QUEST_ADDED, &quest);
    const CharCliQuestEvent unnamed = {9, {}, 0, 0};
    Send(UI_MSG_CHAR_QUEST_ADDED, &unnamed);
    EXPECT_EQ(W().broadcasts, std::vector<uint32_t>{GM_EVENT_NOTIFY_TEXT});

    W().broadcasts.clear();
    // Skill 300 has a name text. The loop covers the consecutive ids from
    // GM_EVENT_SKILL_ECHO_FIRST to AV_MSG_SKILL_USED, five in number, and each gives one chat
    // line.
    const uint32_t echo[2] = {20, 300};
    for (uint32_t msgId = GM_EVENT_SKILL_ECHO_FIRST; msgId <= AV_MSG_SKILL_USED; ++msgId)
        Send(msgId, echo);
    // Skill 5000 reads as text id 0, meaning no such skill, so the expected count stays at five.
    const uint32_t unknownSkill[2] = {20, 5000};
    Send(GM_EVENT_SKILL_ECHO_FIRST, unknownSkill);
    EXPECT_EQ(W().broadcasts, std::vector<uint32_t>(5, UI_MSG_CHAT_LINE));
}

// The notices a report left, as "kind character friend member", emptied.
std::vector<std::string> TakeNotices() {
    std::vector<std::string> notices;
    // Empty names still leave their separating spaces: a friend who is no guild member gives a
    // trailing space, as in "offline C F ", and a member who is no friend gives two spaces in the
    // middle, as in "offline G  G". Names are narrowed one character at a time, so they must be
    // ASCII.
    for (const PersonNotice& n : PersonGetNotices()) {
        auto ascii = [](const std::u16string& text) {
            return std::string(text.begin(), text.end());
        };
        notices.push_back(std::string(n.type == PERSON_ONLINE ? "online " : "offline ") +
                          ascii(n.characterName) + " " + ascii(n.friendName) + " " +
                          ascii(n.guildMemberName));
    }
    // The list is shared by the program; without clearing it, each check would also see the
    // notices before it.
    PersonClear();
    return notices;
}

TEST_F(GmViewEventsTest, PeopleComingOnlineAndGoingOffline) {
    using Notices = std::vector<std::string>;
    FriendRecord record = {};
    record.category = FRIEND_CATEGORY_FRIEND;
    record.friendName[0] = u'F';
    record.characterName[0] = u'C';
    // Status 0 is offline. Going from 2 to 0 or from 0 to 1 gives a notice, but a change between
    // two online states, such as 1 to 2, does not. Status 4 is not announced, and neither is
    // anyone outside category 1.
    struct Case {
        uint32_t category, now, before;
        Notices notices;
    } friends[] = {
        {1, 0, 2, {"offline C F "}},
        {1, 1, 0, {"online C F "}},
        {1, 4, 0, {}},
        {1, 2, 1, {}},
        {2, 0, 2, {}},
    };
    // Throws away whatever earlier tests may have left in the shared list.
    TakeNotices();
    for (const Case& c : friends) {
        record.category = c.category;
        record.status = c.now;
        const FriendChangeEvent event = {&record, 1, c.before};
        Send(UI_MSG_FRIEND_CHANGE, &event);
        EXPECT_EQ(TakeNotices(), c.notices) << c.now << " after " << c.before;
    }

    GuildCliMember member = {};
    member.memberName[0] = u'G';
    // The member's new state is in valueC and the old one in the event's third word. Only crossing
    // between 0 and another value counts: 0 to 3 is online, 3 to 0 offline, and 2 to 3 nothing.
    struct Member {
        uint32_t now, before;
        Notices notices;
    } members[] = {
        {0, 3, {"offline G  G"}},
        {3, 0, {"online G  G"}},
        {3, 2, {}},
    };
    for (const Member& m : members) {
        member.valueC = m.now;
        const uintptr_t event[3] = {uintptr_t(&member), 0, m.before};
        Send(UI_MSG_GUILD_MEMBER_UPDATE, event);
        EXPECT_EQ(TakeNotices(), m.notices) << m.now << " after " << m.before;
    }
    // The own character is recognised by name. The change from 3 to 0 gave a notice for this
    // member in the first row, so only the matching name can suppress it now.
    W().ownName = u"G";
    member.valueC = 0;
    const uintptr_t own[3] = {uintptr_t(&member), 0, 3};
    Send(UI_MSG_GUILD_MEMBER_UPDATE, own);
    EXPECT_TRUE(TakeNotices().empty()) << "not for the own character";
}

// The error line's sound asks for a handle that nobody keeps: the real call closes it.
TEST_F(GmViewEventsTest, TheErrorSoundLeavesNoHandleOpen) {
    // The fake sound call opens no handle, so this test needs the real environment.
    GmViewEventsSetEnvForTest(nullptr);
    const CharCliChatLine error = {7, TextEncode(9)};
    uint32_t chunks = 0, before = 0, after = 0;
    // Only the second number is compared; the chunk count is fetched because the call gives both.
    // Counting right before and after the two events leaves out handles opened by the setup.
    HandleGetCounts(&chunks, &before);
    Send(UI_MSG_CHAT_LINE, &error);
    Send(UI_MSG_CHAT_LINE, &error);
    HandleGetCounts(&chunks, &after);
    EXPECT_EQ(after, before) << "each played error sound left its handle open";
}

TEST_F(GmViewEventsTest, WindowsTheRoutingMakes) {
    // Channel 7 is the error line. The second error replaces the first window but plays its sound
    // again, while a line on channel 3 makes no sound.
    const CharCliChatLine error = {7, TextEncode(9)};
    Send(UI_MSG_CHAT_LINE, &error);
    Send(UI_MSG_CHAT_LINE, &error);
    EXPECT_EQ(Children(GM_CONTROL_ERROR_TEXT), 1u) << "one error line at a time";
    EXPECT_EQ(Take(), (Calls{"playSound(230194, 0)", "playSound(230194, 0)"}));
    const CharCliChatLine other = {3, TextEncode(9)};
    Send(UI_MSG_CHAT_LINE, &other);
    EXPECT_TRUE(Take().empty());

    const GmAnimReport report = {5, nullptr, u"walk", u"idle"};
    // Two reports share one monitor, so the second must find the existing window instead of making
    // another.
    Send(GM_EVENT_ANIM_REPORT, &report);
    Send(GM_EVENT_ANIM_REPORT, &report);
    EXPECT_EQ(Children(GM_CONTROL_ANIM_MONITOR), 1u);

    // Skill unlocks: a hero's blurb builds its model on a device this fixture has not.
    const uint32_t hero[4] = {1, 2, 3, 4};
    Send(UI_MSG_SKILL_UNLOCKED, hero);
    Send(UI_MSG_SKILL_UNLOCKED, hero);
    EXPECT_EQ(Children(GM_CONTROL_UNLOCK_BLURB), 1u);
    // The second word is the bit's new state, 0 here. The queue's last child is compared before
    // and after, since a new blurb would be added to that queue.
    const uint32_t bitOff[2] = {5, 0};
    const uint32_t queue = FrameGetChild(m_view, GM_CONTROL_UNLOCK_BLURB);
    const uint32_t before = FrameGetRelation(queue, FRAME_REL_LAST_CHILD, 0);
    Send(UI_MSG_CHAR_MISSION_BIT5, bitOff);
    EXPECT_EQ(FrameGetRelation(queue, FRAME_REL_LAST_CHILD, 0), before)
        << "a mission bit cleared shows no blurb";

    // The record is reused from the unlock events; only the appearance of the overlay window is
    // checked.
    Send(AV_MSG_UNSEEN_DAMAGE, hero);
    EXPECT_EQ(Children(GM_CONTROL_OVERLAY), 1u);
}
