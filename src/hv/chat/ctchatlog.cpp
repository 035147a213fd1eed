/*
 * Turns posted network notices into chat lines, keeps recent lines in a ring and writes them to
 * numbered text files. One static ChatState holds the log, the event registration flag and the
 * test hooks; the log lives from ChatStart to ChatStop. A posted record passes through OnPosted to
 * ChatOnNotify, which picks a handler by kind, and the handlers post coded text through the comm
 * layer. Whispers may first wait in a queue until ChatWhisperDeliver. A dump goes from ChatLogDump
 * through the text decoder and OnDecoded to ChatLogWrite.
 */
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/osfs.h"
#include "base/rtl/bytes.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frameapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/chat/ctint.h"
#include "hv/comm/commapi.h"
#include "hv/friend/friendapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/trade/cli/trdcliapi.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <unordered_map>

namespace {

struct Entry {
    uint32_t commType = 0;
    uint64_t fileTime = 0;
    std::u16string coded; // terminator included
};

struct Whisper {
    std::u16string sender;
    std::u16string text;
};

struct Log {
    // The slot written next. Once the ring is full this is also the oldest entry, which is why
    // reading starts here.
    uint32_t writeIndex = 0;
    // While false, whispers are queued instead of shown. A new log starts this way, so they wait
    // for the first ChatWhisperDeliver.
    bool deliver = false;
    bool inGame = false;
    // A null slot has not been written yet, and readers skip it.
    std::unique_ptr<Entry> entries[CHAT_LOG_LINES];
    // Recent whisperers in order of their last whisper, oldest first.
    std::list<std::pair<std::u16string, uint32_t>> whisperers;
    // Whispers that already passed the filter. They are lost if ChatStop destroys the log first.
    std::deque<Whisper> queued;
};

struct ChatState {
    std::unique_ptr<Log> log;
    // Mirrors the event registration, so the handler is never registered twice.
    bool following = false;
    ChatTestHooks hooks{};
};

ChatState& S() {
    static ChatState s_chat;
    return s_chat;
}

// The largest record read: kind 46's two 512-character texts.
constexpr unsigned NOTIFY_BYTES = 2056;
// A result record holds two 4-byte numbers and then two texts: 8 + 512 * 2 = 1032 is where the
// second starts, and 1032 + 1024 = 2056 is the end of the record.
constexpr unsigned NOTICE_TEXT_CHARS = 512;
constexpr unsigned NOTICE_SECOND_TEXT = 1032;

// Stops at the first zero or after chars characters, so a field filled to its end needs no
// terminator.
std::u16string ReadText(const uint8_t* data, unsigned chars) {
    std::u16string text;
    for (unsigned i = 0; i < chars; ++i) {
        const char16_t c = char16_t(LoadU16(data + 2 * i));
        if (!c)
            break;
        text.push_back(c);
    }
    return text;
}

void PostParams(uint32_t commType, const char16_t* coded) {
    if (coded)
        CommCliPostCodedText(commType, coded);
}

void OnPosted(const EventDispatchRecord* record, const void* payload) {
    NetCliPosted posted;
    if (!NetCliReadPosted(record, payload, &posted))
        return;
    // The kind, then the record zero-filled to the largest one read.
    std::vector<uint8_t> kindRecord(4 + NOTIFY_BYTES);
    StoreU32(kindRecord.data(), posted.kind);
    // A longer record is cut and a shorter one leaves zeros behind it, which the handlers read as
    // zero numbers and empty texts.
    std::memcpy(kindRecord.data() + 4, posted.data, std::min(posted.bytes, NOTIFY_BYTES));
    ChatOnNotify(kindRecord.data(), uint32_t(kindRecord.size()));
}

void Follow(bool on) {
    ChatState& s = S();
    // Without an active event context nothing is registered and the flag stays as it was.
    if (s.following == on || !EventContextHasActive())
        return;
    if (on)
        EventRegisterHandler(EVENT_POSTED, OnPosted, 0);
    else
        EventUnregisterHandler(EVENT_POSTED, OnPosted);
    s.following = on;
}

// The first four bytes are not read; the name follows in a fixed field of CHAT_NAME_CHARS
// characters, then the text.
void OnWhisper(const uint8_t* fields) {
    std::u16string sender = ReadText(fields + 4, CHAT_NAME_CHARS);
    std::u16string text = ReadText(fields + 4 + 2 * CHAT_NAME_CHARS, 256);
    const std::u16string plainSender = sender;
    sender.push_back(0);
    text.push_back(0);
    const unsigned level = ChatFilterLevel();
    ChatFilterCheck(sender.data(), level);
    ChatFilterCheck(text.data(), level);
    // A suppressed string comes back with its first character zero. An empty sender or text is
    // dropped by the same test.
    if (!sender[0] || !text[0])
        return; // suppressed
    Log* log = S().log.get();
    if (!log)
        return;
    // The name goes on unfiltered: a censored name still says who wrote.
    const std::u16string shown(text.c_str());
    if (log->deliver)
        ChatWhisperReceive(plainSender.c_str(), shown.c_str());
    else
        log->queued.push_back({plainSender, shown});
}

void OnResult(const uint8_t* fields) {
    const uint32_t code = LoadU32(fields);
    const uint32_t number = LoadU32(fields + 4);
    const std::u16string first = ReadText(fields + 8, NOTICE_TEXT_CHARS);
    const std::u16string second = ReadText(fields + NOTICE_SECOND_TEXT, NOTICE_TEXT_CHARS);
    // The lookup comes first, so a code without a string has no effect at all.
    const uint32_t stringId = CommCliGetNoticeString(code);
    if (!stringId)
        return;
    if (code == CHAT_NOTICE_LOGIN_AGAIN) {
        NetCliLogin(nullptr, nullptr, nullptr);
        return;
    }
    // An unknown player gets two lines: this one, then the string of the code itself below.
    if (code == CHAT_NOTICE_NOT_FOUND)
        PostParams(CHAT_COMM_NOTICE,
                   TextEncodeParams(CHAT_TEXT_NO_SUCH_PLAYER, TEXT_PARAM_STR1, first.c_str(), 0));
    // The addressee is remembered even when not found, so the name is offered again in the edit
    // line.
    if (code == CHAT_NOTICE_NOT_FOUND || code == CHAT_NOTICE_DELIVERED)
        ChatEditAddWhisperName(first.c_str());
    PostParams(CHAT_COMM_NOTICE,
               TextEncodeParams(stringId, TEXT_PARAM_NUM1, number, TEXT_PARAM_STR1, first.c_str(),
                                TEXT_PARAM_STR1 + 1, second.c_str(), 0));
}

void OnCharacter(const uint8_t* fields) {
    uint8_t info[NET_CHARACTER_INFO_BYTES];
    // The record starts with the character's key. Without a stored character for it there is no
    // name to show, so nothing is posted.
    if (!NetCliFindCharacterInfo(fields, info))
        return;
    const std::u16string name = ReadText(info + 24, CHAT_NAME_CHARS);
    PostParams(CHAT_COMM_NOTICE,
               TextEncodeParams(CHAT_TEXT_CHARACTER_NOTICE, TEXT_PARAM_STR1, name.c_str(), 0));
}

void OnCodeText(const uint8_t* fields, uint32_t bytes) {
    const uint32_t code = LoadU32(fields);
    const uint32_t stringId = code ? CommCliGetNoticeString(code) : CHAT_TEXT_CODE_ZERO;
    if (!stringId)
        return;
    // The byte count covers the code but not the kind. For the usual 2056 bytes this reads at most
    // (2056 - 8) / 2 = 1024 characters, ending at byte 2052, inside the record.
    const std::u16string text = ReadText(fields + 4, (bytes - 8) / 2);
    PostParams(CHAT_COMM_NOTICE, TextEncodeParams(stringId, TEXT_PARAM_STR1, text.c_str(), 0));
}

void OnMailCount(const uint8_t* fields) {
    const uint32_t count = LoadU32(fields);
    PostParams(CHAT_COMM_NOTICE, TextEncodeParams(CHAT_TEXT_MAIL_COUNT, TEXT_PARAM_NUM1, count, 0));
    // Posted after the count, so the full-mailbox line is the newer of the two.
    if (count >= CHAT_MAIL_COUNT_FULL)
        PostParams(CHAT_COMM_NOTICE, TextEncode(CHAT_TEXT_MAILBOX_FULL));
}

// With preference 85 only the own party, friends and the trade partner may whisper.
bool IsCloseToPlayer(const char16_t* sender) {
    const uint32_t player = CharCliPlayerFindByPlainName(sender);
    if (player && PartyCliFindPlayer(PartyCliGetOwnPartyId(), player, nullptr))
        return true;
    const FriendRecord* record = FriendCliFindByName(sender);
    if (!record)
        return false;
    // Category 4 counts only while the sender is the current trade partner; 1 and 3 count at any
    // time.
    return record->category == 1 || record->category == 3 ||
           (record->category == 4 && TradeCliIsPartner(sender));
}

// Entries oldest first: from the write index around the ring.
const Entry* EntryAt(const Log& log, uint32_t position) {
    // After 513 lines the write index is 1: position 0 reads slot 1, the oldest, and position 511
    // wraps to slot 0, the newest.
    return log.entries[(log.writeIndex + position) % CHAT_LOG_LINES].get();
}

// Called back by TextDecode with the finished text; an empty text creates no file.
void OnDecoded(void*, const char16_t* text) {
    if (text && text[0])
        ChatLogWrite(text);
}

} // namespace

