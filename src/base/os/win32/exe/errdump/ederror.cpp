#include "base/os/win32/exe/errdump/errapi.h"

#include <cstdio>
#include <cstdlib>

// Minimal report until the full crash report is in place.
void ErrAssertFailed(const char* expr, const char* file, int line) {
    if (!file)
        file = "p:\\code\\base\\os\\win32\\exe\\errdump\\ederror.cpp";
    std::fprintf(stderr, "Assertion: %s\n%s(%d)\n", expr ? expr : "", file, line);
    std::fflush(stderr);
    std::_Exit(1);
}
