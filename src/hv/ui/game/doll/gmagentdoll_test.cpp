// The agent name plate on the game view's test kit: which name and profession line it shows for
// a player, a character, an item and other agents, the events that refresh each line, the frozen
// state and the layout of the two lines.
#include "hv/ui/game/doll/gmagentdoll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/text/textapi.h"
#include "hv/agentview/avchardata.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmagentnametest {

// The player id, the agent ids and the item id are separate kinds of number. The agent ids all
// differ, so an event that names one agent cannot match a plate that follows another.
constexpr uint32_t PLAYER = 3;
constexpr uint32_t PLAYER_AGENT = 50;
constexpr uint32_t MONSTER = 51;
constexpr uint32_t ITEM_AGENT = 52;
constexpr uint32_t GADGET_AGENT = 53;
constexpr uint32_t NO_VIEW = 54;
constexpr uint32_t ITEM = 70;

// Messages that carry a plain number pass it in the pointer argument itself. The result is only a
// number in pointer form and must never be dereferenced.
const void* Value(uint32_t value) {
    return reinterpret_cast<const void*>(uintptr_t(value));
}

class GmAgentNameTest : public gmtestkit::GmViewTest {
protected:
    // The base fixture comes up first because the item world, the parent frame and the player
    // entry are all built on the running test kit. The last call ties PLAYER to PLAYER_AGENT,
    // which is what lets agent events reach a plate that was given only the player.
    void SetUp() override {
        GmViewTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        m_world->Item(ITEM, 1)->composedName = u"\x108\x107Sword\x1";
        m_parent = MakeParent();
        CharCliPlayerAdd(PLAYER, PLAYER_AGENT, {}, u"Me");
    }
    // Teardown runs in the reverse order: the character records and the item world go while the
    // base fixture still stands.
    void TearDown() override {
        AvCharDataClearAll();
        m_world.reset();
        GmViewTest::TearDown();
    }
    uint32_t MakePlate(uint32_t styles = 0) {
        const uint32_t plate = FrameCreate(m_parent, styles, 1, GmAgentNameProc, 0, nullptr);
        FrameSetRect(plate, {0, 0}, {300, 20});
        return plate;
    }
    static std::u16string Line(uint32_t plate, uint32_t code) {
        const uint32_t line = FrameGetChild(plate, code);
        return line ? gmtestkit::TextMlCoded(line) : u"<none>";
    }
    // Writes the record in place and sends no event, so a plate that is already bound keeps its
    // old text until a message or event makes it read again. With a character view the visible
    // copy is written, otherwise the agent's stored record.
    static void Professions(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t level) {
        IAgentView::CCharView* view = ManagerFindChar(agent); // a view shows its own record
        IAgentView::CCharData* data = view ? &view->m_dataVisible : AvCharGetData(agent);
        data->m_primary = primary;
        data->m_secondary = secondary;
        data->m_level = uint8_t(level);
    }
    static void Agent(uint32_t plate, uint32_t agent) {
        FrameSendMsg(plate, GM_AGENT_NAME_MSG_AGENT, Value(agent), nullptr);
    }
    static void Mark(uint32_t plate) { // both lines set by hand, to see which a refresh rewrites
        FrameSendMsg(plate, GM_AGENT_NAME_MSG_NAME, u"name", nullptr);
        const GmAgentNameProfessions none = {0, 0, 1};
        FrameSendMsg(plate, GM_AGENT_NAME_MSG_PROFESSIONS, &none, nullptr);
    }
    // This is the profession line that Mark leaves: no professions at level 1. The tests give the
    // real record level 5, so an untouched line shows 1 and a refreshed one shows 5.
    static std::u16string Marked() { return TextEncodeParams(705, TEXT_PARAM_NUM1, 1, 0); }

    std::unique_ptr<invtest::World> m_world;
    uint32_t m_parent = 0;
};

