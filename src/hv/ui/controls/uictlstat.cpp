// Small layout pieces of the character and attribute windows: the stat line (a name on the
// left, a value on the right), the titled section panel, the "+" button and the small text.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictlplace.h"

namespace {

constexpr uint32_t STAT_NAME = 0;
constexpr uint32_t STAT_VALUE = 1;
constexpr uint32_t STAT_NAME_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t STAT_VALUE_STYLE = 0x300 | 0xA4000;
constexpr uint32_t STAT_NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t STAT_VALUE_COLOR = 0xFFF0F0F0;
constexpr uint32_t STAT_VALUE_FONT_FLAGS = 64;
constexpr float STAT_VALUE_MIN_WIDTH = 23;
constexpr float STAT_GAP = 5;
constexpr uint32_t STAT_PLACE_VALUE = FRAME_MARGINS_CENTRE | FRAME_MARGINS_RIGHT |
                                      FRAME_MARGINS_TAKE_WIDTH; // right edge, consuming across
constexpr uint32_t STAT_PLACE_NAME = FRAME_MARGINS_CENTRE | FRAME_MARGINS_LEFT |
                                     FRAME_MARGINS_TAKE_WIDTH; // left edge, consuming across
constexpr uint32_t STAT_GAP_EDGE = FRAME_MARGINS_RIGHT;
constexpr uint32_t STAT_TEXT_NUMBER = 4;     // {number}
constexpr uint32_t TEXT_NEGATIVE_NUMBER = 5; // {number}: the minus sign is the text's
constexpr uint32_t STAT_TEXT_LITERAL = 8;    // {literal}
constexpr uint32_t MOUSE_ALL = 0xFFFFFFFF;

constexpr uint32_t ART_SECTION = 134732;
constexpr uint32_t SECTION_TITLE_COLOR = 0xFFDCDCDC;
// Has to equal the height of the title rectangle in SectionPaint, so that the section's content
// starts just below the title instead of under it.
constexpr float SECTION_TOP_INSET = 20;

constexpr uint32_t PLUS_STYLE = 0x20000;
constexpr float PLUS_EXTRA_WIDTH = 16;
constexpr int32_t SMALL_TEXT_STYLE = 3;

// The value's inset panel sits 2 units lower at the bottom and is never narrower than 23.
uint32_t StatValueInsetProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The rest of the chain answers first; this class only corrects the insets or the size it left
    // behind, so both branches need those values filled in already.
    const uint32_t result = FrameDefProc(hdr, arg, out);
    if (hdr->msgId == FRAME_MSG_NONCLIENT_INSETS) {
        ASSERTMSG(out, "clientBorder");
        static_cast<float*>(out)[1] -= 2;
    } else if (hdr->msgId == FRAME_MSG_MEASURE) {
        FramePoint* desired = static_cast<const FrameMeasureMsg*>(arg)->desired;
        // A short value such as a single digit measured at 9 comes out 23 wide, while one measured
        // at 40 stays 40. Stat lines with short values therefore keep equal value panels.
        desired->x = std::max(desired->x, STAT_VALUE_MIN_WIDTH);
    }
    return result;
}

// Creates the two children under the codes STAT_NAME and STAT_VALUE. Layout, measuring and the set
// messages find them again by those codes, so no frame ids are stored.
void StatCreate(uint32_t frameId) {
    const uint32_t name = FrameCreate(frameId, STAT_NAME_STYLE, STAT_NAME, CtlTextProc, 0, nullptr);
    CtlTextSetColor(name, &STAT_NAME_COLOR);
    FrameSetMouseFlags(name, 0, MOUSE_ALL);
    const uint32_t value =
        FrameCreate(frameId, STAT_VALUE_STYLE, STAT_VALUE, CtlTextProc, 0, nullptr);
    CtlTextSetColor(value, &STAT_VALUE_COLOR);
    FrameSendMsg(value, CTLTEXT_MSG_SET_FLAGS, CtlValueArg(STAT_VALUE_FONT_FLAGS), nullptr);
    FrameAddClass(value, UiCtlPanelProc, 0);
    // Added last, over the text and panel classes, because it adjusts what they answer through
    // FrameDefProc and gives no insets or size of its own.
    FrameAddClass(value, StatValueInsetProc, 0);
    FrameSetMouseFlags(value, 0, MOUSE_ALL);
}

void StatLayout(uint32_t frameId, const FrameLayoutMsg* msg) {
    FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
    FramePlaceInMargins(FrameGetChild(frameId, STAT_VALUE), STAT_PLACE_VALUE, &margins, nullptr);
    FramePlaceInMargins(FrameGetChild(frameId, STAT_NAME), STAT_PLACE_NAME, &margins, nullptr);
}

// Goes through the children in the same order and with the same placement flags as StatLayout, so
// the size asked for fits the later layout. Widths add up in occupied: a value of 23, the gap of 5
// and a name of 60 ask for 88.
void StatMeasure(uint32_t frameId, const FrameMeasureMsg* msg) {
    FrameRectF margins = {0, 0, msg->availWidth, msg->availHeight};
    FramePoint occupied = {0, 0};
    FrameMeasureInMargins(FrameGetChild(frameId, STAT_VALUE), STAT_PLACE_VALUE, &margins, &occupied,
                          nullptr);
    // Must stand between the two measurements. The value has already used the right edge, so a gap
    // taken from that edge falls between value and name.
    FrameMarginsReserve(STAT_GAP, STAT_GAP_EDGE, &margins, &occupied);
    FrameMeasureInMargins(FrameGetChild(frameId, STAT_NAME), STAT_PLACE_NAME, &margins, &occupied,
                          nullptr);
    *msg->desired = occupied;
}

