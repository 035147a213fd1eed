#include "engine/gr/dx9/dx9device.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/ime/imeapi.h"
#include "base/os/win32/osinput.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/dx9overlay.h"
#include "engine/gr/dx9/dx9state.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osime.h"

namespace {

struct LifeCycle {
    uint32_t shownWindows = 0;
    bool updating = false;
    bool reported = false;
};

LifeCycle& TheLifeCycle() {
    static LifeCycle s;
    return s;
}

uint32_t CoreMode(const DxContext* context) {
    uint32_t mode = context->devMode;
    if (IDxCore().deviceGetMode)
        IDxCore().deviceGetMode(context->deviceId, &mode);
    return mode;
}

void SetCoreMode(const DxContext* context, uint32_t mode) {
    if (IDxCore().deviceSetMode)
        IDxCore().deviceSetMode(context->deviceId, mode, 0);
}

void ReleaseSurface(CD3d9Surface** surface) {
    if (*surface != nullptr)
        (*surface)->Release();
    *surface = nullptr;
}

// The crash report learns the chip once per process, after the first device exists.
void AddReport(const DxContext* context) {
    LifeCycle& s = TheLifeCycle();
    if (s.reported)
        return;
    s.reported = true;
    D3d9AdapterIdentifier id{};
    DxCheckResult(DxGetDirect3D()->GetAdapterIdentifier(context->adapter.ordinal, 0, &id));
    char text[1024];
    uint64_t v = id.driverVersion;
    snprintf(text, sizeof text,
             "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
             "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
             id.vendorId, id.deviceId, unsigned(v >> 48), unsigned((v >> 32) & 0xFFFF),
             unsigned((v >> 16) & 0xFFFF), unsigned(v & 0xFFFF), id.description,
             context->adapter.compatFlags, IDxDeviceReportMegabytes(context->adapter.videoMemory));
    ErrAddReportSection("DirectX Device Info", text);
}

// One CreateDevice call; structured exceptions do not exist here, failures come as results.
uint32_t Create(DxContext* context, uint32_t behaviour, D3d9PresentParameters params) {
    const DxAdapterRecord& a = context->adapter;
    CD3d9Device* device = nullptr;
    uint32_t result = DxGetDirect3D()->CreateDevice(a.ordinal, a.deviceType, context->devWindow,
                                                    behaviour, &params, &device);
    if (result & 0x80000000u)
        return result;
    context->device = device;
    for (uint32_t mode = 0; mode < DX_MODES; ++mode) {
        IDxDevicePublish(context, mode, DX_METRIC_VIDEO_MEMORY, a.videoMemory);
        IDxDevicePublish(context, mode, DX_METRIC_LEVEL1, a.recommendedLevel1);
        IDxDevicePublish(context, mode, DX_METRIC_LEVEL2, a.recommendedLevel2);
        IDxDevicePublish(context, mode, DX_METRIC_DEVICE_ID, a.deviceId);
        IDxDevicePublish(context, mode, DX_METRIC_VENDOR_ID, a.vendorId);
    }
    AddReport(context);
    return D3D9_OK;
}

// Tries the behaviours of one depth attempt; true when a device exists.
bool CreateAttempt(DxContext* context, const D3d9PresentParameters& params) {
    const DxAdapterRecord& a = context->adapter;
    context->softwareVp =
        (a.compatFlags & DX_COMPAT_SOFTWARE_VP) != 0 || (a.caps & GR_CAPS_VERTEX_PROGRAMS) == 0;
    uint32_t behaviour = context->softwareVp ? D3D9_CREATE_SOFTWARE_VERTEXPROCESSING
                                             : D3D9_CREATE_HARDWARE_VERTEXPROCESSING;
    if (a.deviceType == D3D9_DEVTYPE_HAL) {
        if (Create(context, behaviour | D3D9_CREATE_PUREDEVICE, params) == D3D9_OK)
            return true;
        if (Create(context, behaviour, params) == D3D9_OK)
            return true;
    }
    if (Create(context, D3D9_CREATE_SOFTWARE_VERTEXPROCESSING, params) != D3D9_OK)
        return false;
    context->softwareVp = 1;
    return true;
}

bool DialogBoxModeWanted(const DxContext* context) {
    uint32_t version = OsImeGetVersion();
    bool old = (version & 0x80000000u) != 0 || (version & 0xFF) <= 5;
    uint32_t value = 0;
    return old && IDxDeviceGetMetric(context, DX_METRIC_DIALOG_MODE, &value) && value != 0;
}

D3d9PresentParameters PresentParameters(DxContext* context, uint32_t mode, bool dialogBoxMode) {
    bool full = mode == GR_MODE_FULLSCREEN;
    bool bits32 = IDxIs32Bit(context->desktop.format);
    D3d9PresentParameters p{};
    p.backBufferFormat = context->desktop.format;
    if (full) {
        uint32_t depth = bits32 ? 32 : 16;
        IDxDeviceGetMetric(context, DX_METRIC_DEPTH, &depth);
        depth = depth > 16 ? 32 : 16;
        IDxDevicePublish(context, mode, DX_METRIC_DEPTH, depth);
        IDxDeviceGetMetric(context, DX_METRIC_REFRESH, &p.fullScreenRefreshRate);
        p.backBufferFormat = depth == 32 ? D3D9_FMT_X8R8G8B8 : D3D9_FMT_R5G6B5;
    }
    uint32_t vsync = 0;
    if (IDxDeviceGetMetric(context, DX_METRIC_VSYNC, &vsync))
        p.presentationInterval =
            vsync != 0 ? D3D9_PRESENT_INTERVAL_ONE : D3D9_PRESENT_INTERVAL_IMMEDIATE;
    uint32_t level = 0;
    if ((context->adapter.compatFlags & DX_COMPAT_NO_MULTISAMPLE) == 0 &&
        IDxDeviceGetMetric(context, DX_METRIC_ANTIALIAS, &level) && level != 0)
        IDxDeviceMultisample(context->adapter, level, &p.multiSampleType, &p.multiSampleQuality);
    int32_t width = context->client.right - context->client.left;
    int32_t height = context->client.bottom - context->client.top;
    p.backBufferWidth = width < 1 ? 1 : uint32_t(width);
    p.backBufferHeight = height < 1 ? 1 : uint32_t(height);
    p.swapEffect = D3D9_SWAPEFFECT_DISCARD;
    p.deviceWindow = context->devWindow;
    p.windowed = full ? 0 : 1;
    p.enableAutoDepthStencil = 1;
    p.flags = dialogBoxMode ? D3D9_PRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    if (!full)
        p.fullScreenRefreshRate = 0;
    return p;
}

// What a new or reset device needs before the first frame.
void Prepare(DxContext* context, uint32_t mode, bool dialogBoxMode) {
    CD3d9Device* device = context->device;
    if (mode == GR_MODE_FULLSCREEN)
        device->SetDialogBoxMode(dialogBoxMode);
    DxCheckResult(device->GetDisplayMode(0, &context->display));
    context->budget = context->adapter.videoMemory;
    device->SetRenderState(D3D9_RS_NORMALIZENORMALS,
                           (context->adapter.caps & GR_CAPS_HW_TRANSFORM) != 0);
    device->SetRenderState(D3D9_RS_DITHERENABLE, !IDxIs32Bit(context->desktop.format));
    device->SetRenderState(D3D9_RS_LOCALVIEWER, 0);
    float material[17] = {1, 1, 1, 1, 1, 1, 1, 1};
    device->SetMaterial(material);
    context->selected = {};
    IDxShaderStateReset(context);
    IDxDrawResetState(context);
    IDxTextureRestore(context);
    for (CD3d9Surface*& spare : context->spare)
        device->CreateOffscreenPlainSurface(16, 16, D3D9_FMT_A8R8G8B8, D3D9_POOL_DEFAULT, &spare);
    IDxDeviceSetGamma(context);
    uint32_t caps = context->adapter.caps | (context->stencil ? GR_CAPS_STENCIL : 0);
    IDxDevicePublish(context, CoreMode(context), DX_METRIC_CAPS, caps);
}

// Back-buffer description into the context and metrics 10 and 11; zero without a device.
void ReadBackBuffer(DxContext* context, uint32_t mode) {
    context->backBufferDesc = {};
    if (context->device == nullptr)
        return;
    CD3d9Surface* back = nullptr;
    if (context->device->GetBackBuffer(0, 0, 0, &back) == D3D9_OK) {
        back->GetDesc(&context->backBufferDesc);
        back->Release();
    }
    IDxDevicePublish(context, mode, DX_METRIC_WIDTH, context->backBufferDesc.width);
    IDxDevicePublish(context, mode, DX_METRIC_HEIGHT, context->backBufferDesc.height);
}

} // namespace

