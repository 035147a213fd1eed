// Interface drawing on the software device against Mesa's llvmpipe (OSMesa) with the same
// states: 1, 3 and 10 full-screen quads (A8R8G8B8 texture, linear filter, alpha blended,
// pre-transformed vertices) on a 1024 x 768 target, and a page of 2,000 glyph quads from an
// A8 glyph sheet. Ratio: llvmpipe time / device time (goal 0.5 on one thread). Both take
// their thread count from LP_NUM_THREADS: run with LP_NUM_THREADS=1 and with 2. Before
// timing, one frame of each must give the same picture within a few units a channel. The
// device draws the interface in fixed point; HV_FLOAT_STAGES=1 times its float stages
// instead, for comparison (the counter fixed_point says which ran).
#include "benchpair.h"
#include "benchscene.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9raster.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t WIDTH = 1024, HEIGHT = 768;
constexpr uint32_t PICTURE = 256; // the quads' texture, stretched over the screen
constexpr uint32_t SHEET = 256;   // the glyph sheet: 16 x 16 cells of 16 x 16 texels
constexpr uint32_t GLYPHS = 2000, GLYPH_W = 12, GLYPH_H = 16;
constexpr uint32_t PIXEL_TOLERANCE = 3; // units of a channel, and one more a layer

// A vertex as both draw it: screen position (x, y, z, rhw), colour, texture coordinates.
struct Vertex {
    float x, y, z, rhw;
    uint32_t argb;
    float u, v;
};

void PutQuad(std::vector<Vertex>* out, float x0, float y0, float x1, float y1, float u0, float v0,
             float u1, float v1, uint32_t argb) {
    const Vertex corners[4] = {{x0, y0, 0.5f, 1, argb, u0, v0},
                               {x1, y0, 0.5f, 1, argb, u1, v0},
                               {x1, y1, 0.5f, 1, argb, u1, v1},
                               {x0, y1, 0.5f, 1, argb, u0, v1}};
    for (int i : {0, 1, 2, 0, 2, 3})
        out->push_back(corners[i]);
}

std::vector<Vertex> FullScreenQuads(uint32_t count) {
    std::vector<Vertex> out;
    for (uint32_t i = 0; i < count; ++i)
        PutQuad(&out, 0, 0, WIDTH, HEIGHT, 0, 0, 1, 1, 0xC0FFFFFF - i * 0x10203);
    return out;
}

// Rows of glyphs over the page, each a random cell of the sheet.
std::vector<Vertex> GlyphPage() {
    std::vector<Vertex> out;
    uint32_t seed = 3;
    for (uint32_t i = 0; i < GLYPHS; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t cell = seed >> 24;
        const float x = static_cast<float>(i % 80 * GLYPH_W + 16);
        const float y = static_cast<float>(i / 80 * (GLYPH_H + 14) + 8);
        const float u = static_cast<float>(cell % 16 * 16) / SHEET;
        const float v = static_cast<float>(cell / 16 * 16) / SHEET;
        PutQuad(&out, x, y, x + GLYPH_W, y + GLYPH_H, u, v, u + float(GLYPH_W) / SHEET,
                v + float(GLYPH_H) / SHEET, 0xFFE0D0B0);
    }
    return out;
}

// Random 32-bit words from a seed: the picture's texels as they stand.
std::vector<uint32_t> RandomWords(size_t count, uint32_t seed) {
    std::vector<uint32_t> words(count);
    for (uint32_t& w : words) {
        seed = seed * 1664525u + 1013904223u;
        w = seed;
    }
    return words;
}

std::vector<uint32_t> PictureTexels() {
    return RandomWords(PICTURE * PICTURE, 17);
}

// Coverage bytes, mostly empty as glyphs are.
std::vector<uint8_t> SheetTexels() {
    std::vector<uint8_t> texels;
    for (uint32_t w : RandomWords(SHEET * SHEET, 23))
        texels.push_back((w >> 28) < 6 ? 0 : static_cast<uint8_t>(w >> 24));
    return texels;
}

uint32_t ThreadsAsked() {
    const char* threads = std::getenv("LP_NUM_THREADS");
    return threads != nullptr ? static_cast<uint32_t>(std::atoi(threads)) : 0;
}

