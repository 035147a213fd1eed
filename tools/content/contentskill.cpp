/*
 * Builds the table of English texts, keyed by text id, for skills, attributes, titles and item
 * upgrades. ContentSkillTexts takes the ids of names and descriptions from the constant tables and
 * makes up wording for them, then adds the fixed texts, whose ids are written out here. The table
 * is filled on the first call and later calls return the same one. Placeholders such as %str1% are
 * stored as they stand; nothing here replaces them.
 */
#include "contentskill.h"

#include <iterator>
#include <string>

#include "hv/const/constitem.h"
#include "hv/const/constskill.h"
#include "hv/const/constworld.h"

namespace {

// Serves two tables with different keys: in FIXED_TEXTS the id is a text id, in ROAD_SKILL_NAMES
// it is a skill number. A row moved from one to the other would compile but name the wrong thing.
struct FixedText {
    uint32_t id;
    const char16_t* text;
};

// The pieces a description is put together from, then the type lines (plain, elite and their
// half-range and touch variants), attack lines and the upgrade kinds of items.
constexpr FixedText FIXED_TEXTS[] = {
    {4, u"%num1%"},
    {859, u"%num1%...%num2%"},
    {876, u"%str1%. %str2% %str3%"},
    {877, u"%str1% %str2%"},
    {878, u"(%str1%)"},
    {97702, u"(%str1% rank)"},
    {34036, u"Bond"},
    {931, u"Form"},
    {956, u"Stance"},
    {957, u"Elite stance"},
    {948, u"Spell"},
    {949, u"Elite spell"},
    {64890, u"Half-range spell"},
    {71977, u"Elite half-range spell"},
    {64891, u"Touch spell"},
    {64889, u"Elite touch spell"},
    {946, u"Hex"},
    {947, u"Elite hex"},
    {64887, u"Half-range hex"},
    {71976, u"Elite half-range hex"},
    {64888, u"Touch hex"},
    {64886, u"Elite touch hex"},
    {950, u"Enchantment"},
    {951, u"Elite enchantment"},
    {92313, u"Flash enchantment"},
    {92312, u"Elite flash enchantment"},
    {936, u"Skill"},
    {937, u"Elite skill"},
    {82819, u"Half-range skill"},
    {82818, u"Elite half-range skill"},
    {64885, u"Touch skill"},
    {64884, u"Elite touch skill"},
    {940, u"Signet"},
    {941, u"Elite signet"},
    {32224, u"Ward"},
    {32225, u"Elite ward"},
    {960, u"Chant"},
    {961, u"Elite chant"},
    {71979, u"Half-range chant"},
    {71978, u"Elite half-range chant"},
    {64895, u"Touch chant"},
    {64894, u"Elite touch chant"},
    {32222, u"Echo"},
    {32223, u"Elite echo"},
    {952, u"Shout"},
    {953, u"Elite shout"},
    {52243, u"Ritual"},
    {944, u"Preparation"},
    {945, u"Elite preparation"},
    {942, u"Trap"},
    {943, u"Elite trap"},
    {923, u"Well"},
    {924, u"Elite well"},
    {938, u"Glyph"},
    {939, u"Elite glyph"},
    {958, u"Condition"},
    {959, u"Elite condition"},
    {32219, u"Aura"},
    {32220, u"Weapon spell"},
    {32221, u"Elite weapon spell"},
    {954, u"Nature ritual"},
    {955, u"Elite nature ritual"},
    {38863, u"Mantra"},
    {39729, u"Elite mantra"},
    {36382, u"Pet attack"},
    {36383, u"Elite pet attack"},
    {18450, u"Binding"},
    {18451, u"Elite binding"},
    {51773, u"Title skill"},
    {911, u"Attack"},
    {912, u"Elite attack"},
    {913, u"Axe attack"},
    {914, u"Elite axe attack"},
    {915, u"Bow attack"},
    {916, u"Elite bow attack"},
    {64883, u"Half-range bow attack"},
    {71973, u"Elite half-range bow attack"},
    {917, u"Dagger attack"},
    {918, u"Elite dagger attack"},
    {919, u"Melee attack"},
    {920, u"Elite melee attack"},
    {921, u"Scythe attack"},
    {922, u"Elite scythe attack"},
    {36630, u"Spear attack"},
    {36631, u"Elite spear attack"},
    {36632, u"Hammer attack"},
    {36633, u"Elite hammer attack"},
    {71975, u"Touch hammer attack"},
    {71974, u"Elite touch hammer attack"},
    {40705, u"Sword attack"},
    {40706, u"Elite sword attack"},
    {925, u"Dual attack"},
    {926, u"Elite dual attack"},
    {927, u"Lead attack"},
    {928, u"Elite lead attack"},
    {929, u"Off-hand attack"},
    {930, u"Elite off-hand attack"},
    {73526, u"Title skill of all"},
    {73527, u"Elite title skill of all"},
    {932, u"Rogue skill of all"},
    {933, u"Elite rogue skill of all"},
    {934, u"Mage skill of all"},
    {935, u"Elite mage skill of all"},
    // The upgrade kinds an item names.
    {39906, u"Any upgrade"},
    {53717, u"Inscription"},
    {8629, u"Weapon upgrade"},
    {8624, u"Axe haft"},
    {8636, u"Axe grip"},
    {8625, u"Bow string"},
    {8637, u"Bow grip"},
    {8626, u"Hammer haft"},
    {8638, u"Hammer grip"},
    {8627, u"Staff head"},
    {8639, u"Staff wrapping"},
    {8628, u"Sword hilt"},
    {8640, u"Sword pommel"},
    {21694, u"Dagger tang"},
    {21697, u"Dagger handle"},
    {39535, u"Spearhead"},
    {39539, u"Spear grip"},
    {39536, u"Scythe snathe"},
    {39540, u"Scythe grip"},
    {39659, u"Focus core"},
    {39660, u"Shield handle"},
    {39661, u"Wand wrapping"},
};

// The attributes' names, by attribute.
constexpr const char16_t* ATTRIBUTE_NAMES[] = {
    u"Grace",       u"Mending",      u"Shielding",     u"Smiting",       u"Bowcraft",
    u"Beast lore",  u"Keen eye",     u"Wilderness",    u"Bone craft",    u"Blood arts",
    u"Curses",      u"Blight",       u"Soul binding",  u"Ancestor lore", u"Ward craft",
    u"Channeling",  u"Spirit bond",  u"Might",         u"Swordplay",     u"Axe work",
    u"Hammer work", u"Battle craft", u"Dagger craft",  u"Cunning",       u"Shadow arts",
    u"Poisons",     u"Endurance",    u"Lore",          u"Luck",          u"Mind arts",
    u"Illusions",   u"Confusion",    u"Fire magic",    u"Water magic",   u"Earth magic",
    u"Quick wit",   u"Arcane focus", u"Spear craft",   u"Command",       u"Motivation",
    u"Zeal",        u"Scythe craft", u"Earth prayers", u"Wind prayers",  u"Mysticism",
    u"Tracking",    u"Riding",       u"Crafting",      u"Trading",       u"Fishing",
    u"Cooking",
};
// The list is indexed by attribute number, so it must have exactly one name for each; a shorter
// one would be read past its end. The check covers the count but not the order: a name inserted in
// the middle shifts all those after it.
static_assert(std::size(ATTRIBUTE_NAMES) == CONST_ATTRIBUTES);

// The skills the demo character carries, named; every other skill keeps its number.
constexpr FixedText ROAD_SKILL_NAMES[] = {
    {61, u"Sweeping strike"}, {88, u"Rallying cry"},  {98, u"Shield stance"},
    {188, u"Quick shot"},     {208, u"Healing word"},
};

// Widens char by char without decoding, so it suits plain ASCII alone; the bytes of a UTF-8
// sequence would each become a separate wrong character. Its callers pass English words and
// decimal digits.
std::u16string Ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

// The reference stays valid until the program's statics are destroyed, so callers needn't copy the
// map.
const std::map<uint32_t, std::u16string>& ContentSkillTexts() {
    // The lambda runs once, when control first reaches this line; C++ makes other threads arriving
    // meanwhile wait until the map is complete.
    static const std::map<uint32_t, std::u16string> s_texts = [] {
        std::map<uint32_t, std::u16string> texts;
        // Each row's name and descriptions, each description with its three parameters.
        for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
            // The row is used without a null test, so ConstSkillGet has to supply one for each
            // number below CONST_SKILLS.
            const ConstSkillRow& row = *ConstSkillGet(skill);
            // The numbered name is the default, and the loop below replaces it for the listed
            // skills: 61 becomes "Sweeping strike" while 62 stays "Skill 62".
            std::u16string name = Ascii("Skill " + std::to_string(skill));
            for (const FixedText& named : ROAD_SKILL_NAMES)
                if (named.id == skill)
                    name = named.text;
            // The row holds text ids, not texts, and these serve as the map's keys. Assignment
            // overwrites, so if two rows share an id the higher skill number decides its text.
            texts[row.words[CONST_SKILL_WORD_NAME]] = name;
            // Uses the same three parameters in the same order as the full description below, so
            // one set of arguments fits both.
            texts[row.words[CONST_SKILL_WORD_CONCISE]] =
                u"%str1% damage; %str2% seconds; %str3% energy.";
            // The name has to be final by now, as it is copied into the sentence: skill 88 reads
            // "Rallying cry deals %str1% damage" and so on.
            texts[row.words[CONST_SKILL_WORD_DESCRIPTION]] =
                name + u" deals %str1% damage for %str2% seconds and gives %str3% energy.";
        }
        for (unsigned attribute = 0; attribute < CONST_ATTRIBUTES; ++attribute) {
            // Made a std::u16string because the sentence below is joined with +, which doesn't
            // work on two bare character pointers.
            const std::u16string name = ATTRIBUTE_NAMES[attribute];
            texts[ConstAttribGetName(attribute)] = name;
            texts[ConstAttribGetDescription(attribute)] =
                u"Each point of " + name + u" strengthens the skills that use it.";
        }
        // Titles get a name and no description. The number keeps them apart, as in "Title 0" and
        // "Title 1".
        for (unsigned title = 0; title < CONST_TITLES; ++title)
            texts[ConstTitleGetClientData(title)->name] = Ascii("Title " + std::to_string(title));
        // Comes last so that the fixed wording wins: if a table above also used id 931, the text
        // would still be "Form". Within the list, a repeated id would keep its last entry.
        for (const FixedText& fixed : FIXED_TEXTS)
            texts[fixed.id] = fixed.text;
        return texts;
    }();
    return s_texts;
}
