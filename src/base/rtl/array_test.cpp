#include "base/rtl/array.h"
#include "base/rtl/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The assertion routine prints "Assertion: <text>"; death tests match that line exactly.
std::string AssertionText(const char* text) {
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c) {
        if (std::string("\\^$.|?*+()[]{}").find(*c) != std::string::npos)
            pattern += '\\';
        pattern += *c;
    }
    return pattern;
}

std::vector<int> Values(const TArray<int>& array) {
    return std::vector<int>(array.begin(), array.end());
}

TArray<int> Make(std::initializer_list<int> values) {
    TArray<int> array;
    for (int v : values)
        array.Add(v);
    return array;
}

} // namespace

TEST(Array, CalcGrowthFollowsTheFiveRules) {
    struct Case {
        unsigned wanted, alloc, chunk, expected, chunkAfter;
    };
    const Case cases[] = {
        {5, 0, 256, 5, 256},          // nothing allocated: exactly what is wanted
        {5, 4, 256, 8, 256},          // small arrays double
        {10, 4, 256, 10, 256},        // below the chunk but more than double
        {700, 300, 256, 700, 256},    // at least double and a chunk: exactly
        {301, 300, 256, 556, 256},    // one chunk more
        {556, 300, 256, 768, 256},    // rounded up to the chunk
        {4097, 4096, 256, 4608, 512}, // past 16 chunks the chunk doubles first
        {4097, 4000, 256, 4512, 512},
        {8000, 7000, 512, 8192, 512}, // rounded, no doubling on that path
    };
    for (const Case& c : cases) {
        unsigned chunk = c.chunk;
        EXPECT_EQ(ArrayCalcGrowth(c.wanted, c.alloc, chunk), c.expected)
            << "wanted " << c.wanted << " alloc " << c.alloc;
        EXPECT_EQ(chunk, c.chunkAfter) << "wanted " << c.wanted << " alloc " << c.alloc;
    }
}

TEST(Array, ChunkDoublesOncePerGrowthPastSixteenChunks) {
    TArray<uint8_t> bytes;
    EXPECT_EQ(bytes.GrowChunk(), 256u);
    std::vector<std::pair<unsigned, unsigned>> changes; // (alloc, chunk) where the chunk changed
    unsigned chunk = bytes.GrowChunk();
    for (unsigned i = 0; i < 20000; ++i) {
        bytes.Add(uint8_t(i));
        if (bytes.GrowChunk() != chunk) {
            EXPECT_EQ(bytes.GrowChunk(), 2 * chunk);
            chunk = bytes.GrowChunk();
            changes.push_back({bytes.Allocated(), chunk});
        }
    }
    const std::vector<std::pair<unsigned, unsigned>> expected = {
        {4608, 512}, {9216, 1024}, {18432, 2048}};
    EXPECT_EQ(changes, expected);
    for (unsigned i = 0; i < 20000; ++i)
        ASSERT_EQ(bytes[i], uint8_t(i)) << "contents lost while growing at " << i;
}

TEST(Array, DefaultChunkIs256Bytes) {
    EXPECT_EQ(TArray<uint8_t>().GrowChunk(), 256u);
    EXPECT_EQ(TArray<char16_t>().GrowChunk(), 128u);
    EXPECT_EQ(TArray<uint32_t>().GrowChunk(), 64u);
    struct Record28 {
        char bytes[28];
    };
    EXPECT_EQ(TArray<Record28>().GrowChunk(), 9u);
    struct Big {
        char bytes[300];
    };
    EXPECT_EQ(TArray<Big>().GrowChunk(), 1u);
}

