/*
 * Builds the tip text of a character attribute and runs the tip frame that shows it. The frame's
 * styles choose the sections: level, lowering and raising, or name and description when none of
 * these is set. A Tip record made at creation hangs on the frame's parameter until the frame is
 * destroyed. Messages about the agent's points or this attribute rebuild the whole text from the
 * client's current record.
 */
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constitem.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/attributes/attribconst.h"
#include "hv/ui/game/attributes/attribshared.h"

namespace {

constexpr uint32_t TEXT_BREAK = 2;
constexpr uint32_t TEXT_LEVEL = 707;
constexpr uint32_t TEXT_LEVEL_CHANGED = 708;
constexpr uint32_t TEXT_LOWER = 709;
constexpr uint32_t TEXT_LOWER_REFUSED = 710;
constexpr uint32_t TEXT_RAISE = 711;
constexpr uint32_t TEXT_RAISE_MISSING = 712;
// The text is measured at this width whatever width is offered, so long texts grow in height.
constexpr float TIP_WIDTH = 400;

// Owned by the frame: allocated on create and deleted on destroy. The create data is copied in, so
// the creator's struct may go away afterwards.
struct Tip {
    uint32_t frameId;
    AttribTipCreate create;
};

Tip* TipCharAttribGet(const FrameMsgHdr* hdr) {
    return hdr->param ? reinterpret_cast<Tip*>(*hdr->param) : nullptr;
}

void Rebuild(const Tip& tip, uint32_t styles) {
    if (const uint32_t text = FrameGetChild(tip.frameId, CHILD_TEXT))
        CtlTextMlSetText(
            text, GmTipCharAttribText(tip.create.agent, tip.create.attribute, styles).c_str());
}

// The two messages carry different arguments: the points message an array whose first word is the
// agent, the other an attribute event. The argument must not be null, which the frame procedure
// checks first.
bool Concerns(const Tip& tip, uint32_t msgId, const void* arg) {
    if (msgId == UI_MSG_CHAR_ATTRIB_POINTS)
        return static_cast<const uint32_t*>(arg)[0] == tip.create.agent;
    return attrib::Names(arg, tip.create.agent, tip.create.attribute);
}

} // namespace

std::u16string GmTipCharAttribText(uint32_t agent, uint32_t attribute, uint32_t styles) {
    ASSERTMSG(attribute < CHAR_ATTRIBS, "m_attrib < (unsigned)CHAR_ATTRIBS");
    const CharCliAttribEntry entry = attrib::Entry(agent, attribute);
    const std::u16string name = TextEncode(ConstAttribGetName(attribute));
    const uint32_t level = uint32_t(entry.level);
    // A negative value is shown as 0, since the text parameters are unsigned.
    const uint32_t current = entry.value < 0 ? 0 : uint32_t(entry.value);
    std::u16string text;
    // Two breaks part a section from the one before it; the first section gets none, so the text
    // doesn't open with blank lines.
    auto section = [&](const char16_t* coded) {
        if (!text.empty()) {
            text += TextEncode(TEXT_BREAK);
            text += TextEncode(TEXT_BREAK);
        }
        text += coded;
    };
    // Level 9 with a current value of 11 takes the changed text, while equal numbers take the
    // plain one. Both numbers are passed either way.
    if (styles & ATTRIB_TIP_LEVEL)
        section(TextEncodeParams(current != level ? TEXT_LEVEL_CHANGED : TEXT_LEVEL,
                                 TEXT_PARAM_NUM1, level, TEXT_PARAM_NUM1 + 1, current,
                                 TEXT_PARAM_CODED1, name.c_str(), 0));
    if (styles & ATTRIB_TIP_LOWER) {
        section(TextEncodeParams(TEXT_LOWER, TEXT_PARAM_NUM1, uint32_t(entry.refundCost),
                                 TEXT_PARAM_NUM1 + 1, level, TEXT_PARAM_NUM1 + 2, level - 1,
                                 TEXT_PARAM_CODED1, name.c_str(), 0));
        // The refusal is added when the map is no outpost and the mission's state bit 0 is clear
        // as well; either one alone leaves it out.
        if (MissionCliGetMap() != MISSION_MAP_OUTPOST && !MissionCliTestStateBit0())
            text += TextEncode(TEXT_LOWER_REFUSED);
    }
    if (styles & ATTRIB_TIP_RAISE) {
        section(TextEncodeParams(TEXT_RAISE, TEXT_PARAM_NUM1, uint32_t(entry.nextCost),
                                 TEXT_PARAM_NUM1 + 1, level, TEXT_PARAM_NUM1 + 2, level + 1,
                                 TEXT_PARAM_CODED1, name.c_str(), 0));
        const uint32_t points = attrib::PointsAvail(agent);
        // A cost of 7 with 4 points available reports 3 missing. The first test keeps a zero or
        // negative cost from being cast, and the second keeps the difference from wrapping.
        if (entry.nextCost > 0 && points < uint32_t(entry.nextCost))
            text += TextEncodeParams(TEXT_RAISE_MISSING, TEXT_PARAM_CODED1, name.c_str(),
                                     TEXT_PARAM_NUM1, uint32_t(entry.nextCost) - points, 0);
    }
    // None of the sections above ran in this case, so assigning the name overwrites nothing.
    if (!(styles & (ATTRIB_TIP_LEVEL | ATTRIB_TIP_LOWER | ATTRIB_TIP_RAISE))) {
        text = name;
        text += TextEncode(TEXT_BREAK);
        text += TextEncode(ConstAttribGetDescription(attribute));
    }
    return text;
}

