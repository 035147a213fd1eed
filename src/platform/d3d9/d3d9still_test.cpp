#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9test.h"
#include "platform/d3d9/d3d9vs.h"

namespace {

// Position scaled by c1, diffuse through.
const char* const SCALE_SHADER = "vs_1_1\ndcl_position v0\ndcl_color v1\nmul oPos, v0, c1\n"
                                 "mov oD0, v1\n";

struct ShadedVertex {
    float x, y, z;
    uint32_t diffuse;
};

struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

// What a frame of the script changes before (or while) it draws.
enum Change {
    SAME,          // nothing: equals the frame before
    TEXEL,         // one texel of the texture, through a lock
    LOCK_ONLY,     // a lock that writes nothing
    CONSTANT,      // the shader's scale
    STATE,         // the source blend factor
    NO_CLEAR,      // blends over the last frame's pixels
    MID_FRAME_TEX, // the texture changes between two draws of one frame
    MID_RELEASE,   // a texture drawn with goes before Present
};

struct Frame {
    Change change;
    bool kept; // the kept picture shown, with still frames on
};

// One device and what the script draws with.
struct Rig {
    CD3d9Device* device = nullptr;
    CD3d9Texture* texture = nullptr;
    CD3d9VertexShader* shader = nullptr;
    float scale = 0.5f;
    uint32_t srcBlend = D3D9_BLEND_SRCALPHA;
    uint32_t texel = 0x80FF0000;
};

void SetTexel(CD3d9Texture* texture, uint32_t x, uint32_t argb, bool write = true) {
    D3d9LockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D9_OK);
    if (write)
        memcpy(static_cast<uint8_t*>(locked.bits) + 4 * x, &argb, 4);
    texture->UnlockRect(0);
}

CD3d9Texture* MakeTexture(CD3d9Device* device, uint32_t seed) {
    CD3d9Texture* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &texture),
              D3D9_OK);
    D3d9LockedRect locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t argb = (x * 32 + seed) << 24 | (y * 30) << 16 | (x * 29) << 8 | seed;
            memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + 4 * x, &argb, 4);
        }
    texture->UnlockRect(0);
    return texture;
}

void TexturedQuad(CD3d9Device* d, CD3d9Texture* texture, float x0, float x1, uint32_t srcBlend) {
    d->SetVertexShader(nullptr);
    d->SetFVF(D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX1);
    d->SetTexture(0, texture);
    d->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_MODULATE);
    d->SetSamplerState(0, D3D9_SAMP_MAGFILTER, D3D9_TEXF_LINEAR);
    d->SetSamplerState(0, D3D9_SAMP_MINFILTER, D3D9_TEXF_LINEAR);
    d->SetRenderState(D3D9_RS_ALPHABLENDENABLE, 1);
    d->SetRenderState(D3D9_RS_SRCBLEND, srcBlend);
    d->SetRenderState(D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA);
    const uint32_t white = 0xFFFFFFFF;
    ScreenVertex v[6] = {{x0, 4, 0, 1, white, 0, 0},  {x1, 4, 0, 1, white, 1, 0},
                         {x1, 44, 0, 1, white, 1, 1}, {x0, 4, 0, 1, white, 0, 0},
                         {x1, 44, 0, 1, white, 1, 1}, {x0, 44, 0, 1, white, 0, 1}};
    EXPECT_EQ(d->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 2, v, sizeof v[0]), D3D9_OK);
}

void ShadedQuad(Rig& rig) {
    CD3d9Device* d = rig.device;
    d->SetVertexShader(rig.shader);
    d->SetFVF(D3D9_FVF_XYZ | D3D9_FVF_DIFFUSE);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2);
    d->SetRenderState(D3D9_RS_ALPHABLENDENABLE, 0);
    const float scale[4] = {rig.scale, rig.scale, 1, 1};
    d->SetVertexShaderConstantF(1, scale, 1);
    const uint32_t c = 0xFF20C040;
    ShadedVertex v[6] = {{-1, -1, 0.5f, c}, {1, -1, 0.5f, c}, {1, 1, 0.5f, c},
                         {-1, -1, 0.5f, c}, {1, 1, 0.5f, c},  {-1, 1, 0.5f, c}};
    EXPECT_EQ(d->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 2, v, sizeof v[0]), D3D9_OK);
}

