#include "engine/gr/img/imgfile.h"

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfiletest.h"

#include <gtest/gtest.h>

#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgdds_test {

using imgfiletest::Image;

namespace {

bool LoadDds(const uint8_t* data, uint32_t bytes, Image* out) {
    auto probe = [](const uint8_t* d, uint32_t n, unsigned* f, Coord2u* s, unsigned* l) {
        unsigned kind;
        return ImgDdsProbe(d, n, f, s, l, &kind);
    };
    return imgfiletest::Load(probe, ImgDdsRead, data, bytes, out);
}

bool LoadDds(const TArray<uint8_t>& file, Image* out) {
    return LoadDds(file.Ptr(), file.Count(), out);
}

void WriteImage(unsigned format, Coord2u dims, unsigned levels, uint32_t seed,
                TArray<uint8_t>* file, Image* image) {
    image->Alloc(format, dims, levels);
    image->Fill(seed);
    ASSERT_EQ(ImgDdsWrite(image->bits, nullptr, format, dims, image->levels, file), 1u);
}

// A cube file from a 2-D one: the cube flags and five more faces of the same levels.
std::vector<uint8_t> MakeCube(const TArray<uint8_t>& file, unsigned faces) {
    std::vector<uint8_t> cube(file.Ptr(), file.Ptr() + file.Count());
    StoreU32(cube.data() + 112, 0x200 | 0xFC00);
    const uint32_t faceBytes = file.Count() - 128;
    for (unsigned face = 1; face < faces; ++face) {
        for (uint32_t i = 0; i < faceBytes; ++i)
            cube.push_back(uint8_t(file.Ptr()[128 + i] + face));
    }
    return cube;
}

} // namespace

class ImgDds : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
};

TEST_F(ImgDds, OneLevelBlockFileHasThePublishedHeader) {
    Image image;
    TArray<uint8_t> file;
    WriteImage(GR_FORMAT_DXT1, {4, 4}, 1, 1, &file, &image);
    ASSERT_EQ(file.Count(), 128u + 8);
    struct Field {
        unsigned offset;
        uint32_t value;
    } fields[] = {{0, 0x20534444}, {4, 124},      {8, 0x81007}, {12, 4},   {16, 4},
                  {20, 8},         {28, 0},       {76, 32},     {80, 0x4}, {84, 0x31545844},
                  {88, 0},         {108, 0x1000}, {112, 0}};
    for (const Field& f : fields)
        EXPECT_EQ(LoadU32(file.Ptr() + f.offset), f.value) << "offset " << f.offset;
    EXPECT_EQ(0, std::memcmp(file.Ptr() + 128, image.bits[0], 8));
}

