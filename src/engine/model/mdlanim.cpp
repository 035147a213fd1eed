#include "engine/model/mdlanim.h"
#include "engine/model/mdlfx.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlsound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmatrixrows.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grxform.h"
#include "engine/model/mdlconv.h"
#include "engine/model/mdldraw.h"

namespace {

constexpr uint32_t VEC3_BYTES = 12;
constexpr uint32_t QUAT_BYTES = 16;
constexpr uint32_t BONE_POP_MASK = 0xFF;
constexpr uint32_t BONE_LIGHT = 0x4000000;
constexpr uint32_t BONE_BILLBOARD_VIEW = 0x40000000;
constexpr uint32_t BONE_BILLBOARD_HEADING = 0x80000000;
constexpr uint32_t STRIP_ROTATION = 2;
constexpr int32_t CROSSFADE_MIN_LENGTH = 20000;
constexpr int32_t CROSSFADE_EDGE = 10000;
constexpr uint32_t TEXTURE_TRANSFORM_HEAD_BYTES = 20;
constexpr uint32_t TEX_ON_CLOCK = 0x8000000;
constexpr uint32_t TEX_HALF_SCALE = 0x20000000;
constexpr ModelQuat IDENTITY_ROTATION = {0, 0, 0, 1};
constexpr float Y_AXIS[3] = {0, 1, 0};

int32_t Time(const ModelKeyTrack& track, uint32_t i) {
    return LoadI32(track.times + 4 * i);
}

void Vec3(const uint8_t* at, float out[3]) {
    for (int c = 0; c < 3; ++c)
        out[c] = LoadF32(at + 4 * c);
}

ModelQuat Quat(const uint8_t* at) {
    return {LoadF32(at), LoadF32(at + 4), LoadF32(at + 8), LoadF32(at + 12)};
}

ModelKeyTrack Track(const uint8_t* at, uint32_t count, uint32_t valueBytes, const uint8_t** next) {
    ModelKeyTrack track{at, at + 4 * count, count};
    *next = track.values + valueBytes * count;
    return track;
}

const ModelSequenceRec* SequenceOf(const ModelInstance* instance, const ModelPlayState& state) {
    const std::vector<ModelSequenceRec>& sequences = instance->m_skel->m_skel.m_sequences;
    return state.sequence >= 0 && uint32_t(state.sequence) < sequences.size()
               ? &sequences[state.sequence]
               : nullptr;
}

// The skeleton whose tracks a state plays: the model's own, or the lineage file's.
const ModelSkeleton& AnimationOf(const ModelInstance* instance, const ModelPlayState& state) {
    const ModelSequenceRec* sequence = SequenceOf(instance, state);
    const ModelSkeletonFile* skel = instance->m_skel;
    if (sequence && sequence->lineage && sequence->lineage <= skel->m_lineage.size())
        return skel->m_lineage[sequence->lineage - 1]->m_skel;
    return skel->m_skel;
}

// The pop counts walked once over the world stack as it stands: whether they fit it (a walk
// that would pop past the bottom or push past the top is not animated), and whether no bone's
// pop and no final pop reaches below the levels the walk pushed itself (so the walk needs none
// of the matrices saved before it).
struct PopCheck {
    bool fits = true, staysInWalk = true;
};

PopCheck CheckPops(const ModelSkeleton& s) {
    uint32_t matrixIndex, pushIndex;
    IGrTransformGetIndices(GR_TRANSFORM_WORLD, &matrixIndex, &pushIndex);
    const int64_t base = pushIndex;
    // Above the walk's start: the highest level a push reaches and the lowest a pop leaves
    // (without bones, levels that pass both tests). A pop past the bottom is the first level
    // to fall below it, as pushes only climb.
    int64_t level = 0, highest = -1, lowest = 1;
    for (const ModelBoneRec& bone : s.m_bones) {
        highest = std::max(highest, ++level);
        level -= bone.flags & BONE_POP_MASK;
        lowest = std::min(lowest, level);
    }
    PopCheck check;
    check.fits = base + highest < GR_TRANSFORM_PUSH_LEVELS && base + lowest >= 0;
    check.staysInWalk = lowest >= 1;
    if (s.m_finalPop > 0) {
        check.fits &= base + level >= s.m_finalPop;
        check.staysInWalk &= level >= s.m_finalPop;
    }
    return check;
}

struct BoneSample {
    float translation[3] = {0, 0, 0};
    ModelQuat rotation = IDENTITY_ROTATION;
    float scale[3] = {1, 1, 1};
    bool rotated = false, scaled = false;
};

// QuatNlerp's steps, inline where a pose is sampled: the key values then stay in registers
// instead of passing through memory in pieces.
inline ModelQuat Nlerp(const ModelQuat& q0, const ModelQuat& q1, float f) {
    const float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    const float s = d < 0 ? -f : f;
    ModelQuat r = {(1 - f) * q0.x + s * q1.x, (1 - f) * q0.y + s * q1.y, (1 - f) * q0.z + s * q1.z,
                   (1 - f) * q0.w + s * q1.w};
    const float l = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    float k;
    if (l > 1.1f || l < 0.9f) {
        k = 1 / std::sqrt(l);
    } else {
        // A Newton step for 1/sqrt near 1.
        const float g = 3 - l;
        k = g * (12 - l * g * g) * 0.0625f;
    }
    return {r.x * k, r.y * k, r.z * k, r.w * k};
}

// QuatToMatrix's steps, inline for the bone pass.
inline void QuatRows(const ModelQuat& q, const float p[3], float rows[3][4]) {
    // Everything read before the first write: rows may overlap q or p.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float p0 = p[0], p1 = p[1], p2 = p[2];
    rows[0][0] = 1 - 2 * (y * y + z * z);
    rows[0][1] = 2 * (x * y + w * z);
    rows[0][2] = 2 * (x * z - w * y);
    rows[0][3] = p0;
    rows[1][0] = 2 * (x * y - w * z);
    rows[1][1] = 1 - 2 * (x * x + z * z);
    rows[1][2] = 2 * (y * z + w * x);
    rows[1][3] = p1;
    rows[2][0] = 2 * (x * z + w * y);
    rows[2][1] = 2 * (y * z - w * x);
    rows[2][2] = 1 - 2 * (x * x + y * y);
    rows[2][3] = p2;
}

// KeyFindHinted away from the hint, out of line; the track goes in registers, so the caller
// keeps no copy of it in memory for this rare call.
[[gnu::noinline]] float FindFar(const uint8_t* times, uint32_t count, int32_t t, uint32_t* lo) {
    return KeyFindHinted({times, nullptr, count}, t, lo);
}

// KeyFindHinted with its common cases worked here: the last frame's interval, the next one,
// and a time at or past the last key (a cross-fade holds the other pose at its end).
[[gnu::always_inline]] inline float FindHinted(const ModelKeyTrack& track, int32_t t,
                                               uint32_t* lo) {
    const uint32_t h = *lo;
    const uint32_t n = track.count;
    if (h + 2 < n) {
        const int32_t a = Time(track, h), b = Time(track, h + 1);
        if (a <= t && t < b)
            return float(t - a) / float(b - a);
        const int32_t c = Time(track, h + 2);
        if (b <= t && t < c) {
            *lo = h + 1;
            return float(t - b) / float(c - b);
        }
    } else if (h + 2 == n) {
        const int32_t a = Time(track, h), b = Time(track, h + 1);
        if (a <= t && t < b)
            return float(t - a) / float(b - a);
    }
    if (n >= 2 && t >= Time(track, n - 1) && t > Time(track, 0)) {
        *lo = n - 2;
        return 1;
    }
    return FindFar(track.times, n, t, lo);
}

// A bone's tracks at t, every kind of bone; hints as for Sample. The tracks are read here, so
// the usual bone's path never builds them in memory.
[[gnu::noinline]] BoneSample SampleTracks(const ModelSkeleton& s, uint32_t bone, int32_t t,
                                          uint32_t* hints) {
    const ModelBoneTracks tracks = ModelBoneTracksOf(s, bone);
    BoneSample out;
    if (tracks.position.count)
        KeyLerpVec3(tracks.position, t, out.translation, hints);
    if (tracks.rotation.count) {
        out.rotation = KeyLerpQuat(tracks.rotation, t, hints ? hints + 1 : nullptr);
        out.rotated = true;
    }
    if (tracks.scale.count) {
        KeyLerpVec3(tracks.scale, t, out.scale, hints ? hints + 2 : nullptr);
        out.scaled = true;
    }
    return out;
}

// A skeleton's track bytes and bone records, read once for a whole pass: the hint and pose
// stores of a pass could otherwise be taken to change them.
struct TrackSource {
    const uint8_t* data;
    const ModelBoneRec* bones;
    size_t count;
};

TrackSource SourceOf(const ModelSkeleton& s) {
    return {s.m_data.data(), s.m_bones.data(), s.m_bones.size()};
}

// The usual bone, keyed in position and rotation and not in scale, with hints: KeyLerpVec3's
// and KeyLerpQuat's steps written out, so nothing is called for it. False, with nothing
// written, for every other bone.
[[gnu::always_inline]] inline bool UsualSample(const TrackSource& s, uint32_t bone, int32_t t,
                                               uint32_t* hints, BoneSample* out) {
    if (bone >= s.count || !hints)
        return false;
    // The block's three counts first: only the usual bone's two tracks are placed here.
    const uint8_t* block = s.data + s.bones[bone].trackOffset;
    const uint32_t positions = LoadU16(block), rotations = LoadU16(block + 2);
    if (!positions || !rotations || LoadU16(block + 4))
        return false;
    const ModelKeyTrack position = {block + 6, block + 6 + 4 * positions, positions};
    const uint8_t* rotationTimes = position.values + VEC3_BYTES * positions;
    const ModelKeyTrack rotation = {rotationTimes, rotationTimes + 4 * rotations, rotations};
    const float f = FindHinted(position, t, hints);
    float a[3], b[3];
    Vec3(position.values + VEC3_BYTES * hints[0], a);
    Vec3(position.values + VEC3_BYTES * (hints[0] + 1), b);
    for (int c = 0; c < 3; ++c)
        out->translation[c] = a[c] + f * (b[c] - a[c]);
    const float g = FindHinted(rotation, t, hints + 1);
    const uint8_t* q = rotation.values + QUAT_BYTES * hints[1];
    const ModelQuat q0 = {LoadF32(q), LoadF32(q + 4), LoadF32(q + 8), LoadF32(q + 12)};
    const ModelQuat q1 = {LoadF32(q + 16), LoadF32(q + 20), LoadF32(q + 24), LoadF32(q + 28)};
    out->rotation = Nlerp(q0, q1, g);
    out->rotated = true;
    return true;
}

// Hints: null, or the bone's three intervals of the last frame (a sequence moves on a little
// each frame, so the search mostly ends at the first look).
BoneSample Sample(const ModelSkeleton& s, uint32_t bone, int32_t t, uint32_t* hints = nullptr) {
    if (bone >= s.m_bones.size())
        return BoneSample{}; // a lineage skeleton with fewer bones moves nothing here
    BoneSample out;
    if (UsualSample(SourceOf(s), bone, t, hints, &out))
        return out;
    return SampleTracks(s, bone, t, hints);
}

void Billboard(uint32_t flags) {
    if (!(flags & (BONE_BILLBOARD_VIEW | BONE_BILLBOARD_HEADING)))
        return;
    GrTransformRemoveRotation(GR_TRANSFORM_WORLD, STRIP_ROTATION);
    const float* view = ModelCurrentView();
    const float* rows = flags & BONE_BILLBOARD_HEADING ? view + 15 : view + 3;
    GrTransformApplyMatrix(GR_TRANSFORM_WORLD, rows, rows + 4, rows + 8);
}

// The world stack itself, for walks whose pops reach below the levels they pushed.
struct WorldStack {
    HGrModel model;
    HGrModel effect; // also set, or null

