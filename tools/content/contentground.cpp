/*
 * Paints a top-down picture of the demo map and the compass's bezel, and writes them into an
 * archive as image files. ContentGroundAt colours one cell position from the map description and
 * the heights sampled from it, which are built once and then shared. ContentWriteCompass samples
 * it at each cell centre and sends the result through the DXT path, while the bezel images,
 * computed from distance and angle alone, go through the TGA path. Both paths end in
 * ContentWriteImage, which encodes the single level and stores it under its file id.
 */
#include "contentground.h"

#include <algorithm>
#include <cmath>

#include "base/rtl/array.h"
#include "base/rtl/bytes.h"
#include "contentgen.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "hv/const/constmission.h"
#include "mapgen.h"
#include "mapgendemo.h"

namespace {

constexpr float CELL = 96;    // world units a map pixel
constexpr float LIGHT = 1.5f; // shade per unit of rise towards the light
constexpr float SHADE_MIN = 0.55f, SHADE_MAX = 1.35f;
constexpr uint32_t WATER = 0xFF2F5F9A, DEEP_WATER = 0xFF1E4274;
constexpr uint32_t HUT = 0xFF5A3A24;
// Zone tints by definition: the meadow's lush grass, the scree's stone.
constexpr uint32_t MEADOW = 0xFF6AAA48, SCREE = 0xFF9A968C;
constexpr float ZONE_TINT = 0.4f;

// The heights are sampled from this same description, row by row from the north-west, so the two
// must be replaced together.
struct Ground {
    mapgen::Description desc;
    std::vector<int32_t> heights; // z, up negative, a sample a cell
};

// Built on the first call and constant afterwards, so a picture samples the terrain once and not
// for each pixel.
const Ground& TheGround() {
    static const Ground s_ground = [] {
        Ground g;
        g.desc = mapgen::DemoMap(mapgen::DemoFileIds(CONTENT_MAP_TILES[0]));
        g.heights = mapgen::TerrainHeights(g.desc, CONTENT_GROUND_CELLS, CONTENT_GROUND_CELLS);
        return g;
    }();
    return s_ground;
}

// Altitude (up positive) at a cell position, between the samples.
float Altitude(const Ground& g, float x, float y) {
    // Clamping lets callers ask one cell beyond the edge, as the shading does, and get the border
    // sample's height.
    const float last = float(CONTENT_GROUND_CELLS - 1);
    x = std::clamp(x, 0.0f, last);
    y = std::clamp(y, 0.0f, last);
    const uint32_t x0 = uint32_t(x), y0 = uint32_t(y);
    const uint32_t x1 = std::min(x0 + 1, CONTENT_GROUND_CELLS - 1);
    const uint32_t y1 = std::min(y0 + 1, CONTENT_GROUND_CELLS - 1);
    const float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](uint32_t sx, uint32_t sy) {
        return -float(g.heights[size_t(sy) * CONTENT_GROUND_CELLS + sx]);
    };
    // Blend along x on the two rows first, then between the rows. With corner heights 0 and 10
    // above, 20 and 30 below, and both fractions 0.5, the rows give 5 and 25 and the result is 15.
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
    return top + (bottom - top) * fy;
}

