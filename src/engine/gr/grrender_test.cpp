#include "engine/gr/grrender.h"

#include "engine/gr/grfrustum.h"
#include "engine/gr/grmodeltest.h"
#include "engine/gr/grperf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>

namespace {

class GrRender : public GrModelTest {
protected:
    // A model of one box at depth z, known by a name in the frame's records.
    HGrModel At(const char* name, HGrMaterial material, float z, float x = 0) {
        HGrModel model = Model({Box()}, {material});
        Place(model, 0, x, 0, z);
        GrModelSetFrustum(model);
        m_names[Ptr(model)->m_id] = name;
        return model;
    }
    // The drawing records of one render call as short words: B<bytes> batch, G group,
    // M material, L<slot> light load, and each item as its model's name with ":<sequence>".
    std::string Render(std::vector<HGrModel> models, uint8_t flags = 0) {
        GrDeviceClear(m_device, 0, nullptr);
        RecClear();
        GrDeviceRenderModels(m_device, uint32_t(models.size()), models.data(), flags);
        GrDeviceFlush(m_device);
        std::string out;
        for (const RecRecord& r : RecRecords()) {
            switch (r.type) {
            case DDI_CMD_DRAW_BATCH:
                out += "B" + std::to_string(r.words[1]) + " ";
                break;
            case DDI_CMD_DRAW_GROUP:
                out += "G ";
                break;
            case DDI_CMD_DRAW_MATERIAL:
                out += "M ";
                break;
            case DDI_CMD_LIGHT:
                out += "L" + std::to_string(r.words[0]) + " ";
                break;
            case DDI_CMD_DRAW_GEOSET:
                out += m_names[r.words[0]] + ":" + std::to_string(r.words[6]) + " ";
                break;
            default:
                break;
            }
        }
        return out;
    }

    std::map<uint32_t, std::string> m_names;
};

constexpr uint32_t ITEM = DDI_DRAW_ITEM_BYTES;
constexpr uint32_t HEAD = DDI_DRAW_BATCH_BYTES;

TEST_F(GrRender, NothingVisibleWritesNothing) {
    HGrModel behind = At("behind", Material(2), -10);
    HGrModel hidden = At("hidden", Material(2), 10);
    GrModelShow(hidden, 0);
    EXPECT_EQ(Render({}), "");
    EXPECT_EQ(Render({behind, hidden}), "") << "not even a batch header";
    EXPECT_EQ(IGrModelGetRenderListCount(DeviceId()), 0u) << "the flush ended the holds";
}

TEST_F(GrRender, OverlayGroupOnlyWithItsFlag) {
    HGrModel scene = At("scene", Material(2), 10);
    HGrModel overlay = At("overlay", Material(16, 0, TEST_BLEND_OP), 20);
    EXPECT_EQ(Render({scene, overlay}, 0),
              "B" + std::to_string(HEAD + 32 + ITEM) + " G M scene:1 ");
    EXPECT_EQ(Render({scene, overlay}, 2),
              "B" + std::to_string(HEAD + 32 + ITEM) + " G M overlay:1 ");
}

TEST_F(GrRender, GroupsFollowTheirSortRules) {
    // Group 2 (nearest first by shader, then material): shader A's nearest is 10, B's 30, so
    // both of A's materials come first, the nearer one first.
    HGrMaterial shaderA = Material(2), alsoA = Material(2), shaderB = Material(2, 0, 1);
    ASSERT_EQ(IGrMaterialFromHandle(shaderA)->m_shader, IGrMaterialFromHandle(alsoA)->m_shader);
    HGrModel a10 = At("a10", shaderA, 10), a60 = At("a60", alsoA, 60);
    HGrModel b30 = At("b30", shaderB, 30);
    EXPECT_EQ(Render({a60, b30, a10}),
              "B" + std::to_string(HEAD + 80 + 3 * ITEM) + " G M a10:1 M a60:1 G M b30:1 ");

    // Group 7 (back to front): the farther first, and every item a new sequence number.
    HGrMaterial glass = Material(7, 0, TEST_BLEND_OP);
    HGrModel near = At("near", glass, 5), far = At("far", glass, 9);
    EXPECT_EQ(Render({near, far}),
              "B" + std::to_string(HEAD + 32 + 2 * ITEM) + " G M far:1 near:2 ");

    // Group 13 (render state): by shader id whatever the depths.
    HGrMaterial low = Material(13), high = Material(13, 0, 1);
    if (IGrMaterialFromHandle(low)->m_shader->m_id > IGrMaterialFromHandle(high)->m_shader->m_id)
        std::swap(low, high);
    HGrModel s1 = At("s1", low, 50), s2 = At("s2", high, 5);
    EXPECT_EQ(Render({s2, s1}), "B" + std::to_string(HEAD + 64 + 2 * ITEM) + " G M s1:1 G M s2:1 ");

    // Groups are drawn in ascending order; the sequence grows at each group change.
    EXPECT_EQ(Render({far, s1, a10}),
              "B" + std::to_string(HEAD + 96 + 3 * ITEM) + " G M a10:1 G M far:2 G M s1:3 ");
}

TEST_F(GrRender, BatchesAreCutWhereTheLightSlotsRunOut) {
    HGrMaterial lit = Material(2, TEST_LIT);
    std::vector<HGrModel> models;
    const uint8_t white[3] = {255, 255, 255};
    for (int i = 0; i < 40; ++i) {
        HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
        Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, white, 1));
        HGrModel model = At("m", lit, 50, float(i) - 20);
        GrModelsSetLightZone(1, &model, zone);
        models.push_back(model);
    }
    std::string expected;
    for (int slot = 0; slot < 32; ++slot)
        expected += "L" + std::to_string(slot) + " ";
    expected += "B" + std::to_string(HEAD + 32 + 32 * ITEM) + " G M ";
    for (int i = 0; i < 32; ++i)
        expected += "m:1 ";
    for (int slot = 0; slot < 8; ++slot)
        expected += "L" + std::to_string(slot) + " ";
    expected += "B" + std::to_string(HEAD + 32 + 8 * ITEM) + " G M ";
    for (int i = 0; i < 8; ++i)
        expected += "m:1 ";
    EXPECT_EQ(Render(models), expected);
}

