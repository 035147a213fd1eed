#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/exetime.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9overlay.h"
#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgfmt.h"
#include "platform/gdi/gdiwnd.h"

namespace {

constexpr uint32_t CURSOR_SIDE = 32;

DxFrameClock& Clock() {
    static DxFrameClock clock = {ExeTimeGetFileTime, ExeSleep};
    return clock;
}

void NeedDevice(const DxContext* context) {
    ASSERTMSG(context->device != nullptr, "context->device");
}

void AddCounter(uint32_t counter, uint32_t bytes) {
    if (IDxCore().perfAddCounter)
        IDxCore().perfAddCounter(counter, static_cast<int32_t>(bytes));
}

DdiResult Clear(DxContext* context, const DdiCommand* cmd) {
    NeedDevice(context);
    if (IDxDeviceBeginScene(context) != DDI_OK)
        return DDI_ERR_LOST;
    uint32_t asked = DdiGetU32(cmd, 8);
    uint32_t flags = 0;
    if ((asked & 1) || (context->devRenderTarget == DDI_INVALID_ID &&
                        (context->adapter.compatFlags & DX_COMPAT_CLEAR_COLOR)))
        flags |= D3D9_CLEAR_TARGET;
    if (asked & 2) {
        ASSERTMSG(!context->depthDisabled, "!context->depthDisabled");
        flags |= D3D9_CLEAR_ZBUFFER;
    }
    if ((asked & 4) && context->stencil) {
        ASSERTMSG(!context->depthDisabled, "!context->depthDisabled");
        flags |= D3D9_CLEAR_STENCIL;
    }
    context->device->Clear(0, nullptr, flags, DdiGetU32(cmd, 12), 1.0f, 0);
    return DDI_OK;
}

DdiResult ClipPlanes(DxContext* context, const DdiCommand* cmd) {
    NeedDevice(context);
    // The count comes with the record: never more planes than the record holds or the device has.
    uint32_t room = (DdiGetBytes(cmd) - DDI_CLIP_PLANES_BYTES) / 16;
    uint32_t count = std::min({DdiGetU32(cmd, 12), room, DX_CLIP_PLANES});
    context->planeCount = count;
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t j = 0; j < 4; ++j)
            context->planes[i][j] = DdiGetF32(cmd, 16 + 16 * i + 4 * j);
    if (DdiGetU32(cmd, 8) && !context->devLost)
        IDxClipPlanesApply(context, nullptr);
    return DDI_OK;
}

DdiResult Viewport(DxContext* context, const DdiCommand* cmd) {
    for (uint32_t i = 0; i < 4; ++i)
        context->viewport[i] = DdiGetF32(cmd, 8 + 4 * i);
    if (!DdiGetU32(cmd, 24))
        return DDI_OK;
    NeedDevice(context);
    if (!context->devLost)
        IDxViewportApply(context);
    return DDI_OK;
}

void HoldSwapChain(DxContext* context) {
    if (context->backBuffer == nullptr)
        context->device->GetBackBuffer(0, 0, 0, &context->backBuffer);
    if (context->depthSurface == nullptr)
        context->device->GetDepthStencilSurface(&context->depthSurface);
}

// The depth surface for a render target of the given size; 8 when it cannot be made.
DdiResult PrivateDepth(DxContext* context, uint32_t width, uint32_t height, CD3d9Surface** depth) {
    const D3d9SurfaceDesc& bb = context->backBufferDesc;
    if (width <= bb.width && height <= bb.height && context->multisampleType == 0) {
        *depth = context->depthSurface;
        return DDI_OK;
    }
    if (width > context->privateDepthWidth || height > context->privateDepthHeight) {
        uint32_t w = std::max(width, context->privateDepthWidth);
        uint32_t h = std::max(height, context->privateDepthHeight);
        if (context->privateDepth != nullptr)
            context->privateDepth->Release();
        context->privateDepth = nullptr;
        context->privateDepthWidth = context->privateDepthHeight = 0;
        context->device->EvictManagedResources();
        uint32_t result = context->device->CreateDepthStencilSurface(w, h, context->depthFormat, 0,
                                                                     0, 1, &context->privateDepth);
        if (result == D3D9_ERR_OUTOFVIDEOMEMORY) {
            context->privateDepth = nullptr;
            return DDI_ERR_NO_VIDMEM;
        }
        DxCheckResult(result);
        context->privateDepthWidth = w;
        context->privateDepthHeight = h;
    }
    *depth = context->privateDepth;
    return DDI_OK;
}

