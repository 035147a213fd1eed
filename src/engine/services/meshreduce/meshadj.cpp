#include <cmath>
#include <unordered_map>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/services/meshreduce/meshreduce.h"

namespace {

constexpr float CELL_TOLERANCES = 10.0f; // a weld cell spans ten tolerances of coordinate sum

struct WeldGroup {
    float position[3];
    std::vector<uint16_t> members; // the member that joined last first
};

uint64_t EdgeKey(uint32_t a, uint32_t b) {
    return (uint64_t(a) << 32) | b;
}

// Vertices closer than the tolerance to a group's first member join that group; groups are
// filed by the truncated coordinate sum, and a vertex looks in its cell and the two beside it.
void Weld(uint32_t vertexSize, uint32_t vertexCount, const uint8_t* vertices, float tolerance,
          std::vector<WeldGroup>* groups, std::vector<uint32_t>* groupOf) {
    const float r2 = tolerance * tolerance;
    const float cell = CELL_TOLERANCES * tolerance;
    std::unordered_map<uint32_t, std::vector<uint32_t>> byKey;
    groupOf->resize(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint8_t* p = vertices + size_t(v) * vertexSize;
        const float x = LoadF32(p), y = LoadF32(p + 4), z = LoadF32(p + 8);
        const double sum = std::trunc(double((x + y + z) / cell));
        const int64_t k = std::isfinite(sum) && std::fabs(sum) < 9.0e18 ? int64_t(sum) : 0;
        int64_t found = -1;
        for (int64_t near = k - 1; near <= k + 1 && found < 0; ++near) {
            const auto list = byKey.find(uint32_t(near));
            if (list == byKey.end())
                continue;
            for (uint32_t g : list->second) {
                const float* q = (*groups)[g].position;
                const float dx = x - q[0], dy = y - q[1], dz = z - q[2];
                if (dx * dx + dy * dy + dz * dz <= r2) {
                    found = g;
                    break;
                }
            }
        }
        if (found < 0) {
            found = int64_t(groups->size());
            groups->push_back(WeldGroup{{x, y, z}, {}});
            byKey[uint32_t(k)].push_back(uint32_t(found));
        }
        std::vector<uint16_t>& members = (*groups)[size_t(found)].members;
        members.insert(members.begin(), uint16_t(v));
        (*groupOf)[v] = uint32_t(found);
    }
}

} // namespace

uint32_t MeshBuildAdjacency(uint32_t vertexSize, uint32_t vertexCount, const void* vertices,
                            uint32_t indexCount, const uint16_t* indices, float weldTolerance,
                            MeshAdjacency* result) {
    ASSERTMSG(indexCount % 3 == 0, "indexCount % 3 == 0");
    ASSERTMSG(vertexCount && vertices, "vertexCount && vertex");
    ASSERTMSG(indexCount && indices, "indexCount && index");
    ASSERTMSG(result, "result");
    ASSERTMSG(vertexSize >= 12, "vertexSize >= sizeof(Coord3f)");
    std::vector<WeldGroup> groups;
    std::vector<uint32_t> groupOf;
    Weld(vertexSize, vertexCount, static_cast<const uint8_t*>(vertices), weldTolerance, &groups,
         &groupOf);

    uint32_t repeated = 0;
    std::unordered_map<uint64_t, int32_t> weldEdges, indexEdges;
    weldEdges.reserve(indexCount);
    indexEdges.reserve(indexCount);
    for (uint32_t t = 0; t < indexCount / 3; ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = indices[3 * t + e], b = indices[3 * t + (e + 1) % 3];
            ASSERT(a < vertexCount && b < vertexCount);
            if (!weldEdges.emplace(EdgeKey(groupOf[a], groupOf[b]), int32_t(t)).second)
                repeated = 1;
            indexEdges.emplace(EdgeKey(a, b), int32_t(t));
        }
    result->neighbourByIndex.SetGrowChunk(64);
    result->neighbourByWeld.SetGrowChunk(64);
    result->neighbourByIndex.SetCount(indexCount);
    result->neighbourByWeld.SetCount(indexCount);
    for (uint32_t t = 0; t < indexCount / 3; ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = indices[3 * t + e], b = indices[3 * t + (e + 1) % 3];
            const auto weld = weldEdges.find(EdgeKey(groupOf[b], groupOf[a]));
            const auto index = indexEdges.find(EdgeKey(b, a));
            result->neighbourByWeld[3 * t + e] = weld == weldEdges.end() ? -1 : weld->second;
            result->neighbourByIndex[3 * t + e] = index == indexEdges.end() ? -1 : index->second;
        }
    result->weldGroups.SetGrowChunk(128);
    result->weldGroups.SetCount(0);
    for (const WeldGroup& g : groups) {
        if (g.members.size() < 2)
            continue;
        result->weldGroups.Add(uint16_t(g.members.size()));
        result->weldGroups.Append(g.members.data(), unsigned(g.members.size()));
    }
    return repeated;
}
