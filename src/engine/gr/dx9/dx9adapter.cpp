#include "engine/gr/dx9/dx9adapter.h"
#include "engine/gr/grapi.h" // the capability bits

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/strutf.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/grddi.h"
#include "platform/os/osime.h"

namespace {

struct VendorClass {
    uint32_t vendor;
    uint32_t vendorClass;
    const char* name;
};

constexpr VendorClass s_vendors[] = {
    {0x121A, 1, ""},       {0x3D3D, 2, "3dlabs"}, {0x1002, 3, "ati"},    {0x8086, 4, "intel"},
    {0x102B, 5, "matrox"}, {0x10DE, 6, "nvidia"}, {0x12D2, 6, "nvidia"}, {0x5333, 7, ""},
    {0x1039, 8, "sis"},    {0x1023, 9, ""},
};

struct FamilyRange {
    uint32_t family, vendor, first, last;
};

// In the database's order; where ranges overlap the earlier row wins.
constexpr FamilyRange s_families[] = {
    {1, 0x121A, 0x0003, 0x0004},  {2, 0x121A, 0x0005, 0x0005},
    {3, 0x121A, 0x0007, 0x0007},  {4, 0x121A, 0x0009, 0x0009},
    {5, 0x3D3D, 0x0004, 0x0005},  {5, 0x3D3D, 0x1004, 0x1004},
    {6, 0x3D3D, 0x0007, 0x0007},  {6, 0x3D3D, 0x0009, 0x0009},
    {6, 0x3D3D, 0x0100, 0x0100},  {6, 0x3D3D, 0x0301, 0x0301},
    {6, 0x3D3D, 0x3D04, 0x3D07},  {7, 0x3D3D, 0x000A, 0x000A},
    {8, 0x1002, 0x4742, 0x4750},  {8, 0x1002, 0x4C47, 0x4C54},
    {9, 0x1002, 0x5041, 0x5058},  {9, 0x1002, 0x5245, 0x534E},
    {9, 0x1002, 0x4C46, 0x4C46},  {10, 0x1002, 0x4335, 0x4337},
    {11, 0x1002, 0x4337, 0x4337}, {11, 0x1002, 0x4C59, 0x4C5A},
    {12, 0x1002, 0x4C57, 0x4C57}, {13, 0x1002, 0x4237, 0x4237},
    {13, 0x1002, 0x4437, 0x4437}, {13, 0x1002, 0x5159, 0x515A},
    {13, 0x1002, 0xCAB3, 0xCAB3}, {14, 0x1002, 0x5144, 0x5144},
    {15, 0x1002, 0x5157, 0x5157}, {16, 0x1002, 0x4242, 0x4242},
    {16, 0x1002, 0x5148, 0x5155}, {17, 0x1002, 0x4966, 0x496F},
    {17, 0x1002, 0x4C64, 0x4C64}, {17, 0x1002, 0x4C66, 0x4C66},
    {17, 0x1002, 0x4C67, 0x4C6F}, {18, 0x1002, 0x514D, 0x516D},
    {18, 0x1002, 0x5833, 0x5838}, {18, 0x1002, 0x7834, 0x7834},
    {19, 0x1002, 0x5960, 0x5964}, {19, 0x1002, 0x5940, 0x5942},
    {19, 0x1002, 0x5D44, 0x5D44}, {19, 0x1002, 0x5C41, 0x5C41},
    {19, 0x1002, 0x5C43, 0x5C43}, {19, 0x1002, 0x5C61, 0x5C63},
    {20, 0x1002, 0x4150, 0x4152}, {21, 0x1002, 0x4E44, 0x4E45},
    {21, 0x1002, 0x4E64, 0x4E65}, {21, 0x1002, 0x4E50, 0x4E50},
    {22, 0x1002, 0x4148, 0x4148}, {22, 0x1002, 0x4168, 0x4168},
    {22, 0x1002, 0x4E48, 0x4E49}, {22, 0x1002, 0x4E4A, 0x4E4B},
    {22, 0x1002, 0x4E68, 0x4E6B}, {23, 0x1002, 0x5B60, 0x5B60},
    {23, 0x1002, 0x5B70, 0x5B70}, {23, 0x1002, 0x5B64, 0x5B64},
    {23, 0x1002, 0x5B74, 0x5B74}, {24, 0x1002, 0x3E50, 0x3E50},
    {24, 0x1002, 0x3E70, 0x3E70}, {24, 0x1002, 0x3E54, 0x3E54},
    {24, 0x1002, 0x3E74, 0x3E74}, {25, 0x1002, 0x4A48, 0x4A4E},
    {25, 0x1002, 0x4A68, 0x4A6E}, {25, 0x1002, 0x5548, 0x5554},
    {25, 0x1002, 0x5568, 0x5568}, {26, 0x8086, 0x7800, 0x7800},
    {27, 0x8086, 0x7120, 0x712A}, {28, 0x8086, 0x1132, 0x1132},
    {29, 0x8086, 0x2562, 0x2562}, {30, 0x8086, 0x2582, 0x2582},
    {30, 0x8086, 0x2782, 0x2782}, {30, 0x8086, 0x2592, 0x2592},
    {30, 0x8086, 0x2792, 0x2792}, {31, 0x8086, 0x2772, 0x2772},
    {31, 0x8086, 0x2776, 0x2776}, {31, 0x8086, 0x27A2, 0x27A2},
    {31, 0x8086, 0x27A6, 0x27A6}, {31, 0x8086, 0x2972, 0x2973},
    {32, 0x8086, 0x29A2, 0x29A3}, {32, 0x8086, 0x2A02, 0x2A03},
    {32, 0x8086, 0x2992, 0x2993}, {33, 0x102B, 0x1000, 0x1001},
    {34, 0x102B, 0x0520, 0x0521}, {35, 0x102B, 0x0525, 0x0525},
    {36, 0x102B, 0x1525, 0x1525}, {37, 0x102B, 0x1527, 0x1527},
    {37, 0x102B, 0x2527, 0x2527}, {38, 0x12D2, 0x0018, 0x0019},
    {39, 0x10DE, 0x0020, 0x0020}, {40, 0x10DE, 0x0028, 0x002D},
    {40, 0x10DE, 0x00A0, 0x00A0}, {40, 0x10DE, 0x002E, 0x002F},
    {41, 0x10DE, 0x0100, 0x010F}, {42, 0x10DE, 0x0110, 0x011F},
    {42, 0x10DE, 0x0150, 0x015F}, {42, 0x10DE, 0x0170, 0x0173},
    {42, 0x10DE, 0x0180, 0x018F}, {43, 0x10DE, 0x0200, 0x020F},
    {44, 0x10DE, 0x0250, 0x025F}, {44, 0x10DE, 0x0280, 0x028F},
    {45, 0x10DE, 0x0174, 0x017C}, {46, 0x10DE, 0x0300, 0x030F},
    {46, 0x10DE, 0x0310, 0x031F}, {46, 0x10DE, 0x0330, 0x0338},
    {46, 0x10DE, 0x0341, 0x0343}, {47, 0x10DE, 0x0321, 0x0324},
    {48, 0x10DE, 0x031A, 0x031B}, {48, 0x10DE, 0x0324, 0x032C},
    {49, 0x10DE, 0x014F, 0x014F}, {49, 0x10DE, 0x0221, 0x0221},
    {49, 0x10DE, 0x00F3, 0x00F3}, {49, 0x10DE, 0x0161, 0x0162},
    {49, 0x10DE, 0x0167, 0x0167}, {49, 0x10DE, 0x0164, 0x0164},
    {50, 0x10DE, 0x00F1, 0x00F2}, {50, 0x10DE, 0x0140, 0x0148},
    {51, 0x10DE, 0x0040, 0x004E}, {51, 0x10DE, 0x00F0, 0x00F0},
    {51, 0x10DE, 0x00F9, 0x00F9}, {51, 0x10DE, 0x00C0, 0x00C1},
    {51, 0x10DE, 0x00C2, 0x00C2}, {51, 0x10DE, 0x00C8, 0x00C8},
    {51, 0x10DE, 0x00C9, 0x00C9}, {52, 0x10DE, 0x0091, 0x0092},
    {52, 0x10DE, 0x0099, 0x0099}, {53, 0x5333, 0x8A20, 0x8A21},
    {54, 0x5333, 0x8A22, 0x8A23}, {54, 0x5333, 0x8C10, 0x8C12},
    {55, 0x5333, 0x9102, 0x9102}, {56, 0x1039, 0x6300, 0x6300},
    {57, 0x1023, 0x9880, 0x9800}, // first above last: matches no device
};

constexpr uint64_t Version(uint64_t w, uint64_t x, uint64_t y, uint64_t z) {
    return (w << 48) | (x << 32) | (y << 16) | z;
}
constexpr uint64_t ANY_VERSION_LOW = 0;
constexpr uint64_t ANY_VERSION_HIGH = ~uint64_t{0};

struct Rule {
    uint32_t vendorClass, family, os; // 0: any
    uint64_t from, below;             // from inclusive, below exclusive
    uint32_t flags;
};

constexpr uint64_t L = ANY_VERSION_LOW, H = ANY_VERSION_HIGH;
constexpr Rule s_rules[] = {
    {3, 8, 0, L, H, 0x8000},
    {3, 9, 0, L, H, 0x8000},
    {6, 38, 0, L, H, 0x20},
    {6, 0, 0, L, Version(6, 0, 0, 0), 0x4000},
    {6, 0, 0, Version(4, 13, 1, 1240), Version(4, 13, 1, 1241), 0x100},
    {6, 0, 0, Version(5, 13, 1, 1240), Version(5, 13, 1, 1241), 0x100},
    {6, 0, 0, L, Version(6, 13, 10, 4072), 0x800000},
    {6, 41, 0, L, H, 0x200000},
    {6, 42, 0, L, H, 0x200000},
    {6, 43, 0, L, H, 0x200000},
    {6, 43, 0, L, H, 0x400},
    {6, 41, 0, L, H, 0x1},
    {6, 42, 0, L, H, 0x1},
    {6, 43, 0, L, H, 0x1},
    {6, 44, 0, L, H, 0x1},
    {6, 0, 0, L, H, 0x1000000},
    {3, 13, 0, L, H, 0x10},
    {3, 14, 0, L, H, 0x10},
    {3, 15, 0, L, H, 0x10},
    {6, 46, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), 0x8},
    {6, 46, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), 0x8},
    {6, 47, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), 0x8},
    {6, 47, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), 0x8},
    {6, 48, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), 0x8},
    {6, 48, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), 0x8},
    {4, 0, 0, L, H, 0x80},
    {6, 0, 2, L, H, 0x2},
    {6, 0, 3, L, H, 0x2},
    {3, 13, 0, Version(4, 14, 10, 6094), Version(4, 14, 10, 6497), 0x40},
    {3, 13, 0, Version(6, 14, 10, 6094), Version(6, 14, 10, 6497), 0x40},
    {3, 10, 0, Version(4, 14, 10, 6094), Version(4, 14, 10, 6497), 0x40},
    {3, 10, 0, Version(6, 14, 10, 6094), Version(6, 14, 10, 6497), 0x40},
    {4, 27, 0, L, H, 0x1000},
    {6, 39, 0, L, H, 0x1000},
    {6, 40, 0, L, H, 0x1000},
    {6, 0, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), 0x200},
    {6, 0, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), 0x200},
    {3, 16, 0, L, H, 0x20000},
    {3, 17, 0, L, H, 0x20000},
    {3, 18, 0, L, H, 0x20000},
    {3, 19, 0, L, H, 0x20000},
    {4, 30, 0, L, H, 0x4000040},
    {4, 31, 0, L, H, 0x4000040},
    {4, 32, 0, L, H, 0x4000040},
    {4, 26, 0, L, H, 0x8000000},
    {4, 27, 0, L, H, 0x8000000},
    {4, 28, 0, L, H, 0x8000000},
    {4, 29, 0, L, H, 0x8000000},
    {4, 30, 0, L, H, 0x10000000},
    {4, 31, 0, L, H, 0x10000000},
    {4, 32, 0, L, H, 0x10000000},
    {3, 0, 1, Version(4, 14, 1, 512), H, 0x10800},
    {3, 0, 2, Version(4, 14, 1, 512), H, 0x10800},
    {3, 0, 3, Version(4, 14, 1, 512), H, 0x10800},
    {0, 0, 1, L, H, 0x10800},
    {0, 0, 2, L, H, 0x10800},
    {0, 0, 3, L, H, 0x10800},
    {6, 0, 6, L, H, 0x2000},
    {3, 0, 0, Version(4, 14, 10, 0), Version(4, 14, 10, 9138), 0x400000},
    {3, 0, 0, Version(6, 14, 10, 0), Version(6, 14, 10, 6476), 0x400000},
    {6, 0, 0, Version(4, 14, 10, 0), Version(4, 14, 10, 6176), 0x400000},
    {6, 0, 0, Version(6, 14, 10, 0), Version(6, 14, 10, 6177), 0x400000},
};

