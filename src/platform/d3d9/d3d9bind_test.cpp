/*
 * Exercises the Direct3D 9 layer from its loader down to the answers its adapter gives about
 * formats, modes and multisampling. The first two tests go from library to entry point to object
 * on their own, while the fixture tests query `m_d3d` directly and call MakeDevice before they
 * touch `m_device`. Injected faults, the trace and the profile are state set through free
 * functions, outside the objects under test, so an order such as inject then call, or start then
 * stop then read, is part of what is checked. Expected values are written out as literals, so a
 * changed default profile shows up here.
 */
#include <cstring>

#include "platform/d3d9/d3d9test.h"

TEST(D3d9Bind, LibraryEntryAndVersion) {
    D3d9Reset();
    D3d9Library* library = D3d9LoadLibrary("D3D9.DLL");
    ASSERT_NE(library, nullptr) << "the loader's search is case-blind";
    EXPECT_EQ(D3d9LoadLibrary("d3d8.dll"), nullptr);
    EXPECT_EQ(D3d9GetProcAddress(library, "Direct3DCreate8"), nullptr);
    D3d9CreateProc create = D3d9GetProcAddress(library, "Direct3DCreate9");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(31), nullptr) << "only SDK version 32 makes an object";
    CD3d9* d3d = create(D3D9_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
    D3d9FreeLibrary(library);
}

TEST(D3d9Bind, MissingLibraryAndEntryAreInjectable) {
    D3d9Reset();
    // The two numbers are the first call to fail and how many fail from there, so 1, 1 fails the
    // next call and lets the one after it through.
    D3d9InjectFault(D3D9_CALL_LOAD_LIBRARY, 1, 1, D3D9_E_FAIL);
    EXPECT_EQ(D3d9LoadLibrary("d3d9.dll"), nullptr);
    D3d9Library* library = D3d9LoadLibrary("d3d9.dll");
    ASSERT_NE(library, nullptr) << "the fault covered one call only";
    D3d9InjectFault(D3D9_CALL_GET_PROC, 1, 1, D3D9_E_FAIL);
    EXPECT_EQ(D3d9GetProcAddress(library, "Direct3DCreate9"), nullptr);
    EXPECT_NE(D3d9GetProcAddress(library, "Direct3DCreate9"), nullptr);
    D3d9Reset();
}

TEST_F(D3d9Test, FaultsCoverTheNamedCallsOnly) {
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    // From the 2nd call, two calls fail; the 1st and the 4th succeed.
    D3d9InjectFault(D3D9_CALL_CREATE_VERTEX_BUFFER, 2, 2, D3D9_E_OUTOFMEMORY);
    uint32_t results[4];
    for (uint32_t& result : results) {
        // Starts as null on each pass so that Release runs just for a pass in which the call
        // handed back a buffer.
        CD3d9Buffer* buffer = nullptr;
        result = m_device->CreateVertexBuffer(64, 0, 0x2, D3D9_POOL_MANAGED, &buffer);
        if (buffer != nullptr)
            buffer->Release();
    }
    EXPECT_EQ(results[0], D3D9_OK);
    EXPECT_EQ(results[1], D3D9_E_OUTOFMEMORY);
    EXPECT_EQ(results[2], D3D9_E_OUTOFMEMORY);
    EXPECT_EQ(results[3], D3D9_OK);
    CD3d9Buffer* index = nullptr;
    EXPECT_EQ(m_device->CreateIndexBuffer(64, 0, D3D9_FMT_INDEX16, D3D9_POOL_MANAGED, &index),
              D3D9_OK)
        << "a fault on one call leaked onto another";
    index->Release();

    const uint32_t injectable[] = {
        D3D9_ERR_DEVICELOST,  D3D9_ERR_DRIVERINTERNALERROR, D3D9_ERR_NOTAVAILABLE,
        D3D9_ERR_INVALIDCALL, D3D9_ERR_OUTOFVIDEOMEMORY,    D3D9_E_OUTOFMEMORY,
        D3D9_E_FAIL};
    for (uint32_t result : injectable) {
        // Counting starts afresh with each injection: the call on the second pass is the second
        // SetRenderTarget since the device was made, yet it is call 1 for the new fault. The
        // arguments stay the same throughout, so a differing result can come from the fault alone.
        D3d9InjectFault(D3D9_CALL_SET_RENDER_TARGET, 1, 1, result);
        EXPECT_EQ(m_device->SetRenderTarget(0, m_device->BackBuffer()), result);
    }
}

