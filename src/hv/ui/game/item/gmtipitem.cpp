/*
 * Runs the item tooltips as frame procedures over one shared body, TipProc, which gets the kind of
 * tip along with the message. Creation turns the create parameter into a GmTipItem record, makes
 * the text children and fills them; destruction frees the record. A later item event refills the
 * texts of the item it names, through the same fill path as creation. Measuring and layout work on
 * the children by their codes and do not read the record, so a change to the order or spacing of
 * the texts belongs in both.
 */
#include "hv/ui/game/item/gmtipitem.h"

#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/agentview/avapi.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/item/gmitemhelpers.h"

namespace {

constexpr uint32_t TIP_ITEM_NAME_TEXT_STYLE = 7;
constexpr uint32_t PLACE_FLAGS =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t INSET_EDGE = FRAME_MARGINS_UPPER;

// The procedures; the three modes share one body.
enum class Kind : uint32_t { Element, Mode, Count, Pair, Stack };
constexpr uint32_t MODE_ITEM = 0, MODE_PVP = 1, MODE_UNLOCK = 2;

// One record per open tip, owned through the frame's parameter slot. It does not hold its kind, so
// second and third can be read correctly only with the Kind that TipProc passes along.
struct GmTipItem {
    uint32_t frame = 0;
    uint32_t item = 0;   // item id, PvP index, unlock index or element index
    uint32_t second = 0; // flags, second item, count or stack size
    uint32_t third = 0;  // flags or mode
};

// Null once destruction has cleared the slot, so the item event tests the result before using it.
GmTipItem* TipItemGet(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<GmTipItem*>(*hdr->param) : nullptr;
}

uint32_t MakeText(uint32_t frame, uint32_t code, bool name) {
    const uint32_t text = FrameCreate(frame, TEXT_STYLES, code, CtlTextMlProc, 0, nullptr);
    if (!text)
        return 0;
    FrameSetMouseFlags(text, 0, ~0u);
    if (name)
        FrameSetTextStyle(text, TIP_ITEM_NAME_TEXT_STYLE);
    return text;
}

// Both texts fall back to GM_TEXT_TIP_EMPTY, the name when null, the body also when it is an empty
// string. A missing child is skipped, so a failed MakeText does not stop the fill.
void SetTexts(uint32_t frame, uint32_t nameCode, uint32_t bodyCode, const char16_t* name,
              const char16_t* body) {
    if (uint32_t child = FrameGetChild(frame, nameCode))
        CtlTextMlSetText(child, name ? name : TextEncode(GM_TEXT_TIP_EMPTY));
    if (uint32_t child = FrameGetChild(frame, bodyCode))
        CtlTextMlSetText(child, body && *body ? body : TextEncode(GM_TEXT_TIP_EMPTY));
}

// The texts of one item of a mode tip.
void SetModeText(const GmTipItem& tip, uint32_t styles) {
    const char16_t* name = nullptr;
    const char16_t* body = nullptr;
    if (tip.third == MODE_PVP)
        ItemCliFormatPvpItemName(tip.item, tip.second, &name, &body);
    else if (tip.third == MODE_UNLOCK)
        AccountCliFormatUnlockText(tip.item, tip.second, &name, &body);
    else
        ItemCliFormatItemText(tip.item, tip.second, 0, GmTipItemLevel(tip.item, styles), &name,
                              &body);
    SetTexts(tip.frame, GM_TIP_ITEM_NAME, GM_TIP_ITEM_BODY, name, body);
}

void SetItemText(uint32_t frame, uint32_t item, uint32_t flags, uint32_t count, uint32_t nameCode,
                 uint32_t bodyCode) {
    const char16_t* name = nullptr;
    const char16_t* body = nullptr;
    ItemCliFormatItemText(item, flags, count, 0, &name, &body);
    SetTexts(frame, nameCode, bodyCode, name, body);
}

void SetElementText(const GmTipItem& tip) {
    const ConstElementRow* row = ConstItemGetElement(tip.item);
    // The name may lie in a buffer that the TextEncode calls below reuse, so it is copied before
    // the body text is encoded.
    const char16_t* scratch = ItemCliGetElementName(tip.item);
    const std::u16string name = scratch ? scratch : TextEncode(GM_TEXT_TIP_EMPTY);
    const uint32_t body = row && (row->kind & 1) ? GM_TEXT_TIP_ELEMENT_ALT : GM_TEXT_TIP_ELEMENT;
    SetTexts(tip.frame, GM_TIP_ITEM_NAME, GM_TIP_ITEM_BODY, name.c_str(), TextEncode(body));
}

// The texts of the tip's items, as at creation; item 0 rebuilds every one.
void TipItemFill(Kind kind, const GmTipItem& tip, uint32_t styles, uint32_t changed) {
    switch (kind) {
    case Kind::Element:
        SetElementText(tip);
        return;
    case Kind::Mode:
        if (!changed || changed == tip.item)
            SetModeText(tip, styles);
        return;
    case Kind::Count:
        if (!changed || changed == tip.item)
            SetItemText(tip.frame, tip.item, tip.third, tip.second, GM_TIP_ITEM_NAME,
                        GM_TIP_ITEM_BODY);
        return;
    case Kind::Pair:
        if (!changed || changed == tip.item)
            SetItemText(tip.frame, tip.item, tip.third, 0, GM_TIP_ITEM_NAME, GM_TIP_ITEM_BODY);
        // Two separate tests rather than an else, so a pair that holds the same item twice has
        // both halves refreshed.
        if (!changed || changed == tip.second)
            SetItemText(tip.frame, tip.second, tip.third, 0, GM_TIP_ITEM_SECOND_NAME,
                        GM_TIP_ITEM_SECOND_BODY);
        return;
    case Kind::Stack:
        if (changed && changed != tip.item)
            return;
        SetItemText(tip.frame, tip.item, tip.third, 0, GM_TIP_ITEM_NAME, GM_TIP_ITEM_BODY);
        // The quantity is read anew inside GmTipItemStackLine, so an item event is enough to
        // update the number of stacks.
        if (uint32_t line = FrameGetChild(tip.frame, GM_TIP_ITEM_STACK_LINE))
            CtlTextMlSetText(line, GmTipItemStackLine(tip.item, tip.second, tip.third));
        return;
    }
}

void TipItemCreate(Kind kind, uint32_t mode, const FrameMsgHdr* hdr, const FrameCreateMsg* msg) {
    ASSERTMSG(hdr->param && !*hdr->param, "!obj");
    // The element tip's parameter is the index itself, and element 0 is an element.
    if (kind != Kind::Element)
        ASSERTMSG(msg->createParam, "msg.createParam");
    GmTipItem* tip = new GmTipItem;
    *hdr->param = reinterpret_cast<uintptr_t>(tip);
    tip->frame = hdr->frameId;
    // Dereferenced only for the record kinds: two words for a mode tip, three for the others. The
    // words are copied into the tip, so the caller's record need not outlive this call.
    const auto* words = reinterpret_cast<const uint32_t*>(msg->createParam);
    switch (kind) {
    case Kind::Element:
        tip->item = uint32_t(msg->createParam);
        break;
    case Kind::Mode:
        *tip = {hdr->frameId, words[0], words[1], mode};
        break;
    case Kind::Count:
    case Kind::Pair:
    case Kind::Stack:
        *tip = {hdr->frameId, words[0], words[1], words[2]};
        break;
    }
    if (kind != Kind::Element)
        ASSERTMSG(tip->item, "itemId");
    if (kind == Kind::Stack)
        ASSERTMSG(tip->second, "m_stackSize");
    MakeText(tip->frame, GM_TIP_ITEM_BODY, false);
    MakeText(tip->frame, GM_TIP_ITEM_NAME, true);
    if (kind == Kind::Pair) {
        MakeText(tip->frame, GM_TIP_ITEM_SECOND_BODY, false);
        MakeText(tip->frame, GM_TIP_ITEM_SECOND_NAME, true);
    }
    // The stack line has child code 2, as does the second body of a pair. The codes do not clash
    // because a tip has a single kind.
    if (kind == Kind::Stack)
        FrameCreate(tip->frame, 0, GM_TIP_ITEM_STACK_LINE, CtlTextMlProc, 0, nullptr);
    // Fills after the children exist, since SetTexts finds them by code; the 0 asks for the whole
    // tip.
    TipItemFill(kind, *tip, hdr->styles, 0);
    if (kind != Kind::Element)
        FrameRegisterMsg(tip->frame, ITEM_EVENT_ITEM_CHANGED);
}

FramePoint TipItemMeasureChild(uint32_t frame, uint32_t code, FramePoint avail) {
    const uint32_t child = FrameGetChild(frame, code);
    return child ? FrameMeasure(child, avail) : FramePoint{0, 0};
}

void Measure(Kind kind, uint32_t frame, const FrameMeasureMsg* msg) {
    const float w = std::min(msg->availWidth, GM_TIP_ITEM_WIDTH_MAX), h = msg->availHeight;
    const FramePoint first = GmTipItemMeasure(FrameGetChild(frame, GM_TIP_ITEM_NAME),
                                              FrameGetChild(frame, GM_TIP_ITEM_BODY), {w, h});
    FramePoint size = first;
    if (kind == Kind::Pair) {
        const FramePoint second = GmTipItemMeasure(FrameGetChild(frame, GM_TIP_ITEM_SECOND_NAME),
                                                   FrameGetChild(frame, GM_TIP_ITEM_SECOND_BODY),
                                                   {w, std::max(0.0f, h - first.y)});
        size.x = std::max(first.x, second.x);
        size.y = first.y + FrameGetFontHeight(frame) / 2 + second.y;
    } else if (kind == Kind::Stack) {
        size.y = std::min(first.y + FrameGetFontHeight(frame), h);
        const FramePoint line = TipItemMeasureChild(frame, GM_TIP_ITEM_STACK_LINE, {w, h - size.y});
        size.x = std::min(std::max(size.x, line.x), w);
        size.y = std::min(size.y + line.y, h);
    }
    *msg->desired = size;
}

void TipItemPlace(uint32_t frame, uint32_t code, FrameRectF* margins) {
    if (uint32_t child = FrameGetChild(frame, code)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(child, PLACE_FLAGS, margins, &params);
    }
}

// One margins rectangle passes through the calls, so their order is the order of the texts from
// the top down.
void TipItemLayout(Kind kind, uint32_t frame, const FrameLayoutMsg* msg) {
    FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
    TipItemPlace(frame, GM_TIP_ITEM_NAME, &margins);
    FrameMarginsInset(GM_TIP_ITEM_GAP, INSET_EDGE, &margins);
    TipItemPlace(frame, GM_TIP_ITEM_BODY, &margins);
    if (kind == Kind::Pair) {
        FrameMarginsInset(FrameGetFontHeight(frame) / 2, INSET_EDGE, &margins);
        TipItemPlace(frame, GM_TIP_ITEM_SECOND_NAME, &margins);
        FrameMarginsInset(GM_TIP_ITEM_GAP, INSET_EDGE, &margins);
        TipItemPlace(frame, GM_TIP_ITEM_SECOND_BODY, &margins);
    } else if (kind == Kind::Stack) {
        FrameMarginsInset(FrameGetFontHeight(frame), INSET_EDGE, &margins);
        TipItemPlace(frame, GM_TIP_ITEM_STACK_LINE, &margins);
    }
}

uint32_t TipProc(Kind kind, uint32_t mode, const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlTipProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE:
        TipItemCreate(kind, mode, hdr, static_cast<const FrameCreateMsg*>(arg));
        break;
    case FRAME_MSG_DESTROY:
        // Deleting a null record does nothing, and the cleared slot keeps a later message from
        // reaching freed memory.
        delete TipItemGet(hdr);
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_LAYOUT:
        TipItemLayout(kind, hdr->frameId, static_cast<const FrameLayoutMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE: {
        // The default runs before Measure so that the size computed from the children is the one
        // left in desired; returning here keeps the default from running again below.
        const uint32_t result = FrameDefProc(hdr, arg, out);
        Measure(kind, hdr->frameId, static_cast<const FrameMeasureMsg*>(arg));
        return result;
    }
    case ITEM_EVENT_ITEM_CHANGED:
        if (const GmTipItem* tip = TipItemGet(hdr); tip && arg && kind != Kind::Element) {
            const uint32_t item = *static_cast<const uint32_t*>(arg);
            // Item 0 means the whole tip to TipItemFill, so an event without an item is dropped.
            if (item)
                TipItemFill(kind, *tip, hdr->styles, item);
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

} // namespace

// A frame procedure has no argument for the kind, so a thin wrapper per record layout or mode
// supplies it.
uint32_t GmTipItemElementProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return TipProc(Kind::Element, 0, hdr, arg, out);
}

uint32_t GmTipItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return TipProc(Kind::Mode, MODE_ITEM, hdr, arg, out);
}

uint32_t GmTipItemPvpProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return TipProc(Kind::Mode, MODE_PVP, hdr, arg, out);
}

