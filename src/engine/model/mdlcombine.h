// The model combination: merges the geometry of several files made against one composited
// skeleton into one geometry record. Not built yet: nothing is merged, the target stays empty
// and every source reports 0 (left out).
#pragma once

#include <cstdint>
#include <vector>

class ModelGeometryFile;
class ModelSkeletonFile;
struct HandleRec;

namespace MdlCombine {

// results: per source its file flags when it was merged, else 0. False: nothing merged.
bool Combine(ModelGeometryFile* target, ModelSkeletonFile* skeleton,
             const std::vector<ModelGeometryFile*>& sources, HandleRec* const blitTextures[6],
             uint32_t* results);

} // namespace MdlCombine
