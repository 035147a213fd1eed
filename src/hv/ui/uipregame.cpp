#include "hv/ui/uipregame.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grlight.h"
#include "engine/model/mdlapi.h"
#include "engine/postproc/postprocapi.h"
#include "engine/sound/sndapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/download/downloadapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiconst.h"
#include "hv/ui/uigame.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;
constexpr float ROTATE_PER_UNIT = 0.0013962634f; // 0.08 degrees
constexpr float PITCH_MIN = -0.24504423f;
constexpr float PITCH_MAX = 0.9424779f;
constexpr float DISTANCE_MIN = 85.0f;
constexpr float DISTANCE_MAX = 250.0f;
constexpr float DRAG_ZOOM = 750.0f;      // per screen height
constexpr float WHEEL_ZOOM = 13.75f;     // per notch of 120
constexpr float FOV_WIDE = 1.3089970f;   // 75 degrees
constexpr float FOV_CREATE = 0.8726647f; // 50 degrees
constexpr float PITCH_RAISED = 0.0190058f;
constexpr float LOGIN_YAW_SPEED = 0.01f; // radians a second
constexpr float DEFAULT_HEIGHT = 70.0f;
constexpr float FAR_PLANE = 48000.0f;
constexpr float LOOK_AT_LOGIN[2] = {-50.0f, 75.0f};
constexpr unsigned APPEARANCE_SLOT_CHAPTER = 4;
constexpr uint32_t FIGURE_CHAPTERS = 3; // a chapter field past these has no figure to build

constexpr uint32_t CONTROL_YAW = 2;
constexpr uint32_t CONTROL_ALL = 1 | 2 | 4; // pitch, yaw, zoom
constexpr uint32_t CONTROL_PITCH = 1;
constexpr uint32_t CONTROL_ZOOM = 4;
constexpr uint32_t MODE_CONTROLS[4] = {0, CONTROL_YAW, CONTROL_ALL, CONTROL_ALL};

constexpr uint32_t MODELS = 9;
constexpr uint32_t MODEL_FILES[MODELS] = {301007, 301072, 300852, 300851, 229360,
                                          164377, 301069, 301016, 301026};
constexpr uint32_t MODEL_FLAGS = 34;
constexpr uint32_t MODEL_SKY = 6;
constexpr uint32_t MODEL_SKY_FLAGS = 162;

constexpr uint32_t TIMER_DEFERRED = 1;
constexpr uint32_t TIMER_INTRO = 2;
constexpr uint32_t INTRO_SOUND_FILE = 134812;
constexpr uint32_t INTRO_MUSIC_FILE = 96693;
constexpr uint32_t INTRO_DOWNLOAD_FLAGS = 17;
constexpr uint32_t INTRO_MUSIC_FLAGS = 65;
constexpr uint32_t INTRO_SOUND_FLAGS = 67;

constexpr uint32_t MOUSE_FLAGS = 38;
constexpr uint32_t PAGE_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t NO_SLOT = 0xFFFFFFFF;

constexpr uint32_t MSG_RESET = 0x10000171;
constexpr uint32_t MSG_SELECT_ENTERED = 0x10000142;
constexpr uint32_t MSG_LOGIN_ENTERED = 0x10000143;

constexpr uint32_t SELECT_MSG_GET_SLOT = 70;
constexpr uint32_t SELECT_MSG_SELECTED = 72;
constexpr uint32_t SELECT_MSG_STORE_CLOSED = 73;

constexpr uint32_t ARROW_KEYS[] = {28, 29, 30, 31};

struct Slot {
    UiChModel* model;
    char16_t name[UI_CHAR_NAME_CHARS];
};

struct Scene {
    uint32_t frameId = 0;
    HModel models[MODELS] = {};
    HGrLight light = nullptr;
    HGrLightZone zone = nullptr;
    HGrLight zoneLights[2] = {};
    UiPregameCamera camera = {};
    float heights[3] = {DEFAULT_HEIGHT, DEFAULT_HEIGHT, DEFAULT_HEIGHT};
    float stand[3] = {};
    float facing[3] = {0, 1, 0};
    std::vector<Slot> slots;
    uint32_t charCreation = NO_SLOT;
    uint32_t createSlot = NO_SLOT;
    uint32_t selection = NO_SLOT;
    uint32_t remembered = NO_SLOT;
    float windTime = 0;
};

Scene* s_scene = nullptr;

float Clamp(float value, float low, float high) {
    return value < low ? low : value > high ? high : value;
}

float WrapAngle(float angle) {
    while (angle > PI)
        angle -= 2 * PI;
    while (angle < -PI)
        angle += 2 * PI;
    return angle;
}

void SetSpring(UiSpring1* spring, float value) {
    spring->current = value;
    spring->target = value;
    spring->velocity = 0;
}

