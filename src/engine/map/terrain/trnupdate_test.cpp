/*
 * Exercises the terrain updater and its task queues on flat terrains small enough that chunk and
 * task counts can be worked out by hand. Most cases build an UpdateFixture, move the camera with
 * Look, which tracks the camera and may run one frame of tasks, and then read the chunk records,
 * queue counts, flags and budgets kept in the terrain. Cases that count queued work pause the
 * tasks first, because a running frame would drain the queues. The step observer and the
 * preferences are not tied to one terrain, so cases that set them put them back before they end.
 */
#include "engine/map/terrain/trnupdate.h"

#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace {

// A flat terrain of n x n chunks with a view radius of r chunks.
struct UpdateFixture {
    // Owned by the fixture: made in the constructor and destroyed with it.
    TerrainObject* terrain;
    explicit UpdateFixture(uint32_t chunks, uint32_t radius = 3) {
        // A chunk is 3072 units on a side, so 8 chunks give a square of 24576 units.
        const float rect[4] = {0, 0, 3072.0f * float(chunks), 3072.0f * float(chunks)};
        terrain = TerrainCreate(rect, 0);
        // The detail level is not tied to a terrain, so each fixture sets it again; a case that
        // raised it does not affect the next one.
        TerrainSetDetailLevel(1);
        TerrainSetViewDistance(terrain, 3072.0f * float(radius));
    }
    ~UpdateFixture() { TerrainDestroy(terrain); }
    // The camera above the centre of chunk (cx, cy).
    void Look(float cx, float cy, uint32_t run = 1) {
        // Chunk rows count down from the rectangle's top edge, so y is subtracted from rect[3];
        // 1536 is half a chunk. In an 8 x 8 terrain, Look(4, 4) puts the eye at x 13824, y 10752.
        // Negative z is up.
        const float eye[3] = {3072.0f * cx + 1536, terrain->rect[3] - 3072.0f * cy - 1536, -2000};
        const float target[3] = {eye[0], eye[1], 0};
        TerrainUpdate(terrain, eye, target, run);
    }
    TerrainUpdater& U() { return terrain->updater; }
    // Collects the coordinates of the chunks that have a record, whether or not anything has been
    // built for them yet.
    std::set<std::pair<uint32_t, uint32_t>> Existing() {
        std::set<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t y = 0; y < terrain->chunks.y; ++y)
            for (uint32_t x = 0; x < terrain->chunks.x; ++x)
                if (terrain->chunkMgr.Get(x, y))
                    out.insert({x, y});
        return out;
    }
    uint32_t Queued(uint32_t kind) { return terrain->tasks.queues[kind].count; }
};

} // namespace

TEST(TerrainTasks, TheOldestHeadKeyRunsFirstAndTiesKeepTheLowerKind) {
    // keys is indexed by task kind, and expected is the kind whose head should be picked. In the
    // second row three queues share key 2, and the lowest kind wins.
    struct Case {
        uint32_t keys[TASKS]; // 0: empty
        uint32_t expected;
    } cases[] = {
        {{3, 2, 0, 0, 0}, TASK_PREDECIMATE},
        {{2, 2, 0, 0, 2}, TASK_BUILD},
        {{0, 0, 0, 5, 4}, TASK_TEXTURE},
        {{9, 0, 1, 0, 0}, TASK_DECIMATE},
    };
    for (const Case& c : cases) {
        TerrainTaskQueues q;
        TerrainTaskQueuesCreate(&q);
        for (uint32_t kind = 0; kind < TASKS; ++kind) {
            if (!c.keys[kind])
                continue;
            // Decimate tasks carry a key but no chunk coordinates, so they have their own call;
            // the general one dies on this kind, as the end of the test checks.
            if (kind == TASK_DECIMATE)
                TerrainTaskEnqueueDecimate(&q, kind, c.keys[kind]);
            else
                TerrainTaskEnqueue(&q, kind, c.keys[kind], 1, 2);
        }
        EXPECT_EQ(TerrainTaskCurrentKey(&q), c.keys[c.expected]);
        EXPECT_EQ(q.activeTask, c.expected);
        // The queues still hold tasks here, so this also checks that destroying them with work
        // left brings the count to zero.
        TerrainTaskQueuesDestroy(&q);
        EXPECT_EQ(q.total, 0u);
    }
    TerrainTaskQueues q;
    TerrainTaskQueuesCreate(&q);
    EXPECT_DEATH(TerrainTaskEnqueue(&q, TASK_DECIMATE, 1, 0, 0), "taskType");
}

