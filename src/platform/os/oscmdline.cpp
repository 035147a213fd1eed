#include "platform/os/oscmdline.h"

#include "platform/os/osutf8.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::u16string& CmdLine() {
    static std::u16string s_cmdLine;
    return s_cmdLine;
}

bool NeedsQuotes(const std::u16string& arg) {
    if (arg.empty())
        return true;
    for (char16_t c : arg) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x1A)
            return true;
    }
    return false;
}

// Where name starts in a switch token (case-blind), or null.
char* FindSwitchName(char* arg, const char* name) {
    if (arg[0] != '-' && arg[0] != '/')
        return nullptr;
    const size_t length = std::strlen(name);
    for (char* at = arg + 1; *at; ++at) {
        size_t i = 0;
        while (i < length && at[i] &&
               std::tolower(uint8_t(at[i])) == std::tolower(uint8_t(name[i])))
            ++i;
        if (i == length)
            return at;
    }
    return nullptr;
}

void Blank(char* text) {
    for (; *text; ++text)
        *text = '*';
}

} // namespace

void OsCmdLineCapture(int argc, const char* const argv[]) {
    std::u16string& line = CmdLine();
    line.clear();
    for (int i = 0; i < argc; ++i) {
        if (!argv[i])
            break;
        std::u16string arg;
        OsUtf8AppendUtf16(&arg, argv[i]);
        std::erase(arg, u'"');
        if (i)
            line += u' ';
        if (NeedsQuotes(arg)) {
            line += u'"';
            line += arg;
            line += u'"';
        } else {
            line += arg;
        }
    }
}

const char16_t* OsCmdLineGet() {
    return CmdLine().c_str();
}

void OsCmdLineHideValue(int argc, char* argv[], const char* name) {
    for (int i = 1; i < argc && argv[i]; ++i) {
        char* at = FindSwitchName(argv[i], name);
        if (!at)
            continue;
        char* value = at + std::strlen(name);
        if (*value == ':' || *value == '=')
            ++value;
        if (*value) {
            Blank(value);
        } else if (i + 1 < argc && argv[i + 1]) {
            // The switch waits for its value in the next argument.
            Blank(argv[++i]);
        }
    }
}
