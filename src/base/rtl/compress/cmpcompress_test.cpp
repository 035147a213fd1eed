#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/compress/cmptest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Compressed {
    Bytes stream;
    bool raw;
};

Compressed Compress(const Bytes& source, const Bytes* old = nullptr) {
    Bytes out(source.size());
    uint32_t bytes = 0xFFFFFFFF;
    CmpCompress(out.data(), &bytes, source.data(), uint32_t(source.size()),
                old ? old->data() : nullptr, old ? uint32_t(old->size()) : 0, 0);
    EXPECT_TRUE(bytes == source.size() || (bytes % 4 == 0 && bytes + 4 <= source.size()))
        << "a stream must save at least 4 bytes and be whole words; got " << bytes << " for "
        << source.size();
    out.resize(std::min<size_t>(bytes, out.size()));
    return {out, bytes == source.size()};
}

unsigned StreamMethod(const Bytes& stream) {
    return stream[3] >> 4;
} // top bits of word 0

std::string AssertionText(const char* text) {
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c) {
        if (std::string("\\^$.|?*+()[]{}").find(*c) != std::string::npos)
            pattern += '\\';
        pattern += *c;
    }
    return pattern;
}

Bytes Hex(const char* text) {
    Bytes out;
    for (; text[0] && text[1]; text += 2)
        out.push_back(uint8_t(std::stoi(std::string(text, 2), nullptr, 16)));
    return out;
}

} // namespace

TEST(CmpCompress, WritesTheStreamLayoutBitForBit) {
    // Worked out by hand from the layout: method 0, one literal and a 39-byte match at
    // distance 1, with a two-code literal/length table and a one-symbol distance table.
    const Bytes repeated(40, 'a');
    EXPECT_EQ(Compress(repeated).stream,
              Hex("06110102082184d021841042841042086df00021841042082442082180420600"));

    // Method 1 against identical old data: a single 40-byte old-data match at offset +0.
    Bytes letters(40);
    for (size_t i = 0; i < letters.size(); ++i)
        letters[i] = uint8_t('A' + i);
    EXPECT_EQ(Compress(letters, &letters).stream,
              Hex("e412501210420821420821840821841021841042841042083c4008210600000000000041"));
}

TEST(CmpCompress, MatchesAnIndependentEncoder) {
    // Stream lengths and FNV-1a hashes from a separate encoder written from the same layout
    // with the same hash values; they pin match finding, lazy matching, the block splits
    // (65536 symbols, and early splits on many matches) and the old-data offsets.
    const Bytes old = CmpMakeText(60000, 5);
    struct Case {
        const char* what;
        Bytes source;
        const Bytes* old;
        size_t bytes;
        uint64_t hash;
    };
    const Case cases[] = {
        {"text, blocks of 4096 symbols", CmpMakeText(100000, 1), nullptr, 20840,
         0xc4b9e23d563f1866ull},
        {"records, blocks of 8192 symbols", CmpMakeRecords(70000, 2), nullptr, 33512,
         0x04109a65c6286a65ull},
        {"literals, 65536 + 1 symbols", CmpMakeLiterals(65537), nullptr, 46352,
         0x0305bef30d578aeeull},
        {"an edited version against its old data", CmpMakeEdited(old, 6), &old, 1560,
         0x9ebf9113835aa27eull},
    };
    for (const Case& c : cases) {
        Compressed compressed = Compress(c.source, c.old);
        EXPECT_EQ(compressed.stream.size(), c.bytes) << c.what;
        EXPECT_EQ(CmpFnv64(compressed.stream.data(), compressed.stream.size()), c.hash) << c.what;
    }
}

