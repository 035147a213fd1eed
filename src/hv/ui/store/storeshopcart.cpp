// The cart's rules read the account through the network client (content words and owned
// products) and never change it; adding tests no limit: the pages ask StoreShopCartCanAdd first.
#include "hv/ui/store/storeshopcart.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/frame/frameapi.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/store/store.h"

namespace {

StoreShopCart* s_cart = nullptr;
float s_pricesA[STORE_ENTRIES][NET_SHOP_CURS];
float s_pricesB[STORE_ENTRIES][NET_SHOP_CURS];
float s_pricesC[STORE_ENTRIES][NET_SHOP_CURS];

// Entry groups by the rule's chapter bit their entries sell (1, 2, 4), and the bundles.
constexpr uint32_t GROUP_CHAPTER_1 = 2;
constexpr uint32_t GROUP_CHAPTER_2 = 4;
constexpr uint32_t GROUP_CHAPTER_3 = 8;
constexpr uint32_t GROUP_BUNDLES = 16;
constexpr uint32_t GROUP_ALL = 0xFFFFFFFF;
constexpr uint32_t GROUP_CHAPTERS = GROUP_CHAPTER_1 | GROUP_CHAPTER_2 | GROUP_CHAPTER_3;
constexpr uint32_t GROUP_ANY_CHAPTER_OR_BUNDLE = GROUP_CHAPTERS | GROUP_BUNDLES;

// Entries the rules name: the bundle (content bit 0x20000) alone and with the first chapter, and
// the complete set, which sells KIND_COMPLETE_SET and stands in for each chapter's own entry.
constexpr uint32_t ENTRY_BUNDLE = 17;
constexpr uint32_t ENTRY_CHAPTER_1_BUNDLE = 18;
constexpr uint32_t ENTRY_COMPLETE_SET = 54;

// Owned-product kinds the rules name.
constexpr uint32_t KIND_CHARACTER_SLOT = 1; // an extra character slot; two come with each chapter
constexpr uint32_t KIND_COMPLETE_SET = 88;  // sold by ENTRY_COMPLETE_SET
// Three chapters' parts, as kinds bought alone and as kinds that come with their chapter; the
// complete set is one of each pair and the fourth chapter's part.
constexpr uint32_t KIND_PART_ALONE[] = {15, 17, 18};
constexpr uint32_t KIND_PART_OF_CHAPTER[] = {29, 30, 31};
constexpr uint32_t KIND_LAST_PART = 32;
constexpr unsigned CART_FULL_ABOVE = 127;
constexpr uint32_t ROW_BYTES_WORD = 1;
constexpr uint32_t CART_ROW_REGION_WORD = 2;

const uint32_t DISCOUNT_PRIORITY[] = {14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36};
const uint32_t RECHECK_ORDER[] = {87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76,
                                  77, 78, 79, 73, 71, 72, 70, 68, 69, 61, 58, 59, 60,
                                  62, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57};

struct Group {
    uint32_t bit;
    uint32_t entries[10];
    unsigned count;
};
const Group GROUPS[] = {
    {GROUP_CHAPTER_1, {31, 32, 33, 34, 35, 36, 63, 18, 64, 67}, 10},
    {GROUP_CHAPTER_2, {7, 8, 9, 10, 11, 12, 63, 65, 67}, 9},
    {GROUP_CHAPTER_3, {14, 63, 66, 67}, 4},
    {GROUP_BUNDLES, {17, 18, 64, 65, 66, 67}, 6},
};

// {chapter bits, extra flag, content mask low, content mask high, owned-product kind}.
struct PurchaseRule {
    uint32_t chapters;
    uint32_t extra;
    uint32_t maskLow;
    uint32_t maskHigh;
    uint32_t kind;
};

// The rule of an entry; false for the entries that have none (they can never be added).
bool RuleOf(uint32_t e, PurchaseRule* rule) {
    *rule = {};
    if (e <= 6)
        rule->chapters = 1;
    else if (e <= 13)
        rule->chapters = 2;
    else if (e <= 15)
        rule->chapters = 4;
    else if (e == 16)
        rule->maskLow = 0x10000;
    else if (e == 17)
        rule->maskLow = 0x20000;
    else if (e == 18)
        *rule = {1, 0, 0x20000, 0, 0};
    else if (e == 19)
        rule->kind = 1;
    else if (e >= 27 && e <= 29) {
        static const uint32_t kinds[] = {15, 17, 18};
        rule->kind = kinds[e - 27];
    } else if (e >= 31 && e <= 36)
        *rule = {1, 0, 0x3F80, 0, 0};
    else if (e >= 37 && e <= 42)
        rule->maskLow = 0x3F80;
    else if (e >= 43 && e <= 48)
        *rule = {1, 0, 0x3F80, 0, 0};
    else if (e >= 49 && e <= 53) {
        static const uint32_t kinds[] = {28, 29, 30, 31, 32};
        rule->kind = kinds[e - 49];
    } else if (e == 54)
        rule->kind = 88;
    else if (e == 55)
        rule->kind = 33;
    else if (e == 56)
        rule->maskHigh = 2;
    else if (e == 57)
        rule->kind = 87;
    else if (e >= 58 && e <= 62) {
        static const uint32_t kinds[] = {91, 92, 89, 90, 93};
        rule->kind = kinds[e - 58];
    } else if (e == 63)
        rule->chapters = 7;
    else if (e >= 64 && e <= 67) {
        static const uint32_t chapters[] = {1, 2, 4, 7};
        *rule = {chapters[e - 64], 0, 0x20000, 0, 0};
    } else if (e >= 68 && e <= 70) {
        static const uint32_t kinds[] = {98, 99, 101};
        rule->kind = kinds[e - 68];
    } else if (e >= 71 && e <= 79)
        rule->kind = e + 31;
    else if (e >= 80 && e <= 83) {
        static const uint32_t kinds[] = {112, 114, 115, 117};
        rule->kind = kinds[e - 80];
    } else if (e >= 87 && e <= 95)
        rule->kind = e + 31;
    else if (e >= 96 && e <= 99)
        rule->kind = e + 33;
    else
        return false;
    return true;
}

StoreShopCart& Cart() {
    ASSERTMSG(s_cart, "the store's cart is not open");
    return *s_cart;
}

uint32_t EntryOf(const StoreCartLine& line) {
    return line.row->words[0];
}

uint32_t MaxOf(uint32_t entry) {
    return (ConstStoreGet(entry)->words[ROW_BYTES_WORD] >> 8) & 0xFF;
}

bool Holds(uint32_t entry) {
    return StoreShopCartGetQuantity(entry) != 0;
}

uint32_t Owns(uint32_t kind) {
    return kind ? NetCliGetProductCount(kind) : 0;
}

uint32_t Content() {
    return uint32_t(NetCliGetAccountContent(false));
}

uint64_t ContentEx() {
    return NetCliGetAccountContentEx(false);
}

uint32_t Chapters() {
    return Content() & 0x3F;
}

uint32_t FirstHeldPriority(uint32_t skip) {
    for (uint32_t entry : DISCOUNT_PRIORITY) {
        if (entry != skip && Holds(entry))
            return entry;
    }
    return STORE_NO_ENTRY;
}

bool IsPriorityEntry(uint32_t entry) {
    return std::find(std::begin(DISCOUNT_PRIORITY), std::end(DISCOUNT_PRIORITY), entry) !=
           std::end(DISCOUNT_PRIORITY);
}

// Up to a non-negative difference, as the rules count.
uint32_t Less(uint32_t max, uint32_t n) {
    return max > n ? max - n : 0;
}

// An owned-product kind and the cart entry that sells it: free while the account owns none of
// the kind and the cart holds none of the entry.
struct Slot {
    uint32_t kind;
    uint32_t entry;
};

bool Free(const Slot& slot) {
    return !Owns(slot.kind) && !Holds(slot.entry);
}

constexpr Slot NONE = {0, 0};
constexpr Slot WHOLE_FAMILY = {132, 99}; // the set that holds every family member of its line

// The family kinds: an entry is admitted while `first` is free and every one of `others` is
// (one of them will do for anyOf). Kinds 117 and 132 count their members instead.
struct FamilyRule {
    uint32_t kind;
    Slot first;
    Slot others[2];
    bool anyOf;
};
constexpr FamilyRule FAMILY_RULES[] = {
    {98, WHOLE_FAMILY, {{101, 70}, NONE}, false},
    {99, WHOLE_FAMILY, {{101, 70}, NONE}, false},
    {101, WHOLE_FAMILY, {{99, 69}, {98, 68}}, true},
    {102, {104, 73}, {NONE, NONE}, false},
    {103, {104, 73}, {NONE, NONE}, false},
    {104, {102, 71}, {{103, 72}, NONE}, false},
    {105, {107, 76}, {NONE, NONE}, false},
    {106, {107, 76}, {NONE, NONE}, false},
    {107, {105, 74}, {{106, 75}, NONE}, false},
    {108, WHOLE_FAMILY, {{110, 79}, NONE}, false},
    {109, WHOLE_FAMILY, {{110, 79}, NONE}, false},
    {110, WHOLE_FAMILY, {{108, 77}, {109, 78}}, true},
    {112, {117, 83}, {NONE, NONE}, false},
    {114, {117, 83}, {NONE, NONE}, false},
    {115, {117, 83}, {NONE, NONE}, false},
    {121, {123, 92}, {NONE, NONE}, false},
    {122, {123, 92}, {NONE, NONE}, false},
    {123, {122, 91}, {{121, 90}, NONE}, false},
    {124, {126, 95}, {NONE, NONE}, false},
    {125, {126, 95}, {NONE, NONE}, false},
    {126, {124, 93}, {{125, 94}, NONE}, false},
    {129, WHOLE_FAMILY, {{131, 98}, NONE}, false},
    {130, WHOLE_FAMILY, {{131, 98}, NONE}, false},
    {131, WHOLE_FAMILY, {{129, 96}, {130, 97}}, true},
};
constexpr uint32_t KIND_TRIO_SET = 117; // admitted while fewer than two of its three are had
constexpr Slot TRIO[] = {{112, 80}, {114, 81}, {115, 82}};

const FamilyRule* FamilyRuleOf(uint32_t kind) {
    for (const FamilyRule& rule : FAMILY_RULES) {
        if (rule.kind == kind)
            return &rule;
    }
    return nullptr;
}

// The whole family set: no member in the cart, and at most five members' worth owned (a
// pair counts two).
bool WholeFamilyAdmits() {
    for (uint32_t e : {68u, 69u, 70u, 77u, 78u, 79u, 96u, 97u, 98u}) {
        if (Holds(e))
            return false;
    }
    unsigned n = 0;
    for (uint32_t k : {98u, 99u, 108u, 109u, 129u, 130u})
        n += Owns(k) ? 1 : 0;
    for (uint32_t k : {101u, 110u, 131u})
        n += Owns(k) ? 2 : 0;
    return n <= 5;
}

bool IsFamilyKind(uint32_t kind) {
    return kind == KIND_TRIO_SET || kind == WHOLE_FAMILY.kind || FamilyRuleOf(kind);
}

// Whether the family kind's one further condition admits the entry.
bool FamilyAdmits(uint32_t kind) {
    if (kind == WHOLE_FAMILY.kind)
        return WholeFamilyAdmits();
    if (kind == KIND_TRIO_SET) {
        unsigned had = 0;
        for (const Slot& slot : TRIO)
            had += !Free(slot);
        return had < 2;
    }
    const FamilyRule* rule = FamilyRuleOf(kind);
    if (!rule || !Free(rule->first))
        return false;
    bool all = true, any = false;
    for (const Slot& slot : rule->others) {
        if (slot.kind == NONE.kind)
            continue;
        all = all && Free(slot);
        any = any || Free(slot);
    }
    return rule->anyOf ? any : all;
}

// How step 9 answers for an owned-product kind; kinds without a row take max - inCart.
enum class KindRule : uint8_t {
    CharacterSlots,  // the slots the chapters bring count against those owned
    Single,          // one, while none is owned or in the cart
    CompleteSet,     // single, unless every part of the set is owned already
    NoPartAlone,     // refused beside any part bought alone, else as ChapterOrGroup
    ChapterOrGroup,  // single with a chapter owned or a group or the complete set in the cart
    ChapterPart,     // refused beside the same part bought alone, else by its chapter
    LastChapterPart, // by the chapter of contentEx bit 32
    Stack,           // up to max with the account's own count taken off
    Triple,          // 118 to 120: the counts of the three and their entries decide
    Family,          // one of a family of kinds that exclude each other
    Plain,           // any other kind (0 included): max - inCart
};

struct KindRow {
    uint32_t first, last;
    KindRule rule;
};

constexpr KindRow KIND_RULES[] = {
    {KIND_CHARACTER_SLOT, KIND_CHARACTER_SLOT, KindRule::CharacterSlots},
    {15, 15, KindRule::Single},
    {17, 18, KindRule::Single},
    {KIND_COMPLETE_SET, KIND_COMPLETE_SET, KindRule::CompleteSet},
    {28, 28, KindRule::NoPartAlone},
    {33, 33, KindRule::ChapterOrGroup},
    {29, 31, KindRule::ChapterPart},
    {KIND_LAST_PART, KIND_LAST_PART, KindRule::LastChapterPart},
    {89, 93, KindRule::Stack},
    {118, 120, KindRule::Triple},
};

KindRule RuleOfKind(uint32_t kind) {
    for (const KindRow& row : KIND_RULES) {
        if (kind >= row.first && kind <= row.last)
            return row.rule;
    }
    return IsFamilyKind(kind) ? KindRule::Family : KindRule::Plain;
}

// What a kind's rule reads of the account and the cart.
struct KindQuery {
    uint32_t kind, max, inCart, owned, single;
    bool base; // a chapter owned or a group in the cart
};

uint32_t CharacterSlotsLeft(const KindQuery& q) {
    int u = std::popcount(Content() & 7) - 1 + std::popcount(uint32_t(ContentEx() & 0x20000));
    u = std::max(u, 0);
    int64_t v = int64_t(q.owned) - 2 * int64_t(u);
    v = std::max<int64_t>(v, 0);
    return int64_t(q.max) <= v + int64_t(q.inCart) ? 0 : uint32_t(int64_t(q.max) - v);
}

uint32_t ChapterOrGroupLeft(const KindQuery& q) {
    if (Chapters() != 0)
        return q.single;
    return !StoreShopCartHasGroup(GROUP_ALL) && !Holds(ENTRY_COMPLETE_SET) ? 0 : q.single;
}

uint32_t ChapterPartLeft(const KindQuery& q) {
    const unsigned i = q.kind - KIND_PART_OF_CHAPTER[0];
    static const uint32_t contentBits[] = {0x8, 0x10, 0x20};
    static const uint32_t groups[] = {GROUP_CHAPTER_1, GROUP_CHAPTER_2, GROUP_CHAPTER_3};
    if (Owns(KIND_PART_ALONE[i]))
        return 0;
    if (Content() & contentBits[i])
        return q.single;
    return !StoreShopCartHasGroup(groups[i]) && !Holds(ENTRY_COMPLETE_SET) ? 0 : q.single;
}

// a, c, e: owned of 118, 119, 120; b, d, f: the cart's quantities of their entries 87-89.
uint32_t TripleLeft(const KindQuery& q) {
    const uint32_t a = Owns(118), b = StoreShopCartGetQuantity(87), c = Owns(119),
                   d = StoreShopCartGetQuantity(88), e = Owns(120),
                   f = StoreShopCartGetQuantity(89);
    const uint64_t n = uint64_t(b) + 3 * (uint64_t(c) + d) + a;
    if (q.kind == 120)
        return a || b || c || d ? 0 : (e == 0 && f == 0 ? 1 : 0);
    if (e || f)
        return 0;
    if (q.kind == 118)
        return n > 8 ? 0 : Less(q.max, uint32_t(n));
    return n > 5 ? 0 : (n > 2 ? 1 : 2);
}

// Step 9: the answer by the rule's owned-product kind.
uint32_t ByKind(uint32_t kind, uint32_t max, uint32_t inCart) {
    KindQuery q = {kind,       max, inCart,
                   Owns(kind), 0,   Chapters() != 0 || StoreShopCartHasGroup(GROUP_ALL)};
    q.single = q.owned == 0 && inCart == 0 ? 1 : 0;
    switch (RuleOfKind(kind)) {
    case KindRule::CharacterSlots:
        return q.base ? CharacterSlotsLeft(q) : 0;
    case KindRule::Single:
        return q.single;
    case KindRule::CompleteSet:
        for (unsigned i = 0; i < std::size(KIND_PART_ALONE); ++i) {
            if (!Owns(KIND_PART_ALONE[i]) && !Owns(KIND_PART_OF_CHAPTER[i]))
                return q.single;
        }
        return Owns(KIND_LAST_PART) ? 0 : q.single;
    case KindRule::NoPartAlone:
        for (uint32_t part : KIND_PART_ALONE) {
            if (Owns(part))
                return 0;
        }
        return ChapterOrGroupLeft(q);
    case KindRule::ChapterOrGroup:
        return ChapterOrGroupLeft(q);
    case KindRule::ChapterPart:
        return ChapterPartLeft(q);
    case KindRule::LastChapterPart:
        if (!(ContentEx() >> 32 & 1) && !StoreShopCartHasGroup(GROUP_BUNDLES) &&
            !Holds(ENTRY_COMPLETE_SET))
            return 0;
        return q.single;
    case KindRule::Stack:
        if (!q.base)
            return 0;
        return uint64_t(max) <= uint64_t(q.owned) + inCart ? 0 : max - q.owned;
    case KindRule::Triple:
        return q.base ? TripleLeft(q) : 0;
    case KindRule::Family:
        if (q.owned != 0 || inCart != 0 || !q.base)
            return 0;
        return FamilyAdmits(kind) ? 1 : 0;
    case KindRule::Plain:
        break;
    }
    return Less(max, inCart);
}

// Step 7 for rules that add the bundle bit (0x20000): false when the entry is shut out.
bool BundleAdmits(uint32_t entry, const PurchaseRule& rule) {
    const bool holdsBundle = Holds(ENTRY_BUNDLE);
    if (rule.chapters & 1) {
        if (holdsBundle || StoreShopCartHasGroup(GROUP_CHAPTER_1))
            return entry == 64;
    } else if (rule.chapters & 2) {
        if (holdsBundle || StoreShopCartHasGroup(GROUP_CHAPTER_2))
            return entry == 65;
    } else if (rule.chapters & 4) {
        if (holdsBundle || StoreShopCartHasGroup(GROUP_CHAPTER_3))
            return entry == 66;
    } else {
        for (uint32_t e : {ENTRY_CHAPTER_1_BUNDLE, 64u, 65u, 66u, 67u}) {
            if (Holds(e))
                return false;
        }
        if ((Content() & 7) == 0 && !StoreShopCartHasGroup(GROUP_CHAPTERS))
            return false;
    }
    return true;
}

void BroadcastQuantity(uint32_t entry, uint32_t quantity) {
    const StoreCartQuantity change = {entry, quantity};
    FrameBroadcastMsg(STORE_MSG_CART_QUANTITY, &change, nullptr);
}

void RemoveLine(uint32_t index) {
    StoreShopCart& cart = Cart();
    const uint32_t entry = EntryOf(cart.lines[index]);
    cart.lines.RemoveUnordered(index);
    if (entry == cart.mainEntry)
        cart.mainEntry = FirstHeldPriority(STORE_NO_ENTRY);
    FrameBroadcastMsg(STORE_MSG_CART_REMOVED, reinterpret_cast<void*>(uintptr_t(entry)), nullptr);
    for (uint32_t dependent : RECHECK_ORDER) {
        if (!Holds(dependent))
            continue;
        const uint32_t answer = StoreShopCartCanAdd(dependent);
        if (answer >= STORE_ADD_NEEDS_CHAPTER && answer <= STORE_ADD_CART_FULL)
            RemoveLine(uint32_t(StoreShopCartFind(dependent)));
    }
}

// The entry's line, or the log line that says a page asked for one that left.
int32_t LineOrLog(uint32_t entry, const char* operation) {
    const int32_t index = StoreShopCartFind(entry);
    if (index < 0)
        LogMsgA(2, "Store: %s of entry %u, which has no cart line, ignored", operation, entry);
    return index;
}

void CopyPrices(const float (*table)[NET_SHOP_CURS], uint32_t entry, float out[4]) {
    for (unsigned k = 0; k < NET_SHOP_CURS; ++k)
        out[k] = entry < STORE_ENTRIES ? table[entry][k] : 0.0f;
}

// The entry's table price as the pages show it: currency 0 shows both the currency-2 and the
// currency-3 amount.
bool PriceIsReadable(uint32_t entry) {
    if (entry >= STORE_ENTRIES)
        return true;
    const uint32_t currency = Cart().currency;
    if (currency == 0)
        return StoreAmountIsReadable(s_pricesA[entry][2]) &&
               StoreAmountIsReadable(s_pricesA[entry][3]);
    return currency >= NET_SHOP_CURS || StoreAmountIsReadable(s_pricesA[entry][currency]);
}

// Why an entry that can take no more is refused: as not available when the account owns one of
// the content bits, or the cart holds one of the groups (or the complete set, where the row says
// so); else with the row's own answer. Entries without a row are not available.
struct AddRefusal {
    uint32_t first, last;
    uint32_t content;       // bits of the content word
    uint32_t contentExHigh; // bits of contentEx's high word
    uint32_t groups;
    bool orCompleteSet;
    uint32_t otherwise;
};
// clang-format off
constexpr AddRefusal ADD_REFUSALS[] = {
    {17, 17, 7, 0, GROUP_CHAPTERS, false, STORE_ADD_NEEDS_CHAPTER},
    {56, 56, 7, 0, GROUP_CHAPTERS, false, STORE_ADD_NEEDS_CHAPTER},
    {57, 57, 7, 0, GROUP_ANY_CHAPTER_OR_BUNDLE, false, STORE_ADD_NEEDS_CHAPTER},
    {37, 42, 1, 0, 0, false, STORE_ADD_NEEDS_FIRST},
    {49, 49, 0x3F, 0, GROUP_ALL, true, STORE_ADD_NEEDS_OWN_CHAPTER},
    {55, 55, 0x3F, 0, GROUP_ALL, true, STORE_ADD_NEEDS_OWN_CHAPTER},
    {50, 50, 0x8, 0, GROUP_CHAPTER_1, true, STORE_ADD_NEEDS_OWN_CHAPTER},
    {51, 51, 0x10, 0, GROUP_CHAPTER_2, true, STORE_ADD_NEEDS_OWN_CHAPTER},
    {52, 52, 0x20, 0, GROUP_CHAPTER_3, true, STORE_ADD_NEEDS_OWN_CHAPTER},
    {53, 53, 0, 1, GROUP_BUNDLES, true, STORE_ADD_NEEDS_OWN_CHAPTER},
    {19, 19, 0x3F, 0, GROUP_ALL, false, STORE_ADD_NEEDS_CHAPTER},
    {58, 62, 0x3F, 0, GROUP_ALL, false, STORE_ADD_NEEDS_CHAPTER},
    {68, 83, 0x3F, 0, GROUP_ALL, false, STORE_ADD_NEEDS_CHAPTER},
    {87, 87, 0x3F, 0, GROUP_ALL, false, STORE_ADD_NEEDS_CHAPTER},
    {90, 99, 0x3F, 0, GROUP_ALL, false, STORE_ADD_NEEDS_CHAPTER},
};
// clang-format on

const AddRefusal* AddRefusalOf(uint32_t entry) {
    for (const AddRefusal& row : ADD_REFUSALS) {
        if (entry >= row.first && entry <= row.last)
            return &row;
    }
    return nullptr;
}

// The shop flags that show an entry's price discounted, for the entries outside the priority
// list; entries without a row never are.
struct DiscountRow {
    uint32_t first, last;
    uint32_t flags;
};
// clang-format off
constexpr DiscountRow DISCOUNTS[] = {
    {17, 17, STORE_FLAG_DISCOUNT_ALL},
    {63, 63, STORE_FLAG_DISCOUNT_ALL},
    {19, 19, STORE_FLAG_DISCOUNT_2000},
    {49, 53, STORE_FLAG_DISCOUNT_800},
    {87, 87, STORE_FLAG_DISCOUNT_800},
    {61, 61, STORE_FLAG_DISCOUNT_8 | STORE_FLAG_DISCOUNT_2000},
    {70, 70, STORE_FLAG_DISCOUNT_1000},
    {79, 79, STORE_FLAG_DISCOUNT_1000},
    {98, 98, STORE_FLAG_DISCOUNT_1000},
};
// clang-format on

} // namespace

