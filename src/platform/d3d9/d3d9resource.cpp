// Resources: reference counts, the storage of each format, surfaces, textures and buffers
// with their locks.
#include "platform/d3d9/d3d9int.h"

namespace {

// One row gives the storage of a format: bytesPerBlock covers blockSide x blockSide texels, so
// plain formats use side 1 and a block is one texel. The three flags are separate permissions; a
// depth row, for example, is not a texture.
struct FormatRow {
    uint32_t format;
    uint32_t bytesPerBlock;
    uint32_t blockSide;
    bool texture;
    bool renderTarget;
    bool depth;
};

constexpr FormatRow s_formats[] = {
    {D3D9_FMT_R8G8B8, 3, 1, true, false, false},   {D3D9_FMT_A8R8G8B8, 4, 1, true, true, false},
    {D3D9_FMT_X8R8G8B8, 4, 1, true, true, false},  {D3D9_FMT_R5G6B5, 2, 1, true, true, false},
    {D3D9_FMT_X1R5G5B5, 2, 1, true, false, false}, {D3D9_FMT_A1R5G5B5, 2, 1, true, false, false},
    {D3D9_FMT_A4R4G4B4, 2, 1, true, false, false}, {D3D9_FMT_A8, 1, 1, true, false, false},
    {D3D9_FMT_L8, 1, 1, true, false, false},       {D3D9_FMT_A8L8, 2, 1, true, false, false},
    {D3D9_FMT_A4L4, 1, 1, true, false, false},     {D3D9_FMT_V8U8, 2, 1, true, false, false},
    {D3D9_FMT_R32F, 4, 1, true, false, false},     {D3D9_FMT_DXT1, 8, 4, true, false, false},
    {D3D9_FMT_DXT2, 16, 4, true, false, false},    {D3D9_FMT_DXT3, 16, 4, true, false, false},
    {D3D9_FMT_DXT4, 16, 4, true, false, false},    {D3D9_FMT_DXT5, 16, 4, true, false, false},
    {D3D9_FMT_D24S8, 4, 1, false, false, true},    {D3D9_FMT_D16, 2, 1, false, false, true},
};

// Null means the format is not in the table. The three Is...Format checks turn that into false, so
// a new format needs a row before anything accepts it.
const FormatRow* FindFormat(uint32_t format) {
    for (const FormatRow& row : s_formats)
        if (row.format == format)
            return &row;
    return nullptr;
}

constexpr uint32_t LOCK_FLAGS = D3D9_LOCK_READONLY | D3D9_LOCK_NOSYSLOCK | D3D9_LOCK_NOOVERWRITE |
                                D3D9_LOCK_DISCARD | D3D9_LOCK_NO_DIRTY_UPDATE;

// Fails on a bit outside LOCK_FLAGS, with a log line, and silently on READONLY together with
// DISCARD, which contradict each other.
bool LockFlagsValid(uint32_t flags) {
    if (flags & ~LOCK_FLAGS) {
        ID3d9LogOnce("Lock: flags 0x%x outside the offered set", flags);
        return false;
    }
    return (flags & (D3D9_LOCK_READONLY | D3D9_LOCK_DISCARD)) !=
           (D3D9_LOCK_READONLY | D3D9_LOCK_DISCARD);
}

uint64_t DescBytes(const D3d9SurfaceDesc& desc) {
    // The 4-byte, 1-texel layout is a fallback: ID3d9FormatLayout leaves it untouched when the
    // format has no row.
    D3d9FormatLayout layout{4, 1};
    ID3d9FormatLayout(desc.format, &layout);
    return ID3d9SurfaceBytes(layout, desc.width, desc.height, nullptr);
}

} // namespace

bool ID3d9FormatLayout(uint32_t format, D3d9FormatLayout* layout) {
    const FormatRow* row = FindFormat(format);
    if (row == nullptr)
        return false;
    *layout = {row->bytesPerBlock, row->blockSide};
    return true;
}

bool ID3d9IsTextureFormat(uint32_t format) {
    const FormatRow* row = FindFormat(format);
    return row != nullptr && row->texture;
}

bool ID3d9IsDepthFormat(uint32_t format) {
    const FormatRow* row = FindFormat(format);
    return row != nullptr && row->depth;
}

bool ID3d9IsRenderTargetFormat(uint32_t format) {
    const FormatRow* row = FindFormat(format);
    return row != nullptr && row->renderTarget;
}

