// Watertight coverage: closed meshes drawn with a counting blend (each write adds 1 to a
// zeroed target) must leave every pixel inside at exactly 1, on the per-pixel path and the
// row walk alike, however the rows are dealt out to threads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9raster.h"
#include "platform/d3d9/d3d9test.h"
#include "platform/d3d9/d3d9vs.h"

namespace cover {

constexpr uint32_t SCREEN_FVF = D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE;
constexpr uint32_t COUNT = 0x01010101; // one step of every channel per write

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
};

struct ClipVertex {
    float x, y, z;
};

uint32_t s_seed = 77;
float Jitter(float range) { // -range .. range
    s_seed = s_seed * 1664525u + 1013904223u;
    return range * (static_cast<float>(s_seed >> 8) / 8388608.0f - 1.0f);
}

// A rectangle whose sides run between pixel centres, split into a fan of `count` triangles
// (a multiple of 4) around (cx, cy): its border points walk the sides unevenly, corners
// included, so the inside is exactly the pixels left..right-1 x top..bottom-1.
std::vector<ScreenVertex> Fan(int32_t left, int32_t top, int32_t right, int32_t bottom, float cx,
                              float cy, uint32_t count) {
    const float x0 = left - 0.5f, y0 = top - 0.5f, x1 = right - 0.5f, y1 = bottom - 0.5f;
    const uint32_t perSide = count / 4;
    auto border = [&](uint32_t i) -> std::pair<float, float> {
        const uint32_t k = i % perSide;
        const float t = (static_cast<float>(k) + (k == 0 ? 0.0f : 0.37f * (k % 3))) / perSide;
        switch (i / perSide % 4) {
        case 0:
            return {x0 + (x1 - x0) * t, y0};
        case 1:
            return {x1, y0 + (y1 - y0) * t};
        case 2:
            return {x1 - (x1 - x0) * t, y1};
        default:
            return {x0, y1 - (y1 - y0) * t};
        }
    };
    std::vector<ScreenVertex> out;
    for (uint32_t i = 0; i < count; ++i) {
        const auto [ax, ay] = border(i);
        const auto [bx, by] = border(i + 1);
        out.push_back({cx, cy, 0.5f, 1, COUNT});
        out.push_back({ax, ay, 0.5f, 1, COUNT});
        out.push_back({bx, by, 0.5f, 1, COUNT});
    }
    return out;
}

// cells x cells quads over the same kind of rectangle, each two triangles, inner corners
// moved by up to `jitter` pixels and border corners only along their side.
std::vector<ScreenVertex> Grid(int32_t left, int32_t top, int32_t right, int32_t bottom,
                               uint32_t cells, float jitter) {
    const float x0 = left - 0.5f, y0 = top - 0.5f, x1 = right - 0.5f, y1 = bottom - 0.5f;
    std::vector<std::pair<float, float>> corner((cells + 1) * (cells + 1));
    for (uint32_t j = 0; j <= cells; ++j)
        for (uint32_t i = 0; i <= cells; ++i) {
            float x = x0 + (x1 - x0) * i / cells, y = y0 + (y1 - y0) * j / cells;
            if (i != 0 && i != cells)
                x += Jitter(jitter);
            if (j != 0 && j != cells)
                y += Jitter(jitter);
            corner[j * (cells + 1) + i] = {x, y};
        }
    std::vector<ScreenVertex> out;
    auto put = [&](uint32_t i, uint32_t j) {
        const auto [x, y] = corner[j * (cells + 1) + i];
        out.push_back({x, y, 0.5f, 1, COUNT});
    };
    for (uint32_t j = 0; j < cells; ++j)
        for (uint32_t i = 0; i < cells; ++i) {
            // Alternate diagonals, so both slants of shared edge meet.
            if ((i + j) % 2 == 0) {
                put(i, j), put(i + 1, j), put(i + 1, j + 1);
                put(i, j), put(i + 1, j + 1), put(i, j + 1);
            } else {
                put(i, j), put(i + 1, j), put(i, j + 1);
                put(i + 1, j), put(i + 1, j + 1), put(i, j + 1);
            }
        }
    return out;
}

