/*
 * Draws tiny triangles in screen coordinates through the Direct3D 9 device and checks the
 * resulting back buffer pixels or stencil bytes against values worked out by hand. The fixture
 * makes a 16 x 16 device for each test, clears it and opens a scene; a test then sets states,
 * draws, and reads the surfaces' memory directly. States stay on the device from one draw to the
 * next, so loops over cases set, clear or restore whatever the next case depends on. Colours are
 * compared without their top byte, and where rounding may differ, channel by channel with a
 * tolerance of 1.
 */
#include <cstring>

#include "platform/d3d9/d3d9test.h"

namespace {

// Must describe TV exactly, in the order the flags imply: four position floats, a 32-bit colour,
// then one pair of texture coordinates. Changing one without the other makes the device read the
// wrong fields.
constexpr uint32_t TV_FVF = D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX1;

// Positions are already in pixels, so no transform applies, and the tests keep rhw at 1 so that
// interpolation is plain linear. sizeof(TV), 28 bytes, is the stride passed to the draws.
struct TV {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

class D3d9Raster : public D3d9Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, though TearDown still runs.
    // Depth starts at 1.0 and stencil at 0, which the first draws of the tests rely on.
    void SetUp() override {
        D3d9Test::SetUp();
        ASSERT_EQ(MakeDevice(16, 16), D3D9_OK);
        m_device->SetFVF(TV_FVF);
        m_device->SetRenderState(D3D9_RS_CULLMODE, D3D9_CULL_NONE); // no culling unless a test asks
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER | D3D9_CLEAR_STENCIL,
                        0xFF000000, 1.0f, 0);
        ASSERT_EQ(m_device->BeginScene(), D3D9_OK);
    }
    // The texture is released before the base class tears down its own part. The pointer is null
    // in tests that never made a texture.
    void TearDown() override {
        if (m_texture != nullptr)
            m_texture->Release();
        D3d9Test::TearDown();
    }

    // Builds two triangles that share the diagonal from the top left to the bottom right, both
    // clockwise on screen, with u and v running from 0 to 1 across the quad. Pixel centres lie on
    // whole numbers, so corners at -0.5 and 1.5 cover exactly pixels 0 and 1 each way. The result
    // is the draw's own, which tests of refused draws compare.
    uint32_t Quad(float x0, float y0, float x1, float y1, uint32_t color, float z = 0.5f) {
        TV v[6] = {{x0, y0, z, 1, color, 0, 0}, {x1, y0, z, 1, color, 1, 0},
                   {x1, y1, z, 1, color, 1, 1}, {x0, y0, z, 1, color, 0, 0},
                   {x1, y1, z, 1, color, 1, 1}, {x0, y1, z, 1, color, 0, 1}};
        return m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 2, v, sizeof(TV));
    }
    // Reads four bytes straight from the surface, with no range check, so x and y must stay below
    // 16. The top byte is masked off because it carries no colour.
    uint32_t Pixel(uint32_t x, uint32_t y) {
        CD3d9Surface* s = m_device->BackBuffer();
        uint32_t v;
        memcpy(&v, s->Bits() + y * s->Pitch() + x * 4, 4);
        return v & 0xFFFFFF;
    }
    // Needs a bound depth surface of four bytes per pixel with the stencil in the low byte.
    // GetDepthStencilSurface hands out a reference, which is given back before returning.
    uint32_t Stencil(uint32_t x, uint32_t y) {
        CD3d9Surface* d = nullptr;
        m_device->GetDepthStencilSurface(&d);
        uint32_t v;
        memcpy(&v, d->Bits() + y * d->Pitch() + x * 4, 4);
        d->Release();
        return v & 0xFF;
    }
    // A managed 1-level texture filled with the given A8R8G8B8 texels, bound to stage 0.
    void Texture(uint32_t width, uint32_t height, const uint32_t* texels) {
        // Call this at most once per test: m_texture holds one pointer and TearDown releases only
        // that one. A failed assertion leaves just this helper, not the calling test.
        ASSERT_EQ(m_device->CreateTexture(width, height, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED,
                                          &m_texture),
                  D3D9_OK);
        D3d9LockedRect r;
        ASSERT_EQ(m_texture->LockRect(0, &r, nullptr, 0), D3D9_OK);
        // Rows are copied one at a time because the locked pitch may be larger than width * 4.
        for (uint32_t y = 0; y < height; ++y)
            memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, texels + y * width, width * 4);
        m_texture->UnlockRect(0);
        m_device->SetTexture(0, m_texture);
    }
    // Counts how often each pixel is written: stencil increments on every pixel drawn.
    void CountCoverage() {
        // The depth test goes off so that overlapping triangles at equal depth are all counted.
        // The counter starts from the 0 that SetUp cleared and would wrap after 255 writes.
        m_device->SetRenderState(D3D9_RS_STENCILENABLE, 1);
        m_device->SetRenderState(D3D9_RS_STENCILFUNC, D3D9_CMP_ALWAYS);
        m_device->SetRenderState(D3D9_RS_STENCILPASS, D3D9_STENCILOP_INCR);
        m_device->SetRenderState(D3D9_RS_ZENABLE, 0);
    }

    // The reference the fixture owns, set by Texture() or by a test that creates its own levels.
    CD3d9Texture* m_texture = nullptr;
};

} // namespace