class CDeviceUi {
public:
    bool Open(bool glyphs, std::string* error) {
        m_d3d = benchscene::OpenBenchDevice(WIDTH, HEIGHT, false, &m_device);
        if (m_device == nullptr) {
            *error = "no device";
            return false;
        }
        const uint32_t side = glyphs ? SHEET : PICTURE;
        if (m_device->CreateTexture(side, side, 1, 0, glyphs ? D3D9_FMT_A8 : D3D9_FMT_A8R8G8B8,
                                    D3D9_POOL_MANAGED, &m_texture) != D3D9_OK) {
            *error = "no texture";
            return false;
        }
        CD3d9Surface* level = m_texture->Level(0, 0);
        if (glyphs) {
            const std::vector<uint8_t> texels = SheetTexels();
            for (uint32_t y = 0; y < side; ++y)
                std::memcpy(level->Bits() + y * level->Pitch(), &texels[y * side], side);
        } else {
            const std::vector<uint32_t> texels = PictureTexels();
            for (uint32_t y = 0; y < side; ++y)
                std::memcpy(level->Bits() + y * level->Pitch(), &texels[y * side], side * 4);
        }
        m_device->SetFVF(D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX1);
        m_device->SetTexture(0, m_texture);
        const uint32_t samplers[][2] = {{D3D9_SAMP_ADDRESSU, D3D9_TADDRESS_CLAMP},
                                        {D3D9_SAMP_ADDRESSV, D3D9_TADDRESS_CLAMP},
                                        {D3D9_SAMP_MAGFILTER, D3D9_TEXF_LINEAR},
                                        {D3D9_SAMP_MINFILTER, D3D9_TEXF_LINEAR},
                                        {D3D9_SAMP_MIPFILTER, D3D9_TEXF_NONE}};
        for (const auto& s : samplers)
            m_device->SetSamplerState(0, s[0], s[1]);
        const uint32_t stages[][2] = {
            {D3D9_TSS_COLOROP, D3D9_TOP_MODULATE}, {D3D9_TSS_COLORARG1, D3D9_TA_TEXTURE},
            {D3D9_TSS_COLORARG2, D3D9_TA_DIFFUSE}, {D3D9_TSS_ALPHAOP, D3D9_TOP_MODULATE},
            {D3D9_TSS_ALPHAARG1, D3D9_TA_TEXTURE}, {D3D9_TSS_ALPHAARG2, D3D9_TA_DIFFUSE}};
        for (const auto& s : stages)
            m_device->SetTextureStageState(0, s[0], s[1]);
        const uint32_t states[][2] = {{D3D9_RS_ZENABLE, 0},
                                      {D3D9_RS_CULLMODE, D3D9_CULL_NONE},
                                      {D3D9_RS_ALPHABLENDENABLE, 1},
                                      {D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
                                      {D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA}};
        for (const auto& s : states)
            m_device->SetRenderState(s[0], s[1]);
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF203040, 1.0f, 0);
        return true;
    }
    void Close() {
        if (m_device != nullptr)
            m_device->SetTexture(0, nullptr);
        for (CD3d9Unknown* object :
             std::initializer_list<CD3d9Unknown*>{m_texture, m_device, m_d3d})
            if (object != nullptr)
                object->Release();
    }
    CD3d9Surface* Target() const { return m_device->BackBuffer(); }
    bool Frame(const std::vector<Vertex>& v) {
        m_device->BeginScene();
        const uint32_t drawn = m_device->DrawPrimitiveUP(
            D3D9_PT_TRIANGLELIST, uint32_t(v.size() / 3), v.data(), sizeof(Vertex));
        m_device->EndScene();
        return drawn == D3D9_OK;
    }

private:
    CD3d9* m_d3d = nullptr;
    CD3d9Device* m_device = nullptr;
    CD3d9Texture* m_texture = nullptr;
};

