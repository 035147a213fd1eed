/*
 * Installs the real service tables and clicks the login frame's options button to see what reaches
 * the rest of the interface. One test only listens for the broadcast; the other adds the root key
 * class and follows the click until the options dialog opens and closes again. The fixture resets
 * the account services and the language rules afterwards, since both are shared by the whole
 * process.
 */
#include "hv/ui/uiacctservices.h"

#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uigame.h"
#include "hv/ui/uilanguage.h"

namespace uiacctservices_test {

namespace {

using namespace uictltest;

class UiAcctServicesTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // Fixed rules replace the usual source, so the results do not depend on the machine's
        // installation.
        UiLanguageSetRulesSource([] { return UiLanguageRules{0, -1, -1, false}; });
        UiAcctServicesInstall();
    }
    void TearDown() override {
        UiAcctSetServices(nullptr);
        UiLanguageSetRulesSource(nullptr);
        UiControlTest::TearDown();
    }
    // A frame that records the broadcasts it registered for.
    uint32_t Listener(std::vector<uint32_t>* heard, std::vector<uint32_t> ids) {
        uint32_t id = MakeAt(0, 0, 0, 10, 10);
        for (uint32_t msg : ids)
            FrameRegisterMsg(id, msg);
        // The hook keeps the heard pointer, so the vector must live as long as the frame can get
        // messages. Only ids from 0x10000000 up are kept, which leaves lower-numbered messages out
        // of the list.
        T().hooks[id] = [heard](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
            if (hdr->msgId >= 0x10000000)
                heard->push_back(hdr->msgId);
            return ~0u;
        };
        return id;
    }
};

TEST_F(UiAcctServicesTest, TheOptionsButtonOpensTheOptionsNotTheVote) {
    std::vector<uint32_t> heard;
    // The second id is registered so that sending it by mistake would be heard: the exact
    // comparison below fails on a wrong broadcast as well as on an extra one.
    Listener(&heard, {UI_MSG_OPTIONS_TOGGLE, 0x1000006D});
    uint32_t frame = FrameCreate(MakeParent(), 0, 0, UiLoginFrameProc, 0, nullptr);
    Step();
    CtlBtnClick(FrameGetChild(frame, 5));
    EXPECT_EQ(heard, (std::vector<uint32_t>{UI_MSG_OPTIONS_TOGGLE}));
}

// The options button's broadcast reaches the root key class, which opens the options dialog
// with its pages on the login screen and closes it on the next press.
TEST_F(UiAcctServicesTest, TheOptionsButtonTogglesTheOptionsDialog) {
    UiDlgServicesInstall();
    const uint32_t screen = MakeAt(0, 0, 0, 10, 10);
    FrameRegisterMsg(screen, UI_MSG_GET_STATE);
    // Answers the state query as the login screen would, which is what the reduced style and the
    // disabled keys page below depend on.
    T().hooks[screen] = [](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
        if (hdr->msgId == UI_MSG_GET_STATE)
            *static_cast<uint32_t*>(out) = UI_STATE_PREGAME_LOGIN;
        return ~0u;
    };
    const uint32_t root = MakeParent();
    FrameAddClass(root, UiGameRootKeyProc, 0);
    // The login frame takes child code 1, leaving code 0 of the root for the options dialog looked
    // up below.
    uint32_t frame = FrameCreate(root, 0, 1, UiLoginFrameProc, 0, nullptr);
    Step();
    CtlBtnClick(FrameGetChild(frame, 5));
    Step();
    const uint32_t options = FrameGetChild(root, 0);
    ASSERT_TRUE(options) << "the options dialog opened";
    EXPECT_TRUE(FrameTestStyles(options, DLG_OPTIONS_STYLE_REDUCED)) << "reduced before the game";
    const uint32_t pages = FrameGetChild(options, DLG_OPTIONS_PAGES);
    EXPECT_EQ(CtlPageGetCurrent(pages), DLG_OPTIONS_PAGE_GENERAL);
    EXPECT_FALSE(CtlPageIsPageEnabled(pages, DLG_OPTIONS_PAGE_KEYS));
    CtlBtnClick(FrameGetChild(frame, 5));
    Step();
    EXPECT_FALSE(FrameIsValid(options)) << "the second press closes it";
    // The fixture resets only the account table, so the dialog's table is taken back here.
    DlgOptionsSetServices(nullptr);
}

} // namespace

} // namespace uiacctservices_test
