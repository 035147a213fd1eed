#include "base/os/win32/exe/exeaddr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/str.h"
#include "platform/os/osthread.h"

namespace {

struct Answer {
    void* param;
    std::u16string name;
    std::vector<ExeAddr> addrs;
    uint32_t threadId;
};

// Every callback's answer, in the order they came.
class Answers {
public:
    void Add(Answer answer) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(std::move(answer));
        m_changed.notify_all();
    }
    // True once an answer for param came.
    bool WaitFor(void* param) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] {
            for (const Answer& answer : m_answers)
                if (answer.param == param)
                    return true;
            return false;
        });
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.clear();
    }
    std::vector<Answer> Get() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers;
    }
    // The answers for one parameter.
    std::vector<Answer> For(void* param) {
        std::vector<Answer> found;
        for (const Answer& answer : Get())
            if (answer.param == param)
                found.push_back(answer);
        return found;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Answer> m_answers;
};

Answers& AllAnswers() {
    static Answers* answers = new Answers;
    return *answers;
}

void Record(void* param, const char16_t name[], unsigned count, const ExeAddr addrs[]) {
    Answer answer{param, name, {}, OsThreadCurrentSystemId()};
    for (unsigned i = 0; i < count; ++i)
        answer.addrs.push_back(addrs[i]);
    AllAnswers().Add(std::move(answer));
}

void RecordOther(void* param, const char16_t name[], unsigned count, const ExeAddr addrs[]) {
    Record(param, name, count, addrs);
}

// Holds the lookup thread inside a callback until the test lets it go.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    void WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::minutes(1), [&] { return entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

void HoldThread(void* param, const char16_t[], unsigned, const ExeAddr[]) {
    Hold* hold = static_cast<Hold*>(param);
    std::unique_lock<std::mutex> lock(hold->mutex);
    hold->entered = true;
    hold->changed.notify_all();
    hold->changed.wait_for(lock, std::chrono::minutes(1), [&] { return hold->released; });
}

uint32_t LookupThreadId(unsigned* threads) {
    struct Found {
        uint32_t id = 0;
        unsigned count = 0;
    } found;
    ExeThreadListWalk(
        [](ExeThread* thread, void* param) {
            auto* f = static_cast<Found*>(param);
            if (StrCmp(thread->name, u"ExeLookup"))
                return;
            f->id = OsThreadSystemId(thread->handle);
            ++f->count;
        },
        &found);
    if (threads)
        *threads = found.count;
    return found.id;
}

// A distinct parameter per lookup, so answers can be told apart.
char s_params[64];

} // namespace

TEST(ExeLookup, NamesResolveOnceEachOnTheLookupThread) {
    AllAnswers().Clear();
    struct Case {
        const char16_t* name;
        unsigned defaultPort;
        bool found;
        uint32_t ip; // the first address when found
        unsigned port;
    };
    const Case cases[] = {
        {u"localhost", 6112, true, 0x7F000001, 6112},
        {u"127.0.0.1:80", 6112, true, 0x7F000001, 80},
        {u"127.0.0.1:0", 6112, true, 0x7F000001, 6112},      // port 0 keeps the default
        {u"127.0.0.1:0x1F90", 6112, true, 0x7F000001, 8080}, // base prefixes allowed
        {u"127.0.0.1:70000", 6112, true, 0x7F000001, 70000 & 0xFFFF},
        {u"10.1.2.3", 1, true, 0x0A010203, 1},
        {u"no such host", 6112, false, 0, 0},
        {u"no such host:80", 6112, false, 0, 0},
    };
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        uint32_t id = 0;
        ExeAddrLookup(&id, Record, cases[i].name, cases[i].defaultPort, &s_params[i]);
        EXPECT_EQ(id & 1, 1u) << "lookup ids are odd";
        for (uint32_t other : ids)
            EXPECT_NE(id, other);
        ids.push_back(id);
    }
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_TRUE(AllAnswers().WaitFor(&s_params[i])) << "no answer for lookup " << i;
    unsigned threads = 0;
    const uint32_t lookupThread = LookupThreadId(&threads);
    EXPECT_EQ(threads, 1u) << "one lookup thread serves every lookup";

    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const Case& c = cases[i];
        const std::vector<Answer> answers = AllAnswers().For(&s_params[i]);
        ASSERT_EQ(answers.size(), 1u) << "one callback per lookup";
        const Answer& answer = answers[0];
        EXPECT_EQ(answer.name, std::u16string(c.name)) << "the name as the caller gave it";
        EXPECT_EQ(answer.threadId, lookupThread) << "callbacks run on ExeLookup";
        if (!c.found) {
            EXPECT_TRUE(answer.addrs.empty());
            continue;
        }
        ASSERT_FALSE(answer.addrs.empty());
        for (const ExeAddr& addr : answer.addrs) {
            EXPECT_EQ(addr.family, EXE_ADDR_FAMILY_INET);
            EXPECT_EQ(ExeAddrGetPort(&addr), c.port);
        }
        EXPECT_EQ(ExeAddrGetIp(&answer.addrs[0]), c.ip);
    }
}

