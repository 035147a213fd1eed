#include "base/rtl/priq.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace priq_test {

namespace {

std::string AssertionText(const char* text) {
    std::string pattern = "Assertion: ";
    for (const char* c = text; *c; ++c) {
        if (std::string("\\^$.|?*+()[]{}").find(*c) != std::string::npos)
            pattern += '\\';
        pattern += *c;
    }
    return pattern + "\n";
}

struct Node {
    int id = 0;
    TPriority priority;
};

template <class Queue> std::vector<int> Drain(Queue& queue) {
    std::vector<int> ids;
    while (Node* n = queue.Pop()) {
        EXPECT_FALSE(n->priority.IsLinked());
        ids.push_back(n->id);
    }
    return ids;
}

// Every node knows its place and no child comes strictly before its parent.
template <class Queue, class Order> void CheckHeap(const Queue& queue) {
    for (unsigned i = 0; i < queue.Count(); ++i) {
        const TPriority& p = queue[i]->priority;
        ASSERT_TRUE(p.IsLinked());
        ASSERT_EQ(p.m_heapIndex, i);
        if (i) {
            ASSERT_FALSE(Order::Before(p, queue[(i - 1) / 2]->priority)) << "heap order at " << i;
        }
    }
}

using TimeQueue = TPriQueue<Node, PriOrderTime>;
using SizeQueue = TPriQueue<Node, PriOrderSize>;

} // namespace

TEST(PriQueue, OrdersByTimeAcrossTheWrapAndBySize) {
    const uint32_t values[] = {0x10, 0xFFFFFFF0u, 5, 0x1000, 0xFFFFFFFFu};
    std::vector<Node> nodes(5);
    TimeQueue byTime(LINK_OFFSET(Node, priority));
    for (int i = 0; i < 5; ++i) {
        nodes[i].id = i;
        nodes[i].priority.m_value = values[i];
        byTime.Add(&nodes[i]);
    }
    // Signed differences: 0xFFFFFFF0 and 0xFFFFFFFF come before 5, just past the wrap.
    EXPECT_EQ(Drain(byTime), (std::vector<int>{1, 4, 2, 0, 3}));

    SizeQueue bySize(LINK_OFFSET(Node, priority));
    for (Node& n : nodes)
        bySize.Add(&n);
    EXPECT_EQ(Drain(bySize), (std::vector<int>{4, 1, 3, 0, 2}));
}

TEST(PriQueue, EqualPrioritiesFollowTheHeapShape) {
    struct Case {
        int count;
        std::vector<int> order;
    };
    // A node rises only when strictly before its parent; sifting down, an equal child rises.
    const Case cases[] = {{2, {0, 1}}, {3, {0, 1, 2}}, {4, {0, 1, 3, 2}}};
    for (const Case& c : cases) {
        std::vector<Node> nodes(c.count);
        TimeQueue queue(LINK_OFFSET(Node, priority));
        for (int i = 0; i < c.count; ++i) {
            nodes[i].id = i;
            nodes[i].priority.m_value = 42;
            queue.Add(&nodes[i]);
        }
        EXPECT_EQ(Drain(queue), c.order) << c.count << " equal nodes";
    }
}

