// The archive writer's data rules: a received file's check value, its decompression against
// an optional delta base, the saved-download stream (stream 255: data, padding, trailer) and
// the base ids a newer dependency table no longer lists. All of it reads outside data:
// sizes are checked against each other and against FC_MAX_FILE_BYTES before any buffer is
// sized, and a failure is an answer (the file is corrupt), never an assertion.
#pragma once

#include "base/rtl/array.h"
#include "net/filecli/fcdep.h"

#include <cstdint>

constexpr unsigned FC_SAVED_TRAILER_BYTES = 12;

// Sizes of a file in transfer: compressedBytes 0 means the data is already expanded.
struct FcFileSizes {
    uint32_t checkValue;
    uint32_t outputBytes;
    uint32_t compressedBytes;
};

uint32_t FcCheckValue(uint32_t fileId, const void* data, unsigned bytes); // CRC-32 then the id
bool FcSizesValid(const FcFileSizes& sizes); // bounded, and compressed no longer than output
// Expands data into *out and checks it; false for a corrupt file (out is then emptied).
bool FcDecompress(uint32_t fileId, const FcFileSizes& sizes, const void* data,
                  const void* deltaBase, unsigned deltaBytes, TArray<uint8_t>* out);
void FcSavedWrite(const FcFileSizes& sizes, const void* data,
                  TArray<uint8_t>* out); // the stored size of data, padding, trailer
// Trailer of a saved-download stream; false when it is not valid. *dataBytes is the stored size.
bool FcSavedRead(unsigned bytes, const void* stream, FcFileSizes* sizes, unsigned* dataBytes);
// Pairs of the old table whose base id the new one lacks; an error code of either table
// (then nothing is listed, so nothing is deleted on the word of a broken table).
unsigned FcDepTableDropped(unsigned oldBytes, const void* oldTable, unsigned newBytes,
                           const void* newTable, TArray<FcDepPair>* dropped);
