// The scene of the scene benchmarks: 10,000 lit, textured (DXT1, mip-mapped, trilinear),
// alpha-blended, depth-tested triangles at 1280 x 720, two full-screen layers of them, one
// directional light and fog. Drawn straight on the software device with a vs_1_1 shader
// (CDeviceScene) and by Mesa's llvmpipe through OSMesa with OpenGL's fixed functions
// (CGlScene); the benchmarks time them against each other and against the same scene built
// through the graphics core.
#pragma once

#include "benchlit.h"
#include "benchmesa.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9vs.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace benchscene {

constexpr uint32_t WIDTH = 1280, HEIGHT = 720;
constexpr uint32_t GRID = 50;     // quads per side of a layer: 2 layers x 2,500 quads
constexpr uint32_t TEXTURE = 256; // DXT1, every level down to 1 x 1
constexpr float ASPECT = 16.0f / 9.0f;
constexpr float NEAR = 1.0f, FAR = 10.0f, FOG_START = 2.0f, FOG_END = 4.0f;
const float LIGHT[3] = {0.3f, -0.5f, 0.81f}; // direction the light travels

// The lit shader, its vertex alpha taken from the material's.
inline std::string SceneShader() {
    return std::string(LIT_SHADER) + "mov oD0.w, c11.w\n";
}

struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

