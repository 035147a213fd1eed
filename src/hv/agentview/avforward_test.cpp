/*
 * Checks that a call made for an agent reaches that agent's view with its arguments in order, or
 * does what its table row says when no view exists. Tables of cases pair an operation with a call
 * and the words it must deliver. The loops run the calls first without a view, then after AddChar,
 * and read the result from m_lastCall. Log lines are results as well, and TakeLog empties the log,
 * so each check sees only what was logged since the last one. The other tests follow state that
 * lasts across calls: kept records, the action mark, items waiting for pickup and the observed
 * marker.
 */
#include <bit>
#include <functional>

#include "hv/agentview/avcharscript.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"

using avtest::AvTest;

namespace {

// Float arguments travel as their bit pattern, 0x3FC00000 for 1.5f. A forward that converted the
// value instead would deliver 1 and fail the comparison.
const uint32_t HALF = std::bit_cast<uint32_t>(1.5f);
constexpr uint32_t AGENT = 4;

// The agent is a parameter of the call and not bound into it, and it is not among the words:
// AvCharEvent0(a, 11) must deliver just {11}.
struct ForwardCase {
    AvFwd op;
    std::function<void(uint32_t agent)> call;
    std::vector<uint32_t> words; // as the view receives them
};

// Every forward of a character agent, called with 11, 12, 13, 14 and 1.5 where it takes them.
std::vector<ForwardCase> CharCases() {
    // Where neighbouring arguments differ, an exchanged pair shows up: AvCharSetSixth must give
    // 11, 12, HALF, 13, 14 in that order.
    return {
        {AvFwd::CharEvent0, [](uint32_t a) { AvCharEvent0(a, 11); }, {11}},
        {AvFwd::CharEvent1, [](uint32_t a) { AvCharEvent1(a); }, {}},
        {AvFwd::CharEvent4, [](uint32_t a) { AvCharEvent4(a, 11, 12); }, {11, 12}},
        {AvFwd::CharEvent6, [](uint32_t a) { AvCharEvent6(a, 11, 1); }, {11, 1}},
        {AvFwd::CharEvent12, [](uint32_t a) { AvCharEvent12(a); }, {}},
        {AvFwd::CharEvent20, [](uint32_t a) { AvCharEvent20(a, 11, 12); }, {11, 12}},
        {AvFwd::CharEvent22a, [](uint32_t a) { AvCharEvent22a(a, 11, 12); }, {11, 12}},
        {AvFwd::CharEvent22Plain,
         [](uint32_t a) { AvCharEvent22Plain(a, 11, 12, 13); },
         {11, 12, 13}},
        {AvFwd::CharEvent30, [](uint32_t a) { AvCharEvent30(a, 11); }, {11}},
        {AvFwd::CharEvent32a, [](uint32_t a) { AvCharEvent32a(a, 1, 1.5f); }, {1, HALF}},
        {AvFwd::CharEvent35, [](uint32_t a) { AvCharEvent35(a, 1.5f); }, {HALF}},
        {AvFwd::CharEvent36, [](uint32_t a) { AvCharEvent36(a, 11); }, {11}},
        {AvFwd::CharEvent41, [](uint32_t a) { AvCharEvent41(a, 1, 12); }, {1, 12}},
        {AvFwd::CharEvent54, [](uint32_t a) { AvCharEvent54(a, 0, 12); }, {0, 12}},
        {AvFwd::CharEvent65, [](uint32_t a) { AvCharEvent65(a, 11); }, {11}},
        {AvFwd::CharSetProperty, [](uint32_t a) { AvCharSetProperty(a, 1, 12); }, {1, 12}},
        {AvFwd::CharAnimate, [](uint32_t a) { AvCharAnimate(a, 11, 1, 13); }, {11, 1, 13}},
        {AvFwd::CharScriptD, [](uint32_t a) { AvCharScriptD(a, 1.5f, 12); }, {HALF, 12}},
        {AvFwd::CharSetScale, [](uint32_t a) { AvCharSetScale(a, 1.5f); }, {HALF}},
        {AvFwd::CharSetModifier, [](uint32_t a) { AvCharSetModifier(a, 11, 12); }, {11, 12}},
        {AvFwd::CharAttachEffect,
         [](uint32_t a) { AvCharAttachEffect(a, 11, 1.5f, 13, 14); },
         {11, HALF, 13, 14}},
        {AvFwd::CharEffectQuad,
         [](uint32_t a) { AvCharEffectQuad(a, 11, 1.5f, 13, 14); },
         {11, HALF, 13, 14}},
        {AvFwd::CharSetStat, [](uint32_t a) { AvCharSetStat(a, 1, 1.5f); }, {1, HALF}},
        {AvFwd::CharStatA, [](uint32_t a) { AvCharStatA(a, 11); }, {11}},
        {AvFwd::CharSetSixth,
         [](uint32_t a) { AvCharSetSixth(a, 11, 12, 1.5f, 13, 14); },
         {11, 12, HALF, 13, 14}},
        {AvFwd::CharSetStatus, [](uint32_t a) { AvCharSetStatus(a, 0x10); }, {0x10}},
        {AvFwd::CharOnMsg53, [](uint32_t a) { AvCharOnMsg53(a, 1.5f, 1.5f); }, {HALF, HALF}},
    };
}

} // namespace

