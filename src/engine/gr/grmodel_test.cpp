/*
 * Drives models through the public Gr calls, then reads their fields and the back-end getters to
 * check what those calls left behind. Test bodies build on the fixture's helpers: geosets and
 * materials go into a model, Place stores a world transform, and Ptr turns the handle into the
 * object whose slots, programs and counts are compared. A stored world transform goes through
 * m_worldToCombined into m_transformSlot, and the combiner's program then derives any group matrix
 * that has no direct placement. Order matters in several tests, because rendering needs a bound
 * frustum and changes are barred between render and flush.
 */
#include "engine/gr/grmodel.h"

#include "engine/gr/grfrustum.h"
#include "engine/gr/grmattest.h"
#include "engine/gr/grmodeltest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Its own namespace, so batch-compiled test files never share helper names.
namespace grmodel_test {

namespace {

constexpr uint32_t END = GR_COMBINER_END;
// Empty bounds are expected as minimum INF and maximum -INF, so that merging any real bound into
// them gives that bound.
constexpr float INF = std::numeric_limits<float>::infinity();

using GrModel = GrModelTest;

// Copies the engine array into a standard vector so that EXPECT_EQ can compare it with a literal
// list and print both on failure.
std::vector<uint32_t> Words(const TArray<uint32_t>& array) {
    return std::vector<uint32_t>(array.begin(), array.end());
}

TEST_F(GrModel, CombinerPlacesEachTransformOnce) {
    HGrMaterial material = Material(2);
    // One group that blends two matrices, transforms 0 and 1; the box's own vertices and indices
    // are reused so only the grouping differs.
    const uint32_t blendCounts[1] = {2}, blendTable[2] = {0, 1};
    HGrGeoset box = Box();
    const CIGrGeosetData& data = *IGrGeosetFromHandle(box)->m_data;
    HGrGeoset blend =
        Keep(GrGeosetCreateGrouped(8, data.vertexFvf, data.vertices.Ptr(), 36, data.indices.Ptr(),
                                   1, blendCounts, 2, blendTable, 0));
    struct Case {
        const char* what;
        std::vector<HGrGeometry> geometry;
        // worldToCombined[i] is the slot that stores transform i. It can be shorter than the slot
        // array: in the second case one transform feeds two groups, so slot 1 is stored and slot 0
        // is filled by the program's copy.
        std::vector<uint32_t> program, worldToCombined;
        uint32_t slots;
    } cases[] = {
        {"transforms 0 and 1 alone: direct placements",
         {PlacedBox(0), PlacedBox(1)},
         {END, END, END, END},
         {0, 1},
         2},
        {"both use 0: it lives in the later group, copied into the first",
         {PlacedBox(0), PlacedBox(0)},
         {END, END, END, 0, 1, END},
         {1},
         2},
        {"one group blends 0 and 1: 0 in place, 1 a slot of its own",
         {blend},
         {END, END, 0, 0, 1, END, END},
         {0, 1},
         2},
        {"unused transforms get slots after the groups",
         {PlacedBox(2)},
         {END, END, END, END},
         {2, 1, 0},
         3},
    };
    // Each geometry gets a material of its own, since Model takes the two lists in parallel.
    for (const Case& c : cases) {
        const CIGrModel* model =
            Ptr(Model(c.geometry, std::vector<HGrMaterial>(c.geometry.size(), material)));
        EXPECT_EQ(Words(model->m_program), c.program) << c.what;
        EXPECT_EQ(Words(model->m_worldToCombined), c.worldToCombined) << c.what;
        EXPECT_EQ(model->m_transformSlot.Count(), c.slots) << c.what;
    }

    HGrModel blended = Model({blend}, {material});
    // Transform 0 goes to (2, 0, 0) and transform 1 to (4, 2, 0), so an even blend puts the group
    // at (3, 1, 0) and leaves the rotation part the identity.
    Place(blended, 0, 2, 0, 0);
    Place(blended, 1, 4, 2, 0);
    uint32_t count;
    GrMatrix* groups;
    IGrModelGetSubmodelTransforms(Ptr(blended), 0, &count, &groups);
    ASSERT_EQ(count, 1u);
    EXPECT_FLOAT_EQ(groups[0].m[0][3], 3) << "the average of both";
    EXPECT_FLOAT_EQ(groups[0].m[1][3], 1);
    EXPECT_FLOAT_EQ(groups[0].m[0][0], 1);

    HGrModel shared = Model({PlacedBox(0), PlacedBox(0)}, {material, material});
    // Transform 0 is stored in slot 1, the second submodel's group. The first submodel can read 5
    // only if the copy from slot 1 to slot 0 has run.
    Place(shared, 0, 5, 0, 0);
    IGrModelGetSubmodelTransforms(Ptr(shared), 0, &count, &groups);
    EXPECT_FLOAT_EQ(groups[0].m[0][3], 5) << "the copy ran";
    IGrModelGetSubmodelTransforms(Ptr(shared), 1, &count, &groups);
    EXPECT_FLOAT_EQ(groups[0].m[0][3], 5);

    // A damaged program is logged and compiled again, leaving the bounds alone.
    LogLines log;
    // Word 3 is the first one of the copy in {END, END, END, 0, 1, END}; 99 lies far past the
    // model's two slots. The Place that follows stores a new transform, so the next read has to
    // combine again and meets the damage.
    Ptr(shared)->m_program[3] = 99;
    Place(shared, 0, 6, 0, 0);
    IGrModelGetSubmodelTransforms(Ptr(shared), 0, &count, &groups);
    EXPECT_NE(log.Text().find("GrCombiner: Invalid combine instruction at 3 of 6"),
              std::string::npos);
    // The recompiled program must match the one from the second case above word for word.
    EXPECT_EQ(Words(Ptr(shared)->m_program), (std::vector<uint32_t>{END, END, END, 0, 1, END}));
}

TEST_F(GrModel, BadTransformsBecomeTheIdentity) {
    HGrModel model = Model({Box()}, {Material(2)});
    // The log limit counts over the whole run of the program, so bad transforms from earlier tests
    // would otherwise use up some of the eight lines expected here.
    IGrModelResetBadTransformLogs();
    LogLines log;
    const float far[3] = {1000000, 0, 0};
    const float huge = std::numeric_limits<float>::max();
    // Each element is finite, but squaring the largest float overflows, so the row's length is
    // not. The check must look at the length and not just at the elements.
    const float infinite[4] = {huge, huge, 0, 0}, row1[4] = {0, 1, 0, 0}, row2[4] = {0, 0, 1, 0};
    const float nan[4] = {std::nanf(""), 0, 0, 0};
    // Ten bad matrices in turn: rounds 0, 3, 6 and 9 move too far, 1, 4 and 7 overflow, and 2, 5
    // and 8 hold a NaN. Two more than the log limit, so the last two show that replacement goes on
    // after logging stops.
    for (int i = 0; i < 10; ++i) {
        // Starting from the identity keeps one round's bad values out of the next; a NaN would
        // otherwise survive every later multiplication.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        if (i % 3 == 0)
            GrTransformTranslate(GR_TRANSFORM_WORLD, far);
        else
            GrTransformApplyMatrix(GR_TRANSFORM_WORLD, i % 3 == 1 ? infinite : nan, row1, row2);
        GrModelSetTransform(model, 0);
        const GrMatrix& slot = Ptr(model)->m_transformSlot[0];
        EXPECT_EQ(slot.m[0][3], 0) << "case " << i;
        EXPECT_EQ(slot.m[0][0], 1) << "case " << i;
    }
    const std::string text = log.Text();
    size_t logged = 0;
    // Counts the occurrences by searching again from one character past the last match.
    for (size_t at = text.find("Bad transform (index 0)"); at != std::string::npos;
         at = text.find("Bad transform (index 0)", at + 1))
        ++logged;
    EXPECT_EQ(logged, 8u) << "only the first eight of the program's run are logged";
    // The limit itself is refused, as the 1000000 above shows, while 999999 must be stored
    // unchanged.
    Place(model, 0, 999999, 0, 0);
    EXPECT_EQ(Ptr(model)->m_transformSlot[0].m[0][3], 999999) << "just inside the limit";
}

// A run stored in one call lands where stores one at a time put it, through the slot map; a
// bad matrix in it is replaced alone; a sheared matrix or an index past the slots is as fatal
// in a run as alone.
TEST_F(GrModel, ARunOfTransformsLandsInTheSlotsOfItsIndices) {
    // A geoset placed by transform 2 alone gives the map {2, 1, 0}, so a store that skipped the
    // map would put indices 0 and 2 in each other's slots.
    HGrModel model = Model({PlacedBox(2)}, {Material(2)});
    GrMatrix run[3];
    for (int i = 0; i < 3; ++i) {
        GrMatrixIdentity(&run[i]);
        run[i].m[0][3] = float(10 + i);
    }
    GrModelSetTransforms(model, 0, 3, run);
    const CIGrModel* ptr = Ptr(model);
    ASSERT_EQ(ptr->m_worldToCombined.Count(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(ptr->m_transformSlot[ptr->m_worldToCombined[i]].m[0][3], float(10 + i)) << i;
    // Starting at index 1, run[0] goes to index 1 and run[1], with x 11, goes to index 2, which
    // held 12 until now.
    GrModelSetTransforms(model, 1, 2, run);
    EXPECT_EQ(ptr->m_transformSlot[ptr->m_worldToCombined[2]].m[0][3], 11.0f) << "from index 1";
    // A bad matrix inside a run becomes the identity; those either side of it are stored.
    run[0].m[0][3] = 20;
    // Twice the translation limit of 1e6, placed in the middle so that both neighbours can be seen
    // to survive.
    run[1].m[0][3] = 2e6f;
    run[2].m[0][3] = 22;
    GrModelSetTransforms(model, 0, 3, run);
    EXPECT_EQ(ptr->m_transformSlot[ptr->m_worldToCombined[0]].m[0][3], 20.0f);
    EXPECT_EQ(ptr->m_transformSlot[ptr->m_worldToCombined[1]].m[0][3], 0.0f) << "replaced";
    EXPECT_EQ(ptr->m_transformSlot[ptr->m_worldToCombined[2]].m[0][3], 22.0f);
    run[2].flags |= GR_MATRIX_SHEAR;
    EXPECT_DEATH(GrModelSetTransforms(model, 0, 3, run), "GR_MATRIX_SHEAR");
    // Clearing the flag leaves the index range as the only cause of death: indices 1 to 3 need
    // four entries and the map has three.
    run[2].flags = 0;
    EXPECT_DEATH(GrModelSetTransforms(model, 1, 3, run), "m_worldToCombined.Count");
}

// Every row of a matrix in a run is checked: a length that is not finite (a square that
// overflows only in the sum too) or a move at the limit replaces the matrix, whichever row.
TEST_F(GrModel, EachRowOfARunIsCheckedAlike) {
    HGrModel model = Model({PlacedBox(2)}, {Material(2)});
    const CIGrModel* ptr = Ptr(model);
    // The square is 2.25e38, below the float maximum of about 3.4e38, but two of them make 4.5e38.
    // One such element in a row is therefore kept and two are refused.
    const float huge = 1.5e19f; // its square is finite, the sum of two is not
    struct Case {
        // The first three values are the row's axis part, whose length is checked; the fourth is
        // its translation, which must stay strictly inside plus or minus 1e6.
        float row[4];
        bool kept;
    } cases[] = {
        {{1, 0, 0, 999999}, true},
        {{0, 1, 0, -999999}, true},
        {{1, 0, 0, 1e6f}, false},
        {{0, 0, 1, -1e6f}, false},
        {{huge, 0, 0, 5}, true},
        {{huge, huge, 0, 5}, false},
        {{0, huge, huge, 5}, false},
        {{std::numeric_limits<float>::infinity(), 0, 0, 5}, false},
        {{0, 0, std::nanf(""), 5}, false},
        {{1, 0, 0, std::nanf("")}, false},
    };
    LogLines log;
    // Every case is tried in each of the three rows, so a check that covers just the first row
    // fails here.
    for (int r = 0; r < 3; ++r)
        for (const Case& c : cases) {
            GrMatrix run[2];
            GrMatrixIdentity(&run[0]);
            GrMatrixIdentity(&run[1]);
            // A good matrix goes first in the run, to index 1. Its x of 7 must be stored whether
            // or not the matrix after it is refused.
            run[0].m[0][3] = 7;
            // The row is replaced whole, so the matrix may become singular, such as {1, 0, 0} in
            // row 1. That is no reason for refusal: the kept cases are still stored as given.
            std::copy(c.row, c.row + 4, run[1].m[r]);
            GrModelSetTransforms(model, 1, 2, run);
            const GrMatrix& slot = ptr->m_transformSlot[ptr->m_worldToCombined[2]];
            EXPECT_EQ(ptr->m_transformSlot[ptr->m_worldToCombined[1]].m[0][3], 7.0f);
            if (c.kept) {
                // Compared byte for byte, since a kept row must be stored without rounding or
                // rescaling.
                EXPECT_EQ(std::memcmp(slot.m[r], c.row, sizeof c.row), 0)
                    << "row " << r << " " << c.row[0] << " " << c.row[3];
            } else {
                // All three rows are compared, because one bad row must also discard the good ones
                // beside it.
                GrMatrix identity;
                GrMatrixIdentity(&identity);
                EXPECT_EQ(std::memcmp(slot.m, identity.m, sizeof slot.m), 0)
                    << "row " << r << " " << c.row[0] << " " << c.row[3];
            }
        }
}

TEST_F(GrModel, OnlyALiveModelsHandleIsTakenForAModel) {
    HGrMaterial material = Material(2);
    // The material's handle is live, so this must fail on the kind of object and not on a dead
    // handle.
    EXPECT_DEATH(GrModelShow(material, 0), "accessKey") << "a handle of another kind";
    HGrModel model = Model({Box()}, {material});
    GrModelShow(model, 0);
    EXPECT_EQ(Ptr(model)->m_submodel[0].m_shown, 0u);
    EXPECT_DEATH(GrModelShow(nullptr, 0), "ptr") << "no handle";
}

TEST_F(GrModel, RenderHoldsBarChangesUntilTheFlush) {
    HGrMaterial material = Material(2);
    HGrModel model = Model({Box()}, {material});
    Place(model, 0, 0, 0, 10);
    GrModelSetFrustum(model);
    // Queues the model and takes one render hold on it. The hold lasts until the flush and is what
    // the next three death checks run into.
    GrDeviceRenderModels(m_device, 1, &model, 0);
    EXPECT_EQ(Ptr(model)->m_renderRefCount, 1u);
    EXPECT_EQ(IGrModelGetRenderListCount(DeviceId()), 1u);
    // EXPECT_DEATH runs its statement in a child process, so the model here stays queued and
    // unchanged for the checks that follow.
    EXPECT_DEATH(GrModelSetMaterial(model, 0, material), "m_renderRefCount == 0");
    EXPECT_DEATH(GrModelSetFrustum(model), "m_renderRefCount == 0");
    EXPECT_DEATH(HandleClose(model), "Model closed while in render queue");
    Place(model, 0, 0, 0, 20); // transforms may change
    GrDeviceFlush(m_device);
    EXPECT_EQ(Ptr(model)->m_renderRefCount, 0u);
    EXPECT_EQ(IGrModelGetRenderListCount(DeviceId()), 0u);
    // The same call that was fatal while the model was queued must now go through, as the hold is
    // gone.
    GrModelSetMaterial(model, 0, material);

    GrModelsCache(1, &model);
    EXPECT_DEATH(HandleClose(model), "Model closed while cached");
    GrModelsUncache(1, &model);
    // Each uncache must match a cache: the one above brought the count back to zero, so a second
    // has nothing left to undo.
    EXPECT_DEATH(GrModelsUncache(1, &model), "m_cachedCount");

    // This model never had GrModelSetFrustum called on it, and rendering requires a bound frustum.
    HGrModel unbound = Model({Box()}, {material});
    EXPECT_DEATH(GrDeviceRenderModels(m_device, 1, &unbound, 0), "m_frustum");
}

TEST_F(GrModel, PickingHitsShownGeosetsOnly) {
    HGrModel model = Model({Box(), Box()}, {Material(2), Material(11, 0, TEST_BLEND_OP)});
    // Both boxes follow transform 0, so this one call centres them at z 10. With faces one unit
    // from the centre, a ray from the origin along z first meets them at distance 9.
    Place(model, 0, 0, 0, 10);
    const float origin[3] = {0, 0, 0}, ahead[3] = {0, 0, 1};
    struct Case {
        const char* what;
        uint32_t shown0, shown1, flags;
        // Distance goes in as the farthest hit to accept and comes out as the distance of the hit.
        // On a miss it keeps its value, so a limit of 8 stays 8 with the face at 9.
        float distance;
        uint32_t hit;
        float after;
    } cases[] = {
        {"the nearest face of either box", 1, 1, 0, 100, 1, 9},
        {"nothing nearer than the distance", 1, 1, 0, 8, 0, 8},
        {"the translucent one alone is skipped with flag 1", 0, 1, 1, 100, 0, 100},
        {"the translucent one alone is hit without it", 0, 1, 0, 100, 1, 9},
        {"hidden submodels are never hit", 0, 0, 0, 100, 0, 100},
    };
    for (const Case& c : cases) {
        GrModelShowSubmodel(model, 0, c.shown0);
        GrModelShowSubmodel(model, 1, c.shown1);
        // A fresh copy per case, since the call writes to it and the table is const.
        float distance = c.distance;
        EXPECT_EQ(GrModelTestRay(model, origin, ahead, 0, &distance, c.flags), c.hit) << c.what;
        EXPECT_NEAR(distance, c.after, 1e-4f) << c.what;
    }
    // The last case left both submodels hidden, so they are shown again before the direction
    // checks.
    GrModelShow(model, 1);
    // The squared lengths are 1.019 and 1.021, one on each side of the tolerance for a unit
    // vector.
    const float slightlyLong[3] = {0, 0, std::sqrt(1.019f)}, tooLong[3] = {0, 0, std::sqrt(1.021f)};
    float distance = 100;
    GrModelTestRay(model, origin, slightlyLong, 0, &distance, 0);
    EXPECT_DEATH(GrModelTestRay(model, origin, tooLong, 0, &distance, 0), "Invalid unit vector");
}

TEST_F(GrModel, InstancesShareGeometryAndCopyState) {
    HGrGeoset box = Box();
    HGrMaterial material = Material(2);
    HGrModel model = Model({box}, {material});
    Place(model, 0, 1, 2, 3);
    GrModelSetFrustum(model);
    const uint32_t value[4] = {1, 2, 3, 4};
    GrModelSetSubmodelParam(model, 0, 7, value);
    // Read after the model is built and before the instance, so the difference counts the
    // instance's references alone.
    const int32_t geosetRefs = IGrGeosetFromHandle(box)->m_refCount;
    HGrModel instance = Keep(GrModelCreateInstance(model));
    const CIGrModel* copy = Ptr(instance);
    EXPECT_NE(copy->m_id, Ptr(model)->m_id);
    // The submodel must carry the copy's own id; one copied blindly would still name the source
    // model.
    EXPECT_EQ(copy->m_submodel[0].m_modelId, copy->m_id);
    EXPECT_EQ(copy->m_frustum, Ptr(model)->m_frustum);
    EXPECT_EQ(copy->m_transformSlot[0].m[1][3], 2);
    EXPECT_EQ(copy->m_submodel[0].m_params.Count(), 1u);
    EXPECT_EQ(IGrGeosetFromHandle(box)->m_refCount, geosetRefs + 2) << "both geoset fields";
}

TEST_F(GrModel, DrawParametersStaySortedById) {
    HGrModel model = Model({Box()}, {Material(2)});
    const uint32_t a[4] = {1, 1, 1, 1}, b[4] = {2, 2, 2, 2}, c[4] = {3, 3, 3, 3},
                   d[4] = {4, 4, 4, 4};
    GrModelSetSubmodelParam(model, 0, 5, a);
    GrModelSetSubmodelParam(model, 0, 2, b);
    GrModelSetSubmodelParam(model, 0, 9, c);
    // Id 5 is set a second time, so four calls leave three entries, in the order 2, 5, 9 whatever
    // the order of the calls.
    GrModelSetSubmodelParam(model, 0, 5, d);
    const TArray<GrDrawParam>& params = Ptr(model)->m_submodel[0].m_params;
    ASSERT_EQ(params.Count(), 3u);
    EXPECT_EQ(params[0].constantId, 2u);
    EXPECT_EQ(params[1].constantId, 5u);
    EXPECT_EQ(params[1].value[3], 4u) << "the same id is replaced";
    EXPECT_EQ(params[2].constantId, 9u);
    const float constant[4] = {1.0f, -2.0f, 0, 0.5f};
    GrModelSetSubmodelConstant(model, 0, 2, constant);
    // The constant replaces b in entry 0 because both use id 2. As a float, -2 has the sign bit
    // set and a zero mantissa, which gives 0xC0000000.
    EXPECT_EQ(params[0].value[1], 0xC0000000u) << "floats travel as their bit patterns";
    EXPECT_EQ(params[0].value[3], 0x3F000000u);
}

TEST_F(GrModel, CombinedModelsBakePiecesIntoOneGeoset) {
    HGrGeoset box = Box();
    const HGrGeometry pieces[2] = {box, box};
    // Both pieces keep their orientation; the first moves to x 10 and the second to y 20.
    const float x[2][4] = {{1, 0, 0, 10}, {1, 0, 0, 0}}, y[2][4] = {{0, 1, 0, 0}, {0, 1, 0, 20}};
    const float z[2][4] = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    const float tx[2][3] = {{1, 0, 0}, {1, 0, 0}}, ty[2][3] = {{0, 1, 0}, {0, 1, 0}};
    // The codes are read a nibble at a time from the low end: 1 gives set 0 the piece's world x
    // and y, and 2 zeroes set 1.
    HGrModel model = Keep(GrModelCreateCombined(2, pieces, Material(2), x, y, z, tx, ty, 0x21));
    ASSERT_TRUE(model);
    const CIGrGeosetData& data = *Ptr(model)->m_submodel[0].m_geoset->m_data;
    // Two boxes of 8 vertices and 36 indices each. Index 36 is the second box's first, 0 in the
    // piece, so it must become 8.
    ASSERT_EQ(data.vertexCount, 16u);
    EXPECT_EQ(data.indices.Count(), 72u);
    EXPECT_EQ(data.indices[36], 8u) << "the second piece's indices moved past the first";
    EXPECT_EQ(data.vertexFvf, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2));
    // In floats, the position is at 0 to 2, the normal at 3 to 5, set 0 at 6 and 7 and set 1 at 8
    // and 9. Vertex 9 is the second box's vertex 1, whose y of -1 becomes 19.
    const float* v9 = reinterpret_cast<const float*>(data.vertices.Ptr() + 9 * data.stride);
    EXPECT_FLOAT_EQ(v9[0], 1) << "vertex 1 of piece 2 at x 1";
    EXPECT_FLOAT_EQ(v9[1], 19);
    EXPECT_FLOAT_EQ(v9[6], 0) << "set 0: the piece's world x";
    EXPECT_FLOAT_EQ(v9[7], 20) << "set 0: the piece's world y";
    EXPECT_FLOAT_EQ(v9[8], 0) << "set 1 zeroed by code 2";

    std::vector<float> many(3 * 40000);
    HGrGeoset big = Keep(GrGeosetCreate(40000, GR_FVF_POSITION, many.data(), 0, nullptr, 0));
    const HGrGeometry bigs[2] = {big, big};
    LogLines log;
    EXPECT_EQ(GrModelCreateCombined(2, bigs, Material(2), x, y, z, tx, ty, 0), nullptr)
        << "80,000 vertices do not fit 16-bit indices";
    EXPECT_NE(log.Text().find("Combined model refused"), std::string::npos);
}

TEST_F(GrModel, BackEndReadsMatricesInItsLayouts) {
    HGrModel model = Model({Box()}, {Material(2)});
    GrModelSetDebugId(model, 0x66726D65);
    EXPECT_EQ(DdiModelGetDebugId(Ptr(model)->m_id), 0x66726D65u);
    Place(model, 0, 1, 2, 3);
    uint32_t count;
    const float(*device)[16];
    DdiModelGetSubmodelData(Ptr(model)->m_id, 0, &count, &device);
    ASSERT_EQ(count, 1u);
    // The 4x4 layout is transposed, with the translation in elements 12 to 14, while the 3x4
    // layout keeps rows, so the y translation is element 7.
    EXPECT_EQ(device[0][12], 1);
    EXPECT_EQ(device[0][14], 3);
    EXPECT_EQ(device[0][15], 1);
    const float(*rows3x4)[12];
    DdiModelGetGroupMatrices3x4(Ptr(model)->m_id, 0, &count, &rows3x4);
    EXPECT_EQ(rows3x4[0][7], 2);

    const float shift[3] = {0.5f, 0.25f, 0};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
    GrModelSetTexTransform(model, 0);
    const float scale[3] = {2, 3, 1};
    GrTransformIdentity(GR_TRANSFORM_PERTURB);
    GrTransformScale(GR_TRANSFORM_PERTURB, scale);
    GrModelSetPerturbTransform(model, 0);
    // The low byte of a value picks the matrix. 256 picks matrix 0, and 5 lies past the single
    // matrix set here. The first call reads just two of the values.
    const uint32_t values[3] = {0xFFFFFFFF, 256, 5};
    const float(*perturb)[4];
    DdiModelGetTransforms(Ptr(model)->m_id, 2, values, &perturb);
    EXPECT_EQ(perturb[1][0], 2) << "entry 1 from matrix 0 (256 & 0xFF)";
    EXPECT_EQ(perturb[1][3], 3);
    const uint32_t full[3] = {0, 0, 0};
    const float(*texture)[16];
    DdiModelGetTransformsEx(Ptr(model)->m_id, 3, values, full, &texture);
    const float third[4] = {texture[1][8], texture[1][9], texture[1][10], texture[1][11]};
    EXPECT_EQ(third[0], 0.5f);
    EXPECT_EQ(third[1], 0.25f);
    EXPECT_EQ(third[2], 1);
    EXPECT_EQ(third[3], 0) << "the translation moves into the third row";
    EXPECT_EQ(texture[2][0], 1) << "a value past the matrices reads the identity";
    EXPECT_EQ(texture[2][8], 0);

    GrModelSetFrustum(model);
    const float(*planes)[4];
    EXPECT_EQ(DdiFrustumGetModelPlanes(Ptr(model)->m_frustum->m_id, Ptr(model)->m_id, 0, &planes),
              1u);
    // Depth of the local origin: the group moves it to (1, 2, 3), view depth 3 of the far 100.
    EXPECT_NEAR(planes[0][3], 0.03f, 1e-6f);
}

// Texture matrices built by the caller land in their slots as the stack's current one would,
// growing the model's list; the slots before the run keep theirs.
TEST_F(GrModel, TextureMatricesGivenDirectlyReachTheBackEnd) {
    HGrModel model = Model({Box()}, {Material(2)});
    const float shift[3] = {0.25f, 0.75f, 0};
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, shift);
    GrModelSetTexTransform(model, 0);
    GrMatrix run[2];
    for (int i = 0; i < 2; ++i) {
        GrMatrixIdentity(&run[i]);
        // Slots 1 and 2 get scales 2 and 3 and y shifts 0.5 and 1.5, so each slot can be told from
        // its neighbours.
        run[i].m[0][0] = run[i].m[1][1] = float(2 + i);
        run[i].m[1][3] = float(i) + 0.5f;
        // The elements were written by hand, so the flag that describes them has to be set by hand
        // too.
        run[i].flags = GR_MATRIX_SCALE;
    }
    GrModelSetTexTransforms(model, 1, 2, run);
    ASSERT_EQ(Ptr(model)->m_texTransform.Count(), 3u) << "the list grew to the run's end";
    const uint32_t values[3] = {0, 1, 2}, full[3] = {0, 0, 0};
    const float(*texture)[16];
    DdiModelGetTransformsEx(Ptr(model)->m_id, 3, values, full, &texture);
    EXPECT_EQ(texture[0][8], 0.25f) << "slot 0 keeps the stack's matrix";
    EXPECT_EQ(texture[0][9], 0.75f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(texture[1 + i][0], float(2 + i)) << "slot " << 1 + i;
        EXPECT_EQ(texture[1 + i][5], float(2 + i)) << "slot " << 1 + i;
        EXPECT_EQ(texture[1 + i][9], float(i) + 0.5f) << "slot " << 1 + i;
    }
    // The caller's flags must be stored along with the elements.
    EXPECT_EQ(Ptr(model)->m_texTransform[2].flags, uint32_t(GR_MATRIX_SCALE));
}

TEST_F(GrModel, CylinderHoldsEveryGroupSphere) {
    float radius, z[2];
    // No models leave a radius of 0 and an inverted z range, which is why the null lists are
    // acceptable here.
    GrModelsGetCylinder(0, nullptr, nullptr, &radius, z);
    EXPECT_EQ(radius, 0);
    EXPECT_EQ(z[0], INF);
    EXPECT_EQ(z[1], -INF);
    HGrModel a = Model({Box(1)}, {Material(2)}), b = Model({Box(2)}, {Material(2)});
    Place(a, 0, 3, 0, 0);
    Place(b, 0, 0, 0, 5);
    const HGrModel models[2] = {a, b};
    const float center[2] = {0, 0};
    GrModelsGetCylinder(2, models, center, &radius, z);
    // The spheres come from the table square root, a little off.
    EXPECT_NEAR(radius, 3 + std::sqrt(3.0f), 0.03f);
    EXPECT_NEAR(z[0], -std::sqrt(3.0f), 0.03f);
    EXPECT_NEAR(z[1], 5 + 2 * std::sqrt(3.0f), 0.06f);

    float minimum[3], maximum[3];
    GrBoundsOfModels(2, models, minimum, maximum);
    // Each side comes from whichever sphere reaches farther: the larger one at z 5 sets the low x,
    // both y sides and the high z, the smaller one at x 3 sets the other two.
    const float expectedMin[3] = {-2 * std::sqrt(3.0f), -2 * std::sqrt(3.0f), -std::sqrt(3.0f)};
    const float expectedMax[3] = {3 + std::sqrt(3.0f), 2 * std::sqrt(3.0f),
                                  5 + 2 * std::sqrt(3.0f)};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(minimum[axis], expectedMin[axis], 0.06f) << "axis " << axis;
        EXPECT_NEAR(maximum[axis], expectedMax[axis], 0.06f) << "axis " << axis;
    }
    GrBoundsOfModels(0, nullptr, minimum, maximum);
    EXPECT_EQ(minimum[0], INF);
    EXPECT_EQ(maximum[2], -INF);
}

TEST_F(GrModel, NewGeometryKeepsTheWorldTransforms) {
    HGrMaterial material = Material(2);
    HGrModel model = Model({Box()}, {material});
    Place(model, 0, 7, 0, 0);
    HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION | GR_FVF_NORMAL, 0));
    GrModelSetGeometry(model, 0, dynaset);
    const CIGrModel* ptr = Ptr(model);
    EXPECT_EQ(ptr->m_submodel[0].m_dynamicId, int32_t(IGrDynasetFromHandle(dynaset)->m_id));
    // A submodel names a geoset or a dynaset, so the geoset's id must be cleared when the
    // dynaset's is set.
    EXPECT_EQ(ptr->m_submodel[0].m_geosetId, -1);
    EXPECT_EQ(ptr->m_transformSlot[0].m[0][3], 7);
    EXPECT_EQ(ptr->m_dynasetToBound.Count(), 1u);
}