    void PushPop(uint32_t pop) { GrTransformPushPop(GR_TRANSFORM_WORLD, pop); }
    void Rows(const float rows[3][4]) {
        GrTransformApplyMatrix(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    }
    void RowsThenTranslate(const float rows[3][4], const float t[3]) {
        Rows(rows);
        Translate(t);
    }
    void Translate(const float t[3]) { GrTransformTranslate(GR_TRANSFORM_WORLD, t); }
    void ToWorld() {}
    void FromWorld() {}
    uint32_t Flags() const { return GrTransformGetCurrent(GR_TRANSFORM_WORLD)->flags; }
    void Store(uint32_t matrix) {
        GrModelSetTransform(model, matrix);
        if (effect)
            GrModelSetTransform(effect, matrix);
    }
    void Skip() {}
    void End() {}
};

// The same steps on matrices of its own, with the same products in the same order (so the
// same bits), stored in bulk. Each bone's matrix is made in an entry of its own, read from its
// parent's in place of a copy, and the levels keep pointers: a push copies no matrix, and a
// run of stored matrices goes to the model straight from the entries. The world stack is
// touched only for the rare bone steps that work on it (billboards, scales, lights, action
// points), through one pushed level.
struct LocalStack {
    static constexpr uint32_t KEPT = 64; // entries held in the walk's own frame