// The pass without a view has to come first, since the view added for the second pass stays until
// the test ends.
TEST_F(AvTest, CharacterForwardsReachTheViewOrActAsTheirRowSays) {
    for (const ForwardCase& c : CharCases()) {
        const AvForwardRow& row = AvForwardGetRow(c.op);
        SCOPED_TRACE(row.name);
        // Both resets are needed for each case. The first lets an operation that has already
        // logged do so again, and the second drops the record of the case before, so a record
        // found below was made by this call.
        AvLogOnceReset();
        AvCharDataClearAll();
        c.call(AGENT);
        const IAgentView::CCharData* kept = AvCharFindData(AGENT);
        const std::vector<std::string> log = TakeLog();
        switch (row.without) {
        case AvWithout::Data: {
            // Stops the whole test when there is no record, because the next lines read through
            // the pointer.
            ASSERT_TRUE(kept) << "runs on the kept data";
            EXPECT_EQ(kept->m_lastCall.op, c.op);
            // Only the first count entries of the fixed array are arguments, so building the
            // vector from that range checks the number of arguments together with their values.
            const std::vector<uint32_t> data(kept->m_lastCall.words,
                                             kept->m_lastCall.words + kept->m_lastCall.count);
            // The statistic setters give the kept data a third argument of 1.
            std::vector<uint32_t> expected = c.words;
            // AvCharStatA(a, 11) leaves {11, 1} in the kept record, while the view in the second
            // pass gets {11}. That is why a copy is extended and not the case itself.
            if (c.op == AvFwd::CharStatA)
                expected.push_back(1);
            EXPECT_EQ(data, expected);
            // An energy change naming another stat (health here) is logged and ignored, and so
            // is a forward without a role in the view.
            const bool logged = c.op == AvFwd::CharSetStat || c.op == AvFwd::CharEvent30 ||
                                c.op == AvFwd::CharEvent65;
            // A forward that is logged and ignored still leaves its operation and words in the
            // record, as the checks above run for it too.
            EXPECT_EQ(log.size(), logged ? 1u : 0u);
            break;
        }
        case AvWithout::Assert:
            EXPECT_FALSE(kept);
            EXPECT_EQ(log.size(), 1u) << "a view it needs is missing: logged, ignored";
            // Repeated without AvLogOnceReset, so the second call has to stay silent.
            c.call(AGENT);
            EXPECT_TRUE(TakeLog().empty()) << "once per operation";
            break;
        // Takes both Zero and Nothing: neither may leave a record or a log line. What a Zero
        // forward returns is not looked at here.
        default:
            EXPECT_FALSE(kept) << "nothing is kept";
            EXPECT_TRUE(log.empty());
            break;
        }
    }
    // From here the row's without code no longer matters: with a view present each case must
    // arrive there.
    IAgentView::CCharView* view = AddChar(AGENT, 10, 10);
    for (const ForwardCase& c : CharCases()) {
        SCOPED_TRACE(AvForwardGetRow(c.op).name);
        // Puts the operation back to Count and the word count to 0, so a call that never arrives
        // cannot pass on what the previous case left.
        view->m_lastCall = {};
        c.call(AGENT);
        EXPECT_EQ(view->m_lastCall.op, c.op);
        EXPECT_EQ(std::vector<uint32_t>(view->m_lastCall.words,
                                        view->m_lastCall.words + view->m_lastCall.count),
                  c.words)
            << "the arguments in order";
    }
}

