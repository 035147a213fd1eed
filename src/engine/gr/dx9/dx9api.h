// Entry of the Direct3D 9 back end (interface 1). The back end itself is not built yet:
// until it is, the entry answers that the 3-D interface could not be loaded, so no device
// comes into being on this interface.
#pragma once

#include "engine/gr/grddi.h"

DdiResult DxDdiExecute(uint32_t deviceId, uint32_t bytes, const DdiCommand* first); // 5 for now
