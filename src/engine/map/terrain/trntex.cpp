// The texturing settings and the install phase. A lighting setter relights the active chunks
// and a look setter retextures them; at import no chunk is active yet, so nothing is queued.
// A chunk's material is chosen by display mode and device capability: programs and passes
// are asked of the device once per family and dropped for good when refused.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grprogram.h"
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnblend.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlight.h"
#include "engine/map/terrain/trnshaders.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// The order is that of the rows filled by TerrainComputeShineConstants; TerrainTexSetShine pairs
// name and row by index, so the two must change together.
constexpr const char* SHINE_CONSTANTS[6] = {"trnShinyScale", "trnShinyStrength", "trnShinyHeight",
                                            "trnNScale",     "trnConst0",        "trnShinyStep"};

// The lighting changed: the active chunks are lit and textured again.
void Relight(TerrainObject* terrain) {
    TerrainInvalidateRect(terrain, terrain->updater.active, TERRAIN_RETEXTURE_RELIGHT);
}

// The look changed: flushed before and after, so no chunk shows the old and the new look.
void Retexture(TerrainObject* terrain, uint32_t* field, uint32_t value) {
    // An unchanged value costs neither a flush nor a new round of tasks.
    if (*field == value)
        return;
    // Tasks already queued finish under the old value; only then may the field change.
    TerrainFlush(terrain);
    *field = value;
    TerrainInvalidateRect(terrain, terrain->updater.active, TERRAIN_RETEXTURE_REBUILD_QUADS);
    TerrainFlush(terrain);
}

// Keeps the angle, in radians, and its direction in step. The direction is a unit vector in the
// x-z plane: angle 0 gives (1, 0, 0).
void SetAngle(TerrainTexturing* tex, float angle) {
    tex->lightAngle = angle;
    tex->lightDir[0] = std::cos(angle);
    tex->lightDir[1] = 0;
    tex->lightDir[2] = std::sin(angle);
}

// Kept per thread, so an expansion on one thread does not turn off graphics for terrains made on
// another. TerrainTexInit reads it, so it must be set before the terrain is created, on the same
// thread.
thread_local bool t_expanding = false;

// Shared by all terrains and rewritten by every quality change, as the tile layers expect.
std::atomic<uint32_t> s_layerFlags{0x180};

} // namespace

void TerrainSetExpanding(bool expanding) {
    t_expanding = expanding;
}

// Queues no tasks: the new quality shows only in materials made afterwards. From 3 upwards the
// layer flags gain 0x2000 and ShinyMaterial adds the shine texture.
void TerrainTexSetQuality(TerrainObject* terrain, uint32_t quality) {
    terrain->texturing.texQuality = quality;
    s_layerFlags = quality < 3 ? 0x180 : 0x2180;
}

uint32_t TerrainTexLayerFlags() {
    return s_layerFlags;
}

void TerrainTexInit(TerrainObject* terrain) {
    TerrainTexturing& tex = terrain->texturing;
    TerrainTileSetCreate(&tex.tiles);
    // A fixed seed makes each terrain start from the same random sequence.
    tex.random.Seed(0);
    // Derives lightDir from the angle already stored, so the two agree before any setter is
    // called.
    SetAngle(&tex, tex.lightAngle);
    // Off the interactive context (an expansion on the downloader's thread) no graphics
    // object is made and no tile is loaded.
    tex.interactive = PropIsInteractive() && !t_expanding;
    // Without a device the texture stays null, and ChooseMaterial makes it when the first material
    // is needed.
    if (tex.interactive && GrDeviceExists())
        tex.blackTexture = GrTextureCreateColor(0x00000000);
}

// Empties the working buffers of one chunk's texturing. The pointer is nulled because this runs
// after every completed install and again at destruction, and the same image must not be freed
// twice.
void TerrainTexDropBuffers(TerrainObject* terrain) {
    TerrainTexturing& tex = terrain->texturing;
    tex.lightMap.Clear();
    GrImageFree(tex.loResBuffer);
    tex.loResBuffer = nullptr;
}

