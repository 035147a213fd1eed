// The WAV writer's 68-byte header: RIFF, a 40-byte "fmt " chunk and the "data" chunk header.
#pragma once

#include <cstdint>

namespace Smx {

constexpr unsigned WAV_HEADER_BYTES = 68;

// Tag 1 for integer formats, 3 for float with one or two channels, 0xFFFE (float sub-format) above.
void WavWriterHeader(unsigned char* header, uint32_t format, int channels, int rate,
                     uint32_t dataBytes);

} // namespace Smx
