// Prop collision outlines for the path data: each distinct model file's collision points are
// read once, thinned where nearly collinear, placed with each prop's position, heading and
// scale, and numbered so that regions and portals are unique in the map; the outlines authored
// in the map file are added as they stand. Model data and records are outside input: a value
// that cannot be rounded to a grid point fails the build, logged.
#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "engine/map/props/propsint.h"

#include <cmath>
#include <unordered_map>

namespace {

constexpr unsigned BUILD_CHUNK = 65536;
constexpr float THIN_DISTANCE = 2.0f;
constexpr float ROUND_LIMIT = float(0x1FFFFF); // what MathRoundToInt takes

// A model point as the collision data gives it.
struct ModelPoint {
    uint8_t region, flags, portal, portalRegion;
    float x, y, z;
};

// Word 0 packs four bytes, lowest first: region, flags, portal, portalRegion. For example
// 0x02030001 gives region 1, flags 0, portal 3 and portalRegion 2. Words 1 to 3 hold the bit
// patterns of x, y and z as floats.
ModelPoint Decode(const ModelCollisionRecord& record) {
    uint32_t head = record.words[0];
    ModelPoint point = {
        uint8_t(head), uint8_t(head >> 8), uint8_t(head >> 16), uint8_t(head >> 24), 0, 0, 0};
    float* xyz[3] = {&point.x, &point.y, &point.z};
    for (int i = 0; i < 3; ++i) {
        uint8_t bytes[4];
        StoreU32(bytes, record.words[i + 1]);
        *xyz[i] = LoadF32(bytes);
    }
    return point;
}

float WordAsFloat(uint32_t word) {
    uint8_t bytes[4];
    StoreU32(bytes, word);
    return LoadF32(bytes);
}

// A model's slice of m_points, kept as index and length because that vector may move its storage
// when later models are added. The default, all zero, also serves a model without collision data.
// The radius is still unscaled.
struct CacheEntry {
    uint32_t count = 0;
    uint32_t first = 0;
    float radius = 0;
};

// Run goes through the records once and Results then hands out what it gathered. For each prop
// Lookup finds the model's points, Thin fills m_tmpPointArray, and Emit turns that into map points
// and empties it again.
class PropCollisionBuilder {
public:
    PropCollisionBuilder(MsProgress* progress) : m_progress(progress) {
        m_regionProps.SetGrowChunk(BUILD_CHUNK);
        m_withRegion.SetGrowChunk(BUILD_CHUNK);
        m_withoutRegion.SetGrowChunk(BUILD_CHUNK);
    }

    bool Run(uint32_t count, uint32_t bytes, uint8_t* records, const PropsNames& names);
    void Results(TArray<PropCollisionPoint>* points, TArray<uint16_t>* regionProps,
                 TArray<float>* portalPoints) const;

private:
    bool Lookup(const char16_t* name, CacheEntry* entry);
    void Thin(const ModelPoint* points, uint32_t count);
    bool Emit(const float heading[2], float scale, const float position[3], uint32_t propIndex);

