#include <gtest/gtest.h>

#include "engine/gr/dx9/dx9adapter.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/grddi.h"
#include "platform/d3d9/d3d9.h"

namespace {

constexpr uint64_t V(uint64_t w, uint64_t x, uint64_t y, uint64_t z) {
    return (w << 48) | (x << 32) | (y << 16) | z;
}

// Builds the records of a profile through the binding, and drops the binding again.
DxAdapterRecord RecordOf(const D3d9Profile& profile, uint32_t* count = nullptr) {
    D3d9Reset();
    D3d9SetProfile(profile);
    IDxAdapterForgetVideoMemory();
    EXPECT_EQ(DxBind(), 1u);
    DxAdapterRecord record{};
    if (count != nullptr)
        *count = IDxAdapterCount();
    IDxAdapterGetRecord(0, &record);
    DxUnbind();
    D3d9Reset();
    return record;
}

} // namespace

TEST(DxAdapter, CompatibilityDatabase) {
    struct Case {
        const char* what;
        uint32_t vendor, device, os;
        uint64_t driver;
        uint32_t vendorClass, family, flags, level1, level2;
    } cases[] = {
        {"overlap: 0x4337 is family 10", 0x1002, 0x4337, 0, V(6, 14, 10, 7000), 3, 10, 0x1, 2, 2},
        {"overlap: 0x0324 is family 47", 0x10DE, 0x0324, 0, V(6, 14, 10, 7000), 6, 47, 0x1000001, 0,
         1},
        // Rules 3, 6, 15 and 60 hold for both; 19 and 35 (0x8, 0x200) end at 5673.
        {"upper bound excluded", 0x10DE, 0x0301, 0, V(4, 14, 10, 5673), 6, 46, 0x1C04001, 1, 1},
        {"lower bound included", 0x10DE, 0x0301, 0, V(4, 14, 10, 5664), 6, 46, 0x1C04209, 1, 1},
        {"ati outside every range on 98", 0x1002, 0x1234, 2, V(4, 14, 1, 512), 3, 0, 0x10801, 2, 2},
        {"ati old driver", 0x1002, 0x1234, 0, V(6, 14, 10, 6475), 3, 0, 0x400001, 2, 2},
        {"unknown vendor on 95", 0xFFFF, 0xFFFF, 1, V(1, 0, 0, 0), 0, 0, 0x10801, 2, 2},
        {"unknown vendor on a later system", 0xFFFF, 0xFFFF, 0, V(6, 14, 10, 6000), 0, 0, 0x1, 2,
         2},
        {"intel 0x2582: emulated vertex shaders, 64 MB", 0x8086, 0x2582, 5, V(6, 14, 10, 4000), 4,
         30, 0x4000040 | 0x10000000 | 0x80 | 0x1, 1, 1},
        {"nvidia on vista", 0x10DE, 0x0040, 6, V(7, 15, 11, 0), 6, 51, 0x1002001, 2, 2},
        {"family 57 matches nothing", 0x1023, 0x9880, 0, V(6, 0, 0, 0), 9, 0, 0x1, 2, 2},
    };
    for (const Case& c : cases) {
        DxCompat got = IDxAdapterCompat(c.vendor, c.device, c.os, c.driver);
        EXPECT_EQ(got.vendorClass, c.vendorClass) << c.what;
        EXPECT_EQ(got.family, c.family) << c.what;
        EXPECT_EQ(got.flags, c.flags) << c.what << std::hex << " got 0x" << got.flags;
        EXPECT_EQ(got.level1, c.level1) << c.what;
        EXPECT_EQ(got.level2, c.level2) << c.what;
    }
    struct Os {
        uint32_t word, number;
    } systems[] = {{0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4},
                   {0x0105, 5}, {0x0006, 6}, {0x0106, 0}, {0x80000A04, 2}};
    for (const Os& s : systems)
        EXPECT_EQ(IDxAdapterOsNumber(s.word), s.number) << std::hex << s.word;
}

