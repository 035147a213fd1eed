// The drag-model view (one ready-made graphics model in the frame's content) and the 3-D
// model view (a model file animated and rendered with its own camera and light inside the
// frame). Both own their handles. The 3-D view draws nothing until it has a model and a
// light: rendering without them would have nothing to show, so it is logged once and skipped.
#include <algorithm>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"

namespace {

// A bit tested in the paint message's layer mask, whereas CONTENT_LAYER_MODELS is the layer the
// model is added to.
constexpr uint32_t PAINT_LAYER_MODELS = 0x20;
constexpr uint32_t CONTENT_LAYER_MODELS = 4;
constexpr uint32_t VIEW_MODEL_FLAGS = 0x32; // top detail, materials ready, no sounds
constexpr uint32_t LIGHT_ZONE_FLAGS = 1;
constexpr uint32_t LIGHT_TYPE_DIRECTIONAL = 0;
constexpr float FIELD_OF_VIEW = 0.5235988f; // 30 degrees
constexpr float FAR_PLANE = 1000.0f;
constexpr float CAMERA_UP[3] = {0, 0, -1}; // models stand along z

// Holds the view's own duplicate of the handle, closed when the model is replaced or the frame is
// destroyed.
struct DragModel {
    HandleRec* model = nullptr;
};

// The caller keeps its handle, since the view stores a duplicate. A null model empties the view,
// and the frame is invalidated in both cases so that the change is painted.
void SetDragModel(uint32_t frameId, DragModel* view, HandleRec* model) {
    ASSERTMSG(view, "prop");
    if (view->model)
        HandleClose(view->model);
    view->model = model ? HandleDuplicate(model) : nullptr;
    FrameInvalidate(frameId);
}

// Messages only store state or replace handles; the drawing happens in Render, once for each
// render message. Eye, target, light and model can therefore be set in any order.
class C3dModelView : public CtlInstance {
public:
    void OnCreate(uintptr_t) { FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER); }
    void OnDestroy() {
        HandleCloseIfOpen(m_light);
        HandleCloseIfOpen(m_lightZone);
        HandleCloseIfOpen(m_model);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    void SetLight(const Ctl3dModelLight& light);
    void SetModel(const char16_t* fileName);
    void Render(float seconds);

    float m_eye[3] = {0, 0, 0};
    float m_target[3] = {0, 0, 0};
    HandleRec* m_light = nullptr;
    HandleRec* m_lightZone = nullptr;
    HModel m_model = nullptr;
    // Scratch list of the models collected by ModelDraw. It is emptied before each collection so
    // that models from an earlier pass are not drawn again.
    TArray<HandleRec*> m_models;
    // Never reset, so a view logs its empty state once in its life, even if it is emptied again
    // later.
    bool m_loggedEmpty = false;
};

// A new light gets a new zone; the old zone goes with the old light.
void C3dModelView::SetLight(const Ctl3dModelLight& light) {
    HandleCloseIfOpen(m_light);
    HandleCloseIfOpen(m_lightZone);
    // Cleared before the early return, because Render tests m_light to decide whether it can draw.
    m_light = m_lightZone = nullptr;
    // Two zero intensities mean no light at all, and the view then stops drawing. If only one of
    // them is zero, a light is still created.
    if (light.primaryIntensity == 0 && light.secondaryIntensity == 0)
        return;
    m_lightZone = GrLightZoneCreate(LIGHT_ZONE_FLAGS);
    m_light = GrLightCreateInZone(m_lightZone, LIGHT_TYPE_DIRECTIONAL, light.primaryColor,
                                  light.primaryIntensity);
    GrLightSetDirection(m_light, light.direction, 0);
    GrLightSetSecondaryColor(m_light, light.secondaryColor, light.secondaryIntensity);
    // Stays disabled between renders. Render switches it on just around its own draw call, which
    // keeps it out of everything else that is drawn.
    GrLightDisable(m_light);
}

// The old model is closed first, so a null name leaves the view empty.
void C3dModelView::SetModel(const char16_t* fileName) {
    HandleCloseIfOpen(m_model);
    m_model = nullptr;
    if (!fileName)
        return;
    const float origin[3] = {0, 0, 0};
    m_model = ModelCreate(fileName, origin, VIEW_MODEL_FLAGS, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    m_models.SetCount(0);
    // Passes zero seconds, where Render passes the elapsed time: this call is made to collect the
    // models, not to advance the animation.
    ModelDraw(m_model, 0, &m_models, 0);
    // A model whose materials are not ready yet collects nothing: it is placed when it does.
    if (m_models.Count())
        GrModelSetTransform(m_models[0], 0);
}

void C3dModelView::Render(float seconds) {
    if (!m_model || !m_light) {
        if (!m_loggedEmpty)
            LogMsgA(2, "Ctl3dModel: frame %u renders without a model or a light", m_frameId);
        m_loggedEmpty = true;
        return;
    }
    m_models.SetCount(0);
    ModelDraw(m_model, seconds, &m_models, 0);
    // Projection and view are shared with the rest of the drawing, so they are saved here and
    // popped at the end. Each push needs its pop, and the early return above comes before the
    // first push.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, m_eye, m_target, CAMERA_UP);
    FrameSetPerspective(m_frameId, FIELD_OF_VIEW, FAR_PLANE, 0);
    // Comes after the camera and the perspective are in place, since the frustum depends on both.
    GrModelsSetFrustum(m_models.Count(), m_models.Ptr());
    GrModelsSetLightZone(m_models.Count(), m_models.Ptr(), m_lightZone);
    const uint32_t black = 0;
    // Clears depth only. What is already drawn behind the model keeps its colour, but its depth
    // can no longer hide the model.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &black);
    GrLightEnable(m_light);
    // The haze is set to nothing for this draw and restored by the pop, so haze set up elsewhere
    // neither tints the model nor gets lost.
    GrDevicePushHaze(nullptr);
    GrDeviceSetHaze(nullptr, &black, 0, 0);
    GrDeviceSetHazeSecondary(nullptr, 0, 0);
    GrDeviceRenderModels(nullptr, m_models.Count(), m_models.Ptr(), 0);
    GrLightDisable(m_light);
    GrDevicePopHaze(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

bool C3dModelView::OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
    // The argument's type depends on the message. This cast is made for all of them, but the
    // pointer is read only in the eye and target cases, which expect three floats.
    const float* vector = static_cast<const float*>(arg);
    switch (hdr->msgId) {
    case FRAME_MSG_RENDER:
        Render(static_cast<const FrameRenderMsg*>(arg)->elapsed);
        break;
    case CTL_3DMODEL_MSG_SET_EYE:
        std::copy(vector, vector + 3, m_eye);
        break;
    case CTL_3DMODEL_MSG_SET_LIGHT:
        SetLight(*static_cast<const Ctl3dModelLight*>(arg));
        break;
    case CTL_3DMODEL_MSG_SET_MODEL:
        SetModel(static_cast<const char16_t*>(arg));
        break;
    case CTL_3DMODEL_MSG_PLAY_SEQUENCE: {
        // The words arrive as flags and then sequence id, the reverse of the order
        // ModelPlaySequenceById takes. Without a model the request is dropped and is not replayed
        // when one is set later.
        const uint32_t* words = static_cast<const uint32_t*>(arg);
        if (m_model)
            ModelPlaySequenceById(m_model, words[1], words[0]);
        break;
    }
    case CTL_3DMODEL_MSG_SET_TARGET:
        std::copy(vector, vector + 3, m_target);
        break;
    default:
        break;
    }
    return false; // every message goes on to the default procedure
}

} // namespace

// It has no base class and passes nothing on.
uint32_t CtlDragModelProc(const FrameMsgHdr* hdr, const void* arg, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        DragModel* view = CtlSlotCreate<DragModel>(hdr);
        FrameSetMouseFlags(hdr->frameId, 0, ICTL_MOUSE_FLAGS_ALL);
        const uintptr_t param = static_cast<const FrameCreateMsg*>(arg)->createParam;
        // The parameter is the address of a handle, not the handle itself, just like the argument
        // of CTL_DRAGMODEL_MSG_SET_MODEL. Zero creates an empty view.
        if (param)
            SetDragModel(hdr->frameId, view, *reinterpret_cast<HandleRec* const*>(param));
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // The handle is closed while the slot still exists, because DragModel has no destructor
        // that would do it.
        if (DragModel* view = CtlSlotGet<DragModel>(hdr))
            HandleCloseIfOpen(view->model);
        CtlSlotDestroy<DragModel>(hdr);
        return 0;
    case FRAME_MSG_PAINT: {
        const DragModel* view = CtlSlotGet<DragModel>(hdr);
        if (view && view->model &&
            (static_cast<const FramePaintMsg*>(arg)->layers & PAINT_LAYER_MODELS))
            FrameAddModels(hdr->frameId, 1, &view->model, CONTENT_LAYER_MODELS);
        return 0;
    }
    case CTL_DRAGMODEL_MSG_SET_MODEL:
        SetDragModel(hdr->frameId, CtlSlotGet<DragModel>(hdr),
                     *static_cast<HandleRec* const*>(arg));
        return 0;
    default:
        return 0;
    }
}

uint32_t Ctl3dModelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<C3dModelView>(hdr, arg, out);
}

