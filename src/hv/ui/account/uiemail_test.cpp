/*
 * Checks the e-mail rules on their own and then both e-mail dialogs through the frame API. The
 * dialogs get their message and error frames from a service table, which is filled here with
 * functions that record the call and create a plain frame. No server takes part: the tests click,
 * check that the dialog waits, and then deliver the answer themselves with Post. The recorded
 * calls sit in one static object that is cleared before each fixture test.
 */
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uiemail_test {

namespace {

using namespace uictltest;

// What the dialogs asked the service table to show, in the order of the calls.
struct Shown {
    std::vector<std::pair<uint32_t, uint32_t>> kindErrors; // kind, code
    std::vector<uint32_t> texts;                           // child codes
};

Shown& S() {
    // The service functions are plain functions without a context argument, so they reach their
    // record through this static.
    static Shown s_shown;
    return s_shown;
}

uint32_t ShowText(uint32_t parent, uint32_t code, const char16_t*, bool, bool) {
    S().texts.push_back(code);
    // The frame is created under the code asked for, because the dialog later looks its message up
    // by that code and reacts to notifications from it.
    return FrameCreate(parent, 0, code, frtest::LogProc, 0, nullptr);
}

uint32_t ShowKindError(uint32_t parent, uint32_t code, uint32_t kind, uint32_t result) {
    // Returning a real frame matters: a 0 would make the dialog unlock itself as if no error could
    // be shown.
    S().kindErrors.push_back({kind, result});
    return FrameCreate(parent, 0, code, frtest::LogProc, 0, nullptr);
}

// Filled by position, with showText first and showKindError ninth. A member added or moved in
// UiAcctServices shifts these entries.
const UiAcctServices SERVICES = {ShowText, nullptr, nullptr, nullptr,       nullptr,
                                 nullptr,  nullptr, nullptr, ShowKindError, nullptr,
                                 nullptr,  nullptr, nullptr, nullptr};

class UiEmailTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // Clears what an earlier test recorded, since the static outlives the fixture.
        S() = Shown();
        UiAcctSetServices(&SERVICES);
        m_parent = MakeParent();
    }
    // What typing into an edit does: its text, then its change notification.
    static void Type(uint32_t dialog, uint32_t code, const char16_t* text) {
        CtlEditSetText(FrameGetChild(dialog, code), text);
        FrameNotify(FrameGetChild(dialog, code), CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    void TearDown() override {
        UiAcctSetServices(nullptr);
        UiControlTest::TearDown();
    }
    static void Post(uint32_t dialog, uint32_t code, const std::vector<uint8_t>& data) {
        // Sent directly rather than queued, so the effect can be checked on the next line. The
        // message borrows the vector's bytes for the length of the call.
        FramePostedMsg msg = {code, 0, uint32_t(data.size()), data.data()};
        IFrameSend(dialog, FRAME_MSG_POSTED, &msg, nullptr);
    }
    static std::vector<uint8_t> Result(uint32_t result, size_t bytes = 4) {
        // The bytes after the result are zero, and bytes must be at least 4. The change answers
        // use 260, the size of a full record, while the validation answers need only the result.
        std::vector<uint8_t> data(bytes);
        StoreU32(data.data(), result);
        return data;
    }

    uint32_t m_parent = 0;
};

TEST(UiChangeEmailRules, RefusalsComeInOrderAndCompareExactly) {
    struct Case {
        const char16_t* email;
        const char16_t* repeated;
        const char16_t* current;
        uint32_t refusal;
    };
    // The order shows where two rules apply at once: in the third case the address is both
    // unchanged and repeated differently, and unchanged wins. The empty strings all match, yet are
    // refused as invalid first.
    const Case cases[] = {
        {u"not an address", u"not an address", u"a@example.com", UI_EMAIL_TEXT_INVALID},
        {u"", u"", u"", UI_EMAIL_TEXT_INVALID},
        {u"a@example.com", u"b@example.com", u"a@example.com", UI_EMAIL_TEXT_UNCHANGED},
        {u"b@example.com", u"c@example.com", u"a@example.com", UI_EMAIL_TEXT_DIFFERS},
        {u"b@example.com", u"B@example.com", u"a@example.com", UI_EMAIL_TEXT_DIFFERS},
        {u"a@example.com", u"a@example.com", u"A@example.com", 0}, // exact: a new address
        {u"b@example.com", u"b@example.com", u"", 0},
    };
    for (const Case& c : cases) {
        char16_t tested[65] = {};
        // The iterator pair narrows each UTF-16 character to one char for the failure message,
        // which is enough for these plain ASCII addresses.
        EXPECT_EQ(UiChangeEmailCheck(c.email, c.repeated, c.current, tested), c.refusal)
            << std::string(c.email, c.email + std::char_traits<char16_t>::length(c.email));
    }
}

TEST_F(UiEmailTest, ChangeOfEmailSubmitsWhenFilledAndAnswersTheResult) {
    uint32_t dialog = FrameCreate(m_parent, 0, 13, UiChangeEmailDlgProc, 0, nullptr);
    Step();
    uint32_t submit = FrameGetChild(dialog, 7);
    EXPECT_FALSE(FrameIsEnabled(submit));
    Type(dialog, 1, u"new@example.com");
    Type(dialog, 2, u"other@example.com");
    EXPECT_FALSE(FrameIsEnabled(submit)) << "the password is still empty";
    Type(dialog, 3, u"secret-password");
    EXPECT_TRUE(FrameIsEnabled(submit));
    CtlBtnClick(submit);
    EXPECT_EQ(S().texts, (std::vector<uint32_t>{10})) << "differing repetitions: message 316";
    EXPECT_FALSE(FrameGetChild(dialog, 9)) << "nothing sent";
    // Notification 6 from the message stands for closing it. The password has to be typed again
    // below before the button can submit.
    FrameNotify(FrameGetChild(dialog, 10), 6, 0, 0);
    EXPECT_EQ(CtlEditGetTextLength(FrameGetChild(dialog, 3)), 0u)
        << "closing it clears the password";

    Type(dialog, 2, u"new@example.com");
    Type(dialog, 3, u"secret-password");
    CtlBtnClick(submit);
    EXPECT_TRUE(FrameGetChild(dialog, 9)) << "the request runs behind a network wait";
    EXPECT_FALSE(FrameIsEnabled(dialog));

    // The cancelled answer leaves the edits alone, so the next click submits without new typing.
    Post(dialog, NETCLI_EVENT_CHANGE_EMAIL, Result(1, 260));
    EXPECT_FALSE(FrameGetChild(dialog, 9));
    EXPECT_TRUE(FrameIsEnabled(dialog)) << "cancelled: enabled again";

    CtlBtnClick(submit);
    Post(dialog, NETCLI_EVENT_CHANGE_EMAIL, Result(31, 260));
    // 16 is the change request's event kind and 31 the result just posted, passed on unchanged.
    EXPECT_EQ(S().kindErrors, (std::vector<std::pair<uint32_t, uint32_t>>{{16, 31}}));

    // The error frame is destroyed directly instead of being closed with 6, so the password keeps
    // its text and the next click can submit.
    FrameDestroy(FrameGetChild(dialog, 10));
    CtlBtnClick(submit);
    m_notes.clear();
    // A result of 0 counts as a change only with the complete 260-byte record behind it.
    Post(dialog, NETCLI_EVENT_CHANGE_EMAIL, Result(0, 260));
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].id, UI_CHANGEEMAIL_NOTIFY_CHANGED);
    EXPECT_NE(m_notes[0].param1, 0u) << "the record travels with it";
    m_notes.clear();
    CtlBtnClick(FrameGetChild(dialog, 8));
    EXPECT_EQ(NotesOf(dialog), (std::vector<uint32_t>{UI_CHANGEEMAIL_NOTIFY_CANCEL}));
}

