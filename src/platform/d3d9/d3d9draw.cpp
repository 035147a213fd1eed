// Draw calls: the checks of the state subset, vertex fetch from the flexible vertex format,
// index checks against the bound buffers, and primitive assembly.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9raster.h"

namespace {

constexpr uint32_t PRIM_LINELIST = 2, PRIM_LINESTRIP = 3, PRIM_TRIANGLELIST = 4;
constexpr uint32_t FVF_POSITION_MASK = 0x400E, FVF_XYZ = 0x2, FVF_XYZRHW = 0x4, FVF_XYZB1 = 0x6;
constexpr uint32_t FVF_NORMAL = 0x10, FVF_DIFFUSE = 0x40, FVF_LASTBETA_D3DCOLOR = 0x8000;

struct Range {
    uint32_t state, low, high;
};

// Render states the draw understands, with the values it draws; the rest take any value.
constexpr Range s_renderRanges[] = {
    {7, 0, 1},  {8, 2, 3},  {19, 1, 10}, {20, 1, 10}, {22, 1, 3},     {23, 1, 8},    {25, 1, 8},
    {53, 1, 8}, {54, 1, 8}, {55, 1, 8},  {56, 1, 8},  {152, 0, 0x3F}, {168, 0, 0xF},
};
constexpr Range s_samplerRanges[] = {{1, 1, 3}, {2, 1, 3}, {5, 1, 3}, {6, 1, 3}, {7, 0, 2}};
constexpr uint32_t s_stageOps[] = {1, 2, 3, 4, 5, 7, 11, 13, 15, 16, 18, 22};

bool StageOpOffered(uint32_t op) {
    return std::find(std::begin(s_stageOps), std::end(s_stageOps), op) != std::end(s_stageOps);
}

bool ArgOffered(uint32_t arg) {
    return (arg & ~0x1Fu) == 0 && (arg & 0xF) <= 3;
}

struct VertexLayout {
    uint32_t size = 0;
    uint32_t diffuse = 0; // offsets; 0 = absent (position always comes first)
    uint32_t tex = 0;
    uint32_t texSets = 0;
    bool pretransformed = false;
};

bool DecodeFvf(uint32_t fvf, VertexLayout* layout) {
    uint32_t position = fvf & FVF_POSITION_MASK;
    uint32_t known = FVF_POSITION_MASK | FVF_NORMAL | FVF_DIFFUSE | 0xF00 | FVF_LASTBETA_D3DCOLOR;
    if ((fvf & ~known) != 0 || (fvf >> 8 & 0xF) > 8)
        return false;
    if ((fvf & FVF_LASTBETA_D3DCOLOR) && position != FVF_XYZB1)
        return false;
    uint32_t offset;
    if (position == FVF_XYZ)
        offset = 12;
    else if (position == FVF_XYZRHW || position == FVF_XYZB1)
        offset = 16;
    else
        return false;
    layout->pretransformed = position == FVF_XYZRHW;
    if (fvf & FVF_NORMAL)
        offset += 12;
    if (fvf & FVF_DIFFUSE) {
        layout->diffuse = offset;
        offset += 4;
    }
    layout->tex = offset;
    layout->texSets = fvf >> 8 & 0xF;
    layout->size = offset + 8 * layout->texSets;
    return true;
}

float LoadFloat(const uint8_t* p) {
    float f;
    memcpy(&f, p, 4);
    return f;
}

void Pretransformed(const VertexLayout& layout, const uint8_t* data, D3d9ScreenVertex* out) {
    *out = D3d9ScreenVertex{};
    out->x = LoadFloat(data);
    out->y = LoadFloat(data + 4);
    out->z = LoadFloat(data + 8);
    out->rhw = LoadFloat(data + 12);
    uint32_t argb = 0xFFFFFFFF;
    if (layout.diffuse != 0)
        memcpy(&argb, data + layout.diffuse, 4);
    out->color[0][0] = ((argb >> 16) & 0xFF) / 255.0f;
    out->color[0][1] = ((argb >> 8) & 0xFF) / 255.0f;
    out->color[0][2] = (argb & 0xFF) / 255.0f;
    out->color[0][3] = (argb >> 24) / 255.0f;
    for (uint32_t t = 0; t < D3D9_MAX_TEXCOORDS; ++t) {
        bool present = t < layout.texSets;
        out->tex[t][0] = present ? LoadFloat(data + layout.tex + 8 * t) : 0.0f;
        out->tex[t][1] = present ? LoadFloat(data + layout.tex + 8 * t + 4) : 0.0f;
        out->tex[t][3] = 1.0f;
    }
    out->fog = 1.0f;
}

uint32_t VerticesPerPrimitive(uint32_t type, uint32_t count) {
    if (type == PRIM_LINESTRIP)
        return count + 1;
    return count * (type == PRIM_LINELIST ? 2 : 3);
}

} // namespace

