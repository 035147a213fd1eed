/*
 * Holds the fixed data of cinematic statements as constant tables and answers lookups on them. A
 * statement code is searched for in ROWS, whose entry points at a field array; the array gives, in
 * stored order, the kind each value is read as and the slot it goes to, and CineSlotWord turns
 * that slot into a word index of the record. The other functions classify codes, pick fade
 * colours, wrap angles and move float bits in and out of integer words. No function keeps state,
 * so they can be called in any order.
 */
#include "hv/cinematic/cli/cinestmt.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace {

constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;

// The common header every statement but the two definitions begins with.
#define HEADER                                                                                     \
    {CINE_SLOT_CODE, CINE_KIND_U8}, {CINE_SLOT_ID, CINE_KIND_U8}, {CINE_SLOT_SCENE, CINE_KIND_U8}, \
    {                                                                                              \
        CINE_SLOT_TIME, CINE_KIND_U32                                                              \
    }

// The width says only how the value is stored in the script. A8, A16 and A32 share
// CINE_SLOT_A_INT, so the value lands in word 0 whichever is used.
constexpr CineField A32 = {CINE_SLOT_A_INT, CINE_KIND_U32};
constexpr CineField B32 = {CINE_SLOT_B_INT, CINE_KIND_U32};
constexpr CineField C32 = {CINE_SLOT_C_INT, CINE_KIND_U32};
constexpr CineField A16 = {CINE_SLOT_A_INT, CINE_KIND_U16};
constexpr CineField B16 = {CINE_SLOT_B_INT, CINE_KIND_U16};
constexpr CineField C16 = {CINE_SLOT_C_INT, CINE_KIND_U16};
constexpr CineField A8 = {CINE_SLOT_A_INT, CINE_KIND_U8};
constexpr CineField B8 = {CINE_SLOT_B_INT, CINE_KIND_U8};
constexpr CineField C8 = {CINE_SLOT_C_INT, CINE_KIND_U8};
constexpr CineField A_FILE = {CINE_SLOT_A_INT, CINE_KIND_FILE};
constexpr CineField B_FILE = {CINE_SLOT_B_INT, CINE_KIND_FILE};
constexpr CineField A_TEXT = {CINE_SLOT_A_INT, CINE_KIND_STRING};
constexpr CineField B_TEXT = {CINE_SLOT_B_INT, CINE_KIND_STRING};
constexpr CineField C_TEXT = {CINE_SLOT_C_INT, CINE_KIND_STRING};
// Slot 14 differs from the slot 16 of A8, yet CineSlotWord maps both to word 0.
constexpr CineField TOKEN = {CINE_SLOT_A_INT14, CINE_KIND_U8};
constexpr CineField LOOK_FLAGS = {CINE_SLOT_B_INT13, CINE_KIND_U8};

constexpr CineField HEADER_ONLY[] = {HEADER};
constexpr CineField WAIT[] = {HEADER, A32};
// Definitions carry no id, scene or time, so the fields are spelled out without HEADER: a code
// byte, a token byte and three u32 coordinates, 14 bytes in all.
constexpr CineField POSITION[] = {{CINE_SLOT_CODE, CINE_KIND_U8},
                                  A8,
                                  {CINE_SLOT_B_FLOAT, CINE_KIND_U32},
                                  {CINE_SLOT_C_FLOAT, CINE_KIND_U32},
                                  {CINE_SLOT_D_FLOAT, CINE_KIND_U32}};
// Stores two coordinates only; the third is taken from the ground while parsing, or is 0 off the
// terrain.
constexpr CineField GROUND_POSITION[] = {{CINE_SLOT_CODE, CINE_KIND_U8},
                                         A8,
                                         {CINE_SLOT_B_FLOAT, CINE_KIND_U32},
                                         {CINE_SLOT_C_FLOAT, CINE_KIND_U32}};
