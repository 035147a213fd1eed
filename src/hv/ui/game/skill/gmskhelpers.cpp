// The type tables hold the constant skill table's own invariants: a row whose flags name a
// variant its type has no text for is a fault of the table (fatal), while a type or attack
// code without any text is logged and shown as the neutral text.
#include "hv/ui/game/skill/gmskhelpers.h"
#include "hv/ui/game/skill/gmskhelpersint.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constitem.h"
#include "hv/const/constmission.h"
#include "hv/const/constsealed.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"

namespace {

// PARAM_WORDS and the thread's buffers are sized by this count, but GmSkillRowGetDescription
// passes params[0] to params[2] by hand, so a fourth parameter needs a change there too.
constexpr unsigned PARAMS = 3;
constexpr unsigned PARAM_BUFFER_CHARS = 64;
constexpr uint32_t TEXT_NONE = 0; // a table cell without a text
constexpr uint32_t TYPE_ATTACK = 14;
constexpr uint32_t TYPE_GLOBAL = 22;
// Both types yield GM_TEXT_EMPTY as their type line, which makes GmSkillRowGetDescription switch
// to the untyped layout.
constexpr uint32_t TYPE_NO_LINE_A = 17;
constexpr uint32_t TYPE_NO_LINE_B = 18;
constexpr uint32_t TYPE_CHAPTER_FIVE = 29; // no type line on chapter five's missions
constexpr uint32_t TYPE_TOUCH_IGNORED = 6;
constexpr uint32_t GLOBAL_TITLE = 40;
// A tier number equal to half the divisor gives rank 15, the top of a title skill's range: 5 of 10
// is 5 * 30 / 10 = 15.
constexpr uint32_t TITLE_RANK_SCALE = 30;
constexpr uint32_t TIER_FLAG_UNRANKED = 0x1;
constexpr uint32_t TITLE_WORD_TIER = 2;    // the current tier of a title's progress record
constexpr uint32_t TITLE_WORD_DIVISOR = 6; // what its tier number is measured against
constexpr uint32_t MISSION_FLAG_NO_RESTRICTED = 0x40000;
constexpr uint32_t MISSION_TYPE_MISSION = 1;
constexpr uint32_t MISSION_CLASS_ELITE_ALLOWED = 20;
constexpr uint32_t ROW_PROFESSION_ANY = 0; // the sealed deck's common part
// Opens a colour span in the finished text. GmSkillAppendValue must append GROWS_CLOSE for each
// one, or the colour would run on past the number.
constexpr const char16_t* GROWS_OPEN = u"<c=#8fff8f>";
constexpr const char16_t* GROWS_CLOSE = u"</c>";
// Indexed by the remainder of quarters divided by 4. Entry 0 is a placeholder that is not read,
// because GmFormatQuarters skips the fraction when the remainder is 0.
constexpr char16_t FRACTION_WCHAR_LUT[4] = {0, u'\u00BC', u'\u00BD', u'\u00BE'};

// Row words of the three description parameters, in parameter order: the pair stored first
// is the third parameter.
constexpr unsigned PARAM_WORDS[PARAMS] = {CONST_SKILL_WORD_VALUES + 2, CONST_SKILL_WORD_VALUES + 4,
                                          CONST_SKILL_WORD_VALUES};

// A type line's texts: plain and elite, and the half-range and touch variants; TEXT_NONE where
// the type never carries that flag.
struct TypeTexts {
    // FindTexts matches this as a whole value, so a compatibility code that combines several bits
    // needs a row of its own.
    uint32_t key; // the skill type, or an attack's compatibility code
    uint32_t plain, elite;
    uint32_t halfPlain, halfElite;
    // PickText checks only the plain cell of a variant before it uses the pair, so a row that
    // fills touchPlain must fill touchElite as well; the same holds for the half-range pair.
    uint32_t touchPlain, touchElite;
};

// Types 14, 17, 18 and 22 have no row here because GmSkillRowGetTypeTextId deals with them before
// it reaches this table.
constexpr TypeTexts COMMON_TYPES[] = {
    {1, 34036, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {2, 931, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {3, 956, 957, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {4, 948, 949, 64890, 71977, 64891, 64889},
    {5, 946, 947, 64887, 71976, 64888, 64886},
    {6, 950, 951, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {7, 936, 937, 82819, 82818, 64885, 64884},
    {8, 940, 941, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {9, 32224, 32225, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {10, 960, 961, 71979, 71978, 64895, 64894},
    {11, 32222, 32223, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {12, 952, 953, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {13, 52243, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {15, 944, 945, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {16, 942, 943, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {19, 923, 924, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {20, 938, 939, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {21, 958, 959, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {23, 32219, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {24, 32220, 32221, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {25, 954, 955, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {26, 38863, 39729, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {27, 36382, 36383, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {28, 18450, 18451, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {29, 51773, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
};
// Replaces the type 6 row above when the skill carries CONST_SKILL_FLAG_ALT_WORDING. It has no
// touch cells either, so the touch flag must be cleared before it is used.
constexpr TypeTexts TYPE6_ALT_WORDING = {6,         92313,     92312,    TEXT_NONE,
                                         TEXT_NONE, TEXT_NONE, TEXT_NONE};

// Attacks that provide no combo state, by attack compatibility.
constexpr TypeTexts ATTACKS[] = {
    {255, 911, 912, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {1, 913, 914, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {2, 915, 916, 64883, 71973, TEXT_NONE, TEXT_NONE},
    {16, 917, 918, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {185, 919, 920, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {128, 921, 922, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {32, 36630, 36631, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {64, 36632, 36633, TEXT_NONE, TEXT_NONE, 71975, 71974},
    {70, 40705, 40706, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
};

// Attacks that provide a combo state: compatibility 8 by the state, 185 for any state.
constexpr uint32_t ATTACK_COMBO_COMPAT = 8;
constexpr uint32_t ATTACK_COMBO_ANY_COMPAT = 185;
constexpr uint32_t ATTACK_COMBO_STATES = 3;
// AttackTextId indexes this with the combo state minus 1 and does not look at the key, so the rows
// must stay in the order of states 1, 2, 3.
constexpr TypeTexts ATTACK_COMBOS[ATTACK_COMBO_STATES] = {
    {1, 927, 928, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {2, 929, 930, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
    {3, 925, 926, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE},
};
// Holds the same texts as the 185 row of ATTACKS: providing a combo state does not change the
// wording for this compatibility.
constexpr TypeTexts ATTACK_COMBO_ANY = {185, 919, 920, TEXT_NONE, TEXT_NONE, TEXT_NONE, TEXT_NONE};

constexpr uint32_t GLOBAL_TITLE_TEXT = 73526; // elite: the next id
struct GlobalProfession {
    uint32_t profession;
    uint32_t plain, elite;
};
// The other professions have no global text; a skill of one of them is logged and shown as
// GM_TEXT_UNKNOWN unless its title is GLOBAL_TITLE.
constexpr GlobalProfession GLOBAL_PROFESSIONS[] = {{2, 932, 933}, {8, 934, 935}};

// Gives a reference into the constant table without a range check of its own. A caller whose id
// comes from elsewhere compares it with CONST_SKILLS first, as GmSkillUseHotKey does.
const ConstSkillRow& Row(uint32_t skill) {
    return *ConstSkillGet(skill);
}

uint32_t Byte(const ConstSkillRow& row, unsigned b) {
    return ConstSkillByte(row, b);
}

uint32_t Id(const ConstSkillRow& row) {
    return row.words[CONST_SKILL_WORD_ID];
}

// Decides which scale a skill grows on: levels 0 to 15 by title, or 0 to 12 by attribute. Title 0
// counts as a title, since only the special none value means there is none.
bool IsTitleSkill(const ConstSkillRow& row) {
    return Byte(row, CONST_SKILL_BYTE_TITLE) != CONST_SKILL_TITLE_NONE;
}

// Reads the player's preference on each call. The type line's variants follow this preference even
// where a caller passes its own concise argument for the description text.
bool Concise() {
    return PrefGetFlag(PREF_FLAG_CONCISE_SKILL_TEXT) != 0;
}

// The current mission's row; null before the first map load.
const ConstMissionClientData* CurrentMission() {
    // An id of MISSIONS or more stands for no mission, so the client table is not asked for a row
    // it does not have.
    const uint32_t mission = MissionCliGetMissionId();
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

// The text of a table entry for the flags left after filtering; the variants a type never
// carries are faults of the constant table.
uint32_t PickText(const TypeTexts& texts, uint32_t flags) {
    const bool elite = (flags & SKILLFLAG_ELITE) != 0;
    const bool touch = (flags & SKILLFLAG_TOUCH) != 0;
    const bool half = (flags & SKILLFLAG_HALF_RANGE) != 0;
    // The variant's cell is tested before it is returned, because TEXT_NONE would otherwise go out
    // as text id 0. Type 1 with the elite flag stops here.
    ASSERTMSG(!elite || texts.elite != TEXT_NONE, "!(flags & SKILLFLAG_ELITE)");
    ASSERTMSG(!touch || texts.touchPlain != TEXT_NONE, "!(flags & SKILLFLAG_TOUCH)");
    ASSERTMSG(!half || texts.halfPlain != TEXT_NONE, "!(flags & SKILLFLAG_HALF_RANGE)");
    // No cell exists for touch and half range together. Without this check the touch text would
    // win silently, since touch is tested first below.
    ASSERTMSG(!(touch && half), "!((flags & SKILLFLAG_HALF_RANGE) && (flags & SKILLFLAG_TOUCH))");
    if (touch)
        return elite ? texts.touchElite : texts.touchPlain;
    if (half)
        return elite ? texts.halfElite : texts.halfPlain;
    return elite ? texts.elite : texts.plain;
}

// A linear search that returns the first match. Null leaves the log message to the caller, which
// knows whether a type or an attack code was missing.
const TypeTexts* FindTexts(const TypeTexts* first, const TypeTexts* last, uint32_t key) {
    for (const TypeTexts* texts = first; texts != last; ++texts) {
        if (texts->key == key)
            return texts;
    }
    return nullptr;
}

// The combo state selects the table and the compatibility code selects the text. Compatibility 2
// without a combo state and with the half-range flag gives 64883, while compatibility 8 with state
// 3 gives 925.
uint32_t AttackTextId(const ConstSkillRow& row, uint32_t flags) {
    const uint32_t compat = row.words[CONST_SKILL_WORD_ATTACK_COMPATIBILITY];
    const uint32_t combo = Byte(row, CONST_SKILL_BYTE_COMBO_PROVIDED);
    if (!combo) {
        if (const TypeTexts* texts = FindTexts(std::begin(ATTACKS), std::end(ATTACKS), compat))
            return PickText(*texts, flags);
        LogMsgA(2,
                "There is no string to describe an attack skill with attackCompat flags of "
                "0x%04x. (skill %u)",
                compat, Id(row));
        return GM_TEXT_UNKNOWN;
    }
    // The range test must come before the index: combo is a byte from the row and can exceed the
    // three states. It cannot be 0 here, so combo - 1 does not wrap.
    if (combo <= ATTACK_COMBO_STATES && compat == ATTACK_COMBO_COMPAT)
        return PickText(ATTACK_COMBOS[combo - 1], flags);
    if (combo <= ATTACK_COMBO_STATES && compat == ATTACK_COMBO_ANY_COMPAT)
        return PickText(ATTACK_COMBO_ANY, flags);
    LogMsgA(2,
            "There is no string to describe an attack skill that provides combo state %u and "
            "has attackCompat flags of 0x%04x. (skill %u)",
            combo, compat, Id(row));
    return GM_TEXT_UNKNOWN;
}

// Looks at the title before the profession, so a skill of title 40 gets its text whatever its
// profession is. Touch and half range have no effect here, as the function reads only the elite
// flag.
uint32_t GlobalTextId(const ConstSkillRow& row, uint32_t flags) {
    const bool elite = (flags & SKILLFLAG_ELITE) != 0;
    const uint32_t title = Byte(row, CONST_SKILL_BYTE_TITLE);
    if (title == GLOBAL_TITLE)
        return elite ? GLOBAL_TITLE_TEXT + 1 : GLOBAL_TITLE_TEXT;
    const uint32_t profession = Byte(row, CONST_SKILL_BYTE_PROFESSION);
    for (const GlobalProfession& global : GLOBAL_PROFESSIONS) {
        if (global.profession == profession)
            return elite ? global.elite : global.plain;
    }
    LogMsgA(2,
            "There is no string to describe a global skill that is associated with profession "
            "%u and title %u. (skill %u)",
            profession, title, Id(row));
    return GM_TEXT_UNKNOWN;
}

uint32_t CommonTextId(const ConstSkillRow& row, uint32_t type, uint32_t flags) {
    if (type == TYPE_TOUCH_IGNORED) {
        // Neither type 6 entry has a touch text, so a flag left set would trip the assertion in
        // PickText.
        flags &= ~SKILLFLAG_TOUCH;
        if (row.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_ALT_WORDING)
            return PickText(TYPE6_ALT_WORDING, flags);
    }
    if (const TypeTexts* texts = FindTexts(std::begin(COMMON_TYPES), std::end(COMMON_TYPES), type))
        return PickText(*texts, flags);
    LogMsgA(2, "There is no string to describe skill %u's type.", Id(row));
    return GM_TEXT_UNKNOWN;
}

// The attribute or title line of a description; the empty text for neither.
const char16_t* AttributeLine(const ConstSkillRow& row, uint32_t type) {
    // The title is tested first, so a skill with both a title and an attribute shows its title.
    // The exception for GM_SKILL_TYPE_NO_ATTRIBUTE_LINE hides an attribute but not a title.
    const uint32_t title = Byte(row, CONST_SKILL_BYTE_TITLE);
    if (title != CONST_SKILL_TITLE_NONE)
        return TextEncodeParams(GM_TEXT_TITLE, TEXT_PARAM_CODED1,
                                TextEncode(ConstTitleGetClientData(title)->name), 0);
    const uint32_t attribute = Byte(row, CONST_SKILL_BYTE_ATTRIBUTE);
    if (attribute == CONST_SKILL_ATTRIBUTE_NONE || type == GM_SKILL_TYPE_NO_ATTRIBUTE_LINE)
        return TextEncode(GM_TEXT_EMPTY);
    return TextEncodeParams(GM_TEXT_ATTRIBUTE, TEXT_PARAM_CODED1,
                            TextEncode(ConstAttribGetName(attribute)), 0);
}

// The parameter texts are rebuilt for every description: the buffers stay with the thread so
// a description costs no allocation once they have grown.
TextBuffer* ParamBuffers() {
    // One set per thread, handed to each caller in turn. The texts in it hold only until the next
    // description on that thread, so two descriptions must not be built interleaved.
    thread_local TextBuffer s_buffers[PARAMS];
    thread_local bool s_reserved = false;
    if (!s_reserved) {
        for (TextBuffer& buffer : s_buffers)
            buffer.Reserve(PARAM_BUFFER_CHARS);
        s_reserved = true;
    }
    return s_buffers;
}

// Where a hot key's skill goes: the manual target, the caster, the automatic target (which
// then becomes the manual one), else nowhere in particular.
struct HotKeyTarget {
    // 0 means no target.
    uint32_t agent;
    // Set only when the automatic target was picked; GmSkillUseHotKey then selects that agent as
    // the target.
    bool promote;
};

// The caster is tried before the automatic target, so a skill that can go on either an ally or
// oneself does not jump to another agent unless the player has selected one.
HotKeyTarget ChooseTarget(uint32_t caster, uint32_t targetType) {
    const uint32_t manual = AvGetManualTarget();
    // The selected agent may no longer exist, so the id is validated before its fitness as a
    // target is tested. The result is kept for the fallback at the end.
    const bool manualValid = manual && AvValidate(manual);
    if (manualValid && CharCliSkillCanTarget(targetType, manual))
        return {manual, false};
    if (CharCliSkillCanTarget(targetType, caster))
        return {caster, false};
    const uint32_t automatic = AvGetAutoTarget();
    if (automatic && AvValidate(automatic) && CharCliSkillCanTarget(targetType, automatic))
        return {automatic, true};
    // A manual target that exists but does not fit the skill is still passed on, which leaves the
    // answer to CharCliUseSkillHotKey. With no valid manual target the skill goes out with agent
    // 0.
    return {manualValid ? manual : 0, false};
}

// The sealed deck's answer for a skill on a sealed-deck map.
uint32_t SealedDeckAllows(uint32_t skill, uint32_t seed) {
    const ConstSkillRow& row = Row(skill);
    uint32_t tested = skill;
    const uint32_t base = row.words[CONST_SKILL_WORD_BASE_SKILL];
    // A linked skill is looked up under its base skill's id, while the elite flag and the
    // profession still come from its own row. A base of CONST_SKILLS or more means there is none,
    // and the skill is tested as itself.
    if ((row.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_LINKED) && base < CONST_SKILLS)
        tested = base;
    const bool elite = (row.words[CONST_SKILL_WORD_FLAGS] & SKILLFLAG_ELITE) != 0;
    const uint32_t profession = ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION);
    // An elite skill is refused unless the controlled character's primary profession matches, even
    // if the deck holds it. Other skills skip this test.
    if (elite && CharCliProfessionGetPrimary(CharCliAgentGetControlled()) != profession)
        return 0;
    // The deck is asked twice, for the skill's own profession and for the common part; either one
    // is enough.
    return ConstSealedDeckHasSkill(tested, seed, profession, elite) ||
                   ConstSealedDeckHasSkill(tested, seed, ROW_PROFESSION_ANY, elite)
               ? 1
               : 0;
}

} // namespace

const char16_t* GmSkillGetDescription(uint32_t skill, uint32_t lowLevel, uint32_t highLevel,
                                      uint32_t concise) {
    return GmSkillRowGetDescription(Row(skill), lowLevel, highLevel, concise);
}

// Builds the text from the inside out: the three scaled values go into the description, and the
// description goes into a frame with the type and attribute lines. Each argument list ends with a
// 0, which must stay last.
const char16_t* GmSkillRowGetDescription(const ConstSkillRow& row, uint32_t lowLevel,
                                         uint32_t highLevel, uint32_t concise) {
    TextBuffer* params = ParamBuffers();
    for (unsigned p = 0; p < PARAMS; ++p) {
        // GmSkillAppendValue only appends, so the last description's number would stay in front of
        // the new one if the buffer were not emptied first.
        params[p].Shrink(0);
        // Each pair is two neighbouring words, the value at rank 0 and the value at rank 15. The
        // casts restore the sign that the unsigned row words hide.
        GmSkillAppendValue(&params[p], int32_t(row.words[PARAM_WORDS[p]]),
                           int32_t(row.words[PARAM_WORDS[p] + 1]), lowLevel, highLevel);
    }
    const uint32_t type = row.words[CONST_SKILL_WORD_TYPE];
    const char16_t* attributeLine = AttributeLine(row, type);
    const uint32_t textId =
        concise ? row.words[CONST_SKILL_WORD_CONCISE] : row.words[CONST_SKILL_WORD_DESCRIPTION];
    const char16_t* description =
        TextEncodeParams(textId, TEXT_PARAM_CODED1, params[0].Ptr(), TEXT_PARAM_CODED1 + 1,
                         params[1].Ptr(), TEXT_PARAM_CODED1 + 2, params[2].Ptr(), 0);
    // Passing 0 keeps the elite, touch and half-range wording wherever the preference allows it.
    const uint32_t typeLine = GmSkillRowGetTypeTextId(row, 0);
    // The two frames number their parameters differently: the untyped one starts with the
    // description where the typed one has the type line. The arguments have to move along with the
    // text id.
    if (typeLine == GM_TEXT_EMPTY)
        return TextEncodeParams(GM_TEXT_UNTYPED, TEXT_PARAM_CODED1, description,
                                TEXT_PARAM_CODED1 + 1, attributeLine, 0);
    return TextEncodeParams(GM_TEXT_TYPED, TEXT_PARAM_CODED1, TextEncode(typeLine),
                            TEXT_PARAM_CODED1 + 1, description, TEXT_PARAM_CODED1 + 2,
                            attributeLine, 0);
}

const char16_t* GmSkillGetRangeDescription(uint32_t skill) {
    const uint32_t high =
        IsTitleSkill(Row(skill)) ? GM_SKILL_LEVEL_TITLE_MAX : GM_SKILL_LEVEL_ATTRIBUTE_MAX;
    return GmSkillGetDescription(skill, 0, high, Concise() ? 1 : 0);
}

const char16_t* GmSkillGetLevelDescription(uint32_t skill, uint32_t level) {
    // With equal low and high levels each value comes out as one number instead of a range.
    return GmSkillGetDescription(skill, level, level, Concise() ? 1 : 0);
}

// Covers the same levels as GmSkillGetRangeDescription, but the caller chooses between the long
// and the concise text, not the preference.
const char16_t* GmSkillGetTipText(uint32_t skill, uint32_t concise) {
    const bool title =
        ConstSkillByte(*ConstSkillGet(skill), CONST_SKILL_BYTE_TITLE) != CONST_SKILL_TITLE_NONE;
    return GmSkillGetDescription(
        skill, 0, title ? GM_SKILL_LEVEL_TITLE_MAX : GM_SKILL_LEVEL_ATTRIBUTE_MAX, concise);
}

// For the pair (10, 40) between levels 0 and 12 the high value is 10 + 30 * 12 / 15 = 34, so the
// text is a coloured range from 10 to 34. At level 5 alone it is a coloured 20.
void GmSkillAppendValue(TextBuffer* buffer, int32_t first, int32_t last, uint32_t lowLevel,
                        uint32_t highLevel) {
    const uint32_t low = uint32_t(ConstSkillScaleValue(lowLevel, first, last));
    const uint32_t high = uint32_t(ConstSkillScaleValue(highLevel, first, last));
    // Colour depends on the pair and not on the two results, so a scaling value stays coloured
    // when a single level is shown. A pair that falls, such as (20, 0), is coloured too.
    const bool grows = first != last;
    if (grows)
        TextAppendParamsToBuffer(buffer, GM_TEXT_LITERAL, TEXT_PARAM_STR1, GROWS_OPEN, 0);
    if (low == high)
        TextAppendParamsToBuffer(buffer, GM_TEXT_NUMBER, TEXT_PARAM_NUM1, low, 0);
    else
        TextAppendParamsToBuffer(buffer, GM_TEXT_RANGE, TEXT_PARAM_NUM1, low, TEXT_PARAM_NUM1 + 1,
                                 high, 0);
    if (grows)
        TextAppendParamsToBuffer(buffer, GM_TEXT_LITERAL, TEXT_PARAM_STR1, GROWS_CLOSE, 0);
}

uint32_t GmSkillGetTypeTextId(uint32_t skill, uint32_t plain) {
    return GmSkillRowGetTypeTextId(Row(skill), plain);
}

uint32_t GmSkillRowGetTypeTextId(const ConstSkillRow& row, uint32_t plain) {
    const uint32_t type = row.words[CONST_SKILL_WORD_TYPE];
    if (type == TYPE_NO_LINE_A || type == TYPE_NO_LINE_B)
        return GM_TEXT_EMPTY;
    // Without a current mission the type keeps its line, as it does on missions of other chapters.
    if (type == TYPE_CHAPTER_FIVE) {
        const ConstMissionClientData* mission = CurrentMission();
        if (mission && mission->words[CONST_MISSION_WORD_CHAPTER] == CHAPTER_FIVE)
            return GM_TEXT_EMPTY;
    }
    uint32_t flags = row.words[CONST_SKILL_WORD_FLAGS];
    // Dropping all three variants makes PickText return the plain cell: an elite touch skill of
    // type 4 gives 948 instead of 64889.
    if (plain)
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE);
    // The long description names touch and half range itself.
    if (!Concise())
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE);
    // The flags are already filtered here, so the variant assertions in PickText apply only to
    // flags that would affect the wording.
    if (type == TYPE_ATTACK)
        return AttackTextId(row, flags);
    if (type == TYPE_GLOBAL)
        return GlobalTextId(row, flags);
    return CommonTextId(row, type, flags);
}

const char16_t* GmSkillGetTypeText(uint32_t skill) {
    return TextEncode(GmSkillGetTypeTextId(skill, 1));
}

// Gives the bare attribute name, without the frame AttributeLine puts around it. A title is not
// looked at, and type 8 is not an exception here.
const char16_t* GmSkillGetAttributeText(uint32_t skill) {
    const uint32_t attribute = Byte(Row(skill), CONST_SKILL_BYTE_ATTRIBUTE);
    if (attribute == CONST_SKILL_ATTRIBUTE_NONE)
        return TextEncode(GM_TEXT_EMPTY);
    return TextEncode(ConstAttribGetName(attribute));
}

uint32_t GmSkillGetAttributeRank(uint32_t skill, uint32_t agent) {
    ASSERTMSG(skill, "skillId");
    ASSERTMSG(agent, "agentId");
    const ConstSkillRow& row = Row(skill);
    if (!IsTitleSkill(row)) {
        const uint32_t attribute = Byte(row, CONST_SKILL_BYTE_ATTRIBUTE);
        if (attribute == CONST_SKILL_ATTRIBUTE_NONE)
            return 0;
        // Only the agents the server gave attributes have any (another player has none).
        if (!CharCliAttribHasState(agent))
            return 0;
        // The stored value is signed and can be negative; converting it without the test would
        // turn -3 into a rank of over four billion.
        const CharCliAttribEntry* entry = CharCliAgentGetAttribute(agent, attribute);
        return entry && entry->value > 0 ? uint32_t(entry->value) : 0;
    }
    // Heroes and mercenaries hold no titles of their own.
    if (CharCliHeroFindByAgent(agent))
        return 0;
    const uint32_t title = Byte(row, CONST_SKILL_BYTE_TITLE);
    // The enumeration keeps its place in this variable and ends with 0xFFFFFFFF. After the loop,
    // found is either the wanted title or that end mark.
    uint32_t iterator = 0;
    uint32_t found;
    while ((found = CharCliTitleEnum(&iterator)) != 0xFFFFFFFF && found != title) {
    }
    // Must stay ahead of CharCliTitleGet: the progress record is read without a null check, and
    // only an enumerated title is known to have one.
    if (found != title)
        return 0;
    const CharCliTitle* progress = CharCliTitleGet(title);
    // Both the tier index and the divisor come from the server.
    const CharCliTitleTier* tier = CharCliTitleTierFind(progress->words[TITLE_WORD_TIER]);
    const uint32_t divisor = progress->words[TITLE_WORD_DIVISOR];
    // A zero divisor has to leave here, before the division below.
    if (!tier || !divisor || (tier->flags & TIER_FLAG_UNRANKED))
        return 0;
    // The tier number comes from outside, so the product is formed in 64 bits, where it cannot
    // overflow. The division rounds down: tier 1 with divisor 4 gives 30 / 4 = 7.
    const uint64_t rank = uint64_t(tier->number) * TITLE_RANK_SCALE / divisor;
    // Tier 9 with divisor 10 would give 27, which is cut to 15, the top of a title skill's range.
    return rank < GM_SKILL_LEVEL_TITLE_MAX ? uint32_t(rank) : GM_SKILL_LEVEL_TITLE_MAX;
}

// The row stores the float's bit pattern in an integer word. Copying the bytes keeps the value, so
// 0x3FC00000 reads as 1.5, where a numeric conversion would give 1069547520.
float GmSkillGetActivationTime(uint32_t skill) {
    const uint32_t bits = Row(skill).words[CONST_SKILL_WORD_ACTIVATION];
    float seconds;
    std::memcpy(&seconds, &bits, sizeof(seconds));
    return seconds;
}

// Rounds to the nearest quarter, then splits it into wholes and a remainder. 2.25 is 9 quarters,
// so 2 and a quarter; 3.9 rounds from 15.6 to 16 quarters and shows a plain 4.
const char16_t* GmFormatQuarters(float value) {
    ASSERTMSG(value >= 0, "value >= 0");
    uint32_t quarters = uint32_t(std::lround(value * 4));
    // A small positive value such as 0.1 rounds to 0 quarters and would show as nothing, so it is
    // raised to one quarter.
    if (!quarters && value > 0)
        quarters = 1;
    // Below one whole the text starts empty, so a half shows as the fraction alone without a 0 in
    // front.
    const char16_t* text = quarters >= 4
                               ? TextEncodeParams(GM_TEXT_NUMBER, TEXT_PARAM_NUM1, quarters / 4, 0)
                               : TextEncode(GM_TEXT_EMPTY);
    if (quarters % 4) {
        const char16_t fraction[2] = {FRACTION_WCHAR_LUT[quarters % 4], 0};
        text = TextAppendParams(text, GM_TEXT_LITERAL, TEXT_PARAM_STR1, fraction, 0);
    }
    return text;
}

// The order of the tests decides. The mission's bans come first and hold even on a map that
// unlocks every skill; then comes the sealed deck, and the content mask answers last.
uint32_t GmSkillIsAvailable(uint32_t skill) {
    // Skill 0 is an empty slot, which no map forbids.
    if (!skill)
        return 1;
    const ConstSkillRow& row = Row(skill);
    const uint32_t flags = row.words[CONST_SKILL_WORD_FLAGS];
    const uint32_t mission = MissionCliGetMissionId();
    if (const ConstMissionClientData* data = CurrentMission()) {
        if ((flags & (CONST_SKILL_FLAG_LIMITED | CONST_SKILL_FLAG_RESTRICTED)) &&
            (data->words[CONST_MISSION_WORD_FLAGS] & MISSION_FLAG_NO_RESTRICTED))
            return 0;
        if ((flags & SKILLFLAG_ELITE) &&
            data->words[CONST_MISSION_WORD_TYPE] == MISSION_TYPE_MISSION &&
            data->words[CONST_MISSION_WORD_CLASS_CODE] != MISSION_CLASS_ELITE_ALLOWED)
            return 0;
    }
    if (ConstMapUnlocksAllSkills(mission))
        return 1;
    const uint32_t seed = PrefGetValue(PREF_VALUE_SEALED_SEED);
    // Without a seed there is no deck to ask, so a sealed-deck map falls through to the content
    // mask like other maps.
    if (ConstMapUsesSealedDeck(mission) && seed)
        return SealedDeckAllows(skill, seed);
    const uint32_t campaign = row.words[CONST_SKILL_WORD_CHAPTER] & 0xFF;
    // Chapter 0 belongs to no single chapter and needs no bit in the mask.
    if (!campaign)
        return 1;
    const uint32_t mask = MissionCliTestStateBit0() || CharCliControlledHasAltAccess()
                              ? MissionCliGetContentMaskB()
                              : MissionCliGetContentMaskA();
    // Bit n of the mask stands for chapter n: chapter 3 is held when the mask contains 8. The
    // remainder keeps the shift below 32, since a wider shift is undefined for a 32-bit value.
    return (mask >> (campaign % 32)) & 1;
}

uint32_t GmSkillUseHotKey(uint32_t agent, uint32_t hotKey) {
    ASSERTMSG(agent, "agentId");
    ASSERTMSG(hotKey < CHAR_SKILL_HOTKEYS, "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    ASSERTMSG(CharCliAgentGetControlled() == agent, "CharCliAgentGetControlled() == agentId");
    uint32_t skill = 0, copy = 0;
    CharCliHotKeyGet(agent, hotKey, &skill, &copy);
    // The id comes from the hot key and not from the constant table, so it is range-checked before
    // Row uses it.
    if (!skill || skill >= CONST_SKILLS)
        return 0;
    const uint32_t call = GmChatIsLinkKeyDown() ? 1 : 0;
    const uint32_t targetType = Byte(Row(skill), CONST_SKILL_BYTE_TARGET_TYPE);
    // Target type 0 asks for no target, so no agent is looked up and the player's selection stays
    // as it is.
    const HotKeyTarget target =
        targetType ? ChooseTarget(agent, targetType) : HotKeyTarget{0, false};
    const uint32_t result = CharCliUseSkillHotKey(agent, hotKey, target.agent, call);
    // The new selection is made after the skill is sent and does not depend on its result.
    if (target.promote)
        AvSetTarget(target.agent);
    return result;
}
