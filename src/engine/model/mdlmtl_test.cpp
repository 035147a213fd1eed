/*
 * Checks how material sets are built, shared, rebuilt and freed, by making small generated models
 * and reading the graphics objects behind the resulting handles. One fixture writes a model and an
 * effects file to disk, creates instances through the model API and looks at their opaque and
 * translucent sets. The other builds a geometry by hand and calls the translation directly, to
 * reach the binary materials and their effect entries. Both depend on process-wide state (effect
 * tables, built-ins, material mode, the ArtRoot variable), so set-up and tear-down have to mirror
 * each other. A fixture-free test covers the recolouring of mip levels on plain byte arrays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grprogram.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdltestmodel.h"
#include "mdlgen.h"
#include "omat.h"

namespace {

// The ids are effect bytes, and the tests rely on their order: 40 sorts before 5. 77 must stay out
// of Effects(), because its absence is tested, and it shows up in the log as 0x4d.
constexpr uint32_t GLOWING = 5, TINTED = 40, MISSING_EFFECT = 77;
// Markers in the word list of a pass material: NONE fills an unused word and PASS_END closes the
// stages.
constexpr uint32_t NONE = 0xFFFFFFFF, PASS_END = 0x7FFFFFFF;

// Gives the object behind the handle. Tests compare these objects rather than the handles, because
// what matters is which material is drawn with.
CIGrMaterial* Material(HandleRec* material) {
    return IGrMaterialFromHandle(material);
}

// Layers of a layered material: op, texture flags per layer.
std::vector<uint32_t> LayerOps(HandleRec* material) {
    // m_a holds one op per layer, so the size of the result is also the layer count, which is what
    // most callers use. Pass materials are read through m_b instead.
    const CIGrShaderData* d = Material(material)->m_shader->m_data;
    return std::vector<uint32_t>(d->m_a.Ptr(), d->m_a.Ptr() + d->m_a.Count());
}

std::vector<uint32_t> LayerFlags(HandleRec* material) {
    const CIGrShaderData* d = Material(material)->m_shader->m_data;
    return std::vector<uint32_t>(d->m_d.Ptr(), d->m_d.Ptr() + d->m_d.Count());
}

// The layer goes straight in as an index, so ask only for layers the material is known to have.
CIGrTexture* TextureAt(HandleRec* material, uint32_t layer) {
    return Material(material)->m_textures->m_textures[layer];
}

// Effects: GLOWING adds two layers and asks for the colour and the projection; TINTED adds
// three colour layers.
MdlgenEffects Effects() {
    MdlgenEffects e;
    e.colours = {0xFF00FF00, 0xFFFF0000};
    // Flags 0x3 are MDL_EFFECT_FLAG_COLOUR and MDL_EFFECT_FLAG_PROJECTION together; a set with
    // this effect reports MODEL_MTL_RESULT_COLOUR and MODEL_MTL_RESULT_PROJECTION for them.
    e.effects.push_back({GLOWING, 0x3, {{1, 0, 0, 0x1 | 0x4, 0}, {1, 0, 1, 0x1 | 0x4, 0}}, {}});
    // Three layers are chosen so that a material with 15 of its own goes over the limit of 16 part
    // of the way through the effect.
    e.effects.push_back(
        {TINTED,
         0x0,
         {{1, 0, 1, 0x1 | 0x4, 0}, {1, 0, 1, 0x1 | 0x4, 0}, {1, 0, 0, 0x1 | 0x4, 0}},
         {}});
    return e;
}

// Fixture for models made through the model API. It owns the models and textures its helpers hand
// out, so a test closes a model itself only when the closing is part of what it checks.
class ModelMaterialTest : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_log = LogQueueOpen(0);
        const char* dir = std::getenv("HV_TEST_DIR");
        const std::string path = std::string(dir ? dir : "/tmp") + "/mdlmtl_effects.bin";
        const std::vector<uint8_t> bytes = MdlgenEffectsFile(Effects());
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before ModelEffectsLoad opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Widens byte by byte, which gives the right path only while the test directory's name is
        // plain ASCII.
        const std::u16string wide(path.begin(), path.end());
        // A loose model file draws from the path's table.
        ASSERT_TRUE(ModelEffectsLoad(0, wide.c_str()));
    }
    // Models go first, newest to oldest, then the textures that were passed to them. The cache and
    // material modes outlive a test, so they are put back before the shutdown. The counts are read
    // after it, since a kept cache may hold unused sets until then.
    void TearDown() override {
        for (auto it = m_models.rbegin(); it != m_models.rend(); ++it)
            ModelClose(*it);
        for (HandleRec* texture : m_textures)
            HandleClose(texture);
        ModelSetKeepCache(false);
        ModelSetMaterialMode(false);
        ModelShutdown();
        EXPECT_EQ(ModelMaterialSetCount(), 0u) << "material sets alive after shutdown";
        EXPECT_EQ(ModelRecordCount(), 0u);
        LogQueueClose(m_log);
        GrRecorded::TearDown();
    }
    // The name picks the file, so two calls with the same name and model give two instances of one
    // geometry, which is how the sharing tests get theirs. A blit array, when given, needs an
    // entry for each slot, null for an empty one.
    HModel Create(const std::string& name, const MdlgenModel& model,
                  const HGrTexture* blit = nullptr) {
        const float origin[3] = {0, 0, 0};
        HModel handle =
            ModelCreate(MdlTestWriteModel("mdlmtl_" + name, model).c_str(), origin, 0, blit);
        m_models.push_back(handle);
        return handle;
    }
    void Close(HModel model) {
        // The handle leaves the list before it is closed, so that TearDown does not close it
        // again. It must come from Create and still be open: erasing at end() is undefined.
        m_models.erase(std::find(m_models.begin(), m_models.end(), model));
        ModelClose(model);
    }
    // The handle is borrowed from the set bound at the moment. Adding or removing an effect can
    // bind another set, so tests call this again after each change instead of keeping the result.
    HandleRec* Opaque(HModel model, uint32_t material = 0) {
        return ModelMaterialSetMaterial(ModelFromHandle(model)->m_iOpaqueMtls, material);
    }
    HandleRec* Translucent(HModel model, uint32_t material = 0) {
        return ModelMaterialSetMaterial(ModelFromHandle(model)->m_mtlTranslucent, material);
    }
    HGrTexture Texture(uint32_t colour) {
        m_textures.push_back(GrTextureCreateColor(colour));
        return m_textures.back();
    }
    // Draining empties the queue, so a call whose result is ignored serves to drop earlier lines
    // before the step under test.
    std::vector<std::string> Log() { return LogTestDrain(m_log); }

    LogQueue* m_log = nullptr;
    std::vector<HModel> m_models;
    std::vector<HandleRec*> m_textures;
};

// The default slot 6 is above 5 and so names no slot: the layer draws with its file texture.
MdlgenLayer Layer(uint8_t texture, uint16_t flags = 0x1 | 0x4, int8_t slot = 6) {
    MdlgenLayer l;
    l.textureIndex = texture;
    l.textureFlags = flags;
    l.slot = slot;
    return l;
}

} // namespace

TEST_F(ModelMaterialTest, InstancesShareSetsThatWaitTenSecondsUnused) {
    // Unused sets are destroyed with their geometry. Keeping the cache lets the geometry outlive
    // its last instance, so that the sets' own 10 s wait can be seen.
    ModelSetKeepCache(true);
    const MdlgenModel model;
    HModel a = Create("shared", model), b = Create("shared", model);
    ModelMaterialSet* set = ModelFromHandle(a)->m_iOpaqueMtls;
    EXPECT_EQ(ModelFromHandle(b)->m_iOpaqueMtls, set) << "one opaque set for one combination";
    EXPECT_NE(ModelFromHandle(a)->m_mtlTranslucent, set);
    // Two instances need two sets in all, one opaque and one translucent, each used by both.
    EXPECT_EQ(ModelMaterialSetCount(), 2u);
    EXPECT_EQ(ModelMaterialSetResultFlags(ModelFromHandle(a)->m_mtlTranslucent),
              MODEL_MTL_RESULT_TRANSLUCENT);
    Close(a);
    Close(b);
    ModelAdvanceTime(9.99f);
    HModel again = Create("shared", model);
    EXPECT_EQ(ModelFromHandle(again)->m_iOpaqueMtls, set) << "a set reused within 10 s";
    Close(again);
    // The wait starts again at the second release: 19.98 s have passed since the first one and
    // both sets are still there. The next 0.02 s brings the unused time to 10.01 s, over the
    // limit.
    ModelAdvanceTime(9.99f);
    EXPECT_EQ(ModelMaterialSetCount(), 2u);
    ModelAdvanceTime(0.02f);
    EXPECT_EQ(ModelMaterialSetCount(), 0u) << "sets unused for 10 s are freed";
}

TEST_F(ModelMaterialTest, ClockOverflowAndModeChangesFreeUnusedSets) {
    ModelSetKeepCache(true);
    ModelMaterialSetsResetClockForTest();
    // The clock is moved before any set exists, so the sets made next carry a time just under
    // 0x7FFFFFFF.
    ModelMaterialSetsExpire(0x7FFFFFF0); // the cache clock near its top
    Close(Create("overflow", MdlgenModel{}));
    EXPECT_EQ(ModelMaterialSetCount(), 2u);
    ModelSetMaterialMode(false);
    EXPECT_EQ(ModelMaterialSetCount(), 2u) << "the current mode again frees nothing";
    // 0x7FFFFFF0 + 0x20 = 0x80000010, which is negative as a signed number. The step is only 32
    // ticks against the 1000000 of the normal wait, so the sets can go only through the overflow
    // rule.
    ModelMaterialSetsExpire(0x20); // past the signed top: every unused set goes at once
    EXPECT_EQ(ModelMaterialSetCount(), 0u);
    Close(Create("overflow", MdlgenModel{}));
    ModelSetMaterialMode(true);
    EXPECT_EQ(ModelMaterialSetCount(), 0u) << "a mode change frees the unused sets";
}

TEST_F(ModelMaterialTest, EffectBytesStayDescendingAndRebuildOnlyOnChange) {
    HModel model = Create("effects", MdlgenModel{});
    ModelInstance* instance = ModelFromHandle(model);
    // Added as 40, 5, 60, 20 and kept as 60, 40, 20, 5. Ids without a record in the effects file,
    // such as 60 and 20, still take a byte; only the translation looks the record up.
    for (uint32_t id : {TINTED, GLOWING, 60u, 20u})
        ModelAddEffect(model, id);
    EXPECT_EQ(std::vector<uint8_t>(instance->m_effects, instance->m_effects + 4),
              (std::vector<uint8_t>{60, 40, 20, 5}));
    ModelMaterialSet* set = instance->m_iOpaqueMtls;
    // With four bytes in use, an id below the smallest has no place: 3 is under 5 and is dropped.
    ModelAddEffect(model, 3);     // smaller than all four
    ModelAddEffect(model, 20);    // present
    ModelRemoveEffect(model, 99); // absent
    EXPECT_EQ(instance->m_iOpaqueMtls, set) << "no change, no rebuild";
    // 30 lies between 40 and 20, so it goes in third and pushes 5 out at the end.
    ModelAddEffect(model, 30); // drops the smallest
    EXPECT_EQ(std::vector<uint8_t>(instance->m_effects, instance->m_effects + 4),
              (std::vector<uint8_t>{60, 40, 30, 20}));
    // The bytes behind the removed one move up and a 0 fills the end, so 0 marks a free place and
    // cannot be an effect id.
    ModelRemoveEffect(model, 40);
    EXPECT_EQ(std::vector<uint8_t>(instance->m_effects, instance->m_effects + 4),
              (std::vector<uint8_t>{60, 30, 20, 0}));
}

TEST_F(ModelMaterialTest, EffectLayersResultFlagsAndTheFallback) {
    HModel model = Create("glow", MdlgenModel{});
    ModelInstance* instance = ModelFromHandle(model);
    ModelAddEffect(model, GLOWING);
    EXPECT_EQ(LayerOps(Opaque(model)).size(), 3u) << "the effect's two layers follow the file's";
    // The translucent bit is masked out because the instance's translucent set adds it to the same
    // flags, whatever the effects are.
    EXPECT_EQ(instance->m_flags & MODEL_MTL_RESULT_MASK & ~MODEL_MTL_RESULT_TRANSLUCENT,
              MODEL_MTL_RESULT_COLOUR | MODEL_MTL_RESULT_PROJECTION);
    // Layer 0 is the file's own, so layer 1 is the first the effect adds. It draws with a texture
    // made from the table's first colour.
    EXPECT_EQ(TextureAt(Opaque(model), 1),
              IGrTextureFromHandle(ModelEffectsTable(2).colourTextures[0]));
    // Replacing the set clears the old set's result flags first.
    ModelRemoveEffect(model, GLOWING);
    EXPECT_EQ(instance->m_flags & (MODEL_MTL_RESULT_COLOUR | MODEL_MTL_RESULT_PROJECTION), 0u);
    EXPECT_EQ(LayerOps(Opaque(model)).size(), 1u);
    Log();
    ModelAddEffect(model, MISSING_EFFECT);
    EXPECT_EQ(Material(Opaque(model)),
              Material(ModelMtlBuiltinMaterial(MdlBuiltinMaterial::Fallback)));
    const std::vector<std::string> log = Log();
    // The line is searched for rather than compared with the whole log, which may hold lines from
    // other systems.
    EXPECT_NE(std::find(log.begin(), log.end(), "no effect found for 0x4d"), log.end());
}

TEST_F(ModelMaterialTest, SortElevenTakesNoEffectLayersAndSixteenLayersAreTheMost) {
    MdlgenModel model;
    model.materials[0].kind = 8; // sort order 11
    MdlgenMaterial wide;
    for (int i = 0; i < 15; ++i)
        wide.layers.push_back(Layer(0));
    model.materials.push_back(wide);
    // The second box draws with material 1, so the wide material is used by a submodel as well.
    model.boxes.push_back({{2, 2, 2}, {3, 3, 3}, 1, 0});
    HModel h = Create("layers", model);
    ModelAddEffect(h, TINTED);
    EXPECT_EQ(LayerOps(Opaque(h, 0)).size(), 1u) << "sort 11 keeps its own layers";
    // 15 + 3 would be 18, but a material holds at most MDLEXP_MAX_MTL_SHADERS (16) layers, so the
    // last two effect layers are left out.
    EXPECT_EQ(LayerOps(Opaque(h, 1)).size(), 16u) << "15 file layers and one of the effect's 3";
}

TEST_F(ModelMaterialTest, TheMissingTextureBeatsABlitSlot) {
    MdlgenModel model;
    // Both materials name slot 2 and the slot is filled, so the one difference is that the first
    // has no usable texture name. That decides before the slot is looked at.
    model.materials[0].slot = 2;
    model.materials[0].textureIndex = 1;                // the texture count: no such name
    model.materials[0].textureFlags = 0x10 | 0x1 | 0x4; // names no file
    MdlgenMaterial slotted;
    slotted.slot = 2;
    model.materials.push_back(slotted);
    model.boxes.push_back({{2, 2, 2}, {3, 3, 3}, 1, 0});
    HGrTexture blit[6] = {};
    blit[2] = Texture(0xFF0000FF);
    HModel h = Create("missing", model, blit);
    EXPECT_EQ(TextureAt(Opaque(h, 0), 0),
              IGrTextureFromHandle(ModelMtlBuiltinTexture(MdlBuiltinTexture::Missing)));
    EXPECT_EQ(TextureAt(Opaque(h, 1), 0), IGrTextureFromHandle(blit[2]));
}

TEST_F(ModelMaterialTest, MaterialModeOneTradesTheFlagPair) {
    MdlgenModel model;
    model.materials[0].textureFlags = 0x2 | 0x8; // converted 0x22
    HModel plain = Create("pair", model);
    // The mask 0x26 keeps the bits 0x2, 0x4 and 0x20. Mode 0 leaves 0x22; mode 1 drops 0x2, sets
    // 0x4 and leaves 0x20 alone, which gives 0x24.
    EXPECT_EQ(LayerFlags(Opaque(plain))[0] & 0x26, 0x22u);
    // A mode change frees only unused sets. Closing the first model keeps a set built in the old
    // mode from being shared with the second.
    Close(plain);
    ModelSetMaterialMode(true);
    HModel traded = Create("pair", model);
    EXPECT_EQ(LayerFlags(Opaque(traded))[0] & 0x26, 0x24u);
}

TEST_F(ModelMaterialTest, TextureModesFlatAndShadedByComponentCount) {
    MdlgenModel model;
    // Six boxes on top of the model's own one give the seven components that the colour below
    // depends on.
    for (int i = 0; i < 6; ++i)
        model.boxes.push_back({{float(i), 0, 0}, {float(i) + 1, 1, 1}, 0, 0});
    HModel h = Create("modes", model);
    EXPECT_FALSE(ModelSetTextureMode(h, 3));
    ASSERT_TRUE(ModelSetTextureMode(h, 2));
    EXPECT_EQ(Material(Opaque(h)), Material(ModelMtlBuiltinMaterial(MdlBuiltinMaterial::Flat)));
    EXPECT_TRUE(ModelFromHandle(h)->m_flags & MODEL_FLAG_FORCED_OPAQUE);
    // Seven components: green towards yellow.
    CIGrModel* gr = IGrModelFromHandle(ModelFromHandle(h)->m_grModel);
    // Red 0x66 is 102, or 40% of 255, with green full and blue 0.
    EXPECT_EQ(gr->m_submodel[0].m_color, 0xFF66FF00u);
    ASSERT_TRUE(ModelSetTextureMode(h, 0));
    EXPECT_EQ(LayerOps(Opaque(h)).size(), 1u);
}

TEST_F(ModelMaterialTest, TranslucentPassIsWrittenAsStageWords) {
    MdlgenModel model;
    model.blendBytes = true; // file blend 1: operation 0
    HModel h = Create("translucent", model);
    const CIGrShaderData* d = Material(Translucent(h))->m_shader->m_data;
    ASSERT_EQ(d->m_kind, GR_SHADER_DATA_PASSES);
    // One stage over layer 0 (op 0: word A 0x221, B 0, C 13, flags 0x9 & 0xFFFBFF84), then
    // the pass end with blend 7.
    const std::vector<uint32_t> words(d->m_b.Ptr(), d->m_b.Ptr() + d->m_b.Count());
    // The words come in two groups of nine: the stage, then the pass end. The stage's fourth word
    // is its masked flags: 0x9 has bits 0 and 3, 0x84 has bits 2 and 7, so nothing is left and the
    // word is 0.
    EXPECT_EQ(words, (std::vector<uint32_t>{0x221, 0, 13, 0, 0, 0, NONE, NONE, NONE, PASS_END, 7,
                                            GR_TEXOPS, 0, NONE, PASS_END, PASS_END, NONE, NONE}));
    EXPECT_EQ(Material(Translucent(h))->m_sortOrder, MODEL_SORT_NO_EFFECTS);
}

TEST_F(ModelMaterialTest, ShaderMaterialsTakeTheFixedPasses) {
    MdlgenModel model;
    model.materials[0].pixelShader = 1;
    model.materials[0].layers = {Layer(0), Layer(0)};
    // Has to come before Create, because the translation asks for the device's capability bits
    // while the set is being built.
    GrDeviceSetMode(m_device, 1); // the profile's capabilities: shaders
    HModel h = Create("shader", model);
    const CIGrShaderData* d = Material(Opaque(h))->m_shader->m_data;
    ASSERT_EQ(d->m_kind, GR_SHADER_DATA_PASSES);
    const std::vector<uint32_t> words(d->m_b.Ptr(), d->m_b.Ptr() + 9);
    // The fourth word stays 0x9 here, where the translucent pass masks it to 0.
    EXPECT_EQ(words, (std::vector<uint32_t>{0x603, 14, 14, 0x9, 0, 0, NONE, NONE, NONE}))
        << "two layers: one stage over layer 1";
}

TEST_F(ModelMaterialTest, ReadinessIsForcedWhileARequestIsOpen) {
    HModel h = Create("ready", MdlgenModel{});
    // Each true opens a request and must be matched by a false, or the depth stays above 0 and
    // materials count as ready in whatever runs next.
    ModelForceMaterialsReady(true);
    EXPECT_TRUE(ModelMaterialsReady(h));
    EXPECT_EQ(ModelGetPreloadDepth(), 1u);
    ModelForceMaterialsReady(false);
    EXPECT_EQ(ModelGetPreloadDepth(), 0u);
}

// Joined to the model's directory, the name would climb out of it, so ModelResolveName gives an
// empty name. The model is still created and its layer takes the missing-texture built-in.
TEST_F(ModelMaterialTest, TexturesOutsideTheModelFolderAreRefused) {
    MdlgenModel model;
    model.textures = {u"..\\secret.dds"};
    HModel h = Create("escape", model);
    EXPECT_EQ(TextureAt(Opaque(h), 0),
              IGrTextureFromHandle(ModelMtlBuiltinTexture(MdlBuiltinTexture::Missing)));
}

TEST(ModelMipView, LevelsBelowTheTopAreRecolouredKeepingTheDxt1Mode) {
    // 8 x 8 DXT1: level 0 of four blocks, level 1 of one; the level-1 block has its endpoints
    // in three-colour order (first not greater).
    std::vector<uint8_t> level0(32, 0x11), level1 = {0x00, 0x10, 0x00, 0x20, 1, 2, 3, 4};
    // Endpoints are little-endian 5:6:5 words. The block starts with 0x1000 and 0x2000 and ends
    // with 0xF000 and 0xF800, two reds still in rising order. DXT1 takes its three-colour mode
    // from that order, so swapping them would change what the index bytes 1 to 4 mean.
    uint8_t* levels[2] = {level0.data(), level1.data()};
    ModelMipViewRecolour(levels, 2, GR_FORMAT_DXT1, 8, 8);
    EXPECT_EQ(level0, std::vector<uint8_t>(32, 0x11));
    EXPECT_EQ(level1, (std::vector<uint8_t>{0x00, 0xF0, 0x00, 0xF8, 1, 2, 3, 4}));
    // DXT5 puts the greater endpoint first, in the colour half; a 4 x 4 image has nothing below.
    std::vector<uint8_t> dxt5(16, 0), small(16, 0);
    // Level 0 of an 8 x 8 DXT5 image would take 64 bytes; 16 are enough here because that level is
    // not rewritten. In the levels below, the colour half of a 16-byte block begins at byte 8,
    // hence the checks on bytes 8 and 9.
    uint8_t* five[3] = {small.data(), dxt5.data(), dxt5.data()};
    ModelMipViewRecolour(five, 3, GR_FORMAT_DXT5, 8, 8);
    EXPECT_EQ(dxt5[8], 0x00);
    EXPECT_EQ(dxt5[9], 0xF8);
    uint8_t* tiny[1] = {small.data()};
    ModelMipViewRecolour(tiny, 1, GR_FORMAT_DXT1, 4, 4);
    // The same array was level 0 in both calls, so this check covers the DXT5 call too.
    EXPECT_EQ(small, std::vector<uint8_t>(16, 0));
}

TEST_F(ModelMaterialTest, AModelWaitingForItsMaterialsFadesInOnceReady) {
    MdlgenModel model;
    char16_t absent[FILE_ID_PATH_CHARS];
    FileIdToPath(0x1234, absent); // an archive file not there yet: its texture waits
    model.textures = {absent};
    HModel h = Create("fade", model);
    ModelInstance* instance = ModelFromHandle(h);
    TArray<HandleRec*> list;
    ModelDraw(h, 0, &list, 0);
    EXPECT_EQ(list.Count(), 0u) << "not shown before its materials are ready";
    EXPECT_TRUE(instance->m_flags2 & MODEL_FLAG2_FADING);
    // A second passes while the model is still waiting. The first step below then starts at
    // opacity 0, so the fade runs from the first draw that finds the materials ready, not from
    // creation.
    ModelAdvanceTime(1.0f);
    // The file never arrives, so readiness is forced to let the fade begin. The call is paired
    // with the one at the end of the test.
    ModelForceMaterialsReady(true);
    struct Step {
        float advance;
        uint32_t applied;
    } steps[] = {{0, 0}, {0.2f, 127}, {0.2f, 255}};
    // Opacity follows the time since the fade began over 0.4 s: 0.2 / 0.4 * 255 = 127.5, cut to
    // 127, and 255 at 0.4 s.
    for (const Step& step : steps) {
        ModelAdvanceTime(step.advance);
        const float origin[3] = {0, 0, 0};
        ModelSetPositionOnly(h, origin);
        ModelDraw(h, step.advance, &list, 0);
        EXPECT_EQ(instance->m_appliedOpacity, step.applied) << "after " << step.advance << " s";
    }
    EXPECT_FALSE(instance->m_flags2 & MODEL_FLAG2_FADING) << "the fade ends after 0.4 s";
    ModelForceMaterialsReady(false);
}

TEST_F(ModelMaterialTest, InstancesGetTheirOwnHandlesOfTheFileSlotTexture) {
    MdlgenModel model;
    model.materials[0].slot = 2;
    HModel a = Create("slots", model), b = Create("slots", model);
    HandleRec* first = ModelFromHandle(a)->m_blitTex[2];
    HandleRec* second = ModelFromHandle(b)->m_blitTex[2];
    ASSERT_TRUE(first && second) << "the empty slot takes the file's slot texture";
    EXPECT_NE(first, second);
    EXPECT_NE(IGrTextureFromHandle(first), IGrTextureFromHandle(second))
        << "a modifiable texture gives each instance its own";
    // The set draws with the instance's own texture. As blit textures are part of what a set is
    // shared by, instances with a file slot texture do not share their opaque sets.
    EXPECT_EQ(TextureAt(Opaque(a), 0), IGrTextureFromHandle(first));
    ModelApplyBlitTexture(a, 2); // the file's pixels into the instance's own copy
    ModelApplyBlitTexture(a, 3); // an empty slot: nothing
    EXPECT_EQ(ModelGetFadeTime(a), 0.0f);
}

TEST_F(ModelMaterialTest, ImpostorDistancesAreKeptSquaredWithTheirSign) {
    MdlgenModel model;
    model.skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTORS;
    for (int i = 0; i < 9; ++i) // enough triangles not to count as simple
        model.boxes.push_back({{float(i), 0, 0}, {float(i) + 1, 1, 1}, 0, 0});
    HModel h = Create("impostor", model);
    ModelInstance* instance = ModelFromHandle(h);
    ASSERT_TRUE(instance->m_skel->m_skel.m_flags & MODEL_SKELETON_FLAG_IMPOSTORS);
    const float fallback = instance->m_skel->m_skel.m_impostorDistance;
    ModelSetImpostorDistance(h, 0);
    EXPECT_FLOAT_EQ(instance->m_impostorDistSq, fallback * fallback) << "0: the skeleton's default";
    // The sign is kept apart from the square: -3 becomes -(3 * 3) = -9, so a negative distance
    // stays recognisable after squaring.
    ModelSetImpostorDistance(h, -3);
    EXPECT_FLOAT_EQ(instance->m_impostorDistSq, -9);
    // Cleared so that the flag found below can only come from the call that follows.
    instance->m_flags &= ~MODEL_FLAG_DIRTY;
    ModelSetImpostorDistance(h, INFINITY);
    EXPECT_TRUE(std::isinf(instance->m_impostorDistSq));
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY);
    // The default model lacks the skeleton's impostor flag, so the call is ignored and the
    // distance keeps its initial infinity.
    HModel plain = Create("noimpostor", MdlgenModel{});
    ModelSetImpostorDistance(plain, 5);
    EXPECT_TRUE(std::isinf(ModelFromHandle(plain)->m_impostorDistSq)) << "not allowed: unchanged";
}

namespace {

// Effect ids of PathEffects, each for one kind of entry. REPLACED and EMPTY_ENTRY also appear in
// the expected log lines, as 0x5 and 0x6.
constexpr uint32_t REPLACED = 5, EMPTY_ENTRY = 6, BAD_KIND = 7, ANIMATED = 8;

// A loose geometry under the art root with one binary material of two textures and two
// constants, translated by hand against an effects file of the path table.
class ModelBinaryMaterialTest : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_log = LogQueueOpen(0);
        const char* dir = std::getenv("HV_TEST_DIR");
        m_root = std::string(dir ? dir : "/tmp") + "/mdlmtl_art";
        std::filesystem::create_directories(m_root + "/models");
        std::filesystem::create_directories(m_root + "/fx");
        Write("/fx/shine.omat", OmatWrite(OmatExampleTwoLayers()));
        // Effect keys are paths below ArtRoot. With it set, the model's folder and the material
        // name give the key models/hero.omat.
        setenv("ArtRoot", m_root.c_str(), 1);
        // The fallback material and the missing texture are borrowed from the built-ins. No model
        // is created here that would bring them up, so the fixture makes them and frees them in
        // TearDown.
        if (!ModelMtlBuiltinsReady())
            ModelMtlBuiltinsInit();
        const std::string model = m_root + "/models/hero.mdl";
        m_geometry = new ModelGeometryFile(std::u16string(model.begin(), model.end()).c_str());
        ModelGeometryFile& g = *m_geometry;
        g.m_geo.m_flags = MODEL_GEOMETRY_FLAG_LOOSE_FILE;
        g.m_texNames = {u"a.dds", u"b.dds"};
        g.m_baseTexs = {GrTextureCreateColor(0xFF112233), GrTextureCreateColor(0xFF445566)};
        g.m_materialNames = {u"Hero.omat"}; // its own file does not exist
        g.m_geo.m_binaryMaterials.push_back({0, 0, 0, 0, 0, 0, 2, 2, 0});
        g.m_geo.m_binaryTextures.resize(2);
        g.m_geo.m_binaryTextures[0].fileIndex = 0;
        g.m_geo.m_binaryTextures[1].fileIndex = 1;
        // Holds the two constants, 5 and 9, eight entries apart at 4 and 12.
        g.m_geo.m_data.assign(16, 0);
        g.m_geo.m_data[4] = 5;
        g.m_geo.m_data[12] = 9;
    }
    // Translated materials are not closed here: a test that calls Translate ends with
    // CloseMaterials, while the geometry and the effect tables are still alive.
    void TearDown() override {
        delete m_geometry;
        ModelEffectsClearAll();
        ModelMtlBuiltinsFree();
        unsetenv("ArtRoot");
        LogQueueClose(m_log);
        GrRecorded::TearDown();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(m_root + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void LoadEffects(const MdlgenEffects& e) {
        Write("/fx/effects.bin", MdlgenEffectsFile(e));
        const std::string path = m_root + "/fx/effects.bin";
        // A failed ASSERT in a helper returns from the helper alone, so the calling test would go
        // on without its effects.
        ASSERT_TRUE(ModelEffectsLoad(0, std::u16string(path.begin(), path.end()).c_str()));
    }
    // Keys by path; effect REPLACED names fx/shine.omat with an effect texture and the
    // material's second texture, one named and one animated constant.
    static MdlgenEffects PathEffects() {
        MdlgenEffects e;
        e.fileIds = false;
        // An effect's entries follow the order of these keys: the first belongs to hero.omat, the
        // second to Other.omat. REPLACED has one entry and so none for Other.omat, and EMPTY_ENTRY
        // has a nameless one for hero.omat.
        e.keyNames = {u"models/hero.omat", u"models/Other.omat"};
        e.texturePaths = {u"fx/missing.dds"};
        e.constantNames = {"unused", "fxTint"};
        e.constantValues = {{0, 0, 0, 0}, {0.25f, 0.5f, 0.75f, 1.0f}};
        MdlgenBinary shine("fx/shine.omat");
        // Kind 1 takes a texture of the effects file and kind 2 one of the material's own, with
        // the value as index. Here layer 0 gets texturePaths[0] and layer 1 the material's second
        // texture.
        shine.textureKinds = {1, 2};
        shine.textureValues = {0, 1};
        // The named constant joins name 1 and value 1, so it is fxTint with 0.25, 0.5, 0.75, 1.
        // The animated one points at the material's constant 1, the second.
        shine.constants = {{1, MDL_EFFECT_CONSTANT_NAMED, 1}, {0, MDL_EFFECT_CONSTANT_ANIMATED, 1}};
        MdlgenBinary bad = shine;
        bad.textureKinds = {1, 3};
        MdlgenBinary animated = shine;
        // The material has two constants, so index 1 is its last and 7 lies past the end. The same
        // entry serves two effects because they treat the bad index differently.
        animated.constants = {{0, MDL_EFFECT_CONSTANT_ANIMATED, 1},
                              {0, MDL_EFFECT_CONSTANT_ANIMATED, 7}};
        e.effects = {{MODEL_EFFECT_TRANSLUCENT, 0, {}, {animated}},
                     {REPLACED, 0, {}, {shine}},
                     {EMPTY_ENTRY, 0, {}, {MdlgenBinary(""), shine}},
                     {BAD_KIND, 0, {}, {bad}},
                     {ANIMATED, 0, {}, {animated}}};
        return e;
    }
    // The geometry has no layered materials, so index 0 is its first binary one. The handle is
    // kept for CloseMaterials, and the result flags are not looked at.
    HandleRec* Translate(int32_t word, std::optional<ModelEffectBinary>* entry = nullptr) {
        uint32_t flags = 0;
        HandleRec* material = ModelMtlTranslate(m_geometry, 0, word, nullptr, 0, 0, &flags, entry);
        m_materials.push_back(material);
        return material;
    }
    bool IsFallback(HandleRec* material) {
        return IGrMaterialFromHandle(material) ==
               IGrMaterialFromHandle(ModelMtlBuiltinMaterial(MdlBuiltinMaterial::Fallback));
    }
    // The log's lines without the back end's.
    std::vector<std::string> Log() {
        // Filtering lets the tests compare the whole list, which also proves that nothing more was
        // logged.
        std::vector<std::string> lines;
        for (const std::string& line : LogTestDrain(m_log))
            if (line.rfind("Model", 0) == 0 || line.find("effect") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    void CloseMaterials() {
        for (HandleRec* material : m_materials)
            HandleClose(material);
        m_materials.clear();
    }

    LogQueue* m_log = nullptr;
    std::string m_root;
    ModelGeometryFile* m_geometry = nullptr;
    std::vector<HandleRec*> m_materials;
};

} // namespace

TEST_F(ModelBinaryMaterialTest, AnEffectEntryReplacesTheMaterialFileAndItsTextures) {
    LoadEffects(PathEffects());
    EXPECT_EQ(IGrMaterialIsValid(Material(Translate(0))), 0u)
        << "the material's own file does not exist";
    std::optional<ModelEffectBinary> entry;
    HandleRec* material = Translate(REPLACED, &entry);
    ASSERT_FALSE(IsFallback(material));
    EXPECT_EQ(IGrMaterialIsValid(Material(material)), 1u) << "the replacement file loaded";
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "fx/shine.omat");
    const ModelEffectTable& table = ModelGeometryEffectTable(m_geometry);
    // The effects file names a texture that does not exist, so the table may hold null there; the
    // layer then has to show the missing-texture built-in.
    HandleRec* effectTexture =
        table.textures[0] ? table.textures[0] : ModelMtlBuiltinTexture(MdlBuiltinTexture::Missing);
    EXPECT_EQ(TextureAt(material, 0), IGrTextureFromHandle(effectTexture)) << "kind 1";
    EXPECT_EQ(TextureAt(material, 1), IGrTextureFromHandle(m_geometry->m_baseTexs[1]))
        << "kind 2: the material's second texture record";
    CloseMaterials();
    Log();

    // Every failed look-up gives the fallback and one line.
    struct Case {
        int32_t word;
        const char* materialName;
        bool artRoot;
        std::string line;
    } cases[] = {
        {77, "Hero.omat", true, "no effect found for 0x4d"},
        {REPLACED, "Other.omat", true,
         "binary material 'models/other.omat' lacks effect entry for 0x5"},
        {EMPTY_ENTRY, "hero.omat", true,
         "binary material 'models/hero.omat' lacks effect entry for 0x6"},
        {REPLACED, "hero.omat", false,
         "unable to create effect key for model " + m_root + "/models/hero.mdl"},
    };
    for (const Case& c : cases) {
        // The name changes from case to case, as the key is made from it at each translation. Keys
        // are lower-cased, so Other.omat is logged as models/other.omat.
        m_geometry->m_materialNames[0] =
            std::u16string(c.materialName, c.materialName + std::strlen(c.materialName));
        // Without the root the model's path cannot be made relative, so there is no key to look
        // up. The variable is set again at the end of every round for the next case.
        if (!c.artRoot)
            unsetenv("ArtRoot");
        std::optional<ModelEffectBinary> none;
        EXPECT_TRUE(IsFallback(Translate(c.word, &none))) << c.line;
        EXPECT_FALSE(none) << c.line;
        EXPECT_EQ(Log(), std::vector<std::string>{c.line});
        setenv("ArtRoot", m_root.c_str(), 1);
    }
    m_geometry->m_materialNames[0] = u"hero.omat";
    EXPECT_TRUE(IsFallback(Translate(BAD_KIND))) << "texture kind 3 is refused";
    EXPECT_EQ(Log().size(), 1u);
    CloseMaterials();
}

TEST_F(ModelBinaryMaterialTest, KeysByArchiveFileId) {
    MdlgenEffects e;
    e.keyIds = {500, 600};
    MdlgenBinary replacement("", 700);
    // The entries pair with the ids in order: 500 is replaced by file 700, while 600 gets a
    // default entry with file id 0.
    e.effects = {{REPLACED, 0, {}, {replacement, MdlgenBinary()}}};
    LoadEffects(e);
    char16_t id[FILE_ID_PATH_CHARS];
    FileIdToPath(500, id);
    m_geometry->m_materialNames[0] = id;
    std::optional<ModelEffectBinary> entry;
    // The archive holds no file 700 yet: the entry is found and its file waited for.
    const uint32_t pending = IGrMaterialFilesGetPending();
    HandleRec* material = Translate(REPLACED, &entry);
    EXPECT_FALSE(IsFallback(material));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->fileId, 700u);
    EXPECT_EQ(IGrMaterialFilesGetPending(), pending + 1);
    EXPECT_TRUE(Log().empty());

    FileIdToPath(600, id);
    m_geometry->m_materialNames[0] = id;
    EXPECT_TRUE(IsFallback(Translate(REPLACED)));
    EXPECT_EQ(Log(),
              std::vector<std::string>{"binary material 0x258 lacks effect entry for for 0x5"})
        << "file id 0 is no entry";
    // 555 is not among the keys at all, yet it ends like an empty entry: the fallback and the same
    // log line, with 0x22b for 555 where 600 gave 0x258.
    FileIdToPath(555, id);
    m_geometry->m_materialNames[0] = id;
    EXPECT_TRUE(IsFallback(Translate(REPLACED)));
    EXPECT_EQ(Log(),
              std::vector<std::string>{"binary material 0x22b lacks effect entry for for 0x5"});
    CloseMaterials();
}

// Compares the constants a set ends up with for each kind of entry. When an entry is used, its own
// list replaces the material's range 0 to 1 and keeps the entry's order.
TEST_F(ModelBinaryMaterialTest, SetsFollowTheEntrysConstants) {
    LoadEffects(PathEffects());
    m_geometry->m_materialNames[0] = u"hero.omat";
    struct Case {
        int32_t word;
        std::vector<uint32_t> constants;
        size_t named;
    } cases[] = {
        {0, {0, 1}, 0},                     // no entry: its own range
        {REPLACED, {1}, 1},                 // kind 4 of value 1: the material's second
        {ANIMATED, {1, 0}, 0},              // past the constants: 0
        {MODEL_EFFECT_TRANSLUCENT, {1}, 0}, // past the constants: left out
        {EMPTY_ENTRY, {0, 1}, 0},           // no entry
    };
    for (const Case& c : cases) {
        ModelMaterialSet* set = nullptr;
        uint32_t flags = 0;
        ModelMaterialSetGet(m_geometry, c.word, nullptr, 0, &set, &flags);
        uint32_t first, end;
        // The numbers are indices into the geometry's constants, not values, and first and end
        // mark the part that belongs to binary material 0. They are read before the set is
        // released.
        const std::vector<uint32_t>& all = ModelMaterialSetConstants(set, 0, &first, &end);
        EXPECT_EQ(std::vector<uint32_t>(all.begin() + first, all.begin() + end), c.constants)
            << c.word;
        const std::vector<ModelNamedConstant>* named = ModelMaterialSetNamedConstants(set, 0);
        ASSERT_TRUE(named);
        ASSERT_EQ(named->size(), c.named) << c.word;
        if (c.named) {
            EXPECT_EQ((*named)[0].name, "fxTint");
            EXPECT_EQ((*named)[0].value[2], 0.75f);
        }
        ModelMaterialSetRelease(m_geometry, set);
    }
    // Released sets would stay alive for their 10 s wait, so they are freed here, before TearDown
    // deletes the geometry they were made for.
    ModelMaterialSetsFreeUnused();
    Log();
}

// Follows a named constant all the way, from the effects file through the rebuilt set to the draw
// parameters of the submodel.
TEST_F(ModelMaterialTest, AnEffectSetsItsEntrysNamedConstantsOnTheSubmodels) {
    constexpr uint32_t SHINE = 9;
    const char* dir = std::getenv("HV_TEST_DIR");
    const std::string root = dir ? dir : "/tmp";
    setenv("ArtRoot", root.c_str(), 1);
    const std::vector<uint8_t> omat = OmatWrite(OmatExampleTwoLayers());
    std::ofstream(root + "/mdlmtl_shine.omat", std::ios::binary)
        .write(reinterpret_cast<const char*>(omat.data()), std::streamsize(omat.size()));
    MdlgenEffects e;
    e.fileIds = false;
    e.keyNames = {u"mdlmtl_own.omat"};
    e.constantNames = {"fxShine"};
    e.constantValues = {{0.25f, 0.5f, 0.75f, 1.0f}};
    MdlgenBinary shine("mdlmtl_shine.omat");
    // Both layers use the material's own textures, so the replacement changes only the material
    // file and the constant.
    shine.textureKinds = {2, 2};
    shine.textureValues = {0, 1};
    shine.constants = {{0, MDL_EFFECT_CONSTANT_NAMED, 0}};
    e.effects = {{SHINE, 0, {}, {shine}}};
    const std::string path = root + "/mdlmtl_binary_effects.bin";
    const std::vector<uint8_t> bytes = MdlgenEffectsFile(e);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Loaded before Create, with the key relative to the ArtRoot set above, so that the table is
    // in place when the effect is added.
    ASSERT_TRUE(ModelEffectsLoad(0, std::u16string(path.begin(), path.end()).c_str()));

    MdlgenModel model;
    model.materials.clear();
    MdlgenBinaryMaterial binary;
    binary.textures = {0, 0};
    binary.constants = {5, 9};
    model.binaryMaterials = {binary};
    model.materialFiles = {u"mdlmtl_own.omat"}; // not there: only the effect's file loads
    HModel h = Create("binary", model);
    // A missing material file does not stop the model from loading; its material is just not valid
    // until the effect supplies another file.
    ASSERT_TRUE(ModelFromHandle(h)->IsLoaded());
    EXPECT_EQ(IGrMaterialIsValid(Material(Opaque(h))), 0u);
    CIGrModel* gr = IGrModelFromHandle(ModelFromHandle(h)->m_grModel);
    EXPECT_EQ(gr->m_submodel[0].m_params.Count(), 0u);
    Log();

    ModelAddEffect(h, SHINE);
    EXPECT_EQ(IGrMaterialIsValid(Material(Opaque(h))), 1u) << "the effect's material file";
    EXPECT_TRUE(Log().empty());
    // gr was fetched before the effect was added. Rebuilding the set changes the submodels of the
    // same graphics model, so the pointer still holds.
    const TArray<GrDrawParam>& params = gr->m_submodel[0].m_params;
    ASSERT_EQ(params.Count(), 1u);
    EXPECT_EQ(params[0].constantId, GrMaterialConstantFind("fxShine"));
    // Parameters are stored as raw words, so the bits are read back as a float: the second
    // component of fxShine, 0.5.
    EXPECT_EQ(std::bit_cast<float>(params[0].value[1]), 0.5f);
    // The first fixture's TearDown does not touch ArtRoot, so the test removes what it set.
    unsetenv("ArtRoot");
}
