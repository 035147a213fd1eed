/*
 * Opens the concise skill text offer once for each answer and checks the stored preference, the
 * notification raised and the closing of the frame. The flags are first set to the opposite of
 * what is expected, so a click that wrote nothing would fail the test.
 */
#include "hv/ui/account/uiacctapi.h"

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uiconcise_test {

namespace {

using namespace uictltest;

constexpr uint32_t C_CONCISE = 0;
constexpr uint32_t C_FULL = 1;

class UiConciseOfferTest : public UiEventControlTest {
protected:
    void SetUp() override {
        UiEventControlTest::SetUp();
        m_parent = MakeParent();
    }
    uint32_t Open() {
        // The offer flag is raised before each opening, so finding it at 0 later proves that the
        // click cleared it.
        SetFlag(PREF_FLAG_CONCISE_OFFER, 1);
        const uint32_t offer = FrameCreate(m_parent, 0, 7, UiConciseSkillOfferProc, 0, nullptr);
        FrameSetRect(offer, {0, 0}, {500, 400});
        Step();
        return offer;
    }
    uint32_t m_parent = 0;
};

TEST_F(UiConciseOfferTest, TheChoiceIsKeptAndAskedNoMore) {
    struct Case {
        uint32_t button;
        uint32_t concise;
        uint32_t raised;
    };
    const Case cases[] = {{C_CONCISE, 1, 6}, {C_FULL, 0, 7}};
    for (const Case& c : cases) {
        // Starts from the opposite value: the concise case begins at 0 and must end at 1, the full
        // case the other way round.
        SetFlag(PREF_FLAG_CONCISE_SKILL_TEXT, 1 - c.concise);
        const uint32_t offer = Open();
        ASSERT_TRUE(offer);
        for (uint32_t code = 0; code <= 4; ++code)
            EXPECT_TRUE(FrameGetChild(offer, code)) << "child " << code;
        // Drops notes left from the opening, so the comparison below sees only what the click
        // raised.
        m_notes.clear();
        InTick([&] {
            FrameSendMsg(FrameGetChild(offer, c.button), CTL_BTN_MSG_CLICK, nullptr, nullptr);
        });
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT), c.concise);
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_CONCISE_OFFER), 0u) << "the offer is made once";
        EXPECT_EQ(NotesOf(offer), (std::vector<uint32_t>{c.raised}));
        Step();
        EXPECT_FALSE(FrameIsValid(offer)) << "the offer closes itself";
    }
}

} // namespace

} // namespace uiconcise_test
