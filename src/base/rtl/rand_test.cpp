#include "base/rtl/rand.h"

#include "base/rtl/prop.h"

#include <gtest/gtest.h>

#include <iterator>
#include <thread>
#include <vector>

namespace {

// Runs the body with a fresh context of its own current on this thread.
class RandomContext : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

// Expected values worked out by hand from the multiply-with-carry step.
const uint32_t DEFAULT_SEQUENCE[] = {0x30ED45A2, 0x8AF31F06, 0xF0696900, 0xBCF1D885, 0x995A2466};

} // namespace

TEST_F(RandomContext, FreshContextAndZeroSeedsGiveTheDefaultSequence) {
    for (uint32_t expected : DEFAULT_SEQUENCE)
        EXPECT_EQ(RandomGetU32(), expected) << "fresh context generator";
    RandomSeed(0, 0);
    for (uint32_t expected : DEFAULT_SEQUENCE)
        EXPECT_EQ(RandomGetU32(), expected) << "RandomSeed(0, 0) must restart the default sequence";
}

TEST_F(RandomContext, FillGivesTheSequenceAndLeavesTheGeneratorAfterIt) {
    uint32_t values[4] = {};
    RandomFillU32(values, 3);
    EXPECT_EQ(values[0], DEFAULT_SEQUENCE[0]);
    EXPECT_EQ(values[1], DEFAULT_SEQUENCE[1]);
    EXPECT_EQ(values[2], DEFAULT_SEQUENCE[2]);
    EXPECT_EQ(values[3], 0u) << "nothing past the count is written";
    EXPECT_EQ(RandomGetU32(), DEFAULT_SEQUENCE[3]) << "the generator continues after the run";
    RandomFillU32(values, 0);
    EXPECT_EQ(RandomGetU32(), DEFAULT_SEQUENCE[4]) << "an empty run takes no step";
}

// Runs step the state in registers and skip the reseeding of a zero half: starting states with
// a zero half, the largest halves and the default all step as RandomStep does.
TEST_F(RandomContext, RunsStepAsSingleStepsFromAnyState) {
    const RandomState starts[] = {
        {1, 2, 0, 0x12345678},
        {1, 2, 0x12345678, 0},
        {1, 2, 0, 0},
        {1, 2, 0xFFFFFFFF, 0xFFFFFFFF},
        {1, 2, 0x00010000, 0x00010000},
        {RANDOM_DEFAULT_SEED_W, RANDOM_DEFAULT_SEED_Z, RANDOM_DEFAULT_SEED_W,
         RANDOM_DEFAULT_SEED_Z},
    };
    RandomState* context = static_cast<RandomState*>(PropGet(PROP_SLOT_RANDOM));
    for (const RandomState& start : starts) {
        RandomState expected = start;
        uint32_t wanted[64];
        for (uint32_t& value : wanted)
            value = RandomStep(&expected);
        *context = start;
        uint32_t values[64] = {};
        RandomFillU32(values, 64);
        for (size_t i = 0; i < 64; ++i)
            ASSERT_EQ(values[i], wanted[i])
                << "step " << i << " from " << start.w << ", " << start.z;
        EXPECT_EQ(context->w, expected.w);
        EXPECT_EQ(context->z, expected.z);
    }
}