// Two wavy layers facing the viewer, each a little wider than the view at its depth.
inline std::vector<Vertex> Scene() {
    std::vector<Vertex> out;
    for (float depth : {3.0f, 2.5f}) {
        auto at = [depth](uint32_t i, uint32_t j) {
            const float s = float(i) / GRID, t = float(j) / GRID;
            const float x = (2 * s - 1) * depth * ASPECT * 1.05f, y = (2 * t - 1) * depth * 1.05f;
            const float wave = 0.15f * std::sin(6 * s) * std::cos(5 * t);
            const float nx = -0.9f * std::cos(6 * s) * std::cos(5 * t);
            const float ny = 0.75f * std::sin(6 * s) * std::sin(5 * t);
            const float length = std::sqrt(nx * nx + ny * ny + 1);
            return Vertex{x, y, depth + wave, nx / length, ny / length, -1 / length, 8 * s, 8 * t};
        };
        for (uint32_t j = 0; j < GRID; ++j)
            for (uint32_t i = 0; i < GRID; ++i)
                for (auto [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
                    out.push_back(at(i + di, j + dj));
    }
    return out;
}

// DXT1 blocks of every level, rows of blocks as both APIs take them.
inline std::vector<std::vector<uint8_t>> TextureLevels() {
    std::vector<std::vector<uint8_t>> levels;
    uint32_t seed = 31;
    for (uint32_t side = TEXTURE; side >= 1; side /= 2) {
        const uint32_t blocks = side < 4 ? 1 : side / 4;
        std::vector<uint8_t> level(size_t(blocks) * blocks * 8);
        for (uint8_t& b : level) {
            seed = seed * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(seed >> 24);
        }
        levels.push_back(std::move(level));
    }
    return levels;
}

// The bound texture filtered and addressed as given, modulated with the vertex colour and
// blended by its alpha: the states both benchmarks' OpenGL sides share.
inline void GlModulatedBlended(GLint minFilter, GLint wrap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// A fresh device layer and a windowed device of the given size (with a D24S8 depth buffer
// when asked), taking the thread count llvmpipe takes; unset, each its default. *device
// is null when the layer refused it.
inline CD3d9* OpenBenchDevice(uint32_t width, uint32_t height, bool depth, CD3d9Device** device) {
    D3d9Reset();
    // Draws go to the pixels at once: recorded for Present, a frame that never presents
    // would time the recording alone.
    D3d9SetStillMode(D3D9_STILL_OFF);
    const char* threads = std::getenv("LP_NUM_THREADS");
    D3d9SetDrawThreads(threads != nullptr ? static_cast<uint32_t>(std::atoi(threads)) : 0);
    CD3d9* d3d = D3d9Create(D3D9_SDK_VERSION);
    D3d9PresentParameters p{};
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.backBufferFormat = D3D9_FMT_X8R8G8B8;
    p.swapEffect = D3D9_SWAPEFFECT_DISCARD;
    p.windowed = 1;
    p.enableAutoDepthStencil = depth ? 1 : 0;
    p.autoDepthStencilFormat = D3D9_FMT_D24S8;
    *device = nullptr;
    if (d3d->CreateDevice(0, 1, 0, D3D9_CREATE_HARDWARE_VERTEXPROCESSING, &p, device) != D3D9_OK)
        *device = nullptr;
    return d3d;
}

class CDeviceScene {
public:
    bool Open(const std::vector<Vertex>& scene, const std::vector<std::vector<uint8_t>>& levels,
              std::string* error, uint32_t width = WIDTH, uint32_t height = HEIGHT);
    void Close();
    bool Frame();
    uint32_t Covered() const; // pixels off the clear colour
    // The far layer alone, each write adding 1 to a zeroed target: pixels not drawn exactly
    // once. The layer is closed and covers the view, so any such pixel is a crack or a seam
    // drawn twice. Leaves the target cleared for the next frame to draw over.
    uint32_t CountMisses();
    CD3d9Surface* Target() const { return m_device->BackBuffer(); }

private:
    uint32_t m_width = WIDTH, m_height = HEIGHT;
    CD3d9* m_d3d = nullptr;
    CD3d9Device* m_device = nullptr;
    CD3d9Texture* m_texture = nullptr;
    CD3d9VertexShader* m_shader = nullptr;
    const std::vector<Vertex>* m_scene = nullptr;
};

inline bool CDeviceScene::Open(const std::vector<Vertex>& scene,
                               const std::vector<std::vector<uint8_t>>& levels, std::string* error,
                               uint32_t width, uint32_t height) {
    m_scene = &scene;
    m_width = width;
    m_height = height;
    m_d3d = OpenBenchDevice(width, height, true, &m_device);
    if (m_device == nullptr) {
        *error = "no device";
        return false;
    }
    if (m_device->CreateTexture(TEXTURE, TEXTURE, 0, 0, D3D9_FMT_DXT1, D3D9_POOL_MANAGED,
                                &m_texture) != D3D9_OK ||
        m_texture->GetLevelCount() != levels.size()) {
        *error = "no DXT1 texture with every level";
        return false;
    }
    for (uint32_t l = 0; l < levels.size(); ++l) {
        CD3d9Surface* level = m_texture->Level(0, l);
        const size_t rowBytes = std::max<size_t>(8, (TEXTURE >> l) / 4 * 8);
        for (size_t row = 0; row * rowBytes < levels[l].size(); ++row)
            std::memcpy(level->Bits() + row * level->Pitch(), &levels[l][row * rowBytes], rowBytes);
    }
    std::vector<uint32_t> tokens;
    if (!D3d9Assemble(SceneShader().c_str(), &tokens, error) ||
        m_device->CreateVertexShader(tokens.data(), tokens.size(), &m_shader) != D3D9_OK) {
        *error = "the scene shader: " + *error;
        return false;
    }
    // Rows of the projection: clip z runs 0..w between the planes, w is the depth.
    const float q = FAR / (FAR - NEAR);
    const float constants[12][4] = {
        {1 / ASPECT, 0, 0, 0},
        {0, 1, 0, 0},
        {0, 0, q, -q * NEAR},
        {0, 0, 1, 0},
        {1, 0, 0, 0},
        {0, 1, 0, 0},
        {0, 0, 1, 0},
        {LIGHT[0], LIGHT[1], LIGHT[2], 0},
        {0.8f, 0.8f, 0.8f, 1},
        {0.2f, 0.2f, 0.2f, 0},
        {q * (FOG_END - NEAR), 1 / (q * (FOG_END - FOG_START)), 0, 0}, // fog on clip z
        {1, 0.9f, 0.8f, 0.5f},
    };
    m_device->SetVertexShader(m_shader);
    m_device->SetVertexShaderConstantF(0, constants[0], 12);
    m_device->SetFVF(D3D9_FVF_XYZ | D3D9_FVF_NORMAL | D3D9_FVF_TEX1);
    m_device->SetTexture(0, m_texture);
    const uint32_t samplers[][2] = {{D3D9_SAMP_ADDRESSU, D3D9_TADDRESS_WRAP},
                                    {D3D9_SAMP_ADDRESSV, D3D9_TADDRESS_WRAP},
                                    {D3D9_SAMP_MAGFILTER, D3D9_TEXF_LINEAR},
                                    {D3D9_SAMP_MINFILTER, D3D9_TEXF_LINEAR},
                                    {D3D9_SAMP_MIPFILTER, D3D9_TEXF_LINEAR}};
    for (const auto& s : samplers)
        m_device->SetSamplerState(0, s[0], s[1]);
    const uint32_t stages[][2] = {
        {D3D9_TSS_COLOROP, D3D9_TOP_MODULATE}, {D3D9_TSS_COLORARG1, D3D9_TA_TEXTURE},
        {D3D9_TSS_COLORARG2, D3D9_TA_DIFFUSE}, {D3D9_TSS_ALPHAOP, D3D9_TOP_MODULATE},
        {D3D9_TSS_ALPHAARG1, D3D9_TA_TEXTURE}, {D3D9_TSS_ALPHAARG2, D3D9_TA_DIFFUSE}};
    for (const auto& s : stages)
        m_device->SetTextureStageState(0, s[0], s[1]);
    const uint32_t states[][2] = {{D3D9_RS_ZENABLE, 1},
                                  {D3D9_RS_ZWRITEENABLE, 1},
                                  {D3D9_RS_ZFUNC, D3D9_CMP_LESSEQUAL},
                                  {D3D9_RS_CULLMODE, D3D9_CULL_NONE},
                                  {D3D9_RS_ALPHABLENDENABLE, 1},
                                  {D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
                                  {D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA},
                                  {D3D9_RS_FOGENABLE, 1},
                                  {D3D9_RS_FOGCOLOR, 0xFF8899AA}};
    for (const auto& s : states)
        m_device->SetRenderState(s[0], s[1]);
    return true;
}

inline void CDeviceScene::Close() {
    if (m_device != nullptr) {
        m_device->SetTexture(0, nullptr);
        m_device->SetVertexShader(nullptr);
    }
    for (CD3d9Unknown* object :
         std::initializer_list<CD3d9Unknown*>{m_shader, m_texture, m_device, m_d3d})
        if (object != nullptr)
            object->Release();
}

inline bool CDeviceScene::Frame() {
    m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
    m_device->BeginScene();
    const uint32_t drawn = m_device->DrawPrimitiveUP(
        D3D9_PT_TRIANGLELIST, uint32_t(m_scene->size() / 3), m_scene->data(), sizeof(Vertex));
    m_device->EndScene();
    return drawn == D3D9_OK;
}

inline uint32_t CDeviceScene::CountMisses() {
    // The texture factor's one step in every channel, added as it stands.
    const uint32_t counting[][2] = {{D3D9_RS_ZENABLE, 0},
                                    {D3D9_RS_FOGENABLE, 0},
                                    {D3D9_RS_SRCBLEND, D3D9_BLEND_ONE},
                                    {D3D9_RS_DESTBLEND, D3D9_BLEND_ONE},
                                    {D3D9_RS_TEXTUREFACTOR, 0x01010101}};
    const uint32_t scene[][2] = {{D3D9_RS_ZENABLE, 1},
                                 {D3D9_RS_FOGENABLE, 1},
                                 {D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA},
                                 {D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA},
                                 {D3D9_RS_TEXTUREFACTOR, 0xFFFFFFFF}};
    for (const auto& s : counting)
        m_device->SetRenderState(s[0], s[1]);
    const uint32_t stages[][2] = {{D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG1},
                                  {D3D9_TSS_COLORARG1, D3D9_TA_TFACTOR},
                                  {D3D9_TSS_ALPHAOP, D3D9_TOP_SELECTARG1},
                                  {D3D9_TSS_ALPHAARG1, D3D9_TA_TFACTOR}};
    for (const auto& s : stages)
        m_device->SetTextureStageState(0, s[0], s[1]);
    m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0, 1.0f, 0);
    m_device->BeginScene();
    m_device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, uint32_t(m_scene->size() / 6), m_scene->data(),
                              sizeof(Vertex));
    m_device->EndScene();
    CD3d9Surface* target = m_device->BackBuffer();
    uint32_t misses = 0;
    for (uint32_t y = 0; y < m_height; ++y)
        for (uint32_t x = 0; x < m_width; ++x)
            misses += target->Bits()[y * target->Pitch() + x * 4] != 1;
    for (const auto& s : scene)
        m_device->SetRenderState(s[0], s[1]);
    const uint32_t modulate[][2] = {
        {D3D9_TSS_COLOROP, D3D9_TOP_MODULATE}, {D3D9_TSS_COLORARG1, D3D9_TA_TEXTURE},
        {D3D9_TSS_COLORARG2, D3D9_TA_DIFFUSE}, {D3D9_TSS_ALPHAOP, D3D9_TOP_MODULATE},
        {D3D9_TSS_ALPHAARG1, D3D9_TA_TEXTURE}, {D3D9_TSS_ALPHAARG2, D3D9_TA_DIFFUSE}};
    for (const auto& s : modulate)
        m_device->SetTextureStageState(0, s[0], s[1]);
    return misses;
}

inline uint32_t CDeviceScene::Covered() const {
    CD3d9Surface* target = m_device->BackBuffer();
    uint32_t covered = 0;
    for (uint32_t y = 0; y < m_height; ++y)
        for (uint32_t x = 0; x < m_width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, target->Bits() + y * target->Pitch() + x * 4, 4);
            covered += (pixel & 0xFFFFFF) != 0x203040;
        }
    return covered;
}

// The device's X8R8G8B8 picture against OpenGL's RGBA rows (the bottom row first): pixels
// whose red, green or blue differ by more than `tolerance`, and the largest difference.
struct PictureDifference {
    uint32_t beyond = 0;
    uint32_t largest = 0;
};
inline PictureDifference ComparePictures(CD3d9Surface* target, const uint8_t* gl, uint32_t width,
                                         uint32_t height, uint32_t tolerance) {
    PictureDifference d;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* ours = target->Bits() + size_t(y) * target->Pitch();
        const uint8_t* theirs = gl + size_t(height - 1 - y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int a = ours[4 * x + 2 - c], b = theirs[4 * x + c]; // B, G, R against R, G, B
                worst = std::max<uint32_t>(worst, uint32_t(a > b ? a - b : b - a));
            }
            d.largest = std::max(d.largest, worst);
            d.beyond += worst > tolerance;
        }
    }
    return d;
}

