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

Binding& State() {
    static Binding binding;
    return binding;
}

// Loads what is missing; any missing piece answers 0 and keeps what was obtained.
uint32_t Load() {
    Binding& b = State();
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
    {GR_FVF_POSITION | GR_FVF_BLEND, 0x8006}, // XYZB1, last beta as a colour
    {GR_FVF_POSITION, 0x2},
    {GR_FVF_NORMAL, 0x10},
    {GR_FVF_TANGENT, D3DFVF_TANGENT},
    {GR_FVF_BITANGENT, D3DFVF_BITANGENT},
    {GR_FVF_DIFFUSE, 0x40},
    {GR_FVF_TANGENT_FRAME, D3DFVF_TANGENT_FRAME},
};

} // namespace

uint32_t DxBind() {
    ++State().refCount; // counted even when loading fails; the context's end drops it
    return Load();
}

void DxUnbind() {
    Binding& b = State();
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
    return State().d3d;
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
        result = (highest - 7) << 8;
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
    constexpr uint8_t FLOAT2 = 1, FLOAT3 = 2, D3DCOLOR = 4, UBYTE4 = 5;
    constexpr uint8_t POSITION = 0, BLENDINDICES = 2, NORMAL = 3, TEXCOORD = 5, TANGENT = 6,
                      BINORMAL = 7, COLOR = 10;
    elements->clear();
    uint16_t offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint16_t size) {
        elements->push_back({0, offset, type, 0, usage, index});
        offset = static_cast<uint16_t>(offset + size);
    };
    add(FLOAT3, POSITION, 0, 12);
    if ((fvf & 0x400E) == 6)
        add((caps & GR_CAPS_UBYTE4) ? UBYTE4 : D3DCOLOR, BLENDINDICES, 0, 4);
    if (fvf & 0x10)
        add(FLOAT3, NORMAL, 0, 12);
    if (fvf & D3DFVF_TANGENT)
        add(FLOAT3, TANGENT, 0, 12);
    if (fvf & D3DFVF_BITANGENT)
        add(FLOAT3, BINORMAL, 0, 12);
    if (fvf & 0x40)
        add(D3DCOLOR, COLOR, 0, 4);
    if (fvf & D3DFVF_TANGENT_FRAME) {
        add(D3DCOLOR, NORMAL, 0, 4);
        add(D3DCOLOR, TANGENT, 0, 4);
        add(D3DCOLOR, BINORMAL, 0, 4);
    }
    uint32_t sets = (fvf >> 8) & 0xF;
    for (uint32_t i = 0; i < sets; ++i)
        add(FLOAT2, TEXCOORD, static_cast<uint8_t>(i), 8);
    elements->push_back(D3D9_DECL_END);
}

void IDxFvfSet(CD3d9Device* device, DxFvfCache* cache, uint32_t caps, uint32_t fvf) {
    if (!(fvf & (D3DFVF_TANGENT | D3DFVF_BITANGENT | D3DFVF_TANGENT_FRAME))) {
        DxCheckResult(device->SetFVF(fvf));
        return;
    }
    ASSERTMSG(!(fvf & D3DFVF_TANGENT_FRAME) || !(fvf & (0x10 | D3DFVF_TANGENT | D3DFVF_BITANGENT)),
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
