// The word filter: "ChatFilter.ini" entries by action and kind, reloading when the file's
// stamp moves on, and a second word file that cannot be read.
#include <gtest/gtest.h>

#include "hv/chat/chattest.h"

namespace {

class ChatFilter : public ChatTest {};

TEST_F(ChatFilter, EntriesCensorOrSuppressByWordOrAnywhere) {
    WriteFilter(u"[ChatFilter]\r\n"
                u"bad=Censor,Word\r\n"
                u"ugh=censor\r\n"
                u"dire straits=Suppress,Word\r\n"
                u"zap=SUPPRESS\r\n"
                u"meh=Ignore\r\n");
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"a bad day", u"a --- day"},
        {u"badge", u"badge"},
        {u"BAD.", u"---."},
        {u"\"bad\",bad;bad<bad>", u"\"---\",---;---<--->"},
        // Every counted occurrence goes, and a whole word is looked for past a first
        // occurrence inside a word.
        {u"badge bad", u"badge ---"},
        {u"ugh ugh", u"--- ---"},
        {u"bUghs", u"b---s"},
        {u"in dire straits now", u""},
        {u"dire straitsman", u"dire straitsman"},
        {u"bad zapped", u""},
        {u"meh", u"meh"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Filtered(c.text), std::u16string(c.expected))
            << "text: " << ChatTest::Utf16(c.text);
}

TEST_F(ChatFilter, TheFileIsReadAgainOnlyWhenItsStampMovesOn) {
    WriteFilter(u"[ChatFilter]\r\nold=Censor\r\n");
    const auto file = m_userData / "ChatFilter.ini";
    const auto stamp = std::filesystem::last_write_time(file);
    EXPECT_EQ(Filtered(u"old new"), u"--- new");

    WriteFilter(u"[ChatFilter]\r\nnew=Censor\r\n");
    std::filesystem::last_write_time(file, stamp + std::chrono::seconds(10));
    m_now += CHAT_FILTER_RELOAD_MS - 1;
    EXPECT_EQ(Filtered(u"old new"), u"--- new") << "checked less than a second ago";
    m_now += 1;
    EXPECT_EQ(Filtered(u"old new"), u"old ---") << "a later stamp reloads both lists";

    WriteFilter(u"[ChatFilter]\r\nold=Censor\r\n");
    std::filesystem::last_write_time(file, stamp);
    m_now += CHAT_FILTER_RELOAD_MS;
    EXPECT_EQ(Filtered(u"old new"), u"old ---") << "an older stamp is not read";

    std::filesystem::remove(file);
    m_now += CHAT_FILTER_RELOAD_MS;
    EXPECT_EQ(Filtered(u"old new"), u"old ---") << "a file gone keeps the lists";
}

TEST_F(ChatFilter, AMissingSecondWordFileLeavesTheTextAsItIs) {
    m_switch = 0;
    // No archive holds the second file: it is tried once, its empty lists are skipped.
    EXPECT_EQ(Filtered(u"plain words", 1), u"plain words");
    EXPECT_EQ(Filtered(u"plain words", 1), u"plain words");
    WriteFilter(u"[ChatFilter]\r\nplain=Censor\r\n");
    EXPECT_EQ(Filtered(u"plain words", 1), u"plain words")
        << "a missing file was looked for again within the second";
    m_now += CHAT_FILTER_RELOAD_MS;
    EXPECT_EQ(Filtered(u"plain words", 1), u"----- words");
}

} // namespace
