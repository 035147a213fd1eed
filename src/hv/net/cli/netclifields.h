// Texts going into fixed fields of login-server requests. The interface can hand over
// texts longer than a field; they are cut to the field here, before a sender would refuse
// them, and never between the two halves of a surrogate pair.
#pragma once

#include <cstdint>

constexpr unsigned NETCLI_CHAT_LINE_CHARS = 256;
constexpr unsigned NETCLI_EMAIL_CHARS = 64;
constexpr unsigned NETCLI_NAME_CHARS = 20;
constexpr unsigned NETCLI_CARD_CLEAR_CHARS = 32;
constexpr unsigned NETCLI_CARD_EXPIRY_CHARS = 8;

// At most fieldChars - 1 characters of text, terminated.
void NetCliCutText(char16_t* dest, const char16_t* text, unsigned fieldChars);
// The clear part of a card number: its last two characters, or the whole text when shorter.
void NetCliCardClearText(const char16_t* cardNumber, char16_t out[NETCLI_CARD_CLEAR_CHARS]);
// The expiry as sent: "0" put before a text whose second character is '/' ("1/27").
void NetCliCardExpiryText(const char16_t* expiry, char16_t out[NETCLI_CARD_EXPIRY_CHARS]);
