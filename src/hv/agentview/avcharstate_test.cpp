// The character view's state through its queue: a death plays on the next update after what
// was queued before it, actions of agents without a view still release the effects they cause,
// the combo state replaces one still waiting, and the kept guild, team colour and stance.
#include <algorithm>
#include <string>
#include <vector>

#include "hv/agentview/avcamera.h"
#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avtest.h"

namespace {

constexpr uint32_t ST_ATTACKER = 30, ST_TARGET = 31, ST_UNSEEN = 40;

class CharStateTest : public avfx::FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        a = AddChar(ST_ATTACKER, 100, 100);
        t = AddChar(ST_TARGET, 200, 100);
        avtest::Events().clear();
        TakeLog();
    }
    void TearDown() override {
        ManagerDestroy();
        CharLinkSetPresenceForTest(nullptr);
        AvMapContextShutdown();
        FxTest::TearDown();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            TriggerUpdate(0.016f);
            ManagerUpdate(0.016f);
        }
    }
    static bool Empty(const IAgentView::CCharView* view) {
        return view->m_actionQueue.empty() && view->m_actionSidelineQueue.empty() &&
               view->m_effectQueue.empty();
    }
    static std::vector<uint32_t> Combos() {
        std::vector<uint32_t> out;
        for (const avtest::Event& e : avtest::Events())
            if (e.id == AV_MSG_COMBO_STATE)
                out.push_back(e.id);
        return out;
    }

    IAgentView::CCharView* a = nullptr;
    IAgentView::CCharView* t = nullptr;
};

} // namespace

TEST_F(CharStateTest, ADeathPlaysOnTheNextUpdateAfterWhatWasQueued) {
    AvCharEvent1(ST_TARGET); // the target's own blow waits for its impact
    ManagerUpdate(0.016f);
    ASSERT_EQ(t->m_actionSidelineQueue.size(), 1u);
    AvCharStatB(ST_TARGET, CHAR_STATUS_DEAD); // played: nothing it waits for
    EXPECT_TRUE(t->m_dataVisible.m_status & CHAR_STATUS_DEAD) << "the status is stored at once";
    EXPECT_TRUE(t->m_stateFlags & CHAR_FLAG_DEATH_PENDING);
    EXPECT_FALSE(t->m_stateFlags & CHAR_FLAG_DEAD) << "not shown dead before the update";
    EXPECT_NE(t->m_animation, 62u);
    EXPECT_FALSE(t->m_busy & CHAR_BUSY_QUEUE_BLOCKED) << "a death unblocks the queue";

    ManagerUpdate(0.016f);
    EXPECT_EQ(t->m_animation, 62u);
    EXPECT_TRUE(t->m_stateFlags & CHAR_FLAG_DEAD);
    EXPECT_FALSE(t->m_stateFlags & (CHAR_FLAG_DEATH_PENDING | CHAR_FLAG_COMBAT_STANCE));
    EXPECT_TRUE(t->m_flags & AV_FLAG_ALIGNED);
    EXPECT_TRUE(Empty(t)) << "the queue was flushed before dying";
    EXPECT_EQ(CharViewsSequenceLength(), 0u);

    AvCharStatA(ST_TARGET, 0);
    EXPECT_EQ(t->m_animation, 34u) << "rising";
    EXPECT_FALSE(t->m_stateFlags & CHAR_FLAG_DEAD);
}

TEST_F(CharStateTest, ADeathUndoneBeforeTheUpdateIsNeverShown) {
    const uint32_t before = t->m_animation;
    AvCharStatB(ST_TARGET, CHAR_STATUS_DEAD);
    AvCharStatB(ST_TARGET, 0);
    ManagerUpdate(0.016f);
    EXPECT_FALSE(t->m_stateFlags & (CHAR_FLAG_DEATH_PENDING | CHAR_FLAG_DEAD));
    EXPECT_EQ(t->m_animation, before) << "neither 62 nor 34";
}

