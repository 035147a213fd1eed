// The updater: camera tracking, the active rectangle, queueing, release, re-evaluation and
// the costed task runner. Budgets are counted in 64 bits: the largest level gives
// 5,000,000,000 units a frame.
#include "engine/map/terrain/trnupdate.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/terrain/trnblend.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlight.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnselect.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Half a chunk's side in world units. The camera is tracked on this finer grid, so detail is
// evaluated again before the camera reaches another chunk.
constexpr float HALF_CELL = 1536.0f;
constexpr float TELEPORT_SQUARED = 2359296.0f; // 1536 squared
// In thousands of units; TerrainRunTasks multiplies by 1000.
constexpr uint32_t LEVEL_BUDGETS[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};
// Stored in lastKey once the queues are empty, so the first key of the next batch counts as a
// change even though the generation restarts at 0.
constexpr uint32_t NO_LAST_KEY = 0xFFFFFFFF;
// The flags of the three tasks QueueChunkTasks adds together. Light has its own flag and comes in
// through extraFlags.
constexpr uint32_t QUEUED_FLAGS =
    CHUNK_FLAG_BUILD_QUEUED | CHUNK_FLAG_PREDECIMATE_QUEUED | CHUNK_FLAG_TEXTURE_QUEUED;
constexpr int32_t CELL_LIMIT = 1 << 30; // cameras far off the map stay far without overflow

// The chunks around a half cell that can hold a waiting quad-mode upgrade, by the half cell's
// parity: ((row parity) * 2 + column parity) * 4.
constexpr int32_t NEAR_CHUNKS[16][2] = {
    {-1, -1}, {0, -1}, {-1, 0}, {0, 0}, {0, -1}, {1, -1}, {1, 0}, {0, 0},
    {-1, 0},  {-1, 1}, {0, 1},  {0, 0}, {1, 0},  {0, 1},  {1, 1}, {0, 0},
};

// Rounds down, so an offset of -1 falls in cell -1 and not in cell 0 with the first cells of the
// map.
int32_t FloorCell(float offset, float size) {
    double cell = std::floor(double(offset) / double(size));
    // Written as a negated comparison so that a NaN takes this branch too and never reaches the
    // integer conversion.
    if (!(cell > -CELL_LIMIT))
        return -CELL_LIMIT;
    return cell < CELL_LIMIT ? int32_t(cell) : CELL_LIMIT;
}

