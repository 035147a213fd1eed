#include "hv/ui/uiacctservices.h"

#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/uigame.h"
#include "hv/ui/uilanguage.h"

namespace uiacctservices_test {

namespace {

using namespace uictltest;

class UiAcctServicesTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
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
    Listener(&heard, {UI_MSG_OPTIONS_TOGGLE, 0x1000006D});
    uint32_t frame = FrameCreate(MakeParent(), 0, 0, UiLoginFrameProc, 0, nullptr);
    Step();
    CtlBtnClick(FrameGetChild(frame, 5));
    EXPECT_EQ(heard, (std::vector<uint32_t>{UI_MSG_OPTIONS_TOGGLE}));
}

} // namespace

} // namespace uiacctservices_test
