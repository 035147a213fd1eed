/*
 * Draws the moving overlay of the compass disc: strokes, pings and flag icons. All are kept in
 * world coordinates, and each Update ages the strokes and pings and projects everything again for
 * the current centre and up vector. Local strokes go through StrokeStart, StrokeMove and
 * StrokeEnd, which queue knots that Send passes on in batches; Received and Path add strokes from
 * elsewhere. BuildStrokes turns all strokes into one ribbon in a dynamic vertex set, and AddModels
 * hands the finished models to a frame.
 */
#include "hv/ui/game/compass/compasscanvas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/file/fileapi.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/sound/sndapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charclirequest.h"

namespace {

constexpr uint32_t STROKE_FILE = 50465;
constexpr uint32_t DOT_FILE = 50468;
constexpr uint32_t CANVAS_RING_FILE = 49225;
constexpr uint32_t PING_SOUND = 63533;
// Ids 0 to 7 fill the pool at the start; m_nextId supplies more when the pool runs dry.
constexpr uint32_t FIRST_FREE_IDS = 8;
// Half the ribbon's width in client units; it does not scale with the rectangle.
constexpr float HALF_WIDTH = 1.92f;
constexpr float DOT_SIZE = 19.2f;
constexpr uint32_t ICON_FVF = 0x101; // position, one coordinate set

struct IconVertex {
    float x, y, z, u, v;
};

CompassVec Sub(CompassVec a, CompassVec b) {
    return {a.x - b.x, a.y - b.y};
}

// a3 t^3 + a2 t^2 + a1 t + a0 of the Catmull-Rom segment from P1 to P2.
struct Segment {
    CompassVec a3, a2, a1, a0;
    // At(0) is P1 and At(1) is P2, so neighbouring segments meet at their shared knot.
    CompassVec At(float t) const {
        return {((a3.x * t + a2.x) * t + a1.x) * t + a0.x,
                ((a3.y * t + a2.y) * t + a1.y) * t + a0.y};
    }
    // The derivative of At, not normalised; the ribbon builder brings it to unit length.
    CompassVec Tangent(float t) const {
        return {(3 * a3.x * t + 2 * a2.x) * t + a1.x, (3 * a3.y * t + 2 * a2.y) * t + a1.y};
    }
};

// With x knots 0, 0, 4, 8 the coefficients are a3 = -2, a2 = 4, a1 = 2, a0 = 0, so At(0.5) gives
// 1.75 and At(1) gives 4. The outer knots shape only the tangents.
Segment MakeSegment(CompassVec p0, CompassVec p1, CompassVec p2, CompassVec p3) {
    Segment s;
    s.a3 = {0.5f * (-p0.x + 3 * p1.x - 3 * p2.x + p3.x),
            0.5f * (-p0.y + 3 * p1.y - 3 * p2.y + p3.y)};
    s.a2 = {0.5f * (2 * p0.x - 5 * p1.x + 4 * p2.x - p3.x),
            0.5f * (2 * p0.y - 5 * p1.y + 4 * p2.y - p3.y)};
    s.a1 = {0.5f * (p2.x - p0.x), 0.5f * (p2.y - p0.y)};
    s.a0 = p1;
    return s;
}

// Replaces the colour's own alpha, it does not multiply it: intensity 0.5 gives 127. The clamp
// comes first because converting a negative float to unsigned is undefined.
uint32_t WithAlpha(uint32_t color, float intensity) {
    const uint32_t alpha = uint32_t(std::floor(std::clamp(intensity, 0.0f, 1.0f) * 255));
    return (color & 0xFFFFFF) | alpha << 24;
}

// Sets the whole transform from the identity, so a second call replaces the first shift and does
// not add to it. Returns the model it was given, and null for null, so that it can wrap a creating
// call.
HandleRec* TranslatedY(HandleRec* model, float y0) {
    if (!model)
        return nullptr;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const float at[3] = {0, y0, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, at);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// Makes a quad of side 1 around the origin, which UpdateFlags scales and moves into place. The
// caller owns the result, which is null when the list or the image is missing.
HandleRec* IconModel(HandleRec* list, uint32_t image) {
    if (!list)
        return nullptr;
    FramePoint size = {}, pos = {};
    HandleRec* material = FrameImageListGetImage(list, image, &size, &pos);
    if (!material)
        return nullptr;
    // The lower corners take the larger v, since the image's rows run downwards while y grows
    // upwards.
    const IconVertex vertices[4] = {{-0.5f, -0.5f, 0, pos.x, pos.y + size.y},
                                    {0.5f, -0.5f, 0, pos.x + size.x, pos.y + size.y},
                                    {-0.5f, 0.5f, 0, pos.x, pos.y},
                                    {0.5f, 0.5f, 0, pos.x + size.x, pos.y}};
    const uint16_t indices[6] = {0, 2, 3, 0, 3, 1};
    HandleRec* geoset = GrGeosetCreate(4, ICON_FVF, vertices, 6, indices, 0);
    HandleRec* model = geoset ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
    // The local references to the geoset and the material are dropped whether or not the model was
    // made.
    HandleCloseIfOpen(geoset);
    HandleClose(material);
    if (model)
        GrModelSetLayer(model, COMPASS_MODEL_LAYER);
    return model;
}

} // namespace

CompassVec CompassDrawnPlace(const CompassRect& rect, CompassVec centre, CompassVec up,
                             CompassVec world) {
    const CompassVec n =
        CompassClampToRadius(CompassWorldToDisc(centre, up, world), COMPASS_DRAW_RADIUS);
    // The result is measured from the rectangle's corner: n.x = 0.25 in a rectangle 200 wide gives
    // 150. Its y0 is left out because the stroke model's and the dot's transforms add it.
    return {(n.x + 0.5f) * (rect.x1 - rect.x0), (n.y + 0.5f) * (rect.y1 - rect.y0)};
}

// Turns each stroke into a strip of vertex pairs along a smooth curve through its knots. The
// strokes' points lie end to end in the two arrays, and each stroke's count says how many belong
// to it.
void CompassBuildRibbon(const std::vector<CompassVec>& points,
                        const std::vector<float>& intensities,
                        const std::vector<CompassRibbonStroke>& strokes, float width, float height,
                        std::vector<CompassVertex>* vertices, std::vector<uint16_t>* indices) {
    // Sized once and written in place: the ribbon is rebuilt every frame.
    size_t pointCount = 0, quadCount = 0;
    for (const CompassRibbonStroke& stroke : strokes)
        if (stroke.count) {
            // Each knot gives a pair and each gap three more: three knots make 9 pairs and 8
            // quads, so 18 vertices and 48 indices. Empty strokes are skipped, as the subtraction
            // would wrap.
            pointCount += 4 * size_t(stroke.count) - 3;
            quadCount += 4 * size_t(stroke.count) - 4;
        }
    vertices->resize(2 * pointCount);
    indices->resize(6 * quadCount);
    CompassVertex* v = vertices->data();
    uint16_t* index = indices->data();
    const CompassVec middle = {width / 2, height / 2};
    const float limit = COMPASS_DRAW_RADIUS * width;
    size_t first = 0;
    for (const CompassRibbonStroke& stroke : strokes) {
        const uint32_t n = stroke.count;
        const CompassVec* k = points.data() + first;
        const float* intensity = intensities.data() + first;
        first += n;
        // Starts afresh for each stroke, so that no quad joins the end of one to the start of the
        // next.
        CompassVec previous = {0, 0};
        bool hasPrevious = false;
        const auto add = [&](CompassVec p, CompassVec tangent, uint32_t color, float tv) {
            // A zero tangent, as from repeated knots, stays zero: both vertices of the pair then
            // fall on the point itself, and there is no division by zero.
            const float length = std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y);
            CompassVec t =
                length > 0 ? CompassVec{tangent.x / length, tangent.y / length} : CompassVec{0, 0};
            // Where the curve turns back by more than a right angle, the direction is flipped so
            // that the pair's two sides don't swap and twist the quad. After (1, 0), a tangent of
            // (-1, 0) is used as (1, 0).
            if (hasPrevious && t.x * previous.x + t.y * previous.y < 0)
                t = {-t.x, -t.y};
            const uint16_t base = uint16_t(v - vertices->data());
            if (hasPrevious) {
                // The quad between the last pair and this one.
                const uint16_t b = uint16_t(base - 2);
                *index++ = b;
                *index++ = uint16_t(b + 2);
                *index++ = uint16_t(b + 1);
                *index++ = uint16_t(b + 1);
                *index++ = uint16_t(b + 2);
                *index++ = uint16_t(b + 3);
            }
            // Keeps the direction after any flip, so that the next pair is compared with the one
            // really used.
            previous = t;
            hasPrevious = true;
            // A right angle to the direction: for (1, 0) the offset is (0, 1.92), which makes the
            // ribbon 3.84 wide.
            const CompassVec offset = {-t.y * HALF_WIDTH, t.x * HALF_WIDTH};
            *v++ = {p.x - offset.x, p.y - offset.y, 0, color, 0, tv};
            *v++ = {p.x + offset.x, p.y + offset.y, 0, color, 0.5f, tv};
        };
        for (uint32_t i = 0; i < n; ++i) {
            // The end knots stand in for the neighbours they lack. At the last knot the tangent is
            // therefore half the step from the knot before.
            const CompassVec p0 = k[i ? i - 1 : 0], p1 = k[i];
            const CompassVec p2 = k[i + 1 < n ? i + 1 : i];
            const CompassVec p3 = i + 2 < n ? k[i + 2] : p2;
            const Segment s = MakeSegment(p0, p1, p2, p3);
            const uint32_t color = WithAlpha(stroke.color, intensity[i]);
            // The texture coordinate runs 0 at the first knot, 0.25 along the body and 0.5 at the
            // last, so that the ends can look different from the middle.
            add(p1, s.a1, color, i == 0 ? 0 : i + 1 == n ? 0.5f : 0.25f);
            if (i + 1 == n)
                break;
            for (const float t : {0.25f, 0.5f, 0.75f}) {
                CompassVec p = s.At(t);
                const CompassVec d = Sub(p, middle);
                const float rSq = d.x * d.x + d.y * d.y;
                // The knots were limited to the draw radius, but the curve between them can swing
                // beyond it; such points are pulled back onto the circle along their own radius.
                if (rSq > limit * limit) {
                    const float r = std::sqrt(rSq);
                    p = {middle.x + d.x * limit / r, middle.y + d.y * limit / r};
                }
                add(p, s.Tangent(t), color, 0.25f);
            }
        }
    }
}

