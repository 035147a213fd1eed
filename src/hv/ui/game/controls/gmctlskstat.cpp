/*
 * Builds a frame that shows one figure of a skill beside its icon, and answers the same figure,
 * icon and tooltip to callers without a frame. A skill and a kind come in through the create
 * parameter; the kind picks a row of LOOKS for the icon and tip text, and both together pick the
 * figure from the skill's row. The pair is also packed into one number for the tooltip, which
 * builds its text from it again. The icon list is shared by the whole class, so class start must
 * run before the first create. GmCtlSkillStatGetColumns works apart from the frame and tells which
 * kinds are worth showing for a skill.
 */
#include "hv/ui/game/controls/gmctlskstat.h"

#include <algorithm>
#include <bit>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/const/constskill.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlskservices.h"

namespace {

constexpr uint32_t TEXT_UNKNOWN = 3;
constexpr uint32_t TEXT_NUMBER = 4;    // {1: number}
constexpr uint32_t TEXT_UPKEEP = 5;    // {1: number}
constexpr uint32_t TEXT_PERCENT = 858; // {10: coded number}
constexpr uint32_t ICON_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE |
                                CTLTEXT_STYLE_RIGHT | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t TEXT_STYLE_INDEX = 1;
constexpr uint32_t PLACE_FLAGS =
    FRAME_MARGINS_CENTRE | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH;
constexpr uint32_t INSET_EDGE = FRAME_MARGINS_UPPER;
constexpr float INSET = 4;
constexpr uint32_t ICONS = 11;
constexpr uint32_t ICON_FORMAT = 19, ICON_LAYER_FLAGS = 18, ICON_TEXOP = 7;

// Indexed by kind, so the order must follow the GM_CTL_SKILL_STAT constants: kind 6, recharge,
// takes icon 3 and text 908. A kind added in the middle shifts the rows after it.
constexpr GmCtlSkillStatLook LOOKS[GM_CTL_SKILL_STAT_TYPES] = {
    {8, TEXT_UNKNOWN}, {4, 905}, {5, 906}, {1, 907},          {7, 73188},
    {2, 910},          {3, 908}, {0, 909}, {6, TEXT_UNKNOWN}, {10, TEXT_UNKNOWN},
};

HFrameImageList s_iconImageList = nullptr;

uint32_t Word(const ConstSkillRow& row, unsigned word) {
    return row.words[word];
}

const char16_t* Number(uint32_t value) {
    return TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, value, 0);
}

// "n%"-like figures: the number nested in text 858.
const char16_t* Nested(uint32_t value) {
    // The encoded text lies in a scratch buffer, so it is copied before the second encode can
    // overwrite its own parameter.
    const std::u16string number = Number(value);
    return TextEncodeParams(TEXT_PERCENT, TEXT_PARAM_CODED1, number.c_str(), 0);
}

