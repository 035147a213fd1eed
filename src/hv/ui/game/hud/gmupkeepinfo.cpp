/*
 * Runs a tip of three stacked text lines as a frame procedure. The create message makes the three
 * text children and fills them once from the skill and target ids; afterwards they are looked up
 * again by index, so the procedure holds no data of its own. Layout and measure make the same walk
 * with the same placement flags, and the two must stay alike for the measured size to fit the
 * arranged lines.
 */
#include "hv/ui/game/hud/gmupkeepinfo.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constskill.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/core/gmconst.h"

namespace {

constexpr uint32_t UPKEEP_INFO_LINE_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t UPKEEP_INFO_WHITE = 0xFFFFFFFF;
constexpr uint32_t CLASS_FLAG_TIP = 0x20;
// Upper edge, left edge, consuming the height: the lines stack downwards.
constexpr uint32_t PLACE_LINE =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t LINES = 3;

// A zero line id, from a child that was not created, is skipped, so the other lines still get
// their text.
void UpkeepInfoFill(uint32_t line, uint32_t color, const char16_t* coded) {
    if (!line)
        return;
    CtlTextSetColor(line, &color);
    CtlTextSetText(line, coded);
    FrameSetTextStyle(line, LINE_TEXT_STYLE);
}

void UpkeepInfoCreate(uint32_t frame, const GmUpkeepInfoCreate* create) {
    ASSERTMSG(create, "msg.createParam");
    uint32_t lines[LINES] = {};
    // The loop index becomes the child code. Layout and measure find the lines by the same 0 to 2,
    // and the GM_UPKEEP_INFO_ constants index this array with it.
    for (uint32_t i = 0; i < LINES; ++i)
        lines[i] = FrameCreate(frame, UPKEEP_INFO_LINE_STYLE, i, CtlTextProc, 0, nullptr);
    // The skill comes from the server's record: an id beyond the table names nothing.
    const uint32_t name =
        create->skillId < SKILLS ? ConstSkillGet(create->skillId)->words[CONST_SKILL_WORD_NAME] : 0;
    UpkeepInfoFill(lines[GM_UPKEEP_INFO_SKILL], GM_UPKEEP_INFO_SKILL_COLOR,
                   name ? TextEncode(name) : u"");
    const uint32_t target = create->targetAgentId;
    UpkeepInfoFill(lines[GM_UPKEEP_INFO_TARGET], UPKEEP_INFO_WHITE,
                   AvGetType(target) == AV_KIND_CHAR
                       ? CharCliAgentGetName(target)
                       : TextEncode(GM_UPKEEP_INFO_TEXT_NOT_CHARACTER));
    UpkeepInfoFill(lines[GM_UPKEEP_INFO_NOTE], UPKEEP_INFO_WHITE,
                   TextEncode(GM_UPKEEP_INFO_TEXT_NOTE));
    FrameSetMouseFlags(frame, 0, ~0u);
}

} // namespace

// Cases that break still reach FrameDefProc at the end, after their own work. Measure returns by
// itself because it has already made that call.
uint32_t GmUpkeepInfoProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        if (query->baseFlags)
            *query->baseFlags |= CLASS_FLAG_TIP;
        if (query->baseProc)
            *query->baseProc = UiCtlTipProc;
        break;
    }
    case FRAME_MSG_CREATE:
        UpkeepInfoCreate(frame,
                         reinterpret_cast<const GmUpkeepInfoCreate*>(
                             arg ? static_cast<const FrameCreateMsg*>(arg)->createParam : 0));
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameMarginsParams params = {};
        // Both structures are passed by address and carried from line to line: the height one line
        // takes is gone from the margins when the next is placed.
        for (uint32_t i = 0; i < LINES; ++i)
            if (const uint32_t line = FrameGetChild(frame, i))
                FramePlaceInMargins(line, PLACE_LINE, &margins, &params);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const uint32_t result = FrameDefProc(hdr, arg, out); // the base's answer is replaced
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        FrameRectF margins = {0, 0, msg->availWidth, msg->availHeight};
        FramePoint occupied = {0, 0};
        FrameMarginsParams params = {};
        for (uint32_t i = 0; i < LINES; ++i)
            if (const uint32_t line = FrameGetChild(frame, i))
                FrameMeasureInMargins(line, PLACE_LINE, &margins, &occupied, &params);
        // Written after the default procedure has run, so this total is the one that stands.
        if (msg->desired)
            *msg->desired = occupied;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
