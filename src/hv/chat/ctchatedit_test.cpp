// The chat edit line: history, recent whisper names, fragments, the name-base rule and the
// name set offered for whisper completion.
#include <gtest/gtest.h>

#include "engine/text/textapi.h"
#include "hv/chat/chattest.h"
#include "hv/guild/cli/gucliint.h"

namespace {

class ChatEdit : public ChatTest {};

std::u16string Text(const char16_t* text) {
    return text ? std::u16string(text) : u"(null)";
}

// A bracket cuts the name only when a space stands before it, so "Alice (2)" gives "Alice" while
// "Ann(2)" stays whole.
TEST(ChatCopyNameBase, CutsBeforeABracketThatStartsAWord) {
    struct Case {
        const char16_t* source;
        unsigned chars;
        const char16_t* expected;
    };
    // The count includes the terminator: with 5, "Longname (3)" leaves room for four characters
    // and becomes "Long".
    const Case cases[] = {
        {u"Alice (2)", 20, u"Alice"}, {u"Bo Lo [Tag]", 20, u"Bo Lo"}, {u"Ann(2)", 20, u"Ann(2)"},
        {u"Zed", 20, u"Zed"},         {u"Longname (3)", 5, u"Long"},  {u"", 4, u""},
    };
    for (const Case& c : cases) {
        char16_t dest[20];
        ChatCopyNameBase(dest, c.source, c.chars);
        EXPECT_EQ(std::u16string(dest), c.expected);
    }
}

// Stepping back to "one" and forward to "two" leaves the position on "two". Sending that same line
// again adds nothing and puts the position back at rest, so the next step back gives "three".
// After a reset the position is at rest as well, and there "three" is added although it equals the
// newest line.
TEST_F(ChatEdit, HistoryStepsBothWaysAndAnUnchangedResendIsNotAddedAgain) {
    EXPECT_EQ(ChatEditHistoryPrev(), nullptr) << "an empty history";
    for (const char16_t* line : {u"one", u"two", u"three"})
        ChatEditAddHistory(line);
    EXPECT_EQ(ChatEditHistoryNext(), nullptr) << "from the rest position";
    EXPECT_EQ(Text(ChatEditHistoryPrev()), u"three");
    EXPECT_EQ(Text(ChatEditHistoryPrev()), u"two");
    EXPECT_EQ(Text(ChatEditHistoryPrev()), u"one");
    EXPECT_EQ(ChatEditHistoryPrev(), nullptr) << "at the oldest";
    EXPECT_EQ(Text(ChatEditHistoryNext()), u"two");
    ChatEditAddHistory(u"two");
    EXPECT_EQ(Text(ChatEditHistoryPrev()), u"three") << "the resent line was not added";
    ChatEditHistoryReset();
    ChatEditAddHistory(u"three");
    EXPECT_EQ(Text(ChatEditHistoryPrev()), u"three");
    EXPECT_EQ(Text(ChatEditHistoryPrev()), u"three") << "typed again, it is added";

    // Four lines are stored by now, so 60 fillers and "newest" make 65, more than the limit. Equal
    // fillers are each added because none is a resend of a line reached by stepping back.
    for (int i = 0; i < 60; ++i)
        ChatEditAddHistory(u"filler");
    ChatEditAddHistory(u"newest");
    int steps = 0;
    while (ChatEditHistoryPrev())
        ++steps;
    EXPECT_EQ(steps, int(CHAT_HISTORY_LINES)) << "the oldest lines go beyond 50";
}

// Eight names fill the list. Adding B again only reorders it, and the ninth name, I, pushes out A.
TEST_F(ChatEdit, WhisperNamesAreKeptWhileActiveMostRecentFirst) {
    ChatEditAddWhisperName(u"Early");
    EXPECT_EQ(ChatEditGetLastWhisperName(), nullptr) << "not recorded while inactive";
    ChatEditActivate();
    for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H"})
        ChatEditAddWhisperName(name);
    ChatEditAddWhisperName(u"B");
    EXPECT_EQ(Text(ChatEditGetLastWhisperName()), u"B") << "a listed name moves to the front";
    ChatEditAddWhisperName(u"I");
    // Names set: I B H G F E D C; A, the oldest, made room.
    std::u16string set(256, 0);
    // The return value is the number of characters written, so the resize trims the buffer to the
    // used part. Each coded name keeps its own terminator, which is why the expected set appends
    // length + 1 characters.
    set.resize(ChatEditGetNameSet(set.data(), unsigned(set.size())));
    std::u16string expected;
    for (const char16_t* name : {u"I", u"B", u"H", u"G", u"F", u"E", u"D", u"C"}) {
        const char16_t* coded = TextEncodeParams(CHAT_TEXT_NAME, TEXT_PARAM_STR1, name, 0);
        expected.append(coded, std::char_traits<char16_t>::length(coded) + 1);
    }
    EXPECT_EQ(set, expected);
}

TEST_F(ChatEdit, FragmentsKeepTextAndFocus) {
    char16_t text[8];
    EXPECT_EQ(ChatEditGetMessageFragment(text, 8), 0u);
    EXPECT_EQ(text[0], 0);
    ChatEditSetMessageFragment(u"half a line", 1);
    ChatEditSetWhisperFragment(u"Al", 0);
    // The return value is the focus number stored with the fragment, not a length. Eight
    // characters hold seven and the terminator, hence "half a " with its trailing space.
    EXPECT_EQ(ChatEditGetMessageFragment(text, 8), 1u);
    EXPECT_EQ(std::u16string(text), u"half a ") << "cut to the caller's array";
    EXPECT_EQ(ChatEditGetWhisperFragment(text, 8), 0u);
    EXPECT_EQ(std::u16string(text), u"Al");
    // ChatStart clears the edit state on each call, even when the log is already running.
    ChatStart();
    ChatEditGetMessageFragment(text, 8);
    EXPECT_EQ(text[0], 0) << "a new start empties the fragments";
}

TEST_F(ChatEdit, TheNameSetJoinsWhisperersAndGuildMembersButNotTheOwnName) {
    GuildCliContextClear();
    GuildCliSetBroadcastForTest([](uint32_t, const void*, void*) {});
    GuildCliLeft(u"Me");
    // "Me" is entered both as a guild member and as a whisperer, so the expected set shows it is
    // left out whichever source it comes from.
    for (const char16_t* name : {u"Gus", u"Me"}) {
        GuildCliMemberInfo member;
        member.memberName = name;
        GuildCliMemberAdd(member);
    }
    ChatEditActivate();
    ChatEditAddWhisperName(u"Me");
    ChatEditAddWhisperName(u"Wyn");
    std::u16string set(256, 0);
    set.resize(ChatEditGetNameSet(set.data(), unsigned(set.size())));
    std::u16string expected;
    // Whisperers come before guild members in the set.
    for (const char16_t* name : {u"Wyn", u"Gus"}) {
        const char16_t* coded = TextEncodeParams(CHAT_TEXT_NAME, TEXT_PARAM_STR1, name, 0);
        expected.append(coded, std::char_traits<char16_t>::length(coded) + 1);
    }
    EXPECT_EQ(set, expected);
    // The count is compared rather than the last message, since an earlier names message may
    // already be in the list. Removing Gus changes the set and must add exactly one.
    const size_t events = m_broadcasts.size();
    ChatEditRefresh();
    EXPECT_EQ(m_broadcasts.size(), events) << "an unchanged set is not announced";
    GuildCliMemberRemove(u"Gus");
    ChatEditRefresh();
    EXPECT_EQ(m_broadcasts.size(), events + 1);
    EXPECT_EQ(m_broadcasts.back(), UI_MSG_CHAT_NAMES);
    GuildCliSetBroadcastForTest(nullptr);
    GuildCliContextClear();
}

} // namespace
