// The water layer. Every frame the environment's update hands over the settings; the first
// update of a map builds everything, since the technique is still none and the environment's
// radius differs from the initial one.
#include "engine/map/water/waterint.h"

#include "engine/map/water/waterdata.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grprogram.h"
#include "engine/gr/img/imgfmt.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float WAVE_RATE[4] = {4.586267f, 2.3271058f, 0.93360853f, 0.28611958f};
constexpr uint32_t VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
constexpr uint32_t NOISE_COLOR = 0xFF808080, PATTERN_COLOR = 0xFF000000;
constexpr uint32_t SIDE = 256;
constexpr uint32_t FRESNEL_HEIGHT = 4;
constexpr uint32_t METRIC_WIDTH = 10, METRIC_HEIGHT = 11, METRIC_MEMORY = 25;
// Technique 0's layer: the pattern laid over what is below by its alpha.
constexpr uint32_t OP_BLEND = 7, OP_ADD_SIGNED = 3;
constexpr uint32_t WORD_PLAIN = 0x300, WORD_TRANSFORM = 0x800 | 0x300;
constexpr uint32_t MATERIAL_FLAGS = 0x1C0, SORT_ORDER = 9;
// Noise frames per second: the loop of 32 frames takes three seconds.
constexpr float NOISE_RATE = 32.0f / 3;
// The first pass is laid over the frame by its alpha, the highlight added to it.
constexpr uint32_t PASS_BLEND = OP_BLEND, HIGHLIGHT_BLEND = OP_ADD_SIGNED;
constexpr uint32_t FIRST_PASS_TEXTURES = 4, SECOND_PASS_TEXTURES = 3;
// Fixed stages: arguments (the texture's colour and alpha first, the model colour second), ops,
// texture words (moved by a transform; projected from generated view-space positions).
constexpr uint32_t ARG_TEXTURE = 0x3, ARG_MODEL_COLOR = 0x300;
constexpr uint32_t STAGE_SELECT = 0, STAGE_MODULATE = 13, STAGE_MODULATE_2X = 14, STAGE_KEEP = 16,
                   STAGE_BUMP = 23;
constexpr uint32_t WORD_MOVED = 0x800, WORD_PROJECTED = 0x800 | 0x1000 | 0x180;
constexpr int32_t SET_VIEW_POSITION = -1;

// Nulls the field as well, because a null handle is how the rest of the code tells that something
// is not built, and so that a later release finds nothing left to close.
void Close(HandleRec** handle) {
    HandleCloseIfOpen(*handle);
    *handle = nullptr;
}

uint32_t Caps() {
    uint32_t caps = 0;
    GrDeviceGetCaps(0, 0, &caps); // the current device's; 0 without one
    return caps;
}

// Without a device this is 0, which gives a reflection size of 0 x 0 and so no reflection target.
uint32_t Metric(uint32_t metric) {
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, metric) : 0;
}

// The index of the highest set bit: 1080 gives 10, since 1024 is 2 to the 10th. Both 0 and 1 give
// 0.
uint32_t HighestBit(uint32_t n) {
    uint32_t bit = 0;
    while (n >>= 1)
        ++bit;
    return bit;
}

// A texture of one byte (or two) per texel with every mip level, each level from a texel rule.
template <class Texel>
HandleRec* MipTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t bytesPerTexel,
                      Texel texel) {
    std::vector<std::vector<uint8_t>> levels;
    uint32_t level = 0;
    // Halves each side down to 1 on its own, so a 256 x 4 texture goes 128 x 2, 64 x 1, 32 x 1 and
    // on to 1 x 1, nine levels in all.
    for (uint32_t w = width, h = height;; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        levels.emplace_back(size_t(w) * h * bytesPerTexel);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                texel(&levels.back()[(size_t(y) * w + x) * bytesPerTexel], x, y, w, h, level);
        ++level;
        if (w == 1 && h == 1)
            break;
    }
    // Pointers into the vectors above, which are freed on return, so they serve only for the
    // create call.
    std::vector<uint8_t*> starts;
    for (auto& l : levels)
        starts.push_back(l.data());
    return GrTextureCreate(starts.data(), format, {width, height}, uint32_t(starts.size()),
                           GR_TEXTURE_FORCE_MIP_LEVELS);
}

void ReleaseTextures(MapWater* water) {
    Close(&water->colorTexture);
    Close(&water->fresnel);
    for (HandleRec*& frame : water->noise)
        Close(&frame);
    Close(&water->pattern);
    Close(&water->perturbation);
    Close(&water->reflection);
    // The size is cleared together with the target, so the pair describes either an existing
    // target or none.
    water->reflectionSize[0] = water->reflectionSize[1] = 0;
    Close(&water->specular);
}

void ReleaseModel(MapWater* water) {
    Close(&water->model);
    for (HandleRec*& material : water->materials)
        Close(&material);
}

// Drops everything built, so the next update builds anew.
void Reset(MapWater* water) {
    // The programs, the texture names and the enabled flags are left alone: programs do not depend
    // on the settings, and a technique the device refused stays refused.
    ReleaseModel(water);
    ReleaseTextures(water);
    water->technique = WATER_NO_TECHNIQUE;
}

uint32_t ColorWord(const uint8_t bgra[4]) {
    // Packs bytes stored blue first into 0xAARRGGBB: {0x10, 0x20, 0x30, 0xFF} becomes 0xFF302010.
    return uint32_t(bgra[3]) << 24 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[1]) << 8 | bgra[0];
}

