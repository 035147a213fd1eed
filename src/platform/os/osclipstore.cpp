#include "platform/os/osclipstore.h"

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Clipboard {
    std::mutex mutex;
    bool open = false;
    std::thread::id holder;
    bool hasText = false;
    std::u16string text;
};

Clipboard& TheClipboard() {
    static Clipboard s_clipboard;
    return s_clipboard;
}

bool HeldByCaller(const Clipboard& clip) {
    return clip.open && clip.holder == std::this_thread::get_id();
}

} // namespace

bool OsClipOpen() {
    Clipboard& clip = TheClipboard();
    std::lock_guard<std::mutex> lock(clip.mutex);
    if (clip.open)
        return false;
    clip.open = true;
    clip.holder = std::this_thread::get_id();
    return true;
}

void OsClipClose() {
    Clipboard& clip = TheClipboard();
    std::lock_guard<std::mutex> lock(clip.mutex);
    if (HeldByCaller(clip))
        clip.open = false;
}

bool OsClipEmpty() {
    Clipboard& clip = TheClipboard();
    std::lock_guard<std::mutex> lock(clip.mutex);
    if (!HeldByCaller(clip))
        return false;
    clip.hasText = false;
    clip.text.clear();
    return true;
}

bool OsClipSetText(const char16_t* text, size_t chars) {
    Clipboard& clip = TheClipboard();
    std::lock_guard<std::mutex> lock(clip.mutex);
    if (!HeldByCaller(clip) || (!text && chars))
        return false;
    clip.text.assign(text ? text : u"", chars);
    clip.hasText = true;
    return true;
}

bool OsClipHasText() {
    Clipboard& clip = TheClipboard();
    std::lock_guard<std::mutex> lock(clip.mutex);
    return clip.hasText;
}

size_t OsClipGetText(char16_t* dst, size_t dstChars) {
    Clipboard& clip = TheClipboard();
    std::lock_guard<std::mutex> lock(clip.mutex);
    if (!HeldByCaller(clip) || !clip.hasText)
        return 0;
    const size_t n = clip.text.size() < dstChars ? clip.text.size() : dstChars;
    if (dst && n)
        memcpy(dst, clip.text.data(), n * sizeof(char16_t));
    return clip.text.size();
}