void DrawFrame(Rig& rig, Change change) {
    CD3d9Device* d = rig.device;
    if (change == TEXEL)
        SetTexel(rig.texture, 3, rig.texel += 0x00000101);
    if (change == LOCK_ONLY)
        SetTexel(rig.texture, 0, 0, false);
    if (change == CONSTANT)
        rig.scale += 0.25f;
    if (change == STATE)
        rig.srcBlend = rig.srcBlend == D3D9_BLEND_SRCALPHA ? D3D9_BLEND_ONE : D3D9_BLEND_SRCALPHA;
    if (change != NO_CLEAR)
        d->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF102030, 1.0f, 0);
    d->SetRenderState(D3D9_RS_CULLMODE, D3D9_CULL_NONE);
    d->SetRenderState(D3D9_RS_ZENABLE, 0);
    ASSERT_EQ(d->BeginScene(), D3D9_OK);
    ShadedQuad(rig);
    TexturedQuad(d, rig.texture, 2, 40, rig.srcBlend);
    if (change == MID_FRAME_TEX)
        SetTexel(rig.texture, 5, rig.texel += 0x01000000);
    if (change == MID_RELEASE) {
        CD3d9Texture* passing = MakeTexture(d, 77);
        TexturedQuad(d, passing, 30, 60, rig.srcBlend);
        passing->Release();
    }
    TexturedQuad(d, rig.texture, 24, 62, rig.srcBlend);
    ASSERT_EQ(d->EndScene(), D3D9_OK);
}

class D3d9Still : public D3d9Test {
protected:
    // The window's picture after each frame of the script, and which frames were kept.
    D3d9StillCounts Run(D3d9StillMode mode, const std::vector<Frame>& script,
                        std::vector<std::string>* pictures, std::vector<bool>* kept,
                        bool writeBehindTheDevice = false) {
        D3d9SetStillMode(mode);
        Rig rig;
        D3d9PresentParameters p = Windowed(64, 48, m_window);
        EXPECT_EQ(m_d3d->CreateDevice(0, D3D9_DEVTYPE_HAL, m_window,
                                      D3D9_CREATE_HARDWARE_VERTEXPROCESSING, &p, &rig.device),
                  D3D9_OK);
        if (rig.device == nullptr)
            return {};
        std::vector<uint32_t> tokens;
        std::string error;
        EXPECT_TRUE(D3d9Assemble(SCALE_SHADER, &tokens, &error)) << error;
        EXPECT_EQ(rig.device->CreateVertexShader(tokens.data(), tokens.size(), &rig.shader),
                  D3D9_OK);
        rig.texture = MakeTexture(rig.device, 5);
        for (const Frame& frame : script) {
            const uint64_t keptBefore = D3d9GetStillCounts(rig.device).kept;
            // A write no lock announces: the hash cannot see it, a check can.
            const bool behind = writeBehindTheDevice && frame.change == TEXEL;
            if (behind)
                rig.texture->Level(0, 0)->Storage()[1] ^= 0x80;
            DrawFrame(rig, behind ? SAME : frame.change);
            EXPECT_EQ(rig.device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
            kept->push_back(D3d9GetStillCounts(rig.device).kept != keptBefore);
            const GdiBitmap* shown = GdiWndGetSurface(m_window);
            if (shown == nullptr)
                break;
            pictures->emplace_back(reinterpret_cast<const char*>(shown->pixels),
                                   static_cast<size_t>(shown->stride) * shown->height);
        }
        const D3d9StillCounts counts = D3d9GetStillCounts(rig.device);
        rig.texture->Release();
        rig.shader->Release();
        EXPECT_EQ(rig.device->Release(), 0u);
        return counts;
    }
};

} // namespace

