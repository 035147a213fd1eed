/*
 * Checks both directions of the Props chunk: stored bodies built by mapgen go through PropsBloat,
 * and expanded bodies go through PropsImport. The first tests pin down exact bytes and values, the
 * middle ones what the imported layer holds, and the last ones how damaged input is refused. Each
 * test sets up a FakeModels before it expands or imports anything. Many byte positions are written
 * as sums of the part sizes, so a change of layout has to be followed through those sums.
 */
#include "engine/map/props/propsint.h"
#include "engine/map/props/propstest.h"
#include "mapgen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using propstest::Bytes;
using propstest::FakeModels;

const float RECT[4] = {-6144, -6144, 6144, 6144};

// Returns whatever was written even when the expansion fails; a test that cares about success must
// pass ok. The name list comes from the same description, so name indexes in it refer to
// desc.names.
Bytes Bloat(const mapgen::PropsDesc& desc, bool* ok = nullptr) {
    Bytes stored = mapgen::PropsBody(desc);
    std::u16string names = propstest::Names(desc.names);
    TArray<uint8_t> out;
    bool done = PropsBloat(uint32_t(stored.size()), stored.data(), names.c_str(), nullptr, &out);
    if (ok)
        *ok = done;
    return Bytes(out.begin(), out.end());
}

// The smallest body with every kind of part except textures: one prop with two outline points and
// one key. The position uses fractions that floats hold exactly, so sums with the outline offsets
// can be compared without tolerance.
mapgen::PropsDesc OneProp() {
    mapgen::PropsDesc desc;
    desc.names = {u"rock.mdl"};
    mapgen::StoredProp prop;
    prop.position[0] = 100.5f;
    prop.position[1] = 200.25f;
    prop.position[2] = -7;
    prop.scaleCode = 128;
    prop.flags = 0x21;
    prop.outline = {{-3, 5}, {4, -2}};
    desc.props = {prop};
    desc.keys = {{0x1234, 0}};
    return desc;
}

TEST(PropsChunk, ExpandsAStoredPropToTheGoldenBytes) {
    FakeModels fake;
    // The two bounds carry different numbers so that the expected cull radius, the scale times 10,
    // shows which of them counts.
    fake.collision[u"rock.mdl"].bounds = {propstest::Bound(1, 9), propstest::Bound(0, 10)};
    Bytes expanded = Bloat(OneProp());
    // Written out by hand from the field list.
    Bytes want;
    propstest::PutU32(&want, 0x39583392);
    want.push_back(17);
    want.push_back(0); // tag 0: u16 count, one 48-byte record, two outline points
    // 66 bytes of content: the u16 count, the record, and two points of two floats each.
    propstest::PutU32(&want, 2 + 48 + 16);
    propstest::PutU16(&want, 1);
    propstest::PutU16(&want, 0);
    // Position, up and forward for zero angles. The comparison is by bytes, so the signs of the
    // zeros matter: up x is -sin(0) * cos(0), which is -0, while forward x is 0 - 0, which is +0.
    // Reordering the terms in Orientation can break this test without changing any direction.
    for (float v : {100.5f, 200.25f, -7.0f, -0.0f, -0.0f, -1.0f, 0.0f, 1.0f, -0.0f})
        propstest::PutF32(&want, v);
    propstest::PutF32(&want, 32896.0f / 32768);      // scale code 128
    propstest::PutF32(&want, 32896.0f / 32768 * 10); // cull radius: scale x bound radius
    want.push_back(0x21);
    want.push_back(2);
    // The offsets (-3, 5) and (4, -2) added to the position (100.5, 200.25).
    for (float v : {97.5f, 205.25f, 104.5f, 198.25f})
        propstest::PutF32(&want, v);
    want.push_back(1); // tag 1: the authored outline, its last point ending the polyline
    propstest::PutU32(&want, 4 + 2 * 24);
    propstest::PutU32(&want, 2);
    // The loop value doubles as the flags field: 0 for the first point and 2 for the last. The
    // height is 0 although the prop stands at -7.
    for (uint32_t end : {0u, 2u}) {
        for (float v : {end ? 104.5f : 97.5f, end ? 198.25f : 205.25f, 0.0f})
            propstest::PutF32(&want, v);
        propstest::PutU32(&want, 0);
        propstest::PutU32(&want, end);
        // One u32 stands for two u16 fields, portal and farRegion, both 0.
        propstest::PutU32(&want, 0);
    }
    // With no regions or portals the chunks are still written, each with a count of 0 as its 4
    // bytes of content.
    for (uint8_t tag : {2, 3}) {
        want.push_back(tag);
        propstest::PutU32(&want, 4);
        propstest::PutU32(&want, 0);
    }
    want.push_back(4);
    propstest::PutU32(&want, 6);
    propstest::PutU16(&want, 1);
    propstest::PutU16(&want, 0x1234);
    propstest::PutU16(&want, 0);
    // The end chunk has a length of 0 and follows the keys directly, as the body has no textures.
    want.push_back(255);
    propstest::PutU32(&want, 0);
    EXPECT_EQ(expanded, want);
}