// Checks the fill rule on shared edges: a pixel centre lying on an edge between two triangles must
// belong to exactly one of them.
TEST_F(D3d9Raster, SharedEdgesCoverEachPixelOnce) {
    CountCoverage();
    // A fan of triangles around (7.3, 6.6) whose edges pass through pixel centres and
    // between them; together they cover the rectangle 1..13 x 1..13 (centres inside).
    const float ring[][2] = {{1, 1},   {7, 1},     {13, 1}, {13, 7.5f},
                             {13, 13}, {6.5f, 13}, {1, 13}, {1, 5}};
    const float cx = 7.3f, cy = 6.6f;
    // The modulo closes the fan: the last triangle runs from (1, 5) back to (1, 1). Without it the
    // left side would stay open.
    for (size_t i = 0; i < 8; ++i) {
        const float* a = ring[i];
        const float* b = ring[(i + 1) % 8];
        TV v[3] = {{cx, cy, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {a[0], a[1], 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {b[0], b[1], 0.5f, 1, 0xFFFFFFFF, 0, 0}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 1, v, sizeof(TV)), D3D9_OK);
    }
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            // Top-left rule: the left column (x = 1) and top row (y = 1) are in, the right
            // column (x = 13) and bottom row (y = 13) are out.
            uint32_t expect = x >= 1 && x < 13 && y >= 1 && y < 13 ? 1 : 0;
            // A 0 inside the rectangle means a gap between neighbours, a 2 means both triangles
            // claimed the pixel. The filled area is 12 x 12 pixels.
            EXPECT_EQ(Stencil(x, y), expect) << "pixel " << x << "," << y;
        }
}

// Checks the half-pixel shift that makes one texel land on one pixel, where linear filtering must
// give the same picture as point sampling.
TEST_F(D3d9Raster, PreTransformedQuadMapsTexelsOneToOne) {
    uint32_t texels[16];
    // Gives each texel its own colour with no carry between channels: number 15 is 0xF0E10F. A
    // lookup that is off by one or mixes neighbours therefore shows up.
    for (uint32_t i = 0; i < 16; ++i)
        texels[i] = 0xFF000000 | (i * 0x100F01);
    Texture(4, 4, texels);
    m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG1); // select the texture
    for (uint32_t filter : {D3D9_TEXF_POINT, D3D9_TEXF_LINEAR}) {
        m_device->SetSamplerState(0, D3D9_SAMP_MAGFILTER, filter);
        m_device->SetSamplerState(0, D3D9_SAMP_MINFILTER, filter);
        // Pixel 2 lies at u = (2 - 1.5) / 4 = 0.125, the centre of texel 0, so the linear filter
        // gives that texel its full weight. The centres covered are 2 to 5 across and 3 to 6 down;
        // 6 and 7 fall past the edges at 5.5 and 6.5.
        ASSERT_EQ(Quad(1.5f, 2.5f, 5.5f, 6.5f, 0xFFFFFFFF), D3D9_OK);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                EXPECT_EQ(Pixel(2 + x, 3 + y), texels[y * 4 + x] & 0xFFFFFF)
                    << "filter " << filter << " texel " << x << "," << y;
        EXPECT_EQ(Pixel(6, 3), 0u) << "the quad spilled right";
        EXPECT_EQ(Pixel(2, 7), 0u) << "the quad spilled down";
    }
}

