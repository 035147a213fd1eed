// Number floaters: a signed number drawn with glyphs from a digit texture whose colour tells
// the sign and who caused it, with the causing skill's name under it when asked.
#pragma once

#include <cstdint>

#include "hv/ui/game/agenttext/atmodelfloat.h"

constexpr uint32_t FLOATER_CHARACTERS = 12; // digits 0-9, minus, plus
constexpr uint32_t AT_DIGITS_MAX = 6;       // the sign and five digits
constexpr uint32_t AT_DIGIT_MATERIALS = 5;
constexpr uint32_t AT_CELL_MINUS = 10;
constexpr uint32_t AT_CELL_PLUS = 11;
constexpr uint32_t AT_NUMBER_SKILL_ICON = 1;
constexpr uint32_t AT_NUMBER_SKILL_NAME = 2;
constexpr uint32_t AT_NO_IMAGE = ~0u;

// A glyph vertex (format 0x101: position and one texture-coordinate pair).
struct AtDigitVertex {
    float position[3];
    float uv[2];
};

// The glyph quads of a number: its cells, vertices and indices.
struct AtDigits {
    uint32_t count; // glyphs
    uint32_t cells[AT_DIGITS_MAX];
    AtDigitVertex vertices[4 * AT_DIGITS_MAX];
    uint16_t indices[6 * AT_DIGITS_MAX];
    float size[2]; // 16 per glyph, 52 high
    float originX; // -8 per glyph
};

class AtModelNumber : public AtModelFloat {
public:
    explicit AtModelNumber(uint32_t frame) : AtModelFloat(frame) {}
    ~AtModelNumber() override;                           // gives the skill's icon image back
    void Create(uintptr_t createParam) override;         // AvNumberMsg
    HandleRec* IconQuad(float x0, HandleRec** material); // the icon's geoset, or null

    uint32_t m_skill = 0;
    uint32_t m_skillDisplay = 0;
    uint32_t m_skillImage = AT_NO_IMAGE; // reserved in the icon list
};

// clang-format off
void     AtBuildDigits(int32_t value, AtDigits* out);
// The material a number takes (index into M0-M4): by style, sign and the source's allegiance.
uint32_t AtNumberMaterial(uint32_t style, int32_t value, bool sourceValid, uint32_t allegiance);
void     AtModelNumberInit();     // the glyph cells once, the digit materials when missing
void     AtModelNumberShutdown(); // the digit materials closed
// clang-format on
