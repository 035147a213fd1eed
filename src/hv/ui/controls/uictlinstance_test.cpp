/*
 * Checks how the instance template creates, feeds and destroys its objects. Recorder writes its
 * handler calls into one shared list, while a logging class beneath the template records which
 * messages got through, so a test can compare both sides of a dispatch. SlotNoter checks the
 * pairing of message ids and handlers without a real frame. Both logs keep growing, so tests clear
 * them just before the step they measure.
 */
#include "hv/ui/controls/uictlinstance.h"

#include "hv/ui/controls/uictltest.h"

namespace uictlinstance_test {

namespace {

using namespace uictltest;

// The list lives outside the recorders because the destructor's entry has to be readable after the
// object is gone.
std::vector<std::string>& Calls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}

// A window that notes every handler it runs, with the frame id it sees.
class Recorder : public UiCtlInstance {
public:
    // Shows the id as the constructor sees it: the template fills it in only after construction,
    // so this logs 0.
    Recorder() { Calls().push_back("construct " + std::to_string(m_frameId)); }
    // Logs m_value to show that the fields still hold their contents when the destructor starts.
    ~Recorder() { Calls().push_back("destruct " + std::to_string(m_value)); }
    void Note(const char* name) { Calls().push_back(name); }

    void OnCreate(const FrameCreateMsg* msg) override {
        // Reports "set" only if the id is nonzero and already names a valid frame, so a template
        // that filled in the id too late would log "create unset".
        Calls().push_back(m_frameId && FrameIsValid(m_frameId) ? "create set" : "create unset");
        // The added 5 sets the stored value apart from the raw parameter: 37 gives 42, and 0 gives
        // 5.
        m_value = uint32_t(msg->createParam) + 5;
    }
    void OnDestroy() override {
        Calls().push_back("destroy " + std::to_string(m_value) +
                          (FrameIsValid(m_frameId) ? " live" : " gone"));
    }
    void OnEnable(uint32_t enabled) override {
        Calls().push_back("enable " + std::to_string(enabled));
    }
    void OnShow(uint32_t shown) override { Calls().push_back("show " + std::to_string(shown)); }
    void OnTick(const FrameTickMsg*) override { Note("tick"); }
    void OnTimer(const FrameMsgTimer* msg) override {
        Calls().push_back("timer " + std::to_string(msg->code));
        // Code 99 is this class's signal to destroy itself. Nothing may follow the call in this
        // handler, as the object may be gone when it returns.
        if (msg->code == 99)
            FrameDestroy(m_frameId); // a window that closes itself from its own handler
    }
    void OnPaint(const FramePaintMsg*) override { Note("paint"); }
    void OnLayout(const FrameLayoutMsg*) override { Note("layout"); }
    void OnMeasure(const FrameMeasureMsg*) override { Note("measure"); }
    void OnKeyDown(const FrameKeyMsg*) override { Note("keydown"); }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        Calls().push_back("child " + std::to_string(msg->notifyId));
    }
    void OnNotify(const FrameNotifyMsg* msg, uint32_t* handled) override {
        Calls().push_back("notify " + std::to_string(msg->notifyId));
        // Id 9 is the one claimed by the window; for other ids the output is left untouched.
        if (msg->notifyId == 9)
            *handled = 1;
    }
    // Index 3 is the last of the four insets, in the order left, bottom, right, top, and is read
    // back as y2.
    void OnNonClientInsets(float* insets) override { insets[3] = 7; }

    uint32_t m_value = 0;
};

// The ids the class below the template received.
std::vector<uint32_t> Lower(uint32_t frameId, std::vector<uint32_t> ids) {
    return MsgsOf(frameId, ids);
}

// The template above the logging class, as a window names its base.
uint32_t Stacked(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Answered before the template is called, because the template has no answer of its own to
    // this query. LogProc becomes the class beneath and can log what the template passes on.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = LogProc;
        return 0;
    }
    return UiCtlInstanceProc<Recorder>(hdr, arg, out);
}

