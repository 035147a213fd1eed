// Mission manifests: the id lists as bytes written by hand, the cache in archive file 5 as
// bytes written by hand, its age rule, the download priorities and the versions message.
#include <gtest/gtest.h>

#include <cstring>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "hv/download/downloadapi.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/mission/cli/msclitest.h"

namespace {

using msclitest::Seen;

// Drives the manifest code through injected server messages and looks at the records sent back,
// the context's state and the raw bytes of the cache file. CacheFile builds those bytes without
// the code under test, so a change of the format shows up as a difference.
class MissionManifest : public msclitest::MissionLinkTest {
protected:
    // The cache file as its field list says: the header, then chunks {id, size, bytes}.
    static std::string CacheFile(uint64_t time, uint32_t missions, const uint8_t known[112],
                                 uint32_t versionOf7) {
        // The head is five bytes, four of signature and one of container type. The lambda below
        // writes numbers with the low byte first.
        std::string bytes = "ffto";
        bytes += char(4);
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes += char(v >> (8 * i));
        };
        // Chunk 0 is 12 bytes: the time as two halves, low half first, then the mission count.
        u32(0);
        u32(12);
        u32(uint32_t(time));
        u32(uint32_t(time >> 32));
        u32(missions);
        u32(1);
        u32(112);
        bytes.append(reinterpret_cast<const char*>(known), 112);
        u32(2);
        // One u32 for each of 877 missions makes 3508 bytes; all but mission 7 hold version 0.
        u32(3508);
        for (uint32_t m = 0; m < 877; ++m)
            u32(m == 7 ? versionOf7 : 0);
        return bytes;
    }
    // An absent file comes back as an empty string, which the read-only test relies on.
    std::string StoredCache() {
        HFile file = FileOpenId(MISSION_MANIFEST_FILE_ID, FILE_OPEN_READ, nullptr);
        if (!file)
            return "";
        uint32_t size = 0;
        const uint8_t* data = FileLock(file, &size);
        std::string out(reinterpret_cast<const char*>(data), size);
        FileUnlock(file, data);
        HandleClose(file);
        return out;
    }
    // A failed ASSERT here leaves this helper, not the test that called it.
    void PutCache(const std::string& bytes) {
        HFile file = FileOpenId(MISSION_MANIFEST_FILE_ID, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    MissionManifestState& State() { return Ctx().manifest; }
    // 414 with the pairs.
    void Versions(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
        // Slots are the message id, the number of pairs, then mission and version in turn, in the
        // order MissionCliOnManifestVersions reads them.
        std::vector<uintptr_t> slots = {MISSION_SRV_MANIFEST_VERSIONS, pairs.size()};
        for (const auto& [mission, version] : pairs) {
            slots.push_back(mission);
            slots.push_back(version);
        }
        ASSERT_TRUE(m_link->Inject(slots.data(), unsigned(slots.size())));
    }
    // Keeps the first word of a record, its message id. The tests count on Sent() giving just what
    // was sent since the call before.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const auto& record : Sent())
            ids.push_back(LoadU32(record.data()));
        return ids;
    }
};

TEST_F(MissionManifest, IdListsDecodeTheirSteps) {
    // Ids 10, 11, 300, 70000: count 4, first id 10, a step of 1, 254 with 289 - 255, 255
    // with 69700.
    const uint8_t golden[] = {4, 0, 10, 0, 0, 0, 0, 254, 34, 0, 255, 0x44, 0x10, 0x01, 0x00};
    // The cuts fall inside a step: 8 bytes end right after the 254 with no word behind it, 13
    // bytes leave two of the four bytes that follow the 255. Decoding then stops at the id before.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"the four ids", {golden, golden + sizeof(golden)}, {10, 11, 300, 70000}},
        {"empty", {}, {}},
        {"one byte", {4}, {}},
        {"a count of 0", {0, 0, 10, 0, 0, 0}, {}},
        {"cut in the first id", {4, 0, 10, 0}, {}},
        {"cut in a word step", {golden, golden + 8}, {10, 11}},
        {"cut in a dword step", {golden, golden + 13}, {10, 11, 300}},
    };
    for (const auto& c : cases) {
        // A fresh vector for each case, since the decoder appends.
        std::vector<uint32_t> ids;
        MissionManifestDecodeIds(c.bytes.data(), uint32_t(c.bytes.size()), &ids);
        EXPECT_EQ(ids, c.ids) << c.what;
    }
}

