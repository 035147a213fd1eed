#include "base/os/win32/ossysinfo.h"

#include "platform/os/ossys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint32_t Text4(const char* s) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

// CPUID answers of a processor with the given vendor and every feature bit the record knows.
OsCpuidValues FullCpu(const char* vendor) {
    OsCpuidValues cpu = {};
    cpu.present = true;
    cpu.leaf0[0] = 0x0D;
    cpu.leaf0[1] = Text4(vendor);
    cpu.leaf0[3] = Text4(vendor + 4);
    cpu.leaf0[2] = Text4(vendor + 8);
    cpu.leaf1[0] = 0x00100F43; // extended bits above the 12 the record keeps
    cpu.leaf1[2] = (1u << 0) | (1u << 7);
    cpu.leaf1[3] =
        (1u << 4) | (1u << 15) | (1u << 18) | (1u << 23) | (1u << 25) | (1u << 26) | (1u << 28);
    cpu.ext0[0] = 0x80000008;
    cpu.ext1[3] = 1u << 31;
    return cpu;
}

std::string Hex(const uint8_t* p, unsigned n) {
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += DIGITS[p[i] >> 4];
        out += DIGITS[p[i] & 15];
        out += (i % 16 == 15) ? '\n' : ' ';
    }
    return out;
}

} // namespace

TEST(OsSystemInfo, RecordLayoutMatchesGoldenBytes) {
    OsSystemProbe probe = {};
    probe.processorCount = 4;
    probe.cpuid = FullCpu("AuthenticAMD");
    probe.cpuMhz = 2400;
    probe.osMajor = 6;
    probe.osMinor = 1;
    probe.physicalBytes = (8ull << 30) + 0x80000; // half a MB rounds up
    probe.connectionProbed = true;
    probe.modemConnection = true;
    probe.dvdDecided = true;
    probe.dvdFound = true;
    probe.adapterFound = true;
    probe.adapterVendor = 0x10DE;
    probe.adapterDevice = 0x1C82;
    probe.driverVersionLow = 0x12345678;
    probe.videoBytes = 256u << 20;
    probe.directXLevel = 0x9020;
    strcpy(probe.sound.name, "Speakers");
    strcpy(probe.sound.vendor, "Vendor");
    probe.sound.caps = 0x00200101;

    const uint8_t expected[OS_SYSTEM_INFO_BYTES] = {
        0x03, 0x00, 0x5C, 0x00, 0x04, 0x00, 0xFF, 0x03, 0x60, 0x09, 0x43, 0x0F, // header, cpu
        'A',  'u',  't',  'h',  'e',  'n',  't',  'i',  'c',  'A',  'M',  'D',  // vendor
        0x06, 0x01, 0x01, 0x20, 0x05, 0x00, 0x00, 0x00,                         // os, memory, flags
        0x82, 0x1C, 0x00, 0x00, 0x78, 0x56, 0x00, 0x00, 0xDE, 0x10, 0x00, 0x00, // adapter
        0x00, 0x01, 0x20, 0x90,                                                 // video, DirectX
        'S',  'p',  'e',  'a',  'k',  'e',  'r',  's',  0,    0,    0,    0,    // sound name
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    //
        'V',  'e',  'n',  'd',  'o',  'r',  0,    0,    0,    0,    0,    0,    // sound vendor
        0,    0,    0,    0,    0x01, 0x01, 0x20, 0x00,                         // caps
    };
    OsSystemInfo info;
    memset(info.bytes, 0xCC, sizeof(info.bytes));
    OsSystemInfoBuild(probe, &info);
    EXPECT_EQ(Hex(info.bytes, OS_SYSTEM_INFO_BYTES), Hex(expected, OS_SYSTEM_INFO_BYTES));
}