struct Levels {
    uint32_t family, level1, level2;
};
constexpr Levels s_levels[] = {
    {13, 1, 0}, {14, 1, 0}, {15, 1, 0}, {16, 1, 1}, {17, 1, 1}, {19, 1, 1}, {20, 1, 1},
    {21, 1, 1}, {22, 1, 1}, {23, 1, 1}, {24, 1, 1}, {25, 2, 2}, {26, 0, 0}, {27, 0, 0},
    {28, 0, 0}, {29, 0, 0}, {30, 1, 1}, {31, 1, 1}, {32, 1, 1}, {38, 0, 0}, {39, 0, 0},
    {40, 0, 0}, {41, 0, 0}, {42, 0, 0}, {43, 1, 1}, {44, 1, 1}, {45, 0, 1}, {46, 1, 1},
    {47, 0, 1}, {48, 0, 1}, {49, 1, 1}, {50, 2, 2}, {51, 2, 2}, {52, 2, 2},
};

constexpr uint32_t s_qualityNvidia[5] = {0, 0, 1, 2, 2};
constexpr uint32_t s_qualityOther[5] = {0, 0, 0, 1, 1};

struct AdapterList {
    std::vector<DxAdapterRecord> records;
    bool videoMemoryKnown = false;
    uint32_t videoMemory = 0;
};

