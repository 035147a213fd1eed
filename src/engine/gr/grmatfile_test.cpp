#include "engine/gr/grmatfile.h"

#include "base/file/exefiletest.h"
#include "engine/gr/grmatdata.h"
#include "engine/gr/grmattest.h"
#include "omat.h"

#include <cstring>

// Its own namespace, so batch-compiled test files never share helper names.
namespace grmatfile_test {

namespace {

constexpr int64_t END = 0x7FFFFFFF;

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char byte[4];
    for (uint8_t b : bytes) {
        std::snprintf(byte, sizeof(byte), "%02X ", b);
        text += byte;
    }
    return text;
}

OmatDesc TwoLayers() {
    return OmatExampleTwoLayers();
}

OmatDesc WithPrograms() {
    return OmatExampleWithPrograms();
}

class GrMaterialFile : public GrMaterialTest {
protected:
    HGrMaterial FromData(const std::vector<uint8_t>& bytes, uint32_t textures = 2,
                         std::vector<uint32_t> transforms = {5, 9}, uint32_t textureFlags = 0) {
        std::vector<HGrTexture> handles;
        for (uint32_t i = 0; i < textures; ++i)
            handles.push_back(Texture(textureFlags));
        return Keep(GrMaterialCreateFromShaderData(uint32_t(bytes.size()), bytes.data(), textures,
                                                   handles.data(), uint32_t(transforms.size()),
                                                   transforms.data(), 0));
    }
    HGrMaterial Load(const std::u16string& name, std::vector<uint32_t> transforms = {5, 9}) {
        const HGrTexture handles[2] = {Texture(), Texture()};
        return Keep(GrMaterialLoad(name.c_str(), 2, handles, uint32_t(transforms.size()),
                                   transforms.data(), 0));
    }
    std::u16string File(const char* name, const std::vector<uint8_t>& bytes) {
        m_files.Put(name, std::string(bytes.begin(), bytes.end()));
        return m_files.Path(name);
    }
    static CIGrShaderBinary* Binary(HGrMaterial material) {
        return static_cast<CIGrShaderBinary*>(Ptr(material)->m_shader);
    }
    static uint32_t Sort(HGrMaterial material) {
        uint32_t id, flags, set, materialFlags, sort;
        IGrMaterialGetDrawInfo(Ptr(material), &id, &flags, &set, &materialFlags, &sort);
        return sort;
    }

