// Intrusive circular doubly linked lists with a sentinel head. A node links to itself when
// it is in no list; the list never owns or frees what it links.
#pragma once

namespace Smx {

struct LinkedListNode {
    LinkedListNode* next = this;
    LinkedListNode* prev = this;
    void* owner = nullptr; // the object the node is embedded in

    LinkedListNode() = default;
    LinkedListNode(const LinkedListNode&) = delete; // a copy would name the original's links
    LinkedListNode& operator=(const LinkedListNode&) = delete;

    bool isEmpty() const { return next == this; } // a head with no members, or an unlinked node
    void addAfter(LinkedListNode* node) {         // links this node just after node
        next = node->next;
        prev = node;
        node->next->prev = this;
        node->next = this;
    }
    void addBefore(LinkedListNode* node) { addAfter(node->prev); } // links just before node
    void removeNode() {                                            // unlinks; safe when unlinked
        prev->next = next;
        next->prev = prev;
        next = prev = this;
    }
};

} // namespace Smx
