/*
 * Drives the archive manager over an in-memory file and checks its on-disk bytes, its reuse of
 * space, its shared files and its answers to damaged directories and broken preconditions. Where
 * content matters, a Model receives the same writes, links and deletes as the archive, and its
 * snapshot is compared with what the manager holds. Changes only start a commit; Pump lets it
 * complete, so a test pumps before it relies on committed state or released space. Switching
 * automatic commits off gathers several changes into one uncommitted state, and switching them on
 * again starts the commit.
 */
#include "base/file/exearchivemgr.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/file/exearchivetest.h"

using namespace ArchiveTest;

namespace {

// Sends one write to the archive and the model alike. Links and deletes have no such helper, so a
// test that compares content must repeat them on the model itself.
void Write(CArchiveMemFile& file, Model& model, uint32_t id, unsigned stream, const Bytes& data) {
    uint32_t index;
    ArchiveWriteStream(file.Mgr(), id, stream, data.data(), uint32_t(data.size()), 0, &index);
    model.Write(id, stream, data);
}

// Entry 0 stands for the descriptor, so index 0 can mean "no stream". The all-ones result cannot
// clash with a stored offset, as ARCHIVE_MAX_END is 2^48. The table read is the one in memory, so
// changes not yet committed are seen too.
uint64_t OffsetOf(CArchiveMemFile& file, uint32_t id, unsigned stream) {
    const uint32_t index = ArchiveFindStream(file.Mgr(), id, stream);
    return index ? file.Mgr()->entries[index].offset : ~uint64_t(0);
}

} // namespace

TEST(ExeArchiveMgr, FreshArchiveLayout) {
    CArchiveMemFile file;
    ASSERT_NE(file.Open(true), nullptr);
    file.Pump();
    // 16 entries of 24 bytes make 384, which takes one whole 512-byte block after the header's
    // block: 1024. The bytes on disk stop at 512 + 384 = 896.
    EXPECT_EQ(ArchiveGetEnd(file.Mgr()), 1024u) << "header block plus a 384-byte MFT";
    EXPECT_EQ(file.Close(), 1024u);
    const Bytes disk = DiskOf(file);
    ASSERT_EQ(disk.size(), 896u) << "the file ends inside the MFT's block";

    const uint8_t header[] = {'3', 'O', 'T', 0x1A, 32, 0, 0, 0, 0, 2, 0, 0};
    EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 12), Bytes(header, header + 12));
    EXPECT_EQ(LoadU32(&disk[12]), Crc32(0, disk.data(), 12));
    EXPECT_EQ(LoadU64(&disk[16]), 512u);
    EXPECT_EQ(LoadU32(&disk[24]), 384u);
    EXPECT_EQ(LoadU32(&disk[28]), 0u) << "the completed commit clears the modifying flag";

    const uint8_t* mft = &disk[512];
    const uint8_t descriptor[] = {'M', 'f', 't', 0x1A, 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0};
    EXPECT_EQ(Bytes(mft, mft + 16), Bytes(descriptor, descriptor + 16));
    const uint8_t headerEntry[] = {0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 3, 0};
    EXPECT_EQ(Bytes(mft + 24, mft + 40), Bytes(headerEntry, headerEntry + 16));
    // Entry 2 starts at 2 * 24 = 48; its size lies 8 bytes in and its flags 14 bytes in, where 3
    // is FLAG_FIXED.
    EXPECT_EQ(LoadU32(mft + 48 + 8), 0u) << "the directory is empty";
    EXPECT_EQ(mft[48 + 14], 3);
    EXPECT_EQ(LoadU64(mft + 72), 512u) << "the MFT entry names the MFT itself";
    EXPECT_EQ(LoadU32(mft + 80), 384u);
    // The MFT's checksum sits inside its own entry, bytes 72 to 95, and cannot cover itself, so
    // the sum runs over bytes 0-71 and goes on at 96.
    uint32_t crc = Crc32(Crc32(0, mft, 72), mft + 96, 384 - 96);
    EXPECT_EQ(LoadU32(mft + 92), crc);
}

