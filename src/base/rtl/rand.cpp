/*
 * Draws random numbers from a two-half multiply-with-carry state that belongs to the calling
 * thread's current context, or from one process-wide state guarded by a mutex when the thread has
 * no context. Single draws look the state up, lock if needed and go through RandomStep. Long runs
 * hold the state with RandomHold, compute whole blocks with RandomStepBlock, use RandomAdvance
 * when only part of a block is consumed, and let go with RandomRelease. Blocks run through a
 * function pointer chosen for the processor, and its variants must give identical values. CRandom
 * and the per-thread CRT-style generator share none of this state and take no lock.
 */
#include "base/rtl/rand.h"

#include "base/rtl/exeheap.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtlassert.h"

#include <array>
#include <mutex>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

// Constant-initialised, so it is usable before any initialiser runs.
RandomState s_processState = {RANDOM_DEFAULT_SEED_W, RANDOM_DEFAULT_SEED_Z, RANDOM_DEFAULT_SEED_W,
                              RANDOM_DEFAULT_SEED_Z};

// (2^24 - 1) / 2^56: just below 2^-32, so the largest 32-bit value maps below 1.
constexpr float FLOAT_SCALE = 16777215.0f * 0x1p-56f;

// Threads without a context share the process-wide generator; unguarded, their steps
// would race on its state.
constinit std::mutex s_processLock;

thread_local uint32_t t_crtState = 1;

// A thread without a context gets the process-wide state from PropGet, so callers compare the
// result with &s_processState to decide on locking. A context that holds no generator stops at the
// assertion.
RandomState* ContextState() {
    RandomState* context = static_cast<RandomState*>(PropGet(PROP_SLOT_RANDOM));
    ASSERT(context);
    return context;
}

constexpr uint32_t MulMod(uint32_t x, uint32_t y, uint32_t p) {
    return uint32_t(uint64_t(x) * y % p);
}

// a^(lane * RANDOM_LANE_STEPS) mod p: moves a state to the start of each lane.
constexpr std::array<uint32_t, RANDOM_LANES> LaneJumps(uint32_t a, uint32_t p) {
    uint32_t stride = 1;
    for (size_t i = 0; i < RANDOM_LANE_STEPS; ++i)
        stride = MulMod(stride, a, p);
    std::array<uint32_t, RANDOM_LANES> jumps{};
    // The first jump is 1, so lane 0 starts at the given state; lane 15 starts 15 * 64 = 960 steps
    // later.
    uint32_t jump = 1;
    for (uint32_t& j : jumps) {
        j = jump;
        jump = MulMod(jump, stride, p);
    }
    return jumps;
}

constexpr std::array<uint32_t, RANDOM_LANES> JUMPS_Z = LaneJumps(RANDOM_MUL_Z, RANDOM_MOD_Z);
constexpr std::array<uint32_t, RANDOM_LANES> JUMPS_W = LaneJumps(RANDOM_MUL_W, RANDOM_MOD_W);

// Square and multiply, one round for each bit of e. For e = 5 (binary 101) the result takes a and
// a^4; e = 0 gives 1, which leaves a state where it is.
uint32_t PowMod(uint32_t a, uint64_t e, uint32_t p) {
    uint32_t result = 1;
    for (; e; e >>= 1, a = MulMod(a, a, p)) {
        if (e & 1)
            result = MulMod(result, a, p);
    }
    return result;
}

// Lane arrays of RANDOM_LANES halves each, stepped RANDOM_LANE_STEPS times in place; the values
// mapped below the divisor when one is given.
using RunLanes = void (*)(uint32_t* z, uint32_t* w, uint32_t* out, const RandomDivisor* below);

