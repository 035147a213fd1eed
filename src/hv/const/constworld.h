// The remaining tables: titles, heroes, worlds and their map images, glows, NPC reaction
// marks, effects, auras, content manifests, keyed texts, feats, streaks, music and the
// costume sets. Every accessor asserts its bound unless a line says otherwise.
#pragma once

#include <cstdint>

constexpr unsigned CONST_TITLES = 48;
constexpr unsigned CONST_HEROES = 38;
constexpr unsigned WORLDS = 9;
constexpr unsigned CONST_WORLD_IMAGE_WORLDS = 7; // worlds with map images
constexpr uint32_t CONST_WORLD_CHUNK_SIZE = 512; // side of a world-map chunk image
constexpr unsigned CONST_GLOWS = 11;
constexpr unsigned CONST_NPC_BANGS = 8;
constexpr unsigned CONST_EFFECTS = 2077;
constexpr unsigned CONST_AURAS = 44; // also the "no aura" value
constexpr unsigned CONST_KEYED_TEXTS = 209;
// Keyed text row k names texts FIRST + 4k ... FIRST + 4k + 3, clear of every other text.
constexpr uint32_t CONST_KEYED_TEXT_FIRST = 75800;
constexpr unsigned CONST_FEATS = 13;
constexpr unsigned CONST_STREAKS = 12;
constexpr unsigned CONST_PAIRS = 64;
constexpr unsigned CONST_MUSIC = 23;
constexpr unsigned COSTUME_BODY_COUNT = 23;
constexpr unsigned COSTUME_HAT_COUNT = 59;
constexpr unsigned CONST_COSTUME_COLUMNS = 10; // profession - 1
constexpr unsigned CONST_COSTUME_SLOTS = 4;

struct ConstTitleRow {
    uint32_t id, name;
};
struct ConstHeroRow {
    uint32_t id, number, file, name, description, text;
};
struct ConstWorldRow {
    uint32_t kind, chunkCX, chunkCY, parchmentCX, parchmentCY, chunkSize, satelliteCX, satelliteCY,
        originX, originY, width, height;
};
struct ConstWorldChunk {
    uint32_t x, y;
};
struct ConstGlowRow {
    uint32_t index, rgb;
};
struct ConstNpcBangRow {
    uint32_t index, files[3];
};
struct ConstEffectRow {
    uint32_t index, file, altFile;
    float flags;
};
struct ConstAuraRow {
    uint32_t index, file, kind;
};
struct ConstKeyedTextRow {
    uint32_t key, texts[4];
};
struct ConstFeatRow {
    uint32_t index, value, name, points;
};
struct ConstStreakRow {
    uint32_t flags;
    float fadeTime;
    uint32_t textureFile;
    uint32_t color;
};
struct ConstPair {
    uint32_t a, b;
};
struct ConstMusicRow {
    uint32_t mode, trackKey;
};

// clang-format off
const ConstTitleRow*  ConstTitleGetClientData(unsigned title);   // title < 48
const ConstHeroRow*   ConstHeroGetClientData(unsigned hero);     // hero < 38
const ConstWorldRow*  ConstWorldGetData(unsigned world);         // world < 9
// Archive path of a world-map image; null for worlds 7 and 8. The chunk must lie inside
// the world's grid of that image kind.
const char16_t* ConstWorldMapGetChunkFile(unsigned world, ConstWorldChunk chunk);
const char16_t* ConstWorldMapGetParchmentFile(unsigned world, ConstWorldChunk chunk);
const char16_t* ConstWorldMapGetSatelliteFile(unsigned world, ConstWorldChunk chunk);
const ConstGlowRow*    ConstGlowGet(unsigned index);             // index < 11
const ConstNpcBangRow* ConstNpcBangGet(unsigned index);          // index < 8
// The three model files of the marker shown over a character (the NPC marker table); null
// for an id past the table, which a server may send.
const uint32_t*        ConstMarkerGet(uint32_t id);
const ConstEffectRow*  ConstEffectGet(unsigned effect);          // effect < 2077
const ConstAuraRow*    ConstAuraGet(unsigned aura);              // aura < 44
// Rows of key in the sorted keyed-text table, one per call: a cursor of 0 starts; null ends.
const ConstKeyedTextRow* ConstFindKeyedTexts(uint32_t key, unsigned* cursor);
const ConstKeyedTextRow* ConstCreditsNext(uint32_t key, unsigned* cursor); // the same
const ConstFeatRow*    ConstFeatGet(unsigned index);             // index < 13
const ConstStreakRow*  ConstStreakGet(unsigned index);           // index < 12
const ConstPair*       ConstGetPair(unsigned index);             // index < 64
const ConstMusicRow*   ConstMusicGet(unsigned index);            // index < 23

// Costume sets are numbered from 1; columns are professions less one.
uint32_t ConstCostumeGetBodyValue(unsigned set);                 // aura index; 44 = none
uint32_t ConstCostumeGetBodyPiece(unsigned set, unsigned slot, unsigned column);
unsigned ConstCostumeFindBody(uint32_t item, unsigned column);   // 0 when no set
uint32_t ConstCostumeGetHatValue(unsigned set);
uint32_t ConstCostumeGetHat(unsigned set, unsigned column);
unsigned ConstCostumeFindHat(uint32_t item, unsigned column);
// The variant of a costume piece for a column: the piece in the same set and slot (body or
// hat) for that column; 0 when no set holds the item or the column has none. The caller
// preloads it (the constants load nothing).
uint32_t ConstCostumePreload(uint32_t item, unsigned column);
// clang-format on