TEST(ExeArchiveMgr, RoundTripOfManySizes) {
    // Sizes sit on and to either side of block multiples, where rounding errors would show, and
    // include an empty stream.
    const uint32_t sizes[] = {0,     1,      31,     32,   33,   511,  512,   513,
                              1023,  1024,   1025,   4095, 4096, 4097, 65535, 65536,
                              65537, 131072, 300001, 7,    8,    9};
    Model model;
    std::set<uint32_t> universe;
    CArchiveMemFile file;
    ASSERT_NE(file.Open(true), nullptr);
    uint32_t id = 1;
    for (uint32_t size : sizes) {
        Write(file, model, id, 0, Pattern(size, id));
        // Every third id gets a second stream under the highest number a uint8_t holds: id 6
        // stores 511 bytes in stream 0 and 255 in stream 255.
        if (id % 3 == 0)
            Write(file, model, id, 255, Pattern(size / 2, id + 1000));
        universe.insert(id++);
    }
    ASSERT_TRUE(ArchiveLinkFile(file.Mgr(), 500, 7));
    model.Link(500, 7);
    universe.insert(500);
    file.Pump();
    ExpectMgrContent(file, model.Snap(), universe, "before close");
    file.Close();

    // A second manager loads the bytes left on disk, so nothing can match merely because the first
    // one still had it in memory.
    CArchiveMemFile reopened(file.Disk().Ptr(), file.Disk().Count());
    ASSERT_NE(reopened.Open(false), nullptr);
    ExpectMgrContent(reopened, model.Snap(), universe, "after reopening");
    uint32_t lowest;
    uint32_t highest;
    EXPECT_TRUE(ArchiveGetIdRange(reopened.Mgr(), 500, &lowest, &highest));
    EXPECT_EQ(lowest, 7u);
    EXPECT_EQ(highest, 500u);
}

TEST(ExeArchiveMgr, FreedBlocksWaitForTheNextCommit) {
    Model model;
    CArchiveMemFile file;
    ASSERT_NE(file.Open(true), nullptr);
    Write(file, model, 1, 0, Pattern(2000, 1));
    Write(file, model, 2, 0, Pattern(100, 2));
    file.Pump();
    const uint64_t oldOffset = OffsetOf(file, 1, 0);

    // With commits held back, the delete and the write share one uncommitted state, in which the
    // last commit still names the old blocks.
    ArchiveSetAutoCommit(file.Mgr(), false);
    ArchiveDeleteFile(file.Mgr(), 1);
    model.Delete(1);
    Write(file, model, 3, 0, Pattern(2000, 3));
    const uint64_t rewritten = OffsetOf(file, 3, 0);
    // 2000 bytes take four blocks, 2048 bytes, so the two files are apart when one starts at or
    // after the other's end.
    EXPECT_TRUE(rewritten >= oldOffset + 2048 || rewritten + 2048 <= oldOffset)
        << "blocks the committed state names are not reused before a commit forgets them";
    ArchiveSetAutoCommit(file.Mgr(), true);
    EXPECT_TRUE(ArchiveIsCommitting(file.Mgr()));
    file.Pump();

    // That commit completed: the old blocks are free again.
    const uint64_t end = ArchiveGetEnd(file.Mgr());
    // 1900 bytes also round up to four blocks, so the hole left by id 1 is large enough.
    Write(file, model, 4, 0, Pattern(1900, 4));
    const uint64_t reused = OffsetOf(file, 4, 0);
    EXPECT_LT(reused, end) << "the file fits into released space";
    EXPECT_TRUE(reused < oldOffset + 2048 && reused + 2048 > oldOffset)
        << "the released blocks of the deleted file are taken";
    file.Pump();
    ExpectMgrContent(file, model.Snap(), {1, 2, 3, 4}, "after reuse");
}