void RunLanesPlain(uint32_t* z, uint32_t* w, uint32_t* out, const RandomDivisor* below) {
    for (size_t k = 0; k < RANDOM_LANE_STEPS; ++k) {
        for (size_t lane = 0; lane < RANDOM_LANES; ++lane) {
            // Product and carry together are at most 36970 * 0xFFFF = 2422828950, so the step
            // never overflows 32 bits.
            z[lane] = RANDOM_MUL_Z * (z[lane] & 0xFFFF) + (z[lane] >> 16);
            w[lane] = RANDOM_MUL_W * (w[lane] & 0xFFFF) + (w[lane] >> 16);
            const uint32_t value = ((z[lane] & 0xFFFF) << 16) + w[lane];
            // Each step writes one row with a value from every lane. Value 130 of the run is step
            // 2 of lane 2 (130 = 2 * 64 + 2) and lands in out[34].
            out[k * RANDOM_LANES + lane] = below ? RandomMod(value, *below) : value;
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Four halves a register: a * low is exact from the 16-bit products' low and high halves.
inline __m128i Step4(__m128i x, __m128i mul) {
    // The multiplier's upper 16 bits are 0, so the upper half of x adds nothing to either product.
    // The high half must be the unsigned one, since 36969 does not fit a signed 16-bit number.
    const __m128i low = _mm_mullo_epi16(x, mul);
    const __m128i high = _mm_slli_epi32(_mm_mulhi_epu16(x, mul), 16);
    return _mm_add_epi32(_mm_add_epi32(low, high), _mm_srli_epi32(x, 16));
}

void RunLanesSse2(uint32_t* z, uint32_t* w, uint32_t* out, const RandomDivisor* below) {
    constexpr size_t VECTORS = RANDOM_LANES / 4;
    // The multiplier in each lane's low 16 bits and 0 in its high ones.
    const __m128i mulZ = _mm_set1_epi32(int(RANDOM_MUL_Z));
    const __m128i mulW = _mm_set1_epi32(int(RANDOM_MUL_W));
    __m128i vz[VECTORS], vw[VECTORS];
    for (size_t v = 0; v < VECTORS; ++v) {
        vz[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + 4 * v));
        vw[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * v));
    }
    for (size_t k = 0; k < RANDOM_LANE_STEPS; ++k) {
#pragma GCC unroll 4
        for (size_t v = 0; v < VECTORS; ++v) {
            vz[v] = Step4(vz[v], mulZ);
            vw[v] = Step4(vw[v], mulW);
            // The shift by 16 drops the upper half of z, as the mask does in the plain loop.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k * RANDOM_LANES + 4 * v),
                             _mm_add_epi32(_mm_slli_epi32(vz[v], 16), vw[v]));
        }
    }
    for (size_t v = 0; v < VECTORS; ++v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(z + 4 * v), vz[v]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 4 * v), vw[v]);
    }
    // No 32-bit lane products here: the remainders one at a time.
    if (below) {
        for (size_t i = 0; i < RANDOM_BLOCK; ++i)
            out[i] = RandomMod(out[i], *below);
    }
}

// The remainders are taken beside the steps: the steps alone wait on their products.
template <bool BELOW>
__attribute__((target("avx2"))) void RunLanesAvx2(uint32_t* z, uint32_t* w, uint32_t* out,
                                                  const RandomDivisor* below) {
    constexpr size_t VECTORS = RANDOM_LANES / 8;
    const __m256i mask = _mm256_set1_epi32(0xFFFF);
    const __m256i mulZ = _mm256_set1_epi32(int(RANDOM_MUL_Z));
    const __m256i mulW = _mm256_set1_epi32(int(RANDOM_MUL_W));
    // Without a bound, below may be null and is not read; the stand-by divisor only gives the
    // constants a value.
    const RandomDivisor d = BELOW ? *below : RandomDivisor{1, 1, 0, 0};
    const __m256i magic = _mm256_set1_epi32(int(d.magic));
    const __m256i divisor = _mm256_set1_epi32(int(d.n));
    const __m128i shift1 = _mm_cvtsi32_si128(int(d.shift1));
    const __m128i shift2 = _mm_cvtsi32_si128(int(d.shift2));
    __m256i vz[VECTORS], vw[VECTORS];
    for (size_t v = 0; v < VECTORS; ++v) {
        vz[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z + 8 * v));
        vw[v] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 8 * v));
    }
    for (size_t k = 0; k < RANDOM_LANE_STEPS; ++k) {
#pragma GCC unroll 2
        for (size_t v = 0; v < VECTORS; ++v) {
            vz[v] = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(vz[v], mask), mulZ),
                                     _mm256_srli_epi32(vz[v], 16));
            vw[v] = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(vw[v], mask), mulW),
                                     _mm256_srli_epi32(vw[v], 16));
            __m256i value = _mm256_add_epi32(_mm256_slli_epi32(vz[v], 16), vw[v]);
            if constexpr (BELOW) {
                // RandomMod in eight lanes: the high halves of the even and odd products.
                const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(value, magic), 32);
                // The 32-bit multiply reads only even lanes, so odd values are shifted down first.
                // Their high halves already sit in the odd positions, which is where the blend
                // picks them up.
                const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(value, 32), magic);
                const __m256i high = _mm256_blend_epi32(even, odd, 0xAA);
                // high is never above value, because magic is below 2^32, so the difference cannot
                // wrap; adding half of it back stays within 32 bits too.
                const __m256i half = _mm256_srl_epi32(_mm256_sub_epi32(value, high), shift1);
                const __m256i quotient = _mm256_srl_epi32(_mm256_add_epi32(high, half), shift2);
                value = _mm256_sub_epi32(value, _mm256_mullo_epi32(quotient, divisor));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k * RANDOM_LANES + 8 * v), value);
        }
    }
    for (size_t v = 0; v < VECTORS; ++v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + 8 * v), vz[v]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + 8 * v), vw[v]);
    }
}

