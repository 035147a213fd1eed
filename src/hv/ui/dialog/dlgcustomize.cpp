// The window-layout page of the options dialog. While it lives, every customizable window of
// the playing screen has a placement handle over it (shown only while the page is current);
// the page lists the windows with a visibility check box each and offers defaults and revert
// for all window positions at once. Everything it changes is a window preference: the game
// view moves its windows when those change.
#include <algorithm>
#include <new>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlplace.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/dialog/dlgconst.h"
#include "hv/ui/dialog/dlgcustomize.h"
#include "hv/ui/dialog/uidlgapi.h"

// The options dialog's page notice is the handles' show and hide.
static_assert(DLG_OPTIONS_MSG_PAGE_SHOWN == UI_PLACE_MSG_SHOW);

namespace {

constexpr uint32_t BUTTON_STYLE = 0x20100;
constexpr uint32_t CUSTOMIZE_LABEL_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t VIEW_STYLE = 0x20000;
constexpr uint32_t CUSTOMIZE_CHECK_STYLE = CTL_BTN_STYLE_CHECKBOX | 0x300;
constexpr uint32_t HANDLE_STYLE = FRAME_STYLE_HIDDEN;
constexpr uint32_t TEXT_DEFAULTS = 41930;
constexpr uint32_t TEXT_REVERT = 41982;
constexpr uint32_t TEXT_LABEL_A = 758;
constexpr uint32_t TEXT_LABEL_B = 760;
constexpr uint32_t TEXT_HEADER = 38704;
constexpr uint32_t CUSTOMIZE_TEXT_LITERAL = 8; // {literal}
constexpr float RIGHT_COLUMN = 210;
constexpr float BUTTON_MIN_WIDTH = 140;

// One customizable window as found when the page was created. Entry i belongs to the handle with
// code m_firstPlaceCode + i, so the order of the entries must stay that of the game view's arrays.
struct Entry {
    uint32_t windowCode;
    unsigned pref;
    PrefWindow saved; // the record when the page opened: revert returns to it
};

// The title goes in as the parameter of a literal text, because the check box expects coded text,
// not plain characters.
const char16_t* CheckText(uint32_t window) {
    return TextEncodeParams(CUSTOMIZE_TEXT_LITERAL, TEXT_PARAM_STR1, FrameGetTitle(window), 0u);
}

class CustomizePage {
public:
    void OnCreate(uint32_t frameId) {
        m_frameId = frameId;
        // Zeroed first, because the broadcast may find nobody to answer it. The host is then 0 and
        // the page opens with no handles, no list and both buttons disabled.
        GmWindowsRecord windows = {};
        FrameBroadcastMsg(GM_MSG_GET_WINDOWS, nullptr, &windows);
        // Comes before the handles and the enabling below, which looks the defaults button up by
        // its code. The record is a local of this call, so the list may read it only while it is
        // being created.
        CreateChildren(windows);
        m_firstPlaceCode = windows.firstPlaceCode;
        // Without a host there is nothing to customize, whatever the count says.
        const uint32_t count =
            windows.hostFrame && FrameIsValid(windows.hostFrame) ? windows.count : 0;
        for (uint32_t i = 0; i < count; ++i) {
            Entry entry = {windows.childCodes[i], windows.prefs[i], {}};
            // Taken at creation, before the page can change anything, so that revert has the
            // untouched record to go back to.
            PrefGetWindow(entry.pref, &entry.saved);
            m_entries.push_back(entry);
        }
        for (uint32_t i = 0; i < m_entries.size(); ++i) {
            // The parameters are a local of this loop pass, so their address is good only while
            // FrameCreate runs; the handle has to take what it needs during its creation.
            const UiCtlPlaceParams params = {m_entries[i].windowCode, m_entries[i].pref};
            // The handle is a child of the host window, not of the page, so that it can lie over
            // the windows. With a first code of 135, three windows get the handles 135, 136 and
            // 137.
            FrameCreate(windows.hostFrame, HANDLE_STYLE, m_firstPlaceCode + i, UiCtlPlaceProc,
                        reinterpret_cast<uintptr_t>(&params), nullptr);
        }
        // Windows may already differ from their defaults when the page opens, so this state is
        // worked out. Revert needs no such check: nothing differs from the saved records yet, and
        // CreateChildren has disabled it.
        FrameEnable(Child(DLG_CUSTOMIZE_DEFAULTS), AnyChangedFromDefault() ? 1 : 0);
        FrameRegisterMsg(m_frameId, PREF_MSG_WINDOW_CHANGED);
    }
    // The handles belong to the host window and would stay behind when the page's own children go,
    // so they are told to leave by broadcast.
    void OnDestroy() { FrameBroadcastMsg(UI_PLACE_MSG_LEAVE, nullptr, nullptr); }
    void OnChildNotify(const FrameNotifyMsg* n) {
        if (n->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        if (n->childCode == DLG_CUSTOMIZE_DEFAULTS) {
            // Counts down from the last entry: three entries are visited as 2, 1, 0. The test
            // comes before the decrement takes effect in the body, so the unsigned index never
            // wraps there and an empty list runs no pass.
            for (size_t i = m_entries.size(); i-- > 0;)
                PrefResetWindow(m_entries[i].pref);
            // Only the defaults button is settled here. Whether revert now has something to do is
            // decided in OnWindowChanged, from the saved records.
            FrameEnable(Child(DLG_CUSTOMIZE_DEFAULTS), 0);
        } else if (n->childCode == DLG_CUSTOMIZE_REVERT) {
            // Writes the records from the page's opening, which need not be the defaults;
            // OnWindowChanged then sets the defaults button to match.
            for (const Entry& entry : m_entries)
                PrefSetWindow(entry.pref, entry.saved);
            FrameEnable(Child(DLG_CUSTOMIZE_REVERT), 0);
        }
    }
    void OnWindowChanged(const PrefMsgWindow* msg) {
        // The message is broadcast for any window preference, so those without an entry here are
        // dropped before the buttons are worked out again.
        const bool ours = std::any_of(m_entries.begin(), m_entries.end(),
                                      [&](const Entry& e) { return e.pref == msg->pref; });
        if (!ours)
            return;
        // Both buttons look at all entries, not just the one that changed: one window back at its
        // default says nothing about the others.
        FrameEnable(Child(DLG_CUSTOMIZE_DEFAULTS), AnyChangedFromDefault() ? 1 : 0);
        FrameEnable(Child(DLG_CUSTOMIZE_REVERT), AnyChangedFromSaved() ? 1 : 0);
    }
    void OnLayout(const FrameLayoutMsg* msg) const;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void CreateChildren(const GmWindowsRecord& windows) {
        FrameCreate(m_frameId, BUTTON_STYLE, DLG_CUSTOMIZE_DEFAULTS, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_DEFAULTS)), nullptr);
        const uint32_t revert =
            FrameCreate(m_frameId, BUTTON_STYLE, DLG_CUSTOMIZE_REVERT, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_REVERT)), nullptr);
        FrameEnable(revert, 0);
        const uint32_t labels[][2] = {{DLG_CUSTOMIZE_LABEL_A, TEXT_LABEL_A},
                                      {DLG_CUSTOMIZE_LABEL_B, TEXT_LABEL_B},
                                      {DLG_CUSTOMIZE_HEADER, TEXT_HEADER}};
        for (const auto& label : labels) {
            // The text control takes the address of an array of text pointers, while the buttons
            // above take the text pointer itself. Mixing the two up would make the control read
            // characters as pointers.
            const char16_t* text[1] = {TextEncode(label[1])};
            FrameCreate(m_frameId, CUSTOMIZE_LABEL_STYLE, label[0], CtlTextProc,
                        reinterpret_cast<uintptr_t>(text), nullptr);
        }
        FrameSetTextStyle(Child(DLG_CUSTOMIZE_HEADER), HEADER_TEXT_STYLE);
        // The view hands this parameter on to the list's create message, which is how the list
        // gets the same window record without a broadcast of its own.
        const CtlViewPageDesc list = {0, DlgCustomizeListProc,
                                      reinterpret_cast<uintptr_t>(&windows)};
        const uint32_t view = FrameCreate(m_frameId, VIEW_STYLE, DLG_CUSTOMIZE_LIST, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&list), nullptr);
        FrameAddClass(view, UiCtlPanelProc, 0);
    }
    bool AnyChangedFromDefault() const {
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [](const Entry& e) { return !PrefIsWindowDefault(e.pref); });
    }
    // Compares the stored preferences with the saved records and keeps no flag, so a window moved
    // away and back by hand also counts as unchanged. Without entries the answer is false.
    bool AnyChangedFromSaved() const {
        return std::any_of(m_entries.begin(), m_entries.end(), [](const Entry& e) {
            PrefWindow now = {};
            PrefGetWindow(e.pref, &now);
            return !PrefWindowEqual(now, e.saved);
        });
    }

    uint32_t m_firstPlaceCode = 0;
    std::vector<Entry> m_entries;
    uint32_t m_frameId = 0;
};

