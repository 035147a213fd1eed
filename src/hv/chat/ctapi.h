// The chat module: the client-side chat state the chat windows use. A ring of the last 512
// logged lines that can be dumped to a numbered text file, the edit line's history,
// fragments and whisper-name completion, the whispers and notices the login-server client
// posts, and the word filter applied to incoming text. Module globals, game thread.
//
// The rule a reader must know: whispers are queued, not shown, until the interface turns
// delivery on with ChatWhisperDeliver.
#pragma once

#include <cstdint>

constexpr uint32_t CHAT_LOG_LINES = 512;
constexpr uint32_t CHAT_COMM_TYPES = 15; // comm types 0-14; 15 answers "none"
constexpr uint32_t CHAT_COMM_NOT_LOGGED = 7;
constexpr uint32_t CHAT_COMM_NOTICE = 10;
constexpr uint32_t CHAT_COMM_MAIL_WAITING = 13;
constexpr uint32_t CHAT_COMM_WHISPER = 14;
constexpr uint32_t CHAT_HISTORY_LINES = 50;
constexpr uint32_t CHAT_WHISPER_NAMES = 8;
constexpr uint32_t CHAT_NAME_CHARS = 20;
constexpr uint32_t CHAT_WHISPER_RECENT_MS = 180000; // a whisperer this quiet plays the sound again
constexpr uint32_t CHAT_FILTER_RELOAD_MS = 1000;
constexpr uint32_t CHAT_DUMP_NUMBERS = 1000; // hv000.txt .. hv999.txt
constexpr uint32_t CHAT_WORD_FILE_ID = 10;   // the second word file, in the archive
constexpr uint32_t CHAT_WHISPER_SOUND_FILE_ID = 152357;
constexpr uint32_t CHAT_PREF_FLAG_WHISPER_FRIENDS = 85; // only party, friends and trade partner
constexpr uint32_t CHAT_PREF_NONE = 93;

constexpr uint32_t UI_MSG_CHAT_NAMES = 0x1000007D; // {packed name set}

// Login-server notices of engine event 35 the module reads, by their first word.
enum : uint32_t {
    CHAT_NOTICE_WHISPER = 45,    // {u32, sender (20), text}
    CHAT_NOTICE_RESULT = 46,     // {code, number, text (512) at 8, text (512) at 1032}
    CHAT_NOTICE_MAIL = 47,       // {word}
    CHAT_NOTICE_CHARACTER = 48,  // {16-byte character key}
    CHAT_NOTICE_CODE_TEXT = 49,  // {code, text}
    CHAT_NOTICE_MAIL_COUNT = 50, // {number}
    CHAT_NOTICE_FRIEND = 38,     // the name set is rebuilt
    CHAT_NOTICE_FRIEND_STATUS = 44,
};

// Strings the module posts.
enum : uint32_t {
    CHAT_TEXT_NAME = 8,
    CHAT_TEXT_LINE_END = 2,
    CHAT_TEXT_WHISPER = 1645,
    CHAT_TEXT_NO_SUCH_PLAYER = 1917,
    CHAT_TEXT_MAIL_WAITING = 1925,
    CHAT_TEXT_CHARACTER_NOTICE = 1891,
    CHAT_TEXT_CODE_ZERO = 1890,
    CHAT_TEXT_MAIL_COUNT = 1892,
    CHAT_TEXT_MAILBOX_FULL = 1926,
    CHAT_TEXT_DUMP_WRITTEN = 37650,
    CHAT_TEXT_DUMP_FULL = 37651,
};
constexpr uint32_t CHAT_NOTICE_NOT_FOUND = 118; // code 46: the whisper's addressee
constexpr uint32_t CHAT_NOTICE_DELIVERED = 2;
constexpr uint32_t CHAT_NOTICE_LOGIN_AGAIN = 123;
constexpr uint32_t CHAT_MAIL_COUNT_FULL = 30;

// clang-format off
void     ChatCopyNameBase(char16_t* dest, const char16_t* source, unsigned destChars); // "Alice (2)" -> "Alice"
void     ChatStart();                         // the log once; lists and fragments emptied
void     ChatStop();                          // the log and lists gone
bool     ChatLogIsRunning();                  // between ChatStart and ChatStop

