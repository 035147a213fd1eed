// The instance template of composite controls and windows: one heap object per frame and
// class, made on the class's create message and freed on its destroy message, reached
// through the class's slot. A class derives from CtlInstance, hides the handlers it needs
// and takes its frame procedure from CtlInstanceProc<Class>. After a handler the message
// goes on down the chain unless the handler answered it itself.
#pragma once

#include <cstdint>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctllayout.h"

class CtlInstance {
public:
    CtlInstance() = default;
    CtlInstance(const CtlInstance&) = delete;
    CtlInstance& operator=(const CtlInstance&) = delete;
    virtual ~CtlInstance() = default;
    virtual void BuildLayout(Ui::CLayout* layout) { (void)layout; } // default: no layout

    // Class-level handlers (no instance exists).
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { (void)msg; }
    static void OnClassStart() {}
    static void OnClassShutdown() {}

    // Frame-level handlers. OnMessage returns true when it answered (result in *result).
    void OnCreate(uintptr_t createParam) { (void)createParam; }
    void OnDestroy() {}
    bool OnLayout(const FrameLayoutMsg* msg) {
        (void)msg;
        return false;
    } // true: laid out
    bool OnMeasure(const FrameMeasureMsg* msg) {
        (void)msg;
        return false;
    } // true: measured
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)hdr, (void)arg, (void)out, (void)result;
        return false;
    }

    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); } // 0: none

    uint32_t m_frameId = 0;
    Ui::CLayout m_layout;
};

// The instance held in the class's slot.
inline CtlInstance* CtlInstanceGet(const FrameMsgHdr* hdr) {
    ASSERTMSG(hdr->param, "hdr.param");
    ASSERTMSG(*hdr->param, "*hdr.param");
    return reinterpret_cast<CtlInstance*>(*hdr->param);
}

template <class T> uint32_t CtlInstanceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        T::OnBaseQuery(static_cast<const FrameBaseQueryMsg*>(arg));
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CLASS_START:
        T::OnClassStart();
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CLASS_SHUTDOWN:
        T::OnClassShutdown();
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE: {
        ASSERTMSG(!*hdr->param, "!*hdr.param");
        T* ptr = new T;
        CtlInstance* base = ptr;
        *hdr->param = reinterpret_cast<uintptr_t>(base);
        ASSERTMSG(CtlInstanceGet(hdr) == base, "Ptr(hdr) == ptr");
        ptr->m_frameId = hdr->frameId;
        ptr->m_layout.SetFrame(hdr->frameId);
        ptr->OnCreate(static_cast<const uintptr_t*>(arg) ? *static_cast<const uintptr_t*>(arg) : 0);
        if (FrameIsValid(hdr->frameId) && *hdr->param)
            ptr->BuildLayout(&ptr->m_layout);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        if (!*hdr->param)
            return 0;
        T* ptr = static_cast<T*>(CtlInstanceGet(hdr));
        ptr->OnDestroy();
        delete ptr;
        *hdr->param = 0;
        return 0;
    }
    default:
        break;
    }
    ASSERTMSG(hdr->param == nullptr || *hdr->param != 0, "hdr.param == NULL || *hdr.param != NULL");
    T* self = static_cast<T*>(CtlInstanceGet(hdr));
    if (hdr->msgId == FRAME_MSG_LAYOUT) {
        const FrameLayoutMsg* layout = static_cast<const FrameLayoutMsg*>(arg);
        if (!self->OnLayout(layout))
            self->m_layout.Arrange({0, 0, layout->clientWidth, layout->clientHeight});
        return FrameDefProc(hdr, arg, out); // answers 0 for a frame the handler destroyed
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        uint32_t result = FrameDefProc(hdr, arg, out);
        const FrameMeasureMsg* measure = static_cast<const FrameMeasureMsg*>(arg);
        if (!self->OnMeasure(measure)) {
            FramePoint size = self->m_layout.Measure(*measure);
            if (size.x != 0 || size.y != 0)
                *measure->desired = size;
        }
        return result;
    }
    uint32_t result = 0;
    if (self->OnMessage(hdr, arg, out, &result))
        return result;
    return FrameDefProc(hdr, arg, out);
}
