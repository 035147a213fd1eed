#include "engine/gr/dx9/dx9api.h"

DdiResult DxDdiExecute(uint32_t deviceId, uint32_t bytes, const DdiCommand* first) {
    (void)deviceId;
    (void)bytes;
    (void)first;
    return DDI_ERR_NO_DIRECT3D;
}
