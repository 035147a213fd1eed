/*
 * Tests the mission picture control against a fake picture source, so the outcome depends on the
 * mission number alone. Each material the source hands out writes its name to Made() and counts
 * itself in FakeMaterial::Live(), which lets a test read both the order of the requests and
 * whether a picture is still held. SetUp puts the source in place before a control is made, and
 * TearDown takes it out again.
 */
#include <map>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uimissionpic_test {

namespace {

using namespace uictltest;

// A material stand-in that records what it shows and whether anything still holds it.
struct FakeMaterial : CHandleObject {
    // The count is kept by name, not by object, so it reads 0 only when all materials made under
    // that name are gone.
    explicit FakeMaterial(std::string what) : name(std::move(what)) { ++Live()[name]; }
    ~FakeMaterial() override { --Live()[name]; }
    static std::map<std::string, int>& Live() {
        static std::map<std::string, int> s_live;
        return s_live;
    }
    std::string name;
};

std::vector<std::string>& Made() {
    static std::vector<std::string> s_made;
    return s_made;
}

HandleRec* Fake(const std::string& name) {
    Made().push_back(name);
    return HandleCreate(new FakeMaterial(name), "HFake", 0);
}

// Odd missions have picture 1000 + the mission, even ones none.
const UiMissionPictureSource FAKE_SOURCE = {
    [](uint32_t mission) { return mission % 2 ? 1000 + mission : 0u; },
    [](uint32_t file) { return Fake("file:" + std::to_string(file)); },
    [](uint32_t argb) {
        // "color:" is 6 characters, the hex value 8 and the terminator 1, so 15 of the 16 are
        // used.
        char text[16];
        std::snprintf(text, sizeof(text), "color:%08X", argb);
        return Fake(text);
    },
};

class UiMissionPicture : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        UiMissionPictureSetSourceForTest(&FAKE_SOURCE);
        // Both records are statics that outlive a test, so what the previous one left is dropped
        // here.
        Made().clear();
        FakeMaterial::Live().clear();
    }
    void TearDown() override {
        UiMissionPictureSetSourceForTest(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t Make(uint32_t mission, uint32_t styles = 0) {
        uint32_t parent = MakeParent();
        uint32_t id = FrameCreate(parent, styles, 1, UiMissionPictureProc, mission, u"ImgMission");
        FrameSetRect(id, {0, 0}, {300, 120});
        return id;
    }
};

TEST_F(UiMissionPicture, ShowsTheRowsPictureMissionZerosOwnOrMagenta) {
    const uint32_t pictured = 7;
    const uint32_t bare = 8;
    uint32_t id = Make(UI_MISSIONPIC_NONE);
    EXPECT_TRUE(Made().empty()) << "877 stays blank";
    // The fake source has no picture for 0, an even number, so file 164483 in the list below has
    // to come from the control itself.
    FrameSendMsg(id, UI_MISSIONPIC_MSG_SET, reinterpret_cast<const void*>(uintptr_t(0)), nullptr);
    FrameSendMsg(id, UI_MISSIONPIC_MSG_SET, reinterpret_cast<const void*>(uintptr_t(pictured)),
                 nullptr);
    // 7 is odd and gives file 1007; 8 is even, the source answers 0, and the control falls back to
    // the colour.
    FrameSendMsg(id, UI_MISSIONPIC_MSG_SET, reinterpret_cast<const void*>(uintptr_t(bare)),
                 nullptr);
    EXPECT_EQ(Made(), (std::vector<std::string>{"file:164483", "file:1007", "color:FFFF00FF"}))
        << "mission 0 shows its own art, not the row's";
    EXPECT_EQ(FakeMaterial::Live()["color:FFFF00FF"], 1) << "the image holds the shown picture";
    // Reading a name that was never made also gives 0; the check of Made() above is what proves
    // this one existed.
    EXPECT_EQ(FakeMaterial::Live()["file:164483"], 0) << "a replaced picture is let go";
    FrameSendMsg(id, UI_MISSIONPIC_MSG_SET, reinterpret_cast<const void*>(uintptr_t(5000)),
                 nullptr);
    EXPECT_EQ(Made().size(), 3u) << "a mission past the table changes nothing";
    FrameDestroy(FrameGetParent(id));
    EXPECT_EQ(FakeMaterial::Live()["color:FFFF00FF"], 0);
}

TEST_F(UiMissionPicture, IsSquareAndStylesDropPanelAndCaption) {
    uint32_t id = Make(0);
    EXPECT_EQ(Made(), std::vector<std::string>{"file:164483"}) << "created with a mission: shown";
    // Of the 300 by 120 on offer, the shorter side sets both measures.
    FramePoint size = FrameMeasure(id, {300, 120});
    EXPECT_EQ(size.x, 120.0f);
    EXPECT_EQ(size.y, 120.0f);
    EXPECT_TRUE(FrameGetChild(id, 1)) << "caption";
    EXPECT_TRUE(FrameHasClass(FrameGetChild(id, 0), UiCtlPanelProc)) << "inset panel";
    uint32_t bare = Make(0, UI_MISSIONPIC_STYLE_NO_PANEL | UI_MISSIONPIC_STYLE_NO_CAPTION);
    EXPECT_FALSE(FrameGetChild(bare, 1));
    EXPECT_FALSE(FrameHasClass(FrameGetChild(bare, 0), UiCtlPanelProc));
}

} // namespace

} // namespace uimissionpic_test
