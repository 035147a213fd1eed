// The device: swap chain, lost-device cycle, resource creation within the video memory,
// scenes, clears and the copies between surfaces.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/d3d9int.h"
#include "platform/d3d9/d3d9vs.h"

namespace {

// The limit holds for a single resource in any pool, and exactly 1 GiB still passes because
// Reserve rejects only what is greater.
constexpr uint64_t MAX_RESOURCE_BYTES = 1ull << 30; // a larger allocation answers out of memory
// Textures and buffers refuse any usage bit outside this mask. Depth-stencil usage is not in it,
// so depth surfaces come from CreateDepthStencilSurface or the swap chain, not from a texture.
constexpr uint32_t RESOURCE_USAGES = D3D9_USAGE_RENDERTARGET | D3D9_USAGE_WRITEONLY |
                                     D3D9_USAGE_DYNAMIC | D3D9_USAGE_SOFTWAREPROCESSING;

// Length of the full mip chain, counted by halving the longer side down to 1. For 256x64 the sides
// run 256, 128, 64, 32, 16, 8, 4, 2, 1, which gives 9 levels.
uint32_t MaxLevels(uint32_t width, uint32_t height) {
    uint32_t side = std::max(width, height), levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

// Clears the caller's pointer after the release, so calling it again on the same member does
// nothing.
template <typename T> void ReleaseRef(T*& object) {
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

} // namespace

// Holds a reference on the parent object for the whole life of the device; the destructor gives it
// back last. No surfaces exist until CreateSwapChain has succeeded.
CD3d9Device::CD3d9Device(CD3d9* d3d, uint32_t adapter) : m_d3d(d3d), m_adapter(adapter) {
    m_d3d->AddRef();
    // Identity gamma ramp. Multiplying by 257 spreads 0..255 over the full 16 bits: 128 becomes
    // 32896 and 255 becomes 65535.
    for (uint32_t i = 0; i < 256; ++i)
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = static_cast<uint16_t>(i * 257);
    StartFrame(false);
}

CD3d9Device::~CD3d9Device() {
    const D3d9StillCounts counts = D3d9GetStillCounts(this);
    if (counts.checked != 0)
        ID3d9Log("still frames: %llu checked, %llu differed",
                 static_cast<unsigned long long>(counts.checked),
                 static_cast<unsigned long long>(counts.differed));
    if (counts.unseen != 0)
        ID3d9Log("unseen frames: %llu presents left the screen undrawn",
                 static_cast<unsigned long long>(counts.unseen));
    // Recorded work goes first because it still refers to the swap chain. The bindings follow,
    // then the surfaces they may point at, and the parent last.
    DropRecorded();
    ReleaseBindings();
    ReleaseSwapChain();
    m_d3d->Release();
}

// The slots are cleared without a Release because they own nothing: SetRenderTarget and
// SetDepthStencilSurface store bare pointers. The references on the swap chain's surfaces are held
// apart, in m_backBuffer and m_autoDepth.
void CD3d9Device::ReleaseBindings() {
    for (CD3d9Texture*& texture : m_textures)
        texture = nullptr;
    m_stream = nullptr;
    m_indices = nullptr;
    m_renderTarget = nullptr;
    m_depthStencil = nullptr;
    m_vertexShader = nullptr;
    m_declaration = nullptr;
}

// Clears every slot that points at the resource, since a bare pointer would dangle once the object
// is gone. The texture loop runs to the end because one texture can be bound to several stages at
// once.
void CD3d9Device::Unbind(const CD3d9Resource* resource) {
    for (CD3d9Texture*& texture : m_textures)
        if (texture == resource)
            texture = nullptr;
    if (m_stream == resource)
        m_stream = nullptr;
    if (m_indices == resource)
        m_indices = nullptr;
    if (m_renderTarget == resource)
        m_renderTarget = nullptr;
    if (m_depthStencil == resource)
        m_depthStencil = nullptr;
    if (m_vertexShader == resource)
        m_vertexShader = nullptr;
    if (m_declaration == resource)
        m_declaration = nullptr;
}

// Gives up the device's own references. Call it after ReleaseBindings, or m_renderTarget and
// m_depthStencil could still point at destroyed surfaces.
void CD3d9Device::ReleaseSwapChain() {
    ReleaseRef(m_backBuffer);
    ReleaseRef(m_autoDepth);
}

// Completes and checks a copy of the request, then builds the surfaces. Members change only after
// the last check, so a refused request leaves them as they were. The new surfaces overwrite
// m_backBuffer and m_autoDepth without releasing them, so an earlier swap chain must be released
// beforehand.
uint32_t CD3d9Device::CreateSwapChain(const D3d9PresentParameters& requested) {
    D3d9PresentParameters p = requested;
    D3d9DisplayMode desktop{};
    m_d3d->GetAdapterDisplayMode(m_adapter, &desktop);
    // Each missing side is filled on its own: a windowed request for 0x600 on a 1920x1080 desktop
    // becomes 1920x600. In fullscreen a zero side is left alone and fails the size check below.
    if (p.windowed && (p.backBufferWidth == 0 || p.backBufferHeight == 0)) {
        p.backBufferWidth = p.backBufferWidth ? p.backBufferWidth : desktop.width;
        p.backBufferHeight = p.backBufferHeight ? p.backBufferHeight : desktop.height;
    }
    // A format taken from the desktop still has to pass the format check below, so a windowed
    // request can fail on a desktop in some other format.
    if (p.backBufferFormat == D3D9_FMT_UNKNOWN && p.windowed)
        p.backBufferFormat = desktop.format;
    if (p.backBufferCount == 0)
        p.backBufferCount = 1;
    bool sizeOk = p.backBufferWidth >= 1 && p.backBufferHeight >= 1 &&
                  p.backBufferWidth <= D3D9_MAX_TEXTURE_SIDE &&
                  p.backBufferHeight <= D3D9_MAX_TEXTURE_SIDE;
    bool formatOk =
        p.backBufferFormat == D3D9_FMT_X8R8G8B8 || p.backBufferFormat == D3D9_FMT_R5G6B5;
    // One back buffer with the discard swap effect is the only arrangement accepted. The count was
    // raised from 0 to 1 above, so both of those values pass here.
    if (!sizeOk || !formatOk || p.backBufferCount > 1 || p.swapEffect != D3D9_SWAPEFFECT_DISCARD) {
        ID3d9Log("swap chain %ux%u format %u count %u swap %u outside the offered set",
                 p.backBufferWidth, p.backBufferHeight, p.backBufferFormat, p.backBufferCount,
                 p.swapEffect);
        return D3D9_ERR_INVALIDCALL;
    }
    if (p.enableAutoDepthStencil && !ID3d9IsDepthFormat(p.autoDepthStencilFormat)) {
        ID3d9Log("depth format %u outside the offered set", p.autoDepthStencilFormat);
        return D3D9_ERR_INVALIDCALL;
    }
    // Type 0 means no multisampling and skips the query. The back buffer format is final by now,
    // so the query sees the one that will really be used.
    if (p.multiSampleType != 0 &&
        m_d3d->CheckDeviceMultiSampleType(m_adapter, D3D9_DEVTYPE_HAL, p.backBufferFormat,
                                          p.windowed, p.multiSampleType, nullptr) != D3D9_OK)
        return D3D9_ERR_INVALIDCALL;

    D3d9SurfaceDesc desc = {p.backBufferFormat, D3D9_RTYPE_SURFACE, D3D9_USAGE_RENDERTARGET,
                            D3D9_POOL_DEFAULT,  p.multiSampleType,  p.multiSampleQuality,
                            p.backBufferWidth,  p.backBufferHeight};
    // A multisampled back buffer is not lockable even when the flag asks for it; the flag is
    // dropped and creation goes on.
    bool lockable = (p.flags & D3D9_PRESENTFLAG_LOCKABLE_BACKBUFFER) && p.multiSampleType == 0;
    m_backBuffer = new CD3d9Surface(this, desc, lockable, false, nullptr);
    if (p.enableAutoDepthStencil) {
        // The descriptor is reused so that the depth buffer matches the back buffer in size and
        // multisampling; only format and usage differ.
        desc.format = p.autoDepthStencilFormat;
        desc.usage = D3D9_USAGE_DEPTHSTENCIL;
        m_autoDepth = new CD3d9Surface(this, desc, false, false, nullptr);
    }
    // Stores the completed values, not the caller's zeros. This must come before ResetStates,
    // which reads the size and the depth setting from m_params.
    m_params = p;
    m_renderTarget = m_backBuffer;
    m_depthStencil = m_autoDepth;
    ResetStates();
    return D3D9_OK;
}

// Puts viewport, render, sampler and stage states back to their defaults. Each table is zeroed
// first, so a state not named here starts at 0.
void CD3d9Device::ResetStates() {
    m_viewport = {0, 0, m_params.backBufferWidth, m_params.backBufferHeight, 0.0f, 1.0f};
    memset(m_renderStates, 0, sizeof m_renderStates);
    // Render states are stored as 32-bit integers, so a float goes in as its bit pattern: 1.0f is
    // kept as 0x3F800000, not as 1.
    auto fl = [](float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    };
    // Depth testing starts enabled only if the swap chain brings its own depth buffer. With one
    // created and bound later, the application has to switch it on itself.
    const uint32_t defaults[][2] = {{D3D9_RS_ZENABLE, m_params.enableAutoDepthStencil ? 1u : 0u},
                                    {D3D9_RS_FILLMODE, D3D9_FILL_SOLID},
                                    {D3D9_RS_SHADEMODE, D3D9_SHADE_GOURAUD},
                                    {D3D9_RS_ZWRITEENABLE, 1},
                                    {D3D9_RS_SRCBLEND, D3D9_BLEND_ONE},
                                    {D3D9_RS_DESTBLEND, D3D9_BLEND_ZERO},
                                    {D3D9_RS_CULLMODE, D3D9_CULL_CCW},
                                    {D3D9_RS_ZFUNC, D3D9_CMP_LESSEQUAL},
                                    {D3D9_RS_ALPHAFUNC, D3D9_CMP_ALWAYS},
                                    {D3D9_RS_FOGEND, fl(1.0f)},
                                    {D3D9_RS_FOGDENSITY, fl(1.0f)},
                                    {D3D9_RS_STENCILFAIL, D3D9_STENCILOP_KEEP},
                                    {D3D9_RS_STENCILZFAIL, D3D9_STENCILOP_KEEP},
                                    {D3D9_RS_STENCILPASS, D3D9_STENCILOP_KEEP},
                                    {D3D9_RS_STENCILFUNC, D3D9_CMP_ALWAYS},
                                    {D3D9_RS_STENCILMASK, 0xFFFFFFFF},
                                    {D3D9_RS_STENCILWRITEMASK, 0xFFFFFFFF},
                                    {D3D9_RS_TEXTUREFACTOR, 0xFFFFFFFF},
                                    {D3D9_RS_LIGHTING, 1},
                                    {D3D9_RS_COLORVERTEX, 1},
                                    {D3D9_RS_LOCALVIEWER, 1},
                                    {D3D9_RS_MULTISAMPLEANTIALIAS, 1},
                                    {D3D9_RS_COLORWRITEENABLE, D3D9_COLORWRITE_ALL}};
    for (const auto& d : defaults)
        m_renderStates[d[0]] = d[1];
    // The mip filter is not named, so it stays at 0, which is D3DTEXF_NONE: mip levels are not
    // sampled until the application sets a filter.
    for (auto& sampler : m_samplerStates) {
        memset(sampler, 0, sizeof sampler);
        sampler[D3D9_SAMP_ADDRESSU] = sampler[D3D9_SAMP_ADDRESSV] = sampler[D3D9_SAMP_ADDRESSW] =
            D3D9_TADDRESS_WRAP;
        sampler[D3D9_SAMP_MAGFILTER] = sampler[D3D9_SAMP_MINFILTER] = D3D9_TEXF_POINT;
        sampler[D3D9_SAMP_MAXANISOTROPY] = 1;
    }
    for (uint32_t stage = 0; stage < D3D9_MAX_STAGES; ++stage) {
        uint32_t* s = m_stageStates[stage];
        memset(s, 0, sizeof m_stageStates[stage]);
        // Only stage 0 works by default, multiplying the texture with the incoming colour and
        // taking alpha from the texture. The disabled stage 1 ends the chain there.
        s[D3D9_TSS_COLOROP] = stage == 0 ? D3D9_TOP_MODULATE : D3D9_TOP_DISABLE;
        s[D3D9_TSS_COLORARG1] = D3D9_TA_TEXTURE;
        s[D3D9_TSS_COLORARG2] = D3D9_TA_CURRENT;
        s[D3D9_TSS_ALPHAOP] = stage == 0 ? D3D9_TOP_SELECTARG1 : D3D9_TOP_DISABLE;
        s[D3D9_TSS_ALPHAARG1] = D3D9_TA_TEXTURE;
        s[D3D9_TSS_ALPHAARG2] = D3D9_TA_CURRENT;
        // Each stage reads the texture coordinate set of its own number, so stage 3 starts with
        // set 3.
        s[D3D9_TSS_TEXCOORDINDEX] = stage;
        s[D3D9_TSS_COLORARG0] = s[D3D9_TSS_ALPHAARG0] = s[D3D9_TSS_RESULTARG] = D3D9_TA_CURRENT;
    }
}

// Tells the application where it stands in the lost-device cycle. While DEVICELOST comes back it
// can only wait; DEVICENOTRESET means that Reset will now be considered.
uint32_t CD3d9Device::TestCooperativeLevel() {
    ID3d9Trace("TestCooperativeLevel()");
    // A non-zero code set for this call is returned in place of the normal answer. The setters and
    // creation calls below begin with the same check, so a forced failure there changes nothing.
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_TEST_COOPERATIVE_LEVEL))
        return fault;
    if (m_state == DEVICE_LOST)
        return D3D9_ERR_DEVICELOST;
    return m_state == DEVICE_NOT_RESET ? D3D9_ERR_DEVICENOTRESET : D3D9_OK;
}

