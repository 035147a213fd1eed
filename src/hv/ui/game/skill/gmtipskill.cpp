/*
 * Builds a skill tooltip with the name at the upper left, the cost and time figures at the upper
 * right and the description below. Creation makes a child for each figure the skill has, with the
 * figure's kind as its code; layout and measuring look the children up by that code and skip the
 * absent ones. Those two must use the same arithmetic, or the measured size will not fit what is
 * placed. Attribute, title and preference events only write the description again; name and
 * figures stay as created.
 */
#include "hv/ui/game/skill/gmtipskill.h"

#include <algorithm>
#include <bit>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constkey.h"
#include "hv/const/constskill.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/controls/gmctlskstat.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/skill/gmskhelpers.h"

namespace {

constexpr uint32_t TIP_SKILL_CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TIP_SKILL_TEXT_EMPTY = 1;
constexpr uint32_t TEXT_HINT_BREAK = 7;
constexpr uint32_t TEXT_HERO_HINT = 54515;
constexpr uint32_t TEXT_ENABLE_AI_HINT = 56680;
constexpr uint32_t TIP_SKILL_PLACE_NAME =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER |
    FRAME_MARGINS_TAKE_WIDTH; // upper left, consuming its width
constexpr uint32_t PLACE_STATS = FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER |
                                 FRAME_MARGINS_TAKE_WIDTH; // upper right, consuming their width
constexpr uint32_t PLACE_DESCRIPTION = FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER;
constexpr uint32_t TIP_SKILL_EDGE_UPPER = FRAME_MARGINS_UPPER;
constexpr float STAT_OVERHANG = 4; // the stats reach this far above the name row
constexpr float DESCRIPTION_GAP = 5;
constexpr uint32_t ENERGY_UPKEEP = 0x20000;
// The stats from the right edge leftwards.
constexpr uint32_t STAT_ORDER[] = {GM_CTL_SKILL_STAT_RECHARGE,     GM_CTL_SKILL_STAT_ACTIVATION,
                                   GM_CTL_SKILL_STAT_ADRENALINE,   GM_CTL_SKILL_STAT_ENERGY,
                                   GM_CTL_SKILL_STAT_SPECIAL_COST, GM_CTL_SKILL_STAT_SACRIFICE,
                                   GM_CTL_SKILL_STAT_UPKEEP};

struct TipSkill {
    uint32_t frame;
    TipSkillMsgCreate create;
};

// The kinds a skill has a figure for, in the order they are made.
bool HasStat(const ConstSkillRow& row, uint32_t kind) {
    // Decides which figures get a child at all; one without a child takes no room in the row. An
    // unlisted kind has none.
    switch (kind) {
    case GM_CTL_SKILL_STAT_ADRENALINE:
        return row.words[CONST_SKILL_WORD_ADRENALINE] != 0;
    case GM_CTL_SKILL_STAT_ENERGY:
        return *ConstSkillGetEnergy(ConstSkillByte(row, CONST_SKILL_BYTE_ENERGY_INDEX)) != 0;
    case GM_CTL_SKILL_STAT_SACRIFICE:
        return ConstSkillByte(row, CONST_SKILL_BYTE_HEALTH_SACRIFICE) != 0;
    case GM_CTL_SKILL_STAT_SPECIAL_COST:
        return ConstSkillByte(row, CONST_SKILL_BYTE_SPECIAL_COST) != 0 &&
               (row.words[CONST_SKILL_WORD_FLAGS] & 1);
    case GM_CTL_SKILL_STAT_RECHARGE:
        return row.words[CONST_SKILL_WORD_RECHARGE] != 0 &&
               row.words[CONST_SKILL_WORD_RECHARGE] != NO_RECHARGE;
    case GM_CTL_SKILL_STAT_ACTIVATION:
        // The table word holds the bits of a float; the numeric comparison also treats -0.0 as no
        // time, which an integer test would not.
        return std::bit_cast<float>(row.words[CONST_SKILL_WORD_ACTIVATION]) != 0.0f;
    case GM_CTL_SKILL_STAT_UPKEEP:
        return row.words[CONST_SKILL_WORD_UPKEEP] == ENERGY_UPKEEP;
    default:
        return false;
    }
}

uint32_t TipSkillMakeText(uint32_t frame, uint32_t code, uint32_t color) {
    const uint32_t text =
        FrameCreate(frame, TIP_SKILL_CHILD_STYLE, code, CtlTextMlProc, 0, nullptr);
    FrameSetMouseFlags(text, 0, ~0u);
    CtlTextMlSetTextColor(text, color);
    return text;
}

// Serves creation and later events alike. The text goes straight to the control, since the pointer
// from GmTipSkillDescription may lead to a buffer the next encode reuses.
void SetDescription(const TipSkill& tip) {
    if (uint32_t text = FrameGetChild(tip.frame, GM_TIP_SKILL_DESCRIPTION))
        CtlTextMlSetText(text, GmTipSkillDescription(tip.create));
}

void TipSkillCreate(const TipSkill& tip) {
    const TipSkillMsgCreate* create = &tip.create;
    const uint32_t frame = tip.frame;
    const ConstSkillRow& row = *ConstSkillGet(create->skillId);
    static constexpr uint32_t MADE[] = {
        GM_CTL_SKILL_STAT_ADRENALINE,   GM_CTL_SKILL_STAT_ENERGY,   GM_CTL_SKILL_STAT_SACRIFICE,
        GM_CTL_SKILL_STAT_SPECIAL_COST, GM_CTL_SKILL_STAT_RECHARGE, GM_CTL_SKILL_STAT_ACTIVATION,
        GM_CTL_SKILL_STAT_UPKEEP};
    for (uint32_t kind : MADE) {
        if (!HasStat(row, kind))
            continue;
        // Lives only for this pass of the loop; FrameCreate hands its address to the child, which
        // has to take what it needs while being created.
        const GmCtlSkillStatCreate stat = {create->skillId, kind};
        if (uint32_t id = FrameCreate(frame, TIP_SKILL_CHILD_STYLE, kind, GmCtlSkillStatProc,
                                      reinterpret_cast<uintptr_t>(&stat), nullptr))
            FrameSetMouseFlags(id, 0, ~0u);
    }
    const uint32_t name = TipSkillMakeText(frame, GM_TIP_SKILL_NAME, GM_TIP_SKILL_NAME_COLOR);
    CtlTextMlSetText(name, TextEncode(row.words[CONST_SKILL_WORD_NAME]));
    TipSkillMakeText(frame, GM_TIP_SKILL_DESCRIPTION, GM_TIP_SKILL_DESCRIPTION_COLOR);
    SetDescription(tip);

    // Only this power type looks up an agent's rank, which can change while the tooltip is open; a
    // range or a fixed value has no agent to follow. The preference below concerns all three.
    if (create->m_powerType == TipSkillMsgCreate::POWER_AGENT) {
        FrameRegisterMsg(frame, UI_MSG_CHAR_ATTRIB);
        FrameRegisterMsg(frame, UI_MSG_CHAR_TITLE);
    }
    FrameRegisterMsg(frame, PREF_MSG_FLAG_CHANGED);
}

// Places the name, then the figures from the right, then the description under the taller of the
// two. With a name 20 high and figures up to 30 high, the row is max(20, 30 - 4) = 26, and the
// description starts at 26 + 5 = 31.
void TipSkillLayout(uint32_t frame, const FrameLayoutMsg* msg) {
    const FrameRectF full = {0, 0, msg->clientWidth, msg->clientHeight};
    FrameRectF margins = full;
    float nameHeight = 0;
    if (uint32_t name = FrameGetChild(frame, GM_TIP_SKILL_NAME)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(name, TIP_SKILL_PLACE_NAME, &margins, &params);
        nameHeight = std::max(params.height, 0.0f);
    }
    // A negative inset moves the upper edge up by 4. It comes after the name is placed, so only
    // the figures reach above the row.
    FrameMarginsInset(-STAT_OVERHANG, TIP_SKILL_EDGE_UPPER, &margins);
    float tallest = 0;
    for (uint32_t kind : STAT_ORDER) {
        ASSERTMSG(kind < GM_CTL_SKILL_STAT_TYPES, "childCode < CHILD_STAT_TERM");
        const uint32_t stat = FrameGetChild(frame, kind);
        if (!stat)
            continue;
        FrameMarginsParams params = {4, GM_TIP_SKILL_STAT_MIN_WIDTH, 0, 0, 0, 0, 0};
        FramePlaceInMargins(stat, PLACE_STATS, &margins, &params);
        tallest = std::max(tallest, params.height);
    }
    const float row = std::max(nameHeight, std::max(tallest - STAT_OVERHANG, 0.0f));
    // Starts over from the full area: the name and figures have used up width, but the description
    // may run across all of it.
    margins = full;
    FrameMarginsInset(row, TIP_SKILL_EDGE_UPPER, &margins);
    FrameMarginsInset(DESCRIPTION_GAP, TIP_SKILL_EDGE_UPPER, &margins);
    if (uint32_t description = FrameGetChild(frame, GM_TIP_SKILL_DESCRIPTION)) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(description, PLACE_DESCRIPTION, &margins, &params);
    }
}