TEST(OsSystemInfo, ProcessorFeaturesFollowTheCpuidRules) {
    struct Case {
        const char* name;
        OsCpuidValues cpu;
        uint16_t features;
        const char* vendor; // 12 chars, or "" for zeros
        uint16_t signature;
    };
    OsCpuidValues intel = FullCpu("GenuineIntel");
    OsCpuidValues amdNoExt = FullCpu("AuthenticAMD");
    amdNoExt.ext0[0] = 0x80000000; // leaf 0x80000001 missing: its bits are not read
    OsCpuidValues leafOneMissing = FullCpu("GenuineIntel");
    leafOneMissing.leaf0[0] = 0;
    OsCpuidValues amdWithout3dNow = FullCpu("AuthenticAMD");
    amdWithout3dNow.ext1[3] = 0;
    const Case cases[] = {
        {"no CPUID", OsCpuidValues{}, 0, "", 0},
        {"AMD with 3DNow!", FullCpu("AuthenticAMD"), 0x03FF, "AuthenticAMD", 0xF43},
        {"3DNow! bit on another vendor", intel, 0x03FE, "GenuineIntel", 0xF43},
        {"extended leaf missing", amdNoExt, 0x03FE, "AuthenticAMD", 0xF43},
        {"AMD without 3DNow!", amdWithout3dNow, 0x03FE, "AuthenticAMD", 0xF43},
        {"leaf 1 missing", leafOneMissing, 0, "GenuineIntel", 0},
    };
    for (const Case& c : cases) {
        uint16_t features = 0xFFFF, signature = 0xFFFF;
        char vendor[12];
        memset(vendor, 'x', sizeof(vendor));
        OsCpuDecode(c.cpu, &features, vendor, &signature);
        char expectedVendor[12] = {};
        if (*c.vendor)
            memcpy(expectedVendor, c.vendor, 12);
        EXPECT_EQ(features, c.features) << c.name;
        EXPECT_EQ(memcmp(vendor, expectedVendor, 12), 0) << c.name;
        EXPECT_EQ(signature, c.signature) << c.name;
    }
}

TEST(OsSystemInfo, MachineWithoutCpuidOrCounterReportsNoClock) {
    OsSystemProbe probe = {};
    probe.cpuMhz = 3000; // whatever was measured, no counter means no clock
    OsSystemInfo info;
    OsSystemInfoBuild(probe, &info);
    for (unsigned i = OSINFO_CPU_FEATURES; i < OSINFO_OS_MAJOR; ++i)
        EXPECT_EQ(info.bytes[i], 0) << "processor byte " << i;

    probe.cpuid = FullCpu("GenuineIntel");
    probe.cpuid.leaf1[3] &= ~(1u << 4);
    OsSystemInfoBuild(probe, &info);
    EXPECT_EQ(info.bytes[OSINFO_CPU_MHZ] | info.bytes[OSINFO_CPU_MHZ + 1], 0);
    EXPECT_NE(info.bytes[OSINFO_CPU_FEATURES], 0);
}

TEST(OsSystemInfo, FlagsReportWhatWasAndWasNotProbed) {
    struct Case {
        bool probed, modem, decided, found;
        uint32_t flags;
    };
    const Case cases[] = {
        {false, true, true, false, 2}, // no connection probe: modem is never claimed
        {true, true, true, false, 1},     {true, false, true, false, 0},
        {true, false, false, false, 8},   {true, false, true, true, 4},
        {false, false, false, false, 10},
    };
    for (const Case& c : cases) {
        OsSystemProbe probe = {};
        probe.connectionProbed = c.probed;
        probe.modemConnection = c.modem;
        probe.dvdDecided = c.decided;
        probe.dvdFound = c.found;
        OsSystemInfo info;
        OsSystemInfoBuild(probe, &info);
        const uint8_t* f = info.bytes + OSINFO_FLAGS;
        EXPECT_EQ(uint32_t(f[0] | f[1] << 8 | f[2] << 16 | f[3] << 24), c.flags)
            << "probed " << c.probed << " modem " << c.modem << " decided " << c.decided
            << " found " << c.found;
    }
}

