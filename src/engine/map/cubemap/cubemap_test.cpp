/*
 * Tests cube-map import, the nearest-sample lookup, the character sample and the fallbacks on
 * bodies built in memory. DdsCube makes a small valid image, Body wraps samples in the tagged
 * layout, and Import starts the image converters before calling the importer. The lookups are
 * judged mostly by comparing handles, since the textures' contents are not read back. Damaged
 * bodies are derived from a good one, so each case breaks a single rule.
 */
#include "engine/map/cubemap/cubeapi.h"

#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/logtest.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgfmt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A 4 x 4 one-level cube: a 2-D file with the cube flags and five more faces.
Bytes DdsCube() {
    // DXT1 packs a 4 x 4 block into 8 bytes, so this is one whole face.
    uint8_t pixels[8] = {};
    const uint8_t* levels[1] = {pixels};
    TArray<uint8_t> file;
    EXPECT_EQ(ImgDdsWrite(levels, nullptr, GR_FORMAT_DXT1, {4, 4}, 1, &file), 1u);
    Bytes cube(file.begin(), file.end());
    // Offset 112 is the second capabilities field of a DDS file: 0x200 marks a cube map, and the
    // six bits of 0xFC00 say that all six faces are present.
    StoreU32(cube.data() + 112, 0x200 | 0xFC00);
    for (int face = 1; face < 6; ++face)
        cube.insert(cube.end(), pixels, pixels + 8);
    return cube;
}

struct SampleSpec {
    float x, y, z;
    uint32_t flags;
    Bytes image;
};

// Writes an 8-byte head, a one-byte tag, a two-byte count with the low byte first, then for each
// sample a 20-byte head and its image. Passing endTag false leaves out the closing tag.
Bytes Body(const std::vector<SampleSpec>& samples, bool endTag = true) {
    Bytes body(8);
    StoreU32(body.data(), CUBEMAP_MAGIC);
    StoreU32(body.data() + 4, CUBEMAP_VERSION);
    body.push_back(CUBEMAP_TAG_SAMPLES);
    body.push_back(uint8_t(samples.size()));
    body.push_back(uint8_t(samples.size() >> 8));
    for (const SampleSpec& s : samples) {
        size_t at = body.size();
        body.resize(at + 20);
        StoreU32(&body[at], uint32_t(s.image.size()));
        StoreF32(&body[at + 4], s.x);
        StoreF32(&body[at + 8], s.y);
        StoreF32(&body[at + 12], s.z);
        StoreU32(&body[at + 16], s.flags);
        body.insert(body.end(), s.image.begin(), s.image.end());
    }
    if (endTag)
        body.push_back(CUBEMAP_TAG_END);
    return body;
}

CubeMap* Import(const Bytes& body) {
    ImgStartup(); // textures convert through the image converters
    return CubeMapImport(uint32_t(body.size()), body.data(), u"");
}

} // namespace

TEST(CubeMap, ImportsSamplesAndFindsTheNearestEarliestFirst) {
    Bytes cube = DdsCube();
    Bytes body = Body({{0, 0, 0, 0, cube}, {10, 0, 0, 1, cube}, {-10, 0, 0, 0, cube}});
    CubeMap* cubeMap = Import(body);
    ASSERT_TRUE(cubeMap);
    ASSERT_EQ(CubeMapGetSampleCount(cubeMap), 3u);
    // Squared distances to the three samples are 1, 81 and 121, so sample 0 wins.
    const float nearFirst[3] = {1, 0, 0};
    // Both are at squared distance 25, and the earlier one must be returned.
    const float tie[3] = {5, 0, 0}; // samples 0 and 1 equally near
    // Squared distances are 83, 363 and 3, so sample 2 wins.
    const float nearThird[3] = {-9, 1, 1};
    HandleRec* first = CubeMapFindNearest(cubeMap, nearFirst);
    ASSERT_TRUE(first);
    EXPECT_EQ(CubeMapFindNearest(cubeMap, tie), first);
    HandleRec* third = CubeMapFindNearest(cubeMap, nearThird);
    EXPECT_NE(third, first);
    // Sample 1 does carry the flag, which shows that the search does not go on past sample 0.
    EXPECT_EQ(CubeMapGetCharacterSample(cubeMap, 1), nullptr) << "sample 0 is not marked";
    CubeMapDestroy(cubeMap);
}

