// Test kit of the camera: a map built by the map builder and made current, over a fresh
// archive.
#pragma once

#include <gtest/gtest.h>

#include "engine/map/mapapi.h"
#include "engine/map/maptest.h" // with the archive calls
#include "mapgen.h"

namespace gmcamtest {

constexpr uint32_t MAP_FILE_ID = 0x6201;

class MapTest : public maptest::ArchiveTest {
protected:
    void TearDown() override {
        MapDestroyCurrent();
        maptest::ArchiveTest::TearDown();
    }
    // Builds the map, stores it and makes it current.
    void MakeMap(const mapgen::Description& desc) {
        mapgen::Output out;
        ASSERT_TRUE(mapgen::Build(desc, &out));
        WriteStream(MAP_FILE_ID, 0, out.container);
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(MAP_FILE_ID, name);
        ASSERT_TRUE(MapCreate(name, nullptr, 0));
    }
};

} // namespace gmcamtest
