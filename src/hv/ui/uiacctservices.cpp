// What the account and character screens use of the interface: its message and error dialogs, web
// pages, the options toggle and the bottom-bar art, handed over at start-up.
#include "hv/ui/uiacctservices.h"

#include "base/file/fileapi.h"
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/path.h"
#include "base/rtl/bytes.h"
#include "base/rtl/str.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/lang/langapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/store/store.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiart.h"
#include "hv/ui/uierror.h"
#include "hv/ui/uigame.h"
#include "hv/ui/uiicon.h"
#include "hv/ui/uilanguage.h"
#include "hv/ui/uimarkup.h"
#include "hv/ui/uiroot.h"
#include "hv/ui/uistartup.h"
#include "net/diaglib/diagapi.h"

namespace {

// Byte offsets into the login reply. The status block is four 16-bit values, so ShowLoginError
// reads up to byte 207 and needs a reply of at least 208 bytes; it is given no length to check.
constexpr unsigned REPLY_TERRITORY = 196;
constexpr unsigned REPLY_STATUS_BLOCK = 200;
constexpr uint32_t KIND_LOGIN = 14;
constexpr uint32_t NET_DIAG_SOUND_FADE_MS = 100;

uint32_t ShowLoginError(uint32_t parent, uint32_t childCode, const uint8_t* reply,
                        uint32_t shownCode) {
    UiErrorRecord record = {};
    // A nonzero shownCode replaces the code in the reply's first word; the territory and the
    // status values still come from the reply.
    record.code = shownCode ? shownCode : LoadU32(reply);
    record.territory = int32_t(LoadU32(reply + REPLY_TERRITORY));
    // The first and last status values are signed, so 0xFFFF there becomes -1; the middle two are
    // loaded unsigned.
    record.diag0 = int16_t(LoadU16(reply + REPLY_STATUS_BLOCK));
    record.diag1 = LoadU16(reply + REPLY_STATUS_BLOCK + 2);
    record.diag2 = LoadU16(reply + REPLY_STATUS_BLOCK + 4);
    record.diag3 = int16_t(LoadU16(reply + REPLY_STATUS_BLOCK + 6));
    return UiErrorShowRecord(parent, childCode, KIND_LOGIN, record);
}

uint32_t ShowKindError(uint32_t parent, uint32_t childCode, uint32_t kind, uint32_t code) {
    // For callers with a code and no reply: the rest of the record stays zero.
    UiErrorRecord record = {};
    record.code = code;
    return UiErrorShowRecord(parent, childCode, kind, record);
}

// A refused account request's record as the error dialog reads it; a record shorter than
// its kind's layout shows the code alone.
uint32_t ShowRecordError(uint32_t parent, uint32_t childCode, uint32_t kind, const uint8_t* data,
                         uint32_t bytes) {
    UiErrorRecord record = {};
    // Without a full first word the code is 0, and the dialog is still shown.
    record.code = data && bytes >= 4 ? LoadU32(data) : 0;
    // Declared outside the block below because record.reasonText points into it and must stay
    // valid until the dialog call at the end.
    std::u16string reason;
    if (kind == NETCLI_EVENT_CREATE_ACCOUNT && data && bytes >= NET_CREATE_ACCOUNT_BYTES) {
        const uint8_t* text = data + NET_CREATE_ACCOUNT_REASON;
        // Stops at the first zero or one short of the field's size, so a reason without a
        // terminator cannot run on into the bytes after it.
        for (unsigned i = 0; i + 1 < NET_CREATE_ACCOUNT_REASON_CHARS && LoadU16(text + 2 * i); ++i)
            reason += char16_t(LoadU16(text + 2 * i));
        record.reasonText = reason.c_str();
        NetCliAddrFromBytes(data + NET_CREATE_ACCOUNT_ADDRESS, &record.serverAddress);
    }
    return UiErrorShowRecord(parent, childCode, kind, record);
}

void AskOpenUrl(const char16_t* address) {
    // The broadcast passes the address of this local buffer, so a listener that needs the text
    // later has to copy it.
    char utf8[1024];
    StrToUtf8(utf8, address, sizeof(utf8));
    FrameBroadcastMsg(UI_MSG_OPEN_URL_ASK, utf8, nullptr);
}

void ShowDialogError(uint32_t parent, const char16_t* codedText) {
    UiErrorShowText(parent, DLG_OPTGEN_ERROR, codedText, false, false);
}

// The same broadcast opens the dialog and, when it is already open, closes it.
void OpenOptions() {
    FrameBroadcastMsg(UI_MSG_OPTIONS_TOGGLE, nullptr, nullptr);
}

void DrawBottomBar(uint32_t frameId, FramePoint size, uint32_t layer) {
    UiArtDrawBanner(frameId, size, layer);
}

void DrawStrip(uint32_t frameId, const FrameRectF& rect, uint32_t layer) {
    UiArtDrawStrip(frameId, rect, layer);
}

// The interface's one view of the installed territory (tests replace its source).
int InstallTerritory() {
    return UiLanguageCurrentRules().installTerritory;
}

// The diagnostic's dialog is modal: the interface's sounds would play on under it.
void RunNetDiag() {
    SndStopAll(NET_DIAG_SOUND_FADE_MS);
    char16_t folder[MAX_PATH];
    // The log goes into the user data folder. That folder may not exist yet, so it is created,
    // with its parents, before the diagnostic is given a path inside it.
    InstallGetUserDataPath(folder, MAX_PATH);
    PathCreateDirectory(folder, PATH_CREATE_PARENTS);
    char16_t path[MAX_PATH];
    PathJoin(path, folder, DiagGetLogName(), MAX_PATH);
    DiagRun(path);
}

} // namespace