uint32_t PreGameChild(uint32_t code) {
    const uint32_t id = FrameGetChild(s_scene->frameId, code);
    return id && !FrameIsDestroying(id) ? id : 0;
}

void PreGameDestroyChild(uint32_t code) {
    if (const uint32_t id = PreGameChild(code))
        FrameDestroy(id);
}

void Notify(uint32_t notifyId, uintptr_t param = 0) {
    FrameNotify(s_scene->frameId, notifyId, param, 0);
}

UiChModel* SlotModel(uint32_t slot) {
    return slot < s_scene->slots.size() ? s_scene->slots[slot].model : nullptr;
}

// The model the camera frames: the selection, else the creation slot.
UiChModel* FramedModel() {
    UiChModel* model = SlotModel(s_scene->selection);
    return model ? model : SlotModel(s_scene->charCreation);
}

// The model's three heights; a figure that reports no size stands at the default height.
void MeasureModel(UiChModel* model, float heights[3]) {
    float size[2];
    UiChModelMeasure(model, size, &heights[0]);
    if (size[0] == 0 && size[1] == 0) {
        heights[0] = heights[1] = heights[2] = DEFAULT_HEIGHT;
        return;
    }
    heights[1] = size[0];
    heights[2] = size[1];
}

// ------------------------------------------------------------------------------------------
// Camera

void CameraPoints(const UiPregameCamera& c, bool useTargets, float eye[3], float target[3]) {
    const float yaw = useTargets ? c.yaw.target : c.yaw.current;
    const float pitch = useTargets ? c.pitch.target : c.pitch.current;
    const float dist = useTargets ? c.distance.target : c.distance.current;
    const float* look = useTargets ? c.lookAt.target : c.lookAt.current;
    const float* stand = s_scene->stand;
    target[0] = stand[0] + look[0] * std::sin(yaw);
    target[1] = stand[1] + look[0] * std::cos(yaw);
    target[2] = stand[2] - look[1];
    eye[0] = target[0] + dist * std::cos(pitch) * std::sin(yaw);
    eye[1] = target[1] + dist * std::cos(pitch) * std::cos(yaw);
    eye[2] = target[2] - dist * std::sin(pitch);
}

// The height seen at the stand's distance between the top and bottom screen centre; up is -z.
float VisibleExtent(const float eye[3], const float target[3], float fov) {
    const float dx = target[0] - eye[0];
    const float dy = target[1] - eye[1];
    const float horizontal = std::sqrt(dx * dx + dy * dy);
    const float elevation = std::atan2(eye[2] - target[2], horizontal);
    const float half = 0.5f * GrPerspectiveConvertFov(fov, 4.0f / 3.0f, GR_PERSPECTIVE_DIAGONAL,
                                                      GR_PERSPECTIVE_VERTICAL);
    const float sx = s_scene->stand[0] - eye[0];
    const float sy = s_scene->stand[1] - eye[1];
    const float standDistance = std::sqrt(sx * sx + sy * sy);
    return standDistance * (std::tan(-elevation + half) - std::tan(-elevation - half));
}

void ApplyCamera(bool updateComposites) {
    UiPregameCamera& c = s_scene->camera;
    if (c.mode == UI_PREGAME_CAMERA_LOGIN) {
        c.lookAt.target[0] = LOOK_AT_LOGIN[0];
        c.lookAt.target[1] = LOOK_AT_LOGIN[1];
        return;
    }
    (void)updateComposites; // the character models keep no composites yet
    if (UiChModel* model = FramedModel())
        MeasureModel(model, s_scene->heights);
    float eye[3];
    float target[3];
    CameraPoints(c, true, eye, target);
    float v = VisibleExtent(eye, target, c.fov.target);
    const float h = c.mode == UI_PREGAME_CAMERA_CLOSE ? s_scene->heights[2] : s_scene->heights[0];
    if (c.mode == UI_PREGAME_CAMERA_CLOSE)
        v *= 0.8f;
    c.lookAt.target[0] = 0;
    c.lookAt.target[1] = v < h ? h - v * 0.5f : h * 0.5f;
}

void SetMode(uint32_t mode) {
    UiPregameCamera& c = s_scene->camera;
    const uint32_t previous = c.mode;
    c.mode = mode;
    switch (mode) {
    case UI_PREGAME_CAMERA_LOGIN:
        c.pitch.target = 0;
        c.distance.target = 100;
        c.fov.target = FOV_WIDE;
        break;
    case UI_PREGAME_CAMERA_CLOSE:
        c.pitch.target = PITCH_RAISED;
        c.distance.target = 120.000008f;
        c.fov.target = FOV_WIDE;
        break;
    case UI_PREGAME_CAMERA_CREATE:
        c.pitch.target = PITCH_RAISED;
        c.distance.target = 85;
        c.fov.target = FOV_CREATE;
        c.yaw.target = 0;
        break;
    default:
        c.fov.target = FOV_WIDE;
        if (previous == UI_PREGAME_CAMERA_LOGIN) {
            c.pitch.target = PITCH_RAISED;
            c.distance.target = 100;
            c.yaw.target = 0;
        }
        break;
    }
    ApplyCamera(true);
}