void StoreShopCartInit(StoreShopCart* cart) {
    // Nothing of a cart outlives its window, the prices its shop data brought included.
    for (float(*table)[NET_SHOP_CURS] : {s_pricesA, s_pricesB, s_pricesC})
        std::fill(&table[0][0], &table[0][0] + STORE_ENTRIES * NET_SHOP_CURS, 0.0f);
    cart->lines.Clear();
    cart->lines.SetGrowChunk(32);
    cart->phoneEntry = 0;
    cart->currency = cart->discountKind = cart->shopFlags = cart->purchaseNoted = 0;
    cart->mainEntry = STORE_NO_ENTRY;
    s_cart = cart;
}

void StoreShopCartFree() {
    if (s_cart)
        s_cart->lines.Clear();
    s_cart = nullptr;
}

StoreShopCart* StoreShopCartGet() {
    return s_cart;
}

int32_t StoreShopCartFind(uint32_t entry) {
    const StoreShopCart& cart = Cart();
    for (unsigned i = 0; i < cart.lines.Count(); ++i) {
        if (EntryOf(cart.lines[i]) == entry)
            return int32_t(i);
    }
    return -1;
}

uint32_t StoreShopCartGetQuantity(uint32_t entry) {
    const int32_t index = StoreShopCartFind(entry);
    return index < 0 ? 0 : Cart().lines[unsigned(index)].quantity;
}