void TerrainTexDestroy(TerrainObject* terrain) {
    TerrainTexturing& tex = terrain->texturing;
    TerrainTexDropBuffers(terrain);
    HandleCloseIfOpen(tex.overlayTexture);
    HandleCloseIfOpen(tex.blackTexture);
    HandleCloseIfOpen(tex.shinyTexture);
    tex.overlayTexture = tex.blackTexture = tex.shinyTexture = nullptr;
    TerrainTileSetDestroy(&tex.tiles);
    tex.tileColors.Clear();
}

// Takes a handle of its own, so the caller still has to close the one passed in. Null removes the
// overlay, but TERRAIN_DISPLAY_OVERLAY asserts that one is set when a chunk is installed.
void TerrainSetOverlayTexture(TerrainObject* terrain, HandleRec* texture) {
    ASSERTMSG(terrain, "terrainPtr");
    TerrainTexturing& tex = terrain->texturing;
    HandleCloseIfOpen(tex.overlayTexture);
    tex.overlayTexture = texture ? HandleDuplicate(texture) : nullptr;
    TerrainInvalidateRect(terrain, terrain->updater.active, TERRAIN_RETEXTURE_REBUILD_QUADS);
}

const uint16_t* TerrainGetTileColors(const TerrainObject* terrain, uint32_t* count) {
    *count = terrain->texturing.tileColors.Count();
    // The array stays the terrain's own; the pointer is good only while tileColors is unchanged.
    return terrain->texturing.tileColors.Ptr();
}

// The variant selects among the precompiled shader data, so it alters only materials built through
// ShaderData, though all active chunks are queued again.
void TerrainTexSetShaderVariant(TerrainObject* terrain, uint32_t variant) {
    Retexture(terrain, &terrain->texturing.shaderVariant, variant);
}

void TerrainSetDisplayMode(TerrainObject* terrain, uint32_t mode) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    // Checked before the mode is stored, since ChooseMaterial stops the program on a mode it does
    // not know, and that would happen only later, during an install.
    ASSERTMSG(mode < TERRAIN_DISPLAY_MODES, "No valid case for switch variable 'm_displayMode'");
    Retexture(terrain, &terrain->texturing.displayMode, mode);
}

uint32_t TerrainGetDisplayMode(const TerrainObject* terrain) {
    return terrain->texturing.displayMode;
}

// The value is stored before the chunks are queued. Unlike the display mode it is not compared
// with the old one, so setting the same value again still relights everything active.
void TerrainTexSetAmbient(TerrainObject* terrain, float value) {
    terrain->texturing.ambient = value;
    Relight(terrain);
}

void TerrainTexSetDiffuse(TerrainObject* terrain, float value) {
    terrain->texturing.diffuse = value;
    Relight(terrain);
}

void TerrainTexSetLightAngle(TerrainObject* terrain, float angle) {
    SetAngle(&terrain->texturing, angle);
    Relight(terrain);
}

void TerrainTexSetShadeColor565(TerrainObject* terrain, uint16_t color) {
    // Both halves of the word hold the same 565 colour: 0x2800 becomes 0x28002800.
    terrain->texturing.shadeColor = uint32_t(color) | uint32_t(color) << 16;
    Relight(terrain);
}

// Bytes come as blue, green, red. If the brightest exceeds TERRAIN_SHADE_MAX, all three are scaled
// by one factor, which keeps the hue. Black gives m = 0 and skips the scaling, so there is no
// division by zero.
void TerrainTexSetShadeColorBgr(TerrainObject* terrain, const uint8_t bytes[3]) {
    uint32_t b[3] = {bytes[0], bytes[1], bytes[2]};
    float m = float(std::max({b[0], b[1], b[2]})) / 255.0f;
    if (m > TERRAIN_SHADE_MAX)
        for (uint32_t& v : b)
            v = MathRoundToUnsigned(float(v) * (TERRAIN_SHADE_MAX / m));
    // Adding 128 before dividing by 255 rounds to about the nearest step: a red of 38 gives (1178
    // + 128) / 255 = 5. A full byte gives 31 or 63, so no channel spills into its neighbour.
    uint32_t r5 = (b[2] * 31 + 128) / 255, g6 = (b[1] * 63 + 128) / 255,
             b5 = (b[0] * 31 + 128) / 255;
    TerrainTexSetShadeColor565(terrain, uint16_t(r5 << 11 | g6 << 5 | b5));
}