void Zoom(float amount) {
    UiPregameCamera& c = s_scene->camera;
    if (!(MODE_CONTROLS[c.mode] & CONTROL_ZOOM))
        return;
    c.distance.current = Clamp(c.distance.current + amount, DISTANCE_MIN, DISTANCE_MAX);
    c.distance.target = c.distance.current;
}

void OnDrag(const FrameMouseMsg* msg) {
    UiPregameCamera& c = s_scene->camera;
    const uint32_t controls = MODE_CONTROLS[c.mode];
    if (msg->buttonState & 4) {
        if (controls & CONTROL_YAW)
            SetSpring(&c.yaw, WrapAngle(c.yaw.current + msg->x * ROTATE_PER_UNIT));
        if (controls & CONTROL_PITCH) {
            const float pitch = c.pitch.current - msg->y * ROTATE_PER_UNIT;
            SetSpring(&c.pitch, Clamp(pitch, PITCH_MIN, PITCH_MAX));
        }
    } else if (msg->buttonState & 2) {
        const float height = FrameGetScreenSize().y;
        if (height > 0)
            Zoom(-msg->y / height * DRAG_ZOOM);
    }
}

// ------------------------------------------------------------------------------------------
// Slots

void PlaceOnStand(UiChModel* model) {
    UiChModelSetPlacement(model, s_scene->stand, s_scene->facing);
}

// The pedestal (model 5) gives the place through its attach point; without it the defaults.
void PlaceOnPedestal(UiChModel* model) {
    const float position[3] = {0, 0, -60};
    const float facing[3] = {0, 1, 0};
    UiChModelSetPlacement(model, position, facing);
}

void ReleaseSlot(Slot* slot) {
    if (slot->model)
        slot->model->Release();
    slot->model = nullptr;
    slot->name[0] = 0;
}

void ReleaseSlots() {
    for (Slot& slot : s_scene->slots)
        ReleaseSlot(&slot);
    s_scene->slots.clear();
}

void CopyName(char16_t dst[UI_CHAR_NAME_CHARS], const char16_t* src) {
    StrCopy(dst, src ? src : u"", UI_CHAR_NAME_CHARS);
}

bool SameName(const char16_t* a, const char16_t* b) {
    for (uint32_t i = 0; i < UI_CHAR_NAME_CHARS; ++i) {
        if (a[i] != b[i])
            return false;
        if (!a[i])
            return true;
    }
    return true;
}

uint32_t FindSlot(const char16_t* name) {
    if (!name)
        return NO_SLOT;
    for (uint32_t i = 0; i < s_scene->slots.size(); ++i) {
        if (s_scene->slots[i].model || s_scene->slots[i].name[0]) {
            if (SameName(s_scene->slots[i].name, name))
                return i;
        }
    }
    return NO_SLOT;
}

// The figure takes the character's looks from its summary: without them it has no composite
// and shows nothing, on the set or in its card.
void DressFromSummary(UiChModel* model, const uint8_t* record, const char16_t* name) {
    UiCharSummary summary;
    if (!UiCharRecordGetSummary(record, &summary)) {
        std::string narrow;
        for (const char16_t* c = name; *c; ++c)
            narrow += *c < 0x80 ? char(*c) : '?';
        LogMsgA(2,
                "Character summary invalid for '%s'.  Please log in with this character to "
                "correct the problem.",
                narrow.c_str());
        return;
    }
    if (CharCliAppearanceUnpack(APPEARANCE_SLOT_CHAPTER, summary.appearance) < FIGURE_CHAPTERS)
        UiChModelSetAppearance(model, summary.appearance);
}

void AddSlot(const UiCharSelectorAdd* add) {
    Slot slot = {};
    if (add && add->record && add->model) {
        UiChModel* model = add->model;
        model->AddRef();
        slot.model = model;
        char16_t name[UI_CHAR_NAME_CHARS + 1];
        UiCharRecordGetName(add->record, name);
        CopyName(slot.name, name);
        PlaceOnStand(model);
        DressFromSummary(model, add->record, name);
    }
    s_scene->slots.push_back(slot);
}

