// Test fixture of the graphics core: the recording back end behind interface 1 and one device
// on it, closed again after each test so the module state starts empty.
#pragma once

#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"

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