TEST_F(D3d9Test, TraceRecordsCallsWithArguments) {
    ASSERT_EQ(MakeDevice(), D3D9_OK);
    D3d9TraceStart();
    CD3d9Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(8, 4, 1, 0, D3D9_FMT_DXT1, D3D9_POOL_MANAGED, &texture),
              D3D9_OK);
    m_device->SetRenderState(D3D9_RS_ALPHABLENDENABLE, 1);
    D3d9TraceStop();
    // Made after the stop, so it must not add a third line to the trace.
    m_device->SetRenderState(D3D9_RS_ALPHABLENDENABLE, 0);
    texture->Release();
    const std::vector<std::string>& lines = D3d9TraceLines();
    ASSERT_EQ(lines.size(), 2u) << "calls after the stop were traced";
    // Arguments appear in call order without the output pointer: width 8, height 4, one level,
    // usage, format, pool. The format is the four characters DXT1 read as a little-endian word: D
    // 0x44, X 0x58, T 0x54, 1 0x31 give 0x31545844.
    EXPECT_EQ(lines[0], "CreateTexture(8, 4, 1, 0x0, 0x31545844, 1)");
    EXPECT_EQ(lines[1], "SetRenderState(27, 0x1)");
}

TEST_F(D3d9Test, DefaultProfileAdapter) {
    // With one adapter, index 0 is the whole valid range, which is why index 1 has to fail in the
    // identifier and display property queries below.
    ASSERT_EQ(m_d3d->GetAdapterCount(), 1u);
    D3d9AdapterIdentifier id;
    ASSERT_EQ(m_d3d->GetAdapterIdentifier(0, 0, &id), D3D9_OK);
    EXPECT_EQ(id.vendorId, 0xFFFFu);
    EXPECT_EQ(id.deviceId, 0xFFFFu);
    EXPECT_EQ(m_d3d->GetAdapterIdentifier(1, 0, &id), D3D9_ERR_INVALIDCALL);
    D3d9Caps caps;
    ASSERT_EQ(m_d3d->GetDeviceCaps(0, D3D9_DEVTYPE_HAL, &caps), D3D9_OK);
    // The high word 0xFFFE marks a vertex shader version and the low word 0x0101 reads as major 1,
    // minor 1.
    EXPECT_EQ(caps.vertexShaderVersion, 0xFFFE0101u);
    EXPECT_EQ(caps.pixelShaderVersion, 0u) << "no pixel programs, as CreatePixelShader answers";
    EXPECT_EQ(m_d3d->GetDeviceCaps(0, 2, &caps), D3D9_ERR_NOTAVAILABLE) << "no reference device";
    std::string memory;
    ASSERT_TRUE(D3d9DiagGetDisplayProperty(0, "szDisplayMemoryEnglish", &memory));
    EXPECT_EQ(memory, "256 MB");
    EXPECT_FALSE(D3d9DiagGetDisplayProperty(0, "szDriverName", &memory));
    EXPECT_FALSE(D3d9DiagGetDisplayProperty(1, "szDisplayMemoryEnglish", &memory));
    uint32_t total = 0;
    EXPECT_EQ(D3d9DirectDrawGetVidMem(0x10002000, &total, nullptr), D3D9_OK);
    // 256 << 20 is 268435456 bytes, the same amount the display property gives as the text "256
    // MB"; both answers have to agree.
    EXPECT_EQ(total, 256u << 20);

    uint32_t modes = m_d3d->GetAdapterModeCount(0, D3D9_FMT_X8R8G8B8);
    // Must stop the test when it fails: with no modes, the unsigned `modes - 1` below would wrap
    // to 4294967295.
    ASSERT_GT(modes, 0u);
    EXPECT_EQ(m_d3d->GetAdapterModeCount(0, D3D9_FMT_R5G6B5), 0u);
    D3d9DisplayMode mode;
    // Mode indices run from 0 to modes - 1, so this is the last valid one and the next line asks
    // for one past it.
    EXPECT_EQ(m_d3d->EnumAdapterModes(0, D3D9_FMT_X8R8G8B8, modes - 1, &mode), D3D9_OK);
    EXPECT_EQ(m_d3d->EnumAdapterModes(0, D3D9_FMT_X8R8G8B8, modes, &mode), D3D9_ERR_INVALIDCALL);
}

