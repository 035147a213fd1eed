/*
 * Checks the terrain's texturing settings and the install step that gives a chunk its material.
 * The first tests set values on a bare terrain and read back the packed colours, shine constants
 * and task counts. The others run on a recording device whose capabilities and answers are
 * scripted: each starts the device, installs chunks of row 0 directly, without the task queues,
 * and inspects the pending material. Flags and texture counts show which way of drawing was
 * chosen, and the count of shader builds shows how often the device was asked.
 */
#include "engine/map/terrain/trnint.h"

#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdeviceint.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/mapapi.h"
#include "engine/map/terrain/trnshaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <cmath>

namespace {

// A terrain of 2 x 2 chunks with no device made for it, so only settings and queues can be
// observed. The destructor frees it even when an assertion ends the test early.
struct TexFixture {
    TerrainObject* terrain;
    TexFixture() {
        const float rect[4] = {0, 0, 6144, 6144};
        terrain = TerrainCreate(rect, 0);
    }
    ~TexFixture() { TerrainDestroy(terrain); }
};

} // namespace

// A full red of 255 is brought down to 38, about 15 in 100. The second case is dark enough to stay
// unscaled: red 4, green 5 and blue 1 pack to 0x20A1, and the factor 0x10001 repeats it in both
// halves. Black covers the case where the brightest byte is 0.
TEST(TerrainTex, ShadeColourBytesAreDimmedToAFifteenthOfFullAndPacked) {
    TexFixture f;
    struct Case {
        uint8_t bytes[3]; // blue, green, red
        uint32_t color;
    } cases[] = {
        {{0, 0, 255}, 0x28002800}, // red 38 -> r5 5
        {{10, 20, 30},
         uint32_t(((30 * 31 + 128) / 255) << 11 | ((20 * 63 + 128) / 255) << 5 |
                  ((10 * 31 + 128) / 255)) *
             0x10001u},
        {{0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        TerrainTexSetShadeColorBgr(f.terrain, c.bytes);
        EXPECT_EQ(f.terrain->texturing.shadeColor, c.color)
            << int(c.bytes[0]) << "," << int(c.bytes[1]) << "," << int(c.bytes[2]);
    }
}

TEST(TerrainTex, ShineConstantsNeverHoldAnInfiniteScale) {
    TexFixture f;
    const float shine[4] = {2.0f, 100.0f, 0.0f, 0.5f}; // normal scale, height, scale, strength
    TerrainTexSetShine(f.terrain, shine, nullptr);
    float c[6][4];
    // Computed directly, since without a device the setter only stores the values. The third row
    // is -1 / (2 * 100), and the later scale of 4 gives 0.25.
    TerrainComputeShineConstants(f.terrain->texturing, c);
    for (float v : c[0])
        EXPECT_EQ(v, 0.0f) << "a scale of 0 gives 0, not an infinity";
    EXPECT_EQ(c[1][3], 0.5f);
    EXPECT_EQ(c[2][0], -1.0f / 200.0f);
    EXPECT_EQ(c[3][0], 2.0f);
    EXPECT_EQ(c[4][0], 1.0f);
    EXPECT_EQ(c[5][1], 17.857141f);
    const float scaled[4] = {1, 1, 4.0f, 1};
    TerrainTexSetShine(f.terrain, scaled, nullptr);
    TerrainComputeShineConstants(f.terrain->texturing, c);
    EXPECT_EQ(c[0][2], 0.25f);
}

TEST(TerrainTex, LightingSettersRelightAndTheSameDisplayModeDoesNothing) {
    TexFixture f;
    TerrainObject* t = f.terrain;
    // Tasks are held back while the update makes the chunks active; the flush then builds them in
    // one go.
    TerrainEnableTasks(t, 0);
    const float eye[3] = {3072, 3072, -2000}, target[3] = {3072, 3072, 0};
    TerrainUpdate(t, eye, target, 1);
    TerrainEnableTasks(t, 1);
    TerrainFlush(t);
    // The queues must be empty here, so the counts below come from the setter alone.
    ASSERT_EQ(TerrainGetTaskCount(t), 0u);
    TerrainTexSetAmbient(t, 0.4f);
    EXPECT_EQ(t->tasks.queues[TASK_LIGHT].count, 4u) << "every built chunk is relit";
    EXPECT_EQ(t->tasks.queues[TASK_TEXTURE].count, 4u);
    TerrainFlush(t);
    // The terrain starts in the normal mode, so setting that mode again must leave the generation
    // as it is.
    uint32_t generation = t->updater.generation;
    TerrainSetDisplayMode(t, TERRAIN_DISPLAY_NORMAL);
    EXPECT_EQ(t->updater.generation, generation) << "unchanged: no requeue";
    TerrainSetDisplayMode(t, TERRAIN_DISPLAY_NO_LIGHTMAP);
    EXPECT_EQ(TerrainGetDisplayMode(t), TERRAIN_DISPLAY_NO_LIGHTMAP);
    EXPECT_EQ(TerrainGetTaskCount(t), 0u) << "flushed after the change";
    // One past the last mode, so the setter's range check ends the program before the value is
    // stored.
    EXPECT_DEATH(TerrainSetDisplayMode(t, 5), "m_displayMode");
}

namespace {

// A chunk ready for its install phase on a recording device with scripted capabilities.
class TrnTexInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ImgStartup(); }
    void Start(uint32_t caps) {
        // The profile has to be in place before the device is created, as the device takes its
        // capabilities from it.
        RecProfile profile;
        profile.caps = caps;
        RecStart(profile);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        // A failed assertion leaves only this helper, with m_terrain still null; TearDown
        // therefore tests both members.
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, 1);              // the capabilities are the mode's
        const float rect[4] = {0, 0, 12288, 6144}; // 4 x 2 chunks
        m_terrain = TerrainCreate(rect, 0);
    }
    // Undoes Start in reverse: chunks first, then the terrain, the device and last the recorder.
    // The tests create chunks straight through the manager, so the four columns of row 0 are
    // released by hand.
    void TearDown() override {
        if (m_terrain) {
            for (uint32_t x = 0; x < 4; ++x)
                if (m_terrain->chunkMgr.Get(x, 0))
                    m_terrain->chunkMgr.Release(x, 0);
            TerrainDestroy(m_terrain);
        }
        if (m_device)
            HandleClose(m_device);
        RecStop();
    }
    // Installs chunk (x, 0) at level (quad mode at level 0); false when over budget.
    bool Install(uint32_t x, bool quads, uint32_t level = 1, uint64_t budget = 5000) {
        TerrainChunk* chunk = m_terrain->chunkMgr.GetOrCreate(x, 0, m_terrain->rect);
        chunk->textureBand = quads ? 0 : level;
        chunk->flags = quads ? CHUNK_FLAG_QUADS : 0;
        TerrainTexturing& tex = m_terrain->texturing;
        // Sizes the light map with the same walk LightMapTexture makes, at 16 bytes a block. A
        // side of 256 needs 5463 blocks over nine levels; fewer would trip its assertion.
        uint32_t side = 256 >> chunk->textureBand, blocks = 0;
        for (uint32_t s = side;; s /= 2) {
            blocks += std::max(1u, s / 4) * std::max(1u, s / 4);
            if (s == 1)
                break;
        }
        tex.lightMap.SetCount(blocks * 16);
        tex.lightMap.Zero(0, tex.lightMap.Count());
        // An install refused for budget leaves its image behind, and it is used again rather than
        // leaked.
        if (!quads && !tex.loResBuffer)
            tex.loResBuffer =
                GrImageAlloc(GR_FORMAT_DXT1, {1024u >> level, 1024u >> level}, 0, nullptr);
        TerrainTask task;
        task.x = x;
        task.phase = 5;
        // Kept in a member so a test can read what the install left over.
        m_budget = budget;
        return quads ? TerrainTexInstallFull(m_terrain, &task, &m_budget)
                     : TerrainTexInstallBlended(m_terrain, &task, &m_budget);
    }
    // Reads the pending slot, where Install puts its material; null when none was made.
    CIGrMaterial* Material(uint32_t x) {
        HandleRec* handle = m_terrain->chunkMgr.Get(x, 0)->handles[CHUNK_PENDING_MATERIAL];
        return handle ? IGrMaterialFromHandle(handle) : nullptr;
    }
    // The chunk must already have a material, as the result is used without a null test.
    uint32_t TextureCount(uint32_t x) { return Material(x)->m_textures->m_textures.Count(); }

    HGrDevice m_device = nullptr;
    TerrainObject* m_terrain = nullptr;
    uint64_t m_budget = 0;
};

