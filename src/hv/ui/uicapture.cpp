#include "hv/ui/uicapture.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/os/win32/oskeys.h"
#include "base/rtl/log.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/text/textapi.h"
#include "engine/text/textobserver.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avcamera.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/uiapi.h"
#include "platform/gdi/gdibitmap.h"
#include "platform/gdi/gdiwnd.h"

#include <sstream>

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

constexpr const char* DEVICE_WINDOW_CLASS = "Tolvanor_Dx_Window_Class";
constexpr double INPUT_TIMEOUT_DEFAULT = 30;
constexpr int INPUT_TIMEOUT_EXIT = 3;
constexpr uint32_t VK_OEM_PERIOD_KEY = 0xBE;
constexpr uint32_t DRAG_STEPS = 8; // pointer moves between a drag's press and release
constexpr uint32_t VIRTUAL_KEY_MAX = 0xFF;
constexpr uint32_t COMMAND_FIRST = 128, COMMAND_LAST = 297; // the bindable commands
constexpr uint32_t NO_SEQUENCE = 0xFFFFFFFF;                // a view without one

struct InputState {
    std::vector<UiInputLine> lines;
    size_t next = 0;
    double timeout = INPUT_TIMEOUT_DEFAULT;
    std::chrono::steady_clock::time_point lineStart;
    uint32_t lineFrames = 0;  // frames the current line has waited: a timed-out road's pace
    uint32_t framesTimed = 0; // of the current "time-frames" line
    uint32_t framesDrawn = 0; // of the current "draw-frames" line
    uint32_t step = 0;        // of the current drag
    int32_t dragX = 0, dragY = 0, dragToX = 0, dragToY = 0;
    bool pointerKnown = false; // else the pointer is taken at the window's centre
    int32_t pointerX = 0, pointerY = 0;
    std::vector<uint32_t> events; // game events broadcast since the script started
    // Per agent a wait-sequence line names: the sequences its view started, in order.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> sequences;
};

struct CaptureState {
    uint32_t frameId = 0;
    InputState input;
    bool scripted = false;
    std::string path;
    bool done = false;
    uint32_t framesToTime = 0;
    uint32_t framesTimed = 0;
    std::chrono::steady_clock::time_point timingFrom;
};

CaptureState& TheCaptureState() {
    static CaptureState s_state;
    return s_state;
}

// The demo archive's words for a text it has none for.
constexpr char16_t TEXT_FILLER[] = u"...";

// The texts already reported; strings are decoded on whichever thread shows them.
struct TextNotes {
    std::mutex lock;
    std::unordered_set<uint32_t> reported;
};

TextNotes& Notes() {
    static TextNotes s_notes;
    return s_notes;
}

void ForgetTextNotes() {
    TextNotes& notes = Notes();
    std::lock_guard<std::mutex> hold(notes.lock);
    notes.reported.clear();
}

void NoteText(uint32_t stringId, const char16_t* text) {
    UiInputNoteText(stringId, text);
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

// The back buffer as the device is about to present it, ARGB; reading it draws the frame
// in full, as the device would for the screen.
bool ReadBackBuffer(std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
    const uint32_t mode = GrDeviceGetMode(nullptr);
    if (mode >= GR_MODES)
        return false;
    *width = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_WIDTH);
    *height = GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_HEIGHT);
    if (!*width || !*height || *width > CAPTURE_SIDE_MAX || *height > CAPTURE_SIDE_MAX)
        return false;
    pixels->resize(size_t(*width) * *height);
    const uint32_t dims[2] = {*width, *height};
    GrDeviceCaptureFrame(nullptr, GR_FORMAT_ARGB8888, dims, pixels->data());
    return true;
}

