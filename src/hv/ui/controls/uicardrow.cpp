/*
 * Places cards along a sampled arc before a fixed eye and moves them with springs. Layout turns
 * the frame's shape into a field of view and the arc's points; PosOf maps a card's index and the
 * scroll to a position on that arc, and Place turns the position into axes and an origin. Corners
 * and Hit build on Place, which accepts only positions in [0, 1], so a card must be on the arc
 * before they are called for it. Step advances the motion and then tests the pointer against the
 * moved row.
 */
#include "hv/ui/controls/uicardrow.h"

#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float EYE_Z = -1.3032253f;
constexpr float FOV_WIDE = 1.308997f; // 75 degrees
// Half of 1 / -EYE_Z, so a view of width w at z = 0 needs fov = 2 atan(w x FOV_SLOPE). For w = 2
// that is 2 atan(0.767) = 75 degrees, where it meets FOV_WIDE.
constexpr float FOV_SLOPE = 0.3836635f;
constexpr float CARD_INSET = 0.875f;
constexpr float PICK_RADIUS = 0.01f;
constexpr float FADE_STAGGER = 0.5f;
constexpr float EDGE = 0.75f;
constexpr uint32_t KEY_DOWN = 28, KEY_LEFT = 29, KEY_RIGHT = 30, KEY_UP = 31;