DdiResult RenderTarget(DxContext* context, const DdiCommand* cmd) {
    NeedDevice(context);
    if (context->devLost)
        return DDI_ERR_LOST;
    HoldSwapChain(context);
    uint32_t id = DdiGetU32(cmd, 8);
    bool useDepth = DdiGetU32(cmd, 12) != 0;
    context->devRenderTarget = id;
    if (id == DDI_INVALID_ID) {
        context->depthDisabled = 0;
        context->device->SetRenderTarget(0, context->backBuffer);
        context->device->SetDepthStencilSurface(context->depthSurface);
        IDxViewportApply(context);
        return DDI_OK;
    }
    uint32_t format, width, height;
    CD3d9Surface* surface = nullptr;
    DdiResult result =
        IDxTextureGetSurface(context, id, false, true, &format, &width, &height, &surface);
    if (surface == nullptr)
        return result;
    context->depthDisabled = !useDepth;
    CD3d9Surface* depth = nullptr;
    if (useDepth || (context->adapter.compatFlags & DX_COMPAT_RT_DEPTH))
        result = PrivateDepth(context, width, height, &depth);
    if (context->device->SetRenderTarget(0, surface) == D3D9_ERR_DRIVERINTERNALERROR) {
        surface->Release();
        context->resetNeeded = 1;
        return DDI_ERR_DRIVER;
    }
    context->device->SetDepthStencilSurface(depth);
    surface->Release();
    return result;
}

DdiResult Haze(DxContext* context, const DdiCommand* cmd) {
    uint32_t colour = DdiGetU32(cmd, 8);
    float nearZ = DdiGetF32(cmd, 12), farZ = DdiGetF32(cmd, 16);
    context->hazeOn = farZ != 0 && farZ >= nearZ;
    if (!context->hazeOn)
        return DDI_OK;
    float range = farZ - nearZ;
    context->hazeRange[0] = nearZ;
    context->hazeRange[1] = farZ;
    context->hazeRange[2] = 1 / range;
    context->hazeRange[3] = farZ / range;
    context->hazeColor[0] = ((colour >> 16) & 0xFF) / 255.0f;
    context->hazeColor[1] = ((colour >> 8) & 0xFF) / 255.0f;
    context->hazeColor[2] = (colour & 0xFF) / 255.0f;
    context->hazeColor[3] = 1;
    context->hazeColorWord = colour;
    return DDI_OK;
}

DdiResult SecondHaze(DxContext* context, const DdiCommand* cmd) {
    if (context->adapter.compatFlags & DX_COMPAT_NO_HAZE2)
        return DDI_OK;
    float nearZ = DdiGetF32(cmd, 8), farZ = DdiGetF32(cmd, 12);
    context->haze2On = farZ > nearZ;
    if (!context->haze2On)
        return DDI_OK;
    float range = farZ - nearZ;
    context->haze2Range[0] = nearZ;
    context->haze2Range[1] = 1 / (2 * range);
    context->haze2Range[2] = 1 / range;
    context->haze2Range[3] = farZ / range;
    return DDI_OK;
}

DdiResult Cursor(DxContext* context, const DdiCommand* cmd) {
    if (!(context->adapter.caps & GR_CAPS_HARDWARE))
        return DDI_ERR_FAILED;
    context->cursorTexture = DdiGetU32(cmd, 8);
    context->cursorHotX = DdiGetU32(cmd, 12);
    context->cursorHotY = DdiGetU32(cmd, 16);
    IDxCursorBuild(context);
    return context->cursorTexture != DDI_INVALID_ID && context->cursor == 0 ? DDI_ERR_FAILED
                                                                            : DDI_OK;
}