AdapterList& TheAdapterList() {
    static AdapterList list;
    return list;
}

const VendorClass* FindVendor(uint32_t vendorId) {
    for (const VendorClass& v : s_vendors)
        if (v.vendor == vendorId)
            return &v;
    return nullptr;
}

uint32_t DirectDrawTotal() {
    uint32_t total = 0;
    if (D3d9DirectDrawGetVidMem(0x10002000, &total, nullptr) != D3D9_OK)
        return 0;
    return total;
}

uint32_t VideoMemory(uint32_t compatFlags) {
    if (compatFlags & 0x8000000)
        return 16777216;
    if (compatFlags & 0x10000000)
        return 67108864;
    AdapterList& list = TheAdapterList();
    if (!list.videoMemoryKnown) {
        std::string text;
        uint32_t bytes = 0;
        if (D3d9DiagGetDisplayProperty(0, "szDisplayMemoryEnglish", &text))
            bytes = IDxAdapterMegabytes(text.c_str());
        if (bytes == 0)
            bytes = DirectDrawTotal();
        list.videoMemory = bytes;
        list.videoMemoryKnown = true;
    }
    return list.videoMemory;
}

uint32_t Capabilities(const D3d9Caps& caps, uint32_t compat) {
    uint32_t bits = GR_CAPS_ALWAYS | GR_CAPS_HARDWARE; // only hardware devices are listed
    if (caps.devCaps & D3D9_DEVCAPS_HWRASTERIZATION)
        bits |= GR_CAPS_HW_RASTER;
    if (caps.devCaps & D3D9_DEVCAPS_HWTRANSFORMANDLIGHT)
        bits |= GR_CAPS_HW_TRANSFORM;
    if (caps.caps2 & D3D9_CAPS2_FULLSCREENGAMMA)
        bits |= GR_CAPS_GAMMA;
    if ((caps.textureFilterCaps & D3D9_PTFILTERCAPS_MINFANISOTROPIC) && !(compat & 0x10)) {
        bits |= caps.maxAnisotropy >= 4 ? GR_CAPS_ANISOTROPY_4 : 0;
        bits |= caps.maxAnisotropy >= 8 ? GR_CAPS_ANISOTROPY_8 : 0;
        bits |= caps.maxAnisotropy >= 16 ? GR_CAPS_ANISOTROPY_16 : 0;
    }
    if (caps.textureFilterCaps & D3D9_PTFILTERCAPS_MIPFLINEAR)
        bits |= GR_CAPS_MIP_LINEAR;
    if (caps.cubeTextureFilterCaps & D3D9_PTFILTERCAPS_MIPFPOINT)
        bits |= GR_CAPS_CUBE_MIPS;
    bits |= caps.pixelShaderVersion >= 0xFFFF0101 ? GR_CAPS_PIXEL_11 : 0;
    bits |= caps.pixelShaderVersion >= 0xFFFF0104 ? GR_CAPS_PIXEL_14 : 0;
    bits |= caps.pixelShaderVersion >= 0xFFFF0200 ? GR_CAPS_PIXEL_20 : 0;
    if (caps.vertexShaderVersion >= D3D9_VS_VERSION_1_1)
        bits |= GR_CAPS_VERTEX_PROGRAMS;
    if ((caps.textureCaps & D3D9_PTEXTURECAPS_NONPOW2CONDITIONAL) ||
        !(caps.textureCaps & D3D9_PTEXTURECAPS_POW2))
        bits |= GR_CAPS_NONPOW2;
    return bits;
}