uint32_t StoreShopCartGetTotalQuantity() {
    uint64_t total = 0;
    for (const StoreCartLine& line : Cart().lines)
        total += line.quantity;
    return uint32_t(std::min<uint64_t>(total, UINT32_MAX));
}

uint32_t StoreShopCartHasFlags(uint32_t bits) {
    return Cart().shopFlags & bits;
}

bool StoreShopCartHasGroup(uint32_t mask) {
    for (const Group& group : GROUPS) {
        if (!(mask & group.bit))
            continue;
        for (unsigned i = 0; i < group.count; ++i) {
            if (Holds(group.entries[i]))
                return true;
        }
    }
    return false;
}

void StoreShopCartAdd(uint32_t entry) {
    StoreShopCart& cart = Cart();
    ASSERT(entry < STORE_ENTRIES);
    const int32_t index = StoreShopCartFind(entry);
    if (index >= 0) {
        StoreCartLine& line = cart.lines[unsigned(index)];
        ++line.quantity;
        BroadcastQuantity(entry, line.quantity);
        return;
    }
    cart.lines.Add({ConstStoreGet(entry), 1});
    if (IsPriorityEntry(entry)) {
        cart.mainEntry =
            cart.mainEntry == STORE_NO_ENTRY ? entry : FirstHeldPriority(STORE_NO_ENTRY);
    }
    FrameBroadcastMsg(STORE_MSG_CART_ADDED, reinterpret_cast<void*>(uintptr_t(entry)), nullptr);
}

