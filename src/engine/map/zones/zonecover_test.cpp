/*
 * Tests the ground cover of a map's zones: how tiles pack into an atlas, which size a stored class
 * gives, how a cluster fades with distance and which material a device gets. The packing and
 * fading tests call the engine's functions directly. The material tests share a fixture whose map,
 * cluster and handles carry over from call to call: Start makes a recording device with an atlas
 * and a light map, Choose asks for a material and sorts the result into a Look, Constant and
 * RecCount read back what reached the device, and Stop closes it all.
 */
#include "engine/gr/grmatdata.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grprogram.h"
#include "engine/gr/grtest.h"
#include "engine/map/zones/zonestest.h"
#include "omatcover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

struct Packed {
    uint32_t atlas[2];
    std::vector<std::array<uint32_t, 2>> positions;
    bool fits;
};

// The positions are sized before the call because the packer writes one entry per tile through a
// plain pointer. The casts pass vectors of two-element arrays as rows of two integers.
Packed Pack(std::vector<std::array<uint32_t, 2>> sizes) {
    Packed p;
    p.positions.resize(sizes.size());
    p.fits =
        ZoneAtlasPack(uint32_t(sizes.size()), reinterpret_cast<const uint32_t(*)[2]>(sizes.data()),
                      reinterpret_cast<uint32_t(*)[2]>(p.positions.data()), p.atlas);
    return p;
}

using Pos = std::array<uint32_t, 2>;

} // namespace

TEST(ZoneAtlas, TilesPackLargestFirstIntoTheSmallestAtlas) {
    // Expected positions follow the order of the input, not the order of placing. Equal tiles are
    // placed last first: of five 8 x 8 tiles the fifth lies at (0, 0), the fourth at (8, 0), the
    // third at (0, 8) and the second at (8, 8). That fills a 16 x 16 block, so the first goes to
    // (16, 0) and the atlas grows to 32 x 16.
    const struct {
        const char* what;
        std::vector<Pos> sizes;
        Pos atlas;
        std::vector<Pos> positions;
    } cases[] = {
        {"one 8 x 8 tile", {{8, 8}}, {16, 8}, {{0, 0}}},
        {"two 8 x 8 tiles", {{8, 8}, {8, 8}}, {16, 8}, {{8, 0}, {0, 0}}},
        {"three 16 x 16 tiles",
         {{16, 16}, {16, 16}, {16, 16}},
         {32, 32},
         {{0, 16}, {16, 0}, {0, 0}}},
        {"five 8 x 8 tiles",
         {{8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8}},
         {32, 16},
         {{16, 0}, {8, 8}, {0, 8}, {8, 0}, {0, 0}}},
        {"a tall tile counts as 8 x 8", {{8, 16}}, {16, 8}, {{0, 0}}},
        {"mixed sizes", {{16, 8}, {32, 32}}, {64, 32}, {{0, 0}, {32, 0}}},
    };
    for (const auto& c : cases) {
        const Packed p = Pack(c.sizes);
        EXPECT_TRUE(p.fits) << c.what;
        EXPECT_EQ(p.atlas[0], c.atlas[0]) << c.what;
        EXPECT_EQ(p.atlas[1], c.atlas[1]) << c.what;
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_EQ(p.positions[i], c.positions[i]) << c.what << ", tile " << i;
    }
}