constexpr CineField ONE16[] = {HEADER, A16};
constexpr CineField FADE_COLOR[] = {HEADER, A16, B8};
constexpr CineField SOUND_VOLUME[] = {HEADER, A8, B8, C16};
constexpr CineField SOUND[] = {HEADER, A_FILE, B8};
constexpr CineField SOUND_AT[] = {HEADER, A32, B_FILE, C8};
constexpr CineField THREE16[] = {HEADER, A16, B16, C16};
constexpr CineField CAMERA_EFFECT[] = {HEADER, A8, B32};
constexpr CineField CAMERA_EFFECT_2[] = {HEADER, A8, B8, C32};
// B and C are degrees in the script and radians in the record. A is a whole number turned into a
// float with no change of unit, so 300 stays 300.
constexpr CineField ANGLE[] = {HEADER,
                               {CINE_SLOT_A_FLOAT, CINE_KIND_U16},
                               {CINE_SLOT_B_ANGLE16, CINE_KIND_U16},
                               {CINE_SLOT_C_ANGLE8, CINE_KIND_U8},
                               {CINE_SLOT_D_INT, CINE_KIND_U8}};
constexpr CineField ANGLE_CURRENT[] = {HEADER, {CINE_SLOT_D_INT, CINE_KIND_U8}};
constexpr CineField FOV[] = {HEADER, {CINE_SLOT_A_ANGLE8, CINE_KIND_U8}, B8};
// The byte goes to word B, where FOV also puts its last byte, so it is found in word 1 for both
// codes.
constexpr CineField FLAGS_B[] = {HEADER, B8};
constexpr CineField ONE32[] = {HEADER, A32};
constexpr CineField LOOK[] = {HEADER, TOKEN, LOOK_FLAGS};
constexpr CineField LOOK_RAISED[] = {HEADER, TOKEN, LOOK_FLAGS, {CINE_SLOT_C_INT, CINE_KIND_U8}};
constexpr CineField LOOK_INITIAL[] = {HEADER, LOOK_FLAGS};
constexpr CineField LOOK_FOLLOW[] = {HEADER, TOKEN};
constexpr CineField SUBTITLE[] = {HEADER, A_TEXT, B8};
constexpr CineField CHAR_FADE[] = {HEADER, A32, B8, C16};
constexpr CineField CHAR_LINE[] = {HEADER, A32, B_TEXT};
constexpr CineField CHAR_VOICE_LINE[] = {HEADER, A32, B_TEXT, C_TEXT};
constexpr CineField CHAR_BYTE[] = {HEADER, A32, B8};
constexpr CineField CHAR_TWO[] = {HEADER, A32, B32};
constexpr CineField CHAR_THREE[] = {HEADER, A32, B32, C32};
constexpr CineField SEQ_VALUE[] = {HEADER, A32, B32, C8};
constexpr CineField TEXT_PAIR[] = {HEADER, A_TEXT, B_TEXT, C16};
constexpr CineField ONE8[] = {HEADER, A8};
constexpr CineField TWO8[] = {HEADER, A8, B8};
constexpr CineField THREE8[] = {HEADER, A8, B8, C8};

#undef HEADER

// N is deduced from the array type, so the count follows the array when a field is added: WAIT
// gives 5, the header's four and one more. The result only points at the array, which must
// therefore have static storage.
template <unsigned N> constexpr CineFieldList List(const CineField (&fields)[N]) {
    return {fields, N};
}

struct Row {
    uint32_t code;
    CineFieldList list;
};

