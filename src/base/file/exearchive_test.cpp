/*
 * Exercises archives through the public calls, checking both what a caller reads back and what
 * ends up in the file. The usual path is to write streams, wait until the archive is idle, release
 * it, reopen the same name and compare. Damage tests change the file's bytes between release and
 * reopen, and other tests reach into the archive manager under ExeFileSection(). Waiting comes
 * before the release or a failure check because writes and commits may still be in flight when a
 * write call returns.
 */
#include "base/file/exearchive.h"

#include <gtest/gtest.h>

#include "base/file/exearchivefiletest.h"
#include "base/file/exefileplain.h"
#include "base/rtl/compress/cmpapi.h"

using namespace ArchiveTest;

namespace {

using ExeArchiveFiles = ArchiveFileTest;

// Stores bytes as they are, with a trailer of the given length: a stream of any shape.
void PutStored(ExeArchive* archive, uint32_t id, const Bytes& stored, uint32_t extraBytes) {
    // The manager is called directly below, without a public call to take the section, so the
    // helper has to hold it.
    CCritSectLock lock(ExeFileSection());
    archive->modified = true;
    uint32_t index;
    // stored already includes the trailer; extraBytes says how many of its last bytes are trailer.
    // A 300-byte content with a 6-byte record is passed as 306 bytes with extraBytes 6.
    ArchiveWriteStream(archive->m_archiveMgr, id, 0, stored.data(), uint32_t(stored.size()),
                       extraBytes, &index);
}

// Builds one trailer record: a 4-byte head of size and type, then the payload. The size is written
// as given, not derived from the payload, so a test can make a record that lies: size 12 with 4
// payload bytes claims 12 but occupies 8.
Bytes Record(uint16_t size, uint16_t type, std::initializer_list<uint8_t> payload) {
    Bytes record(4);
    StoreU16(record.data(), size);
    StoreU16(record.data() + 2, type);
    record.insert(record.end(), payload);
    return record;
}

// The zero payload only reserves room; the unpacked size is stored over it at offset 4, right
// after the head. The value is not checked here, so impossible sizes can be built too.
Bytes UnpackedSize(uint32_t bytes) {
    Bytes record = Record(8, 0x8001, {0, 0, 0, 0});
    StoreU32(record.data() + 4, bytes);
    return record;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Packs without an old source, the form ExeArchiveWritePacked requires. The buffer starts at the
// input's size and is cut to the length reported through bytes. Callers check that the data really
// shrank.
Bytes Compress(const Bytes& data) {
    Bytes packed(data.size());
    uint32_t bytes = 0;
    CmpCompress(packed.data(), &bytes, data.data(), uint32_t(data.size()), nullptr, 0, 0);
    packed.resize(bytes);
    return packed;
}

// Reads the 32-bit flags at byte 28 of a whole file image, so the image must hold at least 32
// bytes.
uint32_t HeaderFlags(const Bytes& disk) {
    return LoadU32(disk.data() + 28);
}

} // namespace

TEST_F(ExeArchiveFiles, RoundTripOfManySizesAndForms) {
    const std::string name = Name("roundtrip");
    Remove(name);
    ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    Model model;
    std::set<uint32_t> universe;
    uint32_t id = 1;
    // Each call takes the next id, so ids follow the order of the calls below and the later
    // lookups depend on that order.
    auto put = [&](const Bytes& data, unsigned stream = 0, unsigned flags = 0) {
        Put(archive, id, stream, data, flags);
        model.Write(id, stream, data);
        universe.insert(id++);
    };
    // These eleven sizes become ids 1 to 11. They include the empty stream and sizes one below, at
    // and one above 512 and 1024.
    for (uint32_t size : {0u, 1u, 10u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 65536u, 300001u})
        put(Pattern(size, size));
    // Compressible data around the size where the trailer starts to pay, and around blocks.
    for (uint32_t size = 8; size <= 64; ++size)
        put(Compressible(size, size));
    for (uint32_t size : {4000u, 4096u, 5000u, 1u << 20})
        put(Compressible(size, size));
    put(Compressible(5000, 1), 0, FILE_WRITE_RAW);
    put(Compressible(700, 2), 255);

    // Id 3 is the third size in the list above, 10 bytes.
    const MftEntry tiny = StoredEntry(archive, 3, 0);
    EXPECT_EQ(tiny.size, 10u);
    EXPECT_EQ(tiny.extraBytes, 0u) << "10 bytes cannot gain the trailer's 8";
    // The calls above used ids 1 to 74 and left id at 75, so id - 3 is 72, the megabyte, and id -
    // 2 is 73, the raw write. Adding a put after them shifts both.
    const MftEntry large = StoredEntry(archive, id - 3, 0);
    EXPECT_EQ(large.extraBytes, 8u) << "a compressible megabyte is stored compressed";
    EXPECT_LT(large.size, 1u << 16);
    EXPECT_EQ(StoredEntry(archive, id - 2, 0).size, 5000u) << "raw writes are not compressed";

    EXPECT_TRUE(SameContent(archive, model.Snap(), universe, {0, 255})) << "before closing";
    // A failed background write shows only once it has been carried out, so the failure check must
    // follow the wait.
    ExeArchiveWaitIdle(archive);
    EXPECT_FALSE(ExeArchiveHasFailed(archive));
    ExeArchiveRelease(archive);

    archive = Reopen(name, FILE_OPEN_READ);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(SameContent(archive, model.Snap(), universe, {0, 255})) << "after reopening";
    ExeArchiveRelease(archive);
}

// Covers the caller that compresses for itself: the archive must add only the trailer and must not
// compress a second time.
TEST_F(ExeArchiveFiles, PackedWriteIsStoredAsGivenAndReadsBackExpanded) {
    const std::string name = Name("packed");
    Remove(name);
    ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    const Bytes data = Compressible(70000, 4);
    const Bytes packed = Compress(data);
    // Makes sure the data meets the minimum gain that ExeArchiveWritePacked demands before it is
    // called.
    ASSERT_LT(packed.size() + 8, data.size());
    bool opened = false;
    ExeArchiveWritePacked(archive, 12, 0, packed.data(), uint32_t(packed.size()),
                          uint32_t(data.size()), &opened);
    // The write left the stream open for this caller, as opened records, so it has to be closed
    // before the archive is released.
    ExeArchiveCloseStream(archive, 12, 0, &opened);
    const MftEntry entry = StoredEntry(archive, 12, 0);
    EXPECT_EQ(entry.size, packed.size() + 8) << "the given bytes and the size trailer, no more";
    EXPECT_EQ(entry.extraBytes, 8u);
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);

