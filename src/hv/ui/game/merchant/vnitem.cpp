// The vendor item entry: an item's icon, name and selection highlight, and in the detail form
// its description. The entry keeps only the item id: every refresh reads the item client anew.
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/uiicon.h"

namespace {

constexpr uint32_t CHILD_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t DESC_STYLES = 0x20000;
constexpr uint32_t DESC_PAGE_STYLES = 0x40000;
constexpr uint32_t DETAIL_TEXT_STYLE = 7;
constexpr uint32_t TEXT_NO_DESCRIPTION = 1;
constexpr uint32_t TOOLTIP_DETAIL_MASK = 255;
constexpr int32_t SELECTION_DEPTH = -1;

// Tooltip placements: left half of the screen, right half.
constexpr uint32_t PLACE_LEFT_ANCHOR = 5;
constexpr uint32_t PLACE_LEFT_TIP = 10;
constexpr uint32_t PLACE_RIGHT_ANCHOR = 3;
constexpr uint32_t PLACE_RIGHT_TIP = 12;

uint32_t NoProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

void NoSound(uint32_t) {}

// The entries that start as NoProc or NoSound can be used without a null test, as OnCreate does
// with the selection proc. The null ones must be tested first, as SetTooltip does with tipItem.
VnGameProcs& Procs() {
    static VnGameProcs s_procs = {nullptr, NoProc,  NoProc,  nullptr, nullptr,
                                  NoSound, nullptr, nullptr, nullptr};
    return s_procs;
}

uint32_t FirstWord(const void* arg) {
    return arg ? *static_cast<const uint32_t*>(arg) : 0;
}

} // namespace

// Copies the table field by field, so the caller's struct need not outlive the call. Null puts the
// defaults back. An entry picks up the selection proc when it is created and the tooltip proc when
// it is given an item, so install before creating entries.
void VnInstallGameProcs(const VnGameProcs* procs) {
    VnGameProcs& own = Procs();
    own.tipItem = procs ? procs->tipItem : nullptr;
    own.tipItemCount = procs ? procs->tipItemCount : nullptr;
    own.skillList = procs ? procs->skillList : nullptr;
    own.doll = procs ? procs->doll : nullptr;
    own.heroModel = procs ? procs->heroModel : nullptr;
    own.heroComposite = procs ? procs->heroComposite : nullptr;
    own.releaseComposite = procs ? procs->releaseComposite : nullptr;
    own.upgradeKindText = procs ? procs->upgradeKindText : nullptr;
    // A table may leave these three null; they then fall back to the do-nothing functions, which
    // keeps them callable.
    own.gold = procs && procs->gold ? procs->gold : NoProc;
    own.selection = procs && procs->selection ? procs->selection : NoProc;
    own.playSound = procs && procs->playSound ? procs->playSound : NoSound;
}

const VnGameProcs& VnGetGameProcs() {
    return Procs();
}

// Bit 0 asks for destruction and release; without it nothing happens. The memory comes from MemNew
// with placement new, so it must go back through MemDelete, not delete. The object is gone once
// this returns with the bit set.
void CVnItem::Destroy(uint32_t flags) {
    if (flags & 1) {
        this->~CVnItem();
        MemDelete(this);
    }
}

// A hook for subclasses: Refresh passes in the default flags and formats the name with whatever
// comes back. The base leaves them as they are.
void CVnItem::GetShowFlags(uint32_t* itemShowFlags) {
    ASSERTMSG(itemShowFlags, "itemShowFlags");
}

