// The Windows outputs of the library; their registration (OutputRegisterWin32, in
// smx_output.h): DirectSound, WinMM, WASAPI, ASIO and OpenAL register in that order, each kind
// that this build carries. Automatic choice depends only on the platform's major version.
#pragma once

#include "external/smx/src/smx_output.h"

#include <cstdint>

namespace Smx {

// clang-format off
// Splits a lock of length bytes at offset (inside the ring) where the ring ends.
void   OutputRingLock(uint8_t* ring, uint32_t size, uint32_t offset, uint32_t length, void** pointer1,
                      void** pointer2, uint32_t* length1, uint32_t* length2);

const OutputDescription* OutputDSoundDescription();
const OutputDescription* OutputWinMMDescription();
const OutputDescription* OutputWASAPIDescription();
const OutputDescription* OutputOpenALDescription();
// clang-format on

} // namespace Smx