void TerrainComputeShineConstants(const TerrainTexturing& tex, float out[6][4]) {
    // The input order is normal scale, height, scale, strength, which differs from the row order
    // of the output. A height of 100 makes the third row start with -0.005.
    const float normalScale = tex.shine[0], height = tex.shine[1], scale = tex.shine[2];
    const float strength = tex.shine[3];
    float inverse = scale == 0 ? 0.0f : 1.0f / scale; // no infinity for a shine scale of 0
    const float values[6][4] = {{inverse, inverse, inverse, inverse},
                                {strength, strength, strength, strength},
                                {-1.0f / (2.0f * height), 0, 0, 0},
                                {normalScale, 0, 0, 0},
                                {1, 0, 0, 0},
                                {-0.472f, 17.857141f, -2, 3}};
    // The 24 floats are the six rows of four, copied as one run.
    std::copy(&values[0][0], &values[0][0] + 24, &out[0][0]);
}

// Queues no retexture: whether a chunk shines is decided in Install, so chunks already installed
// keep the material they have.
void TerrainTexSetShine(TerrainObject* terrain, const float shine[4], const char16_t* texture) {
    TerrainTexturing& tex = terrain->texturing;
    for (int i = 0; i < 4; ++i)
        tex.shine[i] = shine[i];
    tex.shineTexture.Clear();
    // The extra element carries the terminating zero, so the stored name can be used as a string.
    if (texture)
        tex.shineTexture.Append(texture, StrLen(texture) + 1);
    // The old texture is closed and nulled even if no new one can be loaded, so a stale shine
    // never outlives its settings.
    HandleCloseIfOpen(tex.shinyTexture);
    tex.shinyTexture = nullptr;
    // A missing file leaves it null: the shiny material then makes a flat colour in its place.
    if (texture && tex.interactive && GrDeviceExists())
        tex.shinyTexture = GrTextureCreateFromFile(texture, 0);
    if (!GrDeviceExists())
        return; // the values wait in the texturing; without a device no constant is set
    float values[6][4];
    TerrainComputeShineConstants(tex, values);
    for (uint32_t i = 0; i < 6; ++i)
        GrDeviceSetConstant(nullptr, GrMaterialConstantFind(SHINE_CONSTANTS[i]), values[i]);
}

