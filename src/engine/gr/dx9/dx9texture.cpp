/*
 * Keeps one record per texture id for a Direct3D 9 device and fills it from the engine through the
 * IDxCore() callbacks. The format query has to run first, since its masks decide which proposed
 * format a new texture takes. Records sit in texArray, indexed by id, and in texList, ordered from
 * least to most recently touched. Binding and preloading create records on demand, and the first
 * use in a later frame adds the texture's bytes to a frame total. The budget step compares that
 * total with the budget and drops or restores mip levels.
 */
#include <algorithm>
#include <limits>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/img/imgfmt.h"

namespace {

constexpr uint32_t COMPAT_RT_16BIT_CHECK = 0x4;
// Works as a pair with TEXTURE_AVOID_DXT1: format 15 is refused when the adapter has this bit and
// the texture has the other.
constexpr uint32_t COMPAT_AVOID_DXT1 = 0x200000;
// Loaded at creation with a raised priority, and remade directly after the render targets in
// IDxTextureRestore.
constexpr uint32_t TEXTURE_KEEP_RESIDENT = 0x200;
constexpr uint32_t TEXTURE_AVOID_DXT1 = 0x80;
// Keeps the full size under both the detail reduction and the budget, because IDxTextureSetLod
// returns early on it.
constexpr uint32_t TEXTURE_NO_REDUCTION = 0x10;
// Takes one level less of the detail reduction: at reduction 2 the texture skips 1.
constexpr uint32_t TEXTURE_REDUCE_LESS = 0x8;

struct FormatRow {
    uint32_t d3d;
    // Decides whether a usable render target format also sets GR_CAPS_RENDER_TARGETS_ALPHA.
    bool alpha;
};

// Pixel formats 0..22 as device formats; 0 where the device has none.
constexpr FormatRow FORMATS[GR_FORMATS] = {
    {D3D9_FMT_A8R8G8B8, true},
    {D3D9_FMT_X8R8G8B8, false},
    {D3D9_FMT_A4R4G4B4, true},
    {D3D9_FMT_A1R5G5B5, true},
    {D3D9_FMT_R8G8B8, false},
    {D3D9_FMT_R5G6B5, false},
    {D3D9_FMT_X1R5G5B5, false},
    {D3D9_FMT_R32F, false},
    {D3D9_FMT_A8L8, true},
    {D3D9_FMT_A4L4, true},
    {0, false},
    {D3D9_FMT_L8, false},
    {D3D9_FMT_A8, true},
    {0, false},
    {D3D9_FMT_V8U8, false},
    {D3D9_FMT_DXT1, true},
    {D3D9_FMT_DXT2, true},
    {D3D9_FMT_DXT3, true},
    {D3D9_FMT_DXT4, true},
    {D3D9_FMT_DXT5, true},
    {0, true},
    {D3D9_FMT_DXT5, false},
    {D3D9_FMT_DXT5, false},
};

// New slots are null, which callers read as "no record yet". Growing moves the array, so
// references into it do not survive a call.
void Grow(DxContext* context, uint32_t id) {
    if (context->texArray.size() < size_t{id} + 1)
        context->texArray.resize(size_t{id} + 1, nullptr);
}

// Tests one format proposed by the engine. Compatibility bits come first, then the mask that
// IDxTextureQueryFormats built for the intended use.
bool Rejected(const DxContext* context, const CDxTexture& t, uint32_t format, uint32_t bpp) {
    bool rt = (t.flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    uint32_t compat = context->adapter.compatFlags;
    if (format == 15 && (t.flags & TEXTURE_AVOID_DXT1) && (compat & COMPAT_AVOID_DXT1))
        return true;
    uint32_t bb = context->backBufferDesc.format;
    // The range relies on the 16-bit device formats having adjacent codes. A 16-bit render target
    // is refused only if the back buffer falls outside this set.
    bool bb16 = (bb >= D3D9_FMT_R5G6B5 && bb <= D3D9_FMT_A4R4G4B4) || bb == 30;
    if (rt && bpp == 16 && (compat & COMPAT_RT_16BIT_CHECK) && !bb16)
        return true;
    uint32_t mask = rt ? context->texRtFormats : context->texFormats;
    // The range test comes first, so GR_FORMATS, which doubles as the "no format" marker, never
    // reaches the shift.
    return format >= GR_FORMATS || !(mask & (1u << format));
}

// Takes the first acceptable proposal, so the engine's order is its order of preference. If the
// proposals run out, the format stays at GR_FORMATS from IDxTextureCreate and the texture becomes
// a placeholder.
void PickFormat(const DxContext* context, CDxTexture* t) {
    if (IDxCore().textureGetFormat == nullptr)
        return;
    uint32_t format = GR_FORMATS, bpp = 0;
    for (uint32_t i = 0; IDxCore().textureGetFormat(t->id, i, &format, &bpp); ++i) {
        if (!Rejected(context, *t, format, bpp)) {
            t->format = format;
            t->bitsPerPixel = bpp;
            return;
        }
    }
}

// Estimates the memory left after skipping top levels. At 32 bits, 64 x 64 with several levels is
// 16384 * 4 / 3 = 21845 bytes; skipping two leaves 16 x 16, or 1024 * 4 / 3 = 1365.
uint32_t CountBytes(const CDxTexture& t, uint32_t skipped) {
    if (t.levels <= 1)
        skipped = 0;
    // The shift is capped at 31 because shifting a 32-bit value by 32 or more is undefined. The
    // floor of 1 matches the smallest mip level.
    uint64_t w = std::max<uint64_t>(t.width >> std::min(skipped, 31u), 1);
    uint64_t h = std::max<uint64_t>(t.height >> std::min(skipped, 31u), 1);
    uint64_t bytes = t.bitsPerPixel * w * h / 8;
    // Each level holds a quarter of the pixels of the one above, so a full chain adds up to about
    // 4/3 of its top level.
    if (t.levels > 1)
        bytes = 4 * bytes / 3;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

// Makes the device texture; render targets get a second try after eviction.
void Make(DxContext* context, CDxTexture* t, uint32_t d3dFormat) {
    bool rt = (t->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    // Managed textures keep a system memory copy that Direct3D reloads from. Render targets must
    // be in the default pool, so they are lost on a device reset and have to be made again.
    t->pool = rt ? D3D9_POOL_DEFAULT : D3D9_POOL_MANAGED;
    uint32_t usage = rt ? D3D9_USAGE_RENDERTARGET : 0;
    for (int attempt = 0; attempt < (rt ? 2 : 1); ++attempt) {
        uint32_t result =
            t->type == DDI_TEXTURE_CUBE
                ? context->device->CreateCubeTexture(t->width, t->levels, usage, d3dFormat, t->pool,
                                                     &t->texture)
                : context->device->CreateTexture(t->width, t->height, t->levels, usage, d3dFormat,
                                                 t->pool, &t->texture);
        // The top bit of an HRESULT marks failure, so other success codes than D3D9_OK are
        // accepted too.
        if (!(result & 0x80000000u))
            return;
        // A null texture is how callers and IDxTextureRestore recognise a failed creation.
        t->texture = nullptr;
        if (rt)
            context->device->EvictManagedResources();
    }
}

// Locks every level of every face in turn and has the engine write its pixels straight into the
// locked memory, using the row pitch the device chose.
void Upload(CDxTexture* t) {
    uint32_t faces = t->type == DDI_TEXTURE_CUBE ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face) {
        for (uint32_t level = 0; level < t->levels; ++level) {
            D3d9LockedRect locked{};
            uint32_t result = t->type == DDI_TEXTURE_CUBE
                                  ? t->texture->LockCubeRect(face, level, &locked, nullptr, 0)
                                  : t->texture->LockRect(level, &locked, nullptr, 0);
            // A level that cannot be locked is passed over, so it must not be unlocked either.
            if (result != D3D9_OK)
                continue;
            auto pitch = static_cast<uint32_t>(locked.pitch);
            if (t->type == DDI_TEXTURE_CUBE) {
                if (IDxCore().textureCubeBlt)
                    IDxCore().textureCubeBlt(t->id, face, locked.bits, t->format, pitch, level);
                t->texture->UnlockCubeRect(face, level);
            } else {
                if (IDxCore().textureBlt)
                    IDxCore().textureBlt(t->id, locked.bits, t->format, pitch, level);
                t->texture->UnlockRect(level);
            }
        }
    }
    if ((t->flags & DDI_TEXTURE_TRANSFER_DEVICE) && IDxCore().textureUploaded)
        IDxCore().textureUploaded(t->id);
}

} // namespace

uint32_t IDxTextureD3dFormat(uint32_t pixelFormat) {
    return pixelFormat < GR_FORMATS ? FORMATS[pixelFormat].d3d : 0;
}

// Unlisted formats leave bpp at 0 and so count as 0 bytes. Block-compressed formats use their
// average per pixel: 64 x 64 in DXT1 is 4 * 4096 / 8 = 2048 bytes.
uint32_t IDxSurfaceBytes(const D3d9SurfaceDesc& desc) {
    uint32_t bpp = 0;
    switch (desc.format) {
    case D3D9_FMT_R8G8B8:
        bpp = 24;
        break;
    case D3D9_FMT_A8R8G8B8:
    case D3D9_FMT_X8R8G8B8:
    case 34:
    case 64:
        bpp = 32;
        break;
    case D3D9_FMT_R5G6B5:
    case D3D9_FMT_X1R5G5B5:
    case D3D9_FMT_A1R5G5B5:
    case D3D9_FMT_A4R4G4B4:
    case 29:
    case 30:
    case 40:
    case D3D9_FMT_V8U8:
        bpp = 16;
        break;
    case 27:
    case D3D9_FMT_A8:
    case D3D9_FMT_DXT2:
    case D3D9_FMT_DXT3:
    case D3D9_FMT_DXT4:
    case D3D9_FMT_DXT5:
        bpp = 8;
        break;
    case D3D9_FMT_DXT1:
        bpp = 4;
        break;
    default:
        break;
    }
    // Widening bpp first makes the whole product 64-bit, so large surfaces do not overflow before
    // the division.
    return static_cast<uint32_t>(uint64_t{bpp} * desc.width * desc.height / 8);
}

// Builds the record from the engine's answers, makes and fills the device texture, then links the
// record into both containers. The slot for the id must be empty. The record is returned even when
// the device texture could not be made.
CDxTexture* IDxTextureCreate(DxContext* context, uint32_t id) {
    Grow(context, id);
    ASSERTMSG(context->texArray[id] == nullptr, "!context->texArray[id]");
    auto* t = new CDxTexture{};
    t->pool = D3D9_POOL_MANAGED;
    t->format = GR_FORMATS;
    t->id = id;
    // Infinity lets the first bind in this same frame win, because IDxTextureBind then takes the
    // smaller of the two priorities.
    t->priority = std::numeric_limits<float>::infinity();
    // Marks the texture as already used in this frame, so Touch does not add its bytes until a
    // later one.
    t->lastFrame = context->frame;
    t->type = IDxCore().textureGetType ? IDxCore().textureGetType(id) : DDI_TEXTURE_2D;
    ASSERTMSG(t->type != 1, "No volume textures");
    uint32_t dims[2] = {0, 0};
    if (IDxCore().textureGetInfo)
        IDxCore().textureGetInfo(id, &dims, &t->levels, &t->flags);
    t->width = dims[0];
    t->height = dims[1];
    if (t->type == DDI_TEXTURE_CUBE && !(context->adapter.caps & 0x1))
        t->levels = 1;
    PickFormat(context, t);
    bool rt = (t->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    // PickFormat tests the same mask for render targets, so a mismatch here means that the two
    // have come apart.
    if (rt && t->format != GR_FORMATS && !(context->texRtFormats & (1u << t->format))) {
        LogMsgA(2, "Format %u, BB format %u, Tex formats 0x%x, Rt formats 0x%x, devCaps 0x%x",
                t->format, context->backBufferDesc.format, context->texFormats,
                context->texRtFormats, context->adapter.caps);
        FATAL("context->texSupportedRenderTargets & (1 << format)");
    }
    uint32_t d3dFormat = IDxTextureD3dFormat(t->format);
    if (context->device != nullptr && d3dFormat != 0) {
        Make(context, t, d3dFormat);
    } else if (context->device != nullptr) {
        // No device format: a small placeholder that is never written.
        t->flags &= ~DDI_TEXTURE_RENDER_TARGET;
        // The flag and pool now describe a plain managed texture, so IDxTextureReleaseAll keeps
        // the placeholder when it drops default pool textures.
        t->pool = D3D9_POOL_MANAGED;
        if (t->type == DDI_TEXTURE_CUBE)
            context->device->CreateCubeTexture(4, 1, 0, D3D9_FMT_A4R4G4B4, D3D9_POOL_MANAGED,
                                               &t->texture);
        else
            context->device->CreateTexture(4, 4, 1, 0, D3D9_FMT_A4R4G4B4, D3D9_POOL_MANAGED,
                                           &t->texture);
    }
    uint32_t skipped = 0;
    uint32_t r = context->detailReduction;
    bool made = t->texture != nullptr && d3dFormat != 0;
    // Managed textures with a higher priority are evicted later, and PreLoad brings this one into
    // video memory ahead of its first draw.
    if (made && (t->flags & TEXTURE_KEEP_RESIDENT)) {
        t->texture->SetPriority(1);
        t->texture->PreLoad();
    }
    if (made && t->pool == D3D9_POOL_MANAGED && r > 0 && !(t->flags & TEXTURE_NO_REDUCTION) &&
        (t->width > 4 || t->height > 4) && t->levels > 0) {
        // Neither subtraction can wrap, as r and levels were both found to be above 0. With 7
        // levels and reduction 2 this gives 2, or 1 with TEXTURE_REDUCE_LESS. The last level is
        // kept in any case.
        skipped = std::min((t->flags & TEXTURE_REDUCE_LESS) ? r - 1 : r, t->levels - 1);
        t->texture->SetLOD(skipped);
    }
    if (made && !(t->flags & DDI_TEXTURE_RENDER_TARGET))
        Upload(t);
    // At most detailReduction levels are skipped here, so a new texture is not part of
    // reducedCount.
    t->skipped = skipped;
    t->bytes = CountBytes(*t, skipped);
    context->texArray[id] = t;
    // The stored iterator lets Touch move the record and IDxTextureDestroy remove it without a
    // search.
    t->link = context->texList.insert(context->texList.end(), t);
    if (IDxCore().idHeld)
        IDxCore().idHeld(context->deviceId, DDI_ID_TEXTURE, id);
    return t;
}

// Takes the record out of both containers before freeing it. The pointer and its list link are
// invalid afterwards.
void IDxTextureDestroy(DxContext* context, CDxTexture* texture) {
    ASSERTMSG(texture->id < context->texArray.size() && context->texArray[texture->id] == texture,
              "context->texArray[texture->id] == texture");
    context->texArray[texture->id] = nullptr;
    // reducedCount covers textures trimmed beyond the detail reduction, so a departing one is
    // taken off. It may already be 0, because IDxTextureSetReduction resets it.
    if (texture->skipped > context->detailReduction && context->reducedCount != 0)
        --context->reducedCount;
    context->texList.erase(texture->link);
    if (texture->texture)
        texture->texture->Release();
    if (texture->staging)
        texture->staging->Release();
    delete texture;
}

// Ids without a record are ignored. The current render target must not be released.
void IDxTextureRelease(DxContext* context, uint32_t id) {
    if (id >= context->texArray.size() || context->texArray[id] == nullptr)
        return;
    ASSERTMSG(id != context->devRenderTarget, "id != IDxDeviceGetRenderTarget(context)");
    IDxTextureDestroy(context, context->texArray[id]);
}

// Reports 0 x 0 and returns 0 for an unknown id; unlike IDxTextureGetSurface it does not create
// the texture.
uint32_t IDxTextureGetSize(DxContext* context, uint32_t id, uint32_t* width, uint32_t* height) {
    const CDxTexture* t = id < context->texArray.size() ? context->texArray[id] : nullptr;
    *width = t ? t->width : 0;
    *height = t ? t->height : 0;
    return t != nullptr;
}

// Hands out level 0, or for reading back a render target, a system memory copy of it. On success
// the caller owns one reference to the surface. Format and size are filled in even when an error
// is returned.
DdiResult IDxTextureGetSurface(DxContext* context, uint32_t id, bool readBack, bool renderTarget,
                               uint32_t* format, uint32_t* width, uint32_t* height,
                               CD3d9Surface** surface) {
    *surface = nullptr;
    Grow(context, id);
    CDxTexture* t = context->texArray[id] ? context->texArray[id] : IDxTextureCreate(context, id);
    *format = t->format;
    *width = t->width;
    *height = t->height;
    bool rt = (t->flags & DDI_TEXTURE_RENDER_TARGET) != 0;
    if (renderTarget && !rt)
        return DDI_ERR_FAILED;
    if (t->texture == nullptr || t->type != DDI_TEXTURE_2D)
        return DDI_ERR_NO_VIDMEM;
    CD3d9Surface* level0 = nullptr;
    if (t->texture->GetSurfaceLevel(0, &level0) != D3D9_OK)
        return DDI_ERR_NO_VIDMEM;
    // Without a read-back, or for a texture that is no render target, the level itself is returned
    // and its reference passes to the caller.
    if (!readBack || !rt) {
        *surface = level0;
        return DDI_OK;
    }
    // The staging texture is kept in the record and reused by later reads. GetRenderTargetData
    // needs a system memory target of the same size and format.
    if (t->staging == nullptr &&
        context->device->CreateTexture(t->width, t->height, 1, 0, IDxTextureD3dFormat(t->format),
                                       D3D9_POOL_SYSTEMMEM, &t->staging) != D3D9_OK) {
        t->staging = nullptr;
        level0->Release();
        return DDI_ERR_NO_VIDMEM;
    }
    CD3d9Surface* copy = nullptr;
    t->staging->GetSurfaceLevel(0, &copy);
    uint32_t result = context->device->GetRenderTargetData(level0, copy);
    // The source is no longer needed, whether or not the copy worked; what follows deals with the
    // reference to the copy alone.
    level0->Release();
    if (result == D3D9_OK) {
        *surface = copy;
        return DDI_OK;
    }
    copy->Release();
    switch (result) {
    case D3D9_ERR_DRIVERINTERNALERROR:
        // Driver errors also ask for a device reset, which the other results below do not.
        context->resetNeeded = 1;
        return DDI_ERR_DRIVER;
    case D3D9_ERR_DEVICELOST:
        return DDI_ERR_LOST;
    case D3D9_ERR_NOTAVAILABLE:
        return DDI_ERR_FAILED;
    default:
        DxCheckFailed(result, __FILE__, __LINE__);
    }
}

// Rebuilds both format masks and the render target capability bits. They are cleared first, so
// without a device or Direct3D object they report no support at all.
void IDxTextureQueryFormats(DxContext* context) {
    context->texFormats = context->texRtFormats = 0;
    context->adapter.caps &= ~(GR_CAPS_RENDER_TARGETS | GR_CAPS_RENDER_TARGETS_ALPHA);
    CD3d9* d3d = DxGetDirect3D();
    if (context->device == nullptr || d3d == nullptr)
        return;
    // The depth surface in use takes precedence over the configured format, because render targets
    // are matched against it below.
    uint32_t depth = context->depthFormat;
    CD3d9Surface* depthSurface = nullptr;
    if (context->device->GetDepthStencilSurface(&depthSurface) == D3D9_OK) {
        depth = depthSurface->Desc().format;
        depthSurface->Release();
    }
    const DxAdapterRecord& a = context->adapter;
    uint32_t display = context->display.format;
    // Not available is an ordinary answer; other failures mean that the query itself was wrong.
    auto checked = [](uint32_t result) {
        ASSERTMSG(result == D3D9_OK || result == D3D9_ERR_NOTAVAILABLE,
                  "result == D3D_OK || result == D3DERR_NOTAVAILABLE");
        return result == D3D9_OK;
    };
    for (uint32_t f = 0; f < GR_FORMATS; ++f) {
        uint32_t d3dFormat = FORMATS[f].d3d;
        if (d3dFormat == 0)
            continue;
        if ((a.compatFlags & DX_COMPAT_SKIP_32BIT_TEXTURES) && (f == 0 || f == 1 || f == 4))
            continue;
        if (checked(d3d->CheckDeviceFormat(a.ordinal, a.deviceType, display, 0, D3D9_RTYPE_TEXTURE,
                                           d3dFormat)))
            context->texFormats |= 1u << f;
        // With this bit set the loop moves on before the render target mask is touched, so
        // texRtFormats stays 0.
        if (a.compatFlags & DX_COMPAT_NO_RT_CHECK)
            continue;
        // A render target format must pass both tests: the device can render to it, and it can be
        // paired with the depth format.
        if (checked(d3d->CheckDeviceFormat(a.ordinal, a.deviceType, display,
                                           D3D9_USAGE_RENDERTARGET, D3D9_RTYPE_TEXTURE,
                                           d3dFormat)) &&
            checked(
                d3d->CheckDepthStencilMatch(a.ordinal, a.deviceType, display, d3dFormat, depth))) {
            context->texRtFormats |= 1u << f;
            context->adapter.caps |=
                GR_CAPS_RENDER_TARGETS | (FORMATS[f].alpha ? GR_CAPS_RENDER_TARGETS_ALPHA : 0);
        }
    }
}

// With destroy, drops the records themselves. Without it, frees just the default pool objects,
// which Direct3D requires before a reset, and keeps the records for IDxTextureRestore.
void IDxTextureReleaseAll(DxContext* context, bool destroy) {
    for (CDxTexture* t : context->texArray) {
        if (t == nullptr)
            continue;
        if (destroy) {
            // This nulls the slot but does not resize texArray, so the loop's iterators stay
            // valid.
            IDxTextureDestroy(context, t);
            continue;
        }
        if (t->pool != D3D9_POOL_DEFAULT)
            continue;
        if (t->texture)
            t->texture->Release();
        if (t->staging)
            t->staging->Release();
        // The null texture marks the record as missing for IDxTextureRestore.
        t->texture = t->staging = nullptr;
    }
    if (destroy) {
        context->texArray.clear();
        context->boundCount = 0;
    }
}

// Remakes textures that lost their device object. Formats are queried first, because each one
// picks its format again and the device may now support others.
void IDxTextureRestore(DxContext* context) {
    IDxTextureQueryFormats(context);
    // Collected up front, since the loop below replaces records in texArray and works in sorted
    // order.
    std::vector<CDxTexture*> missing;
    for (CDxTexture* t : context->texArray)
        if (t != nullptr && t->texture == nullptr)
            missing.push_back(t);
    auto rank = [](const CDxTexture* t) {
        return (t->flags & DDI_TEXTURE_RENDER_TARGET) ? 0
               : (t->flags & TEXTURE_KEEP_RESIDENT)   ? 1
                                                      : 2;
    };
    // Render targets come first, then resident textures, then the rest, and larger ones first
    // within a group.
    std::stable_sort(missing.begin(), missing.end(), [&](const CDxTexture* a, const CDxTexture* b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a->bytes > b->bytes;
    });
    for (CDxTexture* t : missing) {
        // The id is copied because IDxTextureDestroy frees the record that holds it.
        uint32_t id = t->id;
        IDxTextureDestroy(context, t);
        IDxTextureCreate(context, id);
    }
}

namespace {

// Bit 0x10 is TEXTURE_NO_REDUCTION. Bit 0x20 on its own exempts a texture from the budget but
// still lets the detail reduction apply.
constexpr uint32_t TEXTURE_NO_BUDGET = 0x10 | 0x20;
constexpr uint32_t RESTORE_FRAMES = 600;
constexpr uint32_t RESTORE_HEADROOM = 1048576;
constexpr uint32_t MAX_REDUCED_PER_FRAME = 4;

// Adds the bytes once per frame, however often the texture is used, and moves the record to the
// end of texList. Splicing within one list keeps the stored link valid.
void Touch(DxContext* context, CDxTexture* t) {
    if (t->lastFrame != context->frame) {
        t->lastFrame = context->frame;
        context->frameTextureBytes += t->bytes;
    }
    context->texList.splice(context->texList.end(), context->texList, t->link);
}

CDxTexture* Need(DxContext* context, uint32_t id) {
    Grow(context, id);
    return context->texArray[id] ? context->texArray[id] : IDxTextureCreate(context, id);
}

// Textures of this frame the budget may trim or restore.
std::vector<CDxTexture*>& Candidates() {
    // Kept between calls to reuse its memory. The old pointers may be dangling, so the user must
    // clear it first.
    static std::vector<CDxTexture*> s_candidates;
    return s_candidates;
}

bool Trimmable(const DxContext* context, const CDxTexture* t) {
    return t->lastFrame == context->frame && t->pool == D3D9_POOL_MANAGED &&
           !(t->flags & TEXTURE_NO_BUDGET);
}

} // namespace

// Makes the samplers match ids and calls the device just for slots that differ. Slots from count
// up to the old boundCount are emptied as well.
void IDxTextureBind(DxContext* context, uint32_t count, const uint32_t* ids, float priority) {
    count = std::min(count, DX_SAMPLERS);
    // Entries at or above boundCount are leftovers from before IDxTextureUnbindAll, so they are
    // reset before being compared.
    for (uint32_t s = context->boundCount; s < count; ++s)
        context->bound[s] = DDI_INVALID_ID;
    context->boundCount = std::max(context->boundCount, count);
    for (uint32_t s = context->boundCount; s-- > 0;) {
        bool empty = s >= count || ids[s] == DDI_INVALID_ID;
        if (empty && context->bound[s] != DDI_INVALID_ID) {
            context->device->SetTexture(s, nullptr);
            context->bound[s] = DDI_INVALID_ID;
        }
    }
    for (uint32_t s = count; s-- > 0;) {
        // An id that is already in place is passed over entirely: its priority, frame and list
        // position stay as they were.
        if (ids[s] == DDI_INVALID_ID || ids[s] == context->bound[s])
            continue;
        CDxTexture* t = Need(context, ids[s]);
        // The first use in a frame sets the priority and later ones can lower it; high numbers are
        // trimmed first. This must precede Touch, which updates lastFrame.
        t->priority = t->lastFrame != context->frame ? priority : std::min(t->priority, priority);
        Touch(context, t);
        if (t->texture != nullptr)
            context->device->SetTexture(s, t->texture);
        context->bound[s] = ids[s];
    }
}

void IDxTextureUnbindAll(DxContext* context) {
    for (uint32_t s = context->boundCount; s-- > 0;) {
        if (context->bound[s] != DDI_INVALID_ID && context->device != nullptr)
            context->device->SetTexture(s, nullptr);
    }
    // The entries in bound keep their old ids; a boundCount of 0 is what makes them void.
    context->boundCount = 0;
}

void IDxTexturePreload(DxContext* context, const DdiCommand* cmd) {
    // The word count comes with the record: never read past it.
    uint32_t room = (DdiGetBytes(cmd) - DDI_PRELOAD_TEXTURES_BYTES) / 4;
    uint32_t words = std::min(DdiGetU32(cmd, 8), room);
    Grow(context, 32 * words);
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t bits = DdiGetU32(cmd, 12 + 4 * w);
        // Bit b of word w stands for id 32 * w + b, so bit 3 of word 1 is id 35. The lowest id of
        // a word is touched last and ends up nearest the end of texList.
        for (uint32_t b = 32; b-- > 0;)
            if (bits & (1u << b))
                Touch(context, Need(context, 32 * w + b));
    }
}

// Redraws one rectangle of an existing texture in all levels. Ids without a device texture are
// ignored, since creation uploads the full image anyway.
void IDxTextureChanged(DxContext* context, const DdiCommand* cmd) {
    uint32_t id = DdiGetU32(cmd, 8);
    CDxTexture* t = id < context->texArray.size() ? context->texArray[id] : nullptr;
    if (t == nullptr || t->texture == nullptr)
        return;
    ASSERTMSG(t->type == DDI_TEXTURE_2D, "tex->type == DDI_TEXTURE_2D");
    // Left, top, right, bottom, with the last two clipped to the texture. On 16 x 16, a rectangle
    // of 2, 3, 40, 8 becomes 2, 3, 16, 8.
    uint32_t rect[4] = {DdiGetU32(cmd, 12), DdiGetU32(cmd, 16),
                        std::min(DdiGetU32(cmd, 20), t->width),
                        std::min(DdiGetU32(cmd, 24), t->height)};
    if (rect[2] <= rect[0] || rect[3] <= rect[1])
        return;
    uint32_t levels = t->texture->GetLevelCount();
    std::vector<void*> bits(levels);
    std::vector<uint32_t> pitches(levels);
    // All levels stay locked together, because the engine call takes the pointers and pitches of
    // the whole chain at once. This flag stops the locks from marking everything as changed.
    for (uint32_t level = 0; level < levels; ++level) {
        D3d9LockedRect locked{};
        uint32_t result = t->texture->LockRect(level, &locked, nullptr, D3D9_LOCK_NO_DIRTY_UPDATE);
        ASSERTMSG(result == D3D9_OK && locked.bits, "SUCCEEDED(result) && lockedRect.pBits");
        bits[level] = locked.bits;
        pitches[level] = static_cast<uint32_t>(locked.pitch);
    }
    uint32_t position[2] = {rect[0], rect[1]};
    uint32_t dims[2] = {t->width, t->height};
    if (IDxCore().textureBltLevels)
        IDxCore().textureBltLevels(id, bits.data(), t->format, position, dims, pitches.data(), rect,
                                   levels);
    for (uint32_t level = 0; level < levels; ++level)
        t->texture->UnlockRect(level);
    const D3d9Rect dirty = {static_cast<int32_t>(rect[0]), static_cast<int32_t>(rect[1]),
                            static_cast<int32_t>(rect[2]), static_cast<int32_t>(rect[3])};
    // The locks recorded no change, so the area has to be marked here for the managed copy to
    // reach video memory. Coordinates are those of level 0.
    t->texture->AddDirtyRect(&dirty);
}

// Sets the number of skipped top levels and returns 1 if it changed. Textures exempt from
// reduction, outside the managed pool or at most 4 x 4 are left alone.
uint32_t IDxTextureSetLod(DxContext* context, CDxTexture* t, uint32_t levels) {
    if (t->texture == nullptr || (t->flags & TEXTURE_NO_REDUCTION) ||
        t->pool != D3D9_POOL_MANAGED || (t->width <= 4 && t->height <= 4) || levels == t->skipped)
        return 0;
    // Clamped so that one level remains; the result may equal the current value, hence the second
    // test.
    levels = std::min(levels, t->levels ? t->levels - 1 : 0);
    if (levels == t->skipped)
        return 0;
    uint32_t old = t->skipped;
    uint32_t r = context->detailReduction;
    t->skipped = levels;
    t->texture->SetLOD(levels);
    // Only crossing the detail reduction matters. At reduction 0, going from 0 to 1 counts the
    // texture, 1 to 2 changes nothing, and 1 to 0 uncounts it.
    if (old <= r && levels > r)
        ++context->reducedCount;
    else if (old > r && levels == r && context->reducedCount != 0)
        --context->reducedCount;
    t->bytes = CountBytes(*t, levels);
    return 1;
}

void IDxTextureSetReduction(DxContext* context, uint32_t levels) {
    if (levels == context->detailReduction)
        return;
    context->detailReduction = levels;
    // The new value becomes the baseline, so budget trims made against the old one no longer
    // count.
    context->reducedCount = 0;
    if (context->devLost)
        return;
    for (CDxTexture* t : context->texList)
        IDxTextureSetLod(context, t,
                         (t->flags & TEXTURE_REDUCE_LESS) && levels > 0 ? levels - 1 : levels);
}

// Trims textures when the frame is over budget, or gives one level back to one texture after a
// long spell with room to spare.
void IDxTextureBudget(DxContext* context, uint32_t surfaceBytes) {
    uint64_t budget = context->budget;
    // When surfaces alone take 7/8 of the budget, no step is taken in either direction. A budget
    // of 0 turns the whole mechanism off.
    if (budget == 0 || surfaceBytes >= budget * 7 / 8)
        return;
    uint64_t use = uint64_t{context->frameTextureBytes} + surfaceBytes;
    std::vector<CDxTexture*>& list = Candidates();
    list.clear();
    if (use > budget) {
        context->lastReductionFrame = context->frame;
        for (CDxTexture* t : context->texList)
            if (Trimmable(context, t) && t->skipped + 1 < t->levels)
                list.push_back(t);
        // Least trimmed first, then the highest priority number. The stable sort leaves ties in
        // texList order, least recently touched first.
        std::stable_sort(list.begin(), list.end(), [](const CDxTexture* a, const CDxTexture* b) {
            return a->skipped != b->skipped ? a->skipped < b->skipped : a->priority > b->priority;
        });
        uint32_t changed = 0;
        for (CDxTexture* t : list) {
            if (changed >= MAX_REDUCED_PER_FRAME || use <= budget)
                break;
            uint32_t before = t->bytes;
            if (IDxTextureSetLod(context, t, t->skipped + 1)) {
                ++changed;
                // Tracks the saving, so trimming stops as soon as the total fits.
                use = use - before + t->bytes;
            }
        }
        return;
    }
    // The gap below the budget keeps a restored level from pushing the next frame straight over
    // it. Small budgets give 0, which blocks restoring.
    uint64_t roomy = budget > RESTORE_HEADROOM ? budget - RESTORE_HEADROOM : 0;
    if (context->reducedCount == 0 ||
        context->frame - context->lastReductionFrame <= RESTORE_FRAMES || use >= roomy)
        return;
    for (CDxTexture* t : context->texList)
        if (Trimmable(context, t) && t->skipped > context->detailReduction)
            list.push_back(t);
    // The reverse of the trimming order: most trimmed first, then the lowest priority number.
    std::stable_sort(list.begin(), list.end(), [](const CDxTexture* a, const CDxTexture* b) {
        return a->skipped != b->skipped ? a->skipped > b->skipped : a->priority < b->priority;
    });
    for (CDxTexture* t : list) {
        if (use >= roomy)
            break;
        // Works out the total with one more level before changing anything. skipped is above
        // detailReduction here, so subtracting 1 cannot wrap.
        uint64_t next = use + CountBytes(*t, t->skipped - 1) - t->bytes;
        if (next < roomy && IDxTextureSetLod(context, t, t->skipped - 1))
            return;
    }
}
