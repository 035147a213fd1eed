/*
 * Keeps a texture as two objects: a CIGrTexture is one user's reference, and the data behind it
 * holds format, levels and pixels and may be shared until someone modifies it. A modification call
 * first gives the reference data of its own, then changes the pixels at once or queues the change
 * when a texture is not ready or the budget is spent. Queued changes sit in the lists of both
 * textures involved and run in order at the end of a frame, after a load or when a result is
 * needed. Finished changes are reported as a dirty rectangle or a release notice.
 */
#include "engine/gr/grtexture.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgblit.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t FRAME_UPDATE_LIMIT = 60;
constexpr uint32_t SMALL_BLIT_SOURCE = 64; // larger blended sources cost ten units
constexpr uint32_t RENDER_TARGET_FLAGS =
    DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL;

// The 4x4 image shown for a texture that has no pixels: one white "DXT1" block.
const uint8_t s_placeholderBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The lists hold plain pointers without references, so a texture has to leave them before it is
// deleted. updateCount adds up the cost of changes since the last IGrTextureResetUpdateCount.
struct TextureModule {
    TArray<CIGrTexture2dData*> changed; // in the order the textures first changed
    uint32_t textureCount = 0;
    uint32_t cloneCount = 0;
    TArray<CIGrTexture2dData*> pending; // with queued modifications, most recently given last
    // During the end of a frame: those whose next change waits for another texture. A texture
    // freed meanwhile leaves this list as it leaves the pending one.
    TArray<CIGrTexture2dData*> waiting;
    uint32_t updateCount = 0;
    uint32_t updateLimit = FRAME_UPDATE_LIMIT;
};

TextureModule& TheTextureModule() {
    static TextureModule s_module;
    return s_module;
}

// Tested before a change and not after it, so the last one may overshoot: at 59 of 60 units a
// large blended blit still runs and leaves the count at 69.
bool BudgetSpent() {
    return TheTextureModule().updateCount >= TheTextureModule().updateLimit;
}

void ToPendingTail(CIGrTexture2dData* data) {
    IGrTextureListRemove(&TheTextureModule().pending, data);
    IGrTextureListRemove(&TheTextureModule().waiting, data);
    TheTextureModule().pending.Add(data);
}

// Enters the change in the lists of both textures, which is what keeps changes in order across
// textures. The source gets a reference because it must last until its pixels are read; the target
// gets none, and its destructor discards the change instead.
void LinkMod(CIGrTextureMod* mod) {
    mod->target->m_mods.Add(mod);
    ToPendingTail(mod->target);
    if (!mod->source)
        return;
    mod->source->AddRef();
    mod->source->m_mods.Add(mod);
    ToPendingTail(mod->source);
}

void UnlinkFrom(CIGrTexture2dData* data, const CIGrTextureMod* mod) {
    IGrTextureListRemove(&data->m_mods, mod);
    if (!data->HasMods()) {
        IGrTextureListRemove(&TheTextureModule().pending, data);
        IGrTextureListRemove(&TheTextureModule().waiting, data);
    }
}

// Takes the modification off both lists and frees it; may delete its source.
void DiscardMod(CIGrTextureMod* mod) {
    UnlinkFrom(mod->target, mod);
    if (mod->source) {
        UnlinkFrom(mod->source, mod);
        // Release may delete the source. The change is off its list by now, so the source's
        // destructor cannot discard it a second time.
        mod->source->Release();
    }
    delete mod;
}

// Parameters start zeroed, and the caller fills them in through the returned pointer before the
// queue runs again. The target counts as replaced from now on; GetDesc, which clears that mark,
// forces the queue through first.
CIGrTextureMod* QueueMod(CIGrTexture2dData* target, CIGrTexture2dData* source, uint32_t modType) {
    CIGrTextureMod* mod = new CIGrTextureMod{target, source, modType, {}, {}, 0};
    LinkMod(mod);
    target->MarkReplaced();
    return mod;
}

void ProcessMods(CIGrTexture2dData* texture, bool forced);

void Dispatch(CIGrTextureMod* mod) {
    CIGrTexture2dData* target = mod->target;
    switch (mod->modType) {
    case GR_TEXMOD_BLIT:
        target->ProcessBlt(*mod->source, mod->blit);
        return;
    case GR_TEXMOD_COPY:
        target->CopyFrom(*mod->source);
        return;
    case GR_TEXMOD_ADJUST:
        target->ProcessAdjust(mod->adjust);
        return;
    case GR_TEXMOD_REMOVE_LEVEL:
        target->ProcessRemoveLevel(mod->flag);
        return;
    case GR_TEXMOD_UNPACK:
        target->ProcessUnpack(mod->flag);
        return;
    default:
        FATAL("No valid case for switch variable 'm_modType'");
    }
}