uint32_t IDxDeviceReportMegabytes(uint32_t videoMemory) {
    return static_cast<uint32_t>((uint64_t{videoMemory} + 0x80000) >> 20);
}

void IDxDeviceMultisample(const DxAdapterRecord& adapter, uint32_t level, uint32_t* type,
                          uint32_t* quality) {
    static constexpr uint32_t TYPES[5] = {0, 2, 3, 4, 8};
    if (level > 4)
        level = 4; // the tables have five entries; a stored preference may say more
    if (adapter.qualityTable != nullptr) {
        *type = D3D9_MULTISAMPLE_NONMASKABLE;
        *quality = adapter.qualityTable[level];
        return;
    }
    *type = TYPES[level];
    *quality = 0;
}

uint32_t IDxDeviceGetMetric(const DxContext* context, uint32_t metric, uint32_t* value) {
    if (IDxCore().deviceGetMetric == nullptr)
        return 0;
    return IDxCore().deviceGetMetric(context->deviceId, metric, value);
}

void IDxDevicePublish(const DxContext* context, uint32_t mode, uint32_t metric, uint32_t value) {
    if (IDxCore().deviceSetModeMetric)
        IDxCore().deviceSetModeMetric(context->deviceId, mode, metric, value, 0);
}

uint32_t IDxDeviceShownWindows() {
    return TheLifeCycle().shownWindows;
}

