// The view manager over a 4 x 4-cell map: the id table, the partition, the filters, the focus,
// the alert count, the draw step and congestion.
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/model/mdlinst.h"
#include "hv/agentview/avcamera.h"
#include "hv/agentview/avfxtest.h"
#include "hv/agentview/avtrigger.h"
#include "hv/char/cli/charcliapi.h"

using avtest::AvTest;
using avtest::Events;

namespace {

constexpr float CELL = MANAGER_TILES_PER_CELL * PARTITION_TILE_UNITS; // 768

std::vector<std::string>& Calls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}

// A character view that records its draws and flushes and adds one handle per draw.
class RecView : public IAgentView::CCharView {
public:
    explicit RecView(uint32_t agent, uint32_t kind = AV_KIND_CHAR) : CCharView(agent, 1, 1, 0) {
        m_kind = kind;
    }
    ~RecView() override { Calls().push_back("delete " + std::to_string(m_agentId)); }
    bool Draw(bool culled, float dt, TArray<HandleRec*>* list) override {
        Calls().push_back("draw " + std::to_string(m_agentId) + (culled ? " culled" : ""));
        if (culled || !m_model)
            return false;
        ModelDraw(m_model, dt, list, 0);
        return true;
    }
    // The test places the view itself, and filters by kind alone.
    void Update(float) override {}
    uint32_t MatchesFilter(uint32_t mask, float* weight) override {
        return CAgentView::MatchesFilter(mask, weight);
    }
    void OnRemove() override { Calls().push_back("flush " + std::to_string(m_agentId)); }
};

class Manager : public avfx::FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        for (int i = 0; i < 4; ++i)
            avfx::G().rect[i] = i < 2 ? 0 : 4 * CELL;
        ManagerDestroy();
        ManagerCreate();
        Calls().clear();
    }
    void TearDown() override {
        ManagerDestroy();
        FxTest::TearDown();
    }
    RecView* Add(uint32_t agent, float x, float y, uint32_t kind = AV_KIND_CHAR) {
        Create(agent, x, y);
        auto* view = new RecView(agent, kind);
        ManagerAddAgent(view);
        return view;
    }
    std::vector<uint32_t> InRect(float x0, float y0, float x1, float y1, uint32_t mask = 0xFFFF) {
        const float rect[4] = {x0, y0, x1, y1};
        TArray<uint32_t> ids;
        ManagerFindAgentsInRect(rect, mask, &ids);
        return std::vector<uint32_t>(ids.begin(), ids.end());
    }
};

} // namespace

TEST_F(Manager, TheIdTableGrowsToTheHighestIdAndTrimsBack) {
    AddChar(10, 100, 100);
    EXPECT_EQ(ManagerGetArrayCount(), 11u);
    AddChar(500, 100, 100);
    EXPECT_EQ(ManagerGetArrayCount(), 501u);
    EXPECT_EQ(ManagerFindAgent(499), nullptr);
    EXPECT_EQ(ManagerFindAgent(100000), nullptr) << "past the table: none";
    ManagerRemoveAgent(ManagerFindAgent(500));
    EXPECT_EQ(ManagerGetArrayCount(), 11u) << "trimmed to one past the highest view left";
    ManagerRemoveAgent(ManagerFindAgent(10));
    EXPECT_EQ(ManagerGetArrayCount(), 0u);
}

TEST_F(Manager, AnIdPastTheEnginesLimitIsRefused) {
    auto* view = new RecView(0);
    view->m_agentId = AGENT_ID_LIMIT;
    ManagerAddAgent(view);
    EXPECT_EQ(ManagerGetArrayCount(), 0u);
    EXPECT_EQ(Calls(), std::vector<std::string>{"delete 65536"});
    EXPECT_EQ(TakeLog().size(), 1u);
}

TEST_F(Manager, RemovalFlushesThenDeletesAndTellsTheSelection) {
    Add(3, 100, 100);
    AvSetTarget(3);
    ManagerRemoveAgent(ManagerFindAgent(3));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"flush 3", "delete 3"}));
    EXPECT_EQ(AvGetManualTarget(), 0u) << "the selection was told";
}

