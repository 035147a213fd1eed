// The game view's work each frame: the tick, the pre-render camera hand-off, the render of the
// map and the agents, hover picking and the post-processing pass. The camera is applied only
// once a controller has placed it (its field of view is 0 until then).
#include <algorithm>
#include <cstring>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/gr/grapi.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/postproc/postprocapi.h"
#include "hv/agentview/avapi.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/download/downloadapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/param/param.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmwalk.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmperson.h"
#include "hv/ui/game/view/gmviewint.h"

namespace {

constexpr uint32_t VIEW_FRAME_PLAYER_MASK =
    0x2000000; // agents of other players, left out for observers
constexpr uint32_t PICK_MASK_DRAG = 0x200;
constexpr uint32_t PICK_MASK = 0x40026DB;
constexpr uint32_t KIND_CHARACTER = 219;
constexpr uint32_t ALLEGIANCE_ENEMY = 3;

constexpr uint32_t FILE_CURSOR_AGENT = 9075;
constexpr uint32_t FILE_CURSOR_ENEMY = 9077;
constexpr float VIEW_FRAME_FAR_PLANE = 48000;
constexpr float FRUSTUM_LIMIT = 1000000;
constexpr float UP[3] = {0, 0, -1};
constexpr uint32_t PERSPECTIVE_PLAIN = 0;
constexpr uint32_t PERSPECTIVE_VERTICAL = 2;

GmViewStepTrace s_trace = nullptr;

// The last frustum check: the eight corners are transformed only when the camera or the
// view's size moved.
struct FrustumCache {
    float key[9] = {};
    bool known = false;
    bool valid = false;
};
FrustumCache s_frustum;

void Trace(GmViewStep step) {
    if (s_trace)
        s_trace(step);
}

// The mission's row as the view reads it; a mission id the table does not hold reads zeros.
void ViewFrameSetFlag(uint32_t flag, bool on) {
    GmViewState& view = GmViewGetState();
    view.flags = on ? view.flags | flag : view.flags & ~flag;
}

void SetCursorFile(uint32_t frame, uint32_t fileId) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, name);
    FrameSetCursorArt(frame, name, {0, 0});
}

void HoverPick(uint32_t frame) {
    GmViewState& view = GmViewGetState();
    uint32_t picked = 0;
    if (view.flags & GM_VIEW_OVER_SCENE) {
        uint32_t mask = (view.flags & GM_VIEW_ITEM_DRAG) ? PICK_MASK_DRAG : PICK_MASK;
        if (!GmViewIsObserving())
            mask |= VIEW_FRAME_PLAYER_MASK;
        picked = AvPickAgent(mask, view.mousePos);
    }
    const bool captured = FrameIsMouseButtonCaptured(0) || FrameIsMouseButtonCaptured(1) ||
                          FrameIsMouseButtonCaptured(2);
    if ((view.flags & GM_VIEW_HOVER_PENDING) && !(view.flags & GM_VIEW_HOVER_SUPPLIED) && !captured)
        AvSetHoverAgent(picked);
    const uint32_t kind = picked ? AvGetType(picked) : 0;
    if (kind == view.lastHoverKind)
        return;
    if (!kind)
        FrameResetCursor(frame);
    else if (kind == KIND_CHARACTER && AvCharGetAllegiance(picked) == ALLEGIANCE_ENEMY)
        SetCursorFile(frame, FILE_CURSOR_ENEMY);
    else
        SetCursorFile(frame, FILE_CURSOR_AGENT);
    view.lastHoverKind = kind;
}

bool SameKey(const float key[9]) {
    return s_frustum.known && std::memcmp(key, s_frustum.key, sizeof(s_frustum.key)) == 0;
}

