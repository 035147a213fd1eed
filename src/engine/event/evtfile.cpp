// The playback reader: holds a record file's content and feeds its records into the replay
// queue of the context it is attached to. A file that cannot be replayed is refused when the
// reader is made, with the message naming the file, before any context exists.
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"
#include "engine/event/evtint.h"

EventPlayback* EventPlaybackCreate(const char16_t* filename) {
    ASSERTMSG(filename, "recordFilename");
    EventFileView file;
    if (!EventFileOpenView(filename, &file)) {
        LogMsgA(2, "Failed to open playback file '%S'", filename);
        return nullptr;
    }
    uint32_t build = 0;
    if (!EventRecordCheckHeader(file.data, file.data + file.bytes, &build)) {
        LogMsgA(2, "Invalid playback file '%S'", filename);
        EventFileCloseView(&file);
        return nullptr;
    }
    if (build != ProductGetBuild()) {
        LogMsgA(2, "Incorrect build id for playback file '%S': found %u, expected %u", filename,
                build, ProductGetBuild());
        EventFileCloseView(&file);
        return nullptr;
    }
    EventPlayback* reader = static_cast<EventPlayback*>(MEMALLOC(sizeof(EventPlayback), MEM_ZERO));
    reader->file = file;
    StrCopy(reader->name, filename, EVENT_NAME_CHARS);
    return reader;
}

void EventPlaybackDestroy(EventPlayback* reader) {
    if (!reader)
        return;
    EventFileCloseView(&reader->file);
    MemFree(reader);
}

void EventPlaybackAttach(EventPlayback* reader, EventContext* context) {
    ASSERT(reader);
    ASSERTMSG(!reader->context, "!m_context");
    ASSERTMSG(!reader->data, "!m_file");
    ASSERTMSG(context, "context");
    reader->context = context;
    reader->data = reader->file.data;
    reader->term = reader->file.data + reader->file.bytes;
    reader->curr = reader->data + EVENT_RECORD_HEADER_BYTES;
}

bool EventPlaybackFeed(EventPlayback* reader) {
    ASSERTMSG(reader->context, "m_context");
    ASSERTMSG(reader->data, "m_file");
    uint32_t bytes = uint32_t(reader->term - reader->curr);
    EventQueueAppendRecorded(&reader->context->replay, reader->curr, &bytes);
    reader->curr += bytes;
    ASSERTMSG(reader->curr <= reader->term, "m_curr <= m_term");
    return bytes != 0;
}
