#include "hv/ui/uistartup.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/uipref.h"

bool UiStartup(LogQueue* startupLog, const uint8_t* loginRecord) {
    (void)startupLog;
    ASSERTMSG(loginRecord, "loginRecord");
    PrefSetMappingSource(UiPrefGetAllowedValues);
    // No interface to start; the loop runs without one.
    return true;
}

void UiShutdown() {
    PrefSetMappingSource(nullptr);
}

void UiCreateRootFrame() {
    // No frame system is running to hold a root frame.
}

void UiSetFrameRateLimit(uint32_t rate) {
    (void)rate;
    // Without a device or the frame-rate preference there is nothing to choose from; the
    // rate start-up gave the event layer stays.
}
