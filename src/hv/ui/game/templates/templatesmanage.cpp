// The template management dialog: both kinds of stored templates on two pages, deleted and
// renamed from there. Renaming writes the template under the new name (never over another)
// and removes the old file; every outcome is a local chat line.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctclitemplate.h"
#include "hv/comm/commapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/templates/templatesconst.h"
#include "hv/ui/game/templates/templatesdlg.h"

namespace {

// Three frame classes work together here. Manage is the outer dialog and hosts a page control,
// Page runs once per template type with its own list and buttons, and Rename is a modal child of a
// Page. Control goes down through create parameters and list messages and comes back up as
// notifications: the list tells its Page about selection changes, a Page asks Manage to close, and
// Rename asks its Page for the folder path and type. The selection is not stored in Page but read
// from the list each time, so the list must exist before a button handler runs.
constexpr uint32_t PAGES_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t RENAME_STYLE = FRAME_STYLE_MODAL | FRAME_STYLE_POPUP;
constexpr uint32_t RENAME_EDIT_STYLE = 0x20300;
constexpr uint32_t RENAME_LABEL_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t RENAME_DIALOG_FLAGS = 65;
constexpr uint32_t TEXT_SKILL_PAGE = 54206;
constexpr uint32_t TEXT_EQUIP_PAGE = 54205;
constexpr uint32_t MANAGE_TEXT_CLOSE = 40;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_DELETE = 54202;
constexpr uint32_t TEXT_RENAME = 63266;
constexpr uint32_t TEXT_RENAME_LABEL = 63267;
constexpr uint32_t TEXT_RENAME_TITLE = 63268;
constexpr uint32_t TEXT_RENAMED = 63269;
constexpr uint32_t TEXT_NOT_RENAMED = 63270;
// Page::Delete picks one of these three: deleted, failed with the file error, or failed for
// another reason. All three are composed with the same two parameters, type name and template
// name.
constexpr uint32_t TEXT_DELETED = 54102;
constexpr uint32_t TEXT_NOT_DELETED_FILE = 54100;
constexpr uint32_t TEXT_NOT_DELETED = 54101;
// Private code between Page and Manage. Page raises it on its own frame, the page control wraps it
// in a CtlPageNotice, and Manage compares the inner notifyId with it.
constexpr uint32_t PAGE_NOTIFY_CLOSE = 6;
constexpr float DIALOG_WIDTH = 370;
constexpr float DIALOG_HEIGHT = 200;
// Space between the button row and the list, added to the list's origin and taken off its height
// in Page::OnLayout.
constexpr float MANAGE_LIST_GAP = 2;

// A button row from the right edge leftward, at least 100 wide each; the row's height.
float PlaceRightward(uint32_t parent, std::initializer_list<uint32_t> codes, float width,
                     float gap) {
    // right is the edge still free. With width 370, gap 8 and three buttons 100 wide, the buttons
    // land at x 270, 162 and 54, in the order of codes.
    float right = width, row = 0;
    for (uint32_t code : codes) {
        const uint32_t button = FrameGetChild(parent, code);
        const FramePoint size = TemplatesButtonSize(button, width);
        // A button measured with zero width gets no rect and uses up no gap, so the next code
        // takes its slot.
        if (!size.x)
            continue;
        FrameSetRect(button, {right - size.x, 0}, size);
        right -= size.x + gap;
        row = std::max(row, size.y);
    }
    return row;
}

// The outer frame. It owns the page control and the label texts, fills itself with the pages, and
// destroys itself when a page asks for it.
class Manage : public UiCtlInstance {
public:
    // The create parameter is a pointer to a template type, not the type itself as in Page. A null
    // pointer and TEMPLATES_TYPE_NONE both end on the skill page, so the assert below only meets a
    // type the caller really chose.
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* initial = reinterpret_cast<const uint32_t*>(msg->createParam);
        uint32_t type = initial ? *initial : TEMPLATES_TYPE_NONE;
        if (type == TEMPLATES_TYPE_NONE)
            type = ACCOUNT_TEMPLATE_TYPE_SKILL;
        ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "initialTemplateType < ACCOUNT_TEMPLATE_TYPES");
        const uint32_t pages =
            FrameCreate(m_frameId, PAGES_STYLE, TEMPLATES_MANAGE_PAGES, UiCtlPageProc, 0, nullptr);
        // Indexed by template type, so the order here must follow the type values. The loop uses
        // the same index as label, page code and create parameter.
        const uint32_t labels[ACCOUNT_TEMPLATE_TYPES] = {TEXT_SKILL_PAGE, TEXT_EQUIP_PAGE};
        for (uint32_t page = 0; page < ACCOUNT_TEMPLATE_TYPES; ++page) {
            // The encoded text is kept in a member because the page control receives a pointer to
            // its characters. A local string would leave that pointer dangling once OnCreate
            // returns.
            m_labels[page] = TextEncode(labels[page]);
            CtlPageAddPage(pages, reinterpret_cast<uintptr_t>(m_labels[page].c_str()), 0,
                           int32_t(page), TemplatesManagePageProc, page);
        }
        // Works because each page was added under its type as page code. It has to come after the
        // loop, when the page exists.
        CtlPageSetCurrent(pages, int32_t(type));
    }
    // A page's own notifications arrive here wrapped: the outer id says that a page spoke, and
    // param1 points to the notice with the page's id inside. Other page notices and a null pointer
    // are ignored.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != TEMPLATES_MANAGE_PAGES || msg->notifyId != CTL_PAGE_NOTIFY_PAGE)
            return;
        const auto* notice = reinterpret_cast<const CtlPageNotice*>(msg->param1);
        if (notice && notice->notifyId == PAGE_NOTIFY_CLOSE)
            FrameDestroy(m_frameId);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {DIALOG_WIDTH, DIALOG_HEIGHT};
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameSetRect(FrameGetChild(m_frameId, TEMPLATES_MANAGE_PAGES), {0, 0},
                     {msg->clientWidth, msg->clientHeight});
    }

