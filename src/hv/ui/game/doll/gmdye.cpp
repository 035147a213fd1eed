/*
 * Runs a dye window in which up to four dyes are mixed, previewed on a character and applied to
 * one item. GmDye holds the state that counts, while its slot and preview children keep their own
 * copies and report changes to it by notification. Each reported change makes GmDye check the
 * choice again, and a change of dyes first rebuilds the mix code and passes it to the preview.
 * Colours travel as packed 4-bit nibbles, both in a dye's components and in the mix code. The free
 * functions at the end hold the rules for what can be dyed, how colours combine and which warning
 * blocks Apply.
 */
#include "hv/ui/game/doll/gmdye.h"

#include <algorithm>
#include <array>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/services/color.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constdye.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/doll/gmhairstyle.h"
#include "hv/ui/game/item/gmitemhelpers.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/uiapi.h"

namespace {

constexpr uint32_t TEXT_APPLY = 56283;
constexpr uint32_t DYE_TEXT_CANCEL = 24;
constexpr uint32_t DYE_TEXT_EMPTY = 1;
constexpr uint32_t TEXT_SEPARATOR = 9;
constexpr uint32_t DYE_STYLE_BUTTON = 0x20000;
constexpr uint32_t STYLE_PREVIEW = 0x1040;
constexpr FrameSize16 MAX_SIZE = {400, 600};
// The slot builds its own tooltip from colour names in SetTooltip, so the base image is told not
// to show one.
constexpr uint32_t SLOT_FLAGS = GM_CTL_ITEM_IMAGE_NO_TOOLTIP;
constexpr uint32_t SLOT_HIGHLIGHT = GM_CTL_ITEM_IMAGE_OVERLAY_1;
constexpr uint32_t SLOT_MOUSE = 25;   // left button, drop target, hover
constexpr uint32_t PREVIEW_MOUSE = 9; // left button, drop target
constexpr uint32_t DROP_EFFECT = 3;
constexpr uint32_t DRAG_FRAME_FLAGS = 10;
// One nibble holds one colour, so 0x5 is a single-colour dye and 0x52 carries two colours.
constexpr uint32_t SINGLE_COLOR_LIMIT = 16; // components from here on name several colours
constexpr uint32_t WARDROBE_SLOT_BODY = 7;  // costume slots, shown by the visibility mask
constexpr uint32_t WARDROBE_SLOT_HEAD = 8;
constexpr uint32_t VIS_COSTUME_BODY = 0x20;
constexpr uint32_t PREVIEW_FRAME_LOOK = 1; // the decoration class's parameter

// Components of a dye, 0 when it has none (or is unknown).
uint32_t Components(uint32_t dye) {
    uint32_t components = 0;
    // Id 0 is an empty slot and is not looked up. Starting from 0 also gives callers a defined
    // value if the lookup fills nothing in.
    if (dye)
        ItemCliGetItemComponents(dye, &components);
    return components;
}

// Accepts null, so a lookup result can be passed straight in.
bool IsDye(const ItemCliData* data) {
    return data && data->type == GM_DYE_ITEM_TYPE;
}

// Counts up to the highest non-zero nibble, so zeros below it count as well: 0x103 gives 3, and 0
// gives 0.
uint32_t NibbleCount(uint32_t value) {
    uint32_t count = 0;
    for (; value; value >>= 4)
        ++count;
    return count;
}

class GmDye : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // Without a create record both ids stay 0 and the window opens empty.
        if (const auto* create = reinterpret_cast<const GmDyeCreate*>(createParam)) {
            m_dyeId[0] = create->dye;
            m_itemId = create->item;
        }
        // Must run before the preview is created, because the preview takes m_itemId as its create
        // parameter and does not check it again.
        if (m_itemId && !GmDyeCanDyeItem(m_itemId)) {
            LogMsgA(2, "Dye: item %u cannot be dyed here; the window opens without it", m_itemId);
            m_itemId = 0;
        }
        CreateButton(GM_DYE_APPLY, u"Apply", TEXT_APPLY);
        CreateButton(GM_DYE_CANCEL, u"Cancel", DYE_TEXT_CANCEL);
        static const char16_t* const SLOT_NAMES[GM_DYE_SLOTS] = {u"Dye1", u"Dye2", u"Dye3",
                                                                 u"Dye4"};
        // Only the first slot can start filled. The id is passed as the parameter value itself,
        // not as a pointer.
        for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot)
            FrameCreate(m_frameId, 0, GM_DYE_SLOT_FIRST + slot, GmDyeSlotProc,
                        slot == 0 ? m_dyeId[0] : 0, SLOT_NAMES[slot]);
        // The frame's decoration goes on top once the preview is made (a class added while the
        // frame is being created would move the chain under its create message).
        const uint32_t preview = FrameCreate(m_frameId, STYLE_PREVIEW, GM_DYE_PREVIEW,
                                             GmDyePreviewProc, m_itemId, u"Preview");
        FrameAddClass(preview, UiCtlFrameArtProc, PREVIEW_FRAME_LOOK);
        const uint32_t warning =
            FrameCreate(m_frameId, 0, GM_DYE_WARNING, CtlTextProc, 0, u"MixWarning");
        CtlTextSetColor(warning, &GM_DYE_WARNING_COLOR);
        FrameApplyForm(m_frameId, u"GmView-Dye");
        FrameSetMaxSize(m_frameId, MAX_SIZE);
        // Both calls need the children to exist: the first messages the preview, the second writes
        // the warning text and sets the Apply button. Validate comes second because it reads the
        // mix code.
        UpdateMixCode();
        Validate();
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
        else if (hdr->msgId == GM_DYE_MSG_STATE && out)
            *static_cast<GmDyeState*>(out) = State();
        return false;
    }
    // The initialiser leaves the dyes zeroed in the middle position, and the copy then fills them
    // slot by slot, empty slots included.
    GmDyeState State() const {
        GmDyeState state = {m_mixCode, {}, m_itemId};
        std::copy(m_dyeId, m_dyeId + GM_DYE_SLOTS, state.dyes);
        return state;
    }