bool IsEmpty(TerrainRect r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

// A null chunk counts as having no flags, so lookup results can be passed in unchecked. With a
// combined mask, one matching bit is enough.
bool Has(const TerrainChunk* chunk, uint32_t flag) {
    return chunk && (chunk->flags & flag);
}

// Null both outside the grid and where no record exists. The bounds are tested before the manager
// is asked.
TerrainChunk* Existing(const TerrainObject* terrain, uint32_t x, uint32_t y) {
    if (x >= terrain->chunks.x || y >= terrain->chunks.y)
        return nullptr;
    return terrain->chunkMgr.Get(x, y);
}

// Tasks can outlive or precede a chunk's first build; callers use this to pass over chunks that
// are not placed yet.
TerrainChunk* BuiltChunk(const TerrainObject* terrain, uint32_t x, uint32_t y) {
    TerrainChunk* chunk = Existing(terrain, x, y);
    return Has(chunk, CHUNK_FLAG_BUILT) ? chunk : nullptr;
}

// The upper bounds are exclusive and chunks are visited row by row. An empty rectangle with equal
// bounds visits nothing, while an inverted one trips the assertion.
template <class F> void ForEachChunk(const TerrainObject* terrain, TerrainRect r, F visit) {
    ASSERTMSG(r.x1 <= terrain->chunks.x && r.y1 <= terrain->chunks.y,
              "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    ASSERTMSG(r.x1 >= r.x0 && r.y1 >= r.y0, "rect.x1 >= rect.x0 && rect.y1 >= rect.y0");
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x)
            visit(x, y);
}

// Callers test CHUNK_FLAG_BUILD_QUEUED first, as nothing is checked here. All entries carry the
// current generation as key, which makes their results appear together. The decimate task is left
// to the caller, since one serves a whole batch of chunks.
void QueueChunkTasks(TerrainObject* terrain, TerrainChunk* chunk, uint32_t extraFlags) {
    TerrainTaskQueues* q = &terrain->tasks;
    uint32_t key = terrain->updater.generation;
    chunk->flags |= QUEUED_FLAGS | extraFlags;
    TerrainTaskEnqueue(q, TASK_BUILD, key, chunk->x, chunk->y);
    TerrainTaskEnqueue(q, TASK_PREDECIMATE, key, chunk->x, chunk->y);
    TerrainTaskEnqueue(q, TASK_TEXTURE, key, chunk->x, chunk->y);
}

void QueueDecimate(TerrainObject* terrain) {
    TerrainTaskEnqueueDecimate(&terrain->tasks, TASK_DECIMATE, terrain->updater.generation);
}

// The strips of from that lie outside inner: left and right over from's rows, then top and
// bottom over inner's columns.
template <class F> void ForEachStrip(TerrainRect from, TerrainRect inner, F visit) {
    // Side strips take the full height and the other two only inner's columns, so no corner chunk
    // is visited twice. With from at 0 to 7 on both axes and inner at 1 to 7, the left strip is
    // column 0 with rows 0 to 6, the top strip is row 0 with columns 1 to 6, and the other two are
    // empty.
    const TerrainRect strips[4] = {
        {from.x0, from.y0, inner.x0, from.y1},
        {inner.x1, from.y0, from.x1, from.y1},
        {inner.x0, from.y0, inner.x1, inner.y0},
        {inner.x0, inner.y1, inner.x1, from.y1},
    };
    for (const TerrainRect& strip : strips)
        if (!IsEmpty(strip))
            visit(strip);
}

// Near test: a chunk beside the camera waits for its quad-mode upgrade.
bool NearUpgrade(const TerrainObject* terrain, int32_t hx, int32_t hy) {
    // The parities tell which quarter of its chunk the camera is in, and the table row lists that
    // chunk and the three nearest to the quarter. For hx = 2, hy = 5 the row starts at 8, giving
    // chunks (0,2), (0,3), (1,3) and (1,2).
    int32_t k = ((hy % 2) * 2 + (hx % 2)) * 4;
    // A remainder keeps its sign in C++: hy = -1 with hx = 0 gives -8, which must not index the
    // table.
    if (k < 0)
        return false;
    for (int32_t i = k; i < k + 4; ++i) {
        int64_t x = hx / 2 + NEAR_CHUNKS[i][0], y = hy / 2 + NEAR_CHUNKS[i][1];
        if (x < 0 || y < 0)
            continue;
        if (Has(Existing(terrain, uint32_t(x), uint32_t(y)), CHUNK_FLAG_AWAITING_UPGRADE))
            return true;
    }
    return false;
}

// Takes the chunk out of the queues, the install list and its neighbours' pending edges before the
// record goes, since each of them would otherwise still refer to it. A running decimate task has
// to be completed beforehand; TerrainReleaseRect does that.
void ReleaseChunk(TerrainObject* terrain, uint32_t x, uint32_t y) {
    TerrainChunk* chunk = terrain->chunkMgr.Get(x, y);
    if (!chunk)
        return;
    TerrainTaskQueues* q = &terrain->tasks;
    // Phase 0 of the build has already cleared CHUNK_FLAG_BUILD_QUEUED, so the cancel loop below
    // would miss this half-done task.
    if (Has(chunk, CHUNK_FLAG_GEOMETRY_BUILT)) {
        TerrainTaskFinishHead(q, TASK_BUILD); // the head build, in its second phase
        chunk->flags &= ~CHUNK_FLAG_GEOMETRY_BUILT;
    } else if (Has(chunk, CHUNK_FLAG_TEXTURING)) {
        TerrainTaskFinishHead(q, TASK_TEXTURE);
        // The half-made texture belongs to the task that is dropped here, so its buffers go as
        // well.
        TerrainTexDropBuffers(terrain);
        chunk->flags &= ~CHUNK_FLAG_TEXTURING;
    }
    const uint32_t queued[4][2] = {{CHUNK_FLAG_BUILD_QUEUED, TASK_BUILD},
                                   {CHUNK_FLAG_PREDECIMATE_QUEUED, TASK_PREDECIMATE},
                                   {CHUNK_FLAG_LIGHT_QUEUED, TASK_LIGHT},
                                   {CHUNK_FLAG_TEXTURE_QUEUED, TASK_TEXTURE}};
    for (const auto& entry : queued)
        if (Has(chunk, entry[0])) {
            TerrainTaskCancel(q, entry[1], x, y);
            chunk->flags &= ~entry[0];
        }
    // An entry left behind would make TerrainInstallPending look up a chunk that no longer exists
    // and trip its assertion.
    if (Has(chunk, CHUNK_FLAG_AWAITING_INSTALL)) {
        TArray<ChunkCoord>& install = terrain->updater.work.install;
        uint32_t i = 0;
        while (i < install.Count() && (install[i].x != x || install[i].y != y))
            ++i;
        ASSERTMSG(i < install.Count(), "index < this->m_count");
        install.RemoveUnordered(i);
    }
    for (uint32_t d = 0; d < 4; ++d)
        if (TerrainChunk* n = chunk->neighbours[d])
            n->pendingEdges &= uint8_t(~(1u << (d ^ 1)));
    terrain->chunkMgr.Release(x, y);
}

void CompleteDecimate(TerrainObject* terrain);

// Build task: phase 0 places the chunk and builds its vertices, phase 1 its pending geoset.
bool BuildStep(TerrainObject* terrain, TerrainTask* task, uint64_t* budget) {
    TerrainUpdater& u = terrain->updater;
    TerrainChunk* chunk = Existing(terrain, task->x, task->y);
    ASSERTMSG(chunk, "chunk");
    bool quads = Has(chunk, CHUNK_FLAG_QUADS);
    switch (task->phase) {
    case 0: {
        uint64_t cost = quads ? COST_BUILD_GEOMETRY_QUADS : COST_BUILD_GEOMETRY;
        // The cost is compared before anything changes, so a false return leaves chunk and phase
        // as they were and the same step is tried again with a later budget.
        if (*budget < cost)
            return false;
        *budget -= cost;
        // Done on the first build only. A chunk that is queued again is already placed and linked,
        // and TerrainReevaluateLod keeps its classification up to date.
        if (!Has(chunk, CHUNK_FLAG_BUILT)) {
            const TTiledArray2d<float>& h = terrain->mapMgr.heights;
            uint32_t sx = CHUNK_SIZE * chunk->x, sy = CHUNK_SIZE * chunk->y;
            // The far corners are read at the next chunk's first sample, so chunks that meet use
            // the same heights there. The order is near corner, one chunk on in x, one on in y,
            // then both.
            chunk->cornerHeights[0] = h.Cell(sx, sy);
            chunk->cornerHeights[1] = h.Cell(sx + CHUNK_SIZE, sy);
            chunk->cornerHeights[2] = h.Cell(sx, sy + CHUNK_SIZE);
            chunk->cornerHeights[3] = h.Cell(sx + CHUNK_SIZE, sy + CHUNK_SIZE);
            ChunkClassify(terrain, chunk, u.camera);
            chunk->flags |= CHUNK_FLAG_BUILT;
            terrain->chunkMgr.LinkNeighbours(chunk->x, chunk->y);
        }
        // The updater has a single quad vertex buffer, so quadChunk records whose vertices it
        // holds for the check in phase 1.
        if (quads) {
            ChunkBuildQuadVertices(terrain, chunk->x, chunk->y, &u.quadVertices);
            u.quadChunk[0] = chunk->x;
            u.quadChunk[1] = chunk->y;
        } else
            ChunkBuildStandardVertices(terrain, chunk->x, chunk->y, &u.scratch);
        // From here the entry is at the head and no longer waiting. The chunk may therefore be
        // queued for a further build, and ReleaseChunk finishes the head instead of cancelling.
        chunk->flags &= ~CHUNK_FLAG_BUILD_QUEUED;
        chunk->flags |= CHUNK_FLAG_GEOMETRY_BUILT;
        task->phase = 1;
        return true;
    }
    case 1: {
        ASSERTMSG(Has(chunk, CHUNK_FLAG_BUILT), "ChunkIsBuilt(chunk)");
        bool heights = Has(chunk, CHUNK_FLAG_HEIGHTS_CHANGED);
        uint64_t cost = heights ? (quads ? COST_GEOSET_HEIGHTS_QUADS : COST_GEOSET_HEIGHTS)
                                : (quads ? COST_GEOSET_QUADS : COST_GEOSET);
        if (*budget < cost)
            return false;
        *budget -= cost;
        // Changed heights make the stored errors and peaks stale. They are computed here, paid for
        // by the higher cost above, before the new geoset is made.
        if (heights) {
            ChunkComputeErrors(terrain, chunk->x, chunk->y, chunk->errorField);
            ChunkComputePeaks(terrain, chunk);
            chunk->flags &= ~CHUNK_FLAG_HEIGHTS_CHANGED;
        }
        if (quads) {
            // Made again when another chunk's build took them between the phases.
            if (u.quadVertices.Count() != TRN_QUAD_VERTICES || u.quadChunk[0] != chunk->x ||
                u.quadChunk[1] != chunk->y)
                ChunkBuildQuadVertices(terrain, chunk->x, chunk->y, &u.quadVertices);
            ChunkCreatePendingQuadGeoset(chunk, &u.quadVertices);
        } else {
            // Asked for again because the scratch is shared by the standard chunks and may have
            // served another one since phase 0.
            ChunkBuildStandardVertices(terrain, chunk->x, chunk->y, &u.scratch);
            ChunkCreatePendingGeoset(chunk, &u.scratch);
        }
        chunk->flags &= ~CHUNK_FLAG_GEOMETRY_BUILT;
        chunk->flags |= CHUNK_FLAG_RETRIANGULATE;
        // The geoset stays pending until the whole generation is installed, so a rebuilt chunk
        // does not show next to neighbours that are still waiting.
        TrnMarkForInstall(chunk, &u.work);
        TerrainTaskFinishHead(&terrain->tasks, TASK_BUILD);
        return true;
    }
    default:
        FATAL("No valid case for switch variable 'task->phase'");
    }
}

bool PredecimateStep(TerrainObject* terrain, TerrainTask* task, uint64_t* budget) {
    if (*budget < COST_PREDECIMATE)
        return false;
    *budget -= COST_PREDECIMATE;
    // Chunks that need new triangles are added to the list phase 0 of the decimate task walks, so
    // this has to run before that task. If the chunk is gone or unbuilt, the entry is still
    // finished and the queue moves on.
    if (TerrainChunk* chunk = BuiltChunk(terrain, task->x, task->y)) {
        chunk->flags &= ~CHUNK_FLAG_PREDECIMATE_QUEUED;
        ChunkPredecimate(chunk, terrain->updater.camera, &terrain->updater.work.triangulate);
    }
    TerrainTaskFinishHead(&terrain->tasks, TASK_PREDECIMATE);
    return true;
}

// Fixed-point arithmetic in 1024ths: about 200 units plus 1.4 for each leaf box. One leaf costs
// 206233 >> 10 = 201 and 1024 leaves cost 1633, unless the cap is lower.
uint64_t TriangulationCost(const TerrainChunk* chunk) {
    return std::min<uint64_t>(COST_STEP_MAX, (chunk->current->LeafCount() * 1433u + 204800u) >> 10);
}

uint64_t ModelingCost(const TerrainChunk* chunk) {
    return std::min<uint64_t>(COST_STEP_MAX, chunk->boxMapA.LeafCount() + 100u);
}

// One pass over the decimate task's current phase; false when a step did not fit. Each
// chunk or border step it ran counts in ran.
bool DecimatePhase(TerrainObject* terrain, TerrainTask* task, uint64_t* budget, uint32_t* ran) {
    // The cursors are kept in the updater, so a pass that runs out of budget continues at the same
    // entry in the next frame instead of starting over.
    TerrainUpdater& u = terrain->updater;
    TrnDecimateWork& work = u.work;
    switch (task->phase) {
    case 0:
        // TriangulateChunk may append neighbours to this list, so the count is read on each turn
        // and the entry is copied out before the call.
        for (; u.triangulateCursor < work.triangulate.Count(); ++u.triangulateCursor) {
            ChunkCoord at = work.triangulate[u.triangulateCursor];
            TerrainChunk* chunk = BuiltChunk(terrain, at.x, at.y);
            // Entries whose chunk is gone or no longer flagged are passed over without being
            // charged.
            if (!Has(chunk, CHUNK_FLAG_AWAITING_TRIANGULATION))
                continue;
            uint64_t cost = TriangulationCost(chunk);
            if (*budget < cost)
                return false;
            *budget -= cost;
            ++*ran;
            TriangulateChunk(chunk, &work);
            RequestIncomingSplits(chunk, &work);
        }
        // Reached only when the list is used up, so border steps start from finished
        // triangulations. With none queued the phase is skipped.
        task->phase = work.borderSteps.Count() ? 1 : 2;
        return true;
    case 1:
        for (; u.borderCursor < work.borderSteps.Count(); ++u.borderCursor) {
            TrnBorderStep step = work.borderSteps[u.borderCursor];
            TerrainChunk* chunk = BuiltChunk(terrain, step.x, step.y);
            // There is nobody left to send to. The bit is cleared all the same, or the chunk would
            // stay marked as owing splits for a step that will not run.
            if (!chunk || !Has(chunk->neighbours[step.direction], CHUNK_FLAG_BUILT)) {
                if (chunk)
                    chunk->splitsToBeSent &= uint8_t(~(1u << step.direction));
                continue;
            }
            if (*budget < COST_BORDER_STEP)
                return false;
            *budget -= COST_BORDER_STEP;
            ++*ran;
            SendEdgeSplits(chunk, step.direction, &work);
        }
        task->phase = 2;
        return true;
    case 2:
        // Buffers come last because border steps can still split triangles in chunks that were
        // done earlier.
        for (; u.modelCursor < work.model.Count(); ++u.modelCursor) {
            ChunkCoord at = work.model[u.modelCursor];
            TerrainChunk* chunk = BuiltChunk(terrain, at.x, at.y);
            if (!Has(chunk, CHUNK_FLAG_AWAITING_MODELING))
                continue;
            uint64_t cost = ModelingCost(chunk);
            if (*budget < cost)
                return false;
            *budget -= cost;
            ++*ran;
            BuildIndexBuffer(chunk);
        }
        // Lists and cursors are reset together; a cursor left over would make the next task skip
        // its first entries. The install list stays, as it waits for the generation to end.
        work.triangulate.Shrink(0);
        work.borderSteps.Shrink(0);
        work.model.Shrink(0);
        u.triangulateCursor = u.borderCursor = u.modelCursor = 0;
        TerrainTaskFinishHead(&terrain->tasks, TASK_DECIMATE);
        return true;
    default:
        FATAL("No valid case for switch variable 'phase'");
    }
}

bool LightStep(TerrainObject* terrain, TerrainTask* task, uint64_t* budget) {
    if (*budget < COST_LIGHT)
        return false;
    *budget -= COST_LIGHT;
    if (TerrainChunk* chunk = BuiltChunk(terrain, task->x, task->y)) {
        chunk->flags &= ~CHUNK_FLAG_LIGHT_QUEUED;
        chunk->flags |= CHUNK_FLAG_LIGHTING;
        // The extra 1 takes in the samples on the far edge, which the next chunk shares: with 32
        // cells a side, chunk 2 goes from 64 to 97.
        const uint32_t rect[4] = {CHUNK_SIZE * task->x, CHUNK_SIZE * task->y,
                                  CHUNK_SIZE * task->x + CHUNK_SIZE + 1,
                                  CHUNK_SIZE * task->y + CHUNK_SIZE + 1};
        TerrainComputeIntensityRect(terrain, rect);
        chunk->flags &= ~CHUNK_FLAG_LIGHTING;
    }
    TerrainTaskFinishHead(&terrain->tasks, TASK_LIGHT);
    return true;
}

// The texture task: phase 0 records the band its textures are made for and the corner order,
// phases 1 and 2 light the chunk, 3 and 4 blend its texture (standard mode), and 5 installs
// its light map and material.
bool TextureStep(TerrainObject* terrain, TerrainTask* task, uint64_t* budget) {
    TerrainChunk* chunk = BuiltChunk(terrain, task->x, task->y);
    switch (task->phase) {
    case 0:
        // Tested at the start only. Once CHUNK_FLAG_TEXTURING is set, ReleaseChunk finishes this
        // task itself, so later phases do not run for a released chunk.
        if (!chunk) {
            TerrainTaskFinishHead(&terrain->tasks, TASK_TEXTURE);
            return true;
        }
        // Copied because the phases can be spread over several frames, during which a
        // re-evaluation may change chunk->band.
        chunk->textureBand = chunk->band;
        // Cleared at the start, not the end, so a change that arrives while the phases run can
        // queue the texture again.
        chunk->flags &= ~CHUNK_FLAG_TEXTURE_QUEUED;
        chunk->flags |= CHUNK_FLAG_TEXTURING;
        TerrainTexBuildCornerOrder(terrain, chunk->x, chunk->y);
        task->phase = 1;
        return true;
    case 1:
        return TerrainTexShadowStep(terrain, task, budget);
    case 2:
        if (!TerrainTexLightStep(terrain, task, budget))
            return false;
        // The light step moves the phase on by itself, and it may return true while still in phase
        // 2, hence the test for 3.
        if (task->phase == 3 && (chunk->flags & CHUNK_FLAG_QUADS))
            task->phase = 5; // quad-mode chunks draw the atlas: nothing to blend
        return true;
    case 3:
        return TerrainTexBlendStep(terrain, task, budget);
    case 4:
        return TerrainTexBlendMips(terrain, task, budget);
    case 5: {
        bool quads = chunk->flags & CHUNK_FLAG_QUADS;
        if (!(quads ? TerrainTexInstallFull(terrain, task, budget)
                    : TerrainTexInstallBlended(terrain, task, budget)))
            return false;
        // Phase 6 has no case of its own: the default branch clears the flag and finishes the task
        // in the next step.
        task->phase = 6;
        return true;
    }
    default:
        if (chunk)
            chunk->flags &= ~CHUNK_FLAG_TEXTURING;
        TerrainTaskFinishHead(&terrain->tasks, TASK_TEXTURE);
        return true;
    }
}

// Runs one step of the active task. The return value says whether to go on, and ran whether work
// was done, which can differ for a decimate task alone.
bool RunStep(TerrainObject* terrain, uint64_t* budget, bool* ran) {
    TerrainTaskQueues* q = &terrain->tasks;
    *ran = false;
    if (q->activeTask == TASK_NONE)
        return false;
    TerrainTask* task = TerrainTaskHead(q, q->activeTask);
    ASSERTMSG(task, "task");
    switch (q->activeTask) {
    case TASK_BUILD:
        return *ran = BuildStep(terrain, task, budget);
    case TASK_PREDECIMATE:
        return *ran = PredecimateStep(terrain, task, budget);
    case TASK_DECIMATE: {
        uint32_t steps = 0;
        bool fits = DecimatePhase(terrain, task, budget, &steps);
        *ran = fits || steps;
        return fits;
    }
    case TASK_LIGHT:
        return *ran = LightStep(terrain, task, budget);
    case TASK_TEXTURE:
        return *ran = TextureStep(terrain, task, budget);
    default:
        FATAL("No valid case for switch variable 'taskType'");
    }
}

// A half-done decimation never refers to a released chunk.
void CompleteDecimate(TerrainObject* terrain) {
    // A budget of its own, not charged to the frame. Each turn of the loop runs one phase, until
    // finishing the task makes another kind active.
    uint64_t budget = uint64_t(1000) * TERRAIN_BUDGET_FLUSH;
    while (terrain->tasks.activeTask == TASK_DECIMATE) {
        TerrainTask* task = TerrainTaskHead(&terrain->tasks, TASK_DECIMATE);
        uint32_t steps = 0;
        if (!DecimatePhase(terrain, task, &budget, &steps))
            break;
    }
}

} // namespace

