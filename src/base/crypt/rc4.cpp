#include "base/crypt/cryptint.h"

#include "base/rtl/rtlassert.h"

#include <cstring>
#include <utility>

void Rc4Init(Rc4State* state, const uint8_t* key, unsigned bytes) {
    ASSERT(state);
    ASSERT(key && bytes);
    for (unsigned n = 0; n < 256; ++n)
        state->perm[n] = uint8_t(n);
    unsigned j = 0;
    unsigned k = 0;
    for (unsigned n = 0; n < 256; ++n) {
        j = (j + state->perm[n] + key[k]) & 255;
        std::swap(state->perm[n], state->perm[j]);
        if (++k == bytes)
            k = 0;
    }
    state->i = 0;
    state->j = 0;
}

namespace {

// The permutation is worked on in a local copy, which the output cannot alias, and eight
// keystream bytes are gathered into one word before they are stored (XORed with the input
// when there is one): both let the loads of the next step start early, which is most of
// RC4's speed.
template <bool HAS_INPUT>
void Rc4Run(Rc4State* state, uint8_t* output, const uint8_t* input, size_t bytes) {
    uint8_t perm[256];
    std::memcpy(perm, state->perm, sizeof(perm));
    uint8_t i = uint8_t(state->i);
    uint8_t j = uint8_t(state->j);
    auto next = [&]() -> uint8_t {
        ++i;
        const uint8_t si = perm[i];
        j = uint8_t(j + si);
        const uint8_t sj = perm[j];
        perm[i] = sj;
        perm[j] = si;
        return perm[uint8_t(si + sj)];
    };
    size_t n = 0;
    for (; n + 8 <= bytes; n += 8) {
        uint64_t word = 0;
        for (unsigned b = 0; b < 8; ++b)
            word |= uint64_t(next()) << (8 * b);
        if constexpr (HAS_INPUT) {
            uint64_t in;
            std::memcpy(&in, input + n, sizeof(in));
            word ^= in;
        }
        std::memcpy(output + n, &word, sizeof(word));
    }
    for (; n < bytes; ++n)
        output[n] = HAS_INPUT ? uint8_t(input[n] ^ next()) : next();
    std::memcpy(state->perm, perm, sizeof(perm));
    state->i = i;
    state->j = j;
}

} // namespace

void Rc4Process(Rc4State* state, uint8_t* output, const uint8_t* input, size_t bytes) {
    ASSERT(state);
    ASSERT((input && output) || !bytes);
    Rc4Run<true>(state, output, input, bytes);
}

void Rc4Keystream(Rc4State* state, uint8_t* output, size_t bytes) {
    ASSERT(state);
    ASSERT(output || !bytes);
    Rc4Run<false>(state, output, nullptr, bytes);
}
