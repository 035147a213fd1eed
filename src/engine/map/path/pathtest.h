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

inline PathPtr Load(const std::vector<uint8_t>& bytes) {
    return PathPtr(PathCreateFromData(GUID, uint32_t(bytes.size()), bytes.data(), nullptr));
}

inline PathGenDesc Parse(const std::string& text) {
    PathGenDesc desc;
    std::string error;
    EXPECT_TRUE(PathGenParse(text, &desc, &error)) << error;
    return desc;
}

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

inline PathPos At(float x, float y, uint32_t map = 0) {
    return {x, y, map, nullptr};
}

} // namespace pathtest
