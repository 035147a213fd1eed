// Every reader against every cut of a valid file: a cut file is refused, or (for the formats
// that read missing run-length input as zeros or keep the levels that fit) read without
// touching a byte outside the data or the levels.
#include "engine/gr/img/imgfile.h"

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfiletest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgfile_test {

using imgfiletest::Image;

namespace {

enum class Cut {
    REFUSED,      // any cut file is refused
    FEWER_LEVELS, // a cut file may keep the levels that still fit, never all of them
    MAY_READ,     // missing input reads as zeros, so a cut file may still be read
};

uint32_t ProbeDds2d(const uint8_t* data, uint32_t bytes, unsigned* format, Coord2u* dims,
                    unsigned* levels) {
    unsigned kind;
    return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

// The cube entry points in the shape of the others; the levels array stands for the faces.
uint32_t ReadDdsCube(const uint8_t* data, uint32_t bytes, unsigned format, Coord2u dims,
                     unsigned levels, uint8_t* const*, uint32_t*) {
    uint8_t*** faces = ImgMemAllocCube(format, dims, 0);
    const uint32_t result = ImgDdsReadCube(data, bytes, format, dims, levels, faces);
    MemFree(faces);
    return result;
}

struct Fixture {
    const char* name;
    unsigned format;
    Coord2u dims;
    unsigned levels;
    imgfiletest::WriteFn write;
    imgfiletest::ProbeFn probe;
    imgfiletest::ReadFn read;
    Cut cut;
};

void MakeFile(const Fixture& f, TArray<uint8_t>* file) {
    Image image;
    image.Alloc(f.format, f.dims, f.levels);
    image.Fill(f.format * 7 + f.levels);
    // Runs for the run-length coders and uniform blocks for the texture container passes.
    const uint32_t bytes = image.LevelBytes(0);
    std::memset(image.bits[0], 0x44, bytes / 2);
    ASSERT_EQ(f.write(image.bits, image.palette, f.format, f.dims, image.levels, file), 1u)
        << f.name;
}

std::vector<uint8_t> MakeCubeFile() {
    Image image;
    image.Alloc(GR_FORMAT_ARGB4444, {4, 4}, 0);
    image.Fill(3);
    TArray<uint8_t> file;
    ImgDdsWrite(image.bits, nullptr, image.format, image.dims, image.levels, &file);
    std::vector<uint8_t> cube(file.Ptr(), file.Ptr() + file.Count());
    StoreU32(cube.data() + 112, 0xFE00);
    for (unsigned face = 1; face < 6; ++face)
        cube.insert(cube.end(), file.Ptr() + 128, file.Ptr() + file.Count());
    return cube;
}

} // namespace

TEST(ImgFile, EveryCutOfAValidFileIsReadSafely) {
    ImgStartup();
    const Fixture fixtures[] = {
        {"OTEX DXT5",
         GR_FORMAT_DXT5,
         {8, 8},
         0,
         ImgOtexWriteOtex,
         ImgOtexProbe,
         ImgOtexRead,
         Cut::FEWER_LEVELS},
        {"OTEX DXT1",
         GR_FORMAT_DXT1,
         {16, 4},
         1,
         ImgOtexWriteOtex,
         ImgOtexProbe,
         ImgOtexRead,
         Cut::REFUSED},
        {"DDS DXT1", GR_FORMAT_DXT1, {8, 8}, 1, ImgDdsWrite, ProbeDds2d, ImgDdsRead, Cut::REFUSED},
        {"DDS ARGB 8888",
         GR_FORMAT_ARGB8888,
         {4, 4},
         0,
         ImgDdsWrite,
         ProbeDds2d,
         ImgDdsRead,
         Cut::FEWER_LEVELS},
        {"BMP RGB 888",
         GR_FORMAT_RGB888,
         {3, 2},
         1,
         ImgBmpWrite,
         ImgBmpProbe,
         ImgBmpRead,
         Cut::REFUSED},
        {"BMP RGB 565",
         GR_FORMAT_RGB565,
         {3, 2},
         1,
         ImgBmpWrite,
         ImgBmpProbe,
         ImgBmpRead,
         Cut::REFUSED},
        {"BMP RLE8",
         GR_FORMAT_P8,
         {16, 4},
         1,
         ImgBmpWriteRle,
         ImgBmpProbe,
         ImgBmpRead,
         Cut::REFUSED},
        {"PCX RGB 888",
         GR_FORMAT_RGB888,
         {5, 3},
         1,
         ImgPcxWrite,
         ImgPcxProbe,
         ImgPcxRead,
         Cut::MAY_READ},
        {"PCX P 8", GR_FORMAT_P8, {5, 3}, 1, ImgPcxWrite, ImgPcxProbe, ImgPcxRead, Cut::MAY_READ},
        {"DCX L 8", GR_FORMAT_L8, {4, 4}, 3, ImgDcxWrite, ImgDcxProbe, ImgDcxRead, Cut::MAY_READ},
        {"PSD ARGB 8888",
         GR_FORMAT_ARGB8888,
         {3, 2},
         1,
         ImgPsdWrite,
         ImgPsdProbe,
         ImgPsdRead,
         Cut::REFUSED},
        {"PSD P 8", GR_FORMAT_P8, {3, 2}, 1, ImgPsdWrite, ImgPsdProbe, ImgPsdRead, Cut::REFUSED},
        // Without its footer a TGA file is still whole: the footer only bounds the pixels.
        {"TGA RGB 888",
         GR_FORMAT_RGB888,
         {3, 2},
         1,
         ImgTgaWrite,
         ImgTgaProbe,
         ImgTgaRead,
         Cut::MAY_READ},
        {"TGA P 8 runs",
         GR_FORMAT_P8,
         {16, 2},
         1,
         ImgTgaWrite,
         ImgTgaProbe,
         ImgTgaRead,
         Cut::MAY_READ},
    };
    for (const Fixture& f : fixtures) {
        TArray<uint8_t> file;
        MakeFile(f, &file);
        Image whole;
        ASSERT_TRUE(imgfiletest::Load(f.probe, f.read, file, &whole)) << f.name;
        const unsigned wholeLevels = whole.levels;
        for (uint32_t length = 0; length < file.Count(); ++length) {
            // An exact-size copy, so that any read past the cut is a heap overflow.
            std::unique_ptr<uint8_t[]> cut(new uint8_t[length ? length : 1]);
            std::memcpy(cut.get(), file.Ptr(), length);
            Image image;
            const bool read = imgfiletest::Load(f.probe, f.read, cut.get(), length, &image);
            if (!read)
                continue;
            if (f.cut == Cut::REFUSED) {
                ADD_FAILURE() << f.name << " read when cut to " << length << " of " << file.Count();
            } else if (f.cut == Cut::FEWER_LEVELS) {
                EXPECT_LT(image.levels, wholeLevels) << f.name << " cut to " << length;
            }
        }
    }

    const std::vector<uint8_t> cube = MakeCubeFile();
    for (uint32_t length = 0; length <= cube.size(); ++length) {
        std::unique_ptr<uint8_t[]> cut(new uint8_t[length ? length : 1]);
        std::memcpy(cut.get(), cube.data(), length);
        Image image;
        const bool read =
            imgfiletest::Load(ImgDdsProbeCube, ReadDdsCube, cut.get(), length, &image);
        EXPECT_EQ(read, length == cube.size()) << "cube cut to " << length;
    }
}

TEST(ImgFile, ReadersAllocateOnlyBoundedImages) {
    ImgStartup();
    struct Case {
        unsigned format;
        Coord2u dims;
        bool allowed;
    } cases[] = {
        {GR_FORMAT_ARGB8888, {1, 1}, true},
        {GR_FORMAT_ARGB8888, {8192, 8192}, true},
        {GR_FORMAT_ARGB8888, {16384, 16384}, false},
        {GR_FORMAT_DXT1, {32768, 32768}, true},
        {GR_FORMAT_DXT1, {65535, 65535}, false},
        {GR_FORMAT_P8, {16384, 16384}, false}, // counted at 32 bits for its direct-colour copy
        {GR_FORMAT_L8, {16384, 16384}, true},
        {GR_FORMAT_L8, {0, 4}, false},
        {GR_FORMAT_L8, {4, 0}, false},
        {GR_FORMAT_RGB888, {0xFFFFFFFE, 1}, false},
        {GR_FORMATS, {1, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImgFileDimsAllowed(c.format, c.dims), c.allowed)
            << c.format << " " << c.dims.x << "x" << c.dims.y;
    }
}

// Files of a few bytes that claim images of hundreds of megabytes: each probe refuses them
// before a reader allocates anything, and the texture rebuild refuses them too.
TEST(ImgFile, TinyFilesClaimingHugeImagesAreRefused) {
    ImgStartup();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        imgfiletest::ProbeFn probe;
    };
    std::vector<Case> cases = {
        // RLE true colour, 16384 x 12000 at 32 bits, no pixel data at all.
        {"TGA runs",
         {0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0xe0,
          0x2e, 0x20, 0x08},
         ImgTgaProbe},
        // RLE8 of 14000 x 14000 in two bytes.
        {"BMP RLE8",
         {0x42, 0x4d, 0x38, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
          0x28, 0x00, 0x00, 0x00, 0xb0, 0x36, 0x00, 0x00, 0xb0, 0x36, 0x00, 0x00, 0x01, 0x00,
          0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
         ImgBmpProbe},
        // 8 x 1 grey whose one PackBits row is counted as zero bytes.
        {"PSD row the read refuses",
         {0x38, 0x42, 0x50, 0x53, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
          0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x01, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
         ImgPsdProbe},
        // One level record of 9 bytes for 21583 x 22614 DXT3, 16384 x 16384 and 65535 x 511
        // DXT5.
        {"OTEX DXT3 21583 x 22614",
         {'O',  'T', 'E', 'X', 'D', 'X', 'T', '3', 0x4f, 0x54, 0x56,
          0x58, 9,   0,   0,   0,   0,   0,   0,   0,    0},
         ImgOtexProbe},
        {"OTEX DXT5 16384 x 16384",
         {'O',  'T', 'E', 'X', 'D', 'X', 'T', '5', 0x00, 0x40, 0x00,
          0x40, 9,   0,   0,   0,   0,   0,   0,   0,    0},
         ImgOtexProbe},
        {"OTEX DXT5 65535 x 511",
         {'O',  'T', 'E', 'X', 'D', 'X', 'T', '5', 0xff, 0xff, 0xff,
          0x01, 9,   0,   0,   0,   0,   0,   0,   0,    0},
         ImgOtexProbe},
        // A 4 x 4 DXT1 level without passes needs two raw words; only the last may be partial.
        {"OTEX level a whole word short",
         {'O', 'T', 'E', 'X', 'D', 'X', 'T', '1', 4, 0, 4, 0, 12, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4},
         ImgOtexProbe},
    };
    // Grey PCX of 16000 x 16000 with one byte per line, where a line needs 254 runs.
    std::vector<uint8_t> pcx(128 + 16000, 0);
    const unsigned fields[][2] = {{0, 10}, {1, 5}, {2, 1}, {3, 8}, {65, 1}, {68, 2}};
    for (const auto& field : fields)
        pcx[field[0]] = uint8_t(field[1]);
    StoreU16(pcx.data() + 8, 15999);
    StoreU16(pcx.data() + 10, 15999);
    StoreU16(pcx.data() + 66, 16000);
    cases.push_back({"PCX lines of one byte", pcx, ImgPcxProbe});
    for (const Case& c : cases) {
        unsigned format, levels;
        Coord2u dims;
        EXPECT_EQ(c.probe(c.bytes.data(), uint32_t(c.bytes.size()), &format, &dims, &levels), 0u)
            << c.name << " probed as " << dims.x << "x" << dims.y;
        if (c.probe != ImgOtexProbe)
            continue;
        TArray<uint8_t> out;
        EXPECT_EQ(ImgOtexBuildMips(uint32_t(c.bytes.size()), c.bytes.data(), &out, nullptr), 0u)
            << c.name;
    }
}

// A container long enough for its blocks but larger than the rebuild takes (4097 x 4096
// DXT1, the solid pass flagged, all bits zero) probes, and the rebuild refuses it before
// making its 32-bit copy.
TEST(ImgFile, TextureRebuildIsBounded) {
    ImgStartup();
    const Coord2u dims = {4097, 4096};
    const uint64_t blocks = uint64_t((dims.x + 3) / 4) * (dims.y / 4);
    // The solid pass: a 24-bit colour, then at best three bits per 18 blocks.
    std::vector<uint8_t> file(12 + 8 + (24 + (blocks + 17) / 18 * 3 + 31) / 32 * 4, 0);
    std::memcpy(file.data(), "OTEXDXT1", 8);
    StoreU16(file.data() + 8, uint16_t(dims.x));
    StoreU16(file.data() + 10, uint16_t(dims.y));
    StoreU32(file.data() + 12, uint32_t(file.size() - 12));
    StoreU32(file.data() + 16, 0x08);
    unsigned format, levels;
    Coord2u probed;
    ASSERT_EQ(ImgOtexProbe(file.data(), uint32_t(file.size()), &format, &probed, &levels), 1u);
    EXPECT_EQ(levels, 1u);
    TArray<uint8_t> out;
    EXPECT_EQ(ImgOtexBuildMips(uint32_t(file.size()), file.data(), &out, nullptr), 0u);
    ImgOtexJob* job = nullptr;
    EXPECT_EQ(ImgOtexBuildMips(uint32_t(file.size()), file.data(), &out, &job), 0u);
    EXPECT_EQ(job, nullptr);
}

} // namespace imgfile_test
