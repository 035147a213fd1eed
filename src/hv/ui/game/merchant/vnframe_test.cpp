/*
 * Checks how the vendor window turns offered services into pages, names their tabs, passes on tab
 * switches and closes. Open creates the window, Offer sends it one service, and Page and PageProcs
 * look at the result through the page control. Services have to be offered after Open, since the
 * helpers work on m_window.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnframe_test {

namespace {

class VnFrameTest : public vntest::VnTest {
protected:
    uint32_t Open() {
        m_window = FrameCreate(m_parent, 0x20, 54, VnFrameProc, 0, u"Vendor");
        return m_window;
    }
    // The descriptor lives just for this call, so the page has to read it while the message is
    // handled.
    void Offer(uint32_t kind) {
        VnTabDesc desc = Desc(kind);
        FrameSendMsg(m_window, VN_FRAME_MSG_ADD_SERVICE, &desc, nullptr);
    }
    uint32_t Pages() const { return FrameGetChild(m_window, VN_FRAME_CTL_PAGE); }
    uint32_t Page(int32_t code) const { return CtlPageGetPageFrame(Pages(), code); }
    // The page codes that exist and the kind of page each is.
    std::vector<FrameProc> PageProcs() const {
        // Looks at codes 0 to 7, enough for these cases. A page of another class than the three
        // named would appear as null and fail the comparison.
        std::vector<FrameProc> procs;
        for (int32_t code = 0; code < 8; ++code)
            if (const uint32_t page = Page(code))
                procs.push_back(FrameHasClass(page, VnBuyProc)     ? VnBuyProc
                                : FrameHasClass(page, VnSellProc)  ? VnSellProc
                                : FrameHasClass(page, VnCraftProc) ? VnCraftProc
                                                                   : nullptr);
        return procs;
    }
    uint32_t m_window = 0;
};

TEST_F(VnFrameTest, ServicesBecomePagesInArrivalOrderAndPagelessKindsAreSkipped) {
    struct Case {
        std::vector<uint32_t> kinds;
        std::vector<FrameProc> pages;
    } cases[] = {
        {{1, 11, 3}, {VnBuyProc, VnSellProc, VnCraftProc}},
        {{11, 1}, {VnSellProc, VnBuyProc}},
        {{7, 1, 20, 11, 0xFFFFFFFF}, {VnBuyProc, VnSellProc}},
        {{7}, {}},
    };
    // In the third case kind 7 has no page and 20 and 0xFFFFFFFF lie past the table, leaving kinds
    // 1 and 11 as pages 0 and 1.
    for (const Case& c : cases) {
        ASSERT_TRUE(Open());
        for (uint32_t kind : c.kinds)
            Offer(kind);
        EXPECT_EQ(PageProcs(), c.pages);
        // A tab button's child code is the complement of its page code: 0xFFFFFFFF for page 0,
        // 0xFFFFFFFE for page 1.
        for (size_t code = 0; code < c.pages.size(); ++code)
            EXPECT_TRUE(FrameGetChild(Pages(), ~uint32_t(code))) << "tab of page " << code;
        EXPECT_EQ(CtlPageGetCurrent(Pages()), c.pages.empty() ? -1 : 0) << "the first is shown";
        FrameDestroy(m_window);
    }
}

TEST_F(VnFrameTest, EachTabShowsItsServicesName) {
    struct Tab {
        // The order differs from that of the kind numbers, so a tab named by table position
        // instead of arrival would be noticed.
        uint32_t kind, text;
    } const tabs[] = {
        {CHAR_TRANSACTION_CRAFT, 972},
        {CHAR_TRANSACTION_BUY, 964},
        {CHAR_TRANSACTION_SELL, 1045},
        {2, 968}, // collecting
    };
    ASSERT_TRUE(Open());
    FrameSetRect(m_window, {50, 50}, {900, 700});
    for (const Tab& tab : tabs)
        Offer(tab.kind);
    // The texts are decoded between the two steps, so the layers read below come from a step that
    // had them.
    Step();
    frtest::AnswerDecodes();
    Step();
    for (size_t code = 0; code < std::size(tabs); ++code) {
        const uint32_t button = FrameGetChild(Pages(), ~uint32_t(code));
        ASSERT_TRUE(button);
        const std::string expected = "text '[" + frtest::Narrow(TextEncode(tabs[code].text)) + "]'";
        EXPECT_NE(uictltest::Layer(button, 6).find(expected), std::string::npos)
            << "tab " << code << ": " << uictltest::Layer(button, 6);
    }
}

TEST_F(VnFrameTest, ATabSwitchReachesEveryPageAndAnyPageClosesTheWindow) {
    ASSERT_TRUE(Open());
    Offer(CHAR_TRANSACTION_BUY);
    Offer(CHAR_TRANSACTION_SELL);
    Offer(CHAR_TRANSACTION_CRAFT);
    std::vector<uint32_t> told;
    for (int32_t code = 0; code < 3; ++code) {
        FrameAddClass(Page(code), frtest::LogProc, 0); // a listener on top of each page
        // The listener notes the page code in told, so the vector shows both which pages heard of
        // the switch and in which order.
        frtest::T().hooks[Page(code)] = [&told, code](const FrameMsgHdr* hdr, const void*,
                                                      void*) -> uint32_t {
            if (hdr->msgId == VN_PAGE_MSG_TAB_SWITCHED)
                told.push_back(uint32_t(code));
            return ~0u;
        };
    }
    FrameNotify(Pages(), CTL_PAGE_NOTIFY_CHANGED, 1, 0);
    EXPECT_EQ(told, (std::vector<uint32_t>{0, 1, 2})) << "the shown page included";
    // The id is fetched now because page 2 cannot be looked up once the window is gone.
    const uint32_t last = Page(2);
    // Page 1 is not the current page, which shows that the close request is taken from a page in
    // the background too.
    FrameNotify(Page(1), VN_PAGE_NOTIFY_CLOSE, 0, 0);
    EXPECT_FALSE(FrameIsValid(m_window));
    EXPECT_FALSE(FrameIsValid(last)) << "the other pages go with it";
}

TEST_F(VnFrameTest, OtherPageNotificationsKeepTheWindow) {
    ASSERT_TRUE(Open());
    Offer(CHAR_TRANSACTION_BUY);
    // Notification 9 differs from the close notification, so the window must stay.
    FrameNotify(Page(0), 9, 1, 0);
    EXPECT_TRUE(FrameIsValid(m_window));
}

} // namespace

} // namespace vnframe_test
