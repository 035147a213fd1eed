/*
 * Drives the login frame from outside and checks the dialogs it opens, the notifications it sends
 * and the service calls it makes. The fixture installs a table of fake services that record into
 * S(), builds the frame under a test parent, and then feeds it dialog notifications or network
 * events. MakeFrame replaces the frame so that a table row starts from a new one, but it leaves
 * S() alone, so records carry over within a test unless the test clears them.
 */
#include "hv/ui/account/uiacctapi.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/controls/uictltest.h"

namespace uiloginframe_test {

namespace {

using namespace uictltest;

// These repeat the frame's own codes, 10 plus the dialog's place in its enum, because that enum is
// private to the other source file. Reordering it means changing these too, as well as the literal
// 15 used for the account chooser.
constexpr uint32_t CHILD_EULA = 10;
constexpr uint32_t CHILD_LOGIN = 11;
constexpr uint32_t CHILD_MATRIX = 12;
constexpr uint32_t CHILD_VALIDATION = 14;

struct Seen {
    std::vector<std::pair<uint32_t, uint32_t>> errors; // child code, shown code
    std::vector<uint32_t> texts;                       // child codes
    std::vector<size_t> passwordLengths;
    std::u16string account;
    unsigned netDiagRuns = 0;
};

// The services are plain function pointers without a context argument, so their records need one
// shared place. SetUp resets it.
Seen& S() {
    static Seen s_seen;
    return s_seen;
}

// Creates a real child under the requested code, since callers look for one there.
uint32_t ShowText(uint32_t parent, uint32_t code, const char16_t*, bool, bool) {
    S().texts.push_back(code);
    return FrameCreate(parent, 0, code, frtest::LogProc, 0, nullptr);
}

// A nonzero shown code takes precedence over the result in the reply, so result 3039 shown as 247
// is recorded as 247. The child it creates lets a test send the notification that closes the
// error.
uint32_t ShowLoginError(uint32_t parent, uint32_t code, const uint8_t* reply, uint32_t shown) {
    S().errors.push_back({code, shown ? shown : LoadU32(reply)});
    return FrameCreate(parent, 0, code, frtest::LogProc, 0, nullptr);
}

void Login(const char16_t* account, const char16_t* password, const char16_t*) {
    S().account = account;
    S().passwordLengths.push_back(std::char_traits<char16_t>::length(password));
}

// Filled by position, so the order must follow UiAcctServices. The services left null have no fake
// here.
const UiAcctServices SERVICES = {
    ShowText, ShowLoginError, nullptr, nullptr, nullptr, nullptr, nullptr,
    Login,    nullptr,        nullptr, nullptr, nullptr, nullptr, [] { ++S().netDiagRuns; }};

// Builds a reply with the result at byte 0, the address from byte 4 and the check fields at the
// offsets the frame reads. The default version 17 matches the licence of home territory 0 and the
// default matrix flag is off, so a plain Reply(0) passes those checks.
std::vector<uint8_t> Reply(uint32_t result, uint8_t eulaVersion = 17, uint32_t matrix = 0) {
    std::vector<uint8_t> reply(UI_LOGIN_REPLY_BYTES);
    StoreU32(reply.data(), result);
    const char16_t* email = u"tester@example.com";
    for (unsigned i = 0; email[i]; ++i)
        StoreU16(reply.data() + 4 + 2 * i, email[i]);
    reply[272] = eulaVersion;
    StoreU32(reply.data() + 288, matrix);
    // Gives the three cells the distinct values 0, 40 and 80.
    for (unsigned i = 0; i < 3; ++i)
        StoreU32(reply.data() + 292 + 4 * i, 40 * i);
    return reply;
}

class UiLoginFrameTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        S() = Seen();
        UiAcctSetServices(&SERVICES);
        m_parent = MakeParent();
        MakeFrame();
    }
    void TearDown() override {
        // The services are removed before the base class tears down its part.
        UiAcctSetServices(nullptr);
        UiControlTest::TearDown();
    }
    // Destroys the previous frame first, because the new one takes the same child code under the
    // same parent.
    void MakeFrame() {
        if (m_frame && FrameIsValid(m_frame))
            FrameDestroy(m_frame);
        m_frame = FrameCreate(m_parent, 0, 0, UiLoginFrameProc, 0, nullptr);
        FrameSetRect(m_frame, {0, 0}, {1024, 768});
        Step();
    }
    uint32_t Kid(uint32_t code) { return FrameGetChild(m_frame, code); }
    // Skips the network and sends what the login dialog would send. The record lives only for this
    // call, which is enough because the frame copies the reply.
    void Accept(uint32_t emailStatus, const std::vector<uint8_t>& reply) {
        UiLoginSuccess success = {reply.data(), emailStatus};
        FrameNotify(Kid(CHILD_LOGIN), UI_LOGINDLG_NOTIFY_ACCEPTED,
                    reinterpret_cast<uintptr_t>(&success), 0);
    }
    // Goes to the login dialog, not to the login frame, so a result passes through the dialog's
    // own handling first.
    void Post(uint32_t code, const std::vector<uint8_t>& data) {
        FramePostedMsg msg = {code, 0, uint32_t(data.size()), data.data()};
        IFrameSend(Kid(CHILD_LOGIN), FRAME_MSG_POSTED, &msg, nullptr);
    }
    uint32_t LoginButton() { return FrameGetChild(Kid(CHILD_LOGIN), 2); }
    // The fields sit on the current page of a page control two levels below the login dialog, so
    // they must be looked up again after MakeFrame.
    uint32_t Field(uint32_t code) {
        uint32_t pages = FrameGetChild(FrameGetChild(Kid(CHILD_LOGIN), 1), 0);
        return FrameGetChild(CtlPageGetPageFrame(pages, CtlPageGetCurrent(pages)), code);
    }

