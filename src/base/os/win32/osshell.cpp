#include "base/os/win32/osshell.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/os/osshellurl.h"

namespace {

constexpr unsigned URL_BYTES = 2048 * 3 + 1;

} // namespace

bool OsShellExecuteEx(OsShellExecuteInfo* request) {
    ASSERTMSG(request, "cmd");
    ASSERTMSG(request->verb, "cmd->lpVerb");
    ASSERTMSG(request->mask & OS_SEE_MASK_UNICODE, "cmd->fMask & SEE_MASK_UNICODE");
    request->process = 0;
    const bool noParameters = !request->parameters || !request->parameters[0];
    if (StrCmpI(request->verb, u"open") == 0 && request->file && noParameters) {
        char url[URL_BYTES];
        StrToUtf8(url, request->file, sizeof(url));
        if (OsShellIsOpenableUrl(url))
            return OsShellOpenUrl(url);
    }
    LogMsg(2, u"OsShellExecuteEx: '%s' of '%s' refused", request->verb,
           request->file ? request->file : u"");
    return false;
}
