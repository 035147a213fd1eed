// Rows at a time against every pixel on its own, and banded drawing over several threads
// against one: the same triangles under a table of states must leave the same bytes in the
// colour and depth-stencil buffers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include "platform/d3d9/d3d9raster.h"
#include "platform/d3d9/d3d9test.h"
#include "platform/d3d9/d3d9vs.h"

namespace {

constexpr uint32_t W = 72, H = 56;
constexpr uint32_t FVF = D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX2;

struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u0, v0, u1, v1;
};

// Triangles of every size and slant, some reaching past the target, with perspective
// (rhw) and depth varying per corner; drawn twice over, so depth and blending meet the
// scene's own pixels.
std::vector<Vertex> Triangles() {
    std::vector<Vertex> out;
    uint32_t seed = 2024;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 120; ++i) {
        const float cx = next(-10, W + 10), cy = next(-10, H + 10), size = next(0.3f, 40);
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1664525u + 1013904223u;
            out.push_back({cx + next(-size, size), cy + next(-size, size), next(0, 1),
                           next(0.2f, 2), seed | 0x20000000u, next(-2, 3), next(-2, 3), next(0, 1),
                           next(0, 1)});
        }
    }
    // Axis-aligned edges and pixel-centre corners test the fill rule's ties.
    const Vertex square[6] = {
        {4, 4, 0.3f, 1, 0xFF8040C0, 0, 0, 0, 0},   {20, 4, 0.3f, 1, 0xFF8040C0, 1, 0, 1, 0},
        {20, 20, 0.3f, 1, 0xFF8040C0, 1, 1, 1, 1}, {4, 4, 0.3f, 1, 0xFF8040C0, 0, 0, 0, 0},
        {20, 20, 0.3f, 1, 0xFF8040C0, 1, 1, 1, 1}, {4, 20, 0.3f, 1, 0xFF8040C0, 0, 1, 0, 1}};
    out.insert(out.end(), std::begin(square), std::end(square));
    return out;
}

// The triangles with one rhw at every corner of each: the affine path.
std::vector<Vertex> AffineTriangles() {
    std::vector<Vertex> out = Triangles();
    for (size_t i = 0; i + 2 < out.size(); i += 3)
        out[i + 1].rhw = out[i + 2].rhw = out[i].rhw;
    return out;
}

// Interface quads as triangle pairs: texture coordinates and colour linear over the quad, so
// both halves share their planes, split along either diagonal, some reaching past the
// target and some over others; and a triangle drawn twice in a row, whose two halves cover
// the same pixels and must blend in the order given.
std::vector<Vertex> Quads() {
    std::vector<Vertex> out;
    uint32_t seed = 77;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 90; ++i) {
        // Whole or quarter pixels, as laid-out text and scaled frames stand.
        const float step = i % 2 ? 1.0f : 0.25f;
        auto snap = [step](float v) { return std::floor(v / step) * step; };
        const float x0 = snap(next(-8, W)), y0 = snap(next(-8, H));
        const float x1 = x0 + snap(next(1, 30)) + step, y1 = y0 + snap(next(1, 24)) + step;
        const float u0 = next(-1, 1), v0 = next(-1, 1);
        const float su = next(-0.1f, 0.1f), sv = next(-0.1f, 0.1f);
        const uint32_t argb = (i % 3 == 0 ? 0xFF000000u : 0x60000000u) | (seed & 0xFFFFFF);
        auto corner = [&](float x, float y) {
            return Vertex{x, y, 0.5f, 1, argb, u0 + (x - x0) * su, v0 + (y - y0) * sv, 0.5f, 0.5f};
        };
        const Vertex c[4] = {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y1)};
        static const int ORDERS[4][6] = {
            {0, 1, 2, 0, 2, 3}, {0, 1, 3, 1, 2, 3}, {0, 1, 2, 0, 1, 2}, {3, 2, 0, 2, 1, 0}};
        for (int k : ORDERS[i % 4])
            out.push_back(c[k]);
    }
    return out;
}

// The triangles again through a vertex shader: clip-space positions scaled by w (from the
// second set's u) and fog per vertex (its v); the second set out is the first with w as its
// fourth, for projected stages.
const char* const FOG_SHADER = R"(vs_1_1
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
dcl_texcoord1 v3
mov r0, v3
mul oPos.xyz, v0, r0.x
mov oPos.w, r0.x
mov oD0, v1
mov oT0.xy, v2
mov oT1.xy, v2
mov oT1.w, r0.x
mov oFog, r0.y
)";

struct ClipVertex {
    float x, y, z;
    uint32_t diffuse;
    float u0, v0, w, fog;
};

std::vector<ClipVertex> InClipSpace(const std::vector<Vertex>& screen) {
    std::vector<ClipVertex> out;
    for (const Vertex& v : screen)
        out.push_back({v.x / W * 2 - 1, 1 - v.y / H * 2, v.z, v.diffuse, v.u0, v.v0, 1 / v.rhw,
                       v.v1 * 1.4f - 0.2f});
    return out;
}

struct State {
    // kind 0: render state, 1: stage 1's state, 2: sampler state, 3: stage 0's state,
    // 4: stage 2's state, 5: stage `index` without a texture
    uint32_t kind, index, value;
};

struct Case {
    const char* what;
    std::vector<State> states;
};