void Multisampling(CD3d9* d3d, uint32_t ordinal, DxAdapterRecord* r) {
    if (r->compatFlags & 0x200)
        return;
    const uint32_t types[4] = {2, 3, 4, 8};
    const uint32_t bits[4] = {GR_CAPS_MULTISAMPLE_1, GR_CAPS_MULTISAMPLE_2, GR_CAPS_MULTISAMPLE_3,
                              GR_CAPS_MULTISAMPLE_4};
    for (int i = 0; i < 4; ++i)
        if (d3d->CheckDeviceMultiSampleType(ordinal, D3D9_DEVTYPE_HAL, D3D9_FMT_X8R8G8B8, 0,
                                            types[i], nullptr) == D3D9_OK)
            r->caps |= bits[i];
    if (r->caps & (GR_CAPS_MULTISAMPLE_1 | GR_CAPS_MULTISAMPLE_2 | GR_CAPS_MULTISAMPLE_3))
        return;
    uint32_t q = 0;
    if (d3d->CheckDeviceMultiSampleType(ordinal, D3D9_DEVTYPE_HAL, D3D9_FMT_X8R8G8B8, 0,
                                        D3D9_MULTISAMPLE_NONMASKABLE, &q) != D3D9_OK)
        return;
    r->caps |= GR_CAPS_MULTISAMPLE_1;
    r->multisampleMode = 1;
    if (r->vendorId == 0x10DE) {
        r->qualityTable = s_qualityNvidia;
        r->caps |= q >= 1 ? GR_CAPS_MULTISAMPLE_2 : 0;
        r->caps |= q > 1 ? GR_CAPS_MULTISAMPLE_3 : 0;
    } else {
        r->qualityTable = s_qualityOther;
        r->caps |= q > 0 ? GR_CAPS_MULTISAMPLE_3 : 0;
    }
}

} // namespace

