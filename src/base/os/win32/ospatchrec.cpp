// The patch record: what the last run wrote and vouches for, and the files the patcher
// made. It lives in the settings folder and is replaced in one step, so a crash while
// saving leaves the previous record whole.
#include "base/os/win32/ospatchint.h"

#include "base/os/win32/ospatch.h"

#include "base/os/win32/osdir.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/path.h"
#include "base/rtl/bytearray.h"
#include "base/rtl/bytereader.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/os/osfileio.h"
#include "platform/os/osproc.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr char16_t RECORD_NAME[] = u"OsPatch.rec";
constexpr char16_t RECORD_NEW_NAME[] = u"OsPatch.new";
constexpr unsigned HEADER_BYTES = 16 + CRYPT_SHA256_BYTES;
constexpr uint32_t FLAG_PENDING = 1;

void PutPath(TArray<uint8_t>* bytes, const char16_t* path) {
    const unsigned chars = StrLen(path);
    ArrayPutU32(bytes, chars);
    uint8_t* dst = bytes->Grow(chars * 2);
    for (unsigned i = 0; i < chars; ++i)
        StoreU16(dst + i * 2, path[i]);
}

// Reads through a buffer, refusing to run past its end.
struct Reader : ByteReader {
    bool Path(char16_t* dst) {
        uint32_t chars;
        if (!U32(&chars) || chars >= MAX_PATH || uint32_t(end - at) / 2 < chars)
            return false;
        for (uint32_t i = 0; i < chars; ++i) {
            dst[i] = LoadU16(at + i * 2);
            if (!dst[i])
                return false;
        }
        dst[chars] = 0;
        at += chars * 2;
        return true;
    }
};

bool HostPathOf(const char16_t* name, char* host) {
    char16_t folder[MAX_PATH];
    char16_t path[MAX_PATH];
    OsGetSettingsDir(MAX_PATH, folder);
    if (!folder[0] || StrLen(folder) + StrLen(name) + 2 > MAX_PATH)
        return false;
    PathJoin(path, folder, name, MAX_PATH);
    return OsPathToPosix(host, OS_HOST_PATH_BYTES, path);
}

void Forget(OsPatchRecord* record) {
    record->pending = false;
    record->size = 0;
    std::memset(record->digest, 0, sizeof(record->digest));
    record->image[0] = 0;
    record->target[0] = 0;
    record->owned.Clear();
}

} // namespace

void IOsPatchRecordEncode(const OsPatchRecord& record, TArray<uint8_t>* bytes) {
    ASSERTMSG(bytes, "bytes");
    bytes->Shrink(0);
    ArrayPutU32(bytes, OS_PATCH_RECORD_MAGIC);
    ArrayPutU32(bytes, OS_PATCH_RECORD_VERSION);
    ArrayPutU32(bytes, record.pending ? FLAG_PENDING : 0);
    ArrayPutU32(bytes, record.size);
    bytes->Append(record.digest, CRYPT_SHA256_BYTES);
    PutPath(bytes, record.image);
    PutPath(bytes, record.target);
    ArrayPutU32(bytes, record.owned.Count());
    for (const OsPatchPath& owned : record.owned)
        PutPath(bytes, owned.path);
}

bool IOsPatchRecordDecode(const uint8_t* bytes, unsigned count, OsPatchRecord* record) {
    ASSERTMSG(record, "record");
    Forget(record);
    if (!bytes || count < HEADER_BYTES || count > OS_PATCH_RECORD_MAX_BYTES)
        return false;
    Reader reader = {{bytes, bytes + count}};
    uint32_t magic = 0;
    uint32_t version = 0;
    uint32_t flags = 0;
    uint32_t size = 0;
    uint32_t owned = 0;
    // The header fits: count was checked against HEADER_BYTES above.
    reader.U32(&magic);
    reader.U32(&version);
    reader.U32(&flags);
    reader.U32(&size);
    if (magic != OS_PATCH_RECORD_MAGIC || version != OS_PATCH_RECORD_VERSION ||
        (flags & ~FLAG_PENDING) || size > OS_PATCH_IMAGE_MAX)
        return false;
    OsPatchRecord read;
    std::memcpy(read.digest, reader.at, CRYPT_SHA256_BYTES);
    reader.at += CRYPT_SHA256_BYTES;
    if (!reader.Path(read.image) || !reader.Path(read.target) || !reader.U32(&owned) ||
        owned > OS_PATCH_OWNED_MAX)
        return false;
    // A pending step names both files and an image to check them against.
    read.pending = (flags & FLAG_PENDING) != 0;
    if (read.pending && (!read.image[0] || !read.target[0] || !size))
        return false;
    read.size = size;
    for (uint32_t i = 0; i < owned; ++i) {
        OsPatchPath path;
        if (!reader.Path(path.path) || !path.path[0] || PathIsRelative(path.path))
            return false;
        read.owned.Add(path);
    }
    if (reader.at != reader.end)
        return false;
    *record = std::move(read);
    return true;
}

