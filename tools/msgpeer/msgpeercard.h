// The login server's side of the card data block: RSA with the test private key, then the
// OAEP decoding (SHA-1, empty label).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// c^d mod n, most significant byte first; exponent least significant first.
std::vector<uint8_t> MsgPeerCardDecrypt(const std::vector<uint8_t>& cipher, const uint8_t* modulus,
                                        const uint8_t* exponent, unsigned exponentBytes);
// The message inside a decrypted block; "" when its structure is wrong.
std::string MsgPeerCardUnpad(std::vector<uint8_t> em);
// Both, with the built-in key: the UTF-8 "number:code" text, or "".
std::string MsgPeerCardText(const uint8_t* block, unsigned bytes);
