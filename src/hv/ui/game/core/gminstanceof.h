// The instance a class of the game windows' template keeps for a frame, found through the
// frame's class chain: for the windows' own state queries (what a test reads).
#pragma once

#include <cstdint>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/frame/frint.h"
#include "hv/ui/controls/uictlinstance.h"

// The instance of class proc on the frame; a frame without that class is a fatal assertion.
template <class T> T* GmInstanceOf(uint32_t frameId, FrameProc proc) {
    Frame* frame = FrameFind(frameId);
    ASSERTMSG(frame, "FrameIsValid(frameId)");
    for (const FrameClassEntry& entry : frame->classes)
        if (entry.proc == proc && entry.param)
            return static_cast<T*>(reinterpret_cast<UiCtlInstance*>(entry.param));
    ASSERTMSG(false, "FrameHasClass(frameId, proc)");
    return nullptr;
}
