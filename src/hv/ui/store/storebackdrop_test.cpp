/*
 * Checks how the backdrop picks its look, glides to it, rounds its bytes, shapes its overlay and
 * walks its scenes. Most tests work on a bare StoreBackdrop and inspect its targets or current
 * values; the scene loop runs on fake handles through a replaced operations table. Music is
 * global, so the tests plant TRACK_UNSET first and look for it afterwards to tell an untouched
 * track from a switched one. The last test drives a real store window by broadcast messages, to
 * show that the store passes entries and ticks on to the backdrop.
 */
#include "hv/ui/store/storebackdrop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/sound/sndapi.h"
#include "hv/ui/store/storewindowtest.h"

namespace {

// Matches none of the group tracks, so finding it after a call proves the music was left alone.
constexpr int32_t TRACK_UNSET = 12345;

// The weights' step as the backdrop defines it, written out here.
void CriticalStep(UiSpring1* s, float dt) {
    // The sum below is the start of the series for e to the x, so k approximates e to the -x. With
    // smoothing 0.25 and dt 0.05, w is 8, x is 0.4 and k about 0.671; a weight at rest on 0 with
    // target 1 moves to 1 - 1.4 * 0.671, about 0.061.
    const float w = 2 / s->smoothing, x = w * dt;
    const float k = 1 / (1 + x + 0.5f * x * x + 0.16666667f * x * x * x);
    const float d = s->current - s->target;
    // Uses the old velocity, so it must be computed before the next line overwrites it.
    const float t = (s->velocity + w * d) * dt;
    s->velocity = (s->velocity - w * t) * k;
    s->current = s->target + (d + t) * k;
}

// The music mode and track outlive a test, so they are set before and reset after each one.
class StoreBackdropTest : public ::testing::Test {
protected:
    void SetUp() override { SndSetMusicMode(0, TRACK_UNSET); }
    void TearDown() override { SndSetMusicMode(0, 0); }
    // Returns the one scene whose target is 1. No such scene gives 99 and several give 98; neither
    // is a scene number, so a comparison with the expected scene fails in both cases.
    static uint32_t Shown(const StoreBackdrop& b) {
        uint32_t shown = 99;
        for (uint32_t i = 0; i < STORE_BACKDROP_MODELS; ++i) {
            if (b.weights[i].target == 1)
                shown = shown == 99 ? i : 98;
            else
                EXPECT_EQ(b.weights[i].target, 0);
        }
        return shown;
    }
    // Compares targets: these tests do not tick, so the current colour has not moved yet.
    static void ExpectColour(const StoreBackdrop& b, float c0, float c1, float c2) {
        EXPECT_EQ(b.colour.target[0], c0);
        EXPECT_EQ(b.colour.target[1], c1);
        EXPECT_EQ(b.colour.target[2], c2);
    }
};

TEST_F(StoreBackdropTest, EachStateHasItsSceneAndColour) {
    const struct {
        uint32_t model;
        float c0, c1, c2;
    } rows[11] = {{0, 4, 16, 97},  {4, 95, 66, 22}, {0, 42, 41, 71}, {0, 4, 16, 97},
                  {0, 0, 51, 153}, {0, 37, 75, 43}, {0, 0, 51, 153}, {2, 60, 25, 39},
                  {0, 77, 37, 26}, {1, 95, 66, 22}, {4, 37, 75, 43}};
    for (int32_t state = 0; state < 11; ++state) {
        StoreBackdrop b;
        // Entry 100 is in no group, which leaves the choice to the state.
        StoreSetBackdrop(&b, state, 100);
        EXPECT_EQ(Shown(b), rows[state].model) << state;
        ExpectColour(b, rows[state].c0, rows[state].c1, rows[state].c2);
        EXPECT_EQ(s_storeStateColors[state].model, rows[state].model);
    }
    // Checked once after the loop: had a single state switched the music, the marker would be
    // gone.
    EXPECT_EQ(SndMusicGetTrack(), TRACK_UNSET);
}

TEST_F(StoreBackdropTest, EntryGroupsOverrideTheStateAndSwitchTheMusicButNotOnTheStartPage) {
    // The rows sit on range edges: 48 is the last entry of its range and 49 has no group, nor do
    // 37 and -1. State 8 with entry 15 keeps the state's look although the entry has a group.
    const struct {
        int32_t state, entry;
        uint32_t model;
        float c0, c1, c2;
        int32_t track; // TRACK_UNSET: the music untouched
    } cases[] = {
        {9, 15, 3, 113, 63, 106, int32_t(0x6838B489)}, {9, 20, 1, 95, 66, 22, TRACK_UNSET},
        {10, 0, 0, 4, 16, 97, int32_t(0xA916DEDA)},    {10, 48, 0, 4, 16, 97, int32_t(0xA916DEDA)},
        {9, 28, 1, 95, 66, 22, int32_t(0x41BDBC26)},   {9, 17, 2, 60, 25, 39, int32_t(0xF1145736)},
        {10, 37, 4, 37, 75, 43, TRACK_UNSET},          {10, 49, 4, 37, 75, 43, TRACK_UNSET},
        {8, 15, 0, 77, 37, 26, TRACK_UNSET},           {9, -1, 1, 95, 66, 22, TRACK_UNSET},
    };
    for (const auto& c : cases) {
        // Planted again for every case, or a track set by the case before would pass for one set
        // by this case.
        SndSetMusicMode(0, TRACK_UNSET);
        StoreBackdrop b;
        StoreSetBackdrop(&b, c.state, c.entry);
        EXPECT_EQ(Shown(b), c.model) << c.state << " " << c.entry;
        ExpectColour(b, c.c0, c.c1, c.c2);
        EXPECT_EQ(SndMusicGetTrack(), c.track) << c.state << " " << c.entry;
        if (c.track != TRACK_UNSET) {
            EXPECT_EQ(SndGetMusicMode(), STORE_MUSIC_MODE);
        }
    }
}

TEST_F(StoreBackdropTest, TheColourAndWeightsGlideOnTheTicks) {
    StoreBackdrop b;
    EXPECT_EQ(StoreBackdropClearColour(b), 0xFF000001u); // (1, 0, 0) until the first refresh
    StoreSetBackdrop(&b, 8, 100);
    // No tick comes between the two calls, so the weights start from rest and scene 0 simply has
    // its target taken back.
    StoreSetBackdrop(&b, 9, 15); // scene 3 comes, scene 0 (already rising) goes
    UiSpring1 expected[5] = {};
    for (uint32_t i = 0; i < 5; ++i)
        expected[i] = {0.25f, 0, i == 3 ? 1.0f : 0.0f, 0};
    // Uneven steps, from a short frame to a long stall, compare the step formula at small and
    // large x.
    const float steps[] = {0.016f, 0.05f, 0.1f, 0.033f, 0.2f, 0.5f};
    for (float dt : steps) {
        StoreBackdropTick(&b, dt);
        for (uint32_t i = 0; i < 5; ++i) {
            CriticalStep(&expected[i], dt);
            EXPECT_NEAR(b.weights[i].current, expected[i].current, 1e-5f) << i << " " << dt;
        }
    }
    // Another ten seconds in all, long enough for the colour to settle so that its rounded bytes
    // match the target exactly.
    for (int i = 0; i < 200; ++i)
        StoreBackdropTick(&b, 0.05f);
    EXPECT_EQ(StoreBackdropClearColour(b), 0xFF6A3F71u); // (113, 63, 106)
    EXPECT_NEAR(b.weights[3].current, 1, 1e-3f);
}

TEST_F(StoreBackdropTest, ClearColourBytesAndSceneOpacitiesRoundToTheNearest) {
    // A half rounds up: 16.5 becomes 17, or 0x11. In the last row 255.4 rounds to 255 and 0.49 to
    // 0.
    const struct {
        float c[3];
        uint32_t colour;
    } colours[] = {
        {{4.4f, 16.5f, 96.6f}, 0xFF611104u},
        {{0, 0, 0}, 0xFF000000u},
        {{255.4f, 255.6f, 0.49f}, 0xFF0000FFu}, // 256 wraps to 0
    };
    for (const auto& c : colours) {
        StoreBackdrop b;
        std::copy(c.c, c.c + 3, b.colour.current);
        EXPECT_EQ(StoreBackdropClearColour(b), c.colour) << std::hex << c.colour;
    }
    // Each weight is multiplied by 102: 0.99 gives 100.98 and so 101, 0.006 gives 0.612 and so 1,
    // 0.004 gives 0.408 and so 0. At 2.6 the product 265.2 rounds to 265 and wraps to 9.
    const struct {
        float weight;
        uint8_t opacity;
    } weights[] = {{0, 0}, {1, 102}, {0.5f, 51}, {0.99f, 101}, {0.006f, 1}, {0.004f, 0}, {2.6f, 9}};
    for (const auto& w : weights)
        EXPECT_EQ(StoreBackdropOpacity(w.weight), w.opacity) << w.weight;
}

TEST_F(StoreBackdropTest, TheOverlayLeavesRoomForTheCategoryTabsAndIsAbsentOnTwoStates) {
    for (int32_t state = 0; state < 11; ++state) {
        StoreOverlayQuad quad = {};
        const bool made = StoreBackdropOverlayQuad(state, 768, &quad);
        EXPECT_EQ(made, state != 7 && state != 8) << state;
        if (!made)
            continue;
        // With a height of 768, the two category states end the quad at about 0.863 instead of 1.
        const float t = state == 9 || state == 10 ? 1 - 105.0f / 768 : 1;
        const float expected[4][5] = {
            {0, 0, 0, 0, 1}, {0, t, 0, 0, 0}, {1, 0, 0, 1, 1}, {1, t, 0, 1, 0}};
        for (unsigned v = 0; v < 4; ++v)
            for (unsigned k = 0; k < 5; ++k)
                EXPECT_FLOAT_EQ(quad.vertices[v][k], expected[v][k])
                    << state << " " << v << " " << k;
    }
}

// What the scene drawing did: the scenes collected and each render's scene, count and opacity.
struct SceneLog {
    std::vector<uintptr_t> collected;
    std::vector<std::array<uint32_t, 3>> renders;
};
// The operations are plain function pointers, so their lambdas cannot capture a log and reach it
// through this function instead.
SceneLog& Scenes() {
    static SceneLog s_log;
    return s_log;
}

TEST_F(StoreBackdropTest, ScenesThatCollectNothingAreSkippedAndAListKeepsItsFirst64) {
    // The fake scene i collects SIZES[i - 1] models, each named by its scene.
    static constexpr uint32_t SIZES[5] = {0, 3, 0, 70, 1};
    static const StoreBackdropSceneOps s_ops = {
        [](HModel model, float, TArray<HandleRec*>* list) {
            // The handle is just a number from 1 to 5, read back as the scene. Counting from 1
            // matters, because a null model would be skipped.
            const auto scene = reinterpret_cast<uintptr_t>(model);
            Scenes().collected.push_back(scene);
            for (uint32_t k = 0; k < SIZES[scene - 1]; ++k)
                list->Add(reinterpret_cast<HandleRec*>(scene));
        },
        [](uint32_t count, HandleRec** models, uint8_t opacity) {
            // A render call must hold models of a single scene, or one opacity would be applied to
            // two scenes.
            for (uint32_t k = 0; k < count; ++k)
                EXPECT_EQ(models[k], models[0]);
            Scenes().renders.push_back(
                {uint32_t(reinterpret_cast<uintptr_t>(models[0])), count, opacity});
        }};
    Scenes() = {};
    StoreBackdropSetSceneOpsForTest(&s_ops);
    StoreBackdrop b;
    const float weights[5] = {1, 1, 1, 0.5f, 1};
    for (uintptr_t i = 0; i < 5; ++i) {
        b.models[i] = reinterpret_cast<HModel>(i + 1);
        b.weights[i].current = weights[i];
    }
    StoreBackdropDrawScenes(&b, 0.1f);
    EXPECT_EQ(Scenes().collected, (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
    // Scene, count, opacity: full weight gives 102, and scene 4 at half weight gives 51 with its
    // 70 models cut to 64.
    const std::vector<std::array<uint32_t, 3>> rendered = {{2, 3, 102}, {4, 64, 51}, {5, 1, 102}};
    EXPECT_EQ(Scenes().renders, rendered) << "scenes 1 and 3 collected nothing";
    // A scene faded out entirely is not collected at all.
    Scenes() = {};
    b.weights[1].current = 0;
    StoreBackdropDrawScenes(&b, 0.1f);
    EXPECT_EQ(Scenes().collected, (std::vector<uintptr_t>{1, 3, 4, 5}));
    // The table is shared by the whole process, so the real one has to be put back for later
    // tests.
    StoreBackdropSetSceneOpsForTest(nullptr);
    for (HModel& model : b.models)
        model = nullptr;
}

class StoreBackdropWindow : public storetest::StoreWindowTest {};

TEST_F(StoreBackdropWindow, TheStoreFollowsShownEntriesAndRestoresTheMusicOnClose) {
    OpenToStart();
    // Planted after the store has opened, so a track set while opening cannot satisfy the check
    // below.
    SndSetMusicMode(0, TRACK_UNSET);
    FrameBroadcastMsg(STORE_MSG_SHOW_CATEGORY, storetest::Value(0), nullptr);
    EXPECT_EQ(Window().m_backdrop.weights[1].target, 1); // state 9
    // Entry 14 belongs to the group with scene 3, which overrides the scene of state 9.
    FrameBroadcastMsg(STORE_MSG_SHOW_ENTRY, storetest::Value(14), nullptr);
    EXPECT_EQ(Window().m_backdrop.weights[3].target, 1);
    EXPECT_EQ(SndMusicGetTrack(), int32_t(0x6838B489));
    for (int i = 0; i < 10; ++i)
        Step(100);
    EXPECT_GT(Window().m_backdrop.weights[3].current, 0.5f); // ticks reach the backdrop
    FrameDestroy(m_store);
    m_store = 0;
    // Closing leaves the store's music mode on but moves from the entry's track to another one.
    EXPECT_EQ(SndGetMusicMode(), STORE_MUSIC_MODE);
    EXPECT_EQ(SndMusicGetTrack(), int32_t(0xF1145736));
}

} // namespace
