// The element cache: per crafting element, the total the player carries and the stacks that
// make it up, smallest first. Nodes live in one array linked by index and freed nodes are
// reused, so filing an item never allocates once the array has grown. Crafting pages share
// one cache: the first page made creates it, the last one gone destroys it.
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

constexpr uint32_t ITEM_TYPE_MATERIAL = 11;
constexpr unsigned CARRIED_ITEMS_MAX = 54;
// Room reserved up front, not a limit: TakeNode lets the array grow past it.
constexpr size_t NODE_ROOM = 18;

// The total is the sum of the quantities stored in the list's nodes, kept in step by Link and
// Unlink; first is a node index, 0 for an empty list.
struct Head {
    uint32_t total;
    uint32_t first;
};

struct Node {
    uint32_t item;
    uint32_t quantity;
    uint32_t next;
};

struct ElementTable {
    Head heads[ITEM_ELEMENTS] = {};
    std::vector<Node> nodes;
    std::vector<uint32_t> freeNodes;
    unsigned users = 0;
};

// Hands out the pointer by reference so that create and destroy can replace it; null means there
// is no cache.
ElementTable*& Table() {
    static ElementTable* s_elementTable = nullptr;
    return s_elementTable;
}

ElementTable& T() {
    ASSERTMSG(Table(), "s_elementTable");
    return *Table();
}

// Index 0 is filled with a blank node that is never linked, which lets 0 stand for "none" in
// first, next and previous. The user count is left alone.
void Clear(ElementTable& table) {
    for (Head& head : table.heads)
        head = {};
    table.freeNodes.clear();
    table.nodes.assign(1, Node{});
    table.nodes.reserve(1 + NODE_ROOM);
}

// The element a material is filed under; ITEM_ELEMENTS when the item is none.
uint32_t ElementOf(uint32_t item) {
    const ItemCliData* data = ItemCliGetData(item);
    if (!data || data->type != ITEM_TYPE_MATERIAL)
        return ITEM_ELEMENTS;
    const uint32_t element = ItemCliGetItemElement(item);
    if (element >= ITEM_ELEMENTS)
        LOGMSGONCEA(2, "Element cache: material %u without an element is not filed", item);
    // The value may lie past the table, so callers compare with >= ITEM_ELEMENTS rather than for
    // equality.
    return element;
}

// Growing the array can move the nodes, so callers keep indices, not references to nodes, across
// this call.
uint32_t TakeNode(ElementTable& table) {
    if (!table.freeNodes.empty()) {
        const uint32_t node = table.freeNodes.back();
        table.freeNodes.pop_back();
        return node;
    }
    table.nodes.push_back(Node{});
    return uint32_t(table.nodes.size() - 1);
}

// Walks past stacks of the same size too, so equal ones stay in order of arrival: items 1, 2 and 3
// with quantities 5, 2 and 5 end up as 2, 1, 3.
void Link(ElementTable& table, uint32_t element, uint32_t node, uint32_t item, uint32_t quantity) {
    Head& head = table.heads[element];
    uint32_t previous = 0;
    uint32_t at = head.first;
    while (at && table.nodes[at].quantity <= quantity) {
        previous = at;
        at = table.nodes[at].next;
    }
    if (previous)
        table.nodes[previous].next = node;
    else
        head.first = node;
    table.nodes[node] = {item, quantity, at};
    head.total += quantity;
}

// Takes off the quantity stored in the node, not the item's present one, so the total stays right
// after the item has changed. The node is not freed here, which lets Relink use it again.
void Unlink(ElementTable& table, uint32_t element, uint32_t node, uint32_t previous) {
    Head& head = table.heads[element];
    if (previous)
        table.nodes[previous].next = table.nodes[node].next;
    else
        head.first = table.nodes[node].next;
    table.nodes[node].next = 0;
    head.total -= table.nodes[node].quantity;
}

// The item's node and its predecessor (0 when first); false when not filed.
bool Find(const ElementTable& table, uint32_t element, uint32_t item, uint32_t* node,
          uint32_t* previous) {
    uint32_t before = 0;
    for (uint32_t at = table.heads[element].first; at; at = table.nodes[at].next) {
        if (table.nodes[at].item == item) {
            *node = at;
            *previous = before;
            return true;
        }
        before = at;
    }
    return false;
}

