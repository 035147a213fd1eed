#include "platform/os/osprogram.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// "ipconfig /all" and "netstat -n" become their Linux counterparts; both route traces
// become tracepath. "dxdiag" has none.
const OsProgramEntry s_builtIn[] = {
    {"ipconfig", "ip", {"address", nullptr}, false},
    {"netstat", "ss", {"-tan", nullptr}, false},
    {"tracert", "tracepath", {"-n", nullptr}, true},
    {"pathping", "tracepath", {"-n", nullptr}, true},
};

const OsProgramEntry* s_table = s_builtIn;
unsigned s_count = sizeof(s_builtIn) / sizeof(s_builtIn[0]);

const char* const s_folders[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};

bool FindProgram(const char* program, std::string* path) {
    if (program[0] == '/') {
        *path = program;
        return access(program, X_OK) == 0;
    }
    for (const char* folder : s_folders) {
        *path = std::string(folder) + "/" + program;
        if (access(path->c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text;; ++p) {
        if (!*p || *p == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (!*p)
                return words;
        } else {
            word += *p;
        }
    }
}

const OsProgramEntry* FindEntry(const std::vector<std::string>& words) {
    const OsProgramEntry* entry = nullptr;
    for (unsigned i = 0; i < s_count && !words.empty(); ++i) {
        if (!strcasecmp(s_table[i].command, words[0].c_str()))
            entry = &s_table[i];
    }
    return entry && entry->program ? entry : nullptr;
}

// The program and its arguments that stand for the command; empty when none does.
std::vector<std::string> Counterpart(const char* commandLine) {
    const std::vector<std::string> words = Words(commandLine);
    const OsProgramEntry* entry = FindEntry(words);
    if (!entry)
        return {};
    std::vector<std::string> args{entry->program};
    for (const char* const* arg = entry->args; *arg; ++arg)
        args.push_back(*arg);
    if (entry->target && words.size() > 1)
        args.push_back(words.back());
    return args;
}

} // namespace

void OsProgramSetTable(const OsProgramEntry* table, unsigned count) {
    s_table = table ? table : s_builtIn;
    s_count = table ? count : unsigned(sizeof(s_builtIn) / sizeof(s_builtIn[0]));
}

std::string OsProgramDescribe(const char* commandLine) {
    std::string text;
    for (const std::string& word : Counterpart(commandLine))
        text += (text.empty() ? "" : " ") + word;
    return text;
}

int OsProgramStart(const char* commandLine, int* outFd, int* errFd) {
    std::vector<std::string> args = Counterpart(commandLine);
    if (args.empty())
        return OS_PROGRAM_NONE;
    std::string path;
    if (!FindProgram(args[0].c_str(), &path)) {
        errno = ENOENT;
        return -1;
    }
    args[0] = path;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC))
        return -1;
    if (pipe2(err, O_CLOEXEC)) {
        close(out[0]);
        close(out[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (result) {
        close(out[0]);
        close(err[0]);
        errno = result;
        return -1;
    }
    *outFd = out[0];
    *errFd = err[0];
    return pid;
}

int OsProgramRead(int fd, void* buffer, size_t bytes) {
    for (;;) {
        const ssize_t got = read(fd, buffer, bytes);
        if (got >= 0 || errno != EINTR)
            return int(got);
    }
}

void OsProgramClose(int fd) {
    if (fd >= 0)
        close(fd);
}

bool OsProgramPoll(int pid, int* exitCode) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == 0)
        return false;
    if (done < 0) {
        *exitCode = -1;
        return true;
    }
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

void OsProgramKill(int pid) {
    if (pid > 0)
        kill(pid, SIGKILL);
}