void Ctl3dModelSetEye(uint32_t frameId, const float position[3]) {
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_EYE, position, nullptr);
}

void Ctl3dModelSetTarget(uint32_t frameId, const float target[3]) {
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_TARGET, target, nullptr);
}

// Packs the arguments into a local block and sends its address. SetLight creates the light from
// it, so nothing keeps the block afterwards. Passing zero for both intensities removes the light.
void Ctl3dModelSetLight(uint32_t frameId, const float direction[3], const uint8_t primaryColor[3],
                        float primaryIntensity, const uint8_t secondaryColor[3],
                        float secondaryIntensity) {
    Ctl3dModelLight light = {};
    std::copy(secondaryColor, secondaryColor + 3, light.secondaryColor);
    light.secondaryIntensity = secondaryIntensity;
    std::copy(direction, direction + 3, light.direction);
    std::copy(primaryColor, primaryColor + 3, light.primaryColor);
    light.primaryIntensity = primaryIntensity;
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_LIGHT, &light, nullptr);
}

// A null file name removes the current model.
void Ctl3dModelSetModel(uint32_t frameId, const char16_t* fileName) {
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_SET_MODEL, fileName, nullptr);
}

void Ctl3dModelPlaySequence(uint32_t frameId, uint32_t sequenceId, uint32_t playFlags) {
    // The order must match the handler: sequence 7 with flags 2 is sent as {2, 7}.
    const uint32_t words[2] = {playFlags, sequenceId};
    FrameSendMsg(frameId, CTL_3DMODEL_MSG_PLAY_SEQUENCE, words, nullptr);
}