TEST_F(GrRender, ItemRecordsCarryTheSubmodelFields) {
    HGrMaterial material = Material(2);
    HGrModel model = At("box", material, 10);
    GrModelSetColor(model, 0xFF806040);
    const uint32_t value[4] = {1, 2, 3, 4};
    GrModelSetSubmodelParam(model, 0, 9, value);
    Render({model});
    const RecRecord* item = nullptr;
    const RecRecord* group = nullptr;
    for (const RecRecord& r : RecRecords()) {
        if (r.type == DDI_CMD_DRAW_GEOSET)
            item = &r;
        if (r.type == DDI_CMD_DRAW_GROUP)
            group = &r;
    }
    ASSERT_TRUE(item && group);
    const CIGrSubmodel& sub = Ptr(model)->m_submodel[0];
    EXPECT_EQ(item->bytes, ITEM);
    const std::vector<uint32_t> fields(item->words.begin(), item->words.begin() + 8);
    EXPECT_EQ(fields, (std::vector<uint32_t>{Ptr(model)->m_id, 0, uint32_t(sub.m_geosetId),
                                             Ptr(model)->m_frustum->m_id, sub.m_materialFlags,
                                             0xFF806040, 1, 0}));
    EXPECT_EQ(item->words.back(), 1u) << "one parameter record";
    const std::vector<uint32_t> params(item->copied.begin(), item->copied.begin() + 5);
    EXPECT_EQ(params, (std::vector<uint32_t>{9, 1, 2, 3, 4})) << "the record behind the pointer";
    EXPECT_EQ(group->words[0], sub.m_shaderId);
    EXPECT_EQ(group->words[1], sub.m_shaderFlags);
}

