// Non-client elements: titles and hot-key labels as coded text with their decoded form, and
// moving, resizing and closing by the elements the window classes report in hit tests.
#include "engine/frame/frint.h"

#include <algorithm>
#include <map>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// The coded form is kept after decoding because a font set change decodes titles again from it.
// The decoded form is empty from the moment a decode starts until its answer arrives.
struct NcTexts {
    std::u16string coded;
    std::u16string decoded;
    bool answered = false;
};

struct NcRecord {
    NcTexts hotkey;
    NcTexts title;
};

// What one pointer interaction needs, shared by the press, move and release handlers. click is the
// element held down, 0 while nothing is held, and track is the element last reported under the
// pointer. The geometry is taken once at the press, and each move is computed from it.
struct NcState {
    std::map<uint32_t, NcRecord> records; // by frame id
    Frame* tracked = nullptr;
    uint32_t click = 0;
    uint32_t track = 0;
    // Kept as fractions of the screen, 0 to 1; a move multiplies the difference by the screen size
    // to get frame units.
    FramePoint press = {0, 0};
    FramePoint pos = {0, 0}; // x, and the distance from the parent's upper edge
    // Size at the press. A 0 here means the placement gave no size on that axis, and it is passed
    // on as 0 so that the axis stays measured.
    float width = 0;
    float height = 0;
    bool started = false;
    uint32_t cursorKind = 0;
};

NcState& TheNcState() {
    static NcState s_state;
    return s_state;
}

constexpr uintptr_t TITLE = 1;
constexpr uintptr_t HOTKEY = 2;

// The decode parameter names the frame and which text: id * 4 + kind.
void* DecodeParam(uint32_t frameId, uintptr_t kind) {
    // Frame 10 gives 41 for its title and 42 for its hot key; OnDecoded gets them back as 41 / 4 =
    // 10 and 41 % 4 = 1. A kind must therefore stay below 4.
    return reinterpret_cast<void*>(uintptr_t(frameId) * 4 + kind);
}

void OnDecoded(void* param, const char16_t* text) {
    uintptr_t value = reinterpret_cast<uintptr_t>(param);
    uint32_t frameId = uint32_t(value / 4);
    auto it = TheNcState().records.find(frameId);
    // The answer may arrive after the record or the frame has gone, so both are looked up by id
    // before anything is written.
    if (it == TheNcState().records.end() || !FrameIsValid(frameId))
        return;
    NcTexts& texts = (value % 4 == TITLE) ? it->second.title : it->second.hotkey;
    texts.decoded = text ? text : u"";
    texts.answered = true;
    FrameInvalidate(frameId);
}

void StartDecode(uint32_t frameId, uintptr_t kind, NcTexts* texts) {
    // Cleared before the request goes out, so that an answer given inside the decode call would
    // not be wiped. The cancel names the same callback and parameter as the request, which limits
    // it to this one text of this frame.
    texts->decoded.clear();
    texts->answered = false;
    IFrameTextCancelParam(OnDecoded, DecodeParam(frameId, kind));
    IFrameTextDecode(texts->coded.c_str(), OnDecoded, DecodeParam(frameId, kind));
}

void SetText(uint32_t frameId, const char16_t* coded, uintptr_t kind) {
    ASSERTMSG(frameId, "frameId");
    FrameLookup(frameId)->nonClient = true;
    NcRecord& record = TheNcState().records[frameId];
    NcTexts& texts = kind == TITLE ? record.title : record.hotkey;
    texts.coded = coded;
    StartDecode(frameId, kind, &texts);
}

// Opposite corners share a cursor, 4 with 6 and 5 with 7, and so do opposite edges, 8 with 10 and
// 9 with 11. Other elements, moving and closing included, get kind 0.
uint32_t CursorKind(uint32_t element) {
    switch (element) {
    case 4:
    case 6:
        return 5;
    case 5:
    case 7:
        return 4;
    case 9:
    case 11:
        return 2;
    case 8:
    case 10:
        return 3;
    default:
        return 0;
    }
}

void SetCursor(uint32_t element) {
    uint32_t kind = CursorKind(element);
    if (kind == TheNcState().cursorKind)
        return;
    TheNcState().cursorKind = kind;
    IFrameCursorSetSystem(kind);
}

// Returns false when the frame died.
bool SetElements(Frame* frame, uint32_t click, uint32_t track, uint32_t flags) {
    NcState& state = TheNcState();
    if (click == state.click && track == state.track)
        return true;
    // One bit for each element whose look may differ, the one left as well as the one entered:
    // click going from 0 to 2 sets bits 0 and 2, which is 5.
    uint32_t changed = 0;
    if (click != state.click)
        changed |= (1u << state.click) | (1u << click);
    if (track != state.track)
        changed |= (1u << state.track) | (1u << track);
    // Stored before the message goes out, so a handler that leads back here compares with the new
    // elements.
    state.click = click;
    state.track = track;
    uint32_t id = frame->id;
    FrameNonClientMsg msg = {flags, changed, click, track};
    IFrameDeliver(frame, FRAME_MSG_NONCLIENT, &msg, nullptr);
    return FrameIsValid(id);
}

