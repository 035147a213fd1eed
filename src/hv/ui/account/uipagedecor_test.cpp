/*
 * Checks which art the account page strip asks for, where it is painted and that its material is
 * released. The fixture swaps the material maker for a fake that records the requested art and
 * counts live objects, so no texture file is read. A test then adds the decoration to a page, or
 * creates a real account page, and runs Step to make it paint. The maker is shared by the whole
 * program, so the fixture puts the normal one back afterwards.
 */
#include "hv/ui/account/uiacctapi.h"

#include <map>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "hv/ui/controls/uictltest.h"

namespace uipagedecor_test {

namespace {

using namespace uictltest;

// A material stand-in that counts the live ones, so a paint that keeps one shows.
struct FakeMaterial : CHandleObject {
    FakeMaterial() { ++Live(); }
    ~FakeMaterial() override { --Live(); }
    static int& Live() {
        static int s_live = 0;
        return s_live;
    }
};

std::vector<UiPageDecorArt>& Asked() {
    static std::vector<UiPageDecorArt> s_asked;
    return s_asked;
}

// The new handle passes to the paint code, which must close it; a missed close would leave Live()
// at 1.
HandleRec* FakeMaker(const UiPageDecorArt& art) {
    Asked().push_back(art);
    return HandleCreate(new FakeMaterial, "HFake", 0);
}

// The request is recorded before failing, so a test can tell a paint without art from no paint at
// all.
HandleRec* MissingMaker(const UiPageDecorArt& art) {
    Asked().push_back(art);
    return nullptr;
}

TEST(UiPageDecor, FlagsChooseTheFileAndItsAdjustmentRow) {
    struct Case {
        uint32_t flags;
        UiPageDecorArt art;
    };
    // Bit 1 picks the second file, bit 4 row 1 and bit 8 row 2. With 12 both row bits are set and
    // row 1 wins; in 0x13 the bits 2 and 0x10 change nothing.
    const Case cases[] = {
        {0, {191398, 0, 1}},         {UI_PAGEDECOR_EMAIL, {191398, -3, 1}},
        {8, {191398, -1.6f, 0.46f}}, {UI_PAGEDECOR_CONTENT, {191400, 0, 1}},
        {5, {191400, -3, 1}},        {9, {191400, -2.5f, 1}},
        {12, {191398, -3, 1}},       {0x13, {191400, 0, 1}},
    };
    for (const Case& c : cases) {
        const UiPageDecorArt art = UiAccountPageDecorArt(c.flags);
        EXPECT_EQ(art.fileId, c.art.fileId) << "flags " << c.flags;
        EXPECT_FLOAT_EQ(art.hue, c.art.hue) << "flags " << c.flags;
        EXPECT_FLOAT_EQ(art.saturation, c.art.saturation) << "flags " << c.flags;
    }
}

class UiPageDecorTest : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        UiAccountPageDecorSetMaterialForTest(FakeMaker);
        Asked().clear();
        FakeMaterial::Live() = 0;
    }
    void TearDown() override {
        UiAccountPageDecorSetMaterialForTest(nullptr);
        UiControlTest::TearDown();
    }
    std::vector<uint32_t> AskedFiles() {
        std::vector<uint32_t> files;
        for (const UiPageDecorArt& art : Asked())
            files.push_back(art.fileId);
        return files;
    }
};

TEST_F(UiPageDecorTest, PaintsTheStripAlongThePagesTopAndKeepsNoMaterial) {
    const uint32_t page = MakeAt(MakeParent(), 100, 50, 600, 500);
    FrameAddClass(page, UiAccountPageDecorProc, 9);
    Step();
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].fileId, 191400u);
    EXPECT_FLOAT_EQ(Asked()[0].hue, -2.5f);
    const std::vector<Piece> pieces = LayerPieces(page, 0);
    ASSERT_EQ(pieces.size(), 1u);
    // The y axis points up, so the strip runs from 500 - 380 = 120 to 500, and its right edge is
    // 600 - 8 = 592.
    EXPECT_EQ(Rect(pieces[0].rect), "0,120,592,500")
        << "in the 600 x 500 page: 380 units down from the top, 8 short of the right edge";
    EXPECT_EQ(FakeMaterial::Live(), 0) << "the paint closes its material once added";
}

TEST_F(UiPageDecorTest, ArtThatCannotLoadPaintsNothing) {
    UiAccountPageDecorSetMaterialForTest(MissingMaker);
    const uint32_t page = MakeAt(MakeParent(), 0, 0, 400, 400);
    FrameAddClass(page, UiAccountPageDecorProc, 0);
    Step();
    EXPECT_EQ(AskedFiles(), (std::vector<uint32_t>{191398}));
    EXPECT_TRUE(LayerPieces(page, 0).empty());
}

TEST_F(UiPageDecorTest, EmailAndContentPagesCarryTheirDecoration) {
    const uint32_t parent = MakeParent();
    const uint32_t email = FrameCreate(parent, 0, 2, UiAccountEmailPageProc, 0, u"Email");
    FrameSetRect(email, {0, 0}, {500, 500});
    Step();
    ASSERT_EQ(AskedFiles(), (std::vector<uint32_t>{191398}));
    EXPECT_FLOAT_EQ(Asked()[0].hue, -3) << "the e-mail page paints row 1";
    // Hiding the e-mail page before the record is cleared keeps its paints out of the list checked
    // for the content page.
    FrameShow(email, 0);
    Asked().clear();
    const uint32_t content = FrameCreate(parent, 0, 3, UiAccountContentProc, 0, u"Content");
    FrameSetRect(content, {0, 0}, {400, 400});
    Step();
    ASSERT_EQ(AskedFiles(), (std::vector<uint32_t>{191400}));
    EXPECT_FLOAT_EQ(Asked()[0].hue, 0) << "the content page paints row 0";
}

} // namespace

} // namespace uipagedecor_test
