// The contents spread: each half lists a range of pages (title link, leader, number, status
// icon) or, when its range is empty, is the cover with the book's picture and description.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookconst.h"
#include "hv/ui/game/book/bookint.h"

namespace {

// Contents half children.
constexpr uint32_t TOC_DIVIDER = 0;
constexpr uint32_t TOC_PICTURE = 1;
constexpr uint32_t TOC_LIST_VIEW = 2;
constexpr uint32_t TOC_DESCRIPTION = 3;
constexpr uint32_t TOC_HEADING = 4;
// Entry children.
constexpr uint32_t ENTRY_STATUS = 0;
// The codes given to FrameCreate identify the children afterwards: FrameGetChild finds a child by
// its code, and a notification brings it back as childCode.
constexpr uint32_t ENTRY_TITLE = 1;
constexpr uint32_t ENTRY_LEADER = 2;
constexpr uint32_t ENTRY_NUMBER = 3;
// An entry's row fills from both ends, centred on its height; the leader fills the rest.
constexpr uint32_t ROW_LEFT = FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTRE | FRAME_MARGINS_TAKE_WIDTH;
constexpr uint32_t ROW_RIGHT =
    FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTRE | FRAME_MARGINS_TAKE_WIDTH;
constexpr uint32_t ROW_REST = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_CENTRE;
// The contents page stacks from the top: heading and divider across, the picture centred.
constexpr uint32_t STACK_ACROSS =
    FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t STACK_CENTRED =
    FRAME_MARGINS_CENTRE | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t FILL_FROM_TOP = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_UPPER;
constexpr uint32_t PARENT_PLACED = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TITLE_COLOR = 0xFF054B50;
constexpr uint32_t TITLE_HOVER = 0xFF09828B;
constexpr uint32_t TEXT_LEADER = 8;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr char16_t LEADER_DOTS[] =
    u" . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . . .";

struct Toc {
    uint32_t cover = 0;
    uint32_t side = 2;
};

// State of one entry, allocated in FRAME_MSG_CREATE, reached through the frame's param slot and
// deleted in FRAME_MSG_DESTROY. The page stays -1 until BOOK_ENTRY_MSG_SET stores one.
struct Entry {
    int32_t page = -1;
};

// The list is the page inside the scrolling view, so entries go to this frame and not to the view
// itself.
uint32_t List(uint32_t half) {
    return CtlViewGetPage(FrameGetChild(half, TOC_LIST_VIEW));
}

} // namespace

