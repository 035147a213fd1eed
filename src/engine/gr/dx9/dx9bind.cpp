#include "engine/gr/dx9/dx9bind.h"

#include <cstdio>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9adapter.h"
#include "engine/gr/grapi.h" // GR_CAPS_UBYTE4

namespace {

struct Binding {
    D3d9Library* library = nullptr;
    CD3d9* d3d = nullptr;
    uint32_t refCount = 0;
};

Binding& TheBinding() {
    static Binding binding;
    return binding;
}

// Loads what is missing; any missing piece answers 0 and keeps what was obtained.
uint32_t Load() {
    Binding& b = TheBinding();
    if (b.library == nullptr)
        b.library = D3d9LoadLibrary("d3d9.dll");
    if (b.library == nullptr)
        return 0;
    if (b.d3d == nullptr) {
        D3d9CreateProc create = D3d9GetProcAddress(b.library, "Direct3DCreate9");
        if (create == nullptr)
            return 0;
        b.d3d = create(D3D9_SDK_VERSION);
        if (b.d3d == nullptr)
            return 0;
        IDxAdapterEnumerate(b.d3d);
    }
    return 1;
}

struct FvfRow {
    uint32_t core;
    uint32_t backEnd;
};

// Taken in order: a row applies when all its core bits are present and consumes them.
constexpr FvfRow s_fvfRows[] = {
    {GR_FVF_POSITION | GR_FVF_BLEND, D3D9_FVF_XYZB1 | D3D9_FVF_LASTBETA_D3DCOLOR},
    {GR_FVF_POSITION, D3D9_FVF_XYZ},
    {GR_FVF_NORMAL, D3D9_FVF_NORMAL},
    {GR_FVF_TANGENT, D3DFVF_TANGENT},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT},
    {GR_FVF_DIFFUSE, D3D9_FVF_DIFFUSE},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
};

} // namespace

uint32_t DxBind() {
    ++TheBinding().refCount; // counted even when loading fails; the context's end drops it
    return Load();
}

void DxUnbind() {
    Binding& b = TheBinding();
    ASSERTMSG(b.refCount != 0, "m_refCount");
    if (--b.refCount != 0)
        return;
    IDxAdapterFree();
    if (b.d3d != nullptr)
        b.d3d->Release();
    b.d3d = nullptr;
    if (b.library != nullptr)
        D3d9FreeLibrary(b.library);
    b.library = nullptr;
}

CD3d9* DxGetDirect3D() {
    Load();
    return TheBinding().d3d;
}

void DxCheckFailed(uint32_t result, const char* file, int line) {
    char text[64];
    snprintf(text, sizeof text, "!FAILED(result), result = 0x%x", result);
    ErrAssertFailed(text, file, line);
}

uint32_t IDxFvfFromGr(uint32_t grFvf) {
    ASSERTMSG(!((grFvf & GR_FVF_TANGENT_FRAME) &&
                (grFvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))),
              "!(grfvf & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT))");
    uint32_t result = 0;
    uint32_t sets = grFvf & 0xFF00;
    if (sets != 0) {
        uint32_t highest = 31 - static_cast<uint32_t>(__builtin_clz(sets));
        result = (highest - 7) << D3D9_FVF_TEXCOUNT_SHIFT;
        grFvf &= ~0xFF00u;
    }
    for (const FvfRow& row : s_fvfRows) {
        if ((grFvf & row.core) != row.core)
            continue;
        result |= row.backEnd;
        grFvf &= ~row.core;
    }
    ASSERTMSG(grFvf == 0, "currFlag");
    return result;
}

void IDxFvfBuildDeclaration(uint32_t fvf, uint32_t caps, std::vector<D3d9VertexElement>* elements) {
    elements->clear();
    uint16_t offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint16_t size) {
        elements->push_back({0, offset, type, 0, usage, index});
        offset = static_cast<uint16_t>(offset + size);
    };
    add(D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_POSITION, 0, 12);
    if ((fvf & D3D9_FVF_POSITION_MASK) == D3D9_FVF_XYZB1)
        add((caps & GR_CAPS_UBYTE4) ? D3D9_DECLTYPE_UBYTE4 : D3D9_DECLTYPE_D3DCOLOR,
            D3D9_DECLUSAGE_BLENDINDICES, 0, 4);
    if (fvf & D3D9_FVF_NORMAL)
        add(D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_NORMAL, 0, 12);
    if (fvf & D3DFVF_TANGENT)
        add(D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_TANGENT, 0, 12);
    if (fvf & D3DFVF_BITANGENT)
        add(D3D9_DECLTYPE_FLOAT3, D3D9_DECLUSAGE_BINORMAL, 0, 12);
    if (fvf & D3D9_FVF_DIFFUSE)
        add(D3D9_DECLTYPE_D3DCOLOR, D3D9_DECLUSAGE_COLOR, 0, 4);
    if (fvf & D3DFVF_TANGENT_FRAME) {
        add(D3D9_DECLTYPE_D3DCOLOR, D3D9_DECLUSAGE_NORMAL, 0, 4);
        add(D3D9_DECLTYPE_D3DCOLOR, D3D9_DECLUSAGE_TANGENT, 0, 4);
        add(D3D9_DECLTYPE_D3DCOLOR, D3D9_DECLUSAGE_BINORMAL, 0, 4);
    }
    uint32_t sets = (fvf & D3D9_FVF_TEXCOUNT_MASK) >> D3D9_FVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < sets; ++i)
        add(D3D9_DECLTYPE_FLOAT2, D3D9_DECLUSAGE_TEXCOORD, static_cast<uint8_t>(i), 8);
    elements->push_back(D3D9_DECL_END);
}

void IDxFvfSet(CD3d9Device* device, DxFvfCache* cache, uint32_t caps, uint32_t fvf) {
    if (!(fvf & (D3DFVF_TANGENT | D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME))) {
        DxCheckResult(device->SetFVF(fvf));
        return;
    }
    ASSERTMSG(!(fvf & D3DFVF_TANGENT_FRAME) ||
                  !(fvf & (D3D9_FVF_NORMAL | D3DFVF_TANGENT | D3DFVF_BITANGENT)),
              "!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (D3DFVF_NORMAL | D3DFVF_TANGENT | "
              "D3DFVF_BITANGENT))");
    CD3d9VertexDeclaration* declaration = nullptr;
    for (const DxFvfCache::Entry& e : cache->entries)
        if (e.fvf == fvf)
            declaration = e.declaration;
    if (declaration == nullptr) {
        std::vector<D3d9VertexElement> elements;
        IDxFvfBuildDeclaration(fvf, caps, &elements);
        if (device->CreateVertexDeclaration(elements.data(), &declaration) != D3D9_OK)
            return; // nothing bound
        cache->entries.push_back({fvf, declaration});
    }
    DxCheckResult(device->SetVertexDeclaration(declaration));
}

void IDxFvfReleaseAll(DxFvfCache* cache) {
    for (DxFvfCache::Entry& e : cache->entries)
        e.declaration->Release();
    cache->entries.clear();
}
