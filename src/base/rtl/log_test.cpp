#include "base/rtl/log.h"

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string PopText(LogQueue* queue, int* severity) {
    const char16_t* text = LogQueuePop(queue, severity);
    return text ? std::u16string(text) : std::u16string(u"<none>");
}

class LogQueues : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(LogQueueGetKeptLines(), 0u) << "a queue was left open"; }
    void TearDown() override {
        EXPECT_EQ(LogQueueGetKeptLines(), 0u) << "closing every queue must free every line";
    }
};

} // namespace

TEST_F(LogQueues, WithoutAQueueLinesGoNowhere) {
    LogMsg(1, u"nobody listens");
    LogQueue* queue = LogQueueOpen(LOG_QUEUE_FROM_OLDEST);
    int severity = -1;
    EXPECT_EQ(LogQueuePop(queue, &severity), nullptr);
    EXPECT_EQ(severity, LOG_QUEUE_MARK);
    LogQueueClose(queue);
}

TEST_F(LogQueues, FlagsSelectWhereAQueueStarts) {
    LogQueue* run = LogQueueOpen(0);
    LogMsg(0, u"line %d", 1);
    LogMsg(2, u"line %d", 2);
    LogMsgA(3, "line %d", 3);

    LogQueue* oldest = LogQueueOpen(LOG_QUEUE_FROM_OLDEST);
    LogQueue* latest = LogQueueOpen(0);
    struct Expected {
        int severity;
        const char16_t* text;
    };
    const Expected lines[] = {{0, u"line 1"}, {2, u"line 2"}, {3, u"line 3"}};
    for (const Expected& line : lines) {
        int severity = -1;
        EXPECT_EQ(PopText(oldest, &severity), line.text);
        EXPECT_EQ(severity, line.severity);
    }
    int severity = -1;
    EXPECT_EQ(LogQueuePop(oldest, &severity), nullptr) << "three lines were kept, not more";
    EXPECT_EQ(severity, LOG_QUEUE_MARK);
    EXPECT_EQ(LogQueuePop(latest, &severity), nullptr)
        << "a queue opened with 0 sees only later lines";

    LogMsg(1, u"line 4");
    EXPECT_EQ(PopText(latest, &severity), u"line 4");
    EXPECT_EQ(PopText(oldest, &severity), u"line 4") << "a drained queue sees new lines";

    LogQueueClose(latest);
    LogQueueClose(oldest);
    EXPECT_EQ(LogQueueGetKeptLines(), 4u) << "the run's queue has not popped and keeps every line";
    LogQueueClose(run);
}

TEST_F(LogQueues, LinesAreFreedOnlyWhenEveryQueueHasPassed) {
    LogQueue* a = LogQueueOpen(0);
    LogQueue* b = LogQueueOpen(0);
    LogMsg(0, u"first");
    LogMsg(0, u"second");
    int severity;

    EXPECT_EQ(PopText(a, &severity), u"first");
    const char16_t* held = LogQueuePop(a, &severity);
    EXPECT_EQ(std::u16string(held), u"second");
    EXPECT_EQ(LogQueueGetKeptLines(), 2u) << "b has not passed the first line";

    // b steps over a's record, which stands just before the second line.
    EXPECT_EQ(PopText(b, &severity), u"first");
    EXPECT_EQ(std::u16string(held), u"second") << "a's line stays valid until a pops again";
    EXPECT_EQ(PopText(b, &severity), u"second");
    EXPECT_EQ(LogQueueGetKeptLines(), 1u) << "both queues passed the first line";
    EXPECT_EQ(LogQueuePop(a, &severity), nullptr);
    EXPECT_EQ(LogQueuePop(b, &severity), nullptr);

    LogQueueClose(a);
    EXPECT_EQ(LogQueueGetKeptLines(), 1u) << "b still stands before the second line";
    LogQueueClose(b);
}

TEST_F(LogQueues, ALongRunKeepsOnlyTheNewestTextWithinTheBound) {
    LogQueue* run = LogQueueOpen(0);
    LogMsg(0, u"before the run");
    int severity;
    const char16_t* held = LogQueuePop(run, &severity);
    // 1,000 characters a line: 2,002 bytes with the number and terminator.
    const std::u16string filler(995, u'x');
    const unsigned lineBytes = 2 * (5 + 995 + 1);
    const unsigned total = 2 * LOG_QUEUE_MAX_BYTES / lineBytes;
    for (unsigned i = 0; i < total; ++i)
        LogMsg(1, u"%05u%s", i, filler.c_str());
    EXPECT_LE(LogQueueGetKeptBytes(), LOG_QUEUE_MAX_BYTES) << "the queue grew past its bound";
    EXPECT_EQ(std::u16string(held), u"before the run") << "a line handed out stays valid";
    const std::u16string first = PopText(run, &severity);
    const unsigned kept = LOG_QUEUE_MAX_BYTES / lineBytes;
    char16_t expected[8];
    StrPrintf(expected, 8, u"%05u", total - kept);
    EXPECT_EQ(first.substr(0, 5), expected) << "the oldest lines go first";
    unsigned popped = 1;
    std::u16string last = first;
    while (const char16_t* text = LogQueuePop(run, &severity)) {
        last = text;
        ++popped;
    }
    EXPECT_EQ(popped, kept);
    StrPrintf(expected, 8, u"%05u", total - 1);
    EXPECT_EQ(last.substr(0, 5), expected) << "the newest line is kept";
    LogQueueClose(run);
}