// Replaces the swap chain and returns all states to their defaults. On success the caller's
// structure receives the completed parameters, for example the real size where it passed zeros.
uint32_t CD3d9Device::Reset(D3d9PresentParameters* params) {
    ID3d9Trace("Reset(%ux%u, %u)", params ? params->backBufferWidth : 0,
               params ? params->backBufferHeight : 0, params ? params->windowed : 0);
    if (params == nullptr)
        return D3D9_ERR_INVALIDCALL;
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_RESET)) {
        // A forced failure makes a working device need a reset, as a real one would. A lost device
        // stays lost, so the failure can't move it forward in the cycle.
        m_state = m_state == DEVICE_OK ? DEVICE_NOT_RESET : m_state;
        return fault;
    }
    // D3d9RegainDevice must first move the device out of the lost state. Nothing has been touched
    // at this point.
    if (m_state == DEVICE_LOST)
        return D3D9_ERR_DEVICELOST;
    // The swap chain's surfaces may go only when the device holds their last reference.
    bool leaked = m_defaultObjects != 0 || (m_backBuffer && m_backBuffer->RefCount() > 1) ||
                  (m_autoDepth && m_autoDepth->RefCount() > 1);
    // The device's own reference counts as one, so a surface from GetBackBuffer that was not
    // released makes it two and blocks the reset. Even a device that worked until now is then
    // marked as not reset, and the application must release its objects and call Reset again.
    if (leaked) {
        ID3d9Log("Reset: %u default-pool objects or swap-chain references still live",
                 m_defaultObjects);
        m_state = DEVICE_NOT_RESET;
        return D3D9_ERR_INVALIDCALL;
    }
    D3d9PresentParameters old = m_params;
    DropRecorded(); // the swap chain they draw into goes
    StartFrame(false);
    // Bindings are cleared before the surfaces are released, so no slot points at a destroyed
    // surface in between.
    ReleaseBindings();
    ReleaseSwapChain();
    // A scene left open does not carry over to the new swap chain.
    m_inScene = false;
    uint32_t result = CreateSwapChain(*params);
    if (result != D3D9_OK) {
        // The old swap chain is rebuilt so that the device still has a back buffer after a refused
        // request. The device stays not reset, and its states are back at their defaults because
        // CreateSwapChain runs ResetStates.
        CreateSwapChain(old);
        m_state = DEVICE_NOT_RESET;
        return result;
    }
    *params = m_params;
    m_state = DEVICE_OK;
    return D3D9_OK;
}