// An existing texture is overwritten in place, so the materials holding its handle show the new
// colour without being rebuilt. Only the first call keeps the texture it makes.
void BuildColorTexture(MapWater* water) {
    HandleRec* made =
        GrTextureCreateColorFlags(ColorWord(water->absorption), GR_TEXTURE_ENABLE_MODIFICATION);
    if (water->colorTexture) {
        GrTextureCopy(water->colorTexture, {0, 0}, made, 0);
        HandleCloseIfOpen(made);
        return;
    }
    water->colorTexture = made;
}

// Assigns most handles without closing old ones, so it may run only when the fields are null, as
// they are on a new water and after Reset. It makes the textures for all techniques, since it is
// not yet known which one the device will take.
void BuildTextures(MapWater* water) {
    BuildColorTexture(water);
    water->fresnel = MipTexture(GR_FORMAT_A8, SIDE, FRESNEL_HEIGHT, 1,
                                [](uint8_t* t, uint32_t x, uint32_t, uint32_t w, uint32_t,
                                   uint32_t) { *t = WaterFresnelTexel(x, w); });
    for (uint32_t i = 0; i < WATER_NOISE_FRAMES; ++i) {
        // Frames beyond the names that were read become solid grey, so all the entries are filled.
        const bool named = i < water->noiseCount && !water->noiseNames[i].empty();
        water->noise[i] = named ? GrTextureCreateFromFile(water->noiseNames[i].c_str(), 0)
                                : GrTextureCreateColor(NOISE_COLOR);
    }
    water->pattern = water->patternName.empty()
                         ? GrTextureCreateColor(PATTERN_COLOR)
                         : GrTextureCreateFromFile(water->patternName.c_str(), 0);
    if (!water->perturbationName.empty())
        water->perturbation = GrTextureCreateFromFile(water->perturbationName.c_str(), 0);
    else
        water->perturbation = MipTexture(
            GR_FORMAT_VU88, SIDE, SIDE, 2,
            [](uint8_t* t, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t level) {
                int8_t uv[2];
                // Each smaller level bumps three quarters as much as the one before: 1 at level 0,
                // 0.75 at level 1, about 0.32 at level 4. This calms the ripples in the distance.
                WaterPerturbationTexel(x, y, w, h, std::pow(0.75f, float(level)), uv);
                t[0] = uint8_t(uv[0]);
                t[1] = uint8_t(uv[1]);
            });
    water->specular = MipTexture(GR_FORMAT_L8, SIDE, SIDE, 1,
                                 [](uint8_t* t, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                    uint32_t) { *t = WaterSpecularTexel(x, y, w, h); });
}

// Makes the reflection target anew when its size changed; true when it did.
bool BuildReflection(MapWater* water) {
    // The lowered quality is stored in the water, so the size below and later calls use it too.
    if (water->reflectQuality == 1 && Metric(METRIC_MEMORY) < WATER_MEMORY_FOR_HIGH)
        water->reflectQuality = 0; // for good
    uint32_t size[2];
    WaterReflectionSize(Metric(METRIC_WIDTH), Metric(METRIC_HEIGHT), water->reflectQuality, size);
    // A null target fails this test even at an unchanged size of 0 x 0, so the function then
    // returns true and the caller rebuilds its materials.
    if (water->reflection && size[0] == water->reflectionSize[0] &&
        size[1] == water->reflectionSize[1])
        return false;
    Close(&water->reflection);
    water->reflectionSize[0] = size[0];
    water->reflectionSize[1] = size[1];
    // With a zero size the target stays null. The techniques that read it then fail to make their
    // material, and the water falls back to technique 0.
    if (size[0] && size[1]) {
        water->reflection = GrTextureCreateRenderTarget({size[0], size[1]}, 1);
        if (GrDeviceExists() && water->reflection)
            GrDevicePreloadTextures(nullptr, 1, &water->reflection);
    }
    return true;
}

HandleRec* Layers(uint32_t count, HandleRec* const* textures, const uint32_t* ops,
                  const uint32_t* transforms) {
    // Room for four layers, so count must not exceed 4. A transform of 0xFFFFFFFF means the
    // layer's coordinates are used unmoved.
    uint32_t words[4];
    int32_t sets[4] = {};
    for (uint32_t i = 0; i < count; ++i)
        words[i] = transforms[i] == 0xFFFFFFFF ? WORD_PLAIN : WORD_TRANSFORM;
    return GrMaterialCreate(count, textures, ops, words, sets, transforms, MATERIAL_FLAGS,
                            SORT_ORDER);
}

bool Accepted(HandleRec* material) {
    // Without a device there is nothing to ask, so a material that could be made counts as
    // accepted.
    return material && (!GrDeviceExists() || GrDeviceCheckMaterial(nullptr, material));
}

HandleRec* Program(WaterProgram which) {
    uint32_t bytes = 0, count = 0;
    const char* const* names = nullptr;
    const uint8_t* code = WaterProgramGet(which, &bytes, &count, &names);
    const bool vertex = which == WaterProgram::FirstVertex || which == WaterProgram::SecondVertex;
    return GrMaterialProgramCreate(vertex ? GR_PROGRAM_VERTEX : GR_PROGRAM_PIXEL, bytes, code,
                                   count, names);
}

void BuildPrograms(MapWater* water) {
    // The first pixel program stands for all four. They are made once, survive Reset and are
    // closed in MapWaterDestroy.
    if (water->pixelPrograms[0])
        return;
    water->pixelPrograms[0] = Program(WaterProgram::FirstPixel);
    water->vertexPrograms[0] = Program(WaterProgram::FirstVertex);
    water->pixelPrograms[1] = Program(WaterProgram::SecondPixel);
    water->vertexPrograms[1] = Program(WaterProgram::SecondVertex);
}

