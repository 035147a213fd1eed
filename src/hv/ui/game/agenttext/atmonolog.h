// Speech monologues: a balloon over an agent's head with what it says, its text cleaned of link
// details and paragraph tags and censored by the chat filter, faded out after a while.
#pragma once

#include <cstdint>
#include <string>

#include "hv/ui/game/agenttext/atavoid.h"

constexpr uint32_t AT_CHILD_SPEECH = 3;
constexpr uint32_t AT_MONOLOG_SHORT = 31; // a shortened text: 28 characters and "..."
constexpr float AT_MONOLOG_MAX_WIDTH = 256.0f;
constexpr uint32_t AT_FILE_BALLOON = 144538;

// The create record of 0x10000017.
struct AtMonologMsg {
    uint32_t agent;
    const char16_t* text;  // coded
    uint32_t milliseconds; // 0: by the text's length
    uint32_t shorten;
};

class AtMonolog : public AtAvoid {
public:
    explicit AtMonolog(uint32_t frame) : AtAvoid(frame) {}
    void Create(const AtMonologMsg* record);
    void OnDecoded();
    void OnFilterLevel(unsigned level);
    FramePoint Measure(FramePoint avail);
    void Paint(const FramePaintMsg* paint);

    std::u16string m_text;
    std::u16string m_rawText; // as decoded, cleaned again when the filter level changes
};

// clang-format off
void     AtCleanText(std::u16string* text, unsigned filterLevel, bool shorten);
float    AtDisplaySeconds(const std::u16string& text); // 1 s and 0.075 s a character
// The balloon's tail column: its distance from the left edge, kept 4 units inside both ends.
float    AtBalloonTail(float anchorX, float frameX, float boxWidth, float width);
// clang-format on
