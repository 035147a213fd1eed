// Shaded drawing: vertex shaders and declarations, fetching inputs by usage, running the
// shader over the vertices a draw uses, clipping in clip space (0 <= z <= w, the sides and
// the enabled user planes) and the viewport.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9raster.h"
#include "platform/d3d9/d3d9vs.h"

namespace {

constexpr uint32_t MAX_DECL_ELEMENTS = 64;
constexpr size_t VERTEX_SLICE_MINIMUM = 2048; // vertices worth waking the draw workers for
constexpr uint32_t MAX_CLIPPED = 16;          // a triangle cut by 10 planes has at most 13 corners

// Declarations naming a usage outside this list are refused when created, so the draw does not
// meet them.
bool UsageOffered(uint32_t usage) {
    return usage == D3D9_DECLUSAGE_POSITION || usage == D3D9_DECLUSAGE_BLENDINDICES ||
           usage == D3D9_DECLUSAGE_NORMAL || usage == D3D9_DECLUSAGE_TEXCOORD ||
           usage == D3D9_DECLUSAGE_TANGENT || usage == D3D9_DECLUSAGE_BINORMAL ||
           usage == D3D9_DECLUSAGE_COLOR;
}

// A size of 0 marks a type that is not offered; CreateVertexDeclaration relies on it to refuse the
// element.
uint32_t TypeSize(uint8_t type) {
    return type == D3D9_DECLTYPE_FLOAT2     ? 8
           : type == D3D9_DECLTYPE_FLOAT3   ? 12
           : type == D3D9_DECLTYPE_D3DCOLOR ? 4
                                            : 0;
}

void ReadElement(const uint8_t* p, uint8_t type, float out[4]) {
    // Components the element lacks keep 0, 0, 0, 1, so a FLOAT2 reaches the shader as (x, y, 0,
    // 1).
    out[0] = out[1] = out[2] = 0;
    out[3] = 1;
    if (type == D3D9_DECLTYPE_D3DCOLOR) {
        // Bytes in memory are blue, green, red, alpha; the shader sees red, green, blue, alpha.
        out[0] = p[2] / 255.0f;
        out[1] = p[1] / 255.0f;
        out[2] = p[0] / 255.0f;
        out[3] = p[3] / 255.0f;
        return;
    }
    // Every remaining type is read as three floats, which holds because other types never get into
    // a layout.
    memcpy(out, p, type == D3D9_DECLTYPE_FLOAT2 ? 8 : 12);
}

// Blends all outputs in clip space, before the division by w, where they vary linearly along an
// edge.
D3d9VsOutput Lerp(const D3d9VsOutput& a, const D3d9VsOutput& b, float t) {
    D3d9VsOutput r;
    auto mix = [t](float x, float y) { return x + (y - x) * t; };
    for (int i = 0; i < 4; ++i) {
        r.position[i] = mix(a.position[i], b.position[i]);
        r.color[0][i] = mix(a.color[0][i], b.color[0][i]);
        r.color[1][i] = mix(a.color[1][i], b.color[1][i]);
        for (int k = 0; k < 8; ++k)
            r.tex[k][i] = mix(a.tex[k][i], b.tex[k][i]);
    }
    r.fog = mix(a.fog, b.fog);
    return r;
}

// The six frustum planes come first, then up to six user planes. Each cut adds at most one corner
// to a convex polygon, so a triangle ends with at most 15, which fits MAX_CLIPPED.
struct ClipPlanes {
    float planes[12][4];
    uint32_t count;
};

// Zero or more means the point is on the kept side.
float Distance(const float plane[4], const float p[4]) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3] * p[3];
}

// Cuts a convex polygon by every plane; returns the corners left.
// Whether every corner is on the kept side of every plane: then clipping keeps the polygon.
bool Inside(const ClipPlanes& planes, const D3d9VsOutput* const* corners, uint32_t n) {
    // The negated comparison also sends a position that is not a number to the clipping path,
    // where a plain "less than 0" would let it pass as inside.
    for (uint32_t p = 0; p < planes.count; ++p)
        for (uint32_t i = 0; i < n; ++i)
            if (!(Distance(planes.planes[p], corners[i]->position) >= 0))
                return false;
    return true;
}

