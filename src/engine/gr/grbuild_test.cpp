#include "engine/gr/grbuild.h"

#include "base/rtl/logtest.h"
#include "engine/gr/grmatshader.h"
#include "engine/gr/grmodeltest.h"
#include "engine/gr/img/imgdxt.h"

#include <cmath>
#include <cstring>

// Its own namespace, so batch-compiled test files never share helper names.
namespace grbuild_test {

namespace {

struct V {
    float p[3], n[3], uv[2];
};

class GrBuild : public GrModelTest {
protected:
    void SetUp() override {
        GrModelTest::SetUp();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        LogQueueClose(m_log);
        GrModelTest::TearDown();
    }
    std::vector<std::string> Logged() { return LogTestDrain(m_log); }
    // The vertices and indices the back end reads for the geoset (callback slots 16 and 17).
    void Read(HGrGeoset geoset, std::vector<V>* vertices, std::vector<uint16_t>* indices) {
        ReadId(IGrGeosetFromHandle(geoset)->m_id, vertices, indices);
    }
    void ReadId(uint32_t id, std::vector<V>* vertices, std::vector<uint16_t>* indices) {
        uint32_t count = 0, format = 0, active = 0;
        const void* bits = nullptr;
        DdiGeosetGetVertices(id, &count, &bits, &format);
        ASSERT_EQ(format, 0x105u) << "position, normal and one coordinate set";
        vertices->resize(count);
        std::memcpy(vertices->data(), bits, count * sizeof(V));
        const uint16_t* first = nullptr;
        DdiGeosetGetIndices(id, &count, &first, &active);
        indices->assign(first, first + count);
    }
    LogQueue* m_log = nullptr;

