// Random numbers: the generator of the current context (slot 0; threads without a
// context share the process-wide one, unlocked), a small generator object that modules
// embed, and a per-thread generator in the C runtime's 0..32767 range.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t RANDOM_DEFAULT_SEED_W = 0x1F123BB5;
constexpr uint32_t RANDOM_DEFAULT_SEED_Z = 0x159A55E5;
constexpr uint32_t RANDOM_CRT_MAX = 32767;

// Multiply-with-carry state of one context.
struct RandomState {
    uint32_t seedW;
    uint32_t seedZ;
    uint32_t w;
    uint32_t z;
};

void RandomSeed(uint32_t seedW, uint32_t seedZ); // 0 takes the default seed
uint32_t RandomGetU32();                         // next value of the context's generator
void RandomFillU32(uint32_t* out, size_t count); // the next count values, as count RandomGetU32s
uint32_t RandomRange(uint32_t a, uint32_t b);    // in [a, b); a when b == a
float RandomFloat();                             // in [0, 1); at most 1 - 2^-24
float RandomFloatRange(float a, float b);        // a + RandomFloat() * (b - a)
uint32_t RandomStep(RandomState* state);         // one step of the generator

RandomState* RandomGetProcessState(); // the default context's generator
// The context's generator held for a run of steps (the process-wide one locked) and let go.
RandomState* RandomHold();
void RandomRelease(RandomState* state);

// Halves of the generator: each step is z' = a * (z & 0xFFFF) + (z >> 16). With p = a * 2^16 - 1
// this is z' = a * z mod p for z in [1, p - 1], so k steps are one multiplication by a^k.
constexpr uint32_t RANDOM_MUL_Z = 36969;
constexpr uint32_t RANDOM_MUL_W = 18000;
constexpr uint32_t RANDOM_MOD_Z = RANDOM_MUL_Z * 0x10000u - 1;
constexpr uint32_t RANDOM_MOD_W = RANDOM_MUL_W * 0x10000u - 1;

// True when both halves lie in [1, p - 1], where steps are multiplications modulo p. Any state
// but a zero half or a half equal to p gets there within two steps; those stay outside.
constexpr bool RandomInCycle(const RandomState& s) {
    return s.z - 1 < RANDOM_MOD_Z - 1 && s.w - 1 < RANDOM_MOD_W - 1;
}

// x mod n for every 32-bit x by a multiplication and shifts (n > 0): the quotient's
// multiplier rounded up, its 33rd bit made up by the halved difference.
struct RandomDivisor {
    uint32_t n;
    uint32_t magic;
    uint32_t shift1;
    uint32_t shift2;
};
RandomDivisor RandomDivisorFor(uint32_t n);
constexpr uint32_t RandomMod(uint32_t x, const RandomDivisor& d) {
    const uint32_t high = uint32_t((uint64_t(x) * d.magic) >> 32);
    const uint32_t quotient = (high + ((x - high) >> d.shift1)) >> d.shift2;
    return x - quotient * d.n;
}

// A block of values made by lanes that run side by side from states spaced a lane's steps
// apart, so no step waits on the one before it.
constexpr size_t RANDOM_LANES = 16;
constexpr size_t RANDOM_LANE_STEPS = 64;
constexpr size_t RANDOM_BLOCK = RANDOM_LANES * RANDOM_LANE_STEPS;
// Runs shorter than this step one value at a time.
constexpr size_t RANDOM_BLOCK_MIN = RANDOM_BLOCK / 2;

// Steps an in-cycle state (halves z and w) RANDOM_BLOCK times and answers the state after,
// z << 32 | w. Value n of the run (as RandomStep would give it; mod below->n with below) is
// out[(n % RANDOM_LANE_STEPS) * RANDOM_LANES + n / RANDOM_LANE_STEPS].
uint64_t RandomStepBlock(uint32_t z, uint32_t w, uint32_t* out, const RandomDivisor* below);
// The in-cycle state steps ahead, z << 32 | w.
uint64_t RandomAdvance(uint32_t z, uint32_t w, uint64_t steps);
// Which lanes blocks run on: 1 plain, 4 or 8 a register, 0 the widest the processor has;
// false (nothing changed) when it has not that width.
bool RandomUseLanesForTest(uint32_t width);

