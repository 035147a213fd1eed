// The marketplace confirm-removal dialog.
#include "hv/ui/game/marketplace/marpconfirmremoval.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

// Asks the player to confirm before an action touches an item that is listed on the marketplace.
// MarpConfirmThen runs the action at once for an unlisted item; otherwise it opens the dialog
// under the opener and then hands over the two callbacks by message. MarpConfirmRemovalProc keeps
// one Instance per dialog in the frame's param word, from FRAME_MSG_CREATE to FRAME_MSG_DESTROY. A
// button click goes to Answer, which notifies, destroys the dialog and only then runs the matching
// callback.
constexpr uint32_t CONFIRM_STYLE = 0x24300;
constexpr uint32_t CANCEL_STYLE = 0x22300;
constexpr uint32_t TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TEXT_CONFIRM = 32;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t BUTTON_WIDE = 2; // the button measures at least 100 wide
constexpr uint32_t CLASS_FLAGS = 0x30;
constexpr uint32_t DIALOG_CLASS_PARAM = 1;
constexpr uint32_t NAME_FLAGS = 0xF7;
constexpr uint32_t MSG_SET_ACTION = 75;  // out: std::function<void()>*, taken over
constexpr uint32_t MSG_SET_DROPPED = 76; // out: std::function<void()>*, taken over

// While this is null no item counts as listed, and MarpConfirmThen runs its actions without
// asking.
bool (*s_listedQuery)(uint32_t) = nullptr;

// Owned by the frame: created with new in FRAME_MSG_CREATE and deleted in FRAME_MSG_DESTROY.
// Callbacks that were not moved out die with it.
struct Instance {
    uint32_t frameId = 0;
    uint32_t targetItem = 0;
    // The item whose name the question shows; 0 means the target itself.
    uint32_t displayItem = 0;
    // Starts one past the last valid reason, so an unset value cannot pass the range assertion in
    // Build.
    uint32_t reason = MARKETPLACE_CONFIRM_REMOVAL_REASONS;
    // Null until MARP_MSG_SET_AGENT arrives, which keeps "not set" apart from an agent of 0.
    std::unique_ptr<uint32_t> contextAgent;
    // Two words once set, null before.
    std::unique_ptr<uint32_t[]> contextSlot;
    std::function<void()> action;  // MarpConfirmThen's, run on the confirmation
    std::function<void()> dropped; // MarpConfirmThen's, run on a cancel or a close
};

// Null before the instance exists and after it is deleted, which is why the close query and the
// child notifications test the result.
Instance* Get(const FrameMsgHdr* hdr) {
    return reinterpret_cast<Instance*>(hdr->param ? *hdr->param : 0);
}

// Copies what it needs out of create, which belongs to the caller and is not kept.
void Build(Instance* self, const MarpConfirmRemovalCreate* create) {
    ASSERTMSG(create, "msg.createParam");
    self->targetItem = create->targetItem;
    self->displayItem = create->displayItem;
    self->reason = create->reason;
    ASSERTMSG(self->targetItem, "m_targetItemId");
    ASSERTMSG(self->reason < MARKETPLACE_CONFIRM_REMOVAL_REASONS,
              "m_removalReason < MARKETPLACE_CONFIRM_REMOVAL_REASONS");
    const uint32_t frame = self->frameId;
    // Both buttons are made alike; only child code, style and text differ.
    for (const auto& [code, style, text] :
         {std::tuple{MARP_CHILD_CONFIRM, CONFIRM_STYLE, TEXT_CONFIRM},
          std::tuple{MARP_CHILD_CANCEL, CANCEL_STYLE, TEXT_CANCEL}}) {
        const uint32_t button = FrameCreate(frame, style, code, UiCtlBtnProc,
                                            reinterpret_cast<uintptr_t>(TextEncode(text)), nullptr);
        FrameSetClassFlags(button, UiCtlBtnProc, BUTTON_WIDE, 0);
    }
    const uint32_t question =
        FrameCreate(frame, TEXT_STYLE, MARP_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
    const uint32_t textId = MarpConfirmRemovalText(self->reason);
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    ItemCliFormatItemText(self->displayItem ? self->displayItem : self->targetItem, NAME_FLAGS, 0,
                          0, &name, &description);
    // The name pointer starts as null and may still be null after the call, and a std::u16string
    // must not be built from a null pointer.
    const std::u16string itemName = name ? name : u"";
    CtlTextMlSetText(question, TextEncodeParams(textId, TEXT_PARAM_CODED1, itemName.c_str(), 0));
}

void Answer(const FrameMsgHdr* hdr, Instance* self, uint32_t notifyId) {
    const uint32_t frame = hdr->frameId;
    // Opener and target are read up front, because neither the frame nor the instance can be
    // relied on after the notification.
    const uint32_t opener = FrameGetParent(frame);
    const uint32_t target = self->targetItem;
    // The opener may destroy the dialog, and with it the instance, when it hears the answer.
    std::function<void()> action =
        std::move(notifyId == MARP_NOTIFY_CONFIRMED ? self->action : self->dropped);
    FrameNotify(frame, notifyId, target, 0);
    // The opener may have destroyed the dialog while handling the notification.
    if (FrameIsValid(frame))
        FrameDestroy(frame);
    // Runs last, with the dialog gone, so the callback can open another one under the same code.
    // If the opener has gone too, the callback is discarded without running.
    if (action && FrameIsValid(opener))
        action();
}

} // namespace