DdiResult CopyBackBuffer(DxContext* context, const DdiCommand* cmd) {
    if (context->devLost)
        return DDI_ERR_LOST;
    IDxDeviceEndScene(context);
    ASSERTMSG(context->devRenderTarget == DDI_INVALID_ID,
              "context->devRenderTarget == DDI_INVALID_ID");
    CD3d9Surface* back = nullptr;
    DxCheckResult(context->device->GetBackBuffer(0, 0, 0, &back));
    uint32_t format, width, height;
    CD3d9Surface* surface = nullptr;
    IDxTextureGetSurface(context, DdiGetU32(cmd, 8), false, false, &format, &width, &height,
                         &surface);
    DdiResult answer = DDI_ERR_FAILED;
    if (surface != nullptr && width == context->backBufferDesc.width &&
        height == context->backBufferDesc.height) {
        uint32_t result = context->device->StretchRect(back, nullptr, surface, nullptr, 0);
        if (result == D3D9_ERR_DEVICELOST) {
            answer = DDI_ERR_LOST;
        } else if (result & 0x80000000u) {
            LogMsgA(2, "Failed to copy %u to %u.\n", context->display.format,
                    surface->Desc().format);
            DxCheckFailed(result, __FILE__, __LINE__);
        } else {
            answer = DDI_OK;
        }
    }
    back->Release();
    if (surface != nullptr)
        surface->Release();
    return answer;
}

// The back buffer copied into the capture surface; the answer of the copy.
DdiResult ReadBackBuffer(DxContext* context, uint32_t width, uint32_t height) {
    uint32_t format = context->display.format;
    if (context->capture == nullptr || context->captureWidth != width ||
        context->captureHeight != height || context->captureFormat != format) {
        if (context->capture != nullptr)
            context->capture->Release();
        context->capture = nullptr;
        uint32_t result = context->device->CreateOffscreenPlainSurface(
            width, height, format, D3D9_POOL_SYSTEMMEM, &context->capture);
        if (result == D3D9_ERR_INVALIDCALL)
            LogMsgA(2, "(%u, %u, %u)\n", width, height, format);
        DxCheckResult(result);
        context->captureWidth = width;
        context->captureHeight = height;
        context->captureFormat = format;
    }
    CD3d9Surface* back = nullptr;
    DxCheckResult(context->device->GetBackBuffer(0, 0, 0, &back));
    CD3d9Surface* resolve = nullptr;
    if (context->multisampleType != 0) {
        uint32_t result = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            result = context->device->CreateRenderTarget(width, height, format, 0, 0, 0, &resolve);
            if (!(result & 0x80000000u))
                break;
            resolve = nullptr;
            if (attempt == 0)
                context->device->EvictManagedResources();
        }
        if (resolve == nullptr)
            LogMsgA(2,
                    "Unable to create temp resolving surface for anti-aliased back buffer. (%u, "
                    "%u) %u 0x%08x",
                    width, height, format, result);
    }
    if (resolve != nullptr) {
        uint32_t result = context->device->StretchRect(back, nullptr, resolve, nullptr, 1);
        if (result & 0x80000000u) {
            LogMsgA(2, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", width, height,
                    format, result);
            resolve->Release();
            resolve = nullptr;
        }
    }
    uint32_t result =
        context->device->GetRenderTargetData(resolve ? resolve : back, context->capture);
    if (resolve != nullptr)
        resolve->Release();
    back->Release();
    if (result == D3D9_OK)
        return DDI_OK;
    if (result == D3D9_ERR_DEVICELOST)
        return DDI_ERR_LOST;
    return result == D3D9_ERR_NOTAVAILABLE ? DDI_ERR_FAILED : DDI_ERR_UNKNOWN;
}

// The overlay over the finished frame, so that captures show it too.
void DrawOverlay(DxContext* context) {
    if (context->overlay == nullptr)
        return;
    IDxShaderStateOverlay(context);
    IDxPerfOverlayDraw(context);
}