TEST(ZoneAtlas, TooManyTilesShareTheOriginOfAFullAtlas) {
    // The queue is opened ahead of both packings so that it hears both. A 2048 x 2048 atlas holds
    // 4 x 4 tiles of 512, so 5 fit and 40 do not, and the single line expected below means that
    // the packing that fits logs nothing.
    LogQueue* log = LogQueueOpen(0);
    const Packed p = Pack(std::vector<Pos>(5, Pos{512, 512}));
    const Packed q = Pack(std::vector<Pos>(40, Pos{512, 512}));
    const std::vector<std::string> lines = LogTestDrain(log, 2);
    LogQueueClose(log);
    EXPECT_TRUE(p.fits) << "sixteen 512 x 512 tiles fit a 2048 x 2048 atlas";
    EXPECT_FALSE(q.fits);
    EXPECT_EQ(q.atlas[0], 2048u);
    EXPECT_EQ(q.positions[39], (Pos{0, 0}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Maximum groundcover texture budget exceeded"), std::string::npos);
}

TEST(ZoneAtlas, StoredSizeClassesAboveTwelveShowAsEightByEight) {
    // In these rows each class up doubles the area: class 12 has 8 x 8 x 4096 = 512 x 512 texels.
    // A refused class still writes 8 x 8, so the size is set even when the result is false.
    const struct {
        uint32_t sizeClass, width, height;
        bool shown;
    } cases[] = {{0, 8, 8, true},      {1, 16, 8, true},  {2, 16, 16, true},
                 {12, 512, 512, true}, {13, 8, 8, false}, {15, 8, 8, false}};
    for (const auto& c : cases) {
        uint32_t size[2];
        EXPECT_EQ(ZoneSizeClass(c.sizeClass, size), c.shown) << "class " << c.sizeClass;
        EXPECT_EQ(size[0], c.width) << "class " << c.sizeClass;
        EXPECT_EQ(size[1], c.height) << "class " << c.sizeClass;
    }
}

TEST(ZoneClusters, FadeWithDistanceFromTheCamera) {
    ZoneMap map;
    map.detail = 1; // R = 2208, fading from 1440
    ZoneCluster cluster;
    cluster.centre[0] = 1000, cluster.centre[1] = 0;
    // The row at distance 1824 is halfway through the fade: (2208 - 1824) / (2208 - 1440) = 0.5,
    // or 128 of 255. The tolerance of 2 in the comparison leaves room for rounding.
    const struct {
        float x;
        uint8_t alpha;
    } cases[] = {
        {1000, 255}, {1000 - 1440, 255}, {1000 - 1824, 128}, {1000 - 2208, 0}, {1000 - 2300, 0}};
    for (const auto& c : cases) {
        map.cameraPos[0] = c.x;
        EXPECT_NEAR(ZoneClusterAlpha(&map, &cluster), c.alpha, 2) << "camera x " << c.x;
    }
    map.detail = 2; // R = (7680 / 96 + 3) x 96
    // R is now 83 x 96 = 7968, so a distance of 7000, well past the edge at detail 1, is still
    // inside and not yet fading.
    map.cameraPos[0] = 1000 - 7000;
    EXPECT_EQ(ZoneClusterAlpha(&map, &cluster), 255);
}

namespace {

// Pixel and vertex programs with material data, and the same device taking program materials.
constexpr uint32_t CAPS_DATA = GR_CAPS_PIXEL_11 | GR_CAPS_VERTEX_11 | GR_CAPS_VERTEX_PROGRAMS;
constexpr uint32_t CAPS_PROGRAMS = CAPS_DATA | GR_CAPS_PROGRAM_MATERIALS;

// How Choose classes a material's shader: without programs, from a precompiled binary, or as a
// program material.
enum Look { PLAIN, DATA, PROGRAMS };

// The material choice on a recording device of given capabilities, over a small atlas and
// light map.
class ZoneCoverLook : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    void Start(uint32_t caps) {
        m_device = GrTestDeviceWithCaps(caps);
        ASSERT_TRUE(m_device);
        // The texture calls below take no device argument, so the new device is made current
        // first.
        GrDeviceSetCurrent(m_device);
        map.atlas = GrTextureCreateEmpty(GR_FORMAT_DXT3, {16, 8}, 0, 64);
        light = GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {32, 32}, 0, 0);
        ASSERT_TRUE(map.atlas && light);
    }
    // Closes what was made on the device before the device itself. Each handle is cleared once
    // closed, so a test may call Stop and TearDown can call it again.
    void Stop() {
        for (HandleRec** h : {&material, &light, &map.atlas})
            if (*h)
                HandleClose(*h), *h = nullptr;
        if (m_device)
            HandleClose(m_device);
        m_device = nullptr;
        RecStop();
    }
    // This also cleans up when an ASSERT leaves a test in the middle of a case, before the test's
    // own Stop.
    void TearDown() override { Stop(); }
    // Closes the material of the call before, then lets the engine pick a new one, which also
    // writes cluster.flags. IsBinary is asked first, then the program flag; a shader with neither
    // counts as PLAIN.
    Look Choose(bool withLight, bool waves) {
        if (material)
            HandleClose(material);
        material = ZoneCoverMaterial(&map, withLight ? light : nullptr, waves, &cluster);
        EXPECT_TRUE(material);
        const CIGrMaterialShader* shader = IGrMaterialFromHandle(material)->m_shader;
        return shader->IsBinary() ? DATA : (shader->m_flags & GR_SHADER_PROGRAM) ? PROGRAMS : PLAIN;
    }
    // The value of a device constant by name.
    std::vector<float> Constant(const char* name) {
        // Each constant takes four floats, so id 3 covers floats 12 to 15. An id at or past the
        // device's count gives an empty vector, which fails the comparison instead of reading
        // beyond the array.
        uint32_t count = 0;
        const float* values = nullptr;
        DdiDeviceGetConstants(IGrDeviceFromHandle(m_device)->m_id, &count, &values);
        const uint32_t id = GrMaterialConstantFind(name);
        if (id >= count)
            return {};
        return std::vector<float>(values + 4 * id, values + 4 * id + 4);
    }

    HGrDevice m_device = nullptr;
    ZoneMap map;
    ZoneCluster cluster;
    HandleRec* light = nullptr;
    HandleRec* material = nullptr;
};

} // namespace

