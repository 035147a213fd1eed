#include "engine/gr/dx9/dx9api.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "engine/gr/dx9/dx9adapter.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9device.h"
#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/dx9overlay.h"
#include "engine/gr/dx9/dx9state.h"
#include "platform/os/oscrash.h"

namespace {

struct Entry {
    TArray<DxContext*> contexts;
    uint32_t threadId = 0;
    DdiCallbacks callbacks{};
};

Entry& TheEntry() {
    static Entry entry;
    return entry;
}

// Grows the registry to hold index deviceId; new entries are null.
void GrowRegistry(uint32_t deviceId) {
    Entry& s = TheEntry();
    unsigned old = s.contexts.Count();
    if (old < deviceId + 1) {
        s.contexts.SetCount(deviceId + 1);
        s.contexts.Zero(old, deviceId + 1 - old);
    }
}

// Drops null entries from the end; with no context left any thread may enter again.
void TrimRegistry() {
    Entry& s = TheEntry();
    unsigned count = s.contexts.Count();
    while (count != 0 && s.contexts[count - 1] == nullptr)
        --count;
    s.contexts.Shrink(count);
    if (count == 0)
        s.threadId = 0;
}

DdiResult CreateContext(uint32_t deviceId, const DdiCommand* cmd) {
    Entry& s = TheEntry();
    if (auto* table = static_cast<const DdiCallbacks*>(DdiGetPtr(cmd, 12)))
        MemCopy(&s.callbacks, table, sizeof s.callbacks);
    GrowRegistry(deviceId); // an earlier record of the buffer may have trimmed it
    DxContext*& slot = s.contexts[deviceId];
    // A second create for a live index would leak the first context and its device.
    ASSERTMSG(slot == nullptr, "!s_contexts[deviceId]");
    slot = new DxContext{};
    slot->deviceId = deviceId;
    // A context whose creation fails stays registered until command 5.
    return IDxDeviceCreateContext(slot, DdiGetU32(cmd, 8));
}

DdiResult DestroyContext(uint32_t deviceId) {
    Entry& s = TheEntry();
    if (deviceId >= s.contexts.Count() || s.contexts[deviceId] == nullptr)
        return DDI_OK; // destroyed earlier in the same buffer
    DdiResult result = IDxDeviceDestroyContext(s.contexts[deviceId]);
    delete s.contexts[deviceId];
    s.contexts[deviceId] = nullptr;
    TrimRegistry();
    return result;
}

DdiResult Release(DxContext* context, const DdiCommand* cmd) {
    switch (DdiGetU32(cmd, 8)) {
    case DDI_ID_TEXTURE:
        if (context != nullptr)
            IDxTextureRelease(context, DdiGetU32(cmd, 12));
        return DDI_OK;
    case DDI_ID_GEOSET:
        if (context != nullptr)
            IDxBufferReleaseGeoset(context, DdiGetU32(cmd, 12));
        return DDI_OK;
    case DDI_ID_SHADER:
        if (context != nullptr)
            IDxShaderRelease(&context->shader, DdiGetU32(cmd, 12));
        return DDI_OK;
    case DDI_ID_PERF_GRAPH:
        if (context != nullptr)
            IDxPerfGraphRelease(context, DdiGetU32(cmd, 12));
        return DDI_OK;
    default:
        FATAL("No valid case for switch variable 'cmd.type'");
    }
}

} // namespace

