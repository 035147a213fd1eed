// The visibility debug view: a picture of the window's ground, dimmed where the camera sees
// nothing, and the height boxes of the blocks around the camera. It reads the state the last
// update left; its models live until the current map is destroyed.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/mapint.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/services/partition.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t DEBUG_CX = MAP_VIS_DEBUG_SIDE;
constexpr uint32_t DEBUG_CY = MAP_VIS_DEBUG_SIDE;
// Two samples along each axis share a pixel, so the picture spans DEBUG_CX * 2 samples a side,
// counted from the window's origin.
constexpr uint32_t SAMPLES_PER_PIXEL = 2; // a pixel is one block
// The finest and the coarsest level; a pixel whose bit is clear in both is dimmed twice.
constexpr uint32_t SHADE_LEVELS[2] = {0, MAP_VIS_MIP_LEVELS - 1};
constexpr uint32_t IMAGE_TEXTURE_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_NO_MIPS;
constexpr uint32_t IMAGE_TEX_OP = 0;
constexpr uint32_t IMAGE_MATERIAL_FLAGS = 0x180;
constexpr float IMAGE_RECT[4] = {0.5f, 0.5f, 1.0f, 1.0f}; // the screen's upper right corner
constexpr uint32_t LINE_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE;
constexpr uint32_t LINE_TEX_OP = 7;
constexpr uint32_t LINE_MATERIAL_FLAGS = 0x62;
constexpr uint32_t LINE_OVER_FLAG = 0x400000;
// The highest ordinary sort order (16 is drawn only by a render that asks for it), so the marked
// boxes come last.
constexpr uint32_t LINE_OVER_SORT = GR_SORTS - 2;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr float LINE_BOUND = 90000.0f;
constexpr uint32_t PROBE_BLOCK[2] = {136, 129};

// Index 0 of the pairs is the plain boxes, index 1 the marked ones. The line sets are kept beside
// their model because each update locks and refills them.
struct DebugState {
    HandleRec* imageModel = nullptr;
    HandleRec* lineModel = nullptr;
    HandleRec* lineSets[2] = {};
    TArray<MapVisLineVertex> lines[2];
};

DebugState& Debug() {
    static DebugState s_debug;
    return s_debug;
}

// The dimming table maps every 5-6-5 colour once.
const std::array<uint16_t, 65536>& DimTable() {
    // Built at the first lookup and never freed. A 16-bit colour cannot index past its 65536
    // entries, so lookups need no range check.
    static const auto* s_table = [] {
        auto* table = new std::array<uint16_t, 65536>;
        for (uint32_t c = 0; c < 65536; ++c) {
            // Each new channel mixes all three, which greys the colour as it darkens it. White
            // (31, 63, 31) becomes (249 >> 4, 125 >> 2, 249 >> 4) = (15, 31, 15), or 0x7BEF. Those
            // are the largest results, so no channel spills into its neighbour.
            uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
            uint32_t r2 = (4 * r + g + 2 * b) >> 4, g2 = (r + g + b) >> 2,
                     b2 = (2 * r + g + 4 * b) >> 4;
            (*table)[c] = uint16_t(r2 << 11 | g2 << 5 | b2);
        }
        return table;
    }();
    return *s_table;
}

// Each row is packed into whole 32-bit words, lowest bit first: x = 37 is bit 5 of word 1. The row
// width is rounded up, so a level narrower than 32 bits still takes one word per row.
bool LevelBit(uint32_t level, uint32_t x, uint32_t y) {
    const uint32_t words = ((MAP_CX >> level) + 31) / 32;
    const uint32_t* row = MapVisGetLevel(0, level, nullptr) + y * words;
    return (row[x / 32] >> (x % 32)) & 1;
}

