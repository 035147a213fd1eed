/*
 * Tests the page's rules first through UiEmailPageCheck alone, over a table of inputs, and then
 * through a live page whose edits are filled and whose notifications, marks and record are read
 * back. Child codes and notification ids appear as plain numbers here: 4, 6, 8 and 10 are the
 * edits and 12 to 15 the marks, so a change to the page's codes has to be repeated in this code.
 */
#include "hv/ui/account/uiacctapi.h"

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uiemailpage_test {

namespace {

using namespace uictltest;

TEST(UiEmailPage, ChecksInTheOrderOfTheirMarks) {
    struct Case {
        const char16_t* email;
        const char16_t* again;
        const char16_t* password;
        const char16_t* passwordAgain;
        std::vector<bool> pass;
    };
    // The second row falls one character short of the minimum, the third differs by case and by
    // the last digit, and the fourth shows that equal but invalid entries fail both checks of a
    // pair.
    const Case cases[] = {
        {u"a@example.com", u"a@example.com", u"secret7", u"secret7", {true, true, true, true}},
        {u"a@example.com", u"a@example.com", u"secret", u"secret", {true, true, false, false}},
        {u"a@example.com", u"A@example.com", u"secret7", u"secret8", {true, false, true, false}},
        {u"not an address", u"not an address", u"", u"", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        bool pass[4] = {};
        UiEmailPageCheck(c.email, c.again, c.password, c.passwordAgain, pass);
        EXPECT_EQ(std::vector<bool>(pass, pass + 4), c.pass)
            << std::string(c.email, c.email + std::char_traits<char16_t>::length(c.email));
    }
}

class UiEmailPageTest : public UiControlTest {};

TEST_F(UiEmailPageTest, MarksFollowTheTypingAndTheRecordHoldsTheFields) {
    const uint32_t parent = MakeParent();
    const uint32_t page = FrameCreate(parent, 0, 2, UiAccountEmailPageProc, 0, u"Email");
    FrameSetRect(page, {0, 0}, {500, 500});
    Step();
    // The change notification, 6, is sent by hand after the text is set, which makes the page run
    // its checks.
    auto type = [&](uint32_t code, const char16_t* text) {
        CtlEditSetText(FrameGetChild(page, code), text);
        FrameNotify(FrameGetChild(page, code), 6, 0, 0);
    };
    type(4, u"a@example.com");
    type(6, u"a@example.com");
    type(8, u"secret");
    // Cleared before the last edit so that one verdict is left to compare; the earlier edits sent
    // theirs too.
    m_notes.clear();
    type(10, u"secret");
    EXPECT_EQ(NotesOf(page), (std::vector<uint32_t>{7})) << "a 6-character password fails";
    std::vector<uint32_t> marks;
    for (uint32_t code = 12; code <= 15; ++code)
        marks.push_back(CtlImageListGetIndex(FrameGetChild(page, code)));
    EXPECT_EQ(marks, (std::vector<uint32_t>{1, 1, 3, 3}));
    type(8, u"secret7");
    m_notes.clear();
    type(10, u"secret7");
    EXPECT_EQ(NotesOf(page), (std::vector<uint32_t>{6}));
    UiEmailPageRecord record = {};
    FrameSendMsg(page, UI_EMAILPAGE_MSG_GET, nullptr, &record);
    EXPECT_EQ(std::u16string(record.email), u"a@example.com");
    EXPECT_EQ(std::u16string(record.password), u"secret7");
}

} // namespace

} // namespace uiemailpage_test
