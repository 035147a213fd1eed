#include "base/os/win32/oslock.h"

#include "base/os/win32/exe/errdump/errapi.h"

COsLock::COsLock() = default;

COsLock::~COsLock() {
    ASSERTMSG(!m_status, "!m_status");
}
