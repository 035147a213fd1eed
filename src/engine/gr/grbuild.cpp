#include "engine/gr/grbuild.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/img/imgdxt.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t BUILD_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);
// The single-precision full turn the ring angles step by.
constexpr float TURN = 6.2831855f;
constexpr float PI = 3.14159265f;
constexpr uint32_t TEXOP_BLEND_TEXTURE_ALPHA = 7;

struct BuildVertex {
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(BuildVertex) == 32, "vertex format 0x105 is 32 bytes");

BuildVertex Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
    return {{x, y, z}, {nx, ny, nz}, {u, v}};
}

HGrGeoset CreateGeoset(const std::vector<BuildVertex>& vertices,
                       const std::vector<uint16_t>& indices) {
    return GrGeosetCreate(uint32_t(vertices.size()), BUILD_FVF, vertices.data(),
                          uint32_t(indices.size()), indices.data(), 0);
}

// A model over the geoset with the material; the model holds the geometry, so the builder's
// own handle goes.
HGrModel ModelOver(HGrGeoset geoset, HGrMaterial material) {
    if (!geoset)
        return nullptr;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

bool RingsValid(uint32_t rings, uint32_t maxRings, const char* shape) {
    if (rings >= 3 && rings <= maxRings)
        return true;
    LogMsgA(2, "%s refused: %u rings (3 to %u)", shape, rings, maxRings);
    return false;
}

} // namespace

HGrGeoset GrBuildBoxGeoset(const float minPoint[3], const float maxPoint[3]) {
    const float* a = minPoint;
    const float* b = maxPoint;
    // Written as "not >=" so a NaN coordinate is refused too.
    if (!(b[0] >= a[0]) || !(b[1] >= a[1]) || !(b[2] >= a[2])) {
        LogMsgA(2, "Box refused: max point (%g, %g, %g) below min point (%g, %g, %g)", b[0], b[1],
                b[2], a[0], a[1], a[2]);
        return nullptr;
    }
    const float cx = (a[0] + b[0]) * 0.5f;
    const float cy = (a[1] + b[1]) * 0.5f;
    const std::vector<BuildVertex> vertices = {
        Vertex(cx, cy, a[2], 0, 0, -1, 0, 0),
        Vertex(a[0], a[1], a[2], 0, 0, -1, 0, 0.25f),
        Vertex(b[0], a[1], a[2], 0, 0, -1, 0.25f, 0.25f),
        Vertex(b[0], b[1], a[2], 0, 0, -1, 0.5f, 0.25f),
        Vertex(a[0], b[1], a[2], 0, 0, -1, 0.75f, 0.25f),
        Vertex(cx, cy, b[2], 0, 0, 1, 0, 1),
        Vertex(a[0], a[1], b[2], 0, 0, 1, 0, 0.75f),
        Vertex(b[0], a[1], b[2], 0, 0, 1, 0.25f, 0.75f),
        Vertex(b[0], b[1], b[2], 0, 0, 1, 0.5f, 0.75f),
        Vertex(a[0], b[1], b[2], 0, 0, 1, 0.75f, 0.75f),
        Vertex(a[0], a[1], a[2], 0, -1, 0, 0, 0.25f),
        Vertex(b[0], a[1], a[2], 0, -1, 0, 0.25f, 0.25f),
        Vertex(a[0], a[1], b[2], 0, -1, 0, 0, 0.75f),
        Vertex(b[0], a[1], b[2], 0, -1, 0, 0.25f, 0.75f),
        Vertex(b[0], a[1], a[2], 1, 0, 0, 0.25f, 0.25f),
        Vertex(b[0], b[1], a[2], 1, 0, 0, 0.5f, 0.25f),
        Vertex(b[0], a[1], b[2], 1, 0, 0, 0.25f, 0.75f),
        Vertex(b[0], b[1], b[2], 1, 0, 0, 0.5f, 0.75f),
        Vertex(b[0], b[1], a[2], 0, 1, 0, 0.5f, 0.25f),
        Vertex(a[0], b[1], a[2], 0, 1, 0, 0.75f, 0.25f),
        Vertex(b[0], b[1], b[2], 0, 1, 0, 0.5f, 0.75f),
        Vertex(a[0], b[1], b[2], 0, 1, 0, 0.75f, 0.75f),
        Vertex(a[0], b[1], a[2], -1, 0, 0, 0.75f, 0.25f),
        Vertex(a[0], a[1], a[2], -1, 0, 0, 1, 0.25f),
        Vertex(a[0], b[1], b[2], -1, 0, 0, 0.75f, 0.75f),
        Vertex(a[0], a[1], b[2], -1, 0, 0, 1, 0.75f),
    };
    const std::vector<uint16_t> indices = {
        0,  2,  1,  0,  3,  2,  0,  4,  3,  0,  1,  4,  5,  6,  7,  5,
        7,  8,  5,  8,  9,  5,  9,  6,  10, 11, 12, 12, 11, 13, 14, 15,
        16, 16, 15, 17, 18, 19, 20, 20, 19, 21, 22, 23, 24, 24, 23, 25,
    };
    return CreateGeoset(vertices, indices);
}

