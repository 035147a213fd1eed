#include "engine/frame/frtest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace frmodel_test {

namespace {

using namespace frtest;
using FrameModels = FrameTest;

// A frame whose layer-6 paint runs the given adders.
uint32_t Painter(FrameTest*, std::function<void(uint32_t)> paint) {
    uint32_t frame = FrameCreate(0, 0, 1, LogProc, 0, nullptr);
    FrameSetRect(frame, {100, 100}, {300, 200});
    T().hooks[frame] = [paint](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_PAINT &&
            (static_cast<const FramePaintMsg*>(arg)->layers & 0x40))
            paint(hdr->frameId);
        return ~0u;
    };
    return frame;
}

std::vector<std::string> Lines(const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& line : T().draws) {
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    }
    return out;
}

std::string Vertices(const std::vector<FrameVertex>& vertices) {
    std::string out;
    for (const FrameVertex& v : vertices)
        out += "(" + Num(v.x) + "," + Num(v.y) + "|" + Num(v.u) + "," + Num(v.v) + ")";
    return out;
}

TEST_F(FrameModels, ArtQuadsShareOneTexturePerFileName) {
    HandleRec* kept = nullptr;
    Painter(this, [&kept](uint32_t frame) {
        FrameRectF rect = {0.4f, 0, 64, 32};
        FrameAddArt(frame, &rect, u"ui\\Button.tga", {256, 128}, {16, 8}, {64, 32}, 7, 0, 6, &kept);
        FrameAddArt(frame, &rect, u"UI\\BUTTON.TGA", {256, 128}, {0, 0}, {256, 128}, 14, 0x100000,
                    6, nullptr);
        FrameRectF empty = {10, 10, 10, 40};
        HandleRec* none = reinterpret_cast<HandleRec*>(1);
        FrameAddArt(frame, &empty, u"other.tga", {256, 128}, {0, 0}, {1, 1}, 7, 0, 6, &none);
        EXPECT_EQ(none, nullptr) << "an empty rectangle adds nothing";
    });
    Step();
    EXPECT_EQ(Lines("art"), std::vector<std::string>{"art ui\\Button.tga"})
        << "one texture for the file, whatever its case";
    EXPECT_EQ(Lines("mesh"),
              (std::vector<std::string>{"mesh m2 4/6 mat(art:ui\\Button.tga 7 192 0)",
                                        "mesh m4 4/6 mat(art:ui\\Button.tga 14 100180 12)"}))
        << "layer flags get 0x180, and 0x12 unless 0x100000 is given; effects sort at 12";
    ASSERT_TRUE(kept);
    EXPECT_EQ(Vertices(T().meshes[reinterpret_cast<uintptr_t>(kept)]),
              "(1,0|0.0644531,0.308594)(64,0|0.310547,0.308594)(64,32|0.310547,0.0664062)"
              "(1,32|0.0644531,0.0664062)")
        << "snapped up to the pixel grid; half a texel in from the region's edges";
    EXPECT_EQ(T().refs[reinterpret_cast<uintptr_t>(kept)], 2) << "the caller's and the frame's";
}

