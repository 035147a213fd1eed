/*
 * Requests store files by id and broadcasts once when each is found to have arrived. The first
 * question about an id starts its download; later ones try to open the file until it has content.
 * Nothing here waits, so an arrival is noticed only when somebody asks again.
 */
#include "hv/ui/store/storefile.h"

#include <unordered_map>

#include "base/file/fileapi.h"
#include "engine/frame/frameapi.h"
#include "engine/text/textapi.h"
#include "hv/download/downloadapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/store/store.h"

namespace {

struct StoreFileEntry {
    // Null until the file opens, and again after a poll that closes it, so null does not mean
    // absent.
    HFile file = nullptr;
    uint32_t present = 0; // only goes from 0 to 1
};

// Nodes live from the first question about their id to StoreFileCacheClear.
std::unordered_map<uint32_t, StoreFileEntry>& Files() {
    static std::unordered_map<uint32_t, StoreFileEntry> s_storeFiles(8);
    return s_storeFiles;
}

StoreFileRequestProc s_request = DownloadRequestFiles;

constexpr unsigned ROW_REGION_WORD = 2;

uint32_t Poll(uint32_t fileId, uint32_t closeAfter) {
    auto [node, added] = Files().try_emplace(fileId);
    StoreFileEntry& entry = node->second;
    if (added)
        s_request(1, &fileId, STORE_FILE_DOWNLOAD_FLAGS);
    if (entry.present)
        return 1;
    // Until the file arrives the request stays outstanding and the next question tries again.
    if (!entry.file && !(entry.file = FileOpenId(fileId, FILE_OPEN_READ, nullptr)))
        return 0;
    // An empty file counts as not yet arrived; the handle is kept for the next poll.
    if (FileGetSize(entry.file) == 0)
        return 0;
    // Set before the broadcast, so a receiver asking about the same id gets 1 and causes no second
    // broadcast.
    entry.present = 1;
    FrameBroadcastMsg(STORE_MSG_FILE_READY, reinterpret_cast<void*>(uintptr_t(fileId)), nullptr);
    if (closeAfter) {
        HandleCloseIfOpen(entry.file);
        entry.file = nullptr;
    }
    return 1;
}

} // namespace

uint32_t StoreFileRequest(uint32_t fileId, uint32_t closeAfter) {
    return fileId ? Poll(fileId, closeAfter) : 0;
}

uint32_t StoreFileIsReady(uint32_t fileId) {
    return StoreFileRequest(fileId, 1);
}

void StoreFileRequestCategory(const ConstStoreCategory* category) {
    const uint32_t region =
        ConstStoreGetRegion(uint32_t(NetCliGetAccountTerritory()), TextGetLanguage());
    for (const ConstStoreRow* const* row = category->first; row != category->end; ++row) {
        const uint32_t rowRegion = (*row)->words[ROW_REGION_WORD];
        // Rows of region 0 are taken for every account.
        if (rowRegion != region && rowRegion != 0)
            continue;
        for (unsigned i = 0; i < 4; ++i)
            StoreFileRequest((*row)->words[STORE_ROW_FILES + i], 0);
    }
}

// Forgets arrivals too: the next question about an id requests it again.
void StoreFileCacheClear() {
    for (auto& node : Files())
        HandleCloseIfOpen(node.second.file);
    Files().clear();
}

void StoreFileSetRequestForTest(StoreFileRequestProc request) {
    s_request = request ? request : DownloadRequestFiles;
}
