#include "hv/pref/preftest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace prefupgrade_test {

namespace {

using preftest::Bytes;
using preftest::CurrentWindow;
using preftest::DefaultWindow;
using preftest::Hex;
using preftest::PrefTest;
using preftest::Window;

constexpr unsigned ACCT = PREF_LOCATION_ACCT;
constexpr unsigned CHAR = PREF_LOCATION_CHAR;

void Load(unsigned location, const Bytes& block) {
    PrefDataLoad(location, uint32_t(block.size()), block.data());
}

bool SameWindow(const PrefWindow& a, const PrefWindow& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

} // namespace

TEST(PrefUpgrade, OldBlocksBecomeCurrentStepByStep) {
    struct {
        const char* name;
        unsigned location;
        const char* block;
        unsigned reached;
        const char* upgraded; // when the chain reached the current version
    } cases[] = {
        {"account 1: one flag word, key 6 inverted", ACCT, "01 00 66 20 00 6B 01 05 09", 8,
         "08 00 66 05 00 02 78 00 60 00 6B 03 00 01 05 09"},
        {"account 1: key 6 set reads as clear", ACCT, "01 00 66 40 00", 8,
         "08 00 66 05 00 02 78 00 00 00"},
        {"account 2: present and value words", ACCT, "02 00 66 78 00 28 00", 8,
         "08 00 66 05 00 02 78 00 28 00"},
        {"account 3: lengths added, windows 44-72 hidden", ACCT,
         "03 00 66 02 18 00 08 00 73 02 61 00 00 00 77 03 80 00 80 61 05 0A 06 0B 61 01 02 03 04"
         " 6B 00",
         8,
         "08 00 66 05 00 02 18 00 08 00 73 05 00 02 61 00 00 00"
         " 77 0E 00 03 80 00 80 61 05 0A 06 0B 60 01 02 03 04 6B 01 00 00"},
        {"account 3: a wide window entry", ACCT, "03 00 77 01 01 40 E8 03 10 00 05 05", 8,
         "08 00 77 09 00 01 01 40 E8 03 10 00 05 05"},
        {"account 4: only the version moves", ACCT, "04 00 7A 01 00 FF", 8, "08 00 7A 01 00 FF"},
        {"account 0: no step", ACCT, "00 00 66 20 00", 0, nullptr},
        {"account 1: strings were not known yet", ACCT, "01 00 66 20 00 73 00", 1, nullptr},
        {"account 1: flag word cut short", ACCT, "01 00 66 20", 1, nullptr},
        {"account 2: bindings cut short", ACCT, "02 00 6B 02 05 09", 2, nullptr},
        {"account 3: window entry cut short", ACCT, "03 00 77 01 01 00 E8 03", 3, nullptr},
        {"account 3: unknown tag", ACCT, "03 00 76 00", 3, nullptr},
        {"character 1: not read", CHAR, "01 00 66 20 00", 1, nullptr},
        {"character 2: three flag bits and pairs", CHAR, "02 00 07 05 09 06 0A", 5,
         "05 00 66 05 00 02 38 00 38 00"},
        {"character 2: no pairs", CHAR, "02 00 02", 5, "05 00 66 05 00 02 10 00 10 00"},
        {"character 2: half a pair", CHAR, "02 00 07 05", 2, nullptr},
        {"character 2: no flag byte", CHAR, "02 00", 2, nullptr},
        {"character 3: one word for both masks", CHAR, "03 00 66 C0 04 6B 01 05 09", 5,
         "05 00 66 05 00 02 C0 04 C0 04"},
        {"character 4: bindings and windows dropped", CHAR,
         "04 00 66 40 00 00 00 6B 01 05 09 77 02 5E 61 01 02 03 04 10 00 01 00 02 00 03 00 04 00",
         5, "05 00 66 05 00 02 40 00 00 00"},
        {"character 4: window list cut short", CHAR, "04 00 77 02 5E 61 01 02 03 04", 4, nullptr},
        {"character 4: unknown tag", CHAR, "04 00 73 00", 4, nullptr},
    };
    for (const auto& c : cases) {
        const Bytes block = Hex(c.block);
        TArray<uint8_t> upgraded;
        EXPECT_EQ(PrefDataUpgrade(c.location, uint32_t(block.size()), block.data(), &upgraded),
                  c.reached)
            << c.name;
        if (!c.upgraded)
            continue;
        EXPECT_EQ(Bytes(upgraded.Ptr(), upgraded.Ptr() + upgraded.Count()), Hex(c.upgraded))
            << c.name;
    }
}

TEST_F(PrefTest, UpgradedAccountBlocksLoad) {
    Initialize();
    // Version 1: keys 3-6 present; 5 set, 3 and 4 clear; key 6 is a character flag now.
    Load(ACCT, Hex("01 00 66 20 00 6B 01 05 09"));
    EXPECT_EQ(PrefGetFlag(23), 0u);
    EXPECT_EQ(PrefGetFlag(47), 0u);
    EXPECT_EQ(PrefGetFlag(22), 1u);
    EXPECT_EQ(PrefGetFlag(48), 1u);
    EXPECT_EQ(PrefGetKeys()[5], 9u);

    // Version 3 with windows 10 (key 7) and 44 (key 23), both stored visible.
    Load(ACCT, Hex("03 00 66 02 18 00 08 00 73 02 61 00 00 00 77 03 80 00 80 61 05 0A 06 0B"
                   " 61 01 02 03 04"));
    EXPECT_EQ(PrefGetFlag(23), 1u);
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SLOT_ORDER)), u"a");
    EXPECT_TRUE(SameWindow(CurrentWindow(10), Window(0x01, 5, 6, 5, 5)));
    EXPECT_TRUE(SameWindow(CurrentWindow(44), Window(0x00, 1, 3, 1, 1))) << "44-72 start hidden";

    // A failed step applies nothing, not even the sections before the failure.
    Load(ACCT, Hex("01 00 66 00 00 73 00"));
    EXPECT_EQ(PrefGetFlag(23), 1u);
}

