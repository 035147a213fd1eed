/*
 * Keeps a current page and a table of next and back links that together act as a navigation
 * history. Going next writes the way back into the target before moving, while going back changes
 * no link, so the same forward step can be repeated. Moves are built from the link getters and
 * setters, whose checked lookup requires a valid page.
 */
#include "hv/ui/controls/uiinterfacestate.h"

#include "base/os/win32/exe/errdump/errapi.h"

// The links are sized by the delegated constructor first; otherwise the count would be 0 and the
// check on firstState would fail.
UiInterfaceState::UiInterfaceState(uint32_t stateCount, int32_t firstState)
    : UiInterfaceState(stateCount) {
    UiInterfaceStateSet(*this, firstState);
}

UiInterfaceState::UiInterfaceState(uint32_t stateCount) : m_current(UI_INTERFACE_STATE_NONE) {
    m_links.SetCount(stateCount);
    for (unsigned i = 0; i < stateCount; ++i)
        m_links[i] = {UI_INTERFACE_STATE_NONE, UI_INTERFACE_STATE_NONE};
}

bool UiInterfaceState::ValidateState(int32_t state) const {
    // Unsigned, so that -1 (no state) is never valid.
    return uint32_t(state) < m_links.Count();
}

const UiInterfaceState::Link& UiInterfaceState::LinkOf(int32_t fromState) const {
    ASSERT(ValidateState(fromState));
    return m_links[unsigned(fromState)];
}

UiInterfaceState::Link& UiInterfaceState::LinkOf(int32_t fromState) {
    ASSERT(ValidateState(fromState));
    return m_links[unsigned(fromState)];
}

int32_t UiInterfaceStateGetNext(const UiInterfaceState& record) {
    return record.LinkOf(record.m_current).next;
}

int32_t UiInterfaceStateGetBack(const UiInterfaceState& record) {
    return record.LinkOf(record.m_current).back;
}

void UiInterfaceStateSetNext(UiInterfaceState& record, int32_t toState) {
    // The target is not checked: a dialog may link to a marker past its pages that only
    // enables its forward button and is never entered.
    UiInterfaceStateSetNextOf(record, record.Current(), toState);
}

// fromState must be a real page and may not link to itself, but toState is stored without a range
// check.
void UiInterfaceStateSetNextOf(UiInterfaceState& record, int32_t fromState, int32_t toState) {
    UiInterfaceState::Link& link = record.LinkOf(fromState);
    ASSERT(fromState != toState);
    link.next = toState;
}

void UiInterfaceStateSetBackOf(UiInterfaceState& record, int32_t fromState, int32_t toState) {
    UiInterfaceState::Link& link = record.LinkOf(fromState);
    ASSERT(fromState != toState);
    link.back = toState;
}

void UiInterfaceStateSet(UiInterfaceState& record, int32_t newState) {
    ASSERT(record.ValidateState(newState));
    record.m_current = newState;
}

int32_t UiInterfaceStateGoNext(UiInterfaceState& record) {
    const int32_t fromState = record.Current();
    const int32_t newState = UiInterfaceStateGetNext(record);
    // Stops a move along an empty link or to a marker past the pages before any link is written.
    ASSERT(record.ValidateState(newState));
    UiInterfaceStateSetBackOf(record, newState, fromState);
    UiInterfaceStateSet(record, newState);
    return newState;
}

int32_t UiInterfaceStateGoBack(UiInterfaceState& record) {
    const int32_t newState = UiInterfaceStateGetBack(record);
    ASSERT(record.ValidateState(newState));
    UiInterfaceStateSet(record, newState);
    return newState;
}

// Swaps the current page without adding a step. With 0 -> 3 and 3 current, replacing by 5 sets 0's
// next to 5 and 5's back to 0; page 3 keeps its own links. newState must not be the back page, as
// that would make a page link to itself.
uint32_t UiInterfaceStateReplace(UiInterfaceState& record, int32_t newState) {
    if (newState == record.Current())
        return 0;
    const int32_t back = UiInterfaceStateGetBack(record);
    // A first page has back = -1, so there is no earlier page whose next link needs changing.
    if (record.ValidateState(back))
        UiInterfaceStateSetNextOf(record, back, newState);
    UiInterfaceStateSetBackOf(record, newState, back);
    UiInterfaceStateSet(record, newState);
    return 1;
}
