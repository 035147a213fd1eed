#include "platform/os/osshellurl.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr size_t MAX_URL_BYTES = 2048;

struct ShellState {
    std::mutex mutex;
    std::deque<std::string> requests;
    bool launch = false;
    std::string program = "xdg-open";
};

ShellState& GetShell() {
    static ShellState s_shell;
    return s_shell;
}

bool HasPrefixNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != *prefix)
            return false;
    }
    return true;
}

} // namespace

bool OsShellIsOpenableUrl(const char* url) {
    if (!url)
        return false;
    size_t schemeBytes;
    if (HasPrefixNoCase(url, "https://"))
        schemeBytes = 8;
    else if (HasPrefixNoCase(url, "http://"))
        schemeBytes = 7;
    else
        return false;
    size_t bytes = std::strlen(url);
    if (bytes == schemeBytes || bytes > MAX_URL_BYTES)
        return false;
    for (size_t i = 0; i < bytes; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= 0x20 || c >= 0x7F)
            return false;
    }
    return true;
}

int OsShellRunOpener(const char* program, const char* url, bool wait) {
    if (!program || !*program || !url)
        return -1;
    std::string programCopy(program);
    std::string urlCopy(url);
    char* argv[] = {programCopy.data(), urlCopy.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, programCopy.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    if (!wait) {
        // Reap the opener whenever it ends so it does not linger as a zombie.
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return 0;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OsShellOpenUrl(const char* url) {
    if (!OsShellIsOpenableUrl(url))
        return false;
    ShellState& shell = GetShell();
    std::string program;
    {
        std::lock_guard<std::mutex> lock(shell.mutex);
        shell.requests.emplace_back(url);
        if (shell.requests.size() > OS_SHELL_KEPT_REQUESTS)
            shell.requests.pop_front();
        if (!shell.launch)
            return true;
        program = shell.program;
    }
    return OsShellRunOpener(program.c_str(), url, false) == 0;
}

void OsShellSetLaunch(bool launch, const char* program) {
    ShellState& shell = GetShell();
    std::lock_guard<std::mutex> lock(shell.mutex);
    shell.launch = launch;
    shell.program = program && *program ? program : "xdg-open";
}

unsigned OsShellRequestCount() {
    ShellState& shell = GetShell();
    std::lock_guard<std::mutex> lock(shell.mutex);
    return unsigned(shell.requests.size());
}

bool OsShellGetRequest(unsigned index, char* dst, size_t bytes) {
    if (!dst || !bytes)
        return false;
    dst[0] = 0;
    ShellState& shell = GetShell();
    std::lock_guard<std::mutex> lock(shell.mutex);
    if (index >= shell.requests.size())
        return false;
    const std::string& url = shell.requests[index];
    if (url.size() >= bytes)
        return false;
    std::memcpy(dst, url.c_str(), url.size() + 1);
    return true;
}

void OsShellClearRequests() {
    ShellState& shell = GetShell();
    std::lock_guard<std::mutex> lock(shell.mutex);
    shell.requests.clear();
}
