// Process entry. The host hands us UTF-8 arguments; the program reads its command line as
// one UTF-16 text, so it is captured here before anything parses it.
#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/param/param.h"
#include "platform/os/oscmdline.h"

int main(int argc, char* argv[]) {
    // Before anything else runs: a fault from here on ends in a crash report.
    ErrInstallTopLevelFilter();
    OsCmdLineCapture(argc, argv);
    ParamInitialize();
    return 0;
}
