#include "engine/map/mapint.h"
#include "engine/map/maptest.h"

#include "base/rtl/logtest.h"
#include "engine/model/mdlapi.h"

#include <gtest/gtest.h>

using namespace maptest;

namespace {

class MapObject : public ArchiveTest {
protected:
    void TearDown() override {
        MapDestroyCurrent();
        ArchiveTest::TearDown();
    }
};

} // namespace

TEST_F(MapObject, TheNullNameMakesTheDefaultMapQuietly) {
    LogQueue* log = LogQueueOpen(0);
    EXPECT_FALSE(MapIsCreated());
    ASSERT_TRUE(MapCreate(u"(null)", nullptr, 0));
    EXPECT_TRUE(MapIsCreated());
    float rect[4];
    MapGetRect(rect);
    EXPECT_EQ(rect[0], -3072.0f);
    EXPECT_EQ(rect[2], 3072.0f);
    MapSetId(42);
    EXPECT_EQ(MapGetId(), 42u);
    EXPECT_TRUE(LogTestDrain(log).empty());
    MapDestroyCurrent();
    EXPECT_FALSE(MapIsCreated());
    EXPECT_EQ(MapGetId(), 0u);
    LogQueueClose(log);
}

TEST_F(MapObject, TheOldMapStaysCurrentUntilTheNewOneExists) {
    const uint32_t id = 0x5001;
    const float rect[4] = {0, 0, 9216, 3072};
    WriteStream(id, 1, MinimalMap(MAP_STAGE_BLOAT, rect, 3u << 24).Save());
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    static Map* seen = nullptr;
    seen = nullptr;
    ASSERT_TRUE(MapCreate(u"(null)", nullptr, 0));
    Map* old = MapGetCurrent();
    ASSERT_TRUE(MapCreate(
        name, [](uint32_t, uintptr_t, float) { seen = MapGetCurrent(); }, 0));
    EXPECT_EQ(seen, old) << "progress reports come while the old map is current";
    EXPECT_NE(MapGetCurrent(), old);
    float got[4];
    MapGetRect(got);
    EXPECT_EQ(got[2], 9216.0f);
    EXPECT_TRUE(ModelGetMaterialMode()) << "the new map's level holds after the old one went";

    LogQueue* log = LogQueueOpen(0);
    ASSERT_TRUE(MapCreate(u"missing.map", nullptr, 0));
    EXPECT_EQ(LogTestDrain(log), (std::vector<std::string>{"Map 'missing.map' failed to load",
                                                           "Creating default map"}));
    MapGetRect(got);
    EXPECT_EQ(got[2], 3072.0f);
    LogQueueClose(log);
    EXPECT_DEATH(MapCreate(nullptr, nullptr, 0), "filename");
}
