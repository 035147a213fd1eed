#include "net/filecli/fcarchive.h"

#include "base/rtl/exe/exearchive.h"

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
