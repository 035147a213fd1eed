// The count-only recording back end and one device on it, for the benches that time the
// core's callers rather than a back end; closed again when the scope ends.
#pragma once

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"

struct BenchRecordDevice {
    HandleRec* device;
    BenchRecordDevice() {
        ImgStartup();
        RecStart(RecProfile());
        RecSetCountOnly(true);
        device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    }
    ~BenchRecordDevice() {
        HandleClose(device);
        RecStop();
    }
};