// Notes the slot of every handler it runs: slot numbers are the handlers' places in the table.
class SlotNoter : public UiCtlInstance {
public:
    // A list rather than a single number, so that a message reaching two handlers fails as surely
    // as one reaching none.
    std::vector<int> slots;
    void Hit(int slot) { slots.push_back(slot); }
    // clang-format off
    void OnPreRenderUpdate(const FrameUpdateMsg*) override { Hit(0); }
    void OnTick(const FrameTickMsg*) override { Hit(1); }
    void OnDrawElement(const FrameDrawElementMsg*) override { Hit(2); }
    void OnKeyCommand(const void*) override { Hit(3); }
    void OnCloseQuery(uint32_t*) override { Hit(4); }
    void OnPaint(const FramePaintMsg*) override { Hit(5); }
    void OnCreate(const FrameCreateMsg*) override { Hit(6); }
    // Slots 7, 11 and 12 belong to the reserved handlers. No row of the table expects them, so a
    // message that landed in one would fail its comparison.
    void Reserved8() override { Hit(7); }
    void OnDestroy() override { Hit(8); }
    void OnEnable(uint32_t) override { Hit(9); }
    void OnNonClientInsets(float*) override { Hit(10); }
    void Reserved12(uint32_t) override { Hit(11); }
    void Reserved13(uint32_t) override { Hit(12); }
    void OnKeyDown(const FrameKeyMsg*) override { Hit(13); }
    void OnKeyRemap() override { Hit(14); }
    void OnLanguageChange(const void*) override { Hit(15); }
    void OnMouseDown(const FrameMouseMsg*) override { Hit(16); }
    void OnMouseHover(uint32_t) override { Hit(17); }
    void OnMouseMove(const FrameMouseMsg*) override { Hit(18); }
    void OnMouseUp(const FrameMouseMsg*) override { Hit(19); }
    void OnEventNotice(const void*) override { Hit(20); }
    void OnChildNotify(const FrameNotifyMsg*) override { Hit(21); }
    void OnNotify(const FrameNotifyMsg*, uint32_t*) override { Hit(22); }
    void OnAfterLayout(const FrameAfterLayoutMsg*) override { Hit(23); }
    void OnRender(const float*) override { Hit(24); }
    void OnCustomDraw(const FrameRenderMsg*) override { Hit(25); }
    void OnShow(uint32_t) override { Hit(26); }
    void OnLayout(const FrameLayoutMsg*) override { Hit(27); }
    void OnMeasure(const FrameMeasureMsg*) override { Hit(28); }
    void OnTextDecoded(const void*) override { Hit(29); }
    void OnTimer(const FrameMsgTimer*) override { Hit(30); }
    // clang-format on
};

class UiCtlInstanceTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // The list is static and would otherwise still hold the calls of an earlier test.
        Calls().clear();
    }
    // A logging frame with the template stacked on top.
    uint32_t MakeWindow(uint32_t parent = 0) {
        uint32_t id = MakeAt(parent, 10, 10, 200, 100);
        // The create value 0 makes m_value 5, which is why later tests look for "destruct 5".
        FrameAddClass(id, UiCtlInstanceProc<Recorder>, 0);
        return id;
    }
};

TEST_F(UiCtlInstanceTest, CreateSetsTheFrameBeforeOnCreateAndDestroyRunsOnAWholeInstance) {
    uint32_t parent = MakeParent();
    // The value 37 comes back as 42 in the destroy and destruct entries, proving that both read
    // the instance OnCreate filled.
    uint32_t id = FrameCreate(parent, 0, 3, UiCtlInstanceProc<Recorder>, 37, nullptr);
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], "construct 0") << "the frame id is 0 while constructing";
    EXPECT_EQ(Calls()[1], "create set") << "OnCreate sees the header's frame id";
    Calls().clear();
    FrameDestroy(id);
    ASSERT_GE(Calls().size(), 2u);
    // Counted from the end, since destroying the frame may run other handlers that log before
    // these two.
    EXPECT_EQ(Calls()[Calls().size() - 2], "destroy 42 live")
        << "OnDestroy reads the fields of the instance";
    EXPECT_EQ(Calls().back(), "destruct 42") << "the destructor runs after OnDestroy";
}