FramePoint MeasureChild(uint32_t frame, uint32_t code, FramePoint avail) {
    const uint32_t child = FrameGetChild(frame, code);
    return child ? FrameMeasure(child, avail) : FramePoint{0, 0};
}

// Works out the size that TipSkillLayout needs. A name 100 wide and three figures counted as 40
// each give 100 + 2 + 120 = 222; with a name 20 high, figures 30 high and a description of 60, the
// height is 26 + 5 + 60 = 91.
void TipSkillMeasure(uint32_t frame, const FrameMeasureMsg* msg) {
    const FramePoint name = MeasureChild(frame, GM_TIP_SKILL_NAME, {0, 0});
    float statsWidth = 0, tallest = 0;
    for (uint32_t kind = 0; kind < GM_CTL_SKILL_STAT_TYPES; ++kind) {
        if (!FrameGetChild(frame, kind))
            continue;
        const FramePoint stat = MeasureChild(frame, kind, {0, 0});
        statsWidth += std::max(stat.x, GM_TIP_SKILL_STAT_MIN_WIDTH);
        tallest = std::max(tallest, stat.y);
    }
    const float statsHeight = std::max(tallest - STAT_OVERHANG, 0.0f);
    float width = name.x + 2 + statsWidth;
    // A short name row widens only as far as the description needs when it is offered the minimum
    // width, so a tooltip with little text may stay narrower than that minimum.
    if (width < GM_TIP_SKILL_MIN_WIDTH)
        width = std::max(width, MeasureChild(frame, GM_TIP_SKILL_DESCRIPTION,
                                             {GM_TIP_SKILL_MIN_WIDTH, msg->availHeight})
                                    .x);
    // Measured at the final width, because wrapped text changes its height with the width.
    const FramePoint description =
        MeasureChild(frame, GM_TIP_SKILL_DESCRIPTION, {width, msg->availHeight});
    *msg->desired = {width, std::max(name.y, statsHeight) + DESCRIPTION_GAP + description.y};
}