    MsProgress* m_progress;
    uint32_t m_regionBase = 0;
    uint32_t m_portalBase = 0;
    TArray<uint16_t> m_regionProps;
    TArray<PropCollisionPoint> m_withRegion;    // array B
    TArray<PropCollisionPoint> m_withoutRegion; // array A
    std::unordered_map<std::u16string, CacheEntry> m_cache;
    std::vector<ModelPoint> m_points; // shared by every cached model
    std::vector<ModelPoint> m_tmpPointArray;
    bool m_emitted = false; // the last emitted point below is valid
    PropCollisionPoint m_last = {};
};

bool PropCollisionBuilder::Lookup(const char16_t* name, CacheEntry* entry) {
    std::u16string key = PropsFoldName(name);
    auto found = m_cache.find(key);
    if (found != m_cache.end()) {
        *entry = found->second;
        return true;
    }
    const PropsModelOps& ops = PropsGetModelOps();
    uint32_t fileId = ExtractArchiveFileId(name);
    if (fileId && ops.fileIdMissing(fileId)) {
        // Without its model file the prop's outline is unknown: the expansion stops here.
        LogMsgA(2, "Prop FileExists: %08x", fileId);
        return false;
    }
    CacheEntry created;
    created.first = uint32_t(m_points.size());
    std::vector<ModelCollisionRecord> records, bounds;
    if (ops.readCollision(name, &records, &bounds)) {
        for (const ModelCollisionRecord& record : records)
            m_points.push_back(Decode(record));
        created.count = uint32_t(records.size());
        // The radius comes from the first bound whose word 0 is 0, else from the last bound, else
        // it is 0.
        const ModelCollisionRecord* chosen = bounds.empty() ? nullptr : &bounds.back();
        for (const ModelCollisionRecord& bound : bounds)
            if (bound.words[0] == 0) {
                chosen = &bound;
                break;
            }
        created.radius = chosen ? WordAsFloat(chosen->words[1]) : 0;
    }
    // A model whose collision data could not be read is cached too, with count 0 and radius 0, so
    // it is not tried again for the next prop.
    m_cache.emplace(std::move(key), created);
    *entry = created;
    return true;
}

// Drops points that lie within THIN_DISTANCE of the line between their neighbours.
void PropCollisionBuilder::Thin(const ModelPoint* points, uint32_t count) {
    // Greedy walk: p is kept, then each following point q is dropped while it lies near the line
    // from p to the point after q. Points (0, 0), (10, 1.9), (20, 0) give 38 / 20 = 1.9, so the
    // middle one goes; with 2.1 it stays. Distances are in model units, before the prop's scale.
    uint32_t i = 0;
    while (i < count) {
        const ModelPoint& p = points[i];
        m_tmpPointArray.push_back(p);
        uint32_t next = i + 1;
        if (!(p.flags & (PROP_POINT_KEEP | PROP_POINT_END))) {
            for (; next + 1 < count; ++next) {
                const ModelPoint& q = points[next];
                const ModelPoint& q2 = points[next + 1];
                if (q.flags & PROP_POINT_END || q.flags != p.flags || q.region != p.region ||
                    q.portal != p.portal)
                    break;
                float lx = q2.x - p.x, ly = q2.y - p.y;
                float lengthSq = lx * lx + ly * ly;
                // An outline that comes back to p gives no line to measure from; NaN and infinite
                // lengths end the run here too, which keeps q.
                if (!(lengthSq > 0) || !std::isfinite(lengthSq))
                    break;
                float distance =
                    std::fabs(lx * (q.y - p.y) - ly * (q.x - p.x)) * MathFastRecipSqrt(lengthSq);
                if (!(distance < THIN_DISTANCE))
                    break;
            }
        }
        i = next;
    }
}

bool Rounds(float value) {
    return std::fabs(value) <= ROUND_LIMIT; // false for NaN as well
}

bool PropCollisionBuilder::Emit(const float heading[2], float scale, const float position[3],
                                uint32_t propIndex) {
    const float hx = heading[0], hy = heading[1];
    uint32_t maxRegion = 0, maxPortal = 0;
    for (const ModelPoint& p : m_tmpPointArray) {
        // Turns the model so that its y axis points along the heading: with heading (0, 1) the
        // point (1, 0) stays as it is, with heading (1, 0) it becomes (0, -1).
        float fx = (hx * p.y + hy * p.x) * scale + position[0];
        float fy = scale * (hy * p.y - hx * p.x) + position[1];
        // Has to come before MathRoundToInt, which takes only this range. The working array is
        // emptied on this way out as well, since Thin appends without clearing.
        if (!Rounds(fx) || !Rounds(fy)) {
            m_tmpPointArray.clear();
            LogMsgA(2, "Props: collision point of prop %u lies off every map", propIndex);
            return false;
        }
        PropCollisionPoint out = {float(MathRoundToInt(fx)),
                                  float(MathRoundToInt(fy)),
                                  p.z * scale + position[2],
                                  0,
                                  p.flags,
                                  0,
                                  0};
        out.region = p.region ? p.region + m_regionBase : 0;
        // Rounding can put neighbours on one grid point. A repeat in the same region is left out
        // unless the last point closed its polyline, because the next one then starts a new
        // outline. z is compared unrounded.
        if (m_emitted && out.x == m_last.x && out.y == m_last.y && out.z == m_last.z &&
            out.region == m_last.region && !(m_last.flags & PROP_POINT_END))
            continue;
        if (p.portal) {
            out.portal = uint16_t(p.portal + m_portalBase);
            out.farRegion = uint16_t(p.portalRegion ? p.portalRegion + m_regionBase : 0);
            out.flags |= PROP_POINT_PORTAL_START;
        }
        (p.region ? m_withRegion : m_withoutRegion).Add(out);
        m_last = out;
        m_emitted = true;
        maxRegion = std::max<uint32_t>(maxRegion, p.region);
        maxPortal = std::max<uint32_t>(maxPortal, p.portal);
    }
    m_tmpPointArray.clear();
    // The bases move only after the whole prop, since all its points must be numbered from the
    // same base. They grow by the highest number used, not by how many there are.
    m_portalBase += maxPortal;
    if (maxRegion) {
        uint32_t old = m_regionProps.Count();
        // One slot per region number, with slot 0 for no region. Two props with two regions each
        // give sizes 3 and then 5, holding 0, 0, 0, 1, 1. The zero fill matters for slot 0, the
        // only new one that the second loop does not write.
        m_regionProps.SetCount(m_regionBase + maxRegion + 1);
        for (uint32_t i = old; i < m_regionProps.Count(); ++i)
            m_regionProps[i] = 0;
        for (uint32_t r = m_regionBase + 1; r <= m_regionBase + maxRegion; ++r)
            m_regionProps[r] = uint16_t(propIndex);
        m_regionBase += maxRegion;
    }
    return true;
}

bool PropCollisionBuilder::Run(uint32_t count, uint32_t bytes, uint8_t* records,
                               const PropsNames& names) {
    if (count && !names.Count()) {
        LogMsgA(2, "Props: %u props but no model file names", count);
        return false;
    }
    uint8_t* at = records;
    uint8_t* end = records + bytes;
    float done = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Compares the bytes left instead of forming a pointer past the end. The fixed part must
        // be there before the outline count in it can be read.
        if (uint32_t(end - at) < PROPS_RECORD_BYTES)
            return false;
        const uint32_t k = at[PROPS_REC_OUTLINE_COUNT];
        const uint32_t size = PROPS_RECORD_BYTES + k * PROPS_OUTLINE_POINT_BYTES;
        uint32_t name = LoadU16(at + PROPS_REC_NAME);
        if (uint32_t(end - at) < size || name >= names.Count()) {
            LogMsgA(2, "Props: prop %u is cut short or names no model file", i);
            return false;
        }
        CacheEntry model;
        if (!Lookup(names.Get(name), &model))
            return false;
        // Authored points are already map coordinates: they get no heading, scale or rounding, and
        // only the last one carries the end flag.
        for (uint32_t j = 0; j < k; ++j) {
            const uint8_t* point = at + PROPS_RECORD_BYTES + j * PROPS_OUTLINE_POINT_BYTES;
            m_withoutRegion.Add(
                {LoadF32(point), LoadF32(point + 4), 0, 0, j + 1 == k ? PROP_POINT_END : 0u, 0, 0});
        }
        const float scale = LoadF32(at + PROPS_REC_SCALE);
        // Written back into the caller's record, also for props flagged PROP_NO_OUTLINE, which is
        // why Lookup runs for them too.
        StoreF32(at + PROPS_REC_RADIUS, scale * model.radius);
        if (model.count && !(at[PROPS_REC_FLAGS] & PROP_NO_OUTLINE)) {
            const float position[3] = {LoadF32(at + PROPS_REC_POSITION),
                                       LoadF32(at + PROPS_REC_POSITION + 4),
                                       LoadF32(at + PROPS_REC_POSITION + 8)};
            const float heading[2] = {LoadF32(at + PROPS_REC_FORWARD),
                                      LoadF32(at + PROPS_REC_FORWARD + 4)};
            Thin(m_points.data() + model.first, model.count);
            if (!Emit(heading, scale, position, i))
                return false;
        }
        done += 1.0f / float(count);
        if (m_progress)
            m_progress->SetFraction(done);
        at += size;
    }
    return true;
}

