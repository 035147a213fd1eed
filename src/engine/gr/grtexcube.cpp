// Cube textures: six faces made once from their levels and never modified afterwards.
#include "engine/gr/grtexture.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/prop.h"
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgblit.h"
#include "engine/gr/img/imgmem.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t FACES = 6;

uint32_t& CubeCount() {
    static uint32_t s_count = 0;
    return s_count;
}

bool CheckDimsError(Coord2u dims) {
    const auto powerOfTwo = [](uint32_t v) { return v >= GR_TEXTURE_MIN_SIZE && !(v & (v - 1)); };
    return powerOfTwo(dims.x) && powerOfTwo(dims.y);
}

} // namespace

CIGrTextureCubeData::CIGrTextureCubeData(uint32_t flags) : CIGrTextureData(flags) {
    ++CubeCount();
}

CIGrTextureCubeData::~CIGrTextureCubeData() {
    if (m_bits)
        MemFree(m_bits);
    if (m_file)
        IGrTextureFileDestroy(m_file);
    ASSERT(CubeCount());
    --CubeCount();
}

void CIGrTextureCubeData::GetDesc(uint32_t dims[2], uint32_t* levels, uint32_t* flags) {
    if (!m_ready && m_file)
        IGrTextureFileLoadNow(m_file);
    m_deviceStale = false;
    const bool placeholder = !m_bits && !IsRenderTarget();
    dims[0] = placeholder ? GR_TEXTURE_MIN_SIZE : m_dims.x;
    dims[1] = placeholder ? GR_TEXTURE_MIN_SIZE : m_dims.y;
    *levels = placeholder ? 1 : m_levels;
    *flags = m_flags;
}

uint32_t CIGrTextureCubeData::GetFormat() const {
    return m_bits || IsRenderTarget() ? m_format : GR_FORMAT_DXT1;
}

void CIGrTextureCubeData::SetLevels(uint8_t** const* faces, uint32_t format, Coord2u dims,
                                    uint32_t levelsGiven, uint32_t levelsWanted) {
    ASSERT(!m_bits);
    uint32_t count = ImgCalcLevelCount(dims);
    if (levelsWanted && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        count = levelsWanted;
    else if (m_flags & GR_TEXTURE_NO_MIPS)
        count = 1;
    m_format = format;
    m_dims = dims;
    m_levels = count;
    if (faces && !IsRenderTarget()) {
        m_bits = ImgMemAllocCube(format, dims, count);
        const uint32_t copied = std::min(count, levelsGiven);
        // A format without a mip reducer keeps the levels it was given.
        if (copied < count && !ImgMipFind(format))
            m_levels = copied;
        for (uint32_t face = 0; face < FACES; ++face) {
            ImgBltLevels(m_bits[face], nullptr, format, nullptr, faces[face], nullptr, format,
                         nullptr, dims, copied, 0, nullptr);
            if (copied < m_levels)
                ImgMipBuild(m_bits[face], format, dims, nullptr, copied, m_levels);
        }
    }
    m_ready = true;
    if (m_deviceStale)
        return;
    m_deviceStale = true;
    IGrIdReleaseNotice(DDI_ID_TEXTURE, m_id);
}

void CIGrTextureCubeData::GetFaceLevel(uint32_t face, uint32_t level, const uint8_t** bits,
                                       uint32_t* format, Coord2u* dims) const {
    ASSERT(face < FACES);
    *bits = nullptr;
    if (m_bits) {
        ASSERT(level < m_levels);
        *bits = m_bits[face][level];
        *format = m_format;
        *dims = {std::max(1u, m_dims.x >> level), std::max(1u, m_dims.y >> level)};
    } else {
        dims->x = dims->y = std::max(1u, GR_TEXTURE_MIN_SIZE >> std::min(level, 31u));
    }
    if (*bits)
        return;
    *bits = IGrTexturePlaceholderBlock();
    *format = GR_FORMAT_DXT1;
    *dims = {std::min(dims->x, GR_TEXTURE_MIN_SIZE), std::min(dims->y, GR_TEXTURE_MIN_SIZE)};
}

void CIGrTextureCubeData::InstallPlaceholder() {
    uint8_t block[8];
    memcpy(block, IGrTexturePlaceholderBlock(), sizeof(block));
    uint8_t* chain[1] = {block};
    uint8_t** faces[FACES] = {chain, chain, chain, chain, chain, chain};
    SetLevels(faces, GR_FORMAT_DXT1, {GR_TEXTURE_MIN_SIZE, GR_TEXTURE_MIN_SIZE}, 1, 0);
}

uint32_t IGrTextureCubeGetCount() {
    return CubeCount();
}

HGrTexture GrTextureCubeCreate(uint8_t** const* faces, uint32_t format, Coord2u dims,
                               uint32_t levelCount, uint32_t flags) {
    ASSERT(faces);
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(CheckDimsError(dims));
    ASSERT(levelCount);
    ASSERT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    ASSERT(!(flags & (GR_TEXTURE_CURSOR | GR_TEXTURE_TRANSFER_OWNERSHIP)));
    CIGrTextureCubeData* data = new CIGrTextureCubeData(flags);
    data->SetLevels(faces, format, dims, levelCount, levelCount);
    CIGrTexture* texture = new CIGrTexture(data, true);
    ASSERT(PropIsInteractive());
    return HandleCreate(texture, "HGrTextureCube", GR_KEY_TEXTURE);
}
