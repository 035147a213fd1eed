/*
 * These tests drive the device through the D3d9Test fixture, covering creation, loss and reset,
 * memory accounting, clearing, presenting and copying. Control runs from MakeDevice or
 * CreateDevice through calls on the device, and results are judged by return codes, by bytes read
 * from locked-down surfaces or by pixels of the window's GDI surface. The fixture's m_d3d,
 * m_window and m_device are shared by the steps of a test, so each step builds on the state the
 * one before it left. Profiles are set before the device is made, and injected faults just before
 * the call they are meant for.
 */
#include <chrono>
#include <cstring>
#include <string>

#include "platform/d3d9/d3d9test.h"

namespace {

// Reads one texel as a 32-bit word, stepping rows by Pitch, which need not equal the width times
// four. Nothing checks the position or format, so callers must stay inside the surface and pass
// one with four bytes a texel. The memcpy avoids any alignment demand on the bits.
uint32_t Texel32(CD3d9Surface* surface, uint32_t x, uint32_t y) {
    uint32_t v;
    memcpy(&v, surface->Bits() + y * surface->Pitch() + x * 4, 4);
    return v;
}

} // namespace

// Each case starts from parameters that are accepted and changes one aspect, so a refusal can be
// pinned on that aspect.
TEST_F(D3d9Test, CreationChecksItsParameters) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. The behaviour
        // flags travel separately from the present parameters, hence the second argument.
        void (*edit)(D3d9PresentParameters*, uint32_t* behaviour);
        uint32_t result;
    } cases[] = {
        {"windowed X8R8G8B8", [](D3d9PresentParameters*, uint32_t*) {}, D3D9_OK},
        {"R5G6B5 back buffer",
         [](D3d9PresentParameters* p, uint32_t*) { p->backBufferFormat = D3D9_FMT_R5G6B5; },
         D3D9_OK},
        {"D16 depth",
         [](D3d9PresentParameters* p, uint32_t*) { p->autoDepthStencilFormat = D3D9_FMT_D16; },
         D3D9_OK},
        {"A8R8G8B8 back buffer",
         [](D3d9PresentParameters* p, uint32_t*) { p->backBufferFormat = D3D9_FMT_A8R8G8B8; },
         D3D9_ERR_INVALIDCALL},
        {"two back buffers", [](D3d9PresentParameters* p, uint32_t*) { p->backBufferCount = 2; },
         D3D9_ERR_INVALIDCALL},
        {"flip swap", [](D3d9PresentParameters* p, uint32_t*) { p->swapEffect = 2; },
         D3D9_ERR_INVALIDCALL},
        {"D24X8 depth", [](D3d9PresentParameters* p, uint32_t*) { p->autoDepthStencilFormat = 77; },
         D3D9_ERR_INVALIDCALL},
        {"multisample 4 without the profile",
         [](D3d9PresentParameters* p, uint32_t*) { p->multiSampleType = 4; }, D3D9_ERR_INVALIDCALL},
        {"no vertex processing", [](D3d9PresentParameters*, uint32_t* b) { *b = 0; },
         D3D9_ERR_INVALIDCALL},
        {"both vertex processings", [](D3d9PresentParameters*, uint32_t* b) { *b = 0x60; },
         D3D9_ERR_INVALIDCALL},
        {"full screen 5000 wide",
         [](D3d9PresentParameters* p, uint32_t*) {
             p->windowed = 0;
             p->backBufferWidth = 5000;
         },
         D3D9_ERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        // Built afresh on each pass, so one case's edit cannot leak into the next.
        D3d9PresentParameters p = Windowed(32, 16, m_window);
        uint32_t behaviour = D3D9_CREATE_HARDWARE_VERTEXPROCESSING | D3D9_CREATE_PUREDEVICE;
        c.edit(&p, &behaviour);
        CD3d9Device* device = nullptr;
        EXPECT_EQ(m_d3d->CreateDevice(0, 1, m_window, behaviour, &p, &device), c.result) << c.what;
        // The out pointer starts null and must still be null after a refusal; a device may appear
        // only together with D3D9_OK.
        EXPECT_EQ(device != nullptr, c.result == D3D9_OK) << c.what;
        if (device != nullptr) {
            // A count of zero shows that a new device holds no leftover reference to itself.
            EXPECT_EQ(device->Release(), 0u) << c.what;
        }
    }
    // With valid parameters the only reason to fail is the injected code, which must come back
    // unchanged and leave the fixture without a device.
    D3d9InjectFault(D3D9_CALL_CREATE_DEVICE, 1, 1, D3D9_ERR_NOTAVAILABLE);
    EXPECT_EQ(MakeDevice(), D3D9_ERR_NOTAVAILABLE);
    EXPECT_EQ(m_device, nullptr);
}