class SkillStat : public CtlInstance {
public:
    static void OnClassStart() {
        ASSERTMSG(!s_iconImageList, "!s_iconImageList");
        // Cells of 16 x 16 in 128 x 32 make 8 columns by 2 rows, 16 places, of which the first 11
        // are icons.
        s_iconImageList = UiCtlImageListLoad(ICON_FORMAT, ICON_TEXOP, ICON_LAYER_FLAGS, {16, 16},
                                             {128, 32}, GM_CTL_SKILL_STAT_ICON_FILE, ICONS);
    }
    static void OnClassShutdown() {
        ASSERTMSG(s_iconImageList, "s_iconImageList");
        HandleCloseIfOpen(s_iconImageList);
        // Cleared so that a later class start passes its assertion.
        s_iconImageList = nullptr;
    }
    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "msg.createParam");
        // The structure is read only during this call and its two values are copied, so a caller
        // may keep it on the stack.
        const auto* create = reinterpret_cast<const GmCtlSkillStatCreate*>(createParam);
        ASSERTMSG(create->kind < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
        m_skill = create->skill;
        m_kind = create->kind;
        const uint32_t icon = FrameCreate(m_frameId, ICON_STYLE, GM_CTL_SKILL_STAT_CHILD_ICON,
                                          CtlImageListProc, 0, nullptr);
        CtlImageListSetImage(icon, s_iconImageList, LOOKS[m_kind].icon);
        const uint32_t text = FrameCreate(m_frameId, TEXT_STYLE, GM_CTL_SKILL_STAT_CHILD_TEXT,
                                          CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, TEXT_STYLE_INDEX);
        CtlTextSetText(text, GmCtlSkillStatGetText(m_skill, m_kind));
        // Kinds stay below 10 and fit the low four bits: skill 7 with kind 6 packs to 118, and 118
        // >> 4 gives 7, 118 & 15 gives 6. More than 16 kinds would need a wider shift here and in
        // Tip.
        const UiTipProviderParams tip = {MakeTip, m_skill << 4 | m_kind};
        FrameSetTooltip(m_frameId, 0, UiTipProviderProc, &tip, sizeof tip);
    }
    // Both children are placed from one margins rectangle that shrinks as it goes. The icon takes
    // the right edge first and the figure gets what is left; swapping the two calls would swap
    // their sides.
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        Place(GM_CTL_SKILL_STAT_CHILD_ICON, &margins);
        // Comes after the icon, so it moves only the figure: in a height of 20, 16 remain, and a
        // figure 12 high is centred with 2 on either side of it.
        FrameMarginsInset(INSET, INSET_EDGE, &margins);
        Place(GM_CTL_SKILL_STAT_CHILD_TEXT, &margins);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const FramePoint avail = {msg->availWidth, msg->availHeight};
        const FramePoint icon = FrameMeasure(FrameGetChild(m_frameId, 0), avail);
        const FramePoint text = FrameMeasure(FrameGetChild(m_frameId, 1), avail);
        *msg->desired = {icon.x + text.x, std::max(icon.y, text.y)};
        return true;
    }

private:
    class Tip : public UiTipProvider {
    public:
        explicit Tip(uint32_t value) : m_value(value) {}
        // Undoes the packing done in OnCreate and builds the text when asked, so no string has to
        // be kept.
        const char16_t* Text() override { return GmCtlSkillStatGetTip(m_value >> 4, m_value & 15); }

    private:
        uint32_t m_value;
    };
    static UiTipProvider* MakeTip(const UiTipProviderParams* params) {
        return new Tip(params->value);
    }
    // Takes the placed child's width out of the caller's margins, which is why the order of calls
    // matters.
    void Place(uint32_t code, FrameRectF* margins) {
        FrameMarginsParams params = {};
        FramePlaceInMargins(FrameGetChild(m_frameId, code), PLACE_FLAGS, margins, &params);
    }

    uint32_t m_skill = 0;
    uint32_t m_kind = 0;
};

} // namespace

uint32_t GmCtlSkillStatProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SkillStat>(hdr, arg, out);
}