void Select(uint32_t slot) {
    ASSERTMSG(slot == NO_SLOT || slot < s_scene->slots.size(),
              "index == (unsigned)-1 || index < m_charSlots.Count()");
    if (slot == s_scene->selection)
        return;
    s_scene->selection = slot;
    if (UiChModel* model = SlotModel(slot))
        PlaceOnPedestal(model);
    ApplyCamera(false);
}

// ------------------------------------------------------------------------------------------
// Pages

void RegisterArrowKeys() {
    for (uint32_t key : ARROW_KEYS)
        FrameRegisterKey(s_scene->frameId, key, FRAME_KEY_ANY_MODIFIERS);
}

void EnterSelection() {
    FrameBroadcastMsg(MSG_SELECT_ENTERED, nullptr, nullptr);
    RegisterArrowKeys();
    FrameCreate(s_scene->frameId, PAGE_STYLE, UI_PREGAME_SELECT, UiCharSelectProc, 0, nullptr);
    SetMode(UI_PREGAME_CAMERA_SELECT);
}

void ReturnToSelection() {
    PreGameDestroyChild(UI_PREGAME_CREATE_KIND);
    RegisterArrowKeys();
    if (const uint32_t select = PreGameChild(UI_PREGAME_SELECT)) {
        uint32_t slot = NO_SLOT;
        FrameSendMsg(select, SELECT_MSG_GET_SLOT, nullptr, &slot);
        // The page's answer indexes the slots: one out of range selects nothing.
        Select(slot < s_scene->slots.size() ? slot : NO_SLOT);
        if (const uint32_t page = PreGameChild(UI_PREGAME_SELECT)) {
            FrameShow(page, 1);
            FrameEnable(page, 1);
        }
    }
    SetMode(UI_PREGAME_CAMERA_SELECT);
}

void ReturnToLogin(uint32_t extraStyle) {
    const uint32_t frameId = s_scene->frameId;
    FrameKillTimer(frameId, TIMER_DEFERRED);
    FrameUnregisterKeys(frameId);
    PreGameDestroyChild(UI_PREGAME_SELECT);
    s_scene->selection = NO_SLOT;
    s_scene->charCreation = NO_SLOT;
    ReleaseSlots();
    NetCliLogout();
    PreGameDestroyChild(UI_PREGAME_LOGIN);
    FrameCreate(frameId, PAGE_STYLE | extraStyle, UI_PREGAME_LOGIN, UiLoginFrameProc, 0, nullptr);
    SetMode(UI_PREGAME_CAMERA_LOGIN);
    FrameBroadcastMsg(MSG_LOGIN_ENTERED, nullptr, nullptr);
}

void EnterCreationKind(uint32_t slot) {
    if (const uint32_t select = PreGameChild(UI_PREGAME_SELECT)) {
        FrameEnable(select, 0);
        FrameShow(select, 0);
    }
    ASSERTMSG(slot < s_scene->slots.size(), "slot < m_charSlots.Count()");
    s_scene->createSlot = slot;
    FrameCreate(s_scene->frameId, PAGE_STYLE, UI_PREGAME_CREATE_KIND, UiCreationKindProc, 0,
                nullptr);
    UiPregameCamera& c = s_scene->camera;
    c.pitch.target = 0;
    c.distance.target = 100;
    c.fov.target = FOV_WIDE;
    c.mode = UI_PREGAME_CAMERA_LOGIN;
    ApplyCamera(false);
    s_scene->selection = NO_SLOT;
}

void PrepareCreationSlot() {
    Scene& s = *s_scene;
    if (s.createSlot == NO_SLOT)
        return;
    for (uint32_t code : {UI_PREGAME_CREATE_KIND, UI_PREGAME_SELECT}) {
        if (const uint32_t page = PreGameChild(code)) {
            FrameEnable(page, 0);
            FrameShow(page, 0);
        }
    }
    if (s.charCreation == NO_SLOT) {
        ASSERTMSG(s.createSlot < s.slots.size(), "m_createSlot < m_charSlots.Count()");
        s.charCreation = s.createSlot;
        if (s.slots[s.charCreation].model) {
            s.charCreation = NO_SLOT;
            for (uint32_t i = 0; i < s.slots.size() && s.charCreation == NO_SLOT; ++i) {
                if (!s.slots[i].model)
                    s.charCreation = i;
            }
        }
    }
    ASSERTMSG(s.charCreation != NO_SLOT, "m_charCreation != (unsigned)-1");
    ASSERTMSG(s.charCreation < s.slots.size(), "m_charCreation < m_charSlots.Count()");
    UiChModel* model = new UiChModel;
    model->AddRef();
    PlaceOnStand(model);
    Slot& slot = s.slots[s.charCreation];
    ReleaseSlot(&slot);
    slot.model = model;
    s.selection = NO_SLOT;
}

