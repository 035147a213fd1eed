// Models: a 2 MB builder model read into its records with the cache emptied each time, against
// zlib inflating as many bytes; the draw pass of 1,000 instances of a 60-bone skeleton (30 keys
// a track) into the count-only recording back end, against a plain loop over the same tracks
// (binary search, lerp, nlerp, quaternion to matrix, product with the placement) that keeps
// each instance's matrices, as the models keep theirs; and 10,000
// unanimated instances a frame, tracked alone. Ratios depend on the build (Release here).
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "benchpair.h"
#include "benchrecord.h"
#include "benchscratch.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlcache.h"
#include "mdlgen.h"

namespace {

constexpr uint32_t KEYS = 30;
constexpr uint32_t DRAW_BONES = 60;
constexpr uint32_t DRAW_INSTANCES = 1000;
constexpr uint32_t STILL_INSTANCES = 10000;
constexpr uint32_t SEQUENCE_TICKS = 100000;
constexpr float FRAME_SECONDS = 1.0f / 60.0f;

// The records and textures go before the device does.
struct Device : BenchRecordDevice {
    ~Device() { ModelShutdown(); }
};

std::u16string Write(const std::string& name, const MdlgenModel& model,
                     std::vector<uint8_t>* bytes) {
    static const std::string dir = BenchScratchDir("model");
    const std::string path = dir + "/" + name;
    *bytes = MdlgenContainer(2, MdlgenStream2(model));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    return std::u16string(path.begin(), path.end());
}

constexpr uint32_t LIMB_BONES = 6;

// Limbs of six chained bones from the root, each bone keyed in position and rotation over one
// looping sequence; a limb's first bone pops back to the root.
MdlgenModel Keyed(uint32_t bones, uint32_t keys) {
    MdlgenModel m;
    m.bones.clear();
    for (uint32_t b = 0; b < bones; ++b) {
        MdlgenBone bone;
        bone.pivot[2] = -float(b % LIMB_BONES);
        bone.flags = b && b % LIMB_BONES == 0 ? LIMB_BONES : 0;
        for (uint32_t k = 0; k < keys; ++k) {
            const uint32_t tick = k * SEQUENCE_TICKS / (keys - 1);
            const float angle = 0.05f * float(k + b);
            bone.positions.push_back({tick, {0.01f * float(k), 0, 0, 0}});
            bone.rotations.push_back({tick, {0, 0, std::sin(angle), std::cos(angle)}});
        }
        m.bones.push_back(bone);
    }
    m.finalPop = int32_t((bones - 1) % LIMB_BONES + 1);
    m.sequences[0].end = SEQUENCE_TICKS;
    m.boxes.clear();
    for (uint32_t b = 0; b < std::min(bones, 254u); ++b)
        m.boxes.push_back({{-1, -1, -float(b) - 1}, {1, 1, -float(b)}, 0, b});
    return m;
}

void ModelFileLoadTwoMegabytes(benchmark::State& state) {
    Device device;
    std::vector<uint8_t> bytes;
    const std::u16string name = Write("large.mdl", Keyed(200, 320), &bytes);
    uLongf packedBytes = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> packed(packedBytes), unpacked(bytes.size());
    compress2(packed.data(), &packedBytes, bytes.data(), uLong(bytes.size()), 6);
    ModelGeometryFile* geometry = nullptr;
    ModelSkeletonFile* skeleton = nullptr;
    ModelFileLoad(name.c_str(), &geometry, &skeleton, nullptr);
    if (skeleton->m_skel.m_bones.size() != 200 || geometry->m_geo.m_geoHdrs.empty())
        state.SkipWithError("the large model did not load");
    ModelPurgeUnused();
    ModelRecordAddRef(geometry);
    ModelRecordAddRef(skeleton);
    ModelRecordRelease(geometry, true);
    ModelRecordRelease(skeleton, true);
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                geometry = nullptr;
                skeleton = nullptr;
                ModelFileLoad(name.c_str(), &geometry, &skeleton, nullptr);
                benchmark::DoNotOptimize(skeleton->m_skel.m_bones.size());
                // Held and dropped at once: the records go and the next load reads again.
                ModelRecordAddRef(geometry);
                ModelRecordAddRef(skeleton);
                ModelRecordRelease(geometry, true);
                ModelRecordRelease(skeleton, true);
            },
            [&] {
                uLongf out = uLongf(unpacked.size());
                uncompress(unpacked.data(), &out, packed.data(), packedBytes);
                benchmark::DoNotOptimize(unpacked.data());
            });
    pair.Report(state, double(bytes.size()), "zlib_inflate");
    state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

