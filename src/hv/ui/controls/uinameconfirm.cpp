/*
 * Decides when the accept button of a name dialog works and what a press of accept or cancel does.
 * Each change of the edit reads its text afresh, has GmNameNormalize clean it and compares it with
 * the name, and the result switches the button on or off. A press notifies first and destroys the
 * dialog second, so the listener still finds the dialog in place.
 */
#include "hv/ui/controls/uinameconfirm.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "net/gamelib/gmapi.h"

bool GmNameConfirmTyped(const char16_t* typed, const char16_t* name) {
    std::u16string cleaned = typed ? typed : u"";
    // The added zero counts towards the string's size, so the return below rebuilds the string
    // from c_str(), which ends at the first zero; comparing cleaned itself would never match.
    cleaned.push_back(0);
    GmNameNormalize(cleaned.data());
    return std::u16string(cleaned.c_str()) == (name ? name : u"");
}

bool GmNameConfirmNotify(uint32_t dialog, const char16_t* name, const FrameNotifyMsg* msg) {
    if (msg->childCode == GM_NAME_CONFIRM_EDIT && msg->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        // One unit more than the length leaves room for the terminator.
        std::vector<char16_t> typed(CtlEditGetTextLength(msg->frameId) + 1);
        CtlEditGetText(msg->frameId, uint32_t(typed.size()), typed.data());
        FrameEnable(FrameGetChild(dialog, GM_NAME_CONFIRM_ACCEPT),
                    GmNameConfirmTyped(typed.data(), name));
        return true;
    }
    if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
        return false;
    if (msg->childCode == GM_NAME_CONFIRM_ACCEPT) {
        const std::u16string copy = name ? name : u""; // the dialog's copy goes with it
        FrameNotify(dialog, GM_NAME_CONFIRM_NOTIFY_ACCEPTED,
                    reinterpret_cast<uintptr_t>(copy.c_str()), 0);
        FrameDestroy(dialog);
        return true;
    }
    if (msg->childCode == GM_NAME_CONFIRM_CANCEL) {
        FrameNotify(dialog, GM_NAME_CONFIRM_NOTIFY_CANCELLED, 0, 0);
        FrameDestroy(dialog);
        return true;
    }
    return false;
}

FramePoint GmNameConfirmMeasure(uint32_t dialog) {
    const float fh = FrameGetFontHeight(dialog);
    const FramePoint text = FrameMeasure(FrameGetChild(dialog, GM_NAME_CONFIRM_TEXT),
                                         {GM_NAME_CONFIRM_MEASURE_WIDTH, 0});
    const FramePoint edit = FrameMeasure(FrameGetChild(dialog, GM_NAME_CONFIRM_EDIT),
                                         {GM_NAME_CONFIRM_MEASURE_WIDTH, 0});
    float buttons = 0;
    for (uint32_t code : {GM_NAME_CONFIRM_ACCEPT, GM_NAME_CONFIRM_CANCEL})
        buttons = std::max(
            buttons,
            FrameMeasure(FrameGetChild(dialog, code), {GM_NAME_CONFIRM_BUTTON_WIDTH, 0}).y);
    // A text 100 wide and an edit 120 wide give the minimum of 240; the buttons add to the height
    // but have no say in the width.
    return {std::max({text.x, edit.x, GM_NAME_CONFIRM_MIN_WIDTH}),
            text.y + fh + edit.y + fh + buttons};
}