TEST_F(GmAgentNameTest, StylesChooseTheLinesOpacityAndMouse) {
    const uint32_t full = MakePlate();
    EXPECT_TRUE(FrameGetChild(full, GM_AGENT_NAME_LINE));
    EXPECT_TRUE(FrameGetChild(full, GM_AGENT_NAME_PROFESSION));
    EXPECT_FLOAT_EQ(FrameGetOpacity(full), 1.0f);
    // NO_NAME removes the child frame itself instead of blanking it, and FAINT halves the opacity
    // of the whole plate from 1.0 to 0.5.
    const uint32_t bare = MakePlate(GM_AGENT_NAME_STYLE_NO_NAME | GM_AGENT_NAME_STYLE_FAINT);
    EXPECT_FALSE(FrameGetChild(bare, GM_AGENT_NAME_LINE));
    EXPECT_TRUE(FrameGetChild(bare, GM_AGENT_NAME_PROFESSION));
    EXPECT_FLOAT_EQ(FrameGetOpacity(bare), 0.5f);
    // Colour and option reach every line there is.
    const uint32_t color = 0xFF123456;
    // The bare plate gets the same message although it has no name line, so the colour handler has
    // to cope with a line that is absent.
    FrameSendMsg(full, GM_AGENT_NAME_MSG_COLOR, &color, nullptr);
    FrameSendMsg(bare, GM_AGENT_NAME_MSG_COLOR, &color, nullptr);
    for (uint32_t line :
         {FrameGetChild(full, GM_AGENT_NAME_LINE), FrameGetChild(full, GM_AGENT_NAME_PROFESSION),
          FrameGetChild(bare, GM_AGENT_NAME_PROFESSION)})
        EXPECT_EQ(gmtestkit::TextMlColor(line), color);
}

TEST_F(GmAgentNameTest, TheNameAndProfessionLinesFollowTheKindOfAgent) {
    // MONSTER gets a character view while NO_VIEW gets none, which makes the two Professions calls
    // below take different branches: the first fills the view's visible copy, the second the
    // stored record.
    ASSERT_TRUE(gmtestkit::MakeCharacterView(MONSTER, 0));
    for (uint32_t agent : {ITEM_AGENT, GADGET_AGENT}) { // agents of the engine, views of their own
        agtest::CreateFields fields;
        fields.agent = agent;
        ASSERT_EQ(agtest::Dispatch(agtest::CreateRecord(fields)), 1);
    }
    AvCreateItemView(ITEM_AGENT, ITEM);
    AvCreateGadgetView(GADGET_AGENT, 9); // a gadget the gadget client does not know: no name
    Professions(MONSTER, 1, 3, 20);
    Professions(NO_VIEW, 1, 0, 7);
    const std::u16string warrior = TextEncode(ConstCharGetProfessionAbbrev(1));
    const std::u16string monk = TextEncode(ConstCharGetProfessionAbbrev(3));
    // The same string 826 serves with and without a level; leaving out the number parameter is the
    // whole difference between both20 and both.
    const std::u16string both20 =
        TextEncodeParams(826, TEXT_PARAM_CODED1, warrior.c_str(), TEXT_PARAM_CODED1 + 1,
                         monk.c_str(), TEXT_PARAM_NUM1, 20, 0);
    const std::u16string both = TextEncodeParams(826, TEXT_PARAM_CODED1, warrior.c_str(),
                                                 TEXT_PARAM_CODED1 + 1, monk.c_str(), 0);
    const std::u16string warrior7 =
        TextEncodeParams(825, TEXT_PARAM_CODED1, warrior.c_str(), TEXT_PARAM_NUM1, 7, 0);
    const char16_t* itemName = ItemCliGetItemName(ITEM, 255, 0);
    // An empty item name would make the item case pass even if the plate showed nothing, so the
    // name has to have text before it is used as an expectation.
    ASSERT_TRUE(itemName && *itemName);
    // Each row pairs an agent with the text expected on both lines. Agents not read as characters
    // end with coded text 1 on the profession line. NO_VIEW appears twice: its stored record is
    // ignored by default, and the CHARACTER style alone makes the plate show its name and level 7.
    struct Case {
        const char* name;
        uint32_t styles, agent;
        std::u16string nameLine, professionLine;
    } cases[] = {
        {"a character view", 0, MONSTER, CharCliAgentGetName(MONSTER), both20},
        {"without its level", GM_AGENT_NAME_STYLE_NO_LEVEL, MONSTER, CharCliAgentGetName(MONSTER),
         both},
        {"an item shows its name", 0, ITEM_AGENT, itemName, TextEncode(1)},
        {"a gadget without a name leaves the line", 0, GADGET_AGENT, u"", TextEncode(1)},
        {"no view", 0, NO_VIEW, u"", TextEncode(1)},
        {"no view read as a character", GM_AGENT_NAME_STYLE_CHARACTER, NO_VIEW,
         CharCliAgentGetName(NO_VIEW), warrior7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh plate for each row keeps text of the previous agent from passing for the result
        // of this one.
        const uint32_t plate = MakePlate(c.styles);
        Agent(plate, c.agent);
        EXPECT_EQ(Line(plate, GM_AGENT_NAME_LINE), c.nameLine);
        EXPECT_EQ(Line(plate, GM_AGENT_NAME_PROFESSION), c.professionLine);
        FrameDestroy(plate);
    }
    AvRemoveCharView(MONSTER);
    AvRemoveGadgetView(GADGET_AGENT);
    AgentClearAll(1);
}

TEST_F(GmAgentNameTest, APlayerIsNamedByThePlayerTableAndReadAsACharacter) {
    Professions(PLAYER_AGENT, 0, 0, 5);
    const uint32_t plate = MakePlate();
    FrameSendMsg(plate, GM_AGENT_NAME_MSG_PLAYER, Value(PLAYER), nullptr);
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_LINE), CharCliPlayerGetName(PLAYER));
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_PROFESSION), TextEncodeParams(705, TEXT_PARAM_NUM1, 5, 0))
        << "no professions at level 5";
    // A new agent clears both lines before its own refresh.
    Agent(plate, NO_VIEW);
    // The level line seen above is gone, so reading as a character came with the player message
    // and does not stick to the plate when a plain agent follows.
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_LINE), u"");
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_PROFESSION), TextEncode(1));
    // The player's agent, events name it now.
    FrameSendMsg(plate, GM_AGENT_NAME_MSG_PLAYER, Value(PLAYER), nullptr);
    Mark(plate);
    // The event says level 6 while the record still holds 5. The line must read 5, which shows
    // that the plate uses the event only as a signal and takes the value from the record.
    const uint32_t level[2] = {PLAYER_AGENT, 6};
    FrameBroadcastMsg(AV_MSG_LEVEL_CHANGED, level, nullptr);
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_PROFESSION), TextEncodeParams(705, TEXT_PARAM_NUM1, 5, 0));
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_LINE), u"name");
}

