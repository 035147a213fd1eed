/*
 * Draws a character figure inside a UI frame and turns control messages into changes of its looks,
 * equipment, camera and light. GmDollProc offers each message to OnControl first and then passes
 * mouse and render messages to the doll. Messages about looks act on the composite at once, while
 * a view sets spring targets that Render steps before it places the eye and lights and draws. The
 * shown composite is either a duplicate of the doll's own or one handed in, and much of the code
 * branches on that. A view requested too early waits until Render finds the model loaded and
 * posed.
 */
#include "hv/ui/game/doll/gmdoll.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constchar.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlinstance.h"

// The row index is the view number, so rows cannot be reordered without changing the views callers
// ask for. The third value is the field of view in radians, where DOLL_FOV_FIT tells GetViewTarget
// to work it out from the model. Only view 1 has the face flag, which also turns the heading.
const GmDollViewRow GM_DOLL_VIEWS[DOLL_VIEWS] = {
    {36543, 8.7f, 0.22f, 0, false},      {36543, -13.5f, 0.51f, 0, true},
    {39456, -9.5f, 0.53f, 0, false},     {39456, 0.1f, DOLL_FOV_FIT, 0, false},
    {39456, 0, 0.09f, 0, false},         {39456, 0.1f, 0.18f, -27.7f, false},
    {2393036, 34, 0.9075713f, 0, false}, {1595533979, 3.7f, 0.42f, 0, false},
    {154318968, 3.7f, 0.42f, 0, false},  {36543, 0, 0.33f, 0, false},
    {36543, -20, 0.5f, 0, false},        {39456, 0, 0.22f, 0, false},
    {154313745, 12, 0.4f, 0, false},     {154318968, 0, 0.25f, 0, false},
};

// The second light has no secondary colour and both its turns are 0, so it shines exactly along
// the line of sight. The first is turned away from that line by its last two values.
const GmDollLight GM_DOLL_LIGHTS[2] = {
    {{0x86, 0xA4, 0xD1}, 0.347f, {0x70, 0x62, 0x62}, 1.0f, 0.2538660f, 0.5077320f},
    {{0xFF, 0xCD, 0x7D}, 0.3232320f, {0, 0, 0}, 0, 0, 0},
};

namespace {

constexpr float TWO_PI = 6.28318531f;
constexpr float WHOLE_FOV = 0.9075713f; // 52 degrees: the whole figure
// This is 10 degrees. It is the lower limit for a fitted field of view and the fixed one for a
// narrow composite.
constexpr float NARROW_FOV = 0.17453294f;
// A quarter turn: the cosine is 0 and the sine 1, so the eye starts on the figure's positive y
// side.
constexpr float START_HEADING = 1.5707964f;
constexpr float START_CAMERA[3] = {0, 0, -34};
// Camera height at zoom 0 in FollowView. Up is negative z here, so this point lies above the
// model's origin; the next value replaces it for figures scaled by the normalise style.
constexpr float BASE_HEIGHT = -40.12f;
constexpr float NORMALISED_BASE_HEIGHT = -34;
constexpr float NORMALISED_HEIGHT = 72;
constexpr float EYE_DISTANCE = 110;
// These two values belong to EYE_DISTANCE: 110 * sin(7 degrees) gives the rise of 13.4056.
// Changing the distance means working out the rise again.
constexpr float EYE_NEAR_COS = 0.99254614f; // 7 degrees above the target
constexpr float EYE_NEAR_RISE = 13.405627f;
constexpr float FIT_FACTOR = 0.7f;
constexpr float FAR_PLANE = 250;
constexpr float CAMERA_SMOOTHING = 0.25f;
constexpr float ZOOM_SMOOTHING = 0.5f;
// Radians for each unit of mouse travel: a drag of 100 units turns the doll by 0.2, about 11
// degrees.
constexpr float DRAG_TURN = 0.002f;
// Zoom doubles this amount, so a drag of 500 units covers the whole range from 0 to 1.
constexpr float DRAG_ZOOM = 0.001f;
constexpr float LIGHT_BOOST = 1.5f;
constexpr float DOLL_UP[3] = {0, 0, -1};
constexpr uint32_t MOUSE_FLAGS_ALWAYS = 0x11;
constexpr uint32_t MOUSE_FLAGS_TURN = 0x4;
constexpr uint32_t MOUSE_FLAGS_VIEW = 0x22;
constexpr uint32_t MOUSE_NO_TURN = 0x2; // the drag record's modifier that only zooms
constexpr uint32_t CENTER_POINT_KIND = 2;
constexpr uint32_t DRAW_POSE = 4;
constexpr uint32_t SLOT_INITIAL = 0x2;
constexpr uint32_t KIND_FIRST = 6;
constexpr uint32_t KIND_SECOND = 7;
constexpr uint32_t LIGHT_ZONE_FLAGS = 1;
constexpr uint32_t LIGHT_DIRECTIONAL = 0;
constexpr uint16_t ALL_PARTS = 0xFFFF;

// Backdrop.
constexpr float BACKDROP_CENTER[2] = {0, 0};
constexpr float BACKDROP_RADIUS = 184.36874f;
constexpr float BACKDROP_Z[2] = {131.26253f, -131.26253f};
constexpr uint32_t BACKDROP_SEGMENTS = 32;
// The eye stands outside the ring's radius of 184.37 and does not follow the doll's heading, so
// turning the figure leaves the backdrop still.
constexpr float BACKDROP_EYE[3] = {0, 220.22021f, 0};
constexpr float BACKDROP_TARGET[3] = {0, 0, 0};
constexpr float BACKDROP_DEPTH = 48000;
// Phase grows by 0.1 a second, so it wraps after 40960 seconds, a little over 11 hours. The limit
// keeps the float small enough for fine steps.
constexpr float BACKDROP_PHASE_WRAP = 4096;
constexpr float BACKDROP_SCROLL_0 = 0.4f;
constexpr float BACKDROP_SCALE_0 = 6.141414f;
constexpr float BACKDROP_SCROLL_1 = -0.6f;
constexpr float BACKDROP_SCALE_1 = 3.878788f;
constexpr uint32_t BACKDROP_MATERIAL_FLAGS = 992;

// The real composites, models and device.
const GmDollOps REAL_OPS = {
    .compositeCreate =
        [](uint32_t kind, uint32_t halfRes, uint32_t appearance, HandleRec** model) {
            const float origin[3] = {0, 0, 0};
            return CompositePlayerCreate(kind, halfRes, appearance, origin, model, nullptr);
        },
    .compositeSetAppearance =
        [](HandleRec* composite, uint32_t word) {
            return CompositeSetAppearance(composite, word, nullptr);
        },
    .compositeSetPartMasks = CompositeSetPartMasks,
    .compositeSetEmblem = [](HandleRec* composite, const uint32_t* emblem,
                             uint32_t team) { CompositeSetEmblem(composite, emblem, team); },
    .compositeSetTeamColor = CompositeSetTeamColor,
    .compositeClearEmblem = CompositeClearEmblem,
    .compositeAddComponent = CompositeAddComponentFile,
    .compositeGetModel = CompositeGetModel,
    .setSlot =
        [](HandleRec* composite, HandleRec* model, const uint32_t* items, const uint32_t* dyes,
           uint32_t slot,
           uint32_t flags) { UiCharModelSetSlot(composite, model, items, dyes, slot, flags); },
    .itemValidate = ItemCliValidate,
    .duplicate = HandleDuplicate,
    .close = HandleClose,
    .modelIsLoaded = ModelIsLoaded,
    .modelIsPosed = ModelIsPosed,
    .modelGetCenterPoint =
        [](HandleRec* model, float position[3], float* radius) {
            return ModelGetCenterPoint(model, CENTER_POINT_KIND, position, radius);
        },
    .modelGetAttachPoints = ModelGetAttachPoints,
    .modelGetBoundingCylinder = ModelGetBoundingCylinder,
    .modelGetScale = ModelGetScale,
    .modelSetScale = ModelSetScale,
    .modelSetOpacity = ModelSetOpacity,
    .modelDraw = ModelDraw,
    .materialMode = ModelGetMaterialMode,
    .prepare =
        [](uint32_t count, HandleRec* const* models, HandleRec* zone) {
            // Both calls work on whole arrays of models. Render makes them while its own view and
            // projection are still pushed.
            GrModelsSetFrustum(count, models);
            GrModelsSetLightZone(count, models, zone);
        },
    .clearDepth =
        [] {
            // Only depth is cleared, so whatever colour is already on the screen behind the doll
            // stays.
            const uint32_t black = 0xFF000000;
            GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &black);
        },
    .render = [](uint32_t count,
                 HandleRec* const* models) { GrDeviceRenderModels(nullptr, count, models, 0); },
};