TEST(CubeMap, TheCharacterSampleIsSampleZeroWhenMarkedAndAsked) {
    Bytes cube = DdsCube();
    CubeMap* cubeMap = Import(Body({{0, 0, 0, CUBEMAP_FLAG_CHARACTER, cube}}));
    ASSERT_TRUE(cubeMap);
    // Any kind but 1 gets null, although the sample is marked.
    for (uint32_t kind : {0u, 2u})
        EXPECT_EQ(CubeMapGetCharacterSample(cubeMap, kind), nullptr) << kind;
    HandleRec* own = CubeMapGetCharacterSample(cubeMap, 1);
    ASSERT_TRUE(own);
    const float origin[3] = {0, 0, 0};
    EXPECT_NE(own, CubeMapFindNearest(cubeMap, origin)) << "the caller gets its own handle";
    // The test owns this duplicate and must close it; CubeMapDestroy closes only the layer's own
    // handle.
    HandleClose(own);
    CubeMapDestroy(cubeMap);
    EXPECT_EQ(CubeMapGetCharacterSample(nullptr, 1), nullptr);
}

TEST(CubeMap, WithoutSamplesEveryCallerGetsTheSameGreyFallback) {
    CubeMap* cubeMap = Import(Body({}));
    ASSERT_TRUE(cubeMap);
    // Two points far apart, to show that position plays no part in the fallback.
    const float a[3] = {0, 0, 0}, b[3] = {1e6f, 5, -5};
    HandleRec* fallback = CubeMapFindNearest(cubeMap, a);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(CubeMapFindNearest(cubeMap, b), fallback);
    CubeMapDestroy(cubeMap);
}

TEST(CubeMap, AnUndecodableImageBecomesWhiteAndDamagedBodiesFail) {
    // Opened before the import so that the queue receives its message.
    LogQueue* log = LogQueueOpen(0);
    CubeMap* cubeMap = Import(Body({{0, 0, 0, 0, Bytes{1, 2, 3}}}));
    ASSERT_TRUE(cubeMap);
    // Exactly one message is expected, for the one bad image; the import itself still succeeds.
    EXPECT_EQ(LogTestDrain(log),
              std::vector<std::string>{"Failed to load cubeMap sample cube texture data."});
    const float origin[3] = {0, 0, 0};
    EXPECT_TRUE(CubeMapFindNearest(cubeMap, origin));
    CubeMapDestroy(cubeMap);

    Bytes good = Body({{0, 0, 0, 0, DdsCube()}});
    Bytes wrongVersion = good;
    // Offset 4 is the low byte of the version, which becomes 3 instead of 2.
    wrongVersion[4] = 3;
    Bytes wrongTag = good;
    // Offset 8 is the tag that must announce the samples.
    wrongTag[8] = 1;
    // The cuts follow the layout. Ten bytes leave one of the two count bytes; 25 leave 14 of the
    // 20 head bytes, since the head starts at 11. Dropping two bytes from the end removes the end
    // tag and the last image byte, so the stated size is one more than what is left.
    struct Case {
        const char* name;
        Bytes body;
    } cases[] = {
        {"short head", Bytes(good.begin(), good.begin() + 7)},
        {"version", wrongVersion},
        {"first tag", wrongTag},
        {"no count", Bytes(good.begin(), good.begin() + 10)},
        {"sample head cut", Bytes(good.begin(), good.begin() + 25)},
        {"image cut", Bytes(good.begin(), good.end() - 2)},
        {"no end tag", Body({{0, 0, 0, 0, DdsCube()}}, false)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Import(c.body), nullptr) << c.name;
    LogQueueClose(log);
}
