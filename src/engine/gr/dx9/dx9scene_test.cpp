// Scenes drawn through draw batches and compared with images computed here, in double
// precision, from the formulas: pixel centres on integer coordinates, linear interpolation
// of vertex colours, bilinear sampling of level 0 and the blend table. Pixels whose centre
// lies within one pixel of a primitive's outline are left out; each primitive must keep at
// least 90% of its area in the comparison. Every scene also has a changed twin that must
// not match.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/dx9drawtest.h"
#include "platform/gdi/gdibitmap.h"

namespace {

constexpr uint32_t W = 160, H = 120;
constexpr uint32_t TEXTURE_ID = 5, MATERIAL_TEXTURED = 1, MATERIAL_PLAIN = 0;

struct Vertex {
    double x, y, z;  // pixels, depth 0..1
    double color[4]; // r, g, b, a
    double u, v;
};

// A quad of the scene: four corners clockwise from the top left, drawn as two triangles.
struct Quad {
    Vertex corner[4];
    uint32_t blendMode;
    bool textured;
    bool clamp;
    uint32_t addColor = 0; // nonzero: a second pass adds this colour (blend mode 3)
};

struct Scene {
    uint32_t clear = 0xFF203040;
    std::vector<Quad> quads;
};

using Image = std::vector<std::array<double, 4>>; // r, g, b, a per pixel

std::vector<uint32_t> s_texels; // 64 x 64 A8R8G8B8

uint32_t Texel(int x, int y) {
    return s_texels[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)];
}

double Channel(uint32_t argb, int c) {
    static const int SHIFT[4] = {16, 8, 0, 24};
    return ((argb >> SHIFT[c]) & 0xFF) / 255.0;
}

void Sample(double u, double v, bool clamp, double out[4]) {
    double x = u * 64 - 0.5, y = v * 64 - 0.5;
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    auto at = [clamp](int i) { return clamp ? std::clamp(i, 0, 63) : ((i % 64) + 64) % 64; };
    for (int c = 0; c < 4; ++c) {
        double top = Channel(Texel(at(x0), at(y0)), c) * (1 - fx) +
                     Channel(Texel(at(x0 + 1), at(y0)), c) * fx;
        double bottom = Channel(Texel(at(x0), at(y0 + 1)), c) * (1 - fx) +
                        Channel(Texel(at(x0 + 1), at(y0 + 1)), c) * fx;
        out[c] = top * (1 - fy) + bottom * fy;
    }
}

// Barycentric weights of point p in triangle (a, b, c); false outside.
bool Weights(const Vertex& a, const Vertex& b, const Vertex& c, double px, double py, double w[3]) {
    double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    w[0] = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
    w[1] = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
    w[2] = 1 - w[0] - w[1];
    return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
}

// Distance from p to the quad's outline; negative outside.
double OutlineDistance(const Quad& q, double px, double py) {
    double best = 1e30;
    bool inside = true;
    for (int e = 0; e < 4; ++e) {
        const Vertex& a = q.corner[e];
        const Vertex& b = q.corner[(e + 1) % 4];
        double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        double side = ((py - a.y) * dx - (px - a.x) * dy) / length; // > 0 inside, clockwise
        inside = inside && side >= 0;
        best = std::min(best, std::fabs(side));
    }
    return inside ? best : -best;
}

void Blend(uint32_t mode, const double src[4], double dest[4]) {
    double out[4];
    for (int c = 0; c < 4; ++c) {
        double s = src[c], d = dest[c], sa = src[3];
        switch (mode) {
        case 0:
            out[c] = s;
            break;
        case 3:
            out[c] = s + d;
            break;
        case 7:
            out[c] = s * sa + d * (1 - sa);
            break;
        case 11:
            out[c] = s + d * (1 - sa);
            break;
        default:
            FAIL() << "blend mode " << mode << " has no reference";
        }
        out[c] = std::clamp(out[c], 0.0, 1.0);
    }
    std::copy(out, out + 4, dest);
}