TEST(PriQueue, RemoveAnywhereKeepsTheHeap) {
    std::vector<Node> nodes(200);
    TimeQueue queue(LINK_OFFSET(Node, priority));
    uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        seed = seed * 1664525 + 1013904223;
        nodes[i].id = i;
        nodes[i].priority.m_value = seed >> 20;
        queue.Add(&nodes[i]);
        CheckHeap<TimeQueue, PriOrderTime>(queue);
    }
    // Removing the last element leaves every other position as it was.
    std::vector<Node*> before;
    for (unsigned i = 0; i + 1 < queue.Count(); ++i)
        before.push_back(queue[i]);
    Node* last = queue[queue.Count() - 1];
    EXPECT_EQ(queue.Remove(queue.Count() - 1), last);
    for (unsigned i = 0; i < queue.Count(); ++i)
        ASSERT_EQ(queue[i], before[i]);

    for (int i = 0; i < 60; ++i) {
        seed = seed * 1664525 + 1013904223;
        const unsigned index = (seed >> 8) % queue.Count();
        Node* removed = queue[index];
        EXPECT_EQ(queue.GetLink(removed), &removed->priority);
        EXPECT_EQ(i % 2 ? queue.Remove(index) : queue.RemoveAt(index), removed);
        EXPECT_FALSE(removed->priority.IsLinked());
        CheckHeap<TimeQueue, PriOrderTime>(queue);
    }
    // A change of value is a remove and an add.
    Node* top = queue.Top();
    queue.Unlink(top);
    top->priority.m_value = 0xFFFFF;
    queue.Add(top);
    CheckHeap<TimeQueue, PriOrderTime>(queue);

    uint32_t previous = 0;
    for (bool first = true; Node* n = queue.Pop(); first = false) {
        if (!first) {
            EXPECT_GE(n->priority.m_value, previous);
        }
        previous = n->priority.m_value;
    }
}

TEST(PriQueue, DestroyedNodeLeavesItsQueue) {
    TimeQueue queue(LINK_OFFSET(Node, priority));
    Node a, c;
    a.id = 1;
    a.priority.m_value = 10;
    c.id = 3;
    c.priority.m_value = 30;
    queue.Add(&a);
    {
        Node b;
        b.id = 2;
        b.priority.m_value = 5;
        queue.Add(&b);
        queue.Add(&c);
        EXPECT_EQ(queue.Top(), &b);
    }
    EXPECT_EQ(queue.Count(), 2u);
    CheckHeap<TimeQueue, PriOrderTime>(queue);
    EXPECT_EQ(Drain(queue), (std::vector<int>{1, 3}));

    Node kept;
    {
        TimeQueue scoped(LINK_OFFSET(Node, priority));
        scoped.Add(&kept);
    }
    EXPECT_FALSE(kept.priority.IsLinked());
}

TEST(PriQueue, CustomFloatOrder) {
    struct FloatPriority : TPriorityLink {
        float m_value = 0;
    };
    struct LargestFirst {
        static bool Before(const FloatPriority& a, const FloatPriority& b) {
            return a.m_value > b.m_value;
        }
    };
    struct PathNode {
        int id;
        FloatPriority priority;
    };
    PathNode nodes[4] = {{0, {}}, {1, {}}, {2, {}}, {3, {}}};
    const float values[] = {0.5f, 2.25f, -1.0f, 2.0f};
    TPriQueue<PathNode, LargestFirst, FloatPriority> queue(LINK_OFFSET(PathNode, priority));
    for (int i = 0; i < 4; ++i) {
        nodes[i].priority.m_value = values[i];
        queue.Add(&nodes[i]);
    }
    std::vector<int> ids;
    while (PathNode* n = queue.Pop())
        ids.push_back(n->id);
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 0, 2}));
}

TEST(PriQueue, Preconditions) {
    struct Case {
        const char* text;
        void (*op)();
    };
    const Case cases[] = {
        {"!priority->IsLinked()",
         [] {
             TimeQueue queue(LINK_OFFSET(Node, priority));
             Node n;
             queue.Add(&n);
             queue.Add(&n);
         }},
        {"m_linkOffset == LINK_OFFSET_UNINIT",
         [] {
             TimeQueue queue(LINK_OFFSET(Node, priority));
             queue.SetLinkOffset(LINK_OFFSET(Node, priority));
         }},
        {"m_linkOffset != LINK_OFFSET_UNINIT",
         [] {
             TimeQueue queue;
             Node n;
             queue.Add(&n);
         }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.op(), ::testing::ExitedWithCode(1), AssertionText(c.text)) << c.text;
}

} // namespace priq_test
