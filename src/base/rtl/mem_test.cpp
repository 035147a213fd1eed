#include "base/rtl/mem.h"

#include <gtest/gtest.h>

#include "base/rtl/exeheap.h"

namespace {

TEST(Mem, NewIsTaggedHeapBlock) {
    void* p = MemNew(24);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemSize(p), 24u);
    EXPECT_STREQ(MemGetFile(p), "mem.cpp");
    EXPECT_EQ(MemGetLine(p), 25);
    MemDelete(p);
    MemDelete(nullptr);
}

TEST(Mem, CompareByUnsignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        size_t bytes;
        int result;
    };
    const Case cases[] = {
        {"abc", "abc", 3, 0},   {"abc", "abd", 3, -1},   {"abd", "abc", 3, 1}, {"abc", "abd", 2, 0},
        {"\x80", "\x01", 1, 1}, {"a\0b", "a\0c", 3, -1}, {"x", "y", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemCmp(c.a, c.b, c.bytes), c.result) << c.a << " " << c.b;
    EXPECT_EQ(MemCmp(nullptr, nullptr, 0), 0);
}

TEST(Mem, BlockOperations) {
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MemMove(buf + 2, buf, 4); // overlapping forward move
    const uint8_t moved[8] = {1, 2, 1, 2, 3, 4, 7, 8};
    EXPECT_EQ(MemCmp(buf, moved, 8), 0);

    MemSet(buf, 0xAB, 3);
    EXPECT_EQ(buf[0], 0xAB);
    EXPECT_EQ(buf[2], 0xAB);
    EXPECT_EQ(buf[3], 2);
    MemZero(buf + 4, 4);
    const uint8_t zeroed[8] = {0xAB, 0xAB, 0xAB, 2, 0, 0, 0, 0};
    EXPECT_EQ(MemCmp(buf, zeroed, 8), 0);

    uint32_t words[3] = {0x11111111, 0x22222222, 0x33333333};
    uint32_t copy[3] = {};
    MemCopyWords(copy, words, 2);
    EXPECT_EQ(copy[0], 0x11111111u);
    EXPECT_EQ(copy[1], 0x22222222u);
    EXPECT_EQ(copy[2], 0u);

    char text[4] = "abc";
    MemCopy(text, "xy", 2);
    EXPECT_STREQ(text, "xyc");
    MemCopy(nullptr, nullptr, 0); // empty operations touch nothing
    MemMove(nullptr, nullptr, 0);
    MemZero(nullptr, 0);
}

} // namespace
