/*
 * Drives the frame system by hand and compares what frames receive and what reaches the draw table
 * with what is expected: message order, smoothed time, screen size changes, timers, tooltips and
 * bitmap capture. A test creates frames with Make or MakeAt, advances time with Step or feeds
 * ticks, sizes and mouse moves directly, then reads the log and display list in T(). The fixture
 * renews that shared state before a test, and some tests clear it again after their setup so that
 * only the step under test counts. Hooks placed in T() take a message before the default procedure
 * and return ~0u to let it pass on.
 */
#include "engine/frame/frtest.h"

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"

namespace {

using namespace frtest;
using FrameStep = FrameTest;

TEST_F(FrameStep, OneRenderStepRunsInItsFixedOrder) {
    uint32_t id = MakeAt(0, 0, 0, 100, 100, FRAME_STYLE_CLIP);
    // These four messages are registered for by id. The other six in the expected list arrive
    // without it, TIMER because of the timer set below.
    for (uint32_t msg :
         {FRAME_MSG_TICK, FRAME_MSG_UPDATE, FRAME_MSG_RENDER_ALL, FRAME_MSG_AFTER_RENDER})
        FrameRegisterMsg(id, msg);
    // With a delay of 0 the timer is due in the very next step, which puts TIMER into the
    // sequence.
    FrameSetTimer(id, 1, 0);
    // Creation and registration have already left entries, so both lists start empty for the one
    // step measured.
    T().log.clear();
    T().draws.clear();
    Step();
    // Runs of the same message collapse into one entry, so a message sent twice in a row still
    // matches. One that comes back after a different message is added again and breaks the
    // comparison. NONCLIENT_INSETS is ignored wherever it falls.
    std::vector<uint32_t> order;
    for (const Msg& m : T().log) {
        if (m.frameId == id && m.msgId != FRAME_MSG_NONCLIENT_INSETS &&
            (order.empty() || order.back() != m.msgId))
            order.push_back(m.msgId);
    }
    const std::vector<uint32_t> expected = {
        FRAME_MSG_TICK,         FRAME_MSG_UPDATE,      FRAME_MSG_TIMER,        FRAME_MSG_LAYOUT,
        FRAME_MSG_AFTER_LAYOUT, FRAME_MSG_RENDER_ALL,  FRAME_MSG_DRAW_ELEMENT, FRAME_MSG_PAINT,
        FRAME_MSG_RENDER,       FRAME_MSG_AFTER_RENDER};
    EXPECT_EQ(order, expected);
    ASSERT_FALSE(T().draws.empty());
    EXPECT_EQ(T().draws.front(), "update");
    EXPECT_EQ(T().draws.back(), "end");
}

// Smoothing may shift time between ticks but must not lose any. The eight short ticks add up to
// 132 ms, and with the long one both sums must meet at 0.432 s.
TEST_F(FrameStep, TickSmoothingKeepsTheSumOfRawTime) {
    float sumSmoothed = 0;
    float sumRaw = 0;
    for (uint32_t ms : {16u, 17u, 16u, 17u, 16u, 17u, 16u, 17u}) {
        IFrameOnTick(ms);
        sumSmoothed += IFrameSmoothed();
        sumRaw += float(ms) / 1000;
        EXPECT_GT(IFrameSmoothed(), 0.0155f);
        EXPECT_LT(IFrameSmoothed(), 0.03f) << "between the tick and the starting average";
    }
    EXPECT_NE(sumSmoothed, sumRaw) << "the carry holds the difference";
    // A tick this long is not averaged: it returns its own 0.3 s plus whatever the earlier ticks
    // still owed, so the sums agree again.
    IFrameOnTick(300);
    sumSmoothed += IFrameSmoothed();
    sumRaw += 0.3f;
    EXPECT_NEAR(sumSmoothed, sumRaw, 1e-5) << "a long tick passes through with the whole carry";
}

// With no screen area updates go on but rendering stops. The 100 steps of 20 ms make 2 s without a
// render, and the first render afterwards reports only 1 s.
TEST_F(FrameStep, ZeroScreenSizeDisablesRenderingAndAccumulatesTime) {
    uint32_t id = Make();
    FrameRegisterMsg(id, FRAME_MSG_RENDER_ALL);
    FrameRegisterMsg(id, FRAME_MSG_UPDATE);
    IFrameOnScreenSize(0, 0);
    T().log.clear();
    for (int i = 0; i < 100; ++i)
        Step(20);
    EXPECT_EQ(Count(id, FRAME_MSG_RENDER_ALL), 0u);
    EXPECT_EQ(Count(id, FRAME_MSG_UPDATE), 100u);
    float seen = 0;
    // RENDER_ALL carries a pointer to the elapsed seconds as a float. It is read inside the hook,
    // while the message is being delivered.
    T().hooks[id] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_RENDER_ALL)
            seen = *static_cast<const float*>(arg);
        return ~0u;
    };
    IFrameOnScreenSize(800, 600);
    Step(20);
    EXPECT_FLOAT_EQ(seen, 1.0f) << "the accumulated time, at most one second";
}

