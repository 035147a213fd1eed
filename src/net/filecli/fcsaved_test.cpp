#include "net/filecli/fcsaved.h"

#include "base/rtl/bytes.h"
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/crc.h"
#include "net/filecli/fcconn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Compressible content: a phrase repeated with a counter.
Bytes Content(unsigned count, uint8_t salt) {
    Bytes bytes;
    for (unsigned i = 0; bytes.size() < count; ++i) {
        const std::string line = "halvorn file line " + std::to_string(i % 17) + char('a' + salt);
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    bytes.resize(count);
    return bytes;
}

Bytes Compress(const Bytes& source, const Bytes& old = {}) {
    Bytes out(source.size());
    uint32_t outBytes = 0;
    CmpCompress(out.data(), &outBytes, source.data(), uint32_t(source.size()),
                old.empty() ? nullptr : old.data(), uint32_t(old.size()), 0);
    out.resize(outBytes);
    return out;
}

TEST(FcSaved, CheckValueContinuesOverTheFileId) {
    const Bytes file = Text("123456789");
    Bytes withId = file;
    for (uint8_t b : {0x01, 0x02, 0x03, 0x04})
        withId.push_back(b);
    EXPECT_EQ(FcCheckValue(0x04030201, file.data(), unsigned(file.size())),
              Crc32(0, withId.data(), withId.size()))
        << "the id follows the file as 4 little-endian bytes";
    EXPECT_NE(FcCheckValue(1, file.data(), 9), FcCheckValue(2, file.data(), 9));
}

TEST(FcSaved, SavedDownloadRoundTripsAndHasItsLayout) {
    const Bytes data = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    TArray<uint8_t> stream;
    FcSavedWrite(FcFileSizes{0x11223344, 9, 5}, data.data(), &stream);
    const Bytes expected = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0, 0, 0, 0x44, 0x33,
                            0x22, 0x11, 9,    0,    0,    0, 5, 0, 0,    0};
    EXPECT_EQ(Bytes(stream.begin(), stream.end()), expected);

    const struct {
        const char* what;
        FcFileSizes sizes;
        unsigned dataBytes;
    } cases[] = {
        {"compressed data", {7, 9, 5}, 5},
        {"expanded data, no padding", {7, 8, 0}, 8},
        {"stored copy", {7, 6, 6}, 6},
    };
    for (const auto& c : cases) {
        const Bytes bytes = Content(c.dataBytes, 1);
        FcSavedWrite(c.sizes, bytes.data(), &stream);
        EXPECT_EQ(stream.Count() % 4, 0u) << c.what;
        FcFileSizes read = {};
        unsigned dataBytes = 0;
        ASSERT_TRUE(FcSavedRead(stream.Count(), stream.Ptr(), &read, &dataBytes)) << c.what;
        EXPECT_EQ(dataBytes, c.dataBytes) << c.what;
        EXPECT_EQ(read.checkValue, c.sizes.checkValue) << c.what;
        EXPECT_EQ(read.outputBytes, c.sizes.outputBytes) << c.what;
        EXPECT_EQ(read.compressedBytes, c.sizes.compressedBytes) << c.what;
        EXPECT_EQ(Bytes(stream.begin(), stream.begin() + dataBytes), bytes) << c.what;
    }
}

TEST(FcSaved, BadTrailersAreRefused) {
    auto stream = [](unsigned dataBytes, uint32_t outputBytes, uint32_t compressedBytes) {
        Bytes bytes(dataBytes + 12);
        StoreU32(bytes.data() + dataBytes + 4, outputBytes);
        StoreU32(bytes.data() + dataBytes + 8, compressedBytes);
        return bytes;
    };
    const struct {
        const char* what;
        Bytes bytes;
        bool valid;
    } cases[] = {
        {"trailer alone", stream(0, 4, 4), false},
        {"shorter than a trailer", Bytes(11), false},
        {"both sizes 0", stream(8, 0, 0), false},
        {"compressed size beyond the stream", stream(8, 100, 9), false},
        {"expanded size beyond the stream", stream(8, 9, 0), false},
        {"compressed longer than its output", stream(8, 4, 8), false},
        {"output above 63 MiB", stream(8, FC_MAX_FILE_BYTES + 1, 8), false},
        {"output at the bound", stream(8, FC_MAX_FILE_BYTES, 8), true},
        {"expanded data filling the stream", stream(8, 8, 0), true},
    };
    for (const auto& c : cases) {
        FcFileSizes sizes = {};
        unsigned dataBytes = 0;
        EXPECT_EQ(FcSavedRead(unsigned(c.bytes.size()), c.bytes.data(), &sizes, &dataBytes),
                  c.valid)
            << c.what;
    }
}

