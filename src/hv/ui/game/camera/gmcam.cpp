// The camera object: the mode requests pick the controller kind by priority, the controller
// moves the rig each frame, and the view query adds the shake and keeps the last view whose
// heading is defined. Tracked effects are kept with or without a controller and replayed to
// every new following controller.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmcamint.h"
#include "hv/ui/game/core/gmabsent.h"

namespace {

// Turns requests, agents, markers and lock-on targets into one live controller and reads the
// resulting view back out. The setters store their input in the single GmCamera and go through
// Select(), the one place that replaces the controller. The controllers write their result into
// the shared GmCamState, and GmCamQueryView reads only that state, so a view can be asked for at
// any time, even without a controller. GmCamUpdate is the one per-frame step: it must run for the
// shake to count down, for the turn rate to act and for the followed character to fade.
constexpr float MIN_ROTATION_SCALE = 0.001f;
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180;
constexpr float TURN_RATE_SCALE = 1600;
constexpr float FOV_MIN_DEGREES = 1, FOV_MAX_DEGREES = 179;
constexpr float FADE_FAR_SQ = 4225;  // 65 squared: not faded
constexpr float FADE_NEAR_SQ = 3025; // 55 squared: fully faded
// The linear form of the two squared limits above: 55 and 55 + 10 = 65. FadeFor tests the squares
// and interpolates with these, so all four numbers must change together.
constexpr float FADE_NEAR = 55, FADE_SPAN = 10;
constexpr uint32_t OPAQUE = 255;
constexpr float PREVIEW_DISTANCE = 400, PREVIEW_PITCH = 0.224f, PREVIEW_HEIGHT = 80;
constexpr uint32_t MODE_MISSIONS[] = {686, 687, 688};

// One tracked effect, hashed by the caller's key and not by the effect id, so that the same id can
// be present under several keys and each is removed on its own.
struct GmCamEffectRec : THashKeyVal<uint32_t> {
    uint32_t effectId = 0;
    uint32_t value = 0;
    THashLink<GmCamEffectRec> m_link;
};

using EffectTable = THash<GmCamEffectRec, THashKeyVal<uint32_t>>;

// The single camera, reached through Cam(). It owns the controller and the effect records; the
// state lives here and not in the controller, so the rig's position survives a change of
// controller.
struct GmCamera {
    uint32_t m_agent = 0;
    GmCamState state;
    GmCamController* m_controller = nullptr;
    float turnRate[2] = {0, 0};
    // The agent and fade last applied by FadeFollowed. They are compared each frame so that the
    // agent view is called only on a change; 0 with OPAQUE means nobody is faded.
    uint32_t fadedAgent = 0;
    uint32_t fade = OPAQUE;
    uint32_t lookAtTarget = 0;
    // The last view with a heading. The starting values already differ in x and y, so the fallback
    // in GmCamQueryView is usable before any real view was stored.
    float lastEye[3] = {1, 1, 1};
    float lastTarget[3] = {0, 0, 0};
    // A map marker that the observer and overview cameras can use in place of an agent.
    // GmCamSetAgent and GmCamSetMarker each clear the other one.
    uint32_t marker = 0;
    uint32_t reverseView = 0;
    // Seconds left for either kind of shake; 0 means none, whatever the other shake fields hold.
    float shakeTimeLeft = 0;
    float shakeAmplitude = 0;
    float splineActive = 0; // the spline period while the spline shake runs
    uint32_t kind = GM_CAM_KIND_FOLLOW;
    float splineAmplitude = 0;
    float splinePeriod = 0;
    float splineT = 0;
    // Three control points of x, y, z offsets, oldest first. AdvanceSpline shifts them by one when
    // a period has passed.
    float spline[3][3] = {};
    EffectTable effects{LINK_OFFSET(GmCamEffectRec, m_link)};
    // Raised by GmCamEndLockOn while a controller is running, and acted on by GmCamUpdate after
    // that controller has returned.
    bool lockOnLost = false;
    // Counts the runs of Select(), including those that end without a controller.
    uint32_t selections = 0;

