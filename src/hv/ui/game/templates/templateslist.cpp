// The template list: the stored templates of one type as a folder view, folders first, then the
// templates that can be applied to the target, then the greyed ones, each group in natural
// order. Item codes say what an entry is: a template id x 2 + 1, a folder id x 2, ".." 0.
// The current path is kept as "\" or "\A\B\"; the store names folders without the leading
// backslash, so the store's filter is the path after it.
#include <algorithm>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctclitemplate.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/templates/templatesapi.h"

namespace {

constexpr uint32_t VIEW_STYLE = 0x20200;
constexpr uint32_t PATH_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t PATH_TEXT_STYLE = 3;
constexpr uint32_t WAIT_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t WAIT_KIND = 0;
constexpr float WAIT_FADE_SECONDS = 0.25f;
// The icon's offset and size add up to this height, 4 + 16 = 20, so a short name does not cut the
// icon. ENTRY_TEXT_LEFT likewise leaves 4 units between the 16 wide icon and the text.
constexpr float ENTRY_MIN_HEIGHT = 20;
constexpr float ENTRY_TEXT_LEFT = 20;
constexpr float ICON_SIZE = 16;
constexpr float ICON_BOTTOM = 4;
// Layer numbers double as bit positions in the paint message: LAYER_TEXT 6 is tested as 1 << 6 =
// 64.
constexpr uint32_t LAYER_HIGHLIGHT = 1;
constexpr uint32_t LAYER_ICON = 2;
constexpr uint32_t LAYER_TEXT = 6;
constexpr uint32_t TIP_PLACE_WIDE = 3;
constexpr uint32_t TIP_PLACE_NARROW = 5;
constexpr uint32_t TIP_MARGIN = 10;
constexpr uint32_t ICON_FORMAT = 0;
constexpr uint32_t ICON_TEX_OP = 7;
constexpr uint32_t ICON_COUNT = 3;

// Yields null while the frame has no instance, and the callers then pass the message on to
// UiCtlInstanceProc. The cast is unchecked, so T must be the class whose proc received the
// message.
template <class T> T* Instance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

// For messages that carry a 32-bit id in the pointer value itself. Such an argument must not be
// dereferenced.
uint32_t Word(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// The entry icons, one list for both entry kinds, held while either class is in use.
HFrameImageList& Icons() {
    static HFrameImageList s_icons = nullptr;
    return s_icons;
}
// One counter serves both instantiations of EntryProc, so the folder and template classes share a
// single image list.
uint32_t& IconUsers() {
    static uint32_t s_users = 0;
    return s_users;
}

void IconsAcquire() {
    // The test sees the count before the increment: the first user finds 0 and loads, the second
    // finds 1 and returns.
    if (IconUsers()++)
        return;
    Icons() = UiCtlImageListLoad(ICON_FORMAT, ICON_TEX_OP, 0, {16, 16}, {64, 16},
                                 TEMPLATES_ART_ENTRY_ICONS, ICON_COUNT);
}

void IconsRelease() {
    // A release without a user does nothing. From 2 the count drops to 1 and the list stays; from
    // 1 it drops to 0 and the list is closed.
    if (!IconUsers() || --IconUsers())
        return;
    HandleCloseIfOpen(Icons());
    // OnPaint tests this handle before drawing, so it must not keep the closed value.
    Icons() = nullptr;
}

// The shared look and input of both entry kinds.
class Entry : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameSetMouseFlags(m_frameId, FRAME_MOUSE_FLAGS_DEFAULT, 0);
    }
    void OnNonClientInsets(float* insets) override {
        insets[0] = 1;
        insets[1] = 0;
        insets[2] = 1;
        insets[3] = 2;
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const std::u16string name = Name();
        // The room is far larger than a name needs, so the measured width is that of the whole
        // line and not of a clipped one.
        const FrameRectF room = {0, 0, 10000, 10000};
        const FramePoint text =
            FrameMeasureText(m_frameId, name.c_str(), -1, &room, FRAME_TEXT_SINGLE_LINE,
                             FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        (void)msg;
        *msg->desired = {text.x + ENTRY_TEXT_LEFT, std::max(text.y, ENTRY_MIN_HEIGHT)};
    }
    void OnPaint(const FramePaintMsg* msg) override {
        const FrameRectF& r = msg->client;
        if (msg->layers & (1u << LAYER_HIGHLIGHT))
            UiArtDrawHighlight(m_frameId, msg->frame, FrameIsUnderMouse(m_frameId) ? 1 : 0,
                               m_selected ? 1 : 0, LAYER_HIGHLIGHT, nullptr);
        if ((msg->layers & (1u << LAYER_ICON)) && Icons()) {
            const FrameRectF icon = {r.x1, r.y1 + ICON_BOTTOM, r.x1 + ICON_SIZE,
                                     r.y1 + ICON_BOTTOM + ICON_SIZE};
            FrameAddImage(m_frameId, &icon, Icons(), IconIndex(), LAYER_ICON, nullptr);
        }
        if (msg->layers & (1u << LAYER_TEXT)) {
            const std::u16string name = Name();
            const FrameRectF text = {r.x1 + ENTRY_TEXT_LEFT, r.y1, r.x2, r.y2};
            FrameAddText(m_frameId, name.c_str(), -1, &text,
                         FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTER, FRAME_TEXT_STYLE_DEFAULT, 0,
                         Color(), nullptr, nullptr, LAYER_TEXT);
        }
    }
    // The frame id is copied first because the receiver of the select notice may destroy this
    // entry, after which no member may be read. The validity test covers the same case. Select
    // goes out before activate, so the entry has been reported as chosen by the time it is opened.
    void OnMouseDown(const FrameMouseMsg* msg) override {
        const uint32_t frame = m_frameId;
        FrameNotify(frame, TEMPLATES_ENTRY_NOTIFY_SELECT, 0, 0);
        if ((msg->doubleClick & 1) && FrameIsValid(frame))
            FrameNotify(frame, TEMPLATES_ENTRY_NOTIFY_ACTIVATE, 0, 0);
    }
    void OnMouseHover(uint32_t) override { FrameInvalidate(m_frameId); }

    // Calls must alternate: selecting a selected entry, or unselecting one that is not selected,
    // asserts.
    void Select(bool selected) {
        ASSERTMSG(m_selected != selected, selected ? "!m_selected" : "m_selected");
        m_selected = selected;
        FrameInvalidate(m_frameId);
    }
    virtual std::u16string Name() const = 0;
    virtual bool IsFolder() const = 0;
    // The meaning depends on the kind: a folder returns its id, a template returns 1 when it
    // cannot be applied to the target. Callers ask IsFolder first, as TemplatesListCompare does.
    virtual uint32_t Value() const = 0;
    virtual uint32_t IconIndex() const = 0;
    virtual uint32_t Color() const = 0;

protected:
    bool m_selected = false;
};

class FolderEntry : public Entry {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        Entry::OnCreate(msg);
        // The create parameter is the folder id, with 0 standing for the ".." entry.
        m_folder = uint32_t(msg->createParam);
    }
    std::u16string Name() const override {
        if (!m_folder)
            return u"..";
        const std::u16string path = AccountCliTemplateDirGetPath(m_folder);
        // Only the last part is shown: "A\B" becomes "B", and a path without a backslash is used
        // whole.
        const size_t slash = path.rfind(u'\\');
        return slash == std::u16string::npos ? path : path.substr(slash + 1);
    }
    bool IsFolder() const override { return true; }
    uint32_t Value() const override { return m_folder; }
    uint32_t IconIndex() const override {
        return m_folder ? TEMPLATES_ICON_FOLDER : TEMPLATES_ICON_PARENT;
    }
    uint32_t Color() const override {
        return m_selected ? TEMPLATES_ENTRY_COLOR_SELECTED : TEMPLATES_ENTRY_COLOR;
    }

private:
    uint32_t m_folder = 0;
};

