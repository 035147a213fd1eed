// Scenes built through the core's public calls and drawn by the 3-D back end, headless,
// compared with images computed here in double precision from the formulas: the camera's
// projection with pixel centres on integer coordinates, per-vertex lighting (directional
// light with the lights' ambient) and linear haze with its second range, perspective-correct
// interpolation, bilinear sampling of level 0 (the scenes never minify) and the blend table.
// Pixels whose centre lies within one pixel of a projected edge are left out, each primitive
// keeps at least 90% of its area in the comparison, and every scene has a twin with one
// thing changed that must not match.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/grwindowedtest.h"
#include "engine/gr/grxform.h"
#include "engine/gr/img/imgapi.h"
#include "platform/gdi/gdibitmap.h"

namespace {

constexpr uint32_t W = 320, H = 240;
constexpr double FAR = 400;    // the projection's window lies on the far plane
constexpr double PIXELS = FAR; // pixels per unit of x / z
constexpr uint32_t CLEAR = 0xFF203040;

using Rgba = std::array<double, 4>;

Rgba Unpack(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
            (argb >> 24) / 255.0};
}

uint32_t Pack(const Rgba& c) {
    auto byte = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return byte(c[3]) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

// A texture as the reference samples it: level 0 as A8R8G8B8 words.
struct Texels {
    uint32_t size = 0;
    std::vector<uint32_t> argb;
};

// One vertex of a primitive in view space (the camera at the origin looking along +z).
struct Corner {
    double p[3];
    Rgba color; // the lit or vertex colour before haze
    double u = 0, v = 0;
};

// A flat polygon drawn as a fan, with what its material does to it.
struct Poly {
    std::vector<Corner> corners;
    uint32_t blendMode = 0;
    const Texels* texture = nullptr;
    bool clamp = false;
    bool back = false; // turned away from the camera: culled
};

struct Haze {
    bool on = false;
    uint32_t color = 0;
    double nearDist = 0, farDist = 0;
    bool second = false;
    double nearHeight = 0, farHeight = 0;
};

struct Frame {
    uint32_t clear = CLEAR;
    Haze haze;
    std::vector<Poly> polys;
};

using Image = std::vector<Rgba>;

// The projection puts x / z = W / (2 PIXELS) on the right edge of whatever target is drawn.
struct Target {
    uint32_t w = W, h = H;
};
Target s_target;

double ScreenX(const double p[3]) {
    return s_target.w / 2.0 * (1 + 2 * PIXELS * p[0] / (W * p[2]));
}

double ScreenY(const double p[3]) {
    return s_target.h / 2.0 * (1 - 2 * PIXELS * p[1] / (H * p[2]));
}

void Sample(const Texels& t, double u, double v, bool clamp, Rgba* out) {
    const int n = int(t.size);
    double x = u * n - 0.5, y = v * n - 0.5;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    double fx = x - x0, fy = y - y0;
    auto at = [clamp, n](int i) { return clamp ? std::clamp(i, 0, n - 1) : ((i % n) + n) % n; };
    auto texel = [&](int tx, int ty) { return Unpack(t.argb[size_t(at(ty)) * n + at(tx)]); };
    const Rgba a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1),
               d = texel(x0 + 1, y0 + 1);
    for (int ch = 0; ch < 4; ++ch)
        (*out)[ch] =
            (a[ch] * (1 - fx) + b[ch] * fx) * (1 - fy) + (c[ch] * (1 - fx) + d[ch] * fx) * fy;
}

// Fog factor of a view-space point: 1 keeps the colour, 0 is all haze.
double FogAt(const Haze& haze, const double p[3]) {
    if (!haze.on)
        return 1;
    double f = (haze.farDist - p[2]) / (haze.farDist - haze.nearDist);
    if (haze.second) {
        const double range = haze.farHeight - haze.nearHeight;
        // The view is the identity: world height is the view depth.
        f = std::max(std::min(f, (haze.farHeight - p[2]) / range), 1 - p[2] / (2 * range));
    }
    return f;
}

void Blend(uint32_t mode, const Rgba& s, Rgba* dest) {
    for (int c = 0; c < 4; ++c) {
        const double d = (*dest)[c], sa = s[3];
        double out = 0;
        switch (mode) {
        case 0:
            out = s[c];
            break;
        case 3:
            out = s[c] + d;
            break;
        case 7:
            out = s[c] * sa + d * (1 - sa);
            break;
        case 11:
            out = s[c] + d * (1 - sa);
            break;
        default:
            ADD_FAILURE() << "blend mode " << mode << " has no reference";
        }
        (*dest)[c] = std::clamp(out, 0.0, 1.0);
    }
}

// Signed distance in pixels from (x, y) to the projected outline; negative outside.
double OutlineDistance(const Poly& poly, double x, double y) {
    const size_t n = poly.corners.size();
    double best = 1e30, area = 0;
    for (size_t e = 0; e < n; ++e) {
        const double* a = poly.corners[e].p;
        const double* b = poly.corners[(e + 1) % n].p;
        area += ScreenX(a) * ScreenY(b) - ScreenX(b) * ScreenY(a);
    }
    bool inside = true;
    for (size_t e = 0; e < n; ++e) {
        const double* a = poly.corners[e].p;
        const double* b = poly.corners[(e + 1) % n].p;
        const double ax = ScreenX(a), ay = ScreenY(a);
        const double dx = ScreenX(b) - ax, dy = ScreenY(b) - ay, length = std::hypot(dx, dy);
        double side = ((y - ay) * dx - (x - ax) * dy) / length;
        if (area < 0)
            side = -side;
        inside = inside && side >= 0;
        best = std::min(best, std::fabs(side));
    }
    return inside ? best : -best;
}