// Long runs go through lanes started by jumps modulo p, on each lane width the processor has;
// every value (and its remainder, for runs below a bound) and the state after the run must be
// those of single steps, from edge states of each half and from random ones.
TEST_F(RandomContext, LongRunsStepAsSingleStepsFromAnyState) {
    const uint32_t edgesZ[] = {0,
                               1,
                               2,
                               0xFFFF,
                               0x10000,
                               RANDOM_MOD_Z - 1,
                               RANDOM_MOD_Z,
                               RANDOM_MOD_Z + 1,
                               RANDOM_MUL_Z * 0x10000u + 0xFFFF,
                               0xFFFF0000,
                               0xFFFFFFFF};
    const uint32_t edgesW[] = {0,
                               1,
                               0xFFFF,
                               RANDOM_MOD_W - 1,
                               RANDOM_MOD_W,
                               RANDOM_MOD_W + 1,
                               RANDOM_MUL_W * 0x10000u + 0xFFFF,
                               0x80000000,
                               0xFFFFFFFF};
    std::vector<RandomState> starts;
    for (uint32_t z : edgesZ)
        for (uint32_t w : edgesW)
            starts.push_back({1, 2, w, z});
    CRandom pick(7);
    const auto any = [&pick] { return pick.Next() * 2 + (pick.Next() & 1); };
    for (int i = 0; i < 40; ++i)
        starts.push_back({1, 2, any(), any()});
    // Runs that stay single steps once the first steps are taken, that just reach a block, and
    // over whole blocks with a tail of single steps or a part block.
    const size_t counts[] = {RANDOM_BLOCK_MIN + 1, RANDOM_BLOCK_MIN + 2, RANDOM_BLOCK + 3,
                             3 * RANDOM_BLOCK + 7, 2 * RANDOM_BLOCK + RANDOM_BLOCK_MIN + 9};
    const uint32_t bounds[] = {1, 2, 3, 7, 10000, 0x7FFFFFFF, 0x80000001, 0xFFFFFFFF};
    RandomState* context = static_cast<RandomState*>(PropGet(PROP_SLOT_RANDOM));
    std::vector<uint32_t> wanted, values;
    size_t widthsRun = 0;
    for (uint32_t width : {1u, 4u, 8u}) {
        if (!RandomUseLanesForTest(width))
            continue;
        ++widthsRun;
        for (size_t s = 0; s < starts.size(); ++s) {
            const RandomState& start = starts[s];
            for (size_t count : counts) {
                RandomState expected = start;
                wanted.resize(count);
                for (uint32_t& value : wanted)
                    value = RandomStep(&expected);
                // Each start takes one bound in turn for its remainders.
                const uint32_t bound = bounds[(s + count) % std::size(bounds)];
                for (bool below : {false, true}) {
                    *context = start;
                    values.clear();
                    if (below)
                        RandomEachBelow(count, bound, [&](uint32_t v) { values.push_back(v); });
                    else
                        RandomEachU32(count, [&](uint32_t v) { values.push_back(v); });
                    ASSERT_EQ(values.size(), count);
                    for (size_t i = 0; i < count; ++i)
                        ASSERT_EQ(values[i], below ? wanted[i] % bound : wanted[i])
                            << "value " << i << " of " << count << " from w " << start.w << ", z "
                            << start.z << ", width " << width << (below ? ", below " : "")
                            << (below ? bound : 0);
                    ASSERT_EQ(context->w, expected.w) << count << " from w " << start.w;
                    ASSERT_EQ(context->z, expected.z) << count << " from z " << start.z;
                }
            }
        }
    }
    RandomUseLanesForTest(0);
    EXPECT_GE(widthsRun, 1u) << "the plain lanes run everywhere";
}

// The remainder by multiplication against the machine's, over divisors at powers of two, odd,
// the largest, and values at the edges of each divisor's multiples.
TEST(Random, ModByMultiplicationIsExact) {
    const uint32_t divisors[] = {
        1,     2,     3,          5,          7,          10,         641,        10000,     65535,
        65536, 65537, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xAAAAAAAB, 0xFFFFFFFE, 0xFFFFFFFF};
    CRandom pick(11);
    for (uint32_t n : divisors) {
        const RandomDivisor d = RandomDivisorFor(n);
        std::vector<uint32_t> xs = {0, 1, n - 1, n, n + 1, 0xFFFFFFFF, 0xFFFFFFFE, 0x80000000};
        for (uint32_t q : {2u, 3u, 1000u, 0xFFFFFFFFu / n})
            for (uint32_t delta : {0u, 1u, 0xFFFFFFFFu})
                xs.push_back(q * n + delta);
        for (int i = 0; i < 2000; ++i)
            xs.push_back(pick.Next() * 2 + (pick.Next() & 1));
        for (uint32_t x : xs)
            ASSERT_EQ(RandomMod(x, d), x % n) << x << " mod " << n;
    }
}

