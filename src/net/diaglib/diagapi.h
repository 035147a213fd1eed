// The network diagnostic: a small dialog that runs six tests on a worker thread (the
// system's network tools, an address-echo web request, connections to the game's servers,
// route traces and the DirectX report) and writes what they learn to "NetworkDiag.log".
// The hosts and ports it tries are configuration; tests point them at loopback peers.
#pragma once

#include <cstdint>

struct DiagReport;
struct OsEvent;
struct OsThread;

constexpr unsigned DIAG_TESTS = 6;

struct DiagConfig {
    const char16_t* echoHost;   // the address-echo web service, asked on webPort
    const char16_t* servers[4]; // diagnostic host, file server, login server, partner gateway
    const char16_t* routeHost;  // traced to every address it resolves to
    unsigned ports[2];          // tried on every server: 6112 and 80
    unsigned webPort;           // 80
    uint32_t lookupWaitMs;      // 10 s before a lookup or request is given up
};

// clang-format off
void            DiagRun(const char16_t* reportPath);  // returns when the dialog has closed
const char16_t* DiagGetLogName();                     // "NetworkDiag.log"
// Runs a program of the system with its output and errors captured into the report;
// a set cancel event ends it.
void            DiagExecRun(const char* command, DiagReport* report, OsEvent* cancelEvent);
OsThread*       DiagExecStart(const char* command, DiagReport* report, OsEvent* cancelEvent); // thread "Exec"

void            DiagSetConfig(const DiagConfig* config); // null: the built-in hosts
const DiagConfig& DiagGetConfig();
// clang-format on
