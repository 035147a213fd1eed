// Handing the terrain to the frame: the visible chunk models and the light constants.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grprogram.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnoutline.h"

#include <algorithm>

namespace {

// Picks what the terrain adds to a frame. Chunks of the active rectangle that are built and whose
// bit is set in a window around the camera chunk yield their model and, if present, their outline
// model, as borrowed handles. Light colours are computed as plain floats first and sent to the
// device only if one exists.
constexpr int32_t VIS_CENTRE = 12; // the camera's chunk in the 25 x 25 window
constexpr int32_t VIS_SIDE = 25;

} // namespace

void TerrainAddModels(TerrainObject* terrain, const uint32_t* visRows, TArray<HandleRec*>* models) {
    ASSERTMSG(models, "models");
    const TerrainUpdater& u = terrain->updater;
    const TerrainRect& r = u.active;
    ASSERTMSG(r.x1 >= r.x0 && r.y1 >= r.y0, "MathRectIsValid(rect)");
    // A chunk adds at most two handles, model and outline, so 7 x 7 chunks reserve 98.
    models->Reserve(models->Count() + 2 * (r.x1 - r.x0) * (r.y1 - r.y0));
    for (uint32_t y = r.y0; y < r.y1; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x) {
            // Signed arithmetic lets chunks before the window go negative instead of wrapping:
            // with the camera at 10, x = 7 gives bit 9.
            int64_t bit = int64_t(x) - u.cameraChunk[0] + VIS_CENTRE;
            int64_t row = int64_t(y) - u.cameraChunk[1] + VIS_CENTRE;
            if (bit < 0 || row < 0 || bit >= VIS_SIDE || row >= VIS_SIDE)
                continue;
            if (!((visRows[row] >> bit) & 1))
                continue;
            TerrainChunk* chunk = terrain->chunkMgr.Get(x, y);
            if (!chunk || !(chunk->flags & CHUNK_FLAG_BUILT))
                continue;
            // Must precede the read of the outline slot below, so that a change made here counts
            // in this frame.
            TrnUpdateOutline(terrain, chunk);
            if (HandleRec* model = chunk->handles[CHUNK_MODEL])
                models->Add(model);
            if (HandleRec* outline = chunk->handles[CHUNK_OUTLINE_MODEL])
                models->Add(outline);
        }
}

void TerrainComputeLightConstants(const uint8_t sunColor[3], float sunScale,
                                  const uint8_t ambientColor[3], float ambientScale,
                                  const float lightVector[3], float out[2][4]) {
    for (int k = 0; k < 3; ++k) {
        // Colours are blue, green, red: red comes from byte 2.
        out[0][k] = ambientScale * float(ambientColor[2 - k]) / 255.0f;
        float sun = lightVector[2] * sunScale * float(sunColor[2 - k]) / 255.0f;
        // Only the sum is capped: ambient 0.5 plus sun 0.8 gives 1.0.
        out[1][k] = std::min(1.0f, out[0][k] + sun);
    }
    out[0][3] = out[1][3] = 1.0f;
}

void TerrainSetLightConstants(TerrainObject* terrain, const uint8_t sunColor[3], float sunScale,
                              const uint8_t ambientColor[3], float ambientScale,
                              const float lightVector[3]) {
    ASSERT(terrain);
    float values[2][4];
    TerrainComputeLightConstants(sunColor, sunScale, ambientColor, ambientScale, lightVector,
                                 values);
    if (!GrDeviceExists())
        return;
    // The statics look the constants up once, on the first call that gets past the device check.
    static const uint32_t s_ambient = GrMaterialConstantFind("lightAmbient");
    static const uint32_t s_diffuse = GrMaterialConstantFind("lightDiffusePlusAmbient");
    GrDeviceSetConstant(nullptr, s_ambient, values[0]);
    GrDeviceSetConstant(nullptr, s_diffuse, values[1]);
}

// Takes cell coordinates, so x = 70 falls in chunk 2. The caller owns the duplicated handle and
// must close it.
HandleRec* TerrainGetChunkLightMap(TerrainObject* terrain, uint32_t x, uint32_t y,
                                   uint32_t* level) {
    ASSERTMSG(x < terrain->dims.x && y < terrain->dims.y,
              "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    TerrainChunk* chunk = terrain->chunkMgr.Get(x / CHUNK_SIZE, y / CHUNK_SIZE);
    // Written even when null is returned; a band of 5 is reported as 3.
    if (level)
        *level = chunk ? std::min(chunk->textureBand, 3u) : 0;
    if (!chunk || !chunk->handles[CHUNK_LIGHT_MAP])
        return nullptr;
    return HandleDuplicate(chunk->handles[CHUNK_LIGHT_MAP]);
}

uint32_t TerrainGetPendingTasks(const TerrainObject* terrain) {
    return terrain->tasks.total;
}

// Out-of-range coordinates give null, not an assertion. The handle remains the chunk's, so the
// caller must not close it.
HandleRec* TerrainGetChunkModel(const TerrainObject* terrain, uint32_t cx, uint32_t cy) {
    if (cx >= terrain->chunks.x || cy >= terrain->chunks.y)
        return nullptr;
    const TerrainChunk* chunk = terrain->chunkMgr.Get(cx, cy);
    return chunk ? chunk->handles[CHUNK_MODEL] : nullptr;
}
