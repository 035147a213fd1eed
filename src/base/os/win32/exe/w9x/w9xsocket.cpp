// Socket slots of the OS operation table. The socket layer is not built yet: an open
// reports the network as down, so no socket exists and every operation on one is
// unreachable; there is no socket thread to wake or to stop.
#include <atomic>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/w9x/w9xapi.h"
#include "base/rtl/log.h"

namespace {

constexpr unsigned WSAENETDOWN = 10050;

} // namespace

unsigned W9xSocketOpen(uint32_t* id, const ExeAddr*, ExeSocketNotifyProc, void*, void*,
                       const void*, unsigned, void*, void*, unsigned, unsigned) {
    static std::atomic<bool> s_logged{false};
    if (!s_logged.exchange(true))
        LogMsg(2, u"W9xSocket: sockets are not available");
    *id = 0;
    return WSAENETDOWN;
}

void W9xSocketWake(ExeSocketNotifyProc, uint32_t) {}

bool W9xSocketWrite(ExeSocket*, const void*, unsigned) { FATAL("Not implemented"); }

bool W9xSocketWriteNotify(ExeSocket*, const void*, unsigned) { FATAL("Not implemented"); }

void W9xSocketDisconnect(ExeSocket*, bool) { FATAL("Not implemented"); }

void W9xSocketClose(ExeSocket*) { FATAL("Not implemented"); }

void W9xSocketSetDelay(ExeSocket*, bool) { FATAL("Not implemented"); }

void W9xSocketShutdown() {}