TEST_F(UiCtlInstanceTest, HandlersRunFirstAndEveryMessageGoesOnToTheLowerClass) {
    uint32_t id = MakeWindow();
    // Lets the work of the first frame finish before the logs are cleared, so it is not mistaken
    // for the effect of a case.
    Step();
    Calls().clear();
    T().log.clear();

    struct Case {
        const char* what;
        std::function<void()> act;
        std::string call;
        uint32_t msgId;
    };
    const Case cases[] = {
        {"disable", [id] { FrameEnable(id, 0); }, "enable 0", FRAME_MSG_ENABLED},
        {"hide", [id] { FrameShow(id, 0); }, "show 0", FRAME_MSG_SHOWN},
        {"timer",
         [&] {
             // Setting the timer does not deliver it; the message comes with the Step below. The
             // other rows take effect within their own call.
             FrameSetTimer(id, 4, 0);
             Step();
         },
         "timer 4", FRAME_MSG_TIMER},
        {"notify", [id] { FrameNotify(id, 8, 0, 0); }, "notify 8", FRAME_MSG_NOTIFY},
    };
    for (const Case& c : cases) {
        Calls().clear();
        T().log.clear();
        c.act();
        // The expected entry may stand anywhere among the calls, because one action can set off
        // further handlers. The lower class, in contrast, must see the message exactly once.
        EXPECT_NE(std::find(Calls().begin(), Calls().end(), c.call), Calls().end()) << c.what;
        EXPECT_EQ(Lower(id, {c.msgId}).size(), 1u) << c.what << " reaches FrameDefProc";
    }
}

TEST_F(UiCtlInstanceTest, MessageTenAndControlMessagesReachOnlyTheDefaultProcedure) {
    uint32_t id = MakeWindow();
    Calls().clear();
    T().log.clear();
    for (uint32_t msgId : {70u, 71u, 90u, 0x7FFFFFFFu})
        FrameSendMsg(id, msgId, nullptr, nullptr);
    EXPECT_TRUE(Calls().empty()) << "no slot for control messages";
    // The four ids fall to the default branch of the switch, yet the dispatch still hands each of
    // them to FrameDefProc.
    EXPECT_EQ(Lower(id, {70, 71, 90, 0x7FFFFFFF}).size(), 4u);

    // Uses Stacked instead of MakeWindow so that the template and its base are both there from the
    // creation of the frame, and the lower class sees the create messages pass through the
    // template.
    uint32_t child = FrameCreate(0, 0, 1, Stacked, 0, nullptr);
    EXPECT_EQ(Lower(child, {FRAME_MSG_CREATE, FRAME_MSG_CREATED}),
              (std::vector<uint32_t>{FRAME_MSG_CREATE, FRAME_MSG_CREATED}))
        << "the created message (10) goes down the chain";
    FrameDestroy(child);
}

TEST(UiCtlInstance, EachMessageReachesTheHandlerInItsSlot) {
    // {message, slot}; -1: no handler, the message only goes down the chain.
    const std::pair<uint32_t, int> cases[] = {
        {60, 0},  {61, 1},  {1, 2},   {3, 3},   {7, 4},   {8, 5},   {9, 6},   {11, 8},  {12, 9},
        {19, 10}, {30, 13}, {63, 14}, {64, 15}, {34, 16}, {35, 17}, {42, 18}, {44, 19}, {66, 20},
        {46, 21}, {47, 22}, {48, 23}, {67, 24}, {49, 25}, {50, 26}, {51, 27}, {52, 28}, {54, 29},
        {55, 30}, {2, -1},  {4, -1},  {5, -1},  {6, -1},  {10, -1}, {20, -1}, {21, -1}, {31, -1},
        {32, -1}, {45, -1}, {53, -1}, {62, -1}, {65, -1}, {68, -1}, {69, -1}, {70, -1}, {88, -1},
    };
    // Records large enough for any handler's view of them; no frame, so the default procedure
    // answers nothing.
    alignas(8) uint8_t record[256] = {};
    alignas(8) uint8_t output[256] = {};
    for (const auto& [msgId, slot] : cases) {
        // A new noter for each row keeps the hits of earlier messages out of the comparison.
        SlotNoter noter;
        // Converted to the base pointer first, the same form in which the template stores an
        // instance in the slot.
        uintptr_t param = reinterpret_cast<uintptr_t>(static_cast<UiCtlInstance*>(&noter));
        const FrameMsgHdr hdr = {0, msgId, &param, 0, 0, 0};
        UiCtlInstanceDispatch(&noter, &hdr, record, output);
        // A slot of -1 becomes an empty list: message 11 expects {8}, while message 10 expects no
        // hit at all.
        const std::vector<int> expected = slot < 0 ? std::vector<int>{} : std::vector<int>{slot};
        EXPECT_EQ(noter.slots, expected) << "message " << msgId;
    }
}

TEST_F(UiCtlInstanceTest, BroadcastsReachOnlyRegisteredFrames) {
    uint32_t id = MakeWindow();
    Calls().clear();
    Step();
    // The Step before registration gives the baseline; without it the count of 1 below would not
    // show that registering made the difference.
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "tick"), 0);
    FrameRegisterMsg(id, FRAME_MSG_TICK);
    Step();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "tick"), 1);
}