namespace {

// Copies the free ranges in ascending offset order. The copy stays as it was when later writes
// change the tree.
std::vector<FreeRange> FreeRanges(ArchiveMgr* mgr) {
    std::vector<FreeRange> ranges;
    CBTreeIter iter(true);
    for (void* range = BTreeIterFirst(&iter, &mgr->space.byOffset); range;
         range = BTreeIterStep(&iter))
        ranges.push_back(*static_cast<FreeRange*>(range));
    BTreeIterRelease(&iter);
    return ranges;
}

// The smallest free range that holds the bytes, the lowest offset among equals.
uint64_t BestFit(const std::vector<FreeRange>& ranges, uint32_t bytes) {
    // Rounds up to whole blocks: 600 becomes 1111 / 512 * 512 = 1024. The strict comparison below
    // keeps the first of equal ranges, which is the lowest only because the list is sorted by
    // offset.
    const uint64_t wanted = (bytes + 511) / 512 * 512;
    const FreeRange* best = nullptr;
    for (const FreeRange& range : ranges) {
        if (range.size >= wanted && (!best || range.size < best->size))
            best = &range;
    }
    return best ? best->offset : ~uint64_t(0);
}

} // namespace

TEST(ExeArchiveMgr, BestFitTakesTheSmallestRangeThatHolds) {
    CArchiveMemFile file;
    ASSERT_NE(file.Open(true), nullptr);
    Model model;
    // Holes of 3, 1 and 2 blocks, each followed by a file that stays.
    const uint32_t blocks[] = {3, 1, 2};
    for (uint32_t i = 0; i < 3; ++i) {
        Write(file, model, 10 + i, 0, Pattern(blocks[i] * 512, i));
        // The small file takes a block of its own and stays, so neighbouring holes cannot merge
        // into one larger range.
        Write(file, model, 20 + i, 0, Pattern(10, i));
        file.Pump();
    }
    for (uint32_t i = 0; i < 3; ++i)
        ArchiveDeleteFile(file.Mgr(), 10 + i);
    file.Pump();
    ArchiveDeleteFile(file.Mgr(), 20); // one more commit releases the holes
    file.Pump();

    // No commit may run from here on: it would take space for its own tables and release ranges
    // between the snapshot and the check.
    ArchiveSetAutoCommit(file.Mgr(), false);
    const uint32_t sizes[] = {512, 600, 1, 1500, 100000};
    for (uint32_t i = 0; i < 5; ++i) {
        // Taken afresh for each write, since the one before may have used up or split a range.
        const std::vector<FreeRange> ranges = FreeRanges(file.Mgr());
        const uint64_t expected = BestFit(ranges, sizes[i]);
        if (i == 0) {
            const auto exact = std::find_if(ranges.begin(), ranges.end(), [&](const FreeRange& r) {
                return r.offset == expected;
            });
            ASSERT_NE(exact, ranges.end());
            EXPECT_EQ(exact->size, 512u) << "a one-block hole fits exactly";
        }
        const uint64_t end = ArchiveGetEnd(file.Mgr());
        Write(file, model, 30 + i, 0, Pattern(sizes[i], 30 + i));
        EXPECT_EQ(OffsetOf(file, 30 + i, 0), expected == ~uint64_t(0) ? end : expected)
            << sizes[i] << " bytes: best fit, else the end of allocated space";
    }
    ArchiveSetAutoCommit(file.Mgr(), true);
    file.Pump();
}

TEST(ExeArchiveMgr, FreeingTheLastRangesLowersTheEnd) {
    CArchiveMemFile file;
    ASSERT_NE(file.Open(true), nullptr);
    Model model;
    Write(file, model, 1, 0, Pattern(100, 1));
    file.Pump();
    const uint64_t before = ArchiveGetEnd(file.Mgr());
    Write(file, model, 2, 0, Pattern(50000, 2));
    file.Pump();
    // 50000 bytes round up to 98 blocks, 50176 bytes, so placing them at the old end moves it by
    // more than 50000.
    ASSERT_GT(ArchiveGetEnd(file.Mgr()), before + 50000);
    ArchiveDeleteFile(file.Mgr(), 2);
    file.Pump();
    ArchiveSetAutoCommit(file.Mgr(), true); // nothing pending: no commit
    // The empty writes serve to start further commits: freed ranges become free only when a later
    // commit completes, and these add no data blocks that could hold the end up.
    Write(file, model, 3, 0, Bytes());      // an empty stream allocates nothing
    file.Pump();
    Write(file, model, 4, 0, Bytes());
    file.Pump();
    const uint64_t end = file.Close();
    EXPECT_LT(end, before + 50000) << "the deleted file's blocks and old tables were given back";
    EXPECT_EQ(file.Disk().Count(), end) << "a closed archive is cut to its allocated space";
}

