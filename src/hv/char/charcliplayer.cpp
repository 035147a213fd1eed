#include "hv/char/charcli.h"

// No character connection has brought a player table yet.
const char16_t* CharCliPlayerGetName(uint32_t player) {
    (void)player;
    return nullptr;
}