// Both sides round up to whole blocks, and each row of blocks is padded to 4 bytes. A 6x3 R8G8B8
// level needs 18 bytes a row, padded to 20, so 60 in all; a 1x1 DXT1 level still takes one 8-byte
// block. The sums are 64-bit, so a large width cannot wrap while rounding.
uint64_t ID3d9SurfaceBytes(const D3d9FormatLayout& layout, uint32_t width, uint32_t height,
                           int32_t* pitch) {
    uint64_t across = (uint64_t{width} + layout.blockSide - 1) / layout.blockSide;
    uint64_t down = (uint64_t{height} + layout.blockSide - 1) / layout.blockSide;
    uint64_t rowBytes = (across * layout.bytesPerBlock + 3) & ~uint64_t{3};
    if (pitch != nullptr)
        *pitch = static_cast<int32_t>(rowBytes);
    return rowBytes * down;
}

CD3d9Unknown::CD3d9Unknown() {
    ID3d9CountObject(1);
}

CD3d9Unknown::~CD3d9Unknown() {
    ID3d9CountObject(-1);
}

// An object with an owner forwards its counting, so its own m_refCount stays as it was for as long
// as the owner is set.
uint32_t CD3d9Unknown::AddRef() {
    if (m_owner != nullptr)
        return m_owner->AddRef();
    return ++m_refCount;
}

uint32_t CD3d9Unknown::Release() {
    if (m_owner != nullptr)
        return m_owner->Release();
    // Keeps a surplus Release from taking the count below zero and deleting the object again.
    if (m_refCount == 0)
        return 0;
    // Runs while the count is still 1 and the object is whole. In the destructor the derived
    // parts, such as a surface's texels, would already be gone when pending commands are settled.
    if (m_refCount == 1)
        LastRelease();
    uint32_t left = --m_refCount;
    if (left == 0)
        delete this;
    return left;
}

// The version starts equal to the serial stamp. Only an owning resource holds a reference on the
// device and is charged to the default-pool totals; the destructor must undo exactly these steps,
// under the same conditions.
CD3d9Resource::CD3d9Resource(CD3d9Device* device, uint32_t pool, uint64_t bytes, bool own)
    : m_device(device), m_serial(ID3d9NextStamp()), m_version(m_serial), m_pool(pool),
      m_bytes(bytes), m_own(own) {
    if (!own)
        return;
    device->AddRef();
    if (pool == D3D9_POOL_DEFAULT) {
        device->m_videoUsed += bytes;
        ++device->m_defaultObjects;
    }
}

void CD3d9Resource::LastRelease() {
    m_device->SettleIfUsed(this);
}

CD3d9Resource::~CD3d9Resource() {
    // Done for non-owning resources too, hence before the early return: setters such as
    // SetVertexShader store bare pointers without a reference, and a binding must not outlive its
    // object.
    m_device->Unbind(this);
    if (!m_own)
        return;
    if (m_pool == D3D9_POOL_DEFAULT) {
        m_device->m_videoUsed -= m_bytes;
        --m_device->m_defaultObjects;
    }
    // Last, because this may be the final reference to the device, and the totals adjusted above
    // live in it.
    m_device->Release();
}

// A surface that does not own passes 0 bytes. With a container, reference counting goes to that
// texture from the end of the constructor on.
CD3d9Surface::CD3d9Surface(CD3d9Device* device, const D3d9SurfaceDesc& desc, bool lockable,
                           bool own, CD3d9Texture* container)
    : CD3d9Resource(device, desc.pool, own ? DescBytes(desc) : 0, own), m_desc(desc),
      m_lockable(lockable), m_container(container) {
    D3d9FormatLayout layout{4, 1};
    ID3d9FormatLayout(desc.format, &layout);
    // The same call fills m_pitch, which LockRect later uses for its offsets.
    m_bits.resize(ID3d9SurfaceBytes(layout, desc.width, desc.height, &m_pitch));
    if (container != nullptr)
        SetOwner(container);
}

