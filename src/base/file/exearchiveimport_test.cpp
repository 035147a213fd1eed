/*
 * Checks archive import on real files: what is copied, what the destination keeps, and what
 * remains after a cancellation or a damaged source stream. Each test starts from a freshly filled
 * source and an empty destination, runs the import through one helper that records the progress
 * calls, and then reads the destination back. Leftover temporary ids are found by enumerating the
 * destination. Where the bytes on disk matter, the archive is released first and opened again.
 */
#include <gtest/gtest.h>

#include "base/file/exearchive.h"
#include "base/file/exearchivefiletest.h"

using namespace ArchiveTest;

namespace {

using ExeArchiveImportTest = ArchiveFileTest;

struct Progress {
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    // The default of -1 matches no call index, so the import runs to its end.
    int cancelAt = -1; // call index that returns false
};

// The call is recorded before the comparison, so size minus one is its own index. With cancelAt 0
// the first call gives 0 != 0, which is false and cancels.
bool OnProgress(void* context, uint64_t done, uint64_t total) {
    Progress* progress = static_cast<Progress*>(context);
    progress->calls.emplace_back(done, total);
    return int(progress->calls.size()) - 1 != progress->cancelAt;
}

// Collects only the two ends of each stored file's id range; an id strictly between them would not
// appear. The set removes the repeats that files with several streams produce.
std::vector<uint32_t> Ids(ExeArchive* archive) {
    TArray<ArchiveFileRecord> records;
    ExeArchiveEnumFiles(archive, &records);
    std::set<uint32_t> ids;
    for (const ArchiveFileRecord& record : records) {
        ids.insert(record.lowestId);
        ids.insert(record.highestId);
    }
    return std::vector<uint32_t>(ids.begin(), ids.end());
}

// The records are enumerated anew for each run because the import sorts the array and writes its
// marks into it. Waiting for idle lets the commit finish before a test looks at the result.
void Import(ExeArchive* source, ExeArchive* dest, Progress* progress, bool* canceled) {
    TArray<ArchiveFileRecord> records;
    ExeArchiveEnumFiles(source, &records);
    ExeArchiveImport(source, dest, &records, OnProgress, progress, canceled);
    ExeArchiveWaitIdle(dest);
}

class ImportFiles : public ExeArchiveImportTest {
protected:
    void SetUp() override {
        Remove(m_sourceName);
        Remove(m_destName);
        m_source = Open(m_sourceName, FILE_OPEN_WRITE);
        m_dest = Open(m_destName, FILE_OPEN_WRITE);
        ASSERT_TRUE(m_source && m_dest);
        // A stored file of two streams named by 10 and 12, a compressed file, an empty one.
        Put(m_source, 10, 0, Pattern(3000, 10));
        Put(m_source, 10, 1, Pattern(200, 11));
        ExeArchiveLink(m_source, 12, 10);
        Put(m_source, 30, 0, Compressible(100000, 30));
        Put(m_source, 40, 0, Bytes());
        Put(m_source, 50, 0, Pattern(400, 50));
        Put(m_source, 50, 1, Pattern(500, 51));
        ExeArchiveWaitIdle(m_source);
    }
    // A test that reopens an archive stores the new handle in the same member, so the current one
    // is released here.
    void TearDown() override {
        ExeArchiveRelease(m_source);
        ExeArchiveRelease(m_dest);
        ExeArchiveImportTest::TearDown();
    }

    const std::string m_sourceName = Name("importsrc");
    const std::string m_destName = Name("importdst");
    ExeArchive* m_source = nullptr;
    ExeArchive* m_dest = nullptr;
};

} // namespace

