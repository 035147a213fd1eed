// The template storage menu: a drop-down button whose entries ask the game view for the load,
// save, management and code dialogs of one type and one character or hero. An entry is disabled
// while its dialog is open; the menu fills its list again whenever a template request may have
// changed that.
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctclitemplate.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/templates/templatesapi.h"

namespace {

constexpr uint32_t DROP_STYLE = FRAME_STYLE_FILL | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t STORAGE_MENU_TEXT_LOAD = 54455;
constexpr uint32_t TEXT_MANAGE = 54456;
constexpr uint32_t STORAGE_MENU_TEXT_SAVE = 54457;
// Each icon number is a position in ICON_VALUES, and the value found there selects a pair of
// images when the entry is drawn.
constexpr uint32_t ICON_CODE = 4;
constexpr uint32_t ICON_LOAD = 1;
constexpr uint32_t ICON_MANAGE = 3;
constexpr uint32_t ICON_SAVE = 2;

// Icon indices the entries' icons are made with (the toggle icon reads its value by pointer).
constexpr uint32_t ICON_VALUES[TEMPLATES_STORAGE_ICONS] = {0, 1, 2, 3, 4};

// Gives null while the frame has no instance, as before its creation, so callers must test the
// result. The cast is unchecked: T has to be the class this frame's procedure creates.
template <class T> T* StorageMenuInstance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

// For messages whose argument is a number carried in the pointer itself. Such an argument must not
// be dereferenced.
uint32_t StorageMenuWord(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// Asks by broadcast whether a dialog is open. The answer starts at zero, so a dialog nobody
// answers for counts as closed.
bool IsOpen(uint32_t dialog) {
    uint32_t open = 0;
    FrameBroadcastMsg(TEMPLATES_REQUEST_QUERY, reinterpret_cast<const void*>(uintptr_t(dialog)),
                      &open);
    return open != 0;
}

// Image lists shared by all entries. The handles are null before the class starts and again after
// it shuts down.
struct MenuArt {
    HFrameImageList back = nullptr;
    HFrameImageList icons = nullptr;
    HFrameImageList highlight = nullptr;
};

MenuArt& Art() {
    static MenuArt s_art;
    return s_art;
}

// Holds the type and the agent the menu works for. The entries are not kept here: Fill derives
// them from those two values and the open dialogs when the drop-down reports that it opened, and a
// change only asks the drop-down to refill.
class StorageMenu : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const UiDropMenuParams params = {TemplatesStorageMenuItemProc, 0};
        FrameCreate(m_frameId, DROP_STYLE, TEMPLATES_MENU_DROP, UiCtlDropMenuProc,
                    reinterpret_cast<uintptr_t>(&params), nullptr);
        // These are the broadcasts TemplatesStorageMenuProc hands to OnRequest. A new request
        // needs an entry in both places, or the menu will not react to it.
        for (uint32_t msg :
             {TEMPLATES_REQUEST_CLOSE, TEMPLATES_REQUEST_LOAD, TEMPLATES_REQUEST_MANAGE,
              TEMPLATES_REQUEST_SAVE, TEMPLATES_REQUEST_CODE})
            FrameRegisterMsg(m_frameId, msg);
    }
    // Takes the size of the drop-down for the space on offer. Without that child the desired size
    // is left as it came.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        if (const uint32_t drop = FrameGetChild(m_frameId, TEMPLATES_MENU_DROP))
            *msg->desired = FrameMeasure(drop, {msg->availWidth, msg->availHeight});
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (const uint32_t drop = FrameGetChild(m_frameId, TEMPLATES_MENU_DROP))
            FrameSetRect(drop, {0, 0}, {msg->clientWidth, msg->clientHeight});
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != TEMPLATES_MENU_DROP)
            return;
        // Opening builds the list. A choice brings back in param1 the entry number that Add gave
        // the drop-down.
        if (msg->notifyId == UI_DROPMENU_NOTIFY_OPENED)
            Fill();
        else if (msg->notifyId == UI_DROPMENU_NOTIFY_CHOSEN)
            Choose(uint32_t(msg->param1));
    }

    // Agent 0 means no target, which removes the load and save entries. Setting the same agent
    // again costs no refill.
    void SetTarget(uint32_t agent) {
        if (agent == m_target)
            return;
        m_target = agent;
        Refill();
    }
    void SetType(uint32_t type) {
        // The limit itself is allowed: it is one past the last real type, and Fill then offers
        // management alone.
        ASSERTMSG(type <= ACCOUNT_TEMPLATE_TYPES, "templateType <= ACCOUNT_TEMPLATE_TYPES");
        if (type == m_type)
            return;
        m_type = type;
        Refill();
    }
    void OnRequest(uint32_t msgId, const void* arg) {
        // The argument's form depends on the message. For a close request it is a dialog number,
        // not an address, so w may be read only in the load, save and code cases.
        const uint32_t* w = static_cast<const uint32_t*>(arg);
        switch (msgId) {
        case TEMPLATES_REQUEST_CLOSE:
            if (ClosedConcerns(StorageMenuWord(arg)))
                Refill();
            return;
        // Management has an entry in every list, whatever the type, so no type is compared.
        case TEMPLATES_REQUEST_MANAGE:
            Refill();
            return;
        case TEMPLATES_REQUEST_LOAD:
        case TEMPLATES_REQUEST_SAVE:
            // Load and save requests begin with the type. A request for the other type does not
            // refill this menu.
            if (w && w[0] == m_type)
                Refill();
            return;
        case TEMPLATES_REQUEST_CODE:
            // A code request begins with the agent, so its type is the second word, in the order
            // Choose fills it.
            if (w && w[1] == m_type)
                Refill();
            return;
        default:
            return;
        }
    }