TEST(OsSystemInfo, FieldsHoldAtTheirMaximumInsteadOfWrapping) {
    OsSystemProbe probe = {};
    probe.processorCount = 300;
    probe.physicalBytes = 100ull << 30;
    probe.videoBytes = 80ull << 30;
    probe.osMajor = 1000;
    probe.adapterFound = false; // adapter ids stay zero even if set
    probe.adapterVendor = 0x10DE;
    memset(probe.sound.name, 'n', sizeof(probe.sound.name)); // unterminated
    OsSystemInfo info;
    OsSystemInfoBuild(probe, &info);
    EXPECT_EQ(info.bytes[OSINFO_PROCESSORS], 0xFF);
    EXPECT_EQ(info.bytes[OSINFO_PHYS_MB] | info.bytes[OSINFO_PHYS_MB + 1] << 8, 0xFFFF);
    EXPECT_EQ(info.bytes[OSINFO_VIDEO_MB] | info.bytes[OSINFO_VIDEO_MB + 1] << 8, 0xFFFF);
    EXPECT_EQ(info.bytes[OSINFO_OS_MAJOR], 0xFF);
    EXPECT_EQ(info.bytes[OSINFO_ADAPTER_VENDOR], 0);
    EXPECT_EQ(info.bytes[OSINFO_SOUND_NAME + 22], 'n');
    EXPECT_EQ(info.bytes[OSINFO_SOUND_NAME + 23], 0) << "sound name must end within its field";
}

