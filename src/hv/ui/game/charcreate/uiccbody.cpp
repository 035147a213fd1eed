// The body state's pages: the height slider standing beside the doll, and the equipment dyes
// with one picker per armour slot. The slider follows the doll on screen and hides while the
// doll is off it; the dye pickers store a dye row per creation slot in the context.
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constdye.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccconst.h"
#include "hv/ui/game/charcreate/uiccctx.h"
#include "hv/ui/game/charcreate/uiccint.h"

namespace {

constexpr uint32_t LABEL_TEXT_STYLE = 8;
constexpr uint32_t SOUND_SLIDER = 175332;

constexpr uint32_t SCALE_LABEL = 0;
constexpr uint32_t SCALE_SLIDER = 1;
constexpr uint32_t SCALE_MARKER = 2;
constexpr uint32_t SCALE_LABEL_TEXT = 418;
constexpr uint32_t SCALE_LABEL_STYLE = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
// The limits are those of a signed four-bit number, so each slider position fits HEIGHT_BITS
// without loss.
constexpr int32_t HEIGHT_MIN = -8;
constexpr int32_t HEIGHT_MAX = 7;
constexpr uint32_t HEIGHT_BITS = 0xF;
constexpr float SCALE_FADE_SECONDS = 1;
// Below this opacity the slider is placed anew and faded in even if the doll has not moved.
constexpr float SCALE_NEARLY_HIDDEN = 0.2f;
// Share of the last placed bottom by which the doll's bottom must differ before the slider follows
// it.
constexpr float SCALE_MOVE_SHARE = 0.1f;
// The slider starts 48 above the doll's top and is 32 taller than the doll, so it ends 16 above
// the doll's bottom.
constexpr float SLIDER_ABOVE = 48;
constexpr float SLIDER_EXTRA = 32;
constexpr float MARKER_WIDTH = 32;
constexpr float MARKER_INSET = 16;
constexpr float LABEL_LEFT = 144;
constexpr float LABEL_DROP = 130;
// Radians per unit of elapsed time; one full swing takes 2 * pi / 5.737337, about 1.095 units.
constexpr float MARKER_SPEED = 5.737337f;
constexpr float MARKER_SWING = 0.011021f;
constexpr uint32_t PREGAME_MSG_DOLL_EXTENT = 73; // out: {top, bottom}, -1..1 down the screen

int32_t HeightOf(const UiCharCreateContext* ctx) {
    // The property holds a signed number in four bits, so bit 3 carries the sign: 14 becomes 14 -
    // 16 = -2, 8 becomes -8 and 7 stays 7.
    const uint32_t bits = CharCreateCtxGetProperty(ctx, CHAR_APPEARANCE_HEIGHT) & HEIGHT_BITS;
    return bits & 8 ? int32_t(bits) - 16 : int32_t(bits);
}

// Ties the slider to the height property in both directions: slider notifications write the
// property, and context messages lead to Follow, which reads it back. Separately, each render asks
// for the doll's extent and decides whether to hide the slider, leave it where it is or call
// Place.
class BodyScale : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The page keeps the caller's pointer and does not own it, so the context must outlive the
        // page.
        m_context = reinterpret_cast<UiCharCreateContext*>(msg->createParam);
        ASSERTMSG(m_context, "msg.createParam");
        const char16_t* text[1] = {TextEncode(SCALE_LABEL_TEXT)};
        const uint32_t label = FrameCreate(m_frameId, SCALE_LABEL_STYLE, SCALE_LABEL, CtlTextProc,
                                           reinterpret_cast<uintptr_t>(text), u"Label");
        FrameSetTextStyle(label, LABEL_TEXT_STYLE);
        CtlTextSetColor(label, &LABEL_COLOR);
        FrameSetMouseFlags(label, 0, ~0u);
        const CtlSliderRange range = {HEIGHT_MIN, HEIGHT_MAX};
        FrameCreate(m_frameId, CTL_SLIDER_STYLE_VERTICAL, SCALE_SLIDER, UiCtlSliderProc,
                    reinterpret_cast<uintptr_t>(&range), u"ScaleSlider");
        CtlSliderSetRange(Child(SCALE_SLIDER), range);
        const uint32_t marker =
            FrameCreate(m_frameId, 0, SCALE_MARKER, CtlImageProc, 0, u"SliderMarker");
        FrameSetMouseFlags(marker, 0, ~0u);
        // Comes after the slider has been created and given its range, because it looks the slider
        // up by child code and sets its value.
        Follow();
        FrameApplyForm(m_frameId, u"CharCreate-AppearanceBodyScale");
        // The last three are caught in UiCharCreateBodyScaleProc and end in Follow, so the slider
        // keeps up with changes made elsewhere.
        for (uint32_t msgId : {FRAME_MSG_RENDER_ALL, CHAR_CREATE_MSG_PROPERTY, CHAR_CREATE_MSG_SEX,
                               CHAR_CREATE_MSG_PROFESSION})
            FrameRegisterMsg(m_frameId, msgId);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != SCALE_SLIDER || (msg->notifyId != CTL_SLIDER_NOTIFY_CHANGED &&
                                               msg->notifyId != CTL_SLIDER_NOTIFY_RELEASED))
            return;
        const int32_t value = int32_t(msg->param1);
        // Masking keeps the low four bits, the form HeightOf reverses: -8 is stored as 8 and 3 as
        // 3.
        CharCreateCtxSetProperty(m_context, CHAR_APPEARANCE_HEIGHT, uint32_t(value) & HEIGHT_BITS);
        UiCharCreatePlaySound(SOUND_SLIDER);
    }
    void OnShow(uint32_t shown) override {
        if (shown)
            FrameFade(m_frameId, 0, 1, SCALE_FADE_SECONDS, FRAME_FADE_RESTART);
    }
    void OnRender(const float* elapsed) override {
        // The zeros matter: without a pregame frame, or when it leaves the array alone, they
        // remain and count as a doll off screen.
        float extent[2] = {0, 0};
        if (m_context->pregameFrame)
            FrameSendMsg(m_context->pregameFrame, PREGAME_MSG_DOLL_EXTENT, nullptr, extent);
        const float top = extent[0], bottom = extent[1];
        const uint32_t slider = Child(SCALE_SLIDER);
        // A doll that only partly leaves the screen hides the slider too: a bottom of 1.1 is
        // enough, whatever the top is.
        if ((top == 0 && bottom == 0) || bottom > 1 || top < -1) {
            // m_hiding lets the fade out start once. Without it each render would begin another
            // fade from full opacity.
            if (FrameGetOpacity(slider) > 0 && !m_hiding)
                FrameFade(slider, 1, 0, SCALE_FADE_SECONDS, 0);
            m_hiding = true;
        } else if (std::fabs(bottom - m_placed[1]) > SCALE_MOVE_SHARE * std::fabs(m_placed[1]) ||
                   FrameGetOpacity(slider) < SCALE_NEARLY_HIDDEN) {
            // Only the bottom is compared, so small movements of the doll do not shake the slider:
            // placed at 0.5 it stays for 0.54 and moves for 0.56. At first the placed bottom is 0,
            // so any other bottom counts as a move. The opacity test brings the slider back after
            // a fade out even if the doll returns to the same spot.
            m_placed[0] = top;
            m_placed[1] = bottom;
            Place();
        }
        // A missing or negative elapsed time adds nothing, so the swing never runs backwards.
        m_time += elapsed && *elapsed > 0 ? *elapsed : 0;
        // An identity matrix apart from the last value of the first row, which shifts the marker's
        // texture sideways by at most 0.011021 either way.
        const CtlImageTexTransform swing = {
            0,
            {{1, 0, 0, std::sin(m_time * MARKER_SPEED) * MARKER_SWING},
             {0, 1, 0, 0},
             {0, 0, 1, 0}}};
        const CtlImageTexTransforms transforms = {1, &swing};
        FrameSendMsg(Child(SCALE_MARKER), CTL_IMAGE_MSG_SET_TEX_TRANSFORMS, &transforms, nullptr);
    }
    void Follow() { CtlSliderSetValue(Child(SCALE_SLIDER), HeightOf(m_context)); }