// There is one swap chain with one back buffer, so every index other than 0 is refused. The caller
// owns the added reference and must release it before Reset.
uint32_t CD3d9Device::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type,
                                    CD3d9Surface** out) {
    if (out == nullptr || swapChain != 0 || index != 0 || type != 0 || m_backBuffer == nullptr)
        return D3D9_ERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *out = m_backBuffer;
    return D3D9_OK;
}

// With no depth surface bound the caller's pointer is set to null along with the error code.
// GetRenderTarget differs: it leaves the pointer untouched when it fails.
uint32_t CD3d9Device::GetDepthStencilSurface(CD3d9Surface** out) {
    if (out == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *out = m_depthStencil;
    if (m_depthStencil == nullptr)
        return 0x88760866; // not found
    m_depthStencil->AddRef();
    return D3D9_OK;
}

uint32_t CD3d9Device::GetRenderTarget(uint32_t index, CD3d9Surface** out) {
    if (out == nullptr || index != 0 || m_renderTarget == nullptr)
        return D3D9_ERR_INVALIDCALL;
    m_renderTarget->AddRef();
    *out = m_renderTarget;
    return D3D9_OK;
}

// The target can't be unbound with null, unlike the depth surface. The surface must belong to this
// device and have been created with render-target usage.
uint32_t CD3d9Device::SetRenderTarget(uint32_t index, CD3d9Surface* surface) {
    ID3d9Trace("SetRenderTarget(%u, %p)", index, static_cast<void*>(surface));
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_SET_RENDER_TARGET))
        return fault;
    if (index != 0 || surface == nullptr || surface->Device() != this ||
        !(surface->Desc().usage & D3D9_USAGE_RENDERTARGET))
        return D3D9_ERR_INVALIDCALL;
    // No reference is taken; Unbind exists to clear this slot when the surface goes away.
    m_renderTarget = surface;
    // The viewport is reset to cover the whole new target, so an application that wants a smaller
    // one must set it after this call, not before.
    m_viewport = {0, 0, surface->Desc().width, surface->Desc().height, 0.0f, 1.0f};
    return D3D9_OK;
}

