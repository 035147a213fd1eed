// The account screens: the login frame of the pre-game scene with its login dialog and login
// control, account creation and settings, and the concise skill text offer shown after a
// login. The login frame walks a login reply through the e-mail, licence and matrix-card
// checks before it hands it to the scene. The password lives only in the password edit and
// the call that logs in; every copy is wiped after use and none is ever logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"

constexpr uint32_t UI_LOGIN_EDIT_ACCOUNT_CHARS = 64;
constexpr uint32_t UI_LOGIN_EDIT_PASSWORD_CHARS = 101;
constexpr uint32_t UI_LOGIN_TERRITORIES = 3;
constexpr uint32_t UI_LOGIN_TERRITORY_NONE = 3;
constexpr uint32_t UI_LOGIN_REPLY_BYTES = 304;

// Page decoration class flags (FrameAddClass): bit 0 the second art file; bit 2 adjustment
// row 1, else bit 3 row 2, else row 0.
constexpr uint32_t UI_PAGEDECOR_ART_ALT = 0x1;
constexpr uint32_t UI_PAGEDECOR_ROW_1 = 0x4;
constexpr uint32_t UI_PAGEDECOR_ROW_2 = 0x8;
constexpr uint32_t UI_PAGEDECOR_EMAIL = UI_PAGEDECOR_ROW_1;
constexpr uint32_t UI_PAGEDECOR_CONTENT = UI_PAGEDECOR_ART_ALT;

// The decoration's art: the archive file and the hue and saturation it is adjusted by.
struct UiPageDecorArt {
    uint32_t fileId;
    float hue;
    float saturation;
};
// Makes the decoration's one-layer material, owned by the caller; null when it cannot load.
using UiPageDecorMaterialFn = HandleRec* (*)(const UiPageDecorArt& art);

// Login control messages (the login dialog forwards its 71-73 as 1071-1073).
constexpr uint32_t UI_LOGINCTL_MSG_GET_CREDENTIALS = 1070; // arg: UiLoginCredentials*
constexpr uint32_t UI_LOGINCTL_MSG_CLEAR = 1071;
constexpr uint32_t UI_LOGINCTL_MSG_CLEAR_PASSWORD = 1072;
constexpr uint32_t UI_LOGINCTL_MSG_IS_COMPLETE = 1073; // out: uint32_t
constexpr uint32_t UI_LOGINCTL_MSG_FOCUS_ACCOUNT = 1074;
constexpr uint32_t UI_LOGINCTL_MSG_FOCUS_FIRST_EMPTY = 1075;
constexpr uint32_t UI_LOGINCTL_MSG_SET_TERRITORY = 1076; // arg: login territory 0-2
constexpr uint32_t UI_LOGINCTL_NOTIFY_COMPLETE = 6;      // param1: 1 complete, 0 not
constexpr uint32_t UI_LOGINCTL_STYLE_ACCOUNT_GIVEN = 0x1000;
constexpr uint32_t UI_LOGINCTL_STYLE_NO_REMEMBER = 0x4000;

// Login dialog messages and notifications.
constexpr uint32_t UI_LOGINDLG_MSG_LOGIN = 70; // arg: the password; the account as shown
constexpr uint32_t UI_LOGINDLG_MSG_CLEAR = 71;
constexpr uint32_t UI_LOGINDLG_MSG_CLEAR_PASSWORD = 72;
constexpr uint32_t UI_LOGINDLG_MSG_GET_CREDENTIALS = 73;
constexpr uint32_t UI_LOGINDLG_NOTIFY_ACCEPTED = 6; // param1: const UiLoginSuccess*
constexpr uint32_t UI_LOGINDLG_NOTIFY_CREATE = 7;
constexpr uint32_t UI_LOGINDLG_NOTIFY_CHOOSE_ACCOUNT = 9;
constexpr uint32_t UI_LOGINDLG_NOTIFY_SECOND_FACTOR = 10; // param1: the authentication kind

// Account edit messages.
constexpr uint32_t UI_ACCOUNTEDIT_MSG_GET_FULL = 82;      // arg: capacity; out: std::u16string*
constexpr uint32_t UI_ACCOUNTEDIT_MSG_SET_TERRITORY = 83; // arg: login territory 0-2