TEST_F(GrRender, EachCallCountsEveryModelItWasGiven) {
    // Submodels count whether drawn or not; triangles and vertices only for the drawn ones.
    HGrMaterial material = Material(2);
    HGrModel pair = Model({Box(), Box()}, {material, material});
    Place(pair, 0, 0, 0, 20);
    GrModelSetFrustum(pair);
    HGrModel behind = At("behind", material, -10);
    HGrModel overlay = At("overlay", Material(16, 0, TEST_BLEND_OP), 20);
    HGrModel single = At("single", Material(7, 0, TEST_BLEND_OP), 30);
    auto transforms = [](std::vector<HGrModel> models) {
        uint32_t sum = 0;
        for (HGrModel model : models)
            sum += Ptr(model)->m_worldToCombined.Count() + Ptr(model)->m_texTransform.Count();
        return sum;
    };
    struct Case {
        std::vector<std::vector<HGrModel>> calls;
        uint32_t submodels, drawn, triangles;
    } cases[] = {
        {{{pair, behind}}, 3, 2, 24},
        {{{overlay}}, 1, 0, 0},
        // Two calls: the second starts from nothing of the first, and both add up.
        {{{pair, behind}, {overlay, single}}, 5, 3, 36},
        {{{single}, {single}, {}}, 2, 2, 24},
    };
    for (const Case& c : cases) {
        IGrPerfReset(0);
        uint32_t models = 0, expectTransforms = 0;
        for (const std::vector<HGrModel>& call : c.calls) {
            Render(call);
            models += uint32_t(call.size());
            expectTransforms += transforms(call);
        }
        const std::string name =
            std::to_string(c.calls.size()) + " calls, " + std::to_string(models) + " models";
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_RENDER_CALLS, GR_PERIOD_CURRENT), c.calls.size())
            << name;
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MODELS, GR_PERIOD_CURRENT), models) << name;
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_SUBMODELS, GR_PERIOD_CURRENT), c.submodels) << name;
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_SUBMODELS_DRAWN, GR_PERIOD_CURRENT), c.drawn) << name;
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_CURRENT), c.triangles) << name;
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_VERTICES, GR_PERIOD_CURRENT), c.triangles * 8 / 12)
            << name << ": eight corners a box";
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRANSFORMS, GR_PERIOD_CURRENT), expectTransforms)
            << name;
    }
}

TEST_F(GrRender, QuicksortMatchesTheRuleOnEveryInput) {
    std::vector<CIGrSubmodel> subs(300);
    for (size_t i = 0; i < subs.size(); ++i) {
        subs[i].m_depth = float((i * 7919) % 37);
        subs[i].m_shaderId = uint32_t((i * 31) % 5);
        subs[i].m_textureSetId = uint32_t((i * 17) % 3);
        subs[i].m_frustumId = uint32_t(i % 2);
    }
    for (uint32_t rule : {2u, 3u}) {
        std::vector<CIGrSubmodel*> order;
        for (CIGrSubmodel& sub : subs)
            order.push_back(&sub);
        IGrRenderSort(order.data(), uint32_t(order.size()), rule);
        for (size_t i = 1; i < order.size(); ++i)
            ASSERT_FALSE(IGrRenderOrdersAfter(rule, order[i - 1], order[i]))
                << "rule " << rule << " at " << i;
    }
}

// Large groups sort copies of their keys; the order, ties included, must be the one the
// steps give on the submodels themselves. Few distinct keys make many ties.
TEST_F(GrRender, KeyedSortKeepsThePlainOrder) {
    std::mt19937 random(5);
    const float depths[] = {0, 1.5f, 1.5f, 7, 7, 30, std::nanf("")};
    for (uint32_t id = 0; id < 8; ++id)
        IGrRenderSetNearestDepth(id % 4, id, depths[random() % 6]);
    for (uint32_t count : {RENDER_KEYED_SORT_MIN - 1, RENDER_KEYED_SORT_MIN, 200u, 5000u}) {
        std::vector<CIGrSubmodel> subs(count);
        for (CIGrSubmodel& sub : subs) {
            sub.m_depth = depths[random() % 7];
            sub.m_shaderId = uint32_t(random() % 4);
            sub.m_textureSetId = uint32_t(random() % 8);
            sub.m_frustumId = uint32_t(random() % 2);
        }
        for (uint32_t rule : {1u, 2u, 3u}) {
            std::vector<CIGrSubmodel*> plain;
            for (CIGrSubmodel& sub : subs)
                plain.push_back(&sub);
            std::shuffle(plain.begin(), plain.end(), random);
            std::vector<CIGrSubmodel*> keyed = plain;
            IGrRenderSortPlain(plain.data(), count, rule);
            IGrRenderSort(keyed.data(), count, rule);
            EXPECT_EQ(keyed, plain) << "rule " << rule << ", " << count << " entries";
        }
    }
}