// Lanes need both halves in the cycle of multiplications modulo p; two steps must bring any
// state there but the fixed points 0 and p of a half, or long runs never get their speed.
TEST(Random, TwoStepsBringEveryStateButFixedPointsIntoTheCycle) {
    const uint32_t halves[] = {1,
                               0xFFFF,
                               RANDOM_MOD_W - 1,
                               RANDOM_MOD_W + 1,
                               RANDOM_MUL_W * 0x10000u + 0xFFFF,
                               RANDOM_MOD_Z - 1,
                               RANDOM_MOD_Z + 1,
                               RANDOM_MUL_Z * 0x10000u + 0xFFFF,
                               0xFFFF0000,
                               0xFFFFFFFF};
    for (uint32_t z : halves) {
        for (uint32_t w : halves) {
            RandomState s = {1, 2, w, z};
            RandomStep(&s);
            RandomStep(&s);
            EXPECT_TRUE(RandomInCycle(s)) << "from w " << w << ", z " << z;
        }
    }
    // Each half at p stays there.
    RandomState fixed = {1, 2, RANDOM_MOD_W, RANDOM_MOD_Z};
    for (int i = 0; i < 3; ++i)
        RandomStep(&fixed);
    EXPECT_EQ(fixed.w, RANDOM_MOD_W);
    EXPECT_EQ(fixed.z, RANDOM_MOD_Z);
    EXPECT_FALSE(RandomInCycle(fixed));
    // Sweeping every pair of 16-bit parts near the top of a half finds no state left outside.
    for (uint32_t carry = 0xFF00; carry <= 0xFFFF; ++carry) {
        for (uint32_t low = 0; low <= 0xFFFF; low += 0xFF) {
            RandomState s = {1, 2, carry << 16 | low, carry << 16 | low};
            RandomStep(&s);
            RandomStep(&s);
            ASSERT_TRUE(RandomInCycle(s)) << "from " << (carry << 16 | low);
        }
    }
}

TEST_F(RandomContext, SeedsSetBothHalves) {
    RandomSeed(1, 2);
    const uint32_t expected[] = {0x20D24650, 0xA972D900, 0x9277E34F};
    for (uint32_t value : expected)
        EXPECT_EQ(RandomGetU32(), value);
    const RandomState* state = static_cast<const RandomState*>(PropGet(PROP_SLOT_RANDOM));
    EXPECT_EQ(state->seedW, 1u);
    EXPECT_EQ(state->seedZ, 2u);
}

TEST_F(RandomContext, ContextsHaveSeparateGenerators) {
    RandomGetU32();
    RandomGetU32();
    PropContext* other = PropContextCreate(0);
    PropContextSet(other);
    EXPECT_EQ(RandomGetU32(), DEFAULT_SEQUENCE[0]) << "a new context starts its own sequence";
    PropContextSet(m_context);
    EXPECT_EQ(RandomGetU32(), DEFAULT_SEQUENCE[2]) << "the first context kept its place";
    PropContextDestroy(other);
}

TEST_F(RandomContext, FloatStaysBelowOne) {
    // This state makes the next value 0xFFFFFFFF, the largest the step can give.
    RandomState* state = static_cast<RandomState*>(PropGet(PROP_SLOT_RANDOM));
    state->w = 0xFFFF0000;
    state->z = 0xFFFF0000;
    float largest = RandomFloat();
    EXPECT_EQ(largest, 1.0f - 0x1p-24f);
    EXPECT_LT(largest, 1.0f);
    for (int i = 0; i < 10000; ++i) {
        float f = RandomFloat();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        float r = RandomFloatRange(-2.0f, 3.0f);
        ASSERT_GE(r, -2.0f);
        ASSERT_LT(r, 3.0f);
    }
}

TEST_F(RandomContext, RangeExcludesItsUpperBound) {
    struct Case {
        int32_t a;
        int32_t b;
    };
    const Case cases[] = {{5, 6}, {0, 10}, {-5, 5}, {100, 103}};
    for (const Case& c : cases) {
        bool seenLow = false;
        for (int i = 0; i < 2000; ++i) {
            int32_t value = int32_t(RandomRange(uint32_t(c.a), uint32_t(c.b)));
            ASSERT_GE(value, c.a) << "range [" << c.a << ", " << c.b << ")";
            ASSERT_LT(value, c.b) << "range [" << c.a << ", " << c.b << ")";
            seenLow |= value == c.a;
        }
        EXPECT_TRUE(seenLow) << "range [" << c.a << ", " << c.b << ") never gave its lower bound";
    }
    EXPECT_EQ(RandomRange(7, 7), 7u) << "an empty range gives its bound instead of dividing by 0";
}