// A line's controls may outlive its entry by a fade: such a call is logged and ignored.
void StoreShopCartRemove(uint32_t entry) {
    const int32_t index = LineOrLog(entry, "removal");
    if (index >= 0)
        RemoveLine(uint32_t(index));
}

void StoreShopCartSetQuantity(uint32_t entry, uint32_t quantity) {
    const int32_t index = LineOrLog(entry, "quantity");
    if (index < 0)
        return;
    const uint32_t stored = std::min(quantity, StoreShopCartGetMaxQuantity(entry, 0));
    Cart().lines[unsigned(index)].quantity = stored;
    BroadcastQuantity(entry, stored);
}

void StoreShopCartClear() {
    StoreShopCart& cart = Cart();
    for (const StoreCartLine& line : cart.lines) {
        FrameBroadcastMsg(STORE_MSG_CART_REMOVED, reinterpret_cast<void*>(uintptr_t(EntryOf(line))),
                          nullptr);
    }
    cart.lines.Clear();
    FrameBroadcastMsg(STORE_MSG_CART_REMOVED, reinterpret_cast<void*>(uintptr_t(-1)), nullptr);
    if (cart.mainEntry != STORE_NO_ENTRY) {
        cart.mainEntry = STORE_NO_ENTRY;
        if (!cart.purchaseNoted)
            cart.discountKind = 2;
    }
}