class TemplateEntry : public Entry {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        Entry::OnCreate(msg);
        // The id has to be stored before Check and Tooltip, which both read it.
        m_template = uint32_t(msg->createParam);
        ASSERTMSG(m_template, "m_templateId");
        FrameRegisterMsg(m_frameId, UI_MSG_TEMPLATE_CHANGED);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_PROFESSION_BITS);
        // There is no target yet, so this leaves m_error false. The real answer comes when the
        // list sends the target.
        Check(false);
        Tooltip();
    }
    void OnAfterLayout(const FrameAfterLayoutMsg* msg) override {
        const bool wide = msg->width >= TEMPLATES_TIP_WIDE;
        FrameSetTooltipPlacement(m_frameId, TIP_MARGIN, wide ? TIP_PLACE_WIDE : TIP_PLACE_NARROW,
                                 {wide ? TEMPLATES_TIP_WIDE : 0, 0});
    }
    std::u16string Name() const override { return AccountCliTemplateGetName(m_template); }
    bool IsFolder() const override { return false; }
    uint32_t Value() const override { return m_error ? 1 : 0; }
    uint32_t IconIndex() const override { return TEMPLATES_ICON_TEMPLATE; }
    uint32_t Color() const override {
        if (m_error)
            return m_selected ? TEMPLATES_ENTRY_COLOR_GREY_SELECTED : TEMPLATES_ENTRY_COLOR_GREY;
        return m_selected ? TEMPLATES_ENTRY_COLOR_SELECTED : TEMPLATES_ENTRY_COLOR;
    }

    // The tooltip is given the target as a parameter, so it is set again here. Check then tells
    // the list if the new target changes whether the entry is greyed.
    void SetTarget(uint32_t agent) {
        if (agent == m_target)
            return;
        m_target = agent;
        Tooltip();
        Check(true);
    }
    void OnChanged(uint32_t templateId) {
        if (templateId == m_template)
            Check(true);
    }
    // Agent 0 is turned away because it would match an entry that has no target.
    void OnSecondaryChanged(uint32_t agent) {
        if (agent && agent == m_target)
            Check(true);
    }