// The expected image of a frame, which pixels it vouches for, and how much of each
// primitive's area is compared.
void Reference(const Frame& frame, uint32_t w, uint32_t h, Image* image,
               std::vector<bool>* compared, std::vector<double>* coverage) {
    s_target = {w, h};
    image->assign(size_t(w) * h, Unpack(frame.clear));
    compared->assign(size_t(w) * h, true);
    std::vector<double> depth(size_t(w) * h, 2);
    const Rgba hazeColor = Unpack(frame.haze.color);
    for (uint32_t py = 0; py < h; ++py) {
        for (uint32_t px = 0; px < w; ++px) {
            const size_t at = size_t(py) * w + px;
            for (const Poly& poly : frame.polys) {
                if (poly.back)
                    continue;
                const double edge = OutlineDistance(poly, px, py);
                if (std::fabs(edge) <= 1)
                    (*compared)[at] = false;
                if (edge < 0)
                    continue;
                // Perspective-correct weights over the fan triangle holding the pixel.
                for (size_t t = 1; t + 1 < poly.corners.size(); ++t) {
                    const Corner* c[3] = {&poly.corners[0], &poly.corners[t], &poly.corners[t + 1]};
                    double sx[3], sy[3];
                    for (int k = 0; k < 3; ++k) {
                        sx[k] = ScreenX(c[k]->p);
                        sy[k] = ScreenY(c[k]->p);
                    }
                    const double area =
                        (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
                    double b[3];
                    b[0] = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
                    b[1] = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
                    b[2] = 1 - b[0] - b[1];
                    if (b[0] < -1e-9 || b[1] < -1e-9 || b[2] < -1e-9)
                        continue;
                    double sum = 0, wt[3];
                    for (int k = 0; k < 3; ++k)
                        sum += wt[k] = b[k] / c[k]->p[2];
                    for (double& x : wt)
                        x /= sum;
                    // Depth as the device keeps it: z / far over 1 / z is monotonic in 1 / z.
                    const double z = 1 / sum;
                    const double key = 1 - 1 / z;
                    if (key > depth[at])
                        break;
                    depth[at] = key;
                    Rgba color{};
                    double u = 0, v = 0, fog = 0;
                    for (int k = 0; k < 3; ++k) {
                        for (int ch = 0; ch < 4; ++ch)
                            color[ch] += wt[k] * c[k]->color[ch];
                        u += wt[k] * c[k]->u;
                        v += wt[k] * c[k]->v;
                        fog += wt[k] * FogAt(frame.haze, c[k]->p);
                    }
                    if (poly.texture) {
                        Sample(*poly.texture, u, v, poly.clamp, &color);
                    }
                    if (frame.haze.on) {
                        fog = std::clamp(fog, 0.0, 1.0);
                        for (int ch = 0; ch < 3; ++ch)
                            color[ch] = color[ch] * fog + hazeColor[ch] * (1 - fog);
                    }
                    Blend(poly.blendMode, color, &(*image)[at]);
                    break;
                }
            }
        }
    }
    coverage->clear();
    for (const Poly& poly : frame.polys) {
        if (poly.back)
            continue;
        uint32_t inside = 0, kept = 0;
        for (uint32_t py = 0; py < h; ++py)
            for (uint32_t px = 0; px < w; ++px)
                if (OutlineDistance(poly, px, py) > 0) {
                    ++inside;
                    kept += (*compared)[size_t(py) * w + px] ? 1 : 0;
                }
        coverage->push_back(inside ? double(kept) / inside : 0);
    }
    s_target = {};
}

// The test's output folder: grpixel/ under the build's test folder when the test runs under
// CTest, else GoogleTest's temporary folder.
std::string OutputFolder() {
    const char* base = std::getenv("HV_TEST_TMP");
    if (!base || !*base)
        return testing::TempDir();
    const std::string folder = std::string(base) + "/grpixel/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return folder;
}

// The frame of a named scene as a PNG file in the test's output folder, and when it failed
// the expected and difference images beside it.
void WriteImages(const std::string& name, const Image& expected, const std::vector<bool>& compared,
                 const std::vector<uint32_t>& pixels, bool failed) {
    const char* suffix[3] = {"expected", "actual", "difference"};
    for (int k = failed ? 0 : 1; k < (failed ? 3 : 2); ++k) {
        GdiBitmap image;
        if (!GdiBitmapCreate(&image, W, H))
            return;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const size_t at = size_t(y) * W + x;
                const uint32_t want = Pack(expected[at]), got = pixels[at];
                int c[3];
                for (int ch = 0; ch < 3; ++ch) {
                    const int shift = 16 - 8 * ch;
                    const int a = int((want >> shift) & 0xFF), b = int((got >> shift) & 0xFF);
                    c[ch] = k == 0         ? a
                            : k == 1       ? b
                            : compared[at] ? std::min(std::abs(a - b) * 16, 255)
                                           : 0;
                }
                GdiSetPixel(&image, int32_t(x), int32_t(y),
                            GdiRgb(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])));
            }
        const std::string path = OutputFolder() + "grpixel-" + name + "-" + suffix[k] + ".png";
        GdiBitmapWritePng(image, path.c_str());
        GdiBitmapFree(&image);
    }
}

