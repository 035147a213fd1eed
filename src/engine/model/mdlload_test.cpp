/*
 * Builds small models with the mdlgen functions, either from a text description or straight from
 * the structure, packs them as stream 2 of a container and runs the model readers over its chunks.
 * Load does the reading and keeps separate result codes for geometry and skeleton, so a test can
 * show that damage to one leaves the other readable. The last test stays with the text parser and
 * checks the line number it reports.
 */
#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "base/services/riff.h"
#include "engine/model/mdlfile.h"
#include "mdlgen.h"

namespace {

// Reads a builder file's stream-2 chunks the way the loader does.
struct Loaded {
    // When the container does not open, both codes stay Ok; the failed EXPECT_NE in Load is then
    // what marks the test.
    MdlCode geometryCode = MdlCode::Ok, skeletonCode = MdlCode::Ok;
    ModelGeometry geometry;
    ModelSkeleton skeleton;
    std::vector<std::u16string> textures;
};

Loaded Load(const std::vector<uint8_t>& file) {
    Loaded out;
    HRiff riff = RiffOpen(RIFF_OPEN_BORROW, uint32_t(file.size()), file.data());
    EXPECT_NE(riff, nullptr);
    if (!riff)
        return out;
    // A chunk that cannot be locked still reaches its reader, as null with zero bytes, so its
    // absence shows in that reader's own result.
    auto chunk = [riff](uint32_t id, auto read) {
        uint32_t bytes = 0;
        const uint8_t* data = RiffChunkLock(riff, id, &bytes);
        read(data, data ? bytes : 0);
        if (data)
            RiffChunkUnlock(riff, id);
    };
    // Names must come first: the geometry reader is given their number.
    chunk(MDL_CHUNK_TEXTURE_NAMES,
          [&](const uint8_t* d, uint32_t n) { out.textures = ModelReadStringList(d, n); });
    chunk(MDL_CHUNK_GEOMETRY, [&](const uint8_t* d, uint32_t n) {
        out.geometryCode = ModelReadGeometry(d, n, uint32_t(out.textures.size()), &out.geometry);
    });
    chunk(MDL_CHUNK_SKELETON, [&](const uint8_t* d, uint32_t n) {
        out.skeletonCode = ModelReadSkeleton(d, n, ModelNameCounts{0, 0, 0}, &out.skeleton);
    });
    HandleClose(riff);
    return out;
}

// The last rotation key is a quarter turn about z: sin 45 and cos 45 degrees are both 0.7071.
const char TWO_BONES[] = R"(# two bones, the second swinging
bone 0 0 0
bone 0 0 -10
key 1 p 0 0 0 0
key 1 p 50000 0 5 0
key 1 r 0 0 0 0 1
key 1 r 50000 0 0 0.7071 0.7071
sequence 1 0 50000
sequence 4 0 100000
texture box.dds
texture tail.dds
material 0
material 1
box -1 -1 -1 1 1 1 0 0
box -0.5 -0.5 -12 0.5 0.5 -8 1 1
cylinder 0 20 80 0
)";

} // namespace

TEST(ModelBuilderFile, TwoBoneModelLoads) {
    MdlgenModel model;
    unsigned badLine = 0;
    ASSERT_TRUE(MdlgenParse(TWO_BONES, &model, &badLine)) << "line " << badLine;
    Loaded l = Load(MdlgenContainer(2, MdlgenStream2(model)));
    ASSERT_EQ(l.geometryCode, MdlCode::Ok);
    ASSERT_EQ(l.skeletonCode, MdlCode::Ok);
    EXPECT_EQ(l.textures, (std::vector<std::u16string>{u"box.dds", u"tail.dds"}));
    // ASSERT, since the lines below index the vector and would read past its end.
    ASSERT_EQ(l.geometry.m_geoHdrs.size(), 2u);
    EXPECT_EQ(l.geometry.m_geoHdrs[1].material, 1u);
    EXPECT_EQ(l.geometry.m_geoHdrs[1].format, 0x105u) << "position, normal, one texture set";
    // Six faces with four corners each give 24; corners are not shared because the normals differ.
    EXPECT_EQ(l.geometry.m_geoHdrs[0].vertexCount, 24u);
    EXPECT_EQ(l.geometry.m_transformCount, 2u);
    EXPECT_EQ(l.geometry.m_textures[1].fileIndex, 1u);
    ASSERT_EQ(l.skeleton.m_bones.size(), 2u);
    EXPECT_EQ(l.skeleton.m_bones[1].pivot[2], -10.0f);
    ASSERT_EQ(l.skeleton.m_sequences.size(), 2u);
    EXPECT_EQ(l.skeleton.m_sequences[1].id, 4u);
    EXPECT_EQ(l.skeleton.m_cylinders[2].radius, 20.0f)
        << "slots past the list take the first record";
    EXPECT_EQ(l.skeleton.m_impostorDistance, 3000.0f);
}

TEST(ModelBuilderFile, BrokenVariantsFailWithTheirCodes) {
    // Each row makes one change to a default model and expects an error from one reader only, with
    // Ok from the other.
    struct Case {
        const char* what;
        void (*change)(MdlgenModel*);
        MdlCode geometry, skeleton;
    } cases[] = {
        {"pixel shader 8", [](MdlgenModel* m) { m->materials[0].pixelShader = 8; },
         MdlCode::Materials, MdlCode::Ok},
        {"texture name past the list", [](MdlgenModel* m) { m->materials[0].textureIndex = 3; },
         MdlCode::Materials, MdlCode::Ok},
        {"a material of 16 layers", [](MdlgenModel* m) { m->materials[0].layers.resize(16); },
         MdlCode::Materials, MdlCode::Ok},
        {"no sequences", [](MdlgenModel* m) { m->sequences.clear(); }, MdlCode::Ok,
         MdlCode::Sequences},
        {"a one-key bone track",
         [](MdlgenModel* m) {
             m->bones[0].scales.push_back({0, {1, 1, 1, 0}});
         },
         MdlCode::Ok, MdlCode::Bones},
        {"falling rotation keys",
         [](MdlgenModel* m) {
             m->bones[0].rotations = {{100, {0, 0, 0, 1}}, {50, {0, 0, 0, 1}}};
         },
         MdlCode::Ok, MdlCode::Bones},
    };
    for (const Case& c : cases) {
        // A new model for each row keeps one row's damage out of the next.
        MdlgenModel model;
        c.change(&model);
        Loaded l = Load(MdlgenContainer(2, MdlgenStream2(model)));
        EXPECT_EQ(l.geometryCode, c.geometry) << c.what;
        EXPECT_EQ(l.skeletonCode, c.skeleton) << c.what;
    }
}

TEST(ModelBuilderFile, DescriptionErrorsNameTheLine) {
    MdlgenModel model;
    unsigned badLine = 0;
    EXPECT_FALSE(MdlgenParse("bone 0 0 0\nkey 3 p 0 1 2 3\n", &model, &badLine));
    EXPECT_EQ(badLine, 2u) << "a key of a bone that does not exist";
    EXPECT_FALSE(MdlgenParse("# fine\n\nwobble 1\n", &model, &badLine));
    EXPECT_EQ(badLine, 3u);
}
