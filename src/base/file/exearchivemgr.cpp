/*
 * Maps file ids to chains of table entries, one entry for each stream, and keeps the table, the
 * directory of ids and the header consistent on disk. Opening checks the header, then the table,
 * then the directory, and turns to the repair when one of them does not hold. Changes update the
 * tables in memory, queue the data writes and mark the archive dirty. A commit then writes
 * directory and table, flushes, points the header at the new table and flushes again; the
 * completion callbacks drive these steps through the write state, and space given up is released
 * only at the end.
 */
#include "base/file/exearchivemgr.h"

#include <algorithm>
#include <new>

#include "base/rtl/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlassert.h"

namespace {

// FLAG_FIXED is a mask that includes the used bit. An entry with the whole mask heads a chain,
// while a further stream carries only FLAG_ENTRY_USED.
bool IsFileEntry(const ArchiveMgr* mgr, uint32_t index) {
    return index >= INDEX_FIRST_FILE && index < mgr->entries.Count() &&
           (mgr->entries[index].flags & FLAG_FIXED) == FLAG_FIXED;
}

constexpr unsigned ENUM_RESERVE = 65536;
constexpr uint32_t MFT_HEAD_BYTES = INDEX_FIRST_FILE * MFT_ENTRY_SIZE; // 384
constexpr uint32_t MFT_CRC_SKIP = INDEX_MFT * MFT_ENTRY_SIZE;          // entry 3 is left out

// Record numbers are 1-based so that 0 can mean none. The result 0 is just as unambiguous, since
// no file entry lies below INDEX_FIRST_FILE.
uint32_t LookupMftIndex(const ArchiveMgr* mgr, uint32_t fileId) {
    const uint32_t rec = ArchiveIdFind(mgr->ids, fileId);
    return rec ? mgr->ids.records[rec - 1].mftIndex : 0;
}

// Entries.

uint32_t NewEntry(ArchiveMgr* mgr, uint32_t first, unsigned stream) {
    uint32_t index;
    if (mgr->freeEntries.Count()) {
        index = mgr->freeEntries.Pop();
    } else {
        // The limit is only asserted here, so callers that add streams have to ask ArchiveHasRoom
        // first.
        ASSERT(mgr->entries.Count() < mgr->entryLimit);
        index = mgr->entries.Add({});
    }
    MftEntry& entry = mgr->entries[index];
    // An unused entry loaded from the file may still describe bytes: they go back to space.
    ArchiveSpaceFree(&mgr->space, entry.offset, entry.size);
    entry = MftEntry{};
    entry.stream = uint8_t(stream);
    if (!first) {
        entry.flags = FLAG_FIXED;
        return index;
    }
    for (uint32_t i = first; i; i = mgr->entries[i].nextStream)
        ASSERTMSG(mgr->entries[i].stream != stream, "stream already in chain");
    // The new stream goes in right behind the first entry, because the ids name that first entry
    // and it must stay in place: adding 30 to 20 -> 25 gives 20 -> 30 -> 25.
    entry.flags = FLAG_ENTRY_USED;
    entry.nextStream = mgr->entries[first].nextStream;
    mgr->entries[first].nextStream = index;
    return index;
}

// Gives an entry new space and records what will be stored there; the caller still has to write
// the bytes at the returned offset. An empty stream takes no space and gets offset 0, so size, not
// offset, tells whether an entry has bytes.
uint64_t SpaceAlloc(ArchiveMgr* mgr, uint32_t index, uint32_t size, uint32_t extraBytes,
                    uint32_t crc) {
    ASSERT(extraBytes <= size);
    MftEntry& entry = mgr->entries[index];
    ArchiveSpaceFree(&mgr->space, entry.offset, entry.size);
    const uint64_t offset = size ? ArchiveSpaceTake(&mgr->space, size) : 0;
    entry.offset = offset;
    entry.size = size;
    entry.extraBytes = uint16_t(extraBytes);
    entry.crc = crc;
    // ArchiveLoadMft rejects a table whose header entry lies anywhere but at offset 0.
    if (index == INDEX_HEADER)
        ASSERT(offset == 0 && crc == 0);
    return offset;
}

void MakeFixed(ArchiveMgr* mgr, uint32_t index) {
    mgr->entries[index] = MftEntry{};
    mgr->entries[index].flags = FLAG_FIXED;
}

bool IsFixed(const MftEntry& entry) {
    return entry.flags == FLAG_FIXED && !entry.extraBytes && !entry.stream && !entry.nextStream;
}

// Commit.

void NoteIoFailure(ArchiveMgr* mgr) {
    // The flag stays set after the first failure, so the message appears once and MaybeCommit
    // starts no further commit.
    if (mgr->ioFailed)
        return;
    mgr->ioFailed = true;
    LogMsg(2, u"Archive write failed: changes after the last commit are not saved");
}

// Rewrites just the table offset, table size and flags. These lie behind the 12 bytes that the
// header CRC covers, so the CRC stays valid and the identifying part of the header is left alone.
void WriteHeaderTail(ArchiveMgr* mgr, uint64_t mftOffset, uint32_t mftSize) {
    uint8_t tail[ARCHIVE_HEADER_TAIL];
    StoreU64(tail, mftOffset);
    StoreU32(tail + 8, mftSize);
    StoreU32(tail + 12, mgr->header.flags);
    mgr->io.writeAsync(mgr->io.user, ARCHIVE_HEADER_SIZE - ARCHIVE_HEADER_TAIL, tail, sizeof(tail));
}

// A change made while a commit is in flight is not lost when this declines: dirty stays set, and
// ArchiveOnIoComplete calls here again once that commit has finished.
void MaybeCommit(ArchiveMgr* mgr) {
    if (mgr->autoCommit && mgr->dirty && mgr->writeState == STATE_READY && !mgr->ioFailed)
        ArchiveCommit(mgr);
}

// The commit in flight failed: what it would have freed still belongs to the committed
// state on disk, and its changes stay uncommitted.
void CommitFailed(ArchiveMgr* mgr) {
    ArchiveSpace* space = &mgr->space;
    // Appending keeps the ranges that joined the pending list after the commit began.
    space->pending.Append(space->committing.Ptr(), space->committing.Count());
    space->committing.Clear();
    mgr->writeState = STATE_READY;
    mgr->dirty = true;
}

// Slot 0 has no entry of its own: its 24 bytes hold the signature, the commit count and the entry
// count, which the loader compares with the table's size.
void StoreMft(const ArchiveMgr* mgr, uint8_t* bytes) {
    StoreU32(bytes, SIGNATURE);
    StoreU32(bytes + 4, mgr->commitCount);
    StoreU32(bytes + 8, 0);
    StoreU32(bytes + 12, mgr->entries.Count());
    StoreU64(bytes + 16, 0);
    for (unsigned i = 1; i < mgr->entries.Count(); ++i)
        MftEntryStore(mgr->entries[i], bytes + i * MFT_ENTRY_SIZE);
}

// The table's own entry stores this CRC and so cannot be part of it. With 24-byte entries, bytes
// 72 to 95 are skipped and the rest is hashed in two runs.
uint32_t MftCrc(const uint8_t* bytes, uint32_t size) {
    const uint32_t crc = Crc32(0, bytes, MFT_CRC_SKIP);
    return Crc32(crc, bytes + MFT_CRC_SKIP + MFT_ENTRY_SIZE, size - MFT_CRC_SKIP - MFT_ENTRY_SIZE);
}

// Load.

bool LoadHeader(ArchiveMgr* mgr, uint64_t fileSize) {
    uint8_t bytes[ARCHIVE_HEADER_SIZE];
    if (fileSize < ARCHIVE_HEADER_SIZE || !ArchiveReadSync(mgr, 0, bytes, sizeof(bytes)))
        return false;
    ArchiveHeader& header = mgr->header;
    ArchiveHeaderLoad(&header, bytes);
    // A power of two shares no bit with the number below it: 512 & 511 is 0, but 513 & 512 is 512.
    // The offset mask in ArchiveLoadMft relies on this.
    const bool blockOk = header.blockSize && !(header.blockSize & (header.blockSize - 1)) &&
                         header.blockSize <= ARCHIVE_MAX_BLOCK_SIZE;
    if (header.magic != ARCHIVE_MAGIC || header.headerSize < ARCHIVE_HEADER_SIZE || !blockOk ||
        header.headerCrc != Crc32(0, bytes, 12)) {
        header.blockSize = ARCHIVE_BLOCK_SIZE;
        return false;
    }
    mgr->space.blockSize = header.blockSize;
    return true;
}

// A header that fails its checks no longer says where the MFT is or how large a block is:
// the repair searches for the MFT at the default block size, and a writable open rewrites
// the head once one is found.
void ResetDamagedHeader(ArchiveMgr* mgr) {
    LogMsg(2, u"Archive header is damaged: searching for the table");
    mgr->headerDamaged = true;
    mgr->header = ArchiveHeader{ARCHIVE_MAGIC, ARCHIVE_HEADER_SIZE, ARCHIVE_BLOCK_SIZE, 0, 0, 0, 0};
    uint8_t bytes[ARCHIVE_HEADER_SIZE];
    ArchiveHeaderStore(mgr->header, bytes);
    // The CRC covers the first 12 bytes only, so it can be computed from a stored header whose CRC
    // field is still 0.
    mgr->header.headerCrc = Crc32(0, bytes, 12);
    mgr->space.blockSize = ARCHIVE_BLOCK_SIZE;
}

bool ArchiveLoad(ArchiveMgr* mgr, uint64_t fileSize, bool writable, ArchiveProgressProc progress) {
    if (!LoadHeader(mgr, fileSize)) {
        // A failed read says nothing about the contents, so it must not be treated as a damaged
        // header and handed to the repair.
        if (fileSize < ARCHIVE_HEADER_SIZE || mgr->readFailed)
            return false;
        ResetDamagedHeader(mgr);
        return ArchiveRepair(mgr, fileSize, writable, progress, false);
    }
    ArchiveHeader& header = mgr->header;
    // Written as a subtraction so that offset plus size cannot overflow: in a file of 1000 bytes,
    // a table of 200 at offset 900 fails because 200 exceeds the remaining 100.
    const bool beyondFile =
        header.mftOffset > fileSize || header.mftSize > fileSize - header.mftOffset;
    const bool repairAsked = beyondFile || (header.flags & HEADER_FLAG_REPAIR);
    // The request for a repair has been read just above, so both flags can be dropped, in memory
    // only. A set modifying flag alone does not cause a repair.
    header.flags &= ~(HEADER_FLAG_MODIFYING | HEADER_FLAG_REPAIR);
    uint32_t commitCount;
    // The order matters: a size of 0 means that the header names no table yet, and the directory
    // can be read only through entries that have been loaded.
    const bool valid =
        header.mftSize &&
        ArchiveLoadMft(mgr, header.mftOffset, header.mftSize, fileSize, &commitCount) &&
        ArchiveLoadDirectory(mgr);
    // A cut file: the table loads, and the repair drops only the files whose bytes are gone.
    if (valid && !repairAsked && !mgr->beyondEnd)
        return true;
    return ArchiveRepair(mgr, fileSize, writable, progress, valid);
}

// Builds an empty archive. The header is written synchronously, naming no table, before the first
// commit is queued; that commit is still in flight when this returns true.
bool ArchiveCreate(ArchiveMgr* mgr) {
    mgr->entries.SetCount(INDEX_FIRST_FILE);
    mgr->entries.Zero(0, INDEX_FIRST_FILE);
    mgr->freeEntries.Clear();
    mgr->commitCount = 0;
    MakeFixed(mgr, INDEX_HEADER);
    MakeFixed(mgr, INDEX_MFT);
    MakeFixed(mgr, INDEX_DIRECTORY);
    ArchiveSpaceReset(&mgr->space, ARCHIVE_BLOCK_SIZE);

    ArchiveHeader& header = mgr->header;
    // The modifying flag has to be set already, because ArchiveCommit asserts it and this path
    // does not go through ArchiveMarkDirty.
    header = ArchiveHeader{ARCHIVE_MAGIC,        ARCHIVE_HEADER_SIZE, ARCHIVE_BLOCK_SIZE, 0, 0, 0,
                           HEADER_FLAG_MODIFYING};
    uint8_t bytes[ARCHIVE_HEADER_SIZE];
    ArchiveHeaderStore(header, bytes);
    header.headerCrc = Crc32(0, bytes, 12);
    ArchiveHeaderStore(header, bytes);
    // Taken first from a space that has just been reset, which is what puts the header at offset
    // 0.
    const uint64_t offset = SpaceAlloc(mgr, INDEX_HEADER, ARCHIVE_HEADER_SIZE, 0, 0);
    ASSERT(offset == 0);
    if (!mgr->io.writeSync(mgr->io.user, 0, bytes, sizeof(bytes)))
        return false;

    ArchiveIdEmpty(&mgr->ids, 0);
    mgr->writeState = STATE_READY;
    mgr->ioFailed = false;
    mgr->dirty = true;
    ArchiveCommit(mgr);
    return true;
}

// The manager was built with placement new on heap memory, so the destructor call and the free are
// separate steps.
void DestroyMgr(ArchiveMgr* mgr) {
    mgr->~ArchiveMgr();
    MemFree(mgr);
}

} // namespace

