// The store's requests to the store service, sent through the login-server client, and the
// records the checkout and account pages fill for them. Card data, passwords and answers live in
// these records only for the one call that sends them: the senders wipe them right after.
#pragma once

#include <cstdint>

#include "hv/net/cli/netcli.h"

constexpr unsigned STORE_ORDER_LINES = 100;

// Filled by the checkout page and its payment and address panels.
struct StoreOrderRecord {
    uint32_t lineCount;
    uint32_t productIds[STORE_ORDER_LINES];
    uint32_t quantities[STORE_ORDER_LINES];
    uint32_t option; // the payment option's type
    char16_t securityCode[6];
    uint32_t issueNumber;
    uint32_t startMonth; // 1-12, 0 none
    uint32_t startYear;  // two digits, 0 none
    char16_t holder[64];
    char16_t address[64]; // first line, a line break, second line
    char16_t city[28];
    char16_t stateCode[3];
    char16_t otherState[28];
    char16_t countryCode[3];
    char16_t otherCountry[28];
    char16_t cardNumber[64];
    char16_t postalCode[12];
    char16_t expiry[64]; // "%02d/%s"
    char16_t account1[64];
    char16_t account2[64];
    char16_t account3[10];
};

// Filled by the store-account pages.
struct StoreAccountRecord {
    uint32_t birthYear;
    uint32_t birthMonth;
    uint32_t birthDay;
    uint32_t firstBox;
    char16_t loginName[36];
    char16_t password[16];
    char16_t question[256];
    char16_t answer[32];
    char16_t name1[28];
    char16_t name2[28];
    char16_t address1[32];
    char16_t address2[32];
    char16_t city[28];
    char16_t stateCode[3];
    char16_t otherState[32];
    char16_t countryCode[3];
    char16_t empty[1];
    char16_t postalCode[12];
    char16_t phone[20];
    char16_t email[64];
    uint32_t secondBox;
};

// The login buffer the account-choice page fills: the login name at 0, the password at 36.
constexpr unsigned STORE_LOGIN_CHARS = 52;
constexpr unsigned STORE_LOGIN_PASSWORD_AT = 36;

// The login-server client's store operations as the store calls them (tests record them).
struct StoreRequestOps {
    void (*open)(uint32_t key);
    void (*getData)();
    void (*getDataUnlinked)();
    void (*login)(const char16_t* name, const char16_t* password);
    void (*createAccount)(const uint32_t values[5], const char16_t* const texts[16]);
    void (*purchase)(uint32_t count, const uint32_t productIds[], const uint32_t quantities[],
                     const uint32_t values[5], const NetCardOrder& card);
    void (*quote)(uint32_t count, const uint32_t productIds[], const uint32_t quantities[]);
    void (*close)();
    void (*phoneQuote)(uint32_t product, uint32_t flag);
    void (*phoneOrder)(uint32_t product, uint32_t flag, uint32_t value, const char16_t* phone);
};

// clang-format off
void     StoreRequestSetOpsForTest(const StoreRequestOps* ops); // null: the network client's
const StoreRequestOps& StoreRequestOpsGet();
// Sends and wipes.
void     StoreSendPurchase(StoreOrderRecord* order);
void     StoreSendCreateAccount(StoreAccountRecord* account);
void     StoreSendLogin(char16_t buffer[STORE_LOGIN_CHARS]);
// clang-format on
