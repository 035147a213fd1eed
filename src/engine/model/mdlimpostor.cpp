/*
 * Replaces distant models with flat quads that show a picture of the model, rendered ahead into
 * regions of shared texture sheets. Impostors of the same geometry, skeleton, facing sector and
 * create flag share a target set, which holds one target for each of eight viewing directions.
 * ModelImpostorUse picks the target for the camera, advances the fade, and allocates and renders a
 * region on first need; ModelImpostorUpdate sorts sheets into free and full and, when space runs
 * out, moves regions to the targets asked for most. All state sits in one Manager. Startup has to
 * run on a device with sheet support before anything is drawn, and a device reset renders the
 * pictures again.
 */
#include "engine/model/mdlimpostor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexsheet.h"
#include "engine/model/mdlcache.h"
#include "engine/model/mdlinst.h"

namespace {

// Horizontal share of the viewing distance. The eye looks down at 15 degrees, so it stands at cos
// 15 degrees times the distance from the model's axis.
constexpr float EYE_FACTOR = 0.9659258f; // cos 15 degrees
// Heights are subtracted from z in the code below, since up is negative z. For a model at z = 0
// the eye is at -76 - 129.4 = -205.4.
constexpr float EYE_HEIGHT = 129.4f;     // above the look-at point
constexpr float LOOK_HEIGHT = 76.0f;     // above the model origin
// Given as a fraction of the sheet. It pulls the sampled rectangle in from the region's edges,
// away from neighbouring pictures.
constexpr float TEXTURE_INSET = 0.006f;
constexpr uint32_t GROWTH = 64;
constexpr uint32_t QUAD_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORD0; // 0x101
constexpr uint32_t QUAD_LAYER = 3;
constexpr uint32_t DUMMY_COLOUR = 0xFFFFFFFF;
constexpr uint32_t DUMMY_TEXTURE_FLAGS = 0x12;
constexpr uint32_t RENDER_CREATE_FLAGS = 0x36; // no impostor, no sounds, top detail, ready
constexpr uint32_t MATERIAL_FLAGS = 0x40;
constexpr uint32_t SECOND_PASS_EFFECT = 2;
constexpr uint32_t DEBUG_MODE_OVERLAY = 1;
constexpr float UP[3] = {0, 0, -1};

// Eye direction i: cos 15 degrees x (cos t, sin t), t = -22.5 - 45 i degrees.
constexpr float EYE_DIRECTIONS[MODEL_IMPOSTOR_ANGLES][2] = {
    {0.8923990f, -0.3696440f},  {0.3696440f, -0.8923990f}, {-0.3696440f, -0.8923990f},
    {-0.8923990f, -0.3696440f}, {-0.8923990f, 0.3696440f}, {-0.3696440f, 0.8923990f},
    {0.3696440f, 0.8923990f},   {0.8923990f, 0.3696440f}};

// The layout has to match QUAD_FVF: position first, then one pair of texture coordinates, 20 bytes
// in all.
struct QuadVertex {
    float position[3];
    float uv[2];
};

// Owns the sheets, the impostors and the target sets. Ids are indices into the two vectors, and
// freed slots wait in freeImpostors and freeSets for reuse. The elements are held by unique_ptr,
// so a reference to one stays valid when a vector grows. The sheet counts must change together
// with their lists, as the moving functions use them as loop limits.
struct Manager {
    uint32_t freeSheetCount = 0;
    uint32_t fullSheetCount = 0;
    uint32_t sheetWidth = 0, sheetHeight = 0;
    int32_t enabled = 0;
    int32_t allocated = 0; // a region was allocated since the last bookkeeping
    std::list<HandleRec*> freeSheets, fullSheets;
    std::vector<std::unique_ptr<Impostor>> impostors;
    std::vector<uint32_t> freeImpostors;
    std::vector<std::unique_ptr<ImpostorTargetSet>> sets;
    std::vector<uint32_t> freeSets;
    // A multimap, because the hash covers only geometry and skeleton: sets that differ in sector
    // or create flag land on the same key.
    std::unordered_multimap<uint32_t, uint32_t> setHash; // key hash -> set index
    HandleRec* dummyMtl = nullptr;
    int32_t perfCounts[IMP_COUNTERS] = {};
    TArray<HandleRec*> modelArray; // what a render draws
    uint32_t lastBookkeeping = 0;
    uint32_t lastResetCount = 0;

    Manager() {
        impostors.reserve(GROWTH);
        sets.reserve(GROWTH);
        impostors.push_back(std::make_unique<Impostor>()); // id 0 is reserved
        // Set 0 is a placeholder like impostor 0. It keeps a count of 0 and is still visited by
        // loops over all sets, so those have to tolerate it.
        sets.push_back(std::make_unique<ImpostorTargetSet>());
        sets[0]->count = 0;
    }
};

Manager& M() {
    static Manager manager;
    return manager;
}

Impostor& ImpostorAt(uint32_t id) {
    Manager& m = M();
    ASSERTMSG(id, "impostorId");
    ASSERTMSG(id < m.impostors.size(), "impostorId < m_impostors.Count()");
    return *m.impostors[id];
}

// Unlike ImpostorAt this accepts index 0, because the ranking walks over the placeholder set too.
ImpostorTargetSet& SetAt(uint32_t targetId) {
    ASSERTMSG(targetId < M().sets.size(), "targetId < m_targetSetRef.Count()");
    return *M().sets[targetId];
}

ImpostorTarget& TargetAt(uint32_t targetId, uint32_t angle) {
    ImpostorTargetSet& set = SetAt(targetId);
    ASSERTMSG(angle < set.numAngles, "angle < m_targetSetRef[targetId]->numAngles");
    return set.targets[angle];
}

// Sector and create flag are left out of the hash, so a caller must compare all four values on
// each hit, as FindOrCreateSet does.
uint32_t KeyHash(const ModelGeometryFile* geom, const ModelSkeletonFile* skel) {
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(geom)) * 0x9E3779B1u ^
                         uint64_t(reinterpret_cast<uintptr_t>(skel));
    return HashKeyQword(key);
}

