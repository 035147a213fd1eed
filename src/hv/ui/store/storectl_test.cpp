/*
 * Drives the store's shared controls through frame messages and compares the results with fixed
 * expectations. StoreTest supplies parent frames, stepped time and mouse moves, and records
 * notifications, sounds and store messages, so a test sends a message and then looks at what was
 * recorded. Drawn art is checked by layer number after Step has run, because layout and painting
 * happen in that pass. The material test stands apart: it writes a small image file, loads it in
 * both forms and compares object counts at the end.
 */
#include "hv/ui/store/storectl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/file/exefiletest.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/store/storetest.h"

namespace {

using storetest::Sounds;
using storetest::StoreTest;

// Pins the precedence between styles as well as the single cases: TAB_LEFT wins over TAB_RIGHT,
// and CART wins over EXIT. TAB_LEFT alone gives 0, the same list as no style.
TEST(StoreControls, TheButtonsImageListFollowsItsStyle) {
    struct Case {
        uint32_t styles;
        uint32_t list;
    } cases[] = {
        {0, 0},
        {STORE_BUTTON_TAB_LEFT, 0},
        {STORE_BUTTON_TAB_RIGHT, 4},
        {STORE_BUTTON_CART, 2},
        {STORE_BUTTON_EXIT, 1},
        {STORE_BUTTON_CHECKOUT, 3},
        {STORE_BUTTON_TAB_LEFT | STORE_BUTTON_TAB_RIGHT, 0}, // tested in that order
        {STORE_BUTTON_CART | STORE_BUTTON_EXIT, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreButtonListOf(c.styles), c.list) << std::hex << c.styles;
}

// Gives 1 or 0, not a count, so a frame that registered twice for a message still reads as 1.
unsigned Registrations(uint32_t frameId, uint32_t msgId) {
    return IFrameIsRegistered(FrameLookup(frameId), msgId) ? 1 : 0;
}

// The flag is set twice and cleared once. One clear has to end the render registration, however
// often the glow was switched on before.
TEST_F(StoreTest, TheButtonGlowsOnceAndStopsPulsingWhenOff) {
    const uint32_t parent = MakeParent();
    const uint32_t button = FrameCreate(parent, 0x4300, 0, StoreButtonProc, 0, nullptr);
    // The flag travels in the argument pointer itself and points at nothing: 1 is on, a null
    // pointer is off.
    FrameSendMsg(button, STORE_BUTTON_MSG_GLOW, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameSendMsg(button, STORE_BUTTON_MSG_GLOW, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(Registrations(button, FRAME_MSG_RENDER_ALL), 1u);
    FrameSendMsg(button, STORE_BUTTON_MSG_GLOW, nullptr, nullptr);
    EXPECT_EQ(Registrations(button, FRAME_MSG_RENDER_ALL), 0u);
}

// Both checks cover the full recorded lists, so a second notification or a second sound from one
// press fails the test too.
TEST_F(StoreTest, APressSelectsNotifiesAndClicks) {
    const uint32_t parent = MakeParent();
    const uint32_t button = FrameCreate(parent, 0x2300, 2, StoreButtonProc, 0, nullptr);
    FrameSendMsg(button, STORE_BUTTON_MSG_PRESS, nullptr, nullptr);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].id, STORE_BUTTON_NOTIFY_CLICK);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{STORE_SOUND_CLICK});
}

TEST_F(StoreTest, StoreEditsRefuseAngleBrackets) {
    const uint32_t edit = FrameCreate(MakeParent(), 0, 1, CtlEditProc, 0, nullptr);
    FrameAddClass(edit, StoreKeyFilterProc, 0);
    for (char16_t c : {u'<', u'a', u'>', u'b'}) {
        // The character message carries two words, the character first. It is sent straight to the
        // edit, so the filter class has to stop a bracket before the edit inserts it.
        const uint32_t typed[2] = {c, 0};
        IFrameSend(edit, FRAME_MSG_CHAR, typed, nullptr);
    }
    char16_t text[16] = {};
    CtlEditGetText(edit, 16, text);
    EXPECT_EQ(std::u16string(text), u"ab");
}

// The popup spirals into the cart: at its end there is no sideways offset left.
TEST_F(StoreTest, TheFlyToCartPopupEndsOnTheCartAndFades) {
    // The flight starts at 100, 200 with a size of 64 x 64 and ends at 500, 40 with a side of 16.
    // The record is a local, and its address is handed over as the create parameter.
    const StoreFlyToCart record = {200964, 100, 200, 64, 64, 500, 40, 0, 16};
    const uint32_t popup = FrameCreate(MakeParent(), 0, 9, StoreFlyToCartProc,
                                       reinterpret_cast<uintptr_t>(&record), nullptr);
    FramePoint pos = {}, size = {}, parent = {};
    // The popup drops its render registration on arrival, which ends the loop. The cap of 200
    // frames at 0.016 each, 3.2 in total, keeps a popup that never arrives from hanging the test.
    for (int frame = 0; frame < 200 && Registrations(popup, FRAME_MSG_RENDER_ALL); ++frame) {
        const float elapsed = 0.016f;
        IFrameSend(popup, FRAME_MSG_RENDER_ALL, &elapsed, nullptr);
    }
    EXPECT_EQ(Registrations(popup, FRAME_MSG_RENDER_ALL), 0u) << "the popup never arrived";
    Step(0); // the placement takes effect in the layout pass
    ASSERT_TRUE(FrameIsValid(popup));
    FrameGetRect(popup, &pos, &size, &parent, nullptr);
    // The tolerance is a tenth of the starting side, 6.4 units.
    EXPECT_NEAR(pos.x, 500, 0.1f * 64);
    EXPECT_NEAR(pos.y, 40, 0.1f * 64);
    EXPECT_NEAR(size.x, 16, 1.0f);
    // Arrival alone must not destroy the popup: it was still valid above and has to be gone only
    // after these further steps.
    Step(300);
    Step(16);
    EXPECT_FALSE(FrameIsValid(popup)) << "the popup did not fade away";
}

// Child order and category order run opposite ways: child 0 asks for category 1 and child 1 for
// category 0. The expected list also fixes the order of the two messages.
TEST_F(StoreTest, TheLeftTabShowsTheSecondCategory) {
    const uint32_t bar = FrameCreate(MakeParent(), 0, 4, StoreCategoriesProc, 0, nullptr);
    FrameSendMsg(FrameGetChild(bar, 0), STORE_BUTTON_MSG_PRESS, nullptr, nullptr);
    FrameSendMsg(FrameGetChild(bar, 1), STORE_BUTTON_MSG_PRESS, nullptr, nullptr);
    const std::vector<storetest::Seen> expected = {{STORE_MSG_SHOW_CATEGORY, 1, 0},
                                                   {STORE_MSG_SHOW_CATEGORY, 0, 0}};
    EXPECT_EQ(TakeSeen(), expected);
}

} // namespace

