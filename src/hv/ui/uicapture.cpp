#include "hv/ui/uicapture.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/rtl/log.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgfmt.h"
#include "hv/ui/uiapi.h"
#include "platform/gdi/gdibitmap.h"

namespace {

// Relations of FrameGetRelation: the first child in sibling order and the next sibling.
constexpr uint32_t RELATION_FIRST = 1;
constexpr uint32_t RELATION_NEXT = 5;
// The interface's root frame "Root" under the screen frame.
constexpr uint32_t ROOT_CHILD_CODE = 0;
// Far above any code a form gives the root's children.
constexpr uint32_t CAPTURE_CHILD_CODE = 0x7FFFFFF0;
constexpr size_t CAPTURE_PATH_MAX = 4096;
constexpr uint32_t CAPTURE_SIDE_MAX = 16384; // beyond any display mode
constexpr unsigned long TIMED_FRAMES_MAX = 100000;

struct CaptureState {
    uint32_t frameId = 0;
    std::string path;
    bool done = false;
    uint32_t framesToTime = 0;
    uint32_t framesTimed = 0;
    std::chrono::steady_clock::time_point timingFrom;
};

CaptureState& State() {
    static CaptureState s_state;
    return s_state;
}

bool IsPregame(uint32_t state) {
    return state >= UI_STATE_PREGAME_LOGIN && state <= UI_STATE_PREGAME;
}

void AppendFrame(uint32_t frameId, unsigned depth, std::string* out) {
    const FrameRectF rect = FrameGetScreenRect(frameId);
    char line[128];
    std::snprintf(line, sizeof(line), "%u %u %.1f %.1f %.1f %.1f\n", depth,
                  FrameGetChildCode(frameId), rect.x1, rect.y1, rect.x2, rect.y2);
    out->append(line);
    for (uint32_t child = FrameGetRelation(frameId, RELATION_FIRST, 0); child;
         child = FrameGetRelation(frameId, RELATION_NEXT, child)) {
        if (FrameIsShown(child))
            AppendFrame(child, depth + 1, out);
    }
}

bool WriteList(const std::string& path, const std::string& list) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << list;
    return bool(out.flush());
}

// The back buffer as the device is about to present it, as an RGB PNG.
bool WriteBackBuffer(const std::string& path) {
    const uint32_t mode = GrDeviceGetMode(nullptr);
    if (mode >= GR_MODES)
        return false;
    const uint32_t width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    if (!width || !height || width > CAPTURE_SIDE_MAX || height > CAPTURE_SIDE_MAX)
        return false;
    std::vector<uint32_t> pixels(size_t(width) * height);
    const uint32_t dims[2] = {width, height};
    GrDeviceCaptureFrame(nullptr, GR_FORMAT_ARGB8888, dims, pixels.data());
    GdiBitmap bitmap;
    if (!GdiBitmapCreate(&bitmap, int32_t(width), int32_t(height)))
        return false;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t argb = pixels[size_t(y) * width + x];
            GdiSetPixel(&bitmap, int32_t(x), int32_t(y),
                        GdiRgb(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb)));
        }
    }
    const bool written = GdiBitmapWritePng(bitmap, path.c_str());
    GdiBitmapFree(&bitmap);
    return written;
}

// Counts the timed frames after the capture; true once they are all drawn and written.
bool TimeFrame(CaptureState* state) {
    if (++state->framesTimed < state->framesToTime)
        return false;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - state->timingFrom).count();
    char line[64];
    std::snprintf(line, sizeof(line), "%u %.6f\n", state->framesTimed, seconds);
    if (!WriteList(state->path + ".frames", line))
        LogMsgA(2, "Capture: %s.frames could not be written", state->path.c_str());
    return true;
}

// Taken when the first pre-game frame is drawn, right before the device presents it.
void OnAfterRender() {
    CaptureState& state = State();
    if (!IsPregame(UiGetState()))
        return;
    if (state.done) {
        if (state.framesTimed < state.framesToTime && TimeFrame(&state))
            EventQuit();
        return;
    }
    state.done = true;
    if (!WriteBackBuffer(state.path) || !WriteList(state.path + ".txt", UiCaptureDisplayList()))
        LogMsgA(2, "Capture: %s could not be written", state.path.c_str());
    if (!state.framesToTime) {
        EventQuit();
        return;
    }
    // The screen's own pace: no frame waits for the rate limit.
    EventSetFrameRate(0);
    state.timingFrom = std::chrono::steady_clock::now();
}

// A count of frames to time, or 0 when none is asked for or the value is not a count.
uint32_t ReadFramesToTime() {
    const char* text = std::getenv("HV_CAPTURE_FRAMES");
    if (!text || !text[0])
        return 0;
    char* end = nullptr;
    const unsigned long frames = std::strtoul(text, &end, 10);
    if (*end || text[0] == '-' || frames == 0 || frames > TIMED_FRAMES_MAX) {
        LogMsgA(2, "Capture: HV_CAPTURE_FRAMES must be a count from 1 to %lu", TIMED_FRAMES_MAX);
        return 0;
    }
    return uint32_t(frames);
}

uint32_t CaptureProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_AFTER_RENDER) {
        OnAfterRender();
        return 1;
    }
    return FrameDefProc(hdr, arg, out);
}

} // namespace

void UiCaptureStartup() {
    const char* path = std::getenv("HV_CAPTURE");
    if (!path || !path[0])
        return;
    const size_t length = std::strlen(path);
    if (length > CAPTURE_PATH_MAX || length < 4 || std::strcmp(path + length - 4, ".png") != 0) {
        LogMsgA(2, "Capture: HV_CAPTURE must name a .png file");
        return;
    }
    CaptureState& state = State();
    state = CaptureState();
    state.path = path;
    state.framesToTime = ReadFramesToTime();
    // Hidden: it only listens, and never takes a place in the layout or the input.
    state.frameId = FrameCreate(0, 0, CAPTURE_CHILD_CODE, CaptureProc, 0, u"Capture");
    if (!state.frameId)
        return;
    FrameShow(state.frameId, 0);
    FrameRegisterMsg(state.frameId, FRAME_MSG_AFTER_RENDER);
}

void UiCaptureShutdown() {
    CaptureState& state = State();
    if (state.frameId && FrameIsValid(state.frameId))
        FrameDestroy(state.frameId);
    state = CaptureState();
}

std::string UiCaptureDisplayList() {
    std::string list;
    // The screen frame answers no relations: the walk starts at the interface's root.
    const uint32_t root = FrameGetChild(0, ROOT_CHILD_CODE);
    if (!root || !FrameIsShown(root))
        return list;
    AppendFrame(root, 0, &list);
    return list;
}
