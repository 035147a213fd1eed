// The communication client: chat channels and the texts posted to them. Not built yet: a
// posted text is checked and kept as its channel's latest, and no chat frame shows it.
#pragma once

#include <cstdint>

constexpr uint32_t COMM_CHANNELS = 16;

// clang-format off
void            CommCliPostCodedText(uint32_t channel, const char16_t* codedText); // valid coded text
const char16_t* CommCliGetText(uint32_t channel); // the channel's latest text; null when none
void            CommCliClearTexts();              // frees every channel's text
// A lost game connection. The client keeps nothing per connection yet: nothing to forget.
void            CommCliReset();
// clang-format on
