#include "base/services/bignum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Reference values in this file were computed with Python 3 integers at development time:
// a * b, a // b, a % b and pow(b, e, m) on random operands (random.Random(20240611)), and
// the random-number rule re-implemented in Python from its description. Hex is big-endian,
// without leading zeros; "" is zero.

namespace {

using Val = CBigNum::Val;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    ADD_FAILURE() << "bad hex digit " << c;
    return 0;
}

void SetHex(CBigNum* n, const std::string& hex) {
    std::vector<uint8_t> bytes; // little-endian
    for (size_t end = hex.size(); end > 0;) {
        const size_t start = end >= 2 ? end - 2 : 0;
        int value = 0;
        for (size_t i = start; i < end; ++i)
            value = value * 16 + HexDigit(hex[i]);
        bytes.push_back(uint8_t(value));
        end = start;
    }
    ASSERT_TRUE(n->SetBytes(unsigned(bytes.size()), bytes.data()));
}

std::string Hex(const CBigNum& n) {
    unsigned bytes = 0;
    const uint8_t* data = n.GetBytes(&bytes);
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned i = bytes; i-- > 0;) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    const size_t first = text.find_first_not_of('0');
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool IsTrimmed(const CBigNum& n) {
    return !n.Count() || n[n.Count() - 1];
}

// The assertion text is matched literally.
std::string Literal(const std::string& text) {
    std::string pattern;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c))
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

} // namespace

TEST(BigNum, BytesAreLittleEndianAndTrimmed) {
    struct Case {
        std::vector<uint8_t> bytes;
        unsigned count;
        std::vector<uint8_t> back; // GetBytes: whole words
    } cases[] = {
        {{}, 0, {}},
        {{0, 0, 0}, 0, {}},
        {{0x7F}, 1, {0x7F, 0, 0, 0}},
        {{1, 2, 3, 4}, 1, {1, 2, 3, 4}},
        {{1, 2, 3, 4, 5}, 2, {1, 2, 3, 4, 5, 0, 0, 0}},
        {{1, 0, 0, 0, 0, 0}, 1, {1, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 0, 0x80, 0}, 2, {0, 0, 0, 0, 0, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        CBigNum n(unsigned(c.bytes.size()), c.bytes.data());
        EXPECT_EQ(n.Count(), c.count) << c.bytes.size() << " bytes";
        unsigned bytes = 0;
        const uint8_t* data = n.GetBytes(&bytes);
        ASSERT_EQ(bytes, 4 * n.Count());
        EXPECT_EQ(std::vector<uint8_t>(data, data + bytes), c.back) << c.bytes.size() << " bytes";
    }
    const uint8_t five[] = {1, 2, 3, 4, 5};
    CBigNum n(5, five);
    EXPECT_EQ(n[0], 0x04030201u);
    EXPECT_EQ(n[1], 5u) << "byte 4 forms a zero-extended second word";
}

TEST(BigNum, OversizedByteFormIsRefusedNotAsserted) {
    std::vector<uint8_t> bytes(BIGNUM_MAX_BYTES + 1, 0xA5);
    CBigNum n(7);
    EXPECT_FALSE(n.SetBytes(unsigned(bytes.size()), bytes.data()));
    EXPECT_EQ(n.Count(), 0u) << "a refused byte form leaves zero, not the old value";
    EXPECT_TRUE(n.SetBytes(BIGNUM_MAX_BYTES, bytes.data()));
    EXPECT_EQ(n.Count(), BIGNUM_MAX_BYTES / 4);
}

TEST(BigNum, ValuesAndTrim) {
    CBigNum zero(0);
    EXPECT_EQ(zero.Count(), 0u);
    CBigNum n(0x1234);
    ASSERT_EQ(n.Count(), 1u);
    EXPECT_EQ(n[0], 0x1234u);
    n.SetValue(0);
    EXPECT_EQ(n.Count(), 0u);

    n.SetCount(4);
    n[0] = 9;
    n[1] = 0;
    n[2] = 3;
    n[3] = 0;
    n.Trim(2);
    EXPECT_EQ(n.Count(), 1u) << "only the first two words count, and word 1 is zero";
    n.SetCount(3); // word 2 still holds 3
    n.Trim(3);
    EXPECT_EQ(n.Count(), 3u);
}

TEST(BigNum, CompareByCountThenFromTheTopWord) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"", "", 0},
        {"1", "", 1},
        {"", "1", -1},
        {"100000000", "FFFFFFFF", 1},
        {"1FFFFFFFF", "200000000", -1},
        {"ABCDEF0123456789", "ABCDEF0123456789", 0},
        {"ABCDEF0123456789", "ABCDEF0123456788", 1},
        {"ABCDEF0023456789", "ABCDEF0123456789", -1},
    };
    for (const Case& c : cases) {
        CBigNum a;
        CBigNum b;
        SetHex(&a, c.a);
        SetHex(&b, c.b);
        EXPECT_EQ(a.Compare(b), c.result) << c.a << " against " << c.b;
        EXPECT_EQ(b.Compare(a), -c.result) << c.b << " against " << c.a;
    }
}