// Null is valid and leaves the device without a depth surface. The viewport is not touched.
uint32_t CD3d9Device::SetDepthStencilSurface(CD3d9Surface* surface) {
    ID3d9Trace("SetDepthStencilSurface(%p)", static_cast<void*>(surface));
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_SET_DEPTH_STENCIL_SURFACE))
        return fault;
    if (surface != nullptr &&
        (surface->Device() != this || !(surface->Desc().usage & D3D9_USAGE_DEPTHSTENCIL)))
        return D3D9_ERR_INVALIDCALL;
    m_depthStencil = surface;
    return D3D9_OK;
}

// Only tests whether the bytes would fit; it books nothing, so m_videoUsed is unchanged
// afterwards. The budget applies to the default pool alone. With 64 MiB in the profile and 60 MiB
// in use, 4 MiB still fits and one byte more does not.
uint32_t CD3d9Device::Reserve(uint32_t pool, uint64_t bytes) {
    if (bytes > MAX_RESOURCE_BYTES)
        return D3D9_E_OUTOFMEMORY;
    if (pool == D3D9_POOL_DEFAULT && m_videoUsed + bytes > D3d9GetProfile().videoMemoryBytes)
        return D3D9_ERR_OUTOFVIDEOMEMORY;
    return D3D9_OK;
}

