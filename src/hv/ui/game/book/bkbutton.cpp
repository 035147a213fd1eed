// The book's two button classes: the close and contents buttons (three-image strips) and the
// status button of a page (fifteen images in five sets of three states).
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/game/book/bookint.h"

namespace {

// Gives two button classes their own look on top of CtlBtnProc, which still supplies the button
// behaviour. The image lists are shared by all buttons of a class, opened at class start and
// closed at class shutdown, so painting checks that a list exists. Both classes take their picture
// from AutoState, but a status button can have a state forced on it by message. Messages that
// change the picture only store the value and invalidate; the image index is worked out during
// paint.
constexpr uint32_t CLOSE_ART_STYLE = 0x800000;
constexpr uint32_t CLOSE_ART = 329767;
constexpr uint32_t TOC_ART = 332772;
constexpr uint32_t STATUS_ART = 329741;
constexpr uint32_t STATUS_IMAGES = 15;
constexpr uint32_t IMAGE_FORMAT = 17;

struct Lists {
    HFrameImageList close = nullptr;
    HFrameImageList toc = nullptr;
    HFrameImageList status = nullptr;
};

Lists& ImageLists() {
    static Lists s_lists;
    return s_lists;
}

// Disabled and pushed share picture 2 and win over hover, so a disabled button under the mouse
// does not light up. Hover gives 1, otherwise 0.
uint32_t AutoState(uint32_t frameId) {
    if (!FrameIsEnabled(frameId) || CtlBtnIsPushed(frameId))
        return 2;
    return FrameIsUnderMouse(frameId) ? 1 : 0;
}

// The status button keeps its forced state in the low byte and its set in the next.
uint32_t StatusState(uintptr_t packed) {
    return uint32_t(packed & 0xFF);
}
uint32_t StatusSet(uintptr_t packed) {
    return uint32_t(packed >> 8 & 0xFF);
}

uint32_t MeasureTo(const void* arg, FramePoint size) {
    *static_cast<const FrameMeasureMsg*>(arg)->desired = size;
    return 0;
}

} // namespace

uint32_t BookCloseButtonImage(uint32_t frameId) {
    return AutoState(frameId);
}

// Sets lie one after another, three states each: state 1 of set 2 is 1 + 3 * 2 = 7. States 0 to 2
// with sets 0 to 4 cover images 0 to 14. The range is not checked here but by the painter.
uint32_t BookStatusButtonImage(uint32_t state, uint32_t set) {
    return state + 3 * set;
}

uint32_t BookCloseButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlBtnProc);
        return 0;
    case FRAME_MSG_CLASS_START:
        // Three images of height 36 take 108 of the strip's 128 rows.
        UiCtlImageListOpen(&ImageLists().close, "!s_imgListClose", IMAGE_FORMAT, {64, 36},
                           {64, 128}, CLOSE_ART, 3);
        UiCtlImageListOpen(&ImageLists().toc, "!s_imgListToc", IMAGE_FORMAT, {64, 36}, {64, 128},
                           TOC_ART, 3);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiCtlImageListClose(&ImageLists().close);
        UiCtlImageListClose(&ImageLists().toc);
        return 0;
    case FRAME_MSG_MEASURE:
        return MeasureTo(arg, {64, 36});
    case FRAME_MSG_ENABLED:
    case FRAME_MSG_HOVER:
        // The picture depends on the enabled and hover states, so it must be redrawn before the
        // message goes on to the base.
        FrameInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        // The creator picks the art through this style bit; the letter sets it on its close
        // button.
        const HFrameImageList list =
            (hdr->styles & CLOSE_ART_STYLE) ? ImageLists().close : ImageLists().toc;
        if (list)
            FrameAddImage(hdr->frameId, &paint->client, list, BookCloseButtonImage(hdr->frameId), 0,
                          nullptr);
        // Returning here keeps the base button from painting its own look over the image.
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t BookStatusButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, CtlBtnProc);
        return 0;
    case FRAME_MSG_CLASS_START:
        // The 256 by 64 sheet has room for two rows of eight 32 by 32 images, of which 15 are
        // used.
        UiCtlImageListOpen(&ImageLists().status, "!s_imgList", IMAGE_FORMAT, {32, 32}, {256, 64},
                           STATUS_ART, STATUS_IMAGES);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        UiCtlImageListClose(&ImageLists().status);
        return 0;
    case FRAME_MSG_CREATE:
        *hdr->param = BOOK_STATUS_AUTO | BOOK_STATUS_SET_NONE << 8;
        break;
    case FRAME_MSG_MEASURE:
        return MeasureTo(arg, {22, 22});
    // The value travels in the pointer itself, not in memory it points to. Only the low byte is
    // replaced, so a set chosen earlier survives: with set 2, state 1 gives 0x0201.
    case BOOK_STATUS_MSG_STATE:
        *hdr->param = (*hdr->param & ~uintptr_t(0xFF)) | (reinterpret_cast<uintptr_t>(arg) & 0xFF);
        FrameInvalidate(hdr->frameId);
        return 1;
    // The counterpart of the state message: the low byte is kept and the set goes into bits 8 to
    // 15. Bits above those are cleared.
    case BOOK_STATUS_MSG_SET:
        *hdr->param = (*hdr->param & 0xFF) | (reinterpret_cast<uintptr_t>(arg) & 0xFF) << 8;
        FrameInvalidate(hdr->frameId);
        return 1;
    // Hands back the packed word, so the receiver has to split state and set itself.
    case BOOK_STATUS_MSG_GET:
        if (out)
            *static_cast<uint32_t*>(out) = uint32_t(*hdr->param);
        return 1;
    case FRAME_MSG_ENABLED:
    case FRAME_MSG_HOVER:
        FrameInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        uint32_t state = StatusState(*hdr->param);
        // A forced state is used as it stands; only the automatic one follows the mouse and the
        // enabled flag.
        if (state == BOOK_STATUS_AUTO)
            state = AutoState(hdr->frameId);
        const uint32_t index = BookStatusButtonImage(state, StatusSet(*hdr->param));
        // Packed bytes can hold numbers beyond the sheet, so an index of 15 or more draws nothing.
        if (index < STATUS_IMAGES && ImageLists().status) {
            const FrameRectF& c = paint->client;
            // The image is larger than the button: a 22 by 22 client area grows by 5 and 6 to 33
            // by 33.
            const FrameRectF rect = {c.x1 - 5, c.y1 - 5, c.x2 + 6, c.y2 + 6};
            FrameAddImage(hdr->frameId, &rect, ImageLists().status, index, 0, nullptr);
        }
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
