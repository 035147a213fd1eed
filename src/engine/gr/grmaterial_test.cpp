/*
 * Creates materials from layer lists, pass lists and programs, and checks the objects behind the
 * handles as well as the public answers. The fixture turns op lists into materials; the tests then
 * read shader flags, ranges and pooled pointers, or ask for a pass and compare its records word
 * for word. Several tests rely on pooling: equal inputs must give back the same object, which is
 * why they compare pointers and counts. The last tests cover ids after a texture clone, readiness,
 * the return of ids and the assertions that stop broken input.
 */
#include "engine/gr/grmaterial.h"

#include "base/file/fileapi.h"
#include "engine/gr/grmattest.h"
#include "engine/gr/grprogram.h"

namespace {

// Marks the closing record of a pass: it stands in word 0 and again in words 5 and 6. It is
// int64_t like the program ids p0, p1 and v0, which go into the same word lists.
constexpr int64_t END = 0x7FFFFFFF;

class GrMaterial : public GrMaterialTest {
protected:
    // Makes one texture per op and hands an empty list on as null, so the argument counts as not
    // given. A list that is given travels as a bare pointer without its length and must therefore
    // have one entry per op: three ops need three texFlags.
    HGrMaterial Layered(const std::vector<uint32_t>& ops, uint32_t flags = 0, uint32_t sort = 0,
                        const std::vector<uint32_t>& texFlags = {},
                        const std::vector<int32_t>& sets = {},
                        const std::vector<uint32_t>& transforms = {}) {
        std::vector<HGrTexture> textures;
        for (size_t i = 0; i < ops.size(); ++i)
            textures.push_back(Texture());
        return Keep(GrMaterialCreate(
            uint32_t(ops.size()), textures.data(), ops.data(),
            texFlags.empty() ? nullptr : texFlags.data(), sets.empty() ? nullptr : sets.data(),
            transforms.empty() ? nullptr : transforms.data(), flags, sort));
    }
    // The pointer is borrowed from the material and no reference is taken, so use it only while
    // the material's handle is open.
    static const CIGrMaterialShader* Shader(HGrMaterial material) {
        return Ptr(material)->m_shader;
    }
    static uint32_t ShaderFlags(HGrMaterial material) { return Shader(material)->m_flags; }
};

// Op 0 replaces what lies below it, so the last op 0 decides where the kept layers start. In {3,
// 0, 13} it is layer 1, which leaves 2 layers; in {3, 13, 0} it is layer 2, which leaves 1.
// Without an op 0, as in {7}, the list stays whole.
TEST_F(GrMaterial, LayersBelowTheLastReplacingLayerAreDropped) {
    const struct {
        std::vector<uint32_t> ops;
        uint32_t kept;
    } cases[] = {{{3, 0, 13}, 2}, {{0, 3, 13}, 3}, {{7}, 1}, {{0, 0}, 1}, {{3, 13, 0}, 1}};
    for (const auto& c : cases) {
        std::vector<HGrTexture> textures;
        for (size_t i = 0; i < c.ops.size(); ++i)
            textures.push_back(Texture());
        const HGrMaterial material =
            Keep(GrMaterialCreate(uint32_t(c.ops.size()), textures.data(), c.ops.data(), nullptr,
                                  nullptr, nullptr, 0, 0));
        const CIGrMaterialTextures* set = Ptr(material)->m_textures;
        // This has to be the stopping ASSERT form, because the next check reads element 0 of the
        // list.
        ASSERT_EQ(set->m_textures.Count(), c.kept) << "layers kept of " << c.ops.size();
        // The index is the number of dropped layers: for {3, 0, 13} it is 3 - 2 = 1, the texture
        // that came with op 0.
        EXPECT_EQ(set->m_textures[0], IGrTextureFromHandle(textures[c.ops.size() - c.kept]))
            << "the kept layers start at the replacing one";
        EXPECT_EQ(Shader(material)->m_data->m_a.Count(), c.kept);
    }
}

// A material is shared when its textures, ops, flags and sort order agree, and its texture set and
// shader are shared separately. Changing just the sort order therefore gives a new material that
// still points to the old set, and to the old shader too unless the order changes the shader
// flags.
TEST_F(GrMaterial, EqualPartsAreShared) {
    const HGrTexture textures[2] = {Texture(), Texture()};
    const uint32_t ops[2] = {0, 13};
    const HGrMaterial a = Keep(GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, 0, 2));
    const HGrMaterial b = Keep(GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, 0, 2));
    EXPECT_EQ(Ptr(a), Ptr(b)) << "two handles, one material";
    const HGrMaterial other =
        Keep(GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, 0, 1));
    EXPECT_NE(Ptr(other), Ptr(a)) << "another sort order is another material";
    EXPECT_EQ(Ptr(other)->m_textures, Ptr(a)->m_textures) << "sharing the texture set";
    EXPECT_NE(Ptr(other)->m_shader, Ptr(a)->m_shader) << "sort order 1 adds shader flag 0x2000";
    const HGrMaterial third =
        Keep(GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, 0, 3));
    EXPECT_EQ(Ptr(third)->m_shader, Ptr(a)->m_shader) << "and the shader when the flags agree";
    EXPECT_EQ(Ptr(a)->m_textures->m_type, DDI_ID_MATERIAL);
    EXPECT_EQ(Ptr(a)->m_shader->m_type, DDI_ID_SHADER);
    // Four handles were made, but a and b stand for one material, so the count is 3.
    EXPECT_EQ(IGrMaterialGetCount(), 3u);
}

