#include "base/rtl/btree.h"

#include "base/rtl/exeheap.h"
#include "base/rtl/rtlassert.h"

#include <cstring>
#include <utility>

namespace {

CBTreeNode* NewNode() {
    return static_cast<CBTreeNode*>(MemAlloc(sizeof(CBTreeNode), MEM_ZERO, "btree.cpp", __LINE__));
}

void FreeNodes(CBTreeNode* node) {
    if (!node)
        return;
    for (unsigned i = 0; i <= node->count; ++i)
        FreeNodes(node->child[i]);
    MemFree(node);
}

bool IsLeaf(const CBTreeNode* node) {
    return !node->child[0];
}

// 0 when key sorts below key 1, else the last key i that key does not sort below; equal
// when that key compares equal. Equal keys therefore send a search to the last of them.
unsigned Position(const CBTreeNode* node, const void* key, BTreeCompare compare, void* context,
                  bool* equal) {
    *equal = false;
    if (!node->count)
        return 0;
    const int first = compare(key, node->key[1], context);
    if (first < 0)
        return 0;
    unsigned i = node->count;
    int result = i == 1 ? first : compare(key, node->key[i], context);
    while (result < 0 && i > 1) {
        --i;
        result = i == 1 ? first : compare(key, node->key[i], context);
    }
    *equal = result == 0;
    return i;
}

// Key p + 1 becomes key, child p + 1 its right child; the node has room.
void InsertAt(CBTreeNode* node, unsigned p, void* key, CBTreeNode* right) {
    for (unsigned i = node->count; i > p; --i) {
        node->key[i + 1] = node->key[i];
        node->child[i + 1] = node->child[i];
    }
    node->key[p + 1] = key;
    node->child[p + 1] = right;
    ++node->count;
}

// Removes key i and child i (the child to its right).
void RemoveEntry(CBTreeNode* node, unsigned i) {
    for (unsigned j = i; j < node->count; ++j) {
        node->key[j] = node->key[j + 1];
        node->child[j] = node->child[j + 1];
    }
    node->key[node->count] = nullptr;
    node->child[node->count] = nullptr;
    --node->count;
}

// Inserts below node. True when the node split: the separator and the new right node
// are handed up in upKey and upChild.
bool InsertBelow(CBTree* tree, CBTreeNode* node, void* element, void** upKey,
                 CBTreeNode** upChild) {
    bool equal;
    const unsigned p = Position(node, element, tree->m_compare, nullptr, &equal);
    void* key = element;
    CBTreeNode* right = nullptr;
    if (node->child[p] && !InsertBelow(tree, node->child[p], element, &key, &right))
        return false;
    if (node->count < BTREE_MAX_KEYS) {
        InsertAt(node, p, key, right);
        return false;
    }
    // The median leans toward the side that receives the new key, so both halves end with 8.
    const unsigned m = p > 8 ? 9 : 8;
    CBTreeNode* sibling = NewNode();
    sibling->count = BTREE_MAX_KEYS - m;
    for (unsigned i = 1; i <= sibling->count; ++i) {
        sibling->key[i] = node->key[m + i];
        sibling->child[i] = node->child[m + i];
        node->key[m + i] = nullptr;
        node->child[m + i] = nullptr;
    }
    node->count = m;
    if (p <= 8)
        InsertAt(node, p, key, right);
    else
        InsertAt(sibling, p - m, key, right);
    const unsigned last = node->count;
    *upKey = node->key[last];
    sibling->child[0] = node->child[last];
    node->key[last] = nullptr;
    node->child[last] = nullptr;
    node->count = last - 1;
    *upChild = sibling;
    return true;
}

// Joins child i + 1 and the separator between them into child i.
void Merge(CBTreeNode* parent, unsigned i) {
    CBTreeNode* left = parent->child[i];
    CBTreeNode* right = parent->child[i + 1];
    ASSERT(left->count + 1 + right->count <= BTREE_MAX_KEYS);
    unsigned n = left->count + 1;
    left->key[n] = parent->key[i + 1];
    left->child[n] = right->child[0];
    for (unsigned j = 1; j <= right->count; ++j) {
        left->key[n + j] = right->key[j];
        left->child[n + j] = right->child[j];
    }
    left->count = n + right->count;
    MemFree(right);
    RemoveEntry(parent, i + 1);
}

// Child c - 1 lends its last key through the separator.
void LendFromLeft(CBTreeNode* parent, unsigned c) {
    CBTreeNode* left = parent->child[c - 1];
    CBTreeNode* node = parent->child[c];
    for (unsigned j = node->count; j >= 1; --j)
        node->key[j + 1] = node->key[j];
    for (unsigned j = node->count + 1; j-- > 0;)
        node->child[j + 1] = node->child[j];
    node->key[1] = parent->key[c];
    node->child[0] = left->child[left->count];
    ++node->count;
    parent->key[c] = left->key[left->count];
    left->key[left->count] = nullptr;
    left->child[left->count] = nullptr;
    --left->count;
}

// Child c + 1 lends its first key through the separator.
void LendFromRight(CBTreeNode* parent, unsigned c) {
    CBTreeNode* node = parent->child[c];
    CBTreeNode* right = parent->child[c + 1];
    ++node->count;
    node->key[node->count] = parent->key[c + 1];
    node->child[node->count] = right->child[0];
    parent->key[c + 1] = right->key[1];
    right->child[0] = right->child[1];
    RemoveEntry(right, 1);
}

// Restores at least 8 keys in child c after a removal below it.
void Rebalance(CBTreeNode* parent, unsigned c) {
    const CBTreeNode* child = parent->child[c];
    if (child->count >= BTREE_MIN_KEYS)
        return;
    if (c == 0) {
        if (parent->child[1]->count <= BTREE_MIN_KEYS)
            Merge(parent, 0);
        else
            LendFromRight(parent, 0);
    } else if (c == parent->count) {
        if (parent->child[c - 1]->count <= BTREE_MIN_KEYS)
            Merge(parent, c - 1);
        else
            LendFromLeft(parent, c);
    } else if (parent->child[c - 1]->count > BTREE_MIN_KEYS) {
        LendFromLeft(parent, c);
    } else if (parent->child[c + 1]->count <= BTREE_MIN_KEYS) {
        Merge(parent, c - 1);
    } else {
        LendFromRight(parent, c);
    }
}

void* RemoveFirst(CBTreeNode* node) {
    if (IsLeaf(node)) {
        void* element = node->key[1];
        RemoveEntry(node, 1);
        return element;
    }
    void* element = RemoveFirst(node->child[0]);
    Rebalance(node, 0);
    return element;
}

// The removed element, or null when no element equals key.
void* RemoveBelow(CBTree* tree, CBTreeNode* node, const void* key) {
    bool equal;
    const unsigned p = Position(node, key, tree->m_compare, nullptr, &equal);
    if (!equal) {
        if (!node->child[p])
            return nullptr;
        void* element = RemoveBelow(tree, node->child[p], key);
        if (element)
            Rebalance(node, p);
        return element;
    }
    if (IsLeaf(node)) {
        void* element = node->key[p];
        RemoveEntry(node, p);
        return element;
    }
    // Trade places with the successor, which then leaves its leaf.
    CBTreeNode* leaf = node->child[p];
    while (!IsLeaf(leaf))
        leaf = leaf->child[0];
    std::swap(node->key[p], leaf->key[1]);
    void* element = RemoveFirst(node->child[p]);
    Rebalance(node, p);
    return element;
}

void Push(CBTreeIter* iter, CBTreeNode* node, unsigned index) {
    ASSERT(iter->m_depth < BTREE_MAX_DEPTH);
    iter->m_stack[iter->m_depth++] = {node, index};
}

// Each ancestor step records the key that comes next in the walk's direction.
void DescendFirst(CBTreeIter* iter, CBTreeNode* node) {
    for (; node; node = node->child[0])
        Push(iter, node, 1);
}

void DescendLast(CBTreeIter* iter, CBTreeNode* node) {
    for (; node; node = node->child[node->count])
        Push(iter, node, node->count);
}

void* Current(const CBTreeIter* iter) {
    const CBTreeIter::Step& top = iter->m_stack[iter->m_depth - 1];
    return top.node->key[top.index];
}

bool Attach(CBTreeIter* iter, CBTree* tree) {
    BTreeIterRelease(iter);
    if (!tree->m_root)
        return false;
    iter->m_tree = tree;
    ++tree->m_iterators;
    return true;
}

void* StepForward(CBTreeIter* iter) {
    CBTreeIter::Step& top = iter->m_stack[iter->m_depth - 1];
    if (!IsLeaf(top.node)) {
        CBTreeNode* child = top.node->child[top.index];
        ++top.index;
        DescendFirst(iter, child);
        return Current(iter);
    }
    if (top.index < top.node->count) {
        ++top.index;
        return Current(iter);
    }
    while (--iter->m_depth) {
        const CBTreeIter::Step& up = iter->m_stack[iter->m_depth - 1];
        if (up.index <= up.node->count)
            return Current(iter);
    }
    return nullptr;
}

void* StepBackward(CBTreeIter* iter) {
    CBTreeIter::Step& top = iter->m_stack[iter->m_depth - 1];
    if (!IsLeaf(top.node)) {
        --top.index;
        DescendLast(iter, top.node->child[top.index]);
        return Current(iter);
    }
    if (top.index > 1) {
        --top.index;
        return Current(iter);
    }
    while (--iter->m_depth) {
        const CBTreeIter::Step& up = iter->m_stack[iter->m_depth - 1];
        if (up.index >= 1)
            return Current(iter);
    }
    return nullptr;
}

} // namespace