bool IOsPatchRecordPath(char16_t* dst, unsigned chars) {
    ASSERTMSG(dst, "dst");
    char16_t folder[MAX_PATH];
    OsGetSettingsDir(MAX_PATH, folder);
    if (!folder[0] || StrLen(folder) + StrLen(RECORD_NAME) + 2 > chars) {
        if (chars)
            dst[0] = 0;
        return false;
    }
    PathJoin(dst, folder, RECORD_NAME, chars);
    return true;
}

void IOsPatchRecordLoad(OsPatchRecord* record) {
    ASSERTMSG(record, "record");
    Forget(record);
    char host[OS_HOST_PATH_BYTES];
    if (!HostPathOf(RECORD_NAME, host))
        return;
    const int file =
        OsFileOpenShared(host, OS_FILE_ACCESS_READ, OS_FILE_SHARE_READ, OS_FILE_OPEN_EXISTING);
    if (file < 0)
        return;
    OsFileStatus status;
    TArray<uint8_t> bytes;
    uint32_t done = 0;
    bool read = OsFileGetStatus(file, &status) && status.regular &&
                status.size <= OS_PATCH_RECORD_MAX_BYTES;
    if (read) {
        bytes.SetCount(unsigned(status.size));
        read = OsFileReadAt(file, 0, bytes.Ptr(), bytes.Count(), &done) && done == bytes.Count();
    }
    OsFileCloseShared(file);
    if (!read || !IOsPatchRecordDecode(bytes.Ptr(), bytes.Count(), record)) {
        LogMsgA(2, "OsPatch: the patch record is damaged and was ignored");
        Forget(record);
    }
}

bool IOsPatchRecordSave(const OsPatchRecord& record) {
    char host[OS_HOST_PATH_BYTES];
    char hostNew[OS_HOST_PATH_BYTES];
    if (!HostPathOf(RECORD_NAME, host) || !HostPathOf(RECORD_NEW_NAME, hostNew))
        return false;
    TArray<uint8_t> bytes;
    IOsPatchRecordEncode(record, &bytes);
    const int file = OsFileOpenShared(hostNew, OS_FILE_ACCESS_WRITE, 0, OS_FILE_CREATE_ALWAYS);
    if (file < 0) {
        LogMsgA(2, "OsPatch: record not saved [%u]", unsigned(errno));
        return false;
    }
    const bool written = OsFileWriteAt(file, 0, bytes.Ptr(), bytes.Count()) &&
                         OsFileSetSize(file, bytes.Count()) && OsFileSync(file);
    OsFileCloseShared(file);
    if (!written || !OsProcReplaceFile(hostNew, host)) {
        LogMsgA(2, "OsPatch: record not saved [%u]", unsigned(errno));
        OsPathDeleteFile(hostNew);
        return false;
    }
    return true;
}

bool IOsPatchSamePath(const char16_t* a, const char16_t* b) {
    return StrCmp(a, b) == 0;
}

bool IOsPatchOwns(const OsPatchRecord& record, const char16_t* path) {
    for (const OsPatchPath& owned : record.owned) {
        if (IOsPatchSamePath(owned.path, path))
            return true;
    }
    return false;
}

void IOsPatchClaim(OsPatchRecord* record, const char16_t* path) {
    ASSERTMSG(record, "record");
    ASSERTMSG(path && path[0], "path");
    if (IOsPatchOwns(*record, path))
        return;
    // A full list forgets its oldest entry: that file is then left alone, never deleted.
    if (record->owned.Count() >= OS_PATCH_OWNED_MAX)
        record->owned.RemoveOrdered(0);
    OsPatchPath owned;
    StrCopy(owned.path, path, MAX_PATH);
    record->owned.Add(owned);
}

void IOsPatchDisown(OsPatchRecord* record, const char16_t* path) {
    ASSERTMSG(record, "record");
    for (unsigned i = record->owned.Count(); i-- > 0;) {
        if (IOsPatchSamePath(record->owned[i].path, path))
            record->owned.RemoveOrdered(i);
    }
}
