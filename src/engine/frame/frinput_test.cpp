/*
 * Feeds keyboard, mouse and input-method events into the frame system and checks which frame hears
 * about them and what state is left behind. Tests build frames with MakeAt, send input through the
 * IFrame calls or event payloads, and read the outcome from T().log, from hooks set on single
 * frames, or from the recorded draw lines. The log keeps growing until it is cleared, so a test
 * clears it right before the step whose messages it counts. Tests that aim the pointer at a frame
 * call Step after making it, so that it has been placed on the screen.
 */
#include "engine/frame/frtest.h"

#include "base/os/win32/oskeys.h"
#include "engine/event/eventapi.h"

namespace {

using namespace frtest;
using FrameKeys = FrameTest;

// Focus messages carry a plain number in the logged argument instead of a pointer: 0 for losing
// the focus and 1 for gaining it.
uint32_t Value(uintptr_t arg) {
    return uint32_t(arg);
}

TEST_F(FrameKeys, FocusProtocolOldHolderLosesFirst) {
    uint32_t a = MakeAt(0, 0, 0, 10, 10);
    uint32_t b = MakeAt(0, 20, 0, 10, 10);
    FrameSetFocus(a);
    T().log.clear();
    // Starts as true so that the check also fails if the hook never sees a focus message.
    bool aHadBitWhenTold = true;
    T().hooks[a] = [&](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_FOCUS)
            aHadBitWhenTold = FrameHasFocus(a);
        return ~0u;
    };
    // Focus moves straight from a to b, so the log should hold exactly two focus messages, with
    // the loss at a before the gain at b.
    FrameSetFocus(b);
    std::vector<std::pair<uint32_t, uint32_t>> focusMsgs;
    for (const Msg& m : T().log) {
        if (m.msgId == FRAME_MSG_FOCUS)
            focusMsgs.push_back({m.frameId, Value(m.arg)});
    }
    EXPECT_EQ(focusMsgs, (std::vector<std::pair<uint32_t, uint32_t>>{{a, 0}, {b, 1}}));
    EXPECT_FALSE(aHadBitWhenTold) << "the old holder loses the bit before its message";
    EXPECT_EQ(FrameGetFocus(), b);
    FrameShow(b, 0);
    EXPECT_EQ(FrameGetFocus(), 0u) << "hiding the focus frame drops the focus";
    EXPECT_EQ(FrameSetFocus(b), 0u) << "a hidden frame cannot take the focus";
}

// Sets a focus frame against another frame with hot keys and walks through who wins: the kind of
// key, the modifiers and the priority flag each change the answer.
TEST_F(FrameKeys, HotKeysAgainstTheFocus) {
    uint32_t focus = MakeAt(0, 0, 0, 10, 10);
    uint32_t behind = MakeAt(0, 20, 0, 10, 10);
    FrameSetFocus(focus);
    FrameRegisterKey(behind, 36, 0); // F5
    FrameRegisterKey(behind, 60, 0); // not a function key
    struct Case {
        uint32_t key;
        uint32_t mods;
        uint32_t receiver;
    };
    const Case cases[] = {
        {36, 0, behind}, // function keys go to the hot key
        {60, 0, focus},  // other keys to the focus frame
        {36, 4, focus},  // an exact registration does not match Shift
    };
    // The press and its release must reach the same receiver. Sending the release also leaves no
    // key held for the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        T().log.clear();
        IFrameKeyDown({c.key, 0, c.mods});
        IFrameKeyUp({c.key, 0, c.mods});
        EXPECT_EQ(Count(c.receiver, FRAME_MSG_KEY_DOWN), 1u);
        EXPECT_EQ(Count(c.receiver, FRAME_MSG_KEY_UP), 1u);
    }
    // Key 60 went to the focus in the table above. Registering it again with priority is the only
    // thing that changes here.
    FrameRegisterKey(behind, 60, FRAME_KEY_PRIORITY);
    T().log.clear();
    IFrameKeyDown({60, 0, 0});
    EXPECT_EQ(Count(behind, FRAME_MSG_KEY_DOWN), 1u) << "priority wins over the focus";
    IFrameKeyUp({60, 0, 0});
    FrameRegisterKey(behind, 50, FRAME_KEY_ANY_MODIFIERS);
    // With no focus frame to compete, key 50 can reach behind only if the registration matches in
    // spite of the modifier value 4.
    FrameSetFocus(0);
    T().log.clear();
    IFrameKeyDown({50, 0, 4});
    EXPECT_EQ(Count(behind, FRAME_MSG_KEY_DOWN), 1u) << "any modifiers matches Shift";
    IFrameKeyUp({50, 0, 4});
}

TEST_F(FrameKeys, ReleaseGoesToTheFrameThatGotThePress) {
    uint32_t a = MakeAt(0, 0, 0, 10, 10);
    uint32_t b = MakeAt(0, 20, 0, 10, 10);
    FrameSetFocus(a);
    IFrameKeyDown({60, 0, 0});
    // The focus changes while key 60 is still down. The release has to follow the press to a, or a
    // would believe the key is held for good.
    FrameSetFocus(b);
    T().log.clear();
    IFrameKeyUp({60, 0, 0});
    EXPECT_EQ(Count(a, FRAME_MSG_KEY_UP), 1u);
    EXPECT_EQ(Count(b, FRAME_MSG_KEY_UP), 0u);
    // The focus is now b, so b holds key 61 when it gets disabled. It receives its release at that
    // moment, and the count must stay at 1 when the real release arrives.
    IFrameKeyDown({61, 0, 0});
    T().log.clear();
    FrameEnable(b, 0);
    EXPECT_EQ(Count(b, FRAME_MSG_KEY_UP), 1u) << "disabling releases held keys";
    IFrameKeyUp({61, 0, 0});
    EXPECT_EQ(Count(b, FRAME_MSG_KEY_UP), 1u) << "and the later release goes nowhere";
}

