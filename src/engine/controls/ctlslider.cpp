// The slider. The position is a fraction 0..1 along the track; the value shown is the
// nearest whole step. Every division by the step count or the travel is guarded: the
// default range {0, 0} (and any max <= min) holds the one value min, and a slider narrower
// than its thumb has no travel, so nothing moves instead of dividing by zero.
#include <cmath>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"

namespace {

// Seconds before a held press on the track repeats. Later repeats come every 1 / steps seconds, so
// crossing the whole track takes about one second whatever the range.
constexpr float FIRST_REPEAT = 0.25f;

// State of one slider. Input changes pos through SetPosition, and the value and the drawn thumb
// are derived from it. The thumb size and travel are filled in by Paint, so before the first paint
// the travel is 0 and FractionAt answers 0.
struct Slider {
    bool dragging = false;
    // Distance along the track from the thumb's centre to the mouse at the press. Drags subtract
    // it, so the thumb does not jump to put its centre under the mouse.
    float grab = 0;
    uint32_t frameId = 0;
    CtlSliderRange range = {0, 0};
    // May lie between two steps during a drag; ValueAt and ThumbOffset round it when it is read.
    float pos = 0;
    // The fraction that a press held on the track steps towards. Moving the mouse with the button
    // down updates it.
    float target = 0;
    float thumbWidth = 0;
    float thumbHeight = 0;
    float travelX = 0;
    float travelY = 0;