// The back buffer as the device is about to present it, as an RGB PNG.
bool WriteBackBuffer(const std::string& path) {
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    if (!ReadBackBuffer(&pixels, &width, &height))
        return false;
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

bool WriteCapture(const std::string& path) {
    if (WriteBackBuffer(path) && WriteList(path + ".txt", UiCaptureDisplayList()))
        return true;
    LogMsgA(2, "Capture: %s could not be written", path.c_str());
    return false;
}

// The frame the codes name from the interface's root; 0 while it does not exist.
uint32_t FindByCodes(const std::vector<uint32_t>& codes) {
    uint32_t frame = FrameGetChild(0, ROOT_CHILD_CODE);
    for (size_t i = 0; frame && i < codes.size(); ++i)
        frame = FrameGetChild(frame, codes[i]);
    return frame;
}

// Whether the display list would list the frame the codes name: at each step the first shown
// child of that code, as a reader of the list finds it (several children may share a code).
bool ListedByCodes(const std::vector<uint32_t>& codes) {
    uint32_t frame = FrameGetChild(0, ROOT_CHILD_CODE);
    if (!frame || !FrameIsShown(frame))
        return false;
    for (uint32_t code : codes) {
        uint32_t found = 0;
        for (uint32_t child = FrameGetRelation(frame, RELATION_FIRST, 0); child && !found;
             child = FrameGetRelation(frame, RELATION_NEXT, child)) {
            if (FrameGetChildCode(child) == code && FrameIsShown(child))
                found = child;
        }
        if (!found)
            return false;
        frame = found;
    }
    return true;
}

// The frame's centre in the device window's pixels, once it is shown (and, when asked, enabled).
bool FramePixel(uint32_t window, const std::vector<uint32_t>& codes, bool enabled, int32_t* x,
                int32_t* y) {
    const uint32_t frame = FindByCodes(codes);
    if (!frame || !FrameIsVisible(frame) || (enabled && !FrameIsEnabledInHierarchy(frame)))
        return false;
    OsRect client = {};
    if (!window || !GdiWndGetClientScreenRect(window, &client))
        return false;
    const FrameRectF rect = FrameGetScreenRect(frame);
    const FramePoint screen = FrameGetScreenSize();
    if (screen.x <= 0 || screen.y <= 0)
        return false;
    // Frame units grow upward; window pixels downward.
    const float sx = float(client.right - client.left) / screen.x;
    const float sy = float(client.bottom - client.top) / screen.y;
    *x = int32_t((rect.x1 + rect.x2) / 2 * sx);
    *y = int32_t((screen.y - (rect.y1 + rect.y2) / 2) * sy);
    return true;
}

bool PostMouse(InputState* input, uint32_t window, uint32_t message, int32_t x, int32_t y) {
    input->pointerKnown = true;
    input->pointerX = x;
    input->pointerY = y;
    return GdiWndPostMouse(window, message, x, y);
}

bool Click(InputState* input, uint32_t window, const std::vector<uint32_t>& codes) {
    int32_t x = 0, y = 0;
    if (!FramePixel(window, codes, true, &x, &y))
        return false;
    return PostMouse(input, window, WM_MOUSEMOVE, x, y) &&
           PostMouse(input, window, WM_LBUTTONDOWN, x, y) &&
           PostMouse(input, window, WM_LBUTTONUP, x, y);
}

uint32_t ButtonMessage(uint32_t button, bool up) {
    if (button == UI_INPUT_RIGHT)
        return up ? WM_RBUTTONUP : WM_RBUTTONDOWN;
    if (button == UI_INPUT_MIDDLE)
        return up ? WM_MBUTTONUP : WM_MBUTTONDOWN;
    return up ? WM_LBUTTONUP : WM_LBUTTONDOWN;
}

void Pointer(InputState* input, uint32_t window, int32_t* x, int32_t* y) {
    OsRect client = {};
    if (!input->pointerKnown && GdiWndGetClientScreenRect(window, &client)) {
        input->pointerX = (client.right - client.left) / 2;
        input->pointerY = (client.bottom - client.top) / 2;
    }
    *x = input->pointerX;
    *y = input->pointerY;
}

bool Mouse(InputState* input, uint32_t window, const UiInputLine& line) {
    const int32_t x = int32_t(line.numbers[2]), y = int32_t(line.numbers[3]);
    if (line.numbers[0] == UI_INPUT_MOUSE_MOVE)
        return PostMouse(input, window, WM_MOUSEMOVE, x, y);
    // A press or release lands where the pointer is.
    return PostMouse(input, window, WM_MOUSEMOVE, x, y) &&
           PostMouse(input, window,
                     ButtonMessage(line.numbers[1], line.numbers[0] == UI_INPUT_MOUSE_UP), x, y);
}

// A drag over frames: pressed on the first, moved in steps, released on the last; true once
// released. A drag-to waits for both frames before it presses.
bool Drag(InputState* input, uint32_t window, const UiInputLine& line) {
    const uint32_t button = line.op == UiInputOp::DRAG_TO ? UI_INPUT_LEFT : line.numbers[0];
    if (input->step == 0) {
        if (line.op == UiInputOp::DRAG_TO) {
            if (!FramePixel(window, line.numbers, true, &input->dragX, &input->dragY) ||
                !FramePixel(window, line.target, false, &input->dragToX, &input->dragToY))
                return false;
        } else {
            Pointer(input, window, &input->dragX, &input->dragY);
            input->dragToX = input->dragX + int32_t(line.numbers[1]);
            input->dragToY = input->dragY + int32_t(line.numbers[2]);
        }
        if (!PostMouse(input, window, WM_MOUSEMOVE, input->dragX, input->dragY) ||
            !PostMouse(input, window, ButtonMessage(button, false), input->dragX, input->dragY))
            return false;
        input->step = 1;
        return false;
    }
    const int32_t k = int32_t(input->step);
    const int32_t n = int32_t(DRAG_STEPS);
    const int32_t x = input->dragX + (input->dragToX - input->dragX) * k / n;
    const int32_t y = input->dragY + (input->dragToY - input->dragY) * k / n;
    const int32_t lastX = input->dragX + (input->dragToX - input->dragX) * (k - 1) / n;
    const int32_t lastY = input->dragY + (input->dragToY - input->dragY) * (k - 1) / n;
    // Each step moves the pointer from where it is: a button that reads relative movement
    // puts it back in the middle after every move, as a hand on a mouse would not notice.
    int32_t atX = lastX, atY = lastY;
    OsPoint cursor = {};
    if (OsWinGetCursorPos(&cursor) && OsWinScreenToClient(window, &cursor)) {
        atX = cursor.x;
        atY = cursor.y;
    }
    if (!PostMouse(input, window, WM_MOUSEMOVE, atX + x - lastX, atY + y - lastY))
        return false;
    // Each step waits for a frame: the line's time limit counts from the last step made, so
    // that slow frames do not end a drag that is still moving.
    input->lineStart = std::chrono::steady_clock::now();
    if (input->step++ < DRAG_STEPS)
        return false;
    input->step = 0;
    return PostMouse(input, window, ButtonMessage(button, true), input->pointerX, input->pointerY);
}

// A key that stands for the character while it goes down and up around it: the frames hand
// a character only to the frame that holds a key, as a keyboard makes it.
uint32_t KeyFor(char c) {
    if (c >= 'a' && c <= 'z')
        return uint32_t(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return uint32_t(c);
    return VK_OEM_PERIOD_KEY;
}

bool TypeText(uint32_t window, const std::string& text) {
    for (char c : text) {
        const uint32_t key = KeyFor(c);
        const char one[2] = {c, 0};
        if (!GdiWndPostKey(window, key, false) || !GdiWndPostText(window, one) ||
            !GdiWndPostKey(window, key, true))
            return false;
    }
    return true;
}

// Times the line's frames from the frame it starts on; true once they are drawn and written.
bool TimeScriptFrames(InputState* input, const UiInputLine& line) {
    if (!input->framesTimed++) {
        // The screen's own pace: no frame waits for the rate limit.
        EventSetFrameRate(0);
        input->lineStart = std::chrono::steady_clock::now();
        return false;
    }
    if (input->framesTimed <= line.numbers[0])
        return false;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - input->lineStart).count();
    char text[64];
    std::snprintf(text, sizeof(text), "%u %.6f\n", line.numbers[0], seconds);
    if (!WriteList(line.text, text))
        LogMsgA(2, "Capture: %s could not be written", line.text.c_str());
    input->framesTimed = 0;
    return true;
}

// A notification raised by the frame the codes name: the id, then words handed over by
// address. Waits for the frame.
bool CaptureNotify(const UiInputLine& line) {
    const uint32_t frame = FindByCodes(line.numbers);
    if (!frame)
        return false;
    std::vector<uint32_t> words(line.target.begin() + 1, line.target.end());
    FrameNotify(frame, line.target[0], reinterpret_cast<uintptr_t>(words.data()), 0);
    return true;
}

// The key's binding set as the options' key page sets it: through the preferences, which hand
// the table to the frame system. Waits for the preferences.
bool Bind(uint32_t virtualKey, uint32_t command) {
    if (!PrefIsInitialized())
        return false;
    uint32_t keys[KEYS];
    std::copy(PrefGetKeys(), PrefGetKeys() + KEYS, keys);
    keys[OsKeyFromOsKey(virtualKey)] = command;
    PrefSetKeys(KEYS, keys);
    return true;
}

// The camera as the game view last handed it to the agent view, beside the agent's view.
bool NoteCamera(uint32_t agent) {
    float at[3] = {};
    if (!AvGetPosition(agent, at))
        return false;
    const float* eye = AvCameraGetEye();
    const float* target = AvCameraGetTarget();
    std::fprintf(stderr,
                 "HV_INPUT: camera eye %.1f %.1f %.1f target %.1f %.1f %.1f agent %u at %.1f %.1f "
                 "%.1f\n",
                 double(eye[0]), double(eye[1]), double(eye[2]), double(target[0]),
                 double(target[1]), double(target[2]), agent, double(at[0]), double(at[1]),
                 double(at[2]));
    std::fflush(stderr);
    return true;
}

// The player's gold and the items of its basic bags, as the merchant's and inventory windows
// read them.
bool NoteInventory() {
    if (!ItemCliHasPlayerInventory())
        return false;
    std::string line = "HV_INPUT: inventory gold " + std::to_string(ItemCliGetGold());
    for (uint32_t bagSlot = 0; ItemCliIsBasicBagSlot(bagSlot); ++bagSlot) {
        uint32_t ids[256];
        const unsigned slots = ItemCliGetBagContents(bagSlot, ids, 256);
        for (unsigned slot = 0; slot < slots; ++slot) {
            uint32_t definition = 0;
            if (!ids[slot])
                continue;
            ItemCliGetItemDef(ids[slot], &definition);
            line += " " + std::to_string(bagSlot) + ":" + std::to_string(slot) + ":" +
                    std::to_string(ids[slot]) + ":" + std::to_string(definition);
            if (const uint32_t quantity = ItemCliGetQuantity(ids[slot]); quantity > 1)
                line += "x" + std::to_string(quantity);
        }
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return true;
}

// Draws this frame in full as a capture would, writing nothing; true once the line's frames
// are drawn.
bool DrawFrame(InputState* input, const UiInputLine& line) {
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    if (!ReadBackBuffer(&pixels, &width, &height))
        return false;
    if (++input->framesDrawn < line.numbers[0])
        return false;
    input->framesDrawn = 0;
    return true;
}

// Runs what the current line can do now; true when it is done.
bool RunLine(InputState* input, const UiInputLine& line) {
    const uint32_t window = GdiWndFindClass(DEVICE_WINDOW_CLASS);
    switch (line.op) {
    case UiInputOp::WAIT_STATE:
        return UiGetState() == line.numbers[0];
    case UiInputOp::CLICK:
        return Click(input, window, line.numbers);
    case UiInputOp::WAIT_HIDDEN: {
        const uint32_t frame = FindByCodes(line.numbers);
        return !frame || !FrameIsVisible(frame);
    }
    case UiInputOp::WAIT_SHOWN:
        return ListedByCodes(line.numbers);
    case UiInputOp::TYPE:
        return window && TypeText(window, line.text);
    case UiInputOp::KEY:
        return window && GdiWndPostKeyPress(window, line.numbers[0]);
    case UiInputOp::CAPTURE:
        WriteCapture(line.text);
        return true;
    case UiInputOp::QUIT:
        EventQuit();
        return true;
    case UiInputOp::WAIT_SECONDS:
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - input->lineStart)
                   .count() >= double(line.numbers[0]);
    case UiInputOp::TIME_FRAMES:
        return TimeScriptFrames(input, line);
    case UiInputOp::KEY_DOWN:
    case UiInputOp::KEY_UP:
        return window && GdiWndPostKey(window, line.numbers[0], line.op == UiInputOp::KEY_UP);
    case UiInputOp::MOUSE:
        return window && Mouse(input, window, line);
    case UiInputOp::WHEEL: {
        int32_t x = 0, y = 0;
        if (!window)
            return false;
        Pointer(input, window, &x, &y);
        return GdiWndPostWheel(window, x, y, int32_t(line.numbers[0]));
    }
    case UiInputOp::DRAG:
    case UiInputOp::DRAG_TO:
        return window && Drag(input, window, line);
    case UiInputOp::WAIT_MS:
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                         input->lineStart)
                   .count() >= double(line.numbers[0]);
    case UiInputOp::WAIT_EVENT:
        return std::find(input->events.begin(), input->events.end(), line.numbers[0]) !=
               input->events.end();
    case UiInputOp::NOTIFY:
        return CaptureNotify(line);
    case UiInputOp::BIND:
        return Bind(line.numbers[0], line.numbers[1]);
    case UiInputOp::WAIT_FIGURES:
        return UiCharSelectorFiguresShown();
    case UiInputOp::WAIT_DRAWN:
        // A model that had to wait for its materials still fades in over 0.4 s after this.
        return AvIsDrawn(line.numbers[0]);
    case UiInputOp::WAIT_SEQUENCE:
        for (const auto& [agent, played] : input->sequences)
            if (agent == line.numbers[0])
                return std::find(played.begin(), played.end(), line.numbers[1]) != played.end();
        return false;
    case UiInputOp::NOTE_CAMERA:
        return NoteCamera(line.numbers[0]);
    case UiInputOp::DRAW_FRAMES:
        return DrawFrame(input, line);
    case UiInputOp::NOTE_INVENTORY:
        return NoteInventory();
    }
    return false;
}

