#include "engine/gr/grfvf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Vertices of a format with random floats and group values below groups.
std::vector<uint8_t> RandomVertices(uint32_t format, uint32_t count, uint32_t groups,
                                    std::mt19937* random) {
    const uint32_t bytes = GrFvfVertexBytes(format);
    std::vector<uint8_t> data(size_t(bytes) * count);
    std::uniform_real_distribution<float> value(-1, 1);
    for (size_t i = 0; i < data.size(); i += 4) {
        const float f = value(*random);
        std::memcpy(&data[i], &f, 4);
    }
    if (format & GR_FVF_GROUP) {
        for (uint32_t v = 0; v < count; ++v) {
            // The low byte picks the matrix; the high bytes are carried along.
            const uint32_t group = ((*random)() % groups) | 0xAB0000u;
            std::memcpy(&data[size_t(v) * bytes + 12], &group, 4);
        }
    }
    return data;
}

std::vector<GrMatrix> RandomMatrices(uint32_t count, std::mt19937* random) {
    std::uniform_real_distribution<float> value(-2, 2);
    std::vector<GrMatrix> matrices(count);
    for (GrMatrix& m : matrices) {
        for (auto& row : m.m)
            for (float& f : row)
                f = value(*random);
        m.flags = GR_MATRIX_ROTATE | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    }
    return matrices;
}

TEST(GrFvf, VertexSizes) {
    struct Case {
        uint32_t format, bytes;
    } cases[] = {{0x1, 12},  {0x7, 28},  {0x141, 32},  {0x135, 56}, {0xF37, 84},
                 {0xFF, 68}, {0x7F, 68}, {0xFF00, 64}, {0x8, 4},    {0x8000, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(GrFvfVertexBytes(c.format), c.bytes) << std::hex << c.format;
    uint32_t format, bytes;
    GrFvfMake(1, 2, 1, &format, &bytes);
    EXPECT_EQ(format, 0x305u);
    EXPECT_EQ(bytes, 40u);
    GrFvfMake(1, 2, 2, &format, &bytes);
    EXPECT_EQ(format, 0x307u);
    EXPECT_EQ(bytes, 44u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x705), 3u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x5), 0u);
}

TEST(GrFvf, EveryFastPathMatchesTheGenericPath) {
    struct Pair {
        uint32_t source, dest;
        bool transform;
    } pairs[] = {
        {0x5, 0x1, false},     {0x1, 0x5, false},     {0x7, 0x5, true},      {0x105, 0x101, false},
        {0x101, 0x105, false}, {0x105, 0x105, true},  {0x103, 0x101, true},  {0x107, 0x105, true},
        {0x305, 0x301, false}, {0x301, 0x305, false}, {0x305, 0x305, true},  {0x307, 0x305, true},
        {0x705, 0x701, false}, {0x701, 0x705, false}, {0x705, 0x705, true},  {0x707, 0x705, true},
        {0xF05, 0xF01, false}, {0xF01, 0xF05, false}, {0xF05, 0xF05, true},  {0xF07, 0xF05, true},
        {0x105, 0x5, false},   {0x305, 0x5, false},   {0x705, 0x5, false},   {0xF05, 0x5, false},
        {0x107, 0x5, true},    {0x307, 0x5, true},    {0x707, 0x5, true},    {0xF07, 0x5, true},
        {0x705, 0x105, false}, {0x705, 0x305, false}, {0x105, 0x305, false}, {0x705, 0x105, true},
        {0x705, 0x305, true},  {0x105, 0x305, true},  {0x135, 0x141, false}, {0x335, 0x341, false},
        {0x337, 0x341, true},  {0x337, 0x343, false}, {0x735, 0x741, false}, {0x737, 0x741, true},
        {0x737, 0x743, false}, {0xF37, 0xF41, true},  {0xF37, 0xF43, false}, {0xF35, 0xF41, false},
    };
    std::mt19937 random(11);
    const uint32_t count = 37, groups = 5;
    const std::vector<GrMatrix> matrices = RandomMatrices(groups, &random);
    for (const Pair& p : pairs) {
        EXPECT_TRUE(IGrFvfHasFastPath(p.dest, p.source, p.transform)) << std::hex << p.source;
        const std::vector<uint8_t> source = RandomVertices(p.source, count, groups, &random);
        const uint32_t bytes = GrFvfVertexBytes(p.dest);
        std::vector<uint8_t> fast(size_t(bytes) * (count + 2), 0xEE), generic(fast);
        ConvertFvf(fast.data(), 1, p.dest, source.data(), p.source, count, matrices.data(),
                   p.transform);
        IGrConvertFvfGeneric(generic.data() + bytes, p.dest, source.data(), p.source, count,
                             matrices.data(), p.transform);
        EXPECT_EQ(fast, generic) << std::hex << "0x" << p.source << " -> 0x" << p.dest
                                 << (p.transform ? " T" : "");
    }
    EXPECT_FALSE(IGrFvfHasFastPath(0x41, 0x35, false));
}

