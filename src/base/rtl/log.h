// The log: formatted lines with a severity, handed to the sinks. Nothing is written to
// disk; the only sink is the queue collector, which keeps lines in memory while at least
// one log queue is open. With no queue open, lines go nowhere.
#pragma once

#include <cstdarg>

constexpr int LOG_NUM_LOGTYPES = 4;       // severities 0..3
constexpr int LOG_QUEUE_MARK = 4;         // what LogQueuePop reports when no line is left
constexpr unsigned LOG_LINE_CHARS = 1024; // longest line with its terminator; longer is cut
// Text the queues keep at most; past it the oldest lines go. The crash report prints no more
// than this of the log, so a long run keeps no more either.
constexpr unsigned LOG_QUEUE_MAX_BYTES = 524'288;

constexpr unsigned LOG_QUEUE_FROM_OLDEST = 1; // LogQueueOpen: start at the oldest kept line

struct LogQueue;

void LogMsg(int severity, const char16_t* format, ...); // formats and hands to the sinks
void LogMsgA(int severity, const char* format, ...);    // 8-bit format
void LogMsgV(int severity, const char16_t* format, va_list argListPtr);
void LogMsgOnce(int severity, const char* sourceFile, int line, const char16_t* format,
                ...); // drops a repeat of the same place and text within 10 s
void LogMsgOnceA(int severity, const char* sourceFile, int line, const char* format, ...);
// Forgets the recent messages: a test that starts a clock of its own cannot age records
// stamped on another clock.
void LogOnceResetForTest();

LogQueue* LogQueueOpen(unsigned flags);                      // reader of the kept lines
const char16_t* LogQueuePop(LogQueue* queue, int* severity); // next line; null when none
void LogQueueClose(LogQueue* logQ);                          // frees lines no queue needs
void LogQueueSink(int severity, const char16_t* text);       // keeps one line
unsigned LogQueueGetKeptLines();                             // lines held for the queues
unsigned LogQueueGetKeptBytes();                             // their text, in bytes

#define LOGMSGONCE(severity, ...) LogMsgOnce((severity), __FILE__, __LINE__, __VA_ARGS__)
#define LOGMSGONCEA(severity, ...) LogMsgOnceA((severity), __FILE__, __LINE__, __VA_ARGS__)
