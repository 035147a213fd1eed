#include "base/crypt/crypt.h"
#include "base/crypt/cryptest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<uint8_t> Keystream(const std::vector<uint8_t>& key, unsigned bytes) {
    HCryptKey handle = CryptKeyCreate(CRYPT_ALG_RC4, unsigned(key.size()), key.data());
    EXPECT_NE(handle, nullptr);
    const std::vector<uint8_t> zeros(bytes, 0);
    TArray<uint8_t> output;
    CryptKeyProcess(handle, &output, bytes, zeros.data());
    HandleClose(handle);
    return std::vector<uint8_t>(output.begin(), output.end());
}

} // namespace

TEST(Rc4, Rfc6229KeystreamAtOffsets) {
    struct Case {
        const char* key;
        unsigned offset;
        const char* stream;
    } cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
        {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = Keystream(CryptTestBytes(c.key), c.offset + 16);
        EXPECT_EQ(CryptTestHex(stream.data() + c.offset, 16), c.stream)
            << "key " << c.key << " offset " << c.offset;
    }
}

TEST(Rc4, TextVectorsAndRoundTrip) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
    };
    for (const Case& c : cases) {
        const unsigned bytes = unsigned(std::strlen(c.plain));
        HCryptKey encrypt = CryptKeyCreate(CRYPT_ALG_RC4, unsigned(std::strlen(c.key)), c.key);
        TArray<uint8_t> cipher;
        CryptKeyProcess(encrypt, &cipher, bytes, c.plain);
        EXPECT_EQ(CryptTestHex(cipher.Ptr(), cipher.Count()), c.cipher) << "key " << c.key;

        HCryptKey decrypt = CryptKeyCreate(CRYPT_ALG_RC4, unsigned(std::strlen(c.key)), c.key);
        TArray<uint8_t> plain;
        CryptKeyProcess(decrypt, &plain, cipher.Count(), cipher.Ptr());
        EXPECT_EQ(std::string(plain.begin(), plain.end()), c.plain)
            << "the same operation decrypts";
        HandleClose(encrypt);
        HandleClose(decrypt);
    }
}

TEST(Rc4, StateContinuesFromCallToCall) {
    const std::vector<uint8_t> key = CryptTestBytes("0102030405060708090a0b0c0d0e0f10");
    const std::vector<uint8_t> whole = Keystream(key, 40);
    const std::vector<uint8_t> input = CryptTestMessage(40);

    // Splits off the 8-byte steps of the word path as well as on them.
    const unsigned splits[][2] = {{10, 30}, {0, 40}, {1, 39}, {40, 0}, {13, 27}, {16, 24}};
    for (const auto& split : splits) {
        HCryptKey handle = CryptKeyCreate(CRYPT_ALG_RC4, unsigned(key.size()), key.data());
        TArray<uint8_t> first;
        TArray<uint8_t> second;
        CryptKeyProcess(handle, &first, split[0], input.data());
        CryptKeyProcess(handle, &second, split[1], input.data() + split[0]);
        HandleClose(handle);
        ASSERT_EQ(first.Count(), split[0]) << "the output takes exactly the processed bytes";
        ASSERT_EQ(second.Count(), split[1]);
        for (unsigned i = 0; i < 40; ++i) {
            const uint8_t got = i < split[0] ? first[i] : second[i - split[0]];
            EXPECT_EQ(got, uint8_t(input[i] ^ whole[i]))
                << "byte " << i << " after a split at " << split[0];
        }
    }
}

TEST(Rc4, KeystreamMatchesTheCipherOfZeros) {
    const uint8_t key[] = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> zeros(300, 0);
    Rc4State cipher;
    Rc4Init(&cipher, key, sizeof(key));
    std::vector<uint8_t> expected(300);
    Rc4Process(&cipher, expected.data(), zeros.data(), expected.size());
    // Pieces of odd lengths and across the 8-byte steps, continuing one state.
    const unsigned pieces[] = {3, 8, 13, 1, 64, 211};
    Rc4State stream;
    Rc4Init(&stream, key, sizeof(key));
    std::vector<uint8_t> got(300);
    unsigned at = 0;
    for (unsigned bytes : pieces) {
        Rc4Keystream(&stream, got.data() + at, bytes);
        at += bytes;
    }
    ASSERT_EQ(at, got.size());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(CryptTestHex(got.data() + 256, 16), "1cfcf62b03eddb641d77dfcf7f8d8c93");
}