// Notes each sequence a named agent's view starts, as it starts, so that a wait-sequence line
// sees one that began and ended within a frame or before the line came up.
void NoteSequence(uint32_t agent, uint32_t sequence) {
    for (auto& [named, played] : TheCaptureState().input.sequences) {
        if (named != agent || (!played.empty() && played.back() == sequence))
            continue;
        played.push_back(sequence);
        std::fprintf(stderr, "HV_INPUT: agent %u plays 0x%08X\n", agent, sequence);
        std::fflush(stderr);
    }
}

// A named agent's view went: the next view's sequences are noted afresh.
void ForgetRemovedView(uint32_t agent) {
    for (auto& [named, played] : TheCaptureState().input.sequences) {
        if (named != agent)
            continue;
        played.clear();
        std::fprintf(stderr, "HV_INPUT: agent %u view removed\n", agent);
        std::fflush(stderr);
    }
}

// Notes each strike trigger a named agent's view fires, with its time from the strike's start
// and where its sequence then stood.
void NoteStrike(uint32_t agent, uint32_t kind, float sinceStrike, float intoSequence,
                float firedSince) {
    for (const auto& entry : TheCaptureState().input.sequences) {
        if (entry.first != agent)
            continue;
        std::fprintf(stderr,
                     "HV_INPUT: agent %u strike trigger %u at %.4f, sequence at %.4f, fired at "
                     "%.4f\n",
                     agent, kind, double(sinceStrike), double(intoSequence), double(firedSince));
        std::fflush(stderr);
        return;
    }
}

} // namespace