// Sort 0 asks for the default, which is 2 for opaque and 11 for translucent materials. A requested
// order is checked against the shader's translucency: 5 on an opaque material falls back to 2 with
// a warning, while 14 is kept. The mode flags choose the order and the cull mode separately, so
// 0x80 with 0x200000 gives order 13 from the second flag and cull bit 0x10 from the first.
TEST_F(GrMaterial, SortOrdersFollowTheShaderAndTheModeFlags) {
    const struct {
        const char* what;
        std::vector<uint32_t> ops;
        uint32_t flags, sort, expected, cull;
        const char* warning;
    } cases[] = {
        {"opaque default", {0}, 0, 0, 2, 0x4, nullptr},
        {"reversed culling", {0}, 0x200000, 0, 13, 0x8, nullptr},
        {"both faces win over reversed", {0}, 0x80 | 0x200000, 0, 13, 0x10, nullptr},
        {"first mode flag wins", {0}, 0x100000 | 0x400000, 0, 12, 0x4, nullptr},
        {"translucent default", {7}, 0, 0, 11, 0x4, nullptr},
        {"opaque kept", {0}, 0, 14, 14, 0x4, nullptr},
        {"opaque refused", {0}, 0, 5, 2, 0x4, "Sort order 5 not valid for opaque material"},
        {"translucent refused",
         {7},
         0,
         2,
         11,
         0x4,
         "Sort order 2 not valid for translucent material"},
        {"translucent kept", {7}, 0, 9, 9, 0x4, nullptr},
    };
    for (const auto& c : cases) {
        // The log is set up afresh in each round and before the material is made, so a warning
        // from an earlier case cannot satisfy or spoil this one.
        LogLines log;
        const HGrMaterial material = Layered(c.ops, c.flags, c.sort);
        uint32_t shaderId, shaderFlags, setId, flags, sort;
        IGrMaterialGetDrawInfo(Ptr(material), &shaderId, &shaderFlags, &setId, &flags, &sort);
        EXPECT_EQ(sort, c.expected) << c.what;
        // The mask 0x1C covers the three cull bits 0x4, 0x8 and 0x10 together, so the comparison
        // also fails if two of them are set at once.
        EXPECT_EQ(shaderFlags & 0x1C, c.cull) << c.what << ": cull mode";
        const std::string text = log.Text();
        if (c.warning)
            EXPECT_NE(text.find(c.warning), std::string::npos) << c.what << ": " << text;
        else
            EXPECT_EQ(text.find("Sort order"), std::string::npos) << c.what << ": " << text;
    }
}