// The login frame's notifications to the scene.
constexpr uint32_t UI_LOGINFRAME_NOTIFY_COMPLETE = 6; // param1: the reply's copy (304 bytes)
constexpr uint32_t UI_LOGINFRAME_NOTIFY_CREATE = 7;   // param1: points at a 32-bit territory
constexpr uint32_t UI_LOGINFRAME_NOTIFY_8 = 8;

// The matrix card: a 9 x 9 card with its labels in a 10 x 10 grid; cells 0-80 of the reply.
constexpr uint32_t UI_MATRIX_ROWS = 10;
constexpr uint32_t UI_MATRIX_COLUMNS = 10;
constexpr uint32_t UI_MATRIX_CELLS = 81;
constexpr uint32_t UI_MATRIXCELL_MSG_LABEL = 70;    // arg: the character
constexpr uint32_t UI_MATRIXCELL_MSG_REQUEST = 71;  // arg: the character
constexpr uint32_t UI_MATRIXCELL_MSG_GET_TYPE = 72; // out: 0 plain, 1 label, 2 requested
constexpr uint32_t UI_KEYPAD_NOTIFY_DIGIT = 6;      // param1: 0-9
constexpr uint32_t UI_KEYPAD_NOTIFY_CLEAR = 7;      // param1: 10
constexpr uint32_t UI_MATRIX_NOTIFY_CANCEL = 6;
constexpr uint32_t UI_MATRIX_NOTIFY_SUBMIT = 7; // param1: the typed code (const char16_t*)
constexpr uint32_t UI_SECONDAUTH_NOTIFY_DONE = 6;
constexpr uint32_t UI_EMAIL_TEXT_INVALID = 1276; // the refusals of a change of e-mail
constexpr uint32_t UI_EMAIL_TEXT_UNCHANGED = 317;
constexpr uint32_t UI_EMAIL_TEXT_DIFFERS = 316;
constexpr uint32_t UI_CHANGEEMAIL_NOTIFY_CHANGED = 6; // param1: the net event 16 record
constexpr uint32_t UI_CHANGEEMAIL_NOTIFY_CANCEL = 7;
constexpr uint32_t UI_VALIDATION_NOTIFY_CHANGE = 6;
constexpr uint32_t UI_VALIDATION_NOTIFY_CANCEL = 7;
constexpr uint32_t UI_VALIDATION_NOTIFY_GO_ON = 8;
constexpr uint32_t UI_VALIDATION_NOTIFY_RESENT = 9;
constexpr uint32_t UI_CHOOSEACCT_NOTIFY_CHOSEN = 6; // param1: the chosen name
constexpr uint32_t UI_CHOOSEACCT_NOTIFY_CANCEL = 7;
constexpr uint32_t UI_EULA_NOTIFY_ACCEPT = 6; // param1: the accepted version
constexpr uint32_t UI_EULA_NOTIFY_DECLINE = 7;

constexpr uint32_t UI_EMAILPAGE_MSG_GET = 70;        // out: UiEmailPageRecord*
constexpr uint32_t UI_ACCT_EDIT_MSG_ENABLE_ALL = 70; // arg: const uint32_t* enable
struct UiEmailPageRecord {
    char16_t email[UI_LOGIN_EDIT_ACCOUNT_CHARS];
    char16_t password[UI_LOGIN_EDIT_PASSWORD_CHARS + 1];
};

struct UiLoginCredentials {
    char16_t account[UI_LOGIN_EDIT_ACCOUNT_CHARS];
    char16_t password[UI_LOGIN_EDIT_PASSWORD_CHARS + 1];
};

constexpr uint32_t UI_MOTD_DATED_ROWS = 14;

// One announcement of the message of the day: a text id, or 100298 with the string instead.
struct UiMotdEntry {
    std::u16string header;
    std::u16string text;
    uint32_t headerId;
    uint32_t textId;
    uint32_t first; // the first item shows expanded
};

// The defaults the login control starts with; either may be null.
struct UiLoginDefaults {
    const char16_t* account;
    const char16_t* characterName;
};

struct UiLoginSuccess {
    const uint8_t* reply; // UI_LOGIN_REPLY_BYTES
    uint32_t emailStatus;
};

