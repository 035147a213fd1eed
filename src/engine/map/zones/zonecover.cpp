// Ground cover: level 0 of the zone map drawn as one batched model per 4 x 4 block of cells,
// each instance a small cluster geometry with its own transform and rectangle of one shared
// texture atlas. The models and the atlas are built once per layer after its import.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grprogram.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/zones/zonecoverdata.h"
#include "engine/map/zones/zonesint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// Tiles and atlases share one scale of classes, each with twice the area of the one before: class
// 0 is 8 x 8, class 12 is 512 x 512 and class 16, the largest atlas, is 2048 x 2048.
constexpr uint32_t SIZE_CLASSES = 17;
constexpr uint32_t TILE_MIN = 8;
constexpr uint32_t TILE_MAX = 512;
constexpr uint32_t STORED_CLASS_MAX = 12; // larger stored classes are shown as 8 x 8
constexpr uint32_t ATLAS_FLAGS = 64;
constexpr uint32_t FALLBACK_TEXTURE_FLAGS = 2;
constexpr uint32_t FALLBACK_FVF = 261; // position, normal, one texture coordinate
constexpr uint32_t BATCH_WAVE_FLAGS = 0x120;
constexpr uint32_t CLUSTER_LAYER = 8;
constexpr uint32_t MATERIAL_TEX_OP = 7;
constexpr uint32_t MATERIAL_TRANSFORM = 18;
constexpr uint32_t MATERIAL_FLAGS = 0x10080;
constexpr uint32_t MATERIAL_SORT = 10;
constexpr uint32_t PROGRAM_MATERIAL_FLAGS = 0x810080;
constexpr uint32_t DATA_MATERIAL_FLAGS = GR_MATERIAL_DISABLE_CULLING; // the data decides the rest
constexpr uint32_t PROGRAM_BLEND = MATERIAL_TEX_OP; // laid over the frame by the tile's alpha
constexpr uint32_t LIGHT_TEXTURE_TRANSFORM = 0;     // the model's texture transform 0
constexpr uint32_t LIGHT_CHUNK_SAMPLES = 32;
// One light map chunk covers 32 samples of 96 units. This must change together with
// LIGHT_CHUNK_SAMPLES, as the texture offset is made from one and the scale from the other.
constexpr float LIGHT_CHUNK_UNITS = 3072;
constexpr float WAVE_AMPLITUDE = 16;
constexpr float WAVE_RATE = 0.2f;

// The arrays the graphics core takes, over std::array rows (laid out as plain arrays).
template <size_t N> const float (*Rows(const std::vector<std::array<float, N>>& rows))[N] {
    return reinterpret_cast<const float(*)[N]>(rows.data());
}
uint32_t (*Pairs(std::array<uint32_t, 2>* pairs))[2] {
    return reinterpret_cast<uint32_t(*)[2]>(pairs);
}

uint32_t HighBit(uint32_t n) {
    return n ? MathHighBitPos(n) : 0;
}

// The white DXT3 tile of a model without cluster texture.
HandleRec* WhiteTexture(uint32_t width, uint32_t height) {
    // DXT3 stores each 4 x 4 block of pixels in 16 bytes, so a 16 x 8 tile takes 4 * 2 = 8 blocks,
    // or 128 bytes.
    const uint32_t blocks = std::max(width / 4, 1u) * std::max(height / 4, 1u);
    std::vector<uint8_t> bytes(size_t(blocks) * 16);
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t* p = bytes.data() + 16 * b;
        // The first 8 bytes of a block are its 4-bit alphas, here fully opaque.
        std::fill(p, p + 8, 0xFF);
        // The first end colour is 0xFFFF, white, and the second is 0. The zero indices that follow
        // choose the first for all 16 pixels.
        p[8] = 0xFF, p[9] = 0xFF, p[10] = 0, p[11] = 0;
        std::fill(p + 12, p + 16, 0);
    }
    uint8_t* levels[1] = {bytes.data()};
    return GrTextureCreate(levels, GR_FORMAT_DXT3, {width, height}, 1, FALLBACK_TEXTURE_FLAGS);
}

