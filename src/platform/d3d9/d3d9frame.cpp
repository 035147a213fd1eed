// Scenes, clears, the viewport, copies between surfaces, gamma and presenting through the
// window stand-in.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <emmintrin.h>

#include "platform/d3d9/d3d9int.h"
#include "platform/gdi/gdiwnd.h"

namespace {

bool Intersect(D3d9Rect* a, const D3d9Rect& b) {
    a->left = std::max(a->left, b.left);
    a->top = std::max(a->top, b.top);
    a->right = std::min(a->right, b.right);
    a->bottom = std::min(a->bottom, b.bottom);
    return a->left < a->right && a->top < a->bottom;
}

D3d9Rect WholeRect(const CD3d9Surface* surface) {
    return {0, 0, static_cast<int32_t>(surface->Desc().width),
            static_cast<int32_t>(surface->Desc().height)};
}

bool RectInside(const D3d9Rect& r, const CD3d9Surface* surface) {
    D3d9Rect whole = WholeRect(surface);
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= whole.right && r.bottom <= whole.bottom;
}

uint32_t BytesPerTexel(uint32_t format) {
    D3d9FormatLayout layout{0, 1};
    ID3d9FormatLayout(format, &layout);
    return layout.blockSide == 1 ? layout.bytesPerBlock : 0;
}

// Texels left..right-1 of a row, one at a time; the texel size is a constant here so that
// each becomes plain stores.
template <uint32_t TEXEL>
void FillRow(uint8_t* row, int32_t left, int32_t right, uint32_t value, uint32_t keepMask) {
    if (keepMask == 0) {
        // Nothing kept: no texel needs reading.
        for (int32_t x = left; x < right; ++x)
            memcpy(row + static_cast<size_t>(x) * TEXEL, &value, TEXEL);
        return;
    }
    for (int32_t x = left; x < right; ++x) {
        uint8_t* p = row + static_cast<size_t>(x) * TEXEL;
        uint32_t old = 0;
        memcpy(&old, p, TEXEL); // the stand-in runs on a little-endian processor
        uint32_t v = (old & keepMask) | (value & ~keepMask);
        memcpy(p, &v, TEXEL);
    }
}

template <uint32_t TEXEL>
void FillRect(CD3d9Surface* surface, const D3d9Rect& rect, uint32_t value, uint32_t keepMask) {
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* row = surface->Storage() + static_cast<size_t>(y) * surface->Pitch();
        int32_t x = rect.left;
        if (TEXEL == 4) {
            // Four texels a register at a time; the old ones read only when bits are kept.
            const __m128i fill = _mm_set1_epi32(static_cast<int>(value & ~keepMask));
            const __m128i keep = _mm_set1_epi32(static_cast<int>(keepMask));
            for (; x + 4 <= rect.right; x += 4) {
                __m128i* p = reinterpret_cast<__m128i*>(row + static_cast<size_t>(x) * 4);
                const __m128i kept =
                    keepMask ? _mm_and_si128(_mm_loadu_si128(p), keep) : _mm_setzero_si128();
                _mm_storeu_si128(p, _mm_or_si128(kept, fill));
            }
        }
        FillRow<TEXEL>(row, x, rect.right, value, keepMask);
    }
}

