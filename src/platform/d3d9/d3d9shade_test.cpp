/*
 * Draws small triangle lists on a 16 x 16 device and reads the back buffer's bytes to check
 * viewport mapping, clipping, shader fog, and the creation, refusal and release of shader objects.
 * The fixture binds one pass-through shader and opens a scene, so a test can start drawing at
 * once. Fog comes from constant c0, which stays on the device between draws, as do the render
 * states and the depth buffer. A test that draws more than once must therefore clear or overwrite
 * what the last draw left.
 */
#include <cstring>

#include "platform/d3d9/d3d9test.h"
#include "platform/d3d9/d3d9vs.h"

namespace {

// Position in clip space straight through, diffuse to oD0, fog from c0.x.
const char* const PASS_SHADER = "vs_1_1\ndcl_position v0\ndcl_color v1\nmov oPos, v0\n"
                                "mov oD0, v1\nmov oFog, c0.x\n";

// Matches D3D9_FVF_XYZ | D3D9_FVF_DIFFUSE byte for byte: three floats, then the colour at offset
// 12, a stride of 16.
struct CV {
    float x, y, z;
    uint32_t diffuse;
};

class D3d9Shade : public D3d9Test {
protected:
    void SetUp() override {
        D3d9Test::SetUp();
        ASSERT_EQ(MakeDevice(16, 16), D3D9_OK);
        std::vector<uint32_t> tokens;
        std::string error;
        ASSERT_TRUE(D3d9Assemble(PASS_SHADER, &tokens, &error)) << error;
        // The size is passed in 32-bit tokens, not bytes.
        ASSERT_EQ(m_device->CreateVertexShader(tokens.data(), tokens.size(), &m_shader), D3D9_OK);
        m_device->SetVertexShader(m_shader);
        m_device->SetFVF(D3D9_FVF_XYZ | D3D9_FVF_DIFFUSE);
        m_device->SetRenderState(D3D9_RS_CULLMODE, D3D9_CULL_NONE);
        m_device->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2); // diffuse
        const float noFog[4] = {1, 0, 0, 0};
        // A factor of 1 in c0.x leaves the drawn colour whole should a test enable fog.
        m_device->SetVertexShaderConstantF(0, noFog, 1);
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER | D3D9_CLEAR_STENCIL, 0,
                        1.0f, 0);
        ASSERT_EQ(m_device->BeginScene(), D3D9_OK);
    }
    void TearDown() override {
        // Null when SetUp stopped before creating the shader, or when a test has released it
        // itself.
        if (m_shader != nullptr)
            m_shader->Release();
        D3d9Test::TearDown();
    }
    uint32_t Pixel(uint32_t x, uint32_t y) {
        CD3d9Surface* s = m_device->BackBuffer();
        uint32_t v;
        // Rows are Pitch() bytes apart and pixels four, so (5, 2) lies at 2 * Pitch() + 20. The
        // mask then drops the top byte, leaving red, green, blue.
        memcpy(&v, s->Bits() + y * s->Pitch() + x * 4, 4);
        return v & 0xFFFFFF;
    }
    // Two triangles covering x0..x1, y0..y1 of clip space at depth z (w = 1).
    uint32_t Quad(float x0, float y0, float x1, float y1, float z, uint32_t color) {
        CV v[6] = {{x0, y1, z, color}, {x1, y1, z, color}, {x1, y0, z, color},
                   {x0, y1, z, color}, {x1, y0, z, color}, {x0, y0, z, color}};
        return m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 2, v, sizeof(CV));
    }
    // Counts pixels that differ from the black clear colour, so a quad drawn in black would count
    // as uncovered.
    uint32_t Covered() {
        uint32_t n = 0;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                n += Pixel(x, y) != 0;
        return n;
    }

    CD3d9VertexShader* m_shader = nullptr;
};

} // namespace

TEST_F(D3d9Shade, ViewportMapsClipSpaceToPixelCentres) {
    ASSERT_EQ(Quad(-1, -1, 1, 1, 0.5f, 0xFF336699), D3D9_OK);
    EXPECT_EQ(Covered(), 256u) << "the full clip square covers the target once";
    EXPECT_EQ(Pixel(0, 0), 0x336699u) << "D3DCOLOR reaches the shader as red, green, blue";
    m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    // Columns 4 to 11 and rows 8 to 11, 8 * 4 = 32 pixels: (11, 11) is the last one inside, (12,
    // 11) and (4, 12) the first outside.
    D3d9Viewport half = {4, 8, 8, 4, 0, 1};
    ASSERT_EQ(m_device->SetViewport(&half), D3D9_OK);
    Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF);
    EXPECT_EQ(Covered(), 32u);
    EXPECT_NE(Pixel(4, 8), 0u);
    EXPECT_NE(Pixel(11, 11), 0u);
    EXPECT_EQ(Pixel(12, 11), 0u);
    EXPECT_EQ(Pixel(4, 12), 0u);
}