UiCardVec3 CardRowAdd(UiCardVec3 a, UiCardVec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
UiCardVec3 Sub(UiCardVec3 a, UiCardVec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
UiCardVec3 Mul(UiCardVec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(UiCardVec3 a, UiCardVec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
UiCardVec3 Cross(UiCardVec3 a, UiCardVec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
UiCardVec3 Normalize(UiCardVec3 v) {
    float length = std::sqrt(Dot(v, v));
    return length > 0 ? Mul(v, 1 / length) : v;
}

float Tangent(float fov) {
    return std::tan(fov / 2);
}

} // namespace

UiCardRow::UiCardRow(const UiCardSelectParams& params) : m_params(params) {
    // visibleCards - 1 is the divisor in PosOf and the number of arc points, so it must not be
    // zero.
    ASSERTMSG(m_params.visibleCards >= 2, "m_params.visibleCards >= 2");
    float w = params.cardWidth * 0.5f * CARD_INSET;
    float h = params.cardHeight * 0.5f * CARD_INSET;
    m_cardRect = {-w, -h, w, h};
    Layout(1, 1);
}

// Chooses the view's width at z = 0 so that it is at least 2 and the height at least 1.2 card
// heights. With a card height of 0.7, b = 0.84: an aspect of 4 / 3 gives 2 / a = 1.5 and keeps the
// width 2, while an aspect of 3 gives 0.67, so the width grows to 2.52.
void UiCardRow::Layout(float width, float height) {
    m_width = width, m_height = height;
    float a = height > 0 ? width / height : 1;
    float b = m_params.cardHeight * 1.2f;
    if (2 / a > b) {
        m_widthFactor = 2;
        m_fov = FOV_WIDE;
    } else {
        m_widthFactor = a * b;
        m_fov = 2 * std::atan(a * b * FOV_SLOPE);
    }
    float e = (m_params.cardWidth + m_widthFactor) * 0.5f;
    float f = e * (m_params.farDepth - m_params.nearDepth);
    uint32_t n = m_params.visibleCards - 1;
    m_arc.resize(n);
    for (uint32_t k = 0; k < n; ++k) {
        // Two card places leave one arc point: it stands at the start rather than at 0 / 0.
        float theta = n > 1 ? float(k) / float(n - 1) * PI : 0;
        m_arc[k] = {-e * std::cos(theta), 0, f * std::sin(theta) + m_params.nearDepth};
    }
}

float UiCardRow::Pos(uint32_t index) const {
    return PosOf(float(index));
}

// Centres the row on 0.5 with cards 1 / v apart. With 7 places, 4 cards and no scroll, card 0
// stands at 0.5 - 1.5 / 6 = 0.25 and card 3 at 0.75.
float UiCardRow::PosOf(float index) const {
    float v = float(m_params.visibleCards - 1);
    float count = float(m_cards.size());
    return 0.5f - (count - 1) * 0.5f / v + m_scroll.current + index / v;
}

bool UiCardRow::OnArc(uint32_t index) const {
    float p = Pos(index);
    return p >= 0 && p <= 1;
}

// Catmull-Rom spline through the arc points, with the end points repeated as their own neighbours.
// With 6 points t = 0.5 gives b = 2.5, halfway from point 2 to point 3. At a whole b, i0 equals i1
// and u is 0, so the position is the point itself.
void UiCardRow::EvalArc(float t, UiCardVec3* position, UiCardVec3* tangent) const {
    ASSERTMSG(t >= 0.0f && t <= 1.0f, "t >= 0.0f && t <= 1.0f");
    uint32_t count = uint32_t(m_arc.size());
    float b = t * float(count - 1);
    uint32_t i0 = uint32_t(std::floor(b));
    uint32_t i1 = uint32_t(std::ceil(b));
    ASSERTMSG(i0 < count, "i0 < count");
    ASSERTMSG(i1 < count, "i1 < count");
    const UiCardVec3& p0 = m_arc[i0 ? i0 - 1 : 0];
    const UiCardVec3& p1 = m_arc[i0];
    const UiCardVec3& p2 = m_arc[i1];
    const UiCardVec3& p3 = m_arc[i1 + 1 < count ? i1 + 1 : count - 1];
    UiCardVec3 A = Mul(CardRowAdd(Sub(Mul(p1, 3), p0), Sub(p3, Mul(p2, 3))), 0.5f);
    UiCardVec3 B = Sub(CardRowAdd(p0, Mul(p2, 2)), CardRowAdd(Mul(p1, 2.5f), Mul(p3, 0.5f)));
    UiCardVec3 C = Mul(Sub(p2, p0), 0.5f);
    float u = b - float(i0);
    *position = CardRowAdd(Mul(CardRowAdd(Mul(CardRowAdd(Mul(A, u), B), u), C), u), p1);
    *tangent = CardRowAdd(Mul(CardRowAdd(Mul(A, 3 * u), Mul(B, 2)), u), C);
}

UiCardPlace UiCardRow::Place(uint32_t index) const {
    UiCardVec3 p, t;
    EvalArc(Pos(index), &p, &t);
    // At t = 0, or with a single arc point, the neighbours coincide and the tangent is zero; the x
    // axis stands in for it.
    t = Dot(t, t) < 1e-8f ? UiCardVec3{1, 0, 0} : Normalize(t);
    UiCardVec3 n = Normalize(Cross(t, {0, 1, 0}));
    UiCardVec3 bv = Cross(n, t);
    // The card swings up about its x axis from lying edge-on as it fades in.
    const UiCardState& card = m_cards[index];
    // Fade 0 gives -90 degrees, the card's y axis pointing along -n; fade 1 gives 0, the card
    // upright.
    float angle = card.fade.current * PI / 2 - PI / 2;
    float c = std::cos(angle), s = std::sin(angle);
    float scale = card.scale.current;
    UiCardPlace place;
    place.axes[0] = Mul(t, scale);
    place.axes[1] = Mul(CardRowAdd(Mul(bv, c), Mul(n, s)), scale);
    place.axes[2] = Mul(Sub(Mul(n, c), Mul(bv, s)), scale);
    place.origin = p;
    return place;
}

// Corners 0 and 3 are opposite, as are 1 and 2. For an upright card in the middle of the arc the
// small step along axes[2] goes towards the eye.
void UiCardRow::Corners(uint32_t index, UiCardVec3 out[4]) const {
    UiCardPlace place = Place(index);
    const FrameRectF& r = m_cardRect;
    const float xs[4] = {r.x1, r.x1, r.x2, r.x2};
    const float ys[4] = {r.y1, r.y2, r.y1, r.y2};
    for (int i = 0; i < 4; ++i)
        out[i] = CardRowAdd(CardRowAdd(CardRowAdd(place.origin, Mul(place.axes[0], xs[i])),
                                       Mul(place.axes[1], ys[i])),
                            Mul(place.axes[2], -0.005f));
}

void UiCardRow::Ray(float x, float y, UiCardVec3* origin, UiCardVec3* dir) const {
    float a = m_width > 0 && m_height > 0 ? m_width / m_height : 1;
    float slope = Tangent(m_fov);
    *origin = {0, 0, EYE_Z};
    *dir = Normalize({x * slope, y * slope / a, 1});
}

bool UiCardRow::Project(const UiCardVec3& world, float* x, float* y) const {
    float a = m_width > 0 && m_height > 0 ? m_width / m_height : 1;
    float depth = world.z - EYE_Z;
    if (depth <= 0)
        return false;
    float slope = Tangent(m_fov);
    *x = world.x / depth / slope;
    *y = world.y / depth / (slope / a);
    return true;
}

bool UiCardRow::Hit(uint32_t index, const UiCardVec3& origin, const UiCardVec3& dir) const {
    UiCardPlace place = Place(index);
    UiCardVec3 normal = Cross(place.axes[0], place.axes[1]);
    float facing = Dot(normal, dir);
    if (std::fabs(facing) < 1e-12f)
        return false;
    UiCardVec3 corners[4];
    Corners(index, corners);
    float distance = Dot(normal, Sub(corners[0], origin)) / facing;
    if (distance < 0)
        return false;
    UiCardVec3 local = Sub(CardRowAdd(origin, Mul(dir, distance)), place.origin);
    // The axes carry the card's scale, so dividing by their squared length gives card units: at
    // scale 1.1 a point 0.22 along the axis yields 0.22 x 1.1 / 1.21 = 0.2, and the card rectangle
    // needs no scaling.
    float sx = Dot(place.axes[0], place.axes[0]);
    float sy = Dot(place.axes[1], place.axes[1]);
    if (sx <= 0 || sy <= 0)
        return false;
    float u = Dot(local, place.axes[0]) / sx;
    float v = Dot(local, place.axes[1]) / sy;
    const FrameRectF& r = m_cardRect;
    return u >= r.x1 - PICK_RADIUS && u <= r.x2 + PICK_RADIUS && v >= r.y1 - PICK_RADIUS &&
           v <= r.y2 + PICK_RADIUS;
}

int32_t UiCardRow::Pick(float x, float y) const {
    UiCardVec3 origin, dir;
    Ray(x, y, &origin, &dir);
    for (uint32_t i = 0; i < m_cards.size(); ++i) {
        if (OnArc(i) && Hit(i, origin, dir))
            return int32_t(i);
    }
    return -1;
}

void UiCardRow::Clamp() {
    float v = float(m_params.visibleCards);
    float count = float(m_cards.size());
    // 12 cards in 7 places: (5.5 - 1.5) / 6 = 0.67, which brings card 0 to 0.25. Five cards would
    // get 0.08, so the count is tested as well to keep a short row still.
    float limit = ((count - 1) * 0.5f - (v * 0.5f - 2)) / (v - 1);
    if (limit < 0 || count <= v - 2)
        m_scroll.current = m_scroll.target = 0;
    else if (m_scroll.current > limit)
        m_scroll.current = m_scroll.target = limit;
    else if (m_scroll.current < -limit)
        m_scroll.current = m_scroll.target = -limit;
}

UiCardStepResult UiCardRow::Step(float seconds, float pointerX, float pointerY, bool underPointer) {
    UiCardStepResult result;
    // The first two steps after a restart leave the clock at zero, so their elapsed time does not
    // run the fade.
    if (m_fadePhase < 2)
        ++m_fadePhase;
    else
        m_fadeClock += seconds;
    uint32_t count = uint32_t(m_cards.size());
    for (uint32_t i = 0; i < count; ++i) {
        // A lone card has no one to wait for.
        float stagger = count > 1 ? FADE_STAGGER * float(i) / float(count - 1) : 0;
        if (m_fadeClock - stagger <= 0)
            continue;
        UiSpring1Step(&m_cards[i].fade, seconds);
        if (!(m_cards[i].flags & UI_CARD_FADED_IN)) {
            m_cards[i].flags |= UI_CARD_FADED_IN;
            result.appeared.push_back(i);
        }
    }
    UiSpring1Step(&m_scroll, seconds);
    // Edge scroll waits until a scroll towards a selection has settled. It moves current and
    // target together, so the spring stays settled and the next step can go on. With 7 places a
    // pointer at 1 gives d = 1 and 8 / 7 of the arc per second; at 0.875, a quarter of that.
    if (underPointer && std::fabs(m_scroll.current - m_scroll.target) < 0.001f) {
        float rate = 8 / float(m_params.visibleCards) * seconds;
        if (pointerX < -EDGE) {
            float d = (-EDGE - pointerX) * 4;
            m_scroll.current = m_scroll.target = m_scroll.current + rate * d * d;
        } else if (pointerX > EDGE) {
            float d = (pointerX - EDGE) * 4;
            m_scroll.current = m_scroll.target = m_scroll.current - rate * d * d;
        }
    }
    Clamp();
    int32_t hit = underPointer ? Pick(pointerX, pointerY) : -1;
    for (uint32_t i = 0; i < count; ++i) {
        UiCardState& card = m_cards[i];
        if (!OnArc(i)) {
            card.flags &= ~UI_CARD_VISIBLE;
            continue;
        }
        card.flags =
            card.fade.current > 0 ? card.flags | UI_CARD_VISIBLE : card.flags & ~UI_CARD_VISIBLE;
        // Reads the highlight left by the step before, as this step's change comes below;
        // selection outranks it.
        card.scale.target = (card.flags & UI_CARD_SELECTED)      ? 1.2f
                            : (card.flags & UI_CARD_HIGHLIGHTED) ? 1.1f
                                                                 : 1.0f;
        UiSpring1Step(&card.scale, seconds);
        float offset = card.borderOffset + 0.5f * seconds;
        card.borderOffset = offset - std::floor(offset);
        bool highlighted = int32_t(i) == hit || int32_t(i) == m_selected;
        if (highlighted != bool(card.flags & UI_CARD_HIGHLIGHTED)) {
            card.flags ^= UI_CARD_HIGHLIGHTED;
            result.highlighted.push_back(i);
        }
    }
    return result;
}

int32_t UiCardRow::KeyTarget(uint32_t key) const {
    int32_t count = int32_t(m_cards.size());
    if (!count)
        return -1;
    int32_t step;
    int32_t at;
    if (key == KEY_DOWN || key == KEY_LEFT) {
        step = -1;
        at = m_selected >= 0 ? m_selected : 0;
    } else if (key == KEY_RIGHT || key == KEY_UP) {
        step = 1;
        at = m_selected >= 0 ? m_selected : count - 1;
    } else {
        return -1;
    }
    for (int32_t tries = 0; tries < count; ++tries) {
        // Adding count keeps the remainder from going negative: back from 0 among 4 is (0 - 1 + 4)
        // % 4 = 3. The last try returns to a selected start, so a lone enabled card can be its own
        // target.
        at = (at + step + count) % count;
        if (m_cards[uint32_t(at)].flags & UI_CARD_ENABLED)
            return at;
    }
    return -1;
}

void UiCardRow::Select(uint32_t index, bool activate) {
    m_selected = int32_t(index);
    if (activate)
        return;
    for (UiCardState& card : m_cards)
        card.flags &= ~UI_CARD_SELECTED;
    m_cards[index].flags |= UI_CARD_SELECTED;
    ScrollIntoView();
}

void UiCardRow::ScrollIntoView() {
    if (m_selected < 0)
        return;
    int32_t first = -1;
    for (uint32_t i = 0; i < m_cards.size() && first < 0; ++i) {
        if (OnArc(i))
            first = int32_t(i);
    }
    // With 12 cards, 7 places and no scroll, card 3 is the first on the arc and card 8 stands at
    // 0.917. Its new place is that of index 3 + 7 - 3 = 7, at 0.75, so the target becomes -0.167.
    // PosOf includes the current scroll on both sides, which cancels in the difference.
    float p = Pos(uint32_t(m_selected));
    float v = float(m_params.visibleCards);
    if (p > 0.9f)
        m_scroll.target = m_scroll.current - (p - PosOf(float(first) + v - 3));
    else if (p < 0.1f)
        m_scroll.target = m_scroll.current - (p - PosOf(float(first + 1)));
}

void UiCardRow::RestartFade() {
    m_fadePhase = 0;
    m_fadeClock = 0;
    for (UiCardState& card : m_cards) {
        card.fade.current = 0;
        card.fade.target = 1;
        // Lets Step report the card as appearing once more.
        card.flags &= ~UI_CARD_FADED_IN;
    }
}
