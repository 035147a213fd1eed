#include "base/rtl/btree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace {

// Ordered by key only; the tag tells equal elements apart.
struct Item {
    int key;
    int tag;
};

int CompareItems(const void* a, const void* b, void*) {
    const int x = static_cast<const Item*>(a)->key;
    const int y = static_cast<const Item*>(b)->key;
    return x < y ? -1 : x > y;
}

// Checks the shape of the tree and returns its elements in order: every node but the
// root holds 8 to 16 keys, keys ascend, leaves sit at one depth.
void Collect(const CBTreeNode* node, bool root, int depth, int* leafDepth, std::vector<int>* out) {
    ASSERT_LE(node->count, 16u);
    if (!root)
        ASSERT_GE(node->count, 8u) << "underfull node";
    else
        ASSERT_GE(node->count, 1u);
    const bool leaf = !node->child[0];
    for (unsigned i = 0; i <= node->count; ++i) {
        ASSERT_EQ(node->child[i] == nullptr, leaf) << "mixed leaf and inner children";
        if (!leaf)
            Collect(node->child[i], false, depth + 1, leafDepth, out);
        if (i < node->count)
            out->push_back(static_cast<const Item*>(node->key[i + 1])->key);
    }
    if (leaf) {
        if (*leafDepth < 0)
            *leafDepth = depth;
        ASSERT_EQ(depth, *leafDepth) << "leaves at different depths";
    }
}

std::vector<int> Contents(const CBTree& tree) {
    std::vector<int> out;
    int leafDepth = -1;
    if (tree.m_root)
        Collect(tree.m_root, true, 0, &leafDepth, &out);
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_LE(out[i - 1], out[i]) << "keys out of order";
    return out;
}

std::vector<int> Walk(CBTree* tree, bool forward) {
    CBTreeIter iter(forward);
    std::vector<int> out;
    void* e = forward ? BTreeIterFirst(&iter, tree) : BTreeIterLast(&iter, tree);
    for (; e; e = BTreeIterStep(&iter))
        out.push_back(static_cast<Item*>(e)->key);
    return out;
}

void Insert(CBTree* tree, int key, int tag = 0) {
    const Item item{key, tag};
    BTreeInsert(tree, &item);
}

void Remove(CBTree* tree, int key) {
    const Item item{key, 0};
    BTreeRemove(tree, &item);
}

Item* Find(CBTree* tree, int key) {
    const Item item{key, 0};
    return static_cast<Item*>(BTreeFind(tree, &item, CompareItems, nullptr));
}

} // namespace

TEST(BTree, SeventeenAscendingSplitTheRootOnce) {
    CBTree tree;
    BTreeInit(&tree, CompareItems, sizeof(Item));
    for (int i = 1; i <= 16; ++i)
        Insert(&tree, i);
    ASSERT_EQ(tree.m_root->count, 16u);
    EXPECT_EQ(tree.m_root->child[0], nullptr);
    Insert(&tree, 17);
    const CBTreeNode* root = tree.m_root;
    ASSERT_EQ(root->count, 1u);
    EXPECT_EQ(static_cast<Item*>(root->key[1])->key, 9);
    ASSERT_NE(root->child[0], nullptr);
    ASSERT_NE(root->child[1], nullptr);
    EXPECT_EQ(root->child[0]->count, 8u);
    EXPECT_EQ(root->child[1]->count, 8u);
    EXPECT_EQ(Contents(tree).size(), 17u);
}

TEST(BTree, RandomInsertAndRemoveMatchAMultiset) {
    CBTree tree;
    BTreeInit(&tree, CompareItems, sizeof(Item));
    std::multiset<int> model;
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525 + 1013904223; };
    for (int round = 0; round < 6000; ++round) {
        const int key = int(next() >> 22); // 1024 keys, so many duplicates
        const bool insert = round < 2500 || (next() >> 31) == 0;
        if (insert) {
            Insert(&tree, key, round);
            model.insert(key);
        } else {
            Remove(&tree, key);
            if (auto it = model.find(key); it != model.end())
                model.erase(it);
        }
        if (round % 97 == 0 || round > 5900) {
            ASSERT_EQ(Contents(tree), std::vector<int>(model.begin(), model.end()))
                << "after round " << round;
        }
    }
    EXPECT_EQ(Walk(&tree, true), std::vector<int>(model.begin(), model.end()));
    EXPECT_EQ(Walk(&tree, false), std::vector<int>(model.rbegin(), model.rend()));
    for (int key : std::set<int>(model.begin(), model.end()))
        ASSERT_NE(Find(&tree, key), nullptr) << key;

    // Removing every element returns the tree to an empty root.
    while (!model.empty()) {
        Remove(&tree, *model.begin());
        model.erase(model.begin());
    }
    EXPECT_EQ(tree.m_root, nullptr);
    Insert(&tree, 5);
    EXPECT_EQ(Contents(tree), std::vector<int>{5});
}

