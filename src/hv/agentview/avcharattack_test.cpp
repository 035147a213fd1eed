// Attacks, casts, stops and knock-backs on builder models whose sequences carry the strike's
// trigger marks, played through the action queue on the agent-view clock.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/grdynaset.h"
#include "engine/model/mdltestarchive.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avcharanim.h"
#include "hv/agentview/avcharscript.h"
#include "hv/agentview/avfootprint.h"
#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avseq.h"
#include "hv/agentview/avstreak.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"

namespace {

// Drives two characters 100 units apart through server-style events and queued actions, and checks
// what their views schedule, play, show and log. A typical test gives a view a built model, queues
// something, runs the queue with ManagerUpdate(0) so that no time passes, reads the waiting
// triggers with Pending, then moves the clock with Frame until they fire. Messages and log lines
// collect on the side and are read with Take and TakeLog. The test hooks, the Absent flag and the
// strike notes outlive a single test, so they are put back after use. The health bar's shape and
// placement are checked as plain numbers.
constexpr uint32_t STRIKER = 30, STRUCK = 31;

uint32_t SeqOf(uint32_t animation) {
    return CharAnimSequenceId(CharAnimGetRow(animation).a, 19);
}

// Actions and attack timings carry floats as raw 32-bit words, so the bits are kept instead of the
// value being converted: 2.0f becomes 0x40000000, where a cast would give 2.
uint32_t F2W(float value) {
    return std::bit_cast<uint32_t>(value);
}

// One sequence of the builder model: its animation, length and marks (seconds, trigger id).
struct Seq {
    // This is an animation number, not a sequence id; Model looks the id up with SeqOf. Marks
    // count from the sequence's own start, at rate 1.
    uint32_t animation;
    float seconds;
    std::vector<std::pair<float, uint8_t>> marks = {};
};

// Each test starts with fresh views for STRIKER (a) and STRUCK (t), both without a model until
// Model or the test itself gives them one. A test that removes a view sets its pointer to null, or
// adds the character again, because the pointer does not own the view.
class CharAttack : public avfx::FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        a = AddChar(STRIKER, 100, 100);
        t = AddChar(STRUCK, 200, 100);
        // Adding the characters may itself send messages and log lines. Both are emptied here so
        // that a test counts what it caused itself.
        Events().clear();
        TakeLog();
    }
    // The views go first, while the projectile, dancer and animation services they may still use
    // are running. The two link hooks are global and would leak into the next test if they were
    // not set back to null.
    void TearDown() override {
        ManagerDestroy();
        ProjShutdown();
        CharViewsDancersShutdown();
        CharAnimShutdown();
        CharLinkSetFadeForTest(nullptr);
        CharLinkSetPresenceForTest(nullptr);
        FxTest::TearDown();
    }
    std::vector<avtest::Event>& Events() { return avtest::Events(); }
    // Gives the view a model of these sequences, sorted by id as the animation data wants.
    void Model(IAgentView::CCharView* view, std::vector<Seq> seqs, const std::string& name) {
        // Sorting comes before the layout because the loop below hands out time ranges in this
        // order. The list is taken by value, so the caller may give the sequences in any order.
        std::sort(seqs.begin(), seqs.end(), [](const Seq& x, const Seq& y) {
            return SeqOf(x.animation) < SeqOf(y.animation);
        });
        MdlgenModel file;
        file.cylinders = {{1, 20, -80, 0}};
        file.sequences.clear();
        uint32_t start = 0;
        // The sequences lie end to end on one timeline of 100000 units a second, each starting
        // where the last one ended. If a 1 s sequence sorts first and a 2 s one with a mark at 0.3
        // s second, they cover 0 to 100000 and 100000 to 300000, and the mark lies at 130000.
        for (const Seq& s : seqs) {
            MdlgenSequence m;
            m.id = SeqOf(s.animation);
            m.start = start;
            m.end = start + uint32_t(std::lround(s.seconds * 100000));
            // The marks of all sequences share one list, and each sequence owns the half-open
            // range from firstEvent to endEvent. A sequence without marks gets an empty range.
            // Both ends are 8 bits wide, so one model can hold at most 255 marks.
            m.firstEvent = uint8_t(file.events.size());
            for (const auto& [at, id] : s.marks)
                file.events.push_back({start + uint32_t(std::lround(at * 100000)), id});
            m.endEvent = uint8_t(file.events.size());
            file.sequences.push_back(m);
            start = m.end;
        }
        view->SetModel(MakeModel(name, file));
        // The animation data has to belong to the model just set, so it is fetched again here.
        // Tests that build a model by hand repeat this step.
        view->m_anim = GetAnimData(view->m_model, false);
    }
    // The fire times (from now) of the view's unfired triggers of a kind.
    std::vector<float> Pending(IAgentView::CCharView* view, uint32_t kind) {
        std::vector<float> out;
        for (CTrigger* trigger : view->m_triggerList)
            if (trigger->m_type == kind && !trigger->m_firing)
                out.push_back(trigger->m_time.m_value - float(TriggerGetClock()));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The mark is set before the event whose attack it belongs to. The update with 0 seconds then
    // runs the queued attack at once, so the delays that Pending reads still count from the
    // strike's start.
    void Attack(uint32_t dual = 0) {
        AvNextActionMark() = dual;
        AvCharEvent4(STRIKER, STRUCK, 0);
        ManagerUpdate(0);
    }
    // Triggers fire before the manager runs, so an action that a trigger releases can go on in the
    // same frame. A trigger fires at the first frame that reaches its time, which is why the tests
    // step a little past the moment they want.
    void Frame(float seconds) {
        TriggerUpdate(seconds);
        ManagerUpdate(seconds);
    }

    IAgentView::CCharView* a = nullptr;
    IAgentView::CCharView* t = nullptr;
};

} // namespace

// Interval 2 s: H = 1.0 (0.8 dual), L = H - 0.1.
TEST_F(CharAttack, TheStrikeIsTimedSoThatItsHitLandsOnTheImpactMoment) {
    struct Case {
        const char* name;
        float hit; // trigger 1 of the sequence
        uint32_t dual;
        bool waits;      // plays 35 first and starts through trigger 4
        float rate;      // of the attack sequence when it plays at once
        float strikeEnd; // trigger 7, -1: none
    } cases[] = {
        {"hits early: waits 0.7 s in 35", 0.3f, 0, true, 1.0f, -1},
        {"hits late: sped up to rate 1.2", 1.2f, 0, false, 1.2f, -1},
        // D = 2.5, H = 1.0: the end D x 0.3 + H is scaled with the sequence.
        {"dual without a strike end", 1.2f, 1, false, 1.2f, (0.75f + 1.0f) / 1.2f},
    };
    a->SetAttackTiming(F2W(2.0f), F2W(1.0f));
    int n = 0;
    for (const Case& c : cases) {
        // A new view for each case keeps the choice of sequence independent of the case before: a
        // second attack in a row by the same view would pick a different one, as the next test
        // shows.
        ManagerRemoveAgent(a);
        a = AddChar(STRIKER, 100, 100);
        a->SetAttackTiming(F2W(2.0f), F2W(1.0f));
        // 41 and 42 carry the same hit mark, since the plain cases play 41 and the dual one 42.
        // The counter gives each model a name of its own.
        Model(a, {{2, 1}, {35, 1}, {41, 2, {{c.hit, 1}}}, {42, 2, {{c.hit, 1}}}},
              "avattack_strike" + std::to_string(n++));
        Attack(c.dual);
        // Both ways come to 1.0 s: a plain attack hits at half of the 2 s interval, a dual one at
        // 0.4 of 2 x 1.25 = 2.5 s.
        const float h = c.dual ? 2.5f * 0.4f : 1.0f; // dual: D = 2 x 1.25
        EXPECT_EQ(Pending(a, CHAR_TRIGGER_IMPACT), std::vector<float>{h}) << c.name;
        EXPECT_EQ(Pending(a, CHAR_TRIGGER_ATTACK_IMPACT).size(), 1u) << c.name;
        // Two triggers lead up to the impact at h = 1.0: the swing at 0.9 and the struck
        // character's reaction at 0.95.
        EXPECT_NEAR(Pending(a, CHAR_TRIGGER_ATTACK_IMPACT)[0], h - 0.05f, 1e-5f) << c.name;
        EXPECT_NEAR(Pending(a, CHAR_TRIGGER_SWING)[0], h - 0.1f, 1e-5f) << c.name;
        // With the hit mark at 0.3 s and the impact at 1.0 s, playing 41 at once would need a rate
        // of 0.3. The view stays in 35 for 0.7 s instead and then plays 41 at its own speed. A
        // mark at 1.2 s is too late to wait for, so the sequence runs at 1.2 / 1.0.
        if (c.waits) {
            EXPECT_EQ(a->m_animation, 35u) << c.name;
            ASSERT_EQ(Pending(a, CHAR_TRIGGER_STRIKE_START).size(), 1u) << c.name;
            EXPECT_NEAR(Pending(a, CHAR_TRIGGER_STRIKE_START)[0], h - c.hit, 1e-5f) << c.name;
            EXPECT_TRUE(a->m_busy & CHAR_BUSY_STRIKE_DELAYED);
            // Starting from the last trigger keeps the pointer valid in any case; the loop then
            // replaces it with the strike's start, which the check above has shown to exist.
            const CTrigger* start = a->m_triggerList.back();
            for (CTrigger* trigger : a->m_triggerList)
                if (trigger->m_type == CHAR_TRIGGER_STRIKE_START)
                    start = trigger;
            // The delayed start packs what it will play into one 64-bit value: the sequence id in
            // the low 32 bits, and in the top 16 the animation in the high byte with the streak
            // class below it. For 41 and class 1 that is 41 x 256 + 1 = 10497.
            const uint32_t b = uint32_t(uint64_t(start->m_value) >> 32);
            EXPECT_EQ(uint32_t(start->m_value), SeqOf(41)) << "a: the sequence id";
            EXPECT_EQ(b >> 16, (41u << 8 | 1)) << "the animation and streak class 1";
            EXPECT_EQ(int32_t(b & 0xFFFF), a->m_sequenceIndex >= 0 ? int32_t(b & 0xFFFF) : -1);
            Frame(h - c.hit + 0.001f);
            EXPECT_EQ(a->m_animation, 41u) << "trigger 4 starts the stored sequence";
            EXPECT_EQ(a->m_sequenceId, SeqOf(41));
            EXPECT_FALSE(a->m_busy & CHAR_BUSY_STRIKE_DELAYED);
        } else {
            EXPECT_EQ(a->m_animation, c.dual ? 42u : 41u) << c.name;
            EXPECT_NEAR(a->m_rate, c.rate, 1e-4f) << c.name;
        }
        // None of these sequences has mark 21, so the plain attacks get no strike end. The dual
        // one gets an end worked out from its timing: (2.5 x 0.3 + 1.0) / 1.2, about 1.458 s.
        const std::vector<float> ends = Pending(a, CHAR_TRIGGER_STRIKE_END);
        if (c.strikeEnd < 0) {
            EXPECT_TRUE(ends.empty()) << c.name;
        } else {
            ASSERT_EQ(ends.size(), 1u) << c.name;
            EXPECT_NEAR(ends[0], c.strikeEnd, 1e-4f) << c.name;
        }
        // Flushing fires whatever is still waiting, so no trigger of this case reaches into the
        // next.
        a->Flush();
    }
}