uint32_t IDxAdapterOsNumber(uint32_t versionWord) {
    uint32_t major = versionWord & 0xFF, minor = (versionWord >> 8) & 0xFF;
    const uint32_t table[][3] = {{4, 0, 1}, {4, 10, 2}, {4, 90, 3},
                                 {5, 0, 4}, {5, 1, 5},  {6, 0, 6}};
    for (const auto& row : table)
        if (row[0] == major && row[1] == minor)
            return row[2];
    return 0;
}

uint32_t IDxAdapterMegabytes(const char* text) {
    // The leading number, its base chosen by the text; megabytes in 64 bits, so 4096 MB is
    // not 0 and 6144 MB not 2 GB: saturated to the 32 bits a record holds.
    unsigned long long megabytes = strtoull(text, nullptr, 0);
    unsigned long long bytes = megabytes > (~0ull >> 20) ? ~0ull : megabytes << 20;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

DxCompat IDxAdapterCompat(uint32_t vendorId, uint32_t deviceId, uint32_t os,
                          uint64_t driverVersion) {
    DxCompat c = {0, 0, 0, 2, 2};
    const VendorClass* vendor = FindVendor(vendorId);
    c.vendorClass = vendor != nullptr ? vendor->vendorClass : 0;
    for (const FamilyRange& f : s_families)
        if (f.vendor == vendorId && deviceId >= f.first && deviceId <= f.last) {
            c.family = f.family;
            break;
        }
    for (const Rule& rule : s_rules) {
        if ((rule.vendorClass != 0 && rule.vendorClass != c.vendorClass) ||
            (rule.family != 0 && rule.family != c.family) || (rule.os != 0 && rule.os != os))
            continue;
        if (driverVersion < rule.from || (rule.below != H && driverVersion >= rule.below))
            continue;
        c.flags |= rule.flags;
    }
    c.flags |= 0x1;
    for (const Levels& l : s_levels)
        if (l.family == c.family) {
            c.level1 = l.level1;
            c.level2 = l.level2;
        }
    return c;
}

void IDxAdapterEnumerate(CD3d9* d3d) {
    AdapterList& list = TheAdapterList();
    list.records.clear();
    uint32_t count = d3d->GetAdapterCount();
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal) {
        D3d9Caps caps;
        if (d3d->GetDeviceCaps(ordinal, D3D9_DEVTYPE_HAL, &caps) != D3D9_OK ||
            !(caps.devCaps & D3D9_DEVCAPS_HWRASTERIZATION))
            continue;
        DxAdapterRecord r{};
        r.ordinal = ordinal;
        r.deviceType = D3D9_DEVTYPE_HAL;
        r.userClipPlanes = caps.maxUserClipPlanes;
        r.psVersion = caps.pixelShaderVersion;
        r.textureStages = std::min(caps.maxTextureBlendStages, caps.maxSimultaneousTextures);
        r.vsVersion = caps.vertexShaderVersion;
        D3d9AdapterIdentifier id;
        DxCheckResult(d3d->GetAdapterIdentifier(ordinal, 0, &id));
        r.deviceId = id.deviceId;
        r.vendorId = id.vendorId;
        DxCompat compat = IDxAdapterCompat(id.vendorId, id.deviceId,
                                           IDxAdapterOsNumber(OsImeGetVersion()), id.driverVersion);
        r.compatFlags = compat.flags;
        r.recommendedLevel1 = compat.level1;
        r.recommendedLevel2 = compat.level2;
        const VendorClass* vendor = FindVendor(id.vendorId);
        for (size_t i = 0; vendor != nullptr && vendor->name[i] != 0 && i < 31; ++i)
            r.vendorName[i] = static_cast<char16_t>(vendor->name[i]);
        if (r.userClipPlanes == 0)
            r.compatFlags |= 0x1;
        r.videoMemory = VideoMemory(r.compatFlags);
        r.caps = Capabilities(caps, r.compatFlags);
        if (r.compatFlags & 0x4000000) {
            ASSERTMSG(r.compatFlags & 0x40,
                      "compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
            r.vsVersion = D3D9_VS_VERSION_1_1;
            r.caps |= GR_CAPS_VERTEX_PROGRAMS | GR_CAPS_HW_TRANSFORM;
        }
        if (!(r.caps & GR_CAPS_PIXEL_11))
            r.caps &= ~GR_CAPS_VERTEX_PROGRAMS; // no vertex shaders without pixel shaders 1.1
        if (r.compatFlags & 0x800)
            r.caps &= ~GR_CAPS_PIXEL_11;
        if (r.compatFlags & 0x10000)
            r.caps &= ~GR_CAPS_VERTEX_PROGRAMS;
        if (r.caps & GR_CAPS_VERTEX_PROGRAMS) {
            r.caps |= GR_CAPS_VERTEX_11;
            r.vsConstants2 = 128;
            r.vsConstants = std::clamp(caps.maxVertexShaderConst, 96u, 256u);
        }
        Multisampling(d3d, ordinal, &r);
        list.records.push_back(r);
    }
}

uint32_t IDxAdapterGetRecord(uint32_t index, DxAdapterRecord* record) {
    AdapterList& list = TheAdapterList();
    if (index >= list.records.size())
        return 0;
    *record = list.records[index];
    return 1;
}

uint32_t IDxAdapterCount() {
    return static_cast<uint32_t>(TheAdapterList().records.size());
}

void IDxAdapterFree() {
    TheAdapterList().records.clear();
}

void IDxAdapterForgetVideoMemory() {
    TheAdapterList().videoMemoryKnown = false;
}

namespace {

// The Direct3D object (made on demand) and the record a command's adapter field names.
uint32_t CommandAdapter(const DdiCommand* cmd, CD3d9** d3d, DxAdapterRecord* record) {
    *d3d = DxGetDirect3D();
    if (*d3d == nullptr)
        return DDI_ERR_NO_DIRECT3D;
    return IDxAdapterGetRecord(DdiGetU32(cmd, 8), record) ? DDI_OK : DDI_ERR_NO_DEVICE;
}

} // namespace

uint32_t IDxAdapterQuery(const DdiCommand* cmd) {
    CD3d9* d3d = nullptr;
    DxAdapterRecord record;
    if (uint32_t result = CommandAdapter(cmd, &d3d, &record))
        return result;
    uint32_t capacity = DdiGetU32(cmd, 12);
    auto* text = static_cast<char16_t*>(DdiGetPtr(cmd, 16));
    if (text != nullptr && capacity != 0) {
        D3d9AdapterIdentifier id;
        DxCheckResult(d3d->GetAdapterIdentifier(record.ordinal, 0, &id));
        // The description is in the system code page (UTF-8 here); cut to fit, terminated.
        size_t at = 0, written = 0;
        char16_t unit;
        IStr::Utf8Step step;
        while (written + 1 < capacity &&
               (step = IStr::Utf8Decode(id.description, &at, sizeof id.description, &unit)) !=
                   IStr::UTF8_END)
            if (step == IStr::UTF8_UNIT)
                text[written++] = unit;
        text[written] = 0;
    }
    if (auto* caps = static_cast<uint32_t*>(DdiGetPtr(cmd, 24)))
        *caps = record.caps;
    if (auto* memory = static_cast<uint32_t*>(DdiGetPtr(cmd, 32)))
        *memory = record.videoMemory;
    return DDI_OK;
}

uint32_t IDxAdapterModeQuery(const DdiCommand* cmd) {
    CD3d9* d3d = nullptr;
    DxAdapterRecord record;
    if (uint32_t result = CommandAdapter(cmd, &d3d, &record))
        return result;
    uint32_t mode = DdiGetU32(cmd, 12);
    if (mode >= d3d->GetAdapterModeCount(record.ordinal, D3D9_FMT_X8R8G8B8))
        return DDI_ERR_NO_MODE;
    D3d9DisplayMode m;
    DxCheckResult(d3d->EnumAdapterModes(record.ordinal, D3D9_FMT_X8R8G8B8, mode, &m));
    bool deep = m.format == D3D9_FMT_R8G8B8 || m.format == D3D9_FMT_A8R8G8B8 ||
                m.format == D3D9_FMT_X8R8G8B8;
    const uint32_t values[4] = {m.width, m.height, deep ? 24u : 16u, m.refreshRate};
    for (uint32_t i = 0; i < 4; ++i)
        if (auto* out = static_cast<uint32_t*>(DdiGetPtr(cmd, 16 + 8 * i)))
            *out = values[i];
    return DDI_OK;
}