    TestFiles m_files{"grmatfile"};
};

TEST(GrMaterialData, WriterLaysOutTheChunksByteForByte) {
    OmatDesc desc;
    desc.header = {1, 2, 0, 4, 0x81, 0x2, {1, 3, 3, 3}};
    EXPECT_EQ(Hex(OmatWrite(desc)), "4F 4D 41 54 04 00 00 00 47 52 4D 54 18 00 00 00 "
                                    "01 02 00 04 81 00 02 00 01 00 00 00 03 00 00 00 "
                                    "03 00 00 00 03 00 00 00 ");
    desc.withHeader = false;
    desc.layers = {{12, -3, 0x101, 0x6, 1}};
    EXPECT_EQ(Hex(OmatWrite(desc)), "4F 4D 41 54 04 00 00 00 47 52 53 4E 2C 00 00 00 01 00 00 00 "
                                    "14 00 00 00 14 00 00 00 14 00 00 00 14 00 00 00 14 00 00 00 "
                                    "0C 00 00 00 FD FF FF FF 01 01 00 00 06 00 00 00 01 00 00 00 ")
        << "each array one offset field away, self-relative";
}

TEST(GrMaterialData, ReaderDecodesWhatTheWriterWrote) {
    const std::vector<uint8_t> bytes = OmatWrite(TwoLayers());
    uint32_t size = 0;
    const uint8_t* grmt =
        OmatFindChunk(bytes.data(), uint32_t(bytes.size()), OMAT_CHUNK_GRMT, &size);
    ASSERT_TRUE(grmt);
    OmatHeader header;
    ASSERT_TRUE(OmatReadHeader(grmt, size, &header));
    EXPECT_EQ(header.textureCount, 2u);
    EXPECT_EQ(header.sortOrder, 7u) << "sort code 4";
    const uint8_t* grsn =
        OmatFindChunk(bytes.data(), uint32_t(bytes.size()), OMAT_CHUNK_GRSN, &size);
    ASSERT_TRUE(grsn);
    OmatLayers layers;
    ASSERT_EQ(OmatReadLayers(grsn, size, &layers), nullptr);
    EXPECT_EQ(layers.count, 2u);
    EXPECT_EQ(layers.op[1], 13u) << "file op 12";
    EXPECT_EQ(layers.slot[0], 1u);
    EXPECT_FALSE(OmatFindChunk(bytes.data(), uint32_t(bytes.size()), OMAT_CHUNK_DX9S, &size));
}

TEST(GrMaterialData, CodesAndFlagsConvert) {
    const struct {
        uint32_t code, sort;
    } sorts[] = {{0, 1}, {4, 7}, {5, 5}, {11, 9}, {12, 2}, {255, 2}};
    for (const auto& c : sorts)
        EXPECT_EQ(OmatSortOrder(c.code), c.sort) << "sort code " << c.code;
    EXPECT_EQ(OmatLayerOp(6), 7u);
    EXPECT_EQ(OmatLayerOp(15), 6u);
    EXPECT_EQ(OmatLayerOp(16), 0u) << "an unknown op code replaces";
    const struct {
        uint32_t file, flags;
        const char* what;
    } flags[] = {
        {0x2 | 0x8, 0x2 | 0x10, "op 13 with the constant alpha"},
        {0x200000 | 0x10, 0x4 | 0x20, "2x op with the vertex colour"},
        {0x4, 0, "an argument without its op is dropped"},
        {0x3 | 0x4, 0, "two ops drop both, then the argument"},
        {0x1 | 0x4 | 0x10, 0, "two colour arguments drop both, then the op"},
        {0x10000 | 0x20000 | 0x100000, 0x20000 | 0x40000 | 0x200000, "bits that move up"},
        {0x1000000 | 0x80000, 0, "bits beyond the table are dropped"},
        {0x400 | 0x4000, 0x800 | 0x8000, "the middle bits move one place"},
    };
    for (const auto& c : flags)
        EXPECT_EQ(OmatLayerFlags(c.file), c.flags) << c.what;
    EXPECT_EQ(OmatShaderFlags(0x1FF), 0x4000u | 0x80000 | 0x300000 | 0x40000000 | 0x20000 |
                                          0x100000 | 0x4000000 | 0x400000);
}

TEST(GrMaterialData, ProgramChunkChecksEveryOffset) {
    const struct {
        OmatBreak damage;
        bool valid;
    } cases[] = {{OmatBreak::None, true},
                 {OmatBreak::ProgramOutside, false},
                 {OmatBreak::DescriptorZero, false},
                 {OmatBreak::SamplersEight, false}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = OmatWrite(WithPrograms(), c.damage);
        uint32_t size = 0;
        const uint8_t* dx9s =
            OmatFindChunk(bytes.data(), uint32_t(bytes.size()), OMAT_CHUNK_DX9S, &size);
        ASSERT_TRUE(dx9s);
        EXPECT_EQ(OmatDx9sIsValid(dx9s, size), c.valid) << "damage " << int(c.damage);
    }
    // Every truncation of a sound chunk is refused, never read past.
    const std::vector<uint8_t> bytes = OmatWrite(WithPrograms());
    uint32_t size = 0;
    const uint8_t* dx9s =
        OmatFindChunk(bytes.data(), uint32_t(bytes.size()), OMAT_CHUNK_DX9S, &size);
    for (uint32_t cut = 0; cut < size; cut += 4) {
        std::vector<uint8_t> chunk(dx9s, dx9s + 8 + cut);
        EXPECT_FALSE(OmatDx9sIsValid(chunk.data(), cut)) << "cut at " << cut;
    }
}

TEST_F(GrMaterialFile, EmbeddedDataAnswersLayersThroughTheMaterialsTransforms) {
    const HGrMaterial material = FromData(OmatWrite(TwoLayers()));
    EXPECT_EQ(Ptr(material)->m_resolved, 1u) << "resolved at once";
    EXPECT_EQ(IGrMaterialIsValid(Ptr(material)), 1u);
    EXPECT_EQ(Sort(material), 7u);
    const CIGrShaderBinary* shader = Binary(material);
    EXPECT_EQ(shader->m_texArrayRange, 2u);
    EXPECT_EQ(shader->m_texTransformRange, 10u) << "highest list entry + 1";
    EXPECT_TRUE(IGrDdiGetCallbacks()->materialShaderIsBinary(shader->m_id));
    std::vector<uint32_t> rooms = {8};
    uint32_t answer = 0, last = 0;
    EXPECT_EQ(Pass(shader->m_id, 0, &rooms, &answer, &last),
              (StageWords{{1, 0, 16, 0, 1, 0, -1, -1, -1},
                          {1, 13, 16, 0, 0, 1, 9, -1, -1},
                          {0, 0, 24, 0, -1, END, -1, -1, -1}}))
        << "slots from the chunk, transform 0x101 takes entry 1";
    EXPECT_EQ(answer, 1u);
    EXPECT_EQ(last, 1u);

    const HGrMaterial again = FromData(OmatWrite(TwoLayers()));
    EXPECT_EQ(Binary(again)->m_holder, shader->m_holder) << "equal bytes share one holder";
    EXPECT_EQ(IGrMaterialDataGetCount(), 1u);
}

TEST_F(GrMaterialFile, HeaderChecksDecideValidity) {
    const struct {
        const char* what;
        OmatHeaderDesc header;
        uint32_t textures;
        std::vector<uint32_t> transforms;
        uint32_t valid;
        const char* logged;
    } cases[] = {
        {"one texture more",
         {0, 2, 0, 1, 0, 0, {}},
         3,
         {},
         1,
         "Material expected 2 textures but got 3."},
        {"one texture less",
         {0, 3, 0, 1, 0, 0, {}},
         2,
         {},
         0,
         "Material expected 3 textures but got 2."},
        {"a cube texture expected",
         {0, 1, 0, 1, 0, 0x1, {}},
         1,
         {},
         1,
         "Embedded material texture types 0x1 don't match collage 0x0!"},
        {"too few transforms",
         {0, 1, 3, 1, 0, 0, {}},
         1,
         {0, 1},
         0,
         "expected 3 texture transform indices but got 2."},
        {"coordinate sets beyond 8",
         {9, 1, 0, 1, 0, 0, {}},
         1,
         {},
         0,
         "Material texArrayRange 9 invalid."},
        {"transforms beyond 8",
         {0, 1, 12, 1, 0, 0, {}},
         1,
         {},
         0,
         "Material texTransformRange 12 invalid."},
    };
    for (const auto& c : cases) {
        OmatDesc desc;
        desc.header = c.header;
        LogLines log;
        const HGrMaterial material = FromData(OmatWrite(desc), c.textures, c.transforms);
        EXPECT_EQ(IGrMaterialIsValid(Ptr(material)), c.valid) << c.what;
        EXPECT_EQ(IGrMaterialIsReady(Ptr(material)), c.valid == 1) << c.what;
        const std::string text = log.Text();
        EXPECT_NE(text.find(c.logged), std::string::npos) << c.what << ": " << text;
    }
}

TEST_F(GrMaterialFile, FilesShareOneHolderAndFailCleanly) {
    const std::u16string good = File("good.omat", OmatWrite(TwoLayers()));
    const HGrMaterial first = Load(good);
    const HGrMaterial second = Load(good);
    const HGrMaterial other = Load(good, {9, 5});
    EXPECT_EQ(Binary(second)->m_holder, Binary(first)->m_holder) << "one entry, one holder";
    EXPECT_EQ(Binary(other)->m_holder, Binary(first)->m_holder);
    EXPECT_NE(Binary(other), Binary(first)) << "another transform list, another shader";
    EXPECT_EQ(Ptr(first)->m_sortOrder, 2u) << "until resolved";
    EXPECT_EQ(IGrMaterialIsValid(Ptr(first)), 1u) << "the first use waits for the file";
    EXPECT_EQ(Ptr(first)->m_sortOrder, 7u);
    EXPECT_EQ(IGrMaterialFilesGetPending(), 0u);

    OmatDesc plain;
    std::vector<uint8_t> badVersion = OmatWrite(plain, OmatBreak::Version);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* logged;
    } cases[] = {
        {"signature.omat", OmatWrite(plain, OmatBreak::Signature), "Incorrect signature"},
        {"short.omat", OmatWrite(plain, OmatBreak::Short), "No or insufficient data"},
        {"version.omat", badVersion, "Incorrect version"},
        {"empty.omat", {}, "No or insufficient data"},
    };
    for (const auto& c : cases) {
        LogLines log;
        const HGrMaterial material = Load(File(c.name, c.bytes));
        EXPECT_EQ(IGrMaterialIsValid(Ptr(material)), 0u) << c.name;
        const std::string text = log.Text();
        EXPECT_NE(text.find("Failed to load material from '"), std::string::npos) << text;
        EXPECT_NE(text.find(c.logged), std::string::npos) << c.name << ": " << text;
    }
    LogLines log;
    const HGrMaterial missing = Load(m_files.Path("missing.omat"));
    EXPECT_NE(log.Text().find("file not found"), std::string::npos) << log.Text();
    EXPECT_EQ(IGrMaterialIsValid(Ptr(missing)), 0u);
    EXPECT_EQ(IGrMaterialFilesGetPending(), 0u) << "a missing file is not waited for";
}

