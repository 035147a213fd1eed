// The credits: a category shows one row of the credits table (heading, subheading and names in
// one centred column or two columns meeting at the middle); the credits window lists a
// chapter's categories, either rolling them up through the screen once (the roll) or in a
// scrollable list under a chapter choice (the browser, style 0x1000).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t CREDITS_TEXT_NONE = 100298;
// Category children: heading, subheading, then the name lines of the two ranges.
constexpr uint32_t CREDITS_HEADING = 0;
constexpr uint32_t CREDITS_SUBHEADING = 1;
constexpr uint32_t CREDITS_SINGLE_FIRST = 2;
constexpr uint32_t CREDITS_SINGLE_TERM = 0x1000002;
constexpr uint32_t CREDITS_DOUBLE_FIRST = 0x1000003; // odd codes left, even codes right
constexpr uint32_t CREDITS_DOUBLE_TERM = 0x11000003;

// The credits window: children of the roll and of the browser, its message and style.
constexpr uint32_t CREDITS_STYLE_BROWSER = 0x1000;
constexpr uint32_t CREDITS_LIST = 0;     // the roll's frame list, the browser's scroll view
constexpr uint32_t CREDITS_CHAPTERS = 1; // the browser's drop list
constexpr uint32_t CREDITS_MSG_SHOW_CHAPTER = 70; // arg: the chapter itself
constexpr uint32_t CREDITS_MSG_GET_OFFSET = 71;   // out: float, how far the roll has risen
constexpr uint32_t CREDITS_CHAPTER_FIRST = 1;
constexpr uint32_t CREDITS_CHAPTER_LAST = 5;
constexpr float CREDITS_ROLL_SPEED = 16; // units a second

// clang-format off
uint32_t CreditsCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const ConstKeyedTextRow*
uint32_t CreditsNameProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // one name line
uint32_t GmCreditsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmCreditsGetList(uint32_t frameId);      // the frame list of the categories
float    GmCreditsGetOffset(uint32_t frameId);    // how far the roll has risen
// The game view's name for the credits window (its children 2 and 3).
uint32_t GmSkillListWindowProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
