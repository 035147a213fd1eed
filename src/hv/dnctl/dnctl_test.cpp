#include "hv/dnctl/dnctl.h"

#include "hv/alert/alerttest.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class TestWnd : public AlertWnd {};

// Draws the controls on a window of the given size and keeps its picture.
class DnCtl : public AlertHeadlessTest {
protected:
    void TearDown() override {
        m_window.AlertWndDestroy();
        AlertHeadlessTest::TearDown();
    }

    void Show(unsigned width, unsigned height, std::initializer_list<AlertCtl*> controls) {
        m_window.AlertWndInit("Controls", width, height, 0);
        m_window.AlertWndAddControls(controls);
        Redraw();
    }
    void Redraw() {
        m_window.AlertWndSetDirty();
        m_window.AlertWndUpdate();
        m_surface = GdiWndGetSurface(m_window.OsDialogGetWindow());
        ASSERT_NE(m_surface, nullptr);
    }
    uint32_t Pixel(int x, int y) const {
        GdiColor c = GdiGetPixel(*m_surface, x, y);
        return 0xFF000000 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
    }
    // Pixels of one colour along row y.
    int RunOf(uint32_t colour, int y, int from, int to) const {
        int count = 0;
        for (int x = from; x < to; ++x)
            count += Pixel(x, y) == colour;
        return count;
    }

    TestWnd m_window;
    const GdiBitmap* m_surface = nullptr;
};

constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t GREY = 0xFF464646;

} // namespace

TEST_F(DnCtl, BarsFillTheirShareOfTheRectangle) {
    AlertCtl* progress = DnCtlProgressCreate(1, {0, 0, 100, 4}, GREY);
    AlertCtl* percent = DnCtlPercentCreate(2, {0, 8, 104, 32}, GREY, 0xFFE0E0E0);
    Show(108, 36, {AlertPanelCreate(0, {0, 0, 108, 36}, WHITE), progress, percent});
    struct Case {
        uint32_t progress;
        int progressPixels;
        uint32_t percent;
        int insidePixels; // between the 2-pixel frame sides, on a row clear of the text
    };
    const Case cases[] = {
        {0, 0, 0, 0},          {2048, 50, 50, 50},    {4095, 99, 99, 99},
        {4096, 100, 100, 100}, {9999, 100, 250, 100}, // held to the maximum
    };
    for (const Case& c : cases) {
        DnCtlSetValue(progress, c.progress);
        DnCtlSetValue(percent, c.percent);
        Redraw();
        EXPECT_EQ(RunOf(GREY, 1, 0, 108), c.progressPixels) << "progress " << c.progress;
        EXPECT_EQ(RunOf(GREY, 11, 2, 102), c.insidePixels) << "percent " << c.percent;
        EXPECT_EQ(RunOf(GREY, 8, 0, 108), 104) << "the frame's top";
    }
}

TEST_F(DnCtl, PatternMakesStripes) {
    const uint32_t background[] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};
    Show(12, 4, {DnCtlPatternCreate(0, {0, 0, 12, 4}, background, 4)});
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(Pixel(x, y), background[x % 4]) << x << "," << y;
    }
    EXPECT_DEATH(DnCtlPatternCreate(0, {0, 0, 4, 4}, background, 0), "patternCount");
}

TEST_F(DnCtl, ImagesTileTheirBlocksAndShadeMultiplies) {
    const DnImage& logo = DnArtGet(DN_ART_LOGO_SMALL);
    const DnImage& folder = DnArtGet(DN_ART_FOLDER);
    const DnImage& band = DnArtGet(DN_ART_SHADE_BAND);
    Show(200, 200,
         {
             AlertPanelCreate(0, {0, 0, 200, 200}, WHITE),
             DnCtlImageCreate(0, {0, 0, 120, 64}, logo),     // one and a half logos
             DnCtlImageCreate(0, {0, 100, 16, 116}, folder), // over white
             DnCtlShadeCreate(0, {40, 100, 48, 184}, band),  // white times the band
             AlertPanelCreate(0, {60, 100, 68, 184}, 0xFF000000),
             DnCtlShadeCreate(0, {60, 100, 68, 184}, band), // black stays black
         });
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(Pixel(x + 80, 20), Pixel(x, 20)) << "tile column " << x;
    EXPECT_EQ(Pixel(125, 20), WHITE) << "nothing right of the rectangle";
    EXPECT_EQ(Pixel(0, 100), WHITE) << "the folder's transparent corner";
    EXPECT_NE(Pixel(8, 108), WHITE) << "the folder itself";
    uint32_t middle = Pixel(40, 142);
    uint32_t edge = Pixel(40, 100);
    EXPECT_NE(middle, WHITE);
    EXPECT_GT(middle & 0xFF, edge & 0xFF) << "the band is lightest in its middle";
    EXPECT_EQ(Pixel(41, 142), middle);
    EXPECT_EQ(Pixel(62, 142), 0xFF000000u);

    // A record that does not expand draws nothing.
    const uint8_t junk[] = {1, 2, 3, 4};
    DnImage broken = {4, 4, sizeof(junk), junk, 8};
    m_window.AlertWndAddControls({DnCtlImageCreate(0, {180, 180, 184, 184}, broken)});
    Redraw();
    EXPECT_EQ(Pixel(181, 181), WHITE);
}