// Empty when the frame matches its reference; else what went wrong, naming the worst pixel.
std::string Compare(const Frame& frame, const std::vector<uint32_t>& pixels,
                    const std::string& name = "") {
    Image expected;
    std::vector<bool> compared;
    std::vector<double> coverage;
    Reference(frame, W, H, &expected, &compared, &coverage);
    std::ostringstream problems;
    for (size_t i = 0; i < coverage.size(); ++i)
        if (coverage[i] < 0.9)
            problems << "primitive " << i << " keeps only " << coverage[i] * 100 << "% ";
    int worst = 0;
    size_t worstAt = 0;
    for (size_t at = 0; at < pixels.size(); ++at) {
        if (!compared[at])
            continue;
        const uint32_t want = Pack(expected[at]);
        for (int shift : {16, 8, 0}) {
            const int d = std::abs(int((want >> shift) & 0xFF) - int((pixels[at] >> shift) & 0xFF));
            if (d > worst) {
                worst = d;
                worstAt = at;
            }
        }
    }
    const bool failed = worst > 3 || !problems.str().empty();
    if (!name.empty())
        WriteImages(name, expected, compared, pixels, failed);
    if (failed) {
        problems << "worst pixel (" << worstAt % W << ", " << worstAt / W << ") is off by " << worst
                 << "/255: got 0x" << std::hex << pixels[worstAt] << ", expected 0x"
                 << Pack(expected[worstAt]);
    }
    return problems.str();
}

class GrPixels : public GrWindowedTest {
protected:
    void SetUp() override { ASSERT_TRUE(Open(W, H, float(FAR))) << "a device on the 3-D back end"; }

    // One pass of one stage: the vertex colour (lit when the geometry has normals), or the
    // texture alone.
    HGrMaterial Material(uint32_t blendMode, HGrTexture texture, bool clamp,
                         uint32_t materialFlags = GR_MATERIAL_DISABLE_CULLING) {
        const uint32_t stages = 1, op = 0;
        const uint32_t args = texture ? 0x1 | 0x2 : 0x10 | 0x20;
        const uint32_t flags = clamp ? 0x80 | 0x100 : 0;
        return Keep(GrMaterialCreatePasses(1, &blendMode, &stages, 1, &args, &texture, &op, &op,
                                           &flags, nullptr, nullptr, materialFlags, 0));
    }

    // A texture of level 0 only, in the given format, at full detail.
    HGrTexture Texture(uint32_t format, uint32_t size, std::vector<uint8_t> bits) {
        uint8_t* levels[1] = {bits.data()};
        return Keep(GrTextureCreate(levels, format, {size, size}, 1,
                                    GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIPS));
    }

    // The polygon as a model of one geoset in view space (the world and view are the
    // identity): position, then the normal when lit, else the vertex colour, then one
    // coordinate set when textured.
    HGrModel Model(const Poly& poly, HGrMaterial material, const double* normal) {
        std::vector<uint32_t> words;
        auto bits = [&words](double v) {
            const float f = float(v);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            words.push_back(u);
        };
        uint32_t fvf = GR_FVF_POSITION | (normal ? GR_FVF_NORMAL : GR_FVF_DIFFUSE);
        if (poly.texture)
            fvf |= GR_FVF_TEXCOORD0;
        for (const Corner& c : poly.corners) {
            for (double v : c.p)
                bits(v);
            if (normal)
                for (int k = 0; k < 3; ++k)
                    bits(normal[k]);
            else
                words.push_back(Pack(c.color));
            if (poly.texture) {
                bits(c.u);
                bits(c.v);
            }
        }
        std::vector<uint16_t> indices;
        for (uint16_t t = 1; size_t(t) + 1 < poly.corners.size(); ++t)
            indices.insert(indices.end(), {0, t, uint16_t(t + 1)});
        HGrGeoset geoset = Keep(GrGeosetCreate(uint32_t(poly.corners.size()), fvf, words.data(),
                                               uint32_t(indices.size()), indices.data(), 0));
        HGrModel model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        return model;
    }

    // Clears, draws the models with the frame's haze and flushes.
    void Draw(const Frame& frame, std::vector<HGrModel> models) {
        const Haze& haze = frame.haze;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &frame.clear);
        GrDeviceSetHaze(m_device, &haze.color, float(haze.nearDist),
                        haze.on ? float(haze.farDist) : 0);
        GrDeviceSetHazeSecondary(m_device, float(haze.nearHeight),
                                 haze.second ? float(haze.farHeight) : 0);
        GrModelsSetFrustum(uint32_t(models.size()), models.data());
        GrDeviceRenderModels(m_device, uint32_t(models.size()), models.data(), 0);
        GrDeviceFlush(m_device);
    }

    std::vector<uint32_t> Capture() {
        std::vector<uint32_t> pixels(size_t(W) * H, 0);
        const uint32_t dims[2] = {W, H};
        GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB8888, dims, pixels.data());
        GrDeviceEndFrame(m_device);
        return pixels;
    }
};