TEST_F(D3d9Still, KeptFramesShowWhatDrawingShows) {
    // A frame's first draw reads the states the frame before left: the first frame (from
    // the initial states) and the one after a state change differ from their followers.
    const std::vector<Frame> script = {
        {SAME, false},          {SAME, false},          {SAME, true},  {TEXEL, false},
        {SAME, true},           {LOCK_ONLY, false},     {SAME, true},  {CONSTANT, false},
        {SAME, true},           {STATE, false},         {SAME, false}, {SAME, true},
        {NO_CLEAR, false},      {NO_CLEAR, false},      {SAME, false}, {SAME, true},
        {MID_FRAME_TEX, false}, {MID_FRAME_TEX, false}, {SAME, false}, {SAME, true},
        {MID_RELEASE, false},   {SAME, false},          {SAME, true},
    };
    std::vector<std::string> still, drawn;
    std::vector<bool> stillKept, drawnKept;
    std::vector<std::string> checked;
    std::vector<bool> checkedKept;
    const D3d9StillCounts on = Run(D3D9_STILL_ON, script, &still, &stillKept);
    Run(D3D9_STILL_OFF, script, &drawn, &drawnKept);
    const D3d9StillCounts check = Run(D3D9_STILL_CHECK, script, &checked, &checkedKept);
    EXPECT_EQ(check.checked, on.kept) << "check mode compares the frames still frames keep";
    EXPECT_EQ(check.differed, 0u);
    EXPECT_EQ(check.kept, 0u) << "check mode draws every frame";
    EXPECT_TRUE(checked == drawn);
    ASSERT_EQ(still.size(), script.size());
    ASSERT_EQ(drawn.size(), script.size());
    const char* names[] = {"same",
                           "texel",
                           "lock only",
                           "constant",
                           "state",
                           "no clear",
                           "texture between draws",
                           "release before present"};
    for (size_t i = 0; i < script.size(); ++i) {
        const char* name = names[script[i].change];
        EXPECT_TRUE(still[i] == drawn[i])
            << "frame " << i << " (" << name << ") differs from the frame drawn in full";
        EXPECT_EQ(stillKept[i], script[i].kept) << "frame " << i << " (" << name << ")";
        EXPECT_FALSE(drawnKept[i]) << "frame " << i << ": kept with still frames off";
        if (i > 0 && script[i].change != SAME && script[i].change != LOCK_ONLY) {
            EXPECT_FALSE(drawn[i] == drawn[i - 1])
                << "frame " << i << " (" << name << ") changes no pixel: the case proves nothing";
        }
    }
}

TEST_F(D3d9Still, ReadsSeeTheRecordedDraws) {
    D3d9PresentParameters p = Windowed(16, 16, m_window);
    p.flags = D3D9_PRESENTFLAG_LOCKABLE_BACKBUFFER;
    ASSERT_EQ(MakeDevice(&p), D3D9_OK);
    CD3d9Surface* back = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, 0, &back), D3D9_OK);
    CD3d9Surface* copy = nullptr;
    ASSERT_EQ(m_device->CreateOffscreenPlainSurface(16, 16, D3D9_FMT_X8R8G8B8, D3D9_POOL_SYSTEMMEM,
                                                    &copy),
              D3D9_OK);
    const D3d9Rect corner = {0, 0, 4, 4};
    // A frame that ends with a corner of another colour; the next one starts as it did, so
    // its first clear is recorded, not drawn, while the corner still shows the old colour.
    auto frame = [&](uint32_t cornerColor) {
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF336699, 1.0f, 0);
        m_device->Clear(1, &corner, D3D9_CLEAR_TARGET, cornerColor, 1.0f, 0);
        EXPECT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
    };
    frame(0xFF112233);
    m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF336699, 1.0f, 0);
    ASSERT_EQ(m_device->GetRenderTargetData(back, copy), D3D9_OK);
    uint32_t v = 0;
    memcpy(&v, copy->Storage() + copy->Pitch() + 4, 4);
    EXPECT_EQ(v & 0xFFFFFF, 0x336699u) << "the read-back missed the recorded clear";
    m_device->Clear(1, &corner, D3D9_CLEAR_TARGET, 0xFF445566, 1.0f, 0);
    EXPECT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
    frame(0xFF445566);
    m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF336699, 1.0f, 0);
    D3d9LockedRect locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3D9_LOCK_READONLY), D3D9_OK);
    memcpy(&v, static_cast<uint8_t*>(locked.bits) + locked.pitch + 4, 4);
    back->UnlockRect();
    EXPECT_EQ(v & 0xFFFFFF, 0x336699u) << "the lock missed the recorded clear";
    copy->Release();
    back->Release();
}

