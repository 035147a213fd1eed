#include "hv/const/constkey.h"

const uint32_t* ConstKeyGetDefaultBindings() {
    // Placeholder until the game constants arrive: no table to offer.
    return nullptr;
}

const char16_t* ConstKeyEncodeName(uint32_t key) {
    (void)key; // no key table yet to name it from
    return nullptr;
}
