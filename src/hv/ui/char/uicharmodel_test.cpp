/*
 * Checks how a character figure picks its stance and its sequences, what a change of an equipment
 * slot turns into, and how long the figure's light rig lives. The first two tests run on tables
 * alone and need no model. The others use a fixture that writes small model files, opens them and
 * closes them after the test. It sorts the sequence ids before writing, so an expected sequence
 * index is the rank of its id among the ids passed in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/grtest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/mdltestmodel.h"
#include "hv/composite/cpsapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/char/uichapi.h"

namespace uicharmodel_test {

namespace {

constexpr uint32_t DEFAULT_STANCE = 0x33E46F23;

// The ids rise with the letters but are no plain alphabet offset: 'h' lies 7 above 'a', as in the
// alphabet, while 'w' lies 20 above it and not 22. That is why every used letter is listed with
// its own id.
TEST(UiCharModel, StanceLettersNameTheirSequenceIds) {
    const std::map<char, uint32_t> ids = {
        {'a', 0x8985FC25}, {'b', 0x8985FC26}, {'c', 0x8985FC27}, {'d', 0x8985FC28},
        {'h', 0x8985FC2C}, {'p', 0x8985FC33}, {'r', 0x8985FC35}, {'s', 0x8985FC36},
        {'t', 0x8985FC37}, {'u', 0x8985FC38}, {'w', 0x8985FC39}, {'y', 0x8985FC3B},
    };
    for (const auto& [letter, id] : ids)
        EXPECT_EQ(UiCharModelStanceId(letter), id) << letter;
    EXPECT_EQ(UiCharModelStanceId(0), DEFAULT_STANCE) << "an empty place";
    // Each string is an order of preference, tried from the left until the skeleton has the
    // letter's sequence. Several types share one string, such as 1 and 27, or 46 and 3, so a
    // change to one list can concern more than one item type.
    const std::map<uint32_t, std::string> letters = {
        {1, "wstuhcr"},  {27, "wstuhcr"}, {5, "bswuhcr"},  {6, "phbuscr"},  {15, "hbwsucr"},
        {22, "rswcubh"}, {24, "stuhbcr"}, {26, "crswuhb"}, {28, "tsrcubh"}, {32, "dswtuhc"},
        {35, "yhcwsur"}, {36, "atrswch"}, {46, "usthbcr"}, {3, "usthbcr"},
    };
    for (const auto& [type, expected] : letters)
        EXPECT_EQ(UiCharModelStanceLetters(type), expected) << "item type " << type;
}

// Items 10 (two-handed sword), 11 (one-handed axe), 12 (shield), 13 (helm); 99 unknown.
const ItemCliData* Lookup(uint32_t item) {
    // This is the one item with 0x200000 in its sixth field, and the one that must empty the off
    // hand. The number 27 in the second field is the item type, as in the stance table above.
    static const ItemCliData s_twoHanded = {0, 27, 0, 0, 0, 0x200000, 0};
    static const ItemCliData s_axe = {0, 2, 0, 0, 0, 0, 0};
    static const ItemCliData s_other = {0, 24, 0, 0, 0, 0, 0};
    switch (item) {
    case 10:
        return &s_twoHanded;
    case 11:
        return &s_axe;
    case 12:
    case 13:
        return &s_other;
    }
    // Item 0 and the unknown 99 both end here. The planner has to treat a null answer as an empty
    // slot.
    return nullptr;
}

// Changing slot 0 or slot 1 plans both hands together, the off hand first, because the main hand
// decides whether the off hand may show. A change of slot 4 plans the head alone and leaves the
// stance as it is.
TEST(UiCharModel, SlotPlansFollowTheHidingAndTwoHandedRules) {
    struct Case {
        const char* what;
        uint32_t main, off, head;
        uint32_t slot, flags;
        std::vector<std::pair<uint32_t, uint32_t>> settings; // slot, item
        bool stance;
        uint32_t stanceItem;
    };
    // In the first case slot 1 changes with item 10 in the main hand: the off hand gets item 0
    // although 12 is equipped, the main hand gets 10, and the stance follows 10. With an empty
    // main hand the stance follows the off hand's item 12 instead.
    const Case cases[] = {
        {"two-handed empties the off hand", 10, 12, 0, 1, 0, {{1, 0}, {0, 10}}, true, 10},
        {"one-handed keeps both", 11, 12, 0, 0, 0, {{1, 12}, {0, 11}}, true, 11},
        {"off hand follows the main hand's stance", 11, 12, 0, 1, 0, {{1, 12}, {0, 11}}, true, 11},
        {"off hand alone", 0, 12, 0, 1, 0, {{1, 12}, {0, 0}}, true, 12},
        {"unknown items are none", 99, 99, 0, 0, 0, {{1, 0}, {0, 0}}, true, 0},
        {"the head shows", 0, 0, 13, 4, 0, {{4, 13}}, false, 0},
        {"hidden head", 0, 0, 13, 4, UI_CHARMODEL_HIDE_HEAD, {{4, 0}}, false, 0},
        {"unknown head", 0, 0, 99, 4, 0, {{4, 0}}, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t items[UI_CHARMODEL_SLOTS] = {c.main, c.off, 0, 0, c.head};
        // The three dyes differ, so a dye taken from the wrong slot fails the check below.
        const uint32_t dyes[UI_CHARMODEL_SLOTS] = {5, 6, 0, 0, 7};
        UiCharModelSlotPlan plan;
        UiCharModelPlanSlot(items, dyes, c.slot, c.flags, Lookup, &plan);
        std::vector<std::pair<uint32_t, uint32_t>> settings;
        for (uint32_t i = 0; i < plan.count; ++i) {
            settings.push_back({plan.slots[i], plan.items[i]});
            // A slot planned as empty must lose its dye too: in the two-handed case the off hand
            // expects dye 0 and not 6, while the main hand keeps 5.
            EXPECT_EQ(plan.dyes[i], plan.items[i] ? dyes[plan.slots[i]] : 0u) << c.what;
        }
        EXPECT_EQ(settings, c.settings) << c.what;
        EXPECT_EQ(plan.stance, c.stance) << c.what;
        EXPECT_EQ(plan.stanceItem, c.stanceItem) << c.what;
    }
}

// A model whose skeleton holds the given sequence ids, one sequence each, 1 s long.
class UiCharModelFigure : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_log = LogQueueOpen(0);
    }
    // Takes things down in the reverse order of SetUp: the models go before the model layer that
    // holds them, and the log queue closes only after both.
    void TearDown() override {
        for (HModel model : m_models)
            ModelClose(model);
        ModelShutdown();
        LogQueueClose(m_log);
        GrRecorded::TearDown();
    }
    // Writes a model file with one sequence per id, laid end to end, and opens it. The ids are
    // sorted first, so {7, DEFAULT_STANCE} gives 7 index 0 and the default stance index 1,
    // whatever order the caller used.
    HModel Create(const std::string& name, std::vector<uint32_t> ids) {
        std::sort(ids.begin(), ids.end());
        MdlgenModel file;
        file.sequences.clear();
        uint32_t start = 0;
        for (uint32_t id : ids) {
            MdlgenSequence s;
            s.id = id;
            s.start = start;
            s.end = start + 100000;
            file.sequences.push_back(s);
            start += 100000;
        }
        const std::u16string path = MdlTestWriteModel("uicharmodel_" + name, file);
        const float origin[3] = {0, 0, 0};
        HModel model = ModelCreate(path.c_str(), origin, 0, nullptr);
        // The fixture now owns the handle and closes it in TearDown. A test that gives the model
        // to another owner has to take it off this list.
        m_models.push_back(model);
        return model;
    }
    std::vector<HModel> m_models;
    LogQueue* m_log = nullptr;
};

TEST_F(UiCharModelFigure, IdleStanceTakesTheFirstLetterTheSkeletonHas) {
    // Sorted ids: 0x33E46F23 (0), 's' (1), 'u' (2).
    HModel model =
        Create("stance.mdl", {UiCharModelStanceId('s'), UiCharModelStanceId('u'), DEFAULT_STANCE});
    EXPECT_EQ(UiCharModelIdleSequence(model, 1), 1u) << "w is missing, s follows";
    EXPECT_EQ(UiCharModelIdleSequence(model, 46), 2u) << "u first without a weapon";
    EXPECT_EQ(UiCharModelIdleSequence(model, 36), 1u) << "a, t, r missing: s";
    // Id 7 belongs to no stance letter and sorts before the default id. The default thus sits at
    // index 1, which tells it apart from the last resort, index 0, checked next.
    HModel bare = Create("bare.mdl", {7, DEFAULT_STANCE});
    EXPECT_EQ(UiCharModelIdleSequence(bare, 1), 1u) << "no letter: the default id";
    HModel none = Create("none.mdl", {7, 8});
    EXPECT_EQ(UiCharModelIdleSequence(none, 1), 0u) << "nothing at all: sequence 0";
}

// The rig is counted: the first acquire makes the zone, further ones share it, and the last
// release drops it.
TEST_F(UiCharModelFigure, LightRigLivesWhileHeld) {
    EXPECT_EQ(UiCharModelLightZone(), nullptr);
    UiCharModelLightAcquire();
    HandleRec* zone = UiCharModelLightZone();
    EXPECT_NE(zone, nullptr);
    UiCharModelLightAcquire();
    UiCharModelLightRelease();
    EXPECT_EQ(UiCharModelLightZone(), zone) << "one holder left keeps the rig";
    UiCharModelLightRelease();
    EXPECT_EQ(UiCharModelLightZone(), nullptr);
    // The count is back at zero, so one more release must assert. The death test runs the call in
    // a child process, which leaves the count in this process alone.
    EXPECT_DEATH(UiCharModelLightRelease(), "s_charLightRefCount");
}

// Without composite data the composite layer builds its fall-back model: the figure shows it
// at scale 1 and a second appearance builds it again, nothing asserts.
TEST_F(UiCharModelFigure, WithoutCompositeDataTheFigureShowsTheFallBackModel) {
    UiChModel* figure = new UiChModel;
    figure->AddRef();
    EXPECT_EQ(UiChModelSetAppearance(figure, 0x1234), 1);
    EXPECT_EQ(UiChModelSetAppearance(figure, 0x1235), 1) << "again: nothing asserts";
    EXPECT_EQ(figure->m_appearance, 0x1235u);
    std::vector<HandleRec*> drawn;
    UiChModelUpdate(figure, 0.5f, &drawn);
    EXPECT_FALSE(drawn.empty());
    EXPECT_EQ(UiChModelGetScale(figure), 1.0f);
    // The figure goes before the composite layer is shut down, since that layer built the model it
    // shows.
    figure->Release();
    CompositeShutdown();
}

TEST_F(UiCharModelFigure, SequencesFallBackToTheIdleListAndStartAtARandomTime) {
    UiChModel* figure = new UiChModel;
    figure->AddRef();
    // Sorted ids: 0x7F6FAA22 (0), 0x8985FC38 (1: the idle list's).
    figure->m_model = Create("figure.mdl", {0x8985FC38, 0x7F6FAA22});
    // Left in the list, the handle would be closed a second time by TearDown.
    m_models.pop_back(); // the figure closes it
    // List 2 is set to no entries, so playing it has to fall back to 0x8985FC38, the id of letter
    // 'u', at index 1. List 3 is never set here and must find 0x7F6FAA22 at index 0.
    UiChModelSetSequences(figure, 2, 0, nullptr);
    UiChModelPlay(figure, 2, 0);
    EXPECT_EQ(figure->m_sequenceIndex, 1u) << "an empty list plays the idle list's first hash";
    UiChModelPlay(figure, 3, 0);
    EXPECT_EQ(figure->m_sequenceIndex, 0u);
    EXPECT_DEATH(UiChModelSetSequences(figure, 7, 0, nullptr), "sequence < arrsize");

    // The random number is taken modulo 50 and read as hundredths of the length: 49 gives 0.49 * 2
    // = 0.98, and 57 wraps to 7 and gives 0.14. A start therefore always lies in the first half of
    // the sequence.
    EXPECT_EQ(UiChModelRandomStartTime(0, 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(UiChModelRandomStartTime(49, 2.0f), 0.98f);
    EXPECT_FLOAT_EQ(UiChModelRandomStartTime(50 + 7, 2.0f), 0.14f);
    UiChModelRandomStart(figure);
    UiChModelUpdate(figure, 5.0f);
    EXPECT_LT(figure->m_sequenceTime, 0.5f * figure->m_sequenceLength + 1e-6f)
        << "the first update after a random start lands in the first half";
    EXPECT_EQ(figure->m_flags, 0u);
    UiChModelUpdate(figure, 0.25f);
    figure->Release();
}

} // namespace

} // namespace uicharmodel_test