private:
    void CreateButton(uint32_t code, const char16_t* name, uint32_t text) {
        FrameCreate(m_frameId, DYE_STYLE_BUTTON, code, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(text)), name);
    }
    void OnChild(const FrameNotifyMsg& note) {
        if (note.childCode == GM_DYE_APPLY && note.notifyId == CTL_BTN_NOTIFY_CLICK) {
            Apply();
        } else if (note.childCode == GM_DYE_CANCEL && note.notifyId == CTL_BTN_NOTIFY_CLICK) {
            // The window is destroyed here, so nothing after this may touch members.
            FrameDestroy(m_frameId);
        } else if (note.childCode >= GM_DYE_SLOT_FIRST &&
                   note.childCode < GM_DYE_SLOT_FIRST + GM_DYE_SLOTS &&
                   note.notifyId == GM_DYE_NOTIFY_SLOT) {
            // The child code gives the slot index, and param1 carries the new dye id, or 0 when
            // the slot was emptied.
            SetSlot(note.childCode - GM_DYE_SLOT_FIRST, uint32_t(note.param1));
        } else if (note.childCode == GM_DYE_PREVIEW && note.notifyId == GM_DYE_NOTIFY_ITEM) {
            // The preview has already updated its own picture before it notifies, so only the
            // stored id and the warning need to follow.
            m_itemId = uint32_t(note.param1);
            Validate();
        }
    }
    // A stack of n dyes fills at most n slots: the new slot wins, then the lower slots.
    void SetSlot(uint32_t slot, uint32_t dye) {
        ASSERTMSG(slot < GM_DYE_SLOTS, "slot < arrsize(m_dyeId)");
        // This return also guarantees that the loop below never counts the target slot itself,
        // since its old content differs from the new dye.
        if (m_dyeId[slot] == dye)
            return;
        if (dye) {
            const uint32_t stack = ItemCliGetQuantity(dye);
            uint32_t uses = 1;
            for (uint32_t other = 0; other < GM_DYE_SLOTS; ++other) {
                if (m_dyeId[other] != dye)
                    continue;
                if (uses >= stack) {
                    // The array is cleared by hand because the slot's handler for the empty
                    // message sends no notification back. That also keeps this loop from being
                    // re-entered.
                    m_dyeId[other] = 0;
                    FrameSendMsg(Child(GM_DYE_SLOT_FIRST + other), GM_DYE_SLOT_MSG_EMPTY, nullptr,
                                 nullptr);
                }
                ++uses;
            }
        }
        m_dyeId[slot] = dye;
        UpdateMixCode();
        Validate();
    }
    // The leading :: below picks the file's free function, as this member hides it by name.
    void Components(uint32_t out[GM_DYE_SLOTS]) const {
        for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot)
            out[slot] = ::Components(m_dyeId[slot]);
    }
    void UpdateMixCode() {
        uint32_t components[GM_DYE_SLOTS];
        Components(components);
        m_mixCode = GmDyeMixCode(components);
        // The code is packed into the message argument itself, and the preview casts the pointer
        // back to a number.
        FrameSendMsg(Child(GM_DYE_PREVIEW), GM_DYE_PREVIEW_MSG_MIX, Value(m_mixCode), nullptr);
    }
    void Validate() {
        uint32_t components[GM_DYE_SLOTS];
        Components(components);
        // A result of 0 means no objection. The warning line then gets the empty text, and Apply
        // is enabled in that case alone.
        const uint32_t warning = GmDyeWarning(m_itemId, m_mixCode, components);
        CtlTextSetText(Child(GM_DYE_WARNING), TextEncode(warning ? warning : DYE_TEXT_EMPTY));
        FrameEnable(Child(GM_DYE_APPLY), warning == 0);
    }
    void Apply() {
        // Holds because GmDyeWarning returns a warning for item 0, which keeps the Apply button
        // disabled.
        ASSERTMSG(m_itemId, "m_itemId");
        std::array<uint32_t, ITEM_DYE_MIX_MAX> dyes = {};
        unsigned count = 0;
        // Gaps are closed up, so slots {a, 0, b, 0} are sent as {a, b} with a count of 2.
        for (uint32_t dye : m_dyeId)
            if (dye)
                dyes[count++] = dye;
        // The confirmed action works on copies of the frame, item and dyes, so it does not depend
        // on this object or on later changes to the slots.
        const uint32_t frame = m_frameId, item = m_itemId;
        MarpConfirmThen(frame, MARP_OPENER_CHILD, {item, 0, MARP_REASON_DYE},
                        [frame, item, count, dyes] {
                            ItemCliSendDye(item, count, dyes.data());
                            char16_t path[FILE_ID_PATH_CHARS];
                            FileIdToPath(GM_DYE_SOUND_APPLY, path);
                            HandleCloseIfOpen(UiSoundPlay(path, 0));
                            FrameDestroy(frame);
                        });
    }

    uint32_t m_mixCode = 0;
    uint32_t m_dyeId[GM_DYE_SLOTS] = {};
    uint32_t m_itemId = 0;
};