private:
    void Tooltip() {
        const uint32_t param[2] = {m_template, m_target};
        FrameSetTooltip(m_frameId, 0, TemplatesTipProc, param, sizeof param);
    }
    // Whether the template can be applied to the target; a change is told to the list.
    void Check(bool notify) {
        // Without a target nothing is greyed.
        bool error = false;
        if (m_target) {
            const uint32_t type = AccountCliTemplateGetType(m_template);
            if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
                AccountTemplateDataSkill data;
                // A template whose data cannot be read counts as not applicable. The || stops
                // there, so the apply check does not run on data that was not filled in.
                error = !AccountCliTemplateGetSkill(m_template, &data, nullptr) ||
                        !TemplatesSkillsCanApply(m_target, data, nullptr);
            } else {
                AccountTemplateDataEquip data;
                error = !AccountCliTemplateGetEquip(m_template, &data, nullptr) ||
                        !TemplatesEquipmentCanApply(m_target, data, nullptr, nullptr);
            }
        }
        if (error == m_error)
            return;
        // The new state must be stored before the notice goes out: the list answers by sorting the
        // entry again, and the comparison asks this entry for its Value.
        m_error = error;
        FrameInvalidate(m_frameId);
        if (notify)
            FrameNotify(m_frameId, TEMPLATES_ENTRY_NOTIFY_STATE, 0, 0);
    }

    uint32_t m_template = 0;
    uint32_t m_target = 0;
    bool m_error = false;
};

// Answers the messages both entry kinds share. A return of 1 means handled and keeps EntryProc
// from passing the message on. The three queries write through out without a test, so the sender
// must supply it with the matching type.
uint32_t EntryMessage(Entry* entry, const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case TEMPLATES_ENTRY_MSG_UNSELECT:
        entry->Select(false);
        return 1;
    case TEMPLATES_ENTRY_MSG_SELECT:
        entry->Select(true);
        return 1;
    case TEMPLATES_ENTRY_MSG_IS_FOLDER:
        *static_cast<uint32_t*>(out) = entry->IsFolder() ? 1 : 0;
        return 1;
    case TEMPLATES_ENTRY_MSG_NAME:
        *static_cast<std::u16string*>(out) = entry->Name();
        return 1;
    case TEMPLATES_ENTRY_MSG_VALUE:
        *static_cast<uint32_t*>(out) = entry->Value();
        return 1;
    default:
        (void)arg;
        return 0;
    }
}