// A rectangle facing the camera at depth z, given by its screen corners in pixels.
Poly Facing(double x0, double y0, double x1, double y1, double z, const uint32_t colors[4]) {
    Poly poly;
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    const double us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) {
        Corner c{{(2 * xs[k] / s_target.w - 1) * W * z / (2 * PIXELS),
                  (1 - 2 * ys[k] / s_target.h) * H * z / (2 * PIXELS), z},
                 Unpack(colors[k]),
                 us[k],
                 vs[k]};
        poly.corners.push_back(c);
    }
    return poly;
}

Poly Flat(double x0, double y0, double x1, double y1, double z, uint32_t color) {
    const uint32_t colors[4] = {color, color, color, color};
    return Facing(x0, y0, x1, y1, z, colors);
}

TEST_F(GrPixels, ClearedFrame) {
    for (uint32_t color : {0xFF806040u, 0xFF203040u}) {
        Frame frame;
        frame.clear = color;
        Draw(frame, {});
        const std::vector<uint32_t> pixels = Capture();
        EXPECT_EQ(Compare(frame, pixels, color == CLEAR ? "cleared" : "cleared-other"), "");
        Frame other = frame;
        other.clear ^= 0x40;
        EXPECT_NE(Compare(other, pixels), "") << "the comparison sees a changed clear colour";
    }
}

struct Light {
    uint8_t rgb[3];
    float intensity;
    uint8_t ambient[3];
    double direction[3]; // where the light travels
};

// A box of half size 20 at depth 150, turned so that three faces show, lit per vertex by one
// directional light whose ambient colour is the batch's ambient, culled, in front of a wall
// that the depth test hides behind it.
TEST_F(GrPixels, LitBox) {
    const Light light{{255, 230, 200}, 0.9f, {40, 50, 60}, {0.4, -0.5, 0.75}};
    Light negated = light;
    for (double& d : negated.direction)
        d = -d;
    HGrLight sun = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, light.rgb, light.intensity));
    auto draw = [&](const Light& l, Frame* frame) {
        GrLightSetColor(sun, l.rgb, l.intensity);
        GrLightSetSecondaryColor(sun, l.ambient, 1);
        const float direction[3] = {float(l.direction[0]), float(l.direction[1]),
                                    float(l.direction[2])};
        GrLightSetDirection(sun, direction, 0);
        const double length =
            std::sqrt(l.direction[0] * l.direction[0] + l.direction[1] * l.direction[1] +
                      l.direction[2] * l.direction[2]);
        HGrMaterial material = Material(0, nullptr, false, 0);
        const double yaw = 0.6, pitch = 0.45;
        auto turn = [&](const double v[3], double out[3]) {
            const double x = v[0] * std::cos(yaw) + v[2] * std::sin(yaw);
            const double z = -v[0] * std::sin(yaw) + v[2] * std::cos(yaw);
            out[0] = x;
            out[1] = v[1] * std::cos(pitch) - z * std::sin(pitch);
            out[2] = v[1] * std::sin(pitch) + z * std::cos(pitch);
        };
        std::vector<HGrModel> models;
        for (int axis = 0; axis < 3; ++axis)
            for (double side : {-1.0, 1.0}) {
                double n[3] = {0, 0, 0}, normal[3];
                n[axis] = side;
                turn(n, normal);
                double lit = 0;
                for (int k = 0; k < 3; ++k)
                    lit -= normal[k] * l.direction[k] / length;
                lit = std::max(lit, 0.0);
                Rgba color{};
                for (int ch = 0; ch < 3; ++ch)
                    color[ch] = std::min(1.0, l.ambient[ch] / 255.0 +
                                                  lit * l.rgb[ch] / 255.0 * l.intensity);
                color[3] = 1;
                Poly face;
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                // One winding for every face seen from outside.
                const double square[2][4][2] = {{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}},
                                                {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
                for (const auto& q : square[side > 0]) {
                    double corner[3], p[3];
                    corner[axis] = side * 20;
                    corner[u] = q[0] * 20;
                    corner[v] = q[1] * 20;
                    turn(corner, p);
                    p[2] += 150;
                    face.corners.push_back(Corner{{p[0], p[1], p[2]}, color});
                }
                // Turned away when the normal points along the line of sight to the face's
                // centre, turn(20 n) + (0, 0, 150).
                face.back = 20 + 150 * normal[2] > 0;
                frame->polys.push_back(face);
                models.push_back(Model(face, material, normal));
            }
        const uint32_t wall[4] = {0xFF406080, 0xFF806040, 0xFF60A040, 0xFF4060A0};
        frame->polys.push_back(Facing(20.5, 10.5, 300.5, 230.5, 300, wall));
        models.push_back(Model(frame->polys.back(), Material(0, nullptr, false), nullptr));
        Draw(*frame, models);
    };
    Frame lit, again, dark;
    draw(light, &lit);
    const std::vector<uint32_t> pixels = Capture();
    EXPECT_EQ(Compare(lit, pixels, "lit-box"), "");
    draw(light, &again);
    EXPECT_EQ(Capture(), pixels) << "two renders are byte-identical";
    draw(negated, &dark);
    EXPECT_NE(Compare(lit, Capture()), "") << "a negated light must not match";
}

