/*
 * Checks what a mode button's click turns into, first as a plain function over a table of cases,
 * then through a live window whose outgoing messages are captured. The fixture adds a pet, creates
 * the window for it and empties the capture, so a test reads back just what its own clicks send.
 * Server news is imitated by broadcasting the client's events.
 */
#include "hv/ui/game/commander/gmpetcommander.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmpetcommander_test {

namespace {

TEST(GmPetCommander, ModeButtonsLockReleaseAndSetModes) {
    struct Case {
        const char* name;
        uint32_t button, target, locked, petMode;
        GmPetCommand command;
    } cases[] = {
        {"a plain mode", 1, 8, 0, 0, {0, 1}},
        {"another plain mode frees a lock", 2, 8, 8, 0, {0, 2}},
        {"lock the selected agent", 0, 8, 0, 1, {8, 0}},
        {"lock another agent", 0, 9, 8, 1, {9, 0}},
        {"the locked one again releases", 0, 8, 8, 2, {0, 2}},
        {"nothing selected releases", 0, 0, 8, 1, {0, 1}},
    };
    // Only button 0 looks at the target. With 8 selected and 8 already locked it sends {0, 2}: the
    // lock goes and the pet's present mode, 2, is sent in place of the button's own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GmPetCommand command = GmPetModeCommand(c.button, c.target, c.locked, c.petMode);
        EXPECT_EQ(command.target, c.command.target);
        EXPECT_EQ(command.mode, c.command.mode);
    }
}

constexpr uint32_t PET = 70;

class GmPetCommanderTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        // The base fixture has to be up before the pet is added and the window is made; TearDown
        // runs the other way round and forgets the pet first.
        GmViewTest::SetUp();
        const std::u16string name = TextEncode(4321); // a coded name, as the server sends
        CharCliPetAdd(PET, 30, name.c_str(), 0, 0, 1);
        m_parent = MakeAt(0, 0, 0, 600, 400);
        m_window = FrameCreate(m_parent, 0x20, 48, GmPetCommanderProc,
                               reinterpret_cast<uintptr_t>(&m_pet), nullptr);
        // Throws away whatever the setup itself sent, so that the exact comparisons in the tests
        // start from nothing.
        Sent();
    }
    void TearDown() override {
        CharCliPetForget(PET);
        GmViewTest::TearDown();
    }
    void Click(uint32_t mode) {
        FrameSendMsg(FrameGetChild(m_window, GM_PET_MODE_FIRST + mode), GM_PET_MSG_USE, nullptr,
                     nullptr);
    }
    // Every message sent since the last call, in order: its id and words.
    std::vector<std::vector<uint32_t>> Sent() {
        std::vector<std::vector<uint32_t>> out;
        for (const std::vector<uint8_t>& record : m_charLink->Link().Captured()) {
            std::vector<uint32_t> words;
            // Whole words only: a record of 10 bytes gives two words and its last 2 bytes are
            // dropped.
            for (size_t at = 0; at + 4 <= record.size(); at += 4)
                words.push_back(LoadU32(record.data() + at));
            out.push_back(words);
        }
        return out;
    }
    uint32_t m_pet = PET;
    uint32_t m_parent = 0;
    uint32_t m_window = 0;
};

TEST_F(GmPetCommanderTest, AModeButtonSendsTheTargetThenTheMode) {
    ASSERT_TRUE(m_window);
    Click(2);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{20, PET, 0}, {19, PET, 2}}));
    uint32_t shown = 0;
    FrameSendMsg(m_window, GM_PET_MSG_GET_PET, nullptr, &shown);
    EXPECT_EQ(shown, PET);
}

TEST_F(GmPetCommanderTest, AModeOfTheServerPastTheTableIsNotStored) {
    // Mode 5 must be ignored: the release below still sends 1, the mode the pet was added with.
    const uint32_t bad[2] = {PET, 5};
    FrameBroadcastMsg(UI_MSG_CHAR_PET_AI_MODE, bad, nullptr);
    Click(0); // nothing selected: releases and re-sends the pet's mode
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{20, PET, 0}, {19, PET, 1}}));
    const uint32_t good[2] = {PET, 2};
    FrameBroadcastMsg(UI_MSG_CHAR_PET_AI_MODE, good, nullptr);
    Click(0);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{20, PET, 0}, {19, PET, 2}}));
}

TEST_F(GmPetCommanderTest, TheWindowAnswersForItsPetAndGoesWithIt) {
    uint32_t open = 0;
    const uint32_t other[1] = {PET + 1};
    FrameBroadcastMsg(GM_PET_EVENT_IS_OPEN, other, &open);
    EXPECT_EQ(open, 0u);
    const uint32_t mine[1] = {PET};
    FrameBroadcastMsg(GM_PET_EVENT_IS_OPEN, mine, &open);
    EXPECT_EQ(open, 1u);
    // This event carries the pet's id in the pointer itself, unlike the open query above, which
    // points to an array.
    FrameBroadcastMsg(UI_MSG_CHAR_PET_REMOVE, reinterpret_cast<const void*>(uintptr_t(PET)),
                      nullptr);
    EXPECT_FALSE(FrameIsValid(m_window));
}

} // namespace

} // namespace gmpetcommander_test