constexpr uint32_t CAPS_DATA = 0x00C08000; // pixel shaders and cubes, no programs
// CAPS_DATA with the bit 0x200 added. CAPS_FIXED has that bit alone, so there NormalMaterial
// passes over both the shader data and the pixel programs.
constexpr uint32_t CAPS_PROGRAMS = 0x00C08200;
constexpr uint32_t CAPS_FIXED = 0x00000200; // programs bit, no pixel shaders

} // namespace

// Chunk 0 asks about the standard programs and chunk 1 about the quad programs. Chunk 2 uses the
// standard family again and must add no question.
TEST_F(TrnTexInstall, MaterialsFollowTheCapabilitiesAndTheLightMapGoesWithThem) {
    Start(CAPS_PROGRAMS);
    ASSERT_TRUE(Install(0, false));
    EXPECT_EQ(Material(0)->m_flags, 0x1000400u) << "a pixel program";
    EXPECT_EQ(TextureCount(0), 2u) << "blended texture and light map";
    EXPECT_EQ(Material(0)->m_sortOrder, 1u);
    EXPECT_NE(m_terrain->chunkMgr.Get(0, 0)->handles[CHUNK_LIGHT_MAP], nullptr);
    EXPECT_EQ(m_terrain->texturing.loResBuffer, nullptr) << "the texture took the blend";
    EXPECT_EQ(m_terrain->texturing.lightMap.Count(), 0u);
    ASSERT_TRUE(Install(1, true));
    EXPECT_EQ(Material(1)->m_flags, 0x1000400u);
    EXPECT_EQ(TextureCount(1), 4u) << "atlas three times and the light map";
    EXPECT_EQ(RecCount(DDI_CMD_BUILD_SHADER), 2u) << "each program family asked once";
    ASSERT_TRUE(Install(2, false));
    EXPECT_EQ(RecCount(DDI_CMD_BUILD_SHADER), 2u) << "and never again";
}