TEST_F(AvTest, ForwardsThatNeedAnAgentRefuseZero) {
    AvCharEvent65(0, 1);
    AvCharSetStatus(0, 0x10);
    EXPECT_FALSE(AvCharFindData(0)) << "nothing is kept for agent 0";
    // The limit of one log line counts per operation, so two different operations refused for
    // agent 0 give two lines.
    EXPECT_EQ(TakeLog().size(), 2u);
}

TEST_F(AvTest, TheForwardTableHasOneRowPerOperation) {
    // The row returned for an operation must carry that same operation. A new enumerator therefore
    // needs its row in the matching place.
    for (uint32_t i = 0; i < uint32_t(AvFwd::Count); ++i)
        EXPECT_EQ(uint32_t(AvForwardGetRow(AvFwd(i)).op), i);
    // The number in an operation's name is not its code: event 13 queues action 15 and event 37
    // queues effect 6. The codes have to come from the table.
    EXPECT_EQ(AvForwardGetRow(AvFwd::CharEvent13).queue, AvQueue::Action);
    EXPECT_EQ(AvForwardGetRow(AvFwd::CharEvent13).code, 15u);
    EXPECT_EQ(AvForwardGetRow(AvFwd::CharEvent37).queue, AvQueue::Effect);
    EXPECT_EQ(AvForwardGetRow(AvFwd::CharEvent37).code, 6u);
}

// The steps build on each other: no record at all, a record without a level, a record with one,
// and at last a view. Moving a call changes what the later checks mean.
TEST_F(AvTest, CharacterQueriesWithoutAView) {
    EXPECT_EQ(AvCharGetAllegiance(AGENT), 7u);
    EXPECT_EQ(AvCharHasData(AGENT), 0u);
    AvCharStat stat;
    AvCharGetHealth(AGENT, &stat);
    EXPECT_EQ(stat.fill, 1.0f) << "neither view nor kept data: full";
    EXPECT_EQ(stat.count, 0u);
    // Creates the kept record and marks it dead; the empty health bar further down depends on this
    // status.
    AvCharStatA(AGENT, CHAR_STATUS_DEAD);
    EXPECT_EQ(AvCharHasData(AGENT), 0u) << "a kept record counts once its level is known";
    AvCharEvent36(AGENT, 20);
    EXPECT_EQ(AvCharHasData(AGENT), 1u);
    // Gives health the value 0.6 while the record is dead. The status decides the fill, which
    // reads 0, but the value survives in raw.
    AvCharEffectTriple(AGENT, AV_CHAR_STAT_HEALTH, 0.6f, 0);
    AvCharGetHealth(AGENT, &stat);
    EXPECT_EQ(stat.fill, 0.0f) << "dead: empty";
    EXPECT_EQ(stat.raw, 0.6f) << "a kept record keeps value A";
    IAgentView::CCharView* view = AddChar(AGENT, 0, 0, CHAR_ALLEGIANCE_OTHER_TEAM);
    EXPECT_EQ(AvCharGetAllegiance(AGENT), CHAR_ALLEGIANCE_OTHER_TEAM);
    view->m_dataVisible.m_status = CHAR_STATUS_DEAD | 0x4;
    // Of these numbers, 2.5 is rate B, 0.4 the value that later limits the fill, and 3 the count.
    // While the status says dead, fill and rate read 0 although the view holds others; the count
    // comes through.
    view->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH] = {0, 2.5f, -2, 0.4f, 3};
    AvCharGetHealth(AGENT, &stat);
    EXPECT_EQ(stat.fill, 0.0f) << "the dead show an empty bar";
    EXPECT_EQ(stat.rate, 0.0f);
    EXPECT_EQ(stat.raw, 1.0f) << "read from a view";
    EXPECT_EQ(stat.count, 3u) << "as the view holds it";
    EXPECT_EQ(stat.status, CHAR_STATUS_DEAD | 0x4);
    // With the status cleared the stored numbers show again: 0.7 against 0.4 gives a fill of 0.4,
    // and the rate is 2.5 once more.
    view->m_dataVisible.m_status = 0;
    view->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueA = 0.7f;
    AvCharGetHealth(AGENT, &stat);
    EXPECT_EQ(stat.fill, 0.4f) << "the smaller of the two values";
    EXPECT_EQ(stat.rate, 2.5f) << "rate B";
    view->m_dataVisible.m_stats[AV_CHAR_STAT_HEALTH].valueA = -2;
    AvCharGetHealth(AGENT, &stat);
    EXPECT_EQ(stat.raw, 0.0f) << "not below 0";
}

