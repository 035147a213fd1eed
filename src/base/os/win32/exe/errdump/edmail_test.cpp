#include "base/os/win32/exe/errdump/edmail.h"

#include "base/os/win32/exe/errdump/edmailtest.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osreg.h"
#include "platform/os/osthread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace edmail_test {

namespace {

const char SENDER[] = "crash@tolvanor.test";
const char RECIPIENTS[] = "a@tolvanor.test;b@tolvanor.test; c@tolvanor.test";
const char DOMAIN[] = "mail.tolvanor.test";
const char SOURCE[] = "p:\\code\\base\\rtl\\array.cpp";

const std::vector<std::string> FULL_EXCHANGE = {"helo mail.tolvanor.test",
                                                "mail from:<crash@tolvanor.test>",
                                                "rcpt to:<a@tolvanor.test>",
                                                "rcpt to:<b@tolvanor.test>",
                                                "rcpt to:<c@tolvanor.test>",
                                                "data",
                                                "quit"};

// A report in a buffer roomy enough that nothing of it is cut.
constexpr unsigned REPORT_CAPACITY = 4096;
const char* SmallReport() {
    static char s_report[REPORT_CAPACITY] = "Report\r\n";
    return s_report;
}

std::string Header(const std::string& subject) {
    return "From: crash@tolvanor.test <crash@tolvanor.test>\r\n"
           "To: a@tolvanor.test;b@tolvanor.test; c@tolvanor.test\r\n"
           "Subject: " +
           subject + "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n";
}

class ErrMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ErrMailResetSettings();
        ASSERT_TRUE(
            ErrSetMailSettings("127.0.0.1", ERR_MAIL_DEFAULT_PORT, SENDER, RECIPIENTS, DOMAIN));
    }
    void TearDown() override { ErrMailResetSettings(); }

    // Mails report to server and waits for the outcome; 2 when the mail did not start.
    static unsigned Mail(const std::string& server, const char* report, unsigned capacity,
                         const char* notes, bool includeReply) {
        ErrMail* mail = ErrMailReport("Hv", server.c_str(), "Assertion", SOURCE, 42, notes,
                                      capacity, report, false, includeReply);
        if (!mail)
            return 2;
        EXPECT_TRUE(ErrMailWait(mail, OS_INFINITE));
        unsigned code = 2;
        EXPECT_TRUE(ErrMailExitCode(mail, &code));
        ErrMailEnd(mail);
        return code;
    }
};

TEST_F(ErrMailTest, DeliversTheReportWithStuffedDotsAndCrLfLines) {
    FakeSmtp server;
    server.Start();
    static char report[REPORT_CAPACITY] = "Crash line\r\n.hidden dot\r\n..two dots\r\n.\r\nend";
    ErrSetReplyAddress(u"player@home.test\r\n.\r\nrcpt to:<x>");
    const unsigned code =
        Mail(server.Server(), report, REPORT_CAPACITY, "first\n.dot note\r\nlast", true);
    server.Join();
    EXPECT_EQ(code, 0u) << "the server took the message";
    EXPECT_TRUE(server.selector) << "a port other than 25 gets the 0x08 byte first";
    // One helo for the three-line greeting, one rcpt per address, the blank skipped.
    EXPECT_EQ(server.commands, FULL_EXCHANGE);
    EXPECT_TRUE(server.messageEnded);
    EXPECT_EQ(server.message, Header("Error:Assertion Hv (array.cpp:42) (notes)") +
                                  "Crash line\r\n..hidden dot\r\n...two dots\r\n..\r\nend\r\n"
                                  "*--> Email from <--*\r\n"
                                  "player@home.test.rcpt to:<x>\r\n\r\n"
                                  "User notes:\r\nfirst\r\n..dot note\r\nlast\r\n\r\n");
}

