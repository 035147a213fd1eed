#include "external/smx/src/smx_dspconnection.h"

#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace Smx;

namespace {

// A connection from a unit of the network, for matrix tests.
DSPConnection* Connection(TestNetwork& network) {
    DSPConnection* connection = nullptr;
    network.system.m_connectionPool.alloc(&connection, true);
    connection->m_inputUnit = network.root;
    return connection;
}

} // namespace

TEST(SmxDspConnection, RampsGlideOverSixtyFourFrames) {
    TestNetwork network;
    DSPConnection* connection = Connection(network);
    connection->setIdentity();
    std::vector<float> in(200, 1.0f), out(200, 0.0f);
    connection->mix(out.data(), in.data(), 1, 1, 10);
    EXPECT_EQ(out[9], 1.0f);
    ASSERT_EQ(connection->setMix(0.5f), ResultOk);
    EXPECT_EQ(connection->rampCounter(), CONNECTION_RAMP);
    std::fill(out.begin(), out.end(), 0.0f);
    connection->mix(out.data(), in.data(), 1, 1, 100);
    for (int frame = 0; frame < 64; ++frame)
        ASSERT_NEAR(out[frame], 1.0f - 0.5f * frame / 64, 1e-5) << "frame " << frame;
    for (int frame = 64; frame < 100; ++frame)
        ASSERT_EQ(out[frame], 0.5f) << "frame " << frame;
    EXPECT_EQ(connection->setMix(0.5f), ResultOk);
    EXPECT_EQ(connection->rampCounter(), 0) << "the same volume started a ramp";
    connection->setMix(0.5000001f);
    EXPECT_EQ(connection->rampCounter(), 0) << "a change below the threshold started a ramp";
    EXPECT_EQ(connection->setMix(3.0f), ResultOk);
    float volume = 0;
    connection->getMix(&volume);
    EXPECT_EQ(volume, 1.0f);
}

// A ramp's gains step per frame whatever the length of the calls: 50 frames of a ramp mixed
// in pieces give the bits of one run and leave the same gains, still ramping, behind.
TEST(SmxDspConnection, ARampMixedInPiecesEqualsOneRun) {
    TestNetwork network;
    DSPConnection* whole = Connection(network);
    DSPConnection* pieces = Connection(network);
    const float levels[2] = {0.9f, 0.3f};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> in(50);
    for (float& v : in)
        v = value(random);
    for (DSPConnection* connection : {whole, pieces}) {
        connection->setLevels(levels, 1);
        connection->endRamp();
        connection->setMix(0.37f);
        ASSERT_EQ(connection->rampCounter(), CONNECTION_RAMP);
    }
    std::vector<float> a(100, 0.25f), b = a;
    whole->mix(a.data(), in.data(), 2, 1, 50);
    uint32_t at = 0;
    for (uint32_t length : {1u, 7u, 30u, 12u}) {
        pieces->mix(b.data() + 2 * at, in.data() + at, 2, 1, length);
        at += length;
    }
    ASSERT_EQ(at, 50u);
    // Frame by frame as the ramp is defined: a gain steps by (volume x target - gain) / 64
    // after each frame, and a frame adds 0 + input x gain to each output.
    for (int r = 0; r < 2; ++r) {
        float gain = levels[r];
        const float step = (0.37f * levels[r] - gain) / float(CONNECTION_RAMP);
        for (uint32_t f = 0; f < 50; ++f) {
            const float expected = 0.25f + (0.0f + in[f] * gain);
            ASSERT_EQ(std::memcmp(&a[2 * f + r], &expected, sizeof(float)), 0)
                << "row " << r << ", frame " << f;
            gain += step;
        }
        EXPECT_EQ(whole->current(r, 0), gain) << "row " << r;
    }
    EXPECT_EQ(pieces->rampCounter(), CONNECTION_RAMP - 50);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(whole->current(r, 0), pieces->current(r, 0)) << "row " << r;
}