// Builds the children first and sets the item last, because SetItem reaches the image and text
// children by their child codes.
void CVnItem::OnCreate(uintptr_t createParam) {
    FrameRegisterMsg(m_frameId, ITEM_EVENT_ITEM_CHANGED);
    FrameRegisterMsg(m_frameId, UI_MSG_ICON_RELEASED);
    const bool detail = IsDetail();
    const GmCtlItemImageCreate image = {VN_ITEM_IMAGE_PLAIN, 0, 0, GM_CTL_ITEM_TYPES};
    FrameCreate(m_frameId, CHILD_STYLES, VN_ITEM_IMAGE, GmCtlItemImageProc,
                reinterpret_cast<uintptr_t>(&image), u"ImgItem");
    if (const uint32_t name =
            FrameCreate(m_frameId, CHILD_STYLES, VN_ITEM_NAME, CtlTextMlProc, 0, u"TxtName")) {
        FrameSetMouseFlags(name, 0, ~0u);
        if (detail)
            FrameSetTextStyle(name, DETAIL_TEXT_STYLE);
    }
    if (const uint32_t selection = FrameCreate(m_frameId, CHILD_STYLES, VN_ITEM_SELECTION,
                                               Procs().selection, 0, u"Selection"))
        FrameSetDepth(selection, SELECTION_DEPTH);
    if (detail) {
        const CtlViewPageDesc page = {DESC_PAGE_STYLES, CtlTextMlProc, 0};
        FrameCreate(m_frameId, DESC_STYLES, VN_ITEM_DESC, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), u"TxtDesc");
    }
    if (FrameTestStyles(m_frameId, VN_ITEM_STYLE_APPLY_FORM))
        FrameApplyForm(m_frameId, detail ? u"VnItem-Detail" : u"VnItem");
    const auto* itemId = reinterpret_cast<const uint32_t*>(createParam);
    // With no id, or id 0, the entry stays empty: no texts are formatted and no tooltip is
    // attached until VN_ITEM_MSG_SET_ITEM arrives.
    if (itemId && *itemId)
        SetItem(itemId);
}

// The id is stored first because the tooltip, the image state and the texts are all built from
// m_itemId. The tooltip carries the id in its parameters, so it has to be set again for a new
// item.
void CVnItem::SetItem(const uint32_t* itemId) {
    m_itemId = *itemId;
    const GmCtlItemImageItem image = {0, m_itemId, GM_CTL_ITEM_KIND_ITEM};
    if (const uint32_t frame = FrameGetChild(m_frameId, VN_ITEM_IMAGE))
        FrameSendMsg(frame, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &image, nullptr);
    if (!IsDetail())
        SetTooltip();
    Refresh(true);
}

// An item counts as equipped if it is in the inventory and either belongs to a set or sits in an
// equip slot; the slot value ITEM_EQUIP_SLOTS stands for no slot. Id 0 and items outside the
// inventory are plain, whatever their set mask says.
uint32_t VnItemImageState(uint32_t item) {
    if (item && ItemCliIsInInventory(item) &&
        (ItemCliGetSetMask(item) || ItemCliGetEquipSlot(item) != ITEM_EQUIP_SLOTS))
        return VN_ITEM_IMAGE_EQUIPPED;
    return VN_ITEM_IMAGE_PLAIN;
}

// The state travels as a number in the pointer argument itself, so the receiver must not
// dereference it.
void CVnItem::UpdateImageState() {
    if (const uint32_t frame = FrameGetChild(m_frameId, VN_ITEM_IMAGE))
        FrameSendMsg(frame, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(VnItemImageState(m_itemId))), nullptr);
}

// The cheap path for a released icon: the texts do not depend on the icon, so the image alone is
// marked and redrawn.
void CVnItem::RefreshImage() {
    UpdateImageState();
    if (const uint32_t frame = FrameGetChild(m_frameId, VN_ITEM_IMAGE))
        FrameInvalidate(frame);
}

// Reads the item client again and rewrites the name, and in the detail form the description. A
// nonzero display quantity switches the default flags from VN_ITEM_DEFAULT_FLAGS to
// VN_ITEM_QUANTITY_FLAGS.
void CVnItem::Refresh(bool) {
    UpdateImageState();
    const uint32_t defaults = m_displayQuantity ? VN_ITEM_QUANTITY_FLAGS : VN_ITEM_DEFAULT_FLAGS;
    uint32_t flags = defaults;
    GetShowFlags(&flags);
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    ItemCliFormatItemTextQty(m_itemId, flags, m_displayQuantity, &name, &description);
    // A null name or description turns into empty text, which also wipes what the child showed
    // before.
    std::u16string nameText = name ? name : u"";
    std::u16string descText = description ? description : u"";
    if (const uint32_t frame = FrameGetChild(m_frameId, VN_ITEM_NAME))
        CtlTextMlSetText(frame, nameText.c_str());
    if (!IsDetail())
        return;
    // The description always reads as the default flags compose it.
    if (flags != defaults) {
        // Needed just when a subclass changed the flags; otherwise the first call already composed
        // this description. The name it returns is ignored, as the name child has been set.
        ItemCliFormatItemTextQty(m_itemId, defaults, m_displayQuantity, &name, &description);
        descText = description ? description : u"";
    }
    if (descText.empty())
        descText = TextEncode(TEXT_NO_DESCRIPTION);
    if (const uint32_t frame = FrameGetChild(m_frameId, VN_ITEM_DESC))
        CtlTextMlSetText(frame, descText.c_str());
}