private:
    // The extent is in screen units -1..1 from the top; the page's own units follow the root.
    void Place() {
        // With a root 768 high, an extent of -0.5 to 0.5 becomes 192 to 576. The slider then
        // starts at 144, is 416 high and ends at 560.
        FramePoint root = {0, 0};
        FrameGetRootSize(&root);
        const float top = (m_placed[0] + 1) / 2 * root.y;
        const float bottom = (m_placed[1] + 1) / 2 * root.y;
        const uint32_t slider = Child(SCALE_SLIDER);
        // A slider already at full opacity is only moved; fading it in again would make it blink
        // whenever the doll shifts.
        if (FrameGetOpacity(slider) < 1)
            FrameFade(slider, 0, 1, SCALE_FADE_SECONDS, 0);
        // Cleared here so that the next time the doll leaves the screen a new fade out can start.
        m_hiding = false;
        const float half = root.x / 2;
        const float sliderTop = top - SLIDER_ABOVE;
        const float sliderHeight = bottom - top + SLIDER_EXTRA;
        FrameSetRect(slider, {0, sliderTop}, {half, sliderHeight});
        // The marker ends at the middle of the root and is 16 shorter than the slider at both
        // ends: for a slider from 144 to 560 it runs from 160 to 544.
        FrameSetRect(Child(SCALE_MARKER), {half - MARKER_WIDTH, sliderTop + MARKER_INSET},
                     {MARKER_WIDTH, sliderHeight - 2 * MARKER_INSET});
        const uint32_t label = Child(SCALE_LABEL);
        // The label is hung from the same middle line and slider top, so it travels with them; its
        // size is measured from its text within the left half.
        FrameSetRect(label, {half - LABEL_LEFT, sliderTop + LABEL_DROP},
                     FrameMeasure(label, {half, root.y}));
    }

    UiCharCreateContext* m_context = nullptr;
    // The extent used by the last Place, not the latest one received; OnRender measures movement
    // against it.
    float m_placed[2] = {0, 0};
    float m_time = 0;
    bool m_hiding = false;
};