TEST_F(ZoneCoverLook, TheMaterialFollowsTheDevicesCapabilities) {
    // The expected flags tell what the cluster got, not what was asked for: 2 where the light map
    // is read, 1 more when waving, and 0 for a plain material even if waves was true.
    const struct {
        uint32_t caps, mapFlags;
        bool light, waves;
        Look look;
        uint8_t flags;
        const char* why;
    } cases[] = {
        {CAPS_DATA, 0, true, true, DATA, 3, "material data, waving"},
        {CAPS_DATA, 0, true, false, DATA, 2, "material data, still"},
        {CAPS_DATA, ZONE_MAP_FLAG_BRIGHT_COVER, true, true, DATA, 3, "the bright variant"},
        {0x00808000, 0, true, false, DATA, 2, "the two program bits alone"},
        {CAPS_DATA, 0, false, true, PLAIN, 0, "no light map beneath"},
        {CAPS_PROGRAMS, 0, true, true, PROGRAMS, 3, "program materials, waving"},
        {CAPS_PROGRAMS, 0, true, false, PROGRAMS, 2, "program materials, still"},
        {CAPS_PROGRAMS, 0, false, true, PLAIN, 0, "programs without a light map"},
        {0x00408200, 0, true, true, PLAIN, 0, "no vertex programs"},
        {0x00C00200, 0, true, true, PLAIN, 0, "no pixel programs"},
        {0x00408000, 0, true, true, PLAIN, 0, "no vertex programs, data offered"},
        {0, 0, true, true, PLAIN, 0, "a fixed-function device"},
    };
    for (const auto& c : cases) {
        // A fresh map forgets the shaderState left by the case before. This has to come ahead of
        // Start, which stores the new atlas handle in the map.
        map = ZoneMap();
        map.mapFlags = c.mapFlags;
        Start(c.caps);
        // All bits are set beforehand, so a flag that the choice leaves unwritten shows up in the
        // comparison.
        cluster.flags = 0xFF;
        EXPECT_EQ(Choose(c.light, c.waves), c.look) << c.why;
        EXPECT_EQ(cluster.flags, c.flags) << c.why;
        const CIGrMaterialShader* shader = IGrMaterialFromHandle(material)->m_shader;
        if (c.look == DATA) {
            const std::vector<uint8_t> block =
                OmatCoverShaderData(c.mapFlags & ZONE_MAP_FLAG_BRIGHT_COVER ? 1 : 0, c.waves);
            uint32_t size = 0, shaderFlags = 0, transformCount = 0;
            const uint8_t* chunk =
                OmatFindChunk(block.data(), uint32_t(block.size()), OMAT_CHUNK_DX9S, &size);
            const uint32_t* transforms = nullptr;
            const void* held = DdiMaterialShaderGetBinary(
                shader->m_id, OMAT_CHUNK_DX9S, &shaderFlags, &transformCount, &transforms);
            // Both pointers are read by the memcmp that follows, which covers eight bytes more
            // than the size OmatFindChunk reports.
            ASSERT_TRUE(chunk && held) << c.why;
            EXPECT_EQ(std::memcmp(held, chunk, size + 8), 0)
                << c.why << ": the programs of the variant's precompiled block";
            ASSERT_EQ(transformCount, 1u) << c.why;
            EXPECT_EQ(transforms[0], 0u) << c.why << ": the light map by texture transform 0";
        }
        if (c.look == PROGRAMS) {
            EXPECT_TRUE(shader->m_flags & GR_SHADER_VERTEX_PROGRAM) << c.why;
            EXPECT_EQ(map.shaderState, ZONE_SHADER_WORKS) << c.why << ": tried and accepted";
        }
        EXPECT_EQ(IGrMaterialFromHandle(material)->m_textures->m_textures.Count(),
                  c.look == PLAIN ? 1u : 2u)
            << c.why << ": the atlas, and the light map where it is read";
        // The same numbers are fed by hand to the vertex programs by Wind in
        // zonecoverdata_test.cpp, so a change to the constants has to be made in both places.
        if (c.look != PLAIN) {
            EXPECT_EQ(Constant("znConst1"),
                      (std::vector<float>{6.2831855f, -3.1415927f, 1.0f, -0.5f}))
                << c.why << ": the sine's constants";
        }
        Stop();
    }
}