// Runs one colour operation at a time on stage 0 and compares with the formula worked out by hand.
TEST_F(D3d9Raster, StageOperations) {
    const uint32_t texel = 0x80FF4000; // texture: r 1, g 0.25, b 0, a 0.5
    // With a single texel the quad's coordinates do not matter: each lookup gives the same colour.
    Texture(1, 1, &texel);
    const uint32_t diffuse = 0x40808080;                         // 0.5 grey, alpha 0.25
    m_device->SetRenderState(D3D9_RS_TEXTUREFACTOR, 0xFF0000FF); // texture factor: blue
    // Expected values follow from the bytes: modulate gives green 0x40 x 0x80 / 255 = 0x20, and
    // add smooth gives 0x40 + 0x80 - 0x20 = 0xA0. On stage 0 the current colour is the diffuse
    // one, so its alpha of 0.25 drives the current-alpha blend.
    struct Case {
        uint32_t op, arg1, arg2;
        uint32_t expect; // RGB
    } cases[] = {
        {D3D9_TOP_SELECTARG1, D3D9_TA_TEXTURE, D3D9_TA_DIFFUSE, 0xFF4000}, // select texture
        {D3D9_TOP_SELECTARG2, D3D9_TA_TEXTURE, D3D9_TA_DIFFUSE, 0x808080}, // select diffuse
        {D3D9_TOP_SELECTARG1, D3D9_TA_TFACTOR, D3D9_TA_DIFFUSE, 0x0000FF}, // select factor
        {D3D9_TOP_SELECTARG1, D3D9_TA_TEXTURE | D3D9_TA_COMPLEMENT, D3D9_TA_DIFFUSE,
         0x00BFFF}, // complement of the texture
        {D3D9_TOP_MODULATE, D3D9_TA_TEXTURE, D3D9_TA_DIFFUSE, 0x802000},   // modulate
        {D3D9_TOP_MODULATE2X, D3D9_TA_TEXTURE, D3D9_TA_DIFFUSE, 0xFF4000}, // modulate 2x
        {D3D9_TOP_ADD, D3D9_TA_TEXTURE, D3D9_TA_DIFFUSE, 0xFFC080},        // add, saturated
        {D3D9_TOP_ADDSMOOTH, D3D9_TA_TEXTURE, D3D9_TA_DIFFUSE, 0xFFA080},  // add smooth: a + b - ab
        {D3D9_TOP_BLENDTEXTUREALPHA, D3D9_TA_TFACTOR, D3D9_TA_DIFFUSE,
         0x4040C0}, // blend by texture alpha: factor/2 + diffuse/2
        {D3D9_TOP_BLENDTEXTUREALPHAPM, D3D9_TA_TEXTURE, D3D9_TA_DIFFUSE,
         0xFF8040}, // texture + diffuse x (1 - texture alpha)
        {D3D9_TOP_BLENDCURRENTALPHA, D3D9_TA_TFACTOR, D3D9_TA_DIFFUSE,
         0x6060A0}, // factor x 0.25 + diffuse x 0.75 (current alpha)
        {D3D9_TOP_MODULATEALPHA_ADDCOLOR, D3D9_TA_TEXTURE, D3D9_TA_DIFFUSE,
         0xFF8040}, // arg1 + arg1 alpha x arg2
    };
    for (const Case& c : cases) {
        m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, c.op);
        m_device->SetTextureStageState(0, D3D9_TSS_COLORARG1, c.arg1);
        m_device->SetTextureStageState(0, D3D9_TSS_COLORARG2, c.arg2);
        ASSERT_EQ(Quad(-0.5f, -0.5f, 1.5f, 1.5f, diffuse), D3D9_OK) << "op " << c.op;
        uint32_t got = Pixel(0, 0);
        // Channels are compared apart so that a difference of 1 cannot carry into the next one.
        // The slack is needed because 0x80 is not exactly half: blending blue by texture alpha
        // gives 128 + 63.75 = 191.75, either 0xBF or 0xC0 depending on rounding.
        for (int shift = 0; shift < 24; shift += 8) {
            int a = (got >> shift) & 0xFF, b = (c.expect >> shift) & 0xFF;
            EXPECT_LE(std::abs(a - b), 1) << "op " << c.op << " gave " << std::hex << got;
        }
    }
}

