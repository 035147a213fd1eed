/*
 * Loads precompiled materials from files or from memory and shares their bytes and shaders between
 * materials. GrMaterialLoad returns a handle at once and leaves the reading to LoadStep, which is
 * driven by IGrMaterialFilesPoll without waiting or by HolderData when the bytes are needed. Once
 * bytes are present, IGrMaterialResolve applies the block's header to the material, its shader and
 * the holder. Materials keep shaders alive, shaders keep holders alive, and a holder takes its
 * file entry with it when it goes; the lists in FileState own nothing.
 */
#include "engine/gr/grmatfile.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/gr/grmatdata.h"
#include "engine/gr/grmatshader.h"
#include "engine/gr/grtexture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Material flags a precompiled material may not have: its data decides these.
constexpr uint32_t BINARY_INVALID_FLAGS =
    0x8 | 0x10 | 0x400 | 0x8000 | 0x10000 | 0x100000 | 0x200000 | 0x400000;

// The lists hold bare pointers without references, so objects must take themselves out when they
// are destroyed. An entry stays in entries after its file has been read, which lets a later load
// of the same name find the holder; open and pending contain it only while there is work left.
struct FileState {
    TArray<CIGrMaterialFile*> entries; // the table, by name
    TArray<CIGrMaterialFile*> open;
    TArray<CIGrMaterialFile*> pending;
    TArray<CIGrMaterialData*> holders; // holders made from memory, by bytes
    TArray<CIGrShaderBinary*> shaders;
    // Counts the holders made for files too, which the holders list does not contain.
    uint32_t holderCount = 0;
};

FileState& TheFileState() {
    static FileState s_state;
    return s_state;
}

// Installs a new data object instead of rewriting the old one. A count of 0 stores an empty block,
// which is not the same as null: empty means that the answer is final and unusable, null that the
// bytes have not come yet. Because the old block is released first, bytes must not point into it.
void SetData(CIGrMaterialData* holder, const uint8_t* bytes, uint32_t count) {
    if (holder->m_data)
        holder->m_data->Release();
    holder->m_data = new CIGrShaderData;
    holder->m_data->AddRef();
    holder->m_data->m_bytes.SetCount(count);
    // With count 0 the source may be null, so the copy is skipped.
    if (count)
        std::memcpy(holder->m_data->m_bytes.Ptr(), bytes, count);
}

// Also runs from the holder's destructor and for entries that were never linked to their holder,
// so the back pointer is cleared only if it leads here. Leaving it set would make the holder
// destroy the entry a second time. The entry is deleted, so callers that still need the holder
// must fetch it first.
void DestroyEntry(CIGrMaterialFile* entry) {
    FileState& state = TheFileState();
    if (entry->m_file)
        HandleClose(entry->m_file);
    IGrTextureListRemove(&state.entries, entry);
    IGrTextureListRemove(&state.open, entry);
    IGrTextureListRemove(&state.pending, entry);
    if (entry->m_holder && entry->m_holder->m_file == entry)
        entry->m_holder->m_file = nullptr;
    MemFree(entry->m_name);
    delete entry;
}

// Returns null for a good block, otherwise the text for the log. The size test has to come first,
// since the signature and version are read from bytes 0 to 7: a block of 7 bytes is refused before
// either is read.
const char* CheckBlock(const uint8_t* content, uint32_t bytes) {
    if (!content || bytes < 8)
        return "No or insufficient data";
    if (LoadU32(content) != OMAT_SIGNATURE)
        return "Incorrect signature";
    if (LoadU32(content + 4) != OMAT_VERSION)
        return "Incorrect version";
    return nullptr;
}

