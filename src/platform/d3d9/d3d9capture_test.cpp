/*
 * Records a small scene on a device, takes the commands still waiting to be drawn as data, and
 * checks that data through a file. One test reads the file back and replays it on a second device,
 * comparing back buffers byte for byte; the other shortens the file or damages the frame and
 * expects a refusal with a reason. Both capture before the back buffer is read, because that read
 * draws the recorded commands and leaves none to capture. The scene's textures are released only
 * after that read.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9capture.h"
#include "platform/d3d9/d3d9test.h"

namespace {

// The order and sizes must match CAPTURED_QUAD_FVF: a transformed position of four floats, the
// diffuse colour, then one pair of texture coordinates, 28 bytes in all.
struct CapturedQuadVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
constexpr uint32_t CAPTURED_QUAD_FVF = D3D9_FVF_XYZRHW | D3D9_FVF_DIFFUSE | D3D9_FVF_TEX1;

std::string CaptureTempPath(const char* name) {
    const char* folder = std::getenv("HV_TEST_TMP");
    return std::string(folder != nullptr ? folder : "/tmp") + "/" + name;
}

// Positions are already in pixels, so no vertex transform applies. Texture coordinates run from 0
// to 2, which repeats the texture twice each way under the default wrap addressing.
void CaptureQuad(CD3d9Device* device, float left, float top, float right, float bottom, float z,
                 uint32_t diffuse) {
    // Both triangles run clockwise on screen, so the default culling of counterclockwise faces
    // keeps them.
    const CapturedQuadVertex v[6] = {
        {left, top, z, 1, diffuse, 0, 0},     {right, top, z, 1, diffuse, 2, 0},
        {right, bottom, z, 1, diffuse, 2, 2}, {left, top, z, 1, diffuse, 0, 0},
        {right, bottom, z, 1, diffuse, 2, 2}, {left, bottom, z, 1, diffuse, 0, 2}};
    // The call takes the vertices before it returns, so the local array may go out of scope while
    // the draw is still waiting.
    device->DrawPrimitiveUP(D3D9_PT_TRIANGLELIST, 2, v, sizeof(CapturedQuadVertex));
}

// Gives colour and alpha the same operation and arguments, so one call settles the whole stage.
void CaptureStage(CD3d9Device* device, uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
    for (uint32_t type : {D3D9_TSS_COLOROP, D3D9_TSS_ALPHAOP})
        device->SetTextureStageState(stage, type, op);
    for (uint32_t type : {D3D9_TSS_COLORARG1, D3D9_TSS_ALPHAARG1})
        device->SetTextureStageState(stage, type, arg1);
    for (uint32_t type : {D3D9_TSS_COLORARG2, D3D9_TSS_ALPHAARG2})
        device->SetTextureStageState(stage, type, arg2);
}

// A frame of the kinds a playing screen records, left recorded: a render-target texture
// cleared and drawn into, then the back buffer cleared and drawn with two stages over a
// texture of the frame's own and that target, blended and depth-tested.
struct CaptureScene {
    // Record creates both textures and keeps a reference to each until Release gives them back.
    CD3d9Texture* texture = nullptr;
    CD3d9Texture* target = nullptr;

    void Record(CD3d9Device* device) {
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &texture),
                  D3D9_OK);
        ASSERT_EQ(device->CreateTexture(16, 16, 1, D3D9_USAGE_RENDERTARGET, D3D9_FMT_A8R8G8B8,
                                        D3D9_POOL_DEFAULT, &target),
                  D3D9_OK);
        D3d9LockedRect locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D9_OK);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                // Every texel differs, so a shifted or swapped texture shows in the picture. Alpha
                // is 0x80 throughout, which gives the blend something to do. At x = 3, y = 2 the
                // red is 96 and the green 64, making 0x80604040; the largest value, 7 * 32 = 224,
                // still fits its byte.
                const uint32_t argb = 0x80000000u | (x * 32) << 16 | (y * 32) << 8 | 0x40;
                // Rows are stepped by the locked pitch, which may be more than the 32 bytes of
                // texels in a row.
                memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &argb, 4);
            }
        texture->UnlockRect(0);
        CD3d9Surface* back = nullptr;
        CD3d9Surface* level = nullptr;
        ASSERT_EQ(device->GetRenderTarget(0, &back), D3D9_OK);
        ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D9_OK);
        device->SetFVF(CAPTURED_QUAD_FVF);
        device->BeginScene();
        device->SetRenderTarget(0, level);
        device->Clear(0, nullptr, D3D9_CLEAR_TARGET, 0xFF102030, 1, 0);
        device->SetTexture(0, texture);
        CaptureStage(device, 0, D3D9_TOP_MODULATE, D3D9_TA_TEXTURE, D3D9_TA_DIFFUSE);
        // The depth buffer is not cleared until the back buffer's turn, so this first draw must
        // not test against it.
        device->SetRenderState(D3D9_RS_ZENABLE, 0);
        CaptureQuad(device, 2, 2, 14, 13, 0, 0xFFFFC080);
        device->SetRenderTarget(0, back);
        device->Clear(0, nullptr, D3D9_CLEAR_TARGET | D3D9_CLEAR_ZBUFFER, 0xFF405060, 1, 0);
        device->SetRenderState(D3D9_RS_ZENABLE, 1);
        device->SetRenderState(D3D9_RS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3D9_RS_SRCBLEND, D3D9_BLEND_SRCALPHA);
        device->SetRenderState(D3D9_RS_DESTBLEND, D3D9_BLEND_INVSRCALPHA);
        device->SetSamplerState(0, D3D9_SAMP_MAGFILTER, D3D9_TEXF_LINEAR);
        device->SetSamplerState(0, D3D9_SAMP_MINFILTER, D3D9_TEXF_LINEAR);
        // The target is bound for sampling only once the back buffer has replaced it as render
        // target. The next draw reads what the first one drew, so a replay that loses their order
        // gives another picture.
        device->SetTexture(1, target);
        CaptureStage(device, 1, D3D9_TOP_ADD, D3D9_TA_TEXTURE, D3D9_TA_CURRENT);
        CaptureQuad(device, 3, 5, 60, 40, 0.5f, 0xC0FFFFFF);
        device->SetTexture(1, nullptr);
        CaptureStage(device, 1, D3D9_TOP_DISABLE, D3D9_TA_TEXTURE, D3D9_TA_CURRENT);
        // At depth 0.25 this quad is nearer than the one at 0.5, so it passes the depth test where
        // they overlap and blends over it.
        CaptureQuad(device, 20, 1, 50, 47, 0.25f, 0x80FF8040);
        device->EndScene();
        // GetRenderTarget and GetSurfaceLevel each added a reference, which is given back here.
        level->Release();
        back->Release();
    }
    void Release(CD3d9Device* device) {
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        texture->Release();
        target->Release();
    }
};

// Copies whole rows of pitch bytes, so two pictures compare equal only if their pitches agree too.
std::vector<uint8_t> CapturePicture(CD3d9Surface* surface) {
    const uint8_t* bits = surface->Bits();
    return {bits, bits + size_t(surface->Pitch()) * surface->Desc().height};
}

class D3d9CaptureTest : public D3d9Test {};

// The frame written out and read back, drawn on a second device alone and over draw
// workers, leaves the picture the first device draws from its own recording, pixel for pixel.
TEST_F(D3d9CaptureTest, ReplayDrawsTheRecordedPicture) {
    D3d9SetStillMode(D3D9_STILL_ON);
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    CaptureScene scene;
    scene.Record(m_device);
    D3d9CapturedFrame frame;
    ASSERT_TRUE(D3d9CaptureRecorded(m_device, &frame)) << "the frame was not recorded";
    size_t draws = 0;
    // Clears are commands as well, so only the draws are counted: the scene records two clears and
    // three draws.
    for (const D3d9CapturedCommand& c : frame.commands)
        draws += c.kind == D3D9_CAPTURED_DRAW;
    EXPECT_EQ(draws, 3u) << "the frame's three draws are not all in the capture";
    EXPECT_EQ(frame.settlesBefore, 0u);
    const std::string path = CaptureTempPath("replay.d3d9frame");
    ASSERT_TRUE(D3d9CaptureWrite(frame, path.c_str()));
    D3d9CapturedFrame read;
    std::string error;
    ASSERT_TRUE(D3d9CaptureRead(path.c_str(), &read, &error)) << error;
    // This read draws the first device's own recording, which is the picture the replays must
    // match.
    const std::vector<uint8_t> drawn = CapturePicture(m_device->BackBuffer());
    scene.Release(m_device);

    for (uint32_t threads : {1u, 4u}) {
        D3d9SetDrawThreads(threads, 0);
        D3d9PresentParameters p = Windowed(64, 48, m_window);
        CD3d9Device* second = nullptr;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3D9_DEVTYPE_HAL, m_window,
                                      D3D9_CREATE_HARDWARE_VERTEXPROCESSING, &p, &second),
                  D3D9_OK);
        {
            // The inner block ends the replay, and with it the references it holds, before the
            // device's last release is expected to return 0.
            CD3d9CapturedReplay replay;
            ASSERT_TRUE(replay.Open(second, read, &error)) << error;
            replay.Draw();
            EXPECT_EQ(CapturePicture(second->BackBuffer()), drawn)
                << "the replay on " << threads << " threads drew another picture";
            // Drawn again from the surfaces as they were, the same picture.
            replay.Restore();
            replay.Draw();
            EXPECT_EQ(CapturePicture(second->BackBuffer()), drawn) << "a second replay differs";
        }
        EXPECT_EQ(second->Release(), 0u);
    }
    std::remove(path.c_str());
}

// Every cut of a written frame, and a frame naming a surface it does not hold, reads as
// refused with a reason: the file is outside input.
TEST_F(D3d9CaptureTest, DamagedFilesAreRefused) {
    D3d9SetStillMode(D3D9_STILL_ON);
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    CaptureScene scene;
    scene.Record(m_device);
    D3d9CapturedFrame frame;
    ASSERT_TRUE(D3d9CaptureRecorded(m_device, &frame));
    // Has the recorded commands drawn while the textures they use still exist.
    m_device->BackBuffer()->Bits();
    scene.Release(m_device);
    const std::string path = CaptureTempPath("damaged.d3d9frame");
    ASSERT_TRUE(D3d9CaptureWrite(frame, path.c_str()));
    std::vector<uint8_t> bytes;
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // The int keeps a byte of 0xFF apart from EOF, which a char could not.
        for (int c; (c = std::fgetc(file)) != EOF;)
            bytes.push_back(uint8_t(c));
        std::fclose(file);
    }
    const auto readCut = [&](size_t length, std::string* error) {
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, length, file);
        std::fclose(file);
        D3d9CapturedFrame read;
        return D3d9CaptureRead(path.c_str(), &read, error);
    };
    std::string error;
    // The whole file must read first, so that the refusals below come from the cuts and not from
    // the rewriting.
    ASSERT_TRUE(readCut(bytes.size(), &error)) << error;
    for (size_t length : {size_t{0}, size_t{7}, size_t{8}, size_t{20}, bytes.size() / 3,
                          bytes.size() / 2, bytes.size() - 1}) {
        // A reason left from the previous length would otherwise satisfy the check that one was
        // given.
        error.clear();
        EXPECT_FALSE(readCut(length, &error)) << "a file cut at " << length << " bytes was read";
        EXPECT_FALSE(error.empty());
    }
    struct Case {
        const char* what;
        void (*damage)(D3d9CapturedFrame*);
    };
    // The indices rely on the scene's order: command 0 clears the 16 by 16 target and command 1 is
    // the first draw. No draw uses sampler 3, yet a bad texture index there must be refused too.
    const Case cases[] = {
        {"a clear of a surface past the last",
         [](D3d9CapturedFrame* f) { f->commands[0].surface = 99; }},
        {"a draw with states past the last",
         [](D3d9CapturedFrame* f) { f->commands[1].states = 99; }},
        {"a clear outside its surface",
         [](D3d9CapturedFrame* f) { f->commands[0].rect.right = 999; }},
        {"a block naming a texture past the last",
         [](D3d9CapturedFrame* f) { f->states[0].textures[3] = 7; }},
        {"a surface whose texels miss its size",
         [](D3d9CapturedFrame* f) { f->surfaces[0].bits.pop_back(); }},
    };
    for (const Case& c : cases) {
        D3d9CapturedFrame damaged = frame;
        c.damage(&damaged);
        // The writer is expected to accept the damaged frame, so the refusal has to come from the
        // reader.
        ASSERT_TRUE(D3d9CaptureWrite(damaged, path.c_str()));
        D3d9CapturedFrame read;
        error.clear();
        EXPECT_FALSE(D3d9CaptureRead(path.c_str(), &read, &error)) << c.what << " was read";
        EXPECT_FALSE(error.empty()) << c.what;
    }
    std::remove(path.c_str());
}

} // namespace
