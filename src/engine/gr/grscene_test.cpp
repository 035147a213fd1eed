/*
 * Renders one small lit scene through a recording device and compares the text of every record
 * with a golden. Building the scene also gathers the ids the run handed out, and the golden's
 * named placeholders are then filled from them, so the scene has to be rendered before the golden
 * is expanded. After the comparison the test checks that ending the frame left no model queued for
 * rendering and no light slot held.
 */
#include "engine/gr/grmodeltest.h"
#include "engine/gr/grperf.h"

#include <cstring>
#include <map>
#include <string>

namespace {

// The scene of the golden: lit boxes, a dynamic triangle, opaque and translucent materials,
// two lights and a texture, one frame from clear to present.
class GrScene : public GrModelTest {
protected:
    // Builds the scene, fills m_ids, then draws the frame and returns its records as text. The
    // setup comes before RecClear, so only records made from the clear onwards are compared.
    std::string Frame() {
        const uint8_t warm[3] = {255, 200, 100}, cool[3] = {100, 150, 255};
        HGrLight sun = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, warm, 1));
        const float down[3] = {0, 0, 1};
        GrLightSetDirection(sun, down, 0);
        HGrLight lamp = Keep(GrLightCreate(GR_LIGHT_OMNI, cool, 0.5f));
        const float lampAt[3] = {0, 5, 20};
        GrLightSetPosition(lamp, lampAt, 0);

        HGrMaterial lit = Material(2, TEST_LIT);
        HGrMaterial glass = Material(7, 0, TEST_BLEND_OP);
        // One geoset serves the boxes and the pane, so a single {geoset} id covers all their items
        // in the golden.
        HGrGeoset box = Box();
        HGrModel boxes = Model({box, box}, {lit, lit});
        Place(boxes, 0, -3, 0, 20);
        // Submodel 1 shares its geoset and material with submodel 0, so hiding it shows in the
        // golden only as the lack of a submodel=1 item for model0.
        GrModelShowSubmodel(boxes, 1, 0);
        HGrModel second = Model({box}, {lit});
        Place(second, 0, 3, 0, 30);
        HGrModel pane = Model({box}, {glass});
        Place(pane, 0, 0, 0, 15);
        // The opacity comes out as the top byte of the item's colour, 80FFFFFF, while the other
        // items keep FFFFFFFF.
        GrModelSetOpacity(pane, 0x80);

        HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION | GR_FVF_NORMAL, 0));
        float* v = static_cast<float*>(GrDynasetLockVertices(dynaset, 3));
        // Six floats a vertex, position then normal, matching the format the dynaset was created
        // with; 18 floats fill the 3 locked vertices.
        const float triangle[18] = {-1, -1, 0, 0, 0, -1, 0, 1, 0, 0, 0, -1, 1, -1, 0, 0, 0, -1};
        std::copy(triangle, triangle + 18, v);
        const float lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 0};
        GrDynasetUnlockVertices(dynaset, lo, hi);
        HGrModel flag = Model({dynaset}, {lit});
        Place(flag, 0, 0, 4, 25);

        const HGrModel models[4] = {boxes, second, pane, flag};
        GrModelsSetFrustum(4, models);
        const CIGrMaterialTextures* litSet = IGrMaterialFromHandle(lit)->m_textures;
        const CIGrMaterialTextures* glassSet = IGrMaterialFromHandle(glass)->m_textures;
        // The preload set: one bit per texture id, in as many words as the larger id needs.
        const uint32_t textureIds[2] = {litSet->m_ids[0], glassSet->m_ids[0]};
        // Ids 5 and 40, for example, need 40 / 32 + 1 = 2 words: bit 5 of the first and bit 8 of
        // the second.
        std::vector<uint32_t> bits(std::max(textureIds[0], textureIds[1]) / 32 + 1, 0);
        for (uint32_t id : textureIds)
            bits[id / 32] |= 1u << (id % 32);
        std::string preload = "words=" + std::to_string(bits.size()) + " bits=";
        for (size_t i = 0; i < bits.size(); ++i) {
            char word[16];
            std::snprintf(word, sizeof(word), "%s%08X", i ? " " : "", bits[i]);
            preload += word;
        }
        // Each name here must match a placeholder in the golden exactly. All four models are
        // expected to share one frustum, so the first model's id stands for them all.
        const std::pair<const char*, uint32_t> ids[] = {
            {"model0", Ptr(boxes)->m_id},
            {"model1", Ptr(second)->m_id},
            {"model2", Ptr(pane)->m_id},
            {"model3", Ptr(flag)->m_id},
            {"geoset", IGrGeosetFromHandle(box)->m_id},
            {"dynaset", IGrDynasetFromHandle(dynaset)->m_id},
            {"frustum", Ptr(boxes)->m_frustum->m_id},
            {"litShader", IGrMaterialFromHandle(lit)->m_shader->m_id},
            {"glassShader", IGrMaterialFromHandle(glass)->m_shader->m_id},
            {"litSet", litSet->m_id},
            {"glassSet", glassSet->m_id},
            {"litTexture", litSet->m_ids[0]},
            {"glassTexture", glassSet->m_ids[0]},
            {"graph", Device()->m_frameGraph->m_id},
            {"device", DeviceId()}};
        for (const auto& [name, id] : ids)
            m_ids[name] = std::to_string(id);
        m_ids["preload"] = preload;
        // Drops whatever the setup recorded; it must stay before the clear, whose record the
        // golden expects.
        RecClear();
        const uint32_t black = 0xFF000000;
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
        GrDeviceRenderModels(m_device, 4, models, 0);
        GrDeviceEndFrame(m_device);
        return RecText();
    }
    // The golden with {name} standing for the ids of this run.
    std::string Golden(const char* text) {
        std::string out;
        for (const char* c = text; *c; ++c) {
            if (*c != '{') {
                out += *c;
                continue;
            }
            // Every '{' in the text needs its '}', and the name between them must be in m_ids, as
            // at() throws on an unknown one. With device id 3, "d{device} " becomes "d3 ".
            const char* end = std::strchr(c, '}');
            out += m_ids.at(std::string(c + 1, end));
            // Left on the closing brace, which the loop's increment then steps over.
            c = end;
        }
        return out;
    }

    // Written by Frame and read by Golden. The values are ready text, since "preload" holds a
    // whole phrase and not one id.
    std::map<std::string, std::string> m_ids;
};

