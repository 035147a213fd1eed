/*
 * Exercises resources through the device that creates them: level chains and pitches, lock ranges
 * and flags, cube faces, buffers, priorities and dirty rectangles. Each test makes its own device,
 * then mostly walks a table of inputs with expected results, so a new edge case is usually one
 * more row. Lock results are checked as byte distances from the start of the storage, which ties
 * the returned pointer to the pitch. The return value of Release serves as the probe for who holds
 * a reference, so the order of the releases matters in those tests.
 */
#include <cstring>

#include "platform/d3d9/d3d9test.h"

// Asking for 0 levels gives the full chain down to 1x1. The longer side sets its length: 256x64
// needs 9 levels, and the height stays at 1 once it gets there.
TEST_F(D3d9Test, TextureLevelsAndStorage) {
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    struct Case {
        // The requested count and the expected one differ where the request is 0 or exceeds the
        // chain. With 3 levels, 256x64 ends at 64x16.
        uint32_t width, height, levels, format;
        uint32_t expectLevels, lastWidth, lastHeight;
        // Pitch of level 0 in bytes. For block formats it counts a row of blocks: 64 texels of
        // DXT1 are 16 blocks of 8 bytes, so 128.
        int32_t topPitch;
    } cases[] = {
        {256, 64, 0, D3D9_FMT_A8R8G8B8, 9, 1, 1, 1024},
        {256, 64, 3, D3D9_FMT_R5G6B5, 3, 64, 16, 512},
        {6, 3, 0, D3D9_FMT_R8G8B8, 3, 1, 1, 20}, // rows padded to 4 bytes
        {64, 64, 0, D3D9_FMT_DXT1, 7, 1, 1, 128},
        {64, 64, 0, D3D9_FMT_DXT5, 7, 1, 1, 256},
        {16, 16, 99, D3D9_FMT_L8, 5, 1, 1, 16}, // more levels than the chain: the chain
    };
    for (const Case& c : cases) {
        CD3d9Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(c.width, c.height, c.levels, 0, c.format,
                                          D3D9_POOL_MANAGED, &texture),
                  D3D9_OK)
            << c.format;
        EXPECT_EQ(texture->GetLevelCount(), c.expectLevels) << c.format;
        D3d9SurfaceDesc desc;
        ASSERT_EQ(texture->GetLevelDesc(texture->GetLevelCount() - 1, &desc), D3D9_OK);
        EXPECT_EQ(desc.width, c.lastWidth);
        EXPECT_EQ(desc.height, c.lastHeight);
        EXPECT_EQ(texture->Level(0, 0)->Pitch(), c.topPitch) << c.format;
        // An index equal to the level count is the first one out of range.
        EXPECT_EQ(texture->GetLevelDesc(texture->GetLevelCount(), &desc), D3D9_ERR_INVALIDCALL);
        texture->Release();
    }
    // Each row breaks one rule of texture creation, such as an empty size, a depth format used as
    // a texture, or a render target in a block format.
    struct Bad {
        uint32_t width, usage, format, pool;
    } bad[] = {
        {0, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED},
        {8192, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED},
        {8, 0, 116, D3D9_POOL_MANAGED},
        {8, 0, D3D9_FMT_D16, D3D9_POOL_MANAGED},
        {8, 0, D3D9_FMT_A8R8G8B8, 3}, // scratch pool
        {8, D3D9_USAGE_DYNAMIC, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED},
        {8, D3D9_USAGE_RENDERTARGET, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED},
        {8, D3D9_USAGE_RENDERTARGET, D3D9_FMT_DXT1, D3D9_POOL_DEFAULT},
        {8, 0x400, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED}, // automatic mip maps
    };
    // Only growth over the whole loop is checked, not one line per refusal, as some messages are
    // logged just once.
    size_t logged = D3d9LogLines().size();
    for (const Bad& b : bad) {
        // Starts from a non-null junk value, so the null check below proves that a refused call
        // clears the output pointer.
        CD3d9Texture* texture = reinterpret_cast<CD3d9Texture*>(1);
        EXPECT_EQ(m_device->CreateTexture(b.width, 8, 1, b.usage, b.format, b.pool, &texture),
                  D3D9_ERR_INVALIDCALL)
            << "width " << b.width << " usage " << b.usage << " format " << b.format;
        EXPECT_EQ(texture, nullptr);
    }
    EXPECT_GT(D3d9LogLines().size(), logged) << "refusals were not logged";
}

