/*
 * Turns a cycling request or a cursor position into an agent view. The cycling functions share one
 * static Cycle: each takes the focus agent's place and facing as reference, scores views against
 * it with SelectCycleTest and links the chosen view into the visited list. ManagerPickAgent works
 * apart from that: it casts a ray from the screen point, refreshes the hover marks, looks for a
 * body on the ray and falls back on the drawn models. The AvSelect functions pass a cycle's result
 * on as the manual target, with 0 for none.
 */
#include "hv/agentview/avpick.h"

#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float PICK_TWO_PI = 6.2831853f;
constexpr uint32_t PICK_CHUNK = 64; // views a pick's first pass gathers before their tests

// Between calls current is either null or a view linked in visited; the steps rely on this when
// they ask the list for its neighbours.
struct Cycle {
    CAgentView* current = nullptr;
    uint32_t filter = 0;
    float reference[2] = {};
    float facing = 0;
    TList<CAgentView> visited{LINK_OFFSET(CAgentView, m_selectLink)};
};

Cycle& TheCycle() {
    static Cycle s_cycle;
    return s_cycle;
}

float Angle(float y, float x) {
    const float a = std::atan2(y, x);
    return a < 0 ? a + PICK_TWO_PI : a;
}

void Restart(uint32_t mask) {
    Cycle& c = TheCycle();
    c.current = nullptr;
    c.filter = mask;
    c.visited.UnlinkAll();
}

// The reference from the focus agent's view; false (nothing changed) without one.
bool TakeReference() {
    CAgentView* focus = ManagerFindAgent(ManagerGetFocusAgent());
    if (!focus)
        return false;
    Cycle& c = TheCycle();
    c.reference[0] = focus->m_position[0];
    c.reference[1] = focus->m_position[1];
    c.facing = Angle(focus->m_facing[1], focus->m_facing[0]);
    return true;
}

// The reference is taken again on each step, so the scores follow a focus agent that has moved or
// turned since.
bool Begin(uint32_t mask) {
    if (mask != TheCycle().filter)
        Restart(mask);
    return TakeReference();
}

// The array is indexed by agent id and has null gaps. Views arrive in ascending id order, which is
// what decides ties in the callers.
template <class F> void EachListedView(F f) {
    uint32_t count;
    CAgentView* const* views = ManagerGetAgentArray(&count);
    for (uint32_t id = 0; id < count; ++id)
        if (views[id])
            f(views[id]);
}

// Walks the visited list from start in one direction; failures are unlinked on the way.
CAgentView* WalkFrom(CAgentView* start, bool forward) {
    TList<CAgentView>& list = TheCycle().visited;
    CAgentView* view = start;
    while (view) {
        // Read before the test, since unlinking the view would lose its place in the list.
        CAgentView* following = forward ? list.Next(view) : list.Prev(view);
        float score;
        if (SelectCycleTest(view, &score))
            return view;
        list.Unlink(view);
        view = following;
    }
    return nullptr;
}

// The unvisited candidate with the lowest (or highest) score; a later view wins a tie.
CAgentView* BestUnvisited(bool lowest) {
    CAgentView* best = nullptr;
    float bestScore = 0;
    EachListedView([&](CAgentView* view) {
        float score;
        if (view->m_selectLink.IsLinked() || !SelectCycleTest(view, &score))
            return;
        if (!best || (lowest ? score <= bestScore : score >= bestScore)) {
            best = view;
            bestScore = score;
        }
    });
    return best;
}

// Tries three sources in turn: the neighbour in visited order, the best view not yet visited, and
// the far end of the list. With scores 100 and 300, First links the 100, Next appends the 300, and
// another Next finds neither neighbour nor newcomer and wraps to the 100.
CAgentView* Step(uint32_t mask, bool forward) {
    if (!Begin(mask))
        return nullptr;
    Cycle& c = TheCycle();
    TList<CAgentView>& list = c.visited;
    if (c.current) {
        CAgentView* from = forward ? list.Next(c.current) : list.Prev(c.current);
        if (CAgentView* found = WalkFrom(from, forward))
            return c.current = found;
    }
    // New views join at the end the step is heading for, so a step the other way retraces the
    // order in which they were reached.
    if (CAgentView* found = BestUnvisited(forward)) {
        if (forward)
            list.LinkTail(found);
        else
            list.LinkHead(found);
        return c.current = found;
    }
    if (c.current && !list.IsEmpty()) {
        if (CAgentView* found = WalkFrom(forward ? list.Head() : list.Tail(), forward)) {
            // The wrapped view moves to the other end and has no neighbour ahead, so the following
            // step wraps again. From the list 4, 2 with current 2, Next picks 4 and leaves 2, 4.
            list.Unlink(found);
            if (forward)
                list.LinkTail(found);
            else
                list.LinkHead(found);
            return c.current = found;
        }
    }
    return c.current = nullptr;
}

