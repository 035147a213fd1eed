/*
 * Drives the web link through its messages and compares what a click opens, what it notifies and
 * what its tip and label say. The fixture installs a recorder in place of the real open function
 * and gives the wiki a fixed address, so the expected addresses can be written out. Both settings
 * are process-wide and are undone after each test.
 */
#include "hv/ui/controls/uictlweblink.h"

#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/ui/controls/uictltest.h"

namespace uictlweblink_test {

namespace {

using namespace uictltest;

// Static because the open function is a plain function pointer and has no other way to reach the
// test's list.
std::vector<std::string>& Opened() {
    static std::vector<std::string> s_opened;
    return s_opened;
}

// Stores a copy, as the link's address string is gone once the click has been handled.
void RecordAddress(const char* address) {
    Opened().push_back(address);
}

class UiCtlWebLink : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        Opened().clear();
        UiCtlWebLinkSetOpenFunc(RecordAddress);
        UrlSetAddress(URL_ADDRESS_WIKI_SITE, "http://wiki.halvorn.test");
    }
    // Undoes SetUp in reverse order, so later tests see neither the recorder nor the test address.
    void TearDown() override {
        UrlSetAddress(URL_ADDRESS_WIKI_SITE, nullptr);
        UiCtlWebLinkSetOpenFunc(nullptr);
        UiControlTest::TearDown();
    }
    // The new link has no page yet; clicking it before a link message is fatal.
    uint32_t Make() {
        const uint32_t link = FrameCreate(MakeParent(), 0, 1, UiCtlWebLinkProc, 0, nullptr);
        FrameSetRect(link, {10, 10}, {200, 20});
        return link;
    }
    // The address a click on the link opens.
    std::string Click(uint32_t link) {
        // Cleared first, so an empty answer means that this click opened nothing, not that an
        // older address was left over.
        Opened().clear();
        FrameSendMsg(FrameGetChild(link, UI_CTL_WEB_LINK_CHILD_TEXT), CTL_TEXTBTN_MSG_CLICK,
                     nullptr, nullptr);
        return Opened().empty() ? "" : Opened().back();
    }
};

// Returns MISSIONS when no mission has the type; the caller must check for that before using it as
// an id.
uint32_t MissionOfType(uint32_t type) {
    for (uint32_t m = 0; m < MISSIONS; ++m)
        if (ConstMissionGetClientData(m)->words[CONST_MISSION_WORD_TYPE] == type)
            return m;
    return MISSIONS;
}

// Packs a number into the message argument, the form that CtlArg reads back.
const void* Value(uintptr_t value) {
    return reinterpret_cast<const void*>(value);
}

// The same mission is sent with map kinds 0 and 1 to show that kind 0 wins over the explorable
// type. In the second guild name the a-umlaut is two UTF-8 bytes, C3 and A4, and is escaped as
// both. One link takes the cases in turn, so a leftover from the previous one would show.
TEST_F(UiCtlWebLink, AClickOpensThePageItsLinkNames) {
    const uint32_t explorable = MissionOfType(2);
    ASSERT_LT(explorable, MISSIONS);
    const uint32_t outpost[2] = {explorable, 0};
    const uint32_t explorableMap[2] = {explorable, 1};
    const std::string wiki = "http://wiki.halvorn.test/wiki/";
    const std::string id = std::to_string(explorable);
    struct Case {
        uint32_t msg;
        const void* arg;
        std::string address;
    };
    const Case cases[] = {
        {UI_CTL_WEB_LINK_MSG_QUEST, Value(17), wiki + "Game_link:Quest_17"},
        {UI_CTL_WEB_LINK_MSG_GUILD, u"Iron Wolves", wiki + "Guild:Iron_Wolves"},
        {UI_CTL_WEB_LINK_MSG_GUILD, u"B\u00e4r & Co", wiki + "Guild:B%C3%A4r_%26_Co"},
        {UI_CTL_WEB_LINK_MSG_MISSION, outpost, wiki + "Game_link:Outpost_" + id},
        {UI_CTL_WEB_LINK_MSG_MISSION, explorableMap, wiki + "Game_link:Explorable_" + id},
        {UI_CTL_WEB_LINK_MSG_SKILL, Value(312), wiki + "Game_link:Skill_312"},
        {UI_CTL_WEB_LINK_MSG_PROFESSION, Value(4), wiki + "Game_link:Skills_for_profession_4"},
    };
    const uint32_t link = Make();
    for (const Case& c : cases) {
        FrameSendMsg(link, c.msg, c.arg, nullptr);
        EXPECT_EQ(Click(link), c.address) << "message " << c.msg;
    }
    // A page id goes straight to UrlGet without a wiki page name, so the expected address is read
    // from there.
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_URL, Value(48), nullptr);
    char page[URL_ADDRESS_CHARS] = {};
    UrlGet(48, URL_ADDRESS_CHARS, page);
    EXPECT_EQ(Click(link), page) << "a page id opens that page";
}

