#include "hv/net/cli/netcli.h"

#include "base/os/win32/exe/errdump/errapi.h"

void NetCliGetAccountPrefs(TArray<uint8_t>* prefs) {
    ASSERT(prefs);
    // No login reply has delivered a block.
    prefs->SetCount(0);
}

uint32_t NetCliSendAccountPrefs(uint32_t bytes, const void* data) {
    ASSERT(data || !bytes);
    // Without a login client there is no connection to send on.
    return 0;
}

int32_t NetCliGetAccountTerritory() {
    return 0;
}