// Chooses the instantiation once a block, which keeps the test for a bound out of the inner loop
// and gives the table pointer a plain function to hold.
void RunLanesAvx2Any(uint32_t* z, uint32_t* w, uint32_t* out, const RandomDivisor* below) {
    if (below)
        RunLanesAvx2<true>(z, w, out, below);
    else
        RunLanesAvx2<false>(z, w, out, below);
}

// Answers null for a width that does not exist or that the processor lacks; callers must test for
// it before storing the result.
RunLanes LanesOfWidth(uint32_t width) {
    if (width == 0)
        width = __builtin_cpu_supports("avx2") ? 8 : 4;
    switch (width) {
    case 1:
        return RunLanesPlain;
    case 4:
        return RunLanesSse2;
    case 8:
        return __builtin_cpu_supports("avx2") ? RunLanesAvx2Any : nullptr;
    default:
        return nullptr;
    }
}
#else
RunLanes LanesOfWidth(uint32_t width) {
    return width <= 1 ? RunLanesPlain : nullptr;
}
#endif

// The widest the processor runs; the plain loop is what each of them must match.
RunLanes g_runLanes = LanesOfWidth(0);

} // namespace

// Rounds log2(n) up and builds the multiplier from what 2^log exceeds n by. For n = 7, log is 3,
// magic is 2^32 / 7 + 1 = 613566757 and the shifts are 1 and 2. RandomMod(100) then has high 14,
// half of 86 is 43, (14 + 43) >> 2 = 14, and 100 - 98 = 2. The n = 1 case needs both shifts at 0,
// so that the quotient is x itself.
RandomDivisor RandomDivisorFor(uint32_t n) {
    ASSERT(n);
    uint32_t log = 0;
    // Compared in 64 bits because log reaches 32 for n above 2^31.
    while (log < 32 && (uint64_t(1) << log) < n)
        ++log;
    const uint64_t magic = (((uint64_t(1) << log) - n) << 32) / n + 1;
    return {n, uint32_t(magic), log ? 1u : 0u, log ? log - 1 : 0u};
}

// Both halves must be in the cycle: the jumps are multiplications modulo p, which match the real
// steps only there. All RANDOM_BLOCK values are written, even if the caller wants fewer.
uint64_t RandomStepBlock(uint32_t z, uint32_t w, uint32_t* out, const RandomDivisor* below) {
    alignas(32) uint32_t lz[RANDOM_LANES];
    alignas(32) uint32_t lw[RANDOM_LANES];
    for (size_t lane = 0; lane < RANDOM_LANES; ++lane) {
        lz[lane] = MulMod(z, JUMPS_Z[lane], RANDOM_MOD_Z);
        lw[lane] = MulMod(w, JUMPS_W[lane], RANDOM_MOD_W);
    }
    g_runLanes(lz, lw, out, below);
    // The last lane ends where the block ends, at step 960 + 64 = 1024, so its state is the one
    // after the whole block.
    return uint64_t(lz[RANDOM_LANES - 1]) << 32 | lw[RANDOM_LANES - 1];
}

// Computes from the state before the block, not after it. A run that uses 600 of the 1024 values
// multiplies each half by its multiplier to the 600th power.
uint64_t RandomAdvance(uint32_t z, uint32_t w, uint64_t steps) {
    const uint32_t nextZ = MulMod(z, PowMod(RANDOM_MUL_Z, steps, RANDOM_MOD_Z), RANDOM_MOD_Z);
    const uint32_t nextW = MulMod(w, PowMod(RANDOM_MUL_W, steps, RANDOM_MOD_W), RANDOM_MOD_W);
    return uint64_t(nextZ) << 32 | nextW;
}

bool RandomUseLanesForTest(uint32_t width) {
    const RunLanes lanes = LanesOfWidth(width);
    if (!lanes)
        return false;
    g_runLanes = lanes;
    return true;
}

// With w = 1 and z = 2 the halves become 0x4650 and 0x120D2, and the value is 0x20D20000 + 0x4650
// = 0x20D24650. A half at 0 would stay 0 for ever, so it is put back to its default seed.
uint32_t RandomStep(RandomState* state) {
    state->z = 36969 * (state->z & 0xFFFF) + (state->z >> 16);
    if (!state->z)
        state->z = RANDOM_DEFAULT_SEED_Z;
    state->w = 18000 * (state->w & 0xFFFF) + (state->w >> 16);
    if (!state->w)
        state->w = RANDOM_DEFAULT_SEED_W;
    return ((state->z & 0xFFFF) << 16) + state->w;
}