bool DeviceHasSheets() {
    return GrDeviceExists() &&
           (GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & MODEL_IMPOSTOR_CAPS_SHEETS);
}

// A plain one-colour material for quads that have no picture. The caller owns the returned handle;
// the texture handle made here is closed again once the material exists.
HandleRec* MakeDummyMaterial() {
    HandleRec* texture = GrTextureCreateColor(DUMMY_COLOUR);
    const uint32_t op = 0, flags = DUMMY_TEXTURE_FLAGS;
    HandleRec* material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
    HandleClose(texture);
    return material;
}

// The horizontal part of a direction as a unit vector; (0, 1) for none.
void Horizontal(const float v[3], float out[2]) {
    CVec2 h = {v[0], v[1]};
    MathNormalize2d(&h);
    if (h.x == 0 && h.y == 0)
        h.y = 1;
    out[0] = h.x;
    out[1] = h.y;
}

// Prepares two tilts about the y axis, one from the sideways lean of up against forward (e) and
// one from the lean along it (g). ModelImpostorSetTransform blends them by view direction.
// Multiplying by the absolute value squares a lean but keeps its sign. For up (0.6, 0, -0.8) and
// forward (1, 0), g is 0.6 and h 0.36, so orientB is about (0, 0.339, 0, -0.941).
void Orientation(Impostor* imp, const float up[3], const float forward[2]) {
    const float fx = forward[0], fy = forward[1];
    const float e = fy * up[0] - up[1] * fx;
    const float g = up[0] * fx + fy * up[1];
    float f = e * std::fabs(e), h = g * std::fabs(g), l = -1, m = -1;
    // Upside down, the two parts change places, which adds a half turn: up (0, 0, 1) gives (0, -1,
    // 0, 0) for both.
    if (up[2] > 0) {
        l = h;
        m = f;
        f = -1;
        h = -1;
    }
    // One member of each pair is -1, so both lengths are at least 1 and the divisions below can't
    // meet a zero.
    const float a = std::sqrt(m * m + f * f), b = std::sqrt(h * h + l * l);
    imp->orientA = {0, f / a, 0, m / a};
    imp->orientB = {0, h / b, 0, l / b};
}

// The box of cylinder 0 seen from angle 0 at the impostor distance, projected to the depth of
// its farthest corner.
void ProjectBounds(ImpostorTargetSet* set) {
    const ModelSkeleton& s = set->skel->m_skel;
    const ModelCylinder& c = s.m_cylinders[0];
    const float d = s.m_impostorDistance;
    const float eye[3] = {EYE_FACTOR * d, 0, -(LOOK_HEIGHT + EYE_HEIGHT)};
    const float target[3] = {0, 0, -LOOK_HEIGHT};
    float corners[8][3];
    // The three bits of i choose the sign of x, the sign of y, and bottom or top. Bottom and top
    // are negated because up is negative z.
    for (uint32_t i = 0; i < 8; ++i) {
        corners[i][0] = (i & 1) ? c.radius : -c.radius;
        corners[i][1] = (i & 2) ? c.radius : -c.radius;
        corners[i][2] = (i & 4) ? -c.bottom : -c.top;
    }
    // The view stack only serves as a calculator here; the pop gives the caller's view back.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, UP);
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 8, corners);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    float depth = corners[0][2];
    for (const float* p : corners)
        depth = std::max(depth, p[2]);
    set->depth = depth;
    float* b = set->bounds;
    b[0] = b[1] = INFINITY;
    b[2] = b[3] = -INFINITY;
    for (const float* p : corners) {
        // Scales each corner along its line of sight to the farthest depth. A corner with x = 10
        // at depth 400 counts as 12.5 when the farthest is at 500. The division requires corners
        // in front of the eye. The result is stored as least x, least y, greatest x, greatest y.
        const float x = p[0] * depth / p[2], y = p[1] * depth / p[2];
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
    }
}

// Starts a set with one reference, the caller's. Position and facing are those of the impostor
// that caused it, and later sharers use the pictures made from them. The caller has to store the
// hash afterwards, because the whole struct is reset here.
void FillSet(ImpostorTargetSet* set, ModelGeometryFile* geom, ModelSkeletonFile* skel,
             uint32_t sector, uint32_t flag, const float position[3], const float forward[2]) {
    // Saved across the reset, since the index is the set's identity in Manager::sets.
    const uint32_t index = set->index;
    *set = ImpostorTargetSet{};
    set->index = index;
    set->geom = geom;
    set->skel = skel;
    set->sector = sector;
    set->createFlag = flag;
    set->count = 1;
    std::copy(position, position + 3, set->position);
    set->forward[0] = forward[0];
    set->forward[1] = forward[1];
    // Without ordinary materials the model is drawn in a single pass; see DrawIntoRegion.
    set->binaryOnly = geom->m_geo.m_materials.empty() ? 1 : 0;
    ProjectBounds(set);
    const ModelCylinder& c = skel->m_skel.m_cylinders[0];
    uint32_t width, height;
    ModelImpostorTargetSize(c.radius, c.top, c.bottom, &width, &height);
    const float d = skel->m_skel.m_impostorDistance;
    for (uint32_t i = 0; i < MODEL_IMPOSTOR_ANGLES; ++i) {
        ImpostorTarget& t = set->targets[i];
        t.width = width;
        t.height = height;
        // Each eye goes to the side from which the sector of the same number is seen. A camera at
        // direction 0, (0.89, -0.37) from the model, looks along (-0.89, 0.37), and
        // ModelImpostorSector gives 0 for that.
        t.eye[0] = position[0] + d * EYE_DIRECTIONS[i][0];
        t.eye[1] = position[1] + d * EYE_DIRECTIONS[i][1];
        t.eye[2] = position[2] - LOOK_HEIGHT - EYE_HEIGHT;
    }
}