// Writes only the pixels that samples of the intersection fall on; the caller must have cleared
// the rest.
void DrawSamples(const MapVisDebugSource& source, uint16_t* pixels) {
    int32_t rect[4], origin[2];
    float world[2];
    MapVisGetIntersection(rect);
    MapVisGetWindowOrigin(origin, world);
    const float reflectZ = MapVisGetReflectionZ();
    const int32_t side = int32_t(DEBUG_CX * SAMPLES_PER_PIXEL);
    // The far edges are exclusive and cut to what the picture can hold. The near edges are not
    // cut: a sample before the origin would wrap to a huge unsigned value below and trip the
    // asserts.
    const int32_t x1 = std::min(rect[2], origin[0] + side),
                  y1 = std::min(rect[3], origin[1] + side);
    for (int32_t row = rect[1]; row < y1; ++row)
        for (int32_t column = rect[0]; column < x1; ++column) {
            // With the origin at 100, columns 104 and 105 both land on pixel 2.
            uint32_t xImage = uint32_t(column - origin[0]) / SAMPLES_PER_PIXEL;
            uint32_t yImage = uint32_t(row - origin[1]) / SAMPLES_PER_PIXEL;
            ASSERTMSG(xImage < DEBUG_CX, "xImage < DEBUG_CX");
            ASSERTMSG(yImage < DEBUG_CY, "yImage < DEBUG_CY");
            const uint32_t x = uint32_t(column), y = uint32_t(row);
            float height = source.height ? source.height(source.user, x, y) : 0;
            uint8_t tile = source.tile ? source.tile(source.user, x, y) : 0;
            // A tile id past the palette is black. With a count of 0 the test always fails, so a
            // null palette is never read.
            uint16_t color = tile < source.colorCount ? source.colors[tile] : 0;
            // Up to four samples write the same pixel and the last one stays: of offsets (4, 6),
            // (5, 6), (4, 7) and (5, 7), all pixel (2, 3), the last decides. Water starts where
            // the height equals reflectZ and overrides the tile's colour.
            pixels[xImage + DEBUG_CX * yImage] = height >= reflectZ ? MAP_VIS_DEBUG_WATER : color;
        }
}

// Changes the pixels in place, so it must follow DrawSamples, and running it twice would dim
// twice.
void Shade(uint16_t* pixels) {
    for (uint32_t level : SHADE_LEVELS) {
        const uint32_t levelMask = (1u << level) - 1;
        // One bit of a level covers a square of 1 << level pixels, which must divide the picture
        // evenly. Width and height are the same constant, so one check serves both.
        ASSERTMSG(!(DEBUG_CY & levelMask), "!(DEBUG_CY & levelMask)");
        for (uint32_t y = 0; y < DEBUG_CY; ++y)
            for (uint32_t x = 0; x < DEBUG_CX; ++x)
                if (!LevelBit(level, x >> level, y >> level))
                    pixels[x + DEBUG_CX * y] = MapVisDebugDim(pixels[x + DEBUG_CX * y]);
    }
}

// The two corners need not be sorted: each axis picks its lo or hi value separately, so swapped
// ends give the same box.
void AddBox(TArray<MapVisLineVertex>* out, const float lo[3], const float hi[3], uint32_t color) {
    // The twelve edges as corner-index pairs of the box's corners (bit 0 x, bit 1 y, bit 2 z).
    static constexpr uint8_t EDGES[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                             {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Corner 5 is binary 101: high x, low y, high z. The two corners of an edge differ in exactly
    // one bit.
    auto corner = [&](uint32_t i) {
        return MapVisLineVertex{i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2],
                                color};
    };
    for (const auto& edge : EDGES) {
        MapVisLineVertex from = corner(edge[0]), to = corner(edge[1]);
        // The end point goes in twice, making each edge a triangle without area; a box therefore
        // adds 36 vertices.
        out->Add(from);
        out->Add(to);
        out->Add(to);
    }
}

uint8_t SourceTile(const void* user, uint32_t x, uint32_t y) {
    // The user pointer must be the terrain that MapVisDebugUpdate puts in the source.
    const TerrainObject* terrain = static_cast<const TerrainObject*>(user);
    TrnDims dims = TerrainGetDims(terrain);
    // Coordinates beyond the terrain take the tile at its edge; dims itself is still accepted as a
    // coordinate.
    return TerrainGetTileId(terrain, std::min(x, dims.x), std::min(y, dims.y));
}

// The texture takes the image block.
HandleRec* ImageMaterial(const uint16_t* pixels) {
    uint8_t** image = GrImageAlloc(GR_FORMAT_RGB565, {DEBUG_CX, DEBUG_CY}, 1, nullptr);
    std::memcpy(image[0], pixels, sizeof(uint16_t) * DEBUG_CX * DEBUG_CY);
    HandleRec* texture =
        GrTextureCreate(image, GR_FORMAT_RGB565, {DEBUG_CX, DEBUG_CY}, 1, IMAGE_TEXTURE_FLAGS);
    if (!texture)
        return nullptr;
    uint32_t op = IMAGE_TEX_OP, layerFlags = 0;
    HandleRec* material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, IMAGE_MATERIAL_FLAGS, 0);
    // Closed whether or not the material was made; a null material is left for UpdateImage to
    // handle.
    HandleClose(texture);
    return material;
}