// The three answers do not follow from one another: {13, 2} is neither translucent nor replacing,
// and {3, 3} is translucent without being ordered. In {0, 7} the first layer already replaces the
// frame, so the blend above it leaves the material opaque.
TEST_F(GrMaterial, LayerAnalysisSetsTranslucencyAndReads) {
    const struct {
        std::vector<uint32_t> ops;
        bool translucent, ordered, replaces;
    } cases[] = {{{0, 7}, false, false, true},
                 {{7, 13}, true, true, false},
                 {{3, 3}, true, false, false},
                 {{3, 13}, true, true, false},
                 {{13, 2}, false, false, false}};
    for (const auto& c : cases) {
        const uint32_t flags = ShaderFlags(Layered(c.ops));
        const std::string what = "ops " + std::to_string(c.ops[0]) + "," + std::to_string(c.ops[1]);
        EXPECT_EQ((flags & GR_SHADER_TRANSLUCENT) != 0, c.translucent) << what;
        EXPECT_EQ((flags & GR_SHADER_ORDERED) != 0, c.ordered) << what;
        // The shader flag states the opposite of the table's column, hence the comparison with ==
        // 0 here.
        EXPECT_EQ((flags & GR_SHADER_NOT_REPLACING) == 0, c.replaces) << what;
    }
    // A blend that keeps the frame's colour where the texture is opaque is not translucent.
    EXPECT_FALSE(ShaderFlags(Layered({7}, 0, 0, {GR_TEXFLAG_OPAQUE})) & GR_SHADER_TRANSLUCENT);
    EXPECT_TRUE(ShaderFlags(Layered({3}, 0, 0, {GR_TEXFLAG_OPAQUE})) & GR_SHADER_TRANSLUCENT)
        << "op 3 may not keep the opaque flag";

    // Each range is the highest index used plus one. Sets 1, -2 and 0 give 1 + 1 = 2, since the
    // negative set does not count. Of the transforms 2, 5 and 0 just the first belongs to a layer
    // with flag 0x800, so the range is 2 + 1 = 3; counting the 5 would have made it 6.
    const HGrMaterial reads = Layered({0, 13, 3}, 0, 0, {0x800, 0x22, 0x9}, {1, -2, 0}, {2, 5, 0});
    const CIGrMaterialShader* shader = Shader(reads);
    EXPECT_EQ(shader->m_texArrayRange, 2u) << "sets 1 and 0";
    EXPECT_EQ(shader->m_texTransformRange, 3u) << "only layers with the transform flag count";
    EXPECT_EQ(shader->m_flags & (GR_SHADER_GENERATED | GR_SHADER_VERTEX_COLOR | GR_SHADER_CONSTANT),
              GR_SHADER_GENERATED | GR_SHADER_VERTEX_COLOR | GR_SHADER_CONSTANT);
    EXPECT_EQ(shader->m_data->m_c[1], 0xFFFFFFFFu) << "no transform without the flag";
    EXPECT_EQ(shader->m_data->m_d[1] & DDI_TEXFLAG_PROCEDURAL_3D, DDI_TEXFLAG_PROCEDURAL_3D)
        << "generated coordinates mark the layer";
}