// The attacker has no view: its blow stands on the shared view, and the damage it causes on a
// viewed target still waits for that blow and then plays.
// Set at once, the dead flag and pose show at once; the death animation still waits.
TEST_F(CharStateTest, ADeathSetAtOnceLiesAtOnceAndPlaysOnTheNextUpdate) {
    AvCharStatA(ST_TARGET, CHAR_STATUS_DEAD);
    EXPECT_TRUE(t->m_stateFlags & CHAR_FLAG_DEAD);
    EXPECT_TRUE(t->m_flags & AV_FLAG_ALIGNED);
    EXPECT_NE(t->m_animation, 62u);
    ManagerUpdate(0.016f);
    EXPECT_EQ(t->m_animation, 62u);
    EXPECT_FALSE(t->m_stateFlags & CHAR_FLAG_DEATH_PENDING);
}

TEST_F(CharStateTest, AnUnseenAttackersBlowStillReleasesItsEffects) {
    IAgentView::CCharView* dummy = CharViewsDummy();
    AvCharEvent1(ST_UNSEEN);
    ASSERT_EQ(dummy->m_actionQueue.size(), 1u);
    AvCharEvent37(ST_TARGET, 9); // a level shown with the blow
    ASSERT_EQ(t->m_effectQueue.size(), 1u);
    EXPECT_EQ(t->m_effectQueue[0]->action, dummy->m_actionQueue.front());
    EXPECT_EQ(t->m_dataVisible.m_level, AV_CHAR_LEVEL_UNKNOWN);
    Frames(4);
    EXPECT_EQ(t->m_dataVisible.m_level, 9u);
    EXPECT_TRUE(Empty(dummy) && Empty(t));
    EXPECT_TRUE(dummy->m_triggerList.empty());
    EXPECT_EQ(CharViewsSequenceLength(), 0u);

    AvCharEvent22Plain(ST_UNSEEN, 1, 0, 0); // an emote of no one seen plays nothing
    Frames(1);
    EXPECT_TRUE(Empty(dummy));
    EXPECT_EQ(AvCharFindData(ST_UNSEEN), nullptr) << "no record is kept for an action";
}

TEST_F(CharStateTest, AGroundEffectStandsOnTheSharedView) {
    IAgentView::CCharView* dummy = CharViewsDummy();
    CharViewsQueueGroundEffect(5, 10.0f, 20.0f, 0, 2, 1);
    EXPECT_TRUE(dummy->m_effectQueue.empty()) << "nothing to wait for: played at once";
    AvCharEvent1(ST_UNSEEN); // now it waits for the unseen blow
    CharViewsQueueGroundEffect(5, 10.0f, 20.0f, 0, 2, 1);
    ASSERT_EQ(dummy->m_effectQueue.size(), 1u);
    Frames(4);
    EXPECT_TRUE(Empty(dummy));
    DropPendingGhosts(dummy);
}

TEST_F(CharStateTest, TheComboStateReplacesOneStillWaiting) {
    AvCharOneArg(ST_TARGET, 2);
    EXPECT_EQ(AvCharGetStatusDot(ST_TARGET), 2u);
    EXPECT_EQ(AvCharGetStatusDot(ST_UNSEEN), 0u);
    AvCharEvent1(ST_ATTACKER);
    AvCharOneArg(ST_TARGET, 3); // waits for the blow
    AvCharOneArg(ST_TARGET, 1); // takes the place of 3
    ASSERT_EQ(t->m_effectQueue.size(), 1u);
    EXPECT_EQ(t->m_effectQueue[0]->q[0], 1u);
    EXPECT_EQ(AvCharGetStatusDot(ST_TARGET), 2u);
    avtest::Events().clear();
    AvCharOneArg(ST_TARGET, 0); // clears at once, dropping the waiting 1
    EXPECT_EQ(AvCharGetStatusDot(ST_TARGET), 0u);
    EXPECT_TRUE(t->m_effectQueue.empty());
    EXPECT_EQ(Combos().size(), 1u);
    a->OnRemove();
    EXPECT_EQ(AvCharGetStatusDot(ST_TARGET), 0u) << "the dropped state never shows";
}

