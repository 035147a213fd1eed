// The score history graph: one ribbon per team with score history, over the match time, wider
// than its frame and panned by the chart. Geometry is rebuilt lazily at the next render
// broadcast; time labels are built once per distinct time and kept for the graph's life.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfont.h"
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

constexpr uint32_t BACKGROUND_COLOR = 0xC0000000;
// The sort values rise in the order FillDrawList adds the models: background 4, grid 5, ribbons 6.
constexpr uint32_t BACKGROUND_SORT = 4;
constexpr uint32_t GRID_SORT = 5;
constexpr uint32_t DASH_LAYER_FLAGS = 0x40061A;
constexpr uint32_t DASH_COLOR = 0xFF808080;
constexpr uint32_t TICK_COLOR = 0xFFFFFFFF;
constexpr float VALUE_LINE_HEIGHT = 2;
// The strip is 8 pixels high, from y = 7 to 15, to match the 8 rows of the tick texture.
constexpr float TICK_STRIP_BOTTOM = 7;
constexpr float TICK_STRIP_TOP = 15;

constexpr uint32_t FONT_ART = 111770;
constexpr Coord2u FONT_CELL = {7, 7};
constexpr uint32_t FONT_FIRST = 40; // "(" to ">": digits and the colon
constexpr uint32_t FONT_LAST = 62;
constexpr float LABEL_HEIGHT = 7;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;

// A quad of the vertex format: lower-left, lower-right, upper-left, upper-right.
struct Quad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

// Makes a single-level texture and a one-layer material over it. The pixels must number width x
// height. The result is null when the texture can't be made, and otherwise the caller has to close
// it.
HandleRec* OneLayerMaterial(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                            uint32_t layerFlags, uint32_t sort) {
    // The texture call takes a pointer to writable pixels, so the constant input is copied first.
    std::vector<uint32_t> copy = pixels;
    uint8_t* level = reinterpret_cast<uint8_t*>(copy.data());
    HandleRec* texture = GrTextureCreate(&level, GR_FORMAT_ARGB8888, {width, height}, 1, 0);
    if (!texture)
        return nullptr;
    HandleRec* material = GrMaterialCreate(1, &texture, &SERIES_TEX_OP, &layerFlags, nullptr,
                                           nullptr, SERIES_MATERIAL_FLAGS, sort);
    // The local texture handle is closed whether or not the material was made, so only the
    // material is left to the caller.
    HandleClose(texture);
    return material;
}

// Fills a dynamic set with quads, two triangles each: (0, 1, 3), (0, 3, 2).
void FillQuads(HandleRec* dynaset, const std::vector<Quad>& quads, float width, float height) {
    std::vector<ScoreVertex> vertices;
    std::vector<uint16_t> indices;
    for (const Quad& q : quads) {
        // Each quad's indices start at its own first vertex: the second quad has base 4 and gives
        // 4, 5, 7, 4, 7, 6. Indices are 16-bit, which limits one set to 16384 quads; the callers
        // here pass three at most.
        const uint16_t base = uint16_t(vertices.size());
        vertices.push_back({q.x0, q.y0, 0, q.u0, q.v0});
        vertices.push_back({q.x1, q.y0, 0, q.u1, q.v0});
        vertices.push_back({q.x0, q.y1, 0, q.u0, q.v1});
        vertices.push_back({q.x1, q.y1, 0, q.u1, q.v1});
        for (uint16_t i : {0, 1, 3, 0, 3, 2})
            indices.push_back(uint16_t(base + i));
    }
    void* locked = GrDynasetLockVertices(dynaset, uint32_t(vertices.size()));
    if (locked)
        std::copy(vertices.begin(), vertices.end(), static_cast<ScoreVertex*>(locked));
    const float min[3] = {0, 0, 0}, max[3] = {width, height, 0};
    GrDynasetUnlockVertices(dynaset, min, max);
    GrDynasetSetIndices(dynaset, uint32_t(indices.size()), indices.data());
}

