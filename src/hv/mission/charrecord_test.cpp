/*
 * Checks the character record codec against byte strings built by hand, so that a layout mistake
 * shared by writer and reader cannot cancel itself out. One sample exists in two forms, as
 * unpacked words and as version-6 bytes, and the tests pack one into the other and read it back.
 * Version-3, 4 and 5 inputs go through the same reader to check what the upgrade steps fill in.
 * The last tests damage sound records one way at a time and expect a refusal, or an assert when
 * the caller packs too many entries.
 */
#include "hv/mission/charrecord.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, whatever the host's byte order: 0xBEEF is stored as EF BE.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A record with two entries and every flag field set to a distinct value.
CharRecord Sample() {
    // Words not set below stay zero, and the round trip compares all 28. With a count of 2 the
    // slots of entries 2-4 must therefore come back as zeros, not as leftovers of the
    // uninitialised record being read into.
    CharRecord r = {};
    uint32_t* w = r.words;
    w[0] = 0x00812345;
    w[1] = 9;
    w[2] = 0x11111111;
    w[3] = 0x22222222;
    w[4] = 0x33333333;
    w[5] = 0x44444444;
    w[6] = 2;
    w[7] = 0x0101;
    w[8] = 0x0202;
    w[12] = 0x0303;
    w[13] = 0x0404;
    w[17] = 0x05;
    w[18] = 0x06;
    w[22] = 21;
    w[23] = 0xBEEF;
    w[24] = 0xCAFEF00D;
    w[25] = 1;
    w[26] = 13;
    w[27] = 1;
    return r;
}

// The sample's version-6 bytes, written out from the field list.
Bytes SampleV6() {
    Bytes b;
    Put16(b, 6);
    Put16(b, 0xBEEF);
    Put32(b, 0xCAFEF00D);
    Put32(b, 0x00812345);
    Put32(b, 0x11111111);
    Put32(b, 0x22222222);
    Put32(b, 0x33333333);
    Put32(b, 0x44444444);
    // Word 1 takes bits 0-3, word 22 bits 4-8, word 25 bit 9, word 26 bits 10-13 and word 27 bit
    // 14. The sample gives 0x7759, so bytes 28-31 are 59 77 00 00.
    Put32(b, 9 | (21u << 4) | (1u << 9) | (13u << 10) | (1u << 14));
    b.push_back(2);
    Put32(b, 0);
    // Five bytes an entry: word 7+i, word 12+i, then the low byte of word 17+i. Two entries after
    // the 37-byte header make 47 bytes.
    const uint8_t entries[] = {0x01, 0x01, 0x03, 0x03, 0x05, 0x02, 0x02, 0x04, 0x04, 0x06};
    b.insert(b.end(), entries, entries + sizeof(entries));
    return b;
}

// A version-3 record: word 0 at 8, five words from 12 (the first dropped on upgrade), the
// count at 32 and 4-byte entries from 33.
Bytes SampleV3(uint32_t word0) {
    Bytes b;
    Put16(b, 3);
    Put16(b, 0xBEEF);
    Put32(b, 0xCAFEF00D);
    Put32(b, word0);
    // A value found nowhere else in the sample, so that an upgrade keeping the wrong word would
    // show up in word 2.
    Put32(b, 0x99999999);
    Put32(b, 0x11111111);
    Put32(b, 0x22222222);
    Put32(b, 0x33333333);
    Put32(b, 0x44444444);
    b.push_back(2);
    const uint8_t entries[] = {0x01, 0x01, 0x03, 0x03, 0x02, 0x02, 0x04, 0x04};
    b.insert(b.end(), entries, entries + sizeof(entries));
    return b;
}

TEST(CharRecord, PackWritesTheVersionSixBytesAndReadsThemBack) {
    TArray<uint8_t> packed;
    packed.Add(0xAA); // packing appends
    CharRecordPack(Sample(), &packed);
    const Bytes want = SampleV6();
    ASSERT_EQ(packed.Count(), 1 + want.size());
    EXPECT_EQ(Bytes(packed.Ptr() + 1, packed.Ptr() + packed.Count()), want);

    CharRecord read;
    // Starts as true, so the check below proves that the reader clears it for a current record.
    bool converted = true;
    ASSERT_EQ(CharRecordUnpack(unsigned(want.size()), want.data(), &read, &converted), 1);
    EXPECT_FALSE(converted);
    const CharRecord sample = Sample();
    for (unsigned i = 0; i < CHAR_RECORD_WORDS; ++i)
        EXPECT_EQ(read.words[i], sample.words[i]) << "word " << i;
}

TEST(CharRecord, ReservedFlagBitsAndBytesAreWrittenAsZeros) {
    CharRecord r = Sample();
    // Unmasked, these would spill over their neighbours; masked to 4 bits and 1 bit, the flags
    // come out as 0x775F.
    r.words[1] = 0xFFFFFFFF; // wider than its field
    r.words[27] = 0xFFFFFFFF;
    TArray<uint8_t> packed;
    CharRecordPack(r, &packed);
    const uint32_t flags =
        packed[28] | packed[29] << 8 | packed[30] << 16 | uint32_t(packed[31]) << 24;
    EXPECT_EQ(flags >> 15, 0u);
    for (unsigned i = 33; i < 37; ++i)
        EXPECT_EQ(packed[i], 0) << "reserved byte " << i;

    // The reader ignores whatever an older writer left there.
    Bytes b = SampleV6();
    b[31] = 0xFF;
    b[34] = 0x77;
    CharRecord read;
    bool converted;
    ASSERT_EQ(CharRecordUnpack(unsigned(b.size()), b.data(), &read, &converted), 1);
    EXPECT_EQ(read.words[27], 1u);
}