void ArchiveHeaderLoad(ArchiveHeader* header, const uint8_t bytes[ARCHIVE_HEADER_SIZE]) {
    header->magic = LoadU32(bytes);
    header->headerSize = LoadU32(bytes + 4);
    header->blockSize = LoadU32(bytes + 8);
    header->headerCrc = LoadU32(bytes + 12);
    header->mftOffset = LoadU64(bytes + 16);
    header->mftSize = LoadU32(bytes + 24);
    header->flags = LoadU32(bytes + 28);
}

void ArchiveHeaderStore(const ArchiveHeader& header, uint8_t bytes[ARCHIVE_HEADER_SIZE]) {
    StoreU32(bytes, header.magic);
    StoreU32(bytes + 4, header.headerSize);
    StoreU32(bytes + 8, header.blockSize);
    StoreU32(bytes + 12, header.headerCrc);
    StoreU64(bytes + 16, header.mftOffset);
    StoreU32(bytes + 24, header.mftSize);
    StoreU32(bytes + 28, header.flags);
}

void MftEntryLoad(MftEntry* entry, const uint8_t bytes[MFT_ENTRY_SIZE]) {
    entry->offset = LoadU64(bytes);
    entry->size = LoadU32(bytes + 8);
    entry->extraBytes = LoadU16(bytes + 12);
    entry->flags = LoadU8(bytes + 14);
    entry->stream = LoadU8(bytes + 15);
    entry->nextStream = LoadU32(bytes + 16);
    entry->crc = LoadU32(bytes + 20);
}

