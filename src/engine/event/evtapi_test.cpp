/*
 * Drives event contexts through a fake platform: each test creates a context, calls Step with a
 * chosen millisecond time, and compares the logged deliveries and the fake's counters with what
 * that step should yield. The first step of a context delivers its start event, where the create
 * handler registers further handlers; later steps deliver ticks, posts, timers and updates. Tests
 * therefore usually spend one step on the start before they look at ticks. The handlers are plain
 * function pointers, so state they share with a test body is static and is reset by hand. The last
 * test runs on real workers instead, with ExeRun blocking until the context quits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exetime.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evttest.h"
#include "platform/os/osinputqueue.h"

namespace {

using evttest::DeliveredIds;
using evttest::Deliveries;
using evttest::EventTest;
using evttest::Fake;
using evttest::LogEverything;
using evttest::LogHandler;

// Create handler for tests that need a context but look at its state or at return values instead
// of at deliveries.
void NoOp(const EventDispatchRecord*, const void*) {}

void TimerLogs(const EventDispatchRecord* record, const void* payload) {
    LogHandler(record, payload);
}

// Logs everything and adds a timer due at once.
void LogEverythingWithTimer(const EventDispatchRecord* record, const void* payload) {
    LogEverything(record, payload);
    // The zero delay does not fire the timer within the start step; the order test sees it in the
    // tick after.
    EventTimerAdd(0.0f, TimerLogs, 5);
}

TEST_F(EventTest, FirstTickDeliversOnlyTheStartEvent) {
    const uint8_t start[3] = {7, 8, 9};
    // Read before the creation, so it is a lower bound for the file time stored in the start
    // payload.
    const uint64_t before = ExeTimeGetFileTime();
    EventContext* context = EventContextCreate(LogEverything, 3, start, nullptr);
    EXPECT_EQ(EventContextCount(), 1u);
    EXPECT_EQ(Fake().idleAdds, 1u) << "the first context registers the step";
    // Although 50 ms have passed since creation, this step yields no tick: the start uses up the
    // whole step.
    Step(context->now + 50);
    ASSERT_EQ(DeliveredIds(), (std::vector<uint32_t>{EVENT_START}));
    const evttest::Delivery& delivery = Deliveries()[0];
    EXPECT_EQ(delivery.mode, EVENT_MODE_LIVE);
    // The payload is a 16-byte header and then the caller's bytes: file time in bytes 0 to 7, word
    // 2 the ms clock, word 3 the byte count. The third start byte, 9, is thus at 16 + 2 = 18.
    ASSERT_EQ(delivery.payload.size(), 16u + 3u);
    EXPECT_GE(LoadU64(delivery.payload.data()), before);
    EXPECT_EQ(delivery.Word(2), context->begin) << "the start carries the creation ms clock";
    EXPECT_EQ(delivery.Word(3), 3u);
    EXPECT_EQ(delivery.payload[18], 9);
    EXPECT_TRUE(context->flags & EVENT_FLAG_STARTED);
}

TEST_F(EventTest, TickOrderIsTickPostedTimersUpdateThenCheckValue) {
    const std::string path = evttest::TestPath("order.rtve");
    EventContext* context =
        EventContextCreate(LogEverythingWithTimer, 0, nullptr, evttest::Wide(path).c_str());
    // Spends the start event, so that after the clear the log begins with the tick under test.
    Step(context->now);
    Deliveries().clear();
    const uint8_t data[2] = {'o', 'k'};
    ASSERT_TRUE(EventPost(context, 1, 77, data, 2));
    OsInputWindowMsg(1, WM_ACTIVATEAPP, 1, 0);
    Step(context->now + 16);

    // The post came before the tick; the window message is pumped at its start.
    EXPECT_EQ(DeliveredIds(), (std::vector<uint32_t>{EVENT_TICK, EVENT_POSTED, EVENT_ACTIVATE_APP,
                                                     EVENT_TIMER, EVENT_UPDATE}));
    const std::vector<evttest::Delivery>& log = Deliveries();
    EXPECT_EQ(log[0].Word(0), 16u);
    // Three words precede the posted data: the code 77, then 1, then the data size 2. That makes a
    // 12-byte header, which other tests here count on as well.
    EXPECT_EQ(log[1].Word(0), 77u);
    EXPECT_EQ(log[1].Word(1), 1u);
    EXPECT_EQ(log[1].Word(2), 2u);
    EXPECT_EQ(log[3].mode, 0u) << "timers are called with the timer record";
    EXPECT_EQ(log[4].Word(0), 16u);
    for (const evttest::Delivery& delivery : log) {
        if (delivery.id != EVENT_TIMER) {
            EXPECT_EQ(delivery.mode, EVENT_MODE_LIVE) << delivery.id;
        }
    }

    // The recording holds the check value after the update, and the start before it all.
    TArray<uint8_t> file;
    // The recording is separate from the delivery log, so clearing Deliveries above did not remove
    // the start event from it.
    EventRecordBytes(&context->record, &file);
    const uint8_t* cursor = file.Ptr() + EVENT_RECORD_HEADER_BYTES;
    std::vector<uint32_t> recorded;
    uint32_t id;
    uint32_t bytes;
    bool source;
    // The parser takes the cursor by address and moves it past each record; the loop ends when it
    // finds no further one.
    while (EventRecordParse(&cursor, file.Ptr() + file.Count(), &id, &bytes, &source)) {
        recorded.push_back(id);
        EXPECT_TRUE(source);
    }
    // The recording and the log differ in two places: the timer was delivered but is not recorded,
    // and the check value is recorded but was not delivered to a handler.
    EXPECT_EQ(recorded, (std::vector<uint32_t>{EVENT_START, EVENT_TICK, EVENT_POSTED,
                                               EVENT_ACTIVATE_APP, EVENT_UPDATE, EVENT_CHECK}));
}

TEST_F(EventTest, ElapsedTimeIsClampedAndDrivesSimulatedTime) {
    // Static because the handler lambda must convert to a plain function pointer and so cannot
    // capture.
    static std::vector<uint32_t> s_clock;
    struct Case {
        int32_t gap;
        uint32_t elapsed;
    } cases[] = {{16, 16}, {0, 0}, {900000, 600000}, {600000, 600000}, {599999, 599999}};
    EventContext* context = EventContextCreate(
        [](const EventDispatchRecord* record, const void* payload) {
            LogEverything(record, payload);
            // Higher priorities run first, so -1 puts this clock reading behind tick handlers
            // registered with 0.
            EventRegisterHandler(
                EVENT_TICK,
                [](const EventDispatchRecord*, const void*) { s_clock.push_back(TimeGetMs()); },
                -1);
        },
        0, nullptr, nullptr);
    s_clock.clear();
    Step(context->now);
    uint32_t gameTime = context->begin;
    // Has to be read here, since the loop clears the deliveries and the start payload with them.
    const uint64_t startFileTime = LoadU64(Deliveries()[0].payload.data());
    for (const Case& c : cases) {
        Deliveries().clear();
        // The gap counts from the time the previous step left in the context. A gap of 0 still
        // ticks, with 0 elapsed, while 900000 is cut to 600000 and game time moves on by the cut
        // value only.
        Step(context->now + uint32_t(c.gap));
        ASSERT_FALSE(Deliveries().empty());
        EXPECT_EQ(Deliveries()[0].id, EVENT_TICK);
        EXPECT_EQ(Deliveries()[0].Word(0), c.elapsed) << "gap " << c.gap;
        gameTime += c.elapsed;
        EXPECT_EQ(context->gameTime, gameTime) << "gap " << c.gap;
    }
    ASSERT_EQ(s_clock.size(), std::size(cases));
    EXPECT_EQ(s_clock.back(), gameTime) << "the clock read inside a tick is the game time";
    // TimeGetFileTime finds its context through the current property context, which outside a
    // handler must be set by hand. It is set back to null afterwards because EventContextCreate
    // treats a set one as fatal.
    PropContextSet(context->owner);
    // File time counts units of 100 ns, 10000 to the millisecond. The cases add up to 1800015 ms,
    // so it must have moved on by 18000150000 units.
    EXPECT_EQ(TimeGetFileTime(), startFileTime + uint64_t(gameTime - context->begin) * 10000);
    PropContextSet(nullptr);
}

TEST_F(EventTest, PostsFromAnotherThreadArriveInOrder) {
    EventContext* context = EventContextCreate(LogEverything, 0, nullptr, nullptr);
    Step(context->now);
    constexpr uint32_t COUNT = 3000;
    std::thread poster([context] {
        for (uint32_t i = 0; i < COUNT; ++i) {
            uint8_t data[4];
            StoreU32(data, i);
            EventPost(context, 1, i, data, sizeof(data));
        }
    });
    std::vector<uint32_t> codes;
    // Steps while the poster is still running, so posts arrive spread over many ticks. The loop
    // ends only when all COUNT codes have come in.
    for (uint32_t now = context->now; codes.size() < COUNT;) {
        Deliveries().clear();
        Step(now += 1);
        for (const evttest::Delivery& delivery : Deliveries()) {
            if (delivery.id == EVENT_POSTED) {
                codes.push_back(delivery.Word(0));
                // The number was sent twice, as the code and as the data behind the 12-byte
                // header, so a mix-up of two posts would show. This must stay an EXPECT: an ASSERT
                // would return before the join and destroy a running thread, which terminates the
                // process.
                EXPECT_EQ(LoadU32(delivery.payload.data() + 12), delivery.Word(0));
            }
        }
    }
    poster.join();
    for (uint32_t i = 0; i < COUNT; ++i)
        ASSERT_EQ(codes[i], i);
}

TEST_F(EventTest, FrameLimiterSleepsThenSpinsTheLastMoments) {
    constexpr uint64_t SPIN_WINDOW = 16666 - 250; // sleeps end this far into the frame
    EventSetFrameRate(60);
    // 1000000 / 60 is 16666.67, cut to whole microseconds.
    EXPECT_EQ(EventFramePeriodUs(), 16666u);
    EventContext* context = EventContextCreate(LogEverything, 0, nullptr, nullptr);
    const uint32_t t0 = context->now;
    Step(t0); // the first frame has no predecessor to wait for
    ASSERT_EQ(Deliveries().size(), 1u);
    const uint64_t frameStart = context->lastFrameStart;
    EXPECT_EQ(frameStart, Fake().counter);
    EXPECT_EQ(context->sched.due, t0 + 16) << "due after the whole frame period, in ms";
    // The sleep is given as an offset from the frame start, not as time left: 16666 - 250 = 16416.
    // The same value is therefore expected below however late in the frame the step comes.
    EXPECT_EQ(Fake().sleeps, std::vector<uint64_t>{SPIN_WINDOW});
    EXPECT_EQ(Fake().sleptFrom, frameStart);

    struct Case {
        uint32_t now;
        uint64_t counter; // microseconds since the frame began
    } cases[] = {
        {t0 + 10, 10000}, // not due on the ms clock
        {t0 + 16, 16000}, // due, but 666 us of the period remain
        {t0 + 16, 16400}, // 266 us remain
    };
    // In each case more than 250 us remain, even in the last (16666 - 16400 = 266), so the step
    // must sleep again and deliver nothing; the count stays at the one start event.
    for (const Case& c : cases) {
        Fake().counter = frameStart + c.counter;
        Fake().sleeps.clear();
        EXPECT_EQ(Step(c.now), 0u) << "the game thread never hands a wait to its worker";
        EXPECT_EQ(Deliveries().size(), 1u) << "ticked early at " << c.counter << " us";
        EXPECT_EQ(Fake().sleeps, std::vector<uint64_t>{SPIN_WINDOW})
            << "at " << c.counter << " us it must sleep to the spin window, not yield";
        EXPECT_EQ(Fake().sleptFrom, frameStart);
    }

    // 200 us remain, while the ms clock still reads one short of the due time: the counter
    // decides; the rest is spun, then the frame ticks.
    Fake().counter = frameStart + 16466;
    // Each read of the fake counter moves it by 30 us, which lets a spin loop end. The missing 200
    // us need 200 / 30, rounded up to 7 reads, and the loop can overshoot by less than one such
    // step.
    Fake().advancePerRead = 30;
    Fake().reads = 0;
    Fake().sleeps.clear();
    Step(t0 + 15);
    EXPECT_EQ(DeliveredIds(), (std::vector<uint32_t>{EVENT_START, EVENT_TICK, EVENT_UPDATE}));
    EXPECT_GE(Fake().reads, 7u) << "the counter was not re-read while spinning";
    EXPECT_GE(context->lastFrameStart, frameStart + 16666);
    EXPECT_LT(context->lastFrameStart, frameStart + 16666 + 30 + 1);
    EXPECT_EQ(Fake().sleeps, std::vector<uint64_t>{SPIN_WINDOW})
        << "only the wait for the next frame may sleep";
    EXPECT_EQ(Fake().sleptFrom, context->lastFrameStart);
}

TEST_F(EventTest, UnlimitedRateTicksOnEveryStepWithoutSleeping) {
    EventContext* context = EventContextCreate(LogEverything, 0, nullptr, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Step(context->now), 0u);
    // The first step gives the start alone; the other four give a tick and an update each, 9 in
    // all.
    EXPECT_EQ(Deliveries().size(), 1u + 4u * 2u);
    EXPECT_TRUE(Fake().sleeps.empty());
}

TEST_F(EventTest, ContextDueAtTheSameTimeTickInTheOrderScheduled) {
    EventContext* first = EventContextCreate(LogEverything, 0, nullptr, nullptr);
    EventContext* second = EventContextCreate(LogEverything, 0, nullptr, nullptr);
    // Both due at once: scheduled order decides, whatever their due times' bits say.
    first->sched.due = second->sched.due = 1000;
    // Both due times were forced to 1000, so the creation times from the real clock play no part
    // in the order.
    Step(1000);
    ASSERT_EQ(Deliveries().size(), 2u);
    EXPECT_EQ(Deliveries()[0].context, first);
    EXPECT_EQ(Deliveries()[1].context, second);
    Deliveries().clear();
    // Now each context has a tick and an update to deliver. The first finishes both before the
    // second begins, so the second's entries start at index 2, and the order has survived
    // rescheduling.
    Step(1010);
    ASSERT_EQ(Deliveries().size(), 4u);
    EXPECT_EQ(Deliveries()[0].context, first);
    EXPECT_EQ(Deliveries()[2].context, second);
}

TEST_F(EventTest, OtherWorkerLeavesAnOwnedContextAlone) {
    EventContext* context = EventContextCreate(LogEverything, 0, nullptr, nullptr);
    // This step runs as worker 1 and binds the context to it.
    Step(context->now);
    // The time is late enough for a tick, so what holds it back is the ownership: the result is 1
    // where the owner gets 0, and the log keeps just the start.
    EXPECT_EQ(EventStep(context->now + 5, 2), 1u) << "the other worker must go back to its tasks";
    EXPECT_EQ(Deliveries().size(), 1u);
    EXPECT_EQ(context->ownerThread, 1u);
}

TEST_F(EventTest, EventQuitEndsEveryContextAndTheLastReleasesTheMainThread) {
    static unsigned s_exits;
    s_exits = 0;
    EventSetExitCallback([] { ++s_exits; });
    EventContext* first = EventContextCreate(LogEverything, 0, nullptr, nullptr);
    EventContext* second = EventContextCreate(LogEverything, 0, nullptr, nullptr);
    // The contexts take their start time from the real clock; step from the later one so
    // both have started whatever time passed between the two creations.
    const uint32_t later = int32_t(second->now - first->now) > 0 ? second->now : first->now;
    Step(later + 1);
    Deliveries().clear();
    EventQuit();
    // EventQuit only asks the contexts to end. The platform is told to quit when the last of them
    // has delivered its EVENT_QUIT in the next step.
    EXPECT_EQ(Fake().quits, 0u);
    Step(later + 100);
    ASSERT_EQ(DeliveredIds(), (std::vector<uint32_t>{EVENT_QUIT, EVENT_QUIT}));
    EXPECT_EQ(Deliveries()[0].mode, EVENT_MODE_LIVE);
    EXPECT_EQ(EventContextCount(), 0u);
    EXPECT_EQ(Fake().quits, 1u);
    EXPECT_EQ(Fake().idleRemoves, 1u);
    EXPECT_EQ(s_exits, 1u) << "the exit callback runs once";
}

TEST_F(EventTest, EventQuitWithoutContextsQuitsAtOnce) {
    // There is no context whose end could trigger the platform quit later, so the call must do it
    // itself.
    EventQuit();
    EXPECT_EQ(Fake().quits, 1u);
}

// Quits its context on the second tick, then tries to post behind the quit.
void QuitsOnSecondTick(const EventDispatchRecord* record, const void* payload) {
    LogHandler(record, payload);
    // Outlives the context, hence the reset on the start event.
    static int ticks;
    if (record->id == EVENT_START) {
        ticks = 0;
        // Registers itself, so one function serves both the start and the ticks; past the return
        // below it sees ticks only.
        EventRegisterHandler(EVENT_TICK, QuitsOnSecondTick, 0);
        EventRegisterHandler(EVENT_QUIT, LogHandler, 0);
        EventRegisterHandler(EVENT_UPDATE, LogHandler, 0);
        return;
    }
    if (++ticks == 2) {
        // The quit is queued and not carried out here: the handler goes on and its context is
        // still active for the post below.
        EventContextQuit();
        const uint8_t data[1] = {1};
        EXPECT_FALSE(EventPost(EventContextGetActive(), 1, 5, data, 1))
            << "a post after the quit was queued must be refused";
    }
}

TEST_F(EventTest, ContextQuitEndsTheContextOnItsOwnTick) {
    EventContext* context = EventContextCreate(QuitsOnSecondTick, 0, nullptr, nullptr);
    uint32_t now = context->now;
    for (uint32_t i = 0; i < 3; ++i)
        Step(now += 1);
    // The three steps give the start, then a tick with its update, then the tick that quits. In
    // that last step EVENT_QUIT takes the place of the update.
    EXPECT_EQ(DeliveredIds(), (std::vector<uint32_t>{EVENT_START, EVENT_TICK, EVENT_UPDATE,
                                                     EVENT_TICK, EVENT_QUIT}));
    EXPECT_EQ(EventContextCount(), 0u);
    EXPECT_EQ(Fake().quits, 1u);
}

TEST_F(EventTest, HandlersRunByPriorityAcrossTheContextInterface) {
    static std::string s_order;
    s_order.clear();
    EventContext* context = EventContextCreate(
        [](const EventDispatchRecord*, const void*) {
            EventRegisterHandler(
                EVENT_TICK, [](const EventDispatchRecord*, const void*) { s_order += 'a'; }, 0);
            EventRegisterHandler(
                EVENT_TICK, [](const EventDispatchRecord*, const void*) { s_order += 'b'; }, 0);
            EventRegisterHandler(
                EVENT_TICK, [](const EventDispatchRecord*, const void*) { s_order += 'c'; }, 1);
        },
        0, nullptr, nullptr);
    Step(context->now);
    Step(context->now + 1);
    // The higher priority runs first although it was registered last; equal priorities keep the
    // order of registration, so a comes before b.
    EXPECT_EQ(s_order, "cab");
}

TEST_F(EventTest, OversizePostIsRefused) {
    EventContext* context = EventContextCreate(NoOp, 0, nullptr, nullptr);
    std::vector<uint8_t> big(65536);
    // Opened before the posts so that the message logged for the refused one is caught.
    LogQueue* log = LogQueueOpen(0);
    EXPECT_FALSE(EventPost(context, 1, 1, big.data(), uint32_t(big.size())));
    // The 12-byte header counts towards the 16-bit length, so 65535 - 12 = 65523 data bytes is the
    // largest post that fits.
    EXPECT_TRUE(EventPost(context, 1, 1, big.data(), 65535 - 12));
    EXPECT_TRUE(evttest::LogHas(log, "do not fit its 16-bit length"));
    LogQueueClose(log);
}

TEST_F(EventTest, GameContextSectionText) {
    EventContext* context = EventContextCreate(NoOp, 0, nullptr, nullptr);
    // 3600000 + 120000 + 3000 + 4 ms; the text drops the last 4. The whole time is shown although
    // it exceeds the 600000 ms that one tick may add.
    Step(context->now + 3723004); // 1 h 2 min 3.004 s after creation
    PropContextSet(context->owner);
    // Takes no context argument and so acts on the one whose owner was just set.
    EventSetMapId(81);
    PropContextSet(nullptr);
    char text[64];
    EventFormatGameContext(context, text, sizeof(text));
    EXPECT_STREQ(text, "MapId: 81\r\nFlags: 0x241\r\nElapsedTime: 01:02:03\r\n");
}

TEST_F(EventTest, ProgrammingErrorsAreFatal) {
    struct Case {
        void (*call)();
        // A regular expression matched against the error output, which is why parentheses are
        // escaped in the table.
        const char* text;
    } cases[] = {
        {[] { EventStep(0, 0); }, "threadId"},
        {[] { EventPost(nullptr, 1, 1, nullptr, 0); }, "context"},
        {[] { EventRegisterHandler(EVENT_TICK, NoOp, 0); }, "context"},
        {[] { EventContextGetActive(); }, "PropContextGet\\(\\)"},
        {[] { EventContextCreate(nullptr, 0, nullptr, nullptr); }, "createHandler"},
        {[] {
             EventContext* context = EventContextCreate(NoOp, 0, nullptr, nullptr);
             // Without a current context the registration would already fail on "context", as in
             // the case further up, and the timer check would not be reached.
             PropContextSet(context->owner);
             EventRegisterHandler(EVENT_TIMER, NoOp, 0);
         },
         "id != EVENT_TIMER"},
        {[] {
             EventContext* context = EventContextCreate(NoOp, 0, nullptr, nullptr);
             PropContextSet(context->owner);
             EventContextCreate(NoOp, 0, nullptr, nullptr);
         },
         "!PropContextGet\\(\\)"},
    };
    // EXPECT_EXIT runs each call in a process of its own, so the contexts and property context a
    // case sets up do not leak into the next.
    for (const Case& c : cases)
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), c.text) << c.text;
}

// The real platform: two workers step the context; the main thread waits in ExeRun.
TEST(EventRun, ContextQuitReleasesExeRun) {
    EventLayerReset();
    EventInputReset();
    EventSetPlatform(nullptr);
    // Atomic because worker threads write these while the test's thread reads them.
    static std::atomic<unsigned> s_ticks;
    static std::atomic<unsigned> s_owner;
    static std::atomic<bool> s_ownerChanged;
    s_ticks = 0;
    s_owner = 0;
    s_ownerChanged = false;
    EventContextCreate(
        [](const EventDispatchRecord*, const void*) {
            EventRegisterHandler(
                EVENT_TICK,
                [](const EventDispatchRecord*, const void*) {
                    const unsigned owner = EventContextGetActive()->ownerThread;
                    unsigned expected = 0;
                    // The first tick swaps its owner in for 0, which no worker uses since a thread
                    // id of 0 is fatal. On later ticks the exchange fails and loads the stored id
                    // into expected: with 1 stored, a tick on worker 2 compares 1 with 2 and sets
                    // the flag.
                    if (!s_owner.compare_exchange_strong(expected, owner) && expected != owner)
                        s_ownerChanged = true;
                    if (++s_ticks == 5)
                        EventContextQuit();
                },
                0);
        },
        0, nullptr, nullptr);
    ExeRun();
    EXPECT_EQ(EventContextCount(), 0u);
    // Exactly five: once the fifth tick has quit the context, no further tick may reach the
    // handler.
    EXPECT_EQ(s_ticks, 5u);
    EXPECT_FALSE(s_ownerChanged) << "a context is stepped by one worker only";
    ExeIoShutdown();
    EventLayerReset();
}

} // namespace