// No timing is set here, so the interval falls back to the sequence's 1.5 s and the impact to half
// of it, 0.75 s. The marks at 0.74 s are close enough to that for the attack to start at once
// instead of waiting in 35.
TEST_F(CharAttack, ConsecutiveAttacksAlternateAndAFirstAttackWithoutTimingUsesTheLength) {
    Model(a, {{2, 1}, {35, 1}, {41, 1.5f, {{0.74f, 1}}}, {44, 1.5f, {{0.74f, 1}}}}, "avattack_alt");
    Attack();
    EXPECT_EQ(a->m_animation, 41u);
    EXPECT_NEAR(Pending(a, CHAR_TRIGGER_IMPACT)[0], 0.75f, 1e-5f) << "D = 1.5 s, the length";
    EXPECT_TRUE(avtest::LogHas(TakeLog(), "before any attack timing"));
    // The flush ends the first strike but the view remembers it, which is what makes the second
    // attack pick 44. The log was emptied by TakeLog above, so the second check sees the new lines
    // alone.
    a->Flush();
    Attack();
    EXPECT_EQ(a->m_animation, 44u) << "the follow-through of 41 picks 44";
    EXPECT_FALSE(avtest::LogHas(TakeLog(), "before any attack timing")) << "once per agent";
}

// The whole exchange: the damage waits for the impact, then the struck agent reacts with a
// sound and a spark and its health falls; the strike end releases the queue.
TEST_F(CharAttack, DamageShowsWhenTheWeaponConnects) {
    // The hit mark at 1.0 s equals the impact moment, so 41 plays at rate 1 and its marks fall on
    // the clock unscaled: impact at 1.0 s, strike end at 1.5 s.
    a->SetAttackTiming(F2W(2.0f), F2W(1.0f));
    Model(a, {{2, 1}, {35, 1}, {41, 2, {{1.0f, 1}, {1.5f, 21}}}}, "avattack_flow_a");
    Model(t, {{2, 1}, {53, 1}}, "avattack_flow_t");
    // Health is kept as a fraction next to a maximum. The maximum of 100 is what turns the later
    // change of -0.25 into the number -25.
    AvCharEvent41(STRUCK, AV_CHAR_STAT_HEALTH, 100);
    AvCharEffectTriple(STRUCK, AV_CHAR_STAT_HEALTH, 1.0f, 0);
    CharViewSetFocus(t, true); // observed: its numbers show
    // The order of these four calls is the order the server sends them in. The damage has to come
    // after the impact event, or it would not wait for the strike.
    AvCharEvent4(STRIKER, STRUCK, 0);
    AvCharEvent1(STRIKER); // impact: the damage that follows waits for it
    AvCharEffectQuad(STRUCK, STRIKER, -0.25f, 0, 0);
    AvCharEvent2(STRIKER); // strike end
    // There are two copies of the stats: the kept data, which changes when the event arrives, and
    // the view's visible data, which changes when the action is played. The checks below follow
    // the visible one.
    EXPECT_NEAR(AvCharFindData(STRUCK)->m_stats[AV_CHAR_STAT_HEALTH].valueB, 0.75f, 1e-6f)
        << "the kept health follows the server at once";
    ManagerUpdate(0);
    TArray<HandleRec*> list;
    a->Draw(false, 0, &list); // drawn: the strike reacts
    EXPECT_EQ(t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueB, 1.0f);
    Events().clear();
    // 0.96 s lies between the reaction at 0.95 s and the impact at 1.0 s. The queued damage is
    // therefore marked as reacted but still waits in the effect queue with its number unshown.
    Frame(0.96f); // the attack impact at H - 0.05
    EXPECT_EQ(t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueB, 1.0f) << "the number waits";
    ASSERT_EQ(t->m_effectQueue.size(), 1u);
    EXPECT_TRUE(t->m_effectQueue[0]->q[4] & CHAR_EFFECT_REACTED) << "the struck agent reacted";
    ASSERT_EQ(Pending(a, CHAR_TRIGGER_STRIKE_END).size(), 1u);
    for (CTrigger* trigger : a->m_triggerList)
        if (trigger->m_type == CHAR_TRIGGER_STRIKE_END) {
            EXPECT_EQ(trigger->m_value, STRUCK) << "the strike end knows whom it struck";
        }
    // The clock now stands at 1.01 s, past the impact, so the damage leaves the queue: the visible
    // health drops, the number appears and the flash begins.
    Frame(0.05f); // H
    EXPECT_NEAR(t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueB, 0.75f, 1e-6f);
    const std::vector<avtest::Event> numbers = Take(AV_MSG_NUMBER);
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0].words, (std::vector<uint32_t>{STRUCK, uint32_t(-25), STRIKER, 1}))
        << "-25 of 100 from the attacker, plain style";
    EXPECT_TRUE(t->m_stateFlags & CHAR_FLAG_COMBAT_STANCE);
    EXPECT_TRUE(t->m_stateFlags & CHAR_FLAG_HIT_FLASH);
    Frame(0.2f);
    EXPECT_FALSE(t->m_stateFlags & CHAR_FLAG_HIT_FLASH) << "the flash lasts 0.15 s";
    // 0.96 + 0.05 + 0.2 + 0.3 = 1.51 s, just past mark 21. Both of the attacker's queues must then
    // be empty, since a strike end that did not release them would hold back every later action.
    Frame(0.3f); // the strike end at 1.5
    EXPECT_FALSE(a->m_busy & CHAR_BUSY_QUEUE_BLOCKED);
    EXPECT_TRUE(a->m_actionQueue.empty() && a->m_actionSidelineQueue.empty());
}

TEST_F(CharAttack, DamageNumbersRoundHalfToEvenAndGainsAreRefused) {
    struct Case {
        float amount;
        uint32_t maximum;
        int32_t shown;
    } cases[] = {
        {-0.625f, 4, -2}, {-0.875f, 4, -4}, {-0.375f, 4, -2}, {-0.125f, 4, 0}, {-1.0f, 3, -3}};
    CharViewSetFocus(t, true);
    for (const Case& c : cases) {
        // Each case starts again from full health, since the check at the end expects 1 plus this
        // one amount and not a running total.
        t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH] = {};
        t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].maximum = c.maximum;
        t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueA = 1;
        t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueB = 1;
        Events().clear();
        // ShowDamage is called directly, without the queue, so no update is needed before the
        // results are read. The message carries the damage as a positive number, hence the changed
        // sign below.
        t->ShowDamage(STRIKER, c.amount, c.amount, 0, false);
        std::vector<avtest::Event> shown = Take(AV_MSG_DAMAGE_SHOWN);
        ASSERT_EQ(shown.size(), 1u) << c.amount;
        EXPECT_EQ(int32_t(shown[0].words[0]), -c.shown) << c.amount;
        EXPECT_NEAR(t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueB, 1 + c.amount, 1e-6f);
    }
    // A gain without the flag is refused when it arrives: nothing kept, nothing played.
    AvCharEvent41(STRUCK, AV_CHAR_STAT_HEALTH, 100);
    AvCharEffectTriple(STRUCK, AV_CHAR_STAT_HEALTH, 0.5f, 0);
    const float before = AvCharFindData(STRUCK)->m_stats[AV_CHAR_STAT_HEALTH].valueB;
    // The same gain is sent twice to show that the refusal is logged once, while both are dropped.
    AvCharEffectQuad(STRUCK, STRIKER, 0.2f, 0, 0);
    AvCharEffectQuad(STRUCK, STRIKER, 0.2f, 0, 0);
    EXPECT_EQ(AvCharFindData(STRUCK)->m_stats[AV_CHAR_STAT_HEALTH].valueB, before);
    EXPECT_TRUE(t->m_effectQueue.empty());
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("refused") != l.npos; }),
              1);
}

namespace {

// The presence hooks of the tests read this flag: true makes every file look missing. It is static
// and outlives a test, so a test that sets it has to set it back to false before it ends.
bool& Absent() {
    static bool s_absent = false;
    return s_absent;
}

} // namespace

