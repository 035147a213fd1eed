#include "contentworld.h"

#include <algorithm>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/bytes.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"
#include "hv/const/constcontent.h"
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

// World 0 keeps the tables' art for its 512 chunks: the view bears pictures of any size.
bool Written(unsigned world, unsigned kind) {
    return world < CONTENT_WORLD_PICTURE_WORLDS && (world == 1 || kind != KIND_CHUNK);
}

// Each tone's block, encoded once: a picture is copies of these.
std::vector<uint8_t> ToneBlocks(unsigned kind, unsigned format, uint32_t* blockBytes) {
    std::vector<uint8_t> blocks;
    for (const uint32_t tone : LOOKS[kind].tones) {
        uint32_t pixels[DXT_BLOCK_PIXELS];
        for (uint32_t& p : pixels)
            p = tone;
        uint32_t words[4];
        unsigned count = 0;
        ImgDxtEncodeBlock(words, &count, pixels,
                          format == GR_FORMAT_DXT3 ? DXT_ALPHA_EXPLICIT : DXT_ALPHA_NONE,
                          DXT_COLOR_PLAIN);
        for (unsigned w = 0; w < count; ++w) {
            uint8_t bytes[4];
            StoreU32(bytes, words[w]);
            blocks.insert(blocks.end(), bytes, bytes + 4);
        }
        *blockBytes = count * 4;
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
    for (uint32_t by = 0; by < blocksAcross; ++by) {
        const double my = y0 + (by * DXT_BLOCK_CY + 2) * scaleY;
        const bool landRow = my >= row.originY && my < double(row.originY) + row.height;
        for (uint32_t bx = 0; bx < blocksAcross; ++bx, out += blockBytes) {
            const double mx = x0 + (bx * DXT_BLOCK_CX + 2) * scaleX;
            const bool land = landRow && mx >= row.originX && mx < double(row.originX) + row.width;
            const uint32_t checker =
                (uint32_t(mx) / LOOKS[kind].cell + uint32_t(my) / LOOKS[kind].cell) & 1;
            const uint8_t* tone = &tones[((land ? 2 : 0) + checker) * blockBytes];
            std::copy(tone, tone + blockBytes, out);
        }
    }
    const uint8_t* levels[1] = {bits.data()};
    TArray<uint8_t> file;
    if (!ImgDdsWrite(levels, nullptr, format, Coord2u{side, side}, 1, &file))
        return false;
    HFile stream = FileOpenIdStream(archive, ConstWorldImageFileId(world, kind, gy * cx + gx), 0,
                                    FILE_OPEN_WRITE, nullptr);
    if (!stream)
        return false;
    FileWrite(stream, file.Ptr(), file.Count());
    HandleClose(stream);
    return true;
}

} // namespace

bool ContentIsWorldPicture(uint32_t fileId) {
    for (unsigned world = 0; world < CONTENT_WORLD_PICTURE_WORLDS; ++world)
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
    for (unsigned world = 0; world < CONTENT_WORLD_PICTURE_WORLDS; ++world)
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
