#include "platform/os/osinputlayout.h"

#include <gtest/gtest.h>

namespace {

// Puts the current layout back to US English after a test changed it.
class OsKeyLayout : public ::testing::Test {
protected:
    void TearDown() override { OsKeyResetLayout(); }
};

} // namespace

TEST_F(OsKeyLayout, UsLayoutMapsScanCodesToVirtualKeys) {
    struct Case {
        uint32_t scan;
        uint32_t vk;
    } cases[] = {
        {0x01, VK_ESCAPE}, {0x02, '1'},        {0x0B, '0'},         {0x10, 'Q'},
        {0x15, 'Y'},       {0x2C, 'Z'},        {0x1C, VK_RETURN},   {0x2A, VK_SHIFT},
        {0x36, VK_SHIFT},  {0x1D, VK_CONTROL}, {0x38, VK_MENU},     {0x29, 0xC0},
        {0x35, 0xBF},      {0x37, 0x6A},       {0x45, 0x90},        {0x47, 0x24},
        {0x4C, VK_CLEAR},  {0x53, 0x2E},       {0x54, VK_SNAPSHOT}, {0x57, 0x7A},
        {0x58, 0x7B},      {0x70, 0x15},       {0x71, 0x19},        {0x00, 0},
        {0x55, 0},         {0x7F, 0},          {0x100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsKeyMapScanToVkUs(c.scan), c.vk) << "scan " << std::hex << c.scan;
}

TEST_F(OsKeyLayout, UsLayoutMapsVirtualKeysBackToScanCodes) {
    struct Case {
        uint32_t vk;
        uint32_t scan;
    } cases[] = {
        {VK_SHIFT, 0x2A}, {0xA1, 0x36}, {VK_CONTROL, 0x1D}, {0xA3, 0x1D}, {0x67, 0x47},
        {0x24, 0x47},     {0x60, 0x52}, {0x6E, 0x53},       {0x6F, 0x35}, {0xBF, 0x35},
        {VK_NEXT, 0x51},  {0x15, 0x70}, {0x07, 0},          {0x300, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsKeyMapVkToScanUs(c.vk), c.scan) << "vk " << std::hex << c.vk;
    // Every key of the layout comes back to its own scan code, except the second key of a
    // virtual key that two keys share (Shift).
    for (uint32_t scan = 1; scan < 0x80; ++scan) {
        uint32_t vk = OsKeyMapScanToVkUs(scan);
        if (vk && scan != 0x36 && scan != 0x72) {
            EXPECT_EQ(OsKeyMapVkToScanUs(vk), scan) << "scan " << std::hex << scan;
        }
    }
}

TEST_F(OsKeyLayout, CurrentLayoutStartsAsUsAndTakesRows) {
    EXPECT_EQ(OsKeyMapScanToVk(0x15), uint32_t('Y'));
    EXPECT_EQ(OsKeyMapVkToChar('Y'), u'Y');
    EXPECT_EQ(OsKeyMapVkToChar(0xBA), u';');
    EXPECT_EQ(OsKeyMapVkToChar(0x67), u'7');
    EXPECT_EQ(OsKeyMapVkToChar(VK_SHIFT), 0);

    // A German keyboard: Y and Z trade places and the semicolon key prints o-umlaut.
    EXPECT_TRUE(OsKeySetLayoutRow(0x15, 'Z', u'Z'));
    EXPECT_TRUE(OsKeySetLayoutRow(0x2C, 'Y', u'Y'));
    EXPECT_TRUE(OsKeySetLayoutRow(0x27, 0xC0, u'\u00F6'));
    EXPECT_EQ(OsKeyMapScanToVk(0x15), uint32_t('Z'));
    EXPECT_EQ(OsKeyMapVkToChar(0xC0), u'\u00F6');
    EXPECT_FALSE(OsKeySetLayoutRow(0x100, 'A', u'A'));
    EXPECT_FALSE(OsKeySetLayoutRow(0x10, 0x100, u'A'));
    // The US layout is never changed.
    EXPECT_EQ(OsKeyMapScanToVkUs(0x15), uint32_t('Y'));

    OsKeyResetLayout();
    EXPECT_EQ(OsKeyMapScanToVk(0x15), uint32_t('Y'));
    EXPECT_EQ(OsKeyMapVkToChar(0xC0), u'`');
}

TEST_F(OsKeyLayout, LinuxKeyCodesGiveScanCodes) {
    struct Case {
        uint32_t code;
        bool found;
        uint8_t scan;
        bool extended;
    } cases[] = {
        {1, true, 0x01, false},  {30, true, 0x1E, false},  {29, true, 0x1D, false},
        {97, true, 0x1D, true},  {56, true, 0x38, false},  {100, true, 0x38, true},
        {71, true, 0x47, false}, {102, true, 0x47, true},  {96, true, 0x1C, true},
        {98, true, 0x35, true},  {69, true, 0x45, true},   {87, true, 0x57, false},
        {111, true, 0x53, true}, {122, true, 0x72, false}, {0, false, 0, false},
        {84, false, 0, false},   {240, false, 0, false},
    };
    for (const Case& c : cases) {
        OsScanCode out = {0xEE, false};
        EXPECT_EQ(OsKeyScanFromEvdev(c.code, &out), c.found) << "code " << c.code;
        if (c.found) {
            EXPECT_EQ(out.scan, c.scan) << "code " << c.code;
            EXPECT_EQ(out.extended, c.extended) << "code " << c.code;
        }
    }
}
