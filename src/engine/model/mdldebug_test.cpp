/*
 * Writes small model files to disk, loads them with ModelCreate and checks the second, debug view
 * model that a view kind hangs on an instance. The first test calls only a colour function; the
 * others choose a kind with ModelSetDebugView, ModelDebugViewSet or ModelDebugViewBuild and then
 * read the result through m_grEffectModel, comparing submodel counts and colours. Changing the
 * kind replaces or drops that view, so a pointer from View has to be fetched again after a change.
 */
#include <fstream>

#include "engine/gr/grmodel.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdltestmodel.h"

namespace {

class ModelDebugViewTest : public MdlTestModels {
protected:
    // A model file with collision data beside its drawing chunks.
    HModel WithCollision(const std::string& name, const std::vector<MdlgenSolid>& solids,
                         const std::vector<MdlgenPathPoint>& points, MdlgenModel file = {}) {
        std::vector<MdlgenChunk> chunks = MdlgenStream2(file);
        for (MdlgenChunk& c : MdlgenCollisionChunks(solids, points))
            chunks.push_back(c);
        const char* dir = std::getenv("HV_TEST_DIR");
        const std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
        const std::vector<uint8_t> bytes = MdlgenContainer(2, chunks);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before ModelCreate is given its name.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Widens byte by byte, which keeps the path right only while it is plain ASCII.
        const std::u16string name16(path.begin(), path.end());
        const float at[3] = {0, 0, 0};
        m_models.push_back(ModelCreate(name16.c_str(), at, 0, nullptr));
        return m_models.back();
    }
    // Null means that the instance has no view at the moment, so tests assert on the result before
    // they read submodels.
    static const CIGrModel* View(HModel model) {
        HandleRec* view = ModelFromHandle(model)->m_grEffectModel;
        return view ? IGrModelFromHandle(view) : nullptr;
    }
};

TEST_F(ModelDebugViewTest, VolumeColoursFollowTheirFlags) {
    // The flags combine as bits: 12 is 8 + 4, 13 adds 1 and 14 adds 2, which turns 0x60CF6060 into
    // 0x6000FF00 or 0x600000FF. Flags 0 is the one row with 0xFF in the top byte.
    const struct {
        uint32_t flags, colour;
    } cases[] = {
        {0, 0xFF000000}, {13, 0x6000FF00}, {14, 0x600000FF}, {12, 0x60CF6060},
        {4, 0x60FFFF00}, {8, 0x6000FFFF},  {3, 0x6000FF00},  {16, 0x60000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelDebugVolumeColour(c.flags), c.colour) << "flags " << c.flags;
}

TEST_F(ModelDebugViewTest, BoneGroupsAreColouredInTurn) {
    // Seven groups cover the four colours and the wrap: group 4 has the colour of group 0 again,
    // and group 6 that of group 2.
    const uint32_t expected[] = {0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00,
                                 0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000};
    for (uint32_t group = 0; group < std::size(expected); ++group)
        EXPECT_EQ(ModelDebugBoneGroupColour(group), expected[group]) << "group " << group;
    MdlgenModel file;
    file.boxes.assign(3, MdlgenBox{});
    file.groupedBoxes = true;
    HModel model = WithCollision("dbg_groups", {}, {}, file);
    ModelInstance* instance = ModelFromHandle(model);
    // Both kinds run on one instance, so the second pass also covers replacing a view that is
    // already there.
    for (uint32_t kind : {MODEL_DEBUG_VIEW_BONE_GROUPS, MODEL_DEBUG_VIEW_DIRECTIONS}) {
        ModelSetDebugView(model, kind);
        ASSERT_TRUE(View(model)) << "kind " << kind;
        EXPECT_EQ(View(model)->m_submodel.Count(),
                  IGrModelFromHandle(instance->m_grModel)->m_submodel.Count())
            << "the copy keeps the instance's submodel numbers";
        EXPECT_TRUE(instance->m_flags & MODEL_FLAG_SECOND_MODEL_FOLLOWS);
    }
    TArray<HandleRec*> list;
    ModelDraw(model, 0.1f, &list, 0);
    EXPECT_EQ(list.Count(), 2u) << "the model and its view";
    ModelSetDebugView(model, 0);
    EXPECT_FALSE(instance->m_flags & MODEL_FLAG_SECOND_MODEL_FOLLOWS);
}

TEST_F(ModelDebugViewTest, VolumesAreClippedSolidsAndBadPlanesAreSkipped) {
    const float lo[3] = {-10, -10, -10}, hi[3] = {10, 10, 10};
    // With (2, 0, 0) as normal and 10 as distance, normal times distance gives (20, 0, 0), whose
    // dot product with the normal is 40 and not 10.
    MdlgenSolid bad = MdlgenBoxSolid(1, lo, hi);
    bad.planes[0] = {2, 0, 0, 10}; // not a unit normal: its point lies off the plane
    // The bad solid stands between two good ones, so the count of 2 also shows that skipping it
    // does not end the walk; submodel 1 must come from the third solid.
    HModel model = WithCollision("dbg_volumes",
                                 {MdlgenBoxSolid(0, lo, hi), bad, MdlgenBoxSolid(1, lo, hi)}, {});
    ModelSetDebugView(model, MODEL_DEBUG_VIEW_VOLUMES);
    const CIGrModel* view = View(model);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->m_submodel.Count(), 2u) << "the volume with a bad plane is left out";
    EXPECT_EQ(view->m_submodel[0].m_color, 0x60CF6060u) << "kind 0: flags 12";
    EXPECT_EQ(view->m_submodel[1].m_color, 0x6000FF00u) << "kind 1: flags 13";
    EXPECT_EQ(IGrModelGetDebugId(const_cast<CIGrModel*>(view)) & 0xF0000000, 0xD0000000u);
    EXPECT_TRUE(Logged("volume skipped"));
    // Kind 3: the same volumes after the collision geosets (none here).
    ModelSetDebugView(model, 3);
    ASSERT_TRUE(View(model));
    EXPECT_EQ(View(model)->m_submodel.Count(), 2u);
}

TEST_F(ModelDebugViewTest, FlatPathsShowLinesPortalsAndSquares) {
    const std::vector<MdlgenPathPoint> points = {
        {0, 1, 0, 0, {0, 0, 0}},    // a square, the line starts
        {0, 2, 0, 0, {100, 0, 0}},  // the line ends
        {1, 0, 3, 2, {200, 50, 0}}, // a portal; the walk ends with the records
    };
    // No solids are given, so whatever the views show comes from the path points alone.
    HModel model = WithCollision("dbg_paths", {}, points);
    ModelSetDebugView(model, MODEL_DEBUG_VIEW_FLAT_PATHS);
    const CIGrModel* view = View(model);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->m_submodel.Count(), 3u);
    EXPECT_EQ(view->m_submodel[0].m_color, 0xFFFF0000u);
    EXPECT_EQ(view->m_submodel[1].m_color, 0xFF00FF00u);
    EXPECT_EQ(view->m_submodel[2].m_color, 0xFFFFFFFFu);
    ModelSetDebugView(model, MODEL_DEBUG_VIEW_COLLISION);
    ASSERT_TRUE(View(model));
    EXPECT_EQ(View(model)->m_submodel.Count(), 2u) << "path walls and portals, translucent";
}