uint32_t StoreShopCartCanAdd(uint32_t entry) {
    if (!PriceIsReadable(entry))
        return STORE_ADD_NOT_AVAILABLE;
    if (StoreShopCartGetTotalQuantity() > CART_FULL_ABOVE)
        return STORE_ADD_CART_FULL;
    if (StoreShopCartGetMaxQuantity(entry, 1) != 0)
        return STORE_ADD_OK;
    const AddRefusal* row = AddRefusalOf(entry);
    if (!row)
        return STORE_ADD_NOT_AVAILABLE;
    const bool owned = (Content() & row->content) || (ContentEx() >> 32 & row->contentExHigh);
    const bool inCart =
        StoreShopCartHasGroup(row->groups) || (row->orCompleteSet && Holds(ENTRY_COMPLETE_SET));
    return owned || inCart ? STORE_ADD_NOT_AVAILABLE : row->otherwise;
}

uint32_t StoreShopCartGetMaxQuantity(uint32_t entry, uint32_t countCart) {
    PurchaseRule rule;
    if (entry >= STORE_ENTRIES || !RuleOf(entry, &rule))
        return 0;
    const uint32_t inCart = countCart == 1 ? StoreShopCartGetQuantity(entry) : 0;
    const uint32_t max = MaxOf(entry);
    const uint32_t content = Content();
    const uint64_t contentEx = ContentEx();
    if (entry == 63 || entry == 67) {
        if (std::popcount(content & 7) > 1 || StoreShopCartHasGroup(GROUP_CHAPTERS))
            return 0;
        return Less(max, inCart);
    }
    if (((rule.chapters & 1) && StoreShopCartHasGroup(GROUP_CHAPTER_1)) ||
        ((rule.chapters & 2) && StoreShopCartHasGroup(GROUP_CHAPTER_2)) ||
        ((rule.chapters & 4) && StoreShopCartHasGroup(GROUP_CHAPTER_3)) ||
        (rule.chapters & Chapters()))
        return 0;
    if (entry >= 31 && entry <= 36)
        return Less(max, inCart);
    if (entry == 57) {
        if (Chapters() == 0 || StoreShopCartHasGroup(GROUP_ANY_CHAPTER_OR_BUNDLE))
            return 0;
        return Owns(rule.kind) == 0 ? Less(max, inCart) : 0;
    }
    if (entry >= 64 && entry <= 66) {
        if (Holds(ENTRY_BUNDLE) || StoreShopCartHasGroup(GROUP_CHAPTER_1 << (entry - 64)))
            return 0;
        return Owns(rule.kind) == 0 ? Less(max, inCart) : 0;
    }
    if ((rule.maskLow & uint32_t(contentEx) & 0x33F80) ||
        (rule.maskHigh & uint32_t(contentEx >> 32) & 3))
        return 0;
    if (!(rule.maskLow & 0x20000)) {
        if ((rule.maskHigh & 2) && (content & 7) == 0 && !StoreShopCartHasGroup(GROUP_CHAPTERS))
            return 0;
    } else if (!BundleAdmits(entry, rule)) {
        return 0;
    }
    if (rule.maskLow & 0x3F80) {
        if (rule.chapters == 0 && rule.extra == 0)
            return content & 1 ? Less(max, inCart) : 0;
        return Holds(ENTRY_CHAPTER_1_BUNDLE) ? 0 : Less(max, inCart);
    }
    return ByKind(rule.kind, max, inCart);
}