// One state of the device per case, on top of: textured in stage 0 (DXT1, trilinear),
// modulated with the diffuse colour, depth test on.
const Case s_cases[] = {
    {"trilinear DXT1 modulate, depth less-equal", {}},
    {"alpha blend, depth writes off",
     {{0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA},
      {0, D3D9_RS_ZWRITEENABLE, 0}}},
    {"alpha test (depth after the stages)",
     {{0, D3D9_RS_ALPHATESTENABLE, 1},
      {0, D3D9_RS_ALPHAREF, 0x80},
      {0, D3D9_RS_ALPHAFUNC, D3D9_CMP_GREATEREQUAL}}},
    {"stencil counts every pass and fail",
     {{0, D3D9_RS_STENCILENABLE, 1},
      {0, D3D9_RS_STENCILFUNC, D3D9_CMP_ALWAYS},
      {0, D3D9_RS_STENCILPASS, D3D9_STENCILOP_INCR},
      {0, D3D9_RS_STENCILZFAIL, D3D9_STENCILOP_INCRSAT}}},
    {"depth greater, depth bias",
     {{0, D3D9_RS_ZFUNC, D3D9_CMP_GREATER}, {0, D3D9_RS_DEPTHBIAS, 0x3D4CCCCD}}},
    {"depth less, alpha blend",
     {{0, D3D9_RS_ZFUNC, D3D9_CMP_LESS},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA}}},
    {"depth not equal, added blend",
     {{0, D3D9_RS_ZFUNC, D3D9_CMP_NOTEQUAL},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_ONE},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_ONE}}},
    {"alpha test, depth greater or equal less a bias (spans hidden at their ends)",
     {{0, D3D9_RS_ALPHATESTENABLE, 1},
      {0, D3D9_RS_ALPHAREF, 0x60},
      {0, D3D9_RS_ALPHAFUNC, D3D9_CMP_GREATER},
      {0, D3D9_RS_ZFUNC, D3D9_CMP_GREATEREQUAL},
      {0, D3D9_RS_DEPTHBIAS, 0xBD23D70A}}},
    {"depth greater or equal, depth writes off",
     {{0, D3D9_RS_ZFUNC, D3D9_CMP_GREATEREQUAL}, {0, D3D9_RS_ZWRITEENABLE, 0}}},
    {"depth always", {{0, D3D9_RS_ZFUNC, D3D9_CMP_ALWAYS}}},
    {"point filters, mirror and clamp",
     {{2, D3D9_SAMP_MAGFILTER, D3D9_TEXF_POINT},
      {2, D3D9_SAMP_MINFILTER, D3D9_TEXF_POINT},
      {2, D3D9_SAMP_ADDRESSU, D3D9_TADDRESS_MIRROR},
      {2, D3D9_SAMP_ADDRESSV, D3D9_TADDRESS_CLAMP}}},
    {"clamped both ways",
     {{2, D3D9_SAMP_ADDRESSU, D3D9_TADDRESS_CLAMP}, {2, D3D9_SAMP_ADDRESSV, D3D9_TADDRESS_CLAMP}}},
    {"texture factor, blend destination by source colour, nearest level",
     {{3, D3D9_TSS_COLORARG2, D3D9_TA_TFACTOR},
      {0, D3D9_RS_TEXTUREFACTOR, 0xC0A08060},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_DESTCOLOR},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_SRCCOLOR},
      {2, D3D9_SAMP_MIPFILTER, D3D9_TEXF_POINT}}},
    {"alpha from the factor, added blend",
     {{3, D3D9_TSS_ALPHAARG1, D3D9_TA_TFACTOR},
      {0, D3D9_RS_TEXTUREFACTOR, 0x80FF4020},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_ONE},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_ONE}}},
    {"inverse colours and destination alpha blend",
     {{0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_INVDESTALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCCOLOR},
      {0, D3D9_RS_ZWRITEENABLE, 0}}},
    {"source colour, inverse destination colour, zero",
     {{0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCCOLOR},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVDESTCOLOR}}},
    {"destination alpha, zero",
     {{0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_DESTALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_ZERO}}},
    {"no depth test, destination by source colour twice, as the full-screen pass",
     {{0, D3D9_RS_ZENABLE, 0},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_DESTCOLOR},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_SRCCOLOR},
      {3, D3D9_TSS_COLORARG2, D3D9_TA_TFACTOR},
      {0, D3D9_RS_TEXTUREFACTOR, 0x9F9F9F9F}}},
    {"no depth test, alpha blend",
     {{0, D3D9_RS_ZENABLE, 0},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA}}},
    {"no depth test, one and inverse destination alpha",
     {{0, D3D9_RS_ZENABLE, 0},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_ONE},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVDESTALPHA}}},
    {"no depth test, alpha test, alpha blend",
     {{0, D3D9_RS_ZENABLE, 0},
      {0, D3D9_RS_ALPHATESTENABLE, 1},
      {0, D3D9_RS_ALPHAREF, 0x80},
      {0, D3D9_RS_ALPHAFUNC, D3D9_CMP_GREATEREQUAL},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA}}},
    {"no depth test, alpha test greater, no blend",
     {{0, D3D9_RS_ZENABLE, 0},
      {0, D3D9_RS_ALPHATESTENABLE, 1},
      {0, D3D9_RS_ALPHAREF, 0x60},
      {0, D3D9_RS_ALPHAFUNC, D3D9_CMP_GREATER}}},
    {"no depth test, premultiplied alpha",
     {{0, D3D9_RS_ZENABLE, 0},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_ONE},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA}}},
    {"no depth test, added",
     {{0, D3D9_RS_ZENABLE, 0},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_ONE},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_ONE}}},
    {"no depth test, alpha blend, clamped across only",
     {{0, D3D9_RS_ZENABLE, 0},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA},
      {2, D3D9_SAMP_ADDRESSU, D3D9_TADDRESS_CLAMP}}},
    {"no depth test, added by alpha, texture selected",
     {{0, D3D9_RS_ZENABLE, 0},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_ONE},
      {3, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG1}}},
    {"no depth test, factor alpha, diffuse colour second",
     {{0, D3D9_RS_ZENABLE, 0},
      {3, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2},
      {3, D3D9_TSS_COLORARG1, D3D9_TA_TFACTOR},
      {3, D3D9_TSS_COLORARG2, D3D9_TA_DIFFUSE},
      {3, D3D9_TSS_ALPHAOP, D3D9_TOP_SELECTARG1},
      {3, D3D9_TSS_ALPHAARG1, D3D9_TA_TFACTOR},
      {0, D3D9_RS_TEXTUREFACTOR, 0x80FF4020}}},
    {"alpha blend, clamped across",
     {{0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA},
      {2, D3D9_SAMP_ADDRESSU, D3D9_TADDRESS_CLAMP}}},
    {"second stage adds the other set",
     {{1, D3D9_TSS_COLOROP, D3D9_TOP_ADD},
      {1, D3D9_TSS_COLORARG1, D3D9_TA_TEXTURE},
      {1, D3D9_TSS_COLORARG2, D3D9_TA_CURRENT}}},
    {"second stage modulates the other set, alpha test (depth after the stages)",
     {{1, D3D9_TSS_COLOROP, D3D9_TOP_MODULATE},
      {1, D3D9_TSS_COLORARG1, D3D9_TA_TEXTURE},
      {1, D3D9_TSS_COLORARG2, D3D9_TA_CURRENT},
      {1, D3D9_TSS_ALPHAOP, D3D9_TOP_MODULATE},
      {1, D3D9_TSS_ALPHAARG1, D3D9_TA_TEXTURE},
      {1, D3D9_TSS_ALPHAARG2, D3D9_TA_CURRENT},
      {0, D3D9_RS_ALPHATESTENABLE, 1},
      {0, D3D9_RS_ALPHAREF, 0x50},
      {0, D3D9_RS_ALPHAFUNC, D3D9_CMP_GREATEREQUAL}}},
    {"culling and write mask",
     {{0, D3D9_RS_CULLMODE, D3D9_CULL_CCW}, {0, D3D9_RS_COLORWRITEENABLE, 0x5}}},
    {"no depth test", {{0, D3D9_RS_ZENABLE, 0}}},
    {"texture selected, alpha from the diffuse colour",
     {{3, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG1},
      {3, D3D9_TSS_ALPHAOP, D3D9_TOP_SELECTARG2},
      {3, D3D9_TSS_ALPHAARG2, D3D9_TA_DIFFUSE}}},
    {"arguments swapped, alpha stage off, no mip filter",
     {{3, D3D9_TSS_COLORARG1, D3D9_TA_DIFFUSE},
      {3, D3D9_TSS_COLORARG2, D3D9_TA_TEXTURE},
      {3, D3D9_TSS_ALPHAOP, D3D9_TOP_DISABLE},
      {2, D3D9_SAMP_MIPFILTER, D3D9_TEXF_NONE}}},
    {"no stages: the diffuse colour alone", {{3, D3D9_TSS_COLOROP, D3D9_TOP_DISABLE}}},
    {"texture plus factor, alpha from the diffuse colour, one and inverse source colour",
     {{3, D3D9_TSS_COLOROP, D3D9_TOP_ADD},
      {3, D3D9_TSS_COLORARG2, D3D9_TA_TFACTOR},
      {3, D3D9_TSS_ALPHAOP, D3D9_TOP_SELECTARG2},
      {3, D3D9_TSS_ALPHAARG2, D3D9_TA_CURRENT},
      {0, D3D9_RS_TEXTUREFACTOR, 0x40A05010},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_ONE},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCCOLOR}}},
    {"no depth test, texture plus diffuse colour and alpha, alpha blend",
     {{0, D3D9_RS_ZENABLE, 0},
      {3, D3D9_TSS_COLOROP, D3D9_TOP_ADD},
      {3, D3D9_TSS_ALPHAOP, D3D9_TOP_ADD},
      {3, D3D9_TSS_ALPHAARG2, D3D9_TA_DIFFUSE},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA}}},
    {"second stage modulates twice by the other set, its alpha by the texel's complement",
     {{1, D3D9_TSS_COLOROP, D3D9_TOP_MODULATE2X},
      {1, D3D9_TSS_ALPHAOP, D3D9_TOP_MODULATE},
      {1, D3D9_TSS_ALPHAARG1, D3D9_TA_TEXTURE | D3D9_TA_COMPLEMENT}}},
    {"second stage blends by the texel's alpha, alpha blend",
     {{1, D3D9_TSS_COLOROP, D3D9_TOP_BLENDTEXTUREALPHA},
      {1, D3D9_TSS_COLORARG2, D3D9_TA_DIFFUSE},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA}}},
    {"smooth sum, then a blend by the current alpha of the complemented texel",
     {{3, D3D9_TSS_COLOROP, D3D9_TOP_ADDSMOOTH},
      {1, D3D9_TSS_COLOROP, D3D9_TOP_BLENDCURRENTALPHA},
      {1, D3D9_TSS_COLORARG1, D3D9_TA_TEXTURE | D3D9_TA_COMPLEMENT},
      {1, D3D9_TSS_COLORARG2, D3D9_TA_DIFFUSE}}},
    {"premultiplied second stage, a third modulating by the factor and adding its alpha",
     {{1, D3D9_TSS_COLOROP, D3D9_TOP_BLENDTEXTUREALPHAPM},
      {4, D3D9_TSS_COLOROP, D3D9_TOP_MODULATE},
      {4, D3D9_TSS_COLORARG1, D3D9_TA_TFACTOR},
      {4, D3D9_TSS_ALPHAOP, D3D9_TOP_ADD},
      {4, D3D9_TSS_ALPHAARG1, D3D9_TA_TFACTOR},
      {0, D3D9_RS_TEXTUREFACTOR, 0x60C08040}}},
    {"three textures: the second's colour times the current alpha, the third modulating",
     {{1, D3D9_TSS_COLOROP, D3D9_TOP_MODULATEALPHA_ADDCOLOR},
      {1, D3D9_TSS_COLORARG1, D3D9_TA_CURRENT},
      {1, D3D9_TSS_COLORARG2, D3D9_TA_TEXTURE},
      {4, D3D9_TSS_COLOROP, D3D9_TOP_MODULATE},
      {4, D3D9_TSS_ALPHAOP, D3D9_TOP_SELECTARG1},
      {0, D3D9_RS_ALPHATESTENABLE, 1},
      {0, D3D9_RS_ALPHAREF, 0x40},
      {0, D3D9_RS_ALPHAFUNC, D3D9_CMP_GREATER}}},
    {"one stage the single fast stage leaves: twice the product, complemented diffuse alpha",
     {{3, D3D9_TSS_COLOROP, D3D9_TOP_MODULATE2X},
      {3, D3D9_TSS_ALPHAOP, D3D9_TOP_MODULATE},
      {3, D3D9_TSS_ALPHAARG2, D3D9_TA_DIFFUSE | D3D9_TA_COMPLEMENT}}},
    {"no depth test, second stage modulating, alpha blend",
     {{0, D3D9_RS_ZENABLE, 0},
      {1, D3D9_TSS_COLOROP, D3D9_TOP_MODULATE},
      {0, D3D9_RS_ALPHABLENDENABLE, 1},
      {0, D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
      {0, D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA}}},
    {"bump mapping moves the second stage's coordinates",
     {{3, D3D9_TSS_COLOROP, D3D9_TOP_BUMPENVMAP},
      {3, D3D9_TSS_BUMPENVMAT00, 0x3F000000},     // 0.5
      {3, D3D9_TSS_BUMPENVMAT00 + 1, 0x3E800000}, // 0.25
      {3, D3D9_TSS_BUMPENVMAT00 + 2, 0xBE99999A}, // -0.3
      {3, D3D9_TSS_BUMPENVMAT00 + 3, 0x3F4CCCCD}, // 0.8
      {1, D3D9_TSS_COLOROP, D3D9_TOP_MODULATE}}},
    {"second stage projected",
     {{1, D3D9_TSS_COLOROP, D3D9_TOP_MODULATE},
      {1, D3D9_TSS_TEXTURETRANSFORMFLAGS, D3D9_TTFF_PROJECTED}}},
    {"bump mapping into a projected stage, a third modulating, as water",
     {{3, D3D9_TSS_COLOROP, D3D9_TOP_BUMPENVMAP},
      {3, D3D9_TSS_BUMPENVMAT00, 0x3E800000},
      {3, D3D9_TSS_BUMPENVMAT00 + 3, 0x3E800000},
      {1, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG1},
      {1, D3D9_TSS_TEXTURETRANSFORMFLAGS, D3D9_TTFF_PROJECTED},
      {4, D3D9_TSS_COLOROP, D3D9_TOP_MODULATE}}},
    {"second stage adds a texture never bound, alpha test",
     {{5, 1, 0},
      {1, D3D9_TSS_COLOROP, D3D9_TOP_ADD},
      {1, D3D9_TSS_ALPHAOP, D3D9_TOP_ADD},
      {0, D3D9_RS_ALPHATESTENABLE, 1},
      {0, D3D9_RS_ALPHAREF, 0x80},
      {0, D3D9_RS_ALPHAFUNC, D3D9_CMP_GREATEREQUAL}}},
};