// Shader data is returned before any family state is looked at, so the recorder must see no shader
// build.
TEST_F(TrnTexInstall, WithoutProgramsTheShaderDataIsUsed) {
    Start(CAPS_DATA);
    ASSERT_TRUE(Install(0, false));
    EXPECT_EQ(TextureCount(0), 2u);
    EXPECT_NE(Material(0)->m_shader, nullptr) << "the precompiled data's shader";
    EXPECT_EQ(RecCount(DDI_CMD_BUILD_SHADER), 0u) << "shader data is not asked about";
}

TEST_F(TrnTexInstall, ARefusedFamilyIsDroppedForGoodAndTheNextRoadTaken) {
    Start(CAPS_PROGRAMS);
    // Every build is refused from here on. The quad chunk loses its programs and then its passes,
    // two questions, and the blended chunk adds a third for the standard programs.
    RecSetAnswer(DDI_CMD_BUILD_SHADER, DDI_ERR_FAILED);
    ASSERT_TRUE(Install(0, true));
    EXPECT_EQ(m_terrain->texturing.programState[0], 0u) << "quad programs dropped";
    EXPECT_EQ(m_terrain->texturing.programState[1], 0u) << "quad passes dropped";
    EXPECT_EQ(Material(0)->m_flags, 0u) << "the plain layered material";
    EXPECT_EQ(TextureCount(0), 3u) << "the plain material carries no light map";
    ASSERT_TRUE(Install(1, false));
    EXPECT_EQ(m_terrain->texturing.programState[2], 0u);
    EXPECT_EQ(TextureCount(1), 1u);
    uint32_t asked = RecCount(DDI_CMD_BUILD_SHADER);
    EXPECT_EQ(asked, 3u) << "quad programs, quad passes, standard programs";
    ASSERT_TRUE(Install(2, true));
    EXPECT_EQ(RecCount(DDI_CMD_BUILD_SHADER), asked) << "a refused family is not asked again";
    // The scripted refusal must not reach the tests that follow.
    RecClearAnswers();
}