TEST(FcSaved, DecompressChecksSizesDeltaAndCheckValue) {
    const uint32_t fileId = 0x5123;
    const Bytes old = Content(4000, 1);
    Bytes current = old;
    current[100] ^= 0x55;
    current.insert(current.end(), old.begin(), old.begin() + 300);
    const uint32_t check = FcCheckValue(fileId, current.data(), unsigned(current.size()));
    const Bytes whole = Compress(current);
    const Bytes delta = Compress(current, old);
    ASSERT_LT(whole.size(), current.size());
    const uint32_t size = uint32_t(current.size());
    const struct {
        const char* what;
        const Bytes* data;
        FcFileSizes sizes;
        const Bytes* base;
        bool ok;
    } cases[] = {
        {"whole file", &whole, {check, size, uint32_t(whole.size())}, nullptr, true},
        {"delta against its base", &delta, {check, size, uint32_t(delta.size())}, &old, true},
        {"delta without its base", &delta, {check, size, uint32_t(delta.size())}, nullptr, false},
        {"wrong check value", &whole, {check ^ 1, size, uint32_t(whole.size())}, nullptr, false},
        {"compressed longer than output",
         &whole,
         {check, uint32_t(whole.size() - 1), uint32_t(whole.size())},
         nullptr,
         false},
        {"stored copy", &current, {check, size, size}, nullptr, true},
    };
    for (const auto& c : cases) {
        TArray<uint8_t> out;
        const bool ok =
            FcDecompress(fileId, c.sizes, c.data->data(), c.base ? c.base->data() : nullptr,
                         c.base ? unsigned(c.base->size()) : 0, &out);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok)
            EXPECT_EQ(Bytes(out.begin(), out.end()), current) << c.what;
        else
            EXPECT_EQ(out.Count(), 0u) << c.what << ": a corrupt file keeps no partial data";
    }
}

Bytes Table(std::initializer_list<std::pair<uint32_t, uint32_t>> records) {
    Bytes bytes(4);
    for (const auto& [fileId, baseId] : records) {
        bytes.resize(bytes.size() + 12);
        StoreU32(bytes.data() + bytes.size() - 12, fileId);
        StoreU32(bytes.data() + bytes.size() - 8, baseId);
    }
    return bytes;
}

TEST(FcSaved, NewerTableDropsTheBaseIdsItNoLongerLists) {
    const Bytes before = Table({{0x2A, 0xA}, {0x2B, 0xB}, {0x2C, 0xC}, {0x2E, 0xE}});
    const Bytes after = Table({{0x3E, 0xE}, {0x3A, 0xA}, {0x2D, 0xD}});
    TArray<FcDepPair> dropped;
    ASSERT_EQ(FcDepTableDropped(unsigned(before.size()), before.data(), unsigned(after.size()),
                                after.data(), &dropped),
              unsigned(FCDEP_OK));
    ASSERT_EQ(dropped.Count(), 2u);
    EXPECT_EQ(dropped[0].baseId, 0xBu);
    EXPECT_EQ(dropped[0].fileId, 0x2Bu) << "the old table's file id goes with it";
    EXPECT_EQ(dropped[1].baseId, 0xCu);

    Bytes broken = after;
    broken.pop_back(); // no longer a whole record
    dropped.SetCount(0);
    EXPECT_NE(FcDepTableDropped(unsigned(before.size()), before.data(), unsigned(broken.size()),
                                broken.data(), &dropped),
              unsigned(FCDEP_OK));
    EXPECT_EQ(dropped.Count(), 0u) << "a broken table must not delete anything";
}

} // namespace
