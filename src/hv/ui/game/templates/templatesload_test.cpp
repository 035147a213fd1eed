// The template load dialog: its load and open buttons by the selection, the refusal tooltip,
// the messages of a load, the target hero dismissed and the target's profession changes.
#include <string>

#include <gtest/gtest.h>

#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/game/testkit/tpltestkit.h"

namespace templatesload_test {
namespace {

using namespace templatestest;
using gmtestkit::Posts;

class TemplatesLoad : public TemplatesTest {
protected:
    void SetUp() override {
        TemplatesTest::SetUp();
        SetBuild(HERO_AGENT, 2, 0, 1u << 3, {}, {});
        m_good = SaveSkill(u"Good", TwoProfessions());
        AccountTemplateDataSkill other = {};
        other.profPrimary = 4;
        m_other = SaveSkill(u"Other", other);
        SaveSkill(u"F\\inside", TwoProfessions());
        AccountCliResetForTest();
        AccountCliTemplateRefresh(ACCOUNT_TEMPLATE_TYPE_SKILL);
        m_good = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Good");
        m_other = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Other");
    }
    uint32_t Make(uint32_t agent) {
        const TemplatesLoadRequest request = {ACCOUNT_TEMPLATE_TYPE_SKILL, agent};
        m_dialog = FrameCreate(m_parent, 0x20, 8, TempltLoadEquip,
                               reinterpret_cast<uintptr_t>(&request), nullptr);
        FrameSetRect(m_dialog, {0, 0}, {400, 500});
        // The list reads the folder again: ids are handed out anew.
        m_good = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Good");
        m_other = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, u"Other");
        return m_dialog;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    void Select(uint32_t id, uint32_t isTemplate) {
        const TemplatesListSelection selection = {id, isTemplate};
        FrameSendMsg(Child(TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_SELECT, &selection, nullptr);
    }
    bool Shown(uint32_t code) const { return FrameIsShown(Child(code)) != 0; }
    bool Enabled(uint32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    std::u16string Tip(uint32_t code) const {
        const FrameTipRecord* tip = FrameLookup(Child(code))->tip;
        if (!tip || !tip->proc || tip->copy.empty())
            return u"";
        return reinterpret_cast<const char16_t*>(tip->copy.data());
    }

    uint32_t m_good = 0, m_other = 0, m_dialog = 0;
};

TEST_F(TemplatesLoad, ButtonsFollowTheSelection) {
    Make(HERO_AGENT);
    EXPECT_TRUE(Shown(TEMPLATES_LOAD_LOAD));
    EXPECT_FALSE(Enabled(TEMPLATES_LOAD_LOAD)) << "nothing selected";
    EXPECT_FALSE(Shown(TEMPLATES_LOAD_OPEN));
    Select(m_good, 1);
    EXPECT_TRUE(Enabled(TEMPLATES_LOAD_LOAD));
    EXPECT_EQ(Tip(TEMPLATES_LOAD_LOAD), u"");
    Select(m_other, 1);
    EXPECT_FALSE(Enabled(TEMPLATES_LOAD_LOAD));
    // Double-clicking it does nothing.
    Outgoing();
    FrameNotify(Child(TEMPLATES_LOAD_LIST), TEMPLATES_LIST_NOTIFY_ACTIVATED, m_other * 2 + 1, 0);
    EXPECT_TRUE(FrameIsValid(m_dialog));
    EXPECT_TRUE(Outgoing().empty());
    const std::u16string four = TextEncode(ConstCharGetProfessionName(4));
    const std::u16string two = TextEncode(ConstCharGetProfessionName(2));
    EXPECT_EQ(Tip(TEMPLATES_LOAD_LOAD), TextEncodeParams(47356, 10, four.c_str(), 11, two.c_str(),
                                                         12, CharCliAgentGetName(HERO_AGENT), 0u));
    // A folder: the open button in the load button's place.
    uint32_t folder = 0;
    ASSERT_TRUE(AccountCliTemplateDirEnum(ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &folder));
    Select(folder, 0);
    EXPECT_FALSE(Shown(TEMPLATES_LOAD_LOAD));
    EXPECT_TRUE(Shown(TEMPLATES_LOAD_OPEN));
    CtlBtnClick(Child(TEMPLATES_LOAD_OPEN));
    EXPECT_TRUE(Shown(TEMPLATES_LOAD_LOAD)) << "the folder was selected: now nothing is";
    Select(0, 0);
    EXPECT_TRUE(Shown(TEMPLATES_LOAD_OPEN)) << "\"..\" opens too";
    CtlBtnClick(Child(TEMPLATES_LOAD_OPEN));
    // In an explorable area the refusal has no sentence: no tooltip.
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    Select(m_good, 1);
    EXPECT_FALSE(Enabled(TEMPLATES_LOAD_LOAD));
    EXPECT_EQ(Tip(TEMPLATES_LOAD_LOAD), u"");
}

TEST_F(TemplatesLoad, LoadingAppliesPostsAndCloses) {
    Make(HERO_AGENT);
    Select(m_good, 1);
    Outgoing();
    CtlBtnClick(Child(TEMPLATES_LOAD_LOAD));
    EXPECT_EQ(OutgoingIds(), (std::vector<uint32_t>{63, 14, 91}));
    EXPECT_FALSE(FrameIsValid(m_dialog));
    ASSERT_EQ(Posts().size(), 1u);
    EXPECT_EQ(Posts()[0].channel, 10u);
    const std::u16string type = TextEncode(54246);
    EXPECT_EQ(Posts()[0].coded, TextEncodeParams(50524, 10, CharCliAgentGetName(HERO_AGENT), 11,
                                                 type.c_str(), 9, u"Good", 0u));
    // A template that does not read: the button is off, a press anyway posts why (a bad code,
    // or a file the store will not read: larger than any code).
    const struct {
        const char* file;
        const char16_t* name;
        std::string text;
        uint32_t posted;
    } cases[] = {{"Bad.txt", u"Bad", "!!", 54096},
                 {"Big.txt", u"Big", std::string(64 * 1024, 'A'), 54097}};
    for (const auto& c : cases) {
        Posts().clear();
        WriteFile(ACCOUNT_TEMPLATE_TYPE_SKILL, c.file, c.text);
        AccountCliResetForTest();
        Make(HERO_AGENT);
        const uint32_t id = IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, c.name);
        ASSERT_NE(id, 0u) << c.posted;
        Select(id, 1);
        EXPECT_FALSE(Enabled(TEMPLATES_LOAD_LOAD)) << c.posted;
        Outgoing();
        FrameNotify(Child(TEMPLATES_LOAD_LOAD), CTL_BTN_NOTIFY_CLICK, 0, 0);
        EXPECT_TRUE(Outgoing().empty()) << c.posted;
        EXPECT_FALSE(FrameIsValid(m_dialog)) << c.posted;
        ASSERT_EQ(Posts().size(), 1u) << c.posted;
        EXPECT_EQ(Posts()[0].coded, TextEncodeParams(c.posted, 10, CharCliAgentGetName(HERO_AGENT),
                                                     11, type.c_str(), 9, c.name, 0u));
    }
}

TEST_F(TemplatesLoad, TheTargetsChangesAreFollowed) {
    Make(HERO_AGENT);
    Select(m_good, 1);
    ASSERT_TRUE(Enabled(TEMPLATES_LOAD_LOAD));
    // The hero's profession changes between two selections: the button follows at once.
    CharCliProfessionSet(HERO_AGENT, 5, 0, 0);
    const uint32_t event[3] = {HERO_AGENT, 5, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_PROFESSION, event, nullptr);
    EXPECT_FALSE(Enabled(TEMPLATES_LOAD_LOAD));
    Outgoing();
    Posts().clear();
    FrameNotify(Child(TEMPLATES_LOAD_LOAD), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_TRUE(Outgoing().empty()) << "a refused template sends nothing";
    EXPECT_TRUE(Posts().empty());
    // Dismissed: the notice names the hero and nothing can be loaded.
    Make(HERO_AGENT);
    CharCliProfessionSet(HERO_AGENT, 2, 0, 0);
    Select(m_good, 1);
    ASSERT_TRUE(Enabled(TEMPLATES_LOAD_LOAD));
    CharCliHero hero = {};
    hero.agent = HERO_AGENT;
    FrameBroadcastMsg(UI_MSG_CHAR_HERO_DEACTIVATE, &hero, nullptr);
    const uint32_t notice = Child(TEMPLATES_LOAD_NOTICE);
    ASSERT_TRUE(notice);
    std::u16string text;
    CtlTextGetCodedText(notice, &text);
    EXPECT_EQ(text, TextEncodeParams(54099, 10, CharCliAgentGetName(HERO_AGENT), 0u));
    EXPECT_FALSE(Enabled(TEMPLATES_LOAD_LOAD));
    // A dialog for no agent stays open with nothing to load.
    Make(0);
    Select(m_good, 1);
    EXPECT_FALSE(Enabled(TEMPLATES_LOAD_LOAD));
}

} // namespace
} // namespace templatesload_test