// The account content page's constant rows and what it reads of the account.
constexpr uint32_t UI_CONTENT_GROUPS = 4; // 0 extras, 1 campaigns, 2 trials, 3 bonus content
constexpr uint32_t UI_PRODUCTS = 134;
struct UiContentRow {
    uint32_t territoryMask; // 0: every territory
    uint32_t kindMask;      // 0: every account kind
    uint64_t contentA;      // 0: always
    uint64_t contentB;
    uint64_t alternative; // shared with content B: the alternative text, not counted
    uint32_t chapter;
    uint32_t text;
    uint32_t alternativeText;
};
struct UiProductRow {
    uint32_t product;
    uint32_t text; // 0: not listed
    uint32_t counted;
};
using UiContentCallback = uint32_t (*)(const UiContentRow& row, uintptr_t user);
struct UiContentAccount {
    uint32_t kind;
    int32_t territory;
    uint64_t contentA;
    uint64_t contentB;
    uint32_t (*productCount)(uint32_t product);
};
struct UiContentLists {
    std::vector<std::u16string> major; // coded texts
    std::vector<std::u16string> minor;
    bool payByTime;
};

// What the account screens need of the interface around them, set at start-up: message and
// error dialogs and web pages. Without it no dialog opens (logged).
struct UiAcctServices {
    uint32_t (*showText)(uint32_t parent, uint32_t childCode, const char16_t* codedText,
                         bool narrow, bool wide);
    // A refused login: the reply's result (replaced by shownCode when nonzero) and status.
    uint32_t (*showLoginError)(uint32_t parent, uint32_t childCode, const uint8_t* reply,
                               uint32_t shownCode);
    void (*openUrlById)(unsigned urlId);
    std::u16string (*markupLiteral)(const char16_t* text); // outside text made plain
    void (*openOptions)();                                 // the options dialogs
    void (*drawBottomBar)(uint32_t frameId, FramePoint size, uint32_t layer);
    int (*installTerritory)(); // the installed territory; -1 for none
    // Sends the login; null: the network client's NetCliLogin.
    void (*login)(const char16_t* account, const char16_t* password, const char16_t* character);
    // A refused account request: the error dialog of its kind (the net event) and code.
    uint32_t (*showKindError)(uint32_t parent, uint32_t childCode, uint32_t kind, uint32_t code);
    void (*askOpenUrl)(const char16_t* address); // after the player confirms it
    void (*playSound)(uint32_t fileId);          // an interface sound
    // A refused account request with its net event record (kind 13: the reason text and
    // the server address); the error dialog of its kind.
    uint32_t (*showRecordError)(uint32_t parent, uint32_t childCode, uint32_t kind,
                                const uint8_t* record, uint32_t bytes);
    FrameProc panelClass; // the class the account pages are decorated with
    void (*runNetDiag)(); // the network diagnostic, its report in the user data folder
};

// clang-format off
void     UiAcctSetServices(const UiAcctServices* services);                    // null: none
uint32_t UiLoginFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // screen
uint32_t UiLoginDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out);          // dialog "Login"
uint32_t UiLoginCtlProc(const FrameMsgHdr* hdr, const void* arg, void* out);          // create: UiLoginDefaults*
uint32_t UiLoginAccountEditProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // base: the game edit
uint32_t UiLoginFrameRatingBorderProc(const FrameMsgHdr* hdr, const void* arg, void* out); // class
// Dialogs of the login road and the message of the day.
uint32_t UiEulaDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out);           // create: territory
uint32_t UiMatrixCardProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // create: 3 cell indexes
uint32_t UiChangeEmailDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiValidationErrorDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: UiLoginSuccess*
uint32_t UiChooseAccountProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiSecondaryAuthProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: the kind
// The local checks of a new e-mail in order: 0 when it may be sent, else the refusal's text;
// tested receives the checked copy.
uint32_t UiChangeEmailCheck(const char16_t* email, const char16_t* repeated, const char16_t* current,
                            char16_t tested[UI_LOGIN_EDIT_ACCOUNT_CHARS + 1]);
