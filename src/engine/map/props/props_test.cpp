/*
 * Checks which props reach the draw lists and how the per-prop settings reach the models. Each
 * test sets up a FakeModels before its layer, then builds the layer with PropsCreate or imports a
 * small Body of records. Visibility bits are switched on through the fake before PropsUpdate.
 * Tests that need a model put props on drawList by hand and call PropsDraw, which creates it, so
 * they depend on no camera. The results are read from the layer's fields and from what the fake
 * recorded.
 */
#include "engine/map/props/propsint.h"
#include "engine/map/props/propstest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using propstest::At;
using propstest::Body;
using propstest::FakeModels;

// 16 x 16 map chunks, the top-left corner on the origin; rows count down from y1.
const float MAP[4] = {0, 0, 49152, 49152};
// The map is 49152 / 1536 = 32 cells on a side, two to a chunk.
constexpr float CELL = 1536;

float CellX(float column) {
    return column * CELL + CELL / 2;
}
// The centre of a row counted from the top: row 6 is 49152 - (9216 + 768) = 39168.
float CellY(float row) {
    return MAP[3] - (row * CELL + CELL / 2);
}

// Any number of occurrences counts as true, so the tests for duplicates check Count() instead.
bool Holds(const TArray<IProps::Prop*>& list, const Props* props, uint32_t index) {
    return std::count(list.begin(), list.end(), props->propArray[index]);
}

TEST(PropsLayer, CreationFollowsTheDetailFactor) {
    FakeModels fake;
    struct Case {
        uint32_t detail;
        float range;
        uint32_t cells;
    } cases[] = {{1, 21504, 14}, {2, 36864, 24}, {3, 36864, 24}, {0, 21504, 14}};
    // Detail 2 doubles 21504 to 43008, which the cap cuts to 36864, or 24 cells; 3 hits the same
    // cap, and 0 behaves as 1.
    for (const Case& c : cases) {
        PropsSetDetail(c.detail);
        Props* props = PropsCreate(MAP);
        EXPECT_EQ(props->viewRange, c.range) << c.detail;
        EXPECT_EQ(props->viewCells, c.cells) << c.detail;
        EXPECT_EQ(props->visLevel, 3u);
        EXPECT_EQ(props->visMode, 6u);
        EXPECT_EQ(props->drawCounter, 1u);
        EXPECT_EQ(props->texAdjusts.Count(), 1u) << "entry 0 means none";
        EXPECT_EQ(props->texCallbacks.Count(), 1u);
        PropsDestroy(props);
    }
    // The factor is process-wide, and later tests count on the 14-cell range of detail 1.
    PropsSetDetail(1);
}

TEST(PropsLayer, VisibleCellsAreAddressedInTheLevelThreeWindow) {
    // Camera in cell (6, 6) of map chunk (3, 3): a cell's bit is its column - 6 + 24.
    const float eye[3] = {CellX(6), CellY(6), -500};
    const float target[3] = {CellX(6), CellY(6) + 100, 0};
    struct Case {
        const char* what;
        uint32_t visType;
        uint32_t bitColumn, bitRow;
        bool main, reflected;
    } cases[] = {
        {"its own bit", 0, 26, 23, true, false},
        {"reflection only", 1, 26, 23, false, true},
        {"the neighbour's bit", 0, 27, 23, false, false},
        {"the row above", 0, 26, 22, false, false},
    };
    for (const Case& c : cases) {
        FakeModels fake;
        Body body;
        // The prop's cell (8, 5) maps to bit column 8 - 6 + 24 = 26 and bit row 5 - 6 + 24 = 23,
        // which the first two cases set.
        body.records = {At(CellX(8), CellY(5))};
        Props* props = propstest::Import(body, MAP);
        ASSERT_NE(props, nullptr);
        fake.See(c.visType, c.bitColumn, c.bitRow);
        PropsUpdate(props, eye, target, 50000);
        EXPECT_EQ(Holds(props->drawList, props, 0), c.main) << c.what;
        EXPECT_EQ(Holds(props->reflectList, props, 0), c.reflected) << c.what;
        PropsDestroy(props);
    }
}