// The offsets must match MftEntryLoad, and the table's CRC is computed over these stored bytes
// rather than over the struct.
void MftEntryStore(const MftEntry& entry, uint8_t bytes[MFT_ENTRY_SIZE]) {
    StoreU64(bytes, entry.offset);
    StoreU32(bytes + 8, entry.size);
    StoreU16(bytes + 12, entry.extraBytes);
    StoreU8(bytes + 14, entry.flags);
    StoreU8(bytes + 15, entry.stream);
    StoreU32(bytes + 16, entry.nextStream);
    StoreU32(bytes + 20, entry.crc);
}

// The failure is remembered because ArchiveOpen must tell a file it could not read from one that
// holds no archive. Loaders check ranges against the file size first, so that a cut file does not
// count as a failed read.
bool ArchiveReadSync(ArchiveMgr* mgr, uint64_t offset, void* dest, uint32_t bytes) {
    if (mgr->io.readSync(mgr->io.user, offset, dest, bytes))
        return true;
    mgr->readFailed = true;
    return false;
}

// Loads the table found at the given place, which becomes the header's table on success. After the
// CRC has passed, the manager's entries are replaced and checked in place, so a false result may
// leave them changed and they must not be used as they are.
bool ArchiveLoadMft(ArchiveMgr* mgr, uint64_t offset, uint32_t size, uint64_t fileSize,
                    uint32_t* commitCount) {
    const uint32_t count = size / MFT_ENTRY_SIZE;
    if (size % MFT_ENTRY_SIZE || count < INDEX_FIRST_FILE || count > ARCHIVE_MAX_ENTRIES)
        return false;
    if (offset > fileSize || size > fileSize - offset)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(MEMALLOC(size, 0));
    // The fixed head is read and checked first, so a wrong candidate is rejected before the rest
    // of a possibly large table is read.
    bool ok = ArchiveReadSync(mgr, offset, bytes, MFT_HEAD_BYTES) && LoadU32(bytes) == SIGNATURE &&
              LoadU32(bytes + 8) == 0 && LoadU32(bytes + 12) == count;
    MftEntry fixed[INDEX_FIRST_FILE];
    for (uint32_t i = INDEX_HEADER; ok && i <= INDEX_MFT; ++i) {
        MftEntryLoad(&fixed[i], bytes + i * MFT_ENTRY_SIZE);
        ok = IsFixed(fixed[i]);
    }
    // The table must describe itself: its own entry has to give exactly the offset and size it was
    // read from.
    ok = ok && fixed[INDEX_HEADER].offset == 0 && fixed[INDEX_HEADER].size == ARCHIVE_HEADER_SIZE &&
         fixed[INDEX_MFT].offset == offset && fixed[INDEX_MFT].size == size;
    ok = ok &&
         (size == MFT_HEAD_BYTES || ArchiveReadSync(mgr, offset + MFT_HEAD_BYTES,
                                                    bytes + MFT_HEAD_BYTES, size - MFT_HEAD_BYTES));
    ok = ok && fixed[INDEX_MFT].crc == MftCrc(bytes, size);
    if (!ok) {
        MemFree(bytes);
        return false;
    }
    *commitCount = LoadU32(bytes + 4);

    TArray<MftEntry>& entries = mgr->entries;
    entries.SetCount(count);
    entries[INDEX_DESCRIPTOR] = MftEntry{};
    for (uint32_t i = 1; i < count; ++i)
        MftEntryLoad(&entries[i], bytes + i * MFT_ENTRY_SIZE);
    MemFree(bytes);

    const uint32_t blockMask = mgr->space.blockSize - 1;
    mgr->beyondEnd = false;
    for (uint32_t i = 1; i < count; ++i) {
        const MftEntry& entry = entries[i];
        if (entry.extraBytes > entry.size)
            return false;
        if (!entry.size)
            continue;
        // With 512-byte blocks, offset 1024 passes (1024 & 511 is 0) and 1000 does not.
        if ((entry.offset & blockMask) || entry.offset > ARCHIVE_MAX_END - entry.size)
            return false;
        // Only noted, not refused: the table itself is sound, and ArchiveLoad sends this case to
        // the repair.
        if (entry.offset > fileSize || entry.size > fileSize - entry.offset)
            mgr->beyondEnd = true;
    }

    // Every link must lead to a used entry of a further stream, reached from no other link,
    // and no chain may loop: a chain is then a simple path that deleting frees exactly once.
    TFixedArray<uint32_t> mark;
    mark.SetCount(count);
    mark.Zero(0, count);
    mgr->freeEntries.Clear();
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        const MftEntry& entry = entries[i];
        if (!(entry.flags & FLAG_ENTRY_USED)) {
            mgr->freeEntries.Add(i);
            continue;
        }
        const uint32_t next = entry.nextStream;
        if (!next)
            continue;
        if (next < INDEX_FIRST_FILE || next >= count ||
            (entries[next].flags & FLAG_FIXED) != FLAG_ENTRY_USED || mark[next])
            return false;
        // The first pass marks link targets, so a second link to the same entry is caught by the
        // test above.
        mark[next] = 1;
    }
    mark.Zero(0, count);
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        if (mark[i] || !(entries[i].flags & FLAG_ENTRY_USED))
            continue;
        uint32_t j = i;
        // The second pass stamps each entry with the index its walk began at. Meeting its own
        // stamp means a loop: 20 -> 21 -> 20 stops at 20 with stamp 20. Meeting an older stamp
        // means the rest was already walked, as when 22 leads to 21. Stamps are never 0, since
        // walks start at INDEX_FIRST_FILE or above.
        while (j && !mark[j]) {
            mark[j] = i;
            j = entries[j].nextStream;
        }
        if (j && mark[j] == i)
            return false;
    }

    ArchiveSpaceReset(&mgr->space, mgr->space.blockSize);
    if (!ArchiveSpaceRebuild(&mgr->space, mgr->entries, ARCHIVE_MAX_END))
        return false;
    mgr->commitCount = *commitCount;
    mgr->header.mftOffset = offset;
    mgr->header.mftSize = size;
    return true;
}