// The model is made once and afterwards only gets a new material, so its handle stays the same
// from update to update. If no material can be made, the previous picture remains.
void UpdateImage(DebugState& d, const MapVisDebugSource& source) {
    std::unique_ptr<uint16_t[]> pixels(new uint16_t[DEBUG_CX * DEBUG_CY]);
    MapVisDebugImage(source, pixels.get());
    HandleRec* material = ImageMaterial(pixels.get());
    if (!material)
        return;
    if (d.imageModel) {
        GrModelSetMaterial(d.imageModel, 0, material);
    } else {
        d.imageModel = GrBuildQuadModel(IMAGE_RECT, 0, GR_BUILD_TEXCOORDS_TEXTURE, material);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        if (d.imageModel)
            GrModelSetTransform(d.imageModel, 0);
    }
    // Only the local handle is given up here; the model has to keep the material alive.
    HandleClose(material);
}

// The caller owns the returned material and must close it.
HandleRec* LineMaterial(uint32_t flags, uint32_t sortOrder) {
    HandleRec* texture = GrTextureCreateColor(WHITE);
    uint32_t op = LINE_TEX_OP, layerFlags = 0;
    HandleRec* material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, flags, sortOrder);
    HandleClose(texture);
    return material;
}

void CreateLineModel(DebugState& d) {
    // The order must match d.lines and d.lineSets: the second material, with the extra flag and
    // the late sort order, draws the marked boxes.
    HandleRec* materials[2] = {LineMaterial(LINE_MATERIAL_FLAGS, 0),
                               LineMaterial(LINE_MATERIAL_FLAGS | LINE_OVER_FLAG, LINE_OVER_SORT)};
    for (HandleRec*& set : d.lineSets)
        set = GrDynasetCreate(LINE_FVF, 0);
    d.lineModel = GrModelCreate(2, d.lineSets, materials, nullptr, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(d.lineModel, 0);
    for (HandleRec* material : materials)
        HandleClose(material);
}

void UpdateLines(DebugState& d) {
    // The lists are refilled first, as their counts size the vertex locks below.
    MapVisDebugLines(&d.lines[0], &d.lines[1]);
    if (!d.lineModel)
        CreateLineModel(d);
    // Both sets get this fixed cube as their bounds, whatever the real extent of the boxes.
    const float lo[3] = {-LINE_BOUND, -LINE_BOUND, -LINE_BOUND};
    const float hi[3] = {LINE_BOUND, LINE_BOUND, LINE_BOUND};
    for (uint32_t i = 0; i < 2; ++i) {
        const TArray<MapVisLineVertex>& list = d.lines[i];
        uint8_t* out = static_cast<uint8_t*>(GrDynasetLockVertices(d.lineSets[i], list.Count()));
        // A vertex is 16 bytes, as LINE_FVF lays it out: three floats of position, then the colour
        // at offset 12. Copying field by field keeps this independent of how MapVisLineVertex is
        // laid out.
        for (uint32_t v = 0; v < list.Count(); ++v, out += 16) {
            const float xyz[3] = {list[v].x, list[v].y, list[v].z};
            std::memcpy(out, xyz, sizeof(xyz));
            std::memcpy(out + 12, &list[v].color, 4);
        }
        GrDynasetUnlockVertices(d.lineSets[i], lo, hi);
    }
}

} // namespace

uint16_t MapVisDebugDim(uint16_t color) {
    return DimTable()[color];
}

void MapVisDebugImage(const MapVisDebugSource& source, uint16_t* pixels) {
    // Pixels outside the intersection are never drawn, so they must start black; dimming leaves
    // black as it is.
    std::fill(pixels, pixels + DEBUG_CX * DEBUG_CY, uint16_t(0));
    DrawSamples(source, pixels);
    Shade(pixels);
}