TEST_F(FrameKeys, ModalFramesConfineKeys) {
    uint32_t outside = MakeAt(0, 0, 0, 10, 10);
    FrameRegisterKey(outside, 70, 0);
    // The outside frame has both the focus and a hot key, so the modal frame has to shut off both
    // routes to it.
    FrameSetFocus(outside);
    uint32_t modal = MakeAt(0, 100, 100, 100, 100, FRAME_STYLE_MODAL);
    EXPECT_EQ(FrameGetFocus(), 0u) << "a modal frame clears the focus";
    // A child of the modal frame, whose hot key must go on working while the one outside is
    // blocked.
    uint32_t inside = MakeAt(modal, 0, 0, 10, 10);
    FrameRegisterKey(inside, 71, 0);
    T().log.clear();
    IFrameKeyDown({70, 0, 0});
    IFrameKeyDown({71, 0, 0});
    EXPECT_EQ(Count(outside, FRAME_MSG_KEY_DOWN), 0u);
    EXPECT_EQ(Count(inside, FRAME_MSG_KEY_DOWN), 1u);
    IFrameKeyUp({70, 0, 0});
    IFrameKeyUp({71, 0, 0});
    FrameDestroy(modal);
    EXPECT_EQ(FrameGetFocus(), outside) << "the saved focus comes back";
}

TEST_F(FrameKeys, RemapFindWalksEveryKeyBoundToACommand) {
    uint32_t table[KEYS];
    FrameGetKeyRemap(KEYS, table);
    // Only the first and last entries are changed, so the search is tested at both ends of the
    // table. The old values are put back at the end.
    const uint32_t saved[2] = {table[0], table[KEYS - 1]};
    table[0] = 500;
    table[KEYS - 1] = 500;
    FrameSetKeyRemap(KEYS, table);
    // Each row gives the start index, the expected return value, the key reported and the index to
    // continue from. Starting at 0 finds key 0 and continues at 1, and from there the last key is
    // found and the index becomes KEYS. The value 77 shows that a failed search leaves osKey
    // alone, and a start beyond the table comes back as KEYS.
    struct Step {
        uint32_t from, found, osKey, next;
    } steps[] = {
        {0, 1, 0, 1}, {1, 1, KEYS - 1, KEYS}, {KEYS, 0, 77, KEYS}, {KEYS + 9, 0, 77, KEYS}};
    for (const Step& step : steps) {
        uint32_t enumIndex = step.from, osKey = 77;
        EXPECT_EQ(FrameKeyRemapFind(500, &enumIndex, &osKey), step.found) << "from " << step.from;
        EXPECT_EQ(osKey, step.osKey) << "from " << step.from;
        EXPECT_EQ(enumIndex, step.next) << "from " << step.from;
    }
    uint32_t enumIndex = 0, osKey = 77;
    EXPECT_EQ(FrameKeyRemapFind(501, &enumIndex, &osKey), 0u) << "a command no key is bound to";
    EXPECT_EQ(enumIndex, KEYS);
    table[0] = saved[0];
    table[KEYS - 1] = saved[1];
    FrameSetKeyRemap(KEYS, table);
}

TEST_F(FrameKeys, RemappedKeyOnlyThroughAWinningHotKey) {
    uint32_t focus = MakeAt(0, 0, 0, 10, 10);
    FrameSetFocus(focus);
    uint32_t table[KEYS];
    FrameGetKeyRemap(KEYS, table);
    // Pressing OS key 80 now stands for key 90. The lookup below goes the other way and gets from
    // 90 back to 80.
    table[80] = 90;
    FrameSetKeyRemap(KEYS, table);
    uint32_t enumIndex = 0, osKey = 0;
    EXPECT_EQ(FrameKeyRemapFind(90, &enumIndex, &osKey), 1u);
    EXPECT_EQ(osKey, 80u);
    std::vector<uint32_t> delivered;
    T().any = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_KEY_DOWN)
            delivered.push_back(static_cast<const FrameKeyMsg*>(arg)->key);
        return ~0u;
    };
    // Pressed twice: first with only a focus frame, which gets the raw key 80, then with a
    // priority hot key on 90, which gets the remapped key. This yields the expected pair 80, 90.
    IFrameKeyDown({80, 0, 0});
    IFrameKeyUp({80, 0, 0});
    uint32_t hot = MakeAt(0, 20, 0, 10, 10);
    FrameRegisterKey(hot, 90, FRAME_KEY_PRIORITY);
    IFrameKeyDown({80, 0, 0});
    IFrameKeyUp({80, 0, 0});
    EXPECT_EQ(delivered, (std::vector<uint32_t>{80, 90}));
}

