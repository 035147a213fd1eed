#include "base/services/url.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "base/rtl/critsect.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/os/osshellurl.h"

namespace {

constexpr unsigned SEARCH_PAGE_CHARS = 256;
constexpr unsigned URL_ID_SEARCH = 20;
constexpr unsigned NO_ADDRESS = URL_ADDRESSES;

enum UrlKind : unsigned {
    URL_KIND_PRODUCT = 0,
    URL_KIND_ACCOUNT = 1,
    URL_KIND_NEWS = 2,
    URL_KIND_FIXED = 3,
    URL_KIND_HELP = 4,
    URL_KIND_WIKI = 5,
    URL_KIND_PASSWORD = 6,
    URL_KIND_NEWS_ANY_PAGE = 7,
};

// Languages by index; the help centre calls English "en-us".
const char* const s_languageAbbrev[URL_LANGUAGES] = {
    "en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru",
};

enum Language { LANG_FR = 2, LANG_DE = 3, LANG_IT = 4, LANG_ES = 5, LANG_JPN = 8 };

// A fixed address (kind 3) is a configured address followed by a path; the other kinds
// name their site themselves.
struct UrlData {
    unsigned type;
    unsigned address;
    const char* data;
};

const UrlData s_urls[URL_IDS] = {
    {URL_KIND_FIXED, NO_ADDRESS, ""},
    {URL_KIND_HELP, 0, "3d-init-failure"},
    {URL_KIND_HELP, 0, "unsupported-hardware"},
    {URL_KIND_WIKI, 0, "List_of_fansites"},
    {URL_KIND_PRODUCT, 0, ""},
    {URL_KIND_WIKI, 0, "Category:Guides"},
    {URL_KIND_HELP, 0, "graphics-driver-failure"},
    {URL_KIND_HELP, 0, "hardware-failure"},
    {URL_KIND_HELP, 0, "networknews"},
    {URL_KIND_HELP, 0, "new-player-faq"},
    {URL_KIND_FIXED, URL_ADDRESS_ACCOUNT_SITE, ""},
    {URL_KIND_ACCOUNT, 0, "password-reset"},
    {URL_KIND_FIXED, URL_ADDRESS_ACCOUNT_SITE, "/modals/change-pw"},
    {URL_KIND_HELP, 0, "blocked-region"},
    {URL_KIND_HELP, 0, "gold-buying"},
    {URL_KIND_FIXED, URL_ADDRESS_HELP_SITE, "/hc/en-us/articles/360001804087"},
    {URL_KIND_HELP, 0, "open-proxy"},
    {URL_KIND_FIXED, URL_ADDRESS_HELP_SITE, "/hc"},
    {URL_KIND_PASSWORD, 0, ""},
    {URL_KIND_WIKI, 0, "Game_updates"},
    {URL_KIND_WIKI, 0, ""},
    {URL_KIND_NEWS, 0, "2"},
    {URL_KIND_NEWS, 0, "4"},
    {URL_KIND_NEWS, 0, "5"},
    {URL_KIND_NEWS, 0, "1"},
    {URL_KIND_NEWS, 0, "3"},
    {URL_KIND_FIXED, URL_ADDRESS_PRODUCT_SITE, "/support/account_create-chs.html"},
    {URL_KIND_FIXED, URL_ADDRESS_PRODUCT_SITE, "/support/account_create-jpn.html"},
    {URL_KIND_FIXED, URL_ADDRESS_PRODUCT_SITE, "/support/account_create-kr.html"},
    {URL_KIND_FIXED, URL_ADDRESS_STORE_SITE, ""},
    {URL_KIND_FIXED, URL_ADDRESS_PRODUCT_SITE, "/support/account_create-cht.html"},
    {URL_KIND_FIXED, URL_ADDRESS_PRODUCT_SITE, "/support/account_edit-chs.html"},
    {URL_KIND_FIXED, URL_ADDRESS_PRODUCT_SITE, "/support/account_edit-jpn.html"},
    {URL_KIND_FIXED, URL_ADDRESS_PUBLISHER_ACCOUNT, ""},
    {URL_KIND_FIXED, URL_ADDRESS_REGIONAL_ACCOUNT, ""},
    {URL_KIND_FIXED, URL_ADDRESS_PRODUCT_SITE, "/support/account_edit-cht.html"},
    {URL_KIND_FIXED, URL_ADDRESS_PRODUCT_SITE, "/support/account_edit_password-cht.html"},
    {URL_KIND_FIXED, URL_ADDRESS_PUBLISHER_LOGIN, ""},
    {URL_KIND_FIXED, URL_ADDRESS_OUTSIDE_SITE, ""},
    {URL_KIND_HELP, 0, "articles/115015910888-Error-Code-45"},
    {URL_KIND_NEWS_ANY_PAGE, 0, "11"},
    {URL_KIND_NEWS_ANY_PAGE, 0, "12"},
    {URL_KIND_NEWS_ANY_PAGE, 0, "13"},
    {URL_KIND_NEWS_ANY_PAGE, 0, "14"},
    {URL_KIND_NEWS_ANY_PAGE, 0, "15"},
    {URL_KIND_NEWS_ANY_PAGE, 0, "16"},
    {URL_KIND_NEWS_ANY_PAGE, 0, "17"},
    {URL_KIND_NEWS_ANY_PAGE, 0, "18"},
    {URL_KIND_FIXED, URL_ADDRESS_STORE_SITE, ""},
    {URL_KIND_NEWS_ANY_PAGE, 0, "20"},
    {URL_KIND_NEWS_ANY_PAGE, 0, "21"},
    {URL_KIND_NEWS_ANY_PAGE, 0, "23"},
};

// Placeholders under a reserved domain until the deployment sets its own.
const char* const s_defaultAddresses[URL_ADDRESSES] = {
    "https://www.halvorn.example",
    "https://www.halvorn.example",
    "https://account.halvorn.example",
    "https://help.halvorn.example",
    "https://wiki.halvorn.example",
    "https://store.halvorn.example",
    "https://publisher.halvorn.example/account",
    "https://regional.halvorn.example/account/edit",
    "https://publisher.halvorn.example/login",
    "https://links.halvorn.example",
    "https://account.halvorn.example/fr/password",
    "https://account.halvorn.example/de/password",
    "https://account.halvorn.example/it/password",
    "https://account.halvorn.example/es/password",
    "https://account.halvorn.example/jpn/password",
    "https://account.halvorn.example/password",
    "https://payments.halvorn.example",
};

struct UrlConfig {
    CCritSect lock;
    int language = LANGUAGE_INVALID;
    char addresses[URL_ADDRESSES][URL_ADDRESS_CHARS];