// Walks the whole cycle: working, lost, regained but not reset, working again.
// TestCooperativeLevel is what tells the two middle states apart, because Present answers
// D3D9_ERR_DEVICELOST in both.
TEST_F(D3d9Test, LostDeviceCycle) {
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D9_OK);
    D3d9LoseDevice(m_device);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D9_ERR_DEVICELOST);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_ERR_DEVICELOST);
    D3d9PresentParameters p = Windowed(64, 48, m_window);
    EXPECT_EQ(m_device->Reset(&p), D3D9_ERR_DEVICELOST) << "a lost device cannot be reset yet";
    // Regaining alone does not restore the device; it only makes a Reset acceptable.
    D3d9RegainDevice(m_device);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D9_ERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_ERR_DEVICELOST);
    EXPECT_EQ(m_device->Reset(&p), D3D9_OK);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D9_OK);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);

    // An injected loss at Present stays until the device is regained.
    D3d9InjectFault(D3D9_CALL_PRESENT, 1, 1, D3D9_ERR_DEVICELOST);
    // The fault makes a working device lose itself inside Present, and the state must outlast the
    // failed call, as the next check shows.
    EXPECT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_ERR_DEVICELOST);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D9_ERR_DEVICELOST);
    D3d9RegainDevice(m_device);
    EXPECT_EQ(m_device->Reset(&p), D3D9_OK);

    // A failed reset leaves the device waiting for another.
    D3d9InjectFault(D3D9_CALL_RESET, 1, 1, D3D9_ERR_DRIVERINTERNALERROR);
    // The device was working before this call, so the D3D9_ERR_DEVICENOTRESET that follows comes
    // from the failed Reset itself. The second Reset meets no fault and succeeds with the same
    // parameters.
    EXPECT_EQ(m_device->Reset(&p), D3D9_ERR_DRIVERINTERNALERROR);
    EXPECT_EQ(m_device->TestCooperativeLevel(), D3D9_ERR_DEVICENOTRESET);
    EXPECT_EQ(m_device->Reset(&p), D3D9_OK);
}

