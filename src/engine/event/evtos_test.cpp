#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/os/win32/osinput.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "engine/event/evtint.h"
#include "platform/os/osinputqueue.h"

namespace {

struct Posted {
    uint32_t id;
    std::vector<uint8_t> payload;
    uint32_t Word(unsigned index) const { return LoadU32(payload.data() + 4 * index); }
    float Float(unsigned index) const { return LoadF32(payload.data() + 4 * index); }
};

class EventOsInput : public ::testing::Test {
protected:
    void SetUp() override { EventInputReset(); }
    void TearDown() override {
        EventInputReset();
        OsInputEndRelativeMouse();
        OsWinReset();
    }

    void Convert(uint32_t type, uint32_t value = 0, int32_t x = 0, int32_t y = 0, uint32_t flag = 0,
                 void* payload = nullptr) {
        OsInputRecord record = {type, x, y, value, flag, payload};
        EventConvertOsInput(&m_queue, &record);
    }

    // Everything posted so far, each also delivered to the input state as the tick would.
    std::vector<Posted> Take() {
        std::vector<Posted> out;
        EventQueueReader reader;
        EventQueueReadBegin(&m_queue, &reader);
        uint32_t id;
        uint32_t bytes;
        bool source;
        while (const uint8_t* payload = EventQueueReadNext(&reader, &id, &bytes, &source)) {
            EventUpdateInputState(id, bytes, payload);
            out.push_back({id, std::vector<uint8_t>(payload, payload + bytes)});
        }
        EventQueueReadEnd(&reader);
        return out;
    }

