// The build: one graphics model of an instance's components with their materials, or the
// 36 x 72 ring when the file is not valid. The three detail levels of each geoset are made
// once per geometry record and shared. Geoset data comes from the file: what the graphics
// core would assert on is checked here, and a geoset it refuses makes the file invalid.
#include <cmath>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlsound.h"

namespace {

// The ring spans z from -72 to 0, which puts the origin at one end of it and not at its middle.
constexpr float PLACEHOLDER_RADIUS = 36;
constexpr float PLACEHOLDER_HEIGHT = 72;
constexpr uint32_t PLACEHOLDER_SEGMENTS = 4;
constexpr uint32_t PLACEHOLDER_COLOUR = 0xFFFFFFFF;
// ORed over the skeleton's archive id in ModelBuild, the choice depending on whether the geometry
// record has a name. The two tags differ in bit 28 alone, so they can be told apart as long as the
// id leaves the top four bits clear.
constexpr uint32_t DEBUG_ID_NAMED = 0xF0000000;
constexpr uint32_t DEBUG_ID_UNNAMED = 0xE0000000;

HandleRec* Placeholder() {
    const float center[2] = {0, 0}, zRange[2] = {-PLACEHOLDER_HEIGHT, 0};
    HGrMaterial material = GrMaterialCreateSolid(&PLACEHOLDER_COLOUR);
    HGrModel model =
        GrBuildRingModel(center, PLACEHOLDER_RADIUS, zRange, PLACEHOLDER_SEGMENTS, material);
    HandleClose(material);
    return model;
}

// Level 0 of one geoset record; null (logged) for data the graphics core refuses.
HGrGeoset LevelZero(const ModelGeometry& g, const ModelGeosetRec& r) {
    const uint8_t* data = g.m_data.data();
    if (!(r.format & GR_FVF_POSITION) || (r.groupCount > 1 && !(r.format & GR_FVF_GROUP))) {
        LogMsgA(2, "Model: geoset format %#x cannot hold %u groups", r.format, r.groupCount);
        return nullptr;
    }
    // Copies: the file places these lists at any byte offset.
    std::vector<uint16_t> indices(r.indexCount[0]);
    for (uint32_t i = 0; i < r.indexCount[0]; ++i)
        indices[i] = LoadU16(data + r.indexOffset[0] + 2 * i);
    std::vector<uint32_t> groups(r.groupCount), table(r.transformTableCount);
    for (uint32_t i = 0; i < r.groupCount; ++i)
        groups[i] = LoadU32(data + r.groupOffset + 4 * i);
    for (uint32_t i = 0; i < r.transformTableCount; ++i)
        table[i] = LoadU32(data + r.transformTableOffset + 4 * i);
    return GrGeosetCreateGrouped(r.vertexCount, r.format, data + r.vertexOffset, r.indexCount[0],
                                 indices.data(), r.groupCount, groups.data(), r.transformTableCount,
                                 table.data(), 0);
}

// Level 1 and level 2 indices are both laid over the level 0 geoset, so they must number that
// geoset's vertices.
HGrGeoset Subset(const ModelGeometry& g, const ModelGeosetRec& r, int level, HGrGeoset from) {
    std::vector<uint16_t> indices(r.indexCount[level]);
    for (uint32_t i = 0; i < r.indexCount[level]; ++i)
        indices[i] = LoadU16(g.m_data.data() + r.indexOffset[level] + 2 * i);
    return GrGeosetCreateSubset(from, r.indexCount[level], indices.data(), 0);
}

} // namespace