DdiResult IDxDdiDispatch(uint32_t deviceId, DxContext* context, const DdiCommand* cmd,
                         uint32_t* advance) {
    uint32_t type = DdiGetType(cmd);
    *advance = type == DDI_CMD_DRAW_BATCH ? DdiGetU32(cmd, 12) : DdiGetBytes(cmd);
    switch (type) {
    case DDI_CMD_DESTROY_CONTEXT:
        return DestroyContext(deviceId);
    case DDI_CMD_CREATE_CONTEXT:
        return CreateContext(deviceId, cmd);
    case DDI_CMD_DRAW_BATCH:
        if (context != nullptr && context->sceneOpen && (context->devLost || context->resetNeeded))
            return DDI_OK;
        if (context == nullptr)
            return DDI_ERR_NO_DEVICE;
        return IDxDrawBatch(context, cmd);
    case DDI_CMD_DRAW_MATERIAL:
    case DDI_CMD_DRAW_DYNASET:
    case DDI_CMD_DRAW_GEOSET:
        FATAL("Encountered draw command outside of draw batch");
    case DDI_CMD_ADAPTER_INFO: {
        DdiResult result = IDxAdapterQuery(cmd);
        TrimRegistry(); // the core asks before any context exists
        return result;
    }
    case DDI_CMD_DISPLAY_MODE:
        return IDxAdapterModeQuery(cmd);
    case DDI_CMD_RELEASE:
        return Release(context, cmd);
    case DDI_CMD_BUILD_SHADER:
        if (context == nullptr || context->device == nullptr)
            return DDI_ERR_NO_DEVICE;
        if (context->devLost)
            return DDI_ERR_LOST;
        return IDxShaderBuild(&context->shader, cmd);
    case DDI_CMD_PRELOAD_TEXTURES:
        if (context != nullptr && context->device != nullptr && !context->devLost)
            IDxTexturePreload(context, cmd);
        return DDI_OK;
    case DDI_CMD_TEXTURE_CHANGED:
        if (context == nullptr)
            return DDI_OK;
        if (context->devLost)
            IDxTextureRelease(context, DdiGetU32(cmd, 8));
        else
            IDxTextureChanged(context, cmd);
        return DDI_OK;
    case 19:
    case DDI_CMD_DRAW_GROUP:
    case 31:
        return DDI_ERR_UNKNOWN;
    default:
        if (type > DDI_CMD_TEXTURE_CHANGED)
            return DDI_ERR_UNKNOWN; // every type past the table
        break;
    }
    // The core sends the rest only for an index with a context.
    if (context == nullptr)
        return DDI_ERR_NO_DEVICE;
    switch (type) {
    case DDI_CMD_CLEAR:
    case DDI_CMD_CLIP_PLANES:
    case DDI_CMD_COPY_BACK_BUFFER:
    case DDI_CMD_CURSOR:
    case DDI_CMD_HAZE:
    case DDI_CMD_HAZE_SECONDARY:
    case DDI_CMD_PERF_OVERLAY:
    case DDI_CMD_PRESENT:
    case DDI_CMD_CAPTURE:
    case DDI_CMD_RENDER_TARGET:
    case DDI_CMD_VIEWPORT:
        return IDxFrameCommand(context, cmd);
    case DDI_CMD_DESTROY_WINDOW:
        return IDxWindowDestroy(context);
    case DDI_CMD_WINDOW_OP:
        return IDxWindowOperation(context, cmd);
    case DDI_CMD_DISABLE_CAPS:
        return IDxDeviceDisableCaps(context, DdiGetU32(cmd, 8));
    case DDI_CMD_DEVICE_DESCRIPTION:
        return IDxDeviceDescribe(context, cmd);
    case DDI_CMD_GET_WINDOW:
        return IDxDeviceGetWindow(context, cmd);
    case DDI_CMD_RESET:
        return IDxDeviceResetCommand(context);
    case DDI_CMD_APPLY_CHANGES:
        return IDxDeviceApplyCommand(context, DdiGetU32(cmd, 8));
    case DDI_CMD_LIGHT:
        return IDxLightSet(context, cmd);
    case DDI_CMD_PERF_GRAPH:
        return IDxPerfGraphValues(context, cmd);
    default:
        FATAL("No valid case for switch variable 'cmd.type'");
    }
}

DdiResult DxDdiExecute(uint32_t deviceId, uint32_t bytes, const DdiCommand* first) {
    Entry& s = TheEntry();
    uint32_t threadId = OsCrashThreadId();
    if (s.threadId == 0)
        s.threadId = threadId;
    else
        ASSERTMSG(s.threadId == threadId, "s_threadId == threadId");
    GrowRegistry(deviceId);
    // Single-precision x87 control matters only on the x87 unit; this target computes in SSE.
    DdiResult result = DDI_OK;
    const DdiCommand* cmd = first;
    while (bytes != 0) {
        // A record must hold its header and end inside the buffer, or the walk would stand
        // still or read past the end.
        ASSERTMSG(bytes >= DDI_HEADER_BYTES && DdiGetBytes(cmd) >= DDI_HEADER_BYTES &&
                      DdiGetBytes(cmd) <= bytes,
                  "cmd.bytes >= 8 && cmd.bytes <= bytes");
        if (DdiGetType(cmd) == DDI_CMD_DRAW_BATCH)
            ASSERTMSG(bytes >= DDI_DRAW_BATCH_BYTES && DdiGetU32(cmd, 12) >= DDI_DRAW_BATCH_BYTES &&
                          DdiGetU32(cmd, 12) <= bytes,
                      "cmd.bytes >= 8 && cmd.bytes <= bytes");
        uint32_t advance = 0;
        DxContext* context = deviceId < s.contexts.Count() ? s.contexts[deviceId] : nullptr;
        result = IDxDdiDispatch(deviceId, context, cmd, &advance);
        if (result == DDI_ERR_LOST || result == DDI_ERR_DRIVER)
            result = DDI_OK;
        cmd = DdiAdvance(cmd, advance);
        bytes -= advance;
    }
    return result;
}

const DdiCallbacks* IDxDdiGetCallbacks() {
    return &TheEntry().callbacks;
}

DxContext* IDxDdiGetContext(uint32_t deviceId) {
    Entry& s = TheEntry();
    return deviceId < s.contexts.Count() ? s.contexts[deviceId] : nullptr;
}
