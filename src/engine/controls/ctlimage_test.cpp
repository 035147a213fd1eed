/*
 * These tests check the two picture controls and a button's use of an image list by looking at the
 * meshes, measured sizes, point mappings and notes they produce. The fixture installs a recording
 * texture transform function and a plain colour material before each test and takes both away
 * afterwards; a derived fixture adds an image list with one filled image. Most tests create a
 * frame, give it a rectangle, call Step to paint it and then read the result, since the mesh and
 * the mapping rectangle exist only after a paint.
 */
#include "base/rtl/handle.h"
#include "engine/controls/ctlint.h"
#include "engine/controls/ctltest.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/img/imgapi.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctlimage_test {

namespace {

using namespace ctltest;

// Shared by the whole process, because the transform function is a plain function with no place
// for test state. SetUp empties it before each test.
std::vector<std::pair<uint32_t, float>>& Applied() {
    static std::vector<std::pair<uint32_t, float>> s_applied;
    return s_applied;
}

// Keeps the slot and the first matrix element, enough to tell which entry was applied and in what
// order.
void RecordTransform(HandleRec*, const CtlImageTexTransform& entry) {
    Applied().push_back({entry.slot, entry.matrix[0][0]});
}

class CtlImage : public ControlTest {
protected:
    void SetUp() override {
        ImgStartup(); // the colour texture's blits
        ControlTest::SetUp();
        Applied().clear();
        ICtlImageSetTexTransformFunc(RecordTransform);
        m_material = GrMaterialCreateColor(0xFFFFFFFF, 0, 0);
        m_parent = MakeParent();
    }
    void TearDown() override {
        // The function is global to the image controls, so the default has to be restored or later
        // tests would go on recording.
        ICtlImageSetTexTransformFunc(nullptr);
        // The base teardown comes before the test's own material reference is closed.
        ControlTest::TearDown();
        HandleClose(m_material);
    }
    uint32_t MakeImage(uint32_t styles, FramePoint natural, FramePoint frame = {100, 100}) {
        // The record lives only for this call, which is enough: the control takes what it needs
        // while handling create.
        CtlImageProps props = {m_material, {0.5f, 0.25f}, {0.25f, 0.5f}, natural};
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlImageProc,
                                  reinterpret_cast<uintptr_t>(&props), nullptr);
        FrameSetRect(id, {0, 0}, frame);
        return id;
    }
    // The last mesh drawn: "x0,y0,x1,y1 u0,v0,u1,v1" over its first and last corner.
    static std::string LastMesh() {
        if (T().meshes.empty())
            return "none";
        // Takes the entry with the highest key, so a test that wants one particular mesh has to
        // clear the others first.
        const std::vector<FrameVertex>& v = T().meshes.rbegin()->second;
        // The v values are swapped because the corner at the frame's lower y carries the larger v;
        // this way both ranges read from small to large.
        return Rect({v[0].x, v[0].y, v[3].x, v[3].y}) + " " +
               Rect({v[0].u, v[3].v, v[3].u, v[0].v});
    }
    static FramePoint Map(uint32_t id, uint32_t msg, FramePoint point) {
        // Starts at -1 so that an unanswered message can't pass for a mapped zero.
        FramePoint result = {-1, -1};
        CtlImagePointMsg record = {point, &result};
        FrameSendMsg(id, msg, &record, nullptr);
        return result;
    }

    HandleRec* m_material = nullptr;
    uint32_t m_parent = 0;
};

