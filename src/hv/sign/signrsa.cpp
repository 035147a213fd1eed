#include "hv/sign/signapi.h"

#include "base/crypt/crypt.h"
#include "base/services/bignum.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// The public half of the project's release key. Like a setting, it can be replaced
// (SignSetReleaseKey); its private half never enters the repository.
const char RELEASE_KEY[] =
    "n="
    "ed3a31e3f3a795b2b0c5ef1c0195fc5507461b00a72138ff3578f0e194c88fb7b04b87a2dd612c50ff9eb3124783e5"
    "94187a193441ecab60eae158008cd6bd406edeb8d1d2d49a70c4a8fc448741c7fca03d62ea4d880d81262a1de60172"
    "15aa7441bf41f8b61dce1224727dda21288778e7ea66f06f7d629ba8bc6e33ab0ea8b6b193921d80d8933597b971f8"
    "ac07c8a789270b597c869e1a8994e3a23180d0982450b016949003fddf6d45fb48b6419abe1540166cea411958b72f"
    "4641f5cf2b0f0733d5153dacdc969881ea0ce94c297d923ec6a6f60b562cebff31080631480d74f6b511869a596992"
    "67ef3c4b4a28a0285598fa1b2c61511e998d9729f7\n"
    "e=10001\n";

// DER prefix of a SHA-256 DigestInfo (RFC 8017, section 9.2).
const uint8_t SHA256_PREFIX[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

struct ReleaseKey {
    std::mutex lock;
    std::string text = RELEASE_KEY;
};

ReleaseKey& Release() {
    static ReleaseKey s_key;
    return s_key;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A hex field of at most out bytes, right-aligned (big-endian) and zero-padded.
bool ParseHex(const char* text, size_t digits, uint8_t* out, unsigned outBytes) {
    if (!digits || digits > 2 * size_t(outBytes))
        return false;
    std::memset(out, 0, outBytes);
    for (size_t i = 0; i < digits; ++i) {
        int value = HexDigit(text[digits - 1 - i]);
        if (value < 0)
            return false;
        out[outBytes - 1 - i / 2] |= uint8_t(value << (4 * (i & 1)));
    }
    return true;
}

// Big-endian bytes to a number and back; CBigNum keeps them little-endian.
void ToNum(const uint8_t* bigEndian, CBigNum* num) {
    uint8_t little[SIGN_BYTES];
    for (unsigned i = 0; i < SIGN_BYTES; ++i)
        little[i] = bigEndian[SIGN_BYTES - 1 - i];
    num->SetBytes(SIGN_BYTES, little);
}

void FromNum(const CBigNum& num, uint8_t* bigEndian) {
    unsigned bytes = 0;
    const uint8_t* little = num.GetBytes(&bytes);
    std::memset(bigEndian, 0, SIGN_BYTES);
    for (unsigned i = 0; i < bytes && i < SIGN_BYTES; ++i)
        bigEndian[SIGN_BYTES - 1 - i] = little[i];
}

void EncodeBlock(const uint8_t* digest, uint8_t* block) {
    unsigned tail = sizeof(SHA256_PREFIX) + SIGN_DIGEST_BYTES;
    block[0] = 0x00;
    block[1] = 0x01;
    std::memset(block + 2, 0xFF, SIGN_BYTES - tail - 3);
    block[SIGN_BYTES - tail - 1] = 0x00;
    std::memcpy(block + SIGN_BYTES - tail, SHA256_PREFIX, sizeof(SHA256_PREFIX));
    std::memcpy(block + SIGN_BYTES - SIGN_DIGEST_BYTES, digest, SIGN_DIGEST_BYTES);
}

} // namespace

bool SignParseKey(const char* text, SignKey* key) {
    std::memset(key, 0, sizeof(*key));
    bool hasModulus = false;
    bool hasExponent = false;
    while (text && *text) {
        const char* end = std::strchr(text, '\n');
        size_t length = end ? size_t(end - text) : std::strlen(text);
        if (length && text[length - 1] == '\r')
            --length;
        if (length >= 2 && text[1] == '=') {
            const char* value = text + 2;
            size_t digits = length - 2;
            uint8_t exponent[4];
            switch (text[0]) {
            case 'n':
                hasModulus = ParseHex(value, digits, key->modulus, SIGN_BYTES);
                break;
            case 'd':
                key->hasPrivate = ParseHex(value, digits, key->exponent, SIGN_BYTES);
                break;
            case 'e':
                hasExponent = ParseHex(value, digits, exponent, 4);
                key->publicExponent = uint32_t(exponent[0]) << 24 | uint32_t(exponent[1]) << 16 |
                                      uint32_t(exponent[2]) << 8 | exponent[3];
                break;
            default:
                break;
            }
        }
        text = end ? end + 1 : nullptr;
    }
    // A 2048-bit modulus has its top bit set; anything shorter is not the key format.
    bool ok = hasModulus && (key->modulus[0] & 0x80) && hasExponent && key->publicExponent >= 3 &&
              (key->publicExponent & 1);
    if (!ok)
        SignWipeKey(key);
    return ok;
}

void SignWipeKey(SignKey* key) {
    CryptWipe(key, sizeof(*key));
}

bool SignRsaSign(const SignKey& key, const uint8_t digest[SIGN_DIGEST_BYTES],
                 uint8_t signature[SIGN_BYTES]) {
    if (!key.hasPrivate)
        return false;
    uint8_t block[SIGN_BYTES];
    EncodeBlock(digest, block);
    CBigNum message;
    CBigNum exponent;
    CBigNum modulus;
    ToNum(block, &message);
    ToNum(key.exponent, &exponent);
    ToNum(key.modulus, &modulus);
    CBigNum result;
    result.ModExp(message, exponent, modulus);
    FromNum(result, signature);
    return true;
}

bool SignRsaVerify(const SignKey& key, const uint8_t digest[SIGN_DIGEST_BYTES],
                   const uint8_t signature[SIGN_BYTES]) {
    CBigNum sig;
    CBigNum modulus;
    ToNum(signature, &sig);
    ToNum(key.modulus, &modulus);
    // A representative at or above the modulus is no signature (RFC 8017, 8.2.2).
    if (sig.Compare(modulus) >= 0)
        return false;
    CBigNum exponent(key.publicExponent);
    CBigNum result;
    result.ModExp(sig, exponent, modulus);
    uint8_t got[SIGN_BYTES];
    uint8_t want[SIGN_BYTES];
    FromNum(result, got);
    EncodeBlock(digest, want);
    return std::memcmp(got, want, SIGN_BYTES) == 0;
}

bool SignProgram(const SignKey& key, const void* image, unsigned bytes,
                 uint8_t signature[SIGN_BYTES]) {
    uint8_t digest[SIGN_DIGEST_BYTES];
    CryptDigest(CRYPT_ALG_SHA256, digest, bytes, image);
    return SignRsaSign(key, digest, signature);
}

bool SignVerifyProgram(const void* data, unsigned bytes, unsigned* imageBytes) {
    *imageBytes = 0;
    if (!data || bytes < SIGN_BYTES)
        return false;
    SignKey key;
    {
        ReleaseKey& release = Release();
        std::lock_guard<std::mutex> hold(release.lock);
        if (!SignParseKey(release.text.c_str(), &key))
            return false;
    }
    unsigned image = bytes - SIGN_BYTES;
    uint8_t digest[SIGN_DIGEST_BYTES];
    CryptDigest(CRYPT_ALG_SHA256, digest, image, data);
    if (!SignRsaVerify(key, digest, static_cast<const uint8_t*>(data) + image))
        return false;
    *imageBytes = image;
    return true;
}

void SignSetReleaseKey(const char* keyText) {
    ReleaseKey& release = Release();
    std::lock_guard<std::mutex> hold(release.lock);
    release.text = keyText ? keyText : RELEASE_KEY;
}