// Rebuilds the id tables from the stored slots, then reconciles them with the entries. Damage to
// the directory itself or an id that occurs twice returns false; single mismatches are logged and
// dropped.
bool ArchiveLoadDirectory(ArchiveMgr* mgr) {
    ArchiveIdHash* ids = &mgr->ids;
    ArchiveIdEmpty(ids, 0);
    bool anyFile = false;
    for (uint32_t i = INDEX_FIRST_FILE; i < mgr->entries.Count() && !anyFile; ++i)
        anyFile = mgr->entries[i].flags & FLAG_ENTRY_USED;
    // Without a used entry there is nothing to name, so the stored directory is not even read.
    if (!anyFile)
        return true;
    const MftEntry dir = mgr->entries[INDEX_DIRECTORY];
    if (!dir.size || dir.extraBytes || dir.size % DIR_SLOT_SIZE ||
        dir.size / DIR_SLOT_SIZE > ARCHIVE_MAX_SLOTS)
        return false;
    // Cut off: damaged, not a read that failed.
    if (dir.offset > mgr->fileSize || dir.size > mgr->fileSize - dir.offset)
        return false;
    const uint32_t slotCount = dir.size / DIR_SLOT_SIZE;
    uint8_t* bytes = static_cast<uint8_t*>(MEMALLOC(dir.size, 0));
    const bool ok =
        ArchiveReadSync(mgr, dir.offset, bytes, dir.size) && Crc32(0, bytes, dir.size) == dir.crc;
    if (ok) {
        ids->slots.SetCount(slotCount);
        for (uint32_t i = 0; i < slotCount; ++i)
            ids->slots[i] = {LoadU32(bytes + i * DIR_SLOT_SIZE),
                             LoadU32(bytes + i * DIR_SLOT_SIZE + 4)};
    }
    MemFree(bytes);
    if (!ok)
        return false;

    const uint32_t entryCount = mgr->entries.Count();
    uint32_t largest = 0;
    for (uint32_t i = 0; i < slotCount; ++i) {
        const DirSlot& slot = ids->slots[i];
        if (slot.fileId == FILE_ID_UNUSED)
            ids->freeSlots.Add(i);
        else if (int32_t(slot.mftIndex) > 0 && slot.mftIndex < entryCount)
            largest = std::max(largest, slot.mftIndex);
    }
    ArchiveIdSize(ids, slotCount);
    ids->mftArray.SetCount(largest + 1);
    ids->mftArray.Zero(0, largest + 1);
    for (uint32_t i = 0; i < slotCount; ++i) {
        const DirSlot slot = ids->slots[i];
        if (slot.fileId == FILE_ID_UNUSED || int32_t(slot.mftIndex) <= 0)
            continue;
        if (slot.mftIndex >= entryCount) {
            // Beyond the MFT: named a missing entry; not sized into the tables.
            LogMsg(2, u"Entry %u exists in directory but not mft", slot.mftIndex);
            ids->slots[i] = {FILE_ID_UNUSED, 0};
            ids->freeSlots.Add(i);
            continue;
        }
        if (ArchiveIdFind(*ids, slot.fileId))
            return false;
        ArchiveIdEnter(ids, slot.fileId, i, slot.mftIndex);
    }

    // Starts at 1, not at the first file entry, so that ids naming a fixed entry are removed too.
    // The bound is evaluated on each round because deleting a chain can shrink the entries.
    for (uint32_t i = 1; i < std::max(mgr->entries.Count(), ids->mftArray.Count()); ++i) {
        const bool named = i < ids->mftArray.Count() && ids->mftArray[i].refCount;
        const bool first = IsFileEntry(mgr, i);
        if (named && !first) {
            LogMsg(2, u"Entry %u exists in directory but not mft", i);
            // Removing an id takes it off this list, so the loop ends when the head becomes 0. The
            // result is ignored, because the index does not head a chain that could be deleted.
            while (ids->mftArray[i].head)
                ArchiveRemoveId(mgr, ids->records[ids->mftArray[i].head - 1].fileId);
        } else if (first && !named) {
            LogMsg(2, u"Entry %u exists in mft but not directory", i);
            ArchiveDeleteChain(mgr, i);
        }
    }
    return true;
}