    UrlConfig() {
        for (unsigned i = 0; i < URL_ADDRESSES; ++i)
            StrCopyA(addresses[i], s_defaultAddresses[i], URL_ADDRESS_CHARS);
    }
};

UrlConfig& GetUrlConfig() {
    static UrlConfig s_config;
    return s_config;
}

// Appends to a buffer of chars units, cutting at chars - 1.
class CUrlWriter {
public:
    CUrlWriter(char* buffer, unsigned chars) : m_buffer(buffer), m_chars(chars) { buffer[0] = 0; }
    void Add(const char* text) {
        while (*text && m_length + 1 < m_chars)
            m_buffer[m_length++] = *text++;
        m_buffer[m_length] = 0;
    }

private:
    char* m_buffer;
    unsigned m_chars;
    unsigned m_length = 0;
};

const char* LanguageAbbrev(int language) {
    ASSERTMSG(LANGUAGE_INVALID != language, "LANGUAGE_INVALID != language");
    ASSERTMSG((unsigned)language < URL_LANGUAGES, "(unsigned)language < arrsize(s_languageAbbrev)");
    return s_languageAbbrev[language];
}

UrlAddress PasswordAddress(int language) {
    switch (language) {
    case LANG_FR:
        return URL_ADDRESS_PASSWORD_FR;
    case LANG_DE:
        return URL_ADDRESS_PASSWORD_DE;
    case LANG_IT:
        return URL_ADDRESS_PASSWORD_IT;
    case LANG_ES:
        return URL_ADDRESS_PASSWORD_ES;
    case LANG_JPN:
        return URL_ADDRESS_PASSWORD_JPN;
    default:
        return URL_ADDRESS_PASSWORD_OTHER;
    }
}

bool IsConfigurableAddress(const char* text) {
    return StrLenA(text) < URL_ADDRESS_CHARS && OsShellIsOpenableUrl(text);
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Bytes of the UTF-8 sequence at text: a lead byte and its continuation bytes, so that a
// cut never splits a character.
unsigned SequenceBytes(const unsigned char* text) {
    unsigned bytes = 1;
    if (text[0] >= 0xC0) {
        while (bytes < 4 && (text[bytes] & 0xC0) == 0x80)
            ++bytes;
    }
    return bytes;
}

} // namespace

int UrlSetLanguage(int language) {
    UrlConfig& config = GetUrlConfig();
    CCritSectLock lock(config.lock);
    config.language = (language >= 0 && unsigned(language) < URL_LANGUAGES) ? language : 0;
    return language;
}

bool UrlSetAddress(UrlAddress address, const char* text) {
    if (unsigned(address) >= URL_ADDRESSES)
        return false;
    if (!text)
        text = s_defaultAddresses[address];
    if (!IsConfigurableAddress(text))
        return false;
    UrlConfig& config = GetUrlConfig();
    CCritSectLock lock(config.lock);
    StrCopyA(config.addresses[address], text, URL_ADDRESS_CHARS);
    return true;
}

void UrlGetAddress(UrlAddress address, char* buffer, unsigned chars) {
    ASSERT(unsigned(address) < URL_ADDRESSES);
    ASSERT(buffer);
    ASSERT(chars > 0);
    UrlConfig& config = GetUrlConfig();
    CCritSectLock lock(config.lock);
    StrCopyA(buffer, config.addresses[address], chars);
}

void UrlBuild(unsigned urlId, const char* pageName, unsigned chars, char* buffer) {
    ASSERTMSG(urlId < URL_IDS, "urlId < arrsize(s_urls)");
    ASSERT(pageName);
    ASSERT(chars > 0);
    ASSERT(buffer);
    const UrlData& urlData = s_urls[urlId];
    UrlConfig& config = GetUrlConfig();
    CCritSectLock lock(config.lock);
    CUrlWriter out(buffer, chars);
    switch (urlData.type) {
    case URL_KIND_PRODUCT: {
        const char* abbrev = LanguageAbbrev(config.language);
        out.Add(config.addresses[URL_ADDRESS_PRODUCT_SITE]);
        if (urlData.data[0]) {
            out.Add("/");
            out.Add(urlData.data);
        }
        out.Add("/");
        out.Add(abbrev);
        break;
    }
    case URL_KIND_ACCOUNT:
        out.Add(config.addresses[URL_ADDRESS_ACCOUNT_SITE]);
        out.Add("/");
        out.Add(urlData.data);
        break;
    case URL_KIND_NEWS:
    case URL_KIND_NEWS_ANY_PAGE:
        if (urlData.type == URL_KIND_NEWS)
            ASSERT(!pageName[0]);
        out.Add(config.addresses[URL_ADDRESS_NEWS_SITE]);
        out.Add("/herald/default.php?id=");
        out.Add(urlData.data);
        out.Add("&lang=");
        out.Add(LanguageAbbrev(config.language));
        break;
    case URL_KIND_FIXED:
        ASSERT(!pageName[0]);
        if (urlData.address != NO_ADDRESS)
            out.Add(config.addresses[urlData.address]);
        out.Add(urlData.data);
        break;
    case URL_KIND_HELP: {
        ASSERT(!pageName[0]);
        const char* abbrev = LanguageAbbrev(config.language);
        out.Add(config.addresses[URL_ADDRESS_HELP_SITE]);
        out.Add("/hc/");
        out.Add(config.language == 0 ? "en-us" : abbrev);
        out.Add("/");
        out.Add(urlData.data);
        break;
    }
    case URL_KIND_WIKI:
        out.Add(config.addresses[URL_ADDRESS_WIKI_SITE]);
        out.Add("/wiki/");
        out.Add(pageName[0] ? pageName : urlData.data[0] ? urlData.data : "Main_Page");
        break;
    case URL_KIND_PASSWORD:
        LanguageAbbrev(config.language);
        out.Add(config.addresses[PasswordAddress(config.language)]);
        break;
    default:
        FATAL("No valid case for switch variable 'urlData.type'");
    }
}

void UrlGet(unsigned urlId, unsigned chars, char* buffer) {
    UrlBuild(urlId, "", chars, buffer);
}

void UrlBuildSearch(const char16_t* searchText, unsigned chars, char* buffer) {
    ASSERTMSG(searchText && searchText[0], "searchText[0]");
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Bytes(searchText, STR_ALL));
    StrToUtf8(utf8.Ptr(), searchText, utf8.Count());