// Auras are kind-1 links keyed by their id; a fading link leaves through its kind-21 trigger.
TEST_F(CharAttack, LinksAttachOnceWhereAskedAndFadeOutThroughTheirTrigger) {
    Model(a, {{2, 1}}, "avattack_links");
    CharLinkSetPresenceForTest([](uint32_t) { return !Absent(); });
    AvCharEvent6(STRIKER, 3, 1); // aura 3 on
    AvCharEvent6(STRIKER, 5, 1); // aura 5 on
    AvCharEvent6(STRIKER, 5, 1); // duplicates are allowed for auras
    ASSERT_EQ(a->m_links.size(), 3u);
    EXPECT_EQ(a->m_links[0].kind, LINK_AURA);
    // Aura 5 was attached twice and one off event removes both entries, so three links become one.
    // No fade hook is set yet, which is why they go at once.
    AvCharEvent6(STRIKER, 5, 0); // off: only aura 5 goes, at once without a fade
    ASSERT_EQ(a->m_links.size(), 1u);
    EXPECT_EQ(a->m_links[0].key, 3u);

    // The second call asks for no duplicates and finds kind LINK_MARKER with key 7 already there,
    // so the count stays at aura 3 plus one marker.
    a->AttachLink(LINK_MARKER, 7, 100, 1, LINK_NO_DUPLICATES);
    a->AttachLink(LINK_MARKER, 7, 100, 1, LINK_NO_DUPLICATES);
    EXPECT_EQ(a->m_links.size(), 2u) << "no duplicates";
    Absent() = true;
    a->AttachLink(LINK_MARKER, 8, 100, 1, 0);
    EXPECT_EQ(a->m_links.size(), 2u) << "the file is not there";
    a->AttachLink(LINK_MARKER, 8, 100, 1, LINK_EVEN_ABSENT);
    EXPECT_EQ(a->m_links.size(), 3u) << "unless asked even so";
    Absent() = false;

    // From here on every model reports a fade of 0.5 s. A detached link then stays in the list,
    // marked as detaching, and is removed by its trigger, so the number of links does not drop
    // right away.
    CharLinkSetFadeForTest([](HModel) { return 0.5f; });
    a->DetachLink(LINK_MARKER, 7);
    ASSERT_EQ(a->m_links.size(), 3u);
    EXPECT_TRUE(std::any_of(a->m_links.begin(), a->m_links.end(),
                            [](const IAgentView::LinkObject& l) { return l.detaching; }));
    // The exact comparison with a single 0.5 shows that the second detach adds no second trigger,
    // which would otherwise fire for a link already gone.
    a->DetachLink(LINK_MARKER, 7); // already detaching: nothing more
    EXPECT_EQ(Pending(a, CHAR_TRIGGER_LINK_FADED), std::vector<float>{0.5f});
    a->Flush(); // a flush fires the fade's end at once
    EXPECT_EQ(a->m_links.size(), 2u);

    a->SetDead(true);
    a->m_stateFlags |= CHAR_FLAG_DEAD;
    a->AttachLink(LINK_AURA, 9, 100, 1, 0);
    EXPECT_EQ(a->m_links.size(), 2u) << "the dead get nothing";
    // The second argument is the kind to keep. The marker goes at once although the fade hook
    // still answers 0.5 s, so this call does not wait for fades when its first argument is true.
    a->DetachAllLinks(true, LINK_AURA);
    ASSERT_EQ(a->m_links.size(), 1u);
    EXPECT_EQ(a->m_links[0].kind, LINK_AURA) << "the kept kind stays";
}

// A ghost whose file is missing goes on a pending list instead of starting. Polling leaves it
// there while the file is missing and starts it once the file is present. Removing the view drops
// its requests, which would otherwise point to a view that no longer exists.
TEST_F(CharAttack, GhostRequestsWaitForTheirFileAndGoWithTheirView) {
    Model(t, {{2, 1}}, "avattack_ghost");
    Absent() = true;
    CharLinkSetPresenceForTest([](uint32_t) { return !Absent(); });
    t->GhostOnSelf(GHOST_FILE_STOP, 0);
    t->HitSpark(0, STRIKER);
    EXPECT_EQ(PendingGhostCount(), 2u);
    PollPendingGhosts();
    EXPECT_EQ(PendingGhostCount(), 2u);
    Absent() = false;
    PollPendingGhosts();
    EXPECT_EQ(PendingGhostCount(), 0u) << "started once the file is there";
    Absent() = true;
    t->GhostOnSelf(GHOST_FILE_STOP, 0);
    ManagerRemoveAgent(t);
    t = nullptr;
    EXPECT_EQ(PendingGhostCount(), 0u) << "dropped with the view";
    Absent() = false;
}

// The attack's mark at 0.3 s makes it wait in 35, so the stop arrives before the strike has
// started and has to clear the start, the swing, the reaction and the impact together.
TEST_F(CharAttack, AStopCancelsTheStrikeAndACastWindsUpThenReleases) {
    a->SetAttackTiming(F2W(2.0f), F2W(1.0f));
    Model(a, {{2, 1}, {35, 1}, {41, 2, {{0.3f, 1}}}, {37, 1}, {49, 2, {{0.5f, 1}}}},
          "avattack_stop");
    Attack();
    ASSERT_EQ(a->m_animation, 35u);
    a->QueueAction(CHAR_ACTION_STOP, nullptr, 0);
    ManagerUpdate(0);
    for (uint32_t kind :
         {CHAR_TRIGGER_STRIKE_START, CHAR_TRIGGER_ATTACK_IMPACT, CHAR_TRIGGER_IMPACT})
        EXPECT_TRUE(Pending(a, kind).empty()) << kind;
    EXPECT_EQ(Pending(a, CHAR_TRIGGER_SWING).size(), 0u) << "the one swing scheduled";
    EXPECT_FALSE(a->m_busy & CHAR_BUSY_STRIKE_DELAYED);
    EXPECT_NE(a->m_animation, 35u) << "back to moving or idling";

    // Skill 1's activation from the table is replaced by an override of 2 s: a cast at
    // another agent winds up in 37 for 2 - 0.5 s, then releases 49 (q above 1.5).
    a->QueueAction(CHAR_ACTION_CAST_TIME, std::array<uint32_t, 1>{F2W(2.0f)}.data(), 1);
    const uint32_t cast[2] = {STRUCK, 1};
    a->QueueAction(CHAR_ACTION_CAST, cast, 2);
    Events().clear();
    ManagerUpdate(0);
    EXPECT_EQ(a->m_animation, 37u);
    EXPECT_TRUE(std::isinf(CharViewsCastTimeOverride())) << "the override is used once";
    // A cast lands at the end of its 2 s, not at half as an attack does. The hit mark of 49 lies
    // at 0.5 s, so 37 is held for 2 - 0.5 = 1.5 s and the release then meets the impact at 2.0 s.
    ASSERT_EQ(Pending(a, CHAR_TRIGGER_CAST_RELEASE).size(), 1u);
    EXPECT_NEAR(Pending(a, CHAR_TRIGGER_CAST_RELEASE)[0], 1.5f, 1e-5f);
    EXPECT_NEAR(Pending(a, CHAR_TRIGGER_IMPACT)[0], 2.0f, 1e-5f);
    const std::vector<avtest::Event> used = Take(AV_MSG_SKILL_USED);
    ASSERT_EQ(used.size(), 1u);
    // The message carries the caster, the skill, the time of the hit and the whole duration. For
    // this cast the last two are the same 2 s.
    EXPECT_EQ(used[0].words, (std::vector<uint32_t>{STRIKER, 1, F2W(2.0f), F2W(2.0f)}));
    Frame(1.51f);
    EXPECT_EQ(a->m_animation, 49u) << "released";
    EXPECT_EQ(a->m_sequenceId, SeqOf(49));
    // The stop comes at 1.51 s, after the release but before the impact at 2.0 s, so there is
    // still an impact to cancel.
    a->QueueAction(CHAR_ACTION_CAST_STOP, nullptr, 0);
    ManagerUpdate(0);
    EXPECT_TRUE(Pending(a, CHAR_TRIGGER_IMPACT).empty());
    EXPECT_EQ(Take(AV_MSG_SKILL_STOPPED).size(), 1u);
    EXPECT_EQ(a->m_castSkill, 0u);
}

// 56 is the fall and 58 the getting up, each 1 s long here. With 3 s to fill, the fall plays at
// its own speed and the rise starts at 3 - 1 = 2.0 s. With 1 s there is no room for both in full,
// so the fall is squeezed into half of it, at rate 2, and the rise starts at 0.5 s.
TEST_F(CharAttack, KnockBacksFitTheirTimeAndFailuresSayWhy) {
    struct Case {
        float seconds;
        float l56, trigger; // played length of 56, the trigger's delay
    } cases[] = {{3.0f, 1.0f, 2.0f}, {1.0f, 0.5f, 0.5f}};
    Model(t, {{2, 1}, {56, 1}, {58, 1}}, "avattack_knock");
    for (const Case& c : cases) {
        // The first case ends in 58, so the view is put back to 2 before the next knock-back.
        t->PlayAnimation(2);
        AvCharEvent35(STRUCK, c.seconds);
        ManagerUpdate(0);
        EXPECT_EQ(t->m_animation, 56u) << c.seconds;
        EXPECT_NEAR(t->m_rate, 1.0f / c.l56, 1e-5f) << c.seconds;
        ASSERT_EQ(Pending(t, CHAR_TRIGGER_KNOCK_BACK).size(), 1u);
        EXPECT_NEAR(Pending(t, CHAR_TRIGGER_KNOCK_BACK)[0], c.trigger, 1e-5f) << c.seconds;
        Frame(c.trigger + 0.01f);
        EXPECT_EQ(t->m_animation, 58u) << "trigger 19 gets up";
        t->Flush();
    }

    // The index is the failure reason and the value the id of the text shown; reasons 5 and 6
    // share 480.
    const uint32_t texts[] = {471, 473, 475, 476, 478, 480, 480};
    // The text appears for the character in focus, so the attacker has to be in focus before the
    // failures arrive. The last event below names character 77 instead and must show nothing.
    ManagerSetFocusAgent(STRIKER);
    for (uint32_t reason = 0; reason < 7; ++reason) {
        Events().clear();
        AvCharEvent38(STRUCK, STRIKER, reason);
        ManagerUpdate(0);
        const std::vector<avtest::Event> shown = Take(AV_MSG_TEXT);
        ASSERT_EQ(shown.size(), 1u) << reason;
        EXPECT_EQ(shown[0].words, (std::vector<uint32_t>{STRUCK, 9, 0xFFFFFF00, 2, 0})) << reason;
        EXPECT_EQ(shown[0].text, std::u16string(TextEncode(texts[reason]))) << reason;
    }
    AvCharEvent38(STRUCK, 77, 0);
    ManagerUpdate(0);
    EXPECT_TRUE(Take(AV_MSG_TEXT).empty()) << "only the focus character is told";
}