void StatSetNumber(uint32_t frameId, int32_t number) {
    // Widened to 64 bits before the sign is dropped, because the magnitude of the lowest int32_t,
    // 2147483648, does not fit in an int32_t. For -12 the parameter is 12 and the minus comes from
    // TEXT_NEGATIVE_NUMBER; zero takes the plain text.
    const uint32_t magnitude = uint32_t(std::abs(int64_t(number)));
    const uint32_t text = number < 0 ? TEXT_NEGATIVE_NUMBER : STAT_TEXT_NUMBER;
    CtlTextSetText(FrameGetChild(frameId, STAT_VALUE),
                   TextEncodeParams(text, TEXT_PARAM_NUM1, magnitude, 0u));
}

// Heights grow upwards here, so y2 is the top edge. For a frame of 0, 0, 200, 100 the art covers
// 5, 80 to 195, 112, reaching 12 above the frame, and the title covers 32, 80 to 168, 100. Each
// mask bit goes with the last argument of its call: 1 is 1 << 0 and 8 is 1 << 3.
void SectionPaint(uint32_t frameId, const FramePaintMsg* paint) {
    const FrameRectF& f = paint->frame;
    const FrameRectF r = {f.x1 - 3, f.y1 - 5, f.x2 + 3, f.y2 + 12};
    if (paint->layers & 1)
        UiCtlAddNineSlice(frameId, {r.x1 + 8, r.y2 - 32, r.x2 - 8, r.y2}, ART_SECTION, {128, 32},
                          0);
    if (paint->layers & 8) {
        const FrameRectF title = {f.x1 + 32, f.y2 - 20, f.x2 - 32, f.y2};
        FrameAddText(frameId, FrameGetTitle(frameId), -1, &title, 20, 1, 64, SECTION_TITLE_COLOR,
                     nullptr, nullptr, 3);
    }
}

} // namespace

// Creation is passed on to FrameDefProc after the children are made, as are messages without a
// case. Insets, layout, measuring and the three set messages are answered here and go no further.
uint32_t UiCtlStatProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        StatCreate(hdr->frameId);
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        ASSERTMSG(out, "clientBorder");
        UiCtlSetInsets(static_cast<float*>(out), 0, 2, 0, 2);
        return 0;
    case FRAME_MSG_LAYOUT:
        StatLayout(hdr->frameId, static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    case FRAME_MSG_MEASURE:
        StatMeasure(hdr->frameId, static_cast<const FrameMeasureMsg*>(arg));
        return 0;
    case UI_STAT_MSG_SET_NAME:
        ASSERTMSG(arg, "codedName");
        CtlTextSetText(FrameGetChild(hdr->frameId, STAT_NAME), static_cast<const char16_t*>(arg));
        return 0;
    case UI_STAT_MSG_SET_TEXT:
        ASSERTMSG(arg, "codedText");
        CtlTextSetText(FrameGetChild(hdr->frameId, STAT_VALUE), static_cast<const char16_t*>(arg));
        return 0;
    case UI_STAT_MSG_SET_NUMBER:
        // Here arg points at the number, unlike the name and text messages, where it is the coded
        // text itself. The number is read during the call, so the sender may pass the address of a
        // local.
        StatSetNumber(hdr->frameId, *static_cast<const int32_t*>(arg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlSectionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        // The section draws its own art and title, then still lets FrameDefProc see the paint
        // message.
        SectionPaint(hdr->frameId, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_NONCLIENT_INSETS:
        ASSERTMSG(out, "clientBorder");
        UiCtlSetInsets(static_cast<float*>(out), 0, 0, 0, SECTION_TOP_INSET);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Builds the button on UiCtlBtnProc and supplies its flags, styles and "+" text through the base
// query. Each of those output pointers may be null and is written only when given. The flags are
// replaced, but the style is added to those already asked for.
uint32_t UiCtlPlusBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
        UiCtlSetBase(arg, UiCtlBtnProc);
        if (msg->baseFlags)
            *msg->baseFlags = UI_BTN_COMPACT;
        if (msg->styles)
            *msg->styles |= PLUS_STYLE;
        if (msg->baseCreateParam) {
            // Static because only the address of the text is handed out, and it is used after this
            // call returns; a local string would leave it dangling.
            static std::u16string s_plus;
            const char16_t* coded = TextEncodeParams(STAT_TEXT_LITERAL, TEXT_PARAM_STR1, u"+", 0u);
            // The + 1 copies the terminator along with the coded text.
            s_plus.assign(coded, coded + CtlCodedLength(coded) + 1);
            *msg->baseCreateParam = reinterpret_cast<uintptr_t>(s_plus.c_str());
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // The base has to measure first, since the extra width is added to its result: 30 becomes
        // 46.
        const uint32_t result = FrameDefProc(hdr, arg, out);
        static_cast<const FrameMeasureMsg*>(arg)->desired->x += PLUS_EXTRA_WIDTH;
        return result;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

uint32_t UiCtlSmallTextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlTextProc);
        return 0;
    case FRAME_MSG_CREATE: {
        // The text class handles creation first, so the style is set on a control that already
        // exists.
        const uint32_t result = FrameDefProc(hdr, arg, out);
        FrameSetTextStyle(hdr->frameId, SMALL_TEXT_STYLE);
        return result;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