// Shared last step for plain, render-target and depth surfaces. It checks size and memory, while
// the callers have already checked the format's kind and that out is not null. On failure out is
// not written.
uint32_t CD3d9Device::NewSurface(const D3d9SurfaceDesc& desc, bool lockable, CD3d9Surface** out) {
    D3d9FormatLayout layout;
    if (!ID3d9FormatLayout(desc.format, &layout) || desc.width == 0 || desc.height == 0 ||
        desc.width > D3D9_MAX_TEXTURE_SIDE || desc.height > D3D9_MAX_TEXTURE_SIDE) {
        ID3d9LogOnce("surface %ux%u format 0x%x outside the offered set", desc.width, desc.height,
                     desc.format);
        return D3D9_ERR_INVALIDCALL;
    }
    uint64_t bytes = ID3d9SurfaceBytes(layout, desc.width, desc.height, nullptr);
    if (uint32_t result = Reserve(desc.pool, bytes))
        return result;
    *out = new CD3d9Surface(this, desc, lockable, true, nullptr);
    return D3D9_OK;
}

// Builds both kinds of texture: 1 face for a flat one, 6 for a cube. The caller's pointer is set
// to null before the other checks, so it is null after any later failure.
uint32_t CD3d9Device::NewTexture(uint32_t faces, uint32_t width, uint32_t height, uint32_t levels,
                                 uint32_t usage, uint32_t format, uint32_t pool,
                                 CD3d9Texture** out) {
    if (out == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *out = nullptr;
    D3d9FormatLayout layout;
    bool sizeOk = width >= 1 && height >= 1 && width <= D3D9_MAX_TEXTURE_SIDE &&
                  height <= D3D9_MAX_TEXTURE_SIDE;
    // Dynamic usage can't be combined with the managed pool, and a render target must be in the
    // default pool with a format that can be drawn to.
    bool usageOk = (usage & ~RESOURCE_USAGES) == 0 && pool <= D3D9_POOL_SYSTEMMEM &&
                   !((usage & D3D9_USAGE_DYNAMIC) && pool == D3D9_POOL_MANAGED) &&
                   !((usage & D3D9_USAGE_RENDERTARGET) &&
                     (pool != D3D9_POOL_DEFAULT || !ID3d9IsRenderTargetFormat(format)));
    if (!sizeOk || !usageOk || !ID3d9IsTextureFormat(format) ||
        !ID3d9FormatLayout(format, &layout)) {
        ID3d9LogOnce("texture %ux%u usage 0x%x format 0x%x pool %u outside the offered set", width,
                     height, usage, format, pool);
        return D3D9_ERR_INVALIDCALL;
    }
    uint32_t maxLevels = MaxLevels(width, height);
    // Zero asks for the full chain, and a count that is too high is cut to it rather than refused:
    // 64x16 with 10 levels requested gets 7.
    if (levels == 0 || levels > maxLevels)
        levels = maxLevels;
    uint64_t bytes = 0;
    // Each side stops at 1 while the other goes on halving, so 8x2 gives 8x2, 4x1, 2x1 and 1x1.
    // Without the lower bound the short side would become 0.
    for (uint32_t level = 0; level < levels; ++level)
        bytes += ID3d9SurfaceBytes(layout, std::max(1u, width >> level),
                                   std::max(1u, height >> level), nullptr);
    // The sum covers one face; a cube needs six times as much. Reserve must see the whole amount,
    // as it is asked once for the entire texture.
    bytes *= faces;
    if (uint32_t result = Reserve(pool, bytes))
        return result;
    CD3d9Texture* texture = new CD3d9Texture(this, pool, bytes, faces, levels);
    texture->m_usage = usage;
    texture->m_format = format;
    // Default-pool textures are locked only when dynamic; render targets never.
    bool lockable = pool != D3D9_POOL_DEFAULT || (usage & D3D9_USAGE_DYNAMIC);
    lockable = lockable && !(usage & D3D9_USAGE_RENDERTARGET);
    // Surfaces are stored face by face, so a level is found at face * levels + level. In a cube
    // with 9 levels, face 2 level 3 is at index 21. Code that looks surfaces up depends on this
    // order.
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < levels; ++level) {
            D3d9SurfaceDesc desc = {format,
                                    D3D9_RTYPE_SURFACE,
                                    usage,
                                    pool,
                                    0,
                                    0,
                                    std::max(1u, width >> level),
                                    std::max(1u, height >> level)};
            // Level surfaces are given their texture as the last argument, where standalone
            // surfaces pass null. Their memory was already reserved as part of the texture.
            texture->m_surfaces.push_back(new CD3d9Surface(this, desc, lockable, false, texture));
        }
    *out = texture;
    return D3D9_OK;
}