// Three quads at depths 100, 200 and 300 under linear haze, then with the second range
// along the height (world z, which the identity view makes the depth too).
TEST_F(GrPixels, Haze) {
    Frame frame;
    frame.haze = {true, 0xFF9090B0, 50, 350, true, 100, 260};
    const uint32_t colors[3] = {0xFFC04020, 0xFF20C040, 0xFF4020C0};
    for (int i = 0; i < 3; ++i)
        frame.polys.push_back(
            Flat(10.5 + 105 * i, 60.5, 100.5 + 105 * i, 180.5, 100.0 * (i + 1), colors[i]));
    auto draw = [this](const Frame& f) {
        std::vector<HGrModel> models;
        for (const Poly& poly : f.polys)
            models.push_back(Model(poly, Material(0, nullptr, false), nullptr));
        Draw(f, models);
        return Capture();
    };
    const std::vector<uint32_t> pixels = draw(frame);
    EXPECT_EQ(Compare(frame, pixels, "haze"), "");
    EXPECT_EQ(draw(frame), pixels) << "two renders are byte-identical";
    Frame single = frame;
    single.haze.second = false;
    EXPECT_NE(Compare(single, pixels), "") << "the second range must change the frame";
    EXPECT_EQ(Compare(single, draw(single), "haze-single"), "");
    Frame clear = frame;
    clear.haze.on = clear.haze.second = false;
    EXPECT_NE(Compare(frame, draw(clear)), "") << "haze off must not match";
}

// A model draws where the world transform it was given puts it: built at one place and moved
// sideways, it covers what the same rectangle built at the other place covers.
TEST_F(GrPixels, TheWorldTransformAModelWasGivenMovesIt) {
    Frame built;
    built.polys.push_back(Flat(20.5, 20.5, 100.5, 80.5, 150, 0xFF406080));
    Frame moved;
    moved.polys.push_back(Flat(80.5, 20.5, 160.5, 80.5, 150, 0xFF406080));
    HGrModel model = Model(built.polys[0], Material(0, nullptr, false), nullptr);
    const float shift[3] = {
        float(built.polys[0].corners[0].p[0] - built.polys[0].corners[0].p[0]) +
            float(moved.polys[0].corners[0].p[0] - built.polys[0].corners[0].p[0]),
        0, 0};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, shift);
    GrModelSetTransform(model, 0);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    Draw(moved, {model});
    EXPECT_EQ(Compare(moved, Capture()), "") << "the model was not drawn where it was moved";

    // The same for a quad the core builds itself.
    const std::vector<Corner>& c = built.polys[0].corners;
    const float rect[4] = {
        float(std::min(c[0].p[0], c[2].p[0])), float(std::min(c[0].p[1], c[2].p[1])),
        float(std::max(c[0].p[0], c[2].p[0])), float(std::max(c[0].p[1], c[2].p[1]))};
    HGrModel quad = Keep(GrBuildQuadModel(rect, float(c[0].p[2]), GR_BUILD_TEXCOORDS_TEXTURE,
                                          Material(0, nullptr, false)));
    ASSERT_TRUE(quad);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, shift);
    GrModelSetTransform(quad, 0);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const std::vector<uint32_t> pixels = (Draw(moved, {quad}), Capture());
    const uint32_t background = pixels[0];
    uint32_t left = W, right = 0;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            if (pixels[size_t(y) * W + x] != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GE(left, 79u) << "the built quad was not moved";
    EXPECT_LE(right, 161u);
}

// A translucent quad in front of an opaque one, for blend modes 3 (add), 7 (source alpha)
// and 11 (premultiplied); the twin swaps the mode.
TEST_F(GrPixels, BlendedQuads) {
    for (uint32_t mode : {3u, 7u, 11u}) {
        Frame frame;
        frame.polys.push_back(Flat(20.5, 20.5, 200.5, 180.5, 150, 0xFF406080));
        frame.polys.push_back(Flat(100.5, 60.5, 300.5, 220.5, 120, 0x80A04020));
        frame.polys.back().blendMode = mode;
        Draw(frame, {Model(frame.polys[0], Material(0, nullptr, false), nullptr),
                     Model(frame.polys[1], Material(mode, nullptr, false), nullptr)});
        const std::vector<uint32_t> pixels = Capture();
        EXPECT_EQ(Compare(frame, pixels, "blend-" + std::to_string(mode)), "") << "mode " << mode;
        frame.polys.back().blendMode = mode == 7 ? 11 : 7;
        EXPECT_NE(Compare(frame, pixels), "") << "mode " << mode << " against another mode";
    }
}

