#include "tools/msgpeer/msgpeercard.h"

#include <algorithm>

#include "base/services/bignum.h"
#include "net/msg/msgparams.h"
#include "net/services/qelencrypt/qelencryptint.h"
#include "tools/msgpeer/msgpeerkeys.h"

std::vector<uint8_t> MsgPeerCardDecrypt(const std::vector<uint8_t>& cipher, const uint8_t* modulus,
                                        const uint8_t* exponent, unsigned exponentBytes) {
    std::vector<uint8_t> little(cipher.rbegin(), cipher.rend());
    const CBigNum c(CARD_BLOCK_BYTES, little.data());
    const CBigNum n(CARD_BLOCK_BYTES, modulus);
    const CBigNum d(exponentBytes, exponent);
    CBigNum m;
    m.ModExp(c, d, n);
    unsigned bytes = 0;
    const uint8_t* data = m.GetBytes(&bytes);
    std::vector<uint8_t> em(CARD_BLOCK_BYTES, 0);
    for (unsigned k = 0; k < bytes && k < CARD_BLOCK_BYTES; ++k)
        em[CARD_BLOCK_BYTES - 1 - k] = data[k];
    return em;
}

std::string MsgPeerCardUnpad(std::vector<uint8_t> em) {
    if (em.size() != CARD_BLOCK_BYTES || em[0])
        return "";
    uint8_t* maskedSeed = em.data() + 1;
    uint8_t* db = em.data() + 1 + CARD_HASH_BYTES;
    const unsigned dbBytes = CARD_BLOCK_BYTES - 1 - CARD_HASH_BYTES;
    CardDataMaskXor(db, dbBytes, maskedSeed, CARD_HASH_BYTES);
    CardDataMaskXor(maskedSeed, CARD_HASH_BYTES, db, dbBytes);
    uint8_t labelHash[CARD_HASH_BYTES];
    CardSha1("", 0, labelHash);
    if (!std::equal(labelHash, labelHash + CARD_HASH_BYTES, db))
        return "";
    unsigned k = CARD_HASH_BYTES;
    while (k < dbBytes && !db[k])
        ++k;
    if (k == dbBytes || db[k] != 1)
        return "";
    return std::string(reinterpret_cast<char*>(db + k + 1), dbBytes - k - 1);
}

std::string MsgPeerCardText(const uint8_t* block, unsigned bytes) {
    if (bytes != CARD_BLOCK_BYTES)
        return "";
    return MsgPeerCardUnpad(MsgPeerCardDecrypt(std::vector<uint8_t>(block, block + bytes),
                                               CARD_KEY_MODULUS, MSGPEER_CARD_PRIVATE_EXPONENT,
                                               CARD_BLOCK_BYTES));
}
