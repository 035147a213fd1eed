/*
 * Drives the account creation dialog as a user would: it clicks buttons, types into the e-mail
 * page and reads back which children are shown and enabled. Message windows are replaced by plain
 * frames that record what they were asked to show, and a test closes them by sending their
 * notification itself. Tests that send a request start a login peer first and then wait for the
 * posted answer. Page changes and enabling are checked without any network.
 */
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/account/uiaccttest.h"
#include "hv/ui/controls/uictltest.h"

namespace uiacctcreate_test {

namespace {

using namespace uictltest;

// The arguments of one ShowRecordError call; code is the first word of the record, which is the
// server's result.
struct RecordError {
    uint32_t childCode;
    uint32_t kind;
    uint32_t code;
    uint32_t bytes;
};

struct Shown {
    std::vector<uint32_t> texts; // child codes
    std::vector<RecordError> errors;
};

// The services are plain function pointers and cannot carry a fixture, so what they saw is kept in
// one shared object. SetUp empties it for each test.
Shown& S() {
    static Shown s_shown;
    return s_shown;
}

// Creates a real child under the given code, because the dialog recognises the closing of the
// message by the child that sends it.
uint32_t ShowText(uint32_t parent, uint32_t code, const char16_t* coded, bool, bool) {
    EXPECT_EQ(std::u16string(coded), std::u16string(TextEncode(298)));
    S().texts.push_back(code);
    return FrameCreate(parent, 0, code, frtest::LogProc, 0, nullptr);
}

uint32_t ShowRecordError(uint32_t parent, uint32_t code, uint32_t kind, const uint8_t* record,
                         uint32_t bytes) {
    S().errors.push_back({code, kind, LoadU32(record), bytes});
    return FrameCreate(parent, 0, code, frtest::LogProc, 0, nullptr);
}

UiAcctServices Services() {
    UiAcctServices services = {};
    services.showText = ShowText;
    services.showRecordError = ShowRecordError;
    return services;
}

// Children of the dialog and of its start page.
enum : uint32_t {
    EMAIL = 4,
    CANCEL = 6,
    CREATE = 7,
    START = 8,
    NEXT = 10,
    PREV = 12,
    TITLE = 13,
    NET_WAIT = 15,
    ERROR = 17,
    SUCCESS = 18,
    START_CREATE = 3,
};

class UiAcctCreateTest : public UiControlTest {
protected:
    // UiAcctSetServices gets the address of a member, so TearDown takes the services back while
    // the fixture still exists.
    void SetUp() override {
        UiControlTest::SetUp();
        S() = Shown();
        m_services = Services();
        UiAcctSetServices(&m_services);
        m_parent = MakeParent();
    }
    void TearDown() override {
        m_net.Stop();
        UiAcctSetServices(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t Open() {
        m_dialog = FrameCreate(m_parent, 0, 1, UiAccountCreateProc, 0, nullptr);
        FrameSetRect(m_dialog, {0, 0}, {800, 600});
        Step();
        return m_dialog;
    }
    uint32_t Kid(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    // The change notice is sent by hand after the text is set, so the page runs its checks as it
    // would after typing.
    void Type(uint32_t code, const char16_t* text) {
        const uint32_t edit = FrameGetChild(Kid(EMAIL), code);
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // Fields 4 and 6 take the address and its repetition, 8 and 10 the password and its
    // repetition.
    void FillEmailPage(const char16_t* email, const char16_t* password) {
        Type(4, email);
        Type(6, email);
        Type(8, password);
        Type(10, password);
    }
    // The order counts: Next is disabled until the choice on the start page has been made.
    void ToEmailPage() {
        CtlBtnClick(FrameGetChild(Kid(START), START_CREATE));
        CtlBtnClick(Kid(NEXT));
    }
    // Lists the shown children in the order given here, with "-" after a disabled one: "4 7- 12"
    // is the e-mail page with Create disabled and Back enabled.
    std::string Page() const {
        return uiaccttest::ShownChildren(m_dialog, {CANCEL, START, NEXT, EMAIL, CREATE, PREV});
    }
    // The logout travels over the connection, so this pumps until the peer has received it instead
    // of looking once.
    bool LoggedOut() {
        return netclitest::Pump(
            [&] { return !LoginPeerReceived(m_net.Peer(), LOGIN_CLI_LOGOUT).empty(); });
    }
    std::u16string Title() const { return uiaccttest::CodedText(Kid(TITLE)); }

    UiAcctServices m_services = {};
    uiaccttest::NetFixture m_net;
    uint32_t m_parent = 0;
    uint32_t m_dialog = 0;
};

TEST_F(UiAcctCreateTest, PagesFollowTheChoiceAndTheChecks) {
    Open();
    EXPECT_EQ(Page(), "6 8 10-") << "Next waits for the choice to create an account";
    EXPECT_EQ(Title(), std::u16string(TextEncode(78)));
    CtlBtnClick(FrameGetChild(Kid(START), START_CREATE));
    EXPECT_EQ(Page(), "6 8 10");
    CtlBtnClick(Kid(NEXT));
    EXPECT_EQ(Page(), "4 7- 12") << "the e-mail page offers only Back and Create";
    EXPECT_EQ(Title(), std::u16string(TextEncode(76)));
    FillEmailPage(u"new@example.com", u"Secret77");
    EXPECT_EQ(Page(), "4 7 12") << "Create follows the page's checks";

    CtlBtnClick(Kid(PREV));
    EXPECT_EQ(Page(), "6 8 10");
    EXPECT_TRUE(Kid(EMAIL)) << "the e-mail page is hidden, not destroyed";
    CtlBtnClick(Kid(NEXT));
    EXPECT_EQ(Page(), "4 7 12");
    EXPECT_EQ(UiAcctEditText(FrameGetChild(Kid(EMAIL), 4), 64), u"new@example.com")
        << "the typed fields survive the way back";
    // Only the repetition of the password changes, to differ in its last character, which is
    // enough to take Create back.
    Type(10, u"Secret78");
    EXPECT_EQ(Page(), "4 7- 12") << "a differing repetition disables Create again";
}

TEST_F(UiAcctCreateTest, CreatesTheAccountAndLogsOutOnClose) {
    ASSERT_TRUE(m_net.Start());
    Open();
    ToEmailPage();
    FillEmailPage(u"fresh@example.com", u"Secret77");

    // Cancelled behind the network wait: the request ends with 1 and the page comes back.
    CtlBtnClick(Kid(CREATE));
    ASSERT_TRUE(Kid(NET_WAIT));
    EXPECT_FALSE(FrameIsEnabled(Kid(CREATE))) << "a pending request disables the dialog";
    // 7 from the wait window is its cancel. The dialog reacts only by cancelling the transaction;
    // the window disappears with the answer delivered on the next line.
    FrameNotify(Kid(NET_WAIT), 7, 0, 0);
    ASSERT_TRUE(m_net.Deliver(m_dialog, NETCLI_EVENT_CREATE_ACCOUNT, 1));
    EXPECT_FALSE(Kid(NET_WAIT));
    EXPECT_EQ(Page(), "4 7 12");
    EXPECT_TRUE(S().texts.empty() && S().errors.empty());

    // The cancelled request may have reached the server: the next one takes a new address.
    FillEmailPage(u"second@example.com", u"Secret77");
    CtlBtnClick(Kid(CREATE));
    // The 2 counts answers to this kind of request: the cancelled one was the first.
    ASSERT_TRUE(m_net.Deliver(m_dialog, NETCLI_EVENT_CREATE_ACCOUNT, 2));
    ASSERT_EQ(S().texts, (std::vector<uint32_t>{SUCCESS}));
    EXPECT_TRUE(NotesOf(m_dialog).empty()) << "the dialog stays until the message is closed";
    // Success alone must not log out; that belongs to the closing of the dialog, checked after the
    // message is dismissed.
    EXPECT_TRUE(LoginPeerReceived(m_net.Peer(), LOGIN_CLI_LOGOUT).empty());

    FrameNotify(Kid(SUCCESS), 6, 0, 0);
    EXPECT_EQ(NotesOf(m_dialog), (std::vector<uint32_t>{6}));
    ASSERT_TRUE(LoggedOut()) << "closing logs out of the login server";

    // Logging in with the typed address and password shows that both reached the server unchanged,
    // though the dialog wiped its own copy of the password.
    NetCliLogin(u"second@example.com", u"Secret77", nullptr);
    ASSERT_TRUE(netclitest::PumpUntilSeen(NETCLI_EVENT_LOGIN));
    EXPECT_EQ(netclitest::Seen(NETCLI_EVENT_LOGIN)[0].Word(0), 0u) << "the new account logs in";
}

TEST_F(UiAcctCreateTest, ARefusalShowsTheErrorOfKind13AndEnablesTheDialogAfterIt) {
    LoginPeerConfig config;
    // 22 is an arbitrary refusal for the dialog, which treats every result other than success and
    // cancellation alike. It must come through to the error service as the first word of the
    // record.
    config.createResult = 22;
    config.createReason = u"Blocked";
    ASSERT_TRUE(m_net.Start(config));
    Open();
    ToEmailPage();
    FillEmailPage(u"fresh@example.com", u"Secret77");
    CtlBtnClick(Kid(CREATE));
    ASSERT_TRUE(m_net.Deliver(m_dialog, NETCLI_EVENT_CREATE_ACCOUNT, 1));
    ASSERT_EQ(S().errors.size(), 1u);
    EXPECT_EQ(S().errors[0].childCode, ERROR);
    EXPECT_EQ(S().errors[0].kind, NETCLI_EVENT_CREATE_ACCOUNT);
    EXPECT_EQ(S().errors[0].code, 22u);
    EXPECT_EQ(S().errors[0].bytes, NET_CREATE_ACCOUNT_BYTES);
    // While the error is up, the whole page is visible but disabled.
    EXPECT_EQ(Page(), "4- 7- 12-");
    FrameNotify(Kid(ERROR), 6, 0, 0);
    EXPECT_EQ(Page(), "4 7 12") << "closing the error enables the fields as typed";
    // The wipe in Create touches only the record it sent, so the password typed into the field is
    // still there for another try.
    EXPECT_EQ(UiAcctEditText(FrameGetChild(Kid(EMAIL), 8), 101), u"Secret77");
}

// No request has been made here, yet closing still has to log out.
TEST_F(UiAcctCreateTest, CancelOnTheStartPageClosesAndLogsOut) {
    ASSERT_TRUE(m_net.Start());
    Open();
    CtlBtnClick(Kid(CANCEL));
    EXPECT_EQ(NotesOf(m_dialog), (std::vector<uint32_t>{6}));
    EXPECT_TRUE(LoggedOut());
}

} // namespace

} // namespace uiacctcreate_test
