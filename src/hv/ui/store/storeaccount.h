// The store-account pages: the choice between an existing store account (with its login) and a
// new one, whose personal data and login data take two more pages. Each page marks its unmet
// conditions with error lines and tells the store window whether it is complete. Passwords and
// the answer are emptied once the account is linked and when the store closes.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Messages of the pages.
enum : uint32_t {
    STORE_LINK_MSG_CLEAR_PASSWORD = 70,
    STORE_LINK_MSG_WRITE_LOGIN = 71, // char16_t[52]: name at 0, password at 36
    STORE_ACCOUNT_MSG_WRITE = 70,    // StoreAccountRecord*
    STORE_ACCOUNT_MSG_WIPE = 72,     // the account is linked: passwords and answer go
    STORE_ACCOUNT_NOTIFY_COMPLETE = 6,
    STORE_LINK_NOTIFY_CHOSEN = 7, // 1 existing account, 0 new
};

// Children of the account-choice page.
enum : uint32_t {
    STORE_LINK_EXISTING = 1,
    STORE_LINK_NEW = 2,
    STORE_LINK_NAME = 3,
    STORE_LINK_PASSWORD = 4,
    STORE_LINK_PICTURE = 5,
    STORE_LINK_TEXT = 6,
};

// Children of the personal-data page.
enum : uint32_t {
    STORE_NEW_COUNTRY = 1,
    STORE_NEW_MONTH = 2,
    STORE_NEW_DAY = 3,
    STORE_NEW_YEAR = 4,
    STORE_NEW_STATE = 5,
    STORE_NEW_FIRST_BOX = 6,
    STORE_NEW_SECOND_BOX = 7,
    STORE_NEW_NAME1 = 8,
    STORE_NEW_NAME2 = 9,
    STORE_NEW_ADDRESS1 = 10,
    STORE_NEW_ADDRESS2 = 11,
    STORE_NEW_CITY = 12,
    STORE_NEW_POSTAL = 13,
    STORE_NEW_OTHER_STATE = 14,
    STORE_NEW_PHONE = 15,
    STORE_NEW_EMAIL = 16,
    STORE_NEW_STATE_LABEL = 22,
    STORE_NEW_FIRST_ERROR = 23, // 23-27: conditions 1, 2, 4, 8, 16
};

// Children of the login-data page.
enum : uint32_t {
    STORE_LOGIN_BOX = 1,
    STORE_LOGIN_NAME = 2,
    STORE_LOGIN_PASSWORD = 3,
    STORE_LOGIN_REPEAT = 4,
    STORE_LOGIN_QUESTION = 5,
    STORE_LOGIN_ANSWER = 6,
    STORE_LOGIN_FIRST_ERROR = 11, // 11-13: conditions 1, 2, 4
};

// Conditions of the creation pages.
enum : uint32_t {
    STORE_NEW_NAMES = 1,
    STORE_NEW_AGE = 2,
    STORE_NEW_ADDRESS = 4,
    STORE_NEW_PHONE_OK = 8,
    STORE_NEW_EMAIL_OK = 16,
    STORE_NEW_ALL = 31,
    STORE_LOGIN_NAME_OK = 1,
    STORE_LOGIN_PASSWORD_OK = 2,
    STORE_LOGIN_QUESTION_OK = 4,
    STORE_LOGIN_ALL = 7,
};

// clang-format off
uint32_t StoreLinkProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // "LinkExisting"
uint32_t StoreCreateNewProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // "CreateNew"
uint32_t StoreCreateLoginProc(const FrameMsgHdr* hdr, const void* arg, void* out); // "CreateLogin"
// The rules, each on its own.
bool     StoreLoginNameValid(const char16_t* name);
bool     StorePasswordValid(const char16_t* password, const char16_t* repeated); // compared exactly
bool     StoreOldEnough(uint32_t year, uint32_t month, uint32_t day);           // 13 or older today
bool     StorePhoneClean(char16_t* phone);   // removes what a phone number cannot hold; true when changed
unsigned StorePhoneDigits(const char16_t* phone);
// clang-format on
inline constexpr auto& StoreLinkExistingProc = StoreLinkProc;
