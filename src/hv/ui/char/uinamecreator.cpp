// The name creator and its rule lines. The rules are the name-rule service's; this control
// only chooses which apply, shows their results and keeps the valid flag, which changes only
// by a check. Layout and measure walk the same stacking step.
#include "hv/ui/char/uinamecreator.h"

#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/char/uichconst.h"
#include "hv/ui/char/uichstack.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "net/gamelib/gmapi.h"

namespace {

constexpr uint32_t STYLE_EDIT_NAME = 0x92E300;
constexpr uint32_t STYLE_EDIT_TAG = 0x922300;
constexpr uint32_t STYLE_RULE_TEXT =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER;
// One past the last mode, meaning that no mode is set yet. It must not index the per-mode tables;
// RuleText returns early for it.
constexpr uint32_t MODE_NONE = NAME_MODES;
// The most characters a check reads from the edit; Mark flags whatever lies beyond them.
constexpr uint32_t CHECK_CHARS = 32;
constexpr float EDIT_MAX_WIDTH = 250;

constexpr uint32_t TEXT_MODE_LABEL = 1165;
constexpr uint32_t TEXT_FREE_CHARS = 1171;
constexpr uint32_t TEXT_NAME_GOOD = 1172;
constexpr uint32_t TEXT_NAME_BAD = 1173;
constexpr uint32_t TEXT_RULE_UNSET = 3;
// Each rule text id is the failed wording, and the id after it the passed one: 1179 fails and 1180
// passes. The per-mode rule tables below follow the same pairing.
constexpr uint32_t TEXT_RULE_MAXIMUM = 1179;
constexpr uint32_t TEXT_RULE_MINIMUM = 1181;
constexpr uint32_t TEXT_RULE_TWO_WORDS = 1191;
constexpr uint32_t TEXT_RULE_SPACES = 1205;
constexpr uint32_t TEXT_RULE_TAG_FOREIGN = 1203;
constexpr uint32_t TEXT_MODE_CAPTION[NAME_MODES] = {1166, 1167, 1168, 1169, 1170};
// A zero means that the mode has no help text, and ShowHelp then hides the line.
constexpr uint32_t TEXT_MODE_HELP[NAME_MODES] = {0, 1175, 1176, 1177, 1178};
constexpr uint32_t TEXT_RULE_FOREIGN[NAME_MODES] = {1193, 1195, 1197, 1199, 1201};
// The zero for mode 2 means there is no such text; RuleText asserts if that line is asked for in
// this mode.
constexpr uint32_t TEXT_RULE_NATIVE[NAME_MODES] = {18430, 1185, 0, 1187, 1189};

constexpr uint32_t ART_RULE_ICONS = 157942;

// Rule checks: which line shows a rule.
constexpr uint32_t CHECK_MAXIMUM = 0;
// These numbers are also offsets from NAME_CREATOR_CHILD_RULES in the child codes, so they must
// stay unique and below RULE_CHECKS. They do not set the display order, which RULE_TABLE does.
constexpr uint32_t CHECK_MINIMUM = 1;
constexpr uint32_t CHECK_FOREIGN = 2;
constexpr uint32_t CHECK_NATIVE = 3;
constexpr uint32_t CHECK_TWO_WORDS = 4;
constexpr uint32_t CHECK_SPACES = 5;

// flags may hold several rule bits that share one line, as the last table entry does.
struct RuleEntry {
    uint32_t flags;
    uint32_t check;
};

// The order in which the lines are shown and the rule bits each stands for.
constexpr RuleEntry RULE_TABLE[] = {
    {NAME_RULE_FLAG_MAXIMUM_CHARS, CHECK_MAXIMUM},
    {NAME_RULE_FLAG_MINIMUM_CHARS, CHECK_MINIMUM},
    {NAME_RULE_FLAG_NATIVE_CHARS, CHECK_NATIVE},
    {NAME_RULE_FLAG_SPACE, CHECK_TWO_WORDS},
    {NAME_RULE_FLAG_NO_SPACES, CHECK_SPACES},
    {NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS, CHECK_FOREIGN},
};

// Reads back a number that was sent in the message's pointer argument.
uint32_t ArgValue(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// A negative value means no override, so Territory asks for the account's own; 0 and above replace
// it.
int32_t& TerritoryOverride() {
    static int32_t s_territory = -1;
    return s_territory;
}

unsigned Territory() {
    const int32_t territory =
        TerritoryOverride() >= 0 ? TerritoryOverride() : NetCliGetAccountTerritory();
    // An unknown territory takes the first's modes, as the rule service does past its table.
    return territory < 0 ? 0 : unsigned(territory);
}

// Guild names share the character names' rules here; LengthsOf and Validate do tell the two apart.
uint32_t RulesOf(uint32_t creatorType, uint32_t mode) {
    return creatorType == NAME_CREATOR_TAG ? GmTagGetRules(mode) : GmNameGetRules(mode);
}

void LengthsOf(uint32_t creatorType, uint32_t mode, unsigned* minOut, unsigned* maxOut) {
    switch (creatorType) {
    case NAME_CREATOR_CHARACTER:
        GmNameGetLength(mode, minOut, maxOut);
        break;
    case NAME_CREATOR_GUILD:
        GmGuildNameGetLength(mode, minOut, maxOut);
        break;
    default:
        GmTagGetLength(mode, minOut, maxOut);
        break;
    }
}

// Besides the checked copy in dst, where '#' marks a bad character, this yields the failed rule
// bits and the number of characters still free. Check turns these into the marks, the rule lines
// and the result text.
void Validate(uint32_t creatorType, char16_t* dst, const char16_t* src, unsigned dstChars,
              uint32_t mode, uint32_t* failed, unsigned* vacant) {
    switch (creatorType) {
    case NAME_CREATOR_CHARACTER:
        GmNameValidate(dst, src, dstChars, mode, failed, vacant);
        break;
    case NAME_CREATOR_GUILD:
        GmGuildNameValidate(dst, src, dstChars, mode, failed, vacant);
        break;
    default:
        GmTagValidate(dst, src, dstChars, mode, failed, vacant);
        break;
    }
}

// Walks the rule entries a mode's flags select, each once, in the table order.
template <class F> void ForEachRule(uint32_t flags, F&& visit) {
    // Clearing an entry's bits after its visit means that a later entry is reached only through
    // bits not yet handled. The last entry is visited once even when both of its bits are set.
    for (const RuleEntry& entry : RULE_TABLE) {
        if (!(flags & entry.flags))
            continue;
        visit(entry);
        flags &= ~entry.flags;
    }
}

// A rule line's text: the passed flag adds 1 to the text id.
const char16_t* RuleText(uint32_t check, uint32_t creatorType, uint32_t mode, uint32_t passed) {
    // A new line has no mode until its first NAME_RULE_MSG_SET_MODE, so this return keeps
    // NAME_MODES from indexing the five-entry tables below.
    if (mode >= NAME_MODES)
        return TextEncode(TEXT_RULE_UNSET);
    unsigned minChars = 0;
    unsigned maxChars = 0;
    LengthsOf(creatorType, mode, &minChars, &maxChars);
    switch (check) {
    case CHECK_MAXIMUM:
        return TextEncodeParams(TEXT_RULE_MAXIMUM + passed, TEXT_PARAM_NUM1, maxChars, 0u);
    case CHECK_MINIMUM:
        return TextEncodeParams(TEXT_RULE_MINIMUM + passed, TEXT_PARAM_NUM1, minChars, 0u);
    case CHECK_FOREIGN:
        // Tags in mode 4 have a wording of their own in place of the table's entry for that mode.
        if (creatorType == NAME_CREATOR_TAG && mode == 4)
            return TextEncode(TEXT_RULE_TAG_FOREIGN + passed);
        return TextEncode(TEXT_RULE_FOREIGN[mode] + passed);
    case CHECK_NATIVE:
        ASSERTMSG(TEXT_RULE_NATIVE[mode], "No valid case for switch variable 'm_nameMode'");
        return TextEncode(TEXT_RULE_NATIVE[mode] + passed);
    case CHECK_TWO_WORDS:
        return TextEncode(TEXT_RULE_TWO_WORDS + passed);
    default:
        return TextEncode(TEXT_RULE_SPACES + passed);
    }
}

// One image list shared by the rule lines: made when the class starts, closed and set to null when
// it shuts down.
HFrameImageList& RuleImages() {
    static HFrameImageList s_list = nullptr;
    return s_list;
}

// One rule line, an icon as child 0 and its text as child 1. It checks nothing itself: NameCreator
// sends it the mode and the passed state, and it picks the picture and wording to match.
class NameRule : public CtlInstance {
public:
    static void OnClassStart() {
        ASSERTMSG(!RuleImages(), "!sm_imageList");
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ART_RULE_ICONS, path);
        RuleImages() = FrameImageListCreate(0, 7, 26, {32, 32}, {64, 64}, path, 4);
    }
    static void OnClassShutdown() {
        ASSERTMSG(RuleImages(), "sm_imageList");
        HandleCloseIfOpen(RuleImages());
        RuleImages() = nullptr;
    }

    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "param");
        // The parameters are copied into members here, since ShowRules passes the address of a
        // local that is gone once the creation ends.
        const UiNameRuleCreate* create = reinterpret_cast<const UiNameRuleCreate*>(createParam);
        m_check = create->ruleCheck;
        m_creatorType = create->creatorType;
        ASSERTMSG(m_creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        ASSERTMSG(m_check < RULE_CHECKS, "m_rulesCheck < RULE_CHECKS");
        // The icon starts as failed to agree with m_passed, because NAME_RULE_MSG_SET_PASSED
        // changes the picture only when the state changes.
        CtlImageListImage image = {RuleImages(), NAME_RULE_IMAGE_FAILED};
        FrameCreate(m_frameId, STYLE_CHILD, 0, CtlImageListProc,
                    reinterpret_cast<uintptr_t>(&image), nullptr);
        FrameCreate(m_frameId, STYLE_RULE_TEXT, 1, CtlTextProc, 0, nullptr);
        UpdateText();
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        for (uint32_t code = 0; code < 2; ++code) {
            // Rebuilt for each child, so that both are placed within the full client area and the
            // icon takes no room from the text.
            FrameRectF whole = {0, 0, msg->clientWidth, msg->clientHeight};
            if (uint32_t child = FrameGetChild(m_frameId, code))
                FramePlaceInMargins(
                    child, FRAME_MARGINS_CENTRE | FRAME_MARGINS_LEFT | FRAME_MARGINS_TAKE_WIDTH,
                    &whole, nullptr);
        }
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FramePoint size = {0, 0};
        for (uint32_t code = 0; code < 2; ++code) {
            FrameRectF whole = {0, 0, msg->availWidth, msg->availHeight};
            FramePoint occupied = {0, 0};
            if (uint32_t child = FrameGetChild(m_frameId, code))
                FrameMeasureInMargins(
                    child, FRAME_MARGINS_CENTRE | FRAME_MARGINS_LEFT | FRAME_MARGINS_TAKE_WIDTH,
                    &whole, &occupied, nullptr);
            // Both children lie over the same area, so the line needs the larger of their widths
            // and heights, not the sum.
            size = {std::max(size.x, occupied.x), std::max(size.y, occupied.y)};
        }
        *msg->desired = size;
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
        switch (hdr->msgId) {
        case NAME_RULE_MSG_SET_MODE:
            ASSERTMSG(value <= NAME_MODES, "nameMode <= NAME_MODES");
            // A repeated mode skips the text update. NAME_MODES itself is accepted and brings back
            // the unset text.
            if (value != m_mode) {
                m_mode = uint32_t(value);
                UpdateText();
            }
            return true;
        case NAME_RULE_MSG_SET_PASSED:
            // Compares as true or false, so that 1 followed by another nonzero value is no change.
            // Icon and text are switched together and cannot disagree.
            if ((value != 0) != m_passed) {
                m_passed = value != 0;
                CtlImageListSetImage(FrameGetChild(m_frameId, 0), RuleImages(),
                                     m_passed ? NAME_RULE_IMAGE_PASSED : NAME_RULE_IMAGE_FAILED);
                UpdateText();
            }
            return true;
        }
        return false;
    }

private:
    void UpdateText() {
        CtlTextSetText(FrameGetChild(m_frameId, 1),
                       RuleText(m_check, m_creatorType, m_mode, m_passed ? 1 : 0));
    }