// The group's pickers have child codes 0 to 4, equal to their slot numbers, and the labels 5 to 9.
constexpr uint32_t DYE_SLOTS = 5;
// This and the next two are child codes inside one slot, not slot numbers.
constexpr uint32_t DYE_SHOW_HEAD = 0;
constexpr uint32_t DYE_ICON = 1;
constexpr uint32_t DYE_COLORS = 2;
constexpr uint32_t DYE_SHOW_HEAD_TEXT = 409;
constexpr uint32_t DYE_PICKER_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t DYE_SLOT_HEAD = 0;
constexpr uint32_t DYE_SLOT_TORSO = 1;
constexpr uint32_t DYE_LABEL_BASE = DYE_SLOTS; // labels follow the pickers' codes
constexpr float DYE_FADE_SECONDS = 0.25f;
constexpr float DYE_DIMMED = 0.1f;
constexpr uint32_t COLOR_PICK_MSG_SELECT = 71;
// Shares the value 6 with DYE_GROUP_NOTIFY_SHOW_HELM. They do not clash, because this one goes
// from the colour picker to its slot and the other from a slot to the group.
constexpr uint32_t COLOR_PICK_NOTIFY_PRESSED = 6;
constexpr uint32_t ITEM_IMAGE_MSG_SHOW = 75;
constexpr uint32_t ITEM_IMAGE_MSG_REPAINT = 72;
constexpr uint32_t MSG_ITEM_CUSTOMIZED = 0x1000010E;
constexpr uint32_t DYE_GROUP_NOTIFY_SHOW_HELM = 6; // param1: 1 checked, 0 cleared
constexpr uint32_t DYE_GROUP_NOTIFY_COLOR = 7;     // param1: slot, param2: colour index

constexpr const char16_t* DYE_NAMES[DYE_SLOTS] = {u"Head", u"Torso", u"Legs", u"Hands", u"Feet"};
constexpr const char16_t* DYE_LABELS[DYE_SLOTS] = {u"HeadLabel", u"TorsoLabel", u"LegsLabel",
                                                   u"HandsLabel", u"FeetLabel"};
constexpr uint32_t DYE_LABEL_TEXTS[DYE_SLOTS] = {385, 386, 387, 388, 389};

// Professions whose head item takes no dye.
bool NoHelmColor(uint32_t profession) {
    return profession == 6 || profession == 9;
}

// The reverse of ConstDyeGet, found by searching the table. The first matching index is returned,
// or -1 for a row that is not in it.
int32_t DyeIndex(uint32_t row) {
    for (uint32_t index = 0; index < DYE_ROWS; ++index) {
        if (ConstDyeGet(index) == row)
            return int32_t(index);
    }
    return -1;
}

