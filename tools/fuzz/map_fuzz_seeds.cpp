// Writes the seeds of the map and terrain fuzz targets from the map builder: stored maps,
// stored and expanded Terrain bodies, height streams, shadow bytes and tile textures.
// Usage: map_fuzz_seeds <corpus root>
#include "engine/gr/img/imgapi.h"
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/terrain/trntile.h"
#include "fuzz_util.h"
#include "mapgen.h"
#include "terrain_fuzz.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string root = argv[1];
    struct Variant {
        const char* name;
        uint32_t chunksX, chunksY;
        mapgen::TerrainKind kind;
        bool records;
    } variants[] = {
        {"flat", 1, 1, mapgen::TerrainKind::Flat, false},
        {"ramp", 2, 1, mapgen::TerrainKind::Ramp, true},
        {"hills", 2, 2, mapgen::TerrainKind::Hills, true},
    };
    // Results are gathered with &=, which does not short-circuit: after a failure the remaining
    // seeds are still attempted, and the exit code is 1 if any step failed.
    bool ok = true;
    for (const Variant& v : variants) {
        mapgen::Description desc;
        desc.chunksX = v.chunksX;
        desc.chunksY = v.chunksY;
        desc.terrain = v.kind;
        desc.slope = 3;
        desc.tileRecords = v.records;
        desc.shadowRegions = {{2, 2, 9, 5, 1}};
        desc.tileTypes = {0, 1, 2};
        desc.tileProps = {0, 9, 100};
        desc.shine = v.records;
        mapgen::Output out;
        ok &= mapgen::Build(desc, &out);
        ok &= FuzzSeedWrite(root, "map_container", v.name, out.container.data(),
                            out.container.size(), -1);
        ok &= FuzzSeedWrite(root, "terrain_stored", v.name, out.terrainBody.data(),
                            out.terrainBody.size(), -1);
        float rect[4];
        // The expansion needs the map's rectangle as well as the stored body, so it is derived
        // from the dimensions the builder reported for this variant.
        FuzzTerrainRect(out.dimsX, out.dimsY, rect);
        MsProgress progress(nullptr, 0);
        TArray<uint8_t> expanded;
        ok &= TerrainBloat(rect, uint32_t(out.terrainBody.size()), out.terrainBody.data(),
                           &progress, &expanded);
        ok &= FuzzSeedWrite(root, "terrain_expanded", v.name, expanded.Ptr(), expanded.Count(), -1);
        std::vector<int32_t> heights = mapgen::TerrainHeights(desc, out.dimsX, out.dimsY);
        std::vector<float> decoded;
        mapgen::Bytes stream = mapgen::EncodeHeights(heights, out.dimsX, out.dimsY, &decoded);
        // The chunk counts less one are packed with x in the low two bits and y above them: 1x1
        // gives 0, 2x1 gives 1 and 2x2 gives 1 | 4 = 5. A count above 4 in x would spill into the
        // y bits.
        int selector = int((v.chunksX - 1) | (v.chunksY - 1) << 2);
        ok &= FuzzSeedWrite(root, "height_stream", v.name, stream.data(), stream.size(), selector);
    }
    // 272 rows of 34 bytes; 34 bytes hold 272 bits, so the bitmap is square at one bit per cell.
    std::vector<uint8_t> bitmap(272 * 34, 0);
    // Fills bytes 4 to 19 of rows 20 to 89. The value changes along a row, wrapping at 256 (x = 4
    // gives 148, x = 7 gives 259 - 256 = 3), but is the same in each of those rows, with blank
    // margins around the patch.
    for (uint32_t y = 20; y < 90; ++y)
        for (uint32_t x = 4; x < 20; ++x)
            bitmap[y * 34 + x] = uint8_t(x * 37);
    mapgen::Bytes runs = mapgen::EncodeShadowRows(bitmap, 272, 34, 272);
    ok &= FuzzSeedWrite(root, "shadow", "patches", runs.data(), runs.size(), -1);
    // The other extreme for the row encoder: no bit set anywhere.
    std::vector<uint8_t> empty(272 * 34, 0);
    mapgen::Bytes none = mapgen::EncodeShadowRows(empty, 272, 34, 272);
    ok &= FuzzSeedWrite(root, "shadow", "empty", none.data(), none.size(), -1);
    // Tile textures: byte 0 even reads the expanded form, odd converts the plain file.
    ImgStartup();
    mapgen::Bytes plain = mapgen::TileTexture(0xFF4A7A2C);
    TArray<uint8_t> expanded;
    // The expanded seed is made from the plain one, so both describe the same single-colour source
    // texture.
    ok &= TerrainTileConvert(plain.data(), uint32_t(plain.size()), &expanded);
    ok &= FuzzSeedWrite(root, "tile_texture", "plain", plain.data(), plain.size(), 1);
    ok &= FuzzSeedWrite(root, "tile_texture", "expanded", expanded.Ptr(), expanded.Count(), 0);
    return ok ? 0 : 1;
}