    EventQueue m_queue;
};

TEST_F(EventOsInput, SimpleRecordsBecomeTheirEvents) {
    struct Case {
        uint32_t type;
        uint32_t value;
        int32_t x;
        int32_t y;
        uint32_t flag;
        uint32_t id; // 0xFFFFFFFF: nothing posted
        std::vector<uint32_t> words;
    } cases[] = {
        {OS_INPUT_CHAR, 'a', 0, 0, 0x4000, EVENT_CHAR, {'a', 0x4000, 0}},
        {OS_INPUT_DEVICE_CHANGE, 1, 0, 0, 0, 0xFFFFFFFF, {}},
        {OS_INPUT_FRAME_PRESENTED, 0, 0, 0, 0, EVENT_DEVICE_REPORT, {}},
        {OS_INPUT_DEVICE_RESET, 0, 0, 0, 0, EVENT_DEVICE_RESET, {}},
        {OS_INPUT_IME_CANDIDATE_CLOSE, 0, 0, 0, 0, EVENT_IME_CANDIDATE_CLOSE, {}},
        {OS_INPUT_IME_CHAR, 0x3042, 0, 0, 0, EVENT_IME_CHAR, {0x3042, 0, 0}},
        {OS_INPUT_IME_STATUS, 65537, 7, 0, 0x411, EVENT_IME_STATUS, {7, 65537, 0x411}},
        {OS_INPUT_IME_TEXT_SERVICES_10, 0, 0, 0, 0, EVENT_IME_READING_CLOSE, {}},
        {OS_INPUT_IME_TEXT_SERVICES_11, 3, 2, 0, 1, EVENT_IME_SELECTION, {2, 3, 1}},
        {OS_INPUT_KILL_FOCUS, 0, 0, 0, 0, EVENT_FOCUS_LOST, {}},
        {OS_INPUT_MOUSE_LEAVE, 0, 0, 0, 0, EVENT_MOUSE_LEAVE, {}},
        {OS_INPUT_WINDOW_MOVE, 0, -20, 30, 0, EVENT_WINDOW_MOVE, {uint32_t(-20), 30}},
        {OS_INPUT_ACTIVATE_APP, 5, 0, 0, 0, EVENT_ACTIVATE_APP, {1}},
        {OS_INPUT_ACTIVATE_APP, 0, 0, 0, 0, EVENT_ACTIVATE_APP, {0}},
        {OS_INPUT_ACTIVATE, 1, 0, 0, 0, 0xFFFFFFFF, {}},
        {OS_INPUT_SET_FOCUS, 0, 0, 0, 0, EVENT_FOCUS_GAINED, {}},
        {OS_INPUT_SIZE, 0, 800, 600, 0, EVENT_SCREEN_SIZE, {800, 600}},
        {OS_INPUT_TIMER, 0, 0, 0, 0, 0xFFFFFFFF, {}},
        {99, 0, 0, 0, 0, 0xFFFFFFFF, {}},
    };
    for (const Case& c : cases) {
        Convert(c.type, c.value, c.x, c.y, c.flag);
        const std::vector<Posted> posted = Take();
        if (c.id == 0xFFFFFFFF) {
            EXPECT_TRUE(posted.empty()) << "type " << c.type;
            continue;
        }
        ASSERT_EQ(posted.size(), 1u) << "type " << c.type;
        EXPECT_EQ(posted[0].id, c.id) << "type " << c.type;
        ASSERT_EQ(posted[0].payload.size(), 4 * c.words.size()) << "type " << c.type;
        for (unsigned i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(posted[0].Word(i), c.words[i]) << "type " << c.type << " word " << i;
    }
    uint32_t language;
    uint32_t flag;
    EventGetInputLanguage(&language, &flag);
    EXPECT_EQ(language, 65537u);
    EXPECT_EQ(flag, 0x411u);
    uint32_t width;
    uint32_t height;
    EventGetScreenSize(&width, &height);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
}

TEST_F(EventOsInput, KeysCarryModifiersAndPrintScreenComesFromItsUpMessage) {
    Convert(OS_INPUT_KEY_UP, 65); // not down: nothing
    Convert(OS_INPUT_KEY_DOWN, 1);
    Convert(OS_INPUT_KEY_DOWN, 65, 0, 0, 0);
    Convert(OS_INPUT_CHAR, 'A');
    Convert(OS_INPUT_KEY_UP, 16, 0, 0, 0x4000);
    Convert(OS_INPUT_KEY_UP, 1);
    Convert(OS_INPUT_KEY_DOWN, KEYS); // not an engine key
    const std::vector<Posted> posted = Take();
    struct Expect {
        uint32_t id;
        uint32_t key;
        uint32_t flag;
        uint32_t mods;
    } expected[] = {
        {EVENT_KEY_DOWN, 1, 0, EVENT_MOD_CTRL},     {EVENT_KEY_DOWN, 65, 0, EVENT_MOD_CTRL},
        {EVENT_CHAR, 'A', 0, EVENT_MOD_CTRL},       {EVENT_KEY_DOWN, 16, 0, EVENT_MOD_CTRL},
        {EVENT_KEY_UP, 16, 0x4000, EVENT_MOD_CTRL}, {EVENT_KEY_UP, 1, 0, 0},
    };
    ASSERT_EQ(posted.size(), std::size(expected));
    for (unsigned i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(posted[i].id, expected[i].id) << i;
        EXPECT_EQ(posted[i].Word(0), expected[i].key) << i;
        EXPECT_EQ(posted[i].Word(1), expected[i].flag) << i;
        EXPECT_EQ(posted[i].Word(2), expected[i].mods) << i;
    }
    EXPECT_TRUE(EventIsKeyDown(65));
    EXPECT_FALSE(EventIsKeyDown(16));
    EXPECT_FALSE(EventIsKeyDown(1));
}

TEST_F(EventOsInput, LosingActivationReleasesHeldKeysInAscendingOrder) {
    Convert(OS_INPUT_KEY_DOWN, 65);
    Convert(OS_INPUT_KEY_DOWN, 2);
    Take();
    Convert(OS_INPUT_ACTIVATE, 0);
    Convert(OS_INPUT_KEY_UP, 65); // already released
    Convert(OS_INPUT_CHAR, 'a');
    const std::vector<Posted> posted = Take();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].id, EVENT_KEY_UP);
    EXPECT_EQ(posted[0].Word(0), 2u);
    EXPECT_EQ(posted[0].Word(2), 0u) << "the synthesised ups carry no modifiers";
    EXPECT_EQ(posted[1].id, EVENT_KEY_UP);
    EXPECT_EQ(posted[1].Word(0), 65u);
    EXPECT_EQ(posted[2].id, EVENT_CHAR);
    EXPECT_EQ(posted[2].Word(2), 0u) << "modifier bits were not cleared";
    EXPECT_FALSE(EventIsKeyDown(2));
    EXPECT_FALSE(EventIsKeyDown(65));
}