    uint32_t m_parent = 0;
    uint32_t m_frame = 0;
};

TEST(UiLoginRoad, LicenceIsShownOnlyForAKnownTerritoryWithANewerVersion) {
    struct Case {
        int32_t home;
        uint8_t accepted;
        bool shown;
    };
    // Territory 0 has licence version 17, so accepted version 9 shows the licence and 17 doesn't.
    const Case cases[] = {
        {-1, 0, false}, {0, 17, false},   {0, 9, true},
        {2, 9, true},   {2, 23, false},   {4, 0, false}, // version 0: nothing to accept
        {7, 0, false},  {1000, 0, false},                // past the table: a server value, refused
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiLoginNeedsEula(c.home, c.accepted), c.shown)
            << c.home << " " << int(c.accepted);
}

TEST_F(UiLoginFrameTest, AcceptedLoginOpensTheFirstCheckThatFails) {
    ASSERT_EQ(NetCliGetAccountTerritory(), 0)
        << "the fixture's home territory (licence version 17)";
    struct Case {
        uint32_t emailStatus;
        uint8_t eulaVersion;
        uint32_t matrix;
        uint32_t dialog; // 0: the login is complete
        uint32_t decline;
    };
    // The rows fix the order of the checks. Status 3 with an old licence and a matrix flag fails
    // all three and must open the validation dialog; the same reply with status 1 must open the
    // licence, not the card.
    const Case cases[] = {
        {1, 17, 0, 0, 0},
        {0, 17, 0, 0, 0},
        {2, 17, 0, CHILD_VALIDATION, 7},
        {3, 9, 1, CHILD_VALIDATION, 7},
        {1, 9, 0, CHILD_EULA, 7},
        {1, 9, 1, CHILD_EULA, 7},
        {1, 17, 1, CHILD_MATRIX, UI_MATRIX_NOTIFY_CANCEL},
    };
    for (const Case& c : cases) {
        MakeFrame();
        // The result is dropped so that the notes read after Accept come from Accept alone.
        NotesOf(m_frame);
        Accept(c.emailStatus, Reply(0, c.eulaVersion, c.matrix));
        std::vector<uint32_t> notes = NotesOf(m_frame);
        if (!c.dialog) {
            EXPECT_EQ(notes, (std::vector<uint32_t>{UI_LOGINFRAME_NOTIFY_COMPLETE}));
            EXPECT_FALSE(FrameIsEnabled(m_frame));
            continue;
        }
        EXPECT_TRUE(notes.empty()) << c.dialog;
        EXPECT_TRUE(Kid(c.dialog)) << "dialog " << c.dialog << " for status " << c.emailStatus;
        EXPECT_FALSE(FrameIsShown(Kid(CHILD_LOGIN))) << "the login dialog hides";
        // Declining logs out and brings back the login dialog.
        Step();
        if (Kid(c.dialog))
            FrameNotify(Kid(c.dialog), c.decline, 0, 0);
        EXPECT_FALSE(Kid(c.dialog));
        EXPECT_TRUE(FrameIsShown(Kid(CHILD_LOGIN)));
        EXPECT_TRUE(NotesOf(m_frame).empty());
    }
}

TEST_F(UiLoginFrameTest, LoginResultsByCode) {
    struct Case {
        uint32_t result;
        uint32_t errorChild; // 0: none
        uint32_t shownCode;
        bool reenabled;
    };
    const Case cases[] = {
        {1, 0, 0, true},       // cancelled: only re-enabled
        {3039, 10, 247, true}, // shown as 247
        {8, 12, 8, false},     // logs out; re-enabled when the error closes
        {22, 12, 22, false},
    };
    for (const Case& c : cases) {
        MakeFrame();
        S().errors.clear();
        uint32_t dialog = Kid(CHILD_LOGIN);
        // Puts the dialog in the state of a pending login; otherwise there would be no re-enabling
        // to observe.
        FrameEnable(dialog, 0);
        Post(NETCLI_EVENT_LOGIN, Reply(c.result));
        if (c.errorChild) {
            ASSERT_EQ(S().errors.size(), 1u) << c.result;
            EXPECT_EQ(S().errors[0], std::make_pair(c.errorChild, c.shownCode));
        } else {
            EXPECT_TRUE(S().errors.empty());
        }
        EXPECT_EQ(FrameIsEnabled(dialog) != 0, c.reenabled) << c.result;
        // For these results the dialog stays disabled until the error child reports 6.
        if (!c.reenabled) {
            FrameNotify(FrameGetChild(dialog, c.errorChild), 6, 0, 0);
            EXPECT_TRUE(FrameIsEnabled(dialog)) << "closing the error re-enables, " << c.result;
        }
    }
    // A successful result takes the full path from dialog to frame, and with the default reply no
    // check stops it.
    MakeFrame();
    Post(NETCLI_EVENT_LOGIN, Reply(0));
    EXPECT_EQ(NotesOf(m_frame), (std::vector<uint32_t>{UI_LOGINFRAME_NOTIFY_COMPLETE}));
}

