/*
 * Runs particle clouds through small, hand-worked cases and checks both the particle state and the
 * vertices written for drawing. Two fixtures build the clouds: one for free-standing emitters, the
 * other for emitters placed on a model's vertices. A test creates a cloud, adds an emitter, sets
 * whatever ramps, obstacles or model it needs, then steps time and reads the cloud's public
 * members directly. Both fixtures reseed the random generator, so births repeat from run to run.
 * Emitter placement goes through the global world transform, which must be set before the call
 * that copies it into the emitter.
 */
#include "engine/gr/grcloud.h"

#include "base/rtl/rand.h"
#include "engine/gr/grmattest.h"
#include "engine/gr/grmodeltest.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grxform.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Overlaid on the raw buffer that Fill writes for GR_FX_VERTEX_FVF, so the order and size of the
// fields must match that format: position, packed colour, then one texture pair.
struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

const float ZERO[3] = {0, 0, 0};
const GrRange NONE = {0, 0};
// Serves as the particle mass in the emitters made here, because a mass range starting at 0 is
// refused and would leave the cloud without an emitter.
const GrRange ONE = {1, 1};

class GrCloudTest : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        RandomCrtSeed(5);
        IGrTransformReset();
    }
    void TearDown() override {
        // The fixture owns the handles, so a test must not close a cloud it got from Make. They
        // are closed before the base fixture shuts down.
        for (HGrCloud cloud : m_clouds)
            HandleClose(cloud);
        IGrTransformReset();
        GrRecorded::TearDown();
    }
    // Returns a borrowed pointer for looking inside the cloud while the handle stays in m_clouds.
    // The newest cloud becomes the one that Last, Emitter, Update and Place act on, so a second
    // Make in a test redirects them all.
    CIGrCloud* Make(GrRange lifetime, uint32_t flags = 0, float scale = 1) {
        m_clouds.push_back(GrCloudCreate(0, scale, ZERO, ZERO, 0, lifetime, 0, nullptr, flags));
        return IGrCloudFromHandle(m_clouds.back());
    }
    HGrCloud Last() { return m_clouds.back(); }
    uint32_t Emitter(float period, const float velocity[3] = ZERO, uint32_t shape = 4) {
        // With zero extent and zero inherited, radial and random speeds, a particle starts on the
        // emitter's path with exactly the given velocity, which keeps the expected numbers free of
        // chance.
        return GrCloudAddEmitter(Last(), shape, period, NONE, velocity, NONE, NONE, NONE, ONE);
    }
    uint32_t Update(float seconds) {
        // The enable list has one entry, so these tests drive a single emitter at index 0, the
        // same index Place assumes.
        const uint32_t enabled[1] = {1};
        return GrCloudUpdate(Last(), seconds, nullptr, 1, enabled);
    }
    // The emitter placed at p through the current world transform.
    void Place(const float p[3]) {
        // Starting from identity makes p an absolute position; without it, successive calls would
        // add up their translations.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, p);
        GrCloudSetEmitterTransform(Last(), 0);
    }

    std::vector<HGrCloud> m_clouds;
};