void UiInputNoteSpeech(uint32_t agent, uint32_t characters, float width, float height) {
    for (const auto& entry : TheCaptureState().input.sequences) {
        if (entry.first != agent)
            continue;
        std::fprintf(stderr,
                     "HV_INPUT: agent %u speaks %u characters in a balloon of %.0f x %.0f\n", agent,
                     characters, double(width), double(height));
        std::fflush(stderr);
        return;
    }
}

namespace {

void RunScript(InputState* input) {
    const auto now = std::chrono::steady_clock::now();
    while (input->next < input->lines.size()) {
        const UiInputLine& line = input->lines[input->next];
        if (RunLine(input, line)) {
            ++input->next;
            input->lineStart = now;
            input->lineFrames = 0;
            // Input takes effect over the next frames: one posted line per frame. A frame
            // waited to be shown goes on at once, so that the next line sees this frame.
            if (line.op == UiInputOp::WAIT_SHOWN)
                continue;
            return;
        }
        if (std::chrono::duration<double>(now - input->lineStart).count() > input->timeout) {
            std::fprintf(stderr, "HV_INPUT: line %zu timed out after %u frames\n", input->next + 1,
                         input->lineFrames);
            std::fflush(stderr);
            std::_Exit(INPUT_TIMEOUT_EXIT);
        }
        ++input->lineFrames;
        return;
    }
}

// Taken when the first pre-game frame is drawn, right before the device presents it.
void OnAfterRender() {
    CaptureState& state = TheCaptureState();
    if (state.scripted) {
        RunScript(&state.input);
        return;
    }
    if (!IsPregame(UiGetState()))
        return;
    if (state.done) {
        if (state.framesTimed < state.framesToTime && TimeFrame(&state))
            EventQuit();
        return;
    }
    state.done = true;
    WriteCapture(state.path);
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
    InputState& input = TheCaptureState().input;
    if (hdr->msgId == AV_MSG_CHAR_VIEW_REMOVED && TheCaptureState().scripted)
        ForgetRemovedView(uint32_t(reinterpret_cast<uintptr_t>(arg)));
    // A game event a "wait-event" line waits for: only noted, never answered.
    if (hdr->msgId >= FRAME_MSG_EX && TheCaptureState().scripted) {
        for (const UiInputLine& line : input.lines) {
            if (line.op == UiInputOp::WAIT_EVENT && line.numbers[0] == hdr->msgId) {
                if (std::find(input.events.begin(), input.events.end(), hdr->msgId) ==
                    input.events.end())
                    input.events.push_back(hdr->msgId);
                return 0;
            }
        }
    }
    return FrameDefProc(hdr, arg, out);
}

bool StartScript(CaptureState* state) {
    const char* file = std::getenv("HV_INPUT");
    if (!file || !file[0])
        return false;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    unsigned bad = 0;
    if (!in || !UiInputParse(text.str(), &state->input.lines, &bad)) {
        std::fprintf(stderr, "HV_INPUT: line %u is not a command\n", bad);
        return false;
    }
    if (const char* timeout = std::getenv("HV_INPUT_TIMEOUT"); timeout && std::atof(timeout) > 0)
        state->input.timeout = std::atof(timeout);
    for (const UiInputLine& line : state->input.lines) {
        auto& noted = state->input.sequences;
        if (line.op == UiInputOp::WAIT_SEQUENCE &&
            std::none_of(noted.begin(), noted.end(),
                         [&](const auto& entry) { return entry.first == line.numbers[0]; }))
            noted.push_back({line.numbers[0], {}});
    }
    if (!state->input.sequences.empty()) {
        AvSetSequenceObserver(NoteSequence);
        AvSetStrikeObserver(NoteStrike);
    }
    state->input.lineStart = std::chrono::steady_clock::now();
    state->scripted = true;
    TextSetStringObserver(NoteText);
    return true;
}

} // namespace