    uint32_t m_check = 0;
    uint32_t m_creatorType = 0;
    bool m_passed = false;
    uint32_t m_mode = MODE_NONE;
};

// The edit with its mode list, help, result and rule lines. A change of mode rebuilds the rule
// lines and the help and then checks; a change of text only checks. m_order carries the visible
// rule lines from ShowRules to Stack.
class NameCreator : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // The create parameter is the creator type itself, not a pointer to a structure.
        m_creatorType = uint32_t(createParam);
        ASSERTMSG(m_creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        uint32_t modes = FrameCreate(m_frameId, STYLE_CHILD, NAME_CREATOR_CHILD_MODES,
                                     UiCtlDropListProc, 0, nullptr);
        const uint32_t editStyle =
            m_creatorType == NAME_CREATOR_TAG ? STYLE_EDIT_TAG : STYLE_EDIT_NAME;
        FrameCreate(m_frameId, editStyle, NAME_CREATOR_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        FrameCreate(m_frameId, STYLE_CHILD, NAME_CREATOR_CHILD_HELP, CtlTextProc, 0, nullptr);
        const char16_t* label[1] = {TextEncode(TEXT_MODE_LABEL)};
        FrameCreate(m_frameId, STYLE_CHILD, NAME_CREATOR_CHILD_MODE_LABEL, CtlTextProc,
                    reinterpret_cast<uintptr_t>(label), nullptr);
        FrameCreate(m_frameId, STYLE_CHILD, NAME_CREATOR_CHILD_RESULT, CtlTextMlProc, 0, nullptr);
        // The order matters: FillModes also hides or shows the label made above, ShowRules and
        // ShowHelp read the selected mode, and Check sends its results to the rule lines that
        // ShowRules has made.
        FillModes(modes);
        ShowRules();
        ShowHelp();
        Check();
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        Stack(false, msg->clientWidth, msg->clientHeight);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = Stack(true, msg->availWidth, msg->availHeight);
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        // The frame messages act and then leave the switch, so the method returns false for them,
        // while the creator's own queries return true with a result set.
        case FRAME_MSG_ENABLED:
            EnableChildren(ArgValue(arg));
            break;
        case FRAME_MSG_FOCUS:
            if (ArgValue(arg))
                FrameSetFocus(Edit());
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(static_cast<const FrameNotifyMsg*>(arg));
            break;
        case NAME_CREATOR_MSG_GET_TEXT:
            CtlEditGetText(Edit(), ArgValue(arg), static_cast<char16_t*>(out));
            *result = 0;
            return true;
        case NAME_CREATOR_MSG_GET_LENGTH:
            *result = CtlEditGetTextLength(Edit());
            return true;
        // Answers with the outcome of the last check and does not run a new one.
        case NAME_CREATOR_MSG_IS_VALID:
            *result = m_valid;
            return true;
        }
        return false;
    }