template <class T> uint32_t EntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Start and shutdown concern the window class and not one entry, so they are handled before an
    // instance is looked up. Each entry class adds one user to the icon count.
    if (hdr->msgId == FRAME_MSG_CLASS_START) {
        IconsAcquire();
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        IconsRelease();
        return 0;
    }
    if (T* entry = Instance<T>(hdr)) {
        if (EntryMessage(entry, hdr, arg, out))
            return 0;
    }
    return UiCtlInstanceProc<T>(hdr, arg, out);
}

// The result starts at 0, so an item that does not answer reads as a template that can be applied.
uint32_t EntryQuery(uint32_t item, uint32_t msg) {
    uint32_t value = 0;
    FrameSendMsg(item, msg, nullptr, &value);
    return value;
}

std::u16string EntryName(uint32_t item) {
    std::u16string name;
    FrameSendMsg(item, TEMPLATES_ENTRY_MSG_NAME, nullptr, &name);
    return name;
}

// Keeps the path, type and target, and rebuilds its entries from the template store. Reload fills
// the page at once if the store is ready and otherwise waits for OnReady. Entries report back
// through OnEntryNotify, and the owner learns of selection and activation through notices.
class List : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const CtlViewPageDesc page = {0, CtlFrameListSelectProc, 0};
        const uint32_t view = FrameCreate(m_frameId, VIEW_STYLE, TEMPLATES_LIST_VIEW, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlFrameArtProc, 0);
        // Page() looks the view up by its child code, so the view has to exist before this call.
        CtlFrameListSetSortFunc(Page(), TemplatesListCompare);
        const uint32_t path =
            FrameCreate(m_frameId, PATH_STYLE, TEMPLATES_LIST_PATH, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(path, PATH_TEXT_STYLE);
        FrameRegisterMsg(m_frameId, UI_MSG_TEMPLATE_ADDED);
        FrameRegisterMsg(m_frameId, UI_MSG_TEMPLATE_REMOVED);
        FrameRegisterMsg(m_frameId, UI_MSG_TEMPLATES_READY);
    }
    // Works from the client height towards 0: half a line of margin, the path line, another half
    // line, and the rest for the view. With height 200, font height 12 and a path of 14, top goes
    // 194, 180, 174, and the view gets 174. The wait panel covers the same area as the view.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float half = FrameGetFontHeight(m_frameId) / 2;
        float top = msg->clientHeight - half;
        if (const uint32_t path = FrameGetChild(m_frameId, TEMPLATES_LIST_PATH)) {
            const FramePoint size = FrameMeasure(path, {msg->clientWidth, 0});
            top -= size.y;
            FrameSetRect(path, {0, top}, {msg->clientWidth, size.y});
            top -= half;
        }
        const FramePoint body = {msg->clientWidth, std::max(top, 0.0f)};
        FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_LIST_VIEW), {0, 0}, body);
        if (const uint32_t wait = FrameGetChild(m_frameId, TEMPLATES_LIST_WAIT))
            FrameSetRect(wait, {0, 0}, body);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const uint32_t path = FrameGetChild(m_frameId, TEMPLATES_LIST_PATH);
        const float line = path ? FrameMeasure(path, {msg->availWidth, 0}).y : 0;
        // Takes off the path line and one font height, the two half-line margins of OnLayout, so
        // both arrive at the same view height: 200 - 14 - 12 = 174.
        const float rest = msg->availHeight - line - FrameGetFontHeight(m_frameId);
        *msg->desired = FrameMeasure(FrameGetChild(m_frameId, TEMPLATES_LIST_VIEW),
                                     {msg->availWidth, std::max(rest, 0.0f)});
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != TEMPLATES_LIST_VIEW)
            return;
        switch (msg->notifyId) {
        case CTL_FRAMELIST_NOTIFY_DESELECTED:
            // Only odd codes are passed on, so the owner hears nothing when a folder loses the
            // selection. Code 7 is reported as template 3.
            if (msg->param1 & 1)
                FrameNotify(m_frameId, TEMPLATES_LIST_NOTIFY_DESELECTED, msg->param1 / 2, 0);
            return;
        case CTL_FRAMELIST_NOTIFY_SELECTED: {
            // Code 7 becomes {3, 1}, template 3, and code 6 becomes {3, 0}, folder 3. The struct
            // lives on this stack, so the receiver has to copy what it wants to keep.
            const TemplatesListSelection selection = {uint32_t(msg->param1 / 2),
                                                      uint32_t(msg->param1 & 1)};
            FrameNotify(m_frameId, TEMPLATES_LIST_NOTIFY_SELECTED,
                        reinterpret_cast<uintptr_t>(&selection), 0);
            return;
        }
        case CTL_FRAMELIST_NOTIFY_ITEM:
            if (msg->param1)
                OnEntryNotify(*reinterpret_cast<const FrameNotifyMsg*>(msg->param1));
            return;
        default:
            return;
        }
    }

    // The buffer must hold TEMPLATES_LIST_PATH_CHARS characters. A longer path is cut to leave
    // room for the terminator.
    void CopyPath(char16_t* out) const {
        ASSERT(out);
        const size_t n = std::min<size_t>(m_path.size(), TEMPLATES_LIST_PATH_CHARS - 1);
        std::copy(m_path.begin(), m_path.begin() + n, out);
        out[n] = 0;
    }
    TemplatesListSelection Selection() const {
        uint32_t code = 0;
        // No selection is reported as template 0, which keeps it apart from {0, 0}, the ".."
        // entry.
        if (!CtlFrameListGetSelection(Page(), &code))
            return {0, 1};
        return {code / 2, code & 1};
    }
    // Opens the selected folder, or goes up one level when ".." is selected, whose id 0 reaches
    // Enter as well. A selected template is left alone.
    void EnterSelected() {
        const TemplatesListSelection selection = Selection();
        uint32_t code = 0;
        if (CtlFrameListGetSelection(Page(), &code) && !selection.isTemplate)
            Enter(selection.id);
    }
    void Reload() {
        if (m_type >= ACCOUNT_TEMPLATE_TYPES)
            return;
        // Unloading first makes the refresh read the templates anew instead of keeping what is
        // already loaded.
        AccountCliTemplateUnload(m_type);
        AccountCliTemplateRefresh(m_type);
        SetPathLine();
        if (AccountCliTemplateIsReady(m_type)) {
            Refresh();
            return;
        }
        // A second reload during the wait keeps the existing panel, so there are not two children
        // with the same code. OnReady takes the panel away.
        if (!FrameGetChild(m_frameId, TEMPLATES_LIST_WAIT)) {
            const uint32_t wait[2] = {m_type, WAIT_KIND};
            const uint32_t panel =
                FrameCreate(m_frameId, WAIT_STYLE, TEMPLATES_LIST_WAIT, TemplatesWaitProc,
                            reinterpret_cast<uintptr_t>(wait), nullptr);
            FrameSetDepth(panel, 1);
        }
    }
    void Select(const TemplatesListSelection& selection) {
        const uint32_t code = selection.id * 2 + (selection.isTemplate ? 1 : 0);
        // Id 0 without the template flag means "..", which is listed only below the root. Template
        // 0, the value Selection returns for nothing, matches neither test, so passing it back
        // clears the selection.
        const bool parent = !selection.id && !selection.isTemplate && m_path.size() > 1;
        // An id that is not listed in the current folder clears the selection too.
        if ((selection.id || parent) && CtlFrameListGetItemFrameId(Page(), code))
            CtlFrameListSetSelection(Page(), code);
        else
            CtlFrameListClearSelection(Page());
    }
    void SetTarget(uint32_t agent) {
        if (agent == m_target)
            return;
        // Stored as well as sent, because AddTemplate hands it to entries created later.
        m_target = agent;
        for (uint32_t item = FirstItem(); item; item = NextItem(item)) {
            // Only template entries, which have odd codes, handle the target message.
            if (FrameGetChildCode(item) & 1)
                FrameSendMsg(item, TEMPLATES_ENTRY_MSG_TARGET, Value(agent), nullptr);
        }
    }
    void SetType(uint32_t type) {
        ASSERTMSG(type <= ACCOUNT_TEMPLATE_TYPES, "templateType <= ACCOUNT_TEMPLATE_TYPES");
        if (type == m_type)
            return;
        m_type = type;
        // A wait panel left from before was created for the previous type, so it goes before
        // Reload can make a new one.
        if (const uint32_t wait = FrameGetChild(m_frameId, TEMPLATES_LIST_WAIT))
            FrameDestroy(wait);
        if (type == TEMPLATES_TYPE_NONE) {
            CtlFrameListClear(Page());
            return;
        }
        Reload();
    }
    void OnAdded(uint32_t templateId) {
        if (!templateId || m_type >= ACCOUNT_TEMPLATE_TYPES ||
            AccountCliTemplateGetType(templateId) != m_type || !InCurrentFolder(templateId))
            return;
        const uint32_t code = templateId * 2 + 1;
        // A refresh may have listed the template before this notice arrives. Adding it again would
        // give two items the same code.
        if (CtlFrameListGetItemFrameId(Page(), code)) {
            LogMsgA(2, "Templates: template %u is listed already", templateId);
            return;
        }
        AddTemplate(templateId);
    }
    void OnRemoved(uint32_t templateId) {
        const uint32_t code = templateId * 2 + 1;
        // A template of another type or folder has no item here, so its removal is ignored.
        if (templateId && CtlFrameListGetItemFrameId(Page(), code))
            CtlFrameListRemoveItem(Page(), code);
    }
    void OnReady(uint32_t type) {
        // Readiness of another type says nothing about this list, and Refresh asserts that its own
        // type is ready.
        if (type != m_type)
            return;
        if (const uint32_t wait = FrameGetChild(m_frameId, TEMPLATES_LIST_WAIT))
            FrameFade(wait, 1, 0, WAIT_FADE_SECONDS, FRAME_FADE_DESTROY);
        Refresh();
    }