TEST_F(MissionManifest, TheCacheIsWrittenAsItsChunksAndReadBack) {
    uint8_t known[112] = {};
    // 7 / 8 is byte 0 and 7 % 8 is bit 7, hence 0x80.
    known[0] = 0x80; // mission 7
    // With no file the cache loads empty, so version 41 differs from the stored 0 and mission 7 is
    // queued. The handler saves before it asks, which is why a file exists already.
    Versions({{7, 41}});
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{MISSION_CLI_MANIFEST_REQUEST}))
        << "an empty cache knows nothing: 7 is asked for";
    // The cache was empty and is saved as such: time 0, no known set, no versions.
    const uint8_t none[112] = {};
    EXPECT_EQ(StoredCache(), CacheFile(0, 877, none, 0));
    // Sets the entry directly, as a finished manifest would through RememberManifest.
    MissionManifestCacheSet(&State().cache, 7, 41);
    MissionManifestCacheSave(&State().cache);
    EXPECT_EQ(StoredCache(), CacheFile(0, 877, known, 41));
    // Five bytes of head, then three chunks with 8 bytes of id and size before their contents:
    // 3661 in all.
    EXPECT_EQ(StoredCache().size(), 5u + 8 + 12 + 8 + 112 + 8 + 3508);

    // Read back by a fresh context (time 0 is older than a day: the known set goes, the
    // versions stay).
    MissionCliManifestReset();
    // Version 41 equals the stored one, so the bit is set again, nothing is queued and
    // ManifestNext goes straight to the known set.
    Versions({{7, 41}});
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{MISSION_CLI_MANIFEST_KNOWN}))
        << "the stored version matches: known at once";
}

TEST_F(MissionManifest, AKnownSetLastsADay) {
    uint8_t known[112] = {};
    // Mission 8 is the first bit of the second byte, so the checks below look at known[1].
    known[1] = 0x01; // mission 8
    // In units of 100 ns, 3600 s are 36000000000; 24 of them equal MISSION_MANIFEST_CACHE_AGE.
    const uint64_t hour = 36000000000ull;
    // The load takes the time itself, and the cases compare it exactly with this value, so the
    // clock has to stand still during the test.
    const uint64_t now = TimeGetFileTime();
    // For the file from the future, now minus its time wraps to almost 2^64 and so exceeds the
    // age. The cut file has 3000 of its 3661 bytes, which ends it inside the versions chunk. The
    // last case swaps the type byte 4 for 3.
    const struct {
        const char* what;
        std::string file;
        bool kept;
        uint64_t time;     // of the known set after the load
        uint32_t version7; // 0: an empty cache replaced the file
    } cases[] = {
        {"23 hours old", CacheFile(now - 23 * hour, 877, known, 5), true, now - 23 * hour, 5},
        {"25 hours old", CacheFile(now - 25 * hour, 877, known, 5), false, now, 5},
        {"from the future", CacheFile(now + hour, 877, known, 5), false, now, 5},
        {"another mission count", CacheFile(now, 876, known, 5), false, 0, 0},
        {"cut short", CacheFile(now, 877, known, 5).substr(0, 3000), false, 0, 0},
        {"another container type", "ffto\x03" + CacheFile(now, 877, known, 5).substr(5), false, 0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset must come before PutCache: it saves what the previous case left loaded and
        // changed, which would overwrite the file just put there.
        MissionCliManifestReset();
        PutCache(c.file);
        MissionManifestCache& cache = State().cache;
        MissionManifestCacheLoad(&cache);
        EXPECT_EQ(cache.known[1], c.kept ? 0x01 : 0x00);
        EXPECT_EQ(cache.time, c.time);
        // A set that is kept needs no write; one that was dropped, or replaced by an empty cache,
        // does.
        EXPECT_EQ(bool(cache.flags & MISSION_MANIFEST_CACHE_CHANGED), !c.kept);
        EXPECT_TRUE(cache.flags & MISSION_MANIFEST_CACHE_LOADED);
        // An aged file loses its known set but still has version 5 for mission 7; a refused one
        // leaves 0.
        EXPECT_EQ(cache.versions[7], c.version7) << "a foreign file gives an empty cache";
    }
}

TEST_F(MissionManifest, VersionsAllCurrentSend144AtOnceAndTheRestAreAskedInTurn) {
    MissionManifestCacheSet(&State().cache, 3, 9);
    MissionManifestCacheSet(&State().cache, 4, 2);
    // The first two pairs match the cache. Mission 900 is past the 877 of the table, so it is
    // logged and neither marked nor queued, and the known set can go out at once.
    Versions({{3, 9}, {4, 2}, {900, 1}});
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data()), MISSION_CLI_MANIFEST_KNOWN);
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 112u);
    // The set starts at byte 8, behind the message id and the length; bits 3 and 4 give 0x08 +
    // 0x10.
    EXPECT_EQ(sent[0][8], 0x18) << "missions 3 and 4 known";
    EXPECT_TRUE(Logged("past the table"));
    // Neither mission has a stored version, so both are queued, but one request goes out.
    Versions({{5, 1}, {6, 1}});
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 5u) << "the first missing one is asked for";
    // A versioned manifest of 5 arrives (no files): kept, then the next is asked for.
    Ctx().map = MISSION_MAP_OUTPOST;
    // Type 3, mission 5, version 1. With no files and nothing pending, ManifestDone runs within
    // this call: it stores the version, ends the download and asks for 6.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_START, 3, 5, 1}));
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data()), MISSION_CLI_MANIFEST_REQUEST);
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 6u);
    EXPECT_EQ(State().cache.versions[5], 1u);
    EXPECT_EQ(State().type, MANIFEST_TYPES) << "the download ended";
}