    archive = Reopen(name, FILE_OPEN_READ);
    ASSERT_TRUE(archive);
    Model model;
    // The model holds the unpacked bytes, since that is what a reader must get.
    model.Write(12, 0, data);
    EXPECT_TRUE(SameContent(archive, model.Snap(), {12}, {0})) << "reads back expanded";
    ExeArchiveRelease(archive);
}

TEST_F(ExeArchiveFiles, OpenersShareOneStreamAndOneRead) {
    const std::string name = Name("shared");
    Remove(name);
    ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    const Bytes data = Compressible(200000, 3);
    Put(archive, 9, 0, data);
    // Finishing and reopening makes the openers below read from the file instead of finding the
    // content just written.
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);

    archive = Reopen(name, FILE_OPEN_READ);
    ASSERT_TRUE(archive);
    bool first = false;
    bool second = false;
    ASSERT_TRUE(ExeArchiveOpenStream(archive, 9, 0, FILE_OPEN_READ, &first));
    ASSERT_TRUE(ExeArchiveOpenStream(archive, 9, 0, FILE_OPEN_READ, &second));
    uint32_t bytesA = 0;
    uint32_t bytesB = 0;
    // Each lock is matched by its own ExeUnlock, even though both return the same pointer.
    const uint8_t* a = ExeArchiveLockStream(archive, 9, 0, &bytesA);
    const uint8_t* b = ExeArchiveLockStream(archive, 9, 0, &bytesB);
    EXPECT_EQ(a, b) << "both openers see the one decoded buffer";
    ASSERT_EQ(bytesA, data.size());
    EXPECT_TRUE(Bytes(a, a + bytesA) == data);
    EXPECT_TRUE(ExeArchiveStreamIsReady(archive, 9, 0));
    ExeUnlock(a);
    ExeUnlock(b);
    ExeArchiveCloseStream(archive, 9, 0, &first);
    ExeArchiveCloseStream(archive, 9, 0, &second);
    // Closing clears the caller's flag, so the flag keeps telling whether this caller still holds
    // the stream.
    EXPECT_FALSE(first);
    ExeArchiveRelease(archive);
}

