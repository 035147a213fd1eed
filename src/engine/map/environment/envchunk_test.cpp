/*
 * Builds Environment chunk bodies in memory and checks what the reader, the weight and blend
 * functions and the environment layer make of them. Body writes one complete body through Writer,
 * and Options changes single points of it, so the expected numbers in the tests trace back to the
 * literals in Body. The weight and blend tests skip the bytes and fill EnvRecord by hand. The
 * layer tests import the same body through EnvImport, move a camera and look at the resulting
 * light and view distance. The last test compares colour rounding with the standard library over
 * many values.
 */
#include "engine/map/environment/envchunk.h"

#include "engine/map/environment/envapi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian fields, written one by one as the body lists them.
struct Writer {
    Bytes b;
    // Keeps the low byte only, which lets U16 pass its shifted value on. Returning the writer
    // allows a whole row to be chained in one statement.
    Writer& U8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Writer& U16(uint32_t v) { return U8(v & 0xFF).U8(v >> 8); }
    Writer& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Writer& F32(float f) {
        // Copies the bit pattern, so the reader gets back exactly the same float.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Writer& Selector(std::initializer_list<uint16_t> rows) {
        for (uint16_t r : rows)
            U16(r);
        return *this;
    }
};

// The defaults give a body that reads without error. Water type 4, light row 2, tag environment 2
// or a dropped end byte each break one rule.
struct Options {
    bool longSky = true;
    uint8_t waterType = 2;
    uint16_t globalLightRow = 0;
    uint16_t tagEnv = 1;
    bool polygons = true;
    bool end = true;
};

// Two cloud rows, two light rows, one row in every other table; a global environment, two
// placed ones (the second overriding clouds and light), two tags and two polygon rows.
Bytes Body(const Options& o = {}) {
    Writer w;
    // The low half is version 16 in both cases; the 1 in the high half of 0x10010 announces
    // 16-byte sky rows.
    w.U32(0x92991030).U32(o.longSky ? 0x10010 : 16);
    w.U8(0).U16(2); // clouds
    w.U8(128).U8(64).U32(3000).U8(128).U8(32).U16(0);
    // Row 1, named only by the second placed environment. Its opacity byte of 255 decodes to 255 /
    // 256.
    w.U8(255).U8(0).U32(6000).U8(0).U8(0).U16(0xFFFF);
    w.U8(1).U16(1).U8(64).U8(255).U8(0).U8(1).U8(2).U8(3);                    // bloom
    w.U8(2).U16(1).U8(10).U8(20).U8(30).U32(1000).U32(9000).U32(-50).U32(-5); // haze
    w.U8(3).U16(2);                                                           // light
    w.U8(200).U8(200).U8(255).U8(128).U8(128).U8(255).U8(255).U8(192);
    // The fourth byte is the ambient strength: 32 / 256 = 0.125, against 0.5 in row 0. The layer
    // tests tell the two environments apart by this number.
    w.U8(10).U8(10).U8(10).U8(32).U8(20).U8(20).U8(20).U8(16);
    w.U8(4).U16(1).U16(1); // auxiliary texture
    w.U8(5).U16(1);        // sky
    // These are the 15 bytes common to both row lengths; the long form only appends one byte.
    w.U8(128).U16(2).U16(0xFFFF).U16(0xFFFF).U16(1).U8(64).U16(49152).U16(16384).U8(32);
    if (o.longSky)
        w.U8(64);
    // The flags byte 0xFF has more bits than the reader keeps, and the three 9s fill bytes it does
    // not decode.
    w.U8(6).U16(1).U8(o.waterType).U8(0xFF).U8(9).U8(9).U8(9).F32(-25.5f); // water
    for (int i = 0; i < 9; ++i)
        w.F32(float(i) + 0.5f);
    w.U8(1).U8(2).U8(3).U8(4).U8(5).U8(6).U8(7).U8(8).U16(0).U16(0xFFFF);
    w.U8(7).U16(1).U8(64).U8(128).U8(128).U8(10); // wind
    // The selector is followed by the light angle, where 64 of 256 is a quarter turn.
    w.U8(8).Selector({0, 0, 0, o.globalLightRow, 0, 0, 0, 0}).U8(64);
    w.U8(9).U16(2);
    // The position is 500, -700 and the radii are 100 and 400. The negative value wraps to its
    // two's complement bits, which the reader loads as signed.
    w.Selector({0, 0, 0, 0, 0, 0, 0, 0}).U32(500).U32(-700).U32(100).U32(400);
    // Row 1 for clouds and light sets the bits 0x1 and 0x8. Position and radii can be zero because
    // the polygon rows supply a centre and an outer radius.
    w.Selector({1, 0, 0, 1, 0, 0, 0, 0}).U32(0).U32(0).U32(0).U32(0);
    // Tag 7 is bound to the global environment. Tag 8 goes to o.tagEnv and carries the template
    // bit.
    w.U8(11).U16(2).U16(7).U16(0xFFFF).U8(0).U16(8).U16(o.tagEnv).U8(1);
    if (o.polygons) {
        w.U8(12).U16(2);
        // Each row holds two corners of the same environment; together they form a square with
        // sides of 100.
        w.U8(2).U16(1).F32(0).F32(0).F32(100).F32(0);
        w.U8(2).U16(1).F32(100).F32(100).F32(0).F32(100);
    }
    if (o.end)
        w.U8(255);
    return w.b;
}

} // namespace

