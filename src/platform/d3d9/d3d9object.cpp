// The Direct3D object: what the profile's adapters offer, and device creation.
#include <cstdio>
#include <cstring>

#include "platform/d3d9/d3d9int.h"

namespace {

const D3d9AdapterProfile* Adapter(uint32_t adapter) {
    const D3d9Profile& profile = D3d9GetProfile();
    return adapter < profile.adapters.size() ? &profile.adapters[adapter] : nullptr;
}

bool IsBackBufferFormat(uint32_t format) {
    return format == D3D9_FMT_X8R8G8B8 || format == D3D9_FMT_R5G6B5;
}

} // namespace

uint32_t CD3d9::GetAdapterCount() {
    return static_cast<uint32_t>(D3d9GetProfile().adapters.size());
}

uint32_t CD3d9::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3d9AdapterIdentifier* id) {
    ID3d9Trace("GetAdapterIdentifier(%u, %u)", adapter, flags);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_GET_ADAPTER_IDENTIFIER))
        return fault;
    const D3d9AdapterProfile* a = Adapter(adapter);
    if (a == nullptr || id == nullptr)
        return D3D9_ERR_INVALIDCALL;
    memset(id, 0, sizeof *id);
    snprintf(id->driver, sizeof id->driver, "%s", a->driver.c_str());
    snprintf(id->description, sizeof id->description, "%s", a->description.c_str());
    snprintf(id->deviceName, sizeof id->deviceName, "\\\\.\\DISPLAY%u", adapter + 1);
    id->driverVersion = a->driverVersion;
    id->vendorId = a->vendorId;
    id->deviceId = a->deviceId;
    return D3D9_OK;
}

uint32_t CD3d9::GetAdapterModeCount(uint32_t adapter, uint32_t format) {
    const D3d9AdapterProfile* a = Adapter(adapter);
    if (a == nullptr || format != D3D9_FMT_X8R8G8B8)
        return 0;
    return static_cast<uint32_t>(a->modes.size());
}

uint32_t CD3d9::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                                 D3d9DisplayMode* out) {
    ID3d9Trace("EnumAdapterModes(%u, %u, %u)", adapter, format, mode);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_ENUM_ADAPTER_MODES))
        return fault;
    if (out == nullptr || mode >= GetAdapterModeCount(adapter, format))
        return D3D9_ERR_INVALIDCALL;
    *out = Adapter(adapter)->modes[mode];
    return D3D9_OK;
}

uint32_t CD3d9::GetAdapterDisplayMode(uint32_t adapter, D3d9DisplayMode* out) {
    const D3d9AdapterProfile* a = Adapter(adapter);
    if (a == nullptr || out == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *out = a->modes.empty() ? D3d9DisplayMode{1024, 768, 60, D3D9_FMT_X8R8G8B8} : a->modes[0];
    return D3D9_OK;
}

uint32_t CD3d9::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, D3d9Caps* caps) {
    ID3d9Trace("GetDeviceCaps(%u, %u)", adapter, deviceType);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_GET_DEVICE_CAPS))
        return fault;
    const D3d9AdapterProfile* a = Adapter(adapter);
    if (a == nullptr || caps == nullptr || !a->capsReadable)
        return D3D9_ERR_INVALIDCALL;
    if (deviceType != D3D9_DEVTYPE_HAL)
        return D3D9_ERR_NOTAVAILABLE;
    *caps = a->caps;
    caps->adapterOrdinal = adapter;
    return D3D9_OK;
}

uint32_t CD3d9::CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat,
                                uint32_t backBufferFormat, uint32_t windowed) {
    (void)windowed;
    if (Adapter(adapter) == nullptr)
        return D3D9_ERR_INVALIDCALL;
    if (deviceType != D3D9_DEVTYPE_HAL || displayFormat != D3D9_FMT_X8R8G8B8 ||
        !IsBackBufferFormat(backBufferFormat))
        return D3D9_ERR_NOTAVAILABLE;
    return D3D9_OK;
}