TEST(BTree, EqualElementsAreAllKept) {
    CBTree tree;
    BTreeInit(&tree, CompareItems, sizeof(Item));
    for (int i = 0; i < 40; ++i)
        Insert(&tree, i * 2);
    for (int tag = 1; tag <= 3; ++tag)
        Insert(&tree, 21, tag);
    std::set<int> tags;
    {
        CBTreeIter iter(true);
        for (void* e = BTreeIterFirst(&iter, &tree); e; e = BTreeIterStep(&iter))
            if (static_cast<Item*>(e)->key == 21)
                tags.insert(static_cast<Item*>(e)->tag);
    }
    EXPECT_EQ(tags, (std::set<int>{1, 2, 3}));
    for (int left = 3; left > 0; --left) {
        ASSERT_NE(Find(&tree, 21), nullptr);
        Remove(&tree, 21);
        EXPECT_EQ(Contents(tree).size(), size_t(40 + left - 1));
    }
    EXPECT_EQ(Find(&tree, 21), nullptr);
    Remove(&tree, 21); // absent: nothing changes
    Remove(&tree, 1000);
    EXPECT_EQ(Contents(tree).size(), 40u);
}

TEST(BTree, FindWithAnotherOrder) {
    // Free ranges ordered by offset; a second comparison finds the range ending at a point.
    struct Range {
        int offset, size;
    };
    auto byOffset = [](const void* a, const void* b, void*) {
        const int x = static_cast<const Range*>(a)->offset;
        const int y = static_cast<const Range*>(b)->offset;
        return x < y ? -1 : x > y;
    };
    auto endingAt = [](const void* key, const void* e, void* context) {
        EXPECT_EQ(context, reinterpret_cast<void*>(7));
        const Range* r = static_cast<const Range*>(e);
        const int end = r->offset + r->size;
        const int point = static_cast<const Range*>(key)->offset;
        return point < end ? -1 : point > end;
    };
    CBTree tree;
    BTreeInit(&tree, byOffset, sizeof(Range));
    for (int i = 0; i < 100; ++i) {
        const Range r{i * 100, 10 + i};
        BTreeInsert(&tree, &r);
    }
    const Range point{50 * 100 + 60, 0};
    const Range* found =
        static_cast<Range*>(BTreeFind(&tree, &point, endingAt, reinterpret_cast<void*>(7)));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->offset, 5000);
    EXPECT_NE(found, &point) << "elements are copies in the tree's pool";
    const Range nowhere{5061, 0};
    EXPECT_EQ(BTreeFind(&tree, &nowhere, endingAt, reinterpret_cast<void*>(7)), nullptr);
}

TEST(BTree, FindNotBelow) {
    CBTree tree;
    BTreeInit(&tree, CompareItems, sizeof(Item));
    for (int i = 1; i <= 300; ++i)
        Insert(&tree, i * 10);
    struct Case {
        int key, expected; // -1: none
    };
    const Case cases[] = {{0, 10},      {10, 10},     {11, 20},  {1495, 1500},
                          {2999, 3000}, {3000, 3000}, {3001, -1}};
    for (const Case& c : cases) {
        const Item key{c.key, 0};
        const Item* e = static_cast<Item*>(BTreeFindNotBelow(&tree, &key));
        EXPECT_EQ(e ? e->key : -1, c.expected) << c.key;
    }
}

TEST(BTree, Iterators) {
    CBTree tree;
    BTreeInit(&tree, CompareItems, sizeof(Item));
    CBTreeIter back(false);
    EXPECT_EQ(BTreeIterLast(&back, &tree), nullptr);
    EXPECT_EQ(back.m_tree, nullptr) << "an empty tree leaves the iterator detached";
    EXPECT_EQ(tree.m_iterators, 0u);

    for (int i = 0; i < 500; ++i)
        Insert(&tree, (i * 37) % 500);
    void* last = BTreeIterLast(&back, &tree);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(static_cast<Item*>(last)->key, 499);
    EXPECT_EQ(tree.m_iterators, 1u);
    EXPECT_EQ(static_cast<Item*>(BTreeIterStep(&back))->key, 498);
    BTreeIterRelease(&back);
    EXPECT_EQ(tree.m_iterators, 0u);
    EXPECT_EQ(BTreeIterStep(&back), nullptr);
    {
        CBTreeIter scoped(false);
        BTreeIterLast(&scoped, &tree);
    }
    EXPECT_EQ(tree.m_iterators, 0u) << "a destroyed iterator detaches";
    Remove(&tree, 499);
    EXPECT_EQ(Walk(&tree, false).front(), 498);
}

TEST(BTree, ChangesWhileIteratingAreProgrammingErrors) {
    struct Case {
        const char* text;
        void (*op)(CBTree*);
    };
    const Case cases[] = {
        {"Assertion: !m_iterators\n", [](CBTree* t) { Insert(t, 1); }},
        {"Assertion: !m_iterators\n", [](CBTree* t) { Remove(t, 1); }},
        {"Assertion: !m_iterators\n", [](CBTree* t) { BTreeClear(t); }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                CBTree tree;
                BTreeInit(&tree, CompareItems, sizeof(Item));
                Insert(&tree, 1);
                CBTreeIter iter(false);
                BTreeIterLast(&iter, &tree);
                c.op(&tree);
            },
            ::testing::ExitedWithCode(1), c.text);
    }
    EXPECT_EXIT(
        {
            CBTree tree;
            BTreeInit(&tree, CompareItems, sizeof(Item));
            CBTreeIter forward(true);
            BTreeIterLast(&forward, &tree);
        },
        ::testing::ExitedWithCode(1), "Assertion: !m_forward\n");
}