TEST_F(FrameStep, ScreenSizeChangeBroadcastsOnceAndClears) {
    uint32_t id = Make();
    FrameRegisterMsg(id, FRAME_MSG_SCREEN_SIZE);
    // The fixture started the system at 1024 x 768, so this call changes nothing and must stay
    // silent.
    IFrameOnScreenSize(1024, 768);
    EXPECT_EQ(Count(id, FRAME_MSG_SCREEN_SIZE), 0u) << "the same size in pixels";
    IFrameOnScreenSize(1280, 1024);
    EXPECT_EQ(Count(id, FRAME_MSG_SCREEN_SIZE), 1u);
    T().draws.clear();
    Step();
    EXPECT_NE(std::find(T().draws.begin(), T().draws.end(), "clear"), T().draws.end());
}

// Timers -------------------------------------------------------------------------------------

using FrameTimers = FrameTest;

TEST_F(FrameTimers, OneShotTimersFireOnceWithTheirElapsedTime) {
    uint32_t id = Make();
    std::vector<FrameMsgTimer> fired;
    T().hooks[id] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_TIMER)
            fired.push_back(*static_cast<const FrameMsgTimer*>(arg));
        return ~0u;
    };
    FrameSetTimer(id, 7, 0);
    FrameSetTimer(id, 1, 0.05f);
    // A second timer with the same frame, code and delay, so that the kill below has two to
    // remove.
    FrameSetTimer(id, 1, 0.05f);
    Step(20);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].code, 7u);
    // The delay was 0, yet the timer reports the 20 ms step in which it fired.
    EXPECT_FLOAT_EQ(fired[0].elapsed, 0.02f);
    FrameKillTimer(id, 1);
    // Five steps add 100 ms, well past the 50 ms delay, so a timer that survived the kill would
    // have fired by now.
    for (int i = 0; i < 5; ++i)
        Step(20);
    EXPECT_EQ(fired.size(), 1u) << "both timers of code 1 were killed";
}

// Handlers change the timer list while it is being walked: one adds a timer that is already due,
// the other destroys its own frame while a second timer of that frame is due in the same step.
TEST_F(FrameTimers, HandlersRearmAndDestroyDuringTheWalk) {
    uint32_t id = Make();
    uint32_t other = Make();
    unsigned fires = 0;
    T().hooks[id] = [&](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_TIMER) {
            ++fires;
            FrameSetTimer(id, 1, 0);
        }
        return ~0u;
    };
    T().hooks[other] = [&](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_TIMER)
            FrameDestroy(other);
        return ~0u;
    };
    FrameSetTimer(id, 1, 0);
    FrameSetTimer(other, 1, 0);
    FrameSetTimer(other, 2, 0);
    Step();
    EXPECT_EQ(fires, 1u) << "a timer set by the handler waits for the next step";
    EXPECT_FALSE(FrameIsValid(other));
    Step();
    EXPECT_EQ(fires, 2u);
    // The death test runs this statement in a child process, so the failed assertion does not end
    // the test program.
    EXPECT_DEATH(FrameSetTimer(id, 1, -1), "seconds >= 0");
}

// Tooltips -----------------------------------------------------------------------------------

using FrameTooltips = FrameTest;

// Gives the tip a fixed size of 100 x 20, so its rectangle can be predicted. Other messages go
// through the logging procedure.
uint32_t TipProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {100, 20};
        return 0;
    }
    return LogProc(hdr, arg, out);
}

