#include "engine/gr/grtexture.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgblit.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t CURSOR_SIZE = 32;
constexpr uint32_t MIN_SIZE = 4;
constexpr uint32_t RENDER_TARGET_FLAGS =
    DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL;

// The 4x4 image shown for a texture that has no pixels: one white "DXT1" block.
const uint8_t s_placeholderBlock[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

struct TextureModule {
    TArray<CIGrTexture2dData*> changed; // in the order the textures first changed
    uint32_t textureCount = 0;
    uint32_t cloneCount = 0;
};

TextureModule& Module() {
    static TextureModule s_module;
    return s_module;
}

void LeaveChanged(CIGrTexture2dData* data) {
    if (!data->m_changed)
        return;
    TArray<CIGrTexture2dData*>& list = Module().changed;
    for (unsigned i = 0; i < list.Count(); ++i) {
        if (list[i] != data)
            continue;
        for (unsigned j = i + 1; j < list.Count(); ++j)
            list[j - 1] = list[j];
        list.SetCount(list.Count() - 1);
        break;
    }
    data->m_changed = false;
}

bool CheckDims(Coord2u dims) {
    const auto powerOfTwo = [](uint32_t v) { return v >= MIN_SIZE && !(v & (v - 1)); };
    return powerOfTwo(dims.x) && powerOfTwo(dims.y);
}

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
    data->m_ready = true;
    data->MarkReplaced();
    return MakeHandle(new CIGrTexture(data, !(data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION)));
}

} // namespace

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

CIGrTexture2dData::CIGrTexture2dData(uint32_t flags)
    : IGrIdObject(DDI_ID_TEXTURE), m_flags(IGrTextureNormaliseFlags(flags)) {
    ++Module().textureCount;
}

CIGrTexture2dData::~CIGrTexture2dData() {
    if (m_bits)
        MemFree(m_bits);
    LeaveChanged(this);
    ASSERT(Module().textureCount);
    --Module().textureCount;
}

void CIGrTexture2dData::AddOwner(CIGrTexture* owner, bool readOnly) {
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT(!m_ownerCount);
    AddRef();
    ++m_ownerCount;
    if (!readOnly)
        return;
    ASSERT(!m_readOnlyTexture);
    m_readOnlyTexture = owner;
}

void CIGrTexture2dData::RemoveOwner(CIGrTexture* owner) {
    if (m_readOnlyTexture == owner)
        m_readOnlyTexture = nullptr;
    ASSERT(m_ownerCount);
    --m_ownerCount;
    Release();
}

bool CIGrTexture2dData::PrepareForModification() const {
    return m_ownerCount <= 1;
}

CIGrTexture2dData* CIGrTexture2dData::Clone(uint32_t flags) {
    ASSERT(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE));
    CIGrTexture2dData* copy = new CIGrTexture2dData(flags);
    copy->m_valid = m_valid;
    if (m_ready)
        copy->CopyFrom(*this);
    else
        copy->MarkReplaced();
    return copy;
}

void CIGrTexture2dData::GetDesc(uint32_t dims[2], uint32_t* levels, uint32_t* flags) {
    m_deviceStale = false;
    const bool placeholder = !m_bits && !IsRenderTarget();
    dims[0] = placeholder ? MIN_SIZE : m_dims.x;
    dims[1] = placeholder ? MIN_SIZE : m_dims.y;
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
        dims->x = dims->y = std::max(1u, MIN_SIZE >> std::min(level, 31u));
        return;
    }
    ASSERT(level < m_levels);
    *bits = m_bits[level];
    *format = m_format;
    *dims = {std::max(1u, m_dims.x >> level), std::max(1u, m_dims.y >> level)};
}

bool CIGrTexture2dData::SetLevels(uint8_t** levels, uint32_t format, Coord2u dims,
                                  uint32_t levelsGiven, uint32_t levelsWanted, bool transfer) {
    ASSERT(!m_bits);
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.x != CURSOR_SIZE || dims.y != CURSOR_SIZE)) {
        LogMsgA(2, "Cursor dimensions must be %ux%u", CURSOR_SIZE, CURSOR_SIZE);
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
    if (m_bits && levelsGiven < count)
        m_levels = CompleteLevels(m_bits, format, dims, levelsGiven, count);
    m_ready = true;
    MarkReplaced();
    return rejected;
}

