#include "engine/gr/dx9/dx9shadergen.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gr/dx9/dx9logtest.h"
#include "platform/d3d9/d3d9vs.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace dx9shadergen_test {

namespace {

struct Generated {
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> binding;
    bool fits = false;
};

Generated Generate(uint32_t lighting, uint32_t layout, std::initializer_list<uint32_t> texGen = {},
                   uint32_t bones = 0) {
    DxShaderKey key{};
    key.lighting = lighting;
    key.layout = layout;
    key.programId = DX_SHADER_GENERATED;
    for (uint32_t entry : texGen)
        key.texGen[key.texGenCount++] = entry;
    Generated g;
    CDxShaderGen gen;
    g.fits = gen.Generate(&g.tokens, &g.binding, key, bones);
    return g;
}

std::string Text(const std::vector<uint32_t>& tokens) {
    return D3d9Disassemble(tokens.data(), tokens.size());
}

// The stream must equal the assembled text token for token.
void ExpectStream(const Generated& g, const char* text) {
    std::vector<uint32_t> expected;
    std::string error;
    ASSERT_TRUE(D3d9Assemble(text, &expected, &error)) << error;
    EXPECT_EQ(g.tokens, expected) << "generated:\n"
                                  << Text(g.tokens) << "\nexpected:\n"
                                  << Text(expected);
}

bool Validate(const Generated& g, D3d9VertexShaderProgram* program, std::string* reason) {
    return D3d9VsParse(g.tokens.data(), g.tokens.size(), 256, program, reason);
}

std::vector<uint32_t> Pairs(std::initializer_list<uint32_t> words) {
    return std::vector<uint32_t>(words);
}

} // namespace

