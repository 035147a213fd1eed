// The world maps' pictures at the sizes the map view takes them: every parchment and satellite
// picture of worlds 0 and 1 and world 1's detail chunks (world 0's chunks stay the tables'
// small art). Each picture is flat 4 x 4 blocks of a few colours: land inside the world's
// rectangle, sea around it, each in two tones laid as a checker, so that a picture of a
// map shows where it lies. Parchment and chunks are DXT1, satellite pictures DXT3.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/exe/fileapi.h"

constexpr uint32_t CONTENT_WORLD_PICTURE_SIDE = 512; // parchment and chunk pictures
constexpr unsigned CONTENT_WORLD_PICTURE_WORLDS = 2; // worlds 0 and 1

// clang-format off
// True for a world-map file this writer makes (the tables' small art is not written for it).
bool ContentIsWorldPicture(uint32_t fileId);
bool ContentWriteWorldPictures(HArchive archive, std::string* error);
// clang-format on