// Values that come from bytes over 256 are exact in a float and are compared with EXPECT_EQ. The
// angles contain pi and are rounded, hence EXPECT_FLOAT_EQ.
TEST(EnvChunk, ABodyReadsIntoTheGlobalAndPlacedEnvironments) {
    const Bytes body = Body();
    EnvChunkData env;
    ASSERT_TRUE(EnvChunkRead(body.data(), uint32_t(body.size()), &env));
    const EnvRecord& g = env.global;
    EXPECT_EQ(g.flags, ENV_ALL_PARTS);
    EXPECT_FLOAT_EQ(g.lightAngle, 6.2831853f / 4);
    EXPECT_EQ(g.cloudOpacity, 0.5f);
    EXPECT_EQ(g.cloudFade, 0.25f);
    EXPECT_EQ(g.cloudHeight, 3000.0f);
    EXPECT_EQ(g.cloudTiling, 8.5f) << "1 + 128 x 15 / 256";
    EXPECT_EQ(g.cloudSpeed, 0.125f);
    EXPECT_EQ(g.cloudTexture, 0);
    EXPECT_EQ(g.bloomPairB, 255.0f / 256);
    EXPECT_EQ(g.bloomTint[2], 3);
    EXPECT_EQ(g.hazeColor[0], 10);
    EXPECT_EQ(g.hazeFar, 9000.0f);
    EXPECT_EQ(g.haze2Near, -50.0f) << "signed";
    EXPECT_EQ(g.ambient, 0.5f);
    EXPECT_EQ(g.diffuse, 0.75f);
    EXPECT_EQ(g.auxTexture, 1);
    EXPECT_EQ(g.domeScale, 0.5f);
    EXPECT_EQ(g.rampTexture, 2);
    EXPECT_EQ(g.cloudTexture1, ENV_NO_NAME);
    EXPECT_EQ(g.sunTexture, 1);
    EXPECT_EQ(g.hazeRange, 0.25f);
    EXPECT_EQ(g.scrollSpeed1, 0.5f);
    EXPECT_EQ(g.scrollSpeed2, -0.5f);
    EXPECT_EQ(g.sunSize, 0.125f);
    EXPECT_EQ(g.hazeOffset, 0.25f) << "the 16-byte row's last byte";
    EXPECT_EQ(g.waterType, 2u);
    EXPECT_EQ(g.waterFlags, 7u) << "bits past the third are ignored";
    EXPECT_EQ(g.waterLevel, -25.5f);
    EXPECT_EQ(g.waterParams[8], 8.5f);
    EXPECT_EQ(g.waterColor2[3], 8);
    EXPECT_EQ(g.waterTexture2, ENV_NO_NAME);
    EXPECT_FLOAT_EQ(g.windAzimuth, 6.2831853f / 4);
    EXPECT_FLOAT_EQ(g.windElevation, -3.1415927f) << "past pi / 2 it turns negative";
    EXPECT_EQ(g.windGust, 0.5f);
    EXPECT_EQ(g.windStrength, 39.0625f);

    ASSERT_EQ(env.placed.Count(), 2u);
    const EnvRecord& a = *env.placed[0];
    EXPECT_EQ(a.flags, 0u) << "an all-zero selector overrides nothing";
    EXPECT_EQ(a.x, 500.0f);
    EXPECT_EQ(a.y, -700.0f);
    EXPECT_EQ(a.innerSq, 10000.0f);
    EXPECT_EQ(a.outerSq, 160000.0f);
    EXPECT_EQ(a.index, 0);
    const EnvRecord& b = *env.placed[1];
    EXPECT_EQ(b.flags, 0x1u | 0x8u);
    EXPECT_EQ(b.cloudOpacity, 255.0f / 256);
    EXPECT_EQ(b.cloudTexture, ENV_NO_NAME);
    EXPECT_EQ(b.ambient, 0.125f);
    EXPECT_EQ(b.lightAngle, g.lightAngle) << "the rest is the global environment's";
    ASSERT_EQ(b.polygon.Count(), 8u) << "both polygon rows' corners";
    EXPECT_EQ(b.x, 50.0f);
    EXPECT_EQ(b.y, 50.0f);
    // From the centre 50, 50 each corner is 50 away on both axes: 2500 + 2500. The outer radius of
    // 0 in the row has been replaced.
    EXPECT_EQ(b.outerSq, 5000.0f);

    ASSERT_EQ(env.tags.Count(), 2u);
    EXPECT_EQ(env.tags[0].id, 7);
    EXPECT_EQ(env.tags[0].environment, -1) << "0xFFFF binds the global environment";
    EXPECT_EQ(env.tags[1].environment, 1);
    EXPECT_TRUE(env.tags[1].templateOnly);
}

