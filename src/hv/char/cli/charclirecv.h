// The character channel's receive table: the rows the server sends on channel 0 and their
// handlers, which unpack a record and call one operation of the character client.
#pragma once

#include "net/msg/msgapi.h"

// clang-format off
const MsgRecvEntry* CharCliRecvTable(unsigned* count);   // for the channel's registration
const MsgRecvEntry* CharCliRecvTableLate(unsigned* count); // rows 171 and up
// clang-format on
