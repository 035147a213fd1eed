#include "platform/os/oscmdline.h"

#include "platform/os/osutf8.h"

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
