// The name cache of file textures. Requests for the same name (and the same mips choice) share
// one data record; loads are spread over frames: each waiting entry is tried at most once every
// ten frames, and a frame starts no new load once 64 KiB have been read in it.
#include "engine/gr/grtexture.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/exe/fileapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grimage.h"

struct CIGrTextureFile {
    char16_t* name;
    uint32_t mips; // 0 when requested with GR_TEXTURE_NO_MIPS
    uint32_t lastTry;
    CIGrTexture2dData* data;
    HFile file;
    uint32_t key; // StrHash(name) ^ mips
    bool hashed;
};

namespace {

constexpr uint32_t RETRY_FRAMES = 10;
constexpr uint32_t FRAME_LOAD_BYTES = 0x10000;

struct FileCache {
    TArray<CIGrTextureFile*> entries; // found by name
    TArray<CIGrTextureFile*> pending; // waiting for a load, oldest try first
    uint32_t frame = 0;
};

FileCache& Cache() {
    static FileCache s_cache;
    return s_cache;
}

void ToTail(CIGrTextureFile* entry) {
    IGrTextureListRemove(&Cache().pending, entry);
    Cache().pending.Add(entry);
}

// Logs the failure and shows the placeholder for the texture's whole life.
void Fail(CIGrTextureFile* entry, const char* what) {
    const uint32_t archiveId = ExtractArchiveFileId(entry->name);
    if (archiveId)
        LogMsgA(2, "Texture '%#08x' %s", archiveId, what);
    else
        LogMsg(2, u"Texture '%s' %S", entry->name, what);
    entry->data->m_valid = false;
    entry->data->InstallPlaceholder();
}

bool PowerOfTwo(uint32_t v) {
    return !(v & (v - 1));
}

void Install(CIGrTextureFile* entry, uint32_t decoded, uint8_t** bits, unsigned format,
             Coord2u dims, unsigned levels) {
    const char* failure = nullptr;
    if (!decoded)
        failure = "format unrecognized";
    else if (dims.x < 4 || dims.y < 4)
        failure = "dimensions too small";
    else if (!PowerOfTwo(dims.x) || !PowerOfTwo(dims.y))
        failure = "dimensions not a power of two";
    if (failure) {
        if (bits)
            GrImageFree(bits);
        Fail(entry, failure);
        return;
    }
    // A chain that cannot be kept as it is gets copied and freed by SetLevels.
    entry->data->SetLevels(bits, format, dims, levels, levels, true);
}

// 0 only when the file does not exist and never will (not an archive id).
bool LoadStep(CIGrTextureFile* entry, bool forced, uint32_t* byteCount) {
    if (!IGrTextureFileIsPending(entry))
        return true;
    if (!entry->file) {
        unsigned error = 0;
        entry->file = FileOpen(entry->name, FILE_OPEN_READ, &error);
        if (!entry->file) {
            if (ExtractArchiveFileId(entry->name))
                return true; // the archive may deliver it later
            IGrTextureListRemove(&Cache().pending, entry);
            Fail(entry, "file not found");
            return false;
        }
        ToTail(entry);
    }
    if (!forced && !FileIsReady(entry->file))
        return true;
    uint32_t bytes = 0;
    const uint8_t* content = FileLock(entry->file, &bytes);
    if (byteCount)
        *byteCount += bytes;
    uint8_t** bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    const uint32_t decoded = GrImageRead(bytes, content, &bits, nullptr, &format, &dims, &levels);
    ASSERT(decoded == (bits != nullptr));
    FileUnlock(entry->file, content);
    HandleClose(entry->file);
    entry->file = nullptr;
    IGrTextureListRemove(&Cache().pending, entry);
    Install(entry, decoded, bits, format, dims, levels);
    return true;
}

CIGrTextureFile* Find(const char16_t* name, uint32_t mips) {
    const uint32_t key = StrHash(name) ^ mips;
    for (CIGrTextureFile* entry : Cache().entries) {
        if (entry->key == key && entry->mips == mips && !StrCmpI(entry->name, name))
            return entry;
    }
    return nullptr;
}

} // namespace

void IGrTextureFileDestroy(CIGrTextureFile* entry) {
    if (entry->file)
        HandleClose(entry->file);
    IGrTextureFileForget(entry);
    IGrTextureListRemove(&Cache().pending, entry);
    MemFree(entry->name);
    delete entry;
}

void IGrTextureFileForget(CIGrTextureFile* entry) {
    if (entry->hashed)
        IGrTextureListRemove(&Cache().entries, entry);
    entry->hashed = false;
}

bool IGrTextureFileIsPending(const CIGrTextureFile* entry) {
    for (const CIGrTextureFile* waiting : Cache().pending) {
        if (waiting == entry)
            return true;
    }
    return false;
}

void IGrTextureFileLoadNow(CIGrTextureFile* entry) {
    if (entry->file && !entry->data->m_ready)
        LoadStep(entry, true, nullptr);
}

void IGrTextureFileReload(CIGrTextureFile* entry, bool forced) {
    entry->data->m_ready = false;
    ToTail(entry);
    if (forced && entry->file)
        LoadStep(entry, true, nullptr);
}

void IGrTextureFilesEndFrame() {
    FileCache& cache = Cache();
    ++cache.frame;
    uint32_t bytes = 0;
    while (cache.pending.Count() && bytes < FRAME_LOAD_BYTES) {
        CIGrTextureFile* entry = cache.pending[0];
        if (cache.frame - entry->lastTry < RETRY_FRAMES)
            break;
        entry->lastTry = cache.frame;
        ToTail(entry);
        const bool result = LoadStep(entry, false, &bytes);
        ASSERT(result);
    }
}

HGrTexture GrTextureCreateFromFile(const char16_t* fileName, uint32_t flags) {
    ASSERT(fileName);
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    const uint32_t mips = (flags & GR_TEXTURE_NO_MIPS) ? 0 : 1;
    CIGrTextureFile* entry = Find(fileName, mips);
    const bool created = !entry;
    CIGrTexture2dData* data;
    if (entry) {
        data = entry->data;
        data->AddFlags(flags);
    } else {
        data = new CIGrTexture2dData(flags);
        entry = new CIGrTextureFile{StrDup(fileName),         mips, Cache().frame, data, nullptr,
                                    StrHash(fileName) ^ mips, true};
        Cache().entries.Add(entry);
        Cache().pending.Add(entry);
    }
    const bool readOnly = !(flags & GR_TEXTURE_ENABLE_MODIFICATION);
    CIGrTexture* texture = readOnly && data->m_readOnlyTexture ? data->m_readOnlyTexture
                                                               : new CIGrTexture(data, readOnly);
    ASSERT(PropIsInteractive());
    HGrTexture handle = HandleCreate(texture, "HGrTexture", GR_KEY_TEXTURE);
    if (!created)
        return handle;
    // A file that does not exist leaves the placeholder, uncached.
    if (!LoadStep(entry, false, nullptr)) {
        IGrTextureFileDestroy(entry);
        return handle;
    }
    ASSERT(!data->m_file);
    data->m_file = entry;
    return handle;
}