// Places a child at x, from the top downwards; returns the new top.
float PlaceFromTop(uint32_t child, float x, float top, FramePoint size) {
    // Vertical positions grow upwards and a child is placed by its lower edge: a top of 400 and a
    // height of 20 put it at 380, which is also the top for the next child.
    FrameSetRect(child, {x, top - size.y}, size);
    return top - size.y;
}

// Puts the header across the top, the list at the left below it, and labels and buttons in a
// column at the right. For a width of 600 and a font height of 16, column is 390: the list ends at
// 382 and the right column starts at 398, one font height apart, with 202 left for its contents.
void CustomizePage::OnLayout(const FrameLayoutMsg* msg) const {
    const float width = msg->clientWidth;
    const float height = msg->clientHeight;
    if (width <= 0 || height <= 0)
        return;
    const float font = FrameGetFontHeight(m_frameId);
    const uint32_t header = Child(DLG_CUSTOMIZE_HEADER);
    const float headerHeight = FrameMeasure(header, {width, height}).y;
    // This one value serves twice: as the top of the right column and, since the list starts at 0,
    // as the height of the list.
    const float below = PlaceFromTop(header, 0, height, {width, headerHeight}) - font / 2;

    // On a page narrower than the right column this clamps to 0. The list then gets no width,
    // because its own clamp catches the negative value, and the labels and buttons take the space.
    const float column = std::max(0.0f, width - RIGHT_COLUMN);
    const float columnX = column + font / 2;
    const float columnWidth = std::max(0.0f, width - columnX);
    float top = below;
    for (uint32_t code : {DLG_CUSTOMIZE_LABEL_A, DLG_CUSTOMIZE_LABEL_B}) {
        const uint32_t label = Child(code);
        // The height offered is top itself, which is all the room left down to the lower edge at
        // 0.
        const FramePoint size = FrameMeasure(label, {columnWidth, top});
        top = PlaceFromTop(label, columnX, top, {std::min(size.x, columnWidth), size.y}) - font;
    }
    for (uint32_t code : {DLG_CUSTOMIZE_DEFAULTS, DLG_CUSTOMIZE_REVERT}) {
        const uint32_t button = Child(code);
        FramePoint size = FrameMeasure(button, {columnWidth, top});
        // A short button text is widened to 140 and then centred: in a column of 202 the button
        // starts 31 to the right of the column's edge.
        size.x = std::max(size.x, BUTTON_MIN_WIDTH);
        top = PlaceFromTop(button, columnX + (columnWidth - size.x) / 2, top, size);
    }
    const float listWidth = std::max(0.0f, column - font / 2);
    FrameSetRect(Child(DLG_CUSTOMIZE_LIST), {0, 0}, {listWidth, std::max(0.0f, below)});
}