private:
    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(m_frameId, TEMPLATES_LIST_VIEW)); }
    uint32_t FirstItem() const {
        // The item stays 0 when the page is empty, and 0 ends the loop in SetTarget.
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(Page(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        return item;
    }
    uint32_t NextItem(uint32_t item) const {
        uint32_t next = 0, code = 0;
        CtlFrameListFindItem(Page(), CTL_FRAMELIST_AFTER, FrameGetChildCode(item), &next, &code);
        return next;
    }
    // "\A\B\" becomes "A\B\". This relies on m_path holding at least its leading backslash.
    std::u16string Filter() const { return m_path.substr(1); }
    // Added templates belong to this list only when they are in its folder.
    bool InCurrentFolder(uint32_t templateId) const {
        uint32_t id = 0;
        // The id is also the cursor: it starts at 0, and each call moves it to the next template
        // until the store returns false. The whole folder is walked when the template is not in
        // it.
        while (AccountCliTemplateEnum(m_type, Filter().c_str(), &id)) {
            if (id == templateId)
                return true;
        }
        return false;
    }
    void SetPathLine() {
        char16_t folder[TEMPLATES_LIST_PATH_CHARS];
        AccountCliTemplateGetFolderPath(m_type, folder, TEMPLATES_LIST_PATH_CHARS);
        // The two parts join without a separator because m_path begins with a backslash.
        const std::u16string line = std::u16string(folder) + m_path;
        if (const uint32_t path = FrameGetChild(m_frameId, TEMPLATES_LIST_PATH))
            CtlTextSetText(path, TemplatesLiteral(line.c_str()).c_str());
    }
    void AddTemplate(uint32_t templateId) {
        const uint32_t item = CtlFrameListAddItem(Page(), 0, templateId * 2 + 1,
                                                  TemplatesListTemplateEntryProc, templateId);
        // The target can only be sent once the entry exists. If it turns out greyed, its state
        // notice asks the list to sort it again.
        if (item && m_target)
            FrameSendMsg(item, TEMPLATES_ENTRY_MSG_TARGET, Value(m_target), nullptr);
    }
    void Refresh() {
        ASSERTMSG(m_type < ACCOUNT_TEMPLATE_TYPES && AccountCliTemplateIsReady(m_type),
                  "AccountCliTemplateIsReady(m_templateType)");
        const uint32_t list = Page();
        // The selected code has to be read before the page is cleared. It can be used afterwards
        // because codes come from store ids and not from positions.
        uint32_t selected = 0;
        CtlFrameListGetSelection(list, &selected);
        CtlFrameListClear(list);
        // Added unsorted and sorted once: placing each entry by the rule would compare it with
        // half the list.
        CtlFrameListSetSortFunc(list, nullptr);
        if (m_path.size() > 1)
            CtlFrameListAddItem(list, 0, 0, TemplatesListFolderEntryProc, 0);
        const std::u16string filter = Filter();
        // Folder 5 gets code 10 and template 5 gets code 11, so the two kinds of ids cannot
        // collide in one list.
        for (uint32_t id = 0; AccountCliTemplateDirEnum(m_type, filter.c_str(), &id);)
            CtlFrameListAddItem(list, 0, id * 2, TemplatesListFolderEntryProc, id);
        for (uint32_t id = 0; AccountCliTemplateEnum(m_type, filter.c_str(), &id);)
            AddTemplate(id);
        CtlFrameListSetSortFunc(list, TemplatesListCompare);
        // The selection returns only if its code is still listed, which it may not be after a
        // change of folder.
        if (CtlFrameListGetItemFrameId(list, selected))
            CtlFrameListSetSelection(list, selected);
    }
    void Enter(uint32_t folder) {
        if (folder) {
            // The store gives the full path of the folder, so it replaces the current one: "A\B"
            // becomes "\A\B\".
            m_path = u"\\" + std::u16string(AccountCliTemplateDirGetPath(folder)) + u"\\";
        } else if (m_path.size() > 1) {
            // Going up drops the closing backslash and then the last name: "\A\B\" becomes "\A\B"
            // and then "\A\", and from there "\". At the root the size test leaves the path
            // unchanged.
            m_path.pop_back();
            m_path.resize(m_path.rfind(u'\\') + 1);
        }
        SetPathLine();
        Refresh();
    }
    void OnEntryNotify(const FrameNotifyMsg& msg) {
        // The code is copied out because Enter rebuilds the page, which removes the entry that
        // sent this notice.
        const uint32_t code = msg.childCode;
        if (msg.notifyId == TEMPLATES_ENTRY_NOTIFY_STATE) {
            CtlFrameListResortItem(Page(), code);
            return;
        }
        if (msg.notifyId != TEMPLATES_ENTRY_NOTIFY_ACTIVATE)
            return;
        if (code & 1) {
            // The owner receives the whole code here, 7 for template 3, while the selection
            // notices carry the halved id.
            FrameNotify(m_frameId, TEMPLATES_LIST_NOTIFY_ACTIVATED, code, 0);
            return;
        }
        Enter(code / 2);
        // The selection belonged to the folder just left, so the owner is told to drop it.
        FrameNotify(m_frameId, TEMPLATES_LIST_NOTIFY_DESELECTED, 0, 0);
    }

    // Begins and ends with a backslash at all times, which Filter, SetPathLine and the cutting in
    // Enter depend on.
    std::u16string m_path = u"\\";
    uint32_t m_target = 0;
    uint32_t m_type = TEMPLATES_TYPE_NONE;
};

} // namespace

