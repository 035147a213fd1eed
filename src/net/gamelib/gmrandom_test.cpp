#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "base/crypt/crypt.h"
#include "net/gamelib/gmapi.h"
#include "net/gamelib/gmrandomint.h"

namespace {

uint32_t Zero32() {
    return 0;
}
uint64_t Zero64() {
    return 0;
}
uint32_t ZeroCounter(unsigned) {
    return 0;
}
bool ZeroSystem(void* dst, size_t bytes) {
    std::memset(dst, 0, bytes);
    return true;
}
bool OnesSystem(void* dst, size_t bytes) {
    std::memset(dst, 0xFF, bytes);
    return true;
}

// With every source silent the stir leaves the pool as mixed, so a draw is worked out from
// the pool rules alone.
class RandomPoolQuiet : public ::testing::Test {
protected:
    void SetUp() override {
        RandomPoolSetSources(&quiet);
        RandomPoolReset();
    }
    void TearDown() override {
        RandomPoolSetSources(nullptr);
        RandomPoolReset();
    }
    RandomPoolSources quiet{Zero32, Zero64, ZeroCounter, ZeroSystem};
};

TEST_F(RandomPoolQuiet, FourByteDrawFoldsTheWholeDigest) {
    const uint8_t in[4] = {0x11, 0x22, 0x33, 0x44};
    uint8_t pool[20];
    for (unsigned k = 0; k < 20; ++k)
        pool[k] = in[k % 4];
    uint8_t digest[20];
    CryptDigest(CRYPT_ALG_SHA1, digest, 20, pool);
    uint8_t expected[4];
    for (unsigned k = 0; k < 4; ++k)
        expected[k] =
            in[k] ^ digest[k] ^ digest[k + 4] ^ digest[k + 8] ^ digest[k + 12] ^ digest[k + 16];

    uint8_t out[4];
    std::memcpy(out, in, 4);
    RandomPoolGetU32(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(expected, expected + 4));

    // The pool keeps pool XOR digest for the next draw.
    uint8_t next[20] = {};
    uint8_t after[20];
    for (unsigned k = 0; k < 20; ++k)
        after[k] = pool[k] ^ digest[k];
    uint8_t nextDigest[20];
    CryptDigest(CRYPT_ALG_SHA1, nextDigest, 20, after);
    RandomPoolGetBytes(20, next);
    EXPECT_EQ(std::vector<uint8_t>(next, next + 20),
              std::vector<uint8_t>(nextDigest, nextDigest + 20));
}

TEST_F(RandomPoolQuiet, SystemSourceIsStirredIn) {
    uint8_t quietDraw[20] = {};
    RandomPoolGetBytes(20, quietDraw);
    RandomPoolReset();
    RandomPoolSources noisy = quiet;
    noisy.system = OnesSystem;
    RandomPoolSetSources(&noisy);
    uint8_t noisyDraw[20] = {};
    RandomPoolGetBytes(20, noisyDraw);
    EXPECT_NE(std::memcmp(quietDraw, noisyDraw, 20), 0);
}

TEST(RandomPool, ThreadsDrawAtOnce) {
    constexpr unsigned DRAWS = 2000;
    std::vector<uint64_t> a(DRAWS);
    std::vector<uint64_t> b(DRAWS);
    auto draw = [](std::vector<uint64_t>* out) {
        for (uint64_t& value : *out)
            RandomPoolGetBytes(8, &value);
    };
    std::thread first(draw, &a);
    std::thread second(draw, &b);
    first.join();
    second.join();
    std::set<uint64_t> seen(a.begin(), a.end());
    seen.insert(b.begin(), b.end());
    EXPECT_EQ(seen.size(), 2 * DRAWS) << "every draw is fresh";
}

} // namespace