namespace {

// Without program materials the precompiled shader data serves; pixel programs need both pixel
// and vertex programs 1.1; the shiny material needs vertex programs and pixel programs.
constexpr uint32_t STATE_UNASKED = 1, STATE_ACCEPTED = 2;
// Indices into programState, which belongs to the terrain's texturing, so each terrain asks the
// device for itself.
constexpr uint32_t FAMILY_QUAD_PROGRAMS = 0, FAMILY_QUAD_PASSES = 1, FAMILY_STANDARD_PROGRAMS = 2;
constexpr uint32_t OP_REPLACE = 0, OP_ADD_SIGNED = 3, OP_BLEND_ALPHA = 7, OP_DARKEN = 13;
constexpr uint32_t OVERLAY_FLAGS = 0x980, BLACK_FLAGS = 0x400180, PLAIN_FLAGS = 0x62;
constexpr uint32_t PROGRAM_FLAGS = 0x1000400, PASSES_FLAGS = 0x1000000;
constexpr uint32_t SORT_ORDER = 1;
constexpr uint32_t COST_INSTALL_FULL = 500;
// Indexed by the chunk's level: the finer the blended texture, the dearer its install.
constexpr uint32_t COST_INSTALL_BLENDED[TRN_LIGHT_LEVELS] = {1300, 900, 90, 50};
constexpr uint32_t NONE = 0xFFFFFFFF;

// What one chunk's material is made of: colour layers (atlas x 3 or the blended texture) and
// its light map.
struct ChunkLook {
    // Selects the quad programs and shader data and gives every layer its own coordinate set;
    // without it the standard ones serve.
    bool quads;
    // Borrowed handles: the caller that filled the look still owns them. Only the first layerCount
    // entries are set, three for quads and one for a blended chunk.
    HandleRec* layers[3];
    uint32_t layerCount;
    // Owned by the look until Install closes it.
    HandleRec* lightMap;
    // Filled in by Install, like shines, so the callers leave both at their zero values.
    float position[3];
    bool shines;
};

uint32_t Caps() {
    // Starting from 0 means a query that writes nothing reads as a device with no capabilities.
    uint32_t caps = 0;
    GrDeviceGetCaps(0, 0, &caps); // the current device's
    return caps;
}

// The textures must come in the order the shader data expects: colour layers, light map, then
// shine if there is one, then cube.
HandleRec* ShaderData(const TerrainTexturing& tex, TrnShaderData which,
                      const HandleRec* const* textures, uint32_t count) {
    uint32_t bytes = 0;
    const uint8_t* data = TrnShaderDataGet(which, tex.shaderVariant, &bytes);
    return GrMaterialCreateFromShaderData(bytes, data, count,
                                          const_cast<HandleRec* const*>(textures), 0, nullptr, 0);
}

// The caller owns the returned program and closes it once the material has been made.
HandleRec* Program(TrnProgram which, uint32_t kind) {
    uint32_t bytes = 0, constantCount = 0;
    const char* const* constants = nullptr;
    const uint8_t* code = TrnProgramGet(which, &bytes, &constantCount, &constants);
    return GrMaterialProgramCreate(kind, bytes, code, constantCount, constants);
}

// The device is asked about a family's first material only; a refusal drops the family.
HandleRec* Checked(uint32_t* state, HandleRec* material) {
    // A material that could not be made leaves the state unasked, so the next chunk tries again.
    // Once the family is accepted, later materials pass through here without a device check.
    if (!material || !(*state & STATE_UNASKED))
        return material;
    *state &= ~STATE_UNASKED;
    if (GrDeviceCheckMaterial(nullptr, material)) {
        *state |= STATE_ACCEPTED;
        return material;
    }
    // The refused material is closed here, and a state of 0 makes NormalMaterial skip the family
    // before building anything.
    HandleClose(material);
    *state = 0;
    return nullptr;
}

// Fills out with the colour layers and then the light map, and returns the count: 4 for quads, 2
// for a blended chunk. Callers that append more textures rely on the light map coming last.
uint32_t Textures(const ChunkLook& look, HandleRec* out[4]) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < look.layerCount; ++i)
        out[n++] = look.layers[i];
    out[n++] = look.lightMap;
    return n;
}

HandleRec* PixelMaterial(const ChunkLook& look, uint32_t layerFlags) {
    HandleRec* textures[4];
    uint32_t count = Textures(look, textures);
    HandleRec* pixel =
        Program(look.quads ? TrnProgram::QuadPixel : TrnProgram::StandardPixel, GR_PROGRAM_PIXEL);
    uint32_t flags[4] = {layerFlags, layerFlags, layerFlags, layerFlags};
    // A null vertex program: the single pass supplies only a pixel program.
    HandleRec* noVertex = nullptr;
    const uint32_t frameBlend = GR_TEXOP_LOAD;
    HandleRec* material =
        GrMaterialCreateFromPrograms(1, &pixel, &noVertex, &count, textures, flags, nullptr,
                                     nullptr, &frameBlend, PROGRAM_FLAGS, SORT_ORDER);
    // Needed only to build the material, so this handle is released whether or not that worked.
    HandleCloseIfOpen(pixel);
    return material;
}

