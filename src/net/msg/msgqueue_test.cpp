#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "net/msg/msgtest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace msgqueue_test {

namespace {

const uint32_t s_blob[] = {1, MsgField(MSG_FIELD_BYTES, 98)};
const uint32_t s_word[] = {2, MsgField(MSG_FIELD_U32, 0)};
const MsgSendEntry s_send[] = {{s_blob, 2}, {s_word, 2}};

constexpr uint32_t CHANNEL = 63;
constexpr uint32_t START_MS = 200 * 512; // a bucket boundary

// A context of its own whose clock the test moves.
class MsgTraffic : public ::testing::Test {
protected:
    void SetUp() override {
        context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        TimeSimEnable();
        TimeSimStart(TIME_EPOCH_FILETIME, START_MS);
        MsgPerfReset();
        MsgChannelRegister(CHANNEL, 0, s_send, 2, nullptr, 0);
    }
    void TearDown() override {
        MsgChannelUnregister(CHANNEL, 0);
        TimeSimDisable();
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    PropContext* context = nullptr;
};

TEST_F(MsgTraffic, RateOverTheLastBuckets) {
    MsgPerfAdd(MSG_PERF_RECV, 100);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 0u) << "traffic only in the current bucket";
    TimeSimAdvance(1024);
    MsgPerfAdd(MSG_PERF_RECV, 2000);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 1953u) << "2,000 x 1000 / 1,024";
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SEND), 0u) << "the other counter is apart";
    TimeSimAdvance(300);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 1953u) << "within the same bucket";
    TimeSimAdvance(4096 + 512);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECV), 0u) << "after 4 s of silence";
}

TEST_F(MsgTraffic, RateAboveFourGigabytesPerThousandDoesNotWrap) {
    MsgPerfAdd(MSG_PERF_SEND, 1);
    TimeSimAdvance(512);
    MsgPerfAdd(MSG_PERF_SEND, 10'000'000);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SEND), 19'531'250u) << "10 MB in 512 ms";
}

TEST_F(MsgTraffic, SendCountsBlockPlusHeaders) {
    TestWire wire;
    MsgConn* conn = TestKeyedConn(CHANNEL, 0, &wire);
    MsgPerfAdd(MSG_PERF_SEND, 0);
    TimeSimAdvance(512);
    const std::string blob(98, 'z');
    const uintptr_t slots[] = {1, uintptr_t(blob.data())};
    MsgSend(conn, slots, 2);
    MsgConnFlush(conn);
    EXPECT_EQ(wire.bytes.size(), 100u);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_SEND), 152u * 1000 / 512) << "100 bytes count as 152";
    MsgConnDestroy(conn, false, 0);
}

TEST_F(MsgTraffic, QueueFlushesPendingConnections) {
    TestWire first;
    TestWire second;
    MsgConn* a = TestKeyedConn(CHANNEL, 0, &first);
    MsgConn* b = TestKeyedConn(CHANNEL, 0, &second);
    MsgQueue* queue = MsgQueueCreate(16);
    MsgConnSetQueue(a, queue);
    MsgConnSetQueue(b, queue);
    EXPECT_TRUE(std::isinf(MsgQueueGetTimeToFlush(queue))) << "nothing pending";

    const uintptr_t word[] = {2, 77};
    MsgSend(b, word, 2);
    MsgSend(a, word, 2);
    EXPECT_LT(MsgQueueGetTimeToFlush(queue), 0.0f) << "the first flush is due at once";
    MsgQueueFlush(queue);
    EXPECT_EQ(first.bytes.size(), 6u);
    EXPECT_EQ(second.bytes.size(), 6u);
    EXPECT_TRUE(std::isinf(MsgQueueGetTimeToFlush(queue)));

    // A connection whose buffer went out on its own still leaves the list on a flush.
    TimeSimAdvance(5);
    MsgSend(a, word, 2);
    MsgConnFlush(a);
    EXPECT_FLOAT_EQ(MsgQueueGetTimeToFlush(queue), 0.011f);
    TimeSimAdvance(20);
    MsgQueueFlush(queue);
    EXPECT_TRUE(std::isinf(MsgQueueGetTimeToFlush(queue)));
    MsgSend(a, word, 2);
    EXPECT_FLOAT_EQ(MsgQueueGetTimeToFlush(queue), 0.016f) << "the flush set the last flush time";

    MsgConnDestroy(a, false, 0);
    EXPECT_TRUE(std::isinf(MsgQueueGetTimeToFlush(queue))) << "a destroyed connection leaves";
    TestWire third;
    MsgConn* idle = TestKeyedConn(CHANNEL, 0, &third);
    MsgConnSetQueue(idle, queue);
    MsgSend(b, word, 2);
    MsgQueueDestroy(queue);
    EXPECT_EQ(second.bytes.size(), 6u) << "destroying the queue sends nothing";
    // A connection that joined but had nothing pending must not keep the freed queue.
    MsgSend(idle, word, 2);
    MsgConnFlush(idle);
    EXPECT_EQ(third.bytes.size(), 6u);
    MsgConnDestroy(idle, false, 0);
    MsgConnDestroy(b, false, 0);
}

} // namespace

} // namespace msgqueue_test
