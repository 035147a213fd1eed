// The page record of the multi-page dialogs (account creation and settings, the store): a
// current page and, per page, a next and a back link, -1 for none. It knows nothing of
// frames; the owner shows the page the record calls current after each move. Every
// precondition is a fatal assertion, so a dialog reads a link first and offers Back or Next
// only while it is not -1.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

constexpr int32_t UI_INTERFACE_STATE_NONE = -1;

class UiInterfaceState {
public:
    UiInterfaceState(uint32_t stateCount, int32_t firstState); // the first state must be valid
    explicit UiInterfaceState(uint32_t stateCount);            // no current state yet

    int32_t Current() const { return m_current; } // -1 when there is none
    bool ValidateState(int32_t state) const;      // state < count, unsigned

private:
    friend int32_t UiInterfaceStateGetNext(const UiInterfaceState& record);
    friend int32_t UiInterfaceStateGetBack(const UiInterfaceState& record);
    friend void UiInterfaceStateSetNextOf(UiInterfaceState& record, int32_t fromState,
                                          int32_t toState);
    friend void UiInterfaceStateSetBackOf(UiInterfaceState& record, int32_t fromState,
                                          int32_t toState);
    friend void UiInterfaceStateSet(UiInterfaceState& record, int32_t newState);

    struct Link {
        int32_t next;
        int32_t back;
    };
    const Link& LinkOf(int32_t fromState) const;
    Link& LinkOf(int32_t fromState);

    int32_t m_current;
    TArray<Link> m_links; // one per state, sized once
};

// clang-format off
int32_t UiInterfaceStateGetNext(const UiInterfaceState& record);  // of the current state; -1 none
int32_t UiInterfaceStateGetBack(const UiInterfaceState& record);
void    UiInterfaceStateSetNext(UiInterfaceState& record, int32_t toState); // -1 clears the link
void    UiInterfaceStateSetNextOf(UiInterfaceState& record, int32_t fromState, int32_t toState);
void    UiInterfaceStateSetBackOf(UiInterfaceState& record, int32_t fromState, int32_t toState);
void    UiInterfaceStateSet(UiInterfaceState& record, int32_t newState);    // no link changes
int32_t UiInterfaceStateGoNext(UiInterfaceState& record);  // records the way back; the new state
int32_t UiInterfaceStateGoBack(UiInterfaceState& record);  // no link changes; the new state
// Puts newState in the current state's place in the history: 0 when it already is current.
uint32_t UiInterfaceStateReplace(UiInterfaceState& record, int32_t newState);
// clang-format on
