// The progress bar. It draws through messages to its own frame (77 text, 78 bar, 79 repaint)
// so that a skin above it can replace the look. Percentages are computed in 64 bits and a
// maximum of 0 shows 0 percent and an empty bar instead of dividing by zero.
#include <cmath>
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"

namespace {

// Two kinds of numbers meet here: parts travel in the repaint message, layers go to the frame.
// Bits 1 and 2 of a part stand for layer 0x10 (the bar), bit 4 for layer 0x40 (the text); the
// repaint case in Handle maps one to the other.
constexpr uint32_t PART_BAR = 3;
constexpr uint32_t PART_TEXT = 4;
constexpr uint32_t TEXT_CHARS = 64;

// One record per frame, made at FRAME_MSG_CREATE and freed at FRAME_MSG_DESTROY. Code that sends
// or notifies may come back to a freed record, so it has to test the frame before touching p
// again.
struct Progress {
    uint32_t frameId = 0;
    // Not held to max: a value above it is kept, the fill stops at the full bar and a percent text
    // may read more than 100.
    uint32_t current = 0;
    uint32_t max = 100;
    float speed = 0;
    // Seconds of the run that have not yet made a whole step.
    float accumulated = 0;
    std::vector<char16_t> custom; // coded text with its final 0
    std::vector<char16_t> shown;  // decoded custom text or the automatic text

    bool AutoText() const {
        return FrameTestStyles(frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK) != 0;
    }
    // A new value touches the text only when the text is made from it; a custom text stays as
    // painted.
    uint32_t ValueParts() const { return AutoText() ? PART_BAR | PART_TEXT : PART_BAR; }
};

void Repaint(uint32_t frameId, uint32_t parts) {
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_REPAINT, CtlValueArg(parts), nullptr);
}

// An unchanged value costs no repaint, so callers may set the same value repeatedly.
void SetCurrent(Progress& p, uint32_t value) {
    if (value == p.current)
        return;
    p.current = value;
    Repaint(p.frameId, p.ValueParts());
}

// Copies the final 0 as well, so an empty text has size 1 and Paint can tell it from a text of one
// character, which has size 2. The text must not be null.
void SetShown(Progress& p, const char16_t* text) {
    p.shown.assign(text, text + StrLen(text) + 1);
}

// Runs at paint time, so the text fits the value and maximum being painted. With neither style set
// it leaves p.shown alone, which is how a custom text survives. The percent style wins if both are
// set.
void AutomaticText(Progress& p) {
    char16_t text[TEXT_CHARS];
    if (FrameTestStyles(p.frameId, CTL_PROGRESS_STYLE_PERCENT)) {
        // Rounds down: 1 of 3 gives 33. For 3000000000 of 4000000000 the product is 300000000000,
        // far beyond 32 bits, and the result 75.
        uint64_t percent = p.max ? uint64_t(p.current) * 100 / p.max : 0;
        StrPrintf(text, TEXT_CHARS, u"%u%%", uint32_t(percent));
        SetShown(p, text);
    } else if (FrameTestStyles(p.frameId, CTL_PROGRESS_STYLE_VALUES)) {
        // Two numbers of at most 10 digits and the 3 characters between them make 23, well inside
        // TEXT_CHARS.
        StrPrintf(text, TEXT_CHARS, u"%u / %u", p.current, p.max);
        SetShown(p, text);
    }
}

void Paint(Progress& p, const FramePaintMsg* paint) {
    AutomaticText(p);
    // The shown text keeps its final 0: anything longer holds at least one character.
    const char16_t* text = p.shown.size() >= 2 ? p.shown.data() : nullptr;
    // The record points into p.shown and at the painter's message, so whoever receives it must not
    // keep it after the call.
    CtlProgressBarMsg bar = {paint, text, p.current, p.max};
    FrameSendMsg(p.frameId, CTL_PROGRESS_MSG_DRAW_BAR, &bar, nullptr);
}

// A vertical bar fills from its bottom; the fraction never passes the whole bar.
void DrawBar(uint32_t frameId, const CtlProgressBarMsg* msg) {
    // Everything comes from the record and not from Progress, so a skin may send on a record with
    // other values.
    const FrameRectF& rect = msg->paint->client;
    bool vertical = CtlProgressRectIsVertical(rect);
    if (msg->paint->layers & 0x10) {
        // Divides as double because a float cannot hold every 32-bit value exactly.
        float fraction = msg->max ? float(double(msg->current) / msg->max) : 0;
        // A current of 250 with a maximum of 100 gives 2.5 and is cut to 1.
        fraction = std::fmin(fraction, 1.0f);
        FrameRectF filled = rect;
        if (vertical)
            filled.y2 = rect.y1 + (rect.y2 - rect.y1) * fraction;
        else
            filled.x2 = rect.x1 + (rect.x2 - rect.x1) * fraction;
        FrameDrawElement(frameId, 1, 0, &filled, 4, nullptr);
    }
    // The frame is tested again because drawing the element above goes through the frame's own
    // handlers. A vertical bar gets no text.
    if (!(msg->paint->layers & 0x40) || !msg->text || vertical || !FrameIsValid(frameId))
        return;
    // Text is left out of a bar too low for it: with a font height of 20 the bar must be at least
    // 17 high.
    if (rect.y2 - rect.y1 < 0.85f * FrameGetFontHeight(frameId))
        return;
    FrameSendTextMsg(frameId, CTL_PROGRESS_MSG_DRAW_TEXT, msg->text, -1, &rect, 21, 0x10, 0,
                     nullptr, nullptr);
}

