// The cinematic client through the server's end of channel 0, against a recording world and
// a clock the test advances: the life of a cinematic, the time line, the camera, sounds and
// statements, and the messages that arrive without a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "base/rtl/prop.h"
#include "engine/text/textapi.h"
#include "hv/cinematic/cli/cineint.h"
#include "hv/cinematic/cli/cinetestscript.h"
#include "hv/net/cli/netcliproto.h"
#include "net/msg/msgtest.h"

namespace {

using namespace cinetest;

// Only the 60 degree case of the field-of-view test needs it, as PI / 3.
constexpr float PI = std::numbers::pi_v<float>;
// The one agent the recording world accepts as valid in these tests; Play binds TOKEN to it, so an
// AGENT in an expected call came through the token table.
constexpr uint32_t AGENT = 50;
constexpr uint32_t TOKEN = 9;

// What one CineCliUpdateCamera call hands back. It starts zeroed, so a test can read it even after
// a frame with no cinematic.
struct Camera {
    float position[3] = {};
    float lookAt[3] = {};
    float fov = 0;
    uint32_t flags = 0;
};

// Each test drives the client as the server would: messages go in through m_link, Frame moves the
// clock, and the effects are read back from m_rec. Nothing moves in time between two Frame calls,
// so all times in the tests are exact sums of the seconds passed in.
class CineCli : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        // The recorder and the recording world are in place before the channel is registered and
        // the link built, so that no message can arrive before there is something to record it.
        Current() = &m_rec;
        CineCliSetWorldForTest(&RecordingWorld());
        CineCliRegisterChannel();
        unsigned sendCount = 0, recvCount = 0;
        const MsgSendEntry* send = CineCliSendDescs(&sendCount);
        const MsgSendEntry* recv = CineCliRecvDescs(&recvCount);
        m_link =
            std::make_unique<TestMsgLink>(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
        m_rec.validAgents = {AGENT};
    }
    void TearDown() override {
        // The link goes first because it talks through the channel unregistered on the next line.
        // The property context is likewise unset before it is destroyed, so the current context is
        // not left pointing at a dead one.
        m_link.reset();
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        CineCliSetWorldForTest(nullptr);
        Current() = nullptr;
    }
    // A failed ASSERT_TRUE returns from this helper only; the test is marked failed but continues
    // with its next line.
    void Inject(std::initializer_list<uintptr_t> slots) { ASSERT_TRUE(m_link->Inject(slots)); }
    // The script in chunks of at most 1024 bytes, then the empty chunk that builds it.
    void SendScript(const ScriptWriter& writer) {
        const std::vector<uint8_t>& bytes = writer.Bytes();
        // With chunks of 1024, a script of 2500 bytes goes out as 1024, 1024 and 452 bytes before
        // the empty chunk.
        for (size_t at = 0; at < bytes.size(); at += CINE_SCRIPT_CHUNK_BYTES) {
            const size_t count = std::min<size_t>(CINE_SCRIPT_CHUNK_BYTES, bytes.size() - at);
            Inject({CINE_SRV_SCRIPT, count, uintptr_t(bytes.data() + at)});
        }
        Inject({CINE_SRV_SCRIPT, 0, uintptr_t(bytes.data())});
    }
    // Script, the scene's character, cinematic mode and scene 1.
    void Play(const ScriptWriter& writer) {
        // The order matters: character, resume and scene messages are ignored while there is no
        // script, so the script has to be built first. Scene 1 runs last, when the token its
        // statements may name is already registered.
        SendScript(writer);
        Inject({CINE_SRV_CHARACTER, TOKEN, AGENT, uintptr_t(u"Mhenlo")});
        Inject({CINE_SRV_RESUME});
        Inject({CINE_SRV_RUN_SCENE, 1});
    }
    Camera Frame(float seconds) {
        Camera camera;
        // The seconds are the time since the last frame, not a position on the time line: two
        // calls with 0.5 reach 1 second.
        CineCliUpdateCamera(seconds, camera.position, camera.lookAt, &camera.fov, &camera.flags);
        return camera;
    }
    unsigned Count(uint32_t event) const {
        return unsigned(std::count(m_rec.events.begin(), m_rec.events.end(), event));
    }

    PropContext* m_context = nullptr;
    Recorder m_rec;
    std::unique_ptr<TestMsgLink> m_link;
};