// The atlas layers as one pass of three stages. The fourth, texture-less stage (colour op
// 0x30) is not one this core's stages know; it is left out.
HandleRec* PassesMaterial(const ChunkLook& look, uint32_t layerFlags) {
    const uint32_t bufferOp = 0, stages = 3, argFlags[3] = {0x10, 0x10, 0x10};
    // Reads all three layers, so only a quad look may come here; NormalMaterial tests for that.
    // The light map is not among the textures.
    HandleRec* textures[3] = {look.layers[0], look.layers[1], look.layers[2]};
    const uint32_t colorOps[3] = {OP_ADD_SIGNED, OP_ADD_SIGNED, OP_ADD_SIGNED};
    const uint32_t alphaOps[3] = {OP_REPLACE, OP_BLEND_ALPHA, OP_BLEND_ALPHA};
    const uint32_t flags[3] = {layerFlags, layerFlags, layerFlags};
    // The three layers are the same atlas, so each stage needs its own coordinate set to show a
    // different part of it.
    const int32_t sets[3] = {0, 1, 2};
    return GrMaterialCreatePasses(1, &bufferOp, &stages, stages, argFlags, textures, colorOps,
                                  alphaOps, flags, sets, nullptr, PASSES_FLAGS, SORT_ORDER);
}

// The last resort, used without asking the device. It carries the colour layers alone, so a chunk
// drawn this way shows no light map.
HandleRec* PlainMaterial(const ChunkLook& look, uint32_t layerFlags) {
    const uint32_t ops[3] = {OP_REPLACE, OP_BLEND_ALPHA, OP_BLEND_ALPHA};
    const uint32_t flags[3] = {layerFlags | PLAIN_FLAGS, layerFlags | PLAIN_FLAGS,
                               layerFlags | PLAIN_FLAGS};
    const int32_t sets[3] = {0, 1, 2};
    return GrMaterialCreate(look.layerCount, look.layers, ops, flags, look.quads ? sets : nullptr,
                            nullptr, 0, SORT_ORDER);
}

// Tries the ways of drawing from best to plainest. Without program materials the shader data is
// final; otherwise come pixel programs, then passes for quads only, then the plain material. A
// null from one step falls through to the next.
HandleRec* NormalMaterial(TerrainTexturing& tex, const ChunkLook& look, uint32_t layerFlags) {
    uint32_t caps = Caps();
    HandleRec* textures[4];
    uint32_t count = Textures(look, textures);
    if (!(caps & GR_CAPS_PROGRAM_MATERIALS))
        return ShaderData(tex,
                          look.quads ? TrnShaderData::QuadNormal : TrnShaderData::StandardNormal,
                          textures, count);
    uint32_t* programs =
        &tex.programState[look.quads ? FAMILY_QUAD_PROGRAMS : FAMILY_STANDARD_PROGRAMS];
    // The state is tested first, so a refused family's material is not even built.
    if (*programs && (caps & GR_CAPS_PIXEL_11) && (caps & GR_CAPS_VERTEX_11))
        if (HandleRec* material = Checked(programs, PixelMaterial(look, layerFlags)))
            return material;
    uint32_t* passes = &tex.programState[FAMILY_QUAD_PASSES];
    if (look.quads && *passes)
        if (HandleRec* material = Checked(passes, PassesMaterial(look, layerFlags)))
            return material;
    return PlainMaterial(look, layerFlags);
}

