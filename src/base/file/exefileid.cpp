// Archive ids inside path strings: two wide characters of 256 and above (three with a
// stream), so any interface that takes a file name takes an archive id as well.
#include "base/file/fileapi.h"
#include "base/rtl/rtlassert.h"
#include "base/rtl/str.h"

namespace {

constexpr unsigned ID_CHAR_BASE = 256;
constexpr uint32_t ID_CHAR_RANGE = 65280;
constexpr uint32_t ID_OFFSET = 0xFF00FF; // 256 + 65280 * 256 - 1

} // namespace

void FileIdStreamToPath(uint32_t id, unsigned stream, char16_t path[FILE_ID_PATH_CHARS]) {
    ASSERT(path);
    ASSERTMSG(id, "file id 0");
    // Larger ids would need a second character beyond 16 bits.
    ASSERTMSG(id <= FILE_ID_MAX, "id <= FILE_ID_MAX");
    ASSERT(stream < 256);
    const uint32_t q = (id - 1) / ID_CHAR_RANGE;
    const uint32_t r = (id - 1) % ID_CHAR_RANGE;
    path[0] = char16_t(r + ID_CHAR_BASE);
    path[1] = char16_t(q + ID_CHAR_BASE);
    path[2] = stream ? char16_t(ID_CHAR_BASE + stream) : 0;
    path[3] = 0;
}

void FileIdToPath(uint32_t id, char16_t path[FILE_ID_PATH_CHARS]) {
    FileIdStreamToPath(id, 0, path);
}

bool FilePathToIdStream(const char16_t path[], uint32_t* id, unsigned* stream) {
    if (!path || path[0] < ID_CHAR_BASE || path[1] < ID_CHAR_BASE)
        return false;
    unsigned s = 0;
    if (path[2]) {
        if (path[2] < ID_CHAR_BASE || path[3])
            return false;
        s = path[2] & 0xFF;
    }
    if (id)
        *id = uint32_t(path[0]) + ID_CHAR_RANGE * uint32_t(path[1]) - ID_OFFSET;
    if (stream)
        *stream = s;
    return true;
}

uint32_t ExtractArchiveFileId(const char16_t path[]) {
    uint32_t id = 0;
    return FilePathToIdStream(path, &id, nullptr) ? id : 0;
}

void FileNameInit(FileName* holder, const char16_t path[]) {
    ASSERT(holder);
    if (const uint32_t id = path ? ExtractArchiveFileId(path) : 0)
        StrPrintf(holder->text, FILE_NAME_CHARS, u"%#08x", id);
    else
        StrCopy(holder->text, path ? path : u"", FILE_NAME_CHARS);
}
