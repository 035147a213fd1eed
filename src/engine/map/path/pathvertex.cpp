// The builder's vertex table: points snapped to the 0.01 grid, found by their byte hash.
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "base/rtl/bytes.h"
#include "engine/map/path/pathbuild.h"

namespace IPath {

namespace {

// Toward zero to a multiple of EPS. Walls come from map data: values past the 32-bit range
// (or not numbers) are held at its ends rather than converted out of range.
double Snap(double v) {
    const double steps = std::trunc(v / EPS);
    int32_t whole = 0;
    if (steps >= double(INT32_MAX))
        whole = INT32_MAX;
    else if (steps <= double(INT32_MIN))
        whole = INT32_MIN;
    else if (steps == steps)
        whole = int32_t(steps);
    return double(whole) * EPS;
}

} // namespace

VertexKey SnapVertex(const Point& p) {
    VertexKey key = {Snap(p.x), Snap(p.y), 0};
    uint8_t bytes[16];
    StoreU64(bytes, std::bit_cast<uint64_t>(key.x));
    StoreU64(bytes + 8, std::bit_cast<uint64_t>(key.y));
    key.key = HashKeyBytes(bytes, sizeof(bytes));
    return key;
}

CVertex* IBuild::CBuilder::FindVertex(const Point& p) const {
    return m_vertices.Find(SnapVertex(p));
}

CVertex* IBuild::CBuilder::RegisterVertex(const Point& p) {
    const VertexKey key = SnapVertex(p);
    if (CVertex* found = m_vertices.Find(key))
        return found;
    CVertex* vertex = new (m_vertexPool.Alloc(sizeof(CVertex), "IPath::CVertex")) CVertex;
    static_cast<VertexKey&>(*vertex) = key;
    m_vertices.Add(vertex, key.key);
    return vertex;
}

} // namespace IPath
