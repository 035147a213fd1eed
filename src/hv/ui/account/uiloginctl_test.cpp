/*
 * Checks the login form's account rules and then the login control built on them. The first two
 * tests call the rule functions directly with tables of inputs. The rest create a real control
 * under a test parent, drive it by messages and read its child frames back, so they depend on the
 * child codes and on the page that is current.
 */
#include "hv/ui/account/uiacctapi.h"

#include <cstring>

#include "engine/controls/ctlapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uiloginctl_test {

namespace {

using namespace uictltest;

TEST(UiLoginRules, FieldsAreCompleteOnlyWithBoth) {
    struct Case {
        const char16_t* account;
        const char16_t* password;
        bool complete;
    };
    const Case cases[] = {
        {u"tester@example.com", u"pw", true},
        {u"tester@example.com", u"", false},
        {u"", u"pw", false},
        // The login service has no password-less form, backslash or not.
        {u"domain\\tester", u"", false},
        {u"domain\\tester", u"pw", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiLoginIsComplete(c.account, c.password), c.complete)
            << std::string(c.account, c.account + std::char_traits<char16_t>::length(c.account));
}

TEST(UiLoginRules, AccountCharactersAndSuffixes) {
    for (char16_t c : std::u16string(u"azAZ09+-.@_;\\"))
        EXPECT_TRUE(UiLoginAccountCharAllowed(c)) << char(c);
    for (char16_t c : std::u16string(u" !#$%&'()*,/:<=>?[]^`{|}~\u00e9"))
        EXPECT_FALSE(UiLoginAccountCharAllowed(c)) << int(c);
    struct Case {
        uint32_t loginTerritory, language;
        int32_t server;
        uint32_t key;
    };
    // Territories 2 and 1 give keys 6 and 5 by themselves. Under territory 3 languages 1, 6 and 8
    // decide first, and with language 0 the server does: server 4 gives key 4, while servers 2 and
    // -1 end at key 7, which has no text.
    const Case cases[] = {
        {2, 0, 0, 6}, {1, 1, 1, 5}, {3, 1, 0, 1}, {3, 6, 0, 3},  {3, 8, 0, 4}, {3, 0, 1, 1},
        {3, 0, 3, 3}, {3, 0, 4, 4}, {3, 0, 2, 7}, {3, 0, -1, 7}, {0, 0, 5, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiLoginSuffixKey(c.loginTerritory, c.language, c.server), c.key)
            << c.loginTerritory << " " << c.language << " " << c.server;
    for (uint32_t key : {1u, 3u, 4u, 5u, 6u})
        EXPECT_EQ(UiLoginSuffixText(key)[0], u'@') << key;
    EXPECT_EQ(UiLoginSuffixText(7), nullptr);
}

class UiLoginCtlTest : public UiControlTest {
protected:
    // Callers pass a braced temporary that dies with the call, so the control must have read the
    // defaults before this returns.
    uint32_t MakeCtl(const UiLoginDefaults& defaults, uint32_t styles = 0) {
        m_parent = MakeParent();
        uint32_t ctl = FrameCreate(m_parent, styles, 1, UiLoginCtlProc,
                                   reinterpret_cast<uintptr_t>(&defaults), u"Login");
        FrameSetRect(ctl, {100, 100}, {400, 200});
        Step();
        return ctl;
    }
    // The fields are children of the current page, not of the control itself, and a field that was
    // not created comes back as 0.
    uint32_t Field(uint32_t ctl, uint32_t code) {
        uint32_t pages = FrameGetChild(ctl, 0);
        return FrameGetChild(CtlPageGetPageFrame(pages, CtlPageGetCurrent(pages)), code);
    }
    static uint32_t Complete(uint32_t ctl) {
        // Starts at 7, which is neither answer, so a message that nobody handles fails the
        // comparison instead of passing as 0.
        uint32_t complete = 7;
        FrameSendMsg(ctl, UI_LOGINCTL_MSG_IS_COMPLETE, nullptr, &complete);
        return complete;
    }
    uint32_t m_parent = 0;
};

TEST_F(UiLoginCtlTest, DefaultAccountTakesThePasswordFocusAndCredentialsCarryBoth) {
    uint32_t ctl = MakeCtl({u"tester@example.com", nullptr});
    uint32_t account = Field(ctl, 1), password = Field(ctl, 4);
    ASSERT_TRUE(account && password);
    FrameSendMsg(ctl, UI_LOGINCTL_MSG_FOCUS_FIRST_EMPTY, nullptr, nullptr);
    EXPECT_EQ(FrameGetFocus(), password) << "the account is given";
    EXPECT_EQ(Complete(ctl), 0u);
    // At 90 characters this proves that neither the edit nor the credentials buffer cuts the
    // password at 64.
    const std::u16string longPassword(90, u'p'); // longer than 64
    CtlEditSetText(password, longPassword.c_str());
    EXPECT_EQ(Complete(ctl), 1u);
    UiLoginCredentials credentials;
    FrameSendMsg(ctl, UI_LOGINCTL_MSG_GET_CREDENTIALS, &credentials, nullptr);
    EXPECT_EQ(std::u16string(credentials.account), u"tester@example.com");
    EXPECT_EQ(std::u16string(credentials.password), longPassword);

    FrameSendMsg(ctl, UI_LOGINCTL_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    EXPECT_EQ(CtlEditGetTextLength(password), 0u);
    EXPECT_EQ(CtlEditGetTextLength(account), 18u) << "a refused login keeps the account";
    FrameSendMsg(ctl, UI_LOGINCTL_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(CtlEditGetTextLength(account), 0u);
    EXPECT_EQ(FrameGetFocus(), account);
}

TEST_F(UiLoginCtlTest, SuffixFollowsTheLoginTerritoryUntilAnAtSign) {
    uint32_t ctl = MakeCtl({u"tester", nullptr});
    uint32_t account = Field(ctl, 1);
    EXPECT_FALSE(FrameGetChild(account, 0)) << "no suffix without a territory";
    // The territory travels as the pointer value itself, not as an address to read from.
    FrameSendMsg(ctl, UI_LOGINCTL_MSG_SET_TERRITORY, reinterpret_cast<const void*>(1), nullptr);
    uint32_t label = FrameGetChild(account, 0);
    ASSERT_TRUE(label);
    // The label keeps its suffix key as user data, and territory 1 maps to key 5 as in the table
    // above.
    EXPECT_EQ(FrameGetUserData(label), 5u);
    CtlEditSetText(Field(ctl, 4), u"pw");
    UiLoginCredentials credentials;
    FrameSendMsg(ctl, UI_LOGINCTL_MSG_GET_CREDENTIALS, &credentials, nullptr);
    // The suffix is only a label beside the typed text, so the credentials have to join the two.
    EXPECT_EQ(std::u16string(credentials.account),
              u"tester" + std::u16string(UiLoginSuffixText(5)));
    CtlEditSetText(account, u"tester@example.com");
    EXPECT_FALSE(FrameGetChild(account, 0)) << "an at sign removes the suffix";
}

TEST_F(UiLoginCtlTest, RememberBoxShowsThePreference) {
    // The preference must be set before the control is created, because the box is expected to be
    // checked straight away.
    SetFlag(PREF_FLAG_EMAIL_ADDRESS, 1);
    uint32_t ctl = MakeCtl({nullptr, nullptr});
    uint32_t remember = Field(ctl, 2);
    ASSERT_TRUE(remember);
    EXPECT_TRUE(CtlBtnIsChecked(remember));
    FrameSendMsg(ctl, UI_LOGINCTL_MSG_FOCUS_FIRST_EMPTY, nullptr, nullptr);
    EXPECT_EQ(FrameGetFocus(), Field(ctl, 1)) << "an empty account takes the focus";
    uint32_t hidden = MakeCtl({nullptr, nullptr}, UI_LOGINCTL_STYLE_NO_REMEMBER);
    EXPECT_FALSE(Field(hidden, 2));
}

} // namespace

} // namespace uiloginctl_test
