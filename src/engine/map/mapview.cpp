// The line test until the queries are built (the map has nothing to hit), and the received
// tile textures' conversion.
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnapi.h"

bool MapLineTest(const MapPoint*, const MapPoint*, uint32_t, float*, float*) {
    return false;
}

bool MapConvertTileTexture(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* out) {
    out->Clear();
    if (TerrainTileConvert(data, bytes, out))
        return true;
    out->Clear();
    return false;
}