// Screen position of a world point: false behind the camera.
bool ToScreen(const float position[3], float* x, float* y) {
    float p[1][3] = {{position[0], position[1], position[2]}};
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, p);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, 0, 1, p);
    // Tested before the divisions below, which need a positive depth.
    if (p[0][2] <= 0)
        return false;
    *x = p[0][0] / p[0][2];
    *y = p[0][1] / p[0][2];
    return true;
}

// Whether a view was in a cell seen by the last draw, the stamp read once per pass.
class Seen {
public:
    Seen() : m_culling(ManagerGetSeenStamp(&m_stamp)) {}
    bool operator()(const CAgentView* view) const {
        const int32_t* words = view->m_partitionTag.userWords;
        return !m_culling || words[0] == m_stamp || words[1] == m_stamp;
    }

private:
    // Must stay declared before m_culling: members are initialized in this order, and the call
    // that initializes m_culling also writes the stamp. The other way round, the 0 would overwrite
    // it.
    int32_t m_stamp = 0;
    bool m_culling;
};

uint32_t Choose(CAgentView* view) {
    const uint32_t agent = view ? view->m_agentId : 0;
    SelectSetManual(agent);
    return agent;
}

} // namespace

bool SelectCycleTest(CAgentView* view, float* score) {
    if (!view)
        return false;
    float weight = 0;
    if (!view->MatchesFilter(TheCycle().filter, &weight))
        return false;
    const Cycle& c = TheCycle();
    const float dx = view->m_position[0] - c.reference[0];
    const float dy = view->m_position[1] - c.reference[1];
    // The difference is folded to the shorter way round, 0 to pi. Facing 0.1 and direction 6.2
    // give -6.1, then 0.18, not almost a full turn.
    float difference = c.facing - Angle(dy, dx);
    if (difference < 0)
        difference += PICK_TWO_PI;
    if (difference > PI)
        difference = PICK_TWO_PI - difference;
    // Height is left out: only the horizontal distance counts. A weight of 1 costs as much as 750
    // units, so straight ahead such a view drops out beyond 3750.
    const float squared = dx * dx + dy * dy;
    const float distance = squared > 0 ? MathFastSqrt(squared) : 0.0f;
    *score = difference * CYCLE_ANGLE_SCALE + distance + weight * CYCLE_WEIGHT_SCALE;
    return *score <= CYCLE_SCORE_LIMIT;
}

// The strict comparison leaves a tie with the lower id, unlike BestUnvisited, and refuses a score
// of exactly the limit. The cycle is cleared even when no focus view exists.
CAgentView* SelectCycleFirst(uint32_t mask) {
    Restart(mask);
    if (!TakeReference())
        return nullptr;
    CAgentView* best = nullptr;
    float bestScore = CYCLE_SCORE_LIMIT;
    EachListedView([&](CAgentView* view) {
        float score;
        if (SelectCycleTest(view, &score) && score < bestScore) {
            best = view;
            bestScore = score;
        }
    });
    if (best)
        TheCycle().visited.LinkTail(best);
    return TheCycle().current = best;
}

CAgentView* SelectCycleNext(uint32_t mask) {
    return Step(mask, true);
}

CAgentView* SelectCyclePrev(uint32_t mask) {
    return Step(mask, false);
}

CAgentView* SelectCycleScreen(uint32_t mask, bool toRight) {
    if (!Begin(mask))
        return nullptr;
    Cycle& c = TheCycle();
    float currentX = 0, unused;
    // With no current view, or one behind the camera, the search starts from the middle of the
    // screen.
    if (c.current && !ToScreen(c.current->m_position, &currentX, &unused))
        currentX = 0;
    const float dir = toRight ? 1.0f : -1.0f;
    // Both bests start at the screen edge the step heads for. Going right from 0.2 with views at
    // -0.5, 0.6 and 0.7, side ends at 0.6 and wrap at -0.5; wrap is used only when side stays
    // null.
    float bestSide = dir, bestWrap = dir;
    CAgentView *side = nullptr, *wrap = nullptr;
    EachListedView([&](CAgentView* view) {
        float score, x, y;
        if (view == c.current || !SelectCycleTest(view, &score))
            return;
        if (!ToScreen(view->m_position, &x, &y) || x < -1 || x > 1 || y < -1 || y > 1)
            return;
        if (dir * (x - currentX) > 0 && dir * (x - bestSide) < 0) {
            bestSide = x;
            side = view;
        } else if (dir * (x - bestWrap) < 0) {
            bestWrap = x;
            wrap = view;
        }
    });
    CAgentView* chosen = side ? side : wrap;
    if (!chosen)
        return c.current;
    // Moved to the tail, the choice counts as the latest reached, and a following SelectCycleNext
    // goes on to views not yet visited.
    if (chosen->m_selectLink.IsLinked())
        c.visited.Unlink(chosen);
    c.visited.LinkTail(chosen);
    return c.current = chosen;
}

