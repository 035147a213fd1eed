#include "base/os/win32/osclip.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "platform/os/osclipstore.h"

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

const char16_t* OsClipboardGetText(unsigned maxChars, TArray<char16_t>* text) {
    ASSERTMSG(maxChars, "maxChars");
    ASSERTMSG(text, "text");
    ASSERTMSG(!text->Count(), "!text->Count()");
    if (OsClipHasText() && OsClipOpen()) {
        const unsigned room = maxChars - 1;
        text->SetCount(room);
        const size_t whole = OsClipGetText(text->Ptr(), room);
        const unsigned n = whole < room ? unsigned(whole) : room;
        // The text ends at its first terminator; a cut never keeps half a pair.
        unsigned len = 0;
        while (len < n && (*text)[len])
            ++len;
        if (len == n && n < whole && len && IsHighSurrogate((*text)[len - 1]))
            --len;
        text->SetCount(len);
        OsClipClose();
    }
    text->Add(0);
    return text->Ptr();
}

void OsClipboardSetText(const char16_t* text) {
    ASSERTMSG(text, "text");
    if (!OsClipOpen())
        return;
    if (OsClipEmpty())
        OsClipSetText(text, StrLen(text));
    OsClipClose();
}