TEST(DxShaderGen, StreamsTokenForToken) {
    struct Case {
        const char* name;
        uint32_t lighting, layout;
        std::initializer_list<uint32_t> texGen;
        uint32_t bones;
        const char* text;
        std::vector<uint32_t> binding;
    } cases[] = {
        {"position only, no haze: no def, one binding pair",
         0x80,
         0x2,
         {},
         0,
         "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0",
         Pairs({5, 4 << 16 | 0})},
        {"literals 0.0, 0.5, 1.0 share one register, w filled with 0.0",
         0x80,
         0x102,
         {DX_TEXGEN_NONE, 0 | DX_TEXGEN_COLOR, 0 | DX_TEXGEN_XFORM2},
         0,
         "vs_1_1\ndef c7, 0.0, 0.5, 1.0, 0.0\ndcl_position v0\ndcl_texcoord v7\n"
         "m4x4 oPos, v0, c0\nmov oT0.xy, c7.xxxx\nmad oD0, v7, c7.yyyy, c7.yyyy\n"
         "mov r0.xy, v7\nmov r0.zw, c7.zzzz\ndp4 r1.x, r0, c4\ndp4 r1.y, r0, c5\n"
         "mov oT1.xy, r1",
         Pairs({5, 4 << 16 | 0, 41, 3 << 16 | 4})},
        {"skinned, 20 bones: blend indices, bone address, palette at c53",
         0x80,
         0x8006,
         {},
         20,
         "vs_1_1\ndef c4, 768.0, 1.0, 0.0, 0.0\ndcl_position v0\ndcl_blendindices v1\n"
         "mul r0.x, v1.zzzz, c4.xxxx\nmov a0.x, r0.xxxx\nm4x3 r0.xyz, v0, c[a0.x + 53]\n"
         "mov r0.w, c4.yyyy\nm4x4 oPos, r0, c0",
         Pairs({53, 60 << 16 | 53, 2, 4 << 16 | 0})},
        {"packed frame declares v2-v4 and unpacks them",
         0x80,
         0x40002,
         {},
         0,
         "vs_1_1\ndef c4, 2.0, -1.0, 0.0, 0.0\ndcl_position v0\ndcl_normal v2\n"
         "dcl_tangent v3\ndcl_binormal v4\nmad r0.xyz, v3, c4.xxxx, c4.yyyy\n"
         "mad r1.xyz, v4, c4.xxxx, c4.yyyy\nmad r2.xyz, v2, c4.xxxx, c4.yyyy\n"
         "m4x4 oPos, v0, c0",
         Pairs({5, 4 << 16 | 0})},
        {"diffuse without lights: ambient only",
         0x180,
         0x12,
         {},
         0,
         "vs_1_1\ndef c5, 0.0, 1.0, 0.0, 0.0\ndcl_position v0\ndcl_normal v2\n"
         "m4x4 oPos, v0, c0\nmov r0, c4\nmov oD0.xyz, r0\nmov oD0.w, c5.yyyy",
         Pairs({5, 4 << 16 | 0, 6, 1 << 16 | 4})},
        {"vertex colour is copied even with lights counted",
         0x80 | 0x300 | 0x12,
         0x52,
         {},
         0,
         "vs_1_1\ndcl_position v0\ndcl_normal v2\ndcl_color v5\nm4x4 oPos, v0, c0\n"
         "mov oD0, v5\nmov oD1, v5",
         Pairs({5, 4 << 16 | 0})},
        {"sets 0 and 1 straight from v7 and v8",
         0x80,
         0x202,
         {0, 1},
         0,
         "vs_1_1\ndcl_position v0\ndcl_texcoord v7\ndcl_texcoord1 v8\nm4x4 oPos, v0, c0\n"
         "mov oT0.xy, v7\nmov oT1.xy, v8",
         Pairs({5, 4 << 16 | 0})},
        {"a missing set reads as zero",
         0x80,
         0x102,
         {1},
         0,
         "vs_1_1\ndef c4, 0.0, 0.0, 0.0, 0.0\ndcl_position v0\ndcl_texcoord v7\n"
         "m4x4 oPos, v0, c0\nmov oT0.xy, c4.xxxx",
         Pairs({5, 4 << 16 | 0})},
        {"world normal routed to oD0, the next plain entry still writes oT0",
         0x80,
         0x112,
         {11 | 3 << 4 | DX_TEXGEN_COLOR, 0},
         0,
         "vs_1_1\ndef c7, 0.5, 0.0, 0.0, 0.0\ndcl_position v0\ndcl_normal v2\n"
         "dcl_texcoord v7\nm4x4 oPos, v0, c0\nm3x3 r0.xyz, v2, c4\ndp3 r0.w, r0, r0\n"
         "rsq r0.w, r0.wwww\nmul r0.xyz, r0, r0.wwww\nmad oD0, r0, c7.xxxx, c7.xxxx\n"
         "mov oT0.xy, v7",
         Pairs({5, 4 << 16 | 0, 3, 3 << 16 | 4})},
        {"projected depth keeps the position in a temporary",
         0x80,
         0x2,
         {13 | DX_TEXGEN_FOUR, 13},
         0,
         "vs_1_1\ndcl_position v0\nm4x4 r0, v0, c0\nmov oPos, r0\nrcp r1.y, r0.wwww\n"
         "mul r1.x, r0.zzzz, r1.yyyy\nmov oT0, r1\nrcp r1.y, r0.wwww\n"
         "mul r1.x, r0.zzzz, r1.yyyy\nmov oT1.xy, r1",
         Pairs({5, 4 << 16 | 0})},
        {"sphere-mapped xy takes two transform rows",
         0x80,
         0x102,
         {0 | DX_TEXGEN_SPHERE | DX_TEXGEN_XFORM3},
         0,
         "vs_1_1\ndef c7, 0.5, 1.0, 0.0, 0.0\ndcl_position v0\ndcl_texcoord v7\n"
         "m4x4 oPos, v0, c0\nmad r0.x, v7.xxxx, c7.xxxx, c7.xxxx\n"
         "mad r0.y, -v7.yyyy, c7.xxxx, c7.xxxx\nmov r1.xyz, r0\nmov r1.w, c7.yyyy\n"
         "dp4 r2.x, r1, c4\ndp4 r2.y, r1, c5\nmov oT0.xy, r2",
         Pairs({5, 4 << 16 | 0, 39, 3 << 16 | 4})},
        {"four components through three rows: z and w both take the third",
         0x80,
         0x2,
         {12 | 3 << 4 | DX_TEXGEN_FOUR | DX_TEXGEN_XFORM3},
         0,
         "vs_1_1\ndef c10, 1.0, 0.0, 0.0, 0.0\ndcl_position v0\nm4x4 oPos, v0, c0\n"
         "m4x3 r0.xyz, v0, c4\nmov r0.w, c10.xxxx\nmov r1.xyz, r0\nmov r1.w, c10.xxxx\n"
         "dp4 r2.x, r1, c7\ndp4 r2.y, r1, c8\ndp4 r2.zw, r1, c9\nmov oT0, r2",
         Pairs({5, 4 << 16 | 0, 3, 3 << 16 | 4, 39, 3 << 16 | 7})},
        {"a colour-routed entry writes oD0 after the lighting",
         0x180,
         0x112,
         {0 | DX_TEXGEN_COLOR | DX_TEXGEN_COLOR_WX},
         0,
         "vs_1_1\ndef c5, 0.0, 1.0, 0.5, 0.0\ndcl_position v0\ndcl_normal v2\n"
         "dcl_texcoord v7\nm4x4 oPos, v0, c0\nmov r0, c4\nmov oD0.xyz, r0\n"
         "mov oD0.w, c5.yyyy\nmad oD0, v7.wyzx, c5.zzzz, c5.zzzz",
         Pairs({5, 4 << 16 | 0, 6, 1 << 16 | 4})},
        {"linear haze from the view depth",
         0x00,
         0x2,
         {},
         0,
         "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\ndp4 r0.z, v0, c7\n"
         "mad oFog, -r0.zzzz, c4.zzzz, c4.wwww",
         Pairs({5, 4 << 16 | 0, 52, 1 << 16 | 4, 4, 3 << 16 | 5})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Generated g = Generate(c.lighting, c.layout, c.texGen, c.bones);
        EXPECT_TRUE(g.fits);
        ExpectStream(g, c.text);
        EXPECT_EQ(g.binding, c.binding);
    }
}

namespace {

// A scene in double precision: every built-in constant's value, and the formulas the
// generated code must follow, evaluated directly.
struct Vec {
    double v[4] = {NAN, NAN, NAN, NAN}; // NAN: a component the shader leaves undefined
    double& operator[](int i) { return v[i]; }
    double operator[](int i) const { return v[i]; }
};

Vec V4(double x, double y, double z, double w) {
    Vec r;
    r[0] = x, r[1] = y, r[2] = z, r[3] = w;
    return r;
}
double Dot3(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double Dot4(const Vec& a, const Vec& b) {
    return Dot3(a, b) + a[3] * b[3];
}
Vec Scale(const Vec& a, double s) {
    return V4(a[0] * s, a[1] * s, a[2] * s, a[3] * s);
}
Vec Add(const Vec& a, const Vec& b) {
    return V4(a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]);
}
// xyz normalised, w the reciprocal length, as the renormalising sequence leaves them.
Vec Normalise(const Vec& a) {
    double inv = 1.0 / std::sqrt(Dot3(a, a));
    return V4(a[0] * inv, a[1] * inv, a[2] * inv, inv);
}

struct Rows {
    Vec r[4];
};

struct Scene {
    Rows world, view, viewProj, worldView, worldViewProj;
    Rows bones[67];
    Vec ambient, dirColor[8], dir[8], ptColor[8], ptPos[8], camera, hazeHeight, hazeParams;
    Rows texTrans[8];

    Scene() {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(-1, 1);
        auto rows = [&](int n, double diag) {
            Rows m;
            for (int i = 0; i < n; ++i)
                m.r[i] = V4(u(rng), u(rng), u(rng), 3 * u(rng));
            for (int i = 0; i < n && i < 3; ++i)
                m.r[i][i] += diag;
            return m;
        };
        world = rows(3, 2);
        view = rows(3, 2);
        Rows proj = rows(4, 2);
        proj.r[3] = V4(0.05 * u(rng), 0.05 * u(rng), 0.05, 8); // w stays well away from 0
        // Products with the implied last row (0, 0, 0, 1) of the 3-row matrices.
        auto mul = [](const Rows& a, int n, const Rows& b) {
            Rows m;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < 4; ++j)
                    m.r[i][j] = a.r[i][0] * b.r[0][j] + a.r[i][1] * b.r[1][j] +
                                a.r[i][2] * b.r[2][j] + a.r[i][3] * (j == 3 ? 1 : 0);
            return m;
        };
        viewProj = mul(proj, 4, view);
        worldView = mul(view, 3, world);
        worldViewProj = mul(viewProj, 4, world);
        for (Rows& b : bones)
            b = rows(3, 1.5);
        ambient = V4(0.1, 0.2, 0.3, 0.4);
        for (int i = 0; i < 8; ++i) {
            dirColor[i] = V4(0.2 + 0.1 * u(rng), 0.3 + 0.1 * u(rng), 0.25, 0.5 + 0.2 * u(rng));
            dir[i] = Normalise(V4(u(rng), u(rng), u(rng), 0));
            dir[i][3] = 0;
            // Point lights near the geometry with ranges that keep some in and some out.
            ptColor[i] = V4(0.5 + 0.3 * u(rng), 0.4, 0.3 + 0.2 * u(rng), 4 + 3 * u(rng));
            ptPos[i] = V4(3 * u(rng), 3 * u(rng), 3 * u(rng), 1 + 0.5 * u(rng));
            texTrans[i] = rows(3, 1);
        }
        camera = V4(5 * u(rng), 5 * u(rng), 5 * u(rng), 1);
        hazeHeight = V4(0, 0.05, 0.1, 0.9);
        hazeParams = V4(0, 0, 0.08, 1.2);
    }

    // The value of built-in constant `id` at register offset `row`.
    Vec Value(uint32_t id, uint32_t row) const {
        auto pick = [&](const Rows& m) { return m.r[row]; };
        switch (id) {
        case DXC_VIEW:
            return pick(view);
        case DXC_VIEW_PROJ:
            return pick(viewProj);
        case DXC_WORLD:
            return pick(world);
        case DXC_WORLD_VIEW:
            return pick(worldView);
        case DXC_WORLD_VIEW_PROJ:
            return pick(worldViewProj);
        case DXC_LIGHT_AMBIENT:
            return ambient;
        case DXC_CAMERA_POSITION:
            return camera;
        case DXC_HAZE_HEIGHT:
            return hazeHeight;
        case DXC_HAZE_PARAMS:
            return hazeParams;
        case DXC_BONES:
            return bones[row / 3].r[row % 3];
        default:
            break;
        }
        if (id >= DXC_LIGHT_DIR_DIFFUSE0 && id < DXC_LIGHT_DIR_DIFFUSE0 + 8)
            return dirColor[id - DXC_LIGHT_DIR_DIFFUSE0];
        if (id >= DXC_LIGHT_DIR_DIR0 && id < DXC_LIGHT_DIR_DIR0 + 8)
            return dir[id - DXC_LIGHT_DIR_DIR0];
        if (id >= DXC_LIGHT_PT_DIFFUSE0 && id < DXC_LIGHT_PT_DIFFUSE0 + 8)
            return ptColor[id - DXC_LIGHT_PT_DIFFUSE0];
        if (id >= DXC_LIGHT_PT_POS0 && id < DXC_LIGHT_PT_POS0 + 8)
            return ptPos[id - DXC_LIGHT_PT_POS0];
        if (id >= DXC_TEX_TRANS0 && id < DXC_TEX_TRANS0 + 8)
            return pick(texTrans[id - DXC_TEX_TRANS0]);
        return V4(0, 0, 0, 0);
    }

    // The constant file as the draw code would fill it from the binding list.
    std::vector<float> Constants(const std::vector<uint32_t>& binding) const {
        std::vector<float> file(256 * 4, 0.0f);
        for (size_t i = 0; i + 1 < binding.size(); i += 2) {
            uint32_t id = binding[i], reg = binding[i + 1] & 0xFFFF, size = binding[i + 1] >> 16;
            for (uint32_t k = 0; k < size && reg + k < 256; ++k)
                for (int c = 0; c < 4; ++c)
                    file[(reg + k) * 4 + c] = static_cast<float>(Value(id, k)[c]);
        }
        return file;
    }
};

const Scene& TheScene() {
    static const Scene scene;
    return scene;
}

struct Vertex {
    float in[D3D9_VS_INPUTS][4] = {};
};

Vertex RandomVertex(std::mt19937& rng, uint32_t bone) {
    std::uniform_real_distribution<float> u(-1, 1), p(0, 1);
    Vertex v;
    v.in[0][0] = 2 * u(rng), v.in[0][1] = 2 * u(rng), v.in[0][2] = 2 * u(rng), v.in[0][3] = 1;
    v.in[1][2] = static_cast<float>(bone) / 255.0f;
    for (int r = 2; r <= 4; ++r)
        for (int c = 0; c < 4; ++c)
            v.in[r][c] = p(rng); // packed frames read these as 2x - 1, plain ones as they are
    for (int c = 0; c < 4; ++c)
        v.in[5][c] = p(rng);
    for (int r = 7; r < 16; ++r)
        for (int c = 0; c < 4; ++c)
            v.in[r][c] = u(rng);
    return v;
}

Vec Input(const Vertex& v, int reg) {
    return V4(v.in[reg][0], v.in[reg][1], v.in[reg][2], v.in[reg][3]);
}

Vec Apply(const Rows& m, int rows, const Vec& a, bool four) {
    Vec r;
    for (int i = 0; i < rows; ++i)
        r[i] = four ? Dot4(m.r[i], a) : Dot3(m.r[i], a);
    return r;
}

// What a generated shader must compute for one vertex, written from the formulas.
struct Expected {
    Vec pos, color[2], tex[8];
    double fog = NAN;
};

struct Reference {
    const Scene& s;
    const DxShaderKey& key;
    const Vertex& vx;
    bool skinned, packed;
    const Rows* worldRows;

    Reference(const Scene& scene, const DxShaderKey& k, const Vertex& v) : s(scene), key(k), vx(v) {
        skinned = (key.layout & DX_LAYOUT_POSITION_MASK) == DX_LAYOUT_SKINNED;
        packed = (key.layout & 0x40000) != 0;
        worldRows =
            skinned ? &s.bones[static_cast<int>(std::floor(v.in[1][2] * 768.0f)) / 3] : &s.world;
    }

    Vec Frame(int reg) const {
        Vec in = Input(vx, reg);
        if (!packed)
            return in;
        return V4(2 * in[0] - 1, 2 * in[1] - 1, 2 * in[2] - 1, NAN);
    }
    Vec Normal() const { return Frame(2); }
    Vec PosWorld() const {
        Vec r = Apply(*worldRows, 3, Input(vx, 0), true);
        r[3] = 1;
        return r;
    }
    Vec PosView() const {
        Vec r = Apply(s.view, 3, PosWorld(), true);
        r[3] = 1;
        return r;
    }
    Vec NormalWorld() const { return Normalise(Apply(*worldRows, 3, Normal(), false)); }
    Vec NormalView() const {
        return Normalise(skinned ? Apply(s.view, 3, NormalWorld(), false)
                                 : Apply(s.worldView, 3, Normal(), false));
    }
    Vec EyeDirWorld() const {
        Vec p = PosWorld();
        return Normalise(V4(s.camera[0] - p[0], s.camera[1] - p[1], s.camera[2] - p[2], 0));
    }
    Vec EyeDirView() const {
        Vec p = PosView();
        return Normalise(V4(-p[0], -p[1], -p[2], 0));
    }
    Vec ToObject(const Vec& a) const {
        return Add(Add(Scale(worldRows->r[0], a[0]), Scale(worldRows->r[1], a[1])),
                   Scale(worldRows->r[2], a[2]));
    }
    Vec ToTangent(const Vec& t) const {
        return Normalise(V4(Dot3(Frame(3), t), Dot3(Frame(4), t), Dot3(Normal(), t), 0));
    }
    Vec HalfAngleWorld() const {
        Vec e = EyeDirWorld();
        return Normalise(V4(e[0] - s.dir[0][0], e[1] - s.dir[0][1], e[2] - s.dir[0][2], 0));
    }
    Vec LightDirObject() const { return ToObject(Scale(s.dir[0], -1)); }

    // Vector and space of a texture-coordinate entry; false when unsupported.
    bool TexVector(uint32_t vector, uint32_t space, Vec* out, bool* three) const {
        if (space > 3)
            return false;
        switch (vector * 4 + space) {
        case 8 * 4 + 1:
            *three = true;
            *out = ToTangent(Scale(ToObject(EyeDirWorld()), -1));
            return true;
        case 8 * 4 + 2:
            *out = EyeDirView();
            return true;
        case 8 * 4 + 3:
            *out = EyeDirWorld();
            return true;
        case 9 * 4 + 1:
            *three = true;
            *out = ToTangent(ToObject(HalfAngleWorld()));
            return true;
        case 9 * 4 + 2: {
            *three = true;
            *out = Apply(s.view, 3, HalfAngleWorld(), false);
            return true;
        }
        case 9 * 4 + 3:
            *three = true;
            *out = HalfAngleWorld();
            return true;
        case 10 * 4 + 0:
            *three = true;
            *out = LightDirObject();
            return true;
        case 10 * 4 + 1:
            *three = true;
            *out = ToTangent(LightDirObject());
            return true;
        case 10 * 4 + 3:
            *three = true;
            *out = Scale(s.dir[0], -1);
            return true;
        case 11 * 4 + 0:
            *out = Normal();
            return true;
        case 11 * 4 + 1:
            *out = V4(0, 0, 1, 1);
            return true;
        case 11 * 4 + 2:
            *out = NormalView();
            return true;
        case 11 * 4 + 3:
            *out = NormalWorld();
            return true;
        case 12 * 4 + 0:
        case 12 * 4 + 1:
            *out = Input(vx, 0);
            return true;
        case 12 * 4 + 2:
            *out = PosView();
            return true;
        case 12 * 4 + 3:
            *out = PosWorld();
            return true;
        default:
            return false;
        }
    }

    Vec Position() const {
        return skinned ? Apply(s.viewProj, 4, PosWorld(), true)
                       : Apply(s.worldViewProj, 4, Input(vx, 0), true);
    }

    void Lighting(Expected* e) const {
        uint32_t w = key.lighting;
        bool diffuse = w & DX_LIGHT_DIFFUSE, dual = w & DX_LIGHT_DUAL;
        bool halve = w & DX_LIGHT_HALVE, facing = w & DX_LIGHT_FACING;
        if (!diffuse && !dual)
            return;
        if (key.layout & 0x40) {
            e->color[0] = diffuse ? Input(vx, 5) : Vec{};
            e->color[1] = dual ? Input(vx, 5) : Vec{};
            return;
        }
        if (!(key.layout & (0x10 | 0x40000))) {
            e->color[0] = diffuse ? V4(1, 1, 1, 1) : Vec{};
            e->color[1] = dual ? V4(1, 1, 1, 1) : Vec{};
            return;
        }
        Vec n = NormalWorld();
        double nDotE = Dot3(EyeDirWorld(), n);
        Vec acc = dual ? V4(0, 0, 0, 0) : s.ambient, accDual = s.ambient;
        uint32_t dirs = w & 7, points = (w >> 3) & 7;
        for (uint32_t i = diffuse ? 0 : 1; i < dirs; ++i) {
            double d = -Dot3(n, s.dir[i]);
            if (w & DX_LIGHT_HALF_LAMBERT)
                d = (0.5 * d + 0.5) * (0.5 * d + 0.5);
            d = facing ? d * nDotE : std::max(d, 0.0);
            Vec& target = dual && i != 0 ? accDual : acc;
            target = Add(target, Scale(s.dirColor[i], d));
        }
        Vec p = PosWorld();
        for (uint32_t k = 0; k < points; ++k) {
            Vec l = V4(s.ptPos[k][0] - p[0], s.ptPos[k][1] - p[1], s.ptPos[k][2] - p[2], 0);
            double dist = std::sqrt(Dot3(l, l));
            double b = Dot3(n, l) / dist;
            b = facing ? b * nDotE : std::max(b, 0.0);
            b = b / dist * s.ptPos[k][3] * (dist < s.ptColor[k][3] ? 1 : 0);
            Vec& target = dual ? accDual : acc;
            target = Add(target, Scale(s.ptColor[k], b));
        }
        double h = halve ? 0.5 : 1;
        if (!dual) {
            e->color[0] = V4(acc[0] * h, acc[1] * h, acc[2] * h, 1);
            return;
        }
        if (diffuse) {
            if (dirs + points == 1) {
                e->color[0] = Scale(acc, h);
            } else {
                Vec neg = V4(std::min(accDual[0], 0.0), std::min(accDual[1], 0.0),
                             std::min(accDual[2], 0.0), std::min(accDual[3], 0.0));
                e->color[0] = Scale(Add(acc, neg), h);
            }
        }
        e->color[1] = V4(accDual[0] * h, accDual[1] * h, accDual[2] * h, 1);
    }

    double Fog() const {
        double z = PosView()[2];
        switch ((key.lighting >> 6) & 3) {
        case 0:
            return s.hazeParams[3] - z * s.hazeParams[2];
        case 1: {
            double a = s.hazeParams[3] - z * s.hazeParams[2];
            double b = s.hazeHeight[3] - PosWorld()[2] * s.hazeHeight[2];
            return std::max(std::min(a, b), 1 - z * s.hazeHeight[1]);
        }
        default:
            return NAN;
        }
    }

    void TexCoords(Expected* e) const {
        uint32_t oT = 0, oD = 0, sets = (key.layout >> 8) & 15;
        for (uint32_t n = 0; n < key.texGenCount; ++n) {
            uint32_t entry = key.texGen[n];
            if (entry == DX_TEXGEN_NONE) {
                e->tex[oT++] = V4(0, 0, NAN, NAN);
                continue;
            }
            uint32_t vector = entry & 15, space = (entry >> 4) & 15;
            bool three = entry & DX_TEXGEN_THREE;
            Vec v;
            if (vector <= 7) {
                if (vector >= sets) {
                    if (entry & DX_TEXGEN_COLOR)
                        e->color[oD++] = V4(0, 0, 0, 0);
                    else
                        e->tex[oT++] = V4(0, 0, NAN, NAN);
                    continue;
                }
                v = Input(vx, 7 + static_cast<int>(vector));
            } else if (vector == 13) {
                Vec p = Position();
                v = V4(p[2] / p[3], 1 / p[3], NAN, NAN);
            } else if (!TexVector(vector, space, &v, &three)) {
                v = V4(0, 0, 0, 0);
            }
            if (entry & DX_TEXGEN_REFLECT) {
                Vec nrm;
                switch (space) {
                case 0:
                    nrm = Normal();
                    break;
                case 1:
                    nrm = V4(0, 0, 1, 1);
                    break;
                case 2:
                    nrm = NormalView();
                    break;
                case 3:
                    nrm = NormalWorld();
                    break;
                default:
                    break;
                }
                if (space > 3) {
                    v = V4(0, 0, 0, 0);
                } else {
                    double d = Dot3(v, nrm);
                    v = V4(2 * d * nrm[0] - v[0], 2 * d * nrm[1] - v[1], 2 * d * nrm[2] - v[2],
                           -2 * d);
                }
            }
            if (entry & DX_TEXGEN_SPHERE) {
                v = V4(0.5 * v[0] + 0.5, -0.5 * v[1] + 0.5, NAN, NAN);
                three = false;
            }
            if (entry & (DX_TEXGEN_XFORM2 | DX_TEXGEN_XFORM3)) {
                const Rows& m = s.texTrans[n];
                bool threeRows;
                Vec t1;
                if (entry & DX_TEXGEN_XFORM2) {
                    t1 = V4(v[0], v[1], 1, 1);
                    three = false;
                    threeRows = entry & DX_TEXGEN_FOUR;
                } else {
                    t1 = V4(v[0], v[1], v[2], 1);
                    threeRows = three || (entry & DX_TEXGEN_FOUR);
                }
                v = V4(Dot4(t1, m.r[0]), Dot4(t1, m.r[1]), NAN, NAN);
                if (threeRows)
                    v[2] = v[3] = Dot4(t1, m.r[2]);
            }
            if (entry & DX_TEXGEN_COLOR) {
                Vec src = (entry & DX_TEXGEN_COLOR_WX) ? V4(v[3], v[1], v[2], v[0]) : v;
                e->color[oD++] = V4(src[0] * 0.5 + 0.5, src[1] * 0.5 + 0.5, src[2] * 0.5 + 0.5,
                                    src[3] * 0.5 + 0.5);
            } else {
                int written = (entry & DX_TEXGEN_FOUR) ? 4 : three ? 3 : 2;
                Vec out;
                for (int c = 0; c < written; ++c)
                    out[c] = v[c];
                e->tex[oT++] = out;
            }
        }
    }

    Expected Evaluate() const {
        Expected e;
        e.pos = Position();
        Lighting(&e);
        if (key.texGenCount != 0)
            TexCoords(&e);
        e.fog = Fog();
        return e;
    }
};

// Runs the generated shader over random vertices and compares every defined component with
// the direct evaluation. Returns "" or the first difference.
std::string Compare(const Generated& g, const DxShaderKey& key, int vertices, uint32_t seed,
                    uint32_t bone = 0) {
    D3d9VertexShaderProgram program;
    std::string reason;
    if (!Validate(g, &program, &reason))
        return "refused by the device: " + reason;
    const Scene& scene = TheScene();
    std::vector<float> constants = scene.Constants(g.binding);
    std::mt19937 rng(seed);
    for (int n = 0; n < vertices; ++n) {
        Vertex v = RandomVertex(rng, bone);
        D3d9VsOutput out;
        D3d9RunVertexShader(program, reinterpret_cast<const float(*)[4]>(constants.data()), 256,
                            &v.in, &out, 1);
        Expected e = Reference(scene, key, v).Evaluate();
        auto check = [&](const char* what, int index, const Vec& want, const float* got) {
            for (int c = 0; c < 4; ++c) {
                if (std::isnan(want[c]))
                    continue;
                double tolerance = 1e-5 * std::max(1.0, std::fabs(want[c]));
                if (std::fabs(got[c] - want[c]) > tolerance)
                    return std::string(what) + std::to_string(index) + "." + "xyzw"[c] + " = " +
                           std::to_string(got[c]) + ", formula gives " + std::to_string(want[c]);
            }
            return std::string();
        };
        std::string diff = check("oPos", 0, e.pos, out.position);
        for (int i = 0; i < 2 && diff.empty(); ++i)
            diff = check("oD", i, e.color[i], out.color[i]);
        for (int i = 0; i < 8 && diff.empty(); ++i)
            diff = check("oT", i, e.tex[i], out.tex[i]);
        if (diff.empty() && !std::isnan(e.fog) &&
            std::fabs(out.fog - e.fog) > 1e-5 * std::max(1.0, std::fabs(e.fog)))
            diff = "oFog = " + std::to_string(out.fog) + ", formula gives " + std::to_string(e.fog);
        if (!diff.empty())
            return diff + "\n" + Text(g.tokens);
    }
    return "";
}

DxShaderKey Key(uint32_t lighting, uint32_t layout, std::initializer_list<uint32_t> texGen = {}) {
    DxShaderKey key{};
    key.lighting = lighting;
    key.layout = layout;
    key.programId = DX_SHADER_GENERATED;
    for (uint32_t entry : texGen)
        key.texGen[key.texGenCount++] = entry;
    return key;
}

Generated Generate(const DxShaderKey& key, uint32_t bones = 0) {
    Generated g;
    CDxShaderGen gen;
    g.fits = gen.Generate(&g.tokens, &g.binding, key, bones);
    return g;
}

// The device refuses some keys (temporaries, instruction slots); the cache then lowers the
// lights and finally the haze, in this order.
bool Reduce(uint32_t* lighting) {
    if ((*lighting >> 3) & 7)
        *lighting -= 8;
    else if (*lighting & 7)
        *lighting -= 1;
    else if (((*lighting >> 6) & 3) == 2)
        return false;
    else
        *lighting = (*lighting & ~0x7Fu) | 0x80;
    return true;
}

} // namespace

