// The frontier's field is a sum of falloff kernels per state; its zero contour is traced with
// marching squares on a raster grown by the falloff distance around the control points, so
// every contour closes inside the raster. A cell whose four corners all change sign (a saddle)
// pairs its crossings by the sign of the field at the cell's centre.
#include "hv/ui/game/map/gmmapfrontier.h"
#include "hv/ui/game/map/gmmapfrontierint.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "hv/const/constmission.h"
#include "hv/ui/game/map/gmmaphelpers.h"
#include "hv/ui/game/map/gmmaphelpersint.h"

namespace {

// Turns mission locations into band models for the map. GmMapFrontierUpdate and
// GmMapFrontierSetField change the shared inputs, the control points and the field, and flag the
// records dirty; nothing is traced until GmMapFrontierGetModels meets a dirty record.
// FrontierRebuild then takes that state through raster bounds, linked crossings, strips and a
// geoset to a model. The records own their models and materials, while callers receive references
// of their own to close.
constexpr uint32_t STRIP_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
constexpr uint32_t BAND_OP = 7;
constexpr uint32_t BAND_LAYER = 410;
constexpr uint32_t BAND_MATERIAL_FLAGS = 992;
constexpr uint32_t BAND_FILE_FLAGS = 0x10;
// Indexed by state and handed to GrModelCreate when that state's material is null.
constexpr uint32_t NO_MATERIAL_COLORS[GM_MAP_FRONTIER_STATES] = {0x80C04030, 0x803060C0};
// The a, s, e and t of a new frontier; DEFAULT_E also replaces a NaN falloff in
// GmMapFrontierRasterBounds.
constexpr float DEFAULT_A = 20, DEFAULT_S = 500, DEFAULT_E = 1000, DEFAULT_T = 0;
// Strip indices are uint16_t, so 65535 is the highest vertex they can name.
constexpr uint32_t MAX_STRIP_VERTICES = 65536;

HGrMaterial BandMaterial(uint32_t state) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(state == 0 ? GM_MAP_FRONTIER_TEXTURE_0 : GM_MAP_FRONTIER_TEXTURE_1, path);
    HGrTexture texture = GrTextureCreateFromFile(path, BAND_FILE_FLAGS);
    // Two passes draw the band twice as strong; a device that cannot takes one layer.
    const uint32_t bufferOps[2] = {BAND_OP, BAND_OP}, stageCounts[2] = {1, 1};
    const uint32_t ops[2] = {BAND_OP, BAND_OP}, layers[2] = {BAND_LAYER, BAND_LAYER};
    const HGrTexture textures[2] = {texture, texture};
    HGrMaterial material =
        GrMaterialCreatePasses(2, bufferOps, stageCounts, 2, nullptr, textures, ops, ops, layers,
                               nullptr, nullptr, BAND_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // Without a device there is nothing to check against and the two-pass material stays. A null
    // material skips the check and is returned as null, which FrontierRebuild accepts.
    if (material && GrDeviceExists() && !GrDeviceCheckMaterial(nullptr, material)) {
        HandleClose(material);
        material = GrMaterialCreate(1, &texture, ops, layers, nullptr, nullptr, BAND_MATERIAL_FLAGS,
                                    GR_SORT_DEFAULT);
    }
    HandleCloseIfOpen(texture);
    return material;
}

// All records are flagged together because each state's field also subtracts the density of the
// other points, so one moved point can shift every contour.
void MarkDirty(GmMapFrontier* frontier) {
    for (GmMapFrontierRecord& record : frontier->records)
        record.dirty = true;
}

// Zero counts as not positive. With t = 0 the field is exactly 0 beyond the reach of the points,
// so that empty area falls on the outer side of the contour.
bool Positive(float value) {
    return value > 0;
}

// Interpolates to where the value reaches 0. Positive must differ for va and vb, which keeps vb -
// va nonzero and f within 0 to 1. For va = 0.3 and vb = -0.1, f = -0.3 / -0.4 = 0.75, three
// quarters of the way to b.
GmMapFrontierCrossing Between(const GmMapFrontierCrossing& a, float va,
                              const GmMapFrontierCrossing& b, float vb) {
    const float f = -va / (vb - va);
    auto lerp = [f](float p, float q) { return p + (q - p) * f; };
    return {lerp(a.x, b.x),
            lerp(a.y, b.y),
            {lerp(a.gradient[0], b.gradient[0]), lerp(a.gradient[1], b.gradient[1])},
            lerp(a.other, b.other)};
}

// Crossings indexed by edge; -1 where the sign does not change.
struct Edges {
    uint32_t columns, rows;
    std::vector<int32_t> horizontal; // (i, j) to (i + 1, j): columns x (rows + 1)
    std::vector<int32_t> vertical;   // (i, j) to (i, j + 1): (columns + 1) x rows
    // The strides differ: with 3 columns, H(1, 2) is entry 2 * 3 + 1 = 7 and V(1, 2) is entry 2 *
    // 4 + 1 = 9.
    int32_t& H(uint32_t i, uint32_t j) { return horizontal[size_t(j) * columns + i]; }
    int32_t& V(uint32_t i, uint32_t j) { return vertical[size_t(j) * (columns + 1) + i]; }
};

// Joins two crossings in both directions. An edge borders at most two cells and each cell links a
// crossing once, so two slots are enough. slot[0] fills first, which makes slot[1] < 0 the mark of
// a chain end.
void Link(std::vector<std::array<int32_t, 2>>* links, int32_t a, int32_t b) {
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        std::array<int32_t, 2>& slot = (*links)[size_t(from)];
        ASSERTMSG(slot[1] < 0, "chainHook");
        (slot[0] < 0 ? slot[0] : slot[1]) = to;
    }
}

