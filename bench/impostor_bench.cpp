// Impostors: a frame of 2,000 distant instances of 10 builder models drawn as impostors,
// against the same frame with impostors suppressed (every model in full), both rendered into
// the count-only recording back end on a device that renders into texture sheets; and the
// draw pass of 500 instances with two particle clouds and a streak each over 600 frames,
// tracked alone. Every frame runs on the calling thread alone: the pair counts that thread's
// processor time, so a loaded machine's waits count on neither side. Ratios depend on the
// build (Release here).
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "benchpair.h"
#include "benchscratch.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdlinst.h"
#include "mdlgen.h"

namespace {

constexpr uint32_t FILES = 10;
constexpr uint32_t DISTANT_INSTANCES = 2000;
constexpr uint32_t BOXES = 24;
constexpr uint32_t EFFECT_INSTANCES = 500;
constexpr uint32_t EFFECT_FRAMES = 600;
constexpr float FRAME_SECONDS = 1.0f / 60.0f;
constexpr float NEAREST = 4000.0f;   // past the default impostor distance of 3000
constexpr float FAN = 1.4f;          // radians across which the distant instances stand
constexpr float EYE_HEIGHT = -30.0f; // up is -z
constexpr float FAR = 12000.0f;

// A device on the count-only back end whose profile renders into sheets, with the impostors
// started; the records and textures go before the device does.
struct Device {
    HandleRec* device;
    Device() {
        ImgStartup();
        RecProfile profile;
        profile.caps |= GR_CAPS_RENDER_TARGETS_ALPHA; // texture sheets
        RecStart(profile);
        RecSetCountOnly(true);
        device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        GrDeviceSetMode(device, GR_MODE_HIDDEN);
        ModelImpostorStartup();
    }
    ~Device() {
        ModelImpostorShutdown();
        ModelShutdown();
        HandleClose(device);
        RecStop();
    }
};

std::u16string Write(const std::string& name, const MdlgenModel& model) {
    static const std::string dir = BenchScratchDir("impostor");
    const std::string path = dir + "/" + name;
    const std::vector<uint8_t> bytes = MdlgenContainer(2, MdlgenStream2(model));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return std::u16string(path.begin(), path.end());
}

// Enough boxes not to count as simple, so the skeleton keeps its impostors; each file its own
// shape.
MdlgenModel Building(uint32_t file) {
    MdlgenModel m;
    m.boxes.clear();
    for (uint32_t b = 0; b < BOXES; ++b) {
        const float x = float(b % 4) * 5, y = float(b / 4) * 5, h = float(10 + (b + file) % 7 * 8);
        m.boxes.push_back({{x, y, -h}, {x + 4, y + 4, 0}, 0, 0});
    }
    m.cylinders = {{0, 30, 72, 0}};
    return m;
}

// A camera at eye looking along +y, for the draw pass and for the device's culling alike.
void Look(const float eye[3]) {
    const float ahead[3] = {0, 1, 0}, up[3] = {0, 0, -1};
    const float target[3] = {eye[0], eye[1] + 1, eye[2]};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.6f, FAR, 4.0f / 3.0f,
                              GR_PERSPECTIVE_HORIZONTAL);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    ModelSetView(eye, ahead);
}

void Frame(HandleRec* device, const std::vector<HModel>& models, TArray<HandleRec*>* list) {
    const uint32_t black = 0;
    ModelAdvanceTime(FRAME_SECONDS);
    list->SetCount(0);
    for (HModel model : models)
        ModelDraw(model, FRAME_SECONDS, list, 0);
    GrModelsSetFrustum(list->Count(), list->Ptr());
    GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    GrDeviceRenderModels(device, list->Count(), list->Ptr(), 0);
    GrDeviceEndFrame(device);
}

// What the last frame drew: instances in full (their own graphics model in the list) and the
// submodels that passed the device's culling.
struct Drawn {
    uint32_t full = 0;
    uint32_t submodels = 0;
};

Drawn Count(const std::vector<HModel>& models, const TArray<HandleRec*>& list) {
    Drawn drawn;
    for (HModel model : models)
        for (HandleRec* entry : list)
            if (entry == ModelFromHandle(model)->m_grModel) {
                ++drawn.full;
                break;
            }
    drawn.submodels = GrPerfGetCounter(GR_COUNTER_SUBMODELS_DRAWN, GR_PERIOD_LAST);
    return drawn;
}

