// What the mission client knows of its game server. Nothing yet: the client is not built.
#include "hv/mission/cli/mscliapi.h"

bool MissionCliGetGameServerAddr(ExeAddr* addr) {
    (void)addr;
    return false;
}

uint64_t MissionCliGetServerTime() {
    return 0;
}