// The performance overlay over a scene: the frame graph's plotting area of the layout
// (left 4, right W - 188, height 60% of H centred) with its white frame and nine grey grid
// rows, drawn at present. Its series follow frame times, so only the frame, the grid and the
// scene away from the overlay's boxes are compared.
TEST_F(GrPixels, OverlayOverAScene) {
    Frame frame;
    frame.polys.push_back(Flat(20.5, 5.5, 300.5, 235.5, 150, 0xFF406080));
    const double h = double(H * 60 / 100), top = double((H - h) / 2), right = W - 192.0 + 4;
    auto draw = [&](uint32_t debugMode) {
        GrDeviceSetDebugMode(m_device, debugMode);
        std::vector<uint32_t> pixels(size_t(W) * H);
        // The overlay draws the graph once it holds samples, which each frame's end adds.
        for (int k = 0; k < 3; ++k) {
            Draw(frame, {Model(frame.polys[0], Material(0, nullptr, false), nullptr)});
            GrDeviceEndFrame(m_device);
        }
        const uint32_t dims[2] = {W, H};
        GrDeviceCaptureFrame(m_device, GR_FORMAT_ARGB8888, dims, pixels.data());
        return pixels;
    };
    // What of the overlay is certain: the frame's right edge (no series reaches it) and each
    // grid row, less the few pixels a series line may cross; and the scene above and below
    // every box (headers start 16 rows above the plotting area).
    auto check = [&](const std::vector<uint32_t>& pixels, const std::string& name) {
        std::ostringstream problems;
        uint32_t whites = 0, edge = 0;
        for (uint32_t y = uint32_t(top) + 2; y + 2 < uint32_t(top + h); ++y, ++edge)
            whites += (pixels[size_t(y) * W + uint32_t(right)] & 0xFFFFFF) == 0xFFFFFF;
        if (whites < edge * 9 / 10)
            problems << "the frame's right edge is white in " << whites << " of " << edge
                     << " rows ";
        for (int i = 1; i <= 9; ++i) {
            const uint32_t y = uint32_t(std::lround(top + h * i / 10));
            uint32_t greys = 0, length = 0;
            for (uint32_t x = 8; x + 2 < uint32_t(right); ++x, ++length)
                greys += (pixels[size_t(y) * W + x] & 0xFFFFFF) == 0x7F7F7F;
            if (greys < length * 3 / 4)
                problems << "grid row " << i << " is grey in " << greys << " of " << length << " ";
        }
        Image expected;
        std::vector<bool> compared;
        std::vector<double> coverage;
        Reference(frame, W, H, &expected, &compared, &coverage);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < H; ++y) {
            if (y + 20 >= top && y <= top + h + 10)
                continue;
            for (uint32_t x = 0; x < W; ++x) {
                const size_t at = size_t(y) * W + x;
                const uint32_t want = Pack(expected[at]);
                for (int shift : {16, 8, 0})
                    wrong += compared[at] && std::abs(int((want >> shift) & 0xFF) -
                                                      int((pixels[at] >> shift) & 0xFF)) > 3;
            }
        }
        if (wrong)
            problems << wrong << " channels of the scene outside the overlay are off";
        if (!name.empty())
            WriteImages(name, expected, compared, pixels, !problems.str().empty());
        return problems.str();
    };
    EXPECT_EQ(check(draw(1), "overlay"), "");
    EXPECT_NE(check(draw(0), ""), "") << "without the overlay its frame and grid are missing";
}

// 64 x 64 DXT1 blocks of two colours from a pattern, every block in four-colour mode.
std::vector<uint8_t> Dxt1Blocks() {
    std::vector<uint8_t> bytes;
    for (uint32_t by = 0; by < 16; ++by)
        for (uint32_t bx = 0; bx < 16; ++bx) {
            const uint16_t c0 = uint16_t(0x8000 | (bx * 2) << 11 | (by * 4) << 5 | 0x10);
            const uint16_t c1 = uint16_t((31 - bx * 2) << 6 | (by & 7) << 1);
            const uint32_t indices = 0x1B1B1B1Bu * ((bx + by) % 3 + 1) ^ (by * 0x01010101u);
            for (uint32_t v : {uint32_t(c0), uint32_t(c0) >> 8, uint32_t(c1), uint32_t(c1) >> 8})
                bytes.push_back(uint8_t(v));
            for (int k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(indices >> (8 * k)));
        }
    return bytes;
}

// The blocks decoded from the format's definition: 5:6:5 end points widened by repeating
// their top bits, the two colours between at thirds.
Texels DecodeDxt1(const std::vector<uint8_t>& bytes, uint32_t size) {
    Texels t{size, std::vector<uint32_t>(size_t(size) * size)};
    const uint32_t across = size / 4;
    for (uint32_t b = 0; b < across * across; ++b) {
        const uint8_t* block = &bytes[8 * b];
        const uint32_t c[2] = {uint32_t(block[0] | block[1] << 8),
                               uint32_t(block[2] | block[3] << 8)};
        EXPECT_GT(c[0], c[1]) << "four-colour block";
        double rgb[4][3];
        for (int e = 0; e < 2; ++e) {
            const uint32_t r = c[e] >> 11, g = (c[e] >> 5) & 63, bl = c[e] & 31;
            rgb[e][0] = (r << 3 | r >> 2) / 255.0;
            rgb[e][1] = (g << 2 | g >> 4) / 255.0;
            rgb[e][2] = (bl << 3 | bl >> 2) / 255.0;
        }
        for (int ch = 0; ch < 3; ++ch) {
            rgb[2][ch] = (2 * rgb[0][ch] + rgb[1][ch]) / 3;
            rgb[3][ch] = (rgb[0][ch] + 2 * rgb[1][ch]) / 3;
        }
        const uint32_t indices =
            uint32_t(block[4] | block[5] << 8 | block[6] << 16) | uint32_t(block[7]) << 24;
        for (uint32_t i = 0; i < 16; ++i) {
            const double* v = rgb[(indices >> (2 * i)) & 3];
            const uint32_t x = (b % across) * 4 + i % 4, y = (b / across) * 4 + i / 4;
            t.argb[size_t(y) * size + x] = Pack({v[0], v[1], v[2], 1});
        }
    }
    return t;
}