TEST(PropsChunk, ScaleCodesAndAnglesExpandToVectors) {
    FakeModels fake;
    // Each angle byte is turned by 64, a quarter turn, on its own, so a swapped angle or a wrong
    // sign shows up in one case. The scale codes cover both ends of the range and the two values
    // around 1.
    struct Case {
        uint8_t angles[3];
        uint8_t scaleCode;
        float scale;
        float up[3];
        float forward[3];
    } cases[] = {
        {{0, 0, 0}, 127, 32641.0f / 32768, {0, 0, -1}, {0, 1, 0}},
        {{0, 0, 0}, 128, 32896.0f / 32768, {0, 0, -1}, {0, 1, 0}},
        {{0, 0, 0}, 0, 0.0078125f, {0, 0, -1}, {0, 1, 0}},
        {{0, 0, 64}, 255, (255.0f * 255 + 256) / 32768, {0, 0, -1}, {1, 0, 0}}, // heading turned
        {{64, 0, 0}, 128, 32896.0f / 32768, {0, -1, 0}, {0, 0, -1}},            // pitched up
        {{0, 64, 0}, 128, 32896.0f / 32768, {-1, 0, 0}, {0, 1, 0}},             // rolled
    };
    for (const Case& c : cases) {
        mapgen::PropsDesc desc = OneProp();
        std::copy(c.angles, c.angles + 3, desc.props[0].angles);
        desc.props[0].scaleCode = c.scaleCode;
        Bytes expanded = Bloat(desc);
        // 60 is the 12 bytes before the first record plus its 48 bytes, so the reads below stay
        // inside the buffer.
        ASSERT_GT(expanded.size(), 60u);
        // Skips the header of 5, the tag and length of 5 and the u16 count.
        const uint8_t* rec = expanded.data() + 5 + 5 + 2;
        // The scale must match exactly, while the vectors get a tolerance because sine and cosine
        // of a quarter turn are rounded.
        EXPECT_EQ(LoadF32(rec + PROPS_REC_SCALE), c.scale) << int(c.scaleCode);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(LoadF32(rec + PROPS_REC_UP + 4 * i), c.up[i], 1e-6) << int(c.angles[0]);
            EXPECT_NEAR(LoadF32(rec + PROPS_REC_FORWARD + 4 * i), c.forward[i], 1e-6);
        }
    }
}

TEST(PropsChunk, VersionEighteenIsReadAndWrittenBackAsSeventeen) {
    FakeModels fake;
    mapgen::PropsDesc desc = OneProp();
    desc.version = 18;
    bool ok = false;
    Bytes expanded = Bloat(desc, &ok);
    ASSERT_TRUE(ok);
    // The version is the byte after the four of the magic.
    EXPECT_EQ(expanded[4], 17);
    desc.version = 19;
    Bloat(desc, &ok);
    EXPECT_FALSE(ok) << "version 19 is not a Props chunk version";
}

TEST(PropsChunk, TexturesTagIsOptionalBothWays) {
    FakeModels fake;
    mapgen::PropsDesc desc = OneProp();
    desc.names.push_back(u"skin.ottx");
    std::u16string names = propstest::Names(desc.names);
    for (bool textures : {false, true}) {
        desc.textures = textures;
        // Prop 0 takes name 1, the texture added above, and not the model name at index 0.
        desc.texturePairs = {{0, 1}};
        Bytes expanded = Bloat(desc);
        ASSERT_FALSE(expanded.empty());
        // Tag 6 comes right before the end chunk's five bytes, when present.
        size_t tagAt = expanded.size() - 5 - (5 + 1 + 2 + 4);
        EXPECT_EQ(expanded[tagAt] == 6, textures);
        Props* props =
            PropsImport(RECT, uint32_t(expanded.size()), expanded.data(), names.c_str(), 0);
        ASSERT_NE(props, nullptr);
        EXPECT_EQ(props->propArray[0]->textureName, textures ? u"skin.ottx" : u"");
        PropsDestroy(props);
    }
}

