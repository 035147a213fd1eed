/*
 * Builds small model files with MdlgenModel, loads them through the public model calls and checks
 * what comes back. A test reads the results either through those calls or by turning the HModel
 * into its ModelInstance and looking at flags, cached records and the graphics objects on the
 * recording back end. Handles made by a test are queued in the fixture, so a test body can stop at
 * a failed ASSERT without closing them. TearDown then closes models, textures, the model system,
 * the log and the graphics device in that order, and counts instances and records on the way to
 * show that no reference was left over.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grtexture.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdltestmodel.h"
#include "mdlgen.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace mdlinst_test {

namespace {

// Action point keys of the Pointed model. HAND sits on points 0 and 2 and HEAD on point 1, so a
// lookup by key has a duplicate to deal with.
constexpr uint32_t HAND = 5, HEAD = 6;

// The rings measured here are centred on the model's z axis, so the largest x is the radius and
// the two z values are the ends.
struct RingExtent {
    float maxX, minZ, maxZ;
};

// How far the first submodel of a graphics model reaches in x and in z.
RingExtent Extent(HandleRec* grModel) {
    // Needs a graphics model with at least one submodel. The position is read as three floats at
    // the start of a vertex, and stride counts bytes, so a vertex format with other data first
    // would give wrong extents.
    const CIGrGeosetData& ring = *IGrModelFromHandle(grModel)->m_submodel[0].m_geoset->m_data;
    // The bounds start inside out, so the first vertex replaces all three. A geoset without
    // vertices gives these start values back.
    RingExtent e = {-1e30f, 1e30f, -1e30f};
    for (uint32_t v = 0; v < ring.vertexCount; ++v) {
        const float* p = reinterpret_cast<const float*>(&ring.vertices[v * ring.stride]);
        e.maxX = std::max(e.maxX, p[0]);
        e.minZ = std::min(e.minZ, p[2]);
        e.maxZ = std::max(e.maxZ, p[2]);
    }
    return e;
}

// Builder models written as loose files, instances on the recording back end; every handle
// is closed before the device goes.
class ModelInstanceTest : public GrRecorded {
protected:
    // The queue is open before a test body starts, so Logged can find lines written as early as
    // the first ModelCreate.
    void SetUp() override {
        GrRecorded::SetUp();
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        // Newest handle first. Closing a parent also drops the references it holds on linked
        // children, so the live count below reaches 0 only when both handles and links are gone.
        for (auto it = m_models.rbegin(); it != m_models.rend(); ++it)
            ModelClose(*it);
        // These are the test's own handles. A model given one as a blit texture keeps a separate
        // handle, so closing here never closes the model's.
        for (HandleRec* texture : m_textures)
            HandleClose(texture);
        // EXPECT rather than ASSERT, so a leaked instance is reported and the shutdown steps below
        // still run.
        EXPECT_EQ(ModelLiveInstanceCount(), 0u);
        ModelShutdown();
        EXPECT_EQ(ModelRecordCount(), 0u) << "records alive after the last instance and shutdown";
        LogQueueClose(m_log);
        GrRecorded::TearDown();
    }
    // Returns the name that ModelCreate takes. The prefix becomes part of the file name, so a
    // model that refers to another by a literal name has to spell it out.
    std::u16string Write(const std::string& name, const MdlgenModel& model) {
        return MdlTestWriteModel("mdlinst_" + name, model);
    }
    // The placement is away from the origin and differs on each axis, so a result in model space
    // can't pass for one in world space. blit, when given, points to an array with one texture for
    // each blit slot.
    HModel Create(const std::u16string& name, const HGrTexture* blit = nullptr) {
        const float origin[3] = {10, 20, 30};
        HModel model = ModelCreate(name.c_str(), origin, 0, blit);
        m_models.push_back(model);
        return model;
    }
    // Writes the file on each call, so using a name a second time writes that file again before it
    // is loaded.
    HModel Create(const std::string& name, const MdlgenModel& model) {
        return Create(Write(name, model));
    }
    // Drops the test's handle early; the instance may live on through links.
    void Close(HModel model) {
        // The handle must still be in the list, since erasing the end iterator is undefined.
        // Taking it out first keeps TearDown from closing it a second time.
        m_models.erase(std::find(m_models.begin(), m_models.end(), model));
        ModelClose(model);
    }
    // Two boxes become two geosets, and the three points repeat HAND with different positions.
    // Tests depend on both counts, for example six detail levels from two geosets.
    static MdlgenModel Pointed() {
        MdlgenModel model;
        model.boxes.assign(2, MdlgenBox{});
        model.actionPoints = {{HAND, {1, 2, 3}, 0}, {HEAD, {0, 0, 9}, 0}, {HAND, {4, 5, 6}, 0}};
        return model;
    }
    // Taking the sequences away is enough to make the file invalid. The boxes and action points
    // stay, so a test can show that they are not used.
    static MdlgenModel Invalid() {
        MdlgenModel model = Pointed();
        model.sequences.clear();
        return model;
    }
    // Sixteen pixels fill the single 4 x 4 level. The returned handle belongs to the fixture, so a
    // test must not close it.
    HGrTexture Texture() {
        std::vector<uint32_t> pixels(16, 0xFF808080);
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
        HGrTexture texture = GrTextureCreate(levels, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
        m_textures.push_back(texture);
        return texture;
    }
    // Compares whole lines and takes the waiting lines out of the queue, whether or not one
    // matches. Two lines expected from the same call therefore can't be checked with two calls of
    // this.
    bool Logged(const std::string& line) {
        for (const std::string& l : LogTestDrain(m_log))
            if (l == line)
                return true;
        return false;
    }

    // Handles still to be closed, in order of creation. A test that calls ModelCreateFromSkeleton
    // directly has to add the handle itself.
    std::vector<HModel> m_models;
    std::vector<HandleRec*> m_textures;
    LogQueue* m_log = nullptr;
};

} // namespace

// Three different failures, two of them with a file on disk and one without, must end in the same
// placeholder state.
TEST_F(ModelInstanceTest, AFileThatIsNotValidShowsTheRingAndIsNotLoaded) {
    struct Case {
        const char* what;
        std::u16string name;
    } cases[] = {
        {"no sequences", Write("invalid.mdl", Invalid())},
        {"no components", Write("empty.mdl",
                                [] {
                                    // A default MdlgenModel already has a component, so the boxes
                                    // are cleared to get a file with none.
                                    MdlgenModel m;
                                    m.boxes.clear();
                                    return m;
                                }())},
        {"no such file", u"/nonexistent/model.mdl"},
    };
    for (const Case& c : cases) {
        HModel model = Create(c.name);
        ASSERT_TRUE(model) << c.what << ": a handle all the same";
        EXPECT_FALSE(ModelIsLoaded(model)) << c.what;
        HandleRec* gr = ModelFromHandle(model)->m_grModel;
        ASSERT_TRUE(gr) << c.what;
        const RingExtent ring = Extent(gr);
        EXPECT_FLOAT_EQ(ring.maxX, 36) << c.what << ": the 36 x 72 ring";
        EXPECT_EQ(ring.minZ, -72.0f) << c.what;
        EXPECT_EQ(ring.maxZ, 0.0f) << c.what;
        // The call is ignored on an unloaded model: 100 is asked for and the value stays at the
        // initial 255.
        ModelSetOpacity(model, 100);
        EXPECT_EQ(ModelGetOpacity(model), 255u) << c.what << ": opacity needs a loaded model";
        std::vector<float> positions;
        // The invalid file does have HAND points, so an empty answer shows that the points are
        // withheld and not just absent.
        ModelGetAttachPoints(model, HAND, &positions, nullptr);
        EXPECT_TRUE(positions.empty()) << c.what;
    }
}

TEST_F(ModelInstanceTest, InstancesOfOneFileShareTheDetailLevels) {
    const std::u16string name = Write("shared.mdl", Pointed());
    HModel first = Create(name);
    ASSERT_TRUE(ModelIsLoaded(first));
    ModelGeometryFile* geometry = ModelFromHandle(first)->m_geom;
    ASSERT_EQ(geometry->m_geosets.size(), 6u) << "three levels per geoset";
    // A copy, not a reference, so that the comparison after the second build would notice handles
    // replaced in the record.
    const std::vector<HandleRec*> levels = geometry->m_geosets;
    // Handles may differ while the object behind them is the same, so the comparison is made on
    // the geosets.
    EXPECT_EQ(IGrGeosetFromHandle(levels[0]), IGrGeosetFromHandle(levels[1]))
        << "equal index counts give a second handle to the same geoset";
    HModel second = Create(name);
    EXPECT_EQ(ModelFromHandle(second)->m_geom, geometry);
    EXPECT_EQ(geometry->m_geosets, levels) << "the second build makes no new levels";
    const CIGrModel* a = IGrModelFromHandle(ModelFromHandle(first)->m_grModel);
    const CIGrModel* b = IGrModelFromHandle(ModelFromHandle(second)->m_grModel);
    ASSERT_EQ(a->m_submodel.Count(), 2u);
    // Submodel 1 comes from the second box. Equal pointers show that the graphics models of both
    // instances draw the same geoset object.
    EXPECT_EQ(a->m_submodel[1].m_geoset, b->m_submodel[1].m_geoset);
}

TEST_F(ModelInstanceTest, ComponentsTakeTheDefaultColourAndTheDebugId) {
    HModel model = Create("colour.mdl", Pointed());
    const CIGrModel* gr = IGrModelFromHandle(ModelFromHandle(model)->m_grModel);
    // (0.4, 0.4, 0.5) x 255 truncated: 102, 102, 127; alpha the applied opacity.
    EXPECT_EQ(gr->m_submodel[0].m_color, 0xFF66667Fu);
    EXPECT_EQ(gr->m_debugId, 0xF0000000u) << "a named geometry of a loose file";
    // The mask leaves the low three bits, so other bits of the second flag word don't disturb the
    // check.
    EXPECT_EQ(ModelFromHandle(model)->m_flags2 & 0x7, 1u) << "detail level 1";
}

TEST_F(ModelInstanceTest, AttachPointsBeforeTheFirstDrawAreThePlacement) {
    MdlgenModel file = Pointed();
    file.actionPoints.push_back({MODEL_ANCHOR_KEY, {7, 7, 7}, 0});
    // The radii 20, 21 and 22 differ so that the anchor's radius tells which cylinder it was read
    // from.
    file.cylinders = {{0, 20, 80, 0}, {1, 21, 80, 0}, {2, 22, 80, 0}};
    HModel model = Create("points.mdl", file);
    std::vector<uint32_t> keys;
    ModelGetAttachKeys(model, &keys);
    EXPECT_EQ(keys, (std::vector<uint32_t>{HAND, HEAD, HAND, MODEL_ANCHOR_KEY}));
    std::vector<float> positions, directions;
    ModelGetAttachPoints(model, HAND, &positions, &directions);
    // HAND matches two points, so six floats come back. Both triples are the placement (10, 20,
    // 30) and not the file's (1, 2, 3) and (4, 5, 6), as no draw has placed the points yet.
    EXPECT_EQ(positions, (std::vector<float>{10, 20, 30, 10, 20, 30})) << "once per point";
    EXPECT_EQ(directions, (std::vector<float>{0, 1, 0, 0, 1, 0})) << "the default forward";
    EXPECT_FALSE(ModelHasAttachPositions(model));
    float anchor[3] = {}, radius = 0;
    ASSERT_TRUE(ModelGetAnchorPoint(model, MODEL_ANCHOR_KIND_CENTER, anchor, &radius));
    EXPECT_EQ(anchor[2], 30.0f);
    EXPECT_EQ(radius, 22.0f) << "the radius of cylinder 2";
    EXPECT_FALSE(ModelGetAnchorPoint(model, 1, anchor, &radius)) << "only kind 2 is known";

    // A second point with the anchor key makes the anchor ambiguous, and the query then fails
    // instead of picking one of them.
    file.actionPoints.push_back({MODEL_ANCHOR_KEY, {8, 8, 8}, 0});
    HModel twoAnchors = Create("anchors.mdl", file);
    EXPECT_FALSE(ModelGetAnchorPoint(twoAnchors, MODEL_ANCHOR_KIND_CENTER, anchor, &radius));
}

TEST_F(ModelInstanceTest, QueriesAnswerFromTheRecords) {
    MdlgenModel file = Pointed();
    file.scale = 0;
    file.classFlags = 0x40;
    file.attachKey = 77;
    // The file has only cylinder 0, and the query for cylinder 2 below still gets its radius 20
    // and bottom -5.
    file.cylinders = {{0, 20, 80, -5}};
    const std::u16string name = Write("queries.mdl", file);
    HModel model = Create(name);
    EXPECT_EQ(ModelGetClassScale(model), 1.0f) << "a stored 0 reads as 1";
    EXPECT_EQ(ModelGetClassFlags(model), 0x40u);
    EXPECT_EQ(ModelGetAttachKey(model), 77u);
    float radius, top, bottom;
    ModelGetBoundingCylinder(model, 2, &radius, &top, &bottom);
    EXPECT_EQ(radius, 20.0f);
    EXPECT_EQ(bottom, -5.0f);
    // Room for seven characters and the terminator. Building the string from the buffer below
    // relies on that terminator.
    char16_t buffer[8];
    ModelGetFileName(model, 8, buffer);
    EXPECT_EQ(std::u16string(buffer), name.substr(0, 7)) << "cut to the buffer, terminated";
}

TEST_F(ModelInstanceTest, LinkingRules) {
    const std::u16string pointed = Write("parent.mdl", Pointed());
    HModel parent = Create(pointed);
    HModel child = Create(pointed);
    HModel broken = Create("broken.mdl", Invalid());

    ModelLink(parent, 999, child, 0);
    EXPECT_EQ(ModelFromHandle(parent)->m_linkCount, 0) << "no point has the key";
    ModelLink(parent, HAND, broken, MODEL_LINK_REQUIRE_LOADED);
    // The name of parent.mdl is ten characters long, so cutting ten off the path leaves the folder
    // and the prefix, to which the broken file's name is added.
    EXPECT_TRUE(Logged("Model " + std::string(pointed.begin(), pointed.end() - 10) +
                       "broken.mdl: invalid model file cannot be linked"));
    EXPECT_FALSE(ModelFromHandle(broken)->m_flags & MODEL_FLAG_LINKED);

    ModelLink(parent, HAND, child, 0);
    // This pointer stays valid through the test because the fixture keeps the child's handle open,
    // whatever happens to the link.
    ModelInstance* c = ModelFromHandle(child);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_LINKED);
    EXPECT_TRUE(c->m_flags & MODEL_FLAG_FOLLOW_OPACITY);
    EXPECT_EQ(ModelFromHandle(parent)->m_actionPoints[0].children.size(), 1u)
        << "the first point with the key";
    // A model can hang at one point only. The second link is refused, and the child stays at HAND.
    ModelLink(parent, HEAD, child, 0);
    EXPECT_TRUE(Logged("ModelLink(): Trying to link model that is already linked"));
    EXPECT_TRUE(ModelFromHandle(parent)->m_actionPoints[1].children.empty());

    ModelSetOpacity(parent, 128);
    EXPECT_EQ(ModelGetOpacity(child), 128u) << "the follower takes the parent's opacity";
    ModelLink(parent, HEAD, broken, MODEL_LINK_OWN_OPACITY);
    EXPECT_TRUE(ModelFromHandle(broken)->m_flags & MODEL_FLAG_LINKED)
        << "without link flag 1 an unloaded child links";
    ModelSetOpacity(parent, 64);
    EXPECT_EQ(ModelGetOpacity(child), 64u);
    EXPECT_EQ(ModelGetOpacity(broken), 255u) << "link flag 2 keeps its own opacity";

    // Unlinking clears the follow flag with the link flag. Of the two links made, the one to the
    // broken model remains, so the count falls from 2 to 1.
    ModelUnlink(parent, HAND, child);
    EXPECT_FALSE(c->m_flags & (MODEL_FLAG_LINKED | MODEL_FLAG_FOLLOW_OPACITY));
    EXPECT_EQ(ModelFromHandle(parent)->m_linkCount, 1);
    // The parent's link holds the child on after its handle goes.
    Close(broken);
    // Parent, child and the broken model, which now lives only by the parent's link reference.
    // Closing the parent next frees two of them and leaves the child, held by its own handle.
    EXPECT_EQ(ModelLiveInstanceCount(), 3u);
    Close(parent);
    EXPECT_EQ(ModelLiveInstanceCount(), 1u) << "the last link went with the parent";
}

TEST_F(ModelInstanceTest, BlitSlotsHoldTheirOwnHandles) {
    // The initialiser sets slot 1 alone and leaves the other five null, so only one slot starts
    // with a texture.
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {nullptr, Texture()};
    HModel model = Create(Write("blit.mdl", Pointed()), textures);
    // file starts as a non-null dummy, so finding null afterwards proves that the call wrote it.
    HGrTexture mine = nullptr, file = reinterpret_cast<HGrTexture>(1);
    ModelGetBlitTexture(model, 1, &mine, &file);
    ASSERT_TRUE(mine);
    EXPECT_NE(mine, textures[1]) << "a new handle";
    EXPECT_EQ(IGrTextureFromHandle(mine), IGrTextureFromHandle(textures[1]));
    // The getter hands out a handle that the caller owns. Without this close the texture would
    // keep a reference after the test.
    HandleClose(mine);
    EXPECT_EQ(file, nullptr);
    ModelSetBlitTexture(model, 1, nullptr);
    ModelGetBlitTexture(model, 1, &mine, nullptr);
    EXPECT_EQ(mine, nullptr);
    // 5 is the last of the six slots, so this checks the upper end of the range as well as setting
    // a slot after creation.
    ModelSetBlitTexture(model, 5, Texture());
    ModelGetBlitTexture(model, 5, &mine, nullptr);
    EXPECT_TRUE(mine);
    HandleClose(mine);
}

TEST_F(ModelInstanceTest, TheLastInstanceEmptiesTheUnusedRecords) {
    HModel model = Create("last.mdl", Pointed());
    // One file gives two cached records, its geometry and its skeleton.
    EXPECT_EQ(ModelRecordCount(), 2u);
    ModelSetKeepCache(true);
    Close(model);
    EXPECT_EQ(ModelRecordCount(), 2u) << "kept while the switch is on";
    ModelSetKeepCache(false);
    // The unused records are emptied when the last instance goes, so with the switch off again a
    // new instance is made and closed to bring that about.
    model = Create("last.mdl", Pointed());
    Close(model);
    EXPECT_EQ(ModelRecordCount(), 0u);
}

TEST_F(ModelInstanceTest, CollisionLayersAnswerInWorldSpace) {
    MdlgenModel file = Pointed();
    // Layers are counted from 1. The first box lies under the placement and spans z -20 to 0, or
    // 10 to 30 in the world; the second is about 100 units off in x, away from the points tested.
    file.collisions = {MdlgenBox{{-10, -10, -20}, {10, 10, 0}},
                       MdlgenBox{{90, -1, -1}, {110, 1, 1}}};
    HModel model = Create("collide.mdl", file); // placed at (10, 20, 30)
    const float point[3] = {10, 20, 30};
    float height = -1;
    ASSERT_TRUE(ModelGetCollisionHeight(model, point, 1, 0, &height));
    EXPECT_NEAR(height, 10, 0.01) << "the box's face nearest the cast's start, moved by 30";
    // Reset to a value that can't be a hit, so the check after the failed call can see whether it
    // was written.
    height = -1;
    EXPECT_FALSE(ModelGetCollisionHeight(model, point, 3, 0, &height)) << "no third layer";
    EXPECT_EQ(height, -1.0f) << "left alone";

    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0;
    bool changed = false;
    EXPECT_TRUE(ModelGetCollisionGeoset(model, point, 1, 1, &geoset, &checksum, &changed));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(geoset);
    EXPECT_NE(checksum, 0u);
    const uint32_t first = checksum;
    // The checksum from the first call is passed back in. Matching triangles give the same
    // checksum, and the call reports no change.
    EXPECT_FALSE(ModelGetCollisionGeoset(model, point, 1, 1, &geoset, &checksum, &changed));
    EXPECT_FALSE(changed) << "the same triangles: no change the second time";
    EXPECT_EQ(checksum, first);
    EXPECT_FALSE(ModelGetCollisionGeoset(model, point, 7, 1, &geoset, &checksum, &changed))
        << "a layer from map data past the file's list";
    EXPECT_EQ(checksum, 0u);
    EXPECT_EQ(geoset, nullptr);

    // The rays start at world (10, 20), which is (0, 0) in the model, below the first box. Upward
    // from z -1000 the bottom face at 10 is 1010 away; downward there is nothing to hit.
    const float below[3] = {10, 20, -1000}, up[3] = {0, 0, 1}, away[3] = {0, 0, -1};
    float distance = 1e9f;
    uint32_t layer = 9;
    ASSERT_TRUE(ModelCollisionTestRay(model, below, up, 0, &distance, &layer));
    EXPECT_EQ(layer, 1u);
    EXPECT_NEAR(distance, 1010, 0.01);
    // The hit above stored its distance here, so the start value is put back. A miss must leave it
    // as it was and set the layer to 0.
    distance = 1e9f;
    EXPECT_FALSE(ModelCollisionTestRay(model, below, away, 0, &distance, &layer));
    EXPECT_EQ(layer, 0u);
    EXPECT_EQ(distance, 1e9f) << "restored";
}

TEST_F(ModelInstanceTest, DebugViewsShowTheBoundingCylinders) {
    MdlgenModel file;
    // After its index, a cylinder has a radius, a top and a bottom. The view flips z: top 50 and
    // bottom 5 are drawn from -50 to -5, and a top of -30 is drawn at 30.
    file.cylinders = {{0, 10, 50, 5}, {1, 20, -30, 0}};
    HModel model = Create("debugview.mdl", file);
    ASSERT_TRUE(ModelIsLoaded(model));
    ModelInstance* instance = ModelFromHandle(model);
    struct Case {
        uint32_t kind;
        bool view;
        RingExtent extent;
    } cases[] = {
        {7, true, {10, -50, -5}}, // from the top down to the bottom
        {8, true, {20, 0, 30}},   // a negative top: from 0 down to it
        {0, false, {}},           // none
        {11, false, {}},          // no such kind
        {9, false, {}},           // no lights in the file
        {7, true, {10, -50, -5}}, // again after none
    };
    // The order of the cases matters, as each one replaces the view left by the one before. The
    // last shows that a view can be built again after kinds that left none.
    for (const Case& c : cases) {
        ModelSetDebugView(model, c.kind);
        ASSERT_EQ(instance->m_grEffectModel != nullptr, c.view) << "kind " << c.kind;
        if (!c.view)
            continue;
        const RingExtent e = Extent(instance->m_grEffectModel);
        EXPECT_FLOAT_EQ(e.maxX, c.extent.maxX) << "kind " << c.kind;
        EXPECT_FLOAT_EQ(e.minZ, c.extent.minZ) << "kind " << c.kind;
        EXPECT_FLOAT_EQ(e.maxZ, c.extent.maxZ) << "kind " << c.kind;
        EXPECT_EQ(IGrModelGetDebugId(IGrModelFromHandle(instance->m_grEffectModel)), 0xD0000000u)
            << "a loose file has no archive id";
        EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY);
    }
    // The view before this had radius 10, so finding 20 proves that the overlay call switched to
    // kind 8.
    ModelSetOverlay(model, 8);
    ASSERT_TRUE(instance->m_grEffectModel);
    EXPECT_FLOAT_EQ(Extent(instance->m_grEffectModel).maxX, 20) << "the map's name sets the view";
}

TEST_F(ModelInstanceTest, SoundParametersAreKeptInKeyOrder) {
    HModel model = Create("soundparams.mdl", MdlgenModel{});
    ModelSetSoundParam(model, 30, 1);
    ModelSetSoundParam(model, 10, 2);
    // ModelSetVariable stores into the same list as ModelSetSoundParam, so its key must land
    // between 10 and 30.
    ModelSetVariable(model, 20, 3);
    ModelSetSoundParam(model, 10, 4);
    const std::vector<ModelSoundParam>& params = ModelFromHandle(model)->m_soundParams;
    ASSERT_EQ(params.size(), 3u) << "a stored key is replaced, not added";
    const uint32_t keys[3] = {10, 20, 30};
    const int32_t values[3] = {4, 3, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(params[i].key, keys[i]) << i;
        EXPECT_EQ(params[i].value, values[i]) << i;
    }
    // The store function is tried on a copy, so the model's own list stays as checked above.
    std::vector<ModelSoundParam> list = params;
    EXPECT_FALSE(ModelSoundParamStore(&list, 20, 3)) << "the same value changes nothing";
    EXPECT_TRUE(ModelSoundParamStore(&list, 20, -3));
    // A new key counts as a change even with the value 0. Being smaller than the others, it goes
    // to the front.
    EXPECT_TRUE(ModelSoundParamStore(&list, 5, 0));
    EXPECT_EQ(list.front().key, 5u);
}

TEST_F(ModelInstanceTest, ASkeletonModelHoldsPrivateCopiesAndNoGeometry) {
    MdlgenModel base;
    // An id of its own marks this sequence, so that it can be recognised later in the copy of the
    // lineage skeleton.
    base.sequences[0].id = 7;
    Write("skelbase.mdl", base);
    MdlgenModel file = Pointed();
    file.lineage = {u"mdlinst_skelbase.mdl"};
    file.sequences[0].lineage = 1;
    const std::u16string name = Write("skeleton.mdl", file);
    const float origin[3] = {1, 2, 3};
    HModel model = ModelCreateFromSkeleton(name.c_str(), origin, 0, nullptr);
    // The model was not made through Create, so it is queued by hand, before a check can fail.
    m_models.push_back(model);
    ModelInstance* instance = ModelFromHandle(model);
    EXPECT_FALSE(ModelIsLoaded(model)) << "no components until recombined";
    EXPECT_TRUE(instance->m_flags & MODEL_CREATE_SKELETON_ONLY);
    EXPECT_TRUE(instance->m_geom->m_name.empty());
    EXPECT_FALSE(ModelFileIsCached(MODEL_RECORD_GEOMETRY, name.c_str())) << "the skeleton alone";
    ModelSkeletonFile* copy = instance->m_skel;
    ASSERT_TRUE(copy->m_parent);
    EXPECT_NE(copy, copy->m_parent);
    // The instance holds the private copy and the copy holds the cached source, so one model puts
    // a count of 1 on the source.
    EXPECT_EQ(copy->m_parent->m_instanceCount, 1) << "the copy holds its source";
    EXPECT_EQ(copy->m_name, name);
    ASSERT_EQ(copy->m_lineage.size(), 1u);
    ModelSkeletonFile* lineageCopy = copy->m_lineage[0];
    ASSERT_TRUE(lineageCopy->m_parent);
    EXPECT_EQ(lineageCopy->m_parent, copy->m_parent->m_lineage[0]);
    EXPECT_EQ(lineageCopy->m_parent->m_instanceCount, 2) << "held by the source and the copy";
    EXPECT_EQ(lineageCopy->m_skel.m_sequences[0].id, 7u);
    std::vector<uint32_t> keys;
    ModelGetAttachKeys(model, &keys);
    EXPECT_EQ(keys, (std::vector<uint32_t>{HAND, HEAD, HAND})) << "answered from the copy";
    // A second model of the skeleton shares the source, not the copy.
    HModel other = ModelCreateFromSkeleton(name.c_str(), origin, 0, nullptr);
    m_models.push_back(other);
    // Each model gets its own copy while both copies point to one source, whose count rises from 1
    // to 2.
    EXPECT_NE(ModelFromHandle(other)->m_skel, copy);
    EXPECT_EQ(ModelFromHandle(other)->m_skel->m_parent, copy->m_parent);
    EXPECT_EQ(copy->m_parent->m_instanceCount, 2);
}

TEST_F(ModelInstanceTest, RecombiningKeepsChildrenAndResetsTheSkeletonCopy) {
    MdlgenModel file = Pointed();
    // This bit lets ModelRecombine work on the skeleton. Without it the call leaves the model as
    // it is, as the last test shows.
    file.skeletonFlags |= 0x1; // the file marks the skeleton as composited
    file.attachKey = 77;
    file.sequences[0].id = 0x2A;
    const std::u16string name = Write("composited.mdl", file);
    const std::u16string piece = Write("piece.mdl", MdlgenModel{});
    const float origin[3] = {0, 0, 0};
    HModel model = ModelCreateFromSkeleton(name.c_str(), origin, 0, nullptr);
    m_models.push_back(model);
    HModel hand = Create(piece), head = Create(piece);
    ModelLink(model, HAND, hand, 0);
    ModelLink(model, HEAD, head, 0);
    ModelInstance* instance = ModelFromHandle(model);
    instance->m_skel->m_skel.m_attachKey = 5; // changed since: the reset restores it
    // Two overlay entries of one sequence: started again once, by its id.
    instance->m_layers = {{{0, 0, 0}, 0, 0.5f}, {{0, 0, 0}, 1, 0.5f}};
    // Drops the lines logged so far, so that the match below can only come from the recombining.
    LogTestDrain(m_log);

    const char16_t* names[2] = {piece.c_str(), u"/nonexistent/piece.mdl"};
    // Both results start at 0xFF, so a 0 must have been written. The first piece exists and still
    // gets 0, because the second can't be loaded.
    uint32_t results[2] = {0xFF, 0xFF};
    ModelRecombine(model, 2, names, results);
    EXPECT_EQ(results[0], 0u) << "a missing piece stops the merge";
    EXPECT_EQ(results[1], 0u);
    EXPECT_TRUE(Logged("model " + std::string(name.begin(), name.end()) +
                       " has no deformers for sequence 0x2a:0"))
        << "the overlay's sequence was played again";
    EXPECT_FALSE(ModelIsLoaded(model)) << "an empty geometry builds the placeholder";
    ASSERT_TRUE(instance->m_grModel);
    EXPECT_EQ(IGrModelFromHandle(instance->m_grModel)->m_layer, 1u) << "draw group 1";
    EXPECT_EQ(ModelGetAttachKey(model), 77u) << "the copy was reset from its source";
    EXPECT_EQ(instance->m_linkCount, 2);
    ASSERT_EQ(instance->m_actionPoints.size(), 3u);
    // The points are made afresh by the rebuild, so the children must have been carried over, each
    // to the point it hung at before.
    EXPECT_EQ(instance->m_actionPoints[0].children,
              (std::vector<ModelInstance*>{ModelFromHandle(hand)}));
    EXPECT_EQ(instance->m_actionPoints[1].children,
              (std::vector<ModelInstance*>{ModelFromHandle(head)}));
    EXPECT_TRUE(ModelFromHandle(hand)->m_flags & MODEL_FLAG_LINKED);
    EXPECT_TRUE(instance->m_flags & MODEL_FLAG_DIRTY);

    const uint32_t ids[1] = {0x1234};
    // Results may be null here. This second recombining, by ids, must also keep both children
    // linked.
    ModelRecombineIds(model, 1, ids, nullptr); // a scratch result array
    EXPECT_FALSE(ModelIsLoaded(model));
    EXPECT_EQ(instance->m_linkCount, 2);
}

TEST_F(ModelInstanceTest, ASkeletonNotMadeForCombiningIsLeftAlone) {
    const std::u16string name = Write("plain.mdl", Pointed());
    const float origin[3] = {0, 0, 0};
    HModel model = ModelCreateFromSkeleton(name.c_str(), origin, 0, nullptr);
    m_models.push_back(model);
    // Kept to compare by address: a rebuild would have replaced the graphics model, so an
    // unchanged pointer shows that the call stopped early.
    HandleRec* before = ModelFromHandle(model)->m_grModel;
    const char16_t* names[1] = {name.c_str()};
    ModelRecombine(model, 1, names, nullptr);
    EXPECT_EQ(ModelFromHandle(model)->m_grModel, before) << "not rebuilt";
    EXPECT_TRUE(Logged("Model " + std::string(name.begin(), name.end()) +
                       ": skeleton is not composited; geometry not recombined"));
}

} // namespace mdlinst_test
