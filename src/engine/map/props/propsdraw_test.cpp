/*
 * Drives PropsDraw against fake models that record what is asked of them, and checks creation,
 * frame rates, fading and the handling of the environment target. The tests import a small body,
 * put its props on the draw list by hand and draw with a chosen time step and frame number. The
 * fading tests share a scene with one prop between the camera and its target, where removing the
 * fake's ray hits opens the view. Props are destroyed before their fake goes out of scope.
 */
#include "engine/map/props/propsint.h"
#include "engine/map/props/propstest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using propstest::At;
using propstest::Body;
using propstest::FakeModels;

const float WORLD[4] = {-6144, -6144, 6144, 6144};

// A layer whose props are all on the main draw list.
Props* Listed(const Body& body, const std::vector<std::u16string>& names = {u"a.mdl"}) {
    Props* props = propstest::Import(body, WORLD, names);
    EXPECT_NE(props, nullptr);
    // Fills the list in array order without a camera update, so a prop's place in the array is
    // also its place in the sequence of rates. The caller destroys the result.
    for (IProps::Prop* prop : props->propArray)
        props->drawList.Add(prop);
    return props;
}

uint32_t Draw(Props* props, float seconds, uint32_t frame, TArray<HandleRec*>* overlay = nullptr) {
    TArray<HandleRec*> models;
    return PropsDraw(props, 0, seconds, frame, &models, overlay);
}

TEST(PropsDraw, ModelsAreCreatedOnceWithTheirSlotsAndPlacement) {
    FakeModels fake;
    fake.cube = propstest::Texture(4);
    fake.envTexture = propstest::Texture(5);
    Body body;
    body.records = {At(10, 20, -30, PROP_CUBE_MAP | PROP_ENV_TEXTURE | PROP_MODEL_FLAG),
                    At(40, 50, 0, PROP_UNCULLED)};
    body.records[0].scale = 2;
    body.textures = true;
    body.texturePairs = {{0, 1}};
    Props* props = Listed(body, {u"a.mdl", u"skin.ottx"});
    EXPECT_EQ(Draw(props, 0.1f, 1), 2u);
    Draw(props, 0.1f, 2);
    ASSERT_EQ(fake.models.size(), 2u) << "a model is created at the first draw only";
    const propstest::FakeModel& m = fake.models[0];
    EXPECT_EQ(m.createFlags, PROP_MODEL_CREATE_FLAG);
    EXPECT_EQ(m.slots[PROP_SLOT_TEXTURE], propstest::Texture(3));
    EXPECT_EQ(m.slots[PROP_SLOT_CUBE], propstest::Texture(4));
    EXPECT_EQ(m.slots[PROP_SLOT_ENV], propstest::Texture(5));
    // Only filled slots are closed: texture, cube map and environment target of the first prop.
    // The second prop fills none.
    EXPECT_EQ(fake.closed.size(), 3u) << "the six slot handles are closed after creation";
    EXPECT_EQ(m.scale, 2);
    EXPECT_EQ(m.position[2], -30);
    EXPECT_EQ(m.up[2], -1);
    EXPECT_EQ(m.drawGroup, PROP_DRAW_GROUP);
    EXPECT_EQ(m.impostor, 0) << "a plain prop keeps the class's impostor";
    EXPECT_TRUE(std::isinf(fake.models[1].impostor)) << "unculled props never switch";
    EXPECT_EQ(fake.models[1].scale, 1) << "scale 1 is not set";
    PropsDestroy(props);
}

