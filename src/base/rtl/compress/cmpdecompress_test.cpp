/*
 * Exercises the decompressor from both sides. Small builders write streams bit by bit, so that
 * tests can set table shapes, offsets and sizes the compressor might not produce, while the damage
 * tests start from real compressed data and cut it short or flip its bits. Decompress runs each
 * stream except the one in the log test, copying it first into a buffer of its own size. An
 * expected refusal has to use a stream whose size differs from the output size, since equal sizes
 * mean stored data that is copied without decoding.
 */
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/compress/cmptest.h"

#include "base/rtl/log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ICmp;

namespace {

Bytes CompressOrDie(const Bytes& source, const Bytes* old = nullptr) {
    Bytes out(source.size());
    uint32_t bytes = 0;
    CmpCompress(out.data(), &bytes, source.data(), uint32_t(source.size()),
                old ? old->data() : nullptr, old ? uint32_t(old->size()) : 0, 0);
    // A stream as large as its source would be taken as stored data and copied, so flipped bits in
    // it would go unnoticed and the damage tests would prove nothing.
    EXPECT_LT(bytes, source.size()) << "fixture data must compress";
    out.resize(bytes);
    return out;
}

struct Result {
    bool ok;
    Bytes output;
};

// Exact-size buffers, so the sanitizer sees any access outside them.
Result Decompress(const Bytes& stream, size_t outputBytes, const Bytes& old,
                  size_t streamBytes = SIZE_MAX) {
    Result result{false, Bytes(outputBytes)};
    // Copying the kept bytes, rather than passing a smaller size for the same buffer, puts the cut
    // at the real end of the allocation, where reading on is detectable.
    Bytes input(stream.begin(), stream.begin() + std::min(streamBytes, stream.size()));
    result.ok = CmpDecompress(result.output.data(), uint32_t(outputBytes), input.data(),
                              uint32_t(input.size()), old.empty() ? nullptr : old.data(),
                              uint32_t(old.size()));
    return result;
}

// Method 0 literal/length table: 'a' (code 1), 'b' (01) and a 258-byte window match (00).
const std::vector<uint8_t>& WindowLitLen() {
    // Codes are handed out from the largest down: 'a' takes 1, which leaves the prefix 0 for
    // two-bit codes, so 'b' gets 01 and symbol 284, the later one, gets 00.
    static const std::vector<uint8_t> lengths = CmpLengths(285, {{'a', 1}, {'b', 2}, {284, 2}});
    return lengths;
}

// One block of method 0 with the given tables; symbols: 'a', 'b' or 'm' (the 258-byte match).
Bytes WindowStream(const std::vector<uint8_t>& litLen, const std::vector<uint8_t>& distances,
                   const char* symbols, unsigned blockUnits = 0) {
    CmpTestStream stream;
    stream.Put(METHOD_WINDOW, 4);
    // The decoder adds 1 to this field, so the stored value is one less than the shortest match.
    // Length code 28 has base 255 and no extra bits, which makes the match 255 + 3 = 258 bytes.
    stream.Put(MIN_LENGTH - 1, 4);
    stream.Table(litLen);
    stream.Table(distances);
    stream.Put(blockUnits, 4);
    // Nothing is written for the distance after 'm'. The tables passed here hold only zero
    // lengths, so the decoder takes their last symbol without reading bits: {0, 0} gives distance
    // code 1, a match starting two bytes back.
    for (const char* s = symbols; *s; ++s)
        stream.Symbol(litLen, *s == 'm' ? 284u : unsigned(uint8_t(*s)));
    return stream.Words();
}

// One block of method 1: literals 'x', then one 261-byte old-data match with offset code
// offsetCode and extra value offsetExtra.
Bytes DeltaStream(unsigned literals, unsigned offsetCode, uint32_t offsetExtra) {
    // The window length codes follow the literals and the old-data ones follow those, so this is
    // the last old-data code. With two one-bit codes, 'x' is written as 1 and the match as 0.
    const unsigned matchSymbol = LITERALS + LENGTH_CODES + LENGTH_CODES - 1;
    const std::vector<uint8_t> litLen = CmpLengths(matchSymbol + 1, {{'x', 1}, {matchSymbol, 1}});
    CmpTestStream stream;
    stream.Put(METHOD_DELTA, 4);
    stream.Put(MIN_LENGTH - 1, 4);
    stream.Put(MIN_DELTA_LENGTH - 1, 4);
    stream.Table(litLen);
    stream.Table({});
    stream.Table(std::vector<uint8_t>(offsetCode + 1, 0)); // one offset code, read without bits
    stream.Put(0, 4);
    for (unsigned i = 0; i < literals; ++i)
        stream.Symbol(litLen, 'x');
    stream.Symbol(litLen, matchSymbol);
    // The low bit of the offset code is the sign, odd meaning minus, and the rest is the magnitude
    // code. Code 18 has magnitude code 9, which starts at 24 and takes three extra bits, so an
    // extra value of 5 gives +29.
    stream.Put(offsetExtra, DistExtra(offsetCode / 2));
    return stream.Words();
}

Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// The last repetition is cut off when the size is not a multiple of the text's length. The text
// must not be empty, as its length is the divisor.
Bytes Repeat(const char* text, size_t bytes) {
    Bytes out;
    while (out.size() < bytes)
        out.push_back(uint8_t(text[out.size() % std::strlen(text)]));
    return out;
}

// Neighbouring bytes differ by 7 modulo 256, so a copy that starts one byte off is wrong in every
// position and cannot pass by chance.
Bytes OldData() {
    Bytes old(300);
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = uint8_t(7 * i + 1);
    return old;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

} // namespace

// Equal sizes select the plain copy, which also covers 0 into 0, where no stream is read and the
// buffers may be null.
TEST(CmpDecompress, CopiesRawAndEmptyData) {
    EXPECT_TRUE(Decompress({}, 0, {}).ok) << "0 bytes into 0 bytes";
    Result raw = Decompress(Text("abc"), 3, {});
    EXPECT_TRUE(raw.ok);
    EXPECT_EQ(raw.output, Text("abc"));
}

TEST(CmpDecompress, DecodesHandMadeStreams) {
    const Bytes old = OldData();
    const Bytes none;
    const std::vector<uint8_t> xOnly(121, 0); // no codes: every symbol is 120, 'x'
    // The old data is held by reference, so old and none must stay alive as long as the table
    // does.
    struct Case {
        const char* what;
        Bytes stream;
        size_t outputBytes;
        const Bytes& old;
        Bytes expected;
    };
    // In the "abm" cases two literals are followed by 258 bytes from two back, which gives 260.
    // The distance is too short for the eight-byte copy, so these take the byte-by-byte path. The
    // delta cases depend on each literal moving the expected old position on by one: after two
    // literals, minus zero copies from position 2.
    const Case cases[] = {
        {"a one-symbol literal table reads no bits", WindowStream(xOnly, {}, ""), 100, none,
         Bytes(100, 'x')},
        {"an overlapping match repeats the last two bytes",
         WindowStream(WindowLitLen(), {0, 0}, "abm"), 260, none, Repeat("ab", 260)},
        {"a block declaring more symbols stops at the expanded size",
         WindowStream(WindowLitLen(), {0, 0}, "abm", 15), 260, none, Repeat("ab", 260)},
        {"bytes after the last whole word are not read",
         Concat(WindowStream(WindowLitLen(), {0, 0}, "abm"), {0xFF, 0xFF, 0xFF}), 260, none,
         Repeat("ab", 260)},
        {"offset code 1 (minus zero) copies from the expected position", DeltaStream(2, 1, 0), 263,
         old, Concat(Text("xx"), Slice(old, 2, 261))},
        // +29 from the expected position 10: 39 + 261 ends exactly at the old data's end.
        {"an old-data copy may end at the end of the old data", DeltaStream(10, 18, 5), 271, old,
         Concat(Bytes(10, 'x'), Slice(old, 39, 261))},
    };
    for (const Case& c : cases) {
        Result result = Decompress(c.stream, c.outputBytes, c.old);
        EXPECT_TRUE(result.ok) << c.what;
        result.output.resize(c.expected.size());
        EXPECT_EQ(result.output, c.expected) << c.what;
    }
}

TEST(CmpDecompress, RefusesCorruptStreams) {
    const Bytes old = OldData();
    const Bytes none;
    // The last byte of a stored word holds the first bits of the stream, so 0x20 there puts 2 in
    // the four-bit method field.
    const Bytes oneWord = {0, 0, 0, 0x20}; // method 2
    struct Case {
        const char* what;
        Bytes stream;
        size_t outputBytes;
        const Bytes& old;
    };
    // Each entry aims at a particular check. The three-byte stream has no whole word, so it
    // decodes as zeros and is refused for reading past its end. Distances {0, 0, 0} give value 2
    // with just two bytes produced, one too far back. Thirty-one zero lengths would yield code 30,
    // and are refused while the table is built.
    const Case cases[] = {
        {"method 2", oneWord, 8, none},
        {"method 15", {0, 0, 0, 0xF0}, 8, none},
        {"a stream longer than its data", Bytes(9, 0), 8, none},
        {"a stream shorter than a word", Bytes(3, 0), 8, none},
        {"a match before any output", WindowStream(WindowLitLen(), {0}, "m"), 258, none},
        {"a distance reaching before the start", WindowStream(WindowLitLen(), {0, 0, 0}, "abm"),
         260, none},
        {"a match past the end of the output", WindowStream(WindowLitLen(), {0, 0}, "abm"), 259,
         none},
        {"window distance code 30", WindowStream(WindowLitLen(), Bytes(31, 0), "abm"), 260, none},
        {"a match with no distance table", WindowStream(WindowLitLen(), {}, "abm"), 260, none},
        {"no literal/length table", WindowStream({}, {}, ""), 100, none},
        {"an over-filled table",
         WindowStream(CmpLengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), {}, "ab"), 100, none},
        {"an incomplete table", WindowStream(CmpLengths(257, {{'a', 1}, {'b', 2}}), {}, "ab"), 100,
         none},
        {"a literal/length table beyond the alphabet", WindowStream(Bytes(286, 0), {}, ""), 100,
         none},
        {"an old-data copy one byte past the old data", DeltaStream(10, 18, 6), 271, old},
        // 10 - 20 + 261 is 251 in 32 bits, which a 32-bit end check would let through.
        {"an old-data copy starting before the old data", DeltaStream(10, 17, 4), 271, old},
        {"an old-data copy 2^31 - 1 past the expected position",
         DeltaStream(10, 122, (1u << 29) - 1), 271, old},
        {"an old-data copy without old data", DeltaStream(2, 1, 0), 263, none},
    };
    // Only the verdict is compared, because output written before the fault was found stays in the
    // buffer.
    for (const Case& c : cases)
        EXPECT_FALSE(Decompress(c.stream, c.outputBytes, c.old).ok) << c.what;

