// A credits category: the names arrive as one decoded text per range, split at ";", so a
// changed font scale rebuilds the lines from fresh text and drops those no longer needed.
#include <algorithm>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/const/constworld.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/credits/creditsapi.h"

namespace {

constexpr uint32_t HEADING_STYLE = CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t HEADING_FLAGS = 64;
constexpr uint32_t HEADING_TEXT_STYLE = 9;
constexpr uint32_t SUBHEADING_TEXT_STYLE = 8;
constexpr uint32_t PLACE_CENTRE = FRAME_MARGINS_CENTRE | FRAME_MARGINS_UPPER |
                                  FRAME_MARGINS_TAKE_HEIGHT; // top, centred, taking its height
constexpr uint32_t PLACE_RIGHT = 280; // top, at the right edge, taking its height
constexpr uint32_t PLACE_LEFT = 276;  // top, at the left edge, taking its height

// Non-client insets {left, bottom, right, top} of the category's lines.
uint32_t InsetProc(const FrameMsgHdr* hdr, const void* arg, void* out, FrameRectF insets) {
    // Answers only when the caller gave room for the result; otherwise the message goes on to the
    // default procedure.
    if (hdr->msgId == FRAME_MSG_NONCLIENT_INSETS && out) {
        *static_cast<FrameRectF*>(out) = insets;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t HeadingInsetProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return InsetProc(hdr, arg, out, {0, 16, 0, 64});
}

uint32_t SubheadingInsetProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return InsetProc(hdr, arg, out, {0, 8, 0, 32});
}

uint32_t NameInsetProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return InsetProc(hdr, arg, out, {4, 4, 4, 4});
}

// Splits at each semicolon: "Cy;Dee;Eve" gives three names. Null or empty text gives none, and
// empty pieces between separators are kept as empty names.
std::vector<std::u16string> SplitNames(const char16_t* text) {
    std::vector<std::u16string> names;
    std::u16string name;
    for (const char16_t* at = text; at && *at; ++at) {
        if (*at == u';') {
            names.push_back(name);
            name.clear();
        } else {
            name.push_back(*at);
        }
    }
    // The last name has no separator after it and is added here. After a trailing semicolon it is
    // empty but still counts, so "Ann;" gives two entries.
    if (!name.empty() || !names.empty())
        names.push_back(name);
    return names;
}