class GmDyeSlot : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = GmCtlItemImageProc;
        *msg->baseCreateParam = 0; // ours is not the base's record
    }
    void OnCreate(uintptr_t createParam) {
        // The parameter is the dye id itself, with 0 for an empty slot.
        m_dye = uint32_t(createParam);
        Show();
        FrameSetMouseFlags(m_frameId, SLOT_MOUSE, 0);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        switch (hdr->msgId) {
        // Sent by GmDye::SetSlot after it has cleared its own entry, so this handler does not
        // notify.
        case GM_DYE_SLOT_MSG_EMPTY:
            m_dye = 0;
            Show();
            *result = 0;
            return true;
        case FRAME_MSG_MOUSE_DOWN:
            if (static_cast<const FrameMouseMsg*>(arg)->button == 0 && m_dye)
                DragOut();
            return false;
        case FRAME_MSG_DRAG_QUERY: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            // The target slot lights up as soon as it can take the dragged dye. The highlight goes
            // away on a hover message without an argument, or on the drop.
            if (drag->accept && Takes(*drag)) {
                *reinterpret_cast<uint32_t*>(drag->accept) = DROP_EFFECT;
                SetFlags(m_flags | SLOT_HIGHLIGHT);
            }
            return false;
        }
        case FRAME_MSG_DROP_HOVER:
            if (!arg)
                SetFlags(m_flags & ~SLOT_HIGHLIGHT);
            return false;
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            // Changed in the member alone, because both paths below send the flags: the refusal
            // through SetFlags, the accepted drop through Show.
            m_flags &= ~SLOT_HIGHLIGHT;
            if (!Takes(*drag)) {
                SetFlags(m_flags);
                return false;
            }
            m_dye = Dragged(*drag);
            Show();
            // Sent after the slot shows the new dye. The parent may answer by emptying other slots
            // that hold the same stack.
            FrameNotify(m_frameId, GM_DYE_NOTIFY_SLOT, m_dye, 0);
            return false;
        }
        case FRAME_MSG_DRAG_END:
            FrameDestroyDragFrame();
            return false;
        case ITEM_EVENT_UNPLACED: {
            const auto* record = static_cast<const uint32_t*>(arg);
            // The second word of the record is compared with the held id, so events about other
            // items are ignored.
            if (record && m_dye && record[1] == m_dye) {
                m_dye = 0;
                Show();
                FrameNotify(m_frameId, GM_DYE_NOTIFY_SLOT, 0, 0);
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    // The first word of the drag data is the item id. A drag without data gives 0, which Takes
    // refuses.
    static uint32_t Dragged(const FrameDragMsg& drag) {
        return drag.data ? *static_cast<const uint32_t*>(drag.data) : 0;
    }
    // A dye from a bag or another slot, with colours to give.
    static bool Takes(const FrameDragMsg& drag) {
        if (drag.value != GM_DYE_DRAG_ITEM && drag.value != GM_DYE_DRAG_SLOT)
            return false;
        const uint32_t item = Dragged(drag);
        return item && IsDye(ItemCliGetData(item)) && Components(item) != 0;
    }
    // Replaces the whole flag word, so callers pass m_flags with one bit changed to keep the
    // others.
    void SetFlags(uint32_t flags) {
        m_flags = flags;
        FrameSendMsg(m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, Value(m_flags), nullptr);
    }
    // Brings image, flags and tooltip in line with m_dye, and must follow each change to it. It
    // does not notify the parent.
    void Show() {
        const GmCtlItemImageItem record = {0, m_dye, GM_CTL_ITEM_KIND_ITEM};
        FrameSendMsg(m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &record, nullptr);
        SetFlags(m_flags);
        SetTooltip();
    }
    // The names of the dye's colours, lowest nibble first.
    void SetTooltip() {
        FrameClearTooltip(m_frameId);
        if (!m_dye)
            return;
        const char16_t* text = TextEncode(DYE_TEXT_EMPTY);
        bool first = true;
        // Components 0x52 give the name of colour 2, a separator, then the name of colour 5.
        for (uint32_t rest = Components(m_dye); rest; rest >>= 4) {
            const uint32_t color = rest & 0xF;
            if (color >= ITEM_COLORS)
                continue; // a colour the tables do not name
            // Tracks names actually added rather than nibble position, so a skipped colour leaves
            // no stray separator.
            if (!first)
                text = TextAppend(text, TEXT_SEPARATOR);
            text = TextAppend(text, ConstItemGetColorName(color));
            first = false;
        }
        UiTipSetText(m_frameId, 0, text);
        FrameSetTooltipPlacement(m_frameId, 12, 3, {-20, -20});
    }
    // The dye leaves the slot at once, before it lands anywhere.
    void DragOut() {
        // The drag image and the drag data both read m_dye, so they are prepared before it is
        // cleared below.
        const GmCtlItemImageCreate image = {DRAG_FRAME_FLAGS, 0, m_dye, GM_CTL_ITEM_KIND_ITEM};
        FrameCreateDragFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image), {52, 64},
                             {26, 32});
        const uint32_t dye = m_dye;
        FrameDragStart(m_frameId, 0, 0, GM_DYE_DRAG_SLOT, &dye, sizeof dye);
        m_dye = 0;
        Show();
        // Releases this use in the parent before any drop. A single dye can therefore move from
        // one slot to another without counting twice against its stack. If the drag lands nowhere,
        // this slot stays empty.
        FrameNotify(m_frameId, GM_DYE_NOTIFY_SLOT, 0, 0);
    }

    uint32_t m_flags = SLOT_FLAGS;
    uint32_t m_dye = 0;
};