    CmpTestStream belowZero;
    belowZero.Put(METHOD_WINDOW, 4);
    belowZero.Put(MIN_LENGTH - 1, 4);
    // The table announces three lengths, and the pair then asks for a run of 7 + 1 = 8. Runs are
    // filled from the highest symbol down, so it would write below the start of the array.
    belowZero.Put(3, 16);
    belowZero.Pair(0, 7); // eight lengths for three symbols
    EXPECT_FALSE(Decompress(belowZero.Words(), 64, none).ok) << "a run passing below symbol 0";
}

TEST(CmpDecompress, RefusesEveryTruncation) {
    const Bytes old = CmpMakeText(6000, 5);
    struct Case {
        const char* what;
        Bytes source;
        const Bytes& old;
    };
    const Bytes none;
    const Case cases[] = {
        {"text", CmpMakeText(3000, 1), none},
        {"records", CmpMakeRecords(3000, 2), none},
        {"one repeated byte", Bytes(40, 'a'), none},
        {"an edited version", CmpMakeEdited(old, 6), old},
    };
    for (const Case& c : cases) {
        const Bytes stream = CompressOrDie(c.source, c.old.empty() ? nullptr : &c.old);
        // The whole stream has to decode first, otherwise the refusals below could come from a bad
        // fixture instead of the cut.
        ASSERT_TRUE(Decompress(stream, c.source.size(), c.old).ok) << c.what;
        // A cut inside a word loses that whole word, since the reader counts complete words. No
        // cut can match the source size, because the stream is already shorter than it.
        for (size_t bytes = 0; bytes < stream.size(); ++bytes) {
            EXPECT_FALSE(Decompress(stream, c.source.size(), c.old, bytes).ok)
                << c.what << " cut to " << bytes << " of " << stream.size() << " bytes";
        }
    }
}

