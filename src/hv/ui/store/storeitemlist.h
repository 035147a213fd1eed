// The category page's entry list: a scroll view whose header names the category and whose page
// is a list of one tile per offered entry, sorted by rank. When the category changes the list
// slides up out of view, is rebuilt and slides back down.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children of the list, its header and its tiles.
enum : uint32_t {
    STORE_LIST_VIEW = 0,
    STORE_LIST_HEADER_TITLE = 0,
    STORE_LIST_HEADER_ICON = 1,
    STORE_TILE_PICTURE = 0,
    STORE_TILE_NAME = 1,
    STORE_TILE_SELECTION = 2,
    STORE_TILE_ICON = 3,
};

// Messages of the header and the tiles.
enum : uint32_t {
    STORE_LIST_HEADER_MSG_CATEGORY = 70, // category, STORE_CATEGORY_NONE fades the title out
    STORE_TILE_MSG_ENTRY = 70,           // out: uint32_t entry
    STORE_TILE_MSG_SELECT = 71,          // entry: the selection frame shows on its own tile
};

// Tile styles.
enum : uint32_t {
    STORE_TILE_STYLE_PLAIN = 0x2000, // no icon, never selected: picture over name
    STORE_TILE_STYLE_LARGE = 0x4000, // placed with the larger picture room
};

constexpr uint32_t STORE_CATEGORY_NONE = 2;
constexpr float STORE_LIST_X = 10;

// clang-format off
uint32_t   StoreItemListProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // create: 0
uint32_t   StoreItemListHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t   StoreItemTileProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // create: the entry
uint32_t   StoreItemRank(uint32_t entry);       // the list's order, lowest first
FramePoint StoreItemPictureSize(uint32_t entry); // the picture's size on a tile
// clang-format on