class D3d9Span : public D3d9Test {
protected:
    void SetUp() override {
        D3d9Test::SetUp();
        ASSERT_EQ(MakeDevice(W, H), D3D9_OK);
        ASSERT_EQ(
            m_device->CreateTexture(16, 16, 0, 0, D3D9_FMT_DXT1, D3D9_POOL_MANAGED, &m_texture),
            D3D9_OK);
        uint32_t seed = 5;
        for (uint32_t level = 0; level < m_texture->GetLevelCount(); ++level) {
            CD3d9Surface* s = m_texture->Level(0, level);
            const uint32_t blockRows = (s->Desc().height + 3) / 4;
            for (uint32_t i = 0; i < s->Pitch() * blockRows; ++i) {
                seed = seed * 1664525u + 1013904223u;
                s->Bits()[i] = static_cast<uint8_t>(seed >> 24);
            }
        }
    }
    void TearDown() override {
        ID3d9UsePlainRaster(false);
        ID3d9UseWideShading(true);
        ID3d9UseFixedInterface(true);
        if (m_texture != nullptr) {
            m_device->SetTexture(0, nullptr);
            m_device->SetTexture(1, nullptr);
            m_device->SetTexture(2, nullptr);
            m_texture->Release();
        }
        D3d9Test::TearDown();
    }