TEST_F(ZoneCoverLook, RefusedProgramsAreNotAskedAgain) {
    Start(CAPS_PROGRAMS);
    // From here on the device answers a shader build with a failure, so the choice has to fall
    // back to the plain material although the capabilities promise programs.
    RecSetAnswer(DDI_CMD_BUILD_SHADER, DDI_ERR_FAILED);
    LogQueue* log = LogQueueOpen(0);
    EXPECT_EQ(Choose(true, true), PLAIN);
    EXPECT_EQ(cluster.flags, 0u) << "without waving and without light map";
    EXPECT_EQ(map.shaderState, 0u);
    const uint32_t asked = RecCount(DDI_CMD_BUILD_SHADER);
    EXPECT_EQ(asked, 1u);
    // The still look is asked for this time, which shows that one refusal stands for both looks.
    EXPECT_EQ(Choose(true, false), PLAIN);
    EXPECT_EQ(RecCount(DDI_CMD_BUILD_SHADER), asked) << "the refusal holds for the map's life";
    EXPECT_EQ(LogTestDrain(log, 2).size(), 1u) << "the refusal is logged once";
    LogQueueClose(log);
}

TEST_F(ZoneCoverLook, AcceptedProgramsAreAskedOnceAndTheWindReachesTheDevice) {
    Start(CAPS_PROGRAMS);
    EXPECT_EQ(Choose(true, true), PROGRAMS);
    EXPECT_EQ(Choose(true, false), PROGRAMS);
    EXPECT_EQ(RecCount(DDI_CMD_BUILD_SHADER), 1u) << "only the first material is checked";
    EXPECT_EQ(Constant("znConst2"),
              (std::vector<float>{-2.523985e-7f, 2.47609e-5f, -0.0013888397f, 0.04166664f}));
    EXPECT_EQ(Constant("znConst3"), (std::vector<float>{0.15915494f, 0.25f, 0.001f, 0}));
    EXPECT_EQ(Constant("znAfs"), (std::vector<float>{0, 0, 0, 0})) << "the wind at rest";
    // Each call adds the product of its two numbers to the phase: 2 x 0.5 = 1, then 13 x 0.5 =
    // 6.5. The sum of 7.5 passes a full turn and wraps to about 1.2168.
    ZonesAdvanceWind(&map, 2, 0.5f);
    ZonesAdvanceWind(&map, 13, 0.5f);
    const float phase = std::fmod(6.5f + 1.0f, 6.2831855f);
    EXPECT_FLOAT_EQ(map.windPhase, phase);
    // No material is chosen between the advance and this read, so the advance itself must have
    // sent the new phase.
    EXPECT_EQ(Constant("znAfs"), (std::vector<float>{16, 0.2f, 0, phase}))
        << "each draw: (16, 0.2, 0, phase)";
}