// Returns a reference to the pointer so that GmDollSetOpsForTest can replace the table. Swap it
// only while no doll holds composites, because CloseIf closes handles through whichever table is
// current.
const GmDollOps*& Ops() {
    static const GmDollOps* s_ops = &REAL_OPS;
    return s_ops;
}

// Setting the handle to null makes a second close harmless and lets the asserts in CreateComposite
// tell that nothing is held. Use it for handles that came from the Ops table; lights and backdrop
// parts are closed with HandleClose directly.
void CloseIf(HandleRec*& handle) {
    if (handle)
        Ops()->close(handle);
    handle = nullptr;
}

HandleRec* TextureOf(uint32_t fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, 0);
}

// The ring behind the figure, its two scrolling layers tinted by a spring-driven colour.
struct DollBackdrop {
    // Channels 0 to 2 are red, green and blue on a scale of 0 to 255, starting at black. Channel 3
    // receives the message's alpha, but the drawn alpha comes from opacity.
    UiSpring1 color[4] = {{CAMERA_SMOOTHING, 0, 0, 0},
                          {CAMERA_SMOOTHING, 0, 0, 0},
                          {CAMERA_SMOOTHING, 0, 0, 0},
                          {CAMERA_SMOOTHING, 0, 0, 0}};
    // Stays null when the art or the ring could not be made; the other backdrop functions then
    // skip their drawing work.
    HandleRec* model = nullptr;
    float opacity = 1;
    float phase = 0;
    bool multiPass = false;
};

// Tries the three-pass material first when asked to, then falls back to the plain three-texture
// one. Returns null if either texture is missing, and otherwise a handle the caller must close.
HandleRec* BackdropMaterial(bool multiPass) {
    HandleRec* textures[3] = {TextureOf(DOLL_BACKDROP_FILE_A), TextureOf(DOLL_BACKDROP_FILE_B),
                              nullptr};
    // The second texture is used twice. Its own duplicated handle lets the loop at the end close
    // each slot once without closing the same handle twice.
    textures[2] = textures[1] ? HandleDuplicate(textures[1]) : nullptr;
    HandleRec* material = nullptr;
    const int32_t texArray[3] = {0, 0, 0};
    // The first texture has no transform, while the other two use transforms 0 and 1, the same
    // indices BackdropStep writes. Changing one side alone would stop a layer from scrolling.
    const uint32_t texTransform[3] = {uint32_t(-1), 0, 1};
    if (multiPass && textures[0] && textures[1]) {
        const uint32_t bufferOps[3] = {7, 4, 4};
        const uint32_t stages[3] = {1, 1, 1};
        // The argument words select each stage's sources; the operations are the core's.
        const uint32_t argFlags[3] = {9, 0x109, 0x312};
        const uint32_t colorOps[3] = {0, 13, 13};
        const uint32_t alphaOps[3] = {0, 0, 13};
        const uint32_t texFlags[3] = {0x600, 0xE00, 0xE00};
        material =
            GrMaterialCreatePasses(3, bufferOps, stages, 3, argFlags, textures, colorOps, alphaOps,
                                   texFlags, texArray, texTransform, BACKDROP_MATERIAL_FLAGS, 0);
        // The device may refuse a material that was built without error. Dropping it here lets the
        // plain version below be tried.
        if (material && !GrDeviceCheckMaterial(nullptr, material)) {
            HandleClose(material);
            material = nullptr;
        }
    }
    if (!material && textures[0] && textures[1]) {
        const uint32_t ops[3] = {0, 4, 4};
        const uint32_t texFlags[3] = {0x600, 0xE1A, 0xE1A};
        material = GrMaterialCreate(3, textures, ops, texFlags, texArray, texTransform,
                                    BACKDROP_MATERIAL_FLAGS, 1);
    }
    if (!material)
        LOGMSGONCEA(2, "Doll: backdrop art %u/%u missing, drawn without it", DOLL_BACKDROP_FILE_A,
                    DOLL_BACKDROP_FILE_B);
    // These handles belong to this function, so they are closed whether or not a material was
    // made.
    for (HandleRec* texture : textures) {
        if (texture)
            HandleClose(texture);
    }
    return material;
}