TEST_F(TrnTexInstall, DisplayModesChooseOverlayBlackAndPrecompiledMaterials) {
    Start(CAPS_FIXED);
    HandleRec* overlay = GrTextureCreateColor(0xFF00FF00);
    TerrainSetOverlayTexture(m_terrain, overlay);
    // The terrain has its own duplicate, so closing this one leaves the overlay usable.
    HandleClose(overlay);
    struct Case {
        uint32_t mode;
        bool quads;
        uint32_t textures;
    } cases[] = {
        {TERRAIN_DISPLAY_OVERLAY, false, 2},     {TERRAIN_DISPLAY_OVERLAY, true, 4},
        {TERRAIN_DISPLAY_NO_LIGHTMAP, false, 2}, {TERRAIN_DISPLAY_NO_LIGHTMAP, true, 4},
        {TERRAIN_DISPLAY_PRECOMPILED, false, 2}, {TERRAIN_DISPLAY_PRECOMPILED, true, 4},
        {TERRAIN_DISPLAY_SHINE_TEST, false, 1}, // nothing shines: the normal (plain) material
    };
    for (const Case& c : cases) {
        // Written straight into the field to skip the setter's flush and, further down, its range
        // check. The counts are the colour layers, one or three, plus a single overlay, black
        // texture or light map.
        m_terrain->texturing.displayMode = c.mode;
        ASSERT_TRUE(Install(0, c.quads)) << c.mode;
        EXPECT_EQ(TextureCount(0), c.textures) << "mode " << c.mode << (c.quads ? " quads" : "");
    }
    m_terrain->texturing.displayMode = TERRAIN_DISPLAY_OVERLAY;
    ASSERT_TRUE(Install(0, false));
    CIGrMaterial* material = Material(0);
    EXPECT_EQ(material->m_textures->m_textures[1],
              IGrTextureFromHandle(m_terrain->texturing.overlayTexture))
        << "the overlay over the ground";
    // The setter would reject 7, so this reaches the default case in ChooseMaterial.
    m_terrain->texturing.displayMode = 7;
    EXPECT_DEATH(Install(0, false), "No valid case for switch variable 'm_displayMode'");
}

// Each pair lies on either side of the least budget accepted. Level 0 costs 1300 but starts at
// 1000 and leaves 0; the others need their full cost, so 100 at level 2 leaves 10.
TEST_F(TrnTexInstall, InstallsCostByModeAndLevelAndWaitForBudget) {
    Start(CAPS_FIXED);
    EXPECT_FALSE(Install(0, true, 0, 499));
    EXPECT_TRUE(Install(0, true, 0, 500));
    EXPECT_EQ(m_budget, 0u);
    struct Case {
        uint32_t level;
        uint64_t tooLittle, enough, left;
    } cases[] = {{0, 999, 1000, 0}, {1, 899, 1000, 100}, {2, 89, 100, 10}, {3, 49, 50, 0}};
    for (const Case& c : cases) {
        EXPECT_FALSE(Install(0, false, c.level, c.tooLittle)) << "level " << c.level;
        // The refused install kept its buffers for another try; dropping them lets the next one
        // start from fresh ones.
        TerrainTexDropBuffers(m_terrain);
        ASSERT_TRUE(Install(0, false, c.level, c.enough)) << "level " << c.level;
        EXPECT_EQ(m_budget, c.left) << "level " << c.level;
    }
}

