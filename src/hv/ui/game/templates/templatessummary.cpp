// The template summary: a heading, the professions (what does not fit the target in the warning
// colour) and either the eight skills with the attribute ranks or the equipment pieces with
// their upgrades. A stored template is read again at every refresh; a record given directly is
// kept. The parts rebuild their images only when the record's bytes change.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctclitemplate.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constsealed.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/templates/templatesapi.h"

namespace {

// Shows a template record as a small tree of frames. Summary owns the heading, the error line, the
// code button and one part, a SkillPart or an EquipPart, which it creates when the type becomes
// known and destroys when it changes. Its setters store their value and, apart from the name, end
// in Refresh, which reads a stored template again, settles the heading and sends the part first
// its target and then its record. The parts hold their own copies and drop repeats. The procedures
// at the end turn messages into these calls and leave the rest to UiCtlInstanceProc.
constexpr uint32_t PART_STYLE = 0x300;
// PART_STYLE with the tooltip bit added: 0x300 | 0x1000 = 0x1300. SkillPart tests that bit when it
// is created, so the two constants must change together.
constexpr uint32_t PART_STYLE_TOOLTIP = 0x1300;
constexpr uint32_t PART_TOOLTIP_BIT = 0x1000; // a part inside a tooltip
constexpr uint32_t BUTTON_STYLE = 0x20300;
constexpr uint32_t LINE_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t HEADING_TEXT_STYLE = 7;
constexpr uint32_t HEADING_COLOR = 0xFFFFEAB8;
constexpr uint32_t MISSION_FLAG_PVP = 0x40000;
constexpr uint32_t MISSION_TYPE_PVP = 4;
constexpr uint32_t SLOT_FIRST_UNSHOWN = 7; // slots 7 and 8 have no picture in the summary
constexpr float GAP = 2;
constexpr float TOOLTIP_EQUIP_WIDTH = 400;
constexpr float TOOLTIP_SKILL_SIZE = 32;
constexpr uint32_t SKILL_IMAGES = ACCOUNT_TEMPLATE_SKILLS;
constexpr uint32_t UPGRADE_ROWS = ACCOUNT_TEMPLATE_UNLOCKS;

// Gives null while the frame has no instance yet. The procedures then skip their own messages and
// pass on to UiCtlInstanceProc, so no handler runs without an object.
template <class T> T* SummaryInstance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

// For messages that carry a number in the pointer argument itself; such an argument must not be
// dereferenced.
uint32_t SummaryWord(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// The profession's name; warned when the flag says so.
std::u16string ProfessionText(uint32_t profession, bool warn) {
    // The name table is read only for ids below CHAR_PROFESSIONS; a larger id gets the placeholder
    // text.
    const std::u16string name =
        TextEncode(profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession)
                                                 : TEMPLATES_TEXT_NO_NAME);
    return warn ? TemplatesWrapWarning(name.c_str()) : name;
}

// Target 0 stands for the controlled agent. It is resolved at each check and not stored, so a
// later refresh uses whichever agent is controlled by then.
uint32_t CheckTarget(uint32_t target) {
    return target ? target : CharCliAgentGetControlled();
}

// An empty text also hides the line, which makes Measured return zero and lets the layout close
// the space. A missing frame is ignored.
void SetLine(uint32_t line, const std::u16string& coded) {
    if (!line)
        return;
    CtlTextMlSetText(line, coded.c_str());
    FrameShow(line, !coded.empty());
}

// A missing or hidden frame counts as {0, 0}, so callers can take a height of zero to mean that
// the line needs neither room nor a gap.
FramePoint Measured(uint32_t frame, float width) {
    if (!frame || !FrameIsShown(frame))
        return {0, 0};
    return FrameMeasure(frame, {width, 0});
}

// Either the flag or the mission type is enough. A mission id outside the table has no row and
// counts as not PvP.
bool PvpDisplay() {
    const uint32_t mission = MissionCliGetMissionId();
    const ConstMissionClientData* row =
        mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    return row && ((row->words[CONST_MISSION_WORD_FLAGS] & MISSION_FLAG_PVP) ||
                   row->words[CONST_MISSION_WORD_TYPE] == MISSION_TYPE_PVP);
}

// The skill a slot shows: the PvP version in a PvP mission, the sealed-deck version there.
uint32_t ShownSkill(uint32_t skill, bool pvp, bool sealed) {
    // Both the empty slot and an id outside the table come out as 0 before the table is touched.
    if (!skill || skill >= SKILLS)
        return skill < SKILLS ? skill : 0;
    const ConstSkillRow& row = *ConstSkillGet(skill);
    const uint32_t counterpart = row.words[CONST_SKILL_WORD_COUNTERPART];
    // A counterpart of SKILLS or more means there is none to switch to, and a row with the linked
    // flag keeps its own id. The sealed test comes afterwards and so looks at the id that this
    // step has chosen.
    if (pvp && counterpart < SKILLS &&
        !(row.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_LINKED))
        skill = counterpart;
    if (sealed && skill == TEMPLATES_SKILL_SEALED)
        skill = TEMPLATES_SKILL_SEALED_VERSION;
    return skill;
}

// The images have the child codes 0 to SKILL_IMAGES - 1, which equal their slots in the record;
// the two text lines have codes of their own. All children exist from creation on, and later
// changes only fill, show or hide them.
class SkillPart : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        m_tooltip = FrameTestStyles(m_frameId, PART_TOOLTIP_BIT) != 0;
        for (uint32_t n = 0; n < SKILL_IMAGES; ++n)
            FrameCreate(m_frameId, LINE_STYLE, n, GmCtlSkillImageProc, 0, nullptr);
        const uint32_t attribs = FrameCreate(m_frameId, LINE_STYLE, TEMPLATES_SKILL_PART_ATTRIBS,
                                             CtlTextMlProc, 0, nullptr);
        // Hidden until a record brings attributes; the professions line by contrast gets its
        // placeholder at once from RefreshProfessions below.
        FrameShow(attribs, 0);
        FrameCreate(m_frameId, LINE_STYLE, TEMPLATES_SKILL_PART_PROFESSIONS, CtlTextMlProc, 0,
                    nullptr);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_PROFESSION_BITS);
        RefreshProfessions();
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        float top = msg->clientHeight;
        for (uint32_t code : {TEMPLATES_SKILL_PART_PROFESSIONS, TEMPLATES_SKILL_PART_ATTRIBS}) {
            const uint32_t line = FrameGetChild(m_frameId, code);
            const FramePoint size = Measured(line, msg->clientWidth);
            if (!size.y)
                continue;
            top -= size.y;
            FrameSetRect(line, {0, top}, {msg->clientWidth, size.y});
            top -= GAP;
        }
        const float side = ImageSide(msg->clientWidth);
        for (uint32_t n = 0; n < SKILL_IMAGES; ++n)
            FrameSetRect(FrameGetChild(m_frameId, n), {side * float(n), top - side}, {side, side});
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float width = m_tooltip ? TOOLTIP_SKILL_SIZE * SKILL_IMAGES : msg->availWidth;
        float height = ImageSide(width);
        for (uint32_t code : {TEMPLATES_SKILL_PART_PROFESSIONS, TEMPLATES_SKILL_PART_ATTRIBS}) {
            const FramePoint size = Measured(FrameGetChild(m_frameId, code), width);
            if (size.y)
                height += size.y + GAP;
        }
        *msg->desired = {width, height};
    }

    // Only the professions line is checked against the agent. The images and attribute ranks come
    // from the record alone and can stay.
    void SetTarget(uint32_t agent) {
        if (agent == m_target)
            return;
        m_target = agent;
        RefreshProfessions();
    }
    void SetRecord(const AccountTemplateDataSkill& data) {
        // Summary sends the record at each of its refreshes, so most of the saving is here. The
        // comparison is by bytes, padding included; a difference in padding alone costs a needless
        // rebuild and nothing more.
        if (!memcmp(&data, &m_data, sizeof(data)))
            return;
        m_data = data;
        RefreshProfessions();
        RebuildImages();
    }
    void OnSecondaryChanged(uint32_t agent) {
        if (agent == m_target)
            RefreshProfessions();
    }