// A test hook replaces the real source when set. The wrappers below, down to ChatBroadcast, work
// the same way.
uint32_t ChatNowMs() {
    return S().hooks.clockMs ? S().hooks.clockMs() : TimeGetMs();
}

uint32_t ChatPrefFlag(unsigned pref) {
    return S().hooks.prefFlag ? S().hooks.prefFlag(pref) : PrefGetFlag(pref);
}

unsigned ChatFilterLevel() {
    return S().hooks.filterLevel ? S().hooks.filterLevel() : PrefGetChatFilterLevel();
}

int32_t ChatFilterSwitch() {
    return S().hooks.filterSwitch ? S().hooks.filterSwitch() : NetCliGetChatFilterState();
}

void ChatPlaySound(uint32_t fileId) {
    if (S().hooks.playSound)
        return S().hooks.playSound(fileId);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    SndPlay(path, SND_FLAG_NO_HANDLE);
}

void ChatBroadcast(uint32_t msg, const void* record) {
    if (S().hooks.broadcast)
        return S().hooks.broadcast(msg, record, nullptr);
    FrameBroadcastMsg(msg, record, nullptr);
}

// The hooks are copied, so the caller's struct need not outlive the call. Null brings back the
// real functions.
void ChatSetTestHooks(const ChatTestHooks* hooks) {
    S().hooks = hooks ? *hooks : ChatTestHooks{};
}