void Resume() {
    Scene& s = *s_scene;
    if (const uint32_t page = PreGameChild(UI_PREGAME_CREATE_KIND)) {
        FrameShow(page, 1);
        FrameEnable(page, 1);
        if (s.charCreation < s.slots.size())
            ReleaseSlot(&s.slots[s.charCreation]);
        s.charCreation = NO_SLOT;
    } else {
        ReturnToSelection();
    }
    s.selection = NO_SLOT;
}

void ShowPage(uint32_t show) {
    uint32_t state = UI_STATE_PREGAME;
    FrameSendMsg(s_scene->frameId, UI_PREGAME_MSG_GET_STATE, nullptr, &state);
    if (state == UI_STATE_PREGAME_LOGIN) {
        FrameShow(PreGameChild(UI_PREGAME_LOGIN), show);
    } else if (state == UI_STATE_PREGAME_CHAR_SELECT) {
        if (!show) {
            s_scene->remembered = s_scene->selection;
            Select(NO_SLOT);
        } else {
            Select(s_scene->remembered < s_scene->slots.size() ? s_scene->remembered : NO_SLOT);
        }
        FrameShow(PreGameChild(UI_PREGAME_SELECT), show);
    } else if (state == UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        FrameShow(PreGameChild(UI_PREGAME_CREATE_KIND), show);
    }
}

uint32_t PregameState() {
    if (PreGameChild(UI_PREGAME_CREATE_KIND))
        return UI_STATE_PREGAME_CHAR_CREATE_PREPARE;
    if (PreGameChild(UI_PREGAME_SELECT))
        return UI_STATE_PREGAME_CHAR_SELECT;
    if (PreGameChild(UI_PREGAME_LOGIN))
        return UI_STATE_PREGAME_LOGIN;
    return UI_STATE_PREGAME;
}

// ------------------------------------------------------------------------------------------
// Notifications of the pages

void OnSelectNotify(const FrameNotifyMsg* n) {
    switch (n->notifyId) {
    case 6:
        Notify(7);
        break;
    case 7:
        AddSlot(reinterpret_cast<const UiCharSelectorAdd*>(n->param1));
        break;
    case 8:
        // The slot comes from the page: one past the list is refused, not asserted.
        if (n->param1 < s_scene->slots.size())
            EnterCreationKind(uint32_t(n->param1));
        break;
    case 9:
        ReleaseSlots();
        break;
    case 10: {
        const uint32_t slot = FindSlot(reinterpret_cast<const char16_t*>(n->param1));
        if (slot == NO_SLOT)
            break;
        if (slot == s_scene->selection)
            Select(NO_SLOT);
        ReleaseSlot(&s_scene->slots[slot]);
        break;
    }
    case 11:
        ReturnToLogin(0);
        break;
    case 12:
        Notify(10, n->param1);
        break;
    case 13: {
        const char16_t* names = reinterpret_cast<const char16_t*>(n->param1);
        const uint32_t slot = names ? FindSlot(names) : NO_SLOT;
        if (slot != NO_SLOT)
            CopyName(s_scene->slots[slot].name, names + UI_CHAR_NAME_CHARS);
        break;
    }
    case 14:
        Notify(12, n->param1);
        break;
    case 15: {
        const uint32_t slot = FindSlot(reinterpret_cast<const char16_t*>(n->param1));
        Select(slot);
        if (n->param2 && slot != NO_SLOT) {
            if (const uint32_t select = PreGameChild(UI_PREGAME_SELECT))
                FrameSendMsg(select, SELECT_MSG_SELECTED, s_scene->slots[slot].name, nullptr);
        }
        break;
    }
    case 16:
        Notify(13, n->param1);
        break;
    default:
        break;
    }
}

