#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdltestmodel.h"
#include "mdlgen.h"

namespace {

constexpr uint32_t ROOT = 0, SPINE = 1, ARM = 2, HAND = 3, HEAD = 4;
constexpr uint32_t NO_MATRIX = 0x10000000;
constexpr uint32_t SPINE_POINT_KEY = 9;
constexpr uint32_t BOX_VERTICES = 24, BOX_INDICES = 36;

// A composited skeleton root - spine - arm - hand, with head on the spine; the low byte of a
// bone's flags names its parent, 1-based.
MdlgenModel Skeleton() {
    MdlgenModel model;
    model.skeletonFlags |= 0x1;
    model.bones.assign(5, MdlgenBone{});
    const uint32_t parents[5] = {0, ROOT + 1, SPINE + 1, ARM + 1, SPINE + 1};
    for (uint32_t b = 0; b < 5; ++b)
        model.bones[b].flags = parents[b];
    model.bones[HEAD].flags |= 0x40000000; // a billboard bit survives
    model.boxes.clear();
    model.actionPoints = {{SPINE_POINT_KEY, {0, 0, 1}, SPINE}};
    model.modelSignature = 0x51;
    model.visibilitySignature = 0x52;
    return model;
}

MdlgenModel Piece(uint32_t bone, float minX, float maxX, const char16_t* texture) {
    MdlgenModel model;
    model.boxes[0].bone = bone;
    model.boxes[0].min[0] = minX;
    model.boxes[0].max[0] = maxX;
    model.textures = {texture};
    model.modelSignature = 0x51;
    model.visibilitySignature = 0x52;
    model.fileFlags = 0x2;
    model.groupedBoxes = true;
    return model;
}

class ModelCombineTest : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        for (HModel model : m_models)
            ModelClose(model);
        ModelShutdown();
        EXPECT_EQ(ModelRecordCount(), 0u);
        LogQueueClose(m_log);
        GrRecorded::TearDown();
    }
    std::u16string Write(const std::string& name, const MdlgenModel& model) {
        return MdlTestWriteModel("mdlcombine_" + name, model);
    }
    // A model of the skeleton recombined from the pieces.
    ModelInstance* Combine(const std::vector<MdlgenModel>& pieces, uint32_t* results) {
        const std::u16string skeleton = Write("skeleton.mdl", Skeleton());
        std::vector<std::u16string> names;
        for (size_t i = 0; i < pieces.size(); ++i)
            names.push_back(Write("piece" + std::to_string(i) + ".mdl", pieces[i]));
        std::vector<const char16_t*> pointers;
        for (const std::u16string& name : names)
            pointers.push_back(name.c_str());
        const float origin[3] = {0, 0, 0};
        HModel model = ModelCreateFromSkeleton(skeleton.c_str(), origin, 0, nullptr);
        m_models.push_back(model);
        ModelRecombine(model, uint32_t(pointers.size()), pointers.data(), results);
        return ModelFromHandle(model);
    }

    std::vector<HModel> m_models;
    LogQueue* m_log = nullptr;
};

std::vector<uint16_t> Indices(const ModelGeometry& g, const ModelGeosetRec& r, int level) {
    std::vector<uint16_t> indices;
    for (uint32_t i = 0; i < r.indexCount[level]; ++i)
        indices.push_back(LoadU16(g.m_data.data() + r.indexOffset[level] + 2 * i));
    return indices;
}

std::vector<uint32_t> Words(const ModelGeometry& g, uint32_t offset, uint32_t count) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < count; ++i)
        words.push_back(LoadU32(g.m_data.data() + offset + 4 * i));
    return words;
}

} // namespace

