#include "hv/net/cli/netclistartup.h"

#include "base/os/win32/exe/errdump/errapi.h"

void NetCliSetLoginServer(const char16_t* address) {
    ASSERTMSG(address, "address");
    // Nothing logs in yet, so no login-server address is kept.
}

bool NetCliStartup(uint32_t loginPort) {
    (void)loginPort;
    // No connections to open.
    return true;
}

void NetCliShutdown() {}

uint32_t NetCliGetLoginPort() {
    return 0;
}