TEST(BigNum, ProductsMatchReference) {
    struct Case {
        const char* a;
        const char* b;
        const char* product;
    } cases[] = {
        {"", "ABC", ""},
        {"9B9B1325", "D1A6E55E", "7F6F0C9A7A0F2096"},
        {"D66BF9D7C55A45F8", "C243ED52", "A2B6B85E8BE9D87809990170"},
        {"DD96CF7F265BEDA9CF0C26EF", "D5AC0ECD5E6A0A2EDD70E34DC1D77CFFB7DECC0C",
         "B8F368C8372E88DFC5959E654C754C3FB2ACE9E2293CB3048BA53D62FFDA4734"},
        {"9A0B2361AED09B824CA87FC2BFB637DD5BAE2D26683447C10CC8AF11DD4EABBD1FCFB9809823BEB1E6BA3AD7"
         "4DE45321AD915A36B37523A53B4A3EE204635137",
         "F94855D0D178403035C9A8C4668DC8F46A423CF9D330A5494D14CF1A4CC346363C23403800D9F4AD53A2F2B6"
         "33F5F28807F0CBD41FF135342E825CE1158D003D",
         "96005C2F5059B411E725065D48913F01A9F6E93A5A4308705A84F1EAE584224A00C806B0D08CF1985C3EC29F"
         "6719A44B954BF0CB41FB10E067EB9DAE923EB58953136847D42B84630F84BBFEA3BF0E338C407185B0777EC9"
         "0404DCB68AA80FAB2D9AD775A2AF2A6B49ABCA74CFD2FA7D296CB2B4DAF6B0D8F9F1B18F49F55A1B"},
        // Every column carries as far as it can.
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000001"},
        {"FFFFFFFFFFFFFFFFFFFFFFFF", "1", "FFFFFFFFFFFFFFFFFFFFFFFF"},
        {"D17644600E0BC896AFBEC9A66DBB8CB8EF65ED7826AD41EF88C279D937C990FAD57DCAFD3A7CFB366088155F"
         "476354B65ED08D6B422ACAB59248B974BF416C30F1F0742A0E46C215B5FA5B0CDB18BD763F20134CFDFB462F"
         "D6FAD8DBF82D5644EF7D9967699F071A5FD8E665A9DFDEC6BAECDE5BAF5D8BB09F2E9EA4765890E0",
         "1DD63D2A5",
         "1869B0A7D70A240BE0FE059CCDD35630494E6E7779F066706DF363DD1893FDEDABEA427AC20800D9AB08569A"
         "EA51A9F3A0FB47579BB3174A975A6ACB531842A06F9A57A727822BBD0C149C2BDD3430E9A1AB64A5CEB8502E"
         "B1A990443100FAAA2F4E2CB4B6695DD076B1D6CCC3AA2B88B932F3F579C48A567E1C9580AA14BF346548D206"
         "0"},
    };
    for (const Case& c : cases) {
        CBigNum a;
        CBigNum b;
        SetHex(&a, c.a);
        SetHex(&b, c.b);
        CBigNum product;
        product.Mul(a, b);
        EXPECT_EQ(Hex(product), c.product) << c.a << " x " << c.b;
        EXPECT_TRUE(IsTrimmed(product));
        product.Mul(b, a);
        EXPECT_EQ(Hex(product), c.product) << c.b << " x " << c.a;

        CBigNum square;
        square.Square(a);
        CBigNum mul;
        mul.Mul(a, a);
        EXPECT_EQ(Hex(square), Hex(mul)) << "square of " << c.a;

        // The product may overwrite either factor.
        CBigNum inPlace;
        SetHex(&inPlace, c.a);
        inPlace.Mul(inPlace, b);
        EXPECT_EQ(Hex(inPlace), c.product) << "in place over the first factor";
        SetHex(&inPlace, c.b);
        inPlace.Mul(a, inPlace);
        EXPECT_EQ(Hex(inPlace), c.product) << "in place over the second factor";
        SetHex(&inPlace, c.a);
        inPlace.Square(inPlace);
        EXPECT_EQ(Hex(inPlace), Hex(mul)) << "square in place of " << c.a;
    }
}

