// The model combination: merges the geometry of several files made against one composited
// skeleton into one geometry record, and rewrites the skeleton's bones, action points and
// visibility to match. Sources it cannot merge are left out (their result 0), logged.
#pragma once

#include <cstdint>
#include <vector>

class ModelGeometryFile;
class ModelSkeletonFile;
struct HandleRec;

namespace MdlCombine {

// results: per source its file flags when it was merged, else 0. False: nothing merged;
// the skeleton is rewritten only when its limits hold.
bool Combine(ModelGeometryFile* target, ModelSkeletonFile* skeleton,
             const std::vector<ModelGeometryFile*>& sources, HandleRec* const blitTextures[6],
             uint32_t* results);

} // namespace MdlCombine