TEST(DxShaderGen, LightingAndHazeFollowTheFormulas) {
    const uint32_t layouts[] = {0x12, 0x40002, 0x52, 0x2};
    int reduced = 0, checked = 0;
    for (uint32_t layout : layouts)
        for (uint32_t flags = 0; flags < 32; ++flags)
            for (uint32_t haze = 0; haze < 3; ++haze)
                for (uint32_t lights = 0; lights < 64; ++lights) {
                    uint32_t lighting = lights | haze << 6 | flags << 8;
                    DxShaderKey key = Key(lighting, layout);
                    Generated g = Generate(key);
                    D3d9VertexShaderProgram program;
                    std::string reason;
                    while (!g.fits || !Validate(g, &program, &reason)) {
                        ASSERT_TRUE(Reduce(&key.lighting))
                            << "no reduction of " << std::hex << lighting << " is valid: " << reason
                            << "\n"
                            << Text(g.tokens);
                        g = Generate(key);
                    }
                    reduced += key.lighting != lighting;
                    // Every shader is checked on a few vertices; the heavy ones on more.
                    int vertices = (lights % 9 == 0 || layout == 0x12) ? 4 : 1;
                    std::string diff = Compare(g, key, vertices, lighting ^ layout);
                    ASSERT_EQ(diff, "")
                        << "layout " << std::hex << layout << " lighting " << key.lighting;
                    ++checked;
                }
    EXPECT_GT(reduced, 0) << "seven and seven lights must outgrow the device somewhere";
}