TEST_F(FrameKeys, CharactersGoToCapturesOrThePressedFocus) {
    uint32_t focus = MakeAt(0, 0, 0, 10, 10);
    FrameSetFocus(focus);
    uint32_t chr[3] = {u'a', 0, 0};
    // Sent before any key press, so the focus frame must not hear it. The same character is
    // delivered once key 60 has been pressed there.
    IFrameKeyChar(chr);
    EXPECT_EQ(Count(focus, FRAME_MSG_CHAR), 0u) << "no press of the focus produced it";
    IFrameKeyDown({60, 0, 0});
    IFrameKeyChar(chr);
    EXPECT_EQ(Count(focus, FRAME_MSG_CHAR), 1u);
    IFrameKeyUp({60, 0, 0});
    // A capturing frame gets characters without having had a press of its own, which is why key 60
    // is released first.
    uint32_t capture = MakeAt(0, 20, 0, 10, 10);
    FrameCaptureKeys(capture, 0);
    IFrameKeyChar(chr);
    EXPECT_EQ(Count(capture, FRAME_MSG_CHAR), 1u);
    // The second word marks the character as a repeat. The capture was made with flags of 0, so
    // the count stays at 1.
    uint32_t repeated[3] = {u'a', 1, 0};
    IFrameKeyChar(repeated);
    EXPECT_EQ(Count(capture, FRAME_MSG_CHAR), 1u) << "repeats need the repeat flag";
}

// Mouse --------------------------------------------------------------------------------------

using FrameMouse = FrameTest;

// Tests give positions in units of a 1024x768 screen with y growing upwards. The helpers divide by
// these sizes because the IFrame mouse calls take fractions of the screen, so x 512 becomes 0.5.
constexpr float W = 1024;
constexpr float H = 768;

// buttonsAfter is the mask of buttons held once the press has happened: 1 for button 0 and 0x10
// for button 4. A flag of 1 marks a double click.
void Down(uint32_t button, float x, float y, uint32_t buttonsAfter, uint32_t flag = 0) {
    IFrameMouseDown({button, flag, x / W, y / H, 0, buttonsAfter, 0}, x / W, y / H);
}

// Here the mask describes what is still held after the release, so it is 0 when the last button
// goes up.
void Up(uint32_t button, float x, float y, uint32_t buttonsAfter) {
    IFrameMouseUp({button, 0, x / W, y / H, 0, buttonsAfter, 0}, x / W, y / H);
}

void MoveTo(float x, float y, uint32_t buttons = 0) {
    IFrameMouseMove(x / W, y / H, buttons, 0);
}

// Returns the messages in the order they were logged. The logged argument is a number and is
// turned back into the message pointer here.
std::vector<const FrameMouseMsg*> MouseMsgs(uint32_t frameId, uint32_t msgId) {
    std::vector<const FrameMouseMsg*> out;
    for (const Msg& m : T().log) {
        if (m.frameId == frameId && m.msgId == msgId)
            out.push_back(reinterpret_cast<const FrameMouseMsg*>(m.arg));
    }
    return out;
}

TEST_F(FrameMouse, ReleaseGoesBackToThePressedFrame) {
    uint32_t a = MakeAt(0, 0, 0, 100, 100);
    uint32_t b = MakeAt(0, 200, 0, 100, 100);
    Step();
    // Starts at 9, a value the message is not expected to carry, so that a release that never
    // arrives is not mistaken for over being 0.
    uint32_t overOnUp = 9;
    T().hooks[a] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_MOUSE_UP)
            overOnUp = static_cast<const FrameMouseMsg*>(arg)->over;
        return ~0u;
    };
    MoveTo(50, 50);
    // The button goes down inside a, the pointer crosses to x 250 inside b, and the button comes
    // up there. The release still belongs to a, and b hears of neither press nor release.
    Down(0, 50, 50, 1);
    MoveTo(250, 50, 1);
    Up(0, 250, 50, 0);
    EXPECT_EQ(Count(a, FRAME_MSG_MOUSE_UP), 1u);
    EXPECT_EQ(overOnUp, 0u) << "released over another frame";
    EXPECT_EQ(Count(b, FRAME_MSG_MOUSE_UP), 0u);
    EXPECT_EQ(Count(b, FRAME_MSG_MOUSE_DOWN), 0u);
}

// A new screen size re-places every frame at the next render, the same size again included
// (the window system repeats it when the window is moved). Wheel steps that arrive first, a
// quick turn within one frame, each still reach the frame under the pointer, at its place.
TEST_F(FrameMouse, WheelStepsBeforeTheRenderAfterANewScreenSizeAllArrive) {
    struct Case {
        uint32_t width, height; // pixels, and frame units at a pixel size of 1
    };
    // The first case repeats the current size and the second really changes it. Both must behave
    // the same.
    for (const Case& c : {Case{1024, 768}, Case{1280, 1024}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        IFrameOnScreenSize(1024, 768);
        uint32_t view = MakeAt(0, 100, 100, 200, 200);
        FrameSetMouseFlags(view, 0x20, 0);
        Step();
        std::vector<FrameMouseMsg> steps;
        // Messages are copied by value because they are compared only after all the wheel steps
        // have been sent.
        T().hooks[view] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_MOUSE_WHEEL)
                steps.push_back(*static_cast<const FrameMouseMsg*>(arg));
            return ~0u;
        };
        IFrameOnScreenSize(c.width, c.height);
        constexpr unsigned STEPS = 5;
        // No Step runs between the size change and these calls, and that gap is what is being
        // tested. The pointer is at 150,130 in units of the new size, which is 50,30 inside a view
        // placed at 100,100.
        for (unsigned i = 0; i < STEPS; ++i)
            IFrameMouseWheel(-120, 150.0f / float(c.width), 130.0f / float(c.height), 0, 0);
        ASSERT_EQ(steps.size(), STEPS) << "wheel steps were lost before the frames were placed";
        for (const FrameMouseMsg& step : steps) {
            // The wheel distance travels in the button field, so it has to be read back as a
            // signed number.
            EXPECT_EQ(int32_t(step.button), -120);
            EXPECT_FLOAT_EQ(step.x, 50);
            EXPECT_FLOAT_EQ(step.y, 30);
        }
        FrameDestroy(view);
    }
}

