// Triggers on the agent-view clock, and ghosts on builder models: lifetimes, following,
// facing and beams.
#include <cmath>
#include <limits>

#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avtrigger.h"

namespace {

std::vector<uintptr_t>& Fired() {
    static std::vector<uintptr_t> s_fired;
    return s_fired;
}

void Record(CTrigger* trigger) {
    Fired().push_back(trigger->m_value);
}

// Stands in for a character view and only notes the type of each trigger that reaches it, in
// firing order.
class TriggerView : public IAgentView::CCharView {
public:
    explicit TriggerView(uint32_t agent) : CCharView(agent, 1, 1, 0) {}
    void OnTrigger(CTrigger* trigger) override { m_types.push_back(trigger->m_type); }
    std::vector<uint32_t> m_types;
};

class AvTrigger : public avfx::FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        Fired().clear();
    }
    // A model with one sequence of the id and a point keyed `key` at (0, 0, -50).
    HModel Effect(const std::string& name, uint32_t key = 0) {
        MdlgenModel file;
        file.sequences[0].id = 0x1234;
        file.cylinders = {{1, 20, -80, 0}};
        // Key 0 builds the model without an action point.
        if (key)
            file.actionPoints = {{key, {0, 0, -50}, 0}};
        file.attachKey = key;
        return MakeModel(name, file);
    }
};

TEST_F(AvTrigger, DueTriggersFireInTimeOrderInOneFrame) {
    // Created out of time order so that the queue has to sort them. Each value is the delay in
    // tenths, with 0.5 added to round: 0.3 gives 3.5, stored as 3.
    for (float delay : {0.3f, 0.1f, 0.2f, 0.5f})
        TriggerCreateCallback(1, delay, uintptr_t(delay * 10 + 0.5f), nullptr, Record);
    TriggerUpdate(0.35f);
    EXPECT_EQ(Fired(), (std::vector<uintptr_t>{1, 2, 3})) << "the three due, earliest first";
    EXPECT_EQ(TriggerGetQueued(), 1u);
    // The two steps add up to 0.5, the last trigger's delay, so this also covers a trigger due
    // exactly at the clock.
    TriggerUpdate(0.15f);
    EXPECT_EQ(Fired().back(), 5u);
    EXPECT_EQ(TriggerGetQueued(), 0u);
}

TEST_F(AvTrigger, CancelInsideItsHandlerIsFreedByTheLoop) {
    // Static because a lambda passed as a plain function pointer cannot capture a local.
    static CTrigger* s_other = nullptr;
    s_other = TriggerCreateCallback(1, 1.0f, 2, nullptr, Record);
    TriggerCreateCallback(1, 0.1f, 1, nullptr, [](CTrigger* self) {
        Record(self);
        TriggerCancel(self); // still firing: the loop frees it
        TriggerCancel(s_other);
    });
    TriggerUpdate(0.2f);
    // Moves well past the other trigger's delay of 1.0, so it would fire here had the cancel left
    // it queued.
    TriggerUpdate(2.0f);
    EXPECT_EQ(Fired(), (std::vector<uintptr_t>{1})) << "the cancelled trigger never fires";
    EXPECT_EQ(TriggerGetQueued(), 0u);
}

TEST_F(AvTrigger, AgentTriggersReachTheViewAndSkipAMissingOne) {
    Create(7, 0, 0);
    auto* view = new TriggerView(7);
    ManagerAddAgent(view);
    // Taken after the view is added, so the last check compares against the view's own triggers
    // and not against zero.
    const uint32_t own = TriggerGetQueued(); // the view's idle timer
    TriggerCreate(42, 0.1f, 0, nullptr, 7);
    TriggerCreate(43, 0.1f, 0, nullptr, 8); // no view: skipped
    TriggerUpdate(0.1f);
    EXPECT_EQ(view->m_types, (std::vector<uint32_t>{42}));
    EXPECT_EQ(TriggerGetQueued(), own);
}

