#include <gtest/gtest.h>

#include <string>

#include "engine/event/evtint.h"

namespace {

std::string s_calls;
EventHandlerTable* s_table;

void A(const EventDispatchRecord*, const void*) {
    s_calls += 'A';
}
void B(const EventDispatchRecord*, const void*) {
    s_calls += 'B';
}
void C(const EventDispatchRecord*, const void*) {
    s_calls += 'C';
}
void D(const EventDispatchRecord*, const void*) {
    s_calls += 'D';
}
void Stopper(const EventDispatchRecord* record, const void*) {
    s_calls += 'S';
    *record->stop = 1;
}
void RemovesItself(const EventDispatchRecord* record, const void*) {
    s_calls += 'R';
    EventHandlerRemove(s_table, record->id, RemovesItself);
}
void RemovesB(const EventDispatchRecord* record, const void*) {
    s_calls += 'X';
    EventHandlerRemove(s_table, record->id, B);
}
void AddsD(const EventDispatchRecord* record, const void*) {
    s_calls += '+';
    EventHandlerAdd(s_table, record->id, D, -5);
}
// Dispatches its own id again from inside the first dispatch, once.
void Nests(const EventDispatchRecord* record, const void*) {
    s_calls += 'N';
    static bool nested = false;
    if (nested)
        return;
    nested = true;
    s_calls += '[';
    EventDispatch(s_table, 0, record->id, 0, nullptr, nullptr);
    s_calls += ']';
    nested = false;
}

struct Registration {
    EventHandler proc;
    int32_t priority;
};

std::string Calls(EventHandlerTable& table, uint32_t id = 3) {
    s_calls.clear();
    s_table = &table;
    EventDispatch(&table, 0, id, 0, nullptr, nullptr);
    return s_calls;
}

TEST(EventDispatch, DescendingPriorityThenRegistrationOrder) {
    struct Case {
        std::vector<Registration> registrations;
        const char* order;
    } cases[] = {
        {{{A, 0}, {B, 0}}, "AB"},
        {{{A, 0}, {B, 0}, {C, 1}}, "CAB"},
        {{{A, -1}, {B, 5}, {C, 0}, {D, 5}}, "BDCA"},
        {{{A, 2}, {B, 1}, {C, 2}}, "ACB"},
    };
    for (const Case& c : cases) {
        EventHandlerTable table;
        for (const Registration& r : c.registrations)
            EventHandlerAdd(&table, 3, r.proc, r.priority);
        EXPECT_EQ(Calls(table), c.order);
    }
}

TEST(EventDispatch, RemoveTakesTheFirstNodeWhateverItsPriority) {
    EventHandlerTable table;
    EventHandlerAdd(&table, 3, A, 0);
    EventHandlerAdd(&table, 3, B, 7);
    EventHandlerAdd(&table, 3, A, 9);
    EventHandlerRemove(&table, 3, A);
    EXPECT_EQ(Calls(table), "BA");
    EventHandlerRemove(&table, 3, C); // not there: nothing happens
    EXPECT_EQ(Calls(table), "BA");
    EXPECT_EQ(Calls(table, 4), "") << "lists of other ids are separate";
}

TEST(EventDispatch, StopWordEndsOnlyThisDispatch) {
    EventHandlerTable table;
    EventHandlerAdd(&table, 3, A, 2);
    EventHandlerAdd(&table, 3, Stopper, 1);
    EventHandlerAdd(&table, 3, B, 0);
    EXPECT_EQ(Calls(table), "AS");
    EXPECT_EQ(Calls(table), "AS");
}

TEST(EventDispatch, HandlersMayChangeTheListWhileCalled) {
    struct Case {
        std::vector<Registration> registrations;
        const char* first;
        const char* second;
    } cases[] = {
        // Removing itself does not disturb the walk.
        {{{A, 2}, {RemovesItself, 1}, {B, 0}}, "ARB", "AB"},
        // A handler removed before its turn is never called.
        {{{RemovesB, 1}, {B, 0}, {C, 0}}, "XC", "XC"},
        // A handler added behind the cursor runs in the same dispatch.
        {{{AddsD, 1}, {A, 0}}, "+AD", "+ADD"},
    };
    for (const Case& c : cases) {
        EventHandlerTable table;
        for (const Registration& r : c.registrations)
            EventHandlerAdd(&table, 3, r.proc, r.priority);
        EXPECT_EQ(Calls(table), c.first);
        EXPECT_EQ(Calls(table), c.second);
    }
}

TEST(EventDispatch, NestedDispatchOfTheSameIdLeavesTheOuterOneIntact) {
    EventHandlerTable table;
    EventHandlerAdd(&table, 3, A, 2);
    EventHandlerAdd(&table, 3, Nests, 1);
    EventHandlerAdd(&table, 3, B, 0);
    // The inner dispatch stops where the outer one stands; the outer one then goes on.
    EXPECT_EQ(Calls(table), "AN[AN]B");
}

TEST(EventDispatch, RecordCarriesModeIdBytesAndExtra) {
    static EventDispatchRecord seen;
    static const void* seenPayload;
    EventHandlerTable table;
    EventHandlerAdd(
        &table, 2,
        [](const EventDispatchRecord* record, const void* payload) {
            seen = *record;
            seenPayload = payload;
        },
        0);
    uint64_t check = 0;
    const uint8_t payload[4] = {1, 2, 3, 4};
    EventDispatch(&table, EVENT_MODE_REPLAYED | EVENT_MODE_LIVE, 2, 4, payload, &check);
    EXPECT_EQ(seen.mode, 3u);
    EXPECT_EQ(seen.id, 2u);
    EXPECT_EQ(seen.bytes, 4u);
    EXPECT_NE(seen.stop, nullptr);
    EXPECT_EQ(seen.extra, &check);
    EXPECT_EQ(seenPayload, payload);
}

TEST(EventDispatch, IdOutsideTheTableIsFatal) {
    EXPECT_EXIT(
        {
            EventHandlerTable table;
            EventHandlerAdd(&table, EVENTS, A, 0);
        },
        ::testing::ExitedWithCode(1), "id < arrsize\\(m_handler\\)");
}

} // namespace