// Returns the index of a set holding one more reference, which must be given back through
// ReleaseSetReference. The facing is reduced to one of eight sectors, so models turned slightly
// differently share pictures.
uint32_t FindOrCreateSet(ModelGeometryFile* geom, ModelSkeletonFile* skel, uint32_t flag,
                         const float position[3], const float forward[3]) {
    Manager& m = M();
    float dir[2];
    Horizontal(forward, dir);
    const uint32_t sector = ModelImpostorSector(dir[0], dir[1]);
    const uint32_t hash = KeyHash(geom, skel);
    auto range = m.setHash.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        ImpostorTargetSet& existing = *m.sets[it->second];
        if (existing.geom != geom || existing.skel != skel || existing.sector != sector ||
            existing.createFlag != flag)
            continue;
        // A set leaves the hash when its last reference goes, so one found here has to be in use.
        ASSERTMSG(existing.count, "existing->count");
        ++existing.count;
        return existing.index;
    }
    uint32_t index;
    if (!m.freeSets.empty()) {
        index = m.freeSets.back();
        m.freeSets.pop_back();
    } else {
        index = uint32_t(m.sets.size());
        m.sets.push_back(std::make_unique<ImpostorTargetSet>());
        // Must be set before FillSet, which carries the index over its reset.
        m.sets.back()->index = index;
    }
    ImpostorTargetSet* set = m.sets[index].get();
    FillSet(set, geom, skel, sector, flag, position, dir);
    set->hash = hash;
    m.setHash.emplace(hash, index);
    return index;
}

// Makes the upright quad in the plane y = 0 with the shared dummy material on it. On failure
// grImpostor stays null, and ModelImpostorUse and ModelImpostorSetTransform try again later.
void BuildQuad(Impostor* imp) {
    const ImpostorTargetSet& set = SetAt(imp->targetId);
    const ModelSkeleton& s = set.skel->m_skel;
    const ModelCylinder& c = s.m_cylinders[0];
    // The bounds were measured at the farthest corner's depth; this brings them to the model's
    // axis. With a horizontal distance of 483 and a depth of 550, sizes shrink to about 0.88.
    const float scale = set.depth > 0 ? EYE_FACTOR * s.m_impostorDistance / set.depth : 0;
    const float x0 = set.bounds[0] * scale, x1 = set.bounds[2] * scale;
    // The height is centred on the cylinder, not on the projected box. For bottom 0, top 100 and a
    // half height of 60 the quad runs from z = -110, its upper edge, to z = 10.
    const float zc = (-c.bottom - c.top) / 2;
    const float hh = (set.bounds[3] * scale - set.bounds[1] * scale) / 2;
    const float zh = zc + hh, zl = zc - hh;
    const QuadVertex vertices[4] = {
        {{x0, 0, zl}, {1, 1}}, {{x1, 0, zl}, {0, 1}}, {{x0, 0, zh}, {1, 0}}, {{x1, 0, zh}, {0, 0}}};
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    HandleRec* geoset = GrGeosetCreate(4, QUAD_FVF, vertices, 6, indices, 0);
    if (!geoset)
        return;
    Manager& m = M();
    // If the shared dummy does not exist, a temporary one stands in and is closed below.
    // imp->material then records null, so the first real material counts as a change.
    HandleRec* material = m.dummyMtl ? m.dummyMtl : MakeDummyMaterial();
    imp->grImpostor = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    imp->material = m.dummyMtl;
    if (material != m.dummyMtl)
        HandleClose(material);
    if (!imp->grImpostor)
        return;
    GrModelSetLayer(imp->grImpostor, QUAD_LAYER);
    GrModelSetDebugId(imp->grImpostor,
                      ExtractArchiveFileId(set.geom->m_name.c_str()) | MODEL_IMPOSTOR_DEBUG_ID);
}

// Adds delta to three counters: one by size, one by kind and the total. A target that is large one
// way and small the other goes under the other sizes. Rebalance relies on the total, so each
// allocation and release has to be counted exactly once.
void CountTarget(const ImpostorTargetSet& set, const ImpostorTarget& t, int32_t delta) {
    int32_t* counts = M().perfCounts;
    const bool large = t.width == MODEL_IMPOSTOR_LARGE && t.height == MODEL_IMPOSTOR_LARGE;
    const bool small = t.width == MODEL_IMPOSTOR_SMALL && t.height == MODEL_IMPOSTOR_SMALL;
    counts[large ? IMP_COUNTER_LARGE : small ? IMP_COUNTER_SMALL : IMP_COUNTER_OTHER_SIZE] += delta;
    counts[set.binaryOnly ? IMP_COUNTER_BINARY_ONLY : IMP_COUNTER_LAYERED] += delta;
    counts[IMP_COUNTER_TARGETS] += delta;
}

// Takes a region from the first free sheet with room. On success the target is marked available
// but has no material yet, so RenderTarget must follow. A sheet filled by this stays in the free
// list until MoveFullSheets runs.
bool AllocateRegion(uint32_t targetId, uint32_t angle) {
    Manager& m = M();
    ImpostorTargetSet& set = SetAt(targetId);
    ImpostorTarget& t = TargetAt(targetId, angle);
    ASSERT(t.status == IMP_STATUS_NOT_AVAILABLE);
    for (HandleRec* sheet : m.freeSheets) {
        uint32_t rect[4];
        HandleRec* texture = GrTextureSheetAlloc(sheet, {t.width, t.height}, rect);
        if (!texture)
            continue;
        // Turns pixels into fractions of the sheet, even entries by width and odd ones by height.
        // On a 1024 by 1024 sheet {256, 0, 512, 256} becomes {0.25, 0, 0.5, 0.25}.
        for (uint32_t i = 0; i < 4; ++i)
            t.region[i] = float(rect[i]) / float(i & 1 ? m.sheetHeight : m.sheetWidth);
        t.renderTarget = texture;
        t.status = IMP_STATUS_AVAILABLE;
        CountTarget(set, t, 1);
        m.allocated = 1;
        return true;
    }
    return false;
}