void IDxDeviceShownWindowGone(DxContext* context) {
    LifeCycle& s = TheLifeCycle();
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    if (s.shownWindows != 0)
        --s.shownWindows;
    context->devMode = GR_MODE_HIDDEN;
    if (s.shownWindows == 0) {
        GdiWndSetPriorityClass(NORMAL_PRIORITY_CLASS);
        OsWinPostQuitMessage(0);
    }
}

bool IDxDeviceUpdating() {
    return TheLifeCycle().updating;
}

DdiResult IDxDeviceCreateContext(DxContext* context, uint32_t adapter) {
    context->devMode = GR_MODE_HIDDEN;
    context->clipFrustum = DDI_INVALID_ID;
    context->cursorTexture = DDI_INVALID_ID;
    context->devRenderTarget = DDI_INVALID_ID;
    if (!DxBind())
        return DDI_ERR_NO_DIRECT3D;
    if (!IDxAdapterGetRecord(adapter, &context->adapter) || !IDxWindowCreate(context))
        return DDI_ERR_NO_DEVICE;
    ++TheLifeCycle().shownWindows;
    context->viewport[0] = context->viewport[1] = 0;
    context->viewport[2] = context->viewport[3] = 1;
    context->frame = 1;
    context->devMode = GR_MODE_WINDOWED;
    context->shaderQuality = 3;
    if (context->adapter.caps & GR_CAPS_VERTEX_PROGRAMS)
        context->skinningLimit = (context->adapter.vsConstants - 53) / 3;
    context->shader.boneCount = context->skinningLimit;
    return DDI_OK;
}

