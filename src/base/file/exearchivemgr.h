// The archive container: a 32-byte header, a table of 24-byte entries (the MFT), a
// directory from file ids to MFT entries, and data blocks. Changes never overwrite
// committed bytes: space freed since the last commit began is reused only after a later
// commit has completed, and the header names a new MFT only once that MFT is flushed, so a
// crash at any moment leaves the last completed commit loadable.
// The layer does no I/O of its own and has no lock: its owner calls it under its lock and
// carries out the reads, writes, flushes and markers through the callbacks. Everything
// read from the file is checked before it is trusted.
#pragma once

#include <cstdint>

#include "base/file/exearchive.h"
#include "base/rtl/array.h"
#include "base/rtl/btree.h"

constexpr uint32_t ARCHIVE_MAGIC = 0x1A544F32 + 1; // plus the product number: "3OT" 0x1A
constexpr uint32_t ARCHIVE_HEADER_SIZE = 32;
constexpr uint32_t ARCHIVE_HEADER_TAIL = 16; // mftOffset, mftSize, flags: all a commit rewrites
constexpr uint32_t ARCHIVE_BLOCK_SIZE = 512;
constexpr uint32_t ARCHIVE_MAX_BLOCK_SIZE = 65536;
constexpr uint32_t HEADER_FLAG_MODIFYING = 1;
constexpr uint32_t HEADER_FLAG_REPAIR = 2;

constexpr uint32_t MFT_ENTRY_SIZE = 24;
constexpr uint32_t SIGNATURE = 0x1A74664D; // "Mft" 0x1A
constexpr uint32_t INDEX_DESCRIPTOR = 0;
constexpr uint32_t INDEX_HEADER = 1;
constexpr uint32_t INDEX_DIRECTORY = 2;
constexpr uint32_t INDEX_MFT = 3;
constexpr uint32_t INDEX_FIRST_FILE = 16;
constexpr uint8_t FLAG_ENTRY_USED = 1;
constexpr uint8_t FLAG_FIRST_STREAM = 2;
constexpr uint8_t FLAG_FIXED = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;

constexpr uint32_t DIR_SLOT_SIZE = 8;
constexpr uint32_t FILE_ID_UNUSED = 0;

// Bounds on what a file may declare, so no table read from it sizes an allocation beyond
// what the heap hands out: 2^24 entries is a 384 MB MFT.
constexpr uint32_t ARCHIVE_MAX_ENTRIES = 1u << 24;
constexpr uint32_t ARCHIVE_MAX_SLOTS = 1u << 25;
// Entries may name bytes past the end of a cut file (the repair drops them); beyond this no
// file of ours reaches, and offset + size cannot wrap.
constexpr uint64_t ARCHIVE_MAX_END = uint64_t(1) << 48;

constexpr uint32_t ARCHIVE_REPAIR_PIECE = 1048576; // the repair scan reads 1 MB at a time

// Write states of the commit.
constexpr unsigned STATE_READY = 0;
constexpr unsigned STATE_FLUSH_MFT = 1;
constexpr unsigned STATE_FLUSH_HEADER = 2;

// Completion codes given to ArchiveOnIoComplete.
constexpr unsigned ARCHIVE_IO_FLUSH = 0;
constexpr unsigned ARCHIVE_IO_MARKER = 2;

struct ArchiveHeader {
    uint32_t magic;
    uint32_t headerSize;
    uint32_t blockSize;
    uint32_t headerCrc; // of bytes 0-11
    uint64_t mftOffset;
    uint32_t mftSize;
    uint32_t flags;
};

struct MftEntry {
    uint64_t offset;
    uint32_t size;
    uint16_t extraBytes; // trailer bytes at the end of the stored bytes
    uint8_t flags;       // FLAG_ENTRY_USED, FLAG_FIRST_STREAM
    uint8_t stream;
    uint32_t nextStream; // next entry of the file's stream chain, 0 = end
    uint32_t crc;        // of all size stored bytes
};

struct DirSlot {
    uint32_t fileId; // FILE_ID_UNUSED: a free slot
    uint32_t mftIndex;
};

// A free range of the space index; the size is 64-bit so merged neighbours cannot wrap.
struct FreeRange {
    uint64_t offset;
    uint64_t size;
};

