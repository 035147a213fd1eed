// The status page: the message of the day for officers and others, editing, a refused
// publication, and the history in the order the guild client holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/ui/game/guild/guildtest.h"

namespace {

// Drives the status page from both ends: guild client calls play the server, click notifications
// and text set into the edit play the player. The helpers look frames up by code at each call,
// starting from the status page, so a test must call Open before using them. What is shown is
// compared as coded text, before decoding, and what is sent is read back from the test link.
class GuildStatusTest : public guildtest::GuildTest {
protected:
    uint32_t Motd() const { return FrameGetChild(Page(GUILD_PAGE_STATUS), GUILD_STATUS_MOTD); }
    uint32_t Button(uint32_t code) const { return FrameGetChild(Motd(), code); }
    std::u16string Edited() const {
        char16_t text[GUILD_MOTD_CHARS + 1] = {};
        CtlEditGetText(FrameGetChild(Motd(), GUILD_MOTD_EDIT), GUILD_MOTD_CHARS + 1, text);
        return text;
    }
    bool ReadOnly() const { return CtlEditIsReadOnly(FrameGetChild(Motd(), GUILD_MOTD_EDIT)) != 0; }
    std::u16string Author() const { return Coded(FrameGetChild(Motd(), GUILD_MOTD_AUTHOR)); }
    // Raises the button's click notification directly, which takes the panel straight to
    // OnChildNotify, without the click message that Press sends.
    void Click(uint32_t code) const { FrameNotify(Button(code), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    // Builds the line the panel should show, with the name put in as it stands; it therefore suits
    // plain names like those used here.
    static std::u16string AuthorLine(const char16_t* name) {
        return TextEncodeParams(579, TEXT_PARAM_STR1, name, 0);
    }
    // What the edit shows is typed by the player.
    void Type(const char16_t* text) const {
        CtlEditSetText(FrameGetChild(Motd(), GUILD_MOTD_EDIT), text);
    }
    // Walks the list's children from the first through each next sibling, so the result has the
    // order of the rows in the list.
    std::vector<std::u16string> History() const {
        const uint32_t view = FrameGetChild(
            FrameGetChild(Page(GUILD_PAGE_STATUS), GUILD_STATUS_HISTORY), GUILD_HISTORY_LIST);
        const uint32_t list = CtlViewGetPage(view);
        std::vector<std::u16string> rows;
        for (uint32_t row = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); row;
             row = FrameGetRelation(list, FRAME_REL_NEXT, row))
            rows.push_back(Coded(row));
        return rows;
    }
};

TEST_F(GuildStatusTest, AMemberReadsAndAPromotedOneMayEdit) {
    // Rank 3 is one below the officer threshold, so the promotion to 4 further down crosses it
    // with the window open.
    Join(3);
    GuildCliMotdReceived(u"Raid at eight", u"Olga");
    Open();
    EXPECT_EQ(Edited(), u"Raid at eight");
    EXPECT_TRUE(ReadOnly());
    EXPECT_EQ(Author(), AuthorLine(u"Olga"));
    for (uint32_t code : {GUILD_MOTD_BTN_EDIT, GUILD_MOTD_BTN_SUBMIT, GUILD_MOTD_BTN_CANCEL})
        EXPECT_FALSE(FrameIsShown(Button(code))) << "no buttons below rank 4";
    GuildCliSetOwnRank(4);
    EXPECT_TRUE(FrameIsShown(Button(GUILD_MOTD_BTN_EDIT)));
    EXPECT_TRUE(FrameIsEnabled(Button(GUILD_MOTD_BTN_EDIT)));
    EXPECT_FALSE(FrameIsEnabled(Button(GUILD_MOTD_BTN_SUBMIT)));
}

TEST_F(GuildStatusTest, EditingKeepsTheEditAgainstNewMessagesAndDemotionEndsIt) {
    Join(4);
    GuildCliMotdReceived(u"Old", u"Olga");
    Open();
    Click(GUILD_MOTD_BTN_EDIT);
    EXPECT_FALSE(ReadOnly());
    EXPECT_EQ(Author(), std::u16string(TextEncode(578)));
    Type(u"Draft");
    // Reaches the client but not the edit; the cancel below then shows Newer, not the Old that
    // editing began with.
    GuildCliMotdReceived(u"Newer", u"Kai");
    EXPECT_EQ(Edited(), u"Draft") << "someone else's message waits";
    Click(GUILD_MOTD_BTN_CANCEL);
    EXPECT_EQ(Edited(), u"Newer") << "cancel shows the message now current";
    EXPECT_TRUE(ReadOnly());
    Click(GUILD_MOTD_BTN_EDIT);
    Type(u"Draft");
    // No button is clicked here: the rank message alone must cancel the edit and drop the draft.
    GuildCliSetOwnRank(3);
    EXPECT_EQ(Edited(), u"Newer") << "demoted: editing ends at once";
    EXPECT_FALSE(FrameIsShown(Button(GUILD_MOTD_BTN_EDIT)));
    EXPECT_FALSE(FrameIsEnabled(Button(GUILD_MOTD_BTN_CANCEL)));
}

TEST_F(GuildStatusTest, SubmitSendsTheMessageAndNamesThePlayer) {
    Join(4, 45, u"Me");
    Open();
    // Discards the records captured so far.
    Sent();
    Click(GUILD_MOTD_BTN_EDIT);
    Type(u"Hi");
    Click(GUILD_MOTD_BTN_SUBMIT);
    // The first ten bytes, low byte first: the id 188, context 0, the length 2 of "Hi", and H as a
    // two-byte character. The string is built from a list because a plain literal would end at its
    // first zero byte.
    EXPECT_EQ(SentPlain().substr(0, 10), std::string({char(188), 0, 0, 0, 0, 0, 2, 0, 'H', 0}))
        << "188 {context 0, text}";
    EXPECT_EQ(Author(), AuthorLine(u"Me"));
    EXPECT_EQ(Edited(), u"Hi") << "kept until the server's message arrives";
    Click(GUILD_MOTD_BTN_EDIT);
    // The same path with no text: Submit then passes no author, although the player's name is
    // known.
    Type(u"");
    Click(GUILD_MOTD_BTN_SUBMIT);
    EXPECT_EQ(Author(), std::u16string(TextEncode(0))) << "an empty message has no author";
}

// The server refuses a message of the day with a result for context 0; the panel must not keep
// showing a message nobody else sees.
TEST_F(GuildStatusTest, ARefusedMessageIsTakenBack) {
    Join(4);
    GuildCliMotdReceived(u"Old", u"Olga");
    Open();
    Click(GUILD_MOTD_BTN_EDIT);
    Type(u"Mine");
    Click(GUILD_MOTD_BTN_SUBMIT);
    // Empties the list of requested texts, so the search below sees only what the refusal caused.
    TakeDecodes();
    // Context 0 marks a publication, and any code but 0 a refusal; 26 must turn up as the number
    // in the error text.
    GuildCliBroadcast(UI_MSG_GUILD_RESULT, 0, 26);
    EXPECT_EQ(Edited(), u"Old");
    EXPECT_EQ(Author(), AuthorLine(u"Olga"));
    const std::u16string what = TextEncode(580);
    EXPECT_TRUE(Decoded(TakeDecodes(),
                        TextEncodeParams(617, TEXT_PARAM_CODED1, what.c_str(), TEXT_PARAM_STR1 + 1,
                                         u"", TEXT_PARAM_NUM1, 26u, 0)));
    // The first refusal cleared the submitted flag, so an identical result must show nothing.
    GuildCliBroadcast(UI_MSG_GUILD_RESULT, 0, 26);
    EXPECT_FALSE(
        Decoded(TakeDecodes(), TextEncodeParams(617, TEXT_PARAM_CODED1, what.c_str(),
                                                TEXT_PARAM_STR1 + 1, u"", TEXT_PARAM_NUM1, 26u, 0)))
        << "one refusal per publication";
}

TEST_F(GuildStatusTest, HistoryInArrivalOrder) {
    Join(3);
    // Two events come before the window opens and one after, which covers both the loop at
    // creation and the broadcast, and the order across them.
    GuildCliHistoryAdd(0x00010000, TextEncode(11));
    GuildCliHistoryAdd(0x00020000, TextEncode(12));
    Open();
    GuildCliHistoryAdd(0x00030000, TextEncode(13));
    const std::vector<std::u16string> rows = History();
    ASSERT_EQ(rows.size(), 3u);
    const uint32_t list = CtlViewGetPage(FrameGetChild(
        FrameGetChild(Page(GUILD_PAGE_STATUS), GUILD_STATUS_HISTORY), GUILD_HISTORY_LIST));
    for (uint32_t row = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); row;
         row = FrameGetRelation(list, FRAME_REL_NEXT, row)) {
        const FrameRectF insets = FrameGetNonClientInsets(row);
        EXPECT_EQ(insets.x1, 0) << "no air at the left";
        EXPECT_EQ(insets.y1, 4) << "4 units below each row";
        EXPECT_EQ(insets.x2, 0) << "no air at the right";
        EXPECT_EQ(insets.y2, 4) << "4 units above each row";
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // Row 0 must contain text 11, row 1 text 12 and row 2 text 13. The body is searched for
        // inside the row because the date is part of it too.
        const std::u16string body = TextEncode(uint32_t(11 + i));
        EXPECT_NE(rows[i].find(body), std::u16string::npos) << "row " << i;
    }
}

} // namespace