TEST(TerrainTasks, FinishingAndCancellingMoveToTheNextQueueOfTheKey) {
    TerrainTaskQueues q;
    TerrainTaskQueuesCreate(&q);
    TerrainTaskEnqueue(&q, TASK_BUILD, 1, 0, 0);
    TerrainTaskEnqueue(&q, TASK_BUILD, 1, 1, 0);
    TerrainTaskEnqueue(&q, TASK_TEXTURE, 1, 0, 0);
    TerrainTaskEnqueue(&q, TASK_BUILD, 2, 2, 0);
    EXPECT_EQ(TerrainTaskCurrentKey(&q), 1u);
    // Cancelling goes by kind and chunk, not by key. It removes chunk (1, 0), leaving the build
    // queue with chunk (0, 0) at key 1 and chunk (2, 0) at key 2.
    TerrainTaskCancel(&q, TASK_BUILD, 1, 0);
    EXPECT_EQ(q.activeTask, TASK_BUILD) << "key 1 is still at the head";
    TerrainTaskFinishHead(&q, TASK_BUILD);
    EXPECT_EQ(q.activeTask, TASK_TEXTURE) << "the build head now has key 2";
    TerrainTaskFinishHead(&q, TASK_TEXTURE);
    EXPECT_EQ(q.activeTask, TASK_BUILD);
    EXPECT_EQ(q.activeKey, 2u);
    TerrainTaskFinishHead(&q, TASK_BUILD);
    EXPECT_EQ(q.activeTask, TASK_NONE);
    // Key 0 stands for no task at all, which is why the tests give queued tasks keys from 1 up.
    EXPECT_EQ(q.activeKey, 0u);
    EXPECT_EQ(q.total, 0u);
}

TEST(TerrainUpdate, TheActiveRectangleFollowsTheCameraChunkByChunk) {
    UpdateFixture f(32, 3);
    TerrainEnableTasks(f.terrain, 0);
    f.Look(10, 10);
    // Radius 3 around chunk 10 covers chunks 7 to 13 on each axis, 7 x 7.
    EXPECT_EQ(f.Existing().size(), 49u);
    EXPECT_EQ(f.Queued(TASK_BUILD), 49u);
    EXPECT_EQ(f.Queued(TASK_DECIMATE), 1u);
    f.Look(11, 10);
    std::set<std::pair<uint32_t, uint32_t>> now = f.Existing();
    EXPECT_EQ(now.size(), 49u);
    EXPECT_EQ(now.count({7, 10}), 0u) << "the left column was released";
    EXPECT_EQ(now.count({14, 10}), 1u) << "the right column was queued";
    // Seven builds leave with column 7 and seven arrive with column 14, so the total stays the
    // same.
    EXPECT_EQ(f.Queued(TASK_BUILD), 49u) << "the released column's tasks were cancelled";
    EXPECT_EQ(f.Queued(TASK_DECIMATE), 2u) << "one decimate task for the new strip";
    EXPECT_EQ(f.terrain->chunkMgr.CachedCount(), 0u) << "the cache gave its records back";
    // Chunks 22 to 28 share nothing with the previous rectangle, so all 49 are released and 49
    // others queued.
    f.Look(25, 25);
    EXPECT_EQ(f.Existing().size(), 49u);
    EXPECT_EQ(f.Queued(TASK_BUILD), 49u);
    // Columns 0 to 3 and rows 28 to 31 are what remains inside the terrain, 4 x 4.
    f.Look(0.1f, 31);
    EXPECT_EQ(f.Existing().size(), 16u) << "clipped at the corner";
    f.Look(-50, -50);
    EXPECT_EQ(f.Existing().size(), 0u);
    // Decimate tasks are not tied to a chunk, so releasing all chunks leaves them in their queue.
    EXPECT_EQ(TerrainGetTaskCount(f.terrain), f.Queued(TASK_DECIMATE));
}

TEST(TerrainUpdate, ARectangleGrowingOnBothSidesQueuesEveryStrip) {
    UpdateFixture f(32, 2);
    TerrainEnableTasks(f.terrain, 0);
    f.Look(10, 10);
    EXPECT_EQ(f.U().viewRadius, 3u) << "radii up to 2 become 3";
    EXPECT_EQ(f.Existing().size(), 49u);
    TerrainSetDetailLevel(2);
    // The camera's chunk is the same, so only the detail level changes the result: chunks 4 to 16
    // on each axis, 13 x 13, where 7 to 13 were before.
    TerrainSetViewRect(f.terrain, 10, 10);
    EXPECT_EQ(f.Existing().size(), 169u);
    TerrainSetDetailLevel(1);
    TerrainSetViewRect(f.terrain, 10, 10);
    EXPECT_EQ(f.Existing().size(), 49u) << "and shrinking releases them all";
}