void PreGameOnChildNotify(const FrameNotifyMsg* n) {
    switch (n->childCode) {
    case UI_PREGAME_LOGIN:
        if (n->notifyId == 6)
            Notify(11, n->param1);
        else if (n->notifyId == 7)
            Notify(6, n->param1);
        else if (n->notifyId == 8)
            Notify(9);
        break;
    case UI_PREGAME_SELECT:
        OnSelectNotify(n);
        break;
    case UI_PREGAME_CREATE_KIND:
        if (n->notifyId == 6)
            ReturnToSelection();
        else if (n->notifyId == 7)
            Notify(14, n->param1);
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------------------------------
// Set, drawing and the per-frame update

void DirectionOfLight1(float out[3]) {
    const float elevation = 0.2783090f;
    out[0] = std::cos(1.0f) * std::cos(elevation);
    out[1] = std::sin(1.0f) * std::cos(elevation);
    out[2] = std::sin(elevation);
}

void ResetLight1() {
    if (!s_scene->light)
        return;
    const uint8_t color[3] = {70, 73, 80};
    const uint8_t second[3] = {99, 77, 52};
    float direction[3];
    DirectionOfLight1(direction);
    GrLightSetColor(s_scene->light, color, 0.8f);
    GrLightSetSecondaryColor(s_scene->light, second, 0.35f);
    GrLightSetDirection(s_scene->light, direction, 1);
}

void MakeLights() {
    const uint8_t color[3] = {70, 73, 80};
    s_scene->light = GrLightCreate(0, color, 0.8f);
    ResetLight1();
    s_scene->zone = GrLightZoneCreate(0);
    if (!s_scene->zone)
        return;
    const uint8_t colorA[3] = {87, 146, 183};
    const uint8_t secondA[3] = {139, 85, 43};
    const float directionA[3] = {-0.2632630f, -0.8018020f, -0.1771770f};
    float directionB[3];
    DirectionOfLight1(directionB);
    HGrLight a = GrLightCreateInZone(s_scene->zone, 0, colorA, 0.5535540f);
    if (a) {
        GrLightSetSecondaryColor(a, secondA, 0.5035040f);
        GrLightSetDirection(a, directionA, 1);
    }
    HGrLight b = GrLightCreateInZone(s_scene->zone, 0, color, 0.6182184f);
    if (b)
        GrLightSetDirection(b, directionB, 1);
    s_scene->zoneLights[0] = a;
    s_scene->zoneLights[1] = b;
}

void MakeModels() {
    const float origin[3] = {};
    for (uint32_t i = 0; i < MODELS; ++i) {
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(MODEL_FILES[i], name);
        s_scene->models[i] =
            ModelCreate(name, origin, i == MODEL_SKY ? MODEL_SKY_FLAGS : MODEL_FLAGS, nullptr);
    }
}

void PlayFile(uint32_t fileId, uint32_t flags) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, name);
    SndPlay(name, flags);
}

void Setup(uintptr_t createParam) {
    const uint32_t frameId = s_scene->frameId;
    SndStopAll(SOUND_FADE_MS);
    FrameSetSuppressible(frameId, 0);
    FrameSetActive(frameId, 1); // the set is drawn through the frame's own render message
    FrameRegisterMsg(frameId, FRAME_MSG_RENDER_ALL);
    FrameSetMouseFlags(frameId, MOUSE_FLAGS, 0);
    const float origin[3] = {};
    const float ahead[3] = {0, 1, 0};
    ModelSetView(origin, ahead);
    MakeModels();
    MakeLights();
    PostProcReset();
    PostProcSetBloom(0.5f, 1);
    // Model 0 holds the stand's attach point; without it the stand is the origin.
    if (createParam)
        FrameCreate(frameId, PAGE_STYLE, UI_PREGAME_LOGIN, UiLoginFrameProc, createParam, nullptr);
    else
        EnterSelection();
    if (const uint32_t status =
            FrameCreate(frameId, 0, UI_PREGAME_DNSTAT, UiDnStatEntry, 0, u"DnStat"))
        FrameSetDepth(status, 1);
    FrameApplyForm(frameId, u"UiPregame");
    DownloadRequestFiles(1, &INTRO_SOUND_FILE, INTRO_DOWNLOAD_FLAGS);
    PlayFile(INTRO_MUSIC_FILE, INTRO_MUSIC_FLAGS);
    FrameSetTimer(frameId, TIMER_INTRO, 0);
    if (GrDeviceExists()) {
        const uint32_t haze = UI_PREGAME_CLEAR_COLOR;
        GrDeviceSetHaze(nullptr, &haze, 1190, 13503);
        GrDeviceSetHazeSecondary(nullptr, 4999, 5000);
    }
    FrameRegisterMsg(frameId, MSG_RESET);
    FrameRegisterMsg(frameId, UI_MSG_LEAVE);
}

void Teardown() {
    ReleaseSlots();
    for (HModel& model : s_scene->models) {
        if (model)
            HandleClose(model);
        model = nullptr;
    }
    for (HandleRec* light : {s_scene->light, s_scene->zoneLights[0], s_scene->zoneLights[1]}) {
        if (light)
            HandleClose(light);
    }
    if (s_scene->zone)
        HandleClose(s_scene->zone);
}

void OnIntroTimer() {
    if (FileIdStreamExists(nullptr, INTRO_SOUND_FILE, 0))
        PlayFile(INTRO_SOUND_FILE, INTRO_SOUND_FLAGS);
    else
        FrameSetTimer(s_scene->frameId, TIMER_INTRO, 1.0f);
}