TEST_F(CineCli, EndWhenDoneWaitsForTheLastActionAndStopEndsAtTheNextFrame) {
    ScriptWriter writer;
    // Stmt takes code, id, scene and time in milliseconds; the statement's own fields follow. This
    // wait is therefore an action of scene 1, due at 5 seconds.
    writer.Stmt(CINE_STMT_WAIT, 1, 1, 5000).U32(0);
    Play(writer);
    Inject({CINE_SRV_END_WHEN_DONE});
    // Four frames reach 4 seconds and the action is still pending; the fifth reaches exactly 5,
    // which counts as due, and the cinematic ends in that same frame.
    for (int second = 1; second < 5; ++second)
        EXPECT_EQ(Frame(1.0f).flags & CINE_CAMERA_FINISHED, 0u) << "second " << second;
    EXPECT_EQ(Frame(1.0f).flags & CINE_CAMERA_FINISHED, CINE_CAMERA_FINISHED);
    EXPECT_EQ(CineCliIsActive(), 0u);
    EXPECT_EQ(Count(UI_MSG_CINEMATIC_END), 1u);

    // The second run shows that a finished cinematic leaves nothing behind that would end the next
    // one. Its wait is again 5 seconds off, yet the stop message ends it after a frame of 0.01.
    Play(writer);
    Inject({CINE_SRV_STOP});
    EXPECT_EQ(Frame(0.01f).flags & CINE_CAMERA_FINISHED, CINE_CAMERA_FINISHED);
    EXPECT_EQ(Count(UI_MSG_CINEMATIC_END), 2u);
    // Each cinematic switches the download setting on and back off once, hence two pairs for two
    // runs.
    EXPECT_EQ(
        CallsNamed("download"),
        (std::vector<Call>{{"download", 1}, {"download", 0}, {"download", 1}, {"download", 0}}));
}

TEST_F(CineCli, MessagesThatNeedAScriptAreIgnoredWithoutOne) {
    // Every message here acts on a script, so each must be dropped whole: no event broadcast, no
    // call into the world and no cinematic started.
    Inject({CINE_SRV_RUN_SCENE, 1});
    Inject({CINE_SRV_CHARACTER, TOKEN, AGENT, uintptr_t(u"x")});
    Inject({CINE_SRV_RESUME});
    Inject({CINE_SRV_END_WHEN_DONE});
    Inject({CINE_SRV_STOP});
    Inject({CINE_SRV_VALUE, 1, 2});
    EXPECT_EQ(CineCliIsActive(), 0u);
    EXPECT_TRUE(m_rec.events.empty());
    EXPECT_TRUE(m_rec.calls.empty());
    EXPECT_EQ(CineCliRequestSkip(), 0u);
    EXPECT_TRUE(m_rec.sent.empty()) << "no skip request without a cinematic";
    // A frame without a cinematic must be harmless too and must not report a finished one.
    Camera none = Frame(1);
    EXPECT_EQ(none.flags, 0u);
}