DdiResult Capture(DxContext* context, const DdiCommand* cmd) {
    NeedDevice(context);
    if (context->devLost)
        return DDI_ERR_LOST;
    IDxDeviceEndScene(context);
    DrawOverlay(context);
    auto callback = reinterpret_cast<DdiCaptureProc>(DdiGetPtr(cmd, 8));
    uint32_t destFormat = DdiGetU32(cmd, 16);
    uint32_t destDims[2] = {DdiGetU32(cmd, 20), DdiGetU32(cmd, 24)};
    void* dest = DdiGetPtr(cmd, 28);
    uint32_t sourceFormat = 0;
    uint32_t sourceDims[2] = {0, 0};
    CD3d9Surface* surface = nullptr;
    DdiResult answer;
    if (context->devRenderTarget != DDI_INVALID_ID) {
        answer = IDxTextureGetSurface(context, context->devRenderTarget, true, true, &sourceFormat,
                                      &sourceDims[0], &sourceDims[1], &surface);
        if (sourceDims[0] == 0 || sourceDims[1] == 0) {
            if (surface != nullptr)
                surface->Release();
            return answer;
        }
    } else {
        sourceDims[0] = context->backBufferDesc.width;
        sourceDims[1] = context->backBufferDesc.height;
        if (sourceDims[0] == 0 || sourceDims[1] == 0)
            return DDI_OK;
        sourceFormat = IDxDisplayPixelFormat(context->display.format);
        answer = ReadBackBuffer(context, sourceDims[0], sourceDims[1]);
        surface = context->capture;
        surface->AddRef();
    }
    // A failed read still calls back, so the caller's buffer is always written.
    D3d9LockedRect locked{};
    if (surface != nullptr && surface->LockRect(&locked, nullptr, D3D9_LOCK_READONLY) == D3D9_OK) {
        if (callback)
            callback(dest, destFormat, destDims, locked.bits, sourceFormat, sourceDims,
                     static_cast<uint32_t>(locked.pitch));
        DxCheckResult(surface->UnlockRect());
    } else if (callback) {
        callback(dest, destFormat, destDims, nullptr, sourceFormat, sourceDims, 0);
    }
    if (surface != nullptr)
        surface->Release();
    return answer;
}

void LimitFrameRate(DxContext* context) {
    if (context->minFrameMs == 0)
        return;
    DxFrameClock& clock = Clock();
    uint64_t now = clock.now();
    // Unsigned: a clock that went backwards gives a huge elapsed time and no sleep.
    uint64_t elapsed = (now - context->lastPresent) / 10000;
    if (elapsed < context->minFrameMs) {
        clock.sleep(static_cast<uint32_t>(context->minFrameMs - elapsed));
        // The frame ends after the sleep; storing the earlier reading would count the
        // sleep into the next frame and let every second frame through unlimited.
        now = clock.now();
    }
    context->lastPresent = now;
}

DdiResult Present(DxContext* context, const DdiCommand* cmd) {
    NeedDevice(context);
    if (context->devWindow == 0)
        return DDI_OK;
    IDxDeviceEndScene(context);
    const D3d9DisplayMode& mode = context->display;
    uint64_t bytes = uint64_t{mode.width} * mode.height * (IDxIs32Bit(mode.format) ? 4 : 2);
    for (CD3d9Surface* held : {context->backBuffer, context->depthSurface, context->privateDepth})
        if (held != nullptr)
            bytes += IDxSurfaceBytes(held->Desc());
    auto surfaceBytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
    AddCounter(GR_COUNTER_VIDMEM_RESOURCES, context->frameTextureBytes);
    AddCounter(GR_COUNTER_VIDMEM_TOTAL, context->frameTextureBytes + surfaceBytes);
    if (context->backBuffer != nullptr)
        context->backBuffer->Release();
    if (context->depthSurface != nullptr)
        context->depthSurface->Release();
    context->backBuffer = context->depthSurface = nullptr;
    if (!context->devLost)
        DrawOverlay(context);
    if (DdiGetU32(cmd, 8) == 0) {
        if (context->device->Present(nullptr, nullptr, 0, nullptr) == D3D9_ERR_DEVICELOST)
            context->devLost = 1;
        LimitFrameRate(context);
    }
    IDxBufferEndFrame(context);
    IDxTextureBudget(context, surfaceBytes);
    context->frame = context->frame == 0xFFFFFFFFu ? 1 : context->frame + 1;
    context->frameTextureBytes = 0;
    OsInputFrameEnd(context->devWindow);
    if (context->resetNeeded) {
        context->resetNeeded = 0;
        OsInputWindowMsg(context->devWindow, DX_MSG_RESET_NEEDED, 0, 0);
    }
    return DDI_OK;
}