CBTree::~CBTree() {
    BTreeDestroy(this);
}

CBTreeIter::~CBTreeIter() {
    BTreeIterRelease(this);
}

void BTreeInit(CBTree* tree, BTreeCompare compare, unsigned elementSize) {
    ASSERT(compare);
    ASSERT(elementSize);
    BTreeClear(tree);
    tree->m_compare = compare;
    tree->m_elementSize = elementSize;
}

void BTreeInsert(CBTree* tree, const void* element) {
    ASSERTMSG(!tree->m_iterators, "!m_iterators");
    ASSERT(tree->m_compare);
    void* copy = tree->m_pool.Alloc(tree->m_elementSize, "BTreeSpare");
    std::memcpy(copy, element, tree->m_elementSize);
    if (!tree->m_root) {
        tree->m_root = NewNode();
        tree->m_root->count = 1;
        tree->m_root->key[1] = copy;
        return;
    }
    void* upKey;
    CBTreeNode* upChild;
    if (!InsertBelow(tree, tree->m_root, copy, &upKey, &upChild))
        return;
    CBTreeNode* root = NewNode();
    root->count = 1;
    root->child[0] = tree->m_root;
    root->key[1] = upKey;
    root->child[1] = upChild;
    tree->m_root = root;
}

void BTreeRemove(CBTree* tree, const void* key) {
    ASSERTMSG(!tree->m_iterators, "!m_iterators");
    if (!tree->m_root)
        return;
    void* element = RemoveBelow(tree, tree->m_root, key);
    if (!element)
        return;
    tree->m_pool.Free(element);
    if (!tree->m_root->count) {
        CBTreeNode* old = tree->m_root;
        tree->m_root = old->child[0];
        MemFree(old);
    }
}

