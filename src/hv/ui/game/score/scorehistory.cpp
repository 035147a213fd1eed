// The score history graph: one ribbon per team with score history, over the match time, wider
// than its frame and panned by the chart. Geometry is rebuilt lazily at the next render
// broadcast; time labels are built once per distinct time and kept for the graph's life.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constcolor.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/game/score/scoregeom.h"

namespace {

constexpr float START_WIDTH = 512;
constexpr float START_HEIGHT = 256;
constexpr uint32_t SERIES_FORMAT = 0x101; // position and one texture-coordinate pair
constexpr uint32_t SERIES_TEX_OP = 7;
constexpr uint32_t SERIES_LAYER_FLAGS = 0x61A;
constexpr uint32_t SERIES_MATERIAL_FLAGS = 992;
constexpr uint32_t SERIES_SORT = 6;
constexpr uint32_t SERIES_LAYER = 6;
constexpr uint32_t SERIES_ALPHA = 0xC0000000;

// The device objects of one ribbon; absent where no device is.
struct Series {
    uint32_t team = 0;
    uint32_t enabled = 1;
    HandleRec* dynaset = nullptr;
    HandleRec* model = nullptr;
    std::vector<ScoreVertex> vertices;
    std::vector<uint16_t> indices;

    Series() = default;
    Series(const Series&) = delete;
    Series& operator=(const Series&) = delete;
    ~Series() {
        HandleCloseIfOpen(model);
        HandleCloseIfOpen(dynaset);
    }
};

HandleRec* SeriesMaterial(uint32_t team) {
    const uint32_t color = (ConstColorGetTeamColor(team) & 0x00FFFFFF) | SERIES_ALPHA;
    std::vector<uint32_t> pixels(16, color);
    uint8_t* level = reinterpret_cast<uint8_t*>(pixels.data());
    HandleRec* texture = GrTextureCreate(&level, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
    if (!texture)
        return nullptr;
    HandleRec* material = GrMaterialCreate(1, &texture, &SERIES_TEX_OP, &SERIES_LAYER_FLAGS,
                                           nullptr, nullptr, SERIES_MATERIAL_FLAGS, SERIES_SORT);
    HandleClose(texture);
    return material;
}

class ScoreHistory : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_scoreType = uint32_t(msg->createParam);
        ASSERTMSG(m_scoreType < CHAR_SCORE_COLUMNS, "scoreType < CHAR_SCORES_TEAM");
        FrameSetRenderCallback(m_frameId, 1);
        RebuildSeries();
        Scroll(m_scroll);
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_SCORE_SET);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_SCORE_SLICE);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (msg->clientWidth != m_width || msg->clientHeight != m_height) {
            m_width = msg->clientWidth;
            m_height = msg->clientHeight;
            Scroll(m_scroll);
        }
        if (!m_extentPending)
            return;
        m_extentPending = false;
        m_dirty = true;
        std::vector<uint32_t> values;
        if (!m_series.empty())
            CharCliScoreGetColumn(m_series[0]->team, m_scoreType, &values);
        FrameNotify(m_frameId, SCORE_HISTORY_NOTIFY_EXTENT,
                    ScoreExtent(uint32_t(values.size()), m_width), 0);
    }
    void OnRender(const float* elapsed) override {
        (void)elapsed;
        if (!m_dirty)
            return;
        for (uint32_t i = 0; i < m_series.size(); ++i)
            BuildGeometry(i);
        m_dirty = false;
    }
    void OnCustomDraw(const FrameRenderMsg* msg) override {
        (void)msg;
        std::vector<HandleRec*> list;
        for (const auto& series : m_series) {
            if (series->enabled && series->model)
                list.push_back(series->model);
        }
        if (list.empty())
            return;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        const float rect[4] = {float(m_scroll), 0, float(m_scroll) + m_width, m_height};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1);
        GrModelsSetFrustum(uint32_t(list.size()), list.data());
        GrDeviceRenderModels(nullptr, uint32_t(list.size()), list.data(), 0);
        GrDeviceFlush(nullptr);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }

    void Enable(const ScoreHistoryEnable& msg) {
        ASSERTMSG(msg.series < m_series.size(), "msg.series < m_teamEnable.Count()");
        m_series[msg.series]->enabled = msg.enabled;
    }
    void SetKind(uint32_t kind) {
        ASSERTMSG(kind < CHAR_SCORE_COLUMNS, "scoreType < CHAR_SCORES_TEAM");
        m_scoreType = kind;
        m_dirty = true;
        RebuildLabels();
    }
    void Scroll(uint32_t offset) {
        ASSERTMSG(int32_t(offset) >= 0, "(int)scroll >= 0");
        m_dirty = true;
        m_scroll = offset & ~1u;
        RebuildLabels();
    }
    void RebuildSeries() {
        m_series.clear();
        const uint32_t count = CharCliScoreGetSeriesCount();
        // Series 0 reads as the end of the walk: team numbers are colour ids, and 0 is none.
        for (uint32_t iterator = 0; iterator < count;) {
            const uint32_t team = CharCliScoreEnumSeries(&iterator);
            if (!team)
                continue;
            auto series = std::make_unique<Series>();
            series->team = team;
            HandleRec* material = SeriesMaterial(team);
            series->dynaset = GrDynasetCreate(SERIES_FORMAT, 0);
            if (material && series->dynaset) {
                HandleRec* geometry = series->dynaset;
                series->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
                if (series->model) {
                    GrModelSetLayer(series->model, SERIES_LAYER);
                    GrTransformIdentity(GR_TRANSFORM_WORLD);
                    GrModelSetTransform(series->model, 0);
                }
            }
            HandleCloseIfOpen(material);
            m_series.push_back(std::move(series));
        }
        for (uint32_t i = 0; i < m_series.size(); ++i)
            BuildGeometry(i);
    }
    void Appended(uint32_t slices) {
        m_dirty = true;
        FrameNotify(m_frameId, SCORE_HISTORY_NOTIFY_EXTENT, ScoreExtent(slices, m_width), 0);
    }
    void GetState(ScoreHistoryState* state) const {
        state->scoreType = m_scoreType;
        state->scroll = m_scroll;
        state->teams.clear();
        state->enabled.clear();
        state->vertexCounts.clear();
        for (const auto& series : m_series) {
            state->teams.push_back(series->team);
            state->enabled.push_back(series->enabled);
            state->vertexCounts.push_back(uint32_t(series->vertices.size()));
        }
        state->labelSeconds = m_labels;
        state->labels.clear();
        for (uint32_t seconds : m_labels)
            state->labels.push_back(m_labelCache.at(seconds));
        state->cachedLabels = uint32_t(m_labelCache.size());
        state->dirty = m_dirty;
    }