TEST_F(AvTrigger, GhostLifetimes) {
    HModel model = Effect("avghost_life");
    uint32_t info[3] = {};
    ModelGetSequenceInfo(model, 0, info);
    // Word 1 of the record carries the sequence length as the bits of a float.
    const float length = std::bit_cast<float>(info[1]);
    ASSERT_GT(length, 0.0f);
    const float at[3] = {10, 20, 0};
    AvGhost* bySequence = GhostCreateFromModel(model, 0x1234, 0, at, 0);
    AvGhost* forever =
        GhostCreateFromModel(model, 0x1234, std::numeric_limits<float>::infinity(), at, 0);
    AvGhost* timed = GhostCreateFromModel(model, 0x1234, 0.5f, at, 0);
    static uint32_t s_destroyed = 0;
    // The static outlives the test body, so a repeated run in the same process must start from
    // zero again.
    s_destroyed = 0;
    GhostSetDestroyCallback(timed, [](void*) { ++s_destroyed; });
    ASSERT_TRUE(bySequence && forever && timed);
    EXPECT_EQ(GhostGetActiveCount(), 3u);

    // Passes the timed ghost's 0.5 only. The count of 2 below also relies on the sequence being
    // longer than 0.6.
    TriggerUpdate(0.6f);
    EXPECT_EQ(s_destroyed, 1u) << "the destroy callback runs when the lifetime ends";
    EXPECT_EQ(GhostGetActiveCount(), 2u) << "no particles: it goes at once";
    // The total is now 0.6 plus the sequence length, so the ghost with duration 0 is past its end
    // whatever that length is.
    TriggerUpdate(length);
    EXPECT_EQ(GhostGetActiveCount(), 1u) << "duration 0 lives as long as its sequence";
    TriggerUpdate(1000);
    EXPECT_EQ(GhostGetActiveCount(), 1u) << "+infinity lives until destroyed";
    GhostDestroy(forever);
    EXPECT_EQ(GhostGetActiveCount(), 0u);
    // Also shows that the endless ghost leaves no trigger behind once destroyed.
    EXPECT_EQ(TriggerGetQueued(), 0u);
    TArray<HandleRec*> list;
    EXPECT_FALSE(GhostUpdateAll(0.1f, &list)) << "destroyed ghosts are recycled, not drawn";
}

TEST_F(AvTrigger, FollowGhostKeepsItsLastPlaceWhenTheViewGoes) {
    HModel model = Effect("avghost_follow");
    auto* view = AddChar(3, 100, 200);
    // The view's fields are set by hand, with a position and facing that differ from the ghost's
    // starting point, so a match can only come from following.
    view->m_position[0] = 100, view->m_position[1] = 200, view->m_position[2] = -5;
    view->m_facing[0] = 0, view->m_facing[1] = 1;
    const float origin[3] = {0, 0, 0};
    AvGhost* ghost = GhostCreateFromModel(model, 0x1234, 5, origin, GHOST_FLAG_CENTER_ON_BODY);
    GhostFollowAgent(ghost, 3);
    TArray<HandleRec*> list;
    GhostUpdateAll(0.1f, &list);
    EXPECT_FLOAT_EQ(GhostGetPosition(ghost)[0], 100);
    // z grows downwards, so half the body height is subtracted to go up from the feet at -5.
    EXPECT_FLOAT_EQ(GhostGetPosition(ghost)[2], -5 - 0.5f * view->BodyHeight())
        << "the body centre";
    EXPECT_FLOAT_EQ(GhostGetFacing(ghost)[1], 1) << "the followed view's facing";
    // The ghost was given the agent's id, so its next update has to cope with an id that no longer
    // has a view.
    ManagerRemoveAgent(view);
    GhostUpdateAll(0.1f, &list);
    EXPECT_FLOAT_EQ(GhostGetPosition(ghost)[0], 100) << "the last place stays";
}

