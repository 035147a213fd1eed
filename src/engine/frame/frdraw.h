// What the frame system needs of the graphics core to draw: the device's per-step calls and
// the few model operations of frame content. The default table calls the device when one is
// bound; the core has no draw models yet, so the default model builders make none and the
// content layers stay empty. Tests install a table that writes a display list.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

using HFrameModel = HandleRec*;

struct FrameDrawOps {
    void (*deviceUpdate)();
    void (*deviceClear)(); // flags 2, value 0
    void (*setViewport)(const float viewport[4]);
    void (*renderModels)(uint32_t count, const HFrameModel* models);
    void (*endFrame)();
    // A quad over rect of one ARGB colour, texture coordinates 0..1; null when none can be made.
    HFrameModel (*colorQuad)(const FrameRectF& rect, uint32_t argb, uint32_t sortOrder);
    HFrameModel (*duplicate)(HFrameModel model); // one more reference
    void (*release)(HFrameModel model);
    void (*setOpacity)(HFrameModel model, uint32_t alpha);
    void (*show)(HFrameModel model, uint32_t shown);
    // Binds the projection of a clip rectangle and the view offset to the client corner.
    void (*bind)(HFrameModel model, const FrameRectF& clip, FramePoint origin);
    void (*markCached)(uint32_t count, const HFrameModel* models, int32_t delta);
    void (*setCursor)(HandleRec* texture, FramePoint hotSpot); // the device's hardware cursor
    uint32_t (*deviceCaps)();                                  // bit 0x40: a hardware cursor
    HandleRec* (*loadTexture)(const char16_t* fileName);       // cursor art, flags 0x44
    HandleRec* (*arrowTexture)();                              // the built-in arrow
    void (*releaseTexture)(HandleRec* texture);
    // One line of text of height h, its lower-left corner at origin, clipped to box.
    HFrameModel (*textModel)(HandleRec* font, const char16_t* text, uint32_t count, float height,
                             FramePoint origin, const FrameRectF& box, uint32_t color,
                             uint32_t flags);
};

// clang-format off
const FrameDrawOps* FrameDrawGetOps();
void                FrameDrawSetOps(const FrameDrawOps* ops); // null restores the default
void                FrameDrawSetDevice(HandleRec* device);    // the device the default table uses
// clang-format on