// A view at a corner of four cells is in all four and reported once; the rectangle clips to
// the grid and a view off the map is never found.
TEST_F(Manager, RectangleQueriesReportAViewOnce) {
    Add(1, CELL, CELL);
    Add(2, 3 * CELL + 100, 100);
    Add(3, 100, 100, AV_KIND_ITEM);
    std::vector<uint32_t> all = InRect(-1000, -1000, 9000, 9000);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<uint32_t>{1, 2, 3}));
    // The query answers by cells: the four cells round the corner hold views 1 and 3.
    EXPECT_EQ(InRect(CELL - 10, CELL - 10, CELL + 10, CELL + 10), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(InRect(0, 0, 4 * CELL, 4 * CELL, AV_KIND_ITEM), std::vector<uint32_t>{3});
    EXPECT_EQ(InRect(2 * CELL + 10, 2 * CELL + 10, 2 * CELL + 20, 2 * CELL + 20),
              std::vector<uint32_t>{});
}

TEST_F(Manager, TheUpdateMovesAViewInThePartitionOnlyWhenItsCellsChange) {
    RecView* view = Add(1, 100, 100);
    const uint8_t before[4] = {view->m_partitionTag.cellRect[0], view->m_partitionTag.cellRect[1],
                               view->m_partitionTag.cellRect[2], view->m_partitionTag.cellRect[3]};
    const IPartition::Tag* tag = view->m_partitionTag.tags.Head();
    view->m_position[0] = 150;
    ManagerUpdate(0.1f);
    EXPECT_EQ(view->m_partitionTag.tags.Head(), tag) << "same cell: the tag stays";
    EXPECT_EQ(view->m_partitionTag.cellRect[0], before[0]);
    view->m_position[0] = 2 * CELL + 100;
    ManagerUpdate(0.1f);
    EXPECT_EQ(InRect(0, 0, CELL, CELL), std::vector<uint32_t>{});
    EXPECT_EQ(InRect(2 * CELL, 0, 3 * CELL, CELL), std::vector<uint32_t>{1});
}

TEST_F(Manager, FiltersTouchViewsOnlyWhenTheMaskChanges) {
    Add(1, 100, 100);
    Add(2, 200, 100, AV_KIND_ITEM);
    EXPECT_EQ(ManagerSetFilter(AV_KIND_CHAR), 2u);
    EXPECT_TRUE(ManagerFindAgent(1)->m_flags & AV_FLAG_ALWAYS_LABEL);
    EXPECT_FALSE(ManagerFindAgent(2)->m_flags & AV_FLAG_ALWAYS_LABEL);
    EXPECT_EQ(ManagerSetFilter(AV_KIND_CHAR), 0u) << "the same mask touches nothing";
    EXPECT_EQ(ManagerSetNearFilter(AV_KIND_ITEM), 2u);
    EXPECT_TRUE(ManagerFindAgent(2)->m_flags & AV_FLAG_NEAR_LABEL);
    RecView* late = Add(3, 300, 100);
    EXPECT_TRUE(late->m_flags & AV_FLAG_ALWAYS_LABEL) << "a new view takes the current filter";
    EXPECT_EQ(ManagerSetFilter(0), 3u);
    EXPECT_EQ(ManagerSetNearFilter(0), 3u);
    for (uint32_t id : {1u, 2u, 3u})
        EXPECT_FALSE(ManagerFindAgent(id)->m_flags & (AV_FLAG_ALWAYS_LABEL | AV_FLAG_NEAR_LABEL));
}

TEST_F(Manager, TheFocusMarksItsCharacterAndTheWatchingBit) {
    IAgentView::CCharView* a = AddChar(4, 100, 100);
    IAgentView::CCharView* b = AddChar(5, 200, 100);
    AvSetFocusAgent(4);
    EXPECT_TRUE(a->m_stateFlags & CHAR_FLAG_FOCUS);
    EXPECT_TRUE(ManagerTestFlags(MANAGER_FLAG_WATCHING_OTHER)) << "not the player's agent";
    EXPECT_TRUE(ManagerIsWatchingOther());
    AvSetFocusAgent(5);
    EXPECT_FALSE(a->m_stateFlags & CHAR_FLAG_FOCUS);
    EXPECT_TRUE(b->m_stateFlags & CHAR_FLAG_FOCUS);
    EXPECT_EQ(ManagerGetFocusAgent(), 5u);
    // The mission has no player here, so agent 0 is "the player's own".
    ManagerSetFocusAgent(0);
    EXPECT_FALSE(ManagerTestFlags(MANAGER_FLAG_WATCHING_OTHER));
    EXPECT_FALSE(b->m_stateFlags & CHAR_FLAG_FOCUS);
}

