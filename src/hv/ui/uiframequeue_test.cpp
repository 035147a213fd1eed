/*
 * Drives the frame queues, the placement container and the reauthentication panel through real
 * frames and messages. The queue tests add logging children, send the notifications a child would
 * send, and then check which frame is active, which are shown and what number each carries. Queue
 * state is shared by the whole program, so the fixture resets it around each test. The last two
 * tests check rectangles worked out by layout, and the panel's button and dialog.
 */
#include "hv/ui/uiframequeue.h"

#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/uierror.h"
#include "hv/ui/uireauth.h"

namespace uiframequeue_test {

namespace {

using namespace uictltest;

class UiFrameQueue : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        UiFrameQueueResetForTest();
        m_parent = MakeParent();
    }
    void TearDown() override {
        // Goes before the reset: destroying the parent takes the queues with it, and each looks up
        // its own row in the shared state as it goes.
        FrameDestroy(m_parent);
        UiFrameQueueResetForTest();
        UiControlTest::TearDown();
    }
    uint32_t Queue(uint32_t code, uint32_t priority, uint32_t styles = 0) {
        // A local is enough, because the queue reads the priority while FrameCreate runs and keeps
        // only the value derived from it.
        const UiFrameQueueParams params = {priority};
        const uint32_t queue = FrameCreate(m_parent, styles, code, UiFrameQueueProc,
                                           reinterpret_cast<uintptr_t>(&params), nullptr);
        FrameSetRect(queue, {0, 0}, {300, 200});
        return queue;
    }
    static uint32_t Add(uint32_t queue, uint32_t code) {
        const UiPlacementItem item = {0, code, LogProc, 0};
        uint32_t child = 0;
        FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ADD, &item, &child);
        return child;
    }
    static uint32_t Ask(uint32_t child, uint32_t notifyId) {
        // Preset to 7, which is neither possible answer, so a question that nobody answers fails
        // the comparison.
        uint32_t answer = 7;
        FrameNotify(child, notifyId, reinterpret_cast<uintptr_t>(&answer), 0);
        return answer;
    }

    uint32_t m_parent = 0;
};

TEST_F(UiFrameQueue, EqualPrioritiesShowByArrivalAcrossQueues) {
    const uint32_t a = Queue(1, 3);
    const uint32_t b = Queue(2, 3);
    // The arrival numbers are a1 = 0, b1 = 1, a2 = 2, counted across both queues.
    const uint32_t a1 = Add(a, 10);
    const uint32_t b1 = Add(b, 10);
    const uint32_t a2 = Add(a, 11);
    EXPECT_EQ(UiFrameQueueGetActive(), a1);
    EXPECT_TRUE(FrameIsShown(a1));
    EXPECT_FALSE(FrameIsShown(b1));
    EXPECT_EQ(Count(a1, UI_QUEUED_MSG_ACTIVATE), 1u);
    // Adding b1 sent no such message, since it went to the other queue; hence one and not two.
    EXPECT_EQ(Count(a1, UI_QUEUED_MSG_WAITING), 1u) << "a2 waits behind it in its own queue";
    EXPECT_EQ(Ask(a1, UI_QUEUED_NOTIFY_IS_ACTIVE), 1u);
    EXPECT_EQ(Ask(a2, UI_QUEUED_NOTIFY_IS_ACTIVE), 0u);
    FrameNotify(a1, UI_QUEUED_NOTIFY_DONE, 0, 0);
    EXPECT_FALSE(FrameIsShown(a1));
    EXPECT_EQ(FrameGetUserData(a1), UI_QUEUED_NOT_QUEUED);
    EXPECT_EQ(UiFrameQueueGetActive(), b1) << "b1 came before a2, in another queue";
    FrameNotify(b1, UI_QUEUED_NOTIFY_DONE_SHOWN, 0, 0);
    EXPECT_TRUE(FrameIsShown(b1)) << "done, left shown";
    EXPECT_EQ(UiFrameQueueGetActive(), a2);
}