void ImpostorsTwoThousandDistant(benchmark::State& state) {
    Device device;
    std::vector<std::u16string> names;
    for (uint32_t f = 0; f < FILES; ++f)
        names.push_back(Write("building" + std::to_string(f) + ".mdl", Building(f)));
    std::vector<HModel> models;
    for (uint32_t i = 0; i < DISTANT_INSTANCES; ++i) {
        // Golden-ratio steps spread the instances over the fan in front of the camera.
        const float turn = float(i) * 0.618034f;
        const float angle = 1.5707963f + FAN * (turn - std::floor(turn) - 0.5f);
        const float r = NEAREST + float(i % 97) * 40.0f;
        const float at[3] = {r * std::cos(angle), r * std::sin(angle), 0};
        models.push_back(ModelCreate(names[i % FILES].c_str(), at, 0, nullptr));
    }
    if (!ModelIsLoaded(models[0]) || !ModelImpostorsRunning())
        state.SkipWithError("the models did not load or the impostors did not start");
    const float camera[3] = {0, 0, EYE_HEIGHT};
    Look(camera);
    TArray<HandleRec*> list;
    // The renders into the sheets, and the full models' first draw, are made once.
    for (int warm = 0; warm < 3; ++warm) {
        Frame(device.device, models, &list);
        ModelSuppressImpostors(true);
        Frame(device.device, models, &list);
        ModelSuppressImpostors(false);
    }
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run([&] { Frame(device.device, models, &list); },
                 [&] {
                     ModelSuppressImpostors(true);
                     Frame(device.device, models, &list);
                     ModelSuppressImpostors(false);
                 });
    pair.Report(state, 0, "full_models");
    state.counters["hv_frames_per_s"] = double(state.iterations()) / pair.ProjectSeconds();
    state.counters["full_frames_per_s"] = double(state.iterations()) / pair.AnchorSeconds();
    ModelSuppressImpostors(true);
    Frame(device.device, models, &list);
    ModelSuppressImpostors(false);
    const Drawn full = Count(models, list);
    Frame(device.device, models, &list);
    const Drawn quads = Count(models, list);
    // The pair is only fair when every instance is a quad in one frame and whole in the other.
    if (quads.full || full.full != DISTANT_INSTANCES)
        state.SkipWithError("an instance drew in full among the impostors, or not in full");
    state.counters["full_submodels"] = full.submodels;
    state.counters["impostor_submodels"] = quads.submodels;
    for (HModel model : models)
        ModelClose(model);
}

// Two action points on the root, a cloud emitting from each and a streak between them.
MdlgenModel Effects() {
    MdlgenModel m;
    m.bones[0].flags = 2 << 8;
    m.actionPoints = {{1, {0, 0, 0}, 0}, {2, {5, 0, 0}, 0}};
    for (uint8_t point = 0; point < 2; ++point) {
        MdlgenCloud cloud;
        MdlgenEmitter emitter;
        emitter.point = point;
        emitter.period = 0.05f;
        cloud.emitters = {emitter};
        m.clouds.push_back(cloud);
    }
    m.streakSystems = {MdlgenStreakSystem{}};
    MdlgenStreak streak;
    streak.pointA = 0;
    streak.pointB = 1;
    m.streaks = {streak};
    return m;
}

void ModelDrawCloudsAndStreaks(benchmark::State& state) {
    Device device;
    const std::u16string name = Write("effects.mdl", Effects());
    std::vector<HModel> models;
    for (uint32_t i = 0; i < EFFECT_INSTANCES; ++i) {
        const float at[3] = {float(i % 25) * 20, 200 + float(i / 25) * 20, 0};
        models.push_back(ModelCreate(name.c_str(), at, 0, nullptr));
    }
    if (!ModelIsLoaded(models[0]))
        state.SkipWithError("the effects model did not load");
    const float camera[3] = {250, 0, -100};
    Look(camera);
    TArray<HandleRec*> list;
    for (auto _ : state)
        Frame(device.device, models, &list);
    state.counters["frames_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    uint32_t active = 0;
    for (HModel model : models)
        active += (ModelFromHandle(model)->m_flags & MODEL_FLAG_CLOUDS_ACTIVE) != 0;
    if (active != EFFECT_INSTANCES)
        state.SkipWithError("an instance's clouds were not stepped");
    // The particles alive and the submodels drawn in the last frame, over every instance.
    state.counters["particles"] = GrPerfGetCounter(GR_COUNTER_PARTICLES, GR_PERIOD_LAST);
    state.counters["submodels"] = GrPerfGetCounter(GR_COUNTER_SUBMODELS_DRAWN, GR_PERIOD_LAST);
    for (HModel model : models)
        ModelClose(model);
}

} // namespace

BENCHMARK(ImpostorsTwoThousandDistant)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelDrawCloudsAndStreaks)->Iterations(EFFECT_FRAMES)->Unit(benchmark::kMillisecond);