TEST_F(UiCtlWebLink, ThePageBecomesAvailableOnceWithItsAddressAsTheTip) {
    const uint32_t link = Make();
    const uint32_t text = FrameGetChild(link, UI_CTL_WEB_LINK_CHILD_TEXT);
    ASSERT_NE(text, 0u) << "the link shows a text button";
    // Starts at 7, so a message that writes nothing fails the check for 0.
    uint32_t available = 7;
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_IS_AVAILABLE, nullptr, &available);
    EXPECT_EQ(available, 0u);
    EXPECT_FALSE(FrameHasTooltip(text));
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SKILL, Value(5), nullptr);
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_QUEST, Value(6), nullptr);
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_IS_AVAILABLE, nullptr, &available);
    EXPECT_EQ(available, 1u);
    // Two links were sent but only one notification is expected, because the page was already
    // available for the second.
    EXPECT_EQ(NotesOf(link), (std::vector<uint32_t>{UI_CTL_WEB_LINK_NOTIFY_AVAILABLE}));
    EXPECT_TRUE(FrameHasTooltip(text));
    EXPECT_EQ(UiCtlWebLinkGetState(link)->value[0], 6u) << "a new link replaces the one before";
}

// The cases cover a wiki address cut to its host, a scheme in capitals that is still dropped while
// the path stays, and an https address left whole.
TEST_F(UiCtlWebLink, TheTipDropsThePlainSchemeAndAWikiPath) {
    const struct {
        const char* address;
        std::u16string tip;
    } cases[] = {
        {"http://wiki.halvorn.test/wiki/Guild:A", u"wiki.halvorn.test"},
        {"HTTP://news.halvorn.test/en/a", u"news.halvorn.test/en/a"},
        {"https://store.halvorn.test/a", u"https://store.halvorn.test/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UiCtlWebLinkTipText(c.address), c.tip) << c.address;
}

TEST_F(UiCtlWebLink, TheLabelIsAnsweredDecoded) {
    const uint32_t link = Make();
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_SET_LABEL, TextEncode(13), nullptr);
    // The label is not decoded at once: a step and the test's decode answers have to come first.
    // Those answers put brackets around the coded text, which is how the decoded form is told
    // apart.
    Step();
    frtest::AnswerDecodes();
    std::u16string label;
    FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_GET_LABEL, nullptr, &label);
    EXPECT_EQ(label, u"[" + std::u16string(TextEncode(13)) + u"]");
    // Setting a label brings only the text notification; it does not make a page available.
    EXPECT_EQ(NotesOf(link), (std::vector<uint32_t>{UI_CTL_WEB_LINK_NOTIFY_TEXT}));
}

// Each death runs in a process of its own, so the link here stays without a page throughout. 0 and
// 11 are the nearest values outside the URL and profession ranges. The expected texts are
// patterns, hence the escaped brackets.
TEST_F(UiCtlWebLink, OutOfRangeLinksAndAClickWithoutAPageAreFatal) {
    const uint32_t link = Make();
    EXPECT_DEATH(Click(link), "m_pageIsAvailable");
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_URL, Value(0), nullptr),
                 "urlId != URL_ID_NONE");
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_GUILD, u"", nullptr), "guildName\\[0\\]");
    EXPECT_DEATH(FrameSendMsg(link, UI_CTL_WEB_LINK_MSG_PROFESSION, Value(11), nullptr),
                 "professionId < CHAR_PROFESSIONS");
}

} // namespace

} // namespace uictlweblink_test
