// The template storage menu: its entries by type and agent, the entries whose dialogs are open
// or that a game map forbids, the refills that template requests cause and the requests its
// entries send.
#include <gtest/gtest.h>

#include "engine/frame/frrelation.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/testkit/tpltestkit.h"

namespace templatesstoragemenu_test {
namespace {

using namespace templatestest;

// Builds template storage menus under the fixture's parent frame, drives them with messages and
// notifications as a user or the game view would, and compares what they show and send. Make gives
// a menu its type and agent, Open presses the drop-down's button, and Entries and Choose then walk
// the frames of the open list. The fixture supplies the surroundings the menu consults: the
// dialogs said to be open, the current map and a log of requests. The tests cover the first fill
// of the list, its refills while open, and the requests sent by chosen entries.
struct Shown {
    uint32_t entry;
    bool enabled;
    bool operator==(const Shown& o) const { return entry == o.entry && enabled == o.enabled; }
};

constexpr uint32_t CODE = TEMPLATES_MENU_ENTRY_CODE, LOAD = TEMPLATES_MENU_ENTRY_LOAD,
                   MANAGE = TEMPLATES_MENU_ENTRY_MANAGE, SAVE = TEMPLATES_MENU_ENTRY_SAVE;
constexpr uint32_t SKILL = ACCOUNT_TEMPLATE_TYPE_SKILL, EQUIP = ACCOUNT_TEMPLATE_TYPE_EQUIP;

class TemplatesMenu : public TemplatesTest {
protected:
    // The number itself travels in the pointer argument of both messages, so nothing has to
    // outlive the call. The caller destroys the menu or leaves it to the fixture.
    uint32_t Make(uint32_t type, uint32_t agent) {
        const uint32_t menu = FrameCreate(m_parent, 0, 7, TemplatesStorageMenuProc, 0, nullptr);
        FrameSendMsg(menu, TEMPLATES_MENU_MSG_TYPE, reinterpret_cast<const void*>(uintptr_t(type)),
                     nullptr);
        FrameSendMsg(menu, TEMPLATES_MENU_MSG_TARGET,
                     reinterpret_cast<const void*>(uintptr_t(agent)), nullptr);
        return menu;
    }
    static uint32_t Drop(uint32_t menu) { return FrameGetChild(menu, TEMPLATES_MENU_DROP); }
    // The drop-down is asked for its button, and the "toggled on" notification is sent from that
    // button, so the list opens by the same path as a click.
    static void Open(uint32_t menu) {
        uint32_t button = 0;
        FrameSendMsg(Drop(menu), UI_DROPMENU_MSG_GET_BUTTON, nullptr, &button);
        FrameNotify(button, UI_TOGGLE_NOTIFY_ON, 0, 0);
    }
    static uint32_t List(uint32_t menu) { return FrameGetChild(Drop(menu), 1); }
    // Returns the entries in sibling order with their codes, which are kept as the frames' user
    // data. A closed menu has no list frame and gives an empty vector.
    static std::vector<Shown> Entries(uint32_t menu) {
        std::vector<Shown> out;
        const uint32_t list = List(menu);
        for (uint32_t e = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; e;
             e = FrameGetRelation(list, FRAME_REL_NEXT, e))
            out.push_back({FrameGetUserData(e), FrameIsEnabled(e) != 0});
        return out;
    }
    static void Choose(uint32_t menu, uint32_t entry) {
        const uint32_t list = List(menu);
        for (uint32_t e = list ? FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0) : 0; e;
             e = FrameGetRelation(list, FRAME_REL_NEXT, e)) {
            if (FrameGetUserData(e) == entry) {
                FrameNotify(e, UI_MENUENTRY_NOTIFY_CHOSEN, 0, 0);
                return;
            }
        }
        // Reached only when the list is closed or lacks the entry. The failure is recorded but the
        // test runs on, so later expectations may fail as a consequence.
        ADD_FAILURE() << "no entry " << entry;
    }
};

TEST_F(TemplatesMenu, EntriesFollowTypeAgentAndOpenDialogs) {
    const struct {
        const char* what;
        uint32_t type, agent;
        std::vector<uint32_t> open;
        uint32_t map;
        std::vector<Shown> entries;
    } cases[] = {
        {"skills of a hero",
         SKILL,
         HERO_AGENT,
         {},
         MISSION_MAP_OUTPOST,
         {{LOAD, true}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
        {"no agent", SKILL, 0, {}, MISSION_MAP_OUTPOST, {{MANAGE, true}, {CODE, true}}},
        {"no type", TEMPLATES_TYPE_NONE, HERO_AGENT, {}, MISSION_MAP_OUTPOST, {{MANAGE, true}}},
        {"the skill dialogs open",
         SKILL,
         HERO_AGENT,
         {3, 6, 4},
         MISSION_MAP_OUTPOST,
         {{LOAD, false}, {SAVE, false}, {MANAGE, false}, {CODE, true}}},
        {"the equipment dialogs open to a skill menu",
         SKILL,
         HERO_AGENT,
         {2, 5},
         MISSION_MAP_OUTPOST,
         {{LOAD, true}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
        {"the equipment code dialog closes both code entries",
         SKILL,
         HERO_AGENT,
         {0},
         MISSION_MAP_OUTPOST,
         {{LOAD, true}, {SAVE, true}, {MANAGE, true}, {CODE, false}}},
        {"the skill code dialog does not",
         EQUIP,
         HERO_AGENT,
         {1, 2},
         MISSION_MAP_OUTPOST,
         {{LOAD, false}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
        {"a game map forbids loading",
         EQUIP,
         HERO_AGENT,
         {},
         MISSION_MAP_GAME,
         {{LOAD, false}, {SAVE, true}, {MANAGE, true}, {CODE, true}}},
    };
    // Dialogs and map are set before the list opens, because opening fills it. The menu is
    // destroyed at the end of each round so that the next one can take child code 7 under the same
    // parent.
    for (const auto& c : cases) {
        OpenDialogs() = c.open;
        MissionCliGetContext()->map = c.map;
        const uint32_t menu = Make(c.type, c.agent);
        Open(menu);
        EXPECT_EQ(Entries(menu), c.entries) << c.what;
        FrameDestroy(menu);
    }
    EXPECT_TRUE(AccountCliTemplateIsReady(EQUIP)) << "filling loads the type's store";
}

// One list is open at a time; a refill makes its entries anew.
TEST_F(TemplatesMenu, RequestsOfItsTypeRefillTheOpenList) {
    const uint32_t menu = Make(SKILL, ME_AGENT);
    Open(menu);
    // The first entry's frame id serves as the mark of a refill: new entries bring a new id, while
    // an untouched list keeps the old one.
    auto first = [&] { return FrameGetRelation(List(menu), FRAME_REL_FIRST_CHILD, 0); };
    const struct {
        const char* what;
        uint32_t id;
        std::vector<uint32_t> words;
        bool refills;
    } cases[] = {
        {"save of skills", TEMPLATES_REQUEST_SAVE, {SKILL, ME_AGENT}, true},
        {"save of equipment", TEMPLATES_REQUEST_SAVE, {EQUIP, ME_AGENT}, false},
        {"load of skills", TEMPLATES_REQUEST_LOAD, {SKILL, ME_AGENT}, true},
        {"load of equipment", TEMPLATES_REQUEST_LOAD, {EQUIP, ME_AGENT}, false},
        {"manage", TEMPLATES_REQUEST_MANAGE, {EQUIP}, true},
        {"code of skills", TEMPLATES_REQUEST_CODE, {0, SKILL}, true},
        {"code of equipment", TEMPLATES_REQUEST_CODE, {0, EQUIP}, false},
    };
    for (const auto& c : cases) {
        const uint32_t before = first();
        std::vector<uint32_t> words = c.words;
        // The handlers read whole request structures, and these have more members than the words
        // listed, such as the third one of TemplatesSaveRequest. Padding to 64 words leaves zeros
        // there instead of memory past the vector.
        words.resize(64);
        FrameBroadcastMsg(c.id, words.data(), nullptr);
        EXPECT_EQ(first() != before, c.refills) << c.what;
    }
    const struct {
        uint32_t dialog;
        bool refills;
    } closes[] = {{4, true},  {1, true},  {3, true},  {6, true},
                  {0, false}, {2, false}, {5, false}, {9, false}};
    // The list belongs to a skill menu, so closing dialogs 4, 1, 3 and 6 must renew it, while 0,
    // 2, 5 and the unused 9 must leave its frames alone.
    for (const auto& c : closes) {
        const uint32_t before = first();
        FrameBroadcastMsg(TEMPLATES_REQUEST_CLOSE,
                          reinterpret_cast<const void*>(uintptr_t(c.dialog)), nullptr);
        EXPECT_EQ(first() != before, c.refills) << "closing dialog " << c.dialog;
    }
    // A refill asks again: the save dialog now open turns its entry off.
    OpenDialogs() = {6};
    const TemplatesSaveRequest save = {SKILL, ME_AGENT, {}};
    FrameBroadcastMsg(TEMPLATES_REQUEST_SAVE, &save, nullptr);
    // Index 1 is the save entry, as a menu with an agent lists load, save, manage and code in that
    // order.
    EXPECT_EQ(Entries(menu)[1], (Shown{SAVE, false}));
    // A new type or target refills as well.
    const uint32_t before = first();
    FrameSendMsg(menu, TEMPLATES_MENU_MSG_TARGET, reinterpret_cast<const void*>(uintptr_t(0)),
                 nullptr);
    EXPECT_NE(first(), before);
    // Without an agent there is nothing to load onto or save from, so manage and code remain.
    EXPECT_EQ(Entries(menu).size(), 2u);
}

TEST_F(TemplatesMenu, ChosenEntriesAskTheGameViewForTheirDialogs) {
    const uint32_t menu = Make(EQUIP, HERO_AGENT);
    for (uint32_t entry : {CODE, LOAD, MANAGE, SAVE}) {
        Open(menu);
        Choose(menu, entry);
        Advance(16); // the button holds the list closed until the next update
    }
    const std::vector<Request>& sent = Requests();
    std::vector<Request> requests;
    // The menu's questions about open dialogs land in the same log. They are dropped here so that
    // the indices below follow the order of choosing: code, load, manage, save.
    for (const Request& r : sent) {
        if (r.id != TEMPLATES_REQUEST_QUERY)
            requests.push_back(r);
    }
    // An assertion that ends the test, since the lines below index up to requests[3].
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].id, TEMPLATES_REQUEST_CODE);
    EXPECT_EQ(requests[0].agent, HERO_AGENT);
    EXPECT_EQ(requests[0].type, EQUIP);
    EXPECT_TRUE(requests[0].code.empty()) << "the code dialog takes the agent's build";
    EXPECT_EQ(requests[1].id, TEMPLATES_REQUEST_LOAD);
    EXPECT_EQ(requests[1].agent, HERO_AGENT);
    EXPECT_EQ(requests[2].id, TEMPLATES_REQUEST_MANAGE);
    EXPECT_EQ(requests[2].type, EQUIP);
    EXPECT_EQ(requests[3].id, TEMPLATES_REQUEST_SAVE);
    EXPECT_EQ(requests[3].type, EQUIP);
    EXPECT_EQ(FrameMeasure(menu, {100, 100}).x, TEMPLATES_MENU_ENTRY_SIZE);
}

} // namespace
} // namespace templatesstoragemenu_test