    bool Vertical() const { return FrameTestStyles(frameId, CTL_SLIDER_STYLE_VERTICAL) != 0; }
    double Steps() const {
        // Subtracting in 64 bits keeps a range such as INT32_MIN to INT32_MAX from overflowing.
        int64_t n = int64_t(range.max) - range.min;
        return n > 0 ? double(n) : 0;
    }
    int32_t ValueAt(float p) const {
        // Adding 0.5 before floor rounds halves up: with {-5, 5}, a fraction of 0.25 is 2.5 steps,
        // which becomes 3, so the value is -2. The minimum is added in 64 bits, before narrowing.
        return int32_t(int64_t(std::floor(double(p) * Steps() + 0.5)) + range.min);
    }
    int32_t Value() const { return ValueAt(pos); }
    float Travel() const { return Vertical() ? travelY : travelX; }
    // Where the thumb stands: on whole steps only.
    float ThumbOffset() const {
        double n = Steps();
        if (n == 0)
            return 0;
        // Rounds to a step first and scales to the travel afterwards: with 10 steps and a travel
        // of 100, a pos of 0.52 gives step 5 and an offset of 50, not 52.
        return float(std::floor(double(pos) * n + 0.5) / n * double(Travel()));
    }
    FrameRectF ThumbRect(FramePoint size) const {
        float off = ThumbOffset();
        if (Vertical())
            return {size.x / 2 - thumbWidth / 2, off, size.x / 2 + thumbWidth / 2,
                    off + thumbHeight};
        return {off, size.y / 2 - thumbHeight / 2, off + thumbWidth, size.y / 2 + thumbHeight / 2};
    }
    // Turns the coordinate of a thumb centre into a fraction. Half a thumb is taken off because
    // the centre cannot reach the ends: with a width of 108 and a thumb of 8, a centre at 54 gives
    // (54 - 4) / 100 = 0.5. Points beyond the ends are clamped.
    float FractionAt(float c) const {
        float travel = Travel();
        if (travel <= 0)
            return 0;
        float half = Vertical() ? thumbHeight / 2 : thumbWidth / 2;
        float f = (c - half) / travel;
        return f < 0 ? 0 : f > 1 ? 1 : f;
    }
};

CtlSliderMetrics SliderMetrics(uint32_t frameId) {
    // The zeros remain if no procedure fills in the answer, so callers do not read uninitialised
    // sizes.
    CtlSliderMetrics metrics = {0, 0, 0};
    FrameSendMsg(frameId, CTL_SLIDER_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

FramePoint Size(uint32_t frameId) {
    FramePoint size = {0, 0};
    FrameGetRect(frameId, nullptr, &size, nullptr, nullptr);
    return size;
}

// False when the slider died in its parent's answer.
bool SetPosition(Slider& s, float p, bool notify) {
    p = p < 0 ? 0 : p > 1 ? 1 : p;
    if (s.Steps() == 0)
        p = 0;
    // Nothing changed, so there is no repaint and no notification; the slider is still alive,
    // hence true.
    if (p == s.pos)
        return true;
    // The old value must be read before pos changes. With 10 steps, going from 0.40 to 0.43
    // repaints but keeps the value 4, so the parent hears nothing.
    int32_t old = s.Value();
    s.pos = p;
    FrameInvalidateLayers(s.frameId, 0x20);
    if (notify && s.Value() != old) {
        // The parent may destroy the slider while it handles the notification, which would leave s
        // dangling. The id is copied first so that the check afterwards does not touch s.
        uint32_t frameId = s.frameId;
        // Passing through uint32_t stops sign extension: -1 arrives as 0xFFFFFFFF, and the
        // receiver casts it back to int32_t.
        FrameNotify(frameId, CTL_SLIDER_NOTIFY_CHANGED, uintptr_t(uint32_t(s.Value())), 0);
        return FrameIsValid(frameId);
    }
    return true;
}

// One step towards the target; true when the thumb moved.
bool StepTowardsTarget(Slider& s) {
    double n = s.Steps();
    if (n == 0)
        return false;
    float next = s.target > s.pos ? float(s.pos + 1 / n) : float(s.pos - 1 / n);
    // Stops once another step would not bring the thumb closer, so it cannot swing around the
    // target. With 10 steps and pos 0.9, a target of 0.97 still gets a step to 1.0, but 0.93 does
    // not.
    if (std::fabs(next - s.target) >= std::fabs(s.pos - s.target))
        return false;
    float before = s.pos;
    uint32_t frameId = s.frameId;
    if (!SetPosition(s, next, true))
        return false;
    // Validity is tested first because s may be gone. Comparing pos also catches a parent that put
    // the old position back in its answer, which ends the repeats.
    return FrameIsValid(frameId) && s.pos != before;
}

float Along(const Slider& s, const FrameMouseMsg* mouse) {
    return s.Vertical() ? mouse->y : mouse->x;
}

void Press(Slider& s, const FrameMouseMsg* mouse) {
    if (mouse->button != 0)
        return;
    uint32_t frameId = s.frameId;
    FrameNotify(frameId, CTL_SLIDER_NOTIFY_PRESSED, 0, 0);
    // The parent may have destroyed the slider on hearing of the press, so s must not be read
    // before this check.
    if (!FrameIsValid(frameId))
        return;
    FrameRectF thumb = s.ThumbRect(Size(frameId));
    float c = Along(s, mouse);
    if (mouse->x >= thumb.x1 && mouse->x <= thumb.x2 && mouse->y >= thumb.y1 &&
        mouse->y <= thumb.y2) {
        float centre = s.Vertical() ? (thumb.y1 + thumb.y2) / 2 : (thumb.x1 + thumb.x2) / 2;
        s.grab = c - centre;
        s.dragging = true;
        // The argument works out to the centre of the drawn thumb, so pos moves to the whole step
        // on which the thumb stands. A press alone therefore does not change the value.
        SetPosition(s, s.FractionAt(c - s.grab), true);
        return;
    }
    s.target = s.FractionAt(c);
    // One step happens at once, and the timer starts only if it moved the thumb. A press too close
    // to the thumb to earn a step starts no repeats.
    if (StepTowardsTarget(s))
        FrameSetTimer(frameId, 0, FIRST_REPEAT);
}

void Release(Slider& s, const FrameMouseMsg* mouse) {
    if (mouse->button != 0)
        return;
    if (s.dragging) {
        s.dragging = false;
        // The last mouse position is rounded to a whole value and turned back into its exact
        // fraction, so pos does not stay between steps after a drag. No change is raised here; the
        // release notification below carries the final value.
        int32_t value = s.ValueAt(s.FractionAt(Along(s, mouse) - s.grab));
        double n = s.Steps();
        float exact = n ? float(double(int64_t(value) - s.range.min) / n) : 0;
        SetPosition(s, exact, false);
    } else {
        // A press on the track may have left a repeat pending, and without this the thumb would go
        // on moving after the button is up.
        FrameKillTimer(s.frameId, 0);
    }
    FrameNotify(s.frameId, CTL_SLIDER_NOTIFY_RELEASED, uintptr_t(uint32_t(s.Value())), 0);
}

void Paint(Slider& s, const FramePaintMsg* paint) {
    // The sizes are fetched again at each paint and stored, and hit tests and drags use them until
    // the next one. They thus work with the thumb as last drawn.
    CtlSliderMetrics m = SliderMetrics(s.frameId);
    s.thumbWidth = m.thumbWidth;
    s.thumbHeight = m.thumbHeight;
    s.travelX = paint->width - m.thumbWidth;
    s.travelY = paint->height - m.thumbHeight;
    FramePoint size = {paint->width, paint->height};
    // The mask holds one bit per layer: 0x20 is bit 5, the thumb's layer, and 0x10 is bit 4, the
    // track's. SetPosition invalidates just the thumb's.
    if (paint->layers & 0x20) {
        FrameRectF thumb = s.ThumbRect(size);
        FrameDrawElement(s.frameId, 2, 0, &thumb, 5, nullptr);
    }
    if ((paint->layers & 0x10) && FrameIsValid(s.frameId)) {
        float t = m.trackThickness;
        FrameRectF track = s.Vertical()
                               ? FrameRectF{size.x / 2 - t / 2, 0, size.x / 2 + t / 2, size.y}
                               : FrameRectF{0, size.y / 2 - t / 2, size.x, size.y / 2 + t / 2};
        FrameDrawElement(s.frameId, 1, 0, &track, 4, nullptr);
    }
}

// The wanted length is half the thickness for each step: 10 steps on a vertical slider 8 wide ask
// for 40. Without steps the length is 0, and the parent has to give the slider its size.
FramePoint Measure(const Slider& s) {
    CtlSliderMetrics m = SliderMetrics(s.frameId);
    double n = s.Steps();
    if (s.Vertical()) {
        float width = std::fmax(m.trackThickness, m.thumbWidth);
        return {width, float(n * width * 0.5)};
    }
    float height = std::fmax(m.trackThickness, m.thumbHeight);
    return {float(n * height * 0.5), height};
}

void Handle(Slider& s, const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(s, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_KEY_DOWN: {
        double n = s.Steps();
        uint32_t key = static_cast<const FrameKeyMsg*>(arg)->key;
        if (n == 0)
            break;
        // Down and right add a step in both orientations. Overshooting the ends is harmless
        // because SetPosition clamps the fraction.
        if (key == CTL_KEY_DOWN || key == CTL_KEY_RIGHT)
            SetPosition(s, float(s.pos + 1 / n), true);
        else if (key == CTL_KEY_LEFT || key == CTL_KEY_UP)
            SetPosition(s, float(s.pos - 1 / n), true);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        Press(s, static_cast<const FrameMouseMsg*>(arg));
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (s.dragging)
            SetPosition(s, s.FractionAt(Along(s, mouse) - s.grab), true);
        else if (mouse->buttonState & 1)
            s.target = s.FractionAt(Along(s, mouse));
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        Release(s, static_cast<const FrameMouseMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = Measure(s);
        break;
    case FRAME_MSG_TEXT_STYLE:
        FrameNotifySizeChanged(hdr->frameId);
        break;
    case FRAME_MSG_TIMER:
        // The timer is armed again after each step that moved the thumb, so the repeats end by
        // themselves at the target. With 10 steps the interval is 0.1 seconds.
        if (static_cast<const FrameMsgTimer*>(arg)->code == 0 && StepTowardsTarget(s))
            FrameSetTimer(hdr->frameId, 0, float(1 / s.Steps()));
        break;
    case CTL_SLIDER_MSG_SET_RANGE:
        // The fraction is kept while the range changes, so the value moves with it: a pos of 0.5
        // means 5 in {0, 10} and 10 in {0, 20}. No change notification is raised.
        s.range = *static_cast<const CtlSliderRange*>(arg);
        if (s.Steps() == 0)
            s.pos = 0;
        FrameInvalidateLayers(hdr->frameId, 0x20);
        FrameNotifySizeChanged(hdr->frameId);
        break;
    case CTL_SLIDER_MSG_SET_VALUE: {
        int32_t value = int32_t(CtlArg(arg));
        // A range without steps accepts just its minimum: {5, 2} allows 5 and asserts on 6,
        // although max is 2.
        int64_t max = s.Steps() ? s.range.max : s.range.min;
        ASSERTMSG(value >= s.range.min, "value >= m_range.min");
        ASSERTMSG(value <= max, "value <= m_range.max");
        double n = s.Steps();
        float p = n ? float(double(int64_t(value) - s.range.min) / n) : 0;
        SetPosition(s, p, false);
        break;
    }
    case CTL_SLIDER_MSG_GET_VALUE:
        ASSERTMSG(out, "value");
        *static_cast<int32_t*>(out) = s.Value();
        break;
    }
}

// Returns 0 when it drew the element and ~0u otherwise, which makes CtlSliderProc hand the request
// to the default procedure. A disabled thumb takes the track's colour.
uint32_t SliderDrawElement(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    if (msg->element == 1) {
        CtlAddColorRect(hdr->frameId, msg->rect, 0xFFC8C8C8, msg->layer, msg->model);
        return 0;
    }
    if (msg->element == 2) {
        uint32_t color = FrameIsEnabled(hdr->frameId) ? 0xFF808080 : 0xFFC8C8C8;
        CtlAddColorRect(hdr->frameId, msg->rect, color, msg->layer, msg->model);
        return 0;
    }
    return ~0u;
}

} // namespace

uint32_t CtlSliderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE: {
        Slider* s = CtlSlotCreate<Slider>(hdr);
        s->frameId = hdr->frameId;
        // The argument points at the creation parameter, which is either 0 or the address of a
        // range. The range is copied, so the caller's need not outlive the call.
        uintptr_t param = *static_cast<const uintptr_t*>(arg);
        if (param)
            s->range = *reinterpret_cast<const CtlSliderRange*>(param);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<Slider>(hdr);
        return 0;
    case FRAME_MSG_DRAW_ELEMENT:
        if (SliderDrawElement(hdr, static_cast<const FrameDrawElementMsg*>(arg)) == 0)
            return 0;
        break;
    case CTL_SLIDER_MSG_METRICS:
        ASSERTMSG(out, "metrics");
        *static_cast<CtlSliderMetrics*>(out) = {4, 16, 8};
        return 0;
    default:
        // Without a Slider in the slot the message goes straight to the default procedure. With
        // one, that procedure still runs after Handle.
        if (Slider* s = CtlSlotGet<Slider>(hdr))
            Handle(*s, hdr, arg, out);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

void CtlSliderSetRange(uint32_t frameId, CtlSliderRange range) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
}

void CtlSliderSetValue(uint32_t frameId, int32_t value) {
    ASSERTMSG(frameId, "frameId");
    // The value is packed into the pointer argument and unpacked with CtlArg, so unlike the range
    // it needs no storage during the call.
    FrameSendMsg(frameId, CTL_SLIDER_MSG_SET_VALUE, CtlValueArg(uint32_t(value)), nullptr);
}

int32_t CtlSliderGetValue(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    int32_t value = 0;
    FrameSendMsg(frameId, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
    return value;
}
