// Field texts of login-server requests.
#include "hv/net/cli/netclifields.h"

#include "base/rtl/str.h"

namespace {

constexpr unsigned CARD_CLEAR_DIGITS = 2;

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

void NetCliCutText(char16_t* dest, const char16_t* text, unsigned fieldChars) {
    if (!fieldChars)
        return;
    unsigned count = 0;
    while (count + 1 < fieldChars && text[count])
        ++count;
    if (count && text[count] && IsHighSurrogate(text[count - 1]))
        --count; // its low half did not fit
    for (unsigned i = 0; i < count; ++i)
        dest[i] = text[i];
    dest[count] = 0;
}

// Only the last two characters travel in the clear; the whole number goes in the
// encrypted block.
void NetCliCardClearText(const char16_t* cardNumber, char16_t out[NETCLI_CARD_CLEAR_CHARS]) {
    const unsigned length = StrLen(cardNumber);
    const unsigned start = length > CARD_CLEAR_DIGITS ? length - CARD_CLEAR_DIGITS : 0;
    NetCliCutText(out, cardNumber + start, NETCLI_CARD_CLEAR_CHARS);
}

void NetCliCardExpiryText(const char16_t* expiry, char16_t out[NETCLI_CARD_EXPIRY_CHARS]) {
    if (expiry[0] && expiry[1] == u'/') {
        out[0] = u'0';
        NetCliCutText(out + 1, expiry, NETCLI_CARD_EXPIRY_CHARS - 1);
        return;
    }
    NetCliCutText(out, expiry, NETCLI_CARD_EXPIRY_CHARS);
}
