/*
 * Tests the store page elements: that names lead to the right procedures, that buttons and warning
 * get their base class and text, that the bar and the logo draw their art, and what a press on the
 * logo sets off. Sounds and notifications go into one list, Events(), so a test can check their
 * order against each other. SetUp clears the list and installs the sound callback, and TearDown
 * removes it.
 */
#include "hv/ui/controls/uistore.h"

#include "hv/ui/controls/uictlapi.h"

#include <algorithm>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uistore_test {

namespace {

using namespace uictltest;

// Reached through a function so that the callbacks, which capture nothing, can write to it.
std::vector<std::string>& Events() {
    static std::vector<std::string> s_events;
    return s_events;
}

class UiStore : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        Events().clear();
        UiCtlSetSoundFunc(
            [](uint32_t fileId) { Events().push_back("sound " + std::to_string(fileId)); });
    }
    void TearDown() override {
        UiCtlSetSoundFunc(nullptr);
        UiControlTest::TearDown();
    }
    // True when the coded form of this text is among those the test fixture has recorded since the
    // list was last cleared.
    static bool Decoded(uint32_t textId) {
        const std::u16string coded = TextEncode(textId);
        return std::find(T().coded.begin(), T().coded.end(), coded) != T().coded.end();
    }
};

TEST_F(UiStore, ElementsByNameAreGameButtonsWithTheirTexts) {
    struct Case {
        const char16_t* name;
        uint32_t styles;
        uint32_t text;
    };
    // The styles are written as numbers, so a change to the constants behind them fails here
    // instead of passing unseen.
    const Case cases[] = {
        {u"BtnCancel", 0x2000 | 0x20000, 24},   {u"CheckoutNext", 0x4000 | 0x20000, 37736},
        {u"BtnNext", 0x4000 | 0x20000, 28},     {u"NewNext", 0x4000 | 0x20000, 28},
        {u"LoginNext", 0x4000 | 0x20000, 28},   {u"BtnPrev", 0x2000 | 0x20000, 27},
        {u"BtnShopPrev", 0x2000 | 0x20000, 27},
    };
    const uint32_t parent = MakeParent();
    uint32_t code = 1;
    for (const Case& c : cases) {
        const FrameProc proc = UiStoreGetElementProc(c.name);
        ASSERT_NE(proc, nullptr);
        // Cleared for each button because texts repeat: without it, the 28 recorded for BtnNext
        // would also satisfy NewNext and LoginNext.
        T().coded.clear();
        T().decodes.clear();
        const uint32_t button = FrameCreate(parent, 0, code++, proc, 0, nullptr); // no text given
        Step();
        // Comparing with the whole mask requires both bits; a test for non-zero would pass with
        // one of them.
        EXPECT_EQ(FrameTestStyles(button, c.styles), c.styles) << c.text;
        EXPECT_TRUE(FrameHasClass(button, UiCtlBtnProc)) << c.text;
        EXPECT_TRUE(Decoded(c.text)) << "text " << c.text;
    }
    T().coded.clear();
    T().decodes.clear();
    const uint32_t warning =
        FrameCreate(parent, 0, code++, UiStoreGetElementProc(u"Warning"), 0, nullptr);
    Step();
    EXPECT_TRUE(FrameHasClass(warning, CtlTextProc));
    EXPECT_TRUE(Decoded(40542));
    // These two have no text or base class to look up, so the procedure itself is compared.
    EXPECT_EQ(UiStoreGetElementProc(u"TopBar"), &UiStoreTopBarProc);
    EXPECT_EQ(UiStoreGetElementProc(u"Logo"), &UiStoreLogoProc);
    EXPECT_EQ(UiStoreGetElementProc(u"Basket"), nullptr);
}

TEST_F(UiStore, TopBarAndLogoArt) {
    const uint32_t parent = MakeParent();
    const uint32_t bar = FrameCreate(parent, 0, 1, UiStoreTopBarProc, 0, nullptr);
    FrameSetRect(bar, {0, 700}, {1024, 8});
    const uint32_t logo = FrameCreate(parent, 0, 2, UiStoreLogoProc, 0, nullptr);
    FrameSetRect(logo, {10, 10}, {512, 128});
    uint32_t presets = 0;
    const uint32_t store = MakeAt(0, 0, 0, 1, 1);
    // Plays the store's part and counts only the questions that arrive with the output at 0.
    T().hooks[store] = [&](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
        if (hdr->msgId == UI_STORE_MSG_GET_STATE && *static_cast<uintptr_t*>(out) == 0)
            ++presets;
        return ~0u;
    };
    FrameRegisterMsg(store, UI_STORE_MSG_GET_STATE);
    // The art and the state question both come from painting, so there is nothing to check before
    // this step.
    Step();
    const std::vector<Piece> barArt = LayerPieces(bar, 7);
    ASSERT_EQ(barArt.size(), 1u);
    EXPECT_EQ(barArt[0].what, "art:200563");
    EXPECT_EQ(Rect(barArt[0].rect), "0,0,1024,8");
    EXPECT_EQ(Layer(logo, 7), "art:134737");
    // At least one rather than exactly one, since each paint asks again.
    EXPECT_GE(presets, 1u) << "the logo asks the store with the output preset to 0";
    EXPECT_NE(FrameGetChild(logo, 0), 0u) << "the logo's caption";
}

TEST_F(UiStore, LogoClickNotifiesBeforeTheSound) {
    const uint32_t parent = MakeParent();
    const uint32_t logo = FrameCreate(parent, 0, 2, UiStoreLogoProc, 0, nullptr);
    FrameSetRect(logo, {10, 10}, {512, 128});
    Step();
    // Lower notification ids are left out of the list, so that the exact comparison at the end
    // sees only the logo's own.
    T().hooks[parent] = [](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
            static_cast<const FrameNotifyMsg*>(arg)->notifyId >= FRAME_NOTIFY_EX)
            Events().push_back("notify " +
                               std::to_string(static_cast<const FrameNotifyMsg*>(arg)->notifyId));
        return ~0u;
    };
    // The first field is the button: 1 here, which the logo ignores, and 0 below, which it acts
    // on.
    FrameMouseMsg right = {1, 0, 0.1f, 0.1f, 0, 2, 0};
    IFrameSend(logo, FRAME_MSG_MOUSE_DOWN, &right, nullptr);
    EXPECT_TRUE(Events().empty()) << "only the first button";
    FrameMouseMsg left = {0, 0, 0.1f, 0.1f, 0, 1, 0};
    IFrameSend(logo, FRAME_MSG_MOUSE_DOWN, &left, nullptr);
    EXPECT_EQ(Events(), (std::vector<std::string>{"notify 6", "sound 175330"}));
}

} // namespace

} // namespace uistore_test
