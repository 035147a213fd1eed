// Inside the game controls: art by archive file id, the non-client element under the mouse
// and pressed (the frame system reports them only as they change), and class image lists.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Insets in the order of message 19's output: left, bottom, right, top.
inline void UiCtlSetInsets(float* out, float left, float bottom, float right, float top) {
    out[0] = left, out[1] = bottom, out[2] = right, out[3] = top;
}

// Answers the class-chain query with the control's base.
inline void UiCtlSetBase(const void* arg, FrameProc base) {
    *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = base;
}

// Art sizes of the game's looks.
constexpr FramePoint UI_ART_16 = {16, 16};
constexpr FramePoint UI_ART_32 = {32, 32};

struct ExeAddr;
struct EventDispatchRecord;

// Input-method languages as the event context reports them.
constexpr uint32_t UI_IME_LANG_NONE = 0;
constexpr uint32_t UI_IME_LANG_CHT = 2;
constexpr uint32_t UI_IME_LANG_CHS = 3;
constexpr uint32_t UI_IME_LANG_EDIT = 5; // an edit reports itself

// Turns the hide-interface button's input watchers on or off; tests replace the event hooks.
using UiCtlHideUiWatchFunc = void (*)(bool on,
                                      void (*wake)(const EventDispatchRecord*, const void*));

// Where the status icon reads the download, the latencies and the server; tests replace it.
struct UiDnStatSource {
    uint32_t (*progress)(); // bytes downloaded so far
    bool (*isActive)();     // a download is under way
    void (*trackStart)();
    void (*trackStop)();
    void (*ping)(uint32_t* last, uint32_t* average);
    bool (*serverAddr)(ExeAddr* addr); // false: none known
};

// clang-format off
// The edit box's indicator image for an input-method language and state; -1 for none.
int32_t UiCtlEditBoxImeImage(uint32_t language, uint32_t state);
void UiCtlHideUiSetWatchFunc(UiCtlHideUiWatchFunc func);   // null: the event context's handlers
void UiDnStatSetSource(const UiDnStatSource* source); // null: the download and network clients
// A nine-slice of art fileId whose borders are a third of its size, texture op 7.
void UiCtlAddNineSlice(uint32_t frameId, const FrameRectF& rect, uint32_t fileId, FramePoint artDims,
                       uint32_t layer, HandleRec** model = nullptr, uint32_t layerFlags = 0);
// The whole of art fileId stretched over rect.
void UiCtlAddArt(uint32_t frameId, const FrameRectF& rect, uint32_t fileId, FramePoint artDims,
                 uint32_t texOp, uint32_t layerFlags, uint32_t layer, HandleRec** model = nullptr);
void UiCtlAddHoverOverlay(uint32_t frameId, const FrameRectF& rect, uint32_t layer); // art 134700
void UiCtlFadeModel(HandleRec* model, uint32_t alpha);     // white art seen through alpha; releases model
// An image list of count images of imgDims from art fileId; asserts with what when one exists.
void UiCtlImageListOpen(HFrameImageList* list, const char* what, uint32_t format, FrameDimsU imgDims,
                        FrameDimsU artDims, uint32_t fileId, uint32_t count, uint32_t layerFlags = 18);
void UiCtlImageListClose(HFrameImageList* list);

// Non-client state: noted from message 41, read while painting.
void     UiCtlNcNote(uint32_t frameId, const FrameNonClientMsg* msg);
uint32_t UiCtlNcCloseImage(uint32_t frameId); // 0 normal, 1 under the mouse, 2 pressed
uint32_t UiCtlBtnCheckImage(uint32_t frameId); // the check box image of a game button
// clang-format on
