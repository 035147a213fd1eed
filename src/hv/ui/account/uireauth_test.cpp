/*
 * Drives the re-login dialog with a fake service table and checks what comes out of it. SERVICES
 * routes the dialog's login and error calls into the recorder behind S(), while NotesOf gives the
 * notifications it raised. A test calls Open, then LogIn or a cancel click, and Answer stands in
 * for the network by sending a reply straight to the dialog. SetUp must clear the recorder and
 * install the services before a dialog is opened.
 */
#include "hv/ui/account/uiacctapi.h"

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/controls/uictltest.h"

namespace uireauth_test {

namespace {

using namespace uictltest;

constexpr uint32_t C_LOGIN = 1;
constexpr uint32_t C_BTN_LOGIN = 2;
constexpr uint32_t C_BTN_CANCEL = 3;
constexpr uint32_t C_NET_WAIT = 4;

struct Seen {
    std::vector<std::pair<uint32_t, uint32_t>> errors; // child code, shown code
    std::vector<std::u16string> passwords;
    std::vector<bool> withCharacter;
};

Seen& S() {
    static Seen s_seen;
    return s_seen;
}

uint32_t ShowLoginError(uint32_t parent, uint32_t code, const uint8_t* reply, uint32_t shown) {
    // Records the code the user would see: a nonzero shown wins, otherwise the first four bytes of
    // the reply. The frame made next is a real child, which the table test finds again by the same
    // code.
    S().errors.push_back({code, shown ? shown : LoadU32(reply)});
    return FrameCreate(parent, 0, code, frtest::LogProc, 0, nullptr);
}

void Login(const char16_t*, const char16_t* password, const char16_t* character) {
    S().passwords.push_back(password);
    S().withCharacter.push_back(character != nullptr);
}

// Entries go by position, so the two recorders must stay second and eighth, in step with the
// fields of UiAcctServices.
const UiAcctServices SERVICES = {nullptr, ShowLoginError, nullptr, nullptr, nullptr,
                                 nullptr, nullptr,        Login,   nullptr, nullptr,
                                 nullptr, nullptr,        nullptr, nullptr};

class UiReauthTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        S() = Seen();
        UiAcctSetServices(&SERVICES);
        m_parent = MakeParent();
    }
    void TearDown() override {
        UiAcctSetServices(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t Open() {
        const uint32_t dialog = FrameCreate(m_parent, 48, 0, UiReauthDlgProc, 0, nullptr);
        FrameSetRect(dialog, {0, 0}, {340, 260});
        Step();
        return dialog;
    }
    // Types the password and presses "BtnLogin".
    void LogIn(uint32_t dialog) {
        const uint32_t login = FrameGetChild(dialog, C_LOGIN);
        const uint32_t pages = FrameGetChild(login, 0);
        const uint32_t page = CtlPageGetPageFrame(pages, CtlPageGetCurrent(pages));
        CtlEditSetText(FrameGetChild(page, 1), u"tester@example.com");
        CtlEditSetText(FrameGetChild(page, 4), u"Password1");
        FrameNotify(login, UI_LOGINCTL_NOTIFY_COMPLETE, 1, 0);
        CtlBtnClick(FrameGetChild(dialog, C_BTN_LOGIN));
    }
    static void Answer(uint32_t dialog, uint32_t result) {
        // Zero-filled apart from the result in its first four bytes. The message points into this
        // local buffer, which is gone once Answer returns.
        std::vector<uint8_t> reply(UI_LOGIN_REPLY_BYTES);
        StoreU32(reply.data(), result);
        FramePostedMsg msg = {NETCLI_EVENT_LOGIN, 0, uint32_t(reply.size()), reply.data()};
        IFrameSend(dialog, FRAME_MSG_POSTED, &msg, nullptr);
    }
    uint32_t m_parent = 0;
};

TEST_F(UiReauthTest, LoginResultsTable) {
    struct Case {
        uint32_t result;
        std::vector<uint32_t> raised;
        std::vector<std::pair<uint32_t, uint32_t>> errors;
        bool enabled;
    };
    // Result 0 raises 6 and leaves the dialog disabled; 1 enables it again with no error; the
    // others show an error and keep it disabled until that closes. In the 3039 row the shown code
    // differs from the result: 247, in child 6.
    const Case cases[] = {
        {0, {6}, {}, false},           {1, {}, {}, true},        {11, {}, {{5, 11}}, false},
        {3039, {}, {{6, 247}}, false}, {8, {}, {{7, 8}}, false}, {44, {}, {{7, 44}}, false},
    };
    for (const Case& c : cases) {
        S() = Seen();
        const uint32_t dialog = Open();
        LogIn(dialog);
        EXPECT_EQ(S().passwords, (std::vector<std::u16string>{u"Password1"})) << c.result;
        EXPECT_EQ(S().withCharacter, (std::vector<bool>{false})) << "no character name";
        EXPECT_FALSE(FrameIsEnabled(dialog)) << "disabled while the login is pending";
        EXPECT_TRUE(FrameGetChild(dialog, C_NET_WAIT));
        // Drops the notes from opening and logging in, so the check below sees only what the reply
        // raised.
        m_notes.clear();
        Answer(dialog, c.result);
        // A wait frame that is still found but already being destroyed counts as gone.
        EXPECT_FALSE(FrameGetChild(dialog, C_NET_WAIT) &&
                     !FrameIsDestroying(FrameGetChild(dialog, C_NET_WAIT)));
        EXPECT_EQ(NotesOf(dialog), c.raised) << c.result;
        EXPECT_EQ(S().errors, c.errors) << c.result;
        EXPECT_EQ(bool(FrameIsEnabled(dialog)), c.enabled) << c.result;
        if (!c.errors.empty()) {
            FrameNotify(FrameGetChild(dialog, c.errors[0].first), 6, 0, 0);
            EXPECT_TRUE(FrameIsEnabled(dialog)) << "closing the error gives the fields back";
        }
        FrameDestroy(dialog);
    }
}

TEST_F(UiReauthTest, CancelRaisesSeven) {
    const uint32_t dialog = Open();
    CtlBtnClick(FrameGetChild(dialog, C_BTN_CANCEL));
    EXPECT_EQ(NotesOf(dialog), (std::vector<uint32_t>{7}));
    EXPECT_TRUE(S().passwords.empty());
}

} // namespace

} // namespace uireauth_test
