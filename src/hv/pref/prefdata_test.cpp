#include "hv/pref/preftest.h"

#include "base/rtl/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

// Its own namespace, so batch-compiled test files never share helper names.
namespace prefdata_test {

namespace {

using preftest::Build;
using preftest::Bytes;
using preftest::CurrentWindow;
using preftest::DefaultWindow;
using preftest::Hex;
using preftest::PrefTest;
using preftest::Section;
using preftest::Window;

constexpr unsigned CHAR_WINDOW = 93;   // key 94
constexpr unsigned ACCT_WINDOW = 0;    // key 49
constexpr unsigned HIDDEN_WINDOW = 51; // key 68

void Load(unsigned location, const Bytes& block) {
    PrefDataLoad(location, uint32_t(block.size()), block.data());
}

// Every account window as "visible with placement bit 1", which blocks do not store.
void HideAccountWindowsFromBlocks() {
    const PrefWindowInfo* info;
    for (unsigned pref = 0; PrefNextWindow(PREF_LOCATION_ACCT, &pref, &info); ++pref)
        PrefSetWindowInner(pref, Window(3, 0, 0, 0, 0), false);
}

bool SameWindow(const PrefWindow& a, const PrefWindow& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Bits of a value stream, least significant first.
struct BitCursor {
    const Bytes& bytes;
    size_t bit;
    uint32_t Read(unsigned count) {
        uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i, ++bit)
            value |= uint32_t((bytes.at(bit / 8) >> (bit % 8)) & 1) << i;
        return value;
    }
};

} // namespace

TEST_F(PrefTest, CharacterBlockOfTheDefaults) {
    Initialize();
    // Flags: keys 6, 7, 10-13, 36, 58 present, all but key 7 set, in two words. No strings,
    // no values, and window 93 hidden by default, in byte form.
    EXPECT_EQ(Build(PREF_LOCATION_CHAR),
              Hex("05 00 66 11 00 08 C0 3C 00 00 10 00 00 04 40 3C 00 00 10 00 00 04"
                  " 73 00 00 76 01 00 00"
                  " 77 12 00 0C 00 00 00 00 00 00 00 00 00 00 00 40 60 00 00 00 00"));
}

TEST_F(PrefTest, AccountBlockFieldByField) {
    Initialize();
    uint32_t keys[KEYS];
    std::memcpy(keys, PrefGetKeys(), sizeof(keys));
    keys[5] = 300;
    keys[116] = 7;
    PrefSetKeysInner(keys, false);
    PrefSetStringInner(PREF_STRING_SLOT_ORDER, u"ab", false);
    PrefStoreValue(PREF_VALUE_VOTE, 40000, false);
    PrefStoreValue(PREF_VALUE_CLOCK_MODE, 2, false);
    HideAccountWindowsFromBlocks();
    PrefSetWindowInner(ACCT_WINDOW, Window(0x0C, 10, 20, 110, 60), false);
    PrefSetWindowInner(HIDDEN_WINDOW, Window(0x11, 200, -300, 50, 500), false);

    const Bytes block = Build(PREF_LOCATION_ACCT);
    EXPECT_EQ(block, Hex("08 00"
                         // flags: 16 present bytes (keys up to 101), then the set ones
                         " 66 21 00 10 38 43 7F DE 68 8E F5 93 FF FF 00 C1 3F 00 00 00"
                         " 18 42 00 1E 00 80 00 10 00 3C 00 01 00 00 00 00"
                         // two bindings differ from the defaults
                         " 4B 0A 00 02 00 05 00 2C 01 74 00 07 00"
                         // SlotOrder with its terminator
                         " 73 07 00 03 61 00 62 00 00 00"
                         // keys 24-27, 29-33, 40; 18 and 7 in 8 and 4 bits, 40000 in 32, 2 in 4
                         " 76 15 00 08 00 00 00 EF 03 01 00 00 00 00 00 49 70 49 70 03 71 02 00 20"
                         // windows 0 (key 49) and 51 (key 68): byte forms, then a wide pair
                         " 77 19 00 0C 00 00 00 00 00 00 02 00 10 00 00 00"
                         " 66 0A 64 14 28 29 32 96 D4 FE C8 00"));
    EXPECT_LE(block.size(), 2048u) << "the login client takes at most 2048 bytes";

    // Back to the defaults, then the block restores everything it carries.
    PrefState before = {};
    std::memcpy(before.keys, PrefGetState().keys, sizeof(before.keys));
    std::memcpy(before.flags, PrefGetState().flags, sizeof(before.flags));
    At(0, [] {
        PrefSetFlag(22, 1);
        PrefSetFlag(0, 1);
        PrefResetServerStores();
    });
    ASSERT_NE(PrefGetValue(PREF_VALUE_CLOCK_MODE), 2u);
    Load(PREF_LOCATION_ACCT, block);
    EXPECT_EQ(std::memcmp(before.keys, PrefGetState().keys, sizeof(before.keys)), 0);
    EXPECT_EQ(std::memcmp(before.flags, PrefGetState().flags, sizeof(before.flags)), 0);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"ab");
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 40000u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CLOCK_MODE), 2u);
    EXPECT_TRUE(SameWindow(CurrentWindow(ACCT_WINDOW), Window(0x0C, 10, 20, 110, 60)));
    EXPECT_TRUE(SameWindow(CurrentWindow(HIDDEN_WINDOW), Window(0x11, 200, -300, 50, 500)));
    EXPECT_TRUE(SameWindow(CurrentWindow(52), DefaultWindow(52)))
        << "windows not stored keep theirs";
}

