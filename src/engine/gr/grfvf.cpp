#include "engine/gr/grfvf.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

struct Component {
    uint32_t bit;
    uint32_t bytes;
};

// Layout order; the texture sets follow.
constexpr Component s_components[] = {
    {GR_FVF_POSITION, 12}, {GR_FVF_GROUP, 4},      {GR_FVF_NORMAL, 12},       {GR_FVF_DIFFUSE, 4},
    {GR_FVF_TANGENT, 12},  {GR_FVF_BITANGENT, 12}, {GR_FVF_PACKED_FRAME, 12},
};
constexpr uint32_t TEXCOORD_SETS = 8;
constexpr uint32_t TEXCOORD_BYTES = 8;
constexpr uint32_t FRAME_BITS = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
// Packing a unit component: adding 1.5 puts c into the mantissa, whose top byte is then
// about (c + 1) * 127.5.
constexpr float PACK_SCALE = 0.49999952f;
constexpr float PACK_BIAS = 1.5f;

// Bytes per nibble: bits 0-3 (position, group, normal, diffuse), bits 4-6, and a set nibble.
constexpr uint8_t s_lowBytes[16] = {0, 12, 4, 16, 12, 24, 16, 28, 4, 16, 8, 20, 16, 28, 20, 32};
constexpr uint8_t s_frameBytes[8] = {0, 12, 12, 24, 12, 24, 24, 36};
constexpr uint8_t s_setBytes[16] = {0, 8, 8, 16, 8, 16, 16, 24, 8, 16, 16, 24, 16, 24, 24, 32};

constexpr uint32_t VertexBytes(uint32_t format) {
    return s_lowBytes[format & 0xF] + s_frameBytes[(format >> 4) & 0x7] +
           s_setBytes[(format >> 8) & 0xF] + s_setBytes[(format >> 12) & 0xF];
}

// Byte offset of a component within a vertex of the format.
constexpr uint32_t OffsetOf(uint32_t format, uint32_t bit) {
    uint32_t offset = 0;
    for (const Component& c : s_components) {
        if (c.bit == bit)
            return offset;
        if (format & c.bit)
            offset += c.bytes;
    }
    for (uint32_t set = 0; set < TEXCOORD_SETS; ++set) {
        if ((GR_FVF_TEXCOORD0 << set) == bit)
            return offset;
        if (format & (GR_FVF_TEXCOORD0 << set))
            offset += TEXCOORD_BYTES;
    }
    return offset;
}

inline void Load3(float out[3], const uint8_t* p) {
    std::memcpy(out, p, 12);
}

inline void Store3(uint8_t* p, const float v[3]) {
    std::memcpy(p, v, 12);
}

inline void TransformPoint(const GrMatrix& m, float out[3], const float p[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3];
}

inline const GrMatrix* GroupMatrix(const GrMatrix* matrices, const uint8_t* vertex,
                                   uint32_t groupOffset, bool grouped) {
    if (!grouped)
        return matrices;
    uint32_t group;
    std::memcpy(&group, vertex + groupOffset, 4);
    return &matrices[group & 0xFF];
}

// Packs three vectors of the source vertex, turned by the matrix when there is one.
void PackFrame(uint8_t* dest, const uint8_t* source, const uint32_t offsets[3],
               const GrMatrix* matrix) {
    for (int k = 0; k < 3; ++k) {
        float v[3];
        Load3(v, source + offsets[k]);
        if (matrix) {
            const float in[3] = {v[0], v[1], v[2]};
            GrMatrixRotateVector(matrix, v, in);
        }
        const uint32_t packed = GrFvfPackVector(v);
        std::memcpy(dest + 4 * k, &packed, 4);
    }
}

