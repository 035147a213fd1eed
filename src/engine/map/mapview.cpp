// The received tile textures' conversion.
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnapi.h"

// Replaces the contents of out; after a failure it is empty, even if the conversion had begun
// writing.
bool MapConvertTileTexture(const uint8_t* data, uint32_t bytes, TArray<uint8_t>* out) {
    out->Clear();
    if (TerrainTileConvert(data, bytes, out))
        return true;
    out->Clear();
    return false;
}
