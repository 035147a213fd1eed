// The view manager's partition: 5,000 views moving each frame, re-registered when they cross
// into other cells as the manager does, plus 1,000 random rectangle queries whose members are
// checked against the rectangle, against Boost.Geometry's R-tree with a remove and an insert
// per moved view and the same queries (goal: ratio 2 or more); and the queries alone over
// views at rest (goal: 0.8 or more). Both sides answer the same ids.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

// Boost 1.74's geometry still includes one of its own deprecated headers.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include "benchpair.h"
#include "engine/services/partition.h"
#include "hv/agentview/avmanager.h" // the cell size only

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BoostPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;
using BoostEntry = std::pair<BoostPoint, uint32_t>;
using BoostTree = bgi::rtree<BoostEntry, bgi::quadratic<16>>;

constexpr uint32_t VIEWS = 5000;
constexpr uint32_t QUERIES = 1000;
constexpr int FRAMES = 20;
constexpr float WORLD = 24576; // 32 cells of 768 units a side
constexpr float STEP = 8;      // units a view moves a frame (a run at 480 per second)
constexpr float RADIUS = 1.0f; // the manager's radius for a view without a model
constexpr float QUERY_SIDE = 1500;

struct View {
    float position[2];
    float heading[2];
    uint32_t id;
    PartitionMember tag;
};

struct World {
    std::vector<View> views;
    std::vector<float> queries; // x0, y0, x1, y1 per query
};

World MakeWorld(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> place(1000, WORLD - 1000), turn(-1, 1);
    World w;
    w.views.resize(VIEWS);
    for (uint32_t i = 0; i < VIEWS; ++i) {
        View& v = w.views[i];
        v.position[0] = place(random);
        v.position[1] = place(random);
        v.heading[0] = turn(random);
        v.heading[1] = turn(random);
        v.id = i + 1;
    }
    for (uint32_t q = 0; q < QUERIES; ++q) {
        const float x = place(random), y = place(random);
        w.queries.insert(w.queries.end(), {x, y, x + QUERY_SIDE, y + QUERY_SIDE});
    }
    return w;
}

// Each view walks its heading, turning back at the world's inner border.
void Move(View* v) {
    for (int axis = 0; axis < 2; ++axis) {
        float& p = v->position[axis];
        p += v->heading[axis] * STEP;
        if (p < 500 || p > WORLD - 500)
            v->heading[axis] = -v->heading[axis];
    }
}

bool Inside(const float* p, const float* rect) {
    return p[0] >= rect[0] && p[0] <= rect[2] && p[1] >= rect[1] && p[1] <= rect[3];
}

class PartitionSide {
public:
    explicit PartitionSide(World* world) : m_world(world) {
        const float rect[4] = {0, 0, WORLD, WORLD};
        m_partition.m_memberOffset = uint32_t(offsetof(View, tag));
        PartitionCreate(&m_partition, rect, MANAGER_TILES_PER_CELL);
        for (View& v : m_world->views)
            PartitionSetCircle(&m_partition, &v, v.position, RADIUS);
    }
    ~PartitionSide() {
        PartitionRemoveAll(&m_partition);
        PartitionDestroy(&m_partition);
    }
    void Frame(bool move) {
        if (move)
            for (View& v : m_world->views) {
                Move(&v);
                PartitionSetCircle(&m_partition, &v, v.position, RADIUS); // only a new cell costs
            }
        for (uint32_t q = 0; q < QUERIES; ++q) {
            const float* rect = &m_world->queries[q * 4];
            uint32_t cells[4];
            PartitionWorldToCells(&m_partition, cells, rect);
            PartitionQueryCells(&m_partition, cells);
            m_gathered.SetCount(0);
            PartitionGather(&m_partition, &m_gathered);
            for (void* member : m_gathered) {
                const View* v = static_cast<const View*>(member);
                if (Inside(v->position, rect))
                    m_found += v->id;
            }
        }
    }
    uint64_t m_found = 0;

private:
    World* m_world;
    Partition m_partition;
    TArray<void*> m_gathered;
};

class BoostSide {
public:
    explicit BoostSide(World* world) : m_world(world) {
        for (const View& v : m_world->views)
            m_tree.insert({BoostPoint(v.position[0], v.position[1]), v.id});
    }
    void Frame(bool move) {
        if (move)
            for (View& v : m_world->views) {
                m_tree.remove({BoostPoint(v.position[0], v.position[1]), v.id});
                Move(&v);
                m_tree.insert({BoostPoint(v.position[0], v.position[1]), v.id});
            }
        for (uint32_t q = 0; q < QUERIES; ++q) {
            const float* rect = &m_world->queries[q * 4];
            const BoostBox box(BoostPoint(rect[0], rect[1]), BoostPoint(rect[2], rect[3]));
            m_hits.clear();
            m_tree.query(bgi::intersects(box), std::back_inserter(m_hits));
            for (const BoostEntry& e : m_hits)
                m_found += e.second;
        }
    }
    uint64_t m_found = 0;

private:
    World* m_world;
    BoostTree m_tree;
    std::vector<BoostEntry> m_hits;
};

void Compare(benchmark::State& state, bool move) {
    World ours = MakeWorld(7), theirs = MakeWorld(7);
    PartitionSide partition(&ours);
    BoostSide tree(&theirs);
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state)
        pair.Run(
            [&] {
                for (int f = 0; f < FRAMES; ++f)
                    partition.Frame(move);
            },
            [&] {
                for (int f = 0; f < FRAMES; ++f)
                    tree.Frame(move);
            });
    if (partition.m_found != tree.m_found)
        state.SkipWithError("the partition and the R-tree found different views");
    pair.Report(state, 0, "boost_rtree");
}

void BM_MovingViewsAndQueries(benchmark::State& state) {
    Compare(state, true);
}
BENCHMARK(BM_MovingViewsAndQueries)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_QueriesAlone(benchmark::State& state) {
    Compare(state, false);
}
BENCHMARK(BM_QueriesAlone)->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
