// Item timers: an agent timer carrying a list of pending expiries in due-time order on the
// synchronised world clock. The agent timer's target is always the first entry's due time,
// and the timer is out of its queue while the list is empty.
//
// The rule a reader must know: Flush and an expiry may destroy the timer, so nothing touches
// it after calling either.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>

#include "engine/agent/agapi.h"

class ItemAssignTimers;

class ItemTimer : public AgentTimer {
public:
    ItemTimer(uint32_t key, ItemAssignTimers* owner) : m_itemKey(key), m_owner(owner) {}
    ~ItemTimer() override; // the list must be empty; leaves its owner's table

    void AddEntry(void* object, uint32_t delayMs, uint32_t value); // delay 0: expires at once
    void RemoveEntry(void* object);                                // the first with the object
    void Flush();                                                  // cancels all, then deletes this
    uint32_t Key() const { return m_itemKey; }
    bool HasEntries() const { return !m_entries.empty(); }

protected:
    virtual void Expire(void* object, uint32_t value) = 0;
    virtual void Cancel(void* object, uint32_t value) = 0;

private:
    struct Entry {
        uint32_t dueMs;
        void* object;
        uint32_t value;
    };
    void OnTimer() override; // the first entry is due
    void Retarget();         // after the first entry left

    uint32_t m_itemKey;
    ItemAssignTimers* m_owner;
    std::list<Entry> m_entries;
};

// The assignment timers of the item client, by item id; each deletes itself when it ends.
class ItemAssignTimers {
public:
    ItemAssignTimers() = default;
    ItemAssignTimers(const ItemAssignTimers&) = delete;
    ItemAssignTimers& operator=(const ItemAssignTimers&) = delete;
    ~ItemAssignTimers(); // flushes what is left

    ItemTimer* Find(uint32_t item) const;
    void Add(ItemTimer* timer);
    void Remove(ItemTimer* timer);
    void FlushAll();

private:
    std::unordered_map<uint32_t, ItemTimer*> m_timers;
};
