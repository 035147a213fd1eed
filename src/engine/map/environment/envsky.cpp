// The sky's domes, sun, texture cache and materials. Without programs the domes draw with
// fixed-function layers and the second dome is never built; with programs the first dome
// mixes ramp and clouds itself and the second adds the upper clouds faded into the haze.
#include "engine/map/environment/envsky.h"

#include "engine/map/environment/envint.h"
#include "engine/map/environment/envskydata.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grprogram.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TWO_PI = 6.2831853f;
constexpr uint32_t VERTEX_FORMAT = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t SKY_WHITE = 0xFFFFFFFF, PLACEHOLDER_COLOR = 0;
constexpr uint32_t DOME_FLAGS = 0x1C0, PROGRAM_FLAGS = 0xC0, SECOND_FLAGS = 0x1C1;
constexpr uint32_t DOME_SORT = 3, SECOND_SORT = 7, SUN_SORT = 4;
constexpr uint32_t OP_REPLACE = 0, OP_BLEND = 7;
constexpr uint32_t WORD_BASE = 0x300, WORD_CLOUD = 0xB00, WORD_RAMP1 = 0x312, WORD_CLOUD1 = 0xB12;
constexpr uint32_t SUN_WORD = 0x180;
constexpr uint32_t SECOND_BLEND = 11;
// Keeps the second dome inside the first: at this limit its scale is 0.95 * 0.5 + 0.5 = 0.975.
constexpr float MAX_DOME_SCALE = 0.95f;
// Stands in for 1 / range² when the haze range is 0, which would otherwise divide by zero.
constexpr float NO_HAZE_SCALE = 1e8f;
constexpr uint32_t SLOTS = 3; // ramp, lower cloud, upper cloud

// Height and width as shares of the dome's radius, and the texture row, which also sets the vertex
// grey.
struct Ring {
    float zf, rf, v;
};
// From the horizon upwards: a straight wall at full width, then a flat lid that narrows to a
// single point. Neighbouring entries are joined by triangles, so their order matters.
constexpr Ring RINGS[SKY_RINGS] = {
    {0, 1, 1},
    {1.0f / 32, 1, 31.0f / 32},
    {1.0f / 16, 1, 15.0f / 16},
    {1.0f / 8, 1, 7.0f / 8},
    {1.0f / 4, 1, 3.0f / 4},
    {1, 1, 1.0f / 4},
    {1, 0.5f, 1.0f / 8},
    {1, 0.25f, 1.0f / 16},
    {1, 0.125f, 1.0f / 32},
    {1, 0.0625f, 1.0f / 64},
    {1, 0, 0.001953f},
};

uint32_t Caps() {
    uint32_t caps = 0;
    GrDeviceGetCaps(0, 0, &caps); // the current device's; 0 without one
    return caps;
}

// Gives the caller a handle of its own, so BuildMaterials can close every slot alike, whether
// shared or freshly loaded.
HandleRec* Duplicate(HandleRec* texture) {
    return GrTextureCreateHandle(texture);
}

HandleRec* Program(EnvSkyProgram which) {
    uint32_t bytes = 0, count = 0;
    const char* const* names = nullptr;
    const uint8_t* code = EnvSkyProgramGet(which, &bytes, &count, &names);
    const bool vertex = which == EnvSkyProgram::FirstVertex || which == EnvSkyProgram::SecondVertex;
    return GrMaterialProgramCreate(vertex ? GR_PROGRAM_VERTEX : GR_PROGRAM_PIXEL, bytes, code,
                                   count, names);
}