TEST_F(GrMaterialFile, AnArchiveIdNotThereYetStaysPendingWithoutHarm) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(0x4321, name);
    const HGrMaterial material = Load(name);
    EXPECT_EQ(IGrMaterialFilesGetPending(), 1u);
    for (int frame = 0; frame < 3; ++frame)
        IGrMaterialFilesPoll();
    EXPECT_EQ(IGrMaterialFilesGetPending(), 1u) << "tried again at every poll";
    EXPECT_EQ(IGrMaterialIsValid(Ptr(material)), 0u) << "not drawn while the data is missing";
    EXPECT_EQ(Ptr(material)->m_resolved, 0u) << "checked again once the data is there";
    const uint32_t shaderId = Binary(material)->m_id;
    std::vector<uint32_t> rooms = {8};
    uint32_t answer = 7;
    Pass(shaderId, 0, &rooms, &answer);
    EXPECT_EQ(answer, 0u) << "the default pass";
    uint32_t flags = 0, count = 7;
    const uint32_t* transforms = nullptr;
    EXPECT_EQ(IGrDdiGetCallbacks()->materialShaderGetBinary(shaderId, OMAT_CHUNK_DX9S, &flags,
                                                            &count, &transforms),
              nullptr);
    EXPECT_EQ(count, 2u);
    HandleClose(material);
    m_materials.clear();
    EXPECT_EQ(IGrMaterialFilesGetPending(), 0u) << "the entry died with its holder";
}

