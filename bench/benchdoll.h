// The character dolls' benchmark kit: doll operations over plain models handed in through the
// doll's composite seam (the composite layer is not what is timed), a figure of four boxes, and
// the anchor frame that renders the same models with the same lights, transforms and
// perspective itself. BenchDollStart makes the models and the anchor's lights; BenchDollStop
// closes them.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "benchframe.h"
#include "benchpair.h"
#include "benchscratch.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "mdlgen.h"

namespace benchdoll {

inline constexpr uint32_t MODEL_FLAGS = 0x32;

inline std::vector<HandleRec*>& Models() {
    static std::vector<HandleRec*> s_models;
    return s_models;
}
inline uint32_t s_nextModel = 0;
inline char s_composite; // the stand-in composite's address: never a handle

inline bool IsComposite(HandleRec* handle) {
    return handle == reinterpret_cast<HandleRec*>(&s_composite);
}

inline GmDollOps MakeOps() {
    GmDollOps ops = {};
    ops.compositeCreate = [](uint32_t, uint32_t, uint32_t, HandleRec** model) {
        *model = HandleDuplicate(Models()[s_nextModel++ % Models().size()]);
        return reinterpret_cast<HandleRec*>(&s_composite);
    };
    ops.compositeSetAppearance = [](HandleRec*, uint32_t) { return 1; };
    ops.compositeSetPartMasks = [](HandleRec*, uint16_t, uint16_t, uint16_t, uint16_t) {};
    ops.compositeSetEmblem = [](HandleRec*, const uint32_t*, uint32_t) {};
    ops.compositeSetTeamColor = [](HandleRec*, uint32_t) {};
    ops.compositeClearEmblem = [](HandleRec*) {};
    ops.compositeAddComponent = [](HandleRec*, uint32_t, uint16_t, uint8_t) {};
    ops.compositeGetModel = [](HandleRec*) -> HandleRec* { return nullptr; };
    ops.setSlot = [](HandleRec*, HandleRec*, const uint32_t*, const uint32_t*, uint32_t, uint32_t) {
    };
    ops.itemValidate = [](uint32_t) { return 1; };
    ops.duplicate = [](HandleRec* h) { return IsComposite(h) ? h : HandleDuplicate(h); };
    ops.close = [](HandleRec* h) {
        if (!IsComposite(h))
            HandleClose(h);
    };
    ops.modelIsLoaded = ModelIsLoaded;
    ops.modelIsPosed = ModelIsPosed;
    ops.modelGetCenterPoint = [](HandleRec* m, float p[3], float* r) {
        return ModelGetCenterPoint(m, 2, p, r);
    };
    ops.modelGetAttachPoints = ModelGetAttachPoints;
    ops.modelGetBoundingCylinder = ModelGetBoundingCylinder;
    ops.modelGetScale = ModelGetScale;
    ops.modelSetScale = ModelSetScale;
    ops.modelSetOpacity = ModelSetOpacity;
    ops.modelDraw = ModelDraw;
    ops.materialMode = ModelGetMaterialMode;
    ops.prepare = [](uint32_t count, HandleRec* const* models, HandleRec* zone) {
        GrModelsSetFrustum(count, models);
        GrModelsSetLightZone(count, models, zone);
    };
    ops.clearDepth = [] {
        const uint32_t black = 0xFF000000;
        GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &black);
    };
    ops.render = [](uint32_t count, HandleRec* const* models) {
        GrDeviceRenderModels(nullptr, count, models, 0);
    };
    return ops;
}

// A figure of four boxes, 72 units tall, with the doll's head point.
inline std::u16string WriteFigure() {
    MdlgenModel model;
    model.boxes[0] = MdlgenBox{{-8, -8, -72}, {8, 8, 0}, 0, 0};
    model.cylinders = {{0, 10, 72, 0}, {1, 10, 72, 0}};
    model.actionPoints.push_back({39456, {0, 0, -40}, 0});
    const std::string path = BenchScratchDir("doll") + "/figure.mdl";
    const std::vector<uint8_t> bytes = MdlgenContainer(2, MdlgenStream2(model));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return std::u16string(path.begin(), path.end());
}