TEST(Array, ElementOperations) {
    struct Case {
        const char* name;
        void (*op)(TArray<int>&);
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"RemoveOrdered", [](TArray<int>& a) { a.RemoveOrdered(1); }, {0, 2, 3, 4}},
        {"RemoveOrdered last", [](TArray<int>& a) { a.RemoveOrdered(4); }, {0, 1, 2, 3}},
        {"RemoveUnordered", [](TArray<int>& a) { a.RemoveUnordered(1); }, {0, 4, 2, 3}},
        {"Move down overlapping", [](TArray<int>& a) { a.Move(0, 1, 3); }, {1, 2, 3, 3, 4}},
        {"Move up overlapping", [](TArray<int>& a) { a.Move(2, 1, 3); }, {0, 1, 1, 2, 3}},
        {"Zero", [](TArray<int>& a) { a.Zero(1, 2); }, {0, 0, 0, 3, 4}},
        {"Shrink", [](TArray<int>& a) { a.Shrink(2); }, {0, 1}},
        {"Pop", [](TArray<int>& a) { EXPECT_EQ(a.Pop(), 4); }, {0, 1, 2, 3}},
        {"Append",
         [](TArray<int>& a) {
             const int more[] = {7, 8};
             EXPECT_EQ(a.Append(more, 2), 5u);
         },
         {0, 1, 2, 3, 4, 7, 8}},
        {"Append from itself",
         [](TArray<int>& a) {
             a.SetAlloc(a.Count()); // the next growth must move the block
             a.Append(a.Ptr() + 1, 3);
         },
         {0, 1, 2, 3, 4, 1, 2, 3}},
        {"Add own element",
         [](TArray<int>& a) {
             a.SetAlloc(a.Count());
             EXPECT_EQ(a.Add(a[3]), 5u);
         },
         {0, 1, 2, 3, 4, 3}},
        {"SetAlloc clips", [](TArray<int>& a) { a.SetAlloc(3); }, {0, 1, 2}},
        {"Grow", [](TArray<int>& a) { *a.Grow(1) = 9; }, {0, 1, 2, 3, 4, 9}},
    };
    for (const Case& c : cases) {
        TArray<int> array = Make({0, 1, 2, 3, 4});
        c.op(array);
        EXPECT_EQ(Values(array), c.expected) << c.name;
        EXPECT_LE(array.Count(), array.Allocated()) << c.name;
    }
}

TEST(Array, CopyTakesExactCountAndChunk) {
    TArray<int> source = Make({1, 2, 3});
    source.SetGrowChunk(7);
    TArray<int> copy(source);
    EXPECT_EQ(Values(copy), Values(source));
    EXPECT_EQ(copy.Allocated(), 3u);
    EXPECT_EQ(copy.GrowChunk(), 7u);
    EXPECT_NE(copy.Ptr(), source.Ptr());
    source.Clear();
    EXPECT_EQ(source.Ptr(), nullptr);
    EXPECT_EQ(source.Allocated(), 0u);
    EXPECT_EQ(Values(copy), (std::vector<int>{1, 2, 3}));
}

TEST(Array, FixedFormAllocatesExactly) {
    TFixedArray<int> fixed;
    fixed.SetCount(5);
    EXPECT_EQ(fixed.Allocated(), 5u);
    fixed.SetCount(6);
    EXPECT_EQ(fixed.Allocated(), 6u);
    fixed.SetCount(2);
    EXPECT_EQ(fixed.Allocated(), 6u);
    EXPECT_EQ(fixed.Count(), 2u);
}

// Elements with constructors must survive their storage moving: arrays of arrays keep
// their contents and lists keep their nodes.
TEST(Array, ElementsWithConstructorsSurviveReallocation) {
    TArray<TArray<int>> outer;
    for (int i = 0; i < 100; ++i) {
        TArray<int> inner = Make({i, i + 1});
        outer.Add(inner);
    }
    outer.SetAlloc(outer.Count() + 50);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(Values(outer[i]), (std::vector<int>{i, i + 1})) << "inner array " << i;

    struct Node {
        int value;
        TLink<Node> link;
    };
    Node nodes[3] = {{1, {}}, {2, {}}, {3, {}}};
    TArray<TList<Node>> lists;
    lists.SetCount(1);
    lists[0].SetLinkOffset(LINK_OFFSET(Node, link));
    for (Node& n : nodes)
        lists[0].LinkTail(&n);
    lists.SetCount(500);
    std::vector<int> seen;
    for (Node* n = lists[0].Head(); n; n = lists[0].Next(n))
        seen.push_back(n->value);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    lists.Clear();
    for (Node& n : nodes)
        EXPECT_FALSE(n.link.IsLinked());
}