// Blends one source colour over one known destination with different factor pairs.
TEST_F(D3d9Raster, BlendFactors) {
    m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2); // diffuse
    // No texture is bound, so alpha must come from the diffuse colour too; the source-alpha case
    // depends on its 0x40.
    m_device->SetTextureStageState(0, D3D9_TSS_ALPHAOP, D3D9_TOP_SELECTARG2);
    m_device->SetRenderState(D3D9_RS_ALPHABLENDENABLE, 1);
    const uint32_t src = 0x40FF8000; // alpha 0.25
    // For source alpha over its inverse, red is 255 x 0.25 + 32 x 0.75 = 88, or 0x58. For the
    // inverse colours, red is 255 x 0 + 32 x 223 / 255 = 28, or 0x1C.
    struct Case {
        uint32_t srcBlend, destBlend, expect;
    } cases[] = {
        {D3D9_BLEND_ONE, D3D9_BLEND_ZERO, 0xFF8000},             // one, zero
        {D3D9_BLEND_ZERO, D3D9_BLEND_ONE, 0x204060},             // zero, one: the destination
        {D3D9_BLEND_SRCALPHA, D3D9_BLEND_INVSRCALPHA, 0x585048}, // src alpha, inverse src alpha
        {D3D9_BLEND_SRCCOLOR, D3D9_BLEND_ZERO, 0xFF4000},        // src colour squared
        {D3D9_BLEND_DESTCOLOR, D3D9_BLEND_ZERO, 0x202000},       // dest colour x src
        {D3D9_BLEND_ONE, D3D9_BLEND_ONE, 0xFFC060},              // add, saturated
        {D3D9_BLEND_INVSRCCOLOR, D3D9_BLEND_INVDESTCOLOR,
         0x1C703C}, // inverse src colour x src + inverse dest colour x dest
        {D3D9_BLEND_DESTALPHA, D3D9_BLEND_INVDESTALPHA,
         0xFF8000}, // destination alpha is 1 on X8R8G8B8
    };
    for (const Case& c : cases) {
        // Puts the destination back to 0x204060 for each case; otherwise a case would blend over
        // the result of the one before.
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF204060, 1.0f, 0);
        m_device->SetRenderState(D3D9_RS_SRCBLEND, c.srcBlend);
        m_device->SetRenderState(D3D9_RS_DESTBLEND, c.destBlend);
        ASSERT_EQ(Quad(-0.5f, -0.5f, 1.5f, 1.5f, src), D3D9_OK);
        uint32_t got = Pixel(0, 0);
        for (int shift = 0; shift < 24; shift += 8) {
            int a = (got >> shift) & 0xFF, b = (c.expect >> shift) & 0xFF;
            EXPECT_LE(std::abs(a - b), 1)
                << "blend " << c.srcBlend << "/" << c.destBlend << " gave " << std::hex << got;
        }
    }
}

// Runs the eight compare functions through both the depth test and the alpha test with one truth
// table, since both compare the incoming value with a stored or reference one in that order.
TEST_F(D3d9Raster, CompareFunctionsOnDepthAndAlpha) {
    m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2);
    m_device->SetTextureStageState(0, D3D9_TSS_ALPHAOP, D3D9_TOP_SELECTARG2);
    // Stored depth 0.5; incoming less, equal, greater. Alpha reference 0x80 against alpha
    // 0x7F, 0x80, 0x81.
    const bool table[9][3] = {{false, false, false}, {false, false, false}, {true, false, false},
                              {false, true, false},  {true, true, false},   {false, false, true},
                              {true, false, true},   {false, true, true},   {true, true, true}};
    const float depths[3] = {0.25f, 0.5f, 0.75f};
    const uint32_t alphas[3] = {0x7F, 0x80, 0x81};
    // The function's value is the table's row. The values start at 1, so row 0 is only a filler
    // and is never read.
    for (uint32_t func = D3D9_CMP_NEVER; func <= D3D9_CMP_ALWAYS; ++func)
        for (int i = 0; i < 3; ++i) {
            // The depth half: the alpha test is off so that depth alone decides. The middle case
            // needs the clear and the draw to store 0.5 as the same number.
            m_device->SetRenderState(D3D9_RS_ZENABLE, 1);
            m_device->SetRenderState(D3D9_RS_ZFUNC, func);
            m_device->SetRenderState(D3D9_RS_ALPHATESTENABLE, 0);
            // Depth is cleared again for each draw because a quad that passes also overwrites the
            // stored depth. The target goes to black so that a nonzero pixel means the quad was
            // drawn.
            m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0, 0.5f, 0);
            Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF, depths[i]);
            EXPECT_EQ(Pixel(0, 0) != 0, table[func][i])
                << "depth function " << func << " case " << i;

            // The alpha half: the depth test is off, so whatever the first half left in the depth
            // buffer has no say.
            m_device->SetRenderState(D3D9_RS_ZENABLE, 0);
            m_device->SetRenderState(D3D9_RS_ALPHATESTENABLE, 1);
            m_device->SetRenderState(D3D9_RS_ALPHAREF, 0x80);
            m_device->SetRenderState(D3D9_RS_ALPHAFUNC, func);
            m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0, 1.0f, 0);
            // The colour stays white for all three alphas, so the pixel shows whether the test
            // passed and not how opaque the quad is.
            Quad(-0.5f, -0.5f, 1.5f, 1.5f, (alphas[i] << 24) | 0xFFFFFF);
            EXPECT_EQ(Pixel(0, 0) != 0, table[func][i])
                << "alpha function " << func << " case " << i;
        }
}