TEST(OsSystemInfo, ClockFromCounterAndElapsedTime) {
    struct Case {
        uint64_t cycles;
        uint32_t ms;
        uint32_t mhz;
    };
    const Case cases[] = {
        {240000000, 100, 2400}, {239990000, 100, 2400}, // 0.1 MHz added before the division
        {239989999, 100, 2399}, {3000000000ull, 103, 29126}, {0, 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsCpuClockMhz(c.cycles, c.ms), c.mhz) << c.cycles << " cycles in " << c.ms;
}

TEST(OsSystemInfo, DirectXLevelFromLibraryVersions) {
    struct Case {
        bool d3d9;
        uint32_t d3d8[2];
        uint32_t ddraw[2];
        uint16_t level;
    };
    const Case cases[] = {
        {true, {0, 0}, {0, 0}, 0x9020},
        {true, {0x00040008, 0x00010385}, {0, 0}, 0x9020},  // d3d8 does not matter
        {false, {0x00040008, 0x00010385}, {0, 0}, 0x8161}, // 4.8.1.901
        {false, {0x00040008, 0x00010384}, {0, 0}, 0x8120}, // 4.8.1.900
        {false, {0x00040008, 0x00010371}, {0, 0}, 0x8120}, // 4.8.1.881
        {false, {0x00040008, 0x00010370}, {0, 0}, 0},      // 4.8.1.880
        {false, {0x00040009, 0x00000000}, {0, 0}, 0x8161}, // 4.9: first word greater
        {false, {0x00050001, 0x0A280385}, {0, 0}, 0x8161}, // 5.1.2600.901
        {false, {0x00050001, 0x0A280371}, {0, 0}, 0x8120}, // 5.1.2600.881
        {false, {0x00060000, 0x00000000}, {0, 0}, 0},      // another major never counts
        {false, {0, 0}, {0x00040008, 0x00000190}, 0x8020}, // ddraw 4.8.0.400
        {false, {0, 0}, {0x00050001, 0x08D20190}, 0x8020}, // ddraw 5.1.2258.400
        {false, {0, 0}, {0x00050001, 0x08D2018F}, 0},      // ddraw 5.1.2258.399
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsDirectXLevel(c.d3d9, c.d3d8, c.ddraw), c.level)
            << std::hex << c.d3d8[0] << "." << c.d3d8[1] << " / " << c.ddraw[0] << "."
            << c.ddraw[1];
}

// The sound description is process-wide, so the record before and after the sound layer
// starts is checked in a fresh process.
static void QueryBeforeAndAfterSoundStart() {
    OsSystemInfo info;
    OsSystemInfoQuery(&info);
    for (unsigned i = OSINFO_SOUND_NAME; i < OS_SYSTEM_INFO_BYTES; ++i)
        if (info.bytes[i]) {
            fprintf(stderr, "sound byte %u set before the sound layer started\n", i);
            std::exit(1);
        }
    if (info.bytes[OSINFO_VERSION] != 3 || info.bytes[OSINFO_SIZE] != 92 ||
        !info.bytes[OSINFO_PROCESSORS] || !(info.bytes[OSINFO_FLAGS] & OSINFO_FLAG_NOT_PROBED)) {
        fprintf(stderr, "bad header or flags\n");
        std::exit(1);
    }
    // A processor with a counter must report a clock.
    if ((info.bytes[OSINFO_CPU_FEATURES + 1] & 0x02) &&
        !(info.bytes[OSINFO_CPU_MHZ] | info.bytes[OSINFO_CPU_MHZ + 1])) {
        fprintf(stderr, "counter present but no clock\n");
        std::exit(1);
    }

    OsSystemInfoSetSound("A sound device with a long name", "Vendor with a long name", 5000, 32,
                         20);
    OsSystemInfoQuery(&info);
    const char* name = reinterpret_cast<const char*>(info.bytes + OSINFO_SOUND_NAME);
    const char* vendor = reinterpret_cast<const char*>(info.bytes + OSINFO_SOUND_VENDOR);
    const uint8_t* caps = info.bytes + OSINFO_SOUND_CAPS;
    if (strcmp(name, "A sound device with a l") != 0 || strcmp(vendor, "Vendor with a l") != 0) {
        fprintf(stderr, "sound texts '%s' '%s'\n", name, vendor);
        std::exit(1);
    }
    // EAX 20 and 5000 3-D channels are held at 15 and 4095 instead of spilling over.
    const uint32_t word = caps[0] | caps[1] << 8 | caps[2] << 16 | uint32_t(caps[3]) << 24;
    if (word != (0xFu | 0xFFFu << 4 | 32u << 16)) {
        fprintf(stderr, "capability word %08X\n", word);
        std::exit(1);
    }
    std::exit(0);
}

TEST(OsSystemInfoDeathTest, RecordCarriesSoundOnlyAfterTheSoundLayerStarts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QueryBeforeAndAfterSoundStart(), ::testing::ExitedWithCode(0), "");
}

TEST(OsSystemInfo, OpticalDriveTableDecidesTheDvdProbe) {
    struct Case {
        const char* text;
        bool decided;
        bool dvd;
    };
    const Case cases[] = {
        {"CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\n", false, false},
        {"drive name:\t\tsr0\ndrive speed:\t\t1\nCan read DVD:\t\t0\n", true, false},
        {"drive name:\t\tsr1\tsr0\nCan read DVD:\t\t0\t1\n", true, true},
        {"drive name:\t\tsr0\nCan read DVD:\t\t10\n", true, false},
        {"drive name:\t\tsr0\n", true, false},
        {"garbage\n", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        bool dvd = true;
        EXPECT_EQ(OsSysParseCdromInfo(c.text, &dvd), c.decided) << c.text;
        EXPECT_EQ(dvd, c.dvd) << c.text;
    }
}

TEST(OsSystemInfo, AdapterIdsAreParsedStrictly) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
    };
    const Case cases[] = {
        {"0x10de\n", true, 0x10DE},
        {"0X1C82", true, 0x1C82},
        {"268435456\n", true, 268435456},
        {"", false, 0},
        {"0x", false, 0},
        {"0x10de junk", false, 0},
        {"-1", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 99;
        EXPECT_EQ(OsSysParseNumber(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}
