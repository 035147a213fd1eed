// Test fixture of the software device: a clean profile, a headless window and helpers that
// make a device of a given size.
#pragma once

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdiwnd.h"

class D3d9Test : public ::testing::Test {
protected:
    void SetUp() override {
        D3d9Reset();
        GdiWndForceHeadless(true);
        GdiWndReset();
        m_liveBefore = D3d9LiveObjects();
        OsRect rect = {0, 0, 64, 48};
        m_window = GdiWndCreate("Device", rect, 0, &GdiWndDefProc, 0);
        m_d3d = D3d9Create(D3D9_SDK_VERSION);
    }
    void TearDown() override {
        if (m_device != nullptr) {
            EXPECT_EQ(m_device->Release(), 0u) << "the device outlived its last reference";
        }
        if (m_d3d != nullptr) {
            EXPECT_EQ(m_d3d->Release(), 0u);
        }
        EXPECT_EQ(D3d9LiveObjects(), m_liveBefore) << "an object was never released";
        GdiWndReset();
        D3d9Reset();
    }

    static D3d9PresentParameters Windowed(uint32_t width, uint32_t height, uint32_t window) {
        D3d9PresentParameters p{};
        p.backBufferWidth = width;
        p.backBufferHeight = height;
        p.backBufferFormat = D3D9_FMT_X8R8G8B8;
        p.swapEffect = D3D9_SWAPEFFECT_DISCARD;
        p.deviceWindow = window;
        p.windowed = 1;
        p.enableAutoDepthStencil = 1;
        p.autoDepthStencilFormat = D3D9_FMT_D24S8;
        return p;
    }

    // A windowed device with a D24S8 depth buffer.
    uint32_t MakeDevice(uint32_t width = 64, uint32_t height = 48) {
        D3d9PresentParameters p = Windowed(width, height, m_window);
        return MakeDevice(&p);
    }
    uint32_t MakeDevice(D3d9PresentParameters* p) {
        return m_d3d->CreateDevice(0, D3D9_DEVTYPE_HAL, m_window,
                                   D3D9_CREATE_HARDWARE_VERTEXPROCESSING, p, &m_device);
    }

    uint32_t m_liveBefore = 0;
    uint32_t m_window = 0;
    CD3d9* m_d3d = nullptr;
    CD3d9Device* m_device = nullptr;
};