// Two program passes: the colour layers with the light map, then the reflection.
HandleRec* ShinyPasses(const ChunkLook& look, HandleRec* shine, HandleRec* cube) {
    // Both passes share this array, the second starting right after the first. Quads with a shine
    // fill it exactly: 3 layers, light map, 3 times shine and the cube make 8.
    HandleRec* textures[8];
    uint32_t first = Textures(look, textures), second = 0;
    if (shine)
        for (int i = 0; i < 3; ++i)
            textures[first + second++] = shine;
    textures[first + second++] = cube;
    HandleRec* pixel[2] = {
        Program(look.quads ? TrnProgram::QuadPixel : TrnProgram::StandardPixel, GR_PROGRAM_PIXEL),
        Program(shine ? TrnProgram::ShinePixel : TrnProgram::CubePixel, GR_PROGRAM_PIXEL)};
    // Only the reflection pass has a vertex program; the first pass leaves its entry null.
    HandleRec* vertex[2] = {nullptr, Program(TrnProgram::ReflectVertex, GR_PROGRAM_VERTEX)};
    const uint32_t counts[2] = {first, second};
    const uint32_t frameBlend[2] = {GR_TEXOP_LOAD, OP_ADD_SIGNED}; // the reflection laid on
    HandleRec* material =
        GrMaterialCreateFromPrograms(2, pixel, vertex, counts, textures, nullptr, nullptr, nullptr,
                                     frameBlend, PROGRAM_FLAGS, SORT_ORDER);
    for (HandleRec* program : pixel)
        HandleCloseIfOpen(program);
    HandleCloseIfOpen(vertex[1]);
    return material;
}

HandleRec* ShinyData(const TerrainTexturing& tex, const ChunkLook& look, HandleRec* shine,
                     HandleRec* cube) {
    // Here the shine goes in once, where ShinyPasses needs it three times. Quads with a shine use
    // 6 entries, a blended chunk without one uses 3.
    HandleRec* textures[8];
    uint32_t n = Textures(look, textures);
    if (shine)
        textures[n++] = shine;
    textures[n++] = cube;
    TrnShaderData which =
        shine ? (look.quads ? TrnShaderData::QuadShiny : TrnShaderData::StandardShiny)
              : (look.quads ? TrnShaderData::QuadShinyPlain : TrnShaderData::StandardShinyPlain);
    return ShaderData(tex, which, textures, n);
}

// Falls back step by step: with the shine texture at quality 3 or more, then with the cube alone,
// and last the normal material, so a missing capability or cube still gives the chunk a look.
HandleRec* ShinyMaterial(TerrainTexturing& tex, const ChunkLook& look, uint32_t layerFlags) {
    uint32_t caps = Caps();
    if (!(caps & GR_CAPS_VERTEX_PROGRAMS) || !(caps & GR_CAPS_PIXEL_11))
        return NormalMaterial(tex, look, layerFlags);
    HandleRec* cube = MapGetCubeMap(look.position);
    if (!cube)
        return NormalMaterial(tex, look, layerFlags); // no cube map to reflect
    HandleRec* material = nullptr;
    if (tex.texQuality >= 3) {
        // Made on first use and kept in the texturing, so later chunks share it until
        // TerrainTexSetShine or TerrainTexDestroy closes it.
        if (!tex.shinyTexture)
            tex.shinyTexture = GrTextureCreateColor(look.quads ? 0xFF0000FF : 0xFF8080FF);
        material = (caps & GR_CAPS_PROGRAM_MATERIALS)
                       ? ShinyPasses(look, tex.shinyTexture, cube)
                       : ShinyData(tex, look, tex.shinyTexture, cube);
    }
    if (!material)
        material = (caps & GR_CAPS_PROGRAM_MATERIALS) ? ShinyPasses(look, nullptr, cube)
                                                      : ShinyData(tex, look, nullptr, cube);
    return material ? material : NormalMaterial(tex, look, layerFlags);
}

