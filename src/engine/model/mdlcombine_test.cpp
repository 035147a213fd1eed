#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grprogram.h"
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
MdlgenModel Skeleton(uint32_t extraRoots = 0) {
    MdlgenModel model;
    model.skeletonFlags |= 0x1;
    model.bones.assign(5 + extraRoots, MdlgenBone{});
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
    ModelInstance* Combine(const std::vector<MdlgenModel>& pieces, uint32_t* results,
                           const MdlgenModel& skeletonModel = Skeleton()) {
        // Names never repeat: a record read for one case waits in the cache after it.
        const std::string serial = std::to_string(m_serial++);
        const std::u16string skeleton = Write("skeleton" + serial + ".mdl", skeletonModel);
        std::vector<std::u16string> names;
        for (size_t i = 0; i < pieces.size(); ++i)
            names.push_back(Write("piece" + serial + "_" + std::to_string(i) + ".mdl", pieces[i]));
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
    uint32_t m_serial = 0;
};

// A piece whose box draws with a compiled material file after the layered one: one texture
// and one constant of the given value.
MdlgenModel BinaryPiece(uint32_t bone, float minX, float maxX, uint32_t constant) {
    MdlgenModel model = Piece(bone, minX, maxX, u"skin.dds");
    MdlgenBinaryMaterial binary;
    binary.textures = {0};
    binary.constants = {constant};
    binary.constantNames = {"fxGlow"};
    model.binaryMaterials = {binary};
    model.materialFiles = {u"Skin.omat"};
    model.boxes[0].material = 1;
    return model;
}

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
    // 0 and has vertex 3 at 40 (a lower face turns the other way).
    EXPECT_EQ(indices[6], indices[36]) << "the welded pair";
    EXPECT_NE(indices[7], indices[40]) << "texture coordinates differ";
    const auto vertex = [&](uint16_t index) {
        return g.m_data.data() + r.vertexOffset + size_t(index) * GrFvfVertexBytes(r.format);
    };
    const float expected[2][6] = {{1, -1, -1, 1, 0, 0}, {1, 1, -1, 1, 0, 0}};
    const uint16_t seams[3] = {indices[36], indices[40], indices[7]};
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

// Geosets of compiled material files combine as layered ones do: equal materials share one
// geoset, and the binary materials follow the layered ones with their files, textures and
// constants renamed into the combined model's tables.
TEST_F(ModelCombineTest, BinaryMaterialsCombineAfterTheLayeredOnes) {
    MdlgenModel mixed = BinaryPiece(HEAD, 3, 4, 6); // another constant value: its own material
    mixed.boxes.push_back(mixed.boxes[0]);
    mixed.boxes[0].material = 0;
    mixed.boxes[1].min[0] = 5;
    mixed.boxes[1].max[0] = 6;
    uint32_t results[3] = {};
    ModelInstance* instance =
        Combine({BinaryPiece(HAND, -1, 1, 5), BinaryPiece(HAND, 1, 2, 5), mixed}, results);
    EXPECT_EQ(results[0], 0x2u);
    EXPECT_EQ(results[2], 0x2u);
    const ModelGeometry& g = instance->m_geom->m_geo;
    ASSERT_EQ(g.m_geoHdrs.size(), 3u);
    ASSERT_EQ(g.m_materials.size(), 1u);
    ASSERT_EQ(g.m_binaryMaterials.size(), 2u);
    // Combinations in the order they were met: the first two pieces' binary one, the third
    // piece's layered one, then its binary one.
    const uint32_t materials[3] = {1, 0, 2},
                   vertices[3] = {2 * BOX_VERTICES, BOX_VERTICES, BOX_VERTICES};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g.m_geoHdrs[i].material, materials[i]) << "geoset " << i;
        EXPECT_EQ(g.m_geoHdrs[i].vertexCount, vertices[i]) << "geoset " << i;
    }
    const std::vector<std::u16string>& files = instance->m_geom->m_materialNames;
    ASSERT_EQ(files.size(), 1u) << "one file for both binary materials";
    ASSERT_GT(files[0].size(), 9u) << "joined to the piece's folder";
    EXPECT_EQ(files[0].substr(files[0].size() - 9), u"Skin.omat");
    const std::vector<std::u16string>& textures = instance->m_geom->m_texNames;
    ASSERT_EQ(g.m_binaryTextures.size(), 2u);
    for (uint32_t b = 0; b < 2; ++b) {
        const ModelBinaryMaterialRec& m = g.m_binaryMaterials[b];
        EXPECT_EQ(m.nameIndex, 0u) << "binary material " << b;
        EXPECT_EQ(m.extra, 1u) << "binary material " << b;
        ASSERT_EQ(m.constantCount, 1u) << "binary material " << b;
        EXPECT_EQ(m.firstConstant, b) << "constants follow one another";
        const uint32_t name = g.m_binaryTextures[b].fileIndex & 0x7F;
        ASSERT_LT(name, textures.size());
        EXPECT_EQ(textures[name].substr(textures[name].size() - 8), u"skin.dds");
    }
    ASSERT_EQ(g.m_constantIds.size(), 2u);
    ASSERT_EQ(g.m_constantNames.size(), 2u);
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_EQ(Words(g, g.m_constantOffset + MDL_CONSTANT_RECORD_BYTES * c, 2),
                  (std::vector<uint32_t>{0, 5 + c}))
            << "constant " << c;
        EXPECT_STREQ(reinterpret_cast<const char*>(&g.m_data[g.m_constantNames[c]]), "fxGlow");
        EXPECT_EQ(g.m_constantIds[c], GrMaterialConstantFind("fxGlow"));
    }
    ModelDraw(m_models.back(), 0.1f, nullptr, 0);
    LogTestDrain(m_log);
}

