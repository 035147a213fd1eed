// The graphics device the event loop presents through: kept as a handle of its own from the
// moment the interface shell hands it over until the interactive context ends.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/event/evtint.h"
#include "engine/gr/grapi.h"

namespace {

HandleRec* s_grDevice = nullptr;

} // namespace

void IEventGrDeviceRelease() {
    ASSERT(s_grDevice);
    HandleClose(s_grDevice);
    s_grDevice = nullptr;
}

void EventSetGrDevice(HandleRec* device) {
    ASSERT(device);
    ASSERT(!s_grDevice);
    s_grDevice = HandleDuplicate(device);
    EventSetExitCallback(IEventGrDeviceRelease);
    ASSERTMSG(GrDeviceUpdate(s_grDevice), "Failed to validate Gr device");
}
