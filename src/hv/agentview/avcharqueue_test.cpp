// The character views' action and effect queues: effects wait for the causing action's impact,
// a blocked queue gives up after six seconds, a late queue catches up, a flush plays or drops
// everything, and deferred calls run after every queued action.
#include <string>
#include <vector>

#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avtest.h"

namespace {

constexpr uint32_t ATTACKER = 30, TARGET = 31;

bool Logged(const std::vector<std::string>& log, const char* text) {
    for (const std::string& line : log)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Gives each test an attacker and a target, and drives the queues through trigger and manager
// updates. Events and log lines from the setup are discarded, so a test sees just its own.
class CharQueue : public avfx::FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        a = AddChar(ATTACKER, 100, 100);
        t = AddChar(TARGET, 200, 100);
        Events().clear();
        TakeLog();
    }
    void TearDown() override {
        // The views go before the base fixture they were built on is torn down.
        ManagerDestroy();
        FxTest::TearDown();
    }
    // Triggers run before the manager, so an impact that fires unblocks the queue in time for the
    // next action to play in the same frame.
    void Frame(float seconds) {
        TriggerUpdate(seconds);
        ManagerUpdate(seconds);
    }
    std::vector<avtest::Event>& Events() { return avtest::Events(); }
    // Covers the two action lists and the effects but not the triggers, which tests check
    // separately where they matter.
    bool Empty(IAgentView::CCharView* view) {
        return view->m_actionQueue.empty() && view->m_actionSidelineQueue.empty() &&
               view->m_effectQueue.empty();
    }

    // Pointers to views the manager holds; a test that removes an agent must drop its pointer.
    IAgentView::CCharView* a = nullptr;
    IAgentView::CCharView* t = nullptr;
};

// The callback is a plain function pointer and cannot capture, so the count lives in a static. It
// outlasts a test and has to be set to zero first.
int& DeferredCalls() {
    static int s_calls = 0;
    return s_calls;
}

} // namespace

TEST_F(CharQueue, EffectsWaitForTheAttackersImpactAndHoldLaterEffectsBack) {
    AvCharEvent1(ATTACKER);                // the impact action: the last cause
    AvCharEvent37(TARGET, 9);              // a level shown with the impact
    AvCharEvent37(ATTACKER, 4);            // the attacker's own effect waits for it too
    AvCharEvent22Plain(ATTACKER, 1, 0, 0); // an emote: what follows waits for nothing
    AvCharOneArg(TARGET, 5);               // combo state: still behind the waiting level
    EXPECT_EQ(t->m_dataVisible.m_level, AV_CHAR_LEVEL_UNKNOWN);
    EXPECT_EQ(t->m_comboState, 0u);
    // The combo state has no cause of its own, as the emote cleared it, yet it stays queued
    // because the level ahead of it is tied to the impact.
    ASSERT_EQ(t->m_effectQueue.size(), 2u);
    EXPECT_EQ(t->m_effectQueue[0]->action, a->m_actionQueue.front());
    EXPECT_EQ(t->m_effectQueue[1]->action, nullptr);
    // The impact and the emote; effects have no place in the sequence.
    EXPECT_EQ(CharViewsSequenceLength(), 2u);

    ManagerUpdate(0.016f); // the impact waits on its trigger; the queue is blocked
    EXPECT_TRUE(a->m_busy & CHAR_BUSY_QUEUE_BLOCKED);
    EXPECT_EQ(a->m_actionSidelineQueue.size(), 1u);
    EXPECT_TRUE(a->m_stateFlags & CHAR_FLAG_COMBAT_STANCE);
    EXPECT_EQ(t->m_dataVisible.m_level, AV_CHAR_LEVEL_UNKNOWN);

    Frame(0.016f); // the weapon connects; the emote plays in the same update
    EXPECT_EQ(t->m_dataVisible.m_level, 9u);
    EXPECT_EQ(t->m_comboState, 5u);
    EXPECT_EQ(a->m_dataVisible.m_level, 4u);
    EXPECT_FALSE(a->m_busy & CHAR_BUSY_QUEUE_BLOCKED);
    EXPECT_TRUE(Empty(a) && Empty(t));
    EXPECT_EQ(CharViewsSequenceLength(), 0u);
    EXPECT_EQ(CharViewsOldestRequest(), -1.0);
    std::vector<uint32_t> order;
    for (const avtest::Event& e : Events())
        if (e.id == AV_MSG_LEVEL_CHANGED || e.id == AV_MSG_COMBO_STATE)
            order.push_back(e.id);
    // The target's combo state comes between the two levels: once the target's tied effect has
    // played, its free ones follow at once, before the attacker's own effect is reached.
    EXPECT_EQ(order, (std::vector<uint32_t>{AV_MSG_LEVEL_CHANGED, AV_MSG_COMBO_STATE,
                                            AV_MSG_LEVEL_CHANGED}));
}

