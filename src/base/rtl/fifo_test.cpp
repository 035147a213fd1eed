#include "base/rtl/fifo.h"

#include <gtest/gtest.h>

#include <vector>

namespace fifo_test {

namespace {

std::vector<int> Drain(TFifo<int*>* fifo) {
    std::vector<int> out;
    while (int* p = fifo->Pop())
        out.push_back(*p);
    return out;
}

} // namespace

TEST(Fifo, KeepsQueueOrderWhenGrowingAWrappedRing) {
    std::vector<int> values(200);
    for (int i = 0; i < 200; ++i)
        values[i] = i;
    TFifo<int*> fifo;
    EXPECT_EQ(fifo.Pop(), nullptr);
    EXPECT_EQ(fifo.Peek(), nullptr);
    for (int i = 0; i < 50; ++i)
        fifo.Add(&values[i]);
    EXPECT_EQ(fifo.Allocated(), 64u) << "the first block holds 64";
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(*fifo.Pop(), i);
    // The tail wraps past slot 63, then the ring grows with its run split in two.
    for (int i = 50; i < 150; ++i)
        fifo.Add(&values[i]);
    EXPECT_EQ(fifo.Allocated(), 128u) << "growth doubles";
    EXPECT_EQ(fifo.Count(), 120u);
    EXPECT_EQ(*fifo.Peek(), 30);
    EXPECT_EQ(*fifo[119], 149);
    std::vector<int> expected;
    for (int i = 30; i < 150; ++i)
        expected.push_back(i);
    EXPECT_EQ(Drain(&fifo), expected);
    EXPECT_EQ(fifo.Count(), 0u);
}

TEST(Fifo, GrowthStepAndSetAllocCount) {
    int a = 1, b = 2;
    TFifo<int*> fifo;
    fifo.SetGrowth(10);
    fifo.Add(&a);
    EXPECT_EQ(fifo.Allocated(), 10u) << "a growth step replaces doubling";
    fifo.SetAllocCount(25, 3);
    EXPECT_EQ(fifo.Allocated(), 25u) << "a larger request wins over the step";
    ASSERT_EQ(fifo.Count(), 3u);
    EXPECT_EQ(*fifo[0], 1);
    EXPECT_EQ(fifo[1], nullptr) << "new slots hold null";
    EXPECT_EQ(fifo[2], nullptr);
    fifo.SetAllocCount(5, 1);
    EXPECT_EQ(fifo.Allocated(), 25u) << "storage never shrinks";
    fifo.Add(&b);
    EXPECT_EQ(Drain(&fifo), (std::vector<int>{1, 2}));
    fifo.Clear();
    EXPECT_EQ(fifo.Allocated(), 0u);
}

} // namespace fifo_test
