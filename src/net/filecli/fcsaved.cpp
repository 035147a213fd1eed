// Check values, decompression, saved downloads and dependency-table comparison.
#include "net/filecli/fcsaved.h"

#include "base/rtl/bytes.h"
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/crc.h"
#include "net/filecli/fcconn.h"

#include <algorithm>

namespace {

unsigned StoredBytes(const FcFileSizes& sizes) {
    return sizes.compressedBytes ? sizes.compressedBytes : sizes.outputBytes;
}

bool ByBaseId(const FcDepPair& a, const FcDepPair& b) {
    return a.baseId < b.baseId;
}

} // namespace

uint32_t FcCheckValue(uint32_t fileId, const void* data, unsigned bytes) {
    uint8_t id[4];
    StoreU32(id, fileId);
    return Crc32(Crc32(0, data, bytes), id, sizeof(id));
}

// The decoder cannot expand a stream longer than its output, so such sizes mark a corrupt
// file wherever they are read (file header or saved trailer).
bool FcSizesValid(const FcFileSizes& sizes) {
    if (!sizes.outputBytes || sizes.outputBytes > FC_MAX_FILE_BYTES)
        return false;
    return sizes.compressedBytes <= sizes.outputBytes;
}

bool FcDecompress(uint32_t fileId, const FcFileSizes& sizes, const void* data,
                  const void* deltaBase, unsigned deltaBytes, TArray<uint8_t>* out) {
    out->SetCount(0);
    if (!FcSizesValid(sizes) || !sizes.compressedBytes)
        return false;
    out->SetCount(sizes.outputBytes);
    const bool decoded = CmpDecompress(out->Ptr(), sizes.outputBytes, data, sizes.compressedBytes,
                                       deltaBase, deltaBase ? deltaBytes : 0);
    if (!decoded || FcCheckValue(fileId, out->Ptr(), sizes.outputBytes) != sizes.checkValue) {
        out->Clear();
        return false;
    }
    return true;
}

void FcSavedWrite(const FcFileSizes& sizes, const void* data, TArray<uint8_t>* out) {
    const unsigned dataBytes = StoredBytes(sizes);
    const unsigned padded = (dataBytes + 3) & ~3u;
    out->SetCount(0);
    out->Append(static_cast<const uint8_t*>(data), dataBytes);
    uint8_t* tail = out->Grow(padded - dataBytes + FC_SAVED_TRAILER_BYTES);
    std::fill(tail, tail + (padded - dataBytes), uint8_t(0));
    tail += padded - dataBytes;
    StoreU32(tail, sizes.checkValue);
    StoreU32(tail + 4, sizes.outputBytes);
    StoreU32(tail + 8, sizes.compressedBytes);
}

bool FcSavedRead(unsigned bytes, const void* stream, FcFileSizes* sizes, unsigned* dataBytes) {
    if (bytes <= FC_SAVED_TRAILER_BYTES)
        return false;
    const uint8_t* trailer = static_cast<const uint8_t*>(stream) + bytes - FC_SAVED_TRAILER_BYTES;
    const FcFileSizes read = {LoadU32(trailer), LoadU32(trailer + 4), LoadU32(trailer + 8)};
    const unsigned stored = StoredBytes(read);
    if (!stored || stored > bytes - FC_SAVED_TRAILER_BYTES || !FcSizesValid(read))
        return false;
    *sizes = read;
    *dataBytes = stored;
    return true;
}

unsigned FcDepTableDropped(unsigned oldBytes, const void* oldTable, unsigned newBytes,
                           const void* newTable, TArray<FcDepPair>* dropped) {
    TArray<FcDepPair> before;
    TArray<FcDepPair> after;
    if (const unsigned error = FcDepParse(oldBytes, oldTable, &before))
        return error;
    if (const unsigned error = FcDepParse(newBytes, newTable, &after))
        return error;
    std::sort(after.begin(), after.end(), ByBaseId);
    for (const FcDepPair& pair : before) {
        if (!std::binary_search(after.begin(), after.end(), pair, ByBaseId))
            dropped->Add(pair);
    }
    return FCDEP_OK;
}