// One load step; false only when the file does not exist and never will (not an archive id).
bool LoadStep(CIGrMaterialFile* entry, bool wait) {
    FileState& state = TheFileState();
    // An entry that has been read, even with a bad result, is finished and is not opened again.
    if (!entry->m_pending)
        return true;
    const uint32_t archiveId = ExtractArchiveFileId(entry->m_name);
    if (!entry->m_file) {
        unsigned error = 0;
        entry->m_file = FileOpen(entry->m_name, FILE_OPEN_READ, &error);
        if (!entry->m_file) {
            IGrTextureListRemove(&state.open, entry);
            if (archiveId)
                return true; // the archive may deliver it later
            LogMsg(2, u"Material '%s' file not found", entry->m_name);
            // The entry is still listed as pending here. The caller has to destroy it and give the
            // holder empty data, as HolderData, GrMaterialLoad and IGrMaterialFilesPoll do.
            return false;
        }
        state.open.Add(entry);
    }
    // Without wait an unfinished read keeps its file open for the next call; with wait the code
    // goes straight on to the lock.
    if (!wait && !FileIsReady(entry->m_file))
        return true;
    uint32_t bytes = 0;
    const uint8_t* content = FileLock(entry->m_file, &bytes);
    const char* report = CheckBlock(content, bytes);
    if (report && archiveId)
        LogMsgA(2, "Failed to load material from '%#08x': %s", archiveId, report);
    else if (report)
        LogMsgA(2, "Failed to load material from '%S': %s", entry->m_name, report);
    // A refused block is stored as empty, so the load still counts as done. The bytes are copied
    // here because the lock on the file ends right after.
    SetData(entry->m_holder, content, report ? 0 : bytes);
    if (content)
        FileUnlock(entry->m_file, content);
    HandleClose(entry->m_file);
    entry->m_file = nullptr;
    IGrTextureListRemove(&state.open, entry);
    IGrTextureListRemove(&state.pending, entry);
    entry->m_pending = false;
    return true;
}

// The holder's bytes, loading a pending file first; null while an archive file is not there.
const CIGrShaderData* HolderData(CIGrMaterialData* holder) {
    // Holders made from memory have no entry, so their bytes come back directly. A file that will
    // never come leaves an empty block behind, not null. The result is borrowed from the holder.
    CIGrMaterialFile* entry = holder->m_file;
    if (entry && entry->m_pending && !LoadStep(entry, true)) {
        SetData(holder, nullptr, 0);
        DestroyEntry(entry);
    }
    return holder->m_data;
}

const uint8_t* FindChunk(const CIGrShaderData* data, uint32_t id, uint32_t* size) {
    return OmatFindChunk(data->m_bytes.Ptr(), data->m_bytes.Count(), id, size);
}

bool SameList(const TArray<uint32_t>& list, uint32_t count, const uint32_t* values) {
    // The count is compared first, because std::equal reads as many values as the list has. Order
    // matters: {0, 1} and {1, 0} are different lists.
    return list.Count() == count && std::equal(list.begin(), list.end(), values);
}

// The precompiled shader of a holder, transform list and flags, found or made.
CIGrShaderBinary* BinaryShader(CIGrMaterialData* holder, uint32_t count, const uint32_t* transforms,
                               uint32_t flags) {
    // Only flag bits inside GR_SHADER_MATERIAL_MASK are compared, so the shader found may differ
    // from flags in the others; IGrMaterialResolve deals with that. Found or new, the shader comes
    // back with one reference for the caller.
    for (CIGrShaderBinary* pooled : TheFileState().shaders) {
        if (pooled->m_holder == holder &&
            (pooled->m_flags & GR_SHADER_MATERIAL_MASK) == (flags & GR_SHADER_MATERIAL_MASK) &&
            SameList(pooled->m_texTransform, count, transforms)) {
            pooled->AddRef();
            return pooled;
        }
    }
    CIGrShaderBinary* shader = new CIGrShaderBinary;
    shader->AssignId(DDI_ID_SHADER);
    // This reference keeps the bytes for as long as the shader lives; the shader's destructor
    // gives it back.
    holder->AddRef();
    shader->m_holder = holder;
    shader->m_flags = flags;
    for (uint32_t i = 0; i < count; ++i) {
        shader->m_texTransform.Add(transforms[i]);
        // The range is the highest index plus one, so {4, 1} gives 5 and an empty list leaves it
        // alone.
        shader->m_texTransformRange = std::max(shader->m_texTransformRange, transforms[i] + 1);
    }
    TheFileState().shaders.Add(shader);
    shader->AddRef();
    return shader;
}