private:
    float ImageSide(float width) const {
        return m_tooltip ? TOOLTIP_SKILL_SIZE : width / float(SKILL_IMAGES);
    }
    void RefreshProfessions() {
        const uint32_t line = FrameGetChild(m_frameId, TEMPLATES_SKILL_PART_PROFESSIONS);
        // The result of the check is not used, since the flags alone say which name gets the
        // warning colour. They start at 0, which means no warning.
        uint32_t flags = 0;
        TemplatesSkillsCanApply(CheckTarget(m_target), m_data, &flags);
        std::u16string text;
        if (!m_data.profPrimary) {
            text = TextEncode(TEMPLATES_TEXT_NO_NAME);
        } else {
            const std::u16string primary =
                ProfessionText(m_data.profPrimary, flags & TEMPLATES_ERROR_PROFESSION);
            // A secondary profession is named only if the record makes use of it; otherwise the
            // primary stands alone without the pair's text.
            if (AccountCliTemplateSkillUsesSecondary(m_data)) {
                // Any of these three flags puts the warning on the secondary name. The primary
                // answers to TEMPLATES_ERROR_PROFESSION only.
                const uint32_t secondaryFlags = TEMPLATES_ERROR_SECONDARY |
                                                TEMPLATES_ERROR_CHAPTER_A |
                                                TEMPLATES_ERROR_CHAPTER_B;
                const std::u16string secondary =
                    ProfessionText(m_data.profSecondary, flags & secondaryFlags);
                text =
                    TextEncodeParams(TEMPLATES_TEXT_PROFESSIONS, TEXT_PARAM_CODED1, primary.c_str(),
                                     TEXT_PARAM_CODED1 + 1, secondary.c_str(), 0u);
            } else {
                text = primary;
            }
        }
        SetLine(line, text);
        FrameInvalidateLayout(m_frameId);
    }
    void RebuildImages() {
        // Turns the record's list of attributes into a table by attribute id. Attributes 5 and 9
        // with values 12 and 3 give ranks[5] = 12 and ranks[9] = 3, and the rest stay 0. The count
        // is capped and the ids are checked because both come from the record and serve as
        // indices.
        uint32_t ranks[CONST_ATTRIBS] = {};
        const uint32_t count = std::min(m_data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
        for (uint32_t i = 0; i < count; ++i) {
            if (m_data.attrib[i] < CONST_ATTRIBS)
                ranks[m_data.attrib[i]] = m_data.attribValue[i];
        }
        const bool pvp = PvpDisplay();
        const uint32_t mission = MissionCliGetMissionId();
        const bool sealed = mission < MISSIONS && ConstMapUsesSealedDeck(mission);
        const TemplatesServices& services = TemplatesGetServices();
        // The test comes before the decrement, so with eight images n runs from 7 down to 0 and
        // the unsigned counter is never used after wrapping.
        for (uint32_t n = SKILL_IMAGES; n-- > 0;) {
            const uint32_t image = FrameGetChild(m_frameId, n);
            // The images are told about empty slots too, as 0, or they would go on showing the
            // skill of the previous record.
            const uint32_t skill = ShownSkill(m_data.skill[n], pvp, sealed);
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         reinterpret_cast<const void*>(uintptr_t(skill)), nullptr);
            // A part that is itself inside a tooltip gives its images no tooltips.
            if (m_tooltip)
                continue;
            if (!skill) {
                FrameClearTooltip(image);
                continue;
            }
            // The tip shows the skill at the rank this template gives to its attribute, not at the
            // agent's own. It uses the skill actually shown, after any PvP or sealed exchange. A
            // skill without a valid attribute is passed rank 0.
            const uint32_t attribute =
                ConstSkillByte(*ConstSkillGet(skill), CONST_SKILL_BYTE_ATTRIBUTE);
            if (services.setSkillTip)
                services.setSkillTip(image, skill,
                                     attribute < CONST_ATTRIBS ? ranks[attribute] : 0);
        }
        RefreshAttributes();
    }
    // From the lowest rank to the highest: sorted highest first, then written backwards.
    void RefreshAttributes() {
        struct Entry {
            uint32_t id, rank;
        };
        std::vector<Entry> entries;
        const uint32_t count = std::min(m_data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS);
        for (uint32_t i = 0; i < count; ++i) {
            if (m_data.attrib[i] < CONST_ATTRIBS)
                entries.push_back({m_data.attrib[i], m_data.attribValue[i]});
        }
        // Swaps neighbours until a pass moves nothing. Ranks 9, 12, 3 become 12, 9, 3 and are then
        // written as 3, 9, 12. Only a strictly lower rank gives way, so the loop ends with equal
        // ranks too; these keep the record's order here and appear reversed in the line.
        for (bool moved = true; moved;) {
            moved = false;
            for (size_t i = 1; i < entries.size(); ++i) {
                if (entries[i - 1].rank < entries[i].rank) {
                    std::swap(entries[i - 1], entries[i]);
                    moved = true;
                }
            }
        }
        std::u16string line;
        for (size_t i = entries.size(); i-- > 0;) {
            const std::u16string name = TextEncode(ConstAttribGetNameText(entries[i].id));
            const std::u16string entry =
                TextEncodeParams(TEMPLATES_TEXT_ATTRIB_RANK, TEXT_PARAM_NUM1, entries[i].rank,
                                 TEXT_PARAM_CODED1, name.c_str(), 0u);
            // The joining text goes in before every entry but the first, so the line neither
            // begins nor ends with it.
            if (!line.empty())
                line = TextAppend(line.c_str(), TEMPLATES_TEXT_JOIN);
            line =
                line.empty() ? entry : std::u16string(TextConcatCoded(line.c_str(), entry.c_str()));
        }
        SetLine(FrameGetChild(m_frameId, TEMPLATES_SKILL_PART_ATTRIBS), line);
        FrameInvalidateLayout(m_frameId);
    }

    AccountTemplateDataSkill m_data = {};
    uint32_t m_target = 0;
    bool m_tooltip = false;
};