TEST(DxAdapter, VideoMemoryFromTheDiagnosticsText) {
    struct Case {
        const char* text;
        uint32_t bytes;
    } cases[] = {
        {"128 MB", 134217728u},
        {"0x100 MB", 268435456u},
        {"4096 MB", 0xFFFFFFFFu},
        {"6144 MB", 0xFFFFFFFFu},
        {"n/a", 0},
        {"99999999999999999999", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IDxAdapterMegabytes(c.text), c.bytes) << c.text;

    D3d9Profile profile = D3d9DefaultProfile();
    EXPECT_EQ(RecordOf(profile).videoMemory, 256u << 20);
    profile.displayMemoryEnglish = "";
    profile.directDrawTotal = 96u << 20;
    EXPECT_EQ(RecordOf(profile).videoMemory, 96u << 20) << "DirectDraw is the fallback";
    profile.directDrawTotal = 0;
    EXPECT_EQ(RecordOf(profile).videoMemory, 0u);
}

TEST(DxAdapter, RecordsOfTheDefaultAndTestProfiles) {
    uint32_t count = 0;
    DxAdapterRecord r = RecordOf(D3d9DefaultProfile(), &count);
    ASSERT_EQ(count, 1u);
    // The software device offers no pixel programs, so no vertex programs either.
    EXPECT_EQ(r.caps, 0x2000000u | 0x40 | 0x80 | 0x100 | 0x20 | 0xE | 0x10 | 0x1 | 0x4000);
    EXPECT_EQ(r.compatFlags, 0x1u);
    EXPECT_EQ(r.vsConstants, 0u);
    EXPECT_EQ(r.vsConstants2, 0u);
    EXPECT_EQ(r.textureStages, 8u);
    EXPECT_EQ(r.vendorName[0], u'\0');
    EXPECT_EQ(r.qualityTable, nullptr);

    EXPECT_EQ(RecordOf(D3d9MultisampleProfile()).caps & 0x3C00, 0x400u | 0x1000u);

    struct Case {
        const char* what;
        void (*edit)(D3d9AdapterProfile*);
        uint32_t setCaps, clearCaps;
        uint32_t multisampleMode;
    } cases[] = {
        {"non-maskable, one quality, not nvidia",
         [](D3d9AdapterProfile* a) { a->nonMaskableQualities = 1; }, 0x400 | 0x1000, 0x800, 1},
        {"non-maskable, two qualities, nvidia",
         [](D3d9AdapterProfile* a) {
             a->nonMaskableQualities = 2;
             a->vendorId = 0x10DE;
             a->deviceId = 0x0040;
         },
         0x400 | 0x800 | 0x1000, 0, 1},
        {"no pixel shaders: no vertex shaders either",
         [](D3d9AdapterProfile* a) { a->caps.pixelShaderVersion = 0; }, 0, 0x8000 | 0xC00000, 0},
        {"pixel shaders 1.1: vertex shaders too",
         [](D3d9AdapterProfile* a) { a->caps.pixelShaderVersion = 0xFFFF0101; }, 0x8000 | 0xC00000,
         0, 0},
        {"few constants clamp to 96",
         [](D3d9AdapterProfile* a) {
             a->caps.pixelShaderVersion = 0xFFFF0101;
             a->caps.maxVertexShaderConst = 16;
         },
         0x800000, 0, 0},
        {"anisotropy 8", [](D3d9AdapterProfile* a) { a->caps.maxAnisotropy = 8; }, 0x6, 0x8, 0},
    };
    for (const Case& c : cases) {
        D3d9Profile profile = D3d9DefaultProfile();
        c.edit(&profile.adapters[0]);
        DxAdapterRecord got = RecordOf(profile);
        EXPECT_EQ(got.caps & c.setCaps, c.setCaps) << c.what;
        EXPECT_EQ(got.caps & c.clearCaps, 0u) << c.what;
        EXPECT_EQ(got.multisampleMode, c.multisampleMode) << c.what;
    }
    D3d9Profile few = D3d9DefaultProfile();
    few.adapters[0].caps.pixelShaderVersion = 0xFFFF0101;
    few.adapters[0].caps.maxVertexShaderConst = 16;
    EXPECT_EQ(RecordOf(few).vsConstants, 96u);

    D3d9Profile unreadable = D3d9DefaultProfile();
    unreadable.adapters[0].capsReadable = false;
    unreadable.adapters.push_back(D3d9DefaultProfile().adapters[0]);
    DxAdapterRecord second = RecordOf(unreadable, &count);
    EXPECT_EQ(count, 1u) << "an adapter whose caps cannot be read is listed";
    EXPECT_EQ(second.ordinal, 1u) << "the record keeps the Direct3D ordinal";
}

TEST(DxAdapter, AdapterAndModeCommands) {
    D3d9Reset();
    D3d9Profile profile = D3d9DefaultProfile();
    profile.adapters[0].description = "Rasteriseur \xC3\xA9"
                                      "cran";
    D3d9SetProfile(profile);
    IDxAdapterForgetVideoMemory();
    alignas(8) uint8_t bytes[48] = {};
    auto* cmd = reinterpret_cast<DdiCommand*>(bytes);
    char16_t text[8];
    uint32_t caps = 0, memory = 0;
    DdiPutU32(cmd, 8, 0);
    DdiPutU32(cmd, 12, 8);
    DdiPutPtr(cmd, 16, text);
    DdiPutPtr(cmd, 24, &caps);
    DdiPutPtr(cmd, 32, &memory);
    D3d9InjectFault(D3D9_CALL_LOAD_LIBRARY, 1, 1, D3D9_E_FAIL);
    EXPECT_EQ(IDxAdapterQuery(cmd), DDI_ERR_NO_DIRECT3D);
    ASSERT_EQ(IDxAdapterQuery(cmd), DDI_OK);
    EXPECT_EQ(std::u16string(text), u"Rasteri") << "cut to the buffer and terminated";
    EXPECT_EQ(caps & 0x2000000, 0x2000000u);
    EXPECT_EQ(memory, 256u << 20);
    DdiPutU32(cmd, 12, 16);
    char16_t wide[16];
    DdiPutPtr(cmd, 16, wide);
    DdiPutPtr(cmd, 24, nullptr);
    ASSERT_EQ(IDxAdapterQuery(cmd), DDI_OK);
    EXPECT_EQ(std::u16string(wide), u"Rasteriseur \u00E9cr");
    DdiPutU32(cmd, 8, 1);
    EXPECT_EQ(IDxAdapterQuery(cmd), DDI_ERR_NO_DEVICE);

    uint32_t width = 0, height = 0, bits = 0, rate = 0;
    DdiPutU32(cmd, 8, 0);
    DdiPutU32(cmd, 12, 1);
    DdiPutPtr(cmd, 16, &width);
    DdiPutPtr(cmd, 24, &height);
    DdiPutPtr(cmd, 32, &bits);
    DdiPutPtr(cmd, 40, &rate);
    ASSERT_EQ(IDxAdapterModeQuery(cmd), DDI_OK);
    EXPECT_EQ(width, profile.adapters[0].modes[1].width);
    EXPECT_EQ(height, profile.adapters[0].modes[1].height);
    EXPECT_EQ(bits, 24u);
    EXPECT_EQ(rate, 60u);
    DdiPutU32(cmd, 12, static_cast<uint32_t>(profile.adapters[0].modes.size()));
    EXPECT_EQ(IDxAdapterModeQuery(cmd), DDI_ERR_NO_MODE);
    DdiPutU32(cmd, 8, 3);
    DdiPutU32(cmd, 12, 0);
    EXPECT_EQ(IDxAdapterModeQuery(cmd), DDI_ERR_NO_DEVICE);
    // The queries made the object without a reference; the last unbind releases it.
    DxBind();
    DxUnbind();
    EXPECT_EQ(IDxAdapterCount(), 0u);
    D3d9Reset();
}