// One row of the contents list. BookTocProc adds it and sends BOOK_ENTRY_MSG_SET with the page.
// That message decides which children show, the layout reads this back from the frames, and clicks
// go up as notification 6 or 7 with the page as param1.
uint32_t BookTocEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t self = hdr->frameId;
    // The pointer is read before the switch, so inside FRAME_MSG_CREATE it does not yet point at
    // the new Entry. Without a param slot it is null.
    auto* entry = reinterpret_cast<Entry*>(hdr->param ? *hdr->param : 0);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        *hdr->param = reinterpret_cast<uintptr_t>(new Entry);
        if (const uint32_t title =
                FrameCreate(self, PARENT_PLACED, ENTRY_TITLE, CtlTextBtnProc, 0, nullptr)) {
            uint32_t color = TITLE_COLOR;
            FrameSendMsg(title, CTL_TEXTBTN_MSG_SET_COLOR, &color, nullptr);
            color = TITLE_HOVER;
            FrameSendMsg(title, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &color, nullptr);
        }
        if (const uint32_t leader =
                FrameCreate(self, 0x80000, ENTRY_LEADER, BookTextSmallProc, 0, nullptr))
            CtlTextSetText(leader, TextEncodeParams(TEXT_LEADER, TEXT_PARAM_STR1, LEADER_DOTS, 0));
        FrameCreate(self, PARENT_PLACED, ENTRY_NUMBER, BookTextSmallProc, 0, nullptr);
        FrameCreate(self, 0x20300, ENTRY_STATUS, BookStatusButtonProc, 0, nullptr);
        // Creation goes on to FrameDefProc once the children exist; BookTocProc does it the other
        // way round.
        break;
    }
    // The slot is cleared along with the delete, so a message arriving later reads a null entry
    // instead of a freed one.
    case FRAME_MSG_DESTROY:
        delete entry;
        *hdr->param = 0;
        break;
    // The two insets of 4 make up the 8 that FRAME_MSG_MEASURE adds to the height. Change them
    // together.
    case FRAME_MSG_NONCLIENT_INSETS:
        if (float* insets = static_cast<float*>(out)) {
            insets[0] = 0, insets[1] = 4, insets[2] = 0, insets[3] = 4;
            return 0;
        }
        break;
    // The page number travels in the pointer value itself; arg must not be dereferenced here.
    case BOOK_ENTRY_MSG_SET: {
        const uint32_t page = uint32_t(reinterpret_cast<uintptr_t>(arg));
        entry->page = int32_t(page);
        BookPageInfo info;
        BookGetPageInfo(page, &info);
        const bool display = BookGetContext()->type == DISPLAY_TYPE;
        const uint32_t status = FrameGetChild(self, ENTRY_STATUS);
        // These defaults stand for a page that is neither in the book nor carried as an item: no
        // image set and an inactive button.
        uint32_t set = BOOK_STATUS_SET_NONE, state = BOOK_STATUS_AUTO;
        bool active = false;
        // A page already in the book wins over a carried copy and gets a forced state with an
        // inactive button. Only a page that is absent but carried makes the button active.
        if (info.present)
            set = 3, state = 0;
        else if (info.invItem)
            set = display ? 2 : 4, active = true;
        FrameSendMsg(status, BOOK_STATUS_MSG_SET, reinterpret_cast<const void*>(uintptr_t(set)),
                     nullptr);
        FrameSendMsg(status, BOOK_STATUS_MSG_STATE, reinterpret_cast<const void*>(uintptr_t(state)),
                     nullptr);
        BookEnable(status, active ? 1 : 0);
        // Both cases set the flags, so a repeated BOOK_ENTRY_MSG_SET undoes what the previous one
        // left on the button.
        if (active)
            FrameSetMouseFlags(status, FRAME_MOUSE_FLAGS_DEFAULT, 0);
        else
            FrameSetMouseFlags(status, 0, 0xFFFFFFFF);
        const uint32_t number = FrameGetChild(self, ENTRY_NUMBER);
        // A display book shows neither number nor leader. The layout takes the hidden number as
        // its sign to leave the leader out too.
        BookShow(number, display ? 0 : 1);
        BookShow(FrameGetChild(self, ENTRY_LEADER), display ? 0 : 1);
        if (!display)
            CtlTextSetText(number, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, page, 0));
        const uint32_t title = FrameGetChild(self, ENTRY_TITLE);
        const char16_t* text = BookGetPageTitle(page);
        // A page without a title keeps its row and status button; only the title button is hidden.
        BookShow(title, text ? 1 : 0);
        if (text)
            FrameSendMsg(title, CTL_TEXTBTN_MSG_SET_TEXT, text, nullptr);
        FrameInvalidateLayout(self);
        return 1;
    }
    // The margins hold the strip still free, and each placed child takes its width from it. The
    // order matters: status and number claim the two ends, then the title, and the leader gets
    // what remains.
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        const float font = FrameGetFontHeight(self);
        FramePlaceInMargins(FrameGetChild(self, ENTRY_STATUS), ROW_LEFT, &margins, nullptr);
        FrameMarginsInset(2, FRAME_MARGINS_LEFT, &margins);
        const uint32_t number = FrameGetChild(self, ENTRY_NUMBER);
        if (FrameIsShown(number)) {
            // The number gets 4 more than its measured width, so one measuring 12 is placed 16
            // wide.
            const FramePoint size = FrameMeasure(number, {msg->clientWidth, msg->clientHeight});
            FrameMarginsParams params = {};
            params.inputMask = 3;
            params.inputWidth = size.x + 4;
            params.inputHeight = size.y;
            FramePlaceInMargins(number, ROW_RIGHT, &margins, &params);
            FrameMarginsInset(font / 2, FRAME_MARGINS_RIGHT, &margins);
        }
        if (const uint32_t title = FrameGetChild(self, ENTRY_TITLE); FrameIsShown(title))
            FramePlaceInMargins(title, ROW_LEFT, &margins, nullptr);
        const uint32_t leader = FrameGetChild(self, ENTRY_LEADER);
        // The leader needs more than two font heights of free width. With a font height of 16, 30
        // left over hides it, while 40 shows it 32 wide after the gap of 8. The test uses the
        // number's visibility because the leader's own may be left from an earlier layout.
        const bool leaderShown = FrameIsShown(number) && margins.x2 - margins.x1 > 2 * font;
        BookShow(leader, leaderShown ? 1 : 0);
        if (leaderShown) {
            FrameMarginsInset(font / 2, FRAME_MARGINS_LEFT, &margins);
            FramePlaceInMargins(leader, ROW_REST, &margins, nullptr);
        }
        return 0;
    }
    // The row takes the whole width offered. A font height of 10 gives 22 + 8 = 30, and one of 16
    // gives 32 + 8 = 40.
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        const float font = FrameGetFontHeight(self);
        *msg->desired = {msg->availWidth, std::max(22.0f, 2 * font) + 8};
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK || !entry)
            return 0;
        // A click on the title sends 7 and one on the status button sends 6. BookTocProc passes on
        // just these two numbers, so both procs must agree on them.
        if (msg->childCode == ENTRY_TITLE)
            FrameNotify(self, 7, uintptr_t(entry->page), 0);
        else if (msg->childCode == ENTRY_STATUS)
            FrameNotify(self, 6, uintptr_t(entry->page), 0);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// One half of the contents spread, based on BookPaperProc. The BOOK_PAGE_MSG_SIDE and