void TerrainUpdaterInit(TerrainObject* terrain) {
    TerrainUpdater& u = terrain->updater;
    // The work keeps a pointer into the terrain object and a copy of its grid size, so the grid
    // has to be set before this call and the object must stay where it is.
    u.work.mgr = &terrain->chunkMgr;
    u.work.chunks[0] = terrain->chunks.x;
    u.work.chunks[1] = terrain->chunks.y;
    u.work.install.SetGrowChunk(32);
    u.work.model.SetGrowChunk(32);
    u.work.triangulate.SetGrowChunk(32);
    u.work.borderSteps.SetGrowChunk(21);
    TerrainTaskQueuesCreate(&terrain->tasks);
}

void TerrainUpdaterDestroy(TerrainObject* terrain) {
    TerrainTaskQueuesDestroy(&terrain->tasks);
    TrnDecimateWork& work = terrain->updater.work;
    work.install.Clear();
    work.model.Clear();
    work.triangulate.Clear();
    work.borderSteps.Clear();
}

// Compares the new position with the stored one to choose the speed budget, and starts a new
// generation when the camera enters another half cell. With run at 0 no tasks are expected to
// follow, which is remembered for the next call.
void TerrainTrackCamera(TerrainObject* terrain, const float position[3], const float target[3],
                        uint32_t run) {
    TerrainUpdater& u = terrain->updater;
    const float x0 = terrain->rect[0], y1 = terrain->rect[3];
    // Rows are counted from the rectangle's upper y edge, so they grow as world y falls.
    int32_t hy = FloorCell(y1 - position[1], HALF_CELL);
    int32_t hx = FloorCell(position[0] - x0, HALF_CELL);
    if (NearUpgrade(terrain, hx, hy))
        u.flags |= TERRAIN_UPDATE_NEAR_UPGRADE;
    else
        u.flags &= ~TERRAIN_UPDATE_NEAR_UPGRADE;
    float dx = position[0] - u.camera[0], dy = position[1] - u.camera[1];
    uint32_t speed = TERRAIN_BUDGET_DEFAULT;
    // More than 1536 units since the last call counts as a jump; comparing squares saves the root.
    if (dx * dx + dy * dy > TELEPORT_SQUARED)
        speed = TERRAIN_BUDGET_TELEPORT;
    else if (u.flags & TERRAIN_UPDATE_NEAR_UPGRADE)
        speed = TERRAIN_BUDGET_NEAR;
    // The previous call was not followed by a run, so its speed has not been used. Keeping the
    // larger of the two stops a jump from being lost when a small move follows it.
    if (u.flags & TERRAIN_UPDATE_TRACKED_ONLY) {
        speed = std::max(speed, u.speedBudget);
        u.flags &= ~TERRAIN_UPDATE_TRACKED_ONLY;
    }
    u.speedBudget = speed;
    if (!run)
        u.flags |= TERRAIN_UPDATE_TRACKED_ONLY;
    if (hx != u.halfCell[0] || hy != u.halfCell[1]) {
        // Raised before the view rectangle moves, so chunks queued by TerrainSetViewRect already
        // carry the new key.
        ++u.generation;
        u.halfCell[0] = hx;
        u.halfCell[1] = hy;
        int32_t cy = FloorCell(y1 - position[1], CHUNK_WORLD_SIZE);
        int32_t cx = FloorCell(position[0] - x0, CHUNK_WORLD_SIZE);
        // A new half cell only asks for re-evaluation; chunks are loaded and released when the
        // camera's chunk itself changes.
        if (cx != u.cameraChunk[0] || cy != u.cameraChunk[1]) {
            u.cameraChunk[0] = cx;
            u.cameraChunk[1] = cy;
            TerrainSetViewRect(terrain, cx, cy);
        }
        u.flags |= TERRAIN_UPDATE_REEVALUATE;
    }
    // Stored last, since the distance above is measured from the old position.
    for (int i = 0; i < 3; ++i) {
        u.camera[i] = position[i];
        u.target[i] = target[i];
    }
}

