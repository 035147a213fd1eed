// The hair style window: at a stylist the player picks hair style, hair colour, face, skin
// colour, size and, optionally, the other sex, each from a picker of doll heads, over a turning
// preview of the character. Apply asks a confirmation naming the account feature the change
// uses, then sends the new appearance word. The rule a reader must know: a selection stepped one
// past its maximum wraps to 0 and any larger value (also -1) becomes the maximum, so every
// selection stays within the current profession's and sex's choices.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_HAIR_FEATURE_CHANGE = 101;     // pays a change without sex change
constexpr uint32_t GM_HAIR_FEATURE_SEX_CHANGE = 102; // pays a sex change, or any once 101 is out
constexpr uint32_t GM_HAIR_SOUND_APPLY = 144759;
constexpr uint32_t GM_HAIR_SIZE_MAX = 15;
constexpr uint32_t GM_HAIR_STYLE_BOUND =
    64; // composing: a value from here on keeps the current one
constexpr uint32_t GM_HAIR_COLOR_BOUND = 32; // the same for hair colour, skin colour and face
constexpr uint32_t GM_HAIR_SIZE_BOUND = 16;
constexpr uint32_t GM_HAIR_SIZE_OFFSET = 8; // slot 5 holds size - 8

// Children of the window.
constexpr uint32_t GM_HAIR_APPLY = 0;
constexpr uint32_t GM_HAIR_CANCEL = 1;
constexpr uint32_t GM_HAIR_RANDOM = 3;
constexpr uint32_t GM_HAIR_PREVIEW = 4;
constexpr uint32_t GM_HAIR_INFO = 10;
constexpr uint32_t GM_HAIR_COST = 11;
constexpr uint32_t GM_HAIR_SEX_CHANGE = 12;
constexpr uint32_t GM_HAIR_HELM = 13;
constexpr uint32_t GM_HAIR_PICK_STYLE = 14;
constexpr uint32_t GM_HAIR_PICK_COLOR = 15;
constexpr uint32_t GM_HAIR_PICK_FACE = 16;
constexpr uint32_t GM_HAIR_PICK_SKIN = 17;
constexpr uint32_t GM_HAIR_SIZE_SLIDER = 18;
constexpr uint32_t GM_HAIR_CONFIRM = 19;     // the confirmation or the notice, while shown
constexpr uint32_t GM_HAIR_LABEL_FIRST = 20; // 20..24: the five labels

// Messages to the preview.
constexpr uint32_t GM_HAIR_PREVIEW_MSG_FACE = 85;
constexpr uint32_t GM_HAIR_PREVIEW_MSG_SEX_CHANGE = 86;
constexpr uint32_t GM_HAIR_PREVIEW_MSG_HAIR_COLOR = 87;
constexpr uint32_t GM_HAIR_PREVIEW_MSG_HAIR_STYLE = 88;
constexpr uint32_t GM_HAIR_PREVIEW_MSG_SIZE = 89; // refreshes without a fade
constexpr uint32_t GM_HAIR_PREVIEW_MSG_SKIN_COLOR = 90;
constexpr uint32_t GM_HAIR_PREVIEW_MSG_HELM = 91;
// Messages to a picker and its notification.
constexpr uint32_t GM_HAIR_PICKER_MSG_WORD = 84;    // arg: the appearance word the icons vary
constexpr uint32_t GM_HAIR_PICKER_MSG_SELECT = 85;  // arg: index
constexpr uint32_t GM_HAIR_PICKER_MSG_MAXIMUM = 86; // arg: the last index
constexpr uint32_t GM_HAIR_PICKER_MSG_KIND = 87;    // arg: the appearance slot it picks
constexpr uint32_t GM_HAIR_PICKER_MSG_SHOW = 88;    // refresh, selected icon into view
constexpr uint32_t GM_HAIR_PICKER_NOTIFY_PICK = 8;  // param1: the icon's index
constexpr uint32_t GM_HAIR_ICON_MSG_SELECTED = 84;  // arg: flag
constexpr uint32_t GM_HAIR_MSG_STATE = 99;          // to the window; out: GmHairStyleState*
constexpr uint32_t GM_HAIR_PICKER_MSG_STATE = 99;   // to a picker; out: GmHairPickerState*

constexpr uint32_t GM_HAIR_ICON_COLOR = 0xFF100060;
constexpr uint32_t GM_HAIR_ICON_COLOR_SELECTED = 0xFFF0D050;
constexpr float GM_HAIR_FADE_SECONDS = 1.0f;
constexpr float GM_HAIR_FADE_PERIOD = 0.01666f;

// The five selections, in the order the window keeps them.
enum GmHairPick : uint32_t {
    GM_HAIR_PICK_INDEX_COLOR,
    GM_HAIR_PICK_INDEX_STYLE,
    GM_HAIR_PICK_INDEX_SKIN,
    GM_HAIR_PICK_INDEX_FACE,
    GM_HAIR_PICK_INDEX_SIZE,
    GM_HAIR_PICKS
};

struct GmHairLimits {
    uint32_t maximum[GM_HAIR_PICKS]; // the last index of each selection
};

struct GmHairStyleState {
    uint32_t selection[GM_HAIR_PICKS];
    GmHairLimits limits;
    bool sexChange;
};

struct GmHairPickerState {
    uint32_t kind;
    uint32_t word;
    uint32_t maximum;
    uint32_t selected;
    uint32_t icons; // icons made
};

// clang-format off
uint32_t GmHairStyleProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmHairPreviewFadeProc(const FrameMsgHdr* hdr, const void* arg, void* out); // the preview
uint32_t GmHairPickerProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmHairIconProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The pickers' frame lists: icons of 84 x 84 in rows as wide as the list.
void     GmHairPickerPlaceIcons(const uint32_t* items, uint32_t count, const FrameLayoutMsg* msg);
void     GmHairPickerMeasureIcons(const uint32_t* items, uint32_t count, const FrameMeasureMsg* msg);
// The appearance word the window starts from: the default composite's.
uint32_t GmHairCurrentAppearance();
void     GmHairSetAppearanceForTest(const uint32_t* word);  // null: the composite's again
// The current word with the selections that lie below their bounds; size as picked (0-15).
uint32_t GmHairComposeAppearance(uint32_t hairStyle, uint32_t hairColor, uint32_t skinColor,
                                 uint32_t face, uint32_t size, bool sexChange);
GmHairLimits GmHairStyleLimits(uint32_t profession, uint32_t sex); // profession 1-10, sex 0-1
uint32_t GmHairStyleWrap(uint32_t value, uint32_t maximum); // m + 1 -> 0, larger -> m
uint32_t GmHairColorIconAppearance(uint32_t word);          // a style that shows the hair
uint32_t GmHairPickerWord(uint32_t word, uint32_t kind, uint32_t index); // icon index's word
// The cost line: 87542 for a sex change or when only feature 102 pays, else 87541.
uint32_t GmHairStyleCostText(bool sexChange, uint32_t change, uint32_t sexChangeUses);
// clang-format on