DdiResult IDxDeviceDestroyContext(DxContext* context) {
    LifeCycle& s = TheLifeCycle();
    ASSERTMSG(!s.updating, "!s_updating");
    s.updating = true;
    IDxDeviceReleaseResources(context, true);
    IDxDeviceReleaseSurfaces(context, true);
    if (context->devWindow != 0) {
        GdiWndDestroy(context->devWindow);
        ASSERTMSG(context->devWindow == 0, "!context->devWindow");
    } else {
        ASSERTMSG(context->devMode == GR_MODE_HIDDEN, "context->devMode == GR_MODE_HIDDEN");
    }
    s.updating = false;
    DxUnbind();
    return DDI_OK;
}

DdiResult IDxDeviceApplyCommand(DxContext* context, uint32_t changes) {
    if (DxGetDirect3D() == nullptr)
        FATAL("d3d");
    if (context->devWindow == 0)
        return DDI_OK;
    return IDxDeviceApplyChanges(context, changes) ? DDI_OK : DDI_ERR_CHANGE_FAILED;
}

uint32_t IDxDeviceApplyChanges(DxContext* context, uint32_t b) {
    LifeCycle& s = TheLifeCycle();
    if (context->devWindow == 0)
        return 0;
    b |= context->pendingChanges;
    context->pendingChanges = 0;
    IDxDeviceEndScene(context);
    ASSERTMSG(!s.updating, "!s_updating");
    s.updating = true;
    if (context->devMode != GR_MODE_HIDDEN && s.shownWindows != 0)
        --s.shownWindows;
    uint32_t mode = CoreMode(context);
    if ((context->adapter.compatFlags & DX_COMPAT_WINDOWED_AS_FULLSCREEN) &&
        mode == GR_MODE_WINDOWED)
        mode = GR_MODE_FULLSCREEN;
    SetCoreMode(context, mode);
    context->devMode = mode;
    if (mode != GR_MODE_HIDDEN)
        ++s.shownWindows;
    if (mode == GR_MODE_WINDOWED || (b & 0x880))
        IDxDeviceRefreshDesktop(context);
    if (b & 0x1000)
        IDxShaderReleaseAll(&context->shader);
    if (b & 0x10000) {
        const char* title =
            IDxCore().deviceGetTitle ? IDxCore().deviceGetTitle(context->deviceId) : "Untitled";
        GdiWndSetTitle(context->devWindow, title ? title : "Untitled");
    }
    if (b & 0x10) {
        uint32_t cap = 0;
        context->minFrameMs =
            IDxDeviceGetMetric(context, DX_METRIC_FRAME_CAP, &cap) && cap != 0 ? 1000 / cap : 0;
    }
    if ((b & 0x2b8d) && !GdiWndIsMinimized(context->devWindow)) {
        IDxWindowRestyle(context);
        IDxWindowPlace(context, b);
        uint32_t good = IDxDeviceReset(context);
        ReadBackBuffer(context, mode);
        if (!good) {
            ASSERTMSG(context->devLost, "context->devLost");
            s.updating = false;
            return 0;
        }
        IDxWindowMove(context);
        GdiWndShow(context->devWindow, mode != GR_MODE_HIDDEN);
    } else {
        if (b & 0x400) {
            IDxWindowPlace(context, b);
            IDxWindowMove(context);
        }
        if ((b & 0x1000) && context->device != nullptr)
            IDxShaderStateReset(context);
    }
    if (!context->devLost && context->device != nullptr) {
        if (b & 0x2082)
            IDxClipPlanesApply(context, nullptr);
        if (b & 0x2080)
            IDxCursorBuild(context);
        if (b & 0x20a0)
            IDxDeviceSetGamma(context);
        if (b & 0x42080)
            IDxViewportApply(context);
    }
    if (b & 0x24000) {
        uint32_t trilinear = 0;
        context->trilinear = IDxDeviceGetMetric(context, DX_METRIC_TRILINEAR, &trilinear) &&
                             trilinear != 0 && (context->adapter.caps & GR_CAPS_MIP_LINEAR);
        IDxShaderReleaseAll(&context->shader);
        if (context->device != nullptr)
            IDxShaderStateReset(context);
    }
    if (b & 0x1000) {
        context->shaderQuality = 3;
        IDxDeviceGetMetric(context, DX_METRIC_SHADER_QUALITY, &context->shaderQuality);
    }
    if (b & 0x8000) {
        uint32_t detail = 0;
        IDxDeviceGetMetric(context, DX_METRIC_DETAIL, &detail);
        IDxTextureSetReduction(context, detail);
    }
    s.updating = false;
    return 1;
}