// Turns elapsed time into whole steps. At speed -5 a tick of 0.25 s gives 1.25, so one step down
// is made, 0.2 s is used up and 0.05 s waits for the next tick.
void Run(Progress& p, float elapsed) {
    if (p.speed == 0)
        return;
    // A value already above the maximum is not moved; the run just ends.
    if (p.current <= p.max) {
        float rate = std::fabs(p.speed);
        p.accumulated += elapsed;
        double k = std::floor(double(p.accumulated) * rate);
        if (k == 0)
            return;
        p.accumulated -= float(k / rate);
        // The distance to the end of the run, so the value stops exactly at max or 0 and the
        // unsigned arithmetic cannot wrap.
        uint32_t room = p.speed > 0 ? p.max - p.current : p.current;
        // Compared as double before the cast, since after a long tick or at a high speed k may not
        // fit 32 bits.
        uint32_t step = k < double(room) ? uint32_t(k) : room;
        SetCurrent(p, p.speed > 0 ? p.current + step : p.current - step);
        // Validity comes first: the repaint may have ended the frame, and then p must not be read.
        // Short of both ends the run goes on.
        if (!FrameIsValid(p.frameId) || (p.current != 0 && p.current != p.max))
            return;
    }
    // Cleared before the notification, so the end is told once and an owner that starts a new run
    // in its answer does not have it wiped out.
    p.speed = 0;
    FrameNotify(p.frameId, CTL_PROGRESS_NOTIFY_RUN_ENDED, 0, 0);
}

// Decoding is answered by FRAME_MSG_DECODED_TEXT, and until that comes the old text stays shown.
// The coded form is kept for comparing and for decoding again after a font change.
void SetCustomText(Progress& p, const char16_t* coded) {
    ASSERTMSG(!p.AutoText(), "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
    if (!coded) {
        p.custom.clear();
        p.shown.clear();
        Repaint(p.frameId, PART_TEXT);
        return;
    }
    uint32_t n = CtlCodedLength(coded);
    if (p.custom.size() == n + 1 && std::equal(coded, coded + n, p.custom.begin()))
        return;
    p.custom.assign(coded, coded + n + 1);
    FrameDecodeText(p.frameId, p.custom.data(), 0);
}

void Handle(Progress& p, const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        Paint(p, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE: {
        // Asks for the full width on offer and one and a half font heights, 30 for a font of 20.
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = {msg->availWidth, 1.5f * FrameGetFontHeight(hdr->frameId)};
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        // The text is repainted even when it is a custom one, and the size is announced as changed
        // because the measured height follows the font.
        Repaint(hdr->frameId, p.ValueParts() | PART_TEXT);
        FrameNotifySizeChanged(hdr->frameId);
        break;
    case FRAME_MSG_DECODED_TEXT:
        SetShown(p, static_cast<const CtlDecodedMsg*>(arg)->text);
        Repaint(hdr->frameId, PART_TEXT);
        break;
    case FRAME_MSG_TICK:
        Run(p, static_cast<const FrameTickMsg*>(arg)->smoothed);
        break;
    case FRAME_MSG_FONT_SET:
        if (!p.custom.empty())
            FrameDecodeText(hdr->frameId, p.custom.data(), 0);
        break;
    case CTL_PROGRESS_MSG_GET_VALUE:
        *CtlOut<uint32_t>(out, "curr") = p.current;
        break;
    case CTL_PROGRESS_MSG_GET_MAX:
        *CtlOut<uint32_t>(out, "max") = p.max;
        break;
    case CTL_PROGRESS_MSG_SET_VALUE:
        SetCurrent(p, uint32_t(CtlArg(arg)));
        break;
    case CTL_PROGRESS_MSG_SET_SPEED: {
        float speed = *static_cast<const float*>(arg);
        if (speed != p.speed) {
            p.speed = speed;
            // Time left from the old speed must not count at the new one: 0.15 s is no step at
            // speed 5 but 15 steps at speed 100.
            p.accumulated = 0;
            FrameRegisterMsg(hdr->frameId, FRAME_MSG_TICK);
        }
        break;
    }
    case CTL_PROGRESS_MSG_SET_MAX: {
        uint32_t max = uint32_t(CtlArg(arg));
        if (max != p.max) {
            p.max = max;
            Repaint(hdr->frameId, p.ValueParts());
        }
        break;
    }
    case CTL_PROGRESS_MSG_SET_PERCENT:
        // Uses the maximum of this moment and rounds down, so 50 percent of 3 is 1. A later change
        // of the maximum does not rescale the value.
        SetCurrent(p, uint32_t(uint64_t(uint32_t(CtlArg(arg))) * p.max / 100));
        break;
    case CTL_PROGRESS_MSG_SET_TEXT:
        SetCustomText(p, static_cast<const char16_t*>(arg));
        break;
    case CTL_PROGRESS_MSG_DRAW_TEXT:
        FrameAddTextMsg(hdr->frameId, static_cast<const FrameTextMsg*>(arg));
        break;
    case CTL_PROGRESS_MSG_DRAW_BAR:
        DrawBar(hdr->frameId, static_cast<const CtlProgressBarMsg*>(arg));
        break;
    case CTL_PROGRESS_MSG_REPAINT: {
        uint32_t parts = uint32_t(CtlArg(arg));
        // Parts 7 give layers 0x50, parts 4 give 0x40, and 0 invalidates nothing.
        uint32_t layers = ((parts & 3) ? 0x10 : 0) | ((parts & 4) ? 0x40 : 0);
        if (layers)
            FrameInvalidateLayers(hdr->frameId, layers);
        break;
    }
    }
}

} // namespace

uint32_t CtlProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE: {
        Progress* p = CtlSlotCreate<Progress>(hdr);
        p->frameId = hdr->frameId;
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF); // the bar lets the mouse through
        FrameRegisterMsg(hdr->frameId, FRAME_MSG_FONT_SET);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<Progress>(hdr);
        return 0;
    default:
        // Without a record, before creation or after destruction, messages go straight to the
        // default handler.
        if (Progress* p = CtlSlotGet<Progress>(hdr))
            Handle(*p, hdr, arg, out);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t CtlProgressGetValue(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t value = 0;
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_GET_VALUE, nullptr, &value);
    return value;
}

