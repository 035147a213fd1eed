// The chapter advertisement: during character creation a chapter that cannot be chosen yet shows
// its picture, a "coming soon" caption, a link to its web page and an Ok button that closes the
// panel. The chapter window makes it as its child 1 ("Advertisement").
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t CR_AD_CHAPTERS = 3;
constexpr uint32_t CR_AD_CAPTION = 0;
constexpr uint32_t CR_AD_PICTURE = 1;
constexpr uint32_t CR_AD_OK = 2;
constexpr uint32_t CR_AD_URL = 3;
constexpr uint32_t CR_AD_URL_INDEX = 11; // the chapter's web page

struct CrAdvertisementCreate {
    uint32_t chapter; // 0..2
};

// clang-format off
uint32_t CrAdvertisementProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t CrAdvertisementPicture(uint32_t chapter); // the picture's archive file; 0 past the chapters
// clang-format on
