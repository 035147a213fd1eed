#include "contentworld.h"

#include <algorithm>
#include <vector>

#include "contentground.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfmt.h"
#include "hv/const/constcontent.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"

namespace {

enum Kind : unsigned { KIND_CHUNK, KIND_PARCHMENT, KIND_SATELLITE, KINDS };

constexpr uint32_t CHUNK_PIXELS = 512;    // map pixels a side of a world chunk
constexpr uint32_t SATELLITE_TEXELS = 64; // satellite texels a chunk across
constexpr unsigned TONES = 4;             // two of sea, then two of land

// Per kind: its tones (ARGB) and the checker's cell in map pixels. Parchment is pale, the
// satellite and the detail chunks darker and apart from each other, so each layer shows.
struct Look {
    uint32_t tones[TONES];
    uint32_t cell;
};
constexpr Look LOOKS[KINDS] = {
    {{0xFF2A5580, 0xFF305C88, 0xFF6B8F45, 0xFF5F7F3D}, 32},
    {{0xFF8FA3A8, 0xFF98ABAF, 0xFFD9C49A, 0xFFE2CFA8}, 256},
    {{0xFF1E3F66, 0xFF24476F, 0xFF4F7A3A, 0xFF5A8542}, 128},
};

// One grid of a world's pictures: its cells across and down.
void Grid(const ConstWorldRow& row, unsigned kind, uint32_t* cx, uint32_t* cy) {
    *cx = kind == KIND_CHUNK       ? row.chunkCX
          : kind == KIND_PARCHMENT ? row.parchmentCX
                                   : row.satelliteCX;
    *cy = kind == KIND_CHUNK       ? row.chunkCY
          : kind == KIND_PARCHMENT ? row.parchmentCY
                                   : row.satelliteCY;
}

// Texels a side: satellite pictures share the world's 64 texels a chunk among their grid.
uint32_t Side(const ConstWorldRow& row, unsigned kind) {
    return kind == KIND_SATELLITE ? row.chunkCX * SATELLITE_TEXELS / row.satelliteCX
                                  : CONTENT_WORLD_PICTURE_SIDE;
}

// The road's world, where its mission's map lies.
unsigned RoadWorld() {
    return ConstMissionGetClientData(CONTENT_GROUND_MISSION)->words[CONST_MISSION_WORD_WORLD];
}

bool Written(unsigned world, unsigned) {
    return world < CONST_WORLD_IMAGE_WORLDS && (world <= 1 || world == RoadWorld());
}

// The demo map's ground on the road's world map, a cell a map pixel centred on its mission's
// map position: its north-west corner in map pixels.
struct GroundPlace {
    bool shown;
    double x0, y0;
};

GroundPlace PlaceGround(unsigned world) {
    const uint32_t* row = ConstMissionGetClientData(CONTENT_GROUND_MISSION)->words;
    const double half = CONTENT_GROUND_CELLS / 2.0;
    return {world == RoadWorld(), row[CONST_MISSION_WORD_MAP_X] - half,
            row[CONST_MISSION_WORD_MAP_Y] - half};
}

// One block over the ground: its texels take the ground where the map lies, else the tone.
void GroundBlock(const GroundPlace& place, double x0, double y0, double scaleX, double scaleY,
                 uint32_t tone, unsigned format, uint8_t* out) {
    std::vector<uint32_t> pixels(DXT_BLOCK_PIXELS);
    for (uint32_t i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        const double mx = x0 + (i % 4 + 0.5) * scaleX, my = y0 + (i / 4 + 0.5) * scaleY;
        const uint32_t ground = ContentGroundAt(float(mx - place.x0), float(my - place.y0));
        pixels[i] = ground ? ground : tone;
    }
    const std::vector<uint8_t> block = ContentDxtBlocks(pixels, 4, 4, format);
    std::copy(block.begin(), block.end(), out);
}

// Each tone's block, encoded once: a picture is copies of these.
std::vector<uint8_t> ToneBlocks(unsigned kind, unsigned format, uint32_t* blockBytes) {
    std::vector<uint8_t> blocks;
    for (const uint32_t tone : LOOKS[kind].tones) {
        const std::vector<uint8_t> block =
            ContentDxtBlocks(std::vector<uint32_t>(DXT_BLOCK_PIXELS, tone), 4, 4, format);
        blocks.insert(blocks.end(), block.begin(), block.end());
        *blockBytes = uint32_t(block.size());
    }
    return blocks;
}

bool WritePicture(HArchive archive, unsigned world, unsigned kind, uint32_t gx, uint32_t gy) {
    const ConstWorldRow& row = *ConstWorldGetData(world);
    uint32_t cx, cy;
    Grid(row, kind, &cx, &cy);
    const uint32_t side = Side(row, kind);
    const unsigned format = kind == KIND_SATELLITE ? GR_FORMAT_DXT3 : GR_FORMAT_DXT1;
    uint32_t blockBytes = 0;
    const std::vector<uint8_t> tones = ToneBlocks(kind, format, &blockBytes);
    // Map pixels a texel, and the picture's north-west corner on the world's plane.
    const double scaleX = double(row.chunkCX) * CHUNK_PIXELS / cx / side;
    const double scaleY = double(row.chunkCY) * CHUNK_PIXELS / cy / side;
    const double x0 = double(row.chunkCX) * CHUNK_PIXELS / cx * gx;
    const double y0 = double(row.chunkCY) * CHUNK_PIXELS / cy * gy;
    const uint32_t blocksAcross = side / DXT_BLOCK_CX;
    std::vector<uint8_t> bits(size_t(blocksAcross) * blocksAcross * blockBytes);
    uint8_t* out = bits.data();
    const GroundPlace place = PlaceGround(world);
    const double groundSide = CONTENT_GROUND_CELLS;
    for (uint32_t by = 0; by < blocksAcross; ++by) {
        const double top = y0 + by * DXT_BLOCK_CY * scaleY, my = top + 2 * scaleY;
        const bool landRow = my >= row.originY && my < double(row.originY) + row.height;
        const bool groundRow =
            place.shown && top < place.y0 + groundSide && top + DXT_BLOCK_CY * scaleY > place.y0;
        for (uint32_t bx = 0; bx < blocksAcross; ++bx, out += blockBytes) {
            const double left = x0 + bx * DXT_BLOCK_CX * scaleX, mx = left + 2 * scaleX;
            const bool land = landRow && mx >= row.originX && mx < double(row.originX) + row.width;
            const uint32_t checker =
                (uint32_t(mx) / LOOKS[kind].cell + uint32_t(my) / LOOKS[kind].cell) & 1;
            const unsigned toneIndex = (land ? 2 : 0) + checker;
            if (groundRow && left < place.x0 + groundSide &&
                left + DXT_BLOCK_CX * scaleX > place.x0) {
                GroundBlock(place, left, top, scaleX, scaleY, LOOKS[kind].tones[toneIndex], format,
                            out);
                continue;
            }
            const uint8_t* tone = &tones[toneIndex * blockBytes];
            std::copy(tone, tone + blockBytes, out);
        }
    }
    const uint8_t* levels[1] = {bits.data()};
    return ContentWriteImage(archive, ConstWorldImageFileId(world, kind, gy * cx + gx), levels,
                             format, side, side);
}

} // namespace

