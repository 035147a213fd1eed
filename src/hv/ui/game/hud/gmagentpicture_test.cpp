// What the agent view and the agent texts draw over the characters, in pictures of the software
// device with the interface drawn: an empty map, a placed camera, the demo archive's characters
// and art (tools/content), and each thing looked for at the place the camera projects it to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "contentchar.h"
#include "engine/agent/agtest.h"
#include "hv/agentview/avchardata.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "mapgendemo.h"

// Its own namespace: the test batches share a translation unit.
namespace gmagentpicture_test {

namespace {

constexpr uint32_t FRAME_MS = 33;
constexpr uint32_t MONSTER_CLASS = 5;
constexpr float AHEAD = 300; // the characters stand this far before the eye

struct Spot {
    double column = 0, row = 0;
};

// Pixels found in one colour: how many, their mean place and their rows' and columns' span.
struct Found {
    uint32_t count = 0;
    double column = 0, row = 0;
    uint32_t top = ~0u, bottom = 0, left = ~0u, right = 0;
};

class AgentPicture : public gmtestkit::GmViewTest {
protected:
    bool SoftwareDevice() override { return true; }
    bool DrawsInterface() override { return true; }
    std::pair<uint32_t, uint32_t> PictureSize() override { return {WIDTH, HEIGHT}; }

    void SetUp() override {
        GmViewTest::SetUp();
        AgentDefSetClassFactory(HV_AGENTDEF_CHAR, avtest::CharFactory);
        const float rect[4] = {-8192, -8192, 8192, 8192};
        AgentSetWorldRect(rect);
        AgentSetMapServices(&agtest::FAKE_MAP);
    }
    void TearDown() override {
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        m_view = 0;
        for (uint32_t agent : m_agents)
            if (AvValidate(agent))
                AvRemoveCharView(agent);
        AgentClearAll(1);
        CharViewsShutdown();
        GmViewTest::TearDown();
    }

    // The view on the demo map, the camera over its start point looking along x.
    void Scene(float eyeHeight = 60) {
        ASSERT_NO_FATAL_FAILURE(LoadDemoForms());
        ASSERT_NO_FATAL_FAILURE(LoadDemoMap());
        const MapPos start = {mapgen::DEMO_START_X, mapgen::DEMO_START_Y, 0, 0};
        ASSERT_TRUE(MapQueryAltitude(start, 0, &m_ground, nullptr)) << "no ground at the start";
        CharCliAppearance look{};
        look.words[0] = CONTENT_CHARACTER_MODELS[0];
        CharCliMonsterClassSet(MONSTER_CLASS, look, u"");
        // The bar's material and pointer model, as the agent view's start-up makes them.
        CharViewsStartup();
        ASSERT_TRUE(CharViewsBarReady());
        ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, 1}));
        const float eye[3] = {0, 0, m_ground - eyeHeight},
                    target[3] = {AHEAD, 0, m_ground - eyeHeight};
        PlaceCamera(eye, target, 1.0f);
        Frames(2);
    }
    void Frames(unsigned count) {
        for (unsigned frame = 0; frame < count; ++frame) {
            GrDeviceEndFrame(nullptr);
            Advance(FRAME_MS);
        }
    }
    // A monster of the demo's first character class standing at x, y.
    IAgentView::CCharView* Monster(uint32_t agent, float x, float y) {
        agtest::CreateFields fields;
        fields.agent = agent;
        fields.x = x;
        fields.y = y;
        fields.fx = -1; // facing the eye
        fields.fy = 0;
        if (agtest::Dispatch(agtest::CreateRecord(fields)) != 1)
            return nullptr;
        AvCreateCharView(agent, CHAR_CLASS_MONSTER_BASE + MONSTER_CLASS);
        m_agents.push_back(agent);
        IAgentView::CCharView* view = ManagerFindChar(agent);
        if (view)
            view->m_position[2] = m_ground;
        return view;
    }
    // A world point's place in the picture through the camera the last frame drew with.
    Spot Project(float x, float y, float z) const {
        float point[1][3] = {{x, y, z}};
        GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, point);
        GrTransformPoints(GR_TRANSFORM_PROJECTION, 0, 1, point);
        const double nx = point[0][0] / point[0][2], ny = point[0][1] / point[0][2];
        return {(nx + 1) / 2 * WIDTH, (1 - ny) / 2 * HEIGHT};
    }
    // The pixels that changed from before and pass a test of their colour.
    template <class Test>
    static Found Where(const std::vector<uint32_t>& before, const std::vector<uint32_t>& pixels,
                       Test test) {
        Found f;
        for (size_t p = 0; p < pixels.size(); ++p) {
            if (pixels[p] == before[p] ||
                !test(int((pixels[p] >> 16) & 0xFF), int((pixels[p] >> 8) & 0xFF),
                      int(pixels[p] & 0xFF)))
                continue;
            const uint32_t column = uint32_t(p % WIDTH), row = uint32_t(p / WIDTH);
            ++f.count;
            f.column += column;
            f.row += row;
            f.top = std::min(f.top, row);
            f.bottom = std::max(f.bottom, row);
            f.left = std::min(f.left, column);
            f.right = std::max(f.right, column);
        }
        if (f.count) {
            f.column /= f.count;
            f.row /= f.count;
        }
        return f;
    }
    // Those near a colour, each channel within the tolerance.
    static Found Near(const std::vector<uint32_t>& before, const std::vector<uint32_t>& pixels,
                      uint32_t argb, int tolerance) {
        const int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
        return Where(before, pixels, [&](int pr, int pg, int pb) {
            return std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance &&
                   std::abs(pb - b) <= tolerance;
        });
    }
    static constexpr uint32_t WIDTH = 512, HEIGHT = 384;
    std::vector<uint32_t> m_agents;
    float m_ground = 0;
};

} // namespace