// Draws what DrawIntoRegion collected in modelArray and flushes at once, so the pass is submitted
// before the device state changes. An effect added here stays on the model, which lasts only for
// this render.
void RenderPass(bool withEffect, HModel model) {
    Manager& m = M();
    if (withEffect)
        ModelAddEffect(model, SECOND_PASS_EFFECT);
    GrDeviceRenderModels(nullptr, m.modelArray.Count(), m.modelArray.Ptr(), 0);
    GrDeviceFlush(nullptr);
}

// The model drawn into the target's region from the target's eye.
void DrawIntoRegion(ImpostorTargetSet& set, ImpostorTarget& t, HModel model) {
    Manager& m = M();
    // The array is shared by all renders, so it is emptied before the model adds its parts. The
    // early return below comes before any device state is touched.
    m.modelArray.Shrink(0);
    ModelDraw(model, 0, &m.modelArray, 0);
    if (!m.modelArray.Count())
        return; // nothing to show: the region stays clear
    GrModelsSetFrustum(m.modelArray.Count(), m.modelArray.Ptr());
    GrDeviceFlush(nullptr); // a texture target is set outside a sub-frame
    GrDeviceSetRenderTarget(nullptr, t.renderTarget, 1);
    GrDevicePushHaze(nullptr);
    const uint32_t black = 0;
    GrDeviceSetHaze(nullptr, &black, 0, 0);
    GrDeviceSetHazeSecondary(nullptr, 0, 0);
    const uint32_t debugMode = GrDeviceGetDebugMode(nullptr);
    if (debugMode != DEBUG_MODE_OVERLAY)
        GrDeviceSetDebugMode(nullptr, 0);
    // Set ahead of the clear and the draw, because the sheet also holds other targets' pictures.
    GrDeviceSetViewport(nullptr, t.region);
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    const bool second =
        GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & MODEL_IMPOSTOR_CAPS_SECOND_PASS;
    // With ordinary materials the model is drawn plainly first and then, if the device can, once
    // more with the effect. A set with binary materials only gets a single pass, with the effect
    // when supported.
    if (set.binaryOnly) {
        RenderPass(second, model);
    } else {
        RenderPass(false, model);
        if (second)
            RenderPass(true, model);
    }
    // From here the target, viewport, haze and debug mode go back to what the rest of the frame
    // expects. Leaving one out would affect drawing that follows.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1);
    const float whole[4] = {0, 0, 1, 1};
    GrDeviceSetViewport(nullptr, whole);
    GrDevicePopHaze(nullptr);
    GrDeviceSetDebugMode(nullptr, debugMode);
    ++m.perfCounts[IMP_COUNTER_RENDERS];
}

// Renders one target's picture and builds the material that shows it. The region must be allocated
// and t.mtl must be null, so a second render has to close the old material first. A temporary
// model is created from the records, posed, drawn and closed again.
void RenderTarget(uint32_t targetId, uint32_t angle) {
    ImpostorTargetSet& set = SetAt(targetId);
    ImpostorTarget& t = TargetAt(targetId, angle);
    ASSERTMSG(t.status != IMP_STATUS_NOT_AVAILABLE,
              "m_targetSetRef[targetId]->targets[angle].status != IMP_STATUS_NOT_AVAILABLE");
    ASSERTMSG(!t.mtl, "!m_targetSetRef[targetId]->targets[angle].mtl");
    const uint32_t flags = RENDER_CREATE_FLAGS | (set.createFlag & MODEL_IMPOSTOR_CREATE_FLAG);
    HModel model = ModelCreateFromRecords(set.geom, set.skel, set.position, flags);
    const float forward[3] = {set.forward[0], set.forward[1], 0};
    ModelSetPosition(model, set.position, forward, UP);
    ModelFromHandle(model)->m_flags |= MODEL_FLAGS_AT_CREATION;
    // No crossfade, because the model is drawn just once and has no time to blend into the pose.
    ModelPlaySequenceById(model, MODEL_IMPOSTOR_SEQUENCE, MODEL_PLAY_NO_CROSSFADE);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // Uses the bounds and depth from ProjectBounds, so the picture covers the same rectangle that
    // BuildQuad turns into the quad.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, set.bounds, set.depth);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    const float target[3] = {set.position[0], set.position[1], set.position[2] - LOOK_HEIGHT};
    GrTransformLookAt(GR_TRANSFORM_VIEW, t.eye, target, UP);
    DrawIntoRegion(set, t, model);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    ModelClose(model);
    uint32_t bytes = 0;
    const uint8_t* data = ModelImpostorShaderData(&bytes);
    const uint32_t transform = 0;
    // Wraps the region's texture in a material; quads compare its handle with their own to see
    // whether they must change.
    t.mtl = GrMaterialCreateFromShaderData(bytes, data, 1, &t.renderTarget, 1, &transform,
                                           MATERIAL_FLAGS);
    ASSERTMSG(t.mtl, "mtl");
}

// Moves sheets without space out of the list that AllocateRegion searches. The number of visits is
// fixed at the start, and erase supplies the next position, so moving an entry does not upset the
// walk.
void MoveFullSheets() {
    Manager& m = M();
    uint32_t visits = m.freeSheetCount;
    for (auto it = m.freeSheets.begin(); it != m.freeSheets.end() && visits--;) {
        ASSERTMSG(*it, "(*curr).sheet");
        if (!GrTextureSheetIsFull(*it)) {
            ++it;
            continue;
        }
        ASSERTMSG(m.freeSheetCount, "m_freeSheetCount");
        m.fullSheets.push_back(*it);
        it = m.freeSheets.erase(it);
        --m.freeSheetCount;
        ++m.fullSheetCount;
    }
}