uint32_t IDxDeviceReset(DxContext* context) {
    IDxDeviceReleaseResources(context, false);
    ASSERTMSG(DxGetDirect3D() != nullptr, "d3d");
    uint32_t mode = context->devMode;
    bool full = mode == GR_MODE_FULLSCREEN;
    bool dialogBoxMode = DialogBoxModeWanted(context);
    // Full screen leaves no room for the system's candidate windows: the game draws them.
    ImeInputSetFullScreen(full);
    D3d9PresentParameters params = PresentParameters(context, mode, dialogBoxMode);
    context->multisampleType = params.multiSampleType;
    context->multisampleQuality = params.multiSampleQuality;
    int first = full || !(context->adapter.compatFlags & DX_COMPAT_WINDOWED_D16) ? 1 : 0;
    bool reset = context->device != nullptr;
    int attempt = first;
    if (reset) {
        IDxDeviceReleaseSurfaces(context, false);
        for (; attempt >= 0; --attempt) {
            params.autoDepthStencilFormat = attempt == 1 ? D3D9_FMT_D24S8 : D3D9_FMT_D16;
            context->device->TestCooperativeLevel();
            D3d9PresentParameters tried = params;
            if (!(context->device->Reset(&tried) & 0x80000000u))
                break;
        }
    } else {
        for (; attempt >= 0; --attempt) {
            params.autoDepthStencilFormat = attempt == 1 ? D3D9_FMT_D24S8 : D3D9_FMT_D16;
            if (CreateAttempt(context, params))
                break;
        }
    }
    if (attempt < 0) {
        context->devLost = 1;
        return 0;
    }
    context->stencil = attempt == 1;
    context->devLost = 0;
    context->depthFormat = params.autoDepthStencilFormat;
    Prepare(context, mode, dialogBoxMode);
    if (reset) {
        OsInputWindowMsg(context->devWindow, DX_MSG_DEVICE_RESET, 0, 0);
        if (IDxCore().deviceResetNotice)
            IDxCore().deviceResetNotice(context->deviceId);
    }
    return 1;
}

DdiResult IDxDeviceResetCommand(DxContext* context) {
    ASSERTMSG(context->device != nullptr, "context->device");
    IDxDeviceEndScene(context);
    if (!context->devLost && !(context->adapter.compatFlags & DX_COMPAT_NO_RESET_COMMAND))
        IDxDeviceReset(context);
    return DDI_OK;
}

void IDxDeviceReleaseResources(DxContext* context, bool destroy) {
    IDxCursorDestroy(context);
    if (destroy) {
        IDxShaderReleaseAll(&context->shader);
        IDxPerfOverlayDestroy(context->overlay);
        context->overlay = nullptr;
    }
    IDxFvfReleaseAll(&context->fvfCache);
    IDxBufferTearDown(context);
    IDxTextureReleaseAll(context, destroy);
    ReleaseSurface(&context->privateDepth);
    context->privateDepthWidth = context->privateDepthHeight = 0;
    for (CD3d9Surface*& spare : context->spare)
        ReleaseSurface(&spare);
}

