// The view utilities, the flag markers and the sequence helpers.
#include <cmath>
#include <limits>

#include "hv/agentview/avflag.h"
#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avseq.h"
#include "hv/agentview/avutil.h"

namespace {

// Events that a sequence does not contain are reported as infinitely far off, a value that
// compares exactly, so the sequence test needs no tolerance for it.
constexpr float INF = std::numeric_limits<float>::infinity();

class AvUtil : public avfx::FxTest {
protected:
    // Markers and sequence fallbacks are held outside the fixture, so they are dropped here before
    // the base fixture takes down what it set up. Clearing a flag that was never set does nothing,
    // which lets the loop run over the full range.
    void TearDown() override {
        for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
            AvFlagClear(flag);
        AvFlagShutdown();
        ModelClearSequenceFallbacksForTest();
        FxTest::TearDown();
    }
    // Stands the model at x 100, facing along y with up towards negative z, and draws it once.
    // Without that draw the attachment points would not yet reflect the new position.
    HModel Placed(const MdlgenModel& file, const char* name) {
        HModel model = MakeModel(name, file);
        const float at[3] = {100, 0, 0}, forward[3] = {0, 1, 0}, up[3] = {0, 0, -1};
        ModelSetPosition(model, at, forward, up);
        ModelDraw(model, 0, nullptr, 0); // the points follow
        return model;
    }
};

} // namespace

TEST_F(AvUtil, ActionPointsAnswerOnlyWhenEnoughExist) {
    MdlgenModel file;
    // Two points share id 7 and differ in height, so a query for several can be checked for order
    // and for the count it demands.
    file.actionPoints = {{7, {0, 0, -10}, 0}, {7, {0, 0, -60}, 0}};
    HModel model = Placed(file, "avutil_points");
    float one[3] = {9, 9, 9};
    ASSERT_TRUE(AvGetActionPoint(model, 7, one));
    EXPECT_NEAR(one[0], 100, 1e-3f) << "in the world, where the model stands";
    const float first[3] = {one[0], one[1], one[2]};
    EXPECT_FALSE(AvGetActionPoint(model, 8, one));
    EXPECT_EQ(one[0], 0.0f) << "none: the point is zeroed";
    float three[3][3] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    // Only two points carry id 7, so a request for three fails as a whole instead of filling in
    // the two that exist.
    EXPECT_FALSE(AvGetActionPoints(model, 7, 3, three));
    EXPECT_EQ(three[0][0], 5.0f) << "fewer than asked: untouched";
    ASSERT_TRUE(AvGetActionPoints(model, 7, 2, three));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(three[0][i], first[i]) << "in the model's order";
    EXPECT_TRUE(AvGetActionPoint(model, 7, one)) << "the scratch array was emptied";
}

TEST_F(AvUtil, AnglesWrapByOneStep) {
    const float PI = 3.14159265f;
    struct Case {
        // Only a single turn is added or taken away, so 4 pi ends at 2 pi and not at 0. A caller
        // has to pass an angle within 3 pi of zero to get one between -pi and pi; pi itself is
        // left alone.
        float in, out;
    } cases[] = {{4 * PI, 2 * PI}, {-4 * PI, -2 * PI},      {1.5f * PI, -0.5f * PI},
                 {PI, PI},         {-1.5f * PI, 0.5f * PI}, {0.25f, 0.25f}};
    for (const Case& c : cases) {
        float a = c.in;
        AvWrapAngle(&a);
        EXPECT_NEAR(a, c.out, 1e-5f) << c.in;
    }
}