private:
    // Backing storage for the page captions, one per template type, alive as long as the dialog
    // instance.
    std::u16string m_labels[ACCOUNT_TEMPLATE_TYPES];
};

// One page for one template type. It turns button clicks into list messages or account calls, and
// keeps the buttons in step with what the list reports as selected.
class Page : public UiCtlInstance {
public:
    // The create parameter is the type value passed by Manage. The buttons start in the state that
    // fits an untouched list: Delete and Rename disabled, Open hidden. ButtonState changes that
    // when the list first reports a selection.
    void OnCreate(const FrameCreateMsg* msg) override {
        m_type = uint32_t(msg->createParam);
        ASSERTMSG(m_type < ACCOUNT_TEMPLATE_TYPES, "m_templateType < ACCOUNT_TEMPLATE_TYPES");
        FrameCreate(m_frameId, CLOSE_STYLE, TEMPLATES_PAGE_CLOSE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(MANAGE_TEXT_CLOSE)), nullptr);
        FrameEnable(TemplatesMakeButton(m_frameId, TEMPLATES_PAGE_DELETE, TEXT_DELETE), 0);
        FrameShow(TemplatesMakeButton(m_frameId, TEMPLATES_PAGE_OPEN, TEXT_OPEN), 0);
        TemplatesMakeButton(m_frameId, TEMPLATES_PAGE_RELOAD, TEXT_RELOAD);
        FrameEnable(TemplatesMakeButton(m_frameId, TEMPLATES_PAGE_RENAME, TEXT_RENAME), 0);
        // The list is created after the buttons, so a notice it raises while being given its type
        // already finds them as children.
        const uint32_t list =
            FrameCreate(m_frameId, 0, TEMPLATES_PAGE_LIST, TemplatesListProc, 0, nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, Value(m_type), nullptr);
    }
    // Notifications from the list and the rename dialog carry their own ids, so they are handled
    // first and return. What is left counts only if it is a button click.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case TEMPLATES_PAGE_LIST:
            if (msg->notifyId == TEMPLATES_LIST_NOTIFY_DESELECTED ||
                msg->notifyId == TEMPLATES_LIST_NOTIFY_SELECTED)
                ButtonState();
            return;
        case TEMPLATES_PAGE_RENAME_DIALOG:
            FromRename(msg);
            return;
        default:
            break;
        }
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        switch (msg->childCode) {
        case TEMPLATES_PAGE_CLOSE:
            FrameNotify(m_frameId, PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case TEMPLATES_PAGE_DELETE:
            Delete();
            return;
        case TEMPLATES_PAGE_OPEN:
            // Entering a folder changes what the selection refers to, so ButtonState reads it
            // again and corrects the Open caption and the other buttons.
            FrameSendMsg(List(), TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
            ButtonState();
            return;
        case TEMPLATES_PAGE_RELOAD:
            FrameSendMsg(List(), TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
            return;
        case TEMPLATES_PAGE_RENAME:
            Rename();
            return;
        default:
            return;
        }
    }
    // Coordinates start at the button row with y 0 and run to clientHeight. Close, Delete and
    // Rename go from the right, Reload stands at the left, and the list takes the remaining
    // height.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float width = msg->clientWidth;
        const float gap = FrameGetFontHeight(m_frameId) / 2;
        float row = PlaceRightward(
            m_frameId, {TEMPLATES_PAGE_CLOSE, TEMPLATES_PAGE_DELETE, TEMPLATES_PAGE_RENAME}, width,
            gap);
        // The open button stands where delete does.
        const uint32_t close = FrameGetChild(m_frameId, TEMPLATES_PAGE_CLOSE);
        // Close was already placed by PlaceRightward. Its size is measured again because Open's x
        // depends on it: width 370, gap 8 and two sizes of 100 give 370 - 100 - 8 - 100 = 162, the
        // second slot.
        const FramePoint closeSize = TemplatesButtonSize(close, width);
        const uint32_t open = FrameGetChild(m_frameId, TEMPLATES_PAGE_OPEN);
        const FramePoint openSize = TemplatesButtonSize(open, width);
        if (openSize.x)
            FrameSetRect(open, {width - closeSize.x - gap - openSize.x, 0}, openSize);
        const uint32_t reload = FrameGetChild(m_frameId, TEMPLATES_PAGE_RELOAD);
        // Measured directly, not through TemplatesButtonSize as the others are, and its height may
        // raise the row so that the list clears it.
        const FramePoint reloadSize = FrameMeasure(reload, {width, 0});
        FrameSetRect(reload, {0, 0}, reloadSize);
        row = std::max(row, reloadSize.y);
        // With a row of 20 and a client height of 200 the list starts at 22 and is 178 high. The
        // clamp keeps the height from going negative when the frame is shorter than the buttons.
        FrameSetRect(List(), {0, row + MANAGE_LIST_GAP},
                     {width, std::max(msg->clientHeight - row - MANAGE_LIST_GAP, 0.0f)});
        // The rename dialog is a child of this page and exists only while open, so it is looked up
        // on each layout and centred: width 370 and a dialog 250 wide give x 60.
        if (const uint32_t rename = FrameGetChild(m_frameId, TEMPLATES_PAGE_RENAME_DIALOG)) {
            const FramePoint size = FrameMeasure(rename, {width, msg->clientHeight});
            FrameSetRect(rename, {(width - size.x) / 2, (msg->clientHeight - size.y) / 2}, size);
        }
    }

private:
    uint32_t List() const { return FrameGetChild(m_frameId, TEMPLATES_PAGE_LIST); }
    // The starting value {0, 1} means no template selected. It also stands if the list writes
    // nothing, so callers can rely on the pair without checking for an answer.
    TemplatesListSelection Selection() const {
        TemplatesListSelection selection = {0, 1};
        FrameSendMsg(List(), TEMPLATES_LIST_MSG_SELECTION, nullptr, &selection);
        return selection;
    }
    // Two values decide everything. A template {5, 1} shows an enabled Delete; no selection {0, 1}
    // shows Delete disabled; a folder {7, 0} shows Open; the parent entry {0, 0} shows Open with
    // the parent caption.
    void ButtonState() {
        const TemplatesListSelection selection = Selection();
        const uint32_t remove = FrameGetChild(m_frameId, TEMPLATES_PAGE_DELETE);
        const uint32_t open = FrameGetChild(m_frameId, TEMPLATES_PAGE_OPEN);
        if (selection.isTemplate) {
            FrameShow(remove, 1);
            FrameEnable(remove, selection.id != 0);
            FrameShow(open, 0);
        } else {
            TemplatesButtonText(open, selection.id ? TEXT_OPEN : TEXT_OPEN_PARENT);
            FrameShow(open, 1);
            FrameShow(remove, 0);
        }
        // Depends on isTemplate alone, so Rename is also enabled for {0, 1}. The id check in
        // Rename() makes that click do nothing.
        FrameEnable(FrameGetChild(m_frameId, TEMPLATES_PAGE_RENAME), selection.isTemplate);
        FrameInvalidateLayout(m_frameId);
    }
    // Deletes the selected template and posts the outcome. The list is not told from here, and no
    // confirmation is asked.
    void Delete() {
        const TemplatesListSelection selection = Selection();
        if (!selection.isTemplate || !selection.id) {
            LogMsgA(2, "Templates: delete pressed without a template");
            return;
        }
        // Name and type text are copied before the delete, because afterwards the id no longer
        // leads to a template and the message still needs both.
        const std::u16string name = AccountCliTemplateGetName(selection.id);
        const std::u16string typeName = TextEncode(TemplatesGetTypeName(
            AccountCliTemplateGetStore(selection.id), AccountCliTemplateGetType(selection.id)));
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        const int deleted = AccountCliTemplateDelete(selection.id, &error);
        // error is consulted only when the call reports failure. A file error has its own text,
        // and any other error falls to the general one.
        const uint32_t text = deleted                                ? TEXT_DELETED
                              : error == ACCOUNT_TEMPLATE_ERROR_FILE ? TEXT_NOT_DELETED_FILE
                                                                     : TEXT_NOT_DELETED;
        CommCliPostCodedText(TEMPLATES_CHAT_CHANNEL,
                             TextEncodeParams(text, TEXT_PARAM_CODED1, typeName.c_str(),
                                              TEXT_PARAM_STR1 + 1, name.c_str(), 0u));
    }
    // Opens the rename dialog for the selected template. The id is handed over at creation, so the
    // dialog keeps its template even if the list's selection changes later.
    void Rename() {
        const TemplatesListSelection selection = Selection();
        if (!selection.isTemplate || !selection.id)
            return;
        // One rename dialog per page: the child code is reused, so an older dialog has to go
        // before a new one is created under it.
        if (const uint32_t old = FrameGetChild(m_frameId, TEMPLATES_PAGE_RENAME_DIALOG))
            FrameDestroy(old);
        FrameCreate(m_frameId, RENAME_STYLE, TEMPLATES_PAGE_RENAME_DIALOG, TemplatesRenameProc,
                    selection.id, nullptr);
        // The new child gets its centred rect only from OnLayout, so a layout has to be requested.
        FrameInvalidateLayout(m_frameId);
    }
    // Rename's questions to its page. param1 is the address of a variable in Rename::Apply, and
    // the answer is written there before FrameNotify returns. The path is filled in by the list
    // itself, so the asker's buffer must hold TEMPLATES_LIST_PATH_CHARS. A null address is
    // ignored.
    void FromRename(const FrameNotifyMsg* msg) {
        if (msg->notifyId == TEMPLATES_RENAME_NOTIFY_PATH && msg->param1)
            FrameSendMsg(List(), TEMPLATES_LIST_MSG_GET_PATH, nullptr,
                         reinterpret_cast<char16_t*>(msg->param1));
        else if (msg->notifyId == TEMPLATES_RENAME_NOTIFY_TYPE && msg->param1)
            *reinterpret_cast<uint32_t*>(msg->param1) = m_type;
    }

    // Set once in OnCreate and given to the list; later it answers the rename dialog's type
    // question.
    uint32_t m_type = TEMPLATES_TYPE_NONE;
};