// The nearer layer of the scene benchmarks' wavy grid, in front of the viewer, made wide
// enough that its waves never uncover the view's border: it covers every pixel.
constexpr uint32_t LAYER_GRID = 50;
constexpr float LAYER_ASPECT = 16.0f / 9.0f, LAYER_NEAR = 1.0f, LAYER_FAR = 10.0f;

std::vector<ClipVertex> Layer() {
    const float depth = 2.5f;
    auto at = [depth](uint32_t i, uint32_t j) {
        const float s = float(i) / LAYER_GRID, t = float(j) / LAYER_GRID;
        const float x = (2 * s - 1) * depth * LAYER_ASPECT * 1.2f;
        const float y = (2 * t - 1) * depth * 1.2f;
        return ClipVertex{x, y, depth + 0.15f * std::sin(6 * s) * std::cos(5 * t)};
    };
    std::vector<ClipVertex> out;
    for (uint32_t j = 0; j < LAYER_GRID; ++j)
        for (uint32_t i = 0; i < LAYER_GRID; ++i)
            for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
                out.push_back(at(i + di, j + dj));
    return out;
}

const char* const PROJECT_SHADER = "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oD0, c4\n";

struct Size {
    uint32_t width, height;
};

class D3d9Cover : public D3d9Test {
protected:
    void SetUp() override {
        D3d9Test::SetUp();
        ASSERT_EQ(MakeDevice(16, 16), D3D9_OK);
        m_device->SetDepthStencilSurface(nullptr);
        m_device->SetFVF(SCREEN_FVF);
        m_device->SetRenderState(D3D9_RS_CULLMODE, D3D9_CULL_NONE); // no culling
        m_device->SetRenderState(D3D9_RS_ZENABLE, 0);
        m_device->SetRenderState(D3D9_RS_ALPHABLENDENABLE,
                                 1); // blend one + one: each write adds its colour
        m_device->SetRenderState(D3D9_RS_SRCBLEND, D3D9_BLEND_ONE);
        m_device->SetRenderState(D3D9_RS_DESTBLEND, D3D9_BLEND_ONE);
        m_device->SetTextureStageState(0, D3D9_TSS_COLOROP,
                                       D3D9_TOP_SELECTARG1); // the diffuse colour alone
        m_device->SetTextureStageState(0, D3D9_TSS_COLORARG1, D3D9_TA_DIFFUSE);
        m_device->SetTextureStageState(0, D3D9_TSS_ALPHAOP, D3D9_TOP_SELECTARG1);
        m_device->SetTextureStageState(0, D3D9_TSS_ALPHAARG1, D3D9_TA_DIFFUSE);
    }
    void TearDown() override {
        ID3d9UsePlainRaster(false);
        D3d9SetDrawThreads(0);
        if (m_target != nullptr) {
            m_device->SetRenderTarget(0, m_device->BackBuffer());
            m_target->Release();
        }
        if (m_shader != nullptr) {
            m_device->SetVertexShader(nullptr);
            m_shader->Release();
        }
        D3d9Test::TearDown();
    }

    void Target(Size size) {
        if (m_target != nullptr) {
            m_device->SetRenderTarget(0, m_device->BackBuffer());
            m_target->Release();
            m_target = nullptr;
        }
        ASSERT_EQ(m_device->CreateRenderTarget(size.width, size.height, D3D9_FMT_X8R8G8B8, 0, 0, 0,
                                               &m_target),
                  D3D9_OK);
        ASSERT_EQ(m_device->SetRenderTarget(0, m_target), D3D9_OK);
    }