// One reference to a default-pool object, or to a surface the device made for itself, must be
// enough to refuse Reset, and releasing it must be enough to allow it.
TEST_F(D3d9Test, ResetRefusedWhileDefaultPoolObjectsLive) {
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    D3d9PresentParameters p = Windowed(32, 32, m_window);
    // This managed texture stays referenced and bound through every Reset below, so their success
    // also proves that managed objects do not block one.
    CD3d9Texture* managed = nullptr;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 0, 0, D3D9_FMT_DXT1, D3D9_POOL_MANAGED, &managed),
              D3D9_OK);
    m_device->SetTexture(0, managed);

    struct Holder {
        const char* what;
        // Returning the common base lets one loop release buffers, textures and surfaces alike. A
        // failed creation leaves the null the lambda began with, which the loop's ASSERT_NE
        // catches.
        CD3d9Unknown* (*take)(CD3d9Device*);
    } holders[] = {
        {"default-pool vertex buffer",
         [](CD3d9Device* d) -> CD3d9Unknown* {
             CD3d9Buffer* b = nullptr;
             d->CreateVertexBuffer(64, D3D9_USAGE_DYNAMIC, 0x2, D3D9_POOL_DEFAULT, &b);
             return b;
         }},
        {"render-target texture",
         [](CD3d9Device* d) -> CD3d9Unknown* {
             CD3d9Texture* t = nullptr;
             d->CreateTexture(8, 8, 1, D3D9_USAGE_RENDERTARGET, D3D9_FMT_A8R8G8B8,
                              D3D9_POOL_DEFAULT, &t);
             return t;
         }},
        {"back-buffer reference",
         [](CD3d9Device* d) -> CD3d9Unknown* {
             CD3d9Surface* s = nullptr;
             d->GetBackBuffer(0, 0, 0, &s);
             return s;
         }},
        {"depth reference",
         [](CD3d9Device* d) -> CD3d9Unknown* {
             CD3d9Surface* s = nullptr;
             d->GetDepthStencilSurface(&s);
             return s;
         }},
    };
    for (const Holder& h : holders) {
        CD3d9Unknown* held = h.take(m_device);
        ASSERT_NE(held, nullptr) << h.what;
        EXPECT_EQ(m_device->Reset(&p), D3D9_ERR_INVALIDCALL) << h.what << " did not block Reset";
        // Even a Reset refused for its leftovers takes the device out of service until another
        // succeeds.
        EXPECT_EQ(m_device->TestCooperativeLevel(), D3D9_ERR_DEVICENOTRESET) << h.what;
        held->Release();
        EXPECT_EQ(m_device->Reset(&p), D3D9_OK) << h.what;
        // Alternates the width so that each successful Reset asks for a new size: the four passes
        // use 32, 40, 32 and 40.
        p.backBufferWidth = p.backBufferWidth == 32 ? 40 : 32;
    }
    EXPECT_NE(std::string(D3d9LogLines().back()).find("Reset"), std::string::npos);
    managed->Release();
    CD3d9Surface* back = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, 0, &back), D3D9_OK);
    D3d9SurfaceDesc desc;
    back->GetDesc(&desc);
    // The loop flips the width once more after its last Reset, so p holds the size that was not
    // applied. After four passes p says 32 and the back buffer must be 40 wide.
    EXPECT_EQ(desc.width, p.backBufferWidth == 32 ? 40u : 32u) << "Reset kept the old size";
    back->Release();
}