TEST_F(FrameMouse, HoverSkipsFramesWithoutTheHoverFlagAndStopsAtModals) {
    uint32_t below = MakeAt(0, 0, 0, 100, 100);
    uint32_t above = MakeAt(0, 0, 0, 100, 100);
    // Both frames cover the same square, with above in front. Once its hover flag is cleared, the
    // pointer should pass through it to below.
    FrameSetDepth(above, 1);
    FrameSetMouseFlags(above, 0, 0x10);
    Step();
    std::vector<std::pair<uint32_t, uint32_t>> broadcast;
    FrameRegisterMsg(below, FRAME_MSG_HOVER_CHANGED);
    // The argument holds two frame ids, the one now under the pointer and the one before it. The
    // first move therefore gives below and 0.
    T().hooks[below] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_HOVER_CHANGED) {
            auto* ids = static_cast<const uint32_t*>(arg);
            broadcast.push_back({ids[0], ids[1]});
        }
        return ~0u;
    };
    MoveTo(50, 50);
    EXPECT_EQ(FrameGetUnderMouse(), below);
    EXPECT_EQ(Count(below, FRAME_MSG_HOVER), 1u);
    // The modal frame lies far from the pointer. It is not in the way at 50,50, yet it still keeps
    // the frames behind it from being hit.
    uint32_t modal = MakeAt(0, 500, 500, 10, 10, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP);
    Step();
    MoveTo(50, 50);
    EXPECT_EQ(FrameGetUnderMouse(), 0u) << "nothing below a modal frame is hit";
    EXPECT_FALSE(FrameIsUnderMouse(below));
    // Has to stop the test when the list is empty, since the next line reads its first entry.
    ASSERT_GE(broadcast.size(), 1u);
    EXPECT_EQ(broadcast[0], std::make_pair(below, 0u));
    FrameDestroy(modal);
    IFrameMouseLeave();
    EXPECT_EQ(FrameGetUnderMouse(), 0u);
}

TEST_F(FrameMouse, DragAndDropWithATarget) {
    uint32_t source = MakeAt(0, 0, 0, 100, 100);
    uint32_t target = MakeAt(0, 200, 0, 100, 100);
    uint32_t refuser = MakeAt(0, 400, 0, 100, 100);
    FrameSetMouseFlags(target, 0x8, 0);
    FrameSetMouseFlags(refuser, 0x8, 0);
    Step();
    // During a drag query, accept holds the address of a number the target may write to. Writing 3
    // accepts the drag, while refuser has no hook and leaves the number alone.
    T().hooks[target] = [](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_DRAG_QUERY)
            *reinterpret_cast<uint32_t*>(static_cast<const FrameDragMsg*>(arg)->accept) = 3;
        return ~0u;
    };
    uint32_t payload = 0xABCD;
    MoveTo(50, 50);
    Down(0, 50, 50, 1);
    FrameDragStart(source, 0, 0, 5, &payload, sizeof(payload));
    // Clearing the caller's variable right after the start proves that the drag keeps its own
    // copy: the drop must still deliver 0xABCD.
    payload = 0;
    // The pointer is over refuser first. It is asked and marked as the drop target although it
    // does not accept, and the mark goes away when the pointer moves on.
    MoveTo(450, 50, 1);
    EXPECT_EQ(Count(refuser, FRAME_MSG_DRAG_QUERY), 1u);
    EXPECT_TRUE(FrameTestState(FrameLookup(refuser), FRAME_STATE_DROP_TARGET));
    MoveTo(250, 50, 1);
    EXPECT_FALSE(FrameTestState(FrameLookup(refuser), FRAME_STATE_DROP_TARGET));
    const void* dropped = nullptr;
    // Replaces the first hook, so it has to go on answering queries as well as record the drop.
    // The data is checked inside the hook, while the message is being delivered.
    T().hooks[target] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        auto* msg = static_cast<const FrameDragMsg*>(arg);
        if (hdr->msgId == FRAME_MSG_DRAG_QUERY)
            *reinterpret_cast<uint32_t*>(msg->accept) = 3;
        if (hdr->msgId == FRAME_MSG_DROP) {
            dropped = msg->data;
            EXPECT_EQ(*static_cast<const uint32_t*>(msg->data), 0xABCDu);
        }
        return ~0u;
    };
    Up(0, 250, 50, 0);
    EXPECT_NE(dropped, nullptr) << "the drop reached the accepting target with the copied data";
    EXPECT_EQ(Count(refuser, FRAME_MSG_DROP), 0u) << "a target that never accepts gets no drop";
    EXPECT_EQ(Count(source, FRAME_MSG_DRAG_END), 1u);
    EXPECT_FALSE(IFrameDragActive());
}

TEST_F(FrameMouse, EscapeCancelsADragAndIsNotDelivered) {
    uint32_t source = MakeAt(0, 0, 0, 100, 100);
    Step();
    FrameSetFocus(source);
    // For the end of a drag, accept is a plain value and 0 means nothing took it. Starting at 99
    // makes the test fail if the message never comes.
    uintptr_t acceptSeen = 99;
    T().hooks[source] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_DRAG_END)
            acceptSeen = static_cast<const FrameDragMsg*>(arg)->accept;
        return ~0u;
    };
    FrameDragStart(source, 0, 0, 1, nullptr, 0);
    // Key 9 is Escape. The source has the focus and would normally get the key, so a count of zero
    // shows that the drag used it up.
    IFrameKeyDown({9, 0, 0});
    EXPECT_EQ(acceptSeen, 0u);
    EXPECT_EQ(Count(source, FRAME_MSG_KEY_DOWN), 0u);
    EXPECT_FALSE(IFrameDragActive());
}