// A skin group is a set: the order a piece lists its bones in does not make another group.
TEST_F(ModelCombineTest, GroupsOfOneSetInAnyOrderAreOne) {
    MdlgenModel a = Piece(0, -1, 1, u"box.dds"), b = Piece(0, 2, 3, u"box.dds");
    a.boxGroups = {{7, 3}};
    b.boxGroups = {{3, 7}};
    uint32_t results[2] = {};
    ModelInstance* instance = Combine({a, b}, results, Skeleton(3));
    const ModelGeometry& g = instance->m_geom->m_geo;
    ASSERT_EQ(g.m_geoHdrs.size(), 1u);
    const ModelGeosetRec& r = g.m_geoHdrs[0];
    EXPECT_EQ(Words(g, r.groupOffset, r.groupCount), (std::vector<uint32_t>{2}))
        << "(7, 3) and (3, 7) share one group";
    EXPECT_EQ(Words(g, r.transformTableOffset, r.transformTableCount),
              (std::vector<uint32_t>{0, 1}))
        << "bones 3 and 7 take matrices 0 and 1 in bone order";
}

// A level takes a source's own reduced list only where its length differs from the level above.
TEST_F(ModelCombineTest, DetailLevelsTakeTheListsThatDiffer) {
    MdlgenModel piece = Piece(HAND, -1, 1, u"box.dds");
    piece.boxLevels = {{300, 300, 120}};
    uint32_t results[1] = {};
    ModelInstance* instance = Combine({piece}, results);
    const ModelGeometry& g = instance->m_geom->m_geo;
    ASSERT_EQ(g.m_geoHdrs.size(), 1u);
    const ModelGeosetRec& r = g.m_geoHdrs[0];
    EXPECT_EQ(r.indexCount[0], 300u);
    EXPECT_EQ(r.indexCount[1], 300u) << "list 0 serves level 1";
    EXPECT_EQ(r.indexCount[2], 120u) << "list 2 serves level 2";
    // The builder's list 2 cycles the box's triangles from the third face on; one group keeps
    // the vertices in place.
    const std::vector<uint16_t> level0 = Indices(g, r, 0), level2 = Indices(g, r, 2);
    EXPECT_EQ(level2[0], level0[12]);
    EXPECT_EQ(level2[35], level0[47 % 36]);
    EXPECT_EQ(std::vector<uint16_t>(level0.begin(), level0.begin() + 36),
              std::vector<uint16_t>(level0.begin() + 36, level0.begin() + 72));
}

// More groups than a geoset holds: the graphics core would refuse the geoset, so the
// combination is left out, logged once.
TEST_F(ModelCombineTest, TooManyGroupsLeaveTheCombinationOut) {
    MdlgenModel a = Piece(0, -1, 1, u"box.dds"), b = Piece(0, -1, 1, u"box.dds");
    a.boxes.assign(130, a.boxes[0]);
    b.boxes.assign(127, b.boxes[0]);
    for (uint32_t i = 0; i < 130; ++i)
        a.boxes[i].bone = i;
    for (uint32_t i = 0; i < 127; ++i)
        b.boxes[i].bone = 130 + i;
    uint32_t results[2] = {};
    LogTestDrain(m_log);
    ModelInstance* instance = Combine({a, b}, results, Skeleton(252));
    EXPECT_TRUE(instance->m_geom->m_geo.m_geoHdrs.empty());
    size_t said = 0;
    for (const std::string& line : LogTestDrain(m_log))
        said += line.find("Too many groups for '") != std::string::npos;
    EXPECT_EQ(said, 1u);
    ModelDraw(m_models.back(), 0.1f, nullptr, 0);
}