TEST_F(CharQueue, WhatFollowsTheCausingActionDecidesWhetherEffectsStillWait) {
    // Each case puts one more call between the impact and the effect; waits tells whether the
    // effect should still be held back.
    struct Case {
        const char* name;
        AvQueued* (*then)(uint32_t agent);
        bool waits;
    } cases[] = {
        {"nothing", [](uint32_t) -> AvQueued* { return nullptr; }, true},
        {"attack stopped leaves the cause", AvCharEvent3, true},
        {"an emote clears it", [](uint32_t agent) { return AvCharEvent22Plain(agent, 1, 0, 0); },
         false},
        {"an attack clears it", [](uint32_t agent) { return AvCharEvent4(agent, TARGET, 0); },
         false},
        {"a strike end is the cause now", AvCharEvent2, true},
    };
    for (const Case& c : cases) {
        AvCharEvent1(ATTACKER);
        c.then(ATTACKER);
        AvCharEvent37(TARGET, 7);
        // The level shows at once exactly when nothing holds it, so the two sides must be equal.
        EXPECT_EQ(t->m_dataVisible.m_level == 7, !c.waits) << c.name;
        a->OnRemove(); // plays what waited
        EXPECT_EQ(t->m_dataVisible.m_level, 7u) << c.name;
        EXPECT_TRUE(Empty(a) && Empty(t)) << c.name;
        // Otherwise the 7 left from this case would look like an effect played early in the next.
        t->m_dataVisible.m_level = 0;
    }
}

TEST_F(CharQueue, ADualMarkGoesWithTheNextAttackOnly) {
    AvCharEvent19(ATTACKER);
    AvCharEvent4(ATTACKER, TARGET, 0);
    AvCharEvent4(ATTACKER, TARGET, 0);
    // No frame has run, so both attacks are still queued and their parameters can be read.
    ASSERT_EQ(a->m_actionQueue.size(), 2u);
    // The first attack took the mark and reset it, which leaves 0 for the second.
    EXPECT_EQ(a->m_actionQueue[0]->p[3], 1u);
    EXPECT_EQ(a->m_actionQueue[1]->p[3], 0u);
    EXPECT_EQ(a->m_actionQueue[0]->p[0], TARGET);
    EXPECT_EQ(AvNextActionMark(), 0u);
}

TEST_F(CharQueue, ABlockedQueueGivesUpAfterSixSeconds) {
    // Ages just below and just above the limit, so a change of either the limit or the comparison
    // shows up.
    struct Case {
        float age;
        bool released;
    } cases[] = {{5.9f, false}, {6.1f, true}};
    for (const Case& c : cases) {
        a->m_busy |= CHAR_BUSY_QUEUE_BLOCKED; // as if an impact never came
        AvCharEvent22Plain(ATTACKER, 1, 0, 0);
        // Moves the clock on after the emote was queued, which makes c.age the emote's age; the
        // manager update of zero then runs the step without adding to it.
        TriggerUpdate(c.age);
        ManagerUpdate(0);
        const std::vector<std::string> log = TakeLog();
        EXPECT_EQ(Logged(log, "ActionChar queue congestion"), c.released) << c.age;
        EXPECT_EQ(a->m_actionQueue.empty(), c.released) << c.age;
        EXPECT_EQ(bool(a->m_busy & CHAR_BUSY_QUEUE_BLOCKED), !c.released) << c.age;
        // The flush plays the emote left by the held case and clears the block for the next one.
        a->OnRemove();
    }
}