// May be called again while running: the log and its lines stay, but the edit state is cleared
// each time.
void ChatStart() {
    if (!S().log) {
        S().log = std::make_unique<Log>();
        Follow(true);
    }
    ChatEditClear();
    ChatEditRefresh();
}

// The handler goes first, so no further notice is dispatched here while the log is taken down.
// Stored lines, queued whispers and the recent whisperers go with the log.
void ChatStop() {
    Follow(false);
    S().log.reset();
    ChatEditClear();
}

bool ChatLogIsRunning() {
    return S().log != nullptr;
}

void ChatLogAdd(const char16_t* codedText, uint32_t commType) {
    ASSERTMSG(codedText, "codedText");
    Log* log = S().log.get();
    if (!log || commType == CHAT_COMM_NOT_LOGGED)
        return;
    auto entry = std::make_unique<Entry>();
    entry->commType = commType;
    entry->fileTime = TimeGetFileTime();
    entry->coded.assign(codedText, StrLen(codedText) + 1);
    // In a full ring this frees the oldest entry, and with it any pointer ChatLogGetNext returned
    // for that entry.
    log->entries[log->writeIndex] = std::move(entry);
    log->writeIndex = (log->writeIndex + 1) % CHAT_LOG_LINES;
}

// The caller starts the position at 0 and passes it back unchanged. It counts slots, not lines:
// with three lines stored, the first call skips 509 empty slots and leaves the position at 510.
// Adding a line during a walk moves the start of the ring, so finish the walk first.
const char16_t* ChatLogGetNext(uint32_t* position, uint32_t* commType, uint64_t* fileTime) {
    ASSERT(position);
    const Log* log = S().log.get();
    while (log && *position < CHAT_LOG_LINES) {
        const Entry* entry = EntryAt(*log, (*position)++);
        if (!entry)
            continue;
        if (commType)
            *commType = entry->commType;
        if (fileTime)
            *fileTime = entry->fileTime;
        return entry->coded.c_str();
    }
    // At the end the type is one past the last valid one and the time is zero, so old values are
    // not mistaken for an entry.
    if (commType)
        *commType = CHAT_COMM_TYPES;
    if (fileTime)
        *fileTime = 0;
    return nullptr;
}

