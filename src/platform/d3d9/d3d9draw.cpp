// Draw calls: the checks of the state subset, vertex fetch from the flexible vertex format,
// index checks against the bound buffers, and primitive assembly.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9raster.h"

namespace {

// Both ends are allowed values.
struct Range {
    uint32_t state, low, high;
};

// Render states the draw understands, with the values it draws; the rest take any value.
constexpr Range s_renderRanges[] = {
    {D3D9_RS_ZENABLE, 0, 1},
    {D3D9_RS_FILLMODE, D3D9_FILL_WIREFRAME, D3D9_FILL_SOLID},
    {D3D9_RS_SRCBLEND, D3D9_BLEND_ZERO, D3D9_BLEND_INVDESTCOLOR},
    {D3D9_RS_DESTBLEND, D3D9_BLEND_ZERO, D3D9_BLEND_INVDESTCOLOR},
    {D3D9_RS_CULLMODE, D3D9_CULL_NONE, D3D9_CULL_CCW},
    {D3D9_RS_ZFUNC, D3D9_CMP_NEVER, D3D9_CMP_ALWAYS},
    {D3D9_RS_ALPHAFUNC, D3D9_CMP_NEVER, D3D9_CMP_ALWAYS},
    {D3D9_RS_STENCILFAIL, D3D9_STENCILOP_KEEP, D3D9_STENCILOP_DECR},
    {D3D9_RS_STENCILZFAIL, D3D9_STENCILOP_KEEP, D3D9_STENCILOP_DECR},
    {D3D9_RS_STENCILPASS, D3D9_STENCILOP_KEEP, D3D9_STENCILOP_DECR},
    {D3D9_RS_STENCILFUNC, D3D9_CMP_NEVER, D3D9_CMP_ALWAYS},
    {D3D9_RS_CLIPPLANEENABLE, 0, 0x3F}, // six user planes
    {D3D9_RS_COLORWRITEENABLE, 0, D3D9_COLORWRITE_ALL},
};
// Checked for each active stage, whether or not a texture is bound there.
constexpr Range s_samplerRanges[] = {
    {D3D9_SAMP_ADDRESSU, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_CLAMP},
    {D3D9_SAMP_ADDRESSV, D3D9_TADDRESS_WRAP, D3D9_TADDRESS_CLAMP},
    {D3D9_SAMP_MAGFILTER, D3D9_TEXF_POINT, D3D9_TEXF_ANISOTROPIC},
    {D3D9_SAMP_MINFILTER, D3D9_TEXF_POINT, D3D9_TEXF_ANISOTROPIC},
    {D3D9_SAMP_MIPFILTER, D3D9_TEXF_NONE, D3D9_TEXF_LINEAR},
};
// A list rather than a range, because the operation codes on offer are not consecutive.
constexpr uint32_t s_stageOps[] = {
    D3D9_TOP_DISABLE,
    D3D9_TOP_SELECTARG1,
    D3D9_TOP_SELECTARG2,
    D3D9_TOP_MODULATE,
    D3D9_TOP_MODULATE2X,
    D3D9_TOP_ADD,
    D3D9_TOP_ADDSMOOTH,
    D3D9_TOP_BLENDTEXTUREALPHA,
    D3D9_TOP_BLENDTEXTUREALPHAPM,
    D3D9_TOP_BLENDCURRENTALPHA,
    D3D9_TOP_MODULATEALPHA_ADDCOLOR,
    D3D9_TOP_BUMPENVMAP,
};

bool StageOpOffered(uint32_t op) {
    return std::find(std::begin(s_stageOps), std::end(s_stageOps), op) != std::end(s_stageOps);
}

// Accepts a source selector up to D3D9_TA_TFACTOR, with or without the complement flag. Any other
// modifier bit, such as alpha replication, fails the first test.
bool ArgOffered(uint32_t arg) {
    return (arg & ~(D3D9_TA_SELECTMASK | D3D9_TA_COMPLEMENT)) == 0 &&
           (arg & D3D9_TA_SELECTMASK) <= D3D9_TA_TFACTOR;
}

// Byte offsets within one vertex. The tex offset is filled in even when there are no sets, so
// readers must go by texSets.
struct VertexLayout {
    uint32_t size = 0;
    uint32_t diffuse = 0; // offsets; 0 = absent (position always comes first)
    uint32_t tex = 0;
    uint32_t texSets = 0;
    bool pretransformed = false;
};

// Adds up the parts in their fixed memory order: position, normal, diffuse, texture coordinates.
// XYZRHW with diffuse and one set gives diffuse at 16, tex at 20 and size 28. All refusals come
// before the first write, so a false return leaves the layout as it was.
bool DecodeFvf(uint32_t fvf, VertexLayout* layout) {
    uint32_t position = fvf & D3D9_FVF_POSITION_MASK;
    uint32_t known = D3D9_FVF_POSITION_MASK | D3D9_FVF_NORMAL | D3D9_FVF_DIFFUSE |
                     D3D9_FVF_TEXCOUNT_MASK | D3D9_FVF_LASTBETA_D3DCOLOR;
    // Bits outside the known set are refused because they would shift the offsets worked out
    // below. The count field is four bits wide and can hold more than the eight sets allowed.
    if ((fvf & ~known) != 0 || ((fvf & D3D9_FVF_TEXCOUNT_MASK) >> D3D9_FVF_TEXCOUNT_SHIFT) > 8)
        return false;
    // The flag only says how the blend value is stored. It still takes four bytes, so XYZB1 stays
    // at 16 with or without it.
    if ((fvf & D3D9_FVF_LASTBETA_D3DCOLOR) && position != D3D9_FVF_XYZB1)
        return false;
    uint32_t offset;
    if (position == D3D9_FVF_XYZ)
        offset = 12;
    else if (position == D3D9_FVF_XYZRHW || position == D3D9_FVF_XYZB1)
        offset = 16;
    else
        return false;
    layout->pretransformed = position == D3D9_FVF_XYZRHW;
    if (fvf & D3D9_FVF_NORMAL)
        offset += 12;
    if (fvf & D3D9_FVF_DIFFUSE) {
        layout->diffuse = offset;
        offset += 4;
    }
    layout->tex = offset;
    layout->texSets = (fvf & D3D9_FVF_TEXCOUNT_MASK) >> D3D9_FVF_TEXCOUNT_SHIFT;
    // Eight bytes a set means two floats; the bits that ask for other coordinate sizes were
    // refused above.
    layout->size = offset + 8 * layout->texSets;
    return true;
}

// Copies the bytes because offsets and strides come from the caller and need not align a float.
float LoadFloat(const uint8_t* p) {
    float f;
    memcpy(&f, p, 4);
    return f;
}

// Turns one vertex already in screen space into the rasteriser's form, with no transform or
// clipping here. The caller must have checked that the whole vertex lies inside the data.
void Pretransformed(const VertexLayout& layout, const uint8_t* data, D3d9ScreenVertex* out) {
    *out = D3d9ScreenVertex{};
    out->x = LoadFloat(data);
    out->y = LoadFloat(data + 4);
    out->z = LoadFloat(data + 8);
    out->rhw = LoadFloat(data + 12);
    // Opaque white stands in when the format has no diffuse colour.
    uint32_t argb = 0xFFFFFFFF;
    if (layout.diffuse != 0)
        memcpy(&argb, data + layout.diffuse, 4);
    // The word is ARGB while the array runs r, g, b, a: 0xFF804020 gives red 128/255, green
    // 64/255, blue 32/255 and alpha 1.
    out->color[0][0] = ((argb >> 16) & 0xFF) / 255.0f;
    out->color[0][1] = ((argb >> 8) & 0xFF) / 255.0f;
    out->color[0][2] = (argb & 0xFF) / 255.0f;
    out->color[0][3] = (argb >> 24) / 255.0f;
    // Sets the format lacks are still written, as (0, 0) with a last component of 1, so later
    // stages may read any set.
    for (uint32_t t = 0; t < D3D9_MAX_TEXCOORDS; ++t) {
        bool present = t < layout.texSets;
        out->tex[t][0] = present ? LoadFloat(data + layout.tex + 8 * t) : 0.0f;
        out->tex[t][1] = present ? LoadFloat(data + layout.tex + 8 * t + 4) : 0.0f;
        out->tex[t][3] = 1.0f;
    }
    out->fog = 1.0f;
}

// Gives the vertices needed by the whole draw, not by one primitive: a count of 3 needs 4 for a
// line strip, 6 for a line list and 9 for triangles. Other types are counted as triangles and
// refused later by Draw.
uint32_t VerticesPerPrimitive(uint32_t type, uint32_t count) {
    if (type == D3D9_PT_LINESTRIP)
        return count + 1;
    return count * (type == D3D9_PT_LINELIST ? 2 : 3);
}

} // namespace