TEST(DxShaderGen, TextureCoordinatesFollowTheFormulas) {
    struct Layout {
        uint32_t word, bones, bone;
    } layouts[] = {
        {0x112, 0, 0},                                       // normal, one set
        {0x40202, 0, 0},                                     // packed frame, two sets
        {0x8006 | 0x10 | 0x10000 | 0x20000 | 0x100, 67, 41}, // skinned with a frame
    };
    const uint32_t vectors[] = {0, 1, 3, 8, 9, 10, 11, 12, 13};
    const uint32_t modifiers[] = {DX_TEXGEN_FOUR,    DX_TEXGEN_THREE,  DX_TEXGEN_SPHERE,
                                  DX_TEXGEN_REFLECT, DX_TEXGEN_XFORM2, DX_TEXGEN_XFORM3,
                                  DX_TEXGEN_COLOR};
    for (const Layout& layout : layouts)
        for (uint32_t vector : vectors)
            for (uint32_t space = 0; space < 5; ++space)
                for (uint32_t set = 0; set < 128; ++set) {
                    uint32_t entry = vector | space << 4;
                    for (int m = 0; m < 7; ++m)
                        if (set & (1u << m))
                            entry |= modifiers[m];
                    if ((entry & DX_TEXGEN_COLOR) && (set & 1))
                        entry |= DX_TEXGEN_COLOR_WX; // only meaningful with the colour route
                    // A plain entry after it checks the output counters moved on.
                    DxShaderKey key = Key(0x80, layout.word, {DX_TEXGEN_NONE, entry, 0});
                    Generated g = Generate(key, layout.bones);
                    ASSERT_TRUE(g.fits);
                    std::string diff = Compare(g, key, 2, entry ^ layout.word, layout.bone);
                    ASSERT_EQ(diff, "")
                        << "layout " << std::hex << layout.word << " entry " << entry;
                }
}