TEST_F(GrRender, KeptDepthTablesOnlyGrow) {
    HGrMaterial first = Material(2), second = Material(2);
    HGrModel nearModel = At("near", first, 10), farModel = At("far", second, 60);
    Render({nearModel});
    auto materialDepths = [] {
        std::vector<float> depths;
        for (const RecRecord& r : RecRecords())
            if (r.type == DDI_CMD_DRAW_MATERIAL) {
                float depth;
                std::memcpy(&depth, &r.words[1], 4);
                depths.push_back(depth);
            }
        return depths;
    };
    const std::vector<float> fresh = materialDepths();
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_GT(fresh[0], 0);
    Render({farModel}, 1);
    const std::vector<float> kept = materialDepths();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0] == 0 || std::isinf(kept[0]))
        << "not recomputed under flag 1: 0 for an id first met, else what the last call left";
    Render({farModel}, 0);
    EXPECT_GT(materialDepths()[0], fresh[0]) << "recomputed without the flag";
}

// Kept calls: a steady call copies what it wrote last time. Every record of one frame, as
// the recording back end prints them.
class GrRenderKept : public GrRender {
public:
    // For the change table's steps.
    HGrMaterial Glass() { return Material(7, 0, TEST_BLEND_OP); }
    HGrGeoset BigBox() { return Box(2); }

protected:
    std::string Frame(std::vector<HGrModel> models, uint8_t flags = 0) {
        GrDeviceClear(m_device, 0, nullptr);
        RecClear();
        GrDeviceRenderModels(m_device, uint32_t(models.size()), models.data(), flags);
        GrDeviceFlush(m_device);
        std::string out;
        for (const RecRecord& r : RecRecords())
            if (r.type != DDI_CMD_RELEASE) // a change's own notice, not the drawing
                out += r.text + "\n";
        return out;
    }
    // The same frame written anew.
    std::string Fresh(std::vector<HGrModel> models, uint8_t flags = 0) {
        IGrRenderKeepBatches(false);
        std::string out = Frame(models, flags);
        IGrRenderKeepBatches(true);
        return out;
    }
    HGrDynaset BoxDynaset(float z) {
        HGrDynaset set = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
        FillDynaset(set, 8, z);
        static const uint16_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        GrDynasetSetIndices(set, 36, faces);
        return set;
    }
    static void FillDynaset(HGrDynaset set, uint32_t corners, float z) {
        float* p = static_cast<float*>(GrDynasetLockVertices(set, corners));
        for (uint32_t i = 0; i < corners; ++i) {
            p[3 * i] = i & 1 ? 1.0f : -1.0f;
            p[3 * i + 1] = i & 2 ? 1.0f : -1.0f;
            p[3 * i + 2] = z + (i & 4 ? 1.0f : -1.0f);
        }
        const float lo[3] = {-1, -1, z - 1}, hi[3] = {1, 1, z + 1};
        GrDynasetUnlockVertices(set, lo, hi);
    }
};