TEST(BigNum, SquaresMatchReference) {
    struct Case {
        const char* a;
        const char* square;
    } cases[] = {
        {"", ""},
        {"FFFFFFFF", "FFFFFFFE00000001"},
        {"FFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFFFFFFFFFE000000000000000000000001"},
        {"123456789ABCDEF0FEDCBA9876543210",
         "14B66DC33F6ACDCCA2148A6A1A009454495D294750DF8CCDEEC6CD7A44A4100"},
    };
    for (const Case& c : cases) {
        CBigNum a;
        SetHex(&a, c.a);
        CBigNum square;
        square.Square(a);
        EXPECT_EQ(Hex(square), c.square) << "square of " << c.a;
    }
}

TEST(BigNum, DivisionMatchesReference) {
    struct Case {
        const char* numerator;
        const char* divisor;
        const char* quotient;
        const char* remainder;
    } cases[] = {
        {"", "5", "", ""},
        {"E04AF42ADA0AEA0E", "87BDA21C", "1A70128AC", "1F319F3E"},
        // Smaller by word count, then by value: quotient 0, the numerator remains.
        {"D15438A5B5", "8B2E73AE0EEE45145F585675F", "", "D15438A5B5"},
        {"86ADF2A1BE6F3D77765B1F48D33CC8DE", "D6EBF52A1B227B5101F752BC3F108AC5", "",
         "86ADF2A1BE6F3D77765B1F48D33CC8DE"},
        {"857CE06BF9A21BE1355CCA5DB3C7B88E535F2002B9F7F89EC689C846B6B81EC64A66B263AB8474CCF768F2"
         "21A91B4E9DCC31D7B90FF191F0FED5CE26AF1AC6DA2E0126319A72180D908A3E291DD257D50F4BF777E103"
         "0FE1CA1AB21554C6C4B370FAF36FB78EDA4FEA394ABA6A42ED19AA5BF36518677DB75C80F9BE67FD4C1E",
         "D2E06B36B9EA43D486F4F14CC599FAC75F4E45815C00D3D2D68C20053F91ED953CC89B41F339A6840473B8"
         "248AC03649D6442260559D7E7902C89680E98C5884",
         "A20D2F9018A0476B33EC9BEF99B902B1C4EF36AD6A4EE4FB86283555DA15B2A0B9D5B9C2C60E38CED3DDDE"
         "F7214F13F2D857B1D187FB137A5F5CAA538161C002",
         "2716BFB08F399C7984AD1C6B8C381E8A42A4FE5107F5F3822370886FB9CABAF7CA9E27FCBFD3B5D9FC1C94"
         "32DE914044B2E00230433737C332CE8BFF447D9B16"},
        {"CDC1E6C246CCA243377202AED9B49FE4DD0D2671EFF4116BB4F69CEAF6E655F6AA8E18A60ED2E83592E220"
         "532FBDEF9F4B0ECB476F9F61D62F48F8F1642F2A44422F862CEC6965C425B110D30A9D411E83FB7ECA2FE6"
         "160ABB7E3B9A592875A2D038CCDE1E498E0B0D13F8BB730C67A2CB603C161677A22873705BDD12",
         "15F17603F600FB75E12400DFACF737131B1B0B480AC7A0C5D55ED4A06CAF735C5",
         "960770D17977E810B310384B3EF440B109A829DE51DB1BA5FB718775A3A757395D4B17F2D6921608E00351"
         "574980DE3618ACBDE58344843729DA01BFD2141CEB43AA3804CF12EC293381BAD42079CF8AC40BCD20C2FF"
         "F6C783DDC080BA",
         "B3DDBD5EE5C5D9BB274116C7DA9BEC6A8D3C27ECA0B653C9144CB065F91C4BF0"},
        {"BEA75DE8CBB19DC55CD6E0683D063FE345C182EAD5C02A25C8E40952A69AC037848B772AC954C33173F9F7"
         "B59ECF105C6CF0C200AE623F49A7A58CB216749AF1AB87BE190AFBE86A2A4FAC",
         "4C6E36B1",
         "27E95B310052C7E43DBE7A6F4854D55D092BD129294A023D70E27C8988436271A8B9DC54AC869FB8840531"
         "F0E605ED20538B628F409E5BBCFABA582A6436FEAB126D246FA6F36A2",
         "3C235DAA"},
        // The divisor's top bit is already set: no normalising shift.
        {"CDCCEF77E19CFA0816C60A7FEC073FFED92A28292996B98C8AE407F6B44AC6556A435A0E3ECCE515C900BB"
         "C04C7DAE9D4C7497B8B849A411A377CF5A8A356A49798BF36C92A74C3169E005990A8E9F78FECDEEB79F3C"
         "55481454929E46978DEBE82CE7FFCAD8F6BD6CEEBB95517F1EFE987474AB58C0D341131D9DA7DAD51D4E",
         "D5341346CAF9A1F46C738235FFAF06A5C67977F531643087AF6F5AD05F20C770621477BA6F7FA45FBA52FF"
         "F42C5747BA38C9127883AB0C1E4DBF539FDE83BC13",
         "F71C72472DA1F8EB6DB54BB1C7DBA99588548F62E4883F7ACC57AE6E8E10EBB8A141EC457837FC1E4E3D6D"
         "DDA88942D4612E8061FF80620A797D3723F09BC146",
         "30BCF12F0A9D460BC34C57EEBC89FD81A5D5FC6F6C5D7A7C00604E463BEF7CF424EDBB58C905319974BAAE"
         "847F04FAC8D02D33E66D9BE87D86A8338202845D1C"},
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
         "100000000000000000000000000000001", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", ""},
        {"1"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000",
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",
         "10000000000000000000000000000000000000000000000000000000000000001", "1"},
        {"ABCDEF", "ABCDEF", "1", ""},
    };
    for (const Case& c : cases) {
        CBigNum numerator;
        CBigNum divisor;
        SetHex(&numerator, c.numerator);
        SetHex(&divisor, c.divisor);
        CBigNum remainder;
        CBigNum quotient;
        CBigNum::Div(numerator, divisor, &remainder, &quotient);
        EXPECT_EQ(Hex(quotient), c.quotient) << c.numerator << " / " << c.divisor;
        EXPECT_EQ(Hex(remainder), c.remainder) << c.numerator << " % " << c.divisor;
        EXPECT_TRUE(IsTrimmed(quotient) && IsTrimmed(remainder));

        CBigNum only;
        CBigNum::Div(numerator, divisor, &only, nullptr);
        EXPECT_EQ(Hex(only), c.remainder) << "remainder alone";
        CBigNum::Div(numerator, divisor, nullptr, &only);
        EXPECT_EQ(Hex(only), c.quotient) << "quotient alone";
        EXPECT_EQ(Hex(numerator), c.numerator) << "the inputs stay";
        EXPECT_EQ(Hex(divisor), c.divisor);
    }
}