uint32_t ArchiveRemoveId(ArchiveMgr* mgr, uint32_t fileId) {
    return ArchiveIdRemove(&mgr->ids, fileId);
}

// Gives the bytes back and clears the entry. Dropping the last entry shortens the table; another
// one stays as a hole for NewEntry, because moving entries would break the indexes held by chains
// and ids.
void ArchiveDropEntry(ArchiveMgr* mgr, uint32_t index) {
    ASSERT(index >= INDEX_FIRST_FILE && index < mgr->entries.Count());
    MftEntry& entry = mgr->entries[index];
    ArchiveSpaceFree(&mgr->space, entry.offset, entry.size);
    entry = MftEntry{};
    if (index + 1 == mgr->entries.Count())
        mgr->entries.Shrink(index);
    else
        mgr->freeEntries.Add(index);
}

void ArchiveDeleteChain(ArchiveMgr* mgr, uint32_t first) {
    for (uint32_t index = first; index;) {
        // Read before the drop, which clears the entry or cuts it off the table.
        const uint32_t next = mgr->entries[index].nextStream;
        ArchiveDropEntry(mgr, index);
        index = next;
    }
}

void ArchiveMarkDirty(ArchiveMgr* mgr) {
    ASSERT(mgr->writable);
    if (mgr->dirty)
        return;
    mgr->dirty = true;
    // During a commit the modifying flag is still set in the header, so no extra write is needed;
    // the new change waits for the next commit.
    if (mgr->writeState != STATE_READY)
        return;
    mgr->header.flags |= HEADER_FLAG_MODIFYING;
    WriteHeaderTail(mgr, mgr->header.mftOffset, mgr->header.mftSize);
}