// Returns an object even when the art is missing, so colour and opacity messages still have a
// place to store their values. It is built by placement in MemNew memory and has to be released
// through BackdropDestroy.
DollBackdrop* BackdropCreate(bool multiPass) {
    DollBackdrop* backdrop = new (MemNew(sizeof(DollBackdrop))) DollBackdrop;
    backdrop->multiPass = multiPass;
    if (HandleRec* material = BackdropMaterial(multiPass)) {
        backdrop->model = GrBuildRingModel(BACKDROP_CENTER, BACKDROP_RADIUS, BACKDROP_Z,
                                           BACKDROP_SEGMENTS, material);
        HandleClose(material);
        if (backdrop->model) {
            // The ring takes its placement from the current world transform, so an identity is
            // pushed to keep any transform left by other drawing out of it.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(backdrop->model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    return backdrop;
}

void BackdropDestroy(DollBackdrop* backdrop) {
    if (!backdrop)
        return;
    if (backdrop->model)
        HandleClose(backdrop->model);
    // Memory from MemNew holds an object built by placement new, so the destructor is called by
    // hand before the memory goes back.
    backdrop->~DollBackdrop();
    MemDelete(backdrop);
}

void BackdropStep(DollBackdrop* backdrop, float seconds) {
    for (UiSpring1& channel : backdrop->color)
        UiSpring1Step(&channel, seconds);
    // Phase advances before the check for a model, like the colour springs, so the state moves the
    // same way with or without art.
    backdrop->phase = std::fmod(backdrop->phase + seconds / 10, BACKDROP_PHASE_WRAP);
    if (!backdrop->model)
        return;
    auto layer = [backdrop](uint32_t index, float scroll, float scale) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // The two scroll factors have opposite signs, so the layers drift against each other.
        // After 10 seconds phase is 1 and the offsets are 0.4 and -0.6.
        const float offset[3] = {backdrop->phase * scroll, 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, scale);
        GrModelSetTexTransform(backdrop->model, index);
    };
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    layer(0, BACKDROP_SCROLL_0, BACKDROP_SCALE_0);
    layer(1, BACKDROP_SCROLL_1, BACKDROP_SCALE_1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    auto channel = [backdrop](unsigned i) {
        // Each channel is limited to 0 through 255 before it is shifted into the colour word; a
        // larger value would spill into the neighbouring channel.
        return uint32_t(std::floor(std::min(255.0f, std::max(0.0f, backdrop->color[i].current))));
    };
    // The fraction is cut off, not rounded: an opacity of 0.5 gives 127.
    const uint32_t alpha = uint32_t(std::floor(std::clamp(backdrop->opacity, 0.0f, 1.0f) * 255));
    GrModelSetColor(backdrop->model, alpha << 24 | channel(0) << 16 | channel(1) << 8 | channel(2));
}

// The backdrop's own camera, then the ring on the list.
void BackdropPrepare(DollBackdrop* backdrop, TArray<HandleRec*>* list) {
    // With no ring the list is left as it was. Render relies on this and compares the count before
    // it draws the ring on its own.
    if (!backdrop->model)
        return;
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, BACKDROP_EYE, BACKDROP_TARGET, DOLL_UP);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFovDevice(GR_TRANSFORM_PROJECTION, WHOLE_FOV, BACKDROP_DEPTH,
                                    GR_PERSPECTIVE_DIAGONAL);
    // The frustum must be set while the backdrop's view and projection are current, so this comes
    // before the two pops.
    GrModelSetFrustum(backdrop->model);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    *list->Grow(1) = backdrop->model;
}

// What GetViewTarget works out for one view. The two headings both equal the current heading
// unless the view's face flag is set, so other views leave the turn alone.
struct ViewTarget {
    float point[3];
    float fov;
    bool face;
    float headingFrom;
    float headingTo;
    float cameraOffset;
};

// The appearance, hidden parts, emblem, team colour, flags and slots are stored here even when
// they cannot be applied at once. That lets CreateComposite rebuild the doll's own composite from
// these fields after a foreign one was shown.
class GmDoll : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override;
    void OnDestroy() override;
    void OnLayout(const FrameLayoutMsg* msg) override {
        m_size[0] = msg->frame.x2 - msg->frame.x1;
        m_size[1] = msg->frame.y2 - msg->frame.y1;
    }
    bool OnControl(uint32_t msgId, const void* arg);
    void MouseDown(const FrameMouseMsg* msg);
    void Drag(const FrameMouseMsg* msg);
    void Wheel(const FrameMouseMsg* msg);
    void Render(float seconds);
    void Snapshot(GmDollSnapshot* out) const;

private:
    // True only when something is shown that the doll did not make. With no composite at all this
    // is false, so a setter may go on to create one.
    bool Foreign() const { return m_shown && !m_own; }
    bool HasStyle(uint32_t style) const { return FrameTestStyles(m_frameId, style) != 0; }
    void UpdateMouseFlags();
    void SetAppearance(uint32_t word);
    void CreateComposite();
    // Call only when Foreign is false, because CreateComposite asserts that nothing is shown.
    // Creation can fail, so callers still have to test m_own afterwards.
    void EnsureOwn() {
        if (!m_own)
            CreateComposite();
    }
    void CloseAll();
    void ApplyPartMasks();
    void ApplyEmblem();
    void ShowComposite(const GmDollCompositeMsg* record, bool narrow);
    void SetSlot(uint32_t slot, uint32_t item, uint32_t dye, bool initial);
    void ApplySlots();
    void SetEmblem(const uint32_t* emblem);
    void SetFlags(const GmDollFlagsMsg& msg);
    bool GetViewTarget(int32_t view, ViewTarget* target);
    void ApplyView(int32_t view, bool immediate);
    void FollowView();
    void Zoom(float amount);
    void Pose();
    void Frame(const ViewTarget& target);

    uint32_t m_appearance = 0;
    DollBackdrop* m_backdrop = nullptr;
    UiSpring3 m_camera = {CAMERA_SMOOTHING,
                          {START_CAMERA[0], START_CAMERA[1], START_CAMERA[2]},
                          {START_CAMERA[0], START_CAMERA[1], START_CAMERA[2]},
                          {0, 0, 0}};
    HandleRec* m_shown = nullptr; // the drawn composite: the own one or one handed in
    // A set bit hides a part; ApplyPartMasks inverts the word before handing it on.
    uint32_t m_hidden = 0;
    HandleRec* m_own = nullptr;
    float m_size[2] = {0, 0};
    UiSpring1 m_fov = {CAMERA_SMOOTHING, WHOLE_FOV, WHOLE_FOV, 0};
    uint32_t m_slotItems[DOLL_SLOTS] = {};
    uint32_t m_slotDyes[DOLL_SLOTS] = {};
    HandleRec* m_lights[2] = {nullptr, nullptr};
    HandleRec* m_lightZone = nullptr;
    HandleRec* m_model = nullptr;
    // Set once for each model by Render and reset by CloseAll. The change to true is the moment a
    // pending view is tried.
    bool m_posed = false;
    bool m_rotation = true;
    // Runs from 0, the whole figure, to 1, the selected view in full.
    UiSpring1 m_zoom = {ZOOM_SMOOTHING, 0, 0, 0};
    // The view that zooming leads to, set by the input message. It is separate from m_applied, the
    // last view that ApplyView carried out.
    int32_t m_selected = DOLL_VIEW_NONE;
    TArray<HandleRec*> m_drawList;
    UiSpring1 m_heading = {CAMERA_SMOOTHING, START_HEADING, START_HEADING, 0};
    // Seconds for which the animation still stands still; Render counts it down.
    float m_freeze = 0;
    uint32_t m_emblem[DOLL_EMBLEM_WORDS] = {};
    bool m_hasEmblem = false;
    uint32_t m_teamColor = 0;
    uint32_t m_flags = 0;
    float m_cameraOffset = 0;
    int32_t m_applied = DOLL_VIEW_NONE;
    int32_t m_pending = DOLL_VIEW_NONE;
    bool m_pendingImmediate = false;
    // Set by the narrow composite message and kept when later composites replace that one.
    bool m_narrow = false;
    float m_opacity = 1;
    float m_eye[3] = {0, 0, 0};
};

// Finds the doll of a frame for GmDollSnapshotOf. The map does not own the dolls: OnCreate adds
// the entry and OnDestroy removes it, so no pointer outlives its doll.
std::map<uint32_t, GmDoll*>& Dolls() {
    static std::map<uint32_t, GmDoll*> s_dolls;
    return s_dolls;
}

// Makes lights and backdrop but no composite. That is left to the first message that needs one, so
// a doll about to be given a foreign composite does not build its own first.
void GmDoll::OnCreate(const FrameCreateMsg*) {
    m_drawList.SetGrowChunk(64);
    m_lightZone = GrLightZoneCreate(LIGHT_ZONE_FLAGS);
    const uint8_t black[3] = {0, 0, 0};
    // The lights start black with no intensity, and Render gives them colour and direction. If the
    // zone could not be made they stay null, and every later use skips null lights.
    for (HandleRec*& light : m_lights)
        light =
            m_lightZone ? GrLightCreateInZone(m_lightZone, LIGHT_DIRECTIONAL, black, 0) : nullptr;
    if (HasStyle(DOLL_STYLE_BACKGROUND))
        m_backdrop = BackdropCreate(HasStyle(DOLL_STYLE_MULTI_PASS));
    FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER);
    UpdateMouseFlags();
    Dolls()[m_frameId] = this;
}

