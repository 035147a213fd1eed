/*
 * Builds a purchase confirmation page from four child frames: an order line, a totals block and
 * two buttons. The children are created with placeholder order text, and the page has no amounts
 * until STORE_CONFIRM_MSG_SHOW brings a purchase reply, which Show splits between the order line
 * and the totals frame. Button notifications are translated into the page's own notify codes for
 * the parent. The page keeps no copy of the reply, so the values shown live in the children.
 */
#include "hv/ui/store/storeconfirm.h"

#include <algorithm>

#include "base/rtl/bytes.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storeprice.h"

namespace {

constexpr uint32_t CHILD_STYLE = 0x300, BUTTON_STYLE = 0x20300;
constexpr uint32_t TEXT_CONTINUE = 38394, TEXT_CLOSE = 38393;
constexpr uint32_t ORDER_NUMBER_AT = 12;
// Size of the reply that a sender of STORE_CONFIRM_MSG_SHOW must supply; it is checked against the
// totals size at compile time.
constexpr uint32_t REPLY_BYTES = 36;

class ConfirmPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        // CtlTextProc takes a pointer to a record of text pointers, while the buttons below take
        // the encoded text itself.
        const char16_t* record[1] = {TextEncode(1)};
        FrameCreate(m_frameId, CHILD_STYLE, STORE_CONFIRM_ORDER, CtlTextProc,
                    reinterpret_cast<uintptr_t>(record), nullptr);
        FrameCreate(m_frameId, CHILD_STYLE, STORE_CONFIRM_TOTALS, StoreOrderTotalsProc, 0, nullptr);
        FrameCreate(m_frameId, BUTTON_STYLE, STORE_CONFIRM_CONTINUE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_CONTINUE)), nullptr);
        FrameCreate(m_frameId, BUTTON_STYLE, STORE_CONFIRM_CLOSE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_CLOSE)), nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // The two buttons have child codes 0 and 1, so this comparison drops notifications from
        // the order and totals frames, codes 2 and 3.
        if (msg->notifyId != 6 || msg->childCode > STORE_CONFIRM_CLOSE)
            return;
        StoreClickSound();
        FrameNotify(m_frameId,
                    msg->childCode == STORE_CONFIRM_CONTINUE ? STORE_CONFIRM_NOTIFY_CONTINUE
                                                             : STORE_CONFIRM_NOTIFY_CLOSE,
                    0, 0);
    }
    // Stacks the children downwards with gaps of h, 5h and 4h. OnMeasure adds 11h, which leaves
    // one h below the buttons: with a font height of 16, h is 8, the gaps take 80 and the measured
    // extra is 88.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float h = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF margins = {0, 0, std::max(msg->clientWidth, 0.0f),
                              std::max(msg->clientHeight, 0.0f)};
        FrameMarginsInset(h, FRAME_MARGINS_UPPER, &margins);
        FramePlaceInMargins(Child(STORE_CONFIRM_ORDER),
                            FRAME_MARGINS_CENTRE | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &margins, nullptr);
        FrameMarginsInset(5 * h, FRAME_MARGINS_UPPER, &margins);
        FramePlaceInMargins(Child(STORE_CONFIRM_TOTALS),
                            FRAME_MARGINS_CENTRE | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &margins, nullptr);
        FrameMarginsInset(4 * h, FRAME_MARGINS_UPPER, &margins);
        const float middle = (margins.x1 + margins.x2) / 2;
        FrameRectF left = margins, right = margins;
        // The buttons meet around the middle with 2h between them. The clamps keep either half
        // from turning inside out on a narrow page.
        left.x2 = std::max(left.x1, middle - h);
        right.x1 = std::min(right.x2, middle + h);
        FramePlaceInMargins(Child(STORE_CONFIRM_CONTINUE),
                            FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER, &left, nullptr);
        FramePlaceInMargins(Child(STORE_CONFIRM_CLOSE), FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER,
                            &right, nullptr);
    }
    // The buttons share a row, so one of them stands for the height of both. Change the 11h
    // together with the gaps in OnLayout.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float h = FrameGetFontHeight(m_frameId) / 2;
        const FramePoint avail = {msg->availWidth, 0};
        *msg->desired = {msg->availWidth, FrameMeasure(Child(STORE_CONFIRM_ORDER), avail).y +
                                              FrameMeasure(Child(STORE_CONFIRM_TOTALS), avail).y +
                                              FrameMeasure(Child(STORE_CONFIRM_CONTINUE), avail).y +
                                              11 * h};
    }

    void Show(const uint8_t* reply) {
        // The longest signed 32-bit value, -2147483648, needs 11 characters and a terminator, so
        // 16 is enough.
        char16_t number[16];
        StrPrintf(number, 16, u"%d", int32_t(LoadU32(reply + ORDER_NUMBER_AT)));
        CtlTextSetText(Child(STORE_CONFIRM_ORDER),
                       TextEncodeParams(STORE_TEXT_ORDER_NUMBER, TEXT_PARAM_STR1, number, 0u));
        FrameSendMsg(Child(STORE_CONFIRM_TOTALS), STORE_TOTALS_MSG_SET, reply, nullptr);
    }

private:
};

} // namespace

uint32_t StoreConfirmProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == STORE_CONFIRM_MSG_SHOW) {
        // A show message without an instance or a reply is dropped and still returns 0.
        if (hdr->param && *hdr->param && arg)
            static_cast<ConfirmPage*>(UiCtlInstanceGet(hdr))
                ->Show(static_cast<const uint8_t*>(arg));
        return 0;
    }
    // The totals frame is handed the whole reply, so the reply must be at least as long as what
    // that frame takes.
    static_assert(REPLY_BYTES >= STORE_TOTALS_BYTES);
    return UiCtlInstanceProc<ConfirmPage>(hdr, arg, out);
}
