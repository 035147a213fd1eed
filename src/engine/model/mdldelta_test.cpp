/*
 * Tests the byte codes of stored key data against hand-written bytes, by encoding and decoding
 * again, and by turning whole rotation chunks into quaternions. The table tests fix values, cursor
 * positions and exact log lines, which the ModelDelta fixture gathers in a log queue and drains
 * after each case. The rotation tests mostly build chunks with EulerKeys and read them back with
 * DecodeKeys, so they rest on the encoders that the round-trip test compares with the decoders.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/logtest.h"
#include "engine/model/mdldelta.h"

namespace {

using DeltaBytes = std::vector<uint8_t>;

// Each test gets its own log queue. Lines() has to empty it, since the table tests call it once
// per case and expect only that case's messages.
class ModelDelta : public ::testing::Test {
protected:
    void SetUp() override { m_log = LogQueueOpen(0); }
    void TearDown() override { LogQueueClose(m_log); }
    std::vector<std::string> Lines() { return LogTestDrain(m_log); }
    LogQueue* m_log = nullptr;
};

// The first byte holds six bits of magnitude, 0x40 to subtract and 0x80 to go on; the next two add
// bits 6-12 and 13-15. So 0x45 after 10 gives 10 - 5 = 5, and 0x80 0x80 0x07 gives 7 << 13 =
// 57344.
struct WordCase {
    DeltaBytes code;
    uint16_t previous;
    uint16_t expected; // when no error
    int errorLevel;    // -1: decodes
};

// Levels 0 to 2 tell how many bytes were read before the code broke off. Level 3 is a third byte
// above 7: 8 << 13 would be 65536, one more than a word can hold.
TEST_F(ModelDelta, WordCodesDecodeOrReportTheirLevel) {
    const WordCase cases[] = {
        {{0x05}, 10, 15, -1},
        {{0x45}, 10, 5, -1},
        {{0x41}, 0, 65535, -1},
        {{0x80, 0x80, 0x07}, 0, 57344, -1},
        {{0x81, 0x01}, 0, 65, -1},          // bits 6-12 from byte 1
        {{0xC0, 0x80, 0x04}, 0, 32768, -1}, // subtracting 32768 wraps
        {{}, 0, 0, 0},
        {{0x80}, 0, 0, 1},
        {{0x80, 0x80}, 0, 0, 2},
        {{0x80, 0x80, 0x08}, 0, 0, 3},
    };
    for (const WordCase& c : cases) {
        const uint8_t* cursor = c.code.data();
        uint16_t out = 0xBEEF;
        const uint32_t ok =
            ExpandSignedDeltaVLEToWord(&cursor, c.code.data() + c.code.size(), &out, c.previous);
        const std::vector<std::string> lines = Lines();
        if (c.errorLevel < 0) {
            EXPECT_EQ(ok, 1u) << "code of " << c.code.size() << " bytes";
            EXPECT_EQ(out, c.expected);
            EXPECT_EQ(cursor, c.code.data() + c.code.size()) << "the cursor passes the code";
            EXPECT_TRUE(lines.empty());
        } else {
            EXPECT_EQ(ok, 0u);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], "ExpandSignedDeltaVLEToWord() parse error lvl(" +
                                    std::to_string(c.errorLevel) + ")");
        }
    }
}

// A code changes the step between the last two values, and the new step is added to the last
// value. Unlike in the word code, 0x40 here means add and its absence subtract: 0x45 0x41 0x01
// makes the steps 5, 6 and 5, so the values are 5, 11 and 16.
struct DwordCase {
    DeltaBytes code;
    uint32_t count;
    std::vector<uint32_t> expected;
    std::vector<std::string> log; // empty: decodes (or fails silently when expected is empty)
};

// Levels run one lower than in the word code: 0 is a missing second byte, 3 a missing fifth. Level
// 4 is a fifth byte above 0x1F, as 6 + 3 * 7 bits leave five of the 32. Level 5 is a step below
// zero: 0x45 0x06 asks for 5 - 6.
TEST_F(ModelDelta, DeltaOfDeltaCodesDecodeOrReportTheirLevel) {
    const std::string lvl = "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(";
    const DwordCase cases[] = {
        {{0x45, 0x40, 0x40}, 3, {5, 10, 15}, {}},
        {{0x45, 0x00}, 2, {5, 10}, {}},
        {{0x45, 0x41, 0x01}, 3, {5, 11, 16}, {}}, // step 6, then 6 - 1
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, 1, {0xFFFFFFFFu}, {}},
        {{0xC0, 0x01}, 1, {64}, {}},
        {{}, 0, {}, {}},
        {{0x45, 0x06},
         2,
         {},
         {"ExpandUnsignedDeltaDeltaVLEToDword() decomp error 4 5 0 6", lvl + "5)"}},
        {{0x80}, 1, {}, {lvl + "0)"}},
        {{0x80, 0x80}, 1, {}, {lvl + "1)"}},
        {{0x80, 0x80, 0x80}, 1, {}, {lvl + "2)"}},
        {{0x80, 0x80, 0x80, 0x80}, 1, {}, {lvl + "3)"}},
        {{0x80, 0x80, 0x80, 0x80, 0x20}, 1, {}, {lvl + "4)"}},
        {{}, 1, {}, {}}, // a missing first byte fails without a message
    };
    for (const DwordCase& c : cases) {
        std::vector<uint8_t> out(4 * c.count + 4, 0xEE);
        uint8_t* write = out.data();
        const uint8_t* cursor = c.code.data();
        const uint32_t ok = ExpandUnsignedDeltaDeltaVLEToDword(
            &write, &cursor, c.code.data() + c.code.size(), c.count);
        // Count 0 has to be let through by name: its expected list is empty too, yet it decodes,
        // while a missing first byte fails without a message.
        const bool decodes = c.log.empty() && (c.count == 0 || !c.expected.empty());
        EXPECT_EQ(ok, decodes ? 1u : 0u) << "code of " << c.code.size() << " bytes";
        EXPECT_EQ(Lines(), c.log);
        if (!decodes)
            continue;
        EXPECT_EQ(write, out.data() + 4 * c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(LoadU32(out.data() + 4 * i), c.expected[i]) << "value " << i;
    }
}

TEST_F(ModelDelta, EncodersAreTheInverseOfTheDecoders) {
    std::mt19937 random(7);
    DeltaBytes stream;
    std::vector<uint32_t> times;
    uint32_t last1 = 0, last2 = 0;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t step = i % 97 == 0 ? random() : random() % (i % 3 ? 50u : 100000u);
        // The step is cut to the room left in 32 bits, which keeps value >= last1 as the encoder
        // requires. Once a time reaches 0xFFFFFFFF, the later ones stay there.
        const uint32_t value = last1 + std::min(step, 0xFFFFFFFFu - last1);
        uint8_t code[5];
        uint32_t used = 0;
        DeltaEncodeUnsignedDeltaDelta(code, &used, value, last1, last2);
        stream.insert(stream.end(), code, code + used);
        times.push_back(value);
        last2 = last1;
        last1 = value;
    }
    std::vector<uint8_t> out(4 * times.size());
    uint8_t* write = out.data();
    const uint8_t* cursor = stream.data();
    ASSERT_EQ(ExpandUnsignedDeltaDeltaVLEToDword(&write, &cursor, stream.data() + stream.size(),
                                                 uint32_t(times.size())),
              1u);
    for (size_t i = 0; i < times.size(); ++i)
        ASSERT_EQ(LoadU32(out.data() + 4 * i), times[i]) << "time " << i;

    for (uint32_t previous : {0u, 1u, 32767u, 32768u, 65535u})
        for (uint32_t value = 0; value < 65536; value += 7) {
            uint8_t code[3];
            uint32_t used = 0;
            DeltaEncodeSignedWord(code, &used, uint16_t(value), uint16_t(previous));
            const uint8_t* p = code;
            uint16_t decoded = 0;
            ASSERT_EQ(ExpandSignedDeltaVLEToWord(&p, code + used, &decoded, uint16_t(previous)),
                      1u);
            ASSERT_EQ(decoded, value) << "from " << previous;
            ASSERT_EQ(p, code + used);
        }
}

struct QuatCase {
    float m[9];
    float q[4];
};

TEST(ModelMatrix3, ToQuatTakesEachOfItsFourBranches) {
    const float c = std::cos(2.6179939f), s = std::sin(2.6179939f); // 150 degrees
    const QuatCase cases[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1}},
        {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0}},
        {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 0, 0}},
        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 1, 0}},
        {{1, 0, 0, 0, c, s, 0, -s, c}, {0.96592583f, 0, 0, 0.25881905f}}, // x largest
        {{c, 0, -s, 0, 1, 0, s, 0, c}, {0, 0.96592583f, 0, 0.25881905f}}, // y largest
        {{c, s, 0, -s, c, 0, 0, 0, 1}, {0, 0, 0.96592583f, 0.25881905f}}, // z largest
        {{0.5f, 0, -0.8660254f, 0, 1, 0, 0.8660254f, 0, 0.5f}, {0, 0.5f, 0, 0.8660254f}},
    };
    for (const QuatCase& k : cases) {
        float q[4];
        Matrix3ToQuat(k.m, q);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(q[i], k.q[i], 1e-6) << "component " << i << " of case " << (&k - cases);
    }
}

// Row 0 is 1 * (0,1,0) + 2 * (0,0,1) + 3 * (1,0,0) = (3,1,2). The swapped product would begin with
// 4, 5, 6, so the order of the factors is fixed as well.
TEST(ModelMatrix3, MultiplyIsRowMajorMatrixTimesOther) {
    float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const float b[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    Matrix3Multiply(a, b);
    const float expected[9] = {3, 1, 2, 6, 4, 5, 9, 7, 8};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a[i], expected[i]) << "element " << i;
}

// Encodes rotation keys the way the builder stores them: the times, then three words per key.
DeltaBytes EulerKeys(const std::vector<uint32_t>& times, const std::vector<uint16_t>& words) {
    DeltaBytes out;
    uint32_t last1 = 0, last2 = 0;
    uint8_t code[5];
    uint32_t used = 0;
    for (uint32_t t : times) {
        DeltaEncodeUnsignedDeltaDelta(code, &used, t, last1, last2);
        out.insert(out.end(), code, code + used);
        last2 = last1;
        last1 = t;
    }
    // A word is a delta to the same angle of the key before, hence one previous value per axis.
    // With a single shared one the decoder would rebuild other angles.
    uint16_t previous[3] = {0, 0, 0};
    for (size_t i = 0; i < words.size(); ++i) {
        DeltaEncodeSignedWord(code, &used, words[i], previous[i % 3]);
        previous[i % 3] = words[i];
        out.insert(out.end(), code, code + used);
    }
    return out;
}

// Expects success and returns four floats per key; the times are added to *times without clearing
// it. The output takes 20 bytes per key, all times first: with 3 keys the first quaternion starts
// at byte 12.
std::vector<float> DecodeKeys(const DeltaBytes& stored, uint32_t count,
                              std::vector<uint32_t>* times) {
    std::vector<uint8_t> out(20 * count);
    uint8_t* write = out.data();
    const uint8_t* cursor = stored.data();
    EXPECT_EQ(ExpandEulerDeltaVLEToQuat(&write, &cursor, stored.data() + stored.size(), count), 1u);
    EXPECT_EQ(write, out.data() + out.size());
    std::vector<float> quats;
    for (uint32_t i = 0; i < count; ++i) {
        times->push_back(LoadU32(out.data() + 4 * i));
        for (int c = 0; c < 4; ++c)
            quats.push_back(LoadF32(out.data() + 4 * count + 16 * i + 4 * c));
    }
    return quats;
}

// Maps -pi..pi to 0..65535. Zero lands at 32767.5, between two words, so even a zero angle is
// stored about 0.00005 rad off, and the tests compare with a tolerance. Angles outside the range
// do not fit the word.
uint16_t AngleWord(double radians) {
    return uint16_t(std::lround((radians + 3.14159265358979) * 65535.0 / (2 * 3.14159265358979)));
}

TEST(ModelRotationKeys, DecodeFromGoldenBytesNearIdentity) {
    // One key at time 0 (sign 1, magnitude 0), three words 32768 each: 0xC0 0x80 0x04
    // subtracts 32768 from the previous 0.
    const DeltaBytes stored = {0x40, 0xC0, 0x80, 0x04, 0xC0, 0x80, 0x04, 0xC0, 0x80, 0x04};
    std::vector<uint32_t> times;
    const std::vector<float> q = DecodeKeys(stored, 1, &times);
    EXPECT_EQ(times, std::vector<uint32_t>{0});
    const float expected[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(q[i], expected[i], 1e-4) << "component " << i;
}

TEST(ModelRotationKeys, EachAxisTurnsTheQuaternionAboutIt) {
    const double half = 0.3;
    const uint16_t zero = AngleWord(0), turn = AngleWord(2 * half);
    const DeltaBytes stored =
        EulerKeys({0, 10, 25}, {turn, zero, zero, zero, turn, zero, zero, zero, turn});
    std::vector<uint32_t> times;
    const std::vector<float> q = DecodeKeys(stored, 3, &times);
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 10, 25}));
    for (int key = 0; key < 3; ++key) {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(q[4 * key + axis], axis == key ? std::sin(half) : 0.0, 2e-4)
                << "key " << key << " axis " << axis;
        EXPECT_NEAR(q[4 * key + 3], std::cos(half), 2e-4) << "key " << key;
    }
}

TEST(ModelRotationKeys, KeepSignContinuity) {
    // -162 degrees about x converts with w < 0: alone it is negated; after a key near the
    // identity its dot product is negative, so it is negated as well.
    const uint16_t zero = AngleWord(0), back = AngleWord(-0.9 * 3.14159265358979);
    std::vector<uint32_t> times;
    const std::vector<float> alone = DecodeKeys(EulerKeys({0}, {back, zero, zero}), 1, &times);
    EXPECT_GT(alone[3], 0.0f) << "the first key is stored with w >= 0";
    EXPECT_LT(alone[0], 0.0f);
    const std::vector<float> pair =
        DecodeKeys(EulerKeys({0, 5}, {zero, zero, zero, back, zero, zero}), 2, &times);
    EXPECT_NEAR(pair[3], 1.0f, 1e-4);
    EXPECT_GT(pair[4 + 3], 0.0f) << "the second key keeps the first key's hemisphere";
    // Half of -162 degrees is -81, so x is -sin 81 = -0.988, and w, once negated, is cos 81 =
    // 0.156.
    EXPECT_NEAR(pair[4 + 0], -std::sin(0.45 * 3.14159265358979), 2e-4);
}

// The cut word must yield a single message, from the word decoder: the key decoder passes the
// failure on without logging again.
TEST_F(ModelDelta, RotationKeysStopAtTheFirstBadCode) {
    const DeltaBytes stored = {0x40, 0x05, 0x80}; // one time, one word, then a cut word
    std::vector<uint8_t> out(20);
    uint8_t* write = out.data();
    const uint8_t* cursor = stored.data();
    EXPECT_EQ(ExpandEulerDeltaVLEToQuat(&write, &cursor, stored.data() + stored.size(), 1), 0u);
    EXPECT_EQ(Lines(), std::vector<std::string>{"ExpandSignedDeltaVLEToWord() parse error lvl(1)"});
}

} // namespace
