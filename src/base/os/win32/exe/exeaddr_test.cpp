#include "base/os/win32/exe/exeaddr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

bool IsZero(const ExeAddr& addr) {
    const ExeAddr zero{};
    return std::memcmp(&addr, &zero, sizeof(addr)) == 0;
}

} // namespace

TEST(ExeAddr, TextParsesToAddressAndPort) {
    struct Case {
        const char16_t* text;
        unsigned defaultPort;
        bool ok;
        uint32_t ip;
        unsigned port;
    };
    const Case cases[] = {
        {u"1.2.3.4:80", 6112, true, 0x01020304, 80},
        {u"1.2.3.4", 6112, true, 0x01020304, 6112},
        {u"1.2.3.4 :80", 6112, true, 0x01020304, 6112}, // the port must follow directly
        {u" \t\r\n1.2.3.4", 6112, true, 0x01020304, 6112},
        {u"10", 6112, true, 0x0A000000, 6112},
        {u"10.1", 6112, true, 0x0A010000, 6112},
        {u"0x0A.1.1.1", 6112, true, 0x0A010101, 6112},
        {u"010.1.1.1", 6112, true, 0x08010101, 6112}, // a leading 0 is octal
        {u"255.255.255.255:65535", 1, true, 0xFFFFFFFF, 65535},
        {u"1.2.3.4:0x50", 6112, true, 0x01020304, 80},
        {u"0.0.0.1", 6112, true, 0x00000001, 6112},
        {u"256.1.1.1", 6112, false, 0, 0},
        {u"1.2.3.4.5", 6112, false, 0, 0},
        {u"1.2.3.4x", 6112, false, 0, 0},
        {u"0.0.0.0", 6112, false, 0, 0},
        {u"0", 6112, false, 0, 0},
        {u"1.2.3.4:0", 6112, false, 0, 0},
        {u"1.2.3.4:65536", 6112, false, 0, 0},
        {u"1.2.3.4:-1", 6112, false, 0, 0},
        {u"1.2.3.4:", 6112, false, 0, 0},
        {u"1.2.3.4", 0, false, 0, 0}, // no port at all
        {u"1.2.3.4", 70000, false, 0, 0},
        {u"", 6112, false, 0, 0},
        {u"1..2", 6112, false, 0, 0},
        {u"1.2.", 6112, false, 0, 0},
        {u".1.2.3", 6112, false, 0, 0},
        {u"+1.2.3.4", 6112, false, 0, 0},
        {u"localhost", 6112, false, 0, 0},
        {u"99999999999.1.1.1", 6112, false, 0, 0},
    };
    for (const Case& c : cases) {
        ExeAddr addr;
        std::memset(&addr, 0xEE, sizeof(addr));
        const std::string text = Narrow(c.text);
        EXPECT_EQ(ExeAddrFromString(&addr, c.text, c.defaultPort), c.ok) << text;
        if (!c.ok) {
            EXPECT_TRUE(IsZero(addr)) << text << ": a failed parse left bytes behind";
            continue;
        }
        EXPECT_EQ(addr.family, EXE_ADDR_FAMILY_INET) << text;
        EXPECT_EQ(ExeAddrGetIp(&addr), c.ip) << text;
        EXPECT_EQ(ExeAddrGetPort(&addr), c.port) << text;
        const uint8_t netPort[2] = {uint8_t(c.port >> 8), uint8_t(c.port)};
        EXPECT_EQ(std::memcmp(addr.port, netPort, 2), 0) << text << ": port not in network order";
        const uint8_t zero[16] = {};
        EXPECT_EQ(std::memcmp(addr.zero, zero, 16), 0) << text;
    }
}

TEST(ExeAddr, AddressIsTwentyFourBytesInSocketLayout) {
    ExeAddr addr;
    ExeAddrSet(&addr, 0xC0A80102, 6112);
    const uint8_t expected[24] = {2, 0, 0x17, 0xE0, 192, 168, 1, 2};
    ASSERT_EQ(sizeof(addr), 24u);
    uint8_t bytes[24];
    std::memcpy(bytes, &addr, sizeof(bytes));
    // The family is a native u16; the rest are bytes in network order.
    EXPECT_EQ(addr.family, 2u);
    EXPECT_EQ(std::memcmp(bytes + 2, expected + 2, 22), 0);
}