TEST_F(UiEmailTest, ValidationErrorLinksResendAndGoOn) {
    std::vector<uint8_t> reply(UI_LOGIN_REPLY_BYTES);
    // The zero-filled reply yields an empty address, as the dialog stops copying at the first
    // zero. The 3 has to be one of the two statuses the dialog asserts on.
    UiLoginSuccess login = {reply.data(), 3};
    uint32_t dialog = FrameCreate(m_parent, 0, 14, UiValidationErrorDlgProc,
                                  reinterpret_cast<uintptr_t>(&login), nullptr);
    Step();
    // Link 2 is left out, since it starts a request in the dialog instead of notifying the parent.
    // It is tested further down.
    const std::pair<uint32_t, uint32_t> links[] = {{1, UI_VALIDATION_NOTIFY_CHANGE},
                                                   {3, UI_VALIDATION_NOTIFY_GO_ON}};
    for (auto [child, note] : links) {
        FrameNotify(FrameGetChild(dialog, child), CTL_TEXTML_NOTIFY_LINK, 1, 0);
        EXPECT_EQ(NotesOf(dialog), (std::vector<uint32_t>{note})) << child;
    }
    CtlBtnClick(FrameGetChild(dialog, 4));
    EXPECT_EQ(NotesOf(dialog), (std::vector<uint32_t>{UI_VALIDATION_NOTIFY_CANCEL}));

    FrameNotify(FrameGetChild(dialog, 2), CTL_TEXTML_NOTIFY_LINK, 1, 0);
    EXPECT_TRUE(FrameGetChild(dialog, 6)) << "resending behind a network wait";
    EXPECT_FALSE(FrameIsEnabled(dialog));
    // The refusal has to reach the error service as kind 17 with result 12, which also creates
    // child 5 for the retry.
    Post(dialog, NETCLI_EVENT_MAIL_VALIDATION, Result(12));
    EXPECT_EQ(S().kindErrors, (std::vector<std::pair<uint32_t, uint32_t>>{{17, 12}}));
    FrameNotify(FrameGetChild(dialog, 5), 7, 0, 0); // the error's retry resends
    EXPECT_TRUE(FrameGetChild(dialog, 6));
    // Answers the second request, the one started by the retry, and expects a single notification
    // for the whole exchange.
    Post(dialog, NETCLI_EVENT_MAIL_VALIDATION, Result(0));
    EXPECT_EQ(NotesOf(dialog), (std::vector<uint32_t>{UI_VALIDATION_NOTIFY_RESENT}));
    EXPECT_FALSE(FrameGetChild(dialog, 6));
}

} // namespace

} // namespace uiemail_test