TEST(ExeArchiveMgr, CommitCountWrapsToOne) {
    CArchiveMemFile file;
    ASSERT_NE(file.Open(true), nullptr);
    // The commit that creates the archive must finish first, so that the next one is the first to
    // count on from the value set here.
    file.Pump();
    file.Mgr()->commitCount = 0xFFFFFFFF;
    Model model;
    Write(file, model, 1, 0, Pattern(10, 1));
    file.Pump();
    // The count passes over 0, and the single write accounts for exactly one commit.
    EXPECT_EQ(file.Mgr()->commitCount, 1u);
    file.Close();
    CArchiveMemFile reopened(file.Disk().Ptr(), file.Disk().Count());
    ASSERT_NE(reopened.Open(false), nullptr);
    EXPECT_EQ(reopened.Mgr()->commitCount, 1u);
}

TEST(ExeArchiveMgr, LinksShareOneStoredFile) {
    CArchiveMemFile file;
    ASSERT_NE(file.Open(true), nullptr);
    ArchiveMgr* mgr = file.Mgr();
    Model model;
    Write(file, model, 7, 0, Pattern(300, 7));
    Write(file, model, 7, 2, Pattern(30, 8));
    EXPECT_TRUE(ArchiveLinkFile(mgr, 7, 7)) << "a link to itself changes nothing";
    EXPECT_FALSE(ArchiveLinkFile(mgr, 8, 99)) << "a link to a missing id fails";
    EXPECT_TRUE(ArchiveLinkFile(mgr, 3, 7));
    EXPECT_TRUE(ArchiveLinkFile(mgr, 12, 7));
    Write(file, model, 5, 0, Pattern(40, 5));
    EXPECT_TRUE(ArchiveLinkFile(mgr, 5, 7)) << "linking over an id drops its own file";
    model.Link(3, 7);
    model.Link(12, 7);
    model.Link(5, 7);
    uint32_t lowest;
    uint32_t highest;
    ASSERT_TRUE(ArchiveGetIdRange(mgr, 12, &lowest, &highest));
    EXPECT_EQ(lowest, 3u);
    EXPECT_EQ(highest, 12u);
    EXPECT_FALSE(ArchiveGetIdRange(mgr, 99, &lowest, &highest));
    // A failed lookup resets the output: it still held 3 from the call before.
    EXPECT_EQ(lowest, 0u);

    TArray<ArchiveFileRecord> records;
    ArchiveEnumFiles(mgr, &records);
    // Streams 0 and 2 of the shared file; a third record would mean that the file id 5 had before
    // the link survived.
    ASSERT_EQ(records.Count(), 2u) << "one record per stream of the one stored file";
    for (const ArchiveFileRecord& record : records) {
        EXPECT_EQ(record.lowestId, 3u);
        EXPECT_EQ(record.highestId, 12u);
    }

    // Deleting takes away one name only. Ids 3, 5 and 12 still refer to the file, so its streams
    // must remain.
    EXPECT_TRUE(ArchiveDeleteFile(mgr, 7));
    EXPECT_FALSE(ArchiveDeleteFile(mgr, 7));
    model.Delete(7);
    file.Pump();
    ExpectMgrContent(file, model.Snap(), {3, 5, 7, 12}, "after deleting one of the linked ids");
}

