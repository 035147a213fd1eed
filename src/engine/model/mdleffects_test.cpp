/*
 * Checks the model effects file from raw bytes to look-ups. The tests build a file image with the
 * generator, damage or convert it, and then validate it or query it through a ModelEffectTable.
 * Most fill the table's bytes by hand and set loaded themselves, since validation, conversion and
 * look-up need no textures. The fixture at work in the loading test writes real files and goes
 * through ModelEffectsInitialize, so textures, environment and log take part there. Damaged files
 * start from a valid image, so a refusal can be put down to the one change made.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdleffects.h"
#include "mdlgen.h"

namespace {

using EffectBytes = std::vector<uint8_t>;

// Three effects of two layers; the second layer of effect 9 uses blend code 7 and 13.
MdlgenEffects Sample() {
    // The ids ascend with gaps, which leaves 10 and 21 free as misses between two ids and past the
    // last. Effect 9 gets code 7 in its second layer; effects 3 and 20 get 13.
    MdlgenEffects e;
    e.keyIds = {500, 600};
    e.textureIds = {7001};
    e.colours = {0xFF00FF00, 0xFFFF0000};
    for (uint32_t id : {3u, 9u, 20u})
        e.effects.push_back(
            {id, 0x1, {{1, 0, 1, 0x4, 0}, {id == 9 ? 7u : 13u, 1, 0, 0x1, -3}}, {"glow", ""}});
    return e;
}

bool Valid(const EffectBytes& b) {
    return ModelEffectsValidate(b.data(), uint32_t(b.size()));
}

// Takes the image by value, so the caller's file stays intact for the next case; the position
// counts from the start of the file.
EffectBytes Patched(EffectBytes b, uint32_t at, uint32_t value) {
    StoreU32(b.data() + at, value);
    return b;
}

} // namespace

// Offsets count from their own field, so six different values all lead to byte 68: 20 + 48, 28 +
// 40, 36 + 32, 40 + 28, 56 + 12 and 64 + 4. The spare word makes the file 72 bytes, which keeps
// word 8 below its size.
TEST(ModelEffectsFile, AnEmptyFileMatchesItsFieldList) {
    // Header of 68 bytes and a spare word; every table empty and pointing at the header's end.
    const EffectBytes golden = {0x4F, 0x4D, 0x45, 0x54, 1,  0, 0, 0, 68,
                                0,    0,    0,    1,    0,  0, 0, // signature, version, limit, ids
                                0,    0,    0,    0,    48, 0, 0, 0, 0,
                                0,    0,    0,    40,   0,  0, 0, // E, ids at 68, (24), records
                                0,    0,    0,    0,    32, 0, 0, 0, 28,
                                0,    0,    0,    0,    0,  0, 0, // M, keys, binary, (44)
                                0,    0,    0,    0,    0,  0, 0, 0, 12,
                                0,    0,    0,    0,    0,  0, 0,     // (48), T, textures, C
                                4,    0,    0,    0,    0,  0, 0, 0}; // colours, spare
    EXPECT_EQ(MdlgenEffectsFile(MdlgenEffects{}), golden);
    EXPECT_TRUE(Valid(golden));
}

// The offset 0xFFFFFF00 in field 56 acts as -256 and so leads to before byte 0; the record offset
// equal to the size lands 28 bytes past the end.
TEST(ModelEffectsFile, EveryTableMustLieInsideTheFile) {
    const EffectBytes good = MdlgenEffectsFile(Sample());
    ASSERT_TRUE(Valid(good));
    const uint32_t size = uint32_t(good.size());
    struct Case {
        const char* what;
        EffectBytes file;
    } cases[] = {
        {"exactly 12 bytes", EffectBytes(good.begin(), good.begin() + 12)},
        {"the header cut short", EffectBytes(good.begin(), good.begin() + 40)},
        {"word 8 equal to the size", Patched(good, 8, size)},
        {"another signature", Patched(good, 0, 0x54454D4E)},
        {"version 2", Patched(good, 4, 2)},
        {"ids past the end", Patched(good, 16, 1000)},
        {"a record table offset past the end", Patched(good, 28, size)},
        {"keys past the end", Patched(good, 32, 0x40000000)},
        {"a texture table behind the file's start", Patched(good, 56, 0xFFFFFF00)},
        {"colours past the end", Patched(good, 60, size)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Valid(c.file)) << c.what;

    // The sample already holds -3 and passes, so -4 is the first value out of range.
    MdlgenEffects bad = Sample();
    bad.effects[1].layers[1].selector = -4;
    EXPECT_FALSE(Valid(MdlgenEffectsFile(bad))) << "a selector below -3";
    MdlgenEffects paths = Sample();
    paths.fileIds = false;
    paths.keyNames = {u"a", u"b"};
    paths.texturePaths = {u"fx\\glow.dds"};
    EffectBytes named = MdlgenEffectsFile(paths);
    EXPECT_TRUE(Valid(named));
    // Without the colours and the spare word, the texture path ends the file: cut into its
    // terminator and nothing else is wrong.
    StoreU32(named.data() + 60, 0);
    StoreU32(named.data() + 64, 0);
    // Word 8 has to stay below the file size, which the cut below reduces.
    StoreU32(named.data() + 8, 68);
    // Drops the 4-byte spare word and two 4-byte colours.
    named.resize(named.size() - 4 - 4 * 2);
    EXPECT_TRUE(Valid(named));
    // One byte less leaves the terminator incomplete, while the same file passed just before.
    named.pop_back();
    EXPECT_FALSE(Valid(named)) << "a name without its terminator";
}

TEST(ModelEffectsFile, AConversionThatUndoesTheLayoutRefusesTheFile) {
    // One effect, using the second record, whose one-layer blend array lies over the record
    // table: its offset reads as blend code 80, which converts to 0 and points the table at
    // itself.
    EffectBytes file = MdlgenEffectsFile(Sample());
    // Field 28 leads to a table of offsets, one per effect, each again counted from its own
    // position; entry 1 therefore starts from records + 4.
    const uint32_t records = 28 + LoadU32(file.data() + 28);
    const uint32_t second = records + 4 + LoadU32(file.data() + records + 4);
    StoreU32(file.data() + 16, 1);
    StoreU32(file.data() + second + 4, 1);
    // The first array offset of a record sits at byte 8, after flags and layer count, and here
    // leads back to the table.
    StoreU32(file.data() + second + 8, records - (second + 8));
    // The same word now serves as entry 0, leading to the second record, and as that record's only
    // blend code.
    StoreU32(file.data() + records, second - records);
    // The file must pass before conversion, otherwise the refusal below would prove nothing about
    // the check made afterwards.
    ASSERT_TRUE(Valid(file));
    ASSERT_GE(second - records, 13u) << "a code past the table";
    EXPECT_FALSE(ModelEffectsConvert(&file));
}

// Conversion rewrites blend codes and state flags in place: code 1 reads back as 3, 7 as 14 and 13
// as 0, while the selector keeps its value.
TEST(ModelEffectsFile, ConversionAndLookUp) {
    ModelEffectTable table;
    table.bytes = MdlgenEffectsFile(Sample());
    ASSERT_TRUE(ModelEffectsConvert(&table.bytes));
    table.loaded = true;
    ModelEffectLayers effect;
    ASSERT_TRUE(ModelEffectFind(table, 9, &effect));
    EXPECT_EQ(effect.layerCount, 2u);
    EXPECT_EQ(effect.flags, 0x1u);
    EXPECT_EQ(ModelEffectLayerValue(table, effect, MdlEffectArray::BlendOp, 0), 3u);
    EXPECT_EQ(ModelEffectLayerValue(table, effect, MdlEffectArray::BlendOp, 1), 14u)
        << "code 7 is stored as 14";
    EXPECT_EQ(ModelEffectLayerValue(table, effect, MdlEffectArray::StateFlags, 0),
              ModelConvertTextureFlags(0x4));
    // Layer values come back unsigned, so a negative selector needs the cast.
    EXPECT_EQ(int32_t(ModelEffectLayerValue(table, effect, MdlEffectArray::Selector, 1)), -3);
    ASSERT_TRUE(ModelEffectFind(table, 20, &effect));
    EXPECT_EQ(ModelEffectLayerValue(table, effect, MdlEffectArray::BlendOp, 1), 0u)
        << "code 13 is stored as 0";
    EXPECT_FALSE(ModelEffectFind(table, 10, &effect));
    EXPECT_FALSE(ModelEffectFind(table, 21, &effect));
    EXPECT_TRUE(ModelEffectFind(table, 3, &effect));
}

namespace {

// One table serves several loads in a row, so each load also shows that the former contents are
// replaced.
class ModelEffectsLoadTest : public GrRecorded {
protected:
    // The table goes first, while what the base class set up for its textures still exists.
    void TearDown() override {
        ModelEffectsClear(&m_table);
        GrRecorded::TearDown();
    }
    // Returns the path widened byte by byte, so the folder's name must be plain ASCII.
    std::u16string Write(const char* name, const EffectBytes& bytes) {
        const char* dir = std::getenv("HV_TEST_DIR");
        std::string path = std::string(dir ? dir : "/tmp") + "/mdleffects_" + name;
        // The stream is a temporary: it closes at the end of this statement, so the file is
        // complete before the path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return std::u16string(path.begin(), path.end());
    }
    ModelEffectTable m_table;
};

} // namespace

// A refused texture leaves a null entry in a table that still loads; an invalid file fails the
// load and leaves the table empty.
TEST_F(ModelEffectsLoadTest, ATableMakesItsTexturesOrIsRefusedWhole) {
    LogQueue* log = LogQueueOpen(0);
    ASSERT_TRUE(
        ModelEffectsInitialize(&m_table, Write("ids.fx", MdlgenEffectsFile(Sample())).c_str()));
    EXPECT_EQ(m_table.textures.size(), 1u);
    EXPECT_TRUE(m_table.textures[0]) << "an archive id texture";
    EXPECT_EQ(m_table.colourTextures.size(), 2u);

    MdlgenEffects paths = Sample();
    paths.fileIds = false;
    paths.keyNames = {u"a", u"b"};
    paths.texturePaths = {u"..\\secret.dds"};
    // The variable may be set where the tests run, so it is removed to make the first refusal
    // certain.
    unsetenv("ArtRoot");
    ASSERT_TRUE(
        ModelEffectsInitialize(&m_table, Write("paths.fx", MdlgenEffectsFile(paths)).c_str()));
    EXPECT_EQ(m_table.textures[0], nullptr) << "no art root: art-relative names are refused";
    setenv("ArtRoot", "/tmp", 1);
    ASSERT_TRUE(
        ModelEffectsInitialize(&m_table, Write("paths.fx", MdlgenEffectsFile(paths)).c_str()));
    EXPECT_EQ(m_table.textures[0], nullptr) << "a parent folder is refused";
    unsetenv("ArtRoot");

    // Twelve zero bytes are shorter than the header and carry no signature.
    const std::u16string broken = Write("broken.fx", EffectBytes(12, 0));
    EXPECT_FALSE(ModelEffectsInitialize(&m_table, broken.c_str()));
    EXPECT_FALSE(m_table.loaded);
    EXPECT_TRUE(m_table.textures.empty());
    std::vector<std::string> lines = LogTestDrain(log);
    EXPECT_EQ(lines.back(), "ModelEffectsInitialize() failed on file '" +
                                std::string(broken.begin(), broken.end()) + "'");
    LogQueueClose(log);
}

TEST(ModelEffectsFile, BinaryEntriesAreCheckedWholeAndFoundByKey) {
    MdlgenEffects e = Sample();
    e.constantNames = {"fxTint"};
    e.constantValues = {{1, 2, 3, 4}};
    MdlgenBinary b("", 800);
    b.textureKinds = {1};
    b.textureValues = {0};
    // Value index 3000 lies far past the single value, yet passes because the constant is
    // animated; the named one must stay inside both lists.
    b.constants = {{0, MDL_EFFECT_CONSTANT_NAMED, 0}, {0, MDL_EFFECT_CONSTANT_ANIMATED, 3000}};
    for (MdlgenEffect& effect : e.effects)
        effect.binaries = {b, MdlgenBinary()};
    ModelEffectTable table;
    table.bytes = MdlgenEffectsFile(e);
    ASSERT_TRUE(Valid(table.bytes)) << "file ids are not names; an animated index is the builder's";

    struct Case {
        const char* what;
        uint32_t nameIndex, valueIndex, textures;
    } cases[] = {
        {"a constant name past the list", 1000, 0, 1},
        {"a constant value past the list", 0, 1000, 1},
        {"textures past the end", 0, 0, 0x10000000},
    };
    for (const Case& c : cases) {
        MdlgenEffects bad = e;
        // Only the last effect is damaged, so a check that stops at the first effects would miss
        // it.
        bad.effects[2].binaries[0].constants[0] = {c.nameIndex, MDL_EFFECT_CONSTANT_NAMED,
                                                   c.valueIndex};
        EffectBytes bytes = MdlgenEffectsFile(bad);
        const uint32_t binary = 40 + LoadU32(bytes.data() + 40);
        const uint32_t entries = binary + 8 + LoadU32(bytes.data() + binary + 8);
        // For the first two cases this writes back the 1 already there; the third asks for
        // 0x10000000 textures, whose kinds alone would need 0x40000000 bytes.
        StoreU32(bytes.data() + entries + 4, c.textures);
        EXPECT_FALSE(Valid(bytes)) << c.what;
    }

    ASSERT_TRUE(ModelEffectsConvert(&table.bytes));
    table.loaded = true;
    EXPECT_EQ(ModelEffectBinaryKeyFindId(table, 600), 1);
    EXPECT_EQ(ModelEffectBinaryKeyFindId(table, 555), -1);
    EXPECT_EQ(ModelEffectBinaryKeyFind(table, u"500"), -1) << "an id table has no path keys";
    ModelEffectLayers effect;
    ASSERT_TRUE(ModelEffectFind(table, 20, &effect));
    EXPECT_EQ(effect.index, 2u);
    ModelEffectBinary entry;
    ASSERT_TRUE(ModelEffectBinaryGet(table, effect.index, 0, &entry));
    EXPECT_EQ(entry.fileId, 800u);
    EXPECT_EQ(entry.textureCount, 1u);
    EXPECT_EQ(ModelEffectArrayValue(table, entry.textureKinds, 0), 1u);
    EXPECT_EQ(ModelEffectConstantName(table, ModelEffectArrayValue(table, entry.constantNames, 0)),
              "fxTint");
    float value[4];
    ModelEffectConstantValue(table, 0, value);
    EXPECT_EQ(value[3], 4.0f);
    EXPECT_FALSE(ModelEffectBinaryGet(table, effect.index, 1, &entry)) << "file id 0: no entry";

    // Path keys sort without case first, then exactly.
    MdlgenEffects paths = e;
    paths.fileIds = false;
    paths.keyNames = {u"a/B", u"a/b", u"c"};
    paths.texturePaths = {u"t.dds"};
    for (MdlgenEffect& effect : paths.effects)
        effect.binaries = {MdlgenBinary("x.omat"), MdlgenBinary(""), MdlgenBinary("")};
    // These bytes stay unconverted; loaded is still true from above, and key and entry look-ups
    // work on them as they are.
    table.bytes = MdlgenEffectsFile(paths);
    ASSERT_TRUE(Valid(table.bytes));
    EXPECT_EQ(ModelEffectBinaryKeyFind(table, u"a/b"), 1);
    EXPECT_EQ(ModelEffectBinaryKeyFind(table, u"a/B"), 0);
    EXPECT_EQ(ModelEffectBinaryKeyFind(table, u"c"), 2);
    // Equal to both a/B and a/b without case, but to neither exactly.
    EXPECT_EQ(ModelEffectBinaryKeyFind(table, u"A/b"), -1);
    ASSERT_TRUE(ModelEffectBinaryGet(table, 0, 0, &entry));
    EXPECT_EQ(entry.name, "x.omat");
    EXPECT_FALSE(ModelEffectBinaryGet(table, 0, 1, &entry)) << "an empty name: no entry";
}