uint32_t CD3d9Surface::GetDesc(D3d9SurfaceDesc* desc) const {
    if (desc == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *desc = m_desc;
    return D3D9_OK;
}

// Every check comes before any state changes, so a refused lock leaves the surface as it was. Only
// one lock at a time is allowed, and each needs its own UnlockRect.
uint32_t CD3d9Surface::LockRect(D3d9LockedRect* locked, const D3d9Rect* rect, uint32_t flags) {
    ID3d9Trace("LockRect(%p, 0x%x)", static_cast<void*>(this), flags);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_LOCK))
        return fault;
    if (locked == nullptr || m_locked || !m_lockable || !LockFlagsValid(flags))
        return D3D9_ERR_INVALIDCALL;
    D3d9FormatLayout layout{4, 1};
    ID3d9FormatLayout(m_desc.format, &layout);
    D3d9Rect r = {0, 0, static_cast<int32_t>(m_desc.width), static_cast<int32_t>(m_desc.height)};
    if (rect != nullptr) {
        // The rectangle is half open and must hold at least one texel: left 5 with right 5 is
        // refused.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
            rect->top >= rect->bottom || rect->right > r.right || rect->bottom > r.bottom)
            return D3D9_ERR_INVALIDCALL;
        // Only the left and top edges must fall on a block boundary, since they alone decide the
        // address handed out.
        int32_t side = static_cast<int32_t>(layout.blockSide);
        if (rect->left % side != 0 || rect->top % side != 0)
            return D3D9_ERR_INVALIDCALL;
        r = *rect;
    }
    // Rows and columns are counted in blocks. In a 16x16 DXT1 level with a pitch of 32, left 4 and
    // top 8 give 2 * 32 + 1 * 8 = 72.
    size_t offset =
        static_cast<size_t>(r.top / static_cast<int32_t>(layout.blockSide)) * m_pitch +
        static_cast<size_t>(r.left / static_cast<int32_t>(layout.blockSide)) * layout.bytesPerBlock;
    // The commands recorded before the lock see the texels as they were; any lock but a
    // read-only one may change them.
    Device()->SettleIfUsed(this);
    // A recorded command may name the texture instead of this level, so the container is settled
    // as well.
    if (m_container != nullptr)
        Device()->SettleIfUsed(m_container);
    if (!(flags & D3D9_LOCK_READONLY))
        Device()->WrittenOutside(this);
    locked->pitch = m_pitch;
    locked->bits = m_bits.data() + offset;
    m_locked = true;
    return D3D9_OK;
}

uint8_t* CD3d9Surface::Bits() {
    // Settles everything pending before the pointer goes out, so the caller does not look at
    // texels that recorded commands have yet to change.
    Device()->Settle();
    return m_bits.data();
}

const uint8_t* CD3d9Surface::Bits() const {
    Device()->Settle();
    return m_bits.data();
}

uint32_t CD3d9Surface::UnlockRect() {
    if (!m_locked)
        return D3D9_ERR_INVALIDCALL;
    m_locked = false;
    return D3D9_OK;
}

CD3d9Texture::CD3d9Texture(CD3d9Device* device, uint32_t pool, uint64_t bytes, uint32_t faces,
                           uint32_t levels)
    : CD3d9Resource(device, pool, bytes, true), m_faces(faces), m_levels(levels) {}

CD3d9Texture::~CD3d9Texture() {
    for (CD3d9Surface* surface : m_surfaces) {
        // The owner must be cleared first. Otherwise Release would forward to this texture, which
        // is already being destroyed, and the surface would never be freed.
        surface->SetOwner(nullptr);
        surface->Release();
    }
}

uint32_t CD3d9Texture::GetLevelDesc(uint32_t level, D3d9SurfaceDesc* desc) const {
    // Indexing by level alone relies on the first m_levels entries of m_surfaces being the levels
    // of one face, in order.
    if (level >= m_levels || desc == nullptr)
        return D3D9_ERR_INVALIDCALL;
    *desc = m_surfaces[level]->m_desc;
    return D3D9_OK;
}

uint32_t CD3d9Texture::GetSurfaceLevel(uint32_t level, CD3d9Surface** surface) {
    // A cube has faces 0 to 5, so passing 6 makes the shared range check refuse the call; cube
    // levels are reached through GetCubeMapSurface.
    return GetCubeMapSurface(IsCube() ? 6 : 0, level, surface);
}

uint32_t CD3d9Texture::GetCubeMapSurface(uint32_t face, uint32_t level, CD3d9Surface** surface) {
    if (surface == nullptr || face >= m_faces || level >= m_levels)
        return D3D9_ERR_INVALIDCALL;
    *surface = Level(face, level);
    // The reference goes on the texture, because the surface forwards its Release there. Holding a
    // level therefore keeps the whole texture alive.
    AddRef();
    return D3D9_OK;
}

uint32_t CD3d9Texture::LockLevel(uint32_t face, uint32_t level, D3d9LockedRect* locked,
                                 const D3d9Rect* rect, uint32_t flags) {
    if (face >= m_faces || level >= m_levels)
        return D3D9_ERR_INVALIDCALL;
    return Level(face, level)->LockRect(locked, rect, flags);
}

