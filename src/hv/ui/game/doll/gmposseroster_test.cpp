// The equipment doll and the posse roster on the game view's test kit (its own client states):
// what the doll shows and takes, and the roster's dolls, shared selection and sizes.
#include "hv/ui/game/doll/gmposseroster.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliint.h"
#include "hv/ui/game/doll/gmagentdoll.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invslot.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmpossetest {

using ctltest::Note;

constexpr uint32_t PLAYER = 3;
constexpr uint32_t OWN_AGENT = 50;
constexpr uint32_t HERO = 5;
constexpr uint32_t HERO_AGENT = 60;
constexpr uint32_t OTHERS_HERO_AGENT = 61;
constexpr uint32_t HERO_INVENTORY = 9;
constexpr uint32_t WEAPON = 70;
constexpr uint32_t ARMOUR = 71;

// Records what the equipment doll sends its 3-D doll.
std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& DollMessages() {
    // Lives for the whole test program, so the fixture empties it before each of its tests.
    static std::vector<std::pair<uint32_t, std::vector<uint32_t>>> s_messages;
    return s_messages;
}

// Added as a class to the 3-D child once that exists, so messages sent during creation are not
// recorded. Equip keeps its two words, a model message keeps 1 or 0 for whether a composite came
// with it, and other messages from FRAME_MSG_EX up keep only their id. Everything still goes on to
// FrameDefProc.
uint32_t RecordDoll(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == GM_DOLL_MSG_EQUIP && arg) {
        const auto* words = static_cast<const uint32_t*>(arg);
        DollMessages().push_back({hdr->msgId, {words[0], words[1]}});
    } else if (hdr->msgId == GM_DOLL_MSG_MODEL || hdr->msgId == GM_DOLL_MSG_MODEL_B) {
        const auto* record = static_cast<const GmDollCompositeMsg*>(arg);
        DollMessages().push_back({hdr->msgId, {record && record->composite ? 1u : 0u}});
    } else if (hdr->msgId >= FRAME_MSG_EX) {
        DollMessages().push_back({hdr->msgId, {}});
    }
    return FrameDefProc(hdr, arg, out);
}

TEST(GmAgentDoll, VisibilityByMapKindMaskAndCape) {
    // The same mask bit acts by map kind: 0x08 clears flag 0x2 in an outpost and nothing on a game
    // map, where 0x55 clears all four. Mission flag 0x40000 brings 0xC back, and adding 0x40000000
    // cancels that. A map kind outside the known ones shows nothing even with an empty mask.
    struct Case {
        uint32_t map, mask, missionFlags;
        bool cape;
        uint32_t flags;
    } cases[] = {
        {MISSION_MAP_OUTPOST, 0, 0, false, 0xF},
        {MISSION_MAP_OUTPOST, 0x08, 0, false, 0xD}, // the helm hidden in outposts
        {MISSION_MAP_GAME, 0x08, 0, false, 0xF},    // ... not on game maps
        {MISSION_MAP_GAME, 0x55, 0, false, 0x0},
        {MISSION_MAP_GAME, 0x55, 0x40000, false, 0xC}, // the mission shows costumes
        {MISSION_MAP_GAME, 0x55, 0x40040000, false, 0x0},
        {MISSION_MAP_OUTPOST, 0xFF, 0, true, 0xC}, // a cape override: no cape, both costumes
        {MISSION_MAP_OUTPOST + 100, 0, 0, false, 0x0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmAgentDollVisibility(c.map, c.mask, c.missionFlags, c.cape), c.flags)
            << c.map << " " << std::hex << c.mask;
}

TEST(GmAgentDoll, ProfessionTextByProfessionsAndLevel) {
    // Held as strings so that the pointers handed to the encoder below stay valid while the table
    // is built.
    const std::u16string warrior = TextEncode(ConstCharGetProfessionAbbrev(1));
    const std::u16string monk = TextEncode(ConstCharGetProfessionAbbrev(3));
    struct Case {
        uint32_t primary, secondary;
        int32_t level;
        std::u16string text;
    } cases[] = {
        {0, 0, GM_PROFESSION_NO_LEVEL, TextEncode(1)},
        {0, 0, 5, TextEncodeParams(705, TEXT_PARAM_NUM1, 5, 0)},
        {1, 0, 20,
         TextEncodeParams(825, TEXT_PARAM_CODED1, warrior.c_str(), TEXT_PARAM_NUM1, 20, 0)},
        {1, 0, GM_PROFESSION_NO_LEVEL,
         TextEncodeParams(825, TEXT_PARAM_CODED1, warrior.c_str(), 0)},
        {1, 3, 7,
         TextEncodeParams(826, TEXT_PARAM_CODED1, warrior.c_str(), TEXT_PARAM_CODED1 + 1,
                          monk.c_str(), TEXT_PARAM_NUM1, 7, 0)},
    };
    // The result is copied into a string so that the texts are compared, not their addresses.
    // Without a level the number parameter is absent from the expected text, not zero.
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(GmProfessionLevelText(c.primary, c.secondary, c.level)), c.text)
            << c.primary << "/" << c.secondary << " " << c.level;
}