TEST_F(PrefTest, CharacterBlockRoundTrip) {
    Initialize();
    PrefSetFlagInner(11, 0, false);
    PrefSetFlagInner(48, 0, false);
    PrefSetFlagInner(49, 1, false);
    PrefSetWindowInner(CHAR_WINDOW, Window(0x15, -40, 300, 12.4f, 90), false);
    const PrefState& state = PrefGetState();
    uint32_t flags[PREF_FLAGS];
    std::memcpy(flags, state.flags, sizeof(flags));
    const PrefWindow window = CurrentWindow(CHAR_WINDOW);
    const Bytes block = Build(PREF_LOCATION_CHAR);

    At(0, [] { PrefResetServerStores(); });
    ASSERT_EQ(PrefGetFlag(49), 0u);
    At(0, [&] { PrefLoadCharacterData(uint32_t(block.size()), block.data()); });
    EXPECT_EQ(std::memcmp(flags, state.flags, sizeof(flags)), 0);
    EXPECT_TRUE(PrefWindowEqual(CurrentWindow(CHAR_WINDOW), window));
}

TEST_F(PrefTest, ValueWidthFollowsTheStoredValue) {
    Initialize();
    struct {
        uint32_t value;
        uint32_t widthCode;
    } cases[] = {{7, 0}, {8, 1}, {127, 1}, {200, 2}, {32767, 2}, {40000, 3}, {0xFFFFFFFF, 3}};
    for (const auto& c : cases) {
        PrefStoreValue(PREF_VALUE_VOTE, c.value, false);
        const Bytes values = Section(Build(PREF_LOCATION_ACCT), PREF_TAG_VALUES);
        ASSERT_GE(values.size(), 9u);
        // Keys 24-27 and 29-32 come before Vote's key 33.
        BitCursor bits{values, 9 * 8};
        for (uint32_t expected : {0u, 0u, 0u, 0u, 18u, 7u, 18u, 7u}) {
            const unsigned code = bits.Read(2);
            ASSERT_EQ(bits.Read(4u << code), expected);
        }
        EXPECT_EQ(bits.Read(2), c.widthCode) << c.value;
        EXPECT_EQ(bits.Read(4u << c.widthCode), c.value);
        EXPECT_EQ(bits.Read(2), 0u) << "ClockMode follows in 4 bits";
    }
}

TEST_F(PrefTest, WindowEntriesTakeByteFormWhenSmall) {
    Initialize();
    struct {
        PrefWindow record;
        const char* entry;
        bool lossless;
    } cases[] = {
        {Window(0x0C, 10, 20, 110, 60), "66 0A 64 14 28", true},
        {Window(0x00, 127, 0, 0, 0), "40 7F 00 7F 00 00 00", true},
        {Window(0x01, -126, 0, 0, 0), "61 82 00 00 00", false}, // a negative size stores as 0
        {Window(0x04, 5, 0, 300, 0), "42 05 00 27 01 00 00", true},
        {Window(0x20, 0, 30, 0, 10), "70 00 00 0A 14", true},
        {Window(0x14, -5, 0, 20, 0), "6A FB 19 00 00", true},          // bit 2 wins over bit 4
        {Window(0x00, 40000, 0, 0, 0), "40 FF 7F 40 9C 00 00", false}, // position saturated
        {Window(0x04, 0, 0, 70000, 0), "42 00 00 FF FF 00 00", false}, // size saturated
    };
    for (const auto& c : cases) {
        HideAccountWindowsFromBlocks();
        PrefSetWindowInner(ACCT_WINDOW, c.record, false);
        const Bytes block = Build(PREF_LOCATION_ACCT);
        const Bytes expected = Hex(std::string("08 00 00 00 00 00 00 02 00 ") + c.entry);
        EXPECT_EQ(Section(block, PREF_TAG_WINDOWS), expected) << c.entry;
        if (!c.lossless)
            continue;
        PrefResetWindows();
        Load(PREF_LOCATION_ACCT, block);
        EXPECT_TRUE(SameWindow(CurrentWindow(ACCT_WINDOW), c.record)) << c.entry;
    }
}