    HGrModel model;
    HGrModel effect;
    GrMatrix* made;          // made[0] the walk's start, made[i + 1] bone i's matrix
    const GrMatrix* top;     // the current matrix: the parent's until the bone's first step
    GrMatrix* own = nullptr; // the entry of the bone being walked
    uint32_t level = 0;      // relative to the walk's start; levels[0] is never read
    const GrMatrix* levels[GR_TRANSFORM_PUSH_LEVELS + 1];
    bool pushed = false;     // the world stack holds the walk's level
    uint32_t first = 0;      // matrix index of the run's first entry
    GrMatrix* run = nullptr; // the run's first entry
    uint32_t count = 0;
    GrMatrix kept[KEPT];
    std::vector<GrMatrix> more; // for skeletons with more bones than the frame holds

    LocalStack(HGrModel m, HGrModel e, size_t bones) : model(m), effect(e) {
        if (bones + 1 > KEPT)
            more.resize(bones + 1);
        made = bones + 1 > KEPT ? more.data() : kept;
        made[0] = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
        top = made;
        own = made;
    }
    // A push, then (pop > 0) back to the matrix saved pop levels below the new one; the next
    // bone's steps write its own entry.
    void PushPop(uint32_t pop) {
        levels[++level] = top;
        if (pop) {
            level -= pop;
            top = levels[level];
        }
        ++own;
    }
    void Rows(const float rows[3][4]) {
        GrMulRows(own->m, top->m, rows[0], rows[1], rows[2]);
        own->flags = top->flags | GR_MATRIX_ROTATE;
        top = own;
    }
    // Rows, then Translate, each row's product moved while still in its register: the same
    // operations in the same order. Row r of the product reads only row r of the parent.
    void RowsThenTranslate(const float rows[3][4], const float t[3]) {
        GrRow4 right[3];
        std::memcpy(&right[0], rows[0], sizeof(GrRow4));
        std::memcpy(&right[1], rows[1], sizeof(GrRow4));
        std::memcpy(&right[2], rows[2], sizeof(GrRow4));
        // The move's three products at once; their sum in the written-out order.
        const GrRow4 move = {t[0], t[1], t[2], 0};
        for (int r = 0; r < 3; ++r) {
            // GrMulRow's sums, its fourth term added to the last column alone: adding -0 to
            // the other columns changes no bit of them.
            const float* a = top->m[r];
            GrRow4 row = a[0] * right[0] + a[1] * right[1] + a[2] * right[2];
            const GrRow4 part = row * move;
            row[3] = (row[3] + a[3]) + (part[0] + part[1] + part[2]);
            std::memcpy(own->m[r], &row, sizeof(row));
        }
        own->flags = top->flags | GR_MATRIX_ROTATE;
        top = own;
    }
    // Each row is read and written whole: a single-float store followed by the whole-row
    // reads of the next copy would stall the processor's store forwarding.
    void Translate(const float t[3]) {
        for (int r = 0; r < 3; ++r) {
            GrRow4 row;
            std::memcpy(&row, top->m[r], sizeof(row));
            row[3] += row[0] * t[0] + row[1] * t[1] + row[2] * t[2];
            std::memcpy(own->m[r], &row, sizeof(row));
        }
        own->flags = top->flags;
        top = own;
    }
    void ToWorld() {
        if (!pushed)
            GrTransformPush(GR_TRANSFORM_WORLD);
        pushed = true;
        GrTransformLoad(GR_TRANSFORM_WORLD, top);
    }
    void FromWorld() {
        *own = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
        top = own;
    }
    uint32_t Flags() const { return top->flags; }
    // The current matrix joins the run when it is the bone's own entry and follows the run's
    // last one, both in entries and in matrix indices.
    void Store(uint32_t matrix) {
        if (count && (top != own || own != run + count || matrix != first + count))
            Skip();
        if (top != own) { // no step of its own: the parent's matrix as it stands
            *own = *top;
            top = own;
        }
        if (!count) {
            first = matrix;
            run = own;
        }
        ++count;
    }
    // Stores the run of consecutive matrices so far: a matrix not stored ends it.
    void Skip() {
        if (!count)
            return;
        GrModelSetTransforms(model, first, count, run);
        if (effect)
            GrModelSetTransforms(effect, first, count, run);
        count = 0;
    }
    void End() {
        Skip();
        if (pushed)
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
};

// A bone's own transform, worked out before the walk: T = pivot + mix of translations, then
// the rotation's rows (or T alone) and the scale.
struct BonePose {
    float rows[3][4]; // the rotation with T in column 3; when not rotated, T in rows[0]
    float scale[3];
    bool rotated, scaled;
};

[[gnu::always_inline]] inline void PoseBone(const ModelBoneRec& bone, const BoneSample& a,
                                            const BoneSample& b, float w, BonePose* out) {
    float t[3];
    for (int c = 0; c < 3; ++c)
        t[c] = bone.pivot[c] + (1 - w) * a.translation[c] + w * b.translation[c];
    out->scaled = a.scaled || (w != 0 && b.scaled);
    out->rotated = a.rotated || (w != 0 && b.rotated);
    if (out->rotated)
        QuatRows(w == 0 ? a.rotation : Nlerp(a.rotation, b.rotation, w), t, out->rows);
    else
        std::copy(t, t + 3, out->rows[0]);
    if (out->scaled)
        for (int c = 0; c < 3; ++c)
            out->scale[c] = (1 - w) * a.scale[c] + w * b.scale[c];
}

// The pose on the stack: rotation or translation; billboard; scale. back: the move back by the
// pivot that follows when nothing comes between (no lights or action points on the bone), or
// null; true when it was applied here, with the rotation's product.
template <class Stack>
[[gnu::always_inline]] inline bool ApplyBone(Stack& stack, const ModelBoneRec& bone,
                                             const BonePose& pose, const float* back) {
    const bool billboard = bone.flags & (BONE_BILLBOARD_VIEW | BONE_BILLBOARD_HEADING);
    if (pose.rotated) {
        if (back && !billboard && !pose.scaled) {
            stack.RowsThenTranslate(pose.rows, back);
            return true;
        }
        stack.Rows(pose.rows);
    } else {
        stack.Translate(pose.rows[0]);
    }
    if (billboard || pose.scaled) {
        stack.ToWorld();
        Billboard(bone.flags);
        if (pose.scaled)
            GrTransformScale(GR_TRANSFORM_WORLD, pose.scale);
        stack.FromWorld();
    }
    return false;
}

void LightOnBone(ModelInstance* instance, uint32_t* lightIndex) {
    const ModelGeometry& g = instance->m_geom->m_geo;
    if (*lightIndex >= instance->m_lights.size())
        return;
    const uint8_t* r = g.m_data.data() + g.m_lightOffset + MDL_LIGHT_RECORD_BYTES * *lightIndex;
    float v[3];
    Vec3(r + 16, v);
    HandleRec* light = instance->m_lights[(*lightIndex)++];
    if (ModelConvertLightType(r[0]) == GR_LIGHT_DIRECTIONAL) {
        GrTransformVectors(GR_TRANSFORM_WORLD, 0, 1, &v);
        GrLightSetDirection(light, v, 1);
    } else {
        GrTransformPoints(GR_TRANSFORM_WORLD, 0, 1, &v);
        GrLightSetPosition(light, v, 1);
    }
}

void ActionPoints(ModelInstance* instance, uint32_t count, uint32_t* pointIndex, uint32_t* emitter,
                  uint32_t* streak) {
    const std::vector<ModelActionPointRec>& defs = instance->m_skel->m_skel.m_actionPoints;
    for (uint32_t k = 0; k < count && *pointIndex < defs.size(); ++k, ++*pointIndex) {
        const ModelActionPointRec& p = defs[*pointIndex];
        ModelActionPoint& s = instance->m_actionPoints[*pointIndex];
        for (ModelInstance* child : s.children) {
            if (!(child->m_flags & MODEL_FLAG_NOT_DRAWN_BY_PARENT)) {
                GrTransformPush(GR_TRANSFORM_WORLD);
                GrTransformTranslate(GR_TRANSFORM_WORLD, p.position);
                GrModelSetTransform(child->m_grModel, 0);
                GrTransformPop(GR_TRANSFORM_WORLD, 1);
                continue;
            }
            float at[1][3] = {{p.position[0], p.position[1], p.position[2]}};
            float axes[2][3] = {{0, 1, 0}, {0, 0, -1}};
            GrTransformPoints(GR_TRANSFORM_WORLD, 0, 1, at);
            GrTransformVectors(GR_TRANSFORM_WORLD, 0, 2, axes);
            std::copy(at[0], at[0] + 3, child->m_position);
            std::copy(axes[0], axes[0] + 3, child->m_forward);
            std::copy(axes[1], axes[1] + 3, child->m_up);
            child->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;
            ModelImpostorMove(child->m_impostor, child->m_position, child->m_forward, child->m_up);
        }
        float position[1][3] = {{p.position[0], p.position[1], p.position[2]}};
        float direction[1][3] = {{Y_AXIS[0], Y_AXIS[1], Y_AXIS[2]}};
        GrTransformPoints(GR_TRANSFORM_WORLD, 0, 1, position);
        std::copy(position[0], position[0] + 3, s.position);
        s.key = p.key;
        ModelPlaceEmitters(instance, *pointIndex, p.position, emitter);
        ModelPlaceStreaks(instance, *pointIndex, streak);
        GrTransformVectors(GR_TRANSFORM_WORLD, 0, 1, direction);
        std::copy(direction[0], direction[0] + 3, s.direction);
    }
}

void TextureTransforms(ModelInstance* instance, float w) {
    const ModelSkeleton& s = instance->m_skel->m_skel;
    for (uint32_t j = 0; j < s.m_textureTransforms.offsets.size(); ++j) {
        const uint8_t* head = s.m_data.data() + s.m_textureTransforms.offsets[j];
        float base[3];
        Vec3(head, base);
        const uint32_t flags = LoadU32(head + 12);
        // Each record's two tracks follow the heads, in record order.
        const uint8_t* block =
            s.m_data.data() + s.m_textureTransforms.offsets.back() + TEXTURE_TRANSFORM_HEAD_BYTES;
        for (uint32_t k = 0; k < j; ++k) {
            const uint32_t a = LoadU16(block), b = LoadU16(block + 2);
            block += 4 + (4 + VEC3_BYTES) * (a + b);
        }
        const uint8_t* next = block + 4;
        const ModelKeyTrack move = Track(next, LoadU16(block), VEC3_BYTES, &next);
        const ModelKeyTrack size = Track(next, LoadU16(block + 2), VEC3_BYTES, &next);
        int32_t t = instance->m_primary.time;
        float mix = w;
        if (flags & TEX_ON_CLOCK) {
            const int32_t period = std::max(move.count ? Time(move, move.count - 1) : 0,
                                            size.count ? Time(size, size.count - 1) : 0);
            t = period > 0 ? int32_t(ModelGetTime() % uint32_t(period)) : 0;
            mix = 0;
        }
        float offset[3] = {base[0], base[1], base[2]}, scale[3] = {0, 0, 0};
        const std::pair<int32_t, float> samples[2] = {{t, 1 - mix},
                                                      {instance->m_secondary.time, mix}};
        for (const auto& [time, weight] : samples) {
            if (weight == 0)
                continue;
            float v[3];
            if (move.count) {
                KeyLerpVec3(move, time, v);
                for (int c = 0; c < 3; ++c)
                    offset[c] += weight * v[c];
            }
            if (size.count) {
                KeyLerpVec3(size, time, v);
                for (int c = 0; c < 3; ++c)
                    scale[c] += weight * v[c];
            }
        }
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
        if (size.count)
            GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        const float back[3] = {-0.5f, -0.5f, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, back);
        if (flags & TEX_HALF_SCALE) {
            const float half[3] = {0.5f, 0.5f, 0}, flip[3] = {0.5f, -0.5f, 1.0f};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, half);
            GrTransformScale(GR_TRANSFORM_TEXTURE, flip);
        }
        GrModelSetTexTransform(instance->m_grModel, j);
    }
}

} // namespace

const ModelSkeleton& ModelAnimationOf(const ModelInstance* instance, const ModelPlayState& state) {
    return AnimationOf(instance, state);
}

float KeyFind(const ModelKeyTrack& track, int32_t t, uint32_t* lo) {
    const uint32_t n = track.count;
    if (t <= Time(track, 0)) {
        *lo = 0;
        return 0;
    }
    if (t >= Time(track, n - 1)) {
        *lo = n - 2;
        return 1;
    }
    uint32_t low = 0, high = n - 1;
    while (high - low >= 2) {
        const uint32_t mid = low + (high - low) / 2;
        if (Time(track, mid) > t)
            high = mid;
        else
            low = mid;
    }
    *lo = low;
    return float(t - Time(track, low)) / float(Time(track, low + 1) - Time(track, low));
}

float KeyFindHinted(const ModelKeyTrack& track, int32_t t, uint32_t* lo) {
    // Times rise strictly, so an interval holding t is the one the search would end on.
    // The next interval is tried too: frames are shorter than most key gaps.
    for (uint32_t h = *lo; h <= *lo + 1 && h + 1 < track.count; ++h) {
        const int32_t a = Time(track, h), b = Time(track, h + 1);
        if (a <= t && t < b) {
            *lo = h;
            return float(t - a) / float(b - a);
        }
    }
    return KeyFind(track, t, lo);
}

uint32_t KeyFindStep(const ModelKeyTrack& track, int32_t t) {
    if (t >= Time(track, track.count - 1))
        return track.count - 1;
    uint32_t lo = 0;
    KeyFind(track, t, &lo);
    return lo;
}

void KeyLerpVec3(const ModelKeyTrack& track, int32_t t, float out[3], uint32_t* hint) {
    uint32_t lo = 0;
    const float f = hint ? KeyFindHinted(track, t, hint) : KeyFind(track, t, &lo);
    if (hint)
        lo = *hint;
    float a[3], b[3];
    Vec3(track.values + VEC3_BYTES * lo, a);
    Vec3(track.values + VEC3_BYTES * (lo + 1), b);
    for (int c = 0; c < 3; ++c)
        out[c] = a[c] + f * (b[c] - a[c]);
}

ModelQuat KeyLerpQuat(const ModelKeyTrack& track, int32_t t, uint32_t* hint) {
    uint32_t lo = 0;
    const float f = hint ? KeyFindHinted(track, t, hint) : KeyFind(track, t, &lo);
    if (hint)
        lo = *hint;
    return QuatNlerp(Quat(track.values + QUAT_BYTES * lo),
                     Quat(track.values + QUAT_BYTES * (lo + 1)), f);
}

void KeyLerpColor(const ModelKeyTrack& track, int32_t t, float alphaScale, uint8_t out[4]) {
    uint32_t lo = 0;
    const float f = KeyFind(track, t, &lo);
    const uint8_t* a = track.values + 4 * lo;
    const uint8_t* b = a + 4;
    for (int c = 0; c < 3; ++c)
        out[c] = uint8_t(int32_t(f * float(b[c] - a[c]) + float(a[c])));
    out[3] = uint8_t(int32_t(alphaScale * (f * float(b[3] - a[3]) + float(a[3]))));
}

ModelQuat QuatNlerp(const ModelQuat& q0, const ModelQuat& q1, float f) {
    return Nlerp(q0, q1, f);
}

void QuatToMatrix(const ModelQuat& q, const float p[3], float rows[3][4]) {
    QuatRows(q, p, rows);
}

void QuatBlendToMatrix(const ModelQuat& q0, const ModelQuat& q1, float f, float rows[3][4]) {
    const float zero[3] = {0, 0, 0};
    QuatToMatrix(QuatNlerp(q0, q1, f), zero, rows);
}

ModelBoneTracks ModelBoneTracksOf(const ModelSkeleton& skeleton, uint32_t bone) {
    const uint8_t* block = skeleton.m_data.data() + skeleton.m_bones[bone].trackOffset;
    const uint8_t* next = block + 6;
    ModelBoneTracks tracks;
    tracks.position = Track(next, LoadU16(block), VEC3_BYTES, &next);
    tracks.rotation = Track(next, LoadU16(block + 2), QUAT_BYTES, &next);
    tracks.scale = Track(next, LoadU16(block + 4), VEC3_BYTES, &next);
    return tracks;
}

bool ModelAdvanceSequence(ModelInstance* instance, ModelPlayState* state, int32_t dt) {
    const ModelSequenceRec* sequence = SequenceOf(instance, *state);
    if (!sequence)
        return false;
    const int32_t s = int32_t(sequence->start), e = int32_t(sequence->end);
    const int32_t l = s + int32_t(sequence->loopOffset);
    if (state->flags & MODEL_PLAY_HOLD)
        return e != s;
    const int32_t old = state->time;
    const int32_t t = int32_t(uint32_t(old) + uint32_t(dt));
    state->time = t;
    const ModelPlayState fired = *state; // spawning may grow the layer list `state` lies in
    if (s <= t && t < e) {
        ModelFireSoundEvents(instance, old - s, t - s, fired);
        ModelFireModelEvents(instance, old, t, fired);
        return true;
    }
    if (s == e)
        return false;
    if (!(state->flags & MODEL_PLAY_ONCE)) {
        const int64_t span = int64_t(e) - l;
        if (span <= 0) // a loop offset at or past the end: hold at the end
            state->time = e;
        else if (t > e)
            state->time = int32_t((int64_t(t) - l) % span + l);
        else if (t < l)
            state->time = int32_t(e - (int64_t(e) - t) % span);
        const int32_t time = state->time;
        ModelFireSoundEvents(instance, old - s, e - s, fired);
        ModelFireSoundEvents(instance, int32_t(sequence->loopOffset), time - s, fired);
        ModelFireModelEvents(instance, old, e, fired);
        ModelFireModelEvents(instance, l, time, fired);
        return true;
    }
    state->time = e;
    if (old >= e)
        return false;
    ModelFireSoundEvents(instance, old - s, e - s, fired);
    ModelFireModelEvents(instance, old, e, fired);
    return true;
}

float ModelBlendWeight(const ModelInstance* instance) {
    const int32_t e = instance->m_blendElapsed, d = instance->m_blendDuration;
    const int32_t a = instance->m_fadeIn, b = instance->m_fadeOut;
    if (e < a)
        return 1 - float(a - e) / float(a);
    if (e > d - b)
        return 1 - float(e - (d - b)) / float(b);
    return 1;
}

float ModelAdvanceSequences(ModelInstance* instance, int32_t dt) {
    if (ModelAdvanceSequence(instance, &instance->m_primary, dt))
        instance->m_flags |= MODEL_FLAG_DIRTY;
    float w = 0;
    auto blend = [&] {
        instance->m_blendElapsed += dt;
        if (instance->m_blendElapsed > 0 && instance->m_blendElapsed < instance->m_blendDuration) {
            w = ModelBlendWeight(instance) * instance->m_blendScale;
            if (ModelAdvanceSequence(instance, &instance->m_secondary, dt))
                instance->m_flags |= MODEL_FLAG_DIRTY;
            return true;
        }
        instance->m_blendElapsed = instance->m_blendDuration = 0;
        return false;
    };
    if (instance->m_flags & MODEL_FLAG_EXPLICIT_BLEND) {
        if (!blend())
            instance->m_flags &= ~MODEL_FLAG_EXPLICIT_BLEND;
    } else if (!instance->m_blendDuration) {
        const ModelSequenceRec* sequence = SequenceOf(instance, instance->m_primary);
        if (sequence &&
            !(instance->m_primary.flags & (MODEL_PLAY_NO_CROSSFADE | MODEL_PLAY_ONCE)) &&
            !sequence->loopOffset &&
            int64_t(sequence->end) - int64_t(sequence->start) > CROSSFADE_MIN_LENGTH) {
            const int32_t s = int32_t(sequence->start), e = int32_t(sequence->end);
            const int32_t time = instance->m_primary.time;
            if (time - s < CROSSFADE_EDGE) {
                instance->m_secondary = instance->m_primary;
                instance->m_secondary.time = e;
                w = 0.5f - float(time - s) / 20000.0f;
                instance->m_blendScale = 0;
            } else if (e - time < CROSSFADE_EDGE) {
                instance->m_secondary = instance->m_primary;
                instance->m_secondary.time = s;
                w = 0.5f - float(e - time) / 20000.0f;
                instance->m_blendScale = 0;
            }
        }
    } else {
        blend();
    }
    for (size_t i = 0; i < instance->m_layers.size();) {
        if (ModelAdvanceSequence(instance, &instance->m_layers[i].state, dt)) {
            instance->m_flags |= MODEL_FLAG_DIRTY;
            ++i;
        } else {
            instance->m_layers.erase(instance->m_layers.begin() + i);
        }
    }
    return w;
}

namespace {

bool s_bonesOnWorldStack = false;

// One bone's pose from tracks of any kind (b is read only when w is not 0): out of line, off
// the usual bone's path.
[[gnu::noinline]] void PoseAnyBone(const ModelBoneRec& bone, const ModelSkeleton& a,
                                   const ModelSkeleton& b, uint32_t i, int32_t primaryTime,
                                   int32_t secondaryTime, uint32_t* primaryHints,
                                   uint32_t* secondaryHints, float w, BonePose* out) {
    const BoneSample primary = Sample(a, i, primaryTime, primaryHints);
    if (w == 0)
        PoseBone(bone, primary, primary, 0, out);
    else
        PoseBone(bone, primary, Sample(b, i, secondaryTime, secondaryHints), w, out);
}

// Every bone's own pose, each from its tracks alone (so one bone's sampling need not wait on
// its parent's product).
void PoseBones(ModelInstance* instance, float w, BonePose* poses) {
    const ModelSkeleton& own = instance->m_skel->m_skel;
    const ModelSkeleton& a = AnimationOf(instance, instance->m_primary);
    const ModelSkeleton& b = w != 0 ? AnimationOf(instance, instance->m_secondary) : a;
    size_t overlay = 0;
    // The primary pose's intervals, then the secondary pose's.
    std::vector<uint32_t>& hints = instance->m_keyHints;
    const uint32_t n = uint32_t(own.m_bones.size());
    hints.resize(size_t{6} * n);
    // Counted once: sampling changes neither the layers nor the skeletons.
    const size_t layers = instance->m_layers.size();
    const int32_t primaryTime = instance->m_primary.time;
    const int32_t secondaryTime = instance->m_secondary.time;
    if (!layers) {
        // No overlays, the usual case: loops of their own, where a usual bone's samples stay
        // in registers on their way to its pose, and any other bone is posed out of line.
        const TrackSource first = SourceOf(a), second = SourceOf(b);
        const ModelBoneRec* const records = own.m_bones.data();
        uint32_t* const primaryHints = hints.data();
        uint32_t* const secondaryHints = primaryHints + 3 * size_t{n};
        if (w == 0) {
            for (uint32_t i = 0; i < n; ++i) {
                BoneSample primary;
                if (UsualSample(first, i, primaryTime, &primaryHints[3 * i], &primary))
                    PoseBone(records[i], primary, primary, 0, &poses[i]);
                else
                    PoseAnyBone(records[i], a, a, i, primaryTime, 0, &primaryHints[3 * i], nullptr,
                                0, &poses[i]);
            }
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                BoneSample primary, secondary;
                // A second look at a usual primary bone finds the same interval and value.
                if (UsualSample(first, i, primaryTime, &primaryHints[3 * i], &primary) &&
                    UsualSample(second, i, secondaryTime, &secondaryHints[3 * i], &secondary))
                    PoseBone(records[i], primary, secondary, w, &poses[i]);
                else
                    PoseAnyBone(records[i], a, b, i, primaryTime, secondaryTime,
                                &primaryHints[3 * i], &secondaryHints[3 * i], w, &poses[i]);
            }
        }
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const ModelBoneRec& bone = own.m_bones[i];
        const BoneSample primary = Sample(a, i, primaryTime, &hints[3 * i]);
        if (overlay < layers && instance->m_layers[overlay].bone == i) {
            // Every overlay of the bone blends over the primary pose in list order.
            BoneSample pose = primary;
            while (overlay < layers && instance->m_layers[overlay].bone == i) {
                const ModelOverlay& layer = instance->m_layers[overlay++];
                const BoneSample other =
                    Sample(AnimationOf(instance, layer.state), i, layer.state.time);
                const float lw = layer.weight;
                for (int c = 0; c < 3; ++c) {
                    pose.translation[c] =
                        (1 - lw) * pose.translation[c] + lw * other.translation[c];
                    pose.scale[c] = (1 - lw) * pose.scale[c] + lw * other.scale[c];
                }
                pose.rotation = QuatNlerp(pose.rotation, other.rotation, lw);
                pose.rotated |= other.rotated;
                pose.scaled |= other.scaled;
            }
            PoseBone(bone, pose, pose, 0, &poses[i]);
        } else if (w == 0) {
            PoseBone(bone, primary, primary, 0, &poses[i]);
        } else {
            PoseBone(bone, primary, Sample(b, i, secondaryTime, &hints[3 * (n + i)]), w, &poses[i]);
        }
    }
}

template <class Stack>
void WalkBones(ModelInstance* instance, const BonePose* poses, uint32_t slots, Stack& stack) {
    const ModelSkeleton& own = instance->m_skel->m_skel;
    uint32_t matrix = 0, light = 0, point = 0, emitter = 0, streak = 0;
    const uint32_t n = uint32_t(own.m_bones.size());
    const ModelBoneRec* const records = own.m_bones.data(); // read once: the stores do not move it
    for (uint32_t i = 0; i < n; ++i) {
        const ModelBoneRec& bone = records[i];
        stack.PushPop(bone.flags & BONE_POP_MASK);
        const uint32_t points = (bone.flags >> 8) & 0x1F;
        const bool lightOrPoints = (bone.flags & BONE_LIGHT) || points;
        const float back[3] = {-bone.pivot[0], -bone.pivot[1], -bone.pivot[2]};
        if (!ApplyBone(stack, bone, poses[i], lightOrPoints ? nullptr : back)) {
            if (lightOrPoints) {
                stack.ToWorld();
                if (bone.flags & BONE_LIGHT)
                    LightOnBone(instance, &light);
                ActionPoints(instance, points, &point, &emitter, &streak);
            }
            stack.Translate(back);
        }
        if (!(bone.flags & MDL_BONE_NO_MATRIX)) {
            // Scales from the file can shear a child's matrix, which a model cannot take.
            // A skeleton may key more bones than its geosets bind: those matrices go nowhere.
            if (matrix < slots && !(stack.Flags() & GR_MATRIX_SHEAR))
                stack.Store(matrix);
            else
                stack.Skip();
            ++matrix;
        }
    }
    stack.End();
}

} // namespace

