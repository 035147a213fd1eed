// The drop menu: a toggle button that opens a list of entries below it, each an optional
// icon and a label that lights up under the mouse; and the toggle icon that such buttons and
// the game windows' icon buttons derive from.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlconst.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlint.h"

namespace {

// These codes identify the two children, both for looking them up and for telling their
// notifications apart.
constexpr uint32_t CHILD_BUTTON = 0;
constexpr uint32_t CHILD_LIST = 1;
constexpr uint32_t BUTTON_STYLE = 128;
constexpr uint32_t DROP_MENU_LIST_STYLE =
    FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP | CTL_FRAMELIST_STYLE_FIT_WIDTH;
constexpr uint32_t ENTRY_CODE = 0;
// Separators carry a different code from entries, so FromList ignores whatever they send.
constexpr uint32_t SEPARATOR_CODE = 1;
constexpr uint32_t ENTRY_ICON = 0;
constexpr uint32_t ENTRY_LABEL = 1;
constexpr uint32_t LABEL_STYLE =
    FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t ICON_STYLE = 0x1300;
constexpr uint32_t COLOR_OFF = 0xFFA0A0A0;
constexpr uint32_t COLOR_HOVER = 0xFFFFEAB8;
// This one is a frame style fixed by the creator; the next two are bits in the toggle's own
// m_flags.
constexpr uint32_t TOGGLE_ICON_ONLY = 0x1000;
constexpr uint32_t TOGGLE_HIGHLIGHTED = 0x1;
constexpr uint32_t TOGGLE_TOGGLED = 0x2;
constexpr uint32_t MSG_BUTTON_SET_VALUE = 71;

// Button user value 1: the list just closed by losing the focus and must not reopen on the
// click that took it.
constexpr uint32_t BUTTON_HOLD_CLOSED = 1;

// The menu has no fields of its own. It is open exactly while the list child exists, and the hold
// after closing is kept in the button's user data. Opening goes from the button's ON notice to a
// new list and then to the OPENED notice, whose receiver is expected to add the entries.
class UiCtlDropMenu : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const UiDropMenuParams* params =
            reinterpret_cast<const UiDropMenuParams*>(msg->createParam);
        // The parameters are required, since the button's procedure comes from them.
        ASSERTMSG(params, "msg.createParam");
        FrameCreate(m_frameId, BUTTON_STYLE, CHILD_BUTTON, params->buttonProc, params->buttonParam,
                    nullptr);
    }
    void OnEnable(uint32_t enabled) override {
        // A disabled menu must not leave its list open, so the list goes before the button is
        // disabled.
        if (!enabled)
            CloseList();
        if (uint32_t button = Button())
            FrameEnable(button, enabled);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == CHILD_BUTTON)
            FromButton(msg->notifyId);
        else if (msg->childCode == CHILD_LIST)
            FromList(msg);
    }
    // Ends the hold that FromList set when the list closed. It unregisters itself at once, so it
    // runs for one update per closing.
    void OnPreRenderUpdate(const FrameUpdateMsg*) override {
        if (uint32_t button = Button())
            FrameSetUserData(button, 0);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_UPDATE);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        // The menu takes the size of its button; without one the caller's value stays as it was.
        if (uint32_t button = Button())
            *msg->desired = FrameMeasure(button, {msg->availWidth, msg->availHeight});
    }
    uint32_t Message(uint32_t msgId, const void* arg, void* out) {
        // This is 0 while the menu is closed. Entries and separators can therefore be added only
        // while it is open, normally in answer to the OPENED notice.
        uint32_t list = FrameGetChild(m_frameId, CHILD_LIST);
        switch (msgId) {
        case UI_DROPMENU_MSG_ADD:
        case UI_DROPMENU_MSG_ADD_DISABLED:
            ASSERTMSG(list, "listFrame");
            AddEntry(list, static_cast<const UiDropMenuEntryMsg*>(arg),
                     msgId == UI_DROPMENU_MSG_ADD);
            return 0;
        case UI_DROPMENU_MSG_ADD_SEPARATOR: {
            ASSERTMSG(list, "listFrame");
            // Here out is an input: it may point to a procedure that replaces the standard
            // separator. A null pointer or a null procedure selects the standard one.
            FrameProc proc = out && *static_cast<FrameProc*>(out) ? *static_cast<FrameProc*>(out)
                                                                  : UiCtlSeparatorProc;
            CtlFrameListItemDesc desc = {0, SEPARATOR_CODE, proc, 0};
            FrameSendMsg(list, CTL_FRAMELIST_MSG_ADD, &desc, nullptr);
            return 0;
        }
        case UI_DROPMENU_MSG_GET_BUTTON:
            ASSERTMSG(out, "buttonFrameId");
            *static_cast<uint32_t*>(out) = Button();
            return 0;
        case UI_DROPMENU_MSG_REFILL:
            // An open list is emptied and the OPENED notice sent again, so its receiver fills it
            // the same way as at first. A closed menu needs nothing, because the next opening
            // fills a new list.
            if (list) {
                FrameSendMsg(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
                FrameNotify(m_frameId, UI_DROPMENU_NOTIFY_OPENED, 0, 0);
            }
            return 0;
        case UI_DROPMENU_MSG_BUTTON_VALUE:
            return Button() ? FrameSendMsg(Button(), MSG_BUTTON_SET_VALUE, arg, nullptr) : 0;
        }
        return 0;
    }

private:
    uint32_t Button() const { return FrameGetChild(m_frameId, CHILD_BUTTON); }
    void CloseList() {
        if (uint32_t list = FrameGetChild(m_frameId, CHILD_LIST))
            FrameDestroy(list);
    }
    void FromButton(uint32_t notifyId) {
        uint32_t button = Button();
        if (notifyId == UI_TOGGLE_NOTIFY_OFF) {
            CloseList();
            return;
        }
        if (notifyId != UI_TOGGLE_NOTIFY_ON)
            return;
        // A click on the button while the list is open first closes the list, which sets the hold,
        // and then toggles the button on. Without this check that click would open the list again.
        // A null argument switches the toggle back off, and UiCtlIconToggle does that without a
        // notice, so this function is not entered again.
        if (FrameGetUserData(button) == BUTTON_HOLD_CLOSED) {
            FrameSendMsg(button, UI_TOGGLE_MSG_SET_TOGGLED, nullptr, nullptr);
            return;
        }
        ASSERTMSG(!FrameGetChild(m_frameId, CHILD_LIST),
                  "!FrameGetChild(thisFrame, CTL_LIST_ENTRIES)");
        uint32_t list =
            FrameCreate(m_frameId, DROP_MENU_LIST_STYLE, CHILD_LIST, CtlFrameListProc, 0, nullptr);
        if (!list)
            return;
        // The list must exist before the OPENED notice goes out, because the receiver answers with
        // add messages that look it up.
        FrameAddClass(list, UiCtlTipProc, 0);
        FrameSetAnchoredRect(list, {0, 0}, {0, 0}, 18);
        FrameNotify(m_frameId, UI_DROPMENU_NOTIFY_OPENED, 0, 0);
    }
    void FromList(const FrameNotifyMsg* msg) {
        if (msg->notifyId == FRAME_NOTIFY_DESTROYING) {
            // The button is released and held closed however the list came to be destroyed.
            // Registering for the update below is what later lifts the hold; without it the button
            // would refuse to open from then on.
            if (uint32_t button = Button()) {
                FrameSetUserData(button, BUTTON_HOLD_CLOSED);
                FrameSendMsg(button, UI_TOGGLE_MSG_SET_TOGGLED, nullptr, nullptr);
            }
            FrameRegisterMsg(m_frameId, FRAME_MSG_UPDATE);
            return;
        }
        if (msg->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        // The list wraps the notice of its item: param1 holds the address of the item's own
        // message. Only an entry reporting that it was chosen gets past the next check.
        const FrameNotifyMsg* item = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
        if (!item || item->childCode != ENTRY_CODE || item->notifyId != UI_MENUENTRY_NOTIFY_CHOSEN)
            return;
        // The value has to be read before the list is closed, because closing destroys the entry
        // that holds it.
        uint32_t value = FrameGetUserData(item->frameId);
        // Closing sends notices whose receivers may destroy this menu too. The copied id allows
        // the check afterwards without touching the object.
        uint32_t id = m_frameId;
        CloseList();
        if (FrameIsValid(id))
            FrameNotify(id, UI_DROPMENU_NOTIFY_CHOSEN, value, 0);
    }
    void AddEntry(uint32_t list, const UiDropMenuEntryMsg* msg, bool enabled) {
        // A custom entry procedure receives the same parameters as the standard one and must send
        // the same chosen notice to be picked up by FromList.
        FrameProc proc = msg->entry.entryProc ? msg->entry.entryProc : UiCtlDropMenuEntryProc;
        CtlFrameListItemDesc desc = {enabled ? 0u : FRAME_STYLE_DISABLED, ENTRY_CODE, proc,
                                     reinterpret_cast<uintptr_t>(&msg->entry)};
        uint32_t entry = 0;
        FrameSendMsg(list, CTL_FRAMELIST_MSG_ADD, &desc, &entry);
        // The user value is stored on the entry frame and comes back as the value of the menu's
        // CHOSEN notice.
        if (entry)
            FrameSetUserData(entry, msg->userValue);
    }
};

// The entry only reports a choice and leaves closing the list to the menu. Its colours follow the
// enabled and hover states and are worked out again on every change of either.
class UiCtlMenuEntry : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const UiDropMenuEntryParams* params =
            reinterpret_cast<const UiDropMenuEntryParams*>(msg->createParam);
        ASSERTMSG(params, "msg.createParam");
        // Icon and label are both optional, and UpdateLook copes with either one being absent.
        if (params->iconProc)
            FrameCreate(m_frameId, ICON_STYLE, ENTRY_ICON, params->iconProc, params->iconParam,
                        nullptr);
        if (params->codedLabel) {
            // The text control is given the address of a one element array of strings. The array
            // is a local, so it can be read only during the creation call.
            const char16_t* coded[1] = {params->codedLabel};
            FrameCreate(m_frameId, LABEL_STYLE, ENTRY_LABEL, CtlTextProc,
                        reinterpret_cast<uintptr_t>(coded), nullptr);
        }
        UpdateLook();
    }
    void OnEnable(uint32_t) override { UpdateLook(); }
    void OnMouseHover(uint32_t) override { UpdateLook(); }
    void OnPaint(const FramePaintMsg* paint) override {
        if (paint->layers & 1)
            UiArtDrawHighlight(m_frameId, paint->frame, FrameIsUnderMouse(m_frameId), 0, 0,
                               nullptr);
    }
    void OnNonClientInsets(float* insets) override { UiCtlSetInsets(insets, 0, 2, 0, 2); }
    void OnMouseUp(const FrameMouseMsg* msg) override {
        // Only button 0 counts, and only if it is let go over the entry, so dragging off before
        // the release cancels the choice.
        if (msg->button == 0 && msg->over)
            FrameNotify(m_frameId, UI_MENUENTRY_NOTIFY_CHOSEN, 0, 0);
    }