TEST_F(CharQueue, AQueueThatFellBehindFiresItsTriggersAtOnce) {
    // The ages lie on either side of the catch-up limit, and both are well before the strike end
    // at 10 seconds.
    struct Case {
        float age;
        bool caughtUp;
    } cases[] = {{1.0f, false}, {2.5f, true}};
    for (const Case& c : cases) {
        // The strike ends late, as an attack would have timed it.
        a->ScheduleTrigger(10, CHAR_TRIGGER_STRIKE_END, 0);
        AvCharEvent2(ATTACKER);                // waits for that end
        AvCharEvent37(TARGET, 3);              // shown when it comes
        AvCharEvent22Plain(ATTACKER, 1, 0, 0); // after it
        TriggerUpdate(c.age);
        // At 1.0 the end action joins the trigger still nine seconds away and the emote stays
        // blocked behind it. At 2.5 the triggers are fired at once, so the level and the emote
        // both play in this one update.
        ManagerUpdate(0);
        EXPECT_EQ(t->m_dataVisible.m_level == 3, c.caughtUp) << c.age;
        EXPECT_EQ(a->m_actionQueue.empty(), c.caughtUp) << c.age;
        a->OnRemove();
        EXPECT_TRUE(Empty(a) && a->m_triggerList.empty());
        t->m_dataVisible.m_level = 0;
    }
}

TEST_F(CharQueue, RemovingTheAttackerPlaysWhatItsActionsHeld) {
    AvCharEvent1(ATTACKER);
    AvCharEvent37(TARGET, 6);
    AvCharEvent2(ATTACKER);
    AvCharOneArg(TARGET, 2);
    // Moves both the impact and the strike end to the sideline, since a blocked queue still
    // accepts waiting actions. The removal then has to release effects from two different
    // triggers.
    ManagerUpdate(0.016f);
    ManagerRemoveAgent(a);
    // The view is gone after the removal, so the pointer must not be used again.
    a = nullptr;
    EXPECT_EQ(t->m_dataVisible.m_level, 6u);
    EXPECT_EQ(t->m_comboState, 2u);
    EXPECT_TRUE(Empty(t));
    EXPECT_EQ(CharViewsSequenceLength(), 0u);
    // Only the target's own triggers and the level-up ghost's remain.
    EXPECT_EQ(TriggerGetQueued(), t->m_triggerList.size() + GhostGetActiveCount());

    t->OnRemove(); // nothing queued: an empty flush
    EXPECT_TRUE(Empty(t) && t->m_triggerList.empty());
}

TEST_F(CharQueue, DeferredCallsRunAfterEveryQueuedAction) {
    DeferredCalls() = 0;
    AvCharSetCallback([] { ++DeferredCalls(); });
    EXPECT_EQ(DeferredCalls(), 1) << "nothing queued: at once";

    AvCharEvent1(ATTACKER);
    AvCharSetCallback([] { ++DeferredCalls(); });
    EXPECT_EQ(DeferredCalls(), 1);
    // The impact and the deferred call behind it.
    EXPECT_EQ(CharViewsSequenceLength(), 2u);
    // The first frame puts the impact on its trigger. The second fires it, and removing the
    // finished action is what runs the deferred call.
    Frame(0.016f);
    Frame(0.016f);
    EXPECT_EQ(DeferredCalls(), 2);
    EXPECT_EQ(CharViewsSequenceLength(), 0u);
}

TEST_F(CharQueue, AStatusEffectDiesWithTheImpactAndTheKeptRecordKnowsAtOnce) {
    AvCharEvent1(ATTACKER);
    AvCharStatB(TARGET, CHAR_STATUS_DEAD);
    // The kept record takes the status when the message arrives, while the visible data waits for
    // the effect to play.
    EXPECT_TRUE(AvCharFindData(TARGET)->m_status & CHAR_STATUS_DEAD);
    EXPECT_FALSE(t->m_dataVisible.m_status & CHAR_STATUS_DEAD) << "shown with the impact";
    ManagerUpdate(0.016f);
    Frame(0.016f);
    EXPECT_TRUE(t->m_dataVisible.m_status & CHAR_STATUS_DEAD);
}