// One vertex component by component, the reference every fast path must match.
void GenericVertex(uint8_t* dest, uint32_t destFvf, const uint8_t* source, uint32_t sourceFvf,
                   const GrMatrix* matrix) {
    uint32_t destOffset = 0, sourceOffset = 0;
    for (const Component& c : s_components) {
        const bool inSource = sourceFvf & c.bit;
        if (destFvf & c.bit) {
            uint8_t* out = dest + destOffset;
            if (inSource && matrix && (c.bit & (GR_FVF_POSITION | FRAME_BITS))) {
                float v[3], turned[3];
                Load3(v, source + sourceOffset);
                if (c.bit == GR_FVF_POSITION)
                    TransformPoint(*matrix, turned, v);
                else
                    GrMatrixRotateVector(matrix, turned, v);
                Store3(out, turned);
            } else if (inSource) {
                std::memcpy(out, source + sourceOffset, c.bytes);
            } else if (c.bit == GR_FVF_PACKED_FRAME && (sourceFvf & FRAME_BITS) == FRAME_BITS) {
                const uint32_t offsets[3] = {OffsetOf(sourceFvf, GR_FVF_NORMAL),
                                             OffsetOf(sourceFvf, GR_FVF_TANGENT),
                                             OffsetOf(sourceFvf, GR_FVF_BITANGENT)};
                PackFrame(out, source, offsets, matrix);
            } else {
                std::memset(out, 0, c.bytes);
            }
            destOffset += c.bytes;
        }
        if (inSource)
            sourceOffset += c.bytes;
    }
    for (uint32_t set = 0; set < TEXCOORD_SETS; ++set) {
        const uint32_t bit = GR_FVF_TEXCOORD0 << set;
        if (destFvf & bit) {
            if (sourceFvf & bit)
                std::memcpy(dest + destOffset, source + sourceOffset, TEXCOORD_BYTES);
            else
                std::memset(dest + destOffset, 0, TEXCOORD_BYTES);
            destOffset += TEXCOORD_BYTES;
        }
        if (sourceFvf & bit)
            sourceOffset += TEXCOORD_BYTES;
    }
}

// A fast path: the vertex as a short list of fixed-offset steps, adjacent copies merged.
enum OpKind : uint8_t { OP_COPY, OP_ZERO, OP_POINT, OP_VECTOR, OP_PACK };

struct Op {
    OpKind kind;
    uint8_t dest;
    uint8_t source; // OP_PACK: the normal; the tangent and bitangent follow in extra
    uint8_t bytes;
    uint8_t extra[2];
};

struct FastPath {
    uint32_t destFvf;
    uint32_t sourceFvf;
    bool transform;
    uint8_t opCount;
    Op ops[16];
    uint32_t destBytes;
    uint32_t sourceBytes;
    uint32_t groupOffset;
};

constexpr void AddOp(FastPath* path, Op op) {
    if (path->opCount) {
        Op& last = path->ops[path->opCount - 1];
        const bool follows = last.dest + last.bytes == op.dest;
        if (last.kind == OP_COPY && op.kind == OP_COPY && follows &&
            last.source + last.bytes == op.source) {
            last.bytes = uint8_t(last.bytes + op.bytes);
            return;
        }
        if (last.kind == OP_ZERO && op.kind == OP_ZERO && follows) {
            last.bytes = uint8_t(last.bytes + op.bytes);
            return;
        }
    }
    ASSERT(path->opCount < 16);
    path->ops[path->opCount++] = op;
}

constexpr FastPath Compile(uint32_t destFvf, uint32_t sourceFvf, bool transform) {
    ASSERT(transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP));
    FastPath path{destFvf,
                  sourceFvf,
                  transform,
                  0,
                  {},
                  VertexBytes(destFvf),
                  VertexBytes(sourceFvf),
                  OffsetOf(sourceFvf, GR_FVF_GROUP)};
    auto add = [&](uint32_t bit, uint32_t bytes) {
        if (!(destFvf & bit))
            return;
        const uint8_t dest = uint8_t(OffsetOf(destFvf, bit));
        const uint8_t source = uint8_t(OffsetOf(sourceFvf, bit));
        if (sourceFvf & bit) {
            OpKind kind = OP_COPY;
            if (transform && bit == GR_FVF_POSITION)
                kind = OP_POINT;
            else if (transform && (bit & FRAME_BITS))
                kind = OP_VECTOR;
            AddOp(&path, {kind, dest, source, uint8_t(bytes), {}});
        } else if (bit == GR_FVF_PACKED_FRAME && (sourceFvf & FRAME_BITS) == FRAME_BITS) {
            AddOp(&path, {OP_PACK,
                          dest,
                          uint8_t(OffsetOf(sourceFvf, GR_FVF_NORMAL)),
                          12,
                          {uint8_t(OffsetOf(sourceFvf, GR_FVF_TANGENT)),
                           uint8_t(OffsetOf(sourceFvf, GR_FVF_BITANGENT))}});
        } else {
            AddOp(&path, {OP_ZERO, dest, 0, uint8_t(bytes), {}});
        }
    };
    for (const Component& c : s_components)
        add(c.bit, c.bytes);
    for (uint32_t set = 0; set < TEXCOORD_SETS; ++set)
        add(GR_FVF_TEXCOORD0 << set, TEXCOORD_BYTES);
    return path;
}

