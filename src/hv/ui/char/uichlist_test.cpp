/*
 * Checks the character summary's stored form and the list built from login records. The helpers
 * make records in memory, with a summary encoded by the real writer, so the list tests pass
 * through the same decoding as the program. List results are compared as names and indexes, with
 * "-" for a free slot. The slot order tests build a new list for each case, because applying an
 * order sorts the list in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/mission/charrecord.h"
#include "hv/ui/char/uichapi.h"

namespace uichlist_test {

namespace {

// A login-client character record with a name and summary bytes.
struct Record {
    uint8_t bytes[UI_CHAR_RECORD_BYTES] = {};
    // The array starts as zeros, so the name is terminated without writing an end mark. Name and
    // summary must fit their fields, as no length is checked here.
    Record(const char16_t* name, const std::vector<uint8_t>& summary = {}, uint32_t hidden = 0) {
        StoreU32(bytes + UI_CHAR_RECORD_HIDDEN, hidden);
        for (int i = 0; name[i]; ++i)
            StoreU16(bytes + UI_CHAR_RECORD_NAME + 2 * i, name[i]);
        StoreU32(bytes + UI_CHAR_RECORD_SUMMARY_BYTES, uint32_t(summary.size()));
        if (!summary.empty())
            std::memcpy(bytes + UI_CHAR_RECORD_SUMMARY, summary.data(), summary.size());
    }
};

// Encodes a summary and then overwrites its first two bytes with the version. The default 6 reads
// back; 7 gives a complete summary that the reader refuses.
std::vector<uint8_t> Summary(uint32_t pvp, uint32_t version = 6) {
    UiCharSummary s;
    UiCharSummaryInit(&s);
    s.pvp = pvp;
    s.level = 20;
    TArray<uint8_t> bytes;
    UiCharSummaryWrite(s, &bytes);
    std::vector<uint8_t> out(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    StoreU16(out.data(), uint16_t(version));
    return out;
}

std::vector<std::u16string> Names(const std::vector<UiCharListEntry>& list) {
    std::vector<std::u16string> names;
    for (const UiCharListEntry& e : list) {
        char16_t name[UI_CHAR_NAME_CHARS + 1];
        UiCharRecordGetName(e.record, name);
        names.push_back(e.character ? name : u"-");
    }
    return names;
}

std::vector<uint32_t> Indexes(const std::vector<UiCharListEntry>& list) {
    std::vector<uint32_t> out;
    for (const UiCharListEntry& e : list)
        out.push_back(e.index);
    return out;
}

TEST(UiCharSummary, StoredFormsReadAsThePartSays) {
    UiCharSummary s;
    UiCharSummaryInit(&s);
    EXPECT_EQ(s.chapter, 1u);
    EXPECT_EQ(s.district, 0x6E657762u);
    // Starts at a value the reader would not set, so the 0 checked below must have been written by
    // the call.
    int update = 7;
    // The first four bytes form the appearance, lowest byte first: 78 56 34 12 reads as
    // 0x12345678. The four nines after it must have no effect.
    const uint8_t word[8] = {0x78, 0x56, 0x34, 0x12, 9, 9, 9, 9};
    EXPECT_EQ(UiCharSummarySet(&s, 8, word, &update), 1) << "a bare appearance word";
    EXPECT_EQ(s.appearance, 0x12345678u);
    EXPECT_EQ(update, 0);
    EXPECT_FALSE(UiCharSummaryHasKey(s));
    const uint8_t zero[1] = {0};
    EXPECT_EQ(UiCharSummarySet(&s, 1, zero, &update), 1);
    EXPECT_EQ(s.appearance, 0u);
    // A single byte passes only when it is zero, which stands for appearance 0. Any doubt about
    // such a short form goes to the failing side: the byte 1 is refused.
    const uint8_t one[1] = {1};
    EXPECT_EQ(UiCharSummarySet(&s, 1, one, &update), 0) << "fewer than 2 bytes fail";
    const std::vector<uint8_t> future = Summary(0, 7);
    EXPECT_EQ(UiCharSummarySet(&s, uint32_t(future.size()), future.data(), &update), 0);

    // A bare appearance is known with no items; an undecodable summary keeps the items.
    const std::vector<UiCharSummaryItem> items = {{1234, 5, 1}};
    // Both short forms succeed and must clear the items left from an earlier summary. The failed
    // read after the loop must leave them alone.
    for (uint32_t bytes : {8u, 1u}) {
        s.items = items;
        EXPECT_EQ(UiCharSummarySet(&s, bytes, bytes == 8 ? word : zero, &update), 1);
        EXPECT_TRUE(s.items.empty()) << bytes << " bytes kept the previous summary's items";
    }
    s.items = items;
    EXPECT_EQ(UiCharSummarySet(&s, uint32_t(future.size()), future.data(), &update), 0);
    EXPECT_EQ(s.items, items);
}

TEST(UiCharSummary, WritingAndReadingKeepEveryField) {
    UiCharSummary s;
    UiCharSummaryInit(&s);
    s.appearance = 0xCAFEF00D;
    s.chapter = 3;
    // One key element other than zero is enough for UiCharSummaryHasKey to answer yes after
    // reading back.
    s.districtKey[2] = 77;
    s.items = {{1234, 5, 1}, {4321, 6, 0}};
    s.level = 20;
    s.mission = 812;
    s.district = 0x01020304;
    s.pvp = 1;
    s.secondary = 9;
    s.visibility = 1;
    TArray<uint8_t> bytes;
    UiCharSummaryWrite(s, &bytes);
    // Each item takes five bytes after the fixed header, so two items add ten.
    ASSERT_EQ(bytes.Count(), CHAR_RECORD_HEADER + 2 * 5);
    UiCharSummary back;
    UiCharSummaryInit(&back);
    int update = 1;
    ASSERT_EQ(UiCharSummarySet(&back, bytes.Count(), bytes.Ptr(), &update), 1);
    EXPECT_EQ(update, 0);
    EXPECT_EQ(back.appearance, s.appearance);
    EXPECT_EQ(back.chapter, 3u);
    EXPECT_TRUE(UiCharSummaryHasKey(back));
    EXPECT_EQ(back.items, s.items);
    EXPECT_EQ(back.level, 20u);
    EXPECT_EQ(back.mission, 812u);
    EXPECT_EQ(back.district, 0x01020304u);
    EXPECT_EQ(back.pvp, 1u);
    EXPECT_EQ(back.secondary, 9u);
    EXPECT_EQ(back.visibility, 1u);
    // The nines show that a failed lookup writes its outputs: index 2 is past the two items, and
    // all three values must come back as zero.
    uint32_t id = 9, color = 9, mode = 9;
    EXPECT_EQ(UiCharSummaryGetItem(back, 1, &id, &color, &mode), 1);
    EXPECT_EQ(id, 4321u);
    EXPECT_EQ(UiCharSummaryGetItem(back, 2, &id, &color, &mode), 0);
    EXPECT_EQ(id + color + mode, 0u);
}

// The return value tells whether anything that counts has changed. A visibility change alone gives
// 0, and so does a new mission while the character is not located. The level change then gives 1,
// yet the stored mission stays 100 and does not become 200.
TEST(UiCharSummary, UpdatesKeepTheLocationUnlessLocated) {
    UiCharSummary s;
    UiCharSummaryInit(&s);
    s.mission = 100;
    UiCharSummary now = s;
    EXPECT_EQ(UiCharSummaryUpdate(&s, now, true), 0);
    now.visibility = 1;
    EXPECT_EQ(UiCharSummaryUpdate(&s, now, true), 0) << "visibility takes no part";
    now.mission = 200;
    EXPECT_EQ(UiCharSummaryUpdate(&s, now, false), 0);
    now.level = 5;
    EXPECT_EQ(UiCharSummaryUpdate(&s, now, false), 1);
    EXPECT_EQ(s.mission, 100u) << "not located: the mission stays";
    now.pvp = 1;
    now.chapter = 1;
    EXPECT_EQ(UiCharSummaryUpdate(&s, now, true), 1);
    // The new summary says chapter 1, but together with the PvP flag it is stored as 0.
    EXPECT_EQ(s.chapter, 0u) << "a player-versus-player character has no chapter 1";
}

TEST(UiCharList, SlotsAreCappedAt255) {
    EXPECT_EQ(UiCharSlotCount(0), 2u);
    EXPECT_EQ(UiCharSlotCount(2), 4u);
    EXPECT_EQ(UiCharSlotCount(253), 255u);
    EXPECT_EQ(UiCharSlotCount(254), 255u);
    EXPECT_EQ(UiCharSlotCount(0xFFFFFFFF), 255u) << "no wrap to a tiny list";
}

// Of four records one is hidden. Three names remain for five slots, so two free entries follow;
// the hidden record takes none.
TEST(UiCharList, NameOrderWithFreeSlotsAndHiddenLeftOut) {
    Record c(u"Cara"), a(u"Alda"), h(u"Hidden", {}, 1), b(u"Brin");
    std::vector<UiCharListEntry> list;
    UiCharListBuild({c.bytes, a.bytes, h.bytes, b.bytes}, 5, &list);
    EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"Alda", u"Brin", u"Cara", u"-", u"-"}));
}

TEST(UiCharList, SlotOrderFreshStaleAndEmpty) {
    Record a(u"Alda"), b(u"Brin"), c(u"Cara");
    struct Case {
        std::u16string stored;
        std::vector<std::u16string> order;
        bool rewritten;
        std::u16string written;
    };
    // The list is in name order when the string is applied. In the third case Alda takes position
    // 4 and Brin 1; Cara, who has no character in the string, gets the first open position 2, and
    // the free slot is left with 3.
    const Case cases[] = {
        {u"", {u"Alda", u"Brin", u"Cara", u"-"}, false, u""},
        {u"\x03\x01\x02", {u"Brin", u"Cara", u"Alda", u"-"}, false, u"\x03\x01\x02"},
        {u"\x04\x01", {u"Brin", u"Cara", u"-", u"Alda"}, false, u"\x04\x01"},
        // Position 9 does not exist and 1 is taken twice: the string is repaired.
        {u"\x09\x01\x01", {u"Brin", u"Alda", u"Cara", u"-"}, true, u"\x02\x01\x03"},
    };
    for (const Case& t : cases) {
        std::vector<UiCharListEntry> list;
        UiCharListBuild({a.bytes, b.bytes, c.bytes}, 4, &list);
        std::u16string stored = t.stored;
        // In the last case Brin alone keeps its stored position 1. Alda and Cara move to 2 and 3,
        // so the repaired string reads 2, 1, 3 in name order, with nothing written for the free
        // slot.
        EXPECT_EQ(UiCharListApplySlotOrder(&list, &stored), t.rewritten) << t.stored.size();
        EXPECT_EQ(Names(list), t.order);
        // Whatever the stored string was, each position is given out exactly once and the list
        // ends up sorted by it.
        EXPECT_EQ(Indexes(list), (std::vector<uint32_t>{0, 1, 2, 3}));
        EXPECT_EQ(stored, t.written);
    }
}

TEST(UiCharList, ByTypePutsPlayerVersusPlayerFirstAndUnreadableLast) {
    // Brin's single byte 1 does not decode. Eli is marked PvP, but version 7 is refused, so the
    // flag must not move the entry to the front.
    Record a(u"Alda", Summary(0)), b(u"Brin", {1}), c(u"Cara", Summary(1)), d(u"Dov", Summary(0)),
        e(u"Eli", Summary(1, 7));
    std::vector<UiCharListEntry> list;
    UiCharListBuild({a.bytes, b.bytes, c.bytes, d.bytes, e.bytes}, 6, &list);
    UiCharListSortByType(&list);
    std::vector<std::u16string> names = Names(list);
    EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.begin() + 3),
              (std::vector<std::u16string>{u"Cara", u"Alda", u"Dov"}));
    EXPECT_EQ(names.back(), u"-");
    // These two are sorted before the comparison, so the test fixes only that they come after the
    // readable ones, not their order between themselves.
    std::vector<std::u16string> unreadable(names.begin() + 3, names.begin() + 5);
    std::sort(unreadable.begin(), unreadable.end());
    EXPECT_EQ(unreadable, (std::vector<std::u16string>{u"Brin", u"Eli"}));
}

} // namespace

} // namespace uichlist_test