TEST_F(CharStateTest, GuildTeamColourAndStanceAreKeptWithOrWithoutAView) {
    AvCharSetTeamColor(ST_TARGET, 3);
    AvCharSetStance(ST_TARGET, 2);
    AvCharSetGuildId(ST_TARGET, 7, false);
    EXPECT_EQ(AvCharGetTeamColor(ST_TARGET), 3u);
    EXPECT_EQ(t->m_dataVisible.m_stance, 2u);
    EXPECT_EQ(t->m_dataVisible.m_guildId, 7u);
    EXPECT_EQ(AvCharFindData(ST_TARGET)->m_teamColor, 3u);
    EXPECT_EQ(AvCharFindData(ST_TARGET)->m_stance, 2u);

    AvCharSetTeamColor(ST_UNSEEN, 4);
    AvCharSetStance(ST_UNSEEN, 5);
    AvCharSetGuildId(ST_UNSEEN, 9, false);
    AvCharSetGuildId(ST_UNSEEN, 9, true);
    EXPECT_EQ(AvCharGetTeamColor(ST_UNSEEN), 4u);
    IAgentView::CCharView* late = AddChar(ST_UNSEEN, 300, 100);
    EXPECT_EQ(late->m_dataVisible.m_teamColor, 4u) << "a later view starts from the kept data";
    EXPECT_EQ(late->m_dataVisible.m_stance, 5u);
    EXPECT_EQ(late->m_dataVisible.m_guildId, 9u);

    AvCharSetTeamColorsHidden(ST_TARGET, true);
    EXPECT_TRUE(t->m_stateFlags & CHAR_FLAG_TEAM_HIDDEN);
    AvCharSetTeamColorsHidden(ST_TARGET, false);
    EXPECT_FALSE(t->m_stateFlags & CHAR_FLAG_TEAM_HIDDEN);
}

// A draw asked to move the model by a step the clock cannot take leaves the pose, logged once.
TEST_F(CharStateTest, ADrawStepOutOfRangeIsLoggedOnceAndTakesNoTime) {
    MdlgenModel file;
    file.cylinders = {{1, 20, -80, 0}};
    t->SetModel(MakeModel("avcharstate_body", file));
    TArray<HandleRec*> list;
    for (float dt : {-1.0f, 20000.0f}) {
        t->Draw(false, dt, &list);
        list.Clear();
    }
    std::vector<std::string> log = TakeLog();
    int lines = 0;
    for (const std::string& line : log)
        lines += line.find("scale=1 elapsed=-1") != std::string::npos;
    EXPECT_EQ(lines, 1) << "once a view";
    EXPECT_TRUE(t->m_loggedRate);
    t->Draw(false, 0.016f, &list);
    EXPECT_FALSE(avtest::LogHas(TakeLog(), "scale="));
}

namespace {

// Items whose id is their type; ids past 100 are unknown to the item client.
bool StTypedItem(uint32_t item, AvItemData* out) {
    if (!item || item > 100)
        return false;
    out->kind = item;
    return true;
}
constexpr AvItemServices ST_TYPED_ITEMS = {StTypedItem, nullptr};

} // namespace