// The blend and stages arrays have one entry per pass, the others one per stage, laid end to end:
// pass 0 takes stage 0, pass 1 takes stages 1 and 2. The words of a record are args, colour op,
// alpha op, texture flags, texture slot, set, transform and two program ids. The closing record
// has the pass blend in word 1.
TEST_F(GrMaterial, PassMaterialsKeepTheirRecordsWordForWord) {
    const HGrTexture t0 = Texture(), t1 = Texture();
    const uint32_t blend[2] = {0, 17}, stages[2] = {1, 2};
    const uint32_t args[3] = {0x1, 0x3, 0x101}, color[3] = {0, 13, 3}, alpha[3] = {16, 0, 16};
    const uint32_t texFlags[3] = {0x80000, 0x800, 0};
    const int32_t sets[3] = {0, 1, -2};
    const uint32_t transforms[3] = {7, 2, 9};
    const HGrTexture textures[3] = {t0, nullptr, t1};
    const HGrMaterial material = Keep(GrMaterialCreatePasses(
        2, blend, stages, 3, args, textures, color, alpha, texFlags, sets, transforms, 0, 0));
    EXPECT_EQ(Ptr(material)->m_textures->m_textures.Count(), 2u) << "only stages with a texture";
    const uint32_t id = Ptr(material)->m_shader->m_id;
    std::vector<uint32_t> rooms = {8};
    uint32_t last = 0;
    // Stage 0 was given transform 7, but its flags lack 0x800, so word 6 is -1.
    EXPECT_EQ(Pass(id, 0, &rooms, nullptr, &last),
              (StageWords{{1, 0, 16, 0x80000, 0, 0, -1, -1, -1},
                          {END, 0, 24, 0x80000, -1, END, END, -1, -1}}));
    EXPECT_EQ(last, 0u);
    // Room is given per pass. The 2 for pass 0 matches what that pass delivered above, one stage
    // and its closing record.
    rooms = {2, 8};
    // The first stage has no texture, so its slot is -1 while set 1 and transform 2 are still
    // recorded. The next stage gets slot 1 although it is stage 2 of the material, because slots
    // number the textures that exist; its transform 9 is dropped for want of flag 0x800.
    EXPECT_EQ(Pass(id, 1, &rooms, nullptr, &last),
              (StageWords{{3, 13, 0, 0x800, -1, 1, 2, -1, -1},
                          {0x101, 3, 16, 0x1000000, 1, -2, -1, -1, -1},
                          {END, 1, 24, 0, -1, END, END, -1, -1}}))
        << "effect blend 17 becomes 1";
    EXPECT_EQ(last, 1u);
    const CIGrMaterialShader* shader = Ptr(material)->m_shader;
    EXPECT_EQ(shader->m_texArrayRange, 2u);
    EXPECT_EQ(shader->m_texTransformRange, 3u);
    EXPECT_EQ(shader->m_flags & (GR_SHADER_CONSTANT | GR_SHADER_GENERATED | GR_SHADER_TRANSLUCENT |
                                 GR_SHADER_NOT_REPLACING),
              GR_SHADER_CONSTANT | GR_SHADER_GENERATED)
        << "the first pass replaces the frame";

    rooms = {1};
    // Starts at 7 so that the expected 0 must have been written by the call. Pass 0 needs two
    // records, one more than the room offered.
    uint32_t answer = 7;
    Pass(id, 0, &rooms, &answer);
    EXPECT_EQ(answer, 0u) << "a pass needs room for all its records";
}

// One stage with alpha op 0 and blend 7 is made twice, differing only in the opaque texture flag.
// With the flag the blend has nothing to let through, and both the translucent and the ordered
// flag must stay clear.
TEST_F(GrMaterial, PassTranslucencyLooksAtTheLastAlphaStage) {
    const HGrTexture texture = Texture();
    const uint32_t blend = 7, count = 1, args = 0x3, color = 0, alpha = 0;
    const struct {
        uint32_t flags;
        bool translucent;
    } cases[] = {{GR_TEXFLAG_OPAQUE, false}, {0, true}};
    for (const auto& c : cases) {
        const HGrMaterial material =
            Keep(GrMaterialCreatePasses(1, &blend, &count, 1, &args, &texture, &color, &alpha,
                                        &c.flags, nullptr, nullptr, 0, 0));
        const uint32_t flags = ShaderFlags(material);
        EXPECT_EQ((flags & GR_SHADER_TRANSLUCENT) != 0, c.translucent) << "flags " << c.flags;
        EXPECT_EQ((flags & GR_SHADER_ORDERED) != 0, c.translucent) << "blend 7 is ordered";
    }
}

