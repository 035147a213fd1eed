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

inline PathPos At(float x, float y, uint32_t map = 0) {
    return {x, y, map, nullptr};
}

} // namespace pathtest
