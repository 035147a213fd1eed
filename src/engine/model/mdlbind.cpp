// Bindings the first build of a geometry record makes against its skeleton: material colour
// tracks, animated constants and texture transforms are named by hash in the file and found
// here once, as track rows every later instance of the record reads.
#include "base/rtl/bytes.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdlfx.h"

namespace {

constexpr uint32_t TEXTURE_TRANSFORM_FLAGS_AT = 12;
constexpr uint32_t TEXTURE_TRANSFORM_HASH_AT = 16;
constexpr uint32_t TEXTURE_TRANSFORM_HALF_SCALE = 0x20000000;

// 1-based row of the track with the hash; 0 for none (or a zero hash).
uint32_t RowOf(const std::vector<ModelTrackRec>& tracks, uint32_t hash) {
    if (!hash)
        return 0;
    for (uint32_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].hash == hash)
            return i + 1;
    return 0;
}

const std::vector<ModelTrackRec>& ConstantTracks(const ModelSkeleton& s, uint32_t flags) {
    const bool scalar = flags & MDL_CONSTANT_SCALAR, colour = flags & MDL_CONSTANT_COLOUR;
    if (scalar)
        return colour ? s.m_byteTracks : s.m_scalarTracks;
    return colour ? s.m_colourTracks : s.m_vectorTracks;
}

// A projected special source marks the transform it binds, in the shared skeleton record.
void BindTextureTransforms(ModelGeometry& g, ModelSkeleton& s) {
    const std::vector<uint32_t>& heads = s.m_textureTransforms.offsets;
    const uint32_t n = uint32_t(heads.size());
    const uint32_t projection =
        n + ((g.m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
    for (ModelTextureRec& t : g.m_textures) {
        t.transformBinding = 0;
        for (uint32_t j = 0; t.transformHash && j < n; ++j)
            if (LoadU32(s.m_data.data() + heads[j] + TEXTURE_TRANSFORM_HASH_AT) ==
                t.transformHash) {
                t.transformBinding = j;
                break;
            }
        if (t.slot >= 0)
            continue;
        if (!(t.flags & MDL_TEXTURE_PROJECTED)) {
            t.transformBinding = projection;
            t.flags |= MDL_TEXTURE_PROJECTED;
        } else if (t.transformBinding < n) {
            uint8_t* flags =
                s.m_data.data() + heads[t.transformBinding] + TEXTURE_TRANSFORM_FLAGS_AT;
            StoreU32(flags, LoadU32(flags) | TEXTURE_TRANSFORM_HALF_SCALE);
        }
    }
}

} // namespace

void ModelBindTracks(ModelGeometryFile* file, ModelSkeleton* skeleton) {
    if (file->m_tracksBound)
        return;
    file->m_tracksBound = true;
    ModelGeometry& g = file->m_geo;
    for (ModelMaterialRec& m : g.m_materials)
        m.colourRow = RowOf(skeleton->m_colourTracks, m.animHash);
    for (ModelBinaryMaterialRec& m : g.m_binaryMaterials)
        m.colourRow = RowOf(skeleton->m_colourTracks, m.animHash);
    file->m_constantRows.clear();
    for (uint32_t c = 0; c < g.m_constantIds.size(); ++c) {
        const uint8_t* r = g.m_data.data() + g.m_constantOffset + MDL_CONSTANT_RECORD_BYTES * c;
        file->m_constantRows.push_back(
            RowOf(ConstantTracks(*skeleton, LoadU32(r)), LoadU32(r + 4)));
    }
    BindTextureTransforms(g, *skeleton);
}
