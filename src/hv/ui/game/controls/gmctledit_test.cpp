// The focus-releasing edit gives up the focus on Return, Escape and Tab unless its class flags
// keep it, and passes every report on.
#include "hv/ui/game/controls/gmctledit.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace gmctledittest {

using namespace uictltest;

class GmCtlEdit : public UiControlTest {};

TEST_F(GmCtlEdit, ReportsReleaseTheFocusUnlessTheClassFlagsKeepIt) {
    struct Case {
        uint32_t flags, notifyId;
        bool released;
    };
    const Case cases[] = {
        {0, CTL_EDIT_NOTIFY_ENTER, true},
        {0, CTL_EDIT_NOTIFY_ESCAPE, true},
        {0, CTL_EDIT_NOTIFY_TAB, true},
        {0, CTL_EDIT_NOTIFY_CHANGED, false},
        {GM_CTL_EDIT_KEEP_ON_ENTER, CTL_EDIT_NOTIFY_ENTER, false},
        {GM_CTL_EDIT_KEEP_ON_ENTER, CTL_EDIT_NOTIFY_ESCAPE, true},
        {GM_CTL_EDIT_KEEP_ON_ESCAPE, CTL_EDIT_NOTIFY_ESCAPE, false},
        {GM_CTL_EDIT_KEEP_ON_TAB, CTL_EDIT_NOTIFY_TAB, false},
        {GM_CTL_EDIT_KEEP_ON_TAB, CTL_EDIT_NOTIFY_ENTER, true},
    };
    const uint32_t parent = MakeParent();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " notification " << c.notifyId);
        // Flags come with a class added on top of a game edit; created by itself, the class
        // brings the game edit underneath.
        const uint32_t edit =
            c.flags ? FrameCreate(parent, 0, 1, UiCtlEditProc, 0, nullptr)
                    : FrameCreate(parent, 0, 1, GmCtlEditFocusReleaseProc, 0, nullptr);
        if (c.flags)
            FrameAddClass(edit, GmCtlEditFocusReleaseProc, c.flags);
        ASSERT_TRUE(FrameHasClass(edit, UiCtlEditProc)) << "not a game edit";
        FrameSetRect(edit, {10, 10}, {200, 24});
        FrameSetFocus(edit);
        ASSERT_EQ(FrameGetFocus(), edit);
        m_notes.clear();
        FrameNotify(edit, c.notifyId, 0, 0);
        EXPECT_EQ(FrameGetFocus(), c.released ? 0u : edit);
        // Losing the focus is reported first; the report itself still reaches the parent.
        std::vector<uint32_t> expected = {c.notifyId};
        if (c.released)
            expected.insert(expected.begin(), CTL_EDIT_NOTIFY_UNFOCUS);
        EXPECT_EQ(NotesOf(edit), expected);
        FrameDestroy(edit);
    }
}

} // namespace gmctledittest