// BOOK_PAPER_MSG_GET messages it sends to itself have no case here and go on to FrameDefProc.
uint32_t BookTocProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t self = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = BookPaperProc;
        return 0;
    case FRAME_MSG_CREATE: {
        FrameDefProc(hdr, arg, out);
        FrameCreate(self, 0x24000, TOC_DESCRIPTION, BookTextTitleProc, 0, nullptr);
        FrameCreate(self, 0, TOC_PICTURE, BookPageIconProc, 0, nullptr);
        if (const uint32_t heading =
                FrameCreate(self, 0, TOC_HEADING, BookTextHeadProc, 0, nullptr))
            CtlTextSetText(heading, TextEncode(BOOK_TEXT_CONTENTS));
        FrameCreate(self, 0x1100, TOC_DIVIDER, UiCtlSeparatorProc, 0, nullptr);
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view = FrameCreate(self, 0x20100, TOC_LIST_VIEW, BookViewProc,
                                          reinterpret_cast<uintptr_t>(&page), nullptr);
        // View and list get the same mouse flags as an inactive status button; clicks are handled
        // by the buttons inside the entries.
        FrameSetMouseFlags(view, 0, 0xFFFFFFFF);
        FrameSetMouseFlags(CtlViewGetPage(view), 0, 0xFFFFFFFF);
        return 0;
    }
    // The argument is three numbers: min, max and side. The range excludes max, so {1, 12, side}
    // lists pages 1 to 11, and equal ends make this half the cover.
    case BOOK_PAGE_MSG_SHOW: {
        const auto* range = static_cast<const uint32_t*>(arg);
        const uint32_t min = range[0], max = range[1], side = range[2];
        ASSERTMSG(min <= max, "tocDef.pageRange.min <= tocDef.pageRange.max");
        const bool cover = min == max;
        FrameSendMsg(self, BOOK_PAGE_MSG_SIDE, reinterpret_cast<const void*>(uintptr_t(side)),
                     nullptr);
        const BookContext* context = BookGetContext();
        const uint32_t picture = FrameGetChild(self, TOC_PICTURE);
        // A book whose file is 0 has no picture, and its cover shows at most the description.
        const bool pictureShown = cover && context->file;
        if (pictureShown) {
            const BookIconMsg icon = {1, context->file, 1, 0};
            FrameSendMsg(picture, BOOK_ICON_MSG_SET, &icon, nullptr);
        }
        BookShow(picture, pictureShown ? 1 : 0);
        const uint32_t list = List(self);
        // Entries of the previous range are dropped first, or they would stay beside the new ones.
        CtlFrameListClear(list);
        for (uint32_t a = min; a < max; ++a) {
            // The page number doubles as the item's code in the list, which is how an existing
            // entry for that page is found before one is added.
            uint32_t item = CtlFrameListGetItemFrameId(list, a);
            if (!item)
                item = CtlFrameListAddItem(list, 0, a, BookTocEntryProc, 0);
            FrameSendMsg(item, BOOK_ENTRY_MSG_SET, reinterpret_cast<const void*>(uintptr_t(a)),
                         nullptr);
        }
        BookShow(FrameGetChild(self, TOC_LIST_VIEW), cover ? 0 : 1);
        const uint32_t description = FrameGetChild(self, TOC_DESCRIPTION);
        const bool described = cover && context->text != BOOK_TEXT_NONE;
        BookShow(description, described ? 1 : 0);
        if (described)
            CtlTextSetText(description, TextEncode(context->text));
        // The book's name replaces the heading text set at creation; without a name the heading
        // stays as it was.
        if (const char16_t* name = BookGetName())
            CtlTextSetText(FrameGetChild(self, TOC_HEADING), name);
        FrameInvalidateLayout(self);
        return 1;
    }
    case FRAME_MSG_PAINT: {
        FrameDefProc(hdr, arg, out);
        // The value starts at 0, so no answer means no corner. Only 0x100 to 0x1FF pass the test,
        // and the corner is drawn after the base has painted, on top of it.
        uint32_t paper = 0;
        FrameSendMsg(self, BOOK_PAPER_MSG_GET, nullptr, &paper);
        if ((paper >> 8) == 1)
            BookArtDrawCorner(self, static_cast<const FramePaintMsg*>(arg)->client, false);
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        const float font = FrameGetFontHeight(self);
        FramePlaceInMargins(FrameGetChild(self, TOC_HEADING), STACK_ACROSS, &margins, nullptr);
        FramePlaceInMargins(FrameGetChild(self, TOC_DIVIDER), STACK_ACROSS, &margins, nullptr);
        FrameMarginsInset(font / 2, FRAME_MARGINS_UPPER, &margins);
        // BOOK_PAGE_MSG_SHOW never shows the list together with the picture or description, so
        // both arrangements start from the same margins. The list works on a copy and leaves 32
        // free below it.
        if (const uint32_t view = FrameGetChild(self, TOC_LIST_VIEW); FrameIsShown(view)) {
            FrameRectF rest = margins;
            FrameMarginsInset(32, FRAME_MARGINS_LOWER, &rest);
            FramePlaceInMargins(view, FILL_FROM_TOP, &rest, nullptr);
        }
        if (const uint32_t picture = FrameGetChild(self, TOC_PICTURE); FrameIsShown(picture)) {
            FramePlaceInMargins(picture, STACK_CENTRED, &margins, nullptr);
            FrameMarginsInset(font / 2, FRAME_MARGINS_UPPER, &margins);
        }
        // The description comes last because it fills the rest: below the picture if there is one,
        // otherwise right below the divider's gap.
        if (const uint32_t text = FrameGetChild(self, TOC_DESCRIPTION); FrameIsShown(text))
            FramePlaceInMargins(text, FILL_FROM_TOP, &margins, nullptr);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        if (msg->childCode == TOC_LIST_VIEW || msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // A list item's own notification, passed up by the list and the view.
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
            // The entry's notification is sent again from this frame with its page, so the parent
            // needs to know nothing of the list or view between them.
            if (item && (item->notifyId == 6 || item->notifyId == 7))
                FrameNotify(self, item->notifyId, item->param1, 0);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
