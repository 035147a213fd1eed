// The demo characters: builder models of one flat-colour box on a 20-bone skeleton, with the
// first weapon class's sequences for the animations a character stands, walks, runs, dies and
// rises with (footstep triggers on its moves), each in a colour of its own so that a test can
// find where it stands. The game server names them as monster classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/file/fileapi.h"

constexpr uint32_t CONTENT_CHARACTER_MODELS[2] = {0x7C0101, 0x7C0102};
constexpr uint32_t CONTENT_CHARACTER_TEXTURES[2] = {0x7C0111, 0x7C0112};
constexpr uint32_t CONTENT_CHARACTER_COLORS[2] = {0xFFE020E0, 0xFF2020E0}; // ARGB
constexpr float CONTENT_CHARACTER_HALF_WIDTH = 15.0f;
constexpr float CONTENT_CHARACTER_HEIGHT = 80.0f;
constexpr uint32_t CONTENT_CHARACTER_BONES = 20;
constexpr uint32_t CONTENT_FOOTSTEP_TRIGGERS[2] = {2, 6};
// The point the selection card's camera looks at, at the figure's face.
constexpr uint32_t CONTENT_CARD_POINT = 39456;
constexpr float CONTENT_CARD_POINT_HEIGHT = 72.0f;
// Their attacks (animations 41 and 44, which alternate), a second each at their own pace,
// marked where the weapon connects (trigger 1), where a bow would release (19) and where the
// strike ends (21), in seconds from the start.
constexpr uint32_t CONTENT_ATTACK_SEQUENCES[2] = {0x80318B6A, 0x9EEAF2DC};
constexpr float CONTENT_ATTACK_SECONDS = 1.0f;
constexpr uint32_t CONTENT_ATTACK_TRIGGERS[3] = {1, 19, 21};
constexpr float CONTENT_ATTACK_MARKS[3] = {0.6f, 0.65f, 0.8f};

// What the agent view draws over and under them. The health bar's art: 256 x 128, four rows of
// 32 texels, the two highlight rows clear (each stage lays its texel over the last by its alpha),
// the filled row and the empty row each in a colour of its own. The selection pointer's art: its
// first stage's half (the right) in a colour of its own, the other half clear. The item ground
// marker: a flat square on the ground in a colour of its own.
constexpr uint32_t CONTENT_BAR_ART = 95099;
constexpr uint32_t CONTENT_POINTER_ART = 104587;
constexpr uint32_t CONTENT_BAR_FILLED = 0xFF20C020; // ARGB
constexpr uint32_t CONTENT_BAR_EMPTY = 0xFF2020A0;
constexpr uint32_t CONTENT_POINTER_COLOR = 0xFF8020C0;
constexpr uint32_t CONTENT_ITEM_MARKER = 23098;
constexpr uint32_t CONTENT_ITEM_MARKER_TEXTURE = 0x7C0121;
constexpr uint32_t CONTENT_ITEM_MARKER_COLOR = 0xFF20E0C0;
constexpr float CONTENT_ITEM_MARKER_HALF_WIDTH = 30.0f;
// An item lying on the ground: a small box in the second character's colour.
constexpr uint32_t CONTENT_ITEM_MODEL = 0x7C0131;

// The road's items: a small box each, whose interface picture (the icon the inventory and the
// merchant show) is a letter on a colour of its own, and the picture the composites show for an
// item model without one.
struct ContentItemPicture {
    uint32_t model;
    char letter;
    uint32_t color; // ARGB
};
constexpr ContentItemPicture CONTENT_ITEM_PICTURES[] = {
    {0x7C0151, 'S', 0xFF3A5A8A}, // the iron sword
    {0x7C0152, 'H', 0xFFA02828}, // the healing draught
    {0x7C0153, 'O', 0xFF7A5228}, // the oak shield
    {0x7C0154, 'B', 0xFF4A6A2A}, // the backpack
};
constexpr uint32_t CONTENT_ITEM_PICTURE_SIDE = 64;
constexpr uint32_t CONTENT_ITEM_FALLBACK_PICTURE = 54560;
constexpr char CONTENT_ITEM_FALLBACK_LETTER = '?';
constexpr uint32_t CONTENT_ITEM_FALLBACK_COLOR = 0xFF585858;

// The knock-back (animation 56), half a second, in the first weapon class; its recovery (58) is
// the rising's sequence, as the animation table names it.
constexpr uint32_t CONTENT_KNOCK_BACK_SEQUENCE = 0x302C8F16;
constexpr float CONTENT_KNOCK_BACK_SECONDS = 0.5f;
// A gadget (a chest): a box of its own colour that idles, opens and launches, a second each, the
// opening and the launch marked (trigger 1) at their moment, a launch point on its lid.
constexpr uint32_t CONTENT_GADGET_MODEL = 0x7C0141;
constexpr uint32_t CONTENT_GADGET_TEXTURE = 0x7C0142;
constexpr uint32_t CONTENT_GADGET_COLOR = 0xFFC08020; // ARGB
constexpr float CONTENT_GADGET_HALF_WIDTH = 20.0f;
constexpr float CONTENT_GADGET_HEIGHT = 30.0f;
constexpr uint32_t CONTENT_GADGET_SEQUENCES[3] = {0x36F05E31, 0x35E6AE29, 0x6EBF21C4};
constexpr uint32_t CONTENT_GADGET_TRIGGER = 1;
constexpr float CONTENT_GADGET_MARKS[3] = {-1.0f, 0.5f, 0.25f}; // seconds; below 0: none
constexpr uint32_t CONTENT_GADGET_LAUNCH_KEY = 34894;
// The effect an item falls with: one half-second sequence carrying the item at its drop point.
constexpr uint32_t CONTENT_DROP_EFFECT_MODEL = 84584;
constexpr uint32_t CONTENT_DROP_KEY = 36543;
constexpr float CONTENT_DROP_SECONDS = 0.5f;

// The characters, the gadget, the drop effect, the agent view's art and the items above.
bool ContentWriteCharacters(HArchive archive, std::string* error);
// An item's picture as a TGA file: the letter on the colour, CONTENT_ITEM_PICTURE_SIDE a side.
std::vector<uint8_t> ContentItemPictureFile(char letter, uint32_t color);
// Gives a box standing on the ground the characters' spine of bones, sequences and footstep
// and strike marks: the demo archive's composite skeletons take them too, so that players
// built from the composite data animate as the characters do.
struct MdlgenModel;
void ContentDressCharacter(MdlgenModel* box);
// Shapes a composite piece into its component's part of a figure as tall as the characters
// (head, hair, chest, arms, legs, feet, cape; a piece of no component stays as it is), so that
// the merged pieces stand where the skeleton's points are: the selection's card looks at its
// chest, the playing screen's camera at its head.
void ContentDressPiece(MdlgenModel* piece, unsigned component);
