// Facts about the machine, the user and the locale, read from the processor, the kernel
// (/proc, /sys) and the C library. Every query reports failure plainly (false, 0 or an
// empty text); none of them asserts, since everything here is outside input.
#pragma once

#include <cstddef>
#include <cstdint>

// clang-format off

// Processor
bool     OsSysCpuid(uint32_t leaf, uint32_t regs[4]); // {eax, ebx, ecx, edx}; false without CPUID
uint64_t OsSysReadTsc();                              // time-stamp counter, 0 on other processors
unsigned OsSysProcessorCount();                       // logical processors online, at least 1

// Kernel
bool OsSysKernelVersion(unsigned* major, unsigned* minor); // from the release text of uname

// Display adapter of the first DRM card; videoBytes is 0 when the driver does not say.
bool OsSysDisplayAdapter(uint32_t* vendor, uint32_t* device, uint64_t* videoBytes);

// Optical drives from the kernel's CD-ROM table: false when the table is missing or lists
// no drive (undecided), else true with dvd set when any drive reads DVDs.
bool OsSysOpticalDrives(bool* dvd);
bool OsSysParseCdromInfo(const char* text, bool* dvd); // the pure step of the above

// Parses one sysfs number such as "0x10de\n"; false for anything else.
bool OsSysParseNumber(const char* text, uint64_t* value);

// Identity, as UTF-8; false (and an empty dst) when unknown or when it does not fit.
bool OsSysHostName(char* dst, size_t bytes);
bool OsSysUserName(char* dst, size_t bytes);

// Locale names ("de_DE.UTF-8") by the usual precedence: LC_ALL, then the category, then LANG.
enum OsSysLocaleCategory { OS_LOCALE_CTYPE, OS_LOCALE_MESSAGES, OS_LOCALE_TIME };
bool OsSysLocaleName(OsSysLocaleCategory category, char* dst, size_t bytes); // false when unset

// The strftime pattern of the time of day in the user's time locale (C locale when unknown).
bool OsSysTimeFormat(char* dst, size_t bytes);

// Seconds east of UTC of the local zone at the given POSIX time.
bool OsSysLocalOffset(int64_t unixSeconds, int64_t* offsetSeconds);

// Randomness from the kernel, suitable for identifiers.
bool OsSysRandomBytes(void* dst, size_t bytes);

// Files and folders (POSIX paths, UTF-8)
bool OsSysMakeDirs(const char* path);       // creates missing folders, 0700; true when it exists
bool OsSysAddReadAccess(const char* path);  // everyone may read (and run, as the owner may)
bool OsSysHomeDir(char* dst, size_t bytes); // $HOME, else the password entry
// clang-format on
