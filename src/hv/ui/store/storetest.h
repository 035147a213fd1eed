// Helpers of the store's tests: a store table of the test's own (every entry of category 0, region
// 0 and most 4 unless a test says otherwise), the account's content words and owned products as
// the network client's content message sets them, an open cart, and the store broadcasts seen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/net/cli/netcliint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/store/store.h"
#include "hv/ui/store/storefile.h"
#include "hv/ui/store/storeshopcart.h"

namespace storetest {

using ctltest::Note;

struct Seen {
    uint32_t msg;
    uint32_t a; // the parameter, or the first word it points to
    uint32_t b; // the second word it points to
};

inline std::vector<Seen>& SeenList() {
    static std::vector<Seen> s_seen;
    return s_seen;
}

inline void RecordStore(uint32_t msgId, const void* argument, void*) {
    if (msgId < STORE_MSG_CART_ADDED || msgId > STORE_MSG_REGION_REFRESHED)
        return;
    const auto* words = static_cast<const uint32_t*>(argument);
    if (msgId == STORE_MSG_CART_QUANTITY || msgId == STORE_MSG_ENTRY_REPLACED)
        SeenList().push_back({msgId, words[0], words[1]});
    else
        SeenList().push_back({msgId, uint32_t(reinterpret_cast<uintptr_t>(argument)), 0});
}

// Interface sounds played, by file id.
inline std::vector<uint32_t>& Sounds() {
    static std::vector<uint32_t> s_sounds;
    return s_sounds;
}
inline void RecordSound(uint32_t fileId) {
    Sounds().push_back(fileId);
}

// The account as a content message leaves it: content words and {product kind, count}.
inline void SetAccount(uint64_t content, uint64_t contentEx,
                       std::initializer_list<std::pair<uint16_t, uint16_t>> owned = {}) {
    std::vector<uint8_t> record(28 + 4 * owned.size());
    StoreU64(&record[8], content);
    StoreU64(&record[16], contentEx);
    StoreU32(&record[24], uint32_t(4 * owned.size()));
    unsigned at = 28;
    for (const auto& [kind, count] : owned) {
        StoreU16(&record[at], kind);
        StoreU16(&record[at + 2], count);
        at += 4;
    }
    NetCliOnContent(record.data(), nullptr);
}

// A shop data reply: currency, discount kind and table A prices of products (tables B and C get
// the same prices plus 1 and plus 2).
struct ShopProduct {
    uint32_t product;
    float prices[4];
};
inline std::vector<uint8_t> ShopData(uint32_t currency, uint32_t discountKind,
                                     std::initializer_list<ShopProduct> products) {
    std::vector<uint8_t> reply(STORE_SHOP_BYTES);
    StoreU32(&reply[STORE_SHOP_CURRENCY], currency);
    StoreU32(&reply[STORE_SHOP_DISCOUNT], discountKind);
    StoreU32(&reply[STORE_SHOP_COUNT], uint32_t(products.size()));
    uint32_t i = 0;
    for (const ShopProduct& p : products) {
        StoreU32(&reply[STORE_SHOP_PRODUCTS + 4 * i], p.product);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t at = STORE_SHOP_TABLE_STRIDE * k + 4 * i;
            StoreF32(&reply[STORE_SHOP_TABLE_A + at], p.prices[k]);
            StoreF32(&reply[STORE_SHOP_TABLE_B + at], p.prices[k] + 1);
            StoreF32(&reply[STORE_SHOP_TABLE_C + at], p.prices[k] + 2);
        }
        ++i;
    }
    return reply;
}

using ::Value; // a number passed where a message takes its parameter by value

// A static text's coded text.
inline std::u16string CodedOf(uint32_t frameId) {
    std::u16string text;
    CtlTextGetCodedText(frameId, &text);
    return text;
}

// Characters typed into an edit as the player types them, and what it holds.
inline void TypeInto(uint32_t edit, const char16_t* text) {
    for (; *text; ++text) {
        const uint32_t typed[2] = {*text, 0};
        IFrameSend(edit, FRAME_MSG_CHAR, typed, nullptr);
    }
}
inline std::u16string EditTextOf(uint32_t edit) {
    char16_t text[64] = {};
    CtlEditGetText(edit, 64, text);
    return text;
}