void TerrainSetViewRect(TerrainObject* terrain, int32_t cx, int32_t cy) {
    TerrainUpdater& u = terrain->updater;
    // Worked out in 64 bits, so neither the product nor the sums with a far-off camera cell can
    // overflow before they are clamped.
    int64_t r =
        std::min<int64_t>(TERRAIN_VIEW_RADIUS_MAX, int64_t(u.viewRadius) * TerrainGetDetailLevel());
    auto clamp = [](int64_t v, uint32_t count) {
        return uint32_t(std::min<int64_t>(std::max<int64_t>(v, 0), count));
    };
    // The upper bound is exclusive, hence the 1: cx = 5 with r = 3 gives columns 2 to 8. For a
    // camera far outside the grid both bounds clamp to the same end and the rectangle is empty.
    TerrainRect next = {clamp(cx - r, terrain->chunks.x), clamp(cy - r, terrain->chunks.y),
                        clamp(cx + r + 1, terrain->chunks.x), clamp(cy + r + 1, terrain->chunks.y)};
    TerrainRect old = u.active;
    if (next.x0 == old.x0 && next.y0 == old.y0 && next.x1 == old.x1 && next.y1 == old.y1)
        return;
    TerrainRect inner = {std::max(old.x0, next.x0), std::max(old.y0, next.y0),
                         std::min(old.x1, next.x1), std::min(old.y1, next.y1)};
    // Without overlap, as after a jump or from an empty start, everything old goes and everything
    // new is queued. Either way the release comes first.
    if (IsEmpty(inner)) {
        if (!IsEmpty(old))
            TerrainReleaseRect(terrain, old);
        if (!IsEmpty(next))
            TerrainQueueRect(terrain, next, 0);
    } else {
        // Both sides of an axis: a rectangle that grows or shrinks all round loses and gains
        // every strip.
        ForEachStrip(old, inner, [&](TerrainRect strip) { TerrainReleaseRect(terrain, strip); });
        ForEachStrip(next, inner, [&](TerrainRect strip) { TerrainQueueRect(terrain, strip, 0); });
    }
    // Clamping can leave odd empty rectangles such as 5,3,5,9. Storing zeros instead gives later
    // overlap tests one plain empty form.
    u.active = IsEmpty(next) ? TerrainRect{} : next;
}

