// The diagnostic's worker and its six tests. Lookups and connections report on the
// platform's threads; each hands its result over and signals the test event, and the
// worker waits for that or for the cancel event, never past the point where a callback
// could still touch what it waits on.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/exetime.h"
#include "base/rtl/mem.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"
#include "base/services/dnsname.h"
#include "net/diaglib/diagint.h"
#include "platform/os/osfileio.h"
#include "platform/os/osprogram.h"
#include "platform/os/ossys.h"
#include "platform/os/osthread.h"

namespace {

constexpr uint32_t STEP_WAIT_MS = 1000;
constexpr unsigned SOCKET_BUFFER_BYTES = 4096;
constexpr unsigned ROUTE_WINDOWS_CLASS = 3; // NT 5.1 and later, and every other system

constexpr unsigned HOST_CHARS = 256;

// The file server checked is the first one the file client looks up, under the base domain
// in force when the diagnostic first runs.
const DiagConfig& BuiltIn() {
    static char16_t fileHost[HOST_CHARS];
    static const DiagConfig s_builtIn = [] {
        const unsigned product = ProductGetId();
        DnsNameBuild(0, u"File", 1, product, HOST_CHARS, fileHost,
                     product != 1 ? DNS_FLAG_ALWAYS_INDEX : 0);
        return DiagConfig{
            u"ip.halvorn.net",
            {u"diag.halvorn.net", fileHost, u"login.halvorn.net", u"gateway.halvorn.net"},
            u"route.halvorn.net",
            {6112, 80},
            80,
            10000,
        };
    }();
    return s_builtIn;
}

const DiagConfig* s_config = nullptr; // null: the built-in one

const DiagConfig& Config() {
    return s_config ? *s_config : BuiltIn();
}

const char* const s_labels[DIAG_TESTS] = {
    "Gathering adapter settings",   "Detecting network connections", "Discovering external address",
    "Checking server connectivity", "Tracing network paths",         "Running DirectX diagnostic",
};

const char* const s_routeCommands[] = {"tracert -w 500", "tracert -w 500", "pathping -w 500 -q 3",
                                       "pathping -w 500 -q 3 -4"};

void Separator(DiagReport* report) {
    report->Append(
        "==============================================================================\n", 79);
}

void Heading(DiagReport* report, const char* title) {
    report->Append("\n", 1);
    Separator(report);
    report->Printf("= %s\n", title);
    Separator(report);
}

// Waits for the test event; after the time given (or a cancel) it calls stop once and then
// waits for the event in 1-second steps, as the callback must still come.
void WaitTestEvent(DiagWorker* worker, uint32_t ms, void (*stop)(void*), void* param) {
    OsEvent* const events[2] = {worker->testEvent, worker->cancelEvent};
    if (OsEventWaitAny(events, 2, ms) == 0)
        return;
    stop(param);
    while (!OsEventWait(worker->testEvent, STEP_WAIT_MS)) {
    }
}

struct Lookup {
    DiagWorker* worker;
    uint32_t id;
    std::vector<ExeAddr> addrs;
};

void LookupDone(void* param, const char16_t*, unsigned count, const ExeAddr addrs[]) {
    Lookup* lookup = static_cast<Lookup*>(param);
    lookup->addrs.assign(addrs, addrs + count);
    OsEventSet(lookup->worker->testEvent);
}

void LookupStop(void* param) {
    ExeAddrLookupCancel(LookupDone, static_cast<Lookup*>(param)->id);
}

std::vector<ExeAddr> Resolve(DiagWorker* worker, const char16_t* host, unsigned port) {
    Lookup lookup{worker, 0, {}};
    ExeAddrLookup(&lookup.id, LookupDone, host, port, &lookup);
    WaitTestEvent(worker, Config().lookupWaitMs, LookupStop, &lookup);
    if (lookup.addrs.empty())
        worker->report.Printf("%S - address lookup failed\n", host);
    return lookup.addrs;
}

// One socket of the web request or the connection attempts.
struct Attempt {
    Attempt(DiagWorker* owner, bool isWeb, const ExeAddr& target)
        : worker(owner), web(isWeb), addr(target) {}
    DiagWorker* worker;
    std::atomic<unsigned>* open =
        nullptr; // attempts still running; the last signals the test event
    bool web;
    ExeAddr addr;
    std::atomic<ExeSocket*> socket{nullptr};
    std::atomic<bool> connected{false};
    std::atomic<bool> ended{false};
    TArray<char> answer; // web: what the server sent, on the socket thread only
};

void AttemptEnded(Attempt* attempt) {
    attempt->ended = true;
    if (attempt->open->fetch_sub(1) == 1)
        OsEventSet(attempt->worker->testEvent);
}

void ConnectLine(Attempt* attempt, bool succeeded) {
    char16_t text[32];
    ExeAddrToString(&attempt->addr, text, 32, EXE_ADDR_FORMAT_HOST_PORT);
    attempt->worker->report.Printf("% 20S - connect %s\n", text,
                                   succeeded ? "succeeded" : "failed");
}

void WebAnswer(Attempt* attempt) {
    attempt->answer.Add(0);
    const char* text = attempt->answer.Ptr();
    const char* body = StrStrA(text, "<body>");
    const char* end = body ? StrStrA(body, "</body>") : nullptr;
    if (!body || !end) {
        attempt->worker->report.Printf("Invalid http response\n");
        return;
    }
    body += 6;
    attempt->worker->report.Printf("%.*s\n\n", int(end - body), body);
}

bool AttemptNotify(ExeSocket* socket, unsigned code, void* record, uintptr_t* user) {
    if (code == EXE_SOCKET_CONNECTED || code == EXE_SOCKET_CONNECT_FAILED)
        *user =
            reinterpret_cast<uintptr_t>(static_cast<ExeSocketConnectRecord*>(record)->connectParam);
    Attempt* attempt = reinterpret_cast<Attempt*>(*user);
    switch (code) {
    case EXE_SOCKET_CONNECT_FAILED:
        if (attempt->web)
            attempt->worker->report.Printf("Connect failed\n");
        else
            ConnectLine(attempt, false);
        AttemptEnded(attempt);
        return true;
    case EXE_SOCKET_CONNECTED:
        attempt->socket = socket;
        attempt->connected = true;
        if (!attempt->web) {
            ConnectLine(attempt, true);
            return false; // a connection that stands is closed again
        }
        return true;
    case EXE_SOCKET_READ: {
        auto* read = static_cast<ExeSocketReadRecord*>(record);
        attempt->answer.Append(reinterpret_cast<const char*>(read->data), read->bytes);
        read->consumed = read->bytes;
        return true;
    }
    case EXE_SOCKET_DISCONNECTED:
        if (attempt->web)
            WebAnswer(attempt);
        ExeSocketClose(socket);
        AttemptEnded(attempt);
        return true;
    default:
        return true;
    }
}

void AttemptsStop(void* param) {
    auto* attempts = static_cast<std::vector<Attempt*>*>(param);
    for (Attempt* attempt : *attempts) {
        ExeSocket* socket = attempt->socket.load();
        if (attempt->connected && !attempt->ended && socket)
            ExeSocketDisconnect(socket, true);
    }
}

// Opens every attempt and waits until each has ended.
void RunAttempts(DiagWorker* worker, std::vector<Attempt*>* attempts, const std::string& first) {
    std::atomic<unsigned> open{unsigned(attempts->size()) + 1};
    for (Attempt* attempt : *attempts) {
        attempt->open = &open;
        uint32_t id = 0;
        ExeSocketOpen(&id, &attempt->addr, AttemptNotify, nullptr, attempt, first.data(),
                      unsigned(first.size()), nullptr, nullptr, SOCKET_BUFFER_BYTES,
                      SOCKET_BUFFER_BYTES);
        if (!id)
            AttemptEnded(attempt); // not even a socket: nothing will report
    }
    if (open.fetch_sub(1) != 1)
        WaitTestEvent(worker, Config().lookupWaitMs, AttemptsStop, attempts);
    for (Attempt* attempt : *attempts)
        delete attempt;
    attempts->clear();
}

void TestWeb(DiagWorker* worker) {
    const std::vector<ExeAddr> addrs = Resolve(worker, Config().echoHost, Config().webPort);
    if (addrs.empty())
        return;
    char host[256];
    StrToUtf8(host, Config().echoHost, sizeof(host));
    TArray<char> request;
    StrAppendPrintfA(&request, "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", host);
    std::vector<Attempt*> attempts{new Attempt(worker, true, addrs[0])};
    ExeAddrSetPort(Config().webPort, &attempts[0]->addr);
    RunAttempts(worker, &attempts, std::string(request.Ptr(), request.Count() - 1));
}

void TestConnectivity(DiagWorker* worker) {
    for (const char16_t* server : Config().servers) {
        if (worker->cancel)
            return;
        worker->report.Printf("%S\n", server);
        const std::vector<ExeAddr> addrs = Resolve(worker, server, Config().ports[0]);
        std::vector<Attempt*> attempts;
        for (const unsigned port : Config().ports) {
            for (ExeAddr addr : addrs) {
                ExeAddrSetPort(port, &addr);
                attempts.push_back(new Attempt(worker, false, addr));
            }
        }
        if (!attempts.empty())
            RunAttempts(worker, &attempts, std::string());
    }
}

void TestRoute(DiagWorker* worker) {
    const std::vector<ExeAddr> addrs = Resolve(worker, Config().routeHost, 0);
    std::vector<DiagReport*> outputs;
    std::vector<OsThread*> threads;
    for (const ExeAddr& addr : addrs) {
        char16_t text[32];
        ExeAddrToString(&addr, text, 32, EXE_ADDR_FORMAT_HOST);
        TArray<char> command;
        StrAppendPrintfA(&command, "%s %S", s_routeCommands[ROUTE_WINDOWS_CLASS], text);
        outputs.push_back(new DiagReport);
        threads.push_back(DiagExecStart(command.Ptr(), outputs.back(), worker->cancelEvent));
    }
    for (size_t i = 0; i < threads.size(); ++i) {
        ExeThreadJoin(threads[i]);
        const char* text = outputs[i]->Text();
        worker->report.Append(text, StrLenA(text));
        delete outputs[i];
    }
}

// The DirectX report has no counterpart here: its command runs nothing and the file stays empty.
void TestDirectX(DiagWorker* worker) {
    char folder[512];
    if (!OsPathTempDir(folder, sizeof(folder)))
        return;
    char path[600];
    int file = -1;
    for (unsigned tries = 0; tries < 16 && file < 0; ++tries) {
        uint16_t unique = 0;
        OsSysRandomBytes(&unique, sizeof(unique));
        StrPrintfA(path, sizeof(path), "%s/HVT%04X.tmp", folder, unsigned(unique));
        file = OsFileOpenShared(path, OS_FILE_ACCESS_WRITE | OS_FILE_ACCESS_READ,
                                OS_FILE_SHARE_READ, OS_FILE_CREATE_NEW);
    }
    if (file < 0)
        return;
    OsFileCloseShared(file);
    TArray<char> command;
    StrAppendPrintfA(&command, "dxdiag /whql:off /t %s", path);
    DiagExecRun(command.Ptr(), &worker->report, worker->cancelEvent);
    file = OsFileOpenShared(path, OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ | OS_FILE_SHARE_WRITE,
                            OS_FILE_OPEN_EXISTING);
    OsFileStatus status{};
    if (file < 0 || !OsFileGetStatus(file, &status)) {
        worker->report.Printf("Error %u: unable to read file %s\n", unsigned(errno), path);
    } else {
        TArray<char> bytes;
        bytes.SetCount(unsigned(status.size));
        uint32_t done = 0;
        if (OsFileReadAt(file, 0, bytes.Ptr(), bytes.Count(), &done))
            worker->report.Append(bytes.Ptr(), done);
    }
    OsFileCloseShared(file);
    OsPathDeleteFile(path);
}

} // namespace

