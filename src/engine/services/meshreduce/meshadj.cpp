#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/services/meshreduce/meshhash.h"
#include "engine/services/meshreduce/meshreduce.h"

namespace {

constexpr float CELL_TOLERANCES = 10.0f; // a weld cell spans ten tolerances of coordinate sum
constexpr uint32_t NO_GROUP = ~0u;
// Grid cells a little over two tolerances wide: the points within one tolerance of a vertex
// lie in the two cells nearest it on each axis, rounding included.
constexpr double GRID_TOLERANCES = 2.02;
constexpr double GRID_MIN_CELL = 1e-6; // a tolerance of 0 still welds equal positions
constexpr double GRID_MAX_CELL_INDEX = 1e12;

struct WeldGroup {
    float position[3];
    uint32_t key;                  // the truncated coordinate sum it is filed under
    std::vector<uint16_t> members; // the member that joined last first
};

uint64_t EdgeKey(uint32_t a, uint32_t b) {
    return (uint64_t(a) << 32) | b;
}

// Directed edges and the first triangle that holds each: open addressing over a table kept
// at most half full. Keys are pairs of u16 numbers, so the empty mark is never a key.
class CEdgeOwners {
public:
    explicit CEdgeOwners(uint32_t count) {
        uint64_t size = 16;
        while (size < 2 * uint64_t(count))
            size *= 2;
        m_mask = size - 1;
        m_keys.assign(size, EMPTY);
        m_owners.resize(size);
    }
    // False when the edge was already held.
    bool Add(uint64_t key, int32_t owner) {
        for (uint64_t at = MeshMixKey(key) & m_mask;; at = (at + 1) & m_mask) {
            if (m_keys[at] == key)
                return false;
            if (m_keys[at] == EMPTY) {
                m_keys[at] = key;
                m_owners[at] = owner;
                return true;
            }
        }
    }
    int32_t Find(uint64_t key) const {
        for (uint64_t at = MeshMixKey(key) & m_mask;; at = (at + 1) & m_mask) {
            if (m_keys[at] == key)
                return m_owners[at];
            if (m_keys[at] == EMPTY)
                return -1;
        }
    }

private:
    static constexpr uint64_t EMPTY = ~0ull;
    uint64_t m_mask;
    std::vector<uint64_t> m_keys;
    std::vector<int32_t> m_owners;
};

// The groups near a point, found through a grid instead of the coordinate-sum cells they are
// filed under; the weld's own order then picks among them.
class CWeldGrid {
public:
    explicit CWeldGrid(float tolerance)
        : m_cell(std::max(std::fabs(double(tolerance)) * GRID_TOLERANCES, GRID_MIN_CELL)) {}
    void Add(const float p[3], uint32_t group) {
        int64_t c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = Cell(p[i]);
        m_cells[CellKey(c[0], c[1], c[2])].push_back(group);
    }
    // Every group filed within one tolerance of p, in any order.
    template <class Visit> void Near(const float p[3], Visit visit) const {
        int64_t low[3];
        for (int i = 0; i < 3; ++i) {
            const double at = double(p[i]) / m_cell;
            low[i] = Clamp(std::floor(at));
            if (at - std::floor(at) < 0.5)
                --low[i];
        }
        for (int64_t x = low[0]; x <= low[0] + 1; ++x)
            for (int64_t y = low[1]; y <= low[1] + 1; ++y)
                for (int64_t z = low[2]; z <= low[2] + 1; ++z) {
                    const auto found = m_cells.find(CellKey(x, y, z));
                    if (found != m_cells.end())
                        for (uint32_t g : found->second)
                            visit(g);
                }
    }

private:
    static int64_t Clamp(double v) {
        return int64_t(std::max(-GRID_MAX_CELL_INDEX, std::min(GRID_MAX_CELL_INDEX, v)));
    }
    int64_t Cell(float v) const { return Clamp(std::floor(double(v) / m_cell)); }
    static uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
        return MeshMixKey(uint64_t(x) * 0x9E3779B97F4A7C15ull ^ MeshMixKey(uint64_t(y)) * 31 ^
                          MeshMixKey(uint64_t(z)));
    }

    double m_cell;
    // Cells that share a key share a list: every candidate's distance is checked anyway.
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_cells;
};

// A vertex joins the first group, by key k - 1, k, k + 1 and then by creation, whose first
// member lies within the tolerance; keys are the truncated coordinate sum over cells of ten
// tolerances.
void Weld(uint32_t vertexSize, uint32_t vertexCount, const uint8_t* vertices, float tolerance,
          std::vector<WeldGroup>* groups, std::vector<uint32_t>* groupOf) {
    const float r2 = tolerance * tolerance;
    const float cell = CELL_TOLERANCES * tolerance;
    CWeldGrid grid(tolerance);
    groupOf->resize(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint8_t* p = vertices + size_t(v) * vertexSize;
        const float position[3] = {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)};
        const float x = position[0], y = position[1], z = position[2];
        const double sum = std::trunc(double((x + y + z) / cell));
        const int64_t k = std::isfinite(sum) && std::fabs(sum) < 9.0e18 ? int64_t(sum) : 0;
        const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
        uint32_t found = NO_GROUP, foundRank = 3;
        if (finite && r2 >= 0)
            grid.Near(position, [&](uint32_t g) {
                const WeldGroup& group = (*groups)[g];
                const uint32_t rank = group.key == uint32_t(k - 1)   ? 0
                                      : group.key == uint32_t(k)     ? 1
                                      : group.key == uint32_t(k + 1) ? 2
                                                                     : 3;
                if (rank > foundRank || (rank == foundRank && g > found) || rank == 3)
                    return;
                const float* q = group.position;
                const float dx = x - q[0], dy = y - q[1], dz = z - q[2];
                if (dx * dx + dy * dy + dz * dz <= r2) {
                    found = g;
                    foundRank = rank;
                }
            });
        if (found == NO_GROUP) {
            found = uint32_t(groups->size());
            groups->push_back(WeldGroup{{x, y, z}, uint32_t(k), {}});
            // A point that is not finite is within no tolerance of anything.
            if (finite)
                grid.Add(position, found);
        }
        std::vector<uint16_t>& members = (*groups)[found].members;
        members.insert(members.begin(), uint16_t(v));
        (*groupOf)[v] = found;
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
    CEdgeOwners weldEdges(indexCount), indexEdges(indexCount);
    for (uint32_t t = 0; t < indexCount / 3; ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = indices[3 * t + e], b = indices[3 * t + (e + 1) % 3];
            ASSERT(a < vertexCount && b < vertexCount);
            if (!weldEdges.Add(EdgeKey(groupOf[a], groupOf[b]), int32_t(t)))
                repeated = 1;
            indexEdges.Add(EdgeKey(a, b), int32_t(t));
        }
    result->neighbourByIndex.SetGrowChunk(64);
    result->neighbourByWeld.SetGrowChunk(64);
    result->neighbourByIndex.SetCount(indexCount);
    result->neighbourByWeld.SetCount(indexCount);
    for (uint32_t t = 0; t < indexCount / 3; ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = indices[3 * t + e], b = indices[3 * t + (e + 1) % 3];
            result->neighbourByWeld[3 * t + e] = weldEdges.Find(EdgeKey(groupOf[b], groupOf[a]));
            result->neighbourByIndex[3 * t + e] = indexEdges.Find(EdgeKey(b, a));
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