    void Apply(const Case& c) {
        m_device->SetFVF(FVF);
        m_device->SetTexture(0, m_texture);
        m_device->SetTexture(1, m_texture);
        m_device->SetTexture(2, m_texture);
        // The render states any case sets go back to the base first, so each case draws its
        // own state alone.
        const uint32_t base[][2] = {{D3D9_RS_CULLMODE, D3D9_CULL_NONE},
                                    {D3D9_RS_ZENABLE, 1},
                                    {D3D9_RS_ZFUNC, D3D9_CMP_LESSEQUAL},
                                    {D3D9_RS_ZWRITEENABLE, 1},
                                    {D3D9_RS_ALPHATESTENABLE, 0},
                                    {D3D9_RS_ALPHABLENDENABLE, 0},
                                    {D3D9_RS_SRCBLEND, D3D9_BLEND_ONE},
                                    {D3D9_RS_DESTBLEND, D3D9_BLEND_ZERO},
                                    {D3D9_RS_STENCILENABLE, 0},
                                    {D3D9_RS_STENCILZFAIL, D3D9_STENCILOP_KEEP},
                                    {D3D9_RS_STENCILPASS, D3D9_STENCILOP_KEEP},
                                    {D3D9_RS_STENCILFUNC, D3D9_CMP_ALWAYS},
                                    {D3D9_RS_COLORWRITEENABLE, D3D9_COLORWRITE_ALL},
                                    {D3D9_RS_DEPTHBIAS, 0},
                                    {D3D9_RS_TEXTUREFACTOR, 0xFFFFFFFF}};
        for (const auto& s : base)
            m_device->SetRenderState(s[0], s[1]);
        const uint32_t samplers[][2] = {{D3D9_SAMP_ADDRESSU, D3D9_TADDRESS_WRAP},
                                        {D3D9_SAMP_ADDRESSV, D3D9_TADDRESS_WRAP},
                                        {D3D9_SAMP_MAGFILTER, D3D9_TEXF_LINEAR},
                                        {D3D9_SAMP_MINFILTER, D3D9_TEXF_LINEAR},
                                        {D3D9_SAMP_MIPFILTER, D3D9_TEXF_LINEAR}};
        for (const auto& s : samplers)
            for (uint32_t stage = 0; stage < 3; ++stage)
                m_device->SetSamplerState(stage, s[0], s[1]);
        // Stage 0 modulates, its alpha the texture's; stages 1 and 2 off until a case turns
        // them on, stage 2 on the first set.
        const uint32_t stage0[][2] = {
            {D3D9_TSS_COLOROP, D3D9_TOP_MODULATE}, {D3D9_TSS_COLORARG1, D3D9_TA_TEXTURE},
            {D3D9_TSS_COLORARG2, D3D9_TA_DIFFUSE}, {D3D9_TSS_ALPHAOP, D3D9_TOP_SELECTARG1},
            {D3D9_TSS_ALPHAARG1, D3D9_TA_TEXTURE}, {D3D9_TSS_ALPHAARG2, D3D9_TA_CURRENT}};
        for (const auto& s : stage0)
            m_device->SetTextureStageState(0, s[0], s[1]);
        for (uint32_t stage : {1u, 2u}) {
            const uint32_t later[][2] = {{D3D9_TSS_COLOROP, D3D9_TOP_DISABLE},
                                         {D3D9_TSS_COLORARG1, D3D9_TA_TEXTURE},
                                         {D3D9_TSS_COLORARG2, D3D9_TA_CURRENT},
                                         {D3D9_TSS_ALPHAOP, D3D9_TOP_DISABLE},
                                         {D3D9_TSS_ALPHAARG1, D3D9_TA_TEXTURE},
                                         {D3D9_TSS_ALPHAARG2, D3D9_TA_CURRENT},
                                         {D3D9_TSS_TEXCOORDINDEX, stage == 1 ? 1u : 0u},
                                         {D3D9_TSS_TEXTURETRANSFORMFLAGS, 0}};
            for (const auto& s : later)
                m_device->SetTextureStageState(stage, s[0], s[1]);
        }
        for (const State& s : c.states) {
            if (s.kind == 0)
                m_device->SetRenderState(s.index, s.value);
            else if (s.kind == 1 || s.kind == 3 || s.kind == 4)
                m_device->SetTextureStageState(s.kind == 1   ? 1
                                               : s.kind == 4 ? 2
                                                             : 0,
                                               s.index, s.value);
            else if (s.kind == 5)
                m_device->SetTexture(s.index, nullptr);
            else
                m_device->SetSamplerState(0, s.index, s.value);
        }
    }

