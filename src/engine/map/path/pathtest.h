// Test kit of the path object: loading pathgen data and positions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/map/path/pathint.h"
#include "pathgen/pathgen.h"

namespace pathtest {

inline const uint32_t GUID[4] = {1, 2, 3, 4};

struct PathDeleter {
    void operator()(Path* path) const { PathDestroy(path); }
};
using PathPtr = std::unique_ptr<Path, PathDeleter>;

// The returned pointer owns the path. It is empty if creation gives null, which tests check before
// use where it matters.
inline PathPtr Load(const std::vector<uint8_t>& bytes) {
    return PathPtr(PathCreateFromData(GUID, uint32_t(bytes.size()), bytes.data(), nullptr));
}

inline PathGenDesc Parse(const std::string& text) {
    PathGenDesc desc;
    std::string error;
    // A parse error fails the test without stopping it, and the description is returned
    // regardless.
    EXPECT_TRUE(PathGenParse(text, &desc, &error)) << error;
    return desc;
}

// Builds the path from the text form, through the same writer that tests call directly for
// generated mazes.
inline PathPtr Load(const std::string& text) {
    return Load(PathGenWrite(Parse(text)));
}

// The map's sources as a builder description names them.
inline PathSources Sources(const PathGenSources& s) {
    PathSources out;
    out.columns = s.columns;
    out.rows = s.rows;
    out.heights.Append(s.heights.data(), unsigned(s.heights.size()));
    for (const PathGenSourcePoint& p : s.points)
        out.points.Add({p.x, p.y, 0, p.plane, p.flags, p.pairId, p.otherMap});
    out.portalPoints.Append(s.portalPoints.data(), unsigned(s.portalPoints.size()));
    out.pathableProps.Append(s.pathable.data(), unsigned(s.pathable.size()));
    for (const PathGenCircle& c : s.placements)
        out.placements.Add({c.x, c.y, c.radius});
    return out;
}

// Flat ground inside a ring of high samples, 12 x 12 samples from (0, 0) downward.
inline void RingedFlatGround(PathSources* sources) {
    // Samples are stored row by row. The ring is two samples wide at 500, which leaves the 8 by 8
    // samples from index 2 to 9 flat at 0.
    sources->columns = sources->rows = 12;
    sources->heights.SetCount(144);
    for (uint32_t j = 0; j < 12; ++j)
        for (uint32_t i = 0; i < 12; ++i)
            sources->heights[j * 12 + i] = (i < 2 || j < 2 || i > 9 || j > 9) ? 500.0f : 0.0f;
}

// The trapezoid stays null, so the code under test has to find it from the coordinates and the
// map.
inline PathPos At(float x, float y, uint32_t map = 0) {
    return {x, y, map, nullptr};
}

} // namespace pathtest