TEST_F(MissionManifest, APhaseAndADownloadOfHigherPriorityDecide) {
    Ctx().map = MISSION_MAP_OUTPOST;
    // A count of 1 and the first id 7, with no steps behind it.
    const uint8_t list[] = {1, 0, 7, 0, 0, 0};
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_DATA, sizeof(list), uintptr_t(list)}));
    EXPECT_TRUE(Logged("without a phase"));
    // 2 is also the value of MANIFEST_PHASE_NONE, so the message must not be able to set it.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_PHASE, 2}));
    EXPECT_TRUE(Logged("Invalid manifest phase 2"));
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_PHASE, 1}));
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_DATA, sizeof(list), uintptr_t(list)}));
    // The bytes are stored raw; they are decoded when the manifest starts.
    EXPECT_EQ(State().lists[1].size(), sizeof(list));
    const struct {
        uint32_t running, arriving;
        bool taken;
    } cases[] = {
        {0, 1, false}, // priority 2 below 3
        {0, 3, false}, // priority 1
        {1, 0, true},  // 3 above 2: the running one is cancelled
        {0, 2, true},  // equal priorities go on
    };
    for (const auto& c : cases) {
        // The running type is planted in the state; no download is behind it, so the table's
        // priorities alone decide.
        State().type = c.running;
        ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_START, c.arriving, 9, 1}));
        EXPECT_TRUE(State().lists[1].empty()) << "the lists are dropped either way";
        // Nothing is pending here, so a taken manifest of a notifying type ends at once.
        const bool ended = State().type == MANIFEST_TYPES;
        // A refused manifest leaves the planted type as it was. A taken one shows in two ways:
        // types that notify have ended already, while type 2 has no callback and stays as the
        // current type.
        const bool kept = State().type == c.running;
        EXPECT_EQ(c.taken, ended || (!kept && State().type == c.arriving))
            << "running " << c.running << ", arriving " << c.arriving;
    }
    // 4 is the first value past the table, and the map is still an outpost, so the type is the one
    // reason to refuse.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_START, 4, 9, 1}));
    EXPECT_TRUE(Logged("of no type"));
    // Throws away the done message of the outpost manifest taken above, so that the last check
    // sees new records only.
    Sent();
    Ctx().map = MISSION_MAPS;
    // With nothing running, the missing map alone can stop the manifest.
    State().type = MANIFEST_TYPES;
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_START, 0, 9, 1}));
    EXPECT_TRUE(Sent().empty()) << "outside a map nothing starts";
}

TEST_F(MissionManifest, BackgroundManifestsWaitOutALoadingScreen) {
    // The downloader refuses background requests under a loading screen: such a manifest is
    // dropped as when the downloader is busy.
    Ctx().map = MISSION_MAP_GAME;
    // Puts up the loading screen that makes a type 3 manifest wait.
    DownloadTrackStart(false, true);
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_START, 3, 7, 1}));
    DownloadTrackStop();
    EXPECT_EQ(State().cache.versions[7], 0u);
    EXPECT_TRUE(Sent().empty());
    // The same message again: the dropped manifest is not kept for later, so it has to be sent a
    // second time to be taken.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_START, 3, 7, 1}));
    EXPECT_EQ(State().cache.versions[7], 1u) << "taken once the screen is gone";
}

TEST_F(MissionManifest, AnOutpostManifestEndsWith134) {
    Ctx().map = MISSION_MAP_OUTPOST;
    // No lists came before, so nothing is requested and the manifest ends within the call.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_START, 0, 7, 1}));
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{MISSION_CLI_MANIFEST_DONE}));
    EXPECT_EQ(State().cache.versions[7], 0u) << "only game maps remember outpost manifests";
    Ctx().map = MISSION_MAP_GAME;
    // Version 3 instead of 1 makes clear that the stored value comes from this second manifest.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_START, 0, 7, 3}));
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{MISSION_CLI_MANIFEST_DONE}));
    EXPECT_EQ(State().cache.versions[7], 3u);
}