// Returns 1 when item A belongs after item B and 0 otherwise, equal items included; there is no
// negative result. A folder against a template gives 0, the reverse gives 1.
int TemplatesListCompare(uint32_t itemA, uint32_t itemB) {
    const bool folderA = EntryQuery(itemA, TEMPLATES_ENTRY_MSG_IS_FOLDER) != 0;
    const bool folderB = EntryQuery(itemB, TEMPLATES_ENTRY_MSG_IS_FOLDER) != 0;
    if (folderA != folderB)
        return folderB ? 1 : 0;
    if (folderA) {
        // Code 0 is the ".." entry, which stays ahead of the named folders whatever their names
        // are.
        const bool parentA = FrameGetChildCode(itemA) == 0;
        const bool parentB = FrameGetChildCode(itemB) == 0;
        if (parentA != parentB)
            return parentB ? 1 : 0;
    } else {
        // Value is read as a greyed flag only here, where both items are known to be templates.
        const bool errorA = EntryQuery(itemA, TEMPLATES_ENTRY_MSG_VALUE) != 0;
        const bool errorB = EntryQuery(itemB, TEMPLATES_ENTRY_MSG_VALUE) != 0;
        if (errorA != errorB)
            return errorA ? 1 : 0;
    }
    const std::u16string nameA = EntryName(itemA);
    const std::u16string nameB = EntryName(itemB);
    return CtlTextNaturalCompare(nameA.c_str(), nameB.c_str()) > 0 ? 1 : 0;
}