// The bar consists of four quads of four vertices: start cap from 0, middle from 4, end cap from 8
// and empty part from 12. Each cap is 1/63 of the bar wide. Below a fill of 2/63 the caps no
// longer fit, so they share the fill: at 0.02 each is 0.01 wide and the middle has no width.
TEST(HealthBar, QuadsFollowTheFillAndTheHighlightRow) {
    struct Case {
        float fill;
        float ends[2]; // start of the middle quad, start of the empty quad
        float middleWidth;
    } cases[] = {{1, {1.0f / 63, 1}, 1 - 2.0f / 63},
                 {0.5f, {1.0f / 63, 0.5f}, 0.5f - 2.0f / 63},
                 {0.02f, {0.01f, 0.02f}, 0},
                 {0, {0, 0}, 0}};
    for (const Case& c : cases)
        for (uint32_t highlight : {0u, 1u}) {
            HealthBarVertex v[HEALTH_BAR_VERTICES];
            HealthBarBuild(c.fill, highlight, v);
            // A place s along the bar, from 0 to 1, becomes s x 27 - 13.5, so the bar is centred
            // on 0. A half fill puts the start of the empty part at 0.
            const float y = [](float s) { return s * 27 - 13.5f; }(c.ends[0]);
            EXPECT_NEAR(v[4].position[1], y, 1e-5f) << c.fill;
            // Each quad's corners: the start's top and bottom, then the end's.
            EXPECT_NEAR(v[6].position[1] - v[4].position[1], c.middleWidth * 27, 1e-4f) << c.fill;
            EXPECT_EQ(v[5].position[1], v[4].position[1]);
            EXPECT_NEAR(v[12].position[1], c.ends[1] * 27 - 13.5f, 1e-5f) << c.fill;
            EXPECT_EQ(v[15].position[1], 13.5f) << "the bar always spans 27 units";
            EXPECT_EQ(v[0].position[2], 1.5f);
            EXPECT_EQ(v[1].position[2], -1.5f);
            EXPECT_EQ(v[2].position[2], 1.5f);
            // The texture rows are 32 of 128 high with a margin of 2: row 2 starts at 66/128 and
            // row 3 at 98/128.
            EXPECT_NEAR(v[0].uv0[1], (2 * 32 + 2) / 128.0f, 1e-6f) << "filled: row 2";
            EXPECT_NEAR(v[12].uv0[1], (3 * 32 + 2) / 128.0f, 1e-6f) << "empty: row 3";
            // The highlight picks row 0 or 1 of the second texture set. The added 0.21875 is
            // 28/128, the step from the top corner to the bottom one, since vertex 1 is a bottom
            // corner.
            EXPECT_NEAR(v[1].uv1[1], (highlight * 32.0f + 2) / 128 + 0.21875f, 1e-6f);
            // The texture follows the fill with a margin of 2/256 at both ends, so it runs from
            // 2/256 when empty to 254/256 when full.
            EXPECT_NEAR(v[12].uv0[0], (c.fill * 252 + 2) / 256, 1e-5f);
        }
}

// With the direction (0.6, 0.8) the bar's turn is built from the two parts and their negatives,
// and the last column holds the place, lifted by 16 from z = -30 to -46. The pointer stands 29
// from the character's z, at -59, and a quarter of a turn moves it by 2.5 to -56.5.
TEST(HealthBar, TheBarFacesTheCameraAndThePointerBobs) {
    const float direction[2] = {0.6f, 0.8f}, at[3] = {10, 20, -30};
    float rows[3][4];
    HealthBarRows(direction, at, rows);
    const float want[3][4] = {{-0.6f, 0.8f, 0, 10}, {-0.8f, -0.6f, 0, 20}, {0, 0, -1, -46}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(rows[r][c], want[r][c]) << r << "," << c;
    EXPECT_FLOAT_EQ(HealthBarPointerZ(-30, 0), -59);
    EXPECT_FLOAT_EQ(HealthBarPointerZ(-30, 3.14159265f / 2), -56.5f);
}

// A bar rewritten in its set for each new fill holds, byte for byte, what a whole build of that
// fill holds: across the narrow fills whose end caps shrink and back.
TEST_F(CharAttack, ABarRewrittenInItsSetHoldsWhatAWholeBuildHolds) {
    // 0.031746034 is about 2/63, the fill where the caps just fit. The list crosses that border in
    // both directions and passes through empty and full, so a rewrite that left an old cap or
    // middle in place would show up.
    const float fills[] = {0.5f, 0.02f, 0, 0.7f, 1, 0.031746034f, 0.03f, 0.999f};
    for (uint32_t highlight : {0u, 1u}) {
        HandleRec* set = GrDynasetCreate(0x301, 0);
        // The set is first written whole at fill 1. The calls in the loop pass false and rewrite
        // what the set already holds, which is the path being compared with a full build.
        HealthBarWrite(set, 1, highlight, true);
        for (float fill : fills) {
            HealthBarWrite(set, fill, highlight, false);
            HealthBarVertex want[HEALTH_BAR_VERTICES];
            HealthBarBuild(fill, highlight, want);
            // The lock serves to read back what the set holds. It is released before the next
            // rewrite.
            const void* held = GrDynasetLockVertices(set, HEALTH_BAR_VERTICES);
            EXPECT_EQ(std::memcmp(held, want, sizeof(want)), 0) << fill << " " << highlight;
            const float lo[3] = {}, hi[3] = {};
            GrDynasetUnlockVertices(set, lo, hi);
        }
        HandleClose(set);
    }
}

// Every draw is compared with a plain draw of the same model, so the test does not depend on how
// many entries the model itself needs. The bar adds one entry and the pointer of a selected target
// another, which makes two.
TEST_F(CharAttack, AHurtOrSelectedCharacterDrawsItsBarAndATargetedOneItsPointer) {
    CharViewsStartup();
    ASSERT_TRUE(CharViewsBarReady());
    Model(t, {{2, 1}}, "avattack_bar");
    const float eye[3] = {200, 100 - 500, 0}, target[3] = {200, 100, 0};
    AvSetCamera(eye, target);
    struct Case {
        float health;
        uint32_t flags;
        uint32_t extra; // draw entries past the model's
    } cases[] = {{1, 0, 0}, {0.5f, 0, 1}, {1, AV_FLAG_HIGHLIGHTED, 1}, {1, AV_FLAG_SELECTED, 2}};
    TArray<HandleRec*> bare;
    t->m_flags &= ~(AV_FLAG_HIGHLIGHTED | AV_FLAG_SELECTED | AV_FLAG_SECONDARY);
    t->Draw(false, 0, &bare);
    for (const Case& c : cases) {
        IAgentView::CCharStat& h = t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH];
        h.valueA = h.valueB = c.health;
        // Both flags are cleared before the case's own are set, so a highlight does not carry over
        // into the selected case.
        t->m_flags = (t->m_flags & ~(AV_FLAG_HIGHLIGHTED | AV_FLAG_SELECTED)) | c.flags;
        t->UpdateBarFill();
        TArray<HandleRec*> list;
        t->Draw(false, 0, &list);
        EXPECT_EQ(list.Count(), bare.Count() + c.extra) << c.health << "," << c.flags;
    }
    // Small changes keep the bar; reaching 0 rebuilds it.
    IAgentView::CCharStat& h = t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH];
    h.valueA = h.valueB = 0.5f;
    t->UpdateBarFill();
    EXPECT_FLOAT_EQ(t->m_barFill, 0.5f);
    // 0.5 to 0.497 is a change of 0.003 and is ignored; 0.5 to 0.49 is 0.01 and is taken over. The
    // difference is measured from the fill last shown, so several small steps add up until they
    // count.
    h.valueA = h.valueB = 0.497f;
    t->UpdateBarFill();
    EXPECT_FLOAT_EQ(t->m_barFill, 0.5f) << "below 0.005: kept";
    h.valueA = h.valueB = 0.49f;
    t->UpdateBarFill();
    EXPECT_FLOAT_EQ(t->m_barFill, 0.49f);
    // The shown fill is set by hand to 0.003. The step to 0 is then smaller than the limit and
    // would be ignored if empty were not a special case, leaving a sliver over a dead character.
    t->m_barFill = 0.003f;
    h.valueA = h.valueB = 0;
    t->UpdateBarFill();
    EXPECT_EQ(t->m_barFill, 0.0f) << "reaching 0 always shows";
    t->m_stateFlags |= CHAR_FLAG_OWN;
    EXPECT_FALSE(t->BarShown()) << "never over the own character";
    // The view goes before the shared bar data is shut down, as it may still hold handles for its
    // bar.
    ManagerRemoveAgent(t);
    t = nullptr;
    CharViewsShutdown();
    EXPECT_FALSE(CharViewsBarReady());
}

// All cases run on the same view, so the second one also shows that a shadow already there is
// taken away, and the last that it comes back once nothing speaks against it.
TEST_F(CharAttack, ShadowsFollowDrawnNearCharactersOnly) {
    ShadowInit();
    Model(t, {{2, 1}}, "avattack_shadow");
    const float eye[3] = {200, 100 - 500, 0}, target[3] = {200, 100, 0};
    struct Case {
        const char* name;
        bool culled;
        uint32_t drawn; // entries in the previous draw step
        uint32_t status;
        float eyeDistance;
        bool shadow;
    } cases[] = {{"near and drawn", false, 3, 0, 500, true},
                 {"culled", true, 3, 0, 500, false},
                 {"drew nothing before", false, 0, 0, 500, false},
                 {"status 0x1000", false, 3, 0x1000, 500, false},
                 {"past 1500 units", false, 3, 0, 1600, false},
                 {"near again", false, 3, 0, 500, true}};
    for (const Case& c : cases) {
        const float far[3] = {200, 100 - c.eyeDistance, 0};
        AvSetCamera(c.eyeDistance == 500 ? eye : far, target);
        // The count from the previous draw decides about the shadow, so it is set before Draw,
        // which would otherwise use what the case before left behind.
        t->m_drawCount = uint16_t(c.drawn);
        t->m_dataVisible.m_status = c.status;
        TArray<HandleRec*> list;
        t->Draw(c.culled, 0.016f, &list);
        EXPECT_EQ(t->m_shadow != nullptr, c.shadow) << c.name;
    }
    // SetDead(true) keeps the shadow so that it can fade. SetDead(false) drops it, and a later
    // draw makes a new one.
    t->SetDead(true);
    EXPECT_TRUE(t->m_shadow) << "a death fades the shadow out";
    t->SetDead(false);
    EXPECT_FALSE(t->m_shadow) << "rising casts a fresh one";
    ManagerRemoveAgent(t);
    t = nullptr;
    ShadowShutdown();
}

