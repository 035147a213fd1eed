// libFuzzer target for the map window's mission image: the input is the image file, read as
// the window reads it; a DXT1 picture is cut into its 256-pixel tiles. Whatever the file's
// size, the tiles stay within the picture's blocks, cover it, and an outsized picture gives
// none.
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgapi.h"
#include "fuzz_util.h"
#include "hv/ui/game/map/gmmapwindowint.h"

namespace {

constexpr char TARGET[] = "map_image_fuzz";
constexpr uint32_t TILES_MAX = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_started = [] {
        ImgStartup();
        return true;
    }();
    (void)s_started;
    uint8_t** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    if (!GrImageRead(uint32_t(size), data, &bits, nullptr, &format, &dims, &levels))
        return 0;
    if (format == GR_FORMAT_DXT1) {
        const std::vector<MapImageTile> tiles = MapImageCutTiles(bits[0], dims.x, dims.y);
        const uint32_t across = (dims.x + MAP_IMAGE_TILE - 1) / MAP_IMAGE_TILE;
        const uint32_t down = (dims.y + MAP_IMAGE_TILE - 1) / MAP_IMAGE_TILE;
        const bool fits = across && down && across <= TILES_MAX && down <= TILES_MAX;
        if (tiles.size() != (fits ? size_t(across) * down : 0))
            FuzzFail(TARGET, "the tiles do not cover the picture");
        for (const MapImageTile& tile : tiles)
            if (tile.blocks.size() != size_t(MAP_IMAGE_TILE / 4) * (MAP_IMAGE_TILE / 4) * 8)
                FuzzFail(TARGET, "a tile of the wrong size");
    }
    GrImageFree(bits);
    return 0;
}