void UiAcctServicesInstall() {
    // Static because the setter gets only a pointer to the table. Entries are matched by position,
    // so the order must follow the declaration, including the null eighth entry.
    static const UiAcctServices s_services = {
        UiErrorShowText, ShowLoginError,   UiOpenUrlById,  UiMarkupLiteral, OpenOptions,
        DrawBottomBar,   InstallTerritory, nullptr,        ShowKindError,   AskOpenUrl,
        UiSoundPlayFile, ShowRecordError,  UiArtPanelProc, RunNetDiag};
    UiAcctSetServices(&s_services);
}

// The interface's language functions are put straight into the dialog's table below, so numbers
// pass between the two sides untranslated. These checks stop the build if the two sets of
// constants drift apart.
static_assert(UI_LANGUAGE_USE_TEXT == UI_LANGUAGE_TEXT &&
              UI_LANGUAGE_USE_AUDIO == UI_LANGUAGE_AUDIO);
static_assert(UI_LANGUAGE_REFUSAL_TERRITORY == UI_LANGUAGE_REFUSED_TERRITORY &&
              UI_LANGUAGE_REFUSAL_STORE == UI_LANGUAGE_REFUSED_STORE);

void UiDlgServicesInstall() {
    // The frame rate entry takes no argument while UiSetFrameRateLimit needs one, hence the small
    // lambda.
    static const DlgOptionsServices s_services = {
        UiLanguageGet,   UiLanguageIsAllowed,       UiLanguageTrySet,
        ShowDialogError, NetCliGetAccountTerritory, [] { UiSetFrameRateLimit(0); }};
    DlgOptionsSetServices(&s_services);
}

void UiCharServicesInstall() {
    static const UiCharServices s_services = {
        UiErrorShowCodeDefault, ShowKindError,   UiOpenUrlById, DrawStrip,
        UiSoundPlayFile,        UiErrorShowCode, UiArtPanelProc};
    UiCharSetServices(&s_services);
}

namespace {

constexpr uint32_t TEXT_STORE_LANGUAGE_REFUSED = 40930;

// The store refuses some text languages while it is open: the interface gives way to the
// allowed one and says why.
void CheckStoreLanguage() {
    // Read before UiLanguageApplyAllowed, which may switch the language: the message has to name
    // the one that was refused, not its replacement.
    const int32_t language = UiLanguageGetPrimary(UI_LANGUAGE_TEXT);
    unsigned reason = 0;
    // Nothing is shown when no change was made, when the reason was something other than the
    // store, or when there was no earlier language. The last test also keeps a negative number out
    // of the unsigned cast below.
    if (!UiLanguageApplyAllowed(&reason) || reason != UI_LANGUAGE_REFUSED_STORE || language < 0)
        return;
    // The language's name is itself encoded text, placed as the first parameter of the refusal
    // message.
    const char16_t* body = TextEncodeParams(TEXT_STORE_LANGUAGE_REFUSED, TEXT_PARAM_CODED1,
                                            TextEncode(LangGetNameText(unsigned(language))), 0u);
    UiErrorShowText(0, 0, body, false, false);
}

} // namespace

void UiStoreServicesInstall() {
    // ShowRecordError serves the account table too, so a store error goes through the same length
    // checks on its reply.
    static const StoreServices s_services = {ShowRecordError,       CheckStoreLanguage,
                                             UiOpenUrlById,         UiSkillGetIconFileId,
                                             UiIconCreateImageList, UiMarkupLiteral};
    StoreSetServices(&s_services);
}