// Techniques 3 and 4: the programs when the device takes materials made of programs (one pass,
// or two with the highlight added), else the precompiled material of the first pass.
HandleRec* ProgramMaterial(MapWater* water, uint32_t technique) {
    // In pass order, four textures and then three. The bump and fresnel textures are read in both
    // passes, so they appear twice.
    HandleRec* textures[FIRST_PASS_TEXTURES + SECOND_PASS_TEXTURES] = {
        water->perturbation, water->reflection, water->fresnel, water->pattern,
        water->perturbation, water->specular,   water->fresnel};
    // The textures of the passes the technique draws: the highlight's only for technique 4
    // with programs (a rebuild finds the others released as unused).
    const bool programs = Caps() & WATER_CAPS_PROGRAMS;
    const uint32_t used =
        programs && technique == 4 ? uint32_t(std::size(textures)) : FIRST_PASS_TEXTURES;
    for (uint32_t i = 0; i < used; ++i)
        if (!textures[i])
            return nullptr; // a texture that could not be made: the technique cannot run
    // Without programs technique 4 gets the same material as technique 3, since the precompiled
    // data covers the first pass only. The data depends on patternFirst, so SetUp must rebuild the
    // material when that flips.
    if (!programs) {
        uint32_t bytes = 0;
        const uint8_t* data = WaterShaderDataGet(
            water->patternFirst ? WaterData::PatternFirst : WaterData::ReflectionFirst, &bytes);
        return GrMaterialCreateFromShaderData(bytes, data, FIRST_PASS_TEXTURES, textures, 0,
                                              nullptr, MATERIAL_FLAGS);
    }
    BuildPrograms(water);
    const uint32_t passes = technique == 4 ? 2 : 1;
    const uint32_t counts[2] = {FIRST_PASS_TEXTURES, SECOND_PASS_TEXTURES};
    const uint32_t blends[2] = {PASS_BLEND, HIGHLIGHT_BLEND};
    uint32_t words[FIRST_PASS_TEXTURES + SECOND_PASS_TEXTURES];
    std::fill(std::begin(words), std::end(words), WORD_PLAIN);
    return GrMaterialCreateFromPrograms(passes, water->pixelPrograms, water->vertexPrograms, counts,
                                        textures, words, nullptr, nullptr, blends, MATERIAL_FLAGS,
                                        SORT_ORDER);
}

// Techniques 1 and 2 in two passes of fixed stages, each laid over the frame by its alpha (so
// the water sorts with the translucent models, after the ground it covers). The first is the
// reflection (read where the view-space point projects onto the screen) in the absorption
// colour, by the absorption alpha; the second the pattern in the model colour (the pattern
// colour), by their alphas. Technique 2 moves both passes' reads by the bump texture;
// technique 1 modulates the pattern by its noise frame, grey being neutral.
HandleRec* RipplePasses(MapWater* water, uint32_t technique, uint32_t frame) {
    const bool bump = technique == 2;
    const uint32_t bufferOps[2] = {PASS_BLEND, PASS_BLEND};
    std::vector<HandleRec*> textures;
    std::vector<uint32_t> args, colorOps, alphaOps, flags, transforms;
    std::vector<int32_t> sets;
    // The last argument picks the texture transform that UpdateMaterial sets on the model: 0 is
    // the pattern's scroll, 1 the reflection's projection, 2 the ripples' scroll, and 0xFFFFFFFF
    // none.
    auto stage = [&](HandleRec* texture, uint32_t arg, uint32_t colorOp, uint32_t alphaOp,
                     uint32_t texFlags, int32_t set, uint32_t transform) {
        textures.push_back(texture);
        args.push_back(arg);
        colorOps.push_back(colorOp);
        alphaOps.push_back(alphaOp);
        flags.push_back(texFlags);
        sets.push_back(set);
        transforms.push_back(transform);
    };
    auto ripples = [&] {
        // The bump stage opens each pass, ahead of the read it moves. Technique 1 adds nothing
        // here.
        if (bump)
            stage(water->perturbation, ARG_TEXTURE, STAGE_BUMP, STAGE_SELECT, WORD_MOVED, 0, 2);
    };
    ripples();
    stage(water->reflection, ARG_TEXTURE, STAGE_SELECT, STAGE_SELECT, WORD_PROJECTED,
          SET_VIEW_POSITION, 1);
    // Multiplies the reflection by the one absorption colour and replaces its alpha with the
    // absorption alpha, by which the pass is then blended.
    stage(water->colorTexture, ARG_TEXTURE, STAGE_MODULATE, STAGE_SELECT, 0, 0, 0xFFFFFFFF);
    // Marks where the second pass begins. Technique 2 has three stages before it and two after;
    // technique 1 has two and two.
    const uint32_t first = uint32_t(textures.size());
    ripples();
    stage(water->pattern, ARG_TEXTURE | ARG_MODEL_COLOR, STAGE_MODULATE, STAGE_MODULATE, WORD_MOVED,
          0, 0);
    // The noise changes the colour only: the pattern's alpha is kept, so the noise does not alter
    // how much the pattern covers.
    if (!bump)
        stage(water->noise[frame], ARG_TEXTURE, STAGE_MODULATE_2X, STAGE_KEEP, WORD_MOVED, 0, 2);
    for (HandleRec* texture : textures)
        if (!texture)
            return nullptr; // a texture that could not be made: the technique cannot run
    const uint32_t counts[2] = {first, uint32_t(textures.size()) - first};
    return GrMaterialCreatePasses(2, bufferOps, counts, uint32_t(textures.size()), args.data(),
                                  textures.data(), colorOps.data(), alphaOps.data(), flags.data(),
                                  sets.data(), transforms.data(), MATERIAL_FLAGS, SORT_ORDER);
}

