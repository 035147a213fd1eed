// Test fixture of the graphics core: the recording back end behind interface 1 and one device
// on it, closed again after each test so the module state starts empty.
#pragma once

#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"

// A draw batch as render batching writes it: a group header, a material record and one item.
struct GrTestBatch {
    GrTestBatch(uint32_t itemType, uint32_t shader, uint32_t set) {
        Put(0, DDI_DRAW_BATCH_BYTES, DDI_CMD_DRAW_BATCH);
        DdiPutU32(Cmd(0), 12, sizeof(bytes));
        Put(16, DDI_DRAW_GROUP_BYTES, DDI_CMD_DRAW_GROUP);
        DdiPutU32(Cmd(16), 8, shader);
        Put(32, DDI_DRAW_MATERIAL_BYTES, DDI_CMD_DRAW_MATERIAL);
        DdiPutU32(Cmd(32), 8, set);
        Put(48, DDI_DRAW_ITEM_BYTES, itemType);
    }
    DdiCommand* Cmd(uint32_t offset) { return reinterpret_cast<DdiCommand*>(bytes + offset); }
    DdiCommand* Item() { return Cmd(48); }
    void Put(uint32_t offset, uint32_t size, uint32_t type) {
        DdiPutU32(Cmd(offset), 0, size);
        DdiPutU32(Cmd(offset), 4, type);
    }

    alignas(8) uint8_t bytes[DDI_DRAW_BATCH_BYTES + DDI_DRAW_GROUP_BYTES + DDI_DRAW_MATERIAL_BYTES +
                             DDI_DRAW_ITEM_BYTES] = {};
};

// A device on a freshly started recording back end whose mode reports these capability bits
// (metric 19); null when none could be made.
inline HGrDevice GrTestDeviceWithCaps(uint32_t caps) {
    RecProfile profile;
    profile.caps = caps;
    RecStart(profile);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (device)
        GrDeviceSetMode(device, 1); // the capabilities are the mode's
    return device;
}

// A device on the 3-D back end in its windowed mode (2), width x height pixels; null when none
// could be made.
inline HGrDevice GrTestWindowedDevice(uint32_t width, uint32_t height) {
    constexpr uint32_t WINDOWED = 2;
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (device == nullptr)
        return nullptr;
    GrDeviceSetModeMetric(device, WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, WINDOWED, GR_METRIC_HEIGHT, height);
    GrDeviceSetMode(device, WINDOWED);
    GrDeviceUpdate(device);
    return device;
}

class GrRecorded : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    void SetUp() override {
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device) << "a device on the recording back end";
        RecClear();
    }
    void TearDown() override {
        if (m_device)
            HandleClose(m_device);
        RecStop();
    }
    CGrDevice* Device() { return IGrDeviceFromHandle(m_device); }
    uint32_t DeviceId() { return Device()->m_id; }

    HGrDevice m_device = nullptr;
};
