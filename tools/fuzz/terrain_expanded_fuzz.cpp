// libFuzzer target for expanded Terrain bodies (as read back from the archive): the import
// builds a terrain or fails cleanly; a built terrain answers its accessors everywhere.
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnint.h"
#include "fuzz_util.h"
#include "terrain_fuzz.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22))
        return 0;
    float rect[4];
    FuzzExpandedRect(data, size, rect);
    MsProgress progress(nullptr, 0);
    TerrainObject* terrain =
        TerrainImportData(rect, 8, uint32_t(size), data, u"shine\0tile\0", &progress);
    if (!terrain)
        return 0;
    TrnDims dims = TerrainGetDims(terrain);
    for (uint32_t y = 0; y <= dims.y; y += 17)
        for (uint32_t x = 0; x <= dims.x; x += 13) {
            TerrainGetHeight(terrain, x, y);
            TerrainGetTileProp(terrain, x, y);
        }
    std::vector<uint8_t> shadow(TRN_SHADOW_BYTES);
    TerrainDecodeShadow(terrain, dims.x / 32 - 1, dims.y / 32 - 1, shadow.data());
    TerrainDestroy(terrain);
    return 0;
}