    // The writes each pixel took, drawn every way: per pixel and by rows, on 1, 2, 3 and 7
    // threads. Every way must count the same; `how` names the first that differs.
    template <class V> std::vector<uint8_t> Count(const std::vector<V>& v, std::string* how) {
        std::vector<uint8_t> first;
        for (bool plain : {true, false})
            for (uint32_t threads : {1u, 2u, 3u, 7u}) {
                ID3d9UsePlainRaster(plain);
                D3d9SetDrawThreads(threads, 0);
                EXPECT_EQ(m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0, 1.0f, 0), D3D9_OK);
                EXPECT_EQ(m_device->BeginScene(), D3D9_OK);
                EXPECT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST,
                                                    static_cast<uint32_t>(v.size() / 3), v.data(),
                                                    sizeof(V)),
                          D3D9_OK);
                EXPECT_EQ(m_device->EndScene(), D3D9_OK);
                std::vector<uint8_t> counts;
                const D3d9SurfaceDesc& d = m_target->Desc();
                for (uint32_t y = 0; y < d.height; ++y)
                    for (uint32_t x = 0; x < d.width; ++x)
                        counts.push_back(m_target->Bits()[y * m_target->Pitch() + x * 4]);
                if (first.empty())
                    first = counts;
                else if (counts != first && how->empty())
                    *how = std::string(plain ? "per pixel" : "by rows") + " on " +
                           std::to_string(threads) + " threads";
            }
        return first;
    }

    // Pixels whose count is not 1 inside [left, right) x [top, bottom) or not 0 outside it,
    // with the first few named.
    static std::string Faults(const std::vector<uint8_t>& counts, Size size, int32_t left,
                              int32_t top, int32_t right, int32_t bottom) {
        std::string out;
        uint32_t faults = 0;
        for (int32_t y = 0; y < static_cast<int32_t>(size.height); ++y)
            for (int32_t x = 0; x < static_cast<int32_t>(size.width); ++x) {
                const uint32_t expect = x >= left && x < right && y >= top && y < bottom;
                const uint32_t got = counts[y * size.width + x];
                if (got == expect)
                    continue;
                if (++faults <= 5)
                    out += " (" + std::to_string(x) + "," + std::to_string(y) +
                           ")=" + std::to_string(got);
            }
        return faults == 0 ? "" : std::to_string(faults) + " pixels off:" + out;
    }

    CD3d9Surface* m_target = nullptr;
    CD3d9VertexShader* m_shader = nullptr;
};

TEST_F(D3d9Cover, FansCoverEveryPixelOnce) {
    for (Size size : {Size{64, 48}, Size{640, 480}}) {
        Target(size);
        const int32_t right = static_cast<int32_t>(size.width) - 3;
        const int32_t bottom = static_cast<int32_t>(size.height) - 2;
        const std::vector<ScreenVertex> fan =
            Fan(2, 3, right, bottom, size.width * 0.47f + 0.3f, size.height * 0.51f + 0.77f, 64);
        std::string how;
        const std::vector<uint8_t> counts = Count(fan, &how);
        EXPECT_EQ(Faults(counts, size, 2, 3, right, bottom), "") << size.width;
        EXPECT_EQ(how, "") << size.width << ": the ways of drawing disagree";
    }
}

TEST_F(D3d9Cover, JitteredGridsCoverEveryPixelOnce) {
    for (Size size : {Size{72, 56}, Size{640, 480}}) {
        Target(size);
        const int32_t right = static_cast<int32_t>(size.width) - 1;
        const int32_t bottom = static_cast<int32_t>(size.height) - 4;
        // Sub-pixel moves, small enough beside the cell that every quad stays convex.
        const float cell = static_cast<float>(size.width) / 32;
        const std::vector<ScreenVertex> grid =
            Grid(1, 2, right, bottom, 32, std::min(0.9f, cell * 0.15f));
        std::string how;
        const std::vector<uint8_t> counts = Count(grid, &how);
        EXPECT_EQ(Faults(counts, size, 1, 2, right, bottom), "") << size.width;
        EXPECT_EQ(how, "") << size.width << ": the ways of drawing disagree";
    }
}