    static void ExpectVertex(const V& v, const float (&expected)[8], const std::string& what) {
        const float got[8] = {v.p[0], v.p[1], v.p[2], v.n[0], v.n[1], v.n[2], v.uv[0], v.uv[1]};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(got[i], expected[i], 4e-6f) << what << " field " << i;
    }
};

TEST_F(GrBuild, BoxFollowsItsVertexTable) {
    const float lo[3] = {1, 2, 3}, hi[3] = {5, 8, 4};
    HGrGeoset box = Keep(GrBuildBoxGeoset(lo, hi));
    ASSERT_TRUE(box);
    std::vector<V> v;
    std::vector<uint16_t> idx;
    Read(box, &v, &idx);
    ASSERT_EQ(v.size(), 26u);
    struct Row {
        int vertex;
        float expected[8];
    } rows[] = {
        {0, {3, 5, 3, 0, 0, -1, 0, 0}},         {1, {1, 2, 3, 0, 0, -1, 0, 0.25f}},
        {4, {1, 8, 3, 0, 0, -1, 0.75f, 0.25f}}, {5, {3, 5, 4, 0, 0, 1, 0, 1}},
        {8, {5, 8, 4, 0, 0, 1, 0.5f, 0.75f}},   {13, {5, 2, 4, 0, -1, 0, 0.25f, 0.75f}},
        {14, {5, 2, 3, 1, 0, 0, 0.25f, 0.25f}}, {19, {1, 8, 3, 0, 1, 0, 0.75f, 0.25f}},
        {23, {1, 2, 3, -1, 0, 0, 1, 0.25f}},    {25, {1, 2, 4, -1, 0, 0, 1, 0.75f}},
    };
    for (const Row& row : rows)
        ExpectVertex(v[row.vertex], row.expected, "box vertex " + std::to_string(row.vertex));
    const std::vector<uint16_t> triangles = {
        0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,  5,  6,  7,  5,
        7,  8,  5,  8,  9,  5,  9,  6,  10, 11, 12, 12, 11, 13, 14, 15,
        16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25,
    };
    EXPECT_EQ(idx, triangles);

    // A box squeezed to one point keeps the whole table.
    const float p[3] = {7, 7, 7};
    HGrGeoset point = Keep(GrBuildBoxGeoset(p, p));
    ASSERT_TRUE(point);
    Read(point, &v, &idx);
    EXPECT_EQ(idx, triangles);
    for (const V& vertex : v)
        EXPECT_TRUE(vertex.p[0] == 7 && vertex.p[1] == 7 && vertex.p[2] == 7);
}

TEST_F(GrBuild, RefusedShapesAreNullWithALogLine) {
    HGrMaterial material = Material(2);
    struct Case {
        const char* what;
        HandleRec* (*build)(HGrMaterial);
    } cases[] = {
        {"box with max x below min x",
         [](HGrMaterial) {
             const float a[3] = {0, 0, 0}, b[3] = {-1, 1, 1};
             return GrBuildBoxGeoset(a, b);
         }},
        {"box with max z below min z",
         [](HGrMaterial) {
             const float a[3] = {0, 0, 0}, b[3] = {1, 1, -0.5f};
             return GrBuildBoxGeoset(a, b);
         }},
        {"disc of 2 rings",
         [](HGrMaterial m) {
             const float c[3] = {0, 0, 0};
             return GrBuildDiscModel(c, 1, 2, 0, m);
         }},
        {"disc past 16-bit indices",
         [](HGrMaterial m) {
             const float c[3] = {0, 0, 0};
             return GrBuildDiscModel(c, 1, 65536, 0, m);
         }},
        {"disc without a material",
         [](HGrMaterial) {
             const float c[3] = {0, 0, 0};
             return GrBuildDiscModel(c, 1, 8, 0, nullptr);
         }},
        {"cylinder of 2 rings",
         [](HGrMaterial) {
             const float c[2] = {0, 0}, zr[2] = {0, 1};
             return GrBuildRingGeoset(c, 1, zr, 2);
         }},
        {"cylinder past 16-bit indices",
         [](HGrMaterial m) {
             const float c[2] = {0, 0}, zr[2] = {0, 1};
             return GrBuildRingModel(c, 1, zr, 16383, m);
         }},
    };
    for (const Case& c : cases) {
        Logged();
        EXPECT_EQ(c.build(material), nullptr) << c.what;
        EXPECT_EQ(Logged().size(), 1u) << c.what << ": one log line";
    }
    const float lo[3] = {0, 0, 0}, nanBox[3] = {std::nanf(""), 0, 0};
    EXPECT_EQ(GrBuildBoxGeoset(lo, nanBox), nullptr) << "a NaN corner";

    // The largest addressable rings still build.
    const float c2[2] = {0, 0}, zr[2] = {0, 1};
    HGrGeoset big = Keep(GrBuildRingGeoset(c2, 1, zr, GR_BUILD_RING_MAX_RINGS));
    ASSERT_TRUE(big);
    EXPECT_EQ(IGrGeosetFromHandle(big)->m_data->vertexCount, 65534u);
}

TEST_F(GrBuild, DiscOfThreeRings) {
    HGrMaterial material = Material(2);
    const float centre[3] = {10, 20, 5};
    struct Case {
        int32_t kind;
        float centreUv[2];
        float rimUv[3][2];
    } cases[] = {
        {1, {0.5f, 0.5f}, {{1, 0.5f}, {0.25f, 0.0669873f}, {0.25f, 0.9330127f}}},
        {0, {0, 0}, {{1, 0}, {-0.5f, 0.8660254f}, {-0.5f, -0.8660254f}}},
    };
    for (const Case& c : cases) {
        HGrModel model = Keep(GrBuildDiscModel(centre, 2, 3, c.kind, material));
        ASSERT_TRUE(model);
        CIGrModel* ptr = IGrModelFromHandle(model);
        ASSERT_EQ(ptr->m_submodel.Count(), 1u);
        EXPECT_EQ(ptr->m_submodel[0].m_material, IGrMaterialFromHandle(material));
        std::vector<V> v;
        std::vector<uint16_t> idx;
        ReadId(ptr->m_submodel[0].m_geoset->m_id, &v, &idx);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(idx, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 1, 3}));
        const float centreRow[8] = {10, 20, 5, 0, 0, -1, c.centreUv[0], c.centreUv[1]};
        ExpectVertex(v[0], centreRow, "centre");
        const float cosines[3][2] = {{1, 0}, {-0.5f, 0.8660254f}, {-0.5f, -0.8660254f}};
        for (int i = 0; i < 3; ++i) {
            const float row[8] = {10 + 2 * cosines[i][0], 20 + 2 * cosines[i][1], 5, 0, 0, -1,
                                  c.rimUv[i][0],          c.rimUv[i][1]};
            ExpectVertex(v[1 + i], row,
                         "rim " + std::to_string(i) + " kind " + std::to_string(c.kind));
        }
        // The model holds the only reference to its geoset: the builder closed its handle.
        EXPECT_EQ(ptr->m_submodel[0].m_geoset->m_refCount.load(), 2) << "submodel's two counts";
    }
}