bool CD3d9Device::StatesDrawable() {
    for (const Range& r : s_renderRanges) {
        uint32_t v = m_renderStates[r.state];
        if (v < r.low || v > r.high) {
            ID3d9LogOnce("draw: render state %u = 0x%x is outside the offered set", r.state, v);
            return false;
        }
    }
    for (uint32_t stage = 0; stage < D3D9_MAX_STAGES; ++stage) {
        const uint32_t* s = m_stageStates[stage];
        if (s[1] == 1)
            break;
        bool ok = StageOpOffered(s[1]) && StageOpOffered(s[4]) && ArgOffered(s[2]) &&
                  ArgOffered(s[3]) && ArgOffered(s[5]) && ArgOffered(s[6]) && s[11] < 8 &&
                  (s[24] == 0 || s[24] == 0x100);
        for (const Range& r : s_samplerRanges)
            ok = ok && m_samplerStates[stage][r.state] >= r.low &&
                 m_samplerStates[stage][r.state] <= r.high;
        if (!ok) {
            ID3d9LogOnce("draw: stage or sampler %u holds a value outside the offered set", stage);
            return false;
        }
    }
    return true;
}

uint32_t CD3d9Device::Draw(uint32_t type, uint32_t count, const uint8_t* vertices,
                           uint32_t vertexCount, uint32_t stride, const uint16_t* indices,
                           int32_t baseVertex) {
    if (!m_inScene || m_renderTarget == nullptr || count == 0)
        return D3D9_ERR_INVALIDCALL;
    if (type != PRIM_LINELIST && type != PRIM_LINESTRIP && type != PRIM_TRIANGLELIST) {
        ID3d9LogOnce("draw: primitive type %u is outside the offered set", type);
        return D3D9_ERR_INVALIDCALL;
    }
    VertexLayout layout;
    if (m_vertexShader == nullptr) {
        if (m_declaration != nullptr || !DecodeFvf(m_fvf, &layout) || stride < layout.size) {
            ID3d9LogOnce("draw: vertex format 0x%x with stride %u is outside the offered set",
                         m_fvf, stride);
            return D3D9_ERR_INVALIDCALL;
        }
        if (!layout.pretransformed) {
            ID3d9LogOnce("draw: vertices that are not pre-transformed need a vertex shader");
            return D3D9_ERR_INVALIDCALL;
        }
    }
    if (!StatesDrawable())
        return D3D9_ERR_INVALIDCALL;

    D3d9DrawState state;
    state.renderStates = m_renderStates;
    state.samplerStates = m_samplerStates;
    state.stageStates = m_stageStates;
    state.textures = m_textures;
    state.target = m_renderTarget;
    state.depth = m_depthStencil;
    D3d9Rect whole = {0, 0, static_cast<int32_t>(m_renderTarget->Desc().width),
                      static_cast<int32_t>(m_renderTarget->Desc().height)};
    state.scissor = {
        static_cast<int32_t>(m_viewport.x), static_cast<int32_t>(m_viewport.y),
        std::min(whole.right, static_cast<int32_t>(m_viewport.x + m_viewport.width)),
        std::min(whole.bottom, static_cast<int32_t>(m_viewport.y + m_viewport.height))};
    state.stages = 0;
    while (state.stages < D3D9_MAX_STAGES && m_stageStates[state.stages][1] != 1)
        ++state.stages;

    if (m_vertexShader != nullptr)
        return DrawShaded(state, type, count, vertices, vertexCount, stride, indices, baseVertex);
    uint32_t perPrimitive = type == PRIM_TRIANGLELIST ? 3 : 2;
    static thread_local CD3d9PrimitiveList s_list;
    s_list.Clear();
    for (uint32_t prim = 0; prim < count; ++prim) {
        D3d9Primitive& out = s_list.Add();
        out.corners = perPrimitive;
        D3d9ScreenVertex* v = out.v;
        bool inside = true;
        for (uint32_t k = 0; k < perPrimitive && inside; ++k) {
            uint32_t n = type == PRIM_LINESTRIP ? prim + k : prim * perPrimitive + k;
            int64_t index = indices != nullptr ? int64_t{indices[n]} + baseVertex : int64_t{n};
            inside = index >= 0 && index < int64_t{vertexCount};
            if (inside)
                Pretransformed(layout, vertices + static_cast<size_t>(index) * stride, &v[k]);
        }
        if (!inside) {
            ++m_dropped;
            s_list.DropLast();
        }
    }
    ID3d9RasterPrimitives(state, s_list.Items());
    return D3D9_OK;
}