// Checks what each operation does to a known stencil value, with the test itself set to pass.
TEST_F(D3d9Raster, StencilOperations) {
    m_device->SetRenderState(D3D9_RS_ZENABLE, 0);
    m_device->SetRenderState(D3D9_RS_STENCILENABLE, 1);
    m_device->SetRenderState(D3D9_RS_STENCILFUNC, D3D9_CMP_ALWAYS);
    m_device->SetRenderState(D3D9_RS_STENCILREF, 0x42);
    // The saturating operations stop at 255 and 0, while the plain ones wrap round: 255 goes to 0
    // and 0 to 255. Replace writes the reference, 0x42.
    struct Case {
        uint32_t op, before, after;
    } cases[] = {
        {D3D9_STENCILOP_KEEP, 7, 7},       {D3D9_STENCILOP_ZERO, 7, 0},
        {D3D9_STENCILOP_REPLACE, 7, 0x42}, {D3D9_STENCILOP_INCRSAT, 255, 255},
        {D3D9_STENCILOP_INCRSAT, 7, 8},    {D3D9_STENCILOP_DECRSAT, 0, 0},
        {D3D9_STENCILOP_DECRSAT, 7, 6},    {D3D9_STENCILOP_INVERT, 0x0F, 0xF0},
        {D3D9_STENCILOP_INCR, 255, 0},     {D3D9_STENCILOP_DECR, 0, 255},
    };
    for (const Case& c : cases) {
        m_device->Clear(0, nullptr, D3D9_CLEAR_STENCIL, 0, 1.0f, c.before);
        m_device->SetRenderState(D3D9_RS_STENCILPASS, c.op);
        Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF);
        EXPECT_EQ(Stencil(0, 0), c.after) << "op " << c.op << " from " << c.before;
    }
    // Fail and depth-fail ops, and the write mask.
    m_device->Clear(0, nullptr, D3D9_CLEAR_STENCIL, 0, 1.0f, 5);
    m_device->SetRenderState(D3D9_RS_STENCILFUNC, D3D9_CMP_NEVER);
    m_device->SetRenderState(D3D9_RS_STENCILFAIL, D3D9_STENCILOP_ZERO);
    m_device->SetRenderState(D3D9_RS_STENCILWRITEMASK, 0x3); // only the low two bits change
    Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF);
    // Zeroing 5 (binary 101) under the mask 011 clears only the lowest bit and keeps bit 2, which
    // leaves 4.
    EXPECT_EQ(Stencil(0, 0), 4u);
    EXPECT_EQ(Pixel(0, 0), 0u) << "a failed stencil test drew";
}

// Checks that masked colour channels keep their old value, then that the depth format decides how
// close two surfaces may be and still be told apart.
TEST_F(D3d9Raster, WriteMaskAndDepthPrecision) {
    m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2);
    m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF112233, 1.0f, 0);
    // Bit 0 is red and bit 2 is blue, so green keeps the cleared 0x22 and the result mixes both
    // colours: 0xAA22CC.
    m_device->SetRenderState(D3D9_RS_COLORWRITEENABLE, 0x5); // red and blue
    Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFAABBCC);
    EXPECT_EQ(Pixel(0, 0), 0xAA22CCu);
    m_device->SetRenderState(D3D9_RS_COLORWRITEENABLE, D3D9_COLORWRITE_ALL);

    // Two depths 4e-6 apart: D24 tells them apart, D16 does not.
    for (uint32_t format : {D3D9_FMT_D24S8, D3D9_FMT_D16}) {
        CD3d9Surface* depth = nullptr;
        ASSERT_EQ(m_device->CreateDepthStencilSurface(16, 16, format, 0, 0, 0, &depth), D3D9_OK);
        m_device->SetDepthStencilSurface(depth);
        // D16 has no stencil bits, so the clear names only colour and depth.
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0, 1.0f, 0);
        m_device->SetRenderState(D3D9_RS_ZENABLE, 1);
        m_device->SetRenderState(D3D9_RS_ZFUNC, D3D9_CMP_LESS);
        Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFF0000FF, 0.500004f);
        // The nearer red quad replaces the blue one only if its stored depth is strictly less. In
        // D16 the two are equal, the test fails and blue stays.
        Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFF0000, 0.5f);
        EXPECT_EQ(Pixel(0, 0), format == D3D9_FMT_D16 ? 0x0000FFu : 0xFF0000u) << format;
        // The surface is unbound before the test gives up its own reference, so the device is not
        // left using it in the next round.
        m_device->SetDepthStencilSurface(nullptr);
        depth->Release();
    }
}

