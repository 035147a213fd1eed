/*
 * Checks conversion, reading, substitution and loading by name against tile files built in memory.
 * HiResFile encodes a plain image with known quadrant colours, Convert runs it through
 * TerrainTileConvert, and Expanded joins separate parts into an expanded file that may break the
 * rules. Small helpers read alpha and endpoints straight from the DXT3 levels, while
 * ExpectedColour works out the average colour separately for comparison. The last test drives
 * TerrainTexSetTiles with an archive and a log queue, which shows what was converted and what was
 * written back.
 */
#include "engine/map/terrain/trntile.h"

#include "base/file/exefiletest.h"
#include "base/rtl/bytes.h"
#include "base/rtl/logtest.h"
#include "base/services/riff.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgapi.h"
#include "engine/map/terrain/trnblend.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace trntile_test {

namespace {

// The fields are not masked: red and blue go up to 31 and green to 63, and a larger value would
// spill into its neighbour.
uint16_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t(r << 11 | g << 5 | b);
}

// A 256 x 256 DXT3 file of one level: quadrant q in colour[q], opaque, except the bottom half
// of quadrant 0, which is transparent.
std::vector<uint8_t> HiResFile(const uint16_t colour[4], const char16_t* name = u"t.dds",
                               uint32_t side = 256) {
    uint8_t** image = GrImageAlloc(GR_FORMAT_DXT3, {side, side}, 1, nullptr);
    uint32_t blocks = side / 4;
    for (uint32_t by = 0; by < blocks; ++by)
        for (uint32_t bx = 0; bx < blocks; ++bx) {
            uint8_t* b = image[0] + (by * blocks + bx) * 16;
            // Each comparison counts as 0 or 1, so with 64 blocks a side, bx = 40, by = 10 is in
            // quadrant 1 and bx = 10, by = 40 in quadrant 2. In quadrant 0, block rows 16 to 31
            // are the clear half.
            uint32_t q = (bx >= blocks / 2) + 2 * (by >= blocks / 2);
            bool clear = q == 0 && by >= blocks / 4;
            for (int i = 0; i < 8; ++i)
                b[i] = clear ? 0 : 0xFF;
            // Equal endpoints and index 0 make the block one flat colour, so a block sampled
            // inside a quadrant can be matched to that quadrant.
            StoreU16(b + 8, colour[q]);
            StoreU16(b + 10, colour[q]);
            StoreU32(b + 12, 0);
        }
    TArray<uint8_t> bytes;
    EXPECT_TRUE(GrImageWrite(&bytes, name, image, nullptr, GR_FORMAT_DXT3, {side, side}, 1));
    GrImageFree(image);
    return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

std::vector<uint8_t> Convert(const std::vector<uint8_t>& file) {
    TArray<uint8_t> out;
    EXPECT_TRUE(TerrainTileConvert(file.data(), uint32_t(file.size()), &out));
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// An expanded file assembled by hand from its parts.
std::vector<uint8_t> Expanded(const std::vector<uint8_t>& hi, const std::vector<uint8_t>* lo,
                              const std::vector<uint8_t>* colour) {
    std::vector<uint8_t> out = hi;
    HRiff riff = RiffCreate(TILE_RIFF_TYPE);
    const std::vector<uint8_t>* chunks[2] = {lo, colour};
    // Ids 1 and 2 are the shape and colour chunks. A null part leaves its chunk out, and the
    // others go in as given, so a test can store a shape image of the wrong size.
    for (uint32_t id = 1; id <= 2; ++id)
        if (chunks[id - 1]) {
            TArray<uint8_t>* data = RiffChunkBeginWrite(riff, id);
            data->Append(chunks[id - 1]->data(), uint32_t(chunks[id - 1]->size()));
            RiffChunkEndWrite(riff, id);
        }
    TArray<uint8_t> saved;
    RiffSave(riff, &saved);
    HandleClose(riff);
    out.insert(out.end(), saved.Ptr(), saved.Ptr() + saved.Count());
    uint8_t footer[12];
    StoreU32(footer, uint32_t(hi.size()));
    StoreU32(footer + 4, 0);
    StoreU32(footer + 8, TILE_FOOTER_MAGIC);
    out.insert(out.end(), footer, footer + 12);
    return out;
}

// The 4-bit alpha of texel 0 and the colour0 of block `index` of a level.
uint32_t Alpha(const uint8_t* level, uint32_t index) {
    return level[index * 16] & 15;
}
uint16_t Colour(const uint8_t* level, uint32_t index) {
    return LoadU16(level + index * 16 + 8);
}
// Which of four colours a block's first endpoint is nearest to (the encoder may move it a step).
uint32_t Nearest(const uint8_t* level, uint32_t index, const uint16_t colours[4]) {
    uint16_t c = Colour(level, index);
    uint32_t best = 0, bestDistance = ~0u;
    for (uint32_t q = 0; q < 4; ++q) {
        // The fields are promoted to int, so the differences can be negative before they are
        // squared. They count 5-6-5 steps without weights, and on a tie the lower index stays.
        int d[3] = {(c >> 11) - (colours[q] >> 11), (c >> 5 & 63) - (colours[q] >> 5 & 63),
                    (c & 31) - (colours[q] & 31)};
        uint32_t distance = uint32_t(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (distance < bestDistance)
            best = q, bestDistance = distance;
    }
    return best;
}

// Texel 0 of the image's 1 x 1 level: 5-6-5 to 8-8-8 by bit replication, the palette in
// four-colour mode, and back with rounding.
uint16_t ExpectedColour(const std::vector<uint8_t>& file) {
    uint8_t** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    EXPECT_TRUE(
        GrImageRead(uint32_t(file.size()), file.data(), &bits, nullptr, &format, &dims, &levels));
    // Level 8 of a 256-texel image is 1 x 1 and so a single block. An expanded file can be read
    // here too, since its image comes first.
    const uint8_t* block = bits[8];
    uint32_t c[2] = {LoadU16(block + 8), LoadU16(block + 10)}, index = block[12] & 3;
    uint32_t out = 0;
    const uint32_t shifts[3] = {11, 5, 0}, bits5[3] = {5, 6, 5};
    for (int k = 0; k < 3; ++k) {
        uint32_t e[2];
        for (int i = 0; i < 2; ++i) {
            uint32_t v = c[i] >> shifts[k] & ((1u << bits5[k]) - 1);
            // One formula serves both widths: 5 bits give v << 3 | v >> 2 and 6 bits give v << 2 |
            // v >> 4, so the top value becomes 255 either way.
            e[i] = v << (8 - bits5[k]) | v >> (2 * bits5[k] - 8);
        }
        const uint32_t palette[4] = {e[0], e[1], (2 * e[0] + e[1] + 1) / 3,
                                     (e[0] + 2 * e[1] + 1) / 3};
        uint32_t v = palette[index];
        uint32_t back = k == 1 ? (v - v / 64 + 2) / 4 : (v - v / 32 + 4) / 8;
        out |= back << shifts[k];
    }
    GrImageFree(bits);
    return uint16_t(out);
}

// The four colours differ by many steps in at least one field, so Nearest still tells them apart
// when the encoder moves an endpoint a little. The image code is started once, before the first
// test of the suite.
class TrnTile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    const uint16_t colours[4] = {Rgb(10, 20, 30), Rgb(31, 0, 0), Rgb(0, 63, 0), Rgb(0, 0, 31)};
};

} // namespace

TEST_F(TrnTile, ConversionAppendsTheShapesTheColourAndAGoldenFooter) {
    const uint16_t one[4] = {colours[0], colours[0], colours[0], colours[0]};
    std::vector<uint8_t> plain = HiResFile(one);
    std::vector<uint8_t> out = Convert(plain);
    size_t size = out.size();
    const uint8_t footerTail[8] = {0, 0, 0, 0, 'X', 'T', 'T', 'O'};
    EXPECT_TRUE(std::equal(footerTail, footerTail + 8, out.end() - 8));
    uint32_t n = LoadU32(&out[size - 12]);
    // Ends the test if n is out of range, since the container header is read at that offset next.
    ASSERT_LT(n, size - 12);
    const uint8_t header[5] = {'f', 'f', 't', 'o', 7};
    EXPECT_TRUE(std::equal(header, header + 5, out.begin() + n)) << "a type-7 container at n";
    // The last chunk: id 2, 2 bytes, the colour, just before the footer.
    const uint8_t* colourChunk = &out[size - 12 - 10];
    EXPECT_EQ(LoadU32(colourChunk), 2u);
    EXPECT_EQ(LoadU32(colourChunk + 4), 2u);
    EXPECT_EQ(LoadU16(colourChunk + 8), ExpectedColour(out)) << "texel 0 of the 1 x 1 level";
    EXPECT_TRUE(TerrainTileHasFooter(out.data(), uint32_t(size)));
    std::vector<uint8_t> twice = Convert(plain);
    EXPECT_EQ(twice, out) << "conversion is a function of the bytes";
}

TEST_F(TrnTile, ShapesAreQuadrantsAndTheirTurnsInSubSquareOrder) {
    std::vector<uint8_t> file = Convert(HiResFile(colours));
    TerrainTileTexture tile;
    ASSERT_TRUE(TerrainTileReadExpanded(&tile, file.data(), uint32_t(file.size())));
    const uint8_t* level0 = tile.loRes[0]; // 8 x 8 blocks per sub-square
    // Level 0 keeps the 64 blocks of a sub-square together, so block(12, 7, 3) is 768 + 56 + 3 =
    // 827. Rows 0 to 3 are the upper half of a quadrant and 4 to 7 the lower.
    auto block = [](uint32_t s, uint32_t row, uint32_t col) { return s * 64 + row * 8 + col; };
    EXPECT_EQ(Alpha(level0, block(12, 0, 0)), 15u) << "quadrant 0: opaque top";
    EXPECT_EQ(Alpha(level0, block(12, 7, 3)), 0u) << "quadrant 0: clear bottom";
    EXPECT_EQ(Alpha(level0, block(3, 0, 0)), 0u) << "quadrant 0 turned: clear top";
    EXPECT_EQ(Alpha(level0, block(3, 7, 3)), 15u) << "quadrant 0 turned: opaque bottom";
    EXPECT_EQ(Nearest(level0, block(2, 4, 4), colours), 1u) << "sub-square 2 is quadrant 1";
    EXPECT_EQ(Nearest(level0, block(5, 4, 4), colours), 2u) << "sub-square 5 is quadrant 2";
    EXPECT_EQ(Nearest(level0, block(8, 4, 4), colours), 3u) << "sub-square 8 is quadrant 3";
    EXPECT_EQ(Nearest(tile.loRes[3], 12, colours), 0u) << "level 3: one block per sub-square";
    // No tile set owns this tile, so the test frees both images.
    GrImageFree(tile.loRes);
    GrImageFree(tile.hiRes);
}

TEST_F(TrnTile, FilesThatCannotBeUsedGiveTheSolidWhiteSubstitute) {
    std::vector<uint8_t> good = Convert(HiResFile(colours));
    std::vector<uint8_t> hi = HiResFile(colours, u"t.ottx");
    std::vector<uint8_t> colour = {1, 2};
    std::vector<uint8_t> smallLo = HiResFile(colours, u"s.dds", 64);
    std::vector<uint8_t> pastEnd = good;
    StoreU32(&pastEnd[pastEnd.size() - 12], uint32_t(pastEnd.size())); // n past the footer
    // The first two cases have no footer and fail in the converter; the others carry one and are
    // refused by TerrainTileReadExpanded. The footer alone has n = 0 and 12 bytes in all, which
    // passes the offset check with an empty container.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a 128 x 128 image", HiResFile(colours, u"t.dds", 128)},
        {"not an image", {1, 2, 3, 4, 5}},
        {"a container offset past the footer", pastEnd},
        {"a 64 x 64 shape image", Expanded(hi, &smallLo, &colour)},
        {"no colour chunk", Expanded(hi, &smallLo, nullptr)},
        {"a footer alone", {0, 0, 0, 0, 0, 0, 0, 0, 'X', 'T', 'T', 'O'}},
    };
    TestFiles files("trntilebad");
    for (const Case& c : cases) {
        files.Put("bad.dds", std::string(c.bytes.begin(), c.bytes.end()));
        HFile file = FileOpen(files.Path("bad.dds").c_str(), FILE_OPEN_READ, nullptr);
        ASSERT_TRUE(file);
        TerrainTileTexture tile;
        EXPECT_FALSE(TerrainTileLoad(&tile, file, false)) << c.what;
        HandleClose(file);
        EXPECT_EQ(tile.color, 0xFFFF) << c.what;
        EXPECT_EQ(Colour(tile.loRes[0], 0), 0xFFFF) << c.what;
        GrImageFree(tile.loRes);
        GrImageFree(tile.hiRes);
    }
    TerrainTileTexture tile;
    EXPECT_FALSE(TerrainTileLoad(&tile, nullptr, false));
    EXPECT_EQ(tile.color, 0xFFFF);
    // Block 15 is the last of the 4 x 4 blocks at level 3, so this looks at the very end of the
    // shape image.
    EXPECT_EQ(Colour(tile.loRes[3], 15), 0xFFFF);
    EXPECT_EQ(Alpha(tile.hiRes[8], 0), 15u) << "opaque white to the last level";
    GrImageFree(tile.loRes);
    GrImageFree(tile.hiRes);
}

