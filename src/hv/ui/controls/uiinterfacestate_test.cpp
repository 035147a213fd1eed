/*
 * Checks the page record by making moves and comparing the current page with its two links after
 * each one. The history tests cover going next and back, replacing a page, and a record that
 * starts without a page. The death tests then break each precondition and match the text of the
 * assertion that fires, so renaming a parameter or variable used in those assertions breaks them.
 */
#include "hv/ui/controls/uiinterfacestate.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace uiinterfacestate_test {

namespace {

struct Snapshot {
    int32_t current;
    int32_t next;
    int32_t back;
    bool operator==(const Snapshot&) const = default;
};

// Reads links of the current page, so the record must already have one; without it the lookup
// asserts.
Snapshot Of(const UiInterfaceState& record) {
    return {record.Current(), UiInterfaceStateGetNext(record), UiInterfaceStateGetBack(record)};
}

TEST(UiInterfaceState, MovesFollowTheLinksAndKeepTheHistory) {
    UiInterfaceState record(7, 1);
    // The parentheses around Snapshot{...} keep the macro from splitting its commas into separate
    // arguments.
    EXPECT_EQ(Of(record), (Snapshot{1, -1, -1})) << "a fresh record has no links";
    UiInterfaceStateSetNext(record, 2);
    EXPECT_EQ(UiInterfaceStateGoNext(record), 2);
    EXPECT_EQ(Of(record), (Snapshot{2, -1, 1})) << "going next records the way back";
    EXPECT_EQ(UiInterfaceStateGoBack(record), 1);
    EXPECT_EQ(Of(record), (Snapshot{1, 2, -1})) << "going back keeps the forward link";
    EXPECT_EQ(UiInterfaceStateGoNext(record), 2);
    EXPECT_EQ(Of(record), (Snapshot{2, -1, 1}));
    // Seven pages are numbered 0 to 6, so 7 is one past the last: it can be stored as a link, but
    // going next to it would assert.
    UiInterfaceStateSetNext(record, 7);
    EXPECT_EQ(UiInterfaceStateGetNext(record), 7) << "a marker past the pages may be linked";
    UiInterfaceStateSetNext(record, -1);
    EXPECT_EQ(UiInterfaceStateGetNext(record), -1) << "-1 clears the forward link";
}

TEST(UiInterfaceState, ReplaceTakesThePlaceOfTheCurrentPage) {
    // 0 -> 3, then 3 replaced by 5: Back from 5 leads to 0, and 0's next is 5.
    UiInterfaceState record(8, 0);
    UiInterfaceStateSetNext(record, 3);
    UiInterfaceStateGoNext(record);
    // Gives page 3 a forward link of its own, to show below that the replacement neither inherits
    // nor erases it.
    UiInterfaceStateSetNext(record, 6);
    EXPECT_EQ(UiInterfaceStateReplace(record, 5), 1u);
    EXPECT_EQ(Of(record), (Snapshot{5, -1, 0}));
    // Setting a page directly changes no link, which makes it a way to inspect other pages without
    // disturbing the history.
    UiInterfaceStateSet(record, 3);
    EXPECT_EQ(UiInterfaceStateGetNext(record), 6) << "the replaced page keeps its own links";
    UiInterfaceStateSet(record, 0);
    EXPECT_EQ(UiInterfaceStateGetNext(record), 5);

    EXPECT_EQ(UiInterfaceStateReplace(record, 0), 0u) << "the current state is not replaced";
    EXPECT_EQ(Of(record), (Snapshot{0, 5, -1}));

    // On a first page without a back link no next link is written anywhere.
    UiInterfaceState first(4, 1);
    EXPECT_EQ(UiInterfaceStateReplace(first, 2), 1u);
    EXPECT_EQ(Of(first), (Snapshot{2, -1, -1}));
    // Visits all four pages, because a stray next link could have been written to any of them.
    for (int32_t state = 0; state < 4; ++state) {
        UiInterfaceStateSet(first, state);
        EXPECT_EQ(UiInterfaceStateGetNext(first), -1) << "state " << state;
    }
}

TEST(UiInterfaceState, ANewRecordWithoutAFirstStateHasNoCurrentState) {
    UiInterfaceState record(24);
    EXPECT_EQ(record.Current(), -1);
    EXPECT_FALSE(record.ValidateState(-1));
    EXPECT_FALSE(record.ValidateState(24));
    EXPECT_TRUE(record.ValidateState(23));
    // Any valid page may become the first one, and from then on its links can be read and written.
    UiInterfaceStateSet(record, 15);
    UiInterfaceStateSetNext(record, 3);
    EXPECT_EQ(Of(record), (Snapshot{15, 3, -1}));
}

// Each case holds its broken call in a function, so that it runs inside EXPECT_DEATH and not while
// the table is built. The expected text is a regular expression, hence the escaped parentheses.
TEST(UiInterfaceStateDeathTest, BrokenRulesAreFatal) {
    struct Case {
        const char* what;
        std::function<void()> move;
        const char* text;
    };
    const Case cases[] = {
        {"an invalid first state", [] { UiInterfaceState record(3, 3); },
         "ValidateState\\(newState\\)"},
        {"a link read before any state",
         [] {
             UiInterfaceState record(3);
             UiInterfaceStateGetNext(record);
         },
         "ValidateState\\(fromState\\)"},
        {"a link written before any state",
         [] {
             UiInterfaceState record(3);
             UiInterfaceStateSetNext(record, 1);
         },
         "ValidateState\\(fromState\\)"},
        {"a link to the state itself",
         [] {
             UiInterfaceState record(3, 1);
             UiInterfaceStateSetNext(record, 1);
         },
         "fromState != toState"},
        {"going next along no link",
         [] {
             // The fresh link is -1. GoNext's own check on newState fires first; without it the
             // failure would come from the link lookup and name fromState.
             UiInterfaceState record(3, 1);
             UiInterfaceStateGoNext(record);
         },
         "ValidateState\\(newState\\)"},
        {"going back along no link",
         [] {
             // A page reached without GoNext or Replace has no back link, so this also ends in the
             // check on newState.
             UiInterfaceState record(3, 1);
             UiInterfaceStateGoBack(record);
         },
         "ValidateState\\(newState\\)"},
        {"setting a state past the count",
         [] {
             UiInterfaceState record(3, 1);
             UiInterfaceStateSet(record, 5);
         },
         "ValidateState\\(newState\\)"},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(c.move(), c.text) << c.what;
}

} // namespace

} // namespace uiinterfacestate_test