// The material of a technique (of noise frame i for technique 1).
HandleRec* TechniqueMaterial(MapWater* water, uint32_t technique, uint32_t frame) {
    switch (technique) {
    case 0: {
        // Just the pattern with transform 0. It needs neither the reflection nor programs, which
        // makes it the last resort.
        const uint32_t op = OP_BLEND, transform = 0;
        return Layers(1, &water->pattern, &op, &transform);
    }
    case 1:
    case 2:
        return RipplePasses(water, technique, frame);
    default:
        return ProgramMaterial(water, technique);
    }
}

bool TryTechnique(MapWater* water, uint32_t technique) {
    // Only the material of noise frame 0 is put to the device; the other frames differ from it in
    // nothing but the noise texture.
    HandleRec* first = TechniqueMaterial(water, technique, 0);
    if (!Accepted(first)) {
        HandleCloseIfOpen(first);
        // Besides sparing another try, this stops SetUp from resetting the water on each update
        // because the wanted technique is not the one in use.
        water->enabled[technique] = false; // for the map's life
        return false;
    }
    water->materials[0] = first;
    // Makes a material for each remaining noise frame in advance, so UpdateMaterial can step
    // through them by just switching the model's material.
    if (technique == 1)
        for (uint32_t i = 1; i < WATER_NOISE_FRAMES; ++i)
            water->materials[i] = TechniqueMaterial(water, 1, i);
    water->technique = technique;
    return true;
}

// Tries techniques from the best down and skips those above the wanted one: wanted 3 tries 3, 2,
// then 1. All textures must exist by now, because each try reads its own set.
void ChooseTechnique(MapWater* water, uint32_t wanted) {
    WaterApplyCaps(water, Caps());
    for (uint32_t t = 4; t >= 1; --t)
        if (wanted >= t && water->enabled[t] && TryTechnique(water, t))
            return;
    // Taken without asking the device, so a technique is set whatever happens.
    water->materials[0] = TechniqueMaterial(water, 0, 0);
    water->technique = 0;
}

void ReleaseUnused(MapWater* water) {
    // Runs after the choice is final, because the techniques tried before it needed their
    // textures. The pattern has no test here since every technique reads it.
    const uint32_t uses = WATER_TECHNIQUE_USES[water->technique];
    if (!(uses & WATER_USES_REFLECTION)) {
        Close(&water->reflection);
        water->reflectionSize[0] = water->reflectionSize[1] = 0;
    }
    if (!(uses & WATER_USES_COLOR))
        Close(&water->colorTexture);
    if (!(uses & WATER_USES_NOISE))
        for (HandleRec*& frame : water->noise)
            Close(&frame);
    if (!(uses & WATER_USES_PERTURBATION))
        Close(&water->perturbation);
    if (!(uses & WATER_USES_FRESNEL))
        Close(&water->fresnel);
    if (!(uses & WATER_USES_SPECULAR))
        Close(&water->specular);
}

void BuildModel(MapWater* water) {
    std::vector<WaterVertex> vertices(WATER_VERTICES);
    std::vector<uint16_t> indices(WATER_INDICES);
    WaterDiscGeometry(water->radius, vertices.data(), indices.data());
    HandleRec* geometry = GrGeosetCreate(WATER_VERTICES, VERTEX_FORMAT, vertices.data(),
                                         WATER_INDICES, indices.data(), 0);
    water->model = GrModelCreate(1, &geometry, &water->materials[0], nullptr, nullptr);
    // Closes this function's own handle to the geometry once the model has been made from it.
    HandleCloseIfOpen(geometry);
    GrModelSetLayer(water->model, WATER_LAYER);
}

void RebuildMaterials(MapWater* water) {
    // The old materials hold the old reflection target, so they and the model go first.
    ReleaseModel(water);
    const uint32_t technique = water->technique;
    // ReleaseUnused has left only the textures of the current technique, so on failure the lesser
    // ones cannot be tried. Technique 0 needs just the pattern, which is kept for all.
    if (!TryTechnique(water, technique)) {
        water->materials[0] = TechniqueMaterial(water, 0, 0);
        water->technique = 0;
    }
    BuildModel(water);
}

// Whether the settings ask for no reflection: absorbing nothing, or an opaque pattern.
bool HidesReflection(const MapWaterSettings& s) {
    return s.color1[3] == 0 || s.color2[3] == 255;
}