TEST_F(GrCloudTest, OneParticleFillsWorkedVertices) {
    CIGrCloud* cloud = Make({1, 1}, GR_CLOUD_QUAD_GEOMETRY, 2);
    const float velocity[3] = {1, 0, 0};
    Emitter(0.75f, velocity);
    const float times[1] = {0};
    const uint32_t colors[1] = {0xFF336699};
    GrCloudSetColorRamp(Last(), 1, times, colors);
    // Timer 0.75 + 0.5: one birth half a second before the end of the step.
    EXPECT_EQ(Update(0.5f), 1u);
    ASSERT_EQ(cloud->m_particleArray.Count(), 1u);
    // The particle has lived the 0.5 s left after its birth, at 1 unit a second from the origin,
    // so it sits at x = 0.5. The bound spans 0 to 0.5, hence the centre of 0.25.
    EXPECT_FLOAT_EQ(cloud->m_particleArray[0].position[0], 0.5f);
    EXPECT_FLOAT_EQ(cloud->m_particleArray[0].age, 0.5f);
    EXPECT_FLOAT_EQ(cloud->m_bound.center[0], 0.25f) << "the box holds its birth place";
    std::vector<Vertex> vertices(cloud->GetVertexCount());
    std::vector<uint16_t> indices(cloud->GetIndexCount());
    uint32_t transformed = 0;
    cloud->Fill(4, vertices.data(), GR_FX_VERTEX_FVF, 6, indices.data(), nullptr, nullptr,
                &transformed, GR_DRAW_HALF_BRIGHT);
    EXPECT_EQ(transformed, 1u) << "written in the draw's space";
    // Scale 2 reaches 1 unit to each side of the centre at x = 0.5, giving -0.5 to 1.5. Half
    // brightness halves each colour byte, alpha included, rounding down: FF to 7F, 33 to 19, 66 to
    // 33, 99 to 4C.
    const Vertex expected[4] = {{-0.5f, 1, 0, 0x7F19334C, 0, 0},
                                {1.5f, 1, 0, 0x7F19334C, 1, 0},
                                {1.5f, -1, 0, 0x7F19334C, 1, 1},
                                {-0.5f, -1, 0, 0x7F19334C, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(vertices[i].x, expected[i].x, 0.01f) << "vertex " << i;
        EXPECT_NEAR(vertices[i].y, expected[i].y, 0.01f) << "vertex " << i;
        EXPECT_EQ(vertices[i].z, expected[i].z) << "vertex " << i;
        EXPECT_EQ(vertices[i].color, expected[i].color) << "vertex " << i;
        EXPECT_EQ(vertices[i].u, expected[i].u) << "vertex " << i;
        EXPECT_EQ(vertices[i].v, expected[i].v) << "vertex " << i;
    }
    // Two triangles share the edge between corners 1 and 3, with corners numbered clockwise from
    // the top left.
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 3, 3, 1, 2}));
}

TEST_F(GrCloudTest, BirthsFollowTheEmitterTimer) {
    CIGrCloud* cloud = Make({100, 100});
    Emitter(1);
    const float moved[3] = {3, 0, 0};
    // The timer starts at the period; after a birth at 1.0 it starts again from 0.
    const uint32_t births[8] = {1, 1, 1, 2, 2, 2, 2, 3};
    // The first step brings the timer to 1.25, gives birth and leaves 0.25. Steps 1 and 2 reach
    // 0.5 and 0.75, step 3 reaches 1.0 for the second birth, and four more quarters give the third
    // at step 7. The move at step 1 therefore shows in previousPosition from step 3 on.
    for (int i = 0; i < 8; ++i) {
        if (i == 1)
            Place(moved);
        Update(0.25f);
        EXPECT_EQ(cloud->m_particleArray.Count(), births[i]) << "update " << i;
        EXPECT_EQ(cloud->m_emitters[0].previousPosition[0], i < 3 ? 0 : 3)
            << "refreshed only when it emits, update " << i;
    }
    EXPECT_EQ(cloud->GetVertexCount(), 9u) << "triangles without the quad flag";
    EXPECT_EQ(cloud->GetIndexCount(), 0u);

    CIGrCloud* skipping = Make({1, 1});
    Emitter(0.1f);
    // About 100 births fall due in this step, but with a lifetime of 1 s just those of the last
    // second, about ten, are still alive at its end. The bounds leave one birth either way for
    // rounding of 0.1.
    Update(10);
    EXPECT_GE(skipping->m_particleArray.Count(), 9u) << "births that would be dead are skipped";
    EXPECT_LE(skipping->m_particleArray.Count(), 11u);
    EXPECT_EQ(Update(0), 1u) << "a step of 0 changes nothing";
    EXPECT_GE(skipping->m_particleArray.Count(), 9u);
}