private:
    void UpdateLook() {
        bool enabled = FrameIsEnabled(m_frameId);
        bool hover = FrameIsUnderMouse(m_frameId);
        if (uint32_t label = FrameGetChild(m_frameId, ENTRY_LABEL)) {
            // Disabled comes before hover, so a greyed entry does not light up under the mouse.
            // The icon follows the same rule below.
            uint32_t color = !enabled ? COLOR_OFF : hover ? COLOR_HOVER : COLOR_TEXT;
            CtlTextSetColor(label, &color);
        }
        // The highlight value travels in the pointer itself, not behind it, matching how
        // UiCtlIconToggle reads its argument.
        if (uint32_t icon = FrameGetChild(m_frameId, ENTRY_ICON))
            FrameSendMsg(icon, UI_TOGGLE_MSG_SET_HIGHLIGHT,
                         reinterpret_cast<const void*>(uintptr_t(hover && enabled)), nullptr);
        FrameInvalidate(m_frameId);
    }
};

// The drawing goes through FrameDrawElement with toggle element codes, so a class derived from
// this one can supply its own face, icon and highlight while the state handling stays here.
class UiCtlIconToggle : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The creation parameter is the address of the value, unlike the later set message, which
        // carries the value itself. Null means 0.
        m_value = msg->createParam ? *reinterpret_cast<const uint32_t*>(msg->createParam) : 0;
        if (FrameTestStyles(m_frameId, TOGGLE_ICON_ONLY))
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
    }
    void OnPaint(const FramePaintMsg* paint) override {
        bool toggled = m_flags & TOGGLE_TOGGLED;
        if ((paint->layers & 1) && !FrameTestStyles(m_frameId, TOGGLE_ICON_ONLY))
            FrameDrawElement(m_frameId,
                             toggled ? UI_TOGGLE_ELEMENT_FACE_ON : UI_TOGGLE_ELEMENT_FACE_OFF, 0,
                             &paint->frame, 0, nullptr);
        if (paint->layers & 2)
            FrameDrawElement(m_frameId,
                             toggled ? UI_TOGGLE_ELEMENT_ICON_ON : UI_TOGGLE_ELEMENT_ICON_OFF,
                             m_value, &paint->frame, 1, nullptr);
        // A toggled button shows no highlight, even under the mouse.
        if ((paint->layers & 4) && !toggled &&
            ((m_flags & TOGGLE_HIGHLIGHTED) || FrameIsUnderMouse(m_frameId)))
            FrameDrawElement(m_frameId, UI_TOGGLE_ELEMENT_HIGHLIGHT, 0, &paint->frame, 2, nullptr);
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button != 0)
            return;
        // The state flips on the press, not the release. It is changed before the notice goes out,
        // because the receiver may answer at once by setting it back, as the drop menu does during
        // its hold.
        m_flags ^= TOGGLE_TOGGLED;
        FrameInvalidate(m_frameId);
        FrameNotify(m_frameId,
                    (m_flags & TOGGLE_TOGGLED) ? UI_TOGGLE_NOTIFY_ON : UI_TOGGLE_NOTIFY_OFF, 0, 0);
    }
    void OnMouseHover(uint32_t hover) override { SetFlag(TOGGLE_HIGHLIGHTED, hover != 0); }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        // The icon is square, limited by the smaller side and by 24: 100 by 18 gives 18, and 100
        // by 40 gives 24.
        float side = std::min(std::min(msg->availWidth, msg->availHeight), 24.0f);
        *msg->desired = {side, side};
    }
    uint32_t Message(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case UI_TOGGLE_MSG_SET_HIGHLIGHT:
            SetFlag(TOGGLE_HIGHLIGHTED, CtlArg(arg) != 0);
            break;
        case UI_TOGGLE_MSG_SET_VALUE:
            m_value = uint32_t(CtlArg(arg));
            FrameInvalidate(m_frameId);
            break;
        case UI_TOGGLE_MSG_SET_TOGGLED:
            SetFlag(TOGGLE_TOGGLED, CtlArg(arg) != 0);
            break;
        }
        return 0;
    }

