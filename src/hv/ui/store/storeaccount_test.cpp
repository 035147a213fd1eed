/*
 * Tests the rules for store account input in two ways: as plain functions on strings and dates,
 * then through the pages that apply them. A page test creates its page under m_game, fills the
 * fields with Type, and reads the outcome from the notifications gathered in m_notes and from the
 * buffers the page fills when sent a write message. LastComplete picks the page's latest verdict
 * out of m_notes, so a test can change one field and see whether the page still counts as
 * complete.
 */
#include "hv/ui/store/storeaccount.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "hv/ui/store/storecheckout.h"
#include "hv/ui/store/storerequest.h"
#include "hv/ui/store/storewindowtest.h"

namespace {

using storetest::StoreWindowTest;

// The near misses break one rule apiece: 1abcd has five characters but starts with a digit, abcd
// starts with a letter but has four.
TEST(StoreAccount, LoginNamesStartWithALetterAndHaveFive) {
    struct Case {
        const char16_t* name;
        bool valid;
    } cases[] = {
        {u"abcde", true}, {u"Zed99", true}, {u"1abcd", false}, {u"abcd", false}, {u"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(StoreLoginNameValid(c.name), c.valid);
}

// The repetition must be typed exactly: letter case counts.
TEST(StoreAccount, PasswordsFollowTheRulesAndMustBeTypedTwice) {
    // The rejected rows fail for different reasons: a repetition in other letter case, a
    // repetition with another last digit, seven characters instead of eight, a digit in first
    // place, and letters alone. The last row has no digit and still passes, so a sign such as #
    // can stand in for one.
    struct Case {
        const char16_t* password;
        const char16_t* repeated;
        bool valid;
    } cases[] = {
        {u"abcdefg1", u"abcdefg1", true},  {u"abcdefg1", u"ABCDEFG1", false},
        {u"abcdefg1", u"abcdefg2", false}, {u"abcdef1", u"abcdef1", false},
        {u"1abcdefg", u"1abcdefg", false}, {u"abcdefgh", u"abcdefgh", false},
        {u"a#bcdefg", u"a#bcdefg", true},
    };
    // The failure text copies eight units from the password. The shortest one, abcdef1, has seven
    // characters and its terminator, so the copy stays inside the literal.
    for (const Case& c : cases)
        EXPECT_EQ(StorePasswordValid(c.password, c.repeated), c.valid)
            << std::string(c.password, c.password + 8);
}

// Spaces, brackets, +, -, /, x, X and the backslash survive the cleaning but do not count as
// digits: the first row keeps 21 characters and counts 1 + 3 + 3 + 2 + 2 + 1 = 12 digits.
TEST(StoreAccount, PhoneNumbersKeepOnlyWhatAPhoneNumberHolds) {
    struct Case {
        const char16_t* typed;
        const char16_t* kept;
        bool changed;
        unsigned digits;
    } cases[] = {
        {u"+1 (555) 123-45/67 x9", u"+1 (555) 123-45/67 x9", false, 12},
        {u"555a123b4567", u"5551234567", true, 10},
        {u"X\\12", u"X\\12", false, 2},
        {u"#12.3", u"123", true, 3},
    };
    for (const Case& c : cases) {
        // The copy below leaves out the terminator, so the zeroed buffer has to supply it.
        char16_t phone[32] = {};
        std::char_traits<char16_t>::copy(phone, c.typed,
                                         std::char_traits<char16_t>::length(c.typed));
        // Cleaning works in place and returns whether it removed anything; the two checks after it
        // read the cleaned buffer.
        EXPECT_EQ(StorePhoneClean(phone), c.changed);
        EXPECT_EQ(std::u16string(phone), c.kept);
        EXPECT_EQ(StorePhoneDigits(phone), c.digits);
    }
}

TEST(StoreAccount, ThirteenYearsAgoTodayIsOldEnoughTomorrowIsNot) {
    uint32_t y = 0, m = 0, d = 0;
    StoreGetDate(&y, &m, &d);
    EXPECT_TRUE(StoreOldEnough(y - 13, m, d));
    // The last day of that year is at least thirteen years back whatever today is, even on 1
    // January.
    EXPECT_TRUE(StoreOldEnough(y - 14, 12, 31));
    // From the 28th on, the first of the next month serves as tomorrow, which avoids month lengths
    // and leap years. On 31 December the month wraps to 1 and the year becomes y - 12, the January
    // right after the December thirteen years ago.
    const uint32_t tomorrowMonth = d < 28 ? m : (m < 12 ? m + 1 : 1);
    const uint32_t tomorrowDay = d < 28 ? d + 1 : 1;
    const uint32_t tomorrowYear = d < 28 || m < 12 ? y - 13 : y - 12;
    EXPECT_FALSE(StoreOldEnough(tomorrowYear, tomorrowMonth, tomorrowDay));
    EXPECT_FALSE(StoreOldEnough(y - 12, 1, 1));
}

class StoreAccountPages : public StoreWindowTest {
protected:
    // Searches from the newest notification back, so earlier verdicts of the same page do not
    // count. A page that has not reported gives -1, which differs from a reported 0.
    int LastComplete(uint32_t page) const {
        for (auto it = m_notes.rbegin(); it != m_notes.rend(); ++it) {
            if (it->child == page && it->id == STORE_ACCOUNT_NOTIFY_COMPLETE)
                return int(it->param1);
        }
        return -1;
    }
};

// A click must find each field: every page lays its shown children (the panel art behind them
// aside) out apart, inside the page.
TEST_F(StoreAccountPages, EachPageLaysItsFieldsOutApartInsideIt) {
    const struct {
        uint32_t code;
        FrameProc proc;
    } pages[] = {{11, StoreLinkProc}, {9, StoreCreateNewProc}, {8, StoreCreateLoginProc}};
    const FramePoint pageSize = {500, 420};
    for (const auto& p : pages) {
        const uint32_t page = FrameCreate(m_game, 0, p.code, p.proc, 0, nullptr);
        FrameSetRect(page, {100, 100}, pageSize);
        Step(0);
        struct Placed {
            uint32_t code;
            FramePoint pos, size;
        };
        std::vector<Placed> placed;
        // Codes without a child and hidden children are passed over, so the test needs no list of
        // the fields of each page.
        for (uint32_t code = 1; code < 32; ++code) {
            const uint32_t child = FrameGetChild(page, code);
            if (!child || !FrameIsShown(child))
                continue;
            Placed f = {code, {}, {}};
            FrameGetRect(child, &f.pos, &f.size, nullptr, nullptr);
            EXPECT_GE(f.pos.x, 0) << p.code << "/" << code;
            EXPECT_GE(f.pos.y, 0) << p.code << "/" << code;
            EXPECT_LE(f.pos.x + f.size.x, pageSize.x) << p.code << "/" << code;
            EXPECT_LE(f.pos.y + f.size.y, pageSize.y) << p.code << "/" << code;
            placed.push_back(f);
        }
        // Without this, a page that shows nothing would pass, since the overlap loops would have
        // no pairs to compare.
        EXPECT_GE(placed.size(), 5u) << p.code;
        for (size_t i = 0; i < placed.size(); ++i) {
            for (size_t j = i + 1; j < placed.size(); ++j) {
                const Placed &a = placed[i], &b = placed[j];
                // The comparisons are strict, so fields that merely touch are apart: one ending at
                // y 20 and one starting at y 20 do not overlap.
                const bool overlap = a.pos.x < b.pos.x + b.size.x && b.pos.x < a.pos.x + a.size.x &&
                                     a.pos.y < b.pos.y + b.size.y && b.pos.y < a.pos.y + a.size.y;
                EXPECT_FALSE(overlap)
                    << "page " << p.code << ": " << a.code << " covers " << b.code;
            }
        }
        FrameDestroy(page);
    }
}

TEST_F(StoreAccountPages, ChoosingTheExistingAccountReportsTypedFieldsAtOnce) {
    const uint32_t page = FrameCreate(m_game, 0, 11, StoreLinkProc, 0, nullptr);
    Type(FrameGetChild(page, STORE_LINK_NAME), u"player");
    Type(FrameGetChild(page, STORE_LINK_PASSWORD), u"secret12");
    // Typing has already caused notifications; clearing them makes m_notes[0] the first answer to
    // the choice itself.
    m_notes.clear();
    FrameNotify(FrameGetChild(page, STORE_LINK_EXISTING), 7, 0, 0);
    // This has to be an ASSERT, because the next lines index m_notes and must not run on an empty
    // list.
    ASSERT_GE(m_notes.size(), 2u);
    EXPECT_EQ(m_notes[0].id, STORE_LINK_NOTIFY_CHOSEN);
    EXPECT_EQ(m_notes[0].param1, 1u);
    EXPECT_EQ(LastComplete(page), 1);
    char16_t login[STORE_LOGIN_CHARS] = {};
    FrameSendMsg(page, STORE_LINK_MSG_WRITE_LOGIN, login, nullptr);
    EXPECT_EQ(std::u16string(login), u"player");
    // Name and password share one buffer: the name starts at 0, the password at
    // STORE_LOGIN_PASSWORD_AT, and each ends with its own terminator.
    EXPECT_EQ(std::u16string(login + STORE_LOGIN_PASSWORD_AT), u"secret12");
    FrameSendMsg(page, STORE_LINK_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    EXPECT_EQ(Text(FrameGetChild(page, STORE_LINK_PASSWORD)), u"");
    FrameNotify(FrameGetChild(page, STORE_LINK_NEW), 7, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, STORE_LINK_NAME)));
}

TEST_F(StoreAccountPages, TheLoginPageChecksItsConditionsAndWritesTheRecord) {
    const uint32_t page = FrameCreate(m_game, 0, 8, StoreCreateLoginProc, 0, nullptr);
    EXPECT_EQ(LastComplete(page), 0);
    Type(FrameGetChild(page, STORE_LOGIN_NAME), u"hero5");
    Type(FrameGetChild(page, STORE_LOGIN_PASSWORD), u"abcdefg1");
    Type(FrameGetChild(page, STORE_LOGIN_REPEAT), u"ABCDEFG1");
    Type(FrameGetChild(page, STORE_LOGIN_QUESTION), u"Who?");
    Type(FrameGetChild(page, STORE_LOGIN_ANSWER), u"Me");
    EXPECT_EQ(LastComplete(page), 0) << "a repetition in other letter case passed";
    // The repetition is the one field changed since the last check, so the turn from 0 to 1 comes
    // from the match.
    Type(FrameGetChild(page, STORE_LOGIN_REPEAT), u"abcdefg1");
    EXPECT_EQ(LastComplete(page), 1);
    StoreAccountRecord record = {};
    FrameSendMsg(page, STORE_ACCOUNT_MSG_WRITE, &record, nullptr);
    EXPECT_EQ(std::u16string(record.loginName), u"hero5");
    EXPECT_EQ(std::u16string(record.password), u"abcdefg1");
    EXPECT_EQ(std::u16string(record.question), u"Who?");
    EXPECT_EQ(std::u16string(record.answer), u"Me");
    // The wipe clears the secrets but spares the login name, which is still there afterwards.
    FrameSendMsg(page, STORE_ACCOUNT_MSG_WIPE, nullptr, nullptr);
    for (uint32_t code : {STORE_LOGIN_PASSWORD, STORE_LOGIN_REPEAT, STORE_LOGIN_ANSWER})
        EXPECT_EQ(Text(FrameGetChild(page, code)), u"") << code;
    EXPECT_EQ(Text(FrameGetChild(page, STORE_LOGIN_NAME)), u"hero5");
}

TEST_F(StoreAccountPages, ThePersonalDataPageChecksAndWritesItsFields) {
    const uint32_t page = FrameCreate(m_game, 0, 9, StoreCreateNewProc, 0, nullptr);
    Type(FrameGetChild(page, STORE_NEW_NAME1), u"Ann");
    Type(FrameGetChild(page, STORE_NEW_NAME2), u"Lee");
    Type(FrameGetChild(page, STORE_NEW_ADDRESS1), u"1 Road");
    Type(FrameGetChild(page, STORE_NEW_CITY), u"Town");
    Type(FrameGetChild(page, STORE_NEW_POSTAL), u"12345");
    const uint32_t countries = FrameGetChild(page, STORE_NEW_COUNTRY);
    CtlDropListSetSelection(countries, 5);
    // The test sends the change notification itself, with the same index as the selection, so that
    // the page takes up the new country.
    FrameNotify(countries, CTL_DROPLIST_NOTIFY_CHANGED, 5, 0);
    Type(FrameGetChild(page, STORE_NEW_PHONE), u"0123-456#789");
    // The # is gone from the field itself, not just from the record: the page cleans the text as
    // it is typed.
    EXPECT_EQ(Text(FrameGetChild(page, STORE_NEW_PHONE)), u"0123-456789");
    Type(FrameGetChild(page, STORE_NEW_EMAIL), u"ann@example.com");
    EXPECT_EQ(LastComplete(page), 1);
    StoreAccountRecord record = {};
    FrameSendMsg(page, STORE_ACCOUNT_MSG_WRITE, &record, nullptr);
    // The test sets neither a birth date nor a state, so 1900 and the Ot below are what the page
    // writes when these are left alone.
    EXPECT_EQ(record.birthYear, 1900u);
    EXPECT_EQ(std::u16string(record.name1), u"Ann");
    EXPECT_EQ(std::u16string(record.phone), u"0123-456789");
    EXPECT_EQ(std::u16string(record.stateCode), u"Ot");
    EXPECT_EQ(std::u16string(record.countryCode).size(), 2u);
    // Completeness can be lost again: the page was complete with ten phone digits and must report
    // 0 once five are left.
    Type(FrameGetChild(page, STORE_NEW_PHONE), u"12345");
    EXPECT_EQ(LastComplete(page), 0) << "a phone of five digits passed";
}

} // namespace