TEST(PropsDraw, RatesDifferPerPropAndEachAdvancesOncePerFrame) {
    FakeModels fake;
    Body body;
    for (int i = 0; i < 5; ++i)
        body.records.push_back(At(float(i * 10), 0));
    Props* props = Listed(body);
    // Frame 14 starts the table at 14 mod 7 = 0, and a step of 1 second makes each recorded time
    // equal to the rate itself.
    Draw(props, 1.0f, 14);
    const float rates[] = {1.00f, 1.04f, 1.01f, 1.05f, 1.02f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fake.models[i].draws[0].first, rates[i]) << i;
    Draw(props, 1.0f, 16); // frame 16: the table starts at 16 mod 7 = 2
    EXPECT_EQ(fake.models[0].draws[1].first, 1.01f);
    TArray<HandleRec*> reflected;
    props->reflectList.Add(props->propArray[0]);
    PropsDraw(props, 1, 0.5f, 16, &reflected, nullptr);
    EXPECT_EQ(fake.models[0].draws[2], (std::pair<float, uint32_t>{0, 2}))
        << "already advanced this frame: the second pass gives 0 seconds";
    PropsDraw(props, 1, 0.5f, 17, &reflected, nullptr);
    EXPECT_EQ(fake.models[0].draws[3].first, 0.5f) << "the reflection uses the plain frame time";
    PropsDestroy(props);
}

// A prop of model "tall.mdl" standing on the line from the camera to the player.
struct Blocking : FakeModels {
    Blocking() {
        cylinders[u"tall.mdl"] = {50, 200, 0};
        rayHits[u"tall.mdl"] = 500;
        Body body;
        body.records = {At(0, 0, 0, 0, 0)};
        props = Listed(body, {u"tall.mdl"});
        Aim();
    }
    // This body runs before the FakeModels base is destroyed, so the props are released while the
    // fake still exists.
    ~Blocking() { PropsDestroy(props); }
    void Aim(float targetX = 1000) {
        const float eye[3] = {-1000, 0, -100}, target[3] = {targetX, 0, -100};
        SetCamera(eye, target);
    }
    void SetCamera(const float eye[3], const float target[3]) {
        // The update also rebuilds the lists: keep the prop listed.
        PropsUpdate(props, eye, target, 1e9f);
        props->drawList.Shrink(0);
        props->drawList.Add(props->propArray[0]);
    }
    // Opacity after n frames of dt seconds.
    float Run(int frames, float dt = 0.125f) {
        for (int i = 0; i < frames; ++i)
            Draw(props, dt, ++frame);
        return props->propArray[0]->opacity;
    }
    Props* props = nullptr;
    uint32_t frame = 0;
};

TEST(PropsDraw, OccludingPropsFadeAfterAHold) {
    Blocking scene; // frames of 1/8 s, exact in binary
    // Twelve frames of 0.125 s use up the hold of 1.5 s. The opacity first falls in the
    // thirteenth, by 2 x 0.125 = 0.25 a frame: 0.75, 0.5, 0.25, and then the floor of 0.2 instead
    // of 0.
    EXPECT_EQ(scene.Run(12), 1.0f) << "1.5 s of hold";
    EXPECT_EQ(scene.props->propArray[0]->fadeHold, 0);
    EXPECT_EQ(scene.Run(3), 0.25f) << "2 a second";
    EXPECT_EQ(scene.Run(1), 0.2f) << "0.2 reached within 0.4 s more, and held";
    EXPECT_EQ(scene.Run(2), 0.2f);
    EXPECT_EQ(scene.models[0].opacity, 51u) << "0.2 x 255";
    // Clear again: the hold runs up to 0.5, then the opacity climbs at 4 a second.
    scene.rayHits.clear();
    // Four frames lift the hold from 0 to 0.5 with the opacity unchanged. After that each frame
    // adds 4 x 0.125 = 0.5: 0.7, then 1.2 cut to 1, which also restores the hold.
    EXPECT_EQ(scene.Run(4), 0.2f);
    EXPECT_EQ(scene.props->propArray[0]->fadeHold, 0.5f);
    EXPECT_EQ(scene.Run(1), 0.7f);
    EXPECT_EQ(scene.Run(1), 1.0f);
    EXPECT_EQ(scene.props->propArray[0]->fadeHold, 1.5f);
    EXPECT_EQ(scene.models[0].opacity, 255u);
}

