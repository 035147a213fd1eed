/*
 * Builds small stored and expanded bodies byte by byte and runs them through the expansion, the
 * load and the getters. The passing cases compare the expanded bytes with a hand-built body, then
 * load those same bytes, so the output of one step is the input of the next. The broken cases give
 * each step its own bad body, and a death test covers destroying a null layer.
 */
#include "engine/map/locations/locapi.h"

#include "engine/map/maptest.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace maptest;

namespace {

// Expansion copies these eight bytes unchanged, so the same helper starts both stored and expected
// bodies.
Bytes Header() {
    Bytes body;
    PutU32(&body, LOCATIONS_MAGIC);
    PutU32(&body, 0);
    return body;
}

void PutStrippedPoint(Bytes* body, float x, float y, uint8_t angle, uint16_t value) {
    PutF32(body, x);
    PutF32(body, y);
    body->push_back(angle);
    PutU16(body, value);
}

// Returns whatever was appended even when the expansion fails; ok alone tells the two apart.
Bytes Expand(const Bytes& stripped, bool* ok) {
    TArray<uint8_t> out;
    *ok = LocationsExpand(uint32_t(stripped.size()), stripped.data(), &out);
    return Bytes(out.begin(), out.end());
}

float F32(const Bytes& b, size_t at) {
    return LoadF32(b.data() + at);
}

} // namespace

TEST(Locations, AHeaderAndEndExpandToTheEndWithALengthAndLoadEmpty) {
    Bytes stripped = Header();
    // A stored end record is the tag byte alone; the expanded one adds a four-byte length, so 9
    // bytes become 13.
    stripped.push_back(255);
    bool ok = false;
    Bytes expanded = Expand(stripped, &ok);
    ASSERT_TRUE(ok);
    Bytes expected = Header();
    expected.push_back(255);
    PutU32(&expected, 0);
    EXPECT_EQ(expanded, expected);
    MapLocations* loc = LocationsLoad(uint32_t(expanded.size()), expanded.data());
    ASSERT_TRUE(loc);
    EXPECT_EQ(LocationsGetCount(loc, 0), 0u);
    EXPECT_EQ(LocationsGetCount(loc, 1), 0u);
    LocationsDestroy(loc);
}

TEST(Locations, StoredPointsExpandToTheirFloatsAndLoadUnchanged) {
    Bytes stripped = Header();
    stripped.push_back(1);
    PutU16(&stripped, 2);
    PutStrippedPoint(&stripped, 100.5f, -20, 128, 65535);
    // Zero codes must give exactly 0, as the steps only multiply and add no offset.
    PutStrippedPoint(&stripped, 7, 8, 0, 0);
    stripped.push_back(255);
    bool ok = false;
    Bytes expanded = Expand(stripped, &ok);
    ASSERT_TRUE(ok);
    // Header, record 1 {tag, length 2 + 32}, count, two 16-byte points, end record.
    Bytes expected = Header();
    expected.push_back(1);
    PutU32(&expected, 34);
    PutU16(&expected, 2);
    PutF32(&expected, 100.5f);
    PutF32(&expected, -20);
    PutF32(&expected, 3.1415927f);
    PutF32(&expected, 65534.0f);
    PutF32(&expected, 7);
    PutF32(&expected, 8);
    PutF32(&expected, 0);
    PutF32(&expected, 0);
    expected.push_back(255);
    PutU32(&expected, 0);
    EXPECT_EQ(expanded, expected);
    // Offset 23 is the header's 8 bytes, 5 of record header, 2 of count and 8 for x and y; the
    // value follows at 27.
    EXPECT_EQ(F32(expanded, 23), 3.1415927f) << "angle code 128 is pi";
    EXPECT_EQ(F32(expanded, 27), 65534.0f) << "value code 65535 scales by 65535/65536";

    MapLocations* loc = LocationsLoad(uint32_t(expanded.size()), expanded.data());
    ASSERT_TRUE(loc);
    ASSERT_EQ(LocationsGetCount(loc, 1), 2u);
    EXPECT_EQ(LocationsGetCount(loc, 0), 0u);
    const MapLocation* p = LocationsGetPoint(loc, 1, 0);
    EXPECT_EQ(p->x, 100.5f);
    EXPECT_EQ(p->angle, 3.1415927f);
    // Index 2 is the first past two points, and list 2 the first past the two lists.
    EXPECT_EQ(LocationsGetPoint(loc, 1, 2), nullptr);
    EXPECT_EQ(LocationsGetPoint(loc, 2, 0), nullptr);
    LocationsDestroy(loc);
}

TEST(Locations, BrokenBodiesFailBothTheExpansionAndTheLoad) {
    // Record headers differ between the two forms, so each fault is written out once for the
    // expansion and once for the load.
    struct Case {
        const char* what;
        Bytes stripped;
        Bytes expanded;
    };
    auto with = [](std::initializer_list<uint8_t> tail) {
        Bytes b = Header();
        b.insert(b.end(), tail);
        return b;
    };
    Bytes badMagic = Header();
    badMagic[0] ^= 1;
    Bytes badWord = Header();
    badWord[4] = 1;
    // In the count case one point is promised, but 1 stored byte remains where 11 are needed, and
    // 5 expanded bytes where 16 are.
    const Case cases[] = {
        {"tag 2", with({2, 0, 0, 255}), with({2, 2, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0})},
        {"no end record", with({0, 0, 0}), with({0, 2, 0, 0, 0, 0, 0})},
        {"count past the body", with({0, 1, 0, 255}), with({0, 2, 0, 0, 0, 1, 0, 255, 0, 0, 0, 0})},
        {"bad magic", badMagic, badMagic},
        {"second word not 0", badWord, badWord},
        {"short header", Bytes{0xF8, 0x23}, Bytes{0xF8, 0x23}},
        {"empty", Bytes{}, Bytes{}},
    };
    for (const Case& c : cases) {
        // Starts as true so that the check below passes only if the expansion reported failure.
        bool ok = true;
        Expand(c.stripped, &ok);
        EXPECT_FALSE(ok) << c.what;
        MapLocations* loc = LocationsLoad(uint32_t(c.expanded.size()),
                                          c.expanded.empty() ? nullptr : c.expanded.data());
        EXPECT_EQ(loc, nullptr) << c.what;
        // EXPECT_EQ does not stop the test, so a layer that loaded by mistake is still freed.
        if (loc)
            LocationsDestroy(loc);
    }
}

TEST(LocationsDeathTest, DestroyingNoLayerIsAMistake) {
    EXPECT_DEATH(LocationsDestroy(nullptr), "locations");
}
