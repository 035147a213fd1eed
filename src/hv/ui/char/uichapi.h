// Character selection and the characters standing in the pre-game scene. Not built yet: the
// selection page stands in as a frame that draws nothing (it sends no characters), and a
// character model has no figure: it keeps its placement and reports no size.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t UI_CHAR_NAME_CHARS = 20;
constexpr uint32_t UI_CHAR_SUMMARY_BYTES = 64;

// A character of the account as the selection page hands it to the scene.
struct UiCharSummary {
    char16_t name[UI_CHAR_NAME_CHARS];
    uint32_t byteCount;
    uint8_t bytes[UI_CHAR_SUMMARY_BYTES];
};

// Reference counted; the last release deletes it.
class UiChModel {
public:
    UiChModel() = default;
    virtual ~UiChModel() = default;
    void AddRef() { ++m_refs; }
    void Release();

    float m_position[3] = {};
    float m_facing[3] = {0, 1, 0};

private:
    uint32_t m_refs = 0;
};

// clang-format off
uint32_t UiCharSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out); // page
void     UiChModelSetPlacement(UiChModel* model, const float position[3], const float facing[3]);
void     UiChModelUpdate(UiChModel* model, float seconds);
// Size {f32, f32} and height; (0, 0) and 0 while there is no figure.
void     UiChModelMeasure(UiChModel* model, float size[2], float* height);
// clang-format on
