#include "platform/os/osshellitem.h"

#include "platform/os/osfileio.h"
#include "platform/os/osshellurl.h"
#include "platform/os/ossys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ShellItems {
    std::mutex mutex;
    std::string machineRoot; // "" is "/"
};

ShellItems& TheShellItems() {
    static ShellItems s_items;
    return s_items;
}

bool CopyOut(const std::string& text, char* dst, size_t bytes) {
    if (text.size() >= bytes) {
        if (bytes)
            dst[0] = 0;
        return false;
    }
    memcpy(dst, text.c_str(), text.size() + 1);
    return true;
}

bool Absent(char* dst, size_t bytes) {
    if (bytes)
        dst[0] = 0;
    return false;
}

// $variable when it holds an absolute path, else the home folder joined with fallback.
bool UserFolder(const char* variable, const char* fallback, std::string* out) {
    const char* value = getenv(variable);
    if (value && value[0] == '/') {
        *out = value;
    } else {
        char home[4096];
        if (!OsSysHomeDir(home, sizeof(home)))
            return false;
        *out = std::string(home) + "/" + fallback;
    }
    while (out->size() > 1 && out->back() == '/')
        out->pop_back();
    return true;
}

std::string MachinePath(const char* below) {
    ShellItems& state = TheShellItems();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.machineRoot + below;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HasControl(const char* text) {
    for (; *text; ++text) {
        if (static_cast<unsigned char>(*text) < 0x20 || *text == 0x7F)
            return true;
    }
    return false;
}

// A value of a desktop entry: backslashes are its escape character.
std::string EntryValue(const char* text) {
    std::string out;
    for (; *text; ++text) {
        if (*text == '\\')
            out += '\\';
        out += *text;
    }
    return out;
}

// One argument of an Exec line: quoted, with the quoting escapes, and % doubled as the
// field codes demand; EntryValue then escapes the backslashes once more.
std::string ExecArgument(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

bool WriteFile(const char* path, const std::string& text, mode_t mode) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    // An existing file keeps its old mode through O_TRUNC; the new one must not be looser.
    ok = ok && fchmod(fd, mode) == 0;
    if (close(fd) != 0)
        ok = false;
    if (!ok)
        unlink(path);
    return ok;
}

} // namespace

bool OsShellGetFolder(OsShellFolder folder, bool create, char* dst, size_t bytes) {
    std::string path;
    bool mayCreate = create;
    switch (folder) {
    case OS_SHELL_USER_PROGRAMS:
        if (!UserFolder("XDG_DATA_HOME", ".local/share", &path))
            return Absent(dst, bytes);
        path += "/applications";
        break;
    case OS_SHELL_COMMON_PROGRAMS:
        path = MachinePath("/usr/local/share/applications");
        break;
    case OS_SHELL_USER_DESKTOP:
        if (!UserFolder("XDG_DESKTOP_DIR", "Desktop", &path))
            return Absent(dst, bytes);
        mayCreate = false;
        break;
    case OS_SHELL_DOCUMENTS:
        if (!UserFolder("XDG_DOCUMENTS_DIR", "Documents", &path))
            return Absent(dst, bytes);
        break;
    case OS_SHELL_PROGRAM_FILES:
        path = MachinePath("/opt");
        break;
    default:
        return Absent(dst, bytes);
    }
    if (!IsFolder(path) && !(mayCreate && OsSysMakeDirs(path.c_str()) && IsFolder(path)))
        return Absent(dst, bytes);
    return CopyOut(path, dst, bytes);
}

void OsShellSetMachineRoot(const char* root) {
    ShellItems& state = TheShellItems();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.machineRoot = root ? root : "";
    while (!state.machineRoot.empty() && state.machineRoot.back() == '/')
        state.machineRoot.pop_back();
}

bool OsShellWriteLauncher(const char* path, const char* name, const char* target,
                          const char* arguments) {
    if (!path || !name || !target || !*target)
        return false;
    if (!arguments)
        arguments = "";
    if (HasControl(name) || HasControl(target) || HasControl(arguments))
        return false;
    std::string exec = ExecArgument(target);
    for (const char* p = arguments; *p;) {
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        if (end != p) {
            exec += ' ';
            exec += ExecArgument(std::string(p, end));
        }
        p = end;
    }
    const std::string text =
        "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + EntryValue(name) +
        "\nExec=" + EntryValue(exec.c_str()) + "\nTerminal=false\n";
    return WriteFile(path, text, 0755);
}

bool OsShellWriteWebLink(const char* path, const char* url) {
    if (!path || !OsShellIsOpenableUrl(url))
        return false;
    return WriteFile(path, std::string("[InternetShortcut]\nURL=") + url + "\n", 0644);
}

bool OsShellIsAdmin() {
    return geteuid() == 0;
}

bool OsShellMarkProgram(const char* path) {
    return path && OsFileChangeMode(path, [](unsigned) { return 0755u; });
}