class CGlUi {
public:
    bool Open(bool glyphs, const std::vector<Vertex>& v, std::string* error) {
        m_context = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
        m_pixels.assign(size_t(WIDTH) * HEIGHT * 4, 0);
        if (m_context == nullptr ||
            !OSMesaMakeCurrent(m_context, m_pixels.data(), GL_UNSIGNED_BYTE, WIDTH, HEIGHT)) {
            *error = "no OSMesa context";
            return false;
        }
        glViewport(0, 0, WIDTH, HEIGHT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, WIDTH, HEIGHT, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Half a pixel right and down: OpenGL's pixel centres sit half a pixel off
        // Direct3D's, so both sides sample the texture at the same points. A hair less,
        // so that no edge falls on a pixel centre, where the two fill rules part.
        glTranslatef(0.5f - 1.0f / 256, 0.5f - 1.0f / 256, 0);
        GLuint texture;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        if (glyphs) {
            const std::vector<uint8_t> texels = SheetTexels();
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // The device reads an A8 texel as black with that alpha, which modulates the
            // vertex colour to black: zero luminance beside the alpha does the same here.
            std::vector<uint8_t> pairs(texels.size() * 2, 0);
            for (size_t k = 0; k < texels.size(); ++k)
                pairs[2 * k + 1] = texels[k];
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8_ALPHA8, SHEET, SHEET, 0,
                         GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, pairs.data());
        } else {
            const std::vector<uint32_t> texels = PictureTexels();
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, PICTURE, PICTURE, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         texels.data());
        }
        benchscene::GlModulatedBlended(GL_LINEAR, GL_CLAMP_TO_EDGE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        // D3DCOLOR is B, G, R, A in memory: the colours go over as OpenGL's RGBA.
        m_colors.clear();
        for (const Vertex& x : v)
            for (int shift : {16, 8, 0, 24})
                m_colors.push_back(static_cast<uint8_t>(x.argb >> shift));
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &v[0].x);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_colors.data());
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &v[0].u);
        glClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (glGetError() != GL_NO_ERROR) {
            *error = "OpenGL refused the interface's state";
            return false;
        }
        return true;
    }
    void Close() {
        if (m_context != nullptr)
            OSMesaDestroyContext(m_context);
    }
    void Frame(size_t vertices) {
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices));
        glFinish();
    }
    const uint8_t* Pixels() const { return m_pixels.data(); }

private:
    OSMesaContext m_context = nullptr;
    std::vector<uint8_t> m_pixels;
    std::vector<uint8_t> m_colors;
};

void Run(benchmark::State& state, const std::vector<Vertex>& v, bool glyphs) {
    const char* floatStages = std::getenv("HV_FLOAT_STAGES");
    ID3d9UseFixedInterface(floatStages == nullptr || std::strcmp(floatStages, "1") != 0);
    state.counters["fixed_point"] = ID3d9FixedInterfaceOn();
    CDeviceUi device;
    CGlUi gl;
    std::string error;
    if (!device.Open(glyphs, &error) || !gl.Open(glyphs, v, &error) || !device.Frame(v)) {
        state.SkipWithError(error.empty() ? "the device refused the draw" : error.c_str());
        device.Close();
        gl.Close();
        return;
    }
    // One frame each over the same clear: the same picture within a few units a channel.
    gl.Frame(v.size());
    // Each blended layer may round a unit apart.
    const uint32_t layers = glyphs ? 1 : uint32_t(v.size() / 6);
    const benchscene::PictureDifference difference = benchscene::ComparePictures(
        device.Target(), gl.Pixels(), WIDTH, HEIGHT, PIXEL_TOLERANCE + layers);
    state.counters["pixels_apart"] = difference.beyond;
    state.counters["largest_apart"] = difference.largest;
    if (difference.beyond != 0) {
        state.SkipWithError("the device's picture is not llvmpipe's");
        device.Close();
        gl.Close();
        return;
    }
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { device.Frame(v); }, [&] { gl.Frame(v.size()); });
    const double pixels =
        glyphs ? double(GLYPHS) * GLYPH_W * GLYPH_H : double(v.size() / 6) * WIDTH * HEIGHT;
    state.counters["hv_Mpixel_s"] = pixels * state.iterations() / pair.ProjectSeconds() / 1e6;
    state.counters["llvmpipe_Mpixel_s"] = pixels * state.iterations() / pair.AnchorSeconds() / 1e6;
    state.counters["threads"] = ThreadsAsked();
    pair.Report(state, 0, "llvmpipe");
    device.Close();
    gl.Close();
}

void BM_InterfaceQuads(benchmark::State& state) {
    Run(state, FullScreenQuads(static_cast<uint32_t>(state.range(0))), false);
}

void BM_GlyphPage(benchmark::State& state) {
    Run(state, GlyphPage(), true);
}

} // namespace

BENCHMARK(BM_InterfaceQuads)->Arg(1)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GlyphPage)->Unit(benchmark::kMillisecond)->MinTime(2.0);
