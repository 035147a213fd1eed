// Where the placed environments are: a partition of the map into cells, each listing the
// environments whose outer circle's square reaches it, so an update weighs only those near
// the camera.
#include "engine/map/environment/envint.h"

#include <algorithm>
#include <cmath>

namespace {

// The square around the outer circle. The exact root: a short approximate one would leave a
// thin ring of the circle out of the cells. A corner too far to compute covers the whole map.
void OuterSquare(const EnvRecord& e, const float map[4], float square[4]) {
    const float half = std::sqrt(e.outerSq);
    const float s[4] = {e.x - half, e.y - half, e.x + half, e.y + half};
    const bool finite =
        std::isfinite(s[0]) && std::isfinite(s[1]) && std::isfinite(s[2]) && std::isfinite(s[3]);
    std::copy(finite ? s : map, (finite ? s : map) + 4, square);
}

bool TakesPart(Environment* env, const EnvRecord& e, const float point[2]) {
    const size_t index = size_t(e.index);
    if (index < env->templateOnly.size() && env->templateOnly[index])
        return false;
    float weight = 0;
    if (!EnvWeight(e, point, &weight))
        return false;
    env->taking.Add(&e);
    env->weights.Add(weight);
    return true;
}

bool FileOrder(const void* a, const void* b) {
    return static_cast<const EnvPlacement*>(a)->record->index <
           static_cast<const EnvPlacement*>(b)->record->index;
}

} // namespace

void EnvPlaceAll(Environment* env, const float rect[4]) {
    const uint32_t count = env->data.placed.Count();
    env->templateOnly.assign(count, false);
    for (const EnvTagRecord& tag : env->data.tags)
        if (tag.templateOnly && tag.environment >= 0 && uint32_t(tag.environment) < count)
            env->templateOnly[uint32_t(tag.environment)] = true;
    PartitionClear(&env->partition);
    env->partition.m_memberOffset = uint32_t(offsetof(EnvPlacement, member));
    if (!PartitionCreate(&env->partition, rect, ENV_PARTITION_TILES))
        return;
    if (!env->partition.m_dims[0] || !env->partition.m_dims[1]) {
        PartitionDestroy(&env->partition); // a map smaller than a cell: the scan serves it
        return;
    }
    env->partitioned = true;
    env->placements.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const EnvRecord* e = env->data.placed[i];
        env->placements.push_back(std::make_unique<EnvPlacement>());
        EnvPlacement* placement = env->placements.back().get();
        placement->record = e;
        float square[4];
        OuterSquare(*e, rect, square);
        PartitionAdd(&env->partition, placement, square);
    }
}

void EnvUnplaceAll(Environment* env) {
    if (env->partitioned) {
        PartitionRemoveAll(&env->partition);
        PartitionDestroy(&env->partition);
    }
    env->partitioned = false;
    env->placements.clear();
}

void EnvCollectByScan(Environment* env, const float point[2]) {
    env->taking.Shrink(0);
    env->weights.Shrink(0);
    for (const EnvRecord* e : env->data.placed)
        TakesPart(env, *e, point);
}

void EnvCollect(Environment* env, const float point[2]) {
    if (!env->partitioned) {
        EnvCollectByScan(env, point);
        return;
    }
    env->taking.Shrink(0);
    env->weights.Shrink(0);
    // The square at the camera, moved onto the map when the camera stands off it or at its far
    // edges: an environment reaching the camera from the map is listed in the cell nearest it.
    const float* map = env->partition.m_worldRect;
    const float x = std::clamp(point[0], map[0], map[2] - ENV_QUERY_SIDE);
    const float y = std::clamp(point[1], map[1], map[3] - ENV_QUERY_SIDE);
    const float square[4] = {x, y, x + ENV_QUERY_SIDE, y + ENV_QUERY_SIDE};
    uint32_t cells[4];
    PartitionCellRect(&env->partition, cells, square);
    PartitionQueryRect(&env->partition, cells);
    env->gathered.Shrink(0);
    PartitionGather(&env->partition, &env->gathered);
    // Weighed in file order, as a scan weighs them: which environment wins a tie, and the
    // order of the sums, do not depend on the cells they were found in.
    std::sort(env->gathered.begin(), env->gathered.end(), FileOrder);
    for (void* found : env->gathered)
        TakesPart(env, *static_cast<EnvPlacement*>(found)->record, point);
}