HGrModel GrBuildDiscModel(const float center[3], float radius, uint32_t rings, int32_t texCoordKind,
                          HGrMaterial material) {
    if (!RingsValid(rings, GR_BUILD_DISC_MAX_RINGS, "Disc"))
        return nullptr;
    if (!HandleLookup(material, GR_KEY_MATERIAL)) {
        LogMsgA(2, "Disc refused: no material");
        return nullptr;
    }
    const bool texture = texCoordKind == GR_BUILD_TEXCOORDS_TEXTURE;
    std::vector<BuildVertex> vertices;
    vertices.reserve(rings + 1);
    vertices.push_back(
        Vertex(center[0], center[1], center[2], 0, 0, -1, texture ? 0.5f : 0, texture ? 0.5f : 0));
    const float step = TURN / float(rings);
    float angle = 0;
    for (uint32_t i = 1; i <= rings; ++i, angle += step) {
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        vertices.push_back(Vertex(center[0] + radius * c, center[1] + radius * s, center[2], 0, 0,
                                  -1, texture ? 0.5f + 0.5f * c : c,
                                  texture ? 0.5f - 0.5f * s : s));
    }
    std::vector<uint16_t> indices;
    indices.reserve(3 * rings);
    for (uint32_t i = 1; i <= rings; ++i) {
        indices.push_back(0);
        indices.push_back(uint16_t(i % rings + 1));
        indices.push_back(uint16_t(i));
    }
    return ModelOver(CreateGeoset(vertices, indices), material);
}

HGrGeoset GrBuildRingGeoset(const float center[2], float radius, const float zRange[2],
                            uint32_t rings) {
    if (!RingsValid(rings, GR_BUILD_RING_MAX_RINGS, "Cylinder"))
        return nullptr;
    const uint32_t n = rings;
    const float z0 = zRange[0];
    const float z1 = zRange[1];
    const float rim = std::atan2(std::fabs(z1 - z0) * 0.5f, radius) / PI;
    std::vector<BuildVertex> vertices(4 * n + 6);
    vertices[0] = Vertex(center[0], center[1], z1, 0, 0, 1, 0.5f, 1);
    vertices[n + 2] = Vertex(center[0], center[1], z0, 0, 0, -1, 0.5f, 0);
    const float step = TURN / float(n);
    float angle = 0;
    for (uint32_t i = 0; i <= n; ++i) {
        // The last column repeats the first position exactly, with u = 1.
        const float theta = i == n ? 0 : angle;
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        const float x = center[0] + radius * c;
        const float y = center[1] + radius * s;
        const float u = float(i) / float(n);
        vertices[1 + i] = Vertex(x, y, z1, 0, 0, 1, u, 0.5f + rim);
        vertices[n + 3 + i] = Vertex(x, y, z0, 0, 0, -1, u, 0.5f - rim);
        vertices[2 * n + 4 + 2 * i] = Vertex(x, y, z1, c, s, 0, u, 0.5f + rim);
        vertices[2 * n + 5 + 2 * i] = Vertex(x, y, z0, c, s, 0, u, 0.5f - rim);
        angle += step;
    }
    std::vector<uint16_t> indices;
    indices.reserve(12 * n);
    const auto triangle = [&indices](uint32_t i0, uint32_t i1, uint32_t i2) {
        indices.insert(indices.end(), {uint16_t(i0), uint16_t(i1), uint16_t(i2)});
    };
    for (uint32_t j = 0; j < n; ++j)
        triangle(0, j + 1, j + 2);
    for (uint32_t k = 0; k < n; ++k)
        triangle(n + 2, n + k + 4, n + k + 3);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t r = 2 * n + 4 + 2 * k;
        triangle(r, r + 1, r + 2);
        triangle(r + 2, r + 1, r + 3);
    }
    return CreateGeoset(vertices, indices);
}

