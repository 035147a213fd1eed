#include "engine/gr/dx9/dx9overlay.h"

#include <gtest/gtest.h>

#include "engine/gr/dx9/dx9test.h"

namespace {

TEST(DxOverlay, LabelsFollowTheRange) {
    EXPECT_EQ(IDxPerfGraphLabels(0, 50), (std::vector<std::string>{"5", "10", "15", "20", "25",
                                                                   "30", "35", "40", "45", "50"}));
    EXPECT_EQ(IDxPerfGraphLabels(0, 1),
              (std::vector<std::string>{"0.10", "0.20", "0.30", "0.40", "0.50", "0.60", "0.70",
                                        "0.80", "0.90", "1.00"}));
}

class DxOverlayTest : public DxDeviceTest {
public:
    void SetUp() override {
        DxDeviceTest::SetUp();
        Core().Set(GR_MODE_WINDOWED, DX_METRIC_WIDTH, 800, false);
        Core().Set(GR_MODE_WINDOWED, DX_METRIC_HEIGHT, 600, false);
        for (uint32_t id : {2u, 5u}) {
            DxFakeGraph g;
            g.title = u"Frame time";
            g.names = {u"cpu", u"gpu"};
            g.colors = {0xFFFF0000, 0xFF00FF00};
            g.toggleNames = {u"sort", u"cull"};
            Core().graphs[id] = g;
        }
        m_context = Open();
    }
    static void Sample(uint32_t id, float a, float b) {
        float values[2] = {a, b};
        DxTestBuffer cmd;
        DdiCommand* c = cmd.Add(DDI_CMD_PERF_GRAPH, DDI_PERF_GRAPH_BYTES);
        DdiPutU32(c, 8, id);
        DdiPutPtr(c, 12, values);
        EXPECT_EQ(One(cmd), DDI_OK);
    }
    static std::vector<uint32_t> Capture() {
        std::vector<uint32_t> pixels(800 * 600);
        DxTestBuffer b;
        DdiCommand* c = b.Add(DDI_CMD_CAPTURE, DDI_CAPTURE_BYTES);
        DdiCaptureProc copy = [](void* dest, uint32_t, const uint32_t dims[2], const void* source,
                                 uint32_t, const uint32_t sourceDims[2], uint32_t pitch) {
            for (uint32_t y = 0; y < std::min(dims[1], sourceDims[1]); ++y)
                memcpy(static_cast<uint32_t*>(dest) + size_t{y} * dims[0],
                       static_cast<const uint8_t*>(source) + size_t{y} * pitch,
                       4 * size_t{std::min(dims[0], sourceDims[0])});
        };
        DdiPutPtr(c, 8, reinterpret_cast<const void*>(copy));
        DdiPutU32(c, 20, 800);
        DdiPutU32(c, 24, 600);
        DdiPutPtr(c, 28, pixels.data());
        EXPECT_EQ(b.Run(), DDI_OK);
        return pixels;
    }
    DxContext* m_context = nullptr;
};

TEST_F(DxOverlayTest, LayoutSamplesAndTheRing) {
    EXPECT_EQ(Command(DDI_CMD_PERF_OVERLAY, {1}), DDI_OK);
    Sample(2, 10, 10); // creates the graph; nothing is laid out to hold it yet
    EXPECT_EQ(Core().held, std::vector<uint32_t>{2});
    EXPECT_EQ(Command(DDI_CMD_CLEAR, {1, 0xFF000000}), DDI_OK);
    std::vector<uint32_t> frame = Capture();
    DxPerfGraph* graph = m_context->overlay->graphs[2];
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(m_context->overlay->current, 2u);
    EXPECT_EQ(graph->left, 4.0f);
    EXPECT_EQ(graph->right, 612.0f);
    EXPECT_EQ(graph->top, 120.0f) << "60% of the height, centred";
    EXPECT_EQ(graph->bottom, 480.0f);
    ASSERT_EQ(graph->rings[0].size(), 304u) << "(800 - 192) / 2 vertices two pixels apart";
    EXPECT_EQ(graph->rings[0][303].x, 610.0f);
    EXPECT_EQ(frame[156 * 800 + 100] & 0xFFFFFF, 0x7F7F7Fu) << "the first grid line is grey";
    EXPECT_EQ(frame[120 * 800 + 300] & 0xFFFFFF, 0xFFFFFFu) << "the frame is white";
    EXPECT_EQ(frame[300 * 800 + 2] & 0xFFFFFF, 0u) << "left of the plotting area stays clear";

    Sample(2, 80, -5);
    EXPECT_EQ(graph->rings[0][0].y, 120.0f) << "above the maximum: the top edge";
    EXPECT_EQ(graph->rings[1][0].y, 480.0f) << "below the minimum: the bottom edge";
    Sample(2, 25, 25);
    EXPECT_EQ(graph->rings[0][1].y, 300.0f);
    for (int i = 2; i < 304; ++i)
        Sample(2, 0, 0);
    EXPECT_EQ(graph->write, 0u) << "the ring wraps after 304 samples";

    EXPECT_EQ(Command(DDI_CMD_PERF_OVERLAY, {0}), DDI_OK);
    EXPECT_EQ(Command(DDI_CMD_CLEAR, {1, 0xFF000000}), DDI_OK);
    EXPECT_EQ(Capture()[156 * 800 + 100] & 0xFFFFFF, 0u) << "a hidden overlay draws nothing";
}

TEST_F(DxOverlayTest, KeysToggleAndSelectionSkipsMissingGraphs) {
    EXPECT_EQ(Command(DDI_CMD_PERF_OVERLAY, {1}), DDI_OK);
    DxPerfOverlay* overlay = m_context->overlay;
    EXPECT_EQ(Capture().size(), 800u * 600u);
    EXPECT_EQ(overlay->current, 0u) << "with no graphs nothing is selected";
    Sample(2, 0, 0);
    Sample(5, 0, 0);
    IDxPerfOverlaySelect(overlay, 0);
    EXPECT_EQ(overlay->current, 2u);
    IDxPerfOverlaySelect(overlay, 0);
    EXPECT_EQ(overlay->current, 5u);
    IDxPerfOverlaySelect(overlay, 0);
    EXPECT_EQ(overlay->current, 2u) << "wraps past the end";
    IDxPerfOverlaySelect(overlay, 1);
    EXPECT_EQ(overlay->current, 5u) << "backwards wraps too";

    const struct {
        uint32_t character, toggles;
    } keys[] = {{'0', 0x1}, {'a', 0x401}, {'w', 0x400}, {'!', 0x400}, {'Z', 0x400}, {'z', 0x408}};
    for (const auto& k : keys) {
        IDxPerfOverlayKey(overlay, k.character);
        EXPECT_EQ(Core().graphs[5].toggles, k.toggles) << "key " << static_cast<char>(k.character);
    }
    EXPECT_TRUE(overlay->graphs[5]->dirty);

    DxTestBuffer release;
    release.Release(DDI_ID_PERF_GRAPH, 5);
    EXPECT_EQ(release.Run(), DDI_OK);
    EXPECT_EQ(overlay->current, 2u) << "removing the current graph selects the next";
    EXPECT_EQ(overlay->graphs[5], nullptr);
}

} // namespace