TEST_F(ImgDds, PixelFormatsAreDescribedByFlagsAndMasks) {
    struct Case {
        unsigned format;
        uint32_t pfFlags, bitCount, red, green, blue, alpha;
    } cases[] = {
        {GR_FORMAT_A8, 0x2, 8, 0, 0, 0, 0xFF},
        {GR_FORMAT_L8, 0x20000, 8, 0xFF, 0, 0, 0},
        {GR_FORMAT_XRGB8888, 0x40, 32, 0xFF0000, 0xFF00, 0xFF, 0},
        {GR_FORMAT_ARGB8888, 0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
        {GR_FORMAT_VU88, 0x80000, 16, 0xFF, 0xFF00, 0, 0},
        {GR_FORMAT_AL88, 0x20001, 16, 0xFF, 0, 0, 0xFF00},
    };
    for (const Case& c : cases) {
        Image image;
        TArray<uint8_t> file;
        WriteImage(c.format, {8, 2}, 2, 2, &file, &image);
        EXPECT_EQ(LoadU32(file.Ptr() + 80), c.pfFlags) << c.format;
        EXPECT_EQ(LoadU32(file.Ptr() + 88), c.bitCount) << c.format;
        EXPECT_EQ(LoadU32(file.Ptr() + 92), c.red) << c.format;
        EXPECT_EQ(LoadU32(file.Ptr() + 96), c.green) << c.format;
        EXPECT_EQ(LoadU32(file.Ptr() + 100), c.blue) << c.format;
        EXPECT_EQ(LoadU32(file.Ptr() + 104), c.alpha) << c.format;
        EXPECT_EQ(LoadU32(file.Ptr() + 8), 0x2100Fu) << "pitch and mip-map count";
        EXPECT_EQ(LoadU32(file.Ptr() + 20), 8 * c.bitCount / 8);
        EXPECT_EQ(LoadU32(file.Ptr() + 28), 2u);
        EXPECT_EQ(LoadU32(file.Ptr() + 108), 0x401008u);
    }
}

TEST_F(ImgDds, EveryStorableFormatRoundTrips) {
    for (unsigned format = 0; format < GR_FORMATS; ++format) {
        Image image;
        image.Alloc(format, {12, 8}, 0);
        image.Fill(format);
        TArray<uint8_t> file;
        const uint32_t written =
            ImgDdsWrite(image.bits, image.palette, format, image.dims, image.levels, &file);
        if (format == GR_FORMAT_P8) {
            EXPECT_EQ(written, 0u) << "a palette has no place in a DDS file";
            continue;
        }
        ASSERT_EQ(written, 1u) << format;
        Image back;
        // "R 32F" is written with no masks, which no reader takes for a pixel format.
        if (format == GR_FORMAT_R32F) {
            EXPECT_FALSE(LoadDds(file, &back));
            continue;
        }
        ASSERT_TRUE(LoadDds(file, &back)) << "format " << format;
        EXPECT_EQ(back.format, format) << ImgFmtGetBitCount(format);
        ASSERT_EQ(back.levels, image.levels) << format;
        for (unsigned level = 0; level < image.levels; ++level)
            EXPECT_TRUE(back.LevelEquals(image, level))
                << "format " << format << " level " << level;
    }
}

TEST_F(ImgDds, LevelCountIsCutToTheDataAndTheChain) {
    struct Case {
        unsigned format;
        Coord2u dims;
        uint32_t mipMapCount;
        unsigned levelsStored;
        unsigned expected;
    } cases[] = {
        {GR_FORMAT_DXT5, {256, 256}, 9, 3, 3},
        {GR_FORMAT_ARGB8888, {64, 64}, 20, 7, 7},
        {GR_FORMAT_L8, {16, 4}, 3, 1, 1},
    };
    for (const Case& c : cases) {
        Image image;
        TArray<uint8_t> file;
        WriteImage(c.format, c.dims, c.levelsStored, 3, &file, &image);
        StoreU32(file.Ptr() + 8, LoadU32(file.Ptr() + 8) | 0x20000);
        StoreU32(file.Ptr() + 28, c.mipMapCount);
        unsigned format, levels, kind;
        Coord2u dims;
        ASSERT_EQ(ImgDdsProbe(file.Ptr(), file.Count(), &format, &dims, &levels, &kind), 1u);
        EXPECT_EQ(levels, c.expected) << c.mipMapCount;
    }
}

TEST_F(ImgDds, CubeMapsNeedEveryFaceInTheirFlagsAndTheirData) {
    Image image;
    TArray<uint8_t> file;
    WriteImage(GR_FORMAT_RGB565, {8, 8}, 0, 4, &file, &image);
    const std::vector<uint8_t> cube = MakeCube(file, 6);
    unsigned format, levels, kind;
    Coord2u dims;
    ASSERT_EQ(ImgDdsProbe(cube.data(), uint32_t(cube.size()), &format, &dims, &levels, &kind), 1u);
    EXPECT_EQ(kind, IMG_DDS_KIND_CUBE);
    ASSERT_EQ(ImgDdsProbeCube(cube.data(), uint32_t(cube.size()), &format, &dims, &levels), 1u);
    uint8_t*** faces = ImgMemAllocCube(format, dims, 0);
    ASSERT_EQ(ImgDdsReadCube(cube.data(), uint32_t(cube.size()), format, dims, levels, faces), 1u);
    for (unsigned face = 0; face < 6; ++face) {
        for (unsigned level = 0; level < levels; ++level) {
            for (uint32_t i = 0; i < image.LevelBytes(level); ++i)
                ASSERT_EQ(faces[face][level][i], uint8_t(image.bits[level][i] + face))
                    << "face " << face << " level " << level;
        }
    }

    // Five faces of data: the probe of face 0 still takes it, a cube read does not.
    const std::vector<uint8_t> shortCube = MakeCube(file, 5);
    EXPECT_EQ(
        ImgDdsProbe(shortCube.data(), uint32_t(shortCube.size()), &format, &dims, &levels, &kind),
        1u);
    EXPECT_EQ(
        ImgDdsProbeCube(shortCube.data(), uint32_t(shortCube.size()), &format, &dims, &levels), 0u);
    EXPECT_EQ(ImgDdsReadCube(shortCube.data(), uint32_t(shortCube.size()), GR_FORMAT_RGB565, {8, 8},
                             4, faces),
              0u);
    MemFree(faces);

    std::vector<uint8_t> missingFace = cube;
    StoreU32(missingFace.data() + 112, 0x200 | 0xF400);
    EXPECT_EQ(ImgDdsProbe(missingFace.data(), uint32_t(missingFace.size()), &format, &dims, &levels,
                          &kind),
              0u);
    std::vector<uint8_t> volume(file.Ptr(), file.Ptr() + file.Count());
    StoreU32(volume.data() + 112, 0x200000);
    ASSERT_EQ(ImgDdsProbe(volume.data(), uint32_t(volume.size()), &format, &dims, &levels, &kind),
              1u);
    EXPECT_EQ(kind, IMG_DDS_KIND_VOLUME);
    EXPECT_EQ(ImgDdsProbeCube(volume.data(), uint32_t(volume.size()), &format, &dims, &levels), 0u);
}

TEST_F(ImgDds, ProbeRefusesDamagedHeaders) {
    Image image;
    TArray<uint8_t> file;
    WriteImage(GR_FORMAT_RGB565, {8, 8}, 2, 5, &file, &image);
    struct Case {
        const char* what;
        unsigned offset;
        uint32_t value;
    } cases[] = {
        {"magic", 0, 0x20534445},
        {"header size 119", 4, 119},
        {"no width flag", 8, 0x2100B},
        {"mip-map flag with no count", 28, 0},
        {"pixel format size", 76, 24},
        {"FourCC without its flag", 84, 0x31545844},
        {"FourCC flag without FourCC", 80, 0x44},
        {"masks of no format", 92, 0xF000},
        {"masks of 16 bits in 32", 88, 32},
        {"width past any image", 16, 0x10000000},
        {"zero height", 12, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad(file.Ptr(), file.Ptr() + file.Count());
        StoreU32(bad.data() + c.offset, c.value);
        if (c.offset == 28)
            StoreU32(bad.data() + 8, LoadU32(bad.data() + 8) | 0x20000);
        unsigned format, levels, kind;
        Coord2u dims;
        EXPECT_EQ(ImgDdsProbe(bad.data(), uint32_t(bad.size()), &format, &dims, &levels, &kind), 0u)
            << c.what;
    }
    unsigned format, levels, kind;
    Coord2u dims;
    EXPECT_EQ(ImgDdsProbe(file.Ptr(), 127, &format, &dims, &levels, &kind), 0u);
    EXPECT_EQ(ImgDdsProbe(file.Ptr(), 128 + 127, &format, &dims, &levels, &kind), 0u)
        << "not even level 0 fits";
    // An unknown FourCC with its flag.
    std::vector<uint8_t> dxt(file.Ptr(), file.Ptr() + file.Count());
    StoreU32(dxt.data() + 80, 0x4);
    StoreU32(dxt.data() + 84, 0x36545844);
    EXPECT_EQ(ImgDdsProbe(dxt.data(), uint32_t(dxt.size()), &format, &dims, &levels, &kind), 0u);
}

TEST_F(ImgDds, ReadRefusesArgumentsTheFileDoesNotHave) {
    Image image;
    TArray<uint8_t> file;
    WriteImage(GR_FORMAT_ARGB4444, {8, 8}, 2, 6, &file, &image);
    Image target;
    target.Alloc(GR_FORMAT_ARGB4444, {16, 16}, 0);
    EXPECT_EQ(
        ImgDdsRead(file.Ptr(), file.Count(), GR_FORMAT_ARGB4444, {16, 16}, 2, target.bits, nullptr),
        0u);
    EXPECT_EQ(
        ImgDdsRead(file.Ptr(), file.Count(), GR_FORMAT_ARGB4444, {8, 8}, 3, target.bits, nullptr),
        0u);
}

} // namespace imgdds_test
