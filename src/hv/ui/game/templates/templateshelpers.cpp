// Template checks, application and the records taken from a character. The check is made
// again inside every apply: a state change between a window's last check and the click (a
// secondary profession taken away, a map change) must leave the character alone.
#include <algorithm>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/templates/templatesapi.h"

namespace {

// Decides whether a skill or equipment template fits a character, sends it if so, and turns
// characters, equipment descriptions and chat links into template data. The two CanApply checks
// collect error flags, which TemplatesGetCanApplyErrorText turns into one message; the two Apply
// functions run the same check again and send nothing when it fails. Values from the server are
// range-checked before they enter a record, because the encoder takes only what a code can hold.
// The one shared state is the installed services pointer, which supplies an agent's inventory.
constexpr uint32_t EQUIP_SLOTS_CHECKED = 0x1FC; // slots 2-8: the armour, never the weapons
constexpr uint32_t EQUIP_SLOT_LAST_KEPT = 6;    // slots 7 and 8 have no place in a code
constexpr uint32_t CHAPTER_NONE = 6;

// Answers 0 for every agent, which makes TemplatesEquipmentApply refuse until real services are
// installed.
uint32_t NoInventory(uint32_t) {
    return 0;
}

const TemplatesServices ABSENT = {NoInventory, nullptr};
// Never null, so callers use it without a check.
const TemplatesServices* s_services = &ABSENT;

uint32_t PrimaryOf(uint32_t agent) {
    return CharCliProfessionGetPrimary(agent);
}

// A profession's name, or the missing-name text for one the tables do not name.
const char16_t* ProfessionName(uint32_t profession) {
    return TextEncode(profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession)
                                                    : TEMPLATES_TEXT_NO_NAME);
}

uint32_t ChapterOf(uint32_t profession) {
    // An unknown profession gets 6, one past the last chapter that has a name, so the error text
    // falls back to the missing name.
    return profession < CHAR_PROFESSIONS ? ConstCharGetProfessionChapter(profession) : CHAPTER_NONE;
}

void Set(uint32_t* out, uint32_t value) {
    // Lets callers pass null for results they do not want.
    if (out)
        *out = value;
}

// The PvP unlock row's profession; anything but a profession counts as any.
uint32_t UnlockProfession(uint32_t unlock) {
    // The id is checked before the table lookup, and the row's value is capped as well, so the
    // result never exceeds TEMPLATES_PROFESSION_NONE.
    const uint32_t word = unlock < ITEM_PVP_UNLOCK_COUNT ? ConstItemPvpGetUnlock(unlock)->profession
                                                         : TEMPLATES_PROFESSION_NONE;
    return word < TEMPLATES_PROFESSION_NONE ? word : TEMPLATES_PROFESSION_NONE;
}

uint32_t ItemProfession(uint32_t item) {
    return item < ITEM_PVP_ITEM_COUNT ? ConstItemPvpGetItem(item)->profession
                                      : TEMPLATES_PROFESSION_NONE;
}

bool Checked(const AccountTemplateEquipItem& item) {
    // The slot bound keeps the shift defined for a 32-bit value. Slot 2 gives 0x4, which is in
    // 0x1FC; slot 1 gives 0x2, which is not.
    return item.slot < 32 && ((1u << item.slot) & EQUIP_SLOTS_CHECKED);
}

} // namespace

void TemplatesServicesInstall(const TemplatesServices* services) {
    // Keeps the pointer and not a copy, so the services must outlive their use. Null goes back to
    // the absent set.
    s_services = services ? services : &ABSENT;
}

const TemplatesServices& TemplatesGetServices() {
    return *s_services;
}

