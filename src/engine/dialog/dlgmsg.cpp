// The message dialog. Children by code: 0 the icon, 1 the message (a scroll view over a
// marked-up text page), 2 and 4-6 push buttons, 3 the check box. Buttons stand in a row at
// the lower right, button 2 rightmost; the icon stands at the upper left and the message
// fills what the others leave. All dialogs share one icon image list.
#include "engine/dialog/dlgapi.h"

#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/event/eventapi.h"

namespace {

constexpr uint32_t CODE_ICON = 0;
constexpr uint32_t CODE_VIEW = 1;
constexpr uint32_t CODE_BTN2 = 2;
constexpr uint32_t CODE_CHECK = 3;
// Layout and Measure both use this and the icon's size; if they disagreed, the dialog would ask
// for a size its contents do not fit.
constexpr float MIN_BUTTON_WIDTH = 120;
constexpr float ICON_SIZE = 56;
constexpr uint32_t ICON_STYLES =
    DLG_MSG_STYLE_ICON_WARNING | DLG_MSG_STYLE_ICON_QUESTION | DLG_MSG_STYLE_ICON_INFO;

// The list is a reference of its own, made by duplicating the caller's handle. quitHandler keeps a
// second call of DlgMsgSetImageList from registering OnQuit twice.
struct SharedIcons {
    HFrameImageList list = nullptr;
    bool quitHandler = false;
};

SharedIcons& Icons() {
    static SharedIcons s_icons;
    return s_icons;
}

void OnQuit(const EventDispatchRecord*, const void*) {
    IDlgMsgReleaseImageList();
    // Cleared so that a list set afterwards registers the handler again and is released in its
    // turn.
    Icons().quitHandler = false;
}

// With several icon styles the warning wins, then the information icon. The question is what
// remains, as Create makes an icon only when at least one of the three styles is set.
uint32_t IconIndex(uint32_t styles) {
    if (styles & DLG_MSG_STYLE_ICON_WARNING)
        return 2;
    return (styles & DLG_MSG_STYLE_ICON_INFO) ? 0 : 1;
}

// The icon shows its image of the shared list; without the list it stays empty.
void SetIcon(uint32_t icon, uint32_t styles) {
    HFrameImageList list = Icons().list;
    if (!list || !icon)
        return;
    CtlImageProps props = {nullptr, {0, 0}, {0, 0}, FrameImageListGetImageDims(list)};
    // Fills in the texture size and position as well as the material. The material's handle
    // belongs to this function and is closed after the icon has handled the message.
    props.material = FrameImageListGetImage(list, IconIndex(styles), &props.texSize, &props.texPos);
    if (!props.material)
        return;
    FrameSendMsg(icon, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
    HandleClose(props.material);
}

struct Button {
    uint32_t code;
    uint32_t styles;
};

// Carries a plain number in the argument pointer of a message; the receiver casts it back and
// never reads through it.
const void* Value(uintptr_t v) {
    return reinterpret_cast<const void*>(v);
}

// Chooses one to three push buttons. LEFT counts as a pair only together with OK, and THIRD needs
// YES: THIRD, YES and OK give buttons 6, 4 and 2, while THIRD and YES alone give 6 and 4. The
// style words differ with a button's place in the set.
void CreateButtons(uint32_t dlg, uint32_t styles) {
    Button buttons[3] = {};
    uint32_t count = 0;
    if ((styles & DLG_MSG_STYLE_BTN_LEFT) && (styles & DLG_MSG_STYLE_BTN_OK)) {
        buttons[count++] = {5, 0x224300};
        buttons[count++] = {2, 0x222300};
    } else if ((styles & DLG_MSG_STYLE_BTN_THIRD) && (styles & DLG_MSG_STYLE_BTN_YES)) {
        buttons[count++] = {6, 0x224300};
        if (styles & DLG_MSG_STYLE_BTN_OK) {
            buttons[count++] = {4, 0x220300};
            buttons[count++] = {2, 0x222300};
        } else {
            buttons[count++] = {4, 0x222300};
        }
    } else {
        // Every other combination gives a single button, even when no button style is set, so the
        // dialog can always be answered.
        buttons[count++] = {(styles & DLG_MSG_STYLE_BTN_LEFT) ? 5u : 2u, 0x226300};
    }
    // Creating a child can run code that destroys the dialog, so its validity is checked before
    // each one.
    for (uint32_t i = 0; i < count && FrameIsValid(dlg); ++i)
        FrameCreate(dlg, buttons[i].styles, buttons[i].code, CtlBtnProc, 0, nullptr);
    if ((styles & DLG_MSG_STYLE_BTN_CHECK) && FrameIsValid(dlg))
        FrameCreate(dlg, 0x8300, CODE_CHECK, CtlBtnProc, 0, nullptr);
}

// Makes the children in a fixed order: icon, message, buttons, check box. The icon's picture is
// set last, and only if dialog and icon have both outlived the rest.
void Create(uint32_t dlg, uint32_t styles, uintptr_t param) {
    uint32_t icon = 0;
    if (styles & ICON_STYLES)
        icon = FrameCreate(dlg, 0, CODE_ICON, CtlImageProc, 0, nullptr);
    CtlViewPageDesc page = {0, CtlTextMlProc, 0};
    uint32_t view = FrameCreate(dlg, 0x20300, CODE_VIEW, CtlViewProc,
                                reinterpret_cast<uintptr_t>(&page), nullptr);
    // The parameter points at a record whose first member is the text pointer. Without a record or
    // text the message starts empty and can be set later with DLG_MSG_SET_TEXT.
    const char16_t* coded = param ? *reinterpret_cast<const char16_t* const*>(param) : nullptr;
    if (coded && FrameIsValid(view))
        CtlTextMlSetText(view, coded);
    CreateButtons(dlg, styles);
    if (FrameIsValid(dlg) && icon && FrameIsValid(icon))
        SetIcon(icon, styles);
}

// Runs on FRAME_MSG_CREATED, when the children made by Create can be found. Unless a class above
// the dialog answers the query, both members stay null and nothing is added.
void AddSkins(uint32_t dlg) {
    DlgMsgSkin skin = {nullptr, nullptr};
    FrameSendMsg(dlg, DLG_MSG_SKIN_QUERY, nullptr, &skin);
    // Codes 2 to 6 take in the check box at 3 as well as the push buttons; codes this dialog does
    // not have are skipped.
    for (uint32_t code = 2; code <= 6 && skin.buttonClass; ++code) {
        if (uint32_t child = FrameGetChild(dlg, code))
            FrameAddClass(child, skin.buttonClass, 0);
    }
    uint32_t view = FrameGetChild(dlg, CODE_VIEW);
    if (skin.textClass && view)
        FrameAddClass(view, skin.textClass, 0);
}

// Notifies the parent and closes unless the parent already destroyed the dialog.
void NotifyAndClose(uint32_t dlg, uint32_t styles, uint32_t id, uintptr_t value) {
    // The parent hears first, while the children still exist, so it can still ask whether the box
    // is checked. As styles is a copy, it can be read even if the parent has destroyed the dialog.
    FrameNotify(dlg, id, value, 0);
    if (FrameIsValid(dlg) && !(styles & DLG_MSG_STYLE_STAY_OPEN))
        FrameDestroy(dlg);
}

void ChildNotify(uint32_t dlg, uint32_t styles, const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    // The text page sits inside the scroll view, so its notification arrives under the view's
    // code.
    case CODE_VIEW:
        if (msg->notifyId == 7)
            NotifyAndClose(dlg, styles, DLG_MSG_NOTIFY_LINK, msg->param1);
        break;
    // Reported as it happens; unlike the buttons, the check box does not close the dialog.
    case CODE_CHECK:
        if (msg->notifyId == CTL_BTN_NOTIFY_CHECKED)
            FrameNotify(dlg, DLG_MSG_NOTIFY_CHECK, 1, 0);
        else if (msg->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            FrameNotify(dlg, DLG_MSG_NOTIFY_CHECK, 0, 0);
        break;
    case 2:
    case 4:
    case 5:
    case 6: {
        // Indexed by child code, so button 5 gives DLG_MSG_NOTIFY_BTN5. The zeros stand at codes
        // that do not reach this case.
        static const uint32_t s_notify[7] = {0,
                                             0,
                                             DLG_MSG_NOTIFY_BTN2,
                                             0,
                                             DLG_MSG_NOTIFY_BTN4,
                                             DLG_MSG_NOTIFY_BTN5,
                                             DLG_MSG_NOTIFY_BTN6};
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            NotifyAndClose(dlg, styles, s_notify[msg->childCode], 0);
        break;
    }
    }
}

// From right to left, whichever of them exist: buttons 6, 4 and 2 stand with 2 at the right edge,
// then 4, then 6 at the left.
const uint32_t BUTTON_ORDER[4] = {2, 5, 4, 6};

// Takes strips off the margins one after another, so the order matters: button row, icon, check
// box, gaps, and last the message in what is left. The gaps here and the sums in Measure must be
// changed together.
void Layout(uint32_t dlg, const FrameLayoutMsg* msg) {
    FrameRectF full = {0, 0, msg->clientWidth, msg->clientHeight};
    FrameRectF m = full;
    float tallest = 0;
    for (uint32_t code : BUTTON_ORDER) {
        uint32_t btn = FrameGetChild(dlg, code);
        if (!btn)
            continue;
        FrameMarginsParams params = {4, MIN_BUTTON_WIDTH, 0, 0, 0, 0, 0};
        FramePlaceInMargins(
            btn, FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH, &m, &params);
        // Placing fills in the height the button got. The tallest one sets the height of the whole
        // row.
        tallest = std::fmax(tallest, params.height);
    }
    // The buttons used up the margins from the right. The rest of the dialog starts again from the
    // full width, less only the height of the row.
    m = full;
    FrameMarginsInset(tallest, FRAME_MARGINS_LOWER, &m);
    uint32_t icon = FrameGetChild(dlg, CODE_ICON);
    if (icon) {
        FrameMarginsParams params = {1 | 8, ICON_SIZE, ICON_SIZE, 0, 0, 0, 0};
        FramePlaceInMargins(
            icon, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH, &m, &params);
        // These 10 and the 20 taken at the right further down are the 10 + 20 that Measure adds to
        // the icon's width.
        FrameMarginsInset(10, FRAME_MARGINS_LEFT, &m);
    }
    uint32_t check = FrameGetChild(dlg, CODE_CHECK);
    if (check) {
        FrameMarginsInset(10, FRAME_MARGINS_LOWER, &m);
        FrameMarginsParams params = {};
        FramePlaceInMargins(check,
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_LEFT | FRAME_MARGINS_TAKE_HEIGHT,
                            &m, &params);
    }
    // Matches the 16 that Measure adds below the message with a check box, and the 14 without one.
    FrameMarginsInset(check ? 16.0f : 14.0f, FRAME_MARGINS_LOWER, &m);
    FrameMarginsInset(10, FRAME_MARGINS_UPPER, &m);
    if (icon)
        FrameMarginsInset(20, FRAME_MARGINS_RIGHT, &m);
    if (uint32_t view = FrameGetChild(dlg, CODE_VIEW)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(view,
                            FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &m, &params);
    }
}

FramePoint Measure(uint32_t dlg, uint32_t styles, const FrameMeasureMsg* msg) {
    const bool icon = FrameGetChild(dlg, CODE_ICON) != 0;
    // The width offered to message and check box, not the width of the result: 360, or 400 with an
    // icon. A short message can still make a narrower dialog.
    float base = ((styles & DLG_MSG_STYLE_WIDE) ? 560.0f : 360.0f) + (icon ? 40.0f : 0.0f);
    FramePoint row = {0, 0};
    for (uint32_t code : BUTTON_ORDER) {
        if (uint32_t btn = FrameGetChild(dlg, code)) {
            FramePoint size = FrameMeasure(btn, {0, 0});
            // Counted at no less than the width Layout gives, so three short buttons need 360.
            row.x += std::fmax(size.x, MIN_BUTTON_WIDTH);
            row.y = std::fmax(row.y, size.y);
        }
    }
    FramePoint check = {0, 0};
    if (uint32_t box = FrameGetChild(dlg, CODE_CHECK))
        check = FrameMeasure(box, {base, 0});
    FramePoint message = {0, 0};
    if (uint32_t view = FrameGetChild(dlg, CODE_VIEW))
        message = FrameMeasure(view, {base, msg->availHeight});
    // The widest of message with icon, button row and check box decides. An icon adds 56 + 10 + 20
    // = 86 to the message.
    float width =
        std::fmax(message.x + (icon ? ICON_SIZE + 10 + 20 : 0), std::fmax(row.x, check.x));
    float lower = FrameGetChild(dlg, CODE_CHECK) ? 10 + check.y + 16 : 14;
    // Message and icon stand side by side, so only the taller counts. With buttons 30 high, a
    // message of 100, an icon and no check box this gives 30 + 14 + 110 = 154.
    float height = row.y + lower + std::fmax(10 + message.y, icon ? ICON_SIZE : 0);
    return {std::fmax(width, 330.0f), std::fmax(height, 130.0f)};
}

void SetLabel(uint32_t dlg, uint32_t code, const void* coded) {
    uint32_t child = FrameGetChild(dlg, code);
    // Text for a button this dialog was not given, or a null text, is ignored, so callers need not
    // check which buttons exist.
    if (!child || !coded)
        return;
    CtlBtnSetText(child, static_cast<const char16_t*>(coded));
    FrameInvalidate(dlg);
}

// Asking about the check box of a dialog made without one is a caller's error and is asserted. The
// result can still be 0 if the box has been destroyed.
uint32_t CheckBox(const FrameMsgHdr* hdr) {
    ASSERTMSG(hdr->styles & DLG_MSG_STYLE_BTN_CHECK,
              "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
    return FrameGetChild(hdr->frameId, CODE_CHECK);
}

} // namespace

uint32_t DlgMsgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t dlg = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const FrameBaseQueryMsg* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->baseProc = CtlDefDlgProc;
        *query->styles |= 0x30;
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_CREATE:
        Create(dlg, hdr->styles, *static_cast<const uintptr_t*>(arg));
        return 0;
    case FRAME_MSG_CREATED:
        // Done after creation and not in Create, so the query finds the finished dialog and its
        // children.
        AddSkins(dlg);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        ChildNotify(dlg, hdr->styles, static_cast<const FrameNotifyMsg*>(arg));
        break;
    case FRAME_MSG_LAYOUT:
        Layout(dlg, static_cast<const FrameLayoutMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = Measure(dlg, hdr->styles, msg);
        break;
    }
    case DLG_MSG_IS_CHECKED: {
        ASSERTMSG(out, "isChecked");
        uint32_t box = CheckBox(hdr);
        *static_cast<uint32_t*>(out) = box ? CtlBtnIsChecked(box) : 0;
        return 0;
    }
    case DLG_MSG_SET_TEXT:
        // A null text leaves the present message as it is.
        if (uint32_t view = FrameGetChild(dlg, CODE_VIEW); view && arg)
            CtlTextMlSetText(view, static_cast<const char16_t*>(arg));
        FrameInvalidate(dlg);
        return 0;
    case DLG_MSG_SET_ICON:
        if (uint32_t icon = FrameGetChild(dlg, CODE_ICON))
            FrameSendMsg(icon, CTL_IMAGE_MSG_SET_IMAGE, arg, nullptr);
        FrameInvalidate(dlg);
        return 0;
    case DLG_MSG_SET_BTN2_TEXT:
        SetLabel(dlg, CODE_BTN2, arg);
        return 0;
    case DLG_MSG_SET_CHECKED:
        if (uint32_t box = CheckBox(hdr))
            CtlBtnSetChecked(box, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    case DLG_MSG_SET_CHECK_TEXT:
        SetLabel(dlg, CODE_CHECK, arg);
        return 0;
    case DLG_MSG_SET_BTN4_TEXT:
    case DLG_MSG_SET_BTN5_TEXT:
    case DLG_MSG_SET_BTN6_TEXT:
        // Relies on the three message ids following one another as the codes do: 77 - 76 + 4 is
        // button 5.
        SetLabel(dlg, hdr->msgId - DLG_MSG_SET_BTN4_TEXT + 4, arg);
        return 0;
    }
    // ChildNotify may have closed the dialog, so the default handling runs only while the frame is
    // still there.
    if (!FrameIsValid(dlg))
        return 0;
    return FrameDefProc(hdr, arg, out);
}

uint32_t DlgMsgIsChecked(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    // Stays 0, read as not checked, when the message is not answered.
    uint32_t checked = 0;
    FrameSendMsg(frameId, DLG_MSG_IS_CHECKED, nullptr, &checked);
    return checked;
}

void DlgMsgSetChecked(uint32_t frameId, uint32_t checked) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, DLG_MSG_SET_CHECKED, Value(checked), nullptr);
}

