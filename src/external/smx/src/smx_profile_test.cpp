#include "external/smx/src/smx_profile.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_dsptest.h"
#include "platform/os/ostcp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Smx;

namespace {

unsigned FreePort() {
    unsigned port = 0;
    const int probe = OsTcpListen(OS_TCP_LOOPBACK, 0, &port);
    OsTcpClose(probe);
    return port;
}

struct Viewer {
    int socket = OS_TCP_NONE;
    explicit Viewer(unsigned port) { socket = OsTcpConnect(OS_TCP_LOOPBACK, port, 2000, nullptr); }
    ~Viewer() { OsTcpClose(socket); }
    void Send(const std::vector<uint8_t>& bytes) const {
        OsTcpSendAll(socket, bytes.data(), unsigned(bytes.size()), 2000, nullptr);
    }
    void Subscribe(uint8_t type, uint32_t interval) const {
        std::vector<uint8_t> packet(PROFILE_SUBSCRIBE_BYTES);
        StoreU32(packet.data(), PROFILE_SUBSCRIBE_BYTES);
        packet[12] = type;
        StoreU32(packet.data() + 14, interval);
        Send(packet);
    }
    // The next packet, or an empty one when none arrives within waitMs.
    std::vector<uint8_t> Next(uint32_t waitMs = 2000) const {
        std::vector<uint8_t> header(PROFILE_HEADER_BYTES);
        if (!ReadAll(header.data(), PROFILE_HEADER_BYTES, waitMs))
            return {};
        std::vector<uint8_t> packet = header;
        packet.resize(LoadU32(header.data()));
        if (!ReadAll(packet.data() + PROFILE_HEADER_BYTES,
                     unsigned(packet.size()) - PROFILE_HEADER_BYTES, 2000))
            return {};
        return packet;
    }
    bool ReadAll(uint8_t* out, unsigned bytes, uint32_t waitMs) const {
        for (unsigned done = 0; done < bytes;) {
            const int got = OsTcpRecv(socket, out + done, bytes - done, waitMs, nullptr);
            if (got <= 0)
                return false;
            done += unsigned(got);
        }
        return true;
    }
};

struct ProfileFixture : ::testing::Test {
    TestNetwork network;
    unsigned port = FreePort();
    void SetUp() override {
        ASSERT_EQ(ProfileInit(port), ResultOk);
        ASSERT_EQ(ProfilePort(), port);
    }
    void TearDown() override {
        ProfileDspRelease();
        ProfileCpuRelease();
        ProfileRelease();
        EXPECT_EQ(ProfilePort(), 0u);
    }
    void Pass() { ProfileUpdate(&network.system, PROFILE_PASS_MS); }
    // Passes until the profiler holds count viewers (a connect lands asynchronously).
    void PassUntilViewers(unsigned count) {
        for (int i = 0; i < 200 && ProfileConnectionCount() != count; ++i) {
            Pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(ProfileConnectionCount(), count);
    }
};

TEST_F(ProfileFixture, CpuPacketsKeepTheirSubscribedInterval) {
    ASSERT_EQ(ProfileCpuCreate(), ResultOk);
    Viewer viewer(port);
    PassUntilViewers(1);
    viewer.Subscribe(PROFILE_TYPE_CPU, 100);
    std::vector<uint32_t> times;
    for (int i = 0; i < 40; ++i) {
        Pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::vector<uint8_t> packet; !(packet = viewer.Next(200)).empty();) {
        ASSERT_EQ(packet.size(), PROFILE_CPU_BYTES);
        EXPECT_EQ(packet[8], PROFILE_TYPE_CPU);
        times.push_back(LoadU32(packet.data() + 4));
    }
    ASSERT_GE(times.size(), 2u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i] - times[i - 1], 100u);
}

TEST_F(ProfileFixture, DspGraphListsASharedUnitTwiceAndItsInputsOnce) {
    // root <- a, b; a <- shared; b <- shared; shared <- leaf
    DSPI* a = MakeMixer(network.system, "a");
    DSPI* b = MakeMixer(network.system, "b");
    DSPI* shared = MakeMixer(network.system, "shared");
    DSPI* leaf = MakeMixer(network.system, "leaf");
    network.root->addInput(a, nullptr);
    network.root->addInput(b, nullptr);
    a->addInput(shared, nullptr);
    b->addInput(shared, nullptr);
    shared->addInput(leaf, nullptr);
    ASSERT_EQ(ProfileDspCreate(), ResultOk);
    Viewer viewer(port);
    PassUntilViewers(1);
    viewer.Subscribe(PROFILE_TYPE_DSP, 1);
    std::vector<uint8_t> packet;
    for (int i = 0; i < 50 && packet.empty(); ++i) {
        Pass();
        packet = viewer.Next(20);
    }
    ASSERT_FALSE(packet.empty());
    ASSERT_EQ(packet[8], PROFILE_TYPE_DSP);
    ASSERT_EQ((packet.size() - PROFILE_HEADER_BYTES) % PROFILE_DSP_ITEM_BYTES, 0u);
    std::vector<std::string> names;
    std::vector<uint32_t> depths;
    for (size_t at = PROFILE_HEADER_BYTES; at < packet.size(); at += PROFILE_DSP_ITEM_BYTES) {
        names.emplace_back(reinterpret_cast<const char*>(packet.data() + at + 4));
        depths.push_back(LoadU32(packet.data() + at + 41));
    }
    const std::vector<std::string> want = {
        "SMX SoundCard Unit", "a", "shared", "leaf", "b", "shared"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(depths, (std::vector<uint32_t>{0, 1, 2, 3, 1, 2}));
}

// Only this machine may watch the mixer: 127.0.0.2 reaches the machine as 127.0.0.1 does,
// and a listener on every address would answer it too.
TEST_F(ProfileFixture, ListensOnTheLoopbackAddressOnly) {
    const int stranger = OsTcpConnect(0x7F000002, port, 2000, nullptr);
    EXPECT_EQ(stranger, OS_TCP_NONE) << "the profiler answers on an address beside 127.0.0.1";
    OsTcpClose(stranger);
    Viewer viewer(port);
    EXPECT_NE(viewer.socket, OS_TCP_NONE) << "a viewer on 127.0.0.1 was refused";
    PassUntilViewers(1);
}

TEST_F(ProfileFixture, BrokenRequestsEndTheirViewer) {
    const uint32_t sizes[] = {100, 5, PROFILE_BUFFER_BYTES + 1};
    for (uint32_t size : sizes) {
        {
            Viewer viewer(port);
            PassUntilViewers(1);
            std::vector<uint8_t> header(PROFILE_HEADER_BYTES);
            StoreU32(header.data(), size);
            viewer.Send(header);
        } // closes: a 100-byte request ends short
        PassUntilViewers(0);
    }
}

TEST_F(ProfileFixture, UnsubscribingStopsThePackets) {
    ASSERT_EQ(ProfileCpuCreate(), ResultOk);
    Viewer viewer(port);
    PassUntilViewers(1);
    viewer.Subscribe(PROFILE_TYPE_CPU, 1);
    std::vector<uint8_t> packet;
    for (int i = 0; i < 50 && packet.empty(); ++i) {
        Pass();
        packet = viewer.Next(20);
    }
    ASSERT_FALSE(packet.empty());
    viewer.Subscribe(PROFILE_TYPE_CPU, 0);
    viewer.Subscribe(PROFILE_TYPE_DSP, 0); // no entry: ignored
    for (int i = 0; i < 5; ++i) {
        Pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    while (!viewer.Next(100).empty()) {
    } // what was queued before the change
    for (int i = 0; i < 5; ++i) {
        Pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(viewer.Next(100).empty());
    EXPECT_EQ(ProfileConnectionCount(), 1u);
}

TEST(Profile, ASystemInitialisedToProfileServesViewersUntilItCloses) {
    SystemI* system = nullptr;
    ASSERT_EQ(SystemI::create(&system), ResultOk);
    system->setSoftwareChannels(0);
    ASSERT_EQ(system->setOutput(OUTPUT_NOSOUND_NRT), ResultOk);
    system->m_profilePort = FreePort();
    ASSERT_EQ(system->init(0, INIT_PROFILE | INIT_NO_STREAM_THREAD, nullptr), ResultOk);
    EXPECT_EQ(ProfilePort(), system->m_profilePort);
    {
        Viewer viewer(system->m_profilePort);
        viewer.Subscribe(PROFILE_TYPE_CPU, 1);
        std::vector<uint8_t> packet;
        for (int i = 0; i < 400 && packet.empty(); ++i) {
            system->update();
            packet = viewer.Next(5);
        }
        EXPECT_EQ(packet.size(), PROFILE_CPU_BYTES) << "the update drives the profiler";
    }
    system->release();
    EXPECT_EQ(ProfilePort(), 0u);
}

TEST(Profile, UpdateWithoutAProfilerAnswersUninitialised) {
    EXPECT_EQ(ProfileUpdate(nullptr, 50), ResultUninitialized);
    EXPECT_EQ(ProfilePort(), 0u);
}

} // namespace