namespace {

// A whole decimal or 0x hex word within 32 bits; signed allows a leading minus.
bool ReadNumber(std::istringstream& words, bool isSigned, uint32_t* value) {
    std::string word;
    if (!(words >> word) || word.empty())
        return false;
    const bool negative = word[0] == '-';
    if (negative && !isSigned)
        return false;
    const std::string digits = negative ? word.substr(1) : word;
    if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(digits.c_str(), &end, 0);
    if (*end || errno)
        return false;
    if (isSigned) {
        if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
            return false;
        *value = uint32_t(negative ? 0 - magnitude : magnitude);
        return true;
    }
    if (magnitude > 0xFFFFFFFFull)
        return false;
    *value = uint32_t(magnitude);
    return true;
}

bool ReadButton(std::istringstream& words, uint32_t* button) {
    std::string word;
    if (!(words >> word))
        return false;
    const char* names[] = {"left", "right", "middle"};
    for (uint32_t i = 0; i < 3; ++i) {
        if (word == names[i]) {
            *button = i;
            return true;
        }
    }
    return false;
}

bool AtEnd(std::istringstream& words) {
    std::string rest;
    return !(words >> rest);
}

// The verbs of the playing screen; false when the line is malformed.
bool ParseGameVerb(const std::string& op, std::istringstream& words, UiInputLine* line) {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    if (op == "keydown" || op == "keyup") {
        line->op = op == "keydown" ? UiInputOp::KEY_DOWN : UiInputOp::KEY_UP;
        line->numbers = {a};
        return ReadNumber(words, false, &line->numbers[0]) && line->numbers[0] > 0 &&
               line->numbers[0] <= VIRTUAL_KEY_MAX && AtEnd(words);
    }
    if (op == "mouse") {
        line->op = UiInputOp::MOUSE;
        std::string action;
        if (!(words >> action))
            return false;
        a = action == "down" ? UI_INPUT_MOUSE_DOWN
            : action == "up" ? UI_INPUT_MOUSE_UP
                             : UI_INPUT_MOUSE_MOVE;
        if (action != "down" && action != "up" && action != "move")
            return false;
        line->numbers = {a, b, c, d};
        return ReadButton(words, &line->numbers[1]) && ReadNumber(words, true, &line->numbers[2]) &&
               ReadNumber(words, true, &line->numbers[3]) && AtEnd(words);
    }
    if (op == "wheel") {
        line->op = UiInputOp::WHEEL;
        line->numbers = {a};
        return ReadNumber(words, true, &line->numbers[0]) && line->numbers[0] != 0 && AtEnd(words);
    }
    if (op == "drag") {
        line->op = UiInputOp::DRAG;
        line->numbers = {a, b, c};
        return ReadButton(words, &line->numbers[0]) && ReadNumber(words, true, &line->numbers[1]) &&
               ReadNumber(words, true, &line->numbers[2]) && AtEnd(words);
    }
    if (op == "drag-to") {
        line->op = UiInputOp::DRAG_TO;
        std::vector<uint32_t>* codes = &line->numbers;
        std::string word;
        while (words >> word) {
            if (word == ":") {
                if (codes == &line->target)
                    return false;
                codes = &line->target;
                continue;
            }
            std::istringstream one(word);
            if (!ReadNumber(one, false, &a))
                return false;
            codes->push_back(a);
        }
        return !line->numbers.empty() && !line->target.empty();
    }
    if (op == "notify") {
        // Child codes, ":", the notification id, then words it carries by address.
        line->op = UiInputOp::NOTIFY;
        std::vector<uint32_t>* numbers = &line->numbers;
        for (std::string word; words >> word;) {
            if (word == ":") {
                if (numbers == &line->target)
                    return false;
                numbers = &line->target;
                continue;
            }
            std::istringstream one(word);
            if (!ReadNumber(one, false, &a))
                return false;
            numbers->push_back(a);
        }
        return !line->numbers.empty() && !line->target.empty() &&
               line->target[0] >= FRAME_NOTIFY_EX;
    }
    if (op == "wait") {
        line->op = UiInputOp::WAIT_MS;
        line->numbers = {a};
        return ReadNumber(words, false, &line->numbers[0]) && AtEnd(words);
    }
    if (op == "wait-sequence") {
        line->op = UiInputOp::WAIT_SEQUENCE;
        line->numbers = {a, b};
        return ReadNumber(words, false, &line->numbers[0]) &&
               ReadNumber(words, false, &line->numbers[1]) && line->numbers[1] != NO_SEQUENCE &&
               AtEnd(words);
    }
    if (op == "wait-drawn") {
        line->op = UiInputOp::WAIT_DRAWN;
        line->numbers = {a};
        return ReadNumber(words, false, &line->numbers[0]) && AtEnd(words);
    }
    if (op == "bind") {
        line->op = UiInputOp::BIND;
        line->numbers = {a, b};
        return ReadNumber(words, false, &line->numbers[0]) && line->numbers[0] > 0 &&
               line->numbers[0] <= VIRTUAL_KEY_MAX &&
               OsKeyFromOsKey(line->numbers[0]) != KEY_UNKNOWN &&
               ReadNumber(words, false, &line->numbers[1]) && line->numbers[1] >= COMMAND_FIRST &&
               line->numbers[1] <= COMMAND_LAST && AtEnd(words);
    }
    if (op == "note-camera") {
        line->op = UiInputOp::NOTE_CAMERA;
        line->numbers = {a};
        return ReadNumber(words, false, &line->numbers[0]) && AtEnd(words);
    }
    if (op == "note-inventory") {
        line->op = UiInputOp::NOTE_INVENTORY;
        return AtEnd(words);
    }
    if (op == "wait-event") {
        line->op = UiInputOp::WAIT_EVENT;
        line->numbers = {a};
        // Below that the frame system's own messages, which are never broadcast as events.
        return ReadNumber(words, false, &line->numbers[0]) && line->numbers[0] >= FRAME_MSG_EX &&
               AtEnd(words);
    }
    return false;
}

bool IsGameVerb(const std::string& op) {
    for (const char* verb :
         {"keydown", "keyup", "mouse", "wheel", "drag", "drag-to", "wait", "wait-event", "notify",
          "wait-sequence", "bind", "wait-drawn", "note-camera", "note-inventory"}) {
        if (op == verb)
            return true;
    }
    return false;
}

} // namespace

