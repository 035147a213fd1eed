// The character view's animation on a builder model with the idle, fidget, run, dying, lying
// and rising sequences of weapon class 0.
#include <utility>
#include <vector>

#include "hv/agentview/avcamera.h"
#include "hv/agentview/avcharanim.h"
#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avseq.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliservices.h"

using avtest::AvTest;

namespace {

constexpr uint32_t CHAR = 30;

uint32_t Sequence(uint32_t animation) {
    return CharAnimSequenceId(CharAnimGetRow(animation).a, 19);
}

class CharView : public avfx::FxTest {
protected:
    void TearDown() override {
        ManagerDestroy();
        CharAnimShutdown();
        FxTest::TearDown();
    }
    // A character with a model of the given animations' sequences, each a second long but
    // the fidget (6), which lasts half a second.
    IAgentView::CCharView* Char(std::vector<uint32_t> animations) {
        std::vector<uint32_t> ids;
        for (uint32_t a : animations)
            ids.push_back(Sequence(a));
        std::sort(ids.begin(), ids.end());
        MdlgenModel file;
        file.cylinders = {{1, 20, -80, 0}};
        file.sequences.clear();
        uint32_t start = 0;
        for (uint32_t id : ids) {
            const uint32_t length = id == Sequence(6) ? 50000 : 100000;
            file.sequences.push_back({id, start, start + length});
            start += length;
        }
        IAgentView::CCharView* view = AddChar(CHAR, 100, 100);
        view->SetModel(MakeModel("avchar_body", file));
        view->m_anim = GetAnimData(view->m_model, false);
        return view;
    }
    void Frame(IAgentView::CCharView* view, float seconds) {
        TriggerUpdate(seconds);
        TArray<HandleRec*> list;
        view->Draw(false, seconds, &list);
    }
};

} // namespace

TEST_F(CharView, AFreshViewIdlesAndAFidgetReturnsToTheIdle) {
    IAgentView::CCharView* view = AddChar(CHAR, 100, 100);
    EXPECT_EQ(view->m_animation, 2u) << "without a model the view still idles";
    ManagerRemoveAgent(view);
    view = Char({2, 6, 24});
    view->PlayAnimation(6);
    Frame(view, 0);
    EXPECT_EQ(view->m_sequenceId, Sequence(6));
    EXPECT_FALSE(view->m_busy & CHAR_BUSY_LOOPING) << "fidgets play once";
    Frame(view, 0.6f); // past the fidget's half second
    EXPECT_EQ(view->m_animation, 2u) << "4-7 go back to 0-3";
    Frame(view, 0);
    EXPECT_TRUE(view->m_busy & CHAR_BUSY_LOOPING);
}

std::vector<std::pair<uint32_t, uint32_t>> s_started;

// Dying and rising told between two frames: after them only the rising is to be seen, while
// the observer is told both as they start.
TEST_F(CharView, TheSequenceObserverIsToldEachStartEvenBetweenTwoFrames) {
    IAgentView::CCharView* view = Char({2, 34, 61, 62});
    s_started.clear();
    AvSetSequenceObserver([](uint32_t agent, uint32_t sequence) {
        s_started.push_back({agent, sequence});
    });
    AvCharStatA(CHAR, CHAR_STATUS_DEAD);
    ManagerUpdate(0);
    AvCharStatA(CHAR, 0);
    Frame(view, 0);
    EXPECT_EQ(view->m_sequenceId, Sequence(34));
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{CHAR, Sequence(62)},
                                                                 {CHAR, Sequence(34)}};
    EXPECT_EQ(s_started, expected);
    AvSetSequenceObserver(nullptr);
    Frame(view, 1.1f);
    EXPECT_EQ(view->m_sequenceId, Sequence(2));
    EXPECT_EQ(s_started, expected) << "told nothing once stopped";
}

// What a scripted capture waits for before it looks for a character on the screen.
TEST_F(CharView, ACharacterIsDrawnOnlyOnceItHasALoadedModel) {
    EXPECT_FALSE(AvIsDrawn(CHAR)) << "no view yet";
    IAgentView::CCharView* view = AddChar(CHAR, 100, 100);
    EXPECT_FALSE(AvIsDrawn(CHAR)) << "a view without its model";
    ManagerRemoveAgent(view);
    Char({2});
    EXPECT_TRUE(AvIsDrawn(CHAR));
    EXPECT_FALSE(AvIsDrawn(CHAR + 1));
}