// Refreshes of the display a Present waits for, by its interval.
uint32_t RefreshesPerPresent(uint32_t interval) {
    switch (interval) {
    case D3D9_PRESENT_INTERVAL_IMMEDIATE:
        return 0;
    case D3D9_PRESENT_INTERVAL_TWO:
        return 2;
    case D3D9_PRESENT_INTERVAL_THREE:
        return 3;
    case D3D9_PRESENT_INTERVAL_FOUR:
        return 4;
    default:
        return 1;
    }
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The back buffer as the window's picture: rows of blue, green, red, through the ramp in
// full screen.
void ToPicture(const CD3d9Surface& back, bool windowed, const D3d9GammaRamp& ramp,
               GdiBitmap& picture) {
    const D3d9SurfaceDesc& desc = back.Desc();
    bool gamma = !windowed; // the ramp drives the display only in full screen
    for (uint32_t y = 0; y < desc.height; ++y) {
        const uint8_t* row = back.Storage() + static_cast<size_t>(y) * back.Pitch();
        uint8_t* out = picture.pixels + static_cast<size_t>(y) * picture.stride;
        uint32_t x = 0;
        if (!gamma && desc.format != D3D9_FMT_R5G6B5) {
            // The common case: blue, green, red as they lie, four bytes stored for three
            // (the fourth is the next pixel's, written over next); the last pixel of the
            // row goes below, as the row may end there.
            for (; x + 1 < desc.width; ++x, out += 3)
                memcpy(out, row + 4 * x, 4);
        }
        for (; x < desc.width; ++x, out += 3) {
            uint32_t r, g, b;
            if (desc.format == D3D9_FMT_R5G6B5) {
                uint32_t v = row[2 * x] | (row[2 * x + 1] << 8);
                r = ((v >> 11) & 31) * 255 / 31;
                g = ((v >> 5) & 63) * 255 / 63;
                b = (v & 31) * 255 / 31;
            } else {
                b = row[4 * x];
                g = row[4 * x + 1];
                r = row[4 * x + 2];
            }
            if (gamma) {
                r = ramp.red[r] >> 8;
                g = ramp.green[g] >> 8;
                b = ramp.blue[b] >> 8;
            }
            out[0] = static_cast<uint8_t>(b); // the picture's rows run blue, green, red
            out[1] = static_cast<uint8_t>(g);
            out[2] = static_cast<uint8_t>(r);
        }
    }
}

} // namespace

void ID3d9PictureFree::operator()(GdiBitmap* picture) const {
    GdiBitmapFree(picture);
    delete picture;
}

uint32_t CD3d9Device::BeginScene() {
    ID3d9Trace("BeginScene()");
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_BEGIN_SCENE))
        return fault;
    if (m_inScene)
        return D3D9_ERR_INVALIDCALL;
    m_inScene = true;
    return D3D9_OK;
}

uint32_t CD3d9Device::EndScene() {
    ID3d9Trace("EndScene()");
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_END_SCENE))
        return fault;
    if (!m_inScene)
        return D3D9_ERR_INVALIDCALL;
    m_inScene = false;
    return D3D9_OK;
}

uint32_t CD3d9Device::SetViewport(const D3d9Viewport* viewport) {
    ID3d9Trace("SetViewport(%u, %u, %u, %u)", viewport ? viewport->x : 0,
               viewport ? viewport->y : 0, viewport ? viewport->width : 0,
               viewport ? viewport->height : 0);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_SET_VIEWPORT))
        return fault;
    if (viewport == nullptr || m_renderTarget == nullptr)
        return D3D9_ERR_INVALIDCALL;
    const D3d9SurfaceDesc& target = m_renderTarget->Desc();
    uint64_t right = uint64_t{viewport->x} + viewport->width;
    uint64_t bottom = uint64_t{viewport->y} + viewport->height;
    if (viewport->width == 0 || viewport->height == 0 || right > target.width ||
        bottom > target.height || !(viewport->minZ >= 0.0f && viewport->minZ <= 1.0f) ||
        !(viewport->maxZ >= 0.0f && viewport->maxZ <= 1.0f))
        return D3D9_ERR_INVALIDCALL;
    m_viewport = *viewport;
    return D3D9_OK;
}