TEST_F(ExeArchiveFiles, RewriteKeepsLockedBytesUntilUnlocked) {
    const std::string name = Name("rewrite");
    Remove(name);
    ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    const Bytes before = Pattern(3000, 1);
    const Bytes after = Pattern(100, 2);
    bool opened = false;
    ExeArchiveWriteStream(archive, 4, 0, before.data(), 3000, 0, &opened);
    uint32_t bytes = 0;
    const uint8_t* old = ExeArchiveLockStream(archive, 4, 0, &bytes);
    // The stream is still open and locked here, so the new content may not reuse or free the
    // buffer that old points to.
    ExeArchiveWriteStream(archive, 4, 0, after.data(), 100, 0, &opened);
    // bytes still holds 3000 from the first lock; the write does not change it.
    EXPECT_TRUE(Bytes(old, old + bytes) == before) << "the locked bytes stay as they were";
    ExeUnlock(old);
    // Only a new lock shows the new content, and it sets bytes to 100.
    const uint8_t* now = ExeArchiveLockStream(archive, 4, 0, &bytes);
    EXPECT_TRUE(Bytes(now, now + bytes) == after);
    ExeUnlock(now);
    ExeArchiveCloseStream(archive, 4, 0, &opened);
    ExeArchiveRelease(archive);
}

TEST_F(ExeArchiveFiles, CorruptStreamLocksEmptyAndIsDroppedAtTheNextOpen) {
    const std::string name = Name("corrupt");
    Remove(name);
    ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    Put(archive, 5, 0, Pattern(2000, 5));
    Put(archive, 6, 0, Pattern(2000, 6));
    // Id 7 names the same stored file as id 5, so damage to one is damage to both.
    ExeArchiveLink(archive, 7, 5);
    // The offset has to be taken while the archive is open; it is used on the file image after the
    // release.
    const uint64_t offset = StoredEntry(archive, 5, 0).offset;
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);
    Bytes disk = Load(name);
    // Flipping one bit leaves the stream's length and its table entry as they were, so only the
    // content check can notice.
    disk[offset + 1000] ^= 0x10;
    Store(name, disk);

    archive = Reopen(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    // The second pass proves that a corrupt stream is reported at each read, not just the first.
    // Each pass has its own log capture, so the message of the first cannot satisfy the second.
    for (int lock = 0; lock < 2; ++lock) {
        LogCapture log;
        const std::optional<Bytes> got = Get(archive, 5, 0);
        // A value that is empty means the stream exists but has no usable bytes; no value would
        // mean it is absent. After the repair below, the answer changes from the first to the
        // second.
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(got->empty()) << "a stream failing its CRC has no bytes";
        EXPECT_TRUE(log.Saw(u"File 0x5 stream 0x0 is corrupt")) << "lock " << lock;
    }
    EXPECT_TRUE(Get(archive, 6, 0) == Pattern(2000, 6));
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);
    EXPECT_TRUE(HeaderFlags(Load(name)) & HEADER_FLAG_REPAIR) << "the next open must repair";

    // The capture must exist before the reopen, because the repair message is logged during the
    // open. The repair happens although only read access is asked for.
    LogCapture log;
    archive = Reopen(name, FILE_OPEN_READ);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(log.Saw(u"Repairing corrupt archive"));
    EXPECT_FALSE(Get(archive, 5, 0).has_value());
    EXPECT_FALSE(Get(archive, 7, 0).has_value()) << "linked ids go with the damaged file";
    EXPECT_TRUE(Get(archive, 6, 0) == Pattern(2000, 6));
    ExeArchiveRelease(archive);
}