class GmDyePreview : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = GmDollProc;
        *msg->baseCreateParam = 0; // ours is not the base's record
    }
    void OnCreate(uintptr_t createParam) {
        m_itemId = uint32_t(createParam);
        FrameSendMsg(m_frameId, DOLL_MSG_APPEARANCE, Value(GmHairCurrentAppearance()), nullptr);
        // The mix code is still 0 here, so the item is first shown without a mix. The parent's
        // first mix message supplies the real code and sets the backdrop.
        ShowEquipment();
        ShowItem();
        FrameSetMouseFlags(m_frameId, PREVIEW_MOUSE, 0);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        switch (hdr->msgId) {
        case GM_DYE_PREVIEW_MSG_MIX:
            m_mixCode = uint32_t(reinterpret_cast<uintptr_t>(arg));
            // Does nothing without an item, while the backdrop still follows the dyes.
            ShowItem();
            SetBackdrop();
            *result = 0;
            return true;
        case FRAME_MSG_DRAG_QUERY: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            // Only items dragged from a bag count here. A dye pulled out of a slot has a different
            // drag value and is ignored.
            if (drag->accept && drag->value == GM_DYE_DRAG_ITEM && drag->data &&
                GmDyeCanDyeItem(*static_cast<const uint32_t*>(drag->data)))
                *reinterpret_cast<uint32_t*>(drag->accept) = DROP_EFFECT;
            return false;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            const uint32_t item = drag->data ? *static_cast<const uint32_t*>(drag->data) : 0;
            if (drag->value != GM_DYE_DRAG_ITEM || !GmDyeCanDyeItem(item))
                return false;
            m_itemId = item;
            // If the old item sat in slot 2 and the new one goes in slot 3, this puts the worn
            // piece back in slot 2 and skips slot 3, which ShowItem then fills.
            ShowEquipment();
            ShowItem();
            FrameNotify(m_frameId, GM_DYE_NOTIFY_ITEM, m_itemId, 0);
            return false;
        }
        case ITEM_EVENT_UNPLACED: {
            const auto* record = static_cast<const uint32_t*>(arg);
            if (record && m_itemId && record[1] == m_itemId) {
                // Cleared before ShowEquipment, so that ItemSlot no longer excludes the slot and
                // the worn piece can return to it.
                m_itemId = 0;
                ShowEquipment();
                FrameNotify(m_frameId, GM_DYE_NOTIFY_ITEM, 0, 0);
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    // Without an item or its data the result is one past the last slot. That matches no slot in
    // ShowEquipment and makes GmDyeEquipView return -1.
    uint32_t ItemSlot() const {
        const ItemCliData* data = m_itemId ? ItemCliGetData(m_itemId) : nullptr;
        return data ? ItemCliGetTypeEquipSlot(data->type) : ITEM_EQUIP_SLOTS;
    }
    void ShowEquipment() {
        const uint32_t inventory = ItemCliGetPlayerInventoryId();
        const uint32_t shownSlot = ItemSlot();
        const uint32_t visible = CharCliGetStatsVisMask();
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
            // Leaves out the slot reserved for the item being dyed, and costume slots whose
            // visibility bit is off.
            if (slot == shownSlot ||
                (slot == WARDROBE_SLOT_BODY && !(visible & VIS_COSTUME_BODY)) ||
                (slot == WARDROBE_SLOT_HEAD && !(visible & VIS_COSTUME_HEAD)))
                continue;
            int shown = 0;
            const uint32_t item = inventory ? ItemCliGetEquippedItem(inventory, slot, &shown) : 0;
            // The last field is the mix code. It is 0 here, so the current mix goes to the
            // previewed item alone.
            const GmDollSlotMsg msg = {item, int32_t(slot), 0};
            FrameSendMsg(m_frameId, DOLL_MSG_SLOT, &msg, nullptr);
        }
    }
    void ShowItem() {
        if (!m_itemId)
            return;
        const uint32_t slot = ItemSlot();
        const int32_t view = GmDyeEquipView(slot);
        if (view < 0) {
            // Only items worn in slots 0-8 are taken; one whose data changed since is not shown.
            LogMsgA(2, "Dye: item %u has no equip slot to show", m_itemId);
            return;
        }
        // Sending the same item again with a new mix code is how a change of dyes reaches the
        // doll.
        const GmDollSlotMsg put = {m_itemId, int32_t(slot), m_mixCode};
        FrameSendMsg(m_frameId, DOLL_MSG_SLOT, &put, nullptr);
        const GmDollInputMsg input = {1, 1, view};
        FrameSendMsg(m_frameId, DOLL_MSG_INPUT, &input, nullptr);
        const GmDollViewMsg turn = {view, 0};
        FrameSendMsg(m_frameId, DOLL_MSG_VIEW, &turn, nullptr);
    }
    void SetBackdrop() {
        const GmDollColorMsg color = {GmDyeBackdropColor(m_mixCode), 0};
        FrameSendMsg(m_frameId, DOLL_MSG_BACKDROP_COLOR, &color, nullptr);
    }

    uint32_t m_mixCode = 0;
    uint32_t m_itemId = 0;
};

} // namespace

