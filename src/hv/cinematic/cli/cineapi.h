// The cinematic client: cut-scenes the game server sends as a script of statements. The
// server sends the bytes (259), the scene's characters (257), enters cinematic mode (256 or
// 258), runs scenes (255) and ends (253 at once, 260 after the last timed action); the game
// camera asks CineCliUpdateCamera every frame while a script exists. State is per event
// context (slot PROP_SLOT_CINEMATIC).
//
// The rule a reader must know: the script and every message come from the server, so a
// broken script stops parsing where it breaks, and a message that needs a script arriving
// without one is logged and ignored; nothing here asserts on what the server sent.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/agent/agapi.h"
#include "net/msg/msgapi.h"

constexpr uint32_t CINE_RECV_ROWS = 8;
constexpr uint32_t CINE_SEND_ROWS = 1;
constexpr uint32_t CINE_SCRIPT_CHUNK_BYTES = 1024; // message 259's array
constexpr uint32_t CINE_TOKEN_NAME_CHARS = 80;     // message 257's name
// Script bytes kept before the building chunk: the server's chunks are not counted, so
// the buffer is bounded here (a thousand full chunks).
constexpr uint32_t CINE_SCRIPT_MAX_BYTES = 1024 * CINE_SCRIPT_CHUNK_BYTES;
// Timed actions pending at once, and scheduled by loops over a script's life: loops of one
// id schedule each other, so a hostile script could multiply its actions with each pass.
constexpr uint32_t CINE_MAX_ACTIONS = 65536;
constexpr uint32_t CINE_SOUND_TYPES = 5;      // the sound layer's types, saved and restored
constexpr float CINE_DEFAULT_FOV = 1.308997f; // 75 degrees
constexpr uint32_t CINE_SOUND_CALLBACK_KEY = 0x9F04894D; // the voice line's sound-script key
constexpr uint32_t CINE_SOUND_PARAM_KEY = 0x302FD00D;    // 1 while a script exists
constexpr uint32_t CINE_TEXT_CHARACTER_LINE = 754;       // "name: line" of statements 40, 41
constexpr uint32_t CINE_LINE_MS = 10000;

enum CineCliCli : uint32_t {
    CINE_CLI_SKIP = 97,
};

enum CineCliSrv : uint32_t {
    CINE_SRV_STOP = 253,
    CINE_SRV_VALUE = 254,
    CINE_SRV_RUN_SCENE = 255,
    CINE_SRV_START = 256,
    CINE_SRV_CHARACTER = 257,
    CINE_SRV_RESUME = 258,
    CINE_SRV_SCRIPT = 259,
    CINE_SRV_END_WHEN_DONE = 260,
};

// Game events.
constexpr uint32_t UI_MSG_CINEMATIC_GET_CAMERA = 0x1000006E; // CineCliCameraQuery
constexpr uint32_t UI_MSG_CAMERA_EFFECT = 0x10000070;        // {float, float}
constexpr uint32_t UI_MSG_CAMERA_EFFECT_2 = 0x10000071;      // {float, float, float}
constexpr uint32_t UI_MSG_CINEMATIC_VALUE = 0x10000074;      // {a, b}
constexpr uint32_t UI_MSG_CINEMATIC_BEGIN = 0x10000075;      // parameter 0, or 1 on resume
constexpr uint32_t UI_MSG_CINEMATIC_TEXT = 0x10000076;       // CineCliTextEvent
constexpr uint32_t UI_MSG_CINEMATIC_TEXT_PAIR = 0x10000077;  // CineCliTextPairEvent
constexpr uint32_t UI_MSG_CINEMATIC_END = 0x10000079;
constexpr uint32_t UI_MSG_CINEMATIC_BEGIN_FLAG = 0x1000007A;
constexpr uint32_t UI_MSG_CINEMATIC_FADE_CLEAR = 0x1000007B; // {float seconds}
constexpr uint32_t UI_MSG_CINEMATIC_FADE_COLOR = 0x1000007C; // CineCliFadeEvent

// Flags of CineCliUpdateCamera.
constexpr uint32_t CINE_CAMERA_FINISHED = 1;    // the cinematic ended in this call
constexpr uint32_t CINE_CAMERA_LOOK_MOVING = 2; // the look-at moves between two keys

// The game view fills the three: camera position, field of view, look-at.
struct CineCliCameraQuery {
    float* position;
    float* fov;
    float* lookAt;
};
struct CineCliTextEvent {
    const char16_t* text; // coded
    uint32_t durationMs;
};
struct CineCliTextPairEvent {
    const char16_t* text;
    const char16_t* text2;
    uint32_t value;
};
struct CineCliFadeEvent {
    float seconds;
    uint32_t colour; // 0xAARRGGBB
    uint32_t mode;
};
struct CineCliValueEvent {
    uint32_t a, b;
};

