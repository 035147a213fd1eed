/*
 * Drives single agent views through turning, fading, labelling, ringing, hit-testing and text
 * events, and compares the fields and messages that result. A test sets up the agent or view,
 * often writes view fields directly to reach one state, makes a call, and reads back either the
 * view or the broadcasts. Messages reach the tests through a recorder, and taking them by id also
 * removes them, so a later take sees just what was sent since. Manager flags, the focus point and
 * the hidden interface lie outside the view, so tests that switch them must mind the order of
 * their calls.
 */
#include <cmath>
#include <string>

#include "engine/map/mapoverlay.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avtest.h"
#include "hv/const/constskill.h"

using avtest::AvTest;
using avtest::Event;
using avtest::Events;
using IAgentView::CCharView;

namespace {

constexpr float PI = 3.14159265f;

// The view of an agent facing (x, y) whose view still faces east.
void FacingEast(CCharView* view) {
    // Overwrites the facing the constructor set, so the next facing step finds a difference
    // between the view at angle 0 and the direction its agent faces.
    view->m_facing[0] = 1;
    view->m_facing[1] = 0;
    view->m_facingAngle = 0;
}

} // namespace

// Direction (0, 0) has no angle of its own. Both the constructor and the facing step must
// substitute the same default, or the view would start turning although its agent has not moved.
TEST_F(AvTest, ZeroFacingIsTakenAsEast) {
    agtest::CreateFields fields;
    fields.agent = 5;
    fields.fx = 0;
    fields.fy = 0;
    Create(fields);
    CCharView view(5, 1, 1, 0);
    EXPECT_EQ(view.m_facing[0], 1.0f);
    EXPECT_EQ(view.m_facing[1], 0.0f);
    EXPECT_FALSE(view.UpdateFacing(0.1f)) << "(0, 0) counts as (1, 0) in the facing step too";
}

TEST_F(AvTest, FacingTurnsAtItsRateAndSnapsWithinADegree) {
    agtest::CreateFields fields;
    fields.agent = 5;
    fields.fx = -1; // a half turn: d = pi is not wrapped, so the turn is positive
    fields.fy = 0;
    Create(fields);
    CCharView* view = new CCharView(5, 1, 1, 0);
    ManagerAddAgent(view);
    FacingEast(view);
    ASSERT_TRUE(view->UpdateFacing(0.05f));
    EXPECT_NEAR(view->m_facingAngle, 1.0f, 1e-5f) << "20 rad/s for 0.05 s";
    EXPECT_TRUE(view->m_flags & AV_FLAG_TURN_POSITIVE);
    EXPECT_FALSE(view->m_flags & AV_FLAG_TURN_NEGATIVE);
    // UpdateFacing returns false once a step changes nothing. After the first radian about 2.14
    // remain, so a few more steps are enough; the cap of 100 only stops a turn that never settles
    // from hanging the test.
    for (int i = 0; i < 100 && view->UpdateFacing(0.05f); ++i) {
    }
    // A half turn may be stored as +pi or -pi, which are the same direction, so only the size is
    // compared.
    EXPECT_NEAR(std::fabs(view->m_facingAngle), PI, 1e-5f);
    EXPECT_FALSE(view->m_flags & (AV_FLAG_TURN_POSITIVE | AV_FLAG_TURN_NEGATIVE))
        << "a step without change clears both turn bits";

    // Half a degree is about 0.0087 rad. The target lies at the negative angle, so the shorter way
    // round is a negative turn and sets the other turn bit.
    const float half = 0.5f * PI / 180;
    fields.agent = 6;
    fields.fx = std::cos(-half);
    fields.fy = std::sin(-half);
    Create(fields);
    CCharView* small = new CCharView(6, 1, 1, 0);
    ManagerAddAgent(small);
    FacingEast(small);
    ASSERT_TRUE(small->UpdateFacing(0.001f));
    EXPECT_NEAR(small->m_facingAngle, -half, 1e-6f) << "half a degree snaps at once";
    EXPECT_TRUE(small->m_flags & AV_FLAG_TURN_NEGATIVE) << "and still marks the turn";
}