    // The colour and depth-stencil bytes after drawing the triangles twice.
    template <class V> std::vector<uint8_t> Draw(const std::vector<V>& v) {
        EXPECT_EQ(m_device->Clear(0, nullptr,
                                  D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER | D3D9_CLEAR_STENCIL,
                                  0xFF102030, 0.6f, 3),
                  D3D9_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D9_OK);
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST,
                                                static_cast<uint32_t>(v.size() / 3), v.data(),
                                                sizeof(V)),
                      D3D9_OK);
        EXPECT_EQ(m_device->EndScene(), D3D9_OK);
        std::vector<uint8_t> bytes;
        CD3d9Surface* depth = nullptr;
        CD3d9Surface* target = nullptr;
        m_device->GetDepthStencilSurface(&depth);
        m_device->GetRenderTarget(0, &target);
        for (CD3d9Surface* s : {target, depth}) {
            const uint8_t* bits = s->Bits();
            bytes.insert(bytes.end(), bits, bits + static_cast<size_t>(s->Pitch()) * H);
        }
        target->Release();
        depth->Release();
        return bytes;
    }

    // A 4 x 4 DXT1 texture of one colour at every level, or null.
    CD3d9Texture* SolidTexture() {
        CD3d9Texture* texture = nullptr;
        if (m_device->CreateTexture(4, 4, 0, 0, D3D9_FMT_DXT1, D3D9_POOL_MANAGED, &texture) !=
            D3D9_OK)
            return nullptr;
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
            const uint8_t block[8] = {0x34, 0xA6, 0x34, 0xA6, 0x55, 0x55, 0x55, 0x55};
            memcpy(texture->Level(0, level)->Bits(), block, 8);
        }
        return texture;
    }

    // Every case with `texture` in stage 0: rows must draw what single pixels draw.
    void ExpectRowsLikePixels(const std::vector<Vertex>& triangles, CD3d9Texture* texture,
                              const std::string& what);

    CD3d9Texture* m_texture = nullptr;
};

// Pixels whose bytes differ between two renders, for the failure message.
size_t Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i += 4)
        n += memcmp(&a[i], &b[i], 4) != 0;
    return n;
}

void D3d9Span::ExpectRowsLikePixels(const std::vector<Vertex>& triangles, CD3d9Texture* texture,
                                    const std::string& what) {
    for (const Case& c : s_cases) {
        Apply(c);
        m_device->SetTexture(0, texture);
        ID3d9UsePlainRaster(true);
        const std::vector<uint8_t> plain = Draw(triangles);
        ID3d9UsePlainRaster(false);
        EXPECT_EQ(Differing(plain, Draw(triangles)), 0u) << c.what << ", " << what;
    }
    m_device->SetTexture(0, nullptr);
}

} // namespace

TEST_F(D3d9Span, RowsDrawWhatSinglePixelsDraw) {
    const std::vector<Vertex> triangles = Triangles();
    for (const Case& c : s_cases) {
        Apply(c);
        ID3d9UsePlainRaster(true);
        const std::vector<uint8_t> plain = Draw(triangles);
        ID3d9UsePlainRaster(false);
        // Rows shaded four pixels a register where the processor has AVX2, and one at a time.
        for (bool wide : {true, false}) {
            ID3d9UseWideShading(wide);
            EXPECT_EQ(Differing(plain, Draw(triangles)), 0u) << c.what << (wide ? ", wide" : "");
        }
        ID3d9UseWideShading(true);
        // The scene must really draw: a good part of the target off the clear colour.
        size_t drawn = 0;
        for (size_t i = 0; i < size_t{W} * H * 4; i += 4)
            drawn += (plain[i] | plain[i + 1] << 8 | plain[i + 2] << 16) != 0x102030;
        EXPECT_GT(drawn, size_t{W} * H / 3) << c.what;
    }
}

// Fog from the vertices (some outside 0..1) on top of each case, the triangles through a
// vertex shader with perspective.
TEST_F(D3d9Span, FoggedRowsDrawWhatSinglePixelsDraw) {
    const std::vector<ClipVertex> triangles = InClipSpace(Triangles());
    std::vector<uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(D3d9Assemble(FOG_SHADER, &tokens, &error)) << error;
    CD3d9VertexShader* shader = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(tokens.data(), tokens.size(), &shader), D3D9_OK);
    for (const Case& c : s_cases) {
        Apply(c);
        m_device->SetFVF(D3D9_FVF_XYZ | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX2);
        m_device->SetVertexShader(shader);
        m_device->SetRenderState(D3D9_RS_FOGENABLE, 1);
        m_device->SetRenderState(D3D9_RS_FOGCOLOR, 0xFF40C080);
        ID3d9UsePlainRaster(true);
        const std::vector<uint8_t> plain = Draw(triangles);
        ID3d9UsePlainRaster(false);
        for (bool wide : {true, false}) {
            ID3d9UseWideShading(wide);
            EXPECT_EQ(Differing(plain, Draw(triangles)), 0u) << c.what << (wide ? ", wide" : "");
        }
        ID3d9UseWideShading(true);
        size_t fogged = 0;
        for (size_t i = 0; i < size_t{W} * H * 4; i += 4)
            fogged += (plain[i] | plain[i + 1] << 8 | plain[i + 2] << 16) != 0x102030;
        EXPECT_GT(fogged, size_t{W} * H / 3) << c.what;
    }
    m_device->SetRenderState(D3D9_RS_FOGENABLE, 0);
    m_device->SetVertexShader(nullptr);
    shader->Release();
}