// Starts a commit and returns with its writes and first flush queued. The header in memory keeps
// naming the old table until ArchiveOnIoComplete has seen the whole sequence through.
void ArchiveCommit(ArchiveMgr* mgr) {
    ASSERT(mgr->dirty && mgr->writeState == STATE_READY);
    ASSERT(mgr->header.flags & HEADER_FLAG_MODIFYING);
    // Cleared at the start, so that a change arriving while the writes are in flight sets it again
    // and is not taken for part of this commit.
    mgr->dirty = false;
    ArchiveSpace* space = &mgr->space;
    ASSERT(!space->committing.Count());
    space->committing.Append(space->pending.Ptr(), space->pending.Count());
    space->pending.Clear();

    const uint32_t dirBytes = mgr->ids.slots.Count() * DIR_SLOT_SIZE;
    uint8_t* dir = static_cast<uint8_t*>(MEMALLOC(std::max<uint32_t>(dirBytes, 1), 0));
    for (uint32_t i = 0; i < mgr->ids.slots.Count(); ++i) {
        StoreU32(dir + i * DIR_SLOT_SIZE, mgr->ids.slots[i].fileId);
        StoreU32(dir + i * DIR_SLOT_SIZE + 4, mgr->ids.slots[i].mftIndex);
    }
    // The directory gets its place before the table is stored, because the table must contain the
    // directory's final offset, size and CRC.
    const uint64_t dirOffset =
        SpaceAlloc(mgr, INDEX_DIRECTORY, dirBytes, 0, Crc32(0, dir, dirBytes));
    if (dirBytes)
        mgr->io.writeAsync(mgr->io.user, dirOffset, dir, dirBytes);
    // The buffer goes away right after the call, so writeAsync has to be done with the source
    // bytes, or have copied them, when it returns. The table below and the tail in WriteHeaderTail
    // rely on the same rule.
    MemFree(dir);

    // The count skips 0 when it wraps: 0xFFFFFFFF is followed by 1.
    mgr->commitCount = mgr->commitCount == 0xFFFFFFFF ? 1 : mgr->commitCount + 1;
    const uint32_t mftBytes = mgr->entries.Count() * MFT_ENTRY_SIZE;
    uint8_t* mft = static_cast<uint8_t*>(MEMALLOC(mftBytes, 0));
    StoreMft(mgr, mft);
    const uint64_t mftOffset = SpaceAlloc(mgr, INDEX_MFT, mftBytes, 0, MftCrc(mft, mftBytes));
    // The table was stored before its own space was known, so that slot is still out of date.
    // Filling it in now leaves the CRC valid, because MftCrc skips it.
    MftEntryStore(mgr->entries[INDEX_MFT], mft + MFT_CRC_SKIP);
    mgr->io.writeAsync(mgr->io.user, mftOffset, mft, mftBytes);
    MemFree(mft);

    mgr->commitMftOffset = mftOffset;
    mgr->commitMftSize = mftBytes;
    // Set before the flush is issued, so that its completion finds the state it belongs to.
    mgr->writeState = STATE_FLUSH_MFT;
    mgr->io.flush(mgr->io.user);
}

// Returns a manager, or null with nothing left allocated. A new archive is created only in an
// empty file opened for writing, and *unloadable becomes true only when a file with readable bytes
// yields no archive.
ArchiveMgr* ArchiveOpen(uint64_t fileSize, bool writable, const ArchiveIo& io,
                        ArchiveProgressProc progress, bool* unloadable) {
    if (unloadable)
        *unloadable = false;
    ASSERT(io.readSync && io.readAsync);
    ASSERT(!writable || (io.writeAsync && io.writeSync && io.flush && io.marker));
    ArchiveMgr* mgr = new (MEMALLOC(sizeof(ArchiveMgr), 0)) ArchiveMgr;
    ArchiveSpaceInit(&mgr->space);
    mgr->io = io;
    mgr->writable = writable;
    mgr->fileSize = fileSize;
    mgr->header = ArchiveHeader{};
    mgr->header.blockSize = ARCHIVE_BLOCK_SIZE;
    if (ArchiveLoad(mgr, fileSize, writable, progress))
        return mgr;
    // A file that could not be read may still hold an archive, and bytes in which none was
    // found may still hold someone's data: neither is wiped.
    if (mgr->readFailed) {
        LogMsg(2, u"Archive could not be read");
    } else if (fileSize) {
        LogMsg(2, u"No archive could be loaded from the file");
        if (unloadable)
            *unloadable = true;
    } else if (writable && ArchiveCreate(mgr)) {
        return mgr;
    }
    DestroyMgr(mgr);
    return nullptr;
}

// Does not commit: changes still dirty are dropped with the manager, and a commit in flight must
// have completed first. The returned end is where the caller may cut the file.
uint64_t ArchiveClose(ArchiveMgr* mgr) {
    ASSERT(mgr->writeState == STATE_READY);
    const uint64_t end = mgr->space.end;
    DestroyMgr(mgr);
    return end;
}

