// Item timers and the item assignments that use them: an item lying in the world can be
// assigned for a number of seconds and the assignment ends by itself when the time is up.
#include "hv/item/cli/itemclitimer.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/item/cli/itemcliint.h"

#include <algorithm>

namespace {

// An expiry ends the whole assignment and the timer with it. Cancel does nothing, so code that
// flushes the timer must clear the item itself.
class ItemAssignTimer : public ItemTimer {
public:
    using ItemTimer::ItemTimer;
    uint32_t m_assignee = 0;

protected:
    void Expire(void* object, uint32_t value) override;
    void Cancel(void*, uint32_t) override {}
};

// The item's view in the world, when it has one, shows no assignee any more.
void ClearAssignment(ItemCliItem* item) {
    if (item->agentId)
        ItemCliViewSend(ItemCliView::SetAssignee, item->agentId, 0);
    item->detail &= ~ITEM_DETAIL_ASSIGNED;
}

// Looks the item up again by id, since it may be gone or no longer assigned by now. Flush comes
// last because it deletes this timer.
void ItemAssignTimer::Expire(void* object, uint32_t) {
    if (ItemCliItem* item = ItemCliFindItem(Key()); item && (item->detail & ITEM_DETAIL_ASSIGNED))
        ClearAssignment(item);
    RemoveEntry(object);
    Flush();
}

} // namespace

ItemTimer::~ItemTimer() {
    ASSERTMSG(m_entries.empty(), "!m_list.Head()");
    if (m_owner)
        m_owner->Remove(this);
}

// A delay of 0 never enters the list: Expire runs inside this call, so the timer may already be
// destroyed on return.
void ItemTimer::AddEntry(void* object, uint32_t delayMs, uint32_t value) {
    if (!delayMs) {
        Expire(object, value);
        return;
    }
    const uint32_t due = AgentGetSyncTime() + delayMs;
    // The signed difference keeps the order right across a clock wrap while due times lie less
    // than 2^31 ms apart: an entry at 0xFFFFFFF0 against a due time of 0x10 gives -32 and stays
    // ahead. Among equal due times the newest goes first.
    auto at = std::find_if(m_entries.begin(), m_entries.end(),
                           [due](const Entry& entry) { return int32_t(entry.dueMs - due) >= 0; });
    // Must be read before the insert, after which at is no longer begin().
    const bool first = at == m_entries.begin();
    m_entries.insert(at, {due, object, value});
    if (first)
        AgentTimerSetTarget(this, due);
}

void ItemTimer::Retarget() {
    if (!m_entries.empty())
        AgentTimerSetTarget(this, m_entries.front().dueMs);
    else if (m_queue)
        AgentTimerQueueRemove(m_queue, m_heapIndex);
}

void ItemTimer::OnTimer() {
    ASSERTMSG(!m_entries.empty(), "node");
    const Entry entry = m_entries.front();
    m_entries.pop_front();
    // The next target is set before Expire, which may delete this timer.
    Retarget();
    Expire(entry.object, entry.value);
}

void ItemTimer::RemoveEntry(void* object) {
    auto found = std::find_if(m_entries.begin(), m_entries.end(),
                              [object](const Entry& entry) { return entry.object == object; });
    if (found == m_entries.end())
        return;
    const Entry entry = *found;
    const bool first = found == m_entries.begin();
    m_entries.erase(found);
    if (first)
        Retarget();
    Cancel(entry.object, entry.value);
}

void ItemTimer::Flush() {
    while (!m_entries.empty()) {
        const Entry entry = m_entries.front();
        m_entries.pop_front();
        Cancel(entry.object, entry.value);
    }
    delete this;
}

ItemAssignTimers::~ItemAssignTimers() {
    FlushAll();
}

ItemTimer* ItemAssignTimers::Find(uint32_t item) const {
    auto found = m_timers.find(item);
    return found == m_timers.end() ? nullptr : found->second;
}

void ItemAssignTimers::Add(ItemTimer* timer) {
    m_timers[timer->Key()] = timer;
}

void ItemAssignTimers::Remove(ItemTimer* timer) {
    auto found = m_timers.find(timer->Key());
    // Add overwrites the slot of an equal key, so a timer that was displaced must not erase its
    // successor.
    if (found != m_timers.end() && found->second == timer)
        m_timers.erase(found);
}

void ItemAssignTimers::FlushAll() {
    // Each Flush deletes its timer, whose destructor erases it from the map; that is what ends the
    // loop, and why begin() is fetched afresh.
    while (!m_timers.empty())
        m_timers.begin()->second->Flush();
}

void ItemCliAssign(ItemCliItem* item, uint32_t ms, uint32_t assignee) {
    ItemAssignTimers& timers = ItemCliCtx().assignTimers;
    auto* timer = static_cast<ItemAssignTimer*>(timers.Find(item->id));
    if (!timer) {
        timer = new ItemAssignTimer(item->id, &timers);
        timers.Add(timer);
    }
    // Set before AddEntry, which for 0 ms has deleted the timer by the time it returns. On a timer
    // already running, the earliest entry ends the assignment, so a replacement needs
    // ItemCliUnassign first.
    timer->m_assignee = assignee;
    timer->AddEntry(nullptr, ms, 0);
}

void ItemCliUnassign(ItemCliItem* item) {
    if (!(item->detail & ITEM_DETAIL_ASSIGNED))
        return;
    if (ItemTimer* timer = ItemCliCtx().assignTimers.Find(item->id))
        timer->Flush();
    ClearAssignment(item);
}

// Seconds as the server sends them, as whole milliseconds: NaN and values outside what the
// conversion is valid for are clamped rather than trusted.
uint32_t ItemCliAssignMs(float seconds) {
    constexpr float MAX_MS = 4194303.0f;
    const float ms = seconds * 1000.0f;
    // Written negated so that NaN, which fails every ordered comparison, also gives 0.
    if (!(ms > 0.0f))
        return 0;
    if (ms >= MAX_MS)
        return uint32_t(MAX_MS);
    // Rounds to the nearest millisecond: 0.0015 s becomes 1.5, then 2. Below 0.5 ms the result is
    // 0, which ends the assignment at once.
    return uint32_t(ms + 0.5f);
}