void ModelBonesOnWorldStack(bool on) {
    s_bonesOnWorldStack = on;
}

void ModelAnimateBones(ModelInstance* instance, float w) {
    const ModelSkeleton& own = instance->m_skel->m_skel;
    const PopCheck pops = CheckPops(own);
    if (!pops.fits) {
        static bool s_logged = false;
        if (!s_logged)
            LogMsgA(2, "Model: '%S' has bone pops its transforms cannot hold; not animated",
                    ModelNameForLog(instance->m_skel->m_name.c_str()).c_str());
        s_logged = true;
        return;
    }
    const uint32_t slots = IGrModelFromHandle(instance->m_grModel)->m_worldToCombined.Count();
    const HGrModel effect =
        instance->m_grEffectModel && (instance->m_flags & MODEL_FLAG_SECOND_MODEL_FOLLOWS)
            ? instance->m_grEffectModel
            : nullptr;
    constexpr size_t KEPT_POSES = 64;
    BonePose kept[KEPT_POSES];
    std::vector<BonePose> more;
    if (own.m_bones.size() > KEPT_POSES)
        more.resize(own.m_bones.size());
    BonePose* poses = more.empty() ? kept : more.data();
    PoseBones(instance, w, poses);
    if (!s_bonesOnWorldStack && pops.staysInWalk) {
        // The walk starts from the current world matrix and leaves the stack as it found it.
        LocalStack stack(instance->m_grModel, effect, own.m_bones.size());
        WalkBones(instance, poses, slots, stack);
    } else {
        uint32_t matrixBefore, pushBefore;
        IGrTransformGetIndices(GR_TRANSFORM_WORLD, &matrixBefore, &pushBefore);
        WorldStack stack{instance->m_grModel, effect};
        WalkBones(instance, poses, slots, stack);
        if (own.m_finalPop > 0)
            GrTransformPop(GR_TRANSFORM_WORLD, uint32_t(own.m_finalPop));
        // A file whose final pop falls short would leave levels pushed for every later model.
        uint32_t matrixAfter, pushAfter;
        IGrTransformGetIndices(GR_TRANSFORM_WORLD, &matrixAfter, &pushAfter);
        if (pushAfter > pushBefore)
            GrTransformPop(GR_TRANSFORM_WORLD, pushAfter - pushBefore);
    }
    instance->m_flags |= MODEL_FLAG_ATTACH_CURRENT;
    TextureTransforms(instance, w);
}