// The map entry goes first so that no snapshot can reach a doll being taken apart. The lights are
// closed before the zone they were created in.
void GmDoll::OnDestroy() {
    Dolls().erase(m_frameId);
    for (HandleRec*& light : m_lights) {
        if (light)
            HandleClose(light);
        light = nullptr;
    }
    if (m_lightZone)
        HandleClose(m_lightZone);
    m_lightZone = nullptr;
    CloseAll();
    BackdropDestroy(m_backdrop);
    m_backdrop = nullptr;
    m_drawList.Clear();
}

void GmDoll::UpdateMouseFlags() {
    uint32_t flags = MOUSE_FLAGS_ALWAYS;
    if (m_rotation)
        flags |= MOUSE_FLAGS_TURN;
    if (m_selected != DOLL_VIEW_NONE)
        flags |= MOUSE_FLAGS_VIEW;
    // The complement clears every flag that is not wanted, so turning rotation off really removes
    // its bit. With rotation and a selected view the word is 0x11 | 0x4 | 0x22 = 0x37.
    FrameSetMouseFlags(m_frameId, flags, ~flags);
}

// The three handles are released together because the model belongs to the composite being
// dropped. Clearing m_posed makes Render wait for the next model to be posed.
void GmDoll::CloseAll() {
    CloseIf(m_shown);
    CloseIf(m_own);
    CloseIf(m_model);
    m_posed = false;
}

// Needs all three handles to be null, so a caller replacing a composite must run CloseAll first.
// On failure they are null again and a later message can try once more.
void GmDoll::CreateComposite() {
    ASSERTMSG(!m_shown, "!m_compositeBasic");
    ASSERTMSG(!m_own, "!m_compositePlayer");
    ASSERTMSG(!m_model, "!m_model");
    // An appearance word of 0 means none was set yet; a word holding only profession 1 then stands
    // in for it.
    const uint32_t word =
        m_appearance ? m_appearance : CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 1);
    const uint32_t kind = HasStyle(DOLL_STYLE_SECOND_KIND) ? KIND_SECOND : KIND_FIRST;
    m_own = Ops()->compositeCreate(kind, HasStyle(DOLL_STYLE_HALF_RES) ? 1 : 0, word, &m_model);
    if (!m_own) {
        LOGMSGONCEA(2, "Doll: no composite for appearance %08x", word);
        // A model may have been handed back even though the composite failed. Closing it keeps the
        // assert on m_model true for the next attempt.
        CloseIf(m_model);
        return;
    }
    ApplyEmblem();
    if (m_hidden)
        ApplyPartMasks();
    // The shown handle is a duplicate, so CloseAll can close both without caring that they name
    // one composite. It also has to exist before ApplySlots, since SetSlot lays nothing while
    // m_shown is null.
    m_shown = Ops()->duplicate(m_own);
    ApplySlots();
}

void GmDoll::ApplyPartMasks() {
    // Only the low 16 bits count. Hidden parts 0x0005 give a shown mask of 0xFFFA.
    const uint16_t shown = uint16_t(~m_hidden);
    Ops()->compositeSetPartMasks(m_own, shown, ALL_PARTS, shown, ALL_PARTS);
}

// The order of the tests is the priority: the no-emblem flag beats everything, an emblem takes the
// team colour along with it, and a team colour alone is used only without an emblem. The last case
// clears what an earlier call may have left on the composite.
void GmDoll::ApplyEmblem() {
    ASSERTMSG(m_own, "m_compositePlayer");
    if (m_flags & DOLL_FLAG_NO_EMBLEM)
        Ops()->compositeClearEmblem(m_own);
    else if (m_hasEmblem)
        Ops()->compositeSetEmblem(m_own, m_emblem, m_teamColor);
    else if (m_teamColor)
        Ops()->compositeSetTeamColor(m_own, m_teamColor);
    else
        Ops()->compositeClearEmblem(m_own);
}

// Poses the model where it stands: its attachment points become current.
void GmDoll::Pose() {
    // Zero seconds and no draw list: the animation does not move on and nothing is queued for
    // drawing.
    Ops()->modelDraw(m_model, 0, nullptr, DRAW_POSE);
    m_drawList.SetCount(0);
}

// The word is stored before the check for a foreign composite, so it takes effect when the doll's
// own composite is next created.
void GmDoll::SetAppearance(uint32_t word) {
    const uint32_t old = m_appearance;
    m_appearance = word;
    if (Foreign())
        return;
    EnsureOwn();
    // A composite that cannot take the word in place is made again.
    if (m_own && !Ops()->compositeSetAppearance(m_own, word)) {
        // All handles have to be gone before CreateComposite runs, or its asserts fail.
        CloseAll();
        CreateComposite();
    }
    // Only the height changed: the figure is posed and framed again at once.
    const uint32_t profession = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, ~0u);
    const uint32_t height = CharCliAppearancePack(CHAR_APPEARANCE_HEIGHT, ~0u);
    if ((old & profession) == (word & profession) && (old & height) != (word & height) && m_model &&
        Ops()->modelIsLoaded(m_model)) {
        Pose();
        FollowView();
        // Copying target to current skips the glide. Otherwise the camera would be seen drifting
        // to the new height.
        std::copy(m_camera.target, m_camera.target + 3, m_camera.current);
        m_fov.current = m_fov.target;
    }
}

void GmDoll::ShowComposite(const GmDollCompositeMsg* record, bool narrow) {
    // Has to be read before CloseAll, which clears the handles that Foreign looks at.
    const bool wasForeign = Foreign();
    CloseAll();
    if (narrow)
        m_narrow = true;
    if (record && record->composite) {
        // The doll takes its own handle, so the sender stays free to close the one in the record.
        // m_own stays null, and that is what marks the composite as foreign from here on.
        m_shown = Ops()->duplicate(record->composite);
        m_model = Ops()->compositeGetModel(m_shown);
        ApplySlots();
    } else if (wasForeign) {
        // With nothing handed in, the doll returns to its own composite, built from the stored
        // fields.
        CreateComposite();
    }
}

// The item and dye are stored first and laid only if something is shown, so slots sent early are
// caught up by ApplySlots. The slot must be below DOLL_SLOTS; OnControl checks that for values
// from messages.
void GmDoll::SetSlot(uint32_t slot, uint32_t item, uint32_t dye, bool initial) {
    if (HasStyle(DOLL_STYLE_NO_SLOTS))
        return;
    m_slotItems[slot] = item;
    m_slotDyes[slot] = dye;
    if (!m_shown)
        return;
    // A composite whose model did not load (its files are the server's words) takes no slots.
    if (!m_model) {
        LOGMSGONCEA(2, "Doll: the shown composite has no model; slot %u not laid", slot);
        return;
    }
    // The hiding flags are worked out on each call from m_flags, which is why SetFlags only has to
    // lay a slot again to make a changed flag visible.
    uint32_t flags = initial ? SLOT_INITIAL : 0;
    if (m_flags & DOLL_FLAG_EMPTY_SLOT4)
        flags |= UI_CHARMODEL_HIDE_HEAD;
    if (m_flags & DOLL_FLAG_EMPTY_SLOT7)
        flags |= UI_CHARMODEL_HIDE_SLOT7;
    if (m_flags & DOLL_FLAG_EMPTY_SLOT8)
        flags |= UI_CHARMODEL_HIDE_SLOT8;
    // Works on a copy, so the items blanked for a foreign composite stay in m_slotItems and return
    // with the doll's own one.
    uint32_t items[DOLL_SLOTS];
    std::copy(m_slotItems, m_slotItems + DOLL_SLOTS, items);
    // Over someone else's composite only the weapons are laid.
    if (Foreign())
        std::fill(items + 2, items + DOLL_SLOTS, 0u);
    Ops()->setSlot(m_shown, m_model, items, m_slotDyes, slot, flags);
}

