// Every module that speaks on channel 0 of the game connection, listed once: start-up hands
// the registrars to the network client, and the loopback game server speaks the concatenated
// arrays with the directions swapped, so client and peer cannot disagree on a field.
#pragma once

#include "hv/net/cli/netcliproto.h"

// clang-format off
const NetCliRegistrar* GameProtoRegistrars(unsigned* count); // for NetCliSetGameRegistrars
// Start-up, before the first event context: the client slots whose state (and agent
// factories) must exist from the context's creation, before any of their messages.
void     GameProtoRegisterSlots();
const MsgSendEntry* GameProtoSendDescs(unsigned* count); // what the client sends, 8-9 first
const MsgSendEntry* GameProtoRecvDescs(unsigned* count); // what it receives, 10-14 first
// clang-format on