    ~GmCamera() {
        // Program exit: no deactivation, the effects and the limiter's scratch freed.
        delete m_controller;
        FreeEffects();
    }
    void FreeEffects() {
        // The record is unlinked before it is deleted, because the table's links are stored inside
        // the record itself.
        while (GmCamEffectRec* rec = effects.Head()) {
            effects.Remove(rec);
            delete rec;
        }
    }
};

// One value per request, nonzero meaning active. It stands apart from the camera object, so
// GmCamReset has to clear both.
uint32_t s_mode[GM_CAM_REQUESTS] = {};
// This and the rotation scale are user settings: GmCamReset leaves them as they are.
float s_defaultFov = GM_CAM_DEFAULT_FOV;
float s_rotationScale = 1;
std::vector<const char*> s_logged;

GmCamera& Cam() {
    static GmCamera s_camera;
    static bool s_reset = false;
    if (!s_reset) {
        // The flag is raised before the reset, so a call of Cam() from within the reset would not
        // start it a second time.
        s_reset = true;
        GmCamStateReset(s_camera.state);
    }
    return s_camera;
}

// The table of requests in priority order and the kind each selects.
constexpr struct {
    uint32_t request, kind;
} PRIORITY[] = {
    {GM_CAM_REQUEST_FREE, GM_CAM_KIND_FREE},
    {GM_CAM_REQUEST_OVERVIEW, GM_CAM_KIND_OVERVIEW},
    {GM_CAM_REQUEST_OBSERVER, GM_CAM_KIND_OBSERVER},
    {GM_CAM_REQUEST_CINEMATIC, GM_CAM_KIND_CINEMATIC},
    {GM_CAM_REQUEST_ORBIT, GM_CAM_KIND_ORBIT},
    {GM_CAM_REQUEST_SPECIAL, GM_CAM_KIND_SPECIAL},
    {GM_CAM_REQUEST_FOLLOW_C, GM_CAM_KIND_FACING},
    {GM_CAM_REQUEST_FOLLOW_A, GM_CAM_KIND_WALK},
    {GM_CAM_REQUEST_FOLLOW_B, GM_CAM_KIND_MOVE},
};

// The first active row wins. With both FREE and OVERVIEW set the result is the free camera, and
// clearing FREE alone brings the overview back. Requests without a row, MOUSE and OUTPOST, never
// affect the kind.
uint32_t KindFromRequests() {
    for (const auto& row : PRIORITY)
        if (s_mode[row.request])
            return row.kind;
    return GM_CAM_KIND_FOLLOW;
}

void DropController(GmCamera& cam) {
    if (!cam.m_controller)
        return;
    // The controller gets the state once more to undo what it set there, such as flags and
    // distance limits. This has to happen before a successor is created, or the undoing would
    // overwrite the successor's settings.
    cam.m_controller->Deactivate(cam.state);
    delete cam.m_controller;
    cam.m_controller = nullptr;
}

void ReplayEffects(GmCamera& cam) {
    ASSERTMSG(cam.m_controller, "m_controller");
    for (GmCamEffectRec* rec = cam.effects.Head(); rec; rec = cam.effects.Next(rec))
        cam.m_controller->EffectAdded(rec->effectId);
}

bool IsFollowing(uint32_t kind) {
    return kind == GM_CAM_KIND_FOLLOW || kind == GM_CAM_KIND_WALK || kind == GM_CAM_KIND_MOVE ||
           kind == GM_CAM_KIND_FACING;
}

// Makes the controller for an agent whose view has just been validated. The kinds FREE, OBSERVER
// and OVERVIEW are dealt with in Select() and do not get here; the four following kinds share one
// controller class and pass their kind to it.
GmCamController* CreateForAgent(GmCamera& cam) {
    switch (cam.kind) {
    case GM_CAM_KIND_CINEMATIC:
        return GmCamCreateCinematic();
    case GM_CAM_KIND_ORBIT:
        return GmCamCreateOrbit(cam.state, cam.m_agent);
    case GM_CAM_KIND_SPECIAL:
        return GmCamCreateSpecial(cam.state);
    default:
        return GmCamCreateFollow(cam.state, cam.kind, cam.lookAtTarget);
    }
}

// Replaces the controller according to cam.kind, the agent, the marker and the look-at target,
// which callers must therefore store first. The old controller goes in every case, even if nothing
// takes its place. It must not be called from inside a controller's own method, because it deletes
// that controller.
void Select() {
    GmCamera& cam = Cam();
    DropController(cam);
    ++cam.selections;
    switch (cam.kind) {
    case GM_CAM_KIND_FREE:
        cam.m_controller = GmCamCreateFree(cam.state);
        return;
    case GM_CAM_KIND_OBSERVER:
    case GM_CAM_KIND_OVERVIEW:
        // These two kinds need something to look at. With neither an agent nor a marker there is
        // no controller until GmCamSetAgent or GmCamSetMarker selects again.
        if (!cam.m_agent && !cam.marker)
            return;
        cam.m_controller = cam.kind == GM_CAM_KIND_OBSERVER
                               ? GmCamCreateObserver(cam.state, cam.m_agent, cam.marker)
                               : GmCamCreateOverview(cam.state, cam.m_agent, cam.marker);
        return;
    default:
        break;
    }
    if (cam.m_agent && AvValidate(cam.m_agent)) {
        cam.m_controller = CreateForAgent(cam);
        if (IsFollowing(cam.kind))
            ReplayEffects(cam);
        return;
    }
    // No agent, or one without a valid view: a plain following controller stands in, while
    // cam.kind keeps the requested kind. A later GmCamSetAgent selects again and can then make the
    // requested one.
    cam.m_controller = GmCamCreateFollow(cam.state, GM_CAM_KIND_FOLLOW, cam.lookAtTarget);
}

// Moves the curve on by one period. The copies must go from oldest to newest, or a point would be
// lost; the new last point lies within half the amplitude on each axis.
void AdvanceSpline(GmCamera& cam) {
    std::memcpy(cam.spline[0], cam.spline[1], sizeof(cam.spline[0]));
    std::memcpy(cam.spline[1], cam.spline[2], sizeof(cam.spline[1]));
    for (float& value : cam.spline[2])
        value = (RandomFloat() - 0.5f) * cam.splineAmplitude;
}

void StepShake(GmCamera& cam, float seconds) {
    // The spline fields are cleared on the first step after the time ran out. Left set,
    // splineActive would make a later random shake follow the old curve.
    if (cam.shakeTimeLeft == 0) {
        if (cam.splineActive != 0) {
            cam.splineActive = cam.splinePeriod = cam.splineAmplitude = cam.splineT = 0;
            std::memset(cam.spline, 0, sizeof(cam.spline));
        }
        return;
    }
    cam.shakeTimeLeft = std::max(0.0f, cam.shakeTimeLeft - seconds);
    if (cam.splineActive == 0)
        return;
    cam.splineT += seconds / cam.splinePeriod;
    if (cam.splineT < 1)
        return;
    // A long frame passes whole periods: after three advances every control point is new.
    const float periods = std::floor(cam.splineT);
    // Example: splineT 0.9, a frame of 0.8 s and a period of 0.5 s give 0.9 + 1.6 = 2.5, so two
    // advances, and 0.5 remains. A whole number is taken off, which keeps splineT in the range
    // from 0 to below 1 that the curve needs.
    for (int i = 0; i < 3 && i < periods; ++i)
        AdvanceSpline(cam);
    cam.splineT -= periods;
}

// Maps a squared distance to an opacity of 0 to 255, linear between 55 and 65. Example: 3600 has
// the root 60, (60 - 55) / 10 = 0.5, and 0.5 * 255 rounds to about 128. Outside the band no root
// is taken.
uint32_t FadeFor(float d2) {
    if (d2 >= FADE_FAR_SQ)
        return OPAQUE;
    if (d2 <= FADE_NEAR_SQ)
        return 0;
    // The fast root may land a little below 55: never ask the rounding for less than 0.
    const float fraction = std::max(0.0f, (MathFastSqrt(d2) - FADE_NEAR) / FADE_SPAN);
    const unsigned fade = MathRoundToUnsigned(fraction * 255);
    // Just below 65 the fast root may also land a little too high, which would give a value above
    // 255.
    return fade >= 256 ? OPAQUE : fade;
}

void SetAgentFade(uint32_t agent, uint32_t fade) {
    AvSetFade(agent, fade);
    CharCliSetHiddenByCamera(fade == 0 ? 1 : 0);
}

void FadeFollowed(GmCamera& cam, const float eye[3], const float target[3]) {
    const float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    float d2 = MathVec3LengthSq(d);
    // A NaN compares false with both limits in FadeFor, so it is replaced before any distance
    // test.
    if (std::isnan(d2))
        d2 = GM_CAM_UNSET;
    // The fading applies to the focus agent, which need not be cam.m_agent. From 65 on there is no
    // agent to fade, which also releases the one faded before.
    const uint32_t agent = d2 < FADE_FAR_SQ ? AvGetFocusAgent() : 0;
    const uint32_t fade = FadeFor(d2);
    if (agent == cam.fadedAgent && fade == cam.fade)
        return;
    // The former agent is restored first. The hidden flag that SetAgentFade sets takes no agent,
    // so restoring last would clear what the new agent has just set.
    if (cam.fadedAgent && cam.fadedAgent != agent && AvValidate(cam.fadedAgent))
        SetAgentFade(cam.fadedAgent, OPAQUE);
    if (agent && AvValidate(agent))
        SetAgentFade(agent, fade);
    cam.fadedAgent = agent;
    cam.fade = fade;
}

bool HasEffect(const GmCamera& cam, uint32_t effectId) {
    for (GmCamEffectRec* rec = cam.effects.Head(); rec; rec = cam.effects.Next(rec))
        if (rec->effectId == effectId)
            return true;
    return false;
}

void ResetObject(GmCamera& cam) {
    // The controller goes before the state is reset, because its Deactivate still writes to the
    // state. The kind is then set without Select(), so no controller exists until the next
    // selection. FOLLOW matches the kind of an empty request table, which the caller has to clear
    // as well.
    DropController(cam);
    cam.m_agent = 0;
    cam.FreeEffects();
    GmCamStateReset(cam.state);
    cam.turnRate[0] = cam.turnRate[1] = 0;
    const float one[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
    std::memcpy(cam.lastEye, one, sizeof(one));
    std::memcpy(cam.lastTarget, zero, sizeof(zero));
    cam.fadedAgent = 0;
    cam.fade = OPAQUE;
    cam.lookAtTarget = cam.marker = cam.reverseView = 0;
    cam.shakeTimeLeft = cam.shakeAmplitude = cam.splineActive = 0;
    cam.kind = GM_CAM_KIND_FOLLOW;
    cam.lockOnLost = false;
}

} // namespace

GmCamState& GmCamGetState() {
    return Cam().state;
}

// The pointer is valid only until the next selection, which deletes the controller.
GmCamController* GmCamGetController() {
    return Cam().m_controller;
}

uint32_t GmCamGetKind() {
    return Cam().kind;
}

uint32_t GmCamGetSelections() {
    return Cam().selections;
}

uint32_t GmCamGetLookAtTarget() {
    return Cam().lookAtTarget;
}

void GmCamGetFade(uint32_t* agent, uint32_t* fade) {
    *agent = Cam().fadedAgent;
    *fade = Cam().fade;
}

// Only leaves a note, because selecting here would delete the controller that is making the call.
void GmCamEndLockOn() {
    Cam().lockOnLost = true;
}

// Messages are told apart by their pointer, not their text, and the pointer is kept. Pass a string
// literal or other storage that outlives the list; GmCamReset empties it, after which a message
// can appear again.
void GmCamLogOnce(const char* what) {
    for (const char* logged : s_logged)
        if (logged == what)
            return;
    s_logged.push_back(what);
    LogMsgA(2, "%s", what);
}

float GmCamGetDefaultFov() {
    return s_defaultFov;
}

// Reads the view without advancing time. It does change lastEye and lastTarget, and a random shake
// draws a new offset on each call, so two queries in one frame can differ.
void GmCamQueryView(bool allowReverse, float eye[3], float target[3], float* fov) {
    GmCamera& cam = Cam();
    const GmCamState& state = cam.state;
    std::memcpy(eye,
                allowReverse && cam.reverseView ? state.aimSmoother.current
                                                : state.eyeSmoother.current,
                3 * sizeof(float));
    std::memcpy(target, state.targetSmoother.current, 3 * sizeof(float));
    *fov = state.fov;
    ASSERTMSG(*fov != 0.0f, "*fov != 0.0f");
    if (cam.shakeTimeLeft != 0) {
        float offset[3];
        if (cam.splineActive == 0) {
            for (float& value : offset)
                value = (RandomFloat() - 0.5f) * cam.shakeAmplitude;
        } else {
            CurveQuadWeights(cam.splineT, cam.spline[0], cam.spline[1], cam.spline[2], offset);
        }
        // Eye and target get the same offset: the shake shifts the view without turning it.
        for (int i = 0; i < 3; ++i) {
            eye[i] += offset[i];
            target[i] += offset[i];
        }
    }
    // Straight down the look-at transform has no heading: keep the last view that had one.
    if (target[0] == eye[0] && target[1] == eye[1]) {
        std::memcpy(eye, cam.lastEye, sizeof(cam.lastEye));
        std::memcpy(target, cam.lastTarget, sizeof(cam.lastTarget));
        return;
    }
    std::memcpy(cam.lastEye, eye, sizeof(cam.lastEye));
    std::memcpy(cam.lastTarget, target, sizeof(cam.lastTarget));
}

void GmCamUpdate(float seconds, float eye[3], float target[3], float* fov) {
    GmCamera& cam = Cam();
    // The shake is stepped ahead of the controller test, so that its time runs out even while
    // there is no controller.
    StepShake(cam, seconds);
    if (!cam.m_controller)
        return;
    if (cam.turnRate[0] != 0 || cam.turnRate[1] != 0) {
        // Example: a rate of 1 over a frame of 0.016 s gives 0.016 * 1600 = 25.6 drag units.
        // Scaling by the time makes the turn independent of the frame rate. The vertical sign was
        // already settled in GmCamSetTurnRate.
        const float delta[2] = {cam.turnRate[0] * seconds * TURN_RATE_SCALE,
                                cam.turnRate[1] * seconds * TURN_RATE_SCALE};
        cam.m_controller->Drag(cam.state, 4, delta);
        cam.state.dragTimer = 0;
    }
    const int placed = cam.m_controller->Update(cam.state, seconds, cam.m_agent);
    if (cam.lockOnLost) {
        // The look-at target lost its view during the update: follow without it.
        cam.lockOnLost = false;
        GmCamLogOnce("Camera look-at target has no view: the lock-on ends.");
        cam.lookAtTarget = 0;
        Select();
    }
    // The controller could not place the rig: the caller's outputs stay untouched, and so does the
    // fade.
    if (!placed)
        return;
    GmCamQueryView(true, eye, target, fov);
    if (HasEffect(cam, GM_CAM_EFFECT_HIGH))
        return;
    FadeFollowed(cam, eye, target);
}

void GmCamGetView(float eye[3], float target[3], float* fov) {
    ASSERTMSG(eye, "position");
    ASSERTMSG(target, "target");
    ASSERTMSG(fov, "fov");
    std::memset(eye, 0, 3 * sizeof(float));
    std::memset(target, 0, 3 * sizeof(float));
    *fov = 0;
    GmCamQueryView(true, eye, target, fov);
}

void GmCamGetViewVector(float vector[3], bool allowReverse) {
    float eye[3], target[3], fov;
    GmCamQueryView(allowReverse, eye, target, &fov);
    for (int i = 0; i < 3; ++i)
        vector[i] = target[i] - eye[i];
}

void GmCamSetMode(uint32_t request, uint32_t value) {
    ASSERTMSG(request < GM_CAM_REQUESTS, "mode < arrsize(s_mode)");
    s_mode[request] = value;
    const uint32_t kind = KindFromRequests();
    if (kind == Cam().kind)
        return;
    // The kind is stored before Select(), which reads it. An unchanged kind returns above, so the
    // controller keeps its internal state.
    Cam().kind = kind;
    Select();
}

uint32_t GmCamGetMode(uint32_t request) {
    ASSERTMSG(request < GM_CAM_REQUESTS, "mode < arrsize(s_mode)");
    return s_mode[request];
}

// Selects again even for the same id, since the agent's view may have become valid in the
// meantime.
void GmCamSetAgent(uint32_t agentId) {
    Cam().m_agent = agentId;
    Cam().marker = 0;
    Select();
}

void GmCamSetMarker(uint32_t markerId) {
    Cam().m_agent = 0;
    Cam().marker = markerId;
    Select();
}

void GmCamOnAgentRemoved(uint32_t agentId) {
    GmCamera& cam = Cam();
    if (agentId != cam.m_agent)
        return;
    cam.m_agent = 0;
    // The cinematic controller is made without an agent and goes on without one. When its request
    // ends, Select() finds m_agent cleared.
    if (cam.kind != GM_CAM_KIND_CINEMATIC)
        Select();
}

// Works as a toggle. A new id locks on; the current target's id, the followed agent's id or 0 ends
// a lock-on if there is one, and otherwise nothing happens.
void GmCamSetTarget(uint32_t agentId) {
    GmCamera& cam = Cam();
    if (agentId && agentId != cam.m_agent && agentId != cam.lookAtTarget) {
        cam.lookAtTarget = agentId;
        Select();
    } else if (cam.lookAtTarget) {
        cam.lookAtTarget = 0;
        Select();
    }
}

bool GmCamIsModeEffect(uint32_t effectId) {
    const uint32_t mission = MissionCliGetMissionId();
    bool modeMission = false;
    for (uint32_t id : MODE_MISSIONS)
        modeMission = modeMission || mission == id;
    if (!modeMission)
        return false;
    return (effectId >= 0x906 && effectId <= 0x917) || (effectId >= 0x961 && effectId <= 0x968) ||
           effectId == 0x96A;
}

void GmCamAddEffect(const GmCamEffect& effect) {
    // The mode comes first, so that the special controller already exists when EffectAdded is
    // called below. Select() replays the table only to following kinds, so it would otherwise miss
    // this effect.
    if (GmCamIsModeEffect(effect.effectId))
        GmCamSetMode(GM_CAM_REQUEST_SPECIAL, 1);
    GmCamera& cam = Cam();
    auto* rec = new GmCamEffectRec;
    rec->m_key = effect.key;
    rec->effectId = effect.effectId;
    rec->value = effect.value;
    cam.effects.Add(rec, HashKeyDword(effect.key));
    // Without a controller the next selection replays the table.
    if (cam.m_controller)
        cam.m_controller->EffectAdded(effect.effectId);
}

void GmCamRemoveEffect(uint32_t key) {
    GmCamera& cam = Cam();
    GmCamEffectRec* rec = cam.effects.Find(THashKeyVal<uint32_t>(key));
    if (!rec)
        return;
    // The id is copied because the record is deleted before the mode changes. The record must be
    // gone by then: leaving the special mode can select a following controller, and ReplayEffects
    // would hand it the removed effect.
    const uint32_t effectId = rec->effectId;
    if (cam.m_controller)
        cam.m_controller->EffectRemoved(effectId);
    cam.effects.Remove(rec);
    delete rec;
    if (GmCamIsModeEffect(effectId))
        GmCamSetMode(GM_CAM_REQUEST_SPECIAL, 0);
}

void GmCamDrag(uint32_t flags, const float delta[2]) {
    GmCamera& cam = Cam();
    if (cam.m_controller) {
        const float d[2] = {delta[0], (cam.state.flags & GM_CAM_INVERT_Y) ? -delta[1] : delta[1]};
        cam.m_controller->Drag(cam.state, flags, d);
    }
    cam.state.dragTimer = 0;
}

void GmCamZoom(float notches) {
    GmCamera& cam = Cam();
    if (cam.m_controller)
        cam.m_controller->Wheel(cam.state, notches);
    cam.state.dragTimer = 0;
}

// The inversion is applied when the rate is stored, so the kept rate has the sign that was valid
// at this call.
void GmCamSetTurnRate(const float rate[2]) {
    GmCamera& cam = Cam();
    cam.turnRate[0] = rate[0];
    cam.turnRate[1] = (cam.state.flags & GM_CAM_INVERT_Y) ? -rate[1] : rate[1];
}

void GmCamNoteWalkInput() {
    Cam().state.walkTimer = 0;
}

void GmCamNoteMoveClick() {
    Cam().state.moveClickTimer = 0;
}

void GmCamNoteSelectClick() {
    Cam().state.selectClickTimer = 0;
}

void GmCamSetFreeLook(bool on) {
    GmCamState& state = Cam().state;
    state.flags = on ? state.flags | GM_CAM_FREE_LOOK : state.flags & ~GM_CAM_FREE_LOOK;
}

bool GmCamIsFreeLook() {
    return Cam().state.flags & GM_CAM_FREE_LOOK;
}

void GmCamSetInvertY(bool on) {
    GmCamState& state = Cam().state;
    state.flags = on ? state.flags | GM_CAM_INVERT_Y : state.flags & ~GM_CAM_INVERT_Y;
}

void GmCamSetReverseView(bool on) {
    // Turning the reverse view on is ignored while the free camera is requested; turning it off is
    // always accepted.
    if (!on || !s_mode[GM_CAM_REQUEST_FREE])
        Cam().reverseView = on ? 1 : 0;
}

// The amplitude is the full width: 40 moves each axis by at most 20 either way. It is used only
// while splineActive is 0.
void GmCamSetShake(float amplitude, float seconds) {
    Cam().shakeAmplitude = amplitude;
    Cam().shakeTimeLeft = seconds;
}

void GmCamStartSplineShake(float amplitude, float period, float seconds) {
    // The shake comes with a game event: a period that cannot pace the curve is dropped.
    if (!(period > 0) || !std::isfinite(period) || !std::isfinite(seconds / period)) {
        GmCamLogOnce("Camera spline shake without a usable period: dropped.");
        return;
    }
    GmCamera& cam = Cam();
    cam.splineAmplitude = amplitude;
    cam.splinePeriod = period;
    cam.splineT = 0;
    std::memset(cam.spline, 0, sizeof(cam.spline));
    // Three advances fill all the control points, so the curve starts at a random offset and not
    // at the zeros just written.
    for (int i = 0; i < 3; ++i)
        AdvanceSpline(cam);
    cam.shakeAmplitude = 0;
    cam.shakeTimeLeft = seconds;
    cam.splineActive = period;
}

void GmCamReset() {
    for (uint32_t& request : s_mode)
        request = 0;
    ResetObject(Cam());
    s_logged.clear();
}

bool GmCamComputePreview(const float position[2], float yaw, float eye[3], float target[3]) {
    float rect[4];
    MapGetRect(rect);
    // The altitude query answers one unit inside the edge for a point off the map.
    if (position[0] < rect[0] || position[0] > rect[2] || position[1] < rect[1] ||
        position[1] > rect[3])
        return false;
    float z = 0;
    if (!MapQueryAltitude({position[0], position[1], 0, 0}, 0, &z, nullptr))
        return false;
    target[0] = position[0];
    target[1] = position[1];
    // Heights grow toward negative z, so subtracting 80 raises the target: ground at -50 gives
    // -130.
    target[2] = z - PREVIEW_HEIGHT;
    const float c = std::cos(PREVIEW_PITCH);
    // The eye stands 400 back against the yaw and is tilted up by the pitch: about 390 along the
    // ground and 89 higher. For yaw 0 and a target x of 100 the eye's x is about -290.
    eye[0] = target[0] - PREVIEW_DISTANCE * (std::cos(yaw) * c);
    eye[1] = target[1] - PREVIEW_DISTANCE * (std::sin(yaw) * c);
    eye[2] = target[2] - PREVIEW_DISTANCE * std::sin(PREVIEW_PITCH);
    return true;
}

bool GmCamGetStartView(const float start[2], float facing, float position[3], float target[3]) {
    return GmCamComputePreview(start, facing, position, target);
}

void GmCamSetFovDegrees(float degrees) {
    // A preference value: a view without a field of view cannot be drawn.
    if (!(degrees >= FOV_MIN_DEGREES && degrees <= FOV_MAX_DEGREES)) {
        LogMsgA(2, "Camera field of view of %g degrees refused.", double(degrees));
        return;
    }
    s_defaultFov = degrees * DEGREES_TO_RADIANS;
}

float GmCamGetFovDegrees() {
    return s_defaultFov / DEGREES_TO_RADIANS;
}

void GmCamSetRotationScale(float scale) {
    s_rotationScale = std::max(scale, MIN_ROTATION_SCALE);
}

float GmCamGetRotationScale() {
    return s_rotationScale;
}