// The I/O an archive needs of its owner. Writes copy their source unless it is the
// owner's active buffer; flush and marker completions come back through
// ArchiveOnIoComplete, write failures through ArchiveOnWriteFailed. The write callbacks,
// flush and marker are null for a file opened only for reading.
struct ArchiveIo {
    void* user;
    bool (*readSync)(void* user, uint64_t offset, void* dest,
                     uint32_t bytes); // false: failed or short
    void (*readAsync)(void* user, uint64_t offset, void* dest, uint32_t bytes);
    void (*writeAsync)(void* user, uint64_t offset, const void* source, uint32_t bytes);
    bool (*writeSync)(void* user, uint64_t offset, const void* source, uint32_t bytes);
    void (*flush)(void* user);
    void (*marker)(void* user);
};

using ArchiveProgressProc = FileProgressProc;

// Id record of the id hash; links are record index + 1, 0 = none.
struct HashRec {
    uint32_t prevInMft;
    uint32_t nextInMft;
    uint32_t nextInBucket;
    uint32_t fileId;
    uint32_t slot;
    uint32_t mftIndex;
};

// The ids naming one stored file.
struct MftRef {
    uint32_t head; // record index + 1
    uint32_t refCount;
};

struct ArchiveIdHash {
    TArray<DirSlot> slots;
    TArray<uint32_t> freeSlots;
    TFixedArray<uint32_t> buckets; // head record index + 1
    TFixedArray<HashRec> records;
    uint32_t unusedHead = 0; // record index + 1
    TArray<MftRef> mftArray;
};

struct ArchiveSpace {
    uint32_t blockSize = ARCHIVE_BLOCK_SIZE;
    uint64_t end = 0;             // every block from here on is unallocated
    CBTree bySize;                // free ranges by (size, offset): best fit
    CBTree byOffset;              // free ranges by (offset, size): neighbours
    TArray<FreeRange> pending;    // freed since the last commit began
    TArray<FreeRange> committing; // freed before the commit in flight
};

struct ArchiveMgr {
    ArchiveHeader header;     // mftOffset/mftSize: the last committed MFT
    uint32_t commitCount = 0; // of the descriptor
    TArray<MftEntry> entries; // entry 0 stands for the descriptor
    TArray<uint32_t> freeEntries;
    ArchiveIdHash ids;
    ArchiveSpace space;
    uint64_t commitMftOffset = 0; // the MFT of the commit in flight
    uint32_t commitMftSize = 0;
    uint64_t fileSize = 0;
    bool writable = false;
    bool dirty = false;
    bool autoCommit = true;
    bool ioFailed = false;      // a write or flush failed: no commit completes any more
    bool readFailed = false;    // a read failed while loading: the file is not re-created
    bool beyondEnd = false;     // the loaded MFT names bytes past the end of the file
    bool headerDamaged = false; // the repair found the MFT: the header's head is rewritten
    uint32_t entryLimit = ARCHIVE_MAX_ENTRIES; // the MFT never grows past it (tests lower it)
    unsigned writeState = STATE_READY;
    ArchiveIo io{};
};

// clang-format off

// Archive operations; the owner's lock is held for every call.
// Null: unusable. unloadable (optional) is then set when the file holds bytes in which no
// archive could be found: a writable open never re-creates such a file in place, its owner
// keeps it aside and starts a new one. Only an empty writable file is created in place.
ArchiveMgr* ArchiveOpen(uint64_t fileSize, bool writable, const ArchiveIo& io,
                        ArchiveProgressProc progress, bool* unloadable = nullptr);
uint64_t ArchiveClose(ArchiveMgr* mgr);                // end of allocated space; no commit
uint32_t ArchiveFindStream(ArchiveMgr* mgr, uint32_t fileId, unsigned stream); // entry or 0
bool     ArchiveGetReadInfo(ArchiveMgr* mgr, uint32_t fileId, unsigned stream, uint32_t* index,
                            uint32_t* size, uint32_t* extraBytes);          // false: no stream
void     ArchiveReadStream(ArchiveMgr* mgr, uint32_t index, void* dest, uint32_t* crc); // async
bool     ArchiveHasRoom(const ArchiveMgr* mgr, uint32_t fileId, unsigned stream); // a write can land
void     ArchiveWriteStream(ArchiveMgr* mgr, uint32_t fileId, unsigned stream, const void* data,
                            uint32_t size, uint32_t extraBytes, uint32_t* index); // after HasRoom