// Each kind of input changed between two frames: the frame after the change must be what
// writing it anew gives, and the change must show, so a change whose stamp is missed fails.
TEST_F(GrRenderKept, EveryKindOfChangeIsDrawn) {
    struct Scene {
        HGrModel subject = nullptr;
        HGrGeometry geometry = nullptr;
        HGrLight light = nullptr;
    };
    struct Case {
        const char* what;
        bool dynaset;
        bool lit;
        std::function<void(GrRenderKept*, Scene&)> change;
    };
    const uint32_t param[4] = {7, 8, 9, 10};
    const Case cases[] = {
        {"colour", false, false, [](auto*, Scene& s) { GrModelSetColor(s.subject, 0xFF102030); }},
        {"opacity", false, false, [](auto*, Scene& s) { GrModelSetOpacity(s.subject, 0x40); }},
        {"submodel colour", false, false,
         [](auto*, Scene& s) { GrModelSetSubmodelColor(s.subject, 0, 0xFF0000FF); }},
        {"shown", false, false, [](auto*, Scene& s) { GrModelShow(s.subject, 0); }},
        {"submodel shown", false, false,
         [](auto*, Scene& s) { GrModelShowSubmodel(s.subject, 0, 0); }},
        {"parameter", false, false,
         [&](auto*, Scene& s) { GrModelSetSubmodelParam(s.subject, 0, 3, param); }},
        {"transform", false, false, [](auto*, Scene& s) { Place(s.subject, 0, 0, 0, -20); }},
        {"transforms", false, false,
         [](auto*, Scene& s) {
             // Behind the neighbour: the back-to-front order turns.
             const float p[3] = {0, 0, 70};
             GrTransformIdentity(GR_TRANSFORM_WORLD);
             GrTransformTranslate(GR_TRANSFORM_WORLD, p);
             GrModelSetTransforms(s.subject, 0, 1, GrTransformGetCurrent(GR_TRANSFORM_WORLD));
         }},
        {"material", false, false,
         [](auto* t, Scene& s) { GrModelSetMaterial(s.subject, 0, t->Glass()); }},
        {"all materials", false, false,
         [](auto* t, Scene& s) { GrModelSetMaterialAll(s.subject, t->Glass()); }},
        {"geometry", false, false,
         [](auto* t, Scene& s) { GrModelSetGeometry(s.subject, 0, t->BigBox()); }},
        {"model frustum", false, false,
         [](auto*, Scene& s) {
             const float step[3] = {0, 0, 5};
             GrTransformTranslate(GR_TRANSFORM_VIEW, step);
             GrModelSetFrustum(s.subject);
         }},
        {"frustum occluders", false, false,
         [](auto*, Scene&) {
             const float quad[1][4][3] = {{{-3, -3, 5}, {3, -3, 5}, {3, 3, 5}, {-3, 3, 5}}};
             GrFrustumSetOccluders(1, quad);
         }},
        {"geoset indices", false, false,
         [](auto*, Scene& s) { ASSERT_TRUE(GrGeosetSetIndices(s.geometry, 0, nullptr, 8, 0)); }},
        {"dynaset bound", true, false, [](auto*, Scene& s) { FillDynaset(s.geometry, 8, -20); }},
        {"light", false, true, [](auto*, Scene& s) { GrLightDisable(s.light); }},
    };
    for (const Case& c : cases) {
        Camera();
        GrFrustumSetOccluders(0, nullptr);
        Scene scene;
        HGrMaterial material = c.lit ? Material(2, TEST_LIT) : Material(7, 0, TEST_BLEND_OP);
        if (c.dynaset) {
            scene.geometry = BoxDynaset(10);
            scene.subject = Model({scene.geometry}, {material});
            GrModelSetFrustum(scene.subject);
        } else {
            scene.geometry = Box();
            scene.subject = Model({scene.geometry}, {material});
            Place(scene.subject, 0, 0, 0, 10);
            GrModelSetFrustum(scene.subject);
        }
        if (c.lit) {
            const uint8_t white[3] = {255, 255, 255};
            HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
            scene.light = Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, white, 1));
            GrModelsSetLightZone(1, &scene.subject, zone);
        }
        HGrModel neighbour = At("neighbour", Material(7, 0, TEST_BLEND_OP), 40);
        const std::vector<HGrModel> models = {scene.subject, neighbour};
        const std::string before = Frame(models);
        ASSERT_EQ(Frame(models), before) << c.what << ": a steady frame";
        ASSERT_EQ(Frame(models), before) << c.what << ": copied";
        c.change(this, scene);
        const std::string after = Frame(models);
        const std::string fresh = Fresh(models);
        EXPECT_NE(fresh, before) << c.what << ": the change shows";
        EXPECT_EQ(after, fresh) << c.what;
        EXPECT_EQ(Frame(models), fresh) << c.what << ": and is kept";
    }
    GrFrustumSetOccluders(0, nullptr);
}

