// libFuzzer target for stored Terrain bodies: the expansion must fail cleanly or give a body
// that the import builds a terrain from (the expansion writes only what the import reads).
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnint.h"
#include "fuzz_util.h"
#include "terrain_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    float rect[4];
    FuzzStoredRect(data, size, rect);
    // Keep each run small: the dims decide how much is decoded.
    if ((rect[2] - rect[0]) * (rect[3] - rect[1]) > 512.0f * 96 * 512 * 96)
        return 0;
    MsProgress progress(nullptr, 0);
    TArray<uint8_t> expanded;
    if (!TerrainBloat(rect, uint32_t(size), data, &progress, &expanded))
        return 0;
    TerrainObject* terrain =
        TerrainImportData(rect, 0, expanded.Count(), expanded.Ptr(), u"", &progress);
    if (!terrain)
        FuzzFail("terrain_stored_fuzz", "an expanded body did not import");
    TerrainDestroy(terrain);
    if (progress.Depth() != 1)
        FuzzFail("terrain_stored_fuzz", "the progress stack was left unbalanced");
    return 0;
}