// One armour slot with its icon and colours, plus the show-helm box for the head. It knows its
// slot number but not the context: choices go up to the group as notifications, and the item and
// dye to display come down as messages through UiCharCreateItemColorSlotProc.
class DyeSlot : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // The creation parameter is the slot number itself, not a pointer. It is set first because
        // the checkbox and the choice of form below depend on it.
        m_slot = uint32_t(msg->createParam);
        ASSERTMSG(m_slot < EQUIPMENT_SLOTS, "m_slot < EQUIPMENT_SLOTS");
        const uint32_t image[4] = {2, 0, 0, 0};
        const uint32_t icon = FrameCreate(m_frameId, 0, DYE_ICON, UiGameGet().itemImageProc,
                                          reinterpret_cast<uintptr_t>(image), u"ItemIcon");
        FrameSetMouseFlags(icon, 0, ~0u);
        // The rows are listed in table order, so the index the picker reports for a pressed colour
        // can be turned back into a row with ConstDyeGet.
        uint32_t rows[DYE_ROWS];
        for (uint32_t index = 0; index < DYE_ROWS; ++index)
            rows[index] = ConstDyeGet(index);
        const uintptr_t colors[6] = {
            reinterpret_cast<uintptr_t>(rows), 0, 0, DYE_ROWS, 2, uintptr_t(-1)};
        FrameCreate(m_frameId, DYE_PICKER_STYLE, DYE_COLORS, UiGameGet().colorPickProc,
                    reinterpret_cast<uintptr_t>(colors), u"Colors");
        if (m_slot == DYE_SLOT_HEAD) {
            FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX, DYE_SHOW_HEAD, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(DYE_SHOW_HEAD_TEXT)), u"ShowHead");
        }
        FrameApplyForm(m_frameId, OwnForm());
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == DYE_COLORS && msg->notifyId == COLOR_PICK_NOTIFY_PRESSED) {
            FrameNotify(m_frameId, DYE_GROUP_NOTIFY_COLOR, m_slot, msg->param1);
            // Only the head slot has this child, so for the others the lookup finds nothing and
            // just the colour is reported.
            if (const uint32_t check = FrameGetChild(m_frameId, DYE_SHOW_HEAD)) {
                if (!CtlBtnIsChecked(check)) {
                    // Ticking the box is followed by an explicit notification, which is what makes
                    // the group set the flag. A box already ticked needs neither.
                    CtlBtnSetChecked(check, 1);
                    FrameNotify(m_frameId, DYE_GROUP_NOTIFY_SHOW_HELM, 1, 0);
                }
            }
            return;
        }
        if (msg->childCode == DYE_SHOW_HEAD && (msg->notifyId == CTL_BTN_NOTIFY_CHECKED ||
                                                msg->notifyId == CTL_BTN_NOTIFY_UNCHECKED)) {
            UiCharCreatePlaySound(SOUND_PICK);
            FrameNotify(m_frameId, DYE_GROUP_NOTIFY_SHOW_HELM,
                        msg->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0, 0);
        }
    }
    void SelectRow(uint32_t row) {
        const int32_t index = DyeIndex(row);
        // A row missing from the table leaves the picker's present selection alone.
        if (index >= 0)
            FrameSendMsg(FrameGetChild(m_frameId, DYE_COLORS), COLOR_PICK_MSG_SELECT,
                         reinterpret_cast<const void*>(uintptr_t(index)), nullptr);
    }
    void ShowItem(uint32_t item) {
        // With item 0 the icon is sent nothing, so it keeps what it had, while the colours are
        // shown because m_noHelmColor becomes false.
        if (item) {
            const uint32_t show[3] = {0, item, 0};
            FrameSendMsg(FrameGetChild(m_frameId, DYE_ICON), ITEM_IMAGE_MSG_SHOW, show, nullptr);
        }
        // Worked out before the form is applied, since OwnForm reads it. It depends on the item's
        // profession, not the context's, and can be true for the head alone.
        m_noHelmColor = m_slot == DYE_SLOT_HEAD && item && NoHelmColor(ItemCliGetProfession(item));
        FrameShow(FrameGetChild(m_frameId, DYE_COLORS), m_noHelmColor ? 0 : 1);
        FrameApplyForm(m_frameId, OwnForm());
        // The form may have changed and the colours may have gone, so the parent is told that the
        // slot's size can differ.
        FrameNotifySizeChanged(m_frameId);
    }