uint32_t CtlProgressGetMax(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t max = 0;
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_GET_MAX, nullptr, &max);
    return max;
}

void CtlProgressSetValue(uint32_t frameId, uint32_t value) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_VALUE, CtlValueArg(value), nullptr);
}

void CtlProgressSetMax(uint32_t frameId, uint32_t max) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_MAX, CtlValueArg(max), nullptr);
}

void CtlProgressSetPercent(uint32_t frameId, uint32_t percent) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_PERCENT, CtlValueArg(percent), nullptr);
}

void CtlProgressSetText(uint32_t frameId, const char16_t* codedText) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_TEXT, codedText, nullptr);
}

// A negative number runs down to 0, a positive one up to the maximum. Setting 0 stops the run
// without the end notification.
void CtlProgressSetIncrementsPerSecond(uint32_t frameId, float increments) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_SPEED, &increments, nullptr);
}

// The comparison is strict, so a square counts as horizontal.
bool CtlProgressRectIsVertical(const FrameRectF& rect) {
    ASSERTMSG(rect.x1 <= rect.x2 && rect.y1 <= rect.y2, "MathRectIsValid(rect)");
    return rect.y2 - rect.y1 > rect.x2 - rect.x1;
}

// Lays an upright rectangle flat by x' = y, y' = -x, the inverse of the turn in
// CtlProgressRotateModels. Negating swaps the order of x1 and x2, hence x2 first: {0, 0, 20, 100}
// becomes {0, -20, 100, 0}.
FrameRectF CtlProgressRotateRect(const FrameRectF& rect) {
    ASSERTMSG(CtlProgressRectIsVertical(rect), "CtlProgressRectIsVertical(rect)");
    return {rect.y1, -rect.x2, rect.y2, -rect.x1};
}

// The quarter turn stands a horizontal bar upright: x' = -y, y' = x. The caller's world
// matrix is left as it was.
void CtlProgressRotateModels(uint32_t count, HandleRec* const* models) {
    ASSERTMSG(!count || models, "models");
    static const float s_rows[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    GrTransformPush(GR_TRANSFORM_WORLD);
    // Starts from identity so that the models receive the turn alone, without the caller's world
    // matrix mixed in.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformApplyMatrix(GR_TRANSFORM_WORLD, s_rows[0], s_rows[1], s_rows[2]);
    for (uint32_t i = 0; i < count; ++i) {
        if (models[i])
            GrModelSetTransform(models[i], 0);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}
