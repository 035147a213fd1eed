// Dependencies parts: the files a chunk's body names, as zero-terminated UTF-16 names after a
// 5-byte head. Names are read bytewise: the part may start at any address.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/mapint.h"

namespace {

void LogBadName(const char16_t* name) {
    char16_t shown[MAP_SHOWN_NAME_CHARS];
    LogMsg(2, u"MapPath: Invalid filename '%s'", MapShownName(name, shown));
}

} // namespace

// A valid name has 1 to MAP_NAME_CHARS - 1 characters, which leaves room for its zero. A bad one
// is logged here.
bool MapDepsCheckName(const char16_t* name) {
    unsigned length = StrLen(name);
    if (length && length < MAP_NAME_CHARS)
        return true;
    LogBadName(name);
    return false;
}

// Appends the names, each with its zero, to what list already holds. A part of just the head is
// valid and adds nothing.
bool MapDepsRead(uint32_t bytes, const uint8_t* data, TArray<char16_t>* list) {
    if (bytes < MAP_DEPS_HEADER_BYTES) {
        LogMsgA(2, "MapPath: Invalid size");
        return false;
    }
    uint32_t signature = LoadU32(data);
    if (signature != MAP_DEPS_SIGNATURE && signature != MAP_DEPS_OLD_SIGNATURE) {
        LogMsgA(2, "MapPath: Invalid signature (expected %x, found %x)", MAP_DEPS_SIGNATURE,
                signature);
        return false;
    }
    if (data[4] != MAP_DEPS_VERSION) {
        LogMsgA(2, "MapPath: Invalid version (found %u, expected %u)", unsigned(data[4]),
                MAP_DEPS_VERSION);
        return false;
    }
    unsigned kept = list->Count();
    const uint8_t* at = data + MAP_DEPS_HEADER_BYTES;
    const uint8_t* end = data + bytes;
    while (at < end) {
        // Kept as an index, because adding characters may move the list's memory.
        unsigned start = list->Count();
        for (; end - at >= 2 && LoadU16(at); at += 2)
            list->Add(char16_t(LoadU16(at)));
        // With two bytes left the loop stopped at a zero; with fewer, the name was cut off, and an
        // odd last byte is skipped.
        bool terminated = end - at >= 2;
        at += terminated ? 2 : end - at;
        // The zero must be in place before the check measures the name.
        list->Add(0);
        if (!terminated || !MapDepsCheckName(list->Ptr() + start)) {
            if (!terminated)
                LogMsgA(2, "MapPath: Invalid size");
            // Drops the names already added too, so a failed read leaves the list as it came.
            list->Shrink(kept);
            return false;
        }
    }
    return true;
}

// The list ends at an empty name, which is not written, as MapDepsRead would refuse it. "ab" takes
// 6 bytes after the head.
void MapDepsWrite(const char16_t* list, TArray<uint8_t>* output) {
    uint8_t* head = output->Grow(MAP_DEPS_HEADER_BYTES);
    StoreU32(head, MAP_DEPS_SIGNATURE);
    head[4] = MAP_DEPS_VERSION;
    for (const char16_t* name = list; *name; name += StrLen(name) + 1) {
        ASSERTMSG(MapDepsCheckName(name), "pathValid");
        unsigned chars = StrLen(name) + 1;
        uint8_t* out = output->Grow(chars * 2);
        for (unsigned i = 0; i < chars; ++i)
            StoreU16(out + 2 * i, uint16_t(name[i]));
    }
}
