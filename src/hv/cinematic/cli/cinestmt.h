// The statements of a cinematic script: which fields each code carries, the 8-word record a
// statement becomes, and the fixed tables the statements read. Codes without a field list
// carry no statement; a received code without one breaks the script.
#pragma once

#include <cstdint>

constexpr uint32_t CINE_STATEMENTS = 95;
constexpr uint32_t CINE_SOUND_CATEGORIES = 4;
constexpr uint32_t CINE_FADE_COLORS = 10;
constexpr uint32_t CINE_VOLUME_FULL = 100;

enum CineStmt : uint32_t {
    CINE_STMT_WAIT = 1,
    CINE_STMT_POSITION = 8,
    CINE_STMT_GROUND_POSITION = 9,
    CINE_STMT_FADE_CLEAR = 10,
    CINE_STMT_FADE_BLACK = 11,
    CINE_STMT_FADE_COLOR = 12,
    CINE_STMT_SOUND_VOLUME = 13,
    CINE_STMT_SOUND = 14,
    CINE_STMT_SOUND_AT_CHAR = 15,
    CINE_STMT_SOUND_TYPE3 = 16,
    CINE_STMT_SOUND_AT_POS = 17,
    CINE_STMT_SOUND_TYPE4 = 18,
    CINE_STMT_VOICE = 19,
    CINE_STMT_ENV_FADE = 20,
    CINE_STMT_CAMERA_EFFECT = 21,
    CINE_STMT_CAMERA_EFFECT_2 = 22,
    CINE_STMT_ANGLE = 23,
    CINE_STMT_ANGLE_CURRENT = 24,
    CINE_STMT_FOV = 25,
    CINE_STMT_FOV_CURRENT = 26,
    CINE_STMT_HEIGHT_OFFSET = 27,
    CINE_STMT_HEIGHT_OFFSET_CLEAR = 28,
    CINE_STMT_LOOK_CHAR = 29,
    CINE_STMT_LOOK_POS = 30,
    CINE_STMT_LOOK_POS_RAISED = 31,
    CINE_STMT_LOOK_INITIAL = 32,
    CINE_STMT_LOOK_FOLLOW = 33,
    CINE_STMT_SUBTITLE = 34,
    CINE_STMT_CHAR_FADE = 37,
    CINE_STMT_CHAR_LINE = 40,
    CINE_STMT_CHAR_VOICE_LINE = 41,
    CINE_STMT_CHAR_EFFECT_MODE = 44,
    CINE_STMT_ANIM = 50,
    CINE_STMT_ANIM_LOOP = 51,
    CINE_STMT_ANIM_OFFSET = 52,
    CINE_STMT_ANIM_LOOP_OFFSET = 53,
    CINE_STMT_ANIM_END = 54,
    CINE_STMT_SEQ_PLAY = 55,
    CINE_STMT_SEQ_STOP = 56,
    CINE_STMT_SEQ_VALUE = 57,
    CINE_STMT_SEQ_PLAY_FLAG = 58,
    CINE_STMT_TEXT_PAIR = 76,
    CINE_STMT_SCREEN_FADE_IN = 82,
    CINE_STMT_SCREEN_VALUE = 83,
    CINE_STMT_SCREEN_RANGE = 84,
    CINE_STMT_SCREEN_FADE_OUT = 85,
    CINE_STMT_SCREEN_TINT = 86,
    CINE_STMT_TERRAIN_SETTING = 89,
    CINE_STMT_LOOP = 90,
};

// Value kinds of a field as the script stores it.
enum CineKind : uint32_t {
    CINE_KIND_U8 = 0,
    CINE_KIND_U16 = 1,
    CINE_KIND_U32 = 2,
    CINE_KIND_STRING = 3, // zero-terminated UTF-16; the slot takes its pool offset
    CINE_KIND_FILE = 4,   // read as a u32; an archive file id
};

// Target slots: where a field's value goes in the record and how it is converted.
enum CineSlot : uint32_t {
    CINE_SLOT_CODE = 0,
    CINE_SLOT_SCENE = 1,
    CINE_SLOT_TIME = 2, // milliseconds, stored as float seconds
    CINE_SLOT_A_FLOAT = 7,
    CINE_SLOT_B_ANGLE16 = 8, // signed 16-bit degrees
    CINE_SLOT_C_ANGLE8 = 9,  // signed 8-bit degrees
    CINE_SLOT_D_INT = 10,
    CINE_SLOT_A_ANGLE8 = 11,
    CINE_SLOT_B_INT = 12,
    CINE_SLOT_B_INT13 = 13,
    CINE_SLOT_A_INT14 = 14,
    CINE_SLOT_C_INT = 15,
    CINE_SLOT_A_INT = 16,
    CINE_SLOT_B_INT17 = 17,
    CINE_SLOT_C_INT18 = 18,
    CINE_SLOT_A_INT19 = 19,
    CINE_SLOT_B_FLOAT = 20,
    CINE_SLOT_C_FLOAT = 21,
    CINE_SLOT_D_FLOAT = 22,
    CINE_SLOT_ID = 23,
    CINE_SLOT_END = 24,
};

struct CineField {
    uint32_t slot; // CineSlot
    uint32_t kind; // CineKind
};

// A code's fields in order, the common header {code, id, scene, time} included where the
// code has one.
struct CineFieldList {
    const CineField* fields;
    uint32_t count;
};

// One parsed statement: words A to D hold integers or float bits as their slot says.
struct CineStatement {
    uint32_t code = 0;
    uint32_t id = 0;
    uint32_t scene = 0;
    float time = 0;
    uint32_t word[4] = {};
};

struct CineFadeColor {
    uint32_t colour; // 0xAARRGGBB
    uint32_t mode;
};

// clang-format off
const CineFieldList* CineStatementGet(uint32_t code);      // null past the table or without a list
bool     CineStatementIsKey(uint32_t code);                // camera, field-of-view and look-at keys
bool     CineStatementIsRepeatable(uint32_t code);         // scheduled again by a loop
CineFadeColor CineFadeColorGet(uint32_t index);            // opaque black, mode 7, past the table
float    CineAngleFromDegrees(int32_t degrees);            // radians in [-pi, pi]
float    CineWrapAngle(float radians);                     // into [-pi, pi]
uint32_t CineSlotWord(uint32_t slot);                      // 0-3 for A-D; 4 for a header slot
float    CineWordFloat(uint32_t word);
uint32_t CineFloatWord(float value);
// clang-format on
