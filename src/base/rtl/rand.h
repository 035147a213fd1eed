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

// Calls each(value) with the next count values of the context's generator, as count
// RandomGetU32s would give them, with the state in registers throughout.
template <class F> void RandomEachU32(size_t count, F each) {
    RandomState* held = RandomHold();
    RandomState s = *held;
    if (s.z && s.w) {
        // A half steps to 0 only from 0, so the reseeding of RandomStep never applies here.
#pragma GCC unroll 2
        for (size_t i = 0; i < count; ++i) {
            s.z = 36969 * (s.z & 0xFFFF) + (s.z >> 16);
            s.w = 18000 * (s.w & 0xFFFF) + (s.w >> 16);
            each(((s.z & 0xFFFF) << 16) + s.w);
        }
    } else {
        for (size_t i = 0; i < count; ++i)
            each(RandomStep(&s));
    }
    *held = s;
    RandomRelease(held);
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