void* BTreeFind(const CBTree* tree, const void* key, BTreeCompare compare, void* context) {
    for (const CBTreeNode* node = tree->m_root; node;) {
        bool equal;
        const unsigned p = Position(node, key, compare, context, &equal);
        if (equal)
            return node->key[p];
        node = node->child[p];
    }
    return nullptr;
}

void* BTreeFindNotBelow(const CBTree* tree, const void* key) {
    void* candidate = nullptr;
    for (const CBTreeNode* node = tree->m_root; node;) {
        bool equal;
        const unsigned p = Position(node, key, tree->m_compare, nullptr, &equal);
        if (equal)
            return node->key[p];
        if (p < node->count)
            candidate = node->key[p + 1];
        node = node->child[p];
    }
    return candidate;
}

void BTreeClear(CBTree* tree) {
    ASSERTMSG(!tree->m_iterators, "!m_iterators");
    FreeNodes(tree->m_root);
    tree->m_root = nullptr;
    tree->m_pool.FreeAll();
}

void BTreeDestroy(CBTree* tree) {
    BTreeClear(tree);
}

void* BTreeIterFirst(CBTreeIter* iter, CBTree* tree) {
    ASSERTMSG(iter->m_forward, "m_forward");
    if (!Attach(iter, tree))
        return nullptr;
    DescendFirst(iter, tree->m_root);
    return Current(iter);
}

void* BTreeIterLast(CBTreeIter* iter, CBTree* tree) {
    ASSERTMSG(!iter->m_forward, "!m_forward");
    if (!Attach(iter, tree))
        return nullptr;
    DescendLast(iter, tree->m_root);
    return Current(iter);
}

void* BTreeIterStep(CBTreeIter* iter) {
    if (!iter->m_tree || !iter->m_depth)
        return nullptr;
    return iter->m_forward ? StepForward(iter) : StepBackward(iter);
}

void BTreeIterRelease(CBTreeIter* iter) {
    if (iter->m_tree) {
        --iter->m_tree->m_iterators;
        iter->m_tree = nullptr;
    }
    iter->m_depth = 0;
}