// Lays every stored slot on a composite just made or handed in. An item that no longer validates
// is cleared in the stored array as well, so it will not be tried again.
void GmDoll::ApplySlots() {
    for (uint32_t slot = 0; slot < DOLL_SLOTS; ++slot) {
        if (m_slotItems[slot] && !Ops()->itemValidate(m_slotItems[slot]))
            m_slotItems[slot] = 0;
        SetSlot(slot, m_slotItems[slot], m_slotDyes[slot], false);
    }
    if (HasStyle(DOLL_STYLE_NORMALISE) && m_model) {
        // Scales the figure to a common height of 72: a cylinder from top to bottom measuring 80
        // gives a scale of 72 / 80 = 0.9. The sign of the difference does not matter, but zero or
        // a value that is not finite would make the scale useless and is skipped.
        float radius = 0, top = 0, bottom = 0;
        Ops()->modelGetBoundingCylinder(m_model, m_narrow ? 1 : 0, &radius, &top, &bottom);
        const float height = top - bottom;
        if (height != 0 && std::isfinite(height))
            Ops()->modelSetScale(m_model, NORMALISED_HEIGHT / std::fabs(height));
    }
    // Slot 0 is laid a second time with the initial flag, after all slots are in place and the
    // scale is set.
    SetSlot(0, m_slotItems[0], m_slotDyes[0], true);
}

// Null only marks the emblem as absent; the old words stay but are not read while the mark is off.
// Any other pointer must lead to at least DOLL_EMBLEM_WORDS words.
void GmDoll::SetEmblem(const uint32_t* emblem) {
    m_hasEmblem = emblem != nullptr;
    if (emblem)
        std::copy(emblem, emblem + DOLL_EMBLEM_WORDS, m_emblem);
}

void GmDoll::SetFlags(const GmDollFlagsMsg& msg) {
    // Clearing comes before setting, so a bit named in both masks ends up set. Flags 01 with clear
    // 01 and set 10 become 10, and both bits count as changed.
    const uint32_t flags = (m_flags & ~msg.clear) | msg.set;
    const uint32_t changed = flags ^ m_flags;
    m_flags = flags;
    if ((changed & DOLL_FLAG_NO_EMBLEM) && m_own)
        ApplyEmblem();
    if (!m_shown)
        return;
    // The same item is laid again on purpose: SetSlot then passes the new hiding flag along with
    // it.
    if (changed & DOLL_FLAG_EMPTY_SLOT4)
        SetSlot(4, m_slotItems[4], m_slotDyes[4], false);
    if (changed & DOLL_FLAG_EMPTY_SLOT7)
        SetSlot(7, m_slotItems[7], m_slotDyes[7], false);
    if (changed & DOLL_FLAG_EMPTY_SLOT8)
        SetSlot(8, m_slotItems[8], m_slotDyes[8], false);
}

// Works out where the camera should look for a view without moving any spring. Returns false while
// the model is missing or still loading, or for a number outside the table, and the target must
// not be used then. It may pose the model, and on success it stores the view's camera offset in
// the doll.
bool GmDoll::GetViewTarget(int32_t view, ViewTarget* target) {
    if (!m_model || !Ops()->modelIsLoaded(m_model) || view < 0 || view >= int32_t(DOLL_VIEWS))
        return false;
    // Attachment points are only current once the model has been posed, so one that has not been
    // drawn yet is posed here.
    if (!Ops()->modelIsPosed(m_model))
        Pose();
    const GmDollViewRow& row = GM_DOLL_VIEWS[view];
    target->fov = row.fov;
    target->face = row.face;
    target->headingFrom = target->headingTo = m_heading.current;
    float center[3] = {0, 0, 0};
    float radius = 0;
    const bool hasCenter = Ops()->modelGetCenterPoint(m_model, center, &radius);
    if (hasCenter)
        std::copy(center, center + 3, target->point);
    // A centre point is enough for the position, but a face view needs the attachment point's
    // direction even when a centre is known.
    if (!hasCenter || row.face) {
        std::vector<float> positions, directions;
        Ops()->modelGetAttachPoints(m_model, row.key, &positions, &directions);
        // These defaults remain if the model has no attachment point for the key: the origin as
        // position and positive y as direction.
        float position[3] = {0, 0, 0};
        float direction[3] = {0, 1, 0};
        if (positions.size() >= 3 && directions.size() >= 3) {
            std::copy(positions.begin(), positions.begin() + 3, position);
            std::copy(directions.begin(), directions.begin() + 3, direction);
        }
        if (!hasCenter) {
            target->point[0] = position[0];
            target->point[1] = position[1];
            target->point[2] = position[2] - row.targetOffset;
        }
        if (row.face) {
            // The heading grows without limit as the user turns the doll. Reducing it to less than
            // one full turn lets GmDollFaceHeading find the nearest angle by trying one turn
            // either way.
            target->headingFrom = std::fmod(m_heading.current, TWO_PI);
            target->headingTo = GmDollFaceHeading(target->headingFrom, direction);
        }
    }
    // The angle that just holds a half extent d at the eye distance is 2 * atan(d / 110). For d =
    // 20 that is about 0.36; for d = 5 it would be 0.09 and is raised to NARROW_FOV.
    if (target->fov == DOLL_FOV_FIT) {
        const float scale = Ops()->modelGetScale(m_model);
        float d = 0;
        if (hasCenter) {
            d = scale * radius;
        } else {
            float cylRadius = 0, top = 0, bottom = 0;
            Ops()->modelGetBoundingCylinder(m_model, 1, &cylRadius, &top, &bottom);
            // Without a radius, the extent is 0.7 of the distance between the scaled top of the
            // cylinder and the target point. Negative z is up, hence the minus before top.
            d = std::fabs(-top * scale - target->point[2]) * FIT_FACTOR;
        }
        target->fov = std::max(2 * std::atan2(d, EYE_DISTANCE), NARROW_FOV);
    }
    target->cameraOffset = row.cameraOffset;
    // Render passes this to GmDollEye, so the last view that was worked out decides the eye's
    // height offset.
    m_cameraOffset = row.cameraOffset;
    return true;
}

// Sets only the targets. The current values follow by spring unless ApplyView is told to be
// immediate.
void GmDoll::Frame(const ViewTarget& target) {
    std::copy(target.point, target.point + 3, m_camera.target);
    m_fov.target = target.fov;
}