TEST_F(D3d9Still, CheckModeFindsAChangeTheHashMissed) {
    const std::vector<Frame> script = {
        {SAME, false}, {SAME, false}, {SAME, true}, {TEXEL, false}, {SAME, true}};
    std::vector<std::string> pictures;
    std::vector<bool> kept;
    const D3d9StillCounts counts = Run(D3D9_STILL_CHECK, script, &pictures, &kept, true);
    EXPECT_EQ(counts.checked, 3u);
    EXPECT_EQ(counts.differed, 1u) << "a texel written behind the device went unseen";
}

TEST_F(D3d9Still, AWindowShowingAnotherPictureGetsTheFrameDrawn) {
    ASSERT_EQ(MakeDevice(16, 16), D3D9_OK);
    auto frame = [&] {
        m_device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF336699, 1.0f, 0);
        EXPECT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
    };
    frame();
    frame();
    EXPECT_EQ(D3d9GetStillCounts(m_device).kept, 1u) << "a repeated clear was drawn again";
    GdiBitmap other;
    ASSERT_TRUE(GdiBitmapCreate(&other, 16, 16));
    ASSERT_TRUE(GdiWndPresent(m_window, other));
    frame();
    EXPECT_EQ(D3d9GetStillCounts(m_device).kept, 1u) << "kept while the window showed another";
    EXPECT_EQ(GdiGetPixel(*GdiWndGetSurface(m_window), 3, 3).blue, 0x99);
    GdiBitmapFree(&other);
}

TEST_F(D3d9Still, AChangingScreenHoldsNoMoreStateBlocksThanOneFrameNeeds) {
    // Every frame draws over the last one's pixels, so it parts from it at its first draw
    // and is drawn as it comes; the states its draws read must not pile up frame by frame.
    const std::vector<Frame> shortRun(4, Frame{NO_CLEAR, false});
    const std::vector<Frame> longRun(60, Frame{NO_CLEAR, false});
    for (const D3d9StillMode mode : {D3D9_STILL_ON, D3D9_STILL_DRAW_ALL, D3D9_STILL_CHECK}) {
        std::vector<std::string> pictures;
        std::vector<bool> kept;
        const uint64_t few = Run(mode, shortRun, &pictures, &kept).blocks;
        const uint64_t many = Run(mode, longRun, &pictures, &kept).blocks;
        EXPECT_GT(few, 0u) << "mode " << mode << ": the draws recorded no states";
        EXPECT_EQ(many, few) << "mode " << mode << ": state blocks grew with the frames";
    }
}

namespace {

void Quad(CD3d9Device* d, float x0, float y0, float x1, float y1, float z, uint32_t color, float v0,
          float v1) {
    ScreenVertex v[6] = {{x0, y0, z, 1, color, 0, v0}, {x1, y0, z, 1, color, 1, v0},
                         {x1, y1, z, 1, color, 1, v1}, {x0, y0, z, 1, color, 0, v0},
                         {x1, y1, z, 1, color, 1, v1}, {x0, y1, z, 1, color, 0, v1}};
    EXPECT_EQ(d->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 2, v, sizeof v[0]), D3D9_OK);
}