TEST_F(CharView, MovementAnimationsHoldTheWalkingBitAndLoop) {
    IAgentView::CCharView* view = Char({2, 24});
    view->PlayAnimation(24);
    EXPECT_TRUE(view->m_busy & CHAR_BUSY_WALKING);
    Frame(view, 0);
    EXPECT_EQ(view->m_sequenceId, Sequence(24));
    const uint32_t index = uint32_t(view->m_sequenceIndex);
    view->PlayAnimation(24);
    EXPECT_FALSE(view->m_sequenceRestart) << "the looping sequence already plays";
    Frame(view, 1.5f);
    EXPECT_EQ(view->m_animation, 24u) << "a run keeps looping";
    EXPECT_EQ(uint32_t(view->m_sequenceIndex), index);
    view->PlayAnimation(2);
    EXPECT_FALSE(view->m_busy & CHAR_BUSY_WALKING) << "held bits leave with the animation";
}

TEST_F(CharView, DyingRisingAndLyingDead) {
    IAgentView::CCharView* view = Char({2, 34, 61, 62});
    AvCharStatA(CHAR, CHAR_STATUS_DEAD);
    ManagerUpdate(0); // the death plays on the next update
    EXPECT_EQ(view->m_animation, 62u);
    EXPECT_TRUE(view->m_busy & CHAR_BUSY_QUEUE_BLOCKED);
    AvCharStatA(CHAR, 0);
    EXPECT_EQ(view->m_animation, 34u);
    Frame(view, 0);
    Frame(view, 1.1f);
    EXPECT_EQ(view->m_animation, 2u) << "rising ends in the idle";
    ManagerRemoveAgent(view);
    AvCharStatA(CHAR, CHAR_STATUS_DEAD); // kept without a view
    view = AddChar(CHAR, 100, 100);
    EXPECT_EQ(view->m_animation, 61u) << "a view made while dead lies";
    EXPECT_TRUE(view->m_flags & AV_FLAG_ALIGNED);
}

// A sequence asked to last 1/60 of its length would play at 60 times: above 50, rate 1.
TEST_F(CharView, ARateAboveFiftyFallsBackToOne) {
    IAgentView::CCharView* view = Char({2, 41});
    uint32_t id;
    int32_t index;
    ASSERT_TRUE(ResolveAnimation(view->m_anim, 0, 41, &id, &index));
    view->Play(41, id, index, 1.0f / 60);
    EXPECT_EQ(view->m_rate, 1.0f);
    view->Play(41, id, index, 0.5f);
    EXPECT_EQ(view->m_rate, 2.0f);
    view->Play(41, id, -1, 0.5f);
    EXPECT_EQ(view->m_rate, 1.0f) << "no sequence: one second at rate 1";
    EXPECT_EQ(view->m_length, 1.0f);
}

// The filter test by allegiance, mask and state (no character record: dead ones never pass).
TEST_F(AvTest, TheCharacterFilterTest) {
    struct Case {
        uint32_t allegiance, mask;
        bool dead, focus;
        bool passes;
    } cases[] = {
        {1, 0x1, false, false, true},       {1, 0x8, false, false, false},
        {3, 0x8, false, false, true},       {3, 0x100008, false, false, false}, // living excluded
        {6, 0x80, false, false, true},      {7, 0xFF, false, false, false}, // no such allegiance
        {2, 0x2, true, false, false},       {1, 0x201, false, false, true},
        {1, 0x2000001, false, true, false}, {1, 0x2000001, false, false, true},
        {3, 0x1F808, false, false, true},   {1, 0x1F808, false, false, false},
    };
    uint32_t agent = 40;
    for (const Case& c : cases) {
        IAgentView::CCharView* view = AddChar(++agent, 0, 0, c.allegiance);
        if (c.dead)
            view->m_stateFlags |= CHAR_FLAG_DEAD;
        if (c.focus)
            view->m_stateFlags |= CHAR_FLAG_FOCUS;
        float weight = -1;
        EXPECT_EQ(view->MatchesFilter(c.mask, &weight) != 0, c.passes)
            << c.allegiance << " " << std::hex << c.mask;
        EXPECT_EQ(weight, 0.0f);
    }
    IAgentView::CCharView* neutral = AddChar(++agent, 0, 0, CHAR_ALLEGIANCE_NEUTRAL);
    float weight = 0;
    EXPECT_TRUE(neutral->MatchesFilter(0x8000080, &weight));
    EXPECT_EQ(weight, 1.0f) << "bit 0x8000000 weighs neutrals";
}