HandleRec* LayeredWithLast(const ChunkLook& look, HandleRec* last, uint32_t op, uint32_t flags,
                           bool overlay) {
    uint32_t layerFlags = TerrainTexLayerFlags();
    // Room for three colour layers and the last texture.
    HandleRec* textures[4];
    uint32_t ops[4], texFlags[4], transforms[4];
    int32_t sets[4];
    uint32_t n = 0;
    for (; n < look.layerCount; ++n) {
        textures[n] = look.layers[n];
        ops[n] = n == 0 ? OP_REPLACE : OP_BLEND_ALPHA;
        texFlags[n] = layerFlags;
        sets[n] = int32_t(n);
        transforms[n] = NONE;
    }
    // The last texture takes the place a light map would have, so none of these materials uses the
    // light map. With quads it reads coordinate set 3, after the layers' sets 0 to 2.
    textures[n] = last;
    ops[n] = op;
    texFlags[n] = flags;
    sets[n] = int32_t(n);
    // The transform list is passed for the overlay only: the colour layers hold NONE in it and the
    // overlay holds 0.
    transforms[n] = 0;
    return GrMaterialCreate(n + 1, textures, ops, texFlags, look.quads ? sets : nullptr,
                            overlay ? transforms : nullptr, 0, SORT_ORDER);
}

HandleRec* ChooseMaterial(TerrainTexturing& tex, const ChunkLook& look) {
    uint32_t layerFlags = TerrainTexLayerFlags();
    if (!tex.blackTexture) // the terrain was made before the device
        tex.blackTexture = GrTextureCreateColor(0x00000000);
    switch (tex.displayMode) {
    case TERRAIN_DISPLAY_NORMAL:
        return look.shines ? ShinyMaterial(tex, look, layerFlags)
                           : NormalMaterial(tex, look, layerFlags);
    case TERRAIN_DISPLAY_OVERLAY:
        ASSERTMSG(tex.overlayTexture, "m_overlayTexture");
        return LayeredWithLast(look, tex.overlayTexture, OP_ADD_SIGNED, OVERLAY_FLAGS, true);
    case TERRAIN_DISPLAY_SHINE_TEST:
        // Only shining chunks change in this mode; all others look as they do normally, which
        // makes the shining ones stand out.
        if (look.shines)
            return LayeredWithLast(look, tex.blackTexture, OP_DARKEN, BLACK_FLAGS, false);
        return NormalMaterial(tex, look, layerFlags);
    case TERRAIN_DISPLAY_NO_LIGHTMAP:
        return LayeredWithLast(look, tex.blackTexture, OP_DARKEN, BLACK_FLAGS, false);
    // Uses the shader data whatever the device's capabilities are, skipping the choice
    // NormalMaterial would make.
    case TERRAIN_DISPLAY_PRECOMPILED: {
        HandleRec* textures[4];
        uint32_t count = Textures(look, textures);
        return ShaderData(tex,
                          look.quads ? TrnShaderData::QuadNormal : TrnShaderData::StandardNormal,
                          textures, count);
    }
    default:
        FATAL("No valid case for switch variable 'm_displayMode'");
    }
}

HandleRec* LightMapTexture(TerrainTexturing& tex, uint32_t level) {
    uint32_t side = TRN_LIGHT_SIDE >> level, levels = 0;
    uint8_t* starts[16];
    // Finds where each level starts in the light map, halving the side down to 1. DXT5 stores
    // blocks of 4 x 4, so sides of 2 and 1 still take a whole block. With 16-byte blocks, a side
    // of 8 has levels at 0, 64, 80 and 96.
    for (uint32_t size = side, offset = 0;; size /= 2) {
        // Stops on a light map that is empty or too short for this level.
        ASSERT(offset < tex.lightMap.Count());
        starts[levels++] = tex.lightMap.Ptr() + offset;
        uint32_t blocks = std::max(1u, size / 4);
        offset += blocks * blocks * TRN_DXT5_BLOCK_BYTES;
        if (size <= 1)
            break;
    }
    HandleRec* texture = GrTextureCreate(starts, GR_FORMAT_DXT5, {side, side}, levels, 0);
    tex.lightMap.Clear(); // the texture keeps its own copy
    return texture;
}

