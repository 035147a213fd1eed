// The demo archive's icons that tell things apart: a capital letter on a colour of its own for
// each start-menu entry and each demo skill, so that no two entries look alike.
#pragma once

#include <cstdint>

constexpr uint32_t CONTENT_MENU_ICON_ART = 143781; // 256 x 256, images of 24 x 24 across
constexpr uint32_t CONTENT_MENU_ICON_CELL = 24;
constexpr uint32_t CONTENT_MENU_ICONS = 18; // each in four states: normal, lit, pushed, both
constexpr uint32_t CONTENT_MENU_ICON_VARIANTS = 4;
constexpr uint32_t CONTENT_SKILL_ICON_SIDE = 32;

// clang-format off
uint32_t ContentMenuIconPixel(uint32_t x, uint32_t y);        // ARGB texel of the icon sheet
char     ContentMenuIconLetter(uint32_t icon);                // the letter icon 0-17 shows
char     ContentSkillIconLetter(uint32_t fileId);             // 0 when no skill icon file
uint32_t ContentGlyphIconPixel(char letter, uint32_t color, uint32_t side, uint32_t x,
                               uint32_t y);                    // a letter on a colour, side texels
uint32_t ContentWordPixel(const char* word, uint32_t color, uint32_t width, uint32_t height,
                          uint32_t x, uint32_t y); // capitals as large as fit, centred, on a colour
// clang-format on

// The logos of the login screen: the game's name in large capitals.
constexpr const char* CONTENT_LOGO_WORD = "HALVORN";
constexpr uint32_t CONTENT_LOGO_ARTS[] = {134737, 164309, 199311};
// The character selection's card of a free slot: the card one clicks to create a character
// says so in its picture, as the Create button's text does.
constexpr uint32_t CONTENT_EMPTY_CARD_ART = 164398;
constexpr const char* CONTENT_EMPTY_CARD_WORD = "CREATE";
// The merchant's bag select buttons: 20 images of 32 x 32, eight across, four states for each of
// the five pictures (bags 0 and 4, bags 1, 2 and 3, the equipment) in the order the buttons pick
// them: off, disabled, on, on and pushed. A bag shows a B, the equipment an E, each on a hue of
// its own; off is darker than on, disabled is grey, pushed sits a texel lower right.
constexpr uint32_t CONTENT_BAG_BUTTON_ART = 116978;
constexpr uint32_t CONTENT_BAG_BUTTON_CELL = 32;
constexpr uint32_t CONTENT_BAG_BUTTON_IMAGES = 20;
constexpr uint32_t CONTENT_BAG_BUTTON_DISABLED = 0xFF505050;
// The gold display's coins: platinum then gold, each a disc in a darker rim on clear ground.
constexpr uint32_t CONTENT_COIN_ART = 122674;
constexpr uint32_t CONTENT_COIN_CELL = 32;
constexpr uint32_t CONTENT_COIN_COLORS[2] = {0xFFD8DCE8, 0xFFE8B830};
// clang-format off
uint32_t ContentBagButtonPixel(uint32_t x, uint32_t y); // ARGB texel of the bag button sheet
uint32_t ContentCoinPixel(uint32_t x, uint32_t y);      // ARGB texel of the coin sheet
// clang-format on
