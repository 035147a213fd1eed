// What the frame system needs of the graphics core to draw: the device's per-step calls and
// the few model operations of frame content. The default table calls the device when one is
// bound and builds the core's draw models. Tests install a table that writes a display list.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

using HFrameModel = HandleRec*;

// A vertex of frame content: position in frame units, one texture coordinate.
struct FrameVertex {
    float x;
    float y;
    float u;
    float v;
};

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
    // A model of one submodel over the material: tagged as frame content, model layer 6,
    // world transform 0 the identity; null when none can be made.
    HFrameModel (*mesh)(uint32_t vertexCount, const FrameVertex* vertices, uint32_t indexCount,
                        const uint16_t* indices, HandleRec* material);
    // One layer over the texture, material flags 0x3E0; released with releaseTexture.
    HandleRec* (*material)(HandleRec* texture, uint32_t texOp, uint32_t layerFlags,
                           uint32_t sortOrder);
    HandleRec* (*artTexture)(const char16_t* fileName); // flags 0x30; null when none
    // 32 x 32 ARGB: pixel i of every row is the colour when bit i of the mask is set.
    HandleRec* (*dashTexture)(uint32_t argb, uint32_t mask);
    // A 32 x 32 ARGB texture of base with over blended on it; released with releaseTexture.
    HandleRec* (*blendTextures)(HandleRec* base, HandleRec* over);
    void (*setMaterial)(HFrameModel model, HandleRec* material);  // of its one submodel
    void (*setTranslation)(HFrameModel model, FramePoint offset); // world transform 0
    // One line of text of height h, its lower-left corner at origin, clipped to box.
    HFrameModel (*textModel)(HandleRec* font, const char16_t* text, uint32_t count, float height,
                             FramePoint origin, const FrameRectF& box, uint32_t color,
                             uint32_t flags);
    // A quad of colorQuad given another colour in place; null: the caller makes it again.
    void (*recolorQuad)(HFrameModel model, uint32_t argb, uint32_t sortOrder);
    // A run of draws kept whole (null: none is): begins noting what follows, ends it with its
    // token (0: none), and puts a run back (false, drawing nothing, when it may have changed).
    // A table with draws of its own sets these null: a run put back bypasses its draws.
    void (*runBegin)();
    uint64_t (*runEnd)();
    bool (*runReplay)(uint64_t token);
};

// clang-format off
// The four corners of a quad: (x0, y0 | u0, v1), (x1, y0 | u1, v1), (x0, y1 | u0, v0),
// (x1, y1 | u1, v0); drawn with the indices 0, 2, 1, 1, 2, 3.
void                FrameQuadVertices(const FrameRectF& rect, FramePoint uv0, FramePoint uv1,
                                      FrameVertex out[4]);
const FrameDrawOps* FrameDrawGetOps();
void                FrameDrawSetOps(const FrameDrawOps* ops); // null restores the default
void                FrameDrawSetDevice(HandleRec* device);    // the device the default table uses
// Playback capture through the bound device: metrics 10 and 11 of mode 1, then mode 1.
void                FrameDrawSetCaptureMode(uint32_t width, uint32_t height);
// The frame buffer as ARGB 8888; bits stay as they are without a device.
void                FrameDrawCaptureFrame(uint32_t width, uint32_t height, void* bits);
void                FrameDrawSetImeModeMetrics(); // mode 0: metric 2 to 1 and 5 to 0 when 2 is 0
// clang-format on