// Checks that the winding seen on screen, with y pointing down, decides what is culled, and that
// wireframe draws the outline alone.
TEST_F(D3d9Raster, CullingAndWireframe) {
    m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2);
    const TV clockwise[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                             {8, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                             {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // Swapping the last two corners reverses the winding and keeps the same area, so pixel (2, 2)
    // is inside both triangles.
    const TV counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {
        {D3D9_CULL_NONE, true, true}, {D3D9_CULL_CW, false, true}, {D3D9_CULL_CCW, true, false}};
    for (const Case& c : cases) {
        m_device->SetRenderState(D3D9_RS_CULLMODE, c.cull);
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0, 1.0f, 0);
        m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 1, clockwise, sizeof(TV));
        EXPECT_EQ(Pixel(2, 2) != 0, c.clockwiseDrawn) << "cull " << c.cull;
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0, 1.0f, 0);
        m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 1, counter, sizeof(TV));
        EXPECT_EQ(Pixel(2, 2) != 0, c.counterDrawn) << "cull " << c.cull;
    }
    m_device->SetRenderState(D3D9_RS_CULLMODE, D3D9_CULL_NONE);
    m_device->SetRenderState(D3D9_RS_FILLMODE,
                             D3D9_FILL_WIREFRAME); // wireframe: the edges, not the inside
    m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 1, clockwise, sizeof(TV)), D3D9_OK);
    // Pixels (4, 0) and (0, 4) lie on the top and left edges; (2, 2) is more than two pixels away
    // from all three edges.
    EXPECT_NE(Pixel(4, 0), 0u);
    EXPECT_NE(Pixel(0, 4), 0u);
    EXPECT_EQ(Pixel(2, 2), 0u) << "wireframe filled the triangle";
}

// Separates two outcomes: a triangle that names a vertex past the buffer is skipped and counted
// while the call succeeds, but a call that needs more indices than the buffer holds is refused
// whole.
TEST_F(D3d9Raster, IndicesOutsideTheBuffersAreDropped) {
    m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2);
    CD3d9Buffer* vb = nullptr;
    CD3d9Buffer* ib = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(4 * sizeof(TV), 0, TV_FVF, D3D9_POOL_MANAGED, &vb), 0u);
    // Twelve bytes hold exactly six 16-bit indices, enough for two triangles starting at index 0.
    ASSERT_EQ(m_device->CreateIndexBuffer(12, 0, D3D9_FMT_INDEX16, D3D9_POOL_MANAGED, &ib), 0u);
    TV verts[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {8, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {0, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {8, 8, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    void* data = nullptr;
    // An offset and size of 0 lock the whole buffer.
    vb->Lock(0, 0, &data, 0);
    memcpy(data, verts, sizeof verts);
    vb->Unlock();
    const uint16_t indices[6] = {0, 1, 2, 1, 3, 4}; // index 4 is past the 4 vertices
    ib->Lock(0, 0, &data, 0);
    memcpy(data, indices, sizeof indices);
    ib->Unlock();
    m_device->SetStreamSource(0, vb, 0, sizeof(TV));
    m_device->SetIndices(ib);
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3D9_PT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D9_OK);
    EXPECT_EQ(m_device->DroppedPrimitives(), 1u);
    EXPECT_NE(Pixel(1, 1), 0u) << "the sound triangle was not drawn";
    // Two triangles from index 1 need indices 1 to 6, and the last one in the buffer is 5.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3D9_PT_TRIANGLELIST, 0, 0, 4, 1, 2),
              D3D9_ERR_INVALIDCALL)
        << "read past the index buffer";
    // The base of -1 is added before the range check, so indices 1, 3 and 4 become vertices 0, 2
    // and 3. The counter adds up over draws; staying at 1 also shows that the refused call added
    // nothing.
    ASSERT_EQ(m_device->DrawIndexedPrimitive(D3D9_PT_TRIANGLELIST, -1, 0, 4, 3, 1), D3D9_OK);
    EXPECT_EQ(m_device->DroppedPrimitives(), 1u) << "index 4 - 1 is inside";
    ASSERT_EQ(m_device->DrawPrimitive(D3D9_PT_TRIANGLELIST, 2, 1), D3D9_OK);
    EXPECT_EQ(m_device->DroppedPrimitives(), 2u) << "vertices 2..4 run past the end";
    vb->Release();
    ib->Release();
}

// A state value the rasteriser does not support is refused at the draw, not approximated: the call
// returns an error and the target stays untouched.
TEST_F(D3d9Raster, ValuesOutsideTheSubsetDrawNothing) {
    m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2);
    struct Case {
        uint32_t kind, index, value; // kind 0 render state, 1 stage state, 2 sampler state
    } cases[] = {
        {0, D3D9_RS_FILLMODE, D3D9_FILL_POINT},
        {0, D3D9_RS_ZENABLE, 2},       // w-buffer
        {0, D3D9_RS_SRCBLEND, 11},     // blend factor 11
        {0, D3D9_RS_ZFUNC, 9},         // compare function 9
        {1, D3D9_TSS_COLOROP, 24},     // dot product 3
        {1, D3D9_TSS_COLORARG1, 0x22}, // alpha-replicate modifier
        {2, D3D9_SAMP_ADDRESSU, 4},    // border addressing
    };
    // Sets one unsupported value at a time. The check covers values the draw would not use: the
    // first colour argument is refused although the stage selects the second, and the addressing
    // mode although no texture is bound.
    for (const Case& c : cases) {
        uint32_t old = 0;
        if (c.kind == 0) {
            m_device->GetRenderState(c.index, &old);
            m_device->SetRenderState(c.index, c.value);
        } else if (c.kind == 1) {
            m_device->GetTextureStageState(0, c.index, &old);
            m_device->SetTextureStageState(0, c.index, c.value);
        } else {
            m_device->GetSamplerState(0, c.index, &old);
            m_device->SetSamplerState(0, c.index, c.value);
        }
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0, 1.0f, 0);
        EXPECT_EQ(Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF), D3D9_ERR_INVALIDCALL)
            << "kind " << c.kind << " state " << c.index;
        EXPECT_EQ(Pixel(0, 0), 0u);
        // The old value must go back, or the next case would be refused because of this one.
        if (c.kind == 0)
            m_device->SetRenderState(c.index, old);
        else if (c.kind == 1)
            m_device->SetTextureStageState(0, c.index, old);
        else
            m_device->SetSamplerState(0, c.index, old);
    }
    // The first case already had this same value refused, so a repeat must leave the number of log
    // lines as it was.
    size_t lines = D3d9LogLines().size();
    m_device->SetRenderState(D3D9_RS_FILLMODE, D3D9_FILL_POINT);
    Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF);
    EXPECT_EQ(D3d9LogLines().size(), lines) << "the same refusal was logged twice";
    m_device->SetRenderState(D3D9_RS_FILLMODE, D3D9_FILL_SOLID);
    // A plain draw succeeds again, which also shows that each case put its state back.
    EXPECT_EQ(Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF), D3D9_OK);
}

