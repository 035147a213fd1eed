#include "hv/sign/signapi.h"

#include "hv/sign/signtestkey.h"

#include "base/crypt/crypt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace signtest;

// RSASSA-PKCS1-v1_5 with SHA-256 of "abc" under the test key, computed apart from this code.
const std::string ABC_SIGNATURE =
    "086c3b00cf9258ec305c0abb1ef2eea113d7ae2428e4df8a4c07dbad48cfa417"
    "6b0e9029f6fa9bcfa6343f9101c67d9f3a574826ec5361190609d544ebfff3f7"
    "fa631414ba90aa4f1321bb70afea18d5423d059ca79f03285d87f98badbb71b3"
    "cf436695ef8e24cfc20864a28d5ed9ddeb32b5bf6b694ca6eba91872538ba375"
    "675b46eeb26d17e1ec56ae79de6c4fbabff0d01f676675db1bb0a33090ea2f75"
    "bb2464ba0f9f199090f4ae4e8c7aa797c1fa89562ca3f4be6983527739d6b9e8"
    "840dec8cfd4f1b29314b130f77ad8a4eb39b1461adc7941e8732c267582b844e"
    "5608fd6818be16850e0e271aca59823a3996f44ff8bf94b70b07cb9a572c6cc8";

std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<uint8_t> Signed(const std::vector<uint8_t>& image) {
    SignKey key;
    EXPECT_TRUE(SignParseKey(PrivateText().c_str(), &key));
    std::vector<uint8_t> file = image;
    file.resize(image.size() + SIGN_BYTES);
    EXPECT_TRUE(SignProgram(key, image.data(), unsigned(image.size()), file.data() + image.size()));
    SignWipeKey(&key);
    return file;
}

class Sign : public ::testing::Test {
protected:
    void SetUp() override { SignSetReleaseKey(PublicText().c_str()); }
    void TearDown() override { SignSetReleaseKey(nullptr); }
};

} // namespace

TEST_F(Sign, MatchesAnIndependentSignature) {
    SignKey key;
    ASSERT_TRUE(SignParseKey(PrivateText().c_str(), &key));
    uint8_t digest[SIGN_DIGEST_BYTES];
    CryptDigest(CRYPT_ALG_SHA256, digest, 3, "abc");
    uint8_t signature[SIGN_BYTES];
    ASSERT_TRUE(SignRsaSign(key, digest, signature));
    EXPECT_EQ(std::vector<uint8_t>(signature, signature + SIGN_BYTES), Hex(ABC_SIGNATURE));
    std::vector<uint8_t> golden = Hex(ABC_SIGNATURE);
    EXPECT_TRUE(SignRsaVerify(key, digest, golden.data()));
}

TEST_F(Sign, ProgramFileVerifiesOnlyWhenWhole) {
    std::vector<uint8_t> image(5000);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7 + 1);
    const std::vector<uint8_t> good = Signed(image);

    unsigned imageBytes = 1;
    ASSERT_TRUE(SignVerifyProgram(good.data(), unsigned(good.size()), &imageBytes));
    EXPECT_EQ(imageBytes, image.size()) << "the image comes back without its signature";

    struct Case {
        const char* what;
        size_t offset; // byte flipped
    };
    const Case altered[] = {
        {"first image byte", 0},
        {"middle image byte", 2500},
        {"last image byte", 4999},
        {"first signature byte", 5000},
        {"last signature byte", 5000 + SIGN_BYTES - 1},
    };
    for (const Case& c : altered) {
        std::vector<uint8_t> file = good;
        file[c.offset] ^= 0x01;
        imageBytes = 1;
        EXPECT_FALSE(SignVerifyProgram(file.data(), unsigned(file.size()), &imageBytes)) << c.what;
        EXPECT_EQ(imageBytes, 0u) << c.what;
    }

    // Missing signature: the bare image, a file shorter than a signature, none at all.
    EXPECT_FALSE(SignVerifyProgram(image.data(), unsigned(image.size()), &imageBytes));
    EXPECT_FALSE(SignVerifyProgram(good.data(), SIGN_BYTES - 1, &imageBytes));
    EXPECT_FALSE(SignVerifyProgram(good.data(), 0, &imageBytes));
    EXPECT_FALSE(SignVerifyProgram(nullptr, 0, &imageBytes));
    // Cut off or trailing bytes move the signature.
    EXPECT_FALSE(SignVerifyProgram(good.data(), unsigned(good.size() - 1), &imageBytes));
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(SignVerifyProgram(longer.data(), unsigned(longer.size()), &imageBytes));
}

TEST_F(Sign, OtherKeysAndForgedRepresentativesAreRefused) {
    std::vector<uint8_t> image = {'H', 'v'};
    std::vector<uint8_t> file = Signed(image);
    unsigned imageBytes = 0;
    SignSetReleaseKey(nullptr); // the built-in release key did not sign it
    EXPECT_FALSE(SignVerifyProgram(file.data(), unsigned(file.size()), &imageBytes));
    SignSetReleaseKey(PublicText().c_str());
    EXPECT_TRUE(SignVerifyProgram(file.data(), unsigned(file.size()), &imageBytes));

    // A representative equal to the modulus, or all ones, is no signature.
    std::vector<uint8_t> modulus = Hex(TEST_MODULUS);
    std::copy(modulus.begin(), modulus.end(), file.begin() + 2);
    EXPECT_FALSE(SignVerifyProgram(file.data(), unsigned(file.size()), &imageBytes));
    std::fill(file.begin() + 2, file.end(), 0xFF);
    EXPECT_FALSE(SignVerifyProgram(file.data(), unsigned(file.size()), &imageBytes));
    std::fill(file.begin() + 2, file.end(), 0x00);
    EXPECT_FALSE(SignVerifyProgram(file.data(), unsigned(file.size()), &imageBytes));
}

TEST_F(Sign, KeyTextIsCheckedAndAPublicKeyCannotSign) {
    struct Case {
        std::string text;
        bool ok;
        bool isPrivate;
    };
    const Case cases[] = {
        {PrivateText(), true, true},
        {PublicText(), true, false},
        {"n=" + TEST_MODULUS + "\r\ne=10001\r\n", true, false},
        {"e=10001\n", false, false},
        {"n=" + TEST_MODULUS + "\n", false, false},
        {"n=" + TEST_MODULUS.substr(1) + "\ne=10001\n", false, false}, // 2044 bits
        {"n=" + TEST_MODULUS + "00\ne=10001\n", false, false},         // 2056 bits
        {"n=" + TEST_MODULUS.substr(0, 511) + "g\ne=10001\n", false, false},
        {"n=" + TEST_MODULUS + "\ne=10000\n", false, false}, // even exponent
        {"n=" + TEST_MODULUS + "\ne=1\n", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SignKey key;
        EXPECT_EQ(SignParseKey(c.text.c_str(), &key), c.ok) << c.text.substr(0, 24);
        EXPECT_EQ(key.hasPrivate, c.isPrivate) << c.text.substr(0, 24);
        uint8_t digest[SIGN_DIGEST_BYTES] = {};
        uint8_t signature[SIGN_BYTES];
        EXPECT_EQ(SignRsaSign(key, digest, signature), c.isPrivate);
    }
    // A release key that does not parse verifies nothing.
    std::vector<uint8_t> file = Signed({1, 2, 3});
    unsigned imageBytes = 0;
    SignSetReleaseKey("n=00\ne=3\n");
    EXPECT_FALSE(SignVerifyProgram(file.data(), unsigned(file.size()), &imageBytes));
}
