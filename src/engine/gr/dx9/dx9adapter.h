// The display adapters condensed into records: a capability word the rest of the back end
// tests, compatibility flags from a built-in database of chips, systems and drivers, the
// video memory and a few limits. Rebuilt whenever the Direct3D object is created.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

struct DxAdapterRecord {
    uint32_t ordinal;
    uint32_t compatFlags;
    uint32_t deviceType;
    uint32_t caps;
    uint32_t deviceId;
    uint32_t vendorId;
    uint32_t userClipPlanes;
    uint32_t vsConstants;  // 96..256 when vertex shaders are usable, else 0
    uint32_t vsConstants2; // 128 when vertex shaders are usable, else 0
    uint32_t multisampleMode;
    const uint32_t* qualityTable; // 5 entries for antialiasing levels 0..4, or null
    uint32_t recommendedLevel1;
    uint32_t recommendedLevel2;
    uint32_t psVersion;
    uint32_t textureStages;
    char16_t vendorName[32];
    uint32_t vsVersion;
    uint32_t videoMemory; // bytes
};

// What the database says of one adapter.
struct DxCompat {
    uint32_t flags;
    uint32_t vendorClass;
    uint32_t family;
    uint32_t level1;
    uint32_t level2;
};

struct DdiCommand;

// clang-format off
void     IDxAdapterEnumerate(CD3d9* d3d);
uint32_t IDxAdapterQuery(const DdiCommand* cmd);     // command 26: description, caps, memory
uint32_t IDxAdapterModeQuery(const DdiCommand* cmd); // command 27: one X8R8G8B8 display mode
uint32_t IDxAdapterGetRecord(uint32_t index, DxAdapterRecord* record); // 0 beyond the list
uint32_t IDxAdapterCount();
void     IDxAdapterFree();
// The database: vendor and device ids, the operating-system number (from the system
// version word) and the driver version w.x.y.z in 64 bits.
DxCompat IDxAdapterCompat(uint32_t vendorId, uint32_t deviceId, uint32_t os, uint64_t driverVersion);
uint32_t IDxAdapterOsNumber(uint32_t versionWord); // 0 for systems the database does not name
// Megabytes from the diagnostics text ("256 MB") in bytes, saturated to 32 bits.
uint32_t IDxAdapterMegabytes(const char* text);
void     IDxAdapterForgetVideoMemory();            // tests: the next record computes it again
// clang-format on
