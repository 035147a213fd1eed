// The build's inputs: walls from the collision polylines and seeds from the start points.
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/path/pathbuild.h"

namespace {

// Exclusive on both sides: a coordinate of exactly this size is refused.
constexpr float START_LIMIT = 131071.0f;
// An int, so that the snap divides whole numbers and drops the remainder.
constexpr int SEED_GRID = 4;

} // namespace

// Takes the plane, flags and portal data from record; next only gives the other end. A portal wall
// and its portal record are added together, so their numbering agrees.
void PathAddSegment(const PathCollisionPoint& record, const PathCollisionPoint& next,
                    uint32_t firstPortalOfPlane, TArray<IPath::IBuild::Segment>* segments,
                    TArray<IPath::IBuild::PortalInput>* portals) {
    const bool nextUpper = next.y > record.y || (next.y == record.y && next.x >= record.x);
    const PathCollisionPoint& upper = nextUpper ? next : record;
    const PathCollisionPoint& lower = nextUpper ? record : next;
    IPath::IBuild::Segment segment;
    segment.upper = {double(upper.x), double(upper.y)};
    segment.lower = {double(lower.x), double(lower.y)};
    segment.vector = {segment.lower.x - segment.upper.x, segment.lower.y - segment.upper.y};
    // Must come before the portal branch, or a dropped wall would leave a portal record behind.
    if (segment.vector.x == 0 && segment.vector.y == 0) {
        LogMsgA(0, "Degenerate pathing segment at (%g, %g)", segment.upper.x, segment.upper.y);
        return;
    }
    segment.mapIndex = uint16_t(record.plane);
    if (record.flags & PATH_POINT_PORTAL) {
        // The new record's place counted from the plane's first: with three records held and the
        // first at 1, it is 2.
        segment.portalIndex = uint16_t(portals->Count() - firstPortalOfPlane);
        // The bits are relative to the wall's upper end, so they swap when record is the lower
        // one.
        const bool recordUpper = !nextUpper;
        uint8_t oneWay = 0;
        if (record.flags & PATH_POINT_ONE_WAY)
            oneWay |= recordUpper ? 1 : 2;
        if (record.flags & PATH_POINT_ONE_WAY_BACK)
            oneWay |= recordUpper ? 2 : 1;
        portals->Add({uint16_t(record.plane), record.otherMap, record.pairId, oneWay, {0, 0}});
    }
    segments->Add(segment);
}

bool PathStartPointSeed(float x, float y, IPath::IBuild::SeedPoint* seed) {
    // Start points come with the map's data: one out of range fails the expansion instead
    // of ending the program.
    if (!(x < START_LIMIT && x > -START_LIMIT && y < START_LIMIT && y > -START_LIMIT)) {
        // NaN ends here too, as its comparisons are false and the test is negated.
        LogMsgA(2, "Path start point out of range: (%g, %g)", double(x), double(y));
        return false;
    }
    // Rounds first, then truncates toward zero: 5.6 becomes 6 and then 4, -7.4 becomes -7 and then
    // -4.
    seed->x = double(MathRoundToInt(x) / SEED_GRID * SEED_GRID);
    seed->y = double(MathRoundToInt(y) / SEED_GRID * SEED_GRID);
    seed->mapIndex = 0;
    return true;
}

void PathShuffleSegments(TArray<IPath::IBuild::Segment>* segments) {
    const unsigned count = segments->Count();
    CRandom random(0);
    for (unsigned i = count; i-- > 0;) {
        // Drawn from the whole count, not just the places left; changing that would change the
        // order. With no walls the loop never divides by zero.
        const unsigned j = random.Next() % count;
        const IPath::IBuild::Segment held = (*segments)[i];
        (*segments)[i] = (*segments)[j];
        (*segments)[j] = held;
    }
}