void SelectCycleReset() {
    Restart(0);
}

void SelectCycleRemove(CAgentView* view) {
    ASSERTMSG(view->m_selectLink.IsLinked(), "agent->m_selectLink.IsLinked()");
    Cycle& c = TheCycle();
    if (view == c.current) {
        // The view must still be linked here, because its neighbours are the candidates to replace
        // it: first those after it, then those before. It is unlinked last.
        CAgentView* found = WalkFrom(c.visited.Next(view), true);
        if (!found)
            found = WalkFrom(c.visited.Prev(view), false);
        c.current = found;
    }
    c.visited.Unlink(view);
}

CAgentView* SelectCycleGetCurrent() {
    return TheCycle().current;
}

CAgentView* ManagerPickAgent(uint32_t mask, const float screenPoint[2]) {
    float nearPoint[3], farPoint[3];
    GrTransformScreenToWorld(nearPoint, screenPoint[0], screenPoint[1], 0);
    GrTransformScreenToWorld(farPoint, screenPoint[0], screenPoint[1], 1);
    float direction[3] = {farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1],
                          farPoint[2] - nearPoint[2]};
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                   direction[2] * direction[2]);
    // Written this way round so that a NaN length is refused as well as zero.
    if (!(length > 0))
        return nullptr;
    for (float& d : direction)
        d /= length;
    const float* origin = nearPoint;
    // This distance bounds the tests that follow; it goes to the terrain test by pointer, so that
    // ground in front can shorten it.
    float maxDistance = PICK_MAX_DISTANCE;
    MapIntersectTerrain(origin, direction, &maxDistance);
    float minDistance = PICK_MIN_DISTANCE;
    if (CAgentView* focus = ManagerFindAgent(ManagerGetFocusAgent())) {
        const float dx = focus->m_position[0] - origin[0], dy = focus->m_position[1] - origin[1],
                    dz = focus->m_position[2] - origin[2];
        // Keeps bodies between the camera and the focus from being picked: with the focus 600
        // units away, a hit must lie beyond 540.
        minDistance = PICK_FOCUS_FRACTION * std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const bool shown = ManagerIsInterfaceShown();
    const Seen seen;
    PickRayPass pass(origin, direction);

    TArray<CAgentView*>& hover = ManagerGetHoverArray();
    // Marked views are checked first, with the wider spread, and lose the flag if they fail.
    // Entering takes the tighter spread, so a mark does not flicker at the edge.
    for (CAgentView* view : hover) {
        float weight;
        bool keep = seen(view) && view->MatchesFilter(mask, &weight) && shown;
        if (keep) {
            pass.At(view);
            keep = !pass.WideOfCone(view->BodyRadius(), AV_CONE_SPREAD_KEEP) &&
                   view->ConeTest(origin, direction, maxDistance, AV_CONE_SPREAD_KEEP);
        }
        if (!keep)
            view->SetFlag(AV_FLAG_POINTER_NEAR, false);
    }
    // Only the array is emptied. The flags survive and tell the pass below which views to add
    // back.
    hover.SetCount(0);

    const TArray<HandleRec*>& drawn = ManagerGetDrawArray();
    CAgentView *precise = nullptr, *byModel = nullptr;
    float bestPrecise = maxDistance, bestModel = maxDistance;
    uint32_t count;
    CAgentView* const* views = ManagerGetAgentArray(&count);
    // What a view may gain from the ray. A character's precise test is a cylinder of its body
    // radius.
    struct Gain {
        bool hovered, mayEnter, mayHit;
        bool Any() const { return hovered || mayEnter || mayHit; }
    };
    auto gain = [&](const CAgentView* view) {
        pass.At(view);
        Gain g;
        g.hovered = shown && (view->m_flags & AV_FLAG_POINTER_NEAR);
        g.mayEnter =
            shown && !g.hovered && !pass.WideOfCone(view->BodyRadius(), AV_CONE_SPREAD_ENTER);
        // The circle shortcut matches only a character's cylinder test, so views of other kinds go
        // to their own RayTest.
        g.mayHit = view->m_kind != AV_KIND_CHAR || !pass.WideOfCircle(view->BodyRadius());
        return g;
    };
    uint32_t nearIds[PICK_CHUNK];
    // Only the inner loop advances id; each round gathers up to PICK_CHUNK views and tests them
    // before gathering more.
    for (uint32_t id = 0; id < count;) {
        // A pass without calls finds the next views with something to gain (the ray's values
        // stay in registers); only those go through the tests, in id order.
        uint32_t found = 0;
        for (; id < count && found < PICK_CHUNK; ++id) {
            const CAgentView* view = views[id];
            if (!view || !seen(view))
                continue;
            // Written before it is known whether the view counts: found advances only on a gain,
            // so the next id overwrites a rejected one.
            nearIds[found] = id;
            found += gain(view).Any();
        }
        for (uint32_t i = 0; i < found; ++i) {
            CAgentView* view = views[nearIds[i]];
            const Gain g = gain(view);
            float weight = 0;
            // The filter answers without side effects: a view with nothing to gain skips it.
            if (!g.Any() || !view->MatchesFilter(mask, &weight))
                continue;
            if (g.hovered) {
                hover.Add(view);
            } else if (g.mayEnter &&
                       view->ConeTest(origin, direction, maxDistance, AV_CONE_SPREAD_ENTER)) {
                hover.Add(view);
                view->SetFlag(AV_FLAG_POINTER_NEAR, true);
            }
            if (!g.mayHit)
                continue;
            float d = bestPrecise;
            if (view->RayTest(origin, direction, &d)) {
                // The penalty is capped at maxDistance so that it cannot discard a hit. With a
                // limit of 1000, a hit at 900 with weight 1 becomes 1000, not 1100, and still wins
                // if nothing is nearer.
                d = std::fmin(weight * PICK_WEIGHT_DISTANCE + d, maxDistance);
                if (minDistance < d && d <= bestPrecise) {
                    precise = view;
                    bestPrecise = d;
                }
            }
        }
    }
    if (precise)
        return precise;
    // No precise winner: the views' own drawn models decide. A precise winner would have
    // beaten any model winner, so these tests wait until none is found.
    for (uint32_t id = 0; id < count; ++id) {
        CAgentView* view = views[id];
        float weight = 0;
        if (!view || !seen(view) || !view->MatchesFilter(mask, &weight))
            continue;
        if (!(view->m_flags & AV_FLAG_ANIMATED) || !view->m_opacity)
            continue;
        float hit = bestModel;
        bool any = false;
        const uint32_t end = uint32_t(view->m_drawFirst) + view->m_drawCount;
        // A hit does not end the loop: hit is shared by all of the view's models. The second bound
        // keeps the index inside the draw array whatever range the view holds.
        for (uint32_t i = view->m_drawFirst; i < end && i < drawn.Count(); ++i)
            any |= GrModelTestRay(drawn[i], origin, direction, PICK_MODEL_PRECISION, &hit, 0) != 0;
        if (any) {
            const float d = std::fmin(weight * PICK_WEIGHT_DISTANCE + hit, maxDistance);
            // The focus fraction plays no part here; a model only has to be farther than this
            // small fixed distance.
            if (d > PICK_MODEL_MIN_DISTANCE && d <= bestModel) {
                byModel = view;
                bestModel = d;
            }
        }
    }
    return byModel;
}

uint32_t AvSelectNearest(uint32_t mask) {
    return Choose(SelectCycleFirst(mask));
}

uint32_t AvSelectNext(uint32_t mask) {
    return Choose(SelectCycleNext(mask));
}

uint32_t AvSelectPrev(uint32_t mask) {
    return Choose(SelectCyclePrev(mask));
}

uint32_t AvSelectRight(uint32_t mask) {
    return Choose(SelectCycleScreen(mask, true));
}

uint32_t AvSelectLeft(uint32_t mask) {
    return Choose(SelectCycleScreen(mask, false));
}

void AvSetFade(uint32_t agent, uint32_t fade) {
    // The camera may still follow an agent whose view the server has just removed.
    CAgentView* view = ManagerFindAgent(agent);
    if (!view)
        return AvLogOnce("AvSetFade", "without a view", agent);
    // Capped before the narrowing, where 256 would otherwise wrap to 0.
    view->SetTargetOpacity(uint8_t(fade > 255 ? 255 : fade));
}
