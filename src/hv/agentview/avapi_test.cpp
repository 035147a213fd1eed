#include <string>
#include <vector>

#include "hv/agentview/avcamera.h"
#include "hv/agentview/aveffect.h"
#include "hv/agentview/avtest.h"

using avtest::AvTest;
using avtest::Event;
using avtest::Events;

namespace {

std::vector<std::string>& Trace() {
    static std::vector<std::string> s_trace;
    return s_trace;
}

void RecordStep(const char* step) {
    Trace().push_back(step);
}

class AvFrameTest : public AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        Trace().clear();
        AvSetTraceForTest(RecordStep);
    }
    void TearDown() override {
        AvSetTraceForTest(nullptr);
        AvTest::TearDown();
    }
};

} // namespace

TEST_F(AvFrameTest, AFrameRunsItsStepsInOrder) {
    AvUpdate(0);
    EXPECT_TRUE(Trace().empty()) << "a frame of 0 seconds does nothing at all";
    AvUpdate(0.02f);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"AgentTick", "MusicUpdate", "TriggerUpdate",
                                                 "ManagerUpdate", "SelectUpdate",
                                                 "ShadowCompleteTransitions"}));
    Trace().clear();
    TArray<HandleRec*> list;
    uint32_t first = 9, count = 9;
    EXPECT_FALSE(AvDraw(0.02f, &list, &first, &count)) << "no streaks: the draw's result";
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "CompositeUpdatePending", "ShadowAssignNear", "FootprintCollect",
                           "GhostUpdateAll", "ManagerDraw", "ProjUpdateAll", "StreakUpdateAll"}));
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(AvFrameTest, StartupAndShutdownInOrder) {
    AvStartup();
    EXPECT_EQ(Trace(),
              (std::vector<std::string>{"ManagerStartup", "AvMapContextInit", "FootprintInit",
                                        "ShadowInit", "CharViewsStartup", "SelectInit", "SoundInit",
                                        "MusicInit", "TriggerClockReset"}));
    AddChar(3, 10, 10);
    Trace().clear();
    AvShutdown();
    EXPECT_EQ(Trace().front(), "AgentClearAll");
    EXPECT_EQ(Trace().back(), "ManagerDestroy");
    EXPECT_EQ(ManagerGetViewCount(), 0u);
    EXPECT_EQ(AvGetMapKind(), 2) << "after shutdown the map kind reads 2";
    EXPECT_FALSE(AgentValidate(3)) << "the agents went too";
}

TEST_F(AvTest, ASixtiethOfASecondTicksTheAgentsBy17Ms) {
    const uint32_t before = PredTime();
    AvUpdate(0.0166f);
    EXPECT_EQ(PredTime() - before, 17u);
}

TEST_F(AvTest, CharacterViewsAreAnnounced) {
    Create(4, 10, 10);
    AvCreateCharView(4, 7);
    EXPECT_EQ(AvGetType(4), AV_KIND_CHAR);
    EXPECT_EQ(AvValidate(4), 1u);
    std::vector<Event> created = Take(AV_MSG_CHAR_VIEW_CREATED);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].param, 4u);
    AvRemoveCharView(4);
    AvRemoveCharView(5);
    std::vector<Event> removed = Take(AV_MSG_CHAR_VIEW_REMOVED);
    ASSERT_EQ(removed.size(), 2u) << "announced even for an agent without a view";
    EXPECT_EQ(removed[1].param, 5u);
    EXPECT_EQ(AvGetType(4), 0u);
    EXPECT_EQ(AvValidate(4), 0u);
}

TEST_F(AvTest, AnItemViewReplacesAnyOtherView) {
    AddChar(4, 10, 10);
    AvCreateItemView(4, 33);
    EXPECT_EQ(AvGetType(4), AV_KIND_ITEM);
    EXPECT_EQ(ManagerFindItem(4)->m_item, 33u);
    const std::vector<std::string> log = TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Agentview type 219 replaced by item");
}

TEST_F(AvTest, TheErrorLogRequestSaysNothingWasWritten) {
    TakeLog();
    AvWriteErrorLog(u"AvError.log");
    EXPECT_EQ(TakeLog(),
              (std::vector<std::string>{
                  "AvWriteErrorLog: the agent view keeps no error log; nothing written."}))
        << "never that a log was saved";
}