TEST(PropsLayer, FarDistanceLimitsTheCellsVisited) {
    FakeModels fake;
    Body body;
    body.records = {At(CellX(8), CellY(6))};
    Props* props = propstest::Import(body, MAP);
    ASSERT_NE(props, nullptr);
    // The bit of the prop's cell is set for both updates, so only the distance decides whether the
    // prop is listed.
    fake.See(0, 26, 24);
    const float eye[3] = {CellX(6), CellY(6), 0};
    const float target[3] = {CellX(6) + 1, CellY(6), 0};
    PropsUpdate(props, eye, target, 3000);
    EXPECT_EQ(props->viewCells, 2u) << "ceil(3000 / 1536)";
    EXPECT_TRUE(props->drawList.Count() == 0) << "cells run up to, not including, camera + 2";
    PropsUpdate(props, eye, target, 1e9f);
    EXPECT_EQ(props->viewCells, 14u) << "the range fixed at creation caps the distance";
    EXPECT_TRUE(Holds(props->drawList, props, 0));
    PropsDestroy(props);
}

TEST(PropsLayer, APropOverFourVisibleCellsIsListedOnce) {
    FakeModels fake;
    Body body;
    // A corner shared by columns 7 and 8 and rows 5 and 6: a radius of 100 reaches all four cells,
    // whose bits are columns 25, 26 and rows 23, 24.
    body.records = {At(8 * CELL, MAP[3] - 6 * CELL)};
    body.records[0].radius = 100;
    Props* props = propstest::Import(body, MAP);
    ASSERT_NE(props, nullptr);
    for (uint32_t column : {25u, 26u})
        for (uint32_t row : {23u, 24u}) {
            fake.See(0, column, row);
            fake.See(1, column, row);
        }
    const float eye[3] = {CellX(6), CellY(6), 0};
    // The target equals the eye, so the camera has no direction; the lists are built all the same.
    PropsUpdate(props, eye, eye, 50000);
    EXPECT_EQ(props->drawList.Count(), 1u);
    EXPECT_EQ(props->reflectList.Count(), 1u);
    PropsUpdate(props, eye, eye, 50000);
    EXPECT_EQ(props->drawList.Count(), 1u) << "the next update lists it again";
    PropsDestroy(props);
}

TEST(PropsLayer, UnculledPropsAreOnBothListsEveryFrame) {
    FakeModels fake;
    Body body;
    body.records = {At(CellX(1), CellY(1), 0, PROP_UNCULLED), At(CellX(1), CellY(1))};
    Props* props = propstest::Import(body, MAP);
    ASSERT_NE(props, nullptr);
    // The props are 29 cells away, beyond the 14-cell range, and no visibility bit is set. The
    // second prop shares the position without the flag, so only PROP_UNCULLED can explain the
    // first one's listing.
    const float eye[3] = {CellX(30), CellY(30), 0};
    PropsUpdate(props, eye, eye, 50000);
    EXPECT_EQ(props->drawList.Count(), 1u);
    EXPECT_TRUE(Holds(props->drawList, props, 0));
    EXPECT_TRUE(Holds(props->reflectList, props, 0));
    EXPECT_EQ(props->propArray[0]->member.tags.Head(), nullptr) << "never in a partition cell";
    EXPECT_NE(props->propArray[1]->member.tags.Head(), nullptr);
    PropsDestroy(props);
}

TEST(PropsLayer, ARadiusOfZeroIsTwoHundredUntilTheModelIsKnown) {
    FakeModels fake;
    // The first number is the radius. From the centre of a cell the border is 768 away, so 200
    // stays inside while 1000 crosses into one more cell on each side.
    fake.cylinders[u"a.mdl"] = {1000, 50, 0};
    Body body;
    body.records = {At(CellX(8), CellY(8))};
    body.records[0].radius = 0;
    Props* props = propstest::Import(body, MAP);
    ASSERT_NE(props, nullptr);
    // Points into the prop itself, so the same pointer shows the new rectangle after PropsDraw has
    // placed the prop again.
    const uint8_t* cells = props->propArray[0]->member.cellRect;
    EXPECT_EQ(cells[2] - cells[0], 1) << "200 stays inside the prop's cell";
    props->drawList.Add(props->propArray[0]);
    TArray<HandleRec*> models;
    PropsDraw(props, 0, 0.1f, 1, &models, nullptr);
    EXPECT_EQ(cells[2] - cells[0], 3) << "1000 reaches the neighbouring cells";
    EXPECT_EQ(props->propArray[0]->modelData->radius, 1000);
    PropsDestroy(props);
}