// Whether a game event changes what the tooltip describes.
bool Rebuilds(const TipSkill& tip, uint32_t msgId, const void* arg) {
    const ConstSkillRow& row = *ConstSkillGet(tip.create.skillId);
    switch (msgId) {
    // Registered only for agent descriptions, so agentId has a meaning here; another agent, or an
    // attribute that is not the skill's, changes nothing.
    case UI_MSG_CHAR_ATTRIB: {
        const auto* event = static_cast<const CharCliAttribEvent*>(arg);
        return event && event->entry && event->agent == tip.create.agentId &&
               event->entry->attribute == ConstSkillByte(row, CONST_SKILL_BYTE_ATTRIBUTE);
    }
    // The title id is carried in the pointer value itself, so arg must not be dereferenced here.
    case UI_MSG_CHAR_TITLE:
        return uint32_t(reinterpret_cast<uintptr_t>(arg)) ==
               ConstSkillByte(row, CONST_SKILL_BYTE_TITLE);
    case PREF_MSG_FLAG_CHANGED:
        return arg && static_cast<const uint32_t*>(arg)[0] == PREF_FLAG_CONCISE_SKILL_TEXT;
    default:
        return false;
    }
}

// The skill tooltip: what the creator asked for, described again when it changes.
class GmTipSkill : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = UiCtlTipProc; }
    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "msg.createParam");
        const auto* create = reinterpret_cast<const TipSkillMsgCreate*>(createParam);
        ASSERTMSG(create->skillId, "m_skillId");
        // At most one hint may be asked for; GmTipSkillDescription appends a single one and would
        // prefer the hero hint.
        ASSERTMSG(!(create->m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_HERO_HINT) ||
                      !(create->m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT),
                  "!(m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)");
        m_tip = {m_frameId, *create};
        TipSkillCreate(m_tip);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        TipSkillLayout(m_frameId, msg);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        TipSkillMeasure(m_frameId, msg);
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case UI_MSG_CHAR_ATTRIB:
        case UI_MSG_CHAR_TITLE:
        case PREF_MSG_FLAG_CHANGED:
            if (Rebuilds(m_tip, hdr->msgId, arg))
                SetDescription(m_tip);
            break;
        default:
            break;
        }
        return false;
    }