TEST(BigNum, DivisionOutputsMayBeItsInputs) {
    const char* numeratorHex = "E04AF42ADA0AEA0E";
    const char* divisorHex = "87BDA21C";
    const char* quotientHex = "1A70128AC";
    const char* remainderHex = "1F319F3E";

    CBigNum numerator;
    CBigNum divisor;
    SetHex(&numerator, numeratorHex);
    SetHex(&divisor, divisorHex);
    CBigNum::Div(numerator, divisor, &numerator, &divisor);
    EXPECT_EQ(Hex(numerator), remainderHex) << "remainder over the numerator";
    EXPECT_EQ(Hex(divisor), quotientHex) << "quotient over the divisor";

    SetHex(&numerator, numeratorHex);
    SetHex(&divisor, divisorHex);
    CBigNum::Div(numerator, divisor, &divisor, &numerator);
    EXPECT_EQ(Hex(divisor), remainderHex) << "remainder over the divisor";
    EXPECT_EQ(Hex(numerator), quotientHex) << "quotient over the numerator";
}

TEST(BigNum, ShiftsByLessThanAWord) {
    struct Case {
        const char* a;
        unsigned bits;
        const char* left;
        const char* right;
    } cases[] = {
        {"", 5, "", ""},
        {"1", 0, "1", "1"},
        {"1", 31, "80000000", ""},
        {"80000000", 1, "100000000", "40000000"},
        {"123456789ABCDEF", 4, "123456789ABCDEF0", "123456789ABCDE"},
        {"FFFFFFFFFFFFFFFF", 31, "7FFFFFFFFFFFFFFF80000000", "1FFFFFFFF"},
        {"8000000000000001", 13, "10000000000000002000", "4000000000000"},
    };
    for (const Case& c : cases) {
        CBigNum a;
        SetHex(&a, c.a);
        CBigNum shifted;
        shifted.ShiftLeft(a, c.bits);
        EXPECT_EQ(Hex(shifted), c.left) << c.a << " << " << c.bits;
        shifted.ShiftRight(a, c.bits);
        EXPECT_EQ(Hex(shifted), c.right) << c.a << " >> " << c.bits;
        EXPECT_TRUE(IsTrimmed(shifted));
        a.ShiftLeft(a, c.bits);
        EXPECT_EQ(Hex(a), c.left) << "in place";
    }
}