// A target with its own alpha channel: blending reads and writes it.
TEST_F(D3d9Span, RowsDrawWhatSinglePixelsDrawOnAlphaTargets) {
    CD3d9Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(W, H, 1, D3D9_USAGE_RENDERTARGET, D3D9_FMT_A8R8G8B8,
                                      D3D9_POOL_DEFAULT, &texture),
              D3D9_OK);
    CD3d9Surface* target = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &target), D3D9_OK);
    ASSERT_EQ(m_device->SetRenderTarget(0, target), D3D9_OK);
    const std::vector<Vertex> triangles = Triangles();
    size_t translucent = 0; // pixels left with alpha below the clear colour's, over all cases
    for (const Case& c : s_cases) {
        Apply(c);
        ID3d9UsePlainRaster(true);
        const std::vector<uint8_t> plain = Draw(triangles);
        ID3d9UsePlainRaster(false);
        EXPECT_EQ(Differing(plain, Draw(triangles)), 0u) << c.what;
        for (size_t i = 0; i < size_t{W} * H * 4; i += 4)
            translucent += plain[i + 3] != 0xFF;
    }
    EXPECT_GT(translucent, size_t{W} * H) << "the alpha channel was hardly drawn";
    m_device->SetRenderTarget(0, m_device->BackBuffer());
    target->Release();
    texture->Release();
}

// The interface's plain formats and the alpha block formats in stage 0 take the row walk's
// own sampler too. Random blocks hold both alpha modes of DXT4 and DXT5.
TEST_F(D3d9Span, RowsDrawWhatSinglePixelsDrawFromPlainTextures) {
    const std::vector<Vertex> triangles = Triangles();
    for (uint32_t format :
         {D3D9_FMT_A8R8G8B8, D3D9_FMT_X8R8G8B8, D3D9_FMT_R5G6B5, D3D9_FMT_X1R5G5B5,
          D3D9_FMT_A1R5G5B5, D3D9_FMT_A4R4G4B4, D3D9_FMT_A8, D3D9_FMT_L8, D3D9_FMT_A8L8,
          D3D9_FMT_A4L4, D3D9_FMT_DXT2, D3D9_FMT_DXT3, D3D9_FMT_DXT4, D3D9_FMT_DXT5}) {
        CD3d9Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(16, 8, 0, 0, format, D3D9_POOL_MANAGED, &texture),
                  D3D9_OK);
        const bool blocks = format >= D3D9_FMT_DXT2 && format <= D3D9_FMT_DXT5;
        uint32_t seed = 11;
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
            CD3d9Surface* s = texture->Level(0, level);
            const uint32_t rows = blocks ? (s->Desc().height + 3) / 4 : s->Desc().height;
            for (uint32_t i = 0; i < s->Pitch() * rows; ++i) {
                seed = seed * 1664525u + 1013904223u;
                s->Bits()[i] = static_cast<uint8_t>(seed >> 24);
            }
        }
        ExpectRowsLikePixels(triangles, texture, "format " + std::to_string(format));
        texture->Release();
    }
}

// The same triangles with one colour and one rhw per triangle, as interface quads and
// full-screen passes have, slivers among them.
std::vector<Vertex> FlatTriangles() {
    std::vector<Vertex> out = Triangles();
    for (size_t i = 0; i + 2 < out.size(); i += 3) {
        const float rhw = i % 2 ? 1.0f : out[i].rhw;
        for (size_t k = 1; k < 3; ++k)
            out[i + k].diffuse = out[i].diffuse;
        for (size_t k = 0; k < 3; ++k)
            out[i + k].rhw = rhw;
    }
    const Vertex sliver[3] = {{-3, 1.2f, 0.4f, 1, 0xC0406080, 0, 0, 0, 0},
                              {W + 3.0f, 40.7f, 0.4f, 1, 0xC0406080, 1, 1, 1, 1},
                              {W + 3.0f, 41.9f, 0.4f, 1, 0xC0406080, 1, 0, 1, 0}};
    out.insert(out.end(), std::begin(sliver), std::end(sliver));
    return out;
}