// Opacity stays full up to 4750 units and falls linearly to nothing at 5000. At 4850 units, 150 of
// the last 250 are left, and 255 x 150 / 250 = 153.
TEST_F(AvTest, OpacityFadesOverTheLast250UnitsBeforeTheCut) {
    const struct {
        float distance;
        uint8_t opacity;
    } cases[] = {{4700, 255}, {4750, 255}, {4850, 153}, {5000, 0}, {5000.5f, 0}};
    for (const auto& c : cases) {
        CCharView view(0, 1, 1, 0);
        view.m_position[0] = c.distance;
        view.UpdateOpacity();
        EXPECT_EQ(view.m_opacity, c.opacity) << "at " << c.distance << " units from the eye";
    }
    // Both views below ask for opacity 100 under the same cinematic flag and differ only in the
    // translucency switch, so that switch alone decides between 100 and 255.
    CCharView own(0, 1, 1, 0);
    own.SetTargetOpacity(100);
    own.SetOwnTranslucent(true);
    ManagerSetFlags(MANAGER_FLAG_CINEMATIC);
    own.UpdateOpacity();
    EXPECT_EQ(own.m_opacity, 100) << "a view with its own translucency keeps it in a cinematic";
    CCharView plain(0, 1, 1, 0);
    plain.SetTargetOpacity(100);
    plain.UpdateOpacity();
    EXPECT_EQ(plain.m_opacity, 255) << "the others are drawn opaque";
    ManagerClearFlags(MANAGER_FLAG_CINEMATIC);
}

// The agent stands at x = 1000. A focus at 3000 is 2000 units away and out of range, while one at
// 2000 is 1000 units away and inside the 1500 limit. Moving the focus takes effect at the next
// ManagerUpdate, which is where labels are created and removed.
TEST_F(AvTest, NearLabelComesAndGoesWithTheFocusDistance) {
    Create(7, 1000, 0);
    auto* view = new avtest::LabelledView(7);
    ManagerAddAgent(view);
    const float focus[3] = {3000, 0, 0};
    ManagerSetFocusPoint(focus);
    ManagerUpdate(0.01f);
    EXPECT_TRUE(Events().empty()) << "flag 0x20 alone, without the near filter, sends nothing";

    // The result is the number of views the new mask changed, here the one view added above.
    EXPECT_EQ(ManagerSetNearFilter(AV_KIND_CHAR), 1u);
    EXPECT_EQ(ManagerSetNearFilter(AV_KIND_CHAR), 0u) << "the same mask again touches no view";
    ASSERT_TRUE(view->m_flags & AV_FLAG_NEAR_LABEL);
    EXPECT_TRUE(Events().empty()) << "not near yet";
    const float closer[3] = {2000, 0, 0};
    ManagerSetFocusPoint(closer);
    ManagerUpdate(0.01f);
    std::vector<Event> created = Take(AV_MSG_LABEL_CREATED);
    ASSERT_EQ(created.size(), 1u) << "within 1500 units the label is created";
    const AvLabelMsg& m = created[0].label;
    EXPECT_EQ(m.agent, 7u);
    EXPECT_EQ(m.full, 0u) << "shown for proximity only";
    EXPECT_EQ(m.priority, AV_PRIORITY_PLAIN);
    EXPECT_EQ(m.color, 0xFF445566u) << "the proximity colour";
    EXPECT_EQ(m.extra, 7u);
    EXPECT_EQ(m.highlighted, 0u);
    ManagerSetFocusPoint(focus);
    ManagerUpdate(0.01f);
    std::vector<Event> removed = Take(AV_MSG_LABEL_REMOVED);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].param, 7u) << "the removal carries the agent id itself";

    // The focus was moved away just before, so the label is already gone. Coming close again would
    // create it a second time if the mute flag did not prevent it.
    view->SetFlag(AV_FLAG_PROXIMITY_MUTED, true);
    ManagerSetFocusPoint(closer);
    ManagerUpdate(0.01f);
    EXPECT_TRUE(Take(AV_MSG_LABEL_CREATED).empty()) << "a muted proximity label stays away";
}

