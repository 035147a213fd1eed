#include "hv/const/constkey.h"

const uint32_t* ConstKeyGetDefaultBindings() {
    // Placeholder until the game constants arrive: no table to offer.
    return nullptr;
}