TEST(BigNum, SetBitsMakesARunOfOnes) {
    struct Case {
        unsigned first;
        unsigned count;
        const char* value;
    } cases[] = {
        {0, 0, ""},
        {70, 0, ""},
        {0, 1, "1"},
        {5, 1, "20"},
        {31, 1, "80000000"},
        {32, 1, "100000000"},
        {4, 8, "FF0"},
        {30, 36, "3FFFFFFFFC0000000"},
        {0, 64, "FFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        CBigNum n;
        n.SetBits(c.first, c.count);
        EXPECT_EQ(Hex(n), c.value) << "bits " << c.first << " + " << c.count;
    }
}

TEST(BigNum, ModExpMatchesReference) {
    struct Case {
        const char* base;
        const char* exponent;
        const char* modulus;
        const char* result;
    } cases[] = {
        // 512-bit operands, as in the key exchange.
        {"DDE39ED2123245BC1EB1F373911191A9A5735623D2ACA29F0297EFBB4F43B8AE9C45C1A0B3402C21A34202"
         "D88DB1CEC0D7A245AB52F072825BDDDE76EB921DE6",
         "ECF910BCD7D56AFCEC0CFBF8FAD0FDE2EFD3B688022C66A6AEE6E11A6B6DFDEE8C7C8AE3FDA71C3CB1280D"
         "CE01F54B1CD641B93F2B529E0E00FB7ADDEF5E4CB2",
         "C9976515D21B7C0794F46D08764FA2D97BC36D30D4270C0D88CE4A0077E847E02AAEFE554887592D4A2B60"
         "CDD30A2B04EA3394D743A1FBF9E0E3D7926EE5A69B",
         "A7157C6A56903CFBCB3065717B2A8028B3340E382A7C37AACA960E46407927E844171B85CDA3EEA42A77B5"
         "FD1EAB250BA28BAD3027F6D15937923B8383AA9AFD"},
        {"A5366E6D241DAF7198A62BDCC9E95021BBA3333C51E19600796FA12E99EA5086BC4D120A3B3D0048223856"
         "CE5A475811DAC9FC91137829D60C624AEE73E8360D",
         "5652414A892AAD17D82A54A5CA9C09D78512362DB5A83FEDC90CDC4D7211B58E67D22DABCC99D6891AFF8D"
         "8EAE22DB8F4B0C588EC41426287ED209DE13040E5F",
         "D8D3FD031F29F538B1FEA7C207FF0E992A22F697173F00CA4C02DEBAB4A06D78452AB32688073ECEFE58A2"
         "FE2DE794A99D923D60676E8937FF99C8894D3C0255",
         "C7CDAFE19809FB4024468837E646655F9D45EFF491BF9CEC56EB06D367E1C3C29F89486E52DC6924FDF5EB"
         "7846F39C1DC0A8B2498AB3A4E3C5D4BE52064011E7"},
        {"861057D6B4FC91CD58C0DA0A5792D3DCA8E0082AF13569C84E019F5B767A796CB88D5D6D33D8C25859A6B4"
         "6801C45B92E898064EDDC47A56946B460476FCDE7A",
         "71E2A91530A65551FF5910C1BE743A99DC554F8CDA470CB08DE406407306943B76A2DA962A8AD003A14AA4"
         "92D98B343327CF2BFD518B68078A3F0E5CE8304FC3",
         "96485DF79324688B182F01068FE304DB7E805F155CCCCC5279B5C606DB63D3F07F48C293C943FD08131EDC"
         "D8D10E69AFF8BB198C7D218CC1CB0686F882DF1999",
         "6D5B75DD717BD2996F6A48064D24B5A6C75BEF12E38849A1F0CD653B601868A00D23021D272CAD039D7855"
         "32B2B674C430951B6BE972E34BBE0B3832D832544F"},
        {"27E6126E34B473F5ABA1801E02512C34DB9DF445B00A125C4BCC76652C1748AD",
         "F58A9C0FA968DDFFCEEFA1B9951DCDA5EB5C95B00A844EE385DCD1C5B9809E90",
         "A2881AC07A8E6B70E264E25D3C4EBA18B6D500AD2B8FEC8C62CD295B59CE76AB",
         "2BECD26F381BD64667B8930D5299721B0872AC143AD7FA71F35FD59581E7B19"},
        {"400B1DEB5777A851A20013831DC622FA8AD0BF7821E082CAE19C3C12A357D7ED516133F08D022A83F5BEAD"
         "2A2E3B7361EEBEFF3BE54AB9F5107959E9991BDCB953741EB46A0C26C130C7829986937EED9647C19C5E02"
         "27DC41D29E576E3775ADD8D5088283CC72C11EA27837366152392D5B3045356E1FB4A42ED2511FCAC144",
         "205A68B3EC6DD11B0A10816DC13927B92796D7E4CABD15AC30B19A33EB5C143966832C9F430561CA316E4F"
         "3E24747FEC5472E184F9CC735AECA39967C2C42C09E9B1C29575FCC589C081B77B39412AF88F2EDF757221"
         "8AA9D5EBFC2C0C592F70825A294FD55F08DF1FB16D645F62869F724AFB4C366E26BACD083BD8225F21F8",
         "F17F5935883C9922A97076D1C4CE1C3F57842E30B89F7EC94C7E85DD16BCCA1FE11BBDF27B65735B6513BC"
         "21AA81A4D4020CFBD8307E89DE41370F1638B98793C4A94435BDDF7956B98577591F09BFA5F954EE5EA38B"
         "0616055DF180F0C2E611BCF0427BBC05C70C7ABEA3CA0997A4707520465E9822D996B16059D8FF1FBB59",
         "6F105F6B1A5D5A55D86ACF6D6295736A236DC7428630605CFE646710BB3236CD71539E993B1B89263C0457"
         "AB9B8E8048A30875A2F149D5A138095690C7B5C6191797814928886B5A0E6CEA6AB5255351F282DC15CF73"
         "99763395F035322B523A71DA9C277B898684722405B7458A47716E6A2EFD50BEA5F1CAFC31AB91A770A8"},
        {"E9F9E71F799CFF5", "169300654857F3C2", "10F0079F6438065B", "96737CF194CDEB3"},
        // A 2100-bit modulus outgrows the stack temporaries.
        {"9966DF419433A8702860C02048525E17B616116305131C9114177B65DAA1FA8AB791D097C8D9688D180D54"
         "EC9E731F03834FB4F1A9645F78D29557BBDF342829ACB5FFB10DD281D63A4AF08DFC47E4EA4002E483CF2B"
         "C76DED3B345476FBBC6329795BFB4ECFE3D8DBAE237BF4551C061CD40CD08DD6DDC5DE8882597E2A9FCDEE"
         "5FAB0E238BACCFFDDC1CE254874925914C4FB23C77128A17566C2356284C7B68CE5C0BE31B0767EB687D1C"
         "BEE97723D7B7BB441A336A2019BE89795CE00C632F76A81B2549AD036F89C1EE372F1EAAC0FFBBB68A856D"
         "668778B9FC0FB5319934841AB85350D15935D617241F599D83EFB56C3739A7531BBBFE52816A9392CE53CC"
         "0956A3F5",
         "4EB6094A7F2BC476826BC43A869987D66CCDB48E48C309E7B81AF525F18D6A21B1F111D384B5EDF73436DB"
         "8FE909F914CA97BDE7E2644868C4043AF1378E088048019795CC170C317E6321757EAE45C33DC610C4381B"
         "53EBCE854A3CCECB6B9A626730ABE3CCCFB568025BC03A867CDD9C4D5B408DF5A5DC6443E25E265C459C76"
         "A65096D9E0234AE032C5C3505EDF2AA167D0DB65B1F8C08365A8346D17E6C5BDF471F61166D4D3F60E42B5"
         "2EE7C354FB822E661C7D3BE2C2D74B28370C37A6E8E3D6B9068DD5986E63E81E72C46D345BBF4A643B0ACF"
         "30CC970FAA0D1978986EC180564D3C9C65A958929E9A82C30C77C7F556F83287A45647A468D765F61FB077"
         "966B735BC",
         "E1EEED4CE68C9646DAB3AEC1805AA0FDAE90FBBDFE8BE45DCF3EA77D030B232AD771CB09AD8140CE0D4385"
         "6ADA9D32193E7EBDD8BA423E423034FEC0CB761A66FA2D20A5D14E091A764213F5DC620E478D076E23DB3B"
         "C50532C8C0DF5FD9AEC2C3FE2385410C57086863500496C647E825A78DBC062DB05AEDDEABE90370FC1CC2"
         "7EB044B88EB6776F087E55AB07A6A300C1B0096488850FB943D085B1E4EC3FE99A2C09281F9A18F2B156F4"
         "50A88C2125AAC80330901BAA105AA0659BB80B15D22F38E9C2D4889AD0EB6C0A1D2D0D34C6922F56B458D6"
         "35281FC07FA61CAB0B74003F2BDCFEB9482969D71EFAB640FEBFB12009D0ED2139E40D5555555A66BA22F4"
         "09F6215FF",
         "2E2170593AC7618AC7DC99020B39D13E28AFADD3B78410547497472A9636999084FBFD015C736810C616D3"
         "6407C7ADFF325055ED683BC1754CB927BF52A1D70FD75211EC4459D1C449BCF5C37379629130648CF1B46F"
         "DE4BEE2FEC76249D3584CB272FC25F67A6BD08C30A5D95645FDA5F14E89178C2F4B11D5E9EB9C44ED623B0"
         "E1F6E6890AA7EF9CFD889A9066BD876715DBB3D11D8B8E68F1031E991A9345898B1537121FBAC25DC6DC92"
         "F0B19A066AD405290BA69400497132E4F3746A509557922B5C51321B6D51E103C42A86557D01D4EE10031C"
         "1541C090AFDFEAF49C8ED8EB01277EFE169E79D05E3EE80920C78DCEE6BE13EC2170ACDA4E33AA44FC546C"
         "C18C478EE"},
        // A base larger than the modulus and a short exponent.
        {"C87DA4424CDF5D8D709AF8BFF9942C9205BB0AA57FEB4114F173C9FD3A862B2C0549034D3A2F242D9CEC91"
         "805E8D122893F046E730F20D7770D31F33B4C91603CCD42A7BC20CA1D7FB4AB0952F4BFB3723745C87123A"
         "9D5",
         "10001",
         "C10D994F54F9A508576CEEA877FF948A60160E9E79EAC1BDB20F92D650D5F9D8CD69906838DD7A6769E591"
         "27FFFA34B07641401403A683537252A8BB33BE257B",
         "65CB167656C4B1F87BD00C8D8FEADF79C4EB7BC4E67B76F8FC3958BE1BAFEFF2E08D049044D357A31F7C77"
         "F444A1D9A06887B2575603929C688000C56AB9A481"},
        // A modulus of three words whose top word is 1: the largest normalising shift.
        {"E5CF24A4CF66D6861B3F654D5009B196BFBB2981D3E304C834DDC741730D274E4DF426FC85A",
         "891F5ABE4C", "1000000000000000D", "EE6536F5B1C0B1BB"},
    };
    for (const Case& c : cases) {
        CBigNum base;
        CBigNum exponent;
        CBigNum modulus;
        SetHex(&base, c.base);
        SetHex(&exponent, c.exponent);
        SetHex(&modulus, c.modulus);
        CBigNum result;
        result.ModExp(base, exponent, modulus);
        EXPECT_EQ(Hex(result), c.result) << c.base << " ^ " << c.exponent << " mod " << c.modulus;
        EXPECT_TRUE(IsTrimmed(result));

        base.ModExp(base, exponent, modulus);
        EXPECT_EQ(Hex(base), c.result) << "the result over the base";
        SetHex(&base, c.base);
        exponent.ModExp(base, exponent, modulus);
        EXPECT_EQ(Hex(exponent), c.result) << "the result over the exponent";
    }
}

TEST(BigNum, ModExpSmallExponentsAndModuli) {
    struct Case {
        const char* base;
        const char* exponent;
        const char* modulus;
        const char* result;
    } cases[] = {
        {"ABCDEF", "", "FFFFFFFB", "1"},                    // exponent 0 gives 1
        {"", "", "1234567890", "1"},                        // so does 0 ^ 0
        {"", "5", "1234567890", ""},                        // zero base
        {"123456789ABCDEF01", "1", "FFFFFFFB", "5C28F4CC"}, // exponent 1: base mod modulus
        {"1234", "1", "100000", "1234"},
        {"3", "2", "7", "2"},
        {"2", "3", "7", "1"},
        {"7", "3", "1", ""}, // everything is 0 mod 1
        {"7", "", "1", ""},
    };
    for (const Case& c : cases) {
        CBigNum base;
        CBigNum exponent;
        CBigNum modulus;
        SetHex(&base, c.base);
        SetHex(&exponent, c.exponent);
        SetHex(&modulus, c.modulus);
        CBigNum result;
        result.ModExp(base, exponent, modulus);
        EXPECT_EQ(Hex(result), c.result) << c.base << " ^ " << c.exponent << " mod " << c.modulus;
    }
}

TEST(BigNum, RandomFollowsTheSeedSequence) {
    struct Case {
        unsigned bits;
        const char* seed;
        const char* first;
        const char* seedAfterFirst;
        const char* second;
        const char* seedAfterSecond;
    } cases[] = {
        {32, "12345678", "721CC3F7", "7F3F721C", "F13775A2", "60BBF137"},
        {50, "12345678", "10917721CC3F7", "45543905", "1481F2307CFC0", "38B1B2C1"},
        // More seed words than output words: the seed turns so the unused word leads.
        {64, "555555550123456789ABCDEF", "95C086F5DBDE83F5", "454795C01C60DBDE55555555",
         "59D369C39FC1E800", "7F2059D34F4E9FC1454795C0"},
        {96, "500000004000000030000000200000001", "259DFBA0CDBB3F1175D98282",
         "70F0259D660DCDBB5B2B75D90000000500000004", "F647F57F16519046BE6FD3B7",
         "778F6472FA2165124BFBE6F70F0259D660DCDBB"},
        {512, "1DEADBEEF",
         "48F2539AA51C92DEEE860CDEB744A9B7E9282D3D8CDFE74B57E35A9B2C082DCF76FB998A15429AAEDD2BF2"
         "09EC6C097651BB68465EE7ABA75D982824B074F7A",
         "693C048F13C8AA51",
         "4118D26C6C981E3863835B69D9D33744F071ADA8BB73A331A098AF2574E1F1CEF9CB52D1A8EBE2B7972581"
         "892C7BB1E8B92DDE66E9EB55692678092897C788AA",
         "A5B411823796C98"},
        {0, "7", "", "7", "", "7"},
        // An empty seed is given one zero word first.
        {40, "", "3E1DF7C5F3", "5A9D139D", "943189A37B", "3CF23F48"},
    };
    for (const Case& c : cases) {
        CBigNum seed;
        SetHex(&seed, c.seed);
        CBigNum first;
        first.Random(c.bits, &seed);
        EXPECT_EQ(Hex(first), c.first) << c.bits << " bits from seed " << c.seed;
        EXPECT_EQ(Hex(seed), c.seedAfterFirst) << "seed after the first draw";
        EXPECT_LE(first.Count(), (c.bits + 31) / 32);
        CBigNum second;
        second.Random(c.bits, &seed);
        EXPECT_EQ(Hex(second), c.second) << "second draw from seed " << c.seed;
        EXPECT_EQ(Hex(seed), c.seedAfterSecond) << "seed after the second draw";
    }
}

TEST(BigNum, CallerStorageIsUsedUntilOutgrown) {
    Val storage[3] = {0, 0, 0xDEADBEEF};
    {
        CBigNum n(storage, 2);
        n.SetValue(0x55);
        EXPECT_EQ(storage[0], 0x55u) << "a small value lives in the caller's buffer";
        CBigNum big;
        SetHex(&big, "FFFFFFFFFFFFFFFFFFFFFFFF");
        n.Mul(n, big);
        EXPECT_EQ(Hex(n), "54FFFFFFFFFFFFFFFFFFFFFFAB") << "growing keeps the value";
        n.Square(n);
        EXPECT_EQ(Hex(n), "1C38FFFFFFFFFFFFFFFFFFFFC78E000000000000000000001C39");
    } // the heap copy is freed, the caller's buffer is not
    EXPECT_EQ(storage[2], 0xDEADBEEFu) << "the number never wrote past the buffer it was given";
}

TEST(BigNumDeath, MisuseIsFatal) {
    CBigNum untrimmed;
    untrimmed.SetCount(2);
    untrimmed[0] = 1;
    untrimmed[1] = 0;
    CBigNum one(1);
    CBigNum zero;
    CBigNum a(5);
    CBigNum b(3);
    EXPECT_EXIT(untrimmed.Compare(one), ::testing::ExitedWithCode(1),
                Literal("!thisCount || (*this)[thisCount - 1]"));
    EXPECT_EXIT(one.Compare(untrimmed), ::testing::ExitedWithCode(1),
                Literal("!compCount || a[compCount - 1]"));
    EXPECT_EXIT(CBigNum::Div(a, zero, &b, nullptr), ::testing::ExitedWithCode(1),
                Literal("b.Count() && b[b.Count() - 1]"));
    EXPECT_EXIT(CBigNum::Div(a, b, &b, &b), ::testing::ExitedWithCode(1),
                Literal("instance != remainder"));
    EXPECT_EXIT(a.ShiftLeft(b, 32), ::testing::ExitedWithCode(1), Literal("b < 8 * sizeof(Val)"));
    EXPECT_EXIT(a.Random(64, &a), ::testing::ExitedWithCode(1), Literal("seed != this"));
    EXPECT_EXIT(a.Trim(2), ::testing::ExitedWithCode(1), Literal("count <= Count()"));
    EXPECT_EXIT(a.SetBytes(4, nullptr), ::testing::ExitedWithCode(1), Literal("data || !bytes"));
}