// The installed procs are plain function pointers, so the lambdas can't capture and leave their
// results here.
std::vector<uint32_t> s_requested;
std::vector<uint32_t> s_listedComposites;

TEST_F(MissionManifest, AnOutpostManifestAddsTheCompositesFiles) {
    // 500 stands for the files of every composite record, 1000 plus the id for those of a listed
    // composite, so the request shows which proc a file came from.
    MissionCliSetCompositeFiles([](TArray<uint32_t>* files) { files->Add(500); },
                                [](unsigned count, const uint32_t* ids, TArray<uint32_t>* files) {
                                    s_listedComposites.assign(ids, ids + count);
                                    for (unsigned i = 0; i < count; ++i)
                                        files->Add(1000 + ids[i]);
                                });
    MissionManifestSetRequestForTest([](unsigned count, const uint32_t* ids, uint32_t) {
        s_requested.assign(ids, ids + count);
        return 1u;
    });
    // Composites 3 and 4 in phase 0, file 7 in phase 1.
    const uint8_t composites[] = {2, 0, 3, 0, 0, 0, 0};
    const uint8_t files[] = {1, 0, 7, 0, 0, 0};
    // The manifest's own file 7 comes first, then 500, then 1003 and 1004 for composites 3 and 4.
    // Another map or another type leaves the manifest's own file alone.
    const struct {
        uint32_t map, type;
        std::vector<uint32_t> requested;
    } cases[] = {
        {MISSION_MAP_OUTPOST, 0, {7, 500, 1003, 1004}},
        {MISSION_MAP_GAME, 0, {7}},
        {MISSION_MAP_OUTPOST, 2, {7}},
    };
    for (const auto& c : cases) {
        s_requested.clear();
        s_listedComposites.clear();
        Ctx().map = c.map;
        // Each case begins with no download running, whatever the one before left behind.
        State().type = MANIFEST_TYPES;
        ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_PHASE, 0}));
        ASSERT_TRUE(
            m_link->Inject({MISSION_SRV_MANIFEST_DATA, sizeof(composites), uintptr_t(composites)}));
        ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_PHASE, 1}));
        ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_DATA, sizeof(files), uintptr_t(files)}));
        ASSERT_TRUE(m_link->Inject({MISSION_SRV_MANIFEST_START, c.type, 9, 1}));
        EXPECT_EQ(s_requested, c.requested) << "map " << c.map << ", type " << c.type;
    }
    // The vector is cleared at the start of each case, so this speaks for the last: a type 2
    // manifest doesn't ask for composite files even in an outpost.
    EXPECT_TRUE(s_listedComposites.empty());
    // Both settings are static and outlive the fixture; left in place, they would reach into later
    // tests.
    MissionManifestSetRequestForTest(nullptr);
    MissionCliSetCompositeFiles(nullptr, nullptr);
}

TEST_F(MissionManifest, ALanguageChangeForgetsTheKnownSet) {
    MissionManifestCacheSet(&State().cache, 3, 9);
    MissionCliSetSecondLanguage(2);
    EXPECT_EQ(State().cache.known[0], 0);
    // The version survives, so the mission becomes known again once the server names version 9.
    EXPECT_EQ(State().cache.versions[3], 9u);
    EXPECT_EQ(State().cache.time, TimeGetFileTime());
    // The size of a complete cache file, as added up in the test of its chunks.
    EXPECT_EQ(StoredCache().size(), 3661u) << "saved";
}

TEST_F(MissionManifest, AReadOnlyArchiveKeepsTheCacheInMemory) {
    // The same archive opened for reading only, as some tools and the interface's tests do.
    HArchive readOnly = FileOpenArchive(m_archive.path.c_str(), FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_TRUE(readOnly);
    // From here the default archive is the read-only one, so the save returns before it clears the
    // CHANGED flag or opens the file.
    FileSetDefaultArchive(readOnly);
    MissionManifestCacheSet(&State().cache, 3, 9);
    MissionCliSetLanguage(4); // loads, clears and would save
    EXPECT_EQ(State().cache.known[0], 0);
    EXPECT_TRUE(State().cache.flags & MISSION_MANIFEST_CACHE_CHANGED) << "still to be saved";
    // The writable archive has to be the default again before StoredCache looks into it, and
    // before the read-only handle is closed.
    FileSetDefaultArchive(m_archive.archive);
    HandleClose(readOnly);
    EXPECT_EQ(StoredCache(), "") << "nothing written";
}

} // namespace