// Walks a chain from start; a loop ends with its start again.
std::vector<int32_t> Walk(const std::vector<std::array<int32_t, 2>>& links,
                          std::vector<bool>* visited, int32_t start) {
    std::vector<int32_t> chain = {start};
    (*visited)[size_t(start)] = true;
    int32_t previous = -1, current = start;
    for (;;) {
        const std::array<int32_t, 2>& slot = links[size_t(current)];
        // Steps to the neighbour it did not come from. At the far end of an open chain slot[0] is
        // the previous crossing, so the empty slot[1] is taken and ends the walk.
        const int32_t next = slot[0] != previous ? slot[0] : slot[1];
        if (next < 0)
            break;
        if (next == start) {
            chain.push_back(start);
            break;
        }
        if ((*visited)[size_t(next)])
            break;
        (*visited)[size_t(next)] = true;
        chain.push_back(next);
        previous = current;
        current = next;
    }
    return chain;
}

} // namespace

// Precomputes a kernel that is 1 / (d * k + 1) up to s and then a straight line down to 0 at e. c0
// is the kernel at s, so the two pieces meet. For a = 20, s = 500, e = 1000: k = 0.05, c0 = 1/26,
// m = 1/13000, offset = 1/13, and the line at 500 gives 1/13 - 1/26 = 1/26.
GmMapFrontierField GmMapFrontierMakeField(float a, float s, float e, float t) {
    ASSERTMSG(s < e, "falloffStartDistance < falloffEndDistance");
    GmMapFrontierField field = {1 / a, s, e, t, e * e, 0, 0, 0};
    field.c0 = 1 / (s * field.k + 1);
    field.m = field.c0 / (e - s);
    field.offset = e * field.m;
    return field;
}

// Sums the kernels of the state's own points in a and of all other points in b, squashes both sums
// and returns their difference less t. A lone own point sampled at its position has a = 1, so with
// t = 0 the value is 1 - 1/2 = 0.5. The raw b is returned too, as it later sets the band's alpha.
GmMapFrontierSample GmMapFrontierEvaluate(const GmMapFrontierField& field,
                                          const std::vector<GmMapFrontierPoint>& points,
                                          uint32_t state, float x, float y) {
    float a = 0, b = 0, ga[2] = {}, gb[2] = {};
    for (const GmMapFrontierPoint& point : points) {
        const float dx = x - point.x, dy = y - point.y;
        const float d2 = dx * dx + dy * dy;
        // Comparing squares spares far points the square root; the negated form also skips a NaN
        // distance.
        if (!(d2 < field.e2))
            continue;
        const float d = std::sqrt(d2);
        const bool inside = d < field.s;
        const float w = inside ? 1 / (d * field.k + 1) : field.offset - d * field.m;
        // At the point itself the kernel is flat: no direction.
        const float g = d > 0 ? (inside ? field.k * w * w / d : field.m / d) : 0;
        float* sum = point.state == state ? ga : gb;
        (point.state == state ? a : b) += w;
        // g is the kernel's slope divided by d, so dx * g and dy * g are its components. They are
        // subtracted because the kernel falls with distance: the sums point toward the control
        // points.
        sum[0] -= dx * g;
        sum[1] -= dy * g;
    }
    // 1 - 1 / (a + 1) rises from 0 toward 1, so a dense cluster saturates: a = 3 gives 0.75.
    const float fa = 1 - 1 / (a + 1), fb = 1 - 1 / (b + 1);
    // fa / a equals 1 / (a + 1); the zero test avoids 0 / 0 where no point of that side reaches.
    const float sa = a > 0 ? fa / a : 0, sb = b > 0 ? fb / b : 0;
    return {fa - fb - field.t, {ga[0] * sa - gb[0] * sb, ga[1] * sa - gb[1] * sb}, b};
}

