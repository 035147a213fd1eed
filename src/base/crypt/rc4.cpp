#include "base/crypt/cryptint.h"

#include "base/os/win32/exe/errdump/errapi.h"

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

void Rc4Process(Rc4State* state, uint8_t* output, const uint8_t* input, size_t bytes) {
    ASSERT(state);
    ASSERT((input && output) || !bytes);
    uint8_t* perm = state->perm;
    unsigned i = state->i;
    unsigned j = state->j;
    for (size_t n = 0; n < bytes; ++n) {
        i = (i + 1) & 255;
        const uint8_t si = perm[i];
        j = (j + si) & 255;
        const uint8_t sj = perm[j];
        perm[i] = sj;
        perm[j] = si;
        output[n] = input[n] ^ perm[(si + sj) & 255];
    }
    state->i = i;
    state->j = j;
}