// Hover and selection share the one m_selectArt handle, with selection taking precedence. The test
// walks through hover, hover plus target, target alone, both again, hover alone and neither; only
// the last may leave the handle empty.
TEST_F(AvTest, SelectingAHoveredViewSwapsItsRing) {
    CCharView* view = AddChar(8, 100, 0);
    view->m_cylinder[1] = {20, 80};
    view->SetHighlight(true);
    ASSERT_TRUE(view->m_selectArt) << "hovering shows a ring";
    EXPECT_EQ(MapOverlayFromHandle(view->m_selectArt)->layers.Count(), 2u)
        << "a character's double ring";
    EXPECT_EQ(MapOverlayFromHandle(view->m_selectArt)->radius, 20.0f) << "the body radius";
    // Mark the hover ring: a freed handle's address may come back for the next ring, so only
    // what the ring holds tells the two apart.
    const uint8_t marker[4] = {1, 2, 3, 4};
    MapOverlaySetColor(view->m_selectArt, marker);
    view->SetSelected(true);
    ASSERT_TRUE(view->m_selectArt);
    EXPECT_NE(MapOverlayFromHandle(view->m_selectArt)->color[0], marker[0])
        << "the target ring replaces the hover ring";
    view->SetHighlight(false);
    EXPECT_TRUE(view->m_selectArt) << "leaving hover keeps the target's ring";
    view->SetHighlight(true);
    view->SetSelected(false);
    EXPECT_TRUE(view->m_selectArt) << "deselecting a hovered view brings the hover ring back";
    view->SetHighlight(false);
    EXPECT_FALSE(view->m_selectArt);
}

// The art is created without a view here, so the test holds both handles itself and has to close
// them at the end.
TEST_F(AvTest, SelectionArtKindsAsTheirLayersSay) {
    HMapOverlay dashed = SelectCreateArt(0.5f, SELECT_ART_DASHED);
    HMapOverlay twice = SelectCreateArt(30, SELECT_ART_DOUBLE);
    const MapOverlay* d = MapOverlayFromHandle(dashed);
    ASSERT_EQ(d->layers.Count(), 1u);
    EXPECT_EQ(d->layers[0].flags, 0x12u);
    EXPECT_EQ(d->layers[0].params[6], 0.7853982f);
    EXPECT_EQ(d->radius, 1.0f) << "the size is at least 1";
    const MapOverlay* t = MapOverlayFromHandle(twice);
    ASSERT_EQ(t->layers.Count(), 2u);
    EXPECT_EQ(t->layers[1].flags, 6u);
    EXPECT_EQ(t->layers[1].params[3], 0.25f);
    EXPECT_EQ(t->layers[1].params[5], 0.3333333f);
    EXPECT_EQ(t->layers[1].params[4], 1.5f);
    EXPECT_EQ(t->layers[0].params[4], 0.0f) << "layer 0 keeps its default size phase";
    HandleClose(dashed);
    HandleClose(twice);
}

// The body is a cylinder of radius 10 and height 50 centred at x = 100, with up along negative z.
// A ray at z = -25 therefore passes at half height and enters at 100 - 10 = 90.
TEST_F(AvTest, RayAndConeTests) {
    CCharView* view = AddChar(9, 100, 0);
    view->m_cylinder[1] = {10, 50};
    const float origin[3] = {0, 0, -25}, ahead[3] = {1, 0, 0}, aside[3] = {0, 1, 0};
    float distance = 1000;
    EXPECT_TRUE(view->RayTest(origin, ahead, &distance));
    EXPECT_NEAR(distance, 90, 1e-4f) << "shortened to the entry point";
    // RayTest reads the distance as its limit and writes the hit back into it, so it must be reset
    // before each call.
    distance = 1000;
    EXPECT_FALSE(view->RayTest(origin, aside, &distance));
    EXPECT_TRUE(view->ConeTest(origin, ahead, 1000, AV_CONE_SPREAD_ENTER));
    EXPECT_FALSE(view->ConeTest(origin, ahead, 50, AV_CONE_SPREAD_ENTER)) << "past the reach";

    // This eye is 5 units off the body's axis, inside the radius of 10; the next one is 50 units
    // off. Both are within the reach of 1000, so only the sideways offset separates hit from miss.
    const float above[3] = {100, 5, -500}, down[3] = {0, 0, 1};
    EXPECT_TRUE(view->ConeTest(above, down, 1000, AV_CONE_SPREAD_ENTER))
        << "a camera looking straight down tests the body circle";
    const float beside[3] = {100, 50, -500};
    EXPECT_FALSE(view->ConeTest(beside, down, 1000, AV_CONE_SPREAD_ENTER));

    view->m_opacity = 0;
    distance = 1000;
    EXPECT_FALSE(view->RayTest(origin, ahead, &distance)) << "a faded-out view is never hit";
    EXPECT_FALSE(view->ConeTest(origin, ahead, 1000, AV_CONE_SPREAD_KEEP));
    EXPECT_FALSE(view->ConeTest(above, down, 1000, AV_CONE_SPREAD_KEEP));
}

