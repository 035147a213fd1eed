// Combined models: many single-group geosets baked into one geoset in world space, drawn as one
// submodel placed by world transform 0. Indices are 16 bits, so the pieces together may hold
// at most 65,536 vertices; more are refused rather than wrapped.
#include "engine/gr/grmodel.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodelint.h"

namespace {

// Each nibble of the codes rules the texture-coordinate set at its own position. Values other than
// these two leave the set as the conversion wrote it, though a nonzero one still counts towards
// the number of sets.
constexpr uint32_t CODE_WORLD_POSITION = 1;
constexpr uint32_t CODE_ZERO = 2;
constexpr uint32_t NORMAL_BYTES = 12;
constexpr uint32_t POSITION_BYTES = 12;

// Texture-coordinate sets the codes name: the highest nonzero nibble's position + 1.
uint32_t CodeSets(uint32_t codes) {
    // The highest named set decides, even when lower nibbles are zero: 0x21 gives 2, 0x100 gives 3
    // and 0 gives none.
    uint32_t sets = 0;
    for (uint32_t k = 0; k < 8; ++k)
        if ((codes >> (4 * k)) & 0xF)
            sets = k + 1;
    return sets;
}

// Writes one uv pair into the given set of a run of vertices. The offset assumes position, normal,
// then 8 bytes per set, so the format must have exactly that layout and more than set sets. With
// two sets the stride is 40, and set 1 of vertex 8 starts at byte 8 * 40 + 24 + 8 = 352.
void WriteTexCoord(void* vertices, uint32_t format, uint32_t first, uint32_t count, uint32_t set,
                   const float uv[2]) {
    const uint32_t stride = GrFvfVertexBytes(format);
    uint8_t* at = static_cast<uint8_t*>(vertices) + size_t(first) * stride + POSITION_BYTES +
                  NORMAL_BYTES + 8 * set;
    for (uint32_t i = 0; i < count; ++i, at += stride)
        MemCopy(at, uv, 8);
}

} // namespace

// Converts one piece into its part of the shared buffers, which must already have room for it.
// World moves the vertices, and texture is applied to set 0 alone.
void IGrGeosetAppendConverted(const CIGrGeoset* geoset, void* vertices, uint32_t format,
                              uint32_t vertexOffset, uint16_t* indices, uint32_t indexOffset,
                              const GrMatrix* world, const GrMatrix* texture) {
    const CIGrGeosetData& data = *geoset->m_data;
    ConvertFvf(vertices, vertexOffset, format, data.vertices.Ptr(), data.vertexFvf,
               data.vertexCount, world, 1);
    if (GR_FVF_TEXCOORD_COUNT(format))
        GrFvfTransformTexCoords(vertices, vertexOffset, format, 0, data.vertexCount, texture);
    // Indices count from the piece's own first vertex, so they are shifted by the vertices already
    // written. The cast cannot wrap while the total stays within 65,536, which the caller checks
    // first.
    for (uint32_t i = 0; i < data.indices.Count(); ++i)
        indices[indexOffset + i] = uint16_t(data.indices[i] + vertexOffset);
}

// Every vertex of the piece gets the same pair, the x and y of its world translation, so a shader
// can tell where the piece stands.
void IGrGeosetFillTexCoord(const CIGrGeoset* geoset, void* vertices, uint32_t format,
                           uint32_t vertexOffset, uint32_t set, const GrMatrix* world) {
    const float uv[2] = {world->m[0][3], world->m[1][3]};
    WriteTexCoord(vertices, format, vertexOffset, geoset->m_data->vertexCount, set, uv);
}

void IGrGeosetZeroTexCoord(const CIGrGeoset* geoset, void* vertices, uint32_t format,
                           uint32_t vertexOffset, uint32_t set) {
    const float uv[2] = {0, 0};
    WriteTexCoord(vertices, format, vertexOffset, geoset->m_data->vertexCount, set, uv);
}

