// Height stream: per chunk a header of two bases and widths, a Huffman table and 64 blocks of
// 16 coefficients turned back into heights by a two-level sum and difference transform.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/map/terrain/trnbits.h"
#include "engine/map/terrain/trncodec.h"

namespace {

constexpr uint32_t HEIGHT_SYMBOLS = 1024;
constexpr uint32_t HEIGHT_CODE_BITS = 18;
constexpr uint32_t HEIGHT_COUNT_FIELD_BITS = 8;
// The top symbol is reserved, so direct values run from 0 - 512 = -512 to 1022 - 512 = 510; a
// coefficient outside that range has to be escaped.
constexpr uint32_t ESCAPE_SYMBOL = 1023;
constexpr int32_t SYMBOL_BIAS = 512;
constexpr uint32_t BLOCK = 4;
constexpr uint32_t HEIGHT_CHUNK_SAMPLES = CHUNK_SIZE * CHUNK_SIZE;

// Pair 0 codes the first coefficient of each block, pair 1 the escaped ones: the value is the base
// plus an unsigned field of that width.
struct ChunkHeader {
    int32_t base0, base1;
    uint32_t width0, width1;
};

// The inverse of the encoder's pairwise sums: one 4-vector in place.
inline void InverseStep(int32_t* v0, int32_t* v1, int32_t* v2, int32_t* v3) {
    // All four inputs are copied first because the outputs overwrite them. For 10, 2, 1, 3 the
    // results are 7, 9, 9, 15, whose mean is the first input, 10.
    int32_t a = *v0, b = *v1, e = *v2, f = *v3;
    *v0 = a - b - e;
    *v1 = a - b + e;
    *v2 = a + b - f;
    *v3 = a + b + f;
}

bool DecodeBlock(CTrnBitReader* reader, const CTrnHuffmanDecoder& decoder,
                 const ChunkHeader& header, int32_t m[BLOCK][BLOCK]) {
    if (!reader->HasBits())
        return false;
    // The first coefficient has no Huffman code. It enters every output of both passes with a plus
    // sign, so it is the mean height of the block.
    m[0][0] = header.base0 + int32_t(reader->Read(header.width0));
    for (uint32_t i = 1; i < BLOCK * BLOCK; ++i) {
        if (!reader->HasBits())
            return false;
        uint32_t symbol = decoder.Decode(reader);
        if (symbol == CTrnHuffmanDecoder::NO_SYMBOL)
            return false;
        int32_t value = symbol == ESCAPE_SYMBOL
                            ? header.base1 + int32_t(reader->Read(header.width1))
                            : int32_t(symbol) - SYMBOL_BIAS;
        m[i / BLOCK][i % BLOCK] = value;
    }
    // Columns, then rows. The sums are exact integers, so no rounding depends on the order of the
    // passes.
    for (uint32_t c = 0; c < BLOCK; ++c)
        InverseStep(&m[0][c], &m[1][c], &m[2][c], &m[3][c]);
    for (uint32_t r = 0; r < BLOCK; ++r)
        InverseStep(&m[r][0], &m[r][1], &m[r][2], &m[r][3]);
    return true;
}

bool DecodeChunk(CTrnBitReader* reader, uint8_t* out) {
    ChunkHeader header;
    // The cast restores the sign of a 16-bit base. The 4-bit width fields store width - 1, giving
    // 1 to 16 bits.
    header.base0 = int16_t(reader->Read(16));
    header.width0 = reader->Read(4) + 1;
    header.base1 = int16_t(reader->Read(16));
    header.width1 = reader->Read(4) + 1;
    reader->AlignToByte();
    CTrnHuffmanTable table;
    table.Create(HEIGHT_SYMBOLS, HEIGHT_CODE_BITS);
    bool ok = table.Read(reader, HEIGHT_COUNT_FIELD_BITS);
    CTrnHuffmanDecoder decoder;
    if (ok)
        decoder.Build(&table);
    for (uint32_t block = 0; ok && block < 64; ++block) {
        int32_t m[BLOCK][BLOCK];
        ok = DecodeBlock(reader, decoder, header, m);
        // Blocks lie row by row, 8 to a row: block 10 starts at row 4, column 8. A failed block is
        // not stored, as its coefficients may be incomplete.
        uint32_t row0 = block / 8 * BLOCK;
        uint32_t col0 = block % 8 * BLOCK;
        for (uint32_t r = 0; ok && r < BLOCK; ++r)
            for (uint32_t c = 0; c < BLOCK; ++c)
                StoreF32(out + ((row0 + r) * CHUNK_SIZE + col0 + c) * 4, float(m[r][c]));
    }
    // Reached on failure too, when the decoder may never have been built.
    decoder.Destroy();
    table.Destroy();
    reader->AlignToByte();
    return ok;
}

} // namespace

bool TrnHeightDecode(TrnDims dims, const uint8_t** cursor, const uint8_t* end,
                     TArray<uint8_t>* output) {
    ASSERT(dims.x % CHUNK_SIZE == 0);
    ASSERT(dims.y % CHUNK_SIZE == 0);
    uint64_t chunks = uint64_t(dims.x / CHUNK_SIZE) * (dims.y / CHUNK_SIZE);
    // Keeps the grown output below 4 GiB, so the cast to 32 bits in Grow loses nothing.
    ASSERT(chunks * HEIGHT_CHUNK_SAMPLES * 4 < (uint64_t(1) << 32) - output->Count());
    uint8_t* out = output->Grow(uint32_t(chunks * HEIGHT_CHUNK_SAMPLES * 4));
    CTrnBitReader reader;
    reader.Init(*cursor, uint32_t(end - *cursor));
    bool ok = true;
    for (uint64_t chunk = 0; ok && chunk < chunks; ++chunk)
        ok = DecodeChunk(&reader, out + chunk * HEIGHT_CHUNK_SAMPLES * 4);
    *cursor += reader.BytesConsumed();
    // The cursor has moved by what was consumed even on failure, and the output keeps its full
    // growth, so a caller must check the result before using either.
    return ok;
}