// The shared detail levels: a level with the count of the one above is a second handle to it.
bool ModelMakeGeosetLevels(ModelGeometryFile* file) {
    // The first outcome is kept for all instances of the record: after a refusal, later calls
    // answer false without trying again until ReleaseMade resets both flags.
    if (file->m_geosetsMade)
        return !file->m_geosetsFailed;
    file->m_geosetsMade = true;
    const ModelGeometry& g = file->m_geo;
    for (const ModelGeosetRec& r : g.m_geoHdrs) {
        // With index counts 900, 900 and 300, level 1 becomes a second handle to level 0 and level
        // 2 a subset of 300 indices. Equal counts are taken to mean equal lists, so the level 1
        // indices are not read then. If level 0 is null, the loop does not run.
        HGrGeoset levels[3] = {LevelZero(g, r), nullptr, nullptr};
        for (int level = 1; level < 3 && levels[0]; ++level)
            levels[level] = r.indexCount[level] == r.indexCount[level - 1]
                                ? HandleDuplicate(levels[level - 1])
                                : Subset(g, r, level, levels[0]);
        // Three entries go in even when some are null, which keeps level L of geoset i at 3 * i +
        // L; Components picks level 0 by that formula.
        file->m_geosets.insert(file->m_geosets.end(), levels, levels + 3);
        if (!levels[0] || !levels[1] || !levels[2])
            file->m_geosetsFailed = true;
    }
    return !file->m_geosetsFailed;
}

namespace {

// Every component's material, the effects' too (cloth, lightning and streak records name
// theirs unchecked by the reader).
bool MaterialsInRange(const ModelGeometry& g) {
    const size_t total = g.m_materials.size() + g.m_binaryMaterials.size();
    for (uint32_t material : ModelComponentMaterials(g))
        if (material >= total)
            return false;
    return true;
}

// Packs opacity into the top byte and the three values of m_params[3] below it, first value
// highest. Opacity 255 with 1.0, 0.5 and 0.0 gives 0xFFFF7F00, since 0.5 truncates to 127.
uint32_t ComponentColour(const ModelInstance* instance) {
    uint32_t colour = instance->m_appliedOpacity << 24;
    for (int i = 0; i < 3; ++i)
        colour |= ModelColourChannel(instance->m_params[3][i]) << (16 - 8 * i);
    return colour;
}

// The extra slots follow the skeleton's own texture transforms, in the order BindTextureTransforms
// counts on. With 4 transforms and both flags set, the identity takes slot 4 and the projection
// slot 5; without the identity flag the projection takes slot 4. Change both functions together,
// or projected textures are bound to the wrong slot.
void SetTextureTransformSlots(ModelInstance* instance) {
    const uint32_t flags = instance->m_geom->m_geo.m_flags;
    uint32_t slot = uint32_t(instance->m_skel->m_skel.m_textureTransforms.offsets.size());
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    if (flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrModelSetTexTransform(instance->m_grModel, slot++);
    }
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    if (flags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)
        ModelSetProjectionTransform(instance->m_grModel, slot);
}

void SetWorldSpaceTransform(ModelInstance* instance) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    if (!(g.m_flags & MODEL_GEOMETRY_FLAG_WORLD_SPACE))
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(instance->m_grModel, g.m_transformCount);
    GrModelSetTransform(instance->m_grModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// The instance owns the handles gathered here, and ModelUnbuild closes them. The floats at 8 and
// 12 of a record are the range pair, and a zero at 12 means that no range is set.
void CreateLights(ModelInstance* instance) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    for (uint32_t i = 0; i < g.m_lightCount; ++i) {
        const uint8_t* r = g.m_data.data() + g.m_lightOffset + MDL_LIGHT_RECORD_BYTES * i;
        const uint32_t type = ModelConvertLightType(r[0]);
        HGrLight light = GrLightCreate(type, r + 1, LoadF32(r + 4));
        // Only an omni light has a range; a directional one from the file keeps none.
        if (LoadF32(r + 12) != 0 && type != GR_LIGHT_DIRECTIONAL)
            GrLightSetRange(light, LoadF32(r + 8), LoadF32(r + 12));
        instance->m_lights.push_back(light);
    }
}

// Flags are added here and not taken away. Colour tracks or binary materials are enough on their
// own to mark the instance as animated.
void SetAnimationFlags(ModelInstance* instance) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    const ModelSkeleton& s = instance->m_skel->m_skel;
    if ((s.m_flags & MODEL_SKELETON_FLAG_ANIMATED) || (g.m_flags & MODEL_GEOMETRY_FLAG_EFFECTS) ||
        g.m_lightCount || !g.m_lightAnims.offsets.empty() || !g.m_cloths.offsets.empty() ||
        !s.m_textureTransforms.offsets.empty() || g.m_streakCount)
        instance->m_flags |= MODEL_FLAG_ANIMATES;
    if (!s.m_colourTracks.empty())
        instance->m_flags |= MODEL_FLAG_COLOUR_TRACKS | MODEL_FLAG_ANIMATES;
    if (!g.m_binaryMaterials.empty())
        instance->m_flags |= MODEL_FLAG_BINARY_MATERIALS | MODEL_FLAG_ANIMATES;
}

