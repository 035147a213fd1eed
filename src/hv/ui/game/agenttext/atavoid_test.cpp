// Label placement: lowest first, each label that would cover a lower one rests on its top.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/agenttext/atavoid.h"

namespace {

// A label without a frame whose box its test gives: Update keeps that box.
class BoxLabel : public AtAvoid {
public:
    BoxLabel(float left, float bottom, float right, float top, bool hidden = false)
        : AtAvoid(0), m_given{left, bottom, right, top}, m_hidden(hidden) {}
    void Update() override {
        for (int i = 0; i < 4; ++i)
            m_box[i] = m_given[i];
        m_position[0] = m_box[0];
        m_position[1] = m_box[1];
        m_flags = m_hidden ? m_flags | AT_FLAG_HIDDEN : m_flags & ~AT_FLAG_HIDDEN;
    }
    float m_given[4];
    bool m_hidden;
};

class AtAvoidTest : public ::testing::Test {
protected:
    void TearDown() override { AtAvoidDestroyAll(); }
    BoxLabel* Add(float left, float bottom, float right, float top, bool hidden = false) {
        return new BoxLabel(left, bottom, right, top, hidden); // the registry owns it
    }
};

} // namespace

TEST_F(AtAvoidTest, LowerLabelsStayAndOverlappingOnesRestOnTheirTops) {
    BoxLabel* first = Add(0, 0, 100, 20);
    BoxLabel* second = Add(10, 0, 110, 20);    // same centre: created later, pushed up
    BoxLabel* third = Add(50, 5, 150, 25);     // stacked on top of both
    BoxLabel* apart = Add(300, 0, 400, 20);    // overlaps nothing
    BoxLabel* touching = Add(100, 0, 200, 20); // right edge of first: touching only
    AtAvoidUpdate();
    EXPECT_EQ(first->m_box[1], 0);
    EXPECT_EQ(second->m_box[1], 20);
    EXPECT_EQ(second->m_position[1], 20);
    EXPECT_EQ(third->m_box[1], 40) << "resting on the second";
    EXPECT_EQ(third->m_box[3], 60);
    EXPECT_EQ(apart->m_box[1], 0);
    EXPECT_EQ(touching->m_box[1], 0) << "touching the first's right edge is clear";
    AtAvoidUpdate(); // the next frame starts again from the anchors
    EXPECT_EQ(third->m_box[1], 40);
    EXPECT_EQ(AtAvoidCount(), 5u);
}

TEST_F(AtAvoidTest, HiddenLabelsNeitherSortNorPush) {
    BoxLabel* hidden = Add(0, 0, 100, 20, true);
    BoxLabel* shown = Add(0, 0, 100, 20);
    AtAvoidUpdate();
    EXPECT_EQ(shown->m_box[1], 0);
    hidden->m_hidden = false;
    AtAvoidUpdate();
    EXPECT_EQ(shown->m_box[1], 20) << "created later: it gives way";
    delete hidden;
    AtAvoidUpdate();
    EXPECT_EQ(shown->m_box[1], 0) << "a deleted label leaves the order";
    EXPECT_EQ(AtAvoidCount(), 1u);
}

// A crowd with many equal centres, some labels hidden: each shown label ends
// where sorting the shown ones stably by centre and pushing each up off the lower ones puts it.
// A label whose box is not a number moves nobody.
TEST_F(AtAvoidTest, ACrowdIsPlacedAsAStableSortAndPushUpPlaceIt) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> across(0, 60), up(-4, 4), wide(2, 12), hide(0, 5);
    std::vector<BoxLabel*> labels;
    for (int i = 0; i < 300; ++i) {
        const float x = float(across(random) * 10), y = float(up(random) * 5);
        labels.push_back(Add(x, y, x + float(wide(random) * 10), y + 18, hide(random) == 0));
    }
    Add(0, NAN, 600, NAN); // across the crowd, its centre not a number

    std::vector<BoxLabel*> order;
    for (BoxLabel* label : labels)
        if (!label->m_hidden)
            order.push_back(label);
    const auto centre = [](const BoxLabel* l) {
        return l->m_given[1] + (l->m_given[3] - l->m_given[1]) * 0.5f;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const BoxLabel* a, const BoxLabel* b) { return centre(a) < centre(b); });
    std::vector<std::vector<float>> expected;
    for (size_t i = 0; i < order.size(); ++i) {
        std::vector<float> box(order[i]->m_given, order[i]->m_given + 4);
        for (size_t j = i; j-- > 0;)
            if (AtBoxesOverlap(expected[j].data(), box.data())) {
                const float d = expected[j][3] - box[1];
                box[1] = expected[j][3];
                box[3] += d;
                j = i;
            }
        expected.push_back(box);
    }

    AtAvoidUpdate();
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::vector<float>(order[i]->m_box, order[i]->m_box + 4), expected[i]);
        EXPECT_EQ(order[i]->m_position[1], expected[i][1]);
    }
}

TEST(AtAvoid, BoxesOverlapOnlyStrictly) {
    const float a[4] = {0, 0, 10, 10};
    struct Case {
        float b[4];
        bool overlap;
    } cases[] = {{{5, 5, 15, 15}, true},
                 {{10, 0, 20, 10}, false},
                 {{0, 10, 10, 20}, false},
                 {{-5, -5, 0, 0}, false},
                 {{2, 2, 3, 3}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(AtBoxesOverlap(a, c.b), c.overlap) << c.b[0] << "," << c.b[1];
}