// Four textures separate what decides a lock: pool, usage and block size. A static default-pool
// texture refuses, while the same one made dynamic accepts.
TEST_F(D3d9Test, TextureLocks) {
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    CD3d9Texture* managed = nullptr;
    CD3d9Texture* fixed = nullptr;
    CD3d9Texture* dynamic = nullptr;
    CD3d9Texture* blocks = nullptr;
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &managed),
              0u);
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_DEFAULT, &fixed),
              0u);
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, D3D9_USAGE_DYNAMIC, D3D9_FMT_A8R8G8B8,
                                      D3D9_POOL_DEFAULT, &dynamic),
              0u);
    ASSERT_EQ(m_device->CreateTexture(16, 16, 1, 0, D3D9_FMT_DXT1, D3D9_POOL_MANAGED, &blocks), 0u);
    D3d9LockedRect locked;
    EXPECT_EQ(fixed->LockRect(0, &locked, nullptr, 0), D3D9_ERR_INVALIDCALL)
        << "a static default-pool texture was locked";
    EXPECT_EQ(dynamic->LockRect(0, &locked, nullptr, D3D9_LOCK_DISCARD), D3D9_OK);
    EXPECT_EQ(dynamic->UnlockRect(0), D3D9_OK);

    struct Case {
        // Half-open edges in texels. The one-row rectangle at left 4, top 2 starts at 2 * 64 + 4 *
        // 4 = 144 bytes.
        D3d9Rect rect;
        uint32_t flags;
        bool ok;
        ptrdiff_t offset; // from the level's first byte
    } cases[] = {
        {{0, 0, 16, 16}, 0, true, 0},
        {{4, 2, 8, 3}, D3D9_LOCK_READONLY, true, 2 * 64 + 4 * 4},
        {{0, 0, 17, 16}, 0, false, 0},
        {{5, 5, 5, 6}, 0, false, 0},
        {{0, 0, 4, 4}, D3D9_LOCK_READONLY | D3D9_LOCK_DISCARD, false, 0},
        {{0, 0, 4, 4}, 0x4000, false, 0}, // do-not-wait is outside the offered flags
    };
    for (const Case& c : cases) {
        uint32_t result = managed->LockRect(0, &locked, &c.rect, c.flags);
        EXPECT_EQ(result == D3D9_OK, c.ok) << c.rect.left << "," << c.rect.top;
        // A refused lock leaves nothing to unlock, so the next row again starts from an unlocked
        // level.
        if (result != D3D9_OK)
            continue;
        EXPECT_EQ(static_cast<uint8_t*>(locked.bits) - managed->Level(0, 0)->Bits(), c.offset);
        EXPECT_EQ(locked.pitch, 64);
        EXPECT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D9_ERR_INVALIDCALL)
            << "locked twice";
        EXPECT_EQ(managed->UnlockRect(0), D3D9_OK);
    }
    // Every successful lock in the loop was paired with an unlock, so one more has nothing to end.
    EXPECT_EQ(managed->UnlockRect(0), D3D9_ERR_INVALIDCALL);
    // DXT1 is locked in 4x4 blocks: left 4 and top 8 lie on block edges, left 2 does not.
    D3d9Rect aligned = {4, 8, 8, 12}, unaligned = {2, 0, 6, 4};
    ASSERT_EQ(blocks->LockRect(0, &locked, &aligned, 0), D3D9_OK);
    EXPECT_EQ(static_cast<uint8_t*>(locked.bits) - blocks->Level(0, 0)->Bits(), 2 * 32 + 8);
    blocks->UnlockRect(0);
    EXPECT_EQ(blocks->LockRect(0, &locked, &unaligned, 0), D3D9_ERR_INVALIDCALL);

    // The level adds a reference to the texture, making two. Releasing the texture leaves one, and
    // releasing the level drops the last and frees both.
    CD3d9Surface* level = nullptr;
    ASSERT_EQ(managed->GetSurfaceLevel(0, &level), D3D9_OK);
    EXPECT_EQ(managed->Release(), 1u) << "the level holds its texture";
    EXPECT_EQ(level->Release(), 0u);
    fixed->Release();
    dynamic->Release();
    blocks->Release();
}