private:
    const char16_t* OwnForm() const {
        // Tested first because it is true only for the head slot, which would otherwise get the
        // form with colours.
        if (m_noHelmColor)
            return u"CharCreate-ItemColorNoHelmColor";
        return m_slot == DYE_SLOT_HEAD ? u"CharCreate-ItemColorPickHead"
                                       : u"CharCreate-ItemColorPick";
    }

    uint32_t m_slot = 0;
    bool m_noHelmColor = false;
};

// Stands between the five slots and the context: it writes their colour and show-helm choices into
// the context, and on context messages hands each slot its item and dye row again. It also lights
// up the slot under the mouse and dims the others.
class DyeGroup : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_context = reinterpret_cast<UiCharCreateContext*>(msg->createParam);
        ASSERTMSG(m_context, "msg.createParam");
        for (uint32_t slot = 0; slot < DYE_SLOTS; ++slot) {
            // The slot number serves as both child code and creation parameter. OnChildNotify and
            // Picker rely on the first, the slot itself on the second.
            const uint32_t picker = FrameCreate(m_frameId, 0, slot, UiCharCreateItemColorSlotProc,
                                                slot, DYE_NAMES[slot]);
            FrameAddClass(picker, UiCtlTipProc, 0);
            const char16_t* text[1] = {TextEncode(DYE_LABEL_TEXTS[slot])};
            const uint32_t label = FrameCreate(m_frameId, 0, DYE_LABEL_BASE + slot, CtlTextProc,
                                               reinterpret_cast<uintptr_t>(text), DYE_LABELS[slot]);
            FrameSetTextStyle(label, LABEL_TEXT_STYLE);
            CtlTextSetColor(label, &LABEL_COLOR);
        }
        for (uint32_t msgId : {CHAR_CREATE_MSG_SLOT_ITEM, CHAR_CREATE_MSG_PROFESSION,
                               CHAR_CREATE_MSG_SEX, FRAME_MSG_HOVER_CHANGED})
            FrameRegisterMsg(m_frameId, msgId);
        // Needs all pickers in place, as it sends to them and fades them.
        Refresh();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // Labels have codes from 5 up and are ignored here.
        if (msg->childCode >= DYE_SLOTS)
            return;
        if (m_context->state == UI_CC_STATE_BODY)
            UiCharCreatePlaySound(SOUND_PICK);
        // An index past the dye table fails this test and, not being a show-helm notification
        // either, changes nothing.
        if (msg->notifyId == DYE_GROUP_NOTIFY_COLOR && msg->param2 < DYE_ROWS) {
            CharCreateCtxSetSlotColor(m_context, uint32_t(msg->param1),
                                      ConstDyeGet(uint32_t(msg->param2)));
        } else if (msg->notifyId == DYE_GROUP_NOTIFY_SHOW_HELM) {
            if (msg->param1)
                CharCreateCtxSetFlag(m_context, CHAR_CREATE_FLAG_SHOW_HELM);
            else
                CharCreateCtxClearFlag(m_context, CHAR_CREATE_FLAG_SHOW_HELM);
        }
    }

    // Returns 1 for a message dealt with here and 0 for others, which UiCharCreateItemColorProc
    // then passes on to the common instance handling.
    uint32_t Answer(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case CHAR_CREATE_MSG_SLOT_ITEM: {
            const uint32_t slot = uint32_t(reinterpret_cast<uintptr_t>(arg));
            if (slot < DYE_SLOTS)
                UpdateSlot(slot);
            return 1;
        }
        case CHAR_CREATE_MSG_PROFESSION:
            Refresh();
            return 1;
        case CHAR_CREATE_MSG_SEX:
            // Only the icons are redrawn; items and dye rows are not sent again.
            for (uint32_t slot = 0; slot < DYE_SLOTS; ++slot)
                FrameSendMsg(Picker(slot), ITEM_IMAGE_MSG_REPAINT, nullptr, nullptr);
            return 1;
        case FRAME_MSG_HOVER_CHANGED:
            // The mouse may be over a picker or something inside it. If it is over neither for all
            // five slots, the last lead stays lit.
            for (uint32_t slot = 0; slot < DYE_SLOTS; ++slot) {
                const uint32_t under = FrameGetUnderMouse();
                if (under && (under == Picker(slot) || FrameContains(Picker(slot), under))) {
                    Focus(slot);
                    break;
                }
            }
            return 1;
        }
        return 0;
    }