TEST_F(FrameModels, NineSliceSplitsANarrowRectangleInTheInsetsRatio) {
    struct Case {
        const char* name;
        float a0, a1, i0, i1;
        bool crosswise;
        std::vector<float> pos, tex;
    };
    // A 64-texel art axis: the half texel is 1/128.
    const float c = 0.5f / 64;
    const Case cases[] = {
        {"wide",
         0,
         100,
         16,
         8,
         false,
         {0, 16, 92, 100},
         {c, c + (1 - 2 * c) * 0.25f, c + (1 - 2 * c) * 0.875f, 1 - c}},
        {"narrow", 0, 12, 16, 8, false, {0, 8, 8, 12}, {8.0f / 64, 1 - 4.0f / 64}},
        {"inverted",
         100,
         0,
         16,
         8,
         false,
         {100, 84, 8, 0},
         {c, c + (1 - 2 * c) * 0.25f, c + (1 - 2 * c) * 0.875f, 1 - c}},
        {"crosswise",
         0,
         100,
         16,
         8,
         true,
         {0, 16, 92, 100},
         {1 - c, c + (1 - 2 * c) * 0.875f, c + (1 - 2 * c) * 0.25f, c}},
        {"crosswise narrow", 0, 12, 16, 8, true, {0, 8, 8, 12}, {1 - 4.0f / 64, 8.0f / 64}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        float pos[4], tex[4];
        IFrameNineSliceAxis(k.a0, k.a1, k.i0, k.i1, 64, k.crosswise, pos, tex);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(pos[i], k.pos[i]) << "position " << i;
        if (k.tex.size() == 4) {
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(tex[i], k.tex[i]) << "texture " << i;
        } else {
            EXPECT_FLOAT_EQ(tex[1], k.tex[0]) << "the inner edges meet at the split";
            EXPECT_FLOAT_EQ(tex[2], k.tex[1]);
        }
    }
}

TEST_F(FrameModels, NineSliceAndOutlineModels) {
    HandleRec* slice = nullptr;
    HandleRec* outline = nullptr;
    Painter(this, [&](uint32_t frame) {
        FrameRectF rect = {0, 0, 96, 48};
        FrameAddArtNineSliceThirds(frame, &rect, u"frame.tga", {64, 64}, 7, 0, 6, &slice);
        FrameOutline desc = {frame, {0, 0, 64, 32}, 0xFFFF0000, 0x0F0F0F0F, 6, &outline};
        FrameAddOutline(&desc);
    });
    Step();
    EXPECT_EQ(Lines("mesh"),
              (std::vector<std::string>{"mesh m2 16/54 mat(art:frame.tga 7 192 0)",
                                        "mesh m5 8/12 mat(dash:FFFF0000/0F0F0F0F 7 400312 0)"}));
    const auto& grid = T().meshes[reinterpret_cast<uintptr_t>(slice)];
    ASSERT_EQ(grid.size(), 16u);
    EXPECT_EQ(Num(grid[1].x) + "," + Num(grid[2].x) + "," + Num(grid[4].y) + "," + Num(grid[8].y),
              "21.3333,74.6667,21.3333,26.6667")
        << "borders of a third of the art";
    EXPECT_EQ(Vertices(T().meshes[reinterpret_cast<uintptr_t>(outline)]),
              "(0,0|0,0)(64,0|2,0)(0,32|0,0)(64,32|2,0)(0,0|0,0)(0,32|1,0)(64,0|0,0)(64,32|1,0)")
        << "bottom, top, left and right edge, the dash repeating every 32 units";
}

TEST_F(FrameModels, ArtCacheLivesUntilPurged) {
    Painter(this, [](uint32_t frame) {
        FrameRectF rect = {0, 0, 8, 8};
        FrameAddArt(frame, &rect, u"a.tga", {8, 8}, {0, 0}, {8, 8}, 7, 0, 6, nullptr);
    });
    Step();
    FramePurgeArtCache();
    FrameInvalidate(FrameGetChild(0, 1));
    Step();
    EXPECT_EQ(Lines("art").size(), 2u) << "loaded again after the purge";
}

class SoftwareCursor : public FrameTest {
protected:
    void Configure() override { T().caps = 0; } // the device has no hardware cursor
};

TEST_F(SoftwareCursor, IsAModelDrawnOverTheInterface) {
    EXPECT_EQ(Lines("mesh"), std::vector<std::string>{"mesh m1 4/6 mat(arrow 7 0 11)"})
        << "a 32-pixel quad over the arrow's cursor material";
    EXPECT_EQ(Lines("move"), std::vector<std::string>{"move m1 -0.5,-31.5"})
        << "the arrow's hot spot, the top-left texel's centre, sits on the mouse";
    uint32_t frame = MakeAt(0, 0, 0, 100, 100);
    FrameSetCursorArt(frame, u"hand.tga", {8, 0});
    Step();
    T().draws.clear();
    IFrameMouseMove(0.05f, 0.05f, 0, 0);
    Step();
    EXPECT_EQ(Lines("material"), std::vector<std::string>{"material m1 mat(hand.tga 7 0 11)"})
        << "hovering the frame puts its art on the model";
    EXPECT_EQ(Lines("move"), std::vector<std::string>{"move m1 -8.5,-31.5"});
    EXPECT_EQ(Lines("render").back(), "render m1") << "drawn last, over every frame";
    EXPECT_TRUE(Lines("cursor").empty()) << "the device's cursor is never set";
    FrameCursorShow(0);
    T().draws.clear();
    Step();
    EXPECT_TRUE(Lines("render").empty() || Lines("render").back() != "render m1")
        << "a hidden cursor is not drawn";
}

} // namespace

} // namespace frmodel_test