// An upright 32 x 32 quad standing on its base.
HandleRec* FallbackQuad() {
    // The top edge is at z = -32 because ZoneClusterBuild negates the model's z axis when it
    // places an instance, which turns -32 into 32 units along the prop's up vector.
    const float vertices[4][8] = {{-16, 0, 0, 0, 0, -1, 0, 1},
                                  {-16, 0, -32, 0, 0, -1, 0, 0},
                                  {16, 0, 0, 0, 0, -1, 1, 1},
                                  {16, 0, -32, 0, 0, -1, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, FALLBACK_FVF, vertices, 6, indices, 0);
}

HandleRec* PlainMaterial(HandleRec* atlas) {
    const uint32_t op = MATERIAL_TEX_OP, transform = MATERIAL_TRANSFORM, texFlags = 0;
    return GrMaterialCreate(1, &atlas, &op, &texFlags, nullptr, &transform, MATERIAL_FLAGS,
                            MATERIAL_SORT);
}

// Without a device the caps are 0, so HasShaders fails and the material choice ends at the plain
// one.
uint32_t Caps() {
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

bool HasShaders(uint32_t caps) {
    const uint32_t both = ZONE_COVER_CAPS_PIXEL | ZONE_COVER_CAPS_VERTEX;
    return (caps & both) == both;
}

HandleRec* Program(ZoneCoverProgram which) {
    uint32_t bytes = 0, count = 0;
    const char* const* names = nullptr;
    const uint8_t* code = ZoneCoverProgramGet(which, &bytes, &count, &names);
    const uint32_t kind = which == ZoneCoverProgram::Pixel ? GR_PROGRAM_PIXEL : GR_PROGRAM_VERTEX;
    return GrMaterialProgramCreate(kind, bytes, code, count, names);
}

// The programs' fixed constants: the sine polynomial and the wind at rest.
void SetWaveConstants() {
    // The factors 1, -0.5, 0.04166664 and -0.0013888397 lie close to the cosine series 1, -1/2,
    // 1/24, -1/720, and 0.15915494 is 1 / (2 * pi). The zeros in znAfs hold until ZonesAdvanceWind
    // writes the same constant.
    static const struct {
        const char* name;
        float value[4];
    } s_constants[] = {
        {"znConst1", {(2 * std::numbers::pi_v<float>), -3.1415927f, 1.0f, -0.5f}},
        {"znConst2", {-2.523985e-7f, 2.47609e-5f, -0.0013888397f, 0.04166664f}},
        {"znConst3", {0.15915494f, 0.25f, 0.001f, 0}},
        {"znAfs", {0, 0, 0, 0}},
    };
    for (const auto& c : s_constants)
        GrDeviceSetConstant(nullptr, GrMaterialConstantFind(c.name), c.value);
}

// The precompiled material: the atlas and the light map through texture transform 0.
HandleRec* DataMaterial(const ZoneMap* map, HandleRec* atlas, HandleRec* light, bool waves) {
    const uint32_t variant = (map->mapFlags & ZONE_MAP_FLAG_BRIGHT_COVER) ? 1 : 0;
    uint32_t bytes = 0;
    const uint8_t* data = ZoneCoverShaderDataGet(variant, waves, &bytes);
    HandleRec* textures[2] = {atlas, light};
    const uint32_t transform = LIGHT_TEXTURE_TRANSFORM;
    return GrMaterialCreateFromShaderData(bytes, data, 2, textures, 1, &transform,
                                          DATA_MATERIAL_FLAGS);
}

// One pass of the pixel program and a vertex program over the atlas and the light map. The
// still cover takes a vertex program too: it makes the light map's coordinates from the
// position, which the fixed vertex path would have to generate.
HandleRec* ProgramMaterial(HandleRec* atlas, HandleRec* light, bool waves) {
    // Texture 0 is the atlas, whose coordinates are used as they come; texture 1 is the light map,
    // which goes through the model's texture transform. The two program handles are closed here,
    // so the caller owns just the returned material.
    HandleRec* pixel = Program(ZoneCoverProgram::Pixel);
    HandleRec* vertex =
        Program(waves ? ZoneCoverProgram::WavingVertex : ZoneCoverProgram::StillVertex);
    HandleRec* textures[2] = {atlas, light};
    const uint32_t count = 2, blend = PROGRAM_BLEND;
    const uint32_t texFlags[2] = {0, GR_TEXFLAG_TRANSFORM};
    const uint32_t transforms[2] = {0, LIGHT_TEXTURE_TRANSFORM};
    HandleRec* material =
        GrMaterialCreateFromPrograms(1, &pixel, &vertex, &count, textures, texFlags, nullptr,
                                     transforms, &blend, PROGRAM_MATERIAL_FLAGS, MATERIAL_SORT);
    HandleCloseIfOpen(pixel);
    HandleCloseIfOpen(vertex);
    return material;
}

// The programs are tried once per zone map; a refusal holds for the map's life.
HandleRec* TriedProgramMaterial(ZoneMap* map, HandleRec* atlas, HandleRec* light, bool waves) {
    HandleRec* material = ProgramMaterial(atlas, light, waves);
    // A material that could not be created leaves the untried bit set, so the next block tries
    // again. Once the bit is clear, later blocks skip the device check.
    if (!material || !(map->shaderState & ZONE_SHADER_UNTRIED))
        return material;
    map->shaderState &= ~ZONE_SHADER_UNTRIED;
    if (GrDeviceCheckMaterial(nullptr, material)) {
        map->shaderState |= ZONE_SHADER_WORKS;
        SetWaveConstants();
        return material;
    }
    LogMsgA(2, "Zones: the device refused the ground cover's programs; plain cover from now");
    HandleClose(material);
    // State 0 makes ZoneCoverMaterial go straight to the plain material for later blocks.
    map->shaderState = 0;
    return nullptr;
}

// A light map sample of the block's lowest row, kept inside the terrain: a block at the
// window's edge may reach past the map's last row.
bool LightSample(const Zones* zones, int32_t x0, int32_t y0, uint32_t sample[2]) {
    // Returns false and leaves the sample as it was when there is no terrain or it has no size.
    // The size test must come before the clamps, whose upper limit would otherwise be -1, below
    // the lower one.
    const TerrainObject* terrain = zones->set.terrain;
    if (!terrain)
        return false;
    const TrnDims dims = TerrainGetDims(terrain);
    if (!dims.x || !dims.y)
        return false;
    const int32_t* b = zones->map.levels[0].bounds;
    const int64_t x = std::clamp<int64_t>(int64_t(x0) - b[0], 0, int64_t(dims.x) - 1);
    // Light map rows count down from the window's top, while cell y counts up. With b[3] = 32, the
    // block at y0 = 28 gives row 0 and the one at y0 = 24 gives row 4.
    const int64_t y =
        std::clamp<int64_t>(int64_t(b[3]) - (int64_t(y0) + 4), 0, int64_t(dims.y) - 1);
    sample[0] = uint32_t(x), sample[1] = uint32_t(y);
    return true;
}

// Geosets, texIndex, clusterFlags and sizes have one entry per model; textures is indexed through
// texIndex, since models may share one. The single entry of texCount is the number of texture
// slots in use, and the helpers below take new slots from it.
struct BuildModels {
    uint32_t n;
    std::vector<HandleRec*> geosets, textures;
    std::vector<uint32_t> texIndex, clusterFlags, texCount;
    std::vector<std::array<uint32_t, 2>> sizes;
};

// Models without cluster geometry get the fallback quad and a white tile of their size.
void AddFallbacks(BuildModels* b) {
    for (uint32_t i = 0; i < b->n; ++i) {
        if (b->geosets[i])
            continue;
        b->geosets[i] = FallbackQuad();
        // The plain quad has no cluster flags, so it does not ask for a waving block.
        b->clusterFlags[i] = 0;
        b->texIndex[i] = b->texCount[0]++;
        b->textures[b->texIndex[i]] = WhiteTexture(b->sizes[i][0], b->sizes[i][1]);
    }
}

// Models stored with a tile larger than the packer places show a white 8 x 8 tile.
void WhitenOversized(const ZoneModelTable& table, const std::vector<const char16_t*>& names,
                     BuildModels* b) {
    // Must run after AddFallbacks. A model that has neither geometry nor a usable tile size takes
    // a slot in both, and the later one counts; this is why the texture list needs room for three
    // per model. The lookup is used without a null test because the names were already filtered to
    // those in the table.
    for (uint32_t i = 0; i < b->n; ++i) {
        if (!ZoneCoverFind(&table, names[i])->whiteTile)
            continue;
        b->texIndex[i] = b->texCount[0]++;
        b->textures[b->texIndex[i]] = WhiteTexture(TILE_MIN, TILE_MIN);
    }
}

} // namespace

// Odd classes are twice as wide as tall: class 1 is 16 x 8, class 2 is 16 x 16, class 12 is 512 x
// 512. A class of 13 or more gives 8 x 8 and returns false.
bool ZoneSizeClass(uint32_t sizeClass, uint32_t size[2]) {
    const bool shown = sizeClass <= STORED_CLASS_MAX;
    if (!shown)
        sizeClass = 0;
    size[0] = TILE_MIN << ((sizeClass + 1) / 2);
    size[1] = TILE_MIN << (sizeClass / 2);
    return shown;
}

// Packs by halving: two tiles of one class fill one area of the next. It first counts how many
// areas each class needs, picks the atlas from that, then splits it from the top down and hands
// the areas that are not split to the tiles, largest first.
bool ZoneAtlasPack(uint32_t count, const uint32_t (*sizes)[2], uint32_t (*positions)[2],
                   uint32_t atlas[2]) {
    atlas[0] = atlas[1] = 0;
    if (!count)
        return true;
    uint32_t counts[SIZE_CLASSES] = {};
    std::vector<uint32_t> keys(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t w = sizes[i][0], h = sizes[i][1];
        // Only powers of two from 8 to 512 that are square or twice as wide as tall fit the
        // halving scheme; other sizes are packed as 8 x 8.
        if (w < TILE_MIN || h < TILE_MIN || w > TILE_MAX || h > TILE_MAX || h > w || w > 2 * h ||
            !MathIsPow2(w) || !MathIsPow2(h))
            w = h = TILE_MIN;
        const uint32_t c = HighBit(w * h) - HighBit(TILE_MIN * TILE_MIN);
        ++counts[c];
        // The class in the high half makes a descending sort put large tiles first. The index has
        // the low 16 bits, so count must not exceed 65536.
        keys[i] = c << 16 | i;
    }
    // Pairs of smaller areas, rounded up, add to the next class. Three 8 x 8 tiles and one 16 x 8
    // give counts 3, 1 + 2 = 3, 2, 1, and 1 from there on.
    for (uint32_t c = 1; c < SIZE_CLASSES; ++c)
        counts[c] += (counts[c - 1] + 1) / 2;
    // More than one area of 2048 x 2048 would be needed. Sixteen tiles of 512 x 512 just fit (16,
    // 8, 4, 2, 1); a seventeenth gives 17, 9, 5, 3, 2. The outputs are still filled in, with each
    // tile at the corner.
    if (counts[SIZE_CLASSES - 1] >= 2) {
        LogMsgA(2, "Maximum groundcover texture budget exceeded");
        for (uint32_t i = 0; i < count; ++i)
            positions[i][0] = positions[i][1] = 0;
        atlas[0] = atlas[1] = 2048;
        return false;
    }
    // Goes down while one area of the smaller class holds everything. The four tiles of the
    // example stop at class 3, a 32 x 16 atlas. The loop ends at class 1, so the smallest atlas is
    // 16 x 8.
    uint32_t w = SIZE_CLASSES - 1;
    while (w > 1 && counts[w] == 1 && counts[w - 1] == 1)
        --w;
    atlas[0] = TILE_MIN << ((w + 1) / 2);
    atlas[1] = TILE_MIN << (w / 2);
    std::sort(keys.begin(), keys.end(), std::greater<uint32_t>());
    // Level by level from the atlas class down: node j of class c has children 2j, 2j + 1.
    struct Node {
        uint32_t x, y;
    };
    std::vector<Node> level = {{0, 0}};
    size_t next = 0;
    // In the example the 32 x 16 root splits into x = 0 and x = 16. The left 16 x 16 gives two 16
    // x 8 areas, which split further for the three small tiles, and the 16 x 8 at (16, 0) stays
    // whole for the large tile.
    for (uint32_t c = w + 1; c-- > 0;) {
        std::vector<Node> below;
        const uint32_t childCount = c > 0 ? counts[c - 1] : 0;
        for (uint32_t j = 0; j < level.size(); ++j) {
            const uint32_t first = 2 * j;
            if (c > 0 && first < childCount) {
                // An odd class is wide and is cut across its width; an even one is square and is
                // cut across its height. Both cuts give the shape of the class below.
                const uint32_t half =
                    (c % 2) ? (TILE_MIN << ((c + 1) / 2)) / 2 : (TILE_MIN << (c / 2)) / 2;
                below.push_back(level[j]);
                // With an odd number of children the last parent keeps its second half empty.
                if (first + 1 < childCount)
                    below.push_back((c % 2) ? Node{level[j].x + half, level[j].y}
                                            : Node{level[j].x, level[j].y + half});
                continue;
            }
            // An area with no children belongs to a tile of this very class. The sorted keys come
            // in the same order as the levels, so the next key is the right size.
            if (next < keys.size()) {
                const uint32_t index = keys[next++] & 0xFFFF;
                positions[index][0] = level[j].x;
                positions[index][1] = level[j].y;
            }
        }
        level.swap(below);
    }
    return true;
}

// Gathers the cover models, gives each a geometry and a texture, packs the textures into the atlas
// and records where each model's tile lies. ZoneClusterBuild depends on the resulting
// clusterModels and atlas, so this has to run before a block is built.
void ZoneCoverBuild(Zones* zones) {
    if (ZonesIsExpanding())
        return;
    std::vector<const char16_t*> names;
    ZoneDefGather(&zones->defs, true, &names);
    std::vector<const char16_t*> known;
    for (const char16_t* name : names) {
        if (ZoneCoverFind(&zones->modelTable, name))
            known.push_back(name);
        else
            LogMsg(2, u"Zones: ground cover '%s' has no entry; left out", name);
    }
    BuildModels b;
    b.n = uint32_t(known.size());
    if (!b.n)
        return;
    b.sizes.resize(b.n);
    ZoneCoverSizes(&zones->modelTable, b.n, known.data(), Pairs(b.sizes.data()));
    b.geosets.assign(b.n, nullptr);
    b.textures.assign(3 * b.n, nullptr); // the distinct ones, then fallbacks and white tiles
    b.texIndex.assign(b.n, 0);
    b.clusterFlags.assign(b.n, 0);
    b.texCount.assign(1, 0);
    ModelGetClusterInfo(b.n, known.data(), b.geosets.data(), &b.texCount[0], b.texIndex.data(),
                        b.textures.data(), b.clusterFlags.data());
    AddFallbacks(&b);
    WhitenOversized(zones->modelTable, known, &b);
    // Sized after the two helpers, as both add texture slots. A slot that WhitenOversized replaced
    // may have no model left, so slots start as 8 x 8 and take real sizes from the models that use
    // them.
    std::vector<std::array<uint32_t, 2>> tileSizes(b.texCount[0]), positions(b.texCount[0]);
    for (uint32_t t = 0; t < b.texCount[0]; ++t)
        tileSizes[t][0] = tileSizes[t][1] = TILE_MIN;
    for (uint32_t i = 0; i < b.n; ++i) {
        ASSERTMSG(b.texIndex[i] < b.texCount[0], "texIndex[index] < texCount");
        tileSizes[b.texIndex[i]][0] = b.sizes[i][0];
        tileSizes[b.texIndex[i]][1] = b.sizes[i][1];
    }
    uint32_t atlas[2];
    ZoneAtlasPack(b.texCount[0], Pairs(tileSizes.data()), Pairs(positions.data()), atlas);
    ZoneMap* map = &zones->map;
    map->atlas = GrTextureCreateEmpty(GR_FORMAT_DXT3, {atlas[0], atlas[1]}, 0, ATLAS_FLAGS);
    for (uint32_t t = 0; t < b.texCount[0] && map->atlas; ++t)
        if (b.textures[t])
            GrTextureCopy(map->atlas, {positions[t][0], positions[t][1]}, b.textures[t], 0);
    // Entry 0 stays empty because a prop's coverIndex of 0 means no ground cover; model i is
    // stored at i + 1.
    map->clusterModels.assign(b.n + 1, ZoneClusterModel{});
    for (uint32_t i = 0; i < b.n; ++i) {
        ZoneClusterModel& m = map->clusterModels[i + 1];
        // The rows scale and shift the model's 0 to 1 texture coordinates into its tile. A 16 x 8
        // tile at (16, 0) in a 32 x 16 atlas gets scale 0.5 and offset 0.5 in u, scale 0.5 and
        // offset 0 in v.
        const uint32_t* at = positions[b.texIndex[i]].data();
        m.geoset = b.geosets[i];
        m.row0[0] = float(b.sizes[i][0]) / float(atlas[0]);
        m.row0[2] = float(at[0]) / float(atlas[0]);
        m.row1[1] = float(b.sizes[i][1]) / float(atlas[1]);
        m.row1[2] = float(at[1]) / float(atlas[1]);
        m.clusterFlags = b.clusterFlags[i];
    }
    // The pixels are in the atlas by now, so the source textures can go. The geosets are kept:
    // clusterModels holds them until ZoneCoverRelease.
    for (uint32_t t = 0; t < b.texCount[0]; ++t)
        if (b.textures[t])
            HandleClose(b.textures[t]);
}

// Collects the props of the 4 x 4 cells that lie inside the active window and turns them into one
// batch. The list keeps pointers into the cells' props, so these must stay in place until the
// batch is made.
void ZoneClusterBuild(Zones* zones, int32_t x0, int32_t y0, ZoneCluster* cluster) {
    ZoneMap* map = &zones->map;
    const ZoneLevel& level = map->levels[0];
    std::vector<const ZoneProp*> listed;
    float sum = 0;
    for (int32_t y = std::max(y0, level.active[1]); y < std::min(y0 + 4, level.active[3]); ++y) {
        for (int32_t x = std::max(x0, level.active[0]); x < std::min(x0 + 4, level.active[2]);
             ++x) {
            uint32_t count = 0, mask = 0;
            const ZoneProp* props = ZoneMapRead(map, *ZoneMapCell(map, 0, x, y), &count, &mask);
            for (uint32_t i = 0; i < count; ++i) {
                sum += props[i].position[2];
                // Index 0 has no cover, and an index past the table has no geometry or tile to
                // draw.
                if (props[i].coverIndex && props[i].coverIndex < map->clusterModels.size())
                    listed.push_back(&props[i]);
            }
        }
    }
    if (listed.empty() || !map->atlas)
        return; // no atlas (no device): ground cover is not shown
    const int32_t* b = level.bounds;
    cluster->centre[0] = float(x0) * ZONE_LEVEL0_CELL + 192;
    cluster->centre[1] = float(y0) * ZONE_LEVEL0_CELL + 192;
    cluster->height = sum / float(listed.size());
    uint32_t sample[2] = {uint32_t(x0 - b[0]), uint32_t(b[3] - (y0 + 4))};
    HandleRec* light =
        LightSample(zones, x0, y0, sample)
            ? TerrainGetChunkLightMap(zones->set.terrain, sample[0], sample[1], nullptr)
            : nullptr;
    // Clearing the low five bits rounds a sample down to the first of its 32-sample chunk: 45
    // becomes 32.
    const int32_t chunkMask = ~int32_t(LIGHT_CHUNK_SAMPLES - 1);
    // The offsets are the negated world position of the chunk's left and lower edges. With b[0] =
    // -32, b[3] = 32 and sample (45, 45), the chunk spans x from 0 and y from -3072, so the
    // offsets are 0 and 3072.
    cluster->lightOffset[0] = -ZONE_LEVEL0_CELL * float(b[0] + (int32_t(sample[0]) & chunkMask));
    cluster->lightOffset[1] = -ZONE_LEVEL0_CELL * float(b[3] - (int32_t(sample[1]) & chunkMask) -
                                                        int32_t(LIGHT_CHUNK_SAMPLES));
    const size_t n = listed.size();
    std::vector<HandleRec*> geosets(n);
    std::vector<std::array<float, 4>> rows[3] = {std::vector<std::array<float, 4>>(n),
                                                 std::vector<std::array<float, 4>>(n),
                                                 std::vector<std::array<float, 4>>(n)};
    std::vector<std::array<float, 3>> tex0(n), tex1(n);
    uint32_t waves = 0;
    for (size_t i = 0; i < n; ++i) {
        const ZoneProp& p = *listed[i];
        const ZoneClusterModel& m = map->clusterModels[p.coverIndex];
        const float* f = p.forward;
        const float* u = p.up;
        // The cross product of forward and up gives the right vector, so the prop needs to store
        // just two axes.
        const float r[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2],
                            f[0] * u[1] - f[1] * u[0]};
        const float* axes[3] = {r, f, u};
        // Row k holds the k-th world coordinate of the three axes and the position. Two axes are
        // negated, not one, so the triangles keep their winding.
        for (int k = 0; k < 3; ++k) {
            rows[k][i][0] = -axes[k][0], rows[k][i][1] = axes[k][1], rows[k][i][2] = -axes[k][2];
            rows[k][i][3] = p.position[k];
        }
        geosets[i] = m.geoset;
        std::copy(m.row0, m.row0 + 3, tex0[i].begin());
        std::copy(m.row1, m.row1 + 3, tex1[i].begin());
        // The block is drawn with one material, so a single waving model selects the waving
        // programs for the whole block.
        waves |= m.clusterFlags & 1;
    }
    // This call sets the cluster's flags, which the batch flags and the ground constant below
    // read. It must therefore come before them.
    HandleRec* material = ZoneCoverMaterial(map, light, waves != 0, cluster);
    HandleCloseIfOpen(light);
    // Matches the opaque white set on the new model below. ZoneClusterFade sends a colour only
    // when alpha changes, so the two must start out equal.
    cluster->alpha = 255;
    const bool waving = cluster->flags & CLUSTER_FLAG_WAVES;
    cluster->model =
        GrModelCreateBatch(uint32_t(n), geosets.data(), material, Rows(rows[0]), Rows(rows[1]),
                           Rows(rows[2]), Rows(tex0), Rows(tex1), waving ? BATCH_WAVE_FLAGS : 0);
    HandleClose(material);
    if (!cluster->model)
        return;
    GrModelSetSubmodelColor(cluster->model, 0, 0xFFFFFFFF);
    if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED) {
        // The sway grows with the height above the block's ground.
        const float ground[4] = {0, 0, cluster->height, 0};
        GrModelSetSubmodelConstant(cluster->model, 0, GrMaterialConstantFind("znGround"), ground);
    }
    // The instance rows already hold world positions, so the model itself gets the identity
    // transform.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cluster->model, 0);
    GrModelSetLayer(cluster->model, CLUSTER_LAYER);
}