void Update(float dt) {
    Scene& s = *s_scene;
    UiPregameCamera& c = s.camera;
    if (UiChModel* model = FramedModel()) {
        float heights[3];
        MeasureModel(model, heights);
        if (std::fabs(heights[0] - s.heights[0]) > 1) {
            PlaceOnPedestal(model);
            ApplyCamera(false);
        }
    }
    ResetLight1();
    if (c.mode == UI_PREGAME_CAMERA_LOGIN) {
        float yaw = c.yaw.current + dt * LOGIN_YAW_SPEED;
        if (yaw > PI)
            yaw -= 2 * PI;
        SetSpring(&c.yaw, yaw);
    }
    UiSpring1Step(&c.pitch, dt);
    UiSpring2Step(&c.lookAt, dt);
    UiSpring1Step(&c.distance, dt);
    UiSpring1Step(&c.fov, dt);
    UiSpring1Step(&c.yaw, dt);
    // The figures' composites merge their parts here: until then a figure is its bare
    // skeleton, which never counts as loaded, so its card would keep the region picture.
    CompositeUpdatePending();
    ModelAdvanceTime(dt);
    PostProcSetBloom(0.5f, 1);
    if (GrDeviceExists())
        PostProcUpdate(dt);
    for (Slot& slot : s.slots) {
        if (slot.model)
            UiChModelUpdate(slot.model, dt);
    }
}

void Draw(const FrameRenderMsg* msg) {
    Scene& s = *s_scene;
    s.windTime += msg->elapsed;
    float wind[3] = {std::sin(2.223f * s.windTime), std::sin(3.223f * s.windTime + 0.1243123f), 0};
    const float length = std::sqrt(wind[0] * wind[0] + wind[1] * wind[1]);
    for (float& w : wind)
        w = length > 0 ? 5.6f * w / length : 0;
    ModelSetWind(wind);
    float eye[3];
    float target[3];
    CameraPoints(s.camera, false, eye, target);
    const SndVector position = {eye[0], eye[1], eye[2]};
    const SndVector forward = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    SndSetListener(&position, &forward);
    if (!GrDeviceExists())
        return;
    GrDeviceFlush(nullptr);
    FrameSetPerspective(s.frameId, s.camera.fov.current, FAR_PLANE, GR_PERSPECTIVE_VERTICAL);
    const float up[3] = {0, 0, -1};
    // A look-at multiplies onto the view: start from identity, or every frame would turn the
    // last one's view further and fill the transform stack.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    // No model of the set exists yet: the set is its clear colour behind the pages.
    PostProcModelList main = {nullptr, 0, 0};
    const uint32_t clear = UI_PREGAME_CLEAR_COLOR;
    PostProcRender(&main, nullptr, 1, &clear);
}

void PreGameCreate(uint32_t frameId, uintptr_t createParam) {
    ASSERTMSG(!s_scene, "!s_scene");
    s_scene = new Scene;
    s_scene->frameId = frameId;
    UiPregameCamera& c = s_scene->camera;
    c.mode = UI_PREGAME_CAMERA_LOGIN;
    c.pitch = {1, 0, 0, 0};
    c.lookAt = {1, {LOOK_AT_LOGIN[0], LOOK_AT_LOGIN[1]}, {LOOK_AT_LOGIN[0], LOOK_AT_LOGIN[1]}, {}};
    c.distance = {1, 100, 100, 0};
    c.fov = {1, FOV_WIDE, FOV_WIDE, 0};
    c.yaw = {1, 0, 0, 0};
    Setup(createParam);
}

void Destroy() {
    if (!s_scene)
        return;
    Teardown();
    delete s_scene;
    s_scene = nullptr;
}

