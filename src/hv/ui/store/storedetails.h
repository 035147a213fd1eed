// One store entry's details on the category page: its description with its pictures, its price
// or why it cannot be added now, the add-to-cart button and, for entries that unlock skills,
// a picture and a button opening the list of those skills.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"

// Children.
enum : uint32_t {
    STORE_DETAILS_ADD = 0,
    STORE_DETAILS_PHONE = 1,
    STORE_DETAILS_PICTURE = 2,
    STORE_DETAILS_REASON = 3,
    STORE_DETAILS_PRICE = 4,
    STORE_DETAILS_BADGE_OFF = 5,
    STORE_DETAILS_BADGE_ON = 6,
    STORE_DETAILS_TEXT = 7,
    STORE_DETAILS_SKILLS_TOGGLE = 8,
    STORE_DETAILS_SKILLS = 9,
};

// Messages and notifications.
enum : uint32_t {
    STORE_DETAILS_MSG_SHOW = 70,    // entry
    STORE_DETAILS_MSG_ENTRY = 71,   // out: int32_t, the entry shown or -1
    STORE_DETAILS_NOTIFY_ADDED = 6, // param1: StoreFlyToCart* (file id, start position, size)
};

// Texts of the page.
enum : uint32_t {
    STORE_TEXT_ADD_TO_CART = 32948,
    STORE_TEXT_PHONE_PURCHASE = 71948,
    STORE_TEXT_SHOW_SKILLS = 54218,
    STORE_TEXT_REASON_CHAPTER = 78980,     // can-add code 2
    STORE_TEXT_REASON_FIRST = 57695,       // code 3
    STORE_TEXT_REASON_OWN_CHAPTER = 78935, // code 4 {nested: the chapter's name}
    STORE_TEXT_REASON_OTHER = 54242,
};

constexpr uint32_t STORE_REASON_COLOUR = 0xFFFC423B;

// clang-format off
uint32_t StoreDetailsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
int32_t  StoreDetailsGetEntry(uint32_t details);              // -1: none shown
uint32_t StoreDetailsLinkPage(uint32_t entry, uint32_t link); // web page id, 0: none
std::u16string StoreDetailsReasonText(uint32_t entry, uint32_t canAdd); // coded; empty for 0
// clang-format on