TEST(PropsChunk, PathDataIsKeptOnlyWhenAsked) {
    FakeModels fake;
    propstest::Body body;
    body.records.resize(2);
    body.collisionXyz = {{{1, 2, 3}}, {{4, 5, 6}}};
    body.regionProps = {0, 1};
    body.portalPoints = {1, 2, 3, 4};
    Bytes bytes = propstest::Expanded(body);
    std::u16string names = propstest::Names({u"a.mdl"});
    // The same bytes are imported twice. Both imports must succeed; only the arrays of path data
    // differ.
    for (uint32_t keep : {0u, 1u}) {
        Props* props = PropsImport(RECT, uint32_t(bytes.size()), bytes.data(), names.c_str(), keep);
        ASSERT_NE(props, nullptr);
        TArray<PropCollisionPoint> points;
        TArray<float> portals;
        PropsGetCollisionData(props, &points, &portals);
        uint32_t regions = 0;
        PropsGetRegionProps(props, &regions);
        // Portals are counted in floats here, so the two portal points give 4.
        EXPECT_EQ(points.Count(), keep ? 2u : 0u);
        EXPECT_EQ(portals.Count(), keep ? 4u : 0u);
        EXPECT_EQ(regions, keep ? 2u : 0u);
        if (keep) {
            EXPECT_EQ(points[1].x, 4);
            EXPECT_EQ(portals[3], 4);
        }
        PropsDestroy(props);
    }
}

TEST(PropsChunk, KeysFindPropsAndMarkThem) {
    FakeModels fake;
    propstest::Body body;
    body.records.resize(3);
    body.records[1].flags = PROP_KEEP_UNFIXED;
    // Key 7 leads to prop 2 and key 9 to prop 1, so a lookup that returned the position of the
    // pair instead of its prop would fail.
    body.keys = {{7, 2}, {9, 1}};
    Bytes bytes = propstest::Expanded(body);
    std::u16string names = propstest::Names({u"a.mdl"});
    Props* props = PropsImport(RECT, uint32_t(bytes.size()), bytes.data(), names.c_str(), 0);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(PropsFindByKey(props, 7), 2u);
    EXPECT_EQ(PropsFindByKey(props, 9), 1u);
    EXPECT_EQ(PropsFindByKey(props, 8), PROPS_NO_KEY);
    EXPECT_EQ(props->propArray[2]->flags, PROP_KEYED);
    EXPECT_EQ(props->propArray[1]->flags, PROP_KEEP_UNFIXED) << "0x04 keeps a keyed prop unmarked";
    EXPECT_EQ(props->propArray[0]->flags, 0u);
    PropsDestroy(props);
}

TEST(PropsChunk, PairsNamingMissingPropsAreSkipped) {
    FakeModels fake;
    propstest::Body body;
    body.records.resize(1);
    // The bad pair comes first in both lists, so the good one after it is found only if the loop
    // goes on past the bad one.
    body.keys = {{7, 5}, {8, 0}};
    body.textures = true;
    body.texturePairs = {{3, 0}, {0, 0}};
    Bytes bytes = propstest::Expanded(body);
    std::u16string names = propstest::Names({u"a.mdl"});
    Props* props = PropsImport(RECT, uint32_t(bytes.size()), bytes.data(), names.c_str(), 0);
    ASSERT_NE(props, nullptr) << "stored pairs beyond the props are skipped, not fatal";
    EXPECT_EQ(PropsFindByKey(props, 7), PROPS_NO_KEY);
    EXPECT_EQ(PropsFindByKey(props, 8), 0u);
    EXPECT_EQ(props->propArray[0]->textureName, u"a.mdl");
    PropsDestroy(props);
}

TEST(PropsChunk, DamagedBodiesFailTheImport) {
    FakeModels fake;
    propstest::Body good;
    good.records.resize(2);
    good.records[1].outline = {1, 2, 3, 4};
    good.keys = {{1, 0}};
    Bytes base = propstest::Expanded(good);
    std::u16string names = propstest::Names({u"a.mdl"});
    // The unchanged body must import first; otherwise the cases below could fail for a reason
    // other than their damage.
    Props* sound = PropsImport(RECT, uint32_t(base.size()), base.data(), names.c_str(), 0);
    ASSERT_NE(sound, nullptr);
    PropsDestroy(sound);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    auto cut = [&](size_t keep) { return Bytes(base.begin(), base.begin() + keep); };
    auto patched = [&](size_t at, uint8_t value) {
        Bytes b = base;
        b[at] = value;
        return b;
    };
    cases.push_back({"header cut", cut(4)});
    cases.push_back({"wrong magic", patched(0, 0x93)});
    cases.push_back({"version 16", patched(4, 16)});
    // Keeps 20 of the first record's 48 bytes. The next case keeps both records and one of the two
    // outline points.
    cases.push_back({"first record cut", cut(5 + 5 + 2 + 20)});
    cases.push_back({"outline cut", cut(5 + 5 + 2 + 48 + 48 + 8)});
    cases.push_back({"wrong first tag", patched(5, 1)});
    cases.push_back({"end missing", cut(base.size() - 5)});
    {
        propstest::Body body = good;
        body.records[0].name = 1; // one name only
        cases.push_back({"name index outside the list", propstest::Expanded(body)});
    }
    {
        propstest::Body body = good;
        body.textures = true;
        Bytes b = propstest::Expanded(body);
        // Counting back from the end: the end chunk of 5, the content of 3 with no pairs, and the
        // tag and length of 5, which are then stepped over again to reach the content.
        b[b.size() - 5 - 3 - 5 + 5] = 1; // tag 6's first byte
        cases.push_back({"textures not opened by 0", b});
    }
    {
        Bytes b = base;
        size_t tag1 = 5 + 5 + 2 + 48 + 48 + 16;
        // Makes sure the sum really lands on the collision tag before the bytes after it are
        // changed.
        ASSERT_EQ(b[tag1], 1);
        // The count sits behind the tag and the length. Times 24 bytes it wraps to 0 in 32 bits,
        // so only a check that divides refuses it.
        StoreU32(b.data() + tag1 + 5, 0x40000000); // collision count past the chunk
        cases.push_back({"collision count", b});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(PropsImport(RECT, uint32_t(c.bytes.size()), c.bytes.data(), names.c_str(), 1),
                  nullptr)
            << c.what;
    }
    EXPECT_EQ(PropsImport(RECT, 0, base.data(), names.c_str(), 0), nullptr) << "empty body";
    const float huge[4] = {0, 0, 1e9f, 1e9f};
    EXPECT_EQ(PropsImport(huge, uint32_t(base.size()), base.data(), names.c_str(), 0), nullptr)
        << "a rectangle no cell grid can cover";
}