// The modal dialog asking for the new name. It knows its template's id but neither folder nor page
// type, and fetches those from the parent page by notification when the user confirms.
class Rename : public UiCtlInstance {
public:
    // The template id must not be zero; Page::Rename returns early on zero before creating this
    // frame.
    void OnCreate(const FrameCreateMsg* msg) override {
        m_template = uint32_t(msg->createParam);
        ASSERTMSG(m_template, "templateId");
        TemplatesMakeButton(m_frameId, TEMPLATES_RENAME_CANCEL, TEXT_CANCEL);
        // Confirming is off at the start because the box is empty. OnChildNotify switches it on
        // with the first character and off again when the box is cleared.
        FrameEnable(TemplatesMakeButton(m_frameId, TEMPLATES_RENAME_OK, TEXT_RENAME), 0);
        const uint32_t box = FrameCreate(m_frameId, RENAME_EDIT_STYLE, TEMPLATES_RENAME_BOX,
                                         UiCtlEditProc, 0, nullptr);
        CtlEditSetMaxChars(box, ACCOUNT_TEMPLATE_NAME_CHARS);
        FrameSetFocus(box);
        const uint32_t label = FrameCreate(m_frameId, RENAME_LABEL_STYLE, TEMPLATES_RENAME_LABEL,
                                           CtlTextProc, 0, nullptr);
        CtlTextSetText(label, TextEncode(TEXT_RENAME_LABEL));
        FrameAddClass(m_frameId, UiCtlDlgProc, RENAME_DIALOG_FLAGS);
        FrameSetTitle(m_frameId, TextEncodeParams(TEXT_RENAME_TITLE, TEXT_PARAM_STR1,
                                                  AccountCliTemplateGetName(m_template), 0u));
    }
    // Notices from the edit box are settled first, so that none of its ids is compared with the
    // button click id below.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == TEMPLATES_RENAME_BOX) {
            if (msg->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                FrameEnable(Child(TEMPLATES_RENAME_OK), Text().empty() ? 0 : 1);
            return;
        }
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        if (msg->childCode == TEMPLATES_RENAME_CANCEL)
            FrameDestroy(m_frameId);
        else if (msg->childCode == TEMPLATES_RENAME_OK)
            Apply();
    }
    // Buttons at y 0, then label and box side by side on one line as high as the taller of them.
    // With width 300, label 60 and font height 16 the box starts at x 76 and is 224 wide.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float width = msg->clientWidth;
        const float font = FrameGetFontHeight(m_frameId);
        const float row =
            PlaceRightward(m_frameId, {TEMPLATES_RENAME_CANCEL, TEMPLATES_RENAME_OK}, width, font);
        const FramePoint label = FrameMeasure(Child(TEMPLATES_RENAME_LABEL), {width, 0});
        const FramePoint box = FrameMeasure(Child(TEMPLATES_RENAME_BOX), {width, 0});
        const float line = std::max(label.y, box.y);
        FrameSetRect(Child(TEMPLATES_RENAME_LABEL), {0, row}, {label.x, line});
        FrameSetRect(Child(TEMPLATES_RENAME_BOX), {label.x + font, row},
                     {std::max(width - label.x - font, 0.0f), line});
    }
    // Wide enough for two minimum buttons, the label and three font heights, but never more than
    // is available. With a minimum of 100, font 16 and label 60 that is 308. The height is the
    // button row plus the text line plus one font height.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float font = FrameGetFontHeight(m_frameId);
        const FramePoint label = FrameMeasure(Child(TEMPLATES_RENAME_LABEL), {msg->availWidth, 0});
        const FramePoint box = FrameMeasure(Child(TEMPLATES_RENAME_BOX), {msg->availWidth, 0});
        const float buttons =
            std::max(TemplatesButtonSize(Child(TEMPLATES_RENAME_OK), msg->availWidth).y,
                     TemplatesButtonSize(Child(TEMPLATES_RENAME_CANCEL), msg->availWidth).y);
        *msg->desired = {
            std::min(msg->availWidth, 2 * TEMPLATES_BUTTON_MIN_WIDTH + 3 * font + label.x),
            buttons + std::max(label.y, box.y) + font};
    }