// With both options off, the byte after the tags is the end tag, which the polygon step must leave
// unread.
TEST(EnvChunk, ShortSkyRowsAndAMissingPolygonSectionAreComplete) {
    Options o;
    o.longSky = false;
    o.polygons = false;
    const Bytes body = Body(o);
    EnvChunkData env;
    ASSERT_TRUE(EnvChunkRead(body.data(), uint32_t(body.size()), &env));
    EXPECT_EQ(env.global.hazeOffset, 0.0f);
    EXPECT_EQ(env.global.sunSize, 0.125f);
    EXPECT_EQ(env.placed[1]->polygon.Count(), 0u);
}

TEST(EnvChunk, BrokenBodiesAreRefusedWhole) {
    auto with = [](auto change) {
        Options o;
        change(o);
        return Body(o);
    };
    // Head and tag order are not covered by Options, so these four bodies are patched at fixed
    // offsets: magic at 0, version word at 4, first section tag at 8.
    Bytes magic = Body();
    magic[0] ^= 1;
    Bytes version = Body();
    version[4] = 17;
    Bytes order = Body();
    order[8] = 1; // the clouds' tag
    Bytes shortSky = Body();
    // Clears the high half of the version word. The reader then stops one byte early in the sky
    // row and meets that row's last byte, 64, where the water tag 6 belongs.
    shortSky[6] = 0; // 15-byte rows over a body written with 16
    struct Case {
        const char* what;
        Bytes body;
    } cases[] = {
        {"another magic", magic},
        {"version 17", version},
        {"a section out of order", order},
        {"sky rows of the other length", shortSky},
        {"a water type past 3", with([](Options& o) { o.waterType = 4; })},
        {"a selector row past its table", with([](Options& o) { o.globalLightRow = 2; })},
        {"a tag bound past the placed environments", with([](Options& o) { o.tagEnv = 2; })},
        {"no end byte", with([](Options& o) { o.end = false; })},
    };
    for (const Case& c : cases) {
        EnvChunkData env;
        EXPECT_FALSE(EnvChunkRead(c.body.data(), uint32_t(c.body.size()), &env)) << c.what;
        // The tag and end byte cases fail after both placed records were created, so for them this
        // also checks that the records are removed again.
        EXPECT_EQ(env.placed.Count(), 0u) << c.what << ": nothing half-read is kept";
    }
    const Bytes body = Body();
    // 0 and 7 are shorter than the head. The cloud rows occupy bytes 11 to 30, so a cut at 30
    // leaves them one byte short. The last cut takes away only the end tag.
    for (uint32_t cut : {0u, 7u, 30u, uint32_t(body.size()) - 1}) {
        EnvChunkData env;
        EXPECT_FALSE(EnvChunkRead(body.data(), cut, &env)) << "cut at " << cut;
    }
}