void CompassRecolorRibbon(const std::vector<float>& intensities,
                          const std::vector<CompassRibbonStroke>& strokes,
                          std::vector<CompassVertex>* vertices, CompassVertex* copy) {
    // CompassBuildRibbon's order: a knot's pair, then, but for the last knot, three pairs
    // towards the next, all in the knot's colour.
    CompassVertex* v = vertices->data();
    // The intensities are read in one run across all strokes, one per knot, so their order must
    // match the strokes'.
    const float* intensity = intensities.data();
    for (const CompassRibbonStroke& stroke : strokes)
        for (uint32_t i = 0; i < stroke.count; ++i) {
            const uint32_t color = WithAlpha(stroke.color, *intensity++);
            // Three knots cover 8 + 8 + 2 = 18 vertices, the number the builder made.
            const uint32_t pairs = i + 1 == stroke.count ? 1 : 4;
            for (uint32_t k = 0; k < 2 * pairs; ++k)
                v[k].color = color;
            // The optional second buffer gets the colours alone, so it must already hold the same
            // ribbon. It is written, not read, and moves on in step with the first.
            if (copy) {
                for (uint32_t k = 0; k < 2 * pairs; ++k)
                    copy[k].color = color;
                copy += 2 * pairs;
            }
            v += 2 * pairs;
        }
}