// The anchor: the same figures, lights, eye and perspective, rendered by one frame.
struct Anchor {
    HandleRec* zone = nullptr;
    HandleRec* lights[2] = {};
    TArray<HandleRec*> list;
    uint32_t frame = 0;
};
inline Anchor s_anchor;
inline uint64_t s_anchorRenders = 0;

inline void AnchorRender(float seconds) {
    const float target[3] = {0, 0, -34};
    const float heading = 1.5707964f;
    float eye[3];
    GmDollEye(heading, target, 0, 0, eye);
    const float up[3] = {0, 0, -1};
    for (HandleRec* model : Models()) {
        for (unsigned i = 0; i < 2; ++i) {
            const GmDollLight& light = GM_DOLL_LIGHTS[i];
            GrLightSetColor(s_anchor.lights[i], light.color, light.intensity * 1.5f);
            GrLightSetSecondaryColor(s_anchor.lights[i], light.secondary, light.secondaryIntensity);
            float direction[3];
            GmDollLightDirection(heading, light, direction);
            GrLightSetDirection(s_anchor.lights[i], direction, 0);
        }
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        FrameSetPerspective(s_anchor.frame, 0.9075713f, 250, 0);
        s_anchor.list.SetCount(0);
        ModelDraw(model, seconds, &s_anchor.list, 0);
        GrModelsSetFrustum(s_anchor.list.Count(), s_anchor.list.Ptr());
        GrModelsSetLightZone(s_anchor.list.Count(), s_anchor.list.Ptr(), s_anchor.zone);
        const uint32_t black = 0xFF000000;
        GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &black);
        GrDeviceRenderModels(nullptr, s_anchor.list.Count(), s_anchor.list.Ptr(), 0);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
    }
}

inline uint32_t AnchorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameRegisterMsg(hdr->frameId, FRAME_MSG_RENDER);
    if (hdr->msgId == FRAME_MSG_RENDER && FrameIsShown(hdr->frameId)) {
        ++s_anchorRenders;
        AnchorRender(static_cast<const FrameRenderMsg*>(arg)->elapsed);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// The project's frame and the anchor (a side x side frame made here) drawn in turn, one frame
// each per iteration, the ratio reported against "models".
inline void Race(benchmark::State& state, uint32_t project, float side) {
    s_anchor.frame = FrameCreate(0, FRAME_STYLE_CLIP, 2, AnchorProc, 0, nullptr); // rendered
    FrameSetRect(s_anchor.frame, {0, 0}, {side, side});
    FrameShow(s_anchor.frame, 0); // the same model instances: one side draws them per frame
    BenchFrameStep(true);
    BenchAnswerDecodes();
    CBenchPair pair(BENCH_THREAD_CPU);
    for (auto _ : state) {
        pair.Run(
            [&] {
                FrameShow(s_anchor.frame, 0);
                FrameShow(project, 1);
                BenchFrameStep(true);
            },
            [&] {
                FrameShow(project, 0);
                FrameShow(s_anchor.frame, 1);
                BenchFrameStep(true);
            });
    }
    pair.Report(state, 0, "models");
}

// count models of the figure, the ops installed, the anchor's zone and lights.
inline void Start(uint32_t count) {
    static const GmDollOps s_ops = MakeOps();
    GmDollSetOpsForTest(&s_ops);
    const std::u16string figure = WriteFigure();
    const float origin[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
        Models().push_back(ModelCreate(figure.c_str(), origin, MODEL_FLAGS, nullptr));
    const uint8_t black[3] = {0, 0, 0};
    s_anchor.zone = GrLightZoneCreate(1);
    for (HandleRec*& light : s_anchor.lights)
        light = GrLightCreateInZone(s_anchor.zone, 0, black, 0);
}

inline void Stop() {
    GmDollSetOpsForTest(nullptr);
    for (HandleRec* light : s_anchor.lights)
        HandleClose(light);
    HandleClose(s_anchor.zone);
    s_anchor.list.Clear();
    for (HandleRec* model : Models())
        HandleClose(model);
    Models().clear();
    s_nextModel = 0;
    s_anchorRenders = 0;
    ModelShutdown();
}

} // namespace benchdoll