// A write that goes around the mutators takes no stamp: a kept call still shows the old
// colour, so the frames after the first are copies.
TEST_F(GrRenderKept, ASteadyCallIsCopiedNotWrittenAgain) {
    HGrModel box = At("box", Material(2), 10);
    GrModelSetColor(box, 0xFF111111);
    const std::string first = Frame({box});
    EXPECT_EQ(Frame({box}), first);
    Ptr(box)->m_submodel[0].m_color = 0xFF222222;
    EXPECT_EQ(Frame({box}), first) << "copied";
    EXPECT_NE(Fresh({box}), first) << "written anew";
    // Another list of the same model is another call; the kept one is still there.
    HGrModel other = At("other", Material(2), 20);
    Frame({box, other});
    GrModelSetColor(box, 0xFF111111);
    EXPECT_EQ(Frame({box}), first) << "the setter's stamp";
}

TEST_F(GrRenderKept, ACopiedCallHoldsItsModelsAsAWrittenOneDoes) {
    HGrModel a = At("a", Material(2), 10), b = At("b", Material(2), 20);
    HGrModel both[2] = {a, b};
    for (const char* frame : {"written", "written and kept", "copied"}) {
        SCOPED_TRACE(frame);
        GrDeviceRenderModels(m_device, 2, both, 0);
        GrDeviceRenderModels(m_device, 1, &b, 0);
        EXPECT_EQ(Ptr(a)->m_renderRefCount, 1u);
        EXPECT_EQ(Ptr(b)->m_renderRefCount, 2u);
        EXPECT_EQ(IGrModelGetRenderListCount(DeviceId()), 3u);
        GrDeviceFlush(m_device);
        EXPECT_EQ(Ptr(b)->m_renderRefCount, 0u) << "the flush ends every hold";
    }
}

// The depth tables a kept call leaves are the ones writing it leaves: a later call under
// flag 1 reads them.
TEST_F(GrRenderKept, DepthTablesFollowAKeptCall) {
    HGrMaterial first = Material(2), second = Material(2);
    HGrModel nearModel = At("near", first, 10), farModel = At("far", second, 60);
    HGrModel both = At("both", second, 30);
    auto sequence = [&] {
        std::string out = Frame({nearModel});
        out += Frame({farModel, both});
        out += Frame({nearModel});
        out += Frame({both}, 1);
        return out;
    };
    sequence();
    const std::string kept = sequence();
    IGrRenderKeepBatches(false);
    const std::string fresh = sequence();
    IGrRenderKeepBatches(true);
    EXPECT_EQ(kept, fresh);
}

// A kept call whose model's handle was closed is checked again, so the closed handle is
// reported as a written call reports it, not copied as it drew before.
TEST_F(GrRenderKept, AModelGoneIsReportedNotCopied) {
    HGrModel kept = At("kept", Material(2), 10);
    HGrModel gone = GrModelCreateInstance(kept);
    const std::vector<HGrModel> models = {kept, gone};
    const std::string drawn = Frame(models);
    ASSERT_EQ(Frame(models), drawn);
    ASSERT_EQ(Frame(models), drawn) << "copied";
    HandleClose(gone);
    EXPECT_DEATH(Frame(models), "rec->object");
}