TEST_F(D3d9Test, CubeTexturesAddressFaces) {
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    CD3d9Texture* cube = nullptr;
    // A side of 8 with 0 levels gives 8, 4, 2 and 1, so level 3 used below is a single texel.
    ASSERT_EQ(m_device->CreateCubeTexture(8, 0, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &cube),
              D3D9_OK);
    D3d9LockedRect locked;
    EXPECT_EQ(cube->LockRect(0, &locked, nullptr, 0), D3D9_ERR_INVALIDCALL);
    ASSERT_EQ(cube->LockCubeRect(5, 3, &locked, nullptr, 0), D3D9_OK);
    // Four bytes are the whole of that 1x1 level, so the write stays inside it. Face 4 is read
    // afterwards to show that the neighbouring face kept its zeros.
    memset(locked.bits, 0xAB, 4);
    EXPECT_EQ(cube->UnlockCubeRect(5, 3), D3D9_OK);
    EXPECT_EQ(cube->Level(5, 3)->Bits()[0], 0xAB);
    EXPECT_EQ(cube->Level(4, 3)->Bits()[0], 0) << "the lock reached the wrong face";
    // Faces run from 0 to 5, so 6 is the first refused.
    EXPECT_EQ(cube->LockCubeRect(6, 0, &locked, nullptr, 0), D3D9_ERR_INVALIDCALL);
    cube->Release();
}

// Without pixel shaders in its caps the program takes software vertex processing and asks for
// buffers marked for it; a device refusing them would draw nothing at all.
TEST_F(D3d9Test, SoftwareVertexProcessingBuffersAreOffered) {
    D3d9PresentParameters p = Windowed(64, 48, m_window);
    ASSERT_EQ(m_d3d->CreateDevice(0, D3D9_DEVTYPE_HAL, m_window,
                                  D3D9_CREATE_SOFTWARE_VERTEXPROCESSING, &p, &m_device),
              D3D9_OK);
    const uint32_t usage =
        D3D9_USAGE_SOFTWAREPROCESSING | D3D9_USAGE_WRITEONLY | D3D9_USAGE_DYNAMIC;
    CD3d9Buffer* vertices = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, usage, 0, D3D9_POOL_DEFAULT, &vertices), D3D9_OK);
    CD3d9Buffer* indices = nullptr;
    ASSERT_EQ(m_device->CreateIndexBuffer(64, usage, D3D9_FMT_INDEX16, D3D9_POOL_DEFAULT, &indices),
              D3D9_OK);
    CD3d9Buffer* refused = nullptr;
    // The usage bit is the only thing wrong with this call; size and pool match the accepted one
    // above.
    EXPECT_EQ(m_device->CreateVertexBuffer(64, 0x4, 0, D3D9_POOL_DEFAULT, &refused),
              D3D9_ERR_INVALIDCALL)
        << "a usage bit outside the offered set";
    // A result of 0 shows that creation leaves exactly one reference, the caller's.
    EXPECT_EQ(vertices->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
}

