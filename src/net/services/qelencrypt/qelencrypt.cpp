#include "net/services/qelencrypt/qelencryptint.h"

#include "base/crypt/crypt.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/bignum.h"
#include "net/gamelib/gmapi.h"
#include "net/msg/msgparams.h"

namespace {

// The SHA-1 of an empty label.
constexpr uint8_t s_labelHash[CARD_HASH_BYTES] = {0xDA, 0x39, 0xA3, 0xEE, 0x5E, 0x6B, 0x4B,
                                                  0x0D, 0x32, 0x55, 0xBF, 0xEF, 0x95, 0x60,
                                                  0x18, 0x90, 0xAF, 0xD8, 0x07, 0x09};

} // namespace

void CardSha1(const void* data, unsigned bytes, uint8_t digest[CARD_HASH_BYTES]) {
    // The digest service keeps each word least significant byte first.
    uint8_t words[CARD_HASH_BYTES];
    CryptDigest(CRYPT_ALG_SHA1, words, bytes, data);
    for (unsigned k = 0; k < CARD_HASH_BYTES; ++k)
        digest[k] = words[(k & ~3u) + 3 - (k & 3)];
}

void CardDataMaskXor(const uint8_t* seed, unsigned seedBytes, uint8_t* target,
                     unsigned targetBytes) {
    ASSERT(seed && target);
    uint8_t counter[4];
    const unsigned sizes[] = {seedBytes, 4};
    const void* parts[] = {seed, counter};
    for (uint32_t c = 0; targetBytes; ++c) {
        counter[0] = uint8_t(c >> 24);
        counter[1] = uint8_t(c >> 16);
        counter[2] = uint8_t(c >> 8);
        counter[3] = uint8_t(c);
        uint8_t words[CARD_HASH_BYTES];
        CryptDigestBuffers(CRYPT_ALG_SHA1, words, 2, sizes, parts);
        const unsigned part = targetBytes < CARD_HASH_BYTES ? targetBytes : CARD_HASH_BYTES;
        for (unsigned k = 0; k < part; ++k)
            target[k] ^= words[(k & ~3u) + 3 - (k & 3)];
        target += part;
        targetBytes -= part;
    }
}

unsigned CardDataEncryptWith(const CardKey& key, const uint8_t seed[CARD_HASH_BYTES],
                             unsigned destBytes, uint8_t* dest, const char16_t* first,
                             const char16_t* second) {
    ASSERT(dest && first && second);
    ASSERTMSG(destBytes >= CARD_BLOCK_BYTES, "dstBytes >= outBytes");
    TArray<char16_t> text;
    StrAppendPrintf(&text, u"%s:%s", first, second);
    const unsigned srcBytes = StrUtf8Bytes(text.Ptr(), STR_ALL) - 1;
    if (srcBytes > CARD_TEXT_MAX_BYTES) {
        LogMsgA(1, "CardDataEncrypt: card data of %u bytes refused", srcBytes);
        CryptWipe(text.Ptr(), text.Count() * sizeof(char16_t));
        return 0;
    }

    uint8_t em[CARD_BLOCK_BYTES] = {};
    uint8_t* maskedSeed = em + 1;
    uint8_t* db = em + 1 + CARD_HASH_BYTES;
    const unsigned dbBytes = CARD_BLOCK_BYTES - 1 - CARD_HASH_BYTES;
    for (unsigned k = 0; k < CARD_HASH_BYTES; ++k) {
        maskedSeed[k] = seed[k];
        db[k] = s_labelHash[k];
    }
    em[CARD_BLOCK_BYTES - srcBytes - 1] = 0x01;
    char message[CARD_TEXT_MAX_BYTES + 1];
    StrToUtf8(message, text.Ptr(), sizeof(message));
    for (unsigned k = 0; k < srcBytes; ++k)
        em[CARD_BLOCK_BYTES - srcBytes + k] = uint8_t(message[k]);
    CardDataMaskXor(seed, CARD_HASH_BYTES, db, dbBytes);
    CardDataMaskXor(db, dbBytes, maskedSeed, CARD_HASH_BYTES);

    // The block is a big-endian number; the big numbers read little-endian.
    uint8_t little[CARD_BLOCK_BYTES];
    for (unsigned k = 0; k < CARD_BLOCK_BYTES; ++k)
        little[k] = em[CARD_BLOCK_BYTES - 1 - k];
    const CBigNum m(CARD_BLOCK_BYTES, little);
    const CBigNum n(CARD_BLOCK_BYTES, key.modulus);
    const CBigNum e(key.exponentBytes, key.exponent);
    CBigNum c;
    c.ModExp(m, e, n);

    // Always k bytes: a result with zero top words keeps its leading zero bytes.
    unsigned cBytes = 0;
    const uint8_t* cData = c.GetBytes(&cBytes);
    for (unsigned k = 0; k < CARD_BLOCK_BYTES; ++k)
        dest[CARD_BLOCK_BYTES - 1 - k] = k < cBytes ? cData[k] : 0;

    CryptWipe(em, sizeof(em));
    CryptWipe(little, sizeof(little));
    CryptWipe(message, sizeof(message));
    CryptWipe(text.Ptr(), text.Count() * sizeof(char16_t));
    return CARD_BLOCK_BYTES;
}

unsigned CardDataEncrypt(unsigned destBytes, uint8_t* dest, const char16_t* first,
                         const char16_t* second) {
    uint8_t seed[CARD_HASH_BYTES] = {};
    RandomPoolGetBytes(CARD_HASH_BYTES, seed);
    const CardKey key{CARD_KEY_MODULUS, CARD_KEY_EXPONENT, CARD_KEY_EXPONENT_BYTES};
    const unsigned written = CardDataEncryptWith(key, seed, destBytes, dest, first, second);
    CryptWipe(seed, sizeof(seed));
    return written;
}