// Chooses between the precompiled data, the separate programs and the plain material, and leaves
// the cluster's flags at 0 unless a lit one was made. The flags tell later code whether a light
// transform may be set. The caller owns the returned handle.
HandleRec* ZoneCoverMaterial(ZoneMap* map, HandleRec* light, bool waves, ZoneCluster* cluster) {
    const uint32_t caps = Caps();
    const uint8_t lit = CLUSTER_FLAG_MULTITEXTURED | (waves ? CLUSTER_FLAG_WAVES : 0);
    cluster->flags = 0;
    if (!light || !HasShaders(caps))
        return PlainMaterial(map->atlas);
    if (!(caps & ZONE_COVER_CAPS_PROGRAMS)) {
        if (HandleRec* material = DataMaterial(map, map->atlas, light, waves)) {
            SetWaveConstants(); // the data's programs read them too
            cluster->flags = lit;
            return material;
        }
        return PlainMaterial(map->atlas);
    }
    // A zero state means the device has refused the programs before, so they are not built again.
    if (map->shaderState)
        if (HandleRec* material = TriedProgramMaterial(map, map->atlas, light, waves)) {
            cluster->flags = lit;
            return material;
        }
    return PlainMaterial(map->atlas);
}

void ZoneClusterRelease(ZoneCluster* cluster) {
    if (cluster->model)
        HandleClose(cluster->model);
    // Clearing the handle lets a cluster be released twice, or before it was ever built.
    cluster->model = nullptr;
}