TEST_F(TrnTexInstall, EveryShaderDataVariantMakesAMaterialWithItsTextures) {
    Start(CAPS_DATA);
    // Indexed by the TrnShaderData value. Quads with shine make 3 + 1 + 1 + 1 = 6, and without the
    // shine texture 5.
    const uint32_t textures[] = {4, 2, 6, 4, 5, 3}; // colour layers, light map, shine, cube
    HandleRec* white = GrTextureCreateColor(0xFFFFFFFF);
    // Six handles cover the largest count, and one white texture can stand in every place because
    // only the counts are compared.
    std::vector<HandleRec*> list(6, white);
    for (uint32_t which = 0; which < uint32_t(TrnShaderData::Count); ++which)
        for (uint32_t variant = 0; variant < TRN_SHADER_VARIANTS; ++variant) {
            uint32_t bytes = 0;
            const uint8_t* data = TrnShaderDataGet(TrnShaderData(which), variant, &bytes);
            HandleRec* material = GrMaterialCreateFromShaderData(bytes, data, textures[which],
                                                                 list.data(), 0, nullptr, 0);
            ASSERT_NE(material, nullptr) << "data " << which << " variant " << variant;
            EXPECT_EQ(IGrMaterialFromHandle(material)->m_textures->m_textures.Count(),
                      textures[which]);
            HandleClose(material);
        }
    HandleClose(white);
    uint32_t bytes0 = 0, bytes1 = 0;
    const uint8_t* first = TrnShaderDataGet(TrnShaderData::QuadNormal, 0, &bytes0);
    const uint8_t* second = TrnShaderDataGet(TrnShaderData::QuadNormal, 1, &bytes1);
    EXPECT_FALSE(bytes0 == bytes1 && std::equal(first, first + bytes0, second))
        << "the second variant has a look of its own";
}

TEST_F(TrnTexInstall, ShiningChunksReflectTheMapsCubeWhenTheDeviceCan) {
    Start(CAPS_PROGRAMS);
    ASSERT_TRUE(MapCreate(u"no such map", nullptr, 0)); // the default map: a grey cube
    // The huge height passes the test in Shines for any chunk, and the strength of 0.5 keeps the
    // shine switched on.
    const float shine[4] = {1, 1e9f, 2, 0.5f};          // every chunk is low enough to shine
    TerrainTexSetShine(m_terrain, shine, nullptr);
    ASSERT_TRUE(Install(0, false));
    EXPECT_EQ(Material(0)->m_flags, 0x1000400u);
    EXPECT_EQ(TextureCount(0), 3u) << "blended, light map, then the cube";
    // Quality 3 is where the shine texture joins in: 1 colour layer, the light map, 3 times shine
    // and the cube make 6.
    TerrainTexSetQuality(m_terrain, 3);
    ASSERT_TRUE(Install(1, false));
    EXPECT_EQ(TextureCount(1), 6u) << "then shine three times and the cube";
    EXPECT_NE(m_terrain->texturing.shinyTexture, nullptr) << "a flat shine made on first use";
    m_terrain->texturing.displayMode = TERRAIN_DISPLAY_SHINE_TEST;
    ASSERT_TRUE(Install(2, false));
    EXPECT_EQ(Material(2)->m_textures->m_textures[1],
              IGrTextureFromHandle(m_terrain->texturing.blackTexture))
        << "shine test: a shining chunk shows without its light map";
    m_terrain->texturing.displayMode = TERRAIN_DISPLAY_NORMAL;
    // Only the strength differs from before, so the drop to 2 textures comes from the strength
    // alone.
    const float dull[4] = {1, 1e9f, 2, 0};
    TerrainTexSetShine(m_terrain, dull, nullptr);
    ASSERT_TRUE(Install(3, false));
    EXPECT_EQ(TextureCount(3), 2u) << "strength 0: nothing shines";
    // The layer flags are shared by all terrains, so the quality is put back to keep later tests
    // unaffected.
    TerrainTexSetQuality(m_terrain, 0);
    MapDestroyCurrent();
}