uint32_t ItemImage(uint32_t entry) {
    return TEMPLATES_EQUIP_PART_ITEM_FIRST + entry;
}
// Upgrades are numbered in blocks of ten, one block per upgrade row: entry 3 of row 1 has the code
// FIRST + 10 + 3 = FIRST + 13. The codes stay distinct only while there are no more than ten
// entries.
uint32_t UpgradeImage(uint32_t entry, uint32_t upgrade) {
    return TEMPLATES_EQUIP_PART_UPGRADE_FIRST + 10 * upgrade + entry;
}

// Frames for all possible pieces and upgrades are created once and hidden. RebuildImages decides
// which of them are shown, and OnLayout goes by that visibility instead of looking at the record
// again.
class EquipPart : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, LINE_STYLE, TEMPLATES_EQUIP_PART_PROFESSION, CtlTextMlProc, 0,
                    nullptr);
        for (uint32_t j = 0; j < ACCOUNT_TEMPLATE_EQUIP_ITEMS; ++j) {
            FrameShow(
                FrameCreate(m_frameId, LINE_STYLE, ItemImage(j), GmCtlItemImageProc, 0, nullptr),
                0);
            for (uint32_t u = 0; u < UPGRADE_ROWS; ++u)
                FrameShow(FrameCreate(m_frameId, LINE_STYLE, UpgradeImage(j, u), GmCtlItemImageProc,
                                      0, nullptr),
                          0);
        }
        RefreshProfession();
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        float top = msg->clientHeight;
        const uint32_t line = FrameGetChild(m_frameId, TEMPLATES_EQUIP_PART_PROFESSION);
        const FramePoint size = Measured(line, msg->clientWidth);
        if (size.y) {
            top -= size.y;
            FrameSetRect(line, {0, top}, {msg->clientWidth, size.y});
            top -= GAP;
        }
        // The column moves on only past a piece that is shown, so pieces left out make no hole in
        // the row.
        float left = 0;
        for (uint32_t j = 0; j < ACCOUNT_TEMPLATE_EQUIP_ITEMS; ++j) {
            const uint32_t item = FrameGetChild(m_frameId, ItemImage(j));
            if (!FrameIsShown(item))
                continue;
            // The y value is the lower edge of a cell, and each shown upgrade goes one cell
            // further down. With top at 100 and cells 30 high, the piece would sit at 70 and its
            // first two upgrades at 40 and 10. A hidden upgrade takes no cell.
            float y = top - TEMPLATES_EQUIP_CELL_HEIGHT;
            FrameSetRect(item, {left, y},
                         {TEMPLATES_EQUIP_CELL_WIDTH, TEMPLATES_EQUIP_CELL_HEIGHT});
            for (uint32_t u = 0; u < UPGRADE_ROWS; ++u) {
                const uint32_t upgrade = FrameGetChild(m_frameId, UpgradeImage(j, u));
                if (!FrameIsShown(upgrade))
                    continue;
                y -= TEMPLATES_EQUIP_CELL_HEIGHT;
                FrameSetRect(upgrade, {left, y},
                             {TEMPLATES_EQUIP_CELL_WIDTH, TEMPLATES_EQUIP_CELL_HEIGHT});
            }
            left += TEMPLATES_EQUIP_CELL_WIDTH;
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        float width = 0;
        // The height follows the piece with the most upgrades, capped at UPGRADE_ROWS. Two pieces
        // with one and two upgrades ask for twice the measure width and for 1 + 2 = 3 cells of
        // height below the profession line.
        uint32_t rows = 0;
        const uint32_t count = std::min(m_data.itemCount, ACCOUNT_TEMPLATE_EQUIP_ITEMS);
        for (uint32_t j = 0; j < count; ++j) {
            if (!m_data.item[j].pvpItem)
                continue;
            width += TEMPLATES_EQUIP_MEASURE_WIDTH;
            rows = std::max(rows, std::min(m_data.item[j].unlockCount, UPGRADE_ROWS));
        }
        const FramePoint line =
            Measured(FrameGetChild(m_frameId, TEMPLATES_EQUIP_PART_PROFESSION), msg->availWidth);
        *msg->desired = {std::max(width, line.x),
                         line.y + GAP + TEMPLATES_EQUIP_CELL_HEIGHT * float(1 + rows)};
    }

    void SetTarget(uint32_t agent) {
        if (agent == m_target)
            return;
        m_target = agent;
        RefreshProfession();
    }
    void SetRecord(const AccountTemplateDataEquip& data) {
        // Equal bytes leave the images as they are. When they differ, the copy is stored first,
        // since both calls below read m_data.
        if (!memcmp(&data, &m_data, sizeof(data)))
            return;
        m_data = data;
        RefreshProfession();
        RebuildImages();
    }

