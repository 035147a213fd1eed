#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "contentchar.h"
#include "engine/model/mdlapi.h"
#include "hv/agentview/avcharanim.h"
#include "hv/agentview/avseq.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/composite/data/cpsdata.h"
#include "hv/const/constchar.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmdemochar_test {

namespace {

using DemoCharacterTest = gmtestkit::GmViewTest;

constexpr uint32_t CLASS_FIRST = 0; // its sequences carry letter 19

} // namespace

// The demo archive's characters as the agent view reads them: each loads, and the first weapon
// class's sequences serve the animations a character stands, walks, runs, dies, lies and rises
// with; the moves step with both footstep triggers, a quarter and three quarters through. So do
// the players the archive's composite data build, on their skeletons.
TEST_F(DemoCharacterTest, TheDemoCharactersServeTheCharacterAnimations) {
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    struct Case {
        uint32_t animation;
        uint32_t sequence;
        bool steps;
    } cases[] = {
        {2, 0x8985FC38, false},                   // idle
        {17, 0xC2416C88, true},                   // walk
        {24, 0xC2420D5A, true},                   // run ahead
        {30, 0xC242C138, true},                   // a player's run ahead
        {62, 0x32FC5EAF, false},                  // dying
        {61, 0x32FC5EAF, false},                  // lying dead
        {34, 0x88528AF0, false},                  // rising
        {56, CONTENT_KNOCK_BACK_SEQUENCE, false}, // knocked back
        {58, 0x88528AF0, false},                  // back up from a knock-back: the rising
    };
    const auto serves = [&](HModel model) {
        std::vector<uint32_t> ids;
        ModelGetSequenceIds(model, &ids);
        ASSERT_GT(ids.size(), 1u) << "the file's sequences did not load";
        IAgentView::CCharAnim* data = GetAnimData(model, false);
        ASSERT_TRUE(data);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.animation);
            uint32_t id = 0;
            int32_t index = -1;
            ASSERT_TRUE(ResolveAnimation(data, CLASS_FIRST, c.animation, &id, &index));
            EXPECT_EQ(id, c.sequence);
            EXPECT_EQ(SeqFind(model, id, 1), index);
            const float first = SeqGetTriggerTime(model, index, CONTENT_FOOTSTEP_TRIGGERS[0]);
            const float second = SeqGetTriggerTime(model, index, CONTENT_FOOTSTEP_TRIGGERS[1]);
            if (c.steps) {
                EXPECT_NEAR(first, 0.25f, 0.01f);
                EXPECT_NEAR(second, 0.75f, 0.01f);
            } else {
                EXPECT_TRUE(std::isinf(first) && std::isinf(second)) << "no steps standing";
            }
        }
        const int32_t knockBack = SeqFind(model, CONTENT_KNOCK_BACK_SEQUENCE, 1);
        EXPECT_NEAR(SeqGetDuration(model, knockBack), CONTENT_KNOCK_BACK_SECONDS, 0.001f);
        ReleaseAnimData(data);
    };
    const float at[3] = {0, 0, 0};
    for (uint32_t file : CONTENT_CHARACTER_MODELS) {
        SCOPED_TRACE(file);
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(file, path);
        HModel model = ModelCreateFromFile(path, at);
        ASSERT_TRUE(model);
        serves(model);
        HandleClose(model);
    }
    // A player of either profession and sex the composite data hold stands on a skeleton
    // that serves the same animations.
    ASSERT_TRUE(CompositeDataLoad(COMPOSITE_DATA_FILE_ID));
    for (uint32_t profession : {1u, 2u}) {
        for (uint32_t sex : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "profession " << profession << ", sex " << sex);
            const uint32_t appearance =
                CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, profession) |
                CharCliAppearancePack(CHAR_APPEARANCE_SEX, sex);
            HModel model = nullptr;
            HandleRec* player = CompositePlayerCreate(0, 0, appearance, at, &model, nullptr);
            ASSERT_TRUE(player && model);
            serves(model);
            HandleClose(model);
            HandleClose(player);
        }
    }
    CompositeDataClear();
}

// The demo gadget as the gadget view plays it: it idles, opens with its moment marked where its
// items fall and launches with its moment marked where the projectile leaves its launch point; the
// drop effect an item falls with has one sequence and carries the item at its drop point.
TEST_F(DemoCharacterTest, TheDemoGadgetOpensAndLaunchesAtItsMarksAndTheDropEffectCarriesTheItem) {
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(CONTENT_GADGET_MODEL, path);
    const float at[3] = {0, 0, 0};
    HModel gadget = ModelCreateFromFile(path, at);
    ASSERT_TRUE(gadget);
    for (uint32_t i = 0; i < std::size(CONTENT_GADGET_SEQUENCES); ++i) {
        SCOPED_TRACE(i);
        const int32_t index = SeqFind(gadget, CONTENT_GADGET_SEQUENCES[i], 0);
        ASSERT_GE(index, 0);
        EXPECT_NEAR(SeqGetDuration(gadget, index), 1.0f, 0.001f);
        const float mark = SeqGetTriggerTime(gadget, index, CONTENT_GADGET_TRIGGER);
        if (CONTENT_GADGET_MARKS[i] < 0)
            EXPECT_TRUE(std::isinf(mark)) << "the idle has no moment";
        else
            EXPECT_NEAR(mark, CONTENT_GADGET_MARKS[i], 0.01f);
    }
    std::vector<uint32_t> keys;
    ModelGetAttachKeys(gadget, &keys);
    EXPECT_EQ(keys, std::vector<uint32_t>{CONTENT_GADGET_LAUNCH_KEY}) << "the launch point";
    HandleClose(gadget);

    FileIdToPath(CONTENT_DROP_EFFECT_MODEL, path);
    HModel drop = ModelCreateFromFile(path, at);
    ASSERT_TRUE(drop);
    const int32_t index = SeqFind(drop, 0, 1);
    ASSERT_EQ(index, 0);
    EXPECT_NEAR(SeqGetDuration(drop, index), CONTENT_DROP_SECONDS, 0.001f);
    keys.clear();
    ModelGetAttachKeys(drop, &keys);
    EXPECT_EQ(keys, std::vector<uint32_t>{CONTENT_DROP_KEY}) << "the item's drop point";
    HandleClose(drop);
}

} // namespace gmdemochar_test