// The window list: one check box per listed window, its code the window's preference id.
class CustomizeList {
public:
    // Reads the window record during this call only and keeps nothing but the preference ids,
    // since the record is a local of the page's creation.
    void OnCreate(uint32_t frameId, const GmWindowsRecord* windows) {
        m_frameId = frameId;
        const uint32_t count =
            windows->hostFrame && FrameIsValid(windows->hostFrame) ? windows->count : 0;
        for (uint32_t i = 0; i < count; ++i) {
            // A window that is not open under the host or is flagged as unlisted gets no check
            // box. The page still gives it a handle and counts it for defaults and revert.
            const uint32_t window = FrameGetChild(windows->hostFrame, windows->childCodes[i]);
            if (!window || (windows->flags[i] & GM_WINDOW_UNLISTED))
                continue;
            const unsigned pref = windows->prefs[i];
            // The preference id is the check box's code, so two windows sharing one preference
            // could not be told apart in later lookups.
            ASSERTMSG(!FrameGetChild(frameId, pref), "!FrameGetChild(frameId, childCode)");
            const uint32_t check =
                FrameCreate(frameId, CUSTOMIZE_CHECK_STYLE, pref, UiCtlBtnProc,
                            reinterpret_cast<uintptr_t>(CheckText(window)), nullptr);
            CtlBtnSetChecked(check, PrefGetWindowVisible(pref) ? 1 : 0);
            m_checks.push_back(pref);
        }
        FrameRegisterMsg(frameId, PREF_MSG_WINDOW_CHANGED);
    }
    void OnChildNotify(const FrameNotifyMsg* n) const {
        // The child's code is the preference id, so the notice says directly which window to show
        // or hide. Other notices are ignored.
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetWindowVisible(n->childCode, n->notifyId == CTL_BTN_NOTIFY_CHECKED);
    }
    void OnWindowChanged(const PrefMsgWindow* msg) const {
        // Also keeps the box right when the window is opened or closed elsewhere. A preference
        // without a check box finds no child and is skipped.
        if (const uint32_t check = FrameGetChild(m_frameId, msg->pref))
            CtlBtnSetChecked(check, (msg->window->flags & PREF_WINDOW_VISIBLE) ? 1 : 0);
    }
    // Stacks the boxes downwards without gaps in the order they were created. OnMeasure adds up
    // the same heights, so spacing added in one must be added in the other.
    void OnLayout(const FrameLayoutMsg* msg) const {
        float top = msg->clientHeight;
        for (unsigned pref : m_checks) {
            const uint32_t check = FrameGetChild(m_frameId, pref);
            const float height = FrameMeasure(check, {msg->clientWidth, msg->clientHeight}).y;
            top = PlaceFromTop(check, 0, top, {msg->clientWidth, height});
        }
    }
    // Asks for the widest box and the sum of the heights: three boxes of height 20 need 60. With
    // no boxes the size is zero by zero.
    void OnMeasure(const FrameMeasureMsg* msg) const {
        FramePoint total = {0, 0};
        for (unsigned pref : m_checks) {
            const FramePoint size =
                FrameMeasure(FrameGetChild(m_frameId, pref), {msg->availWidth, msg->availHeight});
            total.x = std::max(total.x, size.x);
            total.y += size.y;
        }
        *msg->desired = total;
    }

private:
    uint32_t m_frameId = 0;
    std::vector<unsigned> m_checks; // in list order
};

