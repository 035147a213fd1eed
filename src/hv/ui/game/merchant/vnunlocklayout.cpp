// The unlock pages' common layout: the help and the balance at the top, a row of square choice
// buttons below them, the exit and unlock buttons at the bottom right with the price above,
// then the free-unlock summary and the detail while there is room, and the list in the rest;
// and the children every unlock page makes alike.
#include <algorithm>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

constexpr uint32_t UNLOCK_LAYOUT_TEXT_EXIT = 967;
constexpr float UNLOCK_LAYOUT_BUTTON_WIDTH = 100;
constexpr float DETAIL_ROOM = 60;

// Places a child at its measured height across the width, its top at `top`; its height.
float PlaceTop(uint32_t child, float width, float top) {
    // A missing or hidden child takes no height, though the caller still subtracts its gap.
    if (!child || !FrameIsShown(child))
        return 0;
    // On a very short page top can already be below zero, hence the clamp on the height offered.
    const FramePoint size = FrameMeasure(child, {width, std::max(0.0f, top)});
    FrameSetRect(child, {0, top - size.y}, {width, size.y});
    return size.y;
}

// Counterpart of PlaceTop that grows upwards from `bottom`. It returns the measured height without
// any gap, so callers add their own.
float PlaceBottom(uint32_t child, float width, float bottom, float height) {
    if (!child || !FrameIsShown(child))
        return 0;
    const FramePoint size = FrameMeasure(child, {width, height});
    FrameSetRect(child, {0, bottom}, {width, size.y});
    return size.y;
}

} // namespace

// Works inwards from both ends: y grows upwards, `top` comes down and `bottom` goes up, and the
// list gets what lies between. With a height of 400, a font of 16, a help of 40 and a balance of
// 20, top goes to 352 and then 328.
void VnUnlockPageLayout(uint32_t page, const FrameLayoutMsg* msg, const VnUnlockLayout& l) {
    const float width = msg->clientWidth;
    const float font = FrameGetFontHeight(page);
    // Code 0 means the page has no such part; the resulting 0 is skipped by the checks below.
    const auto child = [page](uint32_t code) { return code ? FrameGetChild(page, code) : 0; };
    float top = msg->clientHeight;
    top -= PlaceTop(child(l.help), width, top) + font / 2;
    top -= PlaceTop(child(l.balance), width, top) + 4;
    float x = 0;
    float row = 0;
    // Buttons share a top edge and run left to right without wrapping. An absent one leaves no
    // hole, and the tallest sets the row's height.
    for (uint32_t i = 0; i < l.buttonCount; ++i) {
        const uint32_t button = child(l.firstButton + i);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, {width, top});
        FrameSetRect(button, {x, top - size.y}, size);
        x += size.x + 4;
        row = std::max(row, size.y);
    }
    top -= row + l.rowGap;
    float right = width;
    float bottom = 0;
    // Exit comes first and so takes the right edge, with unlock directly to its left: at width 400
    // and minimum widths they start at 300 and 200.
    for (uint32_t code : {VN_UNLOCK_BTN_EXIT, VN_UNLOCK_BTN_UNLOCK}) {
        const uint32_t button = child(code);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, {width, top});
        const float w = std::max(UNLOCK_LAYOUT_BUTTON_WIDTH, size.x);
        right -= w;
        FrameSetRect(button, {right, 0}, {w, size.y});
        bottom = std::max(bottom, size.y);
    }
    if (const uint32_t price = child(l.price); price && FrameIsShown(price))
        bottom += PlaceBottom(price, width, bottom, top) + 5;
    const uint32_t summary = child(VN_UNLOCK_SUMMARY);
    const uint32_t detail = child(l.detail);
    // Without a summary frame this stays true, the same as having nothing to show.
    bool depleted = true;
    if (summary)
        FrameSendMsg(summary, VN_FEATURES_SUMMARY_MSG_DEPLETED, nullptr, &depleted);
    const float before = bottom;
    // Each attempt restarts from `before`, so heights from a rejected one do not add up. Frames
    // are shown before they are placed because PlaceBottom skips hidden ones.
    const auto place = [&](bool withSummary, bool withDetail) {
        bottom = before;
        if (summary) {
            FrameShow(summary, withSummary);
            if (withSummary)
                bottom += PlaceBottom(summary, width, bottom, top) + 2;
        }
        if (detail && l.detailShown) {
            FrameShow(detail, withDetail);
            if (withDetail)
                bottom += PlaceBottom(detail, width, bottom, top) + 8;
        }
    };
    place(!depleted, true);
    // The summary is given up first, when the list would get less than l.room; the detail goes
    // only below DETAIL_ROOM. With top 300, bottom 30, room 120, a summary of 60 and a detail of
    // 150, the list gets 50, then 112 without the summary. That is still under 120 but over 60, so
    // the detail stays.
    if (top - bottom < l.room) {
        place(false, true);
        if (detail && l.detailShown && top - bottom < DETAIL_ROOM)
            place(false, false);
    }
    if (const uint32_t list = child(l.list))
        FrameSetRect(list, {0, bottom}, {width, std::max(0.0f, top - bottom)});
}

// Claims every notification of its two buttons, not just clicks, and returns false for other
// children so the caller can handle them. Exit only raises a close notification on the page's
// frame, and no member is touched after it.
bool CVnUnlockPage::OnButtonNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode == VN_UNLOCK_BTN_UNLOCK) {
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && FrameIsEnabled(msg->frameId))
            Unlock();
        return true;
    }
    if (msg->childCode == VN_UNLOCK_BTN_EXIT) {
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return true;
    }
    return false;
}

// Records what the page's unlock request works with and creates the children under the fixed codes
// that VnUnlockPageLayout looks up.
void CVnUnlockPage::CreateButtons(uint32_t kind, uint32_t unlockText) {
    m_service = kind;
    m_dialogCode = VN_UNLOCK_DIALOG;
    m_button = VN_UNLOCK_BTN_UNLOCK;
    m_sound = VN_SOUND_BOUGHT;
    if (const uint32_t summary = FrameCreate(m_frameId, 0x1100, VN_UNLOCK_SUMMARY,
                                             VnAccountFeaturesSummaryProc, 0, nullptr))
        FrameAddClass(summary, UiCtlFrameArtProc, 8);
    FrameCreate(m_frameId, 0x20100, VN_UNLOCK_BTN_UNLOCK, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(unlockText)), nullptr);
    FrameCreate(m_frameId, 0x20100, VN_UNLOCK_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(UNLOCK_LAYOUT_TEXT_EXIT)), nullptr);
}

// The codes given here must be the ones passed in VnUnlockLayout, or the layout will not find
// these children.
void CVnUnlockPage::CreatePoints(uint32_t balance, uint32_t price, uint32_t help,
                                 uint32_t helpText) {
    FrameCreate(m_frameId, 0x2100, balance, VnRewardPointsProc, 0, nullptr);
    // Starts hidden, so the layout reserves neither height nor gap for the price until it is
    // shown.
    FrameCreate(m_frameId, 0x1100 | FRAME_STYLE_HIDDEN, price, VnRewardPointsProc, 0, nullptr);
    if (const uint32_t text =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, help, CtlTextMlProc, 0, nullptr))
        CtlTextMlSetText(text, TextEncode(helpText));
}