TEST_F(AvTest, ServerDataWithoutTheViewItNeedsIsIgnored) {
    AddChar(4, 10, 10);
    AvCreateGadgetView(4, 1);
    EXPECT_EQ(AvGetType(4), AV_KIND_CHAR) << "a gadget view for an agent with a view";
    AvRemoveGadgetView(6);
    AvShowMarker(77);
    EXPECT_EQ(AvGetMarker(), 0u) << "a marker the character client lacks";
    float position[3] = {1, 1, 1};
    EXPECT_FALSE(AvGetPosition(6, position));
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_EQ(TakeLog().size(), 4u) << "each logged";
}

TEST_F(AvTest, TheTargetIsTheManualOneElseTheAutomatic) {
    AddChar(5, 100, 0);
    AddChar(12, 200, 0);
    SelectSetTargets(0, 12);
    EXPECT_EQ(AvGetTarget(), 12u);
    AvSetTarget(5);
    EXPECT_EQ(AvGetTarget(), 5u);
    AvClearSelection();
    EXPECT_EQ(AvGetTarget(), 12u);
}

TEST_F(AvTest, TargetModeSettersRunTheChoiceOnlyOnChange) {
    AddChar(5, 100, 0);
    AvSetAutoTargetMode(true);
    ASSERT_EQ(AvGetAutoTarget(), 5u);
    Events().clear();
    ManagerFindAgent(5)->m_position[0] = 5000; // out of reach: a pass would drop it
    AvSetAutoTargetMode(true);
    EXPECT_EQ(AvGetAutoTarget(), 5u) << "the same mode again runs nothing";
    AvSetAutoTargetMode(false);
    EXPECT_EQ(AvGetAutoTarget(), 0u);
}

TEST_F(AvTest, CameraDirectionsAndPreference) {
    const float eye[3] = {0, 0, 0}, target[3] = {3, 4, -12};
    AvSetCamera(eye, target);
    const float* forward = AvCameraGetForward2d();
    EXPECT_NEAR(forward[0], 0.6f, 0.01f);
    EXPECT_NEAR(forward[1], 0.8f, 0.01f);
    const float* dir = AvCameraGetDir();
    EXPECT_NEAR(dir[0], 3.0f / 13, 0.01f);
    EXPECT_NEAR(dir[2], -12.0f / 13, 0.01f);
    const float point[3] = {3, 4, 0};
    EXPECT_NEAR(AvCameraDistance(point), 5.0f, 0.05f);

    AvPrefSet(AV_PREF_SHADOW_MODE, 3);
    EXPECT_EQ(AvPrefGet(AV_PREF_SHADOW_MODE), 3u);
    AvPrefSet(AV_PREF_SHADOW_MODE, 9);
    EXPECT_EQ(AvPrefGet(AV_PREF_SHADOW_MODE), 0u) << "a mode past 4 from the file is taken as 0";
    EXPECT_EQ(TakeLog().size(), 1u);
}

TEST_F(AvTest, HideCountNestsAndNewViewsStartHidden) {
    AvHideInterfaceBegin();
    AvHideInterfaceBegin();
    AvHideInterfaceEnd();
    EXPECT_TRUE(AvIsInterfaceHidden());
    IAgentView::CCharView* view = AddChar(3, 0, 0);
    EXPECT_TRUE(view->m_flags & AV_FLAG_HIDDEN);
    AvHideInterfaceEnd();
    EXPECT_FALSE(AvIsInterfaceHidden());
    EXPECT_FALSE(view->m_flags & AV_FLAG_HIDDEN);
}

TEST_F(AvTest, ViewIdsGrowAndTrimTheTable) {
    AddChar(500, 0, 0);
    AddChar(10, 0, 0);
    EXPECT_EQ(ManagerFindAgent(499), nullptr);
    ManagerRemoveAgent(ManagerFindAgent(500));
    EXPECT_EQ(ManagerFindAgent(500), nullptr);
    TArray<uint32_t> ids;
    AvFindAgents(AV_KIND_CHAR, &ids);
    ASSERT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids[0], 10u);
}