// The hover effect marks the hovered view unless it is the focus. A focus change while a view
// is hovered takes the effect off or puts it on, and the end of the hover leaves none behind.
TEST_F(Manager, TheHoverEffectFollowsTheFocus) {
    MdlgenModel body;
    body.cylinders = {{1, 20, -80, 0}};
    RecView* own = Add(1, 100, 100);
    RecView* other = Add(3, 200, 100);
    own->SetModel(MakeModel("avmanager_hover", body));
    other->SetModel(MakeModel("avmanager_hover", body));
    auto effect = [](const RecView* view) {
        return ModelEffectWord(ModelFromHandle(view->m_model)) == int32_t(AV_MODEL_EFFECT_HOVER);
    };
    AvSetFocusAgent(1);
    AvSetHover(3);
    ASSERT_TRUE(effect(other)) << "a hovered view besides the focus shows the effect";
    AvSetFocusAgent(3);
    EXPECT_FALSE(effect(other)) << "the hovered view became the focus: the effect goes";
    AvSetHover(0);
    EXPECT_FALSE(effect(other)) << "the hover ended: no effect stays behind";

    AvSetHover(3);
    EXPECT_FALSE(effect(other)) << "the focus shows no hover effect";
    AvSetFocusAgent(1);
    EXPECT_TRUE(effect(other)) << "the hovered view lost the focus: the effect comes";
    EXPECT_FALSE(effect(own)) << "the new focus is not hovered";
    AvSetHover(0);
    EXPECT_FALSE(effect(other));
}

TEST_F(Manager, AnUnknownFocusMarkerChangesNothing) {
    IAgentView::CCharView* a = AddChar(4, 100, 100);
    ManagerSetFocusAgent(4);
    TakeLog();
    ManagerSetFocusMarker(77);
    EXPECT_EQ(ManagerGetFocusAgent(), 4u);
    EXPECT_EQ(ManagerGetFocusMarker(), 0u);
    EXPECT_TRUE(a->m_stateFlags & CHAR_FLAG_FOCUS);
    EXPECT_EQ(TakeLog().size(), 1u);
}

TEST_F(Manager, TheAlertCountNeverGoesBelowZero) {
    EXPECT_FALSE(ManagerIsAlert());
    ManagerAlertAdd();
    ManagerAlertAdd();
    ManagerAlertRemove();
    EXPECT_TRUE(ManagerIsAlert());
    ManagerAlertRemove();
    EXPECT_FALSE(ManagerIsAlert());
    EXPECT_DEATH(ManagerAlertRemove(), "s_refCountAlert");
}

// Characters draw first, then the others; views in cells beyond the camera's range are drawn
// culled; each view records its entries, and the list holds the manager's own duplicates.
TEST_F(Manager, TheDrawStepCullsByCellAndRecordsEachViewsEntries) {
    MdlgenModel body;
    body.cylinders = {{1, 20, -80, 0}};
    for (RecView* view :
         {Add(3, 100, 100, AV_KIND_ITEM), Add(1, 200, 100), Add(2, 4 * CELL - 10, 4 * CELL - 10)})
        view->SetModel(MakeModel("avmanager_body", body));
    // A camera off the map's corner: the far view's cell lies beyond the range.
    const float eye[3] = {-4800, -4800, -100}, target[3] = {100, 0, 0};
    AvCameraSet(eye, target);
    TArray<HandleRec*> out;
    ManagerCollectModels(0.1f, &out);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"draw 1", "draw 2 culled", "draw 3"}));
    EXPECT_TRUE(ManagerIsCulled(ManagerFindAgent(2)));
    EXPECT_FALSE(ManagerIsCulled(ManagerFindAgent(1)));
    ASSERT_EQ(out.Count(), 2u);
    EXPECT_EQ(ManagerFindAgent(1)->m_drawFirst, 0u);
    EXPECT_EQ(ManagerFindAgent(1)->m_drawCount, 1u);
    EXPECT_EQ(ManagerFindAgent(2)->m_drawCount, 0u);
    EXPECT_EQ(ManagerFindAgent(3)->m_drawFirst, 1u);
    EXPECT_EQ(out[0], ManagerGetDrawArray()[0]) << "the caller's list holds the manager's own";
}

