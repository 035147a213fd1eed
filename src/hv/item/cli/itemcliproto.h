// The item client's rows on channel 0 of the game connection.
#pragma once

#include <cstdint>

#include "hv/net/cli/netcliproto.h"

// Received ids run 308-364 (329 unused).
enum : uint32_t {
    ITEM_SRV_FIRST = 308,
    ITEM_SRV_ASSIGN = 308,
    ITEM_SRV_BOOK_PAGE = 311,
    ITEM_SRV_PLACE = 317,
    ITEM_SRV_BAG = 318,
    ITEM_SRV_GOLD = 319,
    ITEM_SRV_INVENTORY = 323,
    ITEM_SRV_MOVE = 330,
    ITEM_SRV_EQUIP_SPEC = 347,
    ITEM_SRV_DESCRIBE = 349,
    ITEM_SRV_DETAIL = 351,
    ITEM_SRV_LAST = 364,
};

// Sent ids.
enum : uint32_t {
    ITEM_CLI_BOOK_ACTION = 99,
    ITEM_CLI_DYE = 104,
    ITEM_CLI_MOVE_ITEM = 112,
    ITEM_CLI_GOLD_SPLIT = 122,
    ITEM_CLI_PVP_ITEM_CREATE = 132,
};

constexpr unsigned ITEM_SEND_ROWS = 34;
constexpr unsigned ITEM_RECV_ROWS = 56;

// clang-format off
void     ItemCliRegisterChannel();
const MsgSendEntry* ItemCliSendDescs(unsigned* count);
const MsgSendEntry* ItemCliRecvDescs(unsigned* count);
// Tests: where the item events go (null: the frame broadcast).
void     ItemCliSetBroadcastForTest(void (*broadcast)(uint32_t msg, const void* record, void* user));
// clang-format on