uint32_t TemplatesListFolderEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return EntryProc<FolderEntry>(hdr, arg, out);
}

// Handles what only template entries understand and leaves the rest to the shared EntryProc.
// Target and template changes arrive as the id itself, the profession notice as a pointer to the
// agent id.
uint32_t TemplatesListTemplateEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (TemplateEntry* entry = Instance<TemplateEntry>(hdr)) {
        switch (hdr->msgId) {
        case TEMPLATES_ENTRY_MSG_TARGET:
            entry->SetTarget(Word(arg));
            return 0;
        case UI_MSG_TEMPLATE_CHANGED:
            entry->OnChanged(Word(arg));
            return 0;
        case UI_MSG_CHAR_PROFESSION_BITS:
            if (arg)
                entry->OnSecondaryChanged(*static_cast<const uint32_t*>(arg));
            return 0;
        default:
            break;
        }
    }
    return EntryProc<TemplateEntry>(hdr, arg, out);
}

// Turns messages into calls on the list. Until an instance exists, everything goes to
// UiCtlInstanceProc, as do messages without a case here.
uint32_t TemplatesListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (List* list = Instance<List>(hdr)) {
        switch (hdr->msgId) {
        case TEMPLATES_LIST_MSG_GET_PATH:
            // The sender's buffer has no length with it, so it must have the full size that
            // CopyPath expects.
            list->CopyPath(static_cast<char16_t*>(out));
            return 0;
        case TEMPLATES_LIST_MSG_SELECTION:
            ASSERT(out);
            *static_cast<TemplatesListSelection*>(out) = list->Selection();
            return 0;
        case TEMPLATES_LIST_MSG_ENTER:
            list->EnterSelected();
            return 0;
        case TEMPLATES_LIST_MSG_RELOAD:
            list->Reload();
            return 0;
        case TEMPLATES_LIST_MSG_SELECT:
            ASSERT(arg);
            list->Select(*static_cast<const TemplatesListSelection*>(arg));
            return 0;
        case TEMPLATES_LIST_MSG_TARGET:
            list->SetTarget(Word(arg));
            return 0;
        case TEMPLATES_LIST_MSG_TYPE:
            list->SetType(Word(arg));
            return 0;
        case UI_MSG_TEMPLATE_ADDED:
            list->OnAdded(Word(arg));
            return 0;
        case UI_MSG_TEMPLATE_REMOVED:
            list->OnRemoved(Word(arg));
            return 0;
        case UI_MSG_TEMPLATES_READY:
            list->OnReady(Word(arg));
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<List>(hdr, arg, out);
}