TEST(TerrainUpdate, SpeedBudgetsForTeleportsAndNearUpgradesDecay) {
    UpdateFixture f(8, 1);
    TerrainEnableTasks(f.terrain, 0);
    f.Look(3, 3);
    EXPECT_EQ(f.U().speedBudget, TERRAIN_BUDGET_TELEPORT) << "from the initial far position";
    f.Look(3.1f, 3);
    EXPECT_EQ(f.U().speedBudget, TERRAIN_BUDGET_DEFAULT);
    // Set by hand on the chunk below the camera, since the tasks are paused and none has run that
    // could have set it.
    f.terrain->chunkMgr.Get(3, 3)->flags |= CHUNK_FLAG_AWAITING_UPGRADE;
    f.Look(3.1f, 3.1f);
    EXPECT_EQ(f.U().speedBudget, TERRAIN_BUDGET_NEAR);
    TerrainEnableTasks(f.terrain, 1);
    TerrainRunTasks(f.terrain, 0);
    // A run takes one off the near budget, 10 to 9, instead of dropping it at once.
    EXPECT_EQ(f.U().speedBudget, TERRAIN_BUDGET_NEAR - 1);
    f.Look(6, 6, 0); // a teleport tracked without a run
    // This short move alone would ask for the default budget, but no run has used the teleport's
    // yet.
    f.Look(6, 6.1f, 0);
    EXPECT_EQ(f.U().speedBudget, TERRAIN_BUDGET_TELEPORT) << "kept until a run used it";
    TerrainRunTasks(f.terrain, 0);
    EXPECT_EQ(f.U().speedBudget, TERRAIN_BUDGET_DEFAULT);
}

TEST(TerrainUpdate, FramesStopAtTheFirstStepThatDoesNotFitAndInstallGenerationsTogether) {
    UpdateFixture f(8, 2);
    TerrainEnableTasks(f.terrain, 0);
    f.Look(4, 4); // the first look is a teleport: tracked while paused
    TerrainEnableTasks(f.terrain, 1);
    std::map<std::pair<uint32_t, uint32_t>, int> installedAt;
    int frame = 0;
    // The cap on frames turns work that does not end into a failed check below instead of a hang.
    for (; frame < 400 && TerrainGetTaskCount(f.terrain); ++frame) {
        f.Look(4, 4);
        // Budgets are in thousands of units, so with a setting below 5000 the limit is 5,000,000.
        uint64_t limit = 1000ull * std::max(f.U().budgetSetting, TERRAIN_BUDGET_TELEPORT);
        ASSERT_LE(f.U().spent, limit);
        // Radius 2 is raised to 3, so chunks 1 to 7 on each axis are in view.
        for (uint32_t y = 1; y < 8; ++y)
            for (uint32_t x = 1; x < 8; ++x) {
                TerrainChunk* c = f.terrain->chunkMgr.Get(x, y);
                // Counts a chunk as installed in the first frame it has a pending geoset, no
                // CHUNK_GEOSET handle and no awaiting-install flag; later frames do not overwrite
                // the entry.
                if (c && c->handles[CHUNK_GEOSET] == nullptr && c->handles[CHUNK_PENDING_GEOSET] &&
                    !(c->flags & CHUNK_FLAG_AWAITING_INSTALL) && !installedAt.count({x, y}))
                    installedAt[{x, y}] = frame;
            }
    }
    ASSERT_EQ(TerrainGetTaskCount(f.terrain), 0u) << "the work finished";
    ASSERT_GT(frame, 3) << "the default budget spreads the work over frames";
    ASSERT_EQ(installedAt.size(), 49u);
    std::set<int> frames;
    for (const auto& entry : installedAt)
        frames.insert(entry.second);
    EXPECT_EQ(frames.size(), 1u) << "one generation is installed in one frame";
    for (uint32_t y = 1; y < 8; ++y)
        for (uint32_t x = 1; x < 8; ++x) {
            TerrainChunk* c = f.terrain->chunkMgr.Get(x, y);
            EXPECT_EQ(c->flags & CHUNK_FLAG_UNTRIANGULATED, 0u);
            EXPECT_TRUE(c->flags & CHUNK_FLAG_BUILT);
            // The textures have caught up with the level of detail the chunk settled on.
            EXPECT_EQ(c->textureBand, c->band);
        }
}