// One rhw at every corner of each triangle (pre-transformed interface quads, orthographic
// passes) with colours, coordinates and depth varying: the affine path, rows against pixels,
// over every case and a plain format beside the DXT1 texture.
TEST_F(D3d9Span, AffineRowsDrawWhatAffinePixelsDraw) {
    const std::vector<Vertex> triangles = AffineTriangles();
    CD3d9Texture* plain = nullptr;
    ASSERT_EQ(m_device->CreateTexture(32, 16, 0, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &plain),
              D3D9_OK);
    uint32_t seed = 23;
    for (uint32_t level = 0; level < plain->GetLevelCount(); ++level) {
        CD3d9Surface* s = plain->Level(0, level);
        for (uint32_t i = 0; i < s->Pitch() * s->Desc().height; ++i) {
            seed = seed * 1664525u + 1013904223u;
            s->Bits()[i] = static_cast<uint8_t>(seed >> 24);
        }
    }
    ExpectRowsLikePixels(triangles, m_texture, "affine, DXT1");
    ExpectRowsLikePixels(triangles, plain, "affine, A8R8G8B8");
    // One level, so no triangle mixes two: the interface's eight-pixel rows take these, in
    // fixed point and through the float stages.
    for (uint32_t format : {D3D9_FMT_A8R8G8B8, D3D9_FMT_X8R8G8B8, D3D9_FMT_A8}) {
        CD3d9Texture* single = nullptr;
        ASSERT_EQ(m_device->CreateTexture(32, 16, 1, 0, format, D3D9_POOL_MANAGED, &single),
                  D3D9_OK);
        CD3d9Surface* s = single->Level(0, 0);
        for (uint32_t i = 0; i < s->Pitch() * s->Desc().height; ++i) {
            seed = seed * 1664525u + 1013904223u;
            s->Bits()[i] = static_cast<uint8_t>(seed >> 24);
        }
        for (bool fixed : {true, false}) {
            ID3d9UseFixedInterface(fixed);
            ExpectRowsLikePixels(triangles, single,
                                 "affine, one level, format " + std::to_string(format) +
                                     (fixed ? ", fixed point" : ", float stages"));
        }
        ID3d9UseFixedInterface(true);
        single->Release();
    }
    // Most of each row transparent, as the interface's layers are: the runs the blend passes
    // over must leave what blending them gives.
    for (uint32_t level = 0; level < plain->GetLevelCount(); ++level) {
        CD3d9Surface* s = plain->Level(0, level);
        for (uint32_t y = 0; y < s->Desc().height; ++y)
            for (uint32_t x = 0; x < s->Desc().width * 3 / 4; ++x)
                s->Bits()[y * s->Pitch() + 4 * x + 3] = 0;
    }
    ExpectRowsLikePixels(triangles, plain, "affine, A8R8G8B8 mostly transparent");
    plain->Release();
}

// The interface in fixed point against the float stages: the same picture within a unit or
// two a channel (8-bit weights, a diffuse byte, products rounded), over every case that
// draws without depth, fog or alpha test and each 8-bit format. Some pixels must differ, or the
// fixed path was not taken.
TEST_F(D3d9Span, FixedPointInterfaceDrawsCloseToTheFloatStages) {
    const std::vector<Vertex> triangles = AffineTriangles();
    size_t differing = 0, compared = 0;
    for (uint32_t format : {D3D9_FMT_A8R8G8B8, D3D9_FMT_X8R8G8B8, D3D9_FMT_A8}) {
        CD3d9Texture* single = nullptr;
        ASSERT_EQ(m_device->CreateTexture(32, 16, 1, 0, format, D3D9_POOL_MANAGED, &single),
                  D3D9_OK);
        CD3d9Surface* s = single->Level(0, 0);
        uint32_t seed = 31;
        for (uint32_t i = 0; i < s->Pitch() * s->Desc().height; ++i) {
            seed = seed * 1664525u + 1013904223u;
            s->Bits()[i] = static_cast<uint8_t>(seed >> 24);
        }
        for (const Case& c : s_cases) {
            // An alpha a unit apart at the reference flips the alpha test: whole pixels.
            const std::string what = c.what;
            if (what.rfind("no depth test", 0) != 0 || what.find("alpha test") != std::string::npos)
                continue;
            Apply(c);
            m_device->SetTexture(0, single);
            ID3d9UseFixedInterface(false);
            const std::vector<uint8_t> stages = Draw(triangles);
            ID3d9UseFixedInterface(true);
            const std::vector<uint8_t> fixed = Draw(triangles);
            int largest = 0;
            for (size_t i = 0; i < size_t{W} * H * 4; ++i)
                largest = std::max(largest, std::abs(int{stages[i]} - int{fixed[i]}));
            // Two layers drawn over each other, each a unit or two from the stages' colour
            // and the blend's rounding on top.
            EXPECT_LE(largest, 4) << c.what << ", format " << format;
            differing += Differing(stages, fixed);
            ++compared;
        }
        m_device->SetTexture(0, nullptr);
        single->Release();
    }
    EXPECT_GT(compared, 20u);
    EXPECT_GT(differing, 0u) << "no pixel took the fixed-point path";
}

// Interface quads in fixed point, both halves drawn row by row as one where they share
// their planes: the same bytes as every pixel drawn on its own, triangle after triangle.
TEST_F(D3d9Span, QuadHalvesDrawnTogetherDrawWhatSinglePixelsDraw) {
    const std::vector<Vertex> quads = Quads();
    for (uint32_t format : {D3D9_FMT_A8R8G8B8, D3D9_FMT_A8}) {
        CD3d9Texture* single = nullptr;
        ASSERT_EQ(m_device->CreateTexture(32, 16, 1, 0, format, D3D9_POOL_MANAGED, &single),
                  D3D9_OK);
        CD3d9Surface* s = single->Level(0, 0);
        uint32_t seed = 41;
        for (uint32_t i = 0; i < s->Pitch() * s->Desc().height; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Half the texels transparent, as glyph sheets are.
            s->Bits()[i] = (seed >> 31) ? static_cast<uint8_t>(seed >> 23) : 0;
        }
        ExpectRowsLikePixels(quads, single, "quads, format " + std::to_string(format));
        single->Release();
    }
}

// A small solid texture, as full-screen passes take: the row walk's sampler gives its one
// texel without filtering, which must be what filtering gives; and flat triangles take one
// colour for every pixel, which must be what each pixel's own mix gives.
TEST_F(D3d9Span, RowsDrawWhatSinglePixelsDrawFromSolidTextures) {
    const std::vector<Vertex> triangles = Triangles();
    CD3d9Texture* texture = SolidTexture();
    ASSERT_NE(texture, nullptr);
    ExpectRowsLikePixels(triangles, texture, "solid DXT1");
    ExpectRowsLikePixels(FlatTriangles(), texture, "solid DXT1, flat triangles");
    texture->Release();
}