TEST(EnvWeight, CirclesFadeLinearlyInTheSquaredDistanceAndPolygonsByTheirEdges) {
    EnvRecord circle;
    circle.x = 100;
    circle.y = 0;
    circle.innerSq = 100 * 100;
    circle.outerSq = 200 * 200;
    EnvRecord rim = circle;
    rim.outerSq = rim.innerSq; // no fade ring
    EnvRecord square;
    for (float v : {0.f, 0.f, 100.f, 0.f, 100.f, 100.f, 0.f, 100.f})
        square.polygon.Add(v);
    // For a polygon innerSq is the square of the fade width measured inwards from the edges, here
    // 20.
    square.innerSq = 20 * 20;
    EnvRecord hard = square;
    hard.innerSq = 0;
    struct Case {
        const EnvRecord* env;
        float x, y;
        bool part;
        float weight;
        const char* what;
    } cases[] = {
        {&circle, 150, 0, true, 1, "inside the inner circle"},
        {&circle, 250, 0, true, (40000.f - 22500) / 30000,
         "in the ring: (outer - d) / (outer - inner)"},
        {&circle, 300, 0, true, 0, "on the outer circle"},
        {&circle, 301, 0, false, 0, "beyond"},
        {&rim, 150, 0, true, 1, "equal radii: full inside"},
        {&rim, 200, 0, false, 0, "equal radii: no part on the rim"},
        {&square, 50, 50, true, 1, "deep inside the polygon"},
        {&square, 10, 50, true, 0.25f, "10 from an edge of fade width 20"},
        {&square, 150, 50, false, 0, "outside the polygon"},
        {&hard, 1, 50, true, 1, "no fade width: full at once"},
    };
    for (const Case& c : cases) {
        const float point[2] = {c.x, c.y};
        // The starting value is no valid weight, so a call that returns true without writing it
        // fails the comparison.
        float weight = -1;
        ASSERT_EQ(EnvWeight(*c.env, point, &weight), c.part) << c.what;
        if (c.part) {
            EXPECT_NEAR(weight, c.weight, 1e-5f) << c.what;
        }
    }
}