namespace {

std::u16string IdPath(uint32_t id) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(id, path);
    return path;
}

// Returns nothing because ASSERT_TRUE leaves the function with a bare return. GetFile has a result
// to give, so it uses EXPECT_TRUE and returns by itself.
void PutFile(const std::u16string& path, const std::vector<uint8_t>& bytes) {
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

std::vector<uint8_t> GetFile(const std::u16string& path) {
    HFile file = FileOpen(path.c_str(), FILE_OPEN_READ, nullptr);
    EXPECT_TRUE(file);
    if (!file)
        return {};
    uint32_t size = 0;
    const uint8_t* data = FileLock(file, &size);
    // Copied while the file is locked, as the pointer is given back on the next line.
    std::vector<uint8_t> bytes(data, data + size);
    FileUnlock(file, data);
    HandleClose(file);
    return bytes;
}

} // namespace

TEST_F(TrnTile, ArchiveTilesConvertInPlaceOnceAndPathsStayUntouched) {
    TestFiles files("trntile");
    TestDefaultArchive archive;
    ASSERT_TRUE(archive.Open(files, "Hv.dat"));
    const uint16_t other[4] = {colours[3], colours[3], colours[3], colours[3]};
    std::vector<uint8_t> plain = HiResFile(colours), plainPath = HiResFile(other);
    PutFile(IdPath(7), plain);
    files.Put("ground.dds", std::string(plainPath.begin(), plainPath.end()));
    const std::u16string path = files.Path("ground.dds"), id = IdPath(7);
    // Each name gets its own terminator, and the one that c_str adds after the last makes the
    // empty name that ends the list. The id appears twice to show that a repeated name shares its
    // tile.
    std::u16string names = id + u'\0' + path + u'\0' + id + u'\0' + u"missing.dds" + u'\0';
    const float rect[4] = {0, 0, 6144, 6144};
    TerrainObject* terrain = TerrainCreate(rect, 0);
    // Two types more than there are names, so ids 4 and 5 have to be filled with the substitute.
    const uint8_t types[6] = {0, 1, 2, 3, 4, 5};
    TerrainMapSetTileTypes(&terrain->mapMgr, 6, types);
    // Opened just before the call and drained right after it, so the counts below come from this
    // one load.
    LogQueue* log = LogQueueOpen(0);
    TerrainTexSetTiles(terrain, names.c_str());
    std::vector<std::string> lines = LogTestDrain(log);
    LogQueueClose(log);
    uint32_t bloated = 0, failed = 0;
    for (const std::string& line : lines) {
        bloated += line.find("Bloating terrain texture") != std::string::npos;
        failed += line.find("Terrain texture 'missing.dds' failed to load.Solid texture "
                            "substituted.") != std::string::npos;
    }
    EXPECT_EQ(bloated, 2u) << "the archive tile once (repeated), the path tile once";
    EXPECT_EQ(failed, 1u);
    TerrainTileSet& set = terrain->texturing.tiles;
    ASSERT_EQ(set.tiles.Count(), 6u) << "padded to the six tile types";
    uint32_t count = 0;
    const uint16_t* tileColours = TerrainGetTileColors(terrain, &count);
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(set.tiles[0], set.tiles[2]) << "a repeated name is read once";
    EXPECT_EQ(tileColours[0], tileColours[2]);
    EXPECT_EQ(tileColours[1], colours[3]) << "the path tile was converted in memory";
    EXPECT_EQ(tileColours[3], 0xFFFF);
    EXPECT_EQ(tileColours[5], 0xFFFF) << "a type without a name gets the substitute";
    std::vector<uint8_t> stored = GetFile(id);
    EXPECT_TRUE(TerrainTileHasFooter(stored.data(), uint32_t(stored.size())))
        << "the archive holds the expanded form";
    EXPECT_EQ(files.Get("ground.dds"), std::string(plainPath.begin(), plainPath.end()))
        << "a path from the map's names never chooses a file to overwrite";
    log = LogQueueOpen(0);
    // An empty log rules out both messages: the stored file was neither converted again nor
    // replaced by the substitute.
    TerrainTexSetTiles(terrain, (id + u'\0').c_str());
    lines = LogTestDrain(log);
    LogQueueClose(log);
    EXPECT_TRUE(lines.empty()) << "the expanded form loads without converting";
    TerrainDestroy(terrain);
    archive.Close();
}

} // namespace trntile_test