uint32_t UiChooseAccountItemProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const char16_t**
uint32_t UiMotdItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);          // create: const UiMotdEntry*
// The message of the day's rules: the player's mask (territory -1 as 0; bits only for
// territories 0-6 and languages 0-10), a flag list (false: an unknown token, logged), whether
// a section shows, whether a dated row shows at a time (seconds since 2001, strict bounds),
// and everything shown for a territory, language, time and the week's two rotation values.
uint32_t UiMotdPlayerMask(int32_t territory, uint32_t language);
bool     UiMotdParseFlags(const char16_t* list, uint32_t* flags);
bool     UiMotdIsShown(uint32_t exact, uint32_t partial, uint32_t mask);
bool     UiMotdDatedRowShown(uint32_t row, uint32_t now);
uint32_t UiMotdSecondsOf(int32_t year, uint32_t month, uint32_t day, uint32_t hour); // UTC
void     UiMotdAnnouncements(int32_t territory, uint32_t language, uint32_t now, uint32_t weekA,
                             uint32_t weekB, std::vector<UiMotdEntry>* out);
uint32_t UiEulaLineProc(const FrameMsgHdr* hdr, const void* arg, void* out);          // create: FrameTextLine*
uint32_t UiMatrixGridProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // create: 3 cell indexes
uint32_t UiMatrixCellProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiMatrixKeypadProc(const FrameMsgHdr* hdr, const void* arg, void* out);      // new places each layout
uint32_t UiMatrixCellItem(uint32_t cellIndex);        // the grid item of a card cell; 0 past the card
void     UiMatrixKeypadShuffle(uint32_t order[10]);   // key i goes to slot order[i]; uniform
uint32_t UiSecondaryAuthCodeValue(const char16_t* code); // the code's digits as the library's number
uint32_t UiMotdProc(const FrameMsgHdr* hdr, const void* arg, void* out);              // screen part
uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // dialog
uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // dialog
void     UiAccountEditSetKindSource(uint32_t (*accountKind)()); // null: the network client's
// Enables (1) or disables (0) every child the dialog made; enabling leaves a child that needs a
// next state disabled while the page has none.
void     UiAccountEditEnableAll(uint32_t dialog, uint32_t enable);
uint32_t UiConciseSkillOfferProc(const FrameMsgHdr* hdr, const void* arg, void* out); // dialog
// Account creation's e-mail page: message UI_EMAILPAGE_MSG_GET fills the record; raises 6
// when every check passes after an edit changed, 7 when one fails. The checks, in the order
// of their marks: a valid e-mail, the same e-mail again, a valid password, the same again.
uint32_t UiAccountEmailPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     UiEmailPageCheck(const char16_t* email, const char16_t* emailAgain,
                          const char16_t* password, const char16_t* passwordAgain, bool pass[4]);
// Logging in again over an error dialog: raises 6 once logged in, 7 when the player cancels.
uint32_t UiReauthDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiAccountContentProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // page "Content"
// The strip of art along the top of account pages, chosen by the class flags above.
uint32_t UiAccountPageDecorProc(const FrameMsgHdr* hdr, const void* arg, void* out);
UiPageDecorArt UiAccountPageDecorArt(uint32_t classFlags);
void     UiAccountPageDecorSetMaterialForTest(UiPageDecorMaterialFn make); // null: the system's
// The content page's rules: the rows of a group that apply to an account (1 when a callback
// answered nonzero; a group past the table gives 0), the product rows (1-134, else null), the
// two lists of an account, and a play-time answer added to them (false: refused or failed).
uint32_t UiContentEnum(uint32_t group, int32_t territory, uint64_t contentA, uint64_t contentB,
                       uint32_t kind, UiContentCallback callback, uintptr_t user);
const UiProductRow* UiProductGet(uint32_t product);
void     UiContentBuild(const UiContentAccount& account, UiContentLists* lists);
bool     UiContentAddPlayTime(const UiContentAccount& account, uint32_t bytes, const uint8_t* data,
                              UiContentLists* lists);
// Logs in with the account the login control shows and this password; nothing without a
// login dialog. The password is not kept.
void     UiLoginFrameLogin(uint32_t frameId, const char16_t* password);
// Pure rules of the fields, shared by the control and its tests.
bool     UiLoginNeedsEula(int32_t homeTerritory, uint8_t acceptedVersion); // the licence must be shown
bool     UiLoginIsComplete(const char16_t* account, const char16_t* password);
bool     UiLoginAccountCharAllowed(char16_t c);
uint32_t UiLoginSuffixKey(uint32_t loginTerritory, uint32_t textLanguage, int32_t serverTerritory); // 7: none
const char16_t* UiLoginSuffixText(uint32_t key);                           // null for none
// clang-format on
