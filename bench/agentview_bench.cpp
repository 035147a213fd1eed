// Agent view: 500 character views over walking agents, each with a 20-bone builder model, for
// 600 frames of AvUpdate + AvDraw against a plain loop that places and draws the same models
// (ModelSetPosition + ModelDraw) along the same straight walks, into the count-only recording
// back end (goal: ratio 0.6 or more); the automatic target's selection pass over 500
// candidates around the player, in microseconds; and 10,000 footprints laid by characters
// walking over a flat map in a square of 30 x 30 chunks, as prints a second (these two are
// tracked, with no anchor); a million animation lookups against an unordered_map (goal 1x);
// and picking among 500 visible views against a plain cylinder ray loop (goal 1x).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/prop.h"
#include "base/rtl/rand.h"
#include "benchagent.h"
#include "benchavports.h"
#include "benchmaparchive.h"
#include "benchpair.h"
#include "benchrecord.h"
#include "benchscratch.h"
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "engine/gr/grapi.h"
#include "engine/model/mdlapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avcharanim.h"
#include "hv/agentview/avfootprint.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/agentview/avsound.h"
#include "hv/agentview/avtrigger.h"
#include "mdlgen.h"

namespace {

constexpr int PRINTS = 10000;
constexpr uint32_t VIEWS = 500;
constexpr uint32_t BONES = 20;
constexpr uint32_t BONE_CHAIN = 5;
constexpr uint32_t BONE_KEYS = 12;
constexpr uint32_t SEQUENCE_TICKS = 100000;
constexpr int FRAMES = 600;
constexpr float FRAME_SECONDS = 1.0f / 60;
constexpr int32_t FRAME_MS = 17; // what AvUpdate ticks for a 60th of a second
constexpr float WALK_SPEED = 100;
constexpr float GRID = 96; // agents a grid cell apart: nothing collides
constexpr uint32_t GRID_SIDE = 25;
constexpr float WORLD = 8192;

void Put(std::vector<uint8_t>* record, uint32_t v) {
    uint8_t b[4];
    StoreU32(b, v);
    record->insert(record->end(), b, b + 4);
}

void Dispatch(const std::vector<uint8_t>& record) {
    AgentMsgHandlerFor(LoadU32(record.data()))(record.data(), nullptr);
}

// Four limbs of five chained bones, each bone turning about z over a looping sequence.
std::u16string WriteBody() {
    MdlgenModel m;
    m.bones.clear();
    for (uint32_t b = 0; b < BONES; ++b) {
        MdlgenBone bone;
        bone.pivot[2] = -2.0f * float(b % BONE_CHAIN);
        bone.flags = b && b % BONE_CHAIN == 0 ? BONE_CHAIN : 0;
        for (uint32_t k = 0; k < BONE_KEYS; ++k) {
            const float half = 0.03f * float(k * (b + 1) % 7);
            bone.rotations.push_back(
                {k * SEQUENCE_TICKS / (BONE_KEYS - 1), {0, 0, std::sin(half), std::cos(half)}});
        }
        m.bones.push_back(bone);
    }
    m.finalPop = int32_t((BONES - 1) % BONE_CHAIN + 1);
    m.sequences[0].end = SEQUENCE_TICKS;
    m.boxes.clear();
    for (uint32_t b = 0; b < BONES; ++b)
        m.boxes.push_back({{-4, -4, -2.0f * float(b % BONE_CHAIN) - 2},
                           {4, 4, -2.0f * float(b % BONE_CHAIN)},
                           0,
                           b});
    const std::string path = BenchScratchDir("agentview") + "/body.mdl";
    const std::vector<uint8_t> bytes = MdlgenContainer(2, MdlgenStream2(m));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return std::u16string(path.begin(), path.end());
}

// The game thread's context with its random generator, the agent engine on open ground and
// the agent view started on a flat map; everything goes again when the scope ends.
struct Scene : BenchRecordDevice {
    PropContext* context = PropContextCreate(PROP_CONTEXT_NO_CREATE);