// Three cases: the selected view zooms fully in, the toggle view may release a zoom but leaves the
// camera targets alone, and any other view is framed with the zoom going back to 0.
void GmDoll::ApplyView(int32_t view, bool immediate) {
    ViewTarget target;
    if (!GetViewTarget(view, &target)) {
        // Only one request is kept, so a later one replaces it. Render takes it up once the model
        // is posed.
        m_pending = view;
        m_pendingImmediate = immediate;
        return;
    }
    if (m_narrow)
        target.fov = NARROW_FOV;
    m_applied = view;
    float c = 0;
    if (view == m_selected) {
        m_zoom.target = 1;
        Frame(target);
        c = 1;
    } else if (view == DOLL_VIEW_TOGGLE && m_selected != DOLL_VIEW_NONE) {
        // A toggle releases only a zoom that is nearly complete: a target of 1 falls to 0, while
        // one of 0.5 stays where it is. c keeps the value that an immediate change has to snap to.
        c = m_zoom.target;
        if (c > 0.9f) {
            m_zoom.target = 0;
            c = 0;
        }
        target.face = false;
    } else {
        m_zoom.target = 0;
        Frame(target);
    }
    if (target.face) {
        // The starting angle is the current one less its full turns, so the picture does not jump,
        // and the spring then takes the short way round.
        m_heading.current = target.headingFrom;
        m_heading.target = target.headingTo;
    }
    if (immediate) {
        // All four springs are snapped together; one left out would still glide after the rest had
        // arrived.
        m_fov.current = m_fov.target;
        std::copy(m_camera.target, m_camera.target + 3, m_camera.current);
        m_heading.current = m_heading.target;
        m_zoom.current = c;
    }
}

// Places the camera directly from the zoom, on a straight line between the whole figure at 0 and
// the selected view at 1. Current and target are set alike, so the springs have nothing left to do
// and only m_zoom makes the movement smooth.
void GmDoll::FollowView() {
    if (m_selected == DOLL_VIEW_NONE)
        return;
    float point[3];
    // The present camera values serve as the end point if the view cannot be worked out yet.
    std::copy(m_camera.current, m_camera.current + 3, point);
    float fov = m_fov.current;
    ViewTarget target;
    if (GetViewTarget(m_selected, &target)) {
        std::copy(target.point, target.point + 3, point);
        fov = m_narrow ? NARROW_FOV : target.fov;
    }
    const float zoom = m_zoom.current;
    // For a view of 0.4 at zoom 0.5 this is (0.4 - 0.9075713) * 0.5 + 0.9075713, about 0.654.
    m_fov.current = m_fov.target = (fov - WHOLE_FOV) * zoom + WHOLE_FOV;
    const float base[3] = {0, 0,
                           HasStyle(DOLL_STYLE_NORMALISE) ? NORMALISED_BASE_HEIGHT : BASE_HEIGHT};
    for (unsigned i = 0; i < 3; ++i)
        m_camera.current[i] = m_camera.target[i] = base[i] + (point[i] - base[i]) * zoom;
}

void GmDoll::Zoom(float amount) {
    // Setting the target along with the current value stops any running glide, so the user's input
    // wins. From 0.9 an amount of 0.1 would reach 1.1 and is held at 1.
    m_zoom.current = m_zoom.target = std::clamp(m_zoom.current + 2 * amount, 0.0f, 1.0f);
    ViewTarget target;
    if (m_selected != DOLL_VIEW_NONE && GetViewTarget(m_selected, &target))
        FollowView();
}

// Returns true when the message was the doll's own, even if its argument was null or changed
// nothing, and false to let GmDollProc go on. Depending on the message, arg is a pointer to a
// record or the number itself, so value must not be read as a number for record messages.
bool GmDoll::OnControl(uint32_t msgId, const void* arg) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
    switch (msgId) {
    case DOLL_MSG_FREEZE:
        if (arg)
            m_freeze = *static_cast<const float*>(arg);
        return true;
    case DOLL_MSG_APPEARANCE:
        SetAppearance(uint32_t(value));
        return true;
    case DOLL_MSG_BACKDROP_COLOR: {
        ASSERTMSG(HasStyle(DOLL_STYLE_BACKGROUND),
                  "FrameTestStyles(m_frame, DOLL_STYLE_BACKGROUND)");
        const auto* msg = static_cast<const GmDollColorMsg*>(arg);
        if (!msg || !m_backdrop)
            return true;
        // The word is split from alpha at the top to blue at the bottom: 0xFF804020 gives 128, 64,
        // 32 and an alpha of 255.
        const float channels[4] = {float((msg->color >> 16) & 0xFF),
                                   float((msg->color >> 8) & 0xFF), float(msg->color & 0xFF),
                                   float(msg->color >> 24)};
        for (unsigned i = 0; i < 4; ++i) {
            m_backdrop->color[i].target = channels[i];
            if (msg->immediate)
                m_backdrop->color[i].current = channels[i];
        }
        return true;
    }
    case DOLL_MSG_HIDDEN_PARTS:
        // Sending the same value again does no work. As m_hidden starts at 0, a first message of 0
        // does not create a composite either.
        if (uint32_t(value) == m_hidden)
            return true;
        m_hidden = uint32_t(value);
        if (Foreign())
            return true;
        EnsureOwn();
        if (m_own)
            ApplyPartMasks();
        return true;
    case DOLL_MSG_COMPOSITE:
    case DOLL_MSG_COMPOSITE_NARROW:
        ShowComposite(static_cast<const GmDollCompositeMsg*>(arg),
                      msgId == DOLL_MSG_COMPOSITE_NARROW);
        return true;
    case DOLL_MSG_SLOT: {
        const auto* msg = static_cast<const GmDollSlotMsg*>(arg);
        // The slot is used as an index into two arrays, so anything outside their range has to
        // stop here.
        if (!msg || msg->slot < 0 || msg->slot >= int32_t(DOLL_SLOTS)) {
            LOGMSGONCEA(2, "Doll: slot message outside slots 0-8 dropped");
            return true;
        }
        SetSlot(uint32_t(msg->slot), msg->item, msg->dye, false);
        return true;
    }
    case DOLL_MSG_INPUT: {
        const auto* msg = static_cast<const GmDollInputMsg*>(arg);
        if (!msg)
            return true;
        m_rotation = msg->rotation != 0;
        // Selecting only names the view that zooming and ApplyView refer to; applying a view takes
        // its own message. The mouse flags depend on both fields and are refreshed after them.
        m_selected = msg->view;
        UpdateMouseFlags();
        if (msg->customCursor) {
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(DOLL_CURSOR_FILE, path);
            FrameSetCursorArt(m_frameId, path, {16, 16});
        } else {
            FrameSetCursor(m_frameId, 0);
        }
        return true;
    }
    case DOLL_MSG_OPACITY: {
        if (!arg)
            return true;
        m_opacity = std::clamp(*static_cast<const float*>(arg), 0.0f, 1.0f);
        if (m_model)
            Ops()->modelSetOpacity(m_model, uint32_t(std::floor(m_opacity * 255)));
        if (m_backdrop)
            m_backdrop->opacity = m_opacity;
        return true;
    }
    case DOLL_MSG_EMBLEM:
    case DOLL_MSG_TEAM_COLOR:
        // Both messages share the ending. Only the team colour is checked for being unchanged; an
        // emblem is always copied and applied again.
        if (msgId == DOLL_MSG_EMBLEM) {
            SetEmblem(static_cast<const uint32_t*>(arg));
        } else {
            if (uint32_t(value) == m_teamColor)
                return true;
            m_teamColor = uint32_t(value);
        }
        if (Foreign())
            return true;
        EnsureOwn();
        // While the no-emblem flag is set the new values are just stored. SetFlags applies them
        // when the flag is cleared.
        if (m_own && !(m_flags & DOLL_FLAG_NO_EMBLEM))
            ApplyEmblem();
        return true;
    case DOLL_MSG_FLAGS:
        if (arg)
            SetFlags(*static_cast<const GmDollFlagsMsg*>(arg));
        return true;
    case DOLL_MSG_VIEW:
        if (const auto* msg = static_cast<const GmDollViewMsg*>(arg))
            ApplyView(msg->view, msg->immediate != 0);
        return true;
    case DOLL_MSG_COMPONENT: {
        const auto* msg = static_cast<const GmDollComponentMsg*>(arg);
        // Components go straight to the doll's own composite and are not stored, so unlike slots
        // they are not put back when that composite is created again.
        if (!msg || Foreign())
            return true;
        EnsureOwn();
        if (m_own && msg->component < DOLL_COMPONENT_LIMIT)
            Ops()->compositeAddComponent(m_own, msg->component, uint16_t(msg->dye),
                                         uint8_t(msg->colorMode));
        return true;
    }
    default:
        return false;
    }
}