TEST_F(DnCtl, GlowSweepsABandBetweenItsBounds) {
    constexpr uint32_t HIGHLIGHT = 0xFFA0A0A0;
    constexpr uint32_t UPPER = 0xFF808080;
    constexpr uint32_t LOWER = 0xFF202020;
    AlertCtl* glow = DnCtlGlowCreate(0, {0, 0, 200, 1}, HIGHLIGHT, UPPER, LOWER);
    Show(200, 4,
         {AlertPanelCreate(0, {0, 0, 100, 4}, UPPER),
          AlertPanelCreate(0, {100, 0, 200, 4}, 0xFFF0F0F0), glow});
    EXPECT_EQ(Pixel(10, 0), UPPER) << "phase 0 draws nothing";
    DnCtlSetValue(glow, 90);
    Redraw();
    struct Case {
        int x;
        uint32_t colour;
    };
    const Case cases[] = {
        {26, 0xFFA0A0A0}, // 64 behind the phase: the whole step
        {89, 0xFF808080}, // just behind it: nothing added
        {90, 0xFF808080}, // at the phase and beyond: untouched
        {0, 0xFF929292},  // 90 behind: step 37 of 63, 37 x 0x20 / 63 = 18 added
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pixel(c.x, 0), c.colour) << "x " << c.x;
    DnCtlSetValue(glow, 170);
    Redraw();
    EXPECT_EQ(Pixel(106, 0), 0xFFF0F0F0u) << "pixels above the upper bound stay";
    EXPECT_EQ(Pixel(90, 0), 0xFF979797u) << "80 behind: step 47 of 63, 23 added";
}

TEST(DnCtlText, StatusLinesOfThePatchWindow) {
    struct Case {
        unsigned phase;
        uint32_t bytes;
        uint32_t rate;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, "Connecting to Tolvanor"},
        {2, 1023999, 2048, "Downloading 999KB (2KB/sec)"},
        {2, 1024000, 2048, "Downloading 1.0MB (2KB/sec)"},
        {2, 1535999, 0, "Downloading 1.4MB (0KB/sec)"},
        {2, 1536000, 0, "Downloading 1.5MB (0KB/sec)"},
        {2, 4096, 1535, "Downloading 4KB (1KB/sec)"},
        {2, 4096, 1536, "Downloading 4KB (2KB/sec)"},
        {2, 0xFFFFFFFF, 0xFFFFFFFF, "Downloading 4194.3MB (4194304KB/sec)"},
        {3, 0, 0, "Decompressing"},
        {4, 0, 0, "Loading"},
        {5, 0, 0, "Download failed!"},
        {1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        char text[64] = "x";
        DnCtlPhaseText(c.phase, c.bytes, c.rate, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << "phase " << c.phase << ", " << c.bytes << " bytes";
    }
    struct Files {
        int left;
        const char* text;
    };
    const Files files[] = {
        {-1, ""}, {0, "0 files remaining"}, {1, "1 file remaining"}, {7, "7 files remaining"}};
    for (const Files& f : files) {
        char text[64] = "x";
        DnCtlFilesLeftText(f.left, text, sizeof(text));
        EXPECT_STREQ(text, f.text) << f.left << " files";
    }
}

TEST(DnCtlText, CenteredRectanglesStayInTheWindow) {
    struct Case {
        OsRect area;
        int width;
        int height;
        OsRect want;
    };
    const Case cases[] = {
        {{28, 50, 488, 186}, 448, 128, {34, 54, 482, 182}},    // the product image
        {{400, 300, 600, 400}, 160, 80, {352, 280, 512, 360}}, // pushed back inside 512 x 360
        {{-50, -50, 10, 10}, 40, 40, {0, 0, 40, 40}},
    };
    for (const Case& c : cases) {
        OsRect got = DnCtlCenter(c.area, c.width, c.height, 512, 360);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.right, c.want.right);
        EXPECT_EQ(got.bottom, c.want.bottom);
    }
}

TEST_F(DnCtl, ChoiceShowsFocusAndHover) {
    constexpr uint32_t PLAIN = 0xFF000000;
    constexpr uint32_t LIGHT = 0xFFCF0000;
    AlertCtl* first = DnCtlChoiceCreate(1, {0, 0, 200, 20}, PLAIN, LIGHT, 0, 0, "Run Halvorn");
    AlertCtl* second = DnCtlChoiceCreate(2, {0, 20, 200, 40}, PLAIN, LIGHT, 0, 0, "Uninstall");
    Show(200, 40, {AlertPanelCreate(0, {0, 0, 200, 40}, WHITE), first, second});
    auto ink = [this](uint32_t colour, int top) {
        int count = 0;
        for (int y = top; y < top + 20; ++y)
            count += RunOf(colour, y, 0, 200);
        return count;
    };
    EXPECT_GT(ink(LIGHT, 0), 0) << "the focused choice is highlighted";
    EXPECT_EQ(ink(LIGHT, 20), 0);
    EXPECT_GT(ink(PLAIN, 20), 0);
    EXPECT_EQ(first->m_flags & 0x19u, 0x19u);

    int plainInk = ink(PLAIN, 20);
    AlertCtlSetFlags(second, ALERT_CTL_HOT, ALERT_CTL_HOT);
    Redraw();
    EXPECT_GT(ink(PLAIN, 20), plainInk) << "hovered: underlined";
}