void CVnItem::SetTooltip() {
    if (!Procs().tipItem)
        return;
    // The tooltip proc receives these two words, the item id first. The array is local, so its
    // size goes along for the frame to take a copy.
    const uint32_t param[2] = {m_itemId, TOOLTIP_DETAIL_MASK};
    FrameSetTooltip(m_frameId, 0, Procs().tipItem, param, sizeof(param));
}

// The frame's parameter word holds the entry. It yields null before creation and after
// destruction, and VnItemProc relies on that.
CVnItem* VnItemGet(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<CVnItem*>(*hdr->param) : nullptr;
}

namespace {

void PlaceTooltip(CVnItem& entry, const FrameAfterLayoutMsg* msg) {
    // The centre is mapped to frame 0 so that it can be compared with the root size. A centre
    // exactly on the middle counts as the left half.
    const FramePoint centre = FrameMapPoint(entry.m_frameId, {msg->width / 2, msg->height / 2}, 0);
    FramePoint root = {};
    FrameGetRootSize(&root);
    if (centre.x <= root.x / 2)
        FrameSetTooltipPlacement(entry.m_frameId, PLACE_LEFT_ANCHOR, PLACE_LEFT_TIP, {0, 0});
    else
        FrameSetTooltipPlacement(entry.m_frameId, PLACE_RIGHT_ANCHOR, PLACE_RIGHT_TIP, {0, 0});
}

// The entry's own messages; false for those it does not know.
bool OnEntryMsg(CVnItem& entry, uint32_t msgId, const void* arg, void* out) {
    // What arg means depends on the message: for the quantity it is the number itself, for the
    // item messages a pointer to a record.
    const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
    switch (msgId) {
    case VN_ITEM_MSG_UNSELECT:
    case VN_ITEM_MSG_SELECT:
        // Both messages share this branch; the comparison makes the argument 1 for select and 0
        // for unselect.
        if (const uint32_t selection = FrameGetChild(entry.m_frameId, VN_ITEM_SELECTION))
            FrameSendMsg(selection, 71,
                         reinterpret_cast<const void*>(uintptr_t(msgId == VN_ITEM_MSG_SELECT)),
                         nullptr);
        return true;
    case VN_ITEM_MSG_CLEAR:
        // Just the id is dropped. Name, description, image and tooltip stay as they were until the
        // next item is set.
        entry.m_itemId = 0;
        return true;
    case VN_ITEM_MSG_GET_INFO:
        ASSERTMSG(out, "itemInfo");
        *static_cast<uint32_t*>(out) = entry.m_itemId;
        return true;
    case VN_ITEM_MSG_GET_ID:
        ASSERTMSG(out, "itemId");
        *static_cast<uint32_t*>(out) = entry.m_itemId;
        return true;
    case VN_ITEM_MSG_SET_ITEM:
        // A null pointer leaves the present item alone. A pointer to id 0 does go through SetItem
        // and refreshes the entry for item 0.
        if (arg)
            entry.SetItem(static_cast<const uint32_t*>(arg));
        return true;
    case VN_ITEM_MSG_SET_QUANTITY:
        // Sending the same quantity again costs no refresh. A null argument means quantity 0 and
        // brings back the default flags.
        if (entry.m_displayQuantity != uint32_t(value)) {
            entry.m_displayQuantity = uint32_t(value);
            entry.Refresh(false);
        }
        return true;
    case ITEM_EVENT_ITEM_CHANGED:
        // The test for a nonzero id matters: FirstWord gives 0 for a null record, which would
        // otherwise match an empty entry.
        if (entry.m_itemId && FirstWord(arg) == entry.m_itemId)
            entry.Refresh(false);
        return true;
    case UI_MSG_ICON_RELEASED:
        if (entry.m_itemId && FirstWord(arg) == entry.m_itemId)
            entry.RefreshImage();
        return true;
    default:
        return false;
    }
}

} // namespace