TEST_F(EventOsInput, MousePositionsAreNormalisedFromTheBottomLeft) {
    Convert(OS_INPUT_SIZE, 0, 100, 50);
    Convert(OS_INPUT_MOUSE_MOVE, 0, 50, 24);
    Convert(OS_INPUT_MOUSE_MOVE, 0, 50, 24); // same position: nothing
    Convert(OS_INPUT_MOUSE_DOWN, 2, 10, 9, 1);
    Convert(OS_INPUT_MOUSE_DOWN, 2, 10, 9); // already down
    Convert(OS_INPUT_MOUSE_WHEEL, uint32_t(-120), 20, 49);
    Convert(OS_INPUT_MOUSE_UP, 2, 30, 0);
    Convert(OS_INPUT_MOUSE_UP, 2, 30, 0); // not down
    Convert(OS_INPUT_MOUSE_DOWN, BUTTONS, 0, 0);
    const std::vector<Posted> posted = Take();
    struct Expect {
        uint32_t id;
        uint32_t button;
        uint32_t flag;
        float x;
        float y;
        uint32_t mask;
    } expected[] = {
        {EVENT_SCREEN_SIZE, 100, 50, 0, 0, 0},
        {EVENT_MOUSE_MOVE, 5, 0, 0.5f, 0.5f, 0},
        {EVENT_MOUSE_DOWN, 2, 1, 0.1f, 0.8f, 4},
        {EVENT_MOUSE_WHEEL, uint32_t(-120), 0, 0.2f, 0.0f, 4},
        {EVENT_MOUSE_UP, 2, 0, 0.3f, 0.98f, 0},
    };
    ASSERT_EQ(posted.size(), std::size(expected));
    for (unsigned i = 1; i < std::size(expected); ++i) {
        EXPECT_EQ(posted[i].id, expected[i].id) << i;
        ASSERT_EQ(posted[i].payload.size(), EVENT_MOUSE_RECORD_BYTES) << i;
        EventMouseRecord mouse;
        EventMouseRecordRead(posted[i].payload.data(), &mouse);
        EXPECT_EQ(mouse.button, expected[i].button) << i;
        EXPECT_EQ(mouse.flag, expected[i].flag) << i;
        EXPECT_FLOAT_EQ(mouse.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(mouse.y, expected[i].y) << i;
        EXPECT_EQ(mouse.buttons, expected[i].mask) << i;
        EXPECT_EQ(mouse.mods, 0u) << i;
    }
    EXPECT_FALSE(EventIsButtonDown(2));
}

TEST_F(EventOsInput, ZeroClientSizeGivesZeroCoordinates) {
    Convert(OS_INPUT_MOUSE_MOVE, 0, 10, 10); // normalised (0, 0): no change
    Convert(OS_INPUT_MOUSE_DOWN, 0, 10, 10);
    const std::vector<Posted> posted = Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, EVENT_MOUSE_DOWN);
    EXPECT_EQ(posted[0].Float(2), 0.0f);
    EXPECT_EQ(posted[0].Float(3), 0.0f);
    EXPECT_TRUE(EventIsButtonDown(0));
}

