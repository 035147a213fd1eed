/*
 * Checks that the three senders pass their strings on intact and leave the caller's memory zeroed.
 * A recording table replaces the network client's operations, so nothing is sent; each part fills
 * a record, sends it, compares what was recorded and then scans the record. The table is a global
 * setting, so the test puts the default back at the end.
 */
#include "hv/ui/store/storerequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "hv/ui/store/storewindowtest.h"

namespace {

// Covers the whole object, padding included, so a wipe of the strings alone could fail. For the
// login array, sizeof gives its full 104 bytes.
template <class T> bool AllZero(const T& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return std::all_of(bytes, bytes + sizeof(record), [](uint8_t b) { return b == 0; });
}

// Copies the terminator too and checks no room: "123" needs four of securityCode's six characters.
void Put(char16_t* field, const char16_t* text) {
    std::memcpy(field, text, (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
}

// The records that carry card data and passwords are wiped as soon as their request is made.
TEST(StoreRequest, SendersWipeTheirRecordsAfterTheRequest) {
    StoreRequestSetOpsForTest(&storetest::RecordingOps());
    storetest::Requests().clear();

    StoreOrderRecord order = {};
    order.lineCount = 1;
    order.productIds[0] = 3;
    order.quantities[0] = 2;
    order.option = 2;
    Put(order.cardNumber, u"4111111111111111");
    Put(order.securityCode, u"123");
    Put(order.holder, u"A Buyer");
    Put(order.expiry, u"03/2027");
    StoreSendPurchase(&order);
    // The order is already wiped here, so this passes only if the recorder copied the text during
    // the call.
    EXPECT_EQ(storetest::LastOrder().cardNumber, "4111111111111111");
    EXPECT_EQ(storetest::LastOrder().code, "123");
    EXPECT_EQ(storetest::LastOrder().texts[0], "A Buyer");
    EXPECT_EQ(storetest::LastOrder().texts[6], "03/2027");
    EXPECT_EQ(storetest::LastOrder().values[1], 2u);
    EXPECT_TRUE(AllZero(order)) << "the order outlived its request";

    StoreAccountRecord account = {};
    account.birthYear = 1990;
    Put(account.loginName, u"hero5");
    Put(account.password, u"abcdefg1");
    Put(account.answer, u"Me");
    StoreSendCreateAccount(&account);
    EXPECT_EQ(storetest::LastAccount()[0], "hero5");
    EXPECT_EQ(storetest::LastAccount()[1], "abcdefg1");
    EXPECT_TRUE(AllZero(account)) << "the account record outlived its request";

    char16_t login[STORE_LOGIN_CHARS] = {};
    Put(login, u"shopper");
    Put(login + STORE_LOGIN_PASSWORD_AT, u"Secret99");
    StoreSendLogin(login);
    EXPECT_EQ(storetest::Requests().back(), "login shopper Secret99");
    EXPECT_TRUE(AllZero(login)) << "the login buffer outlived its request";
    StoreRequestSetOpsForTest(nullptr);
}

} // namespace