// A primitive some corner of which lies outside a plane, cut plane by plane.
uint32_t Clip(const ClipPlanes& planes, D3d9VsOutput* poly, uint32_t n, uint32_t limit) {
    // Walks the edges from a to b for each plane, keeping a if it is inside and adding the
    // crossing point when the two ends differ. The result replaces poly before the next plane, so
    // poly needs room for limit corners.
    D3d9VsOutput scratch[MAX_CLIPPED];
    for (uint32_t p = 0; p < planes.count && n > 0; ++p) {
        const float* plane = planes.planes[p];
        uint32_t m = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const D3d9VsOutput& a = poly[i];
            const D3d9VsOutput& b = poly[(i + 1) % n];
            float da = Distance(plane, a.position), db = Distance(plane, b.position);
            if (da >= 0 && m < MAX_CLIPPED)
                scratch[m++] = a;
            // With da = 1 and db = -3 the crossing lies at 1 / 4 of the edge. The ends are on
            // different sides, so the divisor is not zero.
            if ((da >= 0) != (db >= 0) && m < MAX_CLIPPED)
                scratch[m++] = Lerp(a, b, da / (da - db));
        }
        // A line is walked as a polygon with two edges, so a cut finds the same crossing twice: a,
        // x, x. A limit of 2 drops the repeat and leaves a proper line.
        n = std::min(m, limit);
        std::copy(scratch, scratch + n, poly);
    }
    return n;
}

} // namespace

// Takes over the program, which the destructor deletes. System memory and 0 bytes keep shaders out
// of the default-pool totals, though they still hold the device.
CD3d9VertexShader::CD3d9VertexShader(CD3d9Device* device, D3d9VertexShaderProgram* program)
    : CD3d9Resource(device, D3D9_POOL_SYSTEMMEM, 0, true), m_program(program) {}

CD3d9VertexShader::~CD3d9VertexShader() {
    delete m_program;
}

CD3d9VertexDeclaration::CD3d9VertexDeclaration(CD3d9Device* device,
                                               std::vector<D3d9VertexElement> elements)
    : CD3d9Resource(device, D3D9_POOL_SYSTEMMEM, 0, true), m_elements(std::move(elements)) {}

uint32_t CD3d9Device::CreateVertexShader(const uint32_t* tokens, size_t count,
                                         CD3d9VertexShader** out) {
    ID3d9Trace("CreateVertexShader(%zu)", count);
    if (out == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *out = nullptr;
    D3d9VertexShaderProgram* program = new D3d9VertexShaderProgram;
    std::string reason;
    // The parser gets the smaller of the adapter's limit and 256, the number of constant registers
    // the device stores, so a profile that promises more cannot lead a shader past them.
    uint32_t maxConstants = D3d9GetProfile().adapters[m_adapter].caps.maxVertexShaderConst;
    if (!D3d9VsParse(tokens, count, std::min(maxConstants, 256u), program, &reason)) {
        // The program passes to the shader object only on success, so a failed parse has to free
        // it here.
        delete program;
        ID3d9Log("CreateVertexShader: %s", reason.c_str());
        return D3D9_ERR_INVALIDCALL;
    }
    *out = new CD3d9VertexShader(this, program);
    return D3D9_OK;
}

uint32_t CD3d9Device::SetVertexShader(CD3d9VertexShader* shader) {
    ID3d9Trace("SetVertexShader(%p)", static_cast<void*>(shader));
    // A shader belongs to the device that made it. Null clears the binding, and no reference is
    // taken: the caller's own keeps the shader alive.
    if (shader != nullptr && shader->Device() != this)
        return D3D9_ERR_INVALIDCALL;
    m_vertexShader = shader;
    return D3D9_OK;
}

uint32_t CD3d9Device::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    ID3d9Trace("SetVertexShaderConstantF(%u, %u)", start, count);
    // Written as a subtraction so that a huge count cannot wrap: start 250 allows 6 registers, and
    // start 256 is valid only with a count of 0.
    if (data == nullptr || start > 256 || count > 256 - start)
        return D3D9_ERR_INVALIDCALL;
    // One register is four floats, 16 bytes.
    memcpy(m_vsConstants[start], data, static_cast<size_t>(count) * 16);
    return D3D9_OK;
}