void SetUp(MapWater* water, const MapWaterSettings& s) {
    // The precompiled pass shows one stage where the device refuses its pixel program: the
    // reflection, or the pattern when the water hides its reflection (which is then not drawn).
    const bool patternFirst = HidesReflection(s);
    // Only a program technique running from precompiled data depends on patternFirst. The upper
    // bound keeps out the state before anything is built, when the technique is
    // WATER_NO_TECHNIQUE.
    const bool dataChanged = patternFirst != water->patternFirst && water->technique >= 3 &&
                             water->technique < WATER_TECHNIQUES && !(Caps() & WATER_CAPS_PROGRAMS);
    // Stored before any material is made, because ProgramMaterial picks its data by it.
    water->patternFirst = patternFirst;
    const uint32_t wanted = WaterWantedTechnique(s.params);
    // A wanted technique that is disabled does not cause a reset. If 4 was refused and 3 is
    // running, wanted stays 4 and differs on each update, yet the water must not be rebuilt every
    // time.
    if ((water->technique != wanted && wanted < WATER_TECHNIQUES && water->enabled[wanted]) ||
        s.radius != water->radius) {
        Reset(water);
        water->radius = s.radius;
    }
    if (water->model) {
        // BuildReflection must come first in the condition. It makes the new target as a side
        // effect, and with dataChanged in front it would be skipped when both apply, leaving the
        // rebuilt materials with the old target.
        if (((WATER_TECHNIQUE_USES[water->technique] & WATER_USES_REFLECTION) &&
             BuildReflection(water)) ||
            dataChanged)
            RebuildMaterials(water);
        return;
    }
    // The order matters: materials are made from the textures and the reflection target, unused
    // textures can go only after the technique is chosen, and the model needs the first material.
    BuildTextures(water);
    BuildReflection(water);
    ChooseTechnique(water, wanted);
    ReleaseUnused(water);
    BuildModel(water);
}

void StageScroll(HandleRec* model, uint32_t stage, const float offset[2], float scale) {
    const float move[3] = {offset[0], offset[1], 0}, by[3] = {scale, scale, scale};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, move);
    GrTransformScale(GR_TRANSFORM_TEXTURE, by);
    GrModelSetTexTransform(model, stage);
}

// Stage 1: the view-space point projected onto the screen's rectangle, where the reflection
// target holds the mirrored scene. Fixed stages read the target by texture coordinates, so
// there the rectangle's -1..1 becomes 0..1, v growing down the screen as the target's rows do.
void ReflectionProjection(HandleRec* model, bool fixedStages) {
    float slopes[2];
    GrTransformGetProjectionSlopes(slopes);
    // The view's edges at distance 1, symmetric about the centre, so a point on the edge of the
    // view lands on the edge of the screen.
    const float rect[4] = {-slopes[0], -slopes[1], slopes[0], slopes[1]};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    if (fixedStages) {
        // The halves are multiplied by q, so they survive the later division by it. For q = 1 the
        // screen's top left (-1, 1) becomes (0, 0) and its bottom right (1, -1) becomes (1, 1).
        const float u[4] = {0.5f, 0, 0.5f, 0}, v[4] = {0, -0.5f, 0.5f, 0}, q[4] = {0, 0, 1, 0};
        GrTransformApplyMatrix(GR_TRANSFORM_TEXTURE, u, v, q);
    }
    GrTransformPerspective(GR_TRANSFORM_TEXTURE, rect, 1);
    GrModelSetTexTransform(model, 1);
}

void SetConstant(uint32_t id, float x, float y, float z, float w) {
    if (!GrDeviceExists())
        return;
    const float value[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, id, value);
}

// Sets the model's colour and transforms again on each visible update, so a model that SetUp has
// just rebuilt needs nothing carried over from the old one. It must run after SetUp, which decides
// the technique read here.
void UpdateMaterial(MapWater* water, float dt, const uint8_t sun[3], const MapWaterSettings& s) {
    GrModelSetColor(water->model, ColorWord(s.color2));
    // The water shows if either its absorption or its pattern has some alpha. While hidden, the
    // scrolling, the noise and the constants stand still, because the function returns here.
    water->visible = s.color1[3] != 0 || s.color2[3] != 0;
    if (!water->visible)
        return;
    // The disc is built at z 0; the waves and the water level move only this transform, so the
    // geometry stays as it is.
    const float lift[3] = {0, 0, water->height};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, lift);
    GrModelSetTransform(water->model, 0);
    // With a flow of 1 and params[5] at 1, the pattern moves by a hundredth of its texture per
    // second.
    const float step0 = dt * 0.01f * s.params[5];
    water->scroll0[0] += s.flow[0] * step0;
    water->scroll0[1] += s.flow[1] * step0;
    // The disc's texture coordinates are its positions in world units, so this scale sets the size
    // of a repeat: 0.00025 repeats the pattern every 4000 units when params[4] is 1.
    StageScroll(water->model, 0, water->scroll0, s.params[4] * 0.00025f);
    const uint32_t t = water->technique;
    // Technique 0 draws no reflection. Techniques 1 and 2 use fixed stages, which need the
    // projected point mapped to 0..1.
    if (t >= 1)
        ReflectionProjection(water->model, t <= 2);
    if (t >= 2) {
        // The ripples move against the flow, and with twice the pattern's factor, so the two
        // layers slide over each other.
        const float step1 = dt * 0.02f * s.params[3];
        water->scroll1[0] -= s.flow[0] * step1;
        water->scroll1[1] -= s.flow[1] * step1;
        StageScroll(water->model, 2, water->scroll1, s.params[1] * 0.0005f);
    } else if (t == 1) {
        // Technique 1 scales its noise but does not advance the scroll; its motion comes from the
        // changing frames.
        StageScroll(water->model, 2, water->scroll1, s.params[1] * 0.001f);
    }
    // The alpha is kept off both ends, so 0 becomes 1 and 255 becomes 254. The visibility test
    // above uses the unclamped value.
    uint8_t absorption[4] = {s.color1[0], s.color1[1], s.color1[2],
                             uint8_t(std::clamp<int>(s.color1[3], 1, 254))};
    const bool changed = std::memcmp(absorption, water->absorption, 4) != 0;
    std::memcpy(water->absorption, absorption, 4);
    // A build in SetUp used the absorption of the previous update, so this also corrects a texture
    // made moments ago in the same update.
    if (changed && (WATER_TECHNIQUE_USES[t] & WATER_USES_COLOR))
        BuildColorTexture(water);
    if (t >= 3) {
        // The ids are looked up by name once and kept for the water's life, through resets too.
        if (!water->constantsFound) {
            const char* names[4] = {"waterAbsorption", "waterFresnel", "waterPattern",
                                    "waterSpecularColor"};
            for (uint32_t i = 0; i < 4; ++i)
                water->constants[i] = GrMaterialConstantFind(names[i]);
            water->constantsFound = true;
        }
        const uint8_t* a = water->absorption;
        // The colours are stored blue first while the constants are set red first, hence the
        // reversed indices. Dividing by 255 brings each byte to 0..1.
        SetConstant(water->constants[0], a[2] / 255.0f, a[1] / 255.0f, a[0] / 255.0f,
                    a[3] / 255.0f);
        SetConstant(water->constants[1], s.params[6], s.params[6], s.params[6], s.params[6]);
        SetConstant(water->constants[2], s.color2[2] / 255.0f, s.color2[1] / 255.0f,
                    s.color2[0] / 255.0f, s.color2[3] / 255.0f);
        // Only technique 4 draws the highlight pass that uses this colour.
        if (t == 4)
            SetConstant(water->constants[3], s.params[7] * sun[0] / 255, s.params[7] * sun[1] / 255,
                        s.params[7] * sun[2] / 255, 1);
    }
    // A ripple scale of 0 stops the animation on the current frame.
    if (t == 1 && s.params[1] != 0) {
        // At 60 updates a second the phase grows by about 0.18 a step, so a frame is shown for
        // five or six updates. The remainder keeps the phase below 32, and its whole part is the
        // frame index.
        water->noisePhase = std::fmod(water->noisePhase + dt * NOISE_RATE, 32.0f);
        const uint32_t frame = uint32_t(std::floor(water->noisePhase)) & 31;
        // The model's material is touched only when the whole frame number changes.
        if (frame != water->noiseFrame) {
            water->noiseFrame = frame;
            ASSERTMSG(water->materials[frame], "m_material[layer]");
            GrModelSetMaterialAll(water->model, water->materials[frame]);
        }
    }
}