uint32_t CD3d9::CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                  uint32_t usage, uint32_t resourceType, uint32_t format) {
    ID3d9Trace("CheckDeviceFormat(%u, %u, %u, 0x%x, %u, 0x%x)", adapter, deviceType, adapterFormat,
               usage, resourceType, format);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_CHECK_DEVICE_FORMAT))
        return fault;
    if (Adapter(adapter) == nullptr)
        return D3D9_ERR_INVALIDCALL;
    if (deviceType != D3D9_DEVTYPE_HAL || adapterFormat != D3D9_FMT_X8R8G8B8)
        return D3D9_ERR_NOTAVAILABLE;
    if (usage & D3D9_USAGE_DEPTHSTENCIL)
        return ID3d9IsDepthFormat(format) && resourceType == D3D9_RTYPE_SURFACE
                   ? D3D9_OK
                   : D3D9_ERR_NOTAVAILABLE;
    if (usage & D3D9_USAGE_RENDERTARGET)
        return ID3d9IsRenderTargetFormat(format) ? D3D9_OK : D3D9_ERR_NOTAVAILABLE;
    bool texture = resourceType == D3D9_RTYPE_TEXTURE || resourceType == D3D9_RTYPE_CUBETEXTURE ||
                   resourceType == D3D9_RTYPE_SURFACE;
    return texture && ID3d9IsTextureFormat(format) ? D3D9_OK : D3D9_ERR_NOTAVAILABLE;
}

uint32_t CD3d9::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format,
                                           uint32_t windowed, uint32_t type, uint32_t* qualities) {
    (void)windowed;
    const D3d9AdapterProfile* a = Adapter(adapter);
    if (a == nullptr || type > 16)
        return D3D9_ERR_INVALIDCALL;
    if (qualities != nullptr)
        *qualities = 0;
    if (deviceType != D3D9_DEVTYPE_HAL || !IsBackBufferFormat(format))
        return D3D9_ERR_NOTAVAILABLE;
    if (type == 0) {
        if (qualities != nullptr)
            *qualities = 1;
        return D3D9_OK;
    }
    if (type == D3D9_MULTISAMPLE_NONMASKABLE) {
        if (a->nonMaskableQualities == 0)
            return D3D9_ERR_NOTAVAILABLE;
        if (qualities != nullptr)
            *qualities = a->nonMaskableQualities;
        return D3D9_OK;
    }
    if ((a->multisampleTypes & (1u << type)) == 0)
        return D3D9_ERR_NOTAVAILABLE;
    if (qualities != nullptr)
        *qualities = 1;
    return D3D9_OK;
}

uint32_t CD3d9::CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType,
                                       uint32_t adapterFormat, uint32_t renderTargetFormat,
                                       uint32_t depthFormat) {
    if (Adapter(adapter) == nullptr)
        return D3D9_ERR_INVALIDCALL;
    if (deviceType != D3D9_DEVTYPE_HAL || adapterFormat != D3D9_FMT_X8R8G8B8 ||
        !ID3d9IsRenderTargetFormat(renderTargetFormat) || !ID3d9IsDepthFormat(depthFormat))
        return D3D9_ERR_NOTAVAILABLE;
    return D3D9_OK;
}

uint32_t CD3d9::CreateDevice(uint32_t adapter, uint32_t deviceType, uint32_t focusWindow,
                             uint32_t behaviour, D3d9PresentParameters* params,
                             CD3d9Device** device) {
    ID3d9Trace("CreateDevice(%u, %u, %u, 0x%x)", adapter, deviceType, focusWindow, behaviour);
    if (device == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *device = nullptr;
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_CREATE_DEVICE))
        return fault;
    if (Adapter(adapter) == nullptr || params == nullptr)
        return D3D9_ERR_INVALIDCALL;
    if (deviceType != D3D9_DEVTYPE_HAL)
        return D3D9_ERR_NOTAVAILABLE;
    uint32_t processing =
        behaviour & (D3D9_CREATE_SOFTWARE_VERTEXPROCESSING | D3D9_CREATE_HARDWARE_VERTEXPROCESSING);
    if (processing == 0 || processing == (D3D9_CREATE_SOFTWARE_VERTEXPROCESSING |
                                          D3D9_CREATE_HARDWARE_VERTEXPROCESSING)) {
        ID3d9Log("CreateDevice: behaviour 0x%x names no single vertex processing", behaviour);
        return D3D9_ERR_INVALIDCALL;
    }
    CD3d9Device* made = new CD3d9Device(this, adapter);
    if (uint32_t result = made->CreateSwapChain(*params)) {
        made->Release();
        return result;
    }
    *params = made->m_params;
    *device = made;
    return D3D9_OK;
}