void MapVisDebugLines(TArray<MapVisLineVertex>* plain, TArray<MapVisLineVertex>* marked) {
    plain->Shrink(0);
    marked->Shrink(0);
    uint32_t camera[2];
    MapVisGetCameraBlock(camera);
    int32_t origin[2];
    float world[2];
    MapVisGetWindowOrigin(origin, world);
    const int32_t reach = int32_t(MAP_VIS_DEBUG_BOX_REACH);
    // The camera block is unsigned, so it is cast before subtracting; otherwise a camera near the
    // edge would wrap instead of clamping to 0. The range excludes its end: with a reach of 8, a
    // camera row of 5 would give rows 0 to 12.
    const int32_t r0 = std::max(int32_t(camera[1]) - reach, 0);
    const int32_t r1 = std::min(int32_t(camera[1]) + reach, int32_t(MAP_CY));
    const int32_t c0 = std::max(int32_t(camera[0]) - reach, 0);
    const int32_t c1 = std::min(int32_t(camera[0]) + reach, int32_t(MAP_CX));
    for (int32_t row = r0; row < r1; ++row) {
        const MapVisBlock* blocks = MapVisGridRow(uint32_t(row));
        // The colours come from the raw bits of level 0, while the picture reads its levels
        // through MapVisGetLevel.
        const uint32_t* raw = MapVisRawRow(0, uint32_t(row));
        for (int32_t column = c0; column < c1; ++column) {
            const uint32_t c = uint32_t(column), r = uint32_t(row);
            const float x = world[0] + float(column) * MAP_VIS_BLOCK_UNITS;
            // World y falls as the row grows, so lo holds the larger y of the two corners.
            const float y = world[1] - float(row) * MAP_VIS_BLOCK_UNITS;
            const float lo[3] = {x, y, blocks[c].lo};
            const float hi[3] = {x + MAP_VIS_BLOCK_UNITS, y - MAP_VIS_BLOCK_UNITS, blocks[c].hi};
            // The camera test comes first, so its colour wins when the camera stands on the probe
            // block. Each block gets one box, in one list.
            if (c == camera[0] && r == camera[1])
                AddBox(marked, lo, hi, MAP_VIS_DEBUG_CAMERA);
            else if (c == PROBE_BLOCK[0] && r == PROBE_BLOCK[1])
                AddBox(marked, lo, hi, MAP_VIS_DEBUG_MARKED);
            else
                AddBox(plain, lo, hi,
                       (raw[c / 32] >> (c % 32)) & 1 ? MAP_VIS_DEBUG_SEEN : MAP_VIS_DEBUG_HIDDEN);
        }
    }
}

void MapVisDebugUpdate() {
    Map* map = MapGetCurrent();
    ASSERT(map);
    // Stays 0 without terrain; the source then has no callbacks, and DrawSamples uses height 0 and
    // black.
    uint32_t colorCount = 0;
    const uint16_t* colors =
        map->terrain ? TerrainGetTileColors(map->terrain, &colorCount) : nullptr;
    const MapVisDebugSource source = {map->terrain ? MapVisTerrainHeight : nullptr,
                                      map->terrain ? SourceTile : nullptr, map->terrain, colors,
                                      colorCount};
    DebugState& d = Debug();
    UpdateImage(d, source);
    UpdateLines(d);
}

// Adds nothing until an update has built the model. The handle still belongs to the debug state,
// so the list must not be used after MapVisDebugRelease.
void MapVisDebugDrawImage(TArray<HandleRec*>* models) {
    if (Debug().imageModel)
        models->Add(Debug().imageModel);
}

void MapVisDebugDrawLines(TArray<HandleRec*>* models) {
    if (Debug().lineModel)
        models->Add(Debug().lineModel);
}

void MapVisDebugRelease() {
    DebugState& d = Debug();
    HandleCloseIfOpen(d.imageModel);
    HandleCloseIfOpen(d.lineModel);
    for (HandleRec*& set : d.lineSets) {
        HandleCloseIfOpen(set);
        set = nullptr;
    }
    // With the handles null, the draw calls add nothing and the next update builds new models
    // instead of touching closed ones.
    d.imageModel = d.lineModel = nullptr;
    d.lines[0].Clear();
    d.lines[1].Clear();
}

// Null before the first successful image update and after a release; the caller must not close it.
HandleRec* MapVisDebugImageModel() {
    return Debug().imageModel;
}