// Even-odd test: each edge crossed by a ray running towards greater x flips the answer. The first
// condition also keeps horizontal edges away from the division, and an empty polygon never enters
// the loop, so it holds nothing.
bool Inside(const std::vector<std::pair<float, float>>& polygon, float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const auto [xi, yi] = polygon[i];
        const auto [xj, yj] = polygon[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// The result is opaque whatever the inputs' alpha. Nothing is clamped here, so t must lie in 0 to
// 1 or a channel could spill into its neighbour. Halfway from WATER to DEEP_WATER, red goes from
// 47 to 30, giving 38.5, rounded to 39.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0xFF000000u;
    for (unsigned shift : {0u, 8u, 16u}) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// Alpha is kept. The clamp matters because the factor may exceed 1: a channel of 200 at 1.35 would
// be 270 and becomes 255.
uint32_t Scale(uint32_t colour, float factor) {
    uint32_t out = colour & 0xFF000000u;
    for (unsigned shift : {0u, 8u, 16u}) {
        const float c = float((colour >> shift) & 0xFF) * factor;
        out |= uint32_t(std::clamp(std::lround(c), 0L, 255L)) << shift;
    }
    return out;
}

// Regions are half-open and a later one overrides an earlier one. A cell in no region takes tile
// 0, a tile without a type entry takes type 0, and the modulo keeps the colour index in range.
uint32_t TileColour(const mapgen::Description& desc, uint32_t sx, uint32_t sy) {
    uint8_t tile = 0;
    for (const mapgen::Region& region : desc.tileRegions)
        if (sx >= region.x0 && sx < region.x1 && sy >= region.y0 && sy < region.y1)
            tile = region.value;
    const uint8_t type = tile < desc.tileTypes.size() ? desc.tileTypes[tile] : 0;
    return mapgen::DEMO_TILE_COLORS[type % std::size(mapgen::DEMO_TILE_COLORS)];
}

// The bezel's geometry in texels from its centre: the minimap's disc (0.40625 of the side) is
// clear, the ring lies around it and the corners beyond stay clear for the world behind.
constexpr float BEZEL_DISC = 0.40625f * CONTENT_COMPASS_BEZEL_SIDE;
constexpr float BEZEL_RIM = 0.49f * CONTENT_COMPASS_BEZEL_SIDE;
constexpr float BEZEL_EDGE = 2; // texels of the ring's lit inner and dark outer edges
constexpr uint32_t RING = 0xFF4E4634, RING_LIT = 0xFFB8A070, RING_DARK = 0xFF221C12;
constexpr uint32_t ROSE_TICK = 0xFFE8E0C8;
constexpr uint32_t GLASS_NEUTRAL = 0xFF808080; // twice this times the disc leaves it as it is
constexpr float PI = 3.14159265f;

// The glass fills the whole square, so it is answered before the radius test that clears
// everything off the ring. A result of 0 is a fully clear texel.
uint32_t BezelPixel(uint32_t fileId, float dx, float dy) {
    if (fileId == CONTENT_COMPASS_GLASS)
        return GLASS_NEUTRAL;
    const float r = std::hypot(dx, dy);
    if (r < BEZEL_DISC || r >= BEZEL_RIM)
        return 0;
    if (fileId == CONTENT_COMPASS_RING)
        return r < BEZEL_DISC + BEZEL_EDGE   ? RING_LIT
               : r >= BEZEL_RIM - BEZEL_EDGE ? RING_DARK
                                             : RING;
    // The rose: north a wedge pointing in from the rim, the other three a tick each; rows run
    // down, so north is towards the first row.
    const float angle = std::atan2(dx, -dy); // 0 north, clockwise
    // Runs from 0 at the disc to 1 at the rim. The wedge's half-angle grows with it, from nothing
    // at the disc through 0.11 radians halfway to 0.22 at the rim, which makes it point inwards.
    const float band = (r - BEZEL_DISC) / (BEZEL_RIM - BEZEL_DISC);
    if (std::fabs(angle) < 0.22f * band)
        return CONTENT_COMPASS_NORTH;
    for (int quarter = 1; quarter < 4; ++quarter) {
        float off = std::fabs(angle - float(quarter) * PI / 2);
        // atan2 gives west as -PI/2 while quarter 3 stands at 3 PI/2. The raw difference is 2 PI,
        // and taking the shorter way round brings it to 0. South needs the same, as it lies where
        // the angle jumps from PI to -PI.
        off = std::min(off, 2 * PI - off);
        if (off < 0.04f && band > 0.3f)
            return ROSE_TICK;
    }
    return 0;
}

bool WriteDxt(HArchive archive, uint32_t id, const std::vector<uint32_t>& pixels, uint32_t width,
              uint32_t height, unsigned format) {
    const std::vector<uint8_t> blocks = ContentDxtBlocks(pixels, width, height, format);
    const uint8_t* levels[1] = {blocks.data()};
    return ContentWriteImage(archive, id, levels, format, width, height);
}

bool WriteTga(HArchive archive, uint32_t id, const std::vector<uint32_t>& pixels, uint32_t side) {
    std::vector<uint8_t> bits(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        StoreU32(&bits[4 * i], pixels[i]); // B, G, R, A in memory
    const uint8_t* levels[1] = {bits.data()};
    return ContentWriteImage(archive, id, levels, GR_FORMAT_ARGB8888, side, side);
}

} // namespace

uint32_t ContentGroundAt(float cellX, float cellY) {
    const float side = float(CONTENT_GROUND_CELLS);
    // Written as a negated range so that NaN is refused too. Past this point the casts to unsigned
    // cell indices are sound.
    if (!(cellX >= 0 && cellY >= 0 && cellX < side && cellY < side))
        return 0;
    const Ground& g = TheGround();
    const float altitude = Altitude(g, cellX, cellY);
    if (altitude < mapgen::DEMO_WATER_LEVEL) {
        // 0 at the water's surface and 1 at the lake floor's level; the clamp holds ground lower
        // than that within the range Mix needs.
        const float depth = (mapgen::DEMO_WATER_LEVEL - altitude) /
                            (mapgen::DEMO_WATER_LEVEL - mapgen::DEMO_LAKE_FLOOR);
        return Mix(WATER, DEEP_WATER, std::clamp(depth, 0.0f, 1.0f));
    }
    // World units, x east and y north, about the map's centre.
    const float x = (cellX - side / 2) * CELL, y = (side / 2 - cellY) * CELL;
    // Comes after the water test, so water hides a hut standing in it. A hut is a flat square
    // aligned to the axes, with neither zone tint nor shading.
    for (const mapgen::StoredProp& hut : g.desc.props.props)
        if (std::fabs(x - hut.position[0]) < mapgen::DEMO_HUT_HALF &&
            std::fabs(y - hut.position[1]) < mapgen::DEMO_HUT_HALF)
            return HUT;
    uint32_t colour = TileColour(g.desc, uint32_t(cellX), uint32_t(cellY));
    for (const mapgen::ZoneDesc& zone : g.desc.zones.zones)
        if (Inside(zone.outline, x, y))
            colour = Mix(colour, zone.defId == 2 ? SCREE : MEADOW, ZONE_TINT);
    // Lit from the north-west: ground rising to the south-east faces the light.
    const float rise = (Altitude(g, cellX + 1, cellY) - Altitude(g, cellX - 1, cellY) +
                        Altitude(g, cellX, cellY + 1) - Altitude(g, cellX, cellY - 1)) /
                       (2 * CELL);
    // The limits take hold at a rise of -0.3 and about 0.23, so steep slopes keep some colour.
    return Scale(colour, std::clamp(1 + LIGHT * rise, SHADE_MIN, SHADE_MAX));
}

std::vector<uint8_t> ContentDxtBlocks(const std::vector<uint32_t>& pixels, uint32_t width,
                                      uint32_t height, unsigned format) {
    const unsigned alpha = format == GR_FORMAT_DXT3 ? DXT_ALPHA_EXPLICIT : DXT_ALPHA_NONE;
    std::vector<uint8_t> blocks;
    // Whole blocks only, left to right and top to bottom: texels beyond the last full block are
    // left out, so the sides should be multiples of the block's.
    for (uint32_t by = 0; by < height / DXT_BLOCK_CY; ++by)
        for (uint32_t bx = 0; bx < width / DXT_BLOCK_CX; ++bx) {
            uint32_t block[DXT_BLOCK_PIXELS];
            for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i)
                block[i] =
                    pixels[size_t(by * DXT_BLOCK_CY + i / 4) * width + bx * DXT_BLOCK_CX + i % 4];
            uint32_t words[4];
            unsigned count = 0;
            // The encoder reports how many words it filled, so the same loop serves the shorter
            // and longer block formats.
            ImgDxtEncodeBlock(words, &count, block, alpha, DXT_COLOR_PLAIN);
            for (unsigned w = 0; w < count; ++w) {
                uint8_t bytes[4];
                StoreU32(bytes, words[w]);
                blocks.insert(blocks.end(), bytes, bytes + 4);
            }
        }
    return blocks;
}

bool ContentWriteImage(HArchive archive, uint32_t id, const uint8_t* const* levels, unsigned format,
                       uint32_t width, uint32_t height) {
    TArray<uint8_t> file;
    const bool encoded =
        format == GR_FORMAT_ARGB8888
            ? ImgTgaWrite(levels, nullptr, format, Coord2u{width, height}, 1, &file)
            : ImgDdsWrite(levels, nullptr, format, Coord2u{width, height}, 1, &file);
    // Encoding is finished before the archive entry is opened, so a failed encode leaves the entry
    // untouched.
    if (!encoded)
        return false;
    HFile out = FileOpenIdStream(archive, id, 0, FILE_OPEN_WRITE, nullptr);
    if (!out)
        return false;
    FileWrite(out, file.Ptr(), file.Count());
    HandleClose(out);
    return true;
}

std::vector<uint32_t> ContentCompassBezelPixels(uint32_t fileId) {
    constexpr uint32_t SIDE = CONTENT_COMPASS_BEZEL_SIDE;
    std::vector<uint32_t> pixels(size_t(SIDE) * SIDE);
    for (uint32_t y = 0; y < SIDE; ++y)
        for (uint32_t x = 0; x < SIDE; ++x)
            pixels[size_t(y) * SIDE + x] =
                BezelPixel(fileId, float(x) + 0.5f - SIDE / 2.0f, float(y) + 0.5f - SIDE / 2.0f);
    return pixels;
}

// Stops at the first image that fails and names its id in error, which is left alone on success.
// Images already written are not taken back.
bool ContentWriteCompass(HArchive archive, std::string* error) {
    // A texel a cell: the compass repeats the picture from the map's north-west cell, so the
    // ground lies under the player where the map puts it.
    constexpr uint32_t SIDE = CONTENT_GROUND_CELLS;
    std::vector<uint32_t> ground(size_t(SIDE) * SIDE);
    // Half a cell is added to sample cell centres; the last one, SIDE - 0.5, is still inside the
    // range ContentGroundAt accepts.
    for (uint32_t y = 0; y < SIDE; ++y)
        for (uint32_t x = 0; x < SIDE; ++x)
            ground[size_t(y) * SIDE + x] = ContentGroundAt(float(x) + 0.5f, float(y) + 0.5f);
    // The road's mission has it as its whole-map image too, which the map window shows.
    const uint32_t image =
        ConstMissionGetClientData(CONTENT_GROUND_MISSION)->words[CONST_MISSION_WORD_IMAGE_FILE];
    for (uint32_t id : {CONTENT_COMPASS_FALLBACK, image})
        if (!WriteDxt(archive, id, ground, SIDE, SIDE, GR_FORMAT_DXT1)) {
            *error = "cannot write the picture of the ground " + std::to_string(id);
            return false;
        }
    // These go out as TGA because their clear texels need the alpha that the DXT1 path encodes
    // without.
    for (uint32_t id : {CONTENT_COMPASS_RING, CONTENT_COMPASS_ROSE, CONTENT_COMPASS_GLASS})
        if (!WriteTga(archive, id, ContentCompassBezelPixels(id), CONTENT_COMPASS_BEZEL_SIDE)) {
            *error = "cannot write the compass's bezel " + std::to_string(id);
            return false;
        }
    return true;
}
