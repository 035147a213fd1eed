// Every reader against every cut of a valid file: a cut file is refused, or (for the formats
// that read missing run-length input as zeros or keep the levels that fit) read without
// touching a byte outside the data or the levels.
#include "engine/gr/img/imgfile.h"

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfiletest.h"

#include <gtest/gtest.h>

#include <memory>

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