// Gives each test a player with an agent, one active hero, two items and an own party that starts
// without heroes. The hero's character exists from the start, but a roster shows it only after
// AddHero puts it in the party.
class GmPosseTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        MissionCliGetContext()->playerId = PLAYER;
        CharCliPlayerAdd(PLAYER, OWN_AGENT, {}, u"Me");
        CharCliHeroDataDesc data = {};
        data.hero = HERO;
        CharCliHeroDataAdd(data);
        CharCliHeroActivate(HERO, HERO_AGENT, HERO_INVENTORY, 1);
        m_world = std::make_unique<invtest::World>();
        m_world->Item(WEAPON, 1);
        m_world->Item(ARMOUR, 44);
        m_party = std::make_unique<PartyCliParty>();
        // The context holds a bare pointer to a party the fixture owns, so TearDown must clear it
        // before the party is freed.
        PartyCliCtx().own = m_party.get();
        m_parent = MakeParent();
        DollMessages().clear();
        invtest::Broadcasts().clear();
        FrameSetBroadcastHook(invtest::RecordBroadcast);
    }
    void TearDown() override {
        PartyCliCtx().own = nullptr;
        m_party.reset();
        m_world.reset();
        GmViewTest::TearDown();
    }
    // Changes the party data without sending an event, so a roster shows the hero only if it is
    // created or rebuilt afterwards.
    void AddHero(uint32_t agent, uint32_t owner) {
        PartyCliHero hero = {};
        hero.agentId = agent;
        hero.ownerPlayerId = owner;
        m_party->heroes.push_back(hero);
    }
    uint32_t Selected(uint32_t roster) const {
        // Starts at 0, so an unanswered message reads as no selection.
        uint32_t agent = 0;
        FrameSendMsg(roster, GM_POSSE_MSG_SELECTED, nullptr, &agent);
        return agent;
    }
    // Lists the places first and then the dolls of the three known agents. A doll for another
    // agent is not listed, but shows up indirectly as one empty place fewer.
    std::vector<uint32_t> Codes(uint32_t roster) const {
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code < GM_POSSE_PLACES; ++code)
            if (FrameGetChild(roster, code))
                codes.push_back(code);
        for (uint32_t agent : {OWN_AGENT, HERO_AGENT, OTHERS_HERO_AGENT})
            if (FrameGetChild(roster, GM_POSSE_DOLL_FIRST + agent))
                codes.push_back(GM_POSSE_DOLL_FIRST + agent);
        return codes;
    }
    size_t SelectionNotes(uint32_t roster) {
        size_t n = 0;
        for (const Note& note : m_notes)
            n += note.child == roster && note.id == GM_POSSE_NOTIFY_SELECTED;
        return n;
    }

    std::unique_ptr<invtest::World> m_world;
    std::unique_ptr<PartyCliParty> m_party;
    uint32_t m_parent = 0;
};

TEST_F(GmPosseTest, OwnDollHeroesAndEmptyPlaces) {
    const uint32_t alone = FrameCreate(m_parent, 0, 1, GmPosseRosterProc, 0, nullptr);
    EXPECT_EQ(Codes(alone),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, GM_POSSE_DOLL_FIRST + OWN_AGENT}));
    EXPECT_EQ(Selected(alone), OWN_AGENT);
    // Destroying the only roster also resets the shared selection, so the next one starts afresh
    // under the same child code.
    FrameDestroy(alone);
    AddHero(HERO_AGENT, PLAYER);
    AddHero(OTHERS_HERO_AGENT, PLAYER + 1); // another player's hero gets no doll
    AddHero(0x1000000, PLAYER);             // an agent id past the child codes gets none either
    const uint32_t roster = FrameCreate(m_parent, 0, 1, GmPosseRosterProc, 0, nullptr);
    // Six empty places prove that there are just two dolls. A doll for the refused agent 0x1000000
    // would have taken the place with code 5.
    EXPECT_EQ(Codes(roster),
              (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, GM_POSSE_DOLL_FIRST + OWN_AGENT,
                                     GM_POSSE_DOLL_FIRST + HERO_AGENT}));
    struct Size {
        float width, dollWidth, dollHeight;
    } sizes[] = {{200, 25, 37.5f}, {500, 45, 67.5f}};
    // The roster asks for what its places need, not for all it is offered: 200 gives 200 by 37.5,
    // while 500 gives 360 by 67.5. The offered height plays no part.
    for (const Size& s : sizes) {
        const FramePoint size = FrameMeasure(roster, {s.width, 100});
        EXPECT_FLOAT_EQ(size.x, s.dollWidth * 8) << s.width;
        EXPECT_FLOAT_EQ(size.y, s.dollHeight) << s.width;
    }
}

