// The bridge to the login-client library. The library is the stand-in compiled into the
// program (platform/portal): the system's own way, writing archive file 376457 out as a
// library and loading it, would run code that came with downloaded content, so that file
// is never written or loaded. The system-version, temporary-copy and elevation steps have
// nothing to do here. Notifications arrive on the game thread through a posted event.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/crypt/crypt.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/param/param.h"
#include "net/gamelib/gmapi.h"
#include "platform/portal/portal.h"

namespace {

constexpr uint32_t DEFAULT_PORT = 6112;
constexpr uint32_t DEFAULT_PORT_WITH_ADDRESS = 6600;
constexpr uint16_t PORTAL_STATUS_42 = 42;
constexpr unsigned GAME_ACCOUNT_CHARS = 64;
constexpr unsigned LAST_NAMED_CODE = 16;

const char* const LANGUAGE_CODES[] = {"en",      "ko",      "fr", "de", "it", "es",
                                      "zh-Hant", "zh-Hans", "ja", "pl", "ru"};

const char* const NOTIFY_NAMES[] = {
    "PORTAL_NOTIFY_MIGRATE_ACCOUNT",
    "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",
    "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
    "PORTAL_NOTIFY_AUTH_PORTAL_ID",
    "PORTAL_NOTIFY_REGISTER_PHONE",
    "PORTAL_NOTIFY_AUTHZ_REQUEST",
    "PORTAL_NOTIFY_GRANT_AUTHZ",
    "PORTAL_NOTIFY_DENY_AUTHZ",
    "PORTAL_NOTIFY_WHITELIST_IP",
    "PORTAL_NOTIFY_PRESENCE_WHISPER",
    "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
};

const PortalApi* s_api = nullptr; // set while started

// The names of the last login's several game accounts, for the interface's chooser; copies,
// since the library's array lives only while it notifies.
struct GameAccounts {
    std::vector<std::u16string> names;
    std::vector<const char16_t*> pointers;
};

GameAccounts& Accounts() {
    static GameAccounts s_accounts;
    return s_accounts;
}

void Sha256(uint8_t out[32], unsigned bytes, const void* data) {
    CryptDigest(CRYPT_ALG_SHA256, out, bytes, data);
}

const PortalDigests DIGESTS = {Sha256, GmCredentialDigest};

void Wake() {
    NetCliPost(NETEV_PORTAL, 0, nullptr, 0);
}

bool HasEveryEntry(const PortalApi* api) {
    void* const entries[PORTAL_ENTRY_POINTS] = {
        reinterpret_cast<void*>(api->initialize),
        reinterpret_cast<void*>(api->initializeWithParams),
        reinterpret_cast<void*>(api->startCleanup),
        reinterpret_cast<void*>(api->destroy),
        reinterpret_cast<void*>(api->registerNotify),
        reinterpret_cast<void*>(api->login),
        reinterpret_cast<void*>(api->loginSecondaryAuth),
        reinterpret_cast<void*>(api->getUserId),
        reinterpret_cast<void*>(api->listGameAccounts),
        reinterpret_cast<void*>(api->requestGameToken),
        reinterpret_cast<void*>(api->cancelLogin),
        reinterpret_cast<void*>(api->getGameAccountList),
    };
    for (unsigned i = 0; i < PORTAL_ENTRY_POINTS; ++i) {
        if (!entries[i]) {
            LogMsgA(2, "Portal function %s not found in DLL", PORTAL_ENTRY_NAMES[i]);
            return false;
        }
    }
    return true;
}

void Unhandled(uint32_t code, const uint8_t* record) {
    const char* name = code == 5                              ? NOTIFY_NAMES[0]
                       : code >= 7 && code <= LAST_NAMED_CODE ? NOTIFY_NAMES[code - 6]
                                                              : "PORTAL_NOTIFY_UNKNOWN_CODE";
    LogMsgA(2, "Unknown PortalNotify code = %s", name);
    NetCliPostLoginFailure(NET_LOGIN_PORTAL_UNHANDLED, record);
}

void OnAccounts(const uint8_t* record) {
    const uint16_t status = LoadU16(record);
    uintptr_t array = 0;
    std::memcpy(&array, record + 8, sizeof(array));
    const uint32_t count = LoadU32(record + 16);
    if (!count) {
        LogMsgA(2, "No Hv1 account associated with this portal account");
        NetCliPostLoginFailure(status ? NET_LOGIN_NO_ACCOUNT_ERROR : NET_LOGIN_NO_ACCOUNT, record);
        return;
    }
    if (count > 1) {
        NetCliKeepGameAccounts(reinterpret_cast<const char16_t* const*>(array), count);
        LogMsgA(2, "Too many Hv1 accounts associated with this portal account (n=%u)",
                unsigned(count));
        NetCliPostLoginFailure(NET_LOGIN_TOO_MANY_ACCOUNTS, record);
        return;
    }
    const char16_t* const* names = reinterpret_cast<const char16_t* const*>(array);
    NetCliSelectGameAccount(names[0]);
}

void Notify(uint32_t code, uintptr_t, const uint8_t* record) {
    const uint16_t status = LoadU16(record);
    switch (code) {
    case PORTAL_NOTIFY_LOGIN:
        if (status)
            NetCliPostLoginFailure(
                status == PORTAL_STATUS_42 ? uint32_t(NET_LOGIN_PORTAL_42) : status, record);
        else
            s_api->listGameAccounts(ProductGetCode());
        break;
    case PORTAL_NOTIFY_SECONDARY_AUTH:
        if (status) {
            NetCliPostLoginFailure(status, record);
        } else {
            uint8_t value[4];
            StoreU32(value, LoadU32(record + 8));
            NetCliPost(NETCLI_EVENT_SECONDARY_AUTH, 0, value, sizeof(value));
        }
        break;
    case PORTAL_NOTIFY_GAME_TOKEN:
        if (status) {
            NetCliPostLoginFailure(status, record);
            LogMsgA(1, "Portal login failure");
            NetCliRunTransactions();
        } else {
            NetCliStartLoginTransaction(record + 8);
        }
        break;
    case PORTAL_NOTIFY_GAME_ACCOUNTS:
        OnAccounts(record);
        break;
    case PORTAL_NOTIFY_IGNORED:
        break;
    default:
        Unhandled(code, record);
        break;
    }
}

} // namespace