// Cover is opaque up to 768 units short of its reach and then fades out in a line. Detail 1
// reaches 1920 / 96 + 3 = 23 cells, so r is 2208 and f is 1440; at distance 1632 alpha is (1 - 192
// / 768) * 255, rounded to 191. Height plays no part in the distance.
uint8_t ZoneClusterAlpha(const ZoneMap* map, const ZoneCluster* cluster) {
    const uint32_t reach = (map->detail < 2 ? map->detail * 1920 : map->detail * 3840) / 96 + 3;
    const float r = float(reach * 96), f = r - 768;
    const float dx = map->cameraPos[0] - cluster->centre[0];
    const float dy = map->cameraPos[1] - cluster->centre[1];
    const float d2 = dx * dx + dy * dy;
    uint8_t alpha = 0;
    if (d2 <= r * r) {
        float o = 1;
        // Squares are compared first, so the root is taken only for blocks in the fading band. The
        // lower limit of 0 guards against a root that comes out slightly too large.
        if (d2 > f * f)
            o = std::max(1 - (MathFastSqrt(d2) - f) / (r - f), 0.0f);
        alpha = uint8_t(MathRoundToUnsigned(o * 255));
    }
    return alpha;
}

// Sends the colour only when alpha has changed. The cluster must have a model here. Alpha goes in
// the top byte over white: 191 gives 0xBFFFFFFF.
void ZoneClusterFade(const ZoneMap* map, ZoneCluster* cluster) {
    const uint8_t alpha = ZoneClusterAlpha(map, cluster);
    if (alpha == cluster->alpha)
        return;
    cluster->alpha = alpha;
    GrModelSetSubmodelColor(cluster->model, 0, uint32_t(alpha) << 24 | 0xFFFFFF);
}