// Runs the texture's queued changes in order while the budget lasts (or all when forced); a
// change with another texture waits until it is first in that texture's list too.
void ProcessMods(CIGrTexture2dData* texture, bool forced) {
    if (!texture->HasMods())
        return;
    // Changes need a ready texture, with one exception: a queued copy into this texture brings the
    // pixels itself and makes it ready.
    const CIGrTextureMod* first = texture->m_mods[0];
    if (!texture->m_ready && !(first->modType == GR_TEXMOD_COPY && first->target == texture))
        return;
    if (!forced && BudgetSpent())
        return;
    // Discarding a change can drop the last reference on its source, which may be this very
    // texture, so it is held until the list clean-up below is done.
    texture->AddRef();
    while (texture->HasMods()) {
        if (!forced && BudgetSpent())
            break;
        CIGrTextureMod* mod = texture->m_mods[0];
        CIGrTexture2dData* other = mod->target != texture ? mod->target : mod->source;
        if (other) {
            const bool otherReady =
                other->m_ready || (mod->modType == GR_TEXMOD_COPY && mod->target == other);
            // The change must be first in both lists. If B has an adjust queued ahead of a blit
            // from B to A, A waits here until the adjust has run, so the blit reads adjusted
            // pixels.
            if (other->m_mods[0] != mod || !otherReady) {
                // A forced run may finish the other texture's file load and try again.
                if (forced && other->m_file && !other->m_ready) {
                    // Installing the file runs the other texture's changes, this one among
                    // them, which may drop its last reference.
                    other->AddRef();
                    IGrTextureFileLoadNow(other->m_file);
                    const bool ready = other->m_ready;
                    other->Release();
                    if (ready)
                        continue;
                }
                break;
            }
            other->AddRef();
        }
        Dispatch(mod);
        DiscardMod(mod);
        if (other) {
            // The partner may have been waiting for just this change, so its list is tried next.
            // The extra reference is needed because DiscardMod may have released the last other
            // one.
            ProcessMods(other, forced);
            other->Release();
        }
    }
    if (!texture->HasMods())
        IGrTextureListRemove(&TheTextureModule().pending, texture);
    texture->Release();
}

// The destination's reference, given data of its own, of a modification call.
CIGrTexture2dData* ModifiableData(HGrTexture texture) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D);
    ASSERT(texturePtr->m_data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION);
    ASSERT(!texturePtr->m_data->IsRenderTarget());
    IGrTextureMakeUnique(texturePtr);
    return IGrTexture2d(texturePtr);
}

void LeaveChanged(CIGrTexture2dData* data) {
    if (!data->m_changed)
        return;
    IGrTextureListRemove(&TheTextureModule().changed, data);
    data->m_changed = false;
}

bool CheckDims(Coord2u dims) {
    // v & (v - 1) clears the lowest set bit: 64 gives 0 and passes, while 48 gives 32 and fails.
    const auto powerOfTwo = [](uint32_t v) { return v >= GR_TEXTURE_MIN_SIZE && !(v & (v - 1)); };
    return powerOfTwo(dims.x) && powerOfTwo(dims.y);
}

// A forced count wins over GR_TEXTURE_NO_MIPS because it is tested first; a count of 0 asks for
// the default, which is one level or the full chain.
uint32_t LevelCount(uint32_t flags, Coord2u dims, uint32_t levelsWanted) {
    if (levelsWanted && (flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return levelsWanted;
    if (flags & GR_TEXTURE_NO_MIPS)
        return 1;
    return ImgCalcLevelCount(dims);
}

// Builds levels have .. want - 1 from the last given one and answers how many the chain now
// holds: a format without a mip reducer (R 32F, VU 88, DXTN) keeps the levels it was given.
uint32_t CompleteLevels(uint8_t** bits, uint32_t format, Coord2u dims, uint32_t have,
                        uint32_t want) {
    if (have >= want)
        return want;
    if (!ImgMipFind(format))
        return have;
    ImgMipBuild(bits, format, dims, nullptr, have, want);
    return want;
}

void AssertCreatable(uint32_t format, Coord2u dims) {
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(CheckDims(dims));
}

HGrTexture MakeHandle(CIGrTexture* texture) {
    ASSERT(PropIsInteractive());
    return HandleCreate(texture, "HGrTexture", GR_KEY_TEXTURE);
}

// A handle on a fresh texture without pixels that is ready as it stands.
HGrTexture CreateWithoutBits(uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags) {
    CIGrTexture2dData* data = new CIGrTexture2dData(flags);
    data->m_format = format;
    data->m_dims = dims;
    data->m_levels = levels;
    // Ready although m_bits is null: a render target keeps no pixels here, and an empty texture
    // gets them with its first blit, in ProcessBlt.
    data->m_ready = true;
    data->MarkReplaced();
    return MakeHandle(new CIGrTexture(data, !(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION)));
}

} // namespace

// The order of the tests carries flags forward: a render target or cursor gains
// GR_TEXTURE_NO_MIPS, which in turn gains GR_TEXTURE_FULL_DETAIL. GR_TEXTURE_TRANSFER_OWNERSHIP is
// dropped from the stored flags, so IGrTextureCreate reads it from its own argument.
uint32_t IGrTextureNormaliseFlags(uint32_t flags) {
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_CURSOR))
        flags |= GR_TEXTURE_NO_MIPS;
    if (flags & GR_TEXTURE_NO_MIPS)
        flags |= GR_TEXTURE_FULL_DETAIL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

CIGrTextureData::CIGrTextureData(uint32_t flags)
    : IGrIdObject(DDI_ID_TEXTURE), m_flags(IGrTextureNormaliseFlags(flags)) {}