// Pieces are downloaded files: one that breaks what the merge relies on is left out (or its
// geoset is), said once, and the others combine.
TEST_F(ModelCombineTest, PiecesTheMergeCannotReadAreLeftOut) {
    struct Case {
        const char* what;
        void (*damage)(MdlgenModel*);
        uint32_t result; // of the damaged piece
    };
    const Case cases[] = {
        {"a light", [](MdlgenModel* m) { m->lights = {MdlgenLight{}}; }, 0},
        {"a light visibility object",
         [](MdlgenModel* m) {
             m->visLists = {{{1, 0}}};
         },
         0},
        {"geosets without skin groups",
         [](MdlgenModel* m) {
             m->groupedBoxes = false;
             m->boxes.push_back(m->boxes[0]);
         },
         0x2},
        {"a group of five bones",
         [](MdlgenModel* m) {
             m->boxGroups = {{0, 1, 2, 3, 4}};
         },
         0x2},
        {"a bone past the skeleton", [](MdlgenModel* m) { m->boxes[0].bone = 40; }, 0x2},
        {"a binary material naming no material file",
         [](MdlgenModel* m) {
             *m = BinaryPiece(HEAD, 3, 4, 5);
             m->materialFiles.clear();
         },
         0x2},
        {"a texture transform without the flag",
         [](MdlgenModel* m) {
             m->materials[0].layers = {MdlgenLayer{}};
             m->materials[0].layers[0].transformHash = 0x1234;
         },
         0x2},
    };
    for (const Case& c : cases) {
        MdlgenModel bad = Piece(HEAD, 3, 4, u"box.dds");
        c.damage(&bad);
        uint32_t results[2] = {0xFF, 0xFF};
        LogTestDrain(m_log);
        ModelInstance* instance = Combine({Piece(HAND, -1, 1, u"box.dds"), bad}, results);
        const ModelGeometry& g = instance->m_geom->m_geo;
        EXPECT_EQ(results[0], 0x2u) << c.what;
        EXPECT_EQ(results[1], c.result) << c.what;
        ASSERT_EQ(g.m_geoHdrs.size(), 1u) << c.what;
        EXPECT_EQ(g.m_geoHdrs[0].vertexCount, BOX_VERTICES) << c.what << ": only the sound piece";
        size_t said = 0;
        for (const std::string& line : LogTestDrain(m_log))
            said += line.find("cannot be combined") != std::string::npos;
        EXPECT_EQ(said, 1u) << c.what << ": said once";
        ModelDraw(m_models.back(), 0.1f, nullptr, 0);
    }
}

// Limits of the combined skeleton fail the whole combination: nothing is merged, the skeleton
// is left as loaded and the model draws its placeholder.
TEST_F(ModelCombineTest, SkeletonLimitsFailTheWholeCombination) {
    struct Case {
        const char* what;
        void (*damage)(MdlgenModel*);
    };
    const Case cases[] = {
        {"31 points on one bone",
         [](MdlgenModel* m) {
             m->actionPoints.assign(31, MdlgenActionPoint{SPINE_POINT_KEY, {0, 0, 1}, SPINE});
         }},
        {"a bone before its parent", [](MdlgenModel* m) { m->bones[ARM].flags = HAND + 1; }},
    };
    for (const Case& c : cases) {
        MdlgenModel skeleton = Skeleton();
        c.damage(&skeleton);
        uint32_t results[1] = {0xFF};
        LogTestDrain(m_log);
        ModelInstance* instance = Combine({Piece(HAND, -1, 1, u"box.dds")}, results, skeleton);
        EXPECT_EQ(results[0], 0u) << c.what;
        EXPECT_TRUE(instance->m_geom->m_geo.m_geoHdrs.empty()) << c.what;
        EXPECT_EQ(instance->m_skel->m_skel.m_bones.size(), 5u) << c.what;
        bool said = false;
        for (const std::string& line : LogTestDrain(m_log))
            said |= line.find("bones cannot be combined") != std::string::npos;
        EXPECT_TRUE(said) << c.what;
        ModelDraw(m_models.back(), 0.1f, nullptr, 0);
    }
}