TEST_F(CharQueue, ForwardsWithoutARoleAreLoggedOnceAndChangeNothing) {
    struct Case {
        const char* name;
        void (*call)(uint32_t agent);
    } cases[] = {
        {"AvCharEvent11", [](uint32_t agent) { AvCharEvent11(agent, 5); }},
        {"AvCharEvent12", [](uint32_t agent) { AvCharEvent12(agent); }},
        {"AvCharEvent29", [](uint32_t agent) { AvCharEvent29(agent, 5); }},
        {"AvCharEvent30", [](uint32_t agent) { AvCharEvent30(agent, 5); }},
        {"AvCharEvent31", [](uint32_t agent) { AvCharEvent31(agent, 5); }},
        {"AvCharEvent65", [](uint32_t agent) { AvCharEvent65(agent, 5); }},
        {"AvCharEvent66", [](uint32_t agent) { AvCharEvent66(agent, 5); }},
        {"AvCharEffectWord", [](uint32_t agent) { AvCharEffectWord(agent, 5); }},
    };
    // A copy taken before the calls, to show afterwards that none of them changed the visible
    // data.
    const IAgentView::CCharData shown = t->m_dataVisible;
    for (const Case& c : cases) {
        c.call(TARGET);
        // Called twice on purpose: the single log line expected below proves that the second call
        // stays silent.
        c.call(TARGET);
        const std::vector<std::string> log = TakeLog();
        EXPECT_EQ(log.size(), 1u) << c.name;
        EXPECT_TRUE(Logged(log, c.name)) << c.name;
        EXPECT_TRUE(Empty(t)) << c.name;
        EXPECT_EQ(t->m_dataVisible.m_level, shown.m_level) << c.name;
        EXPECT_EQ(t->m_dataVisible.m_status, shown.m_status) << c.name;
        EXPECT_EQ(t->m_dataVisible.m_displayWord, shown.m_displayWord) << c.name;
    }
    EXPECT_TRUE(Events().empty());
}

TEST_F(CharQueue, TheAttackImpactMarksTheDamageOfADrawnAttackerBeforeItPlays) {
    // Drawn means the attacker is animated, which the attack impact requires before it starts a
    // reaction or marks the damage.
    struct Case {
        bool drawn;
        uint32_t flags;
    } cases[] = {{true, CHAR_EFFECT_KILLING | CHAR_EFFECT_REACTED}, {false, 0}};
    for (const Case& c : cases) {
        a->m_flags = c.drawn ? a->m_flags | AV_FLAG_ANIMATED : a->m_flags & ~AV_FLAG_ANIMATED;
        // Made anew for each case, because the flush at the end of a case removes the view's
        // triggers.
        CTrigger* end = a->ScheduleTrigger(5, CHAR_TRIGGER_STRIKE_END, 0);
        // With the landing a second away, the attack impact can be examined on its own: the
        // actions move to this trigger and the effects stay queued with their flags readable.
        a->ScheduleTrigger(1, CHAR_TRIGGER_IMPACT, 0); // when the blow lands
        AvCharEvent1(ATTACKER);
        AvCharEffectQuad(TARGET, ATTACKER, -10.0f, 0, 0);
        AvCharStatB(TARGET, CHAR_STATUS_DEAD); // the blow kills
        ManagerUpdate(0);
        TriggerUpdate(0.01f); // the attack impact: the actions move to the landing
        ASSERT_EQ(t->m_effectQueue.size(), 2u) << c.drawn;
        // The death tied to the same action adds the killing bit and the reaction adds the other;
        // without an animated attacker the flags stay 0.
        EXPECT_EQ(t->m_effectQueue[0]->q[4], c.flags) << c.drawn;
        // The strike end has been told whom to react to, but only by the animated attacker.
        EXPECT_EQ(end->m_value, c.drawn ? TARGET : 0u);
        EXPECT_FALSE(t->m_dataVisible.m_status & CHAR_STATUS_DEAD);
        TriggerUpdate(1); // lands
        // The death shows in both cases: being drawn affects the reaction and the marks, not
        // whether the effects play.
        EXPECT_TRUE(t->m_dataVisible.m_status & CHAR_STATUS_DEAD) << c.drawn;
        EXPECT_TRUE(t->m_effectQueue.empty());
        a->OnRemove();
        t->m_dataVisible.m_status = 0;
        // Undoes the death, so the next case starts with a living target.
        t->m_stateFlags &= ~CHAR_FLAG_DEAD;
    }
}