CIGrTexture2dData::CIGrTexture2dData(uint32_t flags) : CIGrTextureData(flags) {
    ++TheTextureModule().textureCount;
}

CIGrTexture2dData::~CIGrTexture2dData() {
    // Its sources are counted by the modifications, so only changes of this texture remain.
    while (HasMods())
        DiscardMod(m_mods[m_mods.Count() - 1]);
    if (m_bits)
        MemFree(m_bits);
    LeaveChanged(this);
    if (m_file)
        IGrTextureFileDestroy(m_file);
    ASSERT(TheTextureModule().textureCount);
    --TheTextureModule().textureCount;
}

// Data that cannot be modified has one owner at most. Each owner also holds a reference, but
// references may come from queued changes too, so only m_ownerCount tells whether the data is
// shared between users.
void CIGrTextureData::AddOwner(CIGrTexture* owner, bool readOnly) {
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT(!m_ownerCount);
    AddRef();
    ++m_ownerCount;
    if (!readOnly)
        return;
    ASSERT(!m_readOnlyTexture);
    m_readOnlyTexture = owner;
}

void CIGrTextureData::RemoveOwner(CIGrTexture* owner) {
    if (m_readOnlyTexture == owner)
        m_readOnlyTexture = nullptr;
    ASSERT(m_ownerCount);
    --m_ownerCount;
    Release();
}

void CIGrTexture2dData::RemoveOwner(CIGrTexture* owner) {
    // Nobody can see the result of changes still waiting at the end of its list.
    if (m_ownerCount == 1) {
        // Only the tail may go. With an adjust, then a blit out of this texture, then an unpack,
        // the unpack is dropped, but the adjust stays because the blit still reads its result; the
        // blit's reference keeps the data alive meanwhile.
        while (HasMods() && m_mods[m_mods.Count() - 1]->target == this)
            DiscardMod(m_mods[m_mods.Count() - 1]);
    }
    CIGrTextureData::RemoveOwner(owner);
}

// Answers false when the data is shared and the caller has to clone it. Otherwise the data is cut
// off from its file and may be changed in place; a pending file keeps its m_file pointer, because
// the load is still reached through it.
bool CIGrTexture2dData::PrepareForModification() {
    if (m_ownerCount > 1)
        return false;
    // Changed data is no longer what the file holds: nobody may find it by name again.
    if (m_file && IGrTextureFileIsPending(m_file)) {
        IGrTextureFileForget(m_file);
    } else if (m_file) {
        IGrTextureFileDestroy(m_file);
        m_file = nullptr;
    }
    return true;
}

// Copies at once only when this data is ready and has no queued changes. Otherwise the copy is
// queued behind those changes, so the clone receives their result, while changes queued here later
// do not reach it.
CIGrTexture2dData* CIGrTexture2dData::Clone(uint32_t flags) {
    ASSERT(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE));
    CIGrTexture2dData* copy = new CIGrTexture2dData(flags);
    copy->m_valid = m_valid;
    if (m_ready && !HasMods())
        copy->CopyFrom(*this);
    else
        QueueMod(copy, this, GR_TEXMOD_COPY);
    return copy;
}

// Forces outstanding loads and changes through without regard to the budget, then describes the
// result. Data still without pixels is described as the one-level placeholder, unless it is a
// render target; GetFormat uses the same condition.
void CIGrTexture2dData::GetDesc(uint32_t dims[2], uint32_t* levels, uint32_t* flags) {
    ReloadIfDiscarded();
    if (HasMods() || !m_ready) {
        if (m_file)
            IGrTextureFileLoadNow(m_file);
        ProcessMods(this, true);
    }
    // Cleared after the queue has run: while it is set, MarkDirty and MarkReplaced return at once,
    // so the changes made just above are not reported again.
    m_deviceStale = false;
    const bool placeholder = !m_bits && !IsRenderTarget();
    dims[0] = placeholder ? GR_TEXTURE_MIN_SIZE : m_dims.x;
    dims[1] = placeholder ? GR_TEXTURE_MIN_SIZE : m_dims.y;
    *levels = placeholder ? 1 : m_levels;
    *flags = m_flags;
}

uint32_t CIGrTexture2dData::GetFormat() const {
    return !m_bits && !IsRenderTarget() ? GR_FORMAT_DXT1 : m_format;
}

void CIGrTexture2dData::GetLevel(uint32_t level, const uint8_t** bits, uint32_t* format,
                                 Coord2u* dims) const {
    ASSERT(!(m_flags & DDI_TEXTURE_RENDER_TARGET));
    if (!m_bits) {
        *bits = nullptr;
        *format = GR_FORMATS;
        // A size of 4 gives levels of 4, 2 and 1 and then stays at 1. The shift is capped at 31
        // because shifting a 32-bit value by 32 or more is undefined.
        dims->x = dims->y = std::max(1u, GR_TEXTURE_MIN_SIZE >> std::min(level, 31u));
        return;
    }
    ASSERT(level < m_levels);
    *bits = m_bits[level];
    *format = m_format;
    *dims = {std::max(1u, m_dims.x >> level), std::max(1u, m_dims.y >> level)};
}

