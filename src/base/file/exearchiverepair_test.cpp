/*
 * Checks what the repair scan makes of damaged archives. GetFixture builds one small image,
 * recording where each committed table lies and what a Model says it must hold; a case copies the
 * bytes, damages the copy, opens it as a CArchiveMemFile and compares the content with a Snapshot.
 * Writable opens are also closed and opened again, to show that the repair was stored. The later
 * tests build their own archives to cut them short or count progress calls, or make single reads
 * of the fixture fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/file/exearchivemgr.h"
#include "base/file/exearchivetest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace exearchiverepair_test {

using namespace ArchiveTest;

namespace {

// Three commits: the empty archive, then files 10 (streams 0 and 1), 20 and its link 21,
// then files 30 and 40 (empty). Every MFT is still whole in the file afterwards.
struct Fixture {
    Bytes disk;
    MftView mft[4]; // by commit count
    Snapshot state[4];
    const std::set<uint32_t> universe = {10, 20, 21, 30, 40};
};

void Write(CArchiveMemFile& file, Model& model, uint32_t id, unsigned stream, const Bytes& data) {
    uint32_t index;
    ArchiveWriteStream(file.Mgr(), id, stream, data.data(), uint32_t(data.size()), 0, &index);
    model.Write(id, stream, data);
}

// Built on the first call and then shared. Callers get a const reference and damage copies of
// disk, so no case sees the damage of another.
const Fixture& GetFixture() {
    static const Fixture fixture = [] {
        Fixture f;
        CArchiveMemFile file;
        EXPECT_NE(file.Open(true), nullptr);
        file.Pump();
        f.mft[1] = {file.Mgr()->header.mftOffset, file.Mgr()->header.mftSize};
        Model model;
        // With automatic commits off, the three writes and the link share one commit. The total
        // must come out as exactly 3, or the indices of mft and state no longer match the tables.
        ArchiveSetAutoCommit(file.Mgr(), false);
        Write(file, model, 10, 0, Pattern(3000, 10));
        Write(file, model, 10, 1, Pattern(100, 11));
        Write(file, model, 20, 0, Pattern(700, 20));
        ArchiveLinkFile(file.Mgr(), 21, 20);
        model.Link(21, 20);
        ArchiveSetAutoCommit(file.Mgr(), true);
        file.Pump();
        f.mft[2] = {file.Mgr()->header.mftOffset, file.Mgr()->header.mftSize};
        f.state[2] = model.Snap();
        ArchiveSetAutoCommit(file.Mgr(), false);
        Write(file, model, 30, 0, Pattern(5000, 30));
        Write(file, model, 40, 0, Bytes());
        ArchiveSetAutoCommit(file.Mgr(), true);
        file.Pump();
        f.mft[3] = {file.Mgr()->header.mftOffset, file.Mgr()->header.mftSize};
        f.state[3] = model.Snap();
        EXPECT_EQ(file.Mgr()->commitCount, 3u);
        file.Close();
        f.disk = DiskOf(file);
        return f;
    }();
    return fixture;
}

// The count sits at byte 4 of the table. The CRC is computed again afterwards, so the table still
// loads and only its age has changed.
void SetCommitCount(Bytes& disk, MftView mft, uint32_t count) {
    StoreU32(disk.data() + mft.offset + 4, count);
    FixMftCrc(disk, mft);
}

// The flags at byte 28 lie outside the 12 bytes that the header CRC covers, so the header stays
// valid without a new CRC.
void SetHeaderFlags(Bytes& disk, uint32_t flags) {
    StoreU32(disk.data() + 28, flags);
}

// SearchMft compares the first word of a block before it tries to load anything, so a table
// without its signature is passed over although the rest of it is whole.
void WipeSignature(Bytes& disk, MftView mft) {
    StoreU32(disk.data() + mft.offset, 0);
}

// The header names no MFT: every open must search.
void LoseHeaderMft(Bytes& disk) {
    StoreU32(disk.data() + 24, 0);
}

Snapshot Without(Snapshot state, std::initializer_list<uint32_t> ids) {
    for (uint32_t id : ids)
        state.erase(id);
    return state;
}

// Global because the progress callback receives two numbers and no context pointer. A test clears
// it before the open it wants to watch.
std::vector<std::pair<uint32_t, uint32_t>> s_progress;

void RecordProgress(uint32_t numerator, uint32_t denominator) {
    s_progress.emplace_back(numerator, denominator);
}

} // namespace

TEST(ExeArchiveRepair, DamagedArchivesOpenInTheirLastSoundState) {
    const Fixture& f = GetFixture();
    ASSERT_EQ(f.mft[3].offset + f.mft[3].size, f.disk.size()) << "the newest MFT ends the file";

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool scanned;      // the repair scan ran
        // The fixture is far below 1 MB, so a search counts 1 step and the verification its
        // minimum of 10: 11 with a search, 10 when the header's table loads and only streams are
        // checked, 0 when no scan runs.
        uint32_t searched; // progress denominator: MB searched plus the verify steps
        Snapshot expected;
    };
    const Case cases[] = {
        {"intact", [](Bytes&) {}, false, 0, f.state[3]},
        {"truncated before the newest MFT", [&](Bytes& d) { d.resize(f.mft[3].offset); }, true, 11,
         f.state[2]},
        {"repair flag on a sound archive", [](Bytes& d) { SetHeaderFlags(d, HEADER_FLAG_REPAIR); },
         true, 10, f.state[3]},
        {"stream bytes overwritten, repair requested",
         [&](Bytes& d) {
             // Entry 16 heads file 10 and its nextStream is the 100-byte stream 1. With the damage
             // in that second stream, DropFile must walk back through prev to the head before it
             // can remove the file; stream 0 goes too although its bytes are intact.
             const MftEntry entry = EntryAt(d, f.mft[3], EntryAt(d, f.mft[3], 16).nextStream);
             d[entry.offset + 50] ^= 0x40;
             SetHeaderFlags(d, HEADER_FLAG_REPAIR);
         },
         true, 10, Without(f.state[3], {10})},
        {"stored stream CRC flipped, repair requested",
         [&](Bytes& d) {
             // Ids 20 and 21 name the same entry. DropFile removes ids until none is left on it,
             // so the link disappears together with the file.
             PatchEntry(d, f.mft[3], EntryOfId(d, f.mft[3], 20), [](MftEntry& e) { e.crc ^= 1; });
             SetHeaderFlags(d, HEADER_FLAG_REPAIR);
         },
         true, 10, Without(f.state[3], {20, 21})},
        {"competing tables: count 1 follows 0xFFFFFFFF",
         [&](Bytes& d) {
             // The first commit's table really carries count 1. Left in place it would tie with
             // the altered second table, and on a tie the search keeps whichever lies first in the
             // file.
             WipeSignature(d, f.mft[1]);
             // 1 - 0xFFFFFFFF wraps to 2, which is positive as a signed number, so count 1 is the
             // newer one although it is smaller.
             SetCommitCount(d, f.mft[2], 1);
             SetCommitCount(d, f.mft[3], 0xFFFFFFFF);
             LoseHeaderMft(d);
         },
         true, 11, f.state[2]},
        {"competing tables: the higher count wins otherwise",
         [&](Bytes& d) {
             // The difference 0x80000000 - 0x7FFFFFFF is 1, so the third table is newer. Comparing
             // the counts themselves as signed numbers would pick the second.
             SetCommitCount(d, f.mft[2], 0x7FFFFFFF);
             SetCommitCount(d, f.mft[3], 0x80000000);
             LoseHeaderMft(d);
         },
         true, 11, f.state[3]},
        {"stream chain loops back on itself",
         [&](Bytes& d) {
             const uint32_t second = EntryAt(d, f.mft[3], 16).nextStream;
             PatchEntry(d, f.mft[3], second, [&](MftEntry& e) { e.nextStream = second; });
         },
         true, 11, f.state[2]},
        {"two further streams link in a ring",
         [&](Bytes& d) {
             const uint32_t a = EntryOfId(d, f.mft[3], 30);
             const uint32_t b = EntryOfId(d, f.mft[3], 40);
             // Both entries lose FLAG_FIRST_STREAM and point at each other. Each then has exactly
             // one predecessor, so counting predecessors does not reveal the ring; what does is
             // that no first stream leads into it.
             PatchEntry(d, f.mft[3], a, [&](MftEntry& e) {
                 e.flags = FLAG_ENTRY_USED;
                 e.nextStream = b;
             });
             PatchEntry(d, f.mft[3], b, [&](MftEntry& e) {
                 e.flags = FLAG_ENTRY_USED;
                 e.nextStream = a;
             });
         },
         true, 11, f.state[2]},
        {"two chains share a stream",
         [&](Bytes& d) {
             // The second stream of file 10 now follows two heads, entry 16 and the entry of file
             // 20. Dropping either file would take a stream from the other, so the table as a
             // whole must be refused.
             const uint32_t second = EntryAt(d, f.mft[3], 16).nextStream;
             PatchEntry(d, f.mft[3], EntryOfId(d, f.mft[3], 20),
                        [&](MftEntry& e) { e.nextStream = second; });
         },
         true, 11, f.state[2]},
        {"entry count differs from the size",
         [&](Bytes& d) {
             StoreU32(d.data() + f.mft[3].offset + 12, f.mft[3].size / 24 - 1);
             FixMftCrc(d, f.mft[3]);
         },
         true, 11, f.state[2]},
        {"trailer longer than the stream",
         [&](Bytes& d) {
             // Stream 0 of file 20 has 700 bytes, so 701 is the smallest trailer that cannot fit
             // in it.
             PatchEntry(d, f.mft[3], EntryOfId(d, f.mft[3], 20),
                        [](MftEntry& e) { e.extraBytes = 701; });
         },
         true, 11, f.state[2]},
        {"two streams claim the same blocks",
         [&](Bytes& d) {
             // File 20 is moved onto the start of file 10. Sorted by offset, the second of the two
             // ranges starts below the rounded end of the first, which ArchiveSpaceRebuild
             // refuses.
             const uint64_t at = EntryAt(d, f.mft[3], 16).offset;
             PatchEntry(d, f.mft[3], EntryOfId(d, f.mft[3], 20),
                        [&](MftEntry& e) { e.offset = at; });
         },
         true, 11, f.state[2]},
        {"bad magic", [](Bytes& d) { d[0] ^= 1; }, true, 11, f.state[3]},
        {"header CRC mismatch",
         [](Bytes& d) {
             // The block size at byte 8 becomes 1024, a valid power of two. The CRC at byte 12
             // stays as it was, so it alone shows the damage.
             d[8] = 0;
             d[9] = 4;
         },
         true, 11, f.state[3]},
        {"block size not a power of two",
         [](Bytes& d) {
             // The CRC over the first 12 bytes is made to match, so the block size itself must be
             // what the open rejects.
             StoreU32(d.data() + 8, 768);
             StoreU32(d.data() + 12, Crc32(0, d.data(), 12));
         },
         true, 11, f.state[3]},
        {"duplicate id in the directory",
         [&](Bytes& d) {
             PatchDirectory(d, f.mft[3],
                            [](std::vector<DirSlot>& s) { s[1].fileId = s[0].fileId; });
         },
         true, 11, f.state[2]},
    };
    for (const Case& c : cases) {
        Bytes disk = f.disk;
        c.damage(disk);
        for (bool writable : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (writable ? ", writable" : ", read-only"));
            LogCapture log;
            s_progress.clear();
            CArchiveMemFile file(disk.data(), uint32_t(disk.size()));
            ASSERT_NE(file.Open(writable, RecordProgress), nullptr);
            EXPECT_EQ(log.Saw(u"Repairing corrupt archive"), c.scanned);
            if (c.scanned) {
                ASSERT_FALSE(s_progress.empty());
                // The first report comes before any step is done. The last always carries the full
                // denominator, even when there were fewer entries than steps to report.
                EXPECT_EQ(s_progress.front(), std::make_pair(0u, c.searched));
                EXPECT_EQ(s_progress.back(), std::make_pair(c.searched, c.searched));
            }
            file.Pump();
            ExpectMgrContent(file, c.expected, f.universe, "repaired");
            if (!writable)
                continue;
            // The repair was committed: the next open needs no scan.
            file.Close();
            // A capture of its own, because the first one already holds the message of the repair.
            LogCapture again;
            CArchiveMemFile reopened(file.Disk().Ptr(), file.Disk().Count());
            ASSERT_NE(reopened.Open(false), nullptr);
            EXPECT_FALSE(again.Saw(u"Repairing corrupt archive"));
            ExpectMgrContent(reopened, c.expected, f.universe, "reopened after repair");
        }
    }
}

// An open that finds no table must tell two situations apart: bytes that may still be somebody's
// data, which it reports through unloadable and leaves as they are, and a file of length 0, which
// a writable open may fill with a new archive.
TEST(ExeArchiveRepair, WithoutAnyLoadableTableOnlyAnEmptyFileIsCreatedInPlace) {
    const Fixture& f = GetFixture();
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool empty;
    };
    const Case cases[] = {
        {"every MFT gone",
         [&](Bytes& d) {
             for (int i = 1; i <= 3; ++i)
                 WipeSignature(d, f.mft[i]);
         },
         false},
        {"bad magic and no MFT",
         [&](Bytes& d) {
             d[0] ^= 1;
             for (int i = 1; i <= 3; ++i)
                 WipeSignature(d, f.mft[i]);
         },
         false},
        {"shorter than a header", [](Bytes& d) { d.resize(31); }, false},
        {"empty file", [](Bytes& d) { d.clear(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes disk = f.disk;
        c.damage(disk);
        bool unloadable = false;
        CArchiveMemFile readOnly(disk.data(), uint32_t(disk.size()));
        EXPECT_EQ(readOnly.Open(false, nullptr, &unloadable), nullptr);
        EXPECT_EQ(unloadable, !c.empty);
        CArchiveMemFile writable(disk.data(), uint32_t(disk.size()));
        ArchiveMgr* mgr = writable.Open(true, nullptr, &unloadable);
        if (!c.empty) {
            EXPECT_EQ(mgr, nullptr) << "bytes no table was found in are never overwritten";
            EXPECT_TRUE(unloadable) << "the owner must keep the file aside";
            EXPECT_TRUE(DiskOf(writable) == disk);
            continue;
        }
        ASSERT_NE(mgr, nullptr);
        EXPECT_FALSE(unloadable);
        writable.Pump();
        ExpectMgrContent(writable, {}, f.universe, "created");
        EXPECT_EQ(writable.Close(), 1024u) << "a fresh archive";
    }
}

// The newest table lies in a hole in the middle of the file and a large file ends it, as
// after a long life of updates: cutting the file anywhere past the table keeps every file
// whose bytes are all still there.
TEST(ExeArchiveRepair, ACutFileKeepsEveryFileWhoseBytesRemain) {
    CArchiveMemFile file;
    ASSERT_NE(file.Open(true), nullptr);
    Model model;
    ArchiveSetAutoCommit(file.Mgr(), false);
    Write(file, model, 100, 0, Pattern(40000, 100)); // becomes the hole
    for (uint32_t id = 1; id <= 8; ++id)
        Write(file, model, id, id % 2, Pattern(300 + id * 400, id));
    ArchiveSetAutoCommit(file.Mgr(), true);
    file.Pump();
    ArchiveSetAutoCommit(file.Mgr(), false);
    // The blocks of file 100 are held back until this commit completes, so file 200 cannot use
    // them. They are free for the third commit, whose table then fits into the hole.
    ArchiveDeleteFile(file.Mgr(), 100);
    model.Delete(100);
    Write(file, model, 200, 0, Pattern(3000, 200));
    Write(file, model, 200, 1, Pattern(2000, 201));
    ArchiveSetAutoCommit(file.Mgr(), true);
    file.Pump();
    ArchiveSetAutoCommit(file.Mgr(), false);
    Write(file, model, 300, 0, Pattern(118 * 512, 300)); // larger than the hole: at the end
    ArchiveSetAutoCommit(file.Mgr(), true);
    file.Pump();
    file.Close();
    const Bytes disk = DiskOf(file);
    const MftView mft = HeaderMft(disk);
    const MftEntry dir = EntryAt(disk, mft, INDEX_DIRECTORY);
    // Directory and MFT are separate objects. A cut must spare both, or the newest table would not
    // load and the survivors would come from an older one.
    const uint64_t tableEnd = std::max(mft.offset + mft.size, dir.offset + dir.size);
    const MftEntry last = EntryAt(disk, mft, EntryOfId(disk, mft, 300));
    ASSERT_EQ(last.offset + last.size, disk.size()) << "the large file ends the archive";
    ASSERT_LT(tableEnd, last.offset) << "the table lies before the data of later files";

    const std::set<uint32_t> universe = {1, 2, 3, 4, 5, 6, 7, 8, 100, 200, 300};
    const Snapshot whole = model.Snap();
    // A file stays when every stream of it ends within the cut file.
    auto survivors = [&](uint64_t length) {
        Snapshot kept;
        for (const auto& [id, streams] : whole) {
            bool intact = true;
            for (uint32_t i = EntryOfId(disk, mft, id); i; i = EntryAt(disk, mft, i).nextStream) {
                const MftEntry entry = EntryAt(disk, mft, i);
                intact = intact && entry.offset + entry.size <= length;
            }
            if (intact)
                kept[id] = streams;
        }
        return kept;
    };
    std::vector<uint64_t> lengths = {disk.size() - 1, last.offset + 1, last.offset, tableEnd};
    // 4093 is 3 less than 8 blocks of 512, so each cut falls 3 bytes earlier within its block than
    // the one before.
    for (uint64_t length = tableEnd + 517; length < disk.size(); length += 4093)
        lengths.push_back(length);
    for (uint64_t length : lengths) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " of " + std::to_string(disk.size()));
        Bytes cut(disk.begin(), disk.begin() + std::ptrdiff_t(length));
        const Snapshot expected = survivors(length);
        CArchiveMemFile readOnly(cut.data(), uint32_t(cut.size()));
        ASSERT_NE(readOnly.Open(false), nullptr);
        ExpectMgrContent(readOnly, expected, universe, "read-only");
        CArchiveMemFile writable(cut.data(), uint32_t(cut.size()));
        ASSERT_NE(writable.Open(true), nullptr);
        writable.Pump();
        ExpectMgrContent(writable, expected, universe, "repaired");
        // New data lands right after what is left, not where the lost bytes were named.
        Model scratch;
        Write(writable, scratch, 400, 0, Pattern(100, 400));
        writable.Pump();
        // If the end still counted file 300, a cut at last.offset would leave it 60416 bytes too
        // far. The 4096 leave room for the new 100-byte file and the tables of the commits.
        EXPECT_LE(ArchiveGetEnd(writable.Mgr()), std::max<uint64_t>(length, tableEnd) + 4096);
        writable.Close();
        Snapshot withNew = expected;
        withNew[400][0] = Pattern(100, 400);
        CArchiveMemFile reopened(writable.Disk().Ptr(), writable.Disk().Count());
        LogCapture log;
        ASSERT_NE(reopened.Open(false), nullptr);
        EXPECT_FALSE(log.Saw(u"Repairing corrupt archive")) << "the repair was committed";
        std::set<uint32_t> withId = universe;
        withId.insert(400);
        ExpectMgrContent(reopened, withNew, withId, "reopened");
    }
}

TEST(ExeArchiveRepair, ProgressCoversEveryMegabyte) {
    // A 3 MB stream: the search reads 4 pieces and the verification takes 10 steps.
    CArchiveMemFile file;
    ASSERT_NE(file.Open(true), nullptr);
    Model model;
    Write(file, model, 1, 0, Pattern(3 * 1048576, 1));
    // VerifyStreams reports at most one step for an entry, so it takes many small files to pass
    // through all ten; the big stream alone would yield one.
    for (uint32_t id = 2; id < 40; ++id)
        Write(file, model, id, 0, Pattern(id * 10, id));
    file.Close();
    Bytes disk = DiskOf(file);
    LoseHeaderMft(disk);
    s_progress.clear();
    CArchiveMemFile damaged(disk.data(), uint32_t(disk.size()));
    ASSERT_NE(damaged.Open(false, RecordProgress), nullptr);
    // The file is slightly longer than 3 MB and rounds up to 4 search steps; the verification gets
    // its minimum of 10. Numerators 0 to 3 come from the search, 4 to 13 from the verification and
    // 14 from the closing report, which makes 15 calls.
    const uint32_t denominator = 4 + 10;
    ASSERT_EQ(s_progress.size(), 4u + 10u + 1u);
    for (uint32_t i = 0; i < s_progress.size(); ++i)
        EXPECT_EQ(s_progress[i], std::make_pair(i, denominator)) << "step " << i;
    std::set<uint32_t> universe;
    for (uint32_t id = 1; id < 40; ++id)
        universe.insert(id);
    ExpectMgrContent(damaged, model.Snap(), universe, "found by the search");
}

// Counts the reads of an undisturbed open, then repeats the open once for each of them with that
// read failing. Either the open is refused and the bytes stay as they were, or the newest content
// appears in full. An older state or a missing file would mean that a failed read was taken for
// damage.
TEST(ExeArchiveRepair, AFileThatCannotBeReadIsNeverWiped) {
    const Fixture& f = GetFixture();
    for (bool repairFlag : {false, true}) {
        Bytes disk = f.disk;
        if (repairFlag)
            SetHeaderFlags(disk, HEADER_FLAG_REPAIR);
        CArchiveMemFile counter(disk.data(), uint32_t(disk.size()));
        counter.SetFault(ARCHIVE_MEM_FAULT_NONE, 0);
        ASSERT_NE(counter.Open(false), nullptr);
        const uint32_t reads = counter.Reads();
        ASSERT_GE(reads, 3u);
        for (uint32_t k = 1; k <= reads; ++k) {
            SCOPED_TRACE("read " + std::to_string(k) + (repairFlag ? " with repair" : ""));
            CArchiveMemFile file(disk.data(), uint32_t(disk.size()));
            file.SetFault(ARCHIVE_MEM_FAULT_FAIL_READ, k);
            if (!file.Open(true)) {
                EXPECT_TRUE(DiskOf(file) == disk) << "a refused open leaves the file alone";
                continue;
            }
            file.Pump();
            // With the repair flag the failed read can hit the stream check. StreamCrc then
            // returns false and VerifyStreams keeps the file.
            ExpectMgrContent(file, f.state[3], f.universe, "opened despite a failed read");
        }
    }
}

} // namespace exearchiverepair_test