// The local references to set and shader are dropped once the material has been found or made, and
// the one to the material once the handle exists. Pass resolve as true only when the holder's
// bytes are there; a material from the pool may already be resolved and is then left alone.
HGrMaterial MakeMaterial(CIGrMaterialData* holder, uint32_t textureCount, const HGrTexture* texture,
                         uint32_t transformCount, const uint32_t* transforms,
                         uint32_t materialFlags, bool resolve) {
    std::vector<CIGrTexture*> textures(textureCount);
    for (uint32_t i = textureCount; i-- > 0;) {
        textures[i] = HandleLookupAs<CIGrTexture>(texture[i], GR_KEY_TEXTURE);
        ASSERTMSG(textures[i], "texturePtr[index]");
    }
    CIGrMaterialTextures* set = IGrMaterialTexturesCreate(textureCount, textures.data());
    CIGrShaderBinary* shader =
        BinaryShader(holder, transformCount, transforms, IGrMaterialMapBinaryFlags(materialFlags));
    CIGrMaterial* material = IGrMaterialFind(set, shader, materialFlags, 2);
    shader->Release();
    set->Release();
    if (resolve && !material->m_resolved)
        IGrMaterialResolve(material);
    ASSERT(PropIsInteractive());
    HGrMaterial handle = HandleCreate(material, "HGrMaterial", GR_KEY_MATERIAL);
    material->Release();
    return handle;
}

CIGrMaterialFile* FindEntry(const char16_t* name) {
    for (CIGrMaterialFile* entry : TheFileState().entries)
        if (!StrCmp(entry->m_name, name))
            return entry;
    return nullptr;
}

// Checks of a layer chunk against the material; null when the layers may be packed.
const char* CheckLayers(const OmatLayers& layers, const CIGrShaderData* data,
                        const TArray<uint32_t>& transforms) {
    // GetPass indexes with the slot and transform values from the chunk, so they are checked here
    // before any record is packed. The first problem found ends the check.
    uint32_t size;
    const uint8_t* grmt = FindChunk(data, OMAT_CHUNK_GRMT, &size);
    OmatHeader header;
    if (!grmt || !OmatReadHeader(grmt, size, &header))
        return "no header chunk";
    for (uint32_t i = 0; i < layers.count; ++i) {
        if (layers.slot[i] >= header.textureCount)
            return "texture slot beyond the material's textures";
        // The low byte is the index into the transform list and 0xFFFFFFFF means none. For 0x102
        // the index is 2, so the list needs at least three entries.
        if (layers.transform[i] != 0xFFFFFFFF && (layers.transform[i] & 0xFF) >= transforms.Count())
            return "index < m_texTransform.Count()";
        if (const char* problem = IGrTexFlagsProblem(layers.flags[i]))
            return problem;
    }
    return nullptr;
}

} // namespace

// The entry goes with its holder, so the same name starts over with a new holder afterwards.
// m_data may still be null if the file never arrived.
CIGrMaterialData::~CIGrMaterialData() {
    FileState& state = TheFileState();
    IGrTextureListRemove(&state.holders, this);
    --state.holderCount;
    if (m_file)
        DestroyEntry(m_file);
    if (m_data)
        m_data->Release();
}

CIGrShaderBinary::~CIGrShaderBinary() {
    IGrTextureListRemove(&TheFileState().shaders, this);
    // If this was the last reference, the holder goes as well and takes its bytes and file entry
    // along.
    if (m_holder)
        m_holder->Release();
}

uint32_t CIGrShaderBinary::GetTextureMask(uint32_t level) {
    // There are four masks, so higher levels use the last one: level 7 reads entry 3.
    // IGrMaterialResolve fills them from the header.
    return m_holder->m_masks[std::min(level, 3u)];
}