// The name colour is a query the compass and the map ask of every agent each frame: it keeps
// nothing and forwards nothing, and without a view answers 0, logged once.
TEST_F(AvTest, TheNameColourOnlyReadsTheView) {
    EXPECT_EQ(AvCharGetNameColor(AGENT, 0), 0u);
    EXPECT_EQ(TakeLog().size(), 1u);
    EXPECT_EQ(AvCharGetNameColor(AGENT, 0), 0u);
    EXPECT_TRUE(TakeLog().empty()) << "once";
    EXPECT_FALSE(AvCharFindData(AGENT)) << "no record is made for a query";
    IAgentView::CCharView* view = AddChar(AGENT, 0, 0, CHAR_ALLEGIANCE_OTHER_TEAM);
    view->m_lastCall = {};
    EXPECT_EQ(AvCharGetNameColor(AGENT, 0), view->NameColor(false));
    // The answer without a view is 0 too, so a colour other than 0 is what shows that the view was
    // really read.
    EXPECT_NE(AvCharGetNameColor(AGENT, 0), 0u);
    EXPECT_EQ(view->m_lastCall.op, AvForwardCall{}.op) << "nothing forwarded";
    EXPECT_TRUE(TakeLog().empty());
}

// The mark is read without naming an agent, so it is not kept per character. Event 19 needs a view
// to set it, and one event-4 action uses it up.
TEST_F(AvTest, EventNineteenMarksTheNextActionOfEventFour) {
    AvCharEvent19(AGENT);
    EXPECT_EQ(AvNextActionMark(), 0u) << "no view, no mark";
    AddChar(AGENT, 0, 0);
    AvCharEvent19(AGENT);
    EXPECT_EQ(AvNextActionMark(), 1u);
    AvCharEvent4(AGENT, 2, 0);
    EXPECT_EQ(AvNextActionMark(), 0u) << "carried and cleared";
}

// The source hides the item until it lets it fall; a character picks it up at its moment,
// any other holder takes it at once.
TEST_F(AvTest, ItemsGoToTheHoldersView) {
    Create(20, 0, 0);
    AvCreateItemView(20, 5);
    Create(21, 0, 0);
    AvCreateGadgetView(21, 3);
    // The item comes first, then the holder. An attach is recorded on the gadget with the item as
    // its first word, whereas the drop below is recorded on the item's own view.
    AvItemAttach(20, 21);
    EXPECT_EQ(ManagerFindGadget(21)->m_lastCall.op, AvFwd::ItemAttach) << "the gadget takes it";
    EXPECT_EQ(ManagerFindGadget(21)->m_lastCall.words[0], 20u);
    EXPECT_FALSE(ManagerFindItem(20)->m_flags & ITEM_FLAG_SHOWN) << "until the activation";
    EXPECT_EQ(ItemGadgetDropCount(), 1u);
    AddChar(22, 0, 0);
    AvItemDrop(20, 22);
    EXPECT_EQ(ManagerFindItem(20)->m_lastCall.op, AvFwd::ItemDrop);
    // The release comes while character 22 has yet to pick the item up, so the view outlives it.
    // ItemPickupDone, which is given the character and not the item, ends the wait and the view
    // goes.
    AvItemViewRelease(20);
    EXPECT_EQ(AvGetType(20), AV_KIND_ITEM) << "the picker's moment is awaited";
    ItemPickupDone(22);
    EXPECT_EQ(AvGetType(20), 0u);
    Create(23, 0, 0);
    AvCreateItemView(23, 6);
    // The holder is the gadget, so there is no pickup to wait for: item 23 loses its view within
    // the drop, without a release.
    AvItemDrop(23, 21);
    EXPECT_EQ(AvGetType(23), 0u) << "a gadget holder is not a character";
}