// Headings are made at creation, name lines only when their decoded text arrives, so measuring and
// layout must work without any. Within each range the line codes run without gaps from the first
// one; layout, measuring and DropFrom all stop at the first missing code and rely on that.
class CreditsCategory : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* row = reinterpret_cast<const ConstKeyedTextRow*>(msg->createParam);
        ASSERTMSG(row, "row");
        MakeHeading(CREDITS_HEADING, row->texts[0], HEADING_TEXT_STYLE, HeadingInsetProc);
        MakeHeading(CREDITS_SUBHEADING, row->texts[1], SUBHEADING_TEXT_STYLE, SubheadingInsetProc);
        // The ids are kept because Decode needs them again later, while the row is read only
        // during creation.
        m_single = row->texts[2];
        m_double = row->texts[3];
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
        Decode();
    }
    // Requests both texts again and leaves the present lines alone; OnTextDecoded reuses or drops
    // them when the new text comes.
    void OnLanguageChange(const void* msg) override {
        (void)msg;
        Decode();
    }
    void OnTextDecoded(const void* msg) override {
        const auto* decoded = static_cast<const CtlDecodedMsg*>(msg);
        // The value is the tag Decode passed with the request: the first code of the range that
        // the names belong to.
        ASSERTMSG(decoded->value == CREDITS_SINGLE_FIRST || decoded->value == CREDITS_DOUBLE_FIRST,
                  "decoded.value");
        std::vector<std::u16string> names = SplitNames(decoded->text);
        uint32_t first = decoded->value;
        const uint32_t term =
            first == CREDITS_SINGLE_FIRST ? CREDITS_SINGLE_TERM : CREDITS_DOUBLE_TERM;
        // A lone two-column name without a single column is shown centred.
        if (first == CREDITS_DOUBLE_FIRST && m_single == CREDITS_TEXT_NONE && names.size() == 1) {
            // Removes two-column lines left from an earlier, longer text before the name moves to
            // the single range.
            DropFrom(CREDITS_DOUBLE_FIRST, CREDITS_DOUBLE_TERM);
            first = CREDITS_SINGLE_FIRST;
        }
        uint32_t code = first;
        for (const std::u16string& name : names) {
            if (code >= term)
                break;
            // A line that already exists is kept and only gets new text, so a rebuild creates
            // frames just for added names.
            uint32_t line = FrameGetChild(m_frameId, code);
            if (!line)
                line = FrameCreate(m_frameId, 0, code, CreditsNameProc, 0, nullptr);
            FrameSendMsg(line, CTLTEXT_MSG_SET_PLAIN, name.c_str(), nullptr);
            ++code;
        }
        DropFrom(code, term);
        // The number of lines may have changed, so both the category's own size and the placing of
        // its children must be worked out again.
        FrameNotifySizeChanged(m_frameId);
        FrameInvalidateLayout(m_frameId);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // Every placement takes the child's height out of these margins, so the order of the calls
        // is the order from top to bottom: heading, subheading, single names, then the two
        // columns.
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        for (uint32_t code : {CREDITS_HEADING, CREDITS_SUBHEADING}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FramePlaceInMargins(child, PLACE_CENTRE, &margins, nullptr);
        }
        for (uint32_t code = CREDITS_SINGLE_FIRST; code < CREDITS_SINGLE_TERM; ++code) {
            const uint32_t line = FrameGetChild(m_frameId, code);
            // The range spans 0x1000000 codes, so leaving at the first gap is also what keeps this
            // loop short.
            if (!line)
                break;
            FramePlaceInMargins(line, PLACE_CENTRE, &margins, nullptr);
        }
        const float middle = msg->clientWidth / 2;
        // Both columns start from what the lines above have left, and each then shrinks its own
        // rectangle, so they advance downwards independently.
        FrameRectF left = {margins.x1, margins.y1, middle, margins.y2};
        FrameRectF right = {middle, margins.y1, margins.x2, margins.y2};
        for (uint32_t code = CREDITS_DOUBLE_FIRST; code < CREDITS_DOUBLE_TERM; ++code) {
            const uint32_t line = FrameGetChild(m_frameId, code);
            if (!line)
                break;
            // Offsets 0, 2, 4 go left and 1, 3, 5 right. The left column is aligned to its right
            // edge and the right one to its left edge, so the names meet at the middle.
            const bool leftColumn = (code - CREDITS_DOUBLE_FIRST) % 2 == 0;
            FramePlaceInMargins(line, leftColumn ? PLACE_RIGHT : PLACE_LEFT,
                                leftColumn ? &left : &right, nullptr);
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const FramePoint avail = {msg->availWidth, msg->availHeight};
        FramePoint size = {0, 0};
        // Adds one child to a column: the width grows to the widest line, the height by each line.
        // False means there is no such child, which ends the loops below.
        auto stack = [&](uint32_t code, FramePoint* column) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            if (!child)
                return false;
            const FramePoint line = FrameMeasure(child, avail);
            column->x = std::max(column->x, line.x);
            column->y += line.y;
            return true;
        };
        stack(CREDITS_HEADING, &size);
        stack(CREDITS_SUBHEADING, &size);
        // Needs no upper bound: names are never given the code CREDITS_SINGLE_TERM, and the double
        // range starts one after it, so there is a gap to stop at.
        for (uint32_t code = CREDITS_SINGLE_FIRST; stack(code, &size); ++code) {
        }
        FramePoint left = {0, 0}, right = {0, 0};
        for (uint32_t code = CREDITS_DOUBLE_FIRST;
             stack(code, (code - CREDITS_DOUBLE_FIRST) % 2 == 0 ? &left : &right); ++code) {
        }
        // The columns split the width in half, so each half must hold the wider one. Columns 80
        // and 120 wide need 240, not 200.
        size.x = std::max({size.x, 2 * left.x, 2 * right.x});
        // The columns stand side by side, so only the taller one adds to the height.
        size.y += std::max(left.y, right.y);
        *msg->desired = size;
    }

private:
    void MakeHeading(uint32_t code, uint32_t textId, uint32_t textStyle, FrameProc insets) {
        // Without a text no child is made at all, and layout and measuring pass over the missing
        // code.
        if (textId == CREDITS_TEXT_NONE)
            return;
        const uint32_t text = FrameCreate(m_frameId, HEADING_STYLE, code, CtlTextProc, 0, nullptr);
        FrameAddClass(text, insets, 0);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(HEADING_FLAGS)), nullptr);
        FrameSetTextStyle(text, textStyle);
        FrameSendMsg(text, CTLTEXT_MSG_SET_TEXT, TextEncode(textId), nullptr);
    }
    // Each range is requested on its own and tagged with its first code, so the answers do not
    // depend on the order in which they arrive.
    void Decode() {
        if (m_single != CREDITS_TEXT_NONE)
            FrameDecodeText(m_frameId, TextEncode(m_single), CREDITS_SINGLE_FIRST);
        if (m_double != CREDITS_TEXT_NONE)
            FrameDecodeText(m_frameId, TextEncode(m_double), CREDITS_DOUBLE_FIRST);
    }
    // Destroys lines from the given code up to the first gap, not through the whole range.
    void DropFrom(uint32_t code, uint32_t term) {
        for (; code < term; ++code) {
            const uint32_t line = FrameGetChild(m_frameId, code);
            if (!line)
                break;
            FrameDestroy(line);
        }
    }

    uint32_t m_single = CREDITS_TEXT_NONE;
    uint32_t m_double = CREDITS_TEXT_NONE;
};

} // namespace

uint32_t CreditsCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<CreditsCategory>(hdr, arg, out);
}

// A static text of a plain name with 4 units of room on every side.
uint32_t CreditsNameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Only the inset query is taken over; all other messages, including the one that sets the
    // name, go to the text control.
    if (hdr->msgId == FRAME_MSG_NONCLIENT_INSETS)
        return NameInsetProc(hdr, arg, out);
    return CtlTextProc(hdr, arg, out);
}
