/*
 * Builds a map with three props and a sight tree, stores it in the test archive, loads it through
 * the normal map entry point and checks what arrives. Fake model data supplies the solids, so the
 * expected tree and hit follow from the numbers given here.
 */
#include "engine/map/mapint.h"
#include "engine/map/maptest.h"
#include "engine/map/props/propsint.h"
#include "engine/map/props/propstest.h"
#include "engine/map/sight/sightint.h"
#include "mapgen.h"

#include <gtest/gtest.h>

namespace {

class SightMap : public maptest::ArchiveTest {
protected:
    void TearDown() override {
        MapDestroyCurrent();
        maptest::ArchiveTest::TearDown();
    }
};

TEST_F(SightMap, AStoredMapsPropsAndSightTreeAreExpandedAndRead) {
    propstest::FakeModels fake;
    const float origin[3] = {0, 0, 0}, half[3] = {50, 50, 50};
    // Only the tower gets solids. Its box reaches 50 units each way, so placed at x = 500 it spans
    // 450 to 550.
    fake.solids[u"tower.mdl"] = {propstest::Box(origin, half)};
    mapgen::Description desc;
    desc.writeProps = true;
    desc.writeSight = true;
    desc.props.names = {u"tower.mdl", u"lamp.mdl"};
    desc.props.props.resize(3);
    desc.props.props[0].position[0] = 500;
    desc.props.props[1].position[0] = -500;
    desc.props.props[1].name = 1;
    desc.props.props[2].flags = PROP_NO_SIGHT;
    desc.props.keys = {{5, 1}};
    mapgen::Output built;
    ASSERT_TRUE(mapgen::Build(desc, &built));
    const uint32_t id = 0x6101;
    WriteStream(id, 0, built.container);
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    ASSERT_TRUE(MapCreate(name, nullptr, 0));
    Map* map = MapGetCurrent();
    ASSERT_TRUE(map->props);
    EXPECT_EQ(PropsGetCount(map->props), 3u);
    EXPECT_EQ(PropsFindByKey(map->props, 5), 1u);
    EXPECT_EQ(map->props->collisionPoints.Count(), 0u) << "a load keeps no path data";
    ASSERT_TRUE(map->sight);
    EXPECT_EQ(map->sight->stamps.Count(), 1u)
        << "one tower; the lamp has no solids, the third no sight";
    const float from[3] = {0, 0, 0}, to[3] = {1000, 0, 0};
    float fraction = 1;
    EXPECT_EQ(SightQueryLine(map->sight, from, to, 0, &fraction, 0), 1u);
    // The segment is 1000 long and meets the box at x = 450, hence 0.45.
    EXPECT_NEAR(fraction, 0.45f, 1e-3);
}

} // namespace
