#include "base/rtl/rand.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/prop.h"

#include <mutex>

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

RandomState* ContextState() {
    RandomState* context = static_cast<RandomState*>(PropGet(PROP_SLOT_RANDOM));
    ASSERT(context);
    return context;
}

} // namespace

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

RandomState* RandomHold() {
    RandomState* context = ContextState();
    if (context == &s_processState)
        s_processLock.lock();
    return context;
}

void RandomRelease(RandomState* state) {
    if (state == &s_processState)
        s_processLock.unlock();
}

void RandomFillU32(uint32_t* out, size_t count) {
    RandomEachU32(count, [&out](uint32_t value) { *out++ = value; });
}

uint32_t RandomRange(uint32_t a, uint32_t b) {
    uint32_t value = RandomGetU32();
    // An empty range would divide by zero; it yields its only bound.
    if (b == a)
        return a;
    return a + value % (b - a);
}

float RandomFloat() {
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
    if (p != &s_processState)
        MemFree(p);
}

void CRandom::Seed(uint32_t s) {
    m_seed = s ? s : SEED_FOR_ZERO;
    m_state = m_seed;
}

uint32_t CRandom::Next() {
    uint32_t hi = m_state / 44488;
    uint32_t x = m_state * 48271u - hi * 0x7FFFFFFFu;
    // Adding 2^31 rather than 2^31 - 1 only clears the top bit; the sequence depends on it.
    if (x >= 0x80000000u)
        x += 0x80000000u;
    if (!x)
        x = SEED_FOR_ZERO;
    m_state = x;
    return m_state;
}

float CRandom::NextFloat() {
    return float(Next()) * 0x1p-31f;
}

uint32_t CRandom::NextRange(uint32_t a, uint32_t b) {
    uint32_t value = Next();
    uint32_t span = b - a + 1;
    // The full 32-bit range has no span that fits; every value is in it.
    if (!span)
        return a + value;
    return a + value % span;
}

void RandomCrtSeed(uint32_t seed) {
    t_crtState = seed;
}

int RandomCrtRand() {
    t_crtState = t_crtState * 214013u + 2531011u;
    return int((t_crtState >> 16) & RANDOM_CRT_MAX);
}
