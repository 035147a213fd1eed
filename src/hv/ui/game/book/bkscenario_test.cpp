// The book reader against the loopback game server playing tools/gamepeer/books.gps: the
// inventory with a book and a page item comes in through the item client, the book opens on
// the item client's event through a small opener (as the game view does), the pages turn, a
// carried page goes in (100), a held one comes out (101), the book leaving the bags closes the
// window, and a second book's command button goes out (99); then the other views: a page
// dropped on the display book goes in (100), a page dropped on the collection goes in (100),
// a held one dragged out of it by the pointer onto the backpack comes out there (101), and the
// letter shows its text.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/event/evtint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/model/mdlapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookflip.h"
#include "hv/ui/game/inventory/invbag.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

constexpr uint32_t DRAG_ITEM = 5; // an inventory item's drag
constexpr uint64_t SIM_FILETIME = 134000000000000000ull;

class BookScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        // A pressed collection slot takes the mouse capture, which asks the event layer: the
        // test runs in a context of its own made once the event layer has its slot, so it is
        // an event context as the game's is. Nothing ticks it.
        evttest::Fake() = evttest::FakePlatform();
        EventSetPlatform(&evttest::FAKE_PLATFORM);
        EventContextCreate([](const EventDispatchRecord*, const void*) {}, 0, nullptr, nullptr);
        m_props = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_props);
        TimeSimStart(SIM_FILETIME, TimeGetRealMs()); // an event context's clock is simulated
        // The display book's model view draws through a device: the recording back end's.
        ImgStartup();
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        UiControlTest::SetUp();
        PropContextSet(nullptr);
        m_net.Up();
        PropContextSet(m_props);
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        m_opener = MakeAt(0, 0, 0, 10, 10);
        FrameAddClass(m_opener, frtest::LogProc, 0);
        FrameRegisterMsg(m_opener, ITEM_EVENT_PAIR_310);
        frtest::T().hooks[m_opener] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId != ITEM_EVENT_PAIR_310)
                return ~0u;
            if (!m_window || !FrameIsValid(m_window)) {
                m_window = FrameCreate(m_parent, 0x20, 10, BookWindowProc, 0, u"Book");
                ++m_opened;
                FrameSetRect(m_window, {100, 100}, {600, 520});
            }
            FrameSendMsg(m_window, BOOK_MSG_OPEN, arg, nullptr);
            return 0;
        };
    }
    void TearDown() override {
        frtest::T().hooks.clear();
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        GrDeviceFlush(nullptr);
        PropContextSet(nullptr);
        m_net.Down();
        PropContextSet(m_props);
        UiControlTest::TearDown();
        ModelShutdown();
        HandleCloseIfOpen(m_device);
        RecStop();
        TimeSimDisable();
        PropContextSet(nullptr);
        PropContextDestroy(m_props);
        uint32_t now = TimeGetRealMs();
        for (int i = 0; i < 16 && EventContextCount(); ++i) {
            EventQuit();
            EventStep(now += 100000, 1);
        }
        EventSetPlatform(nullptr);
        EventLayerReset();
    }
    // One tick and render step; the device draws what the 3-D views queued.
    void Step(uint32_t ms = 16) {
        UiControlTest::Step(ms);
        GrDeviceFlush(nullptr);
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    uint32_t View() const {
        return m_window && FrameIsValid(m_window) ? FrameGetChild(m_window, 0) : 0;
    }
    BookFlipState State() const {
        BookFlipState state;
        FrameSendMsg(View(), BOOK_FLIP_MSG_STATE, nullptr, &state);
        return state;
    }
    void Settle() {
        for (int i = 0; i < 600; ++i) {
            const BookFlipState s = State();
            if (s.spring.pos == s.spring.target && s.pageFront == s.pageTarget)
                return;
            Step(16);
        }
    }
    void Mouse(uint32_t msgId, float x, float y, uint32_t buttons = 1) {
        FrameMouseMsg msg = {0, 0, x, y, 0, buttons, 0};
        IFrameSend(View(), msgId, &msg, nullptr);
    }
    // The resting spread's half: 0 the picture, 1 the text.
    uint32_t Half(uint32_t side) const {
        const BookFlipState s = State();
        const uint32_t sheet = FrameGetChild(View(), s.front[0] ? 0 : 1);
        const uint32_t holder = FrameGetChild(sheet, side);
        return holder ? FrameGetChild(holder, 0) : 0;
    }
    // What an inventory slot's drag of the item delivers when dropped on the book.
    void DropItem(uint32_t item) {
        FrameDragMsg drag = {0, 0, DRAG_ITEM, &item, 0, 0, 0};
        IFrameSend(View(), FRAME_MSG_DROP, &drag, nullptr);
    }
    // The pointer: the event layer's button state and the frame system's input together.
    void Pointer(uint32_t msgId, FramePoint at) {
        uint8_t record[EVENT_MOUSE_RECORD_BYTES] = {};
        StoreF32(record + 8, at.x / 1024.0f);
        StoreF32(record + 12, at.y / 768.0f);
        StoreU32(record + 16, msgId == FRAME_MSG_MOUSE_UP ? 0 : 1);
        EventUpdateInputState(msgId == FRAME_MSG_MOUSE_DOWN ? EVENT_MOUSE_DOWN
                              : msgId == FRAME_MSG_MOUSE_UP ? EVENT_MOUSE_UP
                                                            : EVENT_MOUSE_MOVE,
                              sizeof record, record);
        if (msgId == FRAME_MSG_MOUSE_DOWN)
            Press(at.x, at.y);
        else if (msgId == FRAME_MSG_MOUSE_UP)
            Release(at.x, at.y);
        else
            MoveTo(at.x, at.y, 1);
    }
    static FramePoint Middle(uint32_t frameId) {
        const FrameRectF r = FrameGetScreenRect(frameId);
        return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
    }
    bool Showing(FrameProc proc) {
        return m_net.Run([&] { return View() && FrameHasClass(View(), proc); });
    }
    void Go(uint32_t page) {
        FrameSendMsg(View(), BOOK_FLIP_MSG_GO, reinterpret_cast<const void*>(uintptr_t(page)),
                     nullptr);
        Settle();
    }

    msclitest::NetScene m_net;
    PropContext* m_props = nullptr;
    HandleRec* m_device = nullptr;
    uint32_t m_parent = 0;
    uint32_t m_opener = 0;
    uint32_t m_window = 0;
    uint32_t m_opened = 0; // windows made: a closed book needs a new one
};

