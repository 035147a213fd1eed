#include "engine/gr/grapi.h"

#include "engine/gr/grtest.h"
#include "engine/gr/grtexture.h"

#include <string>

namespace {

class GrTarget : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_texture = GrTextureCreateRenderTarget({64, 64}, 1);
        m_object = IGrTextureFromHandle(m_texture)->m_data;
        GrDeviceUpdate(m_device);
        RecClear();
    }
    void TearDown() override {
        if (m_texture)
            HandleClose(m_texture);
        GrRecorded::TearDown();
    }
    std::string Line(const char* text) {
        std::string line = "d" + std::to_string(DeviceId()) + " " + text;
        const size_t at = line.find('#');
        if (at != std::string::npos)
            line.replace(at, 1, std::to_string(m_object->m_id));
        return line + "\n";
    }
    CIGrTextureData* m_object = nullptr;
    HGrTexture m_texture = nullptr;
};

TEST_F(GrTarget, RenderTargetHoldsUntilTheFlush) {
    GrDeviceSetRenderTarget(m_device, m_texture, 1);
    EXPECT_EQ(RecBufferCount(), 0u) << "a texture target waits for the frame's commands";
    EXPECT_EQ(m_object->m_refCount, 2) << "the device holds the target";
    GrDeviceClear(m_device, GR_CLEAR_COLOR, nullptr);
    GrDeviceFlush(m_device);
    EXPECT_EQ(RecText(), Line("RENDER_TARGET texture=# depth=1 -> 0") +
                             Line("CLEAR flags=00000001 color=00000000 -> 0"));
    EXPECT_TRUE(IGrIdIsHeld(DeviceId(), DDI_ID_TEXTURE, m_object->m_id));

    RecClear();
    GrDeviceSetRenderTarget(m_device, nullptr, 1);
    EXPECT_EQ(RecText(), Line("RENDER_TARGET texture=-1 depth=1 -> 0")) << "sent at once";
    EXPECT_FALSE(Device()->InSubFrame());
    EXPECT_EQ(m_object->m_refCount, 1);

    RecClear();
    EXPECT_EQ(GrDeviceCopyToTexture(m_device, m_texture), 1u);
    EXPECT_EQ(RecText(), Line("COPY_BACK_BUFFER texture=# -> 0"));

    // The texture goes: its release reaches the device that held it.
    const uint32_t id = m_object->m_id;
    HandleClose(m_texture);
    m_texture = nullptr;
    RecClear();
    GrDeviceUpdate(m_device);
    GrDeviceFlush(m_device);
    EXPECT_NE(RecText().find("RELEASE idtype=10 id=" + std::to_string(id)), std::string::npos)
        << RecText();
}

TEST_F(GrTarget, PreloadsMarkTheTextures) {
    HGrTexture other = GrTextureCreateRenderTarget({32, 32}, 0);
    const CIGrTextureData* second = IGrTextureFromHandle(other)->m_data;
    const HGrTexture both[2] = {m_texture, other};
    GrDevicePreloadTextures(m_device, 2, both);
    ASSERT_EQ(RecCount(DDI_CMD_PRELOAD_TEXTURES), 1u);
    const RecRecord& preload = RecRecords().back();
    const uint32_t a = m_object->m_id, b = second->m_id;
    ASSERT_GT(preload.words.size(), size_t(1 + std::max(a, b) / 32));
    EXPECT_TRUE(preload.words[1 + a / 32] & (1u << (a % 32)));
    EXPECT_TRUE(preload.words[1 + b / 32] & (1u << (b % 32)));
    HandleClose(other);
}

TEST_F(GrTarget, TargetMisuseIsFatal) {
    EXPECT_DEATH(GrDeviceSetRenderTarget(m_device, nullptr, 0), "texture \\|\\| useDepthBuffer");
    GrDeviceClear(m_device, 0, nullptr);
    EXPECT_DEATH(GrDeviceSetRenderTarget(m_device, m_texture, 0), "!ptr->InSubFrame\\(\\)");
    EXPECT_DEATH(GrDeviceCopyToTexture(m_device, m_texture), "!ptr->InSubFrame\\(\\)");
    GrDeviceFlush(m_device);
}

} // namespace