void RandomSeed(uint32_t seedW, uint32_t seedZ) {
    RandomState* context = ContextState();
    // Deferred, so that a context's own generator is seeded without touching the shared lock.
    std::unique_lock<std::mutex> lock(s_processLock, std::defer_lock);
    if (context == &s_processState)
        lock.lock();
    context->seedW = seedW ? seedW : RANDOM_DEFAULT_SEED_W;
    context->seedZ = seedZ ? seedZ : RANDOM_DEFAULT_SEED_Z;
    context->w = context->seedW;
    context->z = context->seedZ;
}

uint32_t RandomGetU32() {
    RandomState* context = ContextState();
    if (context != &s_processState)
        return RandomStep(context);
    std::lock_guard<std::mutex> lock(s_processLock);
    return RandomStep(context);
}

// May return with the mutex locked, so each call needs a RandomRelease with the same pointer on
// the same thread. Until then, that thread must not draw from the process-wide generator by other
// calls, because the mutex is not recursive.
RandomState* RandomHold() {
    RandomState* context = ContextState();
    if (context == &s_processState)
        s_processLock.lock();
    return context;
}

// Decides by the pointer passed in, not by the current context, so it undoes exactly what
// RandomHold did.
void RandomRelease(RandomState* state) {
    if (state == &s_processState)
        s_processLock.unlock();
}

void RandomFillU32(uint32_t* out, size_t count) {
    RandomEachU32(count, [&out](uint32_t value) { *out++ = value; });
}

// The draw comes before the test, so an empty range still takes a step. Unsigned wrapping makes
// negative bounds work: for -5 and 5 the span is 10, and a value of 23 gives -5 + 3 = -2.
uint32_t RandomRange(uint32_t a, uint32_t b) {
    uint32_t value = RandomGetU32();
    // An empty range would divide by zero; it yields its only bound.
    if (b == a)
        return a;
    return a + value % (b - a);
}

float RandomFloat() {
    // The largest values round up to 2^32 as floats; the scale turns that into 1 - 2^-24 instead
    // of 1.
    return float(RandomGetU32()) * FLOAT_SCALE;
}

float RandomFloatRange(float a, float b) {
    return a + RandomFloat() * (b - a);
}

RandomState* RandomGetProcessState() {
    return &s_processState;
}

void* RandomContextCreate() {
    RandomState* state = static_cast<RandomState*>(MEMALLOC(sizeof(RandomState), 0));
    *state = {RANDOM_DEFAULT_SEED_W, RANDOM_DEFAULT_SEED_Z, RANDOM_DEFAULT_SEED_W,
              RANDOM_DEFAULT_SEED_Z};
    return state;
}

void RandomContextDestroy(void* p) {
    // The process-wide state is static storage and not a heap block, so it must not reach MemFree.
    if (p != &s_processState)
        MemFree(p);
}

void CRandom::Seed(uint32_t s) {
    m_seed = s ? s : SEED_FOR_ZERO;
    m_state = m_seed;
}

// Multiplies modulo 2^31 - 1 in 32 bits: 44488 is (2^31 - 1) / 48271 rounded down, so subtracting
// hi multiples leaves a small remainder that may be negative, seen as a set top bit. From
// 0x7FFFFFFE, hi is 48271 and the remainder is -48271, which becomes 2^31 - 48271 = 2147435377.
uint32_t CRandom::Next() {
    uint32_t hi = m_state / 44488;
    uint32_t x = m_state * 48271u - hi * 0x7FFFFFFFu;
    // Adding 2^31 rather than 2^31 - 1 only clears the top bit; the sequence depends on it.
    if (x >= 0x80000000u)
        x += 0x80000000u;
    // From 0 both products are 0, so the generator would never leave that state.
    if (!x)
        x = SEED_FOR_ZERO;
    m_state = x;
    return m_state;
}

float CRandom::NextFloat() {
    // States from 0x7FFFFFC0 up round to 2^31 as floats, which is how 1.0 comes out; the smallest
    // state, 1, gives 2^-31.
    return float(Next()) * 0x1p-31f;
}

uint32_t CRandom::NextRange(uint32_t a, uint32_t b) {
    uint32_t value = Next();
    // The 1 makes b inclusive. For 5 and 6 the span is 2, and a state of 48271 gives 5 + 1 = 6.
    uint32_t span = b - a + 1;
    // The full 32-bit range has no span that fits; every value is in it.
    if (!span)
        return a + value;
    return a + value % span;
}

void RandomCrtSeed(uint32_t seed) {
    t_crtState = seed;
}

// Steps modulo 2^32 and returns bits 16 to 30. From state 1 the new state is 2745024, and shifted
// right by 16 that gives 41.
int RandomCrtRand() {
    t_crtState = t_crtState * 214013u + 2531011u;
    return int((t_crtState >> 16) & RANDOM_CRT_MAX);
}