HGrModel GrBuildRingModel(const float center[2], float radius, const float zRange[2],
                          uint32_t rings, HGrMaterial material) {
    return ModelOver(GrBuildRingGeoset(center, radius, zRange, rings), material);
}

HGrGeoset GrBuildQuadGeoset(const float rect[4], float z, int32_t texCoordKind) {
    const bool texture = texCoordKind == GR_BUILD_TEXCOORDS_TEXTURE;
    const float low = texture ? 0.0f : -1.0f;
    const float vLow = texture ? 1.0f : -1.0f;
    const float vHigh = texture ? 0.0f : 1.0f;
    const std::vector<BuildVertex> vertices = {
        Vertex(rect[0], rect[1], z, 0, 0, -1, low, vLow),
        Vertex(rect[0], rect[3], z, 0, 0, -1, low, vHigh),
        Vertex(rect[2], rect[1], z, 0, 0, -1, 1, vLow),
        Vertex(rect[2], rect[3], z, 0, 0, -1, 1, vHigh),
    };
    return CreateGeoset(vertices, {0, 1, 2, 2, 1, 3});
}

HGrModel GrBuildQuadModel(const float rect[4], float z, int32_t texCoordKind,
                          HGrMaterial material) {
    return ModelOver(GrBuildQuadGeoset(rect, z, texCoordKind), material);
}

void BuildColorBlock(uint32_t color, uint32_t* format, uint8_t block[16]) {
    const uint32_t alpha = color >> 24;
    if (alpha == 0) {
        // Equal end colours put the block in three-colour mode, every texel transparent.
        *format = GR_FORMAT_DXT1;
        std::memset(block, 0xFF, 8);
        return;
    }
    if (alpha == 255) {
        *format = GR_FORMAT_DXT1;
        ImgDxtSolidColorBlock(block, color, true);
        return;
    }
    *format = GR_FORMAT_DXT5;
    ImgDxtSolidAlphaBlock(block, alpha);
    ImgDxtSolidColorBlock(block + 8, color, false);
}

HGrTexture GrTextureCreateColor(uint32_t color) {
    return GrTextureCreateColorFlags(color, 0);
}

HGrTexture GrTextureCreateColorFlags(uint32_t color, uint32_t textureFlags) {
    // The block lives on this stack frame only.
    ASSERT(!(textureFlags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    uint8_t block[16];
    uint32_t format;
    BuildColorBlock(color, &format, block);
    uint8_t* levels[3] = {block, block, block};
    return GrTextureCreate(levels, format, {4, 4}, 3, textureFlags);
}

HGrTexture GrTextureCubeCreateColor(uint32_t color, uint32_t textureFlags) {
    uint8_t block[16];
    uint32_t format;
    BuildColorBlock(color, &format, block);
    uint8_t* levels[3] = {block, block, block};
    uint8_t** const faces[6] = {levels, levels, levels, levels, levels, levels};
    return GrTextureCubeCreate(faces, format, {4, 4}, 3, textureFlags);
}

HGrMaterial GrMaterialCreateColor(uint32_t color, uint32_t materialFlags, uint32_t textureFlags) {
    HGrTexture texture = GrTextureCreateColorFlags(color, textureFlags);
    const uint32_t op = (color >> 24) == 255 ? GR_TEXOP_LOAD : TEXOP_BLEND_TEXTURE_ALPHA;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr,
                                            materialFlags, GR_SORT_DEFAULT);
    // The material holds the only reference to its texture.
    HandleClose(texture);
    return material;
}

HGrMaterial GrMaterialCreateColorPlain(uint32_t color) {
    return GrMaterialCreateColor(color, 0, 0);
}