    char pageName[SEARCH_PAGE_CHARS];
    unsigned room = StrCopyA(pageName, "?search=", SEARCH_PAGE_CHARS);
    UrlEncode(pageName + (SEARCH_PAGE_CHARS - room), utf8.Ptr(), room);
    UrlBuild(URL_ID_SEARCH, pageName, chars, buffer);
}

void UrlEncode(char* dst, const char* text, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(text);
    ASSERTMSG(dstChars, "chars");
    static const char hex[] = "0123456789ABCDEF";
    const unsigned char* src = reinterpret_cast<const unsigned char*>(text);
    unsigned length = 0;
    // Whole characters only: a cut escape or a cut UTF-8 sequence would name another text.
    while (*src) {
        unsigned bytes = SequenceBytes(src);
        unsigned need = 0;
        for (unsigned i = 0; i < bytes; ++i)
            need += (src[i] == ' ' || IsUnreserved(src[i])) ? 1 : 3;
        if (length + need > dstChars - 1)
            break;
        for (unsigned i = 0; i < bytes; ++i, ++src) {
            unsigned char c = *src;
            if (c == ' ') {
                dst[length++] = '+';
            } else if (IsUnreserved(c)) {
                dst[length++] = char(c);
            } else {
                dst[length++] = '%';
                dst[length++] = hex[c >> 4];
                dst[length++] = hex[c & 15];
            }
        }
    }
    dst[length] = 0;
}

unsigned UrlEncodedSize(const char* text) {
    return 3 * StrLenA(text) + 1;
}

bool UrlLaunch(const char* url) {
    ASSERT(url);
    if (!OsShellOpenUrl(url)) {
        LogMsgA(2, "Refused to open web address \"%s\"", url);
        return false;
    }
    LogMsgA(0, "Opened web address %s", url);
    return true;
}

bool UrlLaunchW(const char16_t* url) {
    ASSERT(url);
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Bytes(url, STR_ALL));
    StrToUtf8(utf8.Ptr(), url, utf8.Count());
    return UrlLaunch(utf8.Ptr());
}

bool UrlOpen(unsigned urlId) {
    char url[URL_ADDRESS_CHARS];
    UrlGet(urlId, URL_ADDRESS_CHARS, url);
    ASSERT(url[0]);
    return UrlLaunch(url);
}