void DiagSetConfig(const DiagConfig* config) {
    s_config = config;
}

const DiagConfig& DiagGetConfig() {
    return Config();
}

const char* DiagTestLabel(unsigned test) {
    ASSERT(test < DIAG_TESTS);
    return s_labels[test];
}

void DiagRunTest(DiagWorker* worker, unsigned test) {
    switch (test) {
    case 0:
        DiagExecRun("ipconfig /all", &worker->report, worker->cancelEvent);
        break;
    case 1:
        DiagExecRun("netstat -n", &worker->report, worker->cancelEvent);
        break;
    case 2:
        TestWeb(worker);
        break;
    case 3:
        TestConnectivity(worker);
        break;
    case 4:
        TestRoute(worker);
        break;
    case 5:
        TestDirectX(worker);
        break;
    default:
        FATAL("test < DIAG_TESTS");
    }
}

void DiagWorkerRun(DiagWorker* worker) {
    DiagReport& report = worker->report;
    report.Printf("Tolvanor diagnostic utility [%u]\n\n", ProductGetBuild());
    unsigned major = 0;
    unsigned minor = 0;
    OsSysKernelVersion(&major, &minor);
    report.Printf("Linux kernel version: %u.%u\n\n", major, minor);
    for (unsigned test = 0; test < DIAG_TESTS && !worker->cancel; ++test) {
        worker->post(worker->postParam, DIAG_MSG_TEST, test, 0);
        Heading(&report, s_labels[test]);
        const uint32_t start = ExeTimeGetMs();
        DiagRunTest(worker, test);
        report.Printf("Completed in %3.2f seconds\n\n", double(ExeTimeGetMs() - start) / 1000.0);
        worker->post(worker->postParam, DIAG_MSG_TEST, test, 1);
    }
    const bool canceled = worker->cancel;
    Heading(&report, "Result");
    report.Printf("Test %s\n<EOF>\n", canceled ? "canceled" : "complete");
    DiagReportWrite(&report, worker->reportPath);
    if (canceled)
        worker->post(worker->postParam, DIAG_MSG_STOPPED, 0, 0);
    else
        worker->post(worker->postParam, DIAG_MSG_STATE, DIAG_STATE_DONE, 0);
}
