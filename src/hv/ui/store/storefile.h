// The store's file cache: the pictures and icons of the store's entries are archive files a
// fresh installation may lack. Each is requested from the file servers once while the store is
// open, and its arrival is broadcast once (STORE_MSG_FILE_READY with the id) to the pages that
// wait for it. Game thread only; the cache only polls the archive.
#pragma once

#include <cstdint>

#include "hv/const/conststore.h"

constexpr uint32_t STORE_FILE_DOWNLOAD_FLAGS = 16; // the file client's priority 2
constexpr unsigned STORE_ROW_FILES = 7;            // the four file words of a store row start here

using StoreFileRequestProc = uint32_t (*)(unsigned count, const uint32_t* ids, uint32_t flags);

// clang-format off
uint32_t StoreFileRequest(uint32_t fileId, uint32_t closeAfter); // 1 present, 0 not (yet)
uint32_t StoreFileIsReady(uint32_t fileId);                      // StoreFileRequest(id, 1)
void     StoreFileRequestCategory(const ConstStoreCategory* category); // every file of the region's rows
void     StoreFileCacheClear();                                  // at the store's end: asks again next time
// Tests: the download request in place of the download client's; null restores it.
void     StoreFileSetRequestForTest(StoreFileRequestProc request);
// clang-format on