private:
    void RefreshProfession() {
        // The check reports the profession that the equipment calls for. If it remains
        // TEMPLATES_PROFESSION_NONE the text is empty and SetLine hides the line.
        uint32_t flags = 0, profession = TEMPLATES_PROFESSION_NONE;
        TemplatesEquipmentCanApply(CheckTarget(m_target), m_data, &flags, &profession);
        const uint32_t line = FrameGetChild(m_frameId, TEMPLATES_EQUIP_PART_PROFESSION);
        SetLine(line, profession == TEMPLATES_PROFESSION_NONE
                          ? std::u16string()
                          : ProfessionText(profession, flags & TEMPLATES_ERROR_PROFESSION));
        FrameInvalidateLayout(m_frameId);
    }
    // The item structure takes the variant and the id before the kind, unlike this method's
    // parameters. The frame is shown once it has its item.
    void Show(uint32_t code, uint32_t kind, uint32_t variant, uint32_t id) {
        const uint32_t image = FrameGetChild(m_frameId, code);
        const GmCtlItemImageItem item = {variant, id, kind};
        FrameSendMsg(image, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &item, nullptr);
        FrameShow(image, 1);
    }
    void RebuildImages() {
        const uint32_t count = std::min(m_data.itemCount, ACCOUNT_TEMPLATE_EQUIP_ITEMS);
        for (uint32_t j = 0; j < ACCOUNT_TEMPLATE_EQUIP_ITEMS; ++j) {
            // Everything of this entry is hidden first, so a record with fewer pieces or upgrades
            // leaves none of the old ones behind.
            FrameShow(FrameGetChild(m_frameId, ItemImage(j)), 0);
            for (uint32_t u = 0; u < UPGRADE_ROWS; ++u)
                FrameShow(FrameGetChild(m_frameId, UpgradeImage(j, u)), 0);
            const AccountTemplateEquipItem& entry = m_data.item[j];
            // An entry is skipped if it lies past the count, belongs to a slot without a picture,
            // or has an item id of 0 or outside the table. Its upgrades are skipped with it.
            if (j >= count || entry.slot >= SLOT_FIRST_UNSHOWN || !entry.pvpItem ||
                entry.pvpItem >= ITEM_PVP_ITEM_COUNT)
                continue;
            Show(ItemImage(j), GM_CTL_ITEM_KIND_PVP, entry.value, entry.pvpItem);
            const uint32_t upgrades = std::min(entry.unlockCount, UPGRADE_ROWS);
            for (uint32_t u = 0; u < upgrades; ++u) {
                // An upgrade id outside the table leaves its frame hidden, and the layout moves
                // the following upgrades up.
                if (entry.unlock[u] < ITEM_PVP_UNLOCK_COUNT)
                    Show(UpgradeImage(j, u), GM_CTL_ITEM_KIND_UNLOCK, 0, entry.unlock[u]);
            }
        }
        FrameInvalidateLayout(m_frameId);
        // The number of pieces and rows decides the size of this part, so the parent has to
        // measure again as well as this frame lay out anew.
        FrameNotifySizeChanged(m_frameId);
    }

    AccountTemplateDataEquip m_data = {};
    uint32_t m_target = 0;
};

