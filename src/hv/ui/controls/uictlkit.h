// The game windows' kit: the number a message carries in its argument pointer, the archive
// path of art by file id and one loader for image lists by file id. A window's named child is the
// instance base's Child(code) (UiCtlInstance, CtlInstance).
#pragma once

#include <cstdint>

#include "base/file/fileapi.h"
#include "engine/frame/frameapi.h"

// The game's events are frame broadcasts from here up; a class's own messages lie below.
constexpr uint32_t UI_GAME_EVENT_FIRST = 0x10000000;

struct UiCtlArtPathText {
    char16_t text[FILE_ID_PATH_CHARS];
};

// clang-format off
// A number sent as a message's argument; the receiver reads the pointer back as the number.
inline const void* Value(uintptr_t value) { return reinterpret_cast<const void*>(value); }
UiCtlArtPathText UiCtlArtPath(uint32_t fileId);             // the archive path of art fileId
// count images of imgDims cut from art fileId (artDims), as FrameImageListCreate takes them.
HFrameImageList UiCtlImageListLoad(uint32_t format, uint32_t texOp, uint32_t layerFlags, FrameDimsU imgDims,
                                   FrameDimsU artDims, uint32_t fileId, uint32_t count);
// clang-format on