// The way back: sheets that gained space through released regions can be allocated from again. It
// has to run after releases, or the space stays out of AllocateRegion's reach.
void MoveFreedSheets() {
    Manager& m = M();
    uint32_t visits = m.fullSheetCount;
    for (auto it = m.fullSheets.begin(); it != m.fullSheets.end() && visits--;) {
        ASSERTMSG(*it, "(*curr).sheet");
        if (GrTextureSheetIsFull(*it)) {
            ++it;
            continue;
        }
        ASSERTMSG(m.fullSheetCount, "m_fullSheetCount");
        m.freeSheets.push_back(*it);
        it = m.fullSheets.erase(it);
        --m.fullSheetCount;
        ++m.freeSheetCount;
    }
}

// Only asks; nothing is reserved, so a later AllocateRegion must still be checked.
bool FreeSheetHasRoom(uint32_t width, uint32_t height) {
    for (HandleRec* sheet : M().freeSheets)
        if (GrTextureSheetCanFit(sheet, {width, height}))
            return true;
    return false;
}

// Gives one target's region back. Quads of impostors on this set are first switched to the dummy
// material, so none goes on showing the one closed below. That includes quads showing another
// angle; ModelImpostorUse puts their material back at the next use. The caller runs
// MoveFreedSheets afterwards.
void ReleaseRender(uint32_t targetId, uint32_t angle) {
    Manager& m = M();
    ImpostorTargetSet& set = SetAt(targetId);
    ImpostorTarget& t = TargetAt(targetId, angle);
    ASSERTMSG(m.perfCounts[IMP_COUNTER_TARGETS], "s_perfCounts[IMP_COUNTER_TARGETS]");
    ASSERTMSG(m.dummyMtl, "s_dummyMtl");
    for (std::unique_ptr<Impostor>& imp : m.impostors)
        if (imp->live && imp->targetId == targetId && imp->grImpostor &&
            imp->material != m.dummyMtl) {
            GrModelSetMaterialAll(imp->grImpostor, m.dummyMtl);
            imp->material = m.dummyMtl;
        }
    HandleCloseIfOpen(t.mtl);
    HandleCloseIfOpen(t.renderTarget);
    t.mtl = nullptr;
    t.renderTarget = nullptr;
    t.status = IMP_STATUS_NOT_AVAILABLE;
    t.requestCount = 0;
    CountTarget(set, t, -1);
}

// Drops one reference. With the last one the renders go, the set leaves the hash and its slot
// becomes reusable. Callers must have copied what they still need from the set.
void ReleaseSetReference(uint32_t targetId) {
    Manager& m = M();
    ImpostorTargetSet& set = SetAt(targetId);
    if (--set.count)
        return;
    for (uint32_t angle = 0; angle < set.numAngles; ++angle)
        if (set.targets[angle].status != IMP_STATUS_NOT_AVAILABLE)
            ReleaseRender(targetId, angle);
    MoveFreedSheets();
    auto range = m.setHash.equal_range(set.hash);
    // Other sets can share the hash, so only the entry with this index is erased. The loop must
    // stop there, since the erased iterator can't be advanced.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == targetId) {
            m.setHash.erase(it);
            break;
        }
    m.freeSets.push_back(targetId);
}

// Every render, quad and sheet released; impostors stay, showing nothing until enabled again.
void ReleaseAll() {
    Manager& m = M();
    for (std::unique_ptr<ImpostorTargetSet>& set : m.sets)
        for (ImpostorTarget& t : set->targets) {
            HandleCloseIfOpen(t.mtl);
            HandleCloseIfOpen(t.renderTarget);
            t.mtl = nullptr;
            t.renderTarget = nullptr;
            t.status = IMP_STATUS_NOT_AVAILABLE;
        }
    // Quads go before the dummy material they may show. lastAlpha returns to 0 with them, so a
    // rebuilt quad gets its opacity sent again.
    for (std::unique_ptr<Impostor>& imp : m.impostors) {
        HandleCloseIfOpen(imp->grImpostor);
        imp->grImpostor = nullptr;
        imp->material = nullptr;
        imp->lastAlpha = 0;
    }
    for (HandleRec* sheet : m.freeSheets)
        HandleClose(sheet);
    for (HandleRec* sheet : m.fullSheets)
        HandleClose(sheet);
    m.freeSheets.clear();
    m.fullSheets.clear();
    m.freeSheetCount = m.fullSheetCount = 0;
    std::fill(std::begin(m.perfCounts), std::end(m.perfCounts), 0);
    m.enabled = 0;
    HandleCloseIfOpen(m.dummyMtl);
    m.dummyMtl = nullptr;
}

struct RankEntry {
    uint32_t requests, set, angle;
};

// Lists the targets of all sets, most requested first; three sets give 24 entries. Requests count
// only if stamped with this very now and the set is in use, so old requests rank as 0. The order
// among equals is unspecified.
std::vector<RankEntry> RankTargets(uint32_t now) {
    std::vector<RankEntry> entries;
    const Manager& m = M();
    for (const std::unique_ptr<ImpostorTargetSet>& set : m.sets) {
        ASSERT(set->numAngles == MODEL_IMPOSTOR_ANGLES);
        for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
            const ImpostorTarget& t = set->targets[a];
            const bool current = t.requestStamp == now && set->count;
            entries.push_back({current ? t.requestCount : 0, set->index, a});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const RankEntry& a, const RankEntry& b) { return a.requests > b.requests; });
    return entries;
}

bool HasRender(const RankEntry& e) {
    return SetAt(e.set).targets[e.angle].status != IMP_STATUS_NOT_AVAILABLE;
}