// Two render-target textures of the screen's size: one drawn into, one the screen is copied to.
void MakeTargets(CD3d9Device* d, CD3d9Texture** drawn, CD3d9Texture** copy) {
    ASSERT_EQ(d->CreateTexture(64, 48, 1, D3D9_USAGE_RENDERTARGET, D3D9_FMT_A8R8G8B8,
                               D3D9_POOL_DEFAULT, drawn),
              D3D9_OK);
    ASSERT_EQ(d->CreateTexture(64, 48, 1, D3D9_USAGE_RENDERTARGET, D3D9_FMT_X8R8G8B8,
                               D3D9_POOL_DEFAULT, copy),
              D3D9_OK);
}

// A frame whose later draws read what its earlier ones made: a texture drawn into, then
// sampled upside down over the screen (each row reads rows of other bands), the screen
// copied and the copy sampled, and depth-tested quads between them.
void FeedbackFrame(CD3d9Device* d, CD3d9Texture* drawn, CD3d9Texture* copy, int frame) {
    CD3d9Surface *screen = nullptr, *into = nullptr, *copied = nullptr;
    ASSERT_EQ(d->GetBackBuffer(0, 0, 0, &screen), D3D9_OK);
    ASSERT_EQ(drawn->GetSurfaceLevel(0, &into), D3D9_OK);
    ASSERT_EQ(copy->GetSurfaceLevel(0, &copied), D3D9_OK);
    d->SetVertexShader(nullptr);
    d->SetFVF(D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX1);
    d->SetRenderState(D3D9_RS_CULLMODE, D3D9_CULL_NONE);
    d->SetRenderState(D3D9_RS_ALPHABLENDENABLE, 0);
    d->SetSamplerState(0, D3D9_SAMP_MAGFILTER, D3D9_TEXF_POINT);
    d->SetSamplerState(0, D3D9_SAMP_MINFILTER, D3D9_TEXF_POINT);
    ASSERT_EQ(d->BeginScene(), D3D9_OK);
    d->SetRenderTarget(0, into);
    d->SetRenderState(D3D9_RS_ZENABLE, 0);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2);
    d->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    for (int k = 0; k < 12; ++k) // stripes, a colour each
        Quad(d, 0, float(4 * k), 64, float(4 * k + 4), 0.5f, 0xFF102030u * uint32_t(k + frame), 0,
             1);
    d->SetRenderTarget(0, screen);
    d->SetRenderState(D3D9_RS_ZENABLE, 1);
    d->SetRenderState(D3D9_RS_ZWRITEENABLE, 1);
    d->Clear(0, nullptr, D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0xFF405060, 1.0f, 0);
    Quad(d, 10, 5, 50, 40, 0.25f, 0xFF00FF00, 0, 1); // in front of what follows
    d->SetTexture(0, drawn);
    d->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG1);
    Quad(d, 0, 0, 64, 48, 0.5f, 0xFFFFFFFF, 1, 0);
    EXPECT_EQ(d->StretchRect(screen, nullptr, copied, nullptr, D3D9_TEXF_NONE), D3D9_OK);
    d->SetTexture(0, copy);
    d->SetRenderState(D3D9_RS_ZENABLE, 0);
    Quad(d, 0, 24, 64, 48, 0.5f, 0xFFFFFFFF, 1, 0);
    ASSERT_EQ(d->EndScene(), D3D9_OK);
    d->SetTexture(0, nullptr);
    screen->Release();
    into->Release();
    copied->Release();
}

} // namespace