uint32_t GmTipItemUnlockProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return TipProc(Kind::Mode, MODE_UNLOCK, hdr, arg, out);
}

uint32_t GmTipItemCountProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return TipProc(Kind::Count, 0, hdr, arg, out);
}

uint32_t GmTipItemPairProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return TipProc(Kind::Pair, 0, hdr, arg, out);
}

uint32_t GmTipItemStackProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return TipProc(Kind::Stack, 0, hdr, arg, out);
}

// Gives 0 unless the style is set and the item lies in an inventory whose agent has character
// data. The style is tested first, so plain tips make no owner lookup.
uint32_t GmTipItemLevel(uint32_t item, uint32_t styles) {
    if (!(styles & GM_TIP_ITEM_STYLE_LEVEL))
        return 0;
    const uint32_t inventory = ItemCliGetItemInventoryId(item);
    const uint32_t agent = inventory ? GmItemGetInventoryAgent(inventory) : 0;
    if (!agent || !AvCharHasData(agent))
        return 0;
    return AvCharGetLevel(agent);
}

// Clamps the name before the body is measured, so the height left for the body cannot be negative.
// A name of 100 by 20 over a body of 150 by 30 gives 150 by 55; with a body 100 high and 60
// available, the sum 125 is cut to 60.
FramePoint GmTipItemMeasure(uint32_t nameFrame, uint32_t bodyFrame, FramePoint avail) {
    FramePoint name = nameFrame ? FrameMeasure(nameFrame, avail) : FramePoint{0, 0};
    name = {std::min(name.x, avail.x), std::min(name.y, avail.y)};
    const FramePoint body =
        bodyFrame ? FrameMeasure(bodyFrame, {avail.x, avail.y - name.y}) : FramePoint{0, 0};
    const float gap = body.y != 0 ? GM_TIP_ITEM_GAP : 0;
    return {std::min(std::max(name.x, body.x), avail.x), std::min(name.y + gap + body.y, avail.y)};
}

const char16_t* GmTipItemStackLine(uint32_t item, uint32_t stackSize, uint32_t flags) {
    // Also guards the division below against zero.
    ASSERTMSG(stackSize, "m_stackSize");
    // Whole division drops the rest: 600 at a size of 250 gives 2, and 249 gives 0, which selects
    // the text without a stack count.
    const uint32_t stacks = ItemCliGetQuantity(item) / stackSize;
    // The name sits in a scratch buffer the encoder may reuse.
    const char16_t* scratch = ItemCliGetItemName(item, flags, 0);
    const std::u16string name = scratch ? scratch : TextEncode(GM_TEXT_TIP_EMPTY);
    if (stacks)
        return TextEncodeParams(GM_TEXT_TIP_STACKS, TEXT_PARAM_CODED1, name.c_str(),
                                TEXT_PARAM_NUM1, stacks, TEXT_PARAM_NUM1 + 1, stackSize, 0);
    // Number 1 is the stack size here but the count of stacks in the text above; the final 0 ends
    // the parameter list.
    return TextEncodeParams(GM_TEXT_TIP_NO_STACK, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NUM1,
                            stackSize, 0);
}
