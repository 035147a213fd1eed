/*
 * Checks the picture table against literal file numbers, then drives a real panel through frame
 * calls. The fixture makes a parent, creates the panel with the wanted chapter, gives it a rect
 * and steps once before a test looks at it. The panel tests judge the outcome by child codes,
 * names and frame validity.
 */
#include "hv/ui/game/charcreate/cradvertisement.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace cradvertisement_test {

namespace {

TEST(CrAdvertisement, EachChapterHasItsPicture) {
    // The fourth entry is the expected answer for the first index past the table.
    const uint32_t pictures[] = {205458, 164433, 205460, 0};
    for (uint32_t chapter = 0; chapter < 4; ++chapter)
        EXPECT_EQ(CrAdvertisementPicture(chapter), pictures[chapter]) << chapter;
}

class CrAdvertisementPanel : public uictltest::UiControlTest {
protected:
    uint32_t Make(uint32_t chapter) {
        m_parent = MakeParent();
        // A local is enough here, as the panel reads the chapter while it is being created.
        const CrAdvertisementCreate create = {chapter};
        const uint32_t panel = FrameCreate(m_parent, 0x30, 1, CrAdvertisementProc,
                                           reinterpret_cast<uintptr_t>(&create), u"Advertisement");
        FrameSetRect(panel, {300, 300}, {400, 60});
        Step();
        return panel;
    }
    uint32_t m_parent = 0;
};

TEST_F(CrAdvertisementPanel, OkClosesThePanelAndNothingElseDoes) {
    const uint32_t panel = Make(1);
    const struct {
        uint32_t code;
        const char16_t* name;
    } children[] = {{CR_AD_CAPTION, u"ComingSoon"},
                    {CR_AD_PICTURE, nullptr},
                    {CR_AD_OK, u"Ok"},
                    {CR_AD_URL, u"Url"}};
    for (const auto& c : children) {
        const uint32_t child = FrameGetChild(panel, c.code);
        ASSERT_NE(child, 0u) << c.code;
        // The picture is created without a name, so only its existence is checked.
        if (c.name) {
            EXPECT_EQ(FrameIsNamed(child, c.name), 1u) << c.code;
        }
    }
    // The link has to be clicked first, because the Ok click destroys the panel and its children.
    FrameNotify(FrameGetChild(panel, CR_AD_URL), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_TRUE(FrameIsValid(panel)) << "the link leaves the panel open";
    FrameNotify(FrameGetChild(panel, CR_AD_OK), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsValid(panel));
    EXPECT_TRUE(FrameIsValid(m_parent)) << "only the panel goes";
}

TEST_F(CrAdvertisementPanel, AChapterPastThePicturesStillOpens) {
    // CR_AD_CHAPTERS is 3, one past the last valid index, so this takes the path where no material
    // is made.
    const uint32_t panel = Make(CR_AD_CHAPTERS);
    EXPECT_TRUE(FrameIsValid(panel));
    EXPECT_NE(FrameGetChild(panel, CR_AD_OK), 0u);
}

} // namespace

} // namespace cradvertisement_test