uint32_t CD3d9Device::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) {
    ID3d9Trace("DrawPrimitive(%u, %u, %u)", type, startVertex, count);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_DRAW))
        return fault;
    if (m_stream == nullptr || m_streamStride == 0)
        return D3D9_ERR_INVALIDCALL;
    uint32_t size = m_stream->Size();
    uint32_t vertexCount = m_streamOffset < size ? (size - m_streamOffset) / m_streamStride : 0;
    // Vertices past the start are addressed as indices from it, so a run past the end drops.
    uint32_t available = startVertex < vertexCount ? vertexCount - startVertex : 0;
    const uint8_t* base = m_stream->Data() + m_streamOffset +
                          static_cast<size_t>(std::min(startVertex, vertexCount)) * m_streamStride;
    return Draw(type, count, base, available, m_streamStride, nullptr, 0);
}

uint32_t CD3d9Device::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                           uint32_t numVertices, uint32_t startIndex,
                                           uint32_t count) {
    ID3d9Trace("DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", type, baseVertex, minIndex,
               numVertices, startIndex, count);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_DRAW))
        return fault;
    if (m_stream == nullptr || m_streamStride == 0 || m_indices == nullptr)
        return D3D9_ERR_INVALIDCALL;
    uint64_t needed = uint64_t{startIndex} + VerticesPerPrimitive(type, count);
    if (needed > m_indices->Size() / 2)
        return D3D9_ERR_INVALIDCALL;
    uint32_t size = m_stream->Size();
    uint32_t vertexCount = m_streamOffset < size ? (size - m_streamOffset) / m_streamStride : 0;
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(m_indices->Data()) + startIndex;
    return Draw(type, count, m_stream->Data() + m_streamOffset, vertexCount, m_streamStride,
                indices, baseVertex);
}

uint32_t CD3d9Device::DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices,
                                      uint32_t stride) {
    ID3d9Trace("DrawPrimitiveUP(%u, %u, %u)", type, count, stride);
    if (vertices == nullptr || stride == 0 || count > 0xFFFFF)
        return D3D9_ERR_INVALIDCALL;
    // The caller's data ends the stream binding, as the original does.
    m_stream = nullptr;
    return Draw(type, count, static_cast<const uint8_t*>(vertices),
                VerticesPerPrimitive(type, count), stride, nullptr, 0);
}