// A quad of 64 x 64 pixels at depth 100 with u from 0.25 to 1.25, so that clamping and
// wrapping differ; edges between pixel centres.
Poly TexturedAt(double x0, double y0, const Texels* texture, bool clamp, bool flipped = false) {
    Poly poly = Flat(x0, y0, x0 + 64, y0 + 64, 100, 0xFFFFFFFF);
    for (Corner& c : poly.corners) {
        c.u += 0.25;
        if (flipped)
            c.v = 1 - c.v;
    }
    poly.texture = texture;
    poly.clamp = clamp;
    return poly;
}

TEST_F(GrPixels, Dxt1TextureClampedAndWrapped) {
    const std::vector<uint8_t> blocks = Dxt1Blocks();
    const Texels texels = DecodeDxt1(blocks, 64);
    HGrTexture texture = Texture(GR_FORMAT_DXT1, 64, blocks);
    Frame frame, flipped;
    std::vector<HGrModel> models;
    for (bool clamp : {true, false}) {
        const double x = clamp ? 60.5 : 190.5;
        frame.polys.push_back(TexturedAt(x, 80.5, &texels, clamp));
        flipped.polys.push_back(TexturedAt(x, 80.5, &texels, clamp, true));
        models.push_back(Model(frame.polys.back(), Material(0, texture, clamp), nullptr));
    }
    Draw(frame, models);
    const std::vector<uint32_t> pixels = Capture();
    EXPECT_EQ(Compare(frame, pixels, "dxt1"), "");
    EXPECT_NE(Compare(flipped, pixels), "") << "a flipped texture must not match";
    Frame swapped = frame;
    std::swap(swapped.polys[0].clamp, swapped.polys[1].clamp);
    EXPECT_NE(Compare(swapped, pixels), "") << "clamping and wrapping must differ";
}

// A 64 x 64 render target cleared and given a vertex-coloured quad, then drawn as the
// texture of a quad at 1:1.
TEST_F(GrPixels, RenderTargetDrawnAsATexture) {
    HGrTexture target = Keep(GrTextureCreateRenderTarget({64, 64}, 1));
    s_target = {64, 64};
    const uint32_t corners[4] = {0xFFFF4020, 0xFF20FF40, 0xFF2040FF, 0xFFFFFFFF};
    Frame inner;
    inner.clear = 0xFF602040;
    inner.polys.push_back(Facing(8.5, 12.5, 52.5, 56.5, 100, corners));
    s_target = {};
    HGrModel quad = Model(inner.polys[0], Material(0, nullptr, false), nullptr);
    GrDeviceSetRenderTarget(m_device, target, 1);
    Draw(inner, {quad});
    GrDeviceSetRenderTarget(m_device, nullptr, 1);

    // Edges between pixel centres: the target's pixels are all as computed.
    Image image;
    std::vector<bool> compared;
    std::vector<double> coverage;
    Reference(inner, 64, 64, &image, &compared, &coverage);
    Texels texels{64, {}}, upsideDown{64, std::vector<uint32_t>(64 * 64)};
    for (const Rgba& c : image)
        texels.argb.push_back(Pack(c));
    for (size_t i = 0; i < texels.argb.size(); ++i)
        upsideDown.argb[(63 - i / 64) * 64 + i % 64] = texels.argb[i];

    Frame frame, flipped;
    frame.polys.push_back(TexturedAt(128.5, 88.5, &texels, true));
    flipped.polys.push_back(TexturedAt(128.5, 88.5, &upsideDown, true));
    Draw(frame, {Model(frame.polys[0], Material(0, target, true), nullptr)});
    const std::vector<uint32_t> pixels = Capture();
    EXPECT_EQ(Compare(frame, pixels, "render-target"), "");
    EXPECT_NE(Compare(flipped, pixels), "") << "an upside-down target must not match";
}

// A level-0 texel of "ARGB 4444" widened to eight bits by repeating each nibble.
uint32_t Widen4444(uint16_t t) {
    uint32_t argb = 0;
    for (int shift = 12; shift >= 0; shift -= 4)
        argb = argb << 8 | ((t >> shift) & 0xF) * 0x11;
    return argb;
}

