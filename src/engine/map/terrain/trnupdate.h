// The terrain updater: an active rectangle of chunks around the camera, brought to their
// level of detail by costed task steps inside each frame's budget. The chunks a generation
// finished are installed together when the next generation starts, so chunks that must
// change together never show old and new edges side by side.
#pragma once

#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trntask.h"
#include "engine/map/terrain/trntri.h"

#include <cstdint>

struct TerrainObject;

// Updater flags.
constexpr uint32_t TERRAIN_UPDATE_NEAR_UPGRADE = 1;
constexpr uint32_t TERRAIN_UPDATE_PAUSED = 2;
constexpr uint32_t TERRAIN_UPDATE_REEVALUATE = 4;
constexpr uint32_t TERRAIN_UPDATE_TRACKED_ONLY = 8; // camera tracked without a task run since

// Queue options.
constexpr uint32_t TERRAIN_QUEUE_HEIGHTS_CHANGED = 1;
constexpr uint32_t TERRAIN_QUEUE_RELIGHT = 2;
constexpr uint32_t TERRAIN_RETEXTURE_REBUILD_QUADS = 1;
constexpr uint32_t TERRAIN_RETEXTURE_RELIGHT = 2;

// Budgets, in thousands of cost units.
constexpr uint32_t TERRAIN_BUDGET_DEFAULT = 3;
constexpr uint32_t TERRAIN_BUDGET_NEAR = 10;
constexpr uint32_t TERRAIN_BUDGET_TELEPORT = 5000;
constexpr uint32_t TERRAIN_BUDGET_FLUSH = 5000;
constexpr uint32_t TERRAIN_VIEW_RADIUS_MAX = 12;

// Step costs.
constexpr uint32_t COST_BUILD_GEOMETRY = 120;
constexpr uint32_t COST_BUILD_GEOMETRY_QUADS = 1000;
constexpr uint32_t COST_GEOSET = 100;
constexpr uint32_t COST_GEOSET_QUADS = 130;
constexpr uint32_t COST_GEOSET_HEIGHTS = 970;
constexpr uint32_t COST_GEOSET_HEIGHTS_QUADS = 1000;
constexpr uint32_t COST_PREDECIMATE = 45;
constexpr uint32_t COST_BORDER_STEP = 5;
constexpr uint32_t COST_LIGHT = 1000;
constexpr uint32_t COST_STEP_MAX = 1000;

struct TerrainRect {
    uint32_t x0, y0, x1, y1; // chunks; x1, y1 exclusive
};

struct TerrainUpdater {
    uint32_t lastKey = 0;
    TerrainRect active = {};
    uint32_t generation = 0;
    uint32_t speedBudget = TERRAIN_BUDGET_DEFAULT;
    uint32_t budgetSetting = TERRAIN_BUDGET_DEFAULT;
    float camera[3] = {-50000.0f, 50000.0f, 0};
    float target[3] = {};
    int32_t cameraChunk[2] = {INT32_MIN, INT32_MIN};
    int32_t halfCell[2] = {INT32_MIN, INT32_MIN};
    uint32_t flags = 0;
    uint32_t modelCursor = 0, borderCursor = 0, triangulateCursor = 0;
    TrnDecimateWork work; // triangulation, border-step, modeling and install lists
    TrnVertexScratch scratch;
    TArray<TrnQuadVertex> quadVertices; // built in phase 0 of a quad-mode build, used in phase 1
    uint32_t quadChunk[2] = {};         // the chunk they belong to
    uint32_t viewRadius = 8;
    uint64_t spent = 0; // cost units the last run charged
    // The texture task's lighting scratch: one chunk's shadow bitmap and light values.
    uint8_t shadowBits[272 * 34] = {};
    uint8_t lightBuffer[256 * 256] = {};
};

// clang-format off
void     TerrainUpdaterInit(TerrainObject* terrain);
void     TerrainUpdaterDestroy(TerrainObject* terrain);
void     TerrainTrackCamera(TerrainObject* terrain, const float position[3], const float target[3],
                            uint32_t run);
void     TerrainSetViewRect(TerrainObject* terrain, int32_t cx, int32_t cy);
void     TerrainQueueRect(TerrainObject* terrain, TerrainRect rect, uint32_t options);
void     TerrainRetextureRect(TerrainObject* terrain, TerrainRect rect, uint32_t options);
void     TerrainReleaseRect(TerrainObject* terrain, TerrainRect rect);
void     TerrainReevaluateLod(TerrainObject* terrain);
// One frame's work; explicit budget 0 takes the larger of the setting and the speed budget.
// True when any step ran.
bool     TerrainRunTasks(TerrainObject* terrain, uint32_t explicitBudget);
// Runs tasks, paused or not, until the chunk is first triangulated or nothing progresses.
void     TerrainCompleteChunk(TerrainObject* terrain, TerrainChunk* chunk, uint32_t budget);
void     TerrainInvalidateRect(TerrainObject* terrain, TerrainRect rect, uint32_t options);
void     TerrainRequeueRect(TerrainObject* terrain, TerrainRect rect, uint32_t options);
void     TerrainInstallPending(TerrainObject* terrain); // the install list, in order
// Watches the task steps, for calibrating the cost table: called with TASKS when a run
// begins, then after every step that ran with its kind and the units it charged. Null: none.
using TerrainStepObserver = void (*)(uint32_t kind, uint64_t units);
void     TerrainSetStepObserver(TerrainStepObserver observer);
// clang-format on