TEST_F(D3d9Cover, ProjectedLayerCoversTheScreenOnce) {
    std::vector<uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(D3d9Assemble(PROJECT_SHADER, &tokens, &error)) << error;
    ASSERT_EQ(m_device->CreateVertexShader(tokens.data(), tokens.size(), &m_shader), D3D9_OK);
    m_device->SetVertexShader(m_shader);
    m_device->SetFVF(D3D9_FVF_XYZ);
    // Clip z runs 0..w between the planes, w is the depth.
    const float q = LAYER_FAR / (LAYER_FAR - LAYER_NEAR);
    const float constants[5][4] = {{1 / LAYER_ASPECT, 0, 0, 0},
                                   {0, 1, 0, 0},
                                   {0, 0, q, -q * LAYER_NEAR},
                                   {0, 0, 1, 0},
                                   {1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1}};
    m_device->SetVertexShaderConstantF(0, constants[0], 5);
    const std::vector<ClipVertex> layer = Layer();
    for (Size size : {Size{640, 480}, Size{1280, 720}, Size{333, 197}}) {
        Target(size);
        std::string how;
        const std::vector<uint8_t> counts = Count(layer, &how);
        EXPECT_EQ(Faults(counts, size, 0, 0, size.width, size.height), "") << size.width;
        EXPECT_EQ(how, "") << size.width << ": the ways of drawing disagree";
    }
}

// Pixel centres exactly on an edge: a top or left edge takes them, a right or bottom edge
// leaves them to its neighbour, and a centre where several triangles meet goes to one.
TEST_F(D3d9Cover, CentresOnEdgesFollowTheTopLeftRule) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> corners; // triangles, three corners each
        int32_t x, y;
        uint32_t expect;
    };
    // Six triangles around the pixel centre (6, 6), one edge of them along row 6.
    const std::vector<std::pair<float, float>> sixAround66 = {
        {6, 6}, {10, 6}, {9, 9}, {6, 6}, {9, 9}, {6, 10}, {6, 6}, {6, 10}, {3, 9},
        {6, 6}, {3, 9},  {2, 6}, {6, 6}, {2, 6}, {3, 3},  {6, 6}, {3, 3},  {10, 6}};
    const Case cases[] = {
        {"horizontal top edge", {{2, 4}, {12, 4}, {7, 10}}, 7, 4, 1},
        {"horizontal bottom edge", {{7, 1}, {12, 6}, {2, 6}}, 7, 6, 0},
        {"left edge", {{4, 2}, {10, 7}, {4, 12}}, 4, 7, 1},
        {"right edge", {{10, 2}, {10, 12}, {3, 7}}, 10, 7, 0},
        {"slanted left edge", {{5, 2}, {11, 12}, {2, 8}}, 3, 6, 1},
        {"slanted right edge", {{5, 2}, {11, 12}, {2, 8}}, 8, 7, 0},
        {"top corner between a left and a right edge", {{6, 6}, {12, 8}, {8, 12}}, 6, 6, 0},
        {"shared vertex of six triangles", sixAround66, 6, 6, 1},
        {"horizontal edge shared inside the same fan", sixAround66, 5, 6, 1},
    };
    Target({16, 16});
    for (const Case& c : cases) {
        std::vector<ScreenVertex> v;
        for (const auto& [x, y] : c.corners)
            v.push_back({x, y, 0.5f, 1, COUNT});
        std::string how;
        const std::vector<uint8_t> counts = Count(v, &how);
        EXPECT_EQ(counts[c.y * 16 + c.x], c.expect) << c.what;
        EXPECT_EQ(how, "") << c.what << ": the ways of drawing disagree";
    }
}

} // namespace cover
