#include "engine/gr/grfontpage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"

#include "engine/gr/grtest.h"

#include <cstring>
#include <vector>

namespace {

TEST(FontBands, WindowBandsAndPages) {
    const float wide[4] = {-1e5f, -1e5f, 1e5f, 1e5f};
    struct Case {
        const char* what;
        uint32_t width, cellHeight;
        float h, pos[2], clip[4];
        uint32_t window[4], buffer[2];
        std::vector<std::vector<int32_t>> bands; // x0, y0, x1, y1, buffer width
        Coord2u lastPage;
    } cases[] = {
        {"300 pixels share a column",
         300,
         21,
         21,
         {0, 0},
         {},
         {0, 0, 300, 21},
         {256, 32},
         {{-1, 0, 255, 21, 256}, {254, 0, 301, 21, 64}},
         {256, 64}},
        {"clipped on the left",
         300,
         21,
         21,
         {-100, 0},
         {0, -1e5f, 1e5f, 1e5f},
         {100, 0, 300, 21},
         {256, 32},
         {{99, 0, 301, 21, 256}},
         {256, 32}},
        {"clipped below, twice the size",
         300,
         21,
         42,
         {0, -20},
         {-1e5f, 0, 1e5f, 1e5f},
         {0, 0, 300, 11},
         {256, 16},
         {{-1, 0, 255, 11, 256}, {254, 0, 301, 11, 64}},
         {256, 32}},
        {"clipped away",
         300,
         21,
         21,
         {500, 0},
         {-1e5f, -1e5f, 400, 1e5f},
         {0, 0, 0, 0},
         {4, 4},
         {{-1, 0, 1, 0, 4}},
         {4, 4}},
        {"a short label",
         30,
         21,
         21,
         {0, 0},
         {},
         {0, 0, 30, 21},
         {32, 32},
         {{-1, 0, 31, 21, 32}},
         {32, 32}},
        {"a long flat label",
         200,
         9,
         9,
         {0, 0},
         {},
         {0, 0, 200, 9},
         {256, 16},
         {{-1, 0, 201, 9, 256}},
         {256, 32}},
    };
    for (Case& c : cases) {
        if (!c.clip[2])
            memcpy(c.clip, wide, sizeof(wide));
        FontBand band;
        FontBandSetup(&band, c.h, c.pos, c.clip, c.width, c.cellHeight);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(band.window[i], c.window[i]) << c.what << " window " << i;
        EXPECT_EQ(band.bufferWidth, c.buffer[0]) << c.what;
        EXPECT_EQ(band.bufferHeight, c.buffer[1]) << c.what;
        FontBandRect rect;
        uint32_t k = 0;
        for (; FontGetBand(band, k, &rect); ++k) {
            ASSERT_LT(k, c.bands.size()) << c.what;
            const std::vector<int32_t> got = {rect.rect[0], rect.rect[1], rect.rect[2],
                                              rect.rect[3], int32_t(rect.width)};
            EXPECT_EQ(got, c.bands[k]) << c.what << " band " << k;
        }
        EXPECT_EQ(k, c.bands.size()) << c.what;
        Coord2u dims;
        FontPageLayout(band, FontPageCount(band) - 1, &dims);
        EXPECT_EQ(dims.x, c.lastPage.x) << c.what;
        EXPECT_EQ(dims.y, c.lastPage.y) << c.what;
    }
}

class GrFontPageTest : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_font = GrFontCreateDefault();
    }
    void TearDown() override {
        IGrFontReleasePages(&m_pages);
        HandleClose(m_font);
        EXPECT_EQ(IGrFontGetSheetCount(), 0u) << "the last font takes the sheets";
        EXPECT_EQ(IGrFontGetRampCount(), 0u);
        GrRecorded::TearDown();
    }
    void Build(const char16_t* text, const float pos[3], const float clip[4], uint32_t flags = 0) {
        IGrFontReleasePages(&m_pages);
        ASSERT_TRUE(
            IGrFontBuildText(m_font, text, 0xFFFFFFFF, 21, pos, clip, 0xFFFFFFFF, flags, &m_pages));
    }
    const float* Vertex(const FontTextPage& page, uint32_t v) {
        return reinterpret_cast<const float*>(&page.geoset->m_data->vertices[v * 20]);
    }
    // The largest alpha of the sheet texels of a page's rectangle.
    uint32_t MaxAlpha(const FontTextPage& page) {
        const CIGrTexture2dData* data = IGrTexture2d(page.texture);
        uint32_t alpha = 0;
        for (uint32_t y = page.rect[1]; y < page.rect[3]; ++y)
            for (uint32_t x = page.rect[0]; x < page.rect[2]; ++x)
                alpha = std::max<uint32_t>(alpha, data->m_bits[0][2 * (y * 256 + x) + 1] >> 4);
        return alpha;
    }

    HGrFont m_font = nullptr;
    TArray<FontTextPage> m_pages;
};