// Installs pixels in data that has none. With transfer set, the given block is either adopted or
// freed here, so the caller must not touch it afterwards. The answer is true when transfer was
// asked for but the block was not adopted; a refused cursor size answers false.
bool CIGrTexture2dData::SetLevels(uint8_t** levels, uint32_t format, Coord2u dims,
                                  uint32_t levelsGiven, uint32_t levelsWanted, bool transfer) {
    ASSERT(!m_bits);
    if ((m_flags & GR_TEXTURE_CURSOR) &&
        (dims.x != GR_TEXTURE_CURSOR_SIZE || dims.y != GR_TEXTURE_CURSOR_SIZE)) {
        LogMsgA(2, "Cursor dimensions must be %ux%u", GR_TEXTURE_CURSOR_SIZE,
                GR_TEXTURE_CURSOR_SIZE);
        if (levels && transfer)
            MemFree(levels);
        return false;
    }
    const uint32_t count = LevelCount(m_flags, dims, levelsWanted);
    // Only a block that already has the whole chain's layout can be kept as it is.
    const bool adopt = levels && transfer && levelsGiven >= count &&
                       ImgMemCanAdopt(levels, format, dims, count, false);
    m_format = format;
    m_dims = dims;
    m_levels = count;
    if (adopt) {
        m_bits = levels;
    } else if (levels && !IsRenderTarget()) {
        m_bits = ImgMemAlloc(format, dims, count, nullptr);
        ImgBltLevels(m_bits, nullptr, format, nullptr, levels, nullptr, format, nullptr, dims,
                     std::min(count, levelsGiven), 0, nullptr);
    }
    const bool rejected = transfer && !adopt;
    if (rejected && levels)
        MemFree(levels);
    // Fewer levels came than the chain needs. With 1 of 7 given, levels 1 to 6 are built when the
    // format has a mip reducer; otherwise m_levels drops to 1.
    if (m_bits && levelsGiven < count)
        m_levels = CompleteLevels(m_bits, format, dims, levelsGiven, count);
    m_ready = true;
    MarkReplaced();
    // Changes may have been queued while the pixels were missing; with m_ready set they can run
    // now, as far as the budget goes.
    ProcessMods(this, false);
    return rejected;
}

void CIGrTexture2dData::InstallPlaceholder() {
    // SetLevels takes writable pointers, so it gets a stack copy of the constant block; without
    // transfer it copies the pixels and keeps no pointer to the stack.
    uint8_t block[sizeof(s_placeholderBlock)];
    memcpy(block, s_placeholderBlock, sizeof(block));
    uint8_t* levels[1] = {block};
    SetLevels(levels, GR_FORMAT_DXT1, {GR_TEXTURE_MIN_SIZE, GR_TEXTURE_MIN_SIZE}, 1, 0, false);
}

void CIGrTexture2dData::CopyFrom(const CIGrTexture2dData& source) {
    if (m_bits)
        MemFree(m_bits);
    m_bits = nullptr;
    m_format = source.m_format;
    m_dims = source.m_dims;
    // The level count follows this texture's flags, not the source's: a copy without mips takes
    // one level of a mipped source, and a mipped copy of a one-level source has the rest built
    // where the format allows it.
    m_levels = LevelCount(m_flags & ~GR_TEXTURE_FORCE_MIP_LEVELS, m_dims, 0);
    m_valid = source.m_valid;
    if (source.m_bits) {
        const uint32_t copied = std::min(m_levels, source.m_levels);
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        ImgBltLevels(m_bits, nullptr, m_format, nullptr, source.m_bits, nullptr, m_format, nullptr,
                     m_dims, copied, 0, nullptr);
        m_levels = CompleteLevels(m_bits, m_format, m_dims, copied, m_levels);
    }
    m_ready = true;
    MarkReplaced();
}

// Grows one rectangle around all changes until IGrTextureFlushChanges reports it: {0, 0, 8, 8}
// followed by {16, 4, 24, 12} gives {0, 0, 24, 12}. Nothing is recorded while m_deviceStale is
// set, since the whole texture already counts as replaced.
void CIGrTexture2dData::MarkDirty(const uint32_t rect[4]) {
    if (m_deviceStale)
        return;
    if (!m_changed) {
        memcpy(m_dirtyRect, rect, sizeof(m_dirtyRect));
        m_changed = true;
        TheTextureModule().changed.Add(this);
        return;
    }
    m_dirtyRect[0] = std::min(m_dirtyRect[0], rect[0]);
    m_dirtyRect[1] = std::min(m_dirtyRect[1], rect[1]);
    m_dirtyRect[2] = std::max(m_dirtyRect[2], rect[2]);
    m_dirtyRect[3] = std::max(m_dirtyRect[3], rect[3]);
}

// Sends one notice however many replacements follow, until GetDesc clears m_deviceStale. The
// collected rectangle is dropped because the notice covers the whole texture.
void CIGrTexture2dData::MarkReplaced() {
    if (m_deviceStale)
        return;
    m_deviceStale = true;
    LeaveChanged(this);
    IGrIdReleaseNotice(DDI_ID_TEXTURE, m_id);
}

CIGrTexture::CIGrTexture(CIGrTextureData* data, bool readOnly) : m_data(data) {
    ASSERT(data);
    data->AddOwner(this, readOnly);
}

