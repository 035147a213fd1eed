// Helpers of the event layer's tests: a platform whose clock, sleeps and workers belong to
// the test, handlers that log what they are given, a log reader and a fixture that starts
// every test with a fresh layer. Ticks are driven by calling EventStep with chosen times.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/win32/osinput.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "engine/event/evtint.h"

namespace evttest {

struct FakePlatform {
    uint64_t counter = 1'000'000'000; // microseconds
    uint64_t advancePerRead = 0;      // moves the counter on every read, as time spins by
    unsigned reads = 0;
    std::vector<uint64_t> sleeps; // how far into its frame each sleep was to end, in us
    uint64_t sleptFrom = 0;       // the frame start of the last sleep
    unsigned quits = 0;
    unsigned idleAdds = 0;
    unsigned idleRemoves = 0;
};

inline FakePlatform& Fake() {
    static FakePlatform fake;
    return fake;
}

inline uint64_t FakeCounter() {
    FakePlatform& fake = Fake();
    ++fake.reads;
    fake.counter += fake.advancePerRead;
    return fake.counter;
}
inline uint64_t FakeToUs(uint64_t ticks) {
    return ticks;
}
inline void FakeSleep(uint64_t frameStart, uint64_t untilUs) {
    Fake().sleeps.push_back(untilUs);
    Fake().sleptFrom = frameStart;
}
inline void FakeIdleAdd(ExeIdleProc) {
    ++Fake().idleAdds;
}
inline void FakeIdleRemove(ExeIdleProc) {
    ++Fake().idleRemoves;
}
inline void FakeQuit() {
    ++Fake().quits;
}

inline const EventPlatform FAKE_PLATFORM = {FakeCounter, FakeToUs,       FakeSleep,
                                            FakeIdleAdd, FakeIdleRemove, FakeQuit};

// One dispatched event as a handler saw it.
struct Delivery {
    EventContext* context;
    uint32_t id;
    uint32_t mode;
    std::vector<uint8_t> payload;
    uint32_t Word(unsigned index) const { return LoadU32(payload.data() + 4 * index); }
};

inline std::vector<Delivery>& Deliveries() {
    static std::vector<Delivery> deliveries;
    return deliveries;
}

inline void LogHandler(const EventDispatchRecord* record, const void* payload) {
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    Deliveries().push_back({EventContextGetActive(), record->id, record->mode,
                            std::vector<uint8_t>(p, p + (p ? record->bytes : 0))});
}

// Ids of the deliveries, in order.
inline std::vector<uint32_t> DeliveredIds() {
    std::vector<uint32_t> ids;
    for (const Delivery& delivery : Deliveries())
        ids.push_back(delivery.id);
    return ids;
}

// Create handler that logs every dispatchable id of its context from now on.
inline void LogEverything(const EventDispatchRecord* record, const void* payload) {
    for (uint32_t id = 0; id < EVENTS; ++id) {
        if (id != EVENT_START && id != EVENT_TIMER)
            EventRegisterHandler(id, LogHandler, 0);
    }
    LogHandler(record, payload);
}

inline std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// A file path in the test's own folder.
inline std::string TestPath(const char* name) {
    const char* dir = std::getenv("HV_TEST_DIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// Every line the log kept since the queue was opened, as 8-bit text.
inline std::vector<std::string> LogLines(LogQueue* queue) {
    std::vector<std::string> lines;
    int severity;
    while (const char16_t* line = LogQueuePop(queue, &severity)) {
        std::string text;
        for (const char16_t* c = line; *c; ++c)
            text += char(*c);
        lines.push_back(text);
    }
    return lines;
}

inline bool LogHas(LogQueue* queue, const std::string& text) {
    for (const std::string& line : LogLines(queue)) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Empties the process's window-message queue and input records. An earlier test's window can
// leave a quit there (its device window's end posts one); a new context would take it and end.
inline void DrainOsInput() {
    bool quit = false;
    while (OsInputPumpMsg(&quit)) {
    }
    OsInputRecord record;
    while (OsInputGetRecord(&record))
        MemFree(record.payload);
}

class EventTest : public ::testing::Test {
protected:
    void SetUp() override {
        DrainOsInput();
        EventLayerReset();
        EventInputReset();
        Fake() = FakePlatform();
        Deliveries().clear();
        EventSetPlatform(&FAKE_PLATFORM);
        m_now = TimeGetRealMs();
    }

    void TearDown() override {
        EventSetFrameRate(0);
        for (int i = 0; i < 16 && EventContextCount(); ++i) {
            EventQuit();
            // Far enough ahead of every context's last tick and of the real clock.
            Step(m_now += 100000);
        }
        EXPECT_EQ(EventContextCount(), 0u) << "a context outlived its test";
        EventSetPlatform(nullptr);
        EventLayerReset();
    }

    // One step of worker 1 at the given ms clock.
    uint32_t Step(uint32_t now) {
        m_now = now;
        return EventStep(now, 1);
    }

    // Steps until no context is left; false when they did not end.
    bool StepUntilGone(unsigned maxSteps = 10000) {
        for (unsigned i = 0; i < maxSteps && EventContextCount(); ++i)
            Step(m_now += 16);
        return EventContextCount() == 0;
    }

    uint32_t m_now = 0;
};

} // namespace evttest