TEST_F(FrameMouse, EphemeralFramesCloseOnOutsidePressAndEscape) {
    uint32_t menu = MakeAt(0, 0, 0, 100, 100, FRAME_STYLE_EPHEMERAL);
    uint32_t other = MakeAt(0, 300, 0, 100, 100);
    Step();
    // The press lands inside other, which is outside the menu, and that alone should close the
    // menu.
    Down(0, 350, 50, 1);
    Up(0, 350, 50, 0);
    EXPECT_FALSE(FrameIsValid(menu));
    // Two frames of the same kind in the same place: creating the third closes the second without
    // any input. The Escape after that closes the third, and the ordinary frame outlives them all.
    uint32_t second = MakeAt(0, 0, 0, 100, 100, FRAME_STYLE_EPHEMERAL);
    uint32_t third = MakeAt(0, 0, 0, 100, 100, FRAME_STYLE_EPHEMERAL);
    EXPECT_FALSE(FrameIsValid(second)) << "a new ephemeral frame replaces the old one";
    IFrameKeyDown({9, 0, 0});
    EXPECT_FALSE(FrameIsValid(third));
    EXPECT_TRUE(FrameIsValid(other));
}

TEST_F(FrameMouse, DoubleClicksExtraButtonsAndNormalizedPositions) {
    uint32_t view = MakeAt(0, 0, 0, 100, 100, FRAME_STYLE_CLIP);
    Step();
    FrameSetFocus(view);
    MoveTo(75, 25);
    Down(0, 75, 25, 1, 1);
    auto downs = MouseMsgs(view, FRAME_MSG_MOUSE_DOWN);
    ASSERT_EQ(downs.size(), 1u);
    Up(0, 75, 25, 0);
    // Set only after a first press has been seen to arrive, because its checks would pass
    // unnoticed if no message came. In a 100x100 view the point 75,25 becomes 2 * 0.75 - 1 = 0.5
    // and 2 * 0.25 - 1 = -0.5.
    T().hooks[view] = [](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_MOUSE_DOWN) {
            auto* msg = static_cast<const FrameMouseMsg*>(arg);
            EXPECT_EQ(msg->doubleClick, 1u);
            EXPECT_FLOAT_EQ(msg->x, 0.5f) << "-1..1 over the client rectangle";
            EXPECT_FLOAT_EQ(msg->y, -0.5f);
        }
        return ~0u;
    };
    Down(0, 75, 25, 1, 1);
    Up(0, 75, 25, 0);
    T().log.clear();
    // Extra buttons arrive as key messages at the focus frame, which is why view was given the
    // focus at the start.
    Down(4, 75, 25, 0x10);
    EXPECT_EQ(Count(view, FRAME_MSG_KEY_DOWN), 1u) << "button 4 is key 111 at the focus";
    Up(4, 75, 25, 0);
    EXPECT_EQ(Count(view, FRAME_MSG_KEY_UP), 1u);
}

// Non-client ---------------------------------------------------------------------------------

using FrameNonClient = FrameTest;

// A window whose upper 20 units are the title bar and whose upper-right 10 x 10 is the close box.
uint32_t WindowHit(const FrameMsgHdr* hdr, const void* arg, void*) {
    if (hdr->msgId != FRAME_MSG_HIT_FRAME)
        return ~0u;
    auto* msg = static_cast<const FrameHitTestMsg*>(arg);
    // Only a result of 1 is refined, and other results are left as they are. The close box lies
    // inside the title bar, so it must be tested first, and the title comes before the left edge
    // so that it wins in the upper-left corner.
    if (*msg->result != 1)
        return 0;
    if (msg->y >= msg->height - 10 && msg->x >= msg->width - 10)
        *msg->result = 2;
    else if (msg->y >= msg->height - 20)
        *msg->result = 12;
    else if (msg->x < 3)
        *msg->result = 11;
    return 0;
}

TEST_F(FrameNonClient, MovingByTheTitleStartsBeyondTheDeadZone) {
    uint32_t parent = MakeAt(0, 0, 0, 1024, 768);
    uint32_t win = MakeAt(parent, 100, 100, 200, 100);
    T().hooks[win] = WindowHit;
    Step();
    MoveTo(150, 190);
    // The point is 50,90 inside a 200x100 window: within the top 20 units but left of the close
    // box, so WindowHit answers 12 for the title bar.
    Down(0, 150, 190, 1);
    MoveTo(153, 190, 1);
    EXPECT_EQ(Count(win, FRAME_MSG_MOVE_START), 0u) << "3 units: not yet";
    MoveTo(155, 190, 1);
    EXPECT_EQ(Count(win, FRAME_MSG_MOVE_START), 1u);
    EXPECT_TRUE(FrameTestState(FrameLookup(win), FRAME_STATE_MOVING));
    // Dragging from 150 to 155 moves the window by the full 5 units, from 100 to 105. The distance
    // covered inside the dead zone is not lost.
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(win)), "105,100,305,200");
    Up(0, 155, 190, 0);
    EXPECT_EQ(Count(win, FRAME_MSG_MOVE_END), 1u);
}

