#include "engine/gr/grddi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/dx9/dx9api.h"

namespace {

DdiExecuteProc s_interface1 = nullptr; // null: the 3-D back end

} // namespace

DdiResult DdiNullExecute(uint32_t deviceId, uint32_t bytes, const DdiCommand* first) {
    (void)deviceId;
    (void)bytes;
    (void)first;
    return DDI_ERR_FAILED;
}

DdiResult IGrDdiExecute(uint32_t interfaceId, uint32_t deviceId, uint32_t bytes,
                        const DdiCommand* first) {
    switch (interfaceId) {
    case DDI_INTERFACE_DX9:
        return (s_interface1 ? s_interface1 : DxDdiExecute)(deviceId, bytes, first);
    case DDI_INTERFACE_NULL:
        return DdiNullExecute(deviceId, bytes, first);
    default:
        FATAL("No valid case for switch variable 'interfaceId'");
    }
}

void IGrDdiSetInterface1(DdiExecuteProc entry) {
    s_interface1 = entry;
}