bool TemplatesSkillsCanApply(uint32_t target, const AccountTemplateDataSkill& data,
                             uint32_t* flags) {
    Set(flags, 0);
    // Observers get the map error alone; nothing about the character is examined.
    if (MissionCliIsObserver()) {
        Set(flags, TEMPLATES_ERROR_MAP);
        return false;
    }
    // From here on problems are collected rather than returned one by one, so the caller sees all
    // of them together.
    uint32_t found = 0;
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        found |= TEMPLATES_ERROR_MAP;
    if (PrimaryOf(target) != data.profPrimary)
        found |= TEMPLATES_ERROR_PROFESSION;
    // Chapter access and unlocked secondaries are checked for the own character only; for a hero
    // these flags are never set.
    if (AccountCliTemplateSkillUsesSecondary(data) && target == CharCliAgentGetControlled()) {
        const uint32_t chapter = ChapterOf(data.profSecondary);
        // A chapter of 32 or more gets no bit, which counts as missing in both masks and avoids an
        // undefined shift.
        const uint32_t bit = chapter < 32 ? 1u << chapter : 0;
        const bool inA = (MissionCliGetContentMaskA() & bit) != 0;
        const bool inB = (MissionCliGetContentMaskB() & bit) != 0;
        // Both missing chapters are named, whichever mask decides.
        if (!(CharCliControlledHasAltAccess() ? inB : inA)) {
            if (!inB)
                found |= TEMPLATES_ERROR_CHAPTER_B;
            if (!inA)
                found |= TEMPLATES_ERROR_CHAPTER_A;
        }
        if (!(CharCliAgentGetSecondaryMask(target) & (1u << data.profSecondary)))
            found |= TEMPLATES_ERROR_SECONDARY;
    }
    Set(flags, found);
    return found == 0;
}

bool TemplatesEquipmentCanApply(uint32_t target, const AccountTemplateDataEquip& data,
                                uint32_t* flags, uint32_t* profession) {
    Set(flags, 0);
    Set(profession, TEMPLATES_PROFESSION_NONE);
    if (MissionCliIsObserver()) {
        Set(flags, TEMPLATES_ERROR_MAP);
        return false;
    }
    // Equipment templates are for heroes, and for the own character only with that access.
    if (target == CharCliAgentGetControlled() && !CharCliControlledHasAltAccess())
        return false;
    uint32_t found = 0;
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        found |= TEMPLATES_ERROR_MAP;
    const uint32_t primary = PrimaryOf(target);
    // Each real requirement overwrites the reported profession, so the last one examined is what
    // the caller gets. Items open to any profession leave it alone.
    auto examine = [&](uint32_t required) {
        if (required == TEMPLATES_PROFESSION_NONE)
            return;
        Set(profession, required);
        if (required != primary)
            found |= TEMPLATES_ERROR_PROFESSION;
    };
    // Counts in a record may exceed its arrays, so they are capped before indexing.
    const uint32_t count = std::min(data.itemCount, ACCOUNT_TEMPLATE_EQUIP_ITEMS);
    for (uint32_t i = 0; i < count; ++i) {
        const AccountTemplateEquipItem& item = data.item[i];
        if (!Checked(item))
            continue;
        // A PvP item's own profession decides, and its upgrades are not looked at.
        if (item.pvpItem) {
            examine(ItemProfession(item.pvpItem));
            continue;
        }
        const uint32_t unlocks = std::min(item.unlockCount, ACCOUNT_TEMPLATE_UNLOCKS);
        // Runs backwards so that the first upgrade is examined last and its profession is the one
        // reported: with three upgrades the order is 2, 1, 0.
        for (uint32_t u = unlocks; u-- > 0;)
            examine(UnlockProfession(item.unlock[u]));
    }
    Set(flags, found);
    return found == 0;
}

bool TemplatesSkillsApply(uint32_t target, const AccountTemplateDataSkill& data) {
    uint32_t flags = 0;
    // The character client sends attribute ranks only for an agent whose ranks it knows.
    if (!TemplatesSkillsCanApply(target, data, &flags) || PrimaryOf(target) != data.profPrimary ||
        !CharCliAttribHasState(target)) {
        // The flags can be 0 here, when the only obstacle is that the agent's attribute ranks are
        // not known.
        LogMsgA(2, "Templates: skill template refused for agent %u (flags 0x%X); nothing sent",
                target, flags);
        return false;
    }
    // Goes out ahead of the ranks and skills, which may belong to the new secondary profession.
    if (AccountCliTemplateSkillUsesSecondary(data))
        CharCliAgentSetSecondaryProfession(target, data.profSecondary);
    // Caps the count at the 11 entries a code holds, one less than the array has room for.
    CharCliAttribSetRanks(target, std::min(data.attribCount, ACCOUNT_TEMPLATE_ATTRIBS - 1),
                          data.attrib, data.attribValue);
    CharCliSkillBarLoad(target, ACCOUNT_TEMPLATE_SKILLS, data.skill);
    return true;
}