// One model over quads of dynamic sets, one submodel per material; null without a device.
struct QuadModel {
    // The struct owns the model and its sets, and its destructor closes them. That is why copying
    // is deleted: two copies would close the same handles twice.
    HandleRec* model = nullptr;
    std::vector<HandleRec*> sets;

    QuadModel() = default;
    QuadModel(const QuadModel&) = delete;
    QuadModel& operator=(const QuadModel&) = delete;
    ~QuadModel() { Release(); }
    // Closes the model before the sets it was made from, then forgets both, so a second call does
    // nothing.
    void Release() {
        HandleCloseIfOpen(model);
        model = nullptr;
        for (HandleRec* set : sets)
            HandleCloseIfOpen(set);
        sets.clear();
    }
    // Replaces whatever was there before. The sets follow the order of the materials, and callers
    // fill them by that index. A null material ends the work with model still null; sets already
    // made for earlier materials stay in the list until the next Release.
    void Make(const std::vector<HandleRec*>& materials, uint32_t layer) {
        Release();
        for (HandleRec* material : materials) {
            if (!material)
                return;
            sets.push_back(GrDynasetCreate(SERIES_FORMAT, 0));
        }
        model =
            GrModelCreate(uint32_t(sets.size()), sets.data(), materials.data(), nullptr, nullptr);
        if (model)
            GrModelSetLayer(model, layer);
    }
    // x is an absolute place, not a step, because the world transform starts from identity. It is
    // put back to identity afterwards so that this shift doesn't reach the next model placed
    // through the same global transform.
    void MoveTo(float x) const {
        if (!model)
            return;
        const float at[3] = {x, 0, 0};
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrModelSetTransform(model, 0);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
    }
};

std::vector<uint32_t> DashPixels() {
    // Pixels start fully transparent. Colouring the first 4 of each 8 then gives dashes and gaps
    // of equal length when the texture repeats.
    std::vector<uint32_t> pixels(8 * 4, 0);
    for (uint32_t row = 0; row < 4; ++row)
        std::fill_n(pixels.begin() + row * 8, 4, DASH_COLOR);
    return pixels;
}

// Column 0 of rows 0-6 and the whole of row 4: the axis line with a tick every 32 pixels.
std::vector<uint32_t> TickPixels() {
    std::vector<uint32_t> pixels(32 * 8, 0);
    for (uint32_t row = 0; row < 7; ++row)
        pixels[row * 32] = TICK_COLOR;
    std::fill_n(pixels.begin() + 4 * 32, 32, TICK_COLOR);
    return pixels;
}

// The device objects of one ribbon; absent where no device is.
struct Series {
    uint32_t team = 0;
    // A new series starts enabled, so RebuildSeries also turns back on what ScoreHistoryEnable had
    // switched off.
    uint32_t enabled = 1;
    HandleRec* dynaset = nullptr;
    HandleRec* model = nullptr;
    std::vector<ScoreVertex> vertices;
    std::vector<uint16_t> indices;
    // The column the geometry was built from and what it was built for: a slice that only
    // appends extends the geometry.
    std::vector<uint32_t> values;
    // False until the first build. The four fields after it are compared with the graph's current
    // state to decide between extending and building whole.
    bool built = false;
    uint32_t builtKind = 0;
    uint32_t builtScroll = 0;
    float builtWidth = 0;
    float builtHeight = 0;

    Series() = default;
    Series(const Series&) = delete;
    Series& operator=(const Series&) = delete;
    ~Series() {
        HandleCloseIfOpen(model);
        HandleCloseIfOpen(dynaset);
    }
};