bool UiInputParse(const std::string& text, std::vector<UiInputLine>* lines, unsigned* badLine) {
    lines->clear();
    std::istringstream in(text);
    std::string row;
    unsigned number = 0;
    while (std::getline(in, row)) {
        ++number;
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
        std::istringstream words(row);
        std::string op;
        if (!(words >> op) || op[0] == '#')
            continue;
        UiInputLine line = {UiInputOp::QUIT, {}, {}, {}};
        bool ok = true;
        if (IsGameVerb(op)) {
            ok = ParseGameVerb(op, words, &line);
        } else if (op == "wait-state" || op == "key" || op == "wait-seconds") {
            line.op = op == "key"            ? UiInputOp::KEY
                      : op == "wait-seconds" ? UiInputOp::WAIT_SECONDS
                                             : UiInputOp::WAIT_STATE;
            uint32_t value = 0;
            ok = bool(words >> value);
            line.numbers.push_back(value);
        } else if (op == "draw-frames") {
            line.op = UiInputOp::DRAW_FRAMES;
            uint32_t frames = 0;
            ok = ReadNumber(words, false, &frames) && frames > 0 && AtEnd(words);
            line.numbers.push_back(frames);
        } else if (op == "time-frames") {
            line.op = UiInputOp::TIME_FRAMES;
            uint32_t frames = 0;
            ok = bool(words >> frames >> line.text) && frames > 0;
            line.numbers.push_back(frames);
        } else if (op == "click" || op == "wait-hidden" || op == "wait-shown") {
            line.op = op == "click"         ? UiInputOp::CLICK
                      : op == "wait-hidden" ? UiInputOp::WAIT_HIDDEN
                                            : UiInputOp::WAIT_SHOWN;
            for (uint32_t code = 0; words >> code;)
                line.numbers.push_back(code);
            ok = !line.numbers.empty() && words.eof();
        } else if (op == "type") {
            line.op = UiInputOp::TYPE;
            size_t at = row.find("type") + 5;
            line.text = at < row.size() ? row.substr(at) : "";
            ok = !line.text.empty();
        } else if (op == "wait-figures") {
            line.op = UiInputOp::WAIT_FIGURES;
            ok = AtEnd(words);
        } else if (op == "capture") {
            line.op = UiInputOp::CAPTURE;
            ok = bool(words >> line.text) && line.text.size() > 4 &&
                 line.text.compare(line.text.size() - 4, 4, ".png") == 0;
        } else {
            ok = op == "quit";
        }
        if (!ok) {
            *badLine = number;
            lines->clear();
            return false;
        }
        lines->push_back(line);
    }
    return true;
}