TEST_F(FrameTooltips, DefaultPlacementPutsTheTipOnTheUpperRightCorner) {
    uint32_t owner = MakeAt(0, 10, 10, 50, 20);
    uint32_t plain = MakeAt(0, 500, 500, 50, 20);
    FrameSetTooltip(owner, 0, TipProc, nullptr, 0);
    Step();
    // The mouse position is a fraction of the screen, so pixels are divided by 1024 and 768. The
    // point 30,20 lies inside the owner, which covers 10,10 to 60,30.
    IFrameMouseMove(30 / 1024.0f, 20 / 768.0f, 0, 0);
    uint32_t tip = FrameGetChild(0, 0xFFFFFFFF);
    ASSERT_NE(tip, 0u);
    // The tip exists once the mouse move returns, but its rectangle is read only after a step. It
    // starts at the owner's corner 60,30 and adds its 100 x 20.
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(tip)), "60,30,160,50");
    FrameTipActivate(FrameLookup(tip));
    EXPECT_TRUE(FrameIsValid(tip)) << "the tooltip itself under the mouse keeps it";
    IFrameMouseMove(520 / 1024.0f, 510 / 768.0f, 0, 0);
    EXPECT_FALSE(FrameIsValid(tip)) << "another frame without a tooltip drops it";
    EXPECT_EQ(FrameGetUnderMouse(), plain);
}

TEST_F(FrameTooltips, ParameterBytesAreCopiedAndPlacementIsKept) {
    uint32_t owner = Make();
    uint8_t bytes[32] = {1, 2, 3};
    // The placement is set before there is a tooltip and must survive both calls of
    // FrameSetTooltip that follow.
    FrameSetTooltipPlacement(owner, 2, 1, {5, 5});
    FrameSetTooltip(owner, 0, TipProc, bytes, 16);
    const void* first = FrameLookup(owner)->tip->createParam;
    EXPECT_NE(first, static_cast<const void*>(bytes));
    FrameSetTooltip(owner, 0, TipProc, bytes, 32);
    EXPECT_EQ(FrameLookup(owner)->tip->anchorFlags, 2u);
    EXPECT_EQ(FrameHasTooltip(owner), 1u);
    FrameClearTooltip(owner);
    EXPECT_EQ(FrameHasTooltip(owner), 0u);
}

// A working folder of its own for the playback capture, the previous one back afterwards.
class FrameCapture : public FrameTest {
protected:
    // A failed assertion returns from here at once, which is why TearDown tests m_previous before
    // using it.
    void SetUp() override {
        FrameTest::SetUp();
        ImgStartup();
        char previous[4096];
        ASSERT_TRUE(getcwd(previous, sizeof(previous)));
        m_previous = previous;
        // mkdtemp writes the generated name over the X characters, so it needs a writable string,
        // which then holds the real path.
        std::string pattern = "/tmp/frcapture-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
        ASSERT_EQ(chdir(m_folder.c_str()), 0);
    }
    void TearDown() override {
        FrameTest::TearDown();
        // The process leaves the folder before it is removed, so later tests do not run in a
        // deleted directory.
        if (!m_previous.empty()) {
            EXPECT_EQ(chdir(m_previous.c_str()), 0);
        }
        std::system(("rm -rf '" + m_folder + "'").c_str());
    }
    // A file that does not exist reads as an empty string, and the tests use that to prove that no
    // bitmap was written.
    std::string Read(const std::string& name) {
        std::ifstream in(m_folder + "/Capture/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_previous;
    std::string m_folder;
};

TEST_F(FrameCapture, EachRenderStepWritesTheNextBitmap) {
    // The folder must exist before the capture starts, because it is not looked for again later.
    ASSERT_EQ(mkdir("Capture", 0777), 0);
    IFrameCaptureStart();
    MakeAt(0, 0, 0, 100, 100);
    Step();
    Step();
    for (const char* name : {"00000000.bmp", "00000001.bmp"}) {
        SCOPED_TRACE(name);
        const std::string file = Read(name);
        // The two headers of a BMP file take 14 + 40 = 54 bytes. Width, height and bits per pixel
        // stand at offsets 18, 22 and 28.
        ASSERT_GE(file.size(), 54u);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
        EXPECT_EQ(file.substr(0, 2), "BM");
        EXPECT_EQ(LoadU32(bytes + 18), 640u);
        EXPECT_EQ(LoadU32(bytes + 22), 480u);
        EXPECT_EQ(LoadU16(bytes + 28), 24u) << "saved as RGB 888";
    }
    EXPECT_TRUE(Read("00000002.bmp").empty()) << "one bitmap per render step";
    IFrameOnScreenSize(0, 0);
    Step();
    EXPECT_TRUE(Read("00000002.bmp").empty()) << "no render step, no bitmap";
}

TEST_F(FrameCapture, NoCaptureFolderNoCapture) {
    IFrameCaptureStart();
    Step();
    ASSERT_EQ(mkdir("Capture", 0777), 0);
    Step();
    EXPECT_TRUE(Read("00000000.bmp").empty()) << "the folder is looked for once, at start";
}

} // namespace