// Types 1 and 11 share one preference. A type that maps to CHAT_PREF_NONE cannot be hidden.
uint32_t ChatLogGetPrefId(uint32_t commType) {
    switch (commType) {
    case 0:
        return 4;
    case 1:
    case 11:
        return 9;
    case 3:
        return 8;
    case 6:
        return 6;
    case 9:
        return 7;
    case 12:
        return 10;
    default:
        return CHAT_PREF_NONE;
    }
}

uint32_t ChatLogIsHidden(uint32_t commType) {
    const uint32_t pref = ChatLogGetPrefId(commType);
    return pref == CHAT_PREF_NONE ? 0 : ChatPrefFlag(pref);
}

void ChatLogDump() {
    const Log* log = S().log.get();
    if (!log)
        return;
    TextBuffer buffer;
    uint32_t position = 0;
    uint32_t commType = 0;
    while (const char16_t* coded = ChatLogGetNext(&position, &commType, nullptr)) {
        if (ChatLogIsHidden(commType))
            continue;
        TextAppendCodedToBuffer(&buffer, coded);
        // Two line ends leave a blank line between entries.
        TextAppendToBuffer(&buffer, CHAT_TEXT_LINE_END);
        TextAppendToBuffer(&buffer, CHAT_TEXT_LINE_END);
    }
    if (buffer.Count())
        TextDecode(buffer.Ptr(), OnDecoded, nullptr);
}

// Returns 0 with the path of a free file, 1 when there is no usable folder and the path is left
// unset, or 2 when all numbers are taken, with the path holding the folder for the message.
unsigned ChatLogMakeFileName(char16_t* path, unsigned chars) {
    char16_t folder[MAX_PATH];
    InstallGetUserDataPath(folder, MAX_PATH);
    if (!folder[0])
        return 1;
    StrCat(folder, u"\\ChatDumps", MAX_PATH);
    if (PathCreateDirectory(folder, PATH_CREATE_PARENTS) != PATH_CREATE_OK)
        return 1;
    char16_t pattern[MAX_PATH];
    StrPrintf(pattern, MAX_PATH, u"%s\\hv???.txt", folder);
    TArray<PathFindRecord> found;
    PathFindFiles(&found, pattern, PATH_FIND_FILES);
    bool used[CHAT_DUMP_NUMBERS] = {};
    unsigned largest = 0; // the first file is hv001.txt
    for (const PathFindRecord& record : found) {
        const char16_t* name = PathFindName(record.path);
        const char16_t* dot = StrRChr(name, u'.');
        const unsigned stem = dot ? unsigned(dot - name) : StrLen(name);
        // Also keeps stem - 3 below from wrapping under zero.
        if (stem <= 2)
            continue;
        unsigned number = 0;
        bool digits = true;
        // The last three characters must be digits: "hv12" yields "v12" and is ignored. The number
        // means nothing once a non-digit was seen, so digits is tested before it is used.
        for (unsigned i = stem - 3; i < stem; ++i) {
            digits = digits && name[i] >= u'0' && name[i] <= u'9';
            number = number * 10 + unsigned(name[i] - u'0');
        }
        if (!digits || number >= CHAT_DUMP_NUMBERS)
            continue;
        used[number] = true;
        largest = std::max(largest, number);
    }
    // Numbers go on from the largest, so 1 and 7 give 8 and the gap stays. Only when 999 exists
    // does the search start at 0: with 0, 1, 3 and 999 present it gives 2.
    unsigned next = largest + 1;
    if (next >= CHAT_DUMP_NUMBERS) {
        next = 0;
        while (next < CHAT_DUMP_NUMBERS && used[next])
            ++next;
        if (next == CHAT_DUMP_NUMBERS) {
            StrCopy(path, folder, chars);
            return 2;
        }
    }
    StrPrintf(path, chars, u"%s\\hv%03u.txt", folder, next);
    return 0;
}

// Writes each character low byte first, puts a CR before each line feed and ends with one zero
// character. "a\n" becomes four characters, eight bytes.
std::string ChatLogFileBytes(const char16_t* text) {
    std::string bytes;
    auto put = [&bytes](char16_t c) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    };
    for (; *text; ++text) {
        if (*text == u'\n')
            put(u'\r');
        put(*text);
    }
    put(0);
    return bytes;
}

