// The key exchange's arithmetic and the cipher's key mixing, shared by the client side of
// the handshake and by the test servers under tools/, which run the server side.
#pragma once

#include <cstdint>

#include "net/msg/msgapi.h"

class CBigNum;

// clang-format off
bool MsgServerParamsValid(unsigned paramsBytes, const void* params); // 136 bytes, version 1
// shared = S^x mod p and public = g^x mod p for x drawn from the secret; both 0 when the
// parameter record is not valid.
void MsgKeyExchangeCompute(unsigned paramsBytes, const void* params, unsigned secretBytes,
                           const void* secret, CBigNum* sharedOut, CBigNum* publicOut);
void MsgCipherMixKey(const uint8_t key[MSG_KEY_BYTES], uint8_t mixed[MSG_KEY_BYTES]); // the mixing step
void MsgConnKeyBoth(MsgConn* conn, const uint8_t key[MSG_KEY_BYTES]); // encrypted mode, both ciphers keyed

// For servers that run their side of the handshake themselves: a connection on a channel
// they acquired, already keyed, writing ciphered bytes through write. Takes the reference.
MsgConn* MsgConnCreateKeyed(MsgChannel* channel, uint32_t largest, const uint8_t key[MSG_KEY_BYTES],
                            bool (*write)(void* param, const void* data, unsigned bytes), void* param);
void     MsgConnSendRaw(MsgConn* conn, const void* data, unsigned bytes); // ciphered, outside any descriptor
// clang-format on
