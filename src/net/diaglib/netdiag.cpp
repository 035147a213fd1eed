#include "net/diaglib/netdiag.h"

#include "base/os/win32/exe/errdump/errapi.h"

const char16_t* NetDiagGetLogName() {
    return u"NetworkDiag.log";
}

void NetDiagRun(const char16_t* logPath) {
    ASSERTMSG(logPath, "logPath");
    // No diagnostic to run: there is no dialog for the user to close.
}
