/*
 * Pins the text id that each error code, ban, portal sub-code and record kind turns into. The
 * expected strings are encoded from the same ids through the text engine, so no test depends on
 * the wording or language of a text. Where a text carries a parameter, a number or an address, the
 * tests look for the coded id at the front and for the plain part somewhere after it. The
 * reconnect address lives outside the record, so the test that sets it also clears it.
 */
#include "hv/ui/uierror.h"

#include <gtest/gtest.h>

#include "engine/text/textapi.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/ui/uimarkup.h"

namespace {

// The result is copied into a string before the local buffer goes away, so it can be kept and
// compared freely.
std::u16string Coded(uint32_t id) {
    TextBuffer buffer;
    return TextEncodeToBuffer(&buffer, id);
}

// The expected form of a text with its number: text 1240 wraps the coded inner text and takes the
// number as a plain string. The number is passed as text because its leading zeros count: code 5
// appears as 005. The final 0u ends the parameter list.
std::u16string Shown(uint32_t id, const char16_t* number) {
    TextBuffer buffer;
    const std::u16string inner = Coded(id);
    return TextEncodeParamsToBuffer(&buffer, 1240, TEXT_PARAM_CODED1, inner.c_str(),
                                    TEXT_PARAM_STR1 + 1, number, 0u);
}

// A text that does not parse marks the test as failed but does not stop it.
ExeAddr Address(const char16_t* text) {
    ExeAddr address;
    EXPECT_TRUE(ExeAddrFromString(&address, text, 6112));
    return address;
}

TEST(UiError, CodesTurnIntoTheirTexts) {
    // Several codes share one text: 3 and 241 give 1262, while 0, 224 and 999 give 1272. A few
    // codes, such as 45 and 224, get other texts inside certain record kinds or with a ban, but
    // here only the code itself counts.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {3, 1262}, {241, 1262}, {5, 1258},   {7, 1257},    {104, 1246}, {247, 99707},
        {0, 1272}, {224, 1272}, {999, 1272}, {186, 47358}, {45, 1271},  {133, 1245}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(UiErrorCodeText(code), Coded(text)) << "code " << code;
    EXPECT_EQ(UiErrorCodeShownText(5, UiErrorCodeText(5)), Shown(1258, u"005"))
        << "code 5 shows text 1240 with 1258 and 005";
}

TEST(UiError, CodesWithAParameterNameIt) {
    const std::pair<uint32_t, uint32_t> cases[] = {{25, 1273}, {29, 1274}, {31, 1275}};
    for (const auto& [code, text] : cases) {
        const std::u16string shown = UiErrorCodeParamText(code, u"Aria");
        // A search with rfind from position 0 can match only at the front. It works as a prefix
        // test because the parameter is encoded after the text's own id.
        EXPECT_EQ(shown.rfind(Coded(text), 0), 0u) << "code " << code;
        EXPECT_NE(shown.find(u"Aria"), std::u16string::npos) << "code " << code;
    }
    EXPECT_EQ(UiErrorCodeParamText(5, u"Aria"), Coded(1258)) << "other codes take no parameter";
}

TEST(UiError, BansByDurationAndType) {
    struct Case {
        uint32_t minutes, type, text, hours; // hours 0: no number
    };
    // Minutes are rounded up to whole hours: 61 gives 2 and 100 gives 2. The number is shown up to
    // 8759 hours; one minute more switches to a text without a number, such as 1315 instead of
    // 1322 for type 4. The largest minute count guards the rounding: adding 59 to it in 32 bits
    // would wrap to 58 and give 0 hours.
    const Case cases[] = {
        {0, 1, 1271, 0},
        {1, 1, 1319, 1},
        {61, 2, 1321, 2},
        {60, 99, 1323, 1},
        {8759 * 60, 4, 1322, 8759},
        {8759 * 60 + 1, 4, 1315, 0},
        {8759 * 60 + 1, 99, 1310, 0},
        {100, 30, 88053, 2},
        {0xFFFFFFFF, 5, 1309, 0},
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        const std::u16string expected =
            c.hours ? std::u16string(
                          TextEncodeParamsToBuffer(&buffer, c.text, TEXT_PARAM_NUM1, c.hours, 0u))
                    : Coded(c.text);
        EXPECT_EQ(UiErrorBanText(c.minutes, c.type), expected)
            << c.minutes << " minutes, type " << c.type;
    }
}

TEST(UiError, PortalSubCodes) {
    struct Case {
        uint32_t code, subCode, text, shown;
    };
    // A known sub-code is joined to the code as code * 10000 + subCode, so 175 with 1111 is shown
    // as 1751111. Sub-code 1033 has no text of its own here: it gets 1272 and the bare code 175.
    // Codes without a sub-code keep their own number.
    const Case cases[] = {
        {175, 1111, 39387, 1751111}, {179, 1001, 39379, 1791001}, {175, 1346, 81472, 1751346},
        {175, 1033, 1272, 175},      {173, 0, 40825, 173},        {5, 0, 1258, 5},
    };
    for (const Case& c : cases) {
        UiErrorRecord record = {};
        record.code = c.code;
        record.subCode = c.subCode;
        uint32_t shown = 0;
        EXPECT_EQ(UiErrorRecordText(55, record, &shown), Coded(c.text)) << c.subCode;
        EXPECT_EQ(shown, c.shown) << c.subCode;
    }
}

TEST(UiError, RecordsCarryDiagnosticsAndAddresses) {
    UiErrorRecord record = {};
    record.code = 18;
    // A nonzero first number is what brings the bracketed group into the text. The last one is
    // signed and must appear as -1, not as 65535.
    record.diag0 = 3;
    record.diag1 = 7;
    record.diag2 = 9;
    record.diag3 = -1;
    uint32_t shown = 0;
    // The record has no server address, so nothing wraps the text and 1280 stands at the very
    // front.
    const std::u16string text = UiErrorRecordText(14, record, &shown);
    EXPECT_EQ(text.rfind(Coded(1280), 0), 0u) << "code 18 of a login shows text 1280";
    EXPECT_NE(text.find(u"\n\n\\[3:7:9:-1\\]"), std::u16string::npos)
        << "the bracketed numbers follow two line breaks";

    record = {};
    record.code = 22;
    record.serverAddress = Address(u"10.1.2.3:6112");
    const std::u16string withAddress = UiErrorRecordText(13, record, &shown);
    EXPECT_NE(withAddress.find(u"10.1.2.3:6112"), std::u16string::npos);
    record.serverAddress = {};
    EXPECT_EQ(UiErrorRecordText(16, record, &shown).find(u"10.1.2.3"), std::u16string::npos);
    // Without a reconnect file code 7 adds nothing.
    record.code = 7;
    EXPECT_EQ(UiErrorRecordText(30, record, &shown), Coded(1257));

    // With one, its server is named too: alone, or as the second address when it differs.
    const uint8_t key[16] = {};
    const ExeAddr reconnect = Address(u"10.9.9.9:6112");
    // From here until it is cleared below, every record text of kind 30 with code 7 sees this
    // reconnect address.
    MissionCliSetReconnectStandIn(key, &reconnect);
    const std::u16string lost = UiErrorRecordText(30, record, &shown);
    EXPECT_EQ(lost.rfind(Coded(1241), 0), 0u);
    EXPECT_NE(lost.find(u"10.9.9.9"), std::u16string::npos);
    record.serverAddress = Address(u"10.1.2.3:6112");
    const std::u16string both = UiErrorRecordText(30, record, &shown);
    EXPECT_EQ(both.rfind(Coded(38864), 0), 0u) << "two addresses";
    EXPECT_LT(both.find(u"10.1.2.3"), both.find(u"10.9.9.9")) << "the given one first";
    record.serverAddress = reconnect;
    EXPECT_EQ(UiErrorRecordText(30, record, &shown).rfind(Coded(1241), 0), 0u)
        << "the same server is named once";
    // The reconnect address is still set, so the bare text shows that the code decides, not a lack
    // of an address.
    record.code = 5;
    record.serverAddress = {};
    EXPECT_EQ(UiErrorRecordText(30, record, &shown), Coded(1258)) << "only code 7 looks";
    // Left set, it would make later records of kind 30 with code 7 name this server. The checks
    // above do not stop the test on failure, so this line is still reached.
    MissionCliSetReconnectStandIn(nullptr, nullptr);
}

TEST(UiError, RecordKindsChooseTheirTextAndWhetherTheServerIsNamed) {
    struct Case {
        uint32_t kind, code, flag;
        uint32_t text;     // the text the record turns into
        bool namesAddress; // wrapped in text 1241 with the server address
    };
    // The kind decides both the text and the address. Code 21 gives 1277 for kinds 14 and 18, but
    // only 14 names the server; code 224 gives 81871 for kind 14 instead of its general 1272. For
    // kind 29 with code 19 the flag picks 1289 or 1290. Kind 99 stands for a kind without rules of
    // its own: the code's text, with no address.
    const Case cases[] = {
        {13, 22, 0, 1270, true},     {13, 5, 0, 1258, true},      {14, 18, 0, 1280, true},
        {14, 21, 0, 1277, true},     {14, 32, 0, 1261, true},     {14, 45, 0, 1271, true},
        {14, 224, 0, 81871, true},   {14, 226, 0, 82873, true},   {14, 227, 0, 89055, true},
        {14, 244, 0, 99708, true},   {14, 249, 0, 1272, true},    {14, 128, 0, 81872, true},
        {16, 22, 0, 1270, false},    {16, 70, 0, 1252, false},    {16, 5, 0, 1258, false},
        {18, 21, 0, 1277, false},    {18, 67, 0, 1278, false},    {18, 68, 0, 1269, false},
        {22, 5, 0, 1258, true},      {29, 19, 0, 1289, true},     {29, 19, 1, 1290, true},
        {29, 33, 0, 1291, true},     {30, 12, 0, 1256, true},     {35, 5, 0, 1258, true},
        {37, 25, 0, 1273, false},    {37, 29, 0, 1274, false},    {37, 31, 0, 1275, false},
        {203, 232, 0, 88054, false}, {203, 235, 0, 87738, false}, {203, 5, 0, 1258, false},
        {99, 5, 0, 1258, false},
    };
    for (const Case& c : cases) {
        UiErrorRecord record = {};
        record.code = c.code;
        record.flag = c.flag;
        record.paramText = u"Aria";
        record.reasonText = u"Maintenance";
        record.serverAddress = Address(u"10.1.2.3:6112");
        uint32_t shown = 0;
        const std::u16string text = UiErrorRecordText(c.kind, record, &shown);
        EXPECT_EQ(shown, c.code) << "kind " << c.kind << " code " << c.code;
        // With an address, text 1241 is at the front and the record's own text is a parameter
        // inside it. That is why the own text is searched for anywhere in the string below.
        const std::u16string outer = Coded(c.namesAddress ? 1241 : c.text);
        EXPECT_EQ(text.rfind(outer, 0), 0u) << "kind " << c.kind << " code " << c.code;
        EXPECT_NE(text.find(Coded(c.text)), std::u16string::npos)
            << "kind " << c.kind << " code " << c.code;
        EXPECT_EQ(text.find(u"10.1.2.3") != std::u16string::npos, c.namesAddress)
            << "kind " << c.kind << " code " << c.code;
    }
    // A region text names the address itself: it is not added a second time.
    UiErrorRecord region = {};
    region.code = 8;
    region.serverAddress = Address(u"10.1.2.3:6112");
    uint32_t shown = 0;
    for (uint32_t kind : {14u, 35u}) {
        const std::u16string text = UiErrorRecordText(kind, region, &shown);
        EXPECT_EQ(text.rfind(Coded(1296), 0), 0u) << "kind " << kind;
        // Equal first and last positions rule out a second mention of the address.
        EXPECT_EQ(text.find(u"10.1.2.3"), text.rfind(u"10.1.2.3")) << "kind " << kind;
    }
}

TEST(UiError, ServerTextsStayPlainText) {
    const char16_t* name = u"<a=1>click</a>";
    UiErrorRecord record = {};
    record.code = 21;
    record.paramText = name;
    uint32_t shown = 0;
    const std::u16string text = UiErrorRecordText(18, record, &shown);
    // The quote tag carries the length of what follows, 14 characters for this name, and the
    // decoder takes that many as they stand. The link tag inside is therefore shown and not
    // obeyed.
    EXPECT_NE(text.find(u"<quote=14><a=1>click</a>"), std::u16string::npos)
        << "a name from the server cannot add a link";
    // A text without an opening bracket is passed through unchanged; only one that could be read
    // as a tag gets the quote.
    EXPECT_EQ(UiMarkupLiteral(u"Aria"), u"Aria");
    EXPECT_EQ(UiMarkupLiteral(u"a<b"), u"<quote=3>a<b");
}

TEST(UiError, RegionTextNamesTheTerritory) {
    const ExeAddr address = Address(u"10.0.0.1:6112");
    bool contained = false;
    const std::u16string withAddress = UiErrorRegionText(2, &address, &contained);
    EXPECT_TRUE(contained);
    EXPECT_NE(withAddress.find(u"10.0.0.1"), std::u16string::npos);
    // The first call left this true, so it is reset to show that a null address does not set it.
    contained = false;
    UiErrorRegionText(2, nullptr, &contained);
    EXPECT_FALSE(contained);
}

// The call runs in a child process, which must die with errorCode in its error output. The suite
// name ends in DeathTest so that GoogleTest runs it ahead of the ordinary suites.
TEST(UiErrorDeathTest, MissingOutCodeIsFatal) {
    UiErrorRecord record = {};
    EXPECT_DEATH(UiErrorRecordText(14, record, nullptr), "errorCode");
}

} // namespace
