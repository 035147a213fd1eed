// The demo characters: builder models of one flat-colour box on a 20-bone skeleton, with the
// first weapon class's sequences for the animations a character stands, walks, runs, dies and
// rises with (footstep triggers on its moves), each in a colour of its own so that a test can
// find where it stands. The game server names them as monster classes.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/exe/fileapi.h"

constexpr uint32_t CONTENT_CHARACTER_MODELS[2] = {0x7C0101, 0x7C0102};
constexpr uint32_t CONTENT_CHARACTER_TEXTURES[2] = {0x7C0111, 0x7C0112};
constexpr uint32_t CONTENT_CHARACTER_COLORS[2] = {0xFFE020E0, 0xFF2020E0}; // ARGB
constexpr float CONTENT_CHARACTER_HALF_WIDTH = 15.0f;
constexpr float CONTENT_CHARACTER_HEIGHT = 80.0f;
constexpr uint32_t CONTENT_CHARACTER_BONES = 20;
constexpr uint32_t CONTENT_FOOTSTEP_TRIGGERS[2] = {2, 6};

bool ContentWriteCharacters(HArchive archive, std::string* error);