uint32_t CD3d9Texture::UnlockLevel(uint32_t face, uint32_t level) {
    if (face >= m_faces || level >= m_levels)
        return D3D9_ERR_INVALIDCALL;
    return Level(face, level)->UnlockRect();
}

uint32_t CD3d9Texture::LockRect(uint32_t level, D3d9LockedRect* locked, const D3d9Rect* rect,
                                uint32_t flags) {
    // The plain and cube entry points each refuse the other kind of texture, then share LockLevel
    // and UnlockLevel.
    return IsCube() ? D3D9_ERR_INVALIDCALL : LockLevel(0, level, locked, rect, flags);
}

uint32_t CD3d9Texture::UnlockRect(uint32_t level) {
    return IsCube() ? D3D9_ERR_INVALIDCALL : UnlockLevel(0, level);
}

uint32_t CD3d9Texture::LockCubeRect(uint32_t face, uint32_t level, D3d9LockedRect* locked,
                                    const D3d9Rect* rect, uint32_t flags) {
    return IsCube() ? LockLevel(face, level, locked, rect, flags) : D3D9_ERR_INVALIDCALL;
}

uint32_t CD3d9Texture::UnlockCubeRect(uint32_t face, uint32_t level) {
    return IsCube() ? UnlockLevel(face, level) : D3D9_ERR_INVALIDCALL;
}

uint32_t CD3d9Resource::SetPriority(uint32_t priority) {
    ID3d9Trace("SetPriority(%p, %u)", static_cast<void*>(this), priority);
    uint32_t previous = m_priority;
    // Outside the managed pool the call changes nothing but still returns the stored priority.
    if (m_pool == D3D9_POOL_MANAGED)
        m_priority = priority;
    return previous;
}

void CD3d9Resource::PreLoad() {
    ID3d9Trace("PreLoad(%p)", static_cast<void*>(this));
}

// Checks its argument and records nothing; the result is the whole effect. Null stands for the
// full texture and is refused for cubes.
uint32_t CD3d9Texture::AddDirtyRect(const D3d9Rect* rect) {
    if (rect == nullptr) {
        ID3d9Trace("AddDirtyRect(%p, all)", static_cast<void*>(this));
        return IsCube() ? D3D9_ERR_INVALIDCALL : D3D9_OK;
    }
    ID3d9Trace("AddDirtyRect(%p, %d, %d, %d, %d)", static_cast<void*>(this), rect->left, rect->top,
               rect->right, rect->bottom);
    D3d9SurfaceDesc desc;
    if (IsCube() || GetLevelDesc(0, &desc) != D3D9_OK)
        return D3D9_ERR_INVALIDCALL;
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        int64_t{rect->right} > int64_t{desc.width} || int64_t{rect->bottom} > int64_t{desc.height})
        return D3D9_ERR_INVALIDCALL;
    return D3D9_OK;
}

uint32_t CD3d9Texture::SetLOD(uint32_t lod) {
    uint32_t previous = m_lod;
    // Clamped to the last level, so on a 5-level texture SetLOD(9) stores 4. The sampler uses the
    // value as a lower bound on its level.
    if (Pool() == D3D9_POOL_MANAGED)
        m_lod = lod < m_levels ? lod : m_levels - 1;
    return previous;
}

CD3d9Buffer::CD3d9Buffer(CD3d9Device* device, bool index, uint32_t size, uint32_t usage,
                         uint32_t format, uint32_t pool)
    : CD3d9Resource(device, pool, size, true), m_index(index), m_usage(usage), m_format(format),
      m_data(size) {}

uint32_t CD3d9Buffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    ID3d9Trace("Lock(%p, %u, %u, 0x%x)", static_cast<void*>(this), offset, size, flags);
    if (uint32_t fault = ID3d9Fault(D3D9_CALL_LOCK))
        return fault;
    if (data == nullptr || !LockFlagsValid(flags))
        return D3D9_ERR_INVALIDCALL;
    // Testing offset first keeps the subtraction from wrapping, where offset + size could:
    // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits. An empty range at the very end passes.
    if (offset > m_data.size() || size > m_data.size() - offset)
        return D3D9_ERR_INVALIDCALL;
    *data = m_data.data() + offset;
    // Buffer locks are counted, so several may be open at once, unlike the single lock of a
    // surface.
    ++m_locks;
    return D3D9_OK;
}

uint32_t CD3d9Buffer::Unlock() {
    if (m_locks == 0)
        return D3D9_ERR_INVALIDCALL;
    --m_locks;
    return D3D9_OK;
}