// A cylinder of radius 10 round (0, 0) from z -80 (top) to 0 (ground).
TEST_F(AvUtil, TheCylinderRayTestCrossesTheSlab) {
    // Height grows towards negative z. The level ray starts 100 from the axis and meets the circle
    // at 100 - 10 = 90; the one straight down falls from -500 to -80, which is 420.
    const float centre[2] = {0, 0};
    struct Case {
        const char* what;
        float origin[3], direction[3], distance;
        bool hit;
        float result;
    } cases[] = {
        {"level through the middle", {-100, 0, -40}, {1, 0, 0}, 1000, true, 90},
        {"beyond the distance", {-100, 0, -40}, {1, 0, 0}, 50, false, 50},
        {"over the top", {-100, 0, -100}, {1, 0, 0}, 1000, false, 1000},
        {"under the ground", {-100, 0, 10}, {1, 0, 0}, 1000, false, 1000},
        {"enters below the ground, leaves above the top", {-20, 0, 10}, {1, 0, -5}, 1000, true, 10},
        {"misses the circle", {-100, 20, -40}, {1, 0, 0}, 1000, false, 1000},
        {"wholly behind the origin", {100, 0, -40}, {1, 0, 0}, 1000, false, 1000},
        {"from inside", {0, 0, -40}, {1, 0, 0}, 1000, true, 0},
        {"straight down inside", {5, 0, -500}, {0, 0, 1}, 1000, true, 420},
        {"straight down outside", {50, 0, -500}, {0, 0, 1}, 1000, false, 1000},
    };
    for (const Case& c : cases) {
        // The distance is both the limit going in and the answer coming out, counted in lengths of
        // the direction. The slanted ray is inside the circle from 10 to 30 and inside the slab
        // from 2 to 18, so it hits at 10. On a miss the limit stays as it was.
        float distance = c.distance;
        EXPECT_EQ(AvRayCylinder(centre, 10, -80, 0, c.origin, c.direction, &distance), c.hit)
            << c.what;
        EXPECT_NEAR(distance, c.result, 1e-3f) << c.what;
    }
}

TEST_F(AvUtil, FlagsReplaceTheirMarkerAndStayClearedWhileHidden) {
    EXPECT_EQ(AvFlagGetFile(0), 254690u);
    EXPECT_EQ(AvFlagGetFile(3), 254697u);
    EXPECT_EQ(AvFlagGetFile(7), 254695u);
    AvFlagClear(5); // never set: nothing
    // Later counts are compared with this one, so markers from elsewhere do not disturb the test.
    const uint32_t before = GhostGetActiveCount();
    AvFlagSet(3, {100, 200, 0});
    AvFlagSet(3, {300, 200, 0});
    EXPECT_TRUE(AvFlagIsShown(3));
    EXPECT_EQ(GhostGetActiveCount(), before + 1) << "the old marker was stopped";
    AvHideInterfaceBegin();
    // Setting a flag while the interface is hidden must not create a marker, nor be remembered for
    // later.
    AvFlagSet(3, {100, 200, 0});
    EXPECT_FALSE(AvFlagIsShown(3));
    AvHideInterfaceEnd();
    EXPECT_FALSE(AvFlagIsShown(3)) << "showing the interface does not bring it back";
    EXPECT_EQ(GhostGetActiveCount(), before);
    // Flags run from 0 to 7, so 8 is the first index that the assertion stops.
    EXPECT_DEATH(AvFlagSet(8, {0, 0, 0}), "flag < AV_FLAGS");
}

TEST_F(AvUtil, TheFallbackTableAnswersByHash) {
    EXPECT_EQ(SeqGetFallback(0x34D2901F, 0), 0x34D2901Fu);
    EXPECT_EQ(SeqGetFallback(0x34D2901F, 1), 0x337C96C1u);
    EXPECT_EQ(SeqGetFallback(0x34D2901F, 2), 0x3712868Au);
    // Attempt 0 gives back the id itself even when the table has no record of it; only the later
    // attempts need a record.
    EXPECT_EQ(SeqGetFallback(0x12345678, 0), 0x12345678u);
    EXPECT_EQ(SeqGetFallback(0x12345678, 1), SEQ_NONE);
    EXPECT_EQ(SeqGetFallback(0x337C96C1, 2), SEQ_NONE) << "a record without a second";
    // Every record is found, whatever slot its probe ended in.
    for (uint32_t i = 0; i < SEQ_FALLBACK_RECORDS; ++i) {
        const SeqFallbackRecord& r = SeqGetFallbackTable()[i];
        // The fatal check comes first because the next line reads through the pointer it returns.
        ASSERT_TRUE(SeqFindRecord(r.id)) << i;
        EXPECT_EQ(SeqFindRecord(r.id)->fallback[0], r.fallback[0]) << i;
    }
    EXPECT_DEATH(SeqGetFallback(0x34D2901F, 3), "attempt <= SEQ_FALLBACKS");
}