uint32_t CD3d9Device::GetViewport(D3d9Viewport* viewport) {
    if (viewport == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D9_OK;
}

void CD3d9Device::ClearSurface(CD3d9Surface* surface, const D3d9Rect& rect, uint32_t flags,
                               uint32_t color, float z, uint32_t stencil) {
    uint32_t format = surface->Desc().format;
    uint32_t texel = BytesPerTexel(format);
    uint32_t value = 0;
    uint32_t keepMask = 0; // bits of each texel the clear leaves alone
    if (format == D3D9_FMT_D16) {
        value = static_cast<uint32_t>(std::clamp(double{z}, 0.0, 1.0) * 65535.0 + 0.5);
    } else if (format == D3D9_FMT_D24S8) {
        // In double: 2^24 - 1 plus a half rounds up to 2^24 in single precision.
        uint32_t depth = static_cast<uint32_t>(std::clamp(double{z}, 0.0, 1.0) * 16777215.0 + 0.5);
        value = (depth << 8) | (stencil & 0xFF);
        if (!(flags & D3D9_CLEAR_ZBUFFER))
            keepMask |= 0xFFFFFF00;
        if (!(flags & D3D9_CLEAR_STENCIL))
            keepMask |= 0xFF;
    } else if (format == D3D9_FMT_R5G6B5) {
        uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
        value = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    } else {
        value = format == D3D9_FMT_X8R8G8B8 ? color | 0xFF000000 : color;
    }
    if (texel == 4)
        FillRect<4>(surface, rect, value, keepMask);
    else if (texel == 2)
        FillRect<2>(surface, rect, value, keepMask);
    else if (texel == 1)
        FillRect<1>(surface, rect, value, keepMask);
}

uint32_t CD3d9Device::Clear(uint32_t count, const D3d9Rect* rects, uint32_t flags, uint32_t color,
                            float z, uint32_t stencil) {
    ID3d9Trace("Clear(%u, 0x%x, 0x%08x, %g, %u)", count, flags, color, static_cast<double>(z),
               stencil);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_CLEAR))
        return fault;
    if ((count != 0 && rects == nullptr) || (flags & ~7u) || flags == 0 ||
        !(z >= 0.0f && z <= 1.0f))
        return D3D9_ERR_INVALIDCALL;
    if ((flags & D3D9_CLEAR_TARGET) && m_renderTarget == nullptr)
        return D3D9_ERR_INVALIDCALL;
    bool wantsDepth = flags & (D3D9_CLEAR_ZBUFFER | D3D9_CLEAR_STENCIL);
    if (wantsDepth && m_depthStencil == nullptr)
        return D3D9_ERR_INVALIDCALL;
    if ((flags & D3D9_CLEAR_STENCIL) && m_depthStencil->Desc().format != D3D9_FMT_D24S8)
        return D3D9_ERR_INVALIDCALL;
    D3d9Rect view = {static_cast<int32_t>(m_viewport.x), static_cast<int32_t>(m_viewport.y),
                     static_cast<int32_t>(m_viewport.x + m_viewport.width),
                     static_cast<int32_t>(m_viewport.y + m_viewport.height)};
    for (uint32_t i = 0; i < (count == 0 ? 1 : count); ++i) {
        D3d9Rect r = view;
        if (count != 0 && !Intersect(&r, rects[i]))
            continue;
        if (flags & D3D9_CLEAR_TARGET) {
            D3d9Rect t = r;
            if (Intersect(&t, WholeRect(m_renderTarget)))
                SubmitClear(m_renderTarget, t, flags, color, z, stencil);
        }
        if (wantsDepth) {
            D3d9Rect d = r;
            if (Intersect(&d, WholeRect(m_depthStencil)))
                SubmitClear(m_depthStencil, d, flags, color, z, stencil);
        }
    }
    return D3D9_OK;
}

uint32_t CD3d9Device::UpdateTexture(CD3d9Texture* source, CD3d9Texture* dest) {
    if (source == nullptr || dest == nullptr || source->Pool() != D3D9_POOL_SYSTEMMEM ||
        dest->Pool() != D3D9_POOL_DEFAULT || source->Format() != dest->Format() ||
        source->IsCube() != dest->IsCube())
        return D3D9_ERR_INVALIDCALL;
    D3d9SurfaceDesc a = {}, b = {};
    source->GetLevelDesc(0, &a);
    dest->GetLevelDesc(0, &b);
    if (a.width != b.width || a.height != b.height ||
        source->GetLevelCount() < dest->GetLevelCount())
        return D3D9_ERR_INVALIDCALL;
    SettleIfUsed(dest); // recorded draws sample the texels as they were
    WrittenOutside(dest);
    uint32_t faces = dest->IsCube() ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level < dest->GetLevelCount(); ++level) {
            CD3d9Surface* from = source->Level(face, level);
            CD3d9Surface* to = dest->Level(face, level);
            memcpy(to->Storage(), from->Storage(), to->m_bits.size());
        }
    return D3D9_OK;
}