TEST_F(GrBuild, CylinderOfThreeRings) {
    const float centre[2] = {1, 2};
    // Given upside down: the +z cap stays at the second value.
    const float zRange[2] = {4, 0};
    HGrGeoset ring = Keep(GrBuildRingGeoset(centre, 2, zRange, 3));
    ASSERT_TRUE(ring);
    std::vector<V> v;
    std::vector<uint16_t> idx;
    Read(ring, &v, &idx);
    ASSERT_EQ(v.size(), 18u);
    ASSERT_EQ(idx.size(), 36u);
    const float rim = std::atan2(2.0f, 2.0f) / 3.14159265f; // 0.25
    const float top[8] = {1, 2, 0, 0, 0, 1, 0.5f, 1};
    const float bottom[8] = {1, 2, 4, 0, 0, -1, 0.5f, 0};
    ExpectVertex(v[0], top, "top centre at z1");
    ExpectVertex(v[5], bottom, "bottom centre at z0");
    const float first[8] = {3, 2, 0, 0, 0, 1, 0, 0.5f + rim};
    ExpectVertex(v[1], first, "first top rim vertex");
    const float second[8] = {0, 2 + 1.7320508f, 0, 0, 0, 1, 1.0f / 3, 0.5f + rim};
    ExpectVertex(v[2], second, "second top rim vertex");
    struct Repeat {
        int vertex, of;
    } repeats[] = {{4, 1}, {9, 6}, {16, 10}, {17, 11}};
    for (const Repeat& r : repeats) {
        const std::string what = "vertex " + std::to_string(r.vertex);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(v[r.vertex].p[c], v[r.of].p[c]) << what << " repeats vertex " << r.of;
            EXPECT_EQ(v[r.vertex].n[c], v[r.of].n[c]) << what << " repeats vertex " << r.of;
        }
        EXPECT_EQ(v[r.vertex].uv[0], 1.0f) << what << " closes the strip";
        EXPECT_EQ(v[r.vertex].uv[1], v[r.of].uv[1]) << what;
    }
    const float side[8] = {3, 2, 4, 1, 0, 0, 0, 0.5f - rim};
    ExpectVertex(v[11], side, "first bottom side vertex faces outwards");
    const std::vector<uint16_t> expected = {0,  1,  2,  0,  2,  3,  0,  3,  4,  5,  7,  6,
                                            5,  8,  7,  5,  9,  8,  10, 11, 12, 12, 11, 13,
                                            12, 13, 14, 14, 13, 15, 14, 15, 16, 16, 15, 17};
    EXPECT_EQ(idx, expected);
}