// The stack's steps worked out on the identity: for finite values the products with its zeros
// add nothing, and a sum that comes out zero is +0 there, which adding +0 makes of -0 here.
GrMatrix CompassPingDotMatrix(CompassVec at, float y0) {
    // The place lacks the rectangle's y0, so it is added here: (100, 50) with y0 = 20 moves the
    // dot to (100, 70).
    const float x = at.x + 0.0f, y = (y0 + at.y) + 0.0f;
    return {{{DOT_SIZE, 0, 0, x}, {0, DOT_SIZE, 0, y}, {0, 0, DOT_SIZE, 0}}, GR_MATRIX_SCALE};
}

// A texture transform: it scales the coordinates about 0.5 and shifts them by half the turned
// offset. With scale 2 and no offset the corner is -0.5, so 0.5 stays 0.5 while 0.75 becomes 1; a
// larger scale therefore draws a smaller ring.
GrMatrix CompassPingRingMatrix(CompassVec turned, float scale) {
    const float s = scale + 0.0f;
    const float corner = 0.5f + s * -0.5f; // the middle moved back after the scale
    return {{{s, 0, 0, corner + s * (turned.x * 0.5f)},
             {0, s, 0, corner + s * (turned.y * 0.5f)},
             {0, 0, s, 0}},
            GR_MATRIX_SCALE};
}

