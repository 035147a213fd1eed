// The debug view's walls: each ground trapezoid's sides that are not portals, its open top
// and bottom edges, and the parts of its top edge that no neighbour above covers.
#include "engine/map/path/pathdebug.h"

namespace {

bool IsWall(uint16_t portal) {
    return portal == 0xFFFF;
}

void Add(std::vector<PathDebugSegment>* walls, float x0, float y0, float x1, float y1) {
    walls->push_back({x0, y0, x1, y1});
}

// The parts of t's top edge that its upper neighbours leave open.
void TopGaps(const PathTrapezoid& t, std::vector<PathDebugSegment>* walls) {
    const PathTrapezoid* a0 = t.above[0];
    const PathTrapezoid* a1 = t.above[1];
    const PathTrapezoid* last = a1 ? a1 : a0;
    const auto part = [&](float from, float to) {
        if (from != to)
            Add(walls, from, t.yTop, to, t.yTop);
    };
    // The second trapezoid below a single neighbour only draws its right part.
    const bool second = !a1 && a0->below[1] == &t;
    if (!second)
        part(t.xLeftTop, a0->xLeftBottom);
    if (a1)
        part(a0->xRightBottom, a1->xLeftBottom);
    const PathTrapezoid* beside = last->below[1];
    part(t.xRightTop, beside && beside != &t ? beside->xLeftTop : last->xRightBottom);
}

} // namespace

void PathDebugWalls(const Path* path, std::vector<PathDebugSegment>* walls) {
    walls->clear();
    if (path->staticData.map.empty())
        return;
    for (const PathTrapezoid& t : path->staticData.map[0].trapezoids) {
        const bool portalsBothSides = !IsWall(t.portalLeft) && !IsWall(t.portalRight);
        const bool pointTop = t.xLeftTop == t.xRightTop;
        const bool pointBottom = t.xLeftBottom == t.xRightBottom;
        if (IsWall(t.portalLeft) && !(t.xLeftTop == t.xLeftBottom && t.yTop == t.yBottom))
            Add(walls, t.xLeftTop, t.yTop, t.xLeftBottom, t.yBottom);
        if (IsWall(t.portalRight) && !(t.xRightTop == t.xRightBottom && t.yTop == t.yBottom))
            Add(walls, t.xRightTop, t.yTop, t.xRightBottom, t.yBottom);
        if (!t.above[0]) {
            if (!pointTop)
                Add(walls, t.xLeftTop, t.yTop, t.xRightTop, t.yTop);
            else if (portalsBothSides)
                Add(walls, t.xLeftBottom, t.yBottom, t.xRightBottom, t.yBottom);
        }
        if (!t.below[0]) {
            if (!pointBottom)
                Add(walls, t.xLeftBottom, t.yBottom, t.xRightBottom, t.yBottom);
            else if (portalsBothSides)
                Add(walls, t.xLeftTop, t.yTop, t.xRightTop, t.yTop);
        }
        if (t.above[0])
            TopGaps(t, walls);
    }
}

void PathDebugBands(const std::vector<PathDebugSegment>& walls, PathAltitudeProc altitude,
                    uintptr_t user, std::vector<PathDebugGeoset>* geosets) {
    geosets->clear();
    for (const PathDebugSegment& s : walls) {
        if (geosets->empty() || geosets->back().indices.size() > PATH_DEBUG_GEOSET_INDICES)
            geosets->emplace_back();
        PathDebugGeoset& g = geosets->back();
        const uint16_t first = uint16_t(g.vertices.size() / 3);
        const float z0 = altitude(user, s.x0, s.y0), z1 = altitude(user, s.x1, s.y1);
        const float corners[12] = {
            s.x0, s.y0, z0 + PATH_DEBUG_BAND_HALF, s.x0, s.y0, z0 - PATH_DEBUG_BAND_HALF,
            s.x1, s.y1, z1 - PATH_DEBUG_BAND_HALF, s.x1, s.y1, z1 + PATH_DEBUG_BAND_HALF};
        g.vertices.insert(g.vertices.end(), corners, corners + 12);
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            g.indices.push_back(uint16_t(first + i));
    }
}