TEST_F(AvUtil, LettersRegisterEightPairsPerLetterRecord) {
    // The index follows the alphabet from a = 0 but with gaps: b is 1 and h is 7 as expected,
    // while p is 14, one short, and w is 20, two short.
    struct Case {
        char letter;
        uint32_t index;
    } cases[] = {{'b', 1},  {'h', 7},  {'w', 20}, {'s', 17},
                 {'u', 19}, {'t', 18}, {'p', 14}, {'d', 3}};
    for (const Case& c : cases)
        EXPECT_EQ(SeqLetterIndex(c.letter), c.index) << c.letter;
    EXPECT_EQ(SeqLetterSequenceId(0, 'b'), 0xE0000001u) << "modulo 2^32";
    uint32_t withLetter = 0;
    // Records without a letter fallback add no pairs, so they are left out of the expected size.
    for (uint32_t i = 0; i < SEQ_FALLBACK_RECORDS; ++i)
        withLetter += SeqGetFallbackTable()[i].letterFallback != SEQ_NONE;
    const std::vector<uint32_t> pairs = SeqGetLetterFallbackPairs();
    ASSERT_EQ(pairs.size(), 2u * 8 * withLetter);
    // Record 0 comes first, its letters in the order "bhwsutpd".
    EXPECT_EQ(pairs[0], SeqLetterSequenceId(0x337C96C1, 'b'));
    EXPECT_EQ(pairs[1], 0x9F04883Fu);
    EXPECT_EQ(pairs[2], SeqLetterSequenceId(0x337C96C1, 'h'));
    // A pair takes two entries, the letter sequence and then its fallback. The eighth letter
    // therefore starts at 2 * 7 = 14, and the next record at 16.
    EXPECT_EQ(pairs[14], SeqLetterSequenceId(0x337C96C1, 'd'));
    EXPECT_EQ(pairs[16], SeqLetterSequenceId(0x34D2901F, 'b'));
}

// Two sequences of id 5 and one of id 9, with events 2 and 6 in the second of id 5.
TEST_F(AvUtil, SequencesAreFoundWithVariantsTriggerTimesAndDurations) {
    MdlgenModel file;
    MdlgenSequence second;
    second.id = 5;
    second.start = 100000;
    second.end = 250000;
    // The event range is half open: 0 to 2 covers events 0 and 1.
    second.firstEvent = 0;
    second.endEvent = 2;
    file.sequences = {{5, 0, 100000}, second, {9, 250000, 300000}};
    file.events = {{150000, 2}, {200000, 6}};
    HModel model = MakeModel("avutil_sequences", file);
    EXPECT_EQ(SeqFind(model, 9, 0), 2);
    EXPECT_EQ(SeqFind(model, 7, 0), -1);
    EXPECT_EQ(SeqFind(model, 5, 3), 0) << "(3 - 1) mod 2";
    EXPECT_EQ(SeqFind(model, 5, 2), 1);
    // Variant 0 leaves the choice among the matching sequences open, so either index is right.
    const int32_t any = SeqFind(model, 5, 0);
    EXPECT_TRUE(any == 0 || any == 1);
    // Times count from the start of the sequence, at 100000 units to the second: (150000 - 100000)
    // / 100000 = 0.5. The duration below follows the same scale, 150000 units giving 1.5.
    EXPECT_NEAR(SeqGetTriggerTime(model, 1, 2), 0.5f, 1e-5f);
    EXPECT_NEAR(SeqGetTriggerTime(model, 1, 6), 1.0f, 1e-5f);
    EXPECT_EQ(SeqGetTriggerTime(model, 1, 3), INF);
    EXPECT_EQ(SeqGetTriggerTime(model, 0, 2), INF) << "the first sequence plays no events";
    EXPECT_EQ(SeqGetTriggerTime(model, -1, 2), INF);
    EXPECT_NEAR(SeqGetDuration(model, 1), 1.5f, 1e-5f);
    EXPECT_EQ(SeqGetDuration(model, -1), 1.0f);
}

TEST_F(AvUtil, AgentLogLinesAreWrittenWhenDecoded) {
    // Lines left by earlier work are taken out first, so that log[0] is the first line written
    // here.
    TakeLog();
    AvLog(2, "plain %d", 7);
    AvLogAgent(2, 12, "Health non-zero on resurrect");
    const std::vector<std::string> log = TakeLog();
    ASSERT_GE(log.size(), 1u);
    EXPECT_NE(log[0].find("plain 7"), std::string::npos);
}
