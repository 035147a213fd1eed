// The input method's reading window: the reading strings side by side or stacked, the
// selected one highlighted. Records come from outside the program (the input method), so
// every string is read only within the record's bytes.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"

namespace {

// Show copies each record into a Reading kept in the frame's slot, and painting and measuring work
// from that copy alone. Paint and Measure walk the same strings with the same gaps, so a change of
// spacing in one must be made in the other. Paint sends its text and highlight out as frame calls,
// and CtlImeReadingProc turns them into the text and rectangle that are added to the frame.
constexpr uint32_t TEXT_SINGLE = 0x10;
constexpr uint32_t TEXT_SINGLE_VCENTER = 0x14;
constexpr float GAP_ACROSS = 3;
constexpr float GAP_DOWN = 2;
constexpr uint32_t MIN_ROWS = 4;
constexpr uint32_t HIGHLIGHT = 0xC8C83232;

// Only the first count strings belong to the current record; later entries can still hold text of
// an earlier one. A selected of -1, or one outside the count, matches no row.
struct Reading {
    bool horizontal = false;
    uint32_t count = 0;
    int32_t selected = -1;
    std::u16string strings[CTL_IME_READING_STRINGS];
};

void Show(Reading& r, uint32_t frameId, const FrameImeReadingMsg& msg) {
    r.horizontal = msg.horizontal != 0;
    r.selected = int32_t(msg.cursor);
    r.count = std::min(msg.count, CTL_IME_READING_STRINGS);
    // Whole 16-bit units only: an odd last byte is dropped, and a null data pointer counts as no
    // units, so it is never read.
    const uint32_t units = msg.data ? msg.bytes / 2 : 0;
    uint32_t at = 0;
    for (uint32_t i = 0; i < r.count; ++i) {
        r.strings[i].clear();
        // The position runs on across the strings, which lie back to back. Five units a, b, 0, c,
        // 0 give "ab" and "c"; with a count of 3 the third string stays empty, because the end is
        // reached.
        while (at < units && msg.data[at])
            r.strings[i] += msg.data[at++];
        ++at; // its ending 0
    }
    FrameInvalidate(frameId);
    FrameNotifySizeChanged(frameId);
}

FrameRectF Laid(uint32_t frameId, const std::u16string& text, const FrameRectF& room,
                uint32_t flags) {
    FrameRectF bounds = {};
    FrameTextLayoutParams params = {FRAME_TEXT_WANT_BOUNDS, &bounds, nullptr, nullptr, nullptr};
    FrameMeasureText(frameId, text.c_str(), int32_t(text.size()), &room, flags,
                     FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    return bounds;
}

void Paint(const Reading& r, uint32_t frameId, const FramePaintMsg& paint) {
    if (!(paint.layers & 0x40))
        return;
    float x = 0;
    // Heights count up from the bottom, so stacking starts at the full height: a string laid with
    // y1 at 36 leaves the next one the room from 0 to 34.
    float y = paint.height;
    for (uint32_t i = 0; i < r.count && FrameIsValid(frameId); ++i) {
        const std::u16string& text = r.strings[i];
        if (r.horizontal) {
            const FrameRectF room = {x, 0, paint.width, paint.height};
            const FrameRectF laid = Laid(frameId, text, room, TEXT_SINGLE_VCENTER);
            FrameSendTextMsg(frameId, CTL_IME_MSG_DRAW_TEXT, text.c_str(), int32_t(text.size()),
                             &laid, TEXT_SINGLE_VCENTER, 0, 0, nullptr, nullptr);
            x = laid.x2 + GAP_ACROSS;
            continue;
        }
        const FrameRectF room = {0, 0, paint.width, y};
        const FrameRectF laid = Laid(frameId, text, room, TEXT_SINGLE);
        // Needs bit 0x10 as well as the 0x40 tested above, and only stacked strings get it. The
        // band goes out before the text.
        if (int32_t(i) == r.selected && (paint.layers & 0x10)) {
            const FrameRectF band = {0, laid.y1, paint.width, laid.y2};
            FrameDrawElement(frameId, 1, 0, &band, 4, nullptr);
        }
        if (FrameIsValid(frameId))
            FrameSendTextMsg(frameId, CTL_IME_MSG_DRAW_TEXT, text.c_str(), int32_t(text.size()),
                             &laid, TEXT_SINGLE, 0, 0, nullptr, nullptr);
        y = laid.y1 - GAP_DOWN;
    }
}

FramePoint Measure(const Reading& r, uint32_t frameId, const FrameMeasureMsg& msg) {
    const float font = FrameGetFontHeight(frameId);
    const FrameRectF room = {0, 0, 100000, msg.availHeight > 0 ? msg.availHeight : 100000};
    float widths = 0;
    float widest = font;
    float heights = 0;
    float tallest = font;
    for (uint32_t i = 0; i < r.count; ++i) {
        const FramePoint size =
            FrameMeasureText(frameId, r.strings[i].c_str(), int32_t(r.strings[i].size()), &room,
                             TEXT_SINGLE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        widths += size.x;
        widest = std::fmax(widest, size.x);
        heights += size.y;
        tallest = std::fmax(tallest, size.y);
    }
    // With no strings, count - 1 would wrap round as an unsigned number, hence the test for two.
    if (r.horizontal)
        return {widths + (r.count >= 2 ? GAP_ACROSS * float(r.count - 1) : 0), tallest};
    // Rows missing up to four are counted at the font height. Two strings 12 high in a font 12
    // high give 24 + 24 + 2 * 3 = 54.
    const uint32_t rows = std::max(r.count, MIN_ROWS);
    return {widest, heights + font * float(rows - r.count) + GAP_DOWN * float(rows - 1)};
}

} // namespace

uint32_t CtlImeReadingProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE:
        CtlSlotCreate<Reading>(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<Reading>(hdr);
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameDrawElementMsg* msg = static_cast<const FrameDrawElementMsg*>(arg);
        // Element 0 is the background and 1 the highlight; higher numbers draw nothing and are
        // still answered with 0.
        if (msg->element <= 1)
            CtlAddColorRect(frameId, msg->rect, msg->element ? HIGHLIGHT : ICTL_IME_BACKGROUND,
                            msg->layer, msg->model);
        return 0;
    }
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = CtlOut<float>(out, "clientBorder");
        insets[0] = insets[2] = 3;
        insets[1] = insets[3] = 2;
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(frameId);
        FrameNotifySizeChanged(frameId);
        break;
    case CTL_IME_MSG_DRAW_TEXT:
        FrameAddTextMsg(frameId, static_cast<const FrameTextMsg*>(arg));
        break;
    default:
        // Without a Reading in the slot the message just goes on to FrameDefProc, where handled
        // ones go as well.
        if (Reading* r = CtlSlotGet<Reading>(hdr)) {
            if (hdr->msgId == CTL_IME_MSG_SHOW)
                Show(*r, frameId, *static_cast<const FrameImeReadingMsg*>(arg));
            else if (hdr->msgId == FRAME_MSG_PAINT)
                Paint(*r, frameId, *static_cast<const FramePaintMsg*>(arg));
            else if (hdr->msgId == FRAME_MSG_MEASURE) {
                const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
                *msg->desired = Measure(*r, frameId, *msg);
            }
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
