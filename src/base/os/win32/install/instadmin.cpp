// The administrator test and the elevated restart. This system has no account control to
// raise a program's rights through, and nothing here ever runs with raised rights: a user
// who is not the administrator installs for himself (the per-user steps), as on systems
// before account control.
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/install/instint.h"

#include "base/os/win32/osshell.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/os/oscmdline.h"
#include "platform/os/osshellitem.h"

#include <atomic>

namespace {

// Would be set by the test to ask for a restart with raised rights; never set here.
std::atomic<bool> s_restartElevated{false};

} // namespace

bool InstallCheckAdmin() {
    if (OsShellIsAdmin())
        return true;
    LogMsgA(0, "Install: not the administrator; installing for this user only");
    return true;
}

const char16_t* IInstallSkipProgramToken(const char16_t* commandLine) {
    const char16_t* cursor = commandLine;
    TArray<char16_t> token;
    StrTokenToArray(&cursor, &token, u" \"\t\r\n");
    while (*cursor == u' ')
        ++cursor;
    return cursor;
}

void InstallRestartElevated() {
    if (!s_restartElevated.load())
        return;
    char16_t program[MAX_PATH];
    if (!PathGetProgramFile(program, MAX_PATH))
        return;
    OsShellExecuteInfo request = {};
    request.mask = OS_SEE_MASK_UNICODE;
    request.verb = u"runas";
    request.file = program;
    request.parameters = IInstallSkipProgramToken(OsCmdLineGet());
    request.show = OS_SW_SHOWNORMAL;
    OsShellExecuteEx(&request);
}
