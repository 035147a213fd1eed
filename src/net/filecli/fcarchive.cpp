#include "net/filecli/fcarchive.h"

#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/file/fileapi.h"

namespace {

// Moves a current id into the saved namespace.
void Demote(ExeArchive* archive, uint32_t id) {
    ExeArchiveLink(archive, id | FC_SAVED_ID_BIT, id);
    ExeArchiveDelete(archive, id);
}

} // namespace

bool FcArchiveIsCurrent(ExeArchive* archive, uint32_t fileId, uint32_t baseId) {
    uint32_t low = 0, high = 0;
    return ExeArchiveGetIdRange(archive, fileId, &low, &high) && low == baseId && high == fileId;
}

uint32_t FcArchiveFindDeltaBase(ExeArchive* archive, uint32_t fileId, uint32_t baseId) {
    for (;;) {
        uint32_t low = 0, high = 0;
        if (!ExeArchiveGetIdRange(archive, baseId, &low, &high) &&
            !ExeArchiveGetIdRange(archive, baseId | FC_SAVED_ID_BIT, &low, &high))
            return 0;
        const uint32_t lowId = low & ~FC_SAVED_ID_BIT;
        const uint32_t highId = high & ~FC_SAVED_ID_BIT;
        if (lowId < baseId) {
            ExeArchiveDelete(archive, low);
        } else if (highId > fileId) {
            ExeArchiveDelete(archive, high);
        } else if (!(low & FC_SAVED_ID_BIT) && low != fileId) {
            Demote(archive, low);
        } else if (!(high & FC_SAVED_ID_BIT) && high != fileId) {
            Demote(archive, high);
        } else if (high == fileId) {
            return 0;
        } else if (ExeArchiveStreamExists(archive, high, 0)) {
            if (highId < fileId)
                return highId;
            return lowId < fileId ? lowId : 0;
        } else {
            ExeArchiveDelete(archive, high);
        }
    }
}

void FcArchiveSaveDownload(ExeArchive* archive, uint32_t fileId, const FcFileSizes& sizes,
                           const void* data) {
    TArray<uint8_t> stream;
    FcSavedWrite(sizes, data, &stream);
    bool opened = false;
    ExeArchiveWriteStream(archive, fileId, FC_SAVED_STREAM, stream.Ptr(), stream.Count(), 0,
                          &opened);
    ExeArchiveCloseStream(archive, fileId, FC_SAVED_STREAM, &opened);
}

unsigned FcArchiveLoadSaved(ExeArchive* archive, uint32_t fileId, bool* opened, FcFileSizes* sizes,
                            TArray<uint8_t>* data) {
    if (!*opened && !ExeArchiveOpenStream(archive, fileId, FC_SAVED_STREAM, FILE_OPEN_READ, opened))
        return FC_SAVED_NONE;
    if (!ExeArchiveStreamIsReady(archive, fileId, FC_SAVED_STREAM))
        return FC_SAVED_NOT_READY;
    uint32_t bytes = 0;
    const uint8_t* stream = ExeArchiveLockStream(archive, fileId, FC_SAVED_STREAM, &bytes);
    unsigned dataBytes = 0;
    const bool valid = stream && FcSavedRead(bytes, stream, sizes, &dataBytes);
    if (valid) {
        data->SetCount(0);
        data->Append(stream, dataBytes);
    }
    if (stream)
        ExeUnlock(stream);
    ExeArchiveCloseStream(archive, fileId, FC_SAVED_STREAM, opened);
    if (valid)
        return FC_SAVED_LOADED;
    // A damaged saved download is worth nothing: the whole file is fetched again.
    ExeArchiveDelete(archive, fileId);
    return FC_SAVED_CORRUPT;
}
