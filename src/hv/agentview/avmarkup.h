// Outside text shown in marked-up labels (a guild's tag) goes through the shell's literal form,
// which the shell installs; until then such text is left out.
#pragma once

#include <string>

// clang-format off
void           AvSetMarkupLiteral(std::u16string (*literal)(const char16_t* text));
std::u16string AvMarkupLiteral(const char16_t* text); // empty without the shell's form
// clang-format on
