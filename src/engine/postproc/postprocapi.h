// Post-processing: a frame rendered through full-screen passes (bloom, tint with
// desaturation, wave distortion, motion blur by feedback of the previous frame), each effect
// driven by critically damped springs and faded in and out by one master weight, so callers
// only set targets. The rule a reader must know: when the device cannot do it, the effects are
// off or a target fails, the frame is drawn directly, with a grey quad standing in for bloom.
// Game thread only; everything works on the current device.
#pragma once

#include <cstdint>

#include "engine/gr/grapi.h"

// Models to draw: {handles, room, count}.
struct PostProcModelList {
    HGrModel* models;
    uint32_t capacity;
    uint32_t count;
};

constexpr uint32_t POSTPROC_TARGETS = 5; // 0 the back buffer, 1-2 quarter size, 3-4 full size

// clang-format off
void PostProcInit();                 // decides support, enables the targets when supported
bool PostProcIsSupported();          // the current device can run the effect
bool PostProcIsInitialised();
void PostProcShutdown();             // releases everything, resets, disables
void PostProcReset();                // weights, bases and effects back to their start values
void PostProcFadeIn(float seconds);  // master weight towards 1
void PostProcFadeOut(float seconds); // towards 0; 0 seconds turns everything off at once
void PostProcSetBloom(float baseAmount, uint32_t screenBlend); // the bloom at weight 0
void PostProcSetBloomTarget(float amount);
void PostProcSetDistortion(float amplitude, float frequency, float speed);
void PostProcSetEffectRange(float alpha, float zoom);          // motion blur
// Colour bytes as a 0x00RRGGBB value stored little-endian: blue, green, red.
void PostProcSetEffectTint(float amount, const uint8_t color[3], float saturation);
void PostProcSetTintBase(float amount, const uint8_t color[3], float saturation);
// The bloom and tint bases back to neutral; the master weight and the effects that others
// fade in are left running.
void PostProcResetEnvironment();
HGrTexture PostProcGetRenderTarget(uint32_t index); // null for the back buffer or none

// The names the map and the game view use for the operations above.
inline bool PostProcIsAvailable() { return PostProcIsInitialised(); }
inline void PostProcSetBloomIntensity(float intensity, uint32_t addSmooth) { PostProcSetBloom(intensity, addSmooth); }
inline void PostProcSetBloomTint(float amount, const uint8_t color[3], float saturation) { PostProcSetTintBase(amount, color, saturation); }
inline void PostProcSetEffectValue(float value) { PostProcSetBloomTarget(value); }
inline void PostProcSetEffectParams(float amplitude, float frequency, float speed) { PostProcSetDistortion(amplitude, frequency, speed); }

// Per frame.
void PostProcUpdate(float seconds); // steps the springs, computes the frame's values
// Draws the frame models (and the overlay models over the result) and flushes; clear set
// clears colour and depth, else depth only.
void PostProcRender(const PostProcModelList* frame, const PostProcModelList* overlay, uint32_t clear,
                    const uint32_t* clearColor);

// The names the interface calls these by.
inline constexpr auto& PostProcStartup = PostProcInit;
inline constexpr auto& PostProcIsActive = PostProcIsInitialised;
inline constexpr auto& PostProcSetBlend = PostProcSetBloom;
inline constexpr auto& PostProcAdvance = PostProcUpdate;
// clang-format on