// Follows a 3 MB budget through creation, refusal and release. The profile is set first so that
// the device is made under it.
TEST_F(D3d9Test, DefaultPoolCountsAgainstVideoMemory) {
    D3d9Profile profile = D3d9DefaultProfile();
    profile.videoMemoryBytes = 3u << 20;
    D3d9SetProfile(profile);
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    EXPECT_EQ(m_device->GetAvailableTextureMem(), 3u << 20);
    CD3d9Texture* a = nullptr;
    CD3d9Texture* b = nullptr;
    ASSERT_EQ(m_device->CreateTexture(512, 512, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_DEFAULT, &a),
              D3D9_OK); // 1 MB
    EXPECT_EQ(m_device->GetAvailableTextureMem(), 2u << 20);
    // 1024 x 1024 x 4 bytes is 4 MB against the 2 MB left, so the call must fail and leave b null.
    // The same texture in the managed pool then succeeds, which shows that the pool and not the
    // size decides.
    EXPECT_EQ(m_device->CreateTexture(1024, 1024, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_DEFAULT, &b),
              D3D9_ERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(m_device->CreateTexture(1024, 1024, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &b),
              D3D9_OK)
        << "managed textures live in system memory";
    b->Release();
    a->Release();
    EXPECT_EQ(m_device->VideoMemoryUsed(), 0u);
    // 1024 x 768 x 4 bytes is exactly 3 MB, the boundary case: a request equal to the whole budget
    // must pass and leave zero.
    ASSERT_EQ(m_device->CreateTexture(1024, 768, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_DEFAULT, &b),
              D3D9_OK)
        << "released memory was not given back, or the whole budget is not usable";
    EXPECT_EQ(m_device->GetAvailableTextureMem(), 0u);
    b->Release();
}

// Checks pixels in the window rather than in the back buffer, so Clear, Present and the gamma ramp
// are tested together.
TEST_F(D3d9Test, ClearAndPresentThroughTheWindow) {
    ASSERT_EQ(MakeDevice(4, 2), D3D9_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D9_OK);
    D3d9Rect right = {2, 0, 9, 9}; // reaches outside: clipped to the target
    ASSERT_EQ(m_device->Clear(1, &right, D3D9_CLEAR_TARGET, 0xFF808080, 1.0f, 0), D3D9_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
    const GdiBitmap* shown = GdiWndGetSurface(m_window);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->width, 4);
    // The second clear covers columns 2 and 3 after clipping, so column 1 keeps the first colour
    // and column 3 has the new one.
    GdiColor left = GdiGetPixel(*shown, 1, 1), cleared = GdiGetPixel(*shown, 3, 1);
    EXPECT_EQ(left.red, 0x10);
    EXPECT_EQ(left.green, 0x20);
    EXPECT_EQ(left.blue, 0x30);
    EXPECT_EQ(cleared.red, 0x80);

    // The gamma ramp changes the picture only in full screen.
    D3d9GammaRamp ramp;
    m_device->GetGammaRamp(0, &ramp);
    // The last entry confirms the scale: 255 x 257 = 65535, the full 16-bit range.
    EXPECT_EQ(ramp.red[255], 65535) << "the ramp starts as i x 257";
    EXPECT_EQ(ramp.green[16], 16 * 257);
    // Only red is zeroed, so the green value read later shows that the other channels still pass
    // through unchanged.
    for (uint16_t& v : ramp.red)
        v = 0;
    ASSERT_EQ(m_device->SetGammaRamp(0, 0, &ramp), D3D9_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
    // No Clear came before this second Present, so the test also relies on the back buffer keeping
    // its contents across a windowed Present.
    EXPECT_EQ(GdiGetPixel(*GdiWndGetSurface(m_window), 1, 1).red, 0x10);
    D3d9PresentParameters full = Windowed(4, 2, m_window);
    full.windowed = 0;
    // The ramp is not set again after this Reset, so the dark red below also shows that it
    // survives one.
    ASSERT_EQ(m_device->Reset(&full), D3D9_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D9_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
    GdiColor dark = GdiGetPixel(*GdiWndGetSurface(m_window), 1, 1);
    EXPECT_EQ(dark.red, 0) << "full screen ignored the ramp";
    EXPECT_EQ(dark.green, 0x20);

    // HV_TEST_DIR must be set in the environment, since the path is built from it without a
    // fallback.
    std::string path = std::string(getenv("HV_TEST_DIR")) + "/present.png";
    ASSERT_TRUE(GdiWndDump(m_window, path.c_str()));
    GdiBitmap back{};
    ASSERT_TRUE(GdiBitmapReadPng(&back, path.c_str()));
    EXPECT_EQ(GdiGetPixel(back, 1, 1).green, 0x20);
    // The bitmap read from the file belongs to the test, unlike the window's surface, which is
    // only looked at.
    GdiBitmapFree(&back);

    // A new size after a reset: the picture kept between frames follows it.
    D3d9PresentParameters wider = Windowed(6, 3, m_window);
    ASSERT_EQ(m_device->Reset(&wider), D3D9_OK);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF405060, 1.0f, 0), D3D9_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
    ASSERT_EQ(GdiWndGetSurface(m_window)->width, 6);
    // Column 5 of row 2 exists only in the 6 x 3 picture, so a kept 4 x 2 one could not pass.
    EXPECT_EQ(GdiGetPixel(*GdiWndGetSurface(m_window), 5, 2).blue, 0x60);
}

// Present waits for the display as its interval says: presents with interval two at the
// default 60 Hz are at least two refreshes apart. The clock starts before the first present,
// whose refresh the others count from: the wait only ever lengthens a frame, so the bound
// below holds however busy the machine is (started after it, the first present's own work
// after its refresh came off the measure).
TEST_F(D3d9Test, PresentWaitsForTheRefreshesItsIntervalAsks) {
    D3d9PresentParameters p = Windowed(4, 2, m_window);
    p.presentationInterval = D3D9_PRESENT_INTERVAL_TWO;
    ASSERT_EQ(MakeDevice(&p), D3D9_OK);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Three presents follow the first, each two refreshes later: 3 x 2 / 60 = 0.1 s. One
    // millisecond is allowed for timer slack, giving 0.099 s.
    EXPECT_GE(seconds, 3 * 2 / 60.0 - 0.001) << "Present did not wait for the display";
}

// Reads the raw depth words after a clear. In D24S8 depth fills the upper 24 bits and stencil the
// lower 8, so depth 0.5 with stencil 3 is 0.5 x 0xFFFFFF rounded up to 0x800000, then 03. In D16
// the same depth gives 0x8000.
TEST_F(D3d9Test, ClearDepthAndStencil) {
    struct Case {
        uint32_t format, flags;
        float z;
        uint32_t stencil, expect;
    } cases[] = {
        {D3D9_FMT_D24S8, D3D9_CLEAR_ZBUFFER | D3D9_CLEAR_STENCIL, 1.0f, 0x5A, 0xFFFFFF5A},
        {D3D9_FMT_D24S8, D3D9_CLEAR_ZBUFFER | D3D9_CLEAR_STENCIL, 0.5f, 3, 0x80000003},
        {D3D9_FMT_D24S8, D3D9_CLEAR_STENCIL, 0.0f, 7, 0xFFFFFF07}, // depth kept
        {D3D9_FMT_D24S8, D3D9_CLEAR_ZBUFFER, 0.0f, 7, 0x00000011}, // stencil kept
        {D3D9_FMT_D16, D3D9_CLEAR_ZBUFFER, 0.5f, 0, 0x8000},
        {D3D9_FMT_D16, D3D9_CLEAR_ZBUFFER, 1.0f, 0, 0xFFFF},
    };
    for (const Case& c : cases) {
        D3d9PresentParameters p = Windowed(4, 4, m_window);
        p.autoDepthStencilFormat = c.format;
        // The automatic depth buffer's format is fixed by the creation parameters, so each case
        // makes its own device.
        CD3d9Device* device = nullptr;
        ASSERT_EQ(m_d3d->CreateDevice(0, 1, m_window, 0x40, &p, &device), D3D9_OK);
        // Gives both parts a known value, so a clear of one part can be seen to keep the other:
        // stencil alone turns 0xFFFFFF11 into 0xFFFFFF07, depth alone into 0x00000011.
        if (c.format == D3D9_FMT_D24S8)
            device->Clear(0, nullptr, D3D9_CLEAR_ZBUFFER | D3D9_CLEAR_STENCIL, 0, 1.0f, 0x11);
        ASSERT_EQ(device->Clear(0, nullptr, c.flags, 0, c.z, c.stencil), D3D9_OK);
        CD3d9Surface* depth = nullptr;
        ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D9_OK);
        uint32_t v = 0;
        // Samples the last texel of the 4 x 4 surface, row 3 and column 3, at byte 6 for two-byte
        // texels and 12 for four-byte ones. For D16 only the low half of v is filled, which is why
        // v starts at zero.
        memcpy(&v, depth->Bits() + depth->Pitch() * 3 + (c.format == D3D9_FMT_D16 ? 6 : 12),
               c.format == D3D9_FMT_D16 ? 2 : 4);
        EXPECT_EQ(v, c.expect) << "format " << c.format << " flags " << c.flags;
        // Given back before the device, whose final count is expected to be zero.
        depth->Release();
        EXPECT_EQ(device->Release(), 0u);
    }
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3D9_CLEAR_ZBUFFER, 0, 1.5f, 0), D3D9_ERR_INVALIDCALL);
    m_device->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(m_device->Clear(0, nullptr, D3D9_CLEAR_ZBUFFER, 0, 1.0f, 0), D3D9_ERR_INVALIDCALL)
        << "a depth clear without a depth buffer";
}

