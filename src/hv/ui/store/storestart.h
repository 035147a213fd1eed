// The store's start page: a title, a banner advertising one offer chosen from the shop flags
// (clicking it opens that entry in its category) and one section per store category whose
// header leads to that category's page.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children of the start page, its sections, section headers and the banner.
enum : uint32_t {
    STORE_START_BANNER = 0,
    STORE_START_HEADER = 1,
    STORE_START_SECTIONS = 2,
    STORE_START_TITLE = 4,
    STORE_SECTION_HEADER = 0,
    STORE_SECTION_ROW = 1,
    STORE_SECTION_LINK = 0,
    STORE_SECTION_TITLE = 1,
    STORE_BANNER_PICTURE = 0,
    STORE_BANNER_LEFT = 2,
    STORE_BANNER_RIGHT = 3,
    STORE_BANNER_TITLE = 4,
    STORE_BANNER_SUBTITLE = 5,
};

constexpr uint32_t STORE_BANNER_NOTIFY_CLICK = 6; // param1: the banner index
constexpr uint32_t STORE_SUBTITLE_GOLD = 0xFFFFBA00;
constexpr uint32_t STORE_SUBTITLE_WHITE = 0xFFFFFFFF;

// One banner: its picture art, title and subtitle texts (0: none).
struct StoreBannerInfo {
    uint32_t picture, title, subtitle;
    bool gold;          // the subtitle drawn in STORE_SUBTITLE_GOLD
    uint32_t textStyle; // the subtitle's
};

// Where a banner's texts sit, in parts of the picture's width and height.
struct StoreBannerLayout {
    float column; // the text column's width
    float gap;    // right of the column
    float row;    // the subtitle's bottom, down from the picture's top
};

// clang-format off
uint32_t StoreStartPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StoreStartHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StoreStartSectionProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // create: index
uint32_t StoreStartSectionHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: index
uint32_t StoreBannerProc(const FrameMsgHdr* hdr, const void* arg, void* out);             // create: index
uint32_t StoreStartChooseBanner();          // by the cart's shop flags
int32_t  StoreStartAdvertisedEntry();       // by the shop flags; -1 for none
StoreBannerInfo   StoreBannerGetInfo(uint32_t index);
StoreBannerLayout StoreBannerGetLayout(uint32_t index);
// clang-format on
