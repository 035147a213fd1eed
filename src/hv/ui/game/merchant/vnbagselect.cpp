// The bag select bar: one check button per section of the player inventory panel, the
// equipment first and then the five carried bags. The bags' on/off states are flag
// preferences, so the next merchant window starts as the player left this one.
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

constexpr uint32_t PREF_NONE = 93; // no flag preference
constexpr uint32_t ART_BUTTONS = 116978;
constexpr uint32_t ART_HOVER = 134700;
constexpr uint32_t BUTTON_IMAGES = 20;
constexpr uint32_t TIP_ANCHOR = 10;
constexpr uint32_t TIP_PLACE = 3;
// The order of the buttons from left to right. Six entries make the bar six BUTTON_SIZE wide, and
// each value is also the child code by which its button is found.
constexpr uint32_t SLOTS[] = {VN_INVENTORY_EQUIPMENT, 0, 1, 2, 3, 4};

// One image list for all the buttons: VnBagButtonProc loads it at class start and closes it at
// class shutdown, writing through this reference.
HFrameImageList& ButtonImages() {
    static HFrameImageList s_images = nullptr;
    return s_images;
}

// The compare is unsigned, so one test refuses the equipment's value as well as 0xFFFFFFFF.
bool IsBagSlot(uint32_t bagSlot) {
    return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
}

void SetTip(uint32_t button, const char16_t* coded) {
    // A std::u16string can't be built from a null pointer, hence the fallback.
    const std::u16string text = coded ? coded : u"";
    // The length is in bytes and counts the terminator: a text of four characters gives (4 + 1) *
    // 2 = 10.
    FrameSetTooltip(button, 0, UiTipProc, text.c_str(), uint32_t((text.size() + 1) * 2));
    FrameSetTooltipPlacement(button, TIP_ANCHOR, TIP_PLACE, {0, 0});
}

class CVnBagSelect : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg*) override;
    void OnMeasure(const FrameMeasureMsg* msg) override {
        if (msg->desired)
            *msg->desired = {BUTTON_SIZE * float(std::size(SLOTS)), BUTTON_SIZE};
    }
    // The words are the inventory id, the bag slot and the bag item's id; the third is read only
    // for an added bag.
    void OnBagEvent(uint32_t msgId, const uint32_t* words);

private:
    uint32_t AddButton(uint32_t bagSlot);
};

// The slot goes to the button twice: as child code, for the bar's lookups and notifications, and
// by message into the button's own storage, from which painting picks the picture. Returns 0 if no
// button was made.
uint32_t CVnBagSelect::AddButton(uint32_t bagSlot) {
    const uint32_t button =
        FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX, bagSlot, VnBagButtonProc, 0, nullptr);
    if (button)
        FrameSendMsg(button, VN_BAGBUTTON_MSG_SET_SLOT, Value(bagSlot), nullptr);
    return button;
}

// The equipment's first state comes from the bar's style, that of the bags from their flag
// preferences.
void CVnBagSelect::OnCreate(const FrameCreateMsg*) {
    if (const uint32_t equipment = AddButton(VN_INVENTORY_EQUIPMENT)) {
        SetTip(equipment, TextEncode(TEXT_EQUIPMENT));
        CtlBtnSetChecked(equipment, FrameTestStyles(m_frameId, VN_BAGSELECT_STYLE_EQUIPMENT_ON));
    }
    for (uint32_t bagSlot = 0; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot) {
        const uint32_t button = AddButton(bagSlot);
        if (!button)
            continue;
        const uint32_t bagItem = ItemCliGetBagItemInSlot(bagSlot);
        if (bagItem)
            SetTip(button, ItemCliGetItemName(bagItem, TEXT_NAME_FLAGS, 0));
        // What counts is the bag item, not the bag: a slot without one gets a disabled, unchecked
        // button without a tooltip, and its preference is neither read nor changed.
        FrameEnable(button, bagItem != 0);
        if (bagItem)
            CtlBtnSetChecked(button, PrefGetFlag(VnBagSlotGetPrefFlag(bagSlot)));
    }
    FrameRegisterMsg(m_frameId, ITEM_EVENT_BAG_ADDED);
    FrameRegisterMsg(m_frameId, ITEM_EVENT_BAG_REMOVED);
}