bool CheckFrustum(const float eye[3], const float target[3], float fov) {
    float corners[8][3];
    float low[3] = {}, high[3] = {};
    for (uint32_t i = 0; i < 8; ++i) {
        const float x = (i & 2) ? 1.0f : -1.0f, y = (i & 1) ? 1.0f : -1.0f;
        GrTransformScreenToWorld(corners[i], x, y, i >> 2);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            low[axis] = i ? std::min(low[axis], corners[i][axis]) : corners[i][axis];
            high[axis] = i ? std::max(high[axis], corners[i][axis]) : corners[i][axis];
        }
    }
    bool valid = true;
    for (uint32_t axis = 0; axis < 3; ++axis)
        valid = valid && low[axis] >= -FRUSTUM_LIMIT && high[axis] <= FRUSTUM_LIMIT;
    if (valid)
        return true;
    LogMsgA(2, "Invalid frustum:");
    LogMsgA(2, "Fov = %f", double(fov));
    LogMsgA(2, "Position = %f, %f, %f", double(eye[0]), double(eye[1]), double(eye[2]));
    LogMsgA(2, "Target = %f, %f, %f", double(target[0]), double(target[1]), double(target[2]));
    LogMsgA(2, "Fov = %f", double(fov));
    for (uint32_t i = 0; i < 8; ++i)
        LogMsgA(2, "Point %u: %f, %f, %f", i, double(corners[i][0]), double(corners[i][1]),
                double(corners[i][2]));
    return false;
}

} // namespace

void GmViewTick(const FrameTickMsg& msg) {
    GmViewState& view = GmViewGetState();
    if (!GmViewIsObserving()) {
        Trace(GmViewStep::TickWalk);
        GmWalkTick(msg.smoothed);
    }
    Trace(GmViewStep::TickAgents);
    AvUpdate(msg.smoothed);
    Trace(GmViewStep::TickMissionClock);
    MissionCliProgressTick(msg.raw);
    view.misclickCount = std::max(0.0f, view.misclickCount - msg.smoothed);
}

void GmViewPreRender(uint32_t frame, const FrameUpdateMsg& msg) {
    GmViewState& view = GmViewGetState();
    Trace(GmViewStep::DownloadPump);
    DownloadPump();
    // The root ages the text caches each frame already.
    Trace(GmViewStep::QueueFlush);
    NetCliSetQueuePeriod(MissionCliGetScoreValue("MsgQueueFlushMs", 16));
    Trace(GmViewStep::CameraUpdate);
    GmCamUpdate(msg.smoothed, view.eye, view.target, &view.fov);
    // The camera has no view to give until a controller placed it.
    if (view.fov != 0.0f) {
        Trace(GmViewStep::CameraApply);
        GmViewApplyCamera(frame, view.eye, view.target, view.fov);
    }
    Trace(GmViewStep::AgentCamera);
    AvSetCamera(view.eye, view.target);
    Trace(GmViewStep::AgentTexts);
    AtAvoidUpdate();
    Trace(GmViewStep::PersonNotices);
    PersonUpdate(msg.smoothed);
    Trace(GmViewStep::Random);
    if (msg.extra)
        *static_cast<uint64_t*>(msg.extra) = RandomGetU32();
}

void GmViewCustomDraw() {
    GmViewState& view = GmViewGetState();
    if (view.flags & GM_VIEW_SCORE_RAISED)
        return;
    if ((view.flags & GM_VIEW_WORLD_MAP_FULL) && view.hiddenBits[GM_CONTROL_WORLD_MAP] == 0)
        return;
    Trace(GmViewStep::PostProcess);
    // Until the camera has placed the view, the graphics core's look-at and projection are
    // whoever drew last (another window, the map left before): no scene is drawn through them.
    const bool placed = view.fov != 0.0f;
    PostProcModelList frame = {view.drawList.Ptr(), view.drawList.Allocated(),
                               placed ? view.drawList.Count() : 0};
    PostProcModelList overlay = {view.reflectionList.Ptr(), view.reflectionList.Allocated(),
                                 placed ? view.reflectionList.Count() : 0};
    PostProcRender(&frame, &overlay, (view.flags & GM_VIEW_POSTFX) ? 1 : 0, &view.postFxLevel);
}

