#include "base/rtl/prop.h"

#include "base/rtl/rand.h"
#include "base/rtl/rtltime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Slots no module owns; the fixture registers its own procs there and removes them again.
constexpr unsigned SLOT_A = 4;
constexpr unsigned SLOT_B = 7;
constexpr unsigned SLOT_NULL = 13;

struct Call {
    char what; // 'c' create, 'd' destroy
    unsigned slot;
    PropContext* current;
    void* seenInSlotA; // what an earlier slot held while the proc ran
};

std::vector<Call> s_calls;
int s_valueA;
int s_valueB;

void* CreateA() {
    s_calls.push_back({'c', SLOT_A, PropContextGet(), PropGet(SLOT_A)});
    return &s_valueA;
}
void* CreateB() {
    s_calls.push_back({'c', SLOT_B, PropContextGet(), PropGet(SLOT_A)});
    return &s_valueB;
}
void* CreateNull() {
    s_calls.push_back({'c', SLOT_NULL, PropContextGet(), nullptr});
    return nullptr;
}
void DestroyA(void*) {
    s_calls.push_back({'d', SLOT_A, PropContextGet(), nullptr});
}
void DestroyB(void*) {
    s_calls.push_back({'d', SLOT_B, PropContextGet(), nullptr});
}
void DestroyNull(void*) {
    s_calls.push_back({'d', SLOT_NULL, PropContextGet(), nullptr});
}

class PropSlots : public ::testing::Test {
protected:
    void SetUp() override {
        s_calls.clear();
        PropRegisterCreateProc(SLOT_A, CreateA);
        PropRegisterDestroyProc(SLOT_A, DestroyA);
        PropRegisterCreateProc(SLOT_B, CreateB);
        PropRegisterDestroyProc(SLOT_B, DestroyB);
        PropRegisterCreateProc(SLOT_NULL, CreateNull);
        PropRegisterDestroyProc(SLOT_NULL, DestroyNull);
    }
    void TearDown() override {
        for (unsigned slot : {SLOT_A, SLOT_B, SLOT_NULL}) {
            PropRegisterCreateProc(slot, nullptr);
            PropRegisterDestroyProc(slot, nullptr);
        }
        PropContextSet(nullptr);
    }
};

} // namespace

TEST_F(PropSlots, CreateRunsProcsInSlotOrderWithTheNewContextCurrent) {
    PropContext* outer = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(outer);
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    EXPECT_EQ(PropContextGet(), outer) << "the caller's context must be current again";

    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].slot, SLOT_A);
    EXPECT_EQ(s_calls[1].slot, SLOT_B);
    EXPECT_EQ(s_calls[2].slot, SLOT_NULL);
    for (const Call& call : s_calls)
        EXPECT_EQ(call.current, context) << "create proc of slot " << call.slot;
    EXPECT_EQ(s_calls[1].seenInSlotA, &s_valueA) << "a later proc must see the earlier slot";

    EXPECT_EQ(context->slots[SLOT_A], &s_valueA);
    EXPECT_EQ(context->slots[SLOT_B], &s_valueB);
    EXPECT_EQ(context->slots[SLOT_NULL], nullptr);
    EXPECT_NE(context->slots[PROP_SLOT_RANDOM], nullptr) << "the random module's slot";
    EXPECT_NE(context->slots[PROP_SLOT_TIME], nullptr) << "the time module's slot";
    EXPECT_EQ(context->flags, 0u);

    PropContextSet(nullptr);
    PropContextDestroy(context);
    PropContextDestroy(outer);
}

TEST_F(PropSlots, DestroyRunsProcsInReverseSkippingNullSlots) {
    PropContext* context = PropContextCreate(0);
    EXPECT_EQ(context->flags, 1u);
    s_calls.clear();
    PropContextDestroy(context);

    ASSERT_EQ(s_calls.size(), 2u) << "the slot holding null must be skipped";
    EXPECT_EQ(s_calls[0].slot, SLOT_B);
    EXPECT_EQ(s_calls[1].slot, SLOT_A);
    for (const Call& call : s_calls)
        EXPECT_EQ(call.current, context) << "destroy proc of slot " << call.slot;
    EXPECT_EQ(PropContextGet(), nullptr);
}

TEST_F(PropSlots, NoCreateFlagLeavesEverySlotNull) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    EXPECT_TRUE(s_calls.empty()) << "no module code may run";
    for (unsigned slot = 0; slot < PROP_SLOTS; ++slot)
        EXPECT_EQ(context->slots[slot], nullptr) << "slot " << slot;
    PropContextDestroy(context);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(PropSlots, DestroyingTheCurrentContextFallsBackToTheDefault) {
    PropContext* first = PropContextCreate(0);
    PropContext* second = PropContextCreate(PROP_CONTEXT_INTERACTIVE);

    PropContextSet(first);
    PropContextDestroy(second);
    EXPECT_EQ(PropContextGet(), first) << "another context stays current";

    PropContextDestroy(first);
    EXPECT_EQ(PropContextGet(), nullptr);
    EXPECT_TRUE(PropIsDefault());
}

TEST_F(PropSlots, GetAndSetWorkOnTheCurrentOrDefaultContext) {
    EXPECT_TRUE(PropIsDefault());
    EXPECT_TRUE(PropIsInteractive()) << "the default context is interactive";
    EXPECT_EQ(PropGet(PROP_SLOT_RANDOM), RandomGetProcessState());

    PropContext* context = PropContextCreate(0);
    PropContextSet(context);
    EXPECT_FALSE(PropIsDefault());
    EXPECT_FALSE(PropIsInteractive());
    EXPECT_EQ(PropSet(SLOT_A, &s_valueB), SLOT_A);
    EXPECT_EQ(PropGet(SLOT_A), &s_valueB);
    EXPECT_EQ(PropContextGetSafe(), context);

    PropContextSet(nullptr);
    EXPECT_EQ(PropGet(SLOT_A), nullptr) << "the default context's slot is untouched";
    PropContextDestroy(context);
}

TEST(PropDeathTest, ContextMisuseAsserts) {
    EXPECT_EXIT(PropContextDestroy(PropContextGetSafe()), ::testing::ExitedWithCode(1),
                "context != GetContextSafe\\(\\)");
    EXPECT_EXIT(
        {
            PropContextSet(PropContextCreate(PROP_CONTEXT_NO_CREATE));
            PropShutdown();
        },
        ::testing::ExitedWithCode(1), "context == &s_defaultContext");
}

namespace {

int s_shutdownRuns;
void CountShutdown(void*) {
    ++s_shutdownRuns;
}
void ReportShutdown(void*) {
    std::fprintf(stderr, "slot %u torn down\n", SLOT_B);
    std::fflush(stderr);
}

} // namespace

TEST(PropDeathTest, ExitTearsDownTheDefaultContextOnce) {
    EXPECT_EXIT(
        {
            PropRegisterDestroyProc(SLOT_A, CountShutdown);
            PropSet(SLOT_A, &s_valueA);
            PropShutdown();
            PropShutdown();
            std::_Exit(s_shutdownRuns == 1 ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            PropRegisterDestroyProc(SLOT_B, ReportShutdown);
            PropSet(SLOT_B, &s_valueB);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "slot 7 torn down");
}
