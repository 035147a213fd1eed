// The repair scan: when the header names no loadable MFT, it searches the whole file for
// the newest MFT that loads; then every stored stream is checked against its CRC and each
// file with a damaged stream is dropped with all the ids that name it.
#include <algorithm>

#include "base/file/exearchivemgr.h"
#include "base/rtl/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlassert.h"

namespace {

constexpr uint32_t PROGRESS_MIN_STEPS = 10;
constexpr uint32_t PROGRESS_SCALE = 65536;
// Keeps the step counts and their sum within 32 bits for any file size.
constexpr uint64_t PROGRESS_MAX_MB = 0x3FFFFFFF;

struct Progress {
    ArchiveProgressProc proc;
    uint32_t denominator;

    void Report(uint32_t steps) const {
        if (proc)
            proc(steps, denominator);
    }
};

bool LoadCandidate(ArchiveMgr* mgr, uint64_t offset, uint32_t size, uint64_t fileSize,
                   uint32_t* commitCount) {
    return ArchiveLoadMft(mgr, offset, size, fileSize, commitCount) && ArchiveLoadDirectory(mgr);
}

// Tries every block-aligned descriptor of the file and keeps the newest MFT that loads.
bool SearchMft(ArchiveMgr* mgr, uint64_t fileSize, uint8_t* piece, const Progress& progress,
               uint32_t* steps) {
    const uint32_t blockSize = mgr->space.blockSize;
    bool found = false;
    bool holdsBest = false;
    uint32_t bestCount = 0;
    uint64_t bestOffset = 0;
    uint32_t bestSize = 0;
    for (uint64_t pos = 0; pos < fileSize; pos += ARCHIVE_REPAIR_PIECE) {
        progress.Report((*steps)++);
        const uint32_t bytes = uint32_t(std::min<uint64_t>(ARCHIVE_REPAIR_PIECE, fileSize - pos));
        if (!ArchiveReadSync(mgr, pos, piece, bytes))
            continue;
        for (uint32_t at = 0; at + MFT_ENTRY_SIZE <= bytes; at += blockSize) {
            const uint8_t* descriptor = piece + at;
            const uint32_t entryCount = LoadU32(descriptor + 12);
            if (LoadU32(descriptor) != SIGNATURE || LoadU32(descriptor + 8) != 0 ||
                entryCount < INDEX_FIRST_FILE || entryCount > ARCHIVE_MAX_ENTRIES)
                continue;
            holdsBest = false;
            uint32_t commitCount;
            const uint32_t size = entryCount * MFT_ENTRY_SIZE;
            if (!LoadCandidate(mgr, pos + at, size, fileSize, &commitCount))
                continue;
            // Newest in wrap-around order: the count never returns to 0 once written.
            if (!found || (commitCount != bestCount && int32_t(commitCount - bestCount) >= 0)) {
                found = true;
                holdsBest = true;
                bestCount = commitCount;
                bestOffset = pos + at;
                bestSize = size;
            }
        }
    }
    if (!found)
        return false;
    uint32_t commitCount;
    return holdsBest || LoadCandidate(mgr, bestOffset, bestSize, fileSize, &commitCount);
}

bool StreamCrc(ArchiveMgr* mgr, const MftEntry& entry, uint8_t* piece, uint32_t* crc) {
    *crc = 0;
    for (uint64_t done = 0; done < entry.size;) {
        const uint32_t bytes =
            uint32_t(std::min<uint64_t>(ARCHIVE_REPAIR_PIECE, entry.size - done));
        if (!ArchiveReadSync(mgr, entry.offset + done, piece, bytes))
            return false;
        *crc = Crc32(*crc, piece, bytes);
        done += bytes;
    }
    return true;
}

// First entry of the chain that holds index, or 0 when no chain leads to it.
uint32_t FindFirst(const ArchiveMgr* mgr, const TFixedArray<uint32_t>& prev, uint32_t index) {
    const TArray<MftEntry>& entries = mgr->entries;
    for (uint32_t hops = 0; !(entries[index].flags & FLAG_FIRST_STREAM); ++hops) {
        const uint32_t before = index < prev.Count() ? prev[index] : 0;
        if (!before || before >= entries.Count() || !(entries[before].flags & FLAG_ENTRY_USED) ||
            entries[before].nextStream != index || hops >= entries.Count())
            return 0;
        index = before;
    }
    return index;
}

void DropFile(ArchiveMgr* mgr, const TFixedArray<uint32_t>& prev, uint32_t index) {
    const uint32_t first = FindFirst(mgr, prev, index);
    if (!first) {
        // A stream no chain leads to: only this entry goes.
        ArchiveDropEntry(mgr, index);
        return;
    }
    ArchiveIdHash& ids = mgr->ids;
    while (first < ids.mftArray.Count() && ids.mftArray[first].head)
        ArchiveRemoveId(mgr, ids.records[ids.mftArray[first].head - 1].fileId);
    ArchiveDeleteChain(mgr, first);
}

void VerifyStreams(ArchiveMgr* mgr, uint64_t fileSize, uint8_t* piece, const Progress& progress,
                   uint32_t firstStep, uint32_t phaseSteps) {
    const uint32_t count = mgr->entries.Count();
    TFixedArray<uint32_t> prev;
    prev.SetCount(count);
    prev.Zero(0, count);
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        const MftEntry& entry = mgr->entries[i];
        if ((entry.flags & FLAG_ENTRY_USED) && entry.nextStream < count)
            prev[entry.nextStream] = i;
    }
    uint32_t taken = 0;
    for (uint32_t i = INDEX_FIRST_FILE; i < mgr->entries.Count(); ++i) {
        const MftEntry entry = mgr->entries[i];
        if (!(entry.flags & FLAG_ENTRY_USED))
            continue;
        if (uint64_t(taken) * PROGRESS_SCALE / phaseSteps <= uint64_t(i) * PROGRESS_SCALE / count)
            progress.Report(firstStep + taken++);
        uint32_t crc = 0;
        const bool inFile = entry.offset <= fileSize && entry.size <= fileSize - entry.offset;
        if (entry.size && !inFile) {
            DropFile(mgr, prev, i); // its bytes were cut off
            continue;
        }
        // Bytes that could not be read are not known to be damaged: they stay.
        if (entry.size && !StreamCrc(mgr, entry, piece, &crc))
            continue;
        if (crc != entry.crc)
            DropFile(mgr, prev, i);
    }
}