TEST_F(PrefTest, DecodingStopsAtDamageAndKeepsWhatCameBefore) {
    Initialize();
    // A block that decodes to its end resets the windows its version predates; one that
    // fails does not.
    const PrefWindow moved = Window(0x00, 1, 2, 3, 4);
    struct {
        const char* name;
        const char* block;
        std::function<void()> check;
    } cases[] = {
        {"no sections", "08 00", [] {}},
        {"one byte", "08", [] {}},
        {"newer version", "09 00 73 05 00 02 61 00 00 00",
         [] { EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"zz"); }},
        {"unknown tag skipped by its length", "08 00 7A 02 00 FF FF 66 03 00 01 20 20",
         [] { EXPECT_EQ(PrefGetFlag(22), 1u) << "the flag section after it applies"; }},
        {"binding index 117 ends the section and decoding",
         "08 00 4B 0A 00 02 00 05 00 2C 01 75 00 01 00 73 03 00 01 00 00",
         [] {
             EXPECT_EQ(PrefGetKeys()[5], 300u) << "entries before it apply";
             uint32_t remap[KEYS];
             FrameGetKeyRemap(KEYS, remap);
             EXPECT_EQ(remap[5], 300u) << "the loaded table is the frame remap";
             EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"zz");
         }},
        {"narrow bindings", "08 00 6B 05 00 02 05 09 06 0A",
         [] {
             EXPECT_EQ(PrefGetKeys()[5], 9u);
             EXPECT_EQ(PrefGetKeys()[6], 10u);
         }},
        {"value of an unknown key is read and skipped",
         // keys 33 and 45: Vote 5, then 0xDEADBEEF in 32 bits; then a string section
         "08 00 76 0E 00 08 00 00 00 00 02 20 00 00 "
         "D4 EF BE AD DE 73 05 00 02 61 00 00 00",
         [] {
             EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 5u);
             EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"a");
         }},
        {"values of another store are ignored", "08 00 76 07 00 04 00 00 08 00 B5 00",
         [] { EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_UI), 75u) << "key 19 is local"; }},
        {"value stream runs out", "08 00 76 09 00 08 00 00 00 00 02 00 00 00",
         [] { EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 0u); }},
        {"flag masks do not fit", "08 00 66 03 00 02 FF FF",
         [] { EXPECT_EQ(PrefGetFlag(22), 0u); }},
        {"string shorter than its length", "08 00 73 03 00 05 61 00",
         [] { EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"zz"); }},
        {"window entry cut short", "08 00 77 0B 00 08 00 00 00 00 00 00 02 00 60 00",
         [] { EXPECT_TRUE(PrefIsWindowDefault(ACCT_WINDOW)); }},
        {"unknown tag longer than the block", "08 00 7A 09 00 00", [] {}},
        {"header cut short", "08 00 66 03", [] {}},
        {"flags of another store are ignored", "08 00 66 03 00 01 40 00",
         [] { EXPECT_EQ(PrefGetFlag(48), 1u) << "key 6 is a character flag"; }},
    };
    for (const auto& c : cases) {
        At(0, [] { PrefResetServerStores(); });
        PrefSetStringInner(PREF_STRING_SLOT_ORDER, u"zz", false);
        PrefStoreValue(PREF_VALUE_VOTE, 0, false); // no reset touches it
        PrefSetWindowInner(18, moved, false);
        const Bytes block = Hex(c.block);
        At(0, [&] { PrefLoadAccountData(uint32_t(block.size()), block.data()); });
        c.check();
        EXPECT_TRUE(SameWindow(CurrentWindow(18), moved)) << c.name << ": version 8 resets nothing";
        EXPECT_EQ(PrefGetState().dirtyFlags, 0u) << c.name << ": loading marked a store";
    }
}

TEST_F(PrefTest, VersionResetsNeedACompleteBlock) {
    Initialize();
    const PrefWindow moved = Window(0x00, 1, 2, 3, 4);
    struct {
        const char* block;
        bool reset;
    } cases[] = {
        {"07 00", true},
        {"07 00 66 01 00 00", true},
        {"07 00 66 01 00 00 66 03", false},
        {"07 00 73 01 00", false},
    };
    for (const auto& c : cases) {
        PrefSetWindowInner(55, moved, false);
        Load(PREF_LOCATION_ACCT, Hex(c.block));
        EXPECT_EQ(SameWindow(CurrentWindow(55), DefaultWindow(55)), c.reset) << c.block;
    }
}

} // namespace prefdata_test