TEST_F(CharStateTest, TheHandsSetTheWeaponClassAndTheDeadDropThem) {
    AvItemServicesInstall(&ST_TYPED_ITEMS);
    struct Case {
        uint32_t main, off;
        uint8_t weaponClass, soundClass;
    } cases[] = {
        {2, 0, 2, 2}, {22, 24, 7, 0}, {5, 24, 1, 1}, {36, 24, 11, 6},
        {0, 0, 0, 0}, {0, 24, 1, 0},  {32, 0, 9, 4}, {101, 0, 9, 4}, // unknown: kept
    };
    for (const Case& c : cases) {
        if (c.main)
            AvCharSetEquipment(ST_TARGET, 0, c.main);
        else
            AvCharClearEquipment(ST_TARGET, 0);
        AvCharSetEquipment(ST_TARGET, 1, c.off);
        EXPECT_EQ(t->m_weaponClass, c.weaponClass) << c.main << "/" << c.off;
        EXPECT_EQ(t->m_soundClass, c.soundClass) << c.main << "/" << c.off;
    }
    AvCharSetEquipment(ST_TARGET, 9, 2); // past the slots: logged, nothing
    EXPECT_EQ(t->m_mainHandType, 32u);
    AvCharStatA(ST_TARGET, CHAR_STATUS_DEAD);
    EXPECT_EQ(t->m_mainHandType, AV_ITEM_TYPE_NONE) << "a dead monster's hands are empty";
    EXPECT_EQ(t->m_weaponClass, 0u);
    AvItemServicesInstall(nullptr);
}

// The character client's pool and status setters write the stats and status as the data's
// own forwards do, with or without a view; the server's status plays in order.
TEST_F(CharStateTest, PoolAndStatusSettersReachTheData) {
    AvCharSetPool(ST_UNSEEN, 1, 0.5f, 0.1f);
    AvCharSetPoolFraction(ST_UNSEEN, 1, 0.25f);
    AvCharSetPoolRate(ST_UNSEEN, 1, -0.2f);
    AvCharSetPoolMax(ST_UNSEEN, 1, 480);
    const IAgentView::CCharStat& kept = AvCharFindData(ST_UNSEEN)->m_stats[AV_CHAR_STAT_HEALTH];
    EXPECT_EQ(kept.valueA, 0.5f);
    EXPECT_EQ(kept.rateA, 0.1f);
    EXPECT_EQ(kept.valueB, 0.25f);
    EXPECT_EQ(kept.rateB, -0.2f);
    EXPECT_EQ(kept.maximum, 480u);
    AvCharSetStatus(ST_UNSEEN, CHAR_STATUS_DEAD);
    EXPECT_EQ(AvCharGetStatus(ST_UNSEEN), CHAR_STATUS_DEAD);

    AvCharSetPoolRate(ST_TARGET, 0, 0.3f);
    EXPECT_EQ(t->m_dataVisible.m_stats[AV_CHAR_STAT_ENERGY].rateB, 0.3f);
    AvCharEvent1(ST_ATTACKER);
    AvCharSetStatus(ST_TARGET, CHAR_STATUS_DEAD); // waits for the blow
    EXPECT_FALSE(t->m_dataVisible.m_status & CHAR_STATUS_DEAD);
    EXPECT_TRUE(AvCharFindData(ST_TARGET)->m_status & CHAR_STATUS_DEAD);
    Frames(4);
    EXPECT_TRUE(t->m_stateFlags & CHAR_FLAG_DEAD);
    EXPECT_EQ(t->m_animation, 62u);
}

// Cancelling takes the first unfired trigger of a kind that no action waits on; the kind's
// busy bit goes with the last one.
TEST_F(CharStateTest, CancellingATriggerKeepsItsBusyBitWhileAnotherRemains) {
    t->m_busy |= CHAR_BUSY_STRIKE_DELAYED;
    CTrigger* first = t->ScheduleTrigger(1, CHAR_TRIGGER_STRIKE_START, 0);
    t->ScheduleTrigger(2, CHAR_TRIGGER_STRIKE_START, 0);
    ActionChar* waiting = ActionAlloc();
    first->m_actions.push_back(waiting); // an action waits on the first: it stays
    t->CancelOneTrigger(CHAR_TRIGGER_STRIKE_START);
    EXPECT_EQ(t->FindTrigger(CHAR_TRIGGER_STRIKE_START), first);
    EXPECT_TRUE(t->m_busy & CHAR_BUSY_STRIKE_DELAYED);
    first->m_actions.clear();
    ActionFree(waiting);
    t->CancelOneTrigger(CHAR_TRIGGER_STRIKE_START);
    EXPECT_EQ(t->FindTrigger(CHAR_TRIGGER_STRIKE_START), nullptr);
    EXPECT_FALSE(t->m_busy & CHAR_BUSY_STRIKE_DELAYED) << "the last one took the bit";

    for (int i = 0; i < 3; ++i)
        t->ScheduleTrigger(1, CHAR_TRIGGER_FOOTSTEP, 0);
    t->CancelTriggers(CHAR_TRIGGER_FOOTSTEP);
    EXPECT_EQ(t->FindTrigger(CHAR_TRIGGER_FOOTSTEP), nullptr) << "every one of the kind";
}

