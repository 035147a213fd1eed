// The 3-D backdrop behind the store's pages: a background colour and five scenes, one shown at
// a time, gliding to the colour and scene of the page's state or of the entry a page shows (some
// entry groups switch the music too), with a flat textured overlay over most pages.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/rtlmath.h"
#include "engine/frame/frameapi.h"
#include "engine/model/mdlapi.h"

constexpr unsigned STORE_BACKDROP_MODELS = 5;
constexpr unsigned STORE_BACKDROP_STATES = 11;
constexpr uint32_t STORE_ART_OVERLAY = 200556;
constexpr int32_t STORE_MUSIC_MODE = 4;

// A look: the scene shown and the background colour (c0 the lowest byte of the clear colour).
struct StoreBackdropLook {
    uint32_t model;
    uint8_t c0, c1, c2;
};

// One look per store state; the game view reads it with its start-up data.
extern const StoreBackdropLook s_storeStateColors[STORE_BACKDROP_STATES];

struct StoreBackdrop {
    HModel models[STORE_BACKDROP_MODELS] = {};
    UiSpring3 colour = {1.0f, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    UiSpring1 weights[STORE_BACKDROP_MODELS] = {
        {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}, {0.25f, 0, 0, 0}};
    HandleRec* overlay = nullptr;
};

// The overlay's quad in fractions of the window: x, y, z, u, v per vertex.
struct StoreOverlayQuad {
    float vertices[4][5];
};

// How a scene is collected into a draw list and rendered at an opacity; tests replace them.
struct StoreBackdropSceneOps {
    void (*collect)(HModel model, float seconds, TArray<HandleRec*>* list);
    void (*render)(uint32_t count, HandleRec** models, uint8_t opacity);
};

// clang-format off
void     StoreBackdropCreate(StoreBackdrop* backdrop);   // the five scenes
void     StoreBackdropDestroy(StoreBackdrop* backdrop);  // scenes and overlay closed
void     StoreSetBackdrop(StoreBackdrop* backdrop, int32_t state, int32_t shownEntry);
void     StoreBackdropTick(StoreBackdrop* backdrop, float seconds);
void     StoreBackdropPaint(StoreBackdrop* backdrop, int32_t state, const FramePaintMsg* msg);
void     StoreBackdropDraw(StoreBackdrop* backdrop, uint32_t frameId, const FrameRenderMsg* msg);
// The five scenes at their opacities, advanced by the seconds (part of the draw).
void     StoreBackdropDrawScenes(StoreBackdrop* backdrop, float seconds);
void     StoreBackdropSetSceneOpsForTest(const StoreBackdropSceneOps* ops); // null: the real ones
// The entry's group look and music track; false for an entry of no group.
bool     StoreBackdropGroupOf(int32_t entry, StoreBackdropLook* look, int32_t* track);
uint32_t StoreBackdropClearColour(const StoreBackdrop& backdrop); // 0xFF c2 c1 c0
uint8_t  StoreBackdropOpacity(float weight);                      // a scene's at this weight
// The overlay's quad for the state and the paint's height; false where there is none.
bool     StoreBackdropOverlayQuad(int32_t state, float height, StoreOverlayQuad* quad);
// clang-format on