// The look repeats each second and depends on nothing but the arguments. At age 0.5 a colour of
// alpha 255 gives ring alpha 191 and scale 2. At 2.5 the ring alpha is the same, the scale 5, and
// the dot fades too.
CompassPingLook CompassPingLookAt(float age, uint32_t color, bool follows) {
    const float f = std::fmod(age, 1.0f);
    const uint32_t alpha = color >> 24;
    CompassPingLook look;
    look.ringColor = (color & 0xFFFFFF) | uint32_t(std::floor(float(alpha) * (1 - f * f))) << 24;
    // The ring grows to full size in the first second and to 0.4 of it in later ones.
    float s = age > 1 ? f * 0.4f : f;
    // At the start of a second f is 0; the lower bound keeps the division below finite.
    s = std::max(s, 0.001f);
    // The texture scale is the inverse of the ring's size, so the 2 makes a ping that follows an
    // agent half as large.
    look.ringScale = (follows ? 2 : 1) / s;
    const float dot = age > 2 ? 1 - f * f : 1;
    look.dotColor = (color & 0xFFFFFF) | uint32_t(std::floor(float(alpha) * dot)) << 24;
    return look;
}

CompassCanvas::CompassCanvas(uint32_t compassFrame, const CompassRect& rect, HandleRec* iconList)
    : m_frameId(compassFrame), m_rect(rect) {
    for (uint32_t id = 0; id < FIRST_FREE_IDS; ++id)
        m_freeIds.push_back(id);
    m_iconList = iconList ? HandleDuplicate(iconList) : nullptr;
    m_dynaset = GrDynasetCreate(COMPASS_VERTEX_FVF, 0);
    m_strokeModel = TranslatedY(
        CompassDynasetModel(m_dynaset, CompassMaterialFromFile(STROKE_FILE, 4, 482, 4)), rect.y0);
    // Both clocks start at the present, so the first Update doesn't age anything by the whole time
    // since the counter began.
    m_lastKnotMs = m_lastUpdateMs = TimeGetMs();
}

CompassCanvas::~CompassCanvas() {
    for (FlagSlot& slot : m_flags)
        HandleCloseIfOpen(slot.icon);
    HandleCloseIfOpen(m_strokeModel);
    HandleCloseIfOpen(m_dynaset);
    // Pings still running hold models and a sound handle, which EndPing closes.
    for (PingRec& ping : m_pings)
        EndPing(ping);
    HandleCloseIfOpen(m_iconList);
}

void CompassCanvas::SetRect(const CompassRect& rect) {
    // The stroke model follows the rectangle at each paint.
    m_rect = rect;
    TranslatedY(m_strokeModel, rect.y0);
}

void CompassCanvas::AddModels(uint32_t frame) const {
    if (m_strokeModel)
        FrameAddModels(frame, 1, &m_strokeModel, COMPASS_LAYER_RING);
    for (const PingRec& ping : m_pings) {
        if (ping.ring)
            FrameAddModels(frame, 1, &ping.ring, COMPASS_LAYER_ICONS);
        if (ping.dot)
            FrameAddModels(frame, 1, &ping.dot, COMPASS_LAYER_ICONS);
    }
    for (const FlagSlot& slot : m_flags)
        if (slot.icon)
            FrameAddModels(frame, 1, &slot.icon, COMPASS_LAYER_ICONS);
}

bool CompassCanvas::HitTest(CompassVec client) const {
    // Brings the point to the -0.5..0.5 square around the disc's middle; a point exactly on the
    // edge counts as outside.
    const float nx = client.x / (m_rect.x1 - m_rect.x0) - 0.5f;
    const float ny = (client.y - m_rect.y0) / (m_rect.y1 - m_rect.y0) - 0.5f;
    return nx * nx + ny * ny < COMPASS_DISC_RADIUS_SQ;
}

// Knots are sent as whole cells, rounded to the nearest. Received multiplies by the same cell
// size, so the two must stay in step; the local stroke keeps the exact position.
void CompassCanvas::Queue(const CompassStrokePoint& point) {
    m_pending.push_back({int32_t(std::lround(point.x / COMPASS_CELL)),
                         int32_t(std::lround(point.y / COMPASS_CELL))});
}

void CompassCanvas::ReleaseStroke(uint64_t key) {
    const auto it = m_strokes.find(key);
    if (it == m_strokes.end())
        return;
    // The pool holds the local player's ids alone. Ids of other strokes were not taken from it and
    // must not be put there.
    if (it->second.player == 0)
        m_freeIds.push_back(it->second.id);
    m_strokes.erase(it);
}