TEST_F(GmPosseTest, SelectionIsSharedAndARemovedHeroGivesItBack) {
    AddHero(HERO_AGENT, PLAYER);
    const uint32_t a = FrameCreate(m_parent, 0, 1, GmPosseRosterProc, 0, nullptr);
    const uint32_t b = FrameCreate(m_parent, 0, 2, GmPosseRosterProc, 0, nullptr);
    // Cleared after both rosters exist, so that the counts below start from the selection made
    // here.
    m_notes.clear();
    // Roster a notifies the parent, stores 60 as the shared agent and broadcasts. Roster b takes
    // it from the event and sends its own notice, while a ignores the echo, which leaves one
    // notice each.
    FrameSendMsg(a, GM_POSSE_MSG_SELECT, reinterpret_cast<const void*>(uintptr_t(HERO_AGENT)),
                 nullptr);
    EXPECT_EQ(Selected(a), HERO_AGENT);
    EXPECT_EQ(Selected(b), HERO_AGENT) << "through the shared event";
    EXPECT_EQ(SelectionNotes(a), 1u);
    EXPECT_EQ(SelectionNotes(b), 1u);
    FrameSendMsg(b, GM_POSSE_MSG_SELECT, reinterpret_cast<const void*>(uintptr_t(HERO_AGENT)),
                 nullptr);
    EXPECT_EQ(SelectionNotes(b), 1u) << "no notice where nothing changed";
    // A removal for an agent without a doll changes nothing.
    const uint32_t stray[4] = {0, OTHERS_HERO_AGENT, PLAYER, 0};
    FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVE, stray, nullptr);
    EXPECT_EQ(Selected(a), HERO_AGENT);
    // The hero leaves the party data before the event, so a rebuild at this point could not bring
    // its doll back.
    m_party->heroes.clear();
    const uint32_t removed[4] = {0, HERO_AGENT, PLAYER, HERO};
    FrameBroadcastMsg(UI_MSG_PARTY_HERO_REMOVE, removed, nullptr);
    // The removed hero was the selected one, so the choice falls back to agent 50. Whether b hears
    // of the removal or of the new selection first, it ends at the same agent.
    EXPECT_EQ(Selected(a), OWN_AGENT);
    EXPECT_EQ(Selected(b), OWN_AGENT);
    EXPECT_FALSE(FrameGetChild(a, GM_POSSE_DOLL_FIRST + HERO_AGENT));
    // One doll and seven empty places: the freed place was filled again.
    EXPECT_EQ(Codes(b).size(), 8u);
}