// Grows the box round the points by e and divides it into cells, rounding up. Points with x from 0
// to 90, e = 1000 and cell = 25 give 2090 / 25 = 83.6, so 84 columns. On failure the raster is
// left unwritten.
bool GmMapFrontierRasterBounds(const std::vector<GmMapFrontierPoint>& points, float e, float cell,
                               GmMapFrontierRaster* raster) {
    if (std::isnan(e))
        e = DEFAULT_E;
    // The inverted infinities let the first point set both ends. With no points the width stays
    // negative infinity and is refused below, or turns NaN if e is infinite too.
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const GmMapFrontierPoint& point : points) {
        ASSERTMSG(!std::isnan(point.x), "!isnan(controlPoint->position.x)");
        ASSERTMSG(!std::isnan(point.y), "!isnan(controlPoint->position.y)");
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y);
        maxY = std::max(maxY, point.y);
    }
    minX -= e;
    maxX += e;
    minY -= e;
    maxY += e;
    const float width = maxX - minX, height = maxY - minY;
    if (std::isnan(width) || std::isnan(height)) {
        LogMsgA(0, "NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g", double(minX),
                double(maxX), double(minY), double(maxY), double(width), double(height));
        return false;
    }
    const float columns = std::ceil(width / cell), rows = std::ceil(height / cell);
    // Written so that NaN fails as well, and done on floats because converting one outside the
    // uint32_t range is undefined. The upper limit also bounds what GmMapFrontierExtract
    // allocates.
    if (!(columns >= 1 && rows >= 1 && columns <= float(GM_MAP_FRONTIER_MAX_CELLS) &&
          rows <= float(GM_MAP_FRONTIER_MAX_CELLS)))
        return false;
    *raster = {minX, minY, uint32_t(columns), uint32_t(rows)};
    return true;
}