void PropCollisionBuilder::Results(TArray<PropCollisionPoint>* points,
                                   TArray<uint16_t>* regionProps,
                                   TArray<float>* portalPoints) const {
    points->Append(m_withoutRegion.Ptr(), m_withoutRegion.Count());
    points->Append(m_withRegion.Ptr(), m_withRegion.Count());
    regionProps->Append(m_regionProps.Ptr(), m_regionProps.Count());
    // A portal's segment runs from its starting point to the next point of array A. Writing i + 1
    // < Count() leaves out a last point without successor and also copes with an empty array.
    for (uint32_t i = 0; i + 1 < m_withoutRegion.Count(); ++i) {
        const PropCollisionPoint& p = m_withoutRegion[i];
        if (!(p.flags & PROP_POINT_PORTAL_START))
            continue;
        const PropCollisionPoint& q = m_withoutRegion[i + 1];
        const float segment[4] = {p.x, p.y, q.x, q.y};
        portalPoints->Append(segment, 4);
    }
}

} // namespace

// The outputs are appended to only when every prop succeeded. The records are changed in place, so
// after a failure the props handled before it already carry their radius.
bool PropCollisionBuild(uint32_t count, uint32_t bytes, uint8_t* records, const PropsNames& names,
                        MsProgress* progress, TArray<PropCollisionPoint>* points,
                        TArray<uint16_t>* regionProps, TArray<float>* portalPoints) {
    PropCollisionBuilder builder(progress);
    if (!builder.Run(count, bytes, records, names))
        return false;
    builder.Results(points, regionProps, portalPoints);
    return true;
}
