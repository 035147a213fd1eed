#include "base/os/win32/osclip.h"

#include "platform/os/osclipstore.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::u16string Get(unsigned maxChars) {
    TArray<char16_t> text;
    const char16_t* chars = OsClipboardGetText(maxChars, &text);
    EXPECT_EQ(chars, text.Ptr());
    EXPECT_GE(text.Count(), 1u);
    EXPECT_EQ(text[text.Count() - 1], 0) << "always terminated";
    return std::u16string(chars);
}

void Clear() {
    ASSERT_TRUE(OsClipOpen());
    OsClipEmpty();
    OsClipClose();
}

TEST(OsClip, RoundTripAndCut) {
    Clear();
    EXPECT_EQ(Get(16), u"") << "an empty clipboard gives only the terminator";

    OsClipboardSetText(u"Halvorn \u00e9t\u00e9");
    struct Case {
        unsigned maxChars;
        const char16_t* expected;
    };
    const Case cases[] = {
        {64, u"Halvorn \u00e9t\u00e9"},
        {12, u"Halvorn \u00e9t\u00e9"},
        {11, u"Halvorn \u00e9t"},
        {2, u"H"},
        {1, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(c.maxChars), c.expected) << c.maxChars << " chars";

    OsClipboardSetText(u"");
    EXPECT_EQ(Get(8), u"");
}

TEST(OsClip, CutNeverSplitsASurrogatePair) {
    OsClipboardSetText(u"ab\U0001F600c");
    EXPECT_EQ(Get(4), u"ab") << "the pair does not fit whole";
    EXPECT_EQ(Get(5), u"ab\U0001F600");
    EXPECT_EQ(Get(6), u"ab\U0001F600c");
}

TEST(OsClip, TextEndsAtItsFirstTerminator) {
    ASSERT_TRUE(OsClipOpen());
    OsClipEmpty();
    OsClipSetText(u"one\0two", 7);
    OsClipClose();
    EXPECT_EQ(Get(16), u"one");
}

TEST(OsClip, BusyClipboardIsLeftAlone) {
    OsClipboardSetText(u"before");
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    std::thread other([&] {
        const bool opened = OsClipOpen();
        std::unique_lock<std::mutex> lock(mutex);
        held = opened;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        OsClipClose();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return held; });
    }
    OsClipboardSetText(u"after");
    EXPECT_EQ(Get(16), u"") << "the reader cannot open it either";
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    cv.notify_all();
    other.join();
    EXPECT_EQ(Get(16), u"before");
}

TEST(OsClipDeath, ArgumentsAreChecked) {
    TArray<char16_t> text;
    EXPECT_EXIT(OsClipboardGetText(0, &text), ::testing::ExitedWithCode(1), "maxChars");
    EXPECT_EXIT(OsClipboardGetText(8, nullptr), ::testing::ExitedWithCode(1), "text");
    text.Add(u'x');
    EXPECT_EXIT(OsClipboardGetText(8, &text), ::testing::ExitedWithCode(1), "!text->Count()");
}

} // namespace