TEST_F(GmPosseTest, TheDollDressesAHeroAndTakesWeaponsButNotArmour) {
    const uint32_t doll = FrameCreate(m_parent, 0, 1, GmAgentDollProc, 0, nullptr);
    const uint32_t doll3d = FrameGetChild(doll, GM_AGENT_DOLL_3D);
    ASSERT_TRUE(doll3d);
    FrameAddClass(doll3d, RecordDoll, 0);
    EXPECT_FALSE(FrameIsShown(doll3d)) << "no agent";
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_AGENT,
                 reinterpret_cast<const void*>(uintptr_t(HERO_AGENT)), nullptr);
    EXPECT_TRUE(FrameIsShown(doll3d));
    size_t equips = 0;
    for (const auto& m : DollMessages())
        equips += m.first == GM_DOLL_MSG_EQUIP;
    // Nine slots, each sent twice: 9 clears and 9 fills make 18.
    EXPECT_EQ(equips, 18u) << "every slot cleared, then dressed from the inventory";
    // The message carries the address of accept, and the doll writes its answer through it. A
    // refusal leaves or sets 0.
    const auto query = [&](uint32_t item) {
        uint32_t accept = 0;
        FrameDragMsg msg = {0, 0, INV_DRAG_ITEM, &item, reinterpret_cast<uintptr_t>(&accept), 0, 0};
        IFrameSend(doll, FRAME_MSG_DRAG_QUERY, &msg, nullptr);
        return accept;
    };
    EXPECT_EQ(query(ARMOUR), 0u) << "a hero keeps its armour";
    EXPECT_EQ(query(WEAPON), uint32_t(INV_ACCEPT_EQUIP));
    uint32_t item = WEAPON;
    // In a drop the same field holds the accepted action itself, not an address as in the query.
    FrameDragMsg drop = {0, 0, INV_DRAG_ITEM, &item, INV_ACCEPT_EQUIP, 0, 0};
    IFrameSend(doll, FRAME_MSG_DROP, &drop, nullptr);
    // The doll does not equip the item itself; it broadcasts a request naming the item and the
    // agent.
    const auto use = invtest::BroadcastsOf(INV_EVENT_USE_ON_AGENT);
    ASSERT_EQ(use.size(), 1u);
    EXPECT_EQ(use[0].words, (std::vector<uint32_t>{WEAPON, HERO_AGENT}));
    // The server's equip slot past the doll's nine is ignored.
    DollMessages().clear();
    const uint32_t equipped[4] = {HERO_INVENTORY, WEAPON, 9, 1};
    FrameBroadcastMsg(ITEM_EVENT_EQUIPPED, equipped, nullptr);
    EXPECT_TRUE(DollMessages().empty());
    // The same event with slot 0 does reach the 3-D doll, which shows that the silence above came
    // from slot 9 and not from the inventory or the item.
    const uint32_t fine[4] = {HERO_INVENTORY, WEAPON, 0, 1};
    FrameBroadcastMsg(ITEM_EVENT_EQUIPPED, fine, nullptr);
    ASSERT_EQ(DollMessages().size(), 1u);
    EXPECT_EQ(DollMessages()[0].second, (std::vector<uint32_t>{WEAPON, 0}));
    // The death test runs the statement in a child process, so the assertion on message 75 does
    // not end this run.
    EXPECT_DEATH(FrameSendMsg(doll, 75, nullptr, nullptr), "DOLL_MSG_EX");
}

// A hero's and a pet's dolls show composites made from their records' model files; the hero
// framed narrower gets its own message, and a new hero value shows the model again.
TEST_F(GmPosseTest, TheDollShowsTheModelOfAHeroOrAPet) {
    constexpr uint32_t NARROW_HERO = 16, NARROW_AGENT = 62, PET_AGENT = 63;
    CharCliHeroDataDesc narrow = {};
    narrow.hero = NARROW_HERO;
    CharCliHeroDataAdd(narrow);
    CharCliHeroActivate(NARROW_HERO, NARROW_AGENT, 0, 1);
    CharCliPetAdd(PET_AGENT, OWN_AGENT, u"Rex", 1, 2, 1);
    const uint32_t doll = FrameCreate(m_parent, 0, 1, GmAgentDollProc, 0, nullptr);
    FrameAddClass(FrameGetChild(doll, GM_AGENT_DOLL_3D), RecordDoll, 0);
    // Returns the model messages since the last call, with 0 in place of the id where no composite
    // came, and empties the log so that each check sees only its own messages.
    const auto models = [] {
        std::vector<uint32_t> sent;
        for (const auto& m : DollMessages())
            if (m.first == GM_DOLL_MSG_MODEL || m.first == GM_DOLL_MSG_MODEL_B)
                sent.push_back(m.second[0] ? m.first : 0);
        DollMessages().clear();
        return sent;
    };
    const struct {
        uint32_t agent, msg;
    } cases[] = {{HERO_AGENT, GM_DOLL_MSG_MODEL},
                 {NARROW_AGENT, GM_DOLL_MSG_MODEL_B},
                 {PET_AGENT, GM_DOLL_MSG_MODEL}};
    // One doll serves all the cases, so each change of agent must send exactly one model message,
    // with a composite.
    for (const auto& c : cases) {
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(c.agent)), nullptr);
        EXPECT_EQ(models(), std::vector<uint32_t>{c.msg}) << "agent " << c.agent;
    }
    // The last case left the pet on the doll. The hero has to be shown again for the event below
    // to concern it, and the message this causes is thrown away.
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_AGENT,
                 reinterpret_cast<const void*>(uintptr_t(HERO_AGENT)), nullptr);
    models();
    const uint32_t value[2] = {HERO, HERO_AGENT};
    FrameBroadcastMsg(UI_MSG_CHAR_HERO_VALUE, value, nullptr);
    EXPECT_EQ(models(), std::vector<uint32_t>{GM_DOLL_MSG_MODEL}) << "a new value, the model again";
}

} // namespace gmpossetest
