// Test kit of the path map build: walls as the driver orders them.
#pragma once

#include "engine/map/path/pathbuild.h"

namespace pathbuildtest {

// A wall between two points, its upper end first; portal names its portal of the plane.
inline IPath::IBuild::Segment Wall(double x0, double y0, double x1, double y1,
                                   uint16_t portal = IPath::NO_PORTAL) {
    const bool firstUpper = y0 > y1 || (y0 == y1 && x0 >= x1);
    const IPath::Point upper = firstUpper ? IPath::Point{x0, y0} : IPath::Point{x1, y1};
    const IPath::Point lower = firstUpper ? IPath::Point{x1, y1} : IPath::Point{x0, y0};
    IPath::IBuild::Segment s = {upper, lower, {lower.x - upper.x, lower.y - upper.y}};
    s.portalIndex = portal;
    return s;
}

} // namespace pathbuildtest
