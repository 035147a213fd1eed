// Fatal checks of programming errors. The check lives here, below everything that asserts;
// the routine behind it is the crash report's (errapi.h), which writes the report and ends
// the process with exit code 1.
#pragma once

// Never returns; a null file stands for this module's own source path.
[[noreturn]] void ErrAssertFailed(const char* expr, const char* file, int line);

// Fatal check of a programming error; the expression text goes into the report as written.
#define ASSERT(expr)                                                                               \
    do {                                                                                           \
        if (!(expr))                                                                               \
            ErrAssertFailed(#expr, __FILE__, __LINE__);                                            \
    } while (0)

// Fatal check that reports a given text in place of the expression.
#define ASSERTMSG(expr, text)                                                                      \
    do {                                                                                           \
        if (!(expr))                                                                               \
            ErrAssertFailed((text), __FILE__, __LINE__);                                           \
    } while (0)

// Fatal at a place that must never be reached.
#define FATAL(text) ErrAssertFailed((text), __FILE__, __LINE__)
