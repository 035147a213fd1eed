#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/msg/msgparams.h"
#include "net/services/qelencrypt/qelencryptint.h"
#include "tools/msgpeer/msgpeercard.h"
#include "tools/msgpeer/msgpeerkeys.h"

namespace {

using Block = std::vector<uint8_t>;

Block Decrypt(const Block& cipher, const uint8_t* modulus, const uint8_t* exponent,
              unsigned exponentBytes) {
    return MsgPeerCardDecrypt(cipher, modulus, exponent, exponentBytes);
}

std::string Unpad(Block em) {
    return MsgPeerCardUnpad(std::move(em));
}

Block Encrypt(const char16_t* first, const char16_t* second, unsigned* written) {
    Block block(CARD_BLOCK_BYTES, 0xCC);
    *written = CardDataEncrypt(CARD_BLOCK_BYTES, block.data(), first, second);
    return block;
}

std::string Hex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
        (text += digits[bytes[i] >> 4]) += digits[bytes[i] & 15];
    return text;
}

TEST(CardData, DigestAndMaskKnownAnswers) {
    uint8_t digest[CARD_HASH_BYTES];
    CardSha1("abc", 3, digest);
    EXPECT_EQ(Hex(digest, CARD_HASH_BYTES), "a9993e364706816aba3e25717850c26c9cd0d89d");
    uint8_t target[24] = {};
    CardDataMaskXor(reinterpret_cast<const uint8_t*>("seed"), 4, target, 24);
    EXPECT_EQ(Hex(target, 24), "09d8db2214e56d4dec8f9a3099b851a46886fe3f682e3c4f");
}

TEST(CardData, BlockDecryptsToNumberAndCode) {
    unsigned first = 0;
    unsigned second = 0;
    const Block a = Encrypt(u"4111111111111111", u"123", &first);
    const Block b = Encrypt(u"4111111111111111", u"123", &second);
    ASSERT_EQ(first, CARD_BLOCK_BYTES);
    ASSERT_EQ(second, CARD_BLOCK_BYTES);
    EXPECT_NE(a, b) << "a fresh seed each time";
    EXPECT_EQ(Unpad(Decrypt(a, CARD_KEY_MODULUS, MSGPEER_CARD_PRIVATE_EXPONENT, 256)),
              "4111111111111111:123");
    EXPECT_EQ(Unpad(Decrypt(b, CARD_KEY_MODULUS, MSGPEER_CARD_PRIVATE_EXPONENT, 256)),
              "4111111111111111:123");
}

TEST(CardData, TextLimitCountsUtf8Bytes) {
    const std::u16string fits212(212, u'7');
    const std::u16string accents106(106, u'\u00E9'); // two UTF-8 bytes each
    const struct {
        const char* what;
        std::u16string first;
        std::u16string second;
        bool fits;
    } cases[] = {
        {"214 bytes", fits212, u"1", true},
        {"215 bytes", fits212, u"12", false},
        {"214 bytes of 108 characters", accents106, u"1", true},
        {"215 bytes of 109 characters", accents106, u"12", false},
    };
    for (const auto& c : cases) {
        unsigned written = 0;
        const Block block = Encrypt(c.first.c_str(), c.second.c_str(), &written);
        if (!c.fits) {
            EXPECT_EQ(written, 0u) << c.what;
            EXPECT_EQ(block, Block(CARD_BLOCK_BYTES, 0xCC)) << c.what << ": nothing written";
            continue;
        }
        EXPECT_EQ(written, CARD_BLOCK_BYTES) << c.what;
        std::string expected;
        for (const char16_t ch : c.first + u":" + c.second) {
            if (ch < 0x80)
                expected += char(ch);
            else
                (expected += char(0xC0 | (ch >> 6))) += char(0x80 | (ch & 0x3F));
        }
        EXPECT_EQ(Unpad(Decrypt(block, CARD_KEY_MODULUS, MSGPEER_CARD_PRIVATE_EXPONENT, 256)),
                  expected)
            << c.what;
    }
}

// With exponent 1 the block is the padded message itself, and a modulus just below it
// leaves a remainder whose top words are zero.
TEST(CardData, SmallResultKeepsLeadingZeros) {
    const uint8_t seed[CARD_HASH_BYTES] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                           11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const uint8_t one[] = {1};
    const Block allOnes(CARD_BLOCK_BYTES, 0xFF);
    Block em(CARD_BLOCK_BYTES);
    ASSERT_EQ(CardDataEncryptWith({allOnes.data(), one, 1}, seed, CARD_BLOCK_BYTES, em.data(),
                                  u"4000", u"99"),
              CARD_BLOCK_BYTES);
    EXPECT_EQ(Unpad(em), "4000:99");

    Block modulus(em.rbegin(), em.rend()); // em - 5, little-endian
    unsigned k = 0;
    for (unsigned borrow = 5; borrow; ++k) {
        const unsigned value = modulus[k];
        modulus[k] = uint8_t(value - borrow);
        borrow = value < borrow ? 1 : 0;
    }
    Block out(CARD_BLOCK_BYTES, 0xCC);
    ASSERT_EQ(CardDataEncryptWith({modulus.data(), one, 1}, seed, CARD_BLOCK_BYTES, out.data(),
                                  u"4000", u"99"),
              CARD_BLOCK_BYTES);
    Block expected(CARD_BLOCK_BYTES, 0);
    expected.back() = 5;
    EXPECT_EQ(out, expected);
}

} // namespace
