// Target cycling from a focus view, screen-order cycling and picking under the cursor, with
// plain transforms: the projection is the identity, so a point's screen x is x / z of its
// position in camera space.
#include <cmath>
#include <random>
#include <vector>

#include "engine/gr/grapi.h"
#include "hv/agentview/avpick.h"
#include "hv/agentview/avtest.h"
#include "hv/agentview/avutil.h"

using avtest::AvTest;

namespace {

constexpr uint32_t FOCUS = 1;

class Pick : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        // The focus is a gadget so that the character mask never takes it.
        Create(FOCUS, 0, 0);
        ManagerAddAgent(new IAgentView::CGadgetView(FOCUS, 0));
        ManagerSetFocusAgent(FOCUS);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
    }
    void TearDown() override {
        SelectCycleReset();
        AvTest::TearDown();
    }
    // A character at (x, y, z) with a body of radius 20 and height 80.
    CAgentView* Char(uint32_t agent, float x, float y, float z = 0) {
        IAgentView::CCharView* view = AddChar(agent, x, y);
        view->m_position[2] = z;
        view->m_cylinder[1] = {20, 80};
        return view;
    }
    static uint32_t Id(const CAgentView* view) { return view ? view->m_agentId : 0; }
    void Look(const float eye[3], const float target[3]) {
        const float up[3] = {0, 0, -1};
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    }
};

} // namespace

// Scores 100, 300 and 4600 (straight ahead: the score is the distance): the first is the
// nearest, next the second, then back to the first; 4600 is past the limit.
TEST_F(Pick, CyclingWalksByScoreAndWraps) {
    Char(2, 300, 0);
    Char(3, 4600, 0);
    Char(4, 100, 0);
    EXPECT_EQ(Id(SelectCycleFirst(AV_KIND_CHAR)), 4u);
    EXPECT_EQ(Id(SelectCycleNext(AV_KIND_CHAR)), 2u);
    EXPECT_EQ(Id(SelectCycleNext(AV_KIND_CHAR)), 4u) << "wrapped, moved to the tail";
    EXPECT_EQ(Id(SelectCycleNext(AV_KIND_CHAR)), 2u);
    EXPECT_EQ(Id(SelectCyclePrev(AV_KIND_CHAR)), 4u);
}

TEST_F(Pick, AFreshPreviousTakesTheFarthestAndNextWalksOn) {
    Char(2, 300, 0);
    Char(4, 100, 0);
    EXPECT_EQ(Id(SelectCyclePrev(AV_KIND_CHAR)), 2u);
    EXPECT_EQ(Id(SelectCycleNext(AV_KIND_CHAR)), 4u);
}

// Behind the focus the angle adds at most 10 points: a view 50 behind still beats one 100
// ahead, and a tie goes to the later view for Next.
TEST_F(Pick, TheScoreWeighsTheAngleLightly) {
    Char(2, 100, 0);
    Char(3, -50, 0);
    float score = 0;
    ASSERT_TRUE(SelectCycleFirst(AV_KIND_CHAR));
    ASSERT_TRUE(SelectCycleTest(ManagerFindAgent(3), &score));
    EXPECT_NEAR(score, 50 + 10, 0.5f);
    EXPECT_EQ(Id(SelectCycleFirst(AV_KIND_CHAR)), 3u);
}

TEST_F(Pick, AMaskChangeRestartsTheCycle) {
    Char(2, 300, 0);
    Char(4, 100, 0);
    Create(5, 200, 0);
    ManagerAddAgent(new IAgentView::CItemView(5, 0));
    EXPECT_EQ(Id(SelectCycleNext(AV_KIND_CHAR)), 4u);
    EXPECT_EQ(Id(SelectCycleNext(AV_KIND_ITEM)), 5u);
    EXPECT_EQ(Id(SelectCycleNext(AV_KIND_CHAR)), 4u) << "restarted again: the nearest";
}

TEST_F(Pick, WithoutAFocusViewNothingIsChosen) {
    Char(2, 300, 0);
    ASSERT_EQ(Id(SelectCycleFirst(AV_KIND_CHAR)), 2u);
    ManagerRemoveAgent(ManagerFindAgent(FOCUS));
    EXPECT_EQ(SelectCycleNext(AV_KIND_CHAR), nullptr);
    EXPECT_EQ(Id(SelectCycleGetCurrent()), 2u) << "nothing else changed";
    EXPECT_EQ(SelectCycleFirst(AV_KIND_CHAR), nullptr);
    EXPECT_EQ(SelectCycleGetCurrent(), nullptr) << "the first had already reset the cycle";
}

TEST_F(Pick, RemovingTheCurrentViewMovesTheCycleOn) {
    Char(2, 300, 0);
    Char(3, 200, 0);
    Char(4, 100, 0);
    SelectCycleFirst(AV_KIND_CHAR);
    SelectCycleNext(AV_KIND_CHAR);
    SelectCycleNext(AV_KIND_CHAR); // visited 4, 3, 2; current 2
    ManagerRemoveAgent(ManagerFindAgent(2));
    EXPECT_EQ(Id(SelectCycleGetCurrent()), 3u) << "nothing after it: the one before";
    SelectCyclePrev(AV_KIND_CHAR); // current 4
    ManagerRemoveAgent(ManagerFindAgent(4));
    EXPECT_EQ(Id(SelectCycleGetCurrent()), 3u) << "the one after it";
    CAgentView* loose = Char(6, 50, 0);
    EXPECT_DEATH(SelectCycleRemove(loose), "agent->m_selectLink.IsLinked");
}