uint32_t CD3d9Device::GetRenderTargetData(CD3d9Surface* target, CD3d9Surface* dest) {
    ID3d9Trace("GetRenderTargetData(%p, %p)", static_cast<void*>(target), static_cast<void*>(dest));
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_GET_RENDER_TARGET_DATA))
        return fault;
    if (target == nullptr || dest == nullptr)
        return D3D9_ERR_INVALIDCALL;
    const D3d9SurfaceDesc& a = target->Desc();
    const D3d9SurfaceDesc& b = dest->Desc();
    if (!(a.usage & D3D9_USAGE_RENDERTARGET) || a.multiSampleType != 0 ||
        b.pool != D3D9_POOL_SYSTEMMEM || a.format != b.format || a.width != b.width ||
        a.height != b.height)
        return D3D9_ERR_INVALIDCALL;
    // HV_D3D9_CAPTURE: the frame written out before it is drawn (a multisampled back buffer
    // is read through a resolved copy of its size).
    if (a.width == m_backBuffer->Desc().width && a.height == m_backBuffer->Desc().height)
        ID3d9CaptureOnRead(this);
    SettleIfUsed(target); // the copy holds what the recorded draws make of it
    WrittenOutside(dest);
    memcpy(dest->Storage(), target->Storage(), dest->m_bits.size());
    return D3D9_OK;
}

uint32_t CD3d9Device::StretchRect(CD3d9Surface* source, const D3d9Rect* sourceRect,
                                  CD3d9Surface* dest, const D3d9Rect* destRect, uint32_t filter) {
    ID3d9Trace("StretchRect(%p, %p, %u)", static_cast<void*>(source), static_cast<void*>(dest),
               filter);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_STRETCH_RECT))
        return fault;
    if (source == nullptr || dest == nullptr || source == dest || filter > 2 ||
        source->Pool() != D3D9_POOL_DEFAULT || dest->Pool() != D3D9_POOL_DEFAULT ||
        source->Desc().format != dest->Desc().format || dest->Desc().multiSampleType != 0)
        return D3D9_ERR_INVALIDCALL;
    uint32_t texel = BytesPerTexel(source->Desc().format);
    D3d9Rect s = sourceRect ? *sourceRect : WholeRect(source);
    D3d9Rect d = destRect ? *destRect : WholeRect(dest);
    if (texel == 0 || !RectInside(s, source) || !RectInside(d, dest))
        return D3D9_ERR_INVALIDCALL;
    SubmitCopy(source, s, dest, d);
    return D3D9_OK;
}

void ID3d9CopyRect(CD3d9Surface* source, const D3d9Rect& s, CD3d9Surface* dest, const D3d9Rect& d) {
    const uint32_t texel = BytesPerTexel(source->Desc().format);
    // Point sampling at the centre of each destination texel; multisampled sources hold one
    // sample per texel, so this resolves them too.
    int32_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left,
            dh = d.bottom - d.top;
    for (int32_t y = 0; y < dh; ++y) {
        int32_t sy = s.top + static_cast<int32_t>((2 * int64_t{y} + 1) * sh / (2 * int64_t{dh}));
        for (int32_t x = 0; x < dw; ++x) {
            int32_t sx =
                s.left + static_cast<int32_t>((2 * int64_t{x} + 1) * sw / (2 * int64_t{dw}));
            memcpy(dest->Storage() + static_cast<size_t>(d.top + y) * dest->Pitch() +
                       static_cast<size_t>(d.left + x) * texel,
                   source->Storage() + static_cast<size_t>(sy) * source->Pitch() +
                       static_cast<size_t>(sx) * texel,
                   texel);
        }
    }
}

uint32_t CD3d9Device::SetGammaRamp(uint32_t swapChain, uint32_t flags, const D3d9GammaRamp* ramp) {
    ID3d9Trace("SetGammaRamp(%u, %u)", swapChain, flags);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_SET_GAMMA_RAMP))
        return fault;
    if (swapChain != 0 || ramp == nullptr)
        return D3D9_ERR_INVALIDCALL;
    m_gamma = *ramp;
    return D3D9_OK;
}

void CD3d9Device::GetGammaRamp(uint32_t swapChain, D3d9GammaRamp* ramp) {
    if (swapChain == 0 && ramp != nullptr)
        *ramp = m_gamma;
}

uint32_t CD3d9Device::SetDialogBoxMode(uint32_t enable) {
    if (enable && !(m_params.flags & D3D9_PRESENTFLAG_LOCKABLE_BACKBUFFER))
        return D3D9_ERR_INVALIDCALL;
    m_dialogBoxMode = enable != 0;
    return D3D9_OK;
}

