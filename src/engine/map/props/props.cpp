// The props layer: creation and destruction, placing props in the partition, the per-frame
// collection of visible props by cell and visibility bit, and the lookups and settings game
// code reaches by prop index.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/map/mapapi.h"
#include "engine/map/props/propsint.h"
#include "engine/services/partition.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

using IProps::Prop;

namespace {

constexpr const char* PROP_INDEX = "propIndex < props->propArray.Count()";
constexpr unsigned LIST_CHUNK = 64;
constexpr unsigned ADJUST_CHUNK = 10;
constexpr unsigned CALLBACK_CHUNK = 32;
constexpr unsigned POINT_CHUNK = 32;
constexpr unsigned REGION_CHUNK = 128;
// A level-3 row of the visibility window: 25 map chunks of two cells, the camera's chunk 12.
constexpr int32_t VIS_ROW_BITS = int32_t(MAP_CX >> PROPS_VIS_LEVEL);
constexpr uint32_t VIS_ROW_WORDS = (uint32_t(VIS_ROW_BITS) + 31) / 32;
constexpr int32_t VIS_CAMERA_BIT = 24; // bit of the camera chunk's first cell
constexpr uint32_t CHUNK_SAMPLES = 32;
constexpr uint32_t CELL_SAMPLES_LOG2 = 4;

// PropsCreate reads it once to fix viewRange, so a new value reaches only layers created
// afterwards.
std::atomic<uint32_t> s_detail{1};

Prop* At(const Props* props, uint32_t propIndex) {
    ASSERTMSG(props, "props");
    ASSERTMSG(propIndex < props->propArray.Count(), PROP_INDEX);
    return props->propArray[propIndex];
}

// Bit n of a row of level-3 visibility words; bits outside the window are not seen.
bool VisBit(const uint32_t* level, int32_t row, int32_t column) {
    if (!level || row < 0 || row >= VIS_ROW_BITS || column < 0 || column >= VIS_ROW_BITS)
        return false;
    // With two words a row, row 2 and column 37 read word 2 * 2 + 1 = 5 and shift it by 37 % 32 =
    // 5.
    return level[uint32_t(row) * VIS_ROW_WORDS + uint32_t(column) / 32] >> (column % 32) & 1;
}

// A prop whose flags exempt it from what a mode shows gets no overlay; mode 2 combines modes 0 and
// 1, so either flag is enough there. Mode 5 has none because PropsApplyOverlay changes the texture
// mode instead.
uint32_t OverlayKind(uint32_t mode, uint32_t flags) {
    switch (mode) {
    case 0:
        return flags & PROP_NO_OUTLINE ? PROP_OVERLAY_NONE : 2;
    case 1:
        return flags & PROP_NO_SIGHT ? PROP_OVERLAY_NONE : 1;
    case 2:
        return flags & (PROP_NO_OUTLINE | PROP_NO_SIGHT) ? PROP_OVERLAY_NONE : 3;
    case 3:
        return 9;
    case 4:
        return 10;
    case 5:
    case 6:
        return PROP_OVERLAY_NONE;
    }
    ASSERTMSG(false, "No valid case for switch variable 'props->visMode'");
    return PROP_OVERLAY_NONE;
}

// XOR ignores order, so {1, 2, 3, 4, 5} and {2, 1, 3, 4, 5} hash alike. PropsSetTexAdjust uses the
// hash to skip unequal entries quickly and still has to compare the values.
uint32_t AdjustHash(const float values[5]) {
    uint32_t hash = 0;
    for (int i = 0; i < 5; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        hash ^= bits;
    }
    return hash;
}

} // namespace

// Indexes a run of zero-terminated names that ends at an empty one: "ab" and "c" give offsets 0
// and 3, each step passing a name and its terminator. The text is not copied, so the list must
// outlive the object.
PropsNames::PropsNames(const char16_t* list) : m_list(list ? list : u"") {
    for (uint32_t at = 0; m_list[at]; at += StrLen(m_list + at) + 1)
        m_charIndex.Add(at);
}

// Makes the key of modelDataHash, so "a.mdl" and "A.MDL" share one PropModelData. Letters outside
// a to z keep their case, and name must not be null.
std::u16string PropsFoldName(const char16_t* name) {
    std::u16string folded(name);
    for (char16_t& c : folded)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 0x20);
    return folded;
}