// Works in two passes: the first resolves and checks the pieces and adds up their sizes, the
// second fills buffers allocated once at those sizes. Returns null when the vertices are too many
// or the geoset cannot be created.
HGrModel GrModelCreateCombined(uint32_t count, const HGrGeometry* geoset, HGrMaterial material,
                               const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                               const float (*zWorldTransform)[4],
                               const float (*xTextureTransform)[3],
                               const float (*yTextureTransform)[3], uint32_t texCoordCodes) {
    ASSERTMSG(geoset, "geoset");
    ASSERTMSG(xWorldTransform, "xWorldTransform");
    ASSERTMSG(yWorldTransform, "yWorldTransform");
    ASSERTMSG(zWorldTransform, "zWorldTransform");
    ASSERTMSG(xTextureTransform, "xTextureTransform");
    ASSERTMSG(yTextureTransform, "yTextureTransform");
    CIGrMaterial* materialPtr = IGrModelResolveMaterial(material);
    TArray<CIGrGeoset*> pieces;
    pieces.SetCount(count);
    // Summed in 64 bits so that a large total cannot wrap round and slip under the limit.
    uint64_t vertexCount = 0, indexCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        IGrIdObject* piece = IGrModelResolveGeometry(geoset[i]);
        ASSERT(piece->m_type == DDI_ID_GEOSET);
        pieces[i] = static_cast<CIGrGeoset*>(piece);
        const CIGrGeosetData& data = *pieces[i]->m_data;
        // The result is placed by a single transform, so a piece with several groups would lose
        // the difference between them.
        ASSERTMSG(data.groupCount <= 1, "IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        // Checked before any copy: the block is sized by the active counts.
        ASSERTMSG(data.activeVertexCount == data.vertexCount, "vertexOffset == vertexCount");
        vertexCount += data.activeVertexCount;
        indexCount += data.indices.Count();
    }
    // A total of exactly 65,536 passes, since its highest index is 65,535. Nothing has been
    // allocated yet, so the refusal has nothing to release.
    if (vertexCount > GR_GEOSET_MAX_VERTICES) {
        LogMsgA(2, "Combined model refused: %llu vertices",
                static_cast<unsigned long long>(vertexCount));
        return nullptr;
    }
    // The format must hold the sets the material reads as well as those the codes write, so the
    // larger number wins.
    const uint32_t sets =
        std::max(IGrMaterialGetTexCoordCount(materialPtr), CodeSets(texCoordCodes));
    const uint32_t format = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(sets);
    const size_t stride = GrFvfVertexBytes(format);
    void* vertices = vertexCount ? MEMALLOC(size_t(vertexCount) * stride, 0) : nullptr;
    uint16_t* indices =
        indexCount ? static_cast<uint16_t*>(MEMALLOC(size_t(indexCount) * 2, 0)) : nullptr;
    uint32_t vertexOffset = 0, indexOffset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        GrMatrix world, texture;
        GrMatrixFromRows(&world, xWorldTransform[i], yWorldTransform[i], zWorldTransform[i]);
        GrMatrixFrom2D(&texture, xTextureTransform[i], yTextureTransform[i]);
        const CIGrGeosetData& data = *pieces[i]->m_data;
        IGrGeosetAppendConverted(pieces[i], vertices, format, vertexOffset, indices, indexOffset,
                                 &world, &texture);
        // Code 1 fills a set only where the piece has no coordinates of its own there; code 2
        // overwrites the set in either case. Both run after the conversion, which would otherwise
        // write over them.
        const uint32_t ownSets = GR_FVF_TEXCOORD_COUNT(data.vertexFvf);
        for (uint32_t k = 0; (texCoordCodes >> (4 * k)) && k < 8; ++k) {
            const uint32_t code = (texCoordCodes >> (4 * k)) & 0xF;
            if (code == CODE_WORLD_POSITION && ownSets <= k)
                IGrGeosetFillTexCoord(pieces[i], vertices, format, vertexOffset, k, &world);
            else if (code == CODE_ZERO)
                IGrGeosetZeroTexCoord(pieces[i], vertices, format, vertexOffset, k);
        }
        // Advanced last, because the fills above still need this piece's starting vertex.
        vertexOffset += data.vertexCount;
        indexOffset += data.indices.Count();
    }
    ASSERTMSG(vertexOffset == vertexCount, "vertexOffset == vertexCount");
    ASSERTMSG(indexOffset == indexCount, "indexOffset == indexCount");
    // The adopt flags pass both blocks on to the geoset, so they must not be used or freed here
    // afterwards.
    CIGrGeoset* combined =
        IGrGeosetCreate(uint32_t(vertexCount), format, vertices, uint32_t(indexCount), indices,
                        GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    if (!combined)
        return nullptr;
    IGrIdObject* geometry = combined;
    CIGrModel* model = IGrModelCreate(1, &geometry, &materialPtr, nullptr, nullptr);
    // Drops the reference held since creation, leaving the geoset to the model that now uses it.
    combined->Release();
    return IGrModelWrap(model);
}