const float WIDE[4] = {-1e5f, -1e5f, 1e5f, 1e5f};

TEST_F(GrFontPageTest, ALabelIsOneTrimmedQuad) {
    const float pos[3] = {10, 20, 0.5f};
    Build(u"Hv", pos, WIDE);
    ASSERT_EQ(m_pages.Count(), 1u);
    const FontTextPage& page = m_pages[0];
    uint32_t consumed;
    const uint32_t w = IGrFontFromHandle(m_font)->Measure(u"Hv", 2, 0xFFFFFFFF, 0, &consumed);
    EXPECT_EQ(page.dims.y, 32u) << "the page is a band high";
    EXPECT_EQ(page.rect[3] - page.rect[1], 24u) << "the sheet keeps the 21 drawn rows and 3";
    EXPECT_EQ(page.rect[2] - page.rect[0], page.dims.x);
    EXPECT_GT(MaxAlpha(page), 0u) << "the glyphs are drawn";
    const CIGrGeosetData* geo = page.geoset->m_data;
    ASSERT_EQ(geo->vertexCount, 4u);
    EXPECT_EQ(geo->vertexFvf, 0x101u);
    const std::vector<uint16_t> indices(geo->indices.begin(), geo->indices.end());
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    const float bw = float(w + 2), x0 = float(page.rect[0]), y0 = float(page.rect[1]);
    const float half = 1.0f / 512;
    const float expected[4][5] = {
        {10, 41, 0.5f, x0 / 256 + half, y0 / 256 + half},
        {10 + bw - 1, 41, 0.5f, (bw + x0) / 256 - half, y0 / 256 + half},
        {10, 20, 0.5f, x0 / 256 + half, (21 + y0) / 256 + half},
        {10 + bw - 1, 20, 0.5f, (bw + x0) / 256 - half, (21 + y0) / 256 + half},
    };
    for (uint32_t v = 0; v < 4; ++v)
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ(Vertex(page, v)[i], expected[v][i]) << "vertex " << v << " field " << i;
}

TEST_F(GrFontPageTest, LongTextsShareAColumnBetweenBands) {
    const float pos[3] = {0, 0, 0};
    const char16_t* text = u"Halvorn glyph pages, two bands wide";
    uint32_t consumed;
    const uint32_t w = IGrFontFromHandle(m_font)->Measure(text, 99, 0xFFFFFFFF, 0, &consumed);
    ASSERT_GT(w, 255u);
    ASSERT_LT(w, 510u);
    Build(text, pos, WIDE);
    ASSERT_EQ(m_pages.Count(), 1u);
    const FontTextPage& page = m_pages[0];
    EXPECT_EQ(page.dims.y, 64u) << "two bands of 32 rows";
    ASSERT_EQ(page.geoset->m_data->vertexCount, 8u);
    EXPECT_FLOAT_EQ(Vertex(page, 1)[0], 255) << "the first quad is 256 columns";
    EXPECT_FLOAT_EQ(Vertex(page, 4)[0], 255) << "the second starts on its last column";
    EXPECT_FLOAT_EQ(Vertex(page, 4)[4], (32 + float(page.rect[1])) / 256 + 1.0f / 512);
    const std::vector<uint16_t> indices(page.geoset->m_data->indices.begin(),
                                        page.geoset->m_data->indices.end());
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
}