// The cut-scene's orders and the statistic notes under their callers' names: each reaches the
// view as the forward of its role, the arguments in order, and without a view nothing is kept.
TEST_F(AvTest, CutSceneOrdersAndStatisticNotesAreTheForwardsOfTheirRole) {
    // The appearance switch is called with 0 here because with 1 it sends further forwards, and
    // m_lastCall would hold the last of them instead of CharRefreshSlots.
    const std::vector<ForwardCase> cases = {
        {AvFwd::CharScriptSound, [](uint32_t a) { AvCharSetLipSyncSound(a, nullptr); }, {}},
        {AvFwd::CharScriptEnd, [](uint32_t a) { AvCharStopLipSyncSound(a); }, {}},
        {AvFwd::CharScriptD, [](uint32_t a) { AvCharSetFadeTarget(a, 1.5f, 12); }, {HALF, 12}},
        {AvFwd::CharRefreshSlots, [](uint32_t a) { AvCharSetEffectMode(a, 0); }, {0}},
        {AvFwd::CharAnimate, [](uint32_t a) { AvCharPlayAnimation(a, 11, 1, 13); }, {11, 1, 13}},
        {AvFwd::CharAnimateStop, [](uint32_t a) { AvCharEndAnimation(a); }, {}},
        {AvFwd::CharScriptA, [](uint32_t a) { AvCharPlaySequence(a, 11, 1); }, {11, 1}},
        {AvFwd::CharScriptB, [](uint32_t a) { AvCharStopSequence(a, 11); }, {11}},
        {AvFwd::CharScriptC, [](uint32_t a) { AvCharSetSequenceValue(a, 11, 1.5f); }, {11, HALF}},
        {AvFwd::CharStatValue, [](uint32_t a) { AvCharNoteStat0Gain(a, 11); }, {11}},
        {AvFwd::CharStatPair, [](uint32_t a) { AvCharNoteStatGain(a, 2, 12); }, {2, 12}},
    };
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(AvForwardGetRow(c.op).name);
        c.call(AGENT);
        EXPECT_FALSE(AvCharFindData(AGENT)) << "nothing is kept without a view";
        EXPECT_TRUE(TakeLog().empty());
    }
    IAgentView::CCharView* view = AddChar(AGENT, 10, 10);
    for (const ForwardCase& c : cases) {
        SCOPED_TRACE(AvForwardGetRow(c.op).name);
        view->m_lastCall = {};
        c.call(AGENT);
        EXPECT_EQ(view->m_lastCall.op, c.op);
        EXPECT_EQ(std::vector<uint32_t>(view->m_lastCall.words,
                                        view->m_lastCall.words + view->m_lastCall.count),
                  c.words);
    }
    // With its flag the appearance switch also sets the property word to 0, then 1.
    view->m_lastCall = {};
    AvCharSetEffectMode(AGENT, 1);
    // Only the last call is kept, so this sees the property word set to 1. The 0 before it has
    // already been overwritten.
    EXPECT_EQ(view->m_lastCall.op, AvFwd::CharSetPropertyWord);
    EXPECT_EQ(view->m_lastCall.words[0], 1u);
}

TEST_F(AvTest, ObservingAMarkerDropsTheHoverAndShowsTheMarker) {
    AddChar(3, 150, 0);
    AvSetHover(3);
    AvObserveMarker(9);
    EXPECT_EQ(AvGetHoverAgent(), 3u) << "a marker the character client lacks changes nothing";
    EXPECT_EQ(AvGetMarker(), 0u);
    EXPECT_EQ(TakeLog().size(), 1u);
    CharCliMarkerAdd(9, {5100, 0, 0, 0}, 0, 0, 0, u"");
    // Drops the messages sent so far, so the one counted below comes from the second
    // AvObserveMarker.
    avtest::Events().clear();
    AvObserveMarker(9);
    EXPECT_EQ(AvGetHoverAgent(), 0u);
    EXPECT_EQ(AvGetMarker(), 9u);
    EXPECT_EQ(Take(AV_MSG_MARKER_SHOWN).size(), 1u);
    // Takes back the marker added above, which lives in the character client and not in a view.
    CharCliMarkerRemove(9);
}