TEST_F(ModelDebugViewTest, EveryKindBuildsOrFindsNothingAndElevenIsRefused) {
    MdlgenModel file;
    file.soundPaths = {u"a.wav"};
    file.sounds = {{0xFFFF, 0, 0, 0, {0, 0, -20}}, {0xFFFF, 0, 0, 300, {10, 0, 0}}};
    HModel model = WithCollision("dbg_kinds", {}, {}, file);
    ModelInstance* instance = ModelFromHandle(model);
    // The result and the view are checked apart: kinds 1 to 4 and 9 return 1 though this file
    // gives them nothing to show, while 0 and 11 return 0. A missing view is therefore no sign of
    // a refused kind.
    const struct {
        uint32_t kind, result;
        bool view;
    } cases[] = {
        {0, 0, false}, {1, 1, false}, {2, 1, false}, {3, 1, false}, {4, 1, false}, {5, 1, true},
        {6, 1, true},  {7, 1, true},  {8, 1, true},  {9, 1, false}, {10, 1, true}, {11, 0, false},
    };
    for (const auto& c : cases) {
        // Drops the view of the previous row, which could otherwise be mistaken for one built by
        // this kind.
        ModelDebugViewSet(instance, 0);
        EXPECT_EQ(ModelDebugViewBuild(instance, c.kind), c.result) << "kind " << c.kind;
        EXPECT_EQ(instance->m_grEffectModel != nullptr, c.view) << "kind " << c.kind;
    }
    ModelDebugViewSet(instance, MODEL_DEBUG_VIEW_SOUNDS);
    ASSERT_TRUE(View(model));
    EXPECT_EQ(View(model)->m_submodel.Count(), 4u) << "a box and a ring per sound";
    EXPECT_EQ(View(model)->m_submodel[1].m_color, 0x7F00FF00u);
    // The same kind again makes a new view model.
    ModelSetDebugView(model, MODEL_DEBUG_VIEW_SOUNDS);
    EXPECT_TRUE(instance->m_grEffectModel);
    EXPECT_EQ(instance->m_debugView, MODEL_DEBUG_VIEW_SOUNDS);
    // A view is still in place here, so this checks that a refused kind removes the old one
    // instead of leaving it.
    ModelSetDebugView(model, 11);
    EXPECT_FALSE(instance->m_grEffectModel) << "past 10: empty";
}

} // namespace