TEST_F(ImportFiles, CopiesWhatTheDestinationLacksAndRelinksIt) {
    // The destination has its own id 50 stream 0 and a stream 2 the source lacks.
    Put(m_dest, 50, 0, Pattern(90, 500));
    // Relinking makes id 50 name the copy, which would drop this stream if KeepDestinationStreams
    // did not first add it to the copy.
    Put(m_dest, 50, 2, Pattern(80, 502));
    ExeArchiveWaitIdle(m_dest);
    Progress progress;
    // Starts as true to show that the import itself resets the flag.
    bool canceled = true;
    Import(m_source, m_dest, &progress, &canceled);
    EXPECT_FALSE(canceled);

    ASSERT_FALSE(progress.calls.empty());
    const uint64_t total = progress.calls.back().second;
    EXPECT_EQ(progress.calls.back().first, total) << "every planned byte was copied";
    EXPECT_EQ(progress.calls.size(), 5u) << "10 and 10/1, 30, 40 and 50/1; not 50/0";

    EXPECT_TRUE(Get(m_dest, 10, 0) == Pattern(3000, 10));
    EXPECT_TRUE(Get(m_dest, 12, 1) == Pattern(200, 11));
    uint32_t lowest;
    uint32_t highest;
    // The source record carries 10 as its lowest id and 12 as its highest, and Relink points both
    // at the copy.
    ASSERT_TRUE(ExeArchiveGetIdRange(m_dest, 12, &lowest, &highest));
    EXPECT_EQ(lowest, 10u);
    EXPECT_EQ(highest, 12u) << "both ids name one stored file";
    EXPECT_TRUE(Get(m_dest, 30, 0) == Compressible(100000, 30));
    EXPECT_EQ(StoredEntry(m_dest, 30, 0).extraBytes, 8u) << "copied in its stored form";
    EXPECT_TRUE(Get(m_dest, 40, 0) == Bytes()) << "an empty stream is content too";
    EXPECT_TRUE(Get(m_dest, 50, 0) == Pattern(90, 500)) << "a stream the destination has stays";
    EXPECT_TRUE(Get(m_dest, 50, 1) == Pattern(500, 51)) << "the missing stream is added";
    EXPECT_TRUE(Get(m_dest, 50, 2) == Pattern(80, 502)) << "the destination's own stream is kept";
    for (uint32_t id : Ids(m_dest))
        EXPECT_FALSE(id & ARCHIVE_TEMP_ID_BIT) << "temporary id " << std::hex << id << " left";

    // Everything is there now: a second import has nothing to copy.
    Progress again;
    // Plan matches records by lowest id and stream, so each source stream now finds its
    // counterpart and progress is never called.
    Import(m_source, m_dest, &again, &canceled);
    EXPECT_TRUE(again.calls.empty());
    EXPECT_TRUE(Get(m_dest, 50, 2) == Pattern(80, 502));

    ExeArchiveRelease(m_dest);
    m_dest = Reopen(m_destName, FILE_OPEN_READ);
    ASSERT_TRUE(m_dest);
    EXPECT_TRUE(Get(m_dest, 12, 0) == Pattern(3000, 10)) << "the import was committed";
}

// Progress is asked after a stream is copied but before its group is relinked, so canceling on the
// first call leaves that stream under its temporary id alone.
TEST_F(ImportFiles, CancelingAtTheFirstStepLeavesOneTemporaryCopy) {
    Progress progress;
    progress.cancelAt = 0;
    bool canceled = false;
    Import(m_source, m_dest, &progress, &canceled);
    EXPECT_TRUE(canceled);
    ASSERT_EQ(progress.calls.size(), 1u);
    const std::vector<uint32_t> ids = Ids(m_dest);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(ids[0] & ARCHIVE_TEMP_ID_BIT);
}

// The leftover's id has the temporary bit, so it matches no source record and its stream is copied
// again. The source's highest id is unchanged, so the copy uses the same temporary id, which
// Relink deletes at the end.
TEST_F(ImportFiles, LeftoversOfAnInterruptedImportAreCleared) {
    Progress progress;
    progress.cancelAt = 0;
    bool canceled = false;
    Import(m_source, m_dest, &progress, &canceled);
    ASSERT_TRUE(canceled);
    Progress rest;
    Import(m_source, m_dest, &rest, &canceled);
    EXPECT_FALSE(canceled);
    for (uint32_t id : Ids(m_dest))
        EXPECT_FALSE(id & ARCHIVE_TEMP_ID_BIT) << "temporary id " << std::hex << id << " left";
    EXPECT_TRUE(Get(m_dest, 12, 1) == Pattern(200, 11));
    EXPECT_TRUE(Get(m_dest, 50, 1) == Pattern(500, 51));
}

TEST_F(ImportFiles, CorruptSourceStreamsAreSkipped) {
    // The offset has to be read while the archive is still open; releasing it before the edit
    // makes the later import read the changed bytes from disk.
    const uint64_t offset = StoredEntry(m_source, 50, 1).offset;
    ExeArchiveRelease(m_source);
    Bytes disk = Load(m_sourceName);
    // Flips one bit of the eleventh stored byte, inside the stream of 500 bytes.
    disk[offset + 10] ^= 1;
    Store(m_sourceName, disk);
    m_source = Reopen(m_sourceName, FILE_OPEN_READ);
    ASSERT_TRUE(m_source);

    Progress progress;
    bool canceled = false;
    Import(m_source, m_dest, &progress, &canceled);
    EXPECT_TRUE(Get(m_dest, 10, 0) == Pattern(3000, 10));
    EXPECT_TRUE(Get(m_dest, 30, 0) == Compressible(100000, 30));
    // The import ignores a failed copy and still relinks at the group's marked record, so stream 0
    // reaches id 50 even if the damaged stream was the last one.
    EXPECT_TRUE(Get(m_dest, 50, 0) == Pattern(400, 50)) << "the sound stream of the file";
    EXPECT_FALSE(Get(m_dest, 50, 1).has_value()) << "the damaged stream is not copied";
    for (uint32_t id : Ids(m_dest))
        EXPECT_FALSE(id & ARCHIVE_TEMP_ID_BIT);
}