uint32_t ArchiveFindStream(ArchiveMgr* mgr, uint32_t fileId, unsigned stream) {
    for (uint32_t i = LookupMftIndex(mgr, fileId); i; i = mgr->entries[i].nextStream) {
        if (mgr->entries[i].stream == stream)
            return i;
    }
    return 0;
}

bool ArchiveGetReadInfo(ArchiveMgr* mgr, uint32_t fileId, unsigned stream, uint32_t* index,
                        uint32_t* size, uint32_t* extraBytes) {
    const uint32_t found = ArchiveFindStream(mgr, fileId, stream);
    *index = found;
    *size = found ? mgr->entries[found].size : 0;
    *extraBytes = found ? mgr->entries[found].extraBytes : 0;
    return found != 0;
}

// Hands out the stored CRC without checking it, since the bytes arrive later; dest must hold the
// entry's full size until then. For an empty stream no read is issued, so no completion follows.
void ArchiveReadStream(ArchiveMgr* mgr, uint32_t index, void* dest, uint32_t* crc) {
    ASSERT(index >= INDEX_FIRST_FILE && index < mgr->entries.Count());
    const MftEntry& entry = mgr->entries[index];
    ASSERT(entry.flags & FLAG_ENTRY_USED);
    *crc = entry.crc;
    if (entry.size)
        mgr->io.readAsync(mgr->io.user, entry.offset, dest, entry.size);
}

bool ArchiveHasRoom(const ArchiveMgr* mgr, uint32_t fileId, unsigned stream) {
    if (mgr->freeEntries.Count() || mgr->entries.Count() < mgr->entryLimit)
        return true;
    // A full table still takes new contents for a stream it holds.
    for (uint32_t i = LookupMftIndex(mgr, fileId); i; i = mgr->entries[i].nextStream) {
        if (mgr->entries[i].stream == stream)
            return true;
    }
    return false;
}

// Stores a stream, replacing its contents if the file already has it and creating file or stream
// entry otherwise. The CRC covers all the data, extra bytes included.
void ArchiveWriteStream(ArchiveMgr* mgr, uint32_t fileId, unsigned stream, const void* data,
                        uint32_t size, uint32_t extraBytes, uint32_t* index) {
    ASSERT(mgr->writable);
    ASSERT(fileId != FILE_ID_UNUSED && stream < 256);
    ASSERT(data || !size);
    const uint32_t first = LookupMftIndex(mgr, fileId);
    uint32_t entry;
    if (!first) {
        entry = NewEntry(mgr, 0, stream);
        ArchiveIdAdd(&mgr->ids, fileId, entry);
    } else {
        entry = ArchiveFindStream(mgr, fileId, stream);
        if (!entry)
            entry = NewEntry(mgr, first, stream);
    }
    const uint32_t crc = size ? Crc32(0, data, size) : 0;
    const uint64_t offset = SpaceAlloc(mgr, entry, size, extraBytes, crc);
    if (size)
        mgr->io.writeAsync(mgr->io.user, offset, data, size);
    *index = entry;
    ArchiveMarkDirty(mgr);
    MaybeCommit(mgr);
}

bool ArchiveLinkFile(ArchiveMgr* mgr, uint32_t linkId, uint32_t existingId) {
    ASSERT(mgr->writable);
    ASSERT(linkId != FILE_ID_UNUSED && existingId != FILE_ID_UNUSED);
    const uint32_t mftIndex = LookupMftIndex(mgr, existingId);
    // Checked before anything changes, so a failed link leaves whatever linkId named untouched.
    if (!mftIndex)
        return false;
    if (linkId == existingId)
        return true;
    if (ArchiveIdFind(mgr->ids, linkId)) {
        // If linkId was the last name of another file, that file's chain goes with it. If both ids
        // already share a file, existingId still holds it, so there is no orphan and mftIndex
        // stays valid for the new link.
        if (const uint32_t orphan = ArchiveRemoveId(mgr, linkId))
            ArchiveDeleteChain(mgr, orphan);
    }
    ArchiveIdAdd(&mgr->ids, linkId, mftIndex);
    ArchiveMarkDirty(mgr);
    MaybeCommit(mgr);
    return true;
}

bool ArchiveDeleteFile(ArchiveMgr* mgr, uint32_t fileId) {
    ASSERT(mgr->writable);
    ASSERT(fileId != FILE_ID_UNUSED);
    if (!ArchiveIdFind(mgr->ids, fileId))
        return false;
    // Entries and space go only with the last id: deleting one of two linked ids removes just that
    // name.
    if (const uint32_t orphan = ArchiveRemoveId(mgr, fileId))
        ArchiveDeleteChain(mgr, orphan);
    ArchiveMarkDirty(mgr);
    MaybeCommit(mgr);
    return true;
}