TEST(PropsLayer, ColourAdjustmentsAreStoredOncePerValue) {
    FakeModels fake;
    fake.blit[1] = propstest::Texture(1);
    Body body;
    body.records = {At(100, 100), At(200, 200)};
    Props* props = propstest::Import(body, MAP);
    ASSERT_NE(props, nullptr);
    props->drawList.Add(props->propArray[0]);
    TArray<HandleRec*> models;
    PropsDraw(props, 0, 0, 1, &models, nullptr);
    const float values[5] = {1, 2, 3, 4, 5};
    PropsSetTexAdjust(props, 0, values);
    // The second prop finds the first one's entry, leaving the reserved entry 0 plus one. It has
    // no model, so its index is stored and no texture is touched.
    PropsSetTexAdjust(props, 1, values);
    EXPECT_EQ(props->texAdjusts.Count(), 2u);
    EXPECT_EQ(props->propArray[1]->adjustIndex, 1);
    ASSERT_EQ(fake.adjusts.size(), 1u) << "only the prop with a model is adjusted";
    EXPECT_EQ(fake.adjusts[0], std::vector<float>(values, values + 5));
    EXPECT_EQ(fake.models[0].applied, std::vector<uint32_t>{1}) << "slot 2 is empty: slot 1";
    PropsSetTexAdjust(props, 0, values);
    EXPECT_EQ(fake.adjusts.size(), 1u) << "the same values again change nothing";
    PropsDestroy(props);
}

// Callback is a plain function pointer and can't capture a local, so the calls go into a static
// list that the test clears first.
std::vector<std::pair<uint32_t, uint32_t>>& Calls() {
    static std::vector<std::pair<uint32_t, uint32_t>> calls;
    return calls;
}

void Callback(HandleRec*, uint32_t user, uint32_t isSlot2) {
    Calls().push_back({user, isSlot2});
}

TEST(PropsLayer, CallbacksKeepTheirFirstUserValue) {
    FakeModels fake;
    fake.blit[2] = propstest::Texture(2);
    Calls().clear();
    Body body;
    body.records = {At(100, 100), At(200, 200)};
    Props* props = propstest::Import(body, MAP);
    ASSERT_NE(props, nullptr);
    props->drawList.Add(props->propArray[0]);
    props->drawList.Add(props->propArray[1]);
    TArray<HandleRec*> models;
    PropsDraw(props, 0, 0, 1, &models, nullptr);
    PropsSetTexCallback(props, 0, Callback, 1);
    PropsSetTexCallback(props, 1, Callback, 2);
    EXPECT_EQ(props->texCallbacks.Count(), 2u);
    // Each pair is the user value and the slot 2 flag. The second registration passed 2 but
    // matched the existing function, so it too reports 1.
    EXPECT_EQ(Calls(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {1, 1}}));
    PropsSetTexCallback(props, 1, nullptr, 0);
    EXPECT_EQ(props->propArray[1]->callbackIndex, 0);
    PropsDestroy(props);
}