// While m_type is below ACCOUNT_TEMPLATE_TYPES, the part for it exists under the child code m_type
// + 1. SetType keeps the two in step, and nothing else may change m_type. A nonzero m_templateId
// means the records are read from the store; 0 means the caller supplied them.
class Summary : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        ASSERTMSG(!(FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_TOOLTIP) &&
                    FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON)),
                  "!(style & TEMPLATES_SUMMARY_STYLE_TOOLTIP && style & CODE_BUTTON)");
        m_tooltip = FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_TOOLTIP) != 0;
        if (m_tooltip)
            FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        FrameRegisterMsg(m_frameId, UI_MSG_TEMPLATE_CHANGED);
        FrameRegisterMsg(m_frameId, UI_MSG_TEMPLATE_REMOVED);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != TEMPLATES_SUMMARY_CODE_BUTTON ||
            msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        // The button exists only while a type is known, as SetType creates and destroys it on that
        // condition.
        ASSERTMSG(m_type < ACCOUNT_TEMPLATE_TYPES, "m_activeSummaryType != TEMPLATE_TYPE_NONE");
        char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
            AccountCliTemplateSkillToCode(m_skill, code);
        else
            AccountCliTemplateEquipToCode(m_equip, code);
        // The name sent along is the heading as the user sees it, whichever source it came from.
        // Without a heading it stays empty.
        std::u16string name;
        if (const uint32_t heading = FrameGetChild(m_frameId, TEMPLATES_SUMMARY_HEADING))
            CtlTextGetDecodedText(heading, &name);
        // The agent is 0 because the code itself is given. Code and name point at locals of this
        // method, so a receiver that needs them after the broadcast must copy them.
        const TemplatesCodeRequest request = {0, m_type, code, name.c_str()};
        FrameBroadcastMsg(TEMPLATES_REQUEST_CODE, &request, nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        float top = msg->clientHeight;
        const float half = FrameGetFontHeight(m_frameId) / 2;
        // The rows from top to bottom, with the space below each. A missing or hidden child takes
        // neither height nor gap. With a client height of 200, a heading 20 high sits at 180 and
        // the part's upper edge comes at 178.
        const struct {
            uint32_t code;
            float gapAfter;
        } rows[] = {{TEMPLATES_SUMMARY_HEADING, GAP},
                    {m_type + 1, half},
                    {TEMPLATES_SUMMARY_ERROR, half},
                    {TEMPLATES_SUMMARY_CODE_BUTTON, 0}};
        for (const auto& row : rows) {
            const uint32_t child = FrameGetChild(m_frameId, row.code);
            if (!child || !FrameIsShown(child))
                continue;
            const FramePoint size = ChildSize(child, row.code, msg->clientWidth);
            top -= size.y;
            FrameSetRect(child, {0, top}, size);
            top -= row.gapAfter;
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        FramePoint size = {0, 0};
        const float half = FrameGetFontHeight(m_frameId) / 2;
        // Gaps and codes must keep the order and values of the rows in OnLayout. The gap below the
        // last child is counted too: a heading 20 high on its own measures 22.
        const float gaps[] = {GAP, half, half, 0};
        const uint32_t codes[] = {TEMPLATES_SUMMARY_HEADING, m_type + 1, TEMPLATES_SUMMARY_ERROR,
                                  TEMPLATES_SUMMARY_CODE_BUTTON};
        for (size_t i = 0; i < 4; ++i) {
            const uint32_t child = FrameGetChild(m_frameId, codes[i]);
            if (!child || !FrameIsShown(child))
                continue;
            const FramePoint part = ChildSize(child, codes[i], msg->availWidth);
            size = {std::max(size.x, part.x), size.y + part.y + gaps[i]};
        }
        *msg->desired = size;
    }

    void SetHeading(const char16_t* coded) {
        const std::u16string heading = coded ? coded : u"";
        if (heading == m_heading)
            return;
        m_heading = heading;
        Refresh();
    }
    // Only stores the name, without a refresh. It shows with the next setter that calls Refresh,
    // so a sender gives the name before the record.
    void SetName(const char16_t* name) { m_name = name ? name : u""; }
    void SetTarget(uint32_t agent) {
        if (agent == m_target)
            return;
        m_target = agent;
        Refresh();
    }
    void SetEquip(const AccountTemplateDataEquip& data) {
        // The id is cleared first, or Refresh would read the stored template over the record just
        // given. The type is set before the refresh so that the part exists when the record is
        // sent to it.
        m_templateId = 0;
        m_equip = data;
        SetType(ACCOUNT_TEMPLATE_TYPE_EQUIP);
        Refresh();
    }
    void SetSkill(const AccountTemplateDataSkill& data) {
        m_templateId = 0;
        m_skill = data;
        SetType(ACCOUNT_TEMPLATE_TYPE_SKILL);
        Refresh();
    }
    void SetStored(uint32_t templateId) {
        m_templateId = templateId;
        // Only the id 0 settles the type here. For a real template the type is known after Refresh
        // has read it, and until then the old part stays.
        if (!templateId)
            SetType(TEMPLATES_TYPE_NONE);
        Refresh();
    }
    void OnChanged(uint32_t templateId) {
        // The id 0 must not match, because m_templateId is also 0 while a directly given record is
        // shown.
        if (templateId && templateId == m_templateId)
            Refresh();
    }
    // A removed template's id may name another one later: the summary lets it go.
    void OnRemoved(uint32_t templateId) {
        if (templateId && templateId == m_templateId)
            SetStored(0);
    }

private:
    FramePoint ChildSize(uint32_t child, uint32_t code, float avail) const {
        // In a tooltip the equipment part gets at least TOOLTIP_EQUIP_WIDTH, but one wider than
        // the space is cut to it. A part measuring 150 with 600 available becomes 400 wide; one
        // measuring 500 with 450 available becomes 450.
        FramePoint size = FrameMeasure(child, {avail, 0});
        if (m_tooltip && code == TEMPLATES_SUMMARY_EQUIP_PART)
            size.x = avail < size.x ? avail : std::max(size.x, TOOLTIP_EQUIP_WIDTH);
        return size;
    }
    void SetType(uint32_t type) {
        // The same type keeps its part, and with it the part's copy of the record, which is what
        // lets an unchanged record pass without new images.
        if (type == m_type)
            return;
        // The old part is found through the old m_type, so this has to happen before the new type
        // is stored.
        if (const uint32_t old =
                m_type < ACCOUNT_TEMPLATE_TYPES ? FrameGetChild(m_frameId, m_type + 1) : 0)
            FrameDestroy(old);
        m_type = type;
        if (type < ACCOUNT_TEMPLATE_TYPES) {
            // The new part starts with an empty record and no target. The Refresh that follows or
            // surrounds this call sends it both.
            const uint32_t part =
                FrameCreate(m_frameId, m_tooltip ? PART_STYLE_TOOLTIP : PART_STYLE, type + 1,
                            type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TemplatesSkillSummaryProc
                                                                : TemplatesEquipSummaryProc,
                            0, nullptr);
            if (m_tooltip)
                FrameSetMouseFlags(part, 0, 0xFFFFFFFF);
        }
        if (!FrameTestStyles(m_frameId, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON))
            return;
        const uint32_t button = FrameGetChild(m_frameId, TEMPLATES_SUMMARY_CODE_BUTTON);
        // One button serves both types and survives a change between them. It goes only when no
        // type is left.
        if (type < ACCOUNT_TEMPLATE_TYPES && !button) {
            const std::u16string caption = TextEncode(TEMPLATES_TEXT_CODE);
            FrameCreate(m_frameId, BUTTON_STYLE, TEMPLATES_SUMMARY_CODE_BUTTON, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(caption.c_str()), nullptr);
        } else if (type >= ACCOUNT_TEMPLATE_TYPES && button) {
            FrameDestroy(button);
        }
    }
    void Refresh() {
        std::u16string heading;
        std::u16string error;
        if (m_templateId) {
            heading = TemplatesLiteral(AccountCliTemplateGetName(m_templateId));
            const uint32_t type = AccountCliTemplateGetType(m_templateId);
            uint32_t code = ACCOUNT_TEMPLATE_ERROR_NONE;
            // The record is read straight into the member that is later sent to the part. Any type
            // other than skill is tried as equipment.
            const int read = type == ACCOUNT_TEMPLATE_TYPE_SKILL
                                 ? AccountCliTemplateGetSkill(m_templateId, &m_skill, &code)
                                 : AccountCliTemplateGetEquip(m_templateId, &m_equip, &code);
            if (read) {
                SetType(type);
            } else {
                // A failed read puts one of three error texts in place of the part. SetType then
                // removes the part, so no earlier record stays visible under the error.
                error =
                    TextEncode(code == ACCOUNT_TEMPLATE_ERROR_CODE   ? TEMPLATES_TEXT_BAD_CODE
                               : code == ACCOUNT_TEMPLATE_ERROR_FILE ? TEMPLATES_TEXT_BAD_FILE
                                                                     : TEMPLATES_TEXT_BAD_OTHER);
                SetType(TEMPLATES_TYPE_NONE);
            }
        }
        // The heading is chosen by precedence: an explicit heading beats a given name, and the
        // name beats that of the stored template.
        if (!m_name.empty())
            heading = TemplatesLiteral(m_name.c_str());
        if (!m_heading.empty())
            heading = m_heading;
        if (const uint32_t part =
                m_type < ACCOUNT_TEMPLATE_TYPES ? FrameGetChild(m_frameId, m_type + 1) : 0) {
            // The target goes first so that the professions of a new record are checked against
            // the right agent straight away. Both messages are sent on each refresh, as the part
            // ignores what has not changed.
            FrameSendMsg(part, TEMPLATES_PART_MSG_TARGET,
                         reinterpret_cast<const void*>(uintptr_t(m_target)), nullptr);
            if (m_type == ACCOUNT_TEMPLATE_TYPE_SKILL)
                FrameSendMsg(part, TEMPLATES_PART_MSG_RECORD, &m_skill, nullptr);
            else
                FrameSendMsg(part, TEMPLATES_PART_MSG_RECORD, &m_equip, nullptr);
        }
        SetText(TEMPLATES_SUMMARY_ERROR, error, CtlTextMlProc);
        SetText(TEMPLATES_SUMMARY_HEADING, heading, CtlTextProc);
        FrameInvalidateLayout(m_frameId);
        // Error, heading or part may have come or gone, so the parent is asked to measure this
        // frame again.
        FrameNotifySizeChanged(m_frameId);
    }
    // A text child that exists only while it has a text.
    void SetText(uint32_t code, const std::u16string& coded, FrameProc proc) {
        uint32_t child = FrameGetChild(m_frameId, code);
        if (coded.empty()) {
            if (child)
                FrameDestroy(child);
            return;
        }
        if (!child) {
            child = FrameCreate(m_frameId, LINE_STYLE, code, proc, 0, nullptr);
            if (m_tooltip)
                FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
            // Style and colour are set once, when the heading is created, and stay with the child
            // until it is destroyed.
            if (code == TEMPLATES_SUMMARY_HEADING) {
                FrameSetTextStyle(child, HEADING_TEXT_STYLE);
                CtlTextSetColor(child, &HEADING_COLOR);
            }
        }
        // The same text again would only decode again.
        std::u16string shown;
        // The two text controls have separate functions for reading and setting, chosen by the
        // procedure. A code must therefore be used with the same procedure each time, as the child
        // keeps the one it was created with.
        if (proc == CtlTextProc)
            CtlTextGetCodedText(child, &shown);
        else
            CtlTextMlGetCodedText(child, &shown);
        if (shown == coded)
            return;
        if (proc == CtlTextProc)
            CtlTextSetText(child, coded.c_str());
        else
            CtlTextMlSetText(child, coded.c_str());
    }

    AccountTemplateDataEquip m_equip = {};
    AccountTemplateDataSkill m_skill = {};
    // Plain text, turned into coded text by TemplatesLiteral when used; m_heading is already coded
    // and is used as it is.
    std::u16string m_name;
    std::u16string m_heading;
    uint32_t m_target = 0;
    uint32_t m_type = TEMPLATES_TYPE_NONE;
    uint32_t m_templateId = 0;
    bool m_tooltip = false;
};

} // namespace