TEST(ExeArchiveMgr, DirectoryMismatchesAreDroppedWithTheirMessage) {
    // Two files: ids 1 and 2 (entries 16 and 17), id 3 linked to id 2.
    CArchiveMemFile builder;
    ASSERT_NE(builder.Open(true), nullptr);
    Model model;
    // Gathers both writes and the link into a single commit.
    ArchiveSetAutoCommit(builder.Mgr(), false);
    Write(builder, model, 1, 0, Pattern(100, 1));
    Write(builder, model, 2, 0, Pattern(200, 2));
    ArchiveLinkFile(builder.Mgr(), 3, 2);
    ArchiveSetAutoCommit(builder.Mgr(), true);
    builder.Close();
    const Bytes base = DiskOf(builder);
    const MftView mft = HeaderMft(base);
    // The last case below looks for entry 17 by number, so the layout is confirmed first.
    ASSERT_EQ(EntryOfId(base, mft, 2), 17u);

    struct Case {
        const char* name;
        void (*damage)(Bytes&, MftView);
        const char16_t* message;
        std::set<uint32_t> present;
    };
    const Case cases[] = {
        {"slot beyond the MFT",
         [](Bytes& d, MftView m) {
             PatchDirectory(d, m, [](std::vector<DirSlot>& s) { s[0].mftIndex = 1000; });
         },
         u"Entry 1000 exists in directory but not mft",
         {2, 3}},
        {"slot naming a reserved entry",
         [](Bytes& d, MftView m) {
             // Entry 2 lies inside the table but below INDEX_FIRST_FILE, so a bounds check alone
             // would let it through.
             PatchDirectory(d, m, [](std::vector<DirSlot>& s) { s[0].mftIndex = INDEX_DIRECTORY; });
         },
         u"Entry 2 exists in directory but not mft",
         {2, 3}},
        {"entry without a slot",
         [](Bytes& d, MftView m) {
             PatchDirectory(d, m, [](std::vector<DirSlot>& s) {
                 // Clears each slot that names the entry, not just the first: ids 2 and 3 share
                 // entry 17, and one remaining slot would keep it in the directory.
                 for (DirSlot& slot : s) {
                     if (slot.mftIndex == 17)
                         slot = {0, 0};
                 }
             });
         },
         u"Entry 17 exists in mft but not directory",
         {1}},
    };
    for (const Case& c : cases) {
        Bytes disk = base;
        c.damage(disk, mft);
        // Must exist before Open, as the messages are logged during loading.
        LogCapture log;
        CArchiveMemFile file(disk.data(), uint32_t(disk.size()));
        ASSERT_NE(file.Open(false), nullptr) << c.name;
        EXPECT_TRUE(log.Saw(c.message)) << c.name;
        EXPECT_FALSE(log.Saw(u"Repairing corrupt archive")) << c.name << ": no scan is needed";
        Snapshot expected;
        // The link was made in the archive only, so the model has no id 3 and its expected content
        // is that of id 2.
        for (uint32_t id : c.present)
            expected[id] = model.Snap()[id == 3 ? 2 : id];
        ExpectMgrContent(file, expected, {1, 2, 3}, c.name);
    }
}

TEST(ExeArchiveMgr, ContractViolationsAreFatal) {
    CArchiveMemFile file;
    ASSERT_NE(file.Open(true), nullptr);
    uint32_t index;
    // Each statement runs in a child process that is expected to exit, so the archive here stays
    // as it was for the next check.
    EXPECT_EXIT(ArchiveWriteStream(file.Mgr(), 0, 0, "x", 1, 0, &index),
                ::testing::ExitedWithCode(1), "fileId != FILE_ID_UNUSED");
    EXPECT_EXIT(ArchiveWriteStream(file.Mgr(), 1, 0, "x", 1, 2, &index),
                ::testing::ExitedWithCode(1), "extraBytes <= size");
    // Nothing has been pumped since Open, so the creating commit is still in flight and a second
    // one may not start.
    EXPECT_EXIT(ArchiveCommit(file.Mgr()), ::testing::ExitedWithCode(1), "STATE_READY");
}