private:
    // Tells whether a closing dialog calls for a refill. With the skill type, closing the skill
    // load dialog gives true and closing the equipment load dialog gives false. An unknown number
    // is logged and ignored.
    bool ClosedConcerns(uint32_t dialog) const {
        switch (dialog) {
        case TEMPLATES_DIALOG_MANAGE:
            return true;
        case TEMPLATES_DIALOG_CODE_SKILL:
        case TEMPLATES_DIALOG_LOAD_SKILL:
        case TEMPLATES_DIALOG_SAVE_SKILL:
            return m_type == ACCOUNT_TEMPLATE_TYPE_SKILL;
        case TEMPLATES_DIALOG_CODE_EQUIP:
        case TEMPLATES_DIALOG_LOAD_EQUIP:
        case TEMPLATES_DIALOG_SAVE_EQUIP:
            return m_type == ACCOUNT_TEMPLATE_TYPE_EQUIP;
        default:
            LogMsgA(2, "Templates: a close request for dialog %u, which is none", dialog);
            return false;
        }
    }
    void Refill() {
        if (const uint32_t drop = FrameGetChild(m_frameId, TEMPLATES_MENU_DROP))
            FrameSendMsg(drop, UI_DROPMENU_MSG_REFILL, nullptr, nullptr);
    }
    // Adds one entry, disabled if its dialog is open or if gameMapOff is set and the current map
    // is the game map. A disabled entry is still listed, so the menu keeps its shape.
    void Add(uint32_t entry, uint32_t icon, uint32_t text, uint32_t dialog, bool gameMapOff) {
        const bool disabled =
            IsOpen(dialog) || (gameMapOff && MissionCliGetMap() == MISSION_MAP_GAME);
        // Has to stay a named local: the message below holds a pointer into this string until it
        // is sent.
        const std::u16string label = TextEncode(text);
        // The icon goes by address, which is why the values live in a static array and not in the
        // icon parameter.
        const UiDropMenuEntryMsg msg = {entry,
                                        {nullptr, TemplatesStorageMenuItemProc,
                                         reinterpret_cast<uintptr_t>(&ICON_VALUES[icon]),
                                         label.c_str()}};
        if (const uint32_t drop = FrameGetChild(m_frameId, TEMPLATES_MENU_DROP))
            FrameSendMsg(drop, disabled ? UI_DROPMENU_MSG_ADD_DISABLED : UI_DROPMENU_MSG_ADD, &msg,
                         nullptr);
    }
    void Fill() {
        // Must come before the refresh below, which needs a real type. Anything from the limit
        // upward gets only the management entry.
        if (m_type >= ACCOUNT_TEMPLATE_TYPES) {
            Add(TEMPLATES_MENU_ENTRY_MANAGE, ICON_MANAGE, TEXT_MANAGE, TEMPLATES_DIALOG_MANAGE,
                false);
            return;
        }
        AccountCliTemplateRefresh(m_type);
        const bool skill = m_type == ACCOUNT_TEMPLATE_TYPE_SKILL;
        // Loading and saving both act on an agent, so without one their entries are left out.
        // Managing and the code entry remain.
        if (m_target) {
            // Only loading passes true for gameMapOff, so on the game map it is disabled while the
            // other entries depend on their dialogs alone.
            Add(TEMPLATES_MENU_ENTRY_LOAD, ICON_LOAD, STORAGE_MENU_TEXT_LOAD,
                skill ? TEMPLATES_DIALOG_LOAD_SKILL : TEMPLATES_DIALOG_LOAD_EQUIP, true);
            Add(TEMPLATES_MENU_ENTRY_SAVE, ICON_SAVE, STORAGE_MENU_TEXT_SAVE,
                skill ? TEMPLATES_DIALOG_SAVE_SKILL : TEMPLATES_DIALOG_SAVE_EQUIP, false);
        }
        Add(TEMPLATES_MENU_ENTRY_MANAGE, ICON_MANAGE, TEXT_MANAGE, TEMPLATES_DIALOG_MANAGE, false);
        // The code entry follows the equipment code dialog for both types.
        Add(TEMPLATES_MENU_ENTRY_CODE, ICON_CODE, TEMPLATES_TEXT_CODE, TEMPLATES_DIALOG_CODE_EQUIP,
            false);
    }
    // Turns a chosen entry into a broadcast. The requests are locals, so receivers must take what
    // they need before the broadcast returns. This menu is registered for the same messages, so
    // its own request can come back through OnRequest.
    void Choose(uint32_t entry) {
        switch (entry) {
        case TEMPLATES_MENU_ENTRY_CODE: {
            // Agent first and type second, the reverse of the load request below. OnRequest relies
            // on both orders.
            const TemplatesCodeRequest request = {m_target, m_type, u"", u""};
            FrameBroadcastMsg(TEMPLATES_REQUEST_CODE, &request, nullptr);
            return;
        }
        case TEMPLATES_MENU_ENTRY_LOAD: {
            const TemplatesLoadRequest request = {m_type, m_target};
            FrameBroadcastMsg(TEMPLATES_REQUEST_LOAD, &request, nullptr);
            return;
        }
        case TEMPLATES_MENU_ENTRY_MANAGE: {
            const uint32_t request[1] = {m_type};
            FrameBroadcastMsg(TEMPLATES_REQUEST_MANAGE, request, nullptr);
            return;
        }
        case TEMPLATES_MENU_ENTRY_SAVE: {
            // Zeroed first so the record is empty: the menu names only the type and the agent and
            // supplies no build of its own.
            TemplatesSaveRequest request = {};
            request.type = m_type;
            request.agent = m_target;
            FrameBroadcastMsg(TEMPLATES_REQUEST_SAVE, &request, nullptr);
            return;
        }
        default:
            LogMsgA(2, "Templates: menu entry %u is none", entry);
            return;
        }
    }

    // The agent to load to or save from, 0 for none.
    uint32_t m_target = 0;
    // Replaced by SetType. Values that are no real type reduce the menu to management.
    uint32_t m_type = TEMPLATES_TYPE_NONE;
};