TEST_F(GrFontPageTest, ATextClippedAwayDrawsNothing) {
    const float pos[3] = {500, 0, 0};
    const float clip[4] = {0, 0, 400, 100};
    Build(u"Hv", pos, clip);
    ASSERT_EQ(m_pages.Count(), 1u);
    EXPECT_EQ(MaxAlpha(m_pages[0]), 0u);
    const CIGrGeosetData* geo = m_pages[0].geoset->m_data;
    for (uint32_t v = 0; v < geo->vertexCount; ++v)
        EXPECT_EQ(Vertex(m_pages[0], v)[1], 0) << "a quad without height";
}

TEST_F(GrFontPageTest, UnderlinesAndStrikes) {
    const float pos[3] = {0, 0, 0};
    struct Case {
        const char16_t* text;
        uint32_t flags;
        uint32_t row;
        bool wholeRow;
    } cases[] = {
        {u"_Hv", FONT_TEXT_MNEMONIC, 20, false}, // under the H only
        {u"Hv", FONT_TEXT_UNDERLINE, 20, true},
        {u"Hv", FONT_TEXT_STRIKE, 10, true},
    };
    for (const Case& c : cases) {
        Build(c.text, pos, WIDE, c.flags);
        const FontTextPage& page = m_pages[0];
        const CIGrTexture2dData* data = IGrTexture2d(page.texture);
        auto alpha = [&](uint32_t x) {
            return data->m_bits[0][2 * ((page.rect[1] + c.row) * 256 + page.rect[0] + x) + 1] >> 4;
        };
        uint32_t lit = 0;
        for (uint32_t x = 0; x < 16; ++x)
            lit += alpha(x) == 0xF;
        EXPECT_GE(lit, 8u) << "flags " << c.flags << ": a line at row " << c.row;
        uint32_t consumed;
        const uint32_t w = IGrFontFromHandle(m_font)->Measure(u"Hv", 2, 0xFFFFFFFF, 0, &consumed);
        EXPECT_EQ(alpha(w - 2) == 0xF, c.wholeRow) << "flags " << c.flags << " under the v";
    }
}

TEST_F(GrFontPageTest, TextModelHasOneSubmodelPerPage) {
    const float pos[3] = {10, 20, 0.5f};
    const float clip[4] = {0, 0, 1000, 1000};
    HandleRec* model = GrFontBuildModel(m_font, u"Hello", 0xFFFFFFFF, 21, pos, clip, 0xFF00FF00, 0);
    ASSERT_TRUE(model);
    Build(u"Hello", pos, clip);
    CIGrModel* ptr = IGrModelFromHandle(model);
    ASSERT_EQ(ptr->m_submodel.Count(), m_pages.Count());
    EXPECT_EQ(ptr->m_layer, 6u) << "text draws in the interface's model layer";
    const CIGrSubmodel& sub = ptr->m_submodel[0];
    EXPECT_EQ(sub.m_geoset->m_data->vertices.Count(), m_pages[0].geoset->m_data->vertices.Count());
    HandleClose(model);
}

TEST_F(GrFontPageTest, RampsAgeOutAfter6001Frames) {
    const uint32_t* ramp = IGrFontGetRamp(2, 0xFF808080, 0xFF00, 0xFFFF);
    EXPECT_EQ(IGrFontGetRamp(2, 0xFF808080, 0xFF00, 0xFFFF), ramp) << "cached";
    EXPECT_NE(IGrFontGetRamp(2, 0xFF808081, 0xFF00, 0xFFFF), ramp);
    for (int frame = 0; frame < 6000; ++frame)
        IGrFontPurgeRamps(0);
    EXPECT_EQ(IGrFontGetRampCount(), 2u);
    IGrFontGetRamp(2, 0xFF808081, 0xFF00, 0xFFFF); // used again: its count starts over
    IGrFontPurgeRamps(0);
    EXPECT_EQ(IGrFontGetRampCount(), 1u) << "gone after the 6001st end of frame unused";
}

} // namespace