TEST(EnvBlend, PartsMixByWeightOverTheGlobalAndWholePartsComeFromTheStrongest) {
    EnvRecord global;
    for (uint8_t& c : global.ambientColor)
        c = 100;
    global.ambient = 0.5f;
    global.hazeNear = 1000;
    global.cloudHeight = 1600;
    global.waterTexture1 = 3;
    EnvRecord a;
    a = global;
    a.index = 0;
    a.flags = 0x8; // light
    for (uint8_t& c : a.ambientColor)
        c = 200;
    a.ambient = 0.9f;
    // The value is far from the global 1000, so any share of it leaking into the blend would show.
    a.hazeNear = 99999; // not overridden: the global haze counts
    EnvRecord b = global;
    b.index = 1;
    b.flags = 0x8 | 0x1 | 0x80; // light, clouds, water
    for (uint8_t& c : b.ambientColor)
        c = 51;
    b.cloudHeight = 4000;
    b.waterLevel = -30;
    b.waterTexture1 = ENV_NO_NAME;

    EnvBlendResult out;
    const EnvRecord* one[1] = {&a};
    const float half[1] = {0.5f};
    // The single weight of 0.5 leaves the other half to the global environment: 0.5 x 0.9 + 0.5 x
    // 0.5 = 0.7 for the ambient strength.
    EnvBlend(global, one, half, 1, &out);
    EXPECT_EQ(out.current.ambientColor[0], 150) << "half of 200 topped up with half of 100";
    EXPECT_FLOAT_EQ(out.current.ambient, 0.7f);
    EXPECT_EQ(out.current.hazeNear, 1000.0f);
    ASSERT_EQ(out.clouds.Count(), 1u) << "the environment without clouds and the top-up share -1";
    EXPECT_EQ(out.clouds[0].index, -1);
    EXPECT_FLOAT_EQ(out.clouds[0].weight, 1.0f);

    const EnvRecord* two[2] = {&a, &b};
    const float full[2] = {1, 1};
    // The weights add up to 2, so each environment counts half and nothing is left for the global
    // one.
    EnvBlend(global, two, full, 2, &out);
    EXPECT_EQ(out.current.ambientColor[0], 126) << "(200 + 51) / 2 = 125.5 rounds up";
    ASSERT_EQ(out.clouds.Count(), 2u);
    EXPECT_FLOAT_EQ(out.clouds[0].weight, 0.5f) << "weights divided by the total of 2";
    EXPECT_EQ(out.clouds[1].index, 1);
    // A mix of 1600 and 4000 would be 2800. The two cloud shares are equal at 0.5, and the values
    // of b are expected.
    EXPECT_EQ(out.current.cloudHeight, 4000.0f) << "clouds whole from the strongest";
    EXPECT_EQ(out.current.waterLevel, -30.0f);
    EXPECT_EQ(out.current.waterTexture1, 3) << "a missing water texture falls back to the global";

    // 255.4 is accepted and becomes 255, while 255.5 in the middle channel must end the process.
    // EXPECT_DEATH runs that call in a child process, so the test itself goes on.
    const float over[3] = {255.4f, 0, 0.6f}, bad[3] = {0, 255.5f, 0};
    uint8_t bytes[3];
    EnvColorFromFloats(bytes, over);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_DEATH(EnvColorFromFloats(bytes, bad), "color.g < 255.5");
}

// The names the body's name numbers (0 to 3) select.
const char16_t* const CHUNK_TEST_NAMES = u"cloud\0aux\0ramp\0water\0\0";

TEST(EnvLayer, TheCurrentEnvironmentFollowsTheCameraThroughThePlacedOnes) {
    const float rect[4] = {-5000, -5000, 5000, 5000};
    Environment* builtIn = EnvCreate(rect);
    uint8_t haze[3];
    EnvGetHazeColor(builtIn, haze);
    EXPECT_EQ(haze[2], 96) << "the built-in haze's red";
    EXPECT_EQ(EnvGetVisibleDistance(builtIn), 15000.0f);
    EXPECT_EQ(EnvGetWaterFlags(builtIn), 7u);
    EnvDestroy(builtIn);

    // With the default of 1 the template mark would land on the second placed environment, whose
    // light the first case below needs.
    Options o;
    o.tagEnv = 0; // the tag marks the first placed environment as a template
    const Bytes body = Body(o);
    Environment* env =
        EnvImport(rect, uint32_t(body.size()), body.data(), CHUNK_TEST_NAMES, nullptr, nullptr);
    ASSERT_NE(env, nullptr);
    const float down[3] = {0, 0, 1};
    struct Case {
        float x, y;
        float ambient;
        const char* what;
    } cases[] = {
        {50, 50, 0.125f, "inside the polygon: its light row"},
        {3000, 3000, 0.5f, "far from both: the global light"},
        {500, -700, 0.5f, "inside the template: it takes no part"},
    };
    for (const Case& c : cases) {
        const float camera[3] = {c.x, c.y, -100};
        EnvUpdate(env, nullptr, 0.02f, camera, down);
        EnvLight light;
        EnvGetCurrentLight(env, &light);
        EXPECT_EQ(light.ambient, c.ambient) << c.what;
    }
    EnvDestroy(env);
    Bytes broken = body;
    // Removes the end tag, which is enough for the import to return null.
    broken.pop_back();
    EXPECT_EQ(
        EnvImport(rect, uint32_t(broken.size()), broken.data(), CHUNK_TEST_NAMES, nullptr, nullptr),
        nullptr);
    // The sky row uses name number 2 for its ramp texture, while this list has only numbers 0 and
    // 1.
    EXPECT_EQ(EnvImport(rect, uint32_t(body.size()), body.data(), u"a\0b\0\0", nullptr, nullptr),
              nullptr)
        << "name number 2 past a list of two names";
}

