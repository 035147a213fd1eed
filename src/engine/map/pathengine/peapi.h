// Bridge to the outside path-finding library. The library is looked up in the module table
// as "PathEngine.dll" (its export 1 as the entry "#1"); the program registers none and loads
// no outside code, so in production the bridge stays empty, never counts as loaded, and every
// query goes to the map's own path data. A registered library answers positions, heights,
// paths and straight walks on the map's mesh.
#pragma once

#include <cstdint>

#include "engine/map/path/pathapi.h"

struct PathEngine;

// clang-format off
PathEngine* PathEngineCreate();                                       // empty without the library
PathEngine* PathEngineCreateFromData(uint32_t bytes, const uint8_t* data); // null: the mesh failed to load
void        PathEngineDestroy(PathEngine* bridge);                    // null ignored
bool        PathEngineIsLoaded(const PathEngine* bridge);             // a mesh is loaded
uint32_t    PathEngineGetDataSize(const PathEngine* bridge);          // bytes of the mesh chunk kept
// Releases a loaded mesh, then loads the chunk's bytes; length 0 or no library: no mesh, true.
bool        PathEngineLoadMesh(PathEngine* bridge, uint32_t bytes, const uint8_t* data);
// The negated mesh height at (x, y); false (altitude 0) off the mesh.
bool        PathEngineAltitude(const PathEngine* bridge, float x, float y, float* altitude);
// Up to maxCount points of the shortest (curved when asked) path; 0 when none.
void        PathEngineFindPath(PathEngine* bridge, const PathPos& start, const PathPos& goal, bool curved,
                               uint32_t maxCount, uint32_t* pathCount, PathPos* pathArray);
// A straight walk: the end, or the contact with the blocking edge and the end of the slide
// along it (the contact only with singleStep); 0 points off the mesh.
void        PathEngineWalk(PathEngine* bridge, const PathPos& start, float dx, float dy, bool singleStep,
                           uint32_t maxCount, uint32_t* pathCount, PathPos* pathArray);

// Names other modules call the same operations by.
inline bool PathEngineQueryAltitude(const PathEngine* bridge, float x, float y, float* altitude) { return PathEngineAltitude(bridge, x, y, altitude); }
inline void PathEngineWalkDirect(PathEngine* bridge, const PathPos& start, float dx, float dy, bool singleStep, uint32_t maxCount, uint32_t* pathCount, PathPos* pathArray) { PathEngineWalk(bridge, start, dx, dy, singleStep, maxCount, pathCount, pathArray); }
// clang-format on