// Refuses a draw whose states the rasteriser does not offer, before anything is drawn. It stops at
// the first bad value and logs it.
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
        // The first disabled stage ends the chain, so whatever later stages hold cannot refuse a
        // draw. Draw counts its stages by the same rule, and the two must stay in step.
        if (s[D3D9_TSS_COLOROP] == D3D9_TOP_DISABLE)
            break;
        // Requiring an index below 8 also refuses the flags for generated coordinates, which sit
        // in the upper bits of this state.
        bool ok = StageOpOffered(s[D3D9_TSS_COLOROP]) && StageOpOffered(s[D3D9_TSS_ALPHAOP]) &&
                  ArgOffered(s[D3D9_TSS_COLORARG1]) && ArgOffered(s[D3D9_TSS_COLORARG2]) &&
                  ArgOffered(s[D3D9_TSS_ALPHAARG1]) && ArgOffered(s[D3D9_TSS_ALPHAARG2]) &&
                  s[D3D9_TSS_TEXCOORDINDEX] < 8 &&
                  (s[D3D9_TSS_TEXTURETRANSFORMFLAGS] == 0 ||
                   s[D3D9_TSS_TEXTURETRANSFORMFLAGS] == D3D9_TTFF_PROJECTED);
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

// Common path of the three entry points. They resolve the buffers; this checks state, builds the
// draw state, then either hands over to DrawShaded or assembles screen-space primitives and
// submits them. vertexCount is the number of whole vertices readable from `vertices`, and null
// indices mean consecutive vertices.
uint32_t CD3d9Device::Draw(uint32_t type, uint32_t count, const uint8_t* vertices,
                           uint32_t vertexCount, uint32_t stride, const uint16_t* indices,
                           int32_t baseVertex) {
    if (!m_inScene || m_renderTarget == nullptr || count == 0)
        return D3D9_ERR_INVALIDCALL;
    if (type != D3D9_PT_LINELIST && type != D3D9_PT_LINESTRIP && type != D3D9_PT_TRIANGLELIST) {
        ID3d9LogOnce("draw: primitive type %u is outside the offered set", type);
        return D3D9_ERR_INVALIDCALL;
    }
    // Filled in only without a vertex shader; the shaded path does not use it.
    VertexLayout layout;
    if (m_vertexShader == nullptr) {
        if (m_declaration != nullptr || !DecodeFvf(m_fvf, &layout) || stride < layout.size) {
            ID3d9LogOnce("draw: vertex format 0x%x with stride %u is outside the offered set",
                         m_fvf, stride);
            return D3D9_ERR_INVALIDCALL;
        }
        // Without a shader nothing here transforms positions, so only XYZRHW vertices can go on.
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
    // The viewport serves as the scissor, with its right and bottom edges cut to the target's
    // size.
    D3d9Rect whole = {0, 0, static_cast<int32_t>(m_renderTarget->Desc().width),
                      static_cast<int32_t>(m_renderTarget->Desc().height)};
    state.scissor = {
        static_cast<int32_t>(m_viewport.x), static_cast<int32_t>(m_viewport.y),
        std::min(whole.right, static_cast<int32_t>(m_viewport.x + m_viewport.width)),
        std::min(whole.bottom, static_cast<int32_t>(m_viewport.y + m_viewport.height))};
    state.stages = 0;
    while (state.stages < D3D9_MAX_STAGES &&
           m_stageStates[state.stages][D3D9_TSS_COLOROP] != D3D9_TOP_DISABLE)
        ++state.stages;

    // The input is hashed only while recording, so ordinary draws do not pay for it and pass zero.
    const uint64_t input =
        Recording() ? InputHash(type, count, vertices, vertexCount, stride, indices, baseVertex)
                    : 0;
    if (m_vertexShader != nullptr)
        return DrawShaded(state, type, count, vertices, vertexCount, stride, indices, baseVertex,
                          input);
    uint32_t perPrimitive = type == D3D9_PT_TRIANGLELIST ? 3 : 2;
    CD3d9PrimitiveList& list = DrawList();
    // Each primitive is built in place in the list's newest entry, which is taken back if a corner
    // turns out to be unreadable.
    for (uint32_t prim = 0; prim < count; ++prim) {
        D3d9Primitive& out = list.Add();
        out.corners = perPrimitive;
        D3d9ScreenVertex* v = out.v;
        bool inside = true;
        for (uint32_t k = 0; k < perPrimitive && inside; ++k) {
            // Strip segments share a vertex, so segment 2 uses vertices 2 and 3. List primitives
            // do not, so triangle 2 uses 6, 7 and 8.
            uint32_t n = type == D3D9_PT_LINESTRIP ? prim + k : prim * perPrimitive + k;
            // Signed 64-bit arithmetic keeps a negative base from wrapping: index 5 with base -7
            // gives -2, which the range test rejects before any vertex is read.
            int64_t index = indices != nullptr ? int64_t{indices[n]} + baseVertex : int64_t{n};
            inside = index >= 0 && index < int64_t{vertexCount};
            if (inside)
                Pretransformed(layout, vertices + static_cast<size_t>(index) * stride, &v[k]);
        }
        // A bad corner costs only its own primitive. It is counted in m_dropped, the rest are
        // drawn and the call still returns D3D9_OK.
        if (!inside) {
            ++m_dropped;
            list.DropLast();
        }
    }
    Submit(state, list, input);
    return D3D9_OK;
}

uint32_t CD3d9Device::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) {
    ID3d9Trace("DrawPrimitive(%u, %u, %u)", type, startVertex, count);
    // An injected fault comes before the argument checks, so it is returned whatever is bound.
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_DRAW))
        return fault;
    if (m_stream == nullptr || m_streamStride == 0)
        return D3D9_ERR_INVALIDCALL;
    uint32_t size = m_stream->Size();
    // Division drops a partial vertex at the end, and an offset at or past the end counts as no
    // vertices instead of wrapping below zero.
    uint32_t vertexCount = m_streamOffset < size ? (size - m_streamOffset) / m_streamStride : 0;
    // Vertices past the start are addressed as indices from it, so a run past the end drops.
    uint32_t available = startVertex < vertexCount ? vertexCount - startVertex : 0;
    // With 10 vertices and a start of 8, base moves to vertex 8 and two are available, so a
    // triangle there is dropped by Draw. The clamp stops a larger start from moving base any
    // further.
    const uint8_t* base = m_stream->Data() + m_streamOffset +
                          static_cast<size_t>(std::min(startVertex, vertexCount)) * m_streamStride;
    return Draw(type, count, base, available, m_streamStride, nullptr, 0);
}