// A selected monster at half health: its bar floats over its head, filled on the left half in the
// filled row's colour and empty on the right, facing the camera, and the pointer stands above the
// bar's middle.
TEST_F(AgentPicture, TheSelectedMonstersBarShowsItsHealthUnderItsPointer) {
    constexpr uint32_t AGENT = 50;
    ASSERT_NO_FATAL_FAILURE(Scene());
    const std::vector<uint32_t> before = Capture();
    IAgentView::CCharView* monster = Monster(AGENT, AHEAD, 0);
    ASSERT_TRUE(monster && monster->m_model);
    AvCharEffectTriple(AGENT, AV_CHAR_STAT_HEALTH, 0.5f, 0); // the server's health, half
    SelectSetManual(AGENT);
    Frames(10);
    ASSERT_TRUE(monster->m_flags & AV_FLAG_SELECTED);
    const std::vector<uint32_t> pixels = Capture();
    constexpr int TOLERANCE = 30;
    const Found filled = Near(before, pixels, CONTENT_BAR_FILLED, TOLERANCE);
    const Found empty = Near(before, pixels, CONTENT_BAR_EMPTY, TOLERANCE);
    const Found pointer = Near(before, pixels, CONTENT_POINTER_COLOR, TOLERANCE);
    ASSERT_GT(filled.count, 50u) << "no filled bar";
    ASSERT_GT(empty.count, 50u) << "no empty bar";
    ASSERT_GT(pointer.count, 20u) << "no pointer";
    // The bar's middle 16 units over the head, where the camera projects it.
    const Spot bar = Project(AHEAD, 0, m_ground - monster->BodyHeight() - 16);
    EXPECT_NEAR(filled.row, bar.row, 3) << "the bar is not over the head";
    EXPECT_NEAR(empty.row, bar.row, 3);
    EXPECT_NEAR((filled.left + empty.right) / 2.0, bar.column, 3) << "nor centred on it";
    const double whole = empty.right + 1.0 - filled.left;
    EXPECT_LT(filled.right, empty.left) << "filled on the left, empty on the right";
    EXPECT_NEAR((filled.right + 1.0 - filled.left) / whole, 0.5, 0.05) << "half the length filled";
    EXPECT_LT(pointer.bottom, std::min(filled.top, empty.top)) << "the pointer is above the bar";
    EXPECT_NEAR(pointer.column, bar.column, 3) << "over the bar's middle";
}

