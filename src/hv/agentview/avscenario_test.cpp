// The agent view over real agents and builder models on the recording back end: started on a
// map, 300 frames of update and draw while one agent walks, and a manual target that goes to
// the server.
#include "engine/gr/grtest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdltestmodel.h"
#include "hv/agentview/avfxtest.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/composite/cpsapi.h"

namespace {

constexpr uint32_t VIEWS = 5;
constexpr int FRAMES = 300;

class AvScenario : public avfx::FxTest {
protected:
    void TearDown() override {
        AvShutdown();
        FxTest::TearDown();
    }
    static std::u16string BodyModel() {
        MdlgenModel model;
        model.cylinders = {{1, 20, -80, 0}};
        return MdlTestWriteModel("avscenario_body", model);
    }
};

} // namespace

TEST_F(AvScenario, ViewsFollowTheirAgentsAndDrawTheirModels) {
    AvStartup();
    const std::u16string body = BodyModel();
    for (uint32_t agent = 1; agent <= VIEWS; ++agent) {
        Create(agent, 100.0f * agent, 0);
        AvCreatePlayerView(agent, 1, agent);
        const float position[3] = {100.0f * agent, 0, 0};
        HModel model = ModelCreate(body.c_str(), position, 0, nullptr);
        ManagerFindChar(agent)->SetModel(model);
        ModelClose(model);
    }
    EXPECT_EQ(ManagerFindChar(1)->BodyRadius(), 20.0f) << "the body cylinder of the model";
    AvSetFocusAgent(1);
    const float eye[3] = {0, 0, -300}, target[3] = {300, 0, 0};
    AvSetCamera(eye, target);
    AgentMoveTo(2, agtest::Pt(200, 300), 1.0f, 1, 0);

    uint32_t drawnFrames = 0;
    for (int frame = 0; frame < FRAMES; ++frame) {
        AvUpdate(1.0f / 60);
        TArray<HandleRec*> list;
        uint32_t first = 0, count = 0;
        AvDraw(1.0f / 60, &list, &first, &count);
        if (count == VIEWS && first == 0)
            ++drawnFrames;
    }
    EXPECT_EQ(drawnFrames, uint32_t(FRAMES)) << "every view's model is in every frame's list";
    const CAgentView* walker = ManagerFindAgent(2);
    EXPECT_GT(walker->m_position[1], 100.0f) << "the view followed its walking agent";
    EXPECT_NEAR(walker->m_facing[1], 1.0f, 0.01f) << "and turned to face its way";

    charclitest::TestCharLink link;
    AvSetTarget(3);
    const std::vector<std::vector<uint8_t>> sent = link.Sent(191);
    ASSERT_EQ(sent.size(), 1u) << "a manual target goes to the server";
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 3u);
    EXPECT_TRUE(ManagerFindAgent(3)->m_selectArt) << "and is ringed";
}

TEST_F(AvScenario, PitchOnlyModelsFollowTheSlopeAheadButNotAside) {
    MdlgenModel pitched;
    pitched.classFlags = AV_CLASS_FLAG_PITCH;
    const std::u16string file = MdlTestWriteModel("avscenario_pitched", pitched);
    const float origin[3] = {0, 0, 0};
    HModel model = ModelCreate(file.c_str(), origin, 0, nullptr);
    IAgentView::CCharView view(0, 1, 1, 0);
    view.SetModel(model);
    ModelClose(model);
    const float aside[3] = {0, 0.6f, -0.8f};
    view.ComputeOrientation(aside);
    EXPECT_FLOAT_EQ(view.m_up[2], -1.0f) << "a slope across the facing leaves it upright";
    const float ahead[3] = {0.6f, 0, -0.8f};
    view.ComputeOrientation(ahead);
    EXPECT_FLOAT_EQ(view.m_up[0], 0.6f);
    EXPECT_FLOAT_EQ(view.m_up[2], -0.8f);
    EXPECT_FLOAT_EQ(view.m_forward[0], 0.8f);
    EXPECT_FLOAT_EQ(view.m_forward[2], 0.6f);
    view.SetAlignToGround(true);
    view.ComputeOrientation(aside);
    EXPECT_FLOAT_EQ(view.m_up[1], 0.6f) << "flag 0x40 takes the whole normal";
}

// A player the character client has no appearance data for yet is built as a player from its
// record's looks: its class names no model file, so a monster's composite of it asked for file
// 0 and drew nothing.
TEST_F(AvScenario, APlayerWithoutAppearanceDataIsBuiltFromItsRecordsLooks) {
    constexpr uint32_t PLAYER = 7, AGENT = 1;
    AvStartup();
    CharCliAppearance looks{};
    looks.words[3] = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 1);
    CharCliPlayerAdd(PLAYER, AGENT, looks, u"Aria");
    Create(AGENT, 0, 0);
    AvCreatePlayerView(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER, PLAYER);
    const auto* view = ManagerFindChar(AGENT);
    ASSERT_TRUE(view && view->m_composite) << "the player's view made no composite";
    // Only a player's composite takes the looks it already has.
    EXPECT_EQ(CompositeSetAppearance(view->m_composite, looks.words[3], nullptr), 1)
        << "a player was built as a monster of its class";
}