TEST_F(GmAgentNameTest, EventsOfItsAgentRefreshOneLineEach) {
    const uint32_t plate = MakePlate();
    Professions(NO_VIEW, 1, 0, 7);
    FrameSendMsg(plate, GM_AGENT_NAME_MSG_PLAYER, Value(PLAYER), nullptr);
    const std::u16string name = CharCliPlayerGetName(PLAYER);
    const std::u16string none5 = TextEncodeParams(705, TEXT_PARAM_NUM1, 5, 0);
    // The record changes after the plate took its player, and without an event, so level 5 can
    // reach the line only through the refreshes triggered below.
    Professions(PLAYER_AGENT, 0, 0, 5);
    // The text inside the event must never appear. The renamed row expects the name from the
    // player table instead.
    const CharCliAgentNameEvent renamed = {PLAYER_AGENT, u"ignored"};
    const CharCliAgentNameEvent other = {MONSTER, u"ignored"};
    const uint32_t professions[3] = {PLAYER_AGENT, 0, 0};
    const uint32_t otherLevel[2] = {MONSTER, 3};
    // A professions event rewrites only the profession line, a rename only the name, and a new
    // view both. The last three rows send the same kinds of event for MONSTER and expect both
    // marks to survive.
    struct Case {
        const char* name;
        uint32_t event;
        const void* arg;
        std::u16string nameLine, professionLine;
    } cases[] = {
        {"professions", AV_MSG_PROFESSIONS_CHANGED, professions, u"name", none5},
        {"renamed", UI_MSG_CHAR_AGENT_NAME, &renamed, name, Marked()},
        {"the view made again", AV_MSG_CHAR_VIEW_CREATED, Value(PLAYER_AGENT), name, none5},
        {"another's name", UI_MSG_CHAR_AGENT_NAME, &other, u"name", Marked()},
        {"another's level", AV_MSG_LEVEL_CHANGED, otherLevel, u"name", Marked()},
        {"another's view", AV_MSG_CHAR_VIEW_CREATED, Value(MONSTER), u"name", Marked()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marking again before each event gives every row the same start, so a line that differs
        // from its mark was rewritten by that row's event.
        Mark(plate);
        FrameBroadcastMsg(c.event, c.arg, nullptr);
        EXPECT_EQ(Line(plate, GM_AGENT_NAME_LINE), c.nameLine);
        EXPECT_EQ(Line(plate, GM_AGENT_NAME_PROFESSION), c.professionLine);
    }
}

TEST_F(GmAgentNameTest, AFrozenPlateKeepsItsLinesUntilThawed) {
    Professions(PLAYER_AGENT, 0, 0, 5);
    const uint32_t plate = MakePlate();
    FrameSendMsg(plate, GM_AGENT_NAME_MSG_PLAYER, Value(PLAYER), nullptr);
    Mark(plate);
    // The marks are set before freezing, so they stand for text the plate already showed. Both
    // events that follow name the plate's own agent and would rewrite a line each if it were not
    // frozen.
    FrameSendMsg(plate, GM_AGENT_NAME_MSG_ENABLE, Value(0), nullptr);
    const uint32_t level[2] = {PLAYER_AGENT, 5};
    FrameBroadcastMsg(AV_MSG_LEVEL_CHANGED, level, nullptr);
    const CharCliAgentNameEvent renamed = {PLAYER_AGENT, u"ignored"};
    FrameBroadcastMsg(UI_MSG_CHAR_AGENT_NAME, &renamed, nullptr);
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_LINE), u"name");
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_PROFESSION), Marked());
    // A new player clears the lines even while frozen, and shows nothing until thawed.
    FrameSendMsg(plate, GM_AGENT_NAME_MSG_PLAYER, Value(PLAYER), nullptr);
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_LINE), u"");
    // No agent or player is sent after this message, so thawing itself has to fill both lines from
    // the player remembered while frozen.
    FrameSendMsg(plate, GM_AGENT_NAME_MSG_ENABLE, Value(1), nullptr);
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_LINE), CharCliPlayerGetName(PLAYER));
    EXPECT_EQ(Line(plate, GM_AGENT_NAME_PROFESSION), TextEncodeParams(705, TEXT_PARAM_NUM1, 5, 0));
}