uint32_t MarpConfirmRemovalText(uint32_t reason) {
    // Reasons 6 to 9 share one text. Reason 1 has no case and ends in FATAL, as does anything from
    // 10 up, so a new reason needs a case here before a dialog is created with it.
    switch (reason) {
    case 0:
        return 78775;
    case 2:
        return 79421;
    case 3:
        return 78776;
    case 4:
        return 78777;
    case 5:
        return 78778;
    case 6:
    case 7:
    case 8:
    case 9:
        return 78779;
    default:
        FATAL("No valid case for switch variable");
    }
}

FramePoint MarpConfirmRemovalSize(FramePoint confirm, FramePoint cancel, float textHeight,
                                  float fontHeight) {
    // The buttons stand side by side below the text, with one font height between. Buttons of 120
    // x 30 and 100 x 24, a text height of 40 and a font height of 12 give 220 x 82.
    return {confirm.x + cancel.x, textHeight + fontHeight + std::max(confirm.y, cancel.y)};
}

bool MarpIsItemListed(uint32_t item) {
    return s_listedQuery && s_listedQuery(item);
}

void MarpSetListedQueryForTest(bool (*query)(uint32_t item)) {
    s_listedQuery = query;
}

// Returns true when the action has already run and false when it was not run here. The action must
// be callable, since the direct path calls it unchecked; dropped may be empty.
bool MarpConfirmThen(uint32_t opener, uint32_t code, const MarpConfirmRemovalCreate& create,
                     std::function<void()> action, std::function<void()> dropped) {
    if (!MarpIsItemListed(create.targetItem)) {
        action();
        return true;
    }
    // The replaced dialog's action is deleted with its instance and does not run.
    if (const uint32_t asking = FrameGetChild(opener, code))
        FrameDestroy(asking); // one question at a time: the newest action replaces it
    const uint32_t dialog = FrameCreate(opener, 0, code, MarpConfirmRemovalProc,
                                        reinterpret_cast<uintptr_t>(&create), nullptr);
    // The callbacks follow in messages of their own because the create record has no room for
    // them. The dialog takes them by moving, which leaves the local ones spent.
    if (dialog && FrameIsValid(dialog))
        FrameSendMsg(dialog, MSG_SET_ACTION, nullptr, &action);
    if (dropped && dialog && FrameIsValid(dialog))
        FrameSendMsg(dialog, MSG_SET_DROPPED, nullptr, &dropped);
    return false;
}

