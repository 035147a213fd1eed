// Tests: the game's dialogs drawn in process as the program draws them (fonts, texts, forms and
// art of the demo archive; uipicturetest.h), on a root of the test's own in place of the game
// view, so a test checks a window's picture and display list structurally.
//
//   GmPictureTest        fixture: the interface started, the game interface's context made
//   OpenDialog(name, p)  the dialog table's row of that frame name made on the root as the game
//                        view makes it (class, title, hot-key label, form, saved placement)
#pragma once

#include <string>

#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/uipicturetest.h"

namespace gmpicturetest {

class GmPictureTest : public uipicturetest::PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        Start();
        Next([] {
            if (!GmContextExists())
                GmContextCreate();
        });
    }
    void TearDown() override {
        Next([] {
            if (GmContextExists())
                GmContextDestroy();
        });
        PictureTest::TearDown();
    }
    // The row's dialog frame, or 0 when there is no such row or it closed itself.
    uint32_t OpenDialog(const char16_t* name, uintptr_t parameter = 0) {
        uint32_t frame = 0;
        Next([&] {
            for (uint32_t dialog = 0; dialog < GM_DIALOG_COUNT; ++dialog) {
                if (std::u16string(s_floatingDialogs[dialog].name) == name) {
                    frame = GmViewCreateDialogFrame(Root(), dialog, parameter);
                    return;
                }
            }
        });
        return frame;
    }
};

} // namespace gmpicturetest