// PlaySequenceById answers with a priority: its own when it plays, that of the stronger animation
// when it may not, and -1 when the model lacks the sequence. Playing once is 59 and weighs 0x300;
// dying weighs 0x500, so the call returns 0x500 and 62 stays.
TEST_F(CharAttack, ScriptedScenesPlaySequencesUnlessSomethingWeightierPlays) {
    constexpr uint32_t BOW = 0x12345678;
    MdlgenModel file;
    file.cylinders = {{1, 20, -80, 0}};
    // The model is built by hand because BOW is a bare sequence id without an animation number,
    // which Model needs. Each entry carries its own time range, so sorting by id does not mix them
    // up.
    file.sequences = {{SeqOf(2), 0, 100000}, {BOW, 100000, 200000}};
    std::sort(file.sequences.begin(), file.sequences.end(),
              [](const MdlgenSequence& x, const MdlgenSequence& y) { return x.id < y.id; });
    t->SetModel(MakeModel("avattack_scene", file));
    t->m_anim = GetAnimData(t->m_model, false);
    t->PlayAnimation(2);
    EXPECT_EQ(t->PlaySequenceById(0x0BADBAD0, 0, true), -1) << "a sequence the model lacks";
    EXPECT_EQ(t->m_animation, 2u);
    AvCharAnimate(STRUCK, BOW, 1, 0);
    EXPECT_EQ(t->m_animation, 60u) << "looping";
    EXPECT_EQ(t->m_sequenceId, BOW);
    AvCharAnimateStop(STRUCK);
    EXPECT_NE(t->m_animation, 60u) << "back to moving or idling";
    EXPECT_EQ(t->PlaySequenceById(BOW, 0, false), 0x300) << "once: 59";
    EXPECT_EQ(t->m_animation, 59u);
    t->Play(62, CHAR_ANIM_NO_ID, -1, 1); // dying weighs 0x500
    EXPECT_EQ(t->PlaySequenceById(BOW, 0, true), 0x500);
    EXPECT_EQ(t->m_animation, 62u) << "nothing played over it";
}

// A model without any sequence: the attack's timing and its delayed start play no index.
TEST_F(CharAttack, AnAttackWithoutAnySequencePlaysNoIndex) {
    a->SetAttackTiming(F2W(2.0f), F2W(1.0f));
    MdlgenModel file;
    file.cylinders = {{1, 20, -80, 0}};
    // The list is cleared explicitly so that the model has no sequence at all. There is no hit
    // mark to fit either, and the attack waits in 35 for the whole second until the impact.
    file.sequences.clear();
    a->SetModel(MakeModel("avattack_nosequence", file));
    a->m_anim = GetAnimData(a->m_model, false);
    Attack();
    EXPECT_EQ(a->m_animation, 35u) << "waits for the impact moment";
    // The delayed start fires and sets animation 41, but there is no sequence for it, so the index
    // stays at -1. The draw that follows has to cope with this and must not use -1 as an index.
    Frame(1.0f);
    EXPECT_EQ(a->m_animation, 41u);
    EXPECT_EQ(a->m_sequenceIndex, -1);
    TArray<HandleRec*> list;
    a->Draw(false, 0.016f, &list);
    a->Flush();
}

// An emote gives way to a stronger animation, falls back to moving or idling when its sequence is
// missing, and may bring a weapon pose or a ghost. The poses are links, the ghosts pending
// requests, so the test counts the two separately.
TEST_F(CharAttack, EmotesPlayTheirSequencePoseAndGhosts) {
    constexpr uint32_t WAVE = 0x2468ACE0;
    MdlgenModel file;
    file.cylinders = {{1, 20, -80, 0}};
    file.sequences = {{SeqOf(2), 0, 100000}, {WAVE, 100000, 200000}};
    std::sort(file.sequences.begin(), file.sequences.end(),
              [](const MdlgenSequence& x, const MdlgenSequence& y) { return x.id < y.id; });
    t->SetModel(MakeModel("avattack_emote", file));
    t->m_anim = GetAnimData(t->m_model, false);
    t->PlayAnimation(2);
    t->m_dataVisible.m_primary = 4;
    CharLinkSetPresenceForTest([](uint32_t) { return !Absent(); });
    // Queues one action with two free words and a zero and runs it at once, so each call's result
    // can be read on the next line.
    auto emote = [&](uint32_t code, uint32_t p0, uint32_t p1) {
        const uint32_t p[3] = {p0, p1, 0};
        t->QueueAction(code, p, 3);
        ManagerUpdate(0);
    };
    // In the second word 0x1 means looping, 0x10 asks for the weapon pose and 0x8 marks a
    // continuation. The later call with 0x8 finds the same sequence playing and is dropped whole,
    // so the pose is not attached twice.
    emote(CHAR_ACTION_EMOTE, WAVE, 0x10 | 0x1); // looping, with the weapon pose
    EXPECT_EQ(t->m_animation, 13u);
    EXPECT_EQ(t->m_sequenceId, WAVE);
    ASSERT_EQ(t->m_links.size(), 1u);
    EXPECT_EQ(t->m_links[0].kind, LINK_POSE);
    EXPECT_EQ(t->m_links[0].key, 144779u) << "profession 4's pose";
    emote(CHAR_ACTION_EMOTE, WAVE, 0x10 | 0x8 | 0x1); // continuing what already plays
    EXPECT_EQ(t->m_links.size(), 1u) << "dropped: no second pose";
    emote(CHAR_ACTION_EMOTE, 0x0BADBAD0, 0);
    EXPECT_EQ(t->m_animation, 2u) << "a sequence the model lacks: move or idle";
    t->Play(41, CHAR_ANIM_NO_ID, -1, 1); // priority 0x120 is above an emote's
    emote(CHAR_ACTION_EMOTE, WAVE, 0);
    EXPECT_EQ(t->m_animation, 41u);
    t->PlayAnimation(2);

    Absent() = true; // ghost files wait: the pending list shows which were asked for
    struct Case {
        uint32_t code, size, file; // 0: no ghost
    } cases[] = {{7, 0, 143808}, {7, 6, 143811}, {7, 12, 157995}, {7, 15, 345363},
                 {8, 0, 0},      {8, 1, 344776}, {8, 12, 344825}, {8, 40, 344825},
                 {6, 1, 352171}, {6, 2, 352174}, {6, 0, 0}};
    for (const Case& c : cases) {
        // New requests go to the end of the pending list, so the old count is the index of the
        // ghost this case asked for. For code 8 the sizes 12 and 40 give the same file, so larger
        // sizes stop at the last one.
        const uint32_t before = PendingGhostCount();
        emote(c.code, WAVE, c.size);
        if (c.file) {
            ASSERT_EQ(PendingGhostCount(), before + 1) << c.code << "," << c.size;
            EXPECT_EQ(PendingGhostFile(before), c.file) << c.code << "," << c.size;
        } else {
            EXPECT_EQ(PendingGhostCount(), before) << c.code << "," << c.size;
        }
        t->PlayAnimation(2);
    }
    Absent() = false;
}

TEST_F(CharAttack, SkillUsesStrikeForWeaponSkillsAndReportTheirTiming) {
    // Finds the first skill with a positive activation time that is, or is not, of type 14. Row 0
    // is left out of the search because 0 is the answer when nothing fits.
    auto find = [](bool weapon) {
        for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
            const ConstSkillRow* r = ConstSkillGet(skill);
            const float t = std::bit_cast<float>(r->words[CONST_SKILL_WORD_ACTIVATION]);
            if ((r->words[CONST_SKILL_WORD_TYPE] == 14) == weapon && r->words[3] != 27 && t > 0)
                return skill;
        }
        return 0u;
    };
    a->SetAttackTiming(F2W(2.0f), F2W(1.0f));
    Model(a, {{2, 1}, {35, 1}, {41, 2, {{0.3f, 1}}}}, "avattack_skill");
    uint32_t tested = 0;
    for (bool weapon : {true, false}) {
        const uint32_t skill = find(weapon);
        if (!skill)
            continue; // the table has no such row
        ++tested;
        const float t =
            std::bit_cast<float>(ConstSkillGet(skill)->words[CONST_SKILL_WORD_ACTIVATION]);
        const uint32_t p[4] = {STRUCK, 0, skill, 0};
        Events().clear();
        a->QueueAction(CHAR_ACTION_SKILL_USE, p, 4);
        ManagerUpdate(0);
        const std::vector<avtest::Event> used = Take(AV_MSG_SKILL_USED);
        ASSERT_EQ(used.size(), 1u) << skill;
        EXPECT_EQ(used[0].words[1], skill);
        EXPECT_EQ(a->m_castSkill, skill);
        // A weapon skill is played as a strike and hits at half of its activation time; any other
        // reports the full time twice and schedules no impact. The hit mark of 41 lies at 0.3 s,
        // and an impact up to 0.35 s starts the strike 45 at once, while a later one waits in 35.
        if (weapon) {
            // D = t x 1: the impact at half of it, as the strike schedules it.
            EXPECT_NEAR(std::bit_cast<float>(used[0].words[2]), t * 0.5f, 1e-5f) << skill;
            EXPECT_EQ(Pending(a, CHAR_TRIGGER_IMPACT).size(), 1u);
            EXPECT_TRUE(t * 0.5f <= 0.35f ? a->m_animation == 45 : a->m_animation == 35);
        } else {
            EXPECT_EQ(used[0].words[2], F2W(t)) << "H and the duration are the activation time";
            EXPECT_EQ(used[0].words[3], F2W(t));
            EXPECT_TRUE(Pending(a, CHAR_TRIGGER_IMPACT).empty()) << "no strike of its own";
        }
        a->Flush();
    }
    // A missing kind is passed over in the loop, so without this count the test would succeed
    // without having checked anything.
    EXPECT_EQ(tested, 2u) << "the skill table has both kinds";
}

// The cases build on one another and their order matters. Health starts at 0.5 and the gain makes
// it 0.6 in B while A keeps 0.5. The loss counts from the lower value, so 0.5 - 0.2 = 0.3. The
// silent loss leaves it there, and so does the change of stat 0.
TEST_F(CharAttack, StatChangesShowGainsAndLossesWithTheirGhosts) {
    Model(t, {{2, 1}}, "avattack_stat");
    CharViewSetFocus(t, true); // observed: its numbers show
    AvCharEvent41(STRUCK, AV_CHAR_STAT_HEALTH, 100);
    AvCharEffectTriple(STRUCK, AV_CHAR_STAT_HEALTH, 0.5f, 0);
    Absent() = true;
    CharLinkSetPresenceForTest([](uint32_t) { return !Absent(); });
    struct Case {
        uint32_t stat;
        float delta;
        uint32_t flags;
        uint32_t ghost;
        bool number;
        float health; // after
    } cases[] = {{1, 0.1f, 0, GHOST_FILE_STAT_GAIN, true, 0.6f},
                 // From the lower of the two values (A stays 0.5).
                 {1, -0.2f, 0, GHOST_FILE_STAT_LOSS, true, 0.3f},
                 {1, -0.1f, 1, GHOST_FILE_STAT_LOSS, false, 0.3f}, // silent: nothing shown
                 {0, 0.3f, 0, GHOST_FILE_STAT_GAIN, false, 0.3f}};
    for (const Case& c : cases) {
        Events().clear();
        // The ghost files are absent, so each request stays in the list and the new one is found
        // at the old count.
        const uint32_t before = PendingGhostCount();
        AvCharSetSixth(STRUCK, STRIKER, c.stat, c.delta, 0, c.flags);
        ManagerUpdate(0);
        ASSERT_EQ(PendingGhostCount(), before + 1) << c.delta;
        EXPECT_EQ(PendingGhostFile(before), c.ghost) << c.delta;
        EXPECT_EQ(Take(AV_MSG_NUMBER).size(), c.number ? 1u : 0u) << c.delta;
        EXPECT_NEAR(t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueB, c.health, 1e-5f)
            << c.delta;
    }
    EXPECT_TRUE(t->m_stateFlags & CHAR_FLAG_COMBAT_STANCE) << "a loss enters combat stance";
    Absent() = false;
}