TEST(DxShaderGen, UnsupportedPairsWriteZeroAndLogThePair) {
    struct Case {
        uint32_t entry;
        const char* line;
    } cases[] = {
        {9 | 0 << 4, "2 Unhandled vector / space combination 9, 0."},
        {8 | 0 << 4, "2 Unhandled vector / space combination 8, 0."},
        {10 | 2 << 4, "2 Unhandled vector / space combination 10, 2."},
        {11 | 5 << 4, "2 Unhandled vector / space combination 11, 5."},
        {0 | 4 << 4 | DX_TEXGEN_REFLECT, "2 Unhandled vector / space combination 0, 4."},
    };
    for (const Case& c : cases) {
        LogQueue* log = LogQueueOpen(0);
        DxShaderKey key = Key(0x80, 0x112, {c.entry});
        Generated g = Generate(key);
        EXPECT_EQ(DxTestDrainLog(log, true), std::vector<std::string>{c.line});
        LogQueueClose(log);
        EXPECT_EQ(Compare(g, key, 1, 1), "") << "the output must be zero";
    }
}

TEST(DxShaderGen, SkinnedVerticesAddressTheirBoneThroughA0) {
    // Two directional and one point light, two-range haze, vectors that go back to object
    // space through the palette.
    DxShaderKey key = Key(0x2 | 0x8 | 0x40 | DX_LIGHT_DIFFUSE, 0x8006 | 0x10 | 0x100,
                          {8 | 3 << 4, 10 | 0 << 4, 0});
    Generated g = Generate(key, 67);
    ASSERT_TRUE(g.fits);
    EXPECT_EQ(g.binding[0], DXC_BONES);
    EXPECT_EQ(g.binding[1], 201u << 16 | 53);
    for (uint32_t bone = 0; bone <= 66; ++bone)
        ASSERT_EQ(Compare(g, key, 1, bone, bone), "") << "bone " << bone;
}