bool ContentIsWorldPicture(uint32_t fileId) {
    for (unsigned world = 0; world < CONST_WORLD_IMAGE_WORLDS; ++world)
        for (unsigned kind = 0; kind < KINDS; ++kind) {
            uint32_t cx, cy;
            Grid(*ConstWorldGetData(world), kind, &cx, &cy);
            const uint32_t first = ConstWorldImageFileId(world, kind, 0);
            if (Written(world, kind) && fileId >= first && fileId < first + cx * cy)
                return true;
        }
    return false;
}

bool ContentWriteWorldPictures(HArchive archive, std::string* error) {
    for (unsigned world = 0; world < CONST_WORLD_IMAGE_WORLDS; ++world)
        for (unsigned kind = 0; kind < KINDS; ++kind) {
            if (!Written(world, kind))
                continue;
            uint32_t cx, cy;
            Grid(*ConstWorldGetData(world), kind, &cx, &cy);
            for (uint32_t gy = 0; gy < cy; ++gy)
                for (uint32_t gx = 0; gx < cx; ++gx)
                    if (!WritePicture(archive, world, kind, gx, gy)) {
                        *error = "cannot write world " + std::to_string(world) + "'s map picture " +
                                 std::to_string(ConstWorldImageFileId(world, kind, gy * cx + gx));
                        return false;
                    }
        }
    return true;
}