TEST_F(Pick, TheEntryPointsMakeTheChoiceTheTarget) {
    Char(4, 100, 0);
    EXPECT_EQ(AvSelectNearest(AV_KIND_CHAR), 4u);
    EXPECT_EQ(AvGetManualTarget(), 4u);
    EXPECT_EQ(AvSelectNext(AV_KIND_ITEM), 0u);
    EXPECT_EQ(AvGetManualTarget(), 0u);
}

// Camera space is world space here (identity transforms): screen x = x / z.
TEST_F(Pick, ScreenCyclingTakesTheNearestOnTheSideThenWraps) {
    for (auto [agent, x] : {std::pair{2u, -0.5f}, {3u, 0.2f}, {4u, 0.6f}, {5u, 0.7f}})
        Char(agent, x, 0, 1);
    Char(6, 0.3f, 0, -1); // behind the camera
    Char(7, 1.5f, 0, 1);  // off the screen
    const uint32_t right[] = {3, 4, 5, 2, 3};
    for (uint32_t expected : right)
        EXPECT_EQ(Id(SelectCycleScreen(AV_KIND_CHAR, true)), expected);
    EXPECT_EQ(Id(SelectCycleScreen(AV_KIND_CHAR, false)), 2u);
    EXPECT_EQ(Id(SelectCycleScreen(AV_KIND_CHAR, false)), 5u) << "wrapped to the rightmost";
    EXPECT_EQ(AvSelectRight(AV_KIND_CHAR), 2u);
}

TEST_F(Pick, TheFadeEntryPointSetsTheViewsOpacity) {
    CAgentView* view = Char(2, 100, 0);
    AvSetFade(2, 40);
    EXPECT_EQ(view->m_targetOpacity, 40u);
    TakeLog();
    AvSetFade(9, 40); // the view has gone: logged, nothing else
    EXPECT_EQ(TakeLog().size(), 1u);
}

// Looking along +x at the height of the bodies' middle.
class PickRay : public Pick {
protected:
    void SetUp() override {
        Pick::SetUp();
        const float eye[3] = {0, 0, -40}, target[3] = {1000, 0, -40};
        Look(eye, target);
    }
    uint32_t PickAt(float x, float y, uint32_t mask = AV_KIND_CHAR) {
        const float point[2] = {x, y};
        return Id(ManagerPickAgent(mask, point));
    }
};

TEST_F(PickRay, TheNearestBodyOnTheRayWinsBeyondTheFocusFraction) {
    Char(2, 600, 0);
    Char(3, 300, 0);
    EXPECT_EQ(PickAt(0, 0), 3u);
    EXPECT_EQ(PickAt(0, 0, AV_KIND_ITEM), 0u);
    // The focus at 600: anything nearer than 540 is not taken.
    ManagerRemoveAgent(ManagerFindAgent(FOCUS));
    ManagerSetFocusAgent(2);
    EXPECT_EQ(PickAt(0, 0), 2u);
    ManagerSetFocusAgent(0);
    Char(4, 450, 0);
    ManagerRemoveAgent(ManagerFindAgent(3));
    EXPECT_EQ(PickAt(0, 0), 2u) << "without a focus view nothing nearer than 500 is taken";
}

// Entering the hover needs the ray within 0.025 per unit of the body's edge, staying 0.125.
TEST_F(PickRay, TheHoverMarkEntersTightAndLeavesLoose) {
    CAgentView* view = Char(2, 1000, 0);
    // At 1000 units a screen x of s passes about s * 1000 units aside; the edge is at 20.
    PickAt(0.06f, 0); // 60 aside: 40 past the edge, above 25
    EXPECT_FALSE(view->m_flags & AV_FLAG_POINTER_NEAR);
    PickAt(0.04f, 0); // 20 past the edge: within 25
    EXPECT_TRUE(view->m_flags & AV_FLAG_POINTER_NEAR);
    PickAt(0.12f, 0); // 100 past: within 125, kept
    EXPECT_TRUE(view->m_flags & AV_FLAG_POINTER_NEAR);
    PickAt(0.2f, 0); // 180 past: lost
    EXPECT_FALSE(view->m_flags & AV_FLAG_POINTER_NEAR);
    PickAt(0, 0);
    ASSERT_TRUE(view->m_flags & AV_FLAG_POINTER_NEAR);
    AvHideInterfaceBegin();
    PickAt(0, 0);
    EXPECT_FALSE(view->m_flags & AV_FLAG_POINTER_NEAR) << "a hidden interface drops the hover";
    AvHideInterfaceEnd();
    PickAt(0, 0);
    ASSERT_TRUE(view->m_flags & AV_FLAG_POINTER_NEAR);
    ManagerRemoveAgent(view);
    EXPECT_EQ(ManagerGetHoverArray().Count(), 0u) << "removal leaves the hover array";
}

