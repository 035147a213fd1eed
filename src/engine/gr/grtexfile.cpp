// The name cache of file textures. Requests for the same name (and the same mips choice) share
// one data record; loads are spread over frames: each waiting entry is tried at most once every
// ten frames, and a frame starts no new load once 64 KiB have been read in it.
#include "engine/gr/grtexture.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grimage.h"

struct CIGrTextureFile {
    char16_t* name;
    uint32_t mips; // 0 when requested with GR_TEXTURE_NO_MIPS
    uint32_t lastTry;
    CIGrTextureData* data;
    HFile file;
    uint32_t key; // StrHash(name) ^ mips
    bool hashed;
    bool cube;
};

namespace {

constexpr uint32_t RETRY_FRAMES = 10;
constexpr uint32_t FRAME_LOAD_BYTES = 0x10000;

struct FileCache {
    TArray<CIGrTextureFile*> entries; // found by name
    TArray<CIGrTextureFile*> pending; // waiting for a load, oldest try first
    uint32_t frame = 0;
};

FileCache& Cache(bool cube) {
    static FileCache s_caches[2];
    return s_caches[cube];
}

FileCache& Cache(const CIGrTextureFile* entry) {
    return Cache(entry->cube);
}

void ToTail(CIGrTextureFile* entry) {
    IGrTextureListRemove(&Cache(entry).pending, entry);
    Cache(entry).pending.Add(entry);
}

// Logs the failure and shows the placeholder for the texture's whole life.
void Fail(CIGrTextureFile* entry, const char* what) {
    const char* kind = entry->cube ? "Cube texture" : "Texture";
    const uint32_t archiveId = ExtractArchiveFileId(entry->name);
    if (archiveId)
        LogMsgA(2, "%s '%#08x' %s", kind, archiveId, what);
    else
        LogMsg(2, u"%S '%s' %S", kind, entry->name, what);
    entry->data->m_valid = false;
    if (entry->cube)
        static_cast<CIGrTextureCubeData*>(entry->data)->InstallPlaceholder();
    else
        static_cast<CIGrTexture2dData*>(entry->data)->InstallPlaceholder();
}

bool PowerOfTwo(uint32_t v) {
    return !(v & (v - 1));
}

void Install(CIGrTextureFile* entry, uint32_t decoded, uint8_t** bits, unsigned format,
             Coord2u dims, unsigned levels);

const char* Unusable(uint32_t decoded, Coord2u dims) {
    if (!decoded)
        return "format unrecognized";
    if (dims.x < 4 || dims.y < 4)
        return "dimensions too small";
    if (!PowerOfTwo(dims.x) || !PowerOfTwo(dims.y))
        return "dimensions not a power of two";
    return nullptr;
}

void Decode(CIGrTextureFile* entry, uint32_t bytes, const uint8_t* content) {
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    if (!entry->cube) {
        uint8_t** bits = nullptr;
        const uint32_t decoded =
            GrImageRead(bytes, content, &bits, nullptr, &format, &dims, &levels);
        ASSERT(decoded == (bits != nullptr));
        Install(entry, decoded, bits, format, dims, levels);
        return;
    }
    uint8_t*** faces = nullptr;
    const uint32_t decoded = GrImageReadCube(bytes, content, &faces, &format, &dims, &levels);
    const char* failure = Unusable(decoded, dims);
    if (!failure)
        static_cast<CIGrTextureCubeData*>(entry->data)
            ->SetLevels(faces, format, dims, levels, levels);
    if (faces)
        MemFree(faces);
    if (failure)
        Fail(entry, failure);
}

void Install(CIGrTextureFile* entry, uint32_t decoded, uint8_t** bits, unsigned format,
             Coord2u dims, unsigned levels) {
    const char* failure = Unusable(decoded, dims);
    if (failure) {
        if (bits)
            GrImageFree(bits);
        Fail(entry, failure);
        return;
    }
    // A chain that cannot be kept as it is gets copied and freed by SetLevels.
    static_cast<CIGrTexture2dData*>(entry->data)
        ->SetLevels(bits, format, dims, levels, levels, true);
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
            IGrTextureListRemove(&Cache(entry).pending, entry);
            Fail(entry, "file not found");
            return false;
        }
        ToTail(entry);
    }
    if (!forced && !FileIsReady(entry->file))
        return true;
    uint32_t bytes = 0;
    HFile file = entry->file;
    entry->file = nullptr;
    const uint8_t* content = FileLock(file, &bytes);
    if (byteCount)
        *byteCount += bytes;
    IGrTextureListRemove(&Cache(entry).pending, entry);
    // Installing the levels runs the texture's queued changes, which may drop the last
    // reference and destroy the entry: the file is the step's own from here on.
    Decode(entry, bytes, content);
    FileUnlock(file, content);
    HandleClose(file);
    return true;
}