// Messages handled here return 0 and go no further. Creation, layout, measuring and child
// notifications fall through to UiCtlInstanceProc, which calls the On methods.
uint32_t TemplatesSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Summary* summary = SummaryInstance<Summary>(hdr);
    if (summary) {
        switch (hdr->msgId) {
        case TEMPLATES_SUMMARY_MSG_HEADING:
            summary->SetHeading(static_cast<const char16_t*>(arg));
            return 0;
        case TEMPLATES_SUMMARY_MSG_NAME:
            summary->SetName(static_cast<const char16_t*>(arg));
            return 0;
        case TEMPLATES_SUMMARY_MSG_TARGET:
            summary->SetTarget(SummaryWord(arg));
            return 0;
        case TEMPLATES_SUMMARY_MSG_EQUIP:
            // The record messages pass a pointer to the whole record, which is copied during the
            // call. The target and stored messages carry a bare number, for which 0 is valid.
            ASSERT(arg);
            summary->SetEquip(*static_cast<const AccountTemplateDataEquip*>(arg));
            return 0;
        case TEMPLATES_SUMMARY_MSG_STORED:
            summary->SetStored(SummaryWord(arg));
            return 0;
        case TEMPLATES_SUMMARY_MSG_SKILL:
            ASSERT(arg);
            summary->SetSkill(*static_cast<const AccountTemplateDataSkill*>(arg));
            return 0;
        case UI_MSG_TEMPLATE_CHANGED:
            summary->OnChanged(SummaryWord(arg));
            return 0;
        case UI_MSG_TEMPLATE_REMOVED:
            summary->OnRemoved(SummaryWord(arg));
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<Summary>(hdr, arg, out);
}

uint32_t TemplatesSkillSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (SkillPart* part = SummaryInstance<SkillPart>(hdr)) {
        switch (hdr->msgId) {
        case TEMPLATES_PART_MSG_TARGET:
            part->SetTarget(SummaryWord(arg));
            return 0;
        case TEMPLATES_PART_MSG_RECORD:
            ASSERT(arg);
            part->SetRecord(*static_cast<const AccountTemplateDataSkill*>(arg));
            return 0;
        case UI_MSG_CHAR_PROFESSION_BITS:
            // Unlike the target message, this one passes a pointer, and its first word is the
            // agent whose professions changed. A null pointer is ignored.
            if (arg)
                part->OnSecondaryChanged(*static_cast<const uint32_t*>(arg));
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<SkillPart>(hdr, arg, out);
}

// This part registers for no game messages, so its line and images change only when the summary
// sends a target or a record.
uint32_t TemplatesEquipSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (EquipPart* part = SummaryInstance<EquipPart>(hdr)) {
        switch (hdr->msgId) {
        case TEMPLATES_PART_MSG_TARGET:
            part->SetTarget(SummaryWord(arg));
            return 0;
        case TEMPLATES_PART_MSG_RECORD:
            ASSERT(arg);
            part->SetRecord(*static_cast<const AccountTemplateDataEquip*>(arg));
            return 0;
        default:
            break;
        }
    }
    return UiCtlInstanceProc<EquipPart>(hdr, arg, out);
}