uint32_t OnSceneMsg(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case UI_PREGAME_MSG_RESUME:
        Resume();
        return 0;
    case UI_PREGAME_MSG_PREPARE_SLOT:
        PrepareCreationSlot();
        return 0;
    case UI_PREGAME_MSG_CREATE_SIZE: {
        UiChModel* model = SlotModel(s_scene->charCreation);
        ASSERTMSG(model, "m_charSlots[m_charCreation].model");
        float* size = static_cast<float*>(out);
        UiChModelMeasure(model, size, nullptr);
        return 0;
    }
    case UI_PREGAME_MSG_REMEMBER:
        s_scene->remembered = reinterpret_cast<uintptr_t>(arg) ? s_scene->charCreation : NO_SLOT;
        return 0;
    case UI_PREGAME_MSG_GET_CREATE_SLOT:
        *static_cast<uint32_t*>(out) = s_scene->charCreation;
        return 0;
    case UI_PREGAME_MSG_GET_STATE:
        ASSERTMSG(out, "state");
        *static_cast<uint32_t*>(out) = PregameState();
        return 0;
    case UI_PREGAME_MSG_LOGIN: {
        ASSERTMSG(!PreGameChild(UI_PREGAME_SELECT), "!selectFrame");
        const UiPregameLogin* login = static_cast<const UiPregameLogin*>(arg);
        if (const uint32_t page = PreGameChild(UI_PREGAME_LOGIN))
            UiLoginFrameLogin(page, login->password);
        return 0;
    }
    case UI_PREGAME_MSG_ACCOUNT:
        PreGameDestroyChild(UI_PREGAME_SELECT);
        if (const uint32_t login = PreGameChild(UI_PREGAME_LOGIN)) {
            FrameEnable(login, 0);
            FrameFade(login, 1, 0, 0.25f, FRAME_FADE_DESTROY);
        }
        EnterSelection();
        return 0;
    case UI_PREGAME_MSG_SET_MODE: {
        const uintptr_t mode = reinterpret_cast<uintptr_t>(arg);
        ASSERTMSG(mode <= UI_PREGAME_CAMERA_SELECT, "mode < CAMERA_MODES");
        SetMode(uint32_t(mode));
        return 0;
    }
    case UI_PREGAME_MSG_STORE_CLOSED:
        if (const uint32_t select = PreGameChild(UI_PREGAME_SELECT))
            FrameSendMsg(select, SELECT_MSG_STORE_CLOSED, nullptr, nullptr);
        return 0;
    case UI_PREGAME_MSG_SHOW_PAGE:
        ShowPage(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    case UI_MSG_LEAVE: {
        const uint32_t* words = static_cast<const uint32_t*>(arg);
        if (words && words[0]) {
            if (PregameState() == UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
                PreGameDestroyChild(UI_PREGAME_SELECT);
                ReturnToSelection();
            }
            ReturnToLogin(0);
        }
        return 0;
    }
    case MSG_RESET: {
        const uint32_t words[2] = {0, 0};
        FrameBroadcastMsg(UI_MSG_LEAVE, words, nullptr);
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

bool OutsideStore() {
    return UiGetState() != UI_STATE_STORE;
}

} // namespace

uint32_t UiPregameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        // The set is cleared and drawn in the render message, which only this style gets.
        *static_cast<const FrameBaseQueryMsg*>(arg)->styles |= FRAME_STYLE_CLIP;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE:
        PreGameCreate(hdr->frameId, static_cast<const FrameCreateMsg*>(arg)->createParam);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_DESTROY:
        Destroy();
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_ENABLED:
        for (uint32_t code = 0; code <= UI_PREGAME_DNSTAT; ++code) {
            if (const uint32_t child = PreGameChild(code))
                FrameEnable(child, reinterpret_cast<uintptr_t>(arg) != 0);
        }
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg* msg = static_cast<const FrameMouseMsg*>(arg);
        if (OutsideStore() &&
            ((msg->button == 1 && !(msg->mods & 4)) || (msg->button == 2 && !(msg->mods & 2))))
            FrameCaptureButton(msg->button);
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_MOUSE_RELATIVE:
        OnDrag(static_cast<const FrameMouseMsg*>(arg));
        return 0;
    case FRAME_MSG_MOUSE_WHEEL: {
        const int32_t wheel = int32_t(static_cast<const FrameMouseMsg*>(arg)->button);
        if (OutsideStore() && s_scene->camera.mode != UI_PREGAME_CAMERA_LOGIN)
            Zoom(-(float(wheel) / 120.0f) * WHEEL_ZOOM);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        PreGameOnChildNotify(static_cast<const FrameNotifyMsg*>(arg));
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_RENDER:
        Draw(static_cast<const FrameRenderMsg*>(arg));
        return 0;
    case FRAME_MSG_LAYOUT:
        ApplyCamera(false);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_TIMER: {
        const uint32_t code = static_cast<const FrameMsgTimer*>(arg)->code;
        if (code == TIMER_INTRO)
            OnIntroTimer();
        return 0;
    }
    case FRAME_MSG_RENDER_ALL:
        Update(*static_cast<const float*>(arg));
        return FrameDefProc(hdr, arg, out);
    default:
        if (hdr->msgId >= FRAME_MSG_EX)
            return OnSceneMsg(hdr, arg, out);
        return FrameDefProc(hdr, arg, out);
    }
}

const UiPregameCamera* UiPregameGetCamera() {
    return s_scene ? &s_scene->camera : nullptr;
}

uint32_t UiPregameGetSlotCount() {
    return s_scene ? uint32_t(s_scene->slots.size()) : 0;
}

int32_t UiPregameGetSelection() {
    return s_scene && s_scene->selection != NO_SLOT ? int32_t(s_scene->selection) : -1;
}

void UiPregameCameraPoints(bool useTargets, float eye[3], float target[3]) {
    ASSERTMSG(s_scene, "s_scene");
    CameraPoints(s_scene->camera, useTargets, eye, target);
}