TEST_F(CineCli, ACinematicStartedBeforeTheMapWaitsForIt) {
    struct Case {
        const char* name;
        uint32_t startMsg; // 256 starts an empty script, 258 resumes a sent one
        bool mapBeforeTheEnd;
    };
    const Case cases[] = {
        {"256 before the map", CINE_SRV_START, true},
        {"258 before the map", CINE_SRV_RESUME, true},
        {"256 ended before any map", CINE_SRV_START, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder outlives the cases, so the calls are cleared to let the sizes below count
        // one case alone.
        m_rec.calls.clear();
        m_rec.mapCreated = false;
        if (c.startMsg == CINE_SRV_RESUME)
            SendScript(ScriptWriter());
        if (c.startMsg == CINE_SRV_START)
            Inject({CINE_SRV_START, 0});
        else
            Inject({CINE_SRV_RESUME});
        // The cinematic counts as active while it waits; only the switch of the map is put off.
        EXPECT_EQ(CineCliIsActive(), 1u);
        EXPECT_TRUE(CallsNamed("mapBegin").empty()) << "the map was switched before it existed";
        // Still no map, so this frame must leave the switch pending instead of dropping it.
        Frame(0.1f);
        EXPECT_TRUE(CallsNamed("mapBegin").empty());
        if (c.mapBeforeTheEnd) {
            m_rec.mapCreated = true;
            Frame(0.1f);
            EXPECT_EQ(CallsNamed("mapBegin").size(), 1u)
                << "the new map did not join the cinematic";
            // The switch happens once: another frame with the map present must not repeat it.
            Frame(0.1f);
            EXPECT_EQ(CallsNamed("mapBegin").size(), 1u);
        }
        Inject({CINE_SRV_STOP});
        Frame(0.01f);
        EXPECT_EQ(CineCliIsActive(), 0u);
        // The map is switched back only if it was switched in the first place, while avEnd comes
        // in all cases, even when no map ever appeared.
        EXPECT_EQ(CallsNamed("mapEnd").size(), c.mapBeforeTheEnd ? 1u : 0u);
        EXPECT_EQ(CallsNamed("avEnd").size(), 1u);
    }
}

TEST_F(CineCli, ValueAndSkipFollowTheMode) {
    ScriptWriter writer;
    SendScript(writer);
    Inject({CINE_SRV_VALUE, 1, 2}); // a script, but not yet in cinematic mode
    EXPECT_EQ(Count(UI_MSG_CINEMATIC_VALUE), 0u);
    Inject({CINE_SRV_RESUME});
    Inject({CINE_SRV_VALUE, 1, 2});
    EXPECT_EQ(Count(UI_MSG_CINEMATIC_VALUE), 1u);
    // The call returns 0 here as it does without a cinematic, so the return value does not tell
    // whether a request went out; the recorded message does.
    EXPECT_EQ(CineCliRequestSkip(), 0u);
    EXPECT_EQ(m_rec.sent, (std::vector<std::vector<uintptr_t>>{{CINE_CLI_SKIP}}));
}

TEST_F(CineCli, StartDuringACinematicEndsItAndBeginsAnEmptyOne) {
    ScriptWriter writer;
    // Play schedules this fade but no frame runs it, so it is still pending when the start message
    // arrives. Had it survived the change of script, the frame at the end would broadcast it.
    writer.Stmt(CINE_STMT_FADE_CLEAR, 1, 1, 0).U16(500);
    Play(writer);
    m_rec.events.clear();
    Inject({CINE_SRV_START, 1});
    // The old cinematic's end comes before anything of the new one. The camera query follows
    // because the new script captures the game camera before it begins.
    const std::vector<uint32_t> expected = {UI_MSG_CINEMATIC_END, UI_MSG_CINEMATIC_GET_CAMERA,
                                            UI_MSG_CINEMATIC_BEGIN, UI_MSG_CINEMATIC_BEGIN_FLAG};
    EXPECT_EQ(m_rec.events, expected);
    EXPECT_EQ(CineCliIsActive(), 1u);
    // An empty scene table makes the run return at once, before it captures the camera or
    // schedules anything.
    Inject({CINE_SRV_RUN_SCENE, 1}); // the new script has no scenes
    Frame(1);
    EXPECT_EQ(Count(UI_MSG_CINEMATIC_FADE_CLEAR), 0u);
}

TEST_F(CineCli, ResetEndsWithoutTheEventAndForgetsBufferedBytes) {
    ScriptWriter writer;
    writer.Stmt(CINE_STMT_WAIT, 1, 1, 0).U32(0);
    Play(writer);
    m_rec.events.clear();
    m_rec.calls.clear();
    // Unlike a stop message, which waits for the next frame, a reset takes effect inside the call.
    // It undoes the map, the avatars and the download setting but broadcasts no end event.
    CineCliReset();
    EXPECT_EQ(CineCliIsActive(), 0u);
    EXPECT_EQ(Count(UI_MSG_CINEMATIC_END), 0u);
    EXPECT_EQ(CallsNamed("mapEnd").size(), 1u);
    EXPECT_EQ(CallsNamed("avEnd").size(), 1u);
    EXPECT_EQ(CallsNamed("download"), (std::vector<Call>{{"download", 0}}));

    // Bytes buffered before a reset do not reach the next script.
    Inject({CINE_SRV_SCRIPT, writer.Size(), uintptr_t(writer.Bytes().data())});
    // The reset drops the buffered bytes, so the empty chunk that follows builds from nothing.
    // That still yields a script object, only one without statements.
    CineCliReset();
    Inject({CINE_SRV_SCRIPT, 0, uintptr_t(writer.Bytes().data())});
    EXPECT_TRUE(CineCtx().script->statements.empty());
}

TEST_F(CineCli, CharacterTokensKeepTheLastRegistration) {
    SendScript(ScriptWriter());
    // Agents 11 and 12 need not be valid: registering a token only stores the number, and validity
    // is asked when a key resolves.
    Inject({CINE_SRV_CHARACTER, TOKEN, 11, uintptr_t(u"First")});
    Inject({CINE_SRV_CHARACTER, TOKEN, 12, uintptr_t(u"Second")});
    const CineScript* script = CineCtx().script;
    EXPECT_EQ(CineCharAgent(script, TOKEN), 12u);
    EXPECT_EQ(std::u16string(CinePoolText(script, script->chars.at(TOKEN).nameOffset)), u"Second");
    // Strings are only ever appended, so the replaced name stays in the pool and the token points
    // at the later one: offset 6, after the five letters of the first and its terminator. The
    // length 13 is given because the embedded zeros would otherwise cut the literal short.
    EXPECT_EQ(script->pool, std::u16string(u"First\0Second\0", 13));
}

TEST_F(CineCli, ScriptAndTokenMessagesOnTheWire) {
    const uint8_t data[3] = {1, 2, 3};
    Inject({CINE_SRV_SCRIPT, 3, uintptr_t(data)});
    Inject({CINE_SRV_SCRIPT, 0, uintptr_t(data)});
    // Each byte of the token and the agent is different, so a swapped byte or a field of the wrong
    // width shows in the comparison. 0x04030201 travels as 1, 2, 3, 4 and 0x0605 as 5, 6.
    Inject({CINE_SRV_CHARACTER, 0x04030201, 0x0605, uintptr_t(u"Ab")});
    // u16 id, u16 count, bytes; u16 id, u32 token, u16 agent, u16 length, UTF-16 units.
    const std::string expected = {
        3, 1, 3, 0, 1, 2, 3, 3, 1, 0, 0, 1, 1, 1, 2, 3, 4, 5, 6, 2, 0, 'A', 0, 'b', 0,
    };
    EXPECT_EQ(m_link->InjectedPlain(), expected);
    // 259 with the three bytes, then an empty chunk: statement code 2 has no row.
    EXPECT_TRUE(CineCtx().script->statements.empty());

    const uintptr_t skip[] = {CINE_CLI_SKIP};
    // The opposite direction: the skip request is its id alone, two bytes with the low one first.
    MsgSend(m_link->Client(), skip, 1);
    EXPECT_EQ(m_link->ClientPlain(), std::string({97, 0}));
}

TEST_F(CineCli, CameraPositionsFromTheKeys) {
    // Captured from a game camera 100 units along x from its look-at at the origin.
    ScriptWriter writer;
    // The last byte is the flags. With 0 there is no interpolation, so the captured camera holds
    // until 1 second and then jumps to this key.
    writer.Stmt(CINE_STMT_ANGLE, 1, 1, 1000).U16(200).U16(90).U8(30).U8(0);
    writer.Stmt(CINE_STMT_HEIGHT_OFFSET, 1, 1, 2000).U32(TOKEN);
    Play(writer);
    // The steps add up to 0.5, 1 and 2 seconds, the last two landing exactly on a key and on the
    // height action.
    const struct {
        float seconds;
        float x, y, z;
    } frames[] = {
        {0.5f, 100, 0, 0},
        // distance 200, yaw 90, pitch 30: (200 cos 30 cos 90, 200 cos 30 sin 90, -200 sin 30)
        {0.5f, 0, 173.20508f, -100},
        // the agent's height 100 less 80 raises the camera by 20 more
        {1.0f, 0, 173.20508f, -120},
    };
    for (const auto& frame : frames) {
        const Camera camera = Frame(frame.seconds);
        EXPECT_NEAR(camera.position[0], frame.x, 1e-3) << frame.seconds;
        EXPECT_NEAR(camera.position[1], frame.y, 1e-3) << frame.seconds;
        EXPECT_NEAR(camera.position[2], frame.z, 1e-3) << frame.seconds;
        // The capture sets the default field of view, and the key added at the scene's start
        // carries it on.
        EXPECT_FLOAT_EQ(camera.fov, CINE_DEFAULT_FOV);
    }
}

TEST_F(CineCli, YawsTurnTheShortWayAndEasingShapesTheWay) {
    // In the flags byte any set bit turns interpolation on, bit 1 asks for decreasing yaw, and
    // bits 3 and 4 choose the easing. Half the way gives 0.125 with ease-in, hence 112.5, and
    // about 0.794 with ease-out, hence about 179.4.
    const struct {
        int yawFrom, yawTo;
        uint32_t flagsByte;
        float distanceTo;
        float x, y; // at half the way
    } cases[] = {
        // 170 to -170: through 180 (increasing yaw), not through 0.
        {170, -170, 1, 100, -100, 0},
        // -170 to 170: through 180 the other way.
        {-170, 170, 1, 100, -100, 0},
        // Bit 1 asks for decreasing yaw: 170 down to -170 passes 0.
        {170, -170, 1 | 2, 100, 100, 0},
        // Distance 100 to 200 at yaw 0: linear, cubic ease-in, cube-root ease-out.
        {0, 0, 1, 200, 150, 0},
        {0, 0, 1 | 1 << 3, 200, 112.5f, 0},
        {0, 0, 1 | 2 << 3, 200, 100 + 100 * std::pow(0.5f, 0.333f), 0},
        // No flags: no interpolation.
        {0, 90, 0, 200, 100, 0},
    };
    for (const auto& c : cases) {
        ScriptWriter writer;
        // This key at time 0 replaces the captured camera as the starting point, so each case
        // begins at distance 100 and its own yaw.
        writer.Stmt(CINE_STMT_ANGLE, 1, 1, 0).U16(100).U16(uint32_t(c.yawFrom)).U8(0).U8(0);
        writer.Stmt(CINE_STMT_ANGLE, 1, 1, 1000)
            .U16(uint32_t(c.distanceTo))
            .U16(uint32_t(c.yawTo))
            .U8(0)
            .U8(c.flagsByte);
        Play(writer);
        // Half of the one second between the two keys. In the first case the yaw is then 180,
        // which puts the camera at x -100.
        const Camera camera = Frame(0.5f);
        EXPECT_NEAR(camera.position[0], c.x, 1e-2) << c.yawFrom << " to " << c.yawTo;
        EXPECT_NEAR(camera.position[1], c.y, 1e-2) << c.yawFrom << " to " << c.yawTo;
        // Ends this case's cinematic, so that the next Play starts from a fresh script.
        CineCliReset();
    }
}

TEST_F(CineCli, FieldsOfViewOutsideTheRangeGive75Degrees) {
    // The accepted range runs from pi / 6 to pi. A value outside it is replaced by the default,
    // not clamped to the nearer bound.
    const struct {
        uint32_t degrees;
        float fov;
    } cases[] = {{60, PI / 3}, {200, CINE_DEFAULT_FOV}, {20, CINE_DEFAULT_FOV}};
    for (const auto& c : cases) {
        ScriptWriter writer;
        writer.Stmt(CINE_STMT_FOV, 1, 1, 0).U8(c.degrees).U8(0);
        Play(writer);
        EXPECT_FLOAT_EQ(Frame(0.1f).fov, c.fov) << c.degrees;
        CineCliReset();
    }
}

TEST_F(CineCli, UnusableCamerasKeepTheLastOne) {
    // Straight above the look-at: yaw 0 and pitch 90 degrees, no failure.
    m_rec.camera[0] = 0;
    // The camera is now 100 above its look-at, as up is -z. The yaw cannot be computed there, so
    // the test guards against a NaN spreading into the position.
    m_rec.camera[2] = -100;
    ScriptWriter writer;
    writer.Stmt(CINE_STMT_ANGLE, 1, 1, 1000).U16(0).U16(0).U8(0).U8(0);
    Play(writer);
    Camera camera = Frame(0.5f);
    EXPECT_NEAR(camera.position[0], 0, 1e-3);
    EXPECT_NEAR(camera.position[2], -100, 1e-3);
    // A key of distance 0 is no camera: the last one stays.
    camera = Frame(1.0f);
    // Time is now 1.5 and the key of distance 0 is current, yet the answer is still the last valid
    // position.
    EXPECT_NEAR(camera.position[2], -100, 1e-3);
}

TEST_F(CineCli, LookAtKeysFollowTokens) {
    // The altitude query now fails, so the position defined below gets z 0.
    m_rec.onTerrain = false;
    ScriptWriter writer;
    // A definition has no id, scene or time: just a token and coordinates. It fills the position
    // table and never enters the time line.
    writer.U8(CINE_STMT_GROUND_POSITION).U8(2).U32(5).U32(6);
    // The first byte after the time is the token and the second the flags. All keys here have
    // flags 0 or lie on a whole second, so each frame shows one key's own point.
    writer.Stmt(CINE_STMT_LOOK_POS, 1, 1, 1000).U8(2).U8(0);
    writer.Stmt(CINE_STMT_LOOK_CHAR, 1, 1, 2000).U8(TOKEN).U8(0);
    writer.Stmt(CINE_STMT_LOOK_POS, 1, 1, 3000).U8(77).U8(0); // unknown: the look-at stays
    writer.Stmt(CINE_STMT_LOOK_POS_RAISED, 1, 1, 4000).U8(2).U8(0).U8(TOKEN);
    writer.Stmt(CINE_STMT_LOOK_INITIAL, 1, 1, 5000).U8(1);
    Play(writer);
    // The character stands at (10, 20, 30) and is 100 high. Looking at it takes off 75, the raised
    // position takes off the full 100: 0 - 100.
    const struct {
        float x, y, z;
    } frames[] = {
        {5, 6, 0},         // off the terrain: z 0
        {10, 20, 30 - 75}, // the character, raised by three quarters of its height
        {10, 20, 30 - 75}, // unresolved: kept
        {5, 6, -100},      // the position raised by the character's height
        {0, 0, 0},         // the initial look-at
    };
    for (const auto& frame : frames) {
        const Camera camera = Frame(1.0f);
        EXPECT_FLOAT_EQ(camera.lookAt[0], frame.x);
        EXPECT_FLOAT_EQ(camera.lookAt[1], frame.y);
        EXPECT_FLOAT_EQ(camera.lookAt[2], frame.z);
    }
}

TEST_F(CineCli, LoopsRepeatTheirGroup) {
    // The header is the script's first byte; 0 makes the parser skip the id fields. A count of 2
    // means two repeats after the first pass, so three fades in all.
    const struct {
        uint8_t header;
        uint32_t count;
        unsigned fades, subtitles;
    } cases[] = {
        {1, 2, 3, 1}, // the group of id 5 twice more; the subtitle of id 6 once
        {1, 0, 1, 1},
        {0, 2, 3, 3}, // no ids: every repeatable statement is in the group
    };
    for (const auto& c : cases) {
        m_rec.events.clear();
        ScriptWriter writer(c.header);
        writer.Stmt(CINE_STMT_FADE_CLEAR, 5, 1, 0).U16(100);
        writer.Stmt(CINE_STMT_SUBTITLE, 6, 1, 0).Text(u"x").U8(1);
        writer.Stmt(CINE_STMT_LOOP, 5, 1, 1000).U8(c.count);
        Play(writer);
        // Five seconds in total, enough for the first pass and two repeats of a group one second
        // long.
        for (int i = 0; i < 10; ++i)
            Frame(0.5f);
        EXPECT_EQ(Count(UI_MSG_CINEMATIC_FADE_CLEAR), c.fades) << int(c.header) << c.count;
        EXPECT_EQ(Count(UI_MSG_CINEMATIC_TEXT), c.subtitles) << int(c.header) << c.count;
        CineCliReset();
    }
}

TEST_F(CineCli, LoopsThatScheduleEachOtherStopAtTheBound) {
    ScriptWriter writer;
    // All eight loops share id 5 and are due at once, so each pass of one schedules the others
    // again. Only the loop budget of the script ends this.
    for (int i = 0; i < 8; ++i)
        writer.Stmt(CINE_STMT_LOOP, 5, 1, 0).U8(255);
    Play(writer);
    Frame(0.1f); // would multiply without end
    EXPECT_TRUE(CineCtx().script->actions.empty());
    // A spent budget shows that the bound stopped the loops, not that they ran out by themselves.
    EXPECT_EQ(CineCtx().script->loopBudget, 0u);
}

TEST_F(CineCli, SoundsAndVolumes) {
    ScriptWriter writer;
    // Position token 4, used by the placed sound below; its z of 3 reappears in the expected
    // play3d call.
    writer.U8(CINE_STMT_POSITION).U8(4).U32(1).U32(2).U32(3);
    writer.Stmt(CINE_STMT_SOUND, 1, 1, 0).U32(1001).U8(100);
    writer.Stmt(CINE_STMT_SOUND, 1, 1, 0).U32(1002).U8(99);
    writer.Stmt(CINE_STMT_SOUND, 1, 1, 0).U32(0).U8(50); // no file: nothing
    writer.Stmt(CINE_STMT_SOUND_AT_POS, 1, 1, 0).U32(4).U32(1003).U8(100);
    writer.Stmt(CINE_STMT_SOUND_AT_CHAR, 1, 1, 0).U32(66).U32(1004).U8(100); // unknown token
    writer.Stmt(CINE_STMT_SOUND_TYPE3, 1, 1, 0).U32(1005).U8(100);
    writer.Stmt(CINE_STMT_VOICE, 1, 1, 0).U32(TOKEN).U32(1006).U8(100);
    // Category, volume in percent and time. Category 2 comes out as sound type 3 and category 0 as
    // type 0; 150 percent is cut to 1.0.
    writer.Stmt(CINE_STMT_SOUND_VOLUME, 1, 1, 0).U8(2).U8(50).U16(300);
    writer.Stmt(CINE_STMT_SOUND_VOLUME, 1, 1, 0).U8(0).U8(150).U16(0); // clamped
    writer.Stmt(CINE_STMT_SOUND_VOLUME, 1, 1, 0).U8(5).U8(50).U16(0);  // no such category
    Play(writer);
    m_rec.calls.clear();
    Frame(0.1f);
    // A volume call follows only when the volume is not 100: the 99 gives 0.99 on sound 2. A sound
    // at an unknown character still plays, but without a place. The voice is the sixth sound
    // started, which is the 6 passed to lipSync; the statement with file 0 took no number.
    const std::vector<Call> expected = {
        {"play", 1001, 0x2001},        {"play", 1002, 0x2001}, {"volume", 2, 0.99f},
        {"play3d", 1003, 0x2001, 3},   {"play", 1004, 0x2001}, {"play", 1005, 0x2003},
        {"play3d", 1006, 0x12004, 30}, {"lipSync", AGENT, 6},  {"typeScale", 3, 0.5f, 300},
        {"typeScale", 0, 1.0f, 0},
    };
    EXPECT_EQ(m_rec.calls, expected);

    // The end stops every sound, restores the volumes and lets the voice go.
    m_rec.calls.clear();
    Inject({CINE_SRV_STOP});
    Frame(0.1f);
    std::vector<Call> stops = CallsNamed("stop");
    // One stop for each sound started: 1001 to 1006.
    EXPECT_EQ(stops.size(), 6u);
    for (const Call& stop : stops)
        EXPECT_EQ(stop.b, 500);
    EXPECT_EQ(CallsNamed("lipSyncStop"), (std::vector<Call>{{"lipSyncStop", AGENT}}));
    EXPECT_EQ(CallsNamed("typeVolume").size(), CINE_SOUND_TYPES);
    EXPECT_EQ(CallsNamed("typeVolume")[4], (Call{"typeVolume", 4, 0.5f}));
    EXPECT_EQ(CallsNamed("param"), (std::vector<Call>{{"param", CINE_SOUND_PARAM_KEY, 0}}));
    EXPECT_EQ(CallsNamed("uncallback"),
              (std::vector<Call>{{"uncallback", CINE_SOUND_CALLBACK_KEY}}));
    // The character is set back to full although no statement here faded it.
    EXPECT_EQ(CallsNamed("fadeTarget"), (std::vector<Call>{{"fadeTarget", AGENT, 1, 0}}));
    EXPECT_EQ(CallsNamed("postOut"), (std::vector<Call>{{"postOut", 0}}));
    std::vector<Call> scales = CallsNamed("typeScale");
    // The calls were cleared before the stop, so the ending alone goes through the sound types
    // twice.
    ASSERT_EQ(scales.size(), 2 * CINE_SOUND_TYPES);
    EXPECT_EQ(scales.back(), (Call{"typeScale", 4, 1.0f, 250}));
}

TEST_F(CineCli, StatementsReachTheirNeighbours) {
    ScriptWriter writer;
    // Milliseconds, then the colour's number. Fades are recorded in a list of their own, so they
    // are missing from the expected calls below and are checked after them.
    writer.Stmt(CINE_STMT_FADE_COLOR, 1, 1, 0).U16(2000).U8(3);
    writer.Stmt(CINE_STMT_FADE_COLOR, 1, 1, 0).U16(2000).U8(12);
    writer.Stmt(CINE_STMT_FADE_BLACK, 1, 1, 0).U16(500);
    writer.Stmt(CINE_STMT_ENV_FADE, 1, 1, 0).U16(1).U16(2).U16(1500);
    writer.Stmt(CINE_STMT_CHAR_FADE, 1, 1, 0).U32(TOKEN).U8(40).U16(300);
    writer.Stmt(CINE_STMT_ANIM_LOOP_OFFSET, 1, 1, 0).U32(TOKEN).U32(7).U32(0);
    writer.Stmt(CINE_STMT_ANIM, 1, 1, 0).U32(66).U32(7); // unknown token: nothing
    writer.Stmt(CINE_STMT_SEQ_VALUE, 1, 1, 0).U32(TOKEN).U32(3).U8(25);
    writer.Stmt(CINE_STMT_SCREEN_TINT, 1, 1, 0).U8(50).U8(20).U8(3);
    writer.Stmt(CINE_STMT_SCREEN_TINT, 1, 1, 0).U8(50).U8(20).U8(10);
    writer.Stmt(CINE_STMT_TERRAIN_SETTING, 1, 1, 0).U8(2);
    Play(writer);
    m_rec.calls.clear();
    Frame(0.1f);
    // Percentages arrive as shares, 40 as 0.4 and 25 as 0.25. The environment fade's 1500 ms
    // become 1.5 seconds, whereas the character fade keeps its 300. Colour 3 gives the tint the
    // same lower 24 bits as the fade.
    const std::vector<Call> expected = {
        {"envFade", 1, 2, 1.5f},
        {"fadeTarget", AGENT, 0.4f, 300},
        {"animLoop", AGENT, 7, 0},
        {"seqValue", AGENT, 3, 0.25f},
        {"postTint", 0.5f, 0x288CFF, 0.2f},
        {"postTint", 0.5f, 0, 0.2f},
        {"terrain", 2},
    };
    EXPECT_EQ(m_rec.calls, expected);
    ASSERT_EQ(m_rec.fades.size(), 3u);
    EXPECT_EQ(m_rec.fades[0].colour, 0x23288CFFu);
    EXPECT_EQ(m_rec.fades[0].mode, 4u);
    EXPECT_EQ(m_rec.fades[1].colour, 0xFF000000u);
    EXPECT_EQ(m_rec.fades[1].mode, 7u);
    EXPECT_FLOAT_EQ(m_rec.fades[2].seconds, 0.5f);
}

TEST_F(CineCli, CharacterLinesAndTheVoiceLine) {
    const std::u16string line = TextEncode(700);
    const std::u16string voice = TextEncode(701);
    ScriptWriter writer;
    writer.Stmt(CINE_STMT_CHAR_VOICE_LINE, 1, 1, 0).U32(TOKEN).Text(line).Text(voice);
    writer.Stmt(CINE_STMT_CHAR_LINE, 1, 1, 0).U32(TOKEN).Text(u"plain"); // not coded: dropped
    // Play is not used here because it registers a plain name, and this test needs a coded one.
    SendScript(writer);
    const std::u16string name = TextEncode(702);
    Inject({CINE_SRV_CHARACTER, TOKEN, AGENT, uintptr_t(name.c_str())});
    Inject({CINE_SRV_RESUME});
    Inject({CINE_SRV_RUN_SCENE, 1});
    Frame(0.1f);
    // The frame shows the written line only. The voice line is kept in the script until this
    // callback, which is why the two texts come in this order.
    CineCliOnVoiceLine(0);
    // The name and the line are nested as coded parameters of one template; the 0 closes the list.
    const std::u16string shown =
        TextEncodeParams(CINE_TEXT_CHARACTER_LINE, TEXT_PARAM_CODED1, name.c_str(),
                         TEXT_PARAM_CODED1 + 1, line.c_str(), 0);
    const std::u16string spoken =
        TextEncodeParams(CINE_TEXT_CHARACTER_LINE, TEXT_PARAM_CODED1, name.c_str(),
                         TEXT_PARAM_CODED1 + 1, voice.c_str(), 0);
    EXPECT_EQ(m_rec.texts, (std::vector<std::u16string>{shown, spoken}));
}

TEST_F(CineCli, ScriptsPastTheBoundAreDropped) {
    std::vector<uint8_t> chunk(CINE_SCRIPT_CHUNK_BYTES, 1);
    // The loop runs once more than the whole chunks that fit, so the bytes sent always exceed the
    // bound. No empty chunk follows, so the buffer itself can be inspected.
    for (uint32_t i = 0; i <= CINE_SCRIPT_MAX_BYTES / CINE_SCRIPT_CHUNK_BYTES; ++i)
        Inject({CINE_SRV_SCRIPT, chunk.size(), uintptr_t(chunk.data())});
    EXPECT_LE(CineCtx().data.size(), CINE_SCRIPT_MAX_BYTES);
}

TEST_F(CineCli, TheAgentOfDefinition5) {
    AgentNotifyProc notify = nullptr;
    // Starts non-null so that the null check below proves the factory wrote it.
    void* client = this;
    float radii[3] = {};
    uint32_t masks[3] = {};
    // The third argument is the only one besides the agent that differs from the accepted call
    // below; with 1 the outputs stay untouched and no agent is kept.
    CineCliFactory(70, 0, 1, &notify, &client, radii, masks); // server data: not taken
    EXPECT_EQ(notify, nullptr);
    EXPECT_EQ(CineCliGetAgent(), 0u);
    CineCliFactory(71, 0, 0, &notify, &client, radii, masks);
    EXPECT_EQ(notify, CineCliOnNotify);
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(CineCliGetAgent(), 71u);
    AgentNotifyRecord record = {};
    record.kind = AGENT_NOTIFY_REMOVED;
    CineCliOnNotify(&record);
    EXPECT_EQ(CineCliGetAgent(), 0u);
}

} // namespace