TEST(PropsChunk, DamagedStoredBodiesFailTheExpansion) {
    FakeModels fake;
    const Bytes base = mapgen::PropsBody(OneProp());
    std::u16string names = propstest::Names({u"rock.mdl"});
    // The sums follow the stored layout: header 5, tag 1 with no length, count 2, record 20,
    // outline 8. Byte 5 is therefore the props tag and byte 8 the start of the first name index.
    // Dropping one byte removes the whole end chunk, which is a bare tag.
    struct Case {
        const char* what;
        size_t keep; // bytes kept, or all
        size_t at;   // byte patched, or none
        uint8_t value;
    } cases[] = {
        {"header cut", 3, 0, 0},
        {"record cut", 5 + 1 + 2 + 10, 0, 0},
        {"outline cut", 5 + 1 + 2 + 20 + 6, 0, 0},
        {"keys missing", 5 + 1 + 2 + 20 + 8, 0, 0},
        {"wrong tag", 0, 5, 3},
        {"name outside the list", 0, 5 + 1 + 2, 4},
        {"end missing", base.size() - 1, 0, 0},
    };
    // A keep or at of 0 means that the change is not made, so this table cannot patch byte 0.
    for (const Case& c : cases) {
        Bytes b(base.begin(), base.begin() + (c.keep ? c.keep : base.size()));
        if (c.at)
            b[c.at] = c.value;
        TArray<uint8_t> out;
        EXPECT_FALSE(PropsBloat(uint32_t(b.size()), b.data(), names.c_str(), nullptr, &out))
            << c.what;
    }
}

} // namespace

namespace {

// Bodies with random bytes changed, cut or repeated are refused or read, never crash.
TEST(PropsChunk, MutatedBodiesAreReadSafely) {
    FakeModels fake;
    // Model points give the collision build something to work on, so changed bodies reach more of
    // it than a model without points would.
    fake.collision[u"rock.mdl"].points = {propstest::ModelPoint(1, 2, 3, 1, 0, 1, 1),
                                          propstest::ModelPoint(5, 2, 3, 1, PROP_POINT_END)};
    mapgen::PropsDesc desc = OneProp();
    desc.props.push_back(desc.props[0]);
    desc.textures = true;
    desc.texturePairs = {{1, 0}};
    const Bytes stored = mapgen::PropsBody(desc);
    const Bytes expanded = Bloat(desc);
    std::u16string names = propstest::Names(desc.names);
    // The fixed seed makes every run use the same bodies, so a failing round can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
        // Odd rounds damage the stored body for the expansion, even rounds the expanded one for
        // the import, 1500 of each.
        Bytes b = round % 2 ? stored : expanded;
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c)
            b[random() % b.size()] = uint8_t(random());
        // About one round in four is also shortened. The added 1 keeps at least one byte, so the
        // empty body is not tried here.
        if (random() % 4 == 0)
            b.resize(random() % b.size() + 1);
        TArray<uint8_t> out;
        // Neither result is checked, as a changed body may still be valid. A layer that was
        // imported is destroyed, which also runs the cleanup on odd contents.
        if (round % 2)
            PropsBloat(uint32_t(b.size()), b.data(), names.c_str(), nullptr, &out);
        else if (Props* props = PropsImport(RECT, uint32_t(b.size()), b.data(), names.c_str(), 1))
            PropsDestroy(props);
    }
}

} // namespace