// A character view that draws with transforms of its own (a bar, an attachment) and leaves
// them so.
class TransformingView : public RecView {
public:
    using RecView::RecView;
    bool Draw(bool, float, TArray<HandleRec*>*) override {
        const float rect[4] = {0, 0, 64, 16};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 1);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        return false;
    }
};

// The cursor's pick after the draw step casts its ray through the camera's projection and its
// inverse: both come back as they were, whatever the character views did to them.
TEST_F(Manager, TheDrawStepGivesTheCameraTransformsBackWithTheirInverse) {
    const float eye[3] = {-400, 0, -200}, target[3] = {100, 0, -50}, up[3] = {0, 0, -1};
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    // The game view's projection: its far plane makes the matrix's entries small enough that
    // an affine inverse takes it for singular.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.2f, 48000, 4.0f / 3.0f,
                              GR_PERSPECTIVE_VERTICAL);
    AvCameraSet(eye, target);
    auto ray = [] {
        std::vector<float> points(6);
        GrTransformScreenToWorld(points.data(), -0.2f, 0.1f, 0);
        GrTransformScreenToWorld(points.data() + 3, -0.2f, 0.1f, 1);
        return points;
    };
    const std::vector<float> before = ray();
    ASSERT_GT(std::abs(before[3] - before[0]) + std::abs(before[5] - before[2]), 1000.0f)
        << "the camera casts no ray to compare";
    const GrMatrix projection = *GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    Create(1, 200, 100);
    ManagerAddAgent(new TransformingView(1));
    TArray<HandleRec*> out;
    ManagerCollectModels(0.1f, &out);
    const std::vector<float> after = ray();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 0.01f * (1 + std::abs(before[i])))
            << "the pick ray moved after the draw step, coordinate " << i;
    EXPECT_EQ(std::memcmp(GrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->m, projection.m,
                          sizeof(projection.m)),
              0)
        << "the projection was not given back";
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
}

TEST_F(Manager, ACongestedSequenceQueueFlushesEveryCharacter) {
    struct Case {
        double clock, oldest;
        bool congested;
    } cases[] = {
        {40, 34, true}, {40, 35, false}, {29, 20, false}, {40, -1, false}, {31, 25.5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ManagerIsCongested(c.clock, c.oldest), c.congested) << c.clock << " " << c.oldest;

    Add(1, 100, 100);
    Add(2, 200, 100, AV_KIND_GADGET);
    Add(3, 300, 100);
    TriggerUpdate(20);
    CharViewsDummy()->QueueAction(CHAR_ACTION_CAST_TIME, nullptr, 0); // never played
    TriggerUpdate(11);
    TakeLog();
    Calls().clear();
    ManagerUpdate(0.1f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"flush 1", "flush 3"}));
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Sequence queue congestion"), std::string::npos);
    EXPECT_EQ(CharViewsOldestRequest(), -1.0) << "the dummy view was flushed";
}