void CompassCanvas::StrokeStart(CompassVec client, CompassVec centre, CompassVec up) {
    // Send labels everything pending with m_localId, so a new id now would put the old knots into
    // the new stroke.
    if (!m_pending.empty())
        return; // the last stroke's knots still wait to be sent
    if (!m_freeIds.empty()) {
        // Taken from the front and returned at the back, so the id that has been free longest is
        // used first.
        m_localId = m_freeIds.front();
        m_freeIds.erase(m_freeIds.begin());
    } else {
        m_localId = m_nextId++;
    }
    const CompassVec w = CompassDiscToWorld(centre, up, CompassNormalise(m_rect, client));
    const CompassStrokePoint point = {0, 0, w.x, w.y};
    // The point goes in twice: the first stays as the start while the second follows the pointer
    // until the next knot is due.
    m_strokes[Key(0, m_localId)] = {0, m_localId, COMPASS_STROKE_COLOR, {point, point}};
    m_lastKnotMs = TimeGetMs();
    m_inProgress = true;
}

void CompassCanvas::StrokeMove(CompassVec client, CompassVec centre, CompassVec up) {
    const auto it = m_strokes.find(Key(0, m_localId));
    if (!m_inProgress || it == m_strokes.end())
        return;
    std::vector<CompassStrokePoint>& points = it->second.points;
    const CompassVec w = CompassDiscToWorld(centre, up, CompassNormalise(m_rect, client));
    const uint32_t now = TimeGetMs();
    // Unsigned subtraction keeps the interval right when the millisecond counter wraps.
    if (now - m_lastKnotMs > COMPASS_KNOT_MS) {
        m_lastKnotMs = now;
        // The start is queued late, with the first knot that proves this is a stroke, so a plain
        // click still has nothing pending when StrokeEnd runs.
        if (m_pending.empty() && points.size() == 2)
            Queue(points.front());
        points.push_back({0, 0, w.x, w.y});
        Queue(points.back());
    } else if (!points.empty()) {
        // Between knots the last point slides along with the pointer and is not queued.
        points.back().x = w.x;
        points.back().y = w.y;
    }
}

void CompassCanvas::StrokeEnd(CompassVec client, CompassVec centre, CompassVec up) {
    const auto it = m_strokes.find(Key(0, m_localId));
    if (!m_inProgress || it == m_strokes.end())
        return;
    m_inProgress = false;
    std::vector<CompassStrokePoint>& points = it->second.points;
    const CompassVec w = CompassDiscToWorld(centre, up, CompassNormalise(m_rect, client));
    points.back().x = w.x;
    points.back().y = w.y;
    Queue(points.back());
    // A single pending knot is the one just queued, so StrokeMove left none waiting; with two
    // points at most, nothing was drawn.
    if (points.size() <= 2 && m_pending.size() == 1) {
        // A click without drawing: a ping here, a one-knot stroke for the others.
        Ping(w, COMPASS_PING_COLOR);
        // The id goes back to the pool while its knot still waits. Send can still use m_localId,
        // because StrokeStart refuses a new stroke until the queue is empty.
        ReleaseStroke(Key(0, m_localId));
    }
}

void CompassCanvas::Received(uint32_t player, uint32_t id, uint32_t count, const int32_t* pairs) {
    if (!count || !pairs)
        return;
    count = std::min(count, COMPASS_MAX_KNOTS);
    const uint64_t key = Key(player, id);
    auto it = m_strokes.find(key);
    if (it == m_strokes.end()) {
        // A lone knot is a ping only when its stroke is unknown; for a known stroke it is one more
        // point.
        if (count == 1) {
            Ping({float(pairs[0]) * COMPASS_CELL, float(pairs[1]) * COMPASS_CELL},
                 COMPASS_PING_COLOR);
            return;
        }
        it = m_strokes.emplace(key, CompassStroke{player, id, COMPASS_STROKE_COLOR, {}}).first;
    }
    const uint32_t now = TimeGetMs();
    // The knots arrive together but get times one knot interval apart, so that BuildStrokes
    // reveals them one after another, at the pace they were drawn.
    for (uint32_t i = 0; i < count; ++i)
        it->second.points.push_back({now + COMPASS_KNOT_MS * (i + 1), 0,
                                     float(pairs[2 * i]) * COMPASS_CELL,
                                     float(pairs[2 * i + 1]) * COMPASS_CELL});
}

// The path has one fixed key, so a new one replaces the last. A null array leaves an empty stroke,
// which the next BuildStrokes removes.
void CompassCanvas::Path(uint32_t count, const float* points) {
    const uint64_t key = Key(COMPASS_PATH_ID, COMPASS_PATH_ID);
    m_strokes.erase(key);
    CompassStroke& stroke = m_strokes[key];
    stroke = {COMPASS_PATH_ID, COMPASS_PATH_ID, COMPASS_PATH_COLOR, {}};
    const uint32_t now = TimeGetMs();
    // The time is the present for each point, so the whole path shows at once; points with a
    // coordinate that isn't finite are left out.
    for (uint32_t i = 0; points && i < count; ++i)
        if (std::isfinite(points[2 * i]) && std::isfinite(points[2 * i + 1]))
            stroke.points.push_back({now, 0, points[2 * i], points[2 * i + 1]});
}