// The anchor's pose of one bone chain at a tick: the same tracks, read from the description.
struct PlainBone {
    std::vector<uint32_t> ticks, rotationTicks; // each track searched on its own, as stored
    std::vector<float> positions;               // 3 a key
    std::vector<float> rotations;               // 4 a key
    float pivot[3];
};

uint32_t Interval(const std::vector<uint32_t>& ticks, uint32_t tick, float* fraction) {
    const auto it = std::upper_bound(ticks.begin(), ticks.end(), tick);
    const uint32_t hi = uint32_t(std::min<size_t>(size_t(it - ticks.begin()), ticks.size() - 1));
    const uint32_t lo = hi ? hi - 1 : 0;
    *fraction = hi == lo ? 0 : float(tick - ticks[lo]) / float(ticks[hi] - ticks[lo]);
    return lo;
}

// Limbs of chained bones under the instance's placement, as the draw pass stacks them.
void PlainPose(const std::vector<PlainBone>& bones, const float placement[12], uint32_t tick,
               float* out) {
    for (size_t b = 0; b < bones.size(); ++b) {
        const PlainBone& bone = bones[b];
        float f, g;
        const uint32_t k = Interval(bone.ticks, tick, &f);
        const uint32_t j = Interval(bone.rotationTicks, tick, &g);
        const float* p0 = &bone.positions[3 * k];
        const float* p1 = &bone.positions[3 * (k + 1 < bone.ticks.size() ? k + 1 : k)];
        const float* q0 = &bone.rotations[4 * j];
        const float* q1 = &bone.rotations[4 * (j + 1 < bone.rotationTicks.size() ? j + 1 : j)];
        const float sign =
            q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3] < 0 ? -1.f : 1.f;
        float q[4], len = 0;
        for (int i = 0; i < 4; ++i) {
            q[i] = q0[i] + (sign * q1[i] - q0[i]) * g;
            len += q[i] * q[i];
        }
        len = 1.0f / std::sqrt(len);
        const float x = q[0] * len, y = q[1] * len, z = q[2] * len, w = q[3] * len;
        float m[12] = {
            1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),     0,
            2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),     0,
            2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y), 0};
        for (int r = 0; r < 3; ++r)
            m[4 * r + 3] = p0[r] + (p1[r] - p0[r]) * f + bone.pivot[r] -
                           (m[4 * r] * bone.pivot[0] + m[4 * r + 1] * bone.pivot[1] +
                            m[4 * r + 2] * bone.pivot[2]);
        float* world = &out[12 * b];
        const float* parent = b % LIMB_BONES ? &out[12 * (b - 1)] : placement;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                world[4 * r + c] = parent[4 * r] * m[c] + parent[4 * r + 1] * m[4 + c] +
                                   parent[4 * r + 2] * m[8 + c] + (c == 3 ? parent[4 * r + 3] : 0);
    }
}