void CVnBagSelect::OnChildNotify(const FrameNotifyMsg* msg) {
    const uint32_t bagSlot = msg->childCode;
    const bool on = msg->notifyId == CTL_BTN_NOTIFY_CHECKED;
    if (!on && msg->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
        return;
    // The equipment has no preference, and asking VnBagSlotGetPrefFlag for one would assert. Its
    // switch is only passed on to the owner below.
    if (IsBagSlot(bagSlot))
        PrefSetFlag(VnBagSlotGetPrefFlag(bagSlot), on ? 1 : 0);
    FrameNotify(m_frameId, on ? VN_BAGSELECT_NOTIFY_ON : VN_BAGSELECT_NOTIFY_OFF, bagSlot, 0);
}

void CVnBagSelect::OnLayout(const FrameLayoutMsg*) {
    float x = 0;
    for (uint32_t bagSlot : SLOTS) {
        if (const uint32_t button = FrameGetChild(m_frameId, bagSlot))
            FrameSetRect(button, {x, 0}, {BUTTON_SIZE, BUTTON_SIZE});
        // Advances even when a button is missing, so the others keep their places: bag slot 3 is
        // always at 4 * BUTTON_SIZE.
        x += BUTTON_SIZE;
    }
}

// Only the player's carried bags have buttons: another inventory's bags, or a slot past the
// carried ones, are not this bar's.
void CVnBagSelect::OnBagEvent(uint32_t msgId, const uint32_t* words) {
    if (!words || words[0] != ItemCliGetPlayerInventoryId() || !IsBagSlot(words[1]))
        return;
    const uint32_t bagSlot = words[1];
    const uint32_t button = FrameGetChild(m_frameId, bagSlot);
    if (!button)
        return;
    // A newly placed bag is switched on whatever its preference says, and the preference is left
    // alone; only the player's own toggles in OnChildNotify write it.
    if (msgId == ITEM_EVENT_BAG_ADDED) {
        FrameEnable(button, 1);
        CtlBtnSetChecked(button, 1);
        if (words[2])
            SetTip(button, ItemCliGetItemName(words[2], TEXT_NAME_FLAGS, 0));
        FrameNotify(m_frameId, VN_BAGSELECT_NOTIFY_ON, bagSlot, 0);
        return;
    }
    // Read before the button changes, because the owner is told only of a real switch from on to
    // off. A second removal of the same bag therefore sends nothing.
    const bool wasOn = CtlBtnIsChecked(button);
    FrameEnable(button, 0);
    if (!wasOn)
        return;
    CtlBtnSetChecked(button, 0);
    FrameNotify(m_frameId, VN_BAGSELECT_NOTIFY_OFF, bagSlot, 0);
}

// The button keeps its bag slot in its class slot: -1 until set.
int32_t& ButtonSlot(const FrameMsgHdr* hdr) {
    return *reinterpret_cast<int32_t*>(hdr->param);
}

// The image index is worked out anew at each paint from the button's current state, and set before
// VnBagButtonProc passes the paint on to FrameDefProc.
void PaintButton(const FrameMsgHdr* hdr, const FramePaintMsg* paint) {
    const uint32_t index = VnBagButtonImageIndex(
        uint32_t(ButtonSlot(hdr)), FrameIsEnabled(hdr->frameId) != 0,
        CtlBtnIsPushed(hdr->frameId) != 0, CtlBtnIsChecked(hdr->frameId) != 0);
    FrameSendMsg(hdr->frameId, CTL_BTN_MSG_SET_IMAGE_INDEX, Value(index), nullptr);
    // The hover art is added only on the 0x10 layer and while the mouse is over the button.
    if (!(paint->layers & 0x10) || !FrameIsUnderMouse(hdr->frameId))
        return;
    char16_t art[FILE_ID_PATH_CHARS];
    FileIdToPath(ART_HOVER, art);
    const FrameRectF rect = {0, 0, paint->width, paint->height};
    FrameAddArt(hdr->frameId, &rect, art, {BUTTON_SIZE, BUTTON_SIZE}, {0, 0},
                {BUTTON_SIZE, BUTTON_SIZE}, 14, 0x100000, 4, nullptr);
}

} // namespace

// The flags don't run on evenly: slots 0 to 3 have 61 to 64, but slot 4 has 79, so the flag can't
// be computed from the slot. Any slot above 4 asserts; callers with an unchecked value must test
// it first.
uint32_t VnBagSlotGetPrefFlag(uint32_t bagSlot) {
    static const uint32_t s_flags[ITEM_BAG_SLOT_BASIC_LAST + 1] = {61, 62, 63, 64, 79};
    const uint32_t flag = IsBagSlot(bagSlot) ? s_flags[bagSlot] : PREF_NONE;
    ASSERTMSG(flag != PREF_NONE, "flag != PREF_FLAGS");
    return flag;
}