TEST(DxShaderGen, KeysThatOutgrowTheRegistersDoNotFit) {
    // Seven and seven lights with a world-space frame: 29 light registers, the matrices,
    // and six transformed coordinates need more than the 53 below the palette.
    DxShaderKey big = Key(0x3F | DX_LIGHT_DIFFUSE, 0x612,
                          {0 | DX_TEXGEN_XFORM2, 1 | DX_TEXGEN_XFORM2, 2 | DX_TEXGEN_XFORM2,
                           3 | DX_TEXGEN_XFORM2, 4 | DX_TEXGEN_XFORM2, 5 | DX_TEXGEN_XFORM2});
    EXPECT_FALSE(Generate(big).fits);
    // Skinned: the literal definitions would overwrite the first bones.
    const uint32_t x2 = DX_TEXGEN_XFORM2;
    DxShaderKey skinned = Key(0x3F | DX_LIGHT_DIFFUSE | DX_LIGHT_FACING, 0x8006 | 0x10 | 0x500,
                              {0 | x2, 1 | x2, 2 | x2, 3 | x2, 4 | x2});
    Generated g = Generate(skinned, 20);
    uint32_t last = 0;
    for (size_t i = 1; i < g.binding.size(); i += 2)
        if (g.binding[i - 1] != DXC_BONES)
            last = std::max(last, (g.binding[i] & 0xFFFF) + (g.binding[i] >> 16));
    EXPECT_EQ(last, 53u) << "the built-in constants end exactly at the palette";
    EXPECT_FALSE(g.fits) << "the literals have no room left below c53";
    skinned.texGenCount = 4;
    EXPECT_TRUE(Generate(skinned, 20).fits);
}