bool TemplatesEquipmentApply(uint32_t target, const AccountTemplateDataEquip& data) {
    uint32_t flags = 0;
    if (!TemplatesEquipmentCanApply(target, data, &flags, nullptr)) {
        LogMsgA(2, "Templates: equipment template refused for agent %u (flags 0x%X); nothing sent",
                target, flags);
        return false;
    }
    const uint32_t inventory = s_services->agentInventory(target);
    // Checked after the template itself, so a template that does not fit is logged as refused and
    // not as a missing inventory.
    if (!inventory || !ItemCliHasInventory(inventory)) {
        LogMsgA(2, "Templates: agent %u has no inventory; equipment template not applied", target);
        return false;
    }
    const bool controlled = target == CharCliAgentGetControlled();
    const uint32_t count = std::min(data.itemCount, ACCOUNT_TEMPLATE_EQUIP_ITEMS);
    for (uint32_t i = 0; i < count; ++i) {
        const AccountTemplateEquipItem& entry = data.item[i];
        int shown = 0;
        // Item 0 means an empty slot, which may be filled. A slot holding a PvP item may be
        // replaced, and anything else is skipped below.
        const uint32_t item = ItemCliGetEquippedItem(inventory, entry.slot, &shown);
        const ItemCliData* itemData = item ? ItemCliGetData(item) : nullptr;
        const bool pvpEquipped = itemData && (itemData->flags & ITEM_FLAG_PVP);
        // Other items stay where they are.
        if (item && !pvpEquipped)
            continue;
        uint32_t index = entry.pvpItem;
        // Upgrades alone re-create the own character's equipped PvP item with them.
        if (!index && pvpEquipped && controlled)
            index = ItemCliGetPvpItemIndex(item);
        // The own character needs a known item by now. For a hero the request still goes out with
        // index 0, carrying just the upgrades.
        if (controlled && !index)
            continue;
        ItemCliSendPvpItemCreate(inventory, index, std::min(entry.unlockCount, 3u), entry.unlock,
                                 entry.value, entry.slot, TEMPLATES_PVP_CREATE_MODE);
    }
    // True means the template was not refused; entries may still have been skipped because of what
    // the slots hold.
    return true;
}

std::u16string TemplatesGetCanApplyErrorText(uint32_t target, uint32_t flags, uint32_t primary,
                                             uint32_t secondary) {
    // Only one message is produced, by priority: profession, then chapters, then the secondary.
    // Flags for profession and chapter A together give the profession text, and the map flag alone
    // gives an empty string.
    if (flags & TEMPLATES_ERROR_PROFESSION) {
        const std::u16string templateName = ProfessionName(primary);
        const std::u16string targetName = ProfessionName(PrimaryOf(target));
        const std::u16string agentName = CharCliAgentGetName(target);
        // Parameters are pairs of tag and value, closed by 0u. The local strings keep the coded
        // names alive until the call has used them.
        return TextEncodeParams(TEMPLATES_TEXT_PROFESSION, TEXT_PARAM_CODED1, templateName.c_str(),
                                TEXT_PARAM_CODED1 + 1, targetName.c_str(), TEXT_PARAM_CODED1 + 2,
                                agentName.c_str(), 0u);
    }
    const uint32_t chapters = flags & (TEMPLATES_ERROR_CHAPTER_A | TEMPLATES_ERROR_CHAPTER_B);
    // TemplatesSkillsCanApply sets these flags only for the controlled character and a template
    // that uses a secondary, so anything else here is a caller's mistake.
    if (chapters || (flags & TEMPLATES_ERROR_SECONDARY)) {
        ASSERTMSG(target == CharCliAgentGetControlled(),
                  "targetAgentId == CharCliAgentGetControlled()");
        ASSERTMSG(secondary, "profSecondary");
    }
    const std::u16string secondaryName = ProfessionName(secondary);
    if (chapters) {
        const uint32_t chapter = ChapterOf(secondary);
        const std::u16string chapterName = TextEncode(
            chapter < CHAPTER_NONE ? ConstChapterGetName(chapter) : TEMPLATES_TEXT_NO_NAME);
        // With both flags set one combined text is used; otherwise the text names the single
        // missing chapter.
        const uint32_t text = chapters == (TEMPLATES_ERROR_CHAPTER_A | TEMPLATES_ERROR_CHAPTER_B)
                                  ? TEMPLATES_TEXT_CHAPTER_BOTH
                              : chapters == TEMPLATES_ERROR_CHAPTER_A ? TEMPLATES_TEXT_CHAPTER_A
                                                                      : TEMPLATES_TEXT_CHAPTER_B;
        return TextEncodeParams(text, TEXT_PARAM_CODED1, secondaryName.c_str(),
                                TEXT_PARAM_CODED1 + 1, chapterName.c_str(), 0u);
    }
    if (flags & TEMPLATES_ERROR_SECONDARY)
        return TextEncodeParams(TEMPLATES_TEXT_SECONDARY, TEXT_PARAM_CODED1, secondaryName.c_str(),
                                0u);
    return {};
}