// Feeds hand-made trailers to the reader, which must either return the exact content or report
// corruption and return nothing.
TEST_F(ExeArchiveFiles, TrailersAreCheckedBeforeTheyAreTrusted) {
    const Bytes data = Compressible(6000, 7);
    const Bytes packed = Compress(data);
    ASSERT_LT(packed.size(), data.size());
    const Bytes raw = Pattern(300, 8);
    struct Case {
        const char* name;
        Bytes stored;
        uint32_t extraBytes;
        std::optional<Bytes> expected; // nothing: corrupt
    };
    // A record's size counts its 4-byte head, and the records must fit the trailer. Of the unknown
    // types, 0x0005 is skipped while 0x8002, with the top bit set, makes the stream corrupt. In
    // the second row the trailer is 8 + 8 = 16 bytes: the first record is passed over and the
    // second gives 6000. A size record of 4 bytes is all head and has no room for its value.
    const Case cases[] = {
        {"unpacked size", Concat({packed, UnpackedSize(6000)}), 8, data},
        {"optional record skipped",
         Concat({packed, Record(8, 0x0005, {1, 2, 3, 4}), UnpackedSize(6000)}), 16, data},
        {"optional record only", Concat({raw, Record(6, 0x0005, {9, 9})}), 6, raw},
        {"required unknown type", Concat({packed, Record(8, 0x8002, {0, 0, 0, 0})}), 8, {}},
        {"record of size 0", Concat({packed, Record(0, 0x0005, {0, 0, 0, 0})}), 8, {}},
        {"record smaller than its head", Concat({packed, Record(2, 0x0005, {0, 0, 0, 0})}), 8, {}},
        {"record beyond the trailer", Concat({packed, Record(12, 0x0005, {0, 0, 0, 0})}), 8, {}},
        {"trailer shorter than a head", Concat({raw, Bytes{1, 2, 3}}), 3, {}},
        {"size record too short",
         Concat({packed, Record(4, 0x8001, {}), Record(4, 0x0005, {})}),
         8,
         {}},
        {"unpacked size beyond any content", Concat({packed, UnpackedSize(0xFFFFFFFF)}), 8, {}},
        {"unpacked smaller than packed", Concat({packed, UnpackedSize(10)}), 8, {}},
        {"data that does not decode",
         Concat({Bytes{0, 0, 0, 0xF0, 1, 2, 3, 4}, UnpackedSize(6000)}),
         8,
         {}},
    };
    const std::string name = Name("trailers");
    Remove(name);
    ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    uint32_t id = 1;
    for (const Case& c : cases)
        PutStored(archive, id++, c.stored, c.extraBytes);
    // Starts again at 1 so that each case meets the id it was stored under.
    id = 1;
    for (const Case& c : cases) {
        LogCapture log;
        const std::optional<Bytes> got = Get(archive, id++, 0);
        // Even a corrupt stream must still be found; only its content is refused.
        ASSERT_TRUE(got.has_value()) << c.name;
        if (c.expected) {
            EXPECT_TRUE(*got == *c.expected) << c.name;
            EXPECT_FALSE(log.Saw(u"is corrupt")) << c.name;
        } else {
            EXPECT_TRUE(got->empty()) << c.name;
            EXPECT_TRUE(log.Saw(u"is corrupt")) << c.name;
        }
    }
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);
}