// A kept call marks the texture ids its materials take: a material that has yet to take the
// id of a texture cloned since takes it when a back end reads it, and the frames after
// preload the clone's id as frames written anew do.
TEST_F(GrRenderKept, APreloadFollowsTheIdsAMaterialTakesLater) {
    const HGrTexture shared = Texture(GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture mine = Keep(GrTextureCreateHandle(shared));
    const uint32_t op = GR_TEXOP_LOAD;
    const HGrMaterial material =
        Keep(GrMaterialCreate(1, &mine, &op, nullptr, nullptr, nullptr, 0, 2));
    const HGrModel box = At("box", material, 10);
    IGrTextureMakeUnique(IGrTextureFromHandle(mine));
    RecSetCountOnly(true); // a back end that reads no texture ids: the set keeps the old one
    for (int frame = 0; frame < 3; ++frame)
        Frame({box});
    RecSetCountOnly(false);
    const std::string taking = Frame({box}); // this back end reads the set: it takes the clone's
    const std::string kept = Frame({box});
    EXPECT_NE(kept, taking) << "the preload moves to the clone's id";
    EXPECT_EQ(kept, Fresh({box}));
}

// New calls come and go (floaters born and ended): the records of those gone idle serve later
// calls. A long run of them draws what writing every call anew draws, and a call whose record
// was given away is written anew when it comes back.
TEST_F(GrRenderKept, RecordsOfCallsGoneServeNewCallsAndDrawTheSame) {
    std::vector<HGrModel> boxes;
    for (int i = 0; i < 6; ++i)
        boxes.push_back(At(("box" + std::to_string(i)).c_str(), Material(2 + i % 2), 10.0f * i));
    HGrModel filler = At("filler", Material(2), 5);
    const auto run = [&](bool keep) {
        IGrRenderKeepBatches(keep);
        std::string out;
        for (int round = 0; round < 24; ++round) {
            // Sets of one to three boxes, each again only after others have come and gone.
            std::vector<HGrModel> set(boxes.begin() + round % 4,
                                      boxes.begin() + round % 4 + 1 + round % 3);
            for (int frame = 0; frame < 3; ++frame)
                out += Frame(set, uint8_t(frame == 2 ? 1 : 0));
            for (int idle = 0; idle < 150; ++idle)
                GrDeviceRenderModels(m_device, 1, &filler, 0);
            GrDeviceFlush(m_device);
        }
        IGrRenderKeepBatches(true);
        return out;
    };
    // The device's preload record keeps the length the highest texture id gave it, and which
    // ids the materials got depends on what earlier tests freed: a first run brings it to its
    // length, so that the two runs compared start alike.
    run(false);
    const std::string kept = run(true);
    EXPECT_EQ(kept, run(false));

    // The first set kept, then left idle while new calls come: its record goes to one of them.
    const std::vector<HGrModel> first = {boxes[0]};
    const std::string drawn = Frame(first);
    Frame(first);
    for (int i = 1; i < 6; ++i) {
        for (int idle = 0; idle < 300; ++idle)
            GrDeviceRenderModels(m_device, 1, &filler, 0);
        GrDeviceFlush(m_device);
        Frame({boxes[i], boxes[i - 1]});
    }
    Ptr(boxes[0])->m_submodel[0].m_color = 0xFF222222; // around the setters: no stamp
    EXPECT_NE(Frame(first), drawn) << "written anew, not copied from a record given away";
}

// A call or two a frame, as a view of floaters makes: a call not made for many device frames
// gives its record to a new one though few calls went by, and sets that come and go over
// frames draw what writing every call anew draws.
TEST_F(GrRenderKept, RecordsOfCallsGoneForFramesServeNewCalls) {
    std::vector<HGrModel> boxes;
    for (int i = 0; i < 6; ++i)
        boxes.push_back(At(("box" + std::to_string(i)).c_str(), Material(2 + i % 2), 10.0f * i));
    const auto run = [&](bool keep) {
        IGrRenderKeepBatches(false);
        IGrRenderKeepBatches(keep);
        Frame(boxes); // both runs start from the same nearest-depth tables
        std::string out;
        for (int frame = 0; frame < 200; ++frame) {
            // Every 10 frames new sets; each comes back 60 frames later.
            const int set = frame / 10;
            out += Frame({boxes[set % 6]}, uint8_t(frame % 3 == 0 ? 1 : 0));
            if (set > 0)
                out += Frame({boxes[(set + 3) % 6], boxes[(set - 1) % 6]});
            GrDeviceEndFrame(m_device);
        }
        IGrRenderKeepBatches(true);
        return out;
    };
    EXPECT_EQ(run(true), run(false));

    IGrRenderKeepBatches(false);
    IGrRenderKeepBatches(true);
    const std::vector<HGrModel> first = {boxes[0]};
    const std::string drawn = Frame(first);
    Frame(first); // unchanged: kept with its copy
    GrDeviceEndFrame(m_device);
    for (int frame = 0; frame < 40; ++frame) {
        Frame({boxes[1 + frame % 2]});
        GrDeviceEndFrame(m_device);
    }
    Frame({boxes[3], boxes[4]});                       // new: takes the record of the set gone
    Ptr(boxes[0])->m_submodel[0].m_color = 0xFF222222; // around the setters: no stamp
    EXPECT_NE(Frame(first), drawn) << "written anew, not copied from a record given away";
}

} // namespace