TEST_F(AvTest, NameColoursRingsAndBodyHeights) {
    struct Case {
        uint32_t allegiance;
        bool dead;
        uint32_t color;
    } cases[] = {{3, false, 0xFFFF0000},
                 {6, false, 0xFFA0FF00},
                 {1, false, 0xFF00FF00},
                 {3, true, 0xFFA0A0A0}};
    uint32_t agent = 60;
    for (const Case& c : cases) {
        IAgentView::CCharView* view = AddChar(++agent, 0, 0, c.allegiance);
        if (c.dead)
            view->m_stateFlags |= CHAR_FLAG_DEAD;
        EXPECT_EQ(view->NameColor(false), c.color);
        AvSelectArt art;
        view->GetSelectArt(true, &art);
        EXPECT_EQ(art.color, (c.color & 0xFFFFFF) | 0xC0000000u);
        view->GetSelectArt(false, &art);
        EXPECT_EQ(art.color >> 24, 96u);
    }
    // Alive the body is hit from 0.8 to 0.2 of its height above the ground; dead from 0.2 down.
    IAgentView::CCharView* view = AddChar(++agent, 0, 0);
    view->m_cylinder[1] = {20, 100};
    const float direction[3] = {1, 0, 0};
    struct Ray {
        float z;
        bool dead, hit;
    } rays[] = {{-50, false, true},
                {-90, false, false},
                {-10, false, false},
                {-10, true, true},
                {-50, true, false}};
    for (const Ray& r : rays) {
        view->m_stateFlags = r.dead ? CHAR_FLAG_DEAD : 0;
        const float origin[3] = {-100, 0, r.z};
        float distance = 1000;
        EXPECT_EQ(view->RayTest(origin, direction, &distance), r.hit) << r.z << " " << r.dead;
    }
}

TEST_F(CharView, StatusPosesAndTheFidgetTimer) {
    IAgentView::CCharView* view = Char({0, 1, 2, 4, 5, 6, 8, 9, 10, 11, 14, 16});
    struct Case {
        uint32_t status, animation;
    } cases[] = {{0x1000, 14}, {0, 16}, {0x2000, 10}, {0, 11}, {0x4000, 8}, {0, 9}};
    for (const Case& c : cases) {
        AvCharStatB(CHAR, c.status);
        EXPECT_EQ(view->m_animation, c.animation) << std::hex << c.status;
    }
    view->PlayAnimation(2);
    Frame(view, 0);
    // The timer fires within 15 seconds with the fidget of the pose.
    bool fidgeted = false;
    for (int i = 0; i < 16 && !fidgeted; ++i) {
        Frame(view, 1.0f);
        fidgeted = view->m_animation == 6;
    }
    EXPECT_TRUE(fidgeted);
}

TEST_F(CharView, CombatStanceCountsAlliesAndEndsAfterFourSeconds) {
    IAgentView::CCharView* view = Char({2, 3, 7});
    view->PlayAnimation(2);
    view->SetAlly(true);
    view->EnterCombatStance();
    EXPECT_TRUE(ManagerIsAlert());
    EXPECT_EQ(view->m_animation, 3u) << "the idle becomes the combat idle";
    TriggerUpdate(3.0f);
    view->EnterCombatStance(); // renews the four seconds
    TriggerUpdate(3.0f);
    EXPECT_TRUE(view->m_stateFlags & CHAR_FLAG_COMBAT_STANCE);
    view->SetAlly(false);
    EXPECT_FALSE(ManagerIsAlert()) << "the count moves with the ally flag";
    view->SetAlly(true);
    TriggerUpdate(1.5f);
    EXPECT_FALSE(view->m_stateFlags & CHAR_FLAG_COMBAT_STANCE);
    EXPECT_FALSE(ManagerIsAlert());
    EXPECT_EQ(view->m_animation, 2u);
}

// Scales come from the server: outside (0.05, 20) the previous one stays, logged. A new look,
// whether the composite's or the server's appearance properties, rebuilds the model.
TEST_F(CharView, ScalesOutsideTheRangeKeepThePreviousAndARebuildFidgets) {
    IAgentView::CCharView* view = Char({2, 6});
    TakeLog();
    AvCharSetScale(CHAR, 2.0f);
    EXPECT_EQ(view->m_scale, 2.0f);
    for (float bad : {25.0f, 0.05f, 0.0f, -1.0f})
        AvCharSetScale(CHAR, bad);
    EXPECT_EQ(view->m_scale, 2.0f);
    EXPECT_EQ(TakeLog().size(), 4u);
    for (void (*rebuild)(uint32_t) : {AvCharRefreshComposite, AvCharRefreshAppearance}) {
        view->PlayAnimation(2);
        rebuild(CHAR);
        EXPECT_EQ(view->m_animation, 6u) << "the rebuilt look plays the fidget";
    }
}