// In the crossing case depth equals x, so the left half lies below 0 and goes, leaving 8 columns
// of 16 rows, 128 pixels.
TEST_F(D3d9Shade, NearFarAndUserPlanesClip) {
    struct Case {
        const char* what;
        float z0, z1; // depth at the left and right edges (w = 1)
        uint32_t planes;
        uint32_t covered;
    } cases[] = {
        {"inside", 0.5f, 0.5f, 0, 256},
        {"behind the near plane", -0.5f, -0.1f, 0, 0},
        {"beyond the far plane", 1.1f, 2.0f, 0, 0},
        {"crossing the near plane at the middle", -1.0f, 1.0f, 0, 128},
        {"user plane keeps x >= 0", 0.5f, 0.5f, 1, 128},
    };
    // The plane keeps points where 1 * x + 0 * y + 0 * z + 0 * w >= 0, the right half. It stays
    // set for all cases; bit 0 of the enable mask decides whether it clips.
    const float plane[4] = {1, 0, 0, 0};
    m_device->SetClipPlane(0, plane);
    for (const Case& c : cases) {
        // Depth is cleared too, or the 0.5 left by the first case could hide the nearer-to-far
        // slope of the crossing case where it passes 0.5.
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0, 1.0f, 0);
        m_device->SetRenderState(D3D9_RS_CLIPPLANEENABLE, c.planes);
        CV v[6] = {{-1, 1, c.z0, 0xFFFFFFFF}, {1, 1, c.z1, 0xFFFFFFFF},
                   {1, -1, c.z1, 0xFFFFFFFF}, {-1, 1, c.z0, 0xFFFFFFFF},
                   {1, -1, c.z1, 0xFFFFFFFF}, {-1, -1, c.z0, 0xFFFFFFFF}};
        ASSERT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 2, v, sizeof(CV)), D3D9_OK);
        EXPECT_EQ(Covered(), c.covered) << c.what;
    }
}

// The result is fog * red + (1 - fog) * blue, with the factor clamped to 0..1: -3 gives pure blue
// and 7 pure red. At 0.5 each channel is 127.5, hence the tolerance of one.
TEST_F(D3d9Shade, FogFromTheShader) {
    m_device->SetRenderState(D3D9_RS_FOGENABLE, 1);
    m_device->SetRenderState(D3D9_RS_FOGCOLOR, 0xFF0000FF); // blue fog
    struct Case {
        float fog;
        uint32_t expect;
    } cases[] = {{1, 0xFF0000}, {0, 0x0000FF}, {0.5f, 0x800080}, {-3, 0x0000FF}, {7, 0xFF0000}};
    for (const Case& c : cases) {
        const float constant[4] = {c.fog, 0, 0, 0};
        m_device->SetVertexShaderConstantF(0, constant, 1);
        Quad(-1, -1, 1, 1, 0.5f, 0xFFFF0000);
        uint32_t got = Pixel(5, 5);
        // Channels are compared apart, since one unit of red would be 65536 in the packed value.
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_LE(std::abs(static_cast<int>((got >> shift) & 0xFF) -
                               static_cast<int>((c.expect >> shift) & 0xFF)),
                      1)
                << "fog " << c.fog << " gave " << std::hex << got;
    }
}

TEST_F(D3d9Shade, ShaderObjectsAndTheirChecks) {
    const float sixteen[16 * 4] = {};
    // The last register written is 240 + 16 - 1 = 255; starting at 241 would reach 256, one past
    // the end.
    EXPECT_EQ(m_device->SetVertexShaderConstantF(240, sixteen, 16), D3D9_OK);
    EXPECT_EQ(m_device->SetVertexShaderConstantF(241, sixteen, 16), D3D9_ERR_INVALIDCALL);
    const uint32_t ps11[] = {0xFFFF0101, 0x0000FFFF};
    CD3d9Unknown* ps = nullptr;
    EXPECT_EQ(m_device->CreatePixelShader(ps11, 2, &ps), D3D9_ERR_NOTAVAILABLE);
    EXPECT_EQ(ps, nullptr);
    // A vertex shader's version token, so the call is invalid, whereas the well-formed pixel
    // shader above is merely not available.
    const uint32_t notPs[] = {0xFFFE0101, 0x0000FFFF};
    EXPECT_EQ(m_device->CreatePixelShader(notPs, 2, &ps), D3D9_ERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetPixelShader(nullptr), D3D9_OK);

    const uint32_t broken[] = {0xFFFE0101, 0x0000FFFF}; // never writes oPos
    CD3d9VertexShader* vs = nullptr;
    EXPECT_EQ(m_device->CreateVertexShader(broken, 2, &vs), D3D9_ERR_INVALIDCALL);
    EXPECT_EQ(vs, nullptr);

    // A declaration in place of the FVF: position and colour, colour first in memory.
    const D3d9VertexElement elements[] = {{0, 4, 2, 0, 0, 0}, {0, 0, 4, 0, 10, 0}, D3D9_DECL_END};
    CD3d9VertexDeclaration* decl = nullptr;
    ASSERT_EQ(m_device->CreateVertexDeclaration(elements, &decl), D3D9_OK);
    const D3d9VertexElement ubyte4[] = {{0, 0, 5, 0, 2, 0}, D3D9_DECL_END};
    CD3d9VertexDeclaration* refused = nullptr;
    EXPECT_EQ(m_device->CreateVertexDeclaration(ubyte4, &refused), D3D9_ERR_INVALIDCALL);
    m_device->SetVertexDeclaration(decl);
    // Follows the declaration's offsets, colour at 0 and position at 4, the reverse of CV.
    struct DV {
        uint32_t diffuse;
        float x, y, z;
    } v[3] = {{0xFF00FF00, -1, 1, 0.5f}, {0xFF00FF00, 3, 1, 0.5f}, {0xFF00FF00, -1, -3, 0.5f}};
    // One triangle reaching to x = 3 and y = -3 covers the whole clip square, its long edge just
    // touching the corner (1, -1).
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 1, v, sizeof(DV)), D3D9_OK);
    EXPECT_EQ(Pixel(8, 8), 0x00FF00u);
    // The count reaches 0 while the declaration is still bound, so the device's binding is not
    // part of the count the caller sees.
    EXPECT_EQ(decl->Release(), 0u) << "the binding kept the declaration";
    // The shader goes while bound: the next draw has no shader and refuses.
    EXPECT_EQ(m_shader->Release(), 0u);
    // Keeps TearDown from releasing the shader a second time.
    m_shader = nullptr;
    EXPECT_EQ(Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF), D3D9_ERR_INVALIDCALL);
}
