// The redirection offer against the loopback game server playing tools/gamepeer/redirect.gps,
// on a game view made as the shell makes it: the server's offer (471) reaches the view, which
// opens "DlgRedirect"; the leader's press of its button accepts (165) once.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/testkit/gmscenetest.h"
#include "hv/ui/game/view/gmviewint.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace gmredirectscenario_test {

namespace {

constexpr uint32_t PLAYER = 41;
constexpr uint32_t TEXT_LEADER = 1224;

class RedirectScenario : public gmtestkit::GmSceneTest {
protected:
    // The pointer's press and release on a frame, as the button takes a click.
    static void Press(uint32_t frame) {
        FrameMouseMsg down = {0, 0, 4, 4, frame, 1, 0};
        IFrameSend(frame, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
        FrameMouseMsg up = {0, 0, 4, 4, frame, 0, 0};
        IFrameSend(frame, FRAME_MSG_MOUSE_UP, &up, nullptr);
    }
};

TEST_F(RedirectScenario, TheServersOfferOpensTheDialogAndTheLeaderAcceptsOnce) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, 0, 3, PLAYER}));
    ASSERT_TRUE(Connect(GAMEPEER_REDIRECT_SCRIPT));
    uint32_t dialog = 0;
    ASSERT_TRUE(Run([&] {
        dialog = Child(GM_CONTROL_PARTY_REDIRECT);
        return dialog != 0;
    })) << "the offer opens the dialog";
    EXPECT_TRUE(FrameIsNamed(dialog, u"DlgRedirect"));
    ASSERT_TRUE(PartyCliTestFlag7()) << "the player leads the party";
    std::u16string text;
    CtlTextGetCodedText(FrameGetChild(dialog, PT_REDIRECT_TEXT), &text);
    EXPECT_EQ(text, std::u16string(TextEncode(TEXT_LEADER)));
    const uint32_t button = FrameGetChild(dialog, PT_REDIRECT_BUTTON);
    ASSERT_TRUE(FrameIsShown(button));
    // Both presses before the server's answer (482) can arrive: the answer ends the pending
    // state while the offer stands, and a press after it may send again.
    Press(button);
    Press(button); // pending: the second press sends nothing
    ASSERT_TRUE(Arrived(PARTY_CLI_REDIRECT_ACCEPT));
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
    EXPECT_EQ(m_net.Received(PARTY_CLI_REDIRECT_ACCEPT), 1u);
}

} // namespace

} // namespace gmredirectscenario_test
