// The stored model file's unpacking, as the loaders call it. The stored form is read by its
// own layer, not built yet: nothing is unpacked and the loaders go on without it.
#pragma once

#include <cstdint>

// 1 when the interface impostor image of a stored file was unpacked into streams 1 and 12.
uint32_t IMdlDecompUnpackUiImpostor(uint32_t fileId);