// Owns the entry's life: creation stores it in the frame's parameter word, destruction takes it
// out. In between, system messages are handled here and the entry's own go to OnEntryMsg, with the
// default proc for the rest.
uint32_t VnItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERTMSG(hdr->param, "hdr.param");
        ASSERTMSG(!*hdr->param, "!*hdr.param");
        CVnItem* entry = new (MemNew(sizeof(CVnItem))) CVnItem;
        *hdr->param = reinterpret_cast<uintptr_t>(entry);
        // The pointer is already in the frame's parameter, so messages arriving during OnCreate
        // find the entry. The frame id must be set before OnCreate, which creates the children
        // under it.
        entry->m_frameId = hdr->frameId;
        entry->OnCreate(static_cast<const FrameCreateMsg*>(arg)->createParam);
        return 0;
    }
    case FRAME_MSG_DESTROY: {
        CVnItem* entry = VnItemGet(hdr);
        ASSERTMSG(entry, "*hdr.param");
        *hdr->param = 0;
        // The parameter word was cleared first, so a message that still reaches the frame finds no
        // entry instead of a freed one. The pointer must not be used below this line.
        entry->Destroy(1);
        return FrameDefProc(hdr, arg, out);
    }
    default:
        break;
    }
    CVnItem* entry = VnItemGet(hdr);
    if (!entry)
        return FrameDefProc(hdr, arg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        // A double click is sent as VN_ITEM_NOTIFY_CLICK + 1, so VN_ITEM_NOTIFY_DOUBLE_CLICK has
        // to stay the value right after it.
        if (mouse && mouse->button == 0 && mouse->buttonState)
            FrameNotify(hdr->frameId, VN_ITEM_NOTIFY_CLICK + (mouse->doubleClick & 1), 0, 0);
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_HOVER:
        // A list entry hands its hover on to the highlight child, with the argument unchanged; the
        // detail form does not light up.
        if (!entry->IsDetail())
            if (const uint32_t selection = FrameGetChild(hdr->frameId, VN_ITEM_SELECTION))
                FrameSendMsg(selection, FRAME_MSG_EX, arg, nullptr);
        return FrameDefProc(hdr, arg, out);
    // The tooltip's side depends on where the entry lies on the screen, so it is chosen again
    // after a layout.
    case FRAME_MSG_AFTER_LAYOUT:
        if (arg)
            PlaceTooltip(*entry, static_cast<const FrameAfterLayoutMsg*>(arg));
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_MEASURE:
        // A list row has neither a name nor rules its parent could size it by: it is as tall
        // as the design of the form its entry class applied.
        if (const auto* msg = static_cast<const FrameMeasureMsg*>(arg); msg && msg->desired)
            *msg->desired = {msg->availWidth, FrameGetFormDesignSize(hdr->frameId).y};
        return 0;
    default:
        break;
    }
    // Messages that OnEntryMsg does not know still reach the default proc.
    if (hdr->msgId >= FRAME_MSG_EX && OnEntryMsg(*entry, hdr->msgId, arg, out))
        return 0;
    return FrameDefProc(hdr, arg, out);
}

// The answer starts at 0, so a frame that does not write to it reads as having no item.
uint32_t VnItemGetItemId(uint32_t entryFrame) {
    uint32_t item = 0;
    FrameSendMsg(entryFrame, VN_ITEM_MSG_GET_ID, nullptr, &item);
    return item;
}

uint32_t VnItemGetItemInfo(uint32_t entryFrame) {
    uint32_t item = 0;
    FrameSendMsg(entryFrame, VN_ITEM_MSG_GET_INFO, nullptr, &item);
    return item;
}