TEST_F(D3d9Test, ViewportFollowsTheRenderTarget) {
    ASSERT_EQ(MakeDevice(64, 48), D3D9_OK);
    // The first viewport ends exactly on the 64-pixel edge (8 + 56); the second ends at 65 and
    // must be refused.
    D3d9Viewport inside = {8, 8, 56, 40, 0.0f, 1.0f}, outside = {8, 8, 57, 40, 0.0f, 1.0f};
    EXPECT_EQ(m_device->SetViewport(&inside), D3D9_OK);
    EXPECT_EQ(m_device->SetViewport(&outside), D3D9_ERR_INVALIDCALL);
    CD3d9Surface* target = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(16, 8, D3D9_FMT_A8R8G8B8, 0, 0, 0, &target), D3D9_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, target), D3D9_OK);
    D3d9Viewport now;
    // The viewport set earlier was 56 x 40 at (8, 8); binding a new target must replace it with
    // the target's full size.
    m_device->GetViewport(&now);
    EXPECT_EQ(now.width, 16u);
    EXPECT_EQ(now.height, 8u);
    EXPECT_EQ(m_device->SetRenderTarget(0, nullptr), D3D9_ERR_INVALIDCALL);
    ASSERT_EQ(m_device->SetRenderTarget(0, m_device->BackBuffer()), D3D9_OK);
    target->Release();
    // Scenes neither nest nor end twice, and Present is refused until the open one is closed.
    EXPECT_EQ(m_device->BeginScene(), D3D9_OK);
    EXPECT_EQ(m_device->BeginScene(), D3D9_ERR_INVALIDCALL);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_ERR_INVALIDCALL)
        << "presented inside a scene";
    EXPECT_EQ(m_device->EndScene(), D3D9_OK);
    EXPECT_EQ(m_device->EndScene(), D3D9_ERR_INVALIDCALL);
}