TEST_F(GrModel, BoundSnapshotsOutliveTheCameraUntilReleased) {
    HGrModel model = Model({Box()}, {Material(2)});
    GrModelSetFrustum(model);
    IGrFrustum* bound = Ptr(model)->m_frustum;
    EXPECT_EQ(bound->m_refCount, 2) << "the cache's and the model's";
    const uint32_t spares = IGrFrustumGetSpareCount();
    const float step[3] = {0, 0, 1};
    // Moving the view makes the current snapshot stale. The next request for the current one must
    // return another object and leave the bound one as it was.
    GrTransformTranslate(GR_TRANSFORM_VIEW, step);
    EXPECT_NE(IGrFrustumGetCurrent(), bound);
    EXPECT_EQ(bound->m_refCount, 1) << "the model keeps the old camera";
    EXPECT_EQ(bound->m_type, DDI_ID_FRUSTUM);
    // Binding the new snapshot drops the last reference to the old one. It goes to the spares and
    // is not freed, so its fields can still be read below.
    GrModelSetFrustum(model);
    EXPECT_EQ(IGrFrustumGetSpareCount(), spares + 1) << "recycled when the model let go";
    EXPECT_EQ(bound->m_id, DDI_INVALID_ID);
}

} // namespace

} // namespace grmodel_test