// The level-0 geosets, then the effects; false (logged) when the graphics core refused one.
bool Components(ModelInstance* instance, std::vector<HGrGeometry>* geometry) {
    ModelGeometryFile* file = instance->m_geom;
    ModelBindTracks(file, &instance->m_skel->m_skel);
    // These handles are borrowed from the shared record and not duplicated. Geosets first and
    // effects after is the order ModelBuild relies on when it pairs component i with entry i of
    // ModelComponentMaterials.
    for (uint32_t i = 0; i < file->m_geo.m_geoHdrs.size(); ++i)
        geometry->push_back(file->m_geosets[3 * i]);
    if (ModelBuildEffects(instance, geometry))
        return true;
    LogMsgA(2, "Model: an effect of '%S' cannot be made; not built",
            ModelNameForLog(file->m_name.c_str()).c_str());
    return false;
}

// The checks that just read run before the geosets are made. A skeleton cleared after a failed
// read has no sequences, so a damaged file ends here and the instance gets the placeholder.
bool Valid(ModelInstance* instance) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    if (!ModelComponentCount(g) || instance->m_skel->m_skel.m_sequences.empty())
        return false;
    if (!MaterialsInRange(g)) {
        LogMsgA(2, "Model: a component names a material past the list in '%S'",
                ModelNameForLog(instance->m_geom->m_name.c_str()).c_str());
        return false;
    }
    return ModelMakeGeosetLevels(instance->m_geom);
}

} // namespace

// The value wraps and is not clamped: 1.0 gives 255, 2.0 gives 510 and so 254, and -1.0 gives -255
// and so 1. NaN and infinity give 0, since converting them to an integer is undefined, and so does
// any scaled size of 2^31 or more.
uint32_t ModelColourChannel(float value) {
    const float scaled = value * 255.0f;
    // Truncated toward zero; the low byte is what a colour channel keeps.
    const int64_t whole =
        std::isfinite(scaled) && std::fabs(scaled) < 2147483648.0f ? int64_t(scaled) : 0;
    return uint32_t(whole) & 0xFF;
}