// Checks that the level is picked from the number of texels per pixel, then limited by the sampler
// and by the texture itself.
TEST_F(D3d9Raster, MipLevelFollowsTheFootprint) {
    // An 8 x 8 texture whose levels are solid red, green and blue: the colour names the level.
    ASSERT_EQ(m_device->CreateTexture(8, 8, 3, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &m_texture),
              D3D9_OK);
    const uint32_t colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (uint32_t level = 0; level < 3; ++level) {
        D3d9LockedRect r;
        ASSERT_EQ(m_texture->LockRect(level, &r, nullptr, 0), D3D9_OK);
        // The sides of the three levels are 8, 4 and 2.
        uint32_t side = 8 >> level;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch + x * 4, &colors[level], 4);
        m_texture->UnlockRect(level);
    }
    m_device->SetTexture(0, m_texture);
    m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG1);
    struct Case {
        float side;    // pixels the whole texture covers
        uint32_t mip;  // mip filter
        uint32_t base; // max mip level
        uint32_t expect;
    } cases[] = {
        {8, D3D9_TEXF_POINT, 0, 0xFF0000},  // one texel per pixel: level 0
        {4, D3D9_TEXF_POINT, 0, 0x00FF00},  // two texels per pixel: level 1
        {2, D3D9_TEXF_POINT, 0, 0x0000FF},  // four: level 2
        {1, D3D9_TEXF_POINT, 0, 0x0000FF},  // beyond the last level
        {4, D3D9_TEXF_NONE, 0, 0xFF0000},   // no mip filter: level 0 whatever the footprint
        {8, D3D9_TEXF_POINT, 1, 0x00FF00},  // the largest level allowed is 1
        {4, D3D9_TEXF_LINEAR, 0, 0x00FF00}, // linear between levels, exactly on level 1
    };
    for (const Case& c : cases) {
        m_device->SetSamplerState(0, D3D9_SAMP_MIPFILTER, c.mip);
        m_device->SetSamplerState(0, D3D9_SAMP_MAXMIPLEVEL, c.base);
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0, 1.0f, 0);
        // The quad covers c.side pixels each way, so a step of one pixel crosses 8 / c.side texels
        // and the level is the base 2 logarithm of that. A side of 1 would ask for level 3 and is
        // held at the last one, 2.
        ASSERT_EQ(Quad(-0.5f, -0.5f, c.side - 0.5f, c.side - 0.5f, 0xFFFFFFFF), D3D9_OK);
        EXPECT_EQ(Pixel(0, 0), c.expect)
            << "side " << c.side << " mip " << c.mip << " base " << c.base;
    }
    // SetLOD on a managed texture also limits the largest level.
    m_device->SetSamplerState(0, D3D9_SAMP_MAXMIPLEVEL, 0);
    m_device->SetSamplerState(0, D3D9_SAMP_MIPFILTER, D3D9_TEXF_POINT);
    // SetLOD returns the previous limit, 0 here. The quad after it has one texel per pixel and
    // would be red from level 0, so blue can only come from the new limit.
    EXPECT_EQ(m_texture->SetLOD(2), 0u);
    Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(0, 0), 0x0000FFu);
}

