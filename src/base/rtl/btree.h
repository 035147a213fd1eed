// Ordered in-memory set of fixed-size elements: a B-tree of element pointers with nodes of
// up to 16 keys (at least 8 outside the root) and a caller-supplied comparison. Elements are
// copied into the tree's own pool; elements that compare equal are all kept. The tree may
// not change while an iterator is attached.
#pragma once

#include "base/rtl/pool.h"

#include <cstdint>

// Negative, 0 or positive as a sorts before, with or after b. The tree's own operations
// pass a null context.
using BTreeCompare = int (*)(const void* a, const void* b, void* context);

constexpr unsigned BTREE_MAX_KEYS = 16;
constexpr unsigned BTREE_MIN_KEYS = 8;
constexpr unsigned BTREE_MAX_DEPTH = 16; // 9^15 elements would be needed to pass it

struct CBTreeNode {
    uint32_t count;                        // keys in use, 1..16
    CBTreeNode* child[BTREE_MAX_KEYS + 1]; // all null in a leaf
    void* key[BTREE_MAX_KEYS + 1];         // key 1..16 in ascending order; key[0] unused
};

struct CBTree {
    CBTree() = default;
    CBTree(const CBTree&) = delete;
    CBTree& operator=(const CBTree&) = delete;
    ~CBTree();

    CBTreeNode* m_root = nullptr;
    BTreeCompare m_compare = nullptr;
    TBlockPool m_pool;
    unsigned m_elementSize = 0;
    unsigned m_iterators = 0;
};

// Walks the tree in one direction; attached to a tree from its first step until released.
struct CBTreeIter {
    explicit CBTreeIter(bool forward) : m_forward(forward) {}
    CBTreeIter(const CBTreeIter&) = delete;
    CBTreeIter& operator=(const CBTreeIter&) = delete;
    ~CBTreeIter();

    struct Step {
        CBTreeNode* node;
        unsigned index;
    };

    bool m_forward;
    CBTree* m_tree = nullptr;
    unsigned m_depth = 0;
    Step m_stack[BTREE_MAX_DEPTH];
};

void BTreeInit(CBTree* tree, BTreeCompare compare, unsigned elementSize); // empty tree
void BTreeInsert(CBTree* tree, const void* element); // copies the element in; returns nothing
void BTreeRemove(CBTree* tree, const void* key);     // one element equal to key, if any
void* BTreeFind(const CBTree* tree, const void* key, BTreeCompare compare,
                void* context);                               // first element found equal, or null
void* BTreeFindNotBelow(const CBTree* tree, const void* key); // smallest element >= key, or null
void BTreeClear(CBTree* tree);                                // every element and node freed
void BTreeDestroy(CBTree* tree);                              // as clear
void* BTreeIterFirst(CBTreeIter* iter, CBTree* tree);         // smallest element, forward only
void* BTreeIterLast(CBTreeIter* iter, CBTree* tree);          // largest element, backward only
void* BTreeIterStep(CBTreeIter* iter);                        // next in the iterator's direction
void BTreeIterRelease(CBTreeIter* iter);                      // detaches the iterator
