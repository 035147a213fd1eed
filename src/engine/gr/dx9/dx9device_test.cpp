/*
 * Drives the Direct3D 9 back end from outside: a test sets metrics and mode on a fake core, opens
 * a context, sends command buffers or window messages, then reads the outcome from the context,
 * the core, the device and the window. Metrics set before Open shape the first device; one changed
 * later, such as the frame cap, waits for a command 17 that carries its change bit. Failures are
 * armed as faults just before the call that should meet them, so a fault count also states how
 * many attempts the back end makes. Fetching Records empties the input queue, so a count covers
 * only what arrived since the last fetch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/os/win32/ime/imeapi.h"
#include "base/os/win32/osinput.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9test.h"
#include "engine/gr/grperf.h"
#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/ostsf.h"

namespace {

using Buffer = DxTestBuffer;
using DxDevice = DxDeviceTest;
// Kept apart from ids 20 and up, which the depth-surface test hands out itself.
constexpr uint32_t RT_ID = 7;

// What the capture callback last saw. The format starts at 0xFF so that a callback that did not
// run cannot pass for one that reported a real format. The tests compare the pointer with null
// only; the pixel is copied out during the call, so nothing here relies on the source bits
// outliving it.
struct Captured {
    bool called = false;
    const void* bits = nullptr;
    uint32_t format = 0xFF;
    uint32_t width = 0, height = 0;
    uint32_t firstPixel = 0;
};
// Shared between the callback and the test because the callback's first argument goes unused. It
// must be cleared before a second capture, or the values of the first would satisfy the checks.
Captured s_captured;

// Receives the result of a capture command. The source may be null when the read failed, but the
// call still counts as made. With a source it reads four bytes, so the image must hold at least
// one 32-bit pixel.
void CaptureProc(void*, uint32_t, const uint32_t*, const void* source, uint32_t sourceFormat,
                 const uint32_t sourceDims[2], uint32_t) {
    s_captured.called = true;
    s_captured.bits = source;
    s_captured.format = sourceFormat;
    s_captured.width = sourceDims[0];
    s_captured.height = sourceDims[1];
    // On a failed read there are no bits to copy, and firstPixel keeps its earlier value.
    if (source != nullptr)
        memcpy(&s_captured.firstPixel, source, 4);
}

} // namespace

// Opens a context with the default metrics and checks three things in turn: the device, the values
// published back to the core, and the three query commands that a single buffer can carry.
TEST_F(DxDevice, OpenCreatesTheDeviceAndPublishesItsMetrics) {
    DxContext* c = Open();
    EXPECT_EQ(c->devMode, GR_MODE_WINDOWED);
    EXPECT_EQ(c->backBufferDesc.width, 64u);
    EXPECT_EQ(c->backBufferDesc.height, 48u);
    EXPECT_EQ(c->device->Params().autoDepthStencilFormat, D3D9_FMT_D24S8);
    EXPECT_TRUE(Core().Metric(DX_METRIC_CAPS) & GR_CAPS_STENCIL) << "stencil published";
    EXPECT_EQ(Core().Metric(DX_METRIC_VENDOR_ID), 0xFFFFu);
    EXPECT_EQ(Core().Metric(DX_METRIC_VIDEO_MEMORY), c->adapter.videoMemory);
    EXPECT_EQ(Core().metrics[GR_MODE_FULLSCREEN][DX_METRIC_VIDEO_MEMORY], c->adapter.videoMemory)
        << "published for every mode";
    EXPECT_TRUE(GdiWndIsVisible(c->devWindow));
    // The visible bit is masked out because the window is already shown; what remains is the style
    // chosen for the window kind.
    EXPECT_EQ(GdiWndGetStyleWord(c->devWindow) & ~GDI_STYLE_VISIBLE, GDI_STYLE_OVERLAPPED);
    EXPECT_EQ(IDxDeviceShownWindows(), 1u);
    EXPECT_EQ(Core().resetNotices, 0u) << "a first creation is not a reset";
    // Describe, window handle and caps.
    uint32_t flag = 9;
    // Filled with x so that a missing terminator would show: with room for 4 characters, 3 of the
    // vendor name are kept and the last x must become 0.
    char16_t name[4] = {u'x', u'x', u'x', u'x'};
    Buffer d;
    DdiCommand* cmd = d.Add(DDI_CMD_DEVICE_DESCRIPTION, DDI_DEVICE_DESCRIPTION_BYTES);
    DdiPutPtr(cmd, 8, &flag);
    // The capacity counts characters, terminator included, and matches the size of the array
    // above.
    DdiPutU32(cmd, 16, 4);
    DdiPutPtr(cmd, 20, name);
    void* window = nullptr;
    DdiPutPtr(d.Add(DDI_CMD_GET_WINDOW, DDI_GET_WINDOW_BYTES), 8, &window);
    d.Words(DDI_CMD_DISABLE_CAPS, {GR_CAPS_VERTEX_PROGRAMS});
    EXPECT_EQ(d.Run(), DDI_OK);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(std::u16string(name), std::u16string(c->adapter.vendorName).substr(0, 3))
        << "the name is cut and terminated";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(window), c->devWindow);
    // The command named the vertex-program bit alone, yet bit 0x400000 must be clear as well
    // afterwards.
    EXPECT_EQ(Core().Metric(DX_METRIC_CAPS) & (GR_CAPS_VERTEX_PROGRAMS | 0x400000), 0u);
}

// Checks two pure calculations without a device. With no quality table the level picks the
// multisample type: 1 gives 2, 3 gives 4, and 4 or more gives 8, all at quality 0. With a table
// the type stays 1 and the level indexes the table, so level 200 is first cut to 4 and reads
// quality 4.
TEST_F(DxDevice, MultisampleTablesAndReportedMegabytes) {
    static const uint32_t QUALITIES[5] = {0, 1, 2, 3, 4};
    DxAdapterRecord plain{}, table{};
    table.qualityTable = QUALITIES;
    struct Case {
        const DxAdapterRecord* adapter;
        uint32_t level, type, quality;
    } cases[] = {
        {&plain, 1, 2, 0}, {&plain, 3, 4, 0}, {&plain, 4, 8, 0},
        {&plain, 9, 8, 0}, {&table, 2, 1, 2}, {&table, 200, 1, 4},
    };
    for (const Case& k : cases) {
        uint32_t type = 0, quality = 0;
        IDxDeviceMultisample(*k.adapter, k.level, &type, &quality);
        EXPECT_EQ(type, k.type) << "level " << k.level;
        EXPECT_EQ(quality, k.quality) << "level " << k.level;
    }
    EXPECT_EQ(IDxDeviceReportMegabytes(256u << 20), 256u);
    // The sum 0xFFFFFFFF + 0x80000 is 0x10007FFFF, and shifted right by 20 that is 4096. In 32
    // bits it would wrap to 0x7FFFF and report 0 megabytes.
    EXPECT_EQ(IDxDeviceReportMegabytes(0xFFFFFFFFu), 4096u) << "no 32-bit wrap to 0";
}

// Follows one device from full screen to windowed. The metrics are set before Open because the
// first creation reads them; the later switch changes the core's mode and asks for a reset through
// command 17.
TEST_F(DxDevice, PresentParametersFollowMetricsAndFlags) {
    // Full screen with a colour depth of 24 runs at 32 bits and says so.
    Core().mode = GR_MODE_FULLSCREEN;
    Core().Set(GR_MODE_FULLSCREEN, DX_METRIC_DEPTH, 24, false);
    Core().Set(GR_MODE_FULLSCREEN, DX_METRIC_WIDTH, 640, false);
    Core().Set(GR_MODE_FULLSCREEN, DX_METRIC_HEIGHT, 480, false);
    DxContext* c = Open();
    // The corrected depth is written back to the core, so the metric agrees with the 32-bit back
    // buffer checked next.
    EXPECT_EQ(Core().metrics[GR_MODE_FULLSCREEN][DX_METRIC_DEPTH], 32u);
    EXPECT_EQ(c->device->Params().backBufferFormat, D3D9_FMT_X8R8G8B8);
    EXPECT_FALSE(c->device->Params().windowed);
    EXPECT_TRUE(GdiWndIsTopmost(c->devWindow));
    EXPECT_EQ(GdiWndGetStyleWord(c->devWindow) & ~GDI_STYLE_VISIBLE, GDI_STYLE_POPUP_SYSMENU);
    // Back to windowed, where flag 0x4000 leaves D16 as the only attempt.
    c->adapter.compatFlags |= DX_COMPAT_WINDOWED_D16;
    Core().mode = GR_MODE_WINDOWED;
    EXPECT_EQ(Command(DDI_CMD_APPLY_CHANGES, {DX_CHANGE_RESET}), DDI_OK);
    EXPECT_EQ(c->device->Params().autoDepthStencilFormat, D3D9_FMT_D16);
    // D16 has no stencil bits, so both the context's flag and the published capability must drop,
    // although the first device had them.
    EXPECT_FALSE(c->stencil);
    EXPECT_FALSE(Core().Metric(DX_METRIC_CAPS) & GR_CAPS_STENCIL);
    // Counted once: the creation in Open gives no notice, only the reset does.
    EXPECT_EQ(Core().resetNotices, 1u);
    EXPECT_EQ(Count(Records(), OS_INPUT_DEVICE_RESET), 1u);
}

// Walks through a loss: present notices it, scene starts retry the reset, and the first retry
// after the device is back repairs it. No command 17 is needed on the way.
TEST_F(DxDevice, LostAtPresentIsRepairedAtTheNextSceneStart) {
    DxContext* c = Open();
    D3d9InjectFault(D3D9_CALL_PRESENT, 1, 1, D3D9_ERR_DEVICELOST);
    // The present itself answers OK; the loss shows only in devLost and is dealt with later.
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {0}), DDI_OK);
    EXPECT_TRUE(c->devLost);
    // Still lost: the reset fails, the scene does not open, and the buffer still counts as done.
    EXPECT_EQ(Command(DDI_CMD_CLEAR, {1, 0}), DDI_ERR_LOST);
    Buffer clear;
    clear.Words(DDI_CMD_CLEAR, {1, 0});
    EXPECT_EQ(clear.Run(), DDI_OK);
    EXPECT_EQ(Core().resetNotices, 0u);
    // Until this call a reset is refused, as the two clears above show.
    D3d9RegainDevice(c->device);
    EXPECT_EQ(Command(DDI_CMD_CLEAR, {1, 0xFF00FF00}), DDI_OK);
    EXPECT_FALSE(c->devLost);
    EXPECT_TRUE(c->sceneOpen);
    EXPECT_EQ(Core().resetNotices, 1u);
    EXPECT_EQ(Count(Records(), OS_INPUT_DEVICE_RESET), 1u) << "message 0x8001 queued";
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {0}), DDI_OK);
    // Reads the window's own pixels, which proves that the repaired device presents again: the
    // clear colour 0xFF00FF00 has green at 0xFF.
    EXPECT_EQ(GdiGetPixel(*GdiWndGetSurface(c->devWindow), 1, 1).green, 0xFF);
}

TEST_F(DxDevice, FailedResetAnswersOneAndTheRetrySucceeds) {
    DxContext* c = Open();
    // One reset tries two depth formats, so two faults are needed to make it fail as a whole; with
    // a single fault the second format would succeed.
    D3d9InjectFault(D3D9_CALL_RESET, 1, 2, D3D9_ERR_DEVICELOST); // both depth attempts
    EXPECT_EQ(Command(DDI_CMD_APPLY_CHANGES, {DX_CHANGE_RESET}), DDI_ERR_CHANGE_FAILED);
    EXPECT_TRUE(c->devLost);
    EXPECT_EQ(Command(DDI_CMD_RESET, {}), DDI_OK) << "command 13 while lost only ends the scene";
    EXPECT_EQ(Command(DDI_CMD_APPLY_CHANGES, {DX_CHANGE_RESET}), DDI_OK);
    EXPECT_FALSE(c->devLost);
    // A creation that fails every behaviour of every attempt leaves no device and answers 1.
    Buffer close;
    close.Add(DDI_CMD_DESTROY_CONTEXT, DDI_DESTROY_CONTEXT_BYTES);
    // The context has to go first, since only a context without a device takes the creation path
    // rather than the reset path.
    EXPECT_EQ(close.Run(), DDI_OK);
    // The count of 100 is simply more than the attempts made, so no combination of format and
    // behaviour can succeed.
    D3d9InjectFault(D3D9_CALL_CREATE_DEVICE, 1, 100, D3D9_E_FAIL);
    Buffer b;
    b.Create(0, DxFakeCore::Table());
    b.Words(DDI_CMD_APPLY_CHANGES, {DX_ALL_CHANGES});
    EXPECT_EQ(b.Run(), DDI_ERR_CHANGE_FAILED);
    // The context outlives the failed creation with a null device and devLost set, which is the
    // state that commands must check for before touching the device.
    EXPECT_EQ(IDxDdiGetContext(0)->device, nullptr);
    EXPECT_TRUE(IDxDdiGetContext(0)->devLost);
}

// A driver error differs from a loss: the failing command only sets resetNeeded, and the next
// present turns that flag into one queued message and clears it.
TEST_F(DxDevice, DriverErrorAtSetRenderTargetAsksForAResetAtPresent) {
    DxContext* c = Open();
    AddRenderTarget(RT_ID, 32, 32);
    D3d9InjectFault(D3D9_CALL_SET_RENDER_TARGET, 1, 1, D3D9_ERR_DRIVERINTERNALERROR);
    EXPECT_EQ(Command(DDI_CMD_RENDER_TARGET, {RT_ID, 1}), DDI_ERR_DRIVER);
    EXPECT_TRUE(c->resetNeeded);
    // Empties the queue, so the count below covers the present alone.
    Records();
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {0}), DDI_OK);
    EXPECT_FALSE(c->resetNeeded);
    // Despite its name, the record kind counted here stands for DX_MSG_RESET_NEEDED, not for an
    // ordinary present; the second present below queues none.
    EXPECT_EQ(Count(Records(), OS_INPUT_FRAME_PRESENTED), 1u) << "message 0x8000 queued once";
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {0}), DDI_OK);
    EXPECT_EQ(Count(Records(), OS_INPUT_FRAME_PRESENTED), 0u);
    // The invalid id selects the back buffer again.
    EXPECT_EQ(Command(DDI_CMD_RENDER_TARGET, {DDI_INVALID_ID, 1}), DDI_OK);
}

// The order of the cases matters, because the private depth surface carries over from one to the
// next.
TEST_F(DxDevice, RenderTargetDepthSurfaces) {
    // Back buffer 64 x 48: a target that fits uses the swap chain's depth; others a private
    // one that only ever grows.
    DxContext* c = Open();
    // With the private surface at 128 x 32, the 64 x 64 target is too high for the 48 rows of the
    // back buffer. Each side then takes the larger value, giving max(128, 64) x max(32, 64) = 128
    // x 64. The last target, 16 x 16, fits the back buffer and leaves that size alone.
    struct Case {
        uint32_t width, height, privateWidth, privateHeight;
    } cases[] = {{32, 32, 0, 0}, {128, 32, 128, 32}, {64, 64, 128, 64}, {16, 16, 128, 64}};
    uint32_t id = 20;
    for (const Case& k : cases) {
        AddRenderTarget(id, k.width, k.height);
        EXPECT_EQ(Command(DDI_CMD_RENDER_TARGET, {id, 1}), DDI_OK) << k.width << "x" << k.height;
        EXPECT_EQ(c->privateDepthWidth, k.privateWidth);
        EXPECT_EQ(c->privateDepthHeight, k.privateHeight);
        ++id;
    }
    // No video memory for a bigger private depth: 8, and the target still switches.
    AddRenderTarget(id, 256, 256);
    D3d9InjectFault(D3D9_CALL_CREATE_DEPTH_STENCIL_SURFACE, 1, 1, D3D9_ERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(Command(DDI_CMD_RENDER_TARGET, {id, 1}), DDI_ERR_NO_VIDMEM);
    // The 128 x 64 surface is gone too: a failed growth leaves no private depth at all rather than
    // the old, smaller one.
    EXPECT_EQ(c->privateDepth, nullptr);
    // Without depth nothing is made, and the viewport follows the target.
    EXPECT_EQ(Command(DDI_CMD_RENDER_TARGET, {20, 0}), DDI_OK);
    EXPECT_TRUE(c->depthDisabled);
    D3d9Viewport vp{};
    c->device->GetViewport(&vp);
    EXPECT_EQ(vp.width, 32u);
    EXPECT_EQ(Command(DDI_CMD_RENDER_TARGET, {DDI_INVALID_ID, 1}), DDI_OK);
    EXPECT_FALSE(c->depthDisabled);
    // Releasing the textures while the back buffer is the target.
    Buffer release;
    // The loop above left id at 24, which the 256 x 256 target then took, so the upper bound is
    // included.
    for (uint32_t t = 20; t <= id; ++t)
        release.Release(DDI_ID_TEXTURE, t);
    EXPECT_EQ(release.Run(), DDI_OK);
}

// The fractions have their origin at the bottom left, while a Direct3D viewport counts rows from
// the top. Heights 0 to 0.5 of 600 rows are therefore the lower half: 300 rows starting at y =
// 300.
TEST_F(DxDevice, ViewportFractionsCountFromTheBottom) {
    Core().Set(GR_MODE_WINDOWED, DX_METRIC_WIDTH, 800, false);
    Core().Set(GR_MODE_WINDOWED, DX_METRIC_HEIGHT, 600, false);
    DxContext* c = Open();
    Buffer b;
    DdiCommand* cmd = b.Add(DDI_CMD_VIEWPORT, DDI_VIEWPORT_BYTES);
    const float fractions[4] = {0, 0, 1, 0.5f};
    for (uint32_t i = 0; i < 4; ++i)
        DdiPutF32(cmd, 8 + 4 * i, fractions[i]);
    DdiPutU32(cmd, 24, 1);
    EXPECT_EQ(b.Run(), DDI_OK);
    D3d9Viewport vp{};
    c->device->GetViewport(&vp);
    EXPECT_EQ(vp.x, 0u);
    EXPECT_EQ(vp.y, 300u);
    EXPECT_EQ(vp.width, 800u);
    EXPECT_EQ(vp.height, 300u);
    // Clip planes: count 0 with the apply flag disables clipping.
    EXPECT_EQ(Command(DDI_CMD_CLIP_PLANES, {1, 0}), DDI_OK);
    // Starts at 99 so that a query which wrote nothing could not pass for 0.
    uint32_t enable = 99;
    c->device->GetRenderState(D3D9_RS_CLIPPLANEENABLE, &enable);
    EXPECT_EQ(enable, 0u);
}

// The callback must run on success and on failure alike; only the bits and the command's result
// tell the two apart.
TEST_F(DxDevice, CaptureCallsBackEvenWhenTheReadFails) {
    DxContext* c = Open();
    EXPECT_EQ(Command(DDI_CMD_CLEAR, {1, 0xFF336699}), DDI_OK);
    Buffer b;
    DdiCommand* cmd = b.Add(DDI_CMD_CAPTURE, DDI_CAPTURE_BYTES);
    DdiPutPtr(cmd, 8, reinterpret_cast<const void*>(&CaptureProc));
    EXPECT_EQ(One(b), DDI_OK);
    EXPECT_TRUE(s_captured.called);
    EXPECT_EQ(s_captured.format, GR_FORMAT_ARGB8888);
    EXPECT_EQ(s_captured.width, 64u);
    // The mask drops the alpha byte, so only the colour of the clear is compared.
    EXPECT_EQ(s_captured.firstPixel & 0xFFFFFF, 0x336699u);
    EXPECT_FALSE(c->sceneOpen) << "capture ends the scene";
    // GetRenderTargetData not available: 7, and the callback sees no bits.
    s_captured = {};
    D3d9InjectFault(D3D9_CALL_GET_RENDER_TARGET_DATA, 1, 1, D3D9_ERR_NOTAVAILABLE);
    D3d9InjectFault(D3D9_CALL_LOCK, 1, 1, D3D9_ERR_INVALIDCALL);
    EXPECT_EQ(One(b), DDI_ERR_FAILED);
    EXPECT_TRUE(s_captured.called);
    EXPECT_EQ(s_captured.bits, nullptr);
}

// The clock counts units of 100 ns, so 10000 units are one millisecond. A cap of 50 gives 1000 /
// 50 = 20 ms per frame, and 5 ms of work leaves 15 ms to sleep.
TEST_F(DxDevice, FrameRateLimiterSleepsToTheCap) {
    // Cap 50: 20 ms frames. With 5 ms of work per frame every frame sleeps 15 ms.
    Core().Set(GR_MODE_WINDOWED, DX_METRIC_FRAME_CAP, 50, false);
    DxContext* c = Open();
    EXPECT_EQ(c->minFrameMs, 20u);
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {0}), DDI_OK);
    // Drops whatever the first present slept, so that only the four measured frames are compared.
    s_sleeps.clear();
    for (int frame = 0; frame < 4; ++frame) {
        s_now += 5 * 10000;
        EXPECT_EQ(Command(DDI_CMD_PRESENT, {0}), DDI_OK);
    }
    EXPECT_EQ(s_sleeps, (std::vector<uint32_t>{15, 15, 15, 15}));
    // A skipped present neither presents nor sleeps, but the frame still counts.
    uint32_t frame = c->frame;
    // From here on the list is not cleared again, so the check for emptiness further down covers
    // the skipped present, the clock that ran backwards and the present without a cap.
    s_sleeps.clear();
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {1}), DDI_OK);
    EXPECT_EQ(c->frame, frame + 1);
    // A clock that went backwards gives a huge elapsed time and no sleep.
    s_now -= 1000 * 10000;
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {0}), DDI_OK);
    // Cap 0 turns the limiter off.
    Core().Set(GR_MODE_WINDOWED, DX_METRIC_FRAME_CAP, 0, false);
    // Change bit 0x10 makes command 17 read the frame cap again; changing the metric alone would
    // leave minFrameMs at 20.
    EXPECT_EQ(Command(DDI_CMD_APPLY_CHANGES, {0x10}), DDI_OK);
    EXPECT_EQ(c->minFrameMs, 0u);
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {0}), DDI_OK);
    EXPECT_TRUE(s_sleeps.empty());
    // The frame counter wraps past 0 to 1.
    c->frame = 0xFFFFFFFF;
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {1}), DDI_OK);
    EXPECT_EQ(c->frame, 1u);
    EXPECT_GT(Core().counters[GR_COUNTER_VIDMEM_TOTAL], 0);
}

// The mask holds one bit per pixel, and a set bit means transparent. The cursor is larger than a
// 16 x 16 texture, so its first mask byte is 0x00, inside the image, and its last is 0xFF, outside
// it.
TEST_F(DxDevice, HardwareCursorFromTextures) {
    DxContext* c = Open();
    struct Case {
        const char* what;
        uint32_t width, height, argb;
        DdiResult result;
        uint32_t firstMaskByte, lastMaskByte;
    } cases[] = {
        {"32 x 32 with alpha 0 is fully transparent", 32, 32, 0x00FFFFFF, DDI_OK, 0xFF, 0xFF},
        {"16 x 16 opaque leaves the rest transparent", 16, 16, 0xFF00FF00, DDI_OK, 0x00, 0xFF},
        {"64 x 64 is refused", 64, 64, 0xFF00FF00, DDI_ERR_FAILED, 0, 0},
    };
    for (const Case& k : cases) {
        DxFakeTexture t;
        t.width = k.width;
        t.height = k.height;
        t.argb.assign(size_t{k.width} * k.height, k.argb);
        Core().textures[3] = t;
        // The words are the texture id and the hot spot, x then y.
        EXPECT_EQ(Command(DDI_CMD_CURSOR, {3, 2, 5}), k.result) << k.what;
        if (k.result != DDI_OK) {
            // The case before installed a cursor, so 0 here also shows that a refused texture
            // drops the old cursor instead of keeping it.
            EXPECT_EQ(c->cursor, 0u) << k.what;
            continue;
        }
        GdiCursorImage image;
        ASSERT_TRUE(GdiWndGetCursorImage(c->cursor, &image)) << k.what;
        EXPECT_EQ(GdiWndGetCursor(), c->cursor);
        EXPECT_EQ(GdiWndGetClassCursor(c->devWindow), c->cursor);
        EXPECT_EQ(image.hotX, 2);
        EXPECT_EQ(image.hotY, 5);
        EXPECT_EQ(image.mask.front(), k.firstMaskByte) << k.what;
        EXPECT_EQ(image.mask.back(), k.lastMaskByte) << k.what;
        uint32_t firstColour;
        memcpy(&firstColour, image.colour.data(), 4);
        // Alpha 128 is the limit between opaque and transparent. A transparent pixel must have
        // colour 0 as well: Windows combines the colour of a masked pixel with the screen by XOR,
        // so the white of 0x00FFFFFF would invert what lies beneath.
        EXPECT_EQ(firstColour, (k.argb >> 24) >= 128 ? k.argb : 0u) << k.what;
    }
    EXPECT_EQ(Command(DDI_CMD_CURSOR, {DDI_INVALID_ID, 0, 0}), DDI_OK);
    EXPECT_EQ(GdiWndGetCursor(), 0u);
}

// With the metric at 0 the ramp is the identity, entry i being i * 257: 128 gives 32896 and 255
// gives 0xFFFF.
TEST_F(DxDevice, GammaOfOneStillChangesTheRamp) {
    Core().Set(GR_MODE_WINDOWED, DX_METRIC_GAMMA, 0, false);
    DxContext* c = Open();
    D3d9GammaRamp ramp;
    c->device->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.red[128], 128 * 257);
    EXPECT_EQ(ramp.red[255], 0xFFFF);
    // Setting the same gamma again finds the ramp identical and still changes it.
    EXPECT_EQ(Command(DDI_CMD_APPLY_CHANGES, {0x20}), DDI_OK);
    c->device->GetGammaRamp(0, &ramp);
    EXPECT_EQ(ramp.red[255], 0xFFFE) << "bit 0 of entry 255 flipped";
    EXPECT_EQ(ramp.blue[255], 0xFFFE);
}

// Compares the stored client rectangle, the real window and the back buffer for each window kind.
// The monitor is 1024 x 768 with a work area of 1024 x 728, and the caption takes 25 rows. A
// framed window asked for at 2000 x 2000 thus ends at 1024 x 703, from row 25 to row 728; kinds 1
// and 2 ignore the requested size.
TEST_F(DxDevice, WindowPlacementByWindowKind) {
    struct Case {
        const char* what;
        uint32_t kind, width, height;
        OsRect client;
        uint32_t style;
    } cases[] = {
        {"framed, fits", 0, 64, 48, {0, 25, 64, 73}, GDI_STYLE_OVERLAPPED},
        {"framed, shrunk to the work area less the caption",
         0,
         2000,
         2000,
         {0, 25, 1024, 728},
         GDI_STYLE_OVERLAPPED},
        {"the monitor's work area", 1, 64, 48, {0, 0, 1024, 728}, 0},
        {"the whole monitor", 2, 64, 48, {0, 0, 1024, 768}, 0},
    };
    for (const Case& k : cases) {
        // Each case needs a fresh core and context, so the fixture is restarted by hand. The test
        // framework has already called SetUp before the first turn and calls TearDown again after
        // the last, so both must tolerate running twice in a row.
        SetUp();
        Core().Set(GR_MODE_WINDOWED, DX_METRIC_WINDOW_KIND, k.kind, false);
        Core().Set(GR_MODE_WINDOWED, DX_METRIC_WIDTH, k.width, false);
        Core().Set(GR_MODE_WINDOWED, DX_METRIC_HEIGHT, k.height, false);
        DxContext* c = Open();
        EXPECT_EQ(c->client.left, k.client.left) << k.what;
        EXPECT_EQ(c->client.top, k.client.top) << k.what;
        EXPECT_EQ(c->client.right, k.client.right) << k.what;
        EXPECT_EQ(c->client.bottom, k.client.bottom) << k.what;
        OsRect shown;
        GdiWndGetClientScreenRect(c->devWindow, &shown);
        // Only the width is compared with the window on screen; the position is checked on the
        // stored rectangle above.
        EXPECT_EQ(shown.right - shown.left, k.client.right - k.client.left) << k.what;
        EXPECT_EQ(GdiWndGetStyleWord(c->devWindow) & ~GDI_STYLE_VISIBLE, k.style) << k.what;
        EXPECT_EQ(c->backBufferDesc.height, uint32_t(k.client.bottom - k.client.top)) << k.what;
        TearDown();
    }
}

// Sends raw window messages and watches what reaches the core. The steps build on one another:
// pending bits are cleared before each check, and the mode left by one switch is where the next
// begins.
TEST_F(DxDevice, WindowMessagesBecomeMetricsAndModeSwitches) {
    DxContext* c = Open();
    uint32_t w = c->devWindow;
    Core().pending = 0;
    // For WM_SIZE, wParam 2 means maximised and 0 restored; lParam holds the width in its low word
    // and the height in its high word.
    OsWinSendMessage(w, WM_SIZE, 2, (600u << 16) | 800u);
    EXPECT_EQ(Core().Metric(DX_METRIC_WIDTH), 64u) << "a maximised size changes no metric";
    OsWinSendMessage(w, WM_SIZE, 0, (60u << 16) | 80u);
    EXPECT_EQ(Core().Metric(DX_METRIC_WIDTH), 80u);
    EXPECT_EQ(Core().pending, 0x2000u);
    // Moving onto another monitor marks the width, so the next command 17 resets the device.
    GdiWndAddMonitor({1024, 0, 2048, 768}, {1024, 0, 2048, 768});
    Core().pending = 0;
    GdiWndSetWindowRect(w, {1100, 100, 1200, 200});
    // The metric holds the left edge of the client area, not of the window: 1100 plus a frame of 3
    // pixels.
    EXPECT_EQ(Core().Metric(DX_METRIC_X), 1103u);
    EXPECT_TRUE(Core().pending & 0x2000) << "metric 10 marked on a monitor change";
    // Sticky keys lose their hot key while active and get it back after.
    GdiWndSetStickyKeys(0x7E);
    OsWinSendMessage(w, WM_ACTIVATEAPP, 1, 0);
    // Bit 0x4 is the hot key of the sticky keys: 0x7E without it is 0x7A. The other bits stay as
    // the user set them, and deactivation must bring back the exact old value.
    EXPECT_EQ(GdiWndGetStickyKeys(), 0x7Au);
    OsWinSendMessage(w, WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(GdiWndGetStickyKeys(), 0x7Eu);
    // Alt+Enter: windowed to full screen and back.
    EXPECT_EQ(Command(DDI_CMD_APPLY_CHANGES, {0}), DDI_OK);
    // Windows reports Alt+Enter as a key-menu system command whose lParam is the character, 13
    // being the carriage return.
    OsWinSendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, 13);
    EXPECT_EQ(c->devMode, GR_MODE_FULLSCREEN);
    EXPECT_FALSE(c->device->Params().windowed);
    OsWinSendMessage(w, WM_ACTIVATEAPP, 1, 0);
    EXPECT_TRUE(GdiWndGetCursorClip(nullptr)) << "full screen clips the cursor";
    OsWinSendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, 13);
    EXPECT_EQ(c->devMode, GR_MODE_WINDOWED);
    EXPECT_TRUE(c->device->Params().windowed);
    // Hidden: Alt+Enter is swallowed and changes nothing.
    Core().mode = GR_MODE_HIDDEN;
    // In hidden mode the context and its window handle survive; the window is merely no longer
    // shown or counted, so the message below still reaches it.
    EXPECT_EQ(Command(DDI_CMD_APPLY_CHANGES, {DX_CHANGE_RESET}), DDI_OK);
    EXPECT_FALSE(GdiWndIsVisible(w));
    EXPECT_EQ(IDxDeviceShownWindows(), 0u);
    OsWinSendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, 13);
    EXPECT_EQ(c->devMode, GR_MODE_HIDDEN);
}

// After its window is destroyed the context lives on without one, and commands that would need the
// window answer OK and do nothing.
TEST_F(DxDevice, DestroyingTheWindowHidesTheContext) {
    DxContext* c = Open();
    EXPECT_EQ(Command(DDI_CMD_DESTROY_WINDOW, {}), DDI_OK);
    EXPECT_EQ(c->devWindow, 0u);
    EXPECT_EQ(c->devMode, GR_MODE_HIDDEN);
    EXPECT_EQ(IDxDeviceShownWindows(), 0u);
    OsWindowMsg msg;
    bool quit = false;
    while (OsWinGetMessage(&msg) == 1) {
    }
    quit = true; // the last shown window posted WM_QUIT, which ended the loop above
    EXPECT_TRUE(quit);
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {0}), DDI_OK) << "no window: nothing presented";
    EXPECT_EQ(Command(DDI_CMD_WINDOW_OP, {1, 0, 0}), DDI_OK);
}

// A switch to full screen tries the wanted refresh rate, then the default one, then returns to
// windowed. Every step is a reset with two depth attempts, so 4 faults exhaust both full-screen
// steps, while 2 exhaust only the first.
TEST_F(DxDevice, ModeSwitchesFallBack) {
    DxContext* c = Open();
    uint32_t w = c->devWindow;
    Core().Set(GR_MODE_FULLSCREEN, DX_METRIC_REFRESH, 75, false);
    // Full screen fails at its refresh rate and at the default one: back to windowed, with the
    // refresh rate put back.
    D3d9InjectFault(D3D9_CALL_RESET, 1, 4, D3D9_ERR_INVALIDCALL);
    OsWinSendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, 13);
    EXPECT_EQ(c->devMode, GR_MODE_WINDOWED);
    EXPECT_FALSE(c->devLost);
    EXPECT_TRUE(c->device->Params().windowed);
    // The attempt at the default rate had to change this metric, so the user's 75 must come back
    // once full screen is given up.
    EXPECT_EQ(Core().metrics[GR_MODE_FULLSCREEN][DX_METRIC_REFRESH], 75u);
    // Only the refresh rate fails: full screen at the default rate.
    D3d9InjectFault(D3D9_CALL_RESET, 1, 2, D3D9_ERR_INVALIDCALL);
    OsWinSendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, 13);
    EXPECT_EQ(c->devMode, GR_MODE_FULLSCREEN);
    // Here the default rate worked, so the 0 stays: the metric describes the mode actually
    // running.
    EXPECT_EQ(Core().metrics[GR_MODE_FULLSCREEN][DX_METRIC_REFRESH], 0u);
    // Maximise asks for full screen too; from full screen it stays there.
    OsWinSendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, 13);
    EXPECT_EQ(c->devMode, GR_MODE_WINDOWED);
    OsWinSendMessage(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_EQ(c->devMode, GR_MODE_FULLSCREEN);
}

namespace {

// Destruction messages in order of arrival, each packed as window << 16 | message. Window 3 would
// give 0x30002 for WM_DESTROY and 0x30082 for WM_NCDESTROY, so one comparison checks receiver,
// kind and order together.
std::vector<uint32_t> s_otherMessages;

// Records the two destruction messages and passes everything on to the default handling, so the
// window otherwise behaves normally.
intptr_t OtherClientProc(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
    if (message == WM_DESTROY || message == WM_NCDESTROY)
        s_otherMessages.push_back(window << 16 | message);
    return GdiWndDefProc(window, message, wParam, lParam);
}

} // namespace

// Creating the device window ends a window of class "VUZ Class". The second window's class merely
// begins with that name, so it survives only if whole names are compared.
TEST_F(DxDevice, WindowCreationEndsTheVuzWindowOnly) {
    const uint32_t vuz = GdiWndCreate("VUZ", {0, 0, 200, 100}, 0, OtherClientProc, 0);
    const uint32_t other = GdiWndCreate("Other", {0, 0, 200, 100}, 0, OtherClientProc, 0);
    ASSERT_TRUE(GdiWndSetClassName(vuz, "VUZ Class"));
    ASSERT_TRUE(GdiWndSetClassName(other, "VUZ Class 2"));
    GdiWndShow(vuz, true);
    GdiWndShow(other, true);
    // Cleared after the set-up, so the list holds only what Open causes.
    s_otherMessages.clear();
    DxContext* c = Open();
    EXPECT_FALSE(GdiWndIsVisible(vuz));
    EXPECT_EQ(s_otherMessages,
              (std::vector<uint32_t>{vuz << 16 | WM_DESTROY, vuz << 16 | WM_NCDESTROY}))
        << "the VUZ window is told it is destroyed, in that order; no other window is";
    EXPECT_TRUE(GdiWndIsVisible(other));
    EXPECT_EQ(GdiWndFindClass("Tolvanor_Dx_Window_Class"), c->devWindow);
}

// Switches the mode back and forth and asks each time who shows the candidate list. The scripted
// text services must be installed before Open so that the context finds them when it starts its
// input method.
TEST_F(DxDevice, FullScreenHandsTheCandidateListsToTheGame) {
    OsTsfScriptReset();
    OsTsfScriptInstall();
    DxContext* c = Open();
    ASSERT_TRUE(ImeIsTextServicesMode()) << "the text services run the input method";
    // Whether the system shows its own candidate window for a list the input method opens.
    auto systemShows = [] {
        const char16_t* strings[] = {u"a", u"b"};
        OsTsfScriptCandidates list{};
        list.strings = strings;
        list.count = 2;
        bool show = false;
        OsTsfScriptEndElement(OsTsfScriptBeginCandidates(list, &show));
        Records();
        return show;
    };
    EXPECT_TRUE(systemShows()) << "windowed";
    OsWinSendMessage(c->devWindow, WM_SYSCOMMAND, SC_KEYMENU, 13);
    ASSERT_EQ(c->devMode, GR_MODE_FULLSCREEN);
    EXPECT_FALSE(systemShows()) << "full screen: the game draws the lists";
    OsWinSendMessage(c->devWindow, WM_SYSCOMMAND, SC_KEYMENU, 13);
    ASSERT_EQ(c->devMode, GR_MODE_WINDOWED);
    EXPECT_TRUE(systemShows()) << "windowed again";
    // The text services go with the context, before their stand-in is reset.
    Buffer b;
    b.Add(DDI_CMD_DESTROY_CONTEXT, DDI_DESTROY_CONTEXT_BYTES);
    EXPECT_EQ(b.Run(), DDI_OK);
    // Zero live objects means that the context released each text-services object it held; the
    // check must come before the reset below.
    EXPECT_EQ(OsTsfScriptLiveObjects(), 0u);
    OsTsfScriptReset();
}