// The address of this procedure also identifies the window class, which GmDyeStateOf tests for.
uint32_t GmDyeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmDye>(hdr, arg, out);
}

uint32_t GmDyeSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmDyeSlot>(hdr, arg, out);
}

uint32_t GmDyePreviewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmDyePreview>(hdr, arg, out);
}

bool GmDyeStateOf(uint32_t frame, GmDyeState* out) {
    // The class check keeps the state message from reaching a window of another kind. On false,
    // out is left untouched.
    if (!FrameIsValid(frame) || !FrameHasClass(frame, GmDyeProc))
        return false;
    FrameSendMsg(frame, GM_DYE_MSG_STATE, nullptr, out);
    return true;
}

// Asked at window creation, during a drag and again on the drop. Id 0 is refused, so callers need
// not test for it.
bool GmDyeCanDyeItem(uint32_t item) {
    const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
    if (!data || IsDye(data) || (data->flags & GM_DYE_FLAG_NOT_DYEABLE))
        return false;
    // Only what the preview can put on the character, and only from a bag the window can name.
    if (ItemCliGetTypeEquipSlot(data->type) >= ITEM_EQUIP_SLOTS)
        return false;
    const uint32_t inventory = ItemCliGetItemInventoryId(item);
    const uint32_t controlled = GmItemGetWorld().controlledAgent();
    // Both ids must be non-zero before they are compared, so a missing inventory or agent cannot
    // pass as a match.
    return inventory && controlled && GmItemGetInventoryAgent(inventory) == controlled;
}