bool PropsRectIsValid(const float rect[4]) {
    // The rectangle comes from the map file; the partition says what it can hold.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(rect[i]))
            return false;
    // The corners are x0, y0, x1, y1. Sides of at least 1 also keep the clamp limits in
    // QueryVisibleCells in order, as their upper ends are rect[2] - 1 and rect[3] - 1.
    const float width = rect[2] - rect[0], height = rect[3] - rect[1];
    return width >= 1 && height >= 1 && PartitionRectFits(rect, PROPS_TILES_PER_CELL);
}

void PropsSetDetail(uint32_t detail) {
    s_detail = detail ? detail : 1;
}

Props* PropsCreate(const float rect[4]) {
    Props* props = new Props;
    props->keyEntries.SetGrowChunk(1);
    props->texAdjusts.SetGrowChunk(ADJUST_CHUNK);
    // Entry 0 means "none" here and in texCallbacks: a prop whose index is 0 has no adjustment or
    // callback, and the searches in the setters start at 1.
    props->texAdjusts.Add(PropTexAdjust{});
    props->texCallbacks.SetGrowChunk(CALLBACK_CHUNK);
    props->texCallbacks.Add(PropTexCallbackEntry{});
    props->outlineVertices.SetGrowChunk(POINT_CHUNK * 2);
    for (TArray<Prop*>* list :
         {&props->unculledProps, &props->propArray, &props->reflectList, &props->drawList})
        list->SetGrowChunk(LIST_CHUNK);
    props->grModels.SetGrowChunk(LIST_CHUNK);
    props->collisionPoints.SetGrowChunk(10);
    props->regionProps.SetGrowChunk(REGION_CHUNK);
    props->portalPoints.SetGrowChunk(POINT_CHUNK * 2);
    // Detail 1 gives 21504; detail 2 would give 43008 and is capped at 36864, or 24 cells. The cap
    // keeps queries inside the visibility window: from camera bit 24 or 25, 24 cells back and 23
    // ahead land on bits 0 to 48.
    props->viewRange = std::min(PROPS_VIEW_RANGE * float(s_detail.load()), PROPS_VIEW_RANGE_MAX);
    PartitionClear(&props->partition);
    props->partition.m_memberOffset = LINK_OFFSET(Prop, member);
    // A rectangle that fails the check still yields a layer, but without a partition: PropsReplace
    // and QueryVisibleCells then return early, and PropsUpdate lists just the unculled props.
    if (PropsRectIsValid(rect))
        PartitionCreate(&props->partition, rect, PROPS_TILES_PER_CELL);
    props->viewCells = MathCeilToUnsigned(props->viewRange / PROPS_CELL_UNITS);
    // Each level doubles the side a bit covers, so the difference of the two log2 values picks the
    // level where one bit covers one cell.
    props->visLevel =
        MathHighBitPos(PROPS_TILES_PER_CELL) - MathHighBitPos(MAP_VIS_TILES_PER_BIT_XY);
    props->envTexture = PropsGetModelOps().envTexture();
    return props;
}

void PropsDestroy(Props* props) {
    ASSERTMSG(props, "props");
    const PropsModelOps& ops = PropsGetModelOps();
    props->unculledProps.Clear();
    PartitionRemoveAll(&props->partition);
    // This frees the data behind each prop's modelData pointer, so the loop below may use a prop's
    // model handle but not its modelData.
    props->modelDataHash.clear();
    for (Prop* prop : props->propArray) {
        if (prop->model)
            ops.close(prop->model);
        if (props->partition.m_created)
            PartitionRemove(&props->partition, prop);
        prop->~Prop();
        props->pool.Free(prop);
    }
    props->pool.FreeAll();
    PartitionDestroy(&props->partition);
    delete props;
}

// The layer owns the returned prop. The index passed in must equal the current propArray count,
// because lookups go by array position while PropsGetSightRecords reports the stored index.
IProps::Prop* PropsPlace(Props* props, uint32_t index, const char16_t* modelName,
                         const float position[3], const float up[3], const float forward[3],
                         float scale, float radius, uint32_t flags) {
    Prop* prop = new (props->pool.Alloc(sizeof(Prop), "IProps::Prop")) Prop;
    prop->index = index;
    std::copy(position, position + 3, prop->position);
    std::copy(up, up + 3, prop->up);
    std::copy(forward, forward + 3, prop->forward);
    prop->scale = scale;
    // The first prop to use a model name creates the shared entry, and its spelling is kept. The
    // raw pointers props hold stay valid as the map grows, since the data sits behind a
    // unique_ptr.
    std::unique_ptr<PropModelData>& data = props->modelDataHash[PropsFoldName(modelName)];
    if (!data) {
        data = std::make_unique<PropModelData>();
        data->name = modelName;
    }
    prop->modelData = data.get();
    prop->flags = flags;
    props->propArray.Add(prop);
    // Zero asks for the model's own radius: 1000 at scale 2 gives 2000. Before the model's size is
    // known data->radius is 0, and the default stands in.
    if (radius == 0)
        radius = data->radius ? data->radius * scale : PROPS_DEFAULT_RADIUS;
    if (flags & PROP_UNCULLED)
        props->unculledProps.Add(prop);
    else
        PropsReplace(props, prop, radius);
    return prop;
}