TEST_F(PrefTest, AccountVersionsResetTheWindowsChangedSince) {
    Initialize();
    const unsigned changed[] = {18, 56, 7, 73, 55};
    struct {
        const char* block;
        std::vector<unsigned> reset;
    } cases[] = {
        {"08 00", {}},       {"07 00", {55}}, {"06 00", {73}}, {"05 00", {7}},
        {"04 00", {18, 56}}, {"03 00", {}},   {"01 00", {}},
    };
    for (const auto& c : cases) {
        const PrefWindow moved = Window(0x00, 1, 2, 3, 4);
        for (unsigned pref : changed)
            PrefSetWindowInner(pref, moved, false);
        preftest::Broadcasts().clear();
        Load(ACCT, Hex(c.block));
        for (unsigned pref : changed) {
            const bool wasReset = SameWindow(CurrentWindow(pref), DefaultWindow(pref));
            const bool expected = std::find(c.reset.begin(), c.reset.end(), pref) != c.reset.end();
            EXPECT_EQ(wasReset, expected) << "version block " << c.block << ", window " << pref;
        }
        EXPECT_EQ(preftest::Sent(PREF_MSG_WINDOW_CHANGED).size(), c.reset.size()) << c.block;
    }
}

TEST_F(PrefTest, UpgradedCharacterBlocksLoad) {
    Initialize();
    PrefSetFlagInner(13, 0, false);
    PrefSetFlagInner(48, 0, false);
    // Version 3: keys 6, 7 and 10 set; the narrow bindings are dropped.
    Load(CHAR, Hex("03 00 66 C0 04 6B 01 05 09"));
    EXPECT_EQ(PrefGetFlag(48), 1u);
    EXPECT_EQ(PrefGetFlag(49), 1u);
    EXPECT_EQ(PrefGetFlag(13), 1u);
    EXPECT_EQ(PrefGetKeys()[5], 5u) << "character blocks never change bindings";

    // Version 4: key 6 present and clear; its window list goes.
    Load(CHAR, Hex("04 00 66 40 00 00 00 77 01 5E 61 01 02 03 04"));
    EXPECT_EQ(PrefGetFlag(48), 0u);
    EXPECT_TRUE(PrefIsWindowDefault(93));

    // Versions 1 and 9 are ignored.
    Load(CHAR, Hex("01 00 66 40 00"));
    Load(CHAR, Hex("09 00 66 05 00 02 40 00 40 00"));
    EXPECT_EQ(PrefGetFlag(48), 0u);
}

} // namespace prefupgrade_test