CIGrTexture::~CIGrTexture() {
    // Runs while m_data is still attached, so the procedure can use the texture; RemoveOwner below
    // may delete the data.
    if (m_releaseProc)
        m_releaseProc(this, m_releaseArgument);
    m_data->RemoveOwner(this);
}

CIGrTexture* IGrTextureFromHandle(HGrTexture texture) {
    CIGrTexture* texturePtr = HandleLookupAs<CIGrTexture>(texture, GR_KEY_TEXTURE);
    ASSERT(texturePtr);
    return texturePtr;
}

CIGrTexture* IGrTextureCreate(uint8_t** levels, uint32_t format, Coord2u dims, uint32_t levelCount,
                              uint32_t flags) {
    ASSERT(levels);
    AssertCreatable(format, dims);
    ASSERT(levelCount);
    CIGrTexture2dData* data = new CIGrTexture2dData(flags);
    data->SetLevels(levels, format, dims, levelCount, levelCount,
                    flags & GR_TEXTURE_TRANSFER_OWNERSHIP);
    CIGrTexture* texture = new CIGrTexture(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    texture->AddRef();
    return texture;
}

uint32_t IGrTextureGetType(const CIGrTexture* texture) {
    return texture->m_data->GetType();
}

CIGrTexture2dData* IGrTexture2d(const CIGrTexture* texture) {
    ASSERT(texture->m_data->GetType() == DDI_TEXTURE_2D);
    return static_cast<CIGrTexture2dData*>(texture->m_data);
}

uint32_t IGrTextureGetId(const CIGrTexture* texture) {
    return texture->m_data->m_id;
}

bool IGrTextureIsReady(const CIGrTexture* texture) {
    return texture->m_data->IsReady();
}

// Leaves the texture as the single owner of its data. The CIGrTexture itself stays the same, so
// handles on it remain valid, but m_data may be a different object afterwards, and its pixels may
// still wait in a queued copy.
void IGrTextureMakeUnique(CIGrTexture* texture) {
    if (texture->m_data->PrepareForModification())
        return;
    CIGrTexture2dData* data = IGrTexture2d(texture);
    // The clone is made before this owner leaves, so the shared data cannot die in between.
    CIGrTexture2dData* copy = data->Clone(data->m_flags);
    data->RemoveOwner(texture);
    texture->m_data = copy;
    copy->AddOwner(texture, false);
    ++TheTextureModule().cloneCount;
}

uint32_t IGrTextureGetCloneCount() {
    return TheTextureModule().cloneCount;
}

void IGrTextureSetReleaseProc(CIGrTexture* texture, CIGrTexture::ReleaseProc proc, void* argument) {
    texture->m_releaseProc = proc;
    texture->m_releaseArgument = argument;
}

void IGrTextureFlushChanges() {
    TArray<CIGrTexture2dData*>& list = TheTextureModule().changed;
    for (unsigned i = 0; i < list.Count(); ++i) {
        IGrIdTextureChanged(list[i]->m_id, list[i]->m_dirtyRect);
        list[i]->m_changed = false;
    }
    list.SetCount(0);
}

const uint8_t* IGrTexturePlaceholderBlock() {
    return s_placeholderBlock;
}

uint32_t IGrTextureGetCount() {
    return TheTextureModule().textureCount;
}

// Answers the replacement at position index, or false past the end, so a caller can count index up
// until a format suits. For RGB888 the list is ARGB8888, RGB565, RGB555, ARGB1555, ARGB4444, and
// index 5 fails; signed formats have no candidates.
bool IGrTextureFallbackFormat(uint32_t format, uint32_t index, uint32_t* candidate) {
    const uint32_t cls = ImgFmtClassify(format);
    uint32_t list[8];
    uint32_t count = 0;
    const auto add = [&](uint32_t f) { list[count++] = f; };
    if (!(cls & IMG_FMT_SIGNED)) {
        if (cls & IMG_FMT_PACKED_LUMINANCE)
            add(GR_FORMAT_AL88);
        const uint32_t nearest[][2] = {{GR_FORMAT_RGB888, GR_FORMAT_ARGB8888},
                                       {GR_FORMAT_RGB555, GR_FORMAT_ARGB1555},
                                       {GR_FORMAT_DXTA, GR_FORMAT_DXT5},
                                       {GR_FORMAT_DXT1, GR_FORMAT_DXT3}};
        for (const auto& pair : nearest)
            if (format == pair[0])
                add(pair[1]);
        const bool alpha = cls & IMG_FMT_ALPHA;
        if (!alpha && format != GR_FORMAT_RGB565)
            add(GR_FORMAT_RGB565);
        if (!alpha && format != GR_FORMAT_RGB555)
            add(GR_FORMAT_RGB555);
        if (!(cls & IMG_FMT_ALPHA_SMOOTH) && format != GR_FORMAT_RGB555 &&
            format != GR_FORMAT_ARGB1555)
            add(GR_FORMAT_ARGB1555);
        if (format != GR_FORMAT_ARGB4444)
            add(GR_FORMAT_ARGB4444);
        if (!alpha && format != GR_FORMAT_RGB888) {
            add(GR_FORMAT_RGB888);
            if (format != GR_FORMAT_XRGB8888)
                add(GR_FORMAT_XRGB8888);
        }
        if (format != GR_FORMAT_RGB888 && format != GR_FORMAT_ARGB8888)
            add(GR_FORMAT_ARGB8888);
    }
    if (index >= count)
        return false;
    *candidate = list[index];
    return true;
}

HGrTexture GrTextureCreate(uint8_t** levels, uint32_t format, Coord2u dims, uint32_t levelCount,
                           uint32_t flags) {
    ASSERT(PropIsInteractive());
    CIGrTexture* texture = IGrTextureCreate(levels, format, dims, levelCount, flags);
    HGrTexture handle = MakeHandle(texture);
    texture->Release();
    return handle;
}

HGrTexture GrTextureCreateEmpty(uint32_t format, Coord2u dims, uint32_t levelCount,
                                uint32_t flags) {
    AssertCreatable(format, dims);
    ASSERT(!levelCount || (flags & GR_TEXTURE_FORCE_MIP_LEVELS));
    flags |= GR_TEXTURE_ENABLE_MODIFICATION;
    if ((flags & GR_TEXTURE_CURSOR) &&
        (dims.x != GR_TEXTURE_CURSOR_SIZE || dims.y != GR_TEXTURE_CURSOR_SIZE)) {
        LogMsgA(2, "Cursor dimensions must be %ux%u", GR_TEXTURE_CURSOR_SIZE,
                GR_TEXTURE_CURSOR_SIZE);
        // A cursor of the wrong size still gives a handle, but on data that has no size, levels or
        // ready state set here.
        return MakeHandle(new CIGrTexture(new CIGrTexture2dData(flags), false));
    }
    return CreateWithoutBits(format, dims,
                             LevelCount(IGrTextureNormaliseFlags(flags), dims, levelCount), flags);
}

HGrTexture GrTextureCreateRenderTarget(Coord2u dims, uint32_t withAlpha) {
    return CreateWithoutBits(withAlpha ? GR_FORMAT_ARGB8888 : GR_FORMAT_XRGB8888, dims, 1,
                             RENDER_TARGET_FLAGS);
}

HGrTexture GrTextureCreateRenderTargetFormat(Coord2u dims, uint32_t format, uint32_t highPriority) {
    ASSERT(format < GR_FORMATS);
    return CreateWithoutBits(format, dims, 1,
                             RENDER_TARGET_FLAGS | (highPriority ? GR_TEXTURE_HIGH_PRIORITY : 0));
}

// Modifiable data gets a second owner, so the first change through either handle finds
// m_ownerCount above 1 and clones. Data that cannot be modified just gets another handle on the
// same texture.
HGrTexture GrTextureCreateHandle(HGrTexture texture) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    CIGrTextureData* data = texturePtr->m_data;
    if (data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION)
        texturePtr = new CIGrTexture(data, false);
    return MakeHandle(texturePtr);
}