private:
    // Reads the box afresh on each call. The limit equals the one given to CtlEditSetMaxChars, and
    // the zeroed buffer yields an empty string for an empty box.
    std::u16string Text() const {
        char16_t text[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
        CtlEditGetText(Child(TEMPLATES_RENAME_BOX), ACCOUNT_TEMPLATE_NAME_CHARS, text);
        return text;
    }
    // Joins the list's current folder and the typed text, renames, posts the result and closes.
    // The dialog closes after a refused rename too, so trying again means opening it again.
    void Apply() {
        const std::u16string text = Text();
        if (text.empty()) {
            LogMsgA(2, "Templates: rename pressed without a name");
            return;
        }
        // Zeroed, so an unanswered request counts as an empty path. At the top folder the answer
        // is a single backslash, and typing B\Moved gives \B\Moved.
        char16_t path[TEMPLATES_LIST_PATH_CHARS] = {};
        FrameNotify(m_frameId, TEMPLATES_RENAME_NOTIFY_PATH, reinterpret_cast<uintptr_t>(path), 0);
        const std::u16string full = path + text;
        // Copied before the rename, since both messages name the template as it was called before.
        const std::u16string old = AccountCliTemplateGetName(m_template);
        uint32_t error = ACCOUNT_TEMPLATE_ERROR_NONE;
        // The return value is not used; error, preset to none, decides between the two messages.
        AccountCliTemplateRename(m_template, full.c_str(), &error);
        // Stays TEMPLATES_TYPE_NONE if the page does not answer, and the range check below then
        // picks the no-name text in place of a type name.
        uint32_t type = TEMPLATES_TYPE_NONE;
        FrameNotify(m_frameId, TEMPLATES_RENAME_NOTIFY_TYPE, reinterpret_cast<uintptr_t>(&type), 0);
        const std::u16string typeName = TextEncode(
            type < ACCOUNT_TEMPLATE_TYPES ? TemplatesGetTypeName(0, type) : TEMPLATES_TEXT_NO_NAME);
        const std::u16string message =
            error == ACCOUNT_TEMPLATE_ERROR_NONE
                ? TextEncodeParams(TEXT_RENAMED, TEXT_PARAM_CODED1, typeName.c_str(),
                                   TEXT_PARAM_STR1 + 1, old.c_str(), TEXT_PARAM_STR1 + 2,
                                   full.c_str(), 0u)
                : TextEncodeParams(TEXT_NOT_RENAMED, TEXT_PARAM_CODED1, typeName.c_str(),
                                   TEXT_PARAM_STR1 + 1, old.c_str(), 0u);
        CommCliPostCodedText(TEMPLATES_CHAT_CHANNEL, message.c_str());
        // Comes last: the frame this instance belongs to goes away here, and no member is used
        // afterwards.
        FrameDestroy(m_frameId);
    }

    // The template being renamed, fixed at creation and nonzero by the assert there.
    uint32_t m_template = 0;
};

} // namespace

// Frame procedure of the whole dialog. Callers pass a pointer to the first type to show, or null,
// as create parameter.
uint32_t TempltManage(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<Manage>(hdr, arg, out);
}

// Frame procedure that Manage::OnCreate gives to both pages; the create parameter is the template
// type.
uint32_t TemplatesManagePageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<Page>(hdr, arg, out);
}

// Frame procedure of the rename dialog, created by Page::Rename with the template id as create
// parameter.
uint32_t TemplatesRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<Rename>(hdr, arg, out);
}