private:
    void BuildGeometry(uint32_t index) {
        Series& series = *m_series[index];
        std::vector<uint32_t> values;
        CharCliScoreGetColumn(series.team, m_scoreType, &values);
        ScoreSeriesBuild(values, m_scroll, m_width, m_height, &series.vertices, &series.indices);
        if (!series.dynaset)
            return;
        const uint32_t count = uint32_t(series.vertices.size());
        void* vertices = GrDynasetLockVertices(series.dynaset, count);
        if (vertices && count)
            std::copy_n(series.vertices.data(), count, static_cast<ScoreVertex*>(vertices));
        const float min[3] = {float(m_scroll), 0, 0};
        const float max[3] = {float(m_scroll) + m_width, m_height, 0};
        GrDynasetUnlockVertices(series.dynaset, min, max);
        uint16_t* indices = GrDynasetLockIndices(series.dynaset, uint32_t(series.indices.size()));
        if (indices && !series.indices.empty())
            std::copy(series.indices.begin(), series.indices.end(), indices);
        GrDynasetUnlockIndices(series.dynaset);
    }
    // The labels of the view plus one step, in whole ticks from the offset rounded down.
    void RebuildLabels() {
        m_labels.clear();
        const uint32_t origin = m_scroll / SCORE_GRAPH_TICK * SCORE_GRAPH_TICK;
        const uint32_t end = origin + uint32_t(std::max(m_width, 0.0f)) + SCORE_GRAPH_TICK;
        for (uint32_t x = origin; x < end; x += SCORE_GRAPH_TICK) {
            const uint32_t seconds = x * SCORE_GRAPH_TICK_SECONDS / SCORE_GRAPH_TICK;
            if (!m_labelCache.count(seconds))
                m_labelCache.emplace(seconds, ScoreLabelText(seconds));
            m_labels.push_back(seconds);
        }
    }

    float m_width = START_WIDTH;
    float m_height = START_HEIGHT;
    bool m_dirty = true;
    bool m_extentPending = true;
    uint32_t m_scoreType = 0;
    uint32_t m_scroll = 0;
    std::vector<std::unique_ptr<Series>> m_series;
    std::vector<uint32_t> m_labels;
    std::map<uint32_t, std::u16string> m_labelCache;
};

ScoreHistory* Instance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<ScoreHistory*>(UiCtlInstanceGet(hdr)) : nullptr;
}

} // namespace

uint32_t ScoreHistoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    ScoreHistory* graph = Instance(hdr);
    switch (hdr->msgId) {
    case SCORE_HISTORY_MSG_ENABLE:
        if (graph && arg)
            graph->Enable(*static_cast<const ScoreHistoryEnable*>(arg));
        return 1;
    case SCORE_HISTORY_MSG_KIND:
        if (graph)
            graph->SetKind(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    case SCORE_HISTORY_MSG_SCROLL:
        if (graph)
            graph->Scroll(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    case SCORE_HISTORY_MSG_STATE:
        if (graph && out)
            graph->GetState(static_cast<ScoreHistoryState*>(out));
        return 1;
    case UI_MSG_CHAR_SCORE_SET:
        if (graph)
            graph->RebuildSeries();
        return 0;
    case UI_MSG_CHAR_SCORE_SLICE:
        if (graph && arg)
            graph->Appended(*static_cast<const uint32_t*>(arg));
        return 0;
    default:
        return UiCtlInstanceProc<ScoreHistory>(hdr, arg, out);
    }
}
