// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320). The value is inverted on entry
// and on exit, so the result of one call continues straight into the next.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t Crc32(uint32_t crc, const void* data,
               size_t bytes); // crc continued over the bytes; 0 starts afresh
