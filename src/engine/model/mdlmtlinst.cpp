// The instance operations that change which materials an instance draws with: effects, blit
// textures, texture modes and parameters, and the readiness test before a model is shown.
#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grprogram.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtl.h"

namespace {

// Effect and texture mode changes pick a new opaque material set through ModelRebuildOpaqueSet,
// which also rebinds the submodels; a blit texture change first replaces the translucent set as
// well. An effect change on an unloaded instance is dropped, while blit textures, the texture mode
// and parameters are stored either way and only the drawing work is skipped. The result flags that
// the opaque set leaves in the instance's flags decide whether the colour parameter and the
// projection transform must be applied again.
constexpr uint32_t MAX_EFFECT_ID = 255;
constexpr uint32_t COLOUR_PARAM = 0;
constexpr uint32_t OPACITY_PARAM = 3;
constexpr uint32_t MAX_COMPONENT_SHADE = 15;

// Geoset and cloth submodels take the instance colour; clouds, lightnings and streaks do not.
void ColourSubmodels(ModelInstance* instance, uint32_t colour) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    const uint32_t geosets = uint32_t(g.m_geoHdrs.size());
    // Submodels are numbered geosets first, then clouds, then cloths. With 3 geosets and 2 clouds
    // the first cloth is submodel 5.
    const uint32_t clothFirst = geosets + uint32_t(g.m_clouds.size());
    for (uint32_t i = 0; i < geosets; ++i)
        GrModelSetSubmodelColor(instance->m_grModel, i, colour);
    for (uint32_t i = 0; i < g.m_cloths.offsets.size(); ++i)
        GrModelSetSubmodelColor(instance->m_grModel, clothFirst + i, colour);
}

void ApplyColourParam(ModelInstance* instance) {
    const float* p = instance->m_params[COLOUR_PARAM];
    // Packs the colour with full alpha: p[0] lands in bits 16 to 23, p[1] in bits 8 to 15 and p[2]
    // in bits 0 to 7. The fourth float is not used.
    ColourSubmodels(instance, 0xFF000000 | ModelColourChannel(p[0]) << 16 |
                                  ModelColourChannel(p[1]) << 8 | ModelColourChannel(p[2]));
}

void ApplyProjection(ModelInstance* instance) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    if (g.m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)
        return;
    // The projection takes the instance's first transform, or the one after it when the geometry
    // reserves an identity transform: with base 12 that is 12 or 13.
    ModelSetProjectionTransform(
        instance->m_grModel,
        ModelTransformBase(instance) +
            ((g.m_flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0));
}

void EffectsChanged(ModelInstance* instance) {
    // The rebuild must come first: it replaces m_iOpaqueMtls, whose constants are applied next,
    // and refreshes the result flags tested below.
    ModelRebuildOpaqueSet(instance, ModelEffectWord(instance));
    ModelApplyEffectConstants(instance, instance->m_iOpaqueMtls);
    if (instance->m_flags & MODEL_MTL_RESULT_COLOUR)
        ApplyColourParam(instance);
    if (instance->m_flags & MODEL_MTL_RESULT_PROJECTION)
        ApplyProjection(instance);
}

// Texture mode 2 shades by component count: white to green to yellow to red.
uint32_t ComponentShade(const ModelGeometry& g) {
    // The cap keeps the last ramp from going below zero: at 15 components green is 255 - 51 * 5 =
    // 0, which is pure red.
    const uint32_t n = std::min<uint32_t>(
        uint32_t(g.m_geoHdrs.size() + g.m_clouds.size() + g.m_cloths.offsets.size()) +
            g.m_lightningSystemCount + g.m_streakCount,
        MAX_COMPONENT_SHADE);
    // Three components give red and blue 255 - 153 = 102 under full green; five give pure green.
    if (n <= 5)
        return 0xFF000000 | (255 - 51 * n) << 16 | 255 << 8 | (255 - 51 * n);
    if (n <= 10)
        return 0xFF000000 | (51 * (n - 5)) << 16 | 255 << 8;
    // Twelve components give full red with green 255 - 102 = 153.
    return 0xFF000000 | 255 << 16 | (255 - 51 * (n - 10)) << 8;
}

} // namespace

