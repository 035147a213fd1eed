// Controls internals: the per-frame instance kept in a class slot, a flat colour rectangle
// added to a content layer through the frame system's draw table, and the value travelling
// in a message's record pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/frame/frameapi.h"

struct HandleRec;

// The instance of one class of one frame; made on create, freed on destroy.
template <class T> T* CtlSlotGet(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<T*>(*hdr->param) : nullptr;
}

template <class T> T* CtlSlotCreate(const FrameMsgHdr* hdr) {
    ASSERTMSG(hdr->param, "hdr.param");
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    T* obj = new T;
    *hdr->param = reinterpret_cast<uintptr_t>(obj);
    return obj;
}

template <class T> void CtlSlotDestroy(const FrameMsgHdr* hdr) {
    if (!hdr->param)
        return;
    delete reinterpret_cast<T*>(*hdr->param);
    *hdr->param = 0;
}

// A message's required output, asserted by its name.
template <class T> T* CtlOut(void* out, const char* name) {
    ASSERTMSG(out, name);
    return static_cast<T*>(out);
}

inline uintptr_t CtlArg(const void* arg) {
    return reinterpret_cast<uintptr_t>(arg);
}

inline const void* CtlValueArg(uintptr_t value) {
    return reinterpret_cast<const void*>(value);
}

// The record of the decoded-text message (54).
struct CtlDecodedMsg {
    uint32_t value;
    const char16_t* text;
};

// Length of a coded text in words before its final 0 word.
inline uint32_t CtlCodedLength(const char16_t* coded) {
    uint32_t n = 0;
    while (coded[n])
        ++n;
    return n;
}

// A text buffer takes a coded text with room for its decoded form behind it, which usually
// arrives within a frame: the decoded text then goes in without moving the buffer.
inline void CtlAssignCoded(std::vector<char16_t>& text, const char16_t* coded) {
    const size_t length = CtlCodedLength(coded) + 1;
    text.reserve(length + (2 * length > 32 ? 2 * length : 32));
    text.assign(coded, coded + length);
}

// clang-format off
// A rectangle of one ARGB colour on a content layer; the model goes to *model too when given.
void CtlAddColorRect(uint32_t frameId, const FrameRectF& rect, uint32_t argb, uint32_t layer,
                     HandleRec** model);
bool CtlRectIsEmpty(const FrameRectF& rect);   // x1 >= x2 or y1 >= y2
// clang-format on

// How an image control applies one texture transform to the model it drew; tests replace it
// (null restores the graphics core's).
struct CtlImageTexTransform;
using CtlImageTexTransformFunc = void (*)(HandleRec* model, const CtlImageTexTransform& entry);
void ICtlImageSetTexTransformFunc(CtlImageTexTransformFunc func);

// The input-method windows' background colour (half-transparent black).
constexpr uint32_t ICTL_IME_BACKGROUND = 0x80000000;
// Every mouse message: what the image and model controls take.
constexpr uint32_t ICTL_MOUSE_FLAGS_ALL = 0xFFFFFFFF;

// A notification to the control's parent; false when the control died in its parent's answer.
inline bool ICtlNotify(uint32_t frameId, uint32_t id) {
    FrameNotify(frameId, id, 0, 0);
    return FrameIsValid(frameId);
}

// What the multi-line edit reads of the edit below it, and where it tells the edit its caret
// is, for the input-method windows.
constexpr uint32_t ICTL_EDIT_MSG_GET_STATE = 0x7FFF0001; // out: ICtlEditState
constexpr uint32_t ICTL_EDIT_MSG_SET_CARET = 0x7FFF0002; // arg: const FramePoint*

// A range of display characters drawn as one element on layer 4 (a character class or a
// clause of the composition).
struct ICtlEditMark {
    uint32_t from;
    uint32_t to;
    uint32_t element;
};

struct ICtlEditState {
    uint32_t cursor;
    uint32_t selection;
    std::u16string display; // the hint while empty, stars for a password, else the text
    bool hintShown;
    bool indicatorShown; // the input method's mode indicator
    uint32_t indicator;
    std::vector<ICtlEditMark> marks;
};
uint32_t ICtlEditMultiLineProc(const FrameMsgHdr* hdr, const void* arg, void* out);
