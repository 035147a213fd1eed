#include "base/rtl/product.h"
#include "base/services/dnsname.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/osdlgbox.h"
#include "base/os/win32/osdlgctl.h"
#include "base/os/win32/ospath.h"
#include "net/diaglib/diagint.h"
#include "platform/os/osprogram.h"
#include "platform/os/ossockettest.h"
#include "platform/os/osthread.h"

namespace {

// Small helper programs in place of the system's tools.
const OsProgramEntry s_helpers[] = {
    {"ipconfig",
     "/bin/sh",
     {"-c", "printf 'one\\r\\ntwo\\0three\\n'; printf 'oops\\n' >&2", nullptr},
     false},
    {"netstat", "/bin/sh", {"-c", "printf partial; exit 3", nullptr}, false},
    {"pathping", "/bin/echo", {"trace", nullptr}, true},
};
const OsProgramEntry s_sleeper[] = {
    {"ipconfig", "/bin/echo", {"adapters", nullptr}, false},
    {"netstat", "/bin/sleep", {"600", nullptr}, false},
};

// Answers one web request with the given text and closes.
class WebPeer {
public:
    explicit WebPeer(std::string answer) : m_answer(std::move(answer)) {
        m_thread = std::thread([this] {
            const int fd = m_peer.Accept();
            if (fd < 0)
                return;
            std::string request;
            while (request.find("\r\n\r\n") == std::string::npos) {
                const std::string more = TestPeer::Receive(fd, 1);
                if (more.empty())
                    break;
                request += more;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_request = request;
            }
            TestPeer::SendAll(fd, m_answer);
            close(fd);
        });
    }
    ~WebPeer() { m_thread.join(); }
    uint16_t Port() const { return m_peer.Port(); }
    std::string Request() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_request;
    }

private:
    TestPeer m_peer;
    std::string m_answer;
    std::mutex m_mutex;
    std::string m_request;
    std::thread m_thread;
};

struct Posted {
    std::mutex mutex;
    std::vector<std::string> messages;
    static void Post(void* param, uint32_t message, uint32_t wParam, uint32_t lParam) {
        Posted* posted = static_cast<Posted*>(param);
        std::lock_guard<std::mutex> lock(posted->mutex);
        posted->messages.push_back(std::to_string(message - 0x8000) + ":" + std::to_string(wParam) +
                                   ":" + std::to_string(lParam));
    }
    bool Has(const std::string& message) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& m : messages)
            if (m == message)
                return true;
        return false;
    }
};

class DiagWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("HV_TEST_DIR");
        hostPath = std::string(base ? base : "/tmp") + "/NetworkDiag.log";
        std::remove(hostPath.c_str());
        OsPathFromPosix(path, 1024, hostPath.c_str());
        worker.cancelEvent = OsEventCreate(true, false);
        worker.testEvent = OsEventCreate(false, false);
        worker.post = Posted::Post;
        worker.postParam = &posted;
        worker.reportPath = path;
        config.echoHost = u"127.0.0.1";
        config.servers[0] = u"127.0.0.1";
        config.servers[1] = u"no such host";
        config.servers[2] = u"127.0.0.1";
        config.servers[3] = u"127.0.0.1";
        config.routeHost = u"127.0.0.1";
        config.ports[0] = listening.Port();
        config.ports[1] = TestPeer::RefusedPort();
        config.webPort = 0;
        config.lookupWaitMs = 10000;
    }
    void TearDown() override {
        OsProgramSetTable(nullptr, 0);
        DiagSetConfig(nullptr);
        OsEventClose(worker.cancelEvent);
        OsEventClose(worker.testEvent);
    }
    std::string File() {
        std::ifstream in(hostPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Report() { return worker.report.Text(); }

    std::string hostPath;
    char16_t path[1024];
    DiagWorker worker;
    Posted posted;
    DiagConfig config{};
    TestPeer listening;
};

TEST_F(DiagWorkerTest, FullRunWritesTheReport) {
    WebPeer web("HTTP/1.1 200 OK\r\n\r\n<html><body>203.0.113.9</body></html>");
    config.webPort = web.Port();
    DiagSetConfig(&config);
    OsProgramSetTable(s_helpers, 3);
    DiagWorkerRun(&worker);

    const std::string file = File();
    ASSERT_FALSE(file.empty()) << "no report written";
    const struct {
        const char* what;
        std::string text;
    } expected[] = {
        {"header", "Tolvanor diagnostic utility [37339]\r\n\r\nLinux kernel version: "},
        {"heading", "\r\n= Gathering adapter settings\r\n"},
        {"what runs, with the command it stands for",
         "*--> /bin/sh -c printf 'one\\r\\ntwo\\0three\\n'; printf 'oops\\n' >&2 (for \"ipconfig "
         "/all\") <--*\r\n"},
        {"output without NUL, CR LF once", "one\r\ntwothree\r\n"},
        {"standard error", "oops\r\n"},
        {"output without a line feed", "partial"},
        {"exit code", "'/bin/sh -c printf partial; exit 3' exit code 3"},
        {"web answer", "203.0.113.9\r\n\r\n"},
        {"unresolved host", "no such host - address lookup failed\r\n"},
        {"connection that stands",
         std::string(20 - 10 - std::to_string(listening.Port()).size(), ' ') +
             "127.0.0.1:" + std::to_string(listening.Port()) + " - connect succeeded\r\n"},
        {"refused connection", ":" + std::to_string(config.ports[1]) + " - connect failed\r\n"},
        {"route trace", "*--> /bin/echo trace 127.0.0.1 (for \"pathping -w 500 -q 3 -4 "
                        "127.0.0.1\") <--*\r\ntrace 127.0.0.1\r\n"},
        {"DirectX command, which has no counterpart", "*--> dxdiag /whql:off /t "},
        {"said so", "Nothing on this system stands for it: not run\r\n"},
        {"timing", "Completed in "},
        {"end", "= Result\r\n===="},
        {"last line", "Test complete\r\n<EOF>\r\n"},
    };
    for (const auto& e : expected)
        EXPECT_NE(file.find(e.text), std::string::npos) << e.what << "\n" << file;
    EXPECT_EQ(file.find("Windows version"), std::string::npos) << "the report speaks of Linux";
    EXPECT_EQ(file.find('\0'), std::string::npos) << "NUL bytes are dropped";
    for (size_t at = file.find('\r'); at != std::string::npos; at = file.find('\r', at + 1))
        ASSERT_EQ(file[at + 1], '\n') << "a carriage return stands alone at " << at;
    EXPECT_EQ(file.find("\r\r"), std::string::npos);
    EXPECT_EQ(web.Request(), "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    for (unsigned test = 0; test < DIAG_TESTS; ++test) {
        EXPECT_TRUE(posted.Has("1:" + std::to_string(test) + ":0")) << test;
        EXPECT_TRUE(posted.Has("1:" + std::to_string(test) + ":1")) << test;
    }
    EXPECT_EQ(posted.messages.back(), "2:2:0") << "the dialog is told the run is done";
}

TEST_F(DiagWorkerTest, WebAnswerWithoutBody) {
    WebPeer web("HTTP/1.1 200 OK\r\n\r\n<html>203.0.113.9</html>");
    config.webPort = web.Port();
    DiagSetConfig(&config);
    DiagRunTest(&worker, 2);
    EXPECT_NE(Report().find("Invalid http response\n"), std::string::npos) << Report();
}

TEST_F(DiagWorkerTest, WebServerThatRefuses) {
    config.webPort = TestPeer::RefusedPort();
    DiagSetConfig(&config);
    DiagRunTest(&worker, 2);
    EXPECT_NE(Report().find("Connect failed\n"), std::string::npos) << Report();
}

TEST(DiagConfig, BuiltInChecksTheFileServerTheFileClientLooksUp) {
    DiagSetConfig(nullptr);
    char16_t expected[256];
    const unsigned product = ProductGetId();
    DnsNameBuild(0, u"File", 1, product, 256, expected, product != 1 ? DNS_FLAG_ALWAYS_INDEX : 0);
    EXPECT_EQ(std::u16string(DiagGetConfig().servers[1]), std::u16string(expected));
}

TEST_F(DiagWorkerTest, CancelEndsTheRunningProgram) {
    DiagSetConfig(&config);
    OsProgramSetTable(s_sleeper, 2);
    std::thread run([&] { DiagWorkerRun(&worker); });
    // The limit only stops a broken build from hanging the run.
    for (unsigned waited = 0; !posted.Has("1:1:0") && waited < 60000; waited += 5)
        OsSleep(5);
    EXPECT_TRUE(posted.Has("1:1:0")) << "the second test never started";
    worker.cancel = true;
    OsEventSet(worker.cancelEvent);
    run.join();

    const std::string file = File();
    EXPECT_NE(file.find("adapters\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("'/bin/sleep 600' exit code 1"), std::string::npos) << file;
    EXPECT_EQ(file.find("Discovering external address"), std::string::npos)
        << "later tests skipped";
    EXPECT_NE(file.find("Test canceled\r\n<EOF>\r\n"), std::string::npos) << file;
    EXPECT_EQ(posted.messages.back(), "0:0:0") << "the dialog closes without the report";
}

TEST_F(DiagWorkerTest, ReportIsNotWrittenWhereItCannotBe) {
    DiagReport report;
    report.Printf("text\n");
    char16_t nowhere[1024];
    OsPathFromPosix(nowhere, 1024, "/nonexistent-folder/NetworkDiag.log");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DiagReportWrite(&report, nowhere));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "report cannot be written to /nonexistent-folder/NetworkDiag.log"),
              std::string::npos);

    // A link in the report's place is not followed, and the refusal is said.
    const std::string target = hostPath + ".elsewhere";
    std::remove(target.c_str());
    ASSERT_EQ(symlink(target.c_str(), hostPath.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DiagReportWrite(&report, path));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be written to " + hostPath),
              std::string::npos)
        << "a refused report left no word";
    EXPECT_NE(access(target.c_str(), F_OK), 0) << "written through the link";
    std::remove(hostPath.c_str());
}

