// The builder's vertex table: snapping toward zero to the 0.01 grid and one vertex per
// snapped point.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "base/rtl/bytes.h"
#include "engine/map/path/pathbuild.h"

namespace {

// Checks the vertex table from both ends: SnapVertex alone, for coordinates and key, and a
// CBuilder, where registering and finding go through the same snap. Points that snap alike must
// therefore yield one vertex, and a missed lookup null. No state passes between the two tests.
TEST(PathVertex, PointsSnapTowardZeroAndShareTheirVertex) {
    struct Case {
        IPath::Point p;
        double x, y;
    };
    // 1.009 / 0.01 is about 100.9, cut to 100 steps, so 1.00; -1.009 gives -1.00 the same way, not
    // -1.01. 1e300 is held at INT32_MAX steps and NAN becomes 0.
    const Case cases[] = {
        {{1.001, 2.0}, 1.00, 2.00},
        {{1.009, 2.0}, 1.00, 2.00},
        {{0.999, 2.0}, 0.99, 2.00},
        {{-1.009, -0.001}, -1.00, 0.0},
        {{1e300, NAN}, double(INT32_MAX) * 0.01, 0.0},
    };
    for (const Case& c : cases) {
        const IPath::VertexKey key = IPath::SnapVertex(c.p);
        EXPECT_EQ(key.x, c.x) << c.p.x;
        EXPECT_EQ(key.y, c.y) << c.p.y;
    }
    IPath::IBuild::CBuilder builder;
    IPath::CVertex* a = builder.RegisterVertex({1.001, 2.0});
    EXPECT_EQ(builder.RegisterVertex({1.009, 2.0}), a) << "the same snapped point";
    EXPECT_NE(builder.RegisterVertex({0.999, 2.0}), a);
    EXPECT_EQ(builder.FindVertex({1.0099, 2.001}), a);
    EXPECT_EQ(builder.FindVertex({5, 5}), nullptr);
    unsigned count = 0;
    for (const IPath::CVertex* v = builder.Vertices().Head(); v; v = builder.Vertices().Next(v))
        ++count;
    EXPECT_EQ(count, 2u);
}

TEST(PathVertex, TheKeyIsTheByteHashOfBothSnappedValues) {
    // The sixteen little-endian bytes of x then y, through the key hash.
    const IPath::VertexKey key = IPath::SnapVertex({3.14159, -2.5});
    uint8_t bytes[16];
    StoreU64(bytes, std::bit_cast<uint64_t>(3.14));
    StoreU64(bytes + 8, std::bit_cast<uint64_t>(-2.5));
    EXPECT_EQ(key.x, 314 * 0.01);
    // SnapVertex passes no third argument, so naming it here also pins the value used when it is
    // left out.
    EXPECT_EQ(key.key, HashKeyBytes(bytes, 16, 0x325D1EAE));
    EXPECT_NE(key.key, IPath::SnapVertex({-2.5, 3.14159}).key) << "x and y are not interchangeable";
}

} // namespace
