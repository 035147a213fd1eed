// Zone population: which models stand in one cell of one level, where, facing where and how
// large. Every random draw comes from a generator seeded by the cell, the level and the zone,
// in a fixed order, so a cell gets the same props however often and in whatever order it is
// populated; only the coarser levels' props (already placed) take part.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rand.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/zones/zonenoise.h"
#include "engine/map/zones/zonesint.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float SLOT_POSITIONS[SLOTS_PER_CHUNK][2] = {
    {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
constexpr float GENTLE_SLOPE = 2.9929001f; // tan^2 of about 60 degrees from the horizontal
constexpr float STEEP_SLOPE = 0.332929f;   // tan^2 of about 30 degrees
constexpr float TILT = 0.35f;
constexpr float DEEP_BELOW = 120;
constexpr float ABOVE_SURFACE = 16;
constexpr float LIT_SPACING = 76.8f;
constexpr uint32_t ZONE_DRAW_GROUP = 8;
constexpr uint32_t MODEL_CREATE_LIT = 0x40;

// x0 and y0 are the world position of the low corner, the index times the size, so cells line up
// with the world's origin and not with the map's edge.
struct Cell {
    uint32_t level;
    int32_t x, y;
    float x0, y0, size;
};

// The mask wraps both indices into the 16 x 16 table, negative ones too: -1 becomes 15.
float NoiseAt(int32_t c, int32_t r) {
    return ZONE_NOISE[(c & 15) + 16 * (r & 15)];
}

// How readily a slot is filled: PlaceEntry skips values above 1 and multiplies the rest by the
// layer's density. Only pattern 0 takes a random draw here. The noise patterns depend on the cell
// alone, so all slots of a cell get the same value and neighbouring cells similar ones, which
// makes clumps.
float PatternValue(uint32_t pattern, int32_t a, int32_t b, CRandom* random) {
    switch (pattern) {
    case 0:
        return random->NextFloat();
    case 1:
        return ZoneNoise(0.5f, a, b) + ZoneNoise(0.125f, a, b);
    case 2:
        return 2 * ZoneNoise(0.5f, a, b);
    case 3:
        // Noise above 0.4 gives more than 1, so the peaks of the noise stay bare.
        return 2.5f * ZoneNoise(0.5f, a, b);
    case 4:
        return 1;
    }
    ASSERTMSG(false, "No valid case for switch variable 'pattern'");
    return 0;
}

// The weights are running sums: with 0.25 and 1.0, a draw of 0.6 passes the first and picks model
// 1. The last model catches a draw that rounding leaves above the final sum. The layer must have
// at least one model.
uint32_t ChooseModel(const ZoneDefLayer& layer, float r) {
    for (uint32_t m = 0; m < layer.modelCount; ++m)
        if (r <= layer.cumWeights[m])
            return m;
    return layer.modelCount - 1;
}

void Cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Returns false when the result is the zero vector, which has no direction to use.
bool Normalize(float v[3]) {
    CVec3 c = {v[0], v[1], v[2]};
    MathNormalize(&c);
    v[0] = c.x, v[1] = c.y, v[2] = c.z;
    return c.x != 0 || c.y != 0 || c.z != 0;
}

// Up is -z here: heights grow downwards, so a smaller z is higher ground.
void DefaultOrientation(float angle, float forward[3], float up[3]) {
    forward[0] = std::cos(angle), forward[1] = std::sin(angle), forward[2] = 0;
    up[0] = 0, up[1] = 0, up[2] = -1;
}

bool TooClose(CVec2 p, float spacing, const ZoneProp& q) {
    const float dx = p.x - q.position[0], dy = p.y - q.position[1];
    const float reach = spacing + q.layer->radius;
    return dx * dx + dy * dy < reach * reach;
}

// The prop of slot 0 or 1 of a cell word, or null when that slot is empty. Props are kept in
// the order they were made; slot 1's is taken as the second when slot 0 is filled.
const ZoneProp* SlotProp(ZoneMap* map, uint32_t word, uint32_t slot) {
    uint32_t count = 0, mask = 0;
    const ZoneProp* props = ZoneMapRead(map, word, &count, &mask);
    if (!props || !(mask & (1u << slot)))
        return nullptr;
    const uint32_t index = (slot == 1 && (mask & 1)) ? 1 : 0;
    return index < count ? props + index : nullptr;
}

bool InsideWindow(const ZoneLevel& level, int32_t x, int32_t y) {
    return x >= level.active[0] && x < level.active[2] && y >= level.active[1] &&
           y < level.active[3];
}

} // namespace