void DrawImage(uint32_t frame, const FrameDrawElementMsg* msg, HFrameImageList list,
               uint32_t index) {
    // A list that is not loaded draws nothing. The caller still reports the element as handled, so
    // the base toggle does not draw its own face instead.
    if (list)
        FrameAddImage(frame, &msg->rect, list, index, msg->layer, msg->model);
}

} // namespace

// Handles the menu's own messages once an instance exists. Everything else, including whatever
// arrives before there is an instance, goes to UiCtlInstanceProc, which manages the instance and
// calls its On methods.
uint32_t TemplatesStorageMenuProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (StorageMenu* menu = StorageMenuInstance<StorageMenu>(hdr)) {
        switch (hdr->msgId) {
        case TEMPLATES_MENU_MSG_TARGET:
            menu->SetTarget(StorageMenuWord(arg));
            return 0;
        case TEMPLATES_MENU_MSG_TYPE:
            menu->SetType(StorageMenuWord(arg));
            return 0;
        case TEMPLATES_REQUEST_CLOSE:
        case TEMPLATES_REQUEST_LOAD:
        case TEMPLATES_REQUEST_MANAGE:
        case TEMPLATES_REQUEST_SAVE:
        case TEMPLATES_REQUEST_CODE:
            menu->OnRequest(hdr->msgId, arg);
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<StorageMenu>(hdr, arg, out);
}

// Serves both the drop-down, which gets it in OnCreate, and each entry, which gets it in Add. It
// is based on the icon toggle and replaces its drawing and its size; unhandled messages go on to
// FrameDefProc.
uint32_t TemplatesStorageMenuItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlIconToggleProc;
        break;
    // The images are loaded once for the class and not per entry, so their handles must outlive
    // the individual frames.
    case FRAME_MSG_CLASS_START:
        Art() = {UiCtlImageListLoad(0, 7, 0, {24, 24}, {64, 32}, TEMPLATES_ART_MENU_BACK, 2),
                 UiCtlImageListLoad(0, 7, 0, {24, 24}, {256, 32}, TEMPLATES_ART_MENU_ICONS, 10),
                 UiCtlImageListLoad(0, 7, 0, {32, 32}, {32, 32}, TEMPLATES_ART_MENU_HIGHLIGHT, 1)};
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(Art().back);
        HandleCloseIfOpen(Art().icons);
        HandleCloseIfOpen(Art().highlight);
        // Clears the closed handles, so that DrawImage finds null and the next class start begins
        // empty.
        Art() = {};
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const auto* msg = static_cast<const FrameDrawElementMsg*>(arg);
        // A value outside the icon range falls back to icon 0, which keeps the image index
        // computed below within the strip.
        const uint32_t icon = msg->value < TEMPLATES_STORAGE_ICONS ? msg->value : 0;
        switch (msg->element) {
        case UI_TOGGLE_ELEMENT_FACE_ON:
            DrawImage(hdr->frameId, msg, Art().back, 1);
            return 1;
        case UI_TOGGLE_ELEMENT_FACE_OFF:
            DrawImage(hdr->frameId, msg, Art().back, 0);
            return 1;
        case UI_TOGGLE_ELEMENT_HIGHLIGHT:
            DrawImage(hdr->frameId, msg, Art().highlight, 0);
            return 1;
        case UI_TOGGLE_ELEMENT_ICON_ON:
            // Each icon has two neighbouring images, off and then on. ICON_MANAGE is 3, so it uses
            // image 7 here and image 6 when off.
            DrawImage(hdr->frameId, msg, Art().icons, icon * 2 + 1);
            return 1;
        case UI_TOGGLE_ELEMENT_ICON_OFF:
            DrawImage(hdr->frameId, msg, Art().icons, icon * 2);
            return 1;
        default:
            break;
        }
        break;
    }
    // Entries have a fixed square size whatever space is offered. Returning here keeps the base
    // from measuring over it.
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {TEMPLATES_MENU_ENTRY_SIZE,
                                                              TEMPLATES_MENU_ENTRY_SIZE};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