// Busy bits 0x40 and 0x80 are held exactly while an end-of-animation or a footstep trigger
// waits: firing or cancelling the last one of its kind lets its bit go.
TEST_F(CharStateTest, EndAndFootstepTriggersHoldTheirBusyBits) {
    t->CancelTriggers(CHAR_TRIGGER_END);
    EXPECT_FALSE(t->m_busy & (CHAR_BUSY_END_PENDING | CHAR_BUSY_FOOTSTEP_PENDING));
    t->PlayAnimation(2);
    t->ApplySequenceChange(); // schedules the end
    EXPECT_TRUE(t->m_busy & CHAR_BUSY_END_PENDING);
    t->ScheduleTrigger(0.1f, CHAR_TRIGGER_FOOTSTEP, 0);
    t->ScheduleTrigger(0.2f, CHAR_TRIGGER_FOOTSTEP, 1);
    EXPECT_TRUE(t->m_busy & CHAR_BUSY_FOOTSTEP_PENDING);
    TriggerUpdate(0.15f);
    EXPECT_TRUE(t->m_busy & CHAR_BUSY_FOOTSTEP_PENDING) << "the right foot still waits";
    TriggerUpdate(0.1f);
    EXPECT_FALSE(t->m_busy & CHAR_BUSY_FOOTSTEP_PENDING) << "the last step fired";
    EXPECT_TRUE(t->m_busy & CHAR_BUSY_END_PENDING);
    t->CancelTriggers(CHAR_TRIGGER_END);
    EXPECT_FALSE(t->m_busy & CHAR_BUSY_END_PENDING);
    t->ScheduleTrigger(1, CHAR_TRIGGER_FOOTSTEP, 0);
    t->ScheduleTrigger(1, CHAR_TRIGGER_END, t->m_animation);
    t->Flush();
    EXPECT_FALSE(t->m_busy & (CHAR_BUSY_END_PENDING | CHAR_BUSY_FOOTSTEP_PENDING))
        << "a flush leaves no trigger behind";
}