TEST_F(PickRay, AStraightDownCameraPicksTheBodyBelow) {
    Char(2, 10, 0);
    const float eye[3] = {0, 0, -1000}, target[3] = {0, 0, 0};
    const float up[3] = {1, 0, 0};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    ManagerSetFocusAgent(0);
    EXPECT_EQ(PickAt(0, 0), 2u);
}

// A crowd larger than the pick gathers at once, on the ray and far aside in turn: every view
// near the ray takes its tests wherever its id falls, and the nearest body on the ray wins.
TEST_F(PickRay, ACrowdIsTestedWhereverItsIdsFall) {
    std::vector<CAgentView*> onRay, aside;
    for (uint32_t i = 0; i < 300; ++i) {
        if (i % 2)
            aside.push_back(Char(2 + i, 600 + 10 * float(i), 500));
        else
            onRay.push_back(Char(2 + i, 4000 - 10 * float(i), 0)); // nearer as ids grow
    }
    EXPECT_EQ(PickAt(0, 0), onRay.back()->m_agentId) << "the last id, at 1020 units";
    EXPECT_EQ(ManagerGetHoverArray().Count(), onRay.size());
    for (const CAgentView* view : onRay)
        EXPECT_TRUE(view->m_flags & AV_FLAG_POINTER_NEAR) << view->m_agentId;
    for (const CAgentView* view : aside)
        EXPECT_FALSE(view->m_flags & AV_FLAG_POINTER_NEAR) << view->m_agentId;
    ManagerRemoveAgent(onRay.back());
    EXPECT_EQ(PickAt(0, 0), onRay[onRay.size() - 2]->m_agentId) << "the hovered keep testing";
}

// The pick skips a view's exact tests when the ray passes it clearly wide: a skipped test must
// never be one that would have passed. Views are placed on and around the edges of both tests
// (the body circle, the entering and keeping cones), near and far, under steep and flat rays.
TEST_F(Pick, ARayPassingWideSkipsOnlyTestsThatFail) {
    CAgentView* view = Char(2, 0, 0);
    ASSERT_NE(view->m_opacity, 0u) << "a faded view fails every test: nothing would be shown";
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(0, 1);
    uint32_t coneSkips = 0, circleSkips = 0, coneNear = 0, circleNear = 0;
    for (int i = 0; i < 40000; ++i) {
        const float origin[3] = {6000 * unit(random) - 3000, 6000 * unit(random) - 3000,
                                 -400 * unit(random)};
        // Horizontal parts from 1 down to about 1e-6 of the unit ray.
        const float flat = std::pow(10.0f, -6.5f * unit(random) * unit(random));
        const float heading = 6.2831853f * unit(random);
        const float dz = std::sqrt(std::fmax(0.0f, 1 - flat * flat));
        const float direction[3] = {flat * std::cos(heading), flat * std::sin(heading),
                                    unit(random) < 0.5f ? dz : -dz};
        const float radius = 5 + 55 * unit(random);
        const float spread = i % 2 ? AV_CONE_SPREAD_ENTER : AV_CONE_SPREAD_KEEP;
        // Along the ray's ground track, then aside: on the circle's edge, the cone's edge, or
        // anywhere, each a hair either way.
        const float along = 5100 * unit(random) - 100;
        const float edges[3] = {radius, spread * along + radius * flat, 3000 * unit(random)};
        const float aside = edges[i % 3] * (1 + (unit(random) - 0.5f) * 2e-3f) +
                            (unit(random) - 0.5f) * (i % 5 == 0 ? 2.0f : 0.0f);
        const float side = unit(random) < 0.5f ? 1.0f : -1.0f;
        const float c = std::cos(heading), s = std::sin(heading);
        view->m_position[0] = origin[0] + along * c - side * aside * s;
        view->m_position[1] = origin[1] + along * s + side * aside * c;
        view->m_position[2] = 400 * unit(random) - 200;
        view->m_cylinder[1] = {radius, 80};
        PickRayPass pass(origin, direction);
        pass.At(view);
        const bool cone = view->ConeTest(origin, direction, 5000, spread);
        float distance = 5000;
        const float z = view->m_position[2];
        const bool circle = AvRayCylinder(view->m_position, radius, z - 1e4f, z + 1e4f, origin,
                                          direction, &distance);
        if (pass.WideOfCone(radius, spread)) {
            ++coneSkips;
            ASSERT_FALSE(cone) << "case " << i;
        } else if (!cone && i % 3 == 1) {
            ++coneNear; // near the cone's edge, left to the exact test
        }
        if (pass.WideOfCircle(radius)) {
            ++circleSkips;
            ASSERT_FALSE(circle) << "case " << i;
        } else if (!circle && i % 3 == 0) {
            ++circleNear;
        }
    }
    // Most views far aside are skipped; some near an edge are not, and must not be.
    EXPECT_GT(coneSkips, 10000u);
    EXPECT_GT(circleSkips, 10000u);
    EXPECT_GT(coneNear, 0u);
    EXPECT_GT(circleNear, 0u);
}