TEST_F(CtlImage, FitStylesPlaceAndCropTheTextureRegion) {
    // Natural size 200 x 100 in a 100 x 100 frame; the region is 0.5 x 0.25 at (0.25, 0.5).
    struct Case {
        // The picture is twice as wide as it is high and the frame is square. Anchored cover shows
        // the left half: u runs from 0.25 to 0.5 and the full picture covers 0 to 200, so its
        // corner stays at 0,0.
        const char* name;
        uint32_t styles;
        const char* mesh;
        const char* topLeft; // image point (0, 1) in the frame
    } cases[] = {
        {"stretch", 0, "0,0,100,100 0.25,0.5,0.75,0.75", "0,0"},
        {"contain", CTL_IMAGE_STYLE_CONTAIN, "0,25,100,75 0.25,0.5,0.75,0.75", "0,25"},
        {"cover centred", CTL_IMAGE_STYLE_COVER, "0,0,100,100 0.375,0.5,0.625,0.75", "-50,0"},
        {"cover anchored", CTL_IMAGE_STYLE_COVER_ANCHORED, "0,0,100,100 0.25,0.5,0.5,0.75", "0,0"},
        {"anchored wins", CTL_IMAGE_STYLE_COVER | CTL_IMAGE_STYLE_COVER_ANCHORED,
         "0,0,100,100 0.25,0.5,0.5,0.75", "0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t id = MakeImage(c.styles, {200, 100});
        Step();
        EXPECT_EQ(LastMesh(), c.mesh);
        FramePoint corner = Map(id, CTL_IMAGE_MSG_TO_FRAME, {0, 1});
        EXPECT_EQ(Num(corner.x) + "," + Num(corner.y), c.topLeft);
        // An inner point and a corner go to the frame and back, which checks that the two mappings
        // undo each other in every style, cropped parts included.
        for (FramePoint uv : {FramePoint{0.25f, 0.75f}, FramePoint{1, 0}}) {
            FramePoint back = Map(id, CTL_IMAGE_MSG_TO_IMAGE, Map(id, CTL_IMAGE_MSG_TO_FRAME, uv));
            EXPECT_FLOAT_EQ(back.x, uv.x) << "mapping to the frame and back";
            EXPECT_FLOAT_EQ(back.y, uv.y);
        }
        // The frame and its mesh are removed so that LastMesh can only see the next case.
        FrameDestroy(id);
        T().meshes.clear();
    }
}

TEST_F(CtlImage, MeasureScalesDownOnlyAndEmptyImagesMapToZero) {
    uint32_t id = MakeImage(0, {64, 32});
    struct Case {
        FramePoint avail;
        const char* size;
    } cases[] = {{{32, 32}, "32,16"}, {{100, 100}, "64,32"}, {{64, 8}, "16,8"}};
    for (const Case& c : cases) {
        FramePoint size = FrameMeasure(id, c.avail);
        EXPECT_EQ(Num(size.x) + "," + Num(size.y), c.size);
    }
    // Created without properties: no material, and a natural size of 0 by 0.
    uint32_t empty = FrameCreate(m_parent, 0, 2, CtlImageProc, 0, nullptr);
    FrameSetRect(empty, {0, 0}, {50, 50});
    Step();
    EXPECT_EQ(FrameMeasure(empty, {100, 100}).x, 0);
    FramePoint uv = Map(empty, CTL_IMAGE_MSG_TO_IMAGE, {10, 10});
    EXPECT_EQ(uv.x, 0) << "no image rectangle yet: (0, 0), never a division by zero";
    EXPECT_EQ(uv.y, 0);
    EXPECT_EQ(FrameSendMsg(empty, 90, nullptr, nullptr), 0u) << "unknown messages end here";
}

TEST_F(CtlImage, TextureTransformsFollowEveryPaint) {
    uint32_t id = MakeImage(0, {10, 10});
    // The inner braces set only the first matrix element, 2 and 3, and leave the rest zero;
    // RecordTransform reads just that one.
    CtlImageTexTransform entries[2] = {{1, {{2}}}, {4, {{3}}}};
    CtlImageTexTransforms msg = {2, entries};
    FrameSendMsg(id, CTL_IMAGE_MSG_SET_TEX_TRANSFORMS, &msg, nullptr);
    entries[0].slot = 99; // the control keeps its own copy
    Step();
    using Applied_t = std::vector<std::pair<uint32_t, float>>;
    EXPECT_EQ(Applied(), (Applied_t{{1, 2.0f}, {4, 3.0f}}));
    FrameInvalidate(id);
    Step();
    // Two entries over two paints make four records.
    EXPECT_EQ(Applied().size(), 4u) << "applied again at the next paint";
}

TEST_F(CtlImage, MouseNoticesOnlyOnceTheOwnerTurnsThemOn) {
    uint32_t id = MakeImage(0, {10, 10}, {100, 100});
    // Moves the frame so that it covers 100 to 200 on both axes and the point 150, 150 lies inside
    // it.
    FrameSetRect(id, {100, 100}, {100, 100});
    Step();
    Press(150, 150);
    Release(150, 150);
    EXPECT_TRUE(NotesOf(id).empty()) << "no mouse input after create";
    FrameSetMouseFlags(id, FRAME_MOUSE_FLAGS_DEFAULT, 0);
    MoveTo(150, 150);
    Step();
    Press(150, 150);
    Release(150, 150);
    std::vector<uint32_t> notes = NotesOf(id);
    // Looks only for the press among the notes, since moving over the frame may add hover notices.
    EXPECT_NE(std::find(notes.begin(), notes.end(), CTL_IMAGE_NOTIFY_PRESS), notes.end());
}

class CtlImageList : public CtlImage {
protected:
    void SetUp() override {
        CtlImage::SetUp();
        m_list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {24, 16});
        // The first image is taken and its index dropped, so the tests use a later one and would
        // notice a control that ignores its index.
        FrameImageListAllocImage(m_list);
        m_index = FrameImageListAllocImage(m_list);
        // The source is 32 wide while the list's images are 24 wide.
        std::vector<uint32_t> pixels(32 * 16, 0xFF00FF00);
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
        HandleRec* source = GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u{32, 16}, 1, 0);
        FrameImageListBlitTexture(m_list, m_index, source, {0, 0}, 0, 0);
        // The pixels have been copied into the list by now, so the source texture is no longer
        // needed.
        HandleClose(source);
    }
    void TearDown() override {
        // The controls go first, then the list. A test may already have closed the list and set
        // the member to null, which is why the close is conditional.
        CtlImage::TearDown();
        HandleCloseIfOpen(m_list);
    }
    HFrameImageList m_list = nullptr;
    uint32_t m_index = 0;
};

