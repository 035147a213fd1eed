/*
 * Tests the creation page that picks the character's sex by sending it the notices its cards send,
 * then reading back the context, the page's own notes and the recorded device commands. The
 * fixture owns one page and at most one recording device; a test that draws opens the device
 * before it makes the page, so that the page is built against it. Such tests step the frame loop
 * and then collect the render targets, which empties the record for the next step.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grxform.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uicctest.h"

namespace uiccsex_test {

namespace {

using namespace uictltest;
using uicctest::C;

class CharCreateSex : public uicctest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ImgStartup(); // as the program's start-up does: a doll without a device still builds
    }
    // The page is destroyed while its device is still open. m_device keeps its old value after the
    // close, so the second check of it still tells whether a recording was started.
    void TearDown() override {
        if (m_page)
            FrameDestroy(m_page);
        if (m_device)
            HandleClose(m_device);
        if (m_device)
            RecStop();
        IGrTransformReset();
        PageTest::TearDown();
    }
    void OpenDevice(bool targets, bool failTargets) {
        RecProfile profile;
        profile.caps = targets ? profile.caps | GR_CAPS_RENDER_TARGETS
                               : profile.caps & ~GR_CAPS_RENDER_TARGETS;
        RecStart(profile);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetMode(m_device, 1);
        GrDeviceUpdate(m_device);
        // The scripted refusal lasts until MakePage clears the answers, so it meets the page while
        // the page is being built.
        if (failTargets)
            RecSetAnswer(DDI_CMD_RENDER_TARGET, DDI_ERR_FAILED);
    }
    void MakePage() {
        m_page = FrameCreate(m_parent, 0, 8, UiCharCreateSexProc,
                             reinterpret_cast<uintptr_t>(&m_ctx), nullptr);
        FrameSetRect(m_page, {0, 0}, {1024, 768});
        // Whatever creating the page recorded is dropped, so a test counts only the commands of
        // its own steps.
        RecClearAnswers();
        RecClear();
    }
    // The render targets drawn into since the last clear (the back buffer left out).
    static std::vector<std::string> Targets() {
        std::vector<std::string> targets;
        for (const RecRecord& record : RecRecords()) {
            if (record.type == DDI_CMD_RENDER_TARGET &&
                record.text.find("texture=-1") == std::string::npos)
                targets.push_back(Between(record.text, "texture=", ' '));
        }
        RecClear();
        return targets;
    }
    int32_t Chosen() {
        // -2 is no card's index, so a message that goes unanswered cannot pass for a choice.
        int32_t chosen = -2;
        FrameSendMsg(FrameGetChild(m_page, 0), UI_CARD_MSG_GET_SELECTED, nullptr, &chosen);
        return chosen;
    }

    uint32_t m_page = 0;
    HGrDevice m_device = nullptr;
};

TEST_F(CharCreateSex, ChoosingACardSetsTheSexAndConfirmingGoesOn) {
    CharCreateCtxSetSex(&m_ctx, 1);
    MakePage();
    EXPECT_EQ(Chosen(), 1) << "the context's sex is the chosen card";
    const uint32_t cards = FrameGetChild(m_page, 0);
    // The first field tells whether the choice is confirmed, the second is the card: {0, 0} only
    // sets sex 0, {1, 1} sets sex 1 and asks for the next page, {1, 2} changes nothing.
    UiCardSelectNotice notice = {0, 0};
    FrameNotify(cards, UI_CARD_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&notice), 0);
    EXPECT_EQ(m_ctx.sex, 0u);
    EXPECT_TRUE(NotesOf(m_page).empty());
    notice = {1, 1};
    FrameNotify(cards, UI_CARD_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&notice), 0);
    EXPECT_EQ(m_ctx.sex, 1u);
    EXPECT_EQ(NotesOf(m_page), (std::vector<uint32_t>{UI_CC_PAGE_NOTIFY_NEXT}));
    notice = {1, 2};
    FrameNotify(cards, UI_CARD_NOTIFY_SELECT, reinterpret_cast<uintptr_t>(&notice), 0);
    EXPECT_EQ(m_ctx.sex, 1u) << "a card past the two is no sex";
    EXPECT_TRUE(NotesOf(m_page).empty());
}

// With render targets each visible frame draws both dolls, each into its own target; a
// hidden page draws nothing.
TEST_F(CharCreateSex, EachFrameDrawsBothDollsIntoTheirTargets) {
    OpenDevice(true, false);
    MakePage();
    Step();
    const std::vector<std::string> first = Targets();
    ASSERT_EQ(first.size(), 2u) << "one draw per sex";
    EXPECT_NE(first[0], first[1]);
    Step();
    EXPECT_EQ(Targets(), first) << "the same two targets every frame";
    FrameShow(m_page, 0);
    Step();
    EXPECT_TRUE(Targets().empty()) << "a hidden page draws nothing";
}

// Without the capability, or with targets that cannot be made current, the cards keep their
// static art and the render broadcast does nothing; the cards still choose.
TEST_F(CharCreateSex, WithoutRenderTargetsTheCardsKeepTheirArt) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing targets" : "no capability");
        // One flag serves both arguments: the first pass has no capability, the second has it but
        // the target command fails.
        OpenDevice(fail, fail);
        MakePage();
        Step();
        Step();
        EXPECT_EQ(RecCount(DDI_CMD_RENDER_TARGET), 0u);
        UiCardSelectNotice notice = {0, 1};
        FrameNotify(FrameGetChild(m_page, 0), UI_CARD_NOTIFY_SELECT,
                    reinterpret_cast<uintptr_t>(&notice), 0);
        EXPECT_EQ(m_ctx.sex, 1u);
        // Each pass tears down by hand and clears both members, so the next pass starts fresh and
        // TearDown does not release them a second time.
        FrameDestroy(m_page);
        m_page = 0;
        HandleClose(m_device);
        m_device = nullptr;
        RecStop();
    }
}

} // namespace

} // namespace uiccsex_test