// Stage 3: the specular spot centred on the sun's mirror image in the water, as the screen
// shows it (the sun stands the disc's radius away against the light direction).
void SunHighlight(MapWater* water, const float camera[3], const float light[3], float size) {
    float q[1][3] = {{camera[0] - water->radius * light[0], camera[1] - water->radius * light[1],
                      camera[2] - water->radius * light[2]}};
    // Mirrors the point in the surface: with the water at z 10, a sun at z -500 goes to z 520.
    q[0][2] = 2 * water->height - q[0][2];
    // Uses the current view and projection, so these must already be the main camera's when the
    // water is updated.
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, q);
    float clip[1][4] = {{q[0][0], q[0][1], q[0][2], 1}};
    GrTransformProject(1, clip);
    // Keeps the division below defined when the projected w is 0.
    const float w = clip[0][3] != 0 ? clip[0][3] : 1;
    const float centre[3] = {0.5f, 0.5f, 0}, at[3] = {-clip[0][0] / w, -clip[0][1] / w, 0};
    // size is the spot's half width on a screen running from -1 to 1. With 0.25 the scale is 2, so
    // a point 0.25 from the centre reads the texture at 0.5 + 0.25 * 2 = 1, its edge. A size of 0
    // or less takes scale 1.
    const float scale = size > 0 ? 1 / (2 * size) : 1;
    const float by[3] = {scale, scale, 1};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    // The steps act on a coordinate from the last to the first: it is taken relative to the sun's
    // image, scaled, then moved to the middle of the texture.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, centre);
    GrTransformScale(GR_TRANSFORM_TEXTURE, by);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, at);
    GrModelSetTexTransform(water->model, 3);
}

// The bump strength scales the perturbation of the stages the bump texture moves: stage 2 for
// technique 2, stages 0 and 1 for the program techniques and stage 3 for the highlight.
void BumpScale(MapWater* water, float strength) {
    const uint32_t t = water->technique;
    // Techniques 0 and 1 have no bump texture to scale.
    if (t < 2)
        return;
    const float by[3] = {strength * 0.04f, strength * 0.04f, strength * 0.04f};
    GrTransformIdentity(GR_TRANSFORM_PERTURB);
    GrTransformScale(GR_TRANSFORM_PERTURB, by);
    if (t == 2) {
        GrModelSetPerturbTransform(water->model, 2);
        return;
    }
    GrModelSetPerturbTransform(water->model, 0);
    GrModelSetPerturbTransform(water->model, 1);
    if (t == 4)
        GrModelSetPerturbTransform(water->model, 3);
}

} // namespace

// A positive params[6] asks for the program techniques, with the highlight unless params[7] is 0;
// otherwise a positive bump strength in params[2] asks for technique 2. Technique 0 is not
// returned: it is reached only as a fallback.
uint32_t WaterWantedTechnique(const float params[WATER_PARAMS]) {
    if (params[6] > 0)
        return params[7] == 0 ? 3 : 4;
    return params[2] > 0 ? 2 : 1;
}