// The profile is chosen before creation because the default one refuses multisampling, as the
// creation test shows.
TEST_F(D3d9Test, ReadBackAndResolve) {
    D3d9SetProfile(D3d9MultisampleProfile());
    ASSERT_EQ(MakeDevice(8, 8), D3D9_OK);
    m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF336699, 1.0f, 0);
    CD3d9Surface* copy = nullptr;
    ASSERT_EQ(
        m_device->CreateOffscreenPlainSurface(8, 8, D3D9_FMT_X8R8G8B8, D3D9_POOL_SYSTEMMEM, &copy),
        D3D9_OK);
    ASSERT_EQ(m_device->GetRenderTargetData(m_device->BackBuffer(), copy), D3D9_OK);
    EXPECT_EQ(Texel32(copy, 7, 7), 0xFF336699u);

    CD3d9Surface* multi = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(8, 8, D3D9_FMT_X8R8G8B8, 4, 0, 0, &multi), D3D9_OK);
    CD3d9Surface* refused = nullptr;
    EXPECT_EQ(m_device->CreateRenderTarget(8, 8, D3D9_FMT_X8R8G8B8, 3, 0, 0, &refused),
              D3D9_ERR_INVALIDCALL);
    m_device->SetRenderTarget(0, multi);
    m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // The copy has the target's size and format, so the sample count is the only thing left to
    // refuse.
    EXPECT_EQ(m_device->GetRenderTargetData(multi, copy), D3D9_ERR_INVALIDCALL)
        << "a multisampled target was read back";
    CD3d9Surface* resolved = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(4, 4, D3D9_FMT_X8R8G8B8, 0, 0, 0, &resolved), D3D9_OK);
    // Resolves and halves the picture in one call. The source is a single colour, so the expected
    // texel does not depend on filtering.
    ASSERT_EQ(m_device->StretchRect(multi, nullptr, resolved, nullptr, 0), D3D9_OK);
    EXPECT_EQ(Texel32(resolved, 3, 3), 0xFF00FF00u);
    ASSERT_EQ(m_device->GetRenderTargetData(resolved, copy), D3D9_ERR_INVALIDCALL)
        << "read back into a surface of another size";
    // One column beyond the 8-wide source: StretchRect refuses such a rectangle, whereas Clear
    // clips it.
    D3d9Rect outside = {0, 0, 9, 8};
    EXPECT_EQ(m_device->StretchRect(multi, &outside, resolved, nullptr, 0), D3D9_ERR_INVALIDCALL);
    // Puts the back buffer back in slot 0 before the bound target is released.
    m_device->SetRenderTarget(0, m_device->BackBuffer());
    multi->Release();
    resolved->Release();
    copy->Release();
}