uint32_t TemplatesGetTypeName(uint32_t store, uint32_t type) {
    ASSERTMSG(store == 0, "store == ACCOUNT_TEMPLATE_STORE_LOCAL");
    ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "type < ACCOUNT_TEMPLATE_TYPES");
    return type == ACCOUNT_TEMPLATE_TYPE_SKILL ? TEMPLATES_TEXT_TYPE_SKILL
                                               : TEMPLATES_TEXT_TYPE_EQUIP;
}

void TemplatesSkillDataFromAgent(uint32_t agent, AccountTemplateDataSkill* data) {
    ASSERT(data);
    *data = {};
    const uint32_t primary = CharCliProfessionGetPrimary(agent);
    const uint32_t secondary = CharCliProfessionGetSecondary(agent);
    // An agent without a record answers 11; a code names no such profession.
    data->profPrimary = primary < CHAR_PROFESSIONS ? primary : 0;
    // Becomes 0 in the same way, which stands for no secondary.
    data->profSecondary = secondary < CHAR_PROFESSIONS ? secondary : 0;
    uint32_t iterator = 0;
    while (const CharCliAttribEntry* entry = CharCliAttribEnum(agent, &iterator)) {
        // Levels are signed. Dropping those below 1 here keeps the later conversions to uint32_t
        // from wrapping.
        if (entry->level < 1)
            continue;
        // The server's values: a code holds 11 entries of ids below 51 and ranks up to 12.
        if (data->attribCount >= ACCOUNT_TEMPLATE_ATTRIBS - 1 ||
            entry->attribute >= CONST_ATTRIBS ||
            uint32_t(entry->level) > ACCOUNT_TEMPLATE_RANK_MAX) {
            LogMsgA(2, "Templates: attribute %u at rank %d of agent %u left out of the template",
                    entry->attribute, entry->level, agent);
            continue;
        }
        data->attrib[data->attribCount] = entry->attribute;
        data->attribValue[data->attribCount] = uint32_t(entry->level);
        // Advances only for kept entries, so the list has no gaps where an attribute was left out.
        ++data->attribCount;
    }
    for (uint32_t slot = ACCOUNT_TEMPLATE_SKILLS; slot-- > 0;) {
        uint32_t skill = 0;
        uint32_t copy = 0;
        CharCliHotKeyGet(agent, slot, &skill, &copy);
        // Must come before the table lookup below, which takes the skill as an index.
        if (skill >= SKILLS) {
            LogMsgA(2, "Templates: skill %u of agent %u is no skill; slot %u left empty", skill,
                    agent, slot);
            skill = 0;
        }
        if (skill) {
            const ConstSkillRow& row = *ConstSkillGet(skill);
            // The counterpart is used only if the skill is flagged as linked and the id is in
            // range; otherwise the skill stays as it is.
            const uint32_t counterpart = row.words[CONST_SKILL_WORD_COUNTERPART];
            // Templates keep the normal version of a PvP skill.
            if ((row.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_LINKED) &&
                counterpart < SKILLS)
                skill = counterpart;
            // Comes after the counterpart swap, so a sealed version reached through that swap is
            // mapped too.
            if (skill == TEMPLATES_SKILL_SEALED_VERSION)
                skill = TEMPLATES_SKILL_SEALED;
        }
        data->skill[slot] = skill;
    }
    // Runs last, on the complete record, so that it is in normal form before being encoded or
    // compared.
    AccountCliTemplateSkillNormalize(data);
}