void ChatLogWrite(const char16_t* text) {
    char16_t path[MAX_PATH];
    const unsigned result = ChatLogMakeFileName(path, MAX_PATH);
    // The path was not filled in here, so there is nothing to report.
    if (result == 1)
        return;
    if (result == 2) {
        PostParams(CHAT_COMM_NOTICE,
                   TextEncodeParams(CHAT_TEXT_DUMP_FULL, TEXT_PARAM_STR1, path, 0));
        return;
    }
    const std::string bytes = ChatLogFileBytes(text);
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    // The file is closed whether or not the commit worked, but the written-file line is posted
    // only when it did.
    const bool committed = FileCommit(file, nullptr);
    HandleClose(file);
    if (committed)
        PostParams(CHAT_COMM_NOTICE,
                   TextEncodeParams(CHAT_TEXT_DUMP_WRITTEN, TEXT_PARAM_STR1, path, 0));
}

void ChatLogEnterGame() {
    if (S().log)
        S().log->inGame = true;
}

void ChatLogLeaveGame() {
    if (S().log)
        S().log->inGame = false;
}

bool ChatLogIsInGame() {
    return S().log && S().log->inGame;
}

void ChatWhisperDeliver() {
    Log* log = S().log.get();
    if (!log)
        return;
    // Set before the queue is emptied, so a whisper that arrives from now on is shown directly.
    log->deliver = true;
    while (!log->queued.empty()) {
        // Copied because pop_front destroys the queued element. The oldest whisper is shown first.
        const Whisper whisper = log->queued.front();
        log->queued.pop_front();
        ChatWhisperReceive(whisper.sender.c_str(), whisper.text.c_str());
    }
}

void ChatWhisperHold() {
    if (S().log)
        S().log->deliver = false;
}

void ChatOnNotify(const uint8_t* record, uint32_t bytes) {
    // Short records are padded by the caller; anything shorter than a kind is nothing.
    if (bytes < 4 + NOTIFY_BYTES)
        return;
    const uint8_t* fields = record + 4;
    switch (LoadU32(record)) {
    case CHAT_NOTICE_WHISPER:
        return OnWhisper(fields);
    case CHAT_NOTICE_RESULT:
        return OnResult(fields);
    case CHAT_NOTICE_MAIL:
        if (LoadU32(fields))
            PostParams(CHAT_COMM_MAIL_WAITING, TextEncode(CHAT_TEXT_MAIL_WAITING));
        return;
    case CHAT_NOTICE_CHARACTER:
        return OnCharacter(fields);
    case CHAT_NOTICE_CODE_TEXT:
        return OnCodeText(fields, bytes - 4);
    case CHAT_NOTICE_MAIL_COUNT:
        return OnMailCount(fields);
    // A change among friends can change the names offered for completion.
    case CHAT_NOTICE_FRIEND:
    case CHAT_NOTICE_FRIEND_STATUS:
        return ChatEditRefresh();
    default:
        return;
    }
}

void ChatWhisperReceive(const char16_t* sender, const char16_t* text) {
    // A refused whisper ends here: no sound, no remembered name and no line.
    if (ChatPrefFlag(CHAT_PREF_FLAG_WHISPER_FRIENDS) && !IsCloseToPlayer(sender))
        return;
    if (Log* log = S().log.get()) {
        const uint32_t now = ChatNowMs();
        auto& whisperers = log->whisperers;
        // The list is ordered by last whisper, so expired entries are all at the front. The
        // unsigned difference stays right when the millisecond clock wraps.
        while (!whisperers.empty() && now - whisperers.front().second >= CHAT_WHISPER_RECENT_MS)
            whisperers.pop_front();
        auto found = std::find_if(whisperers.begin(), whisperers.end(),
                                  [sender](const auto& entry) { return entry.first == sender; });
        if (found == whisperers.end())
            ChatPlaySound(CHAT_WHISPER_SOUND_FILE_ID);
        else
            whisperers.erase(found);
        // Erasing and appending again keeps that order and restarts the sender's time with each
        // whisper.
        whisperers.emplace_back(sender, now);
    }
    ChatEditAddWhisperName(sender);
    PostParams(CHAT_COMM_WHISPER, TextEncodeParams(CHAT_TEXT_WHISPER, TEXT_PARAM_STR1, sender,
                                                   TEXT_PARAM_STR1 + 1, text, 0));
}