// Samples the field at the cell corners, puts a crossing on each edge whose sign changes, links
// crossings cell by cell and walks the links into chains. Each sample loops over all points, so
// the cost grows with corners times points.
std::vector<std::vector<GmMapFrontierCrossing>>
GmMapFrontierExtract(const GmMapFrontierField& field, const std::vector<GmMapFrontierPoint>& points,
                     uint32_t state, const GmMapFrontierRaster& raster, float cell) {
    const uint32_t columns = raster.columns, rows = raster.rows;
    std::vector<float> values(size_t(columns + 1) * (rows + 1));
    std::vector<GmMapFrontierCrossing> corners(values.size());
    std::vector<GmMapFrontierCrossing> crossings;
    Edges edges = {columns, rows, std::vector<int32_t>(size_t(columns) * (rows + 1), -1),
                   std::vector<int32_t>(size_t(columns + 1) * rows, -1)};
    auto at = [columns](uint32_t i, uint32_t j) { return size_t(j) * (columns + 1) + i; };
    // Corners row by row from the lower edge; a crossing wherever the sign changes toward the
    // left neighbour or the corner of the previous row.
    for (uint32_t j = 0; j <= rows; ++j) {
        for (uint32_t i = 0; i <= columns; ++i) {
            const float x = raster.x0 + float(i) * cell, y = raster.y0 + float(j) * cell;
            const GmMapFrontierSample sample = GmMapFrontierEvaluate(field, points, state, x, y);
            values[at(i, j)] = sample.value;
            corners[at(i, j)] = {x, y, {sample.gradient[0], sample.gradient[1]}, sample.other};
            // An edge is examined once, from its right or upper corner, when both end values are
            // known. The stored index lets the two cells beside the edge share one crossing, which
            // is what joins their links.
            if (i > 0 && Positive(values[at(i - 1, j)]) != Positive(sample.value)) {
                edges.H(i - 1, j) = int32_t(crossings.size());
                crossings.push_back(Between(corners[at(i - 1, j)], values[at(i - 1, j)],
                                            corners[at(i, j)], sample.value));
            }
            if (j > 0 && Positive(values[at(i, j - 1)]) != Positive(sample.value)) {
                edges.V(i, j - 1) = int32_t(crossings.size());
                crossings.push_back(Between(corners[at(i, j - 1)], values[at(i, j - 1)],
                                            corners[at(i, j)], sample.value));
            }
        }
    }
    std::vector<std::array<int32_t, 2>> links(crossings.size(), {-1, -1});
    for (uint32_t j = 0; j < rows; ++j) {
        for (uint32_t i = 0; i < columns; ++i) {
            const int32_t bottom = edges.H(i, j), top = edges.H(i, j + 1);
            const int32_t left = edges.V(i, j), right = edges.V(i + 1, j);
            const int32_t present[4] = {bottom, right, top, left};
            // Going round four corners the sign changes an even number of times, so the count is
            // 0, 2 or 4; a cell with 0 has nothing to link.
            const auto count =
                std::count_if(present, present + 4, [](int32_t c) { return c >= 0; });
            if (count == 2) {
                int32_t pair[2], n = 0;
                for (const int32_t c : present)
                    if (c >= 0)
                        pair[n++] = c;
                Link(&links, pair[0], pair[1]);
            } else if (count == 4) {
                const bool lowerLeft = Positive(values[at(i, j)]);
                const float cx = raster.x0 + (float(i) + 0.5f) * cell;
                const float cy = raster.y0 + (float(j) + 0.5f) * cell;
                const bool centre =
                    Positive(GmMapFrontierEvaluate(field, points, state, cx, cy).value);
                // Cut off the corners whose sign differs from the centre's.
                if (lowerLeft != centre) {
                    // Opposite corners of a saddle share a sign, so the lower left and upper right
                    // both differ from the centre, and each is cut off across its own two edges.
                    Link(&links, bottom, left);
                    Link(&links, right, top);
                } else {
                    // Here the lower right and upper left are cut off, and the other two corners
                    // stay connected through the centre.
                    Link(&links, bottom, right);
                    Link(&links, left, top);
                }
            }
        }
    }
    std::vector<std::vector<GmMapFrontierCrossing>> chains;
    std::vector<bool> visited(crossings.size(), false);
    auto collect = [&](bool ends) {
        for (size_t c = 0; c < crossings.size(); ++c) {
            const bool end = links[c][1] < 0;
            if (visited[c] || end != ends)
                continue;
            std::vector<GmMapFrontierCrossing> chain;
            for (const int32_t index : Walk(links, &visited, int32_t(c)))
                chain.push_back(crossings[size_t(index)]);
            chains.push_back(std::move(chain));
        }
    };
    // The order matters: a walk begun inside an open chain would follow one side of it. Once the
    // open chains are used up, the unvisited crossings lie on loops, where any start will do.
    collect(true);  // open chains start at an end
    collect(false); // then the loops
    return chains;
}

// Rises linearly between the ramp ends and rounds down: a ramp of 0 to 1 turns 0.5 into 127. With
// equal ends the two early returns cover every number, so the division by zero is not reached.
uint32_t GmMapFrontierAlpha(float other, const float ramp[2]) {
    if (other <= ramp[0])
        return 0;
    if (other >= ramp[1])
        return 255;
    return uint32_t(std::floor((other - ramp[0]) / (ramp[1] - ramp[0]) * 255));
}