TEST(SmxDspConnection, DefaultMatrices) {
    const float s = std::sqrt(0.5f);
    struct Case {
        int mode;
        int inputs;
        float pan;
        float row0[8];
        float row1[8];
    };
    const Case cases[] = {
        {2, 1, 0.0f, {s}, {s}},
        {1000, 1, 0.0f, {0.5f}, {0.5f}},
        {1000, 1, 1.0f, {0.0f}, {1.0f}},
        {2, 2, 0.0f, {1, 0}, {0, 1}},
        {2, 2, 0.5f, {0.5f, 0}, {0, 1}},
        {2, 4, 0.0f, {1, 0, 0.707f, -0.707f}, {0, 1, 0.707f, -0.707f}},
        {2, 6, 0.0f, {1, 0, 0.707f, 0, -0.872f, -0.49f}, {0, 1, 0.707f, 0, 0.49f, 0.872f}},
        {2, 8, -1.0f, {1, 0, 0.707f, 0, -0.872f, -0.49f, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {2, 3, 0.0f, {1, 0, 0}, {0, 1, 0}},
        {0, 2, 0.7f, {1, 0}, {0, 1}},
        {1, 3, 0.0f, {1, 1, 1}, {0, 0, 0}},
        {5, 1, 0.0f, {s}, {s}},
        {5, 2, -0.5f, {1, 0}, {0, 0.5f}},
        {7, 1, 0.0f, {s}, {s}},
        {9, 2, 0.0f, {0, 0}, {0, 0}},
    };
    TestNetwork network(2, 2, 5, 256, 8);
    for (const Case& c : cases) {
        DSPConnection* connection = Connection(network);
        ASSERT_EQ(connection->setDefaultMatrix(c.pan, 2, c.inputs, c.mode), ResultOk);
        EXPECT_TRUE(connection->levelsSet()) << "mode " << c.mode;
        std::vector<float> levels(2 * c.inputs);
        connection->getLevels(levels.data(), c.inputs);
        for (int column = 0; column < c.inputs; ++column) {
            EXPECT_NEAR(levels[column], c.row0[column], 1e-6)
                << "mode " << c.mode << " inputs " << c.inputs << " [0][" << column << "]";
            EXPECT_NEAR(levels[c.inputs + column], c.row1[column], 1e-6)
                << "mode " << c.mode << " inputs " << c.inputs << " [1][" << column << "]";
        }
        network.system.m_connectionPool.free(connection, true);
    }
}

TEST(SmxDspConnection, SixRowsFedOneOrTwoColumnsKeepTheRest) {
    TestNetwork network(6, 5, 5);
    DSPConnection* connection = Connection(network);
    std::vector<float> full(36);
    for (int i = 0; i < 36; ++i)
        full[i] = float(i + 1);
    connection->setLevels(full.data(), 6);
    const float two[12] = {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12};
    connection->setLevels(two, 2);
    std::vector<float> got(36);
    connection->getLevels(got.data(), 6);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            const float expected = c < 2 ? two[r * 2 + c] : full[r * 6 + c];
            EXPECT_EQ(got[r * 6 + c], expected) << "[" << r << "][" << c << "]";
        }
    TestNetwork stereo(2, 2, 5);
    DSPConnection* narrow = Connection(stereo);
    narrow->setLevels(full.data(), 6);
    narrow->setLevels(two, 2);
    narrow->getLevels(got.data(), 6);
    EXPECT_EQ(got[2], 0.0f) << "with two rows the columns past the count are cleared";
}

TEST(SmxDspConnection, SseAndPlainPathsAgree) {
    struct Case {
        int outputs, inputs;
        bool diagonal;
    };
    const Case cases[] = {{2, 1, false}, {2, 2, true}, {2, 2, false}, {6, 1, false},
                          {6, 2, true},  {6, 6, true}, {6, 6, false}, {8, 1, false},
                          {8, 8, true},  {8, 2, false}};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const Case& c : cases) {
        TestNetwork network(8, 6, 5);
        DSPConnection* connection = Connection(network);
        std::vector<float> levels(size_t(8) * c.inputs); // every row of the connection
        for (int r = 0; r < c.outputs; ++r)
            for (int k = 0; k < c.inputs; ++k)
                levels[r * c.inputs + k] = c.diagonal ? (r == k ? 1.0f : 0.0f) : value(random);
        connection->setLevels(levels.data(), c.inputs);
        connection->endRamp();
        const uint32_t frames = 37;
        std::vector<float> in(frames * c.inputs), base(frames * c.outputs);
        for (float& v : in)
            v = value(random);
        for (float& v : base)
            v = value(random);
        std::vector<float> plain = base, sse = base;
        DspSetSse(false);
        connection->mix(plain.data(), in.data(), c.outputs, c.inputs, frames);
        DspSetSse(true);
        connection->mix(sse.data(), in.data(), c.outputs, c.inputs, frames);
        EXPECT_EQ(std::memcmp(plain.data(), sse.data(), plain.size() * sizeof(float)), 0)
            << c.outputs << " from " << c.inputs;
        // And both agree with the plain matrix product.
        for (uint32_t f = 0; f < frames; ++f)
            for (int r = 0; r < c.outputs; ++r) {
                float expected = base[f * c.outputs + r];
                for (int k = 0; k < c.inputs; ++k)
                    expected += in[f * c.inputs + k] * levels[r * c.inputs + k];
                ASSERT_NEAR(plain[f * c.outputs + r], expected, 1e-5);
            }
    }
}

TEST(SmxDspConnectionPool, GrowsByBlocksUpToTheCap) {
    struct Case {
        int count;
        int perBlock;
    };
    const Case cases[] = {{127, 128}, {128, 256}, {0, 128}, {129, 256}};
    SystemI system;
    for (const Case& c : cases) {
        DSPConnectionPool pool;
        ASSERT_EQ(pool.init(&system, c.count, 2, 2), ResultOk);
        EXPECT_EQ(pool.blockConnections(), c.perBlock) << "count " << c.count;
    }
    DSPConnectionPool pool;
    EXPECT_EQ(pool.init(&system, -1, 2, 2), ResultInvalidParam);
    ASSERT_EQ(pool.init(&system, 0, 2, 2), ResultOk);
    DSPConnection* connection = nullptr;
    for (int i = 0; i < POOL_MAX_BLOCKS * 128; ++i)
        ASSERT_EQ(pool.alloc(&connection, false), ResultOk) << i;
    EXPECT_EQ(pool.blockCount(), POOL_MAX_BLOCKS);
    EXPECT_EQ(pool.alloc(&connection, false), ResultNoDsp);
    const int64_t before = Pool().CurrentBytes();
    pool.close();
    EXPECT_LT(Pool().CurrentBytes(), before);
}