TEST_F(ErrMailTest, ReplyAddressAndNotesFollowTheUser) {
    struct Case {
        const char16_t* reply;
        bool include;
        const char* notes;
        bool synchronous;
        const char* subject;
        const char* tail; // after the report
    };
    const Case cases[] = {
        {u"player@home.test", true, "", false, "Error:Assertion Hv (array.cpp:42)",
         "*--> Email from <--*\r\nplayer@home.test\r\n\r\n\r\n"},
        {u"player@home.test", false, "hi", false, "Error:Assertion Hv (array.cpp:42) (notes)",
         "*--> Email from <--*\r\ncrash@tolvanor.test\r\n\r\nUser notes:\r\nhi\r\n\r\n"},
        {u"", true, nullptr, false, "Error:Assertion Hv (array.cpp:42)",
         "*--> Email from <--*\r\ncrash@tolvanor.test\r\n\r\n\r\n"},
        {u"player@home.test", true, "", true, "Error:Assertion Hv (array.cpp:42)",
         "*--> Email from <--*\r\nplayer@home.test\r\n\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        ErrSetReplyAddress(c.reply);
        FakeSmtp server;
        server.Start();
        const char* report = SmallReport();
        if (c.synchronous) {
            EXPECT_EQ(ErrMailReport("Hv", server.Server().c_str(), "Assertion", SOURCE, 42, c.notes,
                                    REPORT_CAPACITY, report, true, c.include),
                      nullptr);
        } else {
            EXPECT_EQ(Mail(server.Server(), report, REPORT_CAPACITY, c.notes, c.include), 0u);
        }
        server.Join();
        EXPECT_EQ(server.message, Header(c.subject) + "Report\r\n\r\n" + c.tail);
    }
}

TEST_F(ErrMailTest, AnErrorReplyEndsTheExchangeAsFailed) {
    struct Case {
        const char* name;
        std::vector<std::string> greeting; // empty: the usual one
        FakeSmtpReply reply;
        size_t commandsBeforeQuit; // of the full exchange
        bool quitSent;
    };
    const Case cases[] = {
        {"greeting refused", {"554-not today\r\n554 no service\r\n"}, {"", ""}, 0, true},
        {"helo refused", {}, {"helo", "501 bad domain\r\n"}, 1, true},
        {"second recipient refused", {}, {"rcpt to:<b@", "550 no such user\r\n"}, 4, true},
        {"data answered 250", {}, {"data", "250 not now\r\n"}, 6, true},
        {"message rejected", {}, {".", "554 rejected\r\n"}, 6, true},
        {"closed after the message", {}, {".", ""}, 6, false},
        {"closed after mail from", {}, {"mail from", ""}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSmtp server;
        if (!c.greeting.empty())
            server.greeting = c.greeting;
        if (!c.reply.command.empty())
            server.replies.push_back(c.reply);
        server.Start();
        const char* report = SmallReport();
        EXPECT_EQ(Mail(server.Server(), report, REPORT_CAPACITY, "", true), 1u);
        server.Join();
        std::vector<std::string> expected(FULL_EXCHANGE.begin(),
                                          FULL_EXCHANGE.begin() + c.commandsBeforeQuit);
        if (c.quitSent)
            expected.push_back("quit");
        EXPECT_EQ(server.commands, expected);
    }
}

TEST_F(ErrMailTest, ServerTextGivesHostAndPort) {
    // The port is read with automatic base: decimal, hexadecimal after "0x", octal after "0".
    const char* const reaching[] = {"127.0.0.1:%u", "127.0.0.1:0x%x", "127.0.0.1:0%o",
                                    "localhost:%u"};
    const char* report = SmallReport();
    for (const char* format : reaching) {
        FakeSmtp server;
        server.Start();
        char text[64];
        snprintf(text, sizeof(text), format, server.Port());
        SCOPED_TRACE(text);
        EXPECT_EQ(Mail(text, report, REPORT_CAPACITY, "", true), 0u);
        server.Join();
        EXPECT_EQ(server.commands, FULL_EXCHANGE);
    }
    const std::string refused[] = {
        "",
        ":2525",
        "127.0.0.1:",
        "127.0.0.1:0",
        "127.0.0.1:70000",
        "127.0.0.1:25x",
        "127.0.0.1:-1",
        std::string(200, 'h').append(":25"),
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ErrMailReport("Hv", text.c_str(), "Assertion", SOURCE, 1, "", REPORT_CAPACITY,
                                report, false, true),
                  nullptr);
    }
}

TEST_F(ErrMailTest, AFullReportIsCutBeforeTheParameterBlock) {
    FakeSmtp server;
    server.Start();
    // With an aligned buffer of 2332 + 72 bytes the block would start at byte 72, so the
    // report keeps its first 71 bytes.
    alignas(8) static char report[ERR_MAIL_BLOCK_RESERVE + 72];
    for (unsigned i = 0; i + 1 < sizeof(report); ++i)
        report[i] = char('0' + i % 10);
    EXPECT_EQ(Mail(server.Server(), report, sizeof(report), "", false), 0u);
    server.Join();
    const std::string header = Header("Error:Assertion Hv (array.cpp:42)");
    ASSERT_GT(server.message.size(), header.size() + 71);
    EXPECT_EQ(server.message.substr(header.size(), 73), std::string(report, 71).append("\r\n"));
}

TEST_F(ErrMailTest, EndStopsAnExchangeThatGetsNoAnswer) {
    FakeSmtp server;
    server.silent = true;
    server.Start();
    const char* report = SmallReport();
    ErrMail* mail = ErrMailReport("Hv", server.Server().c_str(), "Exception", SOURCE, 1, "",
                                  REPORT_CAPACITY, report, false, true);
    ASSERT_NE(mail, nullptr);
    server.WaitForClient();
    EXPECT_FALSE(ErrMailWait(mail, 0)) << "nothing ends an exchange with a silent server";
    ErrMailEnd(mail);
    server.Join(); // returns only because the mail closed its connection
    EXPECT_TRUE(server.commands.empty());
}

TEST_F(ErrMailTest, MailIsOffUntilConfigured) {
    const char* report = SmallReport();
    char text[64];
    ASSERT_TRUE(ErrMailGetServer(text, sizeof(text)));
    EXPECT_STREQ(text, "127.0.0.1:6112");

    struct Case {
        const char* host;
        unsigned port;
        const char* sender;
        const char* recipients;
        const char* domain;
        bool on;
    };
    const Case cases[] = {
        {"mail.test", 25, SENDER, RECIPIENTS, nullptr, true},
        {"", 25, SENDER, RECIPIENTS, DOMAIN, false},
        {nullptr, 25, SENDER, RECIPIENTS, DOMAIN, false},
        {"mail test", 25, SENDER, RECIPIENTS, DOMAIN, false},
        {"mail.test:25", 25, SENDER, RECIPIENTS, DOMAIN, false},
        {"mail.test", 0, SENDER, RECIPIENTS, DOMAIN, false},
        {"mail.test", 65536, SENDER, RECIPIENTS, DOMAIN, false},
        {"mail.test", 25, "", RECIPIENTS, DOMAIN, false},
        {"mail.test", 25, "a<b>@x.test", RECIPIENTS, DOMAIN, false},
        {"mail.test", 25, SENDER, " ; ;", DOMAIN, false},
        {"mail.test", 25, SENDER, "a@x.test\r\nrcpt to:<b@x.test>", DOMAIN, false},
        {"mail.test", 25, "nobody", RECIPIENTS, nullptr, false},
        {"mail.test", 25, SENDER, RECIPIENTS, "bad domain", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(null)");
        EXPECT_EQ(ErrSetMailSettings(c.host, c.port, c.sender, c.recipients, c.domain), c.on);
        EXPECT_EQ(ErrMailGetServer(text, sizeof(text)), c.on);
    }

    ErrMailResetSettings();
    EXPECT_FALSE(ErrMailGetServer(text, sizeof(text)));
    EXPECT_STREQ(text, "");
    FakeSmtp server;
    server.Start();
    EXPECT_EQ(ErrMailReport("Hv", server.Server().c_str(), "Assertion", SOURCE, 1, "",
                            REPORT_CAPACITY, report, false, true),
              nullptr);
    server.Stop();
    EXPECT_FALSE(server.connected) << "mail that is off never connects";
}

TEST_F(ErrMailTest, SettingsComeFromTheProgramsRegistryFolder) {
    const char* dir = getenv("HV_TEST_DIR");
    ASSERT_NE(dir, nullptr);
    const std::string folder = std::string(dir) + "/errmail-registry";
    OsRegSetStoreFolder(folder.c_str());
    const char16_t key[] = u"Software\\Tolvanor\\Halvorn\\CrashMail";
    char text[64];

    ErrLoadMailSettings();
    EXPECT_FALSE(ErrMailGetServer(text, sizeof(text))) << "no key: mail off";

    OsRegKey* handle = OsRegCreateKey(OS_REG_ROOT_USER, key, OS_KEY_ALL_ACCESS);
    ASSERT_NE(handle, nullptr);
    OsRegWriteString(handle, u"Host", u"reports.tolvanor.test");
    OsRegWriteString(handle, u"From", u"crash@tolvanor.test");
    ErrLoadMailSettings();
    EXPECT_FALSE(ErrMailGetServer(text, sizeof(text))) << "no recipients: mail off";

    OsRegWriteString(handle, u"To", u"dev@tolvanor.test");
    ErrLoadMailSettings();
    EXPECT_TRUE(ErrMailGetServer(text, sizeof(text)));
    EXPECT_STREQ(text, "reports.tolvanor.test:6112") << "the report server's port by default";

    OsRegWriteDword(handle, u"Port", 2525);
    ErrLoadMailSettings();
    EXPECT_TRUE(ErrMailGetServer(text, sizeof(text)));
    EXPECT_STREQ(text, "reports.tolvanor.test:2525");
    OsRegCloseKey(handle);
    OsRegDeleteKey(OS_REG_ROOT_USER, key);
    OsRegUseSettingsDir();
}

} // namespace

} // namespace edmail_test
