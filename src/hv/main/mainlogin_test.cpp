#include "hv/main/maintest.h"

#include <cstdio>

namespace {

// A field of the golden record: its offset and its bytes in hex.
struct Field {
    uint32_t offset;
    const char* hex;
};

std::vector<uint8_t> Golden(std::initializer_list<Field> fields) {
    std::vector<uint8_t> bytes(MAIN_LOGIN_RECORD_BYTES, 0);
    for (const Field& field : fields) {
        const std::string hex = field.hex;
        for (size_t i = 0; i + 1 < hex.size(); i += 3)
            bytes.at(field.offset + i / 3) = uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::vector<uint8_t> Build() {
    uint8_t record[MAIN_LOGIN_RECORD_BYTES];
    std::fill(record, record + MAIN_LOGIN_RECORD_BYTES, 0xCC);
    MainBuildLoginRecord(record);
    return std::vector<uint8_t>(record, record + MAIN_LOGIN_RECORD_BYTES);
}

std::u16string Repeat(char16_t c, size_t count) {
    return std::u16string(count, c);
}

// The UTF-16 units of a text field.
std::u16string Units(const std::vector<uint8_t>& record, uint32_t offset, unsigned chars) {
    std::u16string units;
    for (unsigned i = 0; i < chars; ++i)
        units.push_back(char16_t(record[offset + 2 * i] | (record[offset + 2 * i + 1] << 8)));
    return units;
}

std::string Diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    for (size_t i = 0; i < want.size(); ++i) {
        if (got[i] != want[i]) {
            char text[96];
            std::snprintf(text, sizeof(text), "first difference at byte %zu: %02X, expected %02X",
                          i, got[i], want[i]);
            return text;
        }
    }
    return "";
}

// The fake preferences answer flag n with 0xF000 + n, enum n with 0xE000 + n and value n
// with 0xD000 + n, so a field read from the wrong preference shows.
TEST_F(MainTest, LoginRecordGoldenBytes) {
    ParamSetFlag(PARAM_FLAG_START_BIT1, 1);
    ParamSetString(PARAM_STRING_EMAIL, u"a@b.example");
    ParamSetString(PARAM_STRING_PASSWORD, u"pw1");
    Fake().prefEmail = u"unused@pref";
    Fake().prefCharacter = u"Vel";
    Fake().keys[0] = Fake().keys[1] = Fake().keys[2] = true;
    const std::vector<uint8_t> want = Golden({
        {0, "02 00 00 00"},
        {4, "36 F0 00 00"},
        {8, "4E F0 00 00"},
        {12, "61 00 40 00 62 00 2E 00 65 00 78 00 61 00 6D 00 70 00 6C 00 65 00"},
        {524, "01 00 00 00"},
        {528, "2C F0 00 00"},
        {532, "37 F0 00 00"},
        {536, "38 F0 00 00"},
        {540, "70 00 77 00 31 00"},
        {1052, "56 00 65 00 6C 00"},
        {1092, "02 E0 00 00"},
        {1096, "04 E0 00 00"},
        {1100, "05 E0 00 00"},
        {1104, "16 D0 00 00"},
        {1108, "54 F0 00 00"},
        {1112, "27 D0 00 00"},
        {1116, "1B D0 00 00"},
        {1120, "18 D0 00 00"},
        {1124, "19 D0 00 00"},
        {1128, "1A D0 00 00"},
        {1132, "1C D0 00 00"},
        {1136, "13 D0 00 00"},
    });
    const std::vector<uint8_t> got = Build();
    EXPECT_EQ(got, want) << Diff(got, want);
}

TEST_F(MainTest, LoginRecordFlagBits) {
    const struct {
        std::vector<unsigned> flags;
        uint8_t bits;
    } cases[] = {
        {{}, 0}, {{PARAM_FLAG_START_BIT0}, 1}, {{PARAM_FLAG_START_BIT0, PARAM_FLAG_START_BIT1}, 3}};
    for (const auto& c : cases) {
        ClearParams();
        for (unsigned flag : c.flags)
            ParamSetFlag(flag, 1);
        EXPECT_EQ(Build()[MAIN_LOGIN_FLAGS], c.bits);
    }
}

TEST_F(MainTest, LoginRecordTextsFallBackAndAreCut) {
    struct Case {
        const char* name;
        std::u16string email;     // command line
        std::u16string character; // command line
        std::u16string password;
        const char16_t* prefEmail;
        const char16_t* prefCharacter;
        std::u16string wantEmail; // units before the terminator
        std::u16string wantCharacter;
        std::u16string wantPassword;
    };
    const std::u16string longEmail = Repeat(u'e', 300);
    const std::u16string longPassword = Repeat(u'p', 300);
    const Case cases[] = {
        {"empty switches take the stored texts", u"", u"", u"", u"stored@pref", u"Stored",
         u"stored@pref", u"Stored", u""},
        {"switches win over the stored texts", u"cmd@line", u"Cmd", u"pw", u"stored@pref",
         u"Stored", u"cmd@line", u"Cmd", u"pw"},
        {"long texts are cut to the field", longEmail, Repeat(u'c', 30), longPassword, u"", u"",
         Repeat(u'e', 255), Repeat(u'c', 19), Repeat(u'p', 255)},
        {"long stored texts are cut too", u"", u"", u"", u"", u"abcdefghijklmnopqrstuvwxyz", u"",
         u"abcdefghijklmnopqrs", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearParams();
        ParamSetString(PARAM_STRING_EMAIL, c.email.c_str());
        ParamSetString(PARAM_STRING_CHARACTER, c.character.c_str());
        ParamSetString(PARAM_STRING_PASSWORD, c.password.c_str());
        Fake().prefEmail = c.prefEmail;
        Fake().prefCharacter = c.prefCharacter;
        const std::vector<uint8_t> record = Build();
        const std::u16string email = Units(record, MAIN_LOGIN_EMAIL, MAIN_LOGIN_EMAIL_CHARS);
        const std::u16string character =
            Units(record, MAIN_LOGIN_CHARACTER, MAIN_LOGIN_CHARACTER_CHARS);
        const std::u16string password =
            Units(record, MAIN_LOGIN_PASSWORD, MAIN_LOGIN_PASSWORD_CHARS);
        EXPECT_EQ(email, c.wantEmail + Repeat(0, MAIN_LOGIN_EMAIL_CHARS - c.wantEmail.size()));
        EXPECT_EQ(character,
                  c.wantCharacter + Repeat(0, MAIN_LOGIN_CHARACTER_CHARS - c.wantCharacter.size()));
        EXPECT_EQ(password,
                  c.wantPassword + Repeat(0, MAIN_LOGIN_PASSWORD_CHARS - c.wantPassword.size()));
    }
}

TEST_F(MainTest, LoginRecordKeysHeldOnlyWithAllThree) {
    for (unsigned mask = 0; mask < 8; ++mask) {
        for (unsigned key = 0; key < 3; ++key)
            Fake().keys[key] = (mask >> key) & 1;
        EXPECT_EQ(Build()[MAIN_LOGIN_KEYS_HELD], mask == 7 ? 1 : 0) << "keys held: " << mask;
    }
}

TEST_F(MainTest, LoginRecordWithoutAStoredTextIsFatal) {
    Fake().prefEmail = nullptr;
    EXPECT_DEATH(Build(), "email");
    Fake().prefEmail = u"";
    Fake().prefCharacter = nullptr;
    EXPECT_DEATH(Build(), "securityCharacterName");
}

} // namespace
