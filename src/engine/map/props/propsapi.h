// Props layer. Not built yet: a map gets an empty Props record, and a body of this layer
// is refused ("not built", logged once), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

class MsProgress;
struct Props;

// clang-format off
Props* PropsCreate(const float rect[4]); // an empty record
void PropsDestroy(Props* props); // frees the record; null ignored
Props* PropsImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps, uint32_t bloated); // null: not built yet (logged once)
bool PropsBloat(uint32_t bytes, const uint8_t* data, const char16_t* deps, MsProgress* progress, TArray<uint8_t>* dest); // false: not built yet (logged once)
// clang-format on

// Until the layer is built there are no props to move or draw.
struct HandleRec;
// clang-format off
void PropsUpdate(Props* props, const float eye[3], const float target[3], float visibleDistance);
void PropsDraw(Props* props, uint32_t pass, float seconds, uint32_t frame,
               TArray<HandleRec*>* models, TArray<HandleRec*>* overlayModels);
// The walkable surface of a prop's layer under a disc; false: no prop surface there.
bool PropsQueryAltitude(Props* props, uint32_t propIndex, uint32_t layer, const float position[3],
                        float radius, float* altitude);
// A new handle on the prop's model; null: no such prop or model.
HandleRec* PropsGetModel(Props* props, uint32_t propIndex);
// clang-format on
