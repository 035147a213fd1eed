// Archive import: copies the streams another archive has and the destination lacks, in the
// source's on-disk order and in their stored (compressed) form, each under a temporary id;
// once a stored file's last stream is copied, its ids are re-linked to the copy.
#include <algorithm>

#include "base/file/exearchive.h"
#include "base/file/exearchiveint.h"
#include "base/rtl/rtlassert.h"

namespace {

constexpr uint8_t MARK_COPY = 1;
constexpr uint8_t MARK_LAST = 2; // the group's last copied stream: re-link afterwards

bool ByIdStream(const ArchiveFileRecord& a, const ArchiveFileRecord& b) {
    if (a.lowestId != b.lowestId)
        return a.lowestId < b.lowestId;
    return a.stream < b.stream;
}

bool ByOffset(const ArchiveFileRecord& a, const ArchiveFileRecord& b) {
    if (a.offset != b.offset)
        return a.offset < b.offset;
    return ByIdStream(a, b);
}

bool SameIdStream(const ArchiveFileRecord& a, const ArchiveFileRecord& b) {
    return a.lowestId == b.lowestId && a.stream == b.stream;
}

// Marks what to copy and where each group ends; returns the bytes to copy.
uint64_t Plan(TArray<ArchiveFileRecord>* source, TArray<ArchiveFileRecord>* dest) {
    std::sort(source->begin(), source->end(), ByIdStream);
    std::sort(dest->begin(), dest->end(), ByIdStream);
    uint64_t total = 0;
    unsigned cursor = 0;
    int last = -1; // the group's copied record with the greatest offset
    for (unsigned i = 0; i < source->Count(); ++i) {
        ArchiveFileRecord& record = (*source)[i];
        if (i && record.highestId != (*source)[i - 1].highestId && last >= 0) {
            (*source)[last].mark |= MARK_LAST;
            last = -1;
        }
        // Ids with the temporary bit are no content: a source never hands them over.
        record.mark = (record.highestId & ARCHIVE_TEMP_ID_BIT) ? 0 : MARK_COPY;
        while (cursor < dest->Count() && ByIdStream((*dest)[cursor], record))
            ++cursor;
        if (cursor < dest->Count() && SameIdStream((*dest)[cursor], record)) {
            record.mark = 0;
            ++cursor;
        }
        if (!(record.mark & MARK_COPY))
            continue;
        total += record.weight;
        if (last < 0 || record.offset > (*source)[last].offset)
            last = int(i);
    }
    if (last >= 0)
        (*source)[last].mark |= MARK_LAST;
    std::sort(source->begin(), source->end(), ByOffset);
    return total;
}

// Streams the destination's file of lowestId has and the copy lacks: they are kept.
void KeepDestinationStreams(ExeArchive* dest, uint32_t lowestId, uint32_t tempId) {
    TArray<uint8_t> have;
    TArray<uint8_t> copied;
    {
        CCritSectLock lock(ExeFileSection());
        ArchiveGetStreams(dest->m_archiveMgr, lowestId, &have);
        ArchiveGetStreams(dest->m_archiveMgr, tempId, &copied);
    }
    for (uint8_t stream : have) {
        if (std::find(copied.begin(), copied.end(), stream) == copied.end())
            ExeArchiveCopyStream(dest, dest, lowestId, tempId, stream);
    }
}

// Every id of the destination's file of the record's lowest id, and the record's lowest
// and highest ids, come to name the copy; the temporary id goes.
void Relink(ExeArchive* dest, const ArchiveFileRecord& record) {
    const uint32_t tempId = record.highestId | ARCHIVE_TEMP_ID_BIT;
    KeepDestinationStreams(dest, record.lowestId, tempId);
    CCritSectLock lock(ExeFileSection());
    ArchiveMgr* mgr = dest->m_archiveMgr;
    TArray<uint8_t> copied;
    ArchiveGetStreams(mgr, tempId, &copied);
    if (!copied.Count())
        return; // nothing of the group could be copied
    TArray<uint32_t> ids;
    ArchiveGetFileIds(mgr, record.lowestId, &ids);
    ids.Add(record.lowestId);
    ids.Add(record.highestId);
    dest->modified = true;
    for (uint32_t id : ids) {
        if (id & ARCHIVE_TEMP_ID_BIT)
            continue;
        // Leftovers of an interrupted import go with the ids they were meant for.
        const uint32_t twin = id | ARCHIVE_TEMP_ID_BIT;
        if (twin != tempId)
            ArchiveDeleteFile(mgr, twin);
        ArchiveLinkFile(mgr, id, tempId);
    }
    ArchiveDeleteFile(mgr, tempId);
}

} // namespace

bool ExeArchiveCopyStream(ExeArchive* source, ExeArchive* dest, uint32_t sourceId, uint32_t destId,
                          unsigned stream) {
    CCritSectLock lock(ExeFileSection());
    ASSERTMSG(dest->writable, "destination open for writing");
    ExeIoThrottleWait();
    if (!ExeArchiveLoadStream(source, sourceId, stream))
        return false;
    ExeStream* s = ExeArchiveFindOpen(source, sourceId, stream);
    ExeBuffer* buffer = ExeStreamLockBuffer(s);
    const bool valid = !buffer->invalid && buffer->extraBytes <= buffer->m_totalBytes &&
                       ArchiveHasRoom(dest->m_archiveMgr, destId, stream);
    if (valid) {
        ASSERTMSG(!ExeArchiveFindOpen(dest, destId, stream), "destination stream not open");
        dest->modified = true;
        uint32_t index;
        ArchiveWriteStream(dest->m_archiveMgr, destId, stream, buffer->Bytes(),
                           buffer->m_totalBytes, buffer->extraBytes, &index);
    }
    ExeUnlock(buffer->Bytes());
    ExeStreamClose(source, s);
    return valid;
}

void ExeArchiveImport(ExeArchive* source, ExeArchive* dest, TArray<ArchiveFileRecord>* records,
                      ArchiveImportProgress progress, void* context, bool* canceled) {
    ASSERT(source != dest);
    ASSERTMSG(dest->writable, "destination open for writing");
    *canceled = false;
    TArray<ArchiveFileRecord> destRecords;
    ExeArchiveEnumFiles(dest, &destRecords);
    const uint64_t total = Plan(records, &destRecords);

    ExeArchiveSetAutoCommit(dest, false);
    ExeIoSetThrottle(EXE_IO_THROTTLE_IMPORT);
    uint64_t done = 0;
    for (const ArchiveFileRecord& record : *records) {
        if (!(record.mark & MARK_COPY))
            continue;
        ExeArchiveCopyStream(source, dest, record.highestId, record.highestId | ARCHIVE_TEMP_ID_BIT,
                             record.stream);
        done += record.weight;
        if (progress && !progress(context, done, total)) {
            *canceled = true;
            break;
        }
        if (record.mark & MARK_LAST)
            Relink(dest, record);
    }
    ExeIoSetThrottle(0);
    ExeArchiveSetAutoCommit(dest, true);
}