void GmDoll::MouseDown(const FrameMouseMsg* msg) {
    // Capturing the button keeps the drag coming to this frame when the pointer leaves it, which
    // is needed only if the doll can be turned. The notification goes out in either case.
    if (msg->button <= 2 && m_rotation)
        FrameCaptureMouseButton(msg->button);
    FrameNotify(m_frameId, DOLL_NOTIFY_MOUSE_DOWN, reinterpret_cast<uintptr_t>(msg), 0);
}

void GmDoll::Drag(const FrameMouseMsg* msg) {
    if (msg->mods & MOUSE_NO_TURN)
        return;
    // Current and target move by the same amount, so the doll follows the mouse without lag and a
    // turn already under way keeps its remaining distance.
    m_heading.current -= msg->x * DRAG_TURN;
    m_heading.target -= msg->x * DRAG_TURN;
    if (m_selected != DOLL_VIEW_NONE)
        Zoom(msg->y * DRAG_ZOOM);
}

void GmDoll::Wheel(const FrameMouseMsg* msg) {
    // The wheel message carries its signed amount in the button field, hence the cast before the
    // conversion. An amount of 120 changes the zoom by 0.24.
    if (m_selected != DOLL_VIEW_NONE)
        Zoom(float(int32_t(msg->button)) * DRAG_ZOOM);
}

// The order matters: springs first, then a pending view, then the camera, and after these the eye,
// lights and transforms that are worked out from them. State pushed or enabled on the device is
// undone at the end, so other drawing does not see it.
void GmDoll::Render(float seconds) {
    // Without a model nothing at all is drawn, the backdrop included, and the springs stand still.
    if (!m_model)
        return;
    UiSpring1Step(&m_fov, seconds);
    UiSpring1Step(&m_heading, seconds);
    UiSpring1Step(&m_zoom, seconds);
    UiSpring3Step(&m_camera, seconds);
    if (m_backdrop)
        BackdropStep(m_backdrop, seconds);
    if (!m_posed && Ops()->modelIsLoaded(m_model) && Ops()->modelIsPosed(m_model)) {
        m_posed = true;
        if (m_pending != DOLL_VIEW_NONE) {
            const int32_t view = m_pending;
            // Cleared before the call because ApplyView stores the view here again if its target
            // still cannot be worked out.
            m_pending = DOLL_VIEW_NONE;
            ApplyView(view, m_pendingImmediate);
        }
    }
    ViewTarget target;
    if (m_selected == DOLL_VIEW_NONE) {
        // The whole view is tied to the figure's point on each render, so the camera keeps up with
        // a centre that moves. Other views without a selection keep the spring's values.
        if (m_applied == DOLL_VIEW_WHOLE && GetViewTarget(DOLL_VIEW_WHOLE, &target)) {
            std::copy(target.point, target.point + 3, m_camera.current);
            std::copy(target.point, target.point + 3, m_camera.target);
        }
    } else {
        FollowView();
    }
    // The eye and both lights use the same heading, so the light turns with the viewer and the
    // figure looks lit from the same side at every angle.
    const float heading = m_heading.current;
    GmDollEye(heading, m_camera.current, m_zoom.current, m_cameraOffset, m_eye);

    // Halves both light colours in that material mode: the first light's main intensity is 0.347 *
    // 1.5 = 0.5205 normally and about 0.26 with it.
    const float k = Ops()->materialMode() ? 0.5f : 1.0f;
    for (unsigned i = 0; i < 2; ++i) {
        if (!m_lights[i])
            continue;
        const GmDollLight& light = GM_DOLL_LIGHTS[i];
        GrLightSetColor(m_lights[i], light.color, light.intensity * LIGHT_BOOST * k);
        GrLightSetSecondaryColor(m_lights[i], light.secondary, light.secondaryIntensity * k);
        float direction[3];
        GmDollLightDirection(heading, light, direction);
        GrLightSetDirection(m_lights[i], direction, 0);
    }

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, m_eye, m_camera.current, DOLL_UP);
    FrameSetPerspective(m_frameId, m_fov.current, FAR_PLANE, 0);

    m_drawList.SetCount(0);
    ModelPushView();
    float ray[3] = {m_camera.current[0] - m_eye[0], m_camera.current[1] - m_eye[1],
                    m_camera.current[2] - m_eye[2]};
    // If the eye and the target coincide there is no direction to normalise, so a fixed one along
    // y is used instead.
    if (MathVec3LengthSq(ray) > 0)
        Vec3Normalize(ray, ray);
    else
        ray[0] = 0, ray[1] = 1, ray[2] = 0;
    ModelSetView(m_eye, ray);
    float advance = seconds;
    // The model is still drawn while frozen, just with no time passing. A freeze of 0.1 at 0.06
    // seconds a render holds for two renders, leaving 0.04 and then -0.02, and the third moves on.
    if (m_freeze > 0) {
        m_freeze -= seconds;
        advance = 0;
    }
    // With everything hidden the list stays empty, yet the code below still draws the backdrop.
    if (m_hidden != DOLL_HIDE_ALL)
        Ops()->modelDraw(m_model, advance, &m_drawList, 0);
    ModelPopView();
    // Must come before the ring joins the list. The ring has a frustum from its own camera, and
    // this call would replace it and put the ring into the figure's light zone.
    Ops()->prepare(m_drawList.Count(), m_drawList.Ptr(), m_lightZone);

    GrDevicePushHaze(nullptr);
    const uint32_t black = 0;
    // Haze is set to nothing for this drawing, and the matching pop at the end brings back what
    // was there before.
    GrDeviceSetHaze(nullptr, &black, 0, 0);
    GrDeviceSetHazeSecondary(nullptr, 0, 0);
    for (HandleRec* light : m_lights) {
        if (light)
            GrLightEnable(light);
    }
    // Marks where the figure's models end. If a ring is added, it sits at exactly this index.
    const uint32_t ownCount = m_drawList.Count();
    if (!HasStyle(DOLL_STYLE_MULTI_PASS)) {
        if (m_backdrop && !GrDeviceGetDebugMode(nullptr))
            BackdropPrepare(m_backdrop, &m_drawList);
        Ops()->clearDepth();
        Ops()->render(m_drawList.Count(), m_drawList.Ptr());
    } else {
        Ops()->clearDepth();
        if (m_backdrop) {
            BackdropPrepare(m_backdrop, &m_drawList);
            // The ring goes first as a batch of its own and the figure is drawn over it. The count
            // is checked because a backdrop without art adds nothing.
            if (m_drawList.Count() > ownCount)
                Ops()->render(1, m_drawList.Ptr() + ownCount);
            Ops()->render(ownCount, m_drawList.Ptr());
        } else {
            Ops()->render(m_drawList.Count(), m_drawList.Ptr());
        }
    }
    for (HandleRec* light : m_lights) {
        if (light)
            GrLightDisable(light);
    }
    GrDevicePopHaze(nullptr);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Copies the state for checking and changes nothing. The handles are copied without being
