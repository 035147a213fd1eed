// Archive file ids of the constant tables whose bulk rows are ours (string files of each
// language, font glyph files), shared with the content generator so that every id a table
// names is a file the generated archive holds. The first string file of each language
// keeps the id the program has always used for it.
#pragma once

#include <cstdint>

constexpr unsigned CONST_TEXT_LANGUAGE_ROWS = 18; // language rows of the string-file table
constexpr unsigned CONST_TEXT_FILES = 99;         // string files per language
constexpr unsigned CONST_TEXT_FILE_STRINGS = 1024;

constexpr unsigned CONST_FONTS = 120;
constexpr unsigned CONST_FONT_FILES = 9; // glyph file slots per font, one character range each
constexpr unsigned CONST_FONT_SETS =
    5; // Western, Korean, traditional and simplified Chinese, Japanese
constexpr unsigned CONST_FONT_LEVELS = 3;
constexpr unsigned CONST_FONT_INDICES = 8; // the fonts the text styles name

// Archive id of string file `file` of `language`; 0 where the language has no files (11-16).
constexpr uint32_t ConstTextFileId(unsigned language, unsigned file) {
    if (language >= CONST_TEXT_LANGUAGE_ROWS || file >= CONST_TEXT_FILES)
        return 0;
    if (language == 9)
        return 276723 + file;
    if (language == 10)
        return 286239 + file;
    if (language >= 11 && language <= 16)
        return 0;
    if (file == 0) {
        if (language <= 1)
            return 13230 + language;
        if (language == 17)
            return 13232;
        if (language <= 5)
            return 92072 + (language - 2);
        return 155909 + (language - 6);
    }
    return 800000 + language * 100 + file;
}

// Font row `row` is font set row / 24, scale level (row / 8) % 3, font index row % 8.
constexpr unsigned ConstFontRowSet(unsigned row) {
    return row / (CONST_FONT_LEVELS * CONST_FONT_INDICES);
}
constexpr unsigned ConstFontRowLevel(unsigned row) {
    return row / CONST_FONT_INDICES % CONST_FONT_LEVELS;
}
constexpr unsigned ConstFontRowIndex(unsigned row) {
    return row % CONST_FONT_INDICES;
}

// Western sets carry the first four ranges; the East Asian sets add their scripts' slots.
constexpr unsigned ConstFontFileCount(unsigned set) {
    return set == 0 ? 4 : CONST_FONT_FILES;
}

// Archive id of glyph file `slot` of font row `row`; 0 where the row has no such file.
constexpr uint32_t ConstFontFileId(unsigned row, unsigned slot) {
    if (row >= CONST_FONTS || slot >= ConstFontFileCount(ConstFontRowSet(row)))
        return 0;
    return 810000 + row * 16 + slot;
}

// Missions: 877 rows of 31 words; the maps and whole-map images of the generated rows are
// files the content generator writes. Mission 1's map keeps the id the program has always
// used for it.
constexpr unsigned CONST_MISSIONS = 877; // also the id that means no mission
constexpr unsigned CONST_MISSION_WORDS = 31;
constexpr unsigned CONST_MISSION_CHAPTERS = 6;
constexpr unsigned CONST_WORLD_LISTS = 6; // worlds whose maps list missions
constexpr unsigned CONST_WORLD_LIST_COUNTS[CONST_WORLD_LISTS] = {362, 15, 168, 183, 123, 24};
constexpr uint32_t CONST_MISSION1_MAP_FILE_ID = 176901;
constexpr uint32_t ConstMissionMapFileId(unsigned mission) {
    return mission == 1 ? CONST_MISSION1_MAP_FILE_ID : 830000 + mission;
}
constexpr uint32_t ConstMissionImageFileId(unsigned mission) {
    return 831000 + mission;
}

// Skill icons: the generated rows share a small set of icon files (mission and skill 1 keep
// the ids the program has always used).
constexpr unsigned CONST_SKILL_ICON_FILES = 64;
constexpr unsigned CONST_SKILL_ALT_ICON_FILES = 16;
constexpr uint32_t CONST_SKILL1_ICON_FILE_ID = 87236;
constexpr uint32_t ConstSkillIconFileId(unsigned k) {
    return 840000 + k;
}
constexpr uint32_t ConstSkillAltIconFileId(unsigned k) {
    return 840100 + k;
}
// Store pictures: four per generated row (row 0 keeps its own).
constexpr uint32_t ConstStoreFileId(unsigned row, unsigned slot) {
    return 850000 + row * 4 + slot;
}

// Guild emblems: the first three and the last keep the program's ids; the others are ours.
constexpr unsigned CONST_GUILD_EMBLEM_FILES = 174;
constexpr uint32_t ConstGuildEmblemFileId(unsigned index) {
    if (index < 3)
        return 64335 + 2 * index;
    return index + 1 == CONST_GUILD_EMBLEM_FILES ? 275078 : 870000 + index;
}

// Files of the world tables' map images: a block of 1000 ids a world, chunk images first (at
// most 512), then parchment and satellite pictures, each from a base of its own so that no
// two worlds or kinds share an id. Worlds 0-6 end below the effect files.
constexpr unsigned CONST_WORLD_IMAGE_IDS = 1000;
constexpr unsigned CONST_WORLD_IMAGE_KIND_BASE[3] = {0, 600, 800}; // chunks, parchment, satellite
constexpr uint32_t ConstWorldImageFileId(unsigned world, unsigned kind, unsigned index) {
    return 880000 + world * CONST_WORLD_IMAGE_IDS + CONST_WORLD_IMAGE_KIND_BASE[kind] + index;
}
constexpr unsigned CONST_EFFECT_FILES = 32;
constexpr uint32_t ConstEffectFileId(unsigned k) {
    return 890000 + k;
}
constexpr uint32_t ConstAuraFileId(unsigned aura) {
    return 891000 + aura;
}
constexpr uint32_t ConstHeroFileId(unsigned hero) {
    return 892000 + hero;
}
constexpr uint32_t ConstPvpItemFileId(unsigned row) {
    return 893000 + row;
}
constexpr uint32_t ConstPvpUnlockFileId(unsigned row) {
    return 894000 + row;
}
constexpr uint32_t ConstStreakFileId(unsigned row) {
    return 895000 + row;
}
// The component file a starter item dresses a new character with (item ids stay below 1000).
constexpr uint32_t ConstStarterFileId(uint32_t item) {
    return 896000 + item;
}

// Content manifests: the lists of files the downloader fetches ahead of need (the start-up
// content first). Each manifest's ids climb from its own base in small drawn steps.
constexpr unsigned CONST_MANIFEST_COUNTS[3] = {4711, 3659, 109};
constexpr uint32_t ConstManifestBaseFileId(unsigned manifest) {
    return 900000 + manifest * 20000;
}
constexpr uint32_t CONST_MANIFEST_MAX_STEP = 3; // ids of one manifest stay below the next base