// The expected image, and which pixels it vouches for.
void Reference(const Scene& scene, Image* image, std::vector<bool>* compared,
               std::vector<double>* coverage) {
    image->assign(W * H, {Channel(scene.clear, 0), Channel(scene.clear, 1), Channel(scene.clear, 2),
                          Channel(scene.clear, 3)});
    compared->assign(W * H, true);
    std::vector<double> depth(W * H, 1.0);
    for (uint32_t py = 0; py < H; ++py) {
        for (uint32_t px = 0; px < W; ++px) {
            size_t at = size_t{py} * W + px;
            for (const Quad& q : scene.quads) {
                if (std::fabs(OutlineDistance(q, px, py)) <= 1.0)
                    (*compared)[at] = false;
                const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
                for (const auto& t : tri) {
                    const Vertex &a = q.corner[t[0]], &b = q.corner[t[1]], &c = q.corner[t[2]];
                    double w[3];
                    if (!Weights(a, b, c, px, py, w))
                        continue;
                    double z = w[0] * a.z + w[1] * b.z + w[2] * c.z;
                    if (z > depth[at])
                        break;
                    depth[at] = z;
                    double colour[4];
                    if (q.textured) {
                        Sample(w[0] * a.u + w[1] * b.u + w[2] * c.u,
                               w[0] * a.v + w[1] * b.v + w[2] * c.v, q.clamp, colour);
                    } else {
                        for (int ch = 0; ch < 4; ++ch)
                            colour[ch] =
                                w[0] * a.color[ch] + w[1] * b.color[ch] + w[2] * c.color[ch];
                    }
                    Blend(q.blendMode, colour, (*image)[at].data());
                    if (q.addColor != 0) {
                        double added[4] = {Channel(q.addColor, 0), Channel(q.addColor, 1),
                                           Channel(q.addColor, 2), Channel(q.addColor, 3)};
                        Blend(3, added, (*image)[at].data());
                    }
                    break;
                }
            }
        }
    }
    coverage->clear();
    for (const Quad& q : scene.quads) {
        uint32_t inside = 0, kept = 0;
        for (uint32_t py = 0; py < H; ++py)
            for (uint32_t px = 0; px < W; ++px)
                if (OutlineDistance(q, px, py) > 0) {
                    ++inside;
                    kept += (*compared)[size_t{py} * W + px] ? 1 : 0;
                }
        coverage->push_back(inside ? static_cast<double>(kept) / inside : 0);
    }
}

uint32_t ColorWord(const double c[4]) {
    uint32_t word = 0;
    static const int SHIFT[4] = {16, 8, 0, 24};
    for (int ch = 0; ch < 4; ++ch)
        word |= static_cast<uint32_t>(std::lround(std::clamp(c[ch], 0.0, 1.0) * 255)) << SHIFT[ch];
    return word;
}

uint32_t Bits(double f) {
    return DxTestBits(static_cast<float>(f));
}

// Core layout: position, diffuse colour, then one coordinate set when textured.
void QuadGeoset(uint32_t id, const Quad& q) {
    std::vector<uint32_t> words;
    for (const Vertex& v : q.corner) {
        words.push_back(Bits(2 * v.x / W - 1));
        words.push_back(Bits(1 - 2 * v.y / H));
        words.push_back(Bits(v.z));
        words.push_back(ColorWord(v.color));
        if (q.textured) {
            words.push_back(Bits(v.u));
            words.push_back(Bits(v.v));
        }
    }
    DxTestGeoset(id, DX_TEST_POS | DX_TEST_DIFFUSE | (q.textured ? DX_TEST_TEX0 : 0), words,
                 {0, 1, 2, 0, 2, 3});
}

