/*
 * Makes one unit quad with a three-layer material and drives it through two kinds of transform: a
 * world transform lays it over the compass rectangle, and texture transforms decide how each layer
 * reads its image. The constructor builds the model, sets the fixed texture transform once, then
 * calls SetRect and Update for the first values; afterwards those two may be called in either
 * order. If the model can't be built, later calls draw and move nothing.
 */
#include "hv/ui/game/compass/compassmodel.h"

#include "base/file/fileapi.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"

namespace {

// Entry i of each LAYER table belongs to layer i; layer 1 is the rose.
constexpr uint32_t LAYER_FILES[3] = {143016, 143015, 143017};
constexpr uint32_t LAYER_OPS[3] = {7, 7, 14};
constexpr uint32_t LAYER_PARAMS[3] = {0x980, 0x980, 0x100980};
// The quad has one coordinate set: the rose layer reads it through the turning transform
// (slot 0), the ring and glass through the fixed one (slot 1).
constexpr int32_t LAYER_SETS[3] = {0, 0, 0};
constexpr uint32_t LAYER_TRANSFORMS[3] = {1, 0, 1};
constexpr uint32_t SORT_ORDER = 15;

// Identity times the rows, then a uniform scale of 0.5: the quad's -1..1 onto the texture.
void SetTexTransform(HandleRec* model, uint32_t slot, const float row0[4], const float row1[4]) {
    const float row2[4] = {0, 0, 1, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformApplyMatrix(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
    GrModelSetTexTransform(model, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

} // namespace

CompassModel::CompassModel(const CompassRect& rect) : m_rect(rect) {
    HGrTexture textures[3] = {};
    for (int i = 0; i < 3; ++i) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(LAYER_FILES[i], path);
        textures[i] = GrTextureCreateFromFile(path, 0);
    }
    HGrMaterial material = GrMaterialCreate(3, textures, LAYER_OPS, LAYER_PARAMS, LAYER_SETS,
                                            LAYER_TRANSFORMS, COMPASS_MATERIAL_FLAGS, SORT_ORDER);
    // Only the model's handle is kept; the texture and material handles are closed here once they
    // have been used.
    for (HGrTexture texture : textures)
        HandleCloseIfOpen(texture);
    if (material) {
        const float unit[4] = {0, 0, 1, 1};
        m_model = GrBuildQuadModel(unit, 0, 0, material);
        HandleClose(material);
    }
    if (!m_model)
        return;
    GrModelSetLayer(m_model, COMPASS_MODEL_LAYER);
    // Maps x of -1..1 to u of 0..1 and flips y, so y = 1 reads v = 0.
    const float row0[4] = {1, 0, 0, 0.5f}, row1[4] = {0, -1, 0, 0.5f};
    SetTexTransform(m_model, 1, row0, row1);
    SetRect(rect);
    Update({0, 1});
}

CompassModel::~CompassModel() {
    HandleCloseIfOpen(m_model);
}

void CompassModel::SetRect(const CompassRect& rect) {
    m_rect = rect;
    if (!m_model)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const float corner[3] = {rect.x0, rect.y0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, corner);
    // The width alone sets the scale, so the quad is a square of that side.
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, rect.x1 - rect.x0);
    GrModelSetTransform(m_model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CompassModel::AddModels(uint32_t frame) const {
    if (m_model)
        FrameAddModels(frame, 1, &m_model, COMPASS_LAYER_BEZEL);
}

void CompassModel::Update(CompassVec up) {
    if (!m_model)
        return;
    // With up at (0, 1) these rows equal the constructor's fixed ones, so the rose starts
    // unturned.
    const float row0[4] = {up.y, up.x, 0, 0.5f}, row1[4] = {up.x, -up.y, 0, 0.5f};
    SetTexTransform(m_model, 0, row0, row1);
}