TEST_F(FrameNonClient, ResizingByTheLeftEdgeKeepsTheRightEdge) {
    uint32_t parent = MakeAt(0, 0, 0, 1024, 768);
    uint32_t win = MakeAt(parent, 100, 100, 200, 100);
    T().hooks[win] = WindowHit;
    // Sets the minimum width of 150 that stops the drag below.
    FrameSetFixedSize(win, {150, 0});
    Step();
    MoveTo(101, 150);
    Down(0, 101, 150, 1);
    // The left edge is pulled 80 units to the right, which would leave a width of 120. The width
    // stops at 150 and the right edge stays at 300, so the left edge ends at 150.
    MoveTo(181, 150, 1);
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(win)), "150,100,300,200") << "held at the minimum width";
    Up(0, 181, 150, 0);
    EXPECT_EQ(Count(win, FRAME_MSG_RESIZE_START), 1u);
    EXPECT_EQ(Count(win, FRAME_MSG_RESIZE_END), 1u);
}

TEST_F(FrameNonClient, CloseButtonClosesOnlyWhenReleasedOverIt) {
    uint32_t win = MakeAt(0, 100, 100, 200, 100);
    T().hooks[win] = WindowHit;
    Step();
    // This is 195,95 inside the window, which WindowHit reports as the close box. The point
    // 200,150 used below is 100,50, away from all the special areas.
    MoveTo(295, 195);
    Down(0, 295, 195, 1);
    MoveTo(200, 150, 1);
    Up(0, 200, 150, 0);
    EXPECT_TRUE(FrameIsValid(win)) << "released off the button";
    MoveTo(295, 195);
    // The second attempt leaves the button and comes back before the release. Only the place of
    // the release decides, so the window closes.
    Down(0, 295, 195, 1);
    MoveTo(200, 150, 1);
    MoveTo(295, 195, 1);
    Up(0, 295, 195, 0);
    EXPECT_FALSE(FrameIsValid(win));
}

TEST_F(FrameNonClient, TitlesDecodeAndOnlyTheLastAnswerShows) {
    uint32_t win = Make();
    // Both titles are set before any decode is answered. The title stays empty until then, and an
    // answer for the older text must not show.
    FrameSetTitle(win, u"one");
    FrameSetTitle(win, u"two");
    EXPECT_EQ(Narrow(FrameGetTitle(win)), "");
    AnswerDecodes();
    EXPECT_EQ(Narrow(FrameGetTitle(win)), "[two]");
    FrameSetHotkey(win, u"k");
    AnswerDecodes();
    // Changing the font set empties the decoded title. The next answers bring back the same text,
    // although the test does not set the title again.
    FrameSetFontSet(0, 0);
    EXPECT_EQ(Narrow(FrameGetTitle(win)), "") << "titles are decoded again";
    EXPECT_EQ(Narrow(FrameGetHotkey(win)), "[k]") << "hot-key labels keep their text";
    AnswerDecodes();
    EXPECT_EQ(Narrow(FrameGetTitle(win)), "[two]");
}

// Cursors ------------------------------------------------------------------------------------

using FrameCursors = FrameTest;

TEST_F(FrameCursors, HoverShowsTheFramesCursorAndHidingClearsIt) {
    FrameSetSystemCursorArt(0, u"arrow.tga", {0, 0});
    FrameSetSystemCursorArt(1, u"hand.tga", {8, 0});
    // The same file as cursor 0, written in capitals and with another hot spot. Two loads for
    // three cursors show that names are compared without regard to case.
    FrameSetSystemCursorArt(2, u"ARROW.TGA", {16, 16});
    uint32_t loads = 0;
    for (const std::string& line : T().draws)
        loads += line.rfind("load", 0) == 0;
    EXPECT_EQ(loads, 2u) << "the same art named twice is loaded once";
    uint32_t id = MakeAt(0, 0, 0, 100, 100);
    FrameSetCursor(id, 1);
    Step();
    T().draws.clear();
    MoveTo(50, 50);
    Step();
    std::vector<std::string> cursors;
    // Keeps only what follows the last space of each cursor line, which is the hot spot. Cursor 1
    // was set up with 8,0, so that value shows whose cursor is on screen.
    for (const std::string& line : T().draws) {
        if (line.rfind("cursor", 0) == 0)
            cursors.push_back(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(cursors, (std::vector<std::string>{"8,0"}));
    T().draws.clear();
    // Hides and shows are counted, so one show does not undo two hides. Only the first hide draws
    // anything; the second hide and the show add no line.
    FrameCursorShow(0);
    FrameCursorShow(0);
    FrameCursorShow(1);
    EXPECT_EQ(T().draws, (std::vector<std::string>{"cursor 0 0,0"}))
        << "two hides, one show: hidden";
    T().draws.clear();
    Step();
    EXPECT_TRUE(std::none_of(T().draws.begin(), T().draws.end(),
                             [](const std::string& l) { return l.rfind("cursor", 0) == 0; }));
    // The second show balances the second hide, and the next render draws the cursor again.
    FrameCursorShow(1);
    Step();
    EXPECT_TRUE(std::any_of(T().draws.begin(), T().draws.end(),
                            [](const std::string& l) { return l.rfind("cursor", 0) == 0; }));
}

TEST_F(FrameCursors, DragFrameFollowsTheMouseAndIsSingle) {
    MoveTo(100, 100);
    // The frame is 32x32 and held at its point 16,16. With the pointer at 100,100 it covers 84 to
    // 116 both ways, and each move of the pointer shifts it by the same amount.
    uint32_t drag = FrameCreateDragFrame(0, LogProc, 0, {32, 32}, {16, 16});
    EXPECT_EQ(FrameGetChild(0, 0xFFFFFFFE), drag);
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(drag)), "84,84,116,116");
    MoveTo(200, 150);
    Step();
    EXPECT_EQ(Rect(FrameGetScreenRect(drag)), "184,134,216,166");
    // A second drag frame is not allowed while the first exists. The death check runs the call in
    // a separate process, so drag is still there to be destroyed afterwards.
    EXPECT_DEATH(FrameCreateDragFrame(0, LogProc, 0, {1, 1}, {0, 0}), "frameProc && !s_dragFrame");
    FrameDestroyDragFrame();
    EXPECT_FALSE(FrameIsValid(drag));
}