// The most requested targets take the regions of the least requested ones.
void Rebalance(uint32_t now) {
    Manager& m = M();
    std::vector<RankEntry> entries = RankTargets(now);
    // Taken before any release, so it stays the dividing rank although the counter changes during
    // the loops.
    const int32_t k = m.perfCounts[IMP_COUNTER_TARGETS] - 1;
    int32_t last = int32_t(entries.size()) - 1;
    for (; last > k; --last) {
        if (entries[size_t(last)].requests > 0)
            break;
        if (HasRender(entries[size_t(last)]))
            ReleaseRender(entries[size_t(last)].set, entries[size_t(last)].angle);
    }
    MoveFreedSheets();
    // Reaching k means nothing below it was requested, so the releases above were enough.
    if (last == k || k < 1)
        return;
    for (int32_t i = 0; i < k; ++i) {
        const RankEntry& want = entries[size_t(i)];
        if (!want.set || HasRender(want))
            continue;
        bool placed = false;
        // Targets differ in size, so one victim may not make enough room and the walk goes on to
        // the next. When no victim is left, the function ends.
        for (; last > k && !placed; --last) {
            const RankEntry& victim = entries[size_t(last)];
            if (!HasRender(victim))
                continue;
            ReleaseRender(victim.set, victim.angle);
            MoveFreedSheets();
            if (AllocateRegion(want.set, want.angle)) {
                RenderTarget(want.set, want.angle);
                MoveFullSheets();
                placed = true;
                ++last; // the walk resumes at the same place
            }
        }
        if (!placed)
            return;
    }
}

// A reset loses the pictures but not the regions, so targets keep their place and are only drawn
// again. If the device no longer supports sheets, everything is released and impostors are
// switched off.
void RenderAgainAfterReset() {
    Manager& m = M();
    if (!DeviceHasSheets()) {
        ReleaseAll();
        return;
    }
    for (std::unique_ptr<ImpostorTargetSet>& set : m.sets)
        for (uint32_t a = 0; a < set->numAngles; ++a) {
            ImpostorTarget& t = set->targets[a];
            if (t.status == IMP_STATUS_NOT_AVAILABLE)
                continue;
            // RenderTarget insists on a null material and makes a new one, which ModelImpostorUse
            // then notices as a change.
            HandleCloseIfOpen(t.mtl);
            t.mtl = nullptr;
            RenderTarget(set->index, a);
        }
}

} // namespace

// Numbers eight sectors of 45 degrees: (-2, 1) gives 0, (-1, 2) gives 1, and so on round to (-2,
// -1), which gives 7. Used for a model's facing and for the direction from camera to model; the
// numbers must agree with EYE_DIRECTIONS. On equal magnitudes the second half decides, so (1, 1)
// gives 2.
uint32_t ModelImpostorSector(float x, float y) {
    if (std::fabs(x) > std::fabs(y)) {
        if (y > 0)
            return x >= 0 ? 3 : 0;
        return x >= 0 ? 4 : 7;
    }
    if (y > 0)
        return x >= 0 ? 2 : 1;
    return x >= 0 ? 5 : 6;
}

// Small models get a small square and others a large one, narrowed for extreme shapes. Radius 40
// and height 80 give small by small; radius 100 and height 40 give a small height; radius 20 and
// height 100 give a small width, as 100 exceeds 4 x 20.
void ModelImpostorTargetSize(float radius, float top, float bottom, uint32_t* width,
                             uint32_t* height) {
    const float h = std::fabs(top - bottom);
    *width = *height = MODEL_IMPOSTOR_LARGE;
    if (radius <= 45 && h <= 90)
        *width = *height = MODEL_IMPOSTOR_SMALL;
    else if (radius > 2 * h)
        *height = MODEL_IMPOSTOR_SMALL;
    else if (h > 4 * radius)
        *width = MODEL_IMPOSTOR_SMALL;
}

// Creates the sheets and the dummy material. The sheet lists must be empty, so a second start
// needs a shutdown in between. Without device support nothing is set up, and impostors stay
// disabled.
void ModelImpostorStartup() {
    Manager& m = M();
    ASSERTMSG(!m.freeSheetCount, "!m_freeSheetCount");
    if (!DeviceHasSheets())
        return;
    m.sheetWidth = m.sheetHeight = MODEL_IMPOSTOR_SHEET_SIZE;
    m.enabled = 1;
    m.allocated = 1;
    m.freeSheetCount = MODEL_IMPOSTOR_SHEETS;
    m.fullSheetCount = 0;
    std::vector<HandleRec*> textures;
    for (uint32_t i = 0; i < MODEL_IMPOSTOR_SHEETS; ++i) {
        HandleRec* sheet = GrTextureSheetCreate({m.sheetWidth, m.sheetHeight});
        m.freeSheets.push_back(sheet);
        textures.push_back(GrTextureSheetGetTexture(sheet));
    }
    GrDevicePreloadTextures(nullptr, uint32_t(textures.size()), textures.data());
    // These handles were needed only for preloading; the sheets stay in freeSheets.
    for (HandleRec* texture : textures)
        HandleClose(texture);
    m.dummyMtl = MakeDummyMaterial();
    // Resets before this point concern no picture, so counting starts here.
    m.lastResetCount = GrDeviceGetResetCount(nullptr);
    m.lastBookkeeping = 0;
}

void ModelImpostorShutdown() {
    ReleaseAll();
}

int32_t ModelImpostorsEnabled() {
    return M().enabled;
}