// Gives each crossing an inner vertex on the contour and an outer one beside it, then joins
// neighbouring pairs with two triangles. Output is appended and indices count from the front of
// vertices, so both lists must belong to the same geoset.
void GmMapFrontierBuildStrips(const std::vector<std::vector<GmMapFrontierCrossing>>& chains,
                              float textureScale, const float ramp[2],
                              std::vector<GmMapFrontierVertex>* vertices,
                              std::vector<uint16_t>* indices) {
    struct Pair {
        float inner[2], outer[2], mid[2], offset;
        uint32_t alpha;
        float u;
    };
    // The outer vertex lies against the gradient, on the side where the field falls. A zero
    // gradient has no direction, so the outer vertex lands on the inner one and offset is 0.
    auto pairOf = [&](const GmMapFrontierCrossing& c) {
        const float length = std::hypot(c.gradient[0], c.gradient[1]);
        const float scale = length > 0 ? -GM_MAP_FRONTIER_WIDTH / length : 0;
        const float ox = c.gradient[0] * scale, oy = c.gradient[1] * scale;
        return Pair{{c.x, c.y},
                    {c.x + ox, c.y + oy},
                    {c.x + ox / 2, c.y + oy / 2},
                    std::hypot(ox, oy),
                    GmMapFrontierAlpha(c.other, ramp),
                    0};
    };
    auto emit = [&](const Pair& p) {
        const uint32_t color = p.alpha << 24 | 0x00FFFFFF;
        vertices->push_back({p.inner[0], p.inner[1], 0, color, p.u, 0});
        vertices->push_back({p.outer[0], p.outer[1], 0, color, p.u, 1});
    };
    for (const std::vector<GmMapFrontierCrossing>& chain : chains) {
        if (chain.size() < 2)
            continue;
        Pair previous = pairOf(chain[0]);
        bool previousEmitted = false;
        for (size_t i = 1; i < chain.size(); ++i) {
            Pair current = pairOf(chain[i]);
            // Measures the step along the middle of the band in band widths. Midpoints 48 apart
            // with an offset of 32 make 1.5, and a textureScale of 0.5 then advances u by 0.75.
            const float step = current.offset > 0 ? std::hypot(current.mid[0] - previous.mid[0],
                                                               current.mid[1] - previous.mid[1]) /
                                                        current.offset
                                                  : 0;
            current.u = previous.u + step * textureScale;
            if (std::fabs(current.u) > GM_MAP_FRONTIER_U_WRAP) {
                // A new piece: both ends come back by the wrap so the texture runs on.
                const float wrap = std::copysign(GM_MAP_FRONTIER_U_WRAP, current.u);
                current.u -= wrap;
                // With a wrap of 1000, a segment from 950 to 1050 becomes -50 to 50 and keeps its
                // span. The vertices already emitted for previous hold the old u, so clearing the
                // flag below emits that pair again.
                previous.u -= wrap;
                previousEmitted = false;
            }
            // One visible end is enough, which lets the band fade out across a segment. Hidden
            // segments still advance u.
            const bool shown = previous.alpha || current.alpha;
            // Checks room for the worst case of two new pairs. The vertex count never falls, so
            // once this fails the remaining segments of all chains are dropped.
            if (shown && vertices->size() + 4 <= MAX_STRIP_VERTICES) {
                if (!previousEmitted)
                    emit(previous);
                emit(current);
                ASSERTMSG(vertices->size() >= 4, "vertices.Count() >= 4");
                // The last four vertices are previous inner, previous outer, current inner and
                // current outer, as a, b, c, d; the two triangles share the edge from b to c.
                const auto d = uint16_t(vertices->size() - 1), c = uint16_t(d - 1);
                const auto b = uint16_t(d - 2), a = uint16_t(d - 3);
                for (const uint16_t index : {a, b, c, c, b, d})
                    indices->push_back(index);
            }
            previousEmitted = shown;
            previous = current;
        }
    }
}

GmMapFrontier* GmMapFrontierCreate(uint32_t mapKind, uint32_t world) {
    auto* frontier = new GmMapFrontier;
    frontier->mapKind = mapKind;
    frontier->world = world;
    if (mapKind == GM_MAP_FRONTIER_KIND) {
        for (uint32_t state = 0; state < GM_MAP_FRONTIER_STATES; ++state) {
            GmMapFrontierRecord record;
            record.state = state;
            // The material is made once and lives as long as the frontier, while the model is
            // replaced at each rebuild.
            record.material = BandMaterial(state);
            frontier->records.push_back(record);
        }
    }
    frontier->field = GmMapFrontierMakeField(DEFAULT_A, DEFAULT_S, DEFAULT_E, DEFAULT_T);
    return frontier;
}

// Closes the frontier's own handles; models given out earlier are separate references that their
// holders must close.
void GmMapFrontierDestroy(GmMapFrontier* frontier) {
    if (!frontier)
        return;
    for (GmMapFrontierRecord& record : frontier->records) {
        HandleCloseIfOpen(record.model);
        HandleCloseIfOpen(record.material);
    }
    delete frontier;
}

