#include "hv/ui/controls/uinameconfirm.h"

#include <gtest/gtest.h>

#include "hv/ui/controls/uictltest.h"

namespace uinameconfirm_test {

namespace {

using namespace uictltest;

class GmNameConfirm : public UiControlTest {};

// Width: the widest of the text and the edit measured at 300, never below 240; height: the
// text, a font height, the edit, a font height and the taller button measured at 120.
TEST_F(GmNameConfirm, MeasureStacksTextEditAndTheTallerButton) {
    struct Case {
        FramePoint text, edit, accept, cancel;
        float width;
    } cases[] = {
        {{280, 40}, {200, 20}, {100, 24}, {110, 30}, 280},
        {{100, 40}, {260, 20}, {100, 24}, {110, 18}, 260},
        {{100, 40}, {120, 20}, {100, 24}, {110, 18}, 240},
    };
    for (const Case& c : cases) {
        const uint32_t dialog = MakeAt(0, 100, 100, 400, 300);
        MakeSized(dialog, GM_NAME_CONFIRM_TEXT, c.text.x, c.text.y);
        MakeSized(dialog, GM_NAME_CONFIRM_EDIT, c.edit.x, c.edit.y);
        const uint32_t accept = MakeSized(dialog, GM_NAME_CONFIRM_ACCEPT, c.accept.x, c.accept.y);
        MakeSized(dialog, GM_NAME_CONFIRM_CANCEL, c.cancel.x, c.cancel.y);
        const float fh = FrameGetFontHeight(dialog);
        const FramePoint size = GmNameConfirmMeasure(dialog);
        EXPECT_EQ(size.x, c.width);
        EXPECT_EQ(size.y, c.text.y + fh + c.edit.y + fh + std::max(c.accept.y, c.cancel.y));
        EXPECT_EQ(Offered()[accept].x, GM_NAME_CONFIRM_BUTTON_WIDTH);
        FrameDestroy(dialog);
    }
}

TEST(GmNameConfirmTyped, LongTypedTextIsCleanedWhole) {
    // Past 64 characters the typed text is still cleaned whole: trailing blanks do not count.
    std::u16string typed = u"Anna Bell" + std::u16string(80, u' ');
    EXPECT_TRUE(GmNameConfirmTyped(typed.c_str(), u"Anna Bell"));
    EXPECT_FALSE(GmNameConfirmTyped(nullptr, u"Anna Bell"));
}

} // namespace

} // namespace uinameconfirm_test
