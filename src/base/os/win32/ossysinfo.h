// The machine the game runs on, as the 92-byte system information record that the login
// connection sends and crash reports print. The record is built field by field,
// little-endian; probing the machine (OsSystemInfoProbe) is kept apart from building the
// bytes (OsSystemInfoBuild), so the layout is fixed by its own tests.
#pragma once

#include <cstdint>

// clang-format off

constexpr unsigned OS_SYSTEM_INFO_BYTES = 92;
constexpr uint8_t OS_SYSTEM_INFO_VERSION = 3;

// Field offsets of the record.
enum : unsigned {
    OSINFO_VERSION = 0,         // u8, 3
    OSINFO_SIZE = 2,            // u16, 92
    OSINFO_PROCESSORS = 4,      // u8
    OSINFO_CPU_FEATURES = 6,    // u16, OSINFO_CPU_* bits
    OSINFO_CPU_MHZ = 8,         // u16, 0 without a time-stamp counter
    OSINFO_CPU_SIGNATURE = 10,  // u16: stepping bits 0-3, model 4-7, family 8-11
    OSINFO_CPU_VENDOR = 12,     // 12 chars, no terminator
    OSINFO_OS_MAJOR = 24,       // u8
    OSINFO_OS_MINOR = 25,       // u8
    OSINFO_PHYS_MB = 26,        // u16
    OSINFO_FLAGS = 28,          // u32, OSINFO_FLAG_* bits
    OSINFO_ADAPTER_DEVICE = 32, // u32
    OSINFO_DRIVER_BUILD = 36,   // u32
    OSINFO_ADAPTER_VENDOR = 40, // u32
    OSINFO_VIDEO_MB = 44,       // u16
    OSINFO_DIRECTX = 46,        // u16, DirectX level code
    OSINFO_SOUND_NAME = 48,     // 24 chars, terminated within
    OSINFO_SOUND_VENDOR = 72,   // 16 chars, terminated within
    OSINFO_SOUND_CAPS = 88,     // u32: EAX bits 0-3, 3-D channels 4-15, 2-D channels 16-31
};

constexpr unsigned OSINFO_SOUND_NAME_CHARS = 24;
constexpr unsigned OSINFO_SOUND_VENDOR_CHARS = 16;

// Processor feature bits.
enum : uint16_t {
    OSINFO_CPU_3DNOW = 0x0001, // counted only on "AuthenticAMD"
    OSINFO_CPU_CMOV = 0x0002,
    OSINFO_CPU_EIST = 0x0004, // leaf 1 ECX bit 7
    OSINFO_CPU_HTT = 0x0008,
    OSINFO_CPU_MMX = 0x0010,
    OSINFO_CPU_PSN = 0x0020,
    OSINFO_CPU_SSE = 0x0040,
    OSINFO_CPU_SSE2 = 0x0080,
    OSINFO_CPU_SSE3 = 0x0100,
    OSINFO_CPU_TSC = 0x0200,
};

// Flag bits.
enum : uint32_t {
    OSINFO_FLAG_MODEM = 1,         // the connection is a modem connection
    OSINFO_FLAG_NOT_PROBED = 2,    // the connection type was not probed
    OSINFO_FLAG_DVD = 4,           // a DVD drive is present
    OSINFO_FLAG_DVD_UNDECIDED = 8, // the drive probe was undecided
};

struct OsSystemInfo {
    uint8_t bytes[OS_SYSTEM_INFO_BYTES];
};

void OsSystemInfoQuery(OsSystemInfo* info);                      // probes (~100 ms) and builds
void OsGetFileVersion(const char* fileName, uint32_t version[2]); // fixed file version, else zeros
// The sound layer's output device, given once when it starts; later records carry it.
void OsSystemInfoSetSound(const char* name, const char* vendor, unsigned channels3d,
                          unsigned channels2d, unsigned eaxLevel);
inline void SysInfoSetSoundDevice(const char* name, const char* vendor, unsigned channels2d,
                                  unsigned channels3d, unsigned eaxLevel) { // the sound layer's name and order
    OsSystemInfoSetSound(name, vendor, channels3d, channels2d, eaxLevel);
}

// Raw CPUID answers: registers {eax, ebx, ecx, edx}. Leaves are filled only as far as the
// processor reports them.
struct OsCpuidValues {
    bool     present; // CPUID exists at all
    uint32_t leaf0[4];
    uint32_t leaf1[4];
    uint32_t ext0[4]; // 0x80000000
    uint32_t ext1[4]; // 0x80000001
};

struct OsSoundDesc {
    char     name[OSINFO_SOUND_NAME_CHARS];
    char     vendor[OSINFO_SOUND_VENDOR_CHARS];
    uint32_t caps;
};

// Everything the record is made of, before encoding.
struct OsSystemProbe {
    uint32_t      processorCount;
    OsCpuidValues cpuid;
    uint32_t      cpuMhz; // measured clock; counts only with a time-stamp counter
    uint32_t      osMajor;
    uint32_t      osMinor;
    uint64_t      physicalBytes;
    bool          connectionProbed;
    bool          modemConnection;
    bool          dvdDecided;
    bool          dvdFound;
    bool          adapterFound;
    uint32_t      adapterVendor;
    uint32_t      adapterDevice;
    uint32_t      driverVersionLow; // low word of the display driver's version
    uint64_t      videoBytes;
    uint16_t      directXLevel;
    OsSoundDesc   sound;
};

// Pure steps, in the order the query uses them.
void     OsCpuDecode(const OsCpuidValues& cpuid, uint16_t* features, char vendor[12],
                     uint16_t* signature);
uint32_t OsCpuClockMhz(uint64_t counterDelta, uint32_t elapsedMs);
uint16_t OsDirectXLevel(bool hasD3d9, const uint32_t d3d8Version[2],
                        const uint32_t ddrawVersion[2]);
bool     OsVersionAtLeast(const uint32_t version[2], uint32_t a, uint32_t b, uint32_t c,
                          uint32_t d); // major a, and at least a.b.c.d
void     OsSystemInfoProbe(OsSystemProbe* probe);
void     OsSystemInfoBuild(const OsSystemProbe& probe, OsSystemInfo* info);
// clang-format on