// The first matching row wins, so a code must be listed once. Codes may share a layout, as
// CINE_STMT_SOUND and CINE_STMT_SOUND_TYPE3 do. The table test expects 49 rows, so adding one
// means updating that number.
constexpr Row ROWS[] = {
    {CINE_STMT_WAIT, List(WAIT)},
    {CINE_STMT_POSITION, List(POSITION)},
    {CINE_STMT_GROUND_POSITION, List(GROUND_POSITION)},
    {CINE_STMT_FADE_CLEAR, List(ONE16)},
    {CINE_STMT_FADE_BLACK, List(ONE16)},
    {CINE_STMT_FADE_COLOR, List(FADE_COLOR)},
    {CINE_STMT_SOUND_VOLUME, List(SOUND_VOLUME)},
    {CINE_STMT_SOUND, List(SOUND)},
    {CINE_STMT_SOUND_AT_CHAR, List(SOUND_AT)},
    {CINE_STMT_SOUND_TYPE3, List(SOUND)},
    {CINE_STMT_SOUND_AT_POS, List(SOUND_AT)},
    {CINE_STMT_SOUND_TYPE4, List(SOUND)},
    {CINE_STMT_VOICE, List(SOUND_AT)},
    {CINE_STMT_ENV_FADE, List(THREE16)},
    {CINE_STMT_CAMERA_EFFECT, List(CAMERA_EFFECT)},
    {CINE_STMT_CAMERA_EFFECT_2, List(CAMERA_EFFECT_2)},
    {CINE_STMT_ANGLE, List(ANGLE)},
    {CINE_STMT_ANGLE_CURRENT, List(ANGLE_CURRENT)},
    {CINE_STMT_FOV, List(FOV)},
    {CINE_STMT_FOV_CURRENT, List(FLAGS_B)},
    {CINE_STMT_HEIGHT_OFFSET, List(ONE32)},
    {CINE_STMT_HEIGHT_OFFSET_CLEAR, List(HEADER_ONLY)},
    {CINE_STMT_LOOK_CHAR, List(LOOK)},
    {CINE_STMT_LOOK_POS, List(LOOK)},
    {CINE_STMT_LOOK_POS_RAISED, List(LOOK_RAISED)},
    {CINE_STMT_LOOK_INITIAL, List(LOOK_INITIAL)},
    {CINE_STMT_LOOK_FOLLOW, List(LOOK_FOLLOW)},
    {CINE_STMT_SUBTITLE, List(SUBTITLE)},
    {CINE_STMT_CHAR_FADE, List(CHAR_FADE)},
    {CINE_STMT_CHAR_LINE, List(CHAR_LINE)},
    {CINE_STMT_CHAR_VOICE_LINE, List(CHAR_VOICE_LINE)},
    {CINE_STMT_CHAR_EFFECT_MODE, List(CHAR_BYTE)},
    {CINE_STMT_ANIM, List(CHAR_TWO)},
    {CINE_STMT_ANIM_LOOP, List(CHAR_TWO)},
    {CINE_STMT_ANIM_OFFSET, List(CHAR_THREE)},
    {CINE_STMT_ANIM_LOOP_OFFSET, List(CHAR_THREE)},
    {CINE_STMT_ANIM_END, List(ONE32)},
    {CINE_STMT_SEQ_PLAY, List(CHAR_TWO)},
    {CINE_STMT_SEQ_STOP, List(CHAR_TWO)},
    {CINE_STMT_SEQ_VALUE, List(SEQ_VALUE)},
    {CINE_STMT_SEQ_PLAY_FLAG, List(CHAR_TWO)},
    {CINE_STMT_TEXT_PAIR, List(TEXT_PAIR)},
    {CINE_STMT_SCREEN_FADE_IN, List(ONE16)},
    {CINE_STMT_SCREEN_VALUE, List(ONE8)},
    {CINE_STMT_SCREEN_RANGE, List(TWO8)},
    {CINE_STMT_SCREEN_FADE_OUT, List(ONE16)},
    {CINE_STMT_SCREEN_TINT, List(THREE8)},
    {CINE_STMT_TERRAIN_SETTING, List(ONE8)},
    {CINE_STMT_LOOP, List(ONE8)},
};

// A code not listed here counts as not repeatable, so a new statement must be added by hand. The
// order has no effect.
constexpr uint32_t REPEATABLE[] = {
    CINE_STMT_WAIT,
    CINE_STMT_FADE_CLEAR,
    CINE_STMT_FADE_BLACK,
    CINE_STMT_FADE_COLOR,
    CINE_STMT_SUBTITLE,
    CINE_STMT_CHAR_LINE,
    CINE_STMT_CHAR_VOICE_LINE,
    CINE_STMT_ANIM,
    CINE_STMT_ANIM_LOOP,
    CINE_STMT_ANIM_END,
    CINE_STMT_SEQ_PLAY,
    CINE_STMT_SEQ_STOP,
    CINE_STMT_SEQ_VALUE,
    CINE_STMT_SEQ_PLAY_FLAG,
    CINE_STMT_TEXT_PAIR,
    CINE_STMT_TERRAIN_SETTING,
    CINE_STMT_LOOP,
};