TEST_F(AvTrigger, FaceTargetAndWaterLevel) {
    HModel model = Effect("avghost_face");
    auto* source = AddChar(3, 0, 0);
    auto* target = AddChar(4, 0, 0);
    // The offset (30, 40) has length 50, so the unit facing expected below is (0.6, 0.8).
    target->m_position[0] = 30, target->m_position[1] = 40;
    avfx::G().water = -12;
    const float at[3] = {0, 0, 0};
    AvGhost* ghost = GhostCreateFromModel(model, 0x1234, 5, at, GHOST_FLAG_WATER_EFFECT);
    GhostFollowAgent(ghost, 3);
    GhostSetFaceTarget(ghost, 4);
    EXPECT_EQ(GhostFindWaterEffect(3), ghost);
    TArray<HandleRec*> list;
    GhostUpdateAll(0.1f, &list);
    EXPECT_FLOAT_EQ(GhostGetFacing(ghost)[0], 0.6f);
    EXPECT_FLOAT_EQ(GhostGetFacing(ghost)[1], 0.8f);
    EXPECT_FLOAT_EQ(GhostGetPosition(ghost)[2], -12.5f) << "half a unit under the water level";
    (void)source;
    GhostDestroyAfter(ghost, 1);
    // The clock has not moved since the call, so the lookup entry goes when the ending is
    // scheduled, not when the delay of 1 runs out.
    EXPECT_EQ(GhostFindWaterEffect(3), nullptr) << "the entry goes with the ending";
}

// The source has a model and the animated flag while the target has neither, so the beam cannot
// take a point from the target and the ghost should sit at the source's point.
TEST_F(AvTrigger, BeamFallsBackToTheSourcePointWithoutAnAnimatedTarget) {
    constexpr uint32_t KEY = 0xABCD;
    HModel body = Effect("avghost_body", KEY);
    HModel beam = Effect("avghost_beam", KEY);
    auto* source = AddChar(3, 0, 0);
    AddChar(4, 500, 0); // never drawn: not animated
    source->SetModel(body);
    // Set by hand, since nothing is drawn in this test; only the source counts as animated.
    source->m_flags |= AV_FLAG_ANIMATED;
    const float at[3] = {0, 0, 0};
    AvGhost* ghost = GhostCreateFromModel(beam, 0x1234, 5, at, 0);
    GhostFollowAgent(ghost, 3);
    GhostSetBeamTarget(ghost, 4);
    TArray<HandleRec*> list;
    GhostUpdateAll(0.1f, &list);
    std::vector<float> points, directions;
    ModelGetAttachPoints(body, KEY, &points, &directions);
    // Three floats make one point; stopping here also keeps the loop below inside the array.
    ASSERT_EQ(points.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(GhostGetPosition(ghost)[i], points[i]) << "the source's attachment point";
}

TEST_F(AvTrigger, SequenceChangeRunsItsActionAndFreesIt) {
    HModel model = Effect("avghost_seq");
    const float at[3] = {0, 0, 0};
    AvGhost* ghost = GhostCreateFromModel(model, 0x1234, 5, at, 0);
    GhostChangeSequenceAfter(ghost, 0x1234, 0.2f);
    // One trigger ends the ghost after 5, the other changes the sequence after 0.2.
    EXPECT_EQ(TriggerGetQueued(), 2u);
    TriggerUpdate(0.3f);
    EXPECT_EQ(TriggerGetQueued(), 1u) << "the lifetime trigger is left";
    // Queues a second change and leaves it pending, so the destroy has both that and the lifetime
    // trigger to cancel.
    GhostChangeSequenceAfter(ghost, 0x1234, 0.2f);
    GhostDestroy(ghost);
    EXPECT_EQ(TriggerGetQueued(), 0u) << "destroying cancels the ghost's triggers";
}

} // namespace