TEST_F(BookScenario, ABookFromTheGameServer) {
    ASSERT_TRUE(Connect(GAMEPEER_BOOKS_SCRIPT));
    ASSERT_TRUE(m_net.Run([&] { return View() != 0; })) << "the book opened";
    ASSERT_TRUE(FrameHasClass(View(), BookFlipProc));
    EXPECT_EQ(BookGetContext()->pageMask, 0b101u) << "pages 1 and 3 held";
    EXPECT_EQ(State().pageCount, 5u);

    // A drag released past 65 % falls back; one released before it turns; a corner click turns.
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 200);
    Mouse(FRAME_MSG_MOUSE_MOVE, 340, 200);
    Mouse(FRAME_MSG_MOUSE_UP, 340, 200, 0);
    Settle();
    EXPECT_EQ(State().pageFront, 0);
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 200);
    Mouse(FRAME_MSG_MOUSE_MOVE, 300, 200);
    Mouse(FRAME_MSG_MOUSE_UP, 300, 200, 0);
    Settle();
    EXPECT_EQ(State().pageFront, 1);
    Mouse(FRAME_MSG_MOUSE_DOWN, 500, 20);
    Mouse(FRAME_MSG_MOUSE_UP, 500, 20, 0);
    Settle();
    EXPECT_EQ(State().pageFront, 2);
    // The contents, then its entry of page 4: a far jump.
    FrameNotify(FrameGetChild(View(), 3), CTL_BTN_NOTIFY_CLICK, 0, 0);
    Settle();
    ASSERT_EQ(State().pageFront, 0);
    Go(4);
    EXPECT_EQ(State().pageFront, 4);

    // Page 2 is carried: its put-in button; page 3 is held and removable: its take-out button.
    Go(2);
    ASSERT_TRUE(FrameIsShown(FrameGetChild(Half(1), 0))) << "the put-in button";
    FrameNotify(FrameGetChild(Half(1), 0), CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(100) == 1; }));
    Go(3);
    ASSERT_TRUE(FrameIsShown(FrameGetChild(Half(0), 0))) << "the take-out button";
    FrameNotify(FrameGetChild(Half(0), 0), CTL_BTN_NOTIFY_CLICK, 0, 0);
    // The server takes the book from the bags: the window closes, and the second book needs a
    // new one. It offers its command in an outpost.
    ASSERT_TRUE(m_net.Run([&] { return m_opened == 2 && View() != 0; }));
    EXPECT_EQ(BookGetContext()->book, 20u);
    MissionCliGetContext()->map = 0;
    Go(1);
    const uint32_t command = FrameGetChild(Half(0), 1);
    ASSERT_TRUE(command && FrameIsShown(command));
    FrameNotify(command, CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(99) == 1; }));

    // The display book holds no page: the dropped page item narrows its contents to the page,
    // whose entry puts it in.
    ASSERT_TRUE(Showing(BookDisplayProc));
    EXPECT_EQ(BookGetContext()->book, 3u);
    DropItem(204);
    const uint32_t contents = FrameGetChild(FrameGetChild(View(), 2), 0);
    const uint32_t entry =
        CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(contents, 3)), 1);
    ASSERT_TRUE(entry) << "the dropped page's entry";
    FrameNotify(FrameGetChild(entry, 0), CTL_BTN_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(100) == 2; }));

    // The collection: page 2's item dropped on it goes in.
    ASSERT_TRUE(Showing(BookCollectionProc));
    EXPECT_EQ(BookGetContext()->book, 4u);
    DropItem(206);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(100) == 3; }));
    // Page 1 is held and removable: the pointer drags it out of its slot onto the backpack's
    // empty slot 8, which asks for it there (101 {book, page 1 - 1, bag 40, slot 8}).
    const uint32_t backpack = FrameCreate(m_parent, 0, 1, InvBagProc, 0, nullptr);
    FrameSetRect(backpack, {720, 100}, {260, 300});
    Step();
    const uint32_t grid = FrameGetChild(FrameGetChild(View(), 1), 0);
    const uint32_t held = CtlFrameListGetItemFrameId(grid, 1);
    const uint32_t empty = FrameGetChild(backpack, INV_BAG_SLOT_CODE_FIRST + 8);
    ASSERT_TRUE(held && empty) << held << " " << empty;
    const FramePoint from = Middle(held), to = Middle(empty);
    Pointer(FRAME_MSG_MOUSE_MOVE, from);
    Pointer(FRAME_MSG_MOUSE_DOWN, from);
    Pointer(FRAME_MSG_MOUSE_MOVE, {from.x + 4, from.y});
    Pointer(FRAME_MSG_MOUSE_MOVE, to);
    Pointer(FRAME_MSG_MOUSE_UP, to);
    ASSERT_TRUE(m_net.Run([&] { return m_net.Received(101) == 2; }));
    // The letter shows its first page's text; its close button closes the book.
    ASSERT_TRUE(Showing(BookLetterProc));
    Step(16);
    std::u16string letter;
    CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(FrameGetChild(View(), 1), 1)), &letter);
    EXPECT_EQ(letter, u"Letter");
    FrameNotify(FrameGetChild(View(), 0), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsValid(m_window));
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