void CaptureToArgb(void* dest, uint32_t destFormat, const uint32_t destDims[2], const void* source,
                   uint32_t sourceFormat, const uint32_t sourceDims[2], uint32_t sourcePitch) {
    ASSERT_EQ(destFormat, 0u);
    ASSERT_EQ(sourceFormat, 0u) << "the back buffer reads as ARGB 8888";
    ASSERT_NE(source, nullptr);
    uint32_t rows = std::min(destDims[1], sourceDims[1]);
    uint32_t columns = std::min(destDims[0], sourceDims[0]);
    for (uint32_t y = 0; y < rows; ++y)
        memcpy(static_cast<uint32_t*>(dest) + size_t{y} * destDims[0],
               static_cast<const uint8_t*>(source) + size_t{y} * sourcePitch, 4 * size_t{columns});
}

// Expected, actual and difference images of a failed scene, as PNG files in the test's
// temporary folder; only named comparisons write.
void WriteImages(const std::string& name, const Image& expected, const std::vector<bool>& compared,
                 const std::vector<uint32_t>& pixels) {
    if (name.empty())
        return;
    GdiBitmap images[3];
    const char* suffix[3] = {"expected", "actual", "difference"};
    for (int k = 0; k < 3; ++k) {
        if (!GdiBitmapCreate(&images[k], W, H))
            return;
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W; ++x) {
                size_t at = size_t{y} * W + x;
                int c[3];
                for (int ch = 0; ch < 3; ++ch) {
                    int want = static_cast<int>(std::lround(expected[at][ch] * 255));
                    int got = static_cast<int>((pixels[at] >> (16 - 8 * ch)) & 0xFF);
                    c[ch] = k == 0         ? want
                            : k == 1       ? got
                            : compared[at] ? std::abs(want - got) * 16
                                           : 0;
                }
                GdiSetPixel(&images[k], static_cast<int32_t>(x), static_cast<int32_t>(y),
                            GdiRgb(static_cast<uint8_t>(std::min(c[0], 255)),
                                   static_cast<uint8_t>(std::min(c[1], 255)),
                                   static_cast<uint8_t>(std::min(c[2], 255))));
            }
        }
        std::string path = testing::TempDir() + "dx9scene-" + name + "-" + suffix[k] + ".png";
        GdiBitmapWritePng(images[k], path.c_str());
        GdiBitmapFree(&images[k]);
    }
}

class DxScene : public DxDeviceTest {
public:
    void SetUp() override {
        DxDeviceTest::SetUp();
        Core().Set(GR_MODE_WINDOWED, DX_METRIC_WIDTH, W, false);
        Core().Set(GR_MODE_WINDOWED, DX_METRIC_HEIGHT, H, false);
        s_texels.resize(64 * 64);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                s_texels[y * 64 + x] = 0xFF000000 | (x * 4) << 16 | (y * 4) << 8 |
                                       (((x / 8 + y / 8) & 1) ? 0xC0 : 0x20);
        DxFakeTexture t;
        t.width = t.height = 64;
        t.flags = 0x20;
        t.argb = s_texels;
        Core().textures[TEXTURE_ID] = t;
        Core().materialTextures[MATERIAL_TEXTURED] = {TEXTURE_ID};
        Open();
    }

    // One material shader per blend mode and texturing: a single stage and the pass record.
    // The second pass selects the texture factor, which the group sets to the model colour.
    uint32_t ShaderFor(const Quad& q) {
        uint32_t id =
            100 + q.blendMode * 8 + (q.textured ? 1 : 0) + (q.clamp ? 2 : 0) + (q.addColor ? 4 : 0);
        DdiStageDef stage = DxTestStage(0, q.textured ? 0 : -1);
        if (q.clamp)
            stage.texFlags |= 0x80 | 0x100;
        Core().passes[id] = {{stage, DxTestPassRecord(q.blendMode)}};
        if (q.addColor != 0) {
            DdiStageDef factor{0x4 | 0x8, 0, 0, 0, -1, 0, -1, ~0u, ~0u};
            Core().passes[id].push_back({factor, DxTestPassRecord(3)});
        }
        return id;
    }

