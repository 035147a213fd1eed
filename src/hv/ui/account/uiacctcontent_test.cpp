/*
 * Checks the content page in two layers. The first tests call the row enumeration, the list
 * building and the play-time reader directly, with hand-made accounts and byte buffers, so they
 * need no frame. The last one creates the real page under a parent frame and looks at its lists
 * and its store link. Expected texts are given as ids, and Differences compares them with the
 * start of each coded text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uiacctcontent_test {

namespace {

constexpr uint64_t PAY_BY_TIME = 1ull << 62;

uint32_t NoProducts(uint32_t) {
    return 0;
}

uint32_t Owns68(uint32_t product) {
    return product == 68 ? 1 : 0;
}

// Whether each coded text is the text of its id (its parameters aside).
std::string Differences(const std::vector<std::u16string>& texts,
                        const std::vector<uint32_t>& ids) {
    // Equal sizes are required first, because the loop below indexes both vectors by the same
    // number.
    if (texts.size() != ids.size())
        return std::to_string(texts.size()) + " texts for " + std::to_string(ids.size()) + " ids";
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        // The coded id comes first in a text and its parameters follow, so comparing the first
        // id.size() characters leaves the parameters out.
        const std::u16string id = TextEncode(ids[i]);
        if (texts[i].compare(0, id.size(), id) != 0)
            out += "text " + std::to_string(i) + " is not text " + std::to_string(ids[i]) + "; ";
    }
    return out;
}

// Builds an answer as UiContentAddPlayTime reads it: a 12-byte header and 8 bytes per entry. The
// default ~0u for claimed writes the true entry count; another value changes only the count word,
// not the size of the buffer.
std::vector<uint8_t> PlayTime(uint32_t result, uint32_t minutes,
                              std::vector<std::pair<uint32_t, uint32_t>> entries,
                              uint32_t claimed = ~0u) {
    std::vector<uint8_t> data(12 + 8 * entries.size());
    StoreU32(data.data(), result);
    StoreU32(data.data() + 4, minutes);
    StoreU32(data.data() + 8, claimed == ~0u ? uint32_t(entries.size()) : claimed);
    for (size_t i = 0; i < entries.size(); ++i) {
        StoreU32(data.data() + 12 + 8 * i, entries[i].first);
        StoreU32(data.data() + 16 + 8 * i, entries[i].second);
    }
    return data;
}

TEST(UiAccountContent, RowsApplyByTerritoryKindAndContent) {
    struct Case {
        uint32_t group;
        uint64_t a, b;
        std::vector<uint32_t> chapters;
        uint32_t answered;
    };
    // The chapters are compared in order, so these cases also fix the order of the rows. 0x18 is
    // 0x8 and 0x10 together and gives trial chapters 1 and 2. The pay-by-time row does appear
    // here, as chapter 0: it is AddRow that leaves it out, not the enumeration.
    const Case cases[] = {
        {1, 0, 0, {}, 0},
        {1, 0x1, 0, {1}, 1},
        {1, 0x7, 0x20000, {1, 2, 3, 4}, 1},
        {1, PAY_BY_TIME, 0, {0}, 1},
        {2, 0x18, 0, {1, 2}, 1},
        {3, 0, 1ull << 28, {1}, 1},
        {4, ~0ull, ~0ull, {}, 0}, // past the table
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> chapters;
        const uint32_t answered = UiContentEnum(
            c.group, 2, c.a, c.b, 0,
            [](const UiContentRow& row, uintptr_t user) -> uint32_t {
                reinterpret_cast<std::vector<uint32_t>*>(user)->push_back(row.chapter);
                return 1;
            },
            reinterpret_cast<uintptr_t>(&chapters));
        EXPECT_EQ(chapters, c.chapters) << "group " << c.group << " a " << c.a;
        EXPECT_EQ(answered, c.answered) << "group " << c.group;
    }
    // Ids run from 1 to 134, so 0 and 135 are the first ones outside at either end. 89 is among
    // the counted products and its neighbour 88 is not.
    EXPECT_EQ(UiProductGet(0), nullptr);
    EXPECT_EQ(UiProductGet(135), nullptr);
    EXPECT_EQ(UiProductGet(89)->counted, 1u);
    EXPECT_EQ(UiProductGet(88)->counted, 0u);
}

TEST(UiAccountContent, ListsAndTheirEmptyTexts) {
    struct Case {
        const char* what;
        UiContentAccount account;
        std::vector<uint32_t> major, minor;
    };
    // Product 68 changes the empty campaign text but adds no extra, since products have no text of
    // their own. In the two bonus cases only the extra's text differs; the campaign list says 125
    // in both.
    const Case cases[] = {
        {"no content", {0, 2, 0, 0, NoProducts}, {123}, {124}},
        {"billing account", {10, 2, 0, 0, NoProducts}, {59770}, {124}},
        {"product 68", {0, 2, 0, 0, Owns68}, {82857}, {124}},
        {"two campaigns", {0, 2, 0x3, 0, NoProducts}, {91, 91}, {124}},
        {"bonus without a campaign", {0, 2, 0, 1ull << 28, NoProducts}, {125}, {43667}},
        {"bonus marked", {0, 2, 0, (1ull << 28) | (1ull << 60), NoProducts}, {125}, {43668}},
        {"pay by time waits", {0, 2, PAY_BY_TIME, 0, NoProducts}, {}, {124}},
    };
    for (const Case& c : cases) {
        UiContentLists lists;
        UiContentBuild(c.account, &lists);
        EXPECT_EQ(Differences(lists.major, c.major), "") << c.what;
        EXPECT_EQ(Differences(lists.minor, c.minor), "") << c.what;
    }
}

TEST(UiAccountContent, PlayTimeAnswersAreReadWithinTheirBytes) {
    const UiContentAccount account = {0, 2, PAY_BY_TIME, 0, NoProducts};
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        bool taken;
        std::vector<uint32_t> major;
    };
    // One entry makes 12 + 8 = 20 bytes, while the header claims 1000. The reader takes (20 - 12)
    // / 8 = 1 entry, which gives the single text 89.
    std::vector<uint8_t> claimsMore = PlayTime(0, 0, {{5, 1}}, 1000);
    // A taken answer with no time left ends in the empty text 123. The refused and the short one
    // leave the list empty, since they return before anything is added.
    const Case cases[] = {
        {"nothing left", PlayTime(0, 0, {}), true, {123}},
        {"minutes and entries", PlayTime(0, 90, {{5, 1}, {10, 3}}), true, {87, 89, 88}},
        {"a count past the bytes", claimsMore, true, {89}},
        {"refused", PlayTime(7, 90, {{5, 1}}), false, {}},
        {"short", std::vector<uint8_t>(8, 0), false, {}},
    };
    for (const Case& c : cases) {
        UiContentLists lists;
        UiContentBuild(account, &lists);
        EXPECT_TRUE(lists.major.empty()) << "no empty text before the answer";
        EXPECT_EQ(UiContentAddPlayTime(account, uint32_t(c.data.size()), c.data.data(), &lists),
                  c.taken)
            << c.what;
        EXPECT_EQ(Differences(lists.major, c.major), "") << c.what;
    }
}

class UiAccountContentPage : public uictltest::UiControlTest {};

TEST_F(UiAccountContentPage, ShowsTheListsAndRaisesTheStoreLink) {
    const uint32_t parent = MakeParent();
    const uint32_t page = FrameCreate(parent, 0, 3, UiAccountContentProc, 0, u"Content");
    FrameSetRect(page, {0, 0}, {400, 400});
    Step();
    // Codes 1 and 3 are the two lists. Item 0 must exist and item 1 must not: exactly one line
    // each.
    for (uint32_t code : {1u, 3u}) {
        const uint32_t list = CtlViewGetPage(FrameGetChild(page, code));
        ASSERT_TRUE(list) << "list " << code;
        EXPECT_TRUE(FrameGetChild(list, 0)) << "an account without content shows the empty text";
        EXPECT_FALSE(FrameGetChild(list, 1));
    }
    const uint32_t store = FrameGetChild(page, 5);
    ASSERT_TRUE(store) << "an account of no billing kind links to the store";
    // Notification 7 from the link stands for its click, and the page has to answer with 6 to its
    // own parent.
    FrameNotify(store, 7, 1, 0);
    EXPECT_EQ(NotesOf(page), (std::vector<uint32_t>{6}));
}

} // namespace

} // namespace uiacctcontent_test
