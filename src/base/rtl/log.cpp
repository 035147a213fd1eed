#include "base/rtl/log.h"

#include "base/rtl/critsect.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/list.h"
#include "base/rtl/rtlassert.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"

#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>

using LogSink = void (*)(int severity, const char16_t* text);

// Line and queue records share one list, in order of arrival; the severity tells them
// apart (LOG_QUEUE_MARK for a queue). A line's text follows its record.
struct LogRecord {
    TLink<LogRecord> link;
    int severity;
    unsigned bytes; // of the text that follows
};

struct LogQueue : LogRecord {
    bool returned; // the line right after this record has been handed out
};

namespace {

constexpr unsigned LOG_SINKS = 4;
constexpr int32_t ONCE_WINDOW_MS = 10'000;

struct LogRecent {
    TLink<LogRecent> link;
    const char* sourceFile; // compared by address
    int line;
    uint32_t timeMs;
};

struct LogState {
    CCritSect lock;
    TList<LogRecord> records{LINK_OFFSET(LogRecord, link)};
    TList<LogRecent> recent{LINK_OFFSET(LogRecent, link)};
    std::atomic<LogSink> sinks[LOG_SINKS] = {};
    unsigned queueCount = 0;
    unsigned keptBytes = 0; // text of the lines in records
};

// Never destroyed: threads that log during exit still find the lock and the lists.
LogState& State() {
    alignas(LogState) static unsigned char storage[sizeof(LogState)];
    static LogState* state = new (storage) LogState;
    return *state;
}

char16_t* LineText(LogRecord* record) {
    return reinterpret_cast<char16_t*>(record + 1);
}
char16_t* RecentText(LogRecent* record) {
    return reinterpret_cast<char16_t*>(record + 1);
}

template <class TArgs> void CheckArgList(TArgs argListPtr) {
    // Only where the argument list is a pointer can it be null.
    if constexpr (std::is_pointer_v<TArgs>)
        ASSERT(argListPtr);
}

void CheckSeverity(int severity) {
    ASSERT(severity >= 0 && severity < LOG_NUM_LOGTYPES);
}

void Dispatch(int severity, const char16_t* text) {
    LogState& state = State();
    for (std::atomic<LogSink>& slot : state.sinks) {
        if (LogSink sink = slot.load(std::memory_order_acquire))
            sink(severity, text);
    }
}

void InstallSink(LogSink sink) {
    LogState& state = State();
    CCritSectLock lock(state.lock);
    for (std::atomic<LogSink>& slot : state.sinks) {
        if (!slot.load(std::memory_order_relaxed)) {
            slot.store(sink, std::memory_order_release);
            return;
        }
    }
}

void RemoveSink(LogSink sink) {
    LogState& state = State();
    CCritSectLock lock(state.lock);
    for (std::atomic<LogSink>& slot : state.sinks) {
        if (slot.load(std::memory_order_relaxed) == sink) {
            slot.store(nullptr, std::memory_order_release);
            return;
        }
    }
}

// Lock held.
void FreeLine(LogState& state, LogRecord* line) {
    state.records.Unlink(line);
    state.keptBytes -= line->bytes;
    line->~LogRecord();
    MemFree(line);
}

// Lines before the first queue record have been passed by every queue. Lock held.
void FreePassedLines(LogState& state) {
    while (LogRecord* head = state.records.Head()) {
        if (head->severity == LOG_QUEUE_MARK)
            break;
        FreeLine(state, head);
    }
}

// Drops the oldest lines until the text fits the bound. A line a queue has just handed out
// stays: its reader holds the text until it pops again. Lock held.
void TrimToBound(LogState& state) {
    LogRecord* record = state.records.Head();
    bool heldOut = false;
    while (record && state.keptBytes > LOG_QUEUE_MAX_BYTES) {
        LogRecord* next = state.records.Next(record);
        if (record->severity == LOG_QUEUE_MARK) {
            heldOut = heldOut || static_cast<LogQueue*>(record)->returned;
        } else {
            if (!heldOut)
                FreeLine(state, record);
            heldOut = false;
        }
        record = next;
    }
}

// Lock held.
LogRecord* NextLine(LogState& state, LogRecord* record) {
    while (record && record->severity == LOG_QUEUE_MARK)
        record = state.records.Next(record);
    return record;
}

void LogOnceText(int severity, const char* sourceFile, int line, const char16_t* text) {
    LogState& state = State();
    uint32_t now = TimeGetMs();
    {
        CCritSectLock lock(state.lock);
        while (LogRecent* head = state.recent.Head()) {
            if (int32_t(now - head->timeMs) < ONCE_WINDOW_MS)
                break;
            state.recent.Unlink(head);
            head->~LogRecent();
            MemFree(head);
        }
        for (LogRecent* r = state.recent.Head(); r; r = state.recent.Next(r)) {
            if (r->sourceFile == sourceFile && r->line == line && !StrCmp(RecentText(r), text))
                return;
        }
        unsigned bytes = StrBytes(text);
        LogRecent* record = new (MEMALLOC(sizeof(LogRecent) + bytes, 0)) LogRecent;
        record->sourceFile = sourceFile;
        record->line = line;
        record->timeMs = now;
        std::memcpy(RecentText(record), text, bytes);
        state.recent.LinkTail(record);
    }
    Dispatch(severity, text);
}

} // namespace