void TemplatesEquipDataFromSpec(const ItemCliEquipSpec& spec, AccountTemplateDataEquip* data) {
    ASSERT(data);
    *data = {};
    // Reads at most 7 entries, whatever count the description claims.
    const uint32_t count = std::min(spec.count, 7u);
    for (uint32_t i = 0; i < count; ++i) {
        // Word 0 is the slot, 1 the item, 2 the upgrade count, 3 onward the upgrades and 6 the
        // value. {3, 5, 1, 7, 0, 0, 0} becomes slot 3, item 5, upgrade 7, value 0.
        const uint32_t* w = spec.entries[i];
        if (w[0] > EQUIP_SLOT_LAST_KEPT)
            continue;
        // The server's values: only what a code can hold goes on.
        const uint32_t unlocks = w[2];
        // The upgrade count is tested here so that the loop below cannot read past the upgrade
        // words. A value of 1 is refused even though it is within the maximum.
        bool valid = w[1] < ITEM_PVP_ITEM_COUNT && unlocks <= ACCOUNT_TEMPLATE_UNLOCKS &&
                     w[6] <= ACCOUNT_TEMPLATE_EQUIP_VALUE_MAX && w[6] != 1;
        for (uint32_t u = 0; valid && u < unlocks; ++u)
            valid = w[3 + u] < ITEM_PVP_UNLOCK_COUNT;
        if (!valid) {
            LogMsgA(2, "Templates: equipment entry %u (slot %u, item %u) out of range; left out", i,
                    w[0], w[1]);
            continue;
        }
        // Takes the next free place only after validation, so kept items stay packed: if entry 0
        // is dropped, entry 1 becomes item 0.
        AccountTemplateEquipItem& item = data->item[data->itemCount++];
        item.slot = w[0];
        item.pvpItem = w[1];
        item.unlockCount = unlocks;
        for (uint32_t u = 0; u < unlocks; ++u)
            item.unlock[u] = w[3 + u];
        item.value = w[6];
    }
}

std::u16string TemplatesLiteral(const char16_t* text) {
    // Wraps plain text as a parameter of a coded string, so it can be used wherever coded text is
    // expected. Null becomes an empty text.
    return TextEncodeParams(TEMPLATES_TEXT_LITERAL, TEXT_PARAM_STR1, text ? text : u"", 0u);
}

std::u16string TemplatesWrapWarning(const char16_t* coded) {
    // The colour tags are encoded as literals because the warning itself is coded, and only coded
    // pieces can be joined with it.
    std::u16string wrapped = TemplatesLiteral(u"<c=@Warning>");
    wrapped = TextConcatCoded(wrapped.c_str(), coded);
    return TextConcatCoded(wrapped.c_str(), TemplatesLiteral(u"</c>").c_str());
}

std::u16string TemplatesFormatChatLink(const char16_t* name, const char16_t* code) {
    // Name "Mine" and code "ABC" give "[Mine;ABC]". A null part counts as empty.
    return u"[" + std::u16string(name ? name : u"") + u";" + std::u16string(code ? code : u"") +
           u"]";
}

uint32_t TemplatesParseChatLink(const std::u16string& text, std::u16string* name,
                                std::u16string* code) {
    // The shortest text that passes is "[;]", which keeps the length arithmetic below from
    // underflowing.
    if (text.size() < 3 || text.front() != u'[' || text.back() != u']')
        return ACCOUNT_TEMPLATE_TYPE_INVALID;
    // Searches from the end because a name may contain semicolons: "[a;b;CODE]" splits at index 4
    // into the name "a;b" and the code "CODE".
    const size_t split = text.rfind(u';');
    if (split == std::u16string::npos)
        return ACCOUNT_TEMPLATE_TYPE_INVALID;
    const std::u16string codeText = text.substr(split + 1, text.size() - split - 2);
    const uint32_t type = AccountCliTemplateGetCodeKind(codeText.c_str());
    // Name and code are written only after this point, so a failed parse leaves the caller's
    // strings untouched.
    if (type == ACCOUNT_TEMPLATE_TYPE_INVALID)
        return type;
    if (name)
        *name = text.substr(1, split - 1);
    if (code)
        *code = codeText;
    return type;
}

uint32_t TemplatesDialogFor(uint32_t request, uint32_t type) {
    // Holds for the manage request too, although its dialog is the same for both types.
    ASSERTMSG(type < ACCOUNT_TEMPLATE_TYPES, "templateType < ACCOUNT_TEMPLATE_TYPES");
    const bool skill = type == ACCOUNT_TEMPLATE_TYPE_SKILL;
    switch (request) {
    case TEMPLATES_REQUEST_CODE:
        return skill ? TEMPLATES_DIALOG_CODE_SKILL : TEMPLATES_DIALOG_CODE_EQUIP;
    case TEMPLATES_REQUEST_LOAD:
        return skill ? TEMPLATES_DIALOG_LOAD_SKILL : TEMPLATES_DIALOG_LOAD_EQUIP;
    case TEMPLATES_REQUEST_SAVE:
        return skill ? TEMPLATES_DIALOG_SAVE_SKILL : TEMPLATES_DIALOG_SAVE_EQUIP;
    case TEMPLATES_REQUEST_MANAGE:
        return TEMPLATES_DIALOG_MANAGE;
    default:
        FATAL("No valid case for switch variable 'request'");
    }
    return TEMPLATES_DIALOGS;
}