TEST(DxShaderGen, PointLightsEndAtTheirRange) {
    // World identity, vertex at the origin facing +x, a light 4 units along x: rsq and rcp
    // of 16 are exact, so the distance equals the range exactly.
    Generated g = Generate(0x08 | 2 << 6 | DX_LIGHT_DIFFUSE, 0x12);
    D3d9VertexShaderProgram program;
    std::string reason;
    ASSERT_TRUE(Validate(g, &program, &reason)) << reason;
    for (float range : {4.0f, 4.001f}) {
        float c[256][4] = {};
        for (size_t i = 0; i + 1 < g.binding.size(); i += 2) {
            uint32_t id = g.binding[i], reg = g.binding[i + 1] & 0xFFFF;
            if (id == DXC_WORLD)
                c[reg][0] = c[reg + 1][1] = c[reg + 2][2] = 1;
            if (id == DXC_LIGHT_PT_POS0)
                c[reg][0] = 4, c[reg][3] = 1;
            if (id == DXC_LIGHT_PT_DIFFUSE0)
                c[reg][0] = c[reg][1] = c[reg][2] = 1, c[reg][3] = range;
        }
        float in[1][D3D9_VS_INPUTS][4] = {};
        in[0][0][3] = 1;
        in[0][2][0] = 1;
        D3d9VsOutput out;
        D3d9RunVertexShader(program, c, 256, in, &out, 1);
        EXPECT_EQ(out.color[0][0], range == 4.0f ? 0.0f : 0.25f) << "range " << range;
    }
}

} // namespace dx9shadergen_test
