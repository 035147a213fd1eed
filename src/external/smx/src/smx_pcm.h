// The one routine that turns interleaved PCM of one format into another through float.
#pragma once

#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

// Strides are in samples; 15 when neither side is float.
Result PcmConvert(void* destination, const void* source, uint32_t destinationFormat,
                  uint32_t sourceFormat, uint32_t samples, uint32_t destinationStride,
                  uint32_t sourceStride, float scale);
void PcmSetSse(bool enabled); // tests compare the SSE path with the plain one
bool ProcessorHasSse();

} // namespace Smx
