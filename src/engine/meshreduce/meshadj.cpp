#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/meshreduce/meshhash.h"
#include "engine/meshreduce/meshreduce.h"

namespace {

constexpr float CELL_TOLERANCES = 10.0f; // a weld cell spans ten tolerances of coordinate sum
constexpr uint32_t NO_WELD_GROUP = ~0u;
// Grid cells a little over two tolerances wide: the points within one tolerance of a vertex
// lie in the two cells nearest it on each axis, rounding included.
constexpr double GRID_TOLERANCES = 2.02;
constexpr double GRID_MIN_CELL = 1e-6; // a tolerance of 0 still welds equal positions
constexpr double GRID_MAX_CELL_INDEX = 1e12;

struct WeldGroup {
    float position[3];
    uint32_t key;   // the truncated coordinate sum it is filed under
    uint32_t first; // the member that joined last; members chain through the next list
    uint32_t count;
};

// Directed edges and the first triangle that holds each (and the weld grid's cells): open
// addressing over a table kept at most half full. Keys are pairs of u16 numbers (or cell keys
// kept off it), so the empty mark is never a key. Pair keys are a << 16 | b, homed by a
// (the pairs of one first number share a run of slots, and meshes list neighbouring vertices
// near each other); other keys are mixed.
template <class Key> class CEdgeOwners {
public:
    explicit CEdgeOwners(uint32_t count, uint32_t firstCount = 0) {
        uint64_t size = 16;
        while (size < 2 * uint64_t(count))
            size *= 2;
        m_mask = size - 1;
        while (firstCount && m_shift < 8 && (uint64_t(firstCount) << (m_shift + 1)) <= size)
            ++m_shift;
        m_pairs = firstCount != 0;
        m_keys.assign(size, EMPTY);
        m_owners.resize(size);
    }
    // False when the edge was already held.
    bool Add(Key key, int32_t owner) {
        for (uint64_t at = Home(key);; at = (at + 1) & m_mask) {
            if (m_keys[at] == key)
                return false;
            if (m_keys[at] == EMPTY) {
                m_keys[at] = key;
                m_owners[at] = owner;
                return true;
            }
        }
    }
    int32_t Find(Key key) const {
        for (uint64_t at = Home(key);; at = (at + 1) & m_mask) {
            if (m_keys[at] == key)
                return m_owners[at];
            if (m_keys[at] == EMPTY)
                return -1;
        }
    }

private:
    static constexpr Key EMPTY = Key(~Key(0));
    uint64_t Home(Key key) const {
        if (!m_pairs)
            return MeshMixKey(key) & m_mask;
        const uint32_t second = uint32_t(key & 0xFFFF);
        const uint64_t spread = m_shift ? (second * 0x9E3779B1u) >> (32 - m_shift) : 0;
        return ((uint64_t(key >> 16) << m_shift) + spread) & m_mask;
    }

    uint64_t m_mask;
    uint32_t m_shift = 0;
    bool m_pairs = false;
    std::vector<Key> m_keys;
    std::vector<int32_t> m_owners;
};

// The groups near a point, found through a grid instead of the coordinate-sum cells they are
// filed under; the weld's own order then picks among them. A cell's groups chain through one
// array, so filing a group allocates nothing.
class CWeldGrid {
public:
    CWeldGrid(float tolerance, uint32_t groups)
        : m_cell(std::max(std::fabs(double(tolerance)) * GRID_TOLERANCES, GRID_MIN_CELL)),
          m_cells(groups), m_next(groups) {}
    // At most as many groups as given at construction.
    void Add(const float p[3], uint32_t group) {
        int64_t c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = Cell(p[i]);
        const uint64_t key = CellKey(c[0], c[1], c[2]);
        int32_t cell = int32_t(m_heads.size());
        if (m_cells.Add(key, cell))
            m_heads.push_back(NO_WELD_GROUP);
        else
            cell = m_cells.Find(key);
        m_next[group] = m_heads[size_t(cell)];
        m_heads[size_t(cell)] = group;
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
                    const int32_t cell = m_cells.Find(CellKey(x, y, z));
                    for (uint32_t g = cell < 0 ? NO_WELD_GROUP : m_heads[size_t(cell)];
                         g != NO_WELD_GROUP; g = m_next[g])
                        visit(g);
                }
    }

private:
    static int64_t Clamp(double v) {
        return int64_t(std::max(-GRID_MAX_CELL_INDEX, std::min(GRID_MAX_CELL_INDEX, v)));
    }
    int64_t Cell(float v) const { return Clamp(std::floor(double(v) / m_cell)); }
    // Cells that share a key share a list: every candidate's distance is checked anyway. The
    // one key the table cannot hold goes with key 0's cells.
    static uint64_t CellKey(int64_t x, int64_t y, int64_t z) {
        const uint64_t key = MeshMixKey(uint64_t(x) * 0x9E3779B97F4A7C15ull ^
                                        MeshMixKey(uint64_t(y)) * 31 ^ MeshMixKey(uint64_t(z)));
        return key == ~0ull ? 0 : key;
    }