void ModelApplyEffectConstants(ModelInstance* instance, const ModelMaterialSet* set) {
    ASSERTMSG(set && instance->m_iOpaqueMtls, "iMtls&&m_iOpaqueMtls");
    const std::vector<uint32_t> materials = ModelComponentMaterials(instance->m_geom->m_geo);
    // Two numberings meet here: i is the submodel in the graphics model, materials[i] the index of
    // its material within the set. Without a graphics model nothing is applied.
    for (uint32_t i = 0; i < materials.size() && instance->m_grModel; ++i) {
        const std::vector<ModelNamedConstant>* named =
            ModelMaterialSetNamedConstants(set, materials[i]);
        if (!named)
            continue;
        for (const ModelNamedConstant& c : *named)
            GrModelSetSubmodelConstant(instance->m_grModel, i,
                                       GrMaterialConstantFind(c.name.c_str()), c.value);
    }
}

int32_t ModelEffectWord(const ModelInstance* instance) {
    const uint8_t* e = instance->m_effects;
    // Slot 0 is the lowest byte, so slots 9, 4, 0, 0 give 0x0409. As the slots stay sorted, the
    // same effects give the same word whatever order they were added in, and can share a set.
    return int32_t(uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 |
                   uint32_t(e[3]) << 24);
}

void ModelAddEffect(HModel model, uint32_t id) {
    ASSERTMSG(id <= MAX_EFFECT_ID, "id<=255");
    ModelInstance* instance = ModelFromHandle(model);
    if (!instance->IsLoaded())
        return;
    uint8_t* e = instance->m_effects;
    // Slots run from the highest id down, with 0 for empty. The search stops at the id itself,
    // which is then already present, or at the place where it belongs; if every slot holds a
    // higher id, the new effect is dropped.
    uint8_t* place = std::find_if(e, e + MODEL_EFFECT_SLOTS, [&](uint8_t v) { return v <= id; });
    if (place == e + MODEL_EFFECT_SLOTS || *place == id)
        return;
    // The lowest slot falls off the end: adding 5 to 9, 4, 2, 1 leaves 9, 5, 4, 2.
    std::copy_backward(place, e + MODEL_EFFECT_SLOTS - 1, e + MODEL_EFFECT_SLOTS);
    *place = uint8_t(id);
    EffectsChanged(instance);
}

void ModelRemoveEffect(HModel model, uint32_t id) {
    ASSERTMSG(id <= MAX_EFFECT_ID, "id<=255");
    ModelInstance* instance = ModelFromHandle(model);
    // Id 0 marks an empty slot, so it is never an effect to remove.
    if (!instance->IsLoaded() || !id)
        return;
    uint8_t* e = instance->m_effects;
    uint8_t* at = std::find(e, e + MODEL_EFFECT_SLOTS, uint8_t(id));
    if (at == e + MODEL_EFFECT_SLOTS)
        return;
    // Closing the gap keeps the descending order and the zeros at the end: 9, 5, 4, 0 without 5
    // becomes 9, 4, 0, 0.
    std::copy(at + 1, e + MODEL_EFFECT_SLOTS, at);
    e[MODEL_EFFECT_SLOTS - 1] = 0;
    EffectsChanged(instance);
}