TEST(CharRecord, OlderVersionsAreUpgradedOnRead) {
    struct Case {
        uint32_t word0;
        uint32_t word1;
    };
    // Bits 20-23 of word 0 equal to 7 or 8 make word 1 two.
    const Case cases[] = {{0x00812345, 2}, {0x00712345, 2}, {0x00612345, 1}, {0, 1}};
    for (const Case& c : cases) {
        const Bytes v3 = SampleV3(c.word0);
        CharRecord read;
        bool converted = false;
        ASSERT_EQ(CharRecordUnpack(unsigned(v3.size()), v3.data(), &read, &converted), 1);
        EXPECT_TRUE(converted);
        EXPECT_EQ(read.words[0], c.word0);
        EXPECT_EQ(read.words[1], c.word1) << std::hex << c.word0;
        EXPECT_EQ(read.words[2], 0x11111111u); // the old offset 12 is dropped
        EXPECT_EQ(read.words[5], 0x44444444u);
        EXPECT_EQ(read.words[6], 2u);
        EXPECT_EQ(read.words[7], 0x0101u);
        EXPECT_EQ(read.words[13], 0x0404u);
        EXPECT_EQ(read.words[17], 0u);
        EXPECT_EQ(read.words[18], 0u);
        EXPECT_EQ(read.words[22], 0u);
        EXPECT_EQ(read.words[23], 0xBEEFu);
        EXPECT_EQ(read.words[24], 0xCAFEF00Du);
        EXPECT_EQ(read.words[26], 0u);
        EXPECT_EQ(read.words[27], 1u);
    }

    // Versions 4 and 5 are read without the converted flag; version 4 gains bit 14.
    for (uint16_t version : {4, 5}) {
        // The header is the same 37 bytes as in version 6, so the sample's can be reused; only the
        // entries shrink to 4 bytes. Their missing u8 has to read back as zero in words 17 and up.
        Bytes b = SampleV6();
        b[0] = uint8_t(version);
        b[31] = 0;                      // flags bits 24-31
        // Bit 14 of the flags is bit 6 of byte 29, which turns 0x77 into 0x37.
        b[29] = uint8_t(b[29] & ~0x40); // clear bit 14
        Bytes v;
        v.insert(v.end(), b.begin(), b.begin() + 37);
        const uint8_t entries[] = {1, 1, 3, 3, 2, 2, 4, 4};
        v.insert(v.end(), entries, entries + 8);
        CharRecord read;
        bool converted = true;
        ASSERT_EQ(CharRecordUnpack(unsigned(v.size()), v.data(), &read, &converted), 1);
        EXPECT_FALSE(converted) << "version " << version;
        EXPECT_EQ(read.words[27], version == 4 ? 1u : 0u) << "version " << version;
        EXPECT_EQ(read.words[26], 13u);
        EXPECT_EQ(read.words[12], 0x0303u);
        EXPECT_EQ(read.words[17], 0u);
    }
}

TEST(CharRecord, RefusedRecords) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes v2 = SampleV6();
    v2[0] = 2;
    Bytes v7 = SampleV6();
    v7[0] = 7;
    Bytes six = SampleV6();
    six[32] = 6;
    // Grown to the full 67 bytes that six entries need, so only the limit of five can refuse it.
    six.resize(37 + 5 * 6);
    Bytes shortEntries = SampleV6();
    shortEntries.pop_back();
    Bytes shortHeader = SampleV6();
    shortHeader.resize(36);
    Bytes v3Short = SampleV3(0);
    // Longer than the 33-byte version-3 header but short of the 41 bytes that two entries need.
    v3Short.resize(36);
    Bytes v3Entries = SampleV3(0);
    v3Entries.pop_back();
    Bytes v3Six = SampleV3(0);
    v3Six[32] = 6;
    v3Six.resize(33 + 4 * 6);
    Bytes v5Short = SampleV6();
    v5Short[0] = 5;
    // Leaves 44 bytes where two 4-byte entries need 45.
    v5Short.resize(37 + 4 * 2 - 1);
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {6}},
        {"version 2", v2},
        {"version 7", v7},
        {"six entries", six},
        {"entries cut short", shortEntries},
        {"header cut short", shortHeader},
        {"version 3 of 36 bytes", v3Short},
        {"version 3 entries cut short", v3Entries},
        {"version 3 with six entries", v3Six},
        {"version 5 entries cut short", v5Short},
    };
    for (const Case& c : cases) {
        CharRecord read;
        bool converted = true;
        EXPECT_EQ(CharRecordUnpack(unsigned(c.bytes.size()), c.bytes.data(), &read, &converted), 0)
            << c.what;
        // Without two bytes there is no version to read, yet the flag must still be cleared from
        // the true it started with.
        if (c.bytes.size() < 2) {
            EXPECT_FALSE(converted) << c.what;
        }
    }
}

TEST(CharRecord, PackingMoreThanFiveEntriesIsAProgrammingError) {
    CharRecord r = Sample();
    r.words[6] = 6;
    TArray<uint8_t> packed;
    // The assert fires in a child process, and the pattern has to match its message, so rewording
    // the condition in the writer breaks this test.
    EXPECT_DEATH(CharRecordPack(r, &packed), "n <= CHAR_RECORD_ENTRIES");
}

} // namespace
