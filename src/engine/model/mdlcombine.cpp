#include "engine/model/mdlcombine.h"

#include <algorithm>

bool MdlCombine::Combine(ModelGeometryFile*, ModelSkeletonFile*,
                         const std::vector<ModelGeometryFile*>& sources, HandleRec* const[6],
                         uint32_t* results) {
    std::fill(results, results + sources.size(), 0u);
    return false;
}