uint32_t CD3d9Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                    uint32_t usage, uint32_t format, uint32_t pool,
                                    CD3d9Texture** out) {
    ID3d9Trace("CreateTexture(%u, %u, %u, 0x%x, 0x%x, %u)", width, height, levels, usage, format,
               pool);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_CREATE_TEXTURE))
        return fault;
    return NewTexture(1, width, height, levels, usage, format, pool, out);
}

// A cube has a single edge length, passed as both width and height, so its faces are square.
uint32_t CD3d9Device::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage,
                                        uint32_t format, uint32_t pool, CD3d9Texture** out) {
    ID3d9Trace("CreateCubeTexture(%u, %u, 0x%x, 0x%x, %u)", edge, levels, usage, format, pool);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_CREATE_CUBE_TEXTURE))
        return fault;
    return NewTexture(6, edge, edge, levels, usage, format, pool, out);
}

uint32_t CD3d9Device::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                         uint32_t pool, CD3d9Buffer** out) {
    ID3d9Trace("CreateVertexBuffer(%u, 0x%x, 0x%x, %u)", length, usage, fvf, pool);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_CREATE_VERTEX_BUFFER))
        return fault;
    // The shared usage mask allows render targets, so buffers have to refuse that bit separately.
    // A zero length is refused too.
    if (out == nullptr || length == 0 || (usage & ~RESOURCE_USAGES) ||
        (usage & D3D9_USAGE_RENDERTARGET) || pool > D3D9_POOL_SYSTEMMEM)
        return D3D9_ERR_INVALIDCALL;
    if (uint32_t result = Reserve(pool, length))
        return result;
    *out = new CD3d9Buffer(this, false, length, usage, fvf, pool);
    return D3D9_OK;
}

