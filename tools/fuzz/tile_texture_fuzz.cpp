// libFuzzer target for terrain tile texture files: input byte 0 chooses the expanded-form
// read (even) or the conversion of a plain file (odd). A read either refuses the file or
// leaves both images whole; whatever the conversion accepts, the read must load again.
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/terrain/trntile.h"
#include "fuzz_util.h"

#include <cstdint>
#include <vector>

namespace {

// Touches the last block of each image so a short allocation shows.
void CheckTile(const TerrainTileTexture& tile) {
    if (!tile.loRes || !tile.hiRes)
        FuzzFail("tile_texture_fuzz", "a loaded tile without its images");
    volatile uint8_t sink = tile.loRes[3][16 * 16 - 1];
    sink = tile.hiRes[8][15];
    (void)sink;
}

void Release(TerrainTileTexture* tile) {
    GrImageFree(tile->loRes);
    GrImageFree(tile->hiRes);
    tile->loRes = tile->hiRes = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ImgStartup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1 || size > (1u << 22))
        return 0;
    const std::vector<uint8_t> data(input + 1, input + size);
    const uint8_t* bytes = data.empty() ? nullptr : data.data();
    TerrainTileTexture tile;
    if (!(input[0] & 1)) {
        if (bytes && TerrainTileReadExpanded(&tile, bytes, uint32_t(data.size())))
            CheckTile(tile);
        Release(&tile);
        return 0;
    }
    TArray<uint8_t> converted;
    if (!bytes || !TerrainTileConvert(bytes, uint32_t(data.size()), &converted))
        return 0;
    if (!TerrainTileReadExpanded(&tile, converted.Ptr(), converted.Count()))
        FuzzFail("tile_texture_fuzz", "a converted file does not load");
    CheckTile(tile);
    Release(&tile);
    return 0;
}