uint32_t MarpConfirmRemovalProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Instance* self = Get(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        if (const auto* query = static_cast<const FrameBaseQueryMsg*>(arg); query->baseFlags)
            *query->baseFlags |= CLASS_FLAGS;
        return 0;
    case FRAME_MSG_CLOSE_QUERY: {
        if (!self)
            return 0;
        const uint32_t opener = FrameGetParent(hdr->frameId);
        // Moved out before the notification, whose handler may destroy the dialog and the instance
        // with it.
        std::function<void()> dropped = std::move(self->dropped);
        FrameNotify(hdr->frameId, MARP_NOTIFY_CANCELLED, self->targetItem, 0);
        if (dropped && FrameIsValid(opener))
            dropped();
        // Unlike Answer, this path does not destroy the frame; that is left to whoever sent the
        // query.
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // A param word already in use would mean a second instance overwriting, and so leaking,
        // the first.
        ASSERTMSG(!*hdr->param, "!*hdr.param");
        self = new Instance;
        self->frameId = hdr->frameId;
        *hdr->param = reinterpret_cast<uintptr_t>(self);
        Build(self, reinterpret_cast<const MarpConfirmRemovalCreate*>(
                        static_cast<const FrameCreateMsg*>(arg)->createParam));
        return 0;
    }
    case FRAME_MSG_CREATED:
        // The dialog class is added once the instance and the children exist. The break passes the
        // message on to FrameDefProc, as it does for FRAME_MSG_DESTROY.
        FrameAddClass(hdr->frameId, UiCtlDlgProc, DIALOG_CLASS_PARAM);
        break;
    case FRAME_MSG_DESTROY:
        delete self;
        *hdr->param = 0;
        break;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        if (self && msg->notifyId == CTL_BTN_NOTIFY_CLICK && msg->childCode == MARP_CHILD_CONFIRM)
            Answer(hdr, self, MARP_NOTIFY_CONFIRMED);
        else if (self && msg->notifyId == CTL_BTN_NOTIFY_CLICK &&
                 msg->childCode == MARP_CHILD_CANCEL)
            Answer(hdr, self, MARP_NOTIFY_CANCELLED);
        // Answer may have deleted the instance, so self must not be used after it.
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        const uint32_t frame = hdr->frameId;
        const FramePoint b0 = FrameMeasure(FrameGetChild(frame, MARP_CHILD_CONFIRM), {0, 0});
        const FramePoint b1 = FrameMeasure(FrameGetChild(frame, MARP_CHILD_CANCEL), {0, 0});
        // The text is measured at the joint width of the two buttons, which is the width the
        // dialog asks for, so its height fits that width.
        const FramePoint text =
            FrameMeasure(FrameGetChild(frame, MARP_CHILD_TEXT), {b0.x + b1.x, 0});
        *msg->desired = MarpConfirmRemovalSize(b0, b1, text.y, FrameGetFontHeight(frame));
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        const uint32_t frame = hdr->frameId;
        // The space still free. Each placement with a TAKE flag cuts its share off, so the order
        // of the calls decides the layout.
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        FramePlaceInMargins(FrameGetChild(frame, MARP_CHILD_TEXT),
                            FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &margins, nullptr);
        // The same gap of one font height that MarpConfirmRemovalSize adds; change both together,
        // or the buttons no longer fit the measured height.
        FrameMarginsInset(FrameGetFontHeight(frame), FRAME_MARGINS_UPPER, &margins);
        FrameRectF row = margins;
        // Cancel is placed first and takes the right edge, so Confirm ends up to its left. In a
        // row 220 wide with a Cancel of 100, Cancel spans 120 to 220 and Confirm ends at 120.
        FramePlaceInMargins(FrameGetChild(frame, MARP_CHILD_CANCEL),
                            FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH,
                            &row, nullptr);
        FramePlaceInMargins(FrameGetChild(frame, MARP_CHILD_CONFIRM),
                            FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH,
                            &row, nullptr);
        return 0;
    }
    case MARP_MSG_TARGET:
        ASSERTMSG(out, "itemId");
        *static_cast<uint32_t*>(out) = self->targetItem;
        return 1;
    case MARP_MSG_GET_AGENT:
        ASSERTMSG(out, "agentId");
        // Asking for the agent before it was set is a caller's error, not an empty answer; the
        // slot below follows the same rule.
        ASSERTMSG(self->contextAgent, "m_contextAgentId");
        *static_cast<uint32_t*>(out) = *self->contextAgent;
        return 1;
    case MARP_MSG_GET_SLOT:
        ASSERTMSG(out, "inventorySlot");
        ASSERTMSG(self->contextSlot, "m_contextInventorySlot");
        // Writes two words, so out must have room for both.
        std::copy(self->contextSlot.get(), self->contextSlot.get() + 2,
                  static_cast<uint32_t*>(out));
        return 1;
    case MARP_MSG_SET_AGENT:
        // Allocated on the first set only; later sets overwrite the value. The agent travels in
        // the pointer argument itself, so arg is not dereferenced.
        if (!self->contextAgent)
            self->contextAgent = std::make_unique<uint32_t>();
        *self->contextAgent = uint32_t(reinterpret_cast<uintptr_t>(arg));
        return 1;
    case MSG_SET_ACTION:
        // Here out carries input: the sender's function is moved from, and a callback set earlier
        // is replaced.
        self->action = std::move(*static_cast<std::function<void()>*>(out));
        return 1;
    case MSG_SET_DROPPED:
        self->dropped = std::move(*static_cast<std::function<void()>*>(out));
        return 1;
    case MARP_MSG_SET_SLOT:
        if (!self->contextSlot)
            self->contextSlot = std::make_unique<uint32_t[]>(2);
        // Here arg does point to data, two words that are copied, so the sender may reuse them
        // afterwards.
        std::copy(static_cast<const uint32_t*>(arg), static_cast<const uint32_t*>(arg) + 2,
                  self->contextSlot.get());
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