TEST(Array, Preconditions) {
    struct Case {
        const char* text;
        void (*op)();
    };
    const Case cases[] = {
        {"index < m_count", [] { (void)Make({1})[1]; }},
        {"index < m_count",
         [] {
             const TArray<int> a = Make({1});
             (void)a[5];
         }},
        {"m_count", [] { (void)TArray<int>().Top(); }},
        {"this->m_count", [] { (void)TArray<int>().Pop(); }},
        {"count <= this->m_count", [] { Make({1}).Shrink(2); }},
        {"index < this->m_count", [] { Make({1}).RemoveOrdered(1); }},
        {"index < this->m_count", [] { Make({1}).RemoveUnordered(3); }},
        {"index + count <= m_count",
         [] {
             Make({1, 2}).Zero(1, 2);
         }},
        {"destIndex + count <= this->m_count",
         [] {
             Make({1, 2}).Move(1, 0, 2);
         }},
        {"sourceIndex + count <= this->m_count",
         [] {
             Make({1, 2}).Move(0, 1, 2);
         }},
        {"(dest + count <= source) || (source + count <= dest)",
         [] {
             int block[4] = {};
             IArray::CopyBytes(block + 1, block, 2);
         }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.op(), ::testing::ExitedWithCode(1), AssertionText(c.text)) << c.text;
}

TEST(BitArray, SetAndClearKeepNoTrailingZeroWords) {
    TBitArray bits;
    bits.Set(40);
    EXPECT_EQ(bits.Count(), 2u);
    EXPECT_EQ(bits[0], 0u);
    EXPECT_EQ(bits[1], 1u << 8);
    EXPECT_TRUE(bits.Test(40));
    EXPECT_FALSE(bits.Test(41));
    EXPECT_FALSE(bits.Test(100000)); // beyond the stored words
    bits.Set(3);
    bits.ClearBit(40);
    EXPECT_EQ(bits.Count(), 1u);
    EXPECT_EQ(bits[0], 8u);
    bits.ClearBit(3);
    EXPECT_EQ(bits.Count(), 0u);
    EXPECT_EQ(bits.GrowChunk(), 64u);
}

TEST(BitArray, SetBitsAcrossWords) {
    struct Case {
        unsigned first, count, value;
        std::vector<uint32_t> before, after;
    };
    const Case cases[] = {
        {30, 4, 0xF, {}, {0xC0000000u, 0x3}},
        {30, 4, 0x5, {}, {0x40000000u, 0x1}},
        {0, 32, 0xFFFFFFFFu, {}, {0xFFFFFFFFu}},
        {4, 8, 0, {0xFFFu}, {0xFu}},
        {30, 4, 0, {0xC0000000u, 0x3}, {}},                // cleared the last word: trimmed
        {32, 8, 0, {0x1u, 0xFFu}, {0x1u}},                 // trims down to the last non-zero word
        {64, 1, 0, {0x1u}, {0x1u}},                        // zeros beyond the end add nothing
        {0, 1, 1, {0x0u, 0x0u, 0x5u}, {0x1u, 0x0u, 0x5u}}, // not the last word: no trim needed
    };
    for (const Case& c : cases) {
        TBitArray bits;
        for (uint32_t w : c.before)
            bits.Add(w);
        bits.SetBits(c.first, c.count, c.value);
        EXPECT_EQ(std::vector<uint32_t>(bits.begin(), bits.end()), c.after)
            << "first " << c.first << " count " << c.count;
    }
}

TEST(BitArray, SetBytesAndOr) {
    const uint8_t bytes[] = {0x01, 0x00, 0x00, 0x80, 0x7F, 0x00, 0x00, 0x00};
    TBitArray bits;
    bits.Set(300);
    bits.SetBytes(bytes, sizeof(bytes));
    EXPECT_EQ(std::vector<uint32_t>(bits.begin(), bits.end()),
              (std::vector<uint32_t>{0x80000001u, 0x7Fu}));
    bits.SetBytes(bytes, 5);
    EXPECT_EQ(bits.Count(), 2u);
    bits.SetBytes(bytes + 5, 3);
    EXPECT_EQ(bits.Count(), 0u);

    TBitArray a, b;
    a.Set(1);
    b.Set(70);
    b.Set(2);
    a.Or(b);
    EXPECT_EQ(std::vector<uint32_t>(a.begin(), a.end()),
              (std::vector<uint32_t>{0x6u, 0x0u, 0x40u}));
}

TEST(BitArray, FindSetAndFindClear) {
    TBitArray bits;
    for (uint32_t w : {0xFFFFFFF0u, 0xFFFFFFFFu, 0x00000001u, 0xFFFFFFFFu})
        bits.Add(w);
    struct Case {
        unsigned word;
        uint32_t mask;
        int set, clear;
    };
    const Case cases[] = {
        {0, 0xFFFFFFFFu, 4, 0},   {0, 0xFFFFFF00u, 8, 65},  {1, 0xFFFFFFFFu, 32, 65},
        {2, 0xFFFFFFFEu, 96, 65}, {3, 0xFFFFFFFFu, 96, -1}, {4, 0xFFFFFFFFu, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits.FindSet(c.word, c.mask), c.set) << "word " << c.word;
        EXPECT_EQ(bits.FindClear(c.word, c.mask), c.clear) << "word " << c.word;
    }
}

TEST(BitArray, SetBitsRejectsWideValue) {
    EXPECT_EXIT(TBitArray().SetBits(0, 4, 0x10), ::testing::ExitedWithCode(1),
                AssertionText("(count == 8 * sizeof(value)) || !(value >> count)"));
}
