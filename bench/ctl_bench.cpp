// Interface controls: a multi-column list of 10,000 rows of three columns. One benchmark
// re-sorts the rows by another column (the caller sorts, clears the list and inserts the
// rows again, their texts decoded) and draws the list once; the other only redraws it.
// Drawing goes through the graphics core onto the recording back end, which counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "benchframe.h"

#include "engine/controls/ctlapi.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"

namespace {

constexpr uint32_t ROWS = 10000;
constexpr uint32_t COLUMNS = 3;

struct Row {
    std::u16string cells[COLUMNS];
};

std::vector<Row> MakeRows() {
    std::vector<Row> rows(ROWS);
    uint32_t seed = 12345;
    for (Row& row : rows) {
        for (std::u16string& cell : row.cells) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t length = 4 + (seed >> 16) % 12;
            for (uint32_t i = 0; i < length; ++i) {
                seed = seed * 1103515245u + 12345u;
                cell += char16_t(u'a' + (seed >> 16) % 26);
            }
        }
    }
    return rows;
}

void RenderStep() {
    IFrameOnTick(16);
    uint64_t check = 0;
    IFrameOnUpdate(&check);
}

void Fill(uint32_t list, const std::vector<Row>& rows) {
    CtlListClear(list);
    CtlListItem cells[COLUMNS] = {};
    for (const Row& row : rows) {
        for (uint32_t c = 0; c < COLUMNS; ++c) {
            cells[c].fieldMask = CtlListItem::FIELD_TEXT;
            cells[c].text = row.cells[c].c_str();
            cells[c].column = c;
        }
        CtlListInsertRow(list, cells);
    }
    BenchAnswerDecodes();
}

class ListScene {
    // First made, last gone.
    BenchFrameSystem m_system;

public:
    ListScene() {
        static const float s_widths[COLUMNS - 1] = {0.4f, 0.3f};
        const CtlListCreate create = {COLUMNS, s_widths, nullptr};
        m_list = FrameCreate(0, 0, 1, CtlListProc, reinterpret_cast<uintptr_t>(&create), nullptr);
        FrameSetRect(m_list, {100, 100}, {600, 500});
        m_rows = MakeRows();
        Fill(m_list, m_rows);
        RenderStep();
    }
    uint32_t m_list = 0;
    std::vector<Row> m_rows;
};

void BM_ListSortAndRedraw(benchmark::State& state) {
    ListScene scene;
    uint32_t column = 0;
    for (auto _ : state) {
        column = (column + 1) % COLUMNS;
        std::stable_sort(
            scene.m_rows.begin(), scene.m_rows.end(),
            [column](const Row& a, const Row& b) { return a.cells[column] < b.cells[column]; });
        Fill(scene.m_list, scene.m_rows);
        RenderStep();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ROWS);
    state.counters["sorts_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListSortAndRedraw)->Unit(benchmark::kMillisecond);

void BM_ListRedraw(benchmark::State& state) {
    ListScene scene;
    uint32_t top = 0;
    for (auto _ : state) {
        // Another window of rows each time: the shown rows change.
        top = (top + 37) % (ROWS - 100);
        CtlListSetTop(scene.m_list, top);
        FrameInvalidate(scene.m_list);
        RenderStep();
    }
    state.counters["redraws_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListRedraw);

} // namespace