DdiResult Overlay(DxContext* context, const DdiCommand* cmd) {
    NeedDevice(context);
    if (context->devLost)
        return DDI_ERR_LOST;
    uint32_t on = DdiGetU32(cmd, 8);
    if (on && context->overlay == nullptr)
        context->overlay = IDxPerfOverlayCreate(context->device);
    if (context->overlay != nullptr)
        IDxPerfOverlaySetVisible(context->overlay, on != 0);
    return DDI_OK;
}

} // namespace

uint32_t IDxDisplayPixelFormat(uint32_t d3dFormat) {
    switch (d3dFormat) {
    case D3D9_FMT_R8G8B8:
        return GR_FORMAT_RGB888;
    case D3D9_FMT_A8R8G8B8:
    case D3D9_FMT_X8R8G8B8:
        return GR_FORMAT_ARGB8888;
    case D3D9_FMT_R5G6B5:
        return GR_FORMAT_RGB565;
    case D3D9_FMT_X1R5G5B5:
    case D3D9_FMT_A1R5G5B5:
        return GR_FORMAT_ARGB1555;
    case D3D9_FMT_A4R4G4B4:
    case 30:
        return GR_FORMAT_ARGB4444;
    default:
        FATAL("No valid case for switch variable 'mode.Format'");
    }
}

void IDxFrameSetClock(const DxFrameClock* clock) {
    Clock() = clock ? *clock : DxFrameClock{ExeTimeGetFileTime, ExeSleep};
}

DdiResult IDxDeviceBeginScene(DxContext* context) {
    if (context->sceneOpen)
        return DDI_OK;
    if (context->devLost && !IDxDeviceApplyChanges(context, DX_CHANGE_RESET))
        return DDI_ERR_LOST;
    if (context->device == nullptr || context->device->BeginScene() != D3D9_OK)
        return DDI_ERR_LOST;
    context->sceneOpen = 1;
    return DDI_OK;
}

DdiResult IDxClipPlanesApply(DxContext* context, const float* matrix) {
    context->clipPlanes = context->planeCount;
    if (context->adapter.compatFlags & DX_COMPAT_PROJECT_CLIP)
        return DDI_OK;
    if (matrix == nullptr)
        context->clipFrustum = DDI_INVALID_ID;
    bool failed = false;
    for (uint32_t i = 0; i < context->clipPlanes; ++i) {
        const float* p = context->planes[i];
        float plane[4];
        for (int c = 0; c < 4; ++c)
            plane[c] = matrix ? p[0] * matrix[c] + p[1] * matrix[4 + c] + p[2] * matrix[8 + c] +
                                    p[3] * matrix[12 + c]
                              : p[c];
        failed |= (context->device->SetClipPlane(i, plane) & 0x80000000u) != 0;
    }
    failed |=
        (context->device->SetRenderState(D3D9_RS_CLIPPLANEENABLE, (1u << context->clipPlanes) - 1) &
         0x80000000u) != 0;
    return failed ? DDI_ERR_FAILED : DDI_OK;
}

void IDxClipPlanesSetFrustum(DxContext* context, const float* matrix, uint32_t frustumId) {
    ASSERTMSG(frustumId == DDI_INVALID_ID || matrix, "frustumId == DDI_INVALID_ID || matrix");
    context->clipFrustum = frustumId;
    IDxClipPlanesApply(context, matrix);
}

DdiResult IDxViewportApply(DxContext* context) {
    uint32_t width = context->backBufferDesc.width, height = context->backBufferDesc.height;
    if (context->devRenderTarget != DDI_INVALID_ID) {
        uint32_t w, h;
        if (IDxTextureGetSize(context, context->devRenderTarget, &w, &h)) {
            width = w;
            height = h;
        }
    }
    if (static_cast<int32_t>(width) < 0 || static_cast<int32_t>(height) < 0) {
        LogMsgA(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u",
                context->devRenderTarget, width, height, context->backBufferDesc.width,
                context->backBufferDesc.height);
        ASSERTMSG(static_cast<int32_t>(width) >= 0, "(int)width >= 0");
        ASSERTMSG(static_cast<int32_t>(height) >= 0, "(int)height >= 0");
    }
    const float* v = context->viewport;
    auto at = [](float fraction, uint32_t size) {
        return static_cast<int32_t>(std::lround(fraction * static_cast<float>(size)));
    };
    int32_t left = at(v[0], width), top = at(1 - v[3], height);
    int32_t right = at(v[2], width), bottom = at(1 - v[1], height);
    D3d9Viewport viewport = {static_cast<uint32_t>(left),
                             static_cast<uint32_t>(top),
                             static_cast<uint32_t>(right - left),
                             static_cast<uint32_t>(bottom - top),
                             0,
                             1};
    return context->device->SetViewport(&viewport) & 0x80000000u ? DDI_ERR_FAILED : DDI_OK;
}

