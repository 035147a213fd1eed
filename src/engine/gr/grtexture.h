// 2-D textures: shared pixel data behind small reference objects. The core keeps every level
// in system memory; back ends never receive pixels in a command but read the description and
// the levels through the callback table, and are told when a texture changed (a rectangle)
// or was replaced (the id is dropped so the back end recreates it). The rule a reader must
// know: a modification goes through the handle's own reference, which is given private data
// first (copy-on-write) whenever another owner still shares it.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grid.h"
#include "engine/gr/img/imgfmt.h"

class CIGrTexture;
class CIGrTexture2dData;
struct CIGrTextureFile;

// Kinds of queued modification.
constexpr uint32_t GR_TEXTURE_CURSOR_SIZE = 32; // both sides of a cursor image
constexpr uint32_t GR_TEXTURE_MIN_SIZE = 4;     // the smallest side a texture gets
constexpr uint32_t GR_TEXMOD_ADJUST = 1;
constexpr uint32_t GR_TEXMOD_BLIT = 3;
constexpr uint32_t GR_TEXMOD_COPY = 4;
constexpr uint32_t GR_TEXMOD_REMOVE_LEVEL = 7;
constexpr uint32_t GR_TEXMOD_UNPACK = 8;

// A change that waits for its textures or for the frame budget. It sits on its target's list
// and, when it has one, on its source's list, which it keeps alive.
struct CIGrTextureMod {
    CIGrTexture2dData* target;
    CIGrTexture2dData* source; // counted, or null
    uint32_t modType;
    float adjust[5];  // brightness, contrast, hue, saturation, value
    uint32_t blit[8]; // dest x, y; source x0, y0, x1, y1; level offset; blit flags
    uint32_t flag;    // remove level: notify; unpack: the half
};

// What 2-D and cube texture data share (id type DDI_ID_TEXTURE).
class CIGrTextureData : public IGrIdObject {
public:
    explicit CIGrTextureData(uint32_t flags); // flags normalised; no levels, not ready

    void AddOwner(CIGrTexture* owner, bool readOnly); // an unmodifiable texture has one owner
    virtual void RemoveOwner(CIGrTexture* owner);     // may delete the data
    virtual bool PrepareForModification() = 0;        // the only owner may change it in place
    // The description the back end reads; clears the stale mark.
    virtual void GetDesc(uint32_t dims[2], uint32_t* levels, uint32_t* flags) = 0;
    virtual uint32_t GetFormat() const = 0; // DXT1 while a non-target holds no bits
    virtual uint32_t GetType() const = 0;   // DDI_TEXTURE_2D or DDI_TEXTURE_CUBE
    virtual bool IsReady() const = 0;
    bool IsRenderTarget() const { return m_flags & DDI_TEXTURE_RENDER_TARGET; }

    Coord2u m_dims = {0, 0};
    uint32_t m_flags;
    uint32_t m_format = GR_FORMATS;
    uint32_t m_levels = 0;
    uint32_t m_ownerCount = 0;
    CIGrTexture* m_readOnlyTexture = nullptr;
    bool m_ready = false;
    bool m_deviceStale = false;
    bool m_valid = true;
    CIGrTextureFile* m_file = nullptr; // its name-cache entry, or null
};

// The pixel data of one 2-D texture.
class CIGrTexture2dData : public CIGrTextureData {
public:
    explicit CIGrTexture2dData(uint32_t flags);
    ~CIGrTexture2dData() override;

    void RemoveOwner(CIGrTexture* owner) override; // drops changes nobody can see
    CIGrTexture2dData* Clone(uint32_t flags);      // new data with a copy of the levels
    bool PrepareForModification() override;
    void GetDesc(uint32_t dims[2], uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFormat() const override;
    uint32_t GetType() const override { return DDI_TEXTURE_2D; }
    // A level as the back end reads it; without bits null, no format and the placeholder size.
    void GetLevel(uint32_t level, const uint8_t** bits, uint32_t* format, Coord2u* dims) const;
    void DiscardBits();            // after the device took a transferable texture's only copy
    void ReloadIfDiscarded();      // a reader needs the bits the device took
    void AddFlags(uint32_t flags); // a cached texture requested again
    bool IsReady() const override { return m_ready && !HasMods(); }

    // Installs levels; answers whether a requested ownership transfer was refused (the caller's
    // block is freed either way).
    bool SetLevels(uint8_t** levels, uint32_t format, Coord2u dims, uint32_t levelsGiven,
                   uint32_t levelsWanted, bool transfer);
    void InstallPlaceholder();                      // the 4x4 white DXT1 image of a failed load
    void CopyFrom(const CIGrTexture2dData& source); // format, dims and levels of the source
    void MarkDirty(const uint32_t rect[4]);         // joins or widens the changed rectangle
    void MarkReplaced();                            // devices drop the texture and read it again
    void ProcessBlt(const CIGrTexture2dData& source, const uint32_t params[8]);
    void ProcessAdjust(const float params[5]);
    void ProcessRemoveLevel(uint32_t notify);
    void ProcessUnpack(uint32_t half);
    bool HasMods() const { return m_mods.Count() != 0; }

    uint8_t** m_bits = nullptr;
    uint32_t m_dirtyRect[4] = {};
    bool m_changed = false;         // on the changed list
    TArray<CIGrTextureMod*> m_mods; // queued modifications it takes part in, oldest first
};

// Six square faces of one format, size and level count; read-only once made.
class CIGrTextureCubeData : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(uint32_t flags);
    ~CIGrTextureCubeData() override;