// Entry 1, 0x8C001803, reads as alpha 0x8C, red 0x00, green 0x18 and blue 0x03. Entry 0 is also
// what CineFadeColorGet falls back to, so changing it changes every out-of-range lookup.
constexpr CineFadeColor FADE_COLORS[CINE_FADE_COLORS] = {
    {0xFF000000, 7}, {0x8C001803, 7}, {0x55000000, 7}, {0x23288CFF, 4}, {0x4600051E, 7},
    {0x14FF5500, 4}, {0x5AF00050, 4}, {0xFF5E2612, 7}, {0xF0FFFFFF, 4}, {0xFFFFFFFF, 4},
};

} // namespace

// The result points into ROWS, so it stays valid for the whole run and is not the caller's to
// free. Gaps such as 2 or 35 need no range check: they match no row and give null.
const CineFieldList* CineStatementGet(uint32_t code) {
    // The reference is essential: with a copy, the returned address would belong to a local that
    // is gone after the return.
    for (const Row& row : ROWS) {
        if (row.code == code)
            return &row.list;
    }
    return nullptr;
}

// Depends on the numbering of CineStmt: 23 to 26 and 29 to 33 are keys, while the height offset
// codes 27 and 28 lie between the ranges and are left out.
bool CineStatementIsKey(uint32_t code) {
    return (code >= CINE_STMT_ANGLE && code <= CINE_STMT_FOV_CURRENT) ||
           (code >= CINE_STMT_LOOK_CHAR && code <= CINE_STMT_LOOK_FOLLOW);
}

bool CineStatementIsRepeatable(uint32_t code) {
    for (uint32_t repeatable : REPEATABLE) {
        if (repeatable == code)
            return true;
    }
    return false;
}

// The index is unsigned, so a negative number passed in becomes huge and takes entry 0 as well.
CineFadeColor CineFadeColorGet(uint32_t index) {
    return index < CINE_FADE_COLORS ? FADE_COLORS[index] : FADE_COLORS[0];
}

// std::fmod keeps the sign of its argument and returns less than one turn in magnitude, so a
// single correction is enough. For 270 degrees, 3pi/2 passes fmod unchanged, exceeds pi and
// becomes -pi/2. An infinite or NaN input gives NaN.
float CineWrapAngle(float radians) {
    float angle = std::fmod(radians, TWO_PI);
    // Both comparisons are strict, so pi and -pi are each returned as they are and not folded into
    // one value.
    if (angle > std::numbers::pi_v<float>)
        angle -= TWO_PI;
    else if (angle < -std::numbers::pi_v<float>)
        angle += TWO_PI;
    return angle;
}

// Narrow fields must be sign-extended before the call: 0xFFA6 has to arrive as -90, not 65446. The
// conversion to float comes before the multiplication, so no integer can overflow.
float CineAngleFromDegrees(int32_t degrees) {
    return CineWrapAngle(float(degrees) * std::numbers::pi_v<float> / 180.0f);
}

// A slot names both a target and a conversion, which is why several slots share one word.
uint32_t CineSlotWord(uint32_t slot) {
    switch (slot) {
    case CINE_SLOT_A_FLOAT:
    case CINE_SLOT_A_ANGLE8:
    case CINE_SLOT_A_INT14:
    case CINE_SLOT_A_INT:
    case CINE_SLOT_A_INT19:
        return 0;
    case CINE_SLOT_B_ANGLE16:
    case CINE_SLOT_B_FLOAT:
    case CINE_SLOT_B_INT:
    case CINE_SLOT_B_INT13:
    case CINE_SLOT_B_INT17:
        return 1;
    case CINE_SLOT_C_ANGLE8:
    case CINE_SLOT_C_FLOAT:
    case CINE_SLOT_C_INT:
    case CINE_SLOT_C_INT18:
        return 2;
    case CINE_SLOT_D_INT:
    case CINE_SLOT_D_FLOAT:
        return 3;
    default:
        // Header slots and unknown numbers end here. CineStatement::word has four entries, so 4
        // must be checked for before it is used as an index.
        return 4;
    }
}

// Reinterprets the bits and does not convert the number: 0x3F800000 gives 1.0f, but the integer 1
// gives a tiny denormal. It suits only words whose slot stores a float.
float CineWordFloat(uint32_t word) {
    return std::bit_cast<float>(word);
}

// Exact inverse of CineWordFloat; 300.0f becomes 0x43960000.
uint32_t CineFloatWord(float value) {
    return std::bit_cast<uint32_t>(value);
}