// Accepts 16-bit indices only. The format takes the constructor place that holds the vertex format
// for a vertex buffer.
uint32_t CD3d9Device::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                        uint32_t pool, CD3d9Buffer** out) {
    ID3d9Trace("CreateIndexBuffer(%u, 0x%x, %u, %u)", length, usage, format, pool);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_CREATE_INDEX_BUFFER))
        return fault;
    if (format != D3D9_FMT_INDEX16) {
        ID3d9LogOnce("index format %u outside the offered set", format);
        return D3D9_ERR_INVALIDCALL;
    }
    if (out == nullptr || length == 0 || (usage & D3D9_USAGE_RENDERTARGET) ||
        (usage & ~RESOURCE_USAGES) || pool > D3D9_POOL_SYSTEMMEM)
        return D3D9_ERR_INVALIDCALL;
    if (uint32_t result = Reserve(pool, length))
        return result;
    *out = new CD3d9Buffer(this, true, length, usage, format, pool);
    return D3D9_OK;
}

// Takes the default and system-memory pools but not the managed one. The surface is lockable in
// either pool, and its size is checked in NewSurface.
uint32_t CD3d9Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                  uint32_t pool, CD3d9Surface** out) {
    ID3d9Trace("CreateOffscreenPlainSurface(%u, %u, 0x%x, %u)", width, height, format, pool);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_CREATE_OFFSCREEN_PLAIN_SURFACE))
        return fault;
    if (out == nullptr || pool == D3D9_POOL_MANAGED || pool > D3D9_POOL_SYSTEMMEM ||
        !ID3d9IsTextureFormat(format))
        return D3D9_ERR_INVALIDCALL;
    D3d9SurfaceDesc desc = {format, D3D9_RTYPE_SURFACE, 0, pool, 0, 0, width, height};
    return NewSurface(desc, true, out);
}