// The log.
void     ChatLogAdd(const char16_t* codedText, uint32_t commType); // type 7 is never logged
const char16_t* ChatLogGetNext(uint32_t* position, uint32_t* commType, uint64_t* fileTime); // oldest first; null at the end
uint32_t ChatLogIsHidden(uint32_t commType);  // the preference flag that hides the type
uint32_t ChatLogGetPrefId(uint32_t commType); // CHAT_PREF_NONE for types without one
void     ChatLogDump();                       // the visible lines to the next ChatDumps file
void     ChatLogEnterGame();                  // the log belongs to the game view
void     ChatLogLeaveGame();                  // the mark is cleared
bool     ChatLogIsInGame();
void     ChatWhisperDeliver();                // queued whispers shown, in arrival order
void     ChatWhisperHold();
// A login-server notice: its kind, then the network client's record.
void     ChatOnNotify(const uint8_t* record, uint32_t bytes);

// The edit line.
void     ChatEditAddHistory(const char16_t* text);
const char16_t* ChatEditHistoryPrev();        // toward the oldest; null at the end
const char16_t* ChatEditHistoryNext();        // toward the newest; null at the end
void     ChatEditHistoryReset();
void     ChatEditAddWhisperName(const char16_t* name); // while the edit is active
const char16_t* ChatEditGetLastWhisperName(); // null when none
unsigned ChatEditGetMessageFragment(char16_t* text, unsigned chars); // the focus flag
void     ChatEditSetMessageFragment(const char16_t* text, unsigned hadFocus);
unsigned ChatEditGetWhisperFragment(char16_t* text, unsigned chars);
void     ChatEditSetWhisperFragment(const char16_t* text, unsigned hadFocus);
unsigned ChatEditGetNameSet(char16_t* names, unsigned chars); // the packed set's length in chars
void     ChatEditActivate();
void     ChatEditDeactivate();
void     ChatEditRefresh();                   // the name set rebuilt (while active)
void     ChatEditSetGameView(bool shown);     // the game view's edit line came or went
bool     ChatEditIsGameView();

// The word filter: a suppressed text is emptied, censored parts become '-'.
void     ChatFilterCheck(char16_t* text, unsigned filterLevel);
bool     LanguageIsListed(uint32_t language); // language lists leave out 7

// Tests: the module's outside world (a null member keeps the real one).
struct ChatTestHooks {
    uint32_t (*clockMs)();
    uint32_t (*prefFlag)(unsigned pref);
    unsigned (*filterLevel)();
    int32_t  (*filterSwitch)();
    void     (*playSound)(uint32_t fileId);
    void     (*broadcast)(uint32_t msg, const void* record, void* user);
};
void     ChatSetTestHooks(const ChatTestHooks* hooks); // null: everything real
// clang-format on

// Other callers' names.
inline void ChatLogStart() {
    ChatStart();
}
inline void ChatLogStop() {
    ChatStop();
}
inline const char16_t* ChatLogNext(uint32_t* position, uint32_t* commType, uint64_t* fileTime) {
    return ChatLogGetNext(position, commType, fileTime);
}
inline uint32_t ChatFilterIsHidden(uint32_t commType) {
    return ChatLogIsHidden(commType);
}
inline uint32_t ChatFilterGetPref(uint32_t commType) {
    return ChatLogGetPrefId(commType);
}
inline void ChatEditHistoryAdd(const char16_t* text) {
    ChatEditAddHistory(text);
}
inline const char16_t* ChatEditHistoryUp() {
    return ChatEditHistoryPrev();
}
inline const char16_t* ChatEditHistoryDown() {
    return ChatEditHistoryNext();
}
inline void ChatEditSaveMessageFragment(const char16_t* text, unsigned hadFocus) {
    ChatEditSetMessageFragment(text, hadFocus);
}
inline void ChatEditSaveWhisperNameFragment(const char16_t* text, unsigned hadFocus) {
    ChatEditSetWhisperFragment(text, hadFocus);
}
inline unsigned ChatEditGetWhisperNameFragment(char16_t* text, unsigned chars) {
    return ChatEditGetWhisperFragment(text, chars);
}
inline const char16_t* ChatEditGetReplyName() {
    return ChatEditGetLastWhisperName();
}