TEST_F(GmAgentNameTest, TheProfessionLineComesFirstThenTheNameAfterAGap) {
    const uint32_t plate = MakePlate();
    FrameSendMsg(plate, GM_AGENT_NAME_MSG_NAME, u"\x108\x107Somebody\x1", nullptr);
    const GmAgentNameProfessions professions = {1, 3, 20};
    FrameSendMsg(plate, GM_AGENT_NAME_MSG_PROFESSIONS, &professions, nullptr);
    // The decoded text has to arrive before time advances, because the layout depends on the
    // measured width of each line.
    frtest::AnswerDecodes();
    Advance(0); // the plate lays out its decoded lines
    const uint32_t name = FrameGetChild(plate, GM_AGENT_NAME_LINE);
    const uint32_t profession = FrameGetChild(plate, GM_AGENT_NAME_PROFESSION);
    const FramePoint nameSize = FrameMeasure(name, {300, 20});
    const FramePoint professionSize = FrameMeasure(profession, {300, 20});
    // With a width of zero the position checks below could hold without any text being laid out,
    // so both lines must have a real width first.
    ASSERT_GT(nameSize.x, 0);
    ASSERT_GT(professionSize.x, 0);
    const FrameRectF plateRect = FrameGetScreenRect(plate);
    const FrameRectF nameRect = FrameGetScreenRect(name);
    const FrameRectF professionRect = FrameGetScreenRect(profession);
    EXPECT_FLOAT_EQ(professionRect.x1, plateRect.x1);
    // The name starts where the profession text ends plus the gap: if the profession measures 40,
    // the name begins at 40 + GM_AGENT_NAME_GAP from the plate's left edge.
    EXPECT_FLOAT_EQ(nameRect.x1, professionRect.x1 + professionSize.x + GM_AGENT_NAME_GAP);
    const FramePoint measured = FrameMeasure(plate, {300, 20});
    EXPECT_FLOAT_EQ(measured.x, nameSize.x + professionSize.x + GM_AGENT_NAME_GAP);
    // The lines stand side by side, so widths add up while the height is that of the taller one.
    EXPECT_FLOAT_EQ(measured.y, std::max(nameSize.y, professionSize.y));
}

} // namespace gmagentnametest
