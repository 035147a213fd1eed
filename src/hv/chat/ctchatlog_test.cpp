// The chat log: its ring of 512 lines, the numbered dump files and their bytes, and the
// login-server notices and whispers it turns into chat lines.
#include <gtest/gtest.h>

#include <cstring>

#include "base/os/win32/ospath.h"
#include "base/rtl/bytes.h"
#include "engine/text/textapi.h"
#include "hv/chat/chattest.h"
#include "hv/comm/commapi.h"
#include "hv/friend/friendapi.h"
#include "hv/net/cli/netcliint.h"

namespace {

// Binary mode keeps the CR LF pairs as they are on disk.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A notice as the network client posts it: the kind, then the record, zero-filled.
std::vector<uint8_t> Notice(uint32_t kind) {
    // Exactly the smallest size ChatOnNotify accepts; a shorter record would be ignored.
    std::vector<uint8_t> record(4 + 2056);
    StoreU32(record.data(), kind);
    return record;
}

// Writes no terminator and relies on the zero-filled record for it.
void PutText(uint8_t* at, const std::u16string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        StoreU16(at + 2 * i, text[i]);
}

std::vector<uint8_t> WhisperNotice(const std::u16string& sender, const std::u16string& text) {
    std::vector<uint8_t> record = Notice(CHAT_NOTICE_WHISPER);
    // Byte 8 is past the kind and the four bytes OnWhisper does not read. The name field takes 40
    // bytes, 20 characters, before the text.
    PutText(record.data() + 8, sender);
    PutText(record.data() + 8 + 40, text);
    return record;
}

void Notify(const std::vector<uint8_t>& record) {
    ChatOnNotify(record.data(), uint32_t(record.size()));
}

std::u16string WhisperLine(const char16_t* sender, const char16_t* text) {
    const char16_t* coded =
        TextEncodeParams(CHAT_TEXT_WHISPER, TEXT_PARAM_STR1, sender, TEXT_PARAM_STR1 + 1, text, 0);
    return coded;
}

// Stands in for the friend list's broadcast, so changing that list needs no frame to receive it.
void Ignore(uint32_t, const void*, void*) {}

class ChatLog : public ChatTest {};

TEST_F(ChatLog, The513thLineReplacesTheOldestAndReadingGoesOldestFirst) {
    for (uint32_t i = 0; i < CHAT_LOG_LINES + 1; ++i) {
        const std::u16string line = u"line " + std::u16string(1, char16_t(u'A' + i % 26)) +
                                    char16_t(u'0' + i / 26 % 10) + char16_t(u'0' + i / 260);
        ChatLogAdd(line.c_str(), i % 2 ? 3 : 1);
    }
    // Must not take a slot, or the oldest line would be "line C00" instead of "line B00".
    ChatLogAdd(u"never kept", CHAT_COMM_NOT_LOGGED);
    uint32_t position = 0, type = 0;
    uint64_t time = 0;
    const char16_t* first = ChatLogGetNext(&position, &type, &time);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(first), u"line B00") << "line 0 was replaced by line 512";
    EXPECT_EQ(type, 3u);
    EXPECT_NE(time, 0u);
    // Starts at one because the first line has already been read.
    uint32_t count = 1;
    const char16_t* last = first;
    while (const char16_t* line = ChatLogGetNext(&position, &type, &time)) {
        last = line;
        ++count;
    }
    EXPECT_EQ(count, CHAT_LOG_LINES);
    EXPECT_EQ(std::u16string(last), u"line S91") << "line 512 is the newest";
    EXPECT_EQ(type, CHAT_COMM_TYPES) << "the end answers type 15";
    EXPECT_EQ(time, 0u);
}

TEST_F(ChatLog, CommTypesHideByTheirPreference) {
    // Indexed by comm type; 93 is the answer for a type without a preference.
    const uint32_t prefs[CHAT_COMM_TYPES] = {4, 9, 93, 8, 93, 93, 6, 93, 93, 7, 93, 9, 10, 93, 93};
    // Only preference 9 is set, so only the two types that share it may read as hidden.
    m_flags[9] = 1;
    for (uint32_t type = 0; type < CHAT_COMM_TYPES; ++type) {
        EXPECT_EQ(ChatLogGetPrefId(type), prefs[type]) << "comm type " << type;
        EXPECT_EQ(ChatLogIsHidden(type), type == 1 || type == 11 ? 1u : 0u) << "comm type " << type;
    }
}