TEST_F(UiLoginFrameTest, SeveralGameAccountsOpenTheChooserAndItsChoiceGoesOn) {
    const char16_t* names[] = {u"second", u"first"};
    // The names must be in place before the event, since the chooser opens while it is handled.
    NetCliKeepGameAccounts(names, 2);
    Post(NETCLI_EVENT_LOGIN, Reply(NET_LOGIN_TOO_MANY_ACCOUNTS));
    EXPECT_TRUE(S().errors.empty()) << "several accounts are no error";
    const uint32_t chooser = Kid(15);
    ASSERT_TRUE(chooser);
    EXPECT_FALSE(FrameIsShown(Kid(CHILD_LOGIN)));
    CtlBtnClick(FrameGetChild(chooser, 3));
    EXPECT_FALSE(Kid(15)) << "chosen: the chooser closes and the login goes on";
    EXPECT_TRUE(FrameIsShown(Kid(CHILD_LOGIN)));
    // The login's next result still reaches the login dialog.
    Post(NETCLI_EVENT_LOGIN, Reply(0));
    EXPECT_EQ(NotesOf(m_frame), (std::vector<uint32_t>{UI_LOGINFRAME_NOTIFY_COMPLETE}));
    // Clears the kept names so that later tests don't see them.
    NetCliKeepGameAccounts(nullptr, 0);
}

TEST_F(UiLoginFrameTest, LoginButtonSubmitsAFullPasswordAndRefusesABadAccount) {
    uint32_t account = Field(1), password = Field(4);
    ASSERT_TRUE(account && password);
    EXPECT_FALSE(FrameIsEnabled(LoginButton()));
    CtlEditSetText(account, u"tester@example.com");
    // 80 characters is more than 64, so a cut at that length would show in the recorded length.
    CtlEditSetText(password, std::u16string(80, u'x').c_str());
    // Sends the login control's completion notice by hand; the button is expected to be enabled
    // after it.
    FrameNotify(FrameGetChild(Kid(CHILD_LOGIN), 1), UI_LOGINCTL_NOTIFY_COMPLETE, 1, 0);
    EXPECT_TRUE(FrameIsEnabled(LoginButton()));
    CtlBtnClick(LoginButton());
    EXPECT_EQ(S().passwordLengths, (std::vector<size_t>{80}));
    EXPECT_EQ(S().account, u"tester@example.com");
    EXPECT_FALSE(FrameIsEnabled(Kid(CHILD_LOGIN))) << "disabled while the login is pending";

    MakeFrame();
    UiLoginFrameLogin(m_frame, std::u16string(101, u'y').c_str());
    EXPECT_TRUE(S().texts.size() == 1 && S().texts[0] == 12) << "an empty account fails the check";
    // The one recorded length is still that of the button click above, as MakeFrame doesn't reset
    // S().
    EXPECT_EQ(S().passwordLengths.size(), 1u) << "and never reaches the server";
    MakeFrame();
    CtlEditSetText(Field(1), u"tester@example.com");
    UiLoginFrameLogin(m_frame, std::u16string(90, u'z').c_str());
    EXPECT_EQ(S().passwordLengths.back(), 90u) << "an automatic login's password is not cut at 64";

    MakeFrame();
    // Cleared so that an empty list proves the empty password was never submitted.
    S().passwordLengths.clear();
    UiLoginFrameLogin(m_frame, u"");
    EXPECT_TRUE(S().passwordLengths.empty()) << "no login without a password";
    EXPECT_TRUE(FrameIsEnabled(Kid(CHILD_LOGIN)));
}

TEST_F(UiLoginFrameTest, NetDiagButtonRunsTheNetworkDiagnostic) {
    const uint32_t button = FrameGetChild(Kid(CHILD_LOGIN), 9);
    ASSERT_TRUE(button);
    FrameNotify(button, CTL_TEXTBTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(S().netDiagRuns, 1u);
    // A neighbouring notification id must leave the count unchanged.
    FrameNotify(button, CTL_TEXTBTN_NOTIFY_CLICK + 1, 0, 0);
    EXPECT_EQ(S().netDiagRuns, 1u) << "only a click runs it";
}

} // namespace

} // namespace uiloginframe_test