void ModelSetBlitTexture(HModel model, uint32_t slot, HGrTexture texture) {
    ASSERTMSG(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    ModelInstance* instance = ModelFromHandle(model);
    ModelGeometryFile* g = instance->m_geom;
    // Both sets are keyed by the blit textures, so both are let go before the slot changes.
    // Clearing the pointers afterwards keeps the later lookups from releasing them a second time.
    if (instance->m_iOpaqueMtls)
        ModelMaterialSetRelease(g, instance->m_iOpaqueMtls);
    if (instance->m_mtlTranslucent)
        ModelMaterialSetRelease(g, instance->m_mtlTranslucent);
    instance->m_iOpaqueMtls = instance->m_mtlTranslucent = nullptr;
    HandleRec* old = instance->m_blitTex[slot];
    // The new handle is taken before the old one is closed, so setting the texture that the slot
    // already holds is no problem.
    instance->m_blitTex[slot] = texture ? HandleDuplicate(texture) : nullptr;
    if (old)
        HandleClose(old);
    instance->m_flags |= MODEL_FLAG_DIRTY;
    if (!instance->IsLoaded())
        return;
    ModelPrepareTextures(g, instance->m_flags & MODEL_CREATE_AVOID_DXT1, instance->m_blitTex,
                         instance->m_flags);
    // The translucent set's result flags go into a copy, because the instance's own flags must
    // describe the opaque set.
    uint32_t scratch = instance->m_flags;
    ModelMaterialSetGet(g, MODEL_EFFECT_TRANSLUCENT, instance->m_blitTex,
                        ModelTransformBase(instance), &instance->m_mtlTranslucent, &scratch);
    // An active texture mode outranks the effects here, so changing a blit texture does not end
    // the mode.
    ModelRebuildOpaqueSet(instance, instance->m_textureMode == 1   ? MODEL_EFFECT_WORD_MIP_VIEW
                                    : instance->m_textureMode == 2 ? MODEL_EFFECT_WORD_FLAT
                                                                   : ModelEffectWord(instance));
}

bool ModelSetTextureMode(HModel model, uint32_t mode) {
    ModelInstance* instance = ModelFromHandle(model);
    if (mode > 2)
        return false;
    if (instance->IsLoaded()) {
        static constexpr int32_t WORDS[2] = {MODEL_EFFECT_WORD_MIP_VIEW, MODEL_EFFECT_WORD_FLAT};
        // Mode 0 goes back to the instance's effects; modes 1 and 2 use entries 0 and 1 of the
        // table.
        ModelRebuildOpaqueSet(instance, mode ? WORDS[mode - 1] : ModelEffectWord(instance));
        if (mode == 2) {
            ColourSubmodels(instance, ComponentShade(instance->m_geom->m_geo));
            instance->m_flags |= MODEL_FLAG_FORCED_OPAQUE;
        }
    }
    instance->m_textureMode = mode;
    instance->m_flags |= MODEL_FLAG_DIRTY;
    return true;
}

void ModelSetParam(HModel model, uint32_t index, const float value[4]) {
    ASSERTMSG(index <= OPACITY_PARAM, "No valid case for switch variable 'param'");
    ModelInstance* instance = ModelFromHandle(model);
    std::copy(value, value + 4, instance->m_params[index]);
    if (!instance->IsLoaded())
        return;
    // When the current set does not ask for the colour, the value just stays stored, and
    // EffectsChanged applies it once a set does.
    if (index == COLOUR_PARAM && (instance->m_flags & MODEL_MTL_RESULT_COLOUR))
        ApplyColourParam(instance);
    if (index == OPACITY_PARAM)
        instance->m_flags |= MODEL_FLAG_OPACITY_CHANGED;
}

bool ModelMaterialsReady(HModel model) {
    return ModelInstanceMaterialsReady(ModelFromHandle(model));
}

bool ModelInstanceMaterialsReady(ModelInstance* instance) {
    if (ModelForceMaterialsDepth())
        return true;
    if (!instance->IsLoaded())
        return true;
    // Only geoset materials are tested, and the first unready one settles the answer; clouds,
    // cloths, lightnings and streaks do not hold the model back.
    for (const ModelGeosetRec& r : instance->m_geom->m_geo.m_geoHdrs) {
        HandleRec* material = ModelMaterialSetMaterial(instance->m_iOpaqueMtls, r.material);
        ASSERTMSG(material, "mtls[mtlIndex]");
        if (!GrMaterialIsReady(material))
            return false;
    }
    return true;
}

void ModelSetImpostorDistance(HModel model, float distance) {
    ModelInstance* instance = ModelFromHandle(model);
    const ModelSkeleton& s = instance->m_skel->m_skel;
    if (!instance->IsLoaded() || !(s.m_flags & MODEL_SKELETON_FLAG_IMPOSTORS))
        return;
    // Zero asks for the distance stored in the skeleton.
    if (distance == 0)
        distance = s.m_impostorDistance;
    // Kept squared with its sign, so a negative distance stays below every real one.
    instance->m_impostorDistSq = distance * std::fabs(distance);
    // Positive infinity switches the impostor off. Any other distance, negative ones included,
    // switches it on if the instance has one.
    if (std::isinf(distance) && distance > 0) {
        instance->m_flags &= ~MODEL_FLAG_IMPOSTOR;
        instance->m_flags |= MODEL_FLAG_DIRTY;
    } else if (instance->m_impostor) {
        instance->m_flags |= MODEL_FLAG_IMPOSTOR;
    }
}

void ModelApplyBlitTexture(HModel model, uint32_t slot) {
    ASSERTMSG(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    ModelInstance* instance = ModelFromHandle(model);
    // The copy needs both the instance's blit texture and the geometry's own texture for this
    // slot; if either is absent, the call does nothing.
    HandleRec* source = instance->m_geom->m_slotTexs[slot];
    if (instance->m_blitTex[slot] && source)
        GrTextureCopy(instance->m_blitTex[slot], {0, 0}, source, 0);
}

float ModelGetFadeTime(HModel model) {
    ModelFromHandle(model);
    return 0;
}