TEST_F(GrCloudTest, ParticlesLiveThroughTheirLastInstant) {
    CIGrCloud* cloud = Make({1, 1});
    Emitter(1);
    // The first particle is born with 0.25 s already lived and reaches exactly 1.0 after four
    // steps, while the second is born at that moment with age 0. Quarters are exact in binary, so
    // the age can be compared without a tolerance.
    for (int i = 0; i < 4; ++i)
        Update(0.25f);
    ASSERT_EQ(cloud->m_particleArray.Count(), 2u);
    float oldest = 0;
    for (const GrCloudParticle& p : cloud->m_particleArray)
        oldest = std::max(oldest, p.age);
    EXPECT_EQ(oldest, 1.0f) << "age equal to lifetime";
    Update(0.25f);
    EXPECT_EQ(cloud->m_particleArray.Count(), 1u);
    // The survivor is 0.25 s old out of 1 s, so 0.75 s remains. Removing the emitters reports that
    // time, which tells a caller how long the cloud must still be stepped.
    EXPECT_FLOAT_EQ(GrCloudRemoveEmitters(Last()), 0.75f);
    EXPECT_EQ(cloud->m_emitters.Count(), 0u);
}

TEST_F(GrCloudTest, ObstaclesStopKillAndReflect) {
    struct Case {
        uint32_t type;
        float startZ;
        uint32_t alive;
        float velocityZ;
    } cases[] = {
        {GR_CLOUD_OBSTACLE_KILL, 1, 0, 0},
        {GR_CLOUD_OBSTACLE_KILL, 0.25f, 1, -1}, // born behind the plane: never tested
        {GR_CLOUD_OBSTACLE_REFLECT, 1, 1, 1},
        {GR_CLOUD_OBSTACLE_STOP, 1, 1, 0},
    };
    const float down[3] = {0, 0, -1};
    const float planes[1][4] = {{0, 0, 1, -0.5f}}; // free above z = 0.5
    const float factors[1] = {0};
    for (const Case& c : cases) {
        // The 10 s lifetime outlasts the run of about 1 s, so a missing particle was killed by the
        // obstacle and not by age. The 5 s period keeps a second birth from happening.
        CIGrCloud* cloud = Make({10, 10});
        Emitter(5, down);
        const float at[3] = {0, 0, c.startZ};
        Place(at);
        GrCloudSetObstacles(Last(), 1, planes, &c.type, factors);
        const uint32_t enabled[1] = {1};
        // A tiny first step gives birth almost at the start point. The ten steps that follow carry
        // the particle down one unit, so from z = 1 it meets the plane at 0.5 about halfway
        // through.
        GrCloudUpdate(Last(), 0.001f, nullptr, 1, enabled);
        for (int i = 0; i < 10; ++i)
            GrCloudUpdate(Last(), 0.1f, nullptr, 1, enabled);
        ASSERT_EQ(cloud->m_particleArray.Count(), c.alive) << "type " << c.type;
        if (c.alive) {
            EXPECT_NEAR(cloud->m_particleArray[0].velocity[2], c.velocityZ, 1e-5f)
                << "type " << c.type;
        }
    }
}