TEST_F(ChatLog, DumpFilesTakeTheNextNumberThenTheLowestFree) {
    struct Case {
        std::vector<int> present;
        const char* expected; // null: every number is taken
    };
    std::vector<int> all;
    for (int i = 0; i < 1000; ++i)
        all.push_back(i);
    // With no files the largest number is 0 and the next is 1, so hv000 is used only after 999.
    // Files 1 and 7 give 8, leaving the gap. Once 999 exists the lowest free number is taken: 0
    // for {999}, 1 for {0, 999} and 2 for {999, 0, 1, 3}.
    const Case cases[] = {
        {{}, "hv001.txt"},       {{1, 7}, "hv008.txt"},         {{999}, "hv000.txt"},
        {{0, 999}, "hv001.txt"}, {{999, 0, 1, 3}, "hv002.txt"}, {all, nullptr},
    };
    const auto folder = m_userData / "ChatDumps";
    for (const Case& c : cases) {
        // The folder is emptied for each case, since files left from the one before would change
        // the next number.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (int n : c.present) {
            char name[16];
            std::snprintf(name, sizeof(name), "hv%03d.txt", n);
            std::ofstream(folder / name) << "x";
        }
        std::ofstream(folder / "hv12.txt") << "x"; // not three digits: not a dump
        char16_t path[MAX_PATH];
        const unsigned result = ChatLogMakeFileName(path, MAX_PATH);
        if (!c.expected) {
            EXPECT_EQ(result, 2u) << "all 1000 names used";
            continue;
        }
        ASSERT_EQ(result, 0u) << c.expected;
        const std::u16string got(path);
        // Only the last nine characters, the length of "hv001.txt", are compared, because the
        // folder depends on the test's user data path.
        EXPECT_EQ(got.substr(got.size() - 9), std::u16string(c.expected, c.expected + 9));
    }
}

TEST_F(ChatLog, DumpFileIsUtf16WithCrLfAndOneZeroAtTheEnd) {
    ChatLogWrite(u"Hi\nyou \u00e9\n");
    // The length is given because the literal contains zeros: twelve characters of two bytes make
    // 24.
    const std::string expected("H\0i\0\r\0\n\0y\0o\0u\0 \0\xe9\0\r\0\n\0\0\0", 24);
    EXPECT_EQ(ReadBytes(m_userData / "ChatDumps" / "hv001.txt"), expected)
        << "no byte-order mark, CR LF per line feed, one zero character";
    ASSERT_NE(m_chat.Latest(CHAT_COMM_NOTICE), nullptr) << "the written file is reported";
    // hv001.txt exists now, so this text goes to the next number and does not overwrite it.
    ChatLogWrite(u"again");
    EXPECT_TRUE(std::filesystem::exists(m_userData / "ChatDumps" / "hv002.txt"));
}

// The sound belongs to delivery, not arrival: the queued whisper plays it once ChatWhisperDeliver
// passes it on.
TEST_F(ChatLog, WhispersWaitForDeliveryAndTheSoundMarksANewWhisperer) {
    Notify(WhisperNotice(u"Alda", u"hello"));
    EXPECT_EQ(m_chat.Latest(CHAT_COMM_WHISPER), nullptr) << "queued while delivery is off";
    ChatWhisperDeliver();
    ASSERT_NE(m_chat.Latest(CHAT_COMM_WHISPER), nullptr);
    EXPECT_EQ(std::u16string(m_chat.Latest(CHAT_COMM_WHISPER)), WhisperLine(u"Alda", u"hello"));
    EXPECT_EQ(m_sounds, std::vector<uint32_t>{CHAT_WHISPER_SOUND_FILE_ID});

    // One millisecond short of the limit, so the sender still counts as recent.
    m_now += CHAT_WHISPER_RECENT_MS - 1;
    Notify(WhisperNotice(u"Alda", u"again"));
    EXPECT_EQ(m_sounds.size(), 1u) << "a recent whisperer plays no sound";
    // The "again" whisper restarted the time, so the full span has to pass from there. At exactly
    // the limit the entry is already dropped.
    m_now += CHAT_WHISPER_RECENT_MS;
    Notify(WhisperNotice(u"Alda", u"later"));
    EXPECT_EQ(m_sounds.size(), 2u) << "180 s later the whisperer counts as new";
}

TEST_F(ChatLog, OnlyCloseSendersMayWhisperWithPreference85) {
    FriendSetBroadcastForTest(Ignore);
    // Added with 3, a category IsCloseToPlayer accepts without further conditions.
    FriendAdd(u"Bram", u"Bram", 3);
    m_flags[CHAT_PREF_FLAG_WHISPER_FRIENDS] = 1;
    // Delivery is on before the first notice, so a missing line means the preference refused it
    // and not that it is still queued.
    ChatWhisperDeliver();
    Notify(WhisperNotice(u"Stranger", u"psst"));
    EXPECT_EQ(m_chat.Latest(CHAT_COMM_WHISPER), nullptr) << "not party, friend or partner";
    Notify(WhisperNotice(u"Bram", u"hi"));
    ASSERT_NE(m_chat.Latest(CHAT_COMM_WHISPER), nullptr);
    EXPECT_EQ(std::u16string(m_chat.Latest(CHAT_COMM_WHISPER)), WhisperLine(u"Bram", u"hi"));
    // The friend list is emptied and its broadcast restored so that later tests do not see Bram.
    FriendClear();
    FriendSetBroadcastForTest(nullptr);
}