bool CIGrShaderBinary::IsBinary() const {
    // IGrMaterialResolve and DdiMaterialShaderGetBinary check this answer before they cast a
    // shader to this class.
    return true;
}

// Packs the layers of the chunk into records and then replaces layer numbers by the material's own
// slots and transforms. Asking for the bytes may read a pending file on the spot. False means that
// there are no bytes yet, no usable layers, or that packing gave no positive result.
bool CIGrShaderBinary::GetPass(uint32_t pass, uint32_t* room, DdiStageDef* out,
                               uint32_t* lastPass) {
    const CIGrShaderData* data = HolderData(m_holder);
    uint32_t size;
    const uint8_t* grsn = data ? FindChunk(data, OMAT_CHUNK_GRSN, &size) : nullptr;
    if (!grsn)
        return false;
    OmatLayers layers;
    const char* problem = OmatReadLayers(grsn, size, &layers);
    if (!problem)
        problem = CheckLayers(layers, data, m_texTransform);
    int result = 0;
    if (!problem) {
        const GrLayerList list = {layers.count, layers.op, layers.flags};
        result = IGrPackLayers(list, pass, room, out, lastPass, &problem);
    }
    // Looked at after packing as well, since IGrPackLayers can report a problem of its own.
    if (problem) {
        LOGMSGONCEA(2, "Material layers refused: %s.", problem);
        return false;
    }
    if (result <= 0)
        return false;
    // After packing, room[pass] is read as the number of records in out.
    for (uint32_t i = 0; i < room[pass]; ++i) {
        DdiStageDef& record = out[i];
        if (record.alphaOp == GR_TEXOPS || record.texLayer < 0)
            continue;
        // The layer number is saved because texLayer is overwritten with the slot below, while the
        // lookups still need the layer.
        const uint32_t layer = uint32_t(record.texLayer);
        ASSERTMSG(layer < layers.count, "layer < data->layerCount");
        const uint32_t transform = layers.transform[layer];
        record.texArray = layers.texArray[layer];
        record.texLayer = int32_t(layers.slot[layer]);
        // With m_texTransform {4, 9}, a stored index of 1 becomes 9, and 0xFFFFFFFF becomes -1.
        record.texTransform =
            transform == 0xFFFFFFFF ? -1 : int32_t(m_texTransform[transform & 0xFF]);
    }
    return true;
}

// Loads with the same name share one holder. The handle comes back even if the file is missing or
// still being read, and the header is applied later by IGrMaterialResolve, so problems in the file
// show up there and not in the return value.
HGrMaterial GrMaterialLoad(const char16_t* fileName, uint32_t textureCount,
                           const HGrTexture* texture, uint32_t texTransformCount,
                           const uint32_t* texTransform, uint32_t materialFlags) {
    ASSERTMSG(fileName, "filename");
    ASSERT(!textureCount || texture);
    ASSERT(!texTransformCount || texTransform);
    ASSERTMSG(!(materialFlags & BINARY_INVALID_FLAGS), "!(materialFlags & invalidFlags)");
    FileState& state = TheFileState();
    // A missing file that is not in the archive has its entry destroyed, so another load of that
    // name tries the disk again.
    CIGrMaterialFile* entry = FindEntry(fileName);
    CIGrMaterialFile* created = nullptr;
    CIGrMaterialData* holder = entry ? entry->m_holder : nullptr;
    if (!holder) {
        holder = new CIGrMaterialData;
        ++state.holderCount;
        created = new CIGrMaterialFile;
        created->m_name = StrDup(fileName);
        created->m_holder = holder;
        state.entries.Add(created);
        state.pending.Add(created);
    }
    holder->AddRef(); // kept alive across the first load step
    HGrMaterial handle = MakeMaterial(holder, textureCount, texture, texTransformCount,
                                      texTransform, materialFlags, false);
    if (created) {
        // The first step does not wait. If the file does not exist, the holder gets an empty
        // block, and resolving will then mark the material invalid instead of waiting for it.
        if (!LoadStep(created, false)) {
            DestroyEntry(created);
            SetData(holder, nullptr, 0);
        } else {
            ASSERTMSG(!holder->m_file, "!m_file");
            // The link is set only after the step succeeded; from here on the holder's destructor
            // takes care of the entry.
            holder->m_file = created;
        }
    }
    holder->Release();
    return handle;
}