void CompassCanvas::Ping(CompassVec world, uint32_t color) {
    // At the limit a new ping is dropped and the running ones stay. PingAgent relies on the list
    // being unchanged after a refusal.
    if (m_pings.size() >= COMPASS_PINGS || !std::isfinite(world.x) || !std::isfinite(world.y))
        return;
    PingRec ping = {};
    ping.color = color;
    ping.world = world;
    ping.dot = CompassQuadModel(CompassMaterialFromFile(DOT_FILE, 4, 410, 0), 1);
    const float size = std::min(m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0);
    // The middle is relative to the rectangle's corner; TranslatedY adds y0 to the finished ring.
    const float middle[3] = {(m_rect.x1 - m_rect.x0) / 2, (m_rect.y1 - m_rect.y0) / 2, 0};
    if (HandleRec* material = CompassMaterialFromFile(CANVAS_RING_FILE, 4, 2458, 0)) {
        ping.ring = GrBuildDiscModel(middle, COMPASS_DISC_RADIUS * size, 16, 1, material);
        HandleClose(material);
        if (ping.ring)
            GrModelSetLayer(ping.ring, COMPASS_MODEL_LAYER);
        TranslatedY(ping.ring, m_rect.y0);
    }
    // A hidden compass still records the ping but makes no sound.
    if (FrameIsVisible(m_frameId)) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(PING_SOUND, path);
        ping.sound = SndPlay(path, 0);
    }
    // From here the record in the list holds the handles, and EndPing has to close them before it
    // is erased.
    m_pings.push_back(ping);
    FrameInvalidate(m_frameId);
}

void CompassCanvas::PingAgent(uint32_t agent) {
    if (!agent || m_pings.size() >= COMPASS_PINGS)
        return;
    float position[3] = {};
    AvGetPosition(agent, position);
    const size_t before = m_pings.size();
    Ping({position[0], position[1]}, COMPASS_PING_COLOR);
    // Ping refuses a position that isn't finite. Without this check the agent would be attached to
    // an older ping, or to the back of an empty list.
    if (m_pings.size() == before)
        return;
    m_pings.back().agent = agent;
    m_pings.back().follows = true;
}

void CompassCanvas::EndPing(PingRec& ping) {
    HandleCloseIfOpen(ping.dot);
    HandleCloseIfOpen(ping.ring);
    HandleCloseIfOpen(ping.sound);
    // Nulled so that a second call on the same record has nothing to close.
    ping.dot = ping.ring = ping.sound = nullptr;
}

void CompassCanvas::UpdatePings(float seconds, CompassVec centre, CompassVec up) {
    bool ended = false;
    for (size_t i = 0; i < m_pings.size();) {
        PingRec& ping = m_pings[i];
        ping.age += seconds;
        // A following ping also ends as soon as its agent is no longer valid, before its position
        // is asked for.
        if (ping.age > COMPASS_PING_SECONDS || (ping.follows && !AvValidate(ping.agent))) {
            EndPing(ping);
            m_pings.erase(m_pings.begin() + ptrdiff_t(i));
            ended = true;
            // The erase moved the next ping into this index, and the reference no longer means
            // this one, so the loop goes on without advancing.
            continue;
        }
        ++i;
        if (ping.follows) {
            float position[3] = {};
            AvGetPosition(ping.agent, position);
            // If the agent's position isn't finite, the ping stays at the last good place.
            if (std::isfinite(position[0]) && std::isfinite(position[1]))
                ping.world = {position[0], position[1]};
        }
        ping.look = CompassPingLookAt(ping.age, ping.color, ping.follows);
        // The ring gets the offset in compass ranges without a clamp, so its middle may leave the
        // disc; the dot's place is held within the draw radius.
        const CompassVec turned = CompassTurn(up, {(ping.world.x - centre.x) / COMPASS_RANGE,
                                                   (ping.world.y - centre.y) / COMPASS_RANGE});
        ping.dotAt = CompassDrawnPlace(m_rect, centre, up, ping.world);
        if (ping.ring) {
            GrModelSetColor(ping.ring, ping.look.ringColor);
            const GrMatrix ring = CompassPingRingMatrix(turned, ping.look.ringScale);
            GrModelSetTexTransforms(ping.ring, 0, 1, &ring);
        }
        if (ping.dot) {
            GrModelSetColor(ping.dot, ping.look.dotColor);
            const GrMatrix dot = CompassPingDotMatrix(ping.dotAt, m_rect.y0);
            GrModelSetTransforms(ping.dot, 0, 1, &dot);
        }
    }
    // A repaint is needed for the frame to stop showing the models of ended pings.
    if (ended)
        FrameInvalidate(m_frameId);
}