TEST_F(AvTest, AlignedViewsTakeTheGroundNormalAsUp) {
    CCharView view(0, 1, 1, 0);
    const float slope[3] = {0.6f, 0, -0.8f};
    view.ComputeOrientation(slope);
    EXPECT_EQ(view.m_up[2], -1.0f) << "not aligned: upright";
    EXPECT_EQ(view.m_forward[0], 1.0f);
    view.m_flags |= AV_FLAG_ALIGNED;
    // Removing from the facing (1, 0, 0) its part along the normal, 0.6 x (0.6, 0, -0.8), leaves
    // (0.64, 0, 0.48). Its length is 0.8, so the unit vector is (0.8, 0, 0.6).
    view.ComputeOrientation(slope);
    EXPECT_FLOAT_EQ(view.m_up[0], 0.6f);
    EXPECT_FLOAT_EQ(view.m_up[2], -0.8f);
    // Forward is the facing tilted into the slope: (0.8, 0, 0.6), at right angles to up.
    EXPECT_FLOAT_EQ(view.m_forward[0], 0.8f);
    EXPECT_FLOAT_EQ(view.m_forward[2], 0.6f);
    EXPECT_NEAR(view.m_forward[0] * view.m_up[0] + view.m_forward[2] * view.m_up[2], 0, 1e-6f);
}

// One post succeeds first, then each further post breaks a single condition. The opacity and
// position are restored in between, so a missing event can be put down to the one condition under
// test.
TEST_F(AvTest, TextEventsNeedAShownNearVisibleView) {
    CCharView* view = AddChar(10, 100, 0);
    view->PostFloatText(4, u"t", 0xFF010203, 3);
    std::vector<Event> sent = Take(AV_MSG_FLOAT_TEXT);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{10, 4, 0xFF010203, 3, 0}));
    EXPECT_EQ(sent[0].text, u"t");
    view->SetTargetOpacity(1);
    view->PostFloatText(4, u"t", 0xFF010203, 3);
    EXPECT_TRUE(Take(AV_MSG_FLOAT_TEXT).empty()) << "target opacity 1 sends nothing";
    view->SetTargetOpacity(255);
    view->m_position[0] = 5001;
    view->PostFloatText(4, u"t", 0xFF010203, 3);
    EXPECT_TRUE(Take(AV_MSG_FLOAT_TEXT).empty()) << "beyond 5000 units of the eye";
    view->m_position[0] = 100;
    AvHideInterfaceBegin();
    view->PostFloatText(4, u"t", 0xFF010203, 3);
    EXPECT_TRUE(Take(AV_MSG_FLOAT_TEXT).empty()) << "while the interface is hidden";
    AvHideInterfaceEnd();
}

TEST_F(AvTest, SkillNameEventCarriesTheEncodedName) {
    CCharView* view = AddChar(10, 100, 0);
    struct Captured {
        std::vector<uint32_t> words;
        std::u16string text;
    };
    // The lambda below captures nothing, and a static local is what it can still reach. Being
    // static, it also keeps old contents, hence the reset before use.
    static Captured s_captured;
    s_captured = {};
    AvSetBroadcastForTest([](uint32_t id, const void* argument, void*) {
        // Other message ids carry other argument types, so the cast below holds only after this
        // check.
        if (id != AV_MSG_NUMBER)
            return;
        const auto* msg = static_cast<const AvNumberMsg*>(argument);
        s_captured.words = {msg->agent, msg->value,    msg->zero3, msg->kind, msg->zero5,
                            msg->skill, msg->textMode, msg->b,     msg->a,    msg->zero10};
        s_captured.text = msg->text ? msg->text : u"";
    });
    view->PostSkillName(5, 1, 2, 3);
    // The skill 5 arrives as the sixth word, the last argument 3 as the value and the argument 2
    // as b.
    EXPECT_EQ(s_captured.words, (std::vector<uint32_t>{10, 3, 0, 7, 0, 5, 1, 2, 1, 0}));
    EXPECT_FALSE(s_captured.text.empty()) << "the skill's name as coded text";
    s_captured = {};
    // Valid skills are 0 to CONST_SKILLS - 1, so this is the first one out of range.
    view->PostSkillName(CONST_SKILLS, 1, 2, 3);
    EXPECT_TRUE(s_captured.words.empty()) << "a skill past the table sends nothing";
    AvSetBroadcastForTest(avtest::Record);
}