private:
    TipSkill m_tip = {};
};

} // namespace

uint32_t GmTipSkillProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmTipSkill>(hdr, arg, out);
}

// Chooses the description by power type: at the agent's current rank, over the whole range or at
// the given value. Callers should use the result before the next encode.
const char16_t* GmTipSkillDescription(const TipSkillMsgCreate& create) {
    const char16_t* description = nullptr;
    switch (create.m_powerType) {
    case TipSkillMsgCreate::POWER_AGENT:
        description = GmSkillGetLevelDescription(
            create.skillId, GmSkillGetAttributeRank(create.skillId, create.agentId));
        break;
    case TipSkillMsgCreate::POWER_RANGE:
        description = GmSkillGetRangeDescription(create.skillId);
        break;
    case TipSkillMsgCreate::POWER_VALUE:
        description = GmSkillGetLevelDescription(create.skillId, create.powerValue);
        break;
    default:
        FATAL("No valid case for switch variable 'm_powerType'");
    }
    // A null description is replaced by an encoded text, since a hint may be appended to it below.
    if (!description)
        description = TextEncode(TIP_SKILL_TEXT_EMPTY);
    const uint32_t flags = create.m_tipSkillFlags;
    if (!(flags &
          (TipSkillMsgCreate::FLAG_SHOW_HERO_HINT | TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT)))
        return description;
    // The texts live in scratch buffers the next encode may reuse: keep copies.
    const std::u16string withBreak = TextAppend(description, TEXT_HINT_BREAK);
    uint32_t index = 0, osKey = 0;
    // When the lookup finds a remapping, the hint names the key found; otherwise it names the
    // default.
    const uint32_t key =
        FrameKeyRemapFind(GM_TIP_SKILL_HINT_KEY, &index, &osKey) ? osKey : GM_TIP_SKILL_HINT_KEY;
    const std::u16string keyName = ConstKeyEncodeName(key);
    const uint32_t hint =
        (flags & TipSkillMsgCreate::FLAG_SHOW_HERO_HINT) ? TEXT_HERO_HINT : TEXT_ENABLE_AI_HINT;
    // withBreak and keyName are held as strings until this call has read them; the final 0 ends
    // the parameter list.
    return TextAppendParams(withBreak.c_str(), hint, TEXT_PARAM_CODED1, keyName.c_str(), 0);
}