// A full-screen flat pass over a target of runs of one value, of every length and at every
// offset: each pixel that differs from the one before it takes its own result, wherever it
// falls in a row.
TEST_F(D3d9Span, AFlatPassOverRunsOfOneValueBlendsEachPixel) {
    CD3d9Texture* texture = SolidTexture();
    ASSERT_NE(texture, nullptr);
    auto corner = [](float x, float y) { return Vertex{x, y, 0.5f, 1, 0xC0A08060, 0, 0, 0, 0}; };
    const std::vector<Vertex> quad = {corner(0, 0), corner(W, 0), corner(W, H),
                                      corner(0, 0), corner(W, H), corner(0, H)};
    std::vector<uint32_t> runs(size_t{W} * H);
    uint32_t seed = 9;
    for (size_t i = 0; i < runs.size();) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t length = 1 + (seed >> 24) % 11, value = seed >> 3;
        for (uint32_t k = 0; k < length && i < runs.size(); ++k)
            runs[i++] = value;
    }
    for (const Case& c : s_cases) {
        const std::string what = c.what;
        if (what.rfind("no depth test", 0) != 0 || what.find("alpha test") != std::string::npos)
            continue;
        Apply(c);
        m_device->SetTexture(0, texture);
        std::vector<uint8_t> drawn[2];
        for (int plain = 0; plain < 2; ++plain) {
            ID3d9UsePlainRaster(plain == 1);
            CD3d9Surface* target = nullptr;
            m_device->GetRenderTarget(0, &target);
            for (uint32_t y = 0; y < H; ++y)
                memcpy(target->Bits() + size_t{y} * target->Pitch(), &runs[size_t{y} * W], W * 4);
            EXPECT_EQ(m_device->BeginScene(), D3D9_OK);
            EXPECT_EQ(
                m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 2, quad.data(), sizeof(Vertex)),
                D3D9_OK);
            EXPECT_EQ(m_device->EndScene(), D3D9_OK);
            for (uint32_t y = 0; y < H; ++y) {
                const uint8_t* row = target->Bits() + size_t{y} * target->Pitch();
                drawn[plain].insert(drawn[plain].end(), row, row + W * 4);
            }
            target->Release();
        }
        ID3d9UsePlainRaster(false);
        EXPECT_EQ(Differing(drawn[0], drawn[1]), 0u) << c.what;
    }
    m_device->SetTexture(0, nullptr);
    texture->Release();
}

// Perspective triangles, then the same with one rhw per triangle (the affine path).
TEST_F(D3d9Span, BandsOverThreadsDrawWhatOneThreadDraws) {
    for (const std::vector<Vertex>& triangles : {Triangles(), AffineTriangles()}) {
        for (const Case& c : s_cases) {
            Apply(c);
            D3d9SetDrawThreads(1, 0);
            const std::vector<uint8_t> single = Draw(triangles);
            for (uint32_t threads : {2u, 3u, 5u}) {
                D3d9SetDrawThreads(threads, 0);
                EXPECT_EQ(Differing(single, Draw(triangles)), 0u) << c.what << ", " << threads;
            }
            // Too small a draw stays on the calling thread, with the same result.
            D3d9SetDrawThreads(4, W * H * 100);
            EXPECT_EQ(Differing(single, Draw(triangles)), 0u) << c.what << ", below the minimum";
        }
    }
}

// Ten times the triangles through a vertex shader: enough vertices for the vertex stage to
// take the workers too, in slices that must shade what one pass shades.
TEST_F(D3d9Span, VertexSlicesOverThreadsShadeWhatOneThreadShades) {
    std::vector<Vertex> many;
    for (int copy = 0; copy < 10; ++copy) {
        const std::vector<Vertex> triangles = Triangles();
        many.insert(many.end(), triangles.begin(), triangles.end());
    }
    const std::vector<ClipVertex> clipped = InClipSpace(many);
    std::vector<uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(D3d9Assemble(FOG_SHADER, &tokens, &error)) << error;
    CD3d9VertexShader* shader = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(tokens.data(), tokens.size(), &shader), D3D9_OK);
    Apply(s_cases[0]);
    m_device->SetFVF(D3D9_FVF_XYZ | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX2);
    m_device->SetVertexShader(shader);
    m_device->SetRenderState(D3D9_RS_FOGENABLE, 1);
    D3d9SetDrawThreads(1, 0);
    const std::vector<uint8_t> single = Draw(clipped);
    for (uint32_t threads : {2u, 3u, 7u}) {
        D3d9SetDrawThreads(threads, 0);
        EXPECT_EQ(Differing(single, Draw(clipped)), 0u) << threads << " threads";
    }
    m_device->SetRenderState(D3D9_RS_FOGENABLE, 0);
    m_device->SetVertexShader(nullptr);
    shader->Release();
}

// The default worker count is the processors this thread may run on: under a mask of one
// or two processors a draw takes no more workers than that.
TEST(D3d9Band, DefaultThreadsFollowTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            allowed.push_back(cpu);
    for (size_t count : {size_t{1}, size_t{2}}) {
        if (allowed.size() < count)
            continue;
        uint32_t threads = 0;
        std::thread probe([&] {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (size_t i = 0; i < count; ++i)
                CPU_SET(allowed[allowed.size() - 1 - i], &mask);
            if (sched_setaffinity(0, sizeof mask, &mask) != 0)
                return;
            D3d9SetDrawThreads(0);
            threads = ID3d9DrawThreads();
        });
        probe.join();
        EXPECT_EQ(threads, count) << "workers under a mask of " << count << " processors";
    }
    D3d9SetDrawThreads(0);
    EXPECT_EQ(ID3d9DrawThreads(), std::min<uint32_t>(static_cast<uint32_t>(allowed.size()), 8));
}

// HV_DRAW_THREADS caps the default workers when it names 1 to 8; anything else leaves the
// affinity's count. A count set by the program still wins.
TEST(D3d9Band, TheEnvironmentCanCapTheDefaultThreads) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const uint32_t byMask = std::min<uint32_t>(static_cast<uint32_t>(CPU_COUNT(&all)), 8);
    const struct {
        const char* text;
        uint32_t threads;
    } cases[] = {{"3", 3},      {"1", 1},       {"8", 8},     {"0", byMask},
                 {"9", byMask}, {"2x", byMask}, {"", byMask}, {"-2", byMask}};
    for (const auto& c : cases) {
        setenv("HV_DRAW_THREADS", c.text, 1);
        D3d9SetDrawThreads(0);
        EXPECT_EQ(ID3d9DrawThreads(), c.threads) << "HV_DRAW_THREADS=\"" << c.text << "\"";
    }
    setenv("HV_DRAW_THREADS", "3", 1);
    D3d9SetDrawThreads(5);
    EXPECT_EQ(ID3d9DrawThreads(), 5u);
    unsetenv("HV_DRAW_THREADS");
    D3d9SetDrawThreads(0);
    EXPECT_EQ(ID3d9DrawThreads(), byMask);
}