// Only the entries the test lists are offered while it lives.
inline std::vector<uint32_t>& OfferedEntries() {
    static std::vector<uint32_t> s_entries;
    return s_entries;
}
inline bool IsOfferedForTest(uint32_t entry) {
    const auto& list = OfferedEntries();
    return std::find(list.begin(), list.end(), entry) != list.end();
}
inline void Offer(std::initializer_list<uint32_t> entries) {
    OfferedEntries().assign(entries);
    StoreSetOfferTestForTest(IsOfferedForTest);
}

// A fresh default archive the test writes files into as the file client would; the store's
// download requests are recorded.
class TestArchive {
public:
    void Open() {
        const char* dir = std::getenv("HV_TEST_TMP");
        m_path = std::string(dir && *dir ? dir : "/tmp") + "/storefile-" +
                 std::to_string(getpid()) + ".dat";
        std::remove(m_path.c_str());
        char16_t path[1024];
        StrFromUtf8(path, m_path.c_str(), 1024);
        m_archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(m_archive);
        FileSetDefaultArchive(m_archive);
        Requested().clear();
        StoreFileSetRequestForTest(RecordRequest);
    }
    void Close() {
        StoreFileCacheClear();
        StoreFileSetRequestForTest(nullptr);
        FileSetDefaultArchive(nullptr);
        HandleCloseIfOpen(m_archive);
        m_archive = nullptr;
        std::remove(m_path.c_str());
    }
    static void Arrive(uint32_t id, uint32_t bytes = 64) {
        HFile file = FileOpenIdStream(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        std::vector<uint8_t> data(bytes + 1, 0x5A);
        FileWrite(file, data.data(), bytes);
        HandleClose(file);
    }
    static std::vector<uint32_t>& Requested() {
        static std::vector<uint32_t> s_requested;
        return s_requested;
    }

private:
    static uint32_t RecordRequest(unsigned count, const uint32_t* ids, uint32_t flags) {
        EXPECT_EQ(flags, STORE_FILE_DOWNLOAD_FLAGS);
        Requested().insert(Requested().end(), ids, ids + count);
        return 1;
    }

    std::string m_path;
    HArchive m_archive = nullptr;
};

class StoreTest : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        for (uint32_t r = 0; r < CONST_STORE_ROWS; ++r) {
            m_rows[r] = {};
            m_rows[r].words[0] = r;
            SetRow(r, 0, 4, 0);
        }
        SetRow(19, 0, 26, 0); // the store's own maximum of entry 19
        ConstStoreSetRowsForTest(m_rows);
        SetAccount(0, 0);
        StoreShopCartInit(&m_cart);
        SeenList().clear();
        Sounds().clear();
        FrameSetBroadcastHook(RecordStore);
        UiCtlSetSoundFunc(RecordSound);
    }
    void TearDown() override {
        FrameSetBroadcastHook(nullptr);
        UiCtlSetSoundFunc(nullptr);
        StoreSetOfferTestForTest(nullptr);
        StoreShopCartFree();
        SetAccount(0, 0);
        ConstStoreSetRowsForTest(nullptr);
        UiControlTest::TearDown();
    }
    void SetRow(uint32_t entry, uint32_t category, uint32_t most, uint32_t region) {
        m_rows[entry].words[1] = category | most << 8;
        m_rows[entry].words[2] = region;
    }
    void ApplyShop(uint32_t currency, uint32_t discountKind,
                   std::initializer_list<ShopProduct> products) {
        const std::vector<uint8_t> reply = ShopData(currency, discountKind, products);
        StoreShopCartApplyShopData(reply.data(), uint32_t(reply.size()));
    }
    // Lines put in place without broadcasts or rules.
    void Fill(std::initializer_list<std::pair<uint32_t, uint32_t>> lines) {
        for (const auto& [entry, quantity] : lines)
            m_cart.lines.Add({ConstStoreGet(entry), quantity});
    }
    std::vector<uint32_t> Entries() const {
        std::vector<uint32_t> entries;
        for (const StoreCartLine& line : m_cart.lines)
            entries.push_back(line.row->words[0]);
        return entries;
    }
    static std::vector<Seen> TakeSeen() {
        std::vector<Seen> seen;
        seen.swap(SeenList());
        return seen;
    }

    ConstStoreRow m_rows[CONST_STORE_ROWS];
    StoreShopCart m_cart;
};

inline bool operator==(const Seen& a, const Seen& b) {
    return a.msg == b.msg && a.a == b.a && a.b == b.b;
}

inline void PrintTo(const Seen& s, std::ostream* os) {
    *os << std::hex << "{0x" << s.msg << std::dec << ", " << int32_t(s.a) << ", " << s.b << "}";
}

} // namespace storetest