// The frame's param slot holds the object's address from the create message until the destroy
// message; use outside that span stops at the check.
template <class T> T* Instance(const FrameMsgHdr* hdr) {
    ASSERTMSG(hdr->param && *hdr->param, "ptr");
    return reinterpret_cast<T*>(*hdr->param);
}

// Memory comes from MemNew and the object is built in place, so it has to be released through Free
// and not with a plain delete. The slot must be empty, or the earlier object would be lost.
template <class T> T* Make(const FrameMsgHdr* hdr) {
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    T* made = new (MemNew(sizeof(T))) T;
    *hdr->param = reinterpret_cast<uintptr_t>(made);
    return made;
}

// Runs the destructor by hand, as its object was built in place, then returns the memory and
// clears the slot so that a later Instance call is caught.
template <class T> void Free(const FrameMsgHdr* hdr) {
    T* instance = Instance<T>(hdr);
    instance->~T();
    MemDelete(instance);
    *hdr->param = 0;
}

uintptr_t CreateParam(const void* arg) {
    return static_cast<const FrameCreateMsg*>(arg)->createParam;
}

} // namespace

uint32_t DlgCustomizeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        Make<CustomizePage>(hdr)->OnCreate(hdr->frameId);
        break;
    case FRAME_MSG_DESTROY:
        // Must come before Free: the handles' farewell is sent by the object itself.
        Instance<CustomizePage>(hdr)->OnDestroy();
        Free<CustomizePage>(hdr);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        Instance<CustomizePage>(hdr)->OnChildNotify(static_cast<const FrameNotifyMsg*>(arg));
        break;
    case FRAME_MSG_LAYOUT:
        Instance<CustomizePage>(hdr)->OnLayout(static_cast<const FrameLayoutMsg*>(arg));
        // The layout is complete here and does not go on to the default handling, unlike the other
        // messages this page handles.
        return 0;
    case PREF_MSG_WINDOW_CHANGED:
        Instance<CustomizePage>(hdr)->OnWindowChanged(static_cast<const PrefMsgWindow*>(arg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t DlgCustomizeListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto* windows = reinterpret_cast<const GmWindowsRecord*>(CreateParam(arg));
        // The page always passes its record, even when nobody filled it in, so a null here means
        // the list was created by something else.
        ASSERTMSG(windows, "data.createParam");
        Make<CustomizeList>(hdr)->OnCreate(hdr->frameId, windows);
        break;
    }
    case FRAME_MSG_DESTROY:
        Free<CustomizeList>(hdr);
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        Instance<CustomizeList>(hdr)->OnChildNotify(static_cast<const FrameNotifyMsg*>(arg));
        break;
    case FRAME_MSG_LAYOUT:
        Instance<CustomizeList>(hdr)->OnLayout(static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    case FRAME_MSG_MEASURE:
        Instance<CustomizeList>(hdr)->OnMeasure(static_cast<const FrameMeasureMsg*>(arg));
        return 0;
    case PREF_MSG_WINDOW_CHANGED:
        Instance<CustomizeList>(hdr)->OnWindowChanged(static_cast<const PrefMsgWindow*>(arg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