    std::vector<uint32_t> Render(const Scene& scene) {
        DxTestBuffer frame;
        DdiCommand* viewport = frame.Words(DDI_CMD_VIEWPORT, {0, 0, 0, 0, 1});
        DdiPutF32(viewport, 16, 1);
        DdiPutF32(viewport, 20, 1);
        frame.Words(DDI_CMD_CLEAR, {3, scene.clear});
        EXPECT_EQ(frame.Run(), DDI_OK);
        DxTestBatch batch;
        for (size_t i = 0; i < scene.quads.size(); ++i) {
            const Quad& q = scene.quads[i];
            uint32_t geoset = 200 + static_cast<uint32_t>(i);
            Core().geosets.erase(geoset);
            IDxBufferReleaseGeoset(IDxDdiGetContext(0), geoset);
            QuadGeoset(geoset, q);
            batch.Group(ShaderFor(q), q.addColor ? 0x20000 : 0);
            batch.Material(q.textured ? MATERIAL_TEXTURED : MATERIAL_PLAIN);
            // One sort key per quad keeps the scene's order.
            batch.Item(geoset, 0, static_cast<uint32_t>(i + 1), 0, q.addColor);
        }
        EXPECT_EQ(batch.Done().Run(), DDI_OK);
        std::vector<uint32_t> pixels(W * H, 0);
        DxTestBuffer capture;
        DdiCommand* cmd = capture.Add(DDI_CMD_CAPTURE, DDI_CAPTURE_BYTES);
        DdiPutPtr(cmd, 8, reinterpret_cast<const void*>(&CaptureToArgb));
        DdiPutU32(cmd, 16, 0);
        DdiPutU32(cmd, 20, W);
        DdiPutU32(cmd, 24, H);
        DdiPutPtr(cmd, 28, pixels.data());
        EXPECT_EQ(capture.Run(), DDI_OK);
        return pixels;
    }

    // Empty when the frame matches the reference; else what went wrong.
    std::string Compare(const Scene& reference, const std::vector<uint32_t>& pixels,
                        const std::string& name = "") {
        Image expected;
        std::vector<bool> compared;
        std::vector<double> coverage;
        Reference(reference, &expected, &compared, &coverage);
        std::ostringstream problems;
        for (size_t i = 0; i < coverage.size(); ++i)
            if (coverage[i] < 0.9)
                problems << "quad " << i << " keeps only " << coverage[i] * 100 << "% ";
        int worst = 0;
        size_t worstAt = 0;
        for (size_t at = 0; at < pixels.size(); ++at) {
            if (!compared[at])
                continue;
            for (int ch = 0; ch < 3; ++ch) {
                int want = static_cast<int>(std::lround(expected[at][ch] * 255));
                int got = static_cast<int>(((pixels[at] >> (16 - 8 * ch)) & 0xFF));
                if (std::abs(want - got) > worst) {
                    worst = std::abs(want - got);
                    worstAt = at;
                }
            }
        }
        if (worst > 3 || !problems.str().empty())
            WriteImages(name, expected, compared, pixels);
        if (worst > 3)
            problems << "worst pixel (" << worstAt % W << ", " << worstAt / W << ") is off by "
                     << worst << "/255: got 0x" << std::hex << pixels[worstAt] << ", expected 0x"
                     << ColorWord(expected[worstAt].data());
        return problems.str();
    }
};

Vertex At(double x, double y, double z, uint32_t argb, double u = 0, double v = 0) {
    Vertex r{x, y, z, {Channel(argb, 0), Channel(argb, 1), Channel(argb, 2), Channel(argb, 3)},
             u, v};
    return r;
}

Quad Box(double x0, double y0, double x1, double y1, double z, const uint32_t colours[4],
         uint32_t blendMode = 0) {
    return Quad{{At(x0, y0, z, colours[0]), At(x1, y0, z, colours[1]), At(x1, y1, z, colours[2]),
                 At(x0, y1, z, colours[3])},
                blendMode,
                false,
                false};
}

Quad Flat(double x0, double y0, double x1, double y1, double z, uint32_t colour,
          uint32_t blendMode = 0) {
    const uint32_t c[4] = {colour, colour, colour, colour};
    return Box(x0, y0, x1, y1, z, c, blendMode);
}

