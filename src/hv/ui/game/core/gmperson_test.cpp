/*
 * Checks how person notices merge, expire and reject empty names, and separately that an
 * announcement window shows its text. The notice tests report through the public functions, move
 * time with PersonUpdate and compare the list as plain strings. The announcement test has its own
 * fixture and uses no notices.
 */
#include "hv/ui/game/core/gmperson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/ui/game/notice/gmannouncement.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmperson_test {

namespace {

// A context of its own for each test.
class PersonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // PersonCreate asserts when a context already exists, so one is made only if needed and
        // then emptied.
        if (!PersonExists())
            PersonCreate();
        PersonClear();
    }
    void TearDown() override { PersonDestroy(); }
    // Writes each notice as kind:character:friend:member, with an empty field where no such report
    // came.
    static std::vector<std::string> Notices() {
        std::vector<std::string> out;
        for (const PersonNotice& n : PersonGetNotices()) {
            // Narrows every UTF-16 unit to a char, which keeps the text intact only for ASCII
            // names.
            auto ascii = [](const std::u16string& t) { return std::string(t.begin(), t.end()); };
            out.push_back(std::to_string(n.type) + ":" + ascii(n.characterName) + ":" +
                          ascii(n.friendName) + ":" + ascii(n.guildMemberName));
        }
        return out;
    }
};

TEST_F(PersonTest, ReportsAboutOnePersonAndKindMeetInOneNotice) {
    PersonNoticeFriendOnline(u"Ann", u"Dhuum Lord");
    // The one-name form passes the name as member and character, so it lands in the notice Ann's
    // report made.
    PersonNoticeGuildMemberOnline(u"Dhuum Lord");
    PersonNoticeFriendOffline(u"Ann", u"Dhuum Lord");            // another kind: another notice
    PersonNoticeGuildMemberOnline(u"dhuum LORD", u"dhuum LORD"); // ASCII case folds
    EXPECT_EQ(Notices(),
              (std::vector<std::string>{"0:Dhuum Lord:Ann:dhuum LORD", "1:Dhuum Lord:Ann:"}));
    // Only ASCII letters fold: an accented capital is another name.
    EXPECT_TRUE(PersonNameEquals(u"ABC", u"abc"));
    EXPECT_FALSE(PersonNameEquals(u"\u00c9ric", u"\u00e9ric"));
    EXPECT_FALSE(PersonNameEquals(u"Ann", u"Anna"));
}

TEST_F(PersonTest, NoticesLastTwoSecondsFromTheirCreation) {
    PersonNoticeFriendOnline(u"Ann", u"Kormir");
    PersonUpdate(1.5f);
    PersonNoticeFriendOnline(u"Ann B", u"Kormir"); // reported again: the countdown stays
    PersonNoticeFriendOnline(u"Bo", u"Togo");
    // Kormir had 0.5 seconds left and drops to about 0.01, while Togo, added later, drops from 2
    // to 1.51.
    PersonUpdate(0.49f);
    EXPECT_EQ(Notices().size(), 2u);
    PersonUpdate(0.01f);
    EXPECT_EQ(Notices(), std::vector<std::string>{"0:Togo:Bo:"}) << "Kormir's two seconds ran out";
    PersonNoticeFriendOffline(u"Cy", u"Zho");
    // Togo has about 1.5 seconds left and Zho 2, so both fall due in the same call.
    PersonUpdate(60);
    EXPECT_TRUE(Notices().empty()) << "a large step removes every notice in one pass";
}

TEST_F(PersonTest, AReportWithoutACharacterNameMakesNoNotice) {
    PersonNoticeFriendOnline(u"Ann", u"");
    // Here the empty name serves as the character name too, so the guild path drops it as well.
    PersonNoticeGuildMemberOffline(u"");
    EXPECT_TRUE(Notices().empty());
}

class AnnouncementTest : public gmtestkit::GmViewTest {};

TEST_F(AnnouncementTest, ShowsItsTextInAScrollView) {
    const uint32_t parent = MakeParent();
    const char16_t* text = u"\x0108\x0101"; // a coded string
    // The text pointer itself travels as the creation parameter.
    const uint32_t window = FrameCreate(parent, 0x20, 25, AnnouncementProc,
                                        reinterpret_cast<uintptr_t>(text), u"Announcement");
    ASSERT_TRUE(FrameIsValid(window));
    const uint32_t view = FrameGetChild(window, GM_ANNOUNCEMENT_VIEW);
    ASSERT_NE(view, 0u);
    std::u16string coded;
    CtlTextMlGetCodedText(CtlViewGetPage(view), &coded);
    // The page must hold the coded form unchanged, not a decoded one.
    EXPECT_EQ(coded, text);
}

} // namespace

} // namespace gmperson_test