// The quads of a text model as the reference draws them: each submodel's page texture
// (its sheet's level 0, widened) and each quad of its geoset (position, then one coordinate
// set) as a polygon blended by source alpha.
void TextPolys(HGrModel model, std::vector<Texels>* pages, Frame* frame) {
    CIGrModel* modelPtr = IGrModelFromHandle(model);
    pages->reserve(modelPtr->m_submodel.Count());
    for (unsigned s = 0; s < modelPtr->m_submodel.Count(); ++s) {
        const CIGrSubmodel& sub = modelPtr->m_submodel[s];
        const uint8_t* bits;
        uint32_t format;
        Coord2u dims;
        IGrTexture2d(sub.m_material->m_textures->m_textures[0])->GetLevel(0, &bits, &format, &dims);
        ASSERT_TRUE(bits) << "the page's sheet keeps its texels";
        ASSERT_EQ(format, GR_FORMAT_ARGB4444);
        ASSERT_EQ(dims.x, dims.y) << "a square sheet";
        Texels& page = pages->emplace_back(Texels{dims.x, {}});
        for (size_t i = 0; i < size_t(dims.x) * dims.y; ++i)
            page.argb.push_back(Widen4444(uint16_t(bits[2 * i] | bits[2 * i + 1] << 8)));
        const CIGrGeosetData* data = sub.m_geoset->m_data;
        ASSERT_EQ(data->vertexFvf, GR_FVF_POSITION | GR_FVF_TEXCOORD0);
        auto corner = [&](uint32_t v) {
            float f[5];
            std::memcpy(f, &data->vertices[v * data->stride], sizeof(f));
            return Corner{{f[0], f[1], f[2]}, {1, 1, 1, 1}, f[3], f[4]};
        };
        // Each band's quad: top-left, top-right, bottom-left, bottom-right.
        for (uint32_t q = 0; q + 4 <= data->vertexCount; q += 4) {
            Poly poly;
            for (uint32_t v : {q, q + 1, q + 3, q + 2})
                poly.corners.push_back(corner(v));
            poly.texture = &page;
            poly.clamp = true;
            poly.blendMode = 7;
            frame->polys.push_back(poly);
        }
    }
}

// Text through the default font, built by the core as a model of glyph-page quads, over a
// vertex-coloured backdrop, magnified about three times. The twins: the pages drawn without
// blending, and the glyphs turned upside down in their pages.
TEST_F(GrPixels, TextInTheDefaultFont) {
    HGrFont font = Keep(GrFontCreateDefault());
    const char16_t text[] = u"Hv 7g!";
    const double z = 300, height = 48;
    float width = 0;
    GrFontMeasureText(font, text, 6, 1e6f, float(height), 0, nullptr, &width);
    ASSERT_GT(width, 0) << "the default font measures its glyphs";
    // Centred on the screen in view units (z / PIXELS per pixel).
    const double unit = z / PIXELS;
    const float pos[3] = {float(-width / 2), float(-height / 2), float(z)};
    const float clip[4] = {-1e4f, -1e4f, 1e4f, 1e4f};
    HGrModel label = Keep(GrFontBuildModel(font, text, 6, float(height), pos, clip, 0xFFF0E040, 0));
    const uint32_t backdrop[4] = {0xFF204060, 0xFF602040, 0xFF406020, 0xFF2060A0};
    Frame frame;
    frame.polys.push_back(Facing(10.5, 40.5, 310.5, 200.5, 350, backdrop));
    std::vector<Texels> pages;
    TextPolys(label, &pages, &frame);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(frame.polys.size(), 1u) << "the text has at least one quad";
    Draw(frame, {Model(frame.polys[0], Material(0, nullptr, false), nullptr), label});
    const std::vector<uint32_t> pixels = Capture();
    EXPECT_EQ(Compare(frame, pixels, "text"), "");

    // The comparison must see the glyphs: compared pixels where the text changes the backdrop,
    // all inside the measured box give or take a font pixel (ink may pass the pen's edge) and
    // a screen pixel.
    Coord2u cell;
    GrFontGetSize(&cell, font);
    const double margin = height / cell.y + unit;
    Frame backdropOnly;
    backdropOnly.polys.push_back(frame.polys[0]);
    Image withText, without;
    std::vector<bool> compared, unused;
    std::vector<double> coverage;
    Reference(frame, W, H, &withText, &compared, &coverage);
    Reference(backdropOnly, W, H, &without, &unused, &coverage);
    uint32_t inked = 0, outside = 0;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const size_t at = size_t(y) * W + x;
            if (!compared[at] || Pack(withText[at]) == Pack(without[at]))
                continue;
            ++inked;
            const double vx = (x - W / 2.0) * unit, vy = (H / 2.0 - y) * unit;
            outside += vx < pos[0] - margin || vx > pos[0] + width + margin ||
                       vy < pos[1] - margin || vy > pos[1] + height + margin;
        }
    EXPECT_GT(inked, 400u) << "compared pixels that show ink";
    EXPECT_EQ(outside, 0u) << "inked pixels outside the text's measured box";

    Frame opaque = frame;
    for (size_t i = 1; i < opaque.polys.size(); ++i)
        opaque.polys[i].blendMode = 0;
    EXPECT_NE(Compare(opaque, pixels), "") << "the pages drawn without blending must not match";
    Frame upsideDown = frame;
    for (size_t i = 1; i < upsideDown.polys.size(); ++i) {
        Poly& poly = upsideDown.polys[i];
        std::swap(poly.corners[0].v, poly.corners[3].v);
        std::swap(poly.corners[1].v, poly.corners[2].v);
    }
    EXPECT_NE(Compare(upsideDown, pixels), "") << "upside-down glyphs must not match";
}

} // namespace