// The update marks who stands in the map's water (z grows downwards) and deep in it, and
// starts the splash and water ring of the map's water kind for the focus character only.
TEST_F(CharStateTest, WaterMarksWadersAndDeepCharactersAndGivesTheFocusItsRipples) {
    CharLinkSetPresenceForTest([](uint32_t) { return false; }); // requests wait: files tell
    struct Case {
        const char* name;
        bool hasWater;
        float level, z;
        bool focus;
        uint32_t kind;
        bool under, deep;
        std::vector<uint32_t> files;
    } cases[] = {
        {"a map without water", false, -100, 0, true, 1, false, false, {}},
        {"above the surface", true, 10, 5, true, 1, false, false, {}},
        {"at the surface", true, 10, 10, true, 1, false, false, {}},
        {"wading, kind 1", true, 0, 10, true, 1, true, false, {43043, 42631}},
        {"deep, kind 2", true, 0, 30, true, 2, true, true, {74047, 74046}},
        {"24 below is not deep yet, kind 3", true, 0, 24, true, 3, true, false, {143790}},
        {"not the focus", true, 0, 10, false, 1, true, false, {}},
        {"water kind 0", true, 0, 10, true, 0, true, false, {}},
    };
    for (const Case& c : cases) {
        avfx::G().hasWater = c.hasWater;
        avfx::G().water = c.level;
        avfx::G().waterKind = c.kind;
        ManagerRemoveAgent(t);
        t = AddChar(ST_TARGET, 200, 100);
        t->m_position[2] = c.z;
        CharViewSetFocus(t, c.focus);
        const uint32_t before = PendingGhostCount();
        ManagerUpdate(0.016f);
        EXPECT_EQ(bool(t->m_stateFlags & CHAR_FLAG_UNDER_WATER), c.under) << c.name;
        EXPECT_EQ(bool(t->m_stateFlags & CHAR_FLAG_DEEP_WATER), c.deep) << c.name;
        std::vector<uint32_t> files;
        for (uint32_t i = before; i < PendingGhostCount(); ++i)
            files.push_back(PendingGhostFile(i));
        EXPECT_EQ(files, c.files) << c.name;
        ManagerUpdate(0.016f);
        EXPECT_EQ(PendingGhostCount(), before + c.files.size()) << c.name << ": once a wetting";
    }
    ManagerRemoveAgent(t);
    t = nullptr;
    EXPECT_EQ(PendingGhostCount(), 0u) << "the view's requests went with it";
    CharLinkSetPresenceForTest(nullptr);
}

// The focus character's water ring follows it until it leaves the water or dies.
TEST_F(CharStateTest, TheWaterRingEndsOnTheShoreAndAtTheDeath) {
    CharLinkSetPresenceForTest([](uint32_t) { return true; });
    avfx::G().hasWater = true;
    avfx::G().waterKind = 3;
    CharViewSetFocus(t, true);
    t->m_position[2] = 10;
    ManagerUpdate(0.016f);
    ASSERT_TRUE(t->m_stateFlags & CHAR_FLAG_UNDER_WATER);
    EXPECT_NE(GhostFindWaterEffect(ST_TARGET), nullptr);
    t->m_position[2] = -10;
    ManagerUpdate(0.016f);
    EXPECT_FALSE(t->m_stateFlags & CHAR_FLAG_UNDER_WATER);
    EXPECT_EQ(GhostFindWaterEffect(ST_TARGET), nullptr) << "ended on the shore";

    t->m_position[2] = 10;
    ManagerUpdate(0.016f);
    ASSERT_NE(GhostFindWaterEffect(ST_TARGET), nullptr);
    AvCharStatA(ST_TARGET, CHAR_STATUS_DEAD);
    EXPECT_EQ(GhostFindWaterEffect(ST_TARGET), nullptr) << "ended at the death";
    ManagerUpdate(0.016f);
    EXPECT_EQ(GhostFindWaterEffect(ST_TARGET), nullptr) << "the dead wear none";
    CharLinkSetPresenceForTest(nullptr);
}

namespace {

MdlgenModel StBody() {
    MdlgenModel file;
    file.cylinders = {{1, 20, -80, 0}};
    return file;
}

} // namespace