CIGrTextureFile* Find(const char16_t* name, uint32_t mips, bool cube) {
    const uint32_t key = StrHash(name) ^ mips;
    for (CIGrTextureFile* entry : Cache(cube).entries) {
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
    IGrTextureListRemove(&Cache(entry).pending, entry);
    MemFree(entry->name);
    delete entry;
}

void IGrTextureFileForget(CIGrTextureFile* entry) {
    if (entry->hashed)
        IGrTextureListRemove(&Cache(entry).entries, entry);
    entry->hashed = false;
}

bool IGrTextureFileIsPending(const CIGrTextureFile* entry) {
    for (const CIGrTextureFile* waiting : Cache(entry).pending) {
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

void IGrTextureCubeEndFrame() {
    IGrTextureFilesEndFrame(true);
}

void IGrTextureFilesEndFrame(bool cube) {
    FileCache& cache = Cache(cube);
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

// The entry of the name, made (and tried once) when new; null when the file does not exist.
CIGrTextureFile* Request(const char16_t* fileName, uint32_t flags, bool cube, HGrTexture* handle) {
    const uint32_t mips = (flags & GR_TEXTURE_NO_MIPS) ? 0 : 1;
    CIGrTextureFile* entry = Find(fileName, mips, cube);
    const bool created = !entry;
    CIGrTextureData* data;
    if (entry) {
        data = entry->data;
        if (cube)
            data->m_flags |= flags;
        else
            static_cast<CIGrTexture2dData*>(data)->AddFlags(flags);
    } else {
        data = cube ? static_cast<CIGrTextureData*>(new CIGrTextureCubeData(flags))
                    : new CIGrTexture2dData(flags);
        entry = new CIGrTextureFile{StrDup(fileName),
                                    mips,
                                    Cache(cube).frame,
                                    data,
                                    nullptr,
                                    StrHash(fileName) ^ mips,
                                    true,
                                    cube};
        Cache(cube).entries.Add(entry);
        Cache(cube).pending.Add(entry);
    }
    const bool readOnly = !(flags & GR_TEXTURE_ENABLE_MODIFICATION);
    CIGrTexture* texture = readOnly && data->m_readOnlyTexture ? data->m_readOnlyTexture
                                                               : new CIGrTexture(data, readOnly);
    ASSERT(PropIsInteractive());
    *handle = HandleCreate(texture, cube ? "HGrTextureCube" : "HGrTexture", GR_KEY_TEXTURE);
    if (!created)
        return entry;
    // A file that does not exist leaves the placeholder, uncached.
    if (!LoadStep(entry, false, nullptr)) {
        IGrTextureFileDestroy(entry);
        return nullptr;
    }
    ASSERT(!data->m_file);
    data->m_file = entry;
    return entry;
}

HGrTexture GrTextureCreateFromFile(const char16_t* fileName, uint32_t flags) {
    ASSERT(fileName);
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    HGrTexture handle;
    Request(fileName, flags, false, &handle);
    return handle;
}

HGrTexture GrTextureCubeCreateFromFile(const char16_t* fileName, uint32_t flags) {
    ASSERT(fileName);
    ASSERT(!(flags &
             (GR_TEXTURE_CURSOR | GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_ENABLE_MODIFICATION)));
    HGrTexture handle;
    Request(fileName, flags, true, &handle);
    return handle;
}