TEST_F(CtlImageList, ShowsOneImageAtItsNaturalSize) {
    uint32_t id = FrameCreate(m_parent, 0, 1, CtlImageListProc, 0, nullptr);
    FrameSetRect(id, {0, 0}, {24, 16});
    Step();
    EXPECT_EQ(FrameMeasure(id, {100, 100}).x, 0) << "no list: 0 by 0";
    EXPECT_EQ(LastMesh(), "none");

    // A list with no chosen index must behave just like no list at all.
    CtlImageListSetImage(id, m_list, CTL_IMAGE_NONE);
    Step();
    EXPECT_EQ(FrameMeasure(id, {100, 100}).x, 0) << "index -1: 0 by 0";
    EXPECT_EQ(LastMesh(), "none") << "and nothing drawn";

    FrameSendMsg(id, CTL_IMAGELIST_MSG_SET_INDEX, CtlValueArg(m_index), nullptr);
    Step();
    FramePoint size = FrameMeasure(id, {1, 1});
    EXPECT_EQ(Num(size.x) + "," + Num(size.y), "24,16") << "the natural size, whatever the room";
    // Only the rectangle is compared; where the image sits in its texture is up to the list.
    EXPECT_EQ(LastMesh().substr(0, 9), "0,0,24,16");
    EXPECT_EQ(CtlImageListGetIndex(id), m_index);

    HFrameImageList held = nullptr;
    uint32_t index = 0;
    CtlImageListGetImage(id, &held, &index);
    EXPECT_EQ(index, m_index);
    ASSERT_TRUE(held);
    // CtlImageListGetImage handed over a reference of its own, so the test closes it.
    HandleClose(held);
    // From here on the control holds the only reference known to the test, so a correct size
    // proves that it took one. The null keeps TearDown from closing the list twice.
    HandleClose(m_list);
    m_list = nullptr;
    FrameInvalidate(id);
    Step();
    EXPECT_EQ(FrameMeasure(id, {1, 1}).x, 24) << "the control keeps its own reference";

    uint32_t bare = FrameCreate(m_parent, 0, 2, CtlImageListProc, 0, nullptr);
    EXPECT_DEATH(FrameSendMsg(bare, CTL_IMAGELIST_MSG_SET_INDEX, CtlValueArg(0), nullptr),
                 "m_imageList");
}

TEST_F(CtlImageList, ButtonShowsItsImageBeforeTheLabel) {
    uint32_t btn = FrameCreate(m_parent, 0, 3, CtlBtnProc, 0, nullptr);
    FrameSetRect(btn, {0, 0}, {100, 40});
    FrameSendMsg(btn, CTL_BTN_MSG_SET_IMAGE_LIST, m_list, nullptr);
    FrameSendMsg(btn, CTL_BTN_MSG_SET_IMAGE_INDEX, CtlValueArg(m_index), nullptr);
    const FramePoint withImage = FrameMeasure(btn, {200, 200});
    HandleRec* none = nullptr;
    FrameSendMsg(btn, CTL_BTN_MSG_SET_IMAGE_LIST, none, nullptr);
    // Width and insets don't matter here: the two heights differ by exactly the image height of 16
    // less the font height.
    EXPECT_EQ(withImage.y - FrameMeasure(btn, {200, 200}).y, 16 - FrameGetFontHeight(btn))
        << "without a label: the image's size instead of a font-height square";
    FrameSendMsg(btn, CTL_BTN_MSG_SET_IMAGE_LIST, m_list, nullptr);
    CtlBtnSetPlainText(btn, u"OK");
    // Drops earlier draw lines so that the search below finds only this paint's label.
    T().draws.clear();
    Step();
    // The client area is 92 x 32 inside the button's insets: the image stands centred at its left.
    EXPECT_EQ(LastMesh().substr(0, 9), "0,8,24,24");
    // Starts below any valid position, so a label that was never drawn fails the last check.
    float labelX = -1;
    for (const std::string& line : T().draws) {
        // Picks the text line for OK and reads the number right after " at ", which is the label's
        // x.
        if (line.rfind("text", 0) == 0 && line.find("'OK'") != std::string::npos)
            std::sscanf(line.c_str() + line.find(" at ") + 4, "%f", &labelX);
    }
    EXPECT_GE(labelX, 24) << "the label is centred right of the image";
}

} // namespace

} // namespace ctlimage_test