TEST_F(EventOsInput, CapturedButtonMovesRelativelyUntilReleased) {
    const uint32_t window =
        OsWinCreate([](uint32_t, uint32_t, uint32_t, uint32_t) -> intptr_t { return 0; },
                    OsRect{0, 0, 100, 50});
    OsWinSetFocus(window);
    Convert(OS_INPUT_SIZE, 0, 100, 50);
    Convert(OS_INPUT_MOUSE_DOWN, 0, 10, 9);
    Take();
    EXPECT_TRUE(EventBeginMouseCaptureOn(&m_queue, 1)) << "a button that is not down: no effect";
    EXPECT_TRUE(Take().empty());
    ASSERT_TRUE(EventBeginMouseCaptureOn(&m_queue, 0));
    Convert(OS_INPUT_MOUSE_MOVE, 0, 10, -5);
    Convert(OS_INPUT_MOUSE_WHEEL, 120, 1, 1); // ignored while captured
    Convert(OS_INPUT_MOUSE_UP, 0, 70, 20);
    const std::vector<Posted> posted = Take();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].id, EVENT_CAPTURE);
    EXPECT_EQ(posted[0].Word(0), 0u);
    EXPECT_EQ(posted[1].id, EVENT_MOUSE_RELATIVE);
    EXPECT_EQ(posted[1].Word(0), EVENT_MOUSE_NO_BUTTON);
    EXPECT_FLOAT_EQ(posted[1].Float(2), 0.1f);
    EXPECT_FLOAT_EQ(posted[1].Float(3), 0.1f);
    EXPECT_EQ(posted[2].id, EVENT_CAPTURE);
    EXPECT_EQ(posted[2].Word(0), 1u);
    EXPECT_EQ(posted[3].id, EVENT_MOUSE_UP);
    EXPECT_FLOAT_EQ(posted[3].Float(2), 0.1f) << "a captured release keeps the stored position";
    EXPECT_FLOAT_EQ(posted[3].Float(3), 0.8f);
}

TEST_F(EventOsInput, PressWhileCapturedAndCaptureLoss) {
    const uint32_t window =
        OsWinCreate([](uint32_t, uint32_t, uint32_t, uint32_t) -> intptr_t { return 0; },
                    OsRect{0, 0, 100, 50});
    OsWinSetFocus(window);
    Convert(OS_INPUT_SIZE, 0, 100, 50);
    Convert(OS_INPUT_MOUSE_DOWN, 0, 10, 9);
    Take();
    ASSERT_TRUE(EventBeginMouseCaptureOn(&m_queue, 0));
    Convert(OS_INPUT_MOUSE_DOWN, 2, 60, 30);
    Convert(OS_INPUT_CAPTURE_LOST);
    Convert(OS_INPUT_MOUSE_UP, 0, 1, 1); // the mask is empty now
    const std::vector<Posted> posted = Take();
    ASSERT_EQ(posted.size(), 5u);
    EXPECT_EQ(posted[1].id, EVENT_MOUSE_DOWN);
    EXPECT_TRUE(std::isinf(posted[1].Float(2)) && posted[1].Float(2) > 0);
    EXPECT_FLOAT_EQ(posted[1].Float(3), 0.8f);
    EXPECT_EQ(posted[1].Word(4), 5u);
    EXPECT_EQ(posted[2].id, EVENT_CAPTURE);
    EXPECT_EQ(posted[2].Word(0), 1u);
    for (unsigned i = 3; i < 5; ++i) {
        EXPECT_EQ(posted[i].id, EVENT_MOUSE_UP);
        EXPECT_EQ(posted[i].Word(4), 0u);
    }
    EXPECT_EQ(posted[3].Word(0), 0u);
    EXPECT_EQ(posted[4].Word(0), 2u);
    EXPECT_FALSE(EventIsButtonDown(0));
}

TEST_F(EventOsInput, CaptureFailsWithoutAWindowToCentreOn) {
    Convert(OS_INPUT_MOUSE_DOWN, 0, 10, 9);
    Take();
    EXPECT_FALSE(EventBeginMouseCaptureOn(&m_queue, 0));
    EXPECT_TRUE(Take().empty());
}