private:
    // Repaints only when a bit really changes and sends no notice, so setting the toggle from code
    // does not look like a click.
    void SetFlag(uint32_t flag, bool on) {
        uint32_t flags = on ? m_flags | flag : m_flags & ~flag;
        if (flags == m_flags)
            return;
        m_flags = flags;
        FrameInvalidate(m_frameId);
    }

    uint32_t m_flags = 0;
    // Handed to FrameDrawElement with the icon element, to tell the drawer which icon is meant.
    uint32_t m_value = 0;
};

} // namespace

uint32_t UiCtlDropMenuProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The range test relies on the menu's messages having consecutive numbers. They go to the
    // object only once the class slot holds one; before that they take the common path, which also
    // serves the ordinary frame messages.
    if (hdr->msgId >= UI_DROPMENU_MSG_ADD && hdr->msgId <= UI_DROPMENU_MSG_BUTTON_VALUE &&
        hdr->param && *hdr->param)
        return static_cast<UiCtlDropMenu*>(UiCtlInstanceGet(hdr))->Message(hdr->msgId, arg, out);
    return UiCtlInstanceProc<UiCtlDropMenu>(hdr, arg, out);
}

uint32_t UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<UiCtlMenuEntry>(hdr, arg, out);
}

uint32_t UiCtlIconToggleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Works like the drop menu's procedure, with the toggle's own message range. The cast holds
    // because this procedure's slot is filled with a UiCtlIconToggle.
    if (hdr->msgId >= UI_TOGGLE_MSG_SET_HIGHLIGHT && hdr->msgId <= UI_TOGGLE_MSG_SET_TOGGLED &&
        hdr->param && *hdr->param)
        return static_cast<UiCtlIconToggle*>(UiCtlInstanceGet(hdr))->Message(hdr->msgId, arg);
    return UiCtlInstanceProc<UiCtlIconToggle>(hdr, arg, out);
}
