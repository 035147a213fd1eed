#include "base/os/win32/ossysinfo.h"

#include "base/rtl/bytes.h"
#include "base/rtl/exetime.h"
#include "base/rtl/str.h"
#include "platform/os/osmem.h"
#include "platform/os/ossys.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr uint32_t CLOCK_SAMPLE_MS = 100;

// Written once when the sound layer starts, read by every later query (possibly a crash
// report on another thread), so both sides take the lock.
struct SoundState {
    std::mutex mutex;
    OsSoundDesc desc = {};
};

SoundState& Sound() {
    static SoundState s_sound;
    return s_sound;
}

bool Bit(uint32_t value, unsigned bit) {
    return (value >> bit) & 1;
}

template <class T> T Clamp(uint64_t value, T limit) {
    return value > limit ? limit : T(value);
}

// Megabytes rounded to the nearest; the record's 16 bits hold at most 65535.
uint16_t RoundMb(uint64_t bytes) {
    return Clamp<uint16_t>((bytes + 0x80000) >> 20, 0xFFFF);
}

void CopyField(uint8_t* field, const char* text, unsigned chars) {
    unsigned i = 0;
    for (; i + 1 < chars && text[i]; ++i)
        field[i] = uint8_t(text[i]);
    for (; i < chars; ++i)
        field[i] = 0;
}

// Waits for the millisecond clock to tick, then counts time-stamp cycles over at least
// 100 ms of it. The thread keeps its priority: raising it to real time needs privileges
// the game does not have, and the counter runs at a constant rate on current processors.
uint32_t MeasureClock() {
    const uint32_t first = ExeTimeGetMs();
    while (ExeTimeGetMs() == first) {
    }
    const uint32_t startMs = ExeTimeGetMs();
    const uint64_t startCount = OsSysReadTsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(CLOCK_SAMPLE_MS - 5));
    uint32_t nowMs;
    do {
        nowMs = ExeTimeGetMs();
    } while (int32_t(nowMs - startMs) < int32_t(CLOCK_SAMPLE_MS));
    const uint64_t endCount = OsSysReadTsc();
    return OsCpuClockMhz(endCount - startCount, nowMs - startMs);
}

void ReadCpuid(OsCpuidValues* cpuid) {
    *cpuid = {};
    cpuid->present = OsSysCpuid(0, cpuid->leaf0);
    if (!cpuid->present)
        return;
    if (cpuid->leaf0[0] >= 1)
        OsSysCpuid(1, cpuid->leaf1);
    OsSysCpuid(0x80000000u, cpuid->ext0);
    if (cpuid->ext0[0] >= 0x80000001u)
        OsSysCpuid(0x80000001u, cpuid->ext1);
}

} // namespace

void OsCpuDecode(const OsCpuidValues& cpuid, uint16_t* features, char vendor[12],
                 uint16_t* signature) {
    *features = 0;
    *signature = 0;
    memset(vendor, 0, 12);
    if (!cpuid.present)
        return;
    StoreU32(vendor, cpuid.leaf0[1]);
    StoreU32(vendor + 4, cpuid.leaf0[3]);
    StoreU32(vendor + 8, cpuid.leaf0[2]);
    uint16_t bits = 0;
    if (cpuid.leaf0[0] >= 1) {
        const uint32_t ecx = cpuid.leaf1[2];
        const uint32_t edx = cpuid.leaf1[3];
        bits |= Bit(edx, 15) ? OSINFO_CPU_CMOV : 0;
        bits |= Bit(ecx, 7) ? OSINFO_CPU_EIST : 0;
        bits |= Bit(edx, 28) ? OSINFO_CPU_HTT : 0;
        bits |= Bit(edx, 23) ? OSINFO_CPU_MMX : 0;
        bits |= Bit(edx, 18) ? OSINFO_CPU_PSN : 0;
        bits |= Bit(edx, 25) ? OSINFO_CPU_SSE : 0;
        bits |= Bit(edx, 26) ? OSINFO_CPU_SSE2 : 0;
        bits |= Bit(ecx, 0) ? OSINFO_CPU_SSE3 : 0;
        bits |= Bit(edx, 4) ? OSINFO_CPU_TSC : 0;
        *signature = uint16_t(cpuid.leaf1[0] & 0xFFF);
    }
    // Other vendors use the same bit for something else.
    if (cpuid.ext0[0] >= 0x80000001u && !memcmp(vendor, "AuthenticAMD", 12) &&
        Bit(cpuid.ext1[3], 31))
        bits |= OSINFO_CPU_3DNOW;
    *features = bits;
}