// The boxes and the dynamic triangle share one lit shader and material in group 2, equal in
// every key, so the quicksort's own steps order them; the translucent pane, nearer, follows in
// group 7 with the next sequence number and no lights. The hidden submodel is not drawn.
TEST_F(GrScene, OneFrameOfRecords) {
    // Has to run before Golden, which looks up the ids this call stores.
    const std::string frame = Frame();
    // Light colours are the bytes over 255 times the intensity: the lamp's red is 100 / 255 * 0.5
    // = 0.196078. lights=00000003 has a bit for each of slots 0 and 1. Among the equal keys of
    // group 2 the order is model3, model1, model0, so a change to the sort's steps can alter this
    // text even where the sort rule still holds.
    const std::string golden = Golden(
        "d{device} APPLY_CHANGES mask=FFF7FFFF -> 0\n"
        "d{device} PRELOAD_TEXTURES {preload} -> 0\n"
        "d{device} CLEAR flags=00000003 color=FF000000 -> 0\n"
        "d{device} LIGHT slot=0 type=0 r=1 g=0.784314 b=0.392157 r2=0 g2=0 b2=0 x=0 y=0 "
        "z=0.996117 spare=7F800000 far=inf -> 0\n"
        "d{device} LIGHT slot=1 type=1 r=0.196078 g=0.294118 b=0.5 r2=0 g2=0 b2=0 x=0 y=5 z=20 "
        "spare=7F800000 far=inf -> 0\n"
        "d{device} DRAW_BATCH ambient=00000000 total=288 -> 0\n"
        "d{device} DRAW_GROUP shader={litShader} flags=00080004 binary=0 passes=2 -> 0\n"
        "d{device} DRAW_MATERIAL set={litSet} depth=0.18319 textures={litTexture} -> 0\n"
        "d{device} DRAW_DYNASET model={model3} submodel=0 dynaset={dynaset} frustum={frustum} "
        "flags=00000000 color=FFFFFFFF sequence=1 lights=00000003 params=0 "
        "fill=00000005/3/0/0 groups=1/1 at=0,4,25 -> 0\n"
        "d{device} DRAW_GEOSET model={model1} submodel=0 geoset={geoset} frustum={frustum} "
        "flags=00000000 color=FFFFFFFF sequence=1 lights=00000003 params=0 "
        "mesh=00000005/8/36/8 eye=0,0,0 groups=1/1 at=3,0,30 -> 0\n"
        "d{device} DRAW_GEOSET model={model0} submodel=0 geoset={geoset} frustum={frustum} "
        "flags=00000000 color=FFFFFFFF sequence=1 lights=00000003 params=0 "
        "mesh=00000005/8/36/8 eye=0,0,0 groups=1/1 at=-3,0,20 -> 0\n"
        "d{device} DRAW_GROUP shader={glassShader} flags=0C000004 binary=0 passes=2 -> 0\n"
        "d{device} DRAW_MATERIAL set={glassSet} depth=0.133225 textures={glassTexture} -> 0\n"
        "d{device} DRAW_GEOSET model={model2} submodel=0 geoset={geoset} frustum={frustum} "
        "flags=00000000 color=80FFFFFF sequence=2 lights=00000000 params=0 "
        "mesh=00000005/8/36/8 eye=0,0,0 groups=1/1 at=0,0,15 -> 0\n"
        "d{device} PERF_GRAPH graph={graph} -> 0\n"
        "d{device} PRESENT skip=0 -> 0\n");
    EXPECT_EQ(frame, golden);
    EXPECT_EQ(IGrModelGetRenderListCount(DeviceId()), 0u) << "the end of frame ended the holds";
    EXPECT_EQ(IGrLightSlotHolderCount(), 0u) << "and the light slots";
}

} // namespace