// The character client's floating-point properties: a health change (kinds 16-18, with the
// skill the server named before it) is a damage, kinds 52-56 a stat change, 61 a cast time
// and 62 an energy change.
TEST_F(CharAttack, TheServersFloatingPropertiesPlayAsDamageStatAndEnergyChanges) {
    Model(t, {{2, 1}, {53, 1}}, "avattack_props");
    CharViewSetFocus(t, true); // observed: its numbers show
    AvCharEvent41(STRUCK, AV_CHAR_STAT_HEALTH, 100);
    AvCharEffectTriple(STRUCK, AV_CHAR_STAT_HEALTH, 1.0f, 0);
    AvCharEvent41(STRUCK, AV_CHAR_STAT_ENERGY, 20);
    AvCharEffectTriple(STRUCK, AV_CHAR_STAT_ENERGY, 1.0f, 0);
    // The starting values are played first and their messages thrown away, so that the damage
    // below is the first thing counted.
    ManagerUpdate(0);
    Events().clear();
    constexpr uint32_t SKILL = 7;
    AvCharOnPropF16(STRUCK, STRIKER, -0.25f, SKILL, 0);
    EXPECT_NEAR(AvCharFindData(STRUCK)->m_stats[AV_CHAR_STAT_HEALTH].valueB, 0.75f, 1e-6f)
        << "the kept health follows at once";
    ManagerUpdate(0);
    EXPECT_NEAR(t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueB, 0.75f, 1e-6f);
    const std::vector<avtest::Event> shown = Take(AV_MSG_DAMAGE_SHOWN);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].words, (std::vector<uint32_t>{25, SKILL})) << "the amount and its skill";

    Absent() = true;
    CharLinkSetPresenceForTest([](uint32_t) { return !Absent(); });
    const uint32_t ghosts = PendingGhostCount();
    // A stat change reaches both copies: 0.75 + 0.1 = 0.85 in the visible data after the update
    // and in the kept data as well. A gain also asks for its ghost, which waits because its file
    // is absent.
    AvCharOnPropF52(STRUCK, STRIKER, AV_CHAR_STAT_HEALTH, 0.1f, 0, 0);
    ManagerUpdate(0);
    EXPECT_NEAR(t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueB, 0.85f, 1e-5f);
    EXPECT_NEAR(AvCharFindData(STRUCK)->m_stats[AV_CHAR_STAT_HEALTH].valueB, 0.85f, 1e-5f);
    ASSERT_EQ(PendingGhostCount(), ghosts + 1);
    EXPECT_EQ(PendingGhostFile(ghosts), GHOST_FILE_STAT_GAIN);
    Absent() = false;

    AvCharOnPropF62(STRUCK, 0, -0.5f);
    ManagerUpdate(0);
    EXPECT_NEAR(t->m_dataVisible.m_stats[AV_CHAR_STAT_ENERGY].valueB, 0.5f, 1e-6f);

    // Without a view the kept health alone changes.
    AvRemoveCharView(STRUCK);
    const float kept = AvCharFindData(STRUCK)->m_stats[AV_CHAR_STAT_HEALTH].valueB;
    AvCharOnPropF16(STRUCK, STRIKER, -0.25f, SKILL, 0);
    EXPECT_NEAR(AvCharFindData(STRUCK)->m_stats[AV_CHAR_STAT_HEALTH].valueB, kept - 0.25f, 1e-5f);
    t = nullptr;
}

// Steps land on the walk's marks 2 (left) and 6 (right), only for the characters whose steps
// matter; the focus character leaves a print ghost on the materials that keep one, and every
// step marks the ground.
TEST_F(CharAttack, FootstepsFollowTheMarksAndTheGround) {
    Model(a, {{2, 1, {{0.2f, 2}, {0.6f, 6}}}}, "avattack_feet");
    a->PlayAnimation(2);
    a->ApplySequenceChange();
    EXPECT_TRUE(Pending(a, CHAR_TRIGGER_FOOTSTEP).empty()) << "not the own character";
    a->m_stateFlags |= CHAR_FLAG_OWN;
    // 2 is already playing, so 1 is played in between to make it a new change of animation. The
    // footstep triggers are set up when the sequence is applied, so setting the flag alone would
    // add none.
    a->PlayAnimation(1);
    a->PlayAnimation(2);
    a->ApplySequenceChange();
    const std::vector<float> steps = Pending(a, CHAR_TRIGGER_FOOTSTEP);
    ASSERT_EQ(steps.size(), 2u);
    // The delays are divided by the play rate; multiplying by it gives the marks' own times of 0.2
    // and 0.6 s again.
    EXPECT_NEAR(steps[0] * a->m_rate, 0.2f, 1e-4f);
    EXPECT_NEAR(steps[1] * a->m_rate, 0.6f, 1e-4f);

    FootprintInit();
    Absent() = true; // print ghosts wait, so the request shows its file
    CharLinkSetPresenceForTest([](uint32_t) { return !Absent(); });
    struct Case {
        const char* name;
        uint32_t material;
        bool focus;
        uint32_t water; // character flags
        uint32_t print; // the ghost file, 0 none
    } cases[] = {
        {"dirt", 4, true, 0, 9167},
        {"snow", 44, true, 0, 51367},
        {"not the focus", 4, false, 0, 0},
        {"no material", 0, true, 0, 0},
        {"shallow water", 4, true, CHAR_FLAG_UNDER_WATER, 0},
    };
    for (const Case& c : cases) {
        avfx::G().surface = c.material;
        CharViewSetFocus(a, c.focus);
        a->m_stateFlags =
            (a->m_stateFlags & ~(CHAR_FLAG_UNDER_WATER | CHAR_FLAG_DEEP_WATER)) | c.water;
        // The list is emptied first so that index 0 can only be this case's print. An empty list
        // answers 0, which is also the value for no print.
        DropPendingGhosts(a);
        a->Footstep(1);
        EXPECT_EQ(PendingGhostFile(0), c.print) << c.name;
    }
    avfx::G().surface = 4;
    // A step adds one mark to some chunk, and the test does not know which, so the prints of all
    // chunks are added up before and after it.
    uint32_t before = 0, after = 0;
    FootChunkInfo info;
    for (uint32_t i = 0; FootprintGetChunk(i, &info); ++i)
        before += info.prints;
    a->m_position[0] += 50; // away from the prints the cases left
    a->Footstep(0);
    for (uint32_t i = 0; FootprintGetChunk(i, &info); ++i)
        after += info.prints;
    EXPECT_EQ(after, before + 1) << "the step marks the ground";
    DropPendingGhosts(a);
    Absent() = false;
    FootprintShutdown();
}

// A stowed main-hand weapon hangs on the back as its type's model; drawing it again, a bundle
// or a transformation leave the back empty.
TEST_F(CharAttack, AStowedWeaponHangsAsItsTypesModel) {
    Model(a, {{2, 1}}, "avattack_stowed");
    CharLinkSetPresenceForTest([](uint32_t) { return true; });
    struct Case {
        uint32_t type, status;
        uint32_t kind; // 0: nothing on the back
    } cases[] = {
        {2, CHAR_STATUS_STOWED, 9},
        {15, CHAR_STATUS_STOWED, 8},
        {32, CHAR_STATUS_STOWED, 7},
        {36, CHAR_STATUS_STOWED, 9},
        {6, CHAR_STATUS_STOWED, 0},
        {3, CHAR_STATUS_STOWED, 0},
        {2, 0, 0},
        {2, CHAR_STATUS_STOWED | 0x10000, 0},
        {AV_ITEM_TYPE_NONE, CHAR_STATUS_STOWED, 0},
    };
    for (const Case& c : cases) {
        // ~0u is the kind to keep and matches none of the links, so all of them go. The status
        // then passes through 0, so that the stowed bit counts as a change in every case.
        a->DetachAllLinks(true, ~0u);
        a->m_mainHandType = c.type;
        a->ChangeStatus(0);
        a->ChangeStatus(c.status);
        std::vector<uint32_t> kinds;
        // A link that is fading out is still in the list but no longer counts as something on the
        // back.
        for (const IAgentView::LinkObject& link : a->m_links)
            if (!link.detaching)
                kinds.push_back(link.kind);
        EXPECT_EQ(kinds, c.kind ? std::vector<uint32_t>{c.kind} : std::vector<uint32_t>{})
            << c.type << " " << c.status;
    }
    a->m_mainHandType = 15;
    a->ChangeStatus(0);
    a->ChangeStatus(CHAR_STATUS_STOWED);
    ASSERT_EQ(a->m_links.size(), 1u);
    a->ChangeStatus(0);
    // The link may be gone already or still fade, depending on whether its model has a fade, so
    // both are accepted.
    EXPECT_TRUE(a->m_links.empty() || a->m_links[0].detaching) << "drawn again: off the back";
}