bool NetCliPortalStart(const char16_t* address, bool* needsElevation) {
    *needsElevation = false;
    const PortalApi* api = PortalGetApi();
    if (!HasEveryEntry(api))
        return false;
    PortalSetDigests(DIGESTS);
    PortalSetWake(Wake);
    uint32_t port = ParamGetValue(PARAM_VALUE_49);
    if (address && address[0]) {
        LogMsgA(1, "Using Portal DLL %S with %u, %u, %S", u"(built in)", unsigned(ProductGetId()),
                0u, address);
        if (!port)
            port = DEFAULT_PORT_WITH_ADDRESS;
        ExeAddr parsed;
        ExeAddrFromString(&parsed, address, port);
        uint8_t bytes[24];
        NetCliAddrToBytes(&parsed, bytes);
        api->initializeWithParams(ProductGetId(), 0, bytes, port, ProductGetCode());
    } else {
        api->initialize(port ? port : DEFAULT_PORT);
    }
    s_api = api;
    return true;
}

void NetCliPortalUnload() {
    if (!s_api)
        return;
    s_api->destroy();
    s_api = nullptr;
    PortalSetWake(nullptr);
}

void NetCliPortalCleanup() {
    if (s_api)
        s_api->startCleanup();
}

void NetCliPortalCancel() {
    if (s_api)
        s_api->cancelLogin();
}

bool NetCliPortalStarted() {
    return s_api != nullptr;
}

void NetCliPortalPump() {
    PortalPump();
}

void NetCliKeepGameAccounts(const char16_t* const* names, uint32_t count) {
    GameAccounts& kept = Accounts();
    kept.names.clear();
    kept.pointers.clear();
    for (uint32_t i = 0; names && i < count; ++i) {
        const char16_t* name = names[i] ? names[i] : u"";
        kept.names.emplace_back(name, std::min<size_t>(std::char_traits<char16_t>::length(name),
                                                       GAME_ACCOUNT_CHARS - 1));
    }
    for (const std::u16string& name : kept.names)
        kept.pointers.push_back(name.c_str());
}

void NetCliGetGameAccounts(NetGameAccounts* out) {
    const GameAccounts& kept = Accounts();
    out->names = kept.pointers.empty() ? nullptr : kept.pointers.data();
    out->count = uint32_t(kept.pointers.size());
}

void NetCliPortalLogin(const char16_t* email, const char16_t* password) {
    Accounts() = GameAccounts();
    const uint32_t language = NetCliGetLanguage();
    s_api->registerNotify(Notify, 0);
    s_api->login(email, password,
                 language < sizeof(LANGUAGE_CODES) / sizeof(LANGUAGE_CODES[0])
                     ? LANGUAGE_CODES[language]
                     : nullptr);
}

void NetCliPortalRequestToken(const char16_t* gameAccount) {
    if (!s_api)
        return;
    char16_t name[GAME_ACCOUNT_CHARS] = {};
    for (unsigned i = 0; gameAccount && i + 1 < GAME_ACCOUNT_CHARS && gameAccount[i]; ++i)
        name[i] = gameAccount[i];
    s_api->requestGameToken(ProductGetCode(), name);
}

void NetCliPortalGetUserId(uint8_t userId[16]) {
    const uint8_t* id = s_api ? s_api->getUserId() : nullptr;
    if (id)
        std::memcpy(userId, id, PORTAL_ID_BYTES);
    else
        std::memset(userId, 0, PORTAL_ID_BYTES);
}

uint32_t NetCliPortalSecondaryAuth(uint32_t a, uint32_t b) {
    return s_api ? s_api->loginSecondaryAuth(a, b) : 0;
}

void NetCliPortalGetGameAccountList(uint8_t record[16]) {
    std::memset(record, 0, 16);
    if (s_api)
        s_api->getGameAccountList(record);
}
