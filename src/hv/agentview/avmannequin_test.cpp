// Mannequin records, their places, the server's index check and the draw radius.
#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avmannequin.h"

namespace {

// The records live outside the fixture and would carry over into the next test, where the counts
// are expected to start at 0. So the shutdown runs after each test, ahead of the base teardown.
class MannequinTest : public avfx::FxTest {
protected:
    void TearDown() override {
        MannequinShutdown();
        FxTest::TearDown();
    }
};

} // namespace

TEST_F(MannequinTest, IndicesRunTo63AndANewRecordStandsAtTheOriginFacingX) {
    EXPECT_EQ(MannequinFind(5), nullptr);
    // One record at index 63 is enough for a count of 64: the count is one past the highest index
    // used, not the number of records made.
    const Mannequin* m = MannequinGet(63);
    EXPECT_EQ(MannequinGetCount(), 64u);
    EXPECT_EQ(m->facing[0], 1.0f);
    EXPECT_EQ(m->facing[1], 0.0f);
    EXPECT_EQ(m->position[2], 0.0f);
    EXPECT_EQ(MannequinFind(10), nullptr) << "slots between stay empty";
    EXPECT_DEATH(MannequinGet(64), "index < 64");
}

TEST_F(MannequinTest, ClearingKeepsThePlace) {
    const float at[3] = {10, 20, -5}, facing[2] = {0, 1};
    MannequinPlace(3, at, facing);
    // The record gets a reference of its own, which MannequinClear gives up when it nulls the
    // model.
    MannequinGet(3)->model = HandleDuplicate(MakeModel("mannequin", MdlgenModel()));
    MannequinClear(3);
    MannequinClear(40); // never used: nothing
    const Mannequin* m = MannequinFind(3);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->model, nullptr);
    EXPECT_EQ(m->position[1], 20.0f);
    EXPECT_EQ(m->facing[1], 1.0f);
    EXPECT_EQ(MannequinFind(40), nullptr);
}

// Indices and places come from server messages: 64 and more are refused and logged.
TEST_F(MannequinTest, TheServersPlaceMessageChecksTheIndex) {
    const float at[2] = {100, 200};
    // The facing travels as the bit patterns of two floats, so the last argument must come back as
    // facing[1] == -1.
    AvOnMsg136(64, at, 0, std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(-1.0f));
    EXPECT_EQ(MannequinGetCount(), 0u);
    EXPECT_EQ(TakeLog().size(), 1u);
    // The clear message takes an index from outside too; 200 must neither make a record nor stop
    // the process.
    AvOnMsg135(200);
    EXPECT_EQ(MannequinGetCount(), 0u);
    AvOnMsg136(7, at, 0, std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(-1.0f));
    const Mannequin* m = MannequinFind(7);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->position[0], 100.0f);
    EXPECT_EQ(m->facing[1], -1.0f);
}

TEST_F(MannequinTest, OnlyMannequinsWithin5000UnitsAreDrawn) {
    MdlgenModel body;
    body.cylinders = {{1, 20, -80, 0}};
    // 5000 squared is exactly MANNEQUIN_DRAW_RANGE_SQ, so the second case pins down that the limit
    // itself is already too far.
    struct Case {
        float x;
        bool drawn;
    } cases[] = {{4999, true}, {5000, false}, {-100, true}, {9000, false}};
    const float camera[3] = {0, 0, 0}, facing[2] = {1, 0};
    for (const Case& c : cases) {
        const float at[3] = {c.x, 0, 0};
        MannequinPlace(0, at, facing);
        Mannequin* m = MannequinGet(0);
        // All cases reuse record 0, so the model of the previous case is closed before its handle
        // is overwritten.
        HandleCloseIfOpen(m->model);
        m->model = HandleDuplicate(MakeModel("mannequin_body", body, c.x));
        TArray<HandleRec*> list;
        MannequinCollectModels(camera, 0.5f, &list);
        EXPECT_EQ(list.Count() > 0, c.drawn) << c.x;
    }
}

// Dressing again makes a new figure in place of the old one, at the mannequin scale, and only
// it is drawn.
TEST_F(MannequinTest, DressingAgainReplacesTheFigure) {
    const float at[3] = {100, 50, 0}, facing[2] = {0, 1}, camera[3] = {0, 0, 0};
    MannequinPlace(9, at, facing);
    MannequinDress(9, 0, 0, nullptr, nullptr, nullptr);
    const Mannequin* m = MannequinFind(9);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->model) << "a figure even without the look's files";
    // Holding the first figure keeps its object alive, so the second cannot be given the same
    // address and the pointer comparison below stays meaningful.
    HandleRec* first = HandleDuplicate(m->model);
    MannequinDress(9, 0, 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m->model);
    EXPECT_NE(m->model->object, first->object) << "a new figure";
    EXPECT_FLOAT_EQ(ModelGetScale(m->model), MANNEQUIN_SCALE);
    TArray<HandleRec*> list, alone;
    MannequinCollectModels(camera, 0, &list);
    // Drawing the figure by itself gives the expected number of entries; any surplus in the other
    // list would come from the old figure.
    ModelDraw(m->model, 0, &alone, 0);
    EXPECT_GT(list.Count(), 0u);
    EXPECT_EQ(list.Count(), alone.Count()) << "only the new figure is drawn";
    HandleClose(first);
    MannequinClear(9);
    EXPECT_FALSE(MannequinFind(9)->composite);
}