    double m_cell;
    CEdgeOwners<uint64_t> m_cells; // cell key -> its number
    std::vector<uint32_t> m_heads; // per cell number: the group filed last
    std::vector<uint32_t> m_next;  // per group: the group filed before it in its cell
};

// A vertex joins the first group, by key k - 1, k, k + 1 and then by creation, whose first
// member lies within the tolerance; keys are the truncated coordinate sum over cells of ten
// tolerances.
void Weld(uint32_t vertexSize, uint32_t vertexCount, const uint8_t* vertices, float tolerance,
          std::vector<WeldGroup>* groups, std::vector<uint32_t>* groupOf,
          std::vector<uint32_t>* nextMember) {
    const float r2 = tolerance * tolerance;
    const float cell = CELL_TOLERANCES * tolerance;
    CWeldGrid grid(tolerance, vertexCount);
    groupOf->resize(vertexCount);
    nextMember->resize(vertexCount);
    groups->reserve(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint8_t* p = vertices + size_t(v) * vertexSize;
        const float position[3] = {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)};
        const float x = position[0], y = position[1], z = position[2];
        const double sum = std::trunc(double((x + y + z) / cell));
        const int64_t k = std::isfinite(sum) && std::fabs(sum) < 9.0e18 ? int64_t(sum) : 0;
        const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
        uint32_t found = NO_WELD_GROUP, foundRank = 3;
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
        if (found == NO_WELD_GROUP) {
            found = uint32_t(groups->size());
            groups->push_back(WeldGroup{{x, y, z}, uint32_t(k), NO_WELD_GROUP, 0});
            // A point that is not finite is within no tolerance of anything.
            if (finite)
                grid.Add(position, found);
        }
        WeldGroup& group = (*groups)[found];
        (*nextMember)[v] = group.first;
        group.first = v;
        ++group.count;
        (*groupOf)[v] = found;
    }
}

// Both neighbour lists; 1 when a welded directed edge repeats. Keys are a << 16 | b: below
// 65,536 vertices no pair reaches the empty mark of a 32-bit key.
template <class Key>
uint32_t FindNeighbours(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                        const std::vector<uint32_t>& groupOf, MeshAdjacency* result) {
    auto key = [](uint32_t a, uint32_t b) { return Key((uint64_t(a) << 16) | b); };
    uint32_t repeated = 0;
    CEdgeOwners<Key> weldEdges(indexCount, vertexCount), indexEdges(indexCount, vertexCount);
    for (uint32_t t = 0; t < indexCount / 3; ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = indices[3 * t + e], b = indices[3 * t + (e + 1) % 3];
            ASSERT(a < vertexCount && b < vertexCount);
            if (!weldEdges.Add(key(groupOf[a], groupOf[b]), int32_t(t)))
                repeated = 1;
            indexEdges.Add(key(a, b), int32_t(t));
        }
    result->neighbourByIndex.SetGrowChunk(64);
    result->neighbourByWeld.SetGrowChunk(64);
    result->neighbourByIndex.SetCount(indexCount);
    result->neighbourByWeld.SetCount(indexCount);
    for (uint32_t t = 0; t < indexCount / 3; ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = indices[3 * t + e], b = indices[3 * t + (e + 1) % 3];
            result->neighbourByWeld[3 * t + e] = weldEdges.Find(key(groupOf[b], groupOf[a]));
            result->neighbourByIndex[3 * t + e] = indexEdges.Find(key(b, a));
        }
    return repeated;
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
    std::vector<uint32_t> groupOf, nextMember;
    Weld(vertexSize, vertexCount, static_cast<const uint8_t*>(vertices), weldTolerance, &groups,
         &groupOf, &nextMember);

    const uint32_t repeated =
        vertexCount < 0x10000
            ? FindNeighbours<uint32_t>(vertexCount, indexCount, indices, groupOf, result)
            : FindNeighbours<uint64_t>(vertexCount, indexCount, indices, groupOf, result);
    result->weldGroups.SetGrowChunk(128);
    result->weldGroups.SetCount(0);
    for (const WeldGroup& g : groups) {
        if (g.count < 2)
            continue;
        result->weldGroups.Add(uint16_t(g.count));
        for (uint32_t m = g.first; m != NO_WELD_GROUP; m = nextMember[m])
            result->weldGroups.Add(uint16_t(m));
    }
    return repeated;
}