TEST_F(D3d9Test, FormatSubset) {
    // The answer hangs on the usage as well as the format: DXT1 can be sampled but not rendered
    // to, and D16 is refused as a plain texture but offered as a depth surface.
    struct Case {
        uint32_t usage, type, format;
        bool offered;
    } cases[] = {
        {0, D3D9_RTYPE_TEXTURE, D3D9_FMT_A8R8G8B8, true},
        {0, D3D9_RTYPE_TEXTURE, D3D9_FMT_DXT5, true},
        {0, D3D9_RTYPE_TEXTURE, D3D9_FMT_V8U8, true},
        {0, D3D9_RTYPE_TEXTURE, D3D9_FMT_R32F, true},
        {0, D3D9_RTYPE_CUBETEXTURE, D3D9_FMT_DXT1, true},
        {0, D3D9_RTYPE_TEXTURE, 32 /* A8B8G8R8 */, false},
        {0, D3D9_RTYPE_TEXTURE, 116 /* A32B32G32R32F */, false},
        {0, D3D9_RTYPE_TEXTURE, D3D9_FMT_D16, false},
        {D3D9_USAGE_RENDERTARGET, D3D9_RTYPE_TEXTURE, D3D9_FMT_A8R8G8B8, true},
        {D3D9_USAGE_RENDERTARGET, D3D9_RTYPE_TEXTURE, D3D9_FMT_R5G6B5, true},
        {D3D9_USAGE_RENDERTARGET, D3D9_RTYPE_TEXTURE, D3D9_FMT_DXT1, false},
        {D3D9_USAGE_DEPTHSTENCIL, D3D9_RTYPE_SURFACE, D3D9_FMT_D24S8, true},
        {D3D9_USAGE_DEPTHSTENCIL, D3D9_RTYPE_SURFACE, D3D9_FMT_D16, true},
        {D3D9_USAGE_DEPTHSTENCIL, D3D9_RTYPE_SURFACE, 77 /* D24X8 */, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_d3d->CheckDeviceFormat(0, D3D9_DEVTYPE_HAL, D3D9_FMT_X8R8G8B8, c.usage, c.type,
                                           c.format) == D3D9_OK,
                  c.offered)
            << "format " << c.format << " usage " << c.usage;
    // The same R5G6B5 back buffer is accepted on an X8R8G8B8 display and refused on an R5G6B5 one,
    // in step with the latter format listing no modes.
    EXPECT_EQ(m_d3d->CheckDeviceType(0, D3D9_DEVTYPE_HAL, D3D9_FMT_X8R8G8B8, D3D9_FMT_R5G6B5, 0),
              D3D9_OK);
    EXPECT_NE(m_d3d->CheckDeviceType(0, D3D9_DEVTYPE_HAL, D3D9_FMT_R5G6B5, D3D9_FMT_R5G6B5, 0),
              D3D9_OK);
}

TEST_F(D3d9Test, MultisampleTypesFollowTheProfile) {
    // Starts at a value the call would not give, so reading 0 afterwards proves that a refused
    // query still writes the quality count.
    uint32_t q = 99;
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, 1, D3D9_FMT_X8R8G8B8, 0, 2, &q),
              D3D9_ERR_NOTAVAILABLE);
    EXPECT_EQ(q, 0u);
    // The profile is swapped under an existing `m_d3d`, so its queries have to consult the current
    // profile instead of one kept from creation.
    D3d9SetProfile(D3d9MultisampleProfile());
    struct Case {
        uint32_t type;
        bool offered;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}, {4, true}, {8, false}};
    for (const Case& c : cases)
        EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, 1, D3D9_FMT_X8R8G8B8, 0, c.type, nullptr) ==
                      D3D9_OK,
                  c.offered)
            << "type " << c.type;
    D3d9Profile profile = D3d9DefaultProfile();
    // Type 1 was refused by the profile above; a non-zero count here turns it on, and the same
    // count comes back through `q`.
    profile.adapters[0].nonMaskableQualities = 3;
    D3d9SetProfile(profile);
    EXPECT_EQ(m_d3d->CheckDeviceMultiSampleType(0, 1, D3D9_FMT_X8R8G8B8, 0, 1, &q), D3D9_OK);
    EXPECT_EQ(q, 3u);
}
