/*
 * Checks digests, key material and RC4 key handles by fixed reference values, by pairs of inputs
 * that must give equal results, and by misuse that must end the process. Message bytes and hex
 * conversion come from the helpers in cryptest.h, and each test builds its own data. Tests that
 * create keys close them, and one compares the handle count before and after to prove it.
 */
#include "base/crypt/crypt.h"
#include "base/crypt/cryptest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Not for empty input: the expectation inside would fail, so the refusal has its own test.
std::string Material(const std::vector<uint8_t>& input) {
    TArray<uint8_t> output;
    EXPECT_TRUE(CryptKeyMaterial(CRYPT_ALG_RC4, 0, unsigned(input.size()), input.data(), &output));
    return CryptTestHex(output.Ptr(), output.Count());
}

} // namespace

TEST(Crypt, BuffersDigestAsTheirConcatenation) {
    const std::vector<uint8_t> message = CryptTestMessage(130);
    const unsigned algorithms[] = {CRYPT_ALG_SHA1, CRYPT_ALG_SHA256};
    for (unsigned algorithm : algorithms) {
        uint8_t whole[CRYPT_SHA256_BYTES];
        CryptDigest(algorithm, whole, unsigned(message.size()), message.data());
        // Both ends are included, so either half can be empty. 130 bytes span two full 64-byte
        // hash blocks and 2 more, which puts splits before, on and after the block boundaries at
        // 64 and 128.
        for (unsigned split = 0; split <= message.size(); ++split) {
            // An empty third buffer between the halves changes nothing.
            const unsigned bytes[] = {split, 0, unsigned(message.size()) - split};
            const void* data[] = {message.data(), nullptr, message.data() + split};
            uint8_t parts[CRYPT_SHA256_BYTES];
            CryptDigestBuffers(algorithm, parts, 3, bytes, data);
            // The length choice relies on CRYPT_ALG_SHA1 being 0. The buffers fit the longer
            // digest, so for SHA-1 the last 12 bytes are unset and must stay out of the
            // comparison.
            EXPECT_EQ(std::memcmp(parts, whole, algorithm ? 32 : 20), 0)
                << "algorithm " << algorithm << " split after " << split << " bytes";
        }
        uint8_t none[CRYPT_SHA256_BYTES];
        uint8_t empty[CRYPT_SHA256_BYTES];
        CryptDigestBuffers(algorithm, none, 0, nullptr, nullptr);
        CryptDigest(algorithm, empty, 0, nullptr);
        EXPECT_EQ(std::memcmp(none, empty, algorithm ? 32 : 20), 0)
            << "no buffers digest as the empty message";
    }
}

