// The process-wide random pool for connection secrets, encryption seeds and challenges.
// The socket thread draws from it as well as the game thread, so it takes a lock; and
// since clocks and I/O counters alone are guessable, every stir also mixes in bytes of the
// system's random source.
#include "base/crypt/crypt.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/bytes.h"
#include "base/rtl/critsect.h"
#include "base/rtl/exetime.h"
#include "net/gamelib/gmapi.h"
#include "net/gamelib/gmrandomint.h"
#include "platform/os/ossys.h"

namespace {

constexpr unsigned POOL_BYTES = 20;
constexpr unsigned IOPERF_POOL_A = 5;
constexpr unsigned IOPERF_POOL_B = 4;

const RandomPoolSources s_platformSources = {ExeTimeGetMs, ExeTimeGetFileTime, ExeGetIoPerfCounter,
                                             OsSysRandomBytes};

struct RandomPool {
    CCritSect lock;
    uint8_t bytes[POOL_BYTES] = {};
    const RandomPoolSources* sources = &s_platformSources;
};

RandomPool& Pool() {
    static RandomPool pool;
    return pool;
}

uint32_t Rotl1(uint32_t x) {
    return (x << 1) | (x >> 31);
}

void XorWord(uint8_t* pool, unsigned word, uint32_t value) {
    StoreU32(pool + 4 * word, LoadU32(pool + 4 * word) ^ value);
}

void Stir(uint8_t* pool, const RandomPoolSources& sources) {
    XorWord(pool, 0, sources.ms());
    XorWord(pool, 1, Rotl1(LoadU32(pool)));
    XorWord(pool, 2, uint32_t(sources.fileTime()));
    XorWord(pool, 3, Rotl1(LoadU32(pool)));
    XorWord(pool, 0, sources.ioCounter(IOPERF_POOL_A));
    XorWord(pool, 1, Rotl1(LoadU32(pool)));
    XorWord(pool, 2, sources.ioCounter(IOPERF_POOL_B));
    XorWord(pool, 3, Rotl1(LoadU32(pool)));
    uint8_t system[POOL_BYTES] = {};
    sources.system(system, sizeof(system));
    for (unsigned k = 0; k < POOL_BYTES; ++k)
        pool[k] ^= system[k];
    CryptWipe(system, sizeof(system));
}

} // namespace

void RandomPoolGetBytes(unsigned bytes, void* buffer) {
    ASSERT(bytes && buffer);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const unsigned n = bytes > POOL_BYTES ? bytes : POOL_BYTES;
    RandomPool& pool = Pool();
    CCritSectLock lock(pool.lock);
    for (unsigned k = 0; k < n; ++k)
        pool.bytes[k % POOL_BYTES] ^= out[k % bytes];
    Stir(pool.bytes, *pool.sources);
    uint8_t digest[CRYPT_SHA1_BYTES];
    CryptDigest(CRYPT_ALG_SHA1, digest, POOL_BYTES, pool.bytes);
    for (unsigned k = 0; k < n; ++k)
        out[k % bytes] ^= digest[k % POOL_BYTES];
    for (unsigned k = 0; k < POOL_BYTES; ++k)
        pool.bytes[k] ^= digest[k];
    CryptWipe(digest, sizeof(digest));
}

void RandomPoolGetU32(void* buffer) {
    RandomPoolGetBytes(4, buffer);
}

void RandomPoolSetSources(const RandomPoolSources* sources) {
    RandomPool& pool = Pool();
    CCritSectLock lock(pool.lock);
    pool.sources = sources ? sources : &s_platformSources;
}

void RandomPoolReset() {
    RandomPool& pool = Pool();
    CCritSectLock lock(pool.lock);
    CryptWipe(pool.bytes, sizeof(pool.bytes));
}