void PropsReplace(Props* props, IProps::Prop* prop, float radius) {
    if (!props->partition.m_created)
        return;
    // Positions and radii come from the map file: a square that is not a number covers nothing.
    if (!std::isfinite(radius) || !std::isfinite(prop->position[0]) ||
        !std::isfinite(prop->position[1])) {
        // The prop stays in propArray, so index lookups still find it, but PropsUpdate no longer
        // meets it in a cell.
        PartitionRemove(&props->partition, prop);
        return;
    }
    PartitionPlace(&props->partition, prop, prop->position, std::fabs(radius));
}

void PropsSetFading(Props* props, bool on) {
    ASSERTMSG(props, "props");
    props->fadeDisabled = !on;
}

namespace {

void SetCamera(Props* props, const float eye[3], const float target[3]) {
    float delta[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    float dist = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
    std::copy(eye, eye + 3, props->cameraPos);
    std::copy(delta, delta + 3, props->cameraDelta);
    props->cameraDist = dist;
    // A target on the eye (cinematic data) has no direction: the last one stays, unused.
    props->cameraAimed = dist > 0 && std::isfinite(dist);
    if (props->cameraAimed)
        for (int i = 0; i < 3; ++i)
            props->cameraDir[i] = delta[i] / dist;
}

// The visible cells within viewCells of the camera into visCells.
void QueryVisibleCells(Props* props, const float eye[3]) {
    // Emptied before the early returns, so a layer without a partition does not keep the previous
    // frame's cells.
    props->visCells.Shrink(0);
    const Partition& part = props->partition;
    if (!part.m_created)
        return;
    const float* rect = part.m_worldRect;
    // An eye off the map moves to its edge. The limit lies 1 inside because the right edge already
    // counts as the next column: on a map from 0 to 49152, x = 49151 is in cell 31, while 49152
    // would be in cell 32.
    float x = std::isfinite(eye[0]) ? std::clamp(eye[0], rect[0], rect[2] - 1) : rect[0];
    float y = std::isfinite(eye[1]) ? std::clamp(eye[1], rect[1], rect[3] - 1) : rect[1];
    uint32_t column = MathFloorToUnsigned((x - rect[0]) / PARTITION_TILE_UNITS);
    uint32_t row = MathFloorToUnsigned((rect[3] - y) / PARTITION_TILE_UNITS);
    int32_t chunk[2] = {int32_t(column / CHUNK_SAMPLES), int32_t(row / CHUNK_SAMPLES)};
    int32_t cell[2] = {int32_t(column >> CELL_SAMPLES_LOG2), int32_t(row >> CELL_SAMPLES_LOG2)};
    int32_t range[4];
    for (int axis = 0; axis < 2; ++axis) {
        // The range is first column, first row, end column, end row, with the ends excluded:
        // camera cell 6 and viewCells 2 give cells 4 to 7.
        range[axis] = std::max(cell[axis] - int32_t(props->viewCells), 0);
        range[axis + 2] = cell[axis] + int32_t(props->viewCells);
        range[axis] = std::max(range[axis], int32_t(part.m_cellLimits[axis]));
        range[axis + 2] = std::min(
            {range[axis + 2], int32_t(part.m_dims[axis]), int32_t(part.m_cellLimits[axis + 2])});
    }
    if (range[0] >= range[2] || range[1] >= range[3])
        return;
    const PropsModelOps& ops = PropsGetModelOps();
    const uint32_t* seen = ops.visLevel(0, props->visLevel);
    const uint32_t* reflected = ops.visLevel(1, props->visLevel);
    for (int32_t r = range[1]; r < range[3]; ++r) {
        // The window moves by whole chunks, so bits count from the first cell of the camera's
        // chunk. With the camera in cell 7 of chunk 3, cell 8 is bit 8 - 6 + 24 = 26 and the
        // camera's own cell is bit 25.
        int32_t bitRow = r - 2 * chunk[1] + VIS_CAMERA_BIT;
        for (int32_t c = range[0]; c < range[2]; ++c) {
            const IPartition::Cell& candidate = part.m_cells[uint32_t(r) * part.m_dims[0] + c];
            if (!candidate.tags.Head())
                continue;
            int32_t bit = c - 2 * chunk[0] + VIS_CAMERA_BIT;
            uint32_t flags =
                (VisBit(seen, bitRow, bit) ? 1 : 0) | (VisBit(reflected, bitRow, bit) ? 2 : 0);
            if (flags)
                props->visCells.Add({&candidate, flags});
        }
    }
}

} // namespace

// Rebuilds both lists for a frame. The distance has to become viewCells before QueryVisibleCells
// runs, as the query takes its range from that field.
void PropsUpdate(Props* props, const float eye[3], const float target[3], float visibleDistance) {
    ASSERTMSG(props, "props");
    SetCamera(props, eye, target);
    float far = props->viewRange;
    // The distance can shorten the range fixed at creation but not extend it. A NaN fails the
    // comparison and leaves the full range; a negative value becomes 0.
    if (visibleDistance < far)
        far = std::max(visibleDistance, 0.0f);
    props->viewCells = MathCeilToUnsigned(far / PROPS_CELL_UNITS);
    props->drawList.Shrink(0);
    props->reflectList.Shrink(0);
    QueryVisibleCells(props, eye);
    // A new stamp per update marks props already listed, so a prop spanning four cells is added
    // once without a search. Each list has its own stamp because one cell may be seen directly and
    // the next only in the reflection.
    uint32_t stamp = ++props->partition.m_queryStamp;
    for (const PropsVisCell& visible : props->visCells)
        for (IPartition::Tag* tag = visible.cell->tags.Head(); tag;
             tag = visible.cell->tags.Next(tag)) {
            Prop* prop = static_cast<Prop*>(tag->member);
            if (visible.flags & 1 && prop->mainStamp != stamp) {
                prop->mainStamp = stamp;
                props->drawList.Add(prop);
            }
            if (visible.flags & 2 && prop->reflectStamp != stamp) {
                prop->reflectStamp = stamp;
                props->reflectList.Add(prop);
            }
        }
    // Appended without a stamp check, which relies on PropsPlace keeping unculled props out of the
    // partition; otherwise they could be listed twice.
    props->drawList.Append(props->unculledProps.Ptr(), props->unculledProps.Count());
    props->reflectList.Append(props->unculledProps.Ptr(), props->unculledProps.Count());
}

uint32_t PropsFindByKey(const Props* props, uint32_t key) {
    ASSERTMSG(props, "props");
    auto found = props->keyHash.find(key);
    return found == props->keyHash.end() ? PROPS_NO_KEY
                                         : props->keyEntries[found->second].propIndex;
}

uint32_t PropsGetCount(const Props* props) {
    ASSERTMSG(props, "props");
    return props->propArray.Count();
}

const char16_t* PropsGetModelName(const Props* props, uint32_t propIndex) {
    const Prop* prop = At(props, propIndex);
    return prop->model ? prop->modelData->name.c_str() : nullptr;
}

HandleRec* PropsGetModel(Props* props, uint32_t propIndex) {
    const Prop* prop = At(props, propIndex);
    return prop->model ? PropsGetModelOps().duplicate(prop->model) : nullptr;
}

void PropsApplyBlitTexture(Props* props, uint32_t propIndex, uint32_t slot) {
    const Prop* prop = At(props, propIndex);
    if (prop->model)
        PropsGetModelOps().applyBlitTexture(prop->model, slot);
}

void PropsPlaySequence(Props* props, uint32_t propIndex, uint32_t sequenceId, uint32_t playFlags) {
    Prop* prop = At(props, propIndex);
    // Stored even without a model, so that a model created later can start it; a further call
    // before then replaces it.
    prop->sequenceId = sequenceId;
    prop->sequenceFlags = playFlags;
    if (prop->model)
        PropsGetModelOps().playSequence(prop->model, sequenceId, playFlags);
}

// The prop must have a model. Slot 2 wins over slot 1, and with both empty nothing happens. If
// both flags are set, a registered callback takes the place of the adjustment. The texture handle
// is closed at the end, so a callback only borrows it.
void PropsReapplyTexture(const Props* props, const IProps::Prop* prop, bool callback, bool adjust) {
    const PropsModelOps& ops = PropsGetModelOps();
    uint32_t slot = PROP_SLOT_2;
    HandleRec* texture = ops.getBlitTexture(prop->model, PROP_SLOT_2);
    if (!texture) {
        slot = PROP_SLOT_1;
        texture = ops.getBlitTexture(prop->model, PROP_SLOT_1);
    }
    if (!texture)
        return;
    // Runs even when no callback or adjustment follows: clearing a callback arrives here with
    // index 0 and just gets the slot applied again.
    ops.applyBlitTexture(prop->model, slot);
    if (callback && prop->callbackIndex) {
        const PropTexCallbackEntry& entry = props->texCallbacks[prop->callbackIndex];
        entry.callback(texture, entry.user, slot == PROP_SLOT_2);
    } else if (adjust && prop->adjustIndex) {
        ops.textureAdjust(texture, props->texAdjusts[prop->adjustIndex].values);
    }
    ops.close(texture);
}

void PropsSetTexAdjust(Props* props, uint32_t propIndex, const float values[5]) {
    Prop* prop = At(props, propIndex);
    const uint32_t hash = AdjustHash(values);
    uint32_t index = 1;
    for (; index < props->texAdjusts.Count(); ++index) {
        const PropTexAdjust& entry = props->texAdjusts[index];
        if (entry.hash == hash && std::equal(values, values + 5, entry.values))
            break;
    }
    if (index == props->texAdjusts.Count()) {
        PropTexAdjust entry = {hash, {}};
        std::copy(values, values + 5, entry.values);
        props->texAdjusts.Add(entry);
    }
    // Equal values share one entry, so comparing indexes is enough to spot a call that changes
    // nothing.
    if (prop->adjustIndex == index)
        return;
    prop->adjustIndex = uint16_t(index);
    if (prop->model)
        PropsReapplyTexture(props, prop, false, true);
}

// Null selects entry 0 and takes the callback off the prop. Unlike PropsSetTexAdjust, a repeated
// call is not skipped: the callback runs again.
void PropsSetTexCallback(Props* props, uint32_t propIndex, PropTexCallback callback,
                         uint32_t user) {
    Prop* prop = At(props, propIndex);
    uint32_t index = 0;
    if (callback) {
        // Only the function is compared: its first registration's user value stays.
        for (index = 1; index < props->texCallbacks.Count(); ++index)
            if (props->texCallbacks[index].callback == callback)
                break;
        if (index == props->texCallbacks.Count())
            props->texCallbacks.Add({callback, user});
    }
    prop->callbackIndex = uint16_t(index);
    if (prop->model)
        PropsReapplyTexture(props, prop, true, false);
}

// The prop must have a model. The debug texture mode is set here but undone in PropsCycleVisMode,
// when it leaves mode 5.
void PropsApplyOverlay(const Props* props, const IProps::Prop* prop) {
    const PropsModelOps& ops = PropsGetModelOps();
    if (props->visMode == 5)
        ops.setTextureMode(prop->model, PROP_TEXTURE_MODE_DEBUG);
    ops.setOverlay(prop->model, OverlayKind(props->visMode, prop->flags));
}

void PropsCycleVisMode(Props* props) {
    ASSERTMSG(props, "props");
    const uint32_t old = props->visMode;
    props->visMode = (old + 1) % PROPS_VIS_MODES;
    const PropsModelOps& ops = PropsGetModelOps();
    for (const Prop* prop : props->propArray) {
        if (!prop->model)
            continue;
        if (old == 5)
            ops.setTextureMode(prop->model, PROP_TEXTURE_MODE_NORMAL);
        PropsApplyOverlay(props, prop);
    }
}

// Works before any model exists, unlike PropsGetModelName, since the name is taken straight from
// the shared model data.
void PropsGetSightRecords(const Props* props, TArray<PropSightRecord>* records) {
    ASSERTMSG(props, "props");
    for (const Prop* prop : props->propArray) {
        if (!prop)
            continue;
        PropSightRecord record = {};
        record.name = prop->modelData->name.c_str();
        std::copy(prop->position, prop->position + 3, record.position);
        std::copy(prop->forward, prop->forward + 3, record.forward);
        std::copy(prop->up, prop->up + 3, record.up);
        record.scale = prop->scale;
        record.key = prop->keyEntry ? prop->keyEntry->key : PROPS_NO_KEY;
        record.flags = prop->flags;
        record.propIndex = prop->index;
        records->Add(record);
    }
}

const uint16_t* PropsGetRegionProps(const Props* props, uint32_t* count) {
    ASSERTMSG(props, "props");
    *count = props->regionProps.Count();
    return props->regionProps.Ptr();
}

void PropsGetCollisionData(const Props* props, TArray<PropCollisionPoint>* points,
                           TArray<float>* portalPoints) {
    ASSERTMSG(props, "props");
    points->Append(props->collisionPoints.Ptr(), props->collisionPoints.Count());
    portalPoints->Append(props->portalPoints.Ptr(), props->portalPoints.Count());
}