uint32_t CD3d9Device::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                         uint32_t multiSample, uint32_t quality, uint32_t lockable,
                                         CD3d9Surface** out) {
    ID3d9Trace("CreateRenderTarget(%u, %u, %u, %u, %u, %u)", width, height, format, multiSample,
               quality, lockable);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_CREATE_RENDER_TARGET))
        return fault;
    if (out == nullptr || !ID3d9IsRenderTargetFormat(format) ||
        (multiSample != 0 && m_d3d->CheckDeviceMultiSampleType(m_adapter, D3D9_DEVTYPE_HAL, format,
                                                               1, multiSample, nullptr) != D3D9_OK))
        return D3D9_ERR_INVALIDCALL;
    D3d9SurfaceDesc desc = {format,
                            D3D9_RTYPE_SURFACE,
                            D3D9_USAGE_RENDERTARGET,
                            D3D9_POOL_DEFAULT,
                            multiSample,
                            quality,
                            width,
                            height};
    // A request to lock a multisampled target is dropped without an error, as for the back buffer;
    // the surface is created but is not lockable.
    return NewSurface(desc, lockable && multiSample == 0, out);
}

uint32_t CD3d9Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t multiSample, uint32_t quality,
                                                uint32_t discard, CD3d9Surface** out) {
    ID3d9Trace("CreateDepthStencilSurface(%u, %u, %u, %u, %u, %u)", width, height, format,
               multiSample, quality, discard);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_CREATE_DEPTH_STENCIL_SURFACE))
        return fault;
    if (out == nullptr || !ID3d9IsDepthFormat(format))
        return D3D9_ERR_INVALIDCALL;
    D3d9SurfaceDesc desc = {format,
                            D3D9_RTYPE_SURFACE,
                            D3D9_USAGE_DEPTHSTENCIL,
                            D3D9_POOL_DEFAULT,
                            multiSample,
                            quality,
                            width,
                            height};
    // Depth surfaces made here are not lockable, like the swap chain's own depth buffer.
    return NewSurface(desc, false, out);
}

uint32_t CD3d9Device::EvictManagedResources() {
    return D3D9_OK; // managed resources live in system memory here: nothing to evict
}

uint32_t CD3d9Device::GetAvailableTextureMem() {
    uint64_t budget = D3d9GetProfile().videoMemoryBytes;
    // The comparison keeps the unsigned subtraction from wrapping to a huge value if more is in
    // use than the budget allows.
    uint64_t left = budget > m_videoUsed ? budget - m_videoUsed : 0;
    // Rounds down to whole MiB, so 100.5 MiB free is reported as 100 MiB. The next line caps the
    // answer at what 32 bits can hold: 6 GiB free is reported as 0xFFFFFFFF.
    left &= ~uint64_t{0xFFFFF};
    return left > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(left);
}

// Marks the device lost from any state, even one that was already waiting for a reset. Surfaces
// and bindings stay in place until Reset.
void D3d9LoseDevice(CD3d9Device* device) {
    if (device != nullptr)
        device->m_state = CD3d9Device::DEVICE_LOST;
}

// Moves only a lost device on, to the state where Reset is accepted. A working device is left
// alone, and the way back to normal is a Reset that succeeds.
void D3d9RegainDevice(CD3d9Device* device) {
    if (device != nullptr && device->m_state == CD3d9Device::DEVICE_LOST)
        device->m_state = CD3d9Device::DEVICE_NOT_RESET;
}
