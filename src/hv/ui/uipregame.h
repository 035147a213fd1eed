// The pre-game scene: child 5 of the top game frame from the login page until the player
// enters the world. A small 3-D set behind three pages (login, character selection, the
// first creation page), one slot per character of the account, and a camera on critically
// damped springs that moves between four modes. One scene at a time: its record is a module
// static made at creation and freed at destruction.
#pragma once

#include <cstdint>

#include "base/rtl/rtlmath.h"
#include "engine/frame/frameapi.h"

// Messages of the scene (sent by the top frame and the creation screens).
constexpr uint32_t UI_PREGAME_MSG_RESUME = 70;        // back from character creation
constexpr uint32_t UI_PREGAME_MSG_PREPARE_SLOT = 71;  // the creation slot gets a model
constexpr uint32_t UI_PREGAME_MSG_CREATE_SIZE = 72;   // out: float[2]
constexpr uint32_t UI_PREGAME_MSG_CREATE_BOUNDS = 73; // out: FrameRectF
constexpr uint32_t UI_PREGAME_MSG_APPEARANCE = 74;
constexpr uint32_t UI_PREGAME_MSG_POSE = 75;
constexpr uint32_t UI_PREGAME_MSG_REMEMBER = 76;        // arg: flag
constexpr uint32_t UI_PREGAME_MSG_GET_CREATE_SLOT = 77; // out: uint32_t
constexpr uint32_t UI_PREGAME_MSG_GET_STATE = 78;       // out: uint32_t
constexpr uint32_t UI_PREGAME_MSG_LOGIN = 79;           // arg: UiPregameLogin
constexpr uint32_t UI_PREGAME_MSG_ACCOUNT = 80;         // arg: the account record
constexpr uint32_t UI_PREGAME_MSG_SET_MODE = 81;        // arg: mode as a value
constexpr uint32_t UI_PREGAME_MSG_STORE_CLOSED = 82;
constexpr uint32_t UI_PREGAME_MSG_SHOW_PAGE = 83; // arg: 1 show, 0 hide

// Child codes of the scene.
constexpr uint32_t UI_PREGAME_LOGIN = 0;
constexpr uint32_t UI_PREGAME_SELECT = 1;
constexpr uint32_t UI_PREGAME_CREATE_KIND = 2;
constexpr uint32_t UI_PREGAME_DNSTAT = 3;

constexpr uint32_t UI_PREGAME_CAMERA_LOGIN = 0;
constexpr uint32_t UI_PREGAME_CAMERA_CLOSE = 1;
constexpr uint32_t UI_PREGAME_CAMERA_CREATE = 2;
constexpr uint32_t UI_PREGAME_CAMERA_SELECT = 3;

constexpr uint32_t UI_PREGAME_CLEAR_COLOR = 0xFF111523;

// Message 79: the account data of an automatic login.
struct UiPregameLogin {
    const char16_t* email;
    const char16_t* password;
    const char16_t* characterName;
};

// The camera's springs; angles in radians.
struct UiPregameCamera {
    uint32_t mode;
    UiSpring1 pitch;
    UiSpring2 lookAt; // horizontal and vertical offset from the stand
    UiSpring1 distance;
    UiSpring1 fov;
    UiSpring1 yaw;
};

// clang-format off
uint32_t UiPregameProc(const FrameMsgHdr* hdr, const void* arg, void* out);
const UiPregameCamera* UiPregameGetCamera();     // null without a scene
uint32_t UiPregameGetSlotCount();                // 0 without a scene
int32_t  UiPregameGetSelection();                // -1 for none
// Eye and target from the springs' targets (or currents).
void     UiPregameCameraPoints(bool useTargets, float eye[3], float target[3]);
// clang-format on