// What the cinematic client asks of the sound layer, the map, the agent views, the screen
// effect, the downloader, the frames and the game connection, as one table: the engine's by
// default, a recording one in the tests.
struct CineCliWorld {
    void (*broadcast)(uint32_t msg, const void* record, void* param);
    void (*send)(const uintptr_t slots[], unsigned count);
    uint32_t (*mapId)();
    uint32_t (*missionId)();
    bool (*groundAltitude)(float x, float y, float* z); // false off the terrain
    void (*mapCinematicBegin)();
    void (*mapCinematicEnd)();
    void (*mapSetTerrainSetting)(uint32_t value);
    void (*mapEnvFade)(uint32_t from, uint32_t to, float seconds);
    void (*avCinematicBegin)();
    void (*avCinematicEnd)();
    uint32_t (*avValidate)(uint32_t agent);
    bool (*avGetPosition)(uint32_t agent, float position[3]);
    float (*avGetHeight)(uint32_t agent);
    void (*avSetLipSyncSound)(uint32_t agent, HandleRec* sound);
    void (*avStopLipSyncSound)(uint32_t agent);
    void (*avSetFadeTarget)(uint32_t agent, float value, uint32_t ms);
    void (*avSetEffectMode)(uint32_t agent, uint32_t flag);
    void (*avPlayAnimation)(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset);
    void (*avEndAnimation)(uint32_t agent);
    void (*avPlaySequence)(uint32_t agent, uint32_t sequence, uint32_t flag);
    void (*avStopSequence)(uint32_t agent, uint32_t sequence);
    void (*avSetSequenceValue)(uint32_t agent, uint32_t sequence, float value);
    HandleRec* (*sndPlay)(uint32_t fileId, uint32_t flags);
    HandleRec* (*sndPlay3d)(uint32_t fileId, uint32_t flags, const float position[3]);
    void (*sndSetVolume)(HandleRec* sound, float volume);
    void (*sndStop)(HandleRec* sound, uint32_t fadeMs); // and closes the handle
    float (*sndGetTypeVolume)(uint32_t type);
    void (*sndSetTypeVolume)(uint32_t type, float volume);
    void (*sndSetTypeScale)(uint32_t type, float scale, uint32_t ms);
    void (*sndSetParam)(uint32_t key, int32_t value);
    void (*sndRegisterCallback)(void (*handler)(uintptr_t), uint32_t key);
    void (*sndUnregisterCallback)(uint32_t key);
    void (*postFadeIn)(float seconds);
    void (*postFadeOut)(float seconds);
    void (*postSetValue)(float value);
    void (*postSetRange)(float a, float b);
    void (*postSetTint)(float amount, const uint8_t rgb[3], float b);
    void (*downloadSuspend)(bool on);
    bool (*mapIsCreated)(); // a server may start a cinematic before the map exists
};

// clang-format off
void     CineCliRegisterChannel();                 // 1 sent row, 8 received rows on channel 0
const MsgSendEntry* CineCliSendDescs(unsigned* count);
const MsgSendEntry* CineCliRecvDescs(unsigned* count);
void     CineCliRegisterSlot();                    // start-up: slot 12's create and destroy procs
uint32_t CineCliIsActive();                        // 1 while a script exists
// Advances the script by elapsed seconds and answers the camera; without a script the
// outputs are zeros and the flags 0.
void     CineCliUpdateCamera(float elapsed, float position[3], float lookAt[3], float* fov,
                             uint32_t* flags);
uint32_t CineCliRequestSkip();                     // message 97 while a script exists; 0
void     CineCliReset();                           // the connection went: ends without an event
void     CineCliServicesInstall();                 // at program start: the mission client's reset
uint32_t CineCliGetAgent();                        // the agent of definition 5, else 0
// The factory of agent definition 5 and its notification callback.
void     CineCliFactory(uint32_t agent, uint32_t clientValue, uint32_t serverData,
                        AgentNotifyProc* notify, void** client, float radii[3], uint32_t masks[3]);
void     CineCliOnNotify(const AgentNotifyRecord* record);
void     CineCliOnVoiceLine(uintptr_t value);      // the sound script's voice-line callback

// Tests.
void     CineCliSetWorldForTest(const CineCliWorld* world); // null: the engine's
const CineCliWorld& CineCliEngineWorld();
// clang-format on

// Other callers' names for the same operations.
inline void CineCliGetCamera(float elapsed, float position[3], float lookAt[3], float* fov,
                             uint32_t* flags) {
    CineCliUpdateCamera(elapsed, position, lookAt, fov, flags);
}
inline uint32_t CineCliSkip() {
    return CineCliRequestSkip();
}
