// The icon texture cache over a counting loader: holders, use order, trims that spare held
// records, conversion, and the class-wide cache's holders and preload.
#include "hv/ui/game/controls/gmctltexturecache.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "hv/ui/game/controls/gmctlskimage.h"

namespace gmctltexturecachetest {

// Fake textures: distinct non-null pointers, each load and close counted by file id.
struct Counts {
    std::map<uint32_t, int> loads, open;
    std::vector<uint32_t> conversions;
};
Counts s_counts;
std::map<HandleRec*, uint32_t> s_files;
char s_storage[4096];

const Controls::TextureCacheLoader COUNTING = {
    [](uint32_t fileId, const uint32_t* conversion) {
        ++s_counts.loads[fileId];
        ++s_counts.open[fileId];
        if (conversion)
            s_counts.conversions.push_back(conversion[0]);
        HandleRec* texture = reinterpret_cast<HandleRec*>(&s_storage[fileId % 4096]);
        s_files[texture] = fileId;
        return texture;
    },
    [](HandleRec* texture) { --s_counts.open[s_files[texture]]; },
    [](HandleRec* texture) { return texture; },
};

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_counts = {};
        s_files.clear();
    }
};

TEST_F(TextureCacheTest, HoldersShareOneTextureThatOutlivesThem) {
    Controls::TextureCache cache(&COUNTING);
    HandleRec* first = nullptr;
    cache.Acquire(7, &first);
    cache.Acquire(7, nullptr);
    EXPECT_EQ(s_counts.loads[7], 1) << "the second holder loaded again";
    EXPECT_EQ(cache.GetReferences(7), 2u);
    HandleRec* got = nullptr;
    cache.Get(7, &got);
    EXPECT_EQ(got, first);
    cache.Release(7);
    cache.Release(7);
    EXPECT_TRUE(cache.IsCached(7)) << "a released icon left the cache";
    EXPECT_EQ(s_counts.open[7], 1);
    EXPECT_DEATH(cache.Release(7), "m_referenceCount");
    EXPECT_DEATH(cache.Get(7, &got), "GetReferenceCount");
    EXPECT_DEATH(cache.Get(8, &got), "textureRecord");
}

// 150 records, 120 held: a trim to 100 deletes only unheld ones, oldest first, at most 50.
TEST_F(TextureCacheTest, TrimSparesHeldRecordsOldestFirst) {
    Controls::TextureCache cache(&COUNTING);
    for (uint32_t id = 1; id <= 150; ++id) {
        if (id % 5 == 0)
            cache.FindOrLoad(id); // every fifth unheld: 30 of them
        else
            cache.Acquire(id, nullptr);
    }
    EXPECT_EQ(cache.GetCount(), 150u);
    cache.Trim(100);
    EXPECT_EQ(cache.GetCount(), 120u) << "only the 30 unheld records may go";
    for (uint32_t id = 1; id <= 150; ++id)
        EXPECT_EQ(cache.IsCached(id), id % 5 != 0) << id;
    for (uint32_t id = 1; id <= 150; ++id)
        if (id % 5 != 0)
            cache.Release(id); // a cache dies with nothing held

    // Use order: a record touched last survives a trim that takes the older ones.
    Controls::TextureCache small(&COUNTING);
    for (uint32_t id = 201; id <= 204; ++id)
        small.FindOrLoad(id);
    small.Acquire(201, nullptr);
    small.Release(201); // now the most recently used
    small.Trim(2);
    EXPECT_TRUE(small.IsCached(201));
    EXPECT_FALSE(small.IsCached(202));
    EXPECT_FALSE(small.IsCached(203));
    EXPECT_TRUE(small.IsCached(204));
    EXPECT_EQ(s_counts.open[202], 0) << "a trimmed texture stayed open";
}

TEST_F(TextureCacheTest, ConversionAppliesToLoadsAfterIt) {
    Controls::TextureCache cache(&COUNTING);
    cache.FindOrLoad(1);
    cache.SetConversion(15, 64, 64);
    cache.FindOrLoad(2);
    EXPECT_EQ(s_counts.conversions, std::vector<uint32_t>{15});
}

TEST_F(TextureCacheTest, TheClassCacheLivesWhileHeldAndPreloads) {
    GmCtlSkillImageSetLoaderForTest(&COUNTING);
    EXPECT_EQ(GmCtlSkillImageGetCache(), nullptr);
    GmCtlSkillImageCacheAcquire(); // the game frame
    GmCtlSkillImageCacheAcquire(); // the skill image class
    Controls::TextureCache* cache = GmCtlSkillImageGetCache();
    ASSERT_NE(cache, nullptr);
    const uint32_t ids[3] = {11, 12, 11};
    GmCtlSkillImageCachePreload(3, ids);
    EXPECT_EQ(cache->GetCount(), 2u);
    EXPECT_EQ(cache->GetReferences(11), 0u) << "a preload holds the icon";
    EXPECT_DEATH(GmCtlSkillImageCachePreload(2, nullptr), "iconFileIdFirst");
    GmCtlSkillImageCacheRelease();
    EXPECT_EQ(GmCtlSkillImageGetCache(), cache) << "the cache died with a holder left";
    GmCtlSkillImageCacheRelease();
    EXPECT_EQ(GmCtlSkillImageGetCache(), nullptr);
    EXPECT_EQ(s_counts.open[11], 0) << "the cache's textures outlived it";
    EXPECT_DEATH(GmCtlSkillImageCacheRelease(), "s_iconTextureCacheReferenceCount");
    GmCtlSkillImageSetLoaderForTest(nullptr);
}

} // namespace gmctltexturecachetest