TEST_F(ExeArchiveFiles, OpenSharesAndRefuses) {
    const std::string name = Name("open");
    Remove(name);
    // Starts at a value no check below expects, so the open call itself must store the result.
    unsigned error = 99;
    ExeArchive* reader = Open(name, FILE_OPEN_READ, &error);
    EXPECT_FALSE(reader) << "a missing file is not created without write access";
    EXPECT_EQ(error, 2u);

    ExeArchive* writer = Open(name, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(writer);
    EXPECT_EQ(error, 0u);
    // Read access is already covered by the writer, so the open object is shared and gains a
    // reference, which the release below gives back.
    ExeArchive* again = Open(name, FILE_OPEN_READ, &error);
    EXPECT_EQ(again, writer) << "one object per path";
    ExeArchiveRelease(again);
    ExeArchiveWaitIdle(writer);
    ExeArchiveRelease(writer);

    // The last reference has been released above; otherwise this open would share the writable
    // object and the refusal below could not be tested.
    reader = Reopen(name, FILE_OPEN_READ);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(Open(name, FILE_OPEN_WRITE, &error)) << "open read-only: no write access";
    EXPECT_NE(error, 0u) << "a refused open reports why";
    EXPECT_FALSE(ExeArchiveDelete(reader, 1)) << "a read-only archive is not changed";
    ExeArchiveRelease(reader);

    const std::string plain = Name("plain");
    Store(plain, Bytes{1, 2, 3});
    // While this object is open the path belongs to a standalone file, and the archive open must
    // refuse it before the content matters.
    ExeStandaloneFile* file =
        ExeStandaloneOpen(m_files.Path(plain.c_str()).c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(file);
    EXPECT_FALSE(Open(plain, FILE_OPEN_READ, &error));
    EXPECT_EQ(error, 5u) << "open as the other kind of file";
    ExeStandaloneRelease(file);

    const std::string junk = Name("junk");
    // Opened for reading, an unusable file is refused. With write access the same three bytes are
    // set aside and replaced, as the next test shows.
    Store(junk, Bytes{1, 2, 3});
    EXPECT_FALSE(Open(junk, FILE_OPEN_READ, &error)) << "three bytes are no archive";
    EXPECT_EQ(error, 6u);
    Remove(junk);
}

TEST_F(ExeArchiveFiles, UnloadableFileIsKeptAsideAndANewArchiveStarts) {
    const std::string name = Name("aside");
    Remove(name);
    ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    Put(archive, 1, 0, Pattern(3000, 1));
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);
    Bytes sound = Load(name);
    // Guarantees that blocks exist beyond the first one for the loop below to wipe.
    ASSERT_GT(sound.size(), 1024u);
    // No table left anywhere: the signature of every 512-byte block is wiped.
    Bytes noTable = sound;
    // Starting at 512 leaves the first block intact, so this file fails for want of a table,
    // unlike the three-byte file. The bound keeps the 4-byte store inside the last, possibly
    // partial, block.
    for (size_t at = 512; at + 4 <= noTable.size(); at += 512)
        StoreU32(noTable.data() + at, 0);
    const Bytes damaged[] = {Bytes{1, 2, 3}, noTable};
    for (size_t i = 0; i < std::size(damaged); ++i) {
        SCOPED_TRACE("damaged file " + std::to_string(i + 1));
        Store(name, damaged[i]);
        // The first pass leaves name.damaged1 behind, so the second must pick name.damaged2. That
        // is why the copies are removed only after the loop.
        const std::string aside = name + ".damaged" + std::to_string(i + 1);
        archive = Reopen(name, FILE_OPEN_WRITE);
        ASSERT_TRUE(archive) << "the program can still start";
        EXPECT_FALSE(Get(archive, 1, 0).has_value()) << "a new, empty archive";
        // Writing to the new archive shows that it is usable and that its commits leave the kept
        // copy alone.
        Put(archive, 2, 0, Pattern(100, 2));
        ExeArchiveWaitIdle(archive);
        ExeArchiveRelease(archive);
        EXPECT_TRUE(Load(aside) == damaged[i]) << "the damaged bytes are kept as they were";
    }
    for (size_t i = 0; i < std::size(damaged); ++i)
        Remove(name + ".damaged" + std::to_string(i + 1));
    Remove(name);
}

TEST_F(ExeArchiveFiles, AnArchiveNameThatIsALinkIsRefused) {
    const std::string victim = Name("victim");
    const std::string name = Name("linked");
    Store(victim, Bytes{'k', 'e', 'e', 'p'});
    // symlink fails when the name already exists, so leftovers of an earlier run must go first.
    Remove(name);
    ASSERT_EQ(symlink(m_files.Host(victim.c_str()).c_str(), m_files.Host(name.c_str()).c_str()), 0);
    unsigned error = 0;
    EXPECT_FALSE(Open(name, FILE_OPEN_WRITE, &error)) << "the archive was opened through a link";
    EXPECT_NE(error, 0u);
    // A refusal alone is not enough: the target must not have been changed on the way to it.
    EXPECT_TRUE(Load(victim) == (Bytes{'k', 'e', 'e', 'p'})) << "the link's target was written";
    Remove(name);
    Remove(victim);
}

TEST_F(ExeArchiveFiles, AFullTableRefusesNewStreamsWithoutEnding) {
    const std::string name = Name("full");
    Remove(name);
    ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    Put(archive, 1, 0, Pattern(500, 1));
    Put(archive, 2, 0, Pattern(500, 2));
    {
        CCritSectLock lock(ExeFileSection());
        // Lowering the limit to the current count makes the table full at once, without having to
        // store streams up to the real limit.
        archive->m_archiveMgr->entryLimit = archive->m_archiveMgr->entries.Count();
    }
    // The first two cases need an additional table entry and must be dropped. The third reuses the
    // entry of id 2, so it succeeds even when the table is full.
    const struct {
        const char* name;
        uint32_t id;
        unsigned stream;
        bool kept;
    } cases[] = {
        {"new file", 3, 0, false},
        {"new stream of a stored file", 1, 1, false},
        {"new contents of a stored stream", 2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(archive, c.id, c.stream, Pattern(700, 9));
        EXPECT_EQ(Get(archive, c.id, c.stream).has_value(), c.kept);
    }
    // Has to come before the delete below, which removes this very file to free an entry for id 3.
    EXPECT_TRUE(Get(archive, 1, 0) == Pattern(500, 1)) << "stored files are untouched";
    ExeArchiveDelete(archive, 1);
    Put(archive, 3, 0, Pattern(700, 3));
    EXPECT_TRUE(Get(archive, 3, 0) == Pattern(700, 3)) << "a deleted file makes room";
    ExeArchiveWaitIdle(archive);
    ExeArchiveRelease(archive);
    Remove(name);
}

TEST_F(ExeArchiveFiles, FailedWriteIsReportedAndCommitsStop) {
    const std::string name = Name("failed");
    Remove(name);
    ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    Put(archive, 1, 0, Pattern(1000, 1));
    // The first commit must be complete before the fault is set, since id 1 is the committed state
    // expected after the reopen.
    ExeArchiveWaitIdle(archive);
    W9xFaultSet(W9X_FAULT_FAIL_WRITE, 1);
    Put(archive, 2, 0, Pattern(1000, 2));
    ExeArchiveWaitIdle(archive);
    // Confirms that the injected failure really happened, so the checks below do not pass for
    // another reason.
    EXPECT_TRUE(W9xFaultTripped());
    EXPECT_TRUE(ExeArchiveHasFailed(archive));
    // With the fault gone, writes for id 3 could succeed again; the archive must still refuse to
    // commit because its failed state lasts.
    W9xFaultClear();
    Put(archive, 3, 0, Pattern(1000, 3));
    ExeArchiveWaitIdle(archive);
    EXPECT_TRUE(ExeArchiveHasFailed(archive)) << "no commit completes after a failed write";
    ExeArchiveRelease(archive);

    archive = Reopen(name, FILE_OPEN_READ);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(Get(archive, 1, 0) == Pattern(1000, 1));
    // Id 2 met the fault and id 3 came after it, so neither may appear in the file.
    EXPECT_FALSE(Get(archive, 2, 0).has_value());
    EXPECT_FALSE(Get(archive, 3, 0).has_value());
    ExeArchiveRelease(archive);
}

TEST_F(ExeArchiveFiles, BrokenStreamContractsAreFatal) {
    // The style is a process-wide flag, so it is saved here and put back at the end for the tests
    // that follow.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style runs the child by starting the test program anew, which suits code with
    // background threads better than a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string name = Name("contracts");
    Remove(name);
    // The block runs in a child process, which must exit with code 1 and print the message. The
    // contract broken is deleting id 1 while opened still holds its stream.
    EXPECT_EXIT(
        {
            ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
            Put(archive, 1, 0, Pattern(10, 1));
            bool opened = false;
            ExeArchiveOpenStream(archive, 1, 0, FILE_OPEN_READ, &opened);
            ExeArchiveDelete(archive, 1);
            ExeArchiveCloseStream(archive, 1, 0, &opened);
        },
        ::testing::ExitedWithCode(1), "stream deleted while open");
    // The write leaves the stream open, and that stream holds a reference of its own. The wait
    // lets pending writes drop theirs, so the second release brings the count to zero while the
    // stream is still in the table.
    EXPECT_EXIT(
        {
            ExeArchive* archive = Open(name, FILE_OPEN_WRITE);
            bool opened = false;
            ExeArchiveWriteStream(archive, 2, 0, "x", 1, 0, &opened);
            ExeArchiveWaitIdle(archive); // no write holds the archive any more
            ExeArchiveRelease(archive);  // the opener's reference, wrongly
            ExeArchiveRelease(archive);
        },
        ::testing::ExitedWithCode(1), "m_hashTable empty at archive close");
    GTEST_FLAG_SET(death_test_style, style);
}