void GmViewSetStepTrace(GmViewStepTrace trace) {
    s_trace = trace;
}

void GmViewForgetCamera() {
    GmViewState& view = GmViewGetState();
    std::fill(std::begin(view.eye), std::end(view.eye), 0.0f);
    std::fill(std::begin(view.target), std::end(view.target), 0.0f);
    view.fov = 0;
    s_frustum = {};
}

void GmViewApplyCamera(uint32_t frame, const float eye[3], const float target[3], float fov) {
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, UP);
    ASSERTMSG(fov != 0.0f, "fov != 0.0f");
    const bool plain = CineCliIsActive() || ParamGetFlag(PARAM_FLAG_OLDFOV);
    FrameSetPerspective(frame, fov, VIEW_FRAME_FAR_PLANE,
                        plain ? PERSPECTIVE_PLAIN : PERSPECTIVE_VERTICAL);
    // The corners move only with the camera and the view's shape.
    const FrameRectF clip = FrameGetClipRect(frame);
    const float key[9] = {eye[0],           eye[1],    eye[2], target[0],
                          target[1],        target[2], fov,    clip.x2 - clip.x1,
                          clip.y2 - clip.y1};
    if (!SameKey(key)) {
        s_frustum.valid = CheckFrustum(eye, target, fov);
        std::memcpy(s_frustum.key, key, sizeof(key));
        s_frustum.known = true;
    }
    if (!s_frustum.valid)
        GrTransformIdentity(GR_TRANSFORM_VIEW);
}

void GmViewRender(uint32_t frame, float elapsed) {
    GmViewState& view = GmViewGetState();
    Trace(GmViewStep::ModelTime);
    ModelAdvanceTime(elapsed);
    // Until the camera has placed the view, the current frustum is whoever drew last (an
    // interface or a portrait's projection, which need not enclose any footprint on the
    // ground): the map's visibility must not be culled through it, so no scene is built.
    if (view.fov == 0.0f) {
        view.reflectionList.Shrink(0);
        view.drawList.Shrink(0);
        return;
    }
    Trace(GmViewStep::MapUpdate);
    MapPoint direction = {UP[0], UP[1], UP[2]};
    const MapPoint eye = {view.eye[0], view.eye[1], view.eye[2]};
    const MapPoint target = {view.target[0], view.target[1], view.target[2]};
    MapUpdate(elapsed, eye, target, {UP[0], UP[1], UP[2]}, &direction);
    const float forward[3] = {direction.x, direction.y, direction.z};
    ModelSetView(view.eye, forward);
    Trace(GmViewStep::CollectModels);
    view.reflectionList.Shrink(0);
    view.drawList.Shrink(0);
    MapCollectSwitch(true);
    uint32_t first = 0, count = 0;
    AvCollectModels(elapsed, &view.drawList, &first, &count);
    MapCollectSwitch(false);
    if (CineCliIsActive()) {
        FrameResetCursor(frame);
    } else if (view.hoverFrameCount++ % 4 == 0) {
        Trace(GmViewStep::HoverPick);
        HoverPick(frame);
    }
    Trace(GmViewStep::Reflection);
    ModelPushView();
    if (view.flags & GM_VIEW_REFLECTIONS)
        MapDrawReflection(elapsed, view.reflectionList.Count(), view.reflectionList.Ptr());
    else
        MapDrawReflection(elapsed, 0, nullptr);
    ModelPopView();
    Trace(GmViewStep::MapDraw);
    uint32_t postFx = 0;
    MapDraw(elapsed, &view.drawList, &view.reflectionList, &postFx, &view.postFxLevel);
    ViewFrameSetFlag(GM_VIEW_POSTFX, postFx != 0);
    if (GrDeviceExists())
        GrDeviceFlush(nullptr);
}
