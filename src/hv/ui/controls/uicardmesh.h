// The card frame: a rounded frame in four corner pieces drawn around every card of the card
// carousel, one shared graphics model for all cards. Each corner piece is a group with its own
// transform, so a card of any size moves its corners apart and the joining strips stretch. The
// rule a reader must know: the shared model lives from the first card made to the last one
// released, and is made again by the next card.
#pragma once

#include <cstdint>

#include "engine/gr/grapi.h"

constexpr uint32_t UI_CARD_FRAME_VERTICES = 184;
constexpr uint32_t UI_CARD_FRAME_INDICES = 1014;
constexpr uint32_t UI_CARD_FRAME_GROUPS = 4;    // top left, top right, bottom left, bottom right
constexpr uint32_t UI_CARD_FRAME_FVF = 0x107;   // position, group, normal, one texture pair
constexpr float UI_CARD_FRAME_INSET = 0.18036f; // each corner's transform, inside the card
constexpr uint32_t UI_CARD_GLOW_ART = 164307;
constexpr uint32_t UI_CARD_GLOW_FALLOFF_SIZE = 32;

struct UiCardMeshVertex {
    float position[3];
    uint32_t group;
    float normal[3];
    float uv[2];
};

extern const UiCardMeshVertex s_cardFrameVertices[UI_CARD_FRAME_VERTICES];
extern const uint16_t s_cardFrameIndices[UI_CARD_FRAME_INDICES];

// clang-format off
HandleRec* UiCardInit();                          // counts a card; its own instance of the shared model
void       UiCardRelease(HandleRec* frameModel);  // closes the instance; the last card closes the shared model
// The corners at a rectangle's, the pieces and the inset scaled from card units to its units.
void       UiCardPlaceCorners(HandleRec* frameModel, float left, float top, float right, float bottom,
                              float scaleX = 1, float scaleY = 1);
uint32_t   UiCardCount();                         // cards alive
bool       UiCardHasSharedModel();
uint8_t    UiCardGlowFalloff(uint32_t column, uint32_t row); // the generated layer's grey level
// clang-format on