// Checks that stage 0's texel shifts the coordinates used by stage 1, and that the shift goes
// through the matrix.
TEST_F(D3d9Raster, BumpMappingOffsetsTheNextStage) {
    // Stage 0: a V8U8 texel (du 0.5, dv 0) through the matrix [[1, 0], [0, 1]] moves stage 1's
    // coordinates half a texture to the right, from texel 0 to texel 1 of a 2 x 1 texture.
    CD3d9Texture* bump = nullptr;
    ASSERT_EQ(m_device->CreateTexture(1, 1, 1, 0, D3D9_FMT_V8U8, D3D9_POOL_MANAGED, &bump), 0u);
    D3d9LockedRect r;
    bump->LockRect(0, &r, nullptr, 0);
    static_cast<uint8_t*>(r.bits)[0] = 64; // 64 / 127: a little over half
    static_cast<uint8_t*>(r.bits)[1] = 0;
    bump->UnlockRect(0);
    const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};
    Texture(2, 1, texels);
    // Texture() bound the colour texture to stage 0, so the bump map has to take its place there
    // and the colours move to stage 1.
    m_device->SetTexture(0, bump);
    m_device->SetTexture(1, m_texture);
    const float one = 1.0f;
    // Stage states are 32-bit integers, so a float goes in as its bit pattern; a conversion would
    // store the integer 1 instead.
    uint32_t oneBits;
    memcpy(&oneBits, &one, 4);
    m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_BUMPENVMAP);
    m_device->SetTextureStageState(0, D3D9_TSS_BUMPENVMAT00, oneBits);
    // The four matrix entries have consecutive numbers, so adding 3 gives the last one, the other
    // diagonal entry. The two between stay at their default of 0.
    m_device->SetTextureStageState(0, D3D9_TSS_BUMPENVMAT00 + 3, oneBits);
    m_device->SetTextureStageState(1, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG1);
    m_device->SetTextureStageState(1, D3D9_TSS_COLORARG1, D3D9_TA_TEXTURE);
    // The vertices have a single coordinate set, while stage 1 reads set 1 by default.
    m_device->SetTextureStageState(1, D3D9_TSS_TEXCOORDINDEX, 0);
    // All corners share one coordinate, so position has no effect on the lookup: u = 0.1 + 64 /
    // 127 is about 0.6, in the right half (green), while 0.1 alone is in the left half (red).
    TV v[3] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0.1f, 0.5f},
               {3.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0.1f, 0.5f},
               {-0.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, 0.1f, 0.5f}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 1, v, sizeof(TV)), D3D9_OK);
    EXPECT_EQ(Pixel(0, 0), 0x00FF00u) << "the bump offset did not move the lookup";
    m_device->SetTextureStageState(0, D3D9_TSS_BUMPENVMAT00, 0);
    m_device->SetTextureStageState(0, D3D9_TSS_BUMPENVMAT00 + 3, 0);
    m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 1, v, sizeof(TV));
    EXPECT_EQ(Pixel(0, 0), 0xFF0000u) << "a zero matrix moved the lookup";
    // Stage 0 lets go of the bump map before the test releases it; the colour texture is left for
    // TearDown.
    m_device->SetTexture(0, nullptr);
    bump->Release();
}

TEST_F(D3d9Raster, StagesReadTheCoordinateSetTheyName) {
    // Two coordinate sets: set 0 points at texel 0 (red), set 1 at texel 1 (green). A stage
    // reads the set its coordinate index names, whichever sets the other stages read.
    struct TV2 {
        // The same layout as TV with a second coordinate pair, 36 bytes in all, so draws must pass
        // sizeof(TV2) as the stride.
        float x, y, z, rhw;
        uint32_t diffuse;
        float uv[2][2];
    };
    const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};
    Texture(2, 1, texels);
    // Replaces the format chosen in SetUp, which declares only one coordinate set.
    m_device->SetFVF(D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX2);
    m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG1); // select the texture
    m_device->SetTextureStageState(0, D3D9_TSS_COLORARG1, D3D9_TA_TEXTURE);
    TV2 v[3] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, {{0.25f, 0.5f}, {0.75f, 0.5f}}},
                {3.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, {{0.25f, 0.5f}, {0.75f, 0.5f}}},
                {-0.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, {{0.25f, 0.5f}, {0.75f, 0.5f}}}};
    // Returning to set 0 in the last case shows that the choice is read afresh for each draw and
    // not kept from the one before.
    struct Case {
        uint32_t set;
        uint32_t expect;
    } cases[] = {{0, 0xFF0000}, {1, 0x00FF00}, {0, 0xFF0000}};
    for (const Case& c : cases) {
        m_device->SetTextureStageState(0, D3D9_TSS_TEXCOORDINDEX, c.set);
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 1, v, sizeof(TV2)), D3D9_OK);
        EXPECT_EQ(Pixel(0, 0), c.expect) << "stage 0 reading coordinate set " << c.set;
    }
}
