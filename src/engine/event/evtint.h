// Inside the event layer: the context record, its three containers (handler table, chunked
// event queues, timer heap), the record buffer, the playback reader, the input state and the
// seams through which tests drive the layer with their own clock and platform.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/os/win32/exe/exetimer.h"
#include "base/rtl/array.h"
#include "base/rtl/critsect.h"
#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "engine/event/eventapi.h"

struct PropContext;

// Context flags.
constexpr uint32_t EVENT_FLAG_INTERACTIVE = 0x1;
constexpr uint32_t EVENT_FLAG_PLAYBACK = 0x4;
constexpr uint32_t EVENT_FLAG_QUIT_AT_END = 0x10;
constexpr uint32_t EVENT_FLAG_STARTED = 0x40;
constexpr uint32_t EVENT_FLAG_QUIT_DELIVERED = 0x80;
constexpr uint32_t EVENT_FLAG_MODE_REPLAYED = 0x100;
constexpr uint32_t EVENT_FLAG_MODE_LIVE = 0x200;

constexpr uint32_t EVENT_VARIABLE = 0xFFFFFFFF; // payload size of variable-length ids
constexpr uint32_t EVENT_ELAPSED_MAX = 600000;  // a longer pause is one ten-minute tick
constexpr uint32_t EVENT_SPIN_US = 250;         // the frame limiter spins only this close
constexpr unsigned EVENT_NAME_CHARS = 260;
constexpr uint32_t EVENT_START_HEADER_BYTES = 16;
constexpr uint32_t EVENT_POSTED_HEADER_BYTES = 12;

// The start data of the program's first context is its 1140-byte login record; a recording
// keeps everything of it but the password.
constexpr uint32_t EVENT_LOGIN_RECORD_BYTES = 1140;
constexpr uint32_t EVENT_LOGIN_PASSWORD_OFFSET = 540;
constexpr uint32_t EVENT_LOGIN_PASSWORD_BYTES = 512;

uint32_t EventSizeOf(uint32_t id); // fixed payload bytes, EVENT_VARIABLE, id < EVENT_IDS
uint32_t
EventVariableHeaderBytes(uint32_t id); // fixed part of a variable id; its last word is the count

// Handler table
struct EventHandlerNode {
    uint32_t marker; // 0 handler, 1 dispatch cursor
    EventHandler proc;
    int32_t priority;
    TLink<EventHandlerNode> link;
};

struct EventHandlerTable {
    EventHandlerTable();
    ~EventHandlerTable(); // frees every handler node
    TList<EventHandlerNode> lists[EVENTS];
};

// clang-format off
EventHandlerNode* EventHandlerAdd(EventHandlerTable* table, uint32_t id, EventHandler proc, int32_t priority);
void EventHandlerRemove(EventHandlerTable* table, uint32_t id, EventHandler proc);
void EventDispatch(EventHandlerTable* table, uint32_t mode, uint32_t id, uint32_t bytes,
                   const void* payload, void* extra);
// clang-format on

// Event queues
constexpr uint32_t EVENT_QUEUE_CLOSED = 1;
constexpr uint32_t EVENT_QUEUE_SOURCE = 2;
constexpr uint32_t EVENT_SOURCE_FLAG = 0x8000;     // bit 15 of an entry's id
constexpr uint32_t EVENT_CHUNK_BYTES = 8192;       // data bytes of an ordinary chunk
constexpr uint32_t EVENT_CHUNK_ROUNDING = 1024;    // a larger chunk is a multiple of this
constexpr uint32_t EVENT_ENTRY_MAX_BYTES = 0xFFFF; // an entry's payload length is 16 bits

struct EventChunk {
    TLink<EventChunk> link;
    uint8_t* curr;     // read cursor
    uint8_t* term;     // write end
    uint32_t dataSize; // the data follows the record
};

struct EventQueue {
    EventQueue();
    ~EventQueue(); // frees every chunk
    uint32_t flags;
    TList<EventChunk> chunks;
    TList<EventChunk> spent;
    CCritSect lock;
};

struct EventQueueReader {
    EventQueueReader();
    EventQueue* queue;
    TList<EventChunk> chunks;
    uint8_t* last; // the entry just read, for an unread
};

// clang-format off
bool EventQueuePost(EventQueue* queue, uint32_t id, uint32_t bytes, const void* data,
                    uint32_t bytes2, const void* data2, int source = -1); // -1: the queue's flag
bool EventQueuePostGather(EventQueue* queue, uint32_t id, uint32_t code, uint32_t parameter,
                          unsigned count, const uint32_t* sizes, const void* const* pointers);
bool EventQueueIsEmpty(EventQueue* queue);
uint32_t EventQueueBytes(EventQueue* queue);     // unread bytes, headers included
uint32_t EventQueueChunkCount(EventQueue* queue); // chunks holding entries
uint32_t EventQueueTailChunkSize(EventQueue* queue); // data bytes of the last chunk; 0 when none
bool EventQueueAppendRecorded(EventQueue* queue, const uint8_t* data, uint32_t* bytes);
void EventQueueReadBegin(EventQueue* queue, EventQueueReader* reader);
const uint8_t* EventQueueReadNext(EventQueueReader* reader, uint32_t* id, uint32_t* bytes, bool* source);
void EventQueueUnread(EventQueueReader* reader, uint32_t id, uint32_t bytes, bool source);
void EventQueueReadEnd(EventQueueReader* reader);
// clang-format on

// Timer heap
struct EventTimerNode {
    EventHandler proc;
    uintptr_t parameter;
    uint32_t added;     // game time when added
    TPriority priority; // due game time
};

