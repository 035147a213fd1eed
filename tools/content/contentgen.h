// The demo content archive: synthetic, well-formed files under the ids the program asks for,
// so that the interface comes up without the original content. It holds the form file with
// the screen, root and pre-game forms, language 0's string files, the glyph files the font
// table names and the interface art as TGA images: each a flat colour of its own inside a
// one-texel frame of another, so that a test can find where it landed; and one map written
// by the map builder, expanded by the client the first time it loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t CONTENT_FORM_FILE = 96337;
constexpr uint32_t CONTENT_START_MUSIC_FILE = 96693; // an MP3 the pre-game scene plays
constexpr uint32_t CONTENT_ANNOUNCEMENT_FILE = 10;   // the message of the day and chat filter
constexpr uint32_t CONTENT_TABLE_ART_SIDE = 8;       // images the constant tables name
// The manifest the patch screen fetches before the game starts; an archive written without
// its files is a first install that must get them from a file server.
constexpr unsigned CONTENT_STARTUP_MANIFEST = 0;
// The demo map (a stored client map of 4 x 4 chunks of hills with every layer) and its tile
// textures, the first of the map's files (300002 to 300015).
constexpr uint32_t CONTENT_MAP_FILE = 300001;
constexpr uint32_t CONTENT_MAP_TILES[2] = {300002, 300003};

// The models of the pre-game scene, as builder models in their expanded stream (2): a box
// each, the sky (the seventh) a large one around the set; and the model effects file.
constexpr uint32_t CONTENT_PREGAME_MODELS[9] = {301007, 301072, 300852, 300851, 229360,
                                                164377, 301069, 301016, 301026};
constexpr uint32_t CONTENT_PREGAME_SKY = 6;
constexpr uint32_t CONTENT_MODEL_EFFECTS_FILE = 206255;

// The model effects file's contents: effects 1 and 2, the selection figure's light (4), and the
// agent views' status tint (3), hover (5), hit flash (8) and glow (10) with every combination of
// them.
struct MdlgenEffects;
MdlgenEffects ContentModelEffects();

// The damage numbers' digit sheets: 4 x 4 cells of 16 texels (0-9, minus, plus, four unused),
// each cell a flat colour of its own; the sheets differ only in blue, so a cell's red and green
// tell it on the screen whichever sheet a number takes.
constexpr uint32_t CONTENT_DIGIT_SHEETS[5] = {265565, 265566, 265567, 265568, 265569};
constexpr uint32_t CONTENT_DIGIT_CELL = 16;
constexpr uint32_t ContentDigitColor(uint32_t sheet, uint32_t cell) { // ARGB
    return 0xFF000000u | (0x30u + 0x40u * (cell % 4)) << 16 | (0x30u + 0x40u * (cell / 4)) << 8 |
           (0x20u + 0x30u * sheet);
}

struct ContentArt {
    uint32_t fileId;
    uint32_t width;
    uint32_t height;
    uint32_t color; // ARGB inside the frame
    uint32_t frame; // ARGB of the one-texel frame
};