// Blocks of equal length and content share a holder, which keeps its own copy of the bytes. The
// bytes are at hand, so the material is resolved before the handle is returned.
HGrMaterial GrMaterialCreateFromShaderData(uint32_t bytes, const void* data, uint32_t textureCount,
                                           const HGrTexture* texture, uint32_t texTransformCount,
                                           const uint32_t* texTransform, uint32_t materialFlags) {
    ASSERTMSG(bytes && data, "bytes && data");
    ASSERT(!textureCount || texture);
    ASSERT(!texTransformCount || texTransform);
    ASSERTMSG(!(materialFlags & BINARY_INVALID_FLAGS), "!(materialFlags & invalidFlags)");
    FileState& state = TheFileState();
    CIGrMaterialData* holder = nullptr;
    for (CIGrMaterialData* pooled : state.holders) {
        // m_data is not null here, because a holder joins this list only after SetData.
        const TArray<uint8_t>& held = pooled->m_data->m_bytes;
        if (held.Count() == bytes && !std::memcmp(held.Ptr(), data, bytes)) {
            holder = pooled;
            break;
        }
    }
    if (!holder) {
        holder = new CIGrMaterialData;
        ++state.holderCount;
        SetData(holder, static_cast<const uint8_t*>(data), bytes);
        state.holders.Add(holder);
    }
    holder->AddRef();
    HGrMaterial handle = MakeMaterial(holder, textureCount, texture, texTransformCount,
                                      texTransform, materialFlags, true);
    holder->Release();
    return handle;
}

namespace {

// Logs the name of a holder's file the way the messages want it: its name or its archive id.
void LogCounts(const CIGrMaterialData* holder, const OmatHeader& header, uint32_t given) {
    const CIGrMaterialFile* entry = holder->m_file;
    const uint32_t archiveId = entry ? ExtractArchiveFileId(entry->m_name) : 0;
    if (archiveId)
        LOGMSGONCEA(2, "Material %#08x expected %u texture transform indices but got %u.",
                    archiveId, header.texTransformRange, given);
    else
        LOGMSGONCEA(2, "Material %S expected %u texture transform indices but got %u.",
                    entry ? entry->m_name : u"(embedded)", header.texTransformRange, given);
}

} // namespace