// Once the files past the end are gone, nothing the table names lies there: the space is
// counted again from what is left, so new data goes right after the file's last bytes.
// Reusing the dropped files' blocks before the next commit is safe: after a crash the old
// table is repaired the same way again, and drops them again.
void TrimToFile(ArchiveMgr* mgr, uint64_t fileSize) {
    for (uint32_t i = 1; i < mgr->entries.Count(); ++i) {
        MftEntry& entry = mgr->entries[i];
        if (entry.size && (entry.offset > fileSize || entry.size > fileSize - entry.offset)) {
            entry.offset = 0;
            entry.size = 0;
            entry.extraBytes = 0;
        }
    }
    ArchiveSpaceReset(&mgr->space, mgr->space.blockSize);
    const bool sound = ArchiveSpaceRebuild(&mgr->space, mgr->entries, fileSize);
    ASSERT(sound); // it held with a larger end, and nothing was added since
    mgr->beyondEnd = false;
}

// The head of the header (magic, sizes, CRC) is written apart from the tail a commit
// writes, so the two never overlap in flight.
bool RewriteHeaderHead(ArchiveMgr* mgr) {
    uint8_t bytes[ARCHIVE_HEADER_SIZE];
    ArchiveHeaderStore(mgr->header, bytes);
    mgr->headerDamaged = false;
    return mgr->io.writeSync(mgr->io.user, 0, bytes, ARCHIVE_HEADER_SIZE - ARCHIVE_HEADER_TAIL);
}

} // namespace

bool ArchiveRepair(ArchiveMgr* mgr, uint64_t fileSize, bool writable,
                   ArchiveProgressProc progressProc, bool validMft) {
    LogMsg(1, u"Repairing corrupt archive");
    ASSERT(ARCHIVE_REPAIR_PIECE % mgr->space.blockSize == 0);
    const uint32_t megabytes = uint32_t(std::min<uint64_t>(
        (fileSize + ARCHIVE_REPAIR_PIECE - 1) / ARCHIVE_REPAIR_PIECE, PROGRESS_MAX_MB));
    const uint32_t searchSteps = validMft ? 0 : megabytes;
    const uint32_t verifySteps = std::max(megabytes, PROGRESS_MIN_STEPS);
    const Progress progress = {progressProc, searchSteps + verifySteps};

    // No piece is longer than the file: a small file needs no megabyte of buffer.
    const size_t pieceBytes =
        size_t(std::min<uint64_t>(ARCHIVE_REPAIR_PIECE, std::max<uint64_t>(fileSize, 1)));
    uint8_t* piece = static_cast<uint8_t*>(MEMALLOC(pieceBytes, 0));
    uint32_t steps = 0;
    const bool found = validMft || SearchMft(mgr, fileSize, piece, progress, &steps);
    if (found)
        VerifyStreams(mgr, fileSize, piece, progress, searchSteps, verifySteps);
    MemFree(piece);
    if (!found)
        return false;
    if (mgr->beyondEnd)
        TrimToFile(mgr, fileSize);
    progress.Report(progress.denominator);
    if (writable) {
        if (mgr->headerDamaged && !RewriteHeaderHead(mgr)) {
            LogMsg(2, u"Archive header could not be rewritten");
            mgr->ioFailed = true;
            return true;
        }
        ArchiveMarkDirty(mgr);
        ArchiveCommit(mgr);
    }
    return true;
}