// Only hand and head carry vertices: root, spine and arm stay as bones without matrices so
// the walk still reaches hand and head; head pops back past hand and arm to the spine.
TEST_F(ModelCombineTest, BonesWithoutVerticesStayAsParentsWithoutMatrices) {
    uint32_t results[2] = {0xFF, 0xFF};
    ModelInstance* instance =
        Combine({Piece(HAND, -1, 1, u"box.dds"), Piece(HEAD, 3, 4, u"box.dds")}, results);
    EXPECT_EQ(results[0], 0x2u);
    EXPECT_EQ(results[1], 0x2u);
    const ModelSkeleton& s = instance->m_skel->m_skel;
    ASSERT_EQ(s.m_bones.size(), 5u);
    const uint32_t flags[5] = {0 | NO_MATRIX, 0 | (1u << 8) | NO_MATRIX, 0 | NO_MATRIX, 0,
                               2 | 0x40000000};
    for (uint32_t b = 0; b < 5; ++b)
        EXPECT_EQ(s.m_bones[b].flags, flags[b]) << "bone " << b;
    EXPECT_EQ(s.m_finalPop, 3) << "root, spine and head are left on the stack";
    ASSERT_EQ(s.m_actionPoints.size(), 1u);
    EXPECT_EQ(s.m_actionPoints[0].bone, SPINE);

    const ModelGeometry& g = instance->m_geom->m_geo;
    ASSERT_EQ(g.m_geoHdrs.size(), 1u) << "one material: one geoset";
    const ModelGeosetRec& r = g.m_geoHdrs[0];
    EXPECT_EQ(r.vertexCount, 2 * BOX_VERTICES);
    EXPECT_EQ(r.indexCount[0], 2 * BOX_INDICES);
    EXPECT_EQ(Words(g, r.groupOffset, r.groupCount), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(Words(g, r.transformTableOffset, r.transformTableCount),
              (std::vector<uint32_t>{0, 1}))
        << "hand and head take matrices 0 and 1";
    EXPECT_EQ(g.m_transformCount, 2u);
    EXPECT_EQ(g.m_headerA, 0x51u);
    EXPECT_TRUE(ModelIsLoaded(m_models.back()));
    LogTestDrain(m_log);
    ModelDraw(m_models.back(), 0.1f, nullptr, 0);
    EXPECT_TRUE(LogTestDrain(m_log).empty()) << "the new pop counts walk the transform stack";
}

// Texture names differing in case are one file; a piece made against another skeleton is left
// out and the rest combine.
TEST_F(ModelCombineTest, PathsMatchCaseBlindAndForeignPiecesAreLeftOut) {
    MdlgenModel foreign = Piece(HEAD, 3, 4, u"box.dds");
    foreign.modelSignature = 0x99;
    uint32_t results[3] = {0xFF, 0xFF, 0xFF};
    ModelInstance* instance = Combine(
        {Piece(HAND, -1, 1, u"Skin.DDS"), foreign, Piece(HEAD, 3, 4, u"skin.dds")}, results);
    EXPECT_EQ(results[0], 0x2u);
    EXPECT_EQ(results[1], 0u) << "another skeleton's piece";
    EXPECT_EQ(results[2], 0x2u);
    const ModelGeometry& g = instance->m_geom->m_geo;
    ASSERT_EQ(g.m_geoHdrs.size(), 1u);
    ASSERT_EQ(instance->m_geom->m_texNames.size(), 1u);
    const std::u16string& path = instance->m_geom->m_texNames[0];
    ASSERT_GT(path.size(), 8u) << "joined to the piece's folder";
    EXPECT_EQ(path.substr(path.size() - 8), u"Skin.DDS") << "the first spelling";
    for (const std::string& line : LogTestDrain(m_log))
        EXPECT_EQ(line.find("refused"), std::string::npos) << "the joined name loads: " << line;
}

// Two pieces meet on seams: vertices of one key and matching texture coordinates become one
// vertex with the first piece's position and normal; every seam vertex skins through both
// bones.
TEST_F(ModelCombineTest, SeamsWeldAndSkinThroughOneTransformSet) {
    MdlgenModel hand = Piece(HAND, -1, 1, u"box.dds");
    MdlgenModel head = Piece(HEAD, 1.01f, 3, u"box.dds");
    // Hand's +x face: vertex 4 at uv (0, 0), vertex 5 at (1, 0); head's -x face: vertex 0 at
    // (0, 0), vertex 3 at (0, 1).
    hand.boxSeams = {{{4, 1, 1}, {5, 2, 2}}};
    head.boxSeams = {{{0, 1, 1}, {3, 2, 2}}};
    uint32_t results[2] = {};
    ModelInstance* instance = Combine({hand, head}, results);
    const ModelGeometry& g = instance->m_geom->m_geo;
    ASSERT_EQ(g.m_geoHdrs.size(), 1u);
    const ModelGeosetRec& r = g.m_geoHdrs[0];
    EXPECT_EQ(r.vertexCount, 2 * BOX_VERTICES - 1) << "one pair welded, one pair kept apart";
    EXPECT_EQ(Words(g, r.groupOffset, r.groupCount), (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(Words(g, r.transformTableOffset, r.transformTableCount),
              (std::vector<uint32_t>{0, 1, 0, 1}));
    const std::vector<uint16_t> indices = Indices(g, r, 0);
    // Hand's list puts vertex 4 at 6 and vertex 5 at 7; head's list starts at 36 with vertex
    // 0 and has vertex 3 at 41.
    EXPECT_EQ(indices[6], indices[36]) << "the welded pair";
    EXPECT_NE(indices[7], indices[41]) << "texture coordinates differ";
    const auto vertex = [&](uint16_t index) {
        return g.m_data.data() + r.vertexOffset + size_t(index) * GrFvfVertexBytes(r.format);
    };
    const float expected[2][6] = {{1, -1, -1, 1, 0, 0}, {1, 1, -1, 1, 0, 0}};
    const uint16_t seams[3] = {indices[36], indices[41], indices[7]};
    for (int i = 0; i < 3; ++i) {
        const uint8_t* v = vertex(seams[i]);
        const float* want = expected[i == 0 ? 0 : 1];
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(LoadF32(v + 4 * k), want[k]) << "seam vertex " << i << " position " << k;
            // The builder's normals go through the stored form's packing.
            EXPECT_NEAR(LoadF32(v + 16 + 4 * k), want[3 + k], 1e-3)
                << "seam vertex " << i << " normal";
        }
        EXPECT_EQ(LoadU32(v + 12), 2u) << "seam vertex " << i << " skins through both bones";
    }
}