// Applies the header once the bytes have come. Too few textures or transforms make the material
// invalid, while too many are only logged: if 3 are expected, 2 invalidate it and 4 do not.
// Differing texture types are logged as well and change nothing.
void IGrMaterialResolve(CIGrMaterial* material) {
    ASSERTMSG(material->m_shader->IsBinary(), "m_shader->IsBinary()");
    CIGrShaderBinary* shader = static_cast<CIGrShaderBinary*>(material->m_shader);
    CIGrMaterialData* holder = shader->m_holder;
    const CIGrShaderData* data = HolderData(holder);
    if (!data)
        return; // an archive file not delivered yet: checked again at the next use
    // Set before the checks, so a material that fails them stays invalid and is not examined
    // again.
    material->m_resolved = 1;
    uint32_t size;
    const uint8_t* grmt = FindChunk(data, OMAT_CHUNK_GRMT, &size);
    OmatHeader header;
    if (!grmt || !OmatReadHeader(grmt, size, &header)) {
        material->m_valid = 0;
        return;
    }
    // Both ranges are tested before anything is copied, so a refused header leaves the shared
    // holder and shader as they were.
    if (header.texArrayRange > OMAT_MAX_RANGE || header.texTransformRange > OMAT_MAX_RANGE) {
        if (header.texArrayRange > OMAT_MAX_RANGE)
            LOGMSGONCEA(2, "Material texArrayRange %u invalid.", header.texArrayRange);
        else
            LOGMSGONCEA(2, "Material texTransformRange %u invalid.", header.texTransformRange);
        material->m_valid = 0;
        return;
    }
    // The masks belong to the holder and so serve every shader made from the same bytes.
    std::copy_n(header.masks, 4, holder->m_masks);
    shader->m_flags |= header.shaderFlags;
    shader->m_texArrayRange = header.texArrayRange;
    const CIGrMaterialTextures* set = material->m_textures;
    const uint32_t given = set->m_textures.Count();
    if (given != header.textureCount) {
        LOGMSGONCEA(2, "Material expected %u textures but got %u.", header.textureCount, given);
        if (given < header.textureCount)
            material->m_valid = 0;
    }
    if (set->m_cubeMask != header.textureTypes) {
        if (holder->m_file)
            LOGMSGONCEA(2, "Material '%S' texture types 0x%x don't match collage 0x%x!",
                        holder->m_file->m_name, header.textureTypes, set->m_cubeMask);
        else
            LOGMSGONCEA(2, "Embedded material texture types 0x%x don't match collage 0x%x!",
                        header.textureTypes, set->m_cubeMask);
    }
    const uint32_t transforms = shader->m_texTransform.Count();
    if (transforms != header.texTransformRange) {
        LogCounts(holder, header, transforms);
        if (transforms < header.texTransformRange)
            material->m_valid = 0;
    }
    material->m_sortOrder = header.sortOrder;
    // The shader may have been pooled for another material whose flags differ outside the compared
    // mask. This works out the flags this material needs, and on a difference the pool is asked
    // again with them.
    const uint32_t wanted = IGrMaterialMapBinaryFlags(material->m_flags) | header.shaderFlags;
    if (shader->m_flags != wanted) {
        CIGrShaderBinary* other =
            BinaryShader(holder, transforms, shader->m_texTransform.Ptr(), wanted);
        other->m_flags |= header.shaderFlags;
        other->m_texArrayRange = header.texArrayRange;
        // The new reference passes to the material before the old one is released, and the
        // transform list read from the old shader is no longer needed by then. This order also
        // holds if the pool returned the same shader.
        material->m_shader = other;
        shader->Release();
    }
}

void IGrMaterialFilesPoll() {
    // Works on a copy, because finished and destroyed entries remove themselves from the pending
    // list during the loop.
    std::vector<CIGrMaterialFile*> pending(TheFileState().pending.begin(),
                                           TheFileState().pending.end());
    for (CIGrMaterialFile* entry : pending) {
        if (LoadStep(entry, false))
            continue;
        // The holder is fetched before DestroyEntry deletes the entry it is read from.
        CIGrMaterialData* holder = entry->m_holder;
        DestroyEntry(entry);
        SetData(holder, nullptr, 0);
    }
}

uint32_t IGrMaterialFilesGetPending() {
    // Includes archive files that could not be opened yet, so the number may stay above zero.
    return TheFileState().pending.Count();
}

uint32_t IGrMaterialDataGetCount() {
    return TheFileState().holderCount;
}

// The result points into the holder's bytes and the transforms into the shader, so neither belongs
// to the caller. Null means that the file has not arrived or has no such chunk; flags and
// transforms are filled in even then. The call may read a pending file.
const void* DdiMaterialShaderGetBinary(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                                       uint32_t* transformCount, const uint32_t** transforms) {
    CIGrMaterialShader* shader = IGrMaterialShaderFromId(shaderId);
    ASSERTMSG(shader->IsBinary(), "shader->IsBinary()");
    CIGrShaderBinary* binary = static_cast<CIGrShaderBinary*>(shader);
    const CIGrShaderData* data = HolderData(binary->m_holder);
    *shaderFlags = binary->m_flags;
    *transformCount = binary->m_texTransform.Count();
    *transforms = binary->m_texTransform.Ptr();
    uint32_t size;
    return data ? FindChunk(data, chunkId, &size) : nullptr;
}