TEST_F(D3d9Test, BufferLocks) {
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    CD3d9Buffer* vertices = nullptr;
    ASSERT_EQ(
        m_device->CreateVertexBuffer(100, D3D9_USAGE_WRITEONLY, 0x42, D3D9_POOL_MANAGED, &vertices),
        D3D9_OK);
    // The rows sit around the end of a 100-byte buffer: 96 + 4 just fits, 96 + 5 is one byte too
    // far, and an empty range is accepted at 100 but not at 101.
    struct Case {
        uint32_t offset, size, flags;
        bool ok;
    } cases[] = {
        {0, 0, 0, true},
        {96, 4, D3D9_LOCK_NOOVERWRITE, true},
        {100, 0, 0, true},
        {96, 5, 0, false},
        {101, 0, 0, false},
        {0xFFFFFFF0, 0x20, 0, false}, // the sum wraps
        {0, 4, D3D9_LOCK_READONLY | D3D9_LOCK_DISCARD, false},
    };
    for (const Case& c : cases) {
        void* data = nullptr;
        uint32_t result = vertices->Lock(c.offset, c.size, &data, c.flags);
        EXPECT_EQ(result == D3D9_OK, c.ok) << c.offset << "+" << c.size;
        if (result == D3D9_OK) {
            EXPECT_EQ(static_cast<uint8_t*>(data) - vertices->Data(), c.offset);
            vertices->Unlock();
        }
    }
    // Holds only because each success in the loop was unlocked: buffer locks are counted, and a
    // leftover one would make this call succeed.
    EXPECT_EQ(vertices->Unlock(), D3D9_ERR_INVALIDCALL);
    CD3d9Buffer* indices = nullptr;
    EXPECT_EQ(m_device->CreateIndexBuffer(64, 0, 102, D3D9_POOL_MANAGED, &indices),
              D3D9_ERR_INVALIDCALL)
        << "32-bit indices are outside the offered set";
    ASSERT_EQ(m_device->CreateIndexBuffer(64, 0, D3D9_FMT_INDEX16, D3D9_POOL_MANAGED, &indices),
              D3D9_OK);
    // Each buffer remembers whether it holds indices or vertices, and the device refuses it in the
    // other role.
    EXPECT_EQ(m_device->SetStreamSource(0, indices, 0, 12), D3D9_ERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetIndices(vertices), D3D9_ERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetStreamSource(0, vertices, 0, 12), D3D9_OK);
    EXPECT_EQ(m_device->SetIndices(indices), D3D9_OK);
    // Both buffers are still bound here, yet the count reaches 0, so bindings hold no reference.
    EXPECT_EQ(vertices->Release(), 0u) << "a binding kept the buffer";
    EXPECT_EQ(indices->Release(), 0u);
}

TEST_F(D3d9Test, PrioritiesAndDirtyRectangles) {
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    CD3d9Texture* managed = nullptr;
    CD3d9Texture* fixed = nullptr;
    CD3d9Texture* cube = nullptr;
    ASSERT_EQ(m_device->CreateTexture(16, 8, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &managed),
              0u);
    ASSERT_EQ(m_device->CreateTexture(16, 8, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_DEFAULT, &fixed),
              0u);
    ASSERT_EQ(m_device->CreateCubeTexture(8, 1, 0, D3D9_FMT_A8R8G8B8, D3D9_POOL_MANAGED, &cube),
              0u);
    // The returned value is the earlier priority, which starts at 0; the next call gets the 1
    // stored here.
    EXPECT_EQ(managed->SetPriority(1), 0u);
    EXPECT_EQ(managed->SetPriority(5), 1u) << "the previous priority comes back";
    EXPECT_EQ(fixed->SetPriority(1), 0u);
    EXPECT_EQ(fixed->GetPriority(), 0u) << "only managed resources keep a priority";
    managed->PreLoad();

    // Right and bottom are exclusive, so 16 and 8 fit the 16x8 texture exactly. The last rows are
    // an empty rectangle and one with top below bottom.
    struct Case {
        D3d9Rect rect;
        uint32_t expect;
    } cases[] = {
        {{0, 0, 16, 8}, D3D9_OK},
        {{3, 2, 4, 3}, D3D9_OK},
        {{0, 0, 17, 8}, D3D9_ERR_INVALIDCALL},
        {{0, 0, 16, 9}, D3D9_ERR_INVALIDCALL},
        {{-1, 0, 4, 4}, D3D9_ERR_INVALIDCALL},
        {{4, 0, 4, 4}, D3D9_ERR_INVALIDCALL},
        {{0, 5, 4, 2}, D3D9_ERR_INVALIDCALL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(managed->AddDirtyRect(&c.rect), c.expect)
            << c.rect.left << ", " << c.rect.top << ", " << c.rect.right << ", " << c.rect.bottom;
    EXPECT_EQ(managed->AddDirtyRect(nullptr), D3D9_OK) << "null marks the whole texture";
    EXPECT_EQ(cube->AddDirtyRect(nullptr), D3D9_ERR_INVALIDCALL) << "cube faces take their own";
    cube->Release();
    fixed->Release();
    managed->Release();
}