// Only the lit materials read texture transform 0 for a light map, hence the flag test.
void ZoneClusterSetLightTransform(ZoneCluster* cluster) {
    ASSERTMSG(cluster->flags & CLUSTER_FLAG_MULTITEXTURED,
              "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
    // World units become one texture width per 3072. The y scale is negative because light map
    // rows run down while world y runs up.
    const float scale[3] = {1 / LIGHT_CHUNK_UNITS, -1 / LIGHT_CHUNK_UNITS, 1};
    const float about[3] = {0, 1, 0};
    const float offset[3] = {cluster->lightOffset[0], cluster->lightOffset[1], 0};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleAbout(GR_TRANSFORM_TEXTURE, scale, about);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
    GrModelSetTexTransform(cluster->model, 0);
}

void ZonesAdvanceWind(ZoneMap* map, float seconds, float rate) {
    // Keeping the phase within one turn stops it from growing until a frame's small step is lost
    // to float rounding.
    map->windPhase = std::fmod(seconds * rate + map->windPhase, (2 * std::numbers::pi_v<float>));
    // A phase that is not a number would stay so through each later fmod, and the cover would not
    // sway again; it restarts from 0.
    if (!std::isfinite(map->windPhase))
        map->windPhase = 0;
    // The constant is looked up once, on the first call, and then kept; -1 marks it as not looked
    // up yet.
    if (map->windConstant == -1)
        map->windConstant = int32_t(GrMaterialConstantFind("znAfs"));
    const float value[4] = {WAVE_AMPLITUDE, WAVE_RATE, 0, map->windPhase};
    GrDeviceSetConstant(nullptr, uint32_t(map->windConstant), value);
}

// Lets go of the block models first, then the geosets and the atlas they were built from. Entry 0
// is skipped, as it has no geoset. The table is emptied and the atlas cleared, so a second call
// finds nothing to close.
void ZoneCoverRelease(ZoneMap* map) {
    for (ZoneCluster& cluster : map->clusters)
        ZoneClusterRelease(&cluster);
    for (size_t i = 1; i < map->clusterModels.size(); ++i)
        if (map->clusterModels[i].geoset)
            HandleClose(map->clusterModels[i].geoset);
    map->clusterModels.clear();
    if (map->atlas)
        HandleClose(map->atlas);
    map->atlas = nullptr;
    // The props hold indices into the table that was just emptied, so they are marked as out of
    // date.
    map->m_propsInvalid = 1;
}