    bool PrepareForModification() override { return false; }
    void GetDesc(uint32_t dims[2], uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFormat() const override;
    uint32_t GetType() const override { return DDI_TEXTURE_CUBE; }
    bool IsReady() const override { return m_ready; }
    void SetLevels(uint8_t** const* faces, uint32_t format, Coord2u dims, uint32_t levelsGiven,
                   uint32_t levelsWanted);
    // One face level as the back end reads it, the white DXT1 block where there is none.
    void GetFaceLevel(uint32_t face, uint32_t level, const uint8_t** bits, uint32_t* format,
                      Coord2u* dims) const;

    void InstallPlaceholder(); // six white DXT1 faces of a failed load

    uint8_t*** m_bits = nullptr; // six chains in one block
};

// What a texture handle points at: one holder's view of shared data.
class CIGrTexture : public CHandleObject {
public:
    using ReleaseProc = void (*)(CIGrTexture* texture, void* argument);

    CIGrTexture(CIGrTextureData* data, bool readOnly); // becomes an owner of the data
    ~CIGrTexture() override;                           // release proc first, then leaves

    CIGrTextureData* m_data;
    ReleaseProc m_releaseProc = nullptr;
    void* m_releaseArgument = nullptr;
};

// Takes the item out of an ordered list; false when it was not in it.
template <class T> bool IGrTextureListRemove(TArray<T*>* list, const T* item) {
    for (unsigned i = 0; i < list->Count(); ++i) {
        if ((*list)[i] != item)
            continue;
        list->RemoveOrdered(i);
        return true;
    }
    return false;
}

// clang-format off
uint32_t IGrTextureNormaliseFlags(uint32_t flags);         // the implied flags added
CIGrTexture* IGrTextureFromHandle(HGrTexture texture);      // fatal for a null or foreign handle
CIGrTexture2dData* IGrTexture2d(const CIGrTexture* texture); // its data, asserted 2-D
uint32_t IGrTextureCubeGetCount();                          // live cube data records
CIGrTexture* IGrTextureCreate(uint8_t** levels, uint32_t format, Coord2u dims, uint32_t levelCount,
                              uint32_t flags);              // counted, without a handle
uint32_t IGrTextureGetType(const CIGrTexture* texture);     // DDI_TEXTURE_2D
uint32_t IGrTextureGetId(const CIGrTexture* texture);       // the data's id
bool IGrTextureIsReady(const CIGrTexture* texture);
void IGrTextureMakeUnique(CIGrTexture* texture);            // private data before a change
uint32_t IGrTextureGetCloneCount();                         // copy-on-write clones so far
void IGrTextureSetReleaseProc(CIGrTexture* texture, CIGrTexture::ReleaseProc proc, void* argument);
void IGrTextureFlushChanges();                              // changed rectangles to the devices
uint32_t IGrTextureGetCount();                              // live 2-D data records
const uint8_t* IGrTexturePlaceholderBlock();                // one white "DXT1" block
void IGrTextureResetUpdateCount(); // a new frame's budget
void IGrTextureEndFrame();         // queued modifications within the budget
void IGrTextureProcessPending(CIGrTexture* texture); // every queued change, budget or not
uint32_t IGrTextureGetUpdateCount();
// Name cache of textures loaded from files.
void IGrTextureFileDestroy(CIGrTextureFile* entry); // closes, leaves the cache, frees
void IGrTextureFileForget(CIGrTextureFile* entry);  // no longer found by name
bool IGrTextureFileIsPending(const CIGrTextureFile* entry);
void IGrTextureFileLoadNow(CIGrTextureFile* entry); // a load in progress finishes at once
void IGrTextureFilesEndFrame(bool cube); // one try per entry per 10 frames, 64 KiB
void IGrTextureCubeEndFrame();           // the cube cache's loads, after the 2-D work
void IGrTextureFileReload(CIGrTextureFile* entry, bool forced); // bits the device took, again                     // one try per entry per 10 frames, 64 KiB
// Candidate device formats of a format, best first; false past the end of its list.
bool IGrTextureFallbackFormat(uint32_t format, uint32_t index, uint32_t* candidate);
// clang-format on
