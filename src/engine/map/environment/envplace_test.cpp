/*
 * Checks that EnvCollect, which asks the partition, gives the same environments and weights as
 * EnvCollectByScan, which weighs every one. Build generates a map with fixed random seeds and
 * imports it from memory, Points picks places inside, on cell edges and off the map, and CompareAt
 * runs both methods at each. Each test calls Start, then Build, then compares.
 */
#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/environment/envtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// The side of a partition cell, 1536 units; Points uses it to step from cell edge to cell edge.
constexpr float CELL_UNITS = 16 * 96.0f;

// A star-shaped polygon of corners around (x, y).
std::vector<std::pair<float, float>> Star(float x, float y, uint32_t corners, float radius) {
    // Odd corners are pulled in to 0.6 of the radius, which makes the outline concave when there
    // are enough of them.
    std::vector<std::pair<float, float>> star;
    for (uint32_t k = 0; k < corners; ++k) {
        const float angle = 6.2831853f * float(k) / float(corners);
        const float reach = radius * (k % 2 ? 0.6f : 1.0f);
        star.push_back({x + reach * std::cos(angle), y + reach * std::sin(angle)});
    }
    return star;
}

class EnvPlace : public envtest::EnvDevice {
protected:
    // 150 circles over the map (one in seven without a fade ring), a fifth of them polygons
    // (half with a fade width), one in ten a template.
    void Build(const float rect[4]) {
        // The draws share one generator, so adding or reordering a draw changes every look after
        // it.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coord(rect[0], rect[2]), unit(0, 1);
        // Entry 0 keeps its defaults and is not placed, so looks[i] becomes data.placed[i - 1].
        std::vector<mapgen::EnvLook> looks(151);
        for (uint32_t i = 1; i < looks.size(); ++i) {
            mapgen::EnvLook& look = looks[i];
            look.x = std::round(coord(random));
            look.y = std::round(coord(random));
            look.inner = uint32_t(3000 * unit(random));
            // The outer radius is never below the inner one; for every seventh look they are
            // equal.
            look.outer = i % 7 ? look.inner + uint32_t(9000 * unit(random)) : look.inner;
            if (i % 5 == 1) {
                look.polygon = Star(look.x, look.y, 3 + i % 4, 500 + 6000 * unit(random));
                look.inner = i % 2 ? 0 : 500;
            }
            // These have i % 5 == 4 and polygons have i % 5 == 1, so no template is a polygon.
            if (i % 10 == 4) {
                look.tag = int32_t(i);
                look.templateOnly = true;
            }
        }
        mapgen::Description desc;
        desc.environments = looks;
        std::vector<uint32_t> ids;
        mapgen::Bytes body = mapgen::EnvironmentBody(desc, &ids);
        std::u16string names = mapgen::NameList(ids);
        m_env =
            EnvImport(rect, uint32_t(body.size()), body.data(), names.c_str(), nullptr, nullptr);
        ASSERT_TRUE(m_env);
        // Templates are 4, 14, up to 144, which makes 15. The first placed look has i = 1, so 3 +
        // 1 % 4 = 4 corners of two floats each.
        ASSERT_EQ(m_env->data.tags.Count(), 15u);
        ASSERT_EQ(m_env->data.placed[0]->polygon.Count(), 2u * 4);
    }
    // The partition's answer against the scan's at many points; how many found any.
    uint32_t CompareAt(const std::vector<std::pair<float, float>>& points) {
        uint32_t found = 0;
        for (const auto& p : points) {
            const float point[2] = {p.first, p.second};
            EnvCollect(m_env, point);
            // Copied out because the scan empties and refills the same two arrays.
            const std::vector<const EnvRecord*> taking(m_env->taking.begin(), m_env->taking.end());
            const std::vector<float> weights(m_env->weights.begin(), m_env->weights.end());
            EnvCollectByScan(m_env, point);
            // Order counts as well as content: EnvCollect sorts what it gathered into file order
            // to match the scan.
            EXPECT_EQ(taking,
                      std::vector<const EnvRecord*>(m_env->taking.begin(), m_env->taking.end()))
                << "the environments taking part at " << p.first << ", " << p.second;
            // Exact equality is right here, as both ways weigh the same record at the same point
            // with the same function.
            EXPECT_EQ(weights, std::vector<float>(m_env->weights.begin(), m_env->weights.end()))
                << "their weights at " << p.first << ", " << p.second;
            // Lets the caller check that the comparison was not just of empty answers.
            found += !taking.empty();
        }
        return found;
    }
    static std::vector<std::pair<float, float>> Points(const float rect[4]) {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> x(rect[0], rect[2]), y(rect[1], rect[3]);
        std::vector<std::pair<float, float>> points;
        for (int i = 0; i < 3000; ++i)
            points.push_back({x(random), y(random)});
        // On cell edges, where a square's rounding matters.
        for (int i = 0; i < 60; ++i)
            points.push_back({rect[0] + CELL_UNITS * float(i), rect[3] - CELL_UNITS * float(i)});
        // Off the map and along its edges, where environments at the edge still reach.
        std::uniform_real_distribution<float> off(-8000, 8000);
        // Each turn adds one point past the lower or upper edge and one past the left or right.
        // The sign of across picks the side: -500 gives rect[1] - 500, 500 gives rect[3] + 500.
        for (int i = 0; i < 400; ++i) {
            const float along = x(random), across = off(random);
            points.push_back({along, across < 0 ? rect[1] + across : rect[3] + across});
            points.push_back({across < 0 ? rect[0] + across : rect[2] + across, along});
        }
        return points;
    }
};

} // namespace

TEST_F(EnvPlace, ThePartitionFindsWhatAScanFinds) {
    Start(0);
    Build(envtest::RECT);
    // Without a partition EnvCollect falls back to the scan, and the comparison would prove
    // nothing.
    ASSERT_TRUE(m_env->partitioned);
    EXPECT_GT(CompareAt(Points(envtest::RECT)), 1000u) << "most points lie in some environment";
    for (uint32_t i = 0; i < m_env->data.placed.Count(); ++i)
        if ((i + 1) % 10 == 4) {
            // placed[i] came from looks[i + 1], hence the shift in the test above; placed[3] is
            // the first template.
            const EnvRecord* e = m_env->data.placed[i];
            const float centre[2] = {e->x, e->y};
            EnvCollect(m_env, centre);
            for (const EnvRecord* taking : m_env->taking)
                EXPECT_NE(taking, e) << "a template takes no part";
        }
}

// A map too large for the partition's grid (refused and logged) still finds its environments.
TEST_F(EnvPlace, AMapTooLargeForThePartitionWeighsEveryEnvironment) {
    Start(0);
    LogQueue* log = LogQueueOpen(0);
    const float huge[4] = {-300000, -300000, 300000, 300000}; // 390 cells of 1536 a side
    Build(huge);
    EXPECT_FALSE(m_env->partitioned);
    // Both sides are the scan here, so this shows that environments are still found. The bound is
    // low because the same 150 shapes lie scattered over a far larger map.
    EXPECT_GT(CompareAt(Points(huge)), 30u);
    LogQueueClose(log);
}