// A run of kept calls is put back in one step as the calls draw it, and refused, drawing
// nothing, after anything one of its calls read has changed.
TEST_F(GrRenderKept, ARunIsPutBackOnlyWhileWhatItReadStands) {
    GrDeviceSetMode(m_device, 1); // a detail level of its own
    HGrModel a = At("a", Material(2), 10), b = At("b", Material(2), 20);
    HGrModel c = At("c", Material(3), 30), d = At("d", Material(2), 40);
    // Not kept by the fixture: the table closes it.
    HGrGeometry spareBox = Box();
    HGrMaterial spareMaterial = Material(2);
    HGrModel spare = GrModelCreate(1, &spareBox, &spareMaterial, nullptr, nullptr);
    HGrModel pair[2] = {b, c};
    const auto calls = [&] {
        GrDeviceRenderModels(m_device, 1, &a, 1);
        GrDeviceRenderModels(m_device, 2, pair, 1);
    };
    const auto flushed = [&] {
        RecClear();
        GrDeviceFlush(m_device);
        std::string out;
        for (const RecRecord& r : RecRecords())
            out += r.text + "\n";
        return out;
    };
    // Written, written and kept, then noted as a run of kept calls.
    const auto noteRun = [&](std::string* drawn) {
        uint64_t token = 0;
        for (int frame = 0; frame < 3; ++frame) {
            GrDeviceClear(m_device, 0, nullptr);
            GrDeviceRunBegin(m_device);
            calls();
            token = GrDeviceRunEnd(m_device);
            *drawn = flushed();
        }
        return token;
    };
    std::string drawn;
    const uint64_t token = noteRun(&drawn);
    ASSERT_NE(token, 0u);
    GrDeviceClear(m_device, 0, nullptr);
    ASSERT_TRUE(GrDeviceRunReplay(m_device, token));
    EXPECT_EQ(Ptr(b)->m_renderRefCount, 1u) << "the run holds its models as its calls do";
    EXPECT_EQ(flushed(), drawn) << "put back as the calls draw it";

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a model's stamp", [&] { GrModelSetColor(c, 0xFF223344); }},
        {"a model handle closed", [&] { HandleClose(std::exchange(spare, nullptr)); }},
        {"kept records dropped", [] { IGrRenderKeepBatches(false), IGrRenderKeepBatches(true); }},
        {"the depth tables written", [&] { GrDeviceRenderModels(m_device, 1, &d, 0); }},
        {"the device's detail level",
         [&] { GrDeviceSetModeMetric(m_device, 1, GR_METRIC_DETAIL, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t kept = noteRun(&drawn);
        ASSERT_NE(kept, 0u);
        GrDeviceClear(m_device, 0, nullptr);
        c.change();
        const uint32_t queued = IGrModelGetRenderListCount(DeviceId());
        EXPECT_FALSE(GrDeviceRunReplay(m_device, kept));
        EXPECT_EQ(IGrModelGetRenderListCount(DeviceId()), queued) << "nothing put back";
        flushed();
    }
    GrDeviceClear(m_device, 0, nullptr);
    GrDeviceRunBegin(m_device);
    GrDeviceRenderModels(m_device, 1, &a, 1);
    GrDeviceRenderModels(m_device, 1, &d, 1);
    EXPECT_EQ(GrDeviceRunEnd(m_device), 0u) << "a call written in the run";
    flushed();
}