// One walk sorting every view by several masks gives each mask the list its own find gives:
// characters of every allegiance, dead, a player, a marked one and the focus, monsters whose
// records make the dead targetable, mark henchmen or never match, a targetable gadget, an
// item; masks from the compass's passes, the pick's and single rules.
TEST_F(AvTest, OneWalkForSeveralMasksFindsWhatEachMaskFinds) {
    for (uint32_t a = 0; a <= 7; ++a)
        AddChar(10 + a, 100 * float(a), 0, a);
    AddChar(20, 0, 100, 3)->m_stateFlags |= CHAR_FLAG_DEAD;
    AddChar(21, 0, 200, 1)->m_playerId = 5;
    AddChar(22, 0, 300, 4)->m_stateFlags |= CHAR_FLAG_MARKER;
    AddChar(23, 0, 400, 6)->m_stateFlags |= CHAR_FLAG_FOCUS;
    // Monster classes whose records make the dead targetable and mark henchmen, or never match.
    CharCliAppearance look = {};
    look.words[CHAR_RECORD_WORD_FLAGS] = CHAR_RECORD_TARGETABLE_DEAD | CHAR_RECORD_HENCHMAN;
    CharCliMonsterClassSet(7, look, u"");
    look.words[CHAR_RECORD_WORD_FLAGS] = CHAR_RECORD_NEVER_MATCHED;
    CharCliMonsterClassSet(8, look, u"");
    const struct {
        uint32_t agent, monsterClass, allegiance;
        bool dead, weak;
    } monsters[] = {{24, 7, 3, true, false},
                    {25, 7, 1, true, true},
                    {26, 7, 5, false, false},
                    {27, 8, 3, false, false},
                    {28, 7, 0, false, false}};
    for (const auto& m : monsters) {
        Create(m.agent, 0, 500);
        auto* view = new IAgentView::CCharView(m.agent, CHAR_CLASS_MONSTER_BASE + m.monsterClass,
                                               m.allegiance, 0);
        if (m.dead)
            view->m_stateFlags |= CHAR_FLAG_DEAD;
        if (m.weak)
            view->m_dataVisible.m_status |= 0x4;
        ManagerAddAgent(view);
    }
    Create(30, 500, 500);
    auto* gadget = new IAgentView::CGadgetView(30, 0);
    gadget->m_gadgetFlags = GADGET_TARGETABLE;
    ManagerAddAgent(gadget);
    Create(31, 600, 500);
    ManagerAddAgent(new IAgentView::CItemView(31, 0));
    // The compass's seven passes, none, characters, the pick's, then single rules.
    const uint32_t masks[] = {0xFC0008,
                              0x140900,
                              0x40001,
                              0x1F8D0,
                              0x1F808,
                              0x5F900,
                              0x801,
                              0,
                              AV_KIND_CHAR,
                              0x60026DB,
                              0x2000000 | AV_KIND_CHAR,
                              0x100 | 0x1,
                              0x4 | 0x10,
                              AV_KIND_GADGET,
                              AV_KIND_ITEM,
                              0x20,
                              0x20 | 0x2000,
                              0x20000 | AV_KIND_CHAR,
                              0x4000000 | AV_KIND_CHAR};
    constexpr uint32_t COUNT = sizeof(masks) / sizeof(masks[0]);
    TArray<uint32_t> lists[COUNT];
    lists[3].Add(99); // lists are appended to, as the single find does
    ManagerFindAgentsByMasks(masks, COUNT, lists);
    std::set<std::vector<uint32_t>> distinct;
    for (uint32_t i = 0; i < COUNT; ++i) {
        SCOPED_TRACE(i);
        TArray<uint32_t> one;
        if (i == 3)
            one.Add(99);
        ManagerFindAgents(masks[i], &one);
        const std::vector<uint32_t> expected(one.begin(), one.end());
        EXPECT_EQ(std::vector<uint32_t>(lists[i].begin(), lists[i].end()), expected);
        distinct.insert(expected);
    }
    EXPECT_GE(distinct.size(), 6u) << "the masks sort the views differently";
    // The walk that also reads colours: each view on some list once, in agent order, with the
    // bits of the lists holding it and the colour its name has (none for the gadget and item).
    std::map<uint32_t, uint32_t> bitsOf;
    for (uint32_t i = 0; i < COUNT; ++i)
        for (uint32_t agent : lists[i])
            if (agent != 99)
                bitsOf[agent] |= 1u << i;
    std::vector<AvFoundAgent> found = {{99, 1, 1}}; // appended to
    ManagerFindAgentsWithColors(masks, COUNT, &found);
    ASSERT_EQ(found.size(), bitsOf.size() + 1);
    EXPECT_EQ(found[0].agent, 99u);
    std::set<uint32_t> colors;
    size_t at = 1;
    for (const auto& [agent, bits] : bitsOf) {
        SCOPED_TRACE(agent);
        const AvFoundAgent& f = found[at++];
        EXPECT_EQ(f.agent, agent);
        EXPECT_EQ(f.passes, bits);
        EXPECT_EQ(f.nameColor, agent == 30 || agent == 31 ? 0u : AvCharGetNameColor(agent, 0));
        colors.insert(f.nameColor);
    }
    EXPECT_GE(colors.size(), 4u) << "each view's own colour";
}

