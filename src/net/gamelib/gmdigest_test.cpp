#include <gtest/gtest.h>

#include <string>

#include "net/gamelib/gmapi.h"

namespace {

std::string Hex(const uint8_t* bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < GM_DIGEST_BYTES; ++i)
        (text += digits[bytes[i] >> 4]) += digits[bytes[i] & 15];
    return text;
}

// Expected values: SHA-1 of the UTF-16LE bytes, each four-byte group reversed.
TEST(GmDigest, CredentialDigestFoldsOnlyAsciiCapitalsOfTheName) {
    const struct {
        const char16_t* name;
        const char16_t* password;
        const char* digest;
    } cases[] = {
        {u"AbC", u"PwD", "71e4daf85e1d1293b7bc9af19145d42b6a8fb20c"},
        {u"\u00C4Zz", u"x\u00C9Y", "128fe52070387e1df80f3ee7f96f1f67305f51cd"},
        {u"Name", u"", "47b018ce3da27a10edb2a91a1416d3325f65028e"},
    };
    for (const auto& c : cases) {
        uint8_t digest[GM_DIGEST_BYTES];
        GmCredentialDigest(c.name, c.password, digest);
        EXPECT_EQ(Hex(digest), c.digest);
    }
}

TEST(GmDigest, ChallengeResponse) {
    uint8_t digest[GM_DIGEST_BYTES];
    GmCredentialDigest(u"AbC", u"PwD", digest);
    uint8_t response[GM_DIGEST_BYTES];
    GmChallengeResponse(0x01020304, 0xA0B0C0D0, digest, response);
    EXPECT_EQ(Hex(response), "e5833954a358c4dfdeb36dbc659be066d99cc5ab");
}

TEST(GmTerritory, CompatibilityAndLanguages) {
    const struct {
        int territory;
        int other;
        int compatible;
    } pairs[] = {
        {3, 0, 1},
        {0, 4, 1},
        {5, 6, 0},
        {6, 6, 1},
        {5, 0, 0},
        {5, TERRITORY_ANY, 0},
        {6, TERRITORY_ANY, 0},
        {2, TERRITORY_ANY, 1},
        {7, 0, 0},
        {0, 7, 0},
        {7, TERRITORY_ANY, 0},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(GmTerritoryIsCompatible(p.territory, p.other), p.compatible)
            << p.territory << " with " << p.other;

    unsigned count = 0;
    const int* list = GmLanguageGetList(2, &count);
    EXPECT_EQ(std::vector<int>(list, list + count), (std::vector<int>{0, 2, 3, 4, 5, 9, 10}));
    list = GmLanguageGetList(4, &count);
    EXPECT_EQ(std::vector<int>(list, list + count), std::vector<int>{0});
    EXPECT_EQ(GmLanguageValidate(2, 9), 9);
    EXPECT_EQ(GmLanguageValidate(2, 1), 0);
    EXPECT_EQ(GmLanguageValidate(1, 3), 0);
    EXPECT_EQ(GmLanguageValidate(1, 0), 0);
}

TEST(GmTerritory, ContentAdjustAndPasswordLength) {
    const struct {
        uint32_t a[2];
        uint32_t type;
        uint32_t wantA[2];
        uint32_t wantB[2];
    } cases[] = {
        {{0, 0}, 1, {0, 0}, {0, 0}},
        {{0x100, 1u << 30}, 10, {0x12D, 1u << 30}, {0, 0}},
        {{0, 1u << 30}, 12, {0x2D, 1u << 30}, {0, 0}},
        {{0, 1u << 30}, 3, {0x3F, 1u << 30}, {0x20000, 1}},
    };
    for (const auto& c : cases) {
        uint32_t a[2] = {c.a[0], c.a[1]};
        uint32_t b[2] = {0, 0};
        GmContentAdjust(a, b, c.type);
        EXPECT_EQ(a[0], c.wantA[0]) << c.type;
        EXPECT_EQ(a[1], c.wantA[1]) << c.type;
        EXPECT_EQ(b[0], c.wantB[0]) << c.type;
        EXPECT_EQ(b[1], c.wantB[1]) << c.type;
    }
    EXPECT_EQ(GmPasswordIsValid(u"abcdef"), 0);
    EXPECT_EQ(GmPasswordIsValid(u"abcdefg"), 1);
}

} // namespace