void TerrainQueueRect(TerrainObject* terrain, TerrainRect rect, uint32_t options) {
    bool queued = false;
    uint32_t extra = (options & TERRAIN_QUEUE_HEIGHTS_CHANGED ? CHUNK_FLAG_HEIGHTS_CHANGED : 0) |
                     (options & TERRAIN_QUEUE_RELIGHT ? CHUNK_FLAG_LIGHT_QUEUED : 0);
    ForEachChunk(terrain, rect, [&](uint32_t x, uint32_t y) {
        TerrainChunk* chunk = terrain->chunkMgr.GetOrCreate(x, y, terrain->rect);
        // A chunk already waiting for its build has its entries in the queues, and a second set
        // would do the same work twice.
        if (Has(chunk, CHUNK_FLAG_BUILD_QUEUED))
            return;
        QueueChunkTasks(terrain, chunk, extra);
        if (options & TERRAIN_QUEUE_RELIGHT)
            TerrainTaskEnqueue(&terrain->tasks, TASK_LIGHT, terrain->updater.generation, x, y);
        queued = true;
    });
    // One decimate task covers all chunks of the call, and none is needed if every chunk was
    // waiting already.
    if (queued)
        QueueDecimate(terrain);
}

void TerrainRetextureRect(TerrainObject* terrain, TerrainRect rect, uint32_t options) {
    bool built = false;
    uint32_t key = terrain->updater.generation;
    ForEachChunk(terrain, rect, [&](uint32_t x, uint32_t y) {
        TerrainChunk* chunk = BuiltChunk(terrain, x, y);
        if (!chunk)
            return;
        if (options & TERRAIN_RETEXTURE_RELIGHT)
            TerrainTaskEnqueue(&terrain->tasks, TASK_LIGHT, key, x, y);
        // QueueChunkTasks includes the texture task, so a rebuilt quad chunk does not need the
        // branch below. Standard chunks keep their geometry and are only textured.
        if ((options & TERRAIN_RETEXTURE_REBUILD_QUADS) && Has(chunk, CHUNK_FLAG_QUADS) &&
            !Has(chunk, CHUNK_FLAG_BUILD_QUEUED)) {
            QueueChunkTasks(terrain, chunk, 0);
            built = true;
        } else if (!Has(chunk, CHUNK_FLAG_TEXTURE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
            TerrainTaskEnqueue(&terrain->tasks, TASK_TEXTURE, key, x, y);
        }
    });
    // Texture work alone leaves the triangles as they are, so a decimate task follows only when
    // something is rebuilt.
    if (built)
        QueueDecimate(terrain);
}

void TerrainReleaseRect(TerrainObject* terrain, TerrainRect rect) {
    TerrainUpdater& u = terrain->updater;
    // Has to come before any record is released, as the task's lists and the edge chains it works
    // on refer to chunks in the rectangle.
    if (terrain->tasks.activeTask == TASK_DECIMATE)
        CompleteDecimate(terrain);
    // Vertices kept for a released chunk would otherwise be taken as current if a chunk is made
    // again at the same place.
    if (u.scratch.valid && u.scratch.x >= rect.x0 && u.scratch.x < rect.x1 &&
        u.scratch.y >= rect.y0 && u.scratch.y < rect.y1)
        u.scratch.valid = false;
    int32_t* corner = terrain->texturing.cornerChunk;
    if (corner[0] >= int32_t(rect.x0) && corner[0] < int32_t(rect.x1) &&
        corner[1] >= int32_t(rect.y0) && corner[1] < int32_t(rect.y1))
        corner[0] = -1; // the corner order is rebuilt from fresh tile data
    ForEachChunk(terrain, rect, [&](uint32_t x, uint32_t y) { ReleaseChunk(terrain, x, y); });
}

void TerrainReevaluateLod(TerrainObject* terrain) {
    TerrainUpdater& u = terrain->updater;
    u.flags &= ~TERRAIN_UPDATE_REEVALUATE;
    bool seen = false;
    // Only built chunks are looked at. One that still waits for its first build is classified by
    // BuildStep.
    ForEachChunk(terrain, u.active, [&](uint32_t x, uint32_t y) {
        TerrainChunk* chunk = BuiltChunk(terrain, x, y);
        if (!chunk)
            return;
        seen = true;
        uint32_t redo = ChunkClassify(terrain, chunk, u.camera);
        if ((redo & CHUNK_CLASSIFY_REBUILD) && !Has(chunk, CHUNK_FLAG_BUILD_QUEUED)) {
            QueueChunkTasks(terrain, chunk, 0);
        } else if ((redo & CHUNK_CLASSIFY_RETEXTURE) && !Has(chunk, CHUNK_FLAG_TEXTURE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_TEXTURE_QUEUED;
            TerrainTaskEnqueue(&terrain->tasks, TASK_TEXTURE, u.generation, x, y);
        }
        // QueueChunkTasks above sets this flag too, so a chunk queued for a rebuild does not get a
        // second predecimate entry.
        if (!Has(chunk, CHUNK_FLAG_PREDECIMATE_QUEUED)) {
            chunk->flags |= CHUNK_FLAG_PREDECIMATE_QUEUED;
            TerrainTaskEnqueue(&terrain->tasks, TASK_PREDECIMATE, u.generation, x, y);
        }
    });
    if (seen)
        QueueDecimate(terrain);
}

void TerrainInstallPending(TerrainObject* terrain) {
    TArray<ChunkCoord>& install = terrain->updater.work.install;
    for (ChunkCoord at : install) {
        TerrainChunk* chunk = Existing(terrain, at.x, at.y);
        // Must hold for each entry: TrnMarkForInstall sets the flag when it lists a chunk, and
        // ReleaseChunk takes released chunks off the list.
        ASSERTMSG(Has(chunk, CHUNK_FLAG_BUILT) && Has(chunk, CHUNK_FLAG_AWAITING_INSTALL),
                  "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
        ChunkInstall(chunk);
    }
    install.Shrink(0);
}

namespace {
// Atomic, so it can be set from another thread. TerrainRunTasks reads it once, which sends all the
// calls of one run to the same observer.
std::atomic<TerrainStepObserver> s_stepObserver{nullptr};
} // namespace

void TerrainSetStepObserver(TerrainStepObserver observer) {
    s_stepObserver = observer;
}

// Runs steps until the budget is used up or a step does not fit, and returns whether work was
// done. Pausing stops it before anything is touched. Finished chunks are not shown one by one but
// when the key at the head changes, a generation at a time.
bool TerrainRunTasks(TerrainObject* terrain, uint32_t explicitBudget) {
    TerrainUpdater& u = terrain->updater;
    TerrainTaskQueues* q = &terrain->tasks;
    if (u.flags & TERRAIN_UPDATE_PAUSED)
        return false;
    // Empty queues may still face a pending re-evaluation, which can fill them. If it adds nothing
    // there is nothing to run.
    if (!q->total) {
        if (u.flags & TERRAIN_UPDATE_REEVALUATE)
            TerrainReevaluateLod(terrain);
        if (!q->total)
            return false;
    }
    uint64_t thousands = explicitBudget ? explicitBudget : std::max(u.budgetSetting, u.speedBudget);
    uint64_t budget = thousands * 1000;
    // The raised speed after a jump lasts for one run. Other speeds sink by one each run until the
    // default is reached.
    if (u.speedBudget == TERRAIN_BUDGET_TELEPORT)
        u.speedBudget = TERRAIN_BUDGET_DEFAULT;
    else
        u.speedBudget = std::max(TERRAIN_BUDGET_DEFAULT, u.speedBudget - 1);
    bool progress = true, any = false;
    const uint64_t start = budget;
    const TerrainStepObserver observer = s_stepObserver;
    if (observer)
        observer(TASKS, 0);
    while (budget > 0 && progress) {
        uint32_t key = TerrainTaskCurrentKey(q);
        // A new key means the tasks of the generation before are done, so its pending buffers can
        // replace the drawn ones together. Re-evaluation waits for this point, so it does not
        // queue new work in the middle of a generation.
        if (key != u.lastKey) {
            TerrainInstallPending(terrain);
            u.lastKey = key;
            if (u.flags & TERRAIN_UPDATE_REEVALUATE)
                TerrainReevaluateLod(terrain);
        }
        bool ran = false;
        // Read before the step, because a step that finishes its task can change activeTask.
        const uint32_t kind = q->activeTask;
        const uint64_t before = budget;
        progress = RunStep(terrain, &budget, &ran);
        any |= ran;
        if (observer && ran)
            observer(kind, before - budget);
        // With nothing queued no entry holds an old key, so the counter can restart. lastKey is
        // reset with it, or a new batch with the same number would not be seen as a new
        // generation.
        if (!q->total) {
            u.generation = 0;
            u.lastKey = NO_LAST_KEY;
        }
    }
    u.spent = start - budget;
    // The last generation is shown even when the budget ran out with its last step.
    if (!q->total && u.work.install.Count()) {
        TerrainInstallPending(terrain);
        u.lastKey = 0;
    }
    return any;
}

// Runs tasks until the given chunk has its first triangles, even on a paused terrain; the saved
// flags bring the pause back afterwards.
void TerrainCompleteChunk(TerrainObject* terrain, TerrainChunk* chunk, uint32_t budget) {
    TerrainUpdater& u = terrain->updater;
    const uint32_t flags = u.flags;
    u.flags &= ~TERRAIN_UPDATE_PAUSED;
    // After a jump a single run with the teleport budget is made, whether or not it reaches the
    // chunk.
    if (u.speedBudget == TERRAIN_BUDGET_TELEPORT)
        TerrainRunTasks(terrain, TERRAIN_BUDGET_TELEPORT);
    else
        // A run that makes no progress can never triangulate the chunk: stop there.
        while (Has(chunk, CHUNK_FLAG_UNTRIANGULATED) && TerrainRunTasks(terrain, budget)) {
        }
    u.flags = flags;
}

void TerrainInvalidateRect(TerrainObject* terrain, TerrainRect rect, uint32_t options) {
    // A new generation first, so the changed chunks are installed as a set of their own after the
    // work already queued.
    ++terrain->updater.generation;
    TerrainRetextureRect(terrain, rect, options);
}

void TerrainRequeueRect(TerrainObject* terrain, TerrainRect rect, uint32_t options) {
    TerrainUpdater& u = terrain->updater;
    ++u.generation;
    TerrainQueueRect(terrain, rect, options);
    const TerrainRect& a = u.active;
    // The change reaches the right end of the active rectangle, so no column is left beside it.
    if (rect.x1 >= a.x1)
        return;
    // Up to two chunk columns right of the change are made again too.
    TerrainRect strip = {std::max(a.x0, rect.x1), std::max(a.y0, rect.y0),
                         std::min(rect.x1 + 2, a.x1), std::min(rect.y1, a.y1)};
    if (!IsEmpty(strip))
        TerrainRetextureRect(terrain, strip, TERRAIN_RETEXTURE_REBUILD_QUADS);
}

void TerrainUpdate(TerrainObject* terrain, const float eye[3], const float target[3],
                   uint32_t run) {
    ASSERT(terrain);
    // The camera is tracked on every call, so generations and the view rectangle stay current in
    // frames that run no tasks.
    TerrainTrackCamera(terrain, eye, target, run);
    if (run)
        TerrainRunTasks(terrain, 0);
}

void TerrainSetBudget(TerrainObject* terrain, uint32_t level) {
    ASSERTMSG(level < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    terrain->updater.budgetSetting = LEVEL_BUDGETS[level];
}

// Pausing only stops TerrainRunTasks. Queues, flags and tracking go on, and the gathered work is
// run once tasks are enabled again.
void TerrainEnableTasks(TerrainObject* terrain, uint32_t enable) {
    if (enable)
        terrain->updater.flags &= ~TERRAIN_UPDATE_PAUSED;
    else
        terrain->updater.flags |= TERRAIN_UPDATE_PAUSED;
}

void TerrainSetViewDistance(TerrainObject* terrain, float distance) {
    float chunks = distance / CHUNK_WORLD_SIZE;
    // The radius is capped when used; a huge distance from a file only needs to stay large.
    uint32_t radius = chunks < 1024.0f ? MathRoundToUnsigned(std::max(chunks, 0.0f)) : 1024;
    // At least 3 chunks, however small the distance. With chunks of 3072 units, 1000 gives 0 and
    // so 3, while 20000 gives 6.51 and so 7. The active rectangle changes when TerrainSetViewRect
    // next runs.
    terrain->updater.viewRadius = radius > 2 ? radius : 3;
}

void TerrainFlush(TerrainObject* terrain) {
    // A single run with the flush budget. The test keeps a pending re-evaluation from being
    // started by a flush when nothing is queued.
    if (terrain->tasks.total)
        TerrainRunTasks(terrain, TERRAIN_BUDGET_FLUSH);
}

uint32_t TerrainGetTaskCount(const TerrainObject* terrain) {
    return terrain->tasks.total;
}