// The ribbon's texture is a 4 x 4 block of one colour, which is why its vertices can leave u and v
// at 0. The caller closes the material; it is null if the texture fails.
HandleRec* SeriesMaterial(uint32_t team) {
    // The team colour's own alpha is dropped and replaced: 0xFF336699 becomes 0xC0336699, about
    // three quarters opaque.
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

// Holds the state of one graph. Changes of kind, offset, size or data mostly just set m_dirty;
// OnRender then brings the ribbons up to date, and OnCustomDraw draws the models that exist. Grid,
// background and labels are handled at once, since they don't depend on the scores. Missing device
// objects are kept as null handles and skipped, so counts, labels and vertices can still be read
// through GetState.
class ScoreHistory : public UiCtlInstance {
public:
    // Labels are plain structs that don't close their models, so it is done here. The series and
    // the quad models release their own handles.
    ~ScoreHistory() {
        for (auto& [seconds, label] : m_labelCache)
            HandleCloseIfOpen(label.model);
        HandleCloseIfOpen(m_font);
    }
    void OnCreate(const FrameCreateMsg* msg) override {
        m_scoreType = uint32_t(msg->createParam);
        ASSERTMSG(m_scoreType < CHAR_SCORE_COLUMNS, "scoreType < CHAR_SCORES_TEAM");
        FrameSetRenderCallback(m_frameId, 1);
        // The font must come before the Scroll call below, which makes the first labels. A label
        // made without a font is cached without a model and is not made again.
        m_font = GrFontCreate(0, FONT_CELL);
        if (m_font) {
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(FONT_ART, path);
            GrFontAddRange(m_font, FONT_FIRST, FONT_LAST, path);
        }
        BuildBackground();
        BuildGrid();
        // The first geometry uses the starting size of 512 x 256 and offset 0. The first layout
        // marks it for another pass with the real size.
        RebuildSeries();
        Scroll(m_scroll);
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_SCORE_SET);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_SCORE_SLICE);
    }
    // Grid and background have the frame's size in their vertices, so a new size needs new ones.
    // Scroll is then called with the unchanged offset for its side effects: it redoes the labels
    // for the new width and marks the ribbons dirty.
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (msg->clientWidth != m_width || msg->clientHeight != m_height) {
            m_width = msg->clientWidth;
            m_height = msg->clientHeight;
            BuildGrid();
            BuildBackground();
            Scroll(m_scroll);
        }
        // Pending is true only until the first layout, when the real width is known. Later extents
        // are sent by Appended.
        if (!m_extentPending)
            return;
        m_extentPending = false;
        m_dirty = true;
        std::vector<uint32_t> values;
        // The first series stands for all when counting samples. Without any series the count is
        // 0, and so is the extent.
        if (!m_series.empty())
            CharCliScoreGetColumn(m_series[0]->team, m_scoreType, &values);
        FrameNotify(m_frameId, SCORE_HISTORY_NOTIFY_EXTENT,
                    ScoreExtent(uint32_t(values.size()), m_width), 0);
    }
    void OnRender(const float* elapsed) override {
        (void)elapsed;
        if (!m_dirty)
            return;
        // Disabled series are updated too, so Enable can show one again without marking anything
        // dirty.
        for (uint32_t i = 0; i < m_series.size(); ++i)
            BuildGeometry(i);
        m_dirty = false;
    }
    void OnCustomDraw(const FrameRenderMsg* msg) override {
        (void)msg;
        std::vector<HandleRec*>& list = m_drawList;
        FillDrawList(&list);
        // Without a device there is nothing to draw on.
        if (list.empty() || GrDeviceGetCurrentId() == DDI_INVALID_ID)
            return;
        // The graph replaces the projection and the view with its own. Both are pushed here and
        // popped at the end, so each return must come before the pushes or after the pops.
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        // Ribbons, labels and grid are placed in content coordinates, and panning moves this
        // window over them. At scroll 64 and width 512 it shows x from 64 to 576.
        const float rect[4] = {float(m_scroll), 0, float(m_scroll) + m_width, m_height};
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1);
        GrModelsSetFrustum(uint32_t(list.size()), list.data());
        GrDeviceRenderModels(nullptr, uint32_t(list.size()), list.data(), 0);
        // The flush stands before the pops so that the models are sent while the graph's own
        // matrices are still in force.
        GrDeviceFlush(nullptr);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }

    // The series is given by its position in m_series, not by its team number. The next draw takes
    // it up, since FillDrawList reads the flag each time.
    void Enable(const ScoreHistoryEnable& msg) {
        ASSERTMSG(msg.series < m_series.size(), "msg.series < m_teamEnable.Count()");
        m_series[msg.series]->enabled = msg.enabled;
    }
    // No geometry is touched here. BuildGeometry later finds that builtKind differs, drops the old
    // column and reads the new one from its start.
    void SetKind(uint32_t kind) {
        ASSERTMSG(kind < CHAR_SCORE_COLUMNS, "scoreType < CHAR_SCORES_TEAM");
        m_scoreType = kind;
        m_dirty = true;
        RebuildLabels();
    }
    void Scroll(uint32_t offset) {
        ASSERTMSG(int32_t(offset) >= 0, "(int)scroll >= 0");
        m_dirty = true;
        // The offset is rounded down to even because two units stand for one sample: 65 becomes
        // 64, which starts the ribbon at sample 32. This must precede RebuildLabels and both
        // moves, as they read m_scroll.
        m_scroll = offset & ~1u;
        RebuildLabels();
        // The background follows the exact offset, the grid whole ticks.
        m_background.MoveTo(float(m_scroll));
        // At offset 100 the grid sits at 96, so ticks stay on multiples of 32 under their labels.
        // The dashes repeat every 8 pixels and therefore don't jump either.
        m_grid.MoveTo(float(m_scroll / SCORE_GRAPH_TICK * SCORE_GRAPH_TICK));
    }
    // Drops all series with their cached columns and reads the teams afresh. Geometry is built
    // here at once rather than at the next OnRender.
    void RebuildSeries() {
        m_series.clear();
        const uint32_t count = CharCliScoreGetSeriesCount();
        // Series 0 reads as the end of the walk: team numbers are colour ids, and 0 is none.
        for (uint32_t iterator = 0; iterator < count;) {
            // The call moves the iterator on, and the loop has no other step, so skipping a zero
            // team still makes progress.
            const uint32_t team = CharCliScoreEnumSeries(&iterator);
            if (!team)
                continue;
            auto series = std::make_unique<Series>();
            series->team = team;
            HandleRec* material = SeriesMaterial(team);
            series->dynaset = GrDynasetCreate(SERIES_FORMAT, 0);
            // Without a material or set the series is kept but has no model. Its vertices are
            // still computed, and FillDrawList leaves it out.
            if (material && series->dynaset) {
                HandleRec* geometry = series->dynaset;
                series->model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
                if (series->model) {
                    GrModelSetLayer(series->model, SERIES_LAYER);
                    // Ribbon vertices already carry their content x, so the model needs no shift
                    // of its own.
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
    // The argument is taken as the total number of samples, not the number added, because the
    // extent is worked out from it directly. The new data itself is fetched later by
    // BuildGeometry.
    void Appended(uint32_t slices) {
        m_dirty = true;
        FrameNotify(m_frameId, SCORE_HISTORY_NOTIFY_EXTENT, ScoreExtent(slices, m_width), 0);
    }
    void GetState(ScoreHistoryState* state) const {
        state->scoreType = m_scoreType;
        state->scroll = m_scroll;
        // The vectors are emptied first, so a caller can use the same state object again without
        // old entries piling up.
        state->teams.clear();
        state->enabled.clear();
        state->vertexCounts.clear();
        state->geometryHashes.clear();
        state->uploadHashes.clear();
        for (const auto& series : m_series) {
            state->teams.push_back(series->team);
            state->enabled.push_back(series->enabled);
            state->vertexCounts.push_back(uint32_t(series->vertices.size()));
            state->geometryHashes.push_back(
                ScoreGeometryHash(series->vertices.data(), series->vertices.size(),
                                  series->indices.data(), series->indices.size()));
            // What the device draws: the set's own bytes.
            if (series->dynaset) {
                const CIGrDynaset* set = IGrDynasetFromHandle(series->dynaset);
                state->uploadHashes.push_back(ScoreGeometryHash(
                    reinterpret_cast<const ScoreVertex*>(set->m_vertices.Ptr()), set->m_vertexCount,
                    set->m_index.Ptr(), set->m_index.Count()));
            }
        }
        state->labelSeconds = m_labels;
        state->labels.clear();
        // The lookup relies on RebuildLabels, which puts a time into the cache before listing it;
        // at would throw for a missing one.
        for (uint32_t seconds : m_labels)
            state->labels.push_back(m_labelCache.at(seconds).text);
        state->cachedLabels = uint32_t(m_labelCache.size());
        state->dirty = m_dirty;
        state->backgroundModels = m_background.model ? 1 : 0;
        state->gridSubmodels = m_grid.model ? uint32_t(m_grid.sets.size()) : 0;
        state->labelModels = 0;
        for (uint32_t seconds : m_labels)
            state->labelModels += m_labelCache.at(seconds).model ? 1 : 0;
        // A local list is used so that asking for the state leaves the list of the current frame
        // alone.
        std::vector<HandleRec*> list;
        FillDrawList(&list);
        state->drawn = uint32_t(list.size());
    }

private:
    // Brings one ribbon up to date in three steps: fetch the records missing from the cached
    // column, extend or rebuild the vertices, then upload the part that changed. After a whole
    // build kept stays at zero, so everything is written.
    void BuildGeometry(uint32_t index) {
        Series& series = *m_series[index];
        ScoreKept kept = {0, 0};
        // The column only grows between new histories (which make new series): the kept one
        // takes the new records alone.
        if (!series.built || series.builtKind != m_scoreType)
            series.values.clear();
        // The number of cached values serves twice: as the first record to fetch and as the length
        // the present geometry covers. It must be taken before the fetch makes the column longer.
        const uint32_t built = uint32_t(series.values.size());
        CharCliScoreGetColumnFrom(series.team, m_scoreType, built, &series.values);
        // Extending is valid only for the same kind, offset and size, because each of them moves
        // existing vertices. When just the offset or size differs, the cached column is still used
        // and only the geometry is rebuilt.
        if (series.built && series.builtKind == m_scoreType && series.builtScroll == m_scroll &&
            series.builtWidth == m_width && series.builtHeight == m_height) {
            ScoreSeriesExtend(series.values, built, m_scroll, m_width, m_height, &series.vertices,
                              &series.indices, &kept);
        } else {
            ScoreSeriesBuild(series.values, m_scroll, m_width, m_height, &series.vertices,
                             &series.indices);
            series.built = true;
            series.builtKind = m_scoreType;
            series.builtScroll = m_scroll;
            series.builtWidth = m_width;
            series.builtHeight = m_height;
        }
        const uint32_t count = uint32_t(series.vertices.size());
        const uint32_t indexCount = uint32_t(series.indices.size());
        // A full view often ends here. At offset 0 and width 512 the ribbon stops at 512 samples
        // and 1534 vertices, so growing from 600 to 700 samples changes nothing and the set isn't
        // locked.
        if (!series.dynaset || (kept.vertices == count && kept.indices == indexCount))
            return;
        // The set holds the last build, and locking keeps earlier bytes: only what changed is
        // written.
        void* vertices = GrDynasetLockVertices(series.dynaset, count);
        // Source and target start at the same place: with 1000 of 1003 vertices kept, only the
        // last three are copied, to position 1000 of the set.
        if (vertices && count > kept.vertices)
            std::copy(series.vertices.begin() + kept.vertices, series.vertices.end(),
                      static_cast<ScoreVertex*>(vertices) + kept.vertices);
        const float min[3] = {float(m_scroll), 0, 0};
        const float max[3] = {float(m_scroll) + m_width, m_height, 0};
        GrDynasetUnlockVertices(series.dynaset, min, max);
        uint16_t* indices = GrDynasetLockIndices(series.dynaset, indexCount);
        if (indices && indexCount > kept.indices)
            std::copy(series.indices.begin() + kept.indices, series.indices.end(),
                      indices + kept.indices);
        GrDynasetUnlockIndices(series.dynaset);
    }
    // The labels of the view plus one step, in whole ticks from the offset rounded down.
    void RebuildLabels() {
        m_labels.clear();
        // For offset 100 and width 512 the origin is 96 and the end 96 + 512 + 32 = 640. The loop
        // makes 17 labels, from x = 96 to 608, and so covers the partial tick at the right edge.
        const uint32_t origin = m_scroll / SCORE_GRAPH_TICK * SCORE_GRAPH_TICK;
        // A negative width is raised to 0 first, since converting a negative float to an unsigned
        // integer is undefined.
        const uint32_t end = origin + uint32_t(std::max(m_width, 0.0f)) + SCORE_GRAPH_TICK;
        for (uint32_t x = origin; x < end; x += SCORE_GRAPH_TICK) {
            // x is a multiple of 32, so the division is exact: 96 x 30 / 32 = 90 seconds, shown as
            // 01:30.
            const uint32_t seconds = x * SCORE_GRAPH_TICK_SECONDS / SCORE_GRAPH_TICK;
            if (!m_labelCache.count(seconds))
                m_labelCache.emplace(seconds, MakeLabel(seconds, x));
            m_labels.push_back(seconds);
        }
    }

    struct Label {
        std::u16string text;
        HandleRec* model;
    };
    // A label is made once for its time; its place (time x 32 / 30) never changes.
    Label MakeLabel(uint32_t seconds, uint32_t x) const {
        Label label = {ScoreLabelText(seconds), nullptr};
        if (!m_font)
            return label;
        const float origin[3] = {0, 0, 0};
        const float clip[4] = {0, 0, m_width, m_height};
        label.model = GrFontBuildModel(m_font, label.text.c_str(), uint32_t(label.text.size()),
                                       LABEL_HEIGHT, origin, clip, LABEL_COLOR, 0);
        if (label.model) {
            const float at[3] = {float(x), 0, 0};
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, at);
            GrModelSetTransform(label.model, 0);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
        }
        return label;
    }
    void BuildBackground() {
        HandleRec* material = OneLayerMaterial(4, 4, std::vector<uint32_t>(16, BACKGROUND_COLOR),
                                               SERIES_LAYER_FLAGS, BACKGROUND_SORT);
        m_background.Make({material}, 0);
        // Closes the local handle once the model has been made. BuildGrid does the same with its
        // two.
        HandleCloseIfOpen(material);
        if (m_background.model)
            FillQuads(m_background.sets[0], {{0, 0, m_width, m_height, 0, 0, 1, 1}}, m_width,
                      m_height);
        // Make produced a new model without a position, so the current offset has to be applied
        // again. MoveTo does nothing if there is no model.
        m_background.MoveTo(float(m_scroll));
    }
    // Three dashed value lines at a quarter, half and three quarters of the value range, and
    // the tick strip along the time axis, one tick past the frame for the whole-tick steps.
    void BuildGrid() {
        HandleRec* dash = OneLayerMaterial(8, 4, DashPixels(), DASH_LAYER_FLAGS, GRID_SORT);
        HandleRec* ticks = OneLayerMaterial(32, 8, TickPixels(), SERIES_LAYER_FLAGS, GRID_SORT);
        // This order decides the sets filled below: 0 holds the dashed lines, 1 the tick strip.
        m_grid.Make({dash, ticks}, 0);
        HandleCloseIfOpen(dash);
        HandleCloseIfOpen(ticks);
        if (!m_grid.model)
            return;
        // The grid can start up to 30 pixels left of the view, as offsets are even and its steps
        // are 32. The extra tick of length keeps the right edge covered.
        const float length = m_width + SCORE_GRAPH_TICK;
        std::vector<Quad> lines;
        for (float share : {0.25f, 0.5f, 0.75f}) {
            // At height 256 the lines lie at 12 + 244 x 0.25 = 73, then at 134 and 195, each
            // reaching one pixel up and down.
            const float y = SCORE_GRAPH_BASE + (m_height - SCORE_GRAPH_BASE) * share;
            // u runs to length / 8, so the 8-pixel dash texture repeats: 544 / 8 = 68 times at
            // width 512. v stays half a texel inside the 4 rows, 0.5 / 4 = 0.125. The tick strip
            // does the same with 544 / 32 = 17 repeats and 0.5 / 8 = 0.0625.
            lines.push_back({0, y - VALUE_LINE_HEIGHT / 2, length, y + VALUE_LINE_HEIGHT / 2, 0,
                             0.125f, length / 8, 0.875f});
        }
        FillQuads(m_grid.sets[0], lines, length, m_height);
        FillQuads(m_grid.sets[1],
                  {{0, TICK_STRIP_BOTTOM, length, TICK_STRIP_TOP, 0, 0.0625f,
                    length / SCORE_GRAPH_TICK, 0.9375f}},
                  length, m_height);
        m_grid.MoveTo(float(m_scroll / SCORE_GRAPH_TICK * SCORE_GRAPH_TICK));
    }
    // Background, grid, the labels of the view, then every enabled series. The list is the
    // graph's own, refilled each frame without allocating.
    void FillDrawList(std::vector<HandleRec*>* list) const {
        list->clear();
        if (m_background.model)
            list->push_back(m_background.model);
        if (m_grid.model)
            list->push_back(m_grid.model);
        for (uint32_t seconds : m_labels) {
            if (HandleRec* model = m_labelCache.at(seconds).model)
                list->push_back(model);
        }
        for (const auto& series : m_series) {
            if (series->enabled && series->model)
                list->push_back(series->model);
        }
    }

    HandleRec* m_font = nullptr;
    QuadModel m_background;
    QuadModel m_grid;
    // The starting size serves until the first layout brings the frame's own.
    float m_width = START_WIDTH;
    float m_height = START_HEIGHT;
    bool m_dirty = true;
    bool m_extentPending = true;
    uint32_t m_scoreType = 0;
    // Even at all times: it starts at 0, and Scroll, the only place that sets it, clears the
    // lowest bit.
    uint32_t m_scroll = 0;
    std::vector<std::unique_ptr<Series>> m_series;
    std::vector<HandleRec*> m_drawList; // this frame's models
    // The times now in view, in seconds and ascending. Each is a key of m_labelCache, which also
    // keeps those scrolled out of view.
    std::vector<uint32_t> m_labels;
    std::map<uint32_t, Label> m_labelCache;
};

// Gives null while the frame's slot is missing or empty, so the handlers below check the result
// before using it.
ScoreHistory* Instance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<ScoreHistory*>(UiCtlInstanceGet(hdr)) : nullptr;
}

} // namespace

// Routes messages to the graph. The graph's own messages return 1 even when there is no instance
// to act on; the style query and the two score broadcasts return 0. Whatever isn't named goes to
// UiCtlInstanceProc with the class as its type.
uint32_t ScoreHistoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    ScoreHistory* graph = Instance(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        // It draws itself: its own viewport and the render message.
        *static_cast<const FrameBaseQueryMsg*>(arg)->styles |= FRAME_STYLE_CLIP;
        return 0;
    case SCORE_HISTORY_MSG_ENABLE:
        if (graph && arg)
            graph->Enable(*static_cast<const ScoreHistoryEnable*>(arg));
        return 1;
    case SCORE_HISTORY_MSG_KIND:
        // The number travels in the pointer value itself and is not read through it, so a null arg
        // means kind 0. The scroll message works the same way.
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
        // Here arg does point to a value, the sample count, and a null one is ignored.
        if (graph && arg)
            graph->Appended(*static_cast<const uint32_t*>(arg));
        return 0;
    default:
        return UiCtlInstanceProc<ScoreHistory>(hdr, arg, out);
    }
}