void CompassCanvas::ShowFlag(uint32_t flag, CompassVec world, bool onMarker) {
    if (flag >= AI_COMMAND_FLAGS)
        return;
    FlagSlot& slot = m_flags[flag];
    // The icon is chosen when the flag first appears; later calls just move it. A change of
    // onMarker has no effect until RemoveFlag empties the slot.
    if (!slot.shown) {
        slot.onMarker = onMarker;
        // Flags 4 to 7 share image 1, and the marker forms lie four further on: flag 5 on a marker
        // uses image 5.
        slot.icon = IconModel(m_iconList, (flag < 4 ? flag : 1) + (onMarker ? 4 : 0));
        slot.shown = true;
    }
    slot.world = world;
}

void CompassCanvas::RemoveFlag(uint32_t flag) {
    if (flag >= AI_COMMAND_FLAGS)
        return;
    HandleCloseIfOpen(m_flags[flag].icon);
    // A fresh slot is not shown, so the next ShowFlag builds a new icon.
    m_flags[flag] = FlagSlot();
}

void CompassCanvas::UpdateFlags(CompassVec centre, CompassVec up) {
    // An icon is 32 units of a 256-wide disc: 25 for a rectangle of side 200.
    const float scale = std::min(m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0) / 256 * 32;
    for (FlagSlot& slot : m_flags) {
        if (!slot.shown)
            continue;
        const CompassVec n =
            CompassClampToRadius(CompassWorldToDisc(centre, up, slot.world), COMPASS_DISC_RADIUS);
        slot.at = CompassNormalToClient(m_rect, n);
        if (!slot.icon)
            continue;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        const float at[3] = {slot.at.x, slot.at.y, 0};
        // The move is issued before the scale, so the scale applies to the unit quad and not to
        // the distance moved.
        GrTransformTranslate(GR_TRANSFORM_WORLD, at);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
        GrModelSetTransform(slot.icon, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

void CompassCanvas::Send(uint32_t elapsedMs) {
    if (m_countdown > elapsedMs) {
        m_countdown -= elapsedMs;
        return;
    }
    // The min keeps the unsigned subtraction from wrapping below zero.
    m_countdown = COMPASS_SEND_MS - std::min(m_countdown, COMPASS_SEND_MS);
    // The throttle keeps a send within one message; a stall that queued more sends several.
    for (size_t at = 0; at < m_pending.size(); at += COMPASS_MAX_KNOTS) {
        const uint32_t count = uint32_t(std::min<size_t>(COMPASS_MAX_KNOTS, m_pending.size() - at));
        int32_t knots[COMPASS_MAX_KNOTS][2];
        for (uint32_t i = 0; i < count; ++i) {
            knots[i][0] = m_pending[at + i].first;
            knots[i][1] = m_pending[at + i].second;
        }
        // Each batch carries the same stroke id, so the receiver can append it to the same stroke.
        CharCliSendMinimapDraw(m_localId, count, knots);
    }
    // Emptying the queue is also what lets StrokeStart accept the next stroke.
    m_pending.clear();
}

// Ages the points, collects those to draw, then updates the ribbon at the least cost: a full build
// when the shape changed, new colours alone when it did not.
void CompassCanvas::BuildStrokes(float seconds, CompassVec centre, CompassVec up) {
    const uint32_t now = TimeGetMs();
    m_points.clear();
    m_intensities.clear();
    m_ribbon.clear();
    for (auto it = m_strokes.begin(); it != m_strokes.end();) {
        CompassStroke& stroke = it->second;
        const size_t before = m_points.size();
        for (size_t i = 0; i < stroke.points.size();) {
            CompassStrokePoint& point = stroke.points[i];
            point.age += seconds;
            if (point.age > COMPASS_STROKE_SECONDS) {
                stroke.points.erase(stroke.points.begin() + ptrdiff_t(i));
                continue;
            }
            ++i;
            m_points.push_back(CompassDrawnPlace(m_rect, centre, up, {point.x, point.y}));
            // The signed difference gives the right answer across a wrap of the counter. Local
            // points carry no time and are not held back.
            const bool waiting = stroke.player != 0 && int32_t(point.time - now) > 0;
            const float fade = point.age / COMPASS_STROKE_SECONDS;
            // A waiting knot brightens over its last interval, reaching 0.5 halfway, and is held
            // at 0 by the max below when further off. A shown one fades with the square of its
            // age: at half its life it is still at 0.75.
            const float intensity =
                waiting ? 1 - float(point.time - now) / COMPASS_KNOT_MS : 1 - fade * fade;
            m_intensities.push_back(std::max(intensity, 0.0f));
        }
        const size_t added = m_points.size() - before;
        // A single point makes no ribbon. It is taken out again so that the points stay in step
        // with the counts in m_ribbon.
        if (added == 1) {
            m_points.pop_back();
            m_intensities.pop_back();
        } else if (added >= 2) {
            m_ribbon.push_back({stroke.color, uint32_t(added)});
        }
        // The stroke being drawn stays even when all its points have expired, so that StrokeMove
        // still finds it. Other empty strokes go, and a local one gives its id back.
        if (stroke.points.empty() &&
            !(stroke.player == 0 && stroke.id == m_localId && m_inProgress)) {
            if (stroke.player == 0)
                m_freeIds.push_back(stroke.id);
            it = m_strokes.erase(it);
        } else {
            ++it;
        }
    }
    const float width = m_rect.x1 - m_rect.x0, height = m_rect.y1 - m_rect.y0;
    const bool kept = SameShape(m_points, m_ribbon, width, height);
    if (!kept) {
        CompassBuildRibbon(m_points, m_intensities, m_ribbon, width, height, &m_vertices,
                           &m_indices);
        m_shapePoints = m_points;
        m_shapeStrokes = m_ribbon;
        m_shapeWidth = width;
        m_shapeHeight = height;
    }
    if (!m_dynaset) {
        // Without a vertex set the ribbon in memory is still kept up to date.
        if (kept)
            CompassRecolorRibbon(m_intensities, m_ribbon, &m_vertices);
        return;
    }
    // A locked set keeps its bytes: over a kept shape only the colours are written again, in
    // the same pass as the ribbon's own.
    const uint32_t count = uint32_t(m_vertices.size());
    const bool setKept = kept && m_setHoldsShape;
    // Cleared before the locks and set again after a successful write, so a failed lock forces a
    // full copy at the next update.
    m_setHoldsShape = false;
    auto* out = static_cast<CompassVertex*>(GrDynasetLockVertices(m_dynaset, count));
    if (kept)
        CompassRecolorRibbon(m_intensities, m_ribbon, &m_vertices, setKept ? out : nullptr);
    if (out) {
        if (!setKept)
            std::copy(m_vertices.begin(), m_vertices.end(), out);
        m_setHoldsShape = true;
    }
    const float zero[3] = {0, 0, 0}, high[3] = {256, 256, 256};
    GrDynasetUnlockVertices(m_dynaset, zero, m_points.empty() ? zero : high);
    uint16_t* indices = GrDynasetLockIndices(m_dynaset, uint32_t(m_indices.size()));
    if (indices && !setKept)
        std::copy(m_indices.begin(), m_indices.end(), indices);
    // The set counts as whole only if the indices were written too; an empty ribbon has none to
    // write.
    m_setHoldsShape = m_setHoldsShape && (indices || m_indices.empty());
    GrDynasetUnlockIndices(m_dynaset);
}

bool CompassCanvas::SameShape(const std::vector<CompassVec>& points,
                              const std::vector<CompassRibbonStroke>& strokes, float width,
                              float height) const {
    // To the bit: the ribbon's arithmetic on equal bits gives equal bits.
    const auto same = [](const auto& a, const auto& b) {
        // Empty vectors are settled by size, as their data pointers may be null. A stroke's base
        // colour is part of the comparison, so changing it causes a rebuild; fading does not.
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
    };
    return std::bit_cast<uint32_t>(width) == std::bit_cast<uint32_t>(m_shapeWidth) &&
           std::bit_cast<uint32_t>(height) == std::bit_cast<uint32_t>(m_shapeHeight) &&
           same(points, m_shapePoints) && same(strokes, m_shapeStrokes);
}

void CompassCanvas::Update(CompassVec centre, CompassVec up) {
    const uint32_t now = TimeGetMs();
    // One elapsed time serves pings, sending and strokes, so they all advance by the same step;
    // the unsigned difference holds across a wrap.
    const uint32_t elapsed = now - m_lastUpdateMs;
    const float seconds = float(elapsed) / 1000;
    UpdatePings(seconds, centre, up);
    UpdateFlags(centre, up);
    Send(elapsed);
    m_lastUpdateMs = now;
    BuildStrokes(seconds, centre, up);
}