// The root's caption buttons share one strip of six 21 x 21 images across: close, restore
// and minimise, each plain then pushed (its glyph one texel lower right). Each glyph is drawn
// in the ink over the strip's own colour.
constexpr uint32_t CONTENT_CAPTION_ART = 143762;
constexpr uint32_t CONTENT_CAPTION_CELL = 21;
constexpr uint32_t CONTENT_CAPTION_IMAGES = 6;
constexpr uint32_t CONTENT_GLYPH_INK = 0xFFF4F0E8;
// The game button's check marks share one strip of six 21 x 21 images across, in the order the
// button picks them: clear, clear pushed, ticked, ticked pushed, ticked disabled, clear
// disabled. Each is a box on clear ground; a ticked one holds a tick, a pushed one is moved a
// texel lower right, a disabled one drawn in the dim ink.
constexpr uint32_t CONTENT_CHECK_ART = 134699;
constexpr uint32_t CONTENT_CHECK_IMAGES = 6;
constexpr uint32_t CONTENT_CHECK_DIM_INK = 0xFF8A8A8A;
// The weapon bar's key labels: glyphs in cells of 24 texels (the bar shows 0.1875 of the
// sheet), five across, the first ten the digit keys.
constexpr uint32_t CONTENT_KEY_GLYPH_ART = 143032;
constexpr uint32_t CONTENT_KEY_GLYPH_CELL = 24;
constexpr uint32_t CONTENT_KEY_GLYPHS_ACROSS = 5;
// The selected card's border is drawn in nine slices over the card's face: only a band along
// its edge has colour, the rest is clear so that the card shows through.
constexpr uint32_t CONTENT_CARD_BORDER_ART = 164397;
constexpr uint32_t CONTENT_CARD_BORDER_BAND = 3; // texels, the frame texel among them
// The colour picker's swatch sheet: three frame cells, each a band around a clear centre where
// the colour shows, then the mask every colour is made from. Dyes turn its hue and scale its
// saturation, so it carries a hue of its own: a grey mask stays grey under every dye.
constexpr uint32_t CONTENT_SWATCH_ART = 175123;
constexpr uint32_t CONTENT_SWATCH_CELL = 32;
constexpr uint32_t CONTENT_SWATCH_MASK = 3;
constexpr uint32_t CONTENT_SWATCH_MASK_COLOR = 0xFFC05A46;
// The inset panel and the selected tile are frames laid over what they hold (the doll's 3-D
// view among others): a band along the edge, clear inside.
constexpr uint32_t CONTENT_INSET_ARTS[] = {144524, 257163};
// The doll's backdrop: the first layer is laid down and the window's colour, doubled and times the
// second layer, is added to it. A near-black first layer and a mid-grey second one let the colour
// show as it is given.
constexpr uint32_t CONTENT_DOLL_BACKDROP_ARTS[] = {122669, 122670};
// The skill image's border art: 56 x 56 cells from the top left, each a band of the same width
// around a clear centre where the icon shows.
constexpr uint32_t CONTENT_SKILL_FRAMES_ART = 265556;
constexpr uint32_t CONTENT_SKILL_FRAMES_CELL = 56;
// The skill image's lit overlays, blended over the icon at twice the art times the icon: the
// hover highlight, the pending-use animation and the idle glow. Each 64 x 64 cell is a bright
// rim of the band's width around a centre of half grey, which leaves the icon as it is; a page
// that is black or missing would blacken it.
constexpr uint32_t CONTENT_SKILL_GLOW_ARTS[] = {144753, 143774, 143776};
constexpr uint32_t CONTENT_SKILL_GLOW_CELL = 64;
constexpr uint32_t CONTENT_SKILL_GLOW_NEUTRAL = 0xFF808080;
// The item slot's art over its icon: the overlay sheet's cells (52 x 64 texels from the top
// left) are each a band around a clear centre, and the key label sheet holds the weapon bar's
// digit glyphs on clear ground, so that the item's picture shows through both.
constexpr uint32_t CONTENT_ITEM_OVERLAY_ART = 108154;
constexpr uint32_t CONTENT_ITEM_OVERLAY_CELL[2] = {52, 64};
constexpr uint32_t CONTENT_ITEM_LABEL_ART = 143031;
// The maps' position arrows (the player's and the observer's): a light arrowhead on clear
// ground, its tip at the top row, framed by a dark texel, notched at its foot. The maps draw
// the art with the player's position 21 texels from the top and his heading up the picture.
constexpr uint32_t CONTENT_ARROW_ARTS[] = {23867, 158487};
// The speech balloon over an agent: one flat colour, stretched round the text it holds.
constexpr uint32_t CONTENT_BALLOON_ART = 144538;

// clang-format off
const ContentArt*           ContentArtGet(unsigned* count);    // every art file written
const ContentArt*           ContentArtFind(uint32_t fileId);   // the art of that file; null: none
std::vector<uint32_t>       ContentArtPixels(const ContentArt& art); // ARGB, top row first
std::u16string              ContentFormText();                 // the form file as profile text
std::vector<std::u16string> ContentStringTexts(unsigned fileIndex); // the texts of one string file
uint64_t                    ContentStringKey(uint32_t stringId);    // key of an enciphered string
bool                        ContentWriteArchive(const char16_t* archivePath, std::string* error,
                                                bool startupContent = true);
// clang-format on
