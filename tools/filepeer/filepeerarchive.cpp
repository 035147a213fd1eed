// The file peer serving a data archive: every stored file, under each id naming it.
#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/file/fileapi.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/handle.h"
#include "tools/filepeer/filepeer.h"

bool FilePeerServeArchive(FilePeer* peer, const char* path, std::vector<FilePeerDep>* table) {
    char16_t name[MAX_PATH];
    unsigned error = 0;
    HArchive handle = OsPathFromPosix(name, MAX_PATH, path)
                          ? FileOpenArchive(name, FILE_OPEN_READ, &error, nullptr)
                          : nullptr;
    if (!handle)
        return false;
    ExeArchive* archive = static_cast<ExeArchive*>(FileGetObject(handle));
    TArray<ArchiveFileRecord> records;
    ExeArchiveEnumFiles(archive, &records);
    for (unsigned i = 0; i < records.Count(); ++i) {
        const ArchiveFileRecord& record = records[i];
        bool opened = false;
        if (record.stream ||
            !ExeArchiveOpenStream(archive, record.lowestId, 0, FILE_OPEN_READ, &opened))
            continue;
        uint32_t bytes = 0;
        if (const uint8_t* data = ExeArchiveLockStream(archive, record.lowestId, 0, &bytes)) {
            const std::vector<uint8_t> content(data, data + bytes);
            ExeUnlock(data);
            FilePeerAddFiles(peer, record.lowestId, record.highestId, content);
            for (uint32_t id = record.lowestId; id && id <= record.highestId; ++id) {
                table->push_back({id, id, {}});
            }
        }
        ExeArchiveCloseStream(archive, record.lowestId, 0, &opened);
    }
    HandleClose(handle);
    return true;
}