namespace {

using uictltest::Layer;

// The page art grows past the frame on every side and answers insets of 5; the class parameter
// picks the editable art.
TEST_F(StoreTest, PagesCarryTheirPanelArt) {
    struct Case {
        uint32_t parameter;
        const char* art;
    } cases[] = {{0, "art:200552"}, {1, "art:200554"}};
    for (const Case& c : cases) {
        const uint32_t page = FrameCreate(MakeParent(), 0, 5, uictltest::LogProc, 0, nullptr);
        FrameAddClass(page, StoreFrameArtClass, c.parameter);
        FrameSetRect(page, {100, 100}, {200, 100});
        Step();
        EXPECT_EQ(Layer(page, 1), c.art);
        const auto pieces = uictltest::LayerPieces(page, 1);
        ASSERT_EQ(pieces.size(), 1u);
        // Piece rectangles are relative to the frame, not to its parent. The frame sits at 100,
        // 100 and is 200 x 100, so art reaching past it has a negative x1 and a y2 above 100.
        EXPECT_LT(pieces[0].rect.x1, 0.0f);
        EXPECT_GT(pieces[0].rect.y2, 100.0f);
    }
}

// The mark is child 0 of the line. It starts at image 1, goes to 3 while the flag is set and must
// return to 1 when it is cleared.
TEST_F(StoreTest, TheErrorLineShowsItsMark) {
    const uint32_t text = 36300;
    const uint32_t line = FrameCreate(MakeParent(), 0, 11, StoreErrorLineProc,
                                      reinterpret_cast<uintptr_t>(&text), nullptr);
    const uint32_t image = FrameGetChild(line, 0);
    EXPECT_EQ(CtlImageListGetIndex(image), 1u);
    FrameSendMsg(line, STORE_ERROR_LINE_MSG_SET, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    EXPECT_EQ(CtlImageListGetIndex(image), 3u);
    FrameSendMsg(line, STORE_ERROR_LINE_MSG_SET, nullptr, nullptr);
    EXPECT_EQ(CtlImageListGetIndex(image), 1u);
}

} // namespace

namespace {

// The store's art becomes a one-layer material holding the only reference to its texture; the
// adjusted form gets a modifiable copy of its own that is dimmed, the shared one left as it is.
TEST_F(StoreTest, ArtMaterialsHoldOneTextureLayerAndAdjustACopy) {
    ImgStartup(); // the texture loads convert their levels
    TestFiles files{"storeart"};
    // A uniform mid grey has no colour to lose, so a difference in the adjusted copy has to come
    // from the dimming.
    std::vector<uint32_t> pixels(16 * 16, 0xFF808080);
    const uint8_t* levels[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    const std::u16string art = files.Path("icon.tga");
    ASSERT_EQ(GrImageWriteFile(art.c_str(), levels, nullptr, GR_FORMAT_ARGB8888, {16, 16}, 1), 1u);
    const char16_t* path = art.c_str();
    // Taken before either material exists, so the closing comparison shows whether a material or
    // texture was left behind.
    const uint32_t textures = IGrTextureGetCount(), materials = IGrMaterialGetCount();
    const HGrMaterial plain = StoreArtMaterial(path, 0);
    const HGrMaterial adjusted = StoreArtMaterial(path, 1);
    CIGrTextureData* data[2] = {};
    int i = 0;
    for (HGrMaterial material : {plain, adjusted}) {
        const CIGrMaterial* m = IGrMaterialFromHandle(material);
        EXPECT_EQ(m->m_flags, 0x3E0u);
        EXPECT_EQ(m->m_sortOrder, IGrMaterialResolveSortOrder(0, 0x3E0, m->m_shader->m_flags))
            << "the default sort order";
        ASSERT_EQ(m->m_shader->m_data->m_a.Count(), 1u);
        EXPECT_EQ(m->m_shader->m_data->m_a[0], 7u) << "texture op";
        EXPECT_EQ(m->m_shader->m_data->m_d[0], 18u) << "layer value";
        ASSERT_EQ(m->m_textures->m_textures.Count(), 1u);
        EXPECT_EQ(m->m_textures->m_textures[0]->m_refCount.load(), 1)
            << "the texture handle was closed";
        data[i++] = m->m_textures->m_textures[0]->m_data;
    }
    ASSERT_NE(data[0], data[1]) << "the adjusted art is a copy of its own";
    EXPECT_EQ(data[1]->m_flags & GR_TEXTURE_ENABLE_MODIFICATION, GR_TEXTURE_ENABLE_MODIFICATION);

    // The levels can be read only once the pending load has been processed, and IsReady is
    // asserted before GetLevel for that reason.
    for (HGrMaterial material : {plain, adjusted})
        IGrTextureProcessPending(IGrMaterialFromHandle(material)->m_textures->m_textures[0]);
    auto* plainData = static_cast<CIGrTexture2dData*>(data[0]);
    auto* adjustedData = static_cast<CIGrTexture2dData*>(data[1]);
    ASSERT_TRUE(plainData->IsReady() && adjustedData->IsReady());
    const uint8_t *plainBits, *adjustedBits;
    uint32_t plainFormat, adjustedFormat;
    Coord2u plainDims, adjustedDims;
    plainData->GetLevel(0, &plainBits, &plainFormat, &plainDims);
    adjustedData->GetLevel(0, &adjustedBits, &adjustedFormat, &adjustedDims);
    ASSERT_EQ(plainFormat, adjustedFormat);
    ASSERT_EQ(plainDims.x, adjustedDims.x);
    ASSERT_EQ(plainDims.y, adjustedDims.y);
    // The first 16 bytes are enough because the source image has the same value in each pixel.
    EXPECT_NE(std::memcmp(plainBits, adjustedBits, 4 * 4), 0) << "the adjustment ran on the copy";

    HandleClose(plain);
    HandleClose(adjusted);
    EXPECT_EQ(IGrMaterialGetCount(), materials);
    EXPECT_EQ(IGrTextureGetCount(), textures) << "no texture outlives its material";
}

} // namespace

namespace {

using uictltest::Layer;

// The hover art shows only while the mouse is over the frame, 4 units past each side.
TEST_F(StoreTest, TheHoverArtFollowsTheMouse) {
    const uint32_t tile = FrameCreate(MakeParent(), 0, 5, uictltest::LogProc, 0, nullptr);
    FrameAddClass(tile, StoreHoverClass, 0);
    FrameSetRect(tile, {100, 100}, {200, 100});
    Step();
    EXPECT_EQ(Layer(tile, 5), "") << "not under the mouse";
    // The tile covers 100 to 300 across and 100 to 200 down its parent, so 150, 150 is inside and
    // 600, 600 is outside.
    MoveTo(150, 150);
    Step();
    EXPECT_EQ(Layer(tile, 5), "art:296963");
    const auto pieces = uictltest::LayerPieces(tile, 5);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FLOAT_EQ(pieces[0].rect.x1, -4);
    EXPECT_FLOAT_EQ(pieces[0].rect.x2, 204);
    MoveTo(600, 600);
    Step();
    EXPECT_EQ(Layer(tile, 5), "") << "leaving repaints without the highlight";
}

// The badge's flag picks its caption; it draws its art over the whole frame and asks for 128 x 128.
TEST_F(StoreTest, TheBadgeCaptionFollowsItsFlag) {
    // The value 7 gives the same caption as 1, so the flag is tested for being non-zero, not for
    // equality with 1.
    struct Case {
        uint32_t flag;
        uint32_t textId;
    } cases[] = {{1, 80522}, {7, 80522}, {0, 88096}};
    for (const Case& c : cases) {
        const uint32_t badge = FrameCreate(MakeParent(), 0, 3, StoreBadgeProc,
                                           reinterpret_cast<uintptr_t>(&c.flag), nullptr);
        FrameSetRect(badge, {10, 10}, {128, 128});
        Step();
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(badge, 0), &text);
        EXPECT_EQ(text, std::u16string(TextEncode(c.textId))) << c.flag;
        EXPECT_EQ(Layer(badge, 0), "art:366331");
        // Far more room is offered than the badge takes, which shows that its desired size is
        // fixed and does not grow with the space available.
        const FramePoint size = FrameMeasure(badge, {1024, 768});
        EXPECT_EQ(size.x, 128.0f);
        EXPECT_EQ(size.y, 128.0f);
    }
}

} // namespace
