/*
 * Runs the redirect dialog against party client state and checks its text, its button and the
 * message ids sent. The fixture creates the dialog through its frame procedure and reaches the
 * children by their codes. The single test sets the state bits before creating the dialog, which
 * reads the leader state on creation, and later takes the lead away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"

namespace ptredirect_test {

namespace {

class RedirectTest : public pttest::PartyTest {
protected:
    uint32_t Dialog() { return FrameCreate(m_parent, 0, 90, PtRedirectProc, 0, u"DlgRedirect"); }
    static std::u16string Text(uint32_t dialog) {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(dialog, PT_REDIRECT_TEXT), &text);
        return text;
    }
    static void Press(uint32_t dialog) {
        FrameNotify(FrameGetChild(dialog, PT_REDIRECT_BUTTON), CTL_BTN_NOTIFY_CLICK, 0, 0);
    }
};

TEST_F(RedirectTest, TheLeaderAcceptsOnceAndOthersOnlyRead) {
    // A redirection offered to the leader.
    PartyCliSetStateBit(PARTY_STATE_REDIRECT, true);
    PartyCliSetStateBit(PARTY_STATE_LEADER, true);
    const uint32_t dialog = Dialog();
    EXPECT_TRUE(FrameIsShown(dialog));
    EXPECT_EQ(Text(dialog), std::u16string(TextEncode(1224)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, PT_REDIRECT_BUTTON)));
    SentIds();
    Press(dialog);
    Press(dialog); // the acceptance is pending: nothing more is sent
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{165}));
    // The lead passes to another player.
    PartyCliSetStateBit(PARTY_STATE_LEADER, false);
    // On this message the dialog reads the leader state again, which swaps the text and hides the
    // button.
    FrameBroadcastMsg(UI_MSG_PARTY_LEADER, nullptr, nullptr);
    EXPECT_EQ(Text(dialog), std::u16string(TextEncode(1225)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dialog, PT_REDIRECT_BUTTON)));
}

} // namespace

} // namespace ptredirect_test