bool StoreShopCartIsDiscounted(uint32_t entry, uint32_t inCart) {
    const StoreShopCart& cart = Cart();
    const uint32_t flags = cart.shopFlags;
    if (IsPriorityEntry(entry)) {
        if (flags & STORE_FLAG_DISCOUNT_ALL)
            return true;
        if (!(flags & STORE_FLAG_DISCOUNT_CHAPTERS))
            return false;
        if (inCart == 0)
            return true;
        if (cart.discountKind == 2)
            return entry == cart.mainEntry || cart.mainEntry == STORE_NO_ENTRY;
        if (entry == cart.mainEntry)
            return false;
        const uint32_t first = FirstHeldPriority(cart.mainEntry);
        if (first != STORE_NO_ENTRY)
            return first == entry;
        return cart.mainEntry != STORE_NO_ENTRY;
    }
    for (const DiscountRow& row : DISCOUNTS) {
        if (entry >= row.first && entry <= row.last)
            return flags & row.flags;
    }
    return false;
}

void StoreShopCartApplyShopData(const uint8_t* reply, uint32_t bytes) {
    if (bytes < STORE_SHOP_BYTES) {
        LogMsgA(2, "Store: shop data of %u bytes, not %u, ignored", bytes, STORE_SHOP_BYTES);
        return;
    }
    StoreShopCart& cart = Cart();
    cart.currency = LoadU32(reply + STORE_SHOP_CURRENCY);
    std::fill(&s_pricesA[0][0], &s_pricesA[0][0] + STORE_ENTRIES * NET_SHOP_CURS, 0.0f);
    const uint32_t count =
        std::min<uint32_t>(LoadU32(reply + STORE_SHOP_COUNT), STORE_SHOP_PRODUCTS_MAX);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t product = LoadU32(reply + STORE_SHOP_PRODUCTS + 4 * i);
        for (uint32_t j = 0; j < STORE_ENTRIES; ++j) {
            if (StoreGetProductId(j) != product)
                continue;
            for (uint32_t k = 0; k < NET_SHOP_CURS; ++k) {
                const uint32_t at = k * STORE_SHOP_TABLE_STRIDE + 4 * i;
                s_pricesA[j][k] = LoadF32(reply + STORE_SHOP_TABLE_A + at);
                s_pricesC[j][k] = LoadF32(reply + STORE_SHOP_TABLE_C + at);
                s_pricesB[j][k] = LoadF32(reply + STORE_SHOP_TABLE_B + at);
            }
        }
    }
    cart.discountKind = LoadU32(reply + STORE_SHOP_DISCOUNT);
}