// A sound played on a character moves with it each frame until it ends, and is stopped with a
// short fade when the character's view goes.
TEST_F(CharAttack, AgentSoundsFollowTheirCharacterUntilTheyEnd) {
    AvPlayAgentSound(STRIKER, u"voice.wav", 0x40);
    AvPlayAgentSound(STRIKER, u"hum.wav", 0x40);
    // The third sound belongs to a character without a view, so two sounds are played, not three.
    AvPlayAgentSound(4242, u"nobody.wav", 0x40); // no view: recorded, not played
    auto& played = avfx::Sounds().played;
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].at.x, a->m_position[0]);
    ManagerUpdate(0.016f);
    ASSERT_EQ(played[0].moves.size(), 1u);
    EXPECT_EQ(played[0].moves[0].y, a->m_position[1]) << "moved to where the character stands";
    // The test plays the sound system's part and declares the first sound finished. The next
    // update closes it and takes it off the character's list, while the second is moved again and
    // so has two moves.
    played[0].ended = true;
    ManagerUpdate(0.016f);
    EXPECT_TRUE(played[0].closed) << "an ended sound is let go";
    EXPECT_EQ(a->m_sounds.size(), 1u);
    EXPECT_EQ(played[1].moves.size(), 2u);
    ManagerRemoveAgent(a);
    a = nullptr;
    EXPECT_EQ(played[1].stopFade, 250u);
    EXPECT_TRUE(played[1].closed);
    EXPECT_EQ(played[0].stopFade, 0u) << "the ended one is not stopped again";
}

// A shot leaves at the character's impact moment, flies its flight time and its arrival runs
// the hit the server keyed to it, whose damage waited in the struck character's queue.
TEST_F(CharAttack, AShotFliesAtTheImpactAndItsArrivalRunsTheKeyedHit) {
    uint32_t effect = 0;
    // Looks for the first effect with a projectile file, since the shot needs one to fly and the
    // ids that have one depend on the table.
    for (uint32_t e = 1; e < CONST_SKILL_EFFECT_NONE && !effect; ++e)
        if (const ConstEffectRow* row = ConstEffectGet(e); row && row->file)
            effect = e;
    ASSERT_NE(effect, 0u);
    AvCharEffectTriple(STRUCK, AV_CHAR_STAT_HEALTH, 1.0f, 0);
    const uint32_t shot[6] = {77, F2W(1.5f), effect, F2W(200), F2W(100), 0};
    a->QueueAction(CHAR_ACTION_PROJECTILE, shot, 6);
    const uint32_t hit[2] = {77, 0};
    // The shot and its hit are tied together by the key 77 in their first word. The hit is queued
    // on the dummy and not on either character, and the damage that follows waits for it in the
    // struck character's queue.
    CharViewsDummy()->QueueAction(CHAR_ACTION_PROJECTILE_IMPACT, hit, 2);
    AvCharEffectQuad(STRUCK, STRIKER, -0.25f, 0, 0);
    ManagerUpdate(0);
    EXPECT_EQ(ProjGetCount(), 0u) << "not before the impact moment";
    // The shot leaves through a trigger due at once, so the clock has to move a little before it
    // is in the air. After the frames of 1.0 and 0.6 s it has been flying for 1.6 s, past its 1.5
    // s, and the damage is played.
    Frame(0.01f);
    EXPECT_EQ(ProjGetCount(), 1u);
    ASSERT_EQ(Pending(a, CHAR_TRIGGER_PROJECTILE_ARRIVED).size(), 1u);
    EXPECT_NEAR(Pending(a, CHAR_TRIGGER_PROJECTILE_ARRIVED)[0], 1.5f, 1e-3f);
    EXPECT_EQ(t->m_effectQueue.size(), 1u) << "the damage waits for the arrival";
    Frame(1.0f);
    EXPECT_EQ(t->m_effectQueue.size(), 1u);
    Frame(0.6f);
    EXPECT_TRUE(t->m_effectQueue.empty()) << "played at the arrival";
    EXPECT_LT(t->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueB, 1.0f);

    // Without a projectile file (or with a flight time the server got wrong) nothing flies,
    // but the keyed hit still lands, at once for a time that is not a number.
    const uint32_t blind[6] = {78, F2W(std::nanf("")), 0, F2W(200), F2W(100), 0};
    CharViewsDummy()->QueueAction(CHAR_ACTION_PROJECTILE_IMPACT, hit, 2);
    a->QueueAction(CHAR_ACTION_PROJECTILE, blind, 6);
    Frame(0.01f);
    Frame(0.01f);
    EXPECT_TRUE(Pending(a, CHAR_TRIGGER_PROJECTILE_ARRIVED).empty());
    EXPECT_TRUE(avtest::LogHas(TakeLog(), "effect without a projectile file"));
}

// The transformation's high byte and top byte choose the weapons in the hands; taking the
// bits away gives the hands their items and class back.
TEST_F(CharAttack, ATransformationPutsItsWeaponsInTheHands) {
    Model(a, {{2, 1}}, "avattack_transform");
    CharLinkSetPresenceForTest([](uint32_t) { return true; });
    struct Case {
        uint32_t status, mainType, mainItem;
        std::vector<uint32_t> kinds;
        uint8_t weaponClass; // 99: as it was (4)
    } cases[] = {
        {0x010000, 2, 5, {9}, 11},
        {0x020000, 2, 5, {9, 10}, 1},
        {0x030000, 27, 5, {9}, 1},
        {0x030000, 5, 5, {}, 99}, // only staffs and scythes take high byte 3
        {0x040000, 2, 5, {9, 8}, 9},
        {0x050000, AV_ITEM_TYPE_NONE, 0, {9}, 2}, // empty hands still take high byte 5
        {0x010000, AV_ITEM_TYPE_NONE, 0, {}, 99}, // other bytes need something in a hand
        {0x01010000, 2, 5, {9, 8}, 11},
        {0x02000000, 2, 5, {8}, 9},
        {0x02000000, 5, 5, {}, 99},
        {0x010000, 6, 5, {}, 99}, // a carried bundle stays in the hand
    };
    // The two bytes add up: the high byte 1 alone puts kind 9 in the hand with class 11, and the
    // same with a top byte of 1 adds kind 8 and keeps class 11. The links are compared in order,
    // so the sequence of attaching matters too.
    for (const Case& c : cases) {
        a->DetachAllLinks(true, ~0u);
        // The status is written directly, so that ending the last case does not run any of its own
        // changes and the next ChangeStatus sees its bits as new. Class 4 is the starting value
        // that the cases marked 99 must leave alone.
        a->m_dataVisible.m_status = 0;
        a->m_mainHandType = c.mainType;
        a->m_mainHandItem = uint16_t(c.mainItem);
        a->m_weaponClass = 4;
        a->ChangeStatus(c.status);
        std::vector<uint32_t> kinds;
        for (const IAgentView::LinkObject& link : a->m_links)
            if (!link.detaching)
                kinds.push_back(link.kind);
        EXPECT_EQ(kinds, c.kinds) << std::hex << c.status << std::dec << " " << c.mainType;
        EXPECT_EQ(a->m_weaponClass, c.weaponClass == 99 ? 4 : c.weaponClass)
            << std::hex << c.status << std::dec << " " << c.mainType;
    }
    a->DetachAllLinks(true, ~0u);
    a->m_dataVisible.m_status = 0;
    a->m_mainHandType = 15;
    a->m_mainHandItem = 5;
    a->ChangeStatus(0x040000);
    ASSERT_EQ(a->m_links.size(), 2u);
    a->ChangeStatus(0);
    EXPECT_TRUE(a->m_links.empty()) << "the transformation's weapons go";
    EXPECT_EQ(a->m_weaponClass, 3) << "the item's class again";
    // Unequipping during a transformation clears the item behind it, so that the hand has nothing
    // to return to when the form ends.
    a->ChangeStatus(0x040000);
    a->Unequip(0);
    EXPECT_EQ(a->m_mainHandItem, 0u);
    EXPECT_EQ(a->m_mainHandType, AV_ITEM_TYPE_NONE);
}

// One voice at a time: a second waits for the first to end; it follows the character and
// drives the lip sync, which the view ends when the speech ends.
TEST_F(CharAttack, TheVoiceSpeaksOnceAtATimeAndMovesTheMouth) {
    Model(a, {{2, 1}}, "avattack_voice");
    auto& played = avfx::Sounds().played;
    a->PlaySound(9000, 0x40 | 0x10000);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].name, avfx::IdName(9000));
    EXPECT_EQ(played[0].flags, 0x10000u) << "0x40 removed; no player flag";
    EXPECT_EQ(played[0].at.x, a->m_position[0]);
    // The voice and the lip sync name the same sound, but each holds its own duplicate of the
    // handle. Either can be closed without taking the other's away.
    EXPECT_EQ(a->m_voiceSound, a->m_lipSyncSound);
    EXPECT_EQ(played[0].duplicates, 1u) << "the lip sync keeps a handle of its own";
    // The second sound is refused, not queued: the list of played sounds still has one entry.
    a->PlaySound(9001, 0);
    EXPECT_EQ(played.size(), 1u) << "the first voice still speaks";
    played[0].level = 0.3f;
    ManagerUpdate(0.016f);
    EXPECT_EQ(played[0].moves.size(), 1u) << "the voice follows";
    EXPECT_TRUE(a->m_lipSyncSound);
    // When the voice ends, the next update lets go of both the lip sync and the voice, after which
    // the character can speak again.
    played[0].ended = true;
    ManagerUpdate(0.016f);
    EXPECT_FALSE(a->m_lipSyncSound) << "the mouth stops with the speech";
    EXPECT_FALSE(a->m_voiceSound);
    EXPECT_TRUE(played[0].closed);

    t->m_playerId = 9;
    t->PlaySound(9001, 0x40);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1].flags, 0x2000u) << "players' voices carry the player flag";
    EXPECT_FALSE(t->m_lipSyncSound);
    t->PlaySound(0xFFFFFFFFu, 0); // still speaking: nothing
    // This character's voice started no lip sync by itself, so the test sets one. Setting it a
    // second time stops the first and takes another duplicate, which makes two in all.
    AvCharSetLipSyncSound(STRUCK, t->m_voiceSound);
    EXPECT_EQ(t->m_lipSyncSound, t->m_voiceSound);
    AvCharSetLipSyncSound(STRUCK, t->m_voiceSound); // a running lip sync is stopped first
    EXPECT_EQ(played[1].duplicates, 2u);
    AvCharStopLipSyncSound(STRUCK);
    EXPECT_FALSE(t->m_lipSyncSound);
    // Stopping the lip syncs may already have set this flag. It is cleared so that the last check
    // shows the closing of the voice itself.
    played[1].closed = false;
    ManagerRemoveAgent(t);
    t = nullptr;
    EXPECT_TRUE(played[1].closed) << "the voice goes with its view";
}