TEST(Random, ThreadsWithoutContextShareTheProcessGenerator) {
    ASSERT_TRUE(PropIsDefault());
    EXPECT_EQ(PropGet(PROP_SLOT_RANDOM), RandomGetProcessState());
    RandomState* state = RandomGetProcessState();
    RandomState before = *state;
    RandomState copy = before;
    uint32_t expected = RandomStep(&copy);
    uint32_t fromOther = 0;
    std::thread other([&] { fromOther = RandomGetU32(); });
    other.join();
    EXPECT_EQ(fromOther, expected) << "a thread without a context must step the process generator";
    EXPECT_EQ(state->w, copy.w);
    EXPECT_EQ(state->z, copy.z);
    // A context's destroy proc must leave the static generator alone.
    RandomContextDestroy(state);
    EXPECT_EQ(RandomGetProcessState(), state);
}

TEST(Random, ProcessGeneratorLosesNoStepsAcrossThreads) {
    RandomState expected = *RandomGetProcessState();
    const int threads = 4;
    const int draws = 20000;
    for (int i = 0; i < threads * draws; ++i)
        RandomStep(&expected);
    std::thread workers[threads];
    for (std::thread& worker : workers)
        worker = std::thread([] {
            for (int i = 0; i < draws; ++i)
                RandomGetU32();
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(RandomGetProcessState()->w, expected.w) << "steps of the shared generator were lost";
    EXPECT_EQ(RandomGetProcessState()->z, expected.z);
}

TEST(RandomDeathTest, ContextWithoutGeneratorAsserts) {
    EXPECT_EXIT(
        {
            PropContextSet(PropContextCreate(PROP_CONTEXT_NO_CREATE));
            RandomGetU32();
        },
        ::testing::ExitedWithCode(1), "context");
}

TEST(CRandom, SequencesFollowTheStep) {
    struct Case {
        uint32_t seed;
        int count;
        uint32_t expected[5];
    };
    // The second case starts where the top-bit correction adds 2^31 instead of 2^31 - 1,
    // so its value is one more than a textbook Lehmer step would give.
    const Case cases[] = {
        {1, 5, {48271, 182605794, 1291394886, 1914720637, 2078669042}},
        {0x7FFFFFFE, 1, {2147435377}},
        {0, 5, {264553971, 1346969079, 182032190, 1520243613, 2015741486}},
        {123459876, 5, {264553971, 1346969079, 182032190, 1520243613, 2015741486}},
    };
    for (const Case& c : cases) {
        CRandom random;
        random.Seed(c.seed);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(random.Next(), c.expected[i]) << "seed " << c.seed << ", value " << i;
    }
}

TEST(CRandom, DefaultObjectIsSeededWithOne) {
    CRandom random;
    EXPECT_EQ(random.m_seed, 1u);
    EXPECT_EQ(random.Next(), 48271u);
}

TEST(CRandom, FloatCanReachOne) {
    CRandom random;
    // The next state is 0x7FFFFFC1, which rounds to 2^31 in single precision.
    random.Seed(570515015);
    EXPECT_EQ(random.NextFloat(), 1.0f);
    for (int i = 0; i < 10000; ++i) {
        float f = random.NextFloat();
        ASSERT_GT(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
}

TEST(CRandom, RangeIncludesBothBounds) {
    CRandom random;
    bool seen[2] = {};
    for (int i = 0; i < 200; ++i) {
        uint32_t value = random.NextRange(5, 6);
        ASSERT_TRUE(value == 5 || value == 6) << value;
        seen[value - 5] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "NextRange(5, 6) must give both 5 and 6";

    CRandom full;
    CRandom mirror;
    // The whole 32-bit range has no span to divide by; the value passes through.
    EXPECT_EQ(full.NextRange(0, 0xFFFFFFFF), mirror.Next());
}

TEST(Random, CrtGeneratorIsPerThread) {
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    int fromOther[5] = {};
    std::thread other([&] {
        for (int& value : fromOther)
            value = RandomCrtRand();
    });
    other.join();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fromOther[i], expected[i]) << "a new thread starts with seed 1";

    RandomCrtSeed(1);
    for (int value : expected)
        EXPECT_EQ(RandomCrtRand(), value);
    for (int i = 0; i < 10000; ++i) {
        int value = RandomCrtRand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, int(RANDOM_CRT_MAX));
    }
}
