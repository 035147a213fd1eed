#include "hv/guild/cli/gucliapi.h"

uint32_t GuildCliGetJoinValue() {
    return 0;
}

void GuildCliOnResume() {}

void GuildCliOnConnect() {}

void GuildCliReset() {}