// Outlines between pixel centres keep edge exclusion to one row per side.
// A textured quad of 64 x 64 pixels at 1:1 whose edges fall between pixel centres, with u
// from 0.25 to 1.25 so that clamping and wrapping differ.
Quad TexturedQuad(double x0, double y0, bool clamp) {
    Quad q{{At(x0, y0, 0.5, 0xFFFFFFFF, 0.25, 0), At(x0 + 64, y0, 0.5, 0xFFFFFFFF, 1.25, 0),
            At(x0 + 64, y0 + 64, 0.5, 0xFFFFFFFF, 1.25, 1),
            At(x0, y0 + 64, 0.5, 0xFFFFFFFF, 0.25, 1)},
           0,
           true,
           clamp};
    return q;
}

struct Case {
    const char* what;
    Scene scene;
    Scene changed; // one thing different: must not match the scene's image
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const uint32_t gradient[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    {
        Case c{"cleared frame", {}, {}};
        c.changed.clear = 0xFF2A3040;
        cases.push_back(c);
    }
    {
        Case c{"vertex-coloured quad", {}, {}};
        c.scene.quads = {Box(20, 10, 120, 100, 0.5, gradient)};
        const uint32_t turned[4] = {gradient[1], gradient[2], gradient[3], gradient[0]};
        c.changed.quads = {Box(20, 10, 120, 100, 0.5, turned)};
        cases.push_back(c);
    }
    for (bool clamp : {true, false}) {
        Case c{clamp ? "textured quad, clamped" : "textured quad, wrapped", {}, {}};
        c.scene.quads = {TexturedQuad(40.5, 30.5, clamp)};
        c.changed.quads = {TexturedQuad(40.5, 30.5, !clamp)};
        cases.push_back(c);
    }
    for (uint32_t mode : {3u, 7u, 11u}) {
        Case c{mode == 3   ? "added quads"
               : mode == 7 ? "alpha-blended quads"
                           : "premultiplied quads",
               {},
               {}};
        Quad under = Flat(10.5, 10.5, 110.5, 100.5, 0.5, 0xFF406080);
        c.scene.quads = {under, Flat(50.5, 20.5, 150.5, 110.5, 0.4, 0x80A04020, mode)};
        uint32_t other = mode == 7 ? 11 : 7;
        c.changed.quads = {under, Flat(50.5, 20.5, 150.5, 110.5, 0.4, 0x80A04020, other)};
        cases.push_back(c);
    }
    {
        Case c{"two-pass material", {}, {}};
        Quad q = Flat(30.5, 20.5, 130.5, 100.5, 0.5, 0xFF304050);
        q.addColor = 0xFF402010;
        c.scene.quads = {q};
        q.addColor = 0xFF102040;
        c.changed.quads = {q};
        cases.push_back(c);
    }
    {
        Case c{"depth-tested quads", {}, {}};
        c.scene.quads = {Flat(10.5, 10.5, 110.5, 100.5, 0.3, 0xFFC02020),
                         Flat(50.5, 20.5, 150.5, 110.5, 0.6, 0xFF20C020)};
        c.changed.quads = {Flat(10.5, 10.5, 110.5, 100.5, 0.6, 0xFFC02020),
                           Flat(50.5, 20.5, 150.5, 110.5, 0.3, 0xFF20C020)};
        cases.push_back(c);
    }
    return cases;
}

TEST_F(DxScene, FramesMatchTheirComputedImages) {
    for (const Case& c : Cases()) {
        std::vector<uint32_t> first = Render(c.scene);
        std::string name = c.what;
        std::replace(name.begin(), name.end(), ' ', '-');
        name.erase(std::remove(name.begin(), name.end(), ','), name.end());
        EXPECT_EQ(Compare(c.scene, first, name), "") << c.what;
        EXPECT_EQ(Render(c.scene), first) << c.what << ": two renders are byte-identical";
        EXPECT_NE(Compare(c.scene, Render(c.changed)), "")
            << c.what << ": the changed scene must not match";
    }
}

} // namespace