private:
    uint32_t Picker(uint32_t slot) const { return FrameGetChild(m_frameId, slot); }
    void UpdateSlot(uint32_t slot) {
        // The item goes first, as it decides the form and whether colours are shown; then the dye
        // row is selected, and last the icon is redrawn.
        FrameSendMsg(Picker(slot), UI_CC_DYE_MSG_ITEM,
                     reinterpret_cast<const void*>(
                         uintptr_t(CharCreateCtxSlotEquippedItem(m_context, slot))),
                     nullptr);
        FrameSendMsg(Picker(slot), UI_CC_DYE_MSG_ROW,
                     reinterpret_cast<const void*>(uintptr_t(m_context->slots[slot].color)),
                     nullptr);
        FrameSendMsg(Picker(slot), ITEM_IMAGE_MSG_REPAINT, nullptr, nullptr);
    }
    // The torso leads for profession 6, whose head takes no dye; the head for the others.
    void Focus(uint32_t lead) {
        for (uint32_t slot = 0; slot < DYE_SLOTS; ++slot)
            FrameFade(Picker(slot), FrameGetOpacity(Picker(slot)), slot == lead ? 1 : DYE_DIMMED,
                      DYE_FADE_SECONDS, FRAME_FADE_RESTART);
    }
    void Refresh() {
        for (uint32_t slot = 0; slot < DYE_SLOTS; ++slot) {
            // Slots without an item are passed over, so their icon and selection stay as they
            // were.
            if (CharCreateCtxSlotEquippedItem(m_context, slot))
                UpdateSlot(slot);
        }
        Focus(m_context->profession == 6 ? DYE_SLOT_TORSO : DYE_SLOT_HEAD);
        FrameApplyForm(m_frameId, NoHelmColor(m_context->profession)
                                      ? u"CharCreate-ItemColorGroupNoHelmColor"
                                      : u"CharCreate-ItemColorGroup");
    }

    UiCharCreateContext* m_context = nullptr;
};

} // namespace

uint32_t UiCharCreateBodyScaleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // These messages need an instance to act on. While hdr->param is empty they go to the common
    // handling below, which is also where every other message ends up.
    if ((hdr->msgId == CHAR_CREATE_MSG_PROPERTY || hdr->msgId == CHAR_CREATE_MSG_SEX ||
         hdr->msgId == CHAR_CREATE_MSG_PROFESSION) &&
        hdr->param && *hdr->param) {
        static_cast<BodyScale*>(UiCtlInstanceGet(hdr))->Follow();
        return 1;
    }
    return UiCtlInstanceProc<BodyScale>(hdr, arg, out);
}

uint32_t UiCharCreateItemColorSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->param && *hdr->param) {
        DyeSlot* slot = static_cast<DyeSlot*>(UiCtlInstanceGet(hdr));
        switch (hdr->msgId) {
        case UI_CC_DYE_MSG_ROW:
            slot->SelectRow(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            return 1;
        // Both messages carry an item and lead to the same update, so an item customised later is
        // shown like a newly equipped one.
        case UI_CC_DYE_MSG_ITEM:
        case MSG_ITEM_CUSTOMIZED:
            slot->ShowItem(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            return 1;
        case ITEM_IMAGE_MSG_REPAINT:
            // Sent to the slot but meant for its icon, so only that child is redrawn.
            FrameInvalidate(FrameGetChild(hdr->frameId, DYE_ICON));
            return 1;
        }
    }
    return UiCtlInstanceProc<DyeSlot>(hdr, arg, out);
}

uint32_t UiCharCreateItemColorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Takes the whole run of ids from PROPERTY to STATE, so it relies on their order. Those Answer
    // has no case for, such as PROPERTY, return 0 and fall through to the common handling.
    const bool own =
        hdr->msgId == FRAME_MSG_HOVER_CHANGED ||
        (hdr->msgId >= CHAR_CREATE_MSG_PROPERTY && hdr->msgId <= CHAR_CREATE_MSG_STATE);
    if (own && hdr->param && *hdr->param) {
        if (const uint32_t handled =
                static_cast<DyeGroup*>(UiCtlInstanceGet(hdr))->Answer(hdr->msgId, arg))
            return handled;
    }
    return UiCtlInstanceProc<DyeGroup>(hdr, arg, out);
}