// Returns an id that is never 0. The vertical part of forward is ignored, as only the horizontal
// facing selects a set. The returned impostor holds a reference on its set until
// ModelImpostorDestroy.
uint32_t ModelImpostorCreate(ModelGeometryFile* geom, ModelSkeletonFile* skel,
                             const float position[3], float forwardX, float forwardY, float,
                             const float up[3], uint32_t angles, uint32_t createFlag) {
    Manager& m = M();
    const float forward[3] = {forwardX, forwardY, 0};
    uint32_t id;
    if (!m.freeImpostors.empty()) {
        id = m.freeImpostors.back();
        m.freeImpostors.pop_back();
    } else {
        id = uint32_t(m.impostors.size());
        m.impostors.push_back(std::make_unique<Impostor>());
    }
    ASSERTMSG(id, "impostorId");
    Impostor& imp = *m.impostors[id];
    imp = Impostor{};
    imp.index = id;
    imp.live = true;
    imp.numAngles = angles;
    std::copy(position, position + 3, imp.position);
    imp.lastTime = uint32_t(-1);
    float dir[2];
    Horizontal(forward, dir);
    Orientation(&imp, up, dir);
    imp.targetId = FindOrCreateSet(geom, skel, createFlag, position, forward);
    // Without sheets nothing is ever drawn: the quad waits for a first use.
    if (m.enabled)
        BuildQuad(&imp);
    return id;
}

// Accepts 0 as no impostor and returns 0 for it. The set is released while the quad still exists,
// because ReleaseRender may change the quad's material. The slot is then reset but keeps its
// index, which the assertion above checks.
uint32_t ModelImpostorDestroy(uint32_t id) {
    if (!id)
        return 0;
    Impostor& imp = ImpostorAt(id);
    ASSERT(imp.index == id);
    if (imp.targetId)
        ReleaseSetReference(imp.targetId);
    HandleCloseIfOpen(imp.grImpostor);
    imp = Impostor{};
    imp.index = id;
    M().freeImpostors.push_back(id);
    return 1;
}

// Within the same sector only the position is taken over. A new sector means another set; the quad
// itself can stay, as its size comes from the skeleton alone.
void ModelImpostorMove(uint32_t id, const float position[3], const float forward[3],
                       const float up[3]) {
    if (!id)
        return;
    Impostor& imp = ImpostorAt(id);
    std::copy(position, position + 3, imp.position);
    float dir[2];
    Horizontal(forward, dir);
    const ImpostorTargetSet& set = SetAt(imp.targetId);
    if (ModelImpostorSector(dir[0], dir[1]) == set.sector)
        return;
    // Copied before the release, because the set may be freed by it and refilled at once by
    // FindOrCreateSet.
    ModelGeometryFile* geom = set.geom;
    ModelSkeletonFile* skel = set.skel;
    const uint32_t flag = set.createFlag;
    ReleaseSetReference(imp.targetId);
    imp.targetId = FindOrCreateSet(geom, skel, flag, position, forward);
    Orientation(&imp, up, dir);
}

// Device resets are handled on each call, the bookkeeping once per interval. Rebalance sees only
// requests made with the same now, so the frame's ModelImpostorUse calls must come first to count.
void ModelImpostorUpdate(uint32_t now) {
    Manager& m = M();
    if (!m.enabled)
        return;
    const uint32_t resets = GrDeviceGetResetCount(nullptr);
    if (resets != m.lastResetCount) {
        m.lastResetCount = resets;
        RenderAgainAfterReset();
        // The reset may have ended in ReleaseAll, after which there are no sheets to look after.
        if (!m.enabled)
            return;
    }
    // The signed difference survives a wrap of the clock. With a last time of 0xFFFFFFF0 and an
    // interval of 0x20 the sum is 0x10, and at 0x18 the difference is 8, so the work runs.
    if (int32_t(now - (m.lastBookkeeping + MODEL_IMPOSTOR_UPDATE_TICKS)) <= 0)
        return;
    m.lastBookkeeping = now;
    m.perfCounts[IMP_COUNTER_RENDERS] = 0;
    // If no region was allocated since the last pass, the sheets can't have become fuller, and
    // there is nothing to do.
    if (!m.allocated)
        return;
    MoveFullSheets();
    MoveFreedSheets();
    if (!FreeSheetHasRoom(MODEL_IMPOSTOR_SMALL, MODEL_IMPOSTOR_SMALL))
        Rebalance(now);
    // Cleared last, since Rebalance allocates too and would set it again.
    m.allocated = 0;
}