TEST_F(GrMaterialFile, HostileDataIsRefusedWithoutAssertion) {
    const struct {
        OmatBreak damage;
        uint32_t valid;
    } cases[] = {{OmatBreak::ChunkPastEnd, 1},      {OmatBreak::HeaderShort, 0},
                 {OmatBreak::LayerCountZero, 1},    {OmatBreak::LayerCountHuge, 1},
                 {OmatBreak::LayerArrayOutside, 1}, {OmatBreak::LayerSlotHigh, 1},
                 {OmatBreak::LayerTransformHigh, 1}};
    for (const auto& c : cases) {
        const HGrMaterial material = FromData(OmatWrite(TwoLayers(), c.damage));
        EXPECT_EQ(IGrMaterialIsValid(Ptr(material)), c.valid) << "damage " << int(c.damage);
        std::vector<uint32_t> rooms = {8};
        uint32_t answer = 7;
        const StageWords words = Pass(Binary(material)->m_id, 0, &rooms, &answer);
        EXPECT_EQ(answer, 0u) << "damage " << int(c.damage) << " " << Describe(words);
        EXPECT_EQ(rooms[0], 2u);
    }
    // A layer that only contributes its argument must name the op that applies it.
    OmatDesc identity = TwoLayers();
    identity.layers[1].flags = 0x100000 | 0x8;
    const HGrMaterial material = FromData(OmatWrite(identity));
    std::vector<uint32_t> rooms = {8};
    uint32_t answer = 7;
    LogLines log;
    Pass(Binary(material)->m_id, 0, &rooms, &answer);
    EXPECT_EQ(answer, 0u);
    EXPECT_NE(log.Text().find("Material layers refused"), std::string::npos) << log.Text();

    // Passes answered before the data arrived may not match it: refused, not fatal.
    const HGrMaterial layers = FromData(OmatWrite(TwoLayers()));
    LogLines refused;
    rooms = {5, 8};
    Pass(Binary(layers)->m_id, 1, &rooms, &answer);
    EXPECT_EQ(answer, 0u) << "pass 0 was answered with 5 records, the data makes 3";
    EXPECT_NE(refused.Text().find("stageCount"), std::string::npos) << refused.Text();

    // Every prefix of a sound block: never read past its end.
    const std::vector<uint8_t> sound = OmatWrite(WithPrograms());
    for (uint32_t cut = 8; cut < sound.size(); cut += 3) {
        std::vector<uint8_t> part(sound.begin(), sound.begin() + cut);
        const HGrMaterial prefix = FromData(part);
        rooms = {8};
        Pass(Binary(prefix)->m_id, 0, &rooms, &answer);
        HandleClose(prefix);
        m_materials.pop_back();
    }
}