FramePoint PosFromTop(const Frame* frame) {
    // A frame without a parent is measured against an empty rectangle at the origin. With a parent
    // client ending at y 700 and a frame ending at 650, the distance is 50.
    FrameRectF pc = frame->parent ? frame->parent->rect.client : FrameRectF{};
    const FrameRectF& fr = frame->rect.frame;
    return {fr.x1 - pc.x1, pc.y2 - fr.y2};
}

// Works from the geometry at the press and the whole pointer distance since then, so limits hit on
// the way leave no error behind. Elements 4, 7 and 11 drag the left edge, 5, 6 and 9 the right, 4,
// 5 and 8 the upper, 6, 7 and 10 the lower.
void Resize(Frame* frame, float dx, float dy) {
    NcState& state = TheNcState();
    uint32_t e = state.click;
    float w = state.width;
    float h = state.height;
    if (e == 4 || e == 7 || e == 11)
        w = std::max(state.width - dx, 10.0f);
    if (e == 5 || e == 6 || e == 9)
        w = std::max(state.width + dx, 10.0f);
    if (e == 4 || e == 5 || e == 8)
        h = std::max(state.height + dy, 10.0f);
    if (e == 6 || e == 7 || e == 10)
        h = std::max(state.height - dy, 10.0f);
    // The maximum is applied last and so wins over both the minimum and the floor of 10. A maximum
    // of 0 means no limit on that axis.
    FramePoint minimum = FrameGetFormSize(frame->id);
    const FrameSize16& max = frame->rect.maxSize;
    w = std::max(w, minimum.x);
    h = std::max(h, minimum.y);
    if (max.width > 0)
        w = std::min(w, float(max.width));
    if (max.height > 0)
        h = std::min(h, float(max.height));
    FramePoint pos = state.pos;
    // Uses the limited width, so the right edge stays put. Dragging the left edge by 30 with a
    // width of 200 and a minimum of 180 gives 180, and x moves by 20, not 30.
    if (e == 4 || e == 7 || e == 11)
        pos.x = state.pos.x - (w - state.width);
    // y counts down from the parent's upper edge: growing from 100 to 120 takes 20 off the
    // distance and leaves the lower edge where it was.
    if (e == 4 || e == 5 || e == 8)
        pos.y = state.pos.y + state.height - h;
    uint32_t id = frame->id;
    if (!state.started) {
        // Set before the state change and the message, whose handlers could lead to another move;
        // the start is then not announced twice.
        state.started = true;
        FrameSetState(frame, FRAME_STATE_RESIZING, 0, 0);
        if (!(frame = FrameFind(id)))
            return;
        IFrameDeliver(frame, FRAME_MSG_RESIZE_START, nullptr, nullptr);
        if (!(frame = FrameFind(id)))
            return;
    }
    IFrameSetPosFromTopRecord(frame, pos, {w, h});
}

} // namespace

void FrameSetTitle(uint32_t frameId, const char16_t* encodedTitle) {
    ASSERTMSG(encodedTitle, "encodedTitle");
    SetText(frameId, encodedTitle, TITLE);
}

void FrameSetHotkey(uint32_t frameId, const char16_t* encodedHotkey) {
    ASSERTMSG(encodedHotkey, "encodedHotkey");
    SetText(frameId, encodedHotkey, HOTKEY);
}

const char16_t* FrameGetTitle(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    auto it = TheNcState().records.find(frameId);
    if (it == TheNcState().records.end())
        return u"";
    // The pointer leads into the record's own string: it lasts until the text is set or decoded
    // again, or the frame is destroyed.
    return it->second.title.decoded.c_str();
}

const char16_t* FrameGetHotkey(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    auto it = TheNcState().records.find(frameId);
    if (it == TheNcState().records.end())
        return u"";
    return it->second.hotkey.decoded.c_str();
}

void IFrameNcRedecodeTitles() {
    // The ids are collected first and looked up again, because a decode may run handlers that add
    // or erase records while the map is being walked.
    std::vector<uint32_t> ids;
    for (auto& [id, record] : TheNcState().records) {
        if (!record.title.coded.empty())
            ids.push_back(id);
    }
    for (uint32_t id : ids) {
        auto it = TheNcState().records.find(id);
        if (it != TheNcState().records.end())
            StartDecode(id, TITLE, &it->second.title);
    }
}