TEST_F(D3d9Still, FramesDrawnAtPresentOverWorkersShowWhatOneThreadDraws) {
    // Each setting: still mode, draw threads. The first, drawing every command as it comes on
    // one thread, gives the pictures the others must show.
    const std::vector<std::pair<D3d9StillMode, uint32_t>> settings = {
        {D3D9_STILL_OFF, 1},      {D3D9_STILL_DRAW_ALL, 2}, {D3D9_STILL_DRAW_ALL, 3},
        {D3D9_STILL_DRAW_ALL, 4}, {D3D9_STILL_ON, 3},       {D3D9_STILL_CHECK, 2}};
    std::vector<std::string> expected;
    for (const auto& [mode, threads] : settings) {
        D3d9SetStillMode(mode);
        D3d9SetDrawThreads(threads, 0); // every run of commands goes over the workers
        ASSERT_EQ(MakeDevice(), D3D9_OK);
        CD3d9Texture *drawn = nullptr, *copy = nullptr;
        ASSERT_NO_FATAL_FAILURE(MakeTargets(m_device, &drawn, &copy));
        std::vector<std::string> pictures;
        for (int frame : {1, 2, 2, 3}) {
            FeedbackFrame(m_device, drawn, copy, frame);
            ASSERT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
            const GdiBitmap* shown = GdiWndGetSurface(m_window);
            ASSERT_NE(shown, nullptr);
            pictures.emplace_back(reinterpret_cast<const char*>(shown->pixels),
                                  static_cast<size_t>(shown->stride) * shown->height);
        }
        if (expected.empty())
            expected = pictures;
        for (size_t k = 0; k < pictures.size(); ++k)
            EXPECT_TRUE(pictures[k] == expected[k])
                << "mode " << mode << ", " << threads << " threads: frame " << k << " differs";
        drawn->Release();
        copy->Release();
        EXPECT_EQ(m_device->Release(), 0u);
        m_device = nullptr;
    }
}

namespace {

// The back buffer as a read-back sees it before Present.
std::string ReadBack(CD3d9Device* d, CD3d9Surface* into) {
    CD3d9Surface* screen = nullptr;
    EXPECT_EQ(d->GetBackBuffer(0, 0, 0, &screen), D3D9_OK);
    EXPECT_EQ(d->GetRenderTargetData(screen, into), D3D9_OK);
    screen->Release();
    return std::string(reinterpret_cast<const char*>(into->Storage()),
                       size_t(into->Pitch()) * into->Desc().height);
}

// Draws into the texture only (the screen just cleared), with the screen's depth buffer
// when depthTested: a quad in front of depth 1, which a stale depth of 0 would hide.
void OffscreenFrame(CD3d9Device* d, CD3d9Texture* drawn, uint32_t color, bool depthTested) {
    CD3d9Surface *screen = nullptr, *into = nullptr;
    ASSERT_EQ(d->GetBackBuffer(0, 0, 0, &screen), D3D9_OK);
    ASSERT_EQ(drawn->GetSurfaceLevel(0, &into), D3D9_OK);
    d->SetVertexShader(nullptr);
    d->SetFVF(D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX1);
    d->SetRenderState(D3D9_RS_CULLMODE, D3D9_CULL_NONE);
    d->SetRenderState(D3D9_RS_ALPHABLENDENABLE, 0);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG2);
    ASSERT_EQ(d->BeginScene(), D3D9_OK);
    d->Clear(0, nullptr, D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0xFF405060, 1.0f, 0);
    d->SetRenderTarget(0, into);
    d->SetRenderState(D3D9_RS_ZENABLE, depthTested ? 1 : 0);
    d->SetRenderState(D3D9_RS_ZWRITEENABLE, 0);
    d->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Quad(d, 0, 0, 64, 48, 0.5f, color, 0, 1);
    d->SetRenderTarget(0, screen);
    ASSERT_EQ(d->EndScene(), D3D9_OK);
    screen->Release();
    into->Release();
}

// A frame that only clears the screen's depth to 0: all of it dropped when unseen.
void DepthOnlyFrame(CD3d9Device* d) {
    d->Clear(0, nullptr, D3D9_CLEAR_ZBUFFER, 0, 0.0f, 0);
}