// Builds a dome with a plain placeholder material; BuildMaterials replaces it once a choice of
// environments is known.
HandleRec* DomeModel(float radius, HandleRec* placeholder) {
    EnvSkyVertex vertices[SKY_VERTICES];
    uint16_t indices[SKY_INDICES];
    EnvSkyDomeGeometry(radius, vertices, indices);
    HandleRec* geometry =
        GrGeosetCreate(SKY_VERTICES, VERTEX_FORMAT, vertices, SKY_INDICES, indices, 0);
    const uint32_t op = OP_REPLACE, word = WORD_BASE;
    HandleRec* plain =
        GrMaterialCreate(1, &placeholder, &op, &word, nullptr, nullptr, DOME_FLAGS, DOME_SORT);
    HandleRec* model = GrModelCreate(1, &geometry, &plain, nullptr, nullptr);
    // The model has been built on both, so the local handles are given up here; the caller owns
    // just the model.
    HandleCloseIfOpen(geometry);
    HandleCloseIfOpen(plain);
    GrModelSetLayer(model, SKY_LAYER);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

// The old sun goes first, so a record without a sun texture or with size 0 leaves none, and
// EnvSkyDraw then adds none.
void BuildSun(EnvSky* sky, const Environment* env, const EnvRecord& current, const float light[3]) {
    EnvCloseHandle(&sky->sun);
    const char16_t* name = EnvNameOf(env, current.sunTexture);
    if (!name || current.sunSize == 0)
        return;
    // The light's direction runs from the sun to the ground; the quad needs the way to the sun.
    // Light (0.87, 0, 0.5) puts it at (-0.87, 0, -0.5), which is up, since z points down.
    const float reversed[3] = {-light[0], -light[1], -light[2]};
    EnvSkyVertex vertices[4];
    EnvSkySunQuad(reversed, sky->domeRadius, current.sunSize * SKY_SUN_SCALE, vertices);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HandleRec* geometry = GrGeosetCreate(4, VERTEX_FORMAT, vertices, 6, indices, 0);
    HandleRec* texture = GrTextureCreateFromFile(name, 0);
    const uint32_t op = OP_BLEND, word = SUN_WORD;
    HandleRec* material =
        GrMaterialCreate(1, &texture, &op, &word, nullptr, nullptr, DOME_FLAGS, SUN_SORT);
    sky->sun = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    HandleCloseIfOpen(geometry);
    HandleCloseIfOpen(material);
    HandleCloseIfOpen(texture);
    GrModelSetLayer(sky->sun, SKY_LAYER);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(sky->sun, 0);
}

// Null when the name was not loaded; callers check for a null name first.
const EnvSkyCached* Cached(const EnvSky* sky, const char16_t* name) {
    for (const EnvSkyCached& entry : sky->cache)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// A texture of a slot: the placeholder for no name, the cached ramp, else the file.
HandleRec* SlotTexture(EnvSky* sky, const char16_t* name, uint32_t slot) {
    if (!name)
        return Duplicate(sky->placeholder);
    // EnvSkyCreate fills the cache with ramps alone, so the cloud slots go straight to the file.
    if (slot == 0)
        if (const EnvSkyCached* entry = Cached(sky, name))
            return Duplicate(entry->texture);
    return GrTextureCreateFromFile(name, 0);
}

HandleRec* FirstWithoutPrograms(uint32_t layers, bool clouds, HandleRec* const tex[2][SLOTS]) {
    // The ramp lies at the bottom and the cloud is blended over it. Without clouds the count of 1
    // leaves the second entry unused.
    if (layers == 1) {
        HandleRec* t[2] = {tex[0][0], tex[0][1]};
        const uint32_t ops[2] = {OP_REPLACE, OP_BLEND}, words[2] = {WORD_BASE, WORD_CLOUD};
        return GrMaterialCreate(clouds ? 2 : 1, t, ops, words, nullptr, nullptr, DOME_FLAGS,
                                DOME_SORT);
    }
    if (!clouds) {
        HandleRec* t[2] = {tex[0][0], tex[1][0]};
        const uint32_t ops[2] = {OP_REPLACE, OP_BLEND}, words[2] = {WORD_BASE, WORD_RAMP1};
        return GrMaterialCreate(2, t, ops, words, nullptr, nullptr, DOME_FLAGS, DOME_SORT);
    }
    // Layers are drawn in this order: the heavier environment's ramp and cloud, then the lighter
    // one's blended over them.
    HandleRec* t[4] = {tex[0][0], tex[0][1], tex[1][0], tex[1][1]};
    const uint32_t ops[4] = {OP_REPLACE, OP_BLEND, OP_BLEND, OP_BLEND};
    const uint32_t words[4] = {WORD_BASE, WORD_CLOUD, WORD_RAMP1, WORD_CLOUD1};
    const int32_t arrays[4] = {0, 0, 0, 0};
    const uint32_t transforms[4] = {0xFFFFFFFF, 0, 0xFFFFFFFF, 0};
    return GrMaterialCreate(4, t, ops, words, arrays, transforms, DOME_FLAGS, DOME_SORT);
}

HandleRec* FromData(EnvSkyData which, uint32_t count, HandleRec* const* textures) {
    uint32_t bytes = 0;
    const uint8_t* data = EnvSkyShaderDataGet(which, &bytes);
    return GrMaterialCreateFromShaderData(bytes, data, count, textures, 0, nullptr, PROGRAM_FLAGS);
}

// Every texture gets the same word. The array holds four, so count must not exceed 4; the callers
// pass 1, 2 or 4.
HandleRec* FromPrograms(HandleRec* pixel, HandleRec* vertex, uint32_t count,
                        HandleRec* const* textures, uint32_t blend, uint32_t flags, uint32_t sort) {
    uint32_t words[4];
    std::fill(words, words + count, WORD_BASE);
    return GrMaterialCreateFromPrograms(1, &pixel, &vertex, &count, textures, words, nullptr,
                                        nullptr, &blend, flags, sort);
}

// Chooses among three ways to draw the first dome: fixed-function layers without shaders,
// ready-made shader data when the device lacks SKY_CAPS_PROGRAMS, and otherwise programs, with the
// fixed layers as fallback.
HandleRec* FirstMaterial(EnvSky* sky, uint32_t layers, bool clouds,
                         HandleRec* const tex[2][SLOTS]) {
    if (!sky->useShaders)
        return FirstWithoutPrograms(layers, clouds, tex);
    // Packed as ramp and lower cloud per environment, so with one layer the first two entries are
    // the ones passed on.
    HandleRec* textures[4] = {tex[0][0], tex[0][1], tex[1][0], tex[1][1]};
    const uint32_t count = 2 * layers;
    if (!(Caps() & SKY_CAPS_PROGRAMS))
        return FromData(layers == 1 ? EnvSkyData::FirstOne : EnvSkyData::FirstTwo, count, textures);
    // Pixel programs 0 and 1 serve the first dome with one or two layers; SecondMaterial takes 2
    // and 3.
    HandleRec* material = FromPrograms(sky->pixelPrograms[layers - 1], sky->vertexPrograms[1],
                                       count, textures, GR_TEXOP_LOAD, PROGRAM_FLAGS, DOME_SORT);
    // The device may refuse a material that was created, so it is asked before the material is
    // used.
    if (material && GrDeviceCheckMaterial(nullptr, material))
        return material;
    HandleCloseIfOpen(material);
    return FirstWithoutPrograms(layers, clouds, tex);
}

// Uses the upper clouds alone. It has no fixed-function way, and needs none: the second dome
// exists only when shaders are in use.
HandleRec* SecondMaterial(EnvSky* sky, uint32_t layers, HandleRec* const tex[2][SLOTS]) {
    HandleRec* textures[2] = {tex[0][2], tex[1][2]};
    if (!(Caps() & SKY_CAPS_PROGRAMS))
        return FromData(layers == 1 ? EnvSkyData::SecondOne : EnvSkyData::SecondTwo, layers,
                        textures);
    return FromPrograms(sky->pixelPrograms[1 + layers], sky->vertexPrograms[0], layers, textures,
                        SECOND_BLEND, SECOND_FLAGS, SECOND_SORT);
}

// Loads the textures of the chosen environments and gives both domes new materials. The selection
// must be trimmed already, since tex has room for two layers.
void BuildMaterials(EnvSky* sky, const Environment* env) {
    const uint32_t layers = sky->select.Count();
    ASSERTMSG(layers, "m_selectArray.Count()");
    ASSERTMSG(layers <= ENV_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
    HandleRec* tex[2][SLOTS] = {};
    uint32_t named[SLOTS] = {};
    for (uint32_t i = 0; i < layers; ++i) {
        const EnvRecord& e = EnvRecordAt(env, sky->select[i].index);
        const uint16_t numbers[SLOTS] = {e.rampTexture, e.cloudTexture1, e.cloudTexture2};
        for (uint32_t slot = 0; slot < SLOTS; ++slot) {
            const char16_t* name = EnvNameOf(env, numbers[slot]);
            // Counts real names per slot over all layers. A missing name still gets the
            // placeholder, so the texture handle alone does not tell whether there are clouds.
            named[slot] += name ? 1 : 0;
            tex[i][slot] = SlotTexture(sky, name, slot);
        }
    }
    // One environment with an upper cloud is enough to show the second dome. Its material is
    // renewed either way, and this flag decides whether it is drawn.
    sky->secondDome = named[2] > 0;
    ASSERTMSG(tex[0][0], "ramps[0]");
    HandleRec* first = FirstMaterial(sky, layers, named[1] > 0, tex);
    GrModelSetMaterialAll(sky->domes[0], first);
    HandleCloseIfOpen(first);
    if (sky->domes[1]) {
        HandleRec* second = SecondMaterial(sky, layers, tex);
        GrModelSetMaterialAll(sky->domes[1], second);
        HandleCloseIfOpen(second);
    }
    // The materials are made, so the slots' own handles are closed. With one layer the second row
    // is still null.
    for (auto& row : tex)
        for (HandleRec*& t : row)
            EnvCloseHandle(&t);
}

CVec3 Cross(const CVec3& a, const CVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

void SetConstant(uint32_t id, float x, float y, float z, float w) {
    // A sky that was already created keeps updating after the device is gone, so the check is
    // needed here.
    if (!GrDeviceExists())
        return;
    const float value[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, id, value);
}

} // namespace

void EnvSkyDomeGeometry(float radius, EnvSkyVertex* vertices, uint16_t* indices) {
    for (uint32_t r = 0; r < SKY_RINGS; ++r) {
        const Ring& ring = RINGS[r];
        // The grey grows with height: v = 1 at the horizon gives 0, raised to 1; v = 1/4 gives
        // 0.5625 * 255, cut to 143; the centre of the lid gives 254.
        const float grey = std::max(1.0f, (1 - ring.v) * (1 - ring.v) * 255);
        const uint32_t g = uint32_t(grey);
        for (uint32_t k = 0; k < SKY_RING_VERTICES; ++k) {
            // Twenty-four vertices span 23 steps, so the last lies on the first and the texture
            // can close there without a smear.
            const float a = TWO_PI * float(k) / 23;
            EnvSkyVertex& v = vertices[r * SKY_RING_VERTICES + k];
            v.position[0] = std::cos(a) * ring.rf * radius;
            v.position[1] = std::sin(a) * ring.rf * radius;
            // Up is negative z.
            v.position[2] = -ring.zf * radius;
            v.color = 0xFF000000 | g << 16 | g << 8 | g;
            // The last vertex repeats the first position with u = 0 instead of 1.
            v.uv[0] = k == 23 ? 0.0f : 1 - float(k) / 23;
            v.uv[1] = ring.v;
        }
    }
    uint32_t n = 0;
    for (uint32_t r = 0; r + 1 < SKY_RINGS; ++r) {
        const uint32_t b = SKY_RING_VERTICES * r;
        for (uint32_t k = 0; k + 1 < SKY_RING_VERTICES; ++k) {
            // Two triangles fill the gap between vertex k, its neighbour and the same two one ring
            // higher. For r = 0, k = 0 they are 0, 25, 1 and 0, 24, 25.
            const uint32_t tri[6] = {b + k, b + 25 + k, b + k + 1, b + k, b + 24 + k, b + 25 + k};
            for (uint32_t i : tri)
                indices[n++] = uint16_t(i);
        }
    }
}

// Builds a square that faces the origin; half is half its side.
void EnvSkySunQuad(const float direction[3], float distance, float half, EnvSkyVertex out[4]) {
    const CVec3 d{direction[0], direction[1], direction[2]};
    const CVec3 down{0, 0, -1};
    // Crossing with down gives a level side axis, and the second cross an axis square to both. For
    // direction (-0.87, 0, -0.5), e1 is (0, 1, 0) and e2 is (-0.5, 0, 0.87).
    CVec3 e1 = Cross(down, d);
    MathNormalize(&e1);
    CVec3 e2 = Cross(e1, d);
    MathNormalize(&e2);
    const CVec3 c{d.x * distance, d.y * distance, d.z * distance};
    // Corners 1 and 2 lie diagonally opposite, as the indices 0, 1, 2, 2, 1, 3 in BuildSun expect.
    const float su[4] = {-1, 1, -1, 1}, sv[4] = {1, 1, -1, -1};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        out[i].position[0] = c.x + half * (su[i] * e1.x + sv[i] * e2.x);
        out[i].position[1] = c.y + half * (su[i] * e1.y + sv[i] * e2.y);
        out[i].position[2] = c.z + half * (su[i] * e1.z + sv[i] * e2.z);
        out[i].color = SKY_WHITE;
        out[i].uv[0] = uv[i][0];
        out[i].uv[1] = uv[i][1];
    }
}

// A null, empty or repeated name adds nothing, so environments that share a ramp load it once.
void EnvSkyCacheLoad(EnvSky* sky, const char16_t* name) {
    if (!name || !name[0] || Cached(sky, name))
        return;
    sky->cache.push_back({name, GrTextureCreateFromFile(name, 0)});
}

void EnvSkyCreate(EnvSky* sky, const Environment* env, const EnvRecord& current,
                  const float light[3]) {
    // The domes and every later sun use this radius; a farDist changed afterwards has no effect on
    // a sky already created.
    sky->domeRadius = sky->farDist;
    sky->created = true;
    sky->placeholder = GrTextureCreateColor(PLACEHOLDER_COLOR);
    const uint32_t caps = Caps();
    // Both capabilities are needed; with one alone the sky uses fixed-function layers.
    sky->useShaders = (caps & SKY_CAPS_PIXEL) && (caps & SKY_CAPS_VERTEX);
    sky->domes[0] = DomeModel(sky->domeRadius, sky->placeholder);
    if (sky->useShaders) {
        sky->domes[1] = DomeModel(sky->domeRadius, sky->placeholder);
        for (uint32_t i = 0; i < 4; ++i)
            sky->pixelPrograms[i] = Program(EnvSkyProgram(i));
        // The order is the reverse of the domes': vertex program 0 belongs to the second dome, 1
        // to the first.
        sky->vertexPrograms[0] = Program(EnvSkyProgram::SecondVertex);
        sky->vertexPrograms[1] = Program(EnvSkyProgram::FirstVertex);
        sky->hazeConstant = GrMaterialConstantFind("skyHazeScale");
        sky->weightConstants[0] = GrMaterialConstantFind("skyBlendWeights0");
        sky->weightConstants[1] = GrMaterialConstantFind("skyBlendWeights1");
        sky->scrollConstants[0] = GrMaterialConstantFind("skyCloudScroll1");
        sky->scrollConstants[1] = GrMaterialConstantFind("skyCloudScroll2");
    }
    BuildSun(sky, env, current, light);
    EnvSkyCacheLoad(sky, EnvNameOf(env, env->data.global.rampTexture));
    // Placed environments without this flag are skipped; should one of them be chosen, SlotTexture
    // loads its ramp from the file.
    for (uint32_t i = 0; i < env->data.placed.Count(); ++i)
        if (env->data.placed[i]->flags & ENV_PART_FLAGS[5])
            EnvSkyCacheLoad(sky, EnvNameOf(env, env->data.placed[i]->rampTexture));
}

void EnvSkyUpdate(EnvSky* sky, const Environment* env, float seconds, const EnvRecord& current,
                  const EnvRecord& next, const float light[3]) {
    if (!sky->created && !GrDeviceExists())
        return; // nothing to draw with: built with the first device
    if (!sky->created) {
        ASSERTMSG(sky->farDist != 0, "m_farDist != 0");
        // Built from the next record, so the sun needs no rebuild in the same update.
        EnvSkyCreate(sky, env, next, light);
    } else if (next.sunSize != current.sunSize || next.sunTexture != current.sunTexture ||
               next.lightAngle != current.lightAngle) {
        // The sun's place and size are fixed in its vertices, so a change means a new model. The
        // light direction passed in must already belong to the next record.
        BuildSun(sky, env, next, light);
    }
    ASSERTMSG(sky->select.Count(), "m_selectArray.Count()");
    // Sorting comes before the key, because the key depends on order.
    EnvSelectSortTrim(&sky->select);
    const EnvLayerKey key = EnvSelectKey(sky->select);
    // Materials are rebuilt when the chosen environments or their order change. A shift in weight
    // alone touches just the colour or constants below.
    if (!(key == sky->key)) {
        BuildMaterials(sky, env);
        sky->key = key;
    }
    if (sky->select.Count() == 2) {
        const float w0 = sky->select[0].weight, w1 = sky->select[1].weight;
        if (!sky->useShaders) {
            // The model colour carries the second environment's share: w0 = 0.75 gives 255 - 191 =
            // 64, about a quarter. Rounding w0 down keeps c within 0 to 255.
            const uint32_t c = 255 - uint32_t(std::floor(255 * w0));
            GrModelSetColor(sky->domes[0], c << 24 | c << 16 | c << 8 | c);
        } else {
            SetConstant(sky->weightConstants[0], 0, 0, 0, w0);
            SetConstant(sky->weightConstants[1], 0, 0, 0, w1);
        }
    }
    // The speeds are those the draw showed, stored by the previous update.
    sky->scroll[0] += current.scrollSpeed1 * seconds / 32;
    // The sum is left to grow and is wrapped when drawn. A speed of 32 adds 1 a second, and
    // EnvSkyDraw counts 2 pi as one full turn of the texture.
    sky->scroll[1] += current.scrollSpeed2 * seconds / 32;
}

// Hands over the sky's own handles, not duplicates; they stay valid until EnvSkyDestroy or, for
// the sun, the next rebuild.
void EnvSkyDraw(EnvSky* sky, const EnvRecord& current, TArray<HandleRec*>* models) {
    if (!sky->created)
        return;
    if (sky->useShaders) {
        // A haze range of 2 gives 0.25: the scale falls with the square of the range.
        const float scale =
            current.hazeRange == 0 ? NO_HAZE_SCALE : 1 / (current.hazeRange * current.hazeRange);
        SetConstant(sky->hazeConstant, scale, -current.hazeOffset, 0, 0);
    }
    // Whole turns look the same, so the fraction is enough and the offset stays small however long
    // the sky has run. It keeps the sign of the scroll.
    const float u1 = std::fmod(sky->scroll[0] / TWO_PI, 1.0f);
    if (!sky->useShaders) {
        const float offset[3] = {u1, 0, 0};
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
        GrModelSetTexTransform(sky->domes[0], 0);
    } else {
        SetConstant(sky->scrollConstants[0], u1, 0, 0, 0);
        if (sky->domes[1])
            SetConstant(sky->scrollConstants[1], std::fmod(sky->scroll[1] / TWO_PI, 1.0f), 0, 0, 0);
    }
    models->Add(sky->domes[0]);
    if (sky->domes[1] && sky->secondDome) {
        // The scale is halfway between domeScale and 1: 0.5 gives 0.75. The world transform is set
        // up first and then handed to the model, so it starts from identity.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD,
                                std::min(current.domeScale, MAX_DOME_SCALE) * 0.5f + 0.5f);
        GrModelSetTransform(sky->domes[1], 0);
        models->Add(sky->domes[1]);
    }
    if (sky->sun)
        models->Add(sky->sun);
}

// The selection itself stays; the next EnvSkyUpdate finds the keys unequal, rebuilds the materials
// and stores an unforced key.
void EnvSkyResetChoice(EnvSky* sky) {
    sky->key.forced = true;
}

void EnvSkyDestroy(EnvSky* sky) {
    for (HandleRec*& dome : sky->domes)
        EnvCloseHandle(&dome);
    EnvCloseHandle(&sky->sun);
    EnvCloseHandle(&sky->placeholder);
    for (HandleRec*& program : sky->pixelPrograms)
        EnvCloseHandle(&program);
    for (HandleRec*& program : sky->vertexPrograms)
        EnvCloseHandle(&program);
    // The cache owns one handle per ramp. Those given out by SlotTexture were duplicates and are
    // closed by BuildMaterials.
    for (EnvSkyCached& entry : sky->cache)
        HandleCloseIfOpen(entry.texture);
    sky->cache.clear();
    // Lets a later EnvSkyUpdate build the sky again once there is a device.
    sky->created = false;
}