void IFrameNcPress(Frame* frame, uint32_t element, float x, float y, uint32_t buttons) {
    NcState& state = TheNcState();
    if (buttons != 1)
        return;
    state.tracked = frame;
    state.press = {x, y};
    state.started = false;
    if (element >= 4 && element <= 12) {
        const FrameRectF& fr = frame->rect.frame;
        ASSERTMSG(fr.x1 <= fr.x2 && fr.y1 <= fr.y2, "MathRectIsValid(rect)");
        state.pos = PosFromTop(frame);
        state.width = fr.x2 - fr.x1;
        state.height = fr.y2 - fr.y1;
        const FramePlacement& p = frame->rect.placement;
        // An upper or lower edge drag leaves the width alone. If the placement has equal a and c,
        // storing 0 keeps the width measured instead of freezing its present value.
        if ((element == 8 || element == 10) && p.a == p.c)
            state.width = 0;
        if ((element == 9 || element == 11) && p.b == p.d)
            state.height = 0;
    } else if (element != 2) {
        return;
    }
    SetCursor(element);
    SetElements(frame, element, element, buttons);
}

void IFrameNcMove(Frame* frame, uint32_t element, float x, float y, uint32_t buttons) {
    NcState& state = TheNcState();
    state.tracked = frame;
    x = std::clamp(x, 0.0f, 1.0f);
    y = std::clamp(y, 0.0f, 1.0f);
    FramePoint screen = FrameGetScreenSize();
    float dx = (x - state.press.x) * screen.x;
    float dy = (y - state.press.y) * screen.y;
    uint32_t click = state.click;
    if (click >= 4 && click <= 11) {
        // A drag starts beyond 4 units: (3, 2) gives 13 and is ignored, (4, 1) gives 17 and
        // starts. Once started, small distances count too, so the frame can be brought back to
        // where it was.
        if (!state.started && dx * dx + dy * dy <= 16)
            return;
        Resize(frame, dx, dy);
    } else if (click == 2) {
        // While the close element is held, click stays 2 and track follows the pointer, so the
        // frame can show whether a release would close it.
        SetElements(frame, 2, element, buttons);
    } else if (click == 12) {
        if (!state.started) {
            if (dx * dx + dy * dy <= 16)
                return;
            state.started = true;
            uint32_t id = frame->id;
            FrameSetState(frame, FRAME_STATE_MOVING, 0, 0);
            if (!(frame = FrameFind(id)))
                return;
            IFrameDeliver(frame, FRAME_MSG_MOVE_START, nullptr, nullptr);
            if (!(frame = FrameFind(id)))
                return;
        }
        FrameRectF fr = frame->rect.frame;
        IFrameSetPosFromTopRecord(frame, {state.pos.x + dx, state.pos.y - dy},
                                  {fr.x2 - fr.x1, fr.y2 - fr.y1});
    } else {
        SetCursor(element);
        SetElements(frame, 0, element, buttons);
    }
}

void IFrameNcRelease(Frame* frame, uint32_t element, uint32_t buttons) {
    NcState& state = TheNcState();
    uint32_t click = state.click;
    uint32_t id = frame->id;
    if (click >= 4 && click <= 11 && state.started) {
        FrameSetState(frame, 0, FRAME_STATE_RESIZING, 0);
        if ((frame = FrameFind(id)) != nullptr)
            IFrameDeliver(frame, FRAME_MSG_RESIZE_END, nullptr, nullptr);
    } else if (click == 2 && element == 2) {
        // Closing needs both press and release on element 2. The elements are cleared first, so
        // that the state does not point at a frame that is about to go.
        state.click = state.track = 0;
        if (FrameCloseRecord(frame))
            return;
    } else if (click == 12 && state.started) {
        FrameSetState(frame, 0, FRAME_STATE_MOVING, 0);
        if ((frame = FrameFind(id)) != nullptr)
            IFrameDeliver(frame, FRAME_MSG_MOVE_END, nullptr, nullptr);
    }
    state.started = false;
    // The end messages may have destroyed the frame, so it is found again by id before the hover
    // state is brought up to date.
    if (!(frame = FrameFind(id)))
        return;
    SetCursor(element);
    SetElements(frame, 0, element, buttons);
}

void IFrameNcLost(Frame* frame) {
    NcState& state = TheNcState();
    SetElements(frame, 0, 0, 0);
    state.tracked = nullptr;
    state.started = false;
    SetCursor(0);
}

void IFrameNcDestroy(Frame* frame) {
    NcState& state = TheNcState();
    // Without this the state would keep a pointer to a destroyed frame, and its click would carry
    // over to the next one.
    if (state.tracked == frame) {
        state.tracked = nullptr;
        state.click = state.track = 0;
    }
    auto it = state.records.find(frame->id);
    if (it == state.records.end())
        return;
    // Both decodes are cancelled before the record they would write to is erased.
    IFrameTextCancelParam(OnDecoded, DecodeParam(frame->id, TITLE));
    IFrameTextCancelParam(OnDecoded, DecodeParam(frame->id, HOTKEY));
    state.records.erase(it);
}

void IFrameNcStep() {}

void IFrameNcReset() {
    TheNcState() = NcState();
}