// True only when the order or total was redone: with a total of 12, a stack going from 2 to 7
// gives 12 - 2 + 7 = 17. An unfiled item and an unchanged quantity both give false.
bool Relink(ElementTable& table, uint32_t element, uint32_t item) {
    uint32_t node = 0, previous = 0;
    if (!Find(table, element, item, &node, &previous))
        return false;
    const uint32_t quantity = ItemCliGetQuantity(item);
    if (quantity == table.nodes[node].quantity)
        return false;
    Unlink(table, element, node, previous);
    Link(table, element, node, item, quantity);
    return true;
}

} // namespace

void VnElementCacheCreate() {
    if (Table()) {
        ++Table()->users;
        return;
    }
    // The pointer is set before the carried items are filed, because VnElementCacheAddItem reaches
    // the table through T().
    Table() = new ElementTable;
    ElementTable& table = *Table();
    table.users = 1;
    Clear(table);
    uint32_t ids[CARRIED_ITEMS_MAX];
    const unsigned count =
        ItemCliCollectCarriedItems(ItemCliGetPlayerInventoryId(), CARRIED_ITEMS_MAX, ids);
    for (unsigned i = 0; i < count && i < CARRIED_ITEMS_MAX; ++i)
        VnElementCacheAddItem(ids[i]);
}

// Balances one create call; without a cache it does nothing. Resetting the pointer lets a later
// create start afresh.
void VnElementCacheDestroy() {
    ElementTable* table = Table();
    if (!table || --table->users)
        return;
    delete table;
    Table() = nullptr;
}

bool VnElementCacheExists() {
    return Table() != nullptr;
}

uint32_t VnElementCacheGetTotal(uint32_t element) {
    ASSERTMSG(element < ITEM_ELEMENTS, "element < arrsize(m_elementCache)");
    return T().heads[element].total;
}

// Start with a cursor of 0; afterwards it holds the index of the node to return next, or -1 at the
// end. The list must not change during a walk, since the index could then name a freed or moved
// node.
uint32_t VnElementCacheNextItem(uint32_t element, int32_t* cursor) {
    ASSERTMSG(element < ITEM_ELEMENTS, "element < arrsize(m_elementCache)");
    ElementTable& table = T();
    if (*cursor < 0)
        return 0;
    const uint32_t at = *cursor ? uint32_t(*cursor) : table.heads[element].first;
    if (!at || at >= table.nodes.size()) {
        *cursor = -1;
        return 0;
    }
    const uint32_t next = table.nodes[at].next;
    *cursor = next ? int32_t(next) : -1;
    return table.nodes[at].item;
}

// Gives the quantity as last filed, which lags behind the item until it is updated; 0 when the
// item is not filed.
uint32_t VnElementCacheGetQuantity(uint32_t element, uint32_t item) {
    ASSERTMSG(element < ITEM_ELEMENTS, "element < arrsize(m_elementCache)");
    const ElementTable& table = T();
    uint32_t node = 0, previous = 0;
    return Find(table, element, item, &node, &previous) ? table.nodes[node].quantity : 0;
}

bool VnElementCacheAddItem(uint32_t item) {
    ElementTable& table = T();
    const uint32_t element = ElementOf(item);
    if (element >= ITEM_ELEMENTS)
        return false;
    // A stack filed already is brought up to date, never filed twice.
    uint32_t node = 0, previous = 0;
    if (Find(table, element, item, &node, &previous))
        return Relink(table, element, item);
    Link(table, element, TakeNode(table), item, ItemCliGetQuantity(item));
    return true;
}

// A stack that has left the inventory keeps its node and its share of the total until it is
// removed.
bool VnElementCacheUpdateItem(uint32_t item) {
    ElementTable& table = T();
    const uint32_t element = ElementOf(item);
    if (element >= ITEM_ELEMENTS || !ItemCliIsInInventory(item))
        return false;
    return Relink(table, element, item);
}

bool VnElementCacheRemoveItem(uint32_t item) {
    ElementTable& table = T();
    uint32_t element = ElementOf(item);
    uint32_t node = 0, previous = 0;
    if (element >= ITEM_ELEMENTS) {
        // An item the item client no longer describes may still be filed: look everywhere.
        for (element = 0; element < ITEM_ELEMENTS; ++element)
            if (Find(table, element, item, &node, &previous))
                break;
        if (element >= ITEM_ELEMENTS)
            return false;
    } else if (!Find(table, element, item, &node, &previous)) {
        return false;
    }
    // Unlinking needs the node's quantity and successor, so it has to come before the node is
    // blanked and handed to the free list.
    Unlink(table, element, node, previous);
    table.nodes[node] = Node{};
    table.freeNodes.push_back(node);
    return true;
}
