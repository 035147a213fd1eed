// Walls for the path builders' fuzzers: four bytes make one wall with half-unit coordinates
// in [-64, 63.5], small enough that shared ends, overlaps and exact crossings are common.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/map/path/pathbuild.h"

// False when both ends are one point; else the wall with its upper end first.
inline bool PathFuzzWall(const uint8_t* bytes, IPath::IBuild::Segment* wall) {
    double x0 = double(int8_t(bytes[0])) / 2, y0 = double(int8_t(bytes[1])) / 2;
    double x1 = double(int8_t(bytes[2])) / 2, y1 = double(int8_t(bytes[3])) / 2;
    if (x0 == x1 && y0 == y1)
        return false;
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    *wall = {{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}};
    return true;
}
