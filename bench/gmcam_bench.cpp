// Game camera: GmCamUpdate for a character walking over a hilly map, against a plain loop that
// makes the same map queries the update makes, called directly on the same points (goal:
// ratio 0.7 or more). Two cameras: the observer, which keeps eye and aim point 100 above the
// ground (two altitude queries a frame), and the default following camera, whose pitch is
// limited over the terrain profiles toward eye and aim point and whose eye is tested against
// the map between it and the target (two terrain lines and one sight line a frame; the
// terrain sweep's reading of the height grid is left to the sweep's own benchmark).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/array.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/rand.h"
#include "base/rtl/str.h"
#include "benchagent.h"
#include "benchpair.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "engine/map/mapapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmcamint.h"
#include "mapgen.h"

namespace {

constexpr uint32_t HERO = 7;
constexpr int FRAMES = 600;
constexpr float FRAME_SECONDS = 1.0f / 60;
constexpr float WALK_SPEED = 300;
constexpr uint32_t MAP_ID = 0x6101;

void CharFactory(uint32_t, uint32_t, uint32_t, AgentNotifyProc* notify, void** client, float*,
                 uint32_t*) {
    static int s_client = 0;
    *notify = [](const AgentNotifyRecord*) {};
    *client = &s_client;
}

// A hilly map of 4 x 4 chunks in a fresh archive, the game thread's context, the agent engine
// on open ground and one character with its view; everything goes when the scope ends.
struct Scene {
    std::string path = "/tmp/gmcam_bench_" + std::to_string(getpid()) + ".dat";
    HArchive archive = nullptr;
    PropContext* context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    IAgentView::CCharView* view = nullptr;
    float rect[4] = {};