uint32_t CD3d9Device::GetDisplayMode(uint32_t swapChain, D3d9DisplayMode* mode) {
    if (swapChain != 0 || mode == nullptr)
        return D3D9_ERR_INVALIDCALL;
    if (m_params.windowed)
        return m_d3d->GetAdapterDisplayMode(m_adapter, mode);
    *mode = {m_params.backBufferWidth, m_params.backBufferHeight,
             m_params.fullScreenRefreshRate ? m_params.fullScreenRefreshRate : 60,
             m_params.backBufferFormat};
    return D3D9_OK;
}

// The display this device stands in for refreshes at its mode's rate; a Present with a
// waiting interval shows its picture at the refresh that many periods after the last one it
// waited for, or at once when that has passed. Callers that leave the pace to the display
// (vertical sync) rely on this wait, or they would draw as fast as the processor allows.
void CD3d9Device::WaitForRefresh() {
    // Benchmarks time a program's own pace with HV_PRESENT_NO_WAIT set.
    static const bool s_noWait = getenv("HV_PRESENT_NO_WAIT") != nullptr;
    const uint32_t refreshes = RefreshesPerPresent(m_params.presentationInterval);
    if (refreshes == 0 || s_noWait)
        return;
    const uint32_t rate = m_params.fullScreenRefreshRate ? m_params.fullScreenRefreshRate : 60;
    const int64_t due = m_lastRefreshNs + int64_t{refreshes} * 1000000000 / rate;
    int64_t now = NowNs();
    if (m_lastRefreshNs != 0 && now < due) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
        now = due;
    }
    m_lastRefreshNs = now;
}

uint32_t CD3d9Device::Present(const D3d9Rect* src, const D3d9Rect* dst, uint32_t window,
                              const void* dirty) {
    (void)dirty;
    ID3d9Trace("Present(%u)", window);
    uint32_t refused = ID3d9Fault(D3D9_CALL_PRESENT);
    if (refused == D3D9_ERR_DEVICELOST)
        m_state = DEVICE_LOST; // a lost present stays lost until regained
    if (refused == D3D9_OK && m_state != DEVICE_OK)
        refused = D3D9_ERR_DEVICELOST;
    if (refused == D3D9_OK && (m_inScene || (src != nullptr || dst != nullptr)))
        refused = D3D9_ERR_INVALIDCALL;
    if (refused != D3D9_OK) {
        Settle(); // what was drawn stays drawn, as when every draw ran at once
        return refused;
    }
    uint32_t target = window != 0 ? window : m_params.deviceWindow;
    WaitForRefresh();
    if (SkipsUnseen()) {
        SettleOffscreen();
        m_shownPresents = 0;
        StartFrame(false);
        return D3D9_OK;
    }
    const D3d9SurfaceDesc& desc = m_backBuffer->Desc();
    const int32_t width = static_cast<int32_t>(desc.width);
    const int32_t height = static_cast<int32_t>(desc.height);
    // The window holds the last frame's picture until something else presents to it; a
    // kept frame then needs no presenting at all.
    const bool windowHolds = m_shownPresents != 0 && GdiWndPresents(target) == m_shownPresents;
    if (KeepsLastFrame(target, windowHolds)) {
        StartFrame(true);
        return D3D9_OK;
    }
    Settle();
    // The picture lives from frame to frame: a new one each time costs its allocation and
    // the first touch of every page.
    if (m_picture == nullptr)
        m_picture.reset(new GdiBitmap);
    GdiBitmap& picture = *m_picture;
    if ((picture.width != width || picture.height != height) &&
        !GdiBitmapCreate(&picture, width, height)) {
        StartFrame(false);
        return D3D9_E_OUTOFMEMORY;
    }
    ToPicture(*m_backBuffer, m_params.windowed != 0, m_gamma, picture);
    if (ChecksThisFrame()) {
        const GdiBitmap* shown = GdiWndGetSurface(target);
        CountChecked(shown == nullptr ||
                     memcmp(shown->pixels, picture.pixels,
                            static_cast<size_t>(picture.stride) * picture.height) != 0);
    }
    // The window takes the picture's pixels and hands back others, sparing a copy.
    const bool presented = GdiWndPresentSwap(target, &picture);
    m_shownPresents = presented ? GdiWndPresents(target) : 0;
    StartFrame(presented && Recording());
    if (!presented) {
        ID3d9LogOnce("Present: window %u is gone", target);
        return D3D9_ERR_INVALIDCALL;
    }
    return D3D9_OK;
}
