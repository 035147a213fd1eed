// Test kit of the inventory windows: the player's inventory built straight into the item
// client's state (bags, items, equipment), the item channel on a test link whose sent records
// the tests read, and the frame broadcasts recorded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/cli/itemclitest.h"

namespace invtest {

constexpr uint32_t OWNER = 7; // the player's inventory
constexpr uint32_t EQUIP_BAG_ID = 900;

// An item code: modifier and argument.
inline uint32_t Code(uint32_t modifier, uint32_t arg) {
    return (modifier << 20) | (arg << 8);
}

struct Broadcast {
    uint32_t id;
    std::vector<uint32_t> words;
};

inline std::vector<Broadcast>& Broadcasts() {
    static std::vector<Broadcast> s_broadcasts;
    return s_broadcasts;
}

// The words of the game events the inventory windows send; others are recorded by id only.
inline void RecordBroadcast(uint32_t msgId, const void* argument, void*) {
    struct Size {
        uint32_t id, words;
    };
    static const Size SIZES[] = {
        {0x10000190, 2}, {0x10000100, 2}, {0x100001A1, 4}, {0x1000019D, 2}, {0x1000019E, 4}};
    Broadcast b = {msgId, {}};
    for (const Size& size : SIZES) {
        if (size.id == msgId && argument)
            b.words.assign(static_cast<const uint32_t*>(argument),
                           static_cast<const uint32_t*>(argument) + size.words);
    }
    Broadcasts().push_back(b);
}

inline std::vector<Broadcast> BroadcastsOf(uint32_t id) {
    std::vector<Broadcast> kept;
    for (const Broadcast& b : Broadcasts())
        if (b.id == id)
            kept.push_back(b);
    return kept;
}

class World {
public:
    World() {
        ItemCliReset();
        m_inventory = ItemCliCreateInventory(OWNER, false);
        m_equip = ItemCliNewBag(EQUIP_BAG_ID, ITEM_BAG_TYPE_EQUIP, ITEM_BAG_SLOTS, 9);
        m_equip->inventory = m_inventory;
        m_inventory->equip = m_equip;
    }
    ~World() { ItemCliReset(); }

    ItemCliInventory* Inventory() { return m_inventory; }

    ItemCliItem* Item(uint32_t id, uint32_t type, uint32_t flags = 0, uint32_t quantity = 1,
                      std::vector<uint32_t> codes = {}) {
        auto item = std::make_unique<ItemCliItem>();
        item->id = id;
        item->detail = ITEM_DETAIL_HIGH;
        item->data.type = uint8_t(type);
        item->data.flags = flags;
        item->quantity = uint16_t(quantity);
        codes.push_back(ITEM_CODE_TERMINATOR);
        item->codes = codes;
        auto& items = ItemCliCtx().items;
        if (items.size() <= id)
            items.resize(id + 1);
        items[id] = std::move(item);
        return items[id].get();
    }
    // A bag of the player in a bag slot, provided by a bag item (0: none).
    ItemCliBag* Bag(uint32_t bagSlot, uint32_t slots, uint32_t bagItem) {
        ItemCliBag* bag = ItemCliNewBag(1000 + bagSlot, 7, bagSlot, slots);
        bag->inventory = m_inventory;
        m_inventory->bags[bagSlot] = bag;
        if (bagItem) {
            ItemCliItem* item = Item(bagItem, ITEM_TYPE_BAG);
            item->bag = bag;
            item->detail |= ITEM_FLAG_INTERNAL_INVENTORY;
            bag->bagItem = item;
        }
        return bag;
    }
    void Place(uint32_t id, uint32_t bagSlot, uint32_t slot) {
        Put(id, m_inventory->bags[bagSlot], slot);
    }
    void Equip(uint32_t id, uint32_t equipSlot) { Put(id, m_equip, equipSlot); }

private:
    static void Put(uint32_t id, ItemCliBag* bag, uint32_t slot) {
        ItemCliItem* item = ItemCliFindItem(id);
        item->holding = bag;
        item->slot = uint8_t(slot);
        item->detail |= ITEM_FLAG_INTERNAL_INVENTORY;
        bag->slots[slot] = item;
        ++bag->count;
    }

    ItemCliInventory* m_inventory = nullptr;
    ItemCliBag* m_equip = nullptr;
};

// The item channel's sent records as {message id, words...}.
inline std::vector<std::vector<uint32_t>> Sent(TestMsgLink* link) {
    std::vector<std::vector<uint32_t>> sent;
    for (const std::vector<uint8_t>& record : link->Captured()) {
        std::vector<uint32_t> words;
        for (size_t at = 0; at + 4 <= record.size(); at += 4)
            words.push_back(LoadU32(record.data() + at));
        sent.push_back(words);
    }
    return sent;
}

} // namespace invtest
