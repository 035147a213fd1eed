// The general-purpose compressor: an LZ77 coder whose symbols are sent with block-wise
// canonical Huffman tables. Method 0 copies from a 32 KB window of the output; method 1 can
// also copy from an older version of the same data, which makes it a delta coder.
// A stream carries neither its own length nor the expanded length: the caller keeps both.
// No state is kept between calls; both entry points are reentrant.
#pragma once

#include <cstdint>

// Compresses sourceBytes into outputData, which must hold sourceBytes bytes. *outputBytes
// is the stream length (a multiple of 4, at most sourceBytes - 4) or exactly sourceBytes
// when the data was stored raw. oldSourceData may be null with oldSourceBytes 0; flags is 0.
void CmpCompress(void* outputData, uint32_t* outputBytes, const void* sourceData,
                 uint32_t sourceBytes, const void* oldSourceData, uint32_t oldSourceBytes,
                 unsigned flags);

// Expands a stream to exactly outputBytes; equal sizes mean a raw copy. False (and a logged
// "CmpDecompress(): corrupt data") for any stream that does not decode to exactly
// outputBytes; the output then holds whatever was produced so far.
bool CmpDecompress(void* outputData, uint32_t outputBytes, const void* compressedData,
                   uint32_t compressedBytes, const void* oldSourceData, uint32_t oldSourceBytes);