class CGlScene {
public:
    bool Open(const std::vector<Vertex>& scene, const std::vector<std::vector<uint8_t>>& levels,
              std::string* error, uint32_t width = WIDTH, uint32_t height = HEIGHT);
    void Close();
    void Frame();
    uint32_t Covered() const;
    uint32_t CountMisses();                                   // as CDeviceScene's
    const uint8_t* Pixels() const { return m_pixels.data(); } // RGBA, the bottom row first

private:
    uint32_t m_width = WIDTH, m_height = HEIGHT;
    OSMesaContext m_context = nullptr;
    std::vector<uint8_t> m_pixels;
    const std::vector<Vertex>* m_scene = nullptr;
};

inline bool CGlScene::Open(const std::vector<Vertex>& scene,
                           const std::vector<std::vector<uint8_t>>& levels, std::string* error,
                           uint32_t width, uint32_t height) {
    m_scene = &scene;
    m_width = width;
    m_height = height;
    m_context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    m_pixels.assign(size_t(width) * height * 4, 0);
    if (m_context == nullptr ||
        !OSMesaMakeCurrent(m_context, m_pixels.data(), GL_UNSIGNED_BYTE, width, height)) {
        *error = "no OSMesa context";
        return false;
    }
    auto compressed = reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DPROC>(
        OSMesaGetProcAddress("glCompressedTexImage2D"));
    if (compressed == nullptr) {
        *error = "no glCompressedTexImage2D";
        return false;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Half a pixel right and down: OpenGL's pixel centres sit half a pixel off Direct3D's, so
    // both sides sample the scene at the same points.
    glTranslatef(1.0f / float(width), -1.0f / float(height), 0);
    glFrustum(-ASPECT * NEAR, ASPECT * NEAR, -NEAR, NEAR, NEAR, FAR);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat towardsLight[4] = {-LIGHT[0], -LIGHT[1], LIGHT[2], 0}; // before the flip
    glLightfv(GL_LIGHT0, GL_POSITION, towardsLight);
    glScalef(1, 1, -1); // the device's depth runs into the screen
    const GLfloat white[4] = {0.8f, 0.8f, 0.8f, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    const GLfloat material[4] = {1, 0.9f, 0.8f, 0.5f}, none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat fogColor[4] = {0x88 / 255.0f, 0x99 / 255.0f, 0xAA / 255.0f, 1};
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, FOG_START);
    glFogf(GL_FOG_END, FOG_END);
    glFogfv(GL_FOG_COLOR, fogColor);
    glEnable(GL_FOG);
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // DXT1 with its transparent entry, as Direct3D reads it: the same texels blend away on
    // both sides (read as RGB, OpenGL would draw them black where the device leaves the
    // clear colour).
    for (uint32_t l = 0; l < levels.size(); ++l)
        compressed(GL_TEXTURE_2D, GLint(l), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GLsizei(TEXTURE >> l),
                   GLsizei(TEXTURE >> l), 0, GLsizei(levels[l].size()), levels[l].data());
    GlModulatedBlended(GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &scene[0].x);
    glNormalPointer(GL_FLOAT, sizeof(Vertex), &scene[0].nx);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &scene[0].u);
    glClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1);
    if (glGetError() != GL_NO_ERROR) {
        *error = "OpenGL refused the scene's state";
        return false;
    }
    return true;
}

inline void CGlScene::Close() {
    if (m_context != nullptr)
        OSMesaDestroyContext(m_context);
}

inline void CGlScene::Frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_scene->size()));
    glFinish();
}

inline uint32_t CGlScene::CountMisses() {
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4ub(1, 1, 1, 1);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_scene->size() / 2));
    glFinish();
    uint32_t misses = 0;
    for (size_t i = 0; i < m_pixels.size(); i += 4)
        misses += m_pixels[i] != 1;
    glEnable(GL_LIGHTING);
    glEnable(GL_FOG);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0x20 / 255.0f, 0x30 / 255.0f, 0x40 / 255.0f, 1);
    return misses;
}

inline uint32_t CGlScene::Covered() const {
    uint32_t covered = 0;
    for (size_t i = 0; i < m_pixels.size(); i += 4)
        covered += m_pixels[i] != 0x20 || m_pixels[i + 1] != 0x30 || m_pixels[i + 2] != 0x40;
    return covered;
}

} // namespace benchscene