void GrTextureSetRenderTargetDesc(HGrTexture texture, Coord2u dims, uint32_t format) {
    CIGrTextureData* data = IGrTextureFromHandle(texture)->m_data;
    ASSERT(data->IsRenderTarget());
    data->m_dims = dims;
    data->m_format = format;
    IGrIdReleaseNotice(DDI_ID_TEXTURE, data->m_id);
}

// params holds the target x and y, the source x0, y0, x1, y1, the source level that is matched
// with the target's level 0, and the blit flags. Queued and direct blits both end up here.
void CIGrTexture2dData::ProcessBlt(const CIGrTexture2dData& source, const uint32_t params[8]) {
    if (!m_valid)
        return;
    ASSERT(m_ready);
    uint32_t x = params[0], y = params[1];
    uint32_t x0 = params[2], y0 = params[3], x1 = params[4], y1 = params[5];
    const uint32_t levelOffset = params[6], bltFlags = params[7];
    const bool allocated = !m_bits;
    if (allocated) {
        m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
        // A request of another size than the texture may not cover it, and the fresh pixels
        // outside the rectangle would be undefined, so they are zeroed first.
        if (x1 - x0 != m_dims.x || y1 - y0 != m_dims.y) {
            for (uint32_t level = 0; level < m_levels; ++level)
                memset(m_bits[level], 0, ImgCalcLevelSize(m_format, m_dims, level));
        }
    }
    ASSERT(source.m_bits);
    ASSERT(source.m_ready);
    if (!source.m_valid)
        return;
    if (!m_levels || levelOffset >= source.m_levels) {
        LogMsgA(2, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    const Coord2u d = {std::max(1u, m_dims.x), std::max(1u, m_dims.y)};
    const Coord2u s = {std::max(1u, source.m_dims.x >> levelOffset),
                       std::max(1u, source.m_dims.y >> levelOffset)};
    // Clipped to both sizes, all unsigned, in this order.
    x = std::min(x, d.x);
    y = std::min(y, d.y);
    // The far corner is cut to the source, then to the space left in the target: columns 0 to 32
    // placed at x = 48 of a 64-wide target give min(32, 64 - 48 + 0) = 16 columns.
    x1 = std::min(x1, s.x);
    y1 = std::min(y1, s.y);
    x1 = std::min(x1, d.x - x + x0);
    y1 = std::min(y1, d.y - y + y0);
    if (x1 <= x0 || y1 <= y0) {
        LogMsgA(2, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    const uint32_t levels = std::min(source.m_levels - levelOffset, m_levels);
    const uint8_t* const* sourceLevels = source.m_bits + levelOffset;
    uint32_t passes = 1;
    // Equal sizes and full coverage, which after the clipping also means a target position of 0,
    // 0: levels are copied one to one, and those the source lacks are built from the last one
    // copied.
    if (d.x == s.x && d.y == s.y && x1 - x0 == s.x && y1 - y0 == s.y) {
        ImgBltLevels(m_bits, nullptr, m_format, nullptr, sourceLevels, nullptr, source.m_format,
                     nullptr, s, levels, bltFlags, &passes);
        m_levels = CompleteLevels(m_bits, m_format, m_dims, levels, m_levels);
    } else {
        ImgBlt(m_bits, nullptr, m_format, {x, y}, d, nullptr, sourceLevels, nullptr,
               source.m_format, {x0, y0, x1, y1}, s, nullptr, m_levels, bltFlags, &passes);
    }
    if (passes > 1)
        GrPerfReportSlowBlit(__FILE__, __LINE__, u"ProcessBlt()", source.m_format, m_format,
                             bltFlags);
    if (allocated) {
        MarkReplaced();
    } else {
        const uint32_t whole[4] = {0, 0, d.x, d.y};
        const uint32_t rect[4] = {x, y, x + (x1 - x0), y + (y1 - y0)};
        MarkDirty(levelOffset ? whole : rect);
    }
    // Only blended blits count against the budget: 1 unit for a source up to 64x64 and 10 above
    // that, so six large ones spend the default limit of 60.
    if (bltFlags & GR_BLT_BLEND)
        TheTextureModule().updateCount +=
            source.m_dims.x <= SMALL_BLIT_SOURCE && source.m_dims.y <= SMALL_BLIT_SOURCE ? 1 : 10;
}

// params is brightness, contrast, hue, saturation and value. The neutral setting is 0, 1, 0, 1, 1,
// and a group that is neutral is left out of the matrix.
void CIGrTexture2dData::ProcessAdjust(const float params[5]) {
    if (!m_valid)
        return;
    ImgColorMatrix matrix;
    ImgColorMatrixIdentity(&matrix);
    if (params[0] != 0 || params[1] != 1)
        ImgColorMatrixBrightnessContrast(params[0], params[1], &matrix);
    if (params[2] != 0 || params[3] != 1 || params[4] != 1)
        ImgColorMatrixHsv(params[2], params[3], params[4], &matrix);
    // An empty texture has no pixels to change.
    if (m_bits)
        ImgColorMatrixApply(m_bits, m_format, m_dims, m_levels, &matrix);
    const uint32_t whole[4] = {0, 0, m_dims.x, m_dims.y};
    MarkDirty(whole);
    ++TheTextureModule().updateCount;
}

void CIGrTexture2dData::ProcessRemoveLevel(uint32_t notify) {
    if (!m_valid)
        return;
    const Coord2u block = ImgFmtGetBlockSize(m_format);
    // A side that is down to one block cannot be halved any further. Otherwise size and count
    // shrink together: 64x32 with 3 levels becomes 32x16 with 2.
    if (m_levels <= 1 || m_dims.x == block.x || m_dims.y == block.y) {
        LogMsgA(2, "ProcessRemoveLevel(): Attempted to remove last level");
        return;
    }
    --m_levels;
    m_dims = {std::max(1u, m_dims.x / 2), std::max(1u, m_dims.y / 2)};
    if (m_bits)
        m_bits = ImgMemSetLevelCount(m_bits, m_format, m_dims, m_levels);
    if (notify)
        MarkReplaced();
}

void CIGrTexture2dData::ProcessUnpack(uint32_t half) {
    if (!m_valid)
        return;
    if (m_bits)
        ImgUnpack(m_bits, m_format, m_dims, m_levels, half);
    const uint32_t whole[4] = {0, 0, m_dims.x, m_dims.y};
    MarkDirty(whole);
    ++TheTextureModule().updateCount;
}

void GrTextureBlt(HGrTexture dest, Coord2u destPos, HGrTexture source, const uint32_t rect[4],
                  uint32_t levelOffset, uint32_t bltFlags) {
    CIGrTexture* sourcePtr = IGrTextureFromHandle(source);
    ASSERT(IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D);
    ASSERT(!sourcePtr->m_data->IsRenderTarget());
    CIGrTexture2dData* target = ModifiableData(dest);
    CIGrTexture2dData* from = IGrTexture2d(sourcePtr);
    const uint32_t params[8] = {destPos.x, destPos.y, rect[0],     rect[1],
                                rect[2],   rect[3],   levelOffset, bltFlags};
    if (target->IsReady() && from->IsReady() && !BudgetSpent()) {
        target->ProcessBlt(*from, params);
        return;
    }
    CIGrTextureMod* mod = QueueMod(target, from, GR_TEXMOD_BLIT);
    memcpy(mod->blit, params, sizeof(params));
}

void GrTextureCopy(HGrTexture dest, Coord2u destPos, HGrTexture source, uint32_t bltFlags) {
    // The far corner is deliberately oversized: ProcessBlt clips it to the source size and then to
    // the target, so the whole source is meant without knowing its size, which may not be loaded
    // yet.
    const uint32_t whole[4] = {0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
    GrTextureBlt(dest, destPos, source, whole, 0, bltFlags);
}

void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue,
                     float saturation, float value) {
    CIGrTexture2dData* data = ModifiableData(texture);
    const float params[5] = {brightness, contrast, hue, saturation, value};
    if (data->IsReady() && !BudgetSpent()) {
        data->ProcessAdjust(params);
        return;
    }
    memcpy(QueueMod(data, nullptr, GR_TEXMOD_ADJUST)->adjust, params, sizeof(params));
}

void GrTextureRemoveLevel(HGrTexture texture, uint32_t notify) {
    CIGrTexture2dData* data = ModifiableData(texture);
    // No budget test here, unlike the other changes: a ready texture loses its level at once, and
    // the removal adds nothing to the count.
    if (data->IsReady()) {
        data->ProcessRemoveLevel(notify);
        return;
    }
    QueueMod(data, nullptr, GR_TEXMOD_REMOVE_LEVEL)->flag = notify;
}

void GrTextureUnpack(HGrTexture texture, uint32_t half) {
    CIGrTexture2dData* data = ModifiableData(texture);
    if (data->IsReady() && !BudgetSpent()) {
        data->ProcessUnpack(half ? 1 : 0);
        return;
    }
    QueueMod(data, nullptr, GR_TEXMOD_UNPACK)->flag = half ? 1 : 0;
}

void GrTextureSetUpdateLimit(uint32_t limited) {
    TheTextureModule().updateLimit = limited ? FRAME_UPDATE_LIMIT : 0xFFFFFFFF;
}

void IGrTextureResetUpdateCount() {
    TheTextureModule().updateCount = 0;
}

uint32_t IGrTextureGetUpdateCount() {
    return TheTextureModule().updateCount;
}

void IGrTextureProcessPending(CIGrTexture* texture) {
    if (texture->m_data->GetType() != DDI_TEXTURE_2D)
        return;
    CIGrTexture2dData* data = IGrTexture2d(texture);
    // The file comes first, because ProcessMods does nothing for a texture that is not ready,
    // apart from a queued copy into it.
    if (data->m_file)
        IGrTextureFileLoadNow(data->m_file);
    ProcessMods(data, true);
}

// Gives pending textures a turn until the budget is spent. One whose changes are done has left the
// list by itself; one still at the front after its turn is blocked and moves to waiting, so the
// loop gets past it to the texture it may depend on.
void IGrTextureEndFrame() {
    IGrTextureFilesEndFrame(false);
    TArray<CIGrTexture2dData*>& pending = TheTextureModule().pending;
    TArray<CIGrTexture2dData*>& waiting = TheTextureModule().waiting;
    waiting.Clear();
    while (pending.Count()) {
        CIGrTexture2dData* first = pending[0];
        ProcessMods(first, false);
        if (BudgetSpent())
            break;
        if (pending.Count() && pending[0] == first) {
            pending.RemoveOrdered(0);
            waiting.Add(first);
        }
    }
    // Blocked textures go ahead of those not reached, so they are tried first at the next frame's
    // end.
    waiting.Append(pending.Ptr(), pending.Count());
    pending = static_cast<TArray<CIGrTexture2dData*>&&>(waiting);
    waiting.Clear();
}

// Frees the pixels of a texture that can be read from its file again, which ReloadIfDiscarded does
// on demand. Blit sources and modifiable textures are barred, because blits and changes work
// directly on m_bits.
void CIGrTexture2dData::DiscardBits() {
    ASSERT(!HasMods());
    ASSERT(m_flags & DDI_TEXTURE_TRANSFER_DEVICE);
    ASSERT(!(m_flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION)));
    // Without a file to read them from again the core keeps its copy.
    if (!m_file || !m_bits)
        return;
    MemFree(m_bits);
    m_bits = nullptr;
}

void CIGrTexture2dData::ReloadIfDiscarded() {
    if (!m_bits && m_valid && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && m_file)
        IGrTextureFileReload(m_file, true);
}

void CIGrTexture2dData::AddFlags(uint32_t flags) {
    // Becoming a blit source or modifiable ends the permission to discard: missing pixels are
    // requested from the file first, then the flag goes, so that DiscardBits asserts on a later
    // attempt.
    if ((m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
        (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
        if (m_valid && !m_bits && m_file)
            IGrTextureFileReload(m_file, false);
        m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
    }
    m_flags |= flags;
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, const float coord[2], uint32_t level) {
    CIGrTexture2dData* data = IGrTexture2d(IGrTextureFromHandle(texture));
    data->ReloadIfDiscarded();
    if (!data->IsReady())
        IGrTextureProcessPending(IGrTextureFromHandle(texture));
    const uint8_t* bits;
    uint32_t format;
    Coord2u dims;
    // Levels past the end use the last one. With m_levels at 0 the subtraction would wrap to
    // 0xFFFFFFFF, so level 0 is taken instead.
    data->GetLevel(std::min(level, data->m_levels ? data->m_levels - 1 : 0), &bits, &format, &dims);
    return ImgSample(bits, format, dims, coord[0], coord[1]);
}