// The screen cleared, then the texture sampled over it.
void SampleFrame(CD3d9Device* d, CD3d9Texture* drawn) {
    d->SetRenderState(D3D9_RS_ZENABLE, 0);
    d->SetSamplerState(0, D3D9_SAMP_MAGFILTER, D3D9_TEXF_POINT);
    d->SetSamplerState(0, D3D9_SAMP_MINFILTER, D3D9_TEXF_POINT);
    d->SetTexture(0, drawn);
    d->SetTextureStageState(0, D3D9_TSS_COLOROP, D3D9_TOP_SELECTARG1);
    ASSERT_EQ(d->BeginScene(), D3D9_OK);
    d->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF102030, 1.0f, 0);
    Quad(d, 8, 8, 56, 40, 0.5f, 0xFFFFFFFF, 0, 1);
    ASSERT_EQ(d->EndScene(), D3D9_OK);
    d->SetTexture(0, nullptr);
}

} // namespace

TEST_F(D3d9Still, UnseenFramesLeaveOnlyTheScreenUndrawn) {
    // Frames nobody reads before Present, then frames read back before it: skipping unseen
    // frames must leave every read-back as drawing every frame does.
    std::vector<std::string> expected;
    for (const bool skip : {false, true}) {
        D3d9SetSkipUnseenFrames(skip);
        ASSERT_EQ(MakeDevice(), D3D9_OK);
        CD3d9Texture *drawn = nullptr, *copy = nullptr;
        ASSERT_NO_FATAL_FAILURE(MakeTargets(m_device, &drawn, &copy));
        CD3d9Surface* readInto = nullptr;
        ASSERT_EQ(m_device->CreateOffscreenPlainSurface(64, 48, D3D9_FMT_X8R8G8B8,
                                                        D3D9_POOL_SYSTEMMEM, &readInto),
                  D3D9_OK);
        const auto present = [&] {
            EXPECT_EQ(m_device->Present(nullptr, nullptr, 0, nullptr), D3D9_OK);
        };
        std::vector<std::string> reads;
        // Drawn into a texture in an unseen frame, sampled in a read one.
        OffscreenFrame(m_device, drawn, 0xFF00C000, false);
        present();
        SampleFrame(m_device, drawn);
        reads.push_back(ReadBack(m_device, readInto));
        present();
        // Drawn over and over unseen, each time cleared first: only the last can be seen.
        for (const uint32_t color : {0xFF0000C0u, 0xFF00C0C0u, 0xFFC0C000u, 0xFFC000C0u}) {
            OffscreenFrame(m_device, drawn, color, false);
            present();
        }
        SampleFrame(m_device, drawn);
        reads.push_back(ReadBack(m_device, readInto));
        present();
        const uint64_t undrawn = D3d9GetStillCounts(m_device).undrawn;
        // The screen's two clears (colour, depth) of the five texture frames so far, and the
        // texture's clear and quad of the three drawn over.
        EXPECT_EQ(undrawn, skip ? 5u * 2 + 3 * 2 : 0u) << "commands left undrawn";
        // The texture drawn with the screen's depth, cleared in the same unseen frame.
        DepthOnlyFrame(m_device);
        present();
        OffscreenFrame(m_device, drawn, 0xFFC00000, true);
        present();
        SampleFrame(m_device, drawn);
        reads.push_back(ReadBack(m_device, readInto));
        present();
        // A frame reading the screen into a texture, then one sampling that texture.
        FeedbackFrame(m_device, drawn, copy, 4);
        present();
        SampleFrame(m_device, copy);
        reads.push_back(ReadBack(m_device, readInto));
        present();
        const uint64_t unseen = D3d9GetStillCounts(m_device).unseen;
        // All but the one whose texture draw reads the screen's depth and the one copying the
        // screen.
        EXPECT_EQ(unseen, skip ? 10u : 0u) << "presents that skipped the screen";
        if (expected.empty()) {
            expected = reads;
            EXPECT_NE(reads[0], reads[1])
                << "the depth-tested quad changed nothing: proves nothing";
        }
        for (size_t k = 0; k < reads.size(); ++k)
            EXPECT_TRUE(reads[k] == expected[k])
                << "read " << k << " differs when unseen frames are skipped";
        readInto->Release();
        drawn->Release();
        copy->Release();
        EXPECT_EQ(m_device->Release(), 0u);
        m_device = nullptr;
    }
}