struct EventTimerHeap {
    EventTimerHeap();
    ~EventTimerHeap(); // frees every node
    TPriQueue<EventTimerNode> heap;
};

// clang-format off
void EventTimerHeapAdd(EventTimerHeap* heap, uint32_t now, float seconds, EventHandler proc, uintptr_t parameter);
void EventTimerHeapRemove(EventTimerHeap* heap, EventHandler proc, uintptr_t parameter);
void EventTimerHeapRun(EventTimerHeap* heap, uint32_t now);
bool EventTimerHeapPeek(EventTimerHeap* heap, uint32_t* due);
const EventDispatchRecord* EventTimerDispatchRecord();
// clang-format on

// Record buffer
constexpr uint32_t EVENT_RECORD_MAGIC = 0x65767472; // "rtve" in file order
constexpr uint32_t EVENT_RECORD_HEADER_BYTES = 8;
constexpr uint32_t EVENT_RECORD_BUDGET = 0x500000;
constexpr uint8_t EVENT_RECORD_SOURCE = 0x80; // head byte: the event came from a live source

struct EventRecordChunk {
    TLink<EventRecordChunk> link;
    uint32_t used;
    uint32_t size; // the data follows the record
};

struct EventRecordBuffer {
    EventRecordBuffer();
    ~EventRecordBuffer(); // frees every chunk
    TList<EventRecordChunk> chunks;
    uint32_t total;
    uint32_t budget;
};

// clang-format off
bool EventRecordAppend(EventRecordBuffer* buffer, uint32_t id, uint32_t bytes, const void* payload, bool source);
void EventRecordDiscard(EventRecordBuffer* buffer);
void EventRecordBytes(const EventRecordBuffer* buffer, TArray<uint8_t>* file); // header and records
bool EventRecordSave(const EventRecordBuffer* buffer, const char16_t* filename);
const uint8_t* EventRecordParse(const uint8_t** cursor, const uint8_t* end, uint32_t* id,
                                uint32_t* bytes, bool* source); // null at the end or on bad data
bool EventRecordCheckHeader(const uint8_t* cursor, const uint8_t* end, uint32_t* buildId);
// clang-format on

// File access of record files, behind one seam: the whole content of a file, and writing
// a whole file.
struct EventFileView {
    void* handle;
    const uint8_t* data;
    uint32_t bytes;
};

bool EventFileOpenView(const char16_t* filename, EventFileView* view); // false: cannot be read
void EventFileCloseView(EventFileView* view);
bool EventFileSave(const char16_t* filename, const uint8_t* data, uint32_t bytes);

// Playback reader
struct EventPlayback {
    EventContext* context;
    const uint8_t* curr;
    const uint8_t* data;
    EventFileView file;
    char16_t name[EVENT_NAME_CHARS];
    const uint8_t* term;
};

// clang-format off
EventPlayback* EventPlaybackCreate(const char16_t* filename); // null (logged) when unusable
void EventPlaybackDestroy(EventPlayback* reader);
void EventPlaybackAttach(EventPlayback* reader, EventContext* context);
bool EventPlaybackFeed(EventPlayback* reader); // true when bytes were queued
// clang-format on

// The context record
struct EventSchedPriority : TPriorityLink {
    uint32_t due;      // ms clock
    uint32_t sequence; // ties: the earlier scheduled first
};

struct EventSchedOrder {
    static bool Before(const EventSchedPriority& a, const EventSchedPriority& b) {
        const int32_t dueDiff = int32_t(a.due - b.due);
        if (dueDiff)
            return dueDiff < 0;
        return int32_t(a.sequence - b.sequence) < 0;
    }
};

struct EventContext {
    uint32_t flags;
    PropContext* owner;
    EventHandlerTable handlers;
    EventQueue posted;
    EventQueue replay;
    EventTimerHeap timers;
    EventSchedPriority sched;
    uint64_t check;
    uint32_t now;
    uint32_t begin;
    uint32_t gameTime;
    uint64_t lastFrameStart; // performance counter
    uint32_t mapId;
    EventPlayback* playback;
    EventRecordBuffer record;
    CCritSect signalLock;
    TBitArray signals;    // under signalLock
    uint32_t waitSignal;  // under signalLock; 0 = none
    uint32_t ownerThread; // stepping worker, 0 before the first step
    bool isPlayback;      // fixed at creation: what other threads may read
    char16_t recordName[EVENT_NAME_CHARS];
};

// Input layer (evtos)
void EventPumpOsInput(EventQueue* posted);
void EventConvertOsInput(EventQueue* posted,
                         OsInputRecord* record); // one record; frees its payload
void EventUpdateInputState(uint32_t id, uint32_t bytes, const void* payload);
bool EventBeginMouseCaptureOn(EventQueue* posted, unsigned button);
void EventInputReset(); // both input states to their start

// The text of the "Game Context" crash-report section for a context.
void EventFormatGameContext(const EventContext* context, char* text, unsigned chars);

// What the layer calls of the platform; tests put their own clock and workers here.
struct EventPlatform {
    uint64_t (*counter)();                   // performance counter
    uint64_t (*counterToUs)(uint64_t ticks); // a counter difference in microseconds
    void (*sleepUntil)(uint64_t frameStart, uint64_t untilUs); // untilUs after that counter value
    void (*idleAdd)(ExeIdleProc proc);
    void (*idleRemove)(ExeIdleProc proc);
    void (*quit)();
};

void EventSetPlatform(const EventPlatform* platform); // null: the real platform
void EventLayerReset(); // with no context left: quit-all, rate, exit callback and the slot cleared
uint64_t EventFramePeriodUs(); // 0 when unlimited
uint32_t EventContextCount();
void IEventGrDeviceRelease(); // closes the kept graphics device; the exit callback
