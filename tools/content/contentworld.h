// The world maps' pictures at the sizes the map view takes them: every parchment, satellite and
// detail chunk picture of worlds 0 and 1 and of the road's world. Each picture is flat 4 x 4
// blocks of a few colours: land inside the world's rectangle, sea around it, each in two tones
// laid as a checker, so that a picture of a map shows where it lies; the road's world also
// shows the demo map's ground where its mission lies. Parchment and chunks are DXT1, satellite
// pictures DXT3.
#pragma once

#include <cstdint>
#include <string>

#include "base/file/fileapi.h"

constexpr uint32_t CONTENT_WORLD_PICTURE_SIDE = 512; // parchment and chunk pictures

// clang-format off
// True for a world-map file this writer makes (the tables' small art is not written for it).
bool ContentIsWorldPicture(uint32_t fileId);
bool ContentWriteWorldPictures(HArchive archive, std::string* error);
// clang-format on