TEST(TerrainUpdate, TheLargestBudgetFinishesEverythingInOneFrame) {
    // Radius 8 around chunk 8 reaches from 0 to 16, clipped to the whole terrain, so the single
    // frame has 256 chunks to finish.
    UpdateFixture f(16, 8);
    TerrainSetBudget(f.terrain, 2);
    f.Look(8, 8);
    EXPECT_EQ(TerrainGetTaskCount(f.terrain), 0u);
    EXPECT_GT(f.U().spent, 100000u);
    EXPECT_EQ(f.U().budgetSetting, 5000000u) << "5,000,000,000 units: past 32 bits";
    TerrainSetBudget(f.terrain, 1);
    EXPECT_EQ(f.U().budgetSetting, 5000u);
    TerrainSetBudget(f.terrain, 0);
    EXPECT_EQ(f.U().budgetSetting, 3000u);
    EXPECT_DEATH(TerrainSetBudget(f.terrain, 3), "budget < MAP_TERRAIN_BUDGETS");
}

TEST(TerrainUpdate, PausedTasksStillQueueAndCompleteChunkRunsThem) {
    UpdateFixture f(8, 2);
    TerrainEnableTasks(f.terrain, 0);
    f.Look(4, 4);
    uint32_t queued = TerrainGetTaskCount(f.terrain);
    EXPECT_GT(queued, 0u);
    f.Look(4.1f, 4);
    EXPECT_FALSE(TerrainRunTasks(f.terrain, 0));
    EXPECT_EQ(TerrainGetTaskCount(f.terrain), queued) << "paused";
    TerrainChunk* chunk = f.terrain->chunkMgr.Get(5, 5);
    TerrainCompleteChunk(f.terrain, chunk, 3);
    EXPECT_EQ(chunk->flags & CHUNK_FLAG_UNTRIANGULATED, 0u);
    EXPECT_TRUE(f.U().flags & TERRAIN_UPDATE_PAUSED) << "the flags word is back";
    // Chunk (0, 0) lies outside the view of 1 to 7 and gets its record here without a task queued
    // for it.
    TerrainChunk* outside = f.terrain->chunkMgr.GetOrCreate(0, 0, f.terrain->rect);
    TerrainCompleteChunk(f.terrain, outside, 3);
    EXPECT_TRUE(outside->flags & CHUNK_FLAG_UNTRIANGULATED) << "no task can: the loop ends";
}

TEST(TerrainUpdate, ReleasingAChunkCancelsItsTasksAndAHalfDoneDecimation) {
    UpdateFixture f(16, 2);
    TerrainEnableTasks(f.terrain, 0);
    f.Look(5, 5);
    TerrainEnableTasks(f.terrain, 1);
    // A budget of 1 is 1000 units a run, small enough for the loop to stop while a decimation is
    // the active task and only part done.
    for (int i = 0; i < 200 && f.terrain->tasks.activeTask != TASK_DECIMATE; ++i)
        TerrainRunTasks(f.terrain, 1);
    ASSERT_EQ(f.terrain->tasks.activeTask, TASK_DECIMATE);
    // x1 and y1 are exclusive, so this is the whole view, chunks 2 to 8.
    TerrainReleaseRect(f.terrain, {2, 2, 9, 9});
    EXPECT_NE(f.terrain->tasks.activeTask, TASK_DECIMATE) << "the decimation was completed first";
    EXPECT_EQ(f.Existing().size(), 0u);
    for (uint32_t kind : {TASK_BUILD, TASK_PREDECIMATE, TASK_TEXTURE})
        EXPECT_EQ(f.Queued(kind), 0u) << kind;
    // Nothing may stay on the install list for a chunk whose record is gone.
    EXPECT_EQ(f.U().work.install.Count(), 0u);
}

namespace {

// Kept at file scope because the observer is a plain function pointer with nowhere to carry state;
// tests clear them before counting.
std::map<uint32_t, std::map<uint64_t, uint32_t>> s_charged; // kind: units: steps
uint64_t s_chargedTotal = 0;

void Charge(uint32_t kind, uint64_t units) {
    if (kind == TASKS)
        return; // a frame's start
    ++s_charged[kind][units];
    s_chargedTotal += units;
}

// Frames until the terrain's tasks are done; the cost units they spent.
uint64_t RunToIdle(UpdateFixture& f) {
    uint64_t spent = 0;
    // The first frame runs regardless, because a fresh terrain has no tasks until a look queues
    // them.
    for (int frame = 0; frame < 400 && (!frame || TerrainGetTaskCount(f.terrain)); ++frame) {
        f.Look(4, 4);
        spent += f.U().spent;
    }
    EXPECT_EQ(TerrainGetTaskCount(f.terrain), 0u);
    return spent;
}

} // namespace