TEST_F(GrBuild, QuadCoordinatesByKind) {
    const float rect[4] = {0, 0, 1, 1};
    struct Case {
        int32_t kind;
        float uv[4][2];
    } cases[] = {
        {1, {{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
        {0, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
        {7, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}}},
    };
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const Case& c : cases) {
        HGrGeoset quad = Keep(GrBuildQuadGeoset(rect, 0.5f, c.kind));
        std::vector<V> v;
        std::vector<uint16_t> idx;
        Read(quad, &v, &idx);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(idx, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        for (int i = 0; i < 4; ++i) {
            const float row[8] = {corners[i][0], corners[i][1], 0.5f, 0, 0, -1,
                                  c.uv[i][0],    c.uv[i][1]};
            ExpectVertex(v[i], row,
                         "kind " + std::to_string(c.kind) + " vertex " + std::to_string(i));
        }
    }
}

TEST_F(GrBuild, ModelsDrawThroughTheDevice) {
    HGrMaterial material = Material(2);
    const float rect[4] = {-1, -1, 1, 1}, centre[2] = {0, 0}, z[2] = {10, 12};
    HGrModel models[2] = {Keep(GrBuildQuadModel(rect, 10, 1, material)),
                          Keep(GrBuildRingModel(centre, 1, z, 4, material))};
    ASSERT_TRUE(models[0] && models[1]);
    for (HGrModel model : models) {
        CIGrSubmodel& sub = IGrModelFromHandle(model)->m_submodel[0];
        EXPECT_EQ(sub.m_shown, 1u);
        EXPECT_EQ(sub.m_color, 0xFFFFFFFFu);
    }
    const uint32_t clear = 0;
    GrDeviceClear(m_device, GR_CLEAR_DEPTH, &clear);
    GrModelsSetFrustum(2, models);
    GrDeviceRenderModels(m_device, 2, models, 0);
    GrDeviceFlush(m_device);
    EXPECT_EQ(RecCount(DDI_CMD_DRAW_BATCH), 1u) << RecText();
}

struct ColorCase {
    uint32_t color;
    uint32_t format;
    uint32_t op;
    uint8_t block[16];
    size_t blockBytes;
};

TEST_F(GrBuild, ColourTexturesAndMaterials) {
    const ColorCase cases[] = {
        {0x00000000, GR_FORMAT_DXT1, 7, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8},
        {0x80FF0000, GR_FORMAT_DXT5, 7, {0x80, 0x80, 0, 0, 0, 0, 0, 0}, 8},
        {0xFFFFFFFF, GR_FORMAT_DXT1, 0, {}, 0},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "colour 0x" << c.color);
        HGrTexture texture = Keep(GrTextureCreateColor(c.color));
        const CIGrTexture2dData* data = IGrTexture2d(IGrTextureFromHandle(texture));
        uint32_t dims[2], levels, flags;
        const_cast<CIGrTexture2dData*>(data)->GetDesc(dims, &levels, &flags);
        EXPECT_EQ(dims[0], 4u);
        EXPECT_EQ(levels, 3u);
        for (uint32_t level = 0; level < 3; ++level) {
            const uint8_t* bits;
            uint32_t format;
            Coord2u levelDims;
            data->GetLevel(level, &bits, &format, &levelDims);
            EXPECT_EQ(format, c.format);
            EXPECT_EQ(std::memcmp(bits, c.block, c.blockBytes), 0) << "level " << level;
        }
        HGrMaterial material = Keep(GrMaterialCreateColorPlain(c.color));
        const CIGrMaterial* ptr = IGrMaterialFromHandle(material);
        ASSERT_EQ(ptr->m_shader->m_data->m_a.Count(), 1u);
        EXPECT_EQ(ptr->m_shader->m_data->m_a[0], c.op) << "layer op";
        ASSERT_EQ(ptr->m_textures->m_textures.Count(), 1u);
        EXPECT_EQ(ptr->m_textures->m_textures[0]->m_refCount.load(), 1)
            << "the material holds the only reference to its texture";
    }
    // Two calls never share a material: each has a texture of its own.
    HGrMaterial a = Keep(GrMaterialCreateColor(0xFF102030, 0, 0));
    HGrMaterial b = Keep(GrMaterialCreateColor(0xFF102030, 0, 0));
    EXPECT_NE(IGrMaterialFromHandle(a), IGrMaterialFromHandle(b));
}

TEST_F(GrBuild, ColourBlocksByAlpha) {
    // The opaque form may use the three-colour midpoint; the DXT5 colour half never does.
    uint8_t block[16];
    uint32_t format;
    BuildColorBlock(0xFF808080, &format, block);
    uint8_t expected[8];
    ImgDxtSolidColorBlock(expected, 0xFF808080, true);
    EXPECT_EQ(format, GR_FORMAT_DXT1);
    EXPECT_EQ(std::memcmp(block, expected, 8), 0);
    BuildColorBlock(0x40808080, &format, block);
    ImgDxtSolidColorBlock(expected, 0x40808080, false);
    EXPECT_EQ(format, GR_FORMAT_DXT5);
    EXPECT_EQ(std::memcmp(block + 8, expected, 8), 0);
    EXPECT_EQ(block[0], 0x40);
    EXPECT_EQ(block[1], 0x40);
}

TEST_F(GrBuild, CubeFacesShareTheColourBlock) {
    HGrTexture cube = Keep(GrTextureCubeCreateColor(0x00000000, 0));
    ASSERT_TRUE(cube);
    CIGrTexture* texture = IGrTextureFromHandle(cube);
    ASSERT_EQ(IGrTextureGetType(texture), uint32_t(DDI_TEXTURE_CUBE));
    const auto* data = static_cast<const CIGrTextureCubeData*>(texture->m_data);
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < 3; ++level) {
            const uint8_t* bits;
            uint32_t format;
            Coord2u dims;
            data->GetFaceLevel(face, level, &bits, &format, &dims);
            EXPECT_EQ(format, GR_FORMAT_DXT1);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(bits[i], 0xFF) << "face " << face << " level " << level;
        }
    }
}

} // namespace

} // namespace grbuild_test