TEST_F(UiFrameQueue, AHigherPriorityWaitsForTheActiveOneThenWins) {
    const uint32_t low = Queue(1, 1);
    const uint32_t high = Queue(2, 5);
    const uint32_t l1 = Add(low, 10);
    const uint32_t l2 = Add(low, 11);
    // Numbers are l1 = 0, l2 = 1, h1 = 2. When l1 is done, the row of priority 5 is searched first
    // and h1 found there, so l2 is not looked at although its number is lower.
    const uint32_t h1 = Add(high, 10);
    EXPECT_EQ(UiFrameQueueGetActive(), l1) << "the shown one is not interrupted";
    FrameNotify(l1, UI_QUEUED_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(UiFrameQueueGetActive(), h1) << "a higher priority beats an older arrival";
    FrameNotify(h1, UI_QUEUED_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(UiFrameQueueGetActive(), l2);
}

// An item with nothing to show says so while it is made (a blurb without notices).
uint32_t DoneAtOnceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Runs inside the creation, before the queue has given the child a number, which is the case
    // that the queue's list of early finishers handles.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameNotify(hdr->frameId, UI_QUEUED_NOTIFY_DONE, 0, 0);
    return FrameDefProc(hdr, arg, out);
}

// Such an item stays hidden and out of the queue instead of showing empty, and the next item
// shows as usual.
TEST_F(UiFrameQueue, AnItemDoneWhileBeingMadeIsNeverShown) {
    const uint32_t queue = Queue(1, 1);
    const UiPlacementItem empty = {0, 10, DoneAtOnceProc, 0};
    uint32_t child = 0;
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ADD, &empty, &child);
    ASSERT_TRUE(child);
    EXPECT_FALSE(FrameIsShown(child)) << "an empty item was shown";
    EXPECT_EQ(FrameGetUserData(child), UI_QUEUED_NOT_QUEUED);
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
    // Also shows that the early finish left nothing behind: the next item is numbered and
    // activated normally.
    const uint32_t next = Add(queue, 11);
    EXPECT_EQ(UiFrameQueueGetActive(), next);
    EXPECT_TRUE(FrameIsShown(next));
}

TEST_F(UiFrameQueue, CounterWrapsFromMinusTwoToZero) {
    const uint32_t queue = Queue(1, 1);
    const uint32_t first = Add(queue, 10); // restarts the count at 0
    EXPECT_EQ(FrameGetUserData(first), 0u);
    // Jumps to the last usable number, so two more items are enough to cross the wrap.
    UiFrameQueueSetCounterForTest(0xFFFFFFFE);
    const uint32_t second = Add(queue, 11);
    const uint32_t third = Add(queue, 12);
    EXPECT_EQ(FrameGetUserData(second), 0xFFFFFFFEu);
    EXPECT_EQ(FrameGetUserData(third), 0u) << "never -1, which means not queued";
}

TEST_F(UiFrameQueue, ChildNotificationsAndRemoval) {
    const uint32_t queue = Queue(1, 1);
    const uint32_t c1 = Add(queue, 10);
    const uint32_t c2 = Add(queue, 11);
    // The question looks at later siblings only: c2 stands behind c1 and is queued, while nothing
    // stands behind c2.
    EXPECT_EQ(Ask(c1, UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED), 1u);
    EXPECT_EQ(Ask(c2, UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED), 0u);

    FrameNotify(c1, UI_QUEUED_NOTIFY_HIDE, 0, 0);
    EXPECT_FALSE(FrameIsShown(c1));
    EXPECT_EQ(UiFrameQueueGetActive(), c1) << "hidden but still active";

    // A shown, queued child is asked to leave; a hidden one is destroyed.
    FrameShow(c1, 1);
    T().hooks[c1] = [](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
        if (hdr->msgId == UI_QUEUED_MSG_LEAVE)
            *static_cast<uint32_t*>(out) = 0; // leaves shown
        return ~0u;
    };
    // The child code 10 travels as the pointer value itself.
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, reinterpret_cast<const void*>(uintptr_t(10)),
                 nullptr);
    EXPECT_EQ(Count(c1, UI_QUEUED_MSG_LEAVE), 1u);
    EXPECT_TRUE(FrameIsShown(c1));
    // c1 gave up its turn although it stayed visible, so c2 follows.
    EXPECT_EQ(UiFrameQueueGetActive(), c2);
    // Being done hides c2, so the remove that follows takes the destroying path.
    FrameNotify(c2, UI_QUEUED_NOTIFY_DONE, 0, 0);
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, reinterpret_cast<const void*>(uintptr_t(11)),
                 nullptr);
    EXPECT_FALSE(FrameIsValid(c2));

    // Enqueued again, the child goes to the front of its siblings.
    FrameNotify(c1, UI_QUEUED_NOTIFY_ENQUEUE, 0, 0);
    // Nothing is active at this point, so c1 gets its turn at once.
    EXPECT_EQ(UiFrameQueueGetActive(), c1);
    EXPECT_EQ(FrameGetRelation(queue, FRAME_REL_FIRST_CHILD, 0), c1);
}