TEST(CmpDecompress, FlippedBitsStayInsideTheBuffers) {
    // Under the sanitizer build any read or write outside the exact-size buffers fails here.
    const Bytes old = CmpMakeText(12000, 5);
    const Bytes none;
    struct Case {
        Bytes source;
        const Bytes& old;
    };
    const Case cases[] = {
        {CmpMakeText(2000, 1), none},
        {CmpMakeRecords(1500, 2), none},
        {CmpMakeEdited(old, 3), old},
    };
    for (const Case& c : cases) {
        const Bytes stream = CompressOrDie(c.source, c.old.empty() ? nullptr : &c.old);
        // Many flips still decode, for example into a different literal, so success is allowed and
        // only the accesses matter for those.
        size_t refused = 0;
        for (size_t bit = 0; bit < 8 * stream.size(); ++bit) {
            Bytes flipped = stream;
            flipped[bit / 8] ^= uint8_t(1 << (bit % 8));
            Result result = Decompress(flipped, c.source.size(), c.old);
            refused += !result.ok;
            // Bits 4 to 7 of byte 3 hold the method. Flipping bit 4 swaps methods 0 and 1, which
            // may still decode, while any higher bit gives a method of at least 2.
            if (bit / 8 == 3 && bit % 8 >= 5) { // the top bits of the method field
                EXPECT_FALSE(result.ok) << "method field bit " << bit;
            }
        }
        EXPECT_GT(refused, 0u);
    }
}

TEST(CmpDecompress, LogsCorruptData) {
    // The queue is opened before the call so that it is there to receive the line.
    LogQueue* queue = LogQueueOpen(0);
    Bytes output(8);
    // Method 3 in four bytes for eight bytes of output: the sizes differ, so the stream is decoded
    // and refused at its first field.
    const uint8_t stream[4] = {0, 0, 0, 0x30};
    EXPECT_FALSE(CmpDecompress(output.data(), 8, stream, 4, nullptr, 0));
    int severity = -1;
    const char16_t* line = LogQueuePop(queue, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::u16string(line), u"CmpDecompress(): corrupt data");
    EXPECT_EQ(severity, 2);
    LogQueueClose(queue);
}