// Packs sixteen 2-bit counters, one per nibble value, so the order of colours drops out. Both
// 0x112 and 0x211 give 0x18: one of colour 2 at bit 4 and two of colour 1 at bit 2.
uint32_t GmDyeColorHistogram(uint32_t nibbles) {
    uint32_t histogram = 0;
    for (; nibbles; nibbles >>= 4) {
        const uint32_t shift = 2 * (nibbles & 0xF);
        // A fourth equal colour wraps the counter to 0. GmDyeWarning never passes a mix of four
        // equal colours, because its one-colour test returns first.
        const uint32_t counter = ((histogram >> shift) + 1) & 3;
        histogram = (histogram & ~(3u << shift)) | (counter << shift);
    }
    return histogram;
}

// Each colour is pushed in from the right, slot by slot and lowest nibble first. Components {0x3,
// 0x52, 0, 0} go 0x3, 0x32, 0x325.
uint32_t GmDyeMixCode(const uint32_t components[GM_DYE_SLOTS]) {
    uint32_t code = 0;
    for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot)
        for (uint32_t rest = components[slot]; rest; rest >>= 4)
            code = (code << 4) | (rest & 0xF);
    // Keeps the last four colours pushed. Components {0x21, 0x43, 0x65, 0} build 0x123456 and
    // return 0x3456, so the earliest colours drop out.
    return code & 0xFFFF;
}