// each(map(value)) for the next count values of the context's generator, as count
// RandomGetU32s would give them; blocks map with below when it is given. Kept in line:
// called out of line, the caller's captures would be read through memory.
template <class F, class M>
[[gnu::always_inline]] inline void RandomRun(size_t count, F each, const RandomDivisor* below,
                                             M map) {
    RandomState* held = RandomHold();
    uint32_t z = held->z, w = held->w;
    if (z && w) {
        // A half steps to 0 only from 0, so the reseeding of RandomStep never applies here.
        const auto step = [&z, &w] {
            z = RANDOM_MUL_Z * (z & 0xFFFF) + (z >> 16);
            w = RANDOM_MUL_W * (w & 0xFFFF) + (w >> 16);
            return ((z & 0xFFFF) << 16) + w;
        };
        if (count >= RANDOM_BLOCK_MIN + 2) {
            for (int i = 0; i < 2 && !RandomInCycle({0, 0, w, z}); ++i, --count)
                each(map(step()));
            if (RandomInCycle({0, 0, w, z})) {
                alignas(64) uint32_t block[RANDOM_BLOCK];
                while (count >= RANDOM_BLOCK_MIN) {
                    const size_t taken = count < RANDOM_BLOCK ? count : RANDOM_BLOCK;
                    uint64_t after = RandomStepBlock(z, w, block, below);
                    if (taken < RANDOM_BLOCK)
                        after = RandomAdvance(z, w, taken);
                    z = uint32_t(after >> 32);
                    w = uint32_t(after);
                    count -= taken;
                    // Lane by lane: each lane holds a run of the sequence.
                    const uint32_t* lane = block;
                    for (size_t left = taken; left; ++lane) {
                        const size_t run = left < RANDOM_LANE_STEPS ? left : RANDOM_LANE_STEPS;
                        left -= run;
                        const uint32_t* value = lane;
                        for (size_t k = 0; k < run; ++k, value += RANDOM_LANES)
                            each(*value);
                    }
                }
            }
        }
#pragma GCC unroll 2
        for (size_t i = 0; i < count; ++i)
            each(map(step()));
        held->z = z;
        held->w = w;
    } else {
        RandomState s = *held;
        for (size_t i = 0; i < count; ++i)
            each(map(RandomStep(&s)));
        *held = s;
    }
    RandomRelease(held);
}

// Calls each(value) with the next count values of the context's generator, as count
// RandomGetU32s would give them.
template <class F> [[gnu::always_inline]] inline void RandomEachU32(size_t count, F each) {
    RandomRun(count, each, nullptr, [](uint32_t value) { return value; });
}

// Calls each(value % n) with the next count values of the context's generator (n > 0).
template <class F>
[[gnu::always_inline]] inline void RandomEachBelow(size_t count, uint32_t n, F each) {
    const RandomDivisor divisor = RandomDivisorFor(n);
    RandomRun(count, each, &divisor,
              [&divisor](uint32_t value) { return RandomMod(value, divisor); });
}

void* RandomContextCreate();        // slot proc: a generator with the default seeds
void RandomContextDestroy(void* p); // slot proc: frees all but the process-wide one

// Embedded generator: 48271 multiplier, 31-bit state, never 0.
class CRandom {
public:
    constexpr explicit CRandom(uint32_t s = 1) : m_seed(s ? s : SEED_FOR_ZERO), m_state(m_seed) {}

    void Seed(uint32_t s);                      // 0 is taken as 123459876
    uint32_t Next();                            // steps and returns the state
    float NextFloat();                          // steps; in (0, 1], 1.0 included
    uint32_t NextRange(uint32_t a, uint32_t b); // steps; in [a, b] inclusive

    static constexpr uint32_t SEED_FOR_ZERO = 123459876;

    uint32_t m_seed;
    uint32_t m_state;
};

void RandomCrtSeed(uint32_t seed); // seeds the calling thread's C-runtime style generator
int RandomCrtRand();               // next value in 0..RANDOM_CRT_MAX of the calling thread