TEST(PropsLayer, DebugModesCycleBackToNormal) {
    FakeModels fake;
    Body body;
    body.records = {At(100, 100, 0, PROP_NO_OUTLINE), At(200, 200, 0, PROP_NO_SIGHT), At(300, 300)};
    Props* props = propstest::Import(body, MAP);
    ASSERT_NE(props, nullptr);
    for (IProps::Prop* prop : props->propArray)
        props->drawList.Add(prop);
    TArray<HandleRec*> models;
    PropsDraw(props, 0, 0, 1, &models, nullptr);
    // Overlay kind of each prop for modes 0..6.
    const uint32_t want[7][3] = {{0, 2, 2},    {1, 0, 1}, {0, 0, 3}, {9, 9, 9},
                                 {10, 10, 10}, {0, 0, 0}, {0, 0, 0}};
    // A new layer starts in mode 6, so the first cycle wraps to 0 and the loop ends in mode 6
    // again, with the texture mode back to 0 after mode 5.
    for (uint32_t mode = 0; mode < 7; ++mode) {
        PropsCycleVisMode(props);
        EXPECT_EQ(props->visMode, mode);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(fake.models[i].overlay, want[mode][i]) << "mode " << mode << " prop " << i;
        EXPECT_EQ(fake.models[0].textureMode, mode == 5 ? 2u : 0u) << mode;
    }
    PropsDestroy(props);
}

TEST(PropsLayer, SightRecordsFollowThePropOrder) {
    FakeModels fake;
    Body body;
    // The last argument picks the name, so the first prop uses b.mdl. Key 77 belongs to prop 1,
    // and import adds PROP_KEYED because that prop lacks PROP_KEEP_UNFIXED.
    body.records = {At(100, 100, -5, PROP_NO_SIGHT, 1), At(200, 200)};
    body.records[1].scale = 2;
    body.keys = {{77, 1}};
    Props* props = propstest::Import(body, MAP, {u"a.mdl", u"b.mdl"});
    ASSERT_NE(props, nullptr);
    TArray<PropSightRecord> records;
    PropsGetSightRecords(props, &records);
    ASSERT_EQ(records.Count(), 2u);
    EXPECT_EQ(std::u16string(records[0].name), u"b.mdl");
    EXPECT_EQ(records[0].position[2], -5);
    EXPECT_EQ(records[0].up[2], -1);
    EXPECT_EQ(records[0].forward[1], 1);
    EXPECT_EQ(records[0].key, PROPS_NO_KEY);
    EXPECT_EQ(records[0].flags, PROP_NO_SIGHT);
    EXPECT_EQ(records[1].key, 77u);
    EXPECT_EQ(records[1].flags, PROP_KEYED);
    EXPECT_EQ(records[1].scale, 2);
    EXPECT_EQ(records[1].propIndex, 1u);
    PropsDestroy(props);
}

TEST(PropsLayer, ModelLookupsWaitForTheModel) {
    FakeModels fake;
    Body body;
    body.records = {At(100, 100)};
    Props* props = propstest::Import(body, MAP);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(PropsGetModelName(props, 0), nullptr);
    EXPECT_EQ(PropsGetModel(props, 0), nullptr);
    // No model exists yet, so this only stores the sequence; the draw below creates the model and
    // has to start it.
    PropsPlaySequence(props, 0, 12, 4);
    props->drawList.Add(props->propArray[0]);
    TArray<HandleRec*> models;
    PropsDraw(props, 0, 0, 1, &models, nullptr);
    EXPECT_EQ(std::u16string(PropsGetModelName(props, 0)), u"a.mdl");
    EXPECT_EQ(PropsGetModel(props, 0), propstest::Handle(&fake.models[0]));
    EXPECT_EQ(fake.models[0].sequence, 12u) << "a model created later plays the stored sequence";
    EXPECT_EQ(fake.models[0].sequenceFlags, 4u);
    PropsDestroy(props);
    EXPECT_TRUE(fake.models[0].closed);
}

TEST(PropsLayerDeathTest, IndexBeyondThePropsIsAProgrammingError) {
    FakeModels fake;
    Props* props = PropsCreate(MAP);
    // The layer is empty, so even index 0 is out of range. The statement dies in a child process,
    // which leaves this process's layer to be destroyed below. The pattern stops before the
    // parentheses, as they are special characters in a regular expression.
    EXPECT_DEATH(PropsGetModelName(props, 0), "propIndex < props->propArray.Count");
    PropsDestroy(props);
}

} // namespace