GmCtlSkillStatLook GmCtlSkillStatGetLook(uint32_t kind) {
    ASSERTMSG(kind < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    return LOOKS[kind];
}

// The result is coded text in a scratch buffer; copy it before encoding anything else.
const char16_t* GmCtlSkillStatGetText(uint32_t skill, uint32_t kind) {
    ASSERTMSG(kind < GM_CTL_SKILL_STAT_TYPES, "statType < GM_CTL_SKILL_STAT_TYPES");
    const ConstSkillRow& row = *ConstSkillGet(skill);
    switch (kind) {
    case GM_CTL_SKILL_STAT_ADRENALINE:
        // The row counts 25 units to a strike, and a started strike counts whole: 50 gives 74 / 25
        // = 2, 51 gives 75 / 25 = 3, and 0 stays 0.
        return Number((Word(row, CONST_SKILL_WORD_ADRENALINE) + 24) / 25);
    case GM_CTL_SKILL_STAT_FIVE:
        return Nested(5);
    case GM_CTL_SKILL_STAT_ENERGY:
        // The row's byte is an index into the energy table, not the cost itself.
        return Number(
            uint32_t(*ConstSkillGetEnergy(ConstSkillByte(row, CONST_SKILL_BYTE_ENERGY_INDEX))));
    case GM_CTL_SKILL_STAT_SACRIFICE:
        return Nested(ConstSkillByte(row, CONST_SKILL_BYTE_HEALTH_SACRIFICE));
    case GM_CTL_SKILL_STAT_ACTIVATION: {
        // The word holds the bits of a float. A plain conversion would turn 0.75, stored as
        // 0x3F400000, into 1061158912.
        const float seconds = std::bit_cast<float>(Word(row, CONST_SKILL_WORD_ACTIVATION));
        const char16_t* text = GmCtlSkillServicesGet().formatQuarters(seconds);
        // The service may answer null, and then the unknown text stands in.
        return text ? text : TextEncode(TEXT_UNKNOWN);
    }
    case GM_CTL_SKILL_STAT_RECHARGE:
        return Number(Word(row, CONST_SKILL_WORD_RECHARGE));
    case GM_CTL_SKILL_STAT_UPKEEP:
        // The figure is 1 whatever the row's upkeep word holds.
        return TextEncodeParams(TEXT_UPKEEP, TEXT_PARAM_NUM1, 1, 0);
    case GM_CTL_SKILL_STAT_SPECIAL_COST:
        return Number(ConstSkillByte(row, CONST_SKILL_BYTE_SPECIAL_COST));
    default:
        return TextEncode(TEXT_UNKNOWN);
    }
}

const char16_t* GmCtlSkillStatGetTip(uint32_t skill, uint32_t kind) {
    // Copied for the same reason as in Nested. This call also checks the kind before LOOKS is
    // indexed below.
    const std::u16string figure = GmCtlSkillStatGetText(skill, kind);
    return TextEncodeParams(LOOKS[kind].tipTextId, TEXT_PARAM_CODED1, figure.c_str(), 0);
}

GmCtlSkillStatColumns GmCtlSkillStatGetColumns(uint32_t skill) {
    constexpr uint32_t NO_RECHARGE = 0x7FFFFFFF, ENERGY_UPKEEP = 0x20000;
    const ConstSkillRow& row = *ConstSkillGet(skill);
    // Zero is GM_CTL_SKILL_STAT_NONE, so a column not set below stays empty.
    GmCtlSkillStatColumns columns = {};
    const bool energy =
        *ConstSkillGetEnergy(ConstSkillByte(row, CONST_SKILL_BYTE_ENERGY_INDEX)) != 0;
    if (energy || row.words[CONST_SKILL_WORD_ADRENALINE])
        columns.cost = energy ? GM_CTL_SKILL_STAT_ENERGY : GM_CTL_SKILL_STAT_ADRENALINE;
    if (std::bit_cast<float>(row.words[CONST_SKILL_WORD_ACTIVATION]) != 0.0f)
        columns.cast = GM_CTL_SKILL_STAT_ACTIVATION;
    const uint32_t recharge = row.words[CONST_SKILL_WORD_RECHARGE];
    // Both 0 and the largest signed value mean no figure; GmCtlSkillStatGetText would print either
    // as a number.
    if (recharge && recharge != NO_RECHARGE)
        columns.recharge = GM_CTL_SKILL_STAT_RECHARGE;
    // The first match wins, and the upkeep word must equal 0x20000 exactly. A special cost shows
    // only when bit 0 of the flags is set as well.
    if (row.words[CONST_SKILL_WORD_UPKEEP] == ENERGY_UPKEEP)
        columns.extra = GM_CTL_SKILL_STAT_UPKEEP;
    else if (ConstSkillByte(row, CONST_SKILL_BYTE_HEALTH_SACRIFICE))
        columns.extra = GM_CTL_SKILL_STAT_SACRIFICE;
    else if (ConstSkillByte(row, CONST_SKILL_BYTE_SPECIAL_COST) &&
             (row.words[CONST_SKILL_WORD_FLAGS] & 1))
        columns.extra = GM_CTL_SKILL_STAT_SPECIAL_COST;
    return columns;
}