uint32_t OsCpuClockMhz(uint64_t counterDelta, uint32_t elapsedMs) {
    if (!elapsedMs)
        return 0;
    return uint32_t((counterDelta + 100ull * elapsedMs) / (1000ull * elapsedMs));
}

bool OsVersionAtLeast(const uint32_t version[2], uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t high = (a << 16) | b;
    const uint32_t low = (c << 16) | d;
    if (version[0] >> 16 != a)
        return false;
    return version[0] > high || (version[0] == high && version[1] >= low);
}

uint16_t OsDirectXLevel(bool hasD3d9, const uint32_t d3d8Version[2],
                        const uint32_t ddrawVersion[2]) {
    if (hasD3d9)
        return 0x9020;
    if (OsVersionAtLeast(d3d8Version, 4, 8, 1, 901) ||
        OsVersionAtLeast(d3d8Version, 5, 1, 2600, 901))
        return 0x8161;
    if (OsVersionAtLeast(d3d8Version, 4, 8, 1, 881) ||
        OsVersionAtLeast(d3d8Version, 5, 1, 2600, 881))
        return 0x8120;
    if (OsVersionAtLeast(ddrawVersion, 4, 8, 0, 400) ||
        OsVersionAtLeast(ddrawVersion, 5, 1, 2258, 400))
        return 0x8020;
    return 0;
}

// Libraries of this host carry no Windows version resource.
void OsGetFileVersion(const char* fileName, uint32_t version[2]) {
    (void)fileName;
    version[0] = 0;
    version[1] = 0;
}

void OsSystemInfoSetSound(const char* name, const char* vendor, unsigned channels3d,
                          unsigned channels2d, unsigned eaxLevel) {
    // Each count is held to its field, so a large one cannot spill into its neighbour.
    const uint32_t caps = Clamp<uint32_t>(eaxLevel, 0xF) | Clamp<uint32_t>(channels3d, 0xFFF) << 4 |
                          Clamp<uint32_t>(channels2d, 0xFFFF) << 16;
    SoundState& sound = Sound();
    std::lock_guard<std::mutex> lock(sound.mutex);
    StrCopyA(sound.desc.name, name ? name : "", OSINFO_SOUND_NAME_CHARS);
    StrCopyA(sound.desc.vendor, vendor ? vendor : "", OSINFO_SOUND_VENDOR_CHARS);
    sound.desc.caps = caps;
}

void OsSystemInfoProbe(OsSystemProbe* probe) {
    *probe = {};
    probe->processorCount = OsSysProcessorCount();

    ReadCpuid(&probe->cpuid);
    uint16_t features, signature;
    char vendor[12];
    OsCpuDecode(probe->cpuid, &features, vendor, &signature);
    if (features & OSINFO_CPU_TSC)
        probe->cpuMhz = MeasureClock();

    // The kernel's version stands in for the Windows version.
    unsigned major, minor;
    OsSysKernelVersion(&major, &minor);
    probe->osMajor = major;
    probe->osMinor = minor;

    OsMemInfo mem;
    OsMemQuery(&mem);
    probe->physicalBytes = mem.totalPhys;

    // No connection-type probe exists on this host.
    probe->connectionProbed = false;

    probe->dvdDecided = OsSysOpticalDrives(&probe->dvdFound);

    probe->adapterFound =
        OsSysDisplayAdapter(&probe->adapterVendor, &probe->adapterDevice, &probe->videoBytes);

    uint32_t d3d9[2], d3d8[2], ddraw[2];
    OsGetFileVersion("d3d9.dll", d3d9);
    OsGetFileVersion("d3d8.dll", d3d8);
    OsGetFileVersion("ddraw.dll", ddraw);
    probe->directXLevel = OsDirectXLevel(d3d9[0] || d3d9[1], d3d8, ddraw);

    SoundState& sound = Sound();
    std::lock_guard<std::mutex> lock(sound.mutex);
    probe->sound = sound.desc;
}