void IDxCursorDestroy(DxContext* context) {
    if (context->cursor == 0)
        return;
    GdiWndDestroyCursor(context->cursor);
    context->cursor = 0;
    if (context->devWindow != 0)
        GdiWndSetClassCursor(context->devWindow, 0);
    GdiWndSetCursor(0);
}

void IDxCursorBuild(DxContext* context) {
    IDxCursorDestroy(context);
    uint32_t id = context->cursorTexture;
    if (id == DDI_INVALID_ID || IDxCore().textureBlt == nullptr)
        return;
    uint32_t dims[2] = {0, 0}, levels = 0, flags = 0;
    if (IDxCore().textureGetInfo)
        IDxCore().textureGetInfo(id, &dims, &levels, &flags);
    // The cursor is 32 x 32: a bigger level 0 would overrun the planes, so it is refused.
    if (dims[0] > CURSOR_SIDE || dims[1] > CURSOR_SIDE) {
        LogMsgA(2, "Cursor texture %u is %u x %u, larger than 32 x 32", id, dims[0], dims[1]);
        return;
    }
    bool bits32 = IDxIs32Bit(context->display.format);
    uint32_t bytesPerPixel = bits32 ? 4 : 2;
    uint32_t pitch = CURSOR_SIDE * bytesPerPixel;
    // Zero-filled, so a smaller texture leaves the rest transparent.
    std::vector<uint8_t> alpha(CURSOR_SIDE * CURSOR_SIDE, 0);
    std::vector<uint8_t> colour(CURSOR_SIDE * pitch, 0);
    IDxCore().textureBlt(id, alpha.data(), GR_FORMAT_A8, CURSOR_SIDE, 0);
    IDxCore().textureBlt(id, colour.data(), bits32 ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB565, pitch,
                         0);
    GdiCursorImage image{};
    image.width = image.height = CURSOR_SIDE;
    image.hotX = static_cast<int32_t>(context->cursorHotX);
    image.hotY = static_cast<int32_t>(context->cursorHotY);
    image.bitsPerPixel = bits32 ? 32 : 16;
    image.mask.assign(CURSOR_SIDE * CURSOR_SIDE / 8, 0);
    for (uint32_t i = 0; i < CURSOR_SIDE * CURSOR_SIDE; ++i) {
        if (alpha[i] >= 128)
            continue;
        std::fill_n(colour.begin() + i * bytesPerPixel, bytesPerPixel, 0);
        image.mask[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    image.colour = std::move(colour);
    context->cursor = GdiWndCreateCursor(image);
    GdiWndSetCursor(context->cursor);
    if (context->devWindow != 0)
        GdiWndSetClassCursor(context->devWindow, context->cursor);
}

DdiResult IDxFrameCommand(DxContext* context, const DdiCommand* cmd) {
    switch (DdiGetType(cmd)) {
    case DDI_CMD_CLEAR:
        return Clear(context, cmd);
    case DDI_CMD_CLIP_PLANES:
        return ClipPlanes(context, cmd);
    case DDI_CMD_COPY_BACK_BUFFER:
        return CopyBackBuffer(context, cmd);
    case DDI_CMD_CURSOR:
        return Cursor(context, cmd);
    case DDI_CMD_HAZE:
        return Haze(context, cmd);
    case DDI_CMD_HAZE_SECONDARY:
        return SecondHaze(context, cmd);
    case DDI_CMD_PERF_OVERLAY:
        return Overlay(context, cmd);
    case DDI_CMD_PRESENT:
        return Present(context, cmd);
    case DDI_CMD_CAPTURE:
        return Capture(context, cmd);
    case DDI_CMD_RENDER_TARGET:
        return RenderTarget(context, cmd);
    case DDI_CMD_VIEWPORT:
        return Viewport(context, cmd);
    default:
        FATAL("No valid case for switch variable 'cmd.type'");
    }
}