bool     ArchiveLinkFile(ArchiveMgr* mgr, uint32_t linkId, uint32_t existingId);
bool     ArchiveDeleteFile(ArchiveMgr* mgr, uint32_t fileId);               // false: absent
bool     ArchiveGetIdRange(ArchiveMgr* mgr, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
void     ArchiveSetAutoCommit(ArchiveMgr* mgr, bool on);
void     ArchiveRequestRepair(ArchiveMgr* mgr);          // the next open runs the repair scan
void     ArchiveEnumFiles(ArchiveMgr* mgr, TArray<ArchiveFileRecord>* records);
void     ArchiveOnIoComplete(ArchiveMgr* mgr, unsigned code, bool failed); // flush or marker
void     ArchiveOnWriteFailed(ArchiveMgr* mgr);          // an asynchronous write failed
void     ArchiveGetFileIds(ArchiveMgr* mgr, uint32_t fileId, TArray<uint32_t>* ids); // sharing its file
void     ArchiveGetStreams(ArchiveMgr* mgr, uint32_t fileId, TArray<uint8_t>* streams);
bool     ArchiveIsCommitting(const ArchiveMgr* mgr);     // a commit is in flight
uint64_t ArchiveGetEnd(const ArchiveMgr* mgr);           // end of allocated space

// Pieces shared with the repair scan.
bool     ArchiveReadSync(ArchiveMgr* mgr, uint64_t offset, void* dest, uint32_t bytes); // notes failures
bool     ArchiveLoadMft(ArchiveMgr* mgr, uint64_t offset, uint32_t size, uint64_t fileSize,
                        uint32_t* commitCount);
bool     ArchiveLoadDirectory(ArchiveMgr* mgr); // from entry 2, when a file entry is used
void     ArchiveDeleteChain(ArchiveMgr* mgr, uint32_t first);
void     ArchiveDropEntry(ArchiveMgr* mgr, uint32_t index); // frees one entry, links untouched
uint32_t ArchiveRemoveId(ArchiveMgr* mgr, uint32_t fileId); // MFT index whose last id it was
void     ArchiveMarkDirty(ArchiveMgr* mgr);
void     ArchiveCommit(ArchiveMgr* mgr);
bool     ArchiveRepair(ArchiveMgr* mgr, uint64_t fileSize, bool writable,
                       ArchiveProgressProc progress, bool validMft); // false: no usable MFT

// The space index.
void     ArchiveSpaceInit(ArchiveSpace* space);                      // once, empty
void     ArchiveSpaceReset(ArchiveSpace* space, uint32_t blockSize); // nothing free, nothing allocated
uint64_t ArchiveSpaceRound(const ArchiveSpace& space, uint64_t bytes); // up to whole blocks
void     ArchiveSpaceInsert(ArchiveSpace* space, const FreeRange& range); // into both free sets
uint64_t ArchiveSpaceTake(ArchiveSpace* space, uint32_t bytes);      // best fit, else the end
void     ArchiveSpaceFree(ArchiveSpace* space, uint64_t offset, uint32_t bytes); // to pending
void     ArchiveSpaceRelease(ArchiveSpace* space); // the committing ranges become free
bool     ArchiveSpaceRebuild(ArchiveSpace* space, const TArray<MftEntry>& entries,
                             uint64_t fileSize);   // false: objects overlap or leave the file

// The id index; record links are record index + 1.
void     ArchiveIdEmpty(ArchiveIdHash* ids, uint32_t slotCount); // no ids, sized for the slots
void     ArchiveIdSize(ArchiveIdHash* ids, uint32_t slotCount);  // buckets and records grow
uint32_t ArchiveIdFind(const ArchiveIdHash& ids, uint32_t fileId); // record + 1, or 0
void     ArchiveIdEnter(ArchiveIdHash* ids, uint32_t fileId, uint32_t slot, uint32_t mftIndex);
void     ArchiveIdAdd(ArchiveIdHash* ids, uint32_t fileId, uint32_t mftIndex); // takes a slot
uint32_t ArchiveIdRemove(ArchiveIdHash* ids, uint32_t fileId); // MFT index whose last id it was

// Field codecs.
void     ArchiveHeaderLoad(ArchiveHeader* header, const uint8_t bytes[ARCHIVE_HEADER_SIZE]);
void     ArchiveHeaderStore(const ArchiveHeader& header, uint8_t bytes[ARCHIVE_HEADER_SIZE]);
void     MftEntryLoad(MftEntry* entry, const uint8_t bytes[MFT_ENTRY_SIZE]);
void     MftEntryStore(const MftEntry& entry, uint8_t bytes[MFT_ENTRY_SIZE]);

// clang-format on