// A matrix as its columns, so a point or vector is turned four rows at once: row r of
// ((x c0 + y c1) + z c2) + c3 sums in the order TransformPoint sums, so the bits agree.
typedef float Column4 __attribute__((vector_size(16)));

struct Columns {
    Column4 c[4];
};

// Columns of the group matrices met so far in one call; only groups the vertices name are
// read, as the generic path reads them.
class CColumnCache {
public:
    explicit CColumnCache(const GrMatrix* matrices) : m_matrices(matrices) {}
    const Columns& Of(uint32_t group) {
        if (!(m_ready[group >> 6] & (uint64_t{1} << (group & 63)))) {
            const float(*m)[4] = m_matrices[group].m;
            for (int c = 0; c < 4; ++c)
                m_columns[group].c[c] = Column4{m[0][c], m[1][c], m[2][c], 0};
            m_ready[group >> 6] |= uint64_t{1} << (group & 63);
        }
        return m_columns[group];
    }

private:
    const GrMatrix* m_matrices;
    uint64_t m_ready[4] = {};
    Columns m_columns[256];
};

inline Column4 Turn(const Columns& m, const uint8_t* source, bool point) {
    float v[3];
    Load3(v, source);
    const Column4 out = v[0] * m.c[0] + v[1] * m.c[1] + v[2] * m.c[2];
    return point ? out + m.c[3] : out;
}

// GrFvfPackVector on the three lanes at once.
inline uint32_t PackLanes(Column4 v) {
    const Column4 biased = v * PACK_SCALE + PACK_BIAS;
    uint32_t bits[4];
    std::memcpy(bits, &biased, 16);
    return ((bits[0] >> 15) & 0xFF) << 16 | ((bits[1] >> 15) & 0xFF) << 8 |
           ((bits[2] >> 15) & 0xFF);
}

// The steps of a path known to the compiler: copies of fixed sizes, no dispatch per vertex.
template <FastPath P, uint32_t K>
inline void RunOp(uint8_t* dest, const uint8_t* source, const Columns* m) {
    constexpr Op op = P.ops[K];
    if constexpr (op.kind == OP_COPY) {
        std::memcpy(dest + op.dest, source + op.source, op.bytes);
    } else if constexpr (op.kind == OP_ZERO) {
        std::memset(dest + op.dest, 0, op.bytes);
    } else if constexpr (op.kind == OP_PACK) {
        const uint32_t offsets[3] = {op.source, op.extra[0], op.extra[1]};
        for (int k = 0; k < 3; ++k) {
            Column4 v = {};
            if (m)
                v = Turn(*m, source + offsets[k], false);
            else
                std::memcpy(&v, source + offsets[k], 12);
            const uint32_t packed = PackLanes(v);
            std::memcpy(dest + op.dest + 4 * k, &packed, 4);
        }
    } else {
        const Column4 out = Turn(*m, source + op.source, op.kind == OP_POINT);
        std::memcpy(dest + op.dest, &out, 12);
    }
}

template <FastPath P, uint32_t... K>
uint8_t* RunSteps(uint8_t* dest, const uint8_t* source, uint32_t count, const GrMatrix* matrices,
                  std::integer_sequence<uint32_t, K...>) {
    if constexpr (!P.transform) {
        for (uint32_t i = 0; i < count; ++i, dest += P.destBytes, source += P.sourceBytes)
            (RunOp<P, K>(dest, source, nullptr), ...);
    } else if constexpr (!(P.sourceFvf & GR_FVF_GROUP)) {
        Columns m;
        for (int c = 0; c < 4; ++c)
            m.c[c] = Column4{matrices->m[0][c], matrices->m[1][c], matrices->m[2][c], 0};
        for (uint32_t i = 0; i < count; ++i, dest += P.destBytes, source += P.sourceBytes)
            (RunOp<P, K>(dest, source, &m), ...);
    } else {
        CColumnCache cache(matrices);
        for (uint32_t i = 0; i < count; ++i, dest += P.destBytes, source += P.sourceBytes) {
            uint32_t group;
            std::memcpy(&group, source + P.groupOffset, 4);
            (RunOp<P, K>(dest, source, &cache.Of(group & 0xFF)), ...);
        }
    }
    return dest;
}

