// Test fixture of pictures on the 3-D back end: one small windowed device, a camera at the
// origin looking along +z through a window the size of the target, and handles that die with
// the test.
#pragma once

#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grxform.h"
#include "engine/gr/img/imgapi.h"

class GrWindowedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    // The device, width x height pixels, the camera's far plane at farPlane; null when none
    // could be made. Without techniques (detail 0) the device takes no technique of a
    // material's data and draws its layers, as one without pixel programs does.
    HGrDevice Open(uint32_t width, uint32_t height, float farPlane, bool withTechniques = true) {
        IGrTransformReset();
        IGrLightsResetSlots();
        m_device = GrTestWindowedDevice(width, height);
        if (m_device == nullptr)
            return nullptr;
        if (!withTechniques) {
            GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_DETAIL, 0);
            GrDeviceUpdate(m_device);
        }
        const float window[4] = {-float(width) / 2, -float(height) / 2, float(width) / 2,
                                 float(height) / 2};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, farPlane);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        return m_device;
    }
    void TearDown() override {
        if (m_device)
            GrDeviceFlush(m_device);
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            HandleClose(*it);
        m_handles.clear();
        if (m_device)
            HandleClose(m_device);
        m_device = nullptr;
        IGrTransformReset();
    }
    HandleRec* Keep(HandleRec* handle) {
        if (handle)
            m_handles.push_back(handle);
        return handle;
    }

    HGrDevice m_device = nullptr;
    std::vector<HandleRec*> m_handles;
};