// A death drops the character from the selection (allies stay) and lets every link but the
// auras go; the focus character's rising tells the game view.
TEST_F(CharStateTest, ADeathDropsTheTargetAndItsLinksButAurasAndTheFocusRisingIsTold) {
    CharLinkSetPresenceForTest([](uint32_t) { return true; });
    t->SetModel(MakeModel("avcharstate_links", StBody()));
    t->AttachLink(LINK_AURA, 4, 100, 1, 0);
    t->AttachLink(LINK_MARKER, 7, 100, 1, 0);
    t->AttachLink(6, 0, 195371, 1, 0);
    AvSetTarget(ST_TARGET);
    ASSERT_EQ(AvGetManualTarget(), ST_TARGET);
    CharViewSetFocus(t, true);
    AvCharStatA(ST_TARGET, CHAR_STATUS_DEAD);
    EXPECT_EQ(AvGetManualTarget(), 0u) << "an enemy's body is no target";
    ASSERT_EQ(t->m_links.size(), 1u);
    EXPECT_EQ(t->m_links[0].kind, LINK_AURA);

    avtest::Events().clear();
    AvCharStatA(ST_TARGET, 0);
    EXPECT_EQ(t->m_animation, 34u);
    EXPECT_EQ(Take(AV_MSG_FOCUS_RISEN).size(), 1u);
    AvCharStatA(ST_ATTACKER, CHAR_STATUS_DEAD);
    AvCharStatA(ST_ATTACKER, 0);
    EXPECT_TRUE(Take(AV_MSG_FOCUS_RISEN).empty()) << "only the focus tells";

    IAgentView::CCharView* ally = AddChar(50, 300, 100, 1);
    AvSetTarget(50);
    AvCharStatA(50, CHAR_STATUS_DEAD);
    EXPECT_EQ(AvGetManualTarget(), 50u) << "an ally's body stays the target";
    EXPECT_TRUE(ally->m_stateFlags & CHAR_FLAG_DEAD);
    CharLinkSetPresenceForTest(nullptr);
}

// Players wear the map model on maps of mission types 3 and 19: it comes back when they rise.
TEST_F(CharStateTest, PlayersWearTheMapModelAgainWhenTheyRise) {
    CharLinkSetPresenceForTest([](uint32_t) { return true; });
    ConstMissionClientData row = {};
    struct Case {
        uint32_t type, player;
        bool worn;
    } cases[] = {{3, 7, true}, {19, 7, true}, {4, 7, false}, {3, 0, false}};
    uint32_t agent = 60;
    for (const Case& c : cases) {
        row.words[CONST_MISSION_WORD_TYPE] = c.type;
        AvMapContextSetForTest(1, &row);
        Create(agent, 400, 100);
        auto* view = new IAgentView::CCharView(agent, 1, 1, c.player);
        ManagerAddAgent(view);
        view->SetModel(MakeModel("avcharstate_map" + std::to_string(agent), StBody()));
        AvCharStatA(agent, CHAR_STATUS_DEAD);
        AvCharStatA(agent, 0);
        const bool worn = std::any_of(view->m_links.begin(), view->m_links.end(),
                                      [](const auto& l) { return l.kind == LINK_MAP; });
        EXPECT_EQ(worn, c.worn) << c.type << " player " << c.player;
        ++agent;
    }
    AvMapContextShutdown();
    CharLinkSetPresenceForTest(nullptr);
}

// The server's equip action plays in order: the hand's item and weapon class change when it
// plays, and a transformation keeps its own weapon class over the item's.
TEST_F(CharStateTest, TheEquipActionPlaysInOrderAndATransformationKeepsItsWeapons) {
    AvItemServicesInstall(&ST_TYPED_ITEMS);
    AvCharSetProperty(ST_TARGET, 0, 2);
    Frames(1);
    EXPECT_EQ(t->m_mainHandItem, 2u);
    EXPECT_EQ(t->m_weaponClass, 2u);
    AvCharSetProperty(ST_TARGET, 1, 24);
    Frames(1);
    EXPECT_EQ(t->m_offHandItem, 24u);
    EXPECT_EQ(t->m_weaponClass, 1u) << "a shield makes class 1";

    AvCharStatA(ST_TARGET, 0x10000); // transformed, high byte 1
    AvCharSetProperty(ST_TARGET, 0, 32);
    Frames(1);
    EXPECT_EQ(t->m_mainHandItem, 32u);
    EXPECT_EQ(t->m_weaponClass, 11u) << "the transformation's class";
    EXPECT_FALSE(avtest::LogHas(TakeLog(), "not built yet"));
    AvItemServicesInstall(nullptr);
}