bool ArchiveGetIdRange(ArchiveMgr* mgr, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    *lowest = 0;
    *highest = 0;
    const uint32_t mftIndex = LookupMftIndex(mgr, fileId);
    if (!mftIndex)
        return false;
    // Starting from the extremes lets the first id set both ends: ids 12 and 7 give 7 and 12, and
    // a single id gives the same value twice.
    uint32_t low = 0xFFFFFFFF;
    uint32_t high = 0;
    for (uint32_t rec = mgr->ids.mftArray[mftIndex].head; rec;
         rec = mgr->ids.records[rec - 1].nextInMft) {
        low = std::min(low, mgr->ids.records[rec - 1].fileId);
        high = std::max(high, mgr->ids.records[rec - 1].fileId);
    }
    *lowest = low;
    *highest = high;
    return true;
}

// While this is off, changes only gather as dirty; turning it on commits them at once if no commit
// is in flight.
void ArchiveSetAutoCommit(ArchiveMgr* mgr, bool on) {
    mgr->autoCommit = on;
    if (mgr->writable)
        MaybeCommit(mgr);
}

void ArchiveRequestRepair(ArchiveMgr* mgr) {
    if (!mgr->writable)
        return;
    mgr->header.flags |= HEADER_FLAG_REPAIR;
    // During a commit, the flag is left to go out with a later header tail.
    if (mgr->writeState == STATE_READY)
        WriteHeaderTail(mgr, mgr->header.mftOffset, mgr->header.mftSize);
}

void ArchiveEnumFiles(ArchiveMgr* mgr, TArray<ArchiveFileRecord>* records) {
    records->Reserve(records->Count() + ENUM_RESERVE);
    const ArchiveIdHash& ids = mgr->ids;
    for (uint32_t m = INDEX_FIRST_FILE; m < ids.mftArray.Count(); ++m) {
        if (!ids.mftArray[m].refCount)
            continue;
        uint32_t lowest;
        uint32_t highest;
        ArchiveGetIdRange(mgr, ids.records[ids.mftArray[m].head - 1].fileId, &lowest, &highest);
        // Adds one record for each stream of the chain, all carrying the file's id range; existing
        // records in the array are kept.
        for (uint32_t i = m; i; i = mgr->entries[i].nextStream) {
            const MftEntry& entry = mgr->entries[i];
            records->Add(
                {entry.offset, entry.size + entry.extraBytes, entry.stream, 0, lowest, highest});
        }
    }
}

// Moves a commit forward. The first flush completion writes the header tail, and the marker behind
// the second flush ends the commit; that flush's own completion only matters if it failed.
// Completions that do not fit the state are ignored apart from their failure.
void ArchiveOnIoComplete(ArchiveMgr* mgr, unsigned code, bool failed) {
    if (failed)
        NoteIoFailure(mgr);
    if (mgr->writeState == STATE_FLUSH_MFT && code == ARCHIVE_IO_FLUSH) {
        // The MFT and everything it names reached the disk, unless a write or this flush
        // failed; only then may the header name it.
        if (mgr->ioFailed) {
            CommitFailed(mgr);
            return;
        }
        WriteHeaderTail(mgr, mgr->commitMftOffset, mgr->commitMftSize);
        mgr->writeState = STATE_FLUSH_HEADER;
        mgr->io.flush(mgr->io.user);
        mgr->io.marker(mgr->io.user);
        return;
    }
    if (mgr->writeState != STATE_FLUSH_HEADER || code != ARCHIVE_IO_MARKER)
        return;
    if (mgr->ioFailed) {
        // The header in memory still names the old table, and the old ranges return to the pending
        // list instead of being released.
        CommitFailed(mgr);
        return;
    }
    mgr->header.mftOffset = mgr->commitMftOffset;
    mgr->header.mftSize = mgr->commitMftSize;
    // Released only now: until the new header was flushed, the one on disk could still lead to the
    // old table and its data.
    ArchiveSpaceRelease(&mgr->space);
    mgr->writeState = STATE_READY;
    // With no newer change the archive is clean, so the modifying flag is taken off on disk.
    // Otherwise it stays set, as the commit that may follow asserts it.
    if (!mgr->dirty) {
        mgr->header.flags &= ~HEADER_FLAG_MODIFYING;
        WriteHeaderTail(mgr, mgr->header.mftOffset, mgr->header.mftSize);
        return;
    }
    MaybeCommit(mgr);
}

// Leaves the write state alone; the next flush or marker completion sees the flag and gives up the
// commit.
void ArchiveOnWriteFailed(ArchiveMgr* mgr) {
    NoteIoFailure(mgr);
}

void ArchiveGetFileIds(ArchiveMgr* mgr, uint32_t fileId, TArray<uint32_t>* ids) {
    ids->Clear();
    const uint32_t mftIndex = LookupMftIndex(mgr, fileId);
    if (!mftIndex)
        return;
    for (uint32_t rec = mgr->ids.mftArray[mftIndex].head; rec;
         rec = mgr->ids.records[rec - 1].nextInMft)
        ids->Add(mgr->ids.records[rec - 1].fileId);
}

void ArchiveGetStreams(ArchiveMgr* mgr, uint32_t fileId, TArray<uint8_t>* streams) {
    streams->Clear();
    for (uint32_t i = LookupMftIndex(mgr, fileId); i; i = mgr->entries[i].nextStream)
        streams->Add(mgr->entries[i].stream);
}

// ArchiveClose may be called only once this is false.
bool ArchiveIsCommitting(const ArchiveMgr* mgr) {
    return mgr->writeState != STATE_READY;
}

uint64_t ArchiveGetEnd(const ArchiveMgr* mgr) {
    return mgr->space.end;
}