private:
    uint32_t Edit() const { return FrameGetChild(m_frameId, NAME_CREATOR_CHILD_EDIT); }

    // Each item carries its mode number as its value, because row and mode may differ: with modes
    // {0, 3}, row 1 stands for mode 3. The first row is selected even when the list is hidden, so
    // Mode still has a value to read.
    void FillModes(uint32_t list) {
        unsigned count = 0;
        const unsigned* modes = m_creatorType == NAME_CREATOR_TAG
                                    ? GmTagGetModes(Territory(), &count)
                                    : GmNameGetModes(Territory(), &count);
        ASSERTMSG(modes, "nameModes");
        ASSERTMSG(count, "nameModeCount");
        for (unsigned i = 0; i < count; ++i) {
            ASSERTMSG(modes[i] < NAME_MODES, "TEXTSTRS != nameModeTextStr");
            CtlDropListAddItem(list, TextEncode(TEXT_MODE_CAPTION[modes[i]]), modes[i]);
        }
        CtlDropListSetSelection(list, 0);
        // One mode leaves nothing to choose.
        const uint32_t shown = count > 1;
        FrameShow(list, shown);
        FrameShow(Child(NAME_CREATOR_CHILD_MODE_LABEL), shown);
    }

    uint32_t Mode() const {
        uint32_t list = Child(NAME_CREATOR_CHILD_MODES);
        const uint32_t mode = CtlDropListGetItemValue(list, CtlDropListGetSelection(list));
        ASSERTMSG(mode < NAME_MODES, "nameMode < NAME_MODES");
        return mode;
    }

    // The first call has the children placed anew, the second tells the outside that the wanted
    // size may differ.
    void Changed() {
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
    }

    // Hides the existing rule lines, then shows or creates those the current mode selects. Lines
    // are kept for reuse and may still show an earlier passed state, so a Check has to follow.
    void ShowRules() {
        for (uint32_t check = 0; check < RULE_CHECKS; ++check) {
            if (uint32_t line = Child(NAME_CREATOR_CHILD_RULES + check))
                FrameShow(line, 0);
        }
        m_order.clear();
        const uint32_t mode = Mode();
        ForEachRule(RulesOf(m_creatorType, mode), [&](const RuleEntry& entry) {
            const uint32_t code = NAME_CREATOR_CHILD_RULES + entry.check;
            uint32_t line = Child(code);
            if (line) {
                FrameShow(line, 1);
                // A reused line would keep its old place among the siblings; moving each one as it
                // is visited keeps them in the order of m_order.
                FrameSetSiblingOrder(line, 1, 0);
            } else {
                UiNameRuleCreate create = {entry.check, m_creatorType};
                line = FrameCreate(m_frameId, STYLE_CHILD, code, UiNameCreatorRuleProc,
                                   reinterpret_cast<uintptr_t>(&create), nullptr);
            }
            FrameSendMsg(line, NAME_RULE_MSG_SET_MODE, Value(mode), nullptr);
            m_order.push_back(code);
        });
        Changed();
    }

    void ShowHelp() {
        uint32_t help = Child(NAME_CREATOR_CHILD_HELP);
        // Layout is redone here only when the help appears or disappears. For a mere change of
        // wording the Changed call in ShowRules serves, which both callers run first.
        const uint32_t wasShown = FrameIsShown(help);
        uint32_t shown = 0;
        if (m_creatorType != NAME_CREATOR_TAG) {
            const uint32_t text = TEXT_MODE_HELP[Mode()];
            if (text)
                CtlTextSetText(help, TextEncode(text));
            shown = text != 0;
        }
        FrameShow(help, shown);
        if (shown != wasShown)
            Changed();
    }

    // Validates the first 32 characters and spreads the outcome: marks in the edit, one result
    // text, the state of each rule line and m_valid.
    void Check() {
        char16_t text[CHECK_CHARS + 1] = {};
        CtlEditGetText(Edit(), CHECK_CHARS + 1, text);
        char16_t marked[CHECK_CHARS + 1] = {};
        uint32_t failed = 0;
        unsigned vacant = 0;
        const uint32_t mode = Mode();
        Validate(m_creatorType, marked, text, CHECK_CHARS + 1, mode, &failed, &vacant);
        Mark(marked);
        uint32_t result = Child(NAME_CREATOR_CHILD_RESULT);
        // A failed rule outranks the count of free characters, which in turn outranks the plain
        // good text. With no failure and 5 free, the text gives the 5.
        if (failed)
            CtlTextMlSetText(result, TextEncode(TEXT_NAME_BAD));
        else if (vacant)
            CtlTextMlSetText(result,
                             TextEncodeParams(TEXT_FREE_CHARS, TEXT_PARAM_NUM1, vacant, 0u));
        else
            CtlTextMlSetText(result, TextEncode(TEXT_NAME_GOOD));
        ForEachRule(RulesOf(m_creatorType, mode), [&](const RuleEntry& entry) {
            // An entry with two bits passes only if neither failed, so either a digit or a foreign
            // character fails the shared line.
            const uint32_t passed = !(failed & entry.flags);
            FrameSendMsg(Child(NAME_CREATOR_CHILD_RULES + entry.check), NAME_RULE_MSG_SET_PASSED,
                         Value(passed), nullptr);
        });
        // Free characters do not matter here: a name that could be longer is still valid.
        m_valid = failed == 0;
    }

    // Marks each character the check put '#' over, and every one past the checked copy.
    void Mark(const char16_t* marked) {
        // The edit may hold more than was checked. With 35 characters and a copy of 32, positions
        // 32 to 34 are marked because of their place. That test comes first, so marked is not read
        // past its end.
        const uint32_t length = CtlEditGetTextLength(Edit());
        const uint32_t copied = uint32_t(std::char_traits<char16_t>::length(marked));
        std::vector<uint32_t> marks(length, 0);
        for (uint32_t i = 0; i < length; ++i)
            marks[i] = i >= copied || marked[i] == u'#';
        // classes points into the local vector, which lives until the message has returned.
        CtlEditClasses classes = {length, marks.data()};
        FrameSendMsg(Edit(), CTL_EDIT_MSG_SET_CLASSES, &classes, nullptr);
    }

    void EnableChildren(uint32_t enabled) {
        // Runs over the fixed children and the possible rule lines; lines not created so far are
        // skipped.
        for (uint32_t code = 0; code < NAME_CREATOR_CHILD_RULES + RULE_CHECKS; ++code) {
            if (uint32_t child = Child(code))
                FrameEnable(child, enabled);
        }
    }

    void OnChild(const FrameNotifyMsg* msg) {
        // The mode list and the edit are both heard through this one notification id, and the
        // child code tells them apart.
        if (msg->notifyId != CTL_EDIT_NOTIFY_CHANGED)
            return;
        if (msg->childCode == NAME_CREATOR_CHILD_MODES) {
            // The lines of the new mode must exist before Check below sends them their results.
            ShowRules();
            ShowHelp();
        } else if (msg->childCode != NAME_CREATOR_CHILD_EDIT) {
            return;
        }
        Check();
        // Sent after Check, so a parent that asks for validity in response gets the new answer.
        FrameNotify(m_frameId, NAME_CREATOR_NOTIFY_CHANGED, 0, 0);
    }

    // Stacks the children from the top down, placing them or adding up the room they need
    // according to measure. Gaps follow the font height: at 16, the mode row is followed by 4, and
    // the result and each rule line come after 8.
    FramePoint Stack(bool measure, float width, float height) {
        UiCharStacker s = {m_frameId, measure, {0, 0, width, height}};
        const float h = FrameGetFontHeight(m_frameId);
        // The label's visibility stands for the whole mode row, since FillModes shows or hides
        // label and list together.
        if (FrameIsShown(Child(NAME_CREATOR_CHILD_MODE_LABEL))) {
            // The label and the list side by side take the taller one's height.
            UiCharStacker row = {m_frameId, measure, s.margins};
            // Both go through a copy of the margins, so they leave s untouched; the reserve below
            // then takes the row's height from s once.
            row.Child(NAME_CREATOR_CHILD_MODE_LABEL, 0x4 | 0x10 | 0x80);
            row.Child(NAME_CREATOR_CHILD_MODES, 0x4 | 0x10 | 0x80);
            const float rowHeight = RowHeight({width, height});
            FrameMarginsReserve(rowHeight, FRAME_MARGINS_UPPER, &s.margins, &s.occupied);
            s.occupied.x = std::max(s.occupied.x, row.occupied.x);
            s.Gap(h / 4);
        }
        // The edit is at most 250 wide: an available width of 400 gives 250, one of 180 gives 180.
        FrameMarginsParams edit = {1, std::min(EDIT_MAX_WIDTH, width), 0, 0, 0, 0, 0};
        s.Child(NAME_CREATOR_CHILD_EDIT, 276, &edit);
        s.Gap(h / 2);
        s.Child(NAME_CREATOR_CHILD_RESULT, 276);
        if (FrameIsShown(Child(NAME_CREATOR_CHILD_HELP))) {
            s.Gap(h);
            s.Child(NAME_CREATOR_CHILD_HELP, 276);
        }
        // Uses m_order and not the child codes, so hidden lines left from another mode take no
        // room.
        for (uint32_t code : m_order) {
            s.Gap(h / 2);
            s.Child(code, 276);
        }
        return s.occupied;
    }

    float RowHeight(FramePoint avail) const {
        const float label = FrameMeasure(Child(NAME_CREATOR_CHILD_MODE_LABEL), avail).y;
        const float list = FrameMeasure(Child(NAME_CREATOR_CHILD_MODES), avail).y;
        return std::max(label, list);
    }

    uint32_t m_creatorType = 0;
    // Written by Check alone, so it describes the text as of the last check.
    uint32_t m_valid = 0;
    std::vector<uint32_t> m_order; // shown rule lines' child codes, in sibling order
};

} // namespace

uint32_t UiNameCreatorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<NameCreator>(hdr, arg, out);
}

uint32_t UiNameCreatorRuleProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<NameRule>(hdr, arg, out);
}

// capacity counts 16-bit characters, not bytes, and travels in the message's pointer argument.
void UiNameCreatorGetText(uint32_t frameId, uint32_t capacity, char16_t* buffer) {
    FrameSendMsg(frameId, NAME_CREATOR_MSG_GET_TEXT, Value(capacity), buffer);
}

uint32_t UiNameCreatorIsValid(uint32_t frameId) {
    return FrameSendMsg(frameId, NAME_CREATOR_MSG_IS_VALID, nullptr, nullptr);
}

// The override is read when a creator fills its mode list, so it must be set before the creator is
// made; existing ones keep their modes. A negative value returns to the account's territory.
void UiNameCreatorSetTerritoryForTest(int32_t territory) {
    TerritoryOverride() = territory;
}