// Emotes 12 and 13 hold the dancing bit; a player's dance starts and stops the dance music
// (not built: each logged once).
TEST_F(AvTest, ADancingPlayerStartsAndStopsTheDanceMusic) {
    Create(70, 0, 0);
    auto* view = new IAgentView::CCharView(70, 1, 1, 5);
    ManagerAddAgent(view);
    TakeLog();
    view->PlayAnimation(12);
    EXPECT_TRUE(view->m_busy & CHAR_BUSY_DANCING);
    view->PlayAnimation(13); // still dancing: no change
    view->PlayAnimation(2);
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("AvMusicDanceStart"), std::string::npos);
    EXPECT_NE(log[1].find("AvMusicDanceStop"), std::string::npos);
}

// Stance 2 plays its own sequence as animation 16; without it in the model, 16 resolved.
TEST_F(CharView, TheStancePlaysItsSequenceElseAnimation16) {
    IAgentView::CCharView* view = Char({2, 16});
    view->m_dataVisible.m_stance = 2;
    view->PlayStance();
    EXPECT_EQ(view->m_animation, 16u);
    EXPECT_EQ(view->m_sequenceId, Sequence(16)) << "the model lacks the stance's sequence";
    ManagerRemoveAgent(view);
    MdlgenModel file;
    file.sequences = {{CharAnimStanceSequence(2), 0, 100000}};
    view = AddChar(CHAR, 100, 100);
    view->SetModel(MakeModel("avchar_stance", file));
    view->m_dataVisible.m_stance = 2;
    view->PlayStance();
    EXPECT_EQ(view->m_animation, 16u);
    EXPECT_EQ(view->m_sequenceId, CharAnimStanceSequence(2));
    EXPECT_TRUE(view->m_stateFlags & CHAR_FLAG_STANCE);
}

// Whether a view is an ally: in a game map by the own party, each kind by its own lookup (the
// other lookups know the agent too, so a wrong one shows); elsewhere any non-player but a
// henchman. An ally counts for the alert while in stance; its kept data outlive its view.
TEST_F(AvTest, AlliesAreTheOwnPartyInGameMapsAndKeepTheirDataWhenTheirViewGoes) {
    CharCliAppearance look = {};
    look.words[CHAR_RECORD_WORD_FLAGS] = CHAR_RECORD_HENCHMAN;
    CharCliMonsterClassSet(7, look, u"");
    look.words[CHAR_RECORD_WORD_FLAGS] = CHAR_RECORD_HERO;
    CharCliMonsterClassSet(8, look, u"");
    static const AvPartyServices party = {
        [](uint32_t player) { return player == 5; },
        [](uint32_t agent) { return agent == 42 || agent == 45 || agent == 52; },
        [](uint32_t agent) { return agent == 44 || agent == 47; }};
    AvPartyServicesInstall(&party);
    CharCliPartyServices charParty = CharCliPartyGet();
    charParty.hasAgent = [](uint32_t, uint32_t agent) { return agent == 43 || agent == 46; };
    CharCliPartyServicesInstall(&charParty);
    constexpr uint32_t HENCHMAN = CHAR_CLASS_MONSTER_BASE + 7, HERO = CHAR_CLASS_MONSTER_BASE + 8;
    const struct Case {
        int32_t mapKind;
        uint32_t agent, classId, player;
        bool ally;
    } cases[] = {
        {1, 40, 1, 5, true},        {1, 41, 1, 6, false},        // players
        {1, 42, HENCHMAN, 0, true}, {1, 43, HENCHMAN, 0, false}, // henchmen
        {1, 44, HERO, 0, true},     {1, 45, HERO, 0, false},     // heroes
        {1, 46, 1, 0, true},        {1, 47, 1, 0, false},        // others
        {0, 50, 1, 5, false},       {0, 51, 1, 0, true},         {0, 52, HENCHMAN, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent);
        AvMapContextSetForTest(c.mapKind, nullptr);
        Create(c.agent, 100, 100);
        auto* view = new IAgentView::CCharView(c.agent, c.classId, 3, c.player);
        ManagerAddAgent(view);
        EXPECT_EQ(bool(view->m_stateFlags & CHAR_FLAG_ALLY), c.ally);
        view->EnterCombatStance();
        EXPECT_EQ(ManagerIsAlert(), c.ally);
        AvCharGetData(c.agent)->m_level = 20;
        ManagerRemoveAgent(view);
        EXPECT_FALSE(ManagerIsAlert()) << "the view's count goes with it";
        EXPECT_EQ(AvCharGetData(c.agent)->m_level, c.ally ? 20 : AV_CHAR_LEVEL_UNKNOWN);
    }
    AvMapContextShutdown();
    CharCliPartyServicesInstall(nullptr);
    AvPartyServicesInstall(nullptr);
}
