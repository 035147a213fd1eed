// Where record files meet the disk. A playback file is opened through the file API, so an
// archive id path names one as well as a plain path, and its whole content is locked while
// the reader lives. A recording is written whole with the C runtime under the host form of
// its name, every write and the close checked.
#include <cstdio>

#include "base/file/fileapi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/handle.h"
#include "engine/event/evtint.h"

namespace {

constexpr unsigned HOST_PATH_BYTES = 4 * EVENT_NAME_CHARS;

} // namespace

bool EventFileOpenView(const char16_t* filename, EventFileView* view) {
    *view = EventFileView{};
    if (!filename || !filename[0])
        return false;
    unsigned error = FILE_SUCCESS;
    HFile file = FileOpen(filename, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const uint8_t* data = FileLock(file, &bytes);
    if (!data) {
        HandleClose(file);
        return false;
    }
    view->handle = file;
    view->data = data;
    view->bytes = bytes;
    return true;
}

void EventFileCloseView(EventFileView* view) {
    if (view->handle) {
        HFile file = static_cast<HFile>(view->handle);
        FileUnlock(file, view->data);
        HandleClose(file);
    }
    *view = EventFileView{};
}

bool EventFileSave(const char16_t* filename, const uint8_t* data, uint32_t bytes) {
    char path[HOST_PATH_BYTES];
    if (!filename || !filename[0] || !OsPathToPosix(path, HOST_PATH_BYTES, filename))
        return false;
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = !bytes || std::fwrite(data, 1, bytes, file) == bytes;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