template <FastPath P>
uint8_t* RunPath(uint8_t* dest, const uint8_t* source, uint32_t count, const GrMatrix* matrices) {
    return RunSteps<P>(dest, source, count, matrices,
                       std::make_integer_sequence<uint32_t, P.opCount>{});
}

using PathRunner = uint8_t* (*)(uint8_t*, const uint8_t*, uint32_t, const GrMatrix*);

struct FastPathEntry {
    uint32_t destFvf;
    uint32_t sourceFvf;
    bool transform;
    PathRunner run;
};

struct Pair {
    uint32_t source, dest;
    bool transform;
};

constexpr Pair s_pairs[GR_FVF_FAST_PATHS] = {
    {0x5, 0x1, false},     {0x1, 0x5, false},     {0x7, 0x5, true},      {0x105, 0x101, false},
    {0x101, 0x105, false}, {0x105, 0x105, true},  {0x103, 0x101, true},  {0x107, 0x105, true},
    {0x305, 0x301, false}, {0x301, 0x305, false}, {0x305, 0x305, true},  {0x307, 0x305, true},
    {0x705, 0x701, false}, {0x701, 0x705, false}, {0x705, 0x705, true},  {0x707, 0x705, true},
    {0xF05, 0xF01, false}, {0xF01, 0xF05, false}, {0xF05, 0xF05, true},  {0xF07, 0xF05, true},
    {0x105, 0x5, false},   {0x305, 0x5, false},   {0x705, 0x5, false},   {0xF05, 0x5, false},
    {0x107, 0x5, true},    {0x307, 0x5, true},    {0x707, 0x5, true},    {0xF07, 0x5, true},
    {0x705, 0x105, false}, {0x705, 0x305, false}, {0x105, 0x305, false}, {0x705, 0x105, true},
    {0x705, 0x305, true},  {0x105, 0x305, true},  {0x135, 0x141, false}, {0x335, 0x341, false},
    {0x337, 0x341, true},  {0x337, 0x343, false}, {0x735, 0x741, false}, {0x737, 0x741, true},
    {0x737, 0x743, false}, {0xF37, 0xF41, true},  {0xF37, 0xF43, false}, {0xF35, 0xF41, false},
};

template <uint32_t... I>
constexpr std::array<FastPathEntry, sizeof...(I)>
MakeFastPaths(std::integer_sequence<uint32_t, I...>) {
    return {FastPathEntry{
        s_pairs[I].dest, s_pairs[I].source, s_pairs[I].transform,
        &RunPath<Compile(s_pairs[I].dest, s_pairs[I].source, s_pairs[I].transform)>}...};
}

// One converter per pair, compiled for its layouts, chosen once per call.
constexpr auto s_fastPaths =
    MakeFastPaths(std::make_integer_sequence<uint32_t, GR_FVF_FAST_PATHS>{});

const FastPathEntry* FindFastPath(uint32_t destFvf, uint32_t sourceFvf, bool transform) {
    for (const FastPathEntry& path : s_fastPaths)
        if (path.destFvf == destFvf && path.sourceFvf == sourceFvf && path.transform == transform)
            return &path;
    return nullptr;
}

} // namespace

uint32_t GR_FVF_TEXCOORD_COUNT(uint32_t format) {
    const uint32_t sets = format & 0xFF00;
    return sets ? MathHighBitPos(sets) - 7 : 0;
}

uint32_t GrFvfVertexBytes(uint32_t format) {
    return VertexBytes(format);
}

void GrFvfMake(uint32_t hasNormal, uint32_t texCoords, uint32_t groups, uint32_t* format,
               uint32_t* bytes) {
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(texCoords);
    if (hasNormal)
        fvf |= GR_FVF_NORMAL;
    if (groups > 1)
        fvf |= GR_FVF_GROUP;
    *format = fvf;
    *bytes = GrFvfVertexBytes(fvf);
}

uint32_t GrFvfPackVector(const float v[3]) {
    uint32_t bytes[3];
    for (int i = 0; i < 3; ++i) {
        const float biased = v[i] * PACK_SCALE + PACK_BIAS;
        uint32_t bits;
        std::memcpy(&bits, &biased, 4);
        bytes[i] = (bits >> 15) & 0xFF;
    }
    return bytes[0] << 16 | bytes[1] << 8 | bytes[2];
}

