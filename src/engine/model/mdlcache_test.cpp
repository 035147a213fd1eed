/*
 * Exercises the model record cache end to end: tests write generated model files into a scratch
 * archive or folder, load them, and check the records, the log lines and how often a rebuild ran.
 * The archive fixture swaps in a hand-driven millisecond clock and a counting rebuild, both
 * reached through plain function pointers, so their state is static or global and is reset before
 * each test. Records obtained through its load helper stay held until dropped or until teardown,
 * which then expects none alive. A second fixture, built on the recorded graphics tests, covers
 * the textures made from impostor chunks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/file/fileapi.h"
#include "base/rtl/logtest.h"
#include "base/rtl/str.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grtexture.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlcache.h"
#include "mdlgen.h"

namespace {

using FileBytes = std::vector<uint8_t>;

// Printed by the loader as 0x0003e9, the spelling the expected log lines use. Most tests share
// this id, so nothing remembered about it may outlive a test.
constexpr uint32_t MODEL_ID = 1001;

// Moves only when a test changes it, so expiry can be checked to the exact millisecond.
uint32_t s_nowMs = 1000;
uint32_t FakeClock() {
    return s_nowMs;
}

// Widens byte by byte, which is right for ASCII paths only.
std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

std::u16string IdName(uint32_t id) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(id, path);
    return path;
}

// Each box becomes one geoset, so the count given here is the number of geoset headers a good load
// must show. The sequences stay as the generator sets them, which is one.
MdlgenModel Boxes(uint32_t count) {
    MdlgenModel model;
    model.boxes.assign(count, MdlgenBox{});
    return model;
}

// The loader accepts type 2 for these files. The type is a parameter so that a test can wrap good
// chunks in a container that must be refused.
FileBytes ModelContainer(const MdlgenModel& model, uint8_t type = 2) {
    return MdlgenContainer(type, MdlgenStream2(model));
}

// The cheapest way to make a skeleton read fail: the loader answers with code 8, while the
// geometry of the same file still reads and yields its one geoset.
MdlgenModel NoSequences() {
    MdlgenModel model;
    model.sequences.clear();
    return model;
}

// A fresh default archive and scratch folder for each test, a fake millisecond clock and a
// rebuild that counts its calls and writes stream 2 from what the test put in s_stored.
class ModelCache : public ::testing::Test {
protected:
    // The clock and the rebuild are installed before a test can load anything, and the static
    // counters are set again because they live longer than the fixture object.
    void SetUp() override {
        const char* dir = std::getenv("HV_TEST_DIR");
        m_dir = std::string(dir ? dir : "/tmp") + "/mdlcache_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The archive lies beside the scratch folder and is deleted first, so streams written by
        // an earlier run cannot satisfy an open that a test expects to fail. Loose files in the
        // folder stay, but each test writes its own again before use.
        std::string archive = m_dir + ".dat";
        std::remove(archive.c_str());
        std::system(("mkdir -p '" + m_dir + "'").c_str());
        char16_t path[1024];
        StrFromUtf8(path, archive.c_str(), 1024);
        m_archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
        s_rebuilds = 0;
        s_rebuildResult = 1;
        s_rebuilt.clear();
        s_nowMs = 1000;
        ModelSetMsClockForTest(FakeClock);
        ModelSetRebloatProcForTest(Rebloat);
        m_log = LogQueueOpen(0);
    }
    // Held records are released before the shutdown, so the count after it must be 0; anything
    // left is a hold that some code failed to give back. The archive is closed last, once it is no
    // longer the default.
    void TearDown() override {
        for (ModelCachedFile* record : m_held)
            ModelRecordRelease(record, false);
        ModelShutdown();
        EXPECT_EQ(ModelRecordCount(), 0u) << "records left alive after shutdown";
        ModelSetRebloatProcForTest(nullptr);
        // A failed expansion is remembered by id and not in a record, so without this a test that
        // ends after a failure would stop the next one from rebuilding the same id.
        ModelForgetFailedExpansion(MODEL_ID);
        ModelSetMsClockForTest(nullptr);
        LogQueueClose(m_log);
        FileSetDefaultArchive(nullptr);
        HandleClose(m_archive);
    }
    // Ignores the stored bytes it is given, so stream 0 can hold anything. With s_rebuilt empty it
    // writes nothing, yet it still returns s_rebuildResult, so a rebuild can report success and
    // leave the wanted stream missing.
    static uint32_t Rebloat(uint32_t id, uint32_t, const uint8_t*, ModelRebloatJob**) {
        ++s_rebuilds;
        if (!s_rebuilt.empty())
            WriteStream(id, 2, s_rebuilt);
        return s_rebuildResult;
    }
    // Writes to the default archive set in SetUp. A failed assertion here leaves only this
    // function, and the calling test runs on.
    static void WriteStream(uint32_t id, unsigned stream, const FileBytes& bytes) {
        HFile file = FileOpenIdStream(nullptr, id, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    // Returns the path with forward slashes, as the loader will log it. Names joined by the loader
    // for lineage files use backslashes instead, which is what Dir() is for.
    std::u16string WriteLoose(const std::string& name, const FileBytes& bytes) {
        std::string path = m_dir + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return U16(path);
    }
    struct Records {
        ModelGeometryFile* geo = nullptr;
        ModelSkeletonFile* skel = nullptr;
    };
    // Loads and holds the records as an instance would, until the test ends or drops them.
    Records Load(const std::u16string& name) {
        Records r;
        ModelFileLoad(name.c_str(), &r.geo, &r.skel, nullptr);
        // Both records are taken even when the read failed, since the loader hands back cleared
        // ones. Each hold is noted in m_held, so a record loaded twice is held twice and needs two
        // drops.
        for (ModelCachedFile* record :
             {static_cast<ModelCachedFile*>(r.geo), static_cast<ModelCachedFile*>(r.skel)}) {
            ModelRecordAddRef(record);
            m_held.push_back(record);
        }
        return r;
    }
    // The record must be in m_held, because erasing the end iterator is undefined. Taking out one
    // entry here keeps TearDown from releasing the same hold a second time.
    void Drop(ModelCachedFile* record, bool destroyNow = false) {
        m_held.erase(std::find(m_held.begin(), m_held.end(), record));
        ModelRecordRelease(record, destroyNow);
    }
    void Hold(ModelCachedFile* record) {
        ModelRecordAddRef(record);
        m_held.push_back(record);
    }
    std::string Dir() const { // as joined paths spell it
        std::string dir = m_dir;
        std::replace(dir.begin(), dir.end(), '/', '\\');
        return dir;
    }
    // Draining empties the queue, so a line can be seen by one call only.
    std::vector<std::string> Lines() { return LogTestDrain(m_log); }
    // Consumes every waiting line, also those that do not match. To look for two lines from the
    // same load, call Lines() once and search the result.
    bool Logged(const std::string& line) {
        for (const std::string& l : Lines())
            if (l == line)
                return true;
        return false;
    }

    static inline int s_rebuilds = 0;
    static inline uint32_t s_rebuildResult = 1;
    static inline FileBytes s_rebuilt;
    std::vector<ModelCachedFile*> m_held;
    std::string m_dir;
    HArchive m_archive = nullptr;
    LogQueue* m_log = nullptr;
};

} // namespace

TEST_F(ModelCache, TheSecondLoadFindsTheRecordsWithoutOpening) {
    WriteStream(MODEL_ID, 2, ModelContainer(Boxes(2)));
    const std::u16string name = IdName(MODEL_ID);
    HFile file = nullptr;
    Records first;
    ModelFileLoad(name.c_str(), &first.geo, &first.skel, &file);
    ASSERT_TRUE(first.geo && first.skel);
    EXPECT_TRUE(file) << "the first load hands over the open file";
    HandleClose(file);
    EXPECT_EQ(first.geo->m_geo.m_geoHdrs.size(), 2u);
    EXPECT_EQ(first.skel->m_skel.m_sequences.size(), 1u);
    EXPECT_FALSE(first.geo->m_geo.m_flags & MODEL_GEOMETRY_FLAG_LOOSE_FILE);
    EXPECT_EQ(first.geo->m_instanceCount, 0) << "records come back unheld";

    // The file variable still has the old, closed handle, so the null check below proves that the
    // load writes the output even when it opens nothing.
    Records second;
    ModelFileLoad(name.c_str(), &second.geo, &second.skel, &file);
    EXPECT_EQ(second.geo, first.geo);
    EXPECT_EQ(second.skel, first.skel);
    EXPECT_EQ(file, nullptr) << "nothing new: the file is not opened";
    EXPECT_TRUE(ModelFileIsCached(MODEL_RECORD_SKELETON, name.c_str()));
    EXPECT_EQ(ModelRecordCount(), 2u);
    EXPECT_EQ(s_rebuilds, 0);
    // Unheld records of a finished test go through the unused list like any other.
    ModelRecordAddRef(first.geo);
    ModelRecordAddRef(first.skel);
    // The two releases differ on purpose: the geometry goes to the unused list and stays alive,
    // the skeleton is destroyed at once, so the count falls from 2 to 1.
    ModelRecordRelease(first.geo, false);
    ModelRecordRelease(first.skel, true);
    EXPECT_EQ(ModelRecordCount(), 1u) << "released with destroy-now, the skeleton goes at once";
    EXPECT_FALSE(ModelFileIsCached(MODEL_RECORD_SKELETON, name.c_str()));
}

TEST_F(ModelCache, ReleasedRecordsWait125MsAndThePurgeTakesThem) {
    WriteStream(MODEL_ID, 2, ModelContainer(Boxes(1)));
    const std::u16string name = IdName(MODEL_ID);
    Records r = Load(name);
    // Released at 1000, the record expires at 1125, and the purge at 1124 must leave it alone.
    Drop(r.geo);
    s_nowMs += 124;
    ModelPurgeExpired();
    Records again;
    ModelFileLoad(name.c_str(), &again.geo, nullptr, nullptr);
    EXPECT_EQ(again.geo, r.geo) << "reused within 125 ms";
    // Taking the record back and dropping it starts a new wait: released at 1124, it expires at
    // 1249, which is exactly where the clock stands for the next purge. The limit itself therefore
    // counts as expired.
    Hold(again.geo);
    Drop(again.geo);
    s_nowMs += 125;
    ModelPurgeExpired();
    EXPECT_FALSE(ModelFileIsCached(MODEL_RECORD_GEOMETRY, name.c_str()));
    EXPECT_TRUE(ModelFileIsCached(MODEL_RECORD_SKELETON, name.c_str()))
        << "a record that was never released is not purged";

    // Expiry across the wrap of the millisecond clock.
    s_nowMs = 0xFFFFFFF0u;
    Drop(r.skel);
    s_nowMs = 0x10;
    ModelPurgeExpired();
    EXPECT_TRUE(ModelFileIsCached(MODEL_RECORD_SKELETON, name.c_str())) << "only 32 ms passed";
    s_nowMs = 0x6D;
    ModelPurgeExpired();
    EXPECT_FALSE(ModelFileIsCached(MODEL_RECORD_SKELETON, name.c_str()));
}

TEST_F(ModelCache, TheClockPurgesWhenItsTicksReachTenSeconds) {
    WriteStream(MODEL_ID, 2, ModelContainer(Boxes(1)));
    const std::u16string name = IdName(MODEL_ID);
    // Ten seconds are 1,000,000 ticks, above the purge period of 999,999, so this call triggers a
    // purge and the count restarts, whatever earlier tests left in it.
    ModelAdvanceTime(10.0f); // brings the purge count back to 0
    Records r = Load(name);
    Drop(r.geo);
    // Ends the 125 ms wait beforehand, so from here the tick count alone decides when the record
    // goes.
    s_nowMs += 1000;
    const uint32_t before = ModelGetTime();
    ModelAdvanceTime(0.000005f);
    EXPECT_EQ(ModelGetTime(), before) << "0.000005 s is 0 ticks";
    const float oneTick = 1.0f / 65536; // 1.53 ticks, truncated to 1
    // A tick is 10 microseconds: 19 steps of 0.5 s give 950,000 ticks and 49,999 single ticks
    // bring the sum to 999,999. The purge needs the count to exceed the period, so one more tick
    // sets it off.
    for (int i = 0; i < 19; ++i)
        ModelAdvanceTime(0.5f);
    for (int i = 0; i < 49999; ++i)
        ModelAdvanceTime(oneTick);
    EXPECT_EQ(ModelGetTime(), before + 999999u);
    EXPECT_TRUE(ModelFileIsCached(MODEL_RECORD_GEOMETRY, name.c_str())) << "999,999 ticks";
    ModelAdvanceTime(oneTick);
    EXPECT_FALSE(ModelFileIsCached(MODEL_RECORD_GEOMETRY, name.c_str())) << "1,000,000 ticks";
    // Converting NaN or a number beyond the integer's range is undefined in C++, so such steps
    // have to be dropped before the conversion.
    ModelAdvanceTime(std::nanf(""));
    ModelAdvanceTime(1e30f);
    EXPECT_EQ(ModelGetTime(), before + 1000000u) << "a value no tick count holds moves nothing";
}

TEST_F(ModelCache, TheClockWrapsWithoutOverflow) {
    const uint32_t before = ModelGetTime();
    // Each step is 10,000,000 ticks, and 220 of them make 2,200,000,000, above the signed limit of
    // 2,147,483,647. The expected sum is unsigned as well, so it wraps in the same way if the
    // starting time is high.
    for (int i = 0; i < 220; ++i) // 22,000 s: more than the signed tick range
        ModelAdvanceTime(100.0f);
    EXPECT_EQ(ModelGetTime(), before + 2200000000u);
}

// A failed expansion is not tried again on every open, until the downloader replaces the file.
TEST_F(ModelCache, AFailedExpansionIsNotRetriedUntilTheFileIsReplaced) {
    WriteStream(MODEL_ID, 0, FileBytes{1, 2, 3});
    s_rebuildResult = 0;
    // Both opens fail, but only the first runs the rebuild; the second is stopped by the
    // remembered failure.
    for (int open = 0; open < 2; ++open)
        EXPECT_EQ(ModelFileOpen(IdName(MODEL_ID).c_str(), 0), nullptr);
    EXPECT_EQ(s_rebuilds, 1);
    EXPECT_EQ(Lines().back(), "Model: file '0x0003e9' could not be opened (2)");
    ModelForgetFailedExpansion(MODEL_ID);
    s_rebuildResult = 1;
    s_rebuilt = ModelContainer(Boxes(1));
    HFile file = ModelFileOpen(IdName(MODEL_ID).c_str(), 0);
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(s_rebuilds, 2);
    // The expectation above does not end the test when the open fails, so the close has to accept
    // a null handle.
    HandleCloseIfOpen(file);
}

TEST_F(ModelCache, ADamagedSkeletonIsRebuiltOnceAndReadAgain) {
    WriteStream(MODEL_ID, 0, FileBytes{1, 2, 3});
    // Stream 2 opens and is a valid container, so it is the skeleton's content that starts the
    // rebuild, not a missing file.
    WriteStream(MODEL_ID, 2, ModelContainer(NoSequences()));
    s_rebuilt = ModelContainer(Boxes(1));
    Records r = Load(IdName(MODEL_ID));
    EXPECT_EQ(s_rebuilds, 1);
    ASSERT_EQ(r.skel->m_skel.m_sequences.size(), 1u) << "the second read sees the rebuilt file";
    // Both messages come from one load, so they are searched in a single drained list.
    std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Model: load failed on '0x0003e9' (8)"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Model: rebloating '0x0003e9'"), lines.end());
}

TEST_F(ModelCache, ASecondFailureLeavesTheSkeletonCleared) {
    WriteStream(MODEL_ID, 0, FileBytes{1, 2, 3});
    WriteStream(MODEL_ID, 2, ModelContainer(NoSequences()));
    // The rebuild delivers the same damage again, so a loader that retried after every failure
    // would never finish.
    s_rebuilt = ModelContainer(NoSequences());
    Records r = Load(IdName(MODEL_ID));
    EXPECT_EQ(s_rebuilds, 1) << "one rebuild, not a loop";
    EXPECT_TRUE(r.skel->m_skel.m_sequences.empty());
    // A cleared skeleton is not all zeros: it keeps default cylinders, so code that reads its size
    // still gets usable numbers.
    EXPECT_EQ(r.skel->m_skel.m_cylinders[0].radius, 36.0f);
    EXPECT_EQ(r.skel->m_skel.m_cylinders[2].top, 72.0f);
    EXPECT_EQ(r.geo->m_geo.m_geoHdrs.size(), 1u) << "the geometry reads on";
}

TEST_F(ModelCache, AMissingExpandedStreamIsRebuiltFromTheStoredOne) {
    // Only the stored stream exists, so the first open of stream 2 fails and the rebuild must
    // supply it before anything can be read.
    WriteStream(MODEL_ID, 0, FileBytes{1, 2, 3});
    s_rebuilt = ModelContainer(Boxes(3));
    Records r = Load(IdName(MODEL_ID));
    EXPECT_EQ(s_rebuilds, 1);
    EXPECT_EQ(r.geo->m_geo.m_geoHdrs.size(), 3u);
}

TEST_F(ModelCache, AFileNotYetDownloadedLeavesTheCache) {
    const std::u16string name = IdName(MODEL_ID);
    Records r = Load(name);
    ASSERT_TRUE(r.geo && r.skel) << "empty records still come back";
    EXPECT_TRUE(r.geo->m_geo.m_geoHdrs.empty());
    EXPECT_TRUE(Logged("Model: file '0x0003e9' could not be opened (2)"));
    EXPECT_FALSE(ModelFileIsCached(MODEL_RECORD_GEOMETRY, name.c_str()));
    WriteStream(MODEL_ID, 2, ModelContainer(Boxes(1)));
    Records later = Load(name);
    // The first record is still held and so still alive, which means the new one cannot have
    // reused its address and the comparison is meaningful.
    EXPECT_NE(later.geo, r.geo);
    EXPECT_EQ(later.geo->m_geo.m_geoHdrs.size(), 1u) << "the arrived file is read";
    Drop(r.geo);
    Drop(r.skel);
    // Four records exist here, two of them outside the cache. After the drops those two are on the
    // unused list, and the purge must find them there without the help of the hash.
    ModelPurgeUnused();
    EXPECT_EQ(ModelRecordCount(), 2u) << "the records out of the cache are destroyed too";
}

TEST_F(ModelCache, BadContentStaysCachedAndIsNotReadAgain) {
    struct Case {
        const char* what;
        FileBytes file;
        const char* line;
    } cases[] = {
        {"a container of another type", ModelContainer(Boxes(1), 3),
         "Model: invalid model file '0x0003e9'"},
        {"not a container", FileBytes{'n', 'o', 'p', 'e', 2},
         "Model: invalid model file '0x0003e9'"},
    };
    for (const Case& c : cases) {
        WriteStream(MODEL_ID, 2, c.file);
        const std::u16string name = IdName(MODEL_ID);
        Records r = Load(name);
        EXPECT_TRUE(Logged(c.line)) << c.what;
        EXPECT_TRUE(r.geo->m_geo.m_geoHdrs.empty()) << c.what;
        EXPECT_TRUE(ModelFileIsCached(MODEL_RECORD_GEOMETRY, name.c_str())) << c.what;
        // A null file on the second load shows that the cleared records were found and the bad
        // file was not opened again.
        HFile file = nullptr;
        Records again;
        ModelFileLoad(name.c_str(), &again.geo, &again.skel, &file);
        EXPECT_EQ(file, nullptr) << c.what;
        // Destroying the records at once lets the next case load its own bytes under the same id;
        // a record still waiting would be found instead.
        Drop(r.geo, true);
        Drop(r.skel, true);
    }
    EXPECT_EQ(s_rebuilds, 0);
}

TEST_F(ModelCache, AGeometryFailureIsLoggedWithItsCode) {
    MdlgenModel model = Boxes(1);
    // A value the geometry reader refuses with code 11. The skeleton comes from the same file but
    // is judged apart, so it keeps its sequence.
    model.materials[0].pixelShader = 8;
    WriteStream(MODEL_ID, 2, ModelContainer(model));
    Records r = Load(IdName(MODEL_ID));
    EXPECT_TRUE(Logged("Model: load failed on '0x0003e9' (11)"));
    EXPECT_TRUE(r.geo->m_geo.m_geoHdrs.empty());
    EXPECT_TRUE(r.geo->m_texNames.empty()) << "the record is cleared";
    EXPECT_EQ(r.skel->m_skel.m_sequences.size(), 1u);
    EXPECT_EQ(s_rebuilds, 0) << "only a skeleton failure rebuilds";
}

TEST_F(ModelCache, LooseFilesAreNeverRebuilt) {
    // The same damage as in the rebuild tests, but under a path: there is no archive id to expand,
    // so the failure is final.
    const std::u16string name = WriteLoose("broken.mdl", ModelContainer(NoSequences()));
    Records r = Load(name);
    EXPECT_EQ(s_rebuilds, 0);
    EXPECT_TRUE(r.skel->m_skel.m_sequences.empty());
    EXPECT_TRUE(r.geo->m_geo.m_flags & MODEL_GEOMETRY_FLAG_LOOSE_FILE);
    EXPECT_TRUE(Logged("Model: load failed on '" + m_dir + "/broken.mdl' (8)"));
}

TEST_F(ModelCache, LineageSkeletonsAreLoadedAndHeld) {
    MdlgenModel base = Boxes(1);
    base.sequences[0].id = 7;
    WriteLoose("base.mdl", ModelContainer(base));
    MdlgenModel child = Boxes(1);
    // The name is relative and is joined to the child's directory, so both files must be written
    // to the same folder.
    child.lineage = {u"base.mdl"};
    child.sequences[0].lineage = 1;
    Records r = Load(WriteLoose("child.mdl", ModelContainer(child)));
    ASSERT_EQ(r.skel->m_lineage.size(), 1u);
    ModelSkeletonFile* lineage = r.skel->m_lineage[0];
    EXPECT_EQ(lineage->m_skel.m_sequences[0].id, 7u);
    // The test never holds this record itself; the single count belongs to the child's skeleton.
    EXPECT_EQ(lineage->m_instanceCount, 1) << "the naming skeleton holds its lineage";
    EXPECT_TRUE(ModelFileIsCached(MODEL_RECORD_SKELETON, lineage->m_name.c_str()));
    // Destroying the child releases its lineage onto the unused list.
    Drop(r.skel, true);
    // Released by the child's destruction, the lineage record starts an ordinary 125 ms wait even
    // though the child was destroyed at once.
    EXPECT_EQ(lineage->m_instanceCount, 0);
    s_nowMs += 125;
    ModelPurgeExpired();
    EXPECT_EQ(ModelRecordCount(), 1u) << "only the held geometry is left";
}

TEST_F(ModelCache, BrokenLineagesFailTheFileWithCodeFour) {
    WriteLoose("empty.mdl", ModelContainer(NoSequences()));
    // The first two names are joined to the model's directory before they fail, so they are logged
    // as full paths with backslashes. The last two are refused before joining and appear as the
    // content spelled them.
    struct Case {
        const char* what;
        std::u16string lineage;
        std::string line;
    } cases[] = {
        {"a lineage without sequences", u"empty.mdl",
         "Model: load failed on '" + Dir() + "\\empty.mdl' (2)"},
        {"a lineage that names itself", u"self.mdl",
         "Model: load failed on '" + Dir() + "\\self.mdl' (2)"},
        {"a parent folder", u"..\\other.mdl", "Model: load failed on '..\\other.mdl' (2)"},
        {"an absolute path", u"\\etc\\other.mdl", "Model: load failed on '\\etc\\other.mdl' (2)"},
    };
    for (const Case& c : cases) {
        MdlgenModel model = Boxes(1);
        model.lineage = {c.lineage};
        // Every case writes and loads self.mdl, which makes the second case a loop: the lineage
        // names the record that is still being read. The drops at the end of each round force a
        // new read for the next one.
        Records r = Load(WriteLoose("self.mdl", ModelContainer(model)));
        EXPECT_TRUE(r.skel->m_skel.m_sequences.empty()) << c.what;
        EXPECT_TRUE(r.skel->m_lineage.empty()) << c.what;
        EXPECT_TRUE(Logged(c.line)) << c.what;
        Drop(r.geo, true);
        Drop(r.skel, true);
    }
    EXPECT_FALSE(ModelFileIsCached(MODEL_RECORD_SKELETON, U16(Dir() + "\\empty.mdl").c_str()))
        << "the empty lineage record is destroyed";
}

TEST_F(ModelCache, ImpostorsAreDroppedForSimpleOrFlatModels) {
    // The flag is lost if the model is simple or its height, top minus bottom, is under 2. A
    // height of 3 - 1 = 2 keeps it, so the limit is exclusive; 1.5 - 0 loses it.
    struct Case {
        const char* what;
        uint32_t boxes;
        float top, bottom;
        bool impostors;
    } cases[] = {
        {"one small geoset is simple", 1, 80, 0, false},
        {"two geosets", 2, 80, 0, true},
        {"two geosets, flat", 2, 1.5f, 0, false},
        {"two geosets, height exactly 2", 2, 3, 1, true},
    };
    uint32_t id = MODEL_ID;
    for (const Case& c : cases) {
        MdlgenModel model = Boxes(c.boxes);
        model.cylinders = {{0, 20, c.top, c.bottom}};
        // Each case takes a new id because the records of earlier cases are still held and would
        // be found again.
        WriteStream(++id, 2, ModelContainer(model));
        Records r = Load(IdName(id));
        EXPECT_EQ(bool(r.skel->m_skel.m_flags & MODEL_SKELETON_FLAG_IMPOSTORS), c.impostors)
            << c.what;
    }
}

namespace {

// A 4 x 4 32-bit top-left TGA of one colour.
FileBytes Tga(uint32_t argb, uint16_t size = 4) {
    FileBytes b = {0,
                   0,
                   2,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   0,
                   uint8_t(size),
                   uint8_t(size >> 8),
                   uint8_t(size),
                   uint8_t(size >> 8),
                   32,
                   0x28};
    // Pixels are written low byte first, so 0xFF112233 becomes 33 22 11 FF. With a single colour
    // the order of rows cannot affect the result.
    for (uint32_t i = 0; i < uint32_t(size) * size; ++i)
        for (int k = 0; k < 4; ++k)
            b.push_back(uint8_t(argb >> (8 * k)));
    return b;
}

// The image follows a fixed head of 16 bytes, so even a three-byte image gives a chunk whose
// layout is whole and only the decoding fails.
FileBytes ImpostorChunk(const FileBytes& image) {
    FileBytes b = {1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0};
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

class ModelUiImpostor : public GrRecorded {
protected:
    // The textures are closed before the base class takes down the graphics state they were made
    // in.
    void TearDown() override {
        for (HGrTexture t : m_textures)
            if (t)
                HandleClose(t);
        GrRecorded::TearDown();
    }
    std::u16string Loose(const char* name, const FileBytes& chunk) {
        const char* dir = std::getenv("HV_TEST_DIR");
        std::string path = std::string(dir ? dir : "/tmp") + "/" + name;
        // Starts from a complete default model and appends the impostor chunk, so the cases differ
        // in that chunk alone.
        std::vector<MdlgenChunk> chunks = MdlgenStream2(MdlgenModel{});
        chunks.push_back({4003, chunk});
        FileBytes file = MdlgenContainer(5, chunks);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        return U16(path);
    }
    uint32_t Texel(HGrTexture texture) {
        CIGrTexture* t = IGrTextureFromHandle(texture);
        const uint8_t* bits = nullptr;
        uint32_t format = 0;
        Coord2u dims;
        IGrTexture2d(t)->GetLevel(0, &bits, &format, &dims);
        // The placeholder is DXT1, whose blocks hold no plain texel to read, so a marker value
        // stands for it. Otherwise the first four bytes are joined low byte first; the top one is
        // made unsigned before the shift so that it cannot reach the sign bit of an int.
        return format == GR_FORMAT_DXT1
                   ? 0xD1D1D1D1u
                   : bits[0] | bits[1] << 8 | bits[2] << 16 | uint32_t(bits[3]) << 24;
    }
    std::vector<HGrTexture> m_textures;
};

} // namespace

TEST_F(ModelUiImpostor, ALooseFileYieldsItsImageOrThePlaceholder) {
    struct Case {
        const char* what;
        FileBytes chunk;
        bool texture;
        uint32_t texel;
    } cases[] = {
        {"an image", ImpostorChunk(Tga(0xFF112233)), true, 0xFF112233},
        {"an image that does not decode", ImpostorChunk({1, 2, 3}), true, 0xD1D1D1D1},
        {"dimensions no texture takes", ImpostorChunk(Tga(0xFF112233, 3)), true, 0xD1D1D1D1},
        {"a chunk without its layout", FileBytes{1, 0, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        // The mask starts as a pointer that is not null, so the check below passes only if the
        // call itself clears it.
        HGrTexture texture = nullptr, mask = reinterpret_cast<HGrTexture>(1);
        ModelLoadUiImpostorTexture(Loose("impostor.mdl", c.chunk).c_str(), &texture, 112, &mask, 2);
        // Stored before the assertion, which may leave the test, so that TearDown still closes the
        // texture.
        m_textures.push_back(texture);
        EXPECT_EQ(mask, nullptr) << c.what << ": a path never yields a mask";
        ASSERT_EQ(texture != nullptr, c.texture) << c.what;
        if (texture) {
            EXPECT_EQ(Texel(texture), c.texel) << c.what;
        }
    }
}

TEST_F(ModelCache, AMissingCollisionStreamIsRebuiltOnce) {
    WriteStream(MODEL_ID, 0, FileBytes{1, 2, 3});
    const std::u16string name = IdName(MODEL_ID);
    unsigned error = 0;
    // The rebuild reports success but writes nothing, as s_rebuilt is empty. Stream 11 is still
    // missing afterwards, which gives one rebuild, one message before it and one for the failed
    // open after it.
    EXPECT_EQ(ModelOpenCollisionFile(name.c_str(), &error), nullptr);
    EXPECT_EQ(s_rebuilds, 1);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "missing collision data for model file '0x0003e9'.  Rebloating.");
    EXPECT_EQ(lines[1], "Model: collision data for model file '0x0003e9' could not be opened (2)");
    WriteStream(MODEL_ID, 11, ModelContainer(Boxes(1)));
    HandleRec* file = ModelOpenCollisionFile(name.c_str(), &error);
    EXPECT_TRUE(file);
    EXPECT_EQ(s_rebuilds, 1) << "present: no rebuild";
    HandleClose(file);
}

TEST_F(ModelCache, TheMapReadsAnOpenedCollisionStream) {
    // Chunks 4012 (info), 4004 (points), 4007 (bounds) and 4011 (solids), by hand.
    auto words = [](std::initializer_list<uint32_t> list) {
        FileBytes b;
        for (uint32_t w : list)
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(w >> (8 * i)));
        return b;
    };
    const FileBytes stream = MdlgenContainer(
        2, {{MDL_CHUNK_COLLISION_INFO, words({1, 0x40, 0x8})},
            {MDL_CHUNK_COLLISION_RECORDS, words({2, 1, 0x03020107, 0x3F800000, 0, 0x40000000})},
            {MDL_CHUNK_COLLISION_CYLINDERS, words({1, 1, 9, 0x3F800000, 0x40000000, 5})},
            {MDL_CHUNK_COLLISION_PLANES, words({1, 2, 3, 1, 0, 0, 0x3F800000, 0x41200000, 2, 2,
                                                0x3F800000, 0, 0, 0, 0xBF800000, 0, 0, 0})}});
    WriteStream(MODEL_ID, 11, stream);
    HandleRec* file = ModelFileOpenByName(IdName(MODEL_ID).c_str(), nullptr);
    ASSERT_TRUE(file);
    uint32_t skeletonFlags = 0, geometryFlags = 0;
    std::vector<ModelCollisionRecord> points, bounds, planes;
    ASSERT_TRUE(ModelFileReadInfo(file, &skeletonFlags, &geometryFlags, &points, &bounds));
    // The chunk stores 0x40 ahead of 0x8, while the function takes the skeleton flags first, so
    // distinct values are used to catch a swap.
    EXPECT_EQ(skeletonFlags, 0x8u);
    EXPECT_EQ(geometryFlags, 0x40u);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].words[0], 0x03020107u) << "region, flags, portal, portal region";
    ASSERT_EQ(bounds.size(), 1u);
    // Two words precede the records in this chunk, so the record is 9, 1.0, 2.0, 5 and its last
    // word is 5.
    EXPECT_EQ(bounds[0].words[3], 5u);
    std::vector<uint32_t> flags, counts;
    ASSERT_TRUE(ModelReadSolids(file, &flags, &counts, &planes));
    // The solids begin with 3 and 2 in the stream but come back as 4 and 14: the value is
    // translated, not copied.
    EXPECT_EQ(flags, (std::vector<uint32_t>{4, 14}));
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 2}));
    // All planes come back in one list, and the counts tell them apart: with counts 1 and 2, the
    // first solid owns index 0 and the second owns 1 and 2.
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(planes[0].words[3], 0x41200000u);
    EXPECT_EQ(planes[2].words[0], 0xBF800000u);
    HandleClose(file);
    // A null file must give false, so a caller may pass on the result of a failed open.
    EXPECT_FALSE(ModelFileReadInfo(nullptr, nullptr, nullptr, &points, &bounds));
    EXPECT_FALSE(ModelReadSolids(nullptr, &flags, &counts, &planes));
}