void LogMsgV(int severity, const char16_t* format, va_list argListPtr) {
    ASSERT(format);
    CheckArgList(argListPtr);
    CheckSeverity(severity);
    char16_t text[LOG_LINE_CHARS];
    StrPrintfV(text, LOG_LINE_CHARS, format, argListPtr);
    Dispatch(severity, text);
}

void LogMsg(int severity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    LogMsgV(severity, format, args);
    va_end(args);
}

void LogMsgA(int severity, const char* format, ...) {
    ASSERT(format);
    CheckSeverity(severity);
    char bytes[LOG_LINE_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfVA(bytes, LOG_LINE_CHARS, format, args);
    va_end(args);
    // The 8-bit code page here is UTF-8.
    char16_t text[LOG_LINE_CHARS];
    StrFromUtf8(text, bytes, LOG_LINE_CHARS);
    Dispatch(severity, text);
}

void LogMsgOnce(int severity, const char* sourceFile, int line, const char16_t* format, ...) {
    ASSERT(format);
    CheckSeverity(severity);
    char16_t text[LOG_LINE_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(text, LOG_LINE_CHARS, format, args);
    va_end(args);
    LogOnceText(severity, sourceFile, line, text);
}

void LogMsgOnceA(int severity, const char* sourceFile, int line, const char* format, ...) {
    ASSERT(format);
    CheckSeverity(severity);
    char bytes[LOG_LINE_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfVA(bytes, LOG_LINE_CHARS, format, args);
    va_end(args);
    char16_t text[LOG_LINE_CHARS];
    StrFromUtf8(text, bytes, LOG_LINE_CHARS);
    LogOnceText(severity, sourceFile, line, text);
}

void LogOnceResetForTest() {
    LogState& state = State();
    CCritSectLock lock(state.lock);
    while (LogRecent* head = state.recent.Head()) {
        state.recent.Unlink(head);
        head->~LogRecent();
        MemFree(head);
    }
}

LogQueue* LogQueueOpen(unsigned flags) {
    LogState& state = State();
    LogQueue* queue = new (MEMALLOC(sizeof(LogQueue), 0)) LogQueue;
    queue->severity = LOG_QUEUE_MARK;
    queue->bytes = 0;
    queue->returned = false;
    CCritSectLock lock(state.lock);
    if (flags & LOG_QUEUE_FROM_OLDEST)
        state.records.LinkHead(queue);
    else
        state.records.LinkTail(queue);
    if (!state.queueCount++)
        InstallSink(LogQueueSink);
    return queue;
}

const char16_t* LogQueuePop(LogQueue* queue, int* severity) {
    ASSERT(queue);
    LogState& state = State();
    CCritSectLock lock(state.lock);
    LogRecord* line = NextLine(state, state.records.Next(queue));
    if (line && queue->returned)
        line = NextLine(state, state.records.Next(line));
    if (!line) {
        *severity = LOG_QUEUE_MARK;
        return nullptr;
    }
    // Standing just before the line keeps it alive until this queue moves on.
    state.records.Link(queue, LIST_LINK_BEFORE, line);
    queue->returned = true;
    FreePassedLines(state);
    *severity = line->severity;
    return LineText(line);
}

void LogQueueClose(LogQueue* logQ) {
    ASSERT(logQ);
    LogState& state = State();
    CCritSectLock lock(state.lock);
    state.records.Unlink(logQ);
    logQ->~LogQueue();
    MemFree(logQ);
    if (!--state.queueCount)
        RemoveSink(LogQueueSink);
    FreePassedLines(state);
}

void LogQueueSink(int severity, const char16_t* text) {
    LogState& state = State();
    unsigned bytes = StrBytes(text);
    LogRecord* line = new (MEMALLOC(sizeof(LogRecord) + bytes, 0)) LogRecord;
    line->severity = severity;
    line->bytes = bytes;
    std::memcpy(LineText(line), text, bytes);
    CCritSectLock lock(state.lock);
    // A logger that fetched the sink just before the last queue closed must not leave a
    // line that nobody will ever free.
    if (!state.queueCount) {
        line->~LogRecord();
        MemFree(line);
        return;
    }
    state.records.LinkTail(line);
    state.keptBytes += bytes;
    TrimToBound(state);
}

unsigned LogQueueGetKeptBytes() {
    LogState& state = State();
    CCritSectLock lock(state.lock);
    return state.keptBytes;
}

unsigned LogQueueGetKeptLines() {
    LogState& state = State();
    CCritSectLock lock(state.lock);
    unsigned count = 0;
    for (LogRecord* r = state.records.Head(); r; r = state.records.Next(r))
        count += r->severity != LOG_QUEUE_MARK;
    return count;
}