void StoreShopCartSetFlags(uint32_t bits) {
    Cart().shopFlags = bits;
}

void StoreShopCartNotePurchase(const uint8_t* reply, uint32_t bytes) {
    if (bytes >= STORE_PURCHASE_FLOAT + 4 && LoadF32(reply + STORE_PURCHASE_FLOAT) > 0)
        Cart().purchaseNoted = 1;
}

void StoreShopCartResolveRegion() {
    StoreShopCart& cart = Cart();
    const uint32_t region =
        ConstStoreGetRegion(uint32_t(NetCliGetAccountTerritory()), TextGetLanguage());
    if (cart.lines.Count() && cart.lines[0].row->words[CART_ROW_REGION_WORD] == region)
        return;
    for (StoreCartLine& line : cart.lines) {
        const uint32_t category = uint8_t(line.row->words[ROW_BYTES_WORD]);
        if (category >= ConstStoreGetCategoryCount())
            continue;
        const ConstStoreCategory* rows = ConstStoreGetCategory(category);
        const uint32_t product = StoreGetProductId(EntryOf(line));
        for (const ConstStoreRow* const* row = rows->first; row != rows->end; ++row) {
            const uint32_t rowRegion = (*row)->words[CART_ROW_REGION_WORD];
            if (StoreGetProductId((*row)->words[0]) != product ||
                (rowRegion != region && rowRegion != 0))
                continue;
            const StoreEntryReplaced change = {EntryOf(line), (*row)->words[0]};
            line.row = *row;
            if (change.oldEntry == cart.mainEntry)
                cart.mainEntry = change.newEntry;
            FrameBroadcastMsg(STORE_MSG_ENTRY_REPLACED, &change, nullptr);
            break;
        }
    }
    FrameBroadcastMsg(STORE_MSG_REGION_REFRESHED, nullptr, nullptr);
}