// With the scale acting on a coordinate before the shift, x from -1 to 1 lands on 0 to 1, and y
// from 1 to -1 lands on 0 to 1, so y is turned over on the way.
void ModelSetProjectionTransform(HandleRec* grModel, uint32_t slot) {
    const float half[3] = {0.5f, 0.5f, 0}, flip[3] = {0.5f, -0.5f, 1.0f};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
    GrTransformScale(GR_TRANSFORM_TEXTURE, flip);
    GrModelSetTexTransform(grModel, slot);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void ModelBuild(ModelInstance* instance) {
    ASSERT(!instance->m_grModel);
    ASSERT(instance->m_iCloths.empty());
    std::vector<HGrGeometry> geometry;
    if (!Valid(instance) || !Components(instance, &geometry)) {
        // Components may have made some effects before it failed, so they are closed here. The
        // material sets are not taken yet at this point, and ModelUnbuild copes with that by
        // testing them for null.
        ModelCloseEffects(instance);
        instance->m_flags &= ~MODEL_FLAG_LOADED;
        instance->m_grModel = Placeholder();
        return;
    }
    instance->m_flags |= MODEL_FLAG_LOADED;
    SetAnimationFlags(instance);
    ModelGeometryFile* file = instance->m_geom;
    ModelPrepareTextures(file, instance->m_flags & MODEL_CREATE_AVOID_DXT1, instance->m_blitTex,
                         instance->m_flags);
    const uint32_t base = ModelTransformBase(instance);
    ModelMaterialSetGet(file, MODEL_EFFECT_WORD_NONE, instance->m_blitTex, base,
                        &instance->m_iOpaqueMtls, &instance->m_flags);
    // The translucent set reports its flags into a throwaway copy, so m_flags keeps what the
    // opaque set wrote and nothing from this second call.
    uint32_t scratch = instance->m_flags;
    ModelMaterialSetGet(file, MODEL_EFFECT_TRANSLUCENT, instance->m_blitTex, base,
                        &instance->m_mtlTranslucent, &scratch);
    const std::vector<uint32_t> indices = ModelComponentMaterials(file->m_geo);
    const uint32_t count = uint32_t(geometry.size());
    std::vector<HGrMaterial> materials(count);
    std::vector<uint32_t> colours(count, ComponentColour(instance));
    for (uint32_t i = 0; i < count; ++i)
        materials[i] = ModelMaterialSetMaterial(instance->m_iOpaqueMtls, indices[i]);
    instance->m_grModel =
        GrModelCreate(count, geometry.data(), materials.data(), nullptr, colours.data());
    if (instance->m_grModel)
        ModelApplyEffectConstants(instance, instance->m_iOpaqueMtls);
    if (instance->m_appliedOpacity != MODEL_OPAQUE)
        instance->SetAppliedOpacity(uint8_t(instance->m_appliedOpacity));
    instance->m_flags2 |= MODEL_FLAG2_DETAIL_1;
    if (instance->m_flags & MODEL_CREATE_MATERIALS_READY)
        instance->m_flags2 |= MODEL_FLAG2_MATERIALS_READY;
    const uint32_t id = ExtractArchiveFileId(instance->m_skel->m_name.c_str());
    GrModelSetDebugId(instance->m_grModel,
                      id | (file->m_name.empty() ? DEBUG_ID_UNNAMED : DEBUG_ID_NAMED));
    SetTextureTransformSlots(instance);
    SetWorldSpaceTransform(instance);
    CreateLights(instance);
    ModelStartAmbientSounds(instance);
    ModelDebugViewRebuild(instance);
    for (ModelActionPoint& point : instance->m_actionPoints)
        for (ModelInstance* child : point.children)
            ModelBindEmitters(instance, child, true);
    ModelSpawnPermanentEvent(instance);
}

// Valid treats a count of zero as nothing to build. ApplyImpostorRule in the cache adds up the
// same five kinds by itself, so a new kind of component has to go into both sums.
uint32_t ModelComponentCount(const ModelGeometry& g) {
    return uint32_t(g.m_geoHdrs.size() + g.m_clouds.size() + g.m_cloths.offsets.size()) +
           g.m_lightningSystemCount + g.m_streakSystemCount;
}

// Must run while m_geom still points to the record, since the material sets are released to it.
// The nulled model satisfies the first assert in ModelBuild. MODEL_FLAG_LOADED is left alone here;
// the next build sets or clears it.
void ModelUnbuild(ModelInstance* instance) {
    if (instance->m_iOpaqueMtls)
        ModelMaterialSetRelease(instance->m_geom, instance->m_iOpaqueMtls);
    if (instance->m_mtlTranslucent)
        ModelMaterialSetRelease(instance->m_geom, instance->m_mtlTranslucent);
    instance->m_iOpaqueMtls = instance->m_mtlTranslucent = nullptr;
    for (HandleRec* light : instance->m_lights)
        HandleClose(light);
    instance->m_lights.clear();
    ModelCloseEffects(instance);
    HandleCloseIfOpen(instance->m_grModel);
    HandleCloseIfOpen(instance->m_grEffectModel);
    instance->m_grModel = instance->m_grEffectModel = nullptr;
}