void OsSystemInfoBuild(const OsSystemProbe& probe, OsSystemInfo* info) {
    uint8_t* r = info->bytes;
    memset(r, 0, OS_SYSTEM_INFO_BYTES);
    StoreU8(r + OSINFO_VERSION, OS_SYSTEM_INFO_VERSION);
    StoreU16(r + OSINFO_SIZE, OS_SYSTEM_INFO_BYTES);
    // Counts beyond a field's range are held at its maximum rather than wrapped.
    StoreU8(r + OSINFO_PROCESSORS, Clamp<uint8_t>(probe.processorCount, 0xFF));

    uint16_t features, signature;
    char vendor[12];
    OsCpuDecode(probe.cpuid, &features, vendor, &signature);
    StoreU16(r + OSINFO_CPU_FEATURES, features);
    StoreU16(r + OSINFO_CPU_MHZ,
             (features & OSINFO_CPU_TSC) ? Clamp<uint16_t>(probe.cpuMhz, 0xFFFF) : 0);
    StoreU16(r + OSINFO_CPU_SIGNATURE, signature);
    memcpy(r + OSINFO_CPU_VENDOR, vendor, 12);

    StoreU8(r + OSINFO_OS_MAJOR, Clamp<uint8_t>(probe.osMajor, 0xFF));
    StoreU8(r + OSINFO_OS_MINOR, Clamp<uint8_t>(probe.osMinor, 0xFF));
    StoreU16(r + OSINFO_PHYS_MB, RoundMb(probe.physicalBytes));

    uint32_t flags = 0;
    if (!probe.connectionProbed)
        flags |= OSINFO_FLAG_NOT_PROBED;
    else if (probe.modemConnection)
        flags |= OSINFO_FLAG_MODEM;
    if (!probe.dvdDecided)
        flags |= OSINFO_FLAG_DVD_UNDECIDED;
    if (probe.dvdFound)
        flags |= OSINFO_FLAG_DVD;
    StoreU32(r + OSINFO_FLAGS, flags);

    if (probe.adapterFound) {
        StoreU32(r + OSINFO_ADAPTER_DEVICE, probe.adapterDevice);
        StoreU32(r + OSINFO_DRIVER_BUILD, probe.driverVersionLow & 0xFFFF);
        StoreU32(r + OSINFO_ADAPTER_VENDOR, probe.adapterVendor);
    }
    StoreU16(r + OSINFO_VIDEO_MB, RoundMb(probe.videoBytes));
    StoreU16(r + OSINFO_DIRECTX, probe.directXLevel);

    CopyField(r + OSINFO_SOUND_NAME, probe.sound.name, OSINFO_SOUND_NAME_CHARS);
    CopyField(r + OSINFO_SOUND_VENDOR, probe.sound.vendor, OSINFO_SOUND_VENDOR_CHARS);
    StoreU32(r + OSINFO_SOUND_CAPS, probe.sound.caps);
}

void OsSystemInfoQuery(OsSystemInfo* info) {
    OsSystemProbe probe;
    OsSystemInfoProbe(&probe);
    OsSystemInfoBuild(probe, info);
}