TEST(Crypt, KeyMaterialMatchesReference) {
    // Reference values from the folding and five-round mix written out in Python.
    struct Case {
        const char* input;
        const char* material;
    } cases[] = {
        {"0102030405060708", "a0cde7af29185cee8ebfa0856ed071c1aee8f02c"},
        {"0000000000000000", "7e585b69fd3aedcd584c6385e0f850172c26ede7"},
        {"5a", "32587f585134007efee1881ba3bc14db1d17ded8"},
        {"000102030405060708090a0b0c0d0e0f10111213", "ef131f7fcc999ef1cd7f60052d8f30807cb7bffb"},
        {"0b30557a9fc4e90e33587da2c7ec11365b80a5caef14395e83a8cdf2173c6186abd0f51a3f6489aed3f81d4"
         "267",
         "08f48cbd5af90b0ec3db85051e32cd369e81b6e5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Material(CryptTestBytes(c.input)), c.material) << "input " << c.input;
}

TEST(Crypt, KeyMaterialFoldsInputToTwentyBytes) {
    // 8 bytes repeat as bytes 0-7, 0-7, 0-3; longer input XORs onto the start again.
    const std::vector<uint8_t> key = CryptTestBytes("1122334455667788");
    EXPECT_EQ(Material(key), Material(CryptTestBytes("1122334455667788112233445566778811223344")));

    // Three bytes past 20 wrap onto bytes 0 to 2. Subtracting 20 equals the modulo in
    // CryptKeyMaterial only while the message is shorter than 40 bytes.
    std::vector<uint8_t> longer = CryptTestMessage(23);
    std::vector<uint8_t> folded(longer.begin(), longer.begin() + 20);
    for (unsigned p = 20; p < longer.size(); ++p)
        folded[p - 20] ^= longer[p];
    EXPECT_EQ(Material(longer), Material(folded));
}

TEST(Crypt, KeyMaterialFromNoBytesIsRefused) {
    TArray<uint8_t> output;
    // Starts non-empty, so the zero count below proves that the refusal cleared the output.
    output.SetCount(3);
    const uint8_t byte = 1;
    EXPECT_FALSE(CryptKeyMaterial(CRYPT_ALG_RC4, 0, 0, &byte, &output));
    EXPECT_EQ(output.Count(), 0u);
    EXPECT_EQ(CryptKeyCreate(CRYPT_ALG_RC4, 0, &byte), nullptr) << "a key of no bytes is refused";
}

TEST(Crypt, RecordKeyDecryptsWhatItEncrypted) {
    uint32_t chunks = 0;
    uint32_t inUseBefore = 0;
    HandleGetCounts(&chunks, &inUseBefore);

    // The text decoder's path: 8 key bytes -> 20 bytes of material -> RC4 over the payload.
    const std::vector<uint8_t> recordKey = CryptTestBytes("0102030405060708");
    const char payload[] = "The quick brown fox jumps over the lazy dog";
    TArray<uint8_t> material;
    ASSERT_TRUE(CryptKeyMaterial(CRYPT_ALG_RC4, 0, 8, recordKey.data(), &material));
    ASSERT_EQ(material.Count(), CRYPT_KEY_MATERIAL_BYTES);

    HCryptKey key = CryptKeyCreate(CRYPT_ALG_RC4, material.Count(), material.Ptr());
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->kindName, "HCryptKey");
    EXPECT_EQ(key->accessKey, 0x63727970u) << "access key 'cryp'";
    TArray<uint8_t> cipher;
    // sizeof takes in the closing zero, 44 bytes in all, so the decrypted buffer can be compared
    // as a C string.
    CryptKeyProcess(key, &cipher, sizeof(payload), payload);
    EXPECT_NE(std::memcmp(cipher.Ptr(), payload, sizeof(payload)), 0);
    HandleClose(key);

    // Encrypting has moved the first key along its keystream, so decrypting needs a new key that
    // starts from the beginning.
    key = CryptKeyCreate(CRYPT_ALG_RC4, material.Count(), material.Ptr());
    TArray<uint8_t> plain;
    CryptKeyProcess(key, &plain, cipher.Count(), cipher.Ptr());
    EXPECT_STREQ(reinterpret_cast<const char*>(plain.Ptr()), payload);
    HandleClose(key);

    uint32_t inUseAfter = 0;
    HandleGetCounts(&chunks, &inUseAfter);
    EXPECT_EQ(inUseAfter, inUseBefore) << "closed keys give back their handles";
}

TEST(Crypt, ProcessingInPlaceOverTheOutput) {
    // Two keys from the same bytes, because one key used twice would give the second call later
    // keystream bytes and a different result.
    const std::vector<uint8_t> key = CryptTestBytes("0102030405");
    HCryptKey first = CryptKeyCreate(CRYPT_ALG_RC4, unsigned(key.size()), key.data());
    HCryptKey second = CryptKeyCreate(CRYPT_ALG_RC4, unsigned(key.size()), key.data());
    const std::vector<uint8_t> message = CryptTestMessage(40);
    TArray<uint8_t> copied;
    CryptKeyProcess(first, &copied, unsigned(message.size()), message.data());
    TArray<uint8_t> inPlace;
    inPlace.Append(message.data(), unsigned(message.size()));
    CryptKeyProcess(second, &inPlace, inPlace.Count(), inPlace.Ptr());
    EXPECT_EQ(CryptTestHex(inPlace.Ptr(), inPlace.Count()),
              CryptTestHex(copied.Ptr(), copied.Count()));
    HandleClose(first);
    HandleClose(second);
}

TEST(Crypt, WipeZeroesExactlyTheBytesGiven) {
    // Eight start offsets with every length from 0 to 79 try each alignment within 8 bytes. The
    // furthest wipe ends at 7 + 79 = 86, so at least 10 bytes of the 96 remain behind it to show
    // an overrun.
    for (size_t at = 0; at < 8; ++at) {
        for (size_t bytes = 0; bytes < 80; ++bytes) {
            uint8_t buffer[96];
            std::memset(buffer, 0xA5, sizeof(buffer));
            CryptWipe(buffer + at, bytes);
            for (size_t i = 0; i < sizeof(buffer); ++i)
                ASSERT_EQ(buffer[i], i >= at && i < at + bytes ? 0 : 0xA5)
                    << "at " << at << ", " << bytes << " bytes, byte " << i;
        }
    }
}

TEST(CryptDeath, MisuseIsFatal) {
    uint8_t digest[CRYPT_SHA256_BYTES];
    const uint8_t key[4] = {1, 2, 3, 4};
    // 2 is CRYPT_ALG_RC4, a valid value elsewhere but not a digest.
    EXPECT_EXIT(CryptDigest(2, digest, 3, "abc"), ::testing::ExitedWithCode(1),
                "No valid case for switch variable 'algorithm'");
    EXPECT_EXIT(CryptKeyCreate(CRYPT_ALG_SHA1, 4, key), ::testing::ExitedWithCode(1),
                "No valid case for switch variable 'algorithm'");
    // The expected text names buffer, not data: CryptDigest passes the address of its null
    // pointer, so the array check in CryptDigestBuffers holds and the hash update's own assertion
    // stops it.
    EXPECT_EXIT(CryptDigest(CRYPT_ALG_SHA1, digest, 3, nullptr), ::testing::ExitedWithCode(1),
                "buffer \\|\\| !bytes");
    EXPECT_EXIT(CryptDigest(CRYPT_ALG_SHA256, digest, 3, nullptr), ::testing::ExitedWithCode(1),
                "buffer \\|\\| !bytes");
    // The handle is live and valid; it is the access key of another kind that makes the lookup
    // fatal.
    EXPECT_EXIT(
        {
            HCryptKey handle = CryptKeyCreate(CRYPT_ALG_RC4, 4, key);
            HandleLookup(handle, HandleKey("file"));
        },
        ::testing::ExitedWithCode(1), "rec->accessKey \\(0x63727970\\)");
}