TEST(GrFvf, GroupsPickTheirMatrices) {
    GrMatrix matrices[2];
    GrMatrixIdentity(&matrices[0]);
    GrMatrixIdentity(&matrices[1]);
    matrices[1].m[0][3] = 1;
    // 0x107: position, group, normal, set 0.
    const float base[3] = {2, 3, 4};
    std::vector<uint8_t> source(2 * 36);
    for (uint32_t v = 0; v < 2; ++v) {
        uint8_t* vertex = &source[36 * v];
        std::memcpy(vertex, base, 12);
        const uint32_t group = v == 1 ? 0x301 : 0x300; // only the low byte counts
        std::memcpy(vertex + 12, &group, 4);
    }
    std::vector<uint8_t> dest(2 * 32);
    ConvertFvf(dest.data(), 0, 0x105, source.data(), 0x107, 2, matrices, 0);
    float first[3], second[3];
    std::memcpy(first, &dest[0], 12);
    std::memcpy(second, &dest[32], 12);
    EXPECT_EQ(first[0], 2.0f) << "group 0 stays";
    EXPECT_EQ(second[0], 3.0f) << "group 1 moves";
    EXPECT_EQ(second[1], 3.0f);

    // Without a transform a destination group is written as 0.
    std::vector<uint8_t> grouped(2 * 36, 0xEE);
    ConvertFvf(grouped.data(), 0, 0x107, dest.data(), 0x105, 2, nullptr, 0);
    uint32_t group;
    std::memcpy(&group, &grouped[36 + 12], 4);
    EXPECT_EQ(group, 0u);
}

TEST(GrFvf, PackedFramesArePackedButNeverUnpacked) {
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, zero[3] = {0, 0, 0};
    EXPECT_EQ(GrFvfPackVector(up), 0x8080FFu);
    EXPECT_EQ(GrFvfPackVector(down), 0x808000u);
    EXPECT_EQ(GrFvfPackVector(zero), 0x808080u);

    // 0x35: position, normal, tangent, bitangent -> 0x41 position and packed frame.
    float vertex[12] = {1, 2, 3, 0, 0, 1, 0, 0, -1, 0, 0, 0};
    uint8_t packed[24];
    ConvertFvf(packed, 0, 0x41, vertex, 0x35, 1, nullptr, 0);
    uint32_t words[3];
    std::memcpy(words, packed + 12, 12);
    EXPECT_EQ(words[0], 0x8080FFu);
    EXPECT_EQ(words[1], 0x808000u);
    EXPECT_EQ(words[2], 0x808080u);

    uint8_t plain[32];
    std::memset(plain, 0xEE, sizeof(plain));
    uint8_t withSet[32] = {};
    std::memcpy(withSet, packed, 24);
    ConvertFvf(plain, 0, 0x105, withSet, 0x141, 1, nullptr, 0);
    float normal[3];
    std::memcpy(normal, plain + 12, 12);
    EXPECT_EQ(normal[0], 0.0f);
    EXPECT_EQ(normal[2], 0.0f) << "a packed frame never feeds a normal";
}

TEST(GrFvf, TextureCoordinatesTransformInPlace) {
    // 0x301: position and two sets.
    float vertices[2][7] = {{0, 0, 0, 1, 2, 3, 4}, {0, 0, 0, 5, 6, 7, 8}};
    float copy[2][7];
    std::memcpy(copy, vertices, sizeof(copy));
    GrMatrix m;
    GrMatrixIdentity(&m);
    GrFvfTransformTexCoords(vertices, 0, 0x301, 1, 2, &m);
    EXPECT_EQ(0, std::memcmp(copy, vertices, sizeof(copy))) << "identity changes nothing";

    m.m[0][3] = 0.5f;
    m.m[1][3] = 0.25f;
    GrFvfTransformTexCoords(vertices, 1, 0x301, 1, 1, &m);
    EXPECT_FLOAT_EQ(vertices[1][5], 7.5f);
    EXPECT_FLOAT_EQ(vertices[1][6], 8.25f);
    EXPECT_FLOAT_EQ(vertices[0][5], 3) << "vertices before the first stay";

    m.flags = GR_MATRIX_SCALE;
    m.m[0][0] = 2;
    m.m[0][1] = 100; // ignored for a pure scale
    GrFvfTransformTexCoords(vertices, 0, 0x301, 0, 1, &m);
    EXPECT_FLOAT_EQ(vertices[0][3], 2.5f);
    EXPECT_FLOAT_EQ(vertices[0][4], 2.25f);
    m.flags = GR_MATRIX_ROTATE;
    GrFvfTransformTexCoords(vertices, 0, 0x301, 0, 1, &m);
    EXPECT_FLOAT_EQ(vertices[0][3], 2 * 2.5f + 100 * 2.25f + 0.5f);
    EXPECT_DEATH(GrFvfTransformTexCoords(vertices, 0, 0x301, 2, 1, &m),
                 "texCoord < GR_FVF_TEXCOORD_COUNT\\(destFvf\\)");
}

TEST(GrFvf, DepthPerVertexForSorting) {
    // 0x3: position and group; the whole group value selects the row.
    struct Vertex {
        float p[3];
        uint32_t group;
    } vertices[2] = {{{1, 2, 3}, 0}, {{1, 2, 3}, 1}};
    const float rows[2][4] = {{0, 0, 1, 0}, {1, 1, 0, 10}};
    float out[2];
    DdiVertexProjectPositions(out, vertices, 0x3, 2, rows);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 13.0f);
}

TEST(GrFvfDeathTest, ATransformCannotKeepGroups) {
    uint8_t buffer[64] = {};
    GrMatrix m;
    GrMatrixIdentity(&m);
    EXPECT_DEATH(ConvertFvf(buffer, 0, 0x7, buffer, 0x5, 1, &m, 1),
                 "!transform \\|\\| !\\(destFvf & GR_FVF_GROUP\\)");
}

} // namespace
