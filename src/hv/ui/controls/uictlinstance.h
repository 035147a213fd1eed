// The game windows' instance template: one heap object per frame and class, made on the
// class's create message and destroyed on its destroy message, with one virtual handler per
// frame message a window commonly answers. Every message goes on to FrameDefProc after its
// handler; while no instance exists the template does nothing at all.
#pragma once

#include <cstdint>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "engine/frame/frameapi.h"

// Broadcasts (60, 61, 63, 64, 66, 67) reach a handler only after the class registered its
// frame for them; the template registers nothing. The base has no virtual destructor: the
// template destroys the instance through its own type.
class UiCtlInstance {
public:
    UiCtlInstance() = default;
    UiCtlInstance(const UiCtlInstance&) = delete;
    UiCtlInstance& operator=(const UiCtlInstance&) = delete;

    // clang-format off
    virtual void OnPreRenderUpdate(const FrameUpdateMsg* msg) { (void)msg; } // 60
    virtual void OnTick(const FrameTickMsg* msg)              { (void)msg; } // 61
    virtual void OnDrawElement(const FrameDrawElementMsg* msg) { (void)msg; } // 1
    virtual void OnKeyCommand(const void* msg)                { (void)msg; } // 3
    virtual void OnCloseQuery(uint32_t* veto)                 { (void)veto; } // 7
    virtual void OnPaint(const FramePaintMsg* msg)            { (void)msg; } // 8
    virtual void OnCreate(const FrameCreateMsg* msg)          { (void)msg; } // 9
    virtual void Reserved8() {}                                              // keeps the order
    virtual void OnDestroy() {}                                              // 11
    virtual void OnEnable(uint32_t enabled)                   { (void)enabled; } // 12
    virtual void OnNonClientInsets(float* insets)             { (void)insets; } // 19: l, b, r, t
    virtual void Reserved12(uint32_t value)                   { (void)value; }
    virtual void Reserved13(uint32_t value)                   { (void)value; }
    virtual void OnKeyDown(const FrameKeyMsg* msg)            { (void)msg; } // 30
    virtual void OnKeyRemap() {}                                             // 63
    virtual void OnLanguageChange(const void* msg)            { (void)msg; } // 64
    virtual void OnMouseDown(const FrameMouseMsg* msg)        { (void)msg; } // 34
    virtual void OnMouseHover(uint32_t hover)                 { (void)hover; } // 35
    virtual void OnMouseMove(const FrameMouseMsg* msg)        { (void)msg; } // 42
    virtual void OnMouseUp(const FrameMouseMsg* msg)          { (void)msg; } // 44
    virtual void OnEventNotice(const void* msg)               { (void)msg; } // 66
    virtual void OnChildNotify(const FrameNotifyMsg* msg)     { (void)msg; } // 46
    virtual void OnNotify(const FrameNotifyMsg* msg, uint32_t* handled) { (void)msg, (void)handled; } // 47
    virtual void OnAfterLayout(const FrameAfterLayoutMsg* msg) { (void)msg; } // 48
    virtual void OnRender(const float* elapsed)               { (void)elapsed; } // 67
    virtual void OnCustomDraw(const FrameRenderMsg* msg)      { (void)msg; } // 49
    virtual void OnShow(uint32_t shown)                       { (void)shown; } // 50
    virtual void OnLayout(const FrameLayoutMsg* msg)          { (void)msg; } // 51
    virtual void OnMeasure(const FrameMeasureMsg* msg)        { (void)msg; } // 52
    virtual void OnTextDecoded(const void* msg)               { (void)msg; } // 54
    virtual void OnTimer(const FrameMsgTimer* msg)            { (void)msg; } // 55
    // clang-format on

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); } // 0: none

    uint32_t m_frameId = 0; // 0 until the template fills it in at create
};

// clang-format off
UiCtlInstance* UiCtlInstanceGet(const FrameMsgHdr* hdr);   // the class slot's instance; asserts one
uint32_t       UiCtlInstanceDispatch(UiCtlInstance* instance, const FrameMsgHdr* hdr, const void* arg,
                                     void* out);           // the slot's handler, then FrameDefProc
// clang-format on

template <class T> uint32_t UiCtlInstanceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        ASSERTMSG(hdr->param, "hdr.param");
        ASSERTMSG(!*hdr->param, "!*hdr.param");
        T* made = new (MemNew(sizeof(T))) T;
        UiCtlInstance* base = made;
        *hdr->param = reinterpret_cast<uintptr_t>(base);
        UiCtlInstanceGet(hdr)->m_frameId = hdr->frameId;
    }
    uint32_t result = 0;
    if (hdr->param && *hdr->param)
        result = UiCtlInstanceDispatch(UiCtlInstanceGet(hdr), hdr, arg, out);
    if (hdr->msgId == FRAME_MSG_DESTROY && hdr->param && *hdr->param) {
        T* instance = static_cast<T*>(UiCtlInstanceGet(hdr));
        instance->T::~T(); // the type the template made: no virtual destructor is needed
        MemDelete(instance);
        *hdr->param = 0;
    }
    return result;
}