TEST_F(LogQueues, TextIsFormattedAndCut) {
    LogQueue* queue = LogQueueOpen(0);
    std::u16string longText(2000, u'x');
    for (size_t i = 0; i < longText.size(); ++i)
        longText[i] = char16_t(u'a' + i % 26);
    LogMsg(0, u"%s", longText.c_str());
    LogMsgA(1, "caf\xC3\xA9 %s %S", "8-bit", u"wide");

    int severity;
    std::u16string cut = PopText(queue, &severity);
    EXPECT_EQ(cut.size(), LOG_LINE_CHARS - 1) << "lines are cut to 1023 chars";
    EXPECT_EQ(cut, longText.substr(0, LOG_LINE_CHARS - 1));
    EXPECT_EQ(PopText(queue, &severity), u"caf\u00E9 8-bit wide") << "8-bit text arrives as UTF-16";
    EXPECT_EQ(severity, 1);
    LogQueueClose(queue);
}

TEST_F(LogQueues, OnceDropsRepeatsWithinTenSeconds) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSimEnable();
    // Start at the real clock so records of earlier tests are never younger than ours.
    TimeSimStart(TIME_EPOCH_FILETIME, TimeGetRealMs());
    LogQueue* queue = LogQueueOpen(0);

    static const char* const FILE_A = "a.cpp";
    static const char* const FILE_B = "b.cpp";
    struct Step {
        uint32_t atMs;
        const char* file;
        int line;
        const char16_t* text;
        bool logged;
    };
    const Step steps[] = {
        {0, FILE_A, 10, u"once", true},
        {9'999, FILE_A, 10, u"once", false},  // same place and text within the window
        {9'999, FILE_A, 11, u"once", true},   // another line number
        {9'999, FILE_B, 10, u"once", true},   // another file
        {9'999, FILE_A, 10, u"other", true},  // another text
        {10'000, FILE_A, 10, u"once", true},  // the first record has aged out
        {15'000, FILE_A, 10, u"once", false}, // the window restarted at 10,000
    };
    uint32_t now = 0;
    for (const Step& step : steps) {
        TimeSimAdvance(step.atMs - now);
        now = step.atMs;
        LogMsgOnce(2, step.file, step.line, u"%s", step.text);
        int severity = -1;
        const char16_t* text = LogQueuePop(queue, &severity);
        EXPECT_EQ(text != nullptr, step.logged) << "at " << step.atMs << " ms, line " << step.line
                                                << (step.logged ? ": dropped" : ": logged twice");
        if (text) {
            EXPECT_EQ(severity, 2);
        }
    }

    TimeSimAdvance(20'000);
    LogMsgOnceA(1, FILE_A, 20, "%s", "eight");
    LogMsgOnceA(1, FILE_A, 20, "%s", "eight");
    int severity;
    EXPECT_EQ(PopText(queue, &severity), u"eight");
    EXPECT_EQ(LogQueuePop(queue, &severity), nullptr) << "8-bit repeats are dropped too";
    LogOnceResetForTest();
    LogMsgOnceA(1, FILE_A, 20, "%s", "eight");
    EXPECT_EQ(PopText(queue, &severity), u"eight") << "a reset forgets the recent messages";

    LogQueueClose(queue);
    TimeSimDisable();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(LogDeathTest, MisuseIsFatal) {
    struct Case {
        const char* text;
        void (*body)();
    };
    const Case cases[] = {
        {"severity >= 0 && severity < LOG_NUM_LOGTYPES", [] { LogMsg(LOG_NUM_LOGTYPES, u"x"); }},
        {"severity >= 0 && severity < LOG_NUM_LOGTYPES", [] { LogMsgA(-1, "x"); }},
        {"severity >= 0 && severity < LOG_NUM_LOGTYPES",
         [] { LogMsgOnce(4, __FILE__, __LINE__, u"x"); }},
        {"format", [] { LogMsg(0, nullptr); }},
        {"argListPtr", [] { LogMsgV(0, u"x", nullptr); }},
        {"logQ", [] { LogQueueClose(nullptr); }},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(c.body(), ::testing::ExitedWithCode(1), c.text) << c.text;
}