// Heights grow towards negative z, so -lowest is the height of the chunk's lowest point. With a
// shine height of 100, a lowest of -50 shines and one of -200 does not. A strength of 0 turns the
// shine off everywhere.
bool Shines(const TerrainTexturing& tex, const TerrainChunk* chunk) {
    float strength = tex.shine[3], height = tex.shine[1];
    return strength != 0 && height >= -chunk->lowest;
}

void Install(TerrainObject* terrain, TerrainChunk* chunk, ChunkLook* look) {
    TerrainTexturing& tex = terrain->texturing;
    // Half of a 3072 chunk side in from the corner, so the cube map is looked up for the chunk's
    // middle.
    look->position[0] = chunk->corner[0] + 1536.0f;
    look->position[1] = chunk->corner[1] - 1536.0f;
    look->position[2] = chunk->lowest;
    // Has to be known before ChooseMaterial, which branches on it.
    look->shines = Shines(tex, chunk);
    HandleRec* material = ChooseMaterial(tex, *look);
    // The chunk gets the light map even when the chosen material does not use it. The handle is
    // closed only after the material and the chunk have both had it.
    ChunkMgr::SetLightMap(chunk, look->lightMap);
    HandleCloseIfOpen(look->lightMap);
    // Stored as the pending material, apart from the one the chunk may already have.
    ChunkMgr::SetPendingMaterial(chunk, material);
    HandleCloseIfOpen(material);
}

} // namespace

bool TerrainTexInstallFull(TerrainObject* terrain, TerrainTask* task, uint64_t* budget) {
    ASSERTMSG(task, "task");
    TerrainChunk* chunk = TrnTaskChunk(terrain, task);
    ASSERTMSG(TrnChunkLevel(chunk) == 0, "level == 0");
    // Too little budget changes nothing: the buffers stay filled and the same task can be tried
    // again later.
    if (*budget < COST_INSTALL_FULL)
        return false;
    *budget -= COST_INSTALL_FULL;
    TerrainTexturing& tex = terrain->texturing;
    // Without a device there is nothing to install, yet the cost is charged and the task counts as
    // done, so the queue does not stall.
    if (GrDeviceExists()) {
        HandleRec* atlas = tex.tiles.atlas.texture;
        // The atlas belongs to the tile set and is not closed here; the light map made here is
        // closed by Install.
        ChunkLook look = {true, {atlas, atlas, atlas}, 3, LightMapTexture(tex, 0), {}, false};
        Install(terrain, chunk, &look);
    }
    TerrainTexDropBuffers(terrain);
    return true;
}

bool TerrainTexInstallBlended(TerrainObject* terrain, TerrainTask* task, uint64_t* budget) {
    ASSERTMSG(task, "task");
    TerrainChunk* chunk = TrnTaskChunk(terrain, task);
    uint32_t level = TrnChunkLevel(chunk);
    uint64_t cost = COST_INSTALL_BLENDED[level];
    // The cap of 1000 lets a level 0 install, at 1300, start on a budget below its cost. A budget
    // of 1000 then ends at 0, while level 1 at 900 leaves 100.
    if (*budget < std::min<uint64_t>(1000, cost))
        return false;
    *budget = *budget > cost ? *budget - cost : 0; // may overdraw: the frame's work ends here
    TerrainTexturing& tex = terrain->texturing;
    if (GrDeviceExists() && tex.loResBuffer) {
        uint32_t n = TRN_BLEND_SIDE >> level;
        HandleRec* blended = GrTextureCreate(tex.loResBuffer, GR_FORMAT_DXT1, {n, n},
                                             GrImageCalcLevelCount({n, n}), 0x11);
        // Without this, TerrainTexDropBuffers below would free memory the texture now owns.
        tex.loResBuffer = nullptr; // the texture took the levels
        ChunkLook look = {false, {blended}, 1, LightMapTexture(tex, level), {}, false};
        Install(terrain, chunk, &look);
        // Unlike the atlas, this texture was made for this one chunk, so its handle is released
        // after the install.
        HandleCloseIfOpen(blended);
    }
    TerrainTexDropBuffers(terrain);
    return true;
}