    Scene() {
        std::remove(path.c_str());
        char16_t wide[512];
        StrFromUtf8(wide, path.c_str(), 512);
        archive = FileOpenArchive(wide, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        FileSetDefaultArchive(archive);
        mapgen::Description desc;
        desc.chunksX = desc.chunksY = 4;
        desc.terrain = mapgen::TerrainKind::Hills;
        desc.hills = 12;
        desc.hillHeight = 800;
        mapgen::Output out;
        if (!mapgen::Build(desc, &out))
            std::abort();
        HFile file = FileOpenIdStream(nullptr, MAP_ID, 0, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, out.container.data(), uint32_t(out.container.size()));
        HandleClose(file);
        PropContextSet(context); // the current map lives in the context
        context->flags = 0;
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(MAP_ID, name);
        if (!MapCreate(name, nullptr, 0))
            std::abort();
        MapGetRect(rect);
        context->slots[PROP_SLOT_RANDOM] = RandomContextCreate();
        AgentDefSetClassFactory(HV_AGENTDEF_CHAR, CharFactory);
        const float world[4] = {rect[0], rect[1], rect[2], rect[3]};
        AgentSetWorldRect(world);
        AgentSetMapServices(&BENCH_OPEN_GROUND);
        AvSetBroadcastForTest([](uint32_t, const void*, void*) {});
        ManagerCreate();
        BenchCreateAgent(HERO, Walk(0)[0], Walk(0)[1], WALK_SPEED);
        view = new IAgentView::CCharView(HERO, 1, 1, 0);
        view->m_cylinder[1].height = 100;
        ManagerAddAgent(view);
        Prepare();
        Place(0);
        GmCamReset();
    }
    ~Scene() {
        GmCamReset();
        ManagerDestroy();
        AvSetBroadcastForTest(nullptr);
        AgentClearAll(1);
        MapDestroyCurrent();
        RandomContextDestroy(context->slots[PROP_SLOT_RANDOM]);
        context->slots[PROP_SLOT_RANDOM] = nullptr;
        PropContextSet(nullptr);
        PropContextDestroy(context);
        FileSetDefaultArchive(nullptr);
        HandleClose(archive);
        std::remove(path.c_str());
    }
    // A circle through the hills, a frame's walk at a time.
    std::array<float, 2> Walk(int frame) const {
        const float cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
        const float r = (rect[2] - rect[0]) * 0.3f;
        const float a = float(frame) * FRAME_SECONDS * WALK_SPEED / r;
        return {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    // The walk's points and facings, worked out once: placing the view costs both sides alike.
    void Prepare() {
        for (int frame = 0; frame < FRAMES; ++frame) {
            const std::array<float, 2> p = Walk(frame), next = Walk(frame + 1);
            const float dx = next[0] - p[0], dy = next[1] - p[1], d = std::hypot(dx, dy);
            steps.push_back({p[0], p[1], MapGetAltitude({p[0], p[1], 0, 0}, 0), dx / d, dy / d});
        }
    }
    void Place(int frame) {
        const std::array<float, 5>& step = steps[size_t(frame)];
        for (int i = 0; i < 3; ++i)
            view->m_position[i] = step[size_t(i)];
        view->m_facing[0] = step[3];
        view->m_facing[1] = step[4];
    }

    std::vector<std::array<float, 5>> steps;
};

// The points of every frame's queries, taken from the camera's own run.
struct Query {
    std::array<float, 3> eye, aim, base;
    float yaw, distance;
};

void Run(benchmark::State& state, uint32_t request, bool lines) {
    Scene scene;
    GmCamSetAgent(HERO);
    if (request < GM_CAM_REQUESTS)
        GmCamSetMode(request, 1);
    float eye[3], target[3], fov;
    std::vector<Query> queries;
    for (int frame = 0; frame < FRAMES; ++frame) {
        scene.Place(frame);
        GmCamUpdate(FRAME_SECONDS, eye, target, &fov);
        const GmCamState& rig = GmCamGetState();
        auto point = [](const GmCamSmoother& smoother) {
            return std::array<float, 3>{smoother.lastInput[0], smoother.lastInput[1],
                                        smoother.lastInput[2]};
        };
        queries.push_back({point(rig.eyeSmoother), point(rig.aimSmoother),
                           point(rig.targetSmoother), rig.yaw, rig.distance});
    }
    CBenchPair pair(BENCH_THREAD_CPU);
    TArray<float> line;
    for (auto _ : state)
        pair.Run(
            [&] {
                for (int frame = 0; frame < FRAMES; ++frame) {
                    scene.Place(frame);
                    GmCamUpdate(FRAME_SECONDS, eye, target, &fov);
                }
                benchmark::DoNotOptimize(eye);
            },
            [&] {
                float sum = 0;
                for (int frame = 0; frame < FRAMES; ++frame) {
                    scene.Place(frame);
                    const Query& q = queries[size_t(frame)];
                    if (!lines) {
                        sum += MapGetAltitude({q.eye[0], q.eye[1], 0, 0}, 0);
                        sum += MapGetAltitude({q.aim[0], q.aim[1], 0, 0}, 0);
                        continue;
                    }
                    const float c = std::cos(q.yaw), s = std::sin(q.yaw);
                    const float start[2] = {q.base[0], q.base[1]};
                    for (float sign : {1.0f, -1.0f}) {
                        const float end[2] = {q.base[0] - sign * q.distance * c,
                                              q.base[1] - sign * q.distance * s};
                        line.Shrink(0);
                        sum += float(MapQueryTerrainLine(start, end, &line));
                    }
                    float fraction = 1;
                    MapQueryLineOfSight(q.base.data(), q.eye.data(), 4, &fraction, 0);
                    sum += fraction;
                }
                benchmark::DoNotOptimize(sum);
            });
    pair.Report(state, 0, lines ? "line_queries" : "altitude_queries");
}

void ObserverUpdate(benchmark::State& state) {
    Run(state, GM_CAM_REQUEST_OBSERVER, false);
}
BENCHMARK(ObserverUpdate)->Unit(benchmark::kMillisecond);

void FollowUpdate(benchmark::State& state) {
    Run(state, GM_CAM_REQUESTS, true);
}
BENCHMARK(FollowUpdate)->Unit(benchmark::kMillisecond);

} // namespace