TEST_F(DiagWorkerTest, DialogRunsHeadlessToTheEnd) {
    WebPeer web("HTTP/1.1 200 OK\r\n\r\n<body>x</body>");
    config.webPort = web.Port();
    DiagSetConfig(&config);
    OsProgramSetTable(s_helpers, 3);
    DiagRun(path);
    EXPECT_NE(File().find("Test complete\r\n<EOF>\r\n"), std::string::npos);
}

// The forms a run shows headless, and the texts of each.
struct Shown {
    std::vector<std::string> texts;
    static void Record(COsDlgForm* form, void* param) {
        std::string all = std::string(form->FormGetText(OS_MB_TEXT_ID)) + "\n";
        for (unsigned id = 0; id < 32; ++id)
            all += std::string(form->FormGetText(id)) + "\n";
        static_cast<Shown*>(param)->texts.push_back(all);
    }
};

// Nothing on this system opens a text file for the user: "View results" says where it is,
// on stderr and in a message box, with the path as the user's shell writes it.
TEST_F(DiagWorkerTest, ViewResultsSaysWhereTheReportIs) {
    WebPeer web("HTTP/1.1 200 OK\r\n\r\n<body>x</body>");
    config.webPort = web.Port();
    DiagSetConfig(&config);
    OsProgramSetTable(s_helpers, 3);
    Shown shown;
    OsDlgSetHeadlessHook(Shown::Record, &shown);
    OsDlgSetHeadlessAnswer(2); // the button, "View results" once the run is done
    testing::internal::CaptureStderr();
    DiagRun(path);
    const std::string err = testing::internal::GetCapturedStderr();
    OsDlgSetHeadlessAnswer(0);
    OsDlgSetHeadlessHook(nullptr, nullptr);
    const std::string where = "The network diagnostic report is in " + hostPath;
    EXPECT_NE(err.find(where + "\n"), std::string::npos) << err;
    ASSERT_EQ(shown.texts.size(), 2u) << "the diagnostic, then the message box";
    EXPECT_NE(shown.texts[1].find(where), std::string::npos) << shown.texts[1];
    EXPECT_NE(File().find("<EOF>"), std::string::npos);
}

} // namespace
