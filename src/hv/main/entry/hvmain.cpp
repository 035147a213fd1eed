// Process entry. The host hands us UTF-8 arguments; the program reads its command line as
// one UTF-16 text, so it is captured here before anything parses it.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/event/eventapi.h"
#include "hv/main/mainapi.h"
#include "hv/param/param.h"
#include "platform/audio/audiodsound.h"
#include "platform/audio/audiotask.h"
#include "platform/os/oscmdline.h"
#include "platform/os/oscrash.h"

int main(int argc, char* argv[]) {
    // Before anything else runs: a fault from here on ends in a crash report, and a fault
    // inside a game tick also names the game context it happened in.
    ErrInstallTopLevelFilter();
    OsCrashSetFilter(EventExceptionFilter);
    ErrLoadMailSettings();
    OsCmdLineCapture(argc, argv);
    // The captured line is the only copy the program reads; the one in argv would stay
    // readable by every user through the process list for the whole run.
    OsCmdLineHideValue(argc, argv, "password");
    ParamInitialize();
    // "dsound.dll" and "avrt.dll" are our own faces, found by the sound library's loader.
    AudioDsRegisterModule();
    AudioTaskRegisterModule();
    return OsAppMain();
}