    Scene() {
        PropContextSet(context);
        context->flags = 0; // the game thread's context: it may hold graphics
        context->slots[PROP_SLOT_RANDOM] = RandomContextCreate();
        BenchAgentViewStart(WORLD);
    }
    ~Scene() {
        BenchAgentViewStop();
        ModelShutdown();
        RandomContextDestroy(context->slots[PROP_SLOT_RANDOM]);
        context->slots[PROP_SLOT_RANDOM] = nullptr;
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
};

float GridX(uint32_t i) {
    return 1000 + GRID * float(i % GRID_SIDE);
}

float GridY(uint32_t i) {
    return 1000 + GRID * float(i / GRID_SIDE);
}

// Character views on a grid, each with its own instance of the body; the player is view 1.
void AddViews(const std::u16string& body, uint32_t views = VIEWS) {
    for (uint32_t i = 0; i < views; ++i) {
        const uint32_t agent = i + 1;
        BenchCreateAgent(agent, GridX(i), GridY(i), WALK_SPEED);
        AvCreatePlayerView(agent, 1, agent);
        AvSetAllegiance(agent, 3); // the other team: the scored selection takes them
        const float at[3] = {GridX(i), GridY(i), 0};
        HModel model = ModelCreate(body.c_str(), at, 0, nullptr);
        ManagerFindChar(agent)->SetModel(model);
        ModelClose(model);
    }
    AvSetFocusAgent(1);
}

// Every character walks along y, at full speed for longer than the frames last: ahead from its
// grid place, then back past it, so each second iteration starts where the first did.
void WalkAll(bool back) {
    for (uint32_t i = 0; i < VIEWS; ++i)
        AgentMoveTo(i + 1, {GridX(i), GridY(i) + (back ? -500.0f : 1500.0f), 0, 0}, 1.0f, 1, 0);
}

void BM_ViewsVsModelLoop(benchmark::State& state) {
    Scene scene;
    AddViews(WriteBody());
    const float eye[3] = {2000, 0, -800}, target[3] = {2000, 2000, 0};
    AvSetCamera(eye, target);
    std::vector<HModel> models;
    for (uint32_t i = 0; i < VIEWS; ++i)
        models.push_back(ManagerFindChar(i + 1)->m_model);
    if (!ModelIsLoaded(models[0]) || !ModelIsLoaded(models.back()))
        state.SkipWithError("the body model did not load");
    std::vector<uint8_t> advance;
    Put(&advance, AGENT_SRV_TIME_ADVANCE);
    Put(&advance, uint32_t(FRAME_MS));
    TArray<HandleRec*> list;
    uint32_t drawn = 0;
    const float forward[3] = {0, 1, 0}, up[3] = {0, 0, -1};
    // One thread does all of it: a busy machine's waits count on neither side.
    CBenchPair pair(BENCH_THREAD_CPU);
    bool back = false;
    for (auto _ : state) {
        WalkAll(back);
        const float start = back ? 1000.0f : 0.0f,
                    step = (back ? -1 : 1) * WALK_SPEED * FRAME_SECONDS;
        pair.Run(
            [&] {
                for (int frame = 0; frame < FRAMES; ++frame) {
                    AvUpdate(FRAME_SECONDS);
                    Dispatch(advance); // the server's clock keeps pace
                    list.SetCount(0);
                    uint32_t first = 0, count = 0;
                    AvDraw(FRAME_SECONDS, &list, &first, &count);
                    drawn = count;
                }
                benchmark::DoNotOptimize(list.Count());
            },
            [&] {
                for (int frame = 0; frame < FRAMES; ++frame) {
                    list.SetCount(0);
                    const float walked = start + step * float(frame);
                    for (uint32_t i = 0; i < VIEWS; ++i) {
                        const float at[3] = {GridX(i), GridY(i) + walked, 0};
                        ModelSetPosition(models[i], at, forward, up);
                        ModelDraw(models[i], FRAME_SECONDS, &list, 0);
                    }
                }
                benchmark::DoNotOptimize(list.Count());
            });
        back = !back;
    }
    if (drawn < VIEWS)
        state.SkipWithError("not every view drew its model");
    pair.Report(state, 0, "model_loop");
    state.counters["views_drawn"] = drawn;
}
BENCHMARK(BM_ViewsVsModelLoop)->Unit(benchmark::kMillisecond)->Iterations(4);

// The hit sparks a game's archive holds: a small box that swells for half a second, written
// by id into the archive's model stream so that every strike's spark loads and plays.
bool WriteSparks(BenchMapArchive* archive) {
    constexpr unsigned MODEL_STREAM = 2;
    constexpr uint32_t SPARK_TICKS = 50000;
    MdlgenModel m;
    m.bones[0].scales = {{0, {0.2f, 0.2f, 0.2f}}, {SPARK_TICKS, {1, 1, 1}}};
    m.sequences[0].end = SPARK_TICKS;
    m.boxes[0] = {{-3, -3, -3}, {3, 3, 3}, 0, 0};
    const std::vector<uint8_t> bytes = MdlgenContainer(2, MdlgenStream2(m));
    bool ok = archive->Open("agentview_sparks.dat");
    for (uint32_t id : GHOST_FILE_SPARK)
        ok = ok && BenchMapArchive::Write(id, bytes, MODEL_STREAM);
    return ok;
}

// 200 characters fighting in pairs for 60 simulated seconds (each strikes its partner once a
// second: the attack, its impact and strike end, the partner's damage and hit spark), against
// the same characters standing for as long: the ratio of their frame times (goal: 0.8 or more).
void BM_FightingVsStanding(benchmark::State& state) {
    constexpr uint32_t FIGHTERS = 200;
    constexpr int SECONDS = 60;
    BenchMapArchive archive; // opened before the scene takes the thread's context
    if (!WriteSparks(&archive)) {
        state.SkipWithError("the spark archive could not be written");
        return;
    }
    Scene scene;
    AddViews(WriteBody(), FIGHTERS);
    // A spark whose file fails still makes a ghost: the file itself must load.
    char16_t sparkPath[FILE_ID_PATH_CHARS];
    FileIdToPath(GHOST_FILE_SPARK[0], sparkPath);
    const float origin[3] = {};
    HModel spark = ModelCreate(sparkPath, origin, 0, nullptr);
    const bool sparkLoads = ModelIsLoaded(spark);
    ModelClose(spark);
    if (!sparkLoads) {
        state.SkipWithError("the spark model does not load");
        return;
    }
    const float eye[3] = {2000, 0, -800}, target[3] = {2000, 2000, 0};
    AvSetCamera(eye, target);
    const float one = 1.0f;
    uint32_t second = 0;
    std::memcpy(&second, &one, sizeof(second));
    for (uint32_t agent = 1; agent <= FIGHTERS; ++agent) {
        AvCharSetModifier(agent, second, second); // a strike a second
        AvCharEvent41(agent, AV_CHAR_STAT_HEALTH, 1000);
    }
    std::vector<uint8_t> advance;
    Put(&advance, AGENT_SRV_TIME_ADVANCE);
    Put(&advance, uint32_t(FRAME_MS));
    TArray<HandleRec*> list;
    uint32_t sparks = 0; // the most ghosts alive at once while fighting
    auto frames = [&](bool fight) {
        for (int frame = 0; frame < SECONDS * 60; ++frame) {
            if (fight && frame % 60 == 0)
                for (uint32_t agent = 1; agent <= FIGHTERS; ++agent) {
                    const uint32_t partner = ((agent - 1) ^ 1) + 1;
                    AvCharEvent4(agent, partner, 0);
                    AvCharEvent1(agent);
                    AvCharEffectQuad(partner, agent, -0.001f, 0, 0);
                    AvCharEvent2(agent);
                }
            AvUpdate(FRAME_SECONDS);
            Dispatch(advance);
            list.SetCount(0);
            uint32_t first = 0, count = 0;
            AvDraw(FRAME_SECONDS, &list, &first, &count);
            if (fight)
                sparks = std::max(sparks, GhostGetActiveCount());
        }
        benchmark::DoNotOptimize(list.Count());
    };
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run([&] { frames(true); }, [&] { frames(false); });
    // Each second every fighter is struck at once and its spark lives half a second.
    if (sparks < FIGHTERS)
        state.SkipWithError("the strikes' sparks were not made");
    pair.Report(state, 0, "standing");
    state.counters["sparks_alive"] = sparks;
}
BENCHMARK(BM_FightingVsStanding)->Unit(benchmark::kMillisecond)->Iterations(2);

// The scored choice over every view around the player, half of them ahead of the camera, as
// it runs every second frame once a target is chosen: the whole pass, no change to announce.
void BM_SelectionPass(benchmark::State& state) {
    Scene scene;
    AddViews(WriteBody());
    const uint32_t player = GRID_SIDE * 10 + 12; // the middle of the grid
    AvSetFocusAgent(player + 1);
    const float focus[3] = {GridX(player), GridY(player), 0};
    ManagerSetFocusPoint(focus); // what the game view reports each frame
    const float eye[3] = {focus[0], focus[1] - 600, -500}, target[3] = {focus[0], focus[1], 0};
    AvSetCamera(eye, target);
    for (int frame = 0; frame < 2; ++frame)
        AvUpdate(FRAME_SECONDS); // the views take their agents' places
    AvSetAutoTargetMode(true);
    uint32_t passes = 0;
    for (auto _ : state) {
        // The thread's processor time: on a busy machine its waits are not the pass's.
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        SelectUpdateAuto();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        state.SetIterationTime(double(end.tv_sec - start.tv_sec) +
                               double(end.tv_nsec - start.tv_nsec) * 1e-9);
        passes += AvGetAutoTarget() != 0;
    }
    if (!passes)
        state.SkipWithError("the pass chose no target");
    state.counters["candidates"] = VIEWS;
}
BENCHMARK(BM_SelectionPass)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_FootprintAdd(benchmark::State& state) {
    BenchRecordDevice device;
    AvSetGroundForTest(&BenchFlatGround());
    FootprintInit();
    const float facing[2] = {0.6f, 0.8f};
    float x = 0;
    for (auto _ : state) {
        for (int i = 0; i < PRINTS; ++i) {
            x += 37;
            const float position[3] = {float(int(x) % 90000 - 45000), float(i % 300) * 300 - 45000,
                                       0};
            FootprintAdd({position[0], position[1], 0, 0}, position, facing, 1.5f, uint32_t(i & 3));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * PRINTS); // prints a second
    FootprintShutdown();
    AvSetGroundForTest(nullptr);
}
BENCHMARK(BM_FootprintAdd)->Unit(benchmark::kMillisecond);

// 1,000,000 lookups of (weapon class, animation), one in eight first-time (its cache entry
// cleared), against an unordered_map of the same keys to the same entries (goal: 1x).
void BM_ResolveAnimation(benchmark::State& state) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(context);
    context->slots[PROP_SLOT_RANDOM] = RandomContextCreate();
    IAgentView::CCharAnim data;
    std::unordered_map<uint32_t, uint32_t> anchor;
    for (uint32_t a = 0; a < CHAR_ANIMATIONS; ++a) {
        const uint32_t id = CharAnimGetRow(a).a;
        if (id >= 0xFFFFFFFC)
            continue;
        for (uint32_t letter : {19u, 17u})
            data.m_dataArray.push_back({CharAnimSequenceId(id, letter), 0, 1});
    }
    std::sort(data.m_dataArray.begin(), data.m_dataArray.end(),
              [](const auto& x, const auto& y) { return x.id < y.id; });
    for (uint32_t i = 0; i < data.m_dataArray.size(); ++i)
        data.m_dataArray[i].first = i;
    constexpr int LOOKUPS = 1000000;
    std::vector<uint32_t> keys(LOOKUPS);
    // Each side gets its arguments ready: the map its key, the lookup class and animation.
    struct Args {
        uint16_t weaponClass, animation;
    };
    std::vector<Args> args(LOOKUPS);
    uint32_t seed = 12345;
    for (size_t i = 0; i < keys.size(); ++i) {
        seed = seed * 1664525 + 1013904223;
        keys[i] = (seed >> 8) % CHAR_ANIM_CACHE_ENTRIES;
        args[i] = {uint16_t(keys[i] % CHAR_WEAPON_CLASSES),
                   uint16_t(keys[i] / CHAR_WEAPON_CLASSES)};
    }
    for (uint32_t k : keys) {
        uint32_t id;
        int32_t index;
        ResolveAnimation(&data, k % CHAR_WEAPON_CLASSES, k / CHAR_WEAPON_CLASSES, &id, &index);
        anchor[k] = uint32_t(index);
    }
    CBenchPair pair(BENCH_THREAD_CPU);
    uint64_t sum = 0;
    for (auto _ : state) {
        // Each side sums into its own local and reads its own array through a local pointer: a
        // shared total or array kept in memory across a call the compiler cannot see into
        // would add a store-to-load chain or a reload to one side only.
        pair.Run(
            [&] {
                uint64_t local = 0;
                const Args* ready = args.data();
                for (int i = 0; i < LOOKUPS; ++i) {
                    const Args a = ready[i];
                    if ((i & 7) == 0)
                        data.m_cache[a.weaponClass + CHAR_WEAPON_CLASSES * a.animation] = 0;
                    uint32_t id;
                    int32_t index;
                    ResolveAnimation(&data, a.weaponClass, a.animation, &id, &index);
                    local += uint32_t(index);
                }
                sum += local;
            },
            [&] {
                uint64_t local = 0;
                const uint32_t* ready = keys.data();
                for (int i = 0; i < LOOKUPS; ++i)
                    local += anchor.find(ready[i])->second;
                sum += local;
            });
    }
    benchmark::DoNotOptimize(sum);
    pair.Report(state, 0, "unordered_map");
    RandomContextDestroy(context->slots[PROP_SLOT_RANDOM]);
    context->slots[PROP_SLOT_RANDOM] = nullptr;
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
BENCHMARK(BM_ResolveAnimation)->Unit(benchmark::kMillisecond)->Iterations(5);

// Picking among 500 visible character views against a plain loop of the cylinder ray test
// over them (goal: 1x).
void BM_PickAgent(benchmark::State& state) {
    Scene scene;
    AddViews(WriteBody());
    const float eye[3] = {1000, 0, -300}, target[3] = {1000 + GRID * 12, 2000, 0};
    AvSetCamera(eye, target);
    const float up[3] = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    for (int frame = 0; frame < 2; ++frame)
        AvUpdate(FRAME_SECONDS);
    TArray<HandleRec*> list;
    uint32_t first = 0, count = 0;
    AvDraw(FRAME_SECONDS, &list, &first, &count); // the visibility stamps
    const float point[2] = {0.01f, 0.02f};
    float nearPoint[3], farPoint[3];
    GrTransformScreenToWorld(nearPoint, point[0], point[1], 0);
    GrTransformScreenToWorld(farPoint, point[0], point[1], 1);
    float direction[3] = {farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1],
                          farPoint[2] - nearPoint[2]};
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                   direction[2] * direction[2]);
    for (float& d : direction)
        d /= length;
    CBenchPair pair(BENCH_THREAD_CPU);
    constexpr int PICKS = 200;
    uint32_t picked = 0, hits = 0;
    for (auto _ : state) {
        pair.Run(
            [&] {
                for (int i = 0; i < PICKS; ++i)
                    picked = AvPickAgent(AV_KIND_CHAR, point);
            },
            [&] {
                for (int i = 0; i < PICKS; ++i) {
                    // The same answer as the pick: a living body's band, beyond 0.9 times the
                    // focus view's distance.
                    const float* focus = ManagerFindAgent(1)->m_position;
                    const float fx = focus[0] - nearPoint[0], fy = focus[1] - nearPoint[1],
                                fz = focus[2] - nearPoint[2];
                    const float nearest = 0.9f * std::sqrt(fx * fx + fy * fy + fz * fz);
                    float best = 5000;
                    hits = 0;
                    for (uint32_t v = 0; v < VIEWS; ++v) {
                        const CAgentView* view = ManagerFindAgent(v + 1);
                        const float z = view->m_position[2], h = view->BodyHeight();
                        float d = best;
                        if (AvRayCylinder(view->m_position, view->BodyRadius(), z - 0.8f * h,
                                          z - 0.2f * h, nearPoint, direction, &d) &&
                            nearest < d) {
                            best = d;
                            hits = v + 1;
                        }
                    }
                }
            });
    }
    benchmark::DoNotOptimize(hits);
    if (!picked || picked != hits)
        state.SkipWithError("the pick and the cylinder loop chose different views");
    pair.Report(state, 0, "cylinder_loop");
    state.counters["picked"] = picked;
}
BENCHMARK(BM_PickAgent)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