TEST_F(UiCtlInstanceTest, OnNotifyCanMarkItsOwnNotificationHandled) {
    uint32_t parent = MakeParent();
    uint32_t child = MakeWindow(parent);
    FrameNotify(child, 8, 0, 0);
    FrameNotify(child, 9, 0, 0);
    // Both notifications reach the child's own handler, but the parent notes just the 8.
    EXPECT_EQ(NotesOf(child), std::vector<uint32_t>{8}) << "9 was handled by the child itself";
}

TEST_F(UiCtlInstanceTest, InsetsComeThroughTheOutputRecord) {
    uint32_t id = MakeWindow();
    EXPECT_EQ(FrameGetNonClientInsets(id).y2, 7.0f);
}

TEST_F(UiCtlInstanceTest, NoInstanceMeansNoDispatchAndAnEmptySlotAfterDestroy) {
    uint32_t id = MakeWindow();
    // MakeWindow added the template last, so it is the back entry. The pointer leads into the
    // frame's class list and must not be used once the frame is destroyed.
    uintptr_t* slot = &FrameLookup(id)->classes.back().param;
    EXPECT_NE(*slot, 0u);
    // The header carries the template's real place in the class list, so a stray call to
    // FrameDefProc would reach the logging class and show up in its log.
    uint32_t index = uint32_t(FrameLookup(id)->classes.size() - 1);

    // A separate zero slot stands in for the real one, leaving the frame's own instance untouched
    // by the direct call.
    uintptr_t empty = 0;
    FrameMsgHdr hdr = {id, FRAME_MSG_PAINT, &empty, 0, 0, index};
    FramePaintMsg paint = {};
    Calls().clear();
    T().log.clear();
    UiCtlInstanceProc<Recorder>(&hdr, &paint, nullptr);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Lower(id, {FRAME_MSG_PAINT}).empty()) << "not even FrameDefProc is called";

    // The header has no slot at all here, so the template has to test the pointer before reading
    // through it.
    FrameMsgHdr after = {0, FRAME_MSG_CLASS_SHUTDOWN, nullptr, 0, 0, 0};
    UiCtlInstanceProc<Recorder>(&after, nullptr, nullptr);
    EXPECT_TRUE(Calls().empty()) << "class messages get no answer";

    // The real instance lived through the calls above and is destroyed with its frame, logging 0 +
    // 5.
    FrameDestroy(id);
    EXPECT_EQ(Calls().back(), "destruct 5");
}

TEST_F(UiCtlInstanceTest, AHandlerMayDestroyItsOwnFrame) {
    uint32_t id = MakeWindow();
    // Code 99 makes the recorder destroy its frame inside OnTimer. If the destroy message arrives
    // while the timer message is still being handled, the outer template call does not delete a
    // second time, because its own message id is not FRAME_MSG_DESTROY.
    FrameSetTimer(id, 99, 0);
    Step();
    EXPECT_FALSE(FrameIsValid(id));
    ASSERT_GE(Calls().size(), 2u);
    EXPECT_EQ(Calls().back(), "destruct 5") << "the instance went with its frame, once";
}

// Covers the three ways a slot can be wrong: no slot pointer, a slot holding zero, and a create
// message for a slot that is already filled. Each death test runs its statement in a child
// process, so the window here survives all three.
TEST_F(UiCtlInstanceTest, BrokenSlotsAreFatal) {
    uint32_t id = MakeWindow();
    uintptr_t* slot = &FrameLookup(id)->classes.back().param;
    FrameMsgHdr noSlot = {id, FRAME_MSG_PAINT, nullptr, 0, 0, 0};
    EXPECT_DEATH(UiCtlInstanceGet(&noSlot), "hdr.param");
    uintptr_t empty = 0;
    FrameMsgHdr emptySlot = {id, FRAME_MSG_PAINT, &empty, 0, 0, 0};
    EXPECT_DEATH(UiCtlInstanceGet(&emptySlot), "ptr");
    // Uses the live slot, whose value is not zero, so the create is refused before a second object
    // could overwrite the first.
    FrameMsgHdr again = {id, FRAME_MSG_CREATE, slot, 0, 0, 0};
    uintptr_t param = 0;
    // The pattern is a regular expression, so the star of the asserted text has to be escaped.
    EXPECT_DEATH(UiCtlInstanceProc<Recorder>(&again, &param, nullptr), "!\\*hdr.param");
}

} // namespace

} // namespace uictlinstance_test