TEST_F(GrMaterial, ProgramMaterialsShareAndAnswerTheirRecords) {
    const uint8_t code0[4] = {1, 2, 3, 4}, code1[4] = {5, 6, 7, 8}, vcode[4] = {9, 9, 9, 9};
    const HGrMaterialProgram pixel[2] = {GrMaterialProgramCreate(0, 4, code0, 0, nullptr),
                                         GrMaterialProgramCreate(0, 4, code1, 0, nullptr)};
    const HGrMaterialProgram vertex[2] = {GrMaterialProgramCreate(1, 4, vcode, 0, nullptr),
                                          nullptr};
    const HGrTexture textures[3] = {Texture(), Texture(), Texture()};
    // Pass 0 uses one texture and pass 1 the next two. Only texture 0 has flag 0x800, so transform
    // 1 is the one that counts and the transform range becomes 1 + 1 = 2.
    const uint32_t counts[2] = {1, 2}, texFlags[3] = {0x800, 0, 0}, transforms[3] = {1, 0, 0};
    const int32_t sets[3] = {0, 1, -1};
    const uint32_t blends[2] = {0, 3};
    auto make = [&](uint32_t materialFlags) {
        return Keep(GrMaterialCreateFromPrograms(2, pixel, vertex, counts, textures, texFlags, sets,
                                                 transforms, blends, materialFlags, 0));
    };
    const HGrMaterial material = make(0);
    EXPECT_EQ(Ptr(make(0)), Ptr(material)) << "equal programs, textures and records";
    const CIGrMaterialShader* shader = Ptr(material)->m_shader;
    EXPECT_EQ(Ptr(make(0x800000))->m_shader, shader) << "the constant-colour flag is not compared";
    // Blend 13 in place of 3 and the missing vertex list make this a different shader. With equal
    // records the pool would return the earlier one, and the flags of a newly made shader could
    // not be seen.
    const uint32_t otherBlends[2] = {0, 13};
    const HGrMaterial constant = Keep(GrMaterialCreateFromPrograms(
        2, pixel, nullptr, counts, textures, texFlags, sets, transforms, otherBlends, 0x800000, 0));
    EXPECT_EQ(ShaderFlags(constant) & (GR_SHADER_CONSTANT | GR_SHADER_VERTEX_PROGRAM),
              GR_SHADER_CONSTANT)
        << "a new program shader takes the material's reading flags";

    // The ids end up in words 7 and 8 of a closing record, pixel program first. Pass 1 has no
    // vertex program, so its word 8 is -1.
    const int64_t p0 = IGrMaterialProgramFromHandle(pixel[0])->m_id;
    const int64_t p1 = IGrMaterialProgramFromHandle(pixel[1])->m_id;
    const int64_t v0 = IGrMaterialProgramFromHandle(vertex[0])->m_id;
    std::vector<uint32_t> rooms = {8};
    EXPECT_EQ(Pass(shader->m_id, 0, &rooms), (StageWords{{3, 0, 16, 0x800, 0, 0, 1, -1, -1},
                                                         {END, 0, 24, 0, -1, END, END, p0, v0}}));
    rooms = {2, 8};
    EXPECT_EQ(Pass(shader->m_id, 1, &rooms), (StageWords{{3, 0, 16, 0, 1, 1, -1, -1, -1},
                                                         {3, 0, 16, 0x1000000, 2, -1, -1, -1, -1},
                                                         {END, 3, 24, 0, -1, END, END, p1, -1}}));
    EXPECT_EQ(shader->m_flags &
                  (GR_SHADER_PROGRAM | GR_SHADER_VERTEX_PROGRAM | GR_SHADER_TRANSLUCENT),
              GR_SHADER_PROGRAM | GR_SHADER_VERTEX_PROGRAM);
    EXPECT_EQ(shader->m_texArrayRange, 2u);
    EXPECT_EQ(shader->m_texTransformRange, 2u);
    // These handles did not go through Keep, so the test closes them itself; vertex[1] is null and
    // is left out.
    for (HGrMaterialProgram program : {pixel[0], pixel[1], vertex[0]})
        HandleClose(program);
}

