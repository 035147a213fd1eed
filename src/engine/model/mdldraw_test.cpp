/*
 * Draws small generated models through ModelDraw and checks what a draw leaves behind: the level
 * bits of the instance, the submodels of its graphics model and the draw list. The fixture makes
 * and places the instance, then reads both sides back through their handles. A draw keeps state on
 * the instance, so several tests draw one model more than once and the order of those draws is
 * part of the check. The last two tests look at placement, its log lines and the view stack
 * without drawing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdldraw.h"
#include "engine/model/mdltestmodel.h"
#include "mdlgen.h"

namespace {

// A loaded two-geoset model whose first bounding cylinder is 72 high, so the detail measure
// is the plain squared distance.
class ModelDrawTest : public MdlTestModels {
protected:
    HModel Create(const char* name, MdlgenModel file = Two()) {
        return MakeModel(std::string("mdldraw_") + name, file);
    }
    // The action point gives ModelLink a place to hang children. Tests that need other boxes
    // change the returned copy before they hand it to Create.
    static MdlgenModel Two() {
        MdlgenModel file;
        file.boxes.assign(2, MdlgenBox{});
        file.cylinders = {{0, 10, 72, 0}};
        file.actionPoints = {{1, {0, 0, 0}, 0}};
        return file;
    }
    void Place(HModel model, float x) {
        const float at[3] = {x, 0, 0};
        ModelSetPositionOnly(model, at);
    }
    // The low three bits of m_flags2 hold the level itself as 1, 2 or 4, so the masked word
    // compares with it directly.
    uint32_t Level(HModel model) { return ModelFromHandle(model)->m_flags2 & 0x7; }
    const CIGrModel* Gr(HModel model) {
        return IGrModelFromHandle(ModelFromHandle(model)->m_grModel);
    }
};

} // namespace

TEST_F(ModelDrawTest, DetailFollowsTheSquaredDistance) {
    MdlgenModel file = Two();
    file.boxes[1].material = 0;
    HModel model = Create("detail.mdl", file);
    struct Case {
        float x;
        uint32_t level;
    } cases[] = {{499, 1}, {500, 2}, {1249, 2}, {1250, 4}, {0, 1}};
    // The limits belong to the coarser level: 499 squared is 249001 and stays at level 1, 500
    // squared is 250000 and goes to level 2. The closing 0 checks that a model coming near gets
    // its top level back.
    for (const Case& c : cases) {
        Place(model, c.x);
        ModelDraw(model, 0, nullptr, 0);
        EXPECT_EQ(Level(model), c.level) << "at distance " << c.x;
    }
    Place(model, 1250);
    ModelForceTopDetail(true);
    ModelDraw(model, 0, nullptr, 0);
    EXPECT_EQ(Level(model), 1u) << "forced top detail";
    ModelForceTopDetail(false);
    // At this distance a free choice would give level 4, so the 1 seen here can only be left over
    // from the forced draw above.
    ModelDraw(model, 0, nullptr, MODEL_DRAW_KEEP_DETAIL);
    EXPECT_EQ(Level(model), 1u) << "draw flag 2 keeps the level";
    ModelDraw(model, 0, nullptr, 0);
    EXPECT_EQ(Level(model), 4u);
    EXPECT_EQ(Gr(model)->m_submodel[0].m_geoset,
              IGrGeosetFromHandle(ModelFromHandle(model)->m_geom->m_geosets[2]))
        << "level 4 draws the third table";
}

// Every triangle of a builder box, plain or split into cells, faces out of the box (its
// corners' cross product points away from the centre): the side the back end draws under the
// default culling, so a box seen from outside shows its near faces.
TEST_F(ModelDrawTest, EveryBoxFaceIsWoundOutwards) {
    for (uint32_t segments : {1u, 2u}) {
        MdlgenModel file = Two();
        file.boxes = {MdlgenBox{{-3, -2, 1}, {5, 4, 9}, 0, 0}};
        file.boxes[0].segments = segments;
        HModel model = Create(segments == 1 ? "wound1.mdl" : "wound2.mdl", file);
        ModelDraw(model, 0, nullptr, 0);
        const CIGrGeosetData& mesh = *Gr(model)->m_submodel[0].m_geoset->m_data;
        // Each of the six faces is cut into segments x segments cells of two triangles: 12
        // triangles for a plain box, 48 triangles and 144 indices for two segments.
        const uint32_t triangles = 12 * segments * segments;
        ASSERT_EQ(mesh.indices.Count(), 3 * triangles);
        // Midpoint of the box corners (-3, -2, 1) and (5, 4, 9).
        const float centre[3] = {1, 1, 5};
        auto corner = [&](uint32_t i, int axis) {
            float v;
            memcpy(&v, mesh.vertices.Ptr() + size_t(mesh.indices[i]) * mesh.stride + 4 * axis, 4);
            return v;
        };
        for (uint32_t t = 0; t < triangles; ++t) {
            float e1[3], e2[3], mid[3];
            for (int k = 0; k < 3; ++k) {
                e1[k] = corner(3 * t + 1, k) - corner(3 * t, k);
                e2[k] = corner(3 * t + 2, k) - corner(3 * t, k);
                mid[k] = (corner(3 * t, k) + corner(3 * t + 1, k) + corner(3 * t + 2, k)) / 3 -
                         centre[k];
            }
            const float normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
            // On the face at x = 5 the middle lies 4 out from the centre, so the normal must point
            // along +x. A triangle without area has a zero normal and fails as well.
            EXPECT_GT(normal[0] * mid[0] + normal[1] * mid[1] + normal[2] * mid[2], 0)
                << "triangle " << t << " of a box of " << segments << " faces into the box";
        }
    }
}

TEST_F(ModelDrawTest, HiddenGeosetsComeBackWithoutTheFlag) {
    HModel model = Create("hide.mdl");
    ModelDraw(model, 0, nullptr, MODEL_DRAW_HIDE_GEOSETS);
    EXPECT_EQ(Gr(model)->m_submodel[1].m_shown, 0u);
    // The second draw must write the shown state back, since the first one left it at 0 on the
    // submodel.
    ModelDraw(model, 0, nullptr, 0);
    EXPECT_EQ(Gr(model)->m_submodel[0].m_shown, 1u);
    EXPECT_EQ(Gr(model)->m_submodel[1].m_shown, 1u);
}

TEST_F(ModelDrawTest, TheDrawListGetsTheModelAndItsChildren) {
    HModel parent = Create("parent.mdl");
    HModel child = Create("child.mdl");
    HModel hidden = Create("hidden.mdl");
    ModelLink(parent, 1, child, 0);
    ModelLink(parent, 1, hidden, MODEL_LINK_NOT_DRAWN);
    TArray<HandleRec*> list;
    ModelDraw(parent, 0.1f, &list, 0);
    ASSERT_EQ(list.Count(), 2u) << "the parent and the child its draw places";
    EXPECT_EQ(list[0], ModelFromHandle(parent)->m_grModel);
    EXPECT_EQ(list[1], ModelFromHandle(child)->m_grModel);
    // Emptied by hand between draws, so that each count below belongs to one draw.
    list.SetCount(0);
    Place(parent, 0); // dirty again: the full pass runs
    ModelDraw(parent, 0.1f, &list, MODEL_DRAW_NOT_OWN);
    EXPECT_EQ(list.Count(), 0u) << "draw flag 8 animates without appending, and passes down";
    EXPECT_TRUE(ModelHasAttachPositions(child)) << "the child was animated all the same";
    list.SetCount(0);
    ModelSetOpacity(parent, 0);
    ModelDraw(parent, 0.1f, &list, 0);
    EXPECT_EQ(list.Count(), 0u) << "an invisible parent and its follower append nothing";
}

TEST_F(ModelDrawTest, PlacementMatrixAndItsChecks) {
    float rows[3][4];
    const float at[3] = {1, 2, 3};
    ModelBuildMatrix(at, MODEL_DEFAULT_FORWARD, MODEL_DEFAULT_UP, 1, rows);
    const float identity[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(rows[r][c], identity[r][c]) << "row " << r << " column " << c;
    const float east[3] = {1, 0, 0};
    // A quarter turn from the default facing moves the axes off the diagonal, and there they carry
    // the scale: 2 and -2.
    ModelBuildMatrix(at, east, MODEL_DEFAULT_UP, 2, rows);
    EXPECT_EQ(rows[0][1], 2.0f) << "right = forward x up = (0, 1, 0) for east, scaled";
    EXPECT_EQ(rows[1][0], -2.0f);

    HModel model = Create("placed.mdl");
    // Length 2, which the log reports as its square, 4.000000.
    const float longForward[3] = {0, 2, 0};
    ModelSetPosition(model, at, longForward, MODEL_DEFAULT_UP);
    std::vector<std::string> lines = LogTestDrain(m_log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000) "
                                 "mag 4.000000 or up",
                                 0),
              0u);
    EXPECT_EQ(ModelFromHandle(model)->m_forward[1], 1.0f) << "the defaults are used";
    // This call logs the same vector but stores it unchanged, unlike ModelSetPosition, which falls
    // back to the defaults.
    ModelSetPositionAndFacing(model, at, longForward);
    EXPECT_EQ(ModelFromHandle(model)->m_forward[1], 2.0f) << "used all the same";
    EXPECT_EQ(LogTestDrain(m_log).back(),
              "ModelSetPosition: Invalid forward(0.000000,2.000000,0.000000)");
    ModelSetPositionOnly(model, at);
    EXPECT_FALSE(ModelFromHandle(model)->m_flags & MODEL_FLAG_ORIENTED);
    // Both limits are exclusive, so 0 and 10000 themselves stop the program.
    EXPECT_DEATH(ModelSetScale(model, 0), "scale>0");
    EXPECT_DEATH(ModelSetScale(model, 10000), "scale<10000.0f");
}

TEST_F(ModelDrawTest, TheViewStackHoldsOneToNineViews) {
    const float camera[3] = {1, 2, 3}, down[3] = {0, 0, 1};
    const float before = ModelCurrentView()[3];
    ModelSetView(camera, down);
    EXPECT_EQ(ModelCurrentView()[0], 1.0f);
    EXPECT_EQ(ModelCurrentView()[3], before) << "a vertical view changes only the camera";
    // The stack starts with one view, so eight pushes fill it to nine.
    for (int i = 0; i < 8; ++i)
        ModelPushView();
    EXPECT_EQ(ModelViewDepth(), 9u);
    // A death test runs its statement in a child process: the stack here keeps nine views, and
    // eight pops bring it back to one.
    EXPECT_DEATH(ModelPushView(), "views.size");
    for (int i = 0; i < 8; ++i)
        ModelPopView();
    EXPECT_DEATH(ModelPopView(), "views.size");
}