// Only clears flags, so a technique refused earlier is not enabled again. Without the reflection
// capability just technique 0 is left; without pixel or vertex programs, techniques 1 and 2 remain
// possible.
void WaterApplyCaps(MapWater* water, uint32_t caps) {
    if (!(caps & WATER_CAPS_REFLECT))
        for (uint32_t t = 1; t < WATER_TECHNIQUES; ++t)
            water->enabled[t] = false;
    if (!(caps & WATER_CAPS_PIXEL) || !(caps & WATER_CAPS_VERTEX))
        water->enabled[3] = water->enabled[4] = false;
}

void WaterReflectionSize(uint32_t width, uint32_t height, uint32_t quality, uint32_t size[2]) {
    size[0] = size[1] = 0;
    // Below 2 the highest bit is 0, and the shift for quality 0 would be by -1. The size stays 0 x
    // 0, meaning no target.
    if (width < 2 || height < 2)
        return;
    uint32_t w = 0, h = 0;
    switch (quality) {
    case 0:
        // The power of two at or below half of each side, capped. A 1920 x 1080 screen gives 512 x
        // 256.
        h = std::min(1u << (HighestBit(height) - 1), 256u);
        w = std::min(1u << (HighestBit(width) - 1), 512u);
        break;
    case 1:
        // The power of two at or below each side, capped. A 1920 x 1080 screen gives 1024 x 512.
        h = std::min(1u << HighestBit(height), 512u);
        w = std::min(1u << HighestBit(width), 1024u);
        break;
    default:
        FATAL("No valid case for switch variable 'm_reflectQuality'");
    }
    // Makes the target no taller than wide and at most eight times as wide as high. 4096 x 100 at
    // quality 1 starts as 1024 x 64 and ends as 512 x 64. The height must be settled first, since
    // the width's limit uses it.
    h = std::min(h, w);
    w = std::min(w, 8 * h);
    size[0] = w;
    size[1] = h;
}

float WaterWaveHeight(MapWater* water, float seconds, float amplitude, float level) {
    float sum = 0;
    for (int k = 3; k >= 0; --k) {
        water->wavePhase[k] += seconds * WAVE_RATE[k];
        // Takes off one turn, which keeps the phase small without changing its sine.
        if (water->wavePhase[k] >= TWO_PI)
            water->wavePhase[k] -= TWO_PI;
        // The weights are 0.75, 0.5, 0.25 and 0, so the slowest wave counts most and wave 0 adds
        // nothing to the sum.
        sum += std::sin(water->wavePhase[k]) * float(k) * 0.25f;
    }
    // The weights sum to 1.5, so the height stays within three amplitudes of -level. The level is
    // negated because z grows downward: a level of 100 without waves gives -100.
    return 2 * sum * amplitude - level;
}

void WaterDiscGeometry(float radius, WaterVertex* vertices, uint16_t* indices) {
    vertices[0] = {{0, 0, 0}, {0, 0, -1}, {0, 0}};
    for (uint32_t a = 0; a < WATER_RINGS; ++a) {
        // Squaring the fraction packs the rings near the middle: ring 3 lies at 0.04 of the radius
        // and ring 15 at the full radius. Ring 0 has radius 0, so its vertices coincide with the
        // centre.
        const float ringRadius = float(a) / 15 * (float(a) / 15) * radius;
        for (uint32_t d = 0; d < WATER_RING_VERTICES; ++d) {
            // Dividing by 23 puts the last of the 24 vertices at a full turn, on the same place as
            // the first, so the ring closes without a wrapping quad.
            const float angle = float(d) / 23 * TWO_PI;
            const float x = ringRadius * std::cos(angle), y = ringRadius * std::sin(angle);
            // The texture coordinates repeat the position; the stage transforms scale them to the
            // textures. The normal points up, as z grows downward.
            vertices[1 + a * WATER_RING_VERTICES + d] = {{x, y, 0}, {0, 0, -1}, {x, y}};
        }
    }
    uint32_t n = 0;
    auto tri = [&](uint32_t a, uint32_t b, uint32_t c) {
        indices[n++] = uint16_t(a);
        indices[n++] = uint16_t(b);
        indices[n++] = uint16_t(c);
    };
    // A fan from the centre to ring 0, closed by the triangle after the loop.
    for (uint32_t i = 0; i < 23; ++i)
        tri(0, i + 2, i + 1);
    tri(0, 1, 24);
    for (uint32_t c = 0; c + 1 < WATER_RINGS; ++c)
        for (uint32_t e = 0; e < 23; ++e) {
            // Corners of one quad: f and g on ring c, m beyond g on the next ring. For c = 0, e =
            // 0 the triangles are (1, 2, 26) and (1, 26, 25). As e stops at 22, the remainders do
            // not wrap.
            const uint32_t f = 24 * c + e + 1, g = 24 * c + (e + 1) % 24 + 1,
                           m = (e + 1) % 24 + 24 * c + 25;
            tri(f, g, m);
            tri(f, m, 24 * c + e + 25);
        }
}

uint8_t WaterFresnelTexel(uint32_t x, uint32_t width) {
    // Falls off steeply from 255: x = 0 gives 255, the middle gives 255 / 1.5^8, which is 9, and
    // the last texel of a 256 wide level gives 1.
    return uint8_t(std::floor(255 / std::pow(1 + float(x) / float(width), 8.0f)));
}

uint8_t WaterSpecularTexel(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const float u = float(x) / float(width) - 0.5f, v = float(y) / float(height) - 0.5f;
    // A spot fading from 255 at the centre: 0.15 away gives 25, and 0.3 away already rounds down
    // to 0. In the corners the base turns slightly negative, but the even power leaves a tiny
    // positive value that floors to 0.
    const float value = 255 * std::pow(1 - std::sqrt(u * u + v * v) / 0.6f, 8.0f);
    return uint8_t(std::floor(std::clamp(value, 0.0f, 255.0f)));
}