TEST_F(GrMaterial, TextureIdsFollowACopyOnWriteClone) {
    const HGrTexture open = Texture(GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture mine = GrTextureCreateHandle(open);
    m_textures.push_back(mine);
    const uint32_t op = 0;
    const HGrMaterial material =
        Keep(GrMaterialCreate(1, &mine, &op, nullptr, nullptr, nullptr, 0, 0));
    const uint32_t setId = Ptr(material)->m_textures->m_id;
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    IGrDdiGetCallbacks()->materialGetTextures(setId, &count, &ids);
    ASSERT_EQ(count, 1u);
    // The id is copied out because the second callback writes to ids again.
    const uint32_t before = ids[0];
    // Two handles were opened on the texture, so making this one unique has to split it off as a
    // clone. The set must then report the clone under the same set id.
    IGrTextureMakeUnique(IGrTextureFromHandle(mine));
    IGrDdiGetCallbacks()->materialGetTextures(setId, &count, &ids);
    EXPECT_NE(ids[0], before) << "the clone's id is reported";
    EXPECT_EQ(ids[0], IGrTextureGetId(IGrTextureFromHandle(mine)));
}

TEST_F(GrMaterial, ReadinessWaitsForTexturesOnlyWhenAsked) {
    // An archive file that is not there keeps its texture loading for as long as it is missing.
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(0x1235, name);
    const HGrTexture loading = GrTextureCreateFromFile(name, 0);
    m_textures.push_back(loading);
    ASSERT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(loading)));
    const uint32_t op = 0;
    const HGrMaterial waits = Keep(
        GrMaterialCreate(1, &loading, &op, nullptr, nullptr, nullptr, GR_MATERIAL_NEEDS_READY, 0));
    const HGrMaterial draws =
        Keep(GrMaterialCreate(1, &loading, &op, nullptr, nullptr, nullptr, 0, 0));
    // The question comes before the look at m_ready, since asking is what may set it. The two
    // materials differ only in GR_MATERIAL_NEEDS_READY.
    EXPECT_FALSE(GrMaterialIsReady(waits));
    EXPECT_EQ(Ptr(waits)->m_textures->m_ready, 0u);
    EXPECT_TRUE(GrMaterialIsReady(draws)) << "without flag 0x2 the placeholder will do";

    const HGrTexture ready = Texture();
    const HGrMaterial waitsReady = Keep(
        GrMaterialCreate(1, &ready, &op, nullptr, nullptr, nullptr, GR_MATERIAL_NEEDS_READY, 0));
    EXPECT_TRUE(GrMaterialIsReady(waitsReady));
    EXPECT_EQ(Ptr(waitsReady)->m_textures->m_ready, 1u) << "remembered for the next question";
}

TEST_F(GrMaterial, ReleasedShadersAndSetsGiveTheirIdsBack) {
    const HGrMaterial material = Layered({0, 13});
    const uint32_t shaderId = Ptr(material)->m_shader->m_id;
    // Records the shader as held by the device, so that its release has someone to notify.
    // RecClear then drops earlier commands, which leaves only those that follow to be counted.
    DdiIdHeld(DeviceId(), DDI_ID_SHADER, shaderId);
    RecClear();
    HandleClose(material);
    // The handle has just been closed by hand, so it must not stay in the fixture's list.
    m_materials.clear();
    EXPECT_FALSE(IGrIdMgr(DDI_ID_SHADER)->Contains(shaderId));
    GrDeviceFlush(m_device);
    EXPECT_EQ(RecCount(DDI_CMD_RELEASE), 1u) << "the holding device is told: " << RecText();
}

// The expected texts are regular expressions, which is why brackets and bars are escaped. Each
// statement runs in a child process, so the assertion ends that process and the test goes on.
TEST_F(GrMaterial, BrokenLayerListsAreFatal) {
    const HGrTexture textures[2] = {Texture(), Texture()};
    const uint32_t effect[2] = {0, 16}, ops[2] = {0, 13};
    const uint32_t identity[2] = {GR_TEXFLAG_TEXTURE_IDENTITY, 0};
    const uint32_t mixed[2] = {GR_TEXFLAG_DXTL, 0x9};
    EXPECT_DEATH(GrMaterialCreate(2, textures, effect, nullptr, nullptr, nullptr, 0, 0),
                 "texOp\\[layer\\] < GR_TEXOP_FIRST_EFFECT");
    EXPECT_DEATH(GrMaterialCreate(2, textures, ops, identity, nullptr, nullptr, 0, 0),
                 "GR_TEXFLAG_TEXTURE_IDENTITY");
    EXPECT_DEATH(GrMaterialCreate(2, textures, ops, mixed, nullptr, nullptr, 0, 0),
                 "!anyDxtl \\|\\| !anyConstant");
    EXPECT_DEATH(GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, 0, GR_SORTS),
                 "sortOrder < GR_SORTS");

    const uint32_t blend = 0, count = 2, args[2] = {1, 1}, color[2] = {0, 3}, alpha[2] = {16, 16};
    // Sets 0 and 2 are used but 1 is not; the sets must run from 0 without a hole.
    const int32_t gap[2] = {0, 2};
    EXPECT_DEATH(GrMaterialCreatePasses(1, &blend, &count, 2, args, textures, color, alpha, nullptr,
                                        gap, nullptr, 0, 0),
                 "texArrayRange");
}

} // namespace