void DlgMsgSetText(uint32_t frameId, const char16_t* codedText) {
    ASSERTMSG(frameId, "frameId");
    // Stricter than the message itself, which accepts a null text and ignores it.
    ASSERTMSG(codedText, "codedText");
    FrameSendMsg(frameId, DLG_MSG_SET_TEXT, codedText, nullptr);
}

// The caller keeps its own handle, as only a duplicate is stored. Dialogs pick up the list when
// they are created, so it has to be set before the first one that shows an icon.
void DlgMsgSetImageList(HFrameImageList imageList) {
    ASSERTMSG(imageList, "imageList");
    IDlgMsgKeepImageList(imageList);
    if (!Icons().quitHandler) {
        EventRegisterHandler(EVENT_QUIT, OnQuit, 0);
        Icons().quitHandler = true;
    }
}

void IDlgMsgKeepImageList(HFrameImageList imageList) {
    // Duplicated before the old one is closed: if the same list is set again, its last reference
    // is not lost in between.
    HFrameImageList kept = HandleDuplicate(imageList);
    HandleCloseIfOpen(Icons().list);
    Icons().list = kept;
}

void IDlgMsgReleaseImageList() {
    HandleCloseIfOpen(Icons().list);
    // Lets SetIcon see that there is no list, and makes a second release harmless.
    Icons().list = nullptr;
}