// minIndex and numVertices are traced but play no part in the checks; each index is tested against
// the real vertex count in Draw.
uint32_t CD3d9Device::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                           uint32_t numVertices, uint32_t startIndex,
                                           uint32_t count) {
    ID3d9Trace("DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", type, baseVertex, minIndex,
               numVertices, startIndex, count);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_DRAW))
        return fault;
    if (m_stream == nullptr || m_streamStride == 0 || m_indices == nullptr)
        return D3D9_ERR_INVALIDCALL;
    // Reading past the index buffer refuses the whole call, while an index that points outside the
    // vertices drops only its primitive. Indices are 16 bits, hence the size halved, and the sum
    // is 64 bits wide so that a large startIndex cannot wrap it.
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
    // The limit on count keeps the vertex total within 32 bits: 0xFFFFF triangles need 3,145,725
    // vertices.
    if (vertices == nullptr || stride == 0 || count > 0xFFFFF)
        return D3D9_ERR_INVALIDCALL;
    // The caller's data ends the stream binding, as the original does.
    m_stream = nullptr;
    // The data's size is not passed in, so the count is taken from the primitives themselves. The
    // caller must supply that many vertices of `stride` bytes.
    return Draw(type, count, static_cast<const uint8_t*>(vertices),
                VerticesPerPrimitive(type, count), stride, nullptr, 0);
}