void StoreShopCartSetPhoneEntry(uint32_t entry) {
    Cart().phoneEntry = entry;
    FrameBroadcastMsg(STORE_MSG_PHONE_CHECKOUT, reinterpret_cast<void*>(uintptr_t(entry)), nullptr);
}

uint32_t StoreShopCartGetPhoneEntry() {
    return Cart().phoneEntry;
}

uint32_t StoreShopCartGetPhoneProductId() {
    return StoreGetProductId(Cart().phoneEntry);
}

void StoreShopCartGetPhonePricesB(float out[4]) {
    CopyPrices(s_pricesB, Cart().phoneEntry, out);
}

void StoreShopCartGetPhonePricesC(float out[4]) {
    CopyPrices(s_pricesC, Cart().phoneEntry, out);
}

uint32_t StoreGetProductId(uint32_t e) {
    struct Span {
        uint32_t first, last, product; // product of first; later entries count on from it
        bool counts;
    };
    static const Span spans[] = {
        {0, 5, 1, false},    {6, 6, 15, false},   {7, 12, 2, false},   {13, 13, 16, false},
        {14, 14, 13, false}, {15, 15, 17, false}, {16, 16, 23, false}, {17, 17, 21, false},
        {18, 18, 32, false}, {19, 19, 3, false},  {20, 28, 4, true},   {29, 29, 14, false},
        {30, 30, 22, false}, {31, 36, 18, false}, {37, 42, 19, false}, {43, 48, 20, false},
        {49, 55, 24, true},  {56, 56, 33, false}, {57, 57, 35, false}, {58, 59, 38, true},
        {60, 61, 36, true},  {62, 62, 41, false}, {63, 63, 40, false}, {64, 70, 42, true},
        {71, 71, 50, false}, {72, 72, 49, false}, {73, 79, 51, true},  {80, 80, 59, false},
        {81, 82, 61, true},  {83, 83, 64, false}, {84, 84, 58, false}, {85, 85, 60, false},
        {86, 86, 63, false}, {87, 95, 65, true},  {96, 96, 75, false}, {97, 97, 74, false},
        {98, 99, 76, true},
    };
    for (const Span& span : spans) {
        if (e >= span.first && e <= span.last)
            return span.product + (span.counts ? e - span.first : 0);
    }
    return 31;
}

void StoreGetPrices(uint32_t entry, float out[4]) {
    CopyPrices(s_pricesA, entry, out);
}

void StoreGetHalfPrices(uint32_t entry, float out[4]) {
    CopyPrices(s_pricesA, entry, out);
    for (unsigned k = 0; k < NET_SHOP_CURS; ++k)
        out[k] *= 0.5f;
}

bool StoreAmountIsReadable(float amount) {
    return std::isfinite(amount) && std::fabs(amount) < STORE_AMOUNT_LIMIT;
}

uint32_t StoreCountBits(uint32_t word) {
    return uint32_t(std::popcount(word));
}

namespace {
bool (*s_offeredForTest)(uint32_t entry) = nullptr;
} // namespace

// No entry is offered by the store itself; tests may admit entries to fill the lists.
bool StoreIsEntryOffered(uint32_t entry) {
    return s_offeredForTest && entry < STORE_ENTRIES && s_offeredForTest(entry);
}

void StoreSetOfferTestForTest(bool (*offered)(uint32_t entry)) {
    s_offeredForTest = offered;
}