TEST(CmpCompress, RoundTripsEveryKindOfData) {
    const Bytes old = CmpMakeText(60000, 5);
    const Bytes oldRecords = CmpMakeRecords(40000, 3);
    struct Case {
        const char* what;
        Bytes source;
        const Bytes* old;
        bool raw;
    };
    const Case cases[] = {
        {"empty", {}, nullptr, true},
        {"one byte", {0x5A}, nullptr, true},
        {"seven equal bytes", Bytes(7, 0), nullptr, true},
        {"eight equal bytes", Bytes(8, 0), nullptr, true}, // a stream needs at least a word
        {"random", CmpMakeRandom(20000, 9), nullptr, true},
        {"text", CmpMakeText(50000, 1), nullptr, false},
        {"records", CmpMakeRecords(50000, 2), nullptr, false},
        {"one repeated byte", Bytes(100000, 0xEE), nullptr, false},
        {"literals, 4095", CmpMakeLiterals(4095), nullptr, false},
        {"literals, 4096", CmpMakeLiterals(4096), nullptr, false},
        {"literals, 4097", CmpMakeLiterals(4097), nullptr, false},
        {"literals, 65535", CmpMakeLiterals(65535), nullptr, false},
        {"literals, 65536", CmpMakeLiterals(65536), nullptr, false},
        {"literals, 131073", CmpMakeLiterals(131073), nullptr, false},
        {"edited text against old data", CmpMakeEdited(old, 6), &old, false},
        {"edited records against old data", CmpMakeEdited(oldRecords, 7), &oldRecords, false},
        {"unrelated old data", CmpMakeRecords(30000, 8), &old, false},
        {"data far longer than the window", CmpMakeEdited(CmpMakeText(300000, 4), 4), nullptr,
         false},
    };
    for (const Case& c : cases) {
        Compressed compressed = Compress(c.source, c.old);
        EXPECT_EQ(compressed.raw, c.raw) << c.what;
        if (compressed.raw) {
            EXPECT_EQ(compressed.stream, c.source) << c.what << ": raw storage copies the data";
            continue;
        }
        Bytes back(c.source.size());
        ASSERT_TRUE(CmpDecompress(back.data(), uint32_t(back.size()), compressed.stream.data(),
                                  uint32_t(compressed.stream.size()),
                                  c.old ? c.old->data() : nullptr,
                                  c.old ? uint32_t(c.old->size()) : 0))
            << c.what;
        EXPECT_EQ(back, c.source) << c.what;
    }
}

TEST(CmpCompress, UsesOldDataWithinAFactorOfTwo) {
    const Bytes source = CmpMakeText(20000, 1);
    const Bytes half(source.begin(), source.begin() + 10000);
    const Bytes underHalf(source.begin(), source.begin() + 9999);
    const Bytes twice = CmpMakeText(40000, 1);
    const Bytes overTwice = CmpMakeText(40001, 1);
    struct Case {
        const char* what;
        const Bytes* old;
        unsigned method;
    };
    const Case cases[] = {
        {"no old data", nullptr, 0},
        {"old data half the size", &half, 1},
        {"one byte under half", &underHalf, 0},
        {"old data twice the size", &twice, 1},
        {"one byte over twice", &overTwice, 0},
    };
    for (const Case& c : cases) {
        Compressed compressed = Compress(source, c.old);
        ASSERT_FALSE(compressed.raw) << c.what;
        EXPECT_EQ(StreamMethod(compressed.stream), c.method) << c.what;
    }
}

TEST(CmpCompress, DeltaStreamsNeedTheirOldData) {
    const Bytes old = CmpMakeRecords(60000, 3);
    const Bytes source = CmpMakeEdited(old, 4);
    Compressed alone = Compress(source);
    Compressed delta = Compress(source, &old);
    EXPECT_LT(delta.stream.size() * 4, alone.stream.size())
        << "copying from the old version must beat the window alone by far";

    Bytes back(source.size());
    EXPECT_FALSE(CmpDecompress(back.data(), uint32_t(back.size()), delta.stream.data(),
                               uint32_t(delta.stream.size()), nullptr, 0));
    const Bytes shorter(old.begin(), old.end() - 100);
    EXPECT_FALSE(CmpDecompress(back.data(), uint32_t(back.size()), delta.stream.data(),
                               uint32_t(delta.stream.size()), shorter.data(),
                               uint32_t(shorter.size())))
        << "copies beyond the given old data are refused";
}

TEST(CmpCompress, BrokenPreconditionsAreFatal) {
    static Bytes buffer(64, 'x');
    static uint32_t bytes;
    struct Case {
        const char* text;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"flags == 0",
         [] { CmpCompress(buffer.data(), &bytes, buffer.data() + 32, 32, nullptr, 0, 1); }},
        {"!RangesOverlap(outputData, sourceBytes, sourceData, sourceBytes)",
         [] { CmpCompress(buffer.data(), &bytes, buffer.data() + 16, 32, nullptr, 0, 0); }},
        {"oldSourceData || !oldSourceBytes",
         [] { CmpCompress(buffer.data(), &bytes, buffer.data() + 32, 32, nullptr, 5, 0); }},
        {"!RangesOverlap(outputData, outputBytes, oldSourceData, oldSourceBytes)",
         [] { CmpDecompress(buffer.data(), 32, buffer.data() + 32, 8, buffer.data() + 8, 8); }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), AssertionText(c.text)) << c.text;
}
