// The two SHA-1 constructions of the login: what the login server stores for an account
// (password and lower-cased name) and the response to its challenge. Both are the
// server's format and stay SHA-1.
#include "base/crypt/crypt.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "net/gamelib/gmapi.h"

namespace {

constexpr unsigned PASSWORD_MAX_CHARS = 100;
constexpr unsigned NAME_MAX_CHARS = 63;

} // namespace

void GmCredentialDigest(const char16_t* name, const char16_t* password,
                        uint8_t digestOut[GM_DIGEST_BYTES]) {
    ASSERT(name && password && digestOut);
    uint8_t buffer[2 * (PASSWORD_MAX_CHARS + NAME_MAX_CHARS)];
    unsigned bytes = 0;
    for (unsigned i = 0; i < PASSWORD_MAX_CHARS && password[i]; ++i, bytes += 2)
        StoreU16(buffer + bytes, password[i]);
    for (unsigned i = 0; i < NAME_MAX_CHARS && name[i]; ++i, bytes += 2) {
        const char16_t c = name[i];
        StoreU16(buffer + bytes, (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c);
    }
    CryptDigest(CRYPT_ALG_SHA1, digestOut, bytes, buffer);
    CryptWipe(buffer, sizeof(buffer));
}

void GmChallengeResponse(uint32_t clientValue, uint32_t serverValue,
                         const uint8_t digest[GM_DIGEST_BYTES],
                         uint8_t responseOut[GM_DIGEST_BYTES]) {
    ASSERT(digest && responseOut);
    uint8_t buffer[8 + GM_DIGEST_BYTES];
    StoreU32(buffer, clientValue);
    StoreU32(buffer + 4, serverValue);
    for (unsigned k = 0; k < GM_DIGEST_BYTES; ++k)
        buffer[8 + k] = digest[k];
    CryptDigest(CRYPT_ALG_SHA1, responseOut, sizeof(buffer), buffer);
    CryptWipe(buffer, sizeof(buffer));
}