// Three monsters a few units apart: their name labels, each in its own colour, stand one above
// another over the group where the picture shows them, none covering another's text.
TEST_F(AgentPicture, ThreeCloseLabelsStandApartInThePicture) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    const std::vector<uint32_t> before = Capture();
    const uint32_t colors[3] = {0xFFFF2020, 0xFF20FF20, 0xFF2020FF};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Monster(60 + i, AHEAD, 3.0f * float(i) - 3));
        AvLabelMsg label = {};
        label.agent = 60 + i;
        label.full = 1; // on its background: a label drawn over another would hide its text
        label.text = u"\x108\x107Name\x1";
        label.priority = -3;
        label.color = colors[i];
        FrameBroadcastMsg(AV_MSG_LABEL_CREATED, &label, nullptr);
    }
    ListChildren(); // the names decode and take their size
    Frames(10);
    const std::vector<uint32_t> pixels = Capture();
    const Spot group = Project(AHEAD, 0, m_ground);
    Found found[3];
    for (uint32_t i = 0; i < 3; ++i) {
        found[i] = Near(before, pixels, colors[i], 60);
        ASSERT_GE(found[i].count, 5u) << "label " << i << " shows no text";
        EXPECT_NEAR(found[i].column, group.column, 30) << "label " << i << " is not over them";
        EXPECT_NEAR(found[i].row, group.row, 40) << "label " << i << " is not over them";
    }
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = i + 1; j < 3; ++j)
            EXPECT_TRUE(found[i].bottom < found[j].top || found[j].bottom < found[i].top)
                << "the texts of labels " << i << " and " << j << " share rows " << found[i].top
                << "-" << found[i].bottom << " and " << found[j].top << "-" << found[j].bottom;
}

// An item lying off the line of sight: its ground marker (the demo's flat square) lies on the
// ground where the camera projects the item, not where the camera looks.
TEST_F(AgentPicture, AnItemsGroundMarkerLiesWhereTheItemIs) {
    constexpr uint32_t AGENT = 70, ITEM = 7;
    constexpr float ASIDE = 80;
    // The item client's record: the demo's item model, so the view stands on the ground.
    static const AvItemServices s_items = {
        [](uint32_t item, AvItemData* out) {
            *out = {CONTENT_ITEM_MODEL, 0, 0, 0, 0};
            return item == ITEM;
        },
        [](uint32_t, uint32_t) -> const char16_t* { return nullptr; }};
    ASSERT_NO_FATAL_FAILURE(Scene());
    AvItemServicesInstall(&s_items); // after the view, whose item client installs its own
    const std::vector<uint32_t> before = Capture();
    agtest::CreateFields fields;
    fields.agent = AGENT;
    fields.x = AHEAD;
    fields.y = ASIDE;
    ASSERT_EQ(agtest::Dispatch(agtest::CreateRecord(fields)), 1);
    AvCreateItemView(AGENT, ITEM);
    m_agents.push_back(AGENT);
    IAgentView::CItemView* item = ManagerFindItem(AGENT);
    ASSERT_TRUE(item && item->m_marker) << "the item has no ground marker";
    Frames(10);
    const std::vector<uint32_t> pixels = Capture();
    // The marker's cyan comes through the scene's light and haze: far more green and some more
    // blue than red, which neither the meadow, its flowers nor the item's blue box show.
    const Found marker =
        Where(before, pixels, [](int r, int g, int b) { return g >= r + 0x40 && b >= r + 0x18; });
    ASSERT_GT(marker.count, 20u) << "the marker is not drawn";
    const Spot at = Project(AHEAD, ASIDE, item->m_position[2]);
    EXPECT_NEAR(marker.column, at.column, 4) << "the marker is not under the item";
    EXPECT_NEAR(marker.row, at.row, 4) << "the marker is not on the ground at the item";
    EXPECT_GT(std::fabs(at.column - WIDTH / 2.0), 20) << "the item stands off the line of sight";
    AvRemoveCharView(AGENT);
    AvItemServicesInstall(nullptr);
}

} // namespace gmagentpicture_test