// The bag slot comes with an item event: any other value names no preference.
uint32_t VendorPrefForHint(uint32_t bagSlot) {
    // Testing the range first gives PREF_NONE for a foreign value instead of running into the
    // assert of VnBagSlotGetPrefFlag.
    return IsBagSlot(bagSlot) ? VnBagSlotGetPrefFlag(bagSlot) : PREF_NONE;
}

// Pictures come in groups of four: 0 off, 1 disabled or pressed while off, 2 on, 3 pressed while
// on. Disabled wins over the other states. Slot 3, pressed and checked, gives 3 * 4 + 3 = 15; the
// equipment, checked, gives 16 + 2 = 18.
uint32_t VnBagButtonImageIndex(uint32_t bagSlot, bool enabled, bool pressed, bool checked) {
    // Slot 4 shares the group of slot 0, and so does a button whose slot is still -1.
    const uint32_t base = bagSlot == VN_INVENTORY_EQUIPMENT ? 16
                          : bagSlot >= 1 && bagSlot <= 3    ? bagSlot * 4
                                                            : 0;
    uint32_t state = 0;
    if (!enabled)
        state = 1;
    else if (pressed)
        state = checked ? 3 : 1;
    else
        state = checked ? 2 : 0;
    return base + state;
}

uint32_t VnBagButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_START: {
        // The list belongs to the class, not to a button, so a second class start without a
        // shutdown between would leak the first list.
        ASSERTMSG(!ButtonImages(), "!sm_imageList");
        ButtonImages() =
            UiCtlImageListLoad(19, 0, 0, {32, 32}, {256, 128}, ART_BUTTONS, BUTTON_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(ButtonImages());
        // Cleared so that a later class start passes its assert.
        ButtonImages() = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        // The slot message can arrive only after creation, so the storage needs a defined value
        // until then.
        ButtonSlot(hdr) = -1;
        if (ButtonImages())
            FrameSendMsg(hdr->frameId, CTL_BTN_MSG_SET_IMAGE_LIST, ButtonImages(), nullptr);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_PAINT:
        if (arg)
            PaintButton(hdr, static_cast<const FramePaintMsg*>(arg));
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_NONCLIENT_INSETS: {
        // The picture is the whole button: the engine button's border would push it a border's
        // width onto the next button.
        float* insets = static_cast<float*>(out);
        ASSERTMSG(insets, "insets");
        insets[0] = insets[1] = insets[2] = insets[3] = 0;
        return 0;
    }
    case CTL_BTN_MSG_MARK_METRICS:
        ASSERTMSG(out, "metrics");
        *static_cast<CtlBtnMarkMetrics*>(out) = {BUTTON_SIZE, BUTTON_SIZE, 0};
        return 0;
    case VN_BAGBUTTON_MSG_SET_SLOT:
        // The slot travels in the pointer argument itself; nothing is dereferenced.
        ButtonSlot(hdr) = int32_t(reinterpret_cast<uintptr_t>(arg));
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

uint32_t VnBagSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The bar's instance exists only while this storage is filled. Before that, messages go
    // straight to UiCtlInstanceProc, which also gets whatever isn't handled here.
    if (hdr->param && *hdr->param) {
        auto* bar = static_cast<CVnBagSelect*>(UiCtlInstanceGet(hdr));
        if (hdr->msgId == ITEM_EVENT_BAG_ADDED || hdr->msgId == ITEM_EVENT_BAG_REMOVED) {
            bar->OnBagEvent(hdr->msgId, static_cast<const uint32_t*>(arg));
            return 0;
        }
        // The slot again comes by value in arg. A slot without a button answers 0, the same as an
        // unchecked one.
        if (hdr->msgId == VN_BAGSELECT_MSG_IS_SHOWN) {
            ASSERTMSG(out, "isSelected");
            const uint32_t button =
                FrameGetChild(hdr->frameId, uint32_t(reinterpret_cast<uintptr_t>(arg)));
            *static_cast<uint32_t*>(out) = button && CtlBtnIsChecked(button) ? 1 : 0;
            return 0;
        }
    }
    return UiCtlInstanceProc<CVnBagSelect>(hdr, arg, out);
}

uint32_t VnBagSelectIsBagShown(uint32_t frameId, uint32_t bagSlot) {
    // Starts at 0 so that a bar that doesn't answer counts as not showing the bag.
    uint32_t shown = 0;
    FrameSendMsg(frameId, VN_BAGSELECT_MSG_IS_SHOWN, Value(bagSlot), &shown);
    return shown;
}