TEST_F(EventOsInput, ImePayloadsAreCopiedWithTheirExtraBytesAndFreed) {
    auto block = [](std::initializer_list<uint32_t> words, uint32_t extra) {
        uint8_t* p = static_cast<uint8_t*>(MEMALLOC(4 * words.size() + extra, 0));
        unsigned i = 0;
        for (uint32_t word : words)
            StoreU32(p + 4 * i++, word);
        for (uint32_t j = 0; j < extra; ++j)
            p[4 * words.size() + j] = uint8_t(0xE0 + j);
        return p;
    };
    Convert(OS_INPUT_IME_CANDIDATE_CHANGE, 0, 0, 0, 0, block({1, 2, 3, 4, 5, 6, 7, 3}, 3));
    Convert(OS_INPUT_IME_CANDIDATE_OPEN, 0, 0, 0, 0, block({1, 2, 3, 4, 5, 6, 7, 0}, 0));
    Convert(OS_INPUT_IME_READING, 0, 0, 0, 0, block({1, 2, 3, 8}, 8));
    Convert(OS_INPUT_IME_COMPOSITION, 0, 0, 0, 0, block({0, 1, 1, 1, 0, 1, 4, 12}, 16));
    Convert(OS_INPUT_IME_READING); // no payload: nothing
    const std::vector<Posted> posted = Take();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].id, EVENT_IME_CANDIDATE_CHANGE);
    EXPECT_EQ(posted[0].payload.size(), 35u);
    EXPECT_EQ(posted[0].payload[34], 0xE2);
    EXPECT_EQ(posted[1].id, EVENT_IME_CANDIDATE_OPEN);
    EXPECT_EQ(posted[1].payload.size(), 32u);
    EXPECT_EQ(posted[2].id, EVENT_IME_READING);
    EXPECT_EQ(posted[2].payload.size(), 24u);
    EXPECT_EQ(posted[3].id, EVENT_IME_COMPOSITION);
    ASSERT_EQ(posted[3].payload.size(), 36u + 16u);
    EXPECT_EQ(posted[3].Word(8), 16u) << "the ninth word is the text and clause bytes together";
    EXPECT_EQ(posted[3].payload[36], 0xE0);
    EXPECT_EQ(posted[3].payload[51], 0xEF);
}

TEST_F(EventOsInput, DeliveredStateFollowsDeliveriesOnly) {
    uint8_t key[12];
    StoreU32(key, 70);
    StoreU32(key + 4, 0);
    StoreU32(key + 8, EVENT_MOD_SHIFT);
    EventUpdateInputState(EVENT_KEY_DOWN, sizeof(key), key);
    EXPECT_TRUE(EventIsKeyDown(70));
    StoreU32(key, 500); // outside the key table: ignored
    EventUpdateInputState(EVENT_KEY_DOWN, sizeof(key), key);

    uint8_t mouse[EVENT_MOUSE_RECORD_BYTES];
    StoreU32(mouse, 5);
    StoreU32(mouse + 4, 0);
    StoreF32(mouse + 8, 0.25f);
    StoreF32(mouse + 12, 0.75f);
    StoreU32(mouse + 16, 2);
    StoreU32(mouse + 20, 0);
    EventUpdateInputState(EVENT_MOUSE_RELATIVE, sizeof(mouse), mouse);
    EXPECT_FALSE(EventIsButtonDown(1)) << "relative moves change nothing";
    EventUpdateInputState(EVENT_MOUSE_MOVE, sizeof(mouse), mouse);
    EXPECT_TRUE(EventIsButtonDown(1));
    StoreU32(key, 70);
    EventUpdateInputState(EVENT_KEY_UP, sizeof(key), key);
    EXPECT_FALSE(EventIsKeyDown(70));
}

TEST_F(EventOsInput, PumpTurnsQueuedWindowMessagesIntoEventsThenQuits) {
    OsInputWindowMsg(1, WM_ACTIVATEAPP, 1, 0);
    OsInputWindowMsg(1, WM_SIZE, 0, (40u << 16) | 64u);
    OsWinPostQuitMessage(0);
    EventPumpOsInput(&m_queue);
    const std::vector<Posted> posted = Take();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].id, EVENT_ACTIVATE_APP);
    EXPECT_EQ(posted[0].Word(0), 1u);
    EXPECT_EQ(posted[1].id, EVENT_SCREEN_SIZE);
    EXPECT_EQ(posted[1].Word(0), 64u);
    EXPECT_EQ(posted[1].Word(1), 40u);
    EXPECT_EQ(posted[2].id, EVENT_QUIT) << "a quit message ends the pump with a quit event";
}

TEST_F(EventOsInput, QueriesCheckTheirRange) {
    EXPECT_EXIT(EventIsKeyDown(KEYS), ::testing::ExitedWithCode(1), "key < KEYS");
    EXPECT_EXIT(EventIsButtonDown(BUTTONS), ::testing::ExitedWithCode(1), "button < BUTTONS");
    EXPECT_EXIT(EventBeginMouseCaptureOn(&m_queue, 0), ::testing::ExitedWithCode(1),
                "s_asyncState.buttonState");
}

} // namespace