void GmMapFrontierSetField(GmMapFrontier* frontier, float a, float s, float e, float t) {
    const GmMapFrontierField& f = frontier->field;
    // Differences are taken from the stored field, so a run of tiny changes still registers once
    // it adds up past the tolerance. t is held to a finer one because it is subtracted from a
    // value between -1 and 1, while s and e are map distances.
    const bool same = std::fabs(1 / a - f.k) <= 0.01f && std::fabs(s - f.s) <= 0.01f &&
                      std::fabs(e - f.e) <= 0.01f && std::fabs(t - f.t) <= 0.0001f;
    if (same)
        return;
    frontier->field = GmMapFrontierMakeField(a, s, e, t);
    MarkDirty(frontier);
}

// Brings the points in line with the missions' current sides, keyed by mission number. Records are
// flagged only if a point was added, removed or altered, so repeated calls on an unchanged map
// cause no rebuild.
void GmMapFrontierUpdate(GmMapFrontier* frontier) {
    unsigned count = 0;
    const uint32_t* missions = GmMapGetEnv().worldMissions(frontier->world, &count);
    bool changed = false;
    for (unsigned n = 0; n < count; ++n) {
        const uint32_t mission = missions[n];
        if (mission >= MISSIONS)
            continue;
        const uint32_t* row = GmMapGetEnv().missionRow(mission);
        const float x = float(row[CONST_MISSION_WORD_MAP_X]);
        // The row's y is negated for the field: 200 becomes -200.
        const float y = -float(row[CONST_MISSION_WORD_MAP_Y]);
        // A mission with both coordinates zero is passed over; a single zero is still accepted as
        // a position.
        if (!row[CONST_MISSION_WORD_MAP_X] && !row[CONST_MISSION_WORD_MAP_Y])
            continue;
        const uint32_t state = GmMapGetMissionSide(mission);
        auto found =
            std::find_if(frontier->points.begin(), frontier->points.end(),
                         [mission](const GmMapFrontierPoint& p) { return p.mission == mission; });
        if (state == GM_MAP_SIDE_NONE) {
            if (found != frontier->points.end()) {
                frontier->points.erase(found);
                changed = true;
            }
        } else if (found == frontier->points.end()) {
            frontier->points.push_back({mission, state, x, y});
            changed = true;
        } else if (found->state != state || std::fabs(found->x - x) > 0.001f ||
                   std::fabs(found->y - y) > 0.001f) {
            *found = {mission, state, x, y};
            changed = true;
        }
    }
    if (changed)
        MarkDirty(frontier);
}

namespace {

void FrontierRebuild(GmMapFrontier* frontier, GmMapFrontierRecord* record) {
    HandleCloseIfOpen(record->model);
    record->model = nullptr;
    // Cleared ahead of the early returns, so a state that yields no model is not traced again
    // until something marks it dirty.
    record->dirty = false;
    GmMapFrontierRaster raster;
    if (frontier->points.empty() ||
        !GmMapFrontierRasterBounds(frontier->points, frontier->field.e, frontier->cell, &raster))
        return;
    const auto chains = GmMapFrontierExtract(frontier->field, frontier->points, record->state,
                                             raster, frontier->cell);
    std::vector<GmMapFrontierVertex> vertices;
    std::vector<uint16_t> indices;
    GmMapFrontierBuildStrips(chains, record->textureScale, frontier->ramp, &vertices, &indices);
    if (indices.empty())
        return;
    // STRIP_FVF must match the order in which the strip builder fills a vertex: position, colour,
    // then one texture coordinate pair.
    HGrGeoset geoset = GrGeosetCreate(uint32_t(vertices.size()), STRIP_FVF, vertices.data(),
                                      uint32_t(indices.size()), indices.data(), 0);
    if (!geoset)
        return;
    HGrMaterial material = record->material;
    const uint32_t color = NO_MATERIAL_COLORS[record->state];
    // The fallback colour is passed only when there is no material.
    record->model = GrModelCreate(1, &geoset, &material, nullptr, material ? nullptr : &color);
    HandleClose(geoset);
}

} // namespace

// Does the pending rebuilds on demand. A state without a model adds nothing, so an entry's place
// in the list does not tell its state.
void GmMapFrontierGetModels(GmMapFrontier* frontier, std::vector<HGrModel>* models) {
    ASSERTMSG(models, "frontierModels");
    ASSERTMSG(models->empty(), "!frontierModels->Count()");
    if (frontier->mapKind != GM_MAP_FRONTIER_KIND)
        return;
    for (GmMapFrontierRecord& record : frontier->records) {
        if (record.dirty)
            FrontierRebuild(frontier, &record);
        if (record.model)
            models->push_back(HandleDuplicate(record.model));
    }
}