uint32_t CD3d9Device::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    ID3d9Trace("SetPixelShaderConstantF(%u, %u)", start, count);
    // The same range check as for vertex constants, over 32 registers.
    if (data == nullptr || start > 32 || count > 32 - start)
        return D3D9_ERR_INVALIDCALL;
    memcpy(m_psConstants[start], data, static_cast<size_t>(count) * 16);
    return D3D9_OK;
}

uint32_t CD3d9Device::CreatePixelShader(const uint32_t* tokens, size_t count, CD3d9Unknown** out) {
    if (out != nullptr)
        *out = nullptr;
    // The first token must carry 0xFFFF in its high half, the mark of a pixel shader, and a
    // version up to 3.0. Malformed code is an invalid call, while well-formed code gets "not
    // available".
    if (tokens == nullptr || count == 0 || out == nullptr || (tokens[0] >> 16) != 0xFFFF ||
        (tokens[0] & 0xFFFF) > 0x0300)
        return D3D9_ERR_INVALIDCALL;
    ID3d9LogOnce("CreatePixelShader: pixel shaders are not offered; the stages draw instead");
    return D3D9_ERR_NOTAVAILABLE;
}

uint32_t CD3d9Device::SetPixelShader(CD3d9Unknown* shader) {
    // CreatePixelShader hands out no object, so null is the one value that can be set.
    return shader == nullptr ? D3D9_OK : D3D9_ERR_INVALIDCALL;
}

