// The compass's minimap: a 128 x 128 DXT1 texture used as a wrap-around window onto the
// pre-drawn minimap images (one texel per 96 x 96 world-unit cell), refilled only in the strips
// that come into range as the centre moves in 32-cell steps, and shown on a disc turned with the
// up vector. The images are the current map's whole-map image or the world map's 512 x 512
// chunk images; a missing, unplaced or malformed image shows the repeating fallback image.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/rtl/handle.h"
#include "hv/ui/game/compass/compassint.h"

constexpr uint32_t COMPASS_MAP_TEXELS = 128;    // the window texture's side
constexpr uint32_t COMPASS_MAP_STEP = 32;       // the window moves in steps of this many cells
constexpr uint32_t COMPASS_MAP_BLOCK_BYTES = 8; // a DXT1 block: 4 x 4 texels
constexpr uint32_t COMPASS_MAP_CHUNK = 512;     // texels of a world-map chunk image's side
constexpr uint32_t COMPASS_MAP_CACHE = 4;       // chunk images held at most

// An image as DXT1 blocks, row after row; width and height multiples of 4 (empty: none).
struct CompassDxt {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> blocks;
    const uint8_t* Block(uint32_t bx, uint32_t by) const {
        return blocks.data() + (size_t(by) * (width / 4) + bx) * COMPASS_MAP_BLOCK_BYTES;
    }
};

// A rectangle of cells {x0, y0, x1, y1}, x rightward from the map's left edge, y downward
// from its top edge; x1 and y1 exclusive.
struct CompassCells {
    int32_t x0, y0, x1, y1;
    bool operator==(const CompassCells&) const = default;
};

// Where the window's pictures come from.
struct CompassMapSource {
    int32_t mapWidth = 0, mapHeight = 0; // cells
    float mapRect[4] = {};               // world {x0, y0, x1, y1}
    bool placed = false;                 // the map has a place in the world map
    int32_t originX = 0, originY = 0;    // world-map cell of the map's cell (0, 0)
    // The whole-map image (null: the map has none) and a world-map chunk's image; false: none.
    std::function<bool(CompassDxt*)> wholeMap;
    std::function<bool(uint32_t chunkX, uint32_t chunkY, CompassDxt*)> chunk;
    CompassDxt fallback; // sides powers of two; a transparent block when the file is unusable
};

// clang-format off
CompassCells CompassMapNeededWindow(const float mapRect[4], CompassVec centre);
// An archive image as DXT1 (converted when stored otherwise); false when it does not load.
bool         CompassLoadDxt(const char16_t* path, CompassDxt* image);
CompassDxt   CompassLoadFallback(uint32_t fileId);  // the transparent block when unusable
// clang-format on

// The window texture and its refills, apart from the device.
class CompassMapWindow {
public:
    explicit CompassMapWindow(CompassMapSource source);

    bool Update(CompassVec centre); // true when the window moved and the texture changed
    const std::vector<uint8_t>& Texels() const { return m_texels; }
    const uint8_t* TexelBlock(int32_t x, int32_t y) const; // the block of cell (x, y)
    CompassCells Window() const { return m_window; }
    uint32_t Counter() const { return m_counter; }
    uint32_t ChunkLoads() const { return m_chunkLoads; }
    bool WholeMapLoaded() const { return m_wholeLoaded; }
    const float* MapRect() const { return m_source.mapRect; }

private:
    void Fill(const CompassCells& r);
    void FillFallback(const CompassCells& r);
    void FillWhole(const CompassCells& r);
    void FillChunks(const CompassCells& c);
    const CompassDxt* Chunk(int32_t chunkX, int32_t chunkY);
    uint8_t* Dest(int32_t x, int32_t y);

    struct CacheEntry {
        int32_t x = -1, y = -1;
        CompassDxt image;
        uint32_t stamp = 0;
    };
    CompassMapSource m_source;
    std::vector<uint8_t> m_texels;
    CompassCells m_window = {0, 0, 0, 0};
    uint32_t m_counter = 0;
    uint32_t m_chunkLoads = 0;
    CacheEntry m_cache[COMPASS_MAP_CACHE];
    uint32_t m_lastChunk = 0; // the entry found or filled last
    CompassDxt m_whole;
    bool m_wholeTried = false, m_wholeLoaded = false;
};

class CompassMap {
public:
    explicit CompassMap(const CompassRect& rect);
    ~CompassMap();
    CompassMap(const CompassMap&) = delete;
    CompassMap& operator=(const CompassMap&) = delete;

    void SetRect(const CompassRect& rect);
    void AddModels(uint32_t frame) const; // the disc on layer 4
    void Update(CompassVec centre, CompassVec up);
    const CompassMapWindow* Window() const { return m_window.get(); }

private:
    void Place();

    CompassRect m_rect;
    HandleRec* m_disc = nullptr;
    HandleRec* m_texture = nullptr;
    std::unique_ptr<CompassMapWindow> m_window;
};