TEST(PropsDraw, ABriefOcclusionNeverFades) {
    Blocking scene;
    // Leaves a hold of 1.5 - 1 = 0.5, which is not below the fade-in mark, so the next frame goes
    // straight to the branch that restores it. One more blocked frame would have meant counting up
    // first.
    scene.Run(8); // 1 s
    scene.rayHits.clear();
    EXPECT_EQ(scene.Run(1), 1.0f);
    EXPECT_EQ(scene.props->propArray[0]->fadeHold, 1.5f) << "a hold of 0.5 or more resets at once";
    EXPECT_TRUE(scene.models[0].opacities.empty()) << "opacity is set only when it changes";
}

TEST(PropsDraw, FadingRulesThatKeepPropsOpaque) {
    struct Case {
        const char* what;
        void (*set)(Blocking*);
    } cases[] = {
        {"fading off", [](Blocking* s) { PropsSetFading(s->props, false); }},
        {"top of 36", [](Blocking* s) { s->cylinders[u"tall.mdl"].top = 36; }},
        {"model file never fades",
         [](Blocking* s) { s->fileFlags[u"tall.mdl"] = PROP_MODEL_FILE_NO_FADE; }},
        {"camera target on the eye",
         [](Blocking* s) {
             const float eye[3] = {-1000, 0, -100};
             s->SetCamera(eye, eye);
         }},
        {"line passing beside",
         [](Blocking* s) {
             // The fake would still report a ray hit, so only the circle test can reject this
             // line, which passes 300 beside the prop.
             const float eye[3] = {-1000, 300, -100}, target[3] = {1000, 300, -100};
             s->SetCamera(eye, target);
         }},
    };
    for (const Case& c : cases) {
        // The setter runs before the first draw, when the model is created and its cylinder and
        // file flags are read. Thirty frames make 3.75 s, well past the 1.5 s of hold, so a prop
        // that did block would show it.
        Blocking scene;
        c.set(&scene);
        EXPECT_EQ(scene.Run(30), 1.0f) << c.what;
    }
}

TEST(PropsDraw, EnvTexturePropsGoToTheOverlayListAndFollowTheTarget) {
    FakeModels fake;
    fake.envTexture = propstest::Texture(5);
    Body body;
    body.records = {At(0, 0, 0, PROP_ENV_TEXTURE), At(10, 0)};
    Props* props = Listed(body);
    TArray<HandleRec*> overlay;
    Draw(props, 0, 1, &overlay);
    EXPECT_EQ(overlay.Count(), 1u);
    fake.envTexture = propstest::Texture(6);
    Draw(props, 0, 2, &overlay);
    EXPECT_EQ(fake.models[0].slots[PROP_SLOT_ENV], propstest::Texture(6));
    EXPECT_EQ(fake.models[1].slots[PROP_SLOT_ENV], nullptr);
    PropsDestroy(props);
}

void CountingCallback(HandleRec*, uint32_t, uint32_t) {}

TEST(PropsDraw, ACallbackWinsOverAnAdjustmentAtCreation) {
    FakeModels fake;
    fake.blit[1] = propstest::Texture(1);
    Body body;
    body.records = {At(0, 0), At(10, 0)};
    Props* props = propstest::Import(body, WORLD);
    ASSERT_NE(props, nullptr);
    const float values[5] = {1, 1, 1, 1, 1};
    // Both props get an adjustment and prop 0 a callback as well. No model exists yet, so it is up
    // to the first draw to apply them.
    for (uint32_t i = 0; i < 2; ++i)
        PropsSetTexAdjust(props, i, values);
    PropsSetTexCallback(props, 0, CountingCallback, 0);
    for (IProps::Prop* prop : props->propArray)
        props->drawList.Add(prop);
    Draw(props, 0, 1);
    EXPECT_EQ(fake.adjusts.size(), 1u) << "only the prop without a callback is adjusted";
    EXPECT_EQ(fake.models[0].applied.size(), 1u);
    EXPECT_EQ(fake.models[1].applied.size(), 1u);
    PropsDestroy(props);
}

} // namespace