TEST_F(ChatLog, AWhisperIsDroppedOnlyWhenSuppressedAndItsNameShownUnfiltered) {
    // The filter ignores case: "BadBoy" matches "bad" and "AwfulOne" matches "awful". A censored
    // name is still shown as written, while the censored word in the text becomes dashes.
    WriteFilter(u"[ChatFilter]\r\nbad=Censor\r\nawful=Suppress\r\n");
    ChatWhisperDeliver();
    Notify(WhisperNotice(u"BadBoy", u"a bad day"));
    ASSERT_NE(m_chat.Latest(CHAT_COMM_WHISPER), nullptr);
    EXPECT_EQ(std::u16string(m_chat.Latest(CHAT_COMM_WHISPER)),
              WhisperLine(u"BadBoy", u"a --- day"));
    // Cleared so that a null answer below means the next whisper posted nothing.
    m_chat.Clear();
    Notify(WhisperNotice(u"AwfulOne", u"fine"));
    EXPECT_EQ(m_chat.Latest(CHAT_COMM_WHISPER), nullptr) << "a suppressed sender drops it";
    Notify(WhisperNotice(u"Alda", u"so awful"));
    EXPECT_EQ(m_chat.Latest(CHAT_COMM_WHISPER), nullptr) << "a suppressed text drops it";
}

TEST_F(ChatLog, ACharacterNoticeNamesTheCharacterOfItsKey) {
    uint8_t key[16];
    for (uint8_t i = 0; i < 16; ++i)
        key[i] = uint8_t(0x30 + i);
    NetCliCharacterStore(u"Keyed", key, 0, nullptr, 0);
    std::vector<uint8_t> record = Notice(CHAT_NOTICE_CHARACTER);
    // The key sits right after the kind, at the start of the fields OnCharacter passes to the
    // lookup.
    std::memcpy(record.data() + 4, key, 16);
    Notify(record);
    ASSERT_NE(m_chat.Latest(CHAT_COMM_NOTICE), nullptr);
    const std::u16string expected =
        TextEncodeParams(CHAT_TEXT_CHARACTER_NOTICE, TEXT_PARAM_STR1, u"Keyed", 0);
    EXPECT_EQ(std::u16string(m_chat.Latest(CHAT_COMM_NOTICE)), expected);
    m_chat.Clear();
    // One changed bit makes the key unknown, and everything else in the record stays the same.
    record[4] ^= 1;
    Notify(record);
    EXPECT_EQ(m_chat.Latest(CHAT_COMM_NOTICE), nullptr) << "an unknown key posts nothing";
}

TEST_F(ChatLog, ResultNoticesPostTheirStringAndRememberTheAddressee) {
    // Names are recorded only while the edit line is active, so without this the checks on the
    // last whisper name would fail.
    ChatEditActivate();
    // Offsets include the 4-byte kind: code at 4, number at 8, first text at 12 and second text at
    // 4 + 1032.
    auto notice = [](uint32_t code, const std::u16string& name) {
        std::vector<uint8_t> record = Notice(CHAT_NOTICE_RESULT);
        StoreU32(record.data() + 4, code);
        StoreU32(record.data() + 8, 5);
        PutText(record.data() + 12, name);
        PutText(record.data() + 4 + 1032, u"more");
        return record;
    };
    // This code has no string, so OnResult returns before it posts or remembers anything.
    Notify(notice(9999, u"Nobody"));
    EXPECT_EQ(m_chat.Latest(CHAT_COMM_NOTICE), nullptr) << "a code without a string";
    Notify(notice(CHAT_NOTICE_DELIVERED, u"Alda"));
    ASSERT_NE(m_chat.Latest(CHAT_COMM_NOTICE), nullptr);
    const uint32_t stringId = CommCliGetNoticeString(CHAT_NOTICE_DELIVERED);
    EXPECT_EQ(std::u16string(m_chat.Latest(CHAT_COMM_NOTICE)),
              std::u16string(TextEncodeParams(stringId, TEXT_PARAM_NUM1, 5, TEXT_PARAM_STR1,
                                              u"Alda", TEXT_PARAM_STR1 + 1, u"more", 0)));
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Alda");
    // The addressee is remembered for a failed whisper too, and becomes the most recent name in
    // place of Alda.
    Notify(notice(CHAT_NOTICE_NOT_FOUND, u"Ghost"));
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Ghost");
}

TEST_F(ChatLog, MailCountsPostTheirLines) {
    struct Case {
        uint32_t count;
        bool full;
    };
    // A count of 3 posts one line. A count of 30 reaches CHAT_MAIL_COUNT_FULL and posts a second
    // one, which is then the latest.
    for (const Case& c : {Case{3, false}, Case{30, true}}) {
        // Without this the check for the second case could find a line left by the first.
        m_chat.Clear();
        std::vector<uint8_t> record = Notice(CHAT_NOTICE_MAIL_COUNT);
        StoreU32(record.data() + 4, c.count);
        Notify(record);
        ASSERT_NE(m_chat.Latest(CHAT_COMM_NOTICE), nullptr);
        const std::u16string last = m_chat.Latest(CHAT_COMM_NOTICE);
        const std::u16string full = TextEncode(CHAT_TEXT_MAILBOX_FULL);
        EXPECT_EQ(last == full, c.full) << c.count << " messages";
    }
}

} // namespace