uint32_t GmTipCharAttribProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlTipProc;
        break;
    case FRAME_MSG_CREATE: {
        // The slot must be there and still empty, or an earlier Tip would be overwritten and lost.
        ASSERTMSG(hdr->param && !*hdr->param, "!*hdr.param");
        const auto* msg = static_cast<const FrameCreateMsg*>(arg);
        ASSERTMSG(msg && msg->createParam, "data.createParam");
        const auto* create = reinterpret_cast<const AttribTipCreate*>(msg->createParam);
        ASSERTMSG(create->attribute < CHAR_ATTRIBS, "m_attrib < (unsigned)CHAR_ATTRIBS");
        Tip* tip = new Tip{hdr->frameId, *create};
        *hdr->param = reinterpret_cast<uintptr_t>(tip);
        const uint32_t text = FrameCreate(hdr->frameId, 0, CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        FrameSetMouseFlags(text, 0, ~0u);
        // Needs both the Tip and the text child, so it follows their creation.
        Rebuild(*tip, hdr->styles);
        FrameRegisterMsg(hdr->frameId, UI_MSG_CHAR_ATTRIB_POINTS);
        FrameRegisterMsg(hdr->frameId, UI_MSG_CHAR_ATTRIB);
        break;
    }
    case FRAME_MSG_DESTROY:
        // Deleting null does nothing, so a frame without a Tip passes through. Clearing the slot
        // makes TipCharAttribGet return null afterwards.
        delete TipCharAttribGet(hdr);
        if (hdr->param)
            *hdr->param = 0;
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        if (const uint32_t text = FrameGetChild(hdr->frameId, CHILD_TEXT))
            FrameSetRect(text, {0, 0}, {msg->clientWidth, msg->clientHeight});
        break;
    }
    case FRAME_MSG_MEASURE: {
        // The base procedure runs first so that the text's size has the last word. Returning here
        // instead of breaking keeps it from running a second time and measuring over that size.
        const uint32_t result = FrameDefProc(hdr, arg, out);
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        if (const uint32_t text = FrameGetChild(hdr->frameId, CHILD_TEXT))
            *msg->desired = FrameMeasure(text, {TIP_WIDTH, msg->availHeight});
        return result;
    }
    case UI_MSG_CHAR_ATTRIB_POINTS:
    case UI_MSG_CHAR_ATTRIB:
        if (const Tip* tip = TipCharAttribGet(hdr); tip && arg && Concerns(*tip, hdr->msgId, arg))
            Rebuild(*tip, hdr->styles);
        break;
    default:
        break;
    }
    // Every message but the measuring one ends here, so the base tip procedure also sees those
    // handled above.
    return FrameDefProc(hdr, arg, out);
}