// Blends the four table values around the scaled point. With f = 0.5 and a = 3 the point is 1.5,
// halfway between columns 1 and 2. Rounding down, not towards zero, keeps the blend factors from 0
// to 1 for negative cells as well.
float ZoneNoise(float f, int32_t a, int32_t b) {
    const float fx = float(a) * f, fy = float(b) * f;
    const int32_t x0 = MathFloorToInt(fx), y0 = MathFloorToInt(fy);
    const float tx = fx - float(x0), ty = fy - float(y0);
    const float top = NoiseAt(x0, y0) + (NoiseAt(x0 + 1, y0) - NoiseAt(x0, y0)) * tx;
    const float bottom = NoiseAt(x0, y0 + 1) + (NoiseAt(x0 + 1, y0 + 1) - NoiseAt(x0, y0 + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Decides whether a model with these flags may stand at p, looking at each tile its spacing
// touches and not just the one below it. The normal is written only when a slope flag is set;
// otherwise it stays as the caller passed it.
uint32_t ZoneGroundTest(Zones* zones, CVec2 p, float spacing, float surface, uint32_t flags,
                        float normal[3]) {
    const float* r = zones->map.rect;
    // Written as a negated test so that a position that is not a number is rejected too. The right
    // and upper edges are outside.
    if (!(p.x >= r[0] && p.x < r[2] && p.y >= r[1] && p.y < r[3]))
        return ZONE_GROUND_REJECT;
    TerrainObject* terrain = zones->set.terrain;
    if (!terrain)
        return ZONE_GROUND_OK; // no ground to test (a map made without terrain)
    // The range goes one 96-unit tile further right and down than the disc. With the map's left
    // edge at 0, p.x = 100 and spacing 10, it runs from 90 to 206, which is columns 0 to 2.
    const float left = std::max(p.x - spacing, r[0]), right = std::min(p.x + spacing + 96, r[2]);
    const float bottom = std::max(p.y - spacing - 96, r[1]), top = std::min(p.y + spacing, r[3]);
    const TrnDims dims = TerrainGetDims(terrain);
    const uint32_t c0 = MathFloorToUnsigned((left - r[0]) / 96);
    const uint32_t c1 = std::min(MathCeilToUnsigned((right - r[0]) / 96), dims.x);
    // Terrain rows count down from the map's upper edge, so the larger y gives the first row.
    const uint32_t r0 = MathFloorToUnsigned((r[3] - top) / 96);
    const uint32_t r1 = std::min(MathCeilToUnsigned((r[3] - bottom) / 96), dims.y);
    uint32_t tileCount = 0;
    const uint32_t* tileProps = TerrainGetTileProps(terrain, &tileCount);
    for (uint32_t y = r0; y < r1; ++y) {
        for (uint32_t x = c0; x < c1; ++x) {
            const uint32_t tile = TerrainGetTileId(terrain, x, y);
            if (tile >= tileCount)
                return ZONE_GROUND_REJECT;
            const uint32_t g = tileProps[tile];
            if ((g & ZONE_TILE_PROP_EXCLUDED) && !(flags & ZONE_MODEL_ALLOW_TILE_02))
                return ZONE_GROUND_REJECT;
            if ((flags & ZONE_MODEL_ONLY_TILE_40) && !(g & ZONE_TILE_PROP_REQUIRED))
                return ZONE_GROUND_REJECT;
        }
    }
    if (!(flags & ZONE_MODEL_NO_HEIGHT_TEST)) {
        for (uint32_t y = r0; y < r1; ++y) {
            for (uint32_t x = c0; x < c1; ++x) {
                const float z = TerrainGetHeight(terrain, x, y);
                // As z grows downwards, "z < surface" means ground above the surface. Deep models
                // need ground at least 120 below it, the two surface flags need ground not above
                // it, and the rest need ground at least 16 above it. With the surface at 0, ground
                // at -100 suits an ordinary model and ground at -10 does not.
                if (flags & ZONE_MODEL_DEEP) {
                    if (z < surface + DEEP_BELOW)
                        return ZONE_GROUND_REJECT;
                } else if (flags & (ZONE_MODEL_ON_SURFACE | ZONE_MODEL_BELOW_SURFACE)) {
                    if (z < surface)
                        return ZONE_GROUND_REJECT;
                } else if (z > surface - ABOVE_SURFACE) {
                    return ZONE_GROUND_REJECT;
                }
            }
        }
    }
    if (flags & (ZONE_MODEL_GENTLE_ONLY | ZONE_MODEL_STEEP_ONLY)) {
        const float point[2] = {p.x, p.y};
        TerrainQueryPointNormal(terrain, point, normal);
        const float flat = normal[0] * normal[0] + normal[1] * normal[1];
        const float up = normal[2] * normal[2];
        // Compares squares to avoid a root and an angle. Gentle keeps ground sloping up to about
        // 30 degrees, where the normal stands 60 degrees or more from the horizontal; steep keeps
        // slopes of about 60 degrees and over. When both flags are set, only the gentle test
        // counts.
        if ((flags & ZONE_MODEL_GENTLE_ONLY) ? up < GENTLE_SLOPE * flat : STEEP_SLOPE * flat < up)
            return ZONE_GROUND_REJECT;
    }
    const float point[2] = {p.x, p.y};
    // Only models with small spacing are tested for full light; wider ones are reported as plain
    // OK even on lit ground.
    if (spacing <= LIT_SPACING && TerrainIsPointInFullLight(terrain, point))
        return ZONE_GROUND_LIT;
    return ZONE_GROUND_OK;
}

// Tells whether a candidate would touch a prop of a coarser level. It climbs from the cell to its
// parent on each level and reads what is stored there, so the coarser windows must be populated
// first. Parents outside their window are skipped and cannot conflict.
bool ZoneCoarserConflict(Zones* zones, CVec2 p, float spacing, uint32_t level, int32_t x,
                         int32_t y) {
    ZoneMap* map = &zones->map;
    for (uint32_t k = level + 1; k < ZONE_LEVEL_COUNT; ++k) {
        // Which quarter of the parent this cell is: 0 low x and low y, 1 high x and low y. It must
        // be taken before the shift drops the low bits.
        const uint32_t q = uint32_t(x & 1) + 2 * uint32_t(y & 1);
        x >>= 1, y >>= 1;
        const ZoneLevel& coarse = map->levels[k];
        if (!InsideWindow(coarse, x, y))
            continue;
        uint32_t count = 0, mask = 0;
        const ZoneProp* props = ZoneMapRead(map, *ZoneMapCell(map, k, x, y), &count, &mask);
        for (uint32_t i = 0; i < count; ++i)
            if (TooClose(p, spacing, props[i]))
                return true;
        // Slot 0 of the cell below can reach past its upper edge at x 0.6 to 1.0, which is above
        // this quarter.
        if (q == 1 && y > coarse.bounds[1] && InsideWindow(coarse, x, y - 1)) {
            const ZoneProp* slot = SlotProp(map, *ZoneMapCell(map, k, x, y - 1), 0);
            if (slot && TooClose(p, spacing, *slot))
                return true;
        }
        // Likewise slot 1 of the cell to the left can reach over its right edge into this quarter.
        if (q == 0 && x > coarse.bounds[0] && InsideWindow(coarse, x - 1, y)) {
            const ZoneProp* slot = SlotProp(map, *ZoneMapCell(map, k, x - 1, y), 1);
            if (slot && TooClose(p, spacing, *slot))
                return true;
        }
    }
    return false;
}

// Sets forward and up from the angle, then changes them for models that follow the ground.
// Wherever no usable normal is found, the upright default set first is what remains.
void ZoneOrient(Zones* zones, CVec2 p, float angle, uint32_t flags, const float normalIn[3],
                float forward[3], float up[3]) {
    DefaultOrientation(angle, forward, up);
    if (!(flags & (ZONE_MODEL_STEEP_ONLY | ZONE_MODEL_ALIGN_NORMAL | ZONE_MODEL_ALIGN_TILTED)))
        return;
    float n[3] = {normalIn[0], normalIn[1], normalIn[2]};
    // A zero z means the ground test did not fill the normal in, as it does so only for slope
    // flags, so the terrain is asked here.
    if (n[2] == 0) {
        if (!zones->set.terrain)
            return;
        const float point[2] = {p.x, p.y};
        TerrainQueryPointNormal(zones->set.terrain, point, n);
    }
    if (flags & ZONE_MODEL_STEEP_ONLY) {
        // A vertical normal points to no side, so the random facing stays.
        if (n[0] == 0 && n[1] == 0)
            return;
        // Steep models stay upright and face away from the slope, along the level part of the
        // normal; the random angle is ignored.
        float f[3] = {n[0], n[1], 0};
        Normalize(f);
        std::copy(f, f + 3, forward);
        return;
    }
    if (!(flags & ZONE_MODEL_ALIGN_NORMAL)) {
        // Mixes 35 percent of the ground's normal with 65 percent of straight up (0, 0, -1), so
        // the model leans only part of the way.
        n[0] *= TILT, n[1] *= TILT, n[2] = TILT * n[2] - (1 - TILT);
        Normalize(n);
    }
    const float d[3] = {std::cos(angle), std::sin(angle), 0};
    float s[3], f[3];
    Cross(n, d, s);
    // The normal lies along the facing direction, so they span no frame and the default is kept.
    if (!Normalize(s))
        return;
    Cross(s, n, f);
    Normalize(f);
    // The frame (f, s, n) read by columns: the model transform takes forward and up as rows.
    forward[0] = f[1], forward[1] = s[1], forward[2] = n[1];
    up[0] = f[2], up[1] = s[2], up[2] = n[2];
}

// Starts an export into output, or ends it when output is null. Ending it also forgets the cells
// already listed, so the next export begins afresh.
void ZonesSetExport(ZoneSet* set, TArray<ZonePlacement>* output, bool skipZeroRadius) {
    set->exportOutput = output;
    set->skipZeroRadius = skipZeroRadius;
    if (!output)
        set->exported.clear();
}

namespace {

// Work state of one cell, shared by all its layer entries. props is packed in the order of making
// while mask tells which slots are filled: props in slots 1 and 3 are props[0] and props[1] with
// mask 01010 in binary.
struct Slotting {
    Cell cell;
    bool recorded; // exporting, and the cell was exported before
    ZoneProp props[SLOTS_PER_CHUNK];
    uint32_t made = 0;
    uint32_t mask = 0;
};

struct Candidate {
    const ZoneLayerEntry* entry;
    uint32_t model;
    uint32_t ground;
    float normal[3];
};

// Looks a model up the first time a candidate that uses it passes all tests, so models never
// placed are never fetched. Level 0 needs a ground cover entry and the other levels a model
// record; a cover entry that was not found is looked up again next time.
void CacheRecord(Zones* zones, const ZoneDefLayer& layer, uint32_t m) {
    ZoneModelRecord& record = layer.modelRecords[m];
    if (layer.level == 0) {
        if (!record.cover)
            record.cover = ZoneCoverFind(&zones->modelTable, layer.modelNames[m]);
        return;
    }
    if (record.model)
        return;
    record.model = ZoneModelGet(&zones->modelTable, layer.modelNames[m]);
    // The impostor distance is held to the layer's fade start.
    layer.modelFadeDist[m] = std::min(record.model->fadeDist, layer.fadeStart);
}

float DrawScale(const ZoneDefLayer& layer, uint32_t flags, CRandom* random) {
    if (layer.scale == 0)
        return 1;
    const float r = random->NextFloat();
    const float w = (flags & ZONE_MODEL_SHRINK_ONLY) ? r : 2 * r;
    return float(MathRoundToInt((layer.scale * (w - 1) + 1) * 250)) * 0.004f;
}

// Needs the model record filled by CacheRecord. Level 0 props have none and do not come here, so
// ground cover is never listed.
void Export(ZoneSet* set, const ZoneDefLayer& layer, uint32_t m, const ZoneProp& prop,
            float scale) {
    const ZoneModel* record = layer.modelRecords[m].model;
    const float radius = scale * record->radius;
    if (set->skipZeroRadius && radius == 0)
        return;
    ZonePlacement placement;
    placement.name = layer.modelNames[m];
    std::copy(prop.position, prop.position + 3, placement.position);
    std::copy(prop.forward, prop.forward + 3, placement.forward);
    std::copy(prop.up, prop.up + 3, placement.up);
    placement.radius = radius;
    placement.scale = scale;
    set->exportOutput->Add(placement);
}

// Finishes a prop of level 1 or coarser. During an export no model is created, yet the angle and
// the scale are drawn just the same, so the random sequence stays in step and the list matches
// what the map shows.
void MakeModelProp(Zones* zones, Slotting* slots, const Candidate& c, CVec2 p, CRandom* random,
                   ZoneProp* prop) {
    const ZoneDefLayer& layer = *c.entry->layer;
    const uint32_t flags = layer.modelFlags[c.model];
    ZoneSet* set = &zones->set;
    const bool exporting = set->exportOutput != nullptr;
    const char16_t* name = layer.modelNames[c.model];
    if (!exporting) {
        prop->model = ModelCreate(name, prop->position,
                                  c.ground == ZONE_GROUND_LIT ? MODEL_CREATE_LIT : 0, nullptr);
        ModelSetDrawGroup(prop->model, ZONE_DRAW_GROUP);
    }
    const float angle = random->NextFloat() * (2 * std::numbers::pi_v<float>);
    ZoneOrient(zones, p, angle, flags, c.normal, prop->forward, prop->up);
    const float scale = DrawScale(layer, flags, random);
    const float d2 = (p.x - zones->map.cameraPos[0]) * (p.x - zones->map.cameraPos[0]) +
                     (p.y - zones->map.cameraPos[1]) * (p.y - zones->map.cameraPos[1]);
    // Reads the prop's level and layer, which MakeProp has to set beforehand.
    prop->opacity = ZonePropOpacityAt(&zones->map, *prop, d2);
    if (!exporting) {
        ModelSetPosition(prop->model, prop->position, prop->forward, prop->up);
        ModelSetScale(prop->model, scale);
        ModelSetImpostorDistance(prop->model, layer.modelFadeDist[c.model]);
        ModelSetOpacity(prop->model, MathRoundToUnsigned(prop->opacity * 255));
    } else if (!slots->recorded && !(flags & ZONE_MODEL_NO_EXPORT)) {
        Export(set, layer, c.model, *prop, scale);
    }
}

void MakeProp(Zones* zones, Slotting* slots, const Candidate& c, CVec2 p, CRandom* random) {
    const ZoneDefLayer& layer = *c.entry->layer;
    const uint32_t flags = layer.modelFlags[c.model];
    // The index is stored in eight bits below.
    ASSERTMSG(c.model < ZONE_MAX_MODELS_PER_LAYER, "modelIndex < 256");
    ZoneProp* prop = &slots->props[slots->made];
    *prop = ZoneProp{};
    // Models flagged for the surface stand at the zone's height. Others stand on the terrain, or
    // at 0 when there is none.
    float z = c.entry->zone->surfaceHeight;
    if (!(flags & ZONE_MODEL_ON_SURFACE)) {
        z = 0;
        if (zones->set.terrain)
            TerrainQueryAltitude(zones->set.terrain, {p.x, p.y, 0}, &z, nullptr);
    }
    prop->position[0] = p.x, prop->position[1] = p.y, prop->position[2] = z;
    prop->mipLevel = uint8_t(layer.level);
    prop->modelIndex = uint8_t(c.model);
    // The prop keeps a pointer to the layer, so the definition must outlive it.
    prop->layer = &layer;
    if (layer.level == 0) {
        const float angle = random->NextFloat() * (2 * std::numbers::pi_v<float>);
        ZoneOrient(zones, p, angle, flags, c.normal, prop->forward, prop->up);
        const ZoneCoverModel* cover = layer.modelRecords[c.model].cover;
        prop->coverIndex = cover ? cover->index : 0;
        return;
    }
    MakeModelProp(zones, slots, c, p, random, prop);
}

// Offers each free slot of the cell to one layer of one zone. The tests and draws run in a fixed
// order; moving, adding or dropping one changes the props of each later slot.
void PlaceEntry(Zones* zones, Slotting* slots, const ZoneLayerEntry& entry) {
    const Cell& cell = slots->cell;
    const ZoneDefLayer& layer = *entry.layer;
    const IZones::Zone& zone = *entry.zone;
    // For cell (3, 2) on level 1 this is ((48 ^ 2) << 8) ^ 1 = 12801.
    const uint32_t cellSeed = (((uint32_t(cell.x) << 4) ^ uint32_t(cell.y)) << 8) ^ cell.level;
    CRandom random((cellSeed << 12) ^ zone.seed);
    const float margin = layer.spacing;
    // Leaves the spacing free on both sides of the 0.4 square, as the margin is added back when
    // the position is made.
    const float jitter = 0.4f * cell.size - 2 * margin;
    const int32_t na = cell.x ^ int32_t(zone.seed), nb = cell.y ^ int32_t(zone.seed);
    for (uint32_t i = 0; i < SLOTS_PER_CHUNK; ++i) {
        // An earlier entry already holds this slot, so the order of zones and layers decides who
        // gets it.
        if (slots->mask & (1u << i))
            continue;
        const float u = PatternValue(layer.pattern, na, nb, &random);
        if (u > 1)
            continue;
        // The slot is filled with a chance of density times u. Pattern 4 skips this test.
        if (layer.pattern != 4 && layer.density * u < random.NextFloat())
            continue;
        // Pattern 4 keeps the full jitter and makes no draws, so its props form a regular grid.
        float jx = jitter, jy = jitter;
        if (layer.pattern != 4) {
            jx = random.NextFloat() * jitter;
            jy = random.NextFloat() * jitter;
        }
        const CVec2 p = {cell.x0 + cell.size * SLOT_POSITIONS[i][0] + (jx + margin),
                         cell.y0 + cell.size * SLOT_POSITIONS[i][1] + (jy + margin)};
        // A cell wholly inside the zone needs no outline test for each disc.
        if (entry.code != ZONE_COVER_INSIDE && !ZoneDiscInside(&zones->set, entry.zone, p, margin))
            continue;
        if (cell.level < ZONE_LEVEL_COUNT - 1 &&
            ZoneCoarserConflict(zones, p, margin, cell.level, cell.x, cell.y))
            continue;
        Candidate c{&entry, ChooseModel(layer, random.NextFloat()), 0, {0, 0, 0}};
        c.ground = ZoneGroundTest(zones, p, margin, zone.surfaceHeight, layer.modelFlags[c.model],
                                  c.normal);
        if (c.ground == ZONE_GROUND_REJECT)
            continue;
        // MakeProp reads the records filled here.
        CacheRecord(zones, layer, c.model);
        MakeProp(zones, slots, c, p, &random);
        slots->mask |= 1u << i;
        ++slots->made;
    }
}

// Runs the entries one after another on the same slots and stores the result once, as a group in
// the pool has a fixed size.
void PlaceSlots(Zones* zones, Slotting* slots) {
    ZoneSet* set = &zones->set;
    const std::array<int32_t, 3> key = {int32_t(slots->cell.level), slots->cell.x, slots->cell.y};
    if (set->exportOutput)
        slots->recorded = set->exported.count(key) != 0;
    for (const ZoneLayerEntry& entry : set->m_reusableLayerArray)
        PlaceEntry(zones, slots, entry);
    // Noted even if the cell stayed empty, and only after the entries ran, because they read
    // recorded.
    if (set->exportOutput && !slots->recorded)
        set->exported.insert(key);
    // An empty cell is not stored: its word stays 0, and ZoneMapStore accepts no empty group.
    if (slots->made)
        ZoneMapStore(&zones->map, slots->cell.level, slots->cell.x, slots->cell.y, slots->props,
                     slots->made, slots->mask);
}

} // namespace

// Finds the zones that touch the cell, gathers their layers of this level and hands them to
// PlaceSlots. The two arrays are scratch shared through the set, so this must not be entered again
// while it runs. The cell must be in the active window and hold no props yet.
void ZonesPopulateCell(Zones* zones, uint32_t level, int32_t x, int32_t y) {
    ZoneSet* set = &zones->set;
    ASSERTMSG(!set->m_reusableZoneArray.Count(), "!m_reusableZoneArray.Count()");
    ASSERTMSG(set->m_reusableLayerArray.empty(), "!m_reusableLayerArray.Count()");
    if (!set->runnable)
        return;
    const int32_t* bounds = zones->map.levels[level].bounds;
    // Turns the cell into partition units of one level-4 cell, with rows counted from the map's
    // upper edge. On level 2, column 9 from the left gives 9 >> 2 = 2.
    const uint32_t a = uint32_t(x - bounds[0]) >> (4 - level);
    const uint32_t b = uint32_t(bounds[3] - y - 1) >> (4 - level);
    const uint32_t cells[4] = {a, b, a + 1, b + 1};
    PartitionQueryRect(&set->partition, cells);
    PartitionGather(&set->partition, &set->m_reusableZoneArray);
    for (uint32_t i = 0; i < set->m_reusableZoneArray.Count(); ++i) {
        IZones::Zone* zone = static_cast<IZones::Zone*>(set->m_reusableZoneArray[i]);
        if (!zone->def)
            continue;
        const uint32_t code = ZoneCoverTest(set, zone, level, x, y);
        if (code == ZONE_COVER_OUTSIDE)
            continue;
        // Layers without models are dropped here, which ChooseModel depends on.
        for (const ZoneDefLayer& layer : zone->def->layers)
            if (layer.level == level && layer.modelCount)
                set->m_reusableLayerArray.push_back({zone, &layer, code});
    }
    if (!set->m_reusableLayerArray.empty()) {
        const float size = ZONE_LEVEL0_CELL * float(1u << level);
        Slotting slots{{level, x, y, size * float(x), size * float(y), size}, false, {}, 0, 0};
        PlaceSlots(zones, &slots);
    }
    // Both must be empty again for the asserts of the next call.
    set->m_reusableZoneArray.SetCount(0);
    set->m_reusableLayerArray.clear();
}