// Two points of the skeleton and a piece's emitter on one bone: three points on it, together
// after the sort, the emitter sitting on its own.
TEST_F(ModelCombineTest, EmittersBecomePointsBesideTheSkeletons) {
    MdlgenModel skeleton = Skeleton();
    skeleton.actionPoints = {{SPINE_POINT_KEY, {0, 0, 1}, SPINE},
                             {SPINE_POINT_KEY + 1, {0, 0, 2}, SPINE},
                             {SPINE_POINT_KEY + 2, {0, 0, 3}, HEAD}};
    MdlgenModel piece = Piece(HAND, -1, 1, u"box.dds");
    MdlgenCloud cloud;
    cloud.transform = int32_t(HAND);
    MdlgenEmitter emitter;
    emitter.bone = SPINE;
    emitter.position[2] = 5;
    cloud.emitters = {emitter};
    piece.clouds = {cloud};
    uint32_t results[1] = {};
    ModelInstance* instance = Combine({piece}, results, skeleton);
    const ModelSkeleton& s = instance->m_skel->m_skel;
    ASSERT_EQ(s.m_bones.size(), 5u);
    EXPECT_EQ((s.m_bones[SPINE].flags >> 8) & 0x1F, 3u);
    ASSERT_EQ(s.m_actionPoints.size(), 4u);
    for (uint32_t p = 0; p < 3; ++p)
        EXPECT_EQ(s.m_actionPoints[p].bone, SPINE) << "point " << p;
    EXPECT_EQ(s.m_actionPoints[3].bone, HEAD);
    const ModelGeometry& g = instance->m_geom->m_geo;
    ASSERT_EQ(g.m_clouds.size(), 1u);
    ASSERT_EQ(g.m_emitters.size(), 1u);
    const uint32_t point = g.m_data[g.m_emitters[0].offset + 16];
    ASSERT_LT(point, 3u);
    EXPECT_EQ(s.m_actionPoints[point].key, 0u);
    EXPECT_EQ(s.m_actionPoints[point].position[2], 5.0f);
    EXPECT_EQ(LoadU32(g.m_data.data() + g.m_clouds[0].offset + 4), 0u)
        << "the cloud's bone is hand, the one matrix";
    EXPECT_TRUE(ModelIsLoaded(m_models.back()));
    LogTestDrain(m_log);
    ModelDraw(m_models.back(), 0.1f, nullptr, 0);
    EXPECT_TRUE(LogTestDrain(m_log).empty()) << "the bone pass reaches every emitter";
}

// Each piece's cloud on track 2 lands in track 2's list, numbered in combination order.
TEST_F(ModelCombineTest, CloudsOfOneTrackShareItsList) {
    MdlgenModel skeleton = Skeleton();
    skeleton.visTracks = {MdlgenVisTrack{}, MdlgenVisTrack{}};
    std::vector<MdlgenModel> pieces;
    for (uint32_t i = 0; i < 2; ++i) {
        MdlgenModel piece = Piece(i ? HEAD : HAND, -1, 1, u"box.dds");
        MdlgenCloud cloud;
        cloud.lifetime[0] = 1.0f + float(i); // two clouds, told apart
        cloud.emitters = {MdlgenEmitter{}};
        piece.clouds = {cloud};
        piece.visLists = {{}, {{2, 0}}};
        pieces.push_back(piece);
    }
    uint32_t results[2] = {};
    ModelInstance* instance = Combine(pieces, results, skeleton);
    const ModelGeometry& g = instance->m_geom->m_geo;
    ASSERT_EQ(g.m_clouds.size(), 2u);
    ASSERT_EQ(g.m_visibilityLists.offsets.size(), 2u);
    EXPECT_EQ(Words(g, g.m_visibilityLists.offsets[0], 1), (std::vector<uint32_t>{0}));
    EXPECT_EQ(Words(g, g.m_visibilityLists.offsets[1], 5), (std::vector<uint32_t>{2, 2, 0, 2, 1}));
    EXPECT_EQ(LoadF32(g.m_data.data() + g.m_clouds[1].offset + 52), 2.0f)
        << "clouds in source order";
}