uint32_t CD3d9Device::CreateVertexDeclaration(const D3d9VertexElement* elements,
                                              CD3d9VertexDeclaration** out) {
    if (elements == nullptr || out == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *out = nullptr;
    std::vector<D3d9VertexElement> list;
    for (uint32_t i = 0;; ++i) {
        // Tested before the element is read, so no more than 64 entries are touched, the end
        // marker among them.
        if (i == MAX_DECL_ELEMENTS)
            return D3D9_ERR_INVALIDCALL; // no end marker within reach
        const D3d9VertexElement& e = elements[i];
        if (e.stream == 0xFF && e.type == D3D9_DECLTYPE_UNUSED)
            break;
        // Only stream 0 with the default method passes. The size and usage checks here are what
        // let the draw code read elements without testing them again.
        if (e.stream != 0 || e.method != 0 || TypeSize(e.type) == 0 || !UsageOffered(e.usage)) {
            ID3d9LogOnce(
                "CreateVertexDeclaration: element type %u usage %u outside the offered set", e.type,
                e.usage);
            return D3D9_ERR_INVALIDCALL;
        }
        list.push_back(e);
    }
    *out = new CD3d9VertexDeclaration(this, std::move(list));
    return D3D9_OK;
}

uint32_t CD3d9Device::SetVertexDeclaration(CD3d9VertexDeclaration* declaration) {
    ID3d9Trace("SetVertexDeclaration(%p)", static_cast<void*>(declaration));
    if (declaration != nullptr && declaration->Device() != this)
        return D3D9_ERR_INVALIDCALL;
    m_declaration = declaration;
    return D3D9_OK;
}

// The elements of a vertex: the declaration when one is set, else the FVF's.
bool CD3d9Device::InputLayout(std::vector<D3d9VertexElement>* elements, uint32_t* size) {
    // False means an FVF that cannot be expressed; a declaration was already checked when it was
    // created.
    elements->clear();
    if (m_declaration != nullptr) {
        *elements = m_declaration->Elements();
    } else {
        // Offsets follow the fixed FVF order. Position, normal, diffuse and one texture set lie at
        // 0, 12, 24 and 28, for a size of 36.
        uint32_t position = m_fvf & D3D9_FVF_POSITION_MASK;
        if (position != D3D9_FVF_XYZ && position != D3D9_FVF_XYZB1)
            return false;
        uint16_t offset = 12;
        elements->push_back({0, 0, D3D9_DECLTYPE_FLOAT3, 0, D3D9_DECLUSAGE_POSITION, 0});
        if (position == D3D9_FVF_XYZB1) {
            // The single blend value is accepted only as a packed colour, which supplies the blend
            // indices.
            if (!(m_fvf & D3D9_FVF_LASTBETA_D3DCOLOR))
                return false;
            elements->push_back({0, 12, D3D9_DECLTYPE_D3DCOLOR, 0, D3D9_DECLUSAGE_BLENDINDICES, 0});
            offset = 16;
        }
        if (m_fvf & D3D9_FVF_NORMAL) {
            elements->push_back({0, offset, D3D9_DECLTYPE_FLOAT3, 0, D3D9_DECLUSAGE_NORMAL, 0});
            offset += 12;
        }
        if (m_fvf & D3D9_FVF_DIFFUSE) {
            elements->push_back({0, offset, D3D9_DECLTYPE_D3DCOLOR, 0, D3D9_DECLUSAGE_COLOR, 0});
            offset += 4;
        }
        uint32_t sets = (m_fvf & D3D9_FVF_TEXCOUNT_MASK) >> D3D9_FVF_TEXCOUNT_SHIFT;
        // Bits above the low 16 are refused, so every texture set can be taken as two floats, 8
        // bytes each.
        if (sets > 8 || (m_fvf & ~0xFFFFu) ||
            (m_fvf & (D3D9_FVF_RESERVED0 | D3D9_FVF_PSIZE | D3D9_FVF_SPECULAR)))
            return false;
        for (uint32_t i = 0; i < sets; ++i) {
            elements->push_back({0, offset, D3D9_DECLTYPE_FLOAT2, 0, D3D9_DECLUSAGE_TEXCOORD,
                                 static_cast<uint8_t>(i)});
            offset += 8;
        }
    }
    *size = 0;
    // The size is the furthest end of any element, since a declaration may list them in any order
    // or leave gaps.
    for (const D3d9VertexElement& e : *elements)
        *size = std::max(*size, e.offset + TypeSize(e.type));
    return true;
}

// Runs in two passes over the indices: the first finds the range of vertices to shade, the second
// builds clipped screen primitives from the results, which go out in one Submit. A vertex shader
// must be set, as it is used without a check. A stride below the layout's size is refused, because
// the last element would then reach beyond its vertex.
uint32_t CD3d9Device::DrawShaded(const D3d9DrawState& state, uint32_t type, uint32_t count,
                                 const uint8_t* vertices, uint32_t vertexCount, uint32_t stride,
                                 const uint16_t* indices, int32_t baseVertex, uint64_t input) {
    std::vector<D3d9VertexElement> elements;
    uint32_t size = 0;
    if (!InputLayout(&elements, &size) || stride < size) {
        ID3d9LogOnce("draw: vertex layout (FVF 0x%x) with stride %u is outside the offered set",
                     m_fvf, stride);
        return D3D9_ERR_INVALIDCALL;
    }
    const D3d9VertexShaderProgram& program = m_vertexShader->Program();
    // Which element feeds each input register.
    int feeds[D3D9_VS_INPUTS];
    // An input left at -1 has no element and reads 0, 0, 0, 1. If two elements match an input, the
    // later one wins.
    std::fill(std::begin(feeds), std::end(feeds), -1);
    for (const D3d9VsDeclaration& d : program.declarations)
        for (size_t e = 0; e < elements.size(); ++e)
            if (elements[e].usage == d.usage && elements[e].usageIndex == d.usageIndex)
                feeds[d.input] = static_cast<int>(e);

    uint32_t perPrimitive = type == D3D9_PT_TRIANGLELIST ? 3 : 2;
    // A strip shares its corners: 10 lines use 11 vertices, against 20 for a list.
    uint32_t used = type == D3D9_PT_LINESTRIP ? count + 1 : count * perPrimitive;
    // The vertices the draw reaches, each shaded once.
    int64_t lo = INT64_MAX, hi = -1;
    for (uint32_t n = 0; n < used; ++n) {
        int64_t index = indices != nullptr ? int64_t{indices[n]} + baseVertex : int64_t{n};
        // An index outside the buffer must not stretch the range. The primitive that uses it is
        // dropped in the second pass.
        if (index < 0 || index >= int64_t{vertexCount})
            continue;
        lo = std::min(lo, index);
        hi = std::max(hi, index);
    }
    // The buffers outlive the draw: fresh pages for every draw cost more than the shading.
    std::vector<D3d9VsOutput>& shaded = m_shadedVertices;
    // The whole span from lo to hi is shaded, gaps included: indices 5 and 7 shade vertex 6 too.
    // When no index is valid nothing is shaded, and nothing is read later, since every primitive
    // is dropped.
    if (hi >= lo) {
        size_t span = static_cast<size_t>(hi - lo + 1);
        // Both buffers are resized before the workers start, because growing them could move the
        // storage they write to.
        m_shaderInputs.resize(span * D3D9_VS_INPUTS * 4);
        auto* in = reinterpret_cast<float(*)[D3D9_VS_INPUTS][4]>(m_shaderInputs.data());
        shaded.resize(span);
        // Vertices [from, to): read, then shaded.
        auto shade = [&](size_t from, size_t to) {
            for (size_t v = from; v < to; ++v) {
                const uint8_t* vertex =
                    vertices + static_cast<size_t>(lo + static_cast<int64_t>(v)) * stride;
                for (uint32_t r = 0; r < D3D9_VS_INPUTS; ++r) {
                    // The buffer still holds the inputs of earlier draws, so the defaults are
                    // written for each vertex.
                    in[v][r][0] = in[v][r][1] = in[v][r][2] = 0;
                    in[v][r][3] = 1;
                    if (feeds[r] >= 0)
                        ReadElement(vertex + elements[feeds[r]].offset, elements[feeds[r]].type,
                                    in[v][r]);
                }
            }
            D3d9RunVertexShader(program, m_vsConstants, 256, in + from, shaded.data() + from,
                                to - from);
        };
        // Many vertices go in slices over the draw workers; each vertex is shaded on its own,
        // so the slices give what one pass gives.
        const uint32_t threads = ID3d9DrawThreads();
        if (threads <= 1 || span < VERTEX_SLICE_MINIMUM) {
            shade(0, span);
        } else {
            // Rounded up so the slices cover every vertex: 5001 vertices on 4 threads give 1251
            // each, and 1248 for the last.
            const size_t slice = (span + threads - 1) / threads;
            ID3d9RunOnWorkers(threads, [&](uint32_t index) {
                // Rounding up can place a late slice beyond the end; the limit turns it into an
                // empty one.
                const size_t from = std::min(span, slice * index);
                shade(from, std::min(span, from + slice));
            });
        }
    }

    ClipPlanes planes;
    // In order: z >= 0, z <= w, then x and y each between -w and w. Together they leave no
    // negative w.
    const float frustum[6][4] = {{0, 0, 1, 0},  {0, 0, -1, 1}, {1, 0, 0, 1},
                                 {-1, 0, 0, 1}, {0, 1, 0, 1},  {0, -1, 0, 1}};
    memcpy(planes.planes, frustum, sizeof frustum);
    planes.count = 6;
    for (uint32_t i = 0; i < 6; ++i)
        if (m_renderStates[D3D9_RS_CLIPPLANEENABLE] & (1u << i))
            memcpy(planes.planes[planes.count++], m_clipPlanes[i], 16);

    auto toScreen = [&](const D3d9VsOutput& o, D3d9ScreenVertex* s) {
        float w = o.position[3];
        // After clipping, w is 0 only when the whole position is 0; this avoids dividing by it.
        float rhw = w != 0 ? 1.0f / w : 0.0f;
        s->x = static_cast<float>(m_viewport.x) +
               (o.position[0] * rhw + 1) * 0.5f * static_cast<float>(m_viewport.width);
        // y is flipped, since clip space points up and the screen down: y / w = 1 lands on the
        // viewport's top edge.
        s->y = static_cast<float>(m_viewport.y) +
               (1 - o.position[1] * rhw) * 0.5f * static_cast<float>(m_viewport.height);
        s->z = m_viewport.minZ + o.position[2] * rhw * (m_viewport.maxZ - m_viewport.minZ);
        s->rhw = rhw;
        // Colours and fog are limited to 0 to 1, while texture coordinates pass through as they
        // are, because values outside that range are valid for addressing.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 4; ++k)
                s->color[c][k] = std::clamp(o.color[c][k], 0.0f, 1.0f);
        memcpy(s->tex, o.tex, sizeof s->tex);
        s->fog = std::clamp(o.fog, 0.0f, 1.0f);
    };

    D3d9VsOutput poly[MAX_CLIPPED]; // each clipped primitive writes the corners it reads
    CD3d9PrimitiveList& list = DrawList();
    for (uint32_t prim = 0; prim < count; ++prim) {
        const D3d9VsOutput* corner[3];
        bool inside = true;
        // Stops at the first bad index. The corner array is then only partly filled, and the
        // primitive is dropped before anything reads it.
        for (uint32_t k = 0; k < perPrimitive && inside; ++k) {
            uint32_t n = type == D3D9_PT_LINESTRIP ? prim + k : prim * perPrimitive + k;
            int64_t index = indices != nullptr ? int64_t{indices[n]} + baseVertex : int64_t{n};
            inside = index >= 0 && index < int64_t{vertexCount};
            // Subtracting lo is valid because the first pass applied the same index test and
            // widened the range to every vertex that passed.
            if (inside)
                corner[k] = &shaded[static_cast<size_t>(index - lo)];
        }
        if (!inside) {
            ++m_dropped;
            continue;
        }
        // Most primitives lie inside every plane: their corners go to the list as they are.
        if (Inside(planes, corner, perPrimitive)) {
            D3d9Primitive& primitive = list.Add();
            primitive.corners = perPrimitive;
            for (uint32_t i = 0; i < perPrimitive; ++i)
                toScreen(*corner[i], &primitive.v[i]);
            continue;
        }
        // Clip works in place, and neighbouring primitives share the shaded vertices, so the
        // corners are copied first.
        for (uint32_t k = 0; k < perPrimitive; ++k)
            poly[k] = *corner[k];
        uint32_t corners = Clip(planes, poly, perPrimitive, perPrimitive == 2 ? 2 : MAX_CLIPPED);
        D3d9ScreenVertex screen[MAX_CLIPPED];
        for (uint32_t i = 0; i < corners; ++i)
            toScreen(poly[i], &screen[i]);
        if (perPrimitive == 2) {
            if (corners == 2) {
                D3d9Primitive& line = list.Add();
                line.corners = 2;
                line.v[0] = screen[0];
                line.v[1] = screen[1];
            }
            continue;
        }
        // The clipped polygon is convex, so a fan from corner 0 covers it and keeps the winding: 5
        // corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4). Fewer than 3 corners give none.
        for (uint32_t i = 1; i + 1 < corners; ++i) {
            D3d9Primitive& triangle = list.Add();
            triangle.corners = 3;
            triangle.v[0] = screen[0];
            triangle.v[1] = screen[i];
            triangle.v[2] = screen[i + 1];
        }
    }
    Submit(state, list, input);
    return D3D9_OK;
}