void IGrConvertFvfGeneric(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                          uint32_t count, const GrMatrix* matrices, bool transform) {
    const uint32_t destBytes = GrFvfVertexBytes(destFvf), sourceBytes = GrFvfVertexBytes(sourceFvf);
    const uint32_t groupOffset = OffsetOf(sourceFvf, GR_FVF_GROUP);
    const bool grouped = sourceFvf & GR_FVF_GROUP;
    uint8_t* out = static_cast<uint8_t*>(dest);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i < count; ++i, out += destBytes, in += sourceBytes) {
        const GrMatrix* m = transform ? GroupMatrix(matrices, in, groupOffset, grouped) : nullptr;
        GenericVertex(out, destFvf, in, sourceFvf, m);
    }
}

bool IGrFvfHasFastPath(uint32_t destFvf, uint32_t sourceFvf, bool transform) {
    return FindFastPath(destFvf, sourceFvf, transform) != nullptr;
}

void ConvertFvf(void* dest, uint32_t first, uint32_t destFvf, const void* source,
                uint32_t sourceFvf, uint32_t count, const GrMatrix* matrices, uint32_t transform) {
    const uint32_t destBytes = GrFvfVertexBytes(destFvf);
    uint8_t* out = static_cast<uint8_t*>(dest) + size_t(first) * destBytes;
    uint8_t* destTerm = out + size_t(count) * destBytes;
    if (!transform && destFvf == sourceFvf) {
        std::memcpy(out, source, size_t(count) * destBytes);
        return;
    }
    // Groups the destination cannot hold are resolved through their matrices.
    const bool inEffect = transform || ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP));
    ASSERTMSG(!inEffect || !(destFvf & GR_FVF_GROUP), "!transform || !(destFvf & GR_FVF_GROUP)");
    if (const FastPathEntry* path = FindFastPath(destFvf, sourceFvf, inEffect)) {
        uint8_t* end = path->run(out, static_cast<const uint8_t*>(source), count, matrices);
        ASSERTMSG(end == destTerm, "dest == destTerm");
        return;
    }
    IGrConvertFvfGeneric(out, destFvf, source, sourceFvf, count, matrices, inEffect);
}

void GrFvfTransformTexCoords(void* vertices, uint32_t first, uint32_t format, uint32_t set,
                             uint32_t count, const GrMatrix* matrix) {
    ASSERTMSG(set < GR_FVF_TEXCOORD_COUNT(format), "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
    const float(*m)[4] = matrix->m;
    if (!matrix->flags && m[0][3] == 0 && m[1][3] == 0)
        return;
    const uint32_t bytes = GrFvfVertexBytes(format);
    uint8_t* vertex = static_cast<uint8_t*>(vertices) + size_t(first) * bytes +
                      OffsetOf(format, GR_FVF_TEXCOORD0 << set);
    for (uint32_t i = 0; i < count; ++i, vertex += bytes) {
        float uv[2];
        std::memcpy(uv, vertex, 8);
        const float u = uv[0], v = uv[1];
        if (!matrix->flags) {
            uv[0] = u + m[0][3];
            uv[1] = v + m[1][3];
        } else if (matrix->flags == GR_MATRIX_SCALE) {
            uv[0] = m[0][0] * u + m[0][3];
            uv[1] = m[1][1] * v + m[1][3];
        } else {
            uv[0] = m[0][0] * u + m[0][1] * v + m[0][3];
            uv[1] = m[1][0] * u + m[1][1] * v + m[1][3];
        }
        std::memcpy(vertex, uv, 8);
    }
}

void DdiVertexProjectPositions(float* out, const void* vertices, uint32_t format, uint32_t count,
                               const float (*rows)[4]) {
    const uint32_t bytes = GrFvfVertexBytes(format);
    const uint32_t groupOffset = OffsetOf(format, GR_FVF_GROUP);
    const uint8_t* vertex = static_cast<const uint8_t*>(vertices);
    for (uint32_t i = 0; i < count; ++i, vertex += bytes) {
        uint32_t group = 0;
        if (format & GR_FVF_GROUP)
            std::memcpy(&group, vertex + groupOffset, 4);
        float p[3];
        Load3(p, vertex + OffsetOf(format, GR_FVF_POSITION));
        const float* r = rows[group];
        out[i] = r[0] * p[0] + r[1] * p[1] + r[2] * p[2] + r[3];
    }
}

void DdiVertexConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                      uint32_t count, const GrMatrix* matrices) {
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, matrices, 0);
}