// The kept walk gives what a fresh walk gives, and reads anew when a view comes, goes or
// changes what its bits or colour are read from, each through the call that changes it: each
// row's change alters the answers, so a change the kept walk misses leaves it answering as
// before.
TEST_F(AvTest, KeptFindsFollowEveryChangeTheirAnswersAreReadFrom) {
    ConstMissionClientData row = {};
    AvMapContextSetForTest(1, &row);
    AddChar(10, 0, 0, 1);
    AddChar(11, 100, 0, 3);
    AddChar(12, 200, 0, 4)->m_stateFlags |= CHAR_FLAG_MARKER;
    AddChar(13, 300, 0, 1)->m_playerId = 5;
    CharCliAppearance look = {};
    look.words[CHAR_RECORD_WORD_FLAGS] = CHAR_RECORD_TARGETABLE_DEAD;
    CharCliMonsterClassSet(7, look, u"");
    Create(14, 400, 0);
    auto* monster = new IAgentView::CCharView(14, CHAR_CLASS_MONSTER_BASE + 7, 3, 0);
    monster->m_stateFlags |= CHAR_FLAG_DEAD;
    monster->m_dataVisible.m_status = CHAR_STATUS_DEAD;
    ManagerAddAgent(monster);
    Create(15, 500, 0);
    auto* gadget = new IAgentView::CGadgetView(15, 0);
    gadget->m_gadgetFlags = GADGET_TARGETABLE;
    ManagerAddAgent(gadget);
    AddChar(16, 600, 0, 4)->m_dataVisible.m_teamColor = 2;
    // The compass's passes, then masks that read the focus, the weak dead, the marker, gadgets.
    uint32_t masks[] = {0xFC0008,
                        0x140900,
                        0x40001,
                        0x1F8D0,
                        0x1F808,
                        0x5F900,
                        0x801,
                        0x2000000 | AV_KIND_CHAR,
                        0x20000 | AV_KIND_CHAR,
                        0x4,
                        AV_KIND_GADGET};
    constexpr uint32_t COUNT = sizeof(masks) / sizeof(masks[0]);
    const auto fresh = [&] {
        std::vector<AvFoundAgent> found;
        AvFindAgentsWithColors(masks, COUNT, &found);
        return found;
    };
    AvKeptFinds kept;
    EXPECT_TRUE(AvFindAgentsWithColorsKept(masks, COUNT, &kept));
    EXPECT_EQ(kept.found, fresh());
    EXPECT_EQ(kept.found.size(), 7u);
    EXPECT_FALSE(AvFindAgentsWithColorsKept(masks, COUNT, &kept)) << "nothing changed";
    const auto charView = [](uint32_t agent) { return ManagerFindChar(agent); };
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"a view comes", [&] { AddChar(17, 700, 0, 5); }},
        {"a view goes", [&] { ManagerRemoveAgent(ManagerFindAgent(11)); }},
        {"the allegiance", [&] { AvSetAllegiance(12, 3); }},
        {"dead", [&] { charView(10)->SetDead(true); }},
        {"the marker", [&] { charView(12)->ClearMarker(); }},
        {"the focus", [&] { ManagerSetFocusAgent(12); }},
        {"weak", [&] { charView(14)->ChangeStatus(CHAR_STATUS_DEAD | 0x4); }},
        {"the class record",
         [&] {
             look.words[CHAR_RECORD_WORD_FLAGS] = 0;
             CharCliMonsterClassSet(7, look, u"");
         }},
        {"the mission's team colours",
         [&] {
             row.words[CONST_MISSION_WORD_FLAGS] = CHAR_MISSION_TEAM_COLORS;
             AvMapContextSetForTest(1, &row);
         }},
        {"the team colour", [&] { AvCharSetTeamColor(16, 3); }},
        {"the map kind", [&] { AvMapContextSetForTest(0, &row); }},
        {"the player's record",
         [&] {
             CharCliAppearance player = {};
             player.words[1] = 5;
             CharCliPlayerAdd(5, 0, player, u"Player");
         }},
        {"the gadget's flags", [&] { gadget->m_gadgetFlags = 0; }},
        {"the masks", [&] { masks[7] = AV_KIND_CHAR; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        const std::vector<AvFoundAgent> before = kept.found;
        c.make();
        EXPECT_NE(fresh(), before) << "the change alters the answers";
        EXPECT_TRUE(AvFindAgentsWithColorsKept(masks, COUNT, &kept));
        EXPECT_EQ(kept.found, fresh());
        EXPECT_FALSE(AvFindAgentsWithColorsKept(masks, COUNT, &kept)) << "kept again";
    }
    CharCliPlayerRemove(5);
    AvMapContextShutdown();
}