TEST_F(FrameKeys, EscapeGoesOnUnlessADragOrAnEphemeralFrameTakesIt) {
    uint32_t focus = MakeAt(0, 0, 0, 10, 10);
    uint32_t dialog = MakeAt(0, 20, 0, 10, 10);
    FrameSetFocus(focus);
    IFrameKeyDown({9, 0, 0});
    IFrameKeyUp({9, 0, 0});
    EXPECT_EQ(Count(focus, FRAME_MSG_KEY_DOWN), 1u) << "a plain Escape reaches the focus";
    // Without a focus frame the hot key is the only thing left that can take the Escape.
    FrameSetFocus(0);
    FrameRegisterKey(dialog, 9, 0);
    IFrameKeyDown({9, 0, 0});
    IFrameKeyUp({9, 0, 0});
    EXPECT_EQ(Count(dialog, FRAME_MSG_KEY_DOWN), 1u) << "an Escape hot key fires";
    EXPECT_EQ(Count(dialog, FRAME_MSG_KEY_UP), 1u);
    // The dialog's hot key is still registered and would fire again, so its unchanged count shows
    // that closing the menu used up the key.
    uint32_t menu = MakeAt(0, 40, 0, 10, 10, FRAME_STYLE_EPHEMERAL);
    IFrameKeyDown({9, 0, 0});
    IFrameKeyUp({9, 0, 0});
    EXPECT_FALSE(FrameIsValid(menu));
    EXPECT_EQ(Count(dialog, FRAME_MSG_KEY_DOWN), 1u)
        << "the Escape that closed the ephemeral frame goes no further";
    EXPECT_EQ(Count(focus, FRAME_MSG_KEY_DOWN), 1u);
}

using Payload = EventPayload;

// A copy of one input-method message in a form that can be compared after delivery: its numbers in
// a fixed order, and its text if it has one.
struct ImeSeen {
    uint32_t msgId;
    std::vector<uint32_t> words;
    std::u16string text;
};

// Gives each test an enabled frame with the focus, whose hook records the input-method messages it
// receives. Messages are decoded inside the hook, so nothing recorded points into the event
// afterwards.
class FrameIme : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_focus = MakeAt(0, 0, 0, 10, 10);
        FrameSetFocus(m_focus);
        // The input-method ids form one continuous range, from the candidate change to the
        // composition, so two comparisons are enough to leave out everything else.
        T().hooks[m_focus] = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId >= FRAME_MSG_IME_CANDIDATE_CHANGE &&
                hdr->msgId <= FRAME_MSG_IME_COMPOSITION)
                m_seen.push_back(Decode(hdr->msgId, arg));
            return ~0u;
        };
    }
    // Messages without a branch here, such as the close messages, are recorded with their id and
    // empty contents.
    static ImeSeen Decode(uint32_t msgId, const void* arg) {
        ImeSeen seen = {msgId, {}, {}};
        if (msgId == FRAME_MSG_IME_CANDIDATE_OPEN || msgId == FRAME_MSG_IME_CANDIDATE_CHANGE) {
            auto* m = static_cast<const FrameImeCandidateMsg*>(arg);
            seen.words = {m->show, m->count, m->selection, m->strings, m->bytes};
            // bytes counts bytes, while the text is made of 16-bit units: 10 bytes are 5 units.
            // The zeros between the strings are kept.
            seen.text.assign(m->text, m->bytes / 2);
        } else if (msgId == FRAME_MSG_IME_STATUS) {
            auto* m = static_cast<const FrameImeStatusMsg*>(arg);
            seen.words = {m->value, m->language};
        } else if (msgId == FRAME_MSG_IME_READING) {
            auto* m = static_cast<const FrameImeReadingMsg*>(arg);
            seen.words = {m->horizontal, m->count, m->cursor};
            // Each character is sent as a 32-bit word, so in 16-bit units character i is found at
            // 2 * i.
            for (uint32_t i = 0; i < m->count; ++i)
                seen.text += m->data[2 * i];
        } else if (msgId == FRAME_MSG_IME_SELECTION) {
            auto* m = static_cast<const FrameImeSelectionMsg*>(arg);
            seen.words = {m->cursor, m->value, m->selection};
        } else if (msgId == FRAME_MSG_IME_COMPOSITION) {
            auto* m = static_cast<const FrameImeCompositionMsg*>(arg);
            seen.words = {m->cursor, m->selection, m->caret, m->composing, m->target, m->textCount};
            seen.text.assign(m->text, m->textCount);
            // Each clause takes three numbers. They are appended after the six fixed words and
            // only if the message has clauses at all.
            for (uint32_t i = 0; m->clauses && i < 3 * m->clauseCount; ++i)
                seen.words.push_back(m->clauses[i]);
        }
        return seen;
    }
    void Send(uint32_t id, const Payload& payload) { payload.Send(id); }
    uint32_t m_focus = 0;
    std::vector<ImeSeen> m_seen;
};