TEST_F(UiFrameQueue, DestroyingTheActiveChildShowsTheNextAndEndsASelfDestroyingQueue) {
    const uint32_t queue = Queue(1, 1, UI_FRAME_QUEUE_STYLE_SELF_DESTROY);
    const uint32_t c1 = Add(queue, 10);
    const uint32_t c2 = Add(queue, 11);
    // c2 is still there, so the self-destroying style does not act yet; it does when c2 goes.
    FrameDestroy(c1);
    EXPECT_EQ(UiFrameQueueGetActive(), c2);
    EXPECT_TRUE(FrameIsShown(c2));
    FrameDestroy(c2);
    Step();
    EXPECT_FALSE(FrameIsValid(queue)) << "its last child went";
    EXPECT_EQ(UiFrameQueueGetActive(), 0u);
}

TEST_F(UiFrameQueue, ContainerPlacesChildrenByItsNearestEdges) {
    struct Case {
        FramePoint pos;
        const char* child; // a 50 x 20 child in the 200 x 100 container
    };
    // The positions fit a 1024 by 768 screen with y growing upward: 824 + 200 reaches the right
    // edge, 668 + 100 the top, and 412 + 100 and 334 + 50 are the middle. At the far end the
    // child's origin is 200 - 50 = 150 or 100 - 20 = 80; centred it is 75 and 40.
    const Case cases[] = {
        {{824, 0}, "150,0,200,20"},   // lower right of the screen
        {{0, 668}, "0,80,50,100"},    // upper left
        {{412, 334}, "75,40,125,60"}, // centred both ways
    };
    for (const Case& c : cases) {
        const uint32_t container = FrameCreate(0, 0, 1, UiPlacementContainerProc, 0, nullptr);
        FrameSetRect(container, c.pos, {200, 100});
        const uint32_t child = UiPlacementContainerAdd(container, 0, 5, SizedProc, 0);
        // Set before the first Step, so that the first layout already measures the child at this
        // size.
        Sizes()[child] = {50, 20};
        EXPECT_EQ(UiPlacementContainerGetItem(container, 5), child);
        // Two steps are needed: the first layout lets the container learn its anchors and ask for
        // a new layout, and the second places the child by them.
        Step();
        Step();
        FramePoint pos = {}, size = {};
        FrameGetRect(child, &pos, &size, nullptr, nullptr);
        EXPECT_EQ(Rect({pos.x, pos.y, pos.x + size.x, pos.y + size.y}), c.child)
            << c.pos.x << "," << c.pos.y;
        FrameSendMsg(container, UI_PLACEMENT_MSG_REMOVE,
                     reinterpret_cast<const void*>(uintptr_t(5)), nullptr);
        EXPECT_FALSE(FrameIsValid(child));
        FrameDestroy(container);
        Step();
    }
}

TEST_F(UiFrameQueue, ReauthPanelOpensTheDialogOnce) {
    const uint32_t panel = FrameCreate(m_parent, 0, 3, UiReauthProc, 0, nullptr);
    FrameSetRect(panel, {0, 0}, {400, 200});
    Step();
    const uint32_t button = FrameGetChild(panel, UI_REAUTH_BUTTON);
    // The click notification is sent straight to the panel, standing in for a real press on the
    // button.
    FrameNotifyMsg press = {button, UI_REAUTH_BUTTON, CTL_BTN_NOTIFY_CLICK, 0, 0};
    IFrameSend(panel, FRAME_MSG_CHILD_NOTIFY, &press, nullptr);
    const uint32_t dialog = FrameGetChild(panel, UI_REAUTH_DIALOG);
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(FrameHasClass(dialog, UiErrorAuthProc));
    // The button stays disabled while the dialog is open, which keeps a second one from being
    // opened; the dialog's own click notification enables it again.
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameNotifyMsg done = {dialog, UI_REAUTH_DIALOG, CTL_BTN_NOTIFY_CLICK, 0, 0};
    IFrameSend(panel, FRAME_MSG_CHILD_NOTIFY, &done, nullptr);
    EXPECT_TRUE(FrameIsEnabled(button));

    FramePoint pos = {}, size = {};
    FrameGetRect(FrameGetChild(panel, UI_REAUTH_TEXT), &pos, &size, nullptr, nullptr);
    // In the 400 wide panel the text runs from 50 to 350, a margin of 50 on each side.
    EXPECT_EQ(Rect({pos.x, pos.y, pos.x + size.x, pos.y + size.y}), "50,90,350,190");
    FrameGetRect(button, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.y, 50);
    // Half of the panel's width of 400, compared with the middle of the button so that the
    // button's own width does not matter.
    EXPECT_FLOAT_EQ(pos.x + size.x / 2, 200) << "centred";
}

} // namespace

} // namespace uiframequeue_test