void CIGrTexture2dData::InstallPlaceholder() {
    uint8_t block[sizeof(s_placeholderBlock)];
    memcpy(block, s_placeholderBlock, sizeof(block));
    uint8_t* levels[1] = {block};
    SetLevels(levels, GR_FORMAT_DXT1, {MIN_SIZE, MIN_SIZE}, 1, 0, false);
}

void CIGrTexture2dData::CopyFrom(const CIGrTexture2dData& source) {
    if (m_bits)
        MemFree(m_bits);
    m_bits = nullptr;
    m_format = source.m_format;
    m_dims = source.m_dims;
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

void CIGrTexture2dData::MarkDirty(const uint32_t rect[4]) {
    if (m_deviceStale)
        return;
    if (!m_changed) {
        memcpy(m_dirtyRect, rect, sizeof(m_dirtyRect));
        m_changed = true;
        Module().changed.Add(this);
        return;
    }
    m_dirtyRect[0] = std::min(m_dirtyRect[0], rect[0]);
    m_dirtyRect[1] = std::min(m_dirtyRect[1], rect[1]);
    m_dirtyRect[2] = std::max(m_dirtyRect[2], rect[2]);
    m_dirtyRect[3] = std::max(m_dirtyRect[3], rect[3]);
}

void CIGrTexture2dData::MarkReplaced() {
    if (m_deviceStale)
        return;
    m_deviceStale = true;
    LeaveChanged(this);
    IGrIdReleaseNotice(DDI_ID_TEXTURE, m_id);
}

CIGrTexture::CIGrTexture(CIGrTexture2dData* data, bool readOnly) : m_data(data) {
    ASSERT(data);
    data->AddOwner(this, readOnly);
}

CIGrTexture::~CIGrTexture() {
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

uint32_t IGrTextureGetType(const CIGrTexture*) {
    return DDI_TEXTURE_2D;
}

uint32_t IGrTextureGetId(const CIGrTexture* texture) {
    return texture->m_data->m_id;
}

bool IGrTextureIsReady(const CIGrTexture* texture) {
    return texture->m_data->IsReady();
}

void IGrTextureMakeUnique(CIGrTexture* texture) {
    CIGrTexture2dData* data = texture->m_data;
    if (data->PrepareForModification())
        return;
    // The clone is made before this owner leaves, so the shared data cannot die in between.
    CIGrTexture2dData* copy = data->Clone(data->m_flags);
    data->RemoveOwner(texture);
    texture->m_data = copy;
    copy->AddOwner(texture, false);
    ++Module().cloneCount;
}

uint32_t IGrTextureGetCloneCount() {
    return Module().cloneCount;
}

void IGrTextureSetReleaseProc(CIGrTexture* texture, CIGrTexture::ReleaseProc proc, void* argument) {
    texture->m_releaseProc = proc;
    texture->m_releaseArgument = argument;
}

void IGrTextureFlushChanges() {
    TArray<CIGrTexture2dData*>& list = Module().changed;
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
    return Module().textureCount;
}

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
    if ((flags & GR_TEXTURE_CURSOR) && (dims.x != CURSOR_SIZE || dims.y != CURSOR_SIZE)) {
        LogMsgA(2, "Cursor dimensions must be %ux%u", CURSOR_SIZE, CURSOR_SIZE);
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

HGrTexture GrTextureCreateHandle(HGrTexture texture) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    CIGrTexture2dData* data = texturePtr->m_data;
    if (data->m_flags & GR_TEXTURE_ENABLE_MODIFICATION)
        texturePtr = new CIGrTexture(data, false);
    return MakeHandle(texturePtr);
}

void GrTextureSetRenderTargetDesc(HGrTexture texture, Coord2u dims, uint32_t format) {
    CIGrTexture2dData* data = IGrTextureFromHandle(texture)->m_data;
    ASSERT(data->IsRenderTarget());
    data->m_dims = dims;
    data->m_format = format;
    IGrIdReleaseNotice(DDI_ID_TEXTURE, data->m_id);
}