namespace {

void AddListener(CaptureState* state) {
    // Hidden: it only listens, and never takes a place in the layout or the input.
    state->frameId = FrameCreate(0, 0, CAPTURE_CHILD_CODE, CaptureProc, 0, u"Capture");
    if (!state->frameId)
        return;
    FrameShow(state->frameId, 0);
    FrameRegisterMsg(state->frameId, FRAME_MSG_AFTER_RENDER);
    for (const UiInputLine& line : state->input.lines) {
        if (line.op == UiInputOp::WAIT_EVENT && line.numbers[0] != AV_MSG_CHAR_VIEW_REMOVED)
            FrameRegisterMsg(state->frameId, line.numbers[0]);
    }
    if (!state->input.sequences.empty() ||
        std::any_of(state->input.lines.begin(), state->input.lines.end(),
                    [](const UiInputLine& line) {
                        return line.op == UiInputOp::WAIT_EVENT &&
                               line.numbers[0] == AV_MSG_CHAR_VIEW_REMOVED;
                    }))
        FrameRegisterMsg(state->frameId, AV_MSG_CHAR_VIEW_REMOVED);
}

} // namespace

void UiCaptureStartup() {
    CaptureState& state = TheCaptureState();
    state = CaptureState();
    ForgetTextNotes();
    if (StartScript(&state)) {
        AddListener(&state);
        return;
    }
    const char* path = std::getenv("HV_CAPTURE");
    if (!path || !path[0])
        return;
    const size_t length = std::strlen(path);
    if (length > CAPTURE_PATH_MAX || length < 4 || std::strcmp(path + length - 4, ".png") != 0) {
        LogMsgA(2, "Capture: HV_CAPTURE must name a .png file");
        return;
    }
    state.path = path;
    state.framesToTime = ReadFramesToTime();
    AddListener(&state);
}

void UiCaptureShutdown() {
    CaptureState& state = TheCaptureState();
    if (state.scripted)
        TextSetStringObserver(nullptr);
    if (state.frameId && FrameIsValid(state.frameId))
        FrameDestroy(state.frameId);
    state = CaptureState();
    ForgetTextNotes();
}

bool UiInputNoteText(uint32_t stringId, const char16_t* text) {
    // The id of a table entry without text and the gender markers are empty on purpose.
    const bool empty = !text[0] && stringId != TEXT_STRING_NONE &&
                       stringId != UI_CHAR_TEXT_GENDER_FIRST &&
                       stringId != UI_CHAR_TEXT_GENDER_OTHER;
    if (!empty && std::u16string_view(text) != TEXT_FILLER)
        return false;
    TextNotes& notes = Notes();
    {
        std::lock_guard<std::mutex> hold(notes.lock);
        if (!notes.reported.insert(stringId).second)
            return false;
    }
    std::fprintf(stderr, "HV_INPUT: text %u has no words\n", stringId);
    std::fflush(stderr);
    return true;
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