TEST_F(GrMaterialFile, TheProgramChunkGoesToTheBackEndAsItIs) {
    const std::vector<uint8_t> bytes = OmatWrite(WithPrograms());
    const HGrMaterial material = FromData(bytes);
    uint32_t flags = 0, count = 0;
    const uint32_t* transforms = nullptr;
    const uint8_t* chunk =
        static_cast<const uint8_t*>(IGrDdiGetCallbacks()->materialShaderGetBinary(
            Binary(material)->m_id, OMAT_CHUNK_DX9S, &flags, &count, &transforms));
    ASSERT_TRUE(chunk);
    EXPECT_EQ(std::memcmp(chunk, "DX9S", 4), 0) << "the chunk's id field";
    EXPECT_TRUE(OmatDx9sIsValid(chunk, LoadU32(chunk + 4)));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(transforms[1], 9u);
    EXPECT_EQ(flags, Binary(material)->m_flags);
}

TEST_F(GrMaterialFile, PrecompiledMaterialsRefuseFlagsTheDataDecides) {
    const std::vector<uint8_t> bytes = OmatWrite(TwoLayers());
    const HGrTexture textures[2] = {Texture(), Texture()};
    EXPECT_DEATH(GrMaterialCreateFromShaderData(uint32_t(bytes.size()), bytes.data(), 2, textures,
                                                0, nullptr, 0x100000),
                 "!\\(materialFlags & invalidFlags\\)");
    const uint32_t op = 0;
    const HGrMaterial layered =
        Keep(GrMaterialCreate(1, textures, &op, nullptr, nullptr, nullptr, 0, 0));
    uint32_t flags, count;
    const uint32_t* transforms;
    EXPECT_DEATH(IGrDdiGetCallbacks()->materialShaderGetBinary(
                     Ptr(layered)->m_shader->m_id, OMAT_CHUNK_DX9S, &flags, &count, &transforms),
                 "shader->IsBinary\\(\\)");
}

} // namespace

} // namespace grmatfile_test
