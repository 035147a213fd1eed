/*
 * Checks the banner's geometry, the panel's insets and painting, and the set counts a quad
 * refuses. The geometry tests read returned values directly, while the panel test steps a real
 * frame and searches the fixture's recorded draws for a line naming the art.
 */
#include "hv/ui/uiart.h"

#include <gtest/gtest.h>

#include <string>

#include "base/file/fileapi.h"
#include "engine/frame/frtest.h"

namespace {

using namespace frtest;

// Builds the text a recorded draw must equal. Each path unit is narrowed to a char, so this suits
// plain ASCII paths.
std::string ArtLine(uint32_t fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return "art " + std::string(path, path + std::char_traits<char16_t>::length(path));
}

class UiArt : public FrameTest {
protected:
    // Counts exact matches, so a draw that was made twice shows up as 2.
    unsigned Loads(const std::string& line) {
        unsigned n = 0;
        for (const std::string& draw : T().draws)
            n += draw == line;
        return n;
    }
};

TEST_F(UiArt, BannerEndsShrinkOnNarrowFrames) {
    UiArtBannerVertex v[UI_ART_BANNER_VERTICES];
    UiArtBannerVertices({1024, 768}, v);
    const float wideX[4] = {0, 384, 640, 1024};
    const float wideU[4] = {1.0f / 1024, 0.75f, 0.75f, 0};
    for (uint32_t column = 0; column < 4; ++column) {
        for (uint32_t row = 0; row < 2; ++row) {
            const UiArtBannerVertex& vertex = v[2 * column + row];
            EXPECT_FLOAT_EQ(vertex.x, wideX[column]);
            EXPECT_FLOAT_EQ(vertex.u, wideU[column]);
            EXPECT_FLOAT_EQ(vertex.y, row ? 768 : 640);
            EXPECT_FLOAT_EQ(vertex.v, row ? 1.0f / 256 : 255.0f / 256);
        }
    }
    UiArtBannerVertices({600, 300}, v);
    EXPECT_FLOAT_EQ(v[2].x, 300) << "each end is half the width";
    EXPECT_FLOAT_EQ(v[4].x, 300) << "and the middle is empty";
    EXPECT_FLOAT_EQ(v[2].u, 300.0f / 384);
    // 300 less the banner's height of 128.
    EXPECT_FLOAT_EQ(v[0].y, 172);
    const uint16_t* indices = UiArtBannerIndices();
    // Compares only the sum, so the first triangle's corners may come in any order.
    EXPECT_EQ(indices[0] + indices[1] + indices[2], 0 + 2 + 3);
    EXPECT_EQ(indices[17], 5);
}

TEST_F(UiArt, PanelGivesInsetsAndPaintsItsArt) {
    uint32_t id = MakeAt(0, 0, 0, 300, 200);
    FrameAddClass(id, UiArtPanelProc, 0);
    Step();
    const FrameRectF insets = FrameGetNonClientInsets(id);
    EXPECT_EQ(Rect(insets), "8,14,16,10");
    EXPECT_EQ(Loads(ArtLine(UI_ART_PANEL_FILE)), 1u);
}

// One-entry arrays are enough even for a count of 9, because the count is refused before either
// array is read.
TEST_F(UiArt, QuadGeosetRefusesSetCountsAFormatCannotCarry) {
    const FramePoint extents[1] = {{1, 1}};
    const FramePoint bases[1] = {{0, 0}};
    EXPECT_EQ(UiArtCreateQuadGeoset({4, 4}, 0, extents, bases), nullptr);
    EXPECT_EQ(UiArtCreateQuadGeoset({4, 4}, 9, extents, bases), nullptr);
}

} // namespace