// The first rule that fails decides the text, so the order of tests is the order of priority.
uint32_t GmDyeWarning(uint32_t item, uint32_t mixCode, const uint32_t components[GM_DYE_SLOTS]) {
    if (!item)
        return GM_DYE_WARN_NO_ITEM;
    if (!mixCode)
        return GM_DYE_WARN_NO_DYE;
    bool single = false, multi = false;
    for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot) {
        // Empty slots belong to neither kind, so they cannot cause the mixed-kinds warning.
        if (!components[slot])
            continue;
        (components[slot] < SINGLE_COLOR_LIMIT ? single : multi) = true;
    }
    if (single && multi)
        return GM_DYE_WARN_MIXED_KINDS;
    // A lone colour is allowed, and without this guard it would count as all the same. 0x33 is
    // refused, while 0x3 and 0x32 go on.
    if (NibbleCount(mixCode) >= 2) {
        bool same = true;
        for (uint32_t rest = mixCode >> 4; rest; rest >>= 4)
            same = same && (rest & 0xF) == (mixCode & 0xF);
        if (same)
            return GM_DYE_WARN_ONE_COLOR;
    }
    const ItemCliData* data = ItemCliGetData(item);
    // Histograms are compared because the mix code depends on slot order: an item dyed 0x23
    // matches a mix of 0x32.
    if (data && (data->flags & GM_DYE_FLAG_DYED) &&
        GmDyeColorHistogram(data->dyeColors) == GmDyeColorHistogram(mixCode))
        return GM_DYE_WARN_SAME_COLORS;
    return 0;
}

uint32_t GmDyeBackdropColor(uint32_t mixCode) {
    if (!mixCode)
        return GM_DYE_BACKDROP_NONE;
    uint8_t colors[ITEM_DYE_MIX_MAX][3];
    unsigned count = 0;
    for (uint32_t rest = mixCode; rest; rest >>= 4) {
        // Relies on the mix code having no more nibbles than the array has rows, which
        // GmDyeMixCode ensures by keeping four at most.
        ASSERTMSG(count < ITEM_DYE_MIX_MAX, "rgbCount < arrsize(rgbColor)");
        const uint32_t color = rest & 0xF;
        if (color >= ITEM_COLORS)
            continue; // a colour the tables do not hold
        ConstItemColorToRgb(ConstItemGetColorDef(color, 0), colors[count++]);
    }
    // Reached with 0 when no colour in the mix is in the tables. The averaging below needs at
    // least one row.
    if (!count)
        return GM_DYE_BACKDROP_NONE;
    uint8_t mixed[3];
    // Skipped colours do not advance count, so the first count rows are filled without gaps. A
    // mixed result of {0x10, 0x20, 0x30} returns 0xFF302010, fully opaque.
    ColorAverageUp(count, &colors[0][0], mixed);
    // The table's bytes are blue, green, red.
    return 0xFF000000u | uint32_t(mixed[2]) << 16 | uint32_t(mixed[1]) << 8 | mixed[0];
}

int32_t GmDyeEquipView(uint32_t equipSlot) {
    // Indexed by equip slot. The costume slots share views with other slots: 7 uses view 9 like
    // slot 2, and 8 uses view 11 like slot 4.
    static const int32_t VIEWS[ITEM_EQUIP_SLOTS] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
    return equipSlot < ITEM_EQUIP_SLOTS ? VIEWS[equipSlot] : -1;
}