// The transformation's model is shown instead of the composite and plays 15; ending it without
// a composite to show again leaves the view without a model rather than stopping the game.
TEST_F(CharAttack, ATransformationShowsItsModelUntilItEnds) {
    constexpr uint32_t FILE_FORM = 500021;
    HArchive archive = MdlTestOpenArchive("avtransform_");
    ASSERT_TRUE(archive);
    // The default archive is kept per context, so the test switches to the default context to set
    // it and then back to its own. The end of the test undoes this in the same way, before the
    // archive is closed.
    PropContextSet(nullptr); // the default archive belongs to the default context
    FileSetDefaultArchive(archive);
    PropContextSet(m_context);
    MdlgenModel form;
    form.cylinders = {{1, 30, -120, 0}};
    MdlgenSequence s;
    s.id = SeqOf(15);
    s.start = 0;
    s.end = 100000;
    form.sequences = {s};
    // The form is written into the archive as a real file, because Transform loads its model by
    // file id. The handle is closed before anything reads the file.
    HFile file = FileOpenIdStream(nullptr, FILE_FORM, 2, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    const std::vector<uint8_t> bytes = MdlgenContainer(2, MdlgenStream2(form));
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);

    Model(a, {{2, 1}}, "avattack_own");
    // The old model and data are kept for comparison and not owned here. The model is gone after
    // the change, so its handle must not be used for anything else.
    HModel own = a->m_model;
    IAgentView::CCharAnim* ownAnim = a->m_anim;
    a->m_stateFlags |= CHAR_FLAG_HIT_FLASH;
    a->AttachLink(LINK_AURA, 1, 100, 1, LINK_EVEN_ABSENT);
    a->AttachLink(LINK_KEEP, 1, 100, 1, LINK_EVEN_ABSENT);
    a->Transform(FILE_FORM);
    EXPECT_EQ(a->m_transformFile, FILE_FORM);
    EXPECT_NE(a->m_model, own);
    EXPECT_NE(a->m_anim, ownAnim);
    EXPECT_EQ(a->m_animation, 15u) << "its own sequence plays";
    EXPECT_FALSE(a->m_stateFlags & CHAR_FLAG_HIT_FLASH);
    ASSERT_EQ(a->m_links.size(), 1u);
    EXPECT_EQ(a->m_links[0].kind, LINK_KEEP) << "only the kept kind survives";
    // A second form replaces the first, but the data set aside for the way back must stay the
    // composite's own. If it were taken from the current model, ending the form would bring back
    // the first form's data.
    a->Transform(FILE_FORM); // again: the first form goes
    EXPECT_EQ(a->m_composeAnim, ownAnim);

    a->EndTransformation();
    EXPECT_EQ(a->m_transformFile, 0u);
    EXPECT_EQ(a->m_anim, ownAnim) << "the composite's data again";
    EXPECT_FALSE(a->m_model) << "no composite: no model until the next rebuild";
    EXPECT_TRUE(avtest::LogHas(TakeLog(), "no composite to show again"));

    a->Transform(FILE_FORM);
    IAgentView::CCharAnim* formAnim = a->m_anim;
    HModel formModel = a->m_model;
    // Rebuilding the look while transformed must not touch what is shown: model, data and
    // animation stay the form's.
    a->RebuildAppearance(); // a new look waits behind the form
    EXPECT_EQ(a->m_model, formModel);
    EXPECT_EQ(a->m_anim, formAnim);
    EXPECT_EQ(a->m_animation, 15u);
    HModel doll = nullptr;
    HandleRec* dollComposite = nullptr;
    // The doll gets a model and a composite of its own, and the caller closes both. For an unknown
    // character the call fails and sets the model to null.
    ASSERT_TRUE(AvCharMakeDoll(STRIKER, &doll, &dollComposite)) << "the doll takes the form";
    EXPECT_NE(doll, a->m_model) << "a model of its own";
    HandleClose(doll);
    HandleClose(dollComposite);
    EXPECT_FALSE(AvCharMakeDoll(4242, &doll, &dollComposite));
    EXPECT_FALSE(doll);

    // A player on a map of mission type 3 wears the map model again when the form ends.
    CharLinkSetPresenceForTest([](uint32_t) { return true; });
    ConstMissionClientData row = {};
    row.words[CONST_MISSION_WORD_TYPE] = 3;
    AvMapContextSetForTest(1, &row);
    // The map model needs a player on such a map, so both are set up here. Up to now the character
    // had no player id.
    a->m_playerId = 7;
    HModel composed = nullptr;
    float scale = 1;
    // A composite is made by hand so that ending the form has something to show again. Only the
    // composite is wanted, so the model handed out with it is closed right away.
    a->m_composite = CompositeCreateFromFile(FILE_FORM, 0, a->m_position, &composed, &scale);
    ASSERT_TRUE(a->m_composite);
    HandleCloseIfOpen(composed);
    auto mapLinks = [this] {
        return std::count_if(a->m_links.begin(), a->m_links.end(),
                             [](const IAgentView::LinkObject& l) { return l.kind == LINK_MAP; });
    };
    a->EndTransformation();
    EXPECT_TRUE(a->m_model);
    EXPECT_EQ(mapLinks(), 1);
    a->Transform(FILE_FORM);
    EXPECT_EQ(mapLinks(), 0) << "the form does not wear it";
    a->EndTransformation();
    EXPECT_EQ(mapLinks(), 1);
    a->m_playerId = 0;
    AvMapContextShutdown();
    // The view goes first, then the default archive is cleared and closed last, so nothing can
    // still read from it.
    ManagerRemoveAgent(a); // the transformation goes with the view
    a = nullptr;
    PropContextSet(nullptr);
    FileSetDefaultArchive(nullptr);
    PropContextSet(m_context);
    HandleClose(archive);
}

namespace {

// One report of the observer: since is when the trigger was due and fired when it really went off,
// both counted from the strike's start. into is how far the sequence had played, in its own time.
struct StrikeNote {
    uint32_t agent, kind;
    float since, into, fired;
};

// The observer is a plain function without a context argument, so its notes go into a static list.
// It survives between tests and is cleared before use and at the end.
std::vector<StrikeNote>& StrikeNotes() {
    static std::vector<StrikeNote> s_notes;
    return s_notes;
}

void NoteStrike(uint32_t agent, uint32_t kind, float since, float into, float fired) {
    StrikeNotes().push_back({agent, kind, since, into, fired});
}

} // namespace

// The strike observer, over frames shorter than the strike: the impact comes at H from the
// strike's start with the sequence at its hit mark (trigger 1), and the strike end with the
// sequence at its end mark (21), whether the sequence waited in 35, was sped up or slowed down.
// Interval 2 s: H = 1.0.
TEST_F(CharAttack, TheObserverSeesTheHitMarkAtTheImpactAndTheEndMarkAtTheStrikeEnd) {
    // The strike end depends on how the sequence was fitted. After a wait of 0.7 s the mark at 0.8
    // falls at 1.5 s; at rate 1.2 the mark at 1.5 falls at 1.25 s; at rate 0.97 the mark at 1.27
    // falls at about 1.309 s.
    const struct {
        const char* name;
        float hit, end; // the sequence's marks 1 and 21
        float endSince; // the strike end from the strike's start
    } cases[] = {
        {"waits 0.7 s in 35", 0.3f, 0.8f, 0.8f + 0.7f},
        {"sped up", 1.2f, 1.5f, 1.5f / 1.2f},
        {"slowed down", 0.97f, 1.27f, 1.27f / 0.97f},
    };
    // The slack is counted in the sequence's time: at rate 1.2 a delay of one 0.005 s step moves
    // the sequence by 0.006 s.
    constexpr float STEP = 0.005f, SLACK = 0.006f; // a trigger fires up to a step late
    AvSetStrikeObserver(NoteStrike);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManagerRemoveAgent(a);
        a = AddChar(STRIKER, 100, 100);
        a->SetAttackTiming(F2W(2.0f), F2W(1.0f));
        Model(a, {{2, 1}, {35, 1}, {41, 2, {{c.hit, 1}, {c.end, 21}}}},
              "avattack_observed" + std::to_string(n++));
        StrikeNotes().clear();
        Attack();
        // About 2 s of short frames, enough for the latest strike end at 1.5 s.
        for (int i = 0; i < int(2.0f / STEP); ++i)
            Frame(STEP);
        auto find = [](uint32_t kind) {
            std::vector<StrikeNote> found;
            for (const StrikeNote& note : StrikeNotes())
                if (note.agent == STRIKER && note.kind == kind)
                    found.push_back(note);
            return found;
        };
        const std::vector<StrikeNote> impact = find(CHAR_TRIGGER_IMPACT);
        ASSERT_EQ(impact.size(), 1u);
        EXPECT_NEAR(impact[0].since, 1.0f, 1e-4f);
        EXPECT_NEAR(impact[0].into, c.hit, SLACK) << "the weapon connects at the impact";
        EXPECT_NEAR(impact[0].fired, 1.0f, STEP + 1e-4f) << "fired within a frame of due";
        const std::vector<StrikeNote> reaction = find(CHAR_TRIGGER_ATTACK_IMPACT);
        ASSERT_EQ(reaction.size(), 1u);
        EXPECT_NEAR(reaction[0].since, 0.95f, 1e-4f);
        const std::vector<StrikeNote> end = find(CHAR_TRIGGER_STRIKE_END);
        ASSERT_EQ(end.size(), 1u);
        EXPECT_NEAR(end[0].since, c.endSince, 1e-4f);
        EXPECT_NEAR(end[0].into, c.end, SLACK);
        a->Flush();
    }
    // A strike flushed before its impact (a death, a removal) is told when it was due and when
    // it fired.
    StrikeNotes().clear();
    // The flush at 0.2 s fires an impact that was due at 1.0 s, so the two times in the note
    // differ: since stays 1.0 and fired is 0.2.
    Attack();
    Frame(0.2f);
    a->Flush();
    bool told = false;
    for (const StrikeNote& note : StrikeNotes())
        if (note.kind == CHAR_TRIGGER_IMPACT) {
            EXPECT_NEAR(note.since, 1.0f, 1e-4f);
            EXPECT_NEAR(note.fired, 0.2f, 1e-4f);
            told = true;
        }
    EXPECT_TRUE(told) << "the flush fires the impact";
    // The observer is global and would go on noting the strikes of later tests.
    AvSetStrikeObserver(nullptr);
    StrikeNotes().clear();
}