TEST_F(FrameIme, RecordsReachTheFocusWithTheirTexts) {
    const std::u16string text = std::u16string(u"ab\u6587") + u'\0';
    Payload composition;
    // The header announces 1 clause, 8 bytes of text and 12 bytes of clauses, 20 in all. The text
    // is 4 units with its closing zero, and the clause is the three words after it.
    composition.Words({2, 3, 3, 1, 0, 1, 8, 12, 20}).Text(text).Words({2, 3, 1});
    Send(EVENT_IME_COMPOSITION, composition);
    Payload page;
    // The text holds two strings, each ended by a zero, in 10 bytes. The message passes on show,
    // count, selection, strings and bytes; the other header words are not looked at here.
    page.Words({1, 23, 1, 20, 18, 9, 2, 10}).Text(std::u16string(u"x\0yz\0", 5));
    Send(EVENT_IME_CANDIDATE_OPEN, page);
    Send(EVENT_IME_CANDIDATE_CHANGE, page);
    Send(EVENT_IME_CANDIDATE_CLOSE, Payload());
    Payload reading;
    reading.Words({1, 2, 0xFFFFFFFF, 8, 0x61, 0x62});
    Send(EVENT_IME_READING, reading);
    // A reading without characters is expected to arrive as the same message as an explicit close,
    // which is why 26 appears twice among the ids below.
    Send(EVENT_IME_READING, Payload().Words({1, 0, 0, 0}));
    Send(EVENT_IME_READING_CLOSE, Payload());
    Send(EVENT_IME_SELECTION, Payload().Words({4, 5, 4}));
    Send(EVENT_IME_STATUS, Payload().Words({0, 0x10001, 4}));

    // Nine events were sent and each must give exactly one message. The test stops here otherwise,
    // because the checks below read by position.
    ASSERT_EQ(m_seen.size(), 9u);
    const std::vector<uint32_t> ids = {29, 24, 22, 23, 27, 26, 26, 28, 25};
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(m_seen[i].msgId, ids[i]) << "record " << i;
    EXPECT_EQ(m_seen[0].words, (std::vector<uint32_t>{2, 3, 3, 1, 0, 4, 2, 3, 1}));
    EXPECT_EQ(m_seen[0].text, text);
    EXPECT_EQ(m_seen[1].words, (std::vector<uint32_t>{1, 23, 20, 2, 10}));
    EXPECT_EQ(m_seen[1].text, std::u16string(u"x\0yz\0", 5));
    EXPECT_EQ(m_seen[4].words, (std::vector<uint32_t>{1, 2, 0xFFFFFFFF}));
    EXPECT_EQ(m_seen[4].text, u"ab");
    EXPECT_EQ(m_seen[7].words, (std::vector<uint32_t>{4, 5, 4}));
    EXPECT_EQ(m_seen[8].words, (std::vector<uint32_t>{0x10001, 4}));
}

TEST_F(FrameIme, CountsPastThePayloadDropTheEvent) {
    struct Case {
        const char* what;
        uint32_t id;
        Payload payload;
    };
    // Each payload claims more than it carries. The second case, for example, announces 5 clauses,
    // which need 60 bytes, but has only 12, and the first reading case wants 3 characters from 4
    // bytes.
    const Case cases[] = {
        {"text and clauses past the end", EVENT_IME_COMPOSITION,
         Payload().Words({0, 0, 0, 1, 0, 1, 4, 12, 16, 0x61})},
        {"more clauses than clause bytes", EVENT_IME_COMPOSITION,
         Payload().Words({0, 0, 0, 1, 0, 5, 0, 12, 12, 0, 0, 0})},
        {"a short header", EVENT_IME_COMPOSITION, Payload().Words({0, 0, 0})},
        {"candidate bytes past the end", EVENT_IME_CANDIDATE_OPEN,
         Payload().Words({1, 1, 1, 0, 0, 9, 1, 400})},
        {"more characters than reading bytes", EVENT_IME_READING,
         Payload().Words({1, 3, 0, 4, 0x61})},
        {"reading bytes past the end", EVENT_IME_READING, Payload().Words({1, 1, 0, 8, 0x61})},
        {"a short selection", EVENT_IME_SELECTION, Payload().Words({1, 2})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The focus frame is enabled and would record a valid event, so an empty list here means
        // the event was dropped because of its contents.
        m_seen.clear();
        Send(c.id, c.payload);
        EXPECT_TRUE(m_seen.empty());
    }
}

TEST_F(FrameIme, OnlyAFocusThatCanTakeKeysHearsTheInputMethod) {
    // The frame remains the one chosen for the focus but cannot take keys. Events sent meanwhile
    // are dropped and not kept for later.
    FrameEnable(m_focus, 0);
    Send(EVENT_IME_SELECTION, Payload().Words({1, 2, 3}));
    Send(EVENT_IME_STATUS, Payload().Words({0, 1, 4}));
    EXPECT_TRUE(m_seen.empty());
    FrameEnable(m_focus, 1);
    // Two identical events must give two messages. The total of 2 also proves that nothing sent
    // while the frame was disabled turned up late.
    Send(EVENT_IME_STATUS, Payload().Words({0, 1, 4}));
    Send(EVENT_IME_STATUS, Payload().Words({0, 1, 4}));
    EXPECT_EQ(m_seen.size(), 2u);
}

} // namespace