void ModelDrawSixtyBones(benchmark::State& state) {
    Device device;
    std::vector<uint8_t> bytes;
    const MdlgenModel description = Keyed(DRAW_BONES, KEYS);
    const std::u16string name = Write("bones.mdl", description, &bytes);
    std::vector<HModel> models;
    const float origin[3] = {0, 0, 0};
    for (uint32_t i = 0; i < DRAW_INSTANCES; ++i)
        models.push_back(ModelCreate(name.c_str(), origin, 0, nullptr));
    std::vector<PlainBone> plain(DRAW_BONES);
    for (uint32_t b = 0; b < DRAW_BONES; ++b) {
        const MdlgenBone& bone = description.bones[b];
        std::copy(bone.pivot, bone.pivot + 3, plain[b].pivot);
        for (uint32_t k = 0; k < KEYS; ++k) {
            plain[b].ticks.push_back(bone.positions[k].tick);
            plain[b].rotationTicks.push_back(bone.rotations[k].tick);
            plain[b].positions.insert(plain[b].positions.end(), bone.positions[k].value,
                                      bone.positions[k].value + 3);
            plain[b].rotations.insert(plain[b].rotations.end(), bone.rotations[k].value,
                                      bone.rotations[k].value + 4);
        }
    }
    if (!ModelIsLoaded(models[0]) || !ModelIsLoaded(models.back()))
        state.SkipWithError("the bone model did not load");
    // Each instance's pose kept apart, as each model keeps its bone matrices for its draw.
    std::vector<float> pose(size_t{12} * DRAW_BONES * DRAW_INSTANCES);
    const float placement[12] = {-1, 0, 0, 5, 0, 1, 0, 6, 0, 0, -1, 7};
    TArray<HandleRec*> list;
    uint32_t tick = 0;
    CBenchPair pair;
    for (auto _ : state)
        pair.Run(
            [&] {
                list.SetCount(0);
                // Placed every frame, as moving characters are: the full pass runs.
                for (HModel model : models) {
                    ModelSetPositionOnly(model, origin);
                    ModelDraw(model, FRAME_SECONDS, &list, 0);
                }
                benchmark::DoNotOptimize(list.Count());
            },
            [&] {
                tick = (tick + uint32_t(FRAME_SECONDS * 100000)) % SEQUENCE_TICKS;
                for (uint32_t i = 0; i < DRAW_INSTANCES; ++i)
                    PlainPose(plain, placement, tick, &pose[size_t{12} * DRAW_BONES * i]);
                benchmark::DoNotOptimize(pose.data());
            });
    pair.Report(state, 0, "plain_loop");
    const double bones = double(DRAW_BONES) * DRAW_INSTANCES;
    state.counters["hv_bones_per_s"] = bones * double(state.iterations()) / pair.ProjectSeconds();
    state.counters["plain_bones_per_s"] = bones * double(state.iterations()) / pair.AnchorSeconds();
    for (HModel model : models)
        ModelClose(model);
}

void ModelDrawTenThousandStill(benchmark::State& state) {
    Device device;
    std::vector<uint8_t> bytes;
    MdlgenModel still;
    still.skeletonFlags = 0; // one unkeyed bone: not animated
    const std::u16string name = Write("still.mdl", still, &bytes);
    std::vector<HModel> models;
    for (uint32_t i = 0; i < STILL_INSTANCES; ++i) {
        const float at[3] = {float(i % 100) * 10, float(i / 100) * 10, 0};
        models.push_back(ModelCreate(name.c_str(), at, 0, nullptr));
    }
    if (!ModelIsLoaded(models[0]))
        state.SkipWithError("the still model did not load");
    TArray<HandleRec*> list;
    for (auto _ : state) {
        list.SetCount(0);
        for (HModel model : models)
            ModelDraw(model, FRAME_SECONDS, &list, 0);
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["instances_per_s"] = benchmark::Counter(
        double(STILL_INSTANCES) * double(state.iterations()), benchmark::Counter::kIsRate);
    for (HModel model : models)
        ModelClose(model);
}

} // namespace

BENCHMARK(ModelFileLoadTwoMegabytes)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelDrawSixtyBones)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelDrawTenThousandStill)->Unit(benchmark::kMillisecond);