void WaterPerturbationTexel(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                            float amplitude, int8_t out[2]) {
    // Coordinates relative to the level's size, so each mip level samples the same pattern.
    const float u = float(x) / float(width) - 0.5f, v = float(y) / float(height) - 0.5f;
    const float a = (v + u) * 55, b = (0.85f * v - u) * 80, c = (v + u) * 140,
                d = (0.85f * u - v) * 150;
    // At amplitude 1 the four waves add up to at most 32 + 32 + 24 + 24 = 112, which fits a signed
    // byte. The middle texel, where the angles are 0, reaches it with (112, 0). A larger amplitude
    // could overflow.
    const float s = 32 * amplitude, t = 24 * amplitude;
    const float first = s * std::cos(a) + s * std::cos(b) + t * std::cos(c) + t * std::cos(d);
    const float second = s * std::sin(a) + s * std::sin(b) + t * std::sin(c) + t * std::sin(d);
    out[0] = int8_t(std::lround(first));
    out[1] = int8_t(std::lround(second));
}

MapWater* MapWaterCreate() {
    return new MapWater;
}

MapWater* MapWaterRead(uint32_t bytes, const uint8_t* data, const char16_t* deps) {
    MapWater* water = new MapWater;
    // No data asks for the high quality. Otherwise four bytes of version and one of quality are
    // needed; shorter data or another version leaves the initial quality.
    if (bytes == 0)
        water->reflectQuality = 1;
    else if (bytes >= 5 && LoadU32(data) == WATER_CHUNK_VERSION)
        water->reflectQuality = data[4] ? 1 : 0;
    // Missing or empty names among the 32 frames give solid frames.
    const char16_t* p = deps;
    // The names follow one another, each ended by a zero, and an empty name ends the list.
    // Stepping by the name's length plus one skips its terminator.
    for (uint32_t i = 0; p && *p && i < WATER_NOISE_FRAMES; ++i) {
        water->noiseNames[i] = p;
        water->noiseCount = i + 1;
        p += water->noiseNames[i].size() + 1;
    }
    return water;
}

void MapWaterDestroy(MapWater* water) {
    if (!water)
        return;
    Reset(water);
    // Reset leaves the programs, so they are closed here, before the structure goes.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        Close(&water->pixelPrograms[pass]);
        Close(&water->vertexPrograms[pass]);
    }
    delete water;
}

float MapWaterGetLevel(const MapWater* water) {
    return water ? water->height : 0;
}

void MapWaterSetPatternTexture(MapWater* water, const char16_t* name) {
    // Everything is rebuilt at the next update, even when the name is the same as before. A null
    // or empty name gives the solid pattern.
    Reset(water);
    water->patternName = name ? name : u"";
}

void MapWaterSetPerturbationTexture(MapWater* water, const char16_t* name) {
    // With a null or empty name the next update generates the bump texture by
    // WaterPerturbationTexel.
    Reset(water);
    water->perturbationName = name ? name : u"";
}

void MapWaterSetReflectQuality(MapWater* water, uint32_t quality) {
    // BuildReflection may have lowered the stored quality to 0, so asking for 1 again passes this
    // test, resets the water and is lowered again if the memory is still too small.
    if (quality == water->reflectQuality)
        return;
    water->reflectQuality = quality;
    Reset(water);
}

void MapWaterUpdate(MapWater* water, float seconds, const float camera[3], const float light[3],
                    const uint8_t sunColor[3], const MapWaterSettings& settings, bool* reflect) {
    // The height comes first, because the model's transform and the sun's mirror image read it
    // later in this update, and the reflection's clip plane after it.
    water->height = WaterWaveHeight(water, seconds, settings.params[0], settings.level);
    SetUp(water, settings);
    // Leaves without writing reflect, so the caller's value stands.
    if (!water->model)
        return;
    UpdateMaterial(water, seconds, sunColor, settings);
    if (water->visible && water->technique == 4)
        SunHighlight(water, camera, light, settings.params[8]);
    if (water->visible)
        BumpScale(water, settings.params[2]);
    *reflect = (WATER_TECHNIQUE_USES[water->technique] & WATER_USES_REFLECTION) &&
               !HidesReflection(settings);
}

void MapWaterAddModels(MapWater* water, TArray<HandleRec*>* models) {
    // A null water, a hidden one and one not yet built add nothing. The visible flag is the one
    // the last update set.
    if (water && water->visible && water->model)
        models->Add(water->model);
}

void MapWaterRenderReflection(MapWater* water, TArray<HandleRec*>* models) {
    if (!water || !water->reflection || !GrDeviceExists())
        return;
    GrDeviceSetRenderTarget(nullptr, water->reflection, 1);
    // Keeps what lies above the surface (z grows downward) and up to a unit below it.
    const float plane[1][4] = {{0, 0, -1, water->height + 1}};
    // Keeps points where height + 1 - z is not negative: with the water at -100, those with z up
    // to -99.
    GrDeviceSetClipPlanes(nullptr, 1, plane);
    // Clears depth but not colour, so the models given should cover what the water can reflect.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, nullptr);
    GrDeviceRenderModels(nullptr, models->Count(), models->Ptr(), 0);
    // Puts back the default target and drops the clip plane, so that what is drawn next is neither
    // sent to the reflection nor cut at the water.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}
