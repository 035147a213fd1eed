// Web page addresses: the client opens help articles, wiki pages, account pages and news
// by a numeric page id, in the user's language, through the desktop shell.
//
// Every site address is deployment configuration: UrlSetAddress replaces one before use,
// and the defaults lie under the reserved domain halvorn.example. Language-dependent pages
// need UrlSetLanguage to have run first; building one before is a fatal assertion.
#pragma once

#include <cstdint>

constexpr unsigned URL_ID_NONE = 0; // no page
constexpr unsigned URL_IDS = 52;    // page ids 0-51
constexpr int LANGUAGE_INVALID = -1;
constexpr unsigned URL_LANGUAGES = 11; // en kr fr de it es cht chs jpn pl ru
constexpr unsigned URL_ADDRESS_CHARS = 256;

// Configurable addresses, each without a trailing '/'.
enum UrlAddress : unsigned {
    URL_ADDRESS_PRODUCT_SITE,      // language pages, news and the support pages
    URL_ADDRESS_NEWS_SITE,         // news articles; defaults to the product site
    URL_ADDRESS_ACCOUNT_SITE,      // account pages
    URL_ADDRESS_HELP_SITE,         // help centre
    URL_ADDRESS_WIKI_SITE,         // wiki
    URL_ADDRESS_STORE_SITE,        // store
    URL_ADDRESS_PUBLISHER_ACCOUNT, // the publisher's account management page
    URL_ADDRESS_REGIONAL_ACCOUNT,  // account edit page of the regional publisher's accounts
    URL_ADDRESS_PUBLISHER_LOGIN,   // the publisher's login page
    URL_ADDRESS_OUTSIDE_SITE,      // an outside web site
    URL_ADDRESS_PASSWORD_FR,       // password help by language
    URL_ADDRESS_PASSWORD_DE,
    URL_ADDRESS_PASSWORD_IT,
    URL_ADDRESS_PASSWORD_ES,
    URL_ADDRESS_PASSWORD_JPN,
    URL_ADDRESS_PASSWORD_OTHER,
    URL_ADDRESS_PAYMENT_SITE, // the phone payment provider's terms, privacy and support pages
    URL_ADDRESSES
};

// clang-format off
int      UrlSetLanguage(int language);  // stores 0-10, anything else as 0; returns the value given
// Replaces a configured address: http or https, printable ASCII without blanks, shorter
// than URL_ADDRESS_CHARS; false (and nothing changed) otherwise. A null text restores the default.
bool     UrlSetAddress(UrlAddress address, const char* text);
void     UrlGetAddress(UrlAddress address, char* buffer, unsigned chars); // the current value, cut to fit

void     UrlBuild(unsigned urlId, const char* pageName, unsigned chars, char* buffer); // page address, cut to chars - 1
void     UrlGet(unsigned urlId, unsigned chars, char* buffer);                         // UrlBuild with no page name
void     UrlBuildSearch(const char16_t* searchText, unsigned chars, char* buffer);    // the wiki search for a text
void     UrlEncode(char* dst, const char* text, unsigned dstChars); // query form; whole escapes only
unsigned UrlEncodedSize(const char* text);                          // room UrlEncode may need

bool     UrlOpen(unsigned urlId);          // opens the page in the browser; false when refused
bool     UrlLaunch(const char* url);       // opens a given address (UTF-8)
bool     UrlLaunchW(const char16_t* url);  // opens a given address
// clang-format on