TEST(ExeLookup, CancelEndsMatchingLookupsWithOneEmptyCallbackEach) {
    AllAnswers().Clear();
    Hold hold;
    ExeAddrLookup(nullptr, HoldThread, u"localhost", 1, &hold);
    hold.WaitEntered();
    // The lookup thread is held, so these stay pending until cancelled or released.
    char* a = &s_params[40];
    char* b = &s_params[41];
    char* c = &s_params[42];
    char* d = &s_params[43];
    uint32_t idA, idB, idC, idD;
    ExeAddrLookup(&idA, Record, u"localhost", 1, a);
    ExeAddrLookup(&idB, Record, u"localhost", 1, b);
    ExeAddrLookup(&idC, RecordOther, u"localhost", 1, c);
    ExeAddrLookup(&idD, RecordOther, u"localhost", 1, d);
    ExeAddrLookupCancel(Record, 0);        // every lookup of Record
    ExeAddrLookupCancel(RecordOther, idC); // only C
    ExeAddrLookupCancel(Record, idA);      // already cancelled: nothing more
    hold.Release();

    // A last lookup answers after all the others: callbacks come one at a time, in order.
    char* last = &s_params[44];
    ExeAddrLookup(nullptr, Record, u"127.0.0.1", 1, last);
    ASSERT_TRUE(AllAnswers().WaitFor(last));
    struct Expect {
        char* param;
        bool found;
    };
    const Expect expects[] = {{a, false}, {b, false}, {c, false}, {d, true}};
    for (const Expect& e : expects) {
        const std::vector<Answer> answers = AllAnswers().For(e.param);
        ASSERT_EQ(answers.size(), 1u) << "lookup " << e.param - s_params;
        EXPECT_EQ(!answers[0].addrs.empty(), e.found) << "lookup " << e.param - s_params;
    }
}

TEST(ExeLookup, ShutdownEndsTheThreadAndTheNextLookupStartsItAgain) {
    AllAnswers().Clear();
    char* first = &s_params[50];
    ExeAddrLookup(nullptr, Record, u"127.0.0.1", 1, first);
    ASSERT_TRUE(AllAnswers().WaitFor(first));
    ExeLookupShutdown(IO_WAIT_INFINITE);
    unsigned threads = 1;
    LookupThreadId(&threads);
    EXPECT_EQ(threads, 0u) << "the lookup thread is still listed";

    char* second = &s_params[51];
    ExeAddrLookup(nullptr, Record, u"127.0.0.1", 1, second);
    ASSERT_TRUE(AllAnswers().WaitFor(second));
    EXPECT_EQ(AllAnswers().For(second)[0].addrs.size(), 1u);
}

class ExeLookupDeath : public ::testing::Test {
protected:
    void SetUp() override {
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }
    std::string m_style;
};

TEST_F(ExeLookupDeath, MissingProcedureOrNameIsFatal) {
    EXPECT_DEATH(ExeAddrLookup(nullptr, nullptr, u"localhost", 1, nullptr),
                 "Assertion: lookupProc\n");
    EXPECT_DEATH(ExeAddrLookup(nullptr, Record, nullptr, 1, nullptr), "Assertion: name\n");
}
