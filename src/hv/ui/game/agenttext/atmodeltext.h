// Model-text floaters: a short coded text drawn as text models over the agent, rising along
// the model-text spline once its text has decoded.
#pragma once

#include <cstdint>
#include <string>

#include "hv/ui/game/agenttext/atmodelfloat.h"

class AtModelText : public AtModelFloat {
public:
    explicit AtModelText(uint32_t frame) : AtModelFloat(frame) {}
    void Create(uintptr_t createParam) override; // ten words: agent, style, coded text, colour ...
    void OnDecodedText(const char16_t* text);    // null: none

    uint32_t m_color = 0;
    std::u16string m_text; // the coded text, then from the mark on the decoded one
    int32_t m_decodeMark = -1;
    uint32_t m_textStyle = 0;
};