// Decides whether the quad can be shown for this camera and prepares it; 1 means ready, 0 means
// draw the model. Set and angle together select the picture: the set by the model's facing, the
// angle by the direction from the camera. considered is written only when the distance check lets
// the call pass, so the caller must initialise it.
uint32_t ModelImpostorUse(uint32_t id, const float* camera, float thresholdSq, uint32_t now,
                          uint32_t flags, uint32_t* considered) {
    Impostor& imp = ImpostorAt(id);
    ASSERTMSG(imp.numAngles == MODEL_IMPOSTOR_ANGLES, "(*imp)->numAngles == MODEL_IMPOSTOR_ANGLES");
    const float d[3] = {imp.position[0] - camera[0], imp.position[1] - camera[1],
                        imp.position[2] - camera[2]};
    const float q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    float dir[2];
    Horizontal(d, dir);
    const uint32_t angle = ModelImpostorSector(dir[0], dir[1]);
    ImpostorTarget& t = TargetAt(imp.targetId, angle);
    const bool available = t.status != IMP_STATUS_NOT_AVAILABLE;
    const bool room = FreeSheetHasRoom(t.width, t.height);
    const bool want = q >= thresholdSq && (room || available);
    const bool frozen = flags & MODEL_IMPOSTOR_USE_FROZEN;
    // The value -1 marks a fade that has not started, and the clamp below can't produce it. The
    // first use jumps straight to full or zero instead of fading in.
    if (imp.fade == -1) {
        imp.fade = want ? MODEL_IMPOSTOR_FADE_TICKS : 0;
        imp.lastTime = now;
    }
    if (!frozen) {
        const int32_t delta = int32_t(now - imp.lastTime);
        // Moves by the ticks since the last use, up when wanted and down when not: 50 after 30
        // ticks becomes 80 or 20. The 64-bit sum keeps a long pause from overflowing before the
        // clamp.
        const int64_t fade = int64_t(imp.fade) + (want ? delta : -int64_t(delta));
        imp.fade = int32_t(std::clamp<int64_t>(fade, 0, MODEL_IMPOSTOR_FADE_TICKS));
        imp.lastTime = now;
    }
    if ((flags & MODEL_IMPOSTOR_USE_REFUSE_NEAR) && q < thresholdSq)
        return 0;
    // The request is noted before it is known whether a region can be had. A target turned away
    // below thus still ranks in Rebalance and can get a region later.
    if (!frozen && (q >= thresholdSq || imp.fade != 0)) {
        if (t.requestStamp == now) {
            ++t.requestCount;
        } else {
            t.requestStamp = now;
            t.requestCount = 1;
            t.priority = 0;
        }
        // Keeps the highest fade among the impostors that asked for this target at this time.
        t.priority = std::max(t.priority, uint32_t(imp.fade));
    }
    *considered = 1;
    if (!available && !room)
        return 0;
    // A quad is absent after creation with impostors disabled, after ReleaseAll, or after a failed
    // build.
    if (!imp.grImpostor)
        BuildQuad(&imp);
    if (!imp.grImpostor)
        return 0;
    if (t.status == IMP_STATUS_NOT_AVAILABLE && AllocateRegion(imp.targetId, angle))
        RenderTarget(imp.targetId, angle);
    if (!t.mtl)
        return 0; // no region after all: the model is drawn in full
    // Sharing a material saves this step as long as the camera stays in the same sector. The
    // texture transform changes along with the material, because each region lies elsewhere on its
    // sheet.
    if (t.mtl != imp.material) {
        GrModelSetMaterial(imp.grImpostor, 0, t.mtl);
        imp.material = t.mtl;
        const float* r = t.region;
        const float u0 = r[0] + TEXTURE_INSET, v0 = r[1] + TEXTURE_INSET;
        const float u1 = r[2] - TEXTURE_INSET, v1 = r[3] - TEXTURE_INSET;
        // For a region {0.5, 0.25, 0.75, 0.5} the translation is (0.506, 0.744, 0) and the scale
        // (0.238, -0.238, 1). The negative scale flips v.
        const float translate[3] = {u0, 1 - v0, 0};
        const float scale[3] = {u1 - u0, -(v1 - v0), 1};
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, translate);
        GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        GrModelSetTexTransform(imp.grImpostor, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
    return 1;
}

int32_t ModelImpostorGetFade(uint32_t id) {
    return ImpostorAt(id).fade;
}

// Null as long as no quad could be built. The handle remains the impostor's, so the caller must
// not close it.
HandleRec* ModelImpostorGetGrModel(uint32_t id) {
    return ImpostorAt(id).grImpostor;
}

// Places the quad from twelve floats of basis, with the fourth column replaced by the impostor's
// own position. The world transform is overwritten and not restored.
void ModelImpostorSetTransform(uint32_t id, const float* basisRows, const float viewDir[2],
                               float scale) {
    Impostor& imp = ImpostorAt(id);
    float rows[3][4];
    std::memcpy(rows, basisRows, sizeof rows);
    for (uint32_t r = 0; r < 3; ++r)
        rows[r][3] = imp.position[r];
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformApplyMatrix(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    // Blend weight between the two prepared tilts, between 0 and 1 for a unit viewDir: (0.6, 0.8)
    // gives 0.64. The sideways tilt changes sign with the side it is seen from.
    const float t = viewDir[1] * viewDir[1];
    ModelQuat a = imp.orientA;
    if (viewDir[1] > 0)
        a.y = -a.y;
    float rotation[3][4];
    QuatBlendToMatrix(imp.orientB, a, t, rotation);
    GrTransformApplyMatrix(GR_TRANSFORM_WORLD, rotation[0], rotation[1], rotation[2]);
    if (scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, scale);
    if (!imp.grImpostor)
        BuildQuad(&imp);
    if (imp.grImpostor)
        GrModelSetTransform(imp.grImpostor, 0);
}

// Splits one opacity between quad and model by the fade. With opacity 255 and the fade half done
// the quad gets 127 and the model 128, so the two add up to the whole. The result is 1 once the
// fade is complete.
uint32_t ModelImpostorSetOpacity(uint32_t id, float opacity, uint8_t* modelAlpha) {
    Impostor& imp = ImpostorAt(id);
    const uint8_t a =
        uint8_t(int32_t(opacity * float(imp.fade) / float(MODEL_IMPOSTOR_FADE_TICKS)));
    *modelAlpha = uint8_t(int32_t(opacity - float(a)));
    // lastAlpha changes only when a quad receives the value, so a quad built later still gets its
    // colour.
    if (a != imp.lastAlpha && imp.grImpostor) {
        imp.lastAlpha = a;
        GrModelSetSubmodelColor(imp.grImpostor, 0, uint32_t(a) << 24 | 0xFFFFFF);
    }
    return imp.fade >= MODEL_IMPOSTOR_FADE_TICKS;
}

const Impostor* ModelImpostorGet(uint32_t id) {
    return &ImpostorAt(id);
}

// The set is shared by the impostors that refer to it, so a change through this pointer reaches
// them all.
ImpostorTargetSet* ModelImpostorGetSet(uint32_t targetId) {
    return &SetAt(targetId);
}

// The render counter covers only the current bookkeeping interval, since ModelImpostorUpdate
// zeroes it; the others follow the regions now allocated.
int32_t ModelImpostorPerfCount(uint32_t counter) {
    ASSERT(counter < IMP_COUNTERS);
    return M().perfCounts[counter];
}

uint32_t ModelImpostorSheetCount(bool full) {
    return full ? M().fullSheetCount : M().freeSheetCount;
}

// Null before a successful startup and after ReleaseAll. The manager keeps ownership of the
// handle.
HandleRec* ModelImpostorDummyMaterial() {
    return M().dummyMtl;
}