TEST(ExeAddr, FormatsGiveDottedAddressAndPort) {
    struct Case {
        uint32_t ip;
        unsigned port;
        unsigned format;
        const char* text;
    };
    const Case cases[] = {
        {0x01020304, 80, EXE_ADDR_FORMAT_HOST, "1.2.3.4"},
        {0x01020304, 80, EXE_ADDR_FORMAT_HOST_PORT, "1.2.3.4:80"},
        {0xFFFFFFFF, 65535, EXE_ADDR_FORMAT_HOST_PORT, "255.255.255.255:65535"},
        {0x7F000001, 6112, EXE_ADDR_FORMAT_HOST_PORT, "127.0.0.1:6112"},
    };
    for (const Case& c : cases) {
        ExeAddr addr;
        ExeAddrSet(&addr, c.ip, c.port);
        char16_t buffer[32];
        const unsigned chars = ExeAddrToString(&addr, buffer, 32, c.format);
        EXPECT_EQ(Narrow(buffer), c.text);
        EXPECT_EQ(chars, std::strlen(c.text));
    }
    // A short buffer gets what fits, terminated.
    ExeAddr addr;
    ExeAddrSet(&addr, 0x7F000001, 6112);
    char16_t small[6];
    ExeAddrToString(&addr, small, 6, EXE_ADDR_FORMAT_HOST_PORT);
    EXPECT_EQ(Narrow(small), "127.0");
}

TEST(ExeAddr, FormattedTextParsesBack) {
    ExeAddr addr;
    ExeAddrSet(&addr, 0xC0A8000A, 443);
    char16_t buffer[32];
    ExeAddrToString(&addr, buffer, 32, EXE_ADDR_FORMAT_HOST_PORT);
    ExeAddr back;
    ASSERT_TRUE(ExeAddrFromString(&back, buffer, 1));
    EXPECT_EQ(std::memcmp(&addr, &back, sizeof(addr)), 0);
}

TEST(ExeAddr, CompareOrdersByStoredWordsThenPorts) {
    struct Case {
        uint32_t ipA;
        unsigned portA;
        uint32_t ipB;
        unsigned portB;
        int sign;
    };
    const Case cases[] = {
        {0x01020304, 80, 0x01020304, 80, 0},
        // The stored bytes read as a little-endian word: the last octet weighs most.
        {0x02000001, 1, 0x01000002, 1, -1},
        {0x01000002, 1, 0x02000001, 1, 1},
        {0x0A000001, 9999, 0x0A000002, 1, -1},
        // Equal hosts order by the stored port word: port 256 stores 01 00, which reads 1.
        {0x0A000001, 256, 0x0A000001, 2, -1},
        {0x0A000001, 2, 0x0A000001, 256, 1},
    };
    for (const Case& c : cases) {
        ExeAddr a, b;
        ExeAddrSet(&a, c.ipA, c.portA);
        ExeAddrSet(&b, c.ipB, c.portB);
        const int result = ExeAddrCompare(&a, &b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << std::hex << c.ipA << " " << c.ipB;
        const int reverse = ExeAddrCompare(&b, &a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    }
}

TEST(ExeAddr, SameHostIgnoresPortsAndPortRoundTrips) {
    ExeAddr a, b, c;
    ExeAddrSet(&a, 0x0A000001, 80);
    ExeAddrSet(&b, 0x0A000001, 6112);
    ExeAddrSet(&c, 0x0A000002, 80);
    EXPECT_TRUE(ExeAddrSameHost(&a, &b));
    EXPECT_FALSE(ExeAddrSameHost(&a, &c));
    ExeAddrSetPort(0xABCD, &a);
    EXPECT_EQ(ExeAddrGetPort(&a), 0xABCDu);
    EXPECT_EQ(a.port[0], 0xAB);
    EXPECT_EQ(a.port[1], 0xCD);
}

// Death-test children start afresh: the socket and worker threads of earlier tests stay out.
class ExeAddrDeath : public ::testing::Test {
protected:
    void SetUp() override {
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }
    std::string m_style;
};

TEST_F(ExeAddrDeath, ProgrammingErrorsAreFatal) {
    ExeAddr addr;
    char16_t buffer[32];
    ExeAddrSet(&addr, 1, 1);
    EXPECT_DEATH(ExeAddrFromString(nullptr, u"1.2.3.4", 1), "Assertion: addr\n");
    EXPECT_DEATH(ExeAddrFromString(&addr, nullptr, 1), "Assertion: str\n");
    EXPECT_DEATH(ExeAddrToString(&addr, buffer, 32, 2), "format < arrsize\\(s_fmts\\)");
}