// A second recombination rebuilds the skeleton's points and layers: what was attached by key
// and what played as an overlay carries over.
TEST_F(ModelCombineTest, RecombinationKeepsChildrenAndOverlays) {
    MdlgenModel skeleton = Skeleton();
    skeleton.deformers = {{0, 0, {SPINE + 1, HEAD + 1}}};
    uint32_t results[1] = {};
    ModelInstance* instance = Combine({Piece(HAND, -1, 1, u"box.dds")}, results, skeleton);
    HModel model = m_models.back();
    const float origin[3] = {0, 0, 0};
    const std::u16string childName = Write("child.mdl", Piece(0, -1, 1, u"box.dds"));
    HModel child = ModelCreate(childName.c_str(), origin, 0, nullptr);
    ModelLink(model, SPINE_POINT_KEY, child, 0);
    ModelPlayLayer(model, 0, 0.5f, 0);
    ASSERT_EQ(instance->m_layers.size(), 1u) << "head is not kept: the spine alone moves";
    EXPECT_EQ(instance->m_layers[0].bone, 1u);
    const std::u16string piece = Write("other.mdl", Piece(HEAD, 3, 4, u"box.dds"));
    const char16_t* names[1] = {piece.c_str()};
    ModelRecombine(model, 1, names, results);
    EXPECT_EQ(results[0], 0x2u);
    EXPECT_EQ(instance->m_skel->m_skel.m_bones.size(), 3u) << "root, spine and head remain";
    bool carried = false;
    for (const ModelActionPoint& point : instance->m_actionPoints)
        if (point.key == SPINE_POINT_KEY)
            carried = point.children.size() == 1 && point.children[0] == ModelFromHandle(child);
    EXPECT_TRUE(carried) << "the child stays on its point";
    ASSERT_EQ(instance->m_layers.size(), 2u) << "the overlay plays on, now with the head";
    EXPECT_EQ(instance->m_layers[0].bone, 1u);
    EXPECT_EQ(instance->m_layers[1].bone, 2u) << "the head's new number";
    ModelClose(child);
}

// A skin group shared by two combinations is numbered in each by that combination's own list.
TEST_F(ModelCombineTest, GroupNumbersBelongToTheirCombination) {
    MdlgenModel piece = Piece(HEAD, -1, 1, u"a.dds");
    piece.textures = {u"a.dds", u"b.dds"};
    piece.materials.assign(2, MdlgenMaterial{});
    piece.materials[1].textureIndex = 1;
    piece.boxes.assign(3, piece.boxes[0]);
    piece.boxes[1].bone = HAND;
    piece.boxes[2].bone = HAND;
    piece.boxes[2].material = 1;
    uint32_t results[1] = {};
    ModelInstance* instance = Combine({piece}, results);
    const ModelGeometry& g = instance->m_geom->m_geo;
    ASSERT_EQ(g.m_geoHdrs.size(), 2u);
    const ModelGeosetRec& r = g.m_geoHdrs[0];
    ASSERT_EQ(r.vertexCount, 2 * BOX_VERTICES);
    EXPECT_EQ(Words(g, r.transformTableOffset, r.transformTableCount),
              (std::vector<uint32_t>{1, 0}))
        << "head, then hand (hand's matrix is 0: it comes first in bone order)";
    const uint32_t stride = GrFvfVertexBytes(r.format);
    for (uint32_t v = 0; v < r.vertexCount; ++v)
        EXPECT_EQ(LoadU32(g.m_data.data() + r.vertexOffset + v * stride + 12), v / BOX_VERTICES)
            << "vertex " << v << " skins through its own box's group";
}

// Each piece's cloth is carried over whole: its material and bones renumbered, its arrays as
// they were, and the combined model builds one graphics cloth for each.
TEST_F(ModelCombineTest, ClothsCarryOverWithTheirBonesRenumbered) {
    std::vector<MdlgenModel> pieces = {Piece(HAND, -1, 1, u"box.dds"),
                                       Piece(HEAD, 3, 4, u"cloth.dds")};
    for (MdlgenModel& piece : pieces) {
        MdlgenCloth cloth;
        cloth.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        cloth.indices = {0, 1, 2};
        piece.cloths = {cloth};
    }
    uint32_t results[2] = {};
    ModelInstance* instance = Combine(pieces, results);
    const ModelGeometry& g = instance->m_geom->m_geo;
    ASSERT_EQ(g.m_geoHdrs.size(), 2u) << "two textures: two geosets";
    ASSERT_EQ(g.m_cloths.offsets.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t* head = g.m_data.data() + g.m_cloths.offsets[i];
        EXPECT_EQ(LoadU32(head + 8), i) << "cloth " << i << " takes its piece's material";
        EXPECT_EQ(LoadU32(head + 46 + 4), 0u) << "cloth " << i << ": the root's matrix";
    }
    EXPECT_EQ(g.m_transformCount, 3u) << "root, hand and head";
    EXPECT_EQ(instance->m_skel->m_skel.m_bones[ROOT].flags & NO_MATRIX, 0u);
    LogTestDrain(m_log);
    ModelDraw(m_models.back(), 0.1f, nullptr, 0);
    EXPECT_EQ(instance->m_iCloths.size(), 2u);
    EXPECT_TRUE(LogTestDrain(m_log).empty());
}