TEST(EnvLayer, FadesCopyTheLookAndTheDetailFactorWidensTheView) {
    const float rect[4] = {-5000, -5000, 5000, 5000};
    const Bytes body = Body(); // tag 7: the global environment; tag 8: the second placed one
    Environment* env =
        EnvImport(rect, uint32_t(body.size()), body.data(), CHUNK_TEST_NAMES, nullptr, nullptr);
    ASSERT_NE(env, nullptr);
    // This point lies outside the polygon and the circle, so a change in the light can only come
    // from the fades.
    const float far[3] = {3000, 3000, -100}, down[3] = {0, 0, 1};
    EnvLight light;
    EnvFade(env, 7, 55, 1.0f); // a missing "to" tag changes nothing
    EnvUpdate(env, nullptr, 0.02f, far, down);
    EnvGetCurrentLight(env, &light);
    EXPECT_EQ(light.ambient, 0.5f);
    // Tag 8 leads to the second placed environment. It is a template in this body, yet it can
    // still lend its look.
    EnvFade(env, 99, 8, 1.0f); // no "from" tag: the global environment takes the look
    EnvUpdate(env, nullptr, 0.02f, far, down);
    EnvGetCurrentLight(env, &light);
    EXPECT_EQ(light.ambient, 0.125f) << "the second placed one's light row";
    EnvSetDetailFactor(1.55f);
    EnvUpdate(env, nullptr, 0.02f, far, down);
    EXPECT_FLOAT_EQ(EnvGetVisibleDistance(env), 2.05f * 9000) << "(1.55 + 0.5) x hazeFar";
    // The expected distance is 0.1 x 9000 = 900, so the 0.5 seen in the case above is not added
    // here.
    EnvSetDetailFactor(0);
    EnvUpdate(env, nullptr, 0.02f, far, down);
    EXPECT_FLOAT_EQ(EnvGetVisibleDistance(env), 0.1f * 9000) << "the factor is at least 0.1";
    // The setter takes no environment, so the factor outlasts this one; setting it to 1 keeps the
    // 0 from reaching later tests.
    EnvSetDetailFactor(1);
    EnvDestroy(env);
}

TEST(EnvBlend, ColoursRoundToTheNearestByteWithHalvesUp) {
    // 0.49999997 is the float just below one half. Adding 0.5 and truncating would round the sum
    // up to 1, but the right byte is 0.
    std::vector<float> values = {0, -0.3f, 0.49999997f, 254.99998f, 255.49998f};
    for (int k = 0; k < 256; ++k) {
        const float half = float(k) + 0.5f;
        // For each byte these are the value itself, the half above it and the closest floats
        // around both, where rounding can go wrong.
        values.insert(values.end(), {float(k), half, std::nextafter(half, 0.0f),
                                     std::nextafter(half, 256.0f), std::nextafter(float(k), 0.0f)});
    }
    // A fixed start gives the same values in every run. The top 24 bits fit a float exactly and
    // yield a fraction below 1, so the results stay under 255.5.
    uint32_t state = 5;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        values.push_back(255.49f * float(state >> 8) / float(1u << 24));
    }
    for (float v : values) {
        // The loop above also produces 255.5 and its upper neighbour, which EnvColorFromFloats
        // does not accept.
        if (!(v < 255.5f))
            continue;
        const float color[3] = {v, v, v};
        uint8_t out[3];
        EnvColorFromFloats(out, color);
        // lround takes halves away from zero, which means upwards once fmax has raised negative
        // values to 0; -0.3 therefore expects 0.
        EXPECT_EQ(out[0], uint8_t(std::lround(std::fmax(v, 0.0f)))) << "for " << v;
    }
}