TEST(TerrainUpdate, StepsChargeTheirCostTablesAndTheFrameCountsEveryCharge) {
    UpdateFixture f(8, 2); // 7 x 7 chunks around chunk (4, 4)
    s_charged.clear();
    s_chargedTotal = 0;
    TerrainSetStepObserver(Charge);
    uint64_t spent = RunToIdle(f);
    using Costs = std::map<uint64_t, uint32_t>;
    EXPECT_EQ(s_charged[TASK_BUILD], (Costs{{COST_BUILD_GEOMETRY, 49}, {COST_GEOSET_HEIGHTS, 49}}))
        << "vertices, then a geoset with the errors and peaks of new heights";
    EXPECT_EQ(s_charged[TASK_PREDECIMATE], (Costs{{COST_PREDECIMATE, 49}}));
    // Installs of blended textures by level: the camera's chunk, then rings of 8, 16 and 24.
    const Costs& texture = s_charged[TASK_TEXTURE];
    // 1 + 8 + 16 + 24 makes up the 49 chunks. The counts are checked as minimums, since other
    // texture steps may charge the same amounts.
    const std::pair<uint64_t, uint32_t> installs[] = {{1300, 1}, {900, 8}, {90, 16}, {50, 24}};
    for (const auto& [cost, count] : installs) {
        auto at = texture.find(cost);
        EXPECT_TRUE(at != texture.end() && at->second >= count) << cost;
    }
    for (const auto& [cost, count] : texture)
        EXPECT_LE(cost, 1300u) << "no texture step charges more than its table allows";
    EXPECT_EQ(s_chargedTotal, spent) << "the frames' spending is the steps' charges";

    // Built again with unchanged heights: the cheaper geoset.
    s_charged.clear();
    // Two by two chunks, without the heights-changed option, so the geoset step charges 100
    // instead of 970.
    TerrainQueueRect(f.terrain, {3, 3, 5, 5}, 0);
    RunToIdle(f);
    EXPECT_EQ(s_charged[TASK_BUILD], (Costs{{COST_BUILD_GEOMETRY, 4}, {COST_GEOSET, 4}}));
    TerrainSetStepObserver(nullptr);
}

// A new texture quality rebuilds what is in view at once; the same quality changes nothing.
TEST(TerrainUpdate, ApplyingANewTextureQualityRequeuesAndFlushesTheActiveChunks) {
    UpdateFixture f(8, 2);
    // Settles the first build, so the charges counted below come only from the new quality.
    RunToIdle(f);
    s_charged.clear();
    s_chargedTotal = 0;
    TerrainSetStepObserver(Charge);
    // Picks a value that differs from the current one, so the preference really changes.
    const uint32_t quality = f.terrain->texturing.texQuality == 1 ? 2 : 1;
    TerrainSetPref(TERRAIN_PREF_TEX_QUALITY, quality);
    TerrainApplyPrefs(f.terrain);
    EXPECT_EQ(f.terrain->texturing.texQuality, quality);
    EXPECT_FALSE(s_charged[TASK_BUILD].empty()) << "the flush ran the requeued chunks' builds";
    const uint64_t flushed = s_chargedTotal;
    EXPECT_GT(flushed, 0u);
    // Finishes what the flush left, so the second apply starts from an idle terrain.
    RunToIdle(f);
    s_chargedTotal = 0;
    TerrainApplyPrefs(f.terrain);
    EXPECT_EQ(s_chargedTotal, 0u) << "an unchanged quality queues nothing";
    EXPECT_EQ(TerrainGetTaskCount(f.terrain), 0u);
    TerrainSetStepObserver(nullptr);
    TerrainResetPrefs();
}

TEST(TerrainUpdate, ANewLodFactorMakesTheGivenTerrainReevaluate) {
    UpdateFixture f(8, 2);
    // Cleared first, so that a set flag can only come from the calls below.
    f.U().flags &= ~TERRAIN_UPDATE_REEVALUATE;
    TerrainSetLodFactor(nullptr, 2.0f);
    EXPECT_FALSE(f.U().flags & TERRAIN_UPDATE_REEVALUATE);
    TerrainSetLodFactor(f.terrain, 2.0f);
    EXPECT_TRUE(f.U().flags & TERRAIN_UPDATE_REEVALUATE);
    TerrainResetPrefs();
}