TEST_F(GrCloudTest, RampsShareOneAgeIndex) {
    CIGrCloud* cloud = Make({0.5f, 1});
    const float times[3] = {0, 0.5f, 1};
    const uint32_t colors[1] = {0xFF00FF00};
    GrCloudSetColorRamp(Last(), 1, times, colors);
    EXPECT_EQ(cloud->m_colorTable.Count(), 1u);
    const float scales[3] = {1, 3, 2};
    // The longest lifetime, 1 s, sets the table length, not the shortest. Setting sizes also
    // resamples the one-entry colour table, since one age index reads both.
    GrCloudSetScaleRamp(Last(), 3, times, scales);
    ASSERT_EQ(cloud->m_scaleTable.Count(), 61u) << "60 samples a second over 1 s, and one";
    EXPECT_EQ(cloud->m_colorTable.Count(), 61u) << "the colour follows the sizes' length";
    EXPECT_EQ(cloud->m_colorTable[60], 0xFF00FF00u);
    EXPECT_EQ(cloud->m_scale, 3.0f) << "the largest key";
    // Entry 15 is age 15/60 = 0.25, halfway between the keys at 0 and 0.5, so the size is (1 + 3)
    // / 2 = 2. The table holds sizes as given, not divided by the largest.
    EXPECT_FLOAT_EQ(cloud->m_scaleTable[15], 2.0f);
    EXPECT_FLOAT_EQ(cloud->m_scaleTable[60], 2.0f);
    EXPECT_FLOAT_EQ(cloud->m_samplesPerSecond, 60.0f);

    // A 4 by 2 sheet starting at cell 1 with three cells plays cells 1, 2 and 3. The third begins
    // at coords[16] and is column 3 of the top row: u from 0.75 to 1, v from 0 to 0.5. The cloud
    // was made without the quad flag, so the flipbook turned it on.
    GrCloudSetFlipbook(Last(), 4, 2, 1, 3, 10);
    ASSERT_TRUE(cloud->m_flipbook);
    EXPECT_TRUE(cloud->m_flags & GR_CLOUD_QUAD_GEOMETRY);
    const float cell3[8] = {0.75f, 0, 1, 0, 1, 0.5f, 0.75f, 0.5f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(cloud->m_flipbook->coords[16 + i], cell3[i]) << "corner value " << i;
}

TEST_F(GrCloudTest, QuadCloudsStopAt16384Particles) {
    CIGrCloud* cloud = Make({100, 100}, GR_CLOUD_QUAD_GEOMETRY);
    Emitter(1.0f / 8192);
    // Three seconds at 8192 births a second would give over 24,000 particles, and none die within
    // 100 s. The cap holds them at 16,384, whose four corners each use indices up to 65,535.
    for (int i = 0; i < 3; ++i)
        Update(1);
    EXPECT_EQ(cloud->m_particleArray.Count(), GR_CLOUD_MAX_QUADS);
    EXPECT_EQ(cloud->GetVertexCount(), 65536u);
}

TEST_F(GrCloudTest, ContentDataIsRefused) {
    EXPECT_FALSE(GrCloudCreate(0, 1, ZERO, ZERO, 0, {0, 1}, 0, nullptr, 0)) << "lifetime 0";
    EXPECT_FALSE(GrCloudCreate(0, 1, ZERO, ZERO, 0, {2, 1}, 0, nullptr, 0)) << "reversed";
    EXPECT_FALSE(GrCloudCreate(0, 1, ZERO, ZERO, 0, {1, 2}, 0.5f, nullptr, 0)) << "no rebirth";
    CIGrCloud* cloud = Make({1, 2});
    struct Case {
        const char* what;
        uint32_t shape;
        float period;
        GrRange extent, mass;
    } cases[] = {
        {"period 0", 0, 0, NONE, ONE},         {"negative period", 0, -1, NONE, ONE},
        {"mass 0", 0, 1, NONE, {0, 1}},        {"reversed extent", 0, 1, {2, 1}, ONE},
        {"reversed mass", 0, 1, NONE, {2, 1}}, {"shape 5", 5, 1, NONE, ONE},
    };
    // Each case spoils one value of an otherwise acceptable emitter, so a failure points to the
    // check concerned. A refusal must also leave the emitter list empty.
    for (const Case& c : cases)
        EXPECT_EQ(
            GrCloudAddEmitter(Last(), c.shape, c.period, c.extent, ZERO, NONE, NONE, NONE, c.mass),
            GR_CLOUD_NO_EMITTER)
            << c.what;
    EXPECT_EQ(cloud->m_emitters.Count(), 0u);
    GrCloudSetFlipbook(Last(), 0, 2, 0, 1, 10);
    GrCloudSetFlipbook(Last(), 2, 2, 0, 0, 10);
    EXPECT_FALSE(cloud->m_flipbook) << "cells and counts that divide are refused";
    // A ramp without keys still leaves one colour entry, so the table is never empty here.
    GrCloudSetColorRamp(Last(), 0, nullptr, nullptr);
    EXPECT_EQ(cloud->m_colorTable.Count(), 1u);
    const float planes[1][4] = {{0, 0, 1, 0}};
    const uint32_t types[1] = {4};
    const float factors[1] = {0};
    GrCloudSetObstacles(Last(), 1, planes, types, factors);
    EXPECT_EQ(cloud->m_obstacles.Count(), 0u);
}

// Model-shape emitters on a model of one grouped triangle whose groups world transforms 0
// and 1 move by (10, 0, 0) and (0, 10, 0), and a dynamic set as its second submodel.
class GrCloudModel : public GrModelTest {
protected:
    struct GroupedVertex {
        float position[3];
        uint32_t group;
        float normal[3];
    };
    void SetUp() override {
        GrModelTest::SetUp();
        RandomCrtSeed(5);
        const GroupedVertex vertices[3] = {
            {{1, 0, 0}, 0, {1, 0, 0}}, {{0, 1, 0}, 1, {0, 1, 0}}, {{0, 0, 1}, 0, {0, 0, 1}}};
        const uint16_t indices[3] = {0, 1, 2};
        // Each group has one matrix: group 0 uses world transform 0 and group 1 uses transform 1.
        // The corner (1, 0, 0) of group 0 thus lands at (11, 0, 0), and (0, 1, 0) of group 1 at
        // (0, 11, 0).
        const uint32_t counts[2] = {1, 1}, table[2] = {0, 1};
        HGrGeoset triangle =
            Keep(GrGeosetCreateGrouped(3, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL, vertices,
                                       3, indices, 2, counts, 2, table, 0));
        HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
        // The temporary vectors live until the end of this statement, so their pointers are good
        // for the duration of the call.
        m_model = GrModelCreate(2, std::vector<HGrGeometry>{triangle, dynaset}.data(),
                                std::vector<HGrMaterial>{Material(2), Material(2)}.data(), nullptr,
                                nullptr);
        Place(m_model, 0, 10, 0, 0);
        Place(m_model, 1, 0, 10, 0);
        m_cloud = Keep(GrCloudCreate(0, 1, ZERO, ZERO, 0, {1, 1}, 0, nullptr, 0));
    }
    void TearDown() override {
        if (m_model)
            HandleClose(m_model);
        GrModelTest::TearDown();
    }
    CIGrCloud* Cloud() { return IGrCloudFromHandle(m_cloud); }
    void Update(float seconds) {
        const uint32_t enabled[1] = {1};
        GrCloudUpdate(m_cloud, seconds, nullptr, 1, enabled);
    }

    HGrModel m_model = nullptr;
    HGrCloud m_cloud = nullptr;
};

// The triangle's corners placed by their groups, with their normals.
const float PLACED[3][6] = {{11, 0, 0, 1, 0, 0}, {0, 11, 0, 0, 1, 0}, {10, 0, 1, 0, 0, 1}};

TEST_F(GrCloudModel, ModelShapeIsBornOnThePlacedVertices) {
    const GrRange half = {0.5f, 0.5f};
    for (GrRange extent : {NONE, half}) {
        // Removing emitters leaves living particles in place, so the second pass must also empty
        // the array or it would measure births made with the first extent. The next emitter is
        // index 0 again.
        GrCloudRemoveEmitters(m_cloud);
        Cloud()->m_particleArray.SetCount(0);
        GrCloudAddEmitter(m_cloud, GR_CLOUD_SHAPE_MODEL, 0.05f, extent, ZERO, NONE, NONE, NONE,
                          ONE);
        const uint32_t submodel = 0;
        GrCloudSetEmitterModel(m_cloud, 0, m_model, 1, &submodel);
        Update(0.5f);
        ASSERT_GE(Cloud()->m_particleArray.Count(), 8u);
        for (const GrCloudParticle& p : Cloud()->m_particleArray) {
            // The nearest placed corner, the particle's offset from it along its normal.
            const float* corner = PLACED[0];
            // The closest two placed corners are about 1.41 apart, so a particle 0.5 from its own
            // corner is always nearer to it than to another.
            float best = 1e9f;
            for (const float* c : {PLACED[0], PLACED[1], PLACED[2]}) {
                const float d =
                    std::hypot(p.position[0] - c[0], p.position[1] - c[1], p.position[2] - c[2]);
                if (d < best) {
                    best = d;
                    corner = c;
                }
            }
            // The direction is normalised by the fast square root.
            EXPECT_NEAR(best, extent.min, 5e-3f) << "born on a placed corner, at the extent";
            const float along = (p.position[0] - corner[0]) * corner[3] +
                                (p.position[1] - corner[1]) * corner[4] +
                                (p.position[2] - corner[2]) * corner[5];
            EXPECT_GE(along, 0) << "the offset turned to the corner's side";
        }
    }
}

TEST_F(GrCloudModel, EmitterModelsAreHeldRefusedAndDropped) {
    GrCloudAddEmitter(m_cloud, GR_CLOUD_SHAPE_MODEL, 0.05f, NONE, ZERO, NONE, NONE, NONE, ONE);
    const uint32_t dynaset = 1;
    GrCloudSetEmitterModel(m_cloud, 0, m_model, 1, &dynaset);
    Update(0.2f);
    ASSERT_GT(Cloud()->m_particleArray.Count(), 0u);
    for (const GrCloudParticle& p : Cloud()->m_particleArray)
        EXPECT_EQ(std::vector<float>(p.position, p.position + 3), std::vector<float>(3, 0))
            << "a dynamic set has no vertices: the path point";

    const uint32_t beyond = 2;
    struct Case {
        const char* what;
        uint32_t emitter, count;
        const uint32_t* submodels;
        bool logged;
    } cases[] = {
        {"no submodels", 0, 0, &dynaset, true},
        {"a submodel the model lacks", 0, 1, &beyond, true},
        {"a refused emitter's index", GR_CLOUD_NO_EMITTER, 1, &dynaset, false},
    };
    for (const Case& c : cases) {
        // A fresh log for each case keeps an earlier refusal from satisfying the search. An index
        // from a refused emitter is ignored without a log line.
        LogLines log;
        GrCloudSetEmitterModel(m_cloud, c.emitter, m_model, c.count, c.submodels);
        EXPECT_EQ(log.Text().find("Cloud emitter model refused") != std::string::npos, c.logged)
            << c.what;
        EXPECT_EQ(Cloud()->m_emitters[0].model, Ptr(m_model)) << c.what << ": the model stays";
    }

    // The id is read while the model is surely alive, since after the handle closes it can be
    // checked only through the id manager. Clearing m_model then stops TearDown from closing the
    // handle twice.
    const uint32_t id = Ptr(m_model)->m_id;
    HandleClose(m_model);
    m_model = nullptr;
    EXPECT_TRUE(IGrIdMgr(DDI_ID_MODEL)->Contains(id)) << "the emitter holds the model";
    GrCloudRemoveEmitters(m_cloud);
    EXPECT_FALSE(IGrIdMgr(DDI_ID_MODEL)->Contains(id)) << "removing the emitters drops it";
}

} // namespace

TEST_F(GrCloudTest, ProgramsAreKeptWholeAndBadKindsRefused) {
    CIGrCloud* cloud = Make({0.5f, 1});
    uint8_t records[32];
    // Each byte holds its own offset, so the first byte of a record shows where it was copied
    // from: 16 for the second.
    for (int i = 0; i < 32; ++i)
        records[i] = uint8_t(i);
    const uint32_t kinds[2] = {3, 1}, words[2] = {7, 9};
    GrCloudSetPrograms(Last(), 2, records, kinds, words);
    ASSERT_EQ(cloud->m_programs.Count(), 2u);
    EXPECT_EQ(cloud->m_programs[1].record[0], 16u) << "the second record starts 16 bytes in";
    EXPECT_EQ(cloud->m_programs[1].kind, 1u);
    EXPECT_EQ(cloud->m_programs[0].word, 7u);
    const uint32_t badKinds[1] = {4};
    GrCloudSetPrograms(Last(), 1, records, badKinds, words);
    EXPECT_EQ(cloud->m_programs.Count(), 2u) << "a kind past 3 leaves the old programs";
}