// duplicated, so they are good only while the doll still holds them. In the paired arrays index 0
// is the current value and index 1 the target.
void GmDoll::Snapshot(GmDollSnapshot* out) const {
    *out = {};
    out->appearance = m_appearance;
    out->hidden = m_hidden;
    out->flags = m_flags;
    out->teamColor = m_teamColor;
    out->hasEmblem = m_hasEmblem;
    out->foreign = Foreign();
    out->shown = m_shown;
    out->own = m_own;
    out->model = m_model;
    out->narrow = m_narrow;
    out->posed = m_posed;
    out->rotation = m_rotation;
    out->selected = m_selected;
    out->applied = m_applied;
    out->pending = m_pending;
    out->pendingImmediate = m_pendingImmediate;
    out->zoom[0] = m_zoom.current, out->zoom[1] = m_zoom.target;
    out->fov[0] = m_fov.current, out->fov[1] = m_fov.target;
    out->heading[0] = m_heading.current, out->heading[1] = m_heading.target;
    std::copy(m_camera.current, m_camera.current + 3, out->camera[0]);
    std::copy(m_camera.target, m_camera.target + 3, out->camera[1]);
    out->cameraOffset = m_cameraOffset;
    out->freeze = m_freeze;
    out->opacity = m_opacity;
    std::copy(m_slotItems, m_slotItems + DOLL_SLOTS, out->slotItems);
    std::copy(m_slotDyes, m_slotDyes + DOLL_SLOTS, out->slotDyes);
    out->hasBackdrop = m_backdrop != nullptr;
    if (m_backdrop) {
        for (unsigned i = 0; i < 4; ++i) {
            out->backdropColor[0][i] = m_backdrop->color[i].current;
            out->backdropColor[1][i] = m_backdrop->color[i].target;
        }
    }
    std::copy(m_eye, m_eye + 3, out->eye);
}

} // namespace

// Blends two eye positions by zoom. At 0 the eye is 110 away and 7 degrees above the target; at 1
// it is level with it apart from cameraOffset. For a heading of a quarter turn, target (0, 0, -34)
// and zoom 0 the result is about (0, 109.2, -47.4).
void GmDollEye(float heading, const float target[3], float zoom, float cameraOffset, float eye[3]) {
    const float c = std::cos(heading), s = std::sin(heading);
    const float nearEye[3] = {target[0] + EYE_DISTANCE * EYE_NEAR_COS * c,
                              target[1] + EYE_DISTANCE * EYE_NEAR_COS * s,
                              target[2] - EYE_NEAR_RISE};
    const float farEye[3] = {target[0] + EYE_DISTANCE * c, target[1] + EYE_DISTANCE * s,
                             target[2] + cameraOffset};
    for (unsigned i = 0; i < 3; ++i)
        eye[i] = nearEye[i] + (farEye[i] - nearEye[i]) * zoom;
}

void GmDollLightDirection(float heading, const GmDollLight& light, float direction[3]) {
    // Starts from the direction in which the viewer looks at the figure, the reverse of the
    // heading. It is turned about the up axis first and then tilted, so the tilt axis has to be
    // taken from the turned direction.
    const float view[3] = {-std::cos(heading), -std::sin(heading), 0};
    Vec3RotateAxisAngle(direction, view, DOLL_UP, light.headingTurn);
    // The horizontal axis perpendicular to the turned direction.
    float axis[3] = {-direction[1], direction[0], 0};
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
    // A direction pointing straight up or down has no horizontal part; the check avoids dividing
    // by zero.
    if (length > 0)
        axis[0] /= length, axis[1] /= length;
    Vec3RotateAxisAngle(direction, direction, axis, light.elevationTurn);
}

// The heading puts the eye on the side opposite to the given direction. Among that angle and the
// same one a full turn up or down, the nearest to from wins. For direction (1, 0) and from 3.0 the
// raw angle is -3.14, but 3.14 is chosen, a turn of 0.14 instead of 6.14.
float GmDollFaceHeading(float from, const float direction[3]) {
    float to = std::atan2(-direction[1], -direction[0]);
    const float up = to + TWO_PI, down = to - TWO_PI;
    float best = to;
    for (float candidate : {up, down}) {
        if (std::fabs(candidate - from) < std::fabs(best - from))
            best = candidate;
    }
    return best;
}

// Control messages end here with 0. Mouse messages are handled and then still go to the common
// instance procedure, which also creates and destroys the doll.
uint32_t GmDollProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        // Style 0x40 gives the frame the render callback the doll draws in, whatever style
        // its maker gave it.
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        if (query && query->styles)
            *query->styles |= DOLL_CLASS_FLAG;
        if (query && query->baseFlags)
            *query->baseFlags |= DOLL_CLASS_FLAG;
        return 0;
    }
    // While the create message is being handled there is no instance yet, so the lookup is skipped
    // and the common procedure at the end makes one.
    GmDoll* doll = hdr->frameId && hdr->param && *hdr->param && hdr->msgId != FRAME_MSG_CREATE
                       ? static_cast<GmDoll*>(UiCtlInstanceGet(hdr))
                       : nullptr;
    if (doll) {
        if (doll->OnControl(hdr->msgId, arg))
            return 0;
        switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            doll->MouseDown(static_cast<const FrameMouseMsg*>(arg));
            break;
        case FRAME_MSG_HOVER:
            FrameNotify(hdr->frameId, DOLL_NOTIFY_HOVER, reinterpret_cast<uintptr_t>(arg), 0);
            break;
        case FRAME_MSG_MOUSE_RELATIVE:
            doll->Drag(static_cast<const FrameMouseMsg*>(arg));
            break;
        case FRAME_MSG_MOUSE_WHEEL:
            doll->Wheel(static_cast<const FrameMouseMsg*>(arg));
            break;
        case FRAME_MSG_RENDER:
            doll->Render(static_cast<const FrameRenderMsg*>(arg)->elapsed);
            // After drawing, the message goes to the frame's default procedure and not through the
            // instance one like the rest.
            return FrameDefProc(hdr, arg, out);
        default:
            break;
        }
    }
    return UiCtlInstanceProc<GmDoll>(hdr, arg, out);
}

// Null puts the real table back. The table is not copied, so it has to live as long as it is in
// use.
void GmDollSetOpsForTest(const GmDollOps* ops) {
    Ops() = ops ? ops : &REAL_OPS;
}

// Returns false and leaves out untouched if the frame has no living doll.
bool GmDollSnapshotOf(uint32_t frame, GmDollSnapshot* out) {
    auto it = Dolls().find(frame);
    if (it == Dolls().end())
        return false;
    it->second->Snapshot(out);
    return true;
}