void IDxDeviceReleaseSurfaces(DxContext* context, bool releaseDevice) {
    ReleaseSurface(&context->backBuffer);
    ReleaseSurface(&context->depthSurface);
    ReleaseSurface(&context->capture);
    if (releaseDevice && context->device != nullptr) {
        context->device->Release();
        context->device = nullptr;
    }
}

void IDxDeviceEndScene(DxContext* context) {
    if (!context->sceneOpen)
        return;
    context->sceneOpen = 0;
    if (context->device != nullptr)
        context->device->EndScene();
}

void IDxDeviceRefreshDesktop(DxContext* context) {
    uint32_t result =
        DxGetDirect3D()->GetAdapterDisplayMode(context->adapter.ordinal, &context->desktop);
    if (result == D3D9_ERR_DEVICELOST)
        context->desktop = {1024, 768, 0, D3D9_FMT_X8R8G8B8};
    else
        DxCheckResult(result);
    GdiWndGetWorkArea(&context->workArea);
    IDxDevicePublish(context, CoreMode(context), DX_METRIC_DESKTOP_REFRESH,
                     context->desktop.refreshRate);
}

void IDxDeviceSetGamma(DxContext* context) {
    uint32_t metric = 0;
    if (!(context->adapter.caps & GR_CAPS_GAMMA) ||
        !IDxDeviceGetMetric(context, DX_METRIC_GAMMA, &metric) || context->device == nullptr)
        return;
    double g = metric == 0 ? 1.0 : metric / 65536.0;
    D3d9GammaRamp current, ramp;
    context->device->GetGammaRamp(0, &current);
    for (int i = 0; i < 256; ++i) {
        auto v = static_cast<uint16_t>(std::floor(std::pow(i / 255.0, 1.0 / g) * 65535.0));
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = v;
    }
    // An identical ramp would not reach the display on some drivers: make it differ.
    if (memcmp(&ramp, &current, sizeof ramp) == 0) {
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(0, 0, &ramp);
}

DdiResult IDxDeviceDisableCaps(DxContext* context, uint32_t bits) {
    ASSERTMSG(bits & 0xC08000, "cmd.disabledDevCaps & allowDisable");
    if (bits & GR_CAPS_VERTEX_PROGRAMS)
        bits |= 0x400000;
    context->adapter.caps &= ~bits;
    uint32_t caps = context->adapter.caps | (context->stencil ? GR_CAPS_STENCIL : 0);
    IDxDevicePublish(context, CoreMode(context), DX_METRIC_CAPS, caps);
    return DDI_OK;
}

DdiResult IDxDeviceDescribe(DxContext* context, const DdiCommand* cmd) {
    if (auto* flag = static_cast<uint32_t*>(DdiGetPtr(cmd, 8)))
        *flag = (context->adapter.compatFlags & DX_COMPAT_DESCRIBE_ZERO) ? 0 : 1;
    uint32_t capacity = DdiGetU32(cmd, 16);
    auto* text = static_cast<char16_t*>(DdiGetPtr(cmd, 20));
    if (text == nullptr || capacity == 0)
        return DDI_OK;
    uint32_t n = 0;
    for (; n + 1 < capacity && n < 32 && context->adapter.vendorName[n] != 0; ++n)
        text[n] = context->adapter.vendorName[n];
    text[n] = 0;
    return DDI_OK;
}

DdiResult IDxDeviceGetWindow(DxContext* context, const DdiCommand* cmd) {
    if (DxGetDirect3D() == nullptr)
        FATAL("d3d");
    if (auto* out = static_cast<void**>(DdiGetPtr(cmd, 8)))
        *out = reinterpret_cast<void*>(static_cast<uintptr_t>(context->devWindow));
    return DDI_OK;
}
